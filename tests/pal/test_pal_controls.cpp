// Control models: edits, lists, combos, buttons, status bar, toolbar, tabs,
// up-down and list view.
#include <algorithm>

#include "pal_fixture.h"

using namespace paltest;

namespace {

// The tests drive each control in two ways: with messages, as a program would, and with the
// pal_user_ calls, which stand in for a user. Sent messages act at once, while user input goes
// through the queue, so drain() must run before its effects are checked. The parent is a Recorder
// window, so its entries in seen_log show which notifications a control sent and in what order;
// the log is cleared just before the step being observed. State is read back through the control's
// own query messages.
long sel_start(pal_hwnd e)
{
    long a = 0, b = 0;
    pal_sendmessage(e, EM_GETSEL, reinterpret_cast<pal_wparam>(&a), reinterpret_cast<pal_lparam>(&b));
    return a;
}
// EM_GETSEL fills both ends through pointers, lowest first whichever way the selection was made.
// The end is the position after the last selected character.
long sel_end(pal_hwnd e)
{
    long a = 0, b = 0;
    pal_sendmessage(e, EM_GETSEL, reinterpret_cast<pal_wparam>(&a), reinterpret_cast<pal_lparam>(&b));
    return b;
}

TEST_F(PalTest, EditKeepsLimitSelectionAndModifyFlag)
{
    const pal_hwnd t = top();
    const pal_hwnd e = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 10);
    pal_sendmessage(e, EM_LIMITTEXT, 5);
    EXPECT_EQ(pal_sendmessage(e, EM_GETLIMITTEXT), 5);
    // Text set by the program is not a change of the user's.
    pal_setwindowtext(e, "abcdefgh");
    EXPECT_EQ(pal_getwindowtext(e), "abcdefgh");  // the limit is for typing only
    EXPECT_EQ(pal_sendmessage(e, EM_GETMODIFY), 0);
    pal_sendmessage(e, EM_SETSEL, 2, 4);
    EXPECT_EQ(sel_start(e), 2);
    EXPECT_EQ(sel_end(e), 4);
    // Typing replaces the selection; at the limit nothing more goes in.
    pal_setwindowtext(e, "abc");
    pal_sendmessage(e, EM_SETSEL, 3, 3);
    seen_log.clear();
    // Two of the three characters fit: "abc" grows to the limit of 5 with X and Y, and Z is
    // refused.
    pal_user_type(e, "XYZ");
    drain();
    EXPECT_EQ(pal_getwindowtext(e), "abcXY");
    // Setting the text left the flag at 0, so this 1 comes from the typing.
    EXPECT_EQ(pal_sendmessage(e, EM_GETMODIFY), 1);
    EXPECT_EQ(sel_start(e), 5);
    // The parent heard EN_CHANGE twice and EN_MAXTEXT once.
    int changes = 0, maxtext = 0;
    for (const auto& s : seen_log) {
        // The low word of wp is the control's id and the high word the notification code, so other
        // children and other messages are passed over.
        if (s.hwnd != t || s.msg != WM_COMMAND || pal_loword(s.wp) != 10)
            continue;
        changes += pal_hiword(s.wp) == EN_CHANGE;
        maxtext += pal_hiword(s.wp) == EN_MAXTEXT;
    }
    // X and Y each made a change; the refused Z is reported as EN_MAXTEXT instead.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(maxtext, 1);
    // Select all, backspace, undo and undo again (redo).
    pal_sendmessage(e, EM_SETSEL, 0, -1);
    // An end of -1 selects to the end of the text.
    EXPECT_EQ(sel_end(e), 5);
    pal_sendmessage(e, WM_CHAR, 8);
    EXPECT_EQ(pal_getwindowtext(e), "");
    EXPECT_EQ(pal_sendmessage(e, EM_CANUNDO), 1);
    pal_sendmessage(e, EM_UNDO);
    EXPECT_EQ(pal_getwindowtext(e), "abcXY");
    // There is a single undo step that swaps back and forth: the first undo restores "abcXY", the
    // second brings back the empty text on which the read-only checks below depend.
    pal_sendmessage(e, EM_UNDO);
    EXPECT_EQ(pal_getwindowtext(e), "");
    pal_sendmessage(e, EM_SETMODIFY, 0);
    EXPECT_EQ(pal_sendmessage(e, EM_GETMODIFY), 0);
    // A read-only edit refuses typing but takes EM_REPLACESEL.
    pal_sendmessage(e, EM_SETREADONLY, 1);
    pal_sendmessage(e, WM_CHAR, 'q');
    EXPECT_EQ(pal_getwindowtext(e), "");
    // With an empty text and selection the replacement is a plain insertion.
    pal_sendmessage(e, EM_REPLACESEL, 0, reinterpret_cast<pal_lparam>("ok"));
    EXPECT_EQ(pal_getwindowtext(e), "ok");
}

