// The Viewer driven headlessly: requests typed in its command field, links,
// the history of 20 with Back and Refresh, markers, titles, the busy
// refusals, the dialogs of the request kinds, the browser, the `view` and
// `whelp` commands, and the frame's layout, keys and placement.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/zdriver.h"
#include "zanto/platform/break.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/frontend/menus.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"
#include "zanto/viewer_window/viewer.h"
#include "support/quoting.h"

namespace {

view_window& viewer() { return *view_mainviewer(); }

std::string title() { return viewer().frame ? pal_getwindowtext(viewer().frame) : std::string(); }

std::string cmdtext() { return viewer().cmdfield ? pal_getwindowtext(viewer().cmdfield) : std::string(); }

int depth() { return viewer().history ? viewer().history->current + 1 : 0; }

// The document's lines as text.
std::vector<std::string> lines()
{
    std::vector<std::string> out;
    for (long n = 1; n <= viewer().newest; ++n) {
        const qtx_line* l = view_line(&viewer(), n);
        out.push_back(l ? qtx_line_text(l) : "<missing>");
    }
    return out;
}

bool shows(const std::string& s)
{
    for (const std::string& l : lines())
        if (l.find(s) != std::string::npos)
            return true;
    return false;
}

// Types a line into the Viewer's command field and presses Enter.
void enter(const std::string& text)
{
    pal_setwindowtext(viewer().cmdfield, text.c_str());
    pal_sendmessage(viewer().cmdfield, WM_KEYDOWN, VK_RETURN, 1);
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Help files in the driver's working folder (on the ado path as ".").
void topics(zdriver& d)
{
    write(d.work_dir() + "/regress.hlp", "{title:regress}\nlinear regression\n");
    std::string st;
    for (int i = 1; i <= 80; ++i)
        st += "line " + std::to_string(i) + "\n";
    write(d.work_dir() + "/st.hlp", st);
    // Markers are markup: a document in markup carries them.
    std::string marked = "{title:marked}\n";
    for (int i = 1; i <= 80; ++i)
        marked += i == 60 ? "{marker x}the marked line\n" : "line " + std::to_string(i) + "\n";
    write(d.work_dir() + "/st.qtx", marked);
    for (int i = 1; i <= 21; ++i)
        write(d.work_dir() + "/t" + std::to_string(i) + ".hlp", "topic number " + std::to_string(i) + "\n");
}

}  // namespace

TEST(ViewerWindow, CommandFieldRequestsAndTitles)
{
    zdriver d;
    topics(d);
    d.step([&] { d.submit("whelp regress"); });
    d.step([&] {
        ASSERT_TRUE(viewer().frame);
        EXPECT_EQ(title(), "Zanto Viewer [help regress]");
        EXPECT_EQ(cmdtext(), "help regress");
        EXPECT_TRUE(shows("linear regression"));
        // A command word alone is help on it.
        enter("search");
        EXPECT_EQ(title(), "Zanto Viewer [help search]");
        EXPECT_EQ(depth(), 2);
        enter("help whatsnew");
        EXPECT_EQ(title(), "Zanto Viewer [What's New?]");
        enter("contents");
        EXPECT_EQ(title(), "Zanto Viewer [Help Contents]");
        EXPECT_EQ(cmdtext(), "help contents");
        // An empty field does nothing.
        enter("   ");
        EXPECT_EQ(depth(), 4);
    });
    d.step([&] { d.submit("whelp whatsnew"); });
    d.step([&] {
        EXPECT_EQ(title(), "Zanto Viewer [What's New?]");
        d.submit("exit, clear");
    });
    d.run();
}

TEST(ViewerWindow, MarkerOpensAtTheMarkedLine)
{
    zdriver d;
    topics(d);
    d.step([&] { d.submit("view st.qtx##x|y"); });
    d.step([&] {
        ASSERT_TRUE(viewer().frame);
        const qtx_line* l = view_line(&viewer(), viewer().top + 1);
        ASSERT_NE(l, nullptr);
        EXPECT_NE(std::string(qtx_line_text(l)).find("the marked line"), std::string::npos);
        EXPECT_EQ(cmdtext(), "view st.qtx##x");
        EXPECT_EQ(title(), "Zanto Viewer [view st.qtx]");
        // A marker that no line carries opens at the top.
        enter("view st.qtx##nowhere");
        EXPECT_EQ(viewer().top, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(ViewerWindow, HistoryOfTwentyBackAndRefresh)
{
    zdriver d;
    topics(d);
    d.step([&] { d.submit("whelp t1"); });
    d.step([&] {
        EXPECT_FALSE(viewer().enabled[0]);  // nothing to go back to
        for (int i = 2; i <= 21; ++i)
            enter("help t" + std::to_string(i));
        EXPECT_EQ(depth(), 20);
        EXPECT_EQ(title(), "Zanto Viewer [help t21]");
        // Refresh keeps the depth and the document.
        view_command(1, &viewer());
        EXPECT_EQ(depth(), 20);
        EXPECT_TRUE(shows("topic number 21"));
        int steps = 0;
        while (viewer().enabled[0] && steps < 30) {
            view_command(0, &viewer());
            ++steps;
        }
        EXPECT_EQ(steps, 19);
        // The first document was dropped: the oldest left is t2.
        EXPECT_EQ(title(), "Zanto Viewer [help t2]");
        EXPECT_TRUE(shows("topic number 2"));
        // Back at the oldest does nothing.
        view_back(&viewer());
        EXPECT_EQ(depth(), 1);
        // Refresh after Back: still one entry; Back after Refresh returns to the one before.
        enter("help t5");
        view_refresh(&viewer());
        EXPECT_EQ(depth(), 2);
        view_back(&viewer());
        EXPECT_EQ(title(), "Zanto Viewer [help t2]");
        d.submit("exit, clear");
    });
    d.run();
}

// A net cd typed in the Viewer leaves the page's request naming the site it
// reached, so the title, Refresh and Back show that site, not the step.
TEST(ViewerWindow, NetPagesRememberTheSiteTheyShow)
{
    zdriver d;
    const std::string site = d.work_dir() + "/site";
    std::filesystem::create_directories(site + "/sub");
    write(site + "/zanto.toc", "d the top site\nt sub below\n");
    write(site + "/sub/zanto.toc", "d the sub site\n");
    topics(d);
    d.step([&] { d.submit("whelp t1"); });
    d.step([&] {
        enter("net from " + ztest::cmd_quote(site));
        EXPECT_TRUE(shows("the top site"));
        enter("net cd sub");
        EXPECT_TRUE(shows("the sub site"));
        const std::string here = title();
        EXPECT_EQ(here.rfind("Zanto Viewer [net from \"", 0), 0u) << here;
        EXPECT_NE(here.find("sub"), std::string::npos) << here;
        EXPECT_EQ(cmdtext().rfind("net from \"", 0), 0u) << cmdtext();
        // Refresh asks for the sub site again, not for a second cd.
        view_refresh(&viewer());
        EXPECT_TRUE(shows("the sub site"));
        EXPECT_EQ(title(), here);
        view_back(&viewer());
        EXPECT_TRUE(shows("the top site"));
        d.submit("exit, clear");
    });
    d.run();
}

TEST(ViewerWindow, FailedRequestsKeepThePreviousDocument)
{
    zdriver d;
    topics(d);
    d.step([&] { d.submit("whelp regress"); });
    d.step([&] { enter("search zzqqnomatch"); });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "No entries found for search on \"zzqqnomatch\".");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(title(), "Zanto Viewer [help regress]");
        EXPECT_TRUE(shows("linear regression"));
        EXPECT_EQ(depth(), 1);
        enter("help nosuchtopic");
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "help for nosuchtopic not found");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(title(), "Zanto Viewer [help regress]");
        EXPECT_EQ(depth(), 1);
        EXPECT_FALSE(viewer_busy);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(ViewerWindow, BusyRefusals)
{
    zdriver d;
    topics(d);
    d.step([&] { d.submit("whelp regress"); });
    d.step([&] {
        // A command runs: a net link is refused, a help link works.
        d.submit("sleep 1000");
        d.after_ms(200, [&] {
            EXPECT_TRUE(interp_state.busy);
            EXPECT_TRUE(view_hooks.request != nullptr);
            view_hooks.request(&viewer(), "from http://example.invalid/", 15, 0);
            view_hooks.request(&viewer(), "st", 12, 0);
        });
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Zanto is busy and cannot accept your request\r\nor there is a --more-- in the "
                                "Results window.\r\nPlease try again later.");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(title(), "Zanto Viewer [help st]");
        EXPECT_EQ(depth(), 2);
        // While a request runs: view prints the busy line, keys and buttons do nothing.
        viewer_busy = true;
        pal_sendmessage(viewer().frame, WM_KEYDOWN, 'R', 1);
        pal_sendmessage(viewer().frame, WM_KEYDOWN, 'H', 1);
        pal_sendmessage(viewer().frame, WM_COMMAND, 4, 0);
        EXPECT_EQ(depth(), 2);
        EXPECT_FALSE(view_request(&viewer(), "help regress", -1));
        d.submit("view contents");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("help system busy -- cannot complete request"));
        EXPECT_EQ(depth(), 2);
        viewer_busy = false;
        // With the request over, H on the frame is Help! again.
        pal_sendmessage(viewer().frame, WM_KEYDOWN, 'H', 1);
        EXPECT_EQ(title(), "Zanto Viewer [Advice on Help]");
        d.submit("exit, clear");
    });
    d.run();
}

TEST(ViewerWindow, CaptureUnderQuietlyAndPendingBreak)
{
    zdriver d;
    topics(d);
    d.step([&] { d.submit("quietly whelp regress"); });
    d.step([&] {
        EXPECT_TRUE(shows("linear regression"));
        EXPECT_FALSE(d.results_contain("linear regression"));
        // A Break pending before a request is pending after it.
        break_rc = 1;
        EXPECT_TRUE(view_request(&viewer(), "st", 12));
        EXPECT_EQ(break_rc, 1);
        EXPECT_TRUE(shows("line 80"));
        break_rc = 0;
        EXPECT_TRUE(view_nocapture());
        d.submit("exit, clear");
    });
    d.run();
}

TEST(ViewerWindow, DialogsLinksAndBrowser)
{
    zdriver d;
    topics(d);
    d.step([&] { d.submit("whelp regress"); });
    // The keyword dialog: its keywords become a search.
    d.step([&] { view_command(2, &viewer()); });
    d.step([&] {
        const pal_hwnd dlg = d.dialog();
        ASSERT_TRUE(dlg);
        EXPECT_EQ(pal_dialogname(dlg), "Looksrch");
        EXPECT_EQ(pal_isdlgbuttonchecked(dlg, 103), BST_CHECKED);
        pal_setdlgitemtext(dlg, 101, " \"whelp\" ");
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(title(), "Zanto Viewer [search whelp]");
        // The command dialog cancelled: nothing happens; OK with an empty field is Cancel.
        view_request(&viewer(), "help_d", -1);
    });
    d.step([&] { d.click(IDCANCEL); });
    d.step([&] {
        EXPECT_EQ(title(), "Zanto Viewer [search whelp]");
        view_request(&viewer(), "", 2);
    });
    d.step([&] {
        pal_setdlgitemtext(d.dialog(), 101, "");
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(depth(), 2);
        // Web addresses go to the browser, other schemes are refused.
        view_request(&viewer(), "browse https://example.invalid/a b", -1);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Could not launch browser.");
        d.answer(IDOK);
    });
    d.step([&] {
        view_request(&viewer(), "browse https://example.invalid/page", -1);
        ASSERT_EQ(d.browsed().size(), 1u);
        EXPECT_EQ(d.browsed()[0], "https://example.invalid/page");
        view_request(&viewer(), "browse file:///etc/passwd", -1);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Could not launch browser.");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(d.browsed().size(), 1u);
        // A command link types its command; an unknown link kind is reported.
        view_request(&viewer(), "display 6*7", 21);
        EXPECT_EQ(depth(), 2);
        view_request(&viewer(), "x", 13);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Unknown link type: 13");
        d.answer(IDOK);
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("42"));
        d.submit("exit, clear");
    });
    d.run();
}

TEST(ViewerWindow, FrameLayoutAndPlacement)
{
    zdriver d;
    topics(d);
    int x = 0, y = 0;
    d.step([&] { d.submit("whelp regress"); });
    d.step([&] {
        view_window& v = viewer();
        ASSERT_TRUE(v.frame);
        EXPECT_EQ(pal_getclassname(v.frame), "ZantoLkParent");
        EXPECT_EQ(pal_getclassname(v.pane), "ZantoLk");
        EXPECT_EQ(pal_getwindowtext(v.buttons[5]), "&What's New");
        EXPECT_FALSE(pal_iswindowenabled(v.buttons[0]));
        EXPECT_TRUE(pal_iswindowenabled(v.buttons[1]));
        // A narrow frame: Find stays 25 pixels from the right, the field shrinks.
        pal_movewindow(v.frame, 20, 30, 250, 300, true);
        const pal_rect c = pal_getclientrect(v.frame);
        const pal_rect find = pal_getplacementrect(v.findbutton);
        EXPECT_EQ(find.left, c.right - 25);
        EXPECT_EQ(find.width(), 22);
        const pal_rect field = pal_getplacementrect(v.cmdfield);
        EXPECT_LT(field.right, find.left);
        EXPECT_EQ(pal_getplacementrect(v.pane).top, v.tbheight + 32);
        x = 20;
        y = 30;
        // Tab focuses the command field with its text selected.
        pal_sendmessage(v.frame, WM_KEYDOWN, VK_TAB, 1);
        EXPECT_EQ(pal_getfocus(), v.cmdfield);
        // Close frees every document; reopening shows the last place and size.
        pal_sendmessage(v.frame, WM_CLOSE);
        EXPECT_EQ(v.frame, 0u);
        EXPECT_EQ(v.history, nullptr);
        d.submit("whelp regress");
    });
    d.step([&] {
        view_window& v = viewer();
        ASSERT_TRUE(v.frame);
        const pal_rect r = pal_getplacementrect(v.frame);
        EXPECT_EQ(r.left, x);
        EXPECT_EQ(r.top, y);
        EXPECT_EQ(r.width(), 250);
        EXPECT_EQ(r.height(), 300);
        EXPECT_EQ(depth(), 1);  // a closed Viewer starts with an empty history
        d.submit("exit, clear");
    });
    d.run();
}

namespace {

// The Log button's state as the pump saw it while a document was printed.
int log_enabled_during = -1;
void (*real_pump)() = nullptr;

void recording_pump()
{
    log_enabled_during = static_cast<int>(pal_sendmessage(win_state.toolbar, TB_ISBUTTONENABLED, CMD_LOG, 0) != 0);
    if (real_pump)
        real_pump();
}

}  // namespace

TEST(ViewerWindow, HelpMenuDialogHelpAndLogButton)
{
    zdriver d;
    topics(d);
    d.step([&] {
        EXPECT_EQ(viewer().frame, 0u);
        d.post_frame(WM_COMMAND, CMD_HELPCONTENTS);
    });
    d.step([&] {
        ASSERT_TRUE(viewer().frame);
        EXPECT_EQ(title(), "Zanto Viewer [Help Contents]");
        d.post_frame(WM_COMMAND, CMD_HELPNEW);
    });
    d.step([&] {
        EXPECT_EQ(title(), "Zanto Viewer [What's New?]");
        d.post_frame(WM_COMMAND, CMD_VIEWERHELP);
    });
    d.step([&] {
        EXPECT_EQ(title(), "Zanto Viewer [Advice on Help]");
        // The dialogs' help buttons.
        view_dlghelp("help regress");
        EXPECT_EQ(title(), "Zanto Viewer [help regress]");
        // The Log button is off while a request runs and on again after.
        real_pump = frontend_hooks.pollmessages;
        frontend_hooks.pollmessages = recording_pump;
        const int pollrate = settings.pollrate;
        settings.pollrate = 1;
        EXPECT_TRUE(view_request(&viewer(), "st", 12));
        settings.pollrate = pollrate;
        frontend_hooks.pollmessages = real_pump;
        EXPECT_EQ(log_enabled_during, 0);
        EXPECT_NE(pal_sendmessage(win_state.toolbar, TB_ISBUTTONENABLED, CMD_LOG, 0), 0);
        EXPECT_EQ(title(), "Zanto Viewer [help st]");
        // File > View with a log open offers the log's name.
        d.submit("log using session.log, text");
    });
    d.step([&] { d.post_frame(WM_COMMAND, CMD_FILEVIEW); });
    d.step([&] {
        const pal_hwnd dlg = d.dialog();
        ASSERT_TRUE(dlg);
        EXPECT_EQ(pal_dialogname(dlg), "View");
        EXPECT_NE(pal_getdlgitemtext(dlg, 101).find("session.log"), std::string::npos);
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_NE(title().find("session.log"), std::string::npos);
        d.submit("log close");
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}
