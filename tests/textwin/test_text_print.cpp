// Printing the text windows on the window layer's virtual printer: the
// print settings and schemes, the Settings and Printer Preferences dialogs
// (driven through pal), and the printed pages, read back by ghostscript
// (page count, and the ink of a page rendered at the printer's resolution).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/textwin/textprint.h"
#include "zanto/textwin/textwin.h"
#include "support/failing_alloc.h"
#include "support/run_tool.h"
#include "support/scratch_dir.h"

namespace {

// ---- Helpers --------------------------------------------------------------------------------------

using ztest::run_result;
inline run_result run(const std::string& cmd) { return ztest::run_tool(cmd); }
inline std::string slurp(const std::string& path) { return ztest::slurp_file(path); }
inline bool exists(const std::string& path) { return ztest::file_exists(path); }

// Pages ghostscript finds: one bounding box per page.
int gs_pages(const std::string& ps)
{
    // The bbox device draws nothing and prints its boxes to stderr, so the captured output has to
    // include that stream.
    const run_result bb = run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=bbox '" + ps + "'");
    EXPECT_EQ(bb.status, 0) << bb.out;
    int boxes = 0;
    // The device also prints a "%%HiResBoundingBox:" line for a page. The pattern, with its B
    // right after the percent signs, does not match that line, so a page counts once.
    for (std::size_t at = bb.out.find("%%BoundingBox:"); at != std::string::npos;
         at = bb.out.find("%%BoundingBox:", at + 1))
        ++boxes;
    return boxes;
}

// A page rendered in gray at the printer's 300 dpi.
struct pgm {
    int w = 0, h = 0;
    // One byte per pixel, row after row from the top: pixel (x, y) is at y * w + x. at() does no
    // range check of its own; ink() clips before it calls it.
    std::string px;
    int at(int x, int y) const { return static_cast<unsigned char>(px[std::size_t(y) * w + x]); }
    // Dark pixels in [x0, x1) x [y0, y1).
    int ink(int x0, int y0, int x1, int y1) const
    {
        // The rectangle is clipped to the page, so a caller may pass one that reaches past the
        // edge. A pgm that failed to load has w = h = 0 and gives 0 everywhere, so "no ink" says
        // something only once the size, or ink elsewhere, has been checked.
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
                n += at(x, y) < 128;
        return n;
    }
};
// Renders one page (counted from 1) to a raw PGM, reads it back and deletes it. A header that
// cannot be read gives an empty pgm instead of an exception.
pgm render_page(const std::string& ps, const std::string& out, int page = 1)
{
    pgm p;
    const run_result r =
        run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r300 -dFirstPage=" + std::to_string(page) +
            " -dLastPage=" + std::to_string(page) + " -sOutputFile='" + out + "' '" + ps + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string s = slurp(out);
    std::remove(out.c_str());
    // Starts behind the two magic bytes. They are checked only after the loop, which copes with an
    // empty string because each access tests the length first.
    std::size_t at = 2;
    int v[3] = {0, 0, 0};
    // The three header numbers are width, height and the largest gray value. Each may be preceded
    // by white space and by comment lines, which ghostscript does write.
    for (int& field : v) {
        while (at < s.size() && (std::isspace(static_cast<unsigned char>(s[at])) || s[at] == '#')) {
            if (s[at] == '#')
                at = s.find('\n', at);
            if (at == std::string::npos)
                return p;
            ++at;
        }
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])))
            field = field * 10 + (s[at++] - '0');
    }
    // This has to come before the substr below: with an empty file at is still 2, and substr(3) on
    // an empty string would throw.
    if (s.rfind("P5", 0) != 0)
        return p;
    p.w = v[0];
    p.h = v[1];
    // Exactly one white-space byte separates the header from the pixels. Skipping more would
    // swallow pixels whose value happens to be that of a space or a newline, such as 32 or 10.
    p.px = s.substr(at + 1);
    return p;
}

// A view that answers the print, colour and font dialogs with the next
// scripted function (0 cancels), and counts what it was shown.
class script_view : public pal_view {
public:
    // Used from the front, one per request. A request that comes when the list is empty is
    // cancelled, so an unexpected dialog cannot hang a test.
    std::vector<std::function<int(pal_request&)>> answers;
    std::vector<pal_reqkind> kinds;
    void request_opened(pal_request& req) override
    {
        kinds.push_back(req.kind);
        int result = 0;
        if (!answers.empty()) {
            // Copied out before the erase, which destroys the stored function.
            auto f = answers.front();
            answers.erase(answers.begin());
            result = f(req);
        }
        // The answer goes back only after f has filled in the request, since the code being tested
        // reads the chosen file or colour from it.
        pal_answer(req.id, result);
    }
};

// Steps run in the modal dialogs' loops: each gets the innermost dialog.
class dialog_script {
public:
    // Installs an idle hook that runs one step per call, and only while a modal dialog is open.
    // The hook holds this object's address, so the object has to stay where it is until its
    // destructor removes the hook.
    explicit dialog_script(std::vector<std::function<void(pal_hwnd)>> steps) : steps_(std::move(steps))
    {
        pal_setidlehook([this] {
            const pal_hwnd dlg = pal_modaldialog();
            // False tells the loop that nothing was done, either because no dialog is open yet or
            // because the steps have run out.
            if (!dlg || next_ >= steps_.size())
                return false;
            // The index moves on before the step runs. If a step opens a loop of its own, the hook
            // called from there takes the next step and does not repeat this one.
            steps_[next_++](dlg);
            return true;
        });
    }
    ~dialog_script() { pal_setidlehook(nullptr); }
    // Tells a dialog that went through the whole script from one that closed early and skipped the
    // expectations in the later steps.
    bool finished() const { return next_ == steps_.size(); }

private:
    std::vector<std::function<void(pal_hwnd)>> steps_;
    std::size_t next_ = 0;
};