TEST_F(PalTest, EditLinesKeysAndClipboard)
{
    const pal_hwnd t = top();
    const pal_hwnd e = child(t, PAL_EDIT, "", ES_MULTILINE | ES_WANTRETURN, 11, 0, 0, 200, 64);
    pal_setwindowtext(e, "one\r\ntwo\r\nthree");
    EXPECT_EQ(pal_sendmessage(e, EM_GETLINECOUNT), 3);
    EXPECT_EQ(pal_sendmessage(e, EM_LINEINDEX, 2), 10);
    EXPECT_EQ(pal_sendmessage(e, EM_LINEFROMCHAR, 6), 1);
    // EM_LINELENGTH takes a character position, not a line number: 10 lies in "three", which has 5
    // characters.
    EXPECT_EQ(pal_sendmessage(e, EM_LINELENGTH, 10), 5);
    std::string line;
    // The layer's EM_GETLINE fills a std::string through lp, so no buffer size has to be passed.
    pal_sendmessage(e, EM_GETLINE, 1, reinterpret_cast<pal_lparam>(&line));
    EXPECT_EQ(line, "two");
    // Right across a line end is one step; shift extends the selection.
    pal_sendmessage(e, EM_SETSEL, 3, 3);
    pal_sendmessage(e, WM_KEYDOWN, VK_RIGHT);
    // From 3, the end of "one", the caret passes "\r\n" as a whole and lands on 5, the start of
    // "two".
    EXPECT_EQ(sel_start(e), 5);
    // A WM_KEYDOWN sent directly carries no modifiers, so Shift is set in the key state around it
    // and released before the next key.
    pal_setkeystate(VK_SHIFT, true);
    pal_sendmessage(e, WM_KEYDOWN, VK_END);
    pal_setkeystate(VK_SHIFT, false);
    EXPECT_EQ(sel_start(e), 5);
    // End moves the caret to the end of the line, 8, while the anchor stays at 5.
    EXPECT_EQ(sel_end(e), 8);
    pal_sendmessage(e, WM_COPY);
    // The clipboard has to be open for reading and is closed again before the paste below.
    pal_openclipboard(0);
    std::string clip;
    EXPECT_TRUE(pal_getclipboarddata(PAL_CF_TEXT, clip));
    pal_closeclipboard();
    EXPECT_EQ(clip, "two");
    pal_sendmessage(e, EM_SETSEL, 0, 0);
    pal_sendmessage(e, WM_PASTE);
    // Pasting at an empty selection at 0 inserts in front of the old text and removes nothing.
    EXPECT_EQ(pal_getwindowtext(e).substr(0, 6), "twoone");
    // Enter makes a line end in a multi-line edit.
    pal_sendmessage(e, EM_SETSEL, 0, -1);
    pal_sendmessage(e, WM_CHAR, 'a');
    pal_sendmessage(e, WM_CHAR, 13);
    pal_sendmessage(e, WM_CHAR, 'b');
    // The single character 13 is stored as the pair "\r\n".
    EXPECT_EQ(pal_getwindowtext(e), "a\r\nb");
}

