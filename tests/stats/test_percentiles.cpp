// The percentile engine: the three definitions on the documented examples,
// the selection of order statistics against a full sort, and the weighted
// scan, which never reads past the last position.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "zanto/stats/stats.h"

namespace {

std::vector<double> compute(const std::vector<double>& x, const std::vector<double>& w, bool altdef, double d,
                            std::vector<double> p)
{
    pct_sample s;
    s.x = x;
    s.w = w;
    double W = 0;
    for (double v : w)
        W += v;
    if (w.empty())
        W = static_cast<double>(x.size());
    EXPECT_EQ(pct_compute(s, altdef, d, W, static_cast<int>(p.size()), p.data()), 0);
    return p;
}

TEST(Percentiles, DefaultAlternativeAndQuantiles)
{
    const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // r = n p / 100: whole -> mean of two neighbours, else the next position
    EXPECT_EQ(compute(x, {}, false, 100, {25, 50}), (std::vector<double>{3, 5.5}));
    // r = (n + 1) p / 100, interpolated; below the first position x(1)
    EXPECT_EQ(compute(x, {}, true, 100, {5, 25, 50, 95}), (std::vector<double>{1, 2.75, 5.5, 10}));
    // nquantiles(4): points 1, 2, 3 on the scale 4
    EXPECT_EQ(compute(x, {}, false, 4, {1, 2, 3}), (std::vector<double>{3, 5.5, 8}));
    // one observation: every point is that value
    EXPECT_EQ(compute({7}, {}, false, 100, {1, 50, 99}), (std::vector<double>{7, 7, 7}));
    EXPECT_EQ(compute({7}, {}, true, 100, {1, 50, 99}), (std::vector<double>{7, 7, 7}));
}

TEST(Percentiles, WeightedDefinition)
{
    // values 1, 2, 3 with weights 1, 1, 2: W = 4
    const std::vector<double> x = {1, 2, 3}, w = {1, 1, 2};
    EXPECT_EQ(compute(x, w, false, 100, {20, 25, 50, 75}), (std::vector<double>{1, 1.5, 2.5, 3}));
    // altdef is ignored under weights
    EXPECT_EQ(compute(x, w, true, 100, {50}), (std::vector<double>{2.5}));
    // equal weights give the default definition
    const std::vector<double> y = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(compute(y, std::vector<double>(10, 1), false, 100, {10, 25, 50, 90}),
              compute(y, {}, false, 100, {10, 25, 50, 90}));
}

TEST(Percentiles, WeightedScanStopsAtTheLastPosition)
{
    // The scan adds the weights one by one: 10^16 absorbs every later 1,
    // while the compensated total W keeps them, so a target just below
    // 100 percent lies above every cumulative weight the scan reaches.
    std::vector<double> x(11), w(11, 1);
    for (int i = 0; i < 11; ++i)
        x[static_cast<std::size_t>(i)] = i + 1;
    w[0] = 1e16;
    pct_sample s;
    s.x = x;
    s.w = w;
    double p[1] = {99.99999999999999};
    ASSERT_EQ(pct_compute(s, false, 100, 1e16 + 10, 1, p), 0);
    EXPECT_EQ(p[0], 11);
}

TEST(Percentiles, SelectionMatchesAFullSort)
{
    std::mt19937_64 gen(12345);
    std::uniform_int_distribution<int> small(0, 40);  // many ties
    std::normal_distribution<double> normal(0, 1);
    for (int n : {1, 2, 3, 10, 17, 100, 1000, 5000}) {
        for (int ties = 0; ties < 2; ++ties) {
            std::vector<double> x(static_cast<std::size_t>(n));
            for (double& v : x)
                v = ties ? small(gen) : normal(gen);
            std::vector<double> sorted = x;
            std::sort(sorted.begin(), sorted.end());
            const std::vector<double> pts = {1, 5, 10, 25, 33.3, 50, 75, 90, 95, 99};
            for (bool alt : {false, true}) {
                pct_sample s;
                s.x = x;
                std::vector<int> at = pct_positions(n, alt, 100, static_cast<int>(pts.size()), pts.data());
                at.push_back(1);
                at.push_back(n);
                pct_select(s.x.data(), n, at);
                for (int k : at)
                    EXPECT_EQ(s.x[static_cast<std::size_t>(k - 1)], sorted[static_cast<std::size_t>(k - 1)])
                        << "n " << n << " position " << k;
                std::vector<double> p = pts, q = pts;
                pct_sample full;
                full.x = sorted;
                ASSERT_EQ(pct_compute(s, alt, 100, n, static_cast<int>(p.size()), p.data()), 0);
                ASSERT_EQ(pct_compute(full, alt, 100, n, static_cast<int>(q.size()), q.data()), 0);
                EXPECT_EQ(p, q) << "n " << n;
            }
        }
    }
}

TEST(Percentiles, WeightedSortKeepsEachWeightWithItsValue)
{
    pct_sample s;
    s.x = {3, 1, 2, 1};
    s.w = {30, 10, 20, 11};
    pct_sortweighted(s);
    EXPECT_EQ(s.x, (std::vector<double>{1, 1, 2, 3}));
    EXPECT_EQ(s.w[2], 20);
    EXPECT_EQ(s.w[3], 30);
    EXPECT_EQ(s.w[0] + s.w[1], 21);
}

}  // namespace
