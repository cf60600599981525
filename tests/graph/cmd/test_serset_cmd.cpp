// The serset command where it lends the dataset its scratch variables: the
// summary seam sees one loaded variable over the serset's observations, and
// the dataset gets its counts back on every way out (success, an error of
// the summary, a Break during creation).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_fixture.h"
#include "graph/serset_fixture.h"
#include "zanto/platform/break.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/graph/serset.h"
#include "zanto/core/summarize.h"

// Runs serset command lines against a small dataset and a small serset, with the summary hooks
// replaced by a recorder. The fixture builds the dataset and installs the hooks, run() feeds one
// line to the tokenizer and calls cmd_serset, and the hook copies the parser and dataset state
// into the shared `seen`. Each test then compares `seen` and the return code, and checks that the
// dataset has its own counts and values again.
int cmd_serset(int);

namespace {

struct seen_t {
    int calls = 0, detail_calls = 0;
    int vl_count = 0, first = 0, last = 0, nobs = 0, nvar = 0;
    unsigned char quiet = 0;
    std::vector<double> values;
    int result = 0;
} seen;

// Stands in for both summaries. It must copy the state during the call, because the command takes
// its scratch variable and raised counts back before run() returns.
int record(bool detail)
{
    ++(detail ? seen.detail_calls : seen.calls);
    seen.vl_count = prs_cmd.vl_count;
    seen.first = prs_cmd.in_first;
    seen.last = prs_cmd.in_last;
    seen.nobs = ds_nobs();
    seen.nvar = ds_nvar();
    seen.quiet = out_quiet;
    seen.values.clear();
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i)
        seen.values.push_back(ds_getnum(prs_vl_var(0), i));
    // The command's return code in the tests comes from here, so setting seen.result plays a
    // failing summary.
    return seen.result;
}

class SersetCmd : public DataStore {
protected:
    void SetUp() override
    {
        DataStore::SetUp();
        ser_dropall();
        seen = seen_t{};
        sum_hooks.varlist = [] { return record(false); };
        sum_hooks.varlist_detail = [] { return record(true); };
        // The dataset: y 1..3 (float), s (str2).
        ASSERT_EQ(var_add("y", DS_FLOAT), 0);
        ASSERT_EQ(var_add("s", 2), 0);
        set_obs(3);
        for (int i = 1; i <= 3; ++i) {
            ds_putnum(1, i, i);
            ds_putstrz(2, i, "ab");
        }
        ds_obsarea.nvar_committed = ds_nvar();
    }
    void TearDown() override
    {
        // Hooks and break_rc are globals; a test that stops at an ASSERT would otherwise hand them
        // on to the next one.
        sum_hooks = sum_hooks_t{};
        break_rc = 0;
        ser_dropall();
        DataStore::TearDown();
    }
    static int run(const std::string& line)
    {
        // Static, so the text outlives the call for a tokenizer that was given only a pointer to
        // it.
        static std::string text;
        text = line;
        out_capture quiet;
        prs_spec_reset();
        tok_begin(text.c_str());
        return cmd_serset(0);
    }
    // A serset of five doubles 10, 20, ... made straight in the store.
    static void five()
    {
        ser_reset();
        ser_addvar("v", DS_DOUBLE, "%9.0g");
        ASSERT_EQ(ser_new(), 0);
        for (int i = 1; i <= 5; ++i)
            ser_putnum(10.0 * i, ser_append(), 0);
        ser_finishminmax();
    }
    static void expect_dataset_as_before()
    {
        EXPECT_EQ(ds_nvar(), 2);
        EXPECT_EQ(ds_nobs(), 3);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(ds_getnum(1, i), i);
    }
};

}  // namespace

TEST_F(SersetCmd, SummaryOfOneLoadedVariable)
{
    five();
    ASSERT_EQ(run("summarize v"), 0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.vl_count, 1);
    EXPECT_EQ(seen.first, 1);
    EXPECT_EQ(seen.last, 5);
    EXPECT_EQ(seen.nobs, 5);  // raised to the serset's observations
    // The dataset's own two variables plus one scratch variable.
    EXPECT_EQ(seen.nvar, 3);
    EXPECT_GE(seen.quiet, OUT_QUIETLY);
    EXPECT_EQ(seen.values, (std::vector<double>{10, 20, 30, 40, 50}));
    expect_dataset_as_before();
    // The variable is given by its number and both words are shortened; the option leads to the
    // detail hook.
    ASSERT_EQ(run("su 1, d"), 0);
    EXPECT_EQ(seen.detail_calls, 1);
    expect_dataset_as_before();
}

TEST_F(SersetCmd, CountsComeBackAfterAFailedSummary)
{
    five();
    seen.result = 459;
    EXPECT_EQ(run("summarize v, detail"), 459);
    expect_dataset_as_before();
    EXPECT_EQ(run("summarize"), RC_SYNTAX);
    EXPECT_EQ(run("summarize v w"), RC_SYNTAX);
    EXPECT_EQ(run("summarize nothere"), RC_NOTFOUND);
    // With no hook installed the summary is an unrecognized command, and the dataset must still
    // come back.
    sum_hooks = sum_hooks_t{};
    EXPECT_EQ(run("summarize v"), RC_UNRECOGNIZED);
    expect_dataset_as_before();
}

TEST_F(SersetCmd, BreakDuringCreationLeavesNothingBehind)
{
    five();
    const int before = ser_curid();
    break_rc = 1;
    EXPECT_EQ(run("create y s, sort(s)"), RC_BREAK);
    break_rc = 0;
    expect_dataset_as_before();
    // The stopped creation leaves no serset current, though the earlier one is still in the table
    // under its id.
    EXPECT_EQ(ser_curid(), -1);
    EXPECT_TRUE(ser_exists(before));
    EXPECT_FALSE(ser_exists(before + 1));
    ASSERT_EQ(run("create y s, sort(s)"), 0);
    EXPECT_EQ(ser_nobs(), 3);
    expect_dataset_as_before();
}
