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
#include <cstdio>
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

// The marks follow the range and the by-group bounds as they change while a
// scope lives; a scope opened before its command compiles the condition
// answers for it.
TEST_F(IfAhead, ScopeFollowsTheRangeAndGroup)
{
    threads_guard g(4, 37);
    prs_ifahead ahead;
    parse("_n == 1 | x > x[_n-1]", "", 1, 100);
    std::vector<unsigned char> want = reference();
    const long before = prs_ifahead::answered;
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(prs_ifobs(i), want[std::size_t(i - 1)] != 0) << i;
    EXPECT_EQ(prs_ifahead::answered - before, 100);
    // The next group of the same command, its condition not compiled again.
    prs_cmd.in_first = prs_cmd.grp_first = 101;
    prs_cmd.in_last = prs_cmd.grp_last = 200;
    expr_bounds = expr_bounds_t{101, 200, 101, 200};
    want = reference();
    for (int i = 101; i <= 200; ++i)
        ASSERT_EQ(prs_ifobs(i), want[std::size_t(i - 101)] != 0) << i;
    EXPECT_EQ(prs_ifahead::answered - before, 200);
}

// A command that runs while another's scope lives (one a program it calls
// runs) compiles a condition of its own and writes, as it goes, data the
// condition reads at another observation, as replace does.  Its tests must
// be those of the one-observation loop, never marks evaluated ahead under
// the outer command's list of written variables: the outer scope, already
// asked for its own condition, answers no other.
TEST_F(IfAhead, NestedCommandIsNotAnsweredByTheOuterScope)
{
    threads_guard g(4, 37);
    for (int i = 1; i <= kObs; ++i)
        ds_putnum(1, i, 0);
    parse("x < 0.5", "", 0, 0);
    prs_ifahead outer;  // the outer command writes nothing the condition reads
    EXPECT_TRUE(prs_ifobs(1));
    // "replace x = 1 if x[_n-1] == 0" on x all 0: from 2 on, every other
    // observation passes (x[_n-1] was just written 1, or left 0).
    parse("x[_n-1] == 0", "", 0, 0);
    std::vector<int> passed;
    for (int i = 1; i <= kObs; ++i) {
        if (prs_ifobs(i)) {
            ds_putnum(1, i, 1);
            passed.push_back(i);
        }
    }
    std::vector<int> want;
    for (int i = 2; i <= kObs; i += 2)
        want.push_back(i);
    EXPECT_EQ(passed, want);
}

// A nested level hides every scope opened before it and none opened under
// it; when it ends the outer scope is current again.  So a scope opened
// before its command compiles the condition (not yet asked) is not taken
// by a nested command's condition either, and the nested command's tests
// are those of the one-observation loop.
TEST_F(IfAhead, NestedLevelHidesTheOuterScope)
{
    threads_guard g(4, 37);
    for (int i = 1; i <= kObs; ++i)
        ds_putnum(1, i, 0);
    prs_ifahead outer;
    EXPECT_EQ(prs_ifahead::current(), &outer);
    std::vector<int> passed;
    {
        prs_ifahead::hidden level;
        EXPECT_EQ(prs_ifahead::current(), nullptr);
        {
            prs_ifahead inner;
            EXPECT_EQ(prs_ifahead::current(), &inner);
            prs_ifahead::hidden deeper;
            EXPECT_EQ(prs_ifahead::current(), nullptr);
        }
        EXPECT_EQ(prs_ifahead::current(), nullptr);
        parse("x[_n-1] == 0", "", 0, 0);
        for (int i = 1; i <= kObs; ++i) {
            if (prs_ifobs(i)) {
                ds_putnum(1, i, 1);
                passed.push_back(i);
            }
        }
    }
    EXPECT_EQ(prs_ifahead::current(), &outer);
    ASSERT_EQ(passed.size(), std::size_t(kObs / 2));
    EXPECT_EQ(passed.front(), 2);
    EXPECT_EQ(passed.back(), kObs);
    // The outer command's own condition, compiled now: the scope answers it.
    parse("x < 0.5", "", 0, 0);
    const long before = prs_ifahead::answered;
    for (int i = 1; i <= kObs; ++i)
        ASSERT_EQ(prs_ifobs(i), i % 2 == 1) << i;
    EXPECT_EQ(prs_ifahead::answered - before, kObs);
}

// The guard a command run from inside another holds: the outer command's
// line, command word, tokenizer position and output class come back, and
// its scope is hidden meanwhile.
TEST_F(IfAhead, NestedCommandGuard)
{
    char buffer[64] = "outer if x < 0.5";
    char* const saved_line = interp_state.line;
    const std::size_t saved_cap = interp_state.line_cap;
    interp_state.line = buffer;
    interp_state.line_cap = sizeof buffer;
    parse("x < 0.5", "", 0, 0);
    prs_ifahead outer;
    std::snprintf(interp_state.cmdword, sizeof interp_state.cmdword, "%s", "outer");
    tok_begin(line_.c_str());
    (void)tok_next(tok_delims_std);  // "if"
    const unsigned char cls = out_class;
    {
        prog_nested_command nested;
        EXPECT_EQ(prs_ifahead::current(), nullptr);
        prog_setline("inner x y");
        prog_take_cmdword();
        (void)tok_next(tok_delims_std);
        out_class = OUT_ERROR;
    }
    EXPECT_EQ(prs_ifahead::current(), &outer);
    EXPECT_STREQ(interp_state.line, "outer if x < 0.5");
    EXPECT_STREQ(interp_state.cmdword, "outer");
    EXPECT_EQ(std::string(tok_next(tok_delims_std)), "x");
    EXPECT_EQ(out_class, cls);
    interp_state.line = saved_line;
    interp_state.line_cap = saved_cap;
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
