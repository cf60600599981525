// generate and replace on worker threads against the one-thread loop: each
// command runs on the same data three times (pieces too large to take
// threads; pieces of a few dozen observations on one thread; the same on
// four threads) and must leave the same return code, the same printed
// counts and messages, the same storage types and the same bytes in every
// cell.  The cases cover every numeric storage type, missing values of
// every kind, zeros of both signs, values that overflow, `if` and `in`,
// promotions at the start, middle and end of the run, nopromote, records
// out of their made order, programs that stay on one thread, and a Break
// during the run.  Records out of their made order are also left by the
// commands that move them (a sort that moves few observations, drop and
// keep of observations, expand, a wider record; a sort that moves many
// lays the records out again in its order): after each the command is
// checked again, and the mark that the records lie in their made order
// must never be set when they do not.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/expr/mathfn.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"
#include "zanto/platform/workers.h"
#include "support/data_memory.h"

int cmd_generate(int);
int cmd_replace(int);
int cmd_sort(int);
int cmd_drop(int);
int cmd_expand(int);

namespace {

constexpr int kObs = 3000;

// Everything a command leaves behind that the comparison looks at.
struct outcome {
    int rc = 0;
    std::string printed;
    std::vector<std::string> names;
    std::vector<int> types;
    std::vector<unsigned char> cells;  // every cell's bytes, variable by variable
    std::uint64_t lastresult = 0;
    std::vector<double> d_before, d_after;  // d, observation by observation, through the index
    bool made_order = false;                // the records were marked as in their made order
};

// The mark that the records lie in their made order holds only when every
// index entry names its own record.
bool identity_mark_holds() { return !ds_obsarea.index_identity || ds_index_isidentity(0, ds_obsarea.tobs); }

// Runs the pieces of a block program as configured for the life of the
// guard, and restores the defaults after it.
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
    }
    int saved = expr_threadgrain;
};

// The pump of the front end during a case that asks for a Break: the first
// poll delivers it.
void break_at_first_poll() { break_rc = 1; }

class GenRepThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ztest::start_data_memory(); }

    // Variables of every numeric storage type with values that include
    // every kind of missing value, zeros, negatives and fractions; b holds
    // 100 first at observation 1400 (b + 1 then needs an int).  `scramble`
    // puts the records out of their made order, as a sort leaves them.
    void make_data(bool scramble)
    {
        ds_freearea();
        ASSERT_EQ(ds_layout(std::size_t(1) << 20), 0);
        if (kObs > ds_obsarea.mobs) {
            ASSERT_EQ(ds_growobs(kObs), 0);
        }
        const struct {
            const char* name;
            int type;
        } vars[] = {{"b", DS_BYTE}, {"i", DS_INT}, {"l", DS_LONG}, {"f", DS_FLOAT}, {"d", DS_DOUBLE}, {"s", 4}};
        for (auto& v : vars)
            ASSERT_EQ(var_add(v.name, v.type), 0);
        ds_obsarea.nobs = kObs;
        const std::vector<double>& values = cell_values();
        for (int i = 1; i <= kObs; ++i) {
            for (int v = 1; v <= 5; ++v)
                ds_putnum(v, i, values[std::size_t(i - 1) * 5 + std::size_t(v - 1)]);
            const char text[4] = {i % 3 ? 'a' : '\0', i % 3 ? 'b' : '\0', '\0', '\0'};
            ds_putstr(6, i, text);  // every byte of the cell, as the comparison reads them all
        }
        if (scramble) {
            std::mt19937 mix(11);
            for (int k = 0; k < kObs; ++k)
                obs_swap(1 + int(mix() % kObs), 1 + int(mix() % kObs));
        }
        ds_obsarea.nvar_committed = ds_nvar();
        prs_cmd.exp_varlimit = ds_nvar();
    }

    // The numeric cells, observation by observation, drawn once.
    static const std::vector<double>& cell_values()
    {
        static const std::vector<double> values = [] {
            std::vector<double> out;
            std::mt19937 rng(5);
            auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
            for (int i = 1; i <= kObs; ++i) {
                for (int v = 1; v <= 5; ++v) {
                    const int kind = int(u(0, 12));
                    double x;
                    if (kind == 0)
                        x = math_missingcode(int(u(0, 27)));
                    else if (kind == 1)
                        x = i % 2 ? 0.0 : -0.0;  // a -0 keeps its sign bit when unchanged
                    else if (v == 1)
                        x = std::trunc(u(-100, 99.99));
                    else if (v <= 3)
                        x = std::trunc(u(-1000, 1000));
                    else
                        x = u(-3, 3) * (kind == 2 ? 1000 : 1);
                    out.push_back(x);
                }
            }
            out[std::size_t(1400 - 1) * 5] = 100;
            out[std::size_t(2200 - 1) * 5] = 100;
            return out;
        }();
        return values;
    }

    // Sets up the parser's state for a command line as the dispatcher would
    // and returns its command function and the line after the command word.
    int (*begin_command(const std::string& line))(int)
    {
        const std::string word = line.substr(0, line.find(' '));
        line_ = line.substr(line.find(' ') + 1);
        ds_obsarea.nvar_committed = ds_obsarea.nvar;
        prs_spec_reset_noby();
        prs_cmd.vl_count = 0;
        prs_cmd.vl_nops = 0;
        expr_resetpools();
        expr_bounds = expr_bounds_t{1, ds_nobs(), 1, ds_nobs()};
        expr_state.lastresult = -1;
        out_quiet = 0;
        out_class = OUT_RESULT;
        settings.linesize = 79;
        tok_begin(line_.c_str());
        if (word == "generate")
            return cmd_generate;
        if (word == "replace")
            return cmd_replace;
        if (word == "sort")
            return cmd_sort;
        if (word == "drop")
            return cmd_drop;
        if (word == "keep")
            return [](int) { return cmd_drop(1); };
        if (word == "expand")
            return cmd_expand;
        ADD_FAILURE() << "no such command in this test: " << word;
        return [](int) { return 199; };
    }

    // Runs "generate ..." or "replace ..." as the dispatcher would, after
    // the commands of prep_, and records what it leaves.
    outcome run(const std::string& line, bool scramble, bool with_break = false)
    {
        make_data(scramble);
        settings.sortseed = 1001;  // ties of a sort in the same order every time
        for (const std::string& step : prep_) {
            SCOPED_TRACE(step);
            int (*command)(int) = begin_command(step);
            out_capture cap(255);
            EXPECT_EQ(command(0), 0) << cap.text();
            EXPECT_TRUE(identity_mark_holds());
        }
        outcome o;
        o.made_order = ds_obsarea.index_identity;
        const int nobs = ds_nobs();
        for (int i = 1; i <= nobs; ++i)
            o.d_before.push_back(ds_getnum(5, i));
        int (*command)(int) = begin_command(line);
        const frontend_hooks_t saved_hooks = frontend_hooks;
        if (with_break)
            frontend_hooks.pollmessages = break_at_first_poll;
        {
            out_capture cap(255);
            o.rc = command(0);
            o.printed = cap.text();
        }
        frontend_hooks = saved_hooks;
        brk_clear();
        if (o.rc != 0)
            ds_obsarea.nvar = ds_obsarea.nvar_committed;  // a failed command takes back its variables
        o.lastresult = std::bit_cast<std::uint64_t>(expr_state.lastresult);
        for (int v = 1; v <= ds_nvar(); ++v) {
            o.names.emplace_back(var_name(v));
            const int t = var_type(v);
            o.types.push_back(t);
            const int w = ds_typewidth(t);
            for (int i = 1; i <= nobs; ++i) {
                const unsigned char* p = ds_celladdr(v, i);
                o.cells.insert(o.cells.end(), p, p + w);
            }
        }
        for (int i = 1; i <= nobs; ++i)
            o.d_after.push_back(ds_getnum(5, i));
        EXPECT_TRUE(identity_mark_holds());
        return o;
    }

    // The command on one thread as before, then in pieces on one and on
    // four threads: the same outcome each time.
    void check(const std::string& line, bool with_break = false)
    {
        for (bool scramble : {false, true}) {
            SCOPED_TRACE(line + (scramble ? " (records out of order)" : ""));
            outcome want;
            {
                threads_guard g(4, 1 << 30);  // too few observations for threads
                want = run(line, scramble, with_break);
            }
            for (unsigned workers : {1u, 4u}) {
                for (int grain : {37, 300}) {
                    SCOPED_TRACE("workers " + std::to_string(workers) + ", grain " + std::to_string(grain));
                    threads_guard g(workers, grain);
                    const outcome got = run(line, scramble, with_break);
                    EXPECT_EQ(got.rc, want.rc);
                    EXPECT_EQ(got.printed, want.printed);
                    EXPECT_EQ(got.names, want.names);
                    EXPECT_EQ(got.types, want.types);
                    EXPECT_TRUE(got.cells == want.cells) << "cells differ";
                    EXPECT_EQ(got.lastresult, want.lastresult);
                }
            }
        }
    }

    std::string line_;
    std::vector<std::string> prep_;  // commands run on the data before each case
};

