// The `if` test evaluated ahead (prs_ifahead, prs_ifcount) against the
// one-observation loop: for a table of conditions (every subscript form,
// _n and _N, missing values of every kind, every numeric storage type,
// strings, running sums, _rc), `in` ranges and by-groups (whose bounds _n,
// _N and the subscripts follow), records in and out of their made order, on
// one thread and on four in small pieces, the marks that prs_ifobs reads,
// the marks handed out whole and the count must be those expr_evalnum gives
// observation by observation in increasing order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/dataset.h"
#include "zanto/lang/parse.h"
#include "zanto/expr/expr.h"
#include "zanto/expr/mathfn.h"
#include "zanto/lang/argparse.h"
#include "zanto/output/print.h"
#include "zanto/platform/break.h"
#include "zanto/platform/settings.h"
#include "zanto/platform/workers.h"
#include "support/data_memory.h"

namespace {

constexpr int kObs = 2500;

struct threads_guard {
    threads_guard(unsigned workers, int grain)
    {
        plat_setworkers(workers);
        expr_threadgrain = grain;
    }
    ~threads_guard()
    {
        plat_setworkers(0);
        expr_threadgrain = saved;
        prs_ifahead::enabled = true;
    }
    int saved = expr_threadgrain;
};

const char* const conditions[] = {
    "x < 0.5",
    "x < x[_n-1]",
    "x[_n] >= x[_n+1]",
    "x > x[_n+2] | x < x[_n-3]",
    "x < x[1] & x > x[_N]",
    "x[3] < x",
    "x == x[_n]",
    "_n > 5 & _n < _N - 3",
    "mod(_n, 7) == 0 | _n == _N",
    "x",
    "missing(x)",
    "x >= .",
    "x == .a | x == .z",
    "!missing(x, d)",
    "b > 0 & i < 500 & l != 3",
    "f < 0",
    "inrange(d, -1, 1) | cond(b > 20, 1, 0)",
    "d[_n-1] > d & i[_n+1] < 0",
    "min(x, d) < 0 & max(b, i) > 2",
    "abs(d) > 1.5 & ln(abs(d)) < .",
    "s == \"ab\"",
    "s[_n-1] == \"ab\" & x < .7",
    "sum(b > 0) < 400",
    "_rc == 0 & x < .4",
    "invnormal(x) < -0.5",
    "exp(800 * x)",  // not finite at some observations: passes as "." does
    "x[_n+1-2] < x[-1+_n+3]",
    "1",
    "0",
};

class IfAhead : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ztest::start_data_memory(); }

    void SetUp() override
    {
        ds_freearea();
        ASSERT_EQ(ds_layout(std::size_t(1) << 20), 0);
        if (kObs > ds_obsarea.mobs) {
            ASSERT_EQ(ds_growobs(kObs), 0);
        }
        const struct {
            const char* name;
            int type;
        } vars[] = {{"x", DS_DOUBLE}, {"b", DS_BYTE},   {"i", DS_INT}, {"l", DS_LONG},
                    {"f", DS_FLOAT},  {"d", DS_DOUBLE}, {"s", 3}};
        for (auto& v : vars)
            ASSERT_EQ(var_add(v.name, v.type), 0);
        ds_obsarea.nobs = kObs;
        std::mt19937 rng(7);
        auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        for (int i = 1; i <= kObs; ++i) {
            for (int v = 1; v <= 6; ++v) {
                const int kind = int(u(0, 10));
                double x;
                if (kind == 0)
                    x = math_missingcode(int(u(0, 27)));
                else if (v == 1)
                    x = u(0, 1);
                else if (v == 2)
                    x = std::trunc(u(-100, 100));
                else if (v <= 4)
                    x = std::trunc(u(-1000, 1000));
                else
                    x = u(-3, 3);
                ds_putnum(v, i, x);
            }
            const char text[3] = {i % 3 ? 'a' : 'c', i % 4 ? 'b' : '\0', '\0'};
            ds_putstr(7, i, text);
        }
        ds_obsarea.nvar_committed = ds_nvar();
    }

    void scramble()
    {
        std::mt19937 mix(11);
        for (int k = 0; k < kObs; ++k)
            obs_swap(1 + int(mix() % kObs), 1 + int(mix() % kObs));
    }

    // Parses "if cond [in range]" as a command would, in the by-group
    // first..last (0 outside by).
    void parse(const std::string& cond, const std::string& range, int gfirst, int glast)
    {
        prs_spec_reset_noby();
        prs_cmd.vl_count = 0;
        prs_cmd.vl_nops = 0;
        prs_cmd.exp_varlimit = ds_nvar();
        expr_resetpools();
        prs_cmd.by_state = gfirst > 0 ? 1 : 0;
        if (gfirst > 0) {
            prs_cmd.by_state = 1;
            prs_cmd.in_first = prs_cmd.grp_first = gfirst;
            prs_cmd.in_last = prs_cmd.grp_last = glast;
        } else {
            prs_cmd.grp_first = 1;
            prs_cmd.grp_last = ds_nobs();
        }
        expr_bounds = expr_bounds_t{prs_cmd.grp_first, prs_cmd.grp_last, prs_cmd.grp_first, prs_cmd.grp_last};
        line_ = "if " + cond + (range.empty() ? "" : " in " + range);
        tok_begin(line_.c_str());
        out_capture cap(79);
        ASSERT_EQ(prs_standard(prs_spec{.by = prs_allowed}), 0) << line_ << "\n" << cap.text();
        ASSERT_TRUE(prs_cmd.if_given);
        expr_resetsums();
    }

    // The one-observation loop over the range.
    std::vector<unsigned char> reference()
    {
        std::vector<unsigned char> want;
        for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i)
            want.push_back(expr_evalnum(&prs_ifcode(), i) != 0);
        return want;
    }

    void check_all(const std::string& label)
    {
        const struct {
            const char* range;
            int gfirst, glast;
        } cases[] = {{"", 0, 0},   {"10/2400", 0, 0}, {"-30/l", 0, 0}, {"7/7", 0, 0},
                     {"", 1, 800}, {"", 801, 801},    {"", 802, kObs}};
        for (const char* cond : conditions) {
            for (auto& c : cases) {
                SCOPED_TRACE(label + ": if " + cond + " in " + c.range + " group " + std::to_string(c.gfirst) + "/" +
                             std::to_string(c.glast));
                parse(cond, c.range, c.gfirst, c.glast);
                const std::vector<unsigned char> want = reference();
                const long want_n = long(std::count(want.begin(), want.end(), 1));
                const int first = prs_cmd.in_first, last = prs_cmd.in_last;
                for (unsigned workers : {1u, 4u}) {
                    for (int grain : {37, 1 << 30}) {
                        SCOPED_TRACE("workers " + std::to_string(workers) + ", grain " + std::to_string(grain));
                        threads_guard g(workers, grain);
                        {
                            expr_resetsums();
                            prs_ifahead ahead;
                            std::vector<unsigned char> got;
                            for (int i = first; i <= last; ++i)
                                got.push_back(prs_ifobs(i));
                            EXPECT_EQ(got, want);
                        }
                        {
                            expr_resetsums();
                            prs_ifahead ahead;
                            const unsigned char* m = ahead.marks(first, last);
                            if (m) {
                                EXPECT_EQ(std::vector<unsigned char>(m, m + (last - first + 1)), want);
                            }
                        }
                        expr_resetsums();
                        long n = -1;
                        EXPECT_EQ(prs_ifcount(first, last, &n), 0);
                        EXPECT_EQ(n, want_n);
                    }
                }
            }
        }
    }

    std::string line_;
};

