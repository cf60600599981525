// Block evaluation against the per-observation interpreter: random numeric
// expressions over the function library (every row of the function table
// that takes and gives numbers), the operators, missing(), _n, _N and
// subscripts, on variables of every numeric storage type holding missing
// values, must give the same value bit for bit at every observation, for
// blocks of every length and under by-group bounds.  Fixed seed.  The same
// programs run in pieces on worker threads (one thread and four, pieces
// smaller than a block) where they may, with the same values.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "expr_internal.h"
#include "expr_test_util.h"
#include "zanto/platform/workers.h"

using namespace exprtest;

namespace {

constexpr int kObs = 700;  // more than one block

struct generator {
    std::mt19937 rng{20261214};
    std::vector<const expr_fn*> fns;
    int version;

    explicit generator(int v) : version(v)
    {
        for (int i = 0; i < expr_nfunctab; ++i) {
            const expr_fn& f = expr_functab[i];
            if (f.result != 'n' || f.fewest < 1 || (f.vfrom && version < f.vfrom) || (f.vbelow && version >= f.vbelow))
                continue;
            if (f.form != expr_fnform::ONE && f.form != expr_fnform::PLAIN && f.form != expr_fnform::COUNT)
                continue;
            bool numeric = *f.kinds != 0;
            for (const char* k = f.kinds; *k; ++k)
                numeric = numeric && *k == 'n';
            if (numeric)
                fns.push_back(&f);
        }
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    std::string atom()
    {
        static const char* atoms[] = {
            "b",  "i",  "l",     "f",    "d",       "b",       "i",    "l",     "f",    "d",
            "_n", "_N", "0",     "1",    "-1",      "0.5",     "2",    "3.25",  "10",   ".",
            ".a", ".z", "1e300", "-0.3", "d[_n-1]", "b[_n+1]", "f[1]", "l[_N]", "i[.]",
        };
        return atoms[pick(int(std::size(atoms)))];
    }

    std::string expr(int depth)
    {
        if (depth <= 0 || pick(5) == 0)
            return atom();
        switch (pick(7)) {
        case 0:
        case 1: {
            static const char* ops[] = {"+", "-", "*", "/", "^", "==", "!=", "<", ">", "<=", ">=", "&", "|"};
            return "(" + expr(depth - 1) + ops[pick(int(std::size(ops)))] + expr(depth - 1) + ")";
        }
        case 2: {
            static const char* pre[] = {"-", "!"};
            return std::string(pre[pick(2)]) + "(" + expr(depth - 1) + ")";
        }
        case 3: {
            std::string s = "missing(" + expr(depth - 1);
            for (int k = pick(3); k > 0; --k)
                s += "," + expr(depth - 1);
            return s + ")";
        }
        default: {
            const expr_fn& f = *fns[std::size_t(pick(int(fns.size())))];
            int most = f.most > f.fewest + 3 ? f.fewest + 3 : f.most;
            int count = f.fewest + pick(most - f.fewest + 1);
            std::string s = std::string(f.name) + "(";
            for (int k = 0; k < count; ++k)
                s += (k ? "," : "") + expr(depth - 1);
            return s + ")";
        }
        }
    }
};

// Variables of every numeric storage type (and a string), with values that
// include every kind of missing value, zeros, negatives and fractions.
void fill_dataset()
{
    make_dataset({{"b", DS_BYTE}, {"i", DS_INT}, {"l", DS_LONG}, {"f", DS_FLOAT}, {"d", DS_DOUBLE}, {"s", 5}}, kObs);
    std::mt19937 rng(7);
    auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (int i = 1; i <= kObs; ++i) {
        for (int v = 1; v <= 5; ++v) {
            double x;
            const int kind = int(u(0, 10));
            if (kind == 0)
                x = math_missingcode(int(u(0, 27)));
            else if (kind == 1)
                x = 0;
            else if (v <= 3)
                x = std::trunc(u(-100, 100));
            else
                x = u(-3, 3) * (kind == 2 ? 1000 : 1);
            ds_putnum(v, i, x);
        }
        ds_putstrz(6, i, i % 3 ? "ab" : "");
    }
}

// Runs rec over lo..hi in blocks of random lengths and compares each value
// with expr_evalnum's; returns the number of observations that differ.
int compare(expr_code& rec, int lo, int hi, std::mt19937& rng, const std::string& text)
{
    std::vector<double> block(EXPR_BLOCK);
    int bad = 0;
    for (int i = lo; i <= hi;) {
        int n = std::uniform_int_distribution<int>(1, EXPR_BLOCK)(rng);
        if (n > hi - i + 1)
            n = hi - i + 1;
        expr_evalblock(&rec, i, n, block.data());
        for (int j = 0; j < n; ++j) {
            const double want = expr_evalnum(&rec, i + j);
            if (std::bit_cast<std::uint64_t>(want) != std::bit_cast<std::uint64_t>(block[std::size_t(j)])) {
                if (++bad <= 3)
                    ADD_FAILURE() << text << " at observation " << i + j << ": block " << block[std::size_t(j)]
                                  << ", per observation " << want;
            }
        }
        i += n;
    }
    return bad;
}

// Sets the number of worker threads for the life of the guard (0 restores
// the machine's).
struct workers_guard {
    explicit workers_guard(unsigned n) { plat_setworkers(n); }
    ~workers_guard() { plat_setworkers(0); }
};

// Runs rec over lo..hi in pieces of `grain` observations on the worker
// threads, each piece in blocks (the last of a piece shorter), and compares
// each value with expr_evalnum's; returns the number that differ.  The
// values come both copied out and left in the thread's row (made "." here
// where not finite), the row's blocks read through the index and, where
// the records lie in order, by one stride, in turn.
int compare_threads(expr_code& rec, int lo, int hi, std::size_t grain, const std::string& text)
{
    std::vector<double> got(std::size_t(hi - lo + 1)), row(got.size());
    const int depth = expr_blockdepth_mt(&rec);
    plat_parallel(got.size(), grain, [&](std::size_t b, std::size_t e) {
        bool stride = true;
        for (std::size_t i = b; i < e; i += EXPR_BLOCK) {
            const int n = int(std::min<std::size_t>(EXPR_BLOCK, e - i));
            const int64_t first = lo + int64_t(i);
            stride = !stride;
            const double* r = expr_evalblock_row_mt(&rec, depth, first, n, stride && ds_records_in_order(first, n));
            for (int j = 0; j < n; ++j)
                row[i + std::size_t(j)] = std::isfinite(r[j]) ? r[j] : DS_MISSING;
            expr_evalblock_mt(&rec, first, n, got.data() + i);
        }
    });
    int bad = 0;
    for (int i = lo; i <= hi; ++i) {
        const double want = expr_evalnum(&rec, i);
        for (const std::vector<double>* v : {&got, &row}) {
            const double have = (*v)[std::size_t(i - lo)];
            if (std::bit_cast<std::uint64_t>(want) != std::bit_cast<std::uint64_t>(have) && ++bad <= 3)
                ADD_FAILURE() << text << " at observation " << i << " on threads" << (v == &row ? " (row)" : "") << ": "
                              << have << ", per observation " << want;
        }
    }
    return bad;
}

}  // namespace

TEST(BlockEval, RandomExpressionsMatchThePerObservationRun)
{
    fill_dataset();
    for (int version : {820, 700}) {
        version_guard vg(version);
        generator gen(version);
        ASSERT_GT(gen.fns.size(), 100u);
        std::mt19937 blocks(99);
        int compiled_n = 0, blockable = 0;
        for (int k = 0; k < 800; ++k) {
            const std::string text = gen.expr(1 + k % 4);
            compiled c = compile(text, EXPR_KIND_NUM);
            if (c.rc != 0)
                continue;  // an argument of the wrong kind, too long, ...
            ++compiled_n;
            blockable += expr_blockable(&c.rec, 0);
            // Whole dataset, then the bounds of a by-group (_n, _N and
            // subscripts relative to it).
            expr_bounds = expr_bounds_t{1, kObs, 1, kObs};
            if (compare(c.rec, 1, kObs, blocks, text))
                break;
            expr_bounds = expr_bounds_t{101, 450, 101, 450};
            if (compare(c.rec, 101, 450, blocks, text))
                break;
        }
        expr_bounds = expr_bounds_t{1, kObs, 1, kObs};
        EXPECT_GT(compiled_n, 650) << version;
        EXPECT_GT(blockable, compiled_n * 9 / 10) << version;
    }
}

TEST(BlockEval, WhatRunsByBlocks)
{
    fill_dataset();
    version_guard vg(820);
    struct {
        const char* text;
        int target;
        bool blockable;
    } cases[] = {
        {"2*d + sin(d)/f", 0, true},
        {"d[_n-1] + 1", 0, true},
        {"d[_n-1] + 1", 5, false},    // reads the variable being written
        {"d + 1", 5, true},           // its own observation only
        {"sum(d)", 0, false},         // running sum
        {"uniform()", 0, false},      // the generator's sequence
        {"strlen(s) + 1", 0, false},  // strings
        {"missing(d, s)", 0, false},
        {"missing(d, f, .)", 0, true},
        {"cond(d > 0, 1, 2, 3) + max(b, i, l, f, d)", 0, true},
        {"ttail(5, d) + Binomial(10, 3, 0.5) + mdy(1, 2, 2000)", 0, true},
        {"group(3)", 0, false},  // by-group state
        {"_by()", 0, false},
    };
    for (auto& c : cases) {
        compiled r = compile(c.text, EXPR_KIND_NUM);
        ASSERT_EQ(r.rc, 0) << c.text << r.msg;
        EXPECT_EQ(expr_blockable(&r.rec, c.target), c.blockable) << c.text;
        std::mt19937 blocks(1);
        if (c.blockable) {  // the others run per observation (and may carry state)
            EXPECT_EQ(compare(r.rec, 1, kObs, blocks, c.text), 0);
        }
    }
    compiled s = compile("\"a\" + \"b\"", EXPR_KIND_STR);
    ASSERT_EQ(s.rc, 0);
    EXPECT_FALSE(expr_blockable(&s.rec, 0));
}

// Subscripts of the form [_n+k] read a run of observations at once, and
// _n plus or minus a whole number stays a count until an operation needs
// its row: the same values as the per-observation run at the edges of the
// data and of a by-group, with subscripts that are not whole numbers, out
// of range or missing, on records in and out of their made order, by
// blocks and on worker threads.  runs: whether the evaluator read the
// subscript as a run.
TEST(BlockEval, SubscriptsCountingFromTheObservationMatchThePerObservationRun)
{
    fill_dataset();
    version_guard vg(820);
    struct {
        const char* text;
        bool runs;
    } cases[] = {
        {"d[_n-1]", true},
        {"d[_n+1]", true},
        {"d[_n]", true},
        {"d[1+_n]", true},
        {"d[_n-1-2] + d[_n+2+1]", true},
        {"d[_n+699] + d[_n-699]", true},
        {"d[_n+5000] + d[_n-5000]", true},
        {"d[_n+1e10] + d[_n-1e10]", false},  // a count that would not stay exact
        {"b[_n-1] + i[_n+2] + l[_n-3] + f[_n+1]", true},
        {"d < d[_n-1]", true},
        {"d[_n+0.5] + d[_n-0.5]", false},  // not whole: a row, truncated
        {"d[_n+.] + d[_n+.a]", false},
        {"d[_n*1] + d[(_n+1)*1]", true},  // a row of counting numbers found as such
        {"d[-_n] + d[_N-_n+1]", false},
        {"d[_n-b]", false},
        {"_n - 1", false},
        {"(_n + 1 < 5) + (2*(_n - 1))", false},
        {"_n + d + (1 - _n) + (d - _n)", false},
        {"cond(d > 0, _n + 1, _n - 1)", false},
        {"missing(_n - 1, d[_n-1])", true},
    };
    const expr_bounds_t groups[] = {{1, kObs, 1, kObs}, {101, 450, 101, 450}, {1, 1, 1, 1}, {kObs, kObs, kObs, kObs}};
    const records_order_guard keep(kObs);
    for (int scrambled = 0; scrambled < 2; ++scrambled) {
        if (scrambled)
            scramble_records(kObs, 300, 420);
        for (auto& c : cases) {
            compiled r = compile(c.text, EXPR_KIND_NUM);
            ASSERT_EQ(r.rc, 0) << c.text << r.msg;
            ASSERT_TRUE(expr_blockable_mt(&r.rec, 0)) << c.text;
            const std::string what = std::string(c.text) + (scrambled ? ", records out of order" : "");
            const long before = expr_subscript_runs.load();
            std::mt19937 blocks(5);
            for (const expr_bounds_t& g : groups) {
                expr_bounds = g;
                EXPECT_EQ(compare(r.rec, g.subfirst, g.sublast, blocks, what), 0);
                for (unsigned threads : {1u, 4u}) {
                    workers_guard wg(threads);
                    EXPECT_EQ(compare_threads(r.rec, g.subfirst, g.sublast, 37, what), 0);
                }
            }
            expr_bounds = expr_bounds_t{1, kObs, 1, kObs};
            EXPECT_EQ(expr_subscript_runs.load() > before, c.runs) << what;
        }
    }
}

TEST(BlockEval, RandomExpressionsOnWorkerThreads)
{
    fill_dataset();
    for (unsigned threads : {1u, 4u}) {
        workers_guard wg(threads);
        for (int version : {820, 700}) {
            version_guard vg(version);
            generator gen(version);
            int threadable = 0, compiled_n = 0;
            for (int k = 0; k < 250; ++k) {
                const std::string text = gen.expr(1 + k % 4);
                compiled c = compile(text, EXPR_KIND_NUM);
                if (c.rc != 0)
                    continue;
                ++compiled_n;
                if (!expr_blockable_mt(&c.rec, 0))
                    continue;
                EXPECT_TRUE(expr_blockable(&c.rec, 0)) << text;
                ++threadable;
                const std::size_t grain = 37 + std::size_t(k % 3) * 200;  // pieces inside and across blocks
                expr_bounds = expr_bounds_t{1, kObs, 1, kObs};
                if (compare_threads(c.rec, 1, kObs, grain, text))
                    break;
                expr_bounds = expr_bounds_t{101, 450, 101, 450};
                if (compare_threads(c.rec, 101, 450, grain, text))
                    break;
            }
            expr_bounds = expr_bounds_t{1, kObs, 1, kObs};
            EXPECT_GT(threadable, compiled_n * 3 / 4) << version;
        }
    }
}

TEST(BlockEval, WhatRunsOnWorkerThreads)
{
    fill_dataset();
    version_guard vg(820);
    workers_guard wg(4);
    struct {
        const char* text;
        int target;
        bool threads;
    } cases[] = {
        {"2*d + sin(d)/f", 0, true},
        {"d + 1", 5, true},
        {"3*4 + _N", 0, true},      // one number for the whole block
        {"d[_n-1] + 1", 5, false},  // not a block program
        {"ttail(5, d) + Binomial(10, 3, 0.5) + mdy(1, 2, 2000) + lngamma(f) + ibeta(2, 3, 0.5)", 0, true},
        {"Ftail(3, 4, d) + tden(3, d) + nchi2(2, 1, d) + dofm(l) + yw(2000, b)", 0, true},
        {"_rc + d", 0, false},  // asks the interpreter
        // Searches that pump the front end's messages and read the Break word.
        {"invttail(5, f) + d", 0, false},
        {"gammap(2, d)", 0, false},
        {"chi2tail(3, d)", 0, false},
        {"invibeta(2, 3, f) + d", 0, false},
        {"nFtail(2, 3, 1, d)", 0, false},
    };
    for (auto& c : cases) {
        compiled r = compile(c.text, EXPR_KIND_NUM);
        ASSERT_EQ(r.rc, 0) << c.text << r.msg;
        EXPECT_EQ(expr_blockable_mt(&r.rec, c.target), c.threads) << c.text;
        if (c.threads) {
            EXPECT_EQ(compare_threads(r.rec, 1, kObs, 50, c.text), 0);
        }
    }
}
