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
// keep, alone, with `in` and under by; then anova and manova, the sandwich
// variance (_huber), the design variance (_robust), _svy, the sums of
// likelihood programs (mlsum, mlvecsum, mlmatsum, mlmatbysum), encode and
// decode, outfile, odbc insert and the clustering engine (_cluster), their
// results bit for bit where the tables round them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "support/zdriver.h"
#include "zanto/interp/interp.h"
#include "zanto/interp/programs.h"
#include "zanto/core/tokenize.h"
#include "zanto/expr/expr.h"
#include "zanto/lang/argparse.h"
#include "zanto/lang/parse.h"
#include "zanto/platform/workers.h"

namespace {

// A data source "testdsn" on a fresh SQLite file in dir, through the SQLite
// ODBC driver (the driver manager reads the two ini files named here).
void odbc_source(const std::string& dir)
{
    std::string driver;
    if (FILE* p = popen("dpkg -L libsqliteodbc 2>/dev/null | grep '/libsqlite3odbc\\.so$' | head -1", "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            driver += buf;
        pclose(p);
    }
    while (!driver.empty() && driver.back() == '\n')
        driver.pop_back();
    ASSERT_FALSE(driver.empty()) << "the SQLite ODBC driver (libsqliteodbc) is not installed";
    std::ofstream(dir + "/odbcinst.ini") << "[SQLite3]\nDriver=" << driver << "\n";
    std::ofstream(dir + "/odbc.ini") << "[testdsn]\nDriver=SQLite3\nDatabase=" << dir << "/if.db\n";
    std::remove((dir + "/if.db").c_str());
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
}

const char* const conditions[] = {
    "x < 0.5",
    "x < x[_n-1]",
    "x > x[_n+1] & x[_n+2] < .",
    "x < x[1] | x > x[_N]",
    "x[_n] > 0.3 & _n > 5 & _n < _N - 3",
    "mod(_n, 3) == 0 | missing(x)",
    "x >= .",
    "y > x[_n+2]",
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
                    "sort g, stable\n"
                    // The score of _huber and _robust, the sample of the
                    // likelihood sums and the file outfile writes.
                    "quietly regress y x\n"
                    "_predict double r, resid\n"
                    "generate one = 1\n"
                    "generate byte smp = mod(_n, 7) != 0\n"
                    "global ML_samp smp\n"
                    "global ML_n 1\n"
                    "global ML_x1 b g\n"
                    "tempfile of\n"
                    // The clustering variables: kmeans takes its seeds from
                    // the last observations, which must not be missing.
                    "generate double u = uniform()\n";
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
                 "anova y g b if " + C,
                 "display %21x e(mss) \" \" %21x e(rss) \" \" %21x e(N)",
                 "anova y g if " + C + " in 20/2900 [aweight=b]",
                 "display %21x e(mss) \" \" %21x e(rss) \" \" %21x e(N)",
                 "by g: anova y b if " + C,
                 // anova writes the estimation sample that e(sample) reads.
                 "anova y g if e(sample) & x < .6",
                 "display %21x e(mss) \" \" %21x e(rss) \" \" %21x e(N)",
                 "by g: anova y b if e(sample) | x < .2",
                 "manova x y = b if " + C,
                 "matrix E = e(E)",
                 "display %21x E[1,1] \" \" %21x E[2,1] \" \" %21x E[2,2]",
                 "quietly regress y x",
                 "_huber r one if " + C,
                 "matrix HV = e(V)",
                 "display %21x HV[1,1] \" \" %21x HV[2,1] \" \" %21x HV[2,2]",
                 "quietly regress y x",
                 "_huber r one if " + C + " in 5/2990, group(g)",
                 "matrix HV = e(V)",
                 "display %21x HV[1,1] \" \" %21x HV[2,1] \" \" %21x HV[2,2]",
                 "quietly regress y x",
                 "matrix RV = e(V)",
                 "_robust r if " + C + ", variance(RV)",
                 "display %21x RV[1,1] \" \" %21x RV[2,1] \" \" %21x RV[2,2]",
                 "matrix RV = e(V)",
                 "_robust r if " + C + " [pweight=b], cluster(g) variance(RV)",
                 "display %21x RV[1,1] \" \" %21x RV[2,1] \" \" %21x RV[2,2]",
                 "_svy x y if " + C + ", b(SB) variance(SV)",
                 "display %21x SB[1,1] \" \" %21x SV[1,1] \" \" %21x SV[2,1]",
                 "_svy x y if " + C + " in 30/2800 [pweight=b], strata(g) b(SB) variance(SV)",
                 "display %21x SB[1,2] \" \" %21x SV[2,2] \" \" %21x SV[2,1]",
                 "mlsum t = y if " + C,
                 "display %21x t",
                 "mlvecsum t G = x if " + C,
                 "display %21x t \" \" %21x G[1,1] \" \" %21x G[1,2] \" \" %21x G[1,3]",
                 "mlmatsum t H = y if " + C,
                 "display %21x t \" \" %21x H[1,1] \" \" %21x H[2,1] \" \" %21x H[3,3]",
                 "mlmatbysum t H x y if " + C + ", by(g)",
                 "display %21x t \" \" %21x H[1,1] \" \" %21x H[2,1] \" \" %21x H[3,3]",
                 "encode s if " + C + ", generate(e1)",
                 "tabulate e1, missing",
                 "decode e1 if " + C + " in 40/2700, generate(d1)",
                 "tabulate d1, missing",
                 "outfile x b s using \"`of'\" if " + C + " in 1/150, replace",
                 "type \"`of'\"",
                 "_cluster u b if (" + C + ") & _n < _N - 3, L2 kmeans(3) means gen(km)",
                 "tabulate km, missing",
                 "_cluster x if " + C +
                     " in 1/150, L1 single idvar(cid) ordvar(cord) hgtvar(chgt) "
                     "pivar(cpi) lamvar(clam)",
                 "summarize cid cord chgt cpi clam",
                 "_cluster x y if " + C + " in 1/300, L2 computemeasures compare(5) gen(cd)",
                 "summarize cd",
                 bits,
                 "odbc exec(\"DROP TABLE IF EXISTS tw\"), dsn(testdsn)",
                 "odbc insert x b s if " + C + " in 1/60, table(tw) create dsn(testdsn)",
                 "odbc exec(\"SELECT count(*), total(b), total(x) FROM tw\"), dsn(testdsn)",
             })
            t += "capture noisily " + line + "\n";
        t += "capture drop mk\n";
        for (const char* v : {"e1", "d1", "km", "cid", "cord", "chgt", "cpi", "clam", "cd"})
            t += std::string("capture drop ") + v + "\n";
        t += "capture label drop e1\n";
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

// A command and the observations it should answer from the marks evaluated
// ahead ("@" in the line stands for the scratch folder).
struct answered_case {
    const char* line;
    long answered;
};

// No error so far: no Results line of its own "r(#);" (options such as
// idvar() hold "r(" too).
void expect_no_error(zdriver& d, const std::string& line)
{
    const std::vector<std::string>& r = d.results();
    EXPECT_TRUE(std::none_of(r.begin(), r.end(), [](const std::string& l) { return l.rfind("r(", 0) == 0; }))
        << line << "\n"
        << d.results_text();
}

// The last step: the worker threads and the grain put back, and the end.
void end_with_workers_reset(zdriver& d, int grain)
{
    d.step([&d, grain] {
        plat_setworkers(0);
        expr_threadgrain = grain;
        d.submit("exit, clear");
    });
    d.run();
}

// Runs the setup lines and prepare, then each case on one worker thread and
// on four: each must answer its observations from the marks and fail nothing.
void expect_answered_from_marks(std::initializer_list<const char*> setup, std::span<const answered_case> cases,
                                const std::function<void(zdriver&)>& prepare = {})
{
    zdriver d;
    long before = 0;
    const int grain = expr_threadgrain;
    for (const char* line : setup)
        d.step([&d, line] { d.submit(line); });
    if (prepare)
        d.step([&d, &prepare] { prepare(d); });
    for (unsigned workers : {1u, 4u}) {
        for (const answered_case& c : cases) {
            d.step([&, workers] {
                plat_setworkers(workers);
                expr_threadgrain = 37;
                before = prs_ifahead::answered;
                std::string line = c.line;
                if (const std::size_t at = line.find('@'); at != std::string::npos)
                    line.replace(at, 1, d.work_dir());
                d.submit(line);
            });
            d.step([&, workers] {
                EXPECT_EQ(prs_ifahead::answered - before, c.answered) << c.line << ", " << workers << " workers";
                expect_no_error(d, c.line);
            });
        }
    }
    end_with_workers_reset(d, grain);
}

// drop, keep and predict read the marks evaluated ahead: one answer per
// observation of the range, on one thread and on four (the differential
// test above shows the answers are those of the one-observation loop).
TEST(IfSample, DropKeepAndPredictReadTheMarksEvaluatedAhead)
{
    const answered_case cases[] = {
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
    expect_answered_from_marks({"set obs 3000", "set seed 5", "generate double x = uniform()",
                                "generate y = 2*x + uniform()", "generate int g = mod(_n, 6)", "sort g, stable",
                                "regress y x"},
                               cases);
}

// The estimators and the other commands whose loops write nothing the
// condition reads read the marks evaluated ahead too: the answers per
// observation of the range tested (anova and manova test it once per pass:
// the means, then the sums, and first the sum of analytic weights).
TEST(IfSample, EstimatorsAndOtherCommandsReadTheMarksEvaluatedAhead)
{
    const answered_case cases[] = {
        {"anova y g if x < 0.5", 6000},
        {"anova y g if x < x[_n-1] in 11/2010 [aweight=b]", 6000},
        {"anova y g if e(sample) | x < 0.2", 6000},
        {"manova x y = g if x < 0.5", 6000},
        {"quietly regress y x", 0},
        {"_huber r one if x < 0.5", 3000},
        {"quietly regress y x", 0},
        {"matrix RV = e(V)", 0},
        {"_robust r if x > x[_n+1], variance(RV)", 3000},
        {"_svy x y if x < 0.5 in 101/600, b(SB) variance(SV)", 500},
        {"mlsum t = y if x < 0.5", 3000},
        {"mlvecsum t G = x if x < x[_n-1]", 3000},
        {"mlmatsum t H = y if x < 0.5", 3000},
        {"mlmatbysum t H x y if x < 0.5, by(g)", 3000},
        {"encode s if x < 0.5, generate(e1)", 3000},
        {"decode e1 if x < 0.5 in 101/1100, generate(d1)", 1000},
        {"outfile x s using \"@/of.raw\" if x < 0.5, replace", 3000},
        {"_cluster x y if x < 0.5 & _n < 2990, L2 kmeans(3) means gen(km)", 3000},
        {"_cluster x if x < 0.5 in 1/200, L1 single idvar(cid) ordvar(cord) hgtvar(chgt) pivar(cpi) lamvar(clam)", 200},
        {"odbc insert x s if x < 0.5 in 1/200, table(t1) create dsn(testdsn)", 200},
        {"odbc exec(\"DROP TABLE t1\"), dsn(testdsn)", 0},
        {"drop e1 d1 km cid cord chgt cpi clam", 0},
        {"label drop e1", 0},
    };
    expect_answered_from_marks({"set obs 3000", "set seed 7", "generate double x = uniform()",
                                "generate y = 2*x + uniform()", "generate int g = mod(_n, 6)",
                                "generate byte b = 1 + mod(_n, 5)",
                                "generate str3 s = cond(mod(_n, 3) == 0, \"ab\", \"c\")", "sort g, stable",
                                "quietly regress y x", "_predict double r, resid", "generate one = 1",
                                "generate byte smp = 1", "global ML_samp smp", "global ML_n 1", "global ML_x1 b"},
                               cases, [](zdriver& d) { odbc_source(d.work_dir()); });
}

// Every command that can read its condition from the records asks the scope
// one question and takes the path it answers: for the same condition,
// summarize (with and without meanonly, one variable and two), tabulate
// (one- and two-way) and count all read it from the records, or none does,
// on one thread and on four.  A command that recognised the comparison
// itself, or gated it by how the program runs, would differ from the others
// on some row.
TEST(IfSample, EveryCommandTakesTheSamePathForTheSameCondition)
{
    struct condition_case {
        const char* cond;
        bool columns;  // a comparison of variables and constants
    };
    const condition_case conds[] = {
        {"x < 0.5", true},
        {"0.3 >= y", true},
        {"x != y", true},
        {"x < x[_n-1]", true},
        {"g == .", true},
        {"x + 0 < 0.5", false},
        {"x < 0.5 & y > 1", false},
        {"x", false},
        {"s == \"ab\"", false},
        {"sum(b) < 300", false},
        {"_rc == 0 & x > .2", false},
    };
    const char* const commands[] = {"summarize x if %", "summarize x if %, meanonly", "summarize x y if %",
                                    "tabulate g if %",  "tabulate g b if %",          "count if %"};
    zdriver d;
    const int grain = expr_threadgrain;
    long before = 0;
    for (const char* line :
         {"set obs 3000", "set seed 11", "generate double x = uniform()", "generate y = 2*x + uniform()",
          "generate int g = mod(_n, 6)", "generate byte b = 1 + mod(_n, 5)",
          "generate str3 s = cond(mod(_n, 3) == 0, \"ab\", \"c\")"})
        d.step([&d, line] { d.submit(line); });
    for (unsigned workers : {1u, 4u})
        for (const condition_case& c : conds)
            for (const char* command : commands) {
                std::string line = command;
                line.replace(line.find('%'), 1, c.cond);
                d.step([&, workers, line] {
                    plat_setworkers(workers);
                    expr_threadgrain = 37;
                    before = prs_ifahead::column_reads;
                    d.submit("quietly " + line);
                });
                d.step([&, workers, line] {
                    EXPECT_EQ(prs_ifahead::column_reads > before, c.columns) << line << ", " << workers << " workers";
                    expect_no_error(d, line);
                });
            }
    end_with_workers_reset(d, grain);
}

// The comparison is recognised in one place, the scope's: no other file of
// the program asks for it, so a command cannot read the condition from the
// records by a gate of its own (found from the sources, so that a caller
// nobody remembered fails here).
TEST(IfSample, OnlyTheScopeRecognisesAComparisonReadFromTheRecords)
{
    namespace fs = std::filesystem;
    const fs::path root{ZANTO_SOURCE_SRC};
    const std::string asked = "expr_column_test_of(";
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream in(e.path());
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (text.find(asked) != std::string::npos)
            found.push_back(fs::relative(e.path(), root).generic_string());
    }
    std::sort(found.begin(), found.end());
    // The declaration, the definition and the scope.
    const std::vector<std::string> want = {"expr/column_condition.cpp", "include/zanto/expr/column_condition.h",
                                           "interp/if_ahead.cpp"};
    EXPECT_EQ(found, want);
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
        odbc_source(d.work_dir());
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

// What the scope current while a level ends is (seen through the hook every
// level end calls, handed on to the program's own).
prs_ifahead* scope_at_level_end = nullptr;
int level_ends = 0;
void (*program_level_close)(std::uint64_t) = nullptr;
void note_level_end(std::uint64_t mark)
{
    ++level_ends;
    scope_at_level_end = prs_ifahead::current();
    if (program_level_close)
        program_level_close(mark);
}

// A program called from inside a command, and a do-file run from inside
// it, run with the command's `if` scope hidden: the conditions of their
// commands are never answered under the outer command's assumptions.  The
// scope is current again when they end.
TEST(IfSample, LevelsRunFromInsideACommandDoNotSeeItsScope)
{
    zdriver d;
    for (const char* line :
         {"set obs 50", "generate double x = _n", "program define inlevel", "display \"in level\"", "end"})
        d.step([&d, line] { d.submit(line); });
    d.step([&] {
        std::ofstream(d.work_dir() + "/inlevel.do") << "display \"in do-file\"\n";
        // The outer command: its condition compiled and asked for.
        static const char text[] = "if x < 10";
        prs_spec_reset();
        tok_begin(text);
        ASSERT_EQ(prs_standard(prs_spec{}), 0);
        prs_ifahead outer;
        EXPECT_TRUE(prs_ifobs(1));
        program_level_close = prog_hooks.level_close;
        prog_hooks.level_close = note_level_end;
        scope_at_level_end = &outer;
        EXPECT_EQ(prog_call(prog_find("inlevel", "", 1), "", false), 0);
        EXPECT_EQ(level_ends, 1);
        EXPECT_EQ(scope_at_level_end, nullptr);
        EXPECT_EQ(prs_ifahead::current(), &outer);
        scope_at_level_end = &outer;
        const std::string line = "do \"" + d.work_dir() + "/inlevel.do\"";
        prog_setline(line.c_str());
        prog_take_cmdword();
        EXPECT_EQ(prog_dispatch(), 0);
        EXPECT_EQ(level_ends, 2);
        EXPECT_EQ(scope_at_level_end, nullptr);
        EXPECT_EQ(prs_ifahead::current(), &outer);
        prog_hooks.level_close = program_level_close;
    });
    d.step([&] {
        const std::string text = d.results_text();
        EXPECT_NE(text.find("in level"), std::string::npos) << text;
        EXPECT_NE(text.find("in do-file"), std::string::npos) << text;
        d.submit("exit, clear");
    });
    d.run();
}

}  // namespace
