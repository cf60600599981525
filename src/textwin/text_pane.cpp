// The text panes' behaviour: rendered lines arriving through the output sink
// (with the --more-- wait), the page size, scrolling, painting into pal's
// text canvas, selecting with the mouse (auto-scrolling while dragging),
// the link under the pointer in the status bar, and following a link.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zanto/platform/break.h"
#include "zanto/core/interp_state.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

// Keeps a scrolling view over a store of rendered lines and paints the part in sight into a pane's
// canvas. Output enters at view_sink, which stores the line, moves the top when the window follows
// its output, and repaints the rows that changed. Mouse calls turn pixels into line and column,
// extend the selection and remember the link pressed until the button comes up. The top and the
// selection hold line indexes counted from 0, while the store numbers lines from 1, so `newest` is
// both the last line's number and one past its index. While viewer_busy is set, hovering and
// following links do nothing. Without a pane, lines are still stored but nothing is drawn.
bool viewer_busy = false;

namespace {

bool link_cursor = false;  // the link cursor is showing

const char* const pane_prop = "ZViewWindow";

view_window* window_of(pal_hwnd pane) { return reinterpret_cast<view_window*>(pal_getprop(pane, pane_prop)); }

// Falls back to 1 for a font not measured yet, because the result is used as a divisor.
int lineheight(const view_window* w) { return w->lineheight > 0 ? w->lineheight : 1; }
int charwidth(const view_window* w) { return w->charwidth > 0 ? w->charwidth : 1; }

// One canvas row from line index i.
pal_textrow make_row(view_window* w, long index)
{
    pal_textrow row;
    const qtx_line* line = view_line(w, index + 1);
    // An index the store does not hold gives an empty row, so callers need not check it first.
    if (!line)
        return row;
    row.text = qtx_line_text(line);
    const int len = static_cast<int>(row.text.size());
    const bool selected = view_insel(w, index);
    const unsigned char* runs = qtx_line_runs(line);
    for (int col = 0; col < len;) {
        std::uint8_t style = 0;
        int end = qtx_styleat(runs, col, &style);
        // Forces the loop forward: a run end that does not advance, or that lies past the text, is
        // taken as the end of the line.
        if (end <= col || end > len)
            end = len;
        // Class 0 takes its colour from entry 3, but its bold and underline still come from
        // styles[0].
        const int entry = style & QTX_CLASSMASK;
        const int colour = entry == 0 ? 3 : entry;
        const int font = style & QTX_FONTMASK;
        pal_textrun run;
        run.colour = static_cast<std::uint8_t>(colour);
        run.bold = w->styles[entry].bold || font == QTX_BOLD;
        run.italic = font == QTX_ITALIC;
        run.underline = w->styles[entry].underline || (style & QTX_UNDERLINE);
        run.box = (style & QTX_LINEDRAW) != 0;
        // Bold runs, box cells and selected lines go one cell at a time so
        // that the columns stay aligned.
        if (run.bold || run.box || selected) {
            for (int c = col; c < end; ++c) {
                run.start = c;
                run.length = 1;
                row.runs.push_back(run);
            }
        } else {
            run.start = col;
            run.length = end - col;
            row.runs.push_back(run);
        }
        col = end;
    }
    // The link block is a count byte followed by packed entries: start column, end column, kind,
    // text length, then the text. An entry is therefore 4 + e[3] bytes long; with a 5-byte text
    // the next one begins 9 bytes on.
    const unsigned char* links = qtx_line_links(line);
    const unsigned char* e = links + 1;
    for (int i = 0; i < links[0]; ++i) {
        pal_textlink link;
        link.start = e[0];
        link.length = e[1] - e[0];
        link.kind = e[2];
        link.index = i;
        row.links.push_back(link);
        e += 4 + e[3];
    }
    return row;
}

void set_canvas_selection(view_window* w, pal_textcanvas& c)
{
    c.sel = pal_textsel{};
    if (!w->sel.active || w->sel.anchorline < 0 || w->sel.endline < 0)
        return;
    long l0 = w->sel.anchorline, l1 = w->sel.endline;
    int c0 = w->sel.anchorcol, c1 = w->sel.endcol;
    if (l0 > l1 || (l0 == l1 && c0 > c1)) {
        std::swap(l0, l1);
        std::swap(c0, c1);
    }
    c.sel.row0 = static_cast<int>(l0);
    c.sel.col0 = c0;
    c.sel.row1 = static_cast<int>(l1);
    c.sel.col1 = c1;
}

void canvas_frame(view_window* w, pal_textcanvas& c)
{
    c.top = w->top;
    c.total = w->newest;
    c.columns = w->columns;
    c.lines = w->pagelines;
    set_canvas_selection(w, c);
}

// Repaints the row showing line index i, when it shows.
void paint_index(view_window* w, long index)
{
    if (!w->pane)
        return;
    pal_textcanvas& c = pal_canvas_text(w->pane);
    const long row = index - w->top;
    // An index outside the pane is ignored, so callers may pass a line that has scrolled out of
    // sight.
    if (row < 0 || row >= w->pagelines)
        return;
    if (static_cast<long>(c.rows.size()) <= row)
        c.rows.resize(static_cast<std::size_t>(row + 1));
    c.rows[static_cast<std::size_t>(row)] = make_row(w, index);
    canvas_frame(w, c);
    pal_canvas_textchanged(w->pane);
}

// The top moved by delta lines: one or two lines move the rows and paint
// only the uncovered ones, more repaints the whole pane.
void moved(view_window* w, long delta)
{
    if (!w->pane || delta == 0)
        return;
    if (delta > 2 || delta < -2) {
        view_paint(w);
        return;
    }
    pal_textcanvas& c = pal_canvas_text(w->pane);
    // view_paint leaves fewer rows than the pane holds when the document is short; the shift needs
    // the full number so that each row keeps its place.
    c.rows.resize(static_cast<std::size_t>(std::max(w->pagelines, 0)));
    ++w->rowshifts;
    if (delta > 0) {
        c.rows.erase(c.rows.begin(), c.rows.begin() + std::min<long>(delta, static_cast<long>(c.rows.size())));
        c.rows.resize(static_cast<std::size_t>(w->pagelines));
        for (long i = 0; i < delta; ++i)
            paint_index(w, w->top + w->pagelines - 1 - i);
    } else {
        c.rows.insert(c.rows.begin(), static_cast<std::size_t>(-delta), pal_textrow{});
        c.rows.resize(static_cast<std::size_t>(w->pagelines));
        for (long i = 0; i < -delta; ++i)
            paint_index(w, w->top + i);
    }
    canvas_frame(w, c);
    pal_canvas_textchanged(w->pane);
}

// The way to move the top while keeping it in range. With first index 0, 100 lines and 30 rows the
// last top is 70, so a page down from 60 stops at 70 and the delta of 10 repaints the whole pane.
// A document shorter than the pane stays at its first line; the max also keeps the upper bound
// from falling below the lower, which std::clamp requires.
void settop(view_window* w, long top)
{
    const long first = view_firstindex(w);
    const long last = std::max(first, w->newest - w->pagelines);
    top = std::clamp(top, first, last);
    const long delta = top - w->top;
    w->top = top;
    view_setscroll(w);
    moved(w, delta);
}

void repaint_cells(view_window* w, long l0, long l1)
{
    if (l0 > l1)
        std::swap(l0, l1);
    // Clipped to the pane first, so a long selection costs no more than one pane of rows.
    for (long i = std::max(l0, w->top); i <= l1 && i < w->top + w->pagelines; ++i)
        paint_index(w, i);
}

// The timer passes only the pane, so the window is found through the property view_attach set.
void autoscroll_tick(pal_hwnd pane, unsigned, std::uintptr_t, std::uint32_t)
{
    if (view_window* w = window_of(pane))
        view_autoscroll(w);
}

void stop_timer(view_window* w)
{
    if (w->timer && w->pane)
        pal_killtimer(w->pane, static_cast<std::uintptr_t>(w->timerid));
    w->timer = 0;
    w->sel.autoscroll = false;
}

// Runs again on every step of an auto-scroll, with the window's own timer id, the one stop_timer
// kills.
void start_timer(view_window* w)
{
    if (!w->pane)
        return;
    w->timer = pal_settimer(w->pane, static_cast<std::uintptr_t>(w->timerid), 10, autoscroll_tick);
    w->sel.autoscroll = true;
}

// The link at a pixel position: its line index and link index (-1 none).
int link_at(view_window* w, int x, int y, long* index, const unsigned char** entry)
{
    *entry = nullptr;
    // Tested before the division: integer division rounds towards zero, so a point just above the
    // text would otherwise count as row 0.
    if (y < w->topmargin)
        return -1;
    const long i = w->top + (y - w->topmargin) / lineheight(w);
    *index = i;
    const qtx_line* line = view_line(w, i + 1);
    if (!line || x < w->leftmargin)
        return -1;
    const int col = (x - w->leftmargin) / charwidth(w);
    return qtx_linkat(qtx_line_links(line), col, entry);
}

}  // namespace