TEST_F(PalTest, RichEditConvertsLineEndsAndFinds)
{
    const pal_hwnd t = top();
    const pal_hwnd r = child(t, PAL_RICHEDIT, "", ES_MULTILINE, 12);
    pal_sendmessage(r, EM_EXLIMITTEXT, 0, 30000);
    pal_setwindowtext(r, "sum x\r\nlist x if x>1\r\n");
    // The text is handed back with "\r\n" although the control counts positions with one character
    // per line end.
    EXPECT_EQ(pal_getwindowtext(r), "sum x\r\nlist x if x>1\r\n");
    EXPECT_EQ(pal_sendmessage(r, EM_GETTEXTLENGTHEX, 0), 20);  // "\r" counts once inside
    pal_findtextex f;
    // A maximum of -1 means up to the end of the text.
    f.range = {0, -1};
    f.text = "X";
    // Without FR_MATCHCASE "X" finds the "x" of "sum x" at 4; with it there is no match and the
    // result is -1.
    EXPECT_EQ(pal_sendmessage(r, EM_FINDTEXTEX, FR_DOWN, reinterpret_cast<pal_lparam>(&f)), 4);
    EXPECT_EQ(pal_sendmessage(r, EM_FINDTEXTEX, FR_DOWN | FR_MATCHCASE, reinterpret_cast<pal_lparam>(&f)), -1);
    f.text = "x";
    // Without FR_DOWN the search runs backwards from 20. The second line starts at 6, and its last
    // "x" is 10 further on, at 16, standing as a word because ">" ends it.
    f.range = {20, 0};
    EXPECT_EQ(pal_sendmessage(r, EM_FINDTEXTEX, FR_WHOLEWORD, reinterpret_cast<pal_lparam>(&f)), 16);
    EXPECT_EQ(f.found.max, 17);
    pal_textrange tr;
    // Positions count each line end once: "sum x" and its end take 0 to 5, so "list" is 6 up to
    // 10.
    tr.range = {6, 10};
    pal_sendmessage(r, EM_GETTEXTRANGE, 0, reinterpret_cast<pal_lparam>(&tr));
    EXPECT_EQ(tr.text, "list");
    // EN_CHANGE only with the event mask.
    seen_log.clear();
    pal_sendmessage(r, WM_CHAR, 'z');
    EXPECT_TRUE(messages_of(t, {WM_COMMAND}).empty());
    pal_sendmessage(r, EM_SETEVENTMASK, 0, ENM_CHANGE);
    pal_sendmessage(r, WM_CHAR, 'z');
    EXPECT_FALSE(messages_of(t, {WM_COMMAND}).empty());
    // EN_SELCHANGE with its mask, for every change of the selection and only then.
    seen_log.clear();
    pal_sendmessage(r, EM_SETSEL, 2, 4);
    EXPECT_TRUE(messages_of(t, {WM_NOTIFY}).empty());
    pal_sendmessage(r, EM_SETEVENTMASK, 0, ENM_SELCHANGE);
    pal_sendmessage(r, EM_SETSEL, 1, 3);
    pal_sendmessage(r, EM_SETSEL, 1, 3);
    pal_sendmessage(r, WM_KEYDOWN, VK_RIGHT);
    // Going from 2-4 to 1-3 is one change, setting 1-3 again is none, and the Right key is the
    // second.
    EXPECT_EQ(messages_of(t, {WM_NOTIFY}).size(), 2u);
}

TEST_F(PalTest, AltKeysComeAsSystemKeys)
{
    const pal_hwnd t = top();
    seen_log.clear();
    pal_user_key(t, VK_LEFT, false, false, true);
    pal_msg m;
    std::vector<unsigned> got;
    // The queue is read here instead of with drain() because the messages are to be examined one
    // by one, without being dispatched.
    while (pal_peekmessage(m, 0, PM_REMOVE)) {
        if (m.message == WM_SYSKEYDOWN && m.wparam == VK_LEFT) {
            // The key state follows the messages taken from the queue: Alt reads as down, a
            // negative value, while its key press is being fetched.
            EXPECT_LT(pal_getkeystate(VK_MENU), 0);
        }
        got.push_back(m.message);
    }
    // In order: Alt down, Left down, Left up, Alt up. The last is an ordinary WM_KEYUP, since Alt
    // is no longer held by then.
    EXPECT_EQ(got, (std::vector<unsigned>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_KEYUP}));
    EXPECT_EQ(pal_getkeystate(VK_MENU), 0);
    // The fixed-pitch faces a font list offers.
    const std::vector<std::string> faces = pal_fixedfaces();
    EXPECT_NE(std::find(faces.begin(), faces.end(), "Courier New"), faces.end());
}

