// The variable-list control in a whole program: its field and the
// Variables window's frame around it, always one line high; names chosen in
// the Variables window replace the text of a field for one variable and go
// in at the caret otherwise; F4 and Alt+Down open the drop-down list, whose
// Escape closes it without cancelling the dialog.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dlg_driver_util.h"
#include "support/zdriver.h"

using namespace dlgt;

namespace {

const char* const kFile = "VERSION 8.2\nPOSITION 40 30 400 200\nOK ok1\nCANCEL can1\n"
                          "DIALOG main, label(\"Vars\")\nBEGIN\n"
                          "VARLIST v1 10 10 200 30, label(\"Variables\")\n"
                          "VARNAME v2 10 40 . .\n"
                          "EDIT cnt 10 70 100 .\n"
                          "END\nPROGRAM command\nBEGIN\nput \"display 1\"\nEND\n";

bool list_open()
{
    const pal_hwnd p = varw_droppopup();
    return p && pal_iswindowvisible(p);
}

}  // namespace

TEST(VarlistControl, SizeTargetAndDropDown)
{
    zdriver d;
    d.step([&] { d.submit("set obs 2"); });
    d.step([&] { d.submit("generate price = 1"); });
    d.step([&] { d.submit("generate mpg = 1"); });
    d.step([&] {
        write("t.dlg", kFile);
        d.submit("_dialog show t");
    });
    d.step([&] {
        ASSERT_NE(dialog_window(), 0u);
        // Made 30 high, the control is 20 high; the field sits inside the frame.
        const pal_hwnd f1 = window("t_dlg.main.v1", "cwnd"), frame = window("t_dlg.main.v1", "cwnd2");
        ASSERT_NE(f1, 0u);
        ASSERT_NE(frame, 0u);
        EXPECT_EQ(pal_getclassname(frame), VARW_FIELD_CLASS);
        EXPECT_EQ(place(frame), "10 10 200 20");
        EXPECT_EQ(place(f1), "13 13 176 14");
        EXPECT_EQ(static_cast<pal_hwnd>(pal_getprop(frame, "edit")), f1);
        const auto* pos = static_cast<const std::int32_t*>(dlg_memberblob(obj("t_dlg.main.v1"), "pos"));
        ASSERT_NE(pos, nullptr);
        EXPECT_EQ(pos[3], 20);
        // A width of "." is 210.
        EXPECT_EQ(pal_getplacementrect(window("t_dlg.main.v2", "cwnd2")).width(), 210);
        // setposition keeps it 20 high.
        EXPECT_EQ(call("t_dlg", "main.v1.setposition 20 12 180 44"), 0);
        EXPECT_EQ(place(frame), "20 12 180 20");
        EXPECT_EQ(place(f1), "23 15 156 14");
        // hide reaches the frame through the field.
        ASSERT_EQ(dlg_setmemberdbl(obj("t_dlg.main.v1"), "hidden", 0), 0);
        EXPECT_EQ(call("t_dlg", "main.v1.hide"), 0);
        EXPECT_FALSE(pal_iswindowvisible(frame));
        EXPECT_EQ(call("t_dlg", "main.v1.show"), 0);
        EXPECT_TRUE(pal_iswindowvisible(frame));

        // A list of variables: the name goes in at the caret.
        EXPECT_EQ(call("t_dlg", "main.v1.setvalue \"a b\""), 0);
        pal_setfocus(f1);
        pal_sendmessage(f1, EM_SETSEL, 1, 1);
        varw_target t;
        varw_gettarget(&t);
        EXPECT_STREQ(t.label, "Variables");
        click_variable(1);
        EXPECT_EQ(pal_getwindowtext(f1), "a mpg b");
        EXPECT_EQ(str("t_dlg.main.v1.value"), "a mpg b");
        // One variable: the name replaces the whole text.
        const pal_hwnd f2 = window("t_dlg.main.v2", "cwnd");
        EXPECT_EQ(call("t_dlg", "main.v2.setvalue \"old\""), 0);
        pal_setfocus(f2);
        click_variable(0);
        EXPECT_EQ(pal_getwindowtext(f2), "price");
        EXPECT_EQ(str("t_dlg.main.v2.value"), "price");
        // The selection at focus loss is kept for insert.
        pal_sendmessage(f2, EM_SETSEL, 0, 0);
        pal_setfocus(f1);
        EXPECT_EQ(call("t_dlg", "main.v2.insert \"x\""), 0);
        EXPECT_EQ(str("t_dlg.main.v2.value"), "xprice");
        pal_setfocus(f2);
        pal_user_key(f2, VK_F4);
    });
    d.step([&] {
        EXPECT_TRUE(list_open());
        pal_user_key(window("t_dlg.main.v2", "cwnd"), VK_ESCAPE);
    });
    // Escape closed the list; the dialog stays.
    d.step([&] {
        EXPECT_FALSE(list_open());
        ASSERT_NE(dialog_window(), 0u);
        const pal_hwnd f2 = window("t_dlg.main.v2", "cwnd");
        pal_postmessage(f2, WM_SYSKEYDOWN, VK_DOWN, 1);
        pal_postmessage(f2, WM_SYSKEYUP, VK_DOWN, 1);
    });
    // Alt+Down opens it; Down moves in it and gives it the keys.
    d.step([&] {
        EXPECT_TRUE(list_open());
        EXPECT_EQ(varw_dropselected(), 1);
        pal_user_key(window("t_dlg.main.v2", "cwnd"), VK_DOWN);
    });
    d.step([&] {
        EXPECT_EQ(varw_dropselected(), 2);
        EXPECT_EQ(pal_getfocus(), varw_droppopup());
        pal_user_key(varw_droppopup(), VK_ESCAPE);
    });
    d.step([&] {
        EXPECT_FALSE(list_open());
        ASSERT_NE(dialog_window(), 0u);
        EXPECT_EQ(str("t_dlg.main.v2.value"), "xprice");
        pal_user_key(window("t_dlg.main.v2", "cwnd"), VK_F4);
    });
    // Closing the dialog while its list is open closes the list, which then
    // names no field.
    d.step([&] {
        EXPECT_TRUE(list_open());
        ASSERT_TRUE(pal_user_clickid(dialog_window(), 98));
    });
    d.step([&] {
        EXPECT_EQ(dialog_window(), 0u);
        EXPECT_FALSE(list_open());
        EXPECT_EQ(pal_getwindowlong(varw_droppopup(), GWL_USERDATA), 0);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}
