// A condition read from the records, inline (tested as each record's values
// are read) against marked once (the marks written by a loop of their own and
// read by the loops over the values), both against the one-observation loop
// that runs the condition's program: the same N, sums, extremes and variance
// of summarize bit for bit, the same cells of tabulate and the same counts,
// for a table of conditions (each comparison, the constant on either side,
// missing and extended missing codes as constants) over every numeric storage
// type holding missing codes, on records narrower and wider than a cache
// line, in their made order and shuffled.  Each path is forced in turn, and
// the one rule that chooses between them is checked on its own.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tab_cmd.h"
#include "tab_fixture.h"
#include "zanto/expr/column_condition.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/workers.h"
#include "zanto/stats/stats.h"

namespace {

constexpr int kObs = 3000;  // several blocks and pieces

const char* const kTypes[] = {"b", "i", "l", "f", "d"};

// The forced way and the worker threads, put back at the end.
struct way_guard {
    explicit way_guard(int way, unsigned workers, int grain)
    {
        expr_column_way = way;
        plat_setworkers(workers);
        expr_threadgrain = grain;
    }
    ~way_guard()
    {
        expr_column_way = 0;
        plat_setworkers(0);
        expr_threadgrain = saved;
        prs_ifahead::enabled = true;
    }
    int saved = expr_threadgrain;
};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What one way gives for one command.
struct answer {
    int rc = 0;
    std::vector<double> r;      // the saved results
    std::vector<double> cells;  // tabulate's cells
    long inline_runs = 0;       // summarize's runs read inline
    bool tab_inline = false, tab_decided = false;
};

class ColumnPaths : public StatsTest {
protected:
    // The dataset: x<T> of each storage type (whole numbers and, in float
    // and double, fractions, with "." and extended missing codes), g and h
    // to tabulate, a weight w, and for a wide record six more doubles.
    void build(bool wide, bool shuffled)
    {
        nobj_freeall();
        nobj_init();
        ds_freearea();
        ASSERT_EQ(ds_layout(std::size_t(16) << 20), 0);
        set_obs(kObs);
        std::mt19937 rng(wide * 2 + shuffled + 5);
        auto u = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const int types[] = {DS_BYTE, DS_INT, DS_LONG, DS_FLOAT, DS_DOUBLE};
        for (int t = 0; t < 5; ++t) {
            std::vector<double> v(kObs);
            for (double& x : v) {
                const int kind = u(0, 9);
                if (kind == 0)
                    x = DS_MISSING;
                else if (kind == 1)
                    x = ds_missval(u(1, 26));
                else
                    x = u(-6, 6) + (t >= 3 ? 0.25 * u(0, 3) : 0);
            }
            num((std::string("x") + kTypes[t]).c_str(), v, types[t]);
        }
        std::vector<double> g(kObs), h(kObs), w(kObs);
        for (int i = 0; i < kObs; ++i) {
            g[std::size_t(i)] = u(0, 19);
            h[std::size_t(i)] = u(0, 4);
            w[std::size_t(i)] = u(1, 3);
        }
        num("g", g, DS_INT);
        num("h", h, DS_BYTE);
        num("w", w, DS_BYTE);
        if (wide)
            for (int k = 0; k < 6; ++k)
                num(("pad" + std::to_string(k)).c_str(), std::vector<double>(kObs, k), DS_DOUBLE);
        // Records as wide as their variables (as a dataset read from a file).
        const int used = ds_usedwidth() + (ds_usedwidth() & 1);
        ASSERT_EQ(ds_repartition(used - ds_obsarea.lrecl, 0), 0);
        ASSERT_EQ(std::size_t(ds_obsarea.stride) > expr_cache_line, wide) << ds_obsarea.stride;
        if (shuffled)
            for (int i = 1; i <= kObs; ++i)
                obs_swap(i, u(1, kObs));
        ASSERT_EQ(ds_records_in_order(1, kObs), !shuffled);
    }

    // Runs a command handler on its line as the dispatcher would, with the
    // r() results of the one before it cleared.
    int run_cmd(int (*handler)(int), const std::string& args)
    {
        res_rclass_begin();
        return run_handler(handler, 0, args);
    }

