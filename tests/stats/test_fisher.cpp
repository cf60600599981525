// Fisher's exact test: the enumeration of 2 x 2 tables and the network
// algorithm against the sum over every table with the observed margins
// (computed here by brute force, and exactly by fisher_enum.py), and against
// R's fisher.test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

#include "count_table.h"
#include "r_ref.h"
#include "tab_engine.h"
#include "zanto/platform/break.h"
#include "zanto/output/print.h"
#include "zanto/lang/results.h"

namespace {

using namespace rref;

double lfact(std::int64_t k) { return std::lgamma(double(k) + 1); }

// The exact p by enumerating every table with the margins.
double brute_p(table t)
{
    const int R = t.R, C = t.C;
    std::vector<std::int64_t> rows(R), cols(C);
    for (int i = 0; i < R; ++i)
        rows[i] = t.at(i, C);
    for (int j = 0; j < C; ++j)
        cols[j] = t.at(R, j);
    const std::int64_t N = t.at(R, C);
    double K = lfact(N);
    for (auto r : rows)
        K -= lfact(r);
    for (auto c : cols)
        K -= lfact(c);
    auto logp = [&](const std::vector<std::int64_t>& y) {
        double s = -K;
        for (auto n : y)
            s -= lfact(n);
        return s;
    };
    std::vector<std::int64_t> obs(std::size_t(R * C));
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j)
            obs[std::size_t(i * C + j)] = t.at(i, j);
    const double lobs = logp(obs);
    double p = 0;
    std::vector<std::int64_t> y(std::size_t(R * C));
    std::vector<std::int64_t> rr = rows, cc = cols;
    std::function<void(int)> fill = [&](int k) {
        const int i = k / C, j = k % C;
        if (i == R - 1) {  // the last row is determined
            for (int jj = 0; jj < C; ++jj)
                y[std::size_t(i * C + jj)] = cc[jj];
            std::int64_t s = 0;
            for (int jj = 0; jj < C; ++jj)
                s += cc[jj];
            if (s != rr[i])
                return;
            const double l = logp(y);
            if (l <= lobs + 1e-7 * std::fabs(lobs))
                p += std::exp(l);
            return;
        }
        if (j == C - 1) {
            const std::int64_t v = rr[i];
            if (v > cc[j])
                return;
            y[std::size_t(k)] = v;
            rr[i] -= v;
            cc[j] -= v;
            fill(k + 1);
            rr[i] += v;
            cc[j] += v;
            return;
        }
        for (std::int64_t v = 0; v <= std::min(rr[i], cc[j]); ++v) {
            y[std::size_t(k)] = v;
            rr[i] -= v;
            cc[j] -= v;
            fill(k + 1);
            rr[i] += v;
            cc[j] += v;
        }
    };
    fill(0);
    return p;
}

TEST(FisherExact, SmallTablesEqualTheSumOverAllTables)
{
    std::mt19937 gen(12345);
    int checked = 0;
    for (int rep = 0; rep < 300; ++rep) {
        const int R = 2 + int(gen() % 3), C = 2 + int(gen() % 3);
        std::vector<std::int64_t> cells(std::size_t(R * C));
        const int maxn = 1 + int(gen() % (R * C > 9 ? 3 : 6));
        for (auto& c : cells)
            c = std::int64_t(gen() % (maxn + 1));
        table t(R, C, cells);
        bool empty_line = false;
        for (int i = 0; i < R; ++i)
            empty_line |= t.at(i, C) == 0;
        for (int j = 0; j < C; ++j)
            empty_line |= t.at(R, j) == 0;
        if (empty_line)
            continue;
        const double want = brute_p(t);
        tab_counts tc = t.counts();
        fisher_result r;
        ASSERT_EQ(fisher_compute(tc, 1, r), 0);
        EXPECT_NEAR(r.p, want, 1e-9 * want + 1e-14) << "rep " << rep << " " << R << "x" << C;
        ++checked;
    }
    EXPECT_GT(checked, 150);
}

// Tables with large and small counts, 2 x k and r x c, and the exact p of
// each from fisher_enum.py (every table with the margins enumerated, the
// comparison with the observed table made exactly).
struct enum_case {
    int R, C;
    std::vector<std::int64_t> cells;
    double p;
};
const enum_case enum_cases[] = {
#include "fisher_enum.inc"
};

