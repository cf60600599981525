// The engines of the two-way statistics and of oneway against independent
// values: R's chisq.test, cor(method = "kendall"), bartlett.test and
// pairwise.t.test (r_ref.inc), closed forms and a published table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "count_table.h"
#include "r_ref.h"
#include "tab_engine.h"
#include "zanto/expr/mathfn.h"
#include "zanto/expr/specialfn.h"

namespace {

using namespace rref;

// |got - want| within tol relative to want (absolute near 0).
::testing::AssertionResult close(double got, double want, double tol)
{
    // The bound is absolute while |want| is at most 1 and relative above that: with tol 1e-10,
    // want 0.001 allows a difference of 1e-10 and want 500 allows 5e-8. A NaN on either side makes
    // the comparison false, so the check fails.
    if (std::fabs(got - want) <= tol * std::max(1.0, std::fabs(want)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " vs " << want;
}

TEST(Association, RandomTablesEqualR)
{
    for (const assoc_ref& f : assoc_refs) {
        table t(f.R, f.C, f.cells);
        const tab_assoc a = tab_assoc_compute(t.counts());
        SCOPED_TRACE(::testing::Message() << f.R << "x" << f.C << " first cell " << f.cells[0]);
        EXPECT_EQ(a.df, (f.R - 1) * (f.C - 1));
        EXPECT_TRUE(close(a.chi2, f.chi2, 1e-12));
        EXPECT_TRUE(close(a.p, f.p, 1e-10));
        // A negative reference is a marker and not a statistic; the engine reports missing in that
        // case, so the two are matched by case instead of being compared as numbers.
        if (f.lr < 0) {
            EXPECT_TRUE(math_ismissing(a.chi2_lr));
            EXPECT_TRUE(math_ismissing(a.p_lr));
        } else {
            EXPECT_TRUE(close(a.chi2_lr, f.lr, 1e-12));
            EXPECT_TRUE(close(a.p_lr, f.plr, 1e-10));
        }
        EXPECT_TRUE(close(a.cramersV, f.V, 1e-12));
        EXPECT_TRUE(close(a.taub, f.taub, 1e-12));
        EXPECT_TRUE(close(a.gamma, f.gamma, 1e-12));
    }
}

TEST(Association, TwoByTwoVIsTheSignedPhi)
{
    // Both tables have row totals 12 and 18, and swapping the columns only exchanges the column
    // totals 13 and 17, so one denominator serves both. The numerator goes from 10*15 - 2*3 = 144
    // to -144, which gives phi of about 0.659 and -0.659.
    for (const std::vector<std::int64_t>& c : {std::vector<std::int64_t>{10, 2, 3, 15}, {2, 10, 15, 3}}) {
        table t(2, 2, c);
        const tab_assoc a = tab_assoc_compute(t.counts());
        const double phi = double(c[0] * c[3] - c[1] * c[2]) / std::sqrt(12.0 * 18 * 13 * 17);
        EXPECT_NEAR(a.cramersV, phi, 1e-14);
        // Squaring drops the sign, so chi2 = N V^2 holds for both tables; with N = 30 it is about
        // 13.03.
        EXPECT_NEAR(a.cramersV * a.cramersV * 30, a.chi2, 1e-12);
    }
}

// Income by job satisfaction (Agresti, Categorical Data Analysis).
TEST(Association, IncomeByJobSatisfaction)
{
    table t(4, 4, {1, 3, 10, 6, 2, 3, 10, 7, 1, 6, 14, 12, 0, 1, 9, 11});
    const tab_assoc a = tab_assoc_compute(t.counts());
    // Each tolerance is half a unit of the last published digit: 5e-5 for four decimals, 5e-4 for
    // three.
    EXPECT_NEAR(a.chi2, 5.9655, 5e-5);
    EXPECT_NEAR(a.p, 0.743, 5e-4);
    EXPECT_NEAR(a.gamma, 0.2211, 5e-5);
    EXPECT_NEAR(a.ase_gam, 0.117, 5e-4);
    EXPECT_NEAR(a.taub, 0.1524, 5e-5);
    EXPECT_NEAR(a.ase_taub, 0.082, 5e-4);
    EXPECT_NEAR(a.cramersV, 0.1439, 5e-5);
    // The 0 that opens the fourth row is what makes the likelihood ratio missing.
    EXPECT_TRUE(math_ismissing(a.chi2_lr));
    fisher_result r;
    tab_counts tc = t.counts();
    ASSERT_EQ(fisher_compute(tc, 1, r), 0);
    EXPECT_NEAR(r.p, 0.7827, 5e-5);
}

// Counts past 2^31 in every cell: the statistics of the scaled table are
// those of the small one (chi2 and the pair counts scale, the rest not).
TEST(Association, LargeCountsDoNotWrap)
{
    // Even the product of two cells, such as 3k * 1k = 3 * 2^64, is beyond a 64-bit integer, so
    // pair counts formed in integers would wrap.
    const std::int64_t k = std::int64_t(1) << 32;
    table small(2, 3, {3, 5, 2, 4, 1, 6});
    table big(2, 3, {3 * k, 5 * k, 2 * k, 4 * k, 1 * k, 6 * k});
    const tab_assoc s = tab_assoc_compute(small.counts()), b = tab_assoc_compute(big.counts());
    EXPECT_TRUE(close(b.chi2, s.chi2 * double(k), 1e-9));
    EXPECT_TRUE(close(b.cramersV, s.cramersV, 1e-9));
    EXPECT_TRUE(close(b.gamma, s.gamma, 1e-9));
    EXPECT_TRUE(close(b.taub, s.taub, 1e-9));
}

// Groups of a one-way layout: mean and sum of squares about it by two passes.
std::vector<ow_group> groups_of(const std::vector<int>& g, const std::vector<double>& y)
{
    // Codes in g start at 1 and must have no gaps: code c goes to slot c - 1, and an unused code
    // would leave a group with n = 0 and the mean 0/0.
    std::vector<ow_group> out;
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (std::size_t(g[i]) > out.size())
            out.resize(std::size_t(g[i]));
        // Until the division after this loop, mean holds the running sum.
        out[std::size_t(g[i] - 1)].mean += y[i];
        out[std::size_t(g[i] - 1)].n += 1;
    }
    for (ow_group& x : out)
        x.mean /= x.n;
    // The deviations need the finished means, hence the second pass: values 1, 2, 4 give mean 7/3
    // and ss 14/3.
    for (std::size_t i = 0; i < g.size(); ++i) {
        const double d = y[i] - out[std::size_t(g[i] - 1)].mean;
        out[std::size_t(g[i] - 1)].ss += d * d;
    }
    return out;
}

TEST(Oneway, BartlettEqualsR)
{
    for (const bartlett_ref& f : bartlett_refs) {
        const ow_bartlett b = ow_bartlett_test(groups_of(f.g, f.y));
        ASSERT_TRUE(b.possible);
        EXPECT_TRUE(close(b.chi2, f.chi2, 1e-10));
        EXPECT_EQ(b.df, f.df);
        EXPECT_TRUE(close(b.p, f.p, 1e-10));
    }
}

TEST(Oneway, BartlettSkipsSingleObservationsAndZeroVariances)
{
    // Group 2 holds 3 and 3, so its variance is zero and it is counted in multiple; the two groups
    // left give df = 2 - 1.
    std::vector<ow_group> g = groups_of({1, 1, 1, 2, 2, 3, 3, 3}, {1, 2, 4, 3, 3, 5, 6, 9});
    ow_bartlett b = ow_bartlett_test(g);
    EXPECT_EQ(b.multiple, 1);
    ASSERT_TRUE(b.possible);
    EXPECT_EQ(b.df, 1);
    // Here group 2 has one observation and groups 1 and 3 have no spread, so no group is left to
    // compare.
    g = groups_of({1, 1, 2, 3, 3}, {1, 1, 4, 2, 2});
    b = ow_bartlett_test(g);
    EXPECT_EQ(b.single, 1);
    EXPECT_EQ(b.multiple, 2);
    EXPECT_FALSE(b.possible);
}

TEST(Oneway, AdjustedLevelsEqualR)
{
    for (const compare_ref& f : compare_refs) {
        const std::vector<ow_group> g = groups_of(f.g, f.y);
        const int k = int(g.size());
        double N = 0, ssw = 0;
        for (const ow_group& x : g) {
            N += x.n;
            ssw += x.ss;
        }
        const double df = N - k, s2 = ssw / df;
        std::size_t q = 0;
        // The pair order must match the layout of levels, four values per pair: three groups are
        // read as (1,0), (2,0), (2,1), and q ends at 12.
        for (int j = 0; j < k - 1; ++j)
            for (int i = j + 1; i < k; ++i, q += 4) {
                const ow_group &a = g[std::size_t(i)], &b = g[std::size_t(j)];
                const double t = (a.mean - b.mean) / std::sqrt(s2 * (1 / a.n + 1 / b.n));
                SCOPED_TRACE(::testing::Message() << k << " groups, pair " << i << "," << j);
                EXPECT_TRUE(close(dist_tprob(t, df), f.levels[q], 1e-10));
                EXPECT_TRUE(close(ow_adjust(k, t, df, OW_BONFERRONI), f.levels[q + 1], 1e-10));
                EXPECT_TRUE(close(ow_adjust(k, t, df, OW_SIDAK), f.levels[q + 2], 1e-10));
                EXPECT_TRUE(close(ow_adjust(k, t, df, OW_SCHEFFE), f.levels[q + 3], 1e-10));
                // Two groups make a single comparison, so Bonferroni multiplies by 1 and must
                // agree exactly, while Sidak's 1 - (1 - p)^1 may round.
                if (k == 2) {
                    EXPECT_EQ(ow_adjust(k, t, df, OW_BONFERRONI), dist_tprob(t, df));
                    EXPECT_TRUE(close(ow_adjust(k, t, df, OW_SIDAK), dist_tprob(t, df), 1e-15));
                }
            }
        EXPECT_EQ(q, f.levels.size());
    }
}

TEST(Oneway, TableWithOneGroupHasNoF)
{
    // One group leaves zero degrees of freedom between groups, so there is no mean square to form
    // F from.
    const ow_table one = ow_compute({ow_group{2, 3, 4}}, 4, 0, 3);
    EXPECT_TRUE(math_ismissing(one.F));
    EXPECT_TRUE(math_ismissing(one.msb));
    // Between groups 6 / 1, within groups (2 + 2) / 4 = 1, hence F = 6 on 1 and 4 degrees of
    // freedom.
    const ow_table two = ow_compute({ow_group{1, 2, 3}, ow_group{3, 2, 3}}, 6, 6, 4);
    EXPECT_DOUBLE_EQ(two.F, 6.0);
    EXPECT_NEAR(two.pF, dist_ftail(6, 1, 4), 1e-15);
}

}  // namespace