    // One command by one way: -1 the one-observation loop (nothing read
    // from the records), 0 the rule's, 1 inline, 2 marked once; tabulate
    // counts in pieces of grain observations on two threads.
    answer run_way(bool tab, const std::string& line, int way, int grain = 200)
    {
        way_guard g(std::max(way, 0), 2, grain);
        prs_ifahead::enabled = way >= 0;
        answer a;
        const long runs = expr_column_inline_runs;
        tab_lastpieces = tab_paralleltrace{};
        clear_output();
        if (tab) {
            a.rc = run_cmd(cmd_tabulate, line + ", matcell(C)");
            a.cells = matrix("C");
            a.r = {r("N"), r("r")};
            a.tab_inline = tab_lastpieces.ifinline;
            a.tab_decided = tab_lastpieces.decided;
        } else {
            a.rc = run_cmd(cmd_summarize, line);
            for (const char* name : {"N", "sum_w", "sum", "mean", "Var", "sd", "min", "max"})
                a.r.push_back(r(name));
        }
        a.inline_runs = expr_column_inline_runs - runs;
        return a;
    }
};

bool same(const answer& a, const answer& b)
{
    if (a.rc != b.rc || a.r.size() != b.r.size() || a.cells.size() != b.cells.size())
        return false;
    for (std::size_t k = 0; k < a.r.size(); ++k)
        if (!same_bits(a.r[k], b.r[k]))
            return false;
    for (std::size_t k = 0; k < a.cells.size(); ++k)
        if (!same_bits(a.cells[k], b.cells[k]))
            return false;
    return true;
}

}  // namespace

// The one rule: inline only for one variable read on a record no wider
// than a cache line, in one pass or tested itself; the forced ways override it.
TEST(ColumnRule, InlineOnlyForOneVariableOnANarrowRecordInOnePassOrTestedItself)
{
    struct rcase {
        int tested, variables, first, passes;
        std::size_t stride;
        bool inline_read;
    };
    const rcase cases[] = {
        {3, 1, 3, 1, 16, true},  {3, 1, 3, 1, 64, true},  {3, 1, 3, 1, 65, false},  // wider than a line
        {3, 2, 3, 1, 16, false},                                                    // several variables
        {3, 1, 3, 2, 16, true},  {3, 1, 3, 2, 65, false},                           // several passes, tested itself
        {4, 1, 3, 1, 16, true},  {4, 1, 3, 1, 65, false},                           // another variable tested
        {4, 1, 3, 2, 16, false},  // another one tested in several passes
        {4, 2, 3, 1, 16, false},  // another one tested, several variables
    };
    for (const rcase& c : cases)
        for (int way : {0, 1, 2}) {
            expr_column_way = way;
            expr_column_reading how;
            how.tested = c.tested;
            how.variables = c.variables;
            how.first_variable = c.first;
            how.passes = c.passes;
            how.stride = c.stride;
            EXPECT_EQ(expr_column_inline(how), way == 0 ? c.inline_read : way == 1)
                << c.tested << " " << c.variables << " " << c.passes << " " << c.stride << ", way " << way;
        }
    expr_column_way = 0;
}