const enum_case& enum_case_of(const std::vector<std::int64_t>& cells)
{
    for (const enum_case& e : enum_cases)
        if (e.cells == cells)
            return e;
    throw std::logic_error("no such case in fisher_enum.inc");
}

// The engine works in logarithms whose terms are as large as ln N!, so p
// carries a relative rounding error of a few units of eps ln N!.
double rel_tol(const enum_case& e)
{
    std::int64_t N = 0;
    for (std::int64_t n : e.cells)
        N += n;
    return 1e-12 + 16 * 0x1p-52 * lfact(N);
}

double network_p(const enum_case& e)
{
    table t(e.R, e.C, e.cells);
    tab_counts tc = t.counts();
    fisher_result r;
    EXPECT_EQ(fisher_compute(tc, 1, r), 0);
    return r.p;
}

TEST(FisherExact, TablesAgainstExactEnumeration)
{
    for (const enum_case& e : enum_cases) {
        SCOPED_TRACE(::testing::Message() << e.R << "x" << e.C << " first cell " << e.cells[0]);
        EXPECT_NEAR(network_p(e), e.p, rel_tol(e) * e.p);
    }
}

// The observed table always counts, also when its path value is a small
// difference of large log-factorials (the three tables once lost exactly
// the observed table's probability).
TEST(FisherExact, ObservedTableAlwaysCounted)
{
    for (const auto& cells :
         {std::vector<std::int64_t>{2706, 1873, 2038, 4, 0, 2}, std::vector<std::int64_t>{9401, 9402, 9403, 8, 9, 10},
          std::vector<std::int64_t>{4229, 5247, 7375, 1, 6, 2}, std::vector<std::int64_t>{2706, 4, 1873, 0, 2038, 2}}) {
        const enum_case& e = enum_case_of(cells);
        SCOPED_TRACE(::testing::Message() << "first cell " << e.cells[0]);
        EXPECT_NEAR(network_p(e), e.p, rel_tol(e) * e.p);
    }
}

// Tens of thousands per cell: the enumeration of a column's vectors does not
// go deeper with the counts.
TEST(FisherExact, LargeCellCountsFinish)
{
    const enum_case& e = enum_case_of({30001, 30002, 30003, 8, 9, 10});
    EXPECT_NEAR(network_p(e), e.p, rel_tol(e) * e.p);
    const enum_case& e10 = enum_case_of({300001, 300002, 300003, 8, 9, 10});
    EXPECT_NEAR(network_p(e10), e10.p, rel_tol(e10) * e10.p);
}

TEST(FisherExact, RandomTablesEqualR)
{
    for (const fisher_ref& f : fisher_refs) {
        table t(f.R, f.C, f.cells);
        tab_counts tc = t.counts();
        fisher_result r;
        ASSERT_EQ(fisher_compute(tc, 1, r), 0);
        EXPECT_NEAR(r.p, f.p, 1e-6 * f.p) << f.R << "x" << f.C;
        EXPECT_EQ(r.has_p1, f.R == 2 && f.C == 2);
    }
    // 25 rows and 3 columns stay untransposed; the reference is the exact sum
    // over all tables (see gen_r_ref.R).
    table t(fisher_25x3.R, fisher_25x3.C, fisher_25x3.cells);
    tab_counts tc = t.counts();
    fisher_result r;
    ASSERT_EQ(fisher_compute(tc, 1, r), 0);
    EXPECT_NEAR(r.p, fisher_25x3.p, 1e-6 * fisher_25x3.p);
}

// P(N11 = a) of the hypergeometric distribution of a 2 x 2 table.
double hyper(std::int64_t a, std::int64_t r1, std::int64_t c1, std::int64_t N)
{
    return std::exp(lfact(r1) + lfact(N - r1) + lfact(c1) + lfact(N - c1) - lfact(N) - lfact(a) - lfact(r1 - a) -
                    lfact(c1 - a) - lfact(N - r1 - c1 + a));
}

