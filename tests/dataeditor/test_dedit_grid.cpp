// The grid's arithmetic without windows: layout, clamping and the thumb,
// subset rows, column names and widths, navigation; and the clipboard's
// read stream.
#include <cstring>
#include <string>
#include <vector>

#include "dedit_fixture.h"
#include "zanto/platform/clipboard.h"
#include "zanto/dataeditor/dedit_grid.h"
#include "zanto/core/tokenize.h"
#include "zanto/data/command_record.h"

namespace {

class Grid : public DeditTest {
protected:
    void SetUp() override
    {
        DeditTest::SetUp();
        dedit_st = dedit_state{};
        dedit_sel = dedit_selection{};
        dedit_st.client_width = 800;
        dedit_st.client_height = 250;  // 10 rows of 25
    }
    void layout()
    {
        dedit_colwidths();
        dedit_buildindex();
        dedit_clamp(0);
        dedit_layout(0);
    }
};

TEST_F(Grid, LayoutFormulas)
{
    numvar("a", DS_BYTE, {1});
    numvar("a_rather_long_name", DS_DOUBLE, {1});
    open();
    layout();
    const dedit_state& s = dedit_st;
    EXPECT_EQ(s.cell_pad, 4);
    EXPECT_EQ(s.row_height, 24);
    EXPECT_EQ(s.row_pitch, 25);
    EXPECT_EQ(s.visible_rows, 10);
    EXPECT_EQ(s.col_edge[1], 80);
    // "%8.0g" and a 1-character name: 8 + 2; "%10.0g" and a name cut to 12: 12 + 2.
    EXPECT_EQ(dedit_colwidth(1), 10);
    EXPECT_EQ(dedit_colwidth(2), 14);
    EXPECT_EQ(dedit_colwidth(3), 10);  // beyond the list
    EXPECT_EQ(s.col_edge[2], 80 + 10 * 8 + 1);
    EXPECT_EQ(s.col_edge[3], 161 + 14 * 8 + 1);
    // Columns that start left of the window's right edge are visible: 80 + 161
    // + ... with 81 per further column.
    int expect = 0;
    for (int k = 1; k <= DEDIT_MAXVISCOLS; ++k)
        if (s.col_edge[k] + 1 < 800)
            expect = k;
    EXPECT_EQ(s.visible_cols, expect);
    dedit_st.client_width = 100000;
    dedit_layout(0);
    EXPECT_EQ(dedit_st.visible_cols, 20);
    dedit_st.client_width = 50;
    dedit_layout(0);
    EXPECT_EQ(dedit_st.visible_cols, 1);
}

TEST_F(Grid, ClampAndThumb)
{
    // An empty dataset: row 1 on top, the thumb at 0.
    open(DEDIT_MODE_CHANGE | DEDIT_MODE_DROP | DEDIT_MODE_SORT);
    layout();
    dedit_st.top_row = 7;
    dedit_clamp(0);
    EXPECT_EQ(dedit_st.top_row, 1);
    EXPECT_EQ(dedit_st.vscroll_pos, 0);
    dedit_end();
    set_obs(20000);
    numvar("x", DS_LONG, {});
    for (int i = 1; i <= ds_nobs(); ++i)
        ds_putnum(1, i, i);
    open();
    layout();
    dedit_scroll(1, 4, 50);  // the thumb dropped in the middle
    EXPECT_EQ(dedit_st.top_row, 50 * 19999 / 99 + 1);
    EXPECT_EQ(dedit_st.vscroll_pos, (50 * 19999 / 99) * 99 / 19999);  // clamping recomputes it from the row
    dedit_scroll(1, 3, 0);                                            // a page down: visible rows - 2
    EXPECT_EQ(dedit_st.top_row, 50 * 19999 / 99 + 1 + 8);
    dedit_scroll(1, 4, 99);
    EXPECT_EQ(dedit_st.top_row, 20000);
    EXPECT_EQ(dedit_st.vscroll_pos, 99);
    dedit_scroll(1, 1, 0);  // no further than the last row
    EXPECT_EQ(dedit_st.top_row, 20000);
}

TEST_F(Grid, SubsetRowsAndNames)
{
    set_obs(12);
    numvar("x", DS_BYTE, {});
    numvar("idx", DS_LONG, {});
    numvar("mark", DS_BYTE, {});
    for (int i = 1; i <= 12; ++i)
        ds_putnum(3, i, i == 5 || i == 9 || i == 12 ? DS_MISSING : 0);
    ds_obsarea.nvar_committed = 3;
    dedit_columns() = {1};
    dedit_begin(DEDIT_MODE_CHANGE);
    dedit_st.subset = true;
    dedit_st.index_var = 2;
    dedit_st.marker_var = 3;
    layout();
    EXPECT_EQ(dedit_st.subset_rows, 3);
    EXPECT_EQ(dedit_rowobs(1), 5);
    EXPECT_EQ(dedit_rowobs(3), 12);
    EXPECT_EQ(dedit_rowobs(4), 13);  // below the subset: appending
    EXPECT_EQ(dedit_colname(1), "x");
    EXPECT_EQ(dedit_colname(2), "var4");  // typing there would make var4
    EXPECT_EQ(dedit_colname(3), "var5");
    dedit_st.cur_col = 2;
    dedit_st.cur_row = 2;
    EXPECT_EQ(dedit_celllabel(), std::string(35 - 10, ' ') + "var4[9] = ");
}

// `edit` without a varlist takes the standard parser's list, which never
// holds the hidden estimation sample "(e)", wherever it lies; the editor
// still counts as showing every variable.
TEST_F(Grid, TheDefaultColumnsLeaveOutTheEstimationSample)
{
    numvar("x", DS_FLOAT, {1, 2});
    numvar("esample", DS_BYTE, {1, 1});
    numvar("g", DS_FLOAT, {3, 4});
    std::strcpy(ds_vartab.varlist[1], "(e)");
    ds_obsarea.nvar_committed = ds_nvar();
    tok_begin("");
    prs_spec_reset();
    ASSERT_EQ(prs_standard(prs_spec{.options = prs_allowed}), 0);
    ASSERT_EQ(dedit_open(1, true), 0);
    EXPECT_EQ(dedit_columns(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(dedit_st.all_vars);
    EXPECT_EQ(dedit_colname(1), "x");
    EXPECT_EQ(dedit_colname(2), "g");
}

TEST_F(Grid, Navigation)
{
    set_obs(40);
    numvar("a", DS_BYTE, {});
    numvar("b", DS_BYTE, {});
    open();
    layout();
    dedit_state& s = dedit_st;
    s.cur_col = 2;
    s.cur_row = 1;
    dedit_navkey(VK_TAB, nullptr);  // wraps: more than one observation
    EXPECT_EQ(dedit_curcolumn(), 1);
    EXPECT_EQ(dedit_curgridrow(), 2);
    for (int i = 0; i < 9; ++i)
        dedit_navkey(VK_DOWN, nullptr);  // past the last visible row scrolls
    EXPECT_EQ(s.cur_row, 10);
    EXPECT_EQ(s.top_row, 2);
    dedit_navkey(VK_NEXT, nullptr);
    EXPECT_EQ(s.top_row, 10);
    s.ctrl_down = true;
    dedit_navkey(VK_END, nullptr);
    EXPECT_EQ(s.top_row, 40);
    EXPECT_EQ(s.left_col, 2);
    EXPECT_EQ(s.cur_row, 1);
    dedit_navkey(VK_HOME, nullptr);
    EXPECT_EQ(s.top_row, 1);
    EXPECT_EQ(s.left_col, 1);
    // Ctrl+S presses Sort only when it is enabled.
    static int pressed = -1;
    s.button_enabled[2] = 0;
    dedit_navkey('S', [](int b) { pressed = b; });
    EXPECT_EQ(pressed, -1);
    s.button_enabled[2] = 1;
    dedit_navkey('S', [](int b) { pressed = b; });
    EXPECT_EQ(pressed, 2);
    s.ctrl_down = false;
    dedit_navkey(VK_PRIOR, nullptr);  // at the first row: the cursor to row 1
    EXPECT_EQ(s.cur_row, 1);
    s.shift_down = true;
    s.cur_col = 2;
    dedit_navkey(VK_TAB, nullptr);
    EXPECT_EQ(s.cur_col, 1);
}

TEST_F(Grid, ClipboardStream)
{
    clip_settext(std::string("ab\tc\0rest", 9));
    ASSERT_TRUE(dedit_clipopen(CLIP_TEXT));
    char buf[16] = "xxxx";
    EXPECT_EQ(dedit_clipread(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "ab");
    dedit_clipseek(-5, 1);                   // before the start: unchanged
    EXPECT_EQ(dedit_clipread(buf, 16), 2u);  // the text ends at its NUL
    EXPECT_EQ(std::string(buf, 2), "\tc");
    buf[0] = 'x';
    EXPECT_EQ(dedit_clipread(buf, 16), 0u);
    EXPECT_EQ(buf[0], '\0');
    dedit_clipseek(99, 0);  // beyond the end: unchanged
    dedit_clipseek(1, 0);
    EXPECT_EQ(dedit_clipread(buf, 1), 1u);
    EXPECT_EQ(buf[0], 'b');
    dedit_clipseek(-3, 2);  // to the end, the offset ignored
    EXPECT_EQ(dedit_clipread(buf, 1), 0u);
    dedit_clipclose();
    clip_clear();
}

}  // namespace
