// The dialog boxes of the File, Log and Help menus, through the driver.  A
// stop box keeps the program busy while a menu command runs, so the line
// the dialog types waits in the keyboard queue, where the test reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/zdriver.h"
#include "zanto/frontend/console.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/output/print.h"

namespace {

namespace fs = std::filesystem;

using step_fn = std::function<void(zdriver&)>;

// Runs the command under a stop box; each of dialog_steps deals with
// one idle point (a file dialog, a question, a dialog); then the queue's
// text is handed to check and cleared, and the stop box closed.
void busy_menu(zdriver& d, int id, std::vector<step_fn> dialog_steps, std::function<void(const std::string&)> check,
               std::vector<std::string> before = {})
{
    // Each line gets a step of its own, so one has been taken before the next is submitted. The
    // steps run only inside d.run(), after this function has returned, so they hold copies of
    // line, id, f and check; references to the parameters would dangle by then.
    for (const std::string& line : before)
        d.step([&d, line] { d.submit(line); });
    d.step([&d] { d.submit("window stopbox note \"busy\""); });
    d.step([&d, id] {
        // Straight to the command: the menu greys the Log items while a
        // command runs.  The dialog's steps run inside it.
        d.keep_box();
        win_command(win_state.frame, id, 0);
    });
    // There must be exactly one step for each box or dialog the command raises. With one too few,
    // the check below would meet a dialog instead of the stop box. The list may be empty, for a
    // command that types its line without asking.
    for (const step_fn& f : dialog_steps)
        d.step([&d, f] { f(d); });
    // Reading "busy" from the box shows that all the command's own dialogs are closed again. The
    // queue is cleared before the stop box is answered, because a line left in it would be run as
    // soon as the program is free.
    d.step([&d, check] {
        check(d.keyio());
        con_keyclear();
        EXPECT_EQ(d.box_text(), "busy");
        d.answer(IDOK);
    });
    // Ends the program so that d.run() can return. The clear option matters because the lines in
    // before often leave unsaved data in memory.
    d.step([&d] { d.submit("exit, clear"); });
}

// Answers the innermost file dialog with a name (relative to dir) and a filter.
step_fn choose(const std::string& path, int filter = 1, const char* title = nullptr)
{
    // The path is copied, but title stays a bare pointer, so it must outlive d.run(); the callers
    // pass string literals. A null title skips the caption check.
    return [path, filter, title](zdriver& d) {
        pal_request* b = d.box();
        // A failed ASSERT leaves only this lambda, not the test: the request then stays unanswered
        // and the remaining steps still come.
        ASSERT_TRUE(b && b->file) << "no file dialog";
        if (title) {
            EXPECT_EQ(b->caption, title);
        }
        // The name and the filter go into the request before the answer, since the command reads
        // them once the dialog returns. Answer 1 accepts the dialog, and 0, as in cancel_dialog,
        // cancels it.
        b->file->file = path;
        b->file->filterindex = filter;
        d.answer(1);
    };
}

step_fn cancel_dialog()
{
    return [](zdriver& d) {
        ASSERT_TRUE(d.box() && d.box()->file);
        d.answer(0);
    };
}

step_fn expect_box(const std::string& text, int button = IDOK)
{
    return [text, button](zdriver& d) {
        EXPECT_EQ(d.box_text(), text);
        d.answer(button);
    };
}

// The temporary stream is closed at the end of the statement, so the file is complete, one byte
// long, when the function returns.
void touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(FileDialogs, SaveAsTypesReplaceOnlyForAnExistingName)
{
    struct row {
        const char* name;
        int filter;
        bool exists;
        const char* typed;  // with %s for the folder
    };
    // Filter 2 turns save into saveold. The option replace appears only for old.dta, the one file
    // that exists beforehand. A quote inside the name calls for the compound quotes `"..."', as
    // plain ones would end at the quote in a"b.dta.
    const row rows[] = {
        {"new.dta", 1, false, "save \"%s/new.dta\"\r"},
        {"old.dta", 1, true, "save \"%s/old.dta\", replace\r"},
        {"seven.dta", 2, false, "saveold \"%s/seven.dta\"\r"},
        {"a\"b.dta", 3, false, "save `\"%s/a\"b.dta\"'\r"},
    };
    for (const row& r : rows) {
        zdriver d;
        const std::string dir = d.work_dir();
        if (r.exists)
            touch(dir + "/" + r.name);
        std::string want = r.typed;
        // Puts the folder in place of the two characters "%s". Each pattern must hold it once:
        // without it find gives npos, and replace throws.
        want.replace(want.find("%s"), 2, dir);
        // The check refers to want and r, which is sound because d.run() is called within the same
        // pass of the loop. The line "set obs 1" gives the command some data to save.
        busy_menu(d, CMD_SAVEAS, {choose(dir + "/" + r.name, r.filter, "Save Zanto Data File")},
                  [&](const std::string& typed) { EXPECT_EQ(typed, want) << r.name; }, {"set obs 1"});
        EXPECT_EQ(d.run(), 0);
        // The probe of a new name leaves no file behind.
        EXPECT_EQ(fs::exists(dir + "/" + r.name), r.exists) << r.name;
    }
}

// A name chosen in Save As and then in Open reaches save and use as itself,
// not as what macro expansion would make of it (the decoy: another file
// holding other data, which must stay untouched and never be loaded).
TEST(FileDialogs, AChosenNameRoundTripsAsItself)
{
    struct row {
        const char* name;
        const char* decoy;  // what expansion would make of the name ("" none)
    };
    // The decoys follow from expansion: $HOME is taken as an empty macro, so keep$HOME.dta becomes
    // keep.dta; `=1+1' gives 2, so f`=1+1'.dta becomes f2.dta; and a backslash before $ or another
    // backslash is dropped. In these C++ literals "\\" is one backslash.
    const row rows[] = {
        {"keep$HOME.dta", "keep.dta"},
        {"b`c'.dta", "b.dta"},
        {"d${HOME}e.dta", "de.dta"},
        {"f`=1+1'.dta", "f2.dta"},
        {"g\\$HOME.dta", "g$HOME.dta"},
        {"h\\\\i.dta", "h\\i.dta"},
        {"j\\.dta", ""},
        {"k\"$HOME.dta", "k\".dta"},
    };
    for (const row& r : rows) {
        zdriver d;
        const std::string dir = d.work_dir();
        // The file two.dta holds two observations with x = 2, and the data saved later hold one
        // with x = 1. The last display therefore tells which was loaded: "N=1 x=1" for the chosen
        // file, "N=2 x=2" for the decoy.
        d.step([&] {
            d.submit("set obs 2");
            d.submit("generate x = 2");
            d.submit("save \"" + dir + "/two.dta\"");
        });
        // The decoy has to be in place before Save As, so that a save to the expanded name would
        // hit it. No stop box is open here, so the lines the dialogs type are really run, and the
        // posted menu command is handled after this step returns.
        d.step([&] {
            if (*r.decoy)
                fs::copy_file(dir + "/two.dta", dir + "/" + r.decoy);
            d.submit("drop _all");
            d.submit("set obs 1");
            d.submit("generate x = 1");
            d.post_frame(WM_COMMAND, CMD_SAVEAS);
        });
        d.step([&] { choose(dir + "/" + r.name, 3, "Save Zanto Data File")(d); });
        d.step([&] {
            // The decoy began as a copy of two.dta, so a differing size means that the single
            // observation was written over it.
            EXPECT_TRUE(fs::exists(dir + "/" + r.name)) << r.name << "\n" << d.results_text();
            if (*r.decoy) {
                EXPECT_EQ(fs::file_size(dir + "/" + r.decoy), fs::file_size(dir + "/two.dta")) << r.decoy;
            }
            // Emptying memory makes sure that the values displayed later come from the file Open
            // loads and not from what was left there by Save As.
            d.submit("drop _all");
            d.post_frame(WM_COMMAND, CMD_OPEN);
        });
        d.step([&] { choose(dir + "/" + r.name, 2, "Use New Data")(d); });
        // The display waits for a step of its own, after the use line typed by the dialog has been
        // run.
        d.step([&] { d.submit("display \"N=\" _N \" x=\" x[1]"); });
        d.step([&] {
            EXPECT_TRUE(d.results_contain("N=1 x=1")) << r.name << "\n" << d.results_text();
            d.submit("exit, clear");
        });
        EXPECT_EQ(d.run(), 0) << r.name;
    }
}

TEST(FileDialogs, ANameWithAControlCharacterIsRefused)
{
    zdriver d;
    const std::string dir = d.work_dir();
    // A carriage return ends a typed line, so this name would split the do command in two. It is
    // refused with a box showing "?" in place of the character, and nothing reaches the queue.
    busy_menu(d, CMD_DO,
              {choose(dir + "/x\ry.do", 1, "Select Batch File to Do"),
               expect_box("A file name may not hold a control character:\r\n" + dir + "/x?y.do")},
              [](const std::string& typed) { EXPECT_EQ(typed, ""); });
    EXPECT_EQ(d.run(), 0);
}

TEST(FileDialogs, OpenDoGraphAndCancel)
{
    struct row {
        int id;
        const char* title;
        const char* typed;
    };
    // The same name serves all three commands, so the typed lines differ only by command word and
    // option. The file a.dta is never created: the driver answers the dialog itself and the typed
    // line is cleared before it can run.
    const row rows[] = {
        {CMD_OPEN, "Use New Data", "use \"%s/a.dta\", clear\r"},
        {CMD_DO, "Select Batch File to Do", "do \"%s/a.dta\"\r"},
        {CMD_OPENGRAPH, "Open Zanto Graph", "graph use \"%s/a.dta\"\r"},
    };
    for (const row& r : rows) {
        zdriver d;
        std::string want = r.typed;
        want.replace(want.find("%s"), 2, d.work_dir());
        busy_menu(d, r.id, {choose(d.work_dir() + "/a.dta", 1, r.title)},
                  [&](const std::string& typed) { EXPECT_EQ(typed, want); });
        EXPECT_EQ(d.run(), 0);
        // A second driver repeats the command with the dialog cancelled, which must leave the
        // queue empty.
        zdriver c;
        busy_menu(c, r.id, {cancel_dialog()}, [](const std::string& typed) { EXPECT_EQ(typed, ""); });
        EXPECT_EQ(c.run(), 0);
    }
}

TEST(FileDialogs, OpenAsksFirstWhenTheDataChanged)
{
    const std::string question =
        "Data in memory have changed since\r\nlast save.  OK to clear current\r\ndata, Cancel to abort.";
    zdriver d;
    // Cancel at the question is the only step, so a file dialog opening after it would be caught
    // by the check for the "busy" box.
    busy_menu(d, CMD_OPEN, {expect_box(question, IDCANCEL)}, [](const std::string& typed) { EXPECT_EQ(typed, ""); },
              {"set obs 2"});
    EXPECT_EQ(d.run(), 0);
    zdriver ok;
    // After OK the file dialog carries a different title, which warns that the current data go.
    // The name "b" has no extension and is typed as b.dta.
    busy_menu(ok, CMD_OPEN,
              {expect_box(question, IDOK), choose(ok.work_dir() + "/b", 1, "Clear Current Data and Use New Data")},
              [&](const std::string& typed) { EXPECT_EQ(typed, "use \"" + ok.work_dir() + "/b.dta\", clear\r"); },
              {"set obs 2"});
    EXPECT_EQ(ok.run(), 0);
}

TEST(FileDialogs, ChooseFileNameInsertsAtTheCommandWindowsCaret)
{
    zdriver d;
    const std::string dir = d.work_dir();
    // The steps are written out instead of using busy_menu, because the result lands in the
    // Command window's edit field and not in the keyboard queue.
    d.step([&] { d.submit("window stopbox note \"busy\""); });
    d.step([&] {
        cmdw_settext("describe using");
        d.keep_box();
        win_command(win_state.frame, CMD_FILENAME, 0);
    });
    d.step([&] { choose(dir + "/auto.dta", 1, "Choose File Name")(d); });
    d.step([&] {
        EXPECT_EQ(d.keyio(), "");
        ASSERT_TRUE(cmdw_edit());
        // The name arrives in quotes with a blank after it, ready for more typing, and the text
        // already there is kept.
        EXPECT_EQ(pal_getwindowtext(cmdw_edit()), "describe using \"" + dir + "/auto.dta\" ");
        cmdw_settext("");
        d.answer(IDOK);
    });
    d.step([&] { d.submit("exit, clear"); });
    EXPECT_EQ(d.run(), 0);
}

TEST(FileDialogs, SaveUsesTheDatasetsNameAfterAsking)
{
    zdriver d;
    const std::string dir = d.work_dir();
    // No name yet: Save is Save As.
    busy_menu(d, CMD_SAVE, {choose(dir + "/first.dta", 1, "Save Zanto Data File")},
              [&](const std::string& typed) { EXPECT_EQ(typed, "save \"" + dir + "/first.dta\"\r"); }, {"set obs 1"});
    EXPECT_EQ(d.run(), 0);
    zdriver n;
    const std::string ndir = n.work_dir();
    // The save in the setup lines gives the data their file name, so the command asks about
    // overwriting instead of opening a file dialog. OK then types the line with replace, as the
    // file exists.
    busy_menu(n, CMD_SAVE, {[&](zdriver& z) {
                  EXPECT_EQ(z.box_text(), "Overwrite existing file?\r\n" + ndir + "/named.dta");
                  z.answer(IDOK);
              }},
              [&](const std::string& typed) { EXPECT_EQ(typed, "save \"" + ndir + "/named.dta\", replace\r"); },
              {"set obs 1", "generate x = 1", "save \"" + ndir + "/named.dta\""});
    EXPECT_EQ(n.run(), 0);
}

// ---- The log ---------------------------------------------------------------------------------------

// Clicks a radio button of the open dialog, then OK.
step_fn pick_radio(const char* dialog, int radio)
{
    // Both clicks fit in one step because choosing a radio button leaves the dialog open; only OK
    // closes it.
    return [dialog, radio](zdriver& d) {
        ASSERT_TRUE(d.dialog());
        EXPECT_EQ(pal_dialogname(d.dialog()), dialog);
        d.click(radio);
        d.click(IDOK);
    };
}

TEST(LogDialogs, BeginTypesTheTypeAndOptions)
{
    struct row {
        const char* name;
        int filter;
        bool exists;
        int choice;         // Logapnd's radio when the file exists
        const char* typed;  // %s the folder
    };
    // Filter 1 asks for qtx and filter 2 for text, while filter 3 goes by the extension: text for
    // .log, qtx for .txt. The type is typed only where the extension does not already give it, so
    // out.log needs qtx with filter 1 and nothing with filter 2 or 3. A name without an extension
    // gets .qtx or .log, and case does not matter, as out.LOG shows.
    const row rows[] = {
        {"results.txt", 1, false, 0, "log using \"%s/results.txt\", qtx\r"},
        {"results.txt", 2, true, 1104, "log using \"%s/results.txt\", append text\r"},
        {"results.txt", 3, true, 1105, "log using \"%s/results.txt\", replace qtx\r"},
        {"session", 2, false, 0, "log using \"%s/session.log\"\r"},
        {"session", 1, false, 0, "log using \"%s/session.qtx\"\r"},
        {"out.LOG", 2, false, 0, "log using \"%s/out.LOG\"\r"},
        {"out.log", 3, false, 0, "log using \"%s/out.log\"\r"},
        {"out.log", 1, false, 0, "log using \"%s/out.log\", qtx\r"},
    };
    for (const row& r : rows) {
        zdriver d;
        const std::string dir = d.work_dir();
        if (r.exists)
            touch(dir + "/" + r.name);
        std::string want = r.typed;
        want.replace(want.find("%s"), 2, dir);
        std::vector<step_fn> steps{choose(dir + "/" + r.name, r.filter, "Begin logging Zanto output")};
        // An existing file brings up a second dialog after the file dialog, so it needs a second
        // step. Radio 1104 appends and 1105 replaces.
        if (r.exists)
            steps.push_back(pick_radio("Logapnd", r.choice));
        busy_menu(d, CMD_LOGBEGIN, steps, [&](const std::string& typed) { EXPECT_EQ(typed, want) << r.name; });
        EXPECT_EQ(d.run(), 0);
    }
}

TEST(LogDialogs, ViewAndCancelOfAnExistingFileTypeNothing)
{
    // At the prompt (the Viewer refuses requests while a command runs).
    for (const int choice : {1103, 0}) {
        zdriver d;
        const std::string dir = d.work_dir();
        touch(dir + "/old.qtx");
        d.step([&] { win_command(win_state.frame, CMD_LOGBEGIN, 0); });
        d.step([&] { choose(dir + "/old.qtx", 1)(d); });
        // Choice 1103 is the View button; 0 stands for leaving the dialog by Cancel.
        d.step([&] {
            if (choice)
                pick_radio("Logapnd", choice)(d);
            else
                d.click(IDCANCEL);
        });
        d.step([&] {
            EXPECT_EQ(d.keyio(), "");
            // View shows the file in the Viewer.
            EXPECT_EQ(win_deskwindow(WCLASS_VIEWER) != 0, choice == 1103);
            d.submit("exit, clear");
        });
        EXPECT_EQ(d.run(), 0);
    }
}

TEST(LogDialogs, CommandsByTheStateOfTheLog)
{
    struct row {
        const char* setup;  // "" no log, else a line run first
        int id;
        const char* box;  // the stop box, or ""
        const char* typed;
    };
    // Each row fills either box or typed, never both: a command that does not fit the state of the
    // log explains itself in a box and types nothing.
    const row rows[] = {
        {"", CMD_LOGCLOSE, "There is no log to close", ""},
        {"", CMD_LOGSUSPEND, "There is no log to suspend", ""},
        {"", CMD_LOGRESUME, "There is no log to resume", ""},
        {"log using l.log", CMD_LOGBEGIN, "Logging already on", ""},
        {"log using l.log", CMD_LOGRESUME, "Logging is not suspended", ""},
        {"log using l.log", CMD_LOGSUSPEND, "", "log off\r"},
        {"log using l.log", CMD_LOGCLOSE, "", "log close\r"},
        {"log off", CMD_LOGSUSPEND, "Logging is already suspended", ""},
        {"log off", CMD_LOGRESUME, "", "log on\r"},
    };
    for (const row& r : rows) {
        zdriver d;
        std::vector<std::string> before;
        if (*r.setup)
            before.push_back("log using l.log");
        // A log must be open before it can be suspended, so a "log off" row runs two lines, "log
        // using l.log" and then "log off".
        if (std::string(r.setup) == "log off")
            before.push_back("log off");
        std::vector<step_fn> steps;
        if (*r.box)
            steps.push_back(expect_box(r.box));
        busy_menu(
            d, r.id, steps, [&](const std::string& typed) { EXPECT_EQ(typed, r.typed) << r.box; }, before);
        EXPECT_EQ(d.run(), 0);
    }
}

TEST(LogDialogs, LogButtonOffersResumeForASuspendedLog)
{
    zdriver d;
    busy_menu(d, CMD_LOG, {[](zdriver& z) {
                  const pal_hwnd dlg = z.dialog();
                  ASSERT_TRUE(dlg);
                  EXPECT_EQ(pal_dialogname(dlg), "Logup2");
                  EXPECT_EQ(pal_getwindowtext(dlg), "Zanto Log Options");
                  // The dialog for a suspended log has Resume (1106) and no Suspend (1105); Logup1
                  // below is the reverse.
                  EXPECT_EQ(pal_getdlgitem(dlg, 1105), pal_hwnd{0});
                  EXPECT_EQ(pal_getwindowtext(pal_getdlgitem(dlg, 1106)), "&Resume suspended log file");
                  EXPECT_EQ(pal_isdlgbuttonchecked(dlg, 1103), BST_CHECKED);
                  z.click(1106);
                  z.click(IDOK);
              }},
              [](const std::string& typed) { EXPECT_EQ(typed, "log on\r"); }, {"log using l.log", "log off"});
    EXPECT_EQ(d.run(), 0);
    // With the log on: Suspend; Cancel does nothing; without a log the button begins one.
    zdriver on;
    busy_menu(on, CMD_LOG, {[](zdriver& z) {
                  EXPECT_EQ(pal_dialogname(z.dialog()), "Logup1");
                  EXPECT_EQ(pal_getdlgitem(z.dialog(), 1106), pal_hwnd{0});
                  z.click(1105);
                  z.click(IDOK);
              }},
              [](const std::string& typed) { EXPECT_EQ(typed, "log off\r"); }, {"log using l.log"});
    EXPECT_EQ(on.run(), 0);
    zdriver none;
    busy_menu(none, CMD_LOG, {choose(none.work_dir() + "/n", 2)},
              [&](const std::string& typed) { EXPECT_EQ(typed, "log using \"" + none.work_dir() + "/n.log\"\r"); });
    EXPECT_EQ(none.run(), 0);
}

TEST(LogDialogs, TranslateChecksItsFieldsAndKeepsTheDialog)
{
    zdriver d;
    auto set = [](zdriver& z, int id, const char* text) { pal_setdlgitemtext(z.dialog(), id, text); };
    // A refused OK leaves the dialog open, so its steps alternate with those of the error boxes.
    // The fields are checked in the order input, output, width, and each round fills in just
    // enough to reach the next complaint.
    busy_menu(d, CMD_LOGTRANSLATE,
              {[&](zdriver& z) {
                   ASSERT_TRUE(z.dialog());
                   EXPECT_EQ(pal_dialogname(z.dialog()), "Translate");
                   EXPECT_EQ(pal_getdlgitemtext(z.dialog(), 1003), "79");
                   EXPECT_EQ(pal_getfocus(), pal_getdlgitem(z.dialog(), 1001));
                   z.click(IDOK);
               },
               expect_box("Must specify input file"),
               [&](zdriver& z) {
                   set(z, 1001, "in.qtx");
                   z.click(IDOK);
               },
               expect_box("Must specify output file"),
               [&](zdriver& z) {
                   set(z, 1002, "out.log");
                   set(z, 1003, "300");
                   z.click(IDOK);
               },
               expect_box("Line width must be between 40 and 255"),
               [&](zdriver& z) {
                   // Still open, the width unchanged in force.
                   ASSERT_TRUE(z.dialog());
                   // The entry 300 lies above the limit of 255, so win_translatewidth keeps 79;
                   // only the accepted 120 is stored, as the final check shows.
                   EXPECT_EQ(win_translatewidth, 79);
                   set(z, 1003, "120");
                   z.click(IDOK);
               }},
              [](const std::string& typed) {
                  EXPECT_EQ(typed, "translate \"in.qtx\" \"out.log\", replace linesize(120) translator(qtx2log)\r");
                  EXPECT_EQ(win_translatewidth, 120);
              });
    EXPECT_EQ(d.run(), 0);
}

TEST(LogDialogs, TranslateBrowseFillsTheFields)
{
    zdriver d;
    const std::string dir = d.work_dir();
    // Button 87 browses for the input and 86 for the output, each opening a file dialog that needs
    // its own step. The bare names a and b come back as a.qtx and b.log. The width expected is the
    // starting 79, so the 120 stored by the test above must not carry over.
    busy_menu(d, CMD_LOGTRANSLATE,
              {[](zdriver& z) { z.click(87); }, choose(dir + "/a", 1, "Choose Input File Name"),
               [](zdriver& z) { z.click(86); }, choose(dir + "/b", 1, "Choose Output File Name"),
               [](zdriver& z) { z.click(IDOK); }},
              [&](const std::string& typed) {
                  EXPECT_EQ(typed, "translate \"" + dir + "/a.qtx\" \"" + dir +
                                       "/b.log\", replace linesize(79) translator(qtx2log)\r");
              });
    EXPECT_EQ(d.run(), 0);
}

TEST(AboutBox, ShowsThePhysicalMemory)
{
    zdriver d;
    // No stop box is needed here, as the About box types nothing into the queue.
    d.step([&] { EXPECT_TRUE(pal_user_menu(win_state.frame, CMD_ABOUT)); });
    d.step([&] {
        const pal_hwnd dlg = d.dialog();
        ASSERT_TRUE(dlg);
        EXPECT_EQ(pal_dialogname(dlg), "AboutBox");
        // The test asks con_physmem for the same figures the dialog shows. The total is compared
        // exactly, in units of 1024 bytes: 8589934592 bytes read "8388608 KB". The available
        // memory can change between the two readings, so only its unit is checked.
        std::uint64_t total = 0, avail = 0;
        const bool known = con_physmem(&total, &avail);
        const std::string t = pal_getdlgitemtext(dlg, 1201), a = pal_getdlgitemtext(dlg, 1202);
        if (known) {
            EXPECT_EQ(t, std::to_string(total / 1024) + " KB");
            EXPECT_NE(a.find(" KB"), std::string::npos);
        } else {
            EXPECT_EQ(t, "not available");
            EXPECT_EQ(a, "not available");
        }
        d.click(IDOK);
    });
    d.step([&] { d.submit("exit, clear"); });
    EXPECT_EQ(d.run(), 0);
}

}  // namespace