// A ring gives up its oldest lines, so its first index rises: when the oldest number is 501 the
// first index is 500. A spool starts at index 0.
long view_firstindex(const view_window* w)
{
    if (w->storekind == 0)
        return w->ring ? static_cast<long>(w->ring->oldestnum) - 1 : 0;
    return 0;
}

const qtx_line* view_line(view_window* w, long number)
{
    // The range is checked on the long, before the casts to int below could change the number.
    if (number < 1 || number > 0x7FFFFFFF)
        return nullptr;
    int len = 0;
    const unsigned char* p = w->storekind == 0 ? resw_ringline(w->ring, static_cast<int>(number), &len)
                                               : view_spoolline(w->spool, static_cast<int>(number), &len);
    // A record under 10 bytes is treated as no line at all.
    if (!p || len < 10)
        return nullptr;
    return reinterpret_cast<const qtx_line*>(p);
}

// ---- The sink ----------------------------------------------------------------------------------

int view_sinkline(view_window* w, const qtx_line* line, int code)
{
    if (code == QTX_SINK_NEWEST) {
        w->follow = true;
        return 0;
    }
    if (code == QTX_SINK_MORE && w->kind == 1)
        return ' ';
    if ((code != QTX_SINK_LINE && code != QTX_SINK_PARTIAL && code != QTX_SINK_MORE) || !line)
        return 0;
    // A window that follows but was scrolled back returns to the bottom before the line is stored.
    // That move paints itself, so oldtop is read only afterwards.
    if (w->follow && w->top < w->newest - w->pagelines)
        settop(w, w->newest - w->pagelines);
    const int length = static_cast<int>(qtx_line_total(line));
    const long oldtop = w->top;
    int n;
    // An unfinished last line is replaced, not added to. A partial "ab" is appended; the "abcd"
    // that follows takes its place and leaves `newest` unchanged. A --more-- line counts as
    // unfinished too, so the next output overwrites it.
    if (w->lastfinished) {
        n = w->storekind == 0 ? resw_ringappend(w->ring, line, length) : view_spoolappend(w->spool, line, length);
    } else {
        n = w->storekind == 0 ? resw_ringreplace(w->ring, line, length) : view_spoolreplace(w->spool, line, length);
    }
    w->newest = n;
    w->lastfinished = code == QTX_SINK_LINE;
    if (w->follow)
        w->top = w->newest - w->pagelines;
    // Needed in two cases: a short document makes newest - pagelines negative, and a full ring may
    // have dropped the line at the top even when the window does not follow.
    w->top = std::max(w->top, view_firstindex(w));
    const long delta = w->top - oldtop;
    if (w->pane) {
        view_setscroll(w);
        if (delta != 0)
            moved(w, delta);
        // Needed even when the top did not move, as a replaced line changes its text in place.
        paint_index(w, w->newest - 1);
        // The text under a still pointer may have changed, so the link there is looked up again.
        view_hover(w, w->mousex, w->mousey);
    }
    (void)brk_poll();  // the Break is the print routines' to report
    if (code == QTX_SINK_MORE)
        return view_more();
    return 0;
}

