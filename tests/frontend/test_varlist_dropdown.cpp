// The drop-down variable list over a plain field: its rows, where it opens,
// the busy boxes, choosing in one-variable and varlist fields, and typed
// characters reaching the field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/zdriver.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/pal/pal_canvas.h"

namespace {

int shown_rows()
{
    int n = 0;
    for (const pal_drawop& op : pal_canvas_draw(varw_droplist()).ops)
        n += op.kind == pal_drawkind::text;
    return n;
}

pal_hwnd edit = 0;
void into_edit(const char* text, pal_hwnd w)
{
    pal_sendmessage(w, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(text));
}

// A variable field: the frame with its button and a text field, the target.
pal_hwnd make_field(varw_dropcontrol& ctl, int y)
{
    const pal_hwnd frame = pal_createwindow(0, VARW_FIELD_CLASS, "", WS_VISIBLE, 100, y, 200, 22, 0, 7,
                                            reinterpret_cast<pal_lparam>(&ctl));
    edit = pal_createwindow(0, PAL_EDIT, "", WS_CHILD | WS_VISIBLE, 2, 2, 176, 18, frame, 8);
    pal_setprop(frame, "edit", static_cast<pal_lparam>(edit));
    varw_target t;
    std::strcpy(t.label, "Variables:");
    t.callback = into_edit;
    t.window = edit;
    varw_settarget(&t);
    return frame;
}

TEST(VarlistDropdown, RowsPlacementAndChoosing)
{
    zdriver d;
    d.step([&] { d.submit("set obs 1"); });
    d.step([&] { d.submit("forvalues i = 1/3 { \n generate v`i' = 1 \n }"); });
    d.step([&] {
        varw_dropcontrol ctl;
        ctl.varname = 1;
        const pal_hwnd field = make_field(ctl, 100);
        ASSERT_EQ(varw_dropdown(field), 1);
        EXPECT_TRUE(pal_iswindowvisible(varw_droppopup()));
        EXPECT_EQ(shown_rows(), 3);
        EXPECT_EQ(varw_dropselected(), 1);
        const pal_rect fr = pal_getwindowrect(field), pr = pal_getwindowrect(varw_droppopup());
        EXPECT_EQ(pr.top, fr.bottom);  // below the field
        // A "(" typed while it is open lands in the field; Down moves the selection.
        pal_sendmessage(varw_droppopup(), WM_CHAR, '(', 1);
        EXPECT_EQ(pal_getwindowtext(edit), "(");
        pal_sendmessage(varw_droppopup(), WM_KEYDOWN, VK_DOWN, 1);
        EXPECT_EQ(varw_dropselected(), 2);
        // Enter chooses: a one-variable field closes the list.
        pal_sendmessage(varw_droppopup(), WM_KEYDOWN, VK_RETURN, 1);
        EXPECT_EQ(pal_getwindowtext(edit), "( v2");
        EXPECT_FALSE(pal_iswindowvisible(varw_droppopup()));
        pal_destroywindow(field);
        d.submit("forvalues i = 4/50 { \n generate v`i' = 1 \n }");
    });
    d.step([&] {
        varw_dropcontrol ctl;  // a varlist field
        const pal_hwnd field = make_field(ctl, 740);
        ASSERT_EQ(varw_dropdown(field), 1);
        EXPECT_EQ(shown_rows(), 10);
        EXPECT_EQ(pal_getprop(varw_droplist(), "scrollmax"), 49);
        const pal_rect fr = pal_getwindowrect(field), pr = pal_getwindowrect(varw_droppopup());
        EXPECT_EQ(pr.bottom, fr.top);  // near the screen's bottom: above the field
        // A click chooses; the list stays open for more names.
        pal_sendmessage(varw_droplist(), WM_MOUSEMOVE, 0, pal_makelparam(5, 5));
        pal_sendmessage(varw_droplist(), WM_LBUTTONUP, 0, pal_makelparam(5, 5));
        EXPECT_EQ(pal_getwindowtext(edit), " v1");
        EXPECT_TRUE(pal_iswindowvisible(varw_droppopup()));
        // End selects the last variable and scrolls to it.
        pal_sendmessage(varw_droppopup(), WM_KEYDOWN, VK_END, 1);
        EXPECT_EQ(varw_dropselected(), 50);
        EXPECT_EQ(pal_getprop(varw_droplist(), "scrollpos"), 40);
        // A click outside closes it.
        pal_sendmessage(varw_droplist(), WM_MOUSELEAVE);
        pal_sendmessage(varw_droplist(), WM_LBUTTONDOWN, 1, pal_makelparam(500, 500));
        EXPECT_FALSE(pal_iswindowvisible(varw_droppopup()));
        // While a command runs it does not open (the box is answered by the
        // next step, inside its wait), unless --more-- waits.
        interp_state.busy = true;
        EXPECT_EQ(varw_dropdown(field), 0);
        con_setmorewait(true);
        EXPECT_EQ(varw_dropdown(field), 1);
        con_setmorewait(false);
        interp_state.busy = false;
        pal_showwindow(varw_droppopup(), SW_HIDE);
        pal_destroywindow(field);
        d.submit("drop _all");
    });
    // Runs inside the busy box's wait in the step above.
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Zanto is busy and unable to display the Variables list.\n\r\n"
                                "Please wait until the command or do-file has completed and try again.");
        d.answer(IDOK);
    });
    d.step([&] {
        varw_dropcontrol ctl;
        const pal_hwnd field = make_field(ctl, 100);
        const auto beeps = pal_beepcount();
        EXPECT_EQ(varw_dropdown(field), 0);  // no variables: a beep
        EXPECT_EQ(pal_beepcount(), beeps + 1);
        pal_destroywindow(field);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

}  // namespace
