// The commands on windows, run through the driver: `winexec` starting a
// program without a shell, `subwin`, `notify` and its attention wait,
// `doedit`, `printgr` and `subwin` on the Graph window, the shell escape
// hiding the Command window's edit while its child runs (and reading
// /dev/null when the terminal is no source of keys), and the directory
// slots around the file dialogs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/zdriver.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/platform.h"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// winexec does not wait: the file appears a little later.
std::string wait_for(const std::string& path)
{
    for (int i = 0; i < 200; ++i) {
        std::string s = slurp(path);
        if (!s.empty() && s.back() == '\n')
            return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return slurp(path);
}

TEST(FrontendCommands, WinexecStartsProgramsWithoutAShell)
{
    zdriver d;
    const std::string dir = d.work_dir();
    {
        std::ofstream(dir + "/argprog") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > args.txt\n";
        ::chmod((dir + "/argprog").c_str(), 0755);
        std::ofstream(dir + "/notes.txt") << "not a program\n";
    }
    d.step([&] { d.submit("winexec nosuch_program_x"); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("file nosuch_program_x not found"));
        EXPECT_EQ(d.last_line(), "r(601);");
        d.submit("winexec ./notes.txt");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("./notes.txt is not a Windows executable."));
        EXPECT_EQ(d.last_line(), "r(9000);");
        // Double quotes keep a word whole; nothing is read by a shell.
        d.submit("winexec ./argprog \"a b\" c;x");
    });
    d.step([&] {
        EXPECT_EQ(wait_for(dir + "/args.txt"), "2\na b\nc;x\n");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(FrontendCommands, SubwinWordsAndGeometry)
{
    zdriver d;
    pal_rect before{};
    d.step([&] {
        before = pal_getplacementrect(resw_frame());
        d.submit("subwin position results 10 20");
    });
    d.step([&] {
        const pal_rect r = pal_getplacementrect(resw_frame());
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 20);
        EXPECT_EQ(r.width(), before.width());
        EXPECT_EQ(r.height(), before.height());
        d.submit("subwin size results 300 200");
    });
    d.step([&] {
        const pal_rect r = pal_getplacementrect(resw_frame());
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.width(), 300);
        EXPECT_EQ(r.height(), 200);
        d.submit("subwin position results 10 20 300");
    });
    // (command, last line of the Results window)
    const std::pair<const char*, const char*> cases[] = {
        {"subwin position results 10 20 300", "r(198);"},
        {"subwin", "r(198);"},
        {"subwin maintitle \"\"", "r(198);"},
        {"subwin position results 1x 20", "r(101);"},
        {"subwin wibble", "r(101);"},
        {"version 8: subwin print log", "r(101);"},
        {"doedit http://h/x.do", "r(632);"},
    };
    for (std::size_t i = 1; i < std::size(cases); ++i) {
        d.step([&, i] {
            EXPECT_EQ(d.last_line(), cases[i - 1].second) << cases[i - 1].first;
            d.submit(cases[i].first);
        });
    }
    d.step([&] {
        EXPECT_EQ(d.last_line(), cases[std::size(cases) - 1].second);
        d.submit("version 6: subwin print log");
    });
    // Printing the Results window starts with the print dialog.
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        EXPECT_EQ(d.box()->kind, pal_reqkind::print);
        d.answer(0);
    });
    d.step([&] {
        EXPECT_FALSE(d.results_contain("r(101);\nr("));
        EXPECT_NE(d.last_line(), "r(101);");
        d.submit("subwin maintitle \"My title\"");
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(win_state.frame), "My title");
        d.submit("window manage maintitle reset");
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(win_state.frame), win_state.title_copy);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(FrontendCommands, NotifyReturnsAtOnceWithALineQueued)
{
    zdriver d;
    d.step([&] {
        // The next line waits already: no attention wait, no flashing.
        d.submit("notify \"look here\"");
        d.submit("display 7");
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "7");
        EXPECT_NE(pal_getwindowtext(win_state.frame), "look here");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(FrontendCommands, ShellEscapeHidesTheEditWhileItsChildRuns)
{
    zdriver d;
    const std::string dir = d.work_dir();
    bool hidden = false;
    d.step([&] {
        ASSERT_TRUE(pal_iswindowvisible(cmdw_edit()));
        d.after_ms(50, [&] { hidden = !pal_iswindowvisible(cmdw_edit()); });
        d.submit("!sleep 0.3; echo hi > f");
    });
    d.step([&] {
        EXPECT_TRUE(hidden);
        EXPECT_TRUE(pal_iswindowvisible(cmdw_edit()));
        EXPECT_EQ(slurp(dir + "/f"), "hi\n");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// Shown again, the edit has the focus it had before: keys typed after the
// shell escape go into the Command line (the page gives them to the
// program's focus).
TEST(FrontendCommands, ShellEscapeLeavesTheFocusWhereItWas)
{
    zdriver d;
    d.step([&] {
        pal_setfocus(cmdw_edit());
        d.submit("!true");
    });
    d.step([&] {
        EXPECT_EQ(pal_getfocus(), cmdw_edit());
        pal_user_focuskey('D', true, false, false, 'D');
        pal_user_focuskey('I', true, false, false, 'I');
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(cmdw_edit()), "DI");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// A desk window minimised while it has the keys gives the top and the focus
// to the next window below it that can be seen (a minimised one is passed
// over); a window of its own, such as the Do-file Editor, gives them to the
// frame, which gives them to the desk's top window.
TEST(FrontendCommands, AMinimisedWindowGivesTheKeysToTheNextWindowSeen)
{
    zdriver d;
    pal_hwnd results = 0, command = 0;
    d.step([&] {
        results = win_deskwindow(WCLASS_RESULTS);
        command = win_deskwindow(WCLASS_COMMAND);
        ASSERT_TRUE(results && command);
        win_focus(results);
        win_focus(command);
        pal_setfocus(cmdw_edit());
        pal_sendmessage(command, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        EXPECT_TRUE(pal_isiconic(command));
        EXPECT_EQ(pal_gettopwindow(win_state.desk), results);
        EXPECT_TRUE(pal_getfocus() == results || pal_getparent(pal_getfocus()) == results);
        pal_showwindow(command, SW_RESTORE);
        win_focus(command);
        pal_setfocus(cmdw_edit());
        d.submit("doedit");
    });
    d.step([&] {
        const pal_hwnd doedit = con_routing.doedit_window;
        ASSERT_TRUE(doedit && pal_iswindow(doedit));
        EXPECT_EQ(pal_getactivewindow(), doedit);
        pal_sendmessage(doedit, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        EXPECT_TRUE(pal_isiconic(doedit));
        EXPECT_EQ(pal_getactivewindow(), win_state.frame);
        EXPECT_EQ(pal_getfocus(), cmdw_edit());
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// With the page (or the driver) typing the keys, the shell escape's program
// reads /dev/null: a program that asks for input ends instead of waiting
// for a terminal nobody watches.
TEST(FrontendCommands, ShellEscapeReadsNothingWhenTheTerminalTypesNoKeys)
{
    zdriver d;
    const std::string dir = d.work_dir();
    d.step([&] { d.submit("!readlink /proc/self/fd/0 > in.txt"); });
    d.step([&] {
        EXPECT_EQ(slurp(dir + "/in.txt"), "/dev/null\n");
        d.submit("!cat > copy.txt; echo ended > end.txt");
    });
    d.step([&] {
        EXPECT_EQ(slurp(dir + "/copy.txt"), "");
        EXPECT_EQ(slurp(dir + "/end.txt"), "ended\n");
        // The shell alone sees the end of its input at once.
        d.submit("shell");
    });
    d.step([&] {
        EXPECT_NE(d.last_line().rfind("r(", 0), 0u) << d.last_line();
        EXPECT_TRUE(pal_iswindowvisible(cmdw_edit()));
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// The attention wait: the frame's icon and title flash every 500 ms until a
// key is typed into the Command window; "q" or Ctrl+C makes a Break, any
// other key returns 0, and restoring the frame ends it too.
TEST(FrontendCommands, NotifyFlashesUntilAKey)
{
    zdriver d;
    std::string normal;
    const auto typed = [](int key) { pal_sendmessage(cmdw_edit(), WM_CHAR, static_cast<pal_wparam>(key), 1); };
    d.step([&] {
        normal = pal_getwindowtext(win_state.frame);
        d.submit("notify \"look here\"");
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(win_state.frame), "look here");
        EXPECT_EQ(pal_getclassicon(win_state.frame), "IDI_INFORMATION");
        pal_clock_advance(510);
    });
    // (program icon, title text), (information icon, normal title),
    // (program icon, normal title), (information icon, title text).
    const std::pair<const char*, bool> flashes[] = {
        {"IDI_ICO1", true}, {"IDI_INFORMATION", false}, {"IDI_ICO1", false}, {"IDI_INFORMATION", true}};
    for (const auto& f : flashes) {
        d.step([&, f] {
            EXPECT_EQ(pal_getclassicon(win_state.frame), f.first);
            EXPECT_EQ(pal_getwindowtext(win_state.frame), f.second ? "look here" : normal);
            pal_clock_advance(510);
        });
    }
    d.step([&] { typed('x'); });
    d.step([&] {
        // Any other key: 0, and the frame as it was.
        EXPECT_NE(d.last_line(), "r(1);");
        EXPECT_EQ(pal_getwindowtext(win_state.frame), normal);
        EXPECT_EQ(pal_getclassicon(win_state.frame), "IDI_ICO1");
        EXPECT_EQ(pal_getwindowtext(cmdw_edit()), "");
        d.submit("notify");
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(win_state.frame), "Zanto needs attention");
        typed('q');
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "r(1);");
        // The Clear --more-- button is disabled after the wait.
        EXPECT_EQ(pal_sendmessage(win_state.toolbar, TB_ISBUTTONENABLED, CMD_CLEARMORE, 0), 0);
        d.submit("notify");
    });
    d.step([&] { typed(3); });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "r(1);");
        d.submit("notify");
    });
    d.step([&] {
        // Restoring the frame ends the wait without a key.
        pal_showwindow(win_state.frame, SW_MINIMIZE);
        pal_showwindow(win_state.frame, SW_RESTORE);
    });
    d.step([&] {
        EXPECT_NE(d.last_line(), "r(1);");
        EXPECT_EQ(pal_getwindowtext(win_state.frame), normal);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// A file dialog runs in slot 1's folder and leaves the program's current
// directory as it was; the next dialog opens where the last one ended.
TEST(FrontendCommands, FileDialogsKeepTheirOwnDirectory)
{
    zdriver d;
    namespace fs = std::filesystem;
    std::string work, a, b;
    d.step([&] {
        work = fs::canonical(d.work_dir()).string();
        a = work + "/a";
        b = work + "/b";
        fs::create_directory(a);
        fs::create_directory(b);
        EXPECT_EQ(win_cwdslot(0), work);
        EXPECT_EQ(win_cwdslot(1), work);
        d.submit("cd a");
    });
    d.step([&] {
        d.submit("set obs 2");
        d.submit("generate x = _n");
        d.post_frame(WM_COMMAND, CMD_SAVEAS);
    });
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->kind, pal_reqkind::save);
        std::string here;
        ASSERT_TRUE(plat_getcwd(here));
        EXPECT_EQ(here, work);
        EXPECT_EQ(r->file->initialdir, work);
        // A name relative to the dialog's folder.
        r->file->file = "b/d1";
        d.answer(1);
    });
    d.step([&] {
        EXPECT_TRUE(fs::exists(b + "/d1.dta")) << d.results_text();
        EXPECT_FALSE(fs::exists(a + "/b"));
        std::string here;
        ASSERT_TRUE(plat_getcwd(here));
        EXPECT_EQ(here, a);
        EXPECT_EQ(win_cwdslot(1), b);
        d.post_frame(WM_COMMAND, CMD_SAVEAS);
    });
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        std::string here;
        ASSERT_TRUE(plat_getcwd(here));
        EXPECT_EQ(here, b);
        EXPECT_EQ(r->file->initialdir, b);
        d.answer(0);
    });
    d.step([&] {
        std::string here;
        ASSERT_TRUE(plat_getcwd(here));
        EXPECT_EQ(here, a);
        EXPECT_EQ(win_cwdslot(1), b);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// printgr and subwin on the Graph window: the print command reaches the
// window, a position is taken in the desk's coordinates and keeps the size.
pal_wndproc graph_proc = nullptr;
int graph_prints = 0;
pal_lresult counting_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    // Counted and kept from the window: printing itself (its print dialog)
    // is the Graph window's own test.
    if (msg == WM_COMMAND && pal_loword(wp) == CMD_PRINTGRAPH) {
        ++graph_prints;
        return 0;
    }
    return pal_callwindowproc(graph_proc, h, msg, wp, lp);
}

TEST(FrontendCommands, PrintgrAndSubwinReachTheGraphWindow)
{
    zdriver d;
    pal_hwnd g = 0;
    d.step([&] {
        // No Graph window: nothing to do, and no error.
        d.submit("printgr");
    });
    d.step([&] {
        EXPECT_NE(d.last_line().rfind("r(", 0), 0u) << d.last_line();
        std::ofstream(d.work_dir() + "/g.do") << "gdi init 4 3 255 255 255\ngdi line 1000 1000 30000 30000\ngdi end\n";
        d.submit("do g.do");
    });
    d.step([&] {
        g = win_deskwindow(WCLASS_GRAPH);
        ASSERT_NE(g, 0u);
        graph_proc = pal_subclass(g, counting_proc);
        d.submit("printgr");
    });
    d.step([&] {
        EXPECT_EQ(graph_prints, 1);
        d.submit("subwin print graph");
    });
    d.step([&] {
        EXPECT_EQ(graph_prints, 2);
        d.submit("subwin position graph 10 20");
    });
    pal_rect before{};
    d.step([&] {
        before = pal_getplacementrect(g);
        EXPECT_EQ(before.left, 10);
        EXPECT_EQ(before.top, 20);
        d.submit("subwin size graph 300 200");
    });
    d.step([&] {
        // The position stays; the size changes (the window keeps the
        // graph's aspect by itself).
        const pal_rect r = pal_getplacementrect(g);
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 20);
        EXPECT_NE(r.width(), before.width());
        d.submit("subwin close graph");
    });
    d.step([&] {
        EXPECT_FALSE(pal_iswindow(g));
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// Moves keep a window's place on the desk wherever the frame stands on the
// screen: the corner is taken through the frame's client coordinates.
TEST(FrontendCommands, MovesKeepThePlaceOnTheDesk)
{
    zdriver d;
    d.step([&] {
        pal_movewindow(win_state.frame, 120, 70, 900, 650, true);
        const pal_rect before = pal_getplacementrect(resw_frame());
        win_movewindow(resw_frame(), -1, -1, 310, 210);
        const pal_rect r = pal_getplacementrect(resw_frame());
        EXPECT_EQ(r.left, before.left);
        EXPECT_EQ(r.top, before.top);
        EXPECT_EQ(r.width(), 310);
        EXPECT_EQ(r.height(), 210);
        win_movewindow(resw_frame(), 15, 25, -1, -1);
        const pal_rect m = pal_getplacementrect(resw_frame());
        EXPECT_EQ(m.left, 15);
        EXPECT_EQ(m.top, 25);
        EXPECT_EQ(m.width(), 310);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

}  // namespace

// A Break that comes while the line of a loop or of a program call starts
// (at the pump of the line's own dispatch, before the loop's or program's
// first line) stops it: the first line does not clear it as a stale one.
namespace {
void (*real_pump)() = nullptr;
void break_once_pump()
{
    frontend_hooks.pollmessages = real_pump;
    con_onsignal(PLAT_SIG_BREAK);
    if (real_pump)
        real_pump();
}
}  // namespace

TEST(FrontendCommands, ABreakAsALoopOrProgramStartsStopsIt)
{
    const char* cases[] = {"forvalues i = 1/3 {", "twice"};
    for (const char* first : cases) {
        SCOPED_TRACE(first);
        zdriver d;
        d.step([&] {
            d.submit("program twice");
            d.submit("display \"one\"");
            d.submit("display \"two\"");
            d.submit("end");
            d.submit("display \"-- mark --\"");
        });
        // The next pump is the one of the loop's or the call's own line.
        d.step([&] {
            real_pump = frontend_hooks.pollmessages;
            frontend_hooks.pollmessages = break_once_pump;
            d.submit(first);
            if (std::string(first) != "twice") {
                d.submit("display \"pass `i'\"");
                d.submit("}");
            }
        });
        d.step([&] {
            const std::string text = d.results_text();
            const std::string after = text.substr(text.rfind("-- mark --"));
            EXPECT_NE(after.find("Break"), std::string::npos) << after;
            EXPECT_NE(after.find("r(1);"), std::string::npos) << after;
            EXPECT_EQ(after.find("pass 1"), std::string::npos) << after;
            EXPECT_EQ(after.find("one"), std::string::npos) << after;
            d.submit("exit, clear");
        });
        d.run();
    }
}
