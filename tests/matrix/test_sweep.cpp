// The symmetric sweep inverse: values against closed forms and numpy,
// dropping of negligible pivots, the pivot order (by size, natural, forced,
// held to the last step), the ridge retry and the debug trace.
#include <cstring>
#include <limits>

#include "matrix_fixture.h"

using namespace mattest;

namespace {

// A work block of stride 10 holding the n x n matrix v.
struct block {
    static constexpr int stride = 10;
    std::vector<double> w = std::vector<double>(stride * stride, 0.0);
    int n;
    block(int n_, const std::vector<double>& v) : n(n_)
    {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                w[i * stride + j] = v[i * n + j];
    }
    double at(int i, int j) const { return w[i * stride + j]; }
    std::vector<double> dense() const
    {
        std::vector<double> v;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                v.push_back(at(i, j));
        return v;
    }
    int sweep(const int* order = nullptr, int last = -1)
    {
        return mat_sweepinv_stride(w.data(), stride, 0, n - 1, order, last);
    }
};

// Saves and restores the sweep settings.
struct tolguard {
    double t0 = settings.tol0, t1 = settings.tol1;
    int tr = settings.tolr;
    bool dbg = settings.debug;
    ~tolguard()
    {
        settings.tol0 = t0;
        settings.tol1 = t1;
        settings.tolr = tr;
        settings.debug = dbg;
    }
};

// The collinear example: column 3 is the sum of columns 1 and 2.
const std::vector<double> kCollinear = {2, 1, 3, 1, 2, 3, 3, 3, 6};

}  // namespace

using MatSweep = MatrixTest;

TEST_F(MatSweep, ClosedForms)
{
    tolguard tg;
    struct {
        const char* what;
        int n;
        std::vector<double> in, out;
    } cases[] = {
        {"identity", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"[d]", 1, {4}, {0.25}},
        {"2 x 2", 2, {4, 2, 2, 3}, {3.0 / 8, -2.0 / 8, -2.0 / 8, 4.0 / 8}},
        // A zero and a negative diagonal element are dropped.
        {"zero and negative diagonals", 3, {4, 0, 0, 0, 0, 0, 0, 0, -1}, {0.25, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Equal largest diagonals: the lower index is swept first, so the
        // second becomes negligible.
        {"tie", 2, {1, 1, 1, 1}, {1, 0, 0, 0}},
        // Largest pivot (index 2) first, then the tie 0 before 1; 1 drops:
        // the inverse of the {0, 2} block [[2, 3], [3, 6]].
        {"collinear by size", 3, kCollinear, {2, 0, -1, 0, 0, 0, -1, 0, 2.0 / 3}},
    };
    for (auto& c : cases) {
        block b(c.n, c.in);
        ASSERT_EQ(b.sweep(), 0) << c.what;
        EXPECT_LT(reldiff(b.dense(), c.out), 1e-15) << c.what;
    }
}

TEST_F(MatSweep, NaturalOrderDropsTheLaterColumn)
{
    tolguard tg;
    settings.tolr = 0;
    block b(3, kCollinear);
    ASSERT_EQ(b.sweep(), 0);
    EXPECT_LT(reldiff(b.dense(), {2.0 / 3, -1.0 / 3, 0, -1.0 / 3, 2.0 / 3, 0, 0, 0, 0}), 1e-15);

    // The same against numpy on a cross-product matrix of 30 observations.
    block c(5, ref_collinear.v);
    ASSERT_EQ(c.sweep(), 0);
    std::vector<double> lead, tail;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            (i < 4 && j < 4 ? lead : tail).push_back(c.at(i, j));
    EXPECT_LT(reldiff(lead, ref_collinear_lead_inv.v), 1e-10);
    for (double x : tail)
        EXPECT_EQ(x, 0.0);
}

TEST_F(MatSweep, PivotOrders)
{
    tolguard tg;
    settings.debug = true;
    // The order of the pivots is read off the trace lines that begin "*".
    auto order = [](block& b, const int* ord, int last) {
        out_capture cap;
        b.sweep(ord, last);
        std::string seq;
        for (const std::string& l : cap.lines())
            if (!l.empty() && l[0] == '*')
                seq += l.substr(1, 2) + (l.back() == '*' ? "x" : "") + ";";
        return seq;
    };
    {
        block b(3, kCollinear);
        EXPECT_EQ(order(b, nullptr, -1), " 2; 0; 1x;");
    }
    {
        // The largest pivot held back to the final step.
        block b(3, kCollinear);
        EXPECT_EQ(order(b, nullptr, 2), " 0; 1; 2x;");
    }
    {
        // Forced first, then by size.
        const int ord[] = {1, -1};
        block b(3, kCollinear);
        EXPECT_EQ(order(b, ord, -1), " 1; 0; 2x;");
    }
    {
        settings.tolr = 0;
        const int ord[] = {2, -1};
        block b(3, kCollinear);
        EXPECT_EQ(order(b, ord, 0), " 0; 1; 2x;");  // natural order ignores both
    }
}

TEST_F(MatSweep, TraceLayout)
{
    tolguard tg;
    settings.debug = true;
    block b(1, {4});
    out_capture cap;
    ASSERT_EQ(b.sweep(), 0);
    EXPECT_EQ(cap.text(), "matrin input\n"
                          "  4.00000e+00 \n"
                          "* 0  4.00000e+00  4.00000e-09\n"
                          "matrin output\n"
                          "  2.50000e-01 \n");
}

TEST_F(MatSweep, RidgeRetriesOnlyWhenAPivotIsLost)
{
    tolguard tg;
    settings.matsize = 10;
    auto run = [](std::vector<double> v, int n) {
        std::vector<double> w(100, 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                w[i * 10 + j] = v[i * n + j];
        mat_state.curns = MAT_NS_USER;
        EXPECT_EQ(mat_sweepinv_ridge(w.data(), 0, n - 1, -1), 0);
        EXPECT_EQ(nobj_lookup("matrin3", MAT_NS_USER), nullptr);
        std::vector<double> out;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                out.push_back(w[i * 10 + j]);
        return out;
    };
    // Well conditioned: one sweep, flag 0.
    EXPECT_LT(reldiff(run({4, 2, 2, 3}, 2), {3.0 / 8, -2.0 / 8, -2.0 / 8, 4.0 / 8}), 1e-15);
    EXPECT_EQ(mat_state.sweep_ridged, 0);
    // Singular: retried with the diagonal doubled, [[2, 1], [1, 2]].
    EXPECT_LT(reldiff(run({1, 1, 1, 1}, 2), {2.0 / 3, -1.0 / 3, -1.0 / 3, 2.0 / 3}), 1e-15);
    EXPECT_EQ(mat_state.sweep_ridged, 1);
    // A diagonal that overflows when inflated ends the retries, flag set.
    const double big = 1e308;
    const std::vector<double> r = run({big, big, big, big}, 2);
    EXPECT_EQ(mat_state.sweep_ridged, 1);
    EXPECT_EQ(r[3], 0.0);
}

TEST_F(MatSweep, AgreesWithNumpyOnAPositiveDefiniteMatrix)
{
    tolguard tg;
    block b(6, ref_spd.v);
    ASSERT_EQ(b.sweep(), 0);
    EXPECT_LT(reldiff(b.dense(), ref_spd_inv.v), 1e-12);
}
