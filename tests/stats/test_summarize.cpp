// summarize: compensated summation, the weight test, the table's layout and
// separators, the saved results of meanonly, the errors of weights, the
// seam through which the serset code runs the summary loops, the stride
// reader of the passes against the read through the index, and the table's
// figures bit for bit against the two passes done here.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "stats_fixture.h"
#include "zanto/platform/break.h"
#include "stats_private.h"
#include "zanto/stats/stats.h"
#include "zanto/stats/install.h"
#include "zanto/core/summarize.h"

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
        double s, c;   // the running sum and compensation at the end (c < 0: not checked)
        double total;  // the exact sum, rounded once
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
        {"fw", 2, -1, ""},  // zero: skipped
        {"fw", 3, -1, ""},  // missing: skipped
        {"aw", 4, 402, "negative weights encountered\n"},
        {"iw", 4, 0, ""},  // negative importance weights are fine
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
    EXPECT_EQ(output(), "\n"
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

// The values of observations first..last of a column read one by one
// through the index: what the stride reader must reproduce.
std::vector<double> indexed_values(int v, int first, int last)
{
    const stat_column col(v);
    std::vector<double> out;
    for (int i = first; i <= last; ++i)
        out.push_back(col(i));
    return out;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// 1,000 observations of every storage type: whole numbers, fractions where
// the type holds them, negatives, "." and the extended missing values.
void fill_types()
{
    const int n = 1000;
    ds_obsarea.nobs = n;
    const int types[] = {DS_BYTE, DS_INT, DS_LONG, DS_FLOAT, DS_DOUBLE};
    const char* names[] = {"b", "i", "l", "f", "d"};
    for (int t = 0; t < 5; ++t) {
        ASSERT_EQ(var_add(names[t], types[t]), 0);
        for (int i = 1; i <= n; ++i) {
            double x = (i * 37) % 201 - 100 + (types[t] >= DS_FLOAT ? 0.3125 * (i % 3) : 0);
            if (i % 97 == 0)
                x = DS_MISSING;
            else if (i % 89 == 0)
                x = ds_missval(i % 27);
            ds_putnum(t + 1, i, x);
        }
    }
    ds_obsarea.nvar_committed = ds_nvar();
    prs_cmd.exp_varlimit = ds_nvar();
}

TEST_F(SummarizeTest, StrideReaderGivesTheIndexedValuesOnEveryTypeAndOrder)
{
    fill_types();
    const int saved_rate = settings.pollrate;
    struct rcase {
        const char* what;
        int first, last, pollrate, count;  // count: the poll counter at the start
    };
    const rcase ranges[] = {
        {"all, runs of 100", 1, 1000, 100, 0},
        {"all, runs of 7 from a counter part-way", 1, 1000, 7, 3},
        {"an in range", 37, 901, 100, 55},
        {"one observation", 500, 500, 100, 0},
        {"a counter past the rate", 1, 1000, 10, 25},
    };
    for (int sorted = 0; sorted < 2; ++sorted) {
        if (sorted) {
            // records out of order in places: swapped pairs and a reversed stretch
            for (int i = 3; i <= 990; i += 41)
                obs_swap(i, i + 5);
            for (int a = 600, b = 700; a < b; ++a, --b)
                obs_swap(a, b);
        }
        for (int v = 1; v <= 5; ++v)
            for (const rcase& c : ranges) {
                settings.pollrate = c.pollrate;
                out_pollcount = c.count;
                std::vector<double> got;
                const stat_column col(v);
                EXPECT_EQ(stat_values(col, c.first, c.last, [&](double x) { got.push_back(x); }), 0);
                EXPECT_TRUE(same_bits(got, indexed_values(v, c.first, c.last)))
                    << c.what << ", variable " << v << (sorted ? ", records moved" : "");
            }
    }
    settings.pollrate = saved_rate;
    out_pollcount = 0;
}

// The reader of the observations an `if` test marked: the marked values in
// order, bit for bit as read one by one through the index, over runs that
// end inside and across its chunks, with marks set at random, all, none and
// alternately; the chunks it gathered without a branch per mark counted.
TEST_F(SummarizeTest, MarkedReaderGivesTheMarkedValuesInOrderOnEveryTypeAndOrder)
{
    fill_types();
    const int saved_rate = settings.pollrate;
    struct rcase {
        const char* what;
        int first, last, pollrate;
    };
    const rcase ranges[] = {
        {"all, one run", 1, 1000, 5000},
        {"all, runs of 100", 1, 1000, 100},
        {"an in range, runs of 700", 37, 901, 700},
        {"one chunk and one", 2, 514, 5000},
        {"one observation", 500, 500, 100},
    };
    const char* patterns[] = {"at random", "all", "none", "alternate"};
    std::vector<unsigned char> marks(1000);
    for (int sorted = 0; sorted < 2; ++sorted) {
        if (sorted) {
            for (int i = 3; i <= 990; i += 41)
                obs_swap(i, i + 5);
            for (int a = 600, b = 700; a < b; ++a, --b)
                obs_swap(a, b);
        }
        for (int p = 0; p < 4; ++p) {
            for (int i = 0; i < 1000; ++i)
                marks[std::size_t(i)] = p == 0 ? (i * 7919 + 17) % 13 < 6 : p == 1 ? 1 : p == 2 ? 0 : i % 2;
            for (int v = 1; v <= 5; ++v)
                for (const rcase& c : ranges) {
                    settings.pollrate = c.pollrate;
                    out_pollcount = 0;
                    std::vector<double> got, want;
                    const std::vector<double> all = indexed_values(v, c.first, c.last);
                    for (int i = c.first; i <= c.last; ++i)
                        if (marks[std::size_t(i - c.first)])
                            want.push_back(all[std::size_t(i - c.first)]);
                    const long chunks = stat_gathered_chunks;
                    const stat_column col(v);
                    EXPECT_EQ(
                        stat_values_marked(col, c.first, c.last, marks.data(), [&](double x) { got.push_back(x); }), 0);
                    const std::string what = std::string(c.what) + ", marks " + patterns[p] + ", variable " +
                                             std::to_string(v) + (sorted ? ", records moved" : "");
                    EXPECT_TRUE(same_bits(got, want)) << what;
                    EXPECT_GE(stat_gathered_chunks - chunks,
                              (c.last - c.first + 1 + stat_gather_chunk - 1) / stat_gather_chunk)
                        << what;
                }
        }
    }
    settings.pollrate = saved_rate;
    out_pollcount = 0;
}

// The two compensated passes of summarize done here observation by
// observation, as the table's figures must come out bit for bit: the sum
// and extremes, then the sum of squared deviations from the mean.
struct sum_reference {
    double N = 0, sum = 0, mean = 0, var = 0, min = DS_MISSING, max = -DS_MISSING;
};
sum_reference reference_summary(const std::vector<double>& x)
{
    stat_ksum S, SS;
    sum_reference r;
    for (double v : x)
        if (v < DS_MISSING) {
            S.add(v);
            r.min = v < r.min ? v : r.min;
            r.max = v > r.max ? v : r.max;
            ++r.N;
        }
    r.sum = S.value();
    r.mean = S.value() / r.N;
    for (double v : x)
        if (v < DS_MISSING) {
            const double d = v - r.mean;
            SS.add(d * d);
        }
    r.var = SS.value() / (r.N - 1);
    return r;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(SummarizeTest, TableFiguresMatchTheTwoPassesBitForBit)
{
    fill_types();
    // a long double column whose sums round at every step
    ASSERT_EQ(var_add("z", DS_DOUBLE), 0);
    for (int i = 1; i <= 1000; ++i)
        ds_putnum(6, i, i % 113 == 0 ? DS_MISSING : 1e8 + std::sin(i) * 1e-3 + 1.0 / i);
    ds_obsarea.nvar_committed = ds_nvar();
    prs_cmd.exp_varlimit = ds_nvar();
    struct scase {
        const char* line;
        int first, last;  // the observations summarized
        int keep;         // 0 all, 3 observations with i % 3 != 0, -1 (i * 7919 + 17) % 13 < 6, -2 i > 500
    };
    const scase cases[] = {
        {"", 1, 1000, 0},
        {" in 37/901", 37, 901, 0},
        {" if mod(_n, 3) != 0", 1, 1000, 3},
        {" if mod(_n * 7919 + 17, 13) < 6 in 5/990", 5, 990, -1},
        // a running sum over the range: the test holds from the 301st
        // observation of 201/1000 on, and the second pass takes the same
        // ones (testing again would take another sample)
        {" if sum(1) > 300 in 201/1000", 201, 1000, -2},
    };
    for (int sorted = 0; sorted < 2; ++sorted) {
        if (sorted)
            for (int a = 200, b = 800; a < b; ++a, --b)
                obs_swap(a, b);
        for (const char* name : {"b", "i", "l", "f", "d", "z"})
            for (const scase& c : cases) {
                const int v = varname_lookup(name, 1, false);
                std::vector<double> x;
                for (int i = c.first; i <= c.last; ++i)
                    if (c.keep == 0 || (c.keep > 0     ? i % c.keep != 0
                                        : c.keep == -1 ? (i * 7919 + 17) % 13 < 6
                                                       : i > 500))
                        x.push_back(ds_getnum(v, i));
                const sum_reference want = reference_summary(x);
                const std::string line = std::string(name) + c.line;
                ASSERT_EQ(run(cmd_summarize, line), 0) << line;
                EXPECT_TRUE(same_bits(r("N"), want.N)) << line;
                EXPECT_TRUE(same_bits(r("sum"), want.sum)) << line;
                EXPECT_TRUE(same_bits(r("mean"), want.mean)) << line;
                EXPECT_TRUE(same_bits(r("Var"), want.var)) << line;
                EXPECT_TRUE(same_bits(r("min"), want.min)) << line;
                EXPECT_TRUE(same_bits(r("max"), want.max)) << line;
            }
    }
}

}  // namespace