TEST(FisherExact, TwoByTwoTablesAndTheirTails)
{
    for (const fisher2_ref& f : fisher2_refs) {
        table t(2, 2, {f.n[0], f.n[1], f.n[2], f.n[3]});
        const std::int64_t r1 = f.n[0] + f.n[1], c1 = f.n[0] + f.n[2], N = f.n[0] + f.n[1] + f.n[2] + f.n[3];
        tab_counts tc = t.counts();
        fisher_result r;
        ASSERT_EQ(fisher_compute(tc, 1, r), 0);
        EXPECT_NEAR(r.p, f.p, 1e-9 * f.p);
        // The closed form: the tail on the side of the observed cell, over
        // the tables no more probable than the observed one.
        const double pobs = hyper(f.n[0], r1, c1, N);
        const double E = double(r1) * double(c1) / double(N);
        const int dir = f.n[0] < E ? -1 : f.n[0] > E ? 1 : 0;
        double lower = 0, upper = 0;
        bool monotone = true;  // every table of the observed side is no more probable
        for (std::int64_t a = std::max<std::int64_t>(0, r1 + c1 - N); a <= std::min(r1, c1); ++a) {
            const double pa = hyper(a, r1, c1, N);
            const bool side = dir < 0 ? a <= f.n[0] : a >= f.n[0];
            if (pa > pobs * (1 + 1e-9)) {
                monotone = monotone && !side;
                continue;
            }
            if (a <= f.n[0])
                lower += pa;
            if (a >= f.n[0])
                upper += pa;
        }
        const double want = dir < 0 ? lower : dir > 0 ? upper : std::min(lower, upper);
        ASSERT_TRUE(r.has_p1);
        EXPECT_NEAR(r.p1, want, 1e-12);
        if (monotone && dir != 0) {
            EXPECT_NEAR(r.p1, dir < 0 ? f.less : f.greater, 1e-9);
        }
    }
}

TEST(FisherExact, TeaTastingLines)
{
    res_rclass_begin();
    table t(2, 2, {3, 1, 1, 3});
    tab_counts tc = t.counts();
    out_capture cap;
    ASSERT_EQ(fisher_exact(tc, 1), 0);
    EXPECT_EQ(cap.text(), "           Fisher's exact =                 0.486\n"
                          "   1-sided Fisher's exact =                 0.243\n");
    ASSERT_EQ(res_r_find("p_exact"), 15);
    EXPECT_NEAR(res_found_value(), 0.4857142857142857, 1e-15);
    ASSERT_EQ(res_r_find("p1_exact"), 15);
    EXPECT_NEAR(res_found_value(), 0.24285714285714285, 1e-15);
    EXPECT_NEAR(res_store.oldres[14], 0.24285714285714285, 1e-15);
    // A 3 x 4 table: one line and no one-sided p.
    res_rclass_begin();
    cap.clear();
    table t34(3, 4, {2, 0, 1, 3, 1, 2, 2, 0, 0, 3, 1, 1});
    tab_counts tc34 = t34.counts();
    ASSERT_EQ(fisher_exact(tc34, 1), 0);
    EXPECT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(res_r_find("p1_exact"), 0);
    EXPECT_EQ(res_r_find("p_exact"), 15);
}

TEST(FisherExact, WorkSpaceLimitAndOverflow)
{
    res_rclass_begin();
    out_capture cap;
    table big(fisher_big.R, fisher_big.C, fisher_big.cells);
    tab_counts tc = big.counts();
    EXPECT_EQ(fisher_exact(tc, 1), 911);
    EXPECT_EQ(cap.text(), "exceeded memory limits using exact(1); try again with larger #; see help \n"
                          "tabulate for details\n");
    EXPECT_EQ(res_r_find("p_exact"), 0);
    fisher_result r;
    ASSERT_EQ(fisher_compute(tc, 3, r), 0);
    EXPECT_NEAR(r.p, fisher_big.p, 1e-6 * fisher_big.p);

    // Row totals whose key does not fit in two 32-bit words.
    cap.clear();
    table huge(3, 3, {23000, 23000, 24000, 23000, 24000, 23000, 24000, 23000, 23000});
    tab_counts th = huge.counts();
    EXPECT_EQ(fisher_compute(th, 1, r), 1401);
    EXPECT_EQ(cap.text(), "integer overflow due to large row margin frequencies\n");
}

TEST(FisherExact, BreakStopsTheTest)
{
    table t2(2, 2, {3, 1, 1, 3});
    table t3(3, 3, {1, 2, 3, 2, 3, 1, 3, 1, 2});
    for (table* t : {&t2, &t3}) {
        tab_counts tc = t->counts();
        fisher_result r;
        break_rc = 1;
        EXPECT_EQ(fisher_compute(tc, 1, r), 1);
        break_rc = 0;
    }
}

}  // namespace