TEST_F(PalTest, ListBoxItemsSelectionAndNotifications)
{
    const pal_hwnd t = top();
    // LBS_SORT places the items on insertion, so indexes follow the order Apple, fig, pear and not
    // the order of adding.
    const pal_hwnd l = child(t, PAL_LISTBOX, "", LBS_NOTIFY | LBS_SORT, 20, 0, 0, 100, 80);
    for (const char* s : {"pear", "Apple", "fig"})
        pal_sendmessage(l, LB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(s));
    ASSERT_EQ(pal_sendmessage(l, LB_GETCOUNT), 3);
    std::string s;
    pal_sendmessage(l, LB_GETTEXT, 0, reinterpret_cast<pal_lparam>(&s));
    EXPECT_EQ(s, "Apple");  // sorted without regard to case
    // A start of -1 searches from the first item. "F" matches the beginning of "fig" without
    // regard to case, at index 1.
    EXPECT_EQ(pal_sendmessage(l, LB_FINDSTRING, static_cast<pal_wparam>(-1), reinterpret_cast<pal_lparam>("F")), 1);
    // The exact search wants the whole item, so "fi" is not found although it begins "fig".
    EXPECT_EQ(pal_sendmessage(l, LB_FINDSTRINGEXACT, static_cast<pal_wparam>(-1), reinterpret_cast<pal_lparam>("fi")),
              LB_ERR);
    pal_sendmessage(l, LB_SETITEMDATA, 2, 99);
    EXPECT_EQ(pal_sendmessage(l, LB_GETITEMDATA, 2), 99);
    // A user's click selects and notifies; a double click notifies again.
    seen_log.clear();
    ASSERT_TRUE(pal_user_listselect(l, 2, true));
    drain();
    EXPECT_EQ(pal_sendmessage(l, LB_GETCURSEL), 2);
    std::vector<unsigned> codes;
    for (const auto& x : seen_log)
        if (x.hwnd == t && x.msg == WM_COMMAND && pal_loword(x.wp) == 20)
            codes.push_back(pal_hiword(x.wp));
    // The click also gives the list the focus, which is reported first; then come the selection
    // and the double click.
    EXPECT_EQ(codes, (std::vector<unsigned>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_DBLCLK}));
    // Deleting above the selection moves it.
    pal_sendmessage(l, LB_DELETESTRING, 0);
    // "pear" stays selected, and its index drops from 2 to 1 as "Apple" goes.
    EXPECT_EQ(pal_sendmessage(l, LB_GETCURSEL), 1);
    // Two items are left, so index 7 is refused with LB_ERR and nothing is deleted.
    EXPECT_EQ(pal_sendmessage(l, LB_DELETESTRING, 7), LB_ERR);
}

