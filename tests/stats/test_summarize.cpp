// summarize: compensated summation, the weight test, the table's layout and
// separators, the saved results of meanonly, the errors of weights and the
// seam through which the serset code runs the summary loops.
#include <cmath>
#include <string>
#include <vector>

#include "stats_fixture.h"
#include "zanto/break.h"
#include "stats_private.h"
#include "zanto/stats.h"
#include "zanto/install.h"
#include "zanto/summarize.h"

namespace {

// The names of r() in the order they were saved.
std::vector<std::string> rnames()
{
    std::vector<std::string> v;
    const char* name = nullptr;
    double value = 0;
    for (int i = 0; res_r_fastget(i, &name, &value); ++i)
        v.push_back(name);
    return v;
}

TEST(SumKahan, CompensationKeepsWhatPlainSummationLoses)
{
    struct kcase {
        const char* what;
        std::vector<double> terms;
        double s, c;    // the running sum and compensation at the end (c < 0: not checked)
        double total;   // the exact sum, rounded once
    };
    const std::vector<kcase> cases = {
        // 10^16 then ten 1s: each 1 is lost by s and kept in c
        {"1e16 + ten 1s", {1e16, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1e16, 10, 1e16 + 10},
        // the larger addend second: its exponent decides the branch
        {"1 + 1e16", {1, 1e16}, 1e16, 1, 1e16 + 1},
        // terms that cancel: the compensation holds the whole result
        {"1 + 1e100 + 1 - 1e100", {1, 1e100, 1, -1e100}, 0, 2, 2},
        // ten times the double nearest 0.1 is 1.0000000000000000555...
        {"0.1 ten times", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 0.9999999999999999, -1, 1},
    };
    for (const kcase& k : cases) {
        double s = 0, c = 0;
        for (double x : k.terms) {
            const double old = s;
            s = old + x;
            sum_kahan(&c, &s, &old, x);
        }
        EXPECT_EQ(s, k.s) << k.what;
        if (k.c >= 0) {
            EXPECT_EQ(c, k.c) << k.what;
        }
        EXPECT_EQ(s + c, k.total) << k.what;
        stat_ksum ks;
        for (double x : k.terms)
            ks.add(x);
        EXPECT_EQ(ks.value(), k.total) << k.what;
    }
    // plain summation of 10^16 and ten 1s loses every 1
    double plain = 1e16;
    for (int i = 0; i < 10; ++i)
        plain += 1;
    EXPECT_EQ(plain, 1e16);
}

class SummarizeTest : public StatsTest {};

TEST_F(SummarizeTest, WeightTestOfOneObservation)
{
    make_data({"x", "w"}, {{1, 2, 3, 4, 5, 6}, {1, 0, DS_MISSING, -2, 2.5, 3}});
    struct wcase {
        const char* kind;
        int obs;
        int rc;
        const char* msg;
    };
    const std::vector<wcase> cases = {
        {"fw", 1, 0, ""},
        {"fw", 2, -1, ""},                                            // zero: skipped
        {"fw", 3, -1, ""},                                            // missing: skipped
        {"aw", 4, 402, "negative weights encountered\n"},
        {"iw", 4, 0, ""},                                             // negative importance weights are fine
        {"fw", 5, 401, "may not use noninteger frequency weights\n"},
        {"aw", 5, 0, ""},
        {"iw", 6, 0, ""},
    };
    for (const wcase& c : cases) {
        ASSERT_EQ(parse(std::string("x [") + c.kind + "=w]"), 0);
        clear_output();
        double w = 0;
        EXPECT_EQ(sum_wgtobs(&w, c.obs), c.rc) << c.kind << " obs " << c.obs;
        EXPECT_EQ(output(), c.msg) << c.kind << " obs " << c.obs;
        if (c.rc == 0) {
            EXPECT_EQ(w, ds_getnum(2, c.obs));
        }
    }
}

TEST_F(SummarizeTest, TableLayoutWithAndWithoutWeights)
{
    make_data({"x", "w"}, {{1, 2, 3}, {1, 2, 3}});
    ASSERT_EQ(run(cmd_summarize, "x"), 0);
    EXPECT_EQ(output(),
              "\n"
              "    Variable |       Obs        Mean    Std. Dev.       Min        Max\n"
              "-------------+--------------------------------------------------------\n"
              "           x |         3           2           1          1          3\n");
    EXPECT_EQ(r("mean"), 2);
    EXPECT_EQ(r("Var"), 1);
    EXPECT_EQ(res_store.oldres[3], 2);
    EXPECT_EQ(res_store.oldres[18], 6);
    clear_output();
    ASSERT_EQ(run(cmd_summarize, "x [aw=w]"), 0);
    const std::string out = output();
    EXPECT_NE(out.find("    Variable |     Obs      Weight        Mean   Std. Dev.       Min        Max\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("-------------+" + std::string(65, '-') + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("           x |       3           6    2.333333   .9128709          1          3\n"),
              std::string::npos)
        << out;
}

TEST_F(SummarizeTest, SeparatorRulesAndEmptyRows)
{
    make_data({"a", "b", "c", "d", "e"}, {{1}, {2}, {3}, {4}, {5}});
    ASSERT_EQ(run(cmd_summarize, ", separator(2)"), 0);
    std::vector<std::string> lines;
    const std::string out = output();
    for (std::size_t p = 0, q; (q = out.find('\n', p)) != std::string::npos; p = q + 1)
        lines.push_back(out.substr(p, q - p));
    // blank, header, then rule a b rule c d rule e
    ASSERT_EQ(lines.size(), 10u) << out;
    const std::vector<int> rules = {2, 5, 8};
    for (int i : rules)
        EXPECT_EQ(lines[static_cast<std::size_t>(i)].substr(0, 14), "-------------+") << out;
    EXPECT_EQ(lines[9].substr(0, 14), "           e |");
    // an empty dataset prints nothing
    ds_obsarea.nvar = ds_obsarea.nvar_committed = 0;
    ds_obsarea.nobs = 0;
    clear_output();
    EXPECT_EQ(run(cmd_summarize, ""), 0);
    EXPECT_EQ(output(), "");
}

TEST_F(SummarizeTest, MeanonlySavesSixResultsAndPrintsNothing)
{
    make_data({"x"}, {{4, 1, 7}});
    ASSERT_EQ(run(cmd_summarize, "x, meanonly"), 0);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(rnames(), (std::vector<std::string>{"N", "sum_w", "sum", "mean", "min", "max"}));
    EXPECT_EQ(r("mean"), 4);
    EXPECT_EQ(r("min"), 1);
    EXPECT_EQ(r("max"), 7);
    EXPECT_EQ(run(cmd_summarize, "x, detail meanonly"), 198);
    EXPECT_EQ(output(), "option meanonly not allowed\n");
}

TEST_F(SummarizeTest, WeightErrorsClearTheResults)
{
    make_data({"x", "f"}, {{2, 4}, {2.5, 3}});
    ASSERT_EQ(run(cmd_summarize, "x"), 0);
    EXPECT_EQ(r("N"), 2);
    EXPECT_EQ(run(cmd_summarize, "x [fw=f]"), 401);
    EXPECT_TRUE(rnames().empty());
    ds_putnum(2, 1, 2);
    ASSERT_EQ(run(cmd_summarize, "x [fw=f]"), 0);
    // frequency weights 2 and 3: N = 5, variance SS/(W - 1)
    EXPECT_EQ(r("N"), 5);
    EXPECT_DOUBLE_EQ(r("Var"), (2 * 1.2 * 1.2 + 3 * 0.8 * 0.8) / 4);
}

TEST_F(SummarizeTest, BreakStopsThePassesAndClearsTheResults)
{
    make_data({"x"}, {{1, 2, 3}});
    ASSERT_EQ(run(cmd_summarize, "x"), 0);
    ASSERT_EQ(r("N"), 3);
    break_rc = 1;
    const int table = run(cmd_summarize, "x");
    const int detail = run(cmd_summarize, "x, detail");
    const int meanonly = run(cmd_summarize, "x if x > 1, meanonly");
    const bool empty = rnames().empty();
    break_rc = 0;
    EXPECT_EQ(table, 1);
    EXPECT_EQ(detail, 1);
    EXPECT_EQ(meanonly, 1);
    EXPECT_TRUE(empty);
}

TEST_F(SummarizeTest, SersetSeamRunsTheLoopsQuietly)
{
    zanto_install_stats();
    ASSERT_NE(sum_hooks.varlist, nullptr);
    ASSERT_NE(sum_hooks.varlist_detail, nullptr);
    make_data({"x"}, {{3, 1, 2, 10}});
    // what the serset code leaves in the parser before it calls the loops
    prs_cmd.vl_count = 1;
    prs_cmd.vl_given = 1;
    ds_vartab.vl_vr[0] = 1;
    prs_vl_setpair(0, prs_tspair{0, 1});
    prs_cmd.in_first = 1;
    prs_cmd.in_last = 4;
    prs_cmd.if_given = 0;
    prs_cmd.exp_given = 0;
    out_quiet = OUT_QUIETLY;
    EXPECT_EQ(sum_hooks.varlist(), 0);
    EXPECT_EQ(r("mean"), 4);
    EXPECT_EQ(sum_hooks.varlist_detail(), 0);
    EXPECT_EQ(r("p50"), 2.5);
    EXPECT_EQ(r("max"), 10);
    out_quiet = 0;
    EXPECT_EQ(output(), "");
}

}  // namespace