// A text window whose store (a spool) holds what the markup renders to,
// shown in a plain pane.
struct text_window {
    view_window w;
    qtx_context* ctx = nullptr;
    // Connects the parts in order: the window record, its spool, then a markup context whose
    // output goes through view_sink into that record. The context is given the address of w, so a
    // text_window must not be copied or moved.
    text_window()
    {
        view_init(&w);
        w.kind = 1;
        w.storekind = 1;
        w.spool = view_spoolnew(VIEW_SPOOLBUF);
        ctx = qtx_create();
        qtx_setlinesize(ctx, 200);
        qtx_setcallback(ctx, view_sink, &w);
        w.pane = pal_createwindow(0, PAL_STATIC, "", WS_VISIBLE, 0, 0, 400, 300, 0, 0);
    }
    ~text_window()
    {
        // The context goes first, because its callback still refers to w.
        qtx_close(ctx);
        if (w.pane)
            pal_destroywindow(w.pane);
        w.pane = 0;
        view_init(&w);
    }
    void put(const std::string& markup)
    {
        qtx_write(ctx, markup);
        // Flushed after each write, so that a test can print straight after put() without a
        // closing call.
        qtx_flush(ctx);
    }
    // The form must take exactly one int. The numbers printed start at 1 while the selection's
    // line indexes start at 0, so index 7 is the line numbered 8.
    void lines(int n, const char* form = "{txt}line %d of the document\n")
    {
        char buf[200];
        for (int i = 1; i <= n; ++i) {
            std::snprintf(buf, sizeof buf, form, i);
            put(buf);
        }
    }
};

// Counts calls of the poll hook, which lets a test step in at a fixed point of a running job.
// These two are globals because the hook installed in SetUp captures nothing.
int pollcalls = 0;
std::function<void()> on_poll;

// Gives each test a scratch directory of its own for settings, temporary files and output, so that
// values stored with win_regput do not reach the next test. Everything global that SetUp changes
// (environment, paths, view, hooks) is put back in TearDown.
class TextPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path();
        const char* old = std::getenv("ZANTO_CONFIG_DIR");
        // Remembers whether the variable existed at all, as an unset variable and an empty one are
        // restored differently. The value is copied into a string because setenv may invalidate
        // the pointer getenv returned.
        had = old != nullptr;
        if (had)
            savedcfg = old;
        ::setenv("ZANTO_CONFIG_DIR", dir.c_str(), 1);
        savedpaths = paths_state;
        paths_state.tmpdir = dir + "/";
        paths_state.instance = 0;
        paths_state.init_done = true;
        // The reset comes before the view is set. A test that resets pal again has to set the view
        // again too.
        pal_reset();
        pal_setview(&view);
        pollcalls = 0;
        on_poll = nullptr;
        frontend_hooks.pollmessages = [] {
            ++pollcalls;
            if (on_poll)
                on_poll();
        };
    }
    void TearDown() override
    {
        frontend_hooks.pollmessages = nullptr;
        on_poll = nullptr;
        // A global: left at 1 by a Break test, it would carry over into the tests that follow.
        break_rc = 0;
        // The view is a member of the fixture and dies with it, so pal must not keep the pointer.
        pal_setview(nullptr);
        pal_setidlehook(nullptr);
        paths_state = savedpaths;
        if (had)
            ::setenv("ZANTO_CONFIG_DIR", savedcfg.c_str(), 1);
        else
            ::unsetenv("ZANTO_CONFIG_DIR");
        // Checked for each test: whichever way a print ended, no job may still be marked as
        // running.
        EXPECT_FALSE(view_printing());
    }
    // The print dialog answered with a file (and the Selection choice).
    void answer_print(const std::string& file, bool selection = false)
    {
        // Captured by value, since the function runs later, from inside the print call, when this
        // method has long returned.
        view.answers.push_back([file, selection](pal_request& r) {
            EXPECT_EQ(r.kind, pal_reqkind::print);
            // EXPECT_EQ reports a mismatch but does not leave the function, so this test keeps
            // r.print from being used on a request of another kind.
            if (r.kind != pal_reqkind::print)
                return 0;
            r.print->file = file;
            r.print->selection = selection;
            return 1;
        });
    }
    // A job without dialogs into a file.
    static void to_file(view_prnset& ps, const std::string& file)
    {
        // Fills the record directly and so bypasses the length check of view_prnsetfile, which has
        // its own test below.
        std::snprintf(ps.printfile, sizeof ps.printfile, "%s", file.c_str());
        ps.printtofile = true;
    }
    std::string reg(const char* section, const char* key)
    {
        char buf[200];
        // The default text cannot be confused with a value the tests store, so a key that is
        // missing differs from one that is stored empty.
        return win_regget(section, key, "<none>", buf, sizeof buf);
    }

    ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "tpr"};
    std::string dir, savedcfg;
    bool had = false;
    paths_state_t savedpaths;
    script_view view;
};

// Red in the high byte, as the styles keep it: rgb(255, 0, 0) is 0xFF0000. The colour dialog uses
// the reverse order, with red in the low byte.
std::uint32_t rgb(int r, int g, int b) { return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b); }

// ---- Settings and schemes -------------------------------------------------------------------------