TEST_F(GenRepThreads, GenerateMatchesTheOneThreadLoop)
{
    const char* lines[] = {
        "generate double y = 2*d + sin(d)/f",
        "generate byte y = d*40",  // too large for a byte: missing
        "generate int y = l*300 if b > 0",
        "generate long y = f*1e6 in 50/2950",
        "generate float y = d/3 if mod(_n, 3) in 7/2500",
        "generate y = ttail(5, d) + max(b, i, l) - _N/_n",
        "generate double y = d[_n-1] + f[_N-_n+1] + missing(b, i)",
        "generate double y = gammap(2, abs(f))",  // stays on one thread
        "generate double y = d if .",
        "generate double y = (d*1e200)*(f*1e200)",  // overflows: "."
        "generate double y = -d if f < 0 in 3/2998",
        "generate double y = 0*d",  // -0 where d < 0
        "generate double y = cond(d < 0, .z, d) if !missing(i)",
        "generate float y = d*1e300",  // beyond a float
    };
    for (const char* line : lines)
        check(line);
    // The counts printed are those of the one-thread loop, which the
    // comparison takes as given: a plain case checked by hand.
    const outcome o = run("generate double y = 1 if _n <= 1000", false);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.printed, "(2000 missing values generated)\n");
}

TEST_F(GenRepThreads, ReplaceMatchesTheOneThreadLoop)
{
    const char* lines[] = {
        "replace d = d*2",
        "replace d = . if mod(_n, 7) == 0",
        "replace d = d + 1 if f > 0 in 5/2990",
        "replace f = f*3",
        "replace f = f",
        "replace b = b + 1",                                                // byte to int at observation 1400
        "replace i = cond(_n == 1700, 1e6, cond(_n == 2600, 2.5, i + 1))",  // int, long, double
        "replace b = cond(_n == 150, 1000, b)",                             // early: the rest runs as int
        "replace b = cond(_n > 2900, 200, b)",                              // late: most of the run before it
        "replace b = b*1000, nopromote",                                    // missing by storage type
        "replace b = b/3, nopromote",                                       // truncated
        "replace l = l/3",                                                  // long to double at the first fraction
        "replace b = .a in 10/2000",
        "replace i = i*2 if d > 0",         // checked for fit, nothing promoted
        "replace l = l*3000000",            // long to double
        "replace d = d[_n-1]",              // reads what it writes: one thread
        "replace d = gammap(2, abs(f))",    // stays on one thread
        "replace d = 0",                    // a -0 stays as it is
        "replace d = -d",                   // 0 and -0 equal: no change
        "replace d = (d*1e200)*(d*1e200)",  // overflows: "."
        "replace d = .b if f < 0",          // extended missing values
        "replace d = cond(missing(d), 1, .) in 100/2900",
        "replace d = d/0 if i > 0",  // "." where i > 0
        "replace d = b + i if !missing(l)",
        "replace f = -f if d < 0",
    };
    for (const char* line : lines)
        check(line);
    const outcome o = run("replace i = 7 in 1/2500", false);
    EXPECT_EQ(o.rc, 0);
    EXPECT_NE(o.printed.find(" real changes made"), std::string::npos) << o.printed;
}

