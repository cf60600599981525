// The least-squares core and its services: reg_byrc, the Wald statistic of
// coefficient sets, and edge cases of the fit (constant only, a constant
// among the regressors with hascons, a perfect fit, HC3 with a leverage of
// one, tsscons without a constant) against closed forms.
#include <cmath>
#include <vector>

#include "estimation/est_fixture.h"
#include "zanto/models_linear/linear.h"
#include "zanto/core/nobj.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"

namespace {

using est_pollbreak::break_at;
using est_pollbreak::counting_pump;
using est_pollbreak::pumps;

class LinearTest : public EstTest {
protected:
    int regress(const std::string& line)
    {
        reset_switches();
        begin(line);
        const int rc = cmd_regress(0);
        ds_obsarea.nvar = ds_obsarea.nvar_committed;
        return rc;
    }
    double e(const char* name) { return res_e_getscalar(name); }
    double b(int j)
    {
        mat_nsguard g(MAT_NS_EST);
        mat_desc d;
        return mat_open("_b", &d) ? mat_get(&d, 0, j) : DS_MISSING;
    }
    double V(int i, int j)
    {
        mat_nsguard g(MAT_NS_EST);
        mat_desc d;
        return mat_open("VCE", &d) ? mat_get(&d, i, j) : DS_MISSING;
    }
    // Stores V as "VCE" in the work array's layout and runs reg_wald.
    void wald(const std::vector<double>& v, std::vector<double> bv, int expected, bool cons, int* df, double* chi2)
    {
        const int k = static_cast<int>(bv.size());
        const int m = settings.matsize;
        std::vector<double> W(static_cast<std::size_t>(m) * m, 0.0);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                W[static_cast<std::size_t>(i) * m + j] = v[static_cast<std::size_t>(i) * k + j];
        mat_nsguard g(MAT_NS_EST);
        ASSERT_NE(mat_storesym("VCE", W.data(), 0, k - 1), nullptr);
        ASSERT_EQ(reg_waldmodel(df, chi2, expected, k, cons, bv.data(), W.data()), 0);
    }
};

TEST_F(LinearTest, ByReturnCodes)
{
    struct row {
        int rc, by_state, expected;
    };
    const row rows[] = {{-5, 0, 2000},   {-5, 1, 0},    {2001, 2, 0}, {2000, 0, 2000},
                        {2001, 0, 2001}, {198, 1, 198}, {0, 0, 0}};
    for (const row& r : rows) {
        prs_cmd.by_state = r.by_state;
        EXPECT_EQ(reg_byrc(r.rc), r.expected) << r.rc << " " << r.by_state;
    }
    prs_cmd.by_state = 0;
}

TEST_F(LinearTest, WaldStatistic)
{
    int df = 0;
    double chi2 = 0;
    // Diagonal V: the sum of squared t statistics of all but the constant.
    wald({4, 0, 0, 0, 9, 0, 0, 0, 1}, {2, 3, 7}, -1, true, &df, &chi2);
    EXPECT_EQ(df, 2);
    EXPECT_NEAR(chi2, 4.0 / 4 + 9.0 / 9, 1e-14);
    // A correlated pair: b' V^-1 b.
    wald({2, 1, 1, 2}, {1, 1}, -1, false, &df, &chi2);
    EXPECT_EQ(df, 2);
    EXPECT_NEAR(chi2, 2.0 / 3, 1e-14);
    // Rank 1 where 2 were expected: chi2 missing.
    wald({1, 1, 0, 1, 1, 0, 0, 0, 1}, {1, 1, 5}, 2, true, &df, &chi2);
    EXPECT_EQ(df, 1);
    EXPECT_GE(chi2, DS_MISSING);
    // Without an expected df, a coefficient set aside as collinear: missing.
    wald({1, 1, 0, 1, 1, 0, 0, 0, 1}, {1, 1, 5}, -1, true, &df, &chi2);
    EXPECT_GE(chi2, DS_MISSING);
    // A coefficient the fit dropped (zero row) takes no part.
    wald({4, 0, 0, 0, 0, 0, 0, 0, 1}, {2, 0, 7}, -1, true, &df, &chi2);
    EXPECT_EQ(df, 1);
    EXPECT_NEAR(chi2, 1.0, 1e-14);
}

TEST_F(LinearTest, ConstantOnly)
{
    make_data({"y"}, {{1, 4, 6, 9}});
    ASSERT_EQ(regress("y"), 0);
    EXPECT_DOUBLE_EQ(b(0), 5);
    EXPECT_EQ(e("df_m"), 0);
    EXPECT_EQ(e("F"), 0);
    EXPECT_EQ(e("mss"), 0);
    EXPECT_DOUBLE_EQ(e("rss"), 16 + 1 + 1 + 16);
    EXPECT_DOUBLE_EQ(V(0, 0), 0.25);  // unscaled: 1/N
}

TEST_F(LinearTest, HasconsWithAConstantRegressor)
{
    // The user's constant spans the appended one, which is dropped.
    make_data({"y", "x", "one"}, {{1, 3, 2, 5, 4}, {1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}});
    ASSERT_EQ(regress("y x one, hascons"), 0);
    EXPECT_EQ(e("df_m"), 1);
    EXPECT_EQ(V(2, 2), 0);
    EXPECT_NEAR(b(0), 0.8, 1e-13);
    EXPECT_NEAR(b(1), 0.6, 1e-13);
    EXPECT_EQ(b(2), 0);
}

TEST_F(LinearTest, PerfectFitAndTsscons)
{
    make_data({"y", "x"}, {{3, 5, 7, 9}, {1, 2, 3, 4}});
    ASSERT_EQ(regress("y x"), 0);
    EXPECT_EQ(e("r2"), 1);
    EXPECT_EQ(e("rss"), 0);
    EXPECT_EQ(e("rmse"), 0);
    EXPECT_GE(e("F"), DS_MISSING);
    // tsscons without a constant: tss about the mean, df_m = rank - 1.
    ASSERT_EQ(regress("y x, noconstant tsscons"), 0);
    EXPECT_EQ(e("df_m"), 0);
    const reg_model* r = static_cast<const reg_model*>(nobj_lookup("regress", NOBJ_EST));
    ASSERT_NE(r, nullptr);
    EXPECT_DOUBLE_EQ(r->tss, 20);  // sum (y - 6)^2 = 9 + 1 + 1 + 9
}

TEST_F(LinearTest, Hc3WithLeverageOne)
{
    // Observation 4 alone determines the coefficient of d: its leverage is
    // exactly 1 (X'X = diag(3, 1)).
    make_data({"y", "x", "d"}, {{1, 2, 4, 10}, {1, 1, 1, 0}, {0, 0, 0, 1}});
    ASSERT_EQ(regress("y x d, hc3 noconstant"), 0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(V(i, j), 0);
    char buf[80];
    EXPECT_STREQ(res_e_get_vcetype(buf), "Robust HC3");
}

// A Break at any poll point of a robust regression (the fit, the robust
// variance, the Wald test of the model, the table) ends the command with
// r(1); the results left behind are either none or the right ones, never
// those of a half-done sweep.
TEST_F(LinearTest, BreakAnywhereReturnsOneAndLeavesNoHalfResults)
{
    make_data({"y", "x1", "x2"},
              {{3, 1, 4, 1, 5, 9, 2, 6, 5, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {2, 7, 1, 8, 2, 8, 1, 8, 2, 8}});
    const frontend_hooks_t saved_hooks = frontend_hooks;
    const int saved_rate = settings.pollrate;
    frontend_hooks.pollmessages = counting_pump;
    settings.pollrate = 1;  // every poll point pumps
    pumps = 0;
    break_at = 0;
    break_rc = 0;
    ASSERT_EQ(regress("y x1 x2, robust"), 0);
    const int total = pumps;
    const double F = e("F"), df_m = e("df_m"), b1 = b(0);
    ASSERT_LT(F, DS_MISSING);
    ASSERT_GT(total, 0);
    for (int n = 1; n <= total; ++n) {
        res_e_clear();
        pumps = 0;
        break_at = n;
        break_rc = 0;
        EXPECT_EQ(regress("y x1 x2, robust"), 1) << "Break at poll " << n;
        break_rc = 0;
        if (e("N") < DS_MISSING) {
            EXPECT_EQ(e("F"), F) << "Break at poll " << n;
            EXPECT_EQ(e("df_m"), df_m) << "Break at poll " << n;
            EXPECT_EQ(b(0), b1) << "Break at poll " << n;
        }
    }
    break_at = 0;
    frontend_hooks = saved_hooks;
    settings.pollrate = saved_rate;
}

}  // namespace