int view_sink(void* user, const qtx_line* line, int code)
{
    return view_sinkline(static_cast<view_window*>(user), line, code);
}

// Gives the key that ends the wait, or a space at once when any condition says not to wait. Hooks
// that are not set count as false, and without getkeymore the answer is also a space.
int view_more()
{
    const view_hooks_t& h = view_hooks;
    // settings.more is 1 when `set more off`.
    if ((h.morewaiting && h.morewaiting()) || settings.more == 1 || interp_state.batch ||
        (h.keypending && h.keypending()) || (h.minimised && h.minimised()) || (h.cmdlinetext && h.cmdlinetext()) ||
        (h.modalstate && h.modalstate() == 1))
        return ' ';
    if (h.repaintvars)
        h.repaintvars();
    if (h.morebutton)
        h.morebutton(true);
    const int key = h.getkeymore ? h.getkeymore() : ' ';
    if (h.morebutton)
        h.morebutton(false);
    return key;
}

// ---- Size and scrolling ---------------------------------------------------------------------------

void view_resize(view_window* w, int height, int width)
{
    // Too low a pane leaves the earlier page size and line size as they were.
    if (height < 20)
        return;
    if (lineheight(w) > 0)
        w->pagelines = std::max(0, (height - w->topmargin) / lineheight(w));
    if (charwidth(w) > 0)
        w->columns = std::max(0, (width - w->leftmargin) / charwidth(w));
    // Only a kind 0 window sets the sizes for output, and the sizesoutput hook can refuse it. With
    // 24 rows in the pane the page size becomes 22.
    if (w->kind == 0 && (!view_hooks.sizesoutput || view_hooks.sizesoutput())) {
        settings.pagesize = std::max(0, w->pagelines - 2);
        if (qtx_results) {
            // The setting takes the value qtx_setlinesize returns, which need not be the pane's
            // column count.
            settings.linesize = qtx_setlinesize(qtx_results, w->columns);
            qtx_setpagelen(qtx_results, settings.pagesize);
        } else {
            settings.linesize = std::clamp(w->columns, 40, 255);
        }
        // A current context other than the Results one gets the same sizes; the test avoids
        // setting one context twice.
        if (qtx_current && qtx_current != qtx_results) {
            qtx_setlinesize(qtx_current, w->columns);
            qtx_setpagelen(qtx_current, settings.pagesize);
        }
    }
    if (w->follow)
        w->top = std::max(view_firstindex(w), w->newest - w->pagelines);
    view_setscroll(w);
    view_paint(w);
}

