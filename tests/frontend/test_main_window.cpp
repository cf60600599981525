// The main window: titles among running copies, the default layouts,
// windows moved back onto the screen, the close question and the exit.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend_fixture.h"
#include "support/scratch_dir.h"
#include "support/zdriver.h"
#include "zanto/platform/break.h"
#include "zanto/frontend/console.h"
#include "zanto/core/paths.h"

using namespace fetest;

namespace {

// win_choosetitle gives the bare title when no copy has a number, else the lowest free number in
// front of it. The bare title and "1 - " both stand for number 1, so either one running makes the
// next copy "2 - ".
TEST(MainWindowTitle, CountedOverRunningCopies)
{
    const std::string base = "Plenar Zanto 8.2";
    struct title_case {
        std::vector<std::string> running;
        std::string title;
    };
    // Takes the bare title and all numbers from 1 to 400, so no number is free. The last case then
    // expects "400 - " although that title is already in the list: the count ends at 400.
    std::vector<std::string> all_taken{base};
    for (int n = 1; n <= 400; ++n)
        all_taken.push_back(std::to_string(n) + " - " + base);
    // A gap is filled before the count goes on: with the bare title and "3 - " running, 2 is free
    // and is used. With only "2 - " running the answer is "1 - ", not the bare title, which is
    // kept for when no copy runs. Titles of other programs do not count.
    const std::vector<title_case> cases = {
        {{}, base},
        {{base}, "2 - " + base},
        {{"1 - " + base}, "2 - " + base},
        {{base, "2 - " + base}, "3 - " + base},
        {{"2 - " + base}, "1 - " + base},
        {{base, "3 - " + base}, "2 - " + base},
        {{"Zanto", "Another program"}, base},
        {all_taken, "400 - " + base},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win_choosetitle(c.running), c.title);
}

// Each copy tells the others its title through a file in the shared temporary folder, holding its
// process id and then the title. The test writes such files by hand, reads them back, then
// publishes and withdraws one of its own.
TEST(MainWindowTitle, RunningCopiesPublishTheirTitles)
{
    const ztest::scratch_dir scratch;
    const std::string dir = scratch.path() + "/";
    // paths_state is shared by the whole test program, so it is copied here and put back at the
    // end; later tests would otherwise look in a scratch folder that is gone.
    const paths_state_t saved = paths_state;
    paths_state.tmpdir = dir;
    paths_state.claimdir.clear();  // the folder is the shared one
    // The instance number goes into the file's name, here ZAT03title.tmp, and so must differ from
    // the 01 and 02 written below.
    paths_state.instance = 3;
    // A copy that runs (this process) and one whose process has ended.
    std::ofstream(dir + "ZAT01title.tmp") << ::getpid() << "\nPlenar Zanto 8.2\n";
    // A process id far above those the system hands out, so no process has it. The title in this
    // file must be left out, which keeps number 2 free for the check below.
    std::ofstream(dir + "ZAT02title.tmp") << 0x7ffffff0 << "\n2 - Plenar Zanto 8.2\n";
    // Another kind of temporary file in the same folder: its name does not fit the title files, so
    // it must not be read as one.
    std::ofstream(dir + "ZA_01000000.tmp") << "Z";
    EXPECT_EQ(win_runningtitles(), (std::vector<std::string>{"Plenar Zanto 8.2"}));
    EXPECT_EQ(win_choosetitle(win_runningtitles()), "2 - Plenar Zanto 8.2");
    win_publishtitle("2 - Plenar Zanto 8.2");
    EXPECT_TRUE(std::filesystem::exists(dir + "ZAT03title.tmp"));
    EXPECT_EQ(win_runningtitles().size(), 1u);  // its own file does not count
    win_unpublishtitle();
    EXPECT_FALSE(std::filesystem::exists(dir + "ZAT03title.tmp"));
    paths_state = saved;
}

// Runs win_defaultlayout for both kinds of screen. The flag largescreen is set by hand next to
// each screen size, as the layout is chosen from win_state and the test does not go through the
// program's start.
TEST_F(FrontendTest, SmallAndLargeDefaultLayouts)
{
    pal_setscreen(640, 480);
    win_state.largescreen = false;
    win_defaultlayout();
    EXPECT_EQ(win_state.frameplace[0], 0);
    EXPECT_EQ(win_state.frameplace[1], 0);
    EXPECT_EQ(win_state.frameplace[2], 640);
    EXPECT_EQ(win_state.frameplace[3], 480);
    EXPECT_EQ(win_state.placements[WPL_REVIEW].x, 3);  // frame x + 3
    EXPECT_EQ(win_state.placements[WPL_RESULTS].width, 495);

    pal_setscreen(1024, 768);
    win_state.largescreen = true;
    win_defaultlayout();
    EXPECT_EQ(win_state.frameplace[0], 144);  // centred would be 102: room for the floating windows
    // The height is centred: (768 - 570) / 2 = 99. Only the horizontal place is moved off centre.
    EXPECT_EQ(win_state.frameplace[1], 99);
    EXPECT_EQ(win_state.frameplace[2], 820);
    EXPECT_EQ(win_state.frameplace[3], 570);
    // Results: 80 columns and 25 lines of its font, bars and borders included.
    int W = 0, H = 0, V = 0, S = 0;
    // The expected sizes are worked out from the font's own measures, so the checks hold for
    // whatever font the platform layer supplies.
    win_measure(&W, &H, &V, &S);
    pal_textmetric tm;
    const int gap = win_fontmetrics(&tm, 0);
    EXPECT_EQ(win_state.hborder, 8);
    EXPECT_EQ(win_state.scrollwidth, 16);
    EXPECT_EQ(S, 20);
    EXPECT_EQ(W, tm.avecharwidth * 80 + 16 + 8);
    EXPECT_EQ(H, (tm.height + gap) * 25 + 20 + win_state.vextra + 8);
    const win_placement& r = win_state.placements[WPL_RESULTS];
    // Results is held by its right edge: x + W is 811 for any font, and a wider font moves only
    // the left edge.
    EXPECT_EQ(r.x, 819 - 8 - W);
    EXPECT_EQ(r.width, W);
    // Q is the room left of Results, two less than its x; R is half of the Results height plus 64.
    // Review and Variables are placed from these two.
    const int Q = 817 - 8 - W, R = (H + 64) / 2;
    EXPECT_EQ(win_state.placements[WPL_REVIEW].x, 144 - Q - 1);
    // The floating place counts from the screen, so it includes the frame's top of 99; the docked
    // place on the next line counts within the frame and leaves it out.
    EXPECT_EQ(win_state.placements[WPL_VARIABLES].y, 99 + 71 + R);
    EXPECT_EQ(win_state.placements[WPL_VARIABLES_DOCKED].y, R + 10);
}

// Only a window with no part on the screen is moved, and only along the axis on which it is
// outside. The wanted values assume a screen of 1024 by 768 and a window of 300 by 200, so x =
// 2000 becomes 724 and y = 900 becomes 568.
TEST_F(FrontendTest, ShowOnScreenBringsBackWindowsWhollyOutside)
{
    struct onscreen_case {
        int x, y;
        int want_x, want_y;
    };
    const std::vector<onscreen_case> cases = {
        {2000, 100, 1024 - 300, 100},  // right of the screen: right edge on the screen's
        {-900, 100, 0, 100},           // left of it: left edge on the screen's
        {100, 900, 100, 768 - 200},    // below
        {100, -500, 100, 0},           // above
        {900, 700, 900, 700},          // partly on the screen: stays
    };
    for (const auto& c : cases) {
        const pal_hwnd w = pal_createwindow(0, "TestFrame", "", WS_OVERLAPPEDWINDOW, c.x, c.y, 300, 200, 0, 0);
        win_showonscreen(w, SW_SHOW);
        const pal_rect r = pal_getwindowrect(w);
        EXPECT_EQ(r.left, c.want_x) << c.x << "," << c.y;
        EXPECT_EQ(r.top, c.want_y) << c.x << "," << c.y;
        EXPECT_TRUE(pal_iswindowvisible(w));
        pal_destroywindow(w);
    }
}

// win_exitnow(false) drops the keys already queued, queues the exit line in their place and forces
// a Break, so that a running command ends and the line is read next.
TEST_F(FrontendTest, ExitNowQueuesTheExitLine)
{
    con_keyinit();
    con_pushstr("typed ahead");
    // Break is held off to show that the exit gets past it; the earlier setting is kept to be put
    // back below.
    const bool allowed = con_setbreakable(false);
    EXPECT_TRUE(win_exitnow(false));
    // The whole queue is compared, so this also proves that "typed ahead" is gone: left in front,
    // it would have spoiled the exit line.
    EXPECT_EQ(con_keypeek(), "exit, clear\r");
    EXPECT_EQ(break_rc, 1);  // forced even while Break is held off
    EXPECT_EQ(break_held, 1);
    con_setbreakable(allowed);
    // The forced Break is global state and would otherwise stop the first command of a later test.
    break_rc = break_held = 0;
    con_keyclear();
    // Save: the save dialog cancelled ends it.
    EXPECT_FALSE(win_exitnow(true));
    break_rc = break_held = 0;
}

// ---- Through the driver -----------------------------------------------------------------------------

TEST(MainWindow, StartsWithTitleStatusBarAndTheLargeLayout)
{
    zdriver d;
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(win_state.frame), "Plenar Zanto 8.2");
        EXPECT_TRUE(win_state.largescreen);
        EXPECT_TRUE(win_state.started);
        EXPECT_FALSE(pal_isiconic(win_state.frame));
        EXPECT_TRUE(pal_iswindowvisible(win_state.frame));
        EXPECT_EQ(pal_getclassname(win_state.desk), "ZaDesk");
        std::string status;
        // The message carries the address of a std::string, which the status bar fills; status
        // must live until the call returns.
        pal_sendmessage(win_state.statusbar, SB_GETTEXT, SB_SIMPLEID, reinterpret_cast<pal_lparam>(&status));
        EXPECT_EQ(status, d.work_dir());
        // The desk lies between the toolbar's row and the status bar.
        const pal_rect c = pal_getclientrect(win_state.frame);
        const pal_rect desk = pal_getplacementrect(win_state.desk);
        EXPECT_EQ(desk.top, 32);
        EXPECT_EQ(desk.bottom, c.bottom - 20);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(MainWindow, SmallScreenFrame)
{
    // The screen size goes in through the options, since the program picks its layout while it
    // starts, before the first step runs.
    zdriver::options o;
    o.screen_w = 640;
    o.screen_h = 480;
    zdriver d(o);
    d.step([&] {
        EXPECT_FALSE(win_state.largescreen);
        const pal_rect r = pal_getwindowrect(win_state.frame);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.width(), 640);
        EXPECT_EQ(r.height(), 480);
        d.submit("exit, clear");
    });
    d.run();
}

