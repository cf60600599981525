// The Gauss-Hermite rule of the random-effects engine against statmod's
// gauss.quad(n, "hermite") for n = 1 to 30 (gh_ref.inc, written by
// tests/do/panel/xtre_ref.R), and the two normal-distribution helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "xtre_private.h"
#include "zanto/expr/mathfn.h"

namespace {

struct gh_row {
    int n;
    double node, weight;
};
const gh_row kRef[] = {
#include "gh_ref.inc"
};

TEST(XtreRule, NodesAndWeightsMatchTheReference)
{
    for (int n = 1; n <= 30; ++n) {
        std::vector<double> x, w;
        ASSERT_EQ(xtre_ghnodes(n, x, w), 0) << n;
        std::vector<double> rx, rw;
        for (const gh_row& r : kRef)
            if (r.n == n) {
                rx.push_back(r.node);
                rw.push_back(r.weight);
            }
        ASSERT_EQ(rx.size(), static_cast<std::size_t>(n));
        // The rule lists the positive nodes first, from the largest; the
        // reference is ascending.  Compare as sets of (node, weight) pairs.
        for (int i = 0; i < n; ++i) {
            bool found = false;
            for (int j = 0; j < n && !found; ++j)
                if (std::fabs(x[static_cast<std::size_t>(i)] - rx[static_cast<std::size_t>(j)]) <=
                    1e-12 * (1 + std::fabs(rx[static_cast<std::size_t>(j)]))) {
                    EXPECT_NEAR(w[static_cast<std::size_t>(i)], rw[static_cast<std::size_t>(j)],
                                1e-12 * (1 + rw[static_cast<std::size_t>(j)]))
                        << n << " " << i;
                    found = true;
                }
            EXPECT_TRUE(found) << "n " << n << " node " << x[static_cast<std::size_t>(i)];
        }
    }
    std::vector<double> x, w;
    ASSERT_EQ(xtre_ghnodes(1, x, w), 0);
    EXPECT_EQ(x[0], 0);
    EXPECT_NEAR(w[0], std::sqrt(M_PI), 1e-15);
}

TEST(XtreRule, NormalHelpers)
{
    EXPECT_NEAR(xtre_normcdf_fast(0), 0.5, 1e-7);
    EXPECT_EQ(xtre_normcdf_fast(3), dist_normal(3));
    EXPECT_NEAR(xtre_normcdf_fast(1.3), dist_normal(1.3), 1e-7);
    EXPECT_NEAR(xtre_normcdf_fast(-2.1), dist_normal(-2.1), 1e-7);
    EXPECT_EQ(xtre_normcdf_fast(-40), 1e-307);
    // d ln Phi(q z)/dz: the exact ratio, and the asymptotic series far in the
    // lower tail (close to -z for y = 0 and z > 30).
    EXPECT_NEAR(xtre_mills(1, 0.5), dist_normden(0.5) / dist_normal(0.5), 1e-15);
    EXPECT_NEAR(xtre_mills(-1, 0.5), -dist_normden(0.5) / dist_normal(-0.5), 1e-15);
    const double m = xtre_mills(-1, 35);
    EXPECT_LT(m, -35);
    EXPECT_NEAR(m, -(35 + 1 / 35.0 - 2 / std::pow(35.0, 3)), 1e-6);
}

}  // namespace