// Updates the canvas's figures without a change notice, which is left to the painting functions.
void view_setscroll(view_window* w)
{
    if (!w->pane)
        return;
    pal_textcanvas& c = pal_canvas_text(w->pane);
    c.top = w->top;
    c.total = w->newest;
}

// Leaves w->follow alone, so in a following window the next stored line brings the pane back to
// the bottom.
void view_scroll(view_window* w, int code, long position)
{
    const long first = view_firstindex(w);
    switch (code) {
    case VIEW_LINEUP:
        if (w->top > first)
            settop(w, w->top - 1);
        break;
    case VIEW_LINEDOWN:
        if (w->top < w->newest - w->pagelines)
            settop(w, w->top + 1);
        break;
    case VIEW_PAGEUP: settop(w, w->top - w->pagelines); break;
    case VIEW_PAGEDOWN: settop(w, w->top + w->pagelines); break;
    case VIEW_THUMBPOSITION:
    // The thumb counts from the first line still held: position 0 in a ring whose first index is
    // 500 means top 500.
    case VIEW_THUMBTRACK: settop(w, position + first); break;
    case VIEW_TOP: settop(w, first); break;
    case VIEW_BOTTOM: settop(w, w->newest - w->pagelines); break;
    default: break;
    }
}

void view_paint(view_window* w)
{
    if (!w->pane)
        return;
    ++w->repaints;
    pal_textcanvas& c = pal_canvas_text(w->pane);
    c.rows.clear();
    for (long r = 0; r < w->pagelines; ++r) {
        if (w->top + r >= w->newest)
            break;
        c.rows.push_back(make_row(w, w->top + r));
    }
    canvas_frame(w, c);
    pal_canvas_textchanged(w->pane);
}

// ---- Selection --------------------------------------------------------------------------------------

bool view_insel(const view_window* w, long index)
{
    if (!w->sel.active || w->sel.anchorline < 0 || w->sel.endline < 0)
        return false;
    const long a = std::min(w->sel.anchorline, w->sel.endline), b = std::max(w->sel.anchorline, w->sel.endline);
    return index >= a && index <= b;
}

bool view_incell(const view_window* w, int column, long index)
{
    if (!view_insel(w, index))
        return false;
    long l0 = w->sel.anchorline, l1 = w->sel.endline;
    int c0 = w->sel.anchorcol, c1 = w->sel.endcol;
    if (l0 > l1 || (l0 == l1 && c0 > c1)) {
        std::swap(l0, l1);
        std::swap(c0, c1);
    }
    if (index > l0 && index < l1)
        return true;
    if (l0 == l1)
        return column >= c0 && column <= c1;
    if (index == l0)
        return column >= c0;
    return column <= c1;
}

// Also forgets the pressed link, and repaints nothing: the caller must do that.
void view_clearsel(view_window* w)
{
    w->sel.active = false;
    w->sel.anchorline = w->sel.endline = w->sel.lastrow = -1;
    w->sel.anchorcol = w->sel.endcol = w->sel.lastcol = -1;
    w->sel.linkline = -1;
    w->sel.linkindex = -1;
}

