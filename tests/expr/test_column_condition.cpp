// Conditions read straight from the records against the per-observation
// run of their program: which programs are such a comparison, and for those
// the marks and counts of every observation as expr_evalnum(...) != 0 gives
// them, over every numeric storage type holding missing codes and (in a
// double) values that are not finite, with extended missing values compared
// by their letter and (before version 8) as ".", at the edges of the data
// and of a by-group, on records in and out of their made order, in runs of
// every length and on worker threads.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "expr_internal.h"
#include "expr_test_util.h"
#include "zanto/expr/column_condition.h"
#include "zanto/platform/workers.h"

using namespace exprtest;

namespace {

constexpr int kObs = 1300;  // more than two blocks

void fill_dataset()
{
    make_dataset({{"b", DS_BYTE}, {"i", DS_INT}, {"l", DS_LONG}, {"f", DS_FLOAT}, {"d", DS_DOUBLE}, {"s", 5}}, kObs);
    std::mt19937 rng(11);
    auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const double odd[] = {std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          -0.0,
                          0.5,
                          3.25};
    for (int i = 1; i <= kObs; ++i) {
        for (int v = 1; v <= 5; ++v) {
            double x;
            const int kind = int(u(0, 10));
            if (kind == 0)
                x = math_missingcode(int(u(0, 27)));
            else if (kind == 1)
                x = v == 5 ? odd[int(u(0, 6))] : 0;
            else if (v <= 3)
                x = std::trunc(u(-5, 5));
            else
                x = std::trunc(u(-8, 8)) / 4;  // some equal to the constants below
            ds_putnum(v, i, x);
        }
        ds_putstrz(6, i, i % 3 ? "ab" : "");
    }
}

struct workers_guard {
    explicit workers_guard(unsigned n) { plat_setworkers(n); }
    ~workers_guard() { plat_setworkers(0); }
};

// The marks of lo..hi in runs of random lengths and the counts of random
// stretches (on one thread and on four) against expr_evalnum; the number of
// observations or stretches that differ.
int compare(expr_code& rec, const expr_column_test& t, int lo, int hi, std::mt19937& rng, const std::string& what)
{
    int bad = 0;
    std::vector<unsigned char> marks(EXPR_BLOCK);
    std::vector<char> want(std::size_t(hi - lo + 1));
    for (int i = lo; i <= hi; ++i)
        want[std::size_t(i - lo)] = expr_evalnum(&rec, i) != 0;
    for (int i = lo; i <= hi;) {
        const int n = std::min(std::uniform_int_distribution<int>(1, EXPR_BLOCK)(rng), hi - i + 1);
        expr_column_marks(t, i, n, marks.data());
        for (int j = 0; j < n; ++j)
            if (marks[std::size_t(j)] != want[std::size_t(i + j - lo)] && ++bad <= 3)
                ADD_FAILURE() << what << " at observation " << i + j << ": mark " << int(marks[std::size_t(j)]);
        i += n;
    }
    for (int k = 0; k < 20; ++k) {
        const int a = std::uniform_int_distribution<int>(lo, hi)(rng);
        const int b = std::uniform_int_distribution<int>(a - 1, hi)(rng);  // an empty stretch now and then
        const long n = std::count(want.begin() + (a - lo), want.begin() + (b - lo + 1), 1);
        if (expr_column_count(t, a, b) != n && ++bad <= 3)
            ADD_FAILURE() << what << ": count of " << a << ".." << b;
    }
    // A variable against a constant: the interval of values that pass.
    expr_column_range range;
    if (expr_column_range_of(t, &range)) {
        for (int i = lo; i <= hi; ++i)
            if (range.passes(ds_getnum(range.var, i)) != bool(want[std::size_t(i - lo)]) && ++bad <= 3)
                ADD_FAILURE() << what << " at observation " << i << ": the interval";
    } else if ((t.side[0].var == 0) != (t.side[1].var == 0) && !t.subscripted()) {
        ADD_FAILURE() << what << ": no interval";
    }
    for (unsigned threads : {1u, 4u}) {
        workers_guard wg(threads);
        std::atomic<long> total{0};
        plat_parallel(std::size_t(hi - lo + 1), 97, [&](std::size_t b, std::size_t e) {
            total += expr_column_count(t, lo + int64_t(b), lo + int64_t(e) - 1);
        });
        if (total != std::count(want.begin(), want.end(), 1) && ++bad <= 3)
            ADD_FAILURE() << what << ": count on " << threads << " threads";
    }
    return bad;
}

}  // namespace

