// The main window's Edit menu while the Data Editor runs: Copy and Paste
// take their states from the editor (a block, the cell box, edit mode, the
// clipboard), and the menu's commands reach the editor.
#include <gtest/gtest.h>

#include <string>

#include "support/zdriver.h"
#include "zanto/platform/clipboard.h"
#include "zanto/data/dataset.h"
#include "zanto/dataeditor/dedit.h"
#include "zanto/dataeditor/dedit_grid.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"

namespace {

bool enabled(int id)
{
    const int st = pal_getmenustate(wmenu_state.edit, static_cast<unsigned>(id), MF_BYCOMMAND);
    return st >= 0 && !(st & (MF_GRAYED | MF_DISABLED));
}

void open_edit_menu() { pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, wmenu_state.edit, 1); }

}  // namespace

TEST(DataEditorEditMenu, CopyAndPasteFollowTheEditorsState)
{
    zdriver d;
    d.step([&] { d.submit("set obs 2"); });
    d.step([&] { d.submit("generate x = _n"); });
    d.step([&] {
        win_state.edit_preserve = false;
        d.submit("edit");
    });
    d.step([&] {
        ASSERT_EQ(win_modalstate, 1);
        // The cell box shows the current cell: Copy; nothing on the clipboard: no Paste.
        pal_setwindowtext(dedit_st.edit_window, "1");
        ASSERT_TRUE(pal_openclipboard(0));
        pal_emptyclipboard();
        pal_closeclipboard();
        open_edit_menu();
        EXPECT_TRUE(enabled(CMD_COPY));
        EXPECT_FALSE(enabled(CMD_PASTE));
        // An empty box and no block: no Copy; text on the clipboard: Paste.
        pal_setwindowtext(dedit_st.edit_window, "");
        clip_settext("9");
        open_edit_menu();
        EXPECT_FALSE(enabled(CMD_COPY));
        EXPECT_TRUE(enabled(CMD_PASTE));
        // A block: Copy, never Paste.
        dedit_sel.mode = 1;
        dedit_sel.lo_col = dedit_sel.hi_col = 1, dedit_sel.lo_row = 1, dedit_sel.hi_row = 2;
        open_edit_menu();
        EXPECT_TRUE(enabled(CMD_COPY));
        EXPECT_FALSE(enabled(CMD_PASTE));
        // The menu's Copy copies the block.
        EXPECT_TRUE(pal_user_menu(win_state.frame, CMD_COPY));
    });
    d.step([&] {
        EXPECT_EQ(d.clipboard(), "x\r\n1\r\n2\r\n");
        dedit_sel.mode = 0;
        pal_sendmessage(dedit_st.frame, WM_CLOSE);
    });
    d.step([&] { d.submit("browse"); });
    d.step([&] {
        // The Browser pastes nothing.
        clip_settext("9");
        open_edit_menu();
        EXPECT_FALSE(enabled(CMD_PASTE));
        pal_sendmessage(dedit_st.frame, WM_CLOSE);
    });
    d.step([&] {
        // Without the editor the Edit menu's items are the other windows'.
        open_edit_menu();
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}