void view_mousedown(view_window* w, int x, int y)
{
    w->mousex = x;
    w->mousey = y;
    w->sel.linkline = -1;
    w->sel.linkindex = -1;
    if (w->sel.active) {
        view_clearsel(w);
        view_paint(w);
    }
    const long row = (y - w->topmargin) / lineheight(w);
    // The press sets only the anchor; the selection becomes active with the first move while the
    // button is down.
    w->sel.anchorline = w->sel.endline = w->sel.lastrow = w->top + row;
    if (y < w->topmargin || w->sel.anchorline < view_firstindex(w))
        return;
    const int col = std::max(0, (x - w->leftmargin) / charwidth(w));
    long index = 0;
    const unsigned char* entry = nullptr;
    const int link = link_at(w, x, y, &index, &entry);
    // Remembered so that the release can check it is on the same link.
    if (link >= 0) {
        w->sel.linkline = index;
        w->sel.linkindex = link;
    }
    w->sel.anchorcol = w->sel.endcol = w->sel.lastcol = col;
    if (w->pane)
        pal_setcapture(w->pane);
}

void view_mousemove(view_window* w, bool leftdown, int x, int y)
{
    w->mousex = x;
    w->mousey = y;
    view_hover(w, x, y);
    if (!leftdown) {
        stop_timer(w);
        return;
    }
    // True when there is no anchor (-1), and also when the ring has dropped the anchor's line.
    if (w->sel.anchorline < view_firstindex(w))
        return;
    w->sel.active = true;
    long row;
    int col;
    if (y >= w->topmargin && (y - w->topmargin) / lineheight(w) >= w->pagelines) {
        row = w->pagelines - 1;
        // A column past the text, so that a drag below the pane takes in the whole last row.
        col = 256;
    } else if (y < w->topmargin) {
        row = 0;
        col = 0;
    } else {
        row = (y - w->topmargin) / lineheight(w);
        col = std::max(0, (x - w->leftmargin) / charwidth(w));
    }
    const long prev = w->sel.endline;
    w->sel.endline = w->top + row;
    w->sel.endcol = col;
    // Covers every line between the old end and the new one, so that lines leaving the selection
    // lose their highlight too.
    repaint_cells(w, prev, w->sel.endline);
    w->sel.lastrow = row;
    w->sel.lastcol = col;
    if (row >= w->pagelines - 1 && y >= w->topmargin + w->pagelines * lineheight(w) &&
        w->top + w->pagelines < w->newest) {
        view_scroll(w, VIEW_LINEDOWN);
        // The scroll painted the uncovered line while the end was still one line short, so the end
        // is moved and that line painted again. With 20 rows, top 10 and end 29, the top becomes
        // 11 and the end 30.
        w->sel.endline = w->top + row;
        paint_index(w, w->sel.endline);
        start_timer(w);
    } else if (y < w->topmargin && w->top > view_firstindex(w) && w->sel.endline >= view_firstindex(w)) {
        view_scroll(w, VIEW_LINEUP);
        w->sel.endline = w->top;
        paint_index(w, w->sel.endline);
        start_timer(w);
    } else if (row >= w->pagelines - 1 && y >= w->topmargin + w->pagelines * lineheight(w)) {
        stop_timer(w);  // the end of the document: the selection stays
    }
}

// Replays the last pointer position as a drag, so each timer tick scrolls one more line while the
// pointer stays outside the pane.
void view_autoscroll(view_window* w) { view_mousemove(w, true, w->mousex, w->mousey); }

