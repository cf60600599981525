// List boxes and the three kinds of combo box on open dialogs: contents and
// values lists, selection by value, the per-item actions of
// `onselchangelist`, append mode, and the item methods.  Actions append a
// word to the edit field "log".
#include "dlg_window_fixture.h"

namespace {

class ListControlsTest : public DialogWindowTest {
protected:
    std::string log(const std::string& dialog) { return str(dialog + ".main.log.value"); }
    void clear_log(const std::string& dialog) { ASSERT_EQ(call(dialog, "main.log.setvalue \"\""), 0); }
    static int cursel(pal_hwnd h, bool combo)
    {
        return static_cast<int>(pal_sendmessage(h, combo ? CB_GETCURSEL : LB_GETCURSEL));
    }
    static int count(pal_hwnd h, bool combo)
    {
        return static_cast<int>(pal_sendmessage(h, combo ? CB_GETCOUNT : LB_GETCOUNT));
    }
};

const std::string kLists = "LIST shown\nBEGIN\na\nb\nc\nEND\n"
                           "LIST vals\nBEGIN\n1\n2\n3\nEND\n"
                           "LIST acts\nBEGIN\ngaction main.log.append first\ngaction main.log.append second\nEND\n"
                           "LIST words\nBEGIN\nalpha\nbeta\ngamma\nEND\n";
const std::string kLog = "EDIT log 200 150 90 .\n";

TEST_F(ListControlsTest, ListBoxes)
{
    dlg("l", kLists + "DIALOG main\nBEGIN\n" + kLog +
                 "LISTBOX lb 10 10 80 ., contents(shown) values(vals) default(2) "
                 "onselchange(gaction main.log.append changed)\n"
                 "LISTBOX none 100 10 80 60, contents(shown) values(vals) default(9)\n"
                 "LISTBOX per 10 120 80 60, contents(shown) onselchangelist(acts)\n"
                 "LISTBOX w 100 120 80 60, contents(words) ondblclick(gaction main.log.append double)\n"
                 "LISTBOX free 190 120 80 60\n"
                 "END\n");
    ASSERT_EQ(dialog("create l").rc, 0);
    // A list box takes no default: a value kept from an earlier opening.
    ASSERT_EQ(dlg_setmemberstr(obj("l_dlg.main.lb"), "value", "2"), 0);
    ASSERT_EQ(dlg_setmemberstr(obj("l_dlg.main.none"), "value", "9"), 0);
    ASSERT_NE(open("l_dlg"), 0u);
    // The value 2 shows b; the default height is 100.
    const pal_hwnd lb = field("l_dlg.main.lb");
    EXPECT_EQ(count(lb, false), 3);
    EXPECT_EQ(cursel(lb, false), 1);
    EXPECT_EQ(str("l_dlg.main.lb.value"), "2");
    EXPECT_EQ(pal_getplacementrect(lb).height(), 100);
    // Choosing c gives its value 3 and runs onselchange.
    clear_log("l_dlg");
    ASSERT_TRUE(pal_user_listselect(lb, 2));
    pump();
    EXPECT_EQ(str("l_dlg.main.lb.value"), "3");
    EXPECT_EQ(log("l_dlg"), "changed");
    // A value that matches nothing selects the first item.
    EXPECT_EQ(cursel(field("l_dlg.main.none"), false), 0);
    EXPECT_EQ(str("l_dlg.main.none.value"), "1");
    EXPECT_EQ(call("l_dlg", "main.lb.setvalue 3"), 0);
    EXPECT_EQ(cursel(lb, false), 2);
    EXPECT_EQ(call("l_dlg", "main.lb.setvalue zzz"), 0);
    EXPECT_EQ(cursel(lb, false), 0);
    EXPECT_EQ(str("l_dlg.main.lb.value"), "1");
    // Without a values list the shown text is the value.
    const pal_hwnd per = field("l_dlg.main.per");
    // Two actions for three items: the third item runs the second.
    clear_log("l_dlg");
    ASSERT_TRUE(pal_user_listselect(per, 2));
    pump();
    EXPECT_EQ(str("l_dlg.main.per.value"), "c");
    EXPECT_EQ(log("l_dlg"), "second");
    ASSERT_TRUE(pal_user_listselect(per, 0));
    pump();
    EXPECT_EQ(log("l_dlg"), "secondfirst");
    // A double click runs ondblclick.
    const pal_hwnd w = field("l_dlg.main.w");
    clear_log("l_dlg");
    ASSERT_TRUE(pal_user_listselect(w, 1, true));
    pump();
    EXPECT_EQ(log("l_dlg"), "double");

    // delitem takes only an item equal to the argument (in any case).
    EXPECT_EQ(call("l_dlg", "main.w.delitem be"), 0);
    EXPECT_EQ(count(w, false), 3);
    EXPECT_EQ(call("l_dlg", "main.w.delitem BETA"), 0);
    EXPECT_EQ(count(w, false), 2);
    EXPECT_EQ(call("l_dlg", "main.w.clearlist"), 0);
    EXPECT_EQ(count(w, false), 0);
    // additem selects the first item of a list without a selection; with
    // no contents list the item's own text is the value.
    const pal_hwnd free = field("l_dlg.main.free");
    EXPECT_EQ(count(free, false), 0);
    EXPECT_EQ(call("l_dlg", "main.free.additem \"new one\""), 0);
    EXPECT_EQ(call("l_dlg", "main.free.additem two"), 0);
    EXPECT_EQ(cursel(free, false), 0);
    EXPECT_EQ(str("l_dlg.main.free.value"), "new one");
    // clearlist keeps a list box's value.
    EXPECT_EQ(call("l_dlg", "main.lb.clearlist"), 0);
    EXPECT_EQ(count(lb, false), 0);
    EXPECT_EQ(str("l_dlg.main.lb.value"), "1");
    // setvalue with nothing to select fails.
    EXPECT_EQ(call("l_dlg", "main.lb.setvalue 2"), 111);
}

TEST_F(ListControlsTest, ComboBoxKinds)
{
    dlg("c", kLists + "DIALOG main\nBEGIN\n" + kLog +
                 "COMBOBOX dl 10 10 80 ., dropdownlist contents(shown) values(vals) default(3) "
                 "onselchange(gaction main.log.append dl)\n"
                 "COMBOBOX dd 10 40 80 ., dropdown contents(shown) values(vals) "
                 "onselchange(gaction main.log.append dd)\n"
                 "COMBOBOX sm 10 70 80 ., contents(words) default(beta)\n"
                 "COMBOBOX per 100 10 80 ., dropdownlist contents(shown) onselchangelist(acts)\n"
                 "END\n");
    ASSERT_EQ(dialog("create c").rc, 0);
    ASSERT_NE(open("c_dlg"), 0u);
    const pal_hwnd dl = field("c_dlg.main.dl"), dd = field("c_dlg.main.dd"), sm = field("c_dlg.main.sm");
    // The field of the window layer's combo box is the combo box itself.
    EXPECT_EQ(field("c_dlg.main.dl", "cwnd2"), dl);
    EXPECT_EQ(pal_getwindowlong(dl, GWL_STYLE) & 0x3, CBS_DROPDOWNLIST);
    EXPECT_EQ(pal_getwindowlong(dd, GWL_STYLE) & 0x3, CBS_DROPDOWN);
    EXPECT_EQ(pal_getwindowlong(sm, GWL_STYLE) & 0x3, CBS_SIMPLE);
    EXPECT_EQ(pal_getplacementrect(dl).height(), 100);
    EXPECT_EQ(pal_getplacementrect(sm).height(), 20);
    // A drop-down list shows its value's item.
    EXPECT_EQ(cursel(dl, true), 2);
    EXPECT_EQ(pal_getwindowtext(dl), "c");
    EXPECT_EQ(str("c_dlg.main.dl.value"), "3");
    // Its setvalue with no match selects the first item.
    clear_log("c_dlg");
    EXPECT_EQ(call("c_dlg", "main.dl.setvalue nothing"), 0);
    EXPECT_EQ(cursel(dl, true), 0);
    EXPECT_EQ(str("c_dlg.main.dl.value"), "1");
    EXPECT_EQ(log("c_dlg"), "dl");
    EXPECT_EQ(call("c_dlg", "main.dl.setvalue 2"), 0);
    EXPECT_EQ(pal_getwindowtext(dl), "b");
    EXPECT_EQ(str("c_dlg.main.dl.value"), "2");
    // A choice from the list of a drop-down combo box: the item's value.
    clear_log("c_dlg");
    ASSERT_TRUE(pal_user_comboselect(dd, 1));
    pump();
    EXPECT_EQ(str("c_dlg.main.dd.value"), "2");
    EXPECT_EQ(log("c_dlg"), "dd");
    // Typing in it: the text is the value, and onselchange runs.
    clear_log("c_dlg");
    pal_sendmessage(dd, CB_SETEDITSEL, 0, pal_makelparam(-1, -1));
    pal_sendmessage(dd, WM_CHAR, 'x', 1);
    EXPECT_EQ(str("c_dlg.main.dd.value"), "bx");
    EXPECT_EQ(log("c_dlg"), "dd");
    // The simple kind's value is its text.
    EXPECT_EQ(pal_getwindowtext(sm), "beta");
    EXPECT_EQ(str("c_dlg.main.sm.value"), "beta");
    // onselchangelist: the third item runs the second action.
    clear_log("c_dlg");
    ASSERT_TRUE(pal_user_comboselect(field("c_dlg.main.per"), 2));
    pump();
    EXPECT_EQ(log("c_dlg"), "second");
    EXPECT_EQ(call("c_dlg", "main.per.forceselchange"), 0);
    EXPECT_EQ(log("c_dlg"), "secondsecond");

    // delitem takes the first item beginning with the argument; clearlist
    // empties the value.
    EXPECT_EQ(call("c_dlg", "main.sm.delitem GA"), 0);
    EXPECT_EQ(count(sm, true), 2);
    EXPECT_EQ(call("c_dlg", "main.sm.delitem zz"), 111);
    EXPECT_EQ(call("c_dlg", "main.sm.additem delta"), 0);
    EXPECT_EQ(count(sm, true), 3);
    EXPECT_EQ(call("c_dlg", "main.sm.clearlist"), 0);
    EXPECT_EQ(count(sm, true), 0);
    EXPECT_EQ(str("c_dlg.main.sm.value"), "");
    EXPECT_EQ(pal_getwindowtext(sm), "");
    // Text methods work on the editable kinds only.
    EXPECT_EQ(call("c_dlg", "main.sm.append \"one\""), 0);
    EXPECT_EQ(call("c_dlg", "main.sm.prepend \"two \""), 0);
    EXPECT_EQ(str("c_dlg.main.sm.value"), "two one");
    EXPECT_EQ(pal_getwindowtext(sm), "two one");
    EXPECT_EQ(call("c_dlg", "main.dl.append \"x\""), 0);
    EXPECT_EQ(str("c_dlg.main.dl.value"), "2");
    EXPECT_EQ(call("c_dlg", "main.sm.setposition 5 5 60 20"), 0);
    EXPECT_EQ(pal_getplacementrect(sm).width(), 60);
}

TEST_F(ListControlsTest, AppendMode)
{
    dlg("a", kLists + "DIALOG main\nBEGIN\n" + kLog +
                 "COMBOBOX ap 10 10 200 ., dropdown append contents(words) default(word) "
                 "onselchange(gaction main.log.append ran)\n"
                 "END\n");
    ASSERT_EQ(dialog("create a").rc, 0);
    ASSERT_NE(open("a_dlg"), 0u);
    const pal_hwnd ap = field("a_dlg.main.ap");
    EXPECT_EQ(pal_getwindowtext(ap), "word");
    EXPECT_EQ(str("a_dlg.main.ap.value"), "word");
    // A choice from the list is appended after a blank, and runs nothing.
    clear_log("a_dlg");
    ASSERT_TRUE(pal_user_comboselect(ap, 1));
    pump();
    EXPECT_EQ(pal_getwindowtext(ap), "word beta");
    EXPECT_EQ(str("a_dlg.main.ap.value"), "word beta");
    EXPECT_EQ(log("a_dlg"), "");
    ASSERT_TRUE(pal_user_comboselect(ap, 2));
    pump();
    EXPECT_EQ(str("a_dlg.main.ap.value"), "word beta gamma");
    // setvalue replaces the text.
    EXPECT_EQ(call("a_dlg", "main.ap.setvalue \"fresh\""), 0);
    EXPECT_EQ(pal_getwindowtext(ap), "fresh");
    EXPECT_EQ(str("a_dlg.main.ap.value"), "fresh");
    // A method's text is taken as it stands.
    EXPECT_EQ(call("a_dlg", "main.ap.append \" more\""), 0);
    EXPECT_EQ(pal_getwindowtext(ap), "fresh more");
    EXPECT_EQ(str("a_dlg.main.ap.value"), "fresh more");
}

TEST_F(ListControlsTest, DropDownKeys)
{
    dlg("k", kLists + "DIALOG main\nBEGIN\n" +
                 "COMBOBOX dd 10 10 80 ., dropdown contents(shown)\nEND\nOK ok1\nCANCEL can1\n");
    ASSERT_EQ(dialog("create k").rc, 0);
    ASSERT_NE(open("k_dlg"), 0u);
    const pal_hwnd dd = field("k_dlg.main.dd");
    pal_setfocus(dd);
    // Down opens the list; Escape in the open list closes it and the
    // dialog stays.
    pal_sendmessage(dd, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(pal_sendmessage(dd, CB_GETDROPPEDSTATE), 1);
    pal_sendmessage(dd, WM_KEYDOWN, VK_ESCAPE, 1);
    pal_sendmessage(dd, WM_CHAR, 27, 1);
    EXPECT_EQ(pal_sendmessage(dd, CB_GETDROPPEDSTATE), 0);
    EXPECT_TRUE(pal_iswindow(window_));
    // With the list closed Escape cancels the dialog.
    pal_sendmessage(dd, WM_KEYDOWN, VK_ESCAPE, 1);
    pal_sendmessage(dd, WM_CHAR, 27, 1);
    pump();
    EXPECT_FALSE(pal_iswindow(window_));
}

TEST_F(ListControlsTest, ValuesSetBeforeTheWindowsExist)
{
    // PREINIT runs before the windows are made: what it sets is where the
    // windows start.
    dlg("p", kLists + "SCRIPT PREINIT\nBEGIN\nmain.co.setvalue 3\nmain.lb.setvalue 2\nmain.r2.seton\nEND\n" +
                 "DIALOG main\nBEGIN\n"
                 "COMBOBOX co 10 10 80 ., dropdownlist contents(shown) values(vals)\n"
                 "LISTBOX lb 10 40 80 60, contents(shown) values(vals)\n"
                 "RADIO r1 100 10 80 ., first\nRADIO r2 100 30 80 .\nRADIO r3 100 50 80 ., last\n"
                 "END\n");
    ASSERT_EQ(dialog("create p").rc, 0);
    ASSERT_NE(open("p_dlg"), 0u);
    EXPECT_EQ(pal_getwindowtext(field("p_dlg.main.co")), "c");
    EXPECT_EQ(str("p_dlg.main.co.value"), "3");
    EXPECT_EQ(cursel(field("p_dlg.main.lb"), false), 1);
    EXPECT_EQ(pal_sendmessage(field("p_dlg.main.r2"), BM_GETCHECK), BST_CHECKED);
    EXPECT_EQ(pal_sendmessage(field("p_dlg.main.r1"), BM_GETCHECK), BST_UNCHECKED);
    EXPECT_EQ(dbl("p_dlg.main.r2.value"), 1);
}

}  // namespace