TEST_F(ColumnPaths, InlineAndMarkedGiveTheSameSumsCellsAndCounts)
{
    // The conditions on the tested variable T: every comparison, the
    // constant on either side, and missing codes as constants.
    const char* const conds[] = {"T < 0.5", "T >= -2", "T == 3", "T != 0", "1.25 > T", "T <= .", "T > .", "T < .m"};
    int checked = 0;
    for (bool wide : {false, true})
        for (bool shuffled : {false, true}) {
            build(wide, shuffled);
            for (const char* tt : kTypes)
                for (const char* cond : conds) {
                    std::string c = cond;
                    c.replace(c.find('T'), 1, std::string("x") + tt);
                    const std::string other = std::string("x") + (tt[0] == 'd' ? "f" : "d");
                    const std::string self = std::string("x") + tt;
                    struct ccase {
                        bool tab;
                        std::string line;
                        bool one;  // one variable read, in one pass or tested itself
                    };
                    const ccase cmds[] = {
                        {false, self + " if " + c, true},  // two passes
                        {false, self + " if " + c + ", meanonly", true},
                        {false, other + " if " + c, false},
                        {false, other + " if " + c + ", meanonly", true},
                        {false, self + " " + other + " if " + c + ", meanonly", false},
                        {true, "g if " + c, true},
                        {true, "g h if " + c + " [fw=w]", false},
                        {true, self + " if " + c, true},
                    };
                    for (const ccase& k : cmds) {
                        const std::string what =
                            k.line + (wide ? ", wide" : ", narrow") + (shuffled ? ", shuffled" : ", in order");
                        const answer want = run_way(k.tab, k.line, -1);
                        ASSERT_EQ(want.rc, 0) << what;
                        // Some observations pass (but missing values alone).
                        if (std::string(cond) != "T > ." || k.line.find(self + " ") != 0) {
                            EXPECT_GT(want.r[0], 0) << what;
                        }
                        for (int way : {1, 2, 0}) {
                            const answer got = run_way(k.tab, k.line, way);
                            EXPECT_TRUE(same(want, got)) << what << ", way " << way;
                            // The way taken: forced, or by the rule.
                            const bool inl = way == 1 || (way == 0 && k.one && !wide);
                            if (k.tab) {
                                EXPECT_TRUE(got.tab_decided) << what;
                                EXPECT_EQ(got.tab_inline, inl) << what << ", way " << way;
                            } else {
                                EXPECT_EQ(got.inline_runs > 0, inl) << what << ", way " << way;
                            }
                            ++checked;
                        }
                    }
                }
        }
    EXPECT_EQ(checked, 4 * 5 * 8 * 8 * 3);
}

// The rule reads the width the records lie at, not the width the partition
// is made for: narrow records under a partition as wide as a large data
// area gives (200 bytes, more than a cache line) are read inline, with the
// same answers as the one-observation loop.
TEST_F(ColumnPaths, NarrowRecordsUnderAWidePartitionAreReadInline)
{
    for (bool shuffled : {false, true}) {
        build(false, shuffled);
        ASSERT_EQ(ds_repartition(200 - ds_obsarea.lrecl, 0), 0);
        ASSERT_GT(std::size_t(ds_obsarea.lrecl), expr_cache_line);
        const struct {
            bool tab;
            const char* line;
        } cmds[] = {{false, "xd if xd < 0.5, meanonly"},
                    {false, "xd if g == 3, meanonly"},
                    {false, "xf if xi >= -2, meanonly"},
                    {true, "g if xd < 0.5"},
                    {true, "h if g == 3"}};
        for (const auto& k : cmds) {
            const std::string what = std::string(k.line) + (shuffled ? ", shuffled" : ", in order");
            const answer want = run_way(k.tab, k.line, -1);
            ASSERT_EQ(want.rc, 0) << what;
            const answer got = run_way(k.tab, k.line, 0);
            EXPECT_TRUE(same(want, got)) << what;
            if (k.tab)
                EXPECT_TRUE(got.tab_decided && got.tab_inline) << what;
            else
                EXPECT_GT(got.inline_runs, 0) << what;
        }
    }
}

// Without a condition, the pieces read their records through the same loop
// as with one: the cells of the one-thread pass, with and without weights,
// from records in their made order and shuffled.
TEST_F(ColumnPaths, PiecesWithoutAConditionGiveTheOneThreadCells)
{
    const char* const lines[] = {"g", "g h", "g [fw=w]", "g h [fw=w]", "xb", "xd xi [fw=w]", "xf [aw=w]"};
    for (bool wide : {false, true})
        for (bool shuffled : {false, true}) {
            build(wide, shuffled);
            for (const char* line : lines) {
                const std::string what =
                    std::string(line) + (wide ? ", wide" : ", narrow") + (shuffled ? ", shuffled" : ", in order");
                const answer want = run_way(true, line, 0, 1 << 30);
                ASSERT_EQ(want.rc, 0) << what;
                EXPECT_FALSE(want.tab_decided) << what;
                const answer got = run_way(true, line, 0);
                EXPECT_TRUE(got.tab_decided) << what;
                EXPECT_TRUE(same(want, got)) << what;
            }
        }
}