TEST_F(PalTest, ComboBoxListAndEditParts)
{
    const pal_hwnd t = top();
    const pal_hwnd c = child(t, PAL_COMBOBOX, "", CBS_DROPDOWNLIST, 21);
    for (const char* s : {"s1color", "s2color", "s2mono"})
        pal_sendmessage(c, CB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(s));
    // CB_SELECTSTRING matches by prefix: "s2m" passes over "s2color" and selects index 2, which
    // also becomes the combo's text.
    EXPECT_EQ(pal_sendmessage(c, CB_SELECTSTRING, static_cast<pal_wparam>(-1), reinterpret_cast<pal_lparam>("s2m")), 2);
    EXPECT_EQ(pal_getwindowtext(c), "s2mono");
    seen_log.clear();
    pal_user_comboselect(c, 0);
    drain();
    EXPECT_EQ(pal_getwindowtext(c), "s1color");
    EXPECT_EQ(pal_sendmessage(c, CB_GETCURSEL), 0);
    std::vector<unsigned> codes;
    for (const auto& x : seen_log)
        if (x.hwnd == t && x.msg == WM_COMMAND && pal_loword(x.wp) == 21)
            codes.push_back(pal_hiword(x.wp));
    // The choice is reported while the list is still open: SELCHANGE and SELENDOK come between
    // DROPDOWN and CLOSEUP. Code that acts on one of them depends on this order.
    EXPECT_EQ(codes, (std::vector<unsigned>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    // A drop-down combo keeps typed text.
    const pal_hwnd d = child(t, PAL_COMBOBOX, "", CBS_DROPDOWN, 22);
    pal_user_type(d, "abc");
    drain();
    EXPECT_EQ(pal_getwindowtext(d), "abc");
}

TEST_F(PalTest, ButtonsChecksRadiosAndOwnerDraw)
{
    const pal_hwnd t = top();
    const pal_hwnd cb = child(t, PAL_BUTTON, "check", BS_AUTOCHECKBOX | WS_TABSTOP, 30);
    // WS_GROUP starts a radio group that runs on to the next control with WS_GROUP, so r1 and r2
    // belong together and r3 stands alone. The order of creation therefore matters.
    const pal_hwnd r1 = child(t, PAL_BUTTON, "r1", BS_AUTORADIOBUTTON | WS_GROUP, 31);
    const pal_hwnd r2 = child(t, PAL_BUTTON, "r2", BS_AUTORADIOBUTTON, 32);
    const pal_hwnd r3 = child(t, PAL_BUTTON, "other group", BS_AUTORADIOBUTTON | WS_GROUP, 33);
    // r3 is checked before the clicks so that the test can see it survive them.
    pal_sendmessage(r3, BM_SETCHECK, BST_CHECKED);
    pal_user_click(cb);
    pal_user_click(r1);
    pal_user_click(r2);
    drain();
    EXPECT_EQ(pal_sendmessage(cb, BM_GETCHECK), static_cast<pal_lresult>(BST_CHECKED));
    // Clicking r2 cleared r1, the earlier choice of the same group, and did not reach r3.
    EXPECT_EQ(pal_sendmessage(r1, BM_GETCHECK), static_cast<pal_lresult>(BST_UNCHECKED));
    EXPECT_EQ(pal_sendmessage(r2, BM_GETCHECK), static_cast<pal_lresult>(BST_CHECKED));
    EXPECT_EQ(pal_sendmessage(r3, BM_GETCHECK), static_cast<pal_lresult>(BST_CHECKED));
    // A disabled button cannot be clicked.
    pal_enablewindow(cb, false);
    EXPECT_FALSE(pal_user_click(cb));
    // An owner-drawn button asks its parent to draw it into its drawing list.
    const pal_hwnd od = child(t, PAL_BUTTON, "", BS_OWNERDRAW, 34);
    // The focus moves before the log is cleared, so its redraw is not counted with those of the
    // click.
    pal_setfocus(od);  // a change of focus redraws it too
    seen_log.clear();
    pal_sendmessage(od, BM_CLICK);
    // One click draws the button twice, and both requests reach the parent before the command
    // does.
    EXPECT_EQ(messages_of(t, {WM_DRAWITEM, WM_COMMAND}), (std::vector<unsigned>{WM_DRAWITEM, WM_DRAWITEM, WM_COMMAND}));
}

TEST_F(PalTest, StatusBarToolbarTabsUpDownListView)
{
    const pal_hwnd t = top();
    const pal_hwnd sb =
        pal_createwindow(0, PAL_STATUSBAR, "Ready", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, t, 2);
    pal_sendmessage(sb, SB_SIMPLE, 1);
    // The text of simple mode is kept under its own part number, SB_SIMPLEID.
    pal_sendmessage(sb, SB_SETTEXT, SB_SIMPLEID, reinterpret_cast<pal_lparam>("/home/user"));
    std::string s;
    pal_sendmessage(sb, SB_GETTEXT, SB_SIMPLEID, reinterpret_cast<pal_lparam>(&s));
    EXPECT_EQ(s, "/home/user");
    EXPECT_EQ(pal_sendmessage(sb, SB_ISSIMPLE), 1);
    // The bar was created with a height of 0, so the 20 pixels are its own choice.
    EXPECT_EQ(pal_getwindowrect(sb).height(), 20);

    const pal_hwnd tb = child(t, PAL_TOOLBAR, "", 0, 3);
    std::vector<pal_tbbutton> buttons(2);
    buttons[0].command = 89;
    buttons[1].command = 90;
    buttons[1].state = 0;  // disabled
    // wp gives the number of buttons and lp points to the first, so the two must agree.
    pal_sendmessage(tb, TB_ADDBUTTONS, 2, reinterpret_cast<pal_lparam>(buttons.data()));
    seen_log.clear();
    EXPECT_TRUE(pal_user_toolbar(tb, 89));
    EXPECT_TRUE(pal_user_toolbar(tb, 90));  // posted; refused when it runs
    drain();
    // Both presses were accepted for posting, but only command 89 reached the parent; the disabled
    // 90 was dropped.
    EXPECT_EQ(messages_of(t, {WM_COMMAND}).size(), 1u);
    // Buttons are addressed by command number here, not by position.
    pal_sendmessage(tb, TB_ENABLEBUTTON, 90, 1);
    EXPECT_EQ(pal_sendmessage(tb, TB_ISBUTTONENABLED, 90), 1);

    const pal_hwnd tab = child(t, PAL_TABCONTROL, "", 0, 4);
    for (const char* n : {"Main", "if/in", "Options"}) {
        pal_tcitem it;
        it.text = n;
        // Index 99 lies past the end, so each tab is appended and the three keep the order of the
        // list.
        pal_sendmessage(tab, TCM_INSERTITEM, 99, reinterpret_cast<pal_lparam>(&it));
    }
    EXPECT_EQ(pal_sendmessage(tab, TCM_GETITEMCOUNT), 3);
    // The first tab is current without having been selected.
    EXPECT_EQ(pal_sendmessage(tab, TCM_GETCURSEL), 0);
    pal_user_tabselect(tab, 2);
    drain();
    EXPECT_EQ(pal_sendmessage(tab, TCM_GETCURSEL), 2);

    const pal_hwnd buddy = child(t, PAL_EDIT, "", 0, 5);
    const pal_hwnd ud = child(t, PAL_UPDOWN, "", UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 6);
    // The buddy must be known before the position is set, or the number would have no edit to
    // appear in.
    pal_sendmessage(ud, UDM_SETBUDDY, buddy);
    pal_sendmessage(ud, UDM_SETRANGE32, 0, 10);
    pal_sendmessage(ud, UDM_SETPOS32, 0, 9);
    EXPECT_EQ(pal_getwindowtext(buddy), "9");
    pal_user_updown(ud, 1);
    pal_user_updown(ud, 1);  // clamped at the top of the range
    drain();
    // The first step goes from 9 to 10, and the second stays there.
    EXPECT_EQ(pal_sendmessage(ud, UDM_GETPOS32), 10);
    EXPECT_EQ(pal_getwindowtext(buddy), "10");
    // Arrows without UDS_ARROWKEYS leave the buddy's Up and Down alone; with
    // it, Up and Down in the buddy step them.
    pal_user_key(buddy, VK_DOWN);
    drain();
    EXPECT_EQ(pal_sendmessage(ud, UDM_GETPOS32), 10);
    const pal_hwnd keyed = child(t, PAL_EDIT, "", 0, 8);
    const pal_hwnd ud2 = child(t, PAL_UPDOWN, "", UDS_SETBUDDYINT | UDS_ARROWKEYS, 9);
    pal_sendmessage(ud2, UDM_SETBUDDY, keyed);
    pal_sendmessage(ud2, UDM_SETRANGE32, 0, 10);
    pal_sendmessage(ud2, UDM_SETPOS32, 0, 4);
    pal_user_key(keyed, VK_UP);
    pal_user_key(keyed, VK_UP);
    pal_user_key(keyed, VK_DOWN);
    drain();
    // From 4, two steps up and one down give 5, which is written to the buddy as well.
    EXPECT_EQ(pal_sendmessage(ud2, UDM_GETPOS32), 5);
    EXPECT_EQ(pal_getwindowtext(keyed), "5");

    const pal_hwnd lv = child(t, PAL_LISTVIEW, "", LVS_REPORT | LVS_SINGLESEL, 7);
    pal_lvcolumn col;
    col.text = "Value";
    pal_sendmessage(lv, LVM_INSERTCOLUMN, 0, reinterpret_cast<pal_lparam>(&col));
    for (int i = 0; i < 3; ++i) {
        pal_lvitem it;
        // The mask says which fields of the item are filled in; here only the text counts, besides
        // the index.
        it.mask = LVIF_TEXT;
        it.item = i;
        it.text = std::to_string(i);
        pal_sendmessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<pal_lparam>(&it));
    }
    pal_user_lvselect(lv, 1);
    pal_user_lvselect(lv, 2);
    drain();
    // The search begins after the index given, so -1 covers the whole list. Finding 2 first shows
    // that LVS_SINGLESEL dropped the selection of item 1.
    EXPECT_EQ(pal_sendmessage(lv, LVM_GETNEXTITEM, static_cast<pal_wparam>(-1), LVNI_SELECTED), 2);
    // Nothing after item 2 is selected, so the answer is -1.
    EXPECT_EQ(pal_sendmessage(lv, LVM_GETNEXTITEM, 2, LVNI_SELECTED), -1);
}

// Editing keys of a standard edit, typed as the window system reports them
// (key down with the modifiers held, and the characters they make): each
// case starts from a text with a selection (anchor, caret) and ends with a
// text and a selection.  The visible lines of the multi-line edit: 64 pixels
// at a 16-pixel cell are 4.
TEST_F(PalTest, EditWordAndPageKeys)
{
    // One key press with the modifiers held during it.
    struct key {
        unsigned vk;
        bool shift, ctrl;
    };
    struct row {
        const char* what;
        bool multi;
        const char* text;
        // Both are character positions in text; equal values mean a bare caret.
        long anchor, caret;
        // The keys are pressed in this order on one edit, so a row can test how a second key
        // builds on the first.
        std::vector<key> keys;
        const char* after;
        long from, to;  // the selection after, lowest first
    };
    const unsigned L = VK_LEFT, R = VK_RIGHT, B = VK_BACK, D = VK_DELETE, PU = VK_PRIOR, PD = VK_NEXT;
    // Ctrl+Backspace skips blanks and then the word before them: in "abc def  " it goes from 9
    // back to 4. Ctrl+Delete takes the rest of the word with the blanks after it: at 1 in "abc
    // def" it removes "bc " and leaves "adef". With a selection only the selected text goes.
    // Punctuation also ends a word for Ctrl+Left, which stops at 10 in "display 1+2", before the
    // "2". In the Right and Left row the caret goes 3, 6, 3 and meets its anchor again.
    const std::vector<row> rows = {
        {"Ctrl+Backspace: the word before",
         false,
         "display 1+2 xxx",
         15,
         15,
         {{B, false, true}},
         "display 1+2 ",
         12,
         12},
        {"Ctrl+Backspace: blanks and the word", false, "abc def  ", 9, 9, {{B, false, true}}, "abc ", 4, 4},
        {"Ctrl+Backspace in a word", false, "alpha beta", 8, 8, {{B, false, true}}, "alpha ta", 6, 6},
        {"Ctrl+Backspace at the start", false, "abc", 0, 0, {{B, false, true}}, "abc", 0, 0},
        {"Ctrl+Backspace on a selection", false, "abc def", 1, 3, {{B, false, true}}, "a def", 1, 1},
        {"Ctrl+Delete: the word after", false, "abc def ghi", 4, 4, {{D, false, true}}, "abc ghi", 4, 4},
        {"Ctrl+Delete in a word", false, "abc def", 1, 1, {{D, false, true}}, "adef", 1, 1},
        {"Ctrl+Delete at the end", false, "abc", 3, 3, {{D, false, true}}, "abc", 3, 3},
        {"Ctrl+Left, then a character", false, "display 1+2", 11, 11, {{L, false, true}}, "display 1+2", 10, 10},
        {"Ctrl+Shift+Left twice", false, "sum x y", 7, 7, {{L, true, true}, {L, true, true}}, "sum x y", 4, 7},
        {"Ctrl+Shift+Right", false, "sum x y", 0, 0, {{R, true, true}}, "sum x y", 0, 4},
        {"Ctrl+Shift+Right then Ctrl+Shift+Left",
         false,
         "ab cd ef",
         3,
         3,
         {{R, true, true}, {L, true, true}},
         "ab cd ef",
         3,
         3},
        {"PageDown: the visible lines",
         true,
         "l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5",
         1,
         1,
         {{PD, false, false}},
         "l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5",
         17,
         17},
        {"PageDown past the end", true, "l0\r\nl1\r\nl2", 1, 1, {{PD, false, false}}, "l0\r\nl1\r\nl2", 9, 9},
        {"PageUp: the visible lines",
         true,
         "l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5",
         22,
         22,
         {{PU, false, false}},
         "l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5",
         6,
         6},
        {"Shift+PageUp selects",
         true,
         "l0\r\nl1\r\nl2\r\nl3\r\nl4",
         18,
         18,
         {{PU, true, false}},
         "l0\r\nl1\r\nl2\r\nl3\r\nl4",
         2,
         18},
        {"PageUp on the first line", true, "abc\r\nde", 2, 2, {{PU, false, false}}, "abc\r\nde", 2, 2},
        {"PageDown in a one-line edit", false, "abc", 1, 1, {{PD, false, false}}, "abc", 1, 1},
    };
    pal_setcell(8, 16);
    const pal_hwnd t = top();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new edit for each row keeps undo, selection and text of the previous row out of it.
        const pal_hwnd e =
            child(t, PAL_EDIT, "", r.multi ? ES_MULTILINE | ES_WANTRETURN : ES_AUTOHSCROLL, 30, 0, 0, 200, 64);
        pal_setwindowtext(e, r.text);
        // The anchor goes in wp and the caret in lp; shifted keys move the caret and leave the
        // anchor.
        pal_sendmessage(e, EM_SETSEL, static_cast<pal_wparam>(r.anchor), r.caret);
        for (const key& k : r.keys)
            pal_user_key(e, k.vk, k.shift, k.ctrl, false);
        drain();
        EXPECT_EQ(pal_getwindowtext(e), r.after);
        EXPECT_EQ(sel_start(e), r.from);
        EXPECT_EQ(sel_end(e), r.to);
        pal_destroywindow(e);
    }
}

