// The programmable dialogs (`window control`, `window dialog`, `wdupdate`)
// and the file choosers `window fopen` and `window fsave`, driven through
// the whole program as a user drives them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pty_console.h"
#include "support/zdriver.h"
#include "zanto/frontend/frontend.h"
#include "zanto/lang/macros.h"
#include "zanto/frontend/menus.h"

namespace {

// Looks a macro up by name and turns a null result into an empty string, so a macro that was not
// set and one set to nothing compare the same here.
std::string macro(const char* name)
{
    const char* v = mac_find(name);
    return v ? v : "";
}

// Controls are numbered from 0 in the order they were declared, whatever their kind: a static
// takes a number just as a button does. The dialog window is asked for anew at each call, so this
// is for use while a dialog is open.
pal_hwnd ctl(int i) { return pal_getdlgitem(wdlg_window(), i); }

// The cast lets the message result be compared with the unsigned BST_ constants.
unsigned checked(int i) { return static_cast<unsigned>(pal_sendmessage(ctl(i), BM_GETCHECK)); }

// A Results line exactly as given (not the echo of a command that holds it).
bool has_line(zdriver& d, const std::string& text)
{
    // The match is on the whole line. An echoed command such as `display "said first"` holds the
    // text as well, but is not equal to it.
    for (const std::string& l : d.results())
        if (l == text)
            return true;
    return false;
}

// Reads a combo box's list in order by asking for the count and then for each index. Empty entries
// are kept, so the lengths can be compared too.
std::vector<std::string> combo_items(pal_hwnd c)
{
    std::vector<std::string> out;
    const long n = static_cast<long>(pal_sendmessage(c, CB_GETCOUNT));
    for (long i = 0; i < n; ++i) {
        std::string s;
        // The lparam carries the address of a std::string here, not of a character buffer as in
        // Win32. The string is made afresh for each item, so no text is carried over from the one
        // before.
        pal_sendmessage(c, CB_GETLBTEXT, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&s));
        out.push_back(s);
    }
    return out;
}