TEST_F(TextPrint, DefaultsAndTheFourSchemes)
{
    view_prnset ps;
    view_prndefaults(&ps);
    EXPECT_EQ(ps.name, "qtxprn");
    EXPECT_EQ(ps.docname, "Zanto output");
    EXPECT_EQ(ps.scheme, 0);
    for (double m : {ps.lmargin, ps.rmargin, ps.tmargin, ps.bmargin})
        EXPECT_EQ(m, 1.0);
    EXPECT_TRUE(ps.logo && ps.header && ps.cmdnumber);
    EXPECT_FALSE(ps.printtofile);
    EXPECT_EQ(std::string(view_prnschemename(0)), "Monochrome");
    EXPECT_EQ(std::string(view_prnschemename(3)), "Custom 2");

    // Entry, Monochrome (r, g, b, bold, underline), Color.
    const struct {
        int entry;
        int mono[5];
        int colour[5];
    } table[] = {
        {0, {255, 255, 255, 0, 0}, {255, 255, 255, 0, 0}},
        {1, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}},
        {2, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {3, {0, 0, 0, 0, 0}, {0, 255, 255, 0, 0}},
        {4, {0, 0, 0, 1, 0}, {255, 0, 0, 1, 0}},
        {5, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {6, {0, 0, 0, 0, 1}, {0, 0, 255, 0, 1}},
        {7, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}},
    };
    // Walks eight entries in four schemes. The index is the scheme number: 0 Monochrome, 1 Color,
    // 2 Custom 1, 3 Custom 2.
    for (const auto& t : table) {
        for (int s = 0; s < 4; ++s) {
            const int* want = s % 2 == 0 ? t.mono : t.colour;  // Custom 1 as Monochrome, Custom 2 as Color
            const view_schemeentry& e = ps.schemes[s][t.entry];
            EXPECT_EQ(e.red, want[0]) << s << " " << t.entry;
            EXPECT_EQ(e.green, want[1]) << s << " " << t.entry;
            EXPECT_EQ(e.blue, want[2]) << s << " " << t.entry;
            EXPECT_EQ(e.bold, want[3] != 0) << s << " " << t.entry;
            EXPECT_EQ(e.underline, want[4] != 0) << s << " " << t.entry;
        }
    }
    // Scheme 0 applied.
    EXPECT_EQ(ps.styles[4].colour, rgb(0, 0, 0));
    // Entry 4 is bold black in Monochrome and bold red in Color, so the black above shows which
    // scheme was applied.
    EXPECT_TRUE(ps.styles[4].bold);

    // A copy for a job of its own carries the settings, not the job.
    ps.scheme = 1;
    ps.lmargin = 2.5;
    std::snprintf(ps.headertext, sizeof ps.headertext, "%s", "head");
    // Values that are not the defaults, so that the zeros expected in the copy prove that progress
    // and pages are reset and not carried over.
    ps.progress = 77;
    ps.pages = 3;
    view_prnset copy;
    view_prncopy(&copy, &ps);
    EXPECT_EQ(copy.scheme, 1);
    EXPECT_EQ(copy.lmargin, 2.5);
    EXPECT_STREQ(copy.headertext, "head");
    EXPECT_EQ(copy.progress, 0u);
    EXPECT_EQ(copy.pages, 0);
    EXPECT_EQ(copy.dc, nullptr);
}

TEST_F(TextPrint, StoredSchemesLoadAndSave)
{
    view_prnset ps;
    view_prndefaults(&ps);
    for (const char* bad : {"4", "-1", "x"}) {
        win_regput("qtxprn", "scheme", bad);
        // Set to a valid value other than 0 first; otherwise a load that left the field alone
        // would pass as one that fell back to 0.
        ps.scheme = 2;
        view_prnloadprefs(&ps);
        EXPECT_EQ(ps.scheme, 0) << bad;
    }
    win_regput("qtxprn", "scheme", "3");
    // The section's number is the scheme index less one: qtxprn_1 holds scheme 2 and qtxprn_2
    // holds scheme 3. A list is read by entry, and a short one changes only the entries it names:
    // here 0, 1 and 2 get red 10, 20 and 30, while entry 4 keeps 255.
    win_regput("qtxprn_2", "pen_red", "10,20,30");
    // Entry 0 off, entry 1 on.
    win_regput("qtxprn_2", "pen_ul", "0,1");
    view_prnloadprefs(&ps);
    EXPECT_EQ(ps.scheme, 3);
    EXPECT_EQ(ps.styles[0].red, 10);
    EXPECT_EQ(ps.styles[2].red, 30);
    EXPECT_EQ(ps.styles[4].red, 255);  // the rest keep Color's values
    EXPECT_TRUE(ps.styles[1].underline);
    EXPECT_EQ(ps.schemes[2][1].red, 0);  // Custom 1 untouched

    // Changed in the scheme table, not in styles: saving writes the table, and loading fills
    // styles from it again, as the last checks show.
    ps.schemes[2][6].blue = 99;
    ps.scheme = 2;
    view_prnsaveprefs(&ps);
    EXPECT_EQ(reg("qtxprn", "scheme"), "2");
    // Entry 0 is white, hence 255; entry 6 carries the 99.
    EXPECT_EQ(reg("qtxprn_1", "pen_blue"), "255,0,0,0,0,0,99,0");
    // Custom 2 is saved too although scheme 2 is the current one. Its short list comes back in
    // full: the three stored reds, then Color's own 0, 255, 0, 0, 0 for entries 3 to 7.
    EXPECT_EQ(reg("qtxprn_2", "pen_red"), "10,20,30,0,255,0,0,0");
    view_prnset back;
    view_prndefaults(&back);
    view_prnloadprefs(&back);
    EXPECT_EQ(back.scheme, 2);
    EXPECT_EQ(back.styles[6].blue, 99);
    EXPECT_EQ(back.schemes[3][1].red, 20);
}

// ---- The dialogs ----------------------------------------------------------------------------------

