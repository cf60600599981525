// The Command, Review and Results windows and the General Preferences
// sheet, driven headlessly through the driver: keys into the Command
// window's edit control, rows of the Review list, the Results window's keys
// and menus, and the pages of the sheet.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/failing_alloc.h"
#include "support/zdriver.h"
#include "zanto/platform/break.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

namespace {

// A key as the edit control receives it, with the modifiers held.
void press(pal_hwnd h, unsigned vk, bool shift = false, bool ctrl = false)
{
    // The modifiers are held as key state outside the message itself, so they are set before the
    // key goes down and released at the end; otherwise a Shift or Ctrl from one call would still
    // be held in the next.
    pal_setkeystate(VK_SHIFT, shift);
    pal_setkeystate(VK_CONTROL, ctrl);
    pal_sendmessage(h, WM_KEYDOWN, vk, 1);
    // Enter, Esc and Tab have key codes equal to their characters (13, 27 and 9), so vk serves as
    // the character too. Other keys, and any key with Ctrl held, send only the key messages;
    // Ctrl+R in the tests therefore reaches the control as a key press alone.
    if (!ctrl && (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB))
        pal_sendmessage(h, WM_CHAR, vk, 1);
    pal_sendmessage(h, WM_KEYUP, vk, 1);
    pal_setkeystate(VK_SHIFT, false);
    pal_setkeystate(VK_CONTROL, false);
}

// Sends characters without key presses, so a "\r" in the text plays the part of Enter. The loop
// variable is unsigned so that a byte above 127 is not passed as a negative number.
void type(pal_hwnd h, const std::string& text)
{
    for (unsigned char c : text)
        pal_sendmessage(h, WM_CHAR, c, 1);
}

std::string text() { return pal_getwindowtext(cmdw_edit()); }

void set_text(const std::string& t) { cmdw_settext(t.c_str()); }

int rows() { return static_cast<int>(pal_sendmessage(revw_list(), LB_GETCOUNT)); }

// The list writes straight into a std::string whose address travels in the last parameter, so s
// must live until the message returns; pal_sendmessage is used, not a posted message.
std::string row(int i)
{
    std::string s;
    pal_sendmessage(revw_list(), LB_GETTEXT, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&s));
    return s;
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not the
// test that called it. The clipboard is closed again at the end so that the window under test can
// open it.
void set_clipboard(const std::string& s)
{
    ASSERT_TRUE(pal_openclipboard(0));
    pal_emptyclipboard();
    pal_setclipboarddata(PAL_CF_TEXT, s);
    pal_closeclipboard();
}

// A control that does not exist on the page counts as disabled, so only a true result also proves
// that the control is there.
bool enabled(pal_hwnd page, int id)
{
    const pal_hwnd c = pal_getdlgitem(page, id);
    return c && pal_iswindowenabled(c);
}

// The sheet hands the page back through its DWL_MSGRESULT slot, not as the message's return value.
// The tests ask again in each step, since another page may have become current.
pal_hwnd current_page(pal_hwnd sheet)
{
    pal_sendmessage(sheet, PSM_GETCURRENTPAGEHWND);
    return static_cast<pal_hwnd>(pal_getwindowlong(sheet, DWL_MSGRESULT));
}

// The colour shown beside an entry, read from a property of control 1001 + entry as 0xRRGGBB. The
// colour dialog uses the opposite byte order, so 0x00336699 chosen there reads 0x996633 here.
std::uint32_t sample(pal_hwnd page, int entry)
{
    return static_cast<std::uint32_t>(pal_getprop(pal_getdlgitem(page, 1001 + entry), "colour"));
}

// ---- Command window ---------------------------------------------------------------------------------

TEST(CommandWindow, EnterRecallEscAndTheQueue)
{
    zdriver d;
    // Steps are queued here and run inside d.run(). A command submitted in one step has its output
    // checked in a later one, because the session has to get control back to execute it.
    d.step([&] {
        const pal_hwnd e = cmdw_edit();
        ASSERT_NE(e, 0u);
        EXPECT_EQ(pal_getwindowtext(cmdw_frame()), "Zanto Command");
        // Enter on an empty line: only the carriage return.
        press(e, VK_RETURN);
        EXPECT_EQ(d.keyio(), "\r");
        // Reading the queue leaves its keys in place, so they are cleared by hand; the carriage
        // return would otherwise still be there when the queue is expected to be empty further
        // down.
        con_keyclear();
        // An empty history: a blank, then nothing; PgDn from 0 empties, index -1.
        const struct {
            unsigned vk;
            const char* want;
            int index;
        } cases[] = {{VK_PRIOR, " ", 0}, {VK_PRIOR, "", 1}, {VK_NEXT, " ", 0}, {VK_NEXT, "", -1}, {VK_NEXT, "", -1}};
        // Each row builds on the state the one before left, so their order matters. From -1 the
        // index goes 0, 1, 0, -1, and the last PgDn shows that it stops at -1.
        for (const auto& c : cases) {
            press(e, c.vk);
            EXPECT_EQ(text(), c.want) << c.vk;
            EXPECT_EQ(cmdw_recallindex(), c.index) << c.vk;
        }
        // Ctrl+R recalls as PgUp does; Esc empties without moving the index.
        press(e, 'R', false, true);
        EXPECT_EQ(cmdw_recallindex(), 0);
        press(e, VK_ESCAPE);
        EXPECT_EQ(text(), "");
        EXPECT_EQ(cmdw_recallindex(), 0);
        // Recalling and clearing only edit the line: nothing has gone to the key queue.
        EXPECT_EQ(d.keyio(), "");
        // Ctrl+Break requests a Break as the interrupt key does.
        ASSERT_EQ(break_rc, 0);
        press(e, VK_CANCEL, false, true);
        EXPECT_EQ(break_rc, 1);
        // The request is taken back before a command is typed, as a pending Break would otherwise
        // meet that command.
        break_rc = 0;
        type(e, "display 1");
        press(e, VK_RETURN);
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "1");
        EXPECT_EQ(cmdw_recallindex(), -1);  // placed again at the prompt
        // The "\r" at the end of the typed text submits the line, just as the Enter key press did
        // in the step before.
        type(cmdw_edit(), "display 2\r");
    });
    d.step([&] {
        const pal_hwnd e = cmdw_edit();
        // The index starts at -1 here: the first PgUp gives 0, "display 2", the second gives 1,
        // "display 1", and PgDn returns to 0. Index 0 is thus the newest command.
        press(e, VK_PRIOR);
        press(e, VK_PRIOR);
        EXPECT_EQ(text(), "display 1");
        press(e, VK_NEXT);
        EXPECT_EQ(text(), "display 2");
        // Shift with the keys scrolls the Results window instead.
        press(e, VK_PRIOR, true);
        EXPECT_EQ(text(), "display 2");
        EXPECT_EQ(cmdw_recallindex(), 0);
        // Ends the session, which lets d.run() return the exit code checked below.
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(CommandWindow, PasteTakesTheFirstNonEmptyLine)
{
    zdriver d;
    d.step([&] {
        const pal_hwnd e = cmdw_edit();
        // Two empty lines come before abc and another line after it. The result "x abc" shows that
        // the empty ones are skipped, def is dropped and the text already in the line is kept.
        set_clipboard("\r\n\r\nabc\r\ndef");
        pal_setfocus(e);
        set_text("x ");
        pal_sendmessage(e, WM_PASTE);
        EXPECT_EQ(text(), "x abc");
        // Ctrl+V and the main window's Paste go the same way.
        set_text("");
        // Character 0x16 is what Ctrl+V produces as typed input.
        type(e, "\x16");
        EXPECT_EQ(text(), "abc");
        set_text("");
        win_command(win_state.frame, CMD_PASTE, 0);
        EXPECT_EQ(text(), "abc");
        set_text("");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(CommandWindow, TabCompletesVariableNames)
{
    zdriver d;
    d.step([&] { d.submit("set obs 1"); });
    d.step([&] { d.submit("generate price = 1"); });
    d.step([&] { d.submit("generate prime = 2"); });
    // Replaces the whole line, presses Tab and returns what the line then holds, so each case
    // starts from known text whatever the last one left.
    auto tab_after = [](const std::string& typed) {
        set_text(typed);
        press(cmdw_edit(), VK_TAB);
        return text();
    };
    d.step([&] {
        // price and prime share just "pri", which is already typed, so there is nothing to add.
        EXPECT_EQ(tab_after("list pri"), "list pri");  // common beginning only
        d.submit("drop prime");
    });
    d.step([&] { d.submit("generate price2 = 3"); });
    d.step([&] {
        // price and price2 share "price". No blank follows, because the name is still ambiguous
        // and the user may go on with the 2.
        EXPECT_EQ(tab_after("list pri"), "list price");
        d.submit("drop price2");
    });
    d.step([&] {
        // With price the one match left, the name is completed and a blank added. The next case
        // shows that an opening parenthesis starts a new word, so "pri" is looked up and not
        // "(pri".
        EXPECT_EQ(tab_after("list pri"), "list price ");
        EXPECT_EQ(tab_after("list (pri"), "list (price ");
        // A word of 32 characters: ten beeps, nothing inserted.
        const auto before = pal_beepcount();
        const std::string longword = "list " + std::string(32, 'p');
        EXPECT_EQ(tab_after(longword), longword);
        // The beep count runs on through the session, so only the difference from before the Tab
        // is meaningful.
        EXPECT_EQ(pal_beepcount() - before, 10u);
        // Tab with a selection does nothing.
        set_text("list pri");
        // Selects "pri", characters 5 to 7. Without the selection this same text was completed to
        // "list price " above, so an unchanged line shows that the selection blocked it.
        pal_sendmessage(cmdw_edit(), EM_SETSEL, 5, 8);
        press(cmdw_edit(), VK_TAB);
        EXPECT_EQ(text(), "list pri");
        set_text("");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(CommandWindow, FunctionKeysMoreAndTheClosedWindow)
{
    zdriver d;
    d.step([&] { d.submit("global F2 \"describe;\""); });
    d.step([&] {
        // A macro ending in ";" runs the line.
        press(cmdw_edit(), VK_F1 + 1);
        // The ending ";" becomes a carriage return in the key queue, and the edit control is left
        // empty because the line has already been sent.
        EXPECT_EQ(d.keyio(), "describe\r");
        EXPECT_EQ(text(), "");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain(". describe")) << d.results_text();
        d.submit("global F2 \"describe\"");
    });
    d.step([&] {
        press(cmdw_edit(), VK_F1 + 1);
        // Without the ";" the macro's text goes into the edit control for the user to finish, and
        // nothing is queued.
        EXPECT_EQ(text(), "describe");
        EXPECT_EQ(d.keyio(), "");
        set_text("");
        // While --more-- waits, a character answers it.
        con_setmorewait(true);
        // The waiting flag diverts the character to the key queue, where the wait would read it,
        // instead of into the edit control. It is switched off at once so that later typing is
        // treated normally.
        type(cmdw_edit(), "q");
        con_setmorewait(false);
        EXPECT_EQ(d.keyio(), "q");
        EXPECT_EQ(text(), "");
        con_keyclear();
        // Without the window the text arrives as typed, not run.
        pal_destroywindow(cmdw_frame());
        EXPECT_EQ(cmdw_edit(), 0u);
        EXPECT_EQ(cmdw_linelength(), 0);
        cmdw_settext("display 5");
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // d of "display" is one. The queue holds character 0x18 and then the text, with no
        // carriage return.
        EXPECT_EQ(d.keyio(), "\x18"
                             "display 5");
    });
    d.step([&] {
        // The console has taken the queued text but not run it, as no carriage return came.
        // Inserting "+1" and submitting then completes "display 5+1", which gives the 6 checked in
        // the next step.
        EXPECT_NE(d.last_line(), "5");
        EXPECT_EQ(d.keyio(), "");
        cmdw_insert("+1");
        cmdw_submit();
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "6");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(CommandWindow, ContextMenuAndTitle)
{
    zdriver d;
    d.step([&] {
        // The focus takes the mouse capture from the Review frame.
        pal_setcapture(revw_frame());
        pal_sendmessage(cmdw_edit(), WM_SETFOCUS);
        EXPECT_EQ(pal_getcapture(), 0u);
        set_text("abc");
        // Posted and not sent: a menu holds its caller until it is answered, and the answer comes
        // from the next step. The same holds for the dialogs opened by posted messages below.
        pal_postmessage(cmdw_edit(), WM_RBUTTONDOWN, 0, pal_makelparam(5, 5));
    });
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        // The kind is checked before the menu is used, since a request carries different data for
        // a menu, a font, a file or a colour.
        ASSERT_EQ(r->kind, pal_reqkind::menu);
        EXPECT_EQ(pal_getmenustring(r->menu, CMD_CUT, MF_BYCOMMAND), "Cu&t\tCtrl+X");
        EXPECT_EQ(pal_getmenustring(r->menu, SC_FONT, MF_BYCOMMAND), "&Font...");
        // Nothing is selected: Cut, Copy and Clear are grey.
        for (int id : {CMD_CUT, CMD_COPY, CMD_CLEAR})
            EXPECT_TRUE(pal_getmenustate(r->menu, static_cast<unsigned>(id), MF_BYCOMMAND) & MF_GRAYED) << id;
        EXPECT_FALSE(pal_getmenustate(r->menu, CMD_SELECTALL, MF_BYCOMMAND) & MF_GRAYED);
        // Answering with a command id picks that item. The next step finds all 3 characters of
        // "abc" selected.
        d.answer(CMD_SELECTALL);
    });
    d.step([&] {
        long from = 0, to = 0;
        pal_sendmessage(cmdw_edit(), EM_GETSEL, reinterpret_cast<pal_wparam>(&from), reinterpret_cast<pal_lparam>(&to));
        EXPECT_EQ(to - from, 3);
        set_text("");
        // The font from the system menu's "Font...", kept as "Command".
        pal_postmessage(cmdw_frame(), WM_SYSCOMMAND, SC_FONT, 0);
    });
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->kind, pal_reqkind::font);
        EXPECT_EQ(r->font->font.face, "System");
        EXPECT_EQ(r->font->flags & CF_SCREENFONTS, CF_SCREENFONTS);
        r->font->font.face = "Courier New";
        // A negative height asks for the character height, without the internal leading that a
        // positive one includes. The values are written into the request, and answer(1) accepts
        // them.
        r->font->font.height = -16;
        d.answer(1);
    });
    d.step([&] {
        // The choice must land in two places: the stored font and the format of the live edit
        // control.
        EXPECT_EQ(win_state.font_cmd.face, "Courier New");
        pal_charformat cf;
        pal_sendmessage(cmdw_edit(), EM_GETCHARFORMAT, 0, reinterpret_cast<pal_lparam>(&cf));
        EXPECT_EQ(cf.face, "Courier New");
        d.submit("set cmdtitle off");
    });
    d.step([&] {
        // WS_CAPTION is WS_BORDER and WS_DLGFRAME together. Masking out the border leaves
        // WS_DLGFRAME, so the window may keep a plain border with its title off; the next step
        // tests the same bit for the title's return.
        EXPECT_FALSE(pal_getwindowlong(cmdw_frame(), GWL_STYLE) & WS_CAPTION & ~WS_BORDER);
        d.submit("set cmdtitle on");
    });
    d.step([&] {
        EXPECT_TRUE(pal_getwindowlong(cmdw_frame(), GWL_STYLE) & WS_DLGFRAME);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// ---- Review window ---------------------------------------------------------------------------------------

TEST(ReviewWindow, RowsBeyondReventriesGoOldestFirst)
{
    zdriver d;
    d.step([&] {
        ASSERT_NE(revw_list(), 0u);
        EXPECT_EQ(rows(), 0);
        d.submit("set reventries 50");
    });
    for (int batch = 0; batch < 5; ++batch) {
        // batch is captured by value because the step runs after the loop has ended. The five
        // steps queue ten commands each: batch 0 gives 1 to 10, batch 4 gives 41 to 50.
        d.step([batch, &d] {
            std::string lines;
            for (int i = 1; i <= 10; ++i)
                lines += "display " + std::to_string(batch * 10 + i) + "\r";
            d.keys(lines);
        });
    }
    d.step([&] {
        // "set reventries 50" and fifty commands: the first row went.
        EXPECT_EQ(rows(), 50);
        EXPECT_EQ(row(0), "display 1");
        EXPECT_EQ(row(49), "display 50");
        d.submit("set reventries 60");
    });
    d.step([&] {
        EXPECT_EQ(rows(), 50);  // 51 rows less the first
        // Floating and back: the newest rows come back from the history.
        d.submit("set revwindow float, permanently");
    });
    d.step([&] {
        EXPECT_TRUE(revw_floating());
        EXPECT_FALSE(pal_getwindowlong(revw_frame(), GWL_STYLE) & WS_CHILD);
        ASSERT_EQ(rows(), 50);
        EXPECT_EQ(row(49), "set revwindow float, permanently");
        // The 50 rows are "display 3" to "display 50", which makes 48, then "set reventries 60"
        // and the float command. The window is rebuilt when it changes form, so this checks the
        // order as well as the count.
        EXPECT_EQ(row(0), "display 3");
        d.submit("set revwindow nofloat, permanently");
    });
    d.step([&] {
        EXPECT_FALSE(revw_floating());
        // WS_CHILD tells the two forms apart: the docked window is a child and the floating one is
        // not.
        EXPECT_TRUE(pal_getwindowlong(revw_frame(), GWL_STYLE) & WS_CHILD);
        ASSERT_EQ(rows(), 50);
        EXPECT_EQ(row(49), "set revwindow nofloat, permanently");
        // Lowering reventries drops the oldest rows.
        d.submit("set reventries 50");
    });
    d.step([&] {
        EXPECT_EQ(rows(), 50);
        EXPECT_EQ(row(49), "set reventries 50");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(ReviewWindow, ClickCopyAndSave)
{
    zdriver d;
    const std::string dir = d.work_dir();
    d.step([&] { d.submit("display 11"); });
    d.step([&] { d.submit("display 22"); });
    d.step([&] {
        ASSERT_EQ(rows(), 2);
        // A click fills the Command window without running.
        pal_user_listselect(revw_list(), 0);
    });
    d.step([&] {
        EXPECT_EQ(text(), "display 11");
        // The last output is still that of the second command, so the click ran nothing.
        EXPECT_EQ(d.last_line(), "22");
        // The last argument makes this a double click, which runs the row: the next step finds 11
        // as the newest output and the edit control empty.
        pal_user_listselect(revw_list(), 0, true);
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "11");
        EXPECT_EQ(text(), "");
        revw_copyall();
        // The command run again is added as a third row, and every row, the last included, ends in
        // "\r\n". The saved file below has the same form.
        EXPECT_EQ(d.clipboard(), "display 11\r\ndisplay 22\r\ndisplay 11\r\n");
        // Typing into the list types into the Command window.
        pal_sendmessage(revw_list(), WM_CHAR, 'z', 1);
        EXPECT_EQ(text(), "z");
        set_text("");
        std::ofstream(dir + "/old.do") << "old contents\n";
        pal_postmessage(revw_frame(), WM_SYSCOMMAND, SC_REVSAVE, 0);
    });
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->kind, pal_reqkind::save);
        EXPECT_EQ(r->file->title, "Save Zanto Do File");
        EXPECT_EQ(r->file->defext, "do");
        // The chosen path goes into the request before it is answered. It names an existing file,
        // so the save has to replace contents, not just create them.
        r->file->file = dir + "/old.do";
        d.answer(1);
    });
    d.step([&] {
        std::ifstream in(dir + "/old.do");
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str(), "display 11\r\ndisplay 22\r\ndisplay 11\r\n");
        // Nothing is left beside it.
        int files = 0;
        // Adds 1 for each entry with the .tmp extension, so the sum is the number of temporaries
        // left in the folder.
        for (const auto& e : std::filesystem::directory_iterator(dir))
            files += e.path().extension() == ".tmp";
        EXPECT_EQ(files, 0);
        // A folder whose name ends like a do-file gives a path that can be chosen but not written
        // as a file.
        std::filesystem::create_directory(dir + "/folder.do");
        pal_postmessage(revw_frame(), WM_SYSCOMMAND, SC_REVSAVE, 0);
    });
    d.step([&] {
        d.box()->file->file = dir + "/folder.do";
        d.answer(1);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "File is read only or is a directory:\r\n" + dir + "/folder.do");
        // The message box is answered before the next save is posted, so that the step after it
        // finds the file dialog as the open request.
        d.answer(IDOK);
        std::ofstream(dir + "/ro.do") << "keep\n";
        ::chmod((dir + "/ro.do").c_str(), 0444);
        pal_postmessage(revw_frame(), WM_SYSCOMMAND, SC_REVSAVE, 0);
    });
    d.step([&] {
        d.box()->file->file = dir + "/ro.do";
        d.answer(1);
    });
    d.step([&] {
        // Unless the test runs with the right to write any file.
        if (::access((dir + "/ro.do").c_str(), W_OK) != 0) {
            EXPECT_EQ(d.box_text(), "File is read only or is a directory:\r\n" + dir + "/ro.do");
            d.answer(IDOK);
            std::ifstream in(dir + "/ro.do");
            std::string s;
            // The first line is enough to show that the refused save left the file as it was.
            std::getline(in, s);
            EXPECT_EQ(s, "keep");
        }
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
    ::chmod((dir + "/ro.do").c_str(), 0644);
}

// Saving the Review contents over a file: whichever allocation fails, the
// file is the old one or the whole new one, and no temporary beside it or
// open descriptor is left.
TEST(ReviewWindow, SaveThatFailsHalfWayLeavesNothingBehind)
{
    zdriver d;
    // A folder of its own, so that its listing can be compared with the one expected name and any
    // stray file shows up.
    const std::string dir = d.work_dir() + "/saved";
    const std::string file = dir + "/review.do";
    d.step([&] { d.submit("display \"the first line of the review\""); });
    d.step([&] { d.submit("display \"the second line of the review\""); });
    d.step([&] {
        ASSERT_EQ(rows(), 2);
        std::filesystem::create_directory(dir);
        std::ofstream(file) << "old contents\n";
        // Opened in binary so that the "\r\n" line ends are compared exactly as written.
        const auto slurp = [&] {
            std::ifstream in(file, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            return ss.str();
        };
        // Rows longer than a string holds in place, so that writing them allocates.
        const std::string saved =
            "display \"the first line of the review\"\r\ndisplay \"the second line of the review\"\r\n";
        // Taken before the walk as the baseline for each failed attempt; the count itself depends
        // on what else the process has open.
        const int descriptors = ztest::open_descriptors();
        const long failed = ztest::walk_failing_allocations(
            [&] { return *revw_writerows(file) ? 1 : 0; },
            [&](long k) {
                EXPECT_EQ(ztest::folder_entries(dir), std::vector<std::string>{"review.do"}) << "allocation " << k;
                EXPECT_EQ(ztest::open_descriptors(), descriptors) << "allocation " << k;
                const std::string now = slurp();
                EXPECT_TRUE(now == "old contents\n" || now == saved) << "allocation " << k << ": " << now;
            });
        // At least one allocation must really have been made to fail; with none, the checks inside
        // the walk would not have run at all.
        EXPECT_GT(failed, 0);
        EXPECT_EQ(slurp(), saved);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// ---- Results window --------------------------------------------------------------------------------------

TEST(ResultsWindow, KeysTypingAndScrolling)
{
    zdriver d;
    d.step([&] {
        ASSERT_NE(resw_frame(), 0u);
        EXPECT_EQ(pal_getwindowtext(resw_frame()), "Zanto Results");
        EXPECT_EQ(pal_getclassname(resw_pane()), "ZantoSText");
        // The ring has the scroll-back size.
        ASSERT_NE(view_results.ring, nullptr);
        // A hundred lines of output, so that the document is longer than a page and there is room
        // to scroll both ways.
        d.submit("forvalues i = 1/100 {\ndisplay \"line `i'\"\n}");
    });
    d.step([&] {
        // A reference to the live record, as is c to the canvas, so each check below sees the
        // state after the latest key.
        const view_window& w = view_results;
        EXPECT_TRUE(d.results_contain("line 100"));
        const pal_textcanvas& c = pal_canvas_text(resw_pane());
        pal_sendmessage(resw_frame(), WM_KEYDOWN, VK_HOME);
        EXPECT_EQ(w.top, view_firstindex(&w));
        ASSERT_FALSE(c.rows.empty());
        // Positions such as top count from 0 while view_line takes line numbers from 1, hence the
        // + 1.
        const qtx_line* first = view_line(&view_results, view_firstindex(&w) + 1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(c.rows[0].text, qtx_line_text(first));
        pal_sendmessage(resw_frame(), WM_KEYDOWN, VK_END);
        EXPECT_EQ(w.top, w.newest - w.pagelines);
        EXPECT_EQ(c.top, w.top);
        pal_sendmessage(resw_frame(), WM_KEYDOWN, VK_PRIOR);
        EXPECT_EQ(w.top, w.newest - 2 * w.pagelines);
        pal_sendmessage(resw_frame(), WM_KEYDOWN, VK_DOWN);
        EXPECT_EQ(w.top, w.newest - 2 * w.pagelines + 1);
        // Shift+PgDn in the Command window scrolls the Results window.
        press(cmdw_edit(), VK_NEXT, true);
        // Held at the last full page. With newest 130 and 30 page lines, End gives 100, PgUp 70
        // and Down 71; PgDn would give 101 but stops at 100.
        EXPECT_EQ(w.top, w.newest - w.pagelines);
        // A letter typed in the Results window goes to the Command window.
        pal_sendmessage(resw_pane(), WM_CHAR, 'd', 1);
        EXPECT_EQ(text(), "d");
        // A nonzero modalstate keeps the typed x out of the Command window, which still holds only
        // the d. The state is reset before the check so that the rest of the session is not
        // blocked.
        win_state.modalstate = 1;
        pal_sendmessage(resw_frame(), WM_CHAR, 'x', 1);
        win_state.modalstate = 0;
        EXPECT_EQ(text(), "d");
        set_text("");
        d.submit("set linegap 3");
    });
    d.step([&] {
        EXPECT_EQ(view_results.linegap, 3);
        EXPECT_EQ(view_results.lineheight, view_results.charheight + 3);
        EXPECT_EQ(resw_linegap(), 3);
        d.submit("display c(linegap)");
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "3");
        d.submit("set linegap 11");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("11")) << d.results_text();
        // A gap of 11 is refused and the old value 3 stays. The preferences sheet acts differently
        // and brings a number that is too large down to 10.
        EXPECT_EQ(view_results.linegap, 3);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(ResultsWindow, ContextMenuAndCopies)
{
    zdriver d;
    d.step([&] { pal_postmessage(resw_pane(), WM_RBUTTONDOWN, 0, pal_makelparam(10, 10)); });
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->kind, pal_reqkind::menu);
        EXPECT_EQ(pal_getmenustring(r->menu, 0, MF_BYPOSITION), "&Copy\tCtrl+C");
        for (int id : {CMD_COPY, CMD_COPYTABLE, CMD_COPYHTML})
            EXPECT_TRUE(pal_getmenustate(r->menu, static_cast<unsigned>(id), MF_BYCOMMAND) & MF_GRAYED) << id;
        // The cast gives both ids the same unsigned type, which a braced list in a range for
        // needs.
        for (unsigned id : {static_cast<unsigned>(CMD_PRINT), SC_FONT})
            EXPECT_FALSE(pal_getmenustate(r->menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
        EXPECT_EQ(pal_getmenustring(r->menu, CMD_PRINT, MF_BYCOMMAND), "&Print Results...");
        d.answer(0);
    });
    d.step([&] { d.submit("display \"copy me\""); });
    d.step([&] {
        // Select the line by the mouse, then the menu reads "Copy Text".
        view_window& w = view_results;
        long line = -1;
        // The whole line must equal the text, so the echoed command, which also contains it, does
        // not match. With several matches the last one is kept.
        for (long i = view_firstindex(&w); i < w.newest; ++i)
            if (const qtx_line* l = view_line(&w, i + 1); l && std::string(qtx_line_text(l)) == "copy me")
                line = i;
        // Fails both when nothing was found, as line is then -1, and when the line has scrolled
        // off above the pane, where the mouse could not reach it.
        ASSERT_GE(line, w.top);
        const int y = static_cast<int>((line - w.top) * w.lineheight) + 1;
        pal_sendmessage(resw_pane(), WM_LBUTTONDOWN, MK_LBUTTON, pal_makelparam(0, y));
        // The last pixel of the seventh cell, as "copy me" has 7 characters. With cells 8 wide
        // this is x = 55; 56 would already be in the eighth cell.
        pal_sendmessage(resw_pane(), WM_MOUSEMOVE, MK_LBUTTON, pal_makelparam(7 * w.charwidth - 1, y));
        pal_sendmessage(resw_pane(), WM_LBUTTONUP, 0, pal_makelparam(7 * w.charwidth - 1, y));
        ASSERT_TRUE(w.sel.active);
        // The copy acts only while the Results window is the topmost.
        pal_setwindowpos(cmdw_frame(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        // A known text, so that a copy that does nothing can be told from one that works.
        set_clipboard("before");
        resw_command(CMD_COPY);
        EXPECT_EQ(d.clipboard(), "before");
        view_raise(&view_results);
        resw_command(CMD_COPY);
        EXPECT_EQ(d.clipboard(), "copy me");
        pal_postmessage(resw_pane(), WM_RBUTTONDOWN, 0, pal_makelparam(10, 10));
    });
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        // With a selection the first item changes its name and the table copy becomes available;
        // both were otherwise in the first menu.
        EXPECT_EQ(pal_getmenustring(r->menu, 0, MF_BYPOSITION), "&Copy Text\tCtrl+C");
        EXPECT_FALSE(pal_getmenustate(r->menu, CMD_COPYTABLE, MF_BYCOMMAND) & MF_GRAYED);
        d.answer(0);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// ---- General Preferences -----------------------------------------------------------------------------------

TEST(GeneralPreferences, SchemesEnableTheColourControls)
{
    zdriver d;
    d.step([&] { d.post_frame(WM_COMMAND, CMD_GENPREFS); });
    d.step([&] {
        const pal_hwnd sheet = d.dialog();
        ASSERT_NE(sheet, 0u);
        EXPECT_EQ(pal_getwindowtext(sheet), "General Preferences");
        const pal_hwnd page = current_page(sheet);
        EXPECT_EQ(pal_dialogname(page), "RESCOLOR");
        // Black background: fixed, the controls grey.
        EXPECT_FALSE(enabled(page, 1021));
        EXPECT_EQ(sample(page, 0), 0x000000u);
        EXPECT_EQ(sample(page, 1), 0xFFFF00u);
        pal_user_comboselect(pal_getdlgitem(page, 1040), 1);
        // The step ends without answering the sheet, and keep_box() leaves it open for the next
        // one.
        d.keep_box();
    });
    d.step([&] {
        const pal_hwnd page = current_page(d.dialog());
        for (int id : {1021, 1022, 1023, 1025, 1028, 1101, 1102, 1104, 1107, 1116, 1117})
            EXPECT_FALSE(enabled(page, id)) << id;
        // The chosen scheme is already in the live record, before OK or Apply; its index in the
        // list is the scheme's number.
        EXPECT_EQ(view_results.scheme, 1);
        EXPECT_EQ(sample(page, 0), 0xFFFFFFu);
        pal_user_comboselect(pal_getdlgitem(page, 1040), 4);
        d.keep_box();
    });
    d.step([&] {
        const pal_hwnd page = current_page(d.dialog());
        for (int id : {1021, 1022, 1023, 1025, 1028, 1101, 1102, 1104, 1107, 1116, 1117})
            EXPECT_TRUE(enabled(page, id)) << id;
        // Custom 2 starts as the white scheme.
        EXPECT_EQ(sample(page, 0), 0xFFFFFFu);
        EXPECT_EQ(sample(page, 6), 0x0000FFu);
        EXPECT_TRUE(pal_isdlgbuttonchecked(page, 1116));
        // A colour from the dialog.
        pal_user_clickid(page, 1022);
        d.keep_box();
    });
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->kind, pal_reqkind::colour);
        EXPECT_EQ(r->colour->rgb, 0u);  // Result is black in the white scheme
        r->colour->rgb = 0x00336699;    // 0x00BBGGRR
        r->colour->custom[3] = 0x123456;
        d.answer(1);
    });
    d.step([&] {
        const pal_hwnd page = current_page(d.dialog());
        // The dialog's 0x00336699 has red 0x99 in its lowest byte, then green 0x66 and blue 0x33,
        // which makes 0x996633 in the page's order. The custom colour in slot 3 is kept as well,
        // for later use of the dialog.
        EXPECT_EQ(sample(page, 1), 0x996633u);
        EXPECT_EQ(view_results.schemes[4][1].red, 0x99);
        EXPECT_EQ(genpref_customcolours[3], 0x123456u);
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(view_results.scheme, 4);
        // The edited scheme colour has reached the styles.
        EXPECT_EQ(view_results.styles[1].colour, 0x996633u);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(GeneralPreferences, ApplyThenCancelRestores)
{
    zdriver d;
    d.step([&] { d.post_frame(WM_COMMAND, CMD_GENPREFS); });
    d.step([&] {
        const pal_hwnd page = current_page(d.dialog());
        pal_user_comboselect(pal_getdlgitem(page, 1040), 3);
        pal_user_settext(pal_getdlgitem(page, 1030), "25", 2, 2);
        d.keep_box();
    });
    d.step([&] {
        // The window shows the limited value while the sheet is still being edited; the stored
        // setting is looked at only after Apply.
        EXPECT_EQ(view_results.linegap, 10);  // held to 0 to 10
        EXPECT_TRUE(pal_iswindowenabled(pal_getdlgitem(d.dialog(), PAL_IDAPPLY)));
        d.click(PAL_IDAPPLY);
    });
    d.step([&] {
        EXPECT_EQ(settings.linegap, 10);
        EXPECT_EQ(view_results.lineheight, view_results.charheight + 10);
        // Apply is grey again because there is no change left to apply.
        EXPECT_FALSE(pal_iswindowenabled(pal_getdlgitem(d.dialog(), PAL_IDAPPLY)));
        pal_sendmessage(d.dialog(), PSM_SETCURSEL, 3);
        // The pages reuse control ids: 1030 was the line gap on the first page and is the scroll
        // buffer size here. The page has to be fetched again after the switch, or the wrong
        // control would be read.
        const pal_hwnd page = current_page(d.dialog());
        EXPECT_EQ(pal_dialogname(page), "WINDOWING");
        EXPECT_FALSE(pal_iswindowvisible(pal_getdlgitem(page, 1103)));
        EXPECT_EQ(pal_getdlgitemtext(page, 1030), "32000");
        // One step of the arrows is 1000, so 32000 becomes 33000.
        pal_user_updown(pal_getdlgitem(page, 1034), 1);
        pal_user_clickid(page, 1101);
        d.keep_box();
    });
    d.step([&] {
        const pal_hwnd page = current_page(d.dialog());
        EXPECT_EQ(pal_getdlgitemtext(page, 1030), "33000");
        pal_user_settext(pal_getdlgitem(page, 1030), "900000", 6, 6);
        d.keep_box();
    });
    d.step([&] { d.click(PAL_IDAPPLY); });
    d.step([&] {
        EXPECT_EQ(settings.scrollbufsize, 500000);  // held to 10000 to 500000
        EXPECT_TRUE(revw_floating());
        // The Editor page: the Data Editor's three options.
        pal_sendmessage(d.dialog(), PSM_SETCURSEL, 2);
        const pal_hwnd page = current_page(d.dialog());
        EXPECT_EQ(pal_dialogname(page), "EDITOR");
        EXPECT_TRUE(pal_isdlgbuttonchecked(page, 1101));
        pal_user_clickid(page, 1101);
        d.keep_box();
    });
    d.step([&] {
        // The box acts at once, without Apply, and leaves the other two options alone.
        EXPECT_FALSE(win_state.edit_preserve);
        EXPECT_TRUE(win_state.edit_vnames && win_state.edit_labels);
        d.click(IDCANCEL);
    });
    d.step([&] {
        EXPECT_EQ(d.dialog(), 0u);
        // Cancel goes back to the state at the sheet's opening, not to the last Apply: the applied
        // gap of 10 returns to 1, the buffer of 500000 to 32000, and the Review window is docked
        // again.
        EXPECT_EQ(view_results.scheme, 0);
        EXPECT_EQ(view_results.linegap, 1);
        EXPECT_EQ(settings.linegap, 1);
        EXPECT_EQ(settings.scrollbufsize, 32000);
        EXPECT_FALSE(revw_floating());
        EXPECT_FALSE(settings.revwindow);
        EXPECT_TRUE(win_state.edit_preserve);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(GeneralPreferences, InternetBoxesAreTiedAndEmptyFieldsKeepValues)
{
    zdriver d;
    d.step([&] {
        // Set before the sheet opens, so that its fields start out with these values.
        settings.httpproxyhost = "proxy.example";
        settings.httpproxyport = 8080;
        genpref_open(4);
    });
    d.step([&] {
        const pal_hwnd page = current_page(d.dialog());
        EXPECT_EQ(pal_dialogname(page), "NETWORK");
        EXPECT_EQ(pal_getdlgitemtext(page, 1001), "proxy.example");
        // Ticking authentication alone also turns the proxy on, as the next step sees. Unticking
        // the proxy there turns authentication off again, so authentication is never left on
        // without a proxy.
        pal_user_clickid(page, 1102);
        d.keep_box();
    });
    d.step([&] {
        const pal_hwnd page = current_page(d.dialog());
        EXPECT_TRUE(pal_isdlgbuttonchecked(page, 1101));
        EXPECT_TRUE(settings.httpproxy && settings.httpproxyauth);
        pal_user_clickid(page, 1101);
        d.keep_box();
    });
    d.step([&] {
        const pal_hwnd page = current_page(d.dialog());
        EXPECT_FALSE(pal_isdlgbuttonchecked(page, 1102));
        EXPECT_FALSE(settings.httpproxy || settings.httpproxyauth);
        // The host is emptied but the port gets a new number: after OK the host is still the old
        // one while the port has become 3128.
        pal_user_settext(pal_getdlgitem(page, 1001), "", 0, 0);
        pal_user_settext(pal_getdlgitem(page, 1002), "3128", 4, 4);
        d.keep_box();
    });
    d.step([&] { d.click(IDOK); });
    d.step([&] {
        EXPECT_EQ(settings.httpproxyhost, "proxy.example");
        EXPECT_EQ(settings.httpproxyport, 3128);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// ---- Preferences at start-up and exit ------------------------------------------------------------------------

TEST(SessionPreferences, LineGapSchemeAndFloatingSurviveARestart)
{
    zdriver first;
    first.step([&] { first.submit("set linegap 4"); });
    first.step([&] {
        // Written straight into the record, and before the exit that saves it.
        view_results.scheme = 2;
        first.submit("set revwindow float, permanently");
    });
    first.step([&] { first.submit("exit, clear"); });
    EXPECT_EQ(first.run(), 0);
    EXPECT_EQ(first.setting("Reswind", "linegap"), "4");
    EXPECT_EQ(first.setting("Reswind", "scheme"), "2");
    // The second session reads the folder the first one wrote. first is declared earlier and so is
    // destroyed later, after second.
    zdriver::options o;
    o.config_dir = first.config_dir();
    zdriver second(o);
    second.step([&] {
        EXPECT_EQ(view_results.linegap, 4);
        EXPECT_EQ(view_results.scheme, 2);
        // The styles are filled from the restored scheme at start-up, not just its number.
        EXPECT_EQ(view_results.styles[0].colour, 0x000080u);
        EXPECT_TRUE(revw_floating());
        second.submit("display c(linegap)");
    });
    second.step([&] {
        EXPECT_EQ(second.last_line(), "4");
        second.submit("exit, clear");
    });
    EXPECT_EQ(second.run(), 0);
}

}  // namespace
