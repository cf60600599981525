// The text windows driven headlessly: output into the Results record and a
// Viewer record over plain panes, the page size, --more--, scrolling,
// the mouse on links and selections, and find.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command_line.h"
#include "support/zdriver.h"
#include "zanto/platform/break.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

namespace {

constexpr int CW = 8, LH = 17;  // the 8 x 16 cell of a -16 font, plus the Results gap of 1

pal_lresult pane_proc(pal_hwnd h, unsigned m, pal_wparam w, pal_lparam l) { return pal_defwindowproc(h, m, w, l); }

pal_hwnd make_pane(int width, int height)
{
    static bool registered = false;
    if (!registered) {
        pal_wndclass wc;
        wc.name = "TestTextPane";
        wc.proc = pane_proc;
        pal_registerclass(wc);
        registered = true;
    }
    return pal_createwindow(0, "TestTextPane", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, 0, 0);
}

void use_font(view_window& w)
{
    w.font = pal_logfont{};
    w.font.face = "Lucida Console";
    w.font.height = -16;
    w.font.pitchandfamily = 0x31;
}

// The Results record over a pane of cols x lines cells, fed by the Results context.
void results_pane(int cols, int lines)
{
    // As when a view shows the window: its size sets the output's.
    win_state.viewshows = true;
    view_initwindows();
    use_font(view_results);
    view_attach(&view_results, make_pane(cols * CW, lines * LH));
    view_results.ring = resw_ringinit(static_cast<std::size_t>(settings.scrollbufsize));
    view_setfonts(&view_results);
    qtx_setcallback(qtx_results, view_sink, &view_results);
    // No --more-- unless a test sets it on.
    settings.more = 1;
    qtx_setmoreon(qtx_results, false);
}

// A Viewer record over a pane (no line gap, left margin 10) with its own context.
qtx_context* viewer_pane(int cols, int lines)
{
    view_initwindows();
    use_font(view_viewer);
    view_viewer.spool = view_spoolnew(VIEW_SPOOLBUF);
    view_attach(&view_viewer, make_pane(10 + cols * CW, lines * 16));
    view_setfonts(&view_viewer);
    qtx_context* ctx = qtx_create();
    qtx_setlinesize(ctx, 200);
    qtx_setcallback(ctx, view_sink, &view_viewer);
    return ctx;
}

std::vector<std::string> stored(view_window& w)
{
    std::vector<std::string> out;
    for (long n = view_firstindex(&w) + 1; n <= w.newest; ++n) {
        const qtx_line* l = view_line(&w, n);
        out.push_back(l ? qtx_line_text(l) : "<missing>");
    }
    return out;
}

// The newest line, or with output the newest non-empty finished line (not
// the prompt).
std::string newest_text(view_window& w, bool output = true)
{
    long n = w.newest - (output && !w.lastfinished ? 1 : 0);
    for (; n > 0; --n) {
        const qtx_line* l = view_line(&w, n);
        if (!l)
            return "<none>";
        if (!output || *qtx_line_text(l))
            return qtx_line_text(l);
    }
    return "<none>";
}

void put(qtx_context* ctx, const std::string& markup)
{
    qtx_write(ctx, markup);
    qtx_flush(ctx);
}

int px(int col) { return col * CW + 3; }

// n elapses of the 10 ms auto-scroll timer, dispatched.
void ticks(int n)
{
    for (int i = 0; i < n; ++i) {
        pal_clock_advance(10);
        pal_msg m;
        while (pal_peekmessage(m, 0, PM_REMOVE))
            pal_dispatchmessage(m);
    }
}

TEST(TextPanes, ResizeSetsLineSizeAndPageLength)
{
    zdriver d;
    d.step([&] {
        results_pane(60, 30);
        EXPECT_EQ(view_results.charwidth, 8);
        EXPECT_EQ(view_results.lineheight, LH);
        EXPECT_EQ(view_results.columns, 60);
        EXPECT_EQ(view_results.pagelines, 30);
        d.submit("display c(linesize)");
    });
    d.step([&] {
        EXPECT_EQ(newest_text(view_results), "60");
        EXPECT_EQ(settings.pagesize, 28);
        d.submit("display c(pagesize)");
    });
    d.step([&] {
        EXPECT_EQ(newest_text(view_results), "28");
        // Below 40 columns the line size stays at 40; a height under 20 pixels is ignored.
        view_resize(&view_results, 30 * LH, 30 * CW);
        view_resize(&view_results, 19, 100 * CW);
        EXPECT_EQ(view_results.columns, 30);
        d.submit("display c(linesize)");
    });
    d.step([&] {
        EXPECT_EQ(newest_text(view_results), "40");
        d.submit("exit, clear");
    });
    d.run();
}

TEST(TextPanes, SinkStoresFollowsAndShiftsOneRow)
{
    zdriver d;
    d.step([&] {
        results_pane(60, 10);
        for (int i = 1; i <= 25; ++i)
            put(qtx_results, "{txt}line " + std::to_string(i) + "\n");
        view_window& w = view_results;
        EXPECT_EQ(w.newest, 25);
        const pal_textcanvas& c = pal_canvas_text(w.pane);
        EXPECT_EQ(w.top, w.newest - 10);
        ASSERT_EQ(c.rows.size(), 10u);
        EXPECT_EQ(c.rows.back().text, "line 25");
        // With the pane full, each line moves the rows up by one.
        const auto shifts = w.rowshifts, repaints = w.repaints;
        for (int i = 26; i <= 28; ++i)
            put(qtx_results, "{txt}line " + std::to_string(i) + "\n");
        EXPECT_EQ(w.rowshifts, shifts + 3);
        EXPECT_EQ(w.repaints, repaints);
        EXPECT_EQ(c.rows.front().text, "line 19");
        EXPECT_EQ(c.rows.back().text, "line 28");
        EXPECT_EQ(c.top, w.top);
        // An unfinished line and then its end: one stored line.
        qtx_write(qtx_results, "{res}abc");
        qtx_flush(qtx_results);
        const long n = w.newest;
        EXPECT_FALSE(w.lastfinished);
        EXPECT_EQ(c.rows.back().text, "abc");
        put(qtx_results, "def\n");
        EXPECT_EQ(w.newest, n);
        EXPECT_EQ(newest_text(w), "abcdef");
        ASSERT_FALSE(c.rows.back().runs.empty());
        EXPECT_EQ(c.rows.back().runs[0].colour, 1);  // the Result style
        d.submit("display 6*7");
    });
    d.step([&] {
        EXPECT_EQ(newest_text(view_results), "42");
        const auto lines = stored(view_results);
        // The echo follows the prompt that this test's output ended.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "display 6*7"), lines.end());
        // Scrolling: one line is a row shift, a page a repaint.
        view_window& w = view_results;
        const long top = w.top;
        const auto shifts = w.rowshifts, repaints = w.repaints;
        view_scroll(&w, VIEW_LINEUP);
        EXPECT_EQ(w.top, top - 1);
        EXPECT_EQ(w.rowshifts, shifts + 1);
        view_scroll(&w, VIEW_PAGEUP);
        EXPECT_EQ(w.top, top - 11);
        EXPECT_EQ(w.repaints, repaints + 1);
        view_scroll(&w, VIEW_THUMBTRACK, 0);
        EXPECT_EQ(w.top, 0);
        EXPECT_EQ(pal_canvas_text(w.pane).rows[0].text, lines[0]);
        view_scroll(&w, VIEW_LINEUP);  // nothing above the first line
        EXPECT_EQ(w.top, 0);
        view_scroll(&w, VIEW_BOTTOM);
        EXPECT_EQ(w.top, w.newest - 10);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(TextPanes, MoreLineIsReplacedAndViewerNeverWaits)
{
    zdriver d;
    long more_line = 0;
    d.step([&] {
        results_pane(60, 6);  // a --more-- page of 4 lines
        d.submit("set more on");
    });
    d.step([&] { d.submit("display \"a1\" _n \"a2\" _n \"a3\" _n \"a4\" _n \"a5\""); });
    d.step([&] {
        // Waiting at --more--: its line is the newest.
        EXPECT_EQ(newest_text(view_results, false), "--more--");
        more_line = view_results.newest;
        d.keys(" ");
    });
    d.step([&] {
        const auto lines = stored(view_results);
        for (const auto& l : lines)
            EXPECT_NE(l, "--more--");
        const qtx_line* l = view_line(&view_results, more_line);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(std::string(qtx_line_text(l)).substr(0, 1), "a");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "a5"), lines.end());
        EXPECT_EQ(lines.back(), ". ");  // the prompt
        // A Viewer answers --more-- with a blank at once and stores nothing.
        qtx_context* ctx = viewer_pane(40, 10);
        put(ctx, "{txt}one\n");
        const qtx_line* any = view_line(&view_viewer, 1);
        ASSERT_NE(any, nullptr);
        EXPECT_EQ(view_sinkline(&view_viewer, any, QTX_SINK_MORE), ' ');
        EXPECT_EQ(view_viewer.newest, 1);
        qtx_close(ctx);
        d.submit("exit, clear");
    });
    d.run();
}

std::vector<bool> more_button;

TEST(TextPanes, MoreWaitsOnlyWhenNothingSaysOtherwise)
{
    zdriver d;
    int got = 0;
    d.step([&] {
        results_pane(60, 10);
        view_hooks.morebutton = [](bool on) { more_button.push_back(on); };
        settings.more = 1;
        EXPECT_EQ(view_more(), ' ') << "more off";
        settings.more = 0;
        interp_state.batch = true;
        EXPECT_EQ(view_more(), ' ') << "batch";
        interp_state.batch = false;
        con_pushkey('q');
        EXPECT_EQ(view_more(), ' ') << "keys queued";
        con_keyclear();
        cmdline.text = "regress";
        EXPECT_EQ(view_more(), ' ') << "command line";
        cmdline.text.clear();
        win_state.modalstate = 1;
        EXPECT_EQ(view_more(), ' ') << "Data Editor";
        win_state.modalstate = 0;
        EXPECT_TRUE(more_button.empty());
        // Nothing stops the wait: it ends with the key, here Break.
        got = view_more();
        EXPECT_EQ(got, 7);
        break_rc = 0;
        settings.more = 1;
    });
    d.step([&] {
        // Inside the wait.
        EXPECT_TRUE(con_morewaiting());
        break_rc = 1;
    });
    d.step([&] {
        EXPECT_EQ(got, 7);
        EXPECT_EQ(more_button, (std::vector<bool>{true, false}));  // enabled for the wait only
        view_hooks.morebutton = nullptr;
        d.submit("exit, clear");
    });
    d.run();
}

TEST(TextPanes, PaintingSplitsBoldAndBoxCellsAndShowsTheSelection)
{
    zdriver d;
    d.step([&] {
        results_pane(60, 10);
        view_window& w = view_results;
        put(qtx_results, "\n{res}ab{bf:cd}{txt} x {c |}{hline 2}\n");
        const pal_textrow& row = pal_canvas_text(w.pane).rows.at(static_cast<std::size_t>(w.newest - 1 - w.top));
        EXPECT_EQ(row.text.substr(0, 5), "abcd ");
        std::string shape;  // per run: start, length and b (bold) or x (box)
        for (const auto& r : row.runs)
            shape += std::to_string(r.start) + ":" + std::to_string(r.length) + (r.bold ? "b" : "") +
                     (r.box ? "x" : "") + " ";
        EXPECT_EQ(shape, "0:2 2:1b 3:1b 4:3 7:1x 8:1x 9:1x ");
        EXPECT_EQ(row.runs[0].colour, 1);
        EXPECT_EQ(row.runs[3].colour, 2);
        // The box cells keep their codes for the view to draw.
        EXPECT_EQ(row.text.size(), 10u);
        // A selected line goes one cell at a time, and the canvas carries the selection.
        w.sel.active = true;
        w.sel.anchorline = w.sel.endline = w.newest - 1;
        w.sel.anchorcol = 1;
        w.sel.endcol = 2;
        view_paint(&w);
        const pal_textcanvas& c = pal_canvas_text(w.pane);
        EXPECT_EQ(c.rows.at(static_cast<std::size_t>(w.newest - 1 - w.top)).runs.size(), 10u);
        EXPECT_EQ(c.sel.row0, w.newest - 1);
        EXPECT_EQ(c.sel.col0, 1);
        EXPECT_EQ(c.sel.col1, 2);
        EXPECT_TRUE(view_incell(&w, 2, w.newest - 1));
        EXPECT_FALSE(view_incell(&w, 3, w.newest - 1));
        d.submit("exit, clear");
    });
    d.run();
}

struct followed {
    std::string text;
    int kind = 0, target = -1, count = 0;
};
followed last_request;

TEST(TextPanes, LinksFollowOnlyOnPressAndReleaseOverTheSameLink)
{
    zdriver d;
    d.step([&] {
        results_pane(60, 10);
        view_hooks.request = [](view_window*, const char* text, int kind, int target) {
            last_request.text = text;
            last_request.kind = kind;
            last_request.target = target;
            ++last_request.count;
        };
        view_window& w = view_results;
        put(qtx_results, "\n{help summarize}  {search regress}\n");  // after the prompt's line
        const long row = w.newest - 1 - w.top;
        const int y = static_cast<int>(row) * LH + 5;
        // Hover: the status text by the link's kind.
        view_hover(&w, px(2), y);
        EXPECT_EQ(w.status, "help summarize");
        EXPECT_TRUE(view_linkcursor());
        view_hover(&w, px(12), y);
        EXPECT_EQ(w.status, "search regress");
        view_hover(&w, px(40), y);
        EXPECT_EQ(w.status, "");
        EXPECT_FALSE(view_linkcursor());
        // Press on one link, release on the other: nothing.
        view_mousedown(&w, px(2), y);
        view_mouseup(&w, px(12), y, false, false);
        EXPECT_EQ(last_request.count, 0);
        // Dragging off the link selects instead.
        view_mousedown(&w, px(2), y);
        view_mousemove(&w, true, px(30), y);
        view_mouseup(&w, px(30), y, false, false);
        EXPECT_EQ(last_request.count, 0);
        EXPECT_TRUE(w.sel.active);
        EXPECT_TRUE(view_incell(&w, 30, w.newest - 1));
        EXPECT_FALSE(view_incell(&w, 31, w.newest - 1));
        // Press and release on the same link: followed, from the Results
        // window into the topmost Viewer; with Shift into the main Viewer.
        view_mousedown(&w, px(2), y);
        EXPECT_FALSE(w.sel.active);
        view_mouseup(&w, px(3), y, false, false);
        EXPECT_EQ(last_request.count, 1);
        EXPECT_EQ(last_request.kind, QTX_LK_HELP);
        EXPECT_EQ(last_request.text, "summarize");
        EXPECT_EQ(last_request.target, 2);
        view_mousedown(&w, px(12), y);
        view_mouseup(&w, px(12), y, true, false);
        EXPECT_EQ(last_request.count, 2);
        EXPECT_EQ(last_request.kind, QTX_LK_SEARCH);
        EXPECT_EQ(last_request.target, 1);
        // Status texts of the other kinds.
        EXPECT_EQ(view_statustext("x", 9), "x");
        EXPECT_EQ(view_statustext("x", -1), "");
        EXPECT_EQ(view_statustext("x", 21), "x");
        EXPECT_EQ(view_statustext("x", 8), "clear --more-- condition");
        EXPECT_EQ(view_statustext("m", 16), "ado m");
        view_hooks.request = nullptr;
        d.submit("exit, clear");
    });
    d.run();
}

TEST(TextPanes, DragBelowThePaneScrollsEvery10Ms)
{
    zdriver d;
    d.step([&] {
        results_pane(60, 10);
        view_window& w = view_results;
        put(qtx_results, "\n");  // after the prompt's line
        for (int i = 1; i <= 29; ++i)
            put(qtx_results, "{txt}row " + std::to_string(i) + "\n");
        view_scroll(&w, VIEW_TOP);
        EXPECT_EQ(w.top, 0);
        view_mousedown(&w, px(0), 5);
        view_mousemove(&w, true, px(5), 12 * LH);  // below the pane
        EXPECT_EQ(w.top, 1);
        EXPECT_TRUE(w.sel.autoscroll);
        ticks(5);
        EXPECT_EQ(w.top, 6);
        ticks(100);  // to the end of the document, then it stops
        EXPECT_EQ(w.top, w.newest - 10);
        EXPECT_FALSE(w.sel.autoscroll);
        EXPECT_TRUE(w.sel.active);
        EXPECT_EQ(w.sel.endline, w.newest - 1);
        view_mouseup(&w, px(5), 12 * LH, false, false);
        EXPECT_TRUE(w.sel.active);
        const std::string text = view_seltext(&w);
        EXPECT_EQ(text.substr(0, 11), ". \r\nrow 1\r\n");
        EXPECT_EQ(text.substr(text.size() - 8), "row 29\r\n");
        d.submit("exit, clear");
    });
    d.run();
}

TEST(TextPanes, FindWalksMatchesAndWraps)
{
    zdriver d;
    qtx_context* ctx = nullptr;
    d.step([&] {
        ctx = viewer_pane(60, 10);
        put(ctx, "{txt}the cat and the hat\nTHE end\na {c |} b {hline 3} c\n");
        for (int i = 4; i <= 30; ++i)
            put(ctx, i == 16 ? "{marker spot}needle here\n" : "filler\n");
        view_window& w = view_viewer;
        ASSERT_EQ(w.newest, 30);
        auto at = [&] { return std::make_pair(w.sel.anchorline, w.sel.anchorcol); };
        // Down, left to right, across lines; case folded.
        view_findnext(&w, "the", true, false);
        EXPECT_EQ(at(), std::make_pair(0L, 0));
        EXPECT_EQ(w.sel.endcol, 2);
        view_findnext(&w, "the", true, false);
        EXPECT_EQ(at(), std::make_pair(0L, 12));
        view_findnext(&w, "the", true, false);
        EXPECT_EQ(at(), std::make_pair(1L, 0));
        // Match case skips "THE".
        view_clearsel(&w);
        view_findnext(&w, "the", true, true);
        view_findnext(&w, "the", true, true);
        EXPECT_EQ(at(), std::make_pair(0L, 12));
        view_findnext(&w, "THE", true, true);
        EXPECT_EQ(at(), std::make_pair(1L, 0));
        // Up from nowhere: the last occurrence, here in the first line.
        view_clearsel(&w);
        view_findnext(&w, "cat", false, false);
        EXPECT_EQ(at(), std::make_pair(0L, 4));
        view_clearsel(&w);
        view_findnext(&w, "the", false, false);
        EXPECT_EQ(at(), std::make_pair(1L, 0));
        view_findnext(&w, "the", false, false);
        EXPECT_EQ(at(), std::make_pair(0L, 12));
        view_findnext(&w, "the", false, false);
        EXPECT_EQ(at(), std::make_pair(0L, 0));
        // Box codes are found as "|", "-" and "+".
        view_clearsel(&w);
        view_findnext(&w, "|", true, false);
        EXPECT_EQ(at(), std::make_pair(2L, 2));
        view_findnext(&w, "---", true, false);
        EXPECT_EQ(at(), std::make_pair(2L, 6));
        // A match below the shown rows shows in the last row.
        view_scroll(&w, VIEW_TOP);
        view_clearsel(&w);
        view_findnext(&w, "needle", true, false);
        EXPECT_EQ(w.sel.anchorline, 15);
        EXPECT_EQ(w.top, 15 - 10 + 1);
        // ... and one above them too.
        view_scroll(&w, VIEW_BOTTOM);
        view_clearsel(&w);
        view_findnext(&w, "cat", true, false);
        EXPECT_EQ(w.top, 0);
        // Markers.
        EXPECT_EQ(view_findmarker(&w, "spot"), 15);
        view_scroll(&w, VIEW_TOP);
        EXPECT_EQ(view_findmarker(&w, "nowhere"), -1);
        EXPECT_EQ(w.top, 0);
        // Nothing more below: the question, then not found.
        view_clearsel(&w);
        view_findnext(&w, "zebra", true, false);
        EXPECT_FALSE(w.sel.active);
        // Wrapping around finds what lies above the match.
        view_findnext(&w, "needle", true, false);
        view_findnext(&w, "cat", true, false);
        EXPECT_EQ(at(), std::make_pair(0L, 4));
        // The find dialog: opened once, its messages run searches, its end is forgotten.
        ASSERT_TRUE(view_finddlg(&w));
        const pal_hwnd dlg = w.finddlg;
        EXPECT_NE(dlg, 0u);
        EXPECT_TRUE(view_finddlg(&w));
        EXPECT_EQ(w.finddlg, dlg);
        pal_findreplace fr;
        fr.find = "hat";
        fr.flags = FR_DOWN | FR_FINDNEXT;
        view_findmessage(&w, reinterpret_cast<pal_lparam>(&fr));
        EXPECT_EQ(at(), std::make_pair(0L, 16));
        fr.flags = FR_DIALOGTERM;
        view_findmessage(&w, reinterpret_cast<pal_lparam>(&fr));
        EXPECT_EQ(w.finddlg, 0u);
        qtx_close(ctx);
        d.submit("exit, clear");
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Zanto has reached end of document; continue from beginning?");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Searched string not found.");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Zanto has reached end of document; continue from beginning?");
        d.answer(IDOK);
    });
    d.run();
}

}  // namespace
