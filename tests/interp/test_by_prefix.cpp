// The by prefix's helpers: the list of commands allowed under `by`, the
// byable call state read by _by(), _bylastcall() and _byindex(), and the
// preservation of the sort order for programs.
#include <string>
#include <vector>

#include "lang/parse_fixture.h"
#include "zanto/interp/by.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/data/sort.h"

namespace {

// Sets the by call state by hand and reads it through the query functions, then runs by_sortsave
// and by_sortrestore around a change to a small dataset. Saving leaves the name of an index
// variable in the macro _sortindex; restoring brings back the rows and the sort list and removes
// that variable. A restore needs a save before it, and a second restore after the same save fails.
TEST(ByPrefix, CallStateOutsideAndInsideRecall)
{
    by_state.call_mode = 0;
    EXPECT_EQ(flow_by_active(), 0);
    EXPECT_EQ(flow_by_lastcall(), 1);
    EXPECT_EQ(flow_by_index(), 1);
    struct Case {
        int mode, index;
        bool last;
        int active, lastcall, idx;
    };
    const Case cases[] = {
        {1, 7, false, 1, 1, 1},  // onecall: the index functions read 1
        {2, 3, false, 1, 0, 3},
        {2, 4, true, 1, 1, 4},
        {3, 2, false, 1, 0, 2},
    };
    for (const Case& c : cases) {
        by_state.call_mode = c.mode;
        by_state.call_index = c.index;
        by_state.call_last = c.last;
        EXPECT_EQ(flow_by_active(), c.active);
        EXPECT_EQ(flow_by_lastcall(), c.lastcall);
        EXPECT_EQ(flow_by_index(), c.idx);
    }
    // by_state is global, so the mode goes back to 0 for code that runs later.
    by_state.call_mode = 0;
}

class SortPreserve : public ParseTest {};

TEST_F(SortPreserve, RestoresTheOrderAndTheSortList)
{
    make_data({{"k", DS_INT}, {"id", DS_INT}}, 6);
    const double keys[] = {3, 1, 2, 3, 1, 2};
    for (int i = 1; i <= 6; ++i) {
        ds_putnum(1, i, keys[i - 1]);
        ds_putnum(2, i, i);
    }
    ds_vartab.srt[0] = 2;  // sorted by id
    // A 0 ends the list of sort variables.
    ds_vartab.srt[1] = 0;
    ASSERT_EQ(by_sortsave(), 0);
    char name[80];
    mac_getn("_sortindex", name, sizeof name);
    EXPECT_NE(var_find(name), 0);
    // The program sorts by k.
    prs_cmd.vl_count = 1;
    ds_vartab.vl_vr[0] = 1;
    prs_cmd.in_first = 1;
    prs_cmd.in_last = 6;
    ASSERT_EQ(obs_sortvarlist(true), 0);
    // The first key was 3, so a 1 here proves that the sort moved the rows and the restore has
    // work to do.
    EXPECT_EQ(ds_getnum(1, 1), 1);
    ASSERT_EQ(by_sortrestore(), 0);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(ds_getnum(2, i), i);
        EXPECT_EQ(ds_getnum(1, i), keys[i - 1]);
    }
    EXPECT_EQ(ds_nvar(), 2);
    EXPECT_EQ(ds_vartab.srt[0], 2);
    EXPECT_EQ(ds_vartab.srt[1], 0);
    out_capture cap;
    // The first restore used up the saved order, so this one returns 9196.
    EXPECT_EQ(by_sortrestore(), 9196);
}

TEST_F(SortPreserve, DroppedSortVariableGives196)
{
    make_data({{"k", DS_INT}, {"id", DS_INT}}, 3);
    for (int i = 1; i <= 3; ++i)
        ds_putnum(2, i, i);
    ds_vartab.srt[0] = 2;
    ds_vartab.srt[1] = 0;
    ASSERT_EQ(by_sortsave(), 0);
    // Variable 2 is id, the one named in the saved sort list.
    const int drop[1] = {2};
    ASSERT_EQ(var_dropset(drop, 1), 0);
    out_capture cap;
    EXPECT_EQ(by_sortrestore(), 196);
    EXPECT_NE(cap.text().find("could not restore sort order because variables were dropped"), std::string::npos);
}

}  // namespace