// Which programs are a comparison read from the records: the six
// comparisons of a numeric variable, one read through _n, _n+k or _n-k with
// a whole k, or a constant; nothing else (strings, other subscripts,
// operations on an operand, two comparisons).
TEST(ColumnTest, WhatIsAComparisonReadFromTheRecords)
{
    fill_dataset();
    version_guard vg(820);
    struct {
        const char* text;
        bool column;
    } cases[] = {
        {"d < 0.5", true},
        {"0.5 > d", true},
        {"b == 3", true},
        {"i != -2", true},  // the constant with its sign
        {"-abs(-1.5) < f", true},
        {"l >= .", true},
        {"f <= .a", true},
        {"d > i", true},
        {"d < d[_n-1]", true},
        {"d[_n+2] >= d", true},
        {"d[1+_n] != b[_n]", true},
        {"l[_n-1299] < 0", true},
        {"2 < 3", true},
        {"d", false},
        {"d + 0 < 1", false},
        {"d < 1 & b > 0", false},
        {"!(d < 1)", false},
        {"d[_n-0.5] < 1", false},
        {"d[_n-1e10] < 1", false},
        {"d[_n*1] < 1", false},
        {"d[1] < d", false},
        {"s == \"ab\"", false},
        {"s < s[_n-1]", false},
        {"missing(d)", false},
        {"_n < 5", false},
    };
    for (auto& c : cases) {
        compiled r = compile(c.text, EXPR_KIND_NUM);
        ASSERT_EQ(r.rc, 0) << c.text << r.msg;
        expr_column_test t;
        EXPECT_EQ(expr_column_test_of(&r.rec, &t), c.column) << c.text;
    }
}

// The answers of every comparison read from the records are those of its
// program, observation by observation.
TEST(ColumnTest, AnswersMatchThePerObservationRun)
{
    fill_dataset();
    const char* cases[] = {
        "d < 0.5",     "0.5 > d",        "d == 3.25",  "d != -0",         "d >= .",
        "d > .a",      "d <= .z",        "f < 0.25",   "f == .b",         "b >= 2",
        "i < -1",      "l != 0",         "d > f",      "b < l",           "d == d",
        "d < d[_n-1]", "d[_n+1] > d",    "f[_n] >= 0", "i[_n-3] != i",    "d[2+_n] <= d[_n-2]",
        "l > .",       "l[_n+1299] < 5", "0 > .",      "d[_n-5000] == .", "-0.25 >= f",
        "d > 0",       "0 >= d",
    };
    const expr_bounds_t groups[] = {{1, kObs, 1, kObs}, {101, 650, 101, 650}, {1, 1, 1, 1}, {kObs, kObs, kObs, kObs}};
    const records_order_guard keep(kObs);
    for (int scrambled = 0; scrambled < 2; ++scrambled) {
        if (scrambled)
            scramble_records(kObs, 300, 720);
        for (int version : {700, 820}) {
            version_guard vg(version);
            for (const char* text : cases) {
                std::mt19937 rng(3);
                for (const expr_bounds_t& g : groups) {
                    expr_bounds = g;
                    compiled r = compile(text, EXPR_KIND_NUM);
                    ASSERT_EQ(r.rc, 0) << text << r.msg;
                    expr_column_test t;
                    ASSERT_TRUE(expr_column_test_of(&r.rec, &t)) << text;
                    const std::string what = std::string(text) + ", version " + std::to_string(version) + ", group " +
                                             std::to_string(g.subfirst) + (scrambled ? ", records out of order" : "");
                    EXPECT_EQ(compare(r.rec, t, int(g.subfirst), int(g.sublast), rng, what), 0) << what;
                }
            }
        }
        expr_bounds = expr_bounds_t{1, kObs, 1, kObs};
    }
}