TEST_F(TextPrint, SettingsDialogShowsStoresAndRestores)
{
    win_regput("qtxprn", "header", "Quarterly");
    win_regput("qtxprn", "dolines", "0");
    // A value below zero counts as off, as the unchecked box 1106 shows. OK later stores a plain
    // "1" or "0" in its place.
    win_regput("qtxprn", "dologo", "-3");
    // doheader not stored: on.
    view_prnset ps;
    view_prndefaults(&ps);
    {
        // Clicks arrive as the user's do (posted): each step sees the last one's.
        dialog_script script({[](pal_hwnd dlg) {
                                  EXPECT_EQ(pal_getwindowtext(dlg), "Printer Settings");
                                  EXPECT_EQ(pal_dialogname(dlg), "Settings");
                                  // Box 1104 goes with dolines and cmdnumber, 1105 with doheader
                                  // and header, 1106 with dologo and logo. The boxes follow the
                                  // stored values here, not the defaults in ps, which are all on.
                                  EXPECT_EQ(pal_isdlgbuttonchecked(dlg, 1104), 0u);
                                  EXPECT_EQ(pal_isdlgbuttonchecked(dlg, 1105), 1u);
                                  EXPECT_EQ(pal_isdlgbuttonchecked(dlg, 1106), 0u);
                                  EXPECT_EQ(pal_getdlgitemtext(dlg, 1001), "Quarterly");
                                  EXPECT_TRUE(pal_iswindowenabled(pal_getdlgitem(dlg, 1001)));
                                  // Text 1001 can be edited only while 1105 is checked; 1002 and
                                  // 1003 depend on 1106 in the same way.
                                  EXPECT_FALSE(pal_iswindowenabled(pal_getdlgitem(dlg, 1002)));
                                  pal_user_clickid(dlg, 1105);
                              },
                              [](pal_hwnd dlg) {
                                  // Clicks take effect at once.
                                  EXPECT_FALSE(pal_iswindowenabled(pal_getdlgitem(dlg, 1001)));
                                  pal_user_clickid(dlg, 1106);
                              },
                              [](pal_hwnd dlg) {
                                  EXPECT_TRUE(pal_iswindowenabled(pal_getdlgitem(dlg, 1003)));
                                  pal_setdlgitemtext(dlg, 1002, "A. User");
                                  // Longer than the field on purpose: 100 characters go in, and
                                  // both the record and the stored key end up with the same first
                                  // 79.
                                  pal_setdlgitemtext(dlg, 1003, std::string(100, 'p').c_str());
                                  pal_user_clickid(dlg, IDOK);
                              }});
        // The record travels as the dialog's parameter, and the dialog procedure writes into it,
        // so ps has to outlive the call.
        EXPECT_EQ(pal_dialogbox(view_prnsettingstemplate(), 0, view_prnsettingsproc, reinterpret_cast<pal_lparam>(&ps)),
                  IDOK);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_FALSE(ps.cmdnumber);
    EXPECT_FALSE(ps.header);
    EXPECT_TRUE(ps.logo);
    EXPECT_STREQ(ps.user, "A. User");
    EXPECT_EQ(std::strlen(ps.projecttext), 79u);
    EXPECT_EQ(reg("qtxprn", "doheader"), "0");
    EXPECT_EQ(reg("qtxprn", "dologo"), "1");
    EXPECT_EQ(reg("qtxprn", "dolines"), "0");
    EXPECT_EQ(reg("qtxprn", "name"), "A. User");
    EXPECT_EQ(reg("qtxprn", "project").size(), 79u);

    // Cancel restores the flags and texts as they were when it opened.
    view_prnset c;
    view_prndefaults(&c);
    std::snprintf(c.user, sizeof c.user, "%s", "before");
    // By now the store holds dologo "1" and the name "A. User", so this record differs from it in
    // both. Cancel has to bring back the record's own values, not the stored ones the dialog
    // loaded.
    c.logo = false;
    {
        dialog_script script({[](pal_hwnd dlg) {
                                  pal_user_clickid(dlg, 1104);
                                  pal_setdlgitemtext(dlg, 1002, "changed");
                              },
                              [](pal_hwnd dlg) { pal_user_clickid(dlg, IDCANCEL); }});
        EXPECT_EQ(pal_dialogbox(view_prnsettingstemplate(), 0, view_prnsettingsproc, reinterpret_cast<pal_lparam>(&c)),
                  IDCANCEL);
    }
    EXPECT_STREQ(c.user, "before");
    EXPECT_FALSE(c.logo);
    EXPECT_TRUE(c.cmdnumber);
    EXPECT_EQ(reg("qtxprn", "name"), "A. User");
}

TEST_F(TextPrint, PreferencesDialogMarginsSchemesAndCancel)
{
    win_regput("qtxprn", "dleft", "2.25");
    // Text that is no number falls back to 1.0, and the three-decimal form shows it as "1.000". OK
    // then overwrites the junk in the store.
    win_regput("qtxprn", "dright", "junk");
    win_regput("qtxprn", "dtop", "0.5");
    view_prnset ps;
    view_prndefaults(&ps);
    {
        dialog_script script({[](pal_hwnd dlg) {
                                  EXPECT_EQ(pal_getwindowtext(dlg), "Printer Preferences");
                                  EXPECT_EQ(pal_dialogname(dlg), "Prprefs");
                                  EXPECT_EQ(pal_getdlgitemtext(dlg, 1030), "2.250");
                                  EXPECT_EQ(pal_getdlgitemtext(dlg, 1031), "1.000");
                                  EXPECT_EQ(pal_getdlgitemtext(dlg, 1032), "0.500");
                                  EXPECT_EQ(pal_getdlgitemtext(dlg, 1033), "1.000");
                                  EXPECT_EQ(pal_senddlgitemmessage(dlg, 1040, CB_GETCOUNT), 4);
                                  // The colour buttons and boxes work only for the custom schemes.
                                  for (int id : {1022, 1023, 1025, 1026, 1027, 1028, 1102, 1117})
                                      EXPECT_FALSE(pal_iswindowenabled(pal_getdlgitem(dlg, id))) << id;
                                  // Index 2 is Custom 1, the first scheme that can be edited. The
                                  // next step checks the same controls again, now enabled.
                                  pal_user_comboselect(pal_getdlgitem(dlg, 1040), 2);
                              },
                              [](pal_hwnd dlg) {
                                  for (int id : {1022, 1023, 1025, 1026, 1027, 1028, 1102, 1117})
                                      EXPECT_TRUE(pal_iswindowenabled(pal_getdlgitem(dlg, id))) << id;
                                  pal_user_clickid(dlg, 1102);  // Result bold off
                              },
                              [](pal_hwnd dlg) {
                                  // Margins: not a number prints 1.0 and stores "1.000"; empty keeps
                                  // the value shown.
                                  pal_setdlgitemtext(dlg, 1030, "abc");
                                  // This field showed 0.500 from the store, so 0.5 is what has to
                                  // survive; a fallback to 1.0 would be noticed below.
                                  pal_setdlgitemtext(dlg, 1032, "");
                                  // Blanks around the number are ignored, and it is stored in the
                                  // normal form "0.750".
                                  pal_setdlgitemtext(dlg, 1033, " 0.75 ");
                                  pal_user_clickid(dlg, IDOK);
                              }});
        EXPECT_EQ(view_prnprefsdlg(&ps), IDOK);
    }
    EXPECT_EQ(ps.scheme, 2);
    EXPECT_FALSE(ps.styles[1].bold);
    EXPECT_EQ(ps.lmargin, 1.0);
    EXPECT_EQ(ps.rmargin, 1.0);
    EXPECT_EQ(ps.tmargin, 0.5);
    EXPECT_EQ(ps.bmargin, 0.75);
    EXPECT_EQ(reg("qtxprn", "dleft"), "1.000");
    EXPECT_EQ(reg("qtxprn", "dright"), "1.000");
    EXPECT_EQ(reg("qtxprn", "dtop"), "0.500");
    EXPECT_EQ(reg("qtxprn", "dbottom"), "0.750");

    // Cancel after editing a custom colour restores it (and the scheme).
    ps.scheme = 0;
    // Setting the scheme number alone leaves styles as they were; this call copies the chosen
    // scheme into them.
    view_prnapplyscheme(&ps);
    // Queued before the dialog opens, because the colour request comes up in the middle of the
    // script, when the Link button is clicked.
    view.answers.push_back([](pal_request& r) {
        EXPECT_EQ(r.kind, pal_reqkind::colour);
        EXPECT_EQ(r.colour->rgb, 0x000000u);  // the Link colour of Custom 1, 0x00BBGGRR
        // Read from the low byte up: red 0x99, green 0x66, blue 0x33, which the third step expects
        // in the scheme.
        r.colour->rgb = 0x00336699u;
        return 1;
    });
    {
        dialog_script script({[&](pal_hwnd dlg) { pal_user_comboselect(pal_getdlgitem(dlg, 1040), 2); },
                              [&](pal_hwnd dlg) { pal_user_clickid(dlg, 1027); },  // Link
                              [&](pal_hwnd) {
                                  // The edit is in the record before OK is pressed, so Cancel has
                                  // something to undo and cannot just discard the dialog's own
                                  // state.
                                  EXPECT_EQ(ps.schemes[2][6].red, 0x99);
                                  EXPECT_EQ(ps.schemes[2][6].green, 0x66);
                                  EXPECT_EQ(ps.schemes[2][6].blue, 0x33);
                              },
                              [](pal_hwnd dlg) { pal_user_clickid(dlg, IDCANCEL); }});
        EXPECT_EQ(view_prnprefsdlg(&ps), IDCANCEL);
    }
    EXPECT_EQ(ps.scheme, 0);
    EXPECT_EQ(ps.schemes[2][6].red, 0);
    EXPECT_EQ(ps.schemes[2][6].blue, 0);
    EXPECT_EQ(ps.lmargin, 1.0);
}

// ---- Printing -------------------------------------------------------------------------------------

TEST_F(TextPrint, WindowPrintsPagesIntoTheChosenFile)
{
    text_window t;
    t.lines(150);
    const std::string file = dir + "/out.ps";
    // Two separate mechanisms serve this print: the view answers the file request, and the dialog
    // script below clicks through the Settings dialog.
    answer_print(file);
    // With nothing stored the font is Courier New a sixtieth of the page's
    // width high (in screen units), and the margins are 1 inch.
    win_regput("qtxprn", "dleft", "3.0");  // read only by the Preferences dialog
    view_prnset ps;
    view_prndefaults(&ps);
    {
        dialog_script script({[](pal_hwnd dlg) {
            EXPECT_EQ(pal_dialogname(dlg), "Settings");
            pal_user_clickid(dlg, IDOK);
        }});
        // With false as the last argument the user is asked; the tests that pass true print
        // without dialogs. The result is 0 for a finished job and 1 when nothing was printed.
        EXPECT_EQ(view_prnwindow(&ps, &t.w, false), 0);
    }
    EXPECT_EQ(ps.logfont.face, "Courier New");
    EXPECT_EQ(ps.logfont.weight, 300);
    EXPECT_EQ(ps.logfont.pitchandfamily, 0x35);
    // Integer steps, in this order: 2550 / 60 is 42, times 96 is 4032, divided by 300 is 13. The
    // page is 2550 dots wide at 300 dpi, and a screen unit is 1/96 inch.
    EXPECT_EQ(ps.logfont.height, 2550 / 60 * 96 / 300);
    EXPECT_EQ(ps.lmargin, 1.0);
    ASSERT_GT(ps.charwidth, 0);
    ASSERT_GT(ps.lineheight, 0);
    // A margin of one inch is 300 dots and is cut down to whole columns and lines, so text may
    // start a little before the exact inch.
    EXPECT_EQ(ps.leftcols, 300 / ps.charwidth);
    EXPECT_EQ(ps.toplines, 300 / ps.lineheight);
    EXPECT_GE(ps.pages, 2);
    const std::string text = slurp(file);
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_NE(text.find("%%Pages: " + std::to_string(ps.pages) + "\n"), std::string::npos);
    // Ghostscript's count is independent of the count the job keeps and of the one it wrote into
    // the file, so a page started but never ended would show.
    EXPECT_EQ(gs_pages(file), ps.pages);
    // The scheme was saved with the job.
    EXPECT_EQ(reg("qtxprn", "scheme"), "0");

    // The next print offers the file chosen; Cancel there prints nothing.
    std::remove(file.c_str());
    view.answers.push_back([&](pal_request& r) {
        EXPECT_EQ(r.print->file, file);
        // The window has no selection, so the dialog is told not to offer that choice.
        EXPECT_NE(r.print->flags & PD_NOSELECTION, 0u);
        return 0;
    });
    EXPECT_EQ(view_prnwindow(&ps, &t.w, false), 1);
    EXPECT_FALSE(exists(file));
    // No pane: nothing happens.
    const pal_hwnd pane = t.w.pane;
    t.w.pane = 0;
    EXPECT_EQ(view_prnwindow(&ps, &t.w, true), 1);
    // Put back so that the destructor of t still destroys the pane.
    t.w.pane = pane;
}

TEST_F(TextPrint, SelectionPrintsOnlyItsLinesWhole)
{
    text_window t;
    // The run of "=" signs reaches beyond column 31, where the ink is looked for below.
    t.lines(40, "{txt}%d ======================================\n");
    // From the middle of line index 9 back to column 3 of index 7.
    t.w.sel.active = true;
    // The anchor lies after the end, as when the mouse is dragged upwards. The printer has to
    // order the two: indexes 7 to 9 make three lines, numbered 8, 9 and 10.
    t.w.sel.anchorline = 9;
    t.w.sel.anchorcol = 20;
    t.w.sel.endline = 7;
    t.w.sel.endcol = 3;
    // Switched off in the store and not in ps, because the Settings dialog opens on this path and
    // loads its boxes from there.
    win_regput("qtxprn", "dologo", "0");
    win_regput("qtxprn", "doheader", "0");
    const std::string file = dir + "/sel.ps";
    view.answers.push_back([&](pal_request& r) {
        EXPECT_EQ(r.print->flags & PD_NOSELECTION, 0u);  // "Selection" is offered
        r.print->file = file;
        r.print->selection = true;
        return 1;
    });
    view_prnset ps;
    view_prndefaults(&ps);
    ps.selection = true;
    {
        dialog_script script({[](pal_hwnd dlg) { pal_user_clickid(dlg, IDOK); }});
        EXPECT_EQ(view_prnwindow(&ps, &t.w, false), 0);
    }
    EXPECT_EQ(ps.pages, 1);
    const pgm p = render_page(file, dir + "/sel.pgm");
    ASSERT_EQ(p.w, 2550);
    ASSERT_EQ(p.h, 3300);
    const int lh = ps.lineheight, cw = ps.charwidth, x0 = ps.leftcols * cw;
    // Top edge in dots of the text row r, counted from the first row below the top margin.
    auto row_y = [&](int r) { return (r + ps.toplines) * lh; };
    // Three lines, each from its first column.
    for (int r = 0; r < 3; ++r) {
        // On row 0 the selection starts only at column 3, so ink in its first two columns proves
        // that the line was not cut at the left.
        EXPECT_GT(p.ink(x0, row_y(r), x0 + 2 * cw, row_y(r) + lh), 0) << r;
        // On row 2 the selection stops at column 20, so ink at columns 30 and 31 proves that it
        // was not cut at the right either.
        EXPECT_GT(p.ink(x0 + 30 * cw, row_y(r), x0 + 32 * cw, row_y(r) + lh), 0) << r;
    }
    // Nothing follows the third line, and with logo and header off the top margin below is blank
    // as well.
    EXPECT_EQ(p.ink(0, row_y(3), p.w, p.h), 0);
    EXPECT_EQ(p.ink(0, 0, p.w, row_y(0)), 0);
}

TEST_F(TextPrint, HeaderOnlyBelowATopMarginOfMoreThanOneLine)
{
    text_window t;
    t.lines(5);
    view_prnset ps;
    view_prndefaults(&ps);
    // Logo and command numbers are off, so that ink above the first text row can only come from
    // the header.
    ps.logo = false;
    ps.cmdnumber = false;
    std::snprintf(ps.headertext, sizeof ps.headertext, "%s", "The header");
    const std::string file = dir + "/h.ps";
    to_file(ps, file);
    ASSERT_EQ(view_prnwindow(&ps, &t.w, true), 0);
    // The row checked below is toplines - 2, which has to lie on the page and below its first row.
    ASSERT_GT(ps.toplines, 2);
    const int lh = ps.lineheight;
    pgm p = render_page(file, dir + "/h.pgm");
    ASSERT_EQ(p.w, 2550);
    // The header two rows above the first.
    EXPECT_GT(p.ink(0, (ps.toplines - 2) * lh, p.w, (ps.toplines - 1) * lh), 0);
    EXPECT_GT(p.ink(0, ps.toplines * lh, p.w, (ps.toplines + 1) * lh), 0);

    // A top margin of one line and a half: one line, no header.
    ps.tmargin = 1.5 * lh / 300.0;
    ASSERT_EQ(view_prnwindow(&ps, &t.w, true), 0);
    EXPECT_EQ(ps.toplines, 1);
    p = render_page(file, dir + "/h.pgm");
    EXPECT_EQ(p.ink(0, 0, p.w, lh), 0);
    EXPECT_GT(p.ink(0, lh, p.w, 2 * lh), 0);
    // Switched off, there is none either.
    ps.tmargin = 1.0;
    ps.header = false;
    ASSERT_EQ(view_prnwindow(&ps, &t.w, true), 0);
    p = render_page(file, dir + "/h.pgm");
    EXPECT_EQ(p.ink(0, 0, p.w, ps.toplines * lh), 0);
}

TEST_F(TextPrint, CommandNumbersEndOneColumnBeforeTheMargin)
{
    text_window t;
    t.put("{com}. summarize price\n{txt}output\n");
    // The run with numbers on shows that the spot being looked at is the right one; only then does
    // its being blank with numbers off mean anything.
    for (bool on : {true, false}) {
        view_prnset ps;
        view_prndefaults(&ps);
        ps.logo = false;
        ps.header = false;
        ps.cmdnumber = on;
        const std::string file = dir + "/n.ps";
        to_file(ps, file);
        ASSERT_EQ(view_prnwindow(&ps, &t.w, true), 0);
        const pgm p = render_page(file, dir + "/n.pgm");
        const int lh = ps.lineheight, cw = ps.charwidth, y = ps.toplines * lh;
        // "1" in the column two before the margin; the one before stays blank.
        EXPECT_EQ(p.ink((ps.leftcols - 2) * cw, y, (ps.leftcols - 1) * cw, y + lh) > 0, on);
        // The first two dots are left out, so a digit that reaches slightly over the edge of its
        // own column is not counted.
        EXPECT_EQ(p.ink((ps.leftcols - 1) * cw + 2, y, ps.leftcols * cw, y + lh), 0);
        EXPECT_EQ(p.ink(0, y + lh, ps.leftcols * cw, y + 2 * lh), 0);  // only command lines
    }
}

TEST_F(TextPrint, MarginsOrFontLeavingNoRoomAreRefused)
{
    text_window t;
    t.lines(3);
    const struct {
        double l, r, top, b;
        int fontsize;
    } cases[] = {
        {4.3, 4.3, 1, 1, 0},                       // no column
        {5, 4, 1, 1, 0},     {1, 1, 5.6, 5.6, 0},  // no line
        {1, 1, 1, 1, 2000},                        // a font taller than the page
        {1e300, 1, 1, 1, 0},                       // margins beyond any page
        {1, 1, 1e300, 1, 0},
    };
    for (const auto& c : cases) {
        view_prnset ps;
        view_prndefaults(&ps);
        ps.lmargin = c.l;
        ps.rmargin = c.r;
        ps.tmargin = c.top;
        ps.bmargin = c.b;
        ps.fontsize = c.fontsize;
        const std::string file = dir + "/none.ps";
        to_file(ps, file);
        out_capture cap(255);
        EXPECT_EQ(view_prnwindow(&ps, &t.w, true), 198) << c.l << " " << c.top;
        EXPECT_NE(cap.text().find("print margins and font leave no room for text on the page"), std::string::npos)
            << cap.text();
        // The refusal comes before any output: neither a file nor a running job is left behind.
        EXPECT_FALSE(exists(file));
        EXPECT_FALSE(view_printing());
    }
    // A negative margin is the page's edge.
    {
        view_prnset ps;
        view_prndefaults(&ps);
        // Huge in the other direction: the result is clamped to 0 lines, like the smaller -2 on
        // the left.
        ps.bmargin = -1e300;
        ps.lmargin = -2;
        to_file(ps, dir + "/edge.ps");
        EXPECT_EQ(view_prnwindow(&ps, &t.w, true), 0);
        EXPECT_EQ(ps.bottomlines, 0);
        EXPECT_EQ(ps.leftcols, 0);
    }
    // A page of a line or two (too short for the pager's breaks) still
    // prints, page by page.
    t.lines(10);
    view_prnset ps;
    view_prndefaults(&ps);
    const std::string file = dir + "/one.ps";
    to_file(ps, file);
    // Printed once only to learn the character width and line height, which the record holds after
    // a job. The margins below are built from them.
    ASSERT_EQ(view_prnwindow(&ps, &t.w, true), 0);
    const int cw = ps.charwidth, lh = ps.lineheight;
    ps.lmargin = 1.0;
    // Leaves one and a half columns between the margins; bmargin does the same with lines. If lh
    // were 50, it would be 3300 - 300 - 50 - 25 = 2925 dots, leaving 75 dots, room for one whole
    // line.
    ps.rmargin = (2550 - 300 - cw - cw / 2) / 300.0;
    ps.tmargin = 1.0;
    ps.bmargin = (3300 - 300 - lh - lh / 2) / 300.0;
    ps.logo = false;
    EXPECT_EQ(view_prnwindow(&ps, &t.w, true), 0);
    EXPECT_GE(ps.pages, 4);
    EXPECT_EQ(gs_pages(file), ps.pages);
}

TEST_F(TextPrint, CancelInTheProgressWindowLeavesNoFile)
{
    text_window t;
    // Enough lines for the job to be still running at the hundredth poll, where the cancel
    // happens.
    t.lines(300);
    view_prnset ps;
    view_prndefaults(&ps);
    const std::string file = dir + "/c.ps";
    to_file(ps, file);
    static view_prnset* running;
    running = &ps;
    bool seen = false;
    on_poll = [&] {
        // Acts at one exact poll. If the progress window were not open then, seen would stay false
        // and the test would fail, not pass for nothing.
        if (pollcalls != 100 || !running->progress)
            return;
        seen = true;
        EXPECT_EQ(pal_getwindowtext(running->progress), "Printing");
        EXPECT_EQ(pal_dialogname(running->progress), "PrintDlgBox");
        EXPECT_EQ(pal_getdlgitemtext(running->progress, 1060), "Printing in progress.");
        // Sent from inside the poll hook, while the job is at work: the message only reaches the
        // progress window, and the job itself then ends with cancelled and aborted set.
        pal_sendmessage(running->progress, WM_COMMAND, IDCANCEL, 0);
    };
    pollcalls = 0;
    EXPECT_EQ(view_prnwindow(&ps, &t.w, true), 1);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(ps.cancelled);
    EXPECT_TRUE(ps.aborted);
    EXPECT_FALSE(exists(file));
    // The handle is cleared as well, so that the record does not point to a window that is gone.
    EXPECT_EQ(ps.progress, 0u);
}

TEST_F(TextPrint, FilePrintsAsTextOrMarkupAndBreakErases)
{
    const std::string in = dir + "/in.txt";
    {
        std::ofstream f(in);
        for (int i = 1; i <= 200; ++i)
            f << "{bf}line " << i << " of the file\n";
    }
    for (bool plain : {true, false}) {
        view_prnset ps;
        view_prndefaults(&ps);
        const std::string file = dir + (plain ? "/plain.ps" : "/qtx.ps");
        to_file(ps, file);
        const int fd = fio_open(in.c_str(), FIO_TEXT);
        ASSERT_GE(fd, 0);
        // No window: the file prints all the same.
        EXPECT_EQ(view_prnfile(fd, &ps, nullptr, true, plain), 0);
        fio_close(fd);
        EXPECT_GE(ps.pages, 3);
        EXPECT_EQ(gs_pages(file), ps.pages);
        // Markup is rendered: "{bf}" is not printed, so the first line is shorter.
        const pgm p = render_page(file, dir + "/f.pgm");
        const int y = (ps.toplines + 1) * ps.lineheight;  // below the identification line
        const int x = (ps.leftcols + 20) * ps.charwidth;
        int inked = 0;
        for (int r = 0; r < 3; ++r)
            inked += p.ink(x, y + r * ps.lineheight, x + ps.charwidth, y + (r + 1) * ps.lineheight);
        EXPECT_EQ(inked > 0, plain);
    }
    // A Break during the job erases the output file.
    view_prnset ps;
    view_prndefaults(&ps);
    const std::string file = dir + "/brk.ps";
    to_file(ps, file);
    on_poll = [] {
        // A Break in the middle of the job, set the way the rest of the program sees one: through
        // the global break_rc.
        if (pollcalls == 150)
            break_rc = 1;
    };
    const int fd = fio_open(in.c_str(), FIO_TEXT);
    ASSERT_GE(fd, 0);
    pollcalls = 0;
    EXPECT_EQ(view_prnfile(fd, &ps, nullptr, true, true), 1);
    fio_close(fd);
    // The job reacts to the Break but does not clear it, so the caller can still see it. The test
    // has to reset it.
    EXPECT_EQ(break_rc, 1);
    break_rc = 0;
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(ps.aborted);
}

// Whichever allocation fails, a file print that reports success wrote the
// whole document; one that fails leaves no job running and no half-written
// file.
TEST_F(TextPrint, AFailingAllocationIsNeverAFilePrintReportedAsDone)
{
    const std::string in = dir + "/in.txt";
    {
        std::ofstream f(in);
        for (int i = 1; i <= 5; ++i)
            f << "line " << i << " of the file\n";
    }
    const std::string file = dir + "/out.ps";
    int pages = -1;
    // One complete print without dialogs. Only a normal return sets pages; after a failed open or
    // an exception it stays at -1, which whole() rejects.
    const auto print = [&] {
        view_prnset ps;
        view_prndefaults(&ps);
        to_file(ps, file);
        pages = -1;
        const int fd = fio_open(in.c_str(), FIO_TEXT);
        if (fd < 0)
            return -fd;
        int rc = 1;
        try {
            rc = view_prnfile(fd, &ps, nullptr, true, true);
        } catch (...) {
            // Closes the descriptor before passing the exception on; otherwise each failing round
            // would leak one.
            fio_close(fd);
            throw;
        }
        fio_close(fd);
        pages = ps.pages;
        return rc;
    };
    // The whole document: one page, the file ended, and the page's picture
    // about as large as the one of a run where nothing failed (the heading
    // carries the time, so the bytes differ a little from run to run; a page
    // without its lines is far smaller).
    ASSERT_EQ(print(), 0);
    ASSERT_EQ(pages, 1);
    const std::size_t size = slurp(file).size();
    const std::string end = "%%Pages: 1\n%%EOF\n";
    const auto ended = [&] {
        const std::string now = slurp(file);
        // More than nine tenths of the undisturbed size, and the right last lines. With a size of
        // 40000 bytes, say, 36001 would pass and 36000 would not.
        return now.size() > size * 9 / 10 && now.size() >= end.size() &&
               now.compare(now.size() - end.size(), end.size(), end) == 0;
    };
    const auto whole = [&] { return pages == 1 && ended(); };
    // Tries the check on the good file first: a check that failed here would make the walk below
    // meaningless.
    ASSERT_TRUE(whole());
    int rc = -1;
    const long failed = ztest::walk_failing_allocations(
        [&] {
            // Removes the previous round's output, so that a complete old file cannot pass for the
            // work of this round.
            std::remove(file.c_str());
            // Stays at -1 if print() throws, so the check below treats an exception like a
            // reported failure.
            rc = -1;
            out_capture cap;
            rc = print();
            return rc;
        },
        [&](long k) {
            EXPECT_FALSE(view_printing()) << "allocation " << k << ": a job left running";
            // A failed print leaves no file, or the whole one when the
            // failure came once it was written.
            if (rc != 0) {
                EXPECT_TRUE(!exists(file) || ended())
                    << "allocation " << k << ": a half-written file (" << slurp(file).size() << " bytes)";
            }
            if (rc == 0) {
                EXPECT_TRUE(whole()) << "allocation " << k << ": reported printed (" << pages << " pages, "
                                     << slurp(file).size() << " of " << size << " bytes)";
            }
        });
    // If no allocation had failed, the checks above would have proved nothing.
    EXPECT_GT(failed, 0);
}

TEST_F(TextPrint, NoPrinterOrNoFileNoJob)
{
    text_window t;
    t.lines(3);
    view_prnset ps;
    view_prndefaults(&ps);
    EXPECT_EQ(view_prnwindow(&ps, &t.w, true), 1);  // printing to the printer needs a file
    const std::string file = dir + "/p.ps";
    to_file(ps, file);
    // Without a default printer no job starts, even though a file is named.
    pal_setdefaultprinter(nullptr);
    EXPECT_EQ(view_prnwindow(&ps, &t.w, true), 1);
    EXPECT_FALSE(exists(file));
    // Brings the default printer back, but also calls for the view to be set again, as in SetUp.
    pal_reset();
    pal_setview(&view);
    // A path longer than the record's field is refused with the file
    // error, never cut.
    {
        view_prnset p;
        view_prndefaults(&p);
        const std::string longpath = dir + "/" + std::string(VIEW_PRNPATH, 'x') + ".ps";
        out_capture cap(255);
        EXPECT_EQ(view_prnsetfile(&p, longpath.c_str()), 603);
        EXPECT_NE(cap.text().find("could not be opened"), std::string::npos) << cap.text();
        // After a refusal the record is as before: no file, no part of the path, and the flag
        // still off.
        EXPECT_FALSE(p.printtofile);
        EXPECT_STREQ(p.printfile, "");
        EXPECT_EQ(view_prnsetfile(&p, (dir + "/fits.ps").c_str()), 0);
        EXPECT_TRUE(p.printtofile);
        EXPECT_EQ(std::string(p.printfile), dir + "/fits.ps");
    }
    // A file the file layer cannot make: its error, and no job.
    text_window t2;
    t2.lines(3);
    // Common file systems allow 255 bytes for one name, so this one of 303 cannot be created. The
    // failure shows up as the job starts its output, not as a margin or path refusal.
    to_file(ps, dir + "/" + std::string(300, 'q') + ".ps");
    out_capture cap(255);
    EXPECT_EQ(view_prnwindow(&ps, &t2.w, true), 1);
    EXPECT_TRUE(ps.aborted);
    EXPECT_NE(cap.text(), "");
}

}  // namespace