TEST_F(GenRepThreads, BreakDuringTheRunLeavesWhatTheOneThreadLoopLeaves)
{
    // The loop on one thread runs to its end and the command then returns
    // the Break; the pieces on threads do the same.
    check("generate double y = 2*d + sin(d)/f", true);
    check("replace d = d*2", true);
    check("replace b = b + 1", true);
    const outcome o = run("replace d = d*2", false, true);
    EXPECT_EQ(o.rc, 1);
}

TEST_F(GenRepThreads, AfterCommandsThatMoveRecordsMatchesTheOneThreadLoop)
{
    // Each list of commands leaves the records in another order, or in their
    // made order again; then replace and generate run as on fresh data.
    // marked: whether the records are then known to lie in their made order
    // without reading the index (-1: either way).
    const struct {
        std::vector<std::string> prep;
        int marked;
    } preps[] = {
        {{}, 1},
        {{"sort d"}, 1},  // laid out again in the new order
        {{"sort i d, stable"}, 1},
        {{"generate long o = _n", "replace o = 0 in 2000", "sort o"}, 0},  // one observation moves
        {{"generate long o = _n", "sort d", "sort o"}, -1},                // sorted, then back
        {{"generate long o = _N - _n + 1", "sort b, index(o)"}, 0},
        {{"sort b in 1000/1100"}, 1},
        {{"drop in 10/20"}, 0},
        {{"drop if mod(_n, 5) == 0"}, 0},
        {{"keep if d > 0"}, 0},
        {{"keep in 3/2990"}, 0},
        {{"expand 2 in 1/40"}, 1},  // copies at the end
        {{"drop if b < 0", "expand 3 if i > 500", "sort i"}, 0},
        {{"generate str80 w1 = \"a\"", "generate str80 w2 = \"b\"", "generate str80 w3 = \"c\""}, 1},  // wider
        {{"sort f", "generate str80 w1 = \"a\"", "generate str80 w2 = \"b\"", "generate str80 w3 = \"c\""}, 1},
        {{"drop in 2990/3000", "generate str80 w1 = \"a\"", "generate str80 w2 = \"b\"", "generate str80 w3 = \"c\""},
         -1},
    };
    const char* lines[] = {
        "replace d = d + 1 if f > 0",
        "replace b = b + 1",  // promoted on the way
        "generate double y = 2*d + sin(d)/f",
    };
    for (const auto& c : preps) {
        std::string what;
        for (const std::string& step : c.prep)
            what += (what.empty() ? "" : "; ") + step;
        SCOPED_TRACE("after: " + what);
        prep_ = c.prep;
        for (const char* line : lines)
            check(line);
        // Each observation's own value doubled, read through the index,
        // whichever way the records lie.
        for (unsigned workers : {1u, 4u}) {
            threads_guard g(workers, 37);
            const outcome o = run("replace d = d*2", false);
            ASSERT_EQ(o.rc, 0);
            if (c.marked >= 0) {
                EXPECT_EQ(o.made_order, c.marked == 1);
            }
            ASSERT_EQ(o.d_before.size(), o.d_after.size());
            for (std::size_t k = 0; k < o.d_before.size(); ++k) {
                const double x = o.d_before[k];
                const double want = x >= DS_MISSING ? DS_MISSING : 2 * x;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(o.d_after[k]), std::bit_cast<std::uint64_t>(want))
                    << "observation " << k + 1;
            }
        }
    }
    prep_.clear();
}

}  // namespace
