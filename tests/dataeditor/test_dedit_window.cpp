// The Data Editor's windows driven headlessly: `edit` and `browse`, typing
// into cells, navigation, the subset of rows, buttons, the exit question,
// copy and paste.  Each zdriver run is a whole Zanto in a child process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/zdriver.h"
#include "zanto/platform/clipboard.h"
#include "zanto/data/dataset.h"
#include "zanto/dataeditor/dedit.h"
#include "zanto/dataeditor/dedit_grid.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_canvas.h"
#include "support/quoting.h"

namespace {

// The texts drawn in the grid's drawing list.
std::vector<std::string> grid_texts()
{
    std::vector<std::string> out;
    // Keeps the texts in drawing order and drops their positions, so a match shows that a text was
    // drawn but not where.
    for (const pal_drawop& op : pal_canvas_draw(dedit_st.grid_window).ops)
        if (op.kind == pal_drawkind::text)
            out.push_back(op.text);
    return out;
}

// The whole text must match, padding included, so a right-aligned number has to be given with its
// leading blanks.
bool drawn(const std::string& text)
{
    for (const std::string& t : grid_texts())
        if (t == text)
            return true;
    return false;
}

// Sends the key to the frame, for navigation. A key that commits a typed value goes to the edit
// box instead, as in type().
void key(unsigned vk, bool shift = false, bool ctrl = false) { pal_user_key(dedit_st.frame, vk, shift, ctrl); }

// Types a value into the current cell and commits it with Enter (or Tab).
void type(const std::string& text, unsigned commit = VK_RETURN)
{
    // The order matters: the characters go to the frame first, and the commit key sent to the edit
    // box then stores what was typed.
    pal_user_type(dedit_st.frame, text);
    pal_user_key(dedit_st.edit_window, commit);
}

// Sets the current cell directly, without a click or key. Both positions count from 1 within the
// visible part, so they equal the grid's column and row only while it is not scrolled.
void goto_cell(int vcol, int vrow)
{
    dedit_st.cur_col = vcol;
    dedit_st.cur_row = vrow;
}

// With an automatic preserve and changes since, this brings up the exit question, and the editor
// stays open until a later step answers it.
void close_editor() { pal_sendmessage(dedit_st.frame, WM_CLOSE); }

// The steps are only queued here, and d.run() plays them in order. What a command, key or click
// brings about is checked in the step after it, so merging an action with its checks could test
// the state too early.
TEST(DataEditorWindow, TypingEchoesAndGrowsTheData)
{
    zdriver d;
    d.step([&] { d.submit("set obs 3"); });
    d.step([&] { d.submit("generate a = _n"); });
    d.step([&] { d.submit("generate b = 2 * _n"); });
    d.step([&] { d.submit("edit"); });
    d.step([&] {
        ASSERT_NE(dedit_st.frame, 0u);
        EXPECT_EQ(pal_getwindowtext(dedit_st.frame), "Zanto Editor");
        EXPECT_TRUE(d.results_contain("- preserve"));  // auto-preserve on opening
        EXPECT_TRUE(dedit_st.button_enabled[1]);       // Restore
        // The data have two variables and three observations, so this cell lies two columns and
        // two rows outside them.
        goto_cell(4, 5);
        type("7");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("- set obs 5"));
        // Column 3 must exist before column 4 can, so var3 is created with missing values to fill
        // the gap.
        EXPECT_TRUE(d.results_contain("- gen byte var3 = ."));
        EXPECT_TRUE(d.results_contain("- gen byte var4 = 7 in 5"));
        EXPECT_EQ(ds_nobs(), 5);
        EXPECT_EQ(ds_nvar(), 4);
        EXPECT_EQ(dedit_st.cur_row, 6);  // Enter moved down a row
        close_editor();
    });
    // A Preserve and changes since: the exit question; Accept keeps them.
    d.step([&] {
        ASSERT_NE(d.dialog(), 0u);
        EXPECT_EQ(pal_getwindowtext(d.dialog()), "Exit Editor");
        // Yes keeps the changes; the next test answers No and gets the preserved data back.
        d.click(IDYES);
    });
    d.step([&] {
        EXPECT_EQ(dedit_st.frame, 0u);
        EXPECT_EQ(ds_nobs(), 5);
        EXPECT_EQ(ds_getnum(4, 5), 7);
        // The modal state is 1 while the editor is open and must return to 0, here after the exit
        // question as well.
        EXPECT_EQ(win_modalstate, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DataEditorWindow, DiscardChangesBringsThePreserveBack)
{
    zdriver d;
    d.step([&] { d.submit("set obs 2"); });
    d.step([&] { d.submit("generate x = _n"); });
    d.step([&] { d.submit("edit"); });
    // No cell is chosen first: the editor opens on the first cell, so 50 replaces x[1], which was
    // 1.
    d.step([&] { type("50"); });
    d.step([&] {
        EXPECT_EQ(ds_getnum(1, 1), 50);
        close_editor();
    });
    // Answers the exit question. No runs restore, which undoes the 50.
    d.step([&] { d.click(IDNO); });
    d.step([&] {
        EXPECT_EQ(ds_getnum(1, 1), 1);
        EXPECT_TRUE(d.results_contain("- restore"));
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DataEditorWindow, SubsetRowsAndAppending)
{
    zdriver d;
    d.step([&] { d.submit("set obs 12"); });
    d.step([&] { d.submit("generate x = _n"); });
    d.step([&] {
        // Without the automatic preserve, closing asks no question, so the steps after
        // close_editor() have no dialog to answer.
        win_state.edit_preserve = false;
        d.submit("edit if _n == 5 | _n == 9 | _n == 12");
    });
    d.step([&] {
        EXPECT_TRUE(dedit_st.subset);
        EXPECT_EQ(dedit_st.subset_rows, 3);
        EXPECT_EQ(dedit_rowobs(1), 5);
        EXPECT_EQ(dedit_rowobs(2), 9);
        EXPECT_EQ(dedit_rowobs(3), 12);
        EXPECT_TRUE(drawn("        5"));  // " 5" right-aligned in 9 widths: its x, not its text
        // Row 4 is the first below the three subset rows. A value typed there is appended as
        // observation 12 + 1 = 13 and joins the subset, which grows to four rows.
        goto_cell(1, 4);
        type("99");
    });
    d.step([&] {
        EXPECT_EQ(ds_nobs(), 13);
        EXPECT_EQ(ds_getnum(1, 13), 99);
        EXPECT_EQ(dedit_st.subset_rows, 4);
        close_editor();
    });
    d.step([&] {
        // The subset's two variables are gone.
        EXPECT_EQ(ds_nvar(), 1);
        d.submit("exit, clear");
    });
    d.run();
}

// Tab from the last variable depends on the number of observations. With one it moves right into
// the empty column 3, and with two it wraps to column 1 of row 2.
TEST(DataEditorWindow, TabWrapsOnlyWithMoreThanOneObservation)
{
    for (int nobs : {1, 2}) {
        // Names the pass in a failure message. Each pass has its own zdriver and so starts from an
        // empty dataset.
        SCOPED_TRACE(nobs);
        zdriver d;
        d.step([&] { d.submit("set obs " + std::to_string(nobs)); });
        d.step([&] { d.submit("generate x = 1"); });
        d.step([&] { d.submit("generate y = 2"); });
        d.step([&] {
            win_state.edit_preserve = false;
            d.submit("edit");
        });
        d.step([&] {
            goto_cell(2, 1);
            key(VK_TAB);
        });
        d.step([&] {
            if (nobs == 1) {
                EXPECT_EQ(dedit_curcolumn(), 3);  // into the empty column
                EXPECT_EQ(dedit_curgridrow(), 1);
                // The label names the variable typing would make.
                EXPECT_NE(dedit_celllabel().find("var3[1] = "), std::string::npos);
            } else {
                EXPECT_EQ(dedit_curcolumn(), 1);
                EXPECT_EQ(dedit_curgridrow(), 2);
            }
            close_editor();
        });
        d.step([&] { d.submit("exit, clear"); });
        d.run();
    }
}

TEST(DataEditorWindow, NeverMoreThanTwentyColumns)
{
    zdriver d;
    d.step([&] { d.submit("set obs 1"); });
    // Thirty variables, so that the data offer more columns than the limit of twenty. The newlines
    // make the loop's three lines one submission.
    d.step([&] { d.submit("forvalues i = 1/30 { \n generate byte v`i' = 1 \n }"); });
    d.step([&] {
        win_state.edit_preserve = false;
        d.submit("edit");
    });
    d.step([&] {
        // At the 81 pixels such a column takes in the grid tests, twenty columns end at 80 + 20 *
        // 81 = 1700, far inside 4000. The limit and not the window's width stops the count.
        pal_movewindow(dedit_st.frame, 0, 0, 4000, 500);
        EXPECT_EQ(dedit_st.visible_cols, 20);
        // By the same figures a second column would start at 161, outside a window 100 wide, which
        // leaves one.
        pal_movewindow(dedit_st.frame, 0, 0, 100, 300);
        EXPECT_EQ(dedit_st.visible_cols, 1);
        close_editor();
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

// The same labelled value is shown in two passes, as its label by default and as its number with
// nolabel.
TEST(DataEditorWindow, LabelsOrNumbers)
{
    for (bool nolabel : {false, true}) {
        zdriver d;
        d.step([&] { d.submit("set obs 1"); });
        d.step([&] { d.submit("generate g = 1"); });
        d.step([&] { d.submit("label define yn 1 yes"); });
        d.step([&] { d.submit("label values g yn"); });
        d.step([&] {
            win_state.edit_preserve = false;
            d.submit(nolabel ? "browse, nolabel" : "browse");
        });
        d.step([&] {
            EXPECT_EQ(pal_getwindowtext(dedit_st.frame), "Zanto Browser");
            bool yes = false, one = false;
            for (const std::string& t : grid_texts()) {
                // The label may stand anywhere in a text, but the number must be exactly eight
                // blanks and a 1, so a 1 drawn in another form does not count.
                yes |= t.find("yes") != std::string::npos;
                one |= t == std::string(8, ' ') + "1";
            }
            // Exactly one of the two flags may be set in each pass: a label must replace the
            // number, not stand beside it.
            EXPECT_EQ(yes, !nolabel);
            EXPECT_EQ(one, nolabel);
            close_editor();
        });
        d.step([&] { d.submit("exit, clear"); });
        d.run();
    }
}

TEST(DataEditorWindow, ColumnsAndEmptySelections)
{
    zdriver d;
    d.step([&] { d.submit("set obs 2"); });
    d.step([&] { d.submit("generate x = _n"); });
    d.step([&] { d.submit("generate y = _n"); });
    // The condition selects no observation, so the command reports that and no window opens.
    d.step([&] { d.submit("browse if 0"); });
    d.step([&] {
        EXPECT_EQ(dedit_st.frame, 0u);
        EXPECT_TRUE(d.results_contain("no observations"));
        win_state.edit_preserve = false;
        // x is named twice but gets one column, since a repeated variable is dropped from the
        // list.
        d.submit("edit x x y");
    });
    d.step([&] {
        EXPECT_EQ(dedit_columns(), (std::vector<int>{1, 2}));
        // >> moves x last; closing reorders the variables.
        goto_cell(1, 1);
        pal_user_clickid(dedit_st.frame, 4);
    });
    d.step([&] {
        EXPECT_EQ(dedit_columns(), (std::vector<int>{2, 1}));
        close_editor();
    });
    d.step([&] {
        // The columns were left as 2, 1, and closing applied that order to the dataset. From here
        // on y is variable 1 and x variable 2.
        EXPECT_STREQ(var_name(1), "y");
        d.submit("edit");
    });
    d.step([&] {
        // Hiding a column first leaves the order as it was.
        goto_cell(1, 1);
        // With y hidden, x moves up into column 1, which is still current, so the next click acts
        // on x.
        pal_user_clickid(dedit_st.frame, 5);  // Hide y
        pal_user_clickid(dedit_st.frame, 4);  // >> on x
    });
    d.step([&] {
        EXPECT_EQ(dedit_columns(), std::vector<int>{2});  // x alone: y is first since the reorder
        close_editor();
    });
    d.step([&] {
        EXPECT_STREQ(var_name(1), "y");
        d.submit("exit, clear");
    });
    d.run();
}

TEST(DataEditorWindow, CopyAndPaste)
{
    zdriver d;
    d.step([&] { d.submit("set obs 2"); });
    d.step([&] { d.submit("generate x = _n"); });
    d.step([&] { d.submit("replace x = . in 2"); });
    d.step([&] { d.submit("generate y = 5"); });
    d.step([&] {
        win_state.edit_preserve = false;
        d.submit("edit");
    });
    d.step([&] {
        // A block: both columns of both rows, then Copy.
        dedit_sel.mode = 1;
        // The block's bounds are inclusive and are set directly instead of by dragging the mouse.
        dedit_sel.lo_col = 1, dedit_sel.hi_col = 2, dedit_sel.lo_row = 1, dedit_sel.hi_row = 2;
        pal_sendmessage(dedit_st.frame, WM_COMMAND, 146, 0);
        // The names come first. x[2] is missing and gives an empty cell, so the last row begins
        // with its tab.
        EXPECT_EQ(d.clipboard(), "x\ty\r\n1\t5\r\n\t5\r\n");
        // No paste into a block.
        pal_sendmessage(dedit_st.frame, WM_COMMAND, 147, 0);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "You cannot paste into a selection.\r\nPlease click on the top left cell of\r\n"
                                "the area to which you wish to paste");
        d.answer(IDOK);
    });
    d.step([&] {
        // Ends the block; while one is selected, the paste is refused with the box answered above.
        dedit_sel.mode = 0;
        goto_cell(1, 1);
        // Two cells are stored in the data at once, from the current cell to the right, with no
        // commit key.
        clip_settext("8\t9");
        pal_sendmessage(dedit_st.frame, WM_COMMAND, 147, 0);
        EXPECT_EQ(ds_getnum(1, 1), 8);
        EXPECT_EQ(ds_getnum(2, 1), 9);
        // One value only fills the edit box.
        clip_settext("4");
        pal_sendmessage(dedit_st.frame, WM_COMMAND, 147, 0);
        EXPECT_EQ(pal_getwindowtext(dedit_st.edit_window), "4");
        // The 4 is only in the edit box and no key commits it. Closing does not store it either,
        // as the Browser step below still finds 8.
        EXPECT_EQ(ds_getnum(1, 1), 8);
        close_editor();
    });
    d.step([&] { d.submit("browse"); });
    d.step([&] {
        // Each of these values differs from what is stored, so a paste that got through would
        // change x[1] from 8 to 1.
        clip_settext("1\t2\n3\t4\n");
        goto_cell(1, 1);
        pal_sendmessage(dedit_st.frame, WM_COMMAND, 147, 0);
        EXPECT_EQ(ds_getnum(1, 1), 8);  // the Browser stores nothing
        close_editor();
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

// Sorting from the editor reorders the observations but must not mark the data as changed.
TEST(DataEditorWindow, SortButtonKeepsTheChangedFlag)
{
    zdriver d;
    d.step([&] { d.submit("set obs 3"); });
    // Gives 3, 2, 1, so the sort has a visible effect: x[1] goes from 3 to 1.
    d.step([&] { d.submit("generate x = 4 - _n"); });
    // Saving clears the changed flag that generate leaves set. Without it the check after the sort
    // could not tell a kept flag from a new one.
    d.step([&] { d.submit("save " + ztest::cmd_quote(d.work_dir() + "/s.dta")); });
    d.step([&] {
        win_state.edit_preserve = false;
        d.submit("edit");
    });
    d.step([&] {
        EXPECT_FALSE(ds_obsarea.changed);
        // Button 2 is Sort, and it sorts by the current cell's column, here x.
        pal_user_clickid(dedit_st.frame, 2);
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("- sort x"));
        EXPECT_EQ(ds_getnum(1, 1), 1);
        EXPECT_FALSE(ds_obsarea.changed);
        close_editor();
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

}  // namespace

namespace {

// Deletes observations by value, then renames, labels and formats a variable in its properties
// dialog, and finally tries the same dialog on a column without a variable.
TEST(DataEditorWindow, DeleteAndPropertiesDialogs)
{
    zdriver d;
    d.step([&] { d.submit("set obs 3"); });
    d.step([&] { d.submit("generate str5 s = \"abc\""); });
    // Leaves abc in observations 1 and 3, which is why the dialog offers to delete 2 observations.
    d.step([&] { d.submit("replace s = \"zz\" in 2"); });
    d.step([&] { d.submit("generate n = _n"); });
    d.step([&] {
        win_state.edit_preserve = false;
        d.submit("edit");
    });
    d.step([&] {
        goto_cell(1, 1);
        pal_user_clickid(dedit_st.frame, 6);  // Delete...
    });
    d.step([&] {
        ASSERT_NE(d.dialog(), 0u);
        EXPECT_EQ(pal_getwindowtext(d.dialog()), "Zanto Editor Delete Options");
        EXPECT_EQ(pal_getwindowtext(pal_getdlgitem(d.dialog(), 1104)), "Delete &variable s");
        EXPECT_EQ(pal_getwindowtext(pal_getdlgitem(d.dialog(), 1105)), "Delete &observation 1");
        EXPECT_EQ(pal_getwindowtext(pal_getdlgitem(d.dialog(), 1106)), "Delete &all 2 obs. where s == \"abc\"");
        // Each choice is set by its own message: the variable's is cleared before the one for
        // equal values is set, so that OK drops observations and keeps s.
        pal_sendmessage(pal_getdlgitem(d.dialog(), 1104), BM_SETCHECK, 0, 0);
        pal_sendmessage(pal_getdlgitem(d.dialog(), 1106), BM_SETCHECK, 1, 0);
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("- drop if s == \"abc\""));
        // Two of the three observations held abc, so only the one with zz is left.
        EXPECT_EQ(ds_nobs(), 1);
        // Variable Properties on the second column.
        goto_cell(2, 1);
        pal_sendmessage(dedit_st.frame, WM_COMMAND, 178, 0);
    });
    d.step([&] {
        ASSERT_NE(d.dialog(), 0u);
        EXPECT_EQ(pal_getwindowtext(pal_getdlgitem(d.dialog(), 1030)), "n");
        // Each edited field gives its own command. The rename comes first, since the label and
        // format commands already use the new name num.
        pal_setwindowtext(pal_getdlgitem(d.dialog(), 1030), "num");
        pal_setwindowtext(pal_getdlgitem(d.dialog(), 1031), "The number");
        pal_setwindowtext(pal_getdlgitem(d.dialog(), 1032), "%6.1f");
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("- rename n num"));
        EXPECT_TRUE(d.results_contain("- label var num \"The number\""));
        EXPECT_TRUE(d.results_contain("- format num %6.1f"));
        // On an empty column the rename is refused with its box.
        goto_cell(3, 1);
        pal_sendmessage(dedit_st.frame, WM_COMMAND, 178, 0);
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(pal_getdlgitem(d.dialog(), 1030)), "var3");
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Variable does not exist yet.\r\nPut some data in the column first.");
        d.answer(IDOK);
    });
    d.step([&] { close_editor(); });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

}  // namespace

namespace {

TEST(DataEditorWindow, GridContextMenu)
{
    zdriver d;
    d.step([&] { d.submit("set obs 3"); });
    d.step([&] { d.submit("generate x = 4 - _n"); });
    d.step([&] {
        win_state.edit_preserve = false;
        d.submit("edit");
    });
    d.step([&] {
        // An empty clipboard is what grays the menu's Paste below.
        clip_clear();
        // A right click on the second data row of the first column.
        const int y = 2 * dedit_st.row_pitch + 2, x = dedit_st.col_edge[1] + 2;
        // The clicks are posted, so this step can end and the next one finds the menu waiting for
        // an answer.
        pal_postmessage(dedit_st.grid_window, WM_RBUTTONDOWN, MK_RBUTTON, pal_makelparam(x, y));
        pal_postmessage(dedit_st.grid_window, WM_RBUTTONUP, 0, pal_makelparam(x, y));
    });
    d.step([&] {
        // An open popup menu arrives as a pending request, like a message box, and is answered
        // with a command's number instead of a button's.
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->kind, pal_reqkind::menu);
        EXPECT_EQ(dedit_curgridrow(), 2);  // the cell under the mouse became current
        EXPECT_EQ(pal_getmenustring(r->menu, 0, MF_BYPOSITION), "&Copy");
        EXPECT_TRUE(pal_getmenustate(r->menu, 147, MF_BYCOMMAND) & MF_GRAYED);  // nothing to paste
        EXPECT_FALSE(pal_getmenustate(r->menu, 0xF200, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_FALSE(pal_getmenustate(r->menu, 2, MF_BYCOMMAND) & MF_GRAYED);
        d.answer(2);  // Sort
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("- sort x"));
        // x was 3, 2, 1, so a first value of 1 shows that the menu's command reached the data.
        EXPECT_EQ(ds_getnum(1, 1), 1);
        close_editor();
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

}  // namespace