// Closes the dialog as its system menu's Close does.
void close_dialog()
{
    // A failed ASSERT returns from this helper alone. The step that called it goes on.
    ASSERT_NE(wdlg_window(), 0u) << "no dialog is open";
    // The message is posted, not sent, so the dialog is still there when this returns. Checks that
    // it is gone belong in a later step.
    pal_postmessage(wdlg_window(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

// The steps are queued first and carried out by d.run() at the end. What one step submits, clicks
// or closes is looked at in the next, once the program has had its turn. The other driver tests
// here are built the same way.
TEST(Wdlg, EmptyDialogIsPlacedInTheMiddleAndClosingItReturnsZero)
{
    zdriver d;
    // The two dots leave x and y to the default; 100 and 64 are the width and height in dialog
    // units, not pixels.
    d.step([&] { d.submit("wdlg \"Nothing here\" . . 100 64"); });
    d.step([&] {
        const pal_hwnd w = wdlg_window();
        ASSERT_NE(w, 0u);
        EXPECT_EQ(pal_getclassname(w), "ZaDialog");
        EXPECT_EQ(pal_getwindowtext(w), "Nothing here");
        EXPECT_EQ(pal_getparent(w), win_state.desk);
        // The state is 2 while the dialog is up and must be back at 0 once it has closed, as the
        // next step checks.
        EXPECT_EQ(win_modalstate, 2);
        EXPECT_FALSE(cmdw_frame() && pal_iswindowvisible(cmdw_frame())) << "the Command window is hidden";
        // The size in fifths of the base width and eighths of the base height,
        // the position centred on the desk.
        const int pw = 100 * pal_dialogxunit() / 5, ph = 64 * pal_dialogyunit() / 8;
        const pal_rect r = pal_getplacementrect(w);
        EXPECT_EQ(r.width(), pw);
        EXPECT_EQ(r.height(), ph);
        const pal_rect desk = pal_getclientrect(win_state.desk);
        // The width is rounded down to pixels before it is subtracted and halved. With a base unit
        // of 8, 100 * 8 / 5 gives 160, and a desk 1000 wide puts the left edge at 420.
        EXPECT_EQ(r.left, (desk.width() - pw) / 2);
        EXPECT_EQ(r.top, (desk.height() - ph) / 2);
        // Typed lines wait until the dialog is gone.
        d.submit("display \"rc=\" _rc \" x=\" r(x) \" y=\" r(y)");
        close_dialog();
    });
    d.step([&] {
        EXPECT_EQ(wdlg_window(), 0u);
        EXPECT_EQ(win_modalstate, 0);
        EXPECT_TRUE(cmdw_frame() && pal_iswindowvisible(cmdw_frame()));
        // The dialog is gone by now, so its place is worked out again from the same sizes and
        // compared with what r(x) and r(y) kept.
        const pal_rect desk = pal_getclientrect(win_state.desk);
        const int x = (desk.width() - 100 * pal_dialogxunit() / 5) / 2;
        const int y = (desk.height() - 64 * pal_dialogyunit() / 8) / 2;
        EXPECT_TRUE(d.results_contain("rc=0 x=" + std::to_string(x) + " y=" + std::to_string(y))) << d.results_text();
        // A second dialog at the default place stands where the first one was
        // left; a given place is pixels on the desk.
        d.submit("wdlg \"Two\" . 7 10 10");
    });
    d.step([&] {
        const pal_rect r = pal_getplacementrect(wdlg_window());
        const pal_rect desk = pal_getclientrect(win_state.desk);
        // The formula uses the first dialog's width of 100, not this one's 10: x was left as a
        // dot, so the left edge is taken over from where the first dialog stood and is not centred
        // afresh.
        EXPECT_EQ(r.left, (desk.width() - 100 * pal_dialogxunit() / 5) / 2);
        EXPECT_EQ(r.top, 7);
        // Moved by the user: r(x) and r(y) say where it ended.
        pal_user_moveresize(wdlg_window(), pal_rect{30, 40, 30 + r.width(), 40 + r.height()}, false);
        // The line is held back while the dialog is open and runs after the close in the next
        // step. That is why it prints the final place, 30 and 40, and not the place at opening.
        d.submit("display \"x=\" r(x) \" y=\" r(y)");
    });
    d.step([&] { close_dialog(); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("x=30 y=40")) << d.results_text();
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// The last name in a button's declaration is a macro, and clicking the button runs that macro's
// text as a command. The return code decides what follows: 0 leaves the dialog open, 3000 closes
// it and becomes the result of `wdlg`.
TEST(Wdlg, ButtonCommandsRunAndAReturnCodeFrom3000ClosesTheDialog)
{
    zdriver d;
    d.step([&] {
        d.submit("global e \"first\"");
        d.submit("global say `\"display \"said \" \"$e\"\"'");
        d.submit("global done \"exit 3000\"");
        d.submit("global more `\"global e \"second\"\"'");
        d.submit("wdctl button \"&Say\" 5 5 40 12 say");
        d.submit("wdctl button \"Set\" 50 5 40 12 more");
        // The static and the edit field below are both tied to macro e, so one change of e by the
        // Set button has to show in both.
        d.submit("wdctl static e 5 20 80 10");
        d.submit("wdctl edit 5 35 80 12 e");
        d.submit("wdctl button \"Done\" 5 50 40 12 done");
        d.submit("wdlg \"Buttons\" 20 30 120 80");
    });
    d.step([&] {
        ASSERT_NE(wdlg_window(), 0u);
        EXPECT_EQ(pal_getwindowtext(ctl(0)), "Say") << "the & marker is dropped";
        EXPECT_EQ(pal_getwindowtext(ctl(2)), "first");
        EXPECT_EQ(pal_getwindowtext(ctl(3)), "first");
        // The click is by control number: 0 is Say, 1 is Set and 4 is Done, as the static and the
        // edit field take 2 and 3.
        EXPECT_TRUE(pal_user_clickid(wdlg_window(), 0));
    });
    d.step([&] {
        EXPECT_TRUE(has_line(d, "said first")) << d.results_text();
        ASSERT_NE(wdlg_window(), 0u) << "a command that returns 0 leaves the dialog open";
        // A command that changes a macro: the controls show the new value.
        EXPECT_TRUE(pal_user_clickid(wdlg_window(), 1));
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(ctl(2)), "second");
        EXPECT_EQ(pal_getwindowtext(ctl(3)), "second");
        // Submitted before the click on Done, yet run after the dialog has closed, so its output
        // comes from the finished `wdlg`.
        d.submit("display \"x=\" r(x) \" y=\" r(y)");
        EXPECT_TRUE(pal_user_clickid(wdlg_window(), 4));
    });
    d.step([&] {
        EXPECT_EQ(wdlg_window(), 0u);
        EXPECT_TRUE(has_line(d, "r(3000);")) << d.results_text();
        // 20 and 30 are the pixels given to `wdlg`, unchanged because the dialog was not moved.
        EXPECT_TRUE(has_line(d, "x=20 y=30")) << d.results_text();
        // The table was used up: a new dialog is empty.
        d.submit("wdlg \"Empty\" . . 50 50");
    });
    d.step([&] {
        EXPECT_TRUE(pal_children(wdlg_window()).empty());
        close_dialog();
    });
    d.step([&] { d.submit("exit, clear"); });
    EXPECT_EQ(d.run(), 0);
}

// Opening the dialog rewrites the macros into their plain forms: "0.5" becomes "0", "yes" becomes
// "1" and the group's "7" becomes "3". Clicks then keep control and macro in step.
TEST(Wdlg, CheckBoxesAndRadioGroupsKeepTheirMacros)
{
    zdriver d;
    d.step([&] {
        d.submit("global c \"0.5\"");
        d.submit("global k \"yes\"");
        d.submit("global r \"7\"");
        d.submit("wdctl check \"Half\" 5 5 60 10 c");
        d.submit("wdctl check \"Yes\" 5 15 60 10 k left");
        // `radbegin` and `radend` mark the ends of a group that shares one macro. The macro holds
        // the position of the chosen button counted from 1, so controls 2, 3 and 4 stand for "1",
        // "2" and "3".
        d.submit("wdctl radbegin \"A\" 5 30 40 10 r");
        d.submit("wdctl radio \"B\" 5 40 40 10 r");
        d.submit("wdctl radend \"C\" 5 50 40 10 r");
        d.submit("wdlg \"Choices\" . . 100 80");
    });
    d.step([&] {
        // "0.5" begins with "0": unchecked; "yes" counts as checked.
        EXPECT_EQ(checked(0), BST_UNCHECKED);
        EXPECT_EQ(macro("c"), "0");
        EXPECT_EQ(checked(1), BST_CHECKED);
        EXPECT_EQ(macro("k"), "1");
        EXPECT_NE(pal_getwindowlong(ctl(1), GWL_STYLE) & 0x20, 0) << "left text";
        // 7 is held to the three buttons of the group.
        EXPECT_EQ(checked(2), BST_UNCHECKED);
        EXPECT_EQ(checked(3), BST_UNCHECKED);
        EXPECT_EQ(checked(4), BST_CHECKED);
        EXPECT_EQ(macro("r"), "3");
        // Three clicks in one step: both check boxes flip, and the choice in the group moves from
        // the third button to the first.
        pal_user_clickid(wdlg_window(), 0);
        pal_user_clickid(wdlg_window(), 1);
        pal_user_clickid(wdlg_window(), 2);
    });
    d.step([&] {
        EXPECT_EQ(checked(0), BST_CHECKED);
        EXPECT_EQ(macro("c"), "1");
        EXPECT_EQ(checked(1), BST_UNCHECKED);
        EXPECT_EQ(macro("k"), "0");
        EXPECT_EQ(checked(2), BST_CHECKED);
        EXPECT_EQ(checked(3), BST_UNCHECKED);
        EXPECT_EQ(checked(4), BST_UNCHECKED);
        EXPECT_EQ(macro("r"), "1");
        pal_user_clickid(wdlg_window(), 3);
    });
    d.step([&] {
        // Control 3 is the group's second button, hence "2". The button chosen before must lose
        // its mark.
        EXPECT_EQ(macro("r"), "2");
        EXPECT_EQ(checked(2), BST_UNCHECKED);
        EXPECT_EQ(checked(3), BST_CHECKED);
        close_dialog();
    });
    d.step([&] {
        // An empty group macro counts as the first button.
        d.submit("global r \"\"");
        d.submit("wdctl radbegin \"A\" 5 30 40 10 r");
        d.submit("wdctl radend \"B\" 5 40 40 10 r");
        d.submit("wdlg \"Again\" . . 100 80");
    });
    d.step([&] {
        // Numbering starts again at 0 for the new dialog, so control 0 is now the group's first
        // button.
        EXPECT_EQ(checked(0), BST_CHECKED);
        EXPECT_EQ(macro("r"), "1");
        close_dialog();
    });
    d.step([&] { d.submit("exit, clear"); });
    EXPECT_EQ(d.run(), 0);
}

// The first macro named supplies the list and the one after the sizes receives the choice.
// `mcombo` adds each choice to what is already there, while `scombo` replaces it.
TEST(Wdlg, CombosFillFromTheListMacroAndAccumulatingKindsAppend)
{
    zdriver d;
    d.step([&] {
        d.submit("global L \"a b\"");
        d.submit("global C \"x,y z,,w,\"");
        d.submit("global v \"\"");
        d.submit("global s \"start\"");
        d.submit("wdctl mcombo L 5 5 80 60 v");
        // With parse(,) the list is cut at commas alone, so "y z" stays one entry. Without the
        // option, as for L, blanks separate the entries.
        d.submit("wdctl scombo C 5 70 80 60 s parse(,)");
        // The macro t has not been set in this test; the dialog must open all the same.
        d.submit("wdctl ssimple L 90 5 80 60 t");
        d.submit("wdlg \"Lists\" . . 200 140");
    });
    d.step([&] {
        EXPECT_EQ(combo_items(ctl(0)), (std::vector<std::string>{"a", "b"}));
        // Cut at the separator; an empty piece between two is kept, none after the last.
        EXPECT_EQ(combo_items(ctl(1)), (std::vector<std::string>{"x", "y z", "", "w"}));
        EXPECT_EQ(pal_getwindowtext(ctl(1)), "start");
        // The low two bits of the style hold the combo box type, so the mask drops the other style
        // flags before comparing.
        EXPECT_EQ(pal_getwindowlong(ctl(0), GWL_STYLE) & 3, static_cast<pal_lparam>(CBS_DROPDOWN));
        EXPECT_EQ(pal_getwindowlong(ctl(2), GWL_STYLE) & 3, static_cast<pal_lparam>(CBS_SIMPLE));
        pal_user_comboselect(ctl(0), 0);
    });
    d.step([&] {
        // An accumulating box puts a blank before each choice, even the first: "" becomes " a",
        // and the next choice makes it " a b".
        EXPECT_EQ(pal_getwindowtext(ctl(0)), " a");
        pal_user_comboselect(ctl(0), 1);
        pal_user_comboselect(ctl(1), 1);
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(ctl(0)), " a b");
        EXPECT_EQ(macro("v"), " a b");
        EXPECT_EQ(macro("s"), "y z") << "a plain combo box takes the choice as it is";
        // Typing goes to the macro as it happens.
        pal_sendmessage(ctl(1), CB_SETEDITSEL, 0, pal_makelparam(3, 3));
        pal_user_char(ctl(1), '!');
    });
    d.step([&] {
        // The empty selection at 3 stands just behind the three characters of "y z", so the typed
        // character is added at the end and overwrites nothing.
        EXPECT_EQ(macro("s"), "y z!");
        close_dialog();
    });
    d.step([&] { d.submit("exit, clear"); });
    EXPECT_EQ(d.run(), 0);
}

// The options `default`, `help` and `escape` tie a button to Enter, F1 and Escape. The codes 3001
// and 3002 differ so that the result tells which button closed the dialog.
TEST(Wdlg, EditFieldsAndTheKeys)
{
    zdriver d;
    d.step([&] {
        d.submit("global e \"hello\"");
        d.submit("global p \"\"");
        d.submit("global ok \"exit 3001\"");
        d.submit("global no \"exit 3002\"");
        d.submit("global hl `\"display \"help pressed\"\"'");
        d.submit("wdctl edit 5 5 80 12 e maxlen 8");
        d.submit("wdctl edit 5 20 80 12 p password");
        // The static takes number 2 although Tab passes over it. The buttons are therefore 3, 4
        // and 5.
        d.submit("wdctl static e 5 35 80 10 blackframe");
        d.submit("wdctl button \"OK\" 5 50 40 12 ok default");
        d.submit("wdctl button \"Help\" 50 50 40 12 hl help");
        d.submit("wdctl button \"Cancel\" 95 50 40 12 no escape");
        d.submit("wdlg \"Keys\" . . 150 80");
    });
    d.step([&] {
        const pal_hwnd e = ctl(0);
        EXPECT_EQ(pal_getclassname(e), PAL_RICHEDIT);
        EXPECT_EQ(pal_getwindowtext(e), "hello");
        EXPECT_EQ(pal_getfocus(), e) << "the first control of the tab order has the focus";
        EXPECT_NE(pal_getwindowlong(ctl(1), GWL_STYLE) & ES_PASSWORD, 0);
        // Number 300 lies just past the numbers of declared controls, which run from 0 to 299 at
        // most, so the frame cannot be mistaken for one of them.
        EXPECT_NE(pal_getdlgitem(wdlg_window(), 300), 0u) << "the edit field's frame";
        EXPECT_EQ(pal_getwindowlong(ctl(3), GWL_STYLE) & BS_TYPEMASK, static_cast<pal_lparam>(BS_DEFPUSHBUTTON));
        // Typing stores the text at once, within the maximum length.
        pal_user_settext(e, "hello world", 11, 11);
        pal_user_key(e, VK_TAB);
    });
    d.step([&] {
        // The limit of 8 counts the blank: of "hello world" the five letters, the blank and "wo"
        // remain.
        EXPECT_EQ(macro("e"), "hello wo");
        EXPECT_EQ(pal_getfocus(), ctl(1)) << "Tab moves on";
        pal_user_type(ctl(1), "secret");
        // Tab past the last control wraps to the first; statics are skipped.
        pal_user_key(ctl(1), VK_TAB);
        // Each key goes to the control that should have the focus by then. The path is 1, 3, 4, 5
        // and back to 0, which works out only if the static is skipped.
        pal_user_key(ctl(3), VK_TAB);
        pal_user_key(ctl(4), VK_TAB);
        pal_user_key(ctl(5), VK_TAB);
    });
    d.step([&] {
        EXPECT_EQ(macro("p"), "secret");
        EXPECT_EQ(pal_getfocus(), ctl(0));
        // Starting at -1 makes a message that fills in nothing show up as a failure, since 0 is a
        // valid answer for the start.
        long a = -1, b = -1;
        pal_sendmessage(ctl(0), EM_GETSEL, reinterpret_cast<pal_wparam>(&a), reinterpret_cast<pal_lparam>(&b));
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 8) << "an edit field reached by Tab has its text selected";
        // F1 presses the help button; the dialog stays.
        pal_user_key(ctl(0), VK_F1);
    });
    d.step([&] {
        EXPECT_TRUE(has_line(d, "help pressed")) << d.results_text();
        // Enter in an edit field presses the default button.
        pal_user_key(ctl(0), VK_RETURN);
    });
    d.step([&] {
        EXPECT_EQ(wdlg_window(), 0u);
        EXPECT_EQ(d.last_line(), "r(3001);") << d.results_text();
        // The first dialog used up its controls, so they are declared again. The macros e and no
        // are still set and need no new definition.
        d.submit("wdctl edit 5 5 80 12 e");
        d.submit("wdctl button \"Cancel\" 95 50 40 12 no escape");
        d.submit("wdlg \"Esc\" . . 150 80");
    });
    // Escape is typed in the edit field, not on the button, and must still reach the button
    // declared with `escape`.
    d.step([&] { pal_user_key(ctl(0), VK_ESCAPE); });
    d.step([&] {
        EXPECT_EQ(wdlg_window(), 0u);
        EXPECT_EQ(d.last_line(), "r(3002);") << d.results_text();
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// What is refused and what still works under an open dialog. A second `wdlg` and any `wdctl` fail,
// `wdupdate` succeeds, and the failing codes are below 3000 and so do not close the dialog.
TEST(Wdlg, WhileADialogIsOpen)
{
    zdriver d;
    d.step([&] {
        d.submit("global again `\"wdlg \"Again\" . . 10 10\"'");
        d.submit("global decl \"wdctl clear\"");
        d.submit("global up \"wdupdate\"");
        d.submit("wdctl button \"Again\" 5 5 40 12 again");
        d.submit("wdctl button \"Declare\" 5 20 40 12 decl");
        d.submit("wdctl button \"Update\" 5 35 40 12 up");
        d.submit("wdlg \"Open\" . . 100 80");
    });
    d.step([&] {
        // The frame refuses to close, the other windows hand on the focus.
        d.post_frame(WM_CLOSE);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "You must exit the dialog box first.");
        // The box lies on top of the dialog and has to be answered before the dialog can be used
        // again.
        d.answer(IDOK);
    });
    d.step([&] {
        // The Command window's edit field is given the focus on purpose; it must end up on a
        // control inside the dialog.
        pal_setfocus(cmdw_edit());
        EXPECT_TRUE(pal_ischild(wdlg_window(), pal_getfocus()));
        // The clicks run `wdlg`, `wdctl clear` and `wdupdate` in that order, giving the two
        // messages checked below and nothing from the third.
        pal_user_clickid(wdlg_window(), 0);
        pal_user_clickid(wdlg_window(), 1);
        pal_user_clickid(wdlg_window(), 2);
    });
    d.step([&] {
        EXPECT_TRUE(has_line(d, "There is already a dialog on the screen")) << d.results_text();
        EXPECT_TRUE(has_line(d, "You cannot define dialog controls while a dialog is on the screen"));
        EXPECT_FALSE(has_line(d, "There is no dialog to update."));
        ASSERT_NE(wdlg_window(), 0u);
        // The button that fails with 198 is pressed once more so that its code is the last one.
        // Otherwise the successful `wdupdate` would have been the last button command before the
        // close.
        pal_user_clickid(wdlg_window(), 0);
    });
    d.step([&] { close_dialog(); });
    d.step([&] {
        // The last button command's code is the result.
        EXPECT_EQ(d.last_line(), "r(198);") << d.results_text();
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// Lines that fail, each with its message and return code.
TEST(Wdlg, ErrorsOfTheCommands)
{
    struct error_case {
        const char* line;
        // Looked for anywhere in the Results text.
        const char* message;
        // Must equal the last Results line exactly. It is printed because the commands are run
        // without `capture`.
        const char* rc;
    };
    const std::vector<error_case> cases = {
        {"wdupdate", "There is no dialog to update.", "r(651);"},
        {"window dialog update", "There is no dialog to update.", "r(651);"},
        {"wdlg", "You must specify a title for the dialog", "r(198);"},
        {"wdlg \"T\" . . 10", "invalid syntax", "r(198);"},
        {"wdlg \"T\" a . 10 10", "a not found", "r(111);"},
        {"wdlg \"T\" . . 10 10 extra", "extra not allowed", "r(101);"},
        {"wdctl", "invalid syntax", "r(198);"},
        {"wdctl bogus", "bogus not allowed", "r(101);"},
        {"wdctl clear now", "now not allowed", "r(101);"},
        {"wdctl check", "invalid syntax", "r(198);"},
        {"wdctl check \"L\" 1 2 x 4 m", "x not found", "r(111);"},
        {"wdctl check \"L\" 1 2 3 4", "nothing found where name expected", "r(198);"},
        {"wdctl check \"L\" 1 2 3 4 1m", "1m invalid name", "r(198);"},
        {"wdctl check \"L\" 1 2 3 4 m default", "default not allowed", "r(101);"},
        {"wdctl button \"B\" 1 2 3 4 m default default", "default already defined", "r(110);"},
        {"wdctl static s 1 2 3 4 bold", "bold not allowed", "r(101);"},
        {"wdctl scombo L 1 2 3 4 v parse(ab)", "parse(ab) not allowed", "r(101);"},
        {"window control edit 1 2 3 4 e maxlen x", "x not found", "r(111);"},
        {"window fopen", "invalid syntax", "r(198);"},
        {"window fopen 1f \"T\" \"All|*.*\"", "1f invalid name", "r(198);"},
        {"window fopen f \"T\"", "invalid syntax", "r(198);"},
        {"window fsave f \"T\" \"All|*.*\" dta more", "more not allowed", "r(101);"},
    };
    zdriver d;
    for (const auto& c : cases) {
        // The case is captured by value, so each step carries its own copy until run() reaches it.
        d.step([&d, c] { d.submit(c.line); });
        d.step([&d, c] {
            SCOPED_TRACE(c.line);
            EXPECT_TRUE(d.results_contain(c.message)) << d.results_text();
            EXPECT_EQ(d.last_line(), c.rc) << d.results_text();
        });
    }
    // The 301st control; a failed declaration adds nothing.
    d.step([&] {
        std::FILE* f = std::fopen((d.work_dir() + "/many.do").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The loop from 2 to 300 declares 299 statics. With the button submitted below they make
        // 300, the full table.
        std::fputs("quietly forvalues i = 2/300 {\n  wdctl static s 0 0 1 1\n}\n", f);
        std::fclose(f);
        d.submit("wdctl button \"B\" 1 2 3 4 m default");
        d.submit("do many.do");
    });
    d.step([&] { d.submit("wdctl static s 0 0 1 1"); });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("too many dialog controls")) << d.results_text();
        EXPECT_EQ(d.last_line(), "r(1000);");
        d.submit("wdctl clear");
        d.submit("wdctl button \"B\" 1 2 3 4 m default");
        d.submit("display \"cleared \" _rc");
    });
    // Declaring a `default` button a second time would fail with "default already defined" if the
    // clear had left the first one on record.
    d.step([&] {
        EXPECT_TRUE(d.results_contain("cleared 0")) << "clear forgets the default button too";
        d.submit("wdctl clear");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// Both choosers put the chosen path into the named macro. The request is examined while it is
// pending, then answered with 0 for Cancel or 1 for accept.
TEST(Wdlg, FileChoosersStoreTheChosenFile)
{
    zdriver d;
    d.step([&] {
        // An empty file is enough, as the chooser asks only that the file exist.
        std::FILE* f = std::fopen((d.work_dir() + "/there.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        d.submit("global f \"old.txt\"");
        // `capture` leaves the failure code of a cancelled chooser in `_rc`. The filter text
        // alternates descriptions and patterns, and the last word is the default extension.
        d.submit("capture window fopen f \"Open a file\" \"Text (*.txt)|*.txt|All (*.*)|*.*\" txt");
    });
    d.step([&] {
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->kind, pal_reqkind::open);
        EXPECT_EQ(r->file->title, "Open a file");
        // The macro's present value is offered as the starting file name.
        EXPECT_EQ(r->file->file, "old.txt");
        EXPECT_EQ(r->file->defext, "txt");
        EXPECT_EQ(r->file->filterindex, 1);
        EXPECT_EQ(r->file->filters,
                  (std::vector<std::pair<std::string, std::string>>{{"Text (*.txt)", "*.txt"}, {"All (*.*)", "*.*"}}));
        EXPECT_NE(r->file->flags & OFN_FILEMUSTEXIST, 0u);
        EXPECT_NE(r->file->flags & OFN_HIDEREADONLY, 0u);
        EXPECT_EQ(r->file->flags & OFN_OVERWRITEPROMPT, 0u);
        d.answer(0);
    });
    d.step([&] {
        EXPECT_EQ(macro("f"), "") << "Cancel empties the macro";
        d.submit("display \"rc=\" _rc");
        d.submit("capture window fsave f \"Save\" \"All|*.*\"");
    });
    d.step([&] {
        // 601 is the code left by the cancelled `window fopen`.
        EXPECT_TRUE(d.results_contain("rc=601"));
        ASSERT_NE(d.box(), nullptr);
        ASSERT_EQ(d.box()->kind, pal_reqkind::save);
        // The save chooser, too, takes only an existing file.
        d.box()->file->file = d.work_dir() + "/new.txt";
        d.answer(1);
    });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        EXPECT_EQ(d.box()->kind, pal_reqkind::msgbox);
        EXPECT_NE(d.box_text().find("File not found."), std::string::npos) << d.box_text();
        d.answer(IDOK);
    });
    d.step([&] {
        // After the message is answered the chooser comes back by itself, without a new command,
        // until an existing file is picked.
        ASSERT_NE(d.box(), nullptr);
        ASSERT_EQ(d.box()->kind, pal_reqkind::save);
        d.box()->file->file = d.work_dir() + "/there.txt";
        d.answer(1);
    });
    d.step([&] {
        EXPECT_EQ(macro("f"), d.work_dir() + "/there.txt");
        d.submit("display \"rc=\" _rc");
    });
    d.step([&] {
        EXPECT_EQ(d.last_line(), "rc=0");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// At a terminal no dialog can be shown: the note and where it can be seen.
TEST(Wdlg, TheConsoleNamesTheWebPage)
{
    // This test runs the program in a terminal, not through the driver. Seeing the "." row first
    // makes sure the prompt is there before anything is typed.
    ptytest::pty_console z;
    ASSERT_TRUE(z.started());
    ASSERT_TRUE(z.wait_row(".")) << z.dump();
    ASSERT_TRUE(z.run("wdctl button \"B\" 1 1 10 10 b")) << z.dump();
    ASSERT_TRUE(z.run("wdlg \"T\" . . 50 50")) << z.dump();
    EXPECT_TRUE(z.wait_line("request ignored due to batch mode", 5)) << z.dump();
    EXPECT_TRUE(z.wait_line("(the dialog shows in the browser page of zanto --web)", 5)) << z.dump();
    // A value is set beforehand to show that a chooser which cannot be shown leaves the macro
    // alone, unlike Cancel, which empties it.
    ASSERT_TRUE(z.run("global f \"kept\"")) << z.dump();
    ASSERT_TRUE(z.run("window fopen f \"Open\" \"All|*.*\"")) << z.dump();
    EXPECT_TRUE(z.wait_line("(the file dialog shows in the browser page of zanto --web)", 5)) << z.dump();
    ASSERT_TRUE(z.run("display \"$f\"")) << z.dump();
    EXPECT_TRUE(z.wait_line("kept", 5)) << z.dump();
    z.type("exit\r");
    EXPECT_EQ(z.wait_exit(), 0);
}

}  // namespace