// Sets win_modalstate directly instead of opening a window: 1 stands for the data editor and 2 for
// a dialog box, each with its own message. The close is refused both times.
TEST(MainWindowClose, RefusedWhileAModalWindowRuns)
{
    zdriver d;
    d.step([&] {
        win_modalstate = 1;
        d.post_frame(WM_CLOSE);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "You must exit the data editor first.");
        d.answer(IDOK);
    });
    d.step([&] {
        win_modalstate = 2;
        d.post_frame(WM_CLOSE);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "You must exit the dialog box first.");
        d.answer(IDOK);
    });
    d.step([&] {
        win_modalstate = 0;
        // No exit line was queued by either refused close.
        EXPECT_EQ(d.keyio(), "");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// Goes through the question twice in one session: Cancel must leave the session and its data as
// they were, then Don't Save must exit without writing a file.
TEST(MainWindowClose, ChangedDataAsksToSave)
{
    zdriver d;
    d.step([&] { d.submit("set obs 3"); });
    d.step([&] { d.post_frame(WM_CLOSE); });
    d.step([&] {
        const pal_hwnd dlg = d.dialog();
        ASSERT_NE(dlg, 0u);
        EXPECT_EQ(pal_dialogname(dlg), "EXITSAVEDLG");
        EXPECT_EQ(pal_getwindowtext(dlg), "Exit Zanto");
        EXPECT_EQ(pal_getdlgitemtext(dlg, 1101), "Save changes to data before exiting?");
        EXPECT_EQ(pal_getdlgitemtext(dlg, IDYES), "&Save");
        EXPECT_EQ(pal_getdlgitemtext(dlg, IDNO), "&Don't Save");
        d.click(IDCANCEL);
    });
    d.step([&] {
        // Cancel changes nothing.
        EXPECT_EQ(d.keyio(), "");
        EXPECT_EQ(break_rc, 0);
        // Prints the number of observations, 3, which shows that the data are still in memory
        // after Cancel.
        d.submit("display _N");
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "3");
        d.post_frame(WM_CLOSE);
    });
    d.step([&] { d.click(IDNO); });  // Don't Save: "exit, clear" is typed
    // The click ends the session, so there is no later prompt at which a step could look; the
    // checks wait for the end of the run.
    d.finally([&] {
        EXPECT_TRUE(d.results_contain(". exit, clear")) << d.results_text();
        EXPECT_FALSE(std::filesystem::exists(d.work_dir() + "/auto.dta"));
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(MainWindowClose, SaveRunsTheSaveDialogThenExits)
{
    zdriver d;
    d.step([&] { d.submit("set obs 2"); });
    d.step([&] { d.submit("generate x = _n"); });
    d.step([&] { d.post_frame(WM_CLOSE); });
    d.step([&] { d.click(IDYES); });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        EXPECT_EQ(d.box()->kind, pal_reqkind::save);
        EXPECT_EQ(d.box_caption(), "Save Zanto Data File");
        d.box()->file->file = d.work_dir() + "/auto";  // the dialog adds the extension
        d.answer(1);
    });
    d.finally([&] {
        // The dialog's answer becomes a typed save command with the full name in quotes, so it
        // shows in Results like any other line, followed by the exit.
        EXPECT_TRUE(d.results_contain(". save \"" + d.work_dir() + "/auto.dta\"")) << d.results_text();
        EXPECT_TRUE(std::filesystem::exists(d.work_dir() + "/auto.dta"));
        EXPECT_TRUE(d.results_contain(". exit"));
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(MainWindowClose, WhileBusyAsksAndForcesBreak)
{
    zdriver d;
    // No: the command goes on to its end.
    d.step([&] {
        // The close has to arrive while the command runs: it comes 50 ms into a sleep of 300. Set
        // before submit, the timer is ready when the sleep begins.
        d.after_ms(50, [&] { d.post_frame(WM_CLOSE); });
        d.submit("sleep 300");
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Exit Zanto...\nAre you sure?");
        EXPECT_EQ(d.box_caption(), "Close Zanto");
        // The default button is No, so a hasty Enter does not throw away the running work.
        EXPECT_EQ(pal_msgbox_default(d.box()->type), IDNO);
        d.answer(IDNO);
    });
    // Yes: Break is forced, even under nobreak, and the program exits.
    d.step([&] {
        EXPECT_FALSE(d.results_contain("--Break--"));
        d.after_ms(50, [&] { d.post_frame(WM_CLOSE); });
        d.submit("nobreak sleep 100000");
    });
    d.step([&] { d.answer(IDYES); });
    d.finally([&] {
        EXPECT_TRUE(d.results_contain("--Break--")) << d.results_text();
        EXPECT_TRUE(d.results_contain(". exit, clear"));
        EXPECT_LT(pal_ticks(), 100000u);  // the sleep did not run out
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(MainWindowClose, IdleWithUnchangedDataExitsAtOnce)
{
    zdriver d;
    d.step([&] { d.post_frame(WM_CLOSE); });
    // No step answers a box here: with nothing changed, the close goes straight to the typed exit
    // line.
    d.finally([&] { EXPECT_TRUE(d.results_contain(". exit, clear")); });
    EXPECT_EQ(d.run(), 0);
}

}  // namespace

namespace {

// The return code 601 of the failed first command must not become the exit status, as the session
// goes on at the prompt and ends normally.
TEST(MainWindow, InteractiveRunEndsWithZeroAfterExit)
{
    zdriver::options o;
    o.args = {"-q", "use", "nosuchfile"};  // the first command fails
    zdriver d(o);
    d.step([&] {
        EXPECT_TRUE(d.results_contain("r(601);")) << d.results_text();
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// A do-file whose name holds a blank (the shell took the quotes): the job
// runs that file, its arguments kept as words, and its log is named after
// it, with run (which shows nothing) and with do.
TEST(MainWindow, BatchJobOfAFileNameWithABlank)
{
    for (const char* command : {"run", "do"}) {
        SCOPED_TRACE(command);
        zdriver::options o;
        // Each element is one word as the program receives it, so "a b.do" and "x y" arrive with
        // their blanks and without quotes.
        o.args = {"-q", "-b", command, "a b.do", "x y", "z"};
        zdriver d(o);
        // The do-file writes all its arguments, macro 0, to ran.txt. The compound quotes around
        // them let the text hold the plain quotes of "x y".
        std::ofstream(d.work_dir() + "/a b.do") << "file open m using ran.txt, write replace\n"
                                                   "file write m `\"ab `0'\"'\n"
                                                   "file close m\n";
        // A decoy: if the name were cut at its blank, a.do would run instead, ran.txt would hold
        // only "a" and the log would be a.log.
        std::ofstream(d.work_dir() + "/a.do") << "file open m using ran.txt, write replace\n"
                                                 "file write m \"a\"\n"
                                                 "file close m\n";
        d.finally([&] {
            std::ifstream in(d.work_dir() + "/ran.txt");
            std::stringstream ran;
            ran << in.rdbuf();
            std::string words = ran.str();
            while (!words.empty() && words.back() == ' ')
                words.pop_back();
            // The quotes are back around "x y", so the do-file still sees two arguments and not
            // three.
            EXPECT_EQ(words, "ab \"x y\" z");
            EXPECT_TRUE(std::ifstream(d.work_dir() + "/a b.log").good());
            EXPECT_FALSE(std::ifstream(d.work_dir() + "/a.log").good());
        });
        d.run();
    }
}

TEST(MainWindow, BatchJobAsksBeforeStoppingWhenRestored)
{
    zdriver::options o;
    o.args = {"-q", "-b", "do", "job.do"};
    zdriver d(o);
    std::ofstream(d.work_dir() + "/job.do") << "display \"started\"\nsleep 100000\ndisplay \"not reached\"\n";
    // A user restores the minimised frame while the job runs.
    d.at_start([&] {
        d.after_ms(100, [] {
            // A batch job runs with its frame minimised; restoring it is what brings up the
            // question.
            EXPECT_TRUE(pal_isiconic(win_state.frame));
            pal_showwindow(win_state.frame, SW_RESTORE);
        });
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Do you want to stop job.do?\r\nOK to finish batch job, Cancel to stop");
        // Cancel is the answer that stops the job, and OK lets it finish. The Break must then show
        // in the log, with the line after the sleep never run.
        d.answer(IDCANCEL);
    });
    d.finally([&] {
        std::ifstream in(d.work_dir() + "/job.log");
        std::stringstream log;
        log << in.rdbuf();
        EXPECT_NE(log.str().find("--Break--"), std::string::npos) << log.str();
        EXPECT_EQ(log.str().find("not reached"), std::string::npos);
        EXPECT_LT(pal_ticks(), 100000u);
    });
    d.run();
}

}  // namespace
