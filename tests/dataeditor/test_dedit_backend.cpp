// The Data Editor's back end: typed values and their types, echo lines,
// errors and their boxes, rollback, sort, deletes, Preserve and Restore.
#include <string>
#include <vector>

#include "dedit_fixture.h"
#include "zanto/dataeditor/dedit_grid.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/core/interp_state.h"

namespace {

// These tests drive the editing operations as a grid would, by column and observation, and compare
// the data, the echoed command lines and the message boxes afterwards. The fixture lists the
// variables as columns when it opens the editor, passes a cell's current text along with the new
// one, and keeps the echo and boxes of the latest operation. An operation returns a mask of what
// changed; a refused one gives 0, but 0 can also come from one that succeeded. Data must exist
// before the editor is opened, because the column list is built at that moment.
class Backend : public DeditTest {};

TEST_F(Backend, TypingBeyondTheDataAddsObservationsAndVariables)
{
    numvar("a", DS_BYTE, {1, 2, 3});
    numvar("b", DS_BYTE, {4, 5, 6});
    open();
    // Column 4 and row 5 both lie outside the 2 by 3 data. The echo shows the order of work:
    // observations first, then the skipped column var3, then var4 with the value.
    const int mask = edit(4, 5, "7");
    // 13 is 1 + 4 + 8. A new column within the existing rows gives 9, so the 4 comes with the
    // added observations.
    EXPECT_EQ(mask, 13);
    EXPECT_EQ(echo, "- set obs 5\n"
                    "- gen byte var3 = .\n"
                    "- gen byte var4 = 7 in 5\n");
    ASSERT_EQ(ds_nobs(), 5);
    ASSERT_EQ(ds_nvar(), 4);
    EXPECT_EQ(dedit_columns(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(num("var4", 5), 7);
    EXPECT_EQ(num("var4", 1), DS_MISSING);
    EXPECT_EQ(num("var3", 5), DS_MISSING);
    // Variables that were there before are padded with missing in the added rows.
    EXPECT_EQ(num("a", 4), DS_MISSING);
    EXPECT_TRUE(ds_obsarea.changed);
    EXPECT_EQ(ds_obsarea.nvar_committed, 4);
    EXPECT_TRUE(boxes.empty());
}

// A typed value, its stored type and the echo line.
struct typed_case {
    const char* what;
    int type;  // of variable x (string width, or a numeric code)
    const char* typed;
    const char* newtype;
    const char* echo;
    double value;      // numeric result (ignored for strings)
    const char* text;  // string result
};

TEST_F(Backend, TypedValuesPromoteAndWiden)
{
    // The new type is one that can hold the value. 3.5 turns a byte into a float but a long into a
    // double, because a float cannot represent every 4-byte integer. 40000 is past the 32767 of a
    // 2-byte int and becomes long; 1e10 is past a long and becomes double.
    const typed_case cases[] = {
        {"fraction into byte", DS_BYTE, "3.5", "float", "- replace x = 3.5 in 1\n", 3.5, nullptr},
        {"40000 into byte", DS_BYTE, "40000", "long", "- replace x = 40000 in 1\n", 40000, nullptr},
        {"1e10 into int", DS_INT, "1e10", "double", "- replace x = 1e10 in 1\n", 1e10, nullptr},
        {"fraction into long", DS_LONG, "3.5", "double", "- replace x = 3.5 in 1\n", 3.5, nullptr},
        {"fraction into float stays", DS_FLOAT, "2.25", "float", "- replace x = 2.25 in 1\n", 2.25, nullptr},
        {"missing code", DS_BYTE, ".b", "byte", "- replace x = .b in 1\n", ds_missval(2), nullptr},
        {"quoted number into string", 4, "\"12\"", "str4", "- replace x = \"12\" in 1\n", 0, "12"},
        {"number into string", 4, "12", "str4", "- replace x = \"12\" in 1\n", 0, "12"},
        {"longer text widens", 2, "abcdef", "str6", "- replace x = \"abcdef\" in 1\n", 0, "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework calls these around the whole test, not around a row, so they are called by
        // hand to give each row an empty dataset and a closed editor.
        TearDown();
        SetUp();
        // Codes below DS_BYTE are string widths, so the same field selects both the kind of
        // variable and its size.
        if (c.type < DS_BYTE)
            strvar("x", c.type, {"ab", "cd"});
        else
            numvar("x", c.type, {1, 2});
        var_setlabel(1, "the x");
        open();
        // The test looks at the lowest bit alone, so a row may set further bits without failing.
        EXPECT_EQ(edit(1, 1, c.typed) & 1, 1);
        EXPECT_EQ(type("x"), c.newtype);
        EXPECT_EQ(echo, c.echo);
        if (c.text)
            EXPECT_EQ(str("x", 1), c.text);
        else
            EXPECT_EQ(num("x", 1), c.value);
        // A change of type must carry the variable label over to the new storage.
        EXPECT_EQ(label("x"), "the x");
        EXPECT_TRUE(c.text ? str("x", 2) == "cd" : num("x", 2) == 2);  // the other values kept
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(Backend, TextIntoNumericColumns)
{
    numvar("x", DS_BYTE, {1, DS_MISSING});
    // y holds a missing code and system missing but no number, which is what allows it to turn
    // into a string. The 1 in x is enough to prevent that.
    numvar("y", DS_INT, {ds_missval(3), DS_MISSING});
    numvar("z", DS_BYTE, {5, 6});
    var_setlabel(2, "why");
    open();
    // A column with a value refuses text.
    EXPECT_EQ(edit(1, 2, "abc"), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"No; x is a numeric variable"});
    EXPECT_EQ(echo, "");
    EXPECT_EQ(type("x"), "byte");
    // An all-missing column (any code) becomes a string in its place.
    ds_obsarea.changed = false;
    EXPECT_NE(edit(2, 2, "abc"), 0);
    EXPECT_EQ(echo, "- drop y\n- gen str3 y = \"abc\" in 2\n");
    // The echo reads as a drop followed by a gen, yet y keeps its place as variable 2, and z
    // behind it keeps its values. The width str3 is the length of the typed text.
    EXPECT_EQ(var_find("y"), 2);
    EXPECT_EQ(type("y"), "str3");
    EXPECT_EQ(str("y", 2), "abc");
    EXPECT_EQ(str("y", 1), "");
    EXPECT_EQ(label("y"), "why");
    EXPECT_EQ(num("z", 2), 6);
    EXPECT_TRUE(ds_obsarea.changed);
}

TEST_F(Backend, NewStringColumnAndUnchangedCell)
{
    numvar("x", DS_BYTE, {1});
    open();
    // 9 is 1 + 8: a column is added, but row 1 already exists. The width str5 comes from the five
    // letters typed.
    EXPECT_EQ(edit(2, 1, "hello"), 9);
    EXPECT_EQ(echo, "- gen str5 var2 = \"hello\" in 1\n");
    // Enter on an unchanged cell does nothing but still marks the data changed.
    ds_obsarea.changed = false;
    EXPECT_EQ(edit(1, 1, "1"), 0);
    EXPECT_EQ(echo, "");
    EXPECT_TRUE(ds_obsarea.changed);
    // An empty text into a numeric cell stores system missing.
    EXPECT_EQ(edit(1, 1, ""), 1);
    EXPECT_EQ(echo, "- replace x = . in 1\n");
    EXPECT_EQ(num("x", 1), DS_MISSING);
}

TEST_F(Backend, RenameErrors)
{
    numvar("x", DS_BYTE, {1});
    numvar("y", DS_BYTE, {2});
    open();
    // The long name has 34 characters against a limit of 32 and gets a box that does not quote it;
    // the other boxes repeat the name as typed.
    struct {
        const char* name;
        std::vector<std::string> box;
    } cases[] = {
        {"my var",
         {"my var is not a valid name\r\nNames are 1-32 characters long and start with\r\na letter or underscore"}},
        {"a234567890123456789012345678901233",
         {"The new name is too long.\r\nNames are 1-32 characters long and start with\r\na letter or underscore"}},
        {"y", {"Another variable is already named y"}},
        {"1abc",
         {"1abc is not a valid name\r\nNames are 1-32 characters long and start with\r\na letter or underscore"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(op([&] { return dedit_renamevar(1, c.name); }), 0);
        EXPECT_EQ(boxes, c.box);
        EXPECT_EQ(echo, "");
        EXPECT_STREQ(var_name(1), "x");
    }
    EXPECT_EQ(op([] { return dedit_renamevar(3, "w"); }), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Variable does not exist yet.\r\nPut some data in the column first."});
    // Blanks around the name are trimmed before it is checked and echoed, so they do not count as
    // invalid characters.
    EXPECT_EQ(op([] { return dedit_renamevar(1, "  price "); }), 2);
    EXPECT_EQ(echo, "- rename x price\n");
    EXPECT_STREQ(var_name(1), "price");
    // The variable's own present name is not treated as a duplicate. The call returns 0 and echoes
    // nothing, because nothing changes.
    EXPECT_EQ(op([] { return dedit_renamevar(1, "price"); }), 0);
    EXPECT_EQ(echo, "");
}

TEST_F(Backend, LabelAndFormat)
{
    numvar("x", DS_FLOAT, {1.5});
    strvar("s", 5, {"abc"});
    open();
    // Double quotes inside the label are removed, since the echoed command puts the label in
    // quotes itself. The mask is 0 although the label was stored, so 0 does not mean failure here.
    EXPECT_EQ(op([] { return dedit_labelvar(1, "the \"x\" value"); }), 0);
    EXPECT_EQ(echo, "- label var x \"the x value\"\n");
    EXPECT_EQ(label("x"), "the x value");
    EXPECT_EQ(op([] { return dedit_formatvar(1, " %9.2f "); }), 3);
    EXPECT_EQ(echo, "- format x %9.2f\n");
    EXPECT_STREQ(ds_vartab.fmt[0], "%9.2f");
    EXPECT_EQ(op([] { return dedit_formatvar(1, "%9.2"); }), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"%9.2 is not a valid display format."});
    // The box quotes the first 13 characters of the rejected format: the 5 of %9.2f and eight of
    // the x's.
    EXPECT_EQ(op([] { return dedit_formatvar(1, "%9.2fxxxxxxxxxxxxxxxx"); }), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"%9.2fxxxxxxxx is not a valid display format."});
    EXPECT_EQ(op([] { return dedit_formatvar(2, "%9.2f"); }), 0);  // a numeric format on a string
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(op([] { return dedit_formatvar(2, "%-12s"); }), 3);
    EXPECT_STREQ(ds_vartab.fmt[1], "%-12s");
    EXPECT_EQ(op([] { return dedit_labelvar(3, "none"); }), 0);  // no variable: nothing
    EXPECT_EQ(echo, "");
}

TEST_F(Backend, SortIsStableAndEchoesTwice)
{
    numvar("k", DS_BYTE, {2, 1, 2, 1});
    numvar("i", DS_BYTE, {1, 2, 3, 4});
    open();
    // i is already ascending, so no row moves, but the sort is recorded and gives the next one an
    // order to preserve.
    EXPECT_EQ(op([] { return dedit_sortvar(2); }), 7);  // by i: the data are sorted by i
    EXPECT_EQ(op([] { return dedit_sortvar(1); }), 7);
    EXPECT_EQ(echo, "- sort k\n");
    // The rows with k = 1 come first and keep their order by i, 2 then 4; those with k = 2 follow
    // with 1 then 3.
    EXPECT_EQ(num("i", 1), 2);
    EXPECT_EQ(num("i", 2), 4);
    EXPECT_EQ(num("i", 3), 1);
    EXPECT_EQ(num("i", 4), 3);
    EXPECT_EQ(ds_vartab.srt[0], 1);
    EXPECT_EQ(ds_vartab.srt[1], 2);  // within k the order of i is kept
    EXPECT_EQ(ds_vartab.srt[2], 0);
    EXPECT_EQ(ds_nvar(), 2);  // the scratch key is gone
    // Written directly to the cell, past the editor, so the sort list is not cut. The sort below
    // finds k still in front, leaves the rows alone, and still echoes and returns 7.
    ds_putnum(2, 1, 9);       // sorting again does not sort: already by k
    EXPECT_EQ(op([] { return dedit_sortvar(1); }), 7);
    EXPECT_EQ(echo, "- sort k\n");
    EXPECT_EQ(num("i", 1), 9);
    // Editing a key cuts the sort order at it.
    EXPECT_EQ(edit(2, 1, "5"), 1);
    // i was the second key, so k stays valid as the first and the list ends after it.
    EXPECT_EQ(ds_vartab.srt[0], 1);
    EXPECT_EQ(ds_vartab.srt[1], 0);
    EXPECT_EQ(op([] { return dedit_sortvar(3); }), 0);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Backend, Deletes)
{
    numvar("k", DS_BYTE, {1, 2, 1, 3});
    strvar("s", 3, {"a", "b", "a", "c"});
    open();
    // The value is taken from the given cell: k is 1 in row 1 and again in row 3. A column without
    // a variable counts as 0.
    EXPECT_EQ(dedit_countequal(1, 1), 2);
    EXPECT_EQ(dedit_countequal(2, 2), 1);
    EXPECT_EQ(dedit_countequal(3, 1), 0);
    // Rows 1 and 3 hold "a" and go together, so one call may remove several observations. Rows b
    // and c remain, with k equal to 2 and 3.
    EXPECT_EQ(op([] { return dedit_deletewhere(2, 1, "a"); }), 5);
    EXPECT_EQ(echo, "- drop if s == \"a\"\n");
    ASSERT_EQ(ds_nobs(), 2);
    EXPECT_EQ(str("s", 1), "b");
    // Row numbers have closed up after the first deletion: k = 3 was row 4 and is now row 2.
    EXPECT_EQ(op([] { return dedit_deletewhere(1, 2, "3"); }), 5);
    EXPECT_EQ(echo, "- drop if k == 3\n");
    EXPECT_EQ(op([] { return dedit_deleteobs(1); }), 5);
    EXPECT_EQ(echo, "- drop in 1\n");
    // Losing the last observation leaves both variables defined, unlike the loss of the last
    // variable.
    EXPECT_EQ(ds_nobs(), 0);
    EXPECT_EQ(op([] { return dedit_deleteobs(1); }), 0);  // beyond the data
    EXPECT_EQ(ds_nvar(), 2);                              // no scratch variable is left behind
    EXPECT_EQ(ds_obsarea.nvar_committed, 2);
}

TEST_F(Backend, DeletingVariables)
{
    numvar("a", DS_BYTE, {1, 2});
    numvar("b", DS_BYTE, {3, 4});
    open();
    // Column 1 now shows variable 2 (b) and column 2 shows variable 1 (a). Deleting column 2 must
    // therefore drop a, and the remaining entry for b must be renumbered from 2 to 1.
    dedit_columns() = {2, 1};  // moved columns
    EXPECT_EQ(op([] { return dedit_deletevar(2); }), 3);
    EXPECT_EQ(echo, "- drop a\n");
    EXPECT_EQ(dedit_columns(), std::vector<int>{1});
    EXPECT_STREQ(var_name(1), "b");
    // 7 instead of 3: the extra 4 goes with the rows, which vanish along with the last variable.
    EXPECT_EQ(op([] { return dedit_deletevar(1); }), 7);  // the last variable: the data are cleared
    EXPECT_EQ(echo, "- drop b\n");
    EXPECT_EQ(ds_nvar(), 0);
    EXPECT_EQ(ds_nobs(), 0);
}

TEST_F(Backend, ModeFlagsGateTheOperations)
{
    numvar("a", DS_BYTE, {1, 2});
    open(DEDIT_MODE_SORT);  // the Data Browser
    ds_obsarea.changed = false;
    EXPECT_EQ(edit(1, 1, "5"), 0);
    EXPECT_EQ(op([] { return dedit_deleteobs(1); }), 0);
    EXPECT_EQ(op([] { return dedit_renamevar(1, "z"); }), 0);
    // Preset to a value not expected from the call, so the 1 below shows that status was written
    // even though the mode refused the paste.
    int status = -1;
    EXPECT_EQ(dedit_pastecell(1, 1, &status, "1", "9"), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(num("a", 1), 1);
    EXPECT_FALSE(ds_obsarea.changed);
    EXPECT_EQ(op([] { return dedit_sortvar(1); }), 7);
    EXPECT_EQ(echo, "");  // sorting without the echo flag prints nothing
}

TEST_F(Backend, ARangeOfNewColumnsIsOneRecord)
{
    numvar("a", DS_BYTE, {1});
    open();
    // Column 23 of 1 at row 3: the new count, 21 byte columns in one ranged
    // record (one line each), and the typed column.
    EXPECT_EQ(edit(23, 3, "1"), 13);
    // Columns 2 to 22 are the 21 skipped ones. With the line for the observations and the line for
    // column 23 that makes 23 lines, even though the skipped columns form one record.
    int lines = 0;
    for (char ch : echo)
        lines += ch == '\n';
    EXPECT_EQ(lines, 1 + 21 + 1);
    // The first 32 characters are exactly two lines, 12 for the count and 20 for the first filler
    // column.
    EXPECT_EQ(echo.substr(0, 32), "- set obs 3\n- gen byte var2 = .\n");
    EXPECT_EQ(ds_nvar(), 23);
    EXPECT_EQ(num("var23", 3), 1);
}

TEST_F(Backend, PastedCells)
{
    numvar("x", DS_BYTE, {1, 2});
    open();
    int status = -1;
    // Text for a numeric column gives status 2 and no box, where typing the same text would show
    // one. The caller has to read status, since the mask is 0 for this refusal and for others.
    int mask = op([&] { return dedit_pastecell(1, 1, &status, "1", "abc"); });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(mask, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(echo, "");
    mask = op([&] { return dedit_pastecell(2, 3, &status, "", "4.5"); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mask, 13);
    EXPECT_EQ(echo, "");  // a pasted cell never echoes
    EXPECT_EQ(num("var2", 3), 4.5);
    // A text wider than a string variable can be is refused, not cut.
    const std::string wide(81, 'w');
    mask = op([&] { return dedit_pastecell(3, 1, &status, "", wide.c_str()); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(mask, 0);
    // The refusal leaves no new column behind.
    EXPECT_EQ(ds_nvar(), 2);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Backend, FailureRollsBackEverythingAppended)
{
    numvar("x", DS_BYTE, {1});
    open();
    // Text into column 1 of row 4: observations 2-4 are added, then the
    // column refuses the text; the counts go back.
    EXPECT_EQ(edit(1, 4, "abc"), 0);
    EXPECT_EQ(ds_nobs(), 1);
    EXPECT_EQ(ds_nvar(), 1);
    // The column list must shrink back together with the dataset, or it would name a variable that
    // no longer exists. The echo is empty too, although observations had been added before the
    // refusal.
    EXPECT_EQ(dedit_columns().size(), 1u);
    EXPECT_EQ(echo, "");
    EXPECT_EQ(num("x", 1), 1);
}

TEST_F(Backend, NewNames)
{
    numvar("var2", DS_BYTE, {1});
    numvar("var3x", DS_BYTE, {1});
    open();
    settings.varabbrev = true;
    // There are two variables, so numbering starts at var3. With abbreviations on, that name would
    // already resolve to var3x and is passed over; with them off, it is free.
    EXPECT_STREQ(dedit_newname(1), "var4");  // var3 abbreviates var3x
    EXPECT_STREQ(dedit_newname(2), "var5");
    settings.varabbrev = false;
    EXPECT_STREQ(dedit_newname(1), "var3");
    // The setting is global, so it is put back for the tests that follow.
    settings.varabbrev = true;
}

TEST_F(Backend, CellText)
{
    numvar("b", DS_BYTE, {7});
    numvar("l", DS_LONG, {123456789});
    numvar("d", DS_DOUBLE, {1234567.125});
    numvar("f", DS_FLOAT, {DS_MISSING});
    strvar("s", 4, {" ab"});
    EXPECT_EQ(dedit_celltext(1, 1), "7");
    EXPECT_EQ(dedit_celltext(2, 1), "123456789");
    // The default display format of a double is %10.0g, too narrow for these 11 characters. The
    // cell text gives the value itself, so editing does not start from a rounded number.
    EXPECT_EQ(dedit_celltext(3, 1), "1234567.125");
    EXPECT_EQ(dedit_celltext(4, 1), ".");
    EXPECT_EQ(dedit_celltext(5, 1), " ab");
    // An observation or variable outside the data gives empty text instead of an error, which is
    // what the fixture's edit passes as the old text for new cells.
    EXPECT_EQ(dedit_celltext(1, 2), "");
    EXPECT_EQ(dedit_celltext(9, 1), "");
}

TEST_F(Backend, PreserveAndRestore)
{
    numvar("x", DS_BYTE, {1, 2});
    open();
    dedit_restorepoint rp;
    int mask = -1;
    {
        out_capture cap(255);
        // The 2 and 3 are a cell position kept in the restore point; they come back through cc and
        // cr below.
        EXPECT_EQ(dedit_preserve(rp, 2, 3, 1, 1), 0);
        echo = cap.text();
    }
    EXPECT_EQ(echo, "- preserve\n");
    EXPECT_TRUE(dedit_ispreserved());
    edit(1, 1, "50");
    // This edit adds a variable and an observation, so the restore has to undo a change of shape
    // as well as the value 50.
    edit(2, 3, "8");
    ASSERT_EQ(ds_nobs(), 3);
    int cc = 0, cr = 0, lc = 0, tr = 0;
    {
        out_capture cap(255);
        mask = dedit_restore(rp, &cc, &cr, &lc, &tr);
        echo = cap.text();
    }
    EXPECT_EQ(mask, 3);
    EXPECT_EQ(echo, "- restore\n");
    EXPECT_EQ(cc, 2);
    EXPECT_EQ(cr, 3);
    EXPECT_EQ(ds_nobs(), 2);
    EXPECT_EQ(ds_nvar(), 1);
    EXPECT_EQ(num("x", 1), 1);
    // The restore also rebuilds the column list, dropping the entry for the added variable.
    EXPECT_EQ(dedit_columns(), std::vector<int>{1});
    // The copy is kept: Restore works again.
    edit(1, 2, "60");
    {
        out_capture cap(255);
        EXPECT_EQ(dedit_restore(rp, &cc, &cr, &lc, &tr), 3);
    }
    EXPECT_EQ(num("x", 2), 2);
    // Closing the editor deletes its copy. The fixture's TearDown calls dedit_end again, so a
    // second call must do no harm.
    dedit_end();
    EXPECT_FALSE(dta_havesnapshot());
}

TEST_F(Backend, CallersPreserveIsParked)
{
    numvar("x", DS_BYTE, {1, 2});
    // This snapshot is taken before the editor opens and belongs to the caller. While the editor
    // runs it is set aside, so that the editor can make a copy of its own without overwriting it.
    ASSERT_EQ(pres_save(true), 0);
    const std::string file = pres_state.file;
    open();
    EXPECT_FALSE(dta_havesnapshot());
    dedit_restorepoint rp;
    {
        out_capture cap(255);
        EXPECT_EQ(dedit_preserve(rp, 1, 1, 1, 1), 0);
    }
    edit(1, 1, "9");
    dedit_end();
    // The caller's snapshot is back; the editor's copy is gone, the edit stays.
    EXPECT_TRUE(dta_havesnapshot());
    // The same file name shows that the caller's own snapshot was put back, not the editor's copy
    // under its name.
    EXPECT_EQ(pres_state.file, file);
    EXPECT_EQ(num("x", 1), 9);
    // The caller's snapshot predates the edit, so restoring it turns the 9 back into 1.
    EXPECT_EQ(pres_restore(true, false), 0);
    EXPECT_EQ(num("x", 1), 1);
    int cc, cr, lc, tr;
    // The restore point outlives the editor's copy. Without that copy the call returns 0, and the
    // four output variables are not read.
    EXPECT_EQ(dedit_restore(rp, &cc, &cr, &lc, &tr), 0);  // nothing preserved now
}

}  // namespace

namespace {

TEST_F(Backend, TheConsoleNamesTheWebPage)
{
    numvar("x", DS_BYTE, {1});
    // With no view set, the command prints its notice and still returns 0, so a batch job is not
    // stopped by it.
    pal_setview(nullptr);
    ASSERT_EQ(run(cmd_browse, "x"), 0);
    EXPECT_EQ(output,
              "request ignored due to batch mode\n(the Data Editor shows in the browser page of zanto --web)\n");
    EXPECT_NE(run(cmd_browse, ", badoption"), 0);  // the options are checked first
}

}  // namespace