TEST_F(IfAhead, MarksAgainstTheOneObservationLoop) { check_all("records in order"); }

TEST_F(IfAhead, MarksAgainstTheOneObservationLoopRecordsOutOfOrder)
{
    scramble();
    check_all("records out of order");
}

// The marks follow the condition, the range and the by-group bounds as they
// change while a scope lives.
TEST_F(IfAhead, ScopeFollowsTheConditionRangeAndGroup)
{
    threads_guard g(4, 37);
    prs_ifahead ahead;
    parse("x < x[_n-1]", "", 0, 0);
    std::vector<unsigned char> want = reference();
    EXPECT_EQ(prs_ifobs(2), want[1] != 0);
    parse("x > x[_n-1]", "", 0, 0);
    want = reference();
    for (int i = 1; i <= kObs; ++i)
        ASSERT_EQ(prs_ifobs(i), want[std::size_t(i - 1)] != 0) << i;
    parse("_n == 1 | x > x[_n-1]", "", 1, 100);
    want = reference();
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(prs_ifobs(i), want[std::size_t(i - 1)] != 0) << i;
    parse("_n == 1 | x > x[_n-1]", "", 101, 200);
    want = reference();
    for (int i = 101; i <= 200; ++i)
        ASSERT_EQ(prs_ifobs(i), want[std::size_t(i - 101)] != 0) << i;
}

// Off, the scope leaves every test to the one-observation loop.
TEST_F(IfAhead, OffLeavesTheTestsToTheLoop)
{
    threads_guard g(4, 37);
    prs_ifahead::enabled = false;
    parse("x < 0.5", "", 0, 0);
    prs_ifahead ahead;
    EXPECT_EQ(ahead.marks(1, kObs), nullptr);
    EXPECT_EQ(ahead.test(5), -1);
}

}  // namespace
