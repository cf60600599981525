// The Data Editor's paste of the clipboard (datafiles) through the
// front end's stand-in editor.
#include <string>

#include "datafiles/text_fixture.h"
#include "zanto/clipboard.h"
#include "zanto/dataeditor.h"
#include "zanto/datamgmt.h"

namespace {

// The paste through the stand-in editor.
class Paste : public TextTest {};

TEST_F(Paste, NumericGridWarnsForStrings)
{
    ASSERT_EQ(var_add("a", DS_FLOAT), 0);
    ASSERT_EQ(var_add("b", DS_FLOAT), 0);
    set_obs(2);
    // Every cell starts as 0, so a 0 left in the refused cell shows that it was kept and not set
    // to missing.
    for (int i = 1; i <= 2; ++i)
        for (int v = 1; v <= 2; ++v) ds_putnum(v, i, 0);
    ds_obsarea.nvar_committed = 2;
    clip_settext("1\t2\n3\tx\n");
    std::string shown;
    int rc;
    {
        out_capture cap(120);
        rc = sheet_paste(0, 1, dedit_standin());
        shown = cap.text();
    }
    // A refused string is a warning and not an error: the other three cells are stored and the
    // paste still returns 0.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ds_getnum(1, 1), 1);
    // The variable comes first and the observation second, so this is the 2 from the first pasted
    // row.
    EXPECT_EQ(ds_getnum(2, 1), 2);
    EXPECT_EQ(ds_getnum(1, 2), 3);
    EXPECT_EQ(ds_getnum(2, 2), 0);    // unchanged
    EXPECT_EQ(shown,
              "You attempted to paste one or more string\n"
              "values into numeric variables.  The contents\n"
              "of these cells, if any, are unchanged.\n"
              "(2 vars, 2 obs pasted into editor)\n");
}

TEST_F(Paste, IntoAnEmptyDatasetWithNames)
{
    // The first row supplies the names, so three lines make two observations. Commas separate the
    // columns here, and the last row counts although no newline ends it.
    clip_settext("city,pop\nBoston,5\nAustin,7");
    {
        out_capture cap(120);
        ASSERT_EQ(sheet_paste(0, 1, dedit_standin()), 0);
    }
    ASSERT_EQ(ds_nvar(), 2);
    EXPECT_STREQ(var_name(1), "city");
    EXPECT_STREQ(var_name(2), "pop");
    EXPECT_EQ(ds_nobs(), 2);
    EXPECT_EQ(str("city", 2), "Austin");
    EXPECT_EQ(num("pop", 2), 7);
    clip_clear();
    EXPECT_EQ(sheet_paste(0, 1, dedit_standin()), 0);   // nothing to paste
}

}  // namespace
