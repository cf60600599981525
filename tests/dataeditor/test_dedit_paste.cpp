// The Data Editor's paste of the clipboard (datafiles' reader of delimited
// text) through the editor's back end, and its copy of a block.
#include <string>

#include "dedit_fixture.h"
#include "zanto/platform/clipboard.h"
#include "zanto/datafiles/dataeditor.h"
#include "zanto/data/datamgmt.h"
#include "zanto/dataeditor/dedit_grid.h"
#include "zanto/frontend/frontend.h"
#include "zanto/data/labels.h"
#include "zanto/data_cmd/commands.h"

namespace {

// Each test puts cells on the clipboard and calls paste() for a grid cell, then checks the stored
// data and the message boxes. The grid state and the selection are globals, so SetUp resets them
// to keep one test's subset or block out of the next.
class Paste : public DeditTest {
protected:
    void SetUp() override
    {
        DeditTest::SetUp();
        dedit_st = dedit_state{};
        dedit_sel = dedit_selection{};
    }
    void TearDown() override
    {
        // Later tests share the clipboard, so a test's cells must not stay on it.
        clip_clear();
        DeditTest::TearDown();
    }
    // col and row are grid positions counted from 1, not observation numbers. The result is the
    // paste's return code. boxes receives the message box texts, and shown, if given, the results
    // output.
    int paste(int col, int row, std::string* shown = nullptr)
    {
        // The index maps grid rows to observations, so it is built here, after a test has set its
        // subset fields.
        dedit_buildindex();
        int rc;
        {
            // The capture lives only in this block, and its text must be read before the block
            // ends.
            out_capture cap(120);
            rc = dedit_pasteblock(col, row);
            if (shown)
                *shown = cap.text();
        }
        // Refilled from the whole transcript, so a second paste in a test does not list the same
        // entries twice.
        boxes.clear();
        for (const auto& e : pal_transcript())
            boxes.push_back(e.text);
        return rc;
    }
};

TEST_F(Paste, NumericGridWarnsForStrings)
{
    numvar("a", DS_FLOAT, {0, 0});
    numvar("b", DS_FLOAT, {0, 0});
    open();
    // Only the x aimed at b[2] is refused. The 3 beside it is still stored, so the refusal works
    // cell by cell.
    clip_settext("1\t2\n3\tx\n");
    std::string shown;
    EXPECT_EQ(paste(1, 1, &shown), 0);
    EXPECT_EQ(ds_getnum(1, 1), 1);
    EXPECT_EQ(ds_getnum(2, 1), 2);
    EXPECT_EQ(ds_getnum(1, 2), 3);
    EXPECT_EQ(ds_getnum(2, 2), 0);  // unchanged
    EXPECT_EQ(boxes, std::vector<std::string>{"You attempted to paste one or more string\r\n"
                                              "values into numeric variables.  The contents\r\n"
                                              "of these cells, if any, are unchanged."});
    EXPECT_EQ(shown, "(2 vars, 2 obs pasted into editor)\n");  // no echo of pasted cells
}

TEST_F(Paste, IntoAnEmptyDatasetWithNames)
{
    open(DEDIT_MODE_CHANGE | DEDIT_MODE_DROP | DEDIT_MODE_SORT);
    // The first row becomes the variable names, which leaves two observations. The last row counts
    // although no newline ends it.
    clip_settext("city,pop\nBoston,5\nAustin,7");
    ASSERT_EQ(paste(1, 1), 0);
    ASSERT_EQ(ds_nvar(), 2);
    EXPECT_STREQ(var_name(1), "city");
    EXPECT_STREQ(var_name(2), "pop");
    EXPECT_EQ(ds_nobs(), 2);
    EXPECT_EQ(str("city", 2), "Austin");
    EXPECT_EQ(num("pop", 2), 7);
    EXPECT_EQ(dedit_columns(), (std::vector<int>{1, 2}));
    clip_clear();
    EXPECT_EQ(paste(1, 1), 0);  // nothing to paste
}

TEST_F(Paste, DoubledQuotesInsideQuotedCells)
{
    open(DEDIT_MODE_CHANGE | DEDIT_MODE_DROP | DEDIT_MODE_SORT);
    // A doubled quote inside a quoted cell stands for one quote, so the last cell reads a"b and is
    // stored as ab.
    clip_settext("id\tq\n1\t\"say \"\"hi\"\" now\"\n2\t\"a\"\"b\"\n");
    ASSERT_EQ(paste(1, 1), 0);
    ASSERT_EQ(ds_nvar(), 2);
    EXPECT_STREQ(var_name(2), "q");
    EXPECT_EQ(ds_nobs(), 2);
    // The whole cell arrives; the editor's cell update drops the quote
    // characters of a text, as it does for a typed one.
    EXPECT_EQ(str("q", 1), "say hi now");
    EXPECT_EQ(str("q", 2), "ab");
}

TEST_F(Paste, TwoCellsFromTheCurrentCell)
{
    numvar("a", DS_BYTE, {1, 2});
    numvar("b", DS_BYTE, {3, 4});
    open();
    clip_settext("7\t8");
    EXPECT_FALSE(sheet_iscell());
    // Starting at column 2, the 7 lands in b and the 8 one column past the last variable, which
    // creates var3.
    ASSERT_EQ(paste(2, 2), 0);
    EXPECT_EQ(num("b", 2), 7);
    EXPECT_EQ(num("var3", 2), 8);
    EXPECT_EQ(num("a", 2), 2);
    clip_settext("5");
    EXPECT_TRUE(sheet_iscell());  // one value goes to the edit box instead
}

TEST_F(Paste, TheBrowserStoresNothing)
{
    numvar("a", DS_BYTE, {1, 2});
    // Opened without DEDIT_MODE_CHANGE. The two by two block would overwrite a and add a variable,
    // and the checks below cover both.
    open(DEDIT_MODE_SORT);
    clip_settext("7\t8\n9\t10\n");
    paste(1, 1);
    EXPECT_EQ(num("a", 1), 1);
    EXPECT_EQ(ds_nvar(), 1);
}

TEST_F(Paste, SubsetRowsMapToTheirObservations)
{
    numvar("a", DS_BYTE, {1, 2, 3, 4});
    numvar("idx", DS_LONG, {});
    // A missing mark puts an observation in the subset, so grid rows 1 and 2 are observations 2
    // and 4.
    numvar("mark", DS_BYTE, {0, DS_MISSING, 0, DS_MISSING});
    ds_obsarea.nvar_committed = 3;
    auto& cols = dedit_columns();
    cols = {1};
    dedit_begin(DEDIT_MODE_ECHO | DEDIT_MODE_CHANGE | DEDIT_MODE_DROP | DEDIT_MODE_SORT);
    dedit_st.subset = true;
    dedit_st.index_var = 2;
    dedit_st.marker_var = 3;
    dedit_st.index_name = "idx";
    dedit_st.marker_name = "mark";
    clip_settext("20\n40\n50\n");
    ASSERT_EQ(paste(1, 1), 0);
    EXPECT_EQ(num("a", 2), 20);
    EXPECT_EQ(num("a", 4), 40);
    EXPECT_EQ(num("a", 5), 50);  // below the subset: a new observation
    EXPECT_EQ(num("a", 1), 1);
    EXPECT_EQ(dedit_st.subset_rows, 3);  // the appended observation joins the subset
}

TEST_F(Paste, CopyBlock)
{
    numvar("x", DS_FLOAT, {1.5, DS_MISSING, 3});
    strvar("s", 4, {" a ", "bb", ""});
    numvar("g", DS_BYTE, {1, 2, 1});
    ASSERT_EQ(run(cmd_label, "define yn 1 yes 2 no"), 0);
    // These tables count from 0, unlike the variable numbers: entry 2 is g and entry 0 is x.
    std::snprintf(ds_vartab.lbl[2], 33, "yn");
    std::snprintf(ds_vartab.fmt[0], 12, "%%-9.2f");
    open();
    win_state.edit_vnames = true;
    win_state.edit_labels = true;
    // The block runs from column 1, row 1 to column 4, row 2. Column 4 has no variable and gives
    // an empty cell, hence the tab after g. Blanks around a text are trimmed and a missing value
    // becomes an empty cell.
    EXPECT_EQ(dedit_blocktext(1, 1, 4, 2), "x\ts\tg\t\r\n1.50\ta\tyes\t\r\n\tbb\tno\t\r\n");
    win_state.edit_vnames = false;
    win_state.edit_labels = false;
    // Rows 2 and 3 without names or labels: g shows 2 instead of no.
    dedit_copyblock(1, 2, 3, 3);
    std::string text;
    ASSERT_TRUE(dedit_clipopen(CLIP_TEXT));
    char buf[200];
    const std::size_t n = dedit_clipread(buf, sizeof buf);
    dedit_clipclose();
    EXPECT_EQ(std::string(buf, n), "\tbb\t2\r\n3.00\t\t1\r\n");
    win_state.edit_vnames = true;
    win_state.edit_labels = true;
}

}  // namespace
