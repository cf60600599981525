// The sample an `if` condition marks, command family by command family,
// against the one-observation loop: the same do-file runs first with every
// `if` test evaluated one observation at a time, then with the tests
// evaluated ahead by blocks on one thread, and on four threads in pieces of
// a few dozen observations; every Results line must be the same.  The
// conditions cover subscripts ([_n], [_n-1], [_n+1], [_n+2], [1], [_N]),
// _n and _N (of the group under by), missing values of several kinds, string
// variables and running sums (which stay on the one-observation loop), and
// the commands count, summarize (with detail and meanonly, its sums bit for
// bit), tabulate (one- and two-way), list, regress, mark, predict, drop and
// keep, alone, with `in` and under by.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/zdriver.h"
#include "zanto/interp/interp.h"
#include "zanto/expr/expr.h"
#include "zanto/lang/argparse.h"
#include "zanto/platform/workers.h"

namespace {

const char* const conditions[] = {
    "x < 0.5",
    "x < x[_n-1]",
    "x > x[_n+1] & x[_n+2] < .",
    "x < x[1] | x > x[_N]",
    "x[_n] > 0.3 & _n > 5 & _n < _N - 3",
    "mod(_n, 3) == 0 | missing(x)",
    "x >= .",
    "x == .a | b == 2",
    "x",
    "y - 2*x < 0.4 & g != 3",
    "_n == _N | _n == 1",
    "s == \"ab\"",
    "s[_n-1] == \"ab\" & x < .7",
    "sum(b) < 300",
    "_rc == 0 & x > .2",
};

// The do-file: the data, then every command family with every condition.
std::string script()
{
    std::string t = "drop _all\n"
                    "set obs 3000\n"
                    "set seed 12345\n"
                    "generate double x = uniform()\n"
                    "replace x = . if mod(_n, 17) == 0\n"
                    "replace x = .a if mod(_n, 29) == 0\n"
                    "generate y = 2*x + uniform()\n"
                    "generate byte b = mod(_n, 5)\n"
                    "generate int g = mod(_n * 7, 6)\n"
                    "generate str3 s = cond(mod(_n, 3) == 0, \"ab\", \"c\")\n"
                    "sort g, stable\n";
    // The sums of summarize bit for bit (the table shows them rounded).
    const std::string bits = "display %21x r(sum) \" \" %21x r(mean) \" \" %21x r(Var)";
    for (const char* c : conditions) {
        const std::string C = c;
        for (const std::string& line : std::vector<std::string>{
                 "count if " + C,
                 "count if " + C + " in 100/2500",
                 "by g: count if " + C,
                 "summarize x y if " + C,
                 bits,
                 "summarize x if " + C + " in 10/2900, detail",
                 bits,
                 "summarize x if " + C + ", meanonly",
                 bits,
                 "by g: summarize x if " + C,
                 "summarize x if " + C + " [aweight=b]",
                 "tabulate b if " + C,
                 "tabulate b g if " + C,
                 "by g: tabulate b if " + C,
                 "list x b s if " + C + " in 1/40",
                 "regress y x if " + C,
                 "by g: regress y x if " + C,
                 "mark mk if " + C,
                 "summarize mk",
                 "_predict p if " + C,
                 "summarize p",
                 bits,
                 "drop p",
                 "preserve",
                 "drop if " + C + " in 200/2800",
                 "summarize x",
                 "restore",
                 "preserve",
                 "by g: keep if " + C,
                 "summarize x",
                 "restore",
             })
            t += "capture noisily " + line + "\n";
        t += "capture drop mk\n";
    }
    // replace whose condition reads what it wrote keeps the one-observation
    // order: each observation after a 0 becomes 1, so 0 and 1 alternate.
    t += "generate z = 0\n";
    t += "replace z = 1 if z[_n-1] == 0\n";
    t += "assert z == (mod(_n, 2) == 0)\n";
    t += "replace z = 0\n";
    t += "by g: replace z = 1 if z[_n-1] == 0\n";
    t += "by g: assert z == (mod(_n, 2) == 0)\n";
    t += "display \"done\"\n";
    return t;
}

struct mode {
    const char* name;
    bool ahead;
    unsigned workers;
    int grain;
};

// drop, keep and predict read the marks evaluated ahead: one answer per
// observation of the range, on one thread and on four (the differential
// test above shows the answers are those of the one-observation loop).
TEST(IfSample, DropKeepAndPredictReadTheMarksEvaluatedAhead)
{
    struct ccase {
        const char* line;
        long answered;  // observations answered from the marks
    };
    const ccase cases[] = {
        {"_predict p if x < 0.5", 3000},
        {"_predict q if x < x[_n-1] in 11/2010", 2000},
        {"preserve", 0},
        {"drop if x < 0.5 in 101/1100", 1000},
        {"restore", 0},
        {"preserve", 0},
        {"keep if x > x[_n+1]", 3000},
        {"restore", 0},
        {"preserve", 0},
        {"by g: keep if _n < _N / 2", 3000},
        {"restore", 0},
        {"drop p q", 0},
    };
    zdriver d;
    long before = 0;
    const int grain = expr_threadgrain;
    for (const char* line :
         {"set obs 3000", "set seed 5", "generate double x = uniform()", "generate y = 2*x + uniform()",
          "generate int g = mod(_n, 6)", "sort g, stable", "regress y x"})
        d.step([&d, line] { d.submit(line); });
    for (unsigned workers : {1u, 4u}) {
        for (const ccase& c : cases) {
            d.step([&, workers] {
                plat_setworkers(workers);
                expr_threadgrain = 37;
                before = prs_ifahead::answered;
                d.submit(c.line);
            });
            d.step([&, workers] {
                EXPECT_EQ(prs_ifahead::answered - before, c.answered) << c.line << ", " << workers << " workers";
                EXPECT_EQ(d.results_text().find("r("), std::string::npos) << c.line << "\n" << d.results_text();
            });
        }
    }
    d.step([&] {
        plat_setworkers(0);
        expr_threadgrain = grain;
        d.submit("exit, clear");
    });
    d.run();
}

TEST(IfSample, CommandFamiliesAgainstTheOneObservationLoop)
{
    const mode modes[] = {
        {"one observation at a time", false, 1, 1 << 30},
        {"by blocks on one thread", true, 1, 1 << 30},
        {"by blocks on four threads", true, 4, 37},
        {"by blocks on four threads, larger pieces", true, 4, 300},
    };
    zdriver::options o;
    o.timeout_s = 900;  // some thousand commands, four times, in the sanitizer build
    zdriver d(o);
    std::vector<std::vector<std::string>> outputs;
    std::size_t mark = 0;
    d.step([&] {
        std::ofstream f(d.work_dir() + "/families.do");
        f << script();
    });
    for (const mode& m : modes) {
        d.step([&, m] {
            mark = d.results().size();
            prs_ifahead::enabled = m.ahead;
            plat_setworkers(m.workers);
            expr_threadgrain = m.grain;
            d.submit("do \"" + d.work_dir() + "/families.do\"");
        });
        d.step([&, m] {
            const std::vector<std::string>& r = d.results();
            std::vector<std::string> out(r.begin() + std::ptrdiff_t(mark), r.end());
            EXPECT_GT(out.size(), 2000u) << m.name << "\n" << (out.size() < 50 ? d.results_text() : "");
            EXPECT_EQ(std::count(out.begin(), out.end(), "done"), 1)
                << m.name << ": the do-file did not run to its end";
            outputs.push_back(out);
            if (outputs.size() > 1) {
                const std::vector<std::string>& want = outputs.front();
                const std::size_t n = std::min(want.size(), out.size());
                for (std::size_t i = 0; i < n; ++i) {
                    if (want[i] != out[i]) {
                        ADD_FAILURE() << m.name << ": line " << i << " differs\n  want: " << want[i]
                                      << "\n  got:  " << out[i];
                        break;
                    }
                }
                EXPECT_EQ(out.size(), want.size()) << m.name;
            }
        });
    }
    d.step([&] {
        prs_ifahead::enabled = true;
        plat_setworkers(0);
        d.submit("exit, clear");
    });
    d.run();
}

}  // namespace