void view_mouseup(view_window* w, int x, int y, bool shift, bool middle)
{
    w->mousex = x;
    w->mousey = y;
    // Read before view_clearsel below wipes them.
    const long pressedline = w->sel.linkline;
    const int pressedlink = w->sel.linkindex;
    // A click without a drag leaves no selection; its line is repainted from the saved index.
    if (w->sel.endline < 0 || (w->sel.anchorline == w->sel.endline && w->sel.anchorcol == w->sel.endcol)) {
        const long l = w->sel.anchorline;
        view_clearsel(w);
        if (l >= 0)
            paint_index(w, l);
    }
    if (w->pane)
        pal_releasecapture();
    stop_timer(w);
    if (viewer_busy || pressedlink < 0)
        return;
    long index = -1;
    const unsigned char* entry = nullptr;
    const int link = link_at(w, x, y, &index, &entry);
    // The indexes are the document's, so if output has scrolled another line under the pointer
    // since the press, nothing is followed.
    if (link < 0 || index != pressedline || link != pressedlink)
        return;
    int kind = 0;
    const char* text = qtx_linktext(entry, &kind);
    // Copied before the status line and the hooks run, so the request does not depend on the
    // stored line staying as it is.
    const std::string target_text = text ? text : "";
    view_clearstatus(w);
    // Shift or the middle button: the main Viewer; a Viewer itself; the
    // Results window: the topmost Viewer, else the main one.
    const int target = shift || middle ? 1 : (w->kind == 1 ? 0 : 2);
    w->sel.linkline = -1;
    w->sel.linkindex = -1;
    // The request sets the Viewer-busy flag itself while it runs.
    if (view_hooks.request)
        view_hooks.request(w, target_text.c_str(), kind, target);
    if (view_hooks.pumpinput)
        view_hooks.pumpinput();
    // Uses the stored position, not x and y, because the pointer may have moved while input was
    // pumped.
    view_hover(w, w->mousex, w->mousey);
}

// ---- Hover and the status bar ---------------------------------------------------------------------

std::string view_statustext(const char* text, int kind)
{
    static const struct {
        int kind;
        const char* format;
    } formats[] = {
        {1, "dialog (ado search)"},
        {2, "dialog (command)"},
        {3, "dialog (net search)"},
        {4, "dialog (net from)"},
        {5, "dialog (search)"},
        {6, "dialog (update from)"},
        {7, "dialog (view)"},
        {8, "clear --more-- condition"},
        {10, "adorm %s"},
        {11, "back"},
        {12, "help %s"},
        {14, "search %s"},
        {15, "net %s"},
        {16, "ado %s"},
        {17, "update %s"},
        {18, "rnethelp %s"},
        {19, "view %s"},
        {20, "news"},
        {23, "dialog %s"},
        {-1, ""},
    };
    const std::string t = text ? text : "";
    for (const auto& f : formats) {
        if (f.kind != kind)
            continue;
        std::string out = f.format;
        const auto at = out.find("%s");
        if (at != std::string::npos)
            out.replace(at, 2, t);
        return out;
    }
    return t;
}

void view_setstatus(view_window* w, const char* text, int kind, int part)
{
    const std::string s = part == 0 ? view_statustext(text, kind) : std::string(text ? text : "");
    // Only part 0 is remembered; view_hover reads it to tell whether there is anything to clear.
    if (part == 0)
        w->status = s;
    if (w->statusbar)
        pal_sendmessage(w->statusbar, SB_SETTEXT, static_cast<pal_wparam>(part),
                        reinterpret_cast<pal_lparam>(s.c_str()));
}

// Kind -1 has an empty format, so the remembered status becomes empty as well.
void view_clearstatus(view_window* w) { view_setstatus(w, "", -1, 0); }

void view_hover(view_window* w, int x, int y)
{
    w->mousex = x;
    w->mousey = y;
    if (viewer_busy)
        return;
    long index = 0;
    const unsigned char* entry = nullptr;
    if (link_at(w, x, y, &index, &entry) >= 0) {
        int kind = 0;
        const char* text = qtx_linktext(entry, &kind);
        view_setstatus(w, text, kind, 0);
        link_cursor = true;
    } else {
        // Spares a message to the status bar on every move over plain text.
        if (!w->status.empty())
            view_clearstatus(w);
        link_cursor = false;
    }
}

// One flag serves all the windows: it tells what view_hover last found in whichever window called
// it.
bool view_linkcursor() { return link_cursor; }

void view_raise(view_window* w)
{
    const pal_hwnd f = w->frame ? w->frame : w->pane;
    if (!f || !pal_iswindow(f))
        return;
    // A minimised window comes back to its size (a maximised one stays so).
    pal_showwindow(f, pal_isiconic(f) ? SW_RESTORE : SW_SHOW);
    pal_bringwindowtotop(f);
    pal_setfocus(f);
}

// Must come before any timer runs, since autoscroll_tick finds the window through this property. A
// null pane leaves the window without one, and painting then does nothing.
void view_attach(view_window* w, pal_hwnd pane)
{
    w->pane = pane;
    if (pane)
        pal_setprop(pane, pane_prop, reinterpret_cast<pal_lparam>(w));
}