// Ctrl+Backspace makes the character 127, which types nothing; what it
// deleted comes back with an undo.
TEST_F(PalTest, EditCtrlBackspaceUndoes)
{
    const pal_hwnd t = top();
    const pal_hwnd e = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 31);
    pal_setwindowtext(e, "abc def");
    pal_sendmessage(e, EM_SETSEL, 7, 7);
    pal_user_key(e, VK_BACK, false, true, false);
    // The character is posted behind the key, as it would arrive from the window system. It must
    // neither add text nor replace the undo step that holds "def".
    pal_postmessage(e, WM_CHAR, 127, 1);
    drain();
    EXPECT_EQ(pal_getwindowtext(e), "abc ");
    pal_sendmessage(e, EM_UNDO);
    EXPECT_EQ(pal_getwindowtext(e), "abc def");
}

// A selection a view's field reports moves the edit's selection only while
// the edit holds the text the view showed: text typed since is never undone
// nor is a stale selection applied to it.
TEST_F(PalTest, ViewSelectionMovesOnlyOnTheTextShown)
{
    const pal_hwnd t = top();
    const pal_hwnd e = child(t, PAL_EDIT, "", ES_AUTOHSCROLL, 32);
    pal_setwindowtext(e, "first");
    pal_sendmessage(e, EM_SETSEL, 5, 5);
    // The edit still holds "first", so the report is taken and the whole text is selected.
    pal_user_setsel(e, "first", 0, 5);
    drain();
    pal_user_type(e, "typed");
    drain();
    // The typing replaced the selected text. Had the report been ignored, the caret would still be
    // at 5 and the result "firsttyped".
    EXPECT_EQ(pal_getwindowtext(e), "typed");
    // The view's later report of the older text moves nothing.
    pal_user_setsel(e, "first", 0, 2);
    drain();
    EXPECT_EQ(pal_getwindowtext(e), "typed");
    // The caret stays after "typed". Applying the stale report would have selected 0 to 2, and the
    // next key would have overwritten "ty".
    EXPECT_EQ(sel_start(e), 5);
    EXPECT_EQ(sel_end(e), 5);
}

}  // namespace
