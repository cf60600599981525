// The robust-variance service: the finite-sample factor with and without
// clusters, frequency weights against replicated observations, the header
// line of the cluster count, the score-variable names of multi-equation
// estimators, and the finite-population-correction factor of the design
// engines.
#include <cmath>
#include <vector>

#include "est_fixture.h"
#include "rob_private.h"
#include "zanto/estimation/est_robust.h"
#include "zanto/lang/results.h"

namespace {

class RobustTest : public EstTest {
protected:
    // Marks the sample of "y x ..." (weights as typed) and returns V after
    // rob_vce with V = 1 for the one regressor x and no constant.
    double sandwich(const std::string& line, int clust, int dfk, bool small)
    {
        EXPECT_EQ(parse(line), 0);
        EXPECT_EQ(est_esamplevar(), 0);
        EXPECT_EQ(est_marktouse(true, 3, 0, 0, 0), 0);
        rob_req r;
        r.score_var = var_find("s");
        r.clust_var = clust;
        rob_initreq(r);
        r.has_cons = 0;
        r.dfk = dfk;
        r.clust_small = small ? 1 : 0;
        r.N = 0;
        for (int i = 1; i <= ds_nobs(); ++i)
            if (ds_getlong(est_state.ycode, i))
                r.N += est_hasweights() ? ds_getnum(est_state.wvar, i) : 1;
        std::vector<double> W(static_cast<std::size_t>(settings.matsize) * settings.matsize, 0.0);
        W[0] = 1;
        EXPECT_EQ(rob_vce(r, W.data(), nullptr), 0);
        df_r = r.df_r;
        return W[0];
    }
    int df_r = 0;
    std::vector<std::string> cap_lines()
    {
        std::vector<std::string> out;
        const std::string t = output();
        std::size_t a = 0;
        while (a < t.size()) {
            const std::size_t b = t.find('\n', a);
            if (b == std::string::npos)
                break;
            out.push_back(t.substr(a, b - a));
            a = b + 1;
        }
        return out;
    }
};

TEST_F(RobustTest, FiniteSampleFactor)
{
    // 100 observations, scores s and regressor x; 10 clusters c of 10.
    std::vector<double> y(100), x(100), s(100), c(100);
    double m0 = 0;
    std::vector<double> tot(10, 0.0);
    for (int i = 0; i < 100; ++i) {
        y[i] = i;
        x[i] = 1 + (i % 7) / 3.0;
        s[i] = std::sin(i + 1.0);
        c[i] = i / 10;
        m0 += s[i] * s[i] * x[i] * x[i];
        tot[i / 10] += s[i] * x[i];
    }
    double m1 = 0;
    for (double t : tot)
        m1 += t * t;
    make_data({"y", "x", "s", "c"}, {y, x, s, c});
    EXPECT_NEAR(sandwich("y x", 0, 3, false), 100.0 / 97 * m0, 1e-12 * m0);
    EXPECT_EQ(df_r, 97);
    EXPECT_NEAR(sandwich("y x", var_find("c"), 3, false), 10.0 / 9 * m1, 1e-12 * m1);
    EXPECT_EQ(df_r, 9);
    EXPECT_NEAR(sandwich("y x", var_find("c"), 3, true), 10.0 / 9 * 99.0 / 97 * m1, 1e-12 * m1);
    EXPECT_EQ(res_e_getscalar("N_clust"), 10);
    char buf[80];
    EXPECT_STREQ(res_e_get_vcetype(buf), "Robust");
    // One cluster: the factor is 0 and so are the variance and df_r.
    for (int i = 1; i <= 100; ++i)
        ds_putnum(var_find("c"), i, 1);
    EXPECT_EQ(sandwich("y x", var_find("c"), 3, true), 0);
    EXPECT_EQ(df_r, 0);
}

TEST_F(RobustTest, DesignEngineAgreesWithClusteredSandwich)
{
    // Clusters as PSUs without strata: both give M/(M-1) times the sum of
    // squared cluster totals of s x (one regressor, no constant).
    std::vector<double> y(30), x(30), s(30), c(30);
    for (int i = 0; i < 30; ++i) {
        y[i] = i;
        x[i] = 1 + i % 4;
        s[i] = std::cos(i * 0.7);
        c[i] = (i * 7) % 6;
    }
    make_data({"y", "x", "s", "c"}, {y, x, s, c});
    const double v1 = sandwich("y x", var_find("c"), 1, false);
    rob_design d;
    rob_initdesign(d);
    d.k = d.ncols1 = 1;
    d.score_vars = {var_find("s")};
    d.sample_var = est_state.ycode;
    d.psu_var = var_find("c");
    d.n = 30;
    std::vector<double> W(static_cast<std::size_t>(settings.matsize) * settings.matsize, 0.0);
    W[0] = 1;
    ASSERT_EQ(rob_designvce(d, W.data()), 0);
    EXPECT_NEAR(W[0], v1, 1e-12 * v1);
    EXPECT_EQ(d.n_psu, 6);
}

TEST_F(RobustTest, FrequencyWeightsEqualReplicates)
{
    // Observation 1 has weight 3 and score 3u: the same as three copies
    // with score u each (no clustering).
    make_data({"y", "x", "s", "f"}, {{1, 2, 3}, {2, 5, 7}, {3 * 0.5, -1, 2}, {3, 1, 1}});
    const double vw = sandwich("y x [fw=f]", 0, 1, false);
    ds_obsarea.nvar = ds_obsarea.nvar_committed = 0;
    make_data({"y", "x", "s"}, {{1, 1, 1, 2, 3}, {2, 2, 2, 5, 7}, {0.5, 0.5, 0.5, -1, 2}});
    EXPECT_NEAR(vw, sandwich("y x", 0, 1, false), 1e-13);
}

TEST_F(RobustTest, ClusterHeaderLine)
{
    out_quiet = 0;
    ASSERT_EQ(res_e_post_clustvar("a_cluster_variable_name_longer"), 0);
    ASSERT_EQ(res_e_post_nclust(12), 0);
    rob_nclustline(55);
    out_text("|\n");
    res_e_drop_clustvar();
    rob_nclustline(10);
    out_text("|\n");
    const std::vector<std::string>& lines = cap_lines();
    ASSERT_GE(lines.size(), 2u);
    const std::string a = lines[lines.size() - 2], b = lines.back();
    EXPECT_EQ(a, "Number of clusters (a_cluster_vari~r) = 12" + std::string(13, ' ') + "|");
    EXPECT_EQ(b, std::string(10, ' ') + "|");
}

TEST_F(RobustTest, ScoreNames)
{
    make_data({"y"}, {{1, 2, 3}});
    struct row {
        const char* text;
        int n;
        int rc;
    };
    const row rows[] = {
        {"sc*", 3, 0},          // sc1 sc2 sc3
        {"toolong8*", 3, 198},  // a stub of more than 7 characters
        {"abcdefg*", 10, 198},  // 10 or more scores: at most 6
        {"a b", 3, 198},        // too few names
        {"p q r", 3, 0},       {"u* v", 2, 198},
    };
    for (const row& r : rows) {
        const int before = ds_nvar();
        prs_cmd.in_first = 1;
        prs_cmd.in_last = 3;
        EXPECT_EQ(rob_namescores(1, r.n, r.text), r.rc) << r.text;
        if (r.rc == 0) {
            EXPECT_EQ(ds_nvar(), before + r.n) << r.text;
        }
        ds_obsarea.nvar = ds_obsarea.nvar_committed = before;
    }
}

TEST_F(RobustTest, FpcFactor)
{
    make_data({"f"}, {{0.1, 0.1, 50, 50, 3, 2, 0.5}});
    const int f = var_find("f");
    struct row {
        int first, last;  // observations of the stratum
        double n;         // sampled units
        double factor;    // expected, or -1 for r(462)
    };
    rob_fpc fpc;
    fpc.var = f;
    const row rows[] = {{1, 2, 5, 0.9}, {3, 4, 5, 0.9}};
    // A rate, then a total of the same factor: the forms differ -> 462.
    for (const row& r : rows) {
        rob_fpc one;
        one.var = f;
        for (int i = r.first; i <= r.last; ++i)
            ASSERT_EQ(one.check(i), 0);
        int rc = 0;
        EXPECT_NEAR(one.factor(r.n, &rc), r.factor, 1e-15);
        EXPECT_EQ(rc, 0);
    }
    for (int i = 1; i <= 2; ++i)
        ASSERT_EQ(fpc.check(i), 0);
    int rc = 0;
    fpc.factor(5, &rc);
    fpc.open();
    for (int i = 3; i <= 4; ++i)
        ASSERT_EQ(fpc.check(i), 0);
    fpc.factor(5, &rc);
    EXPECT_EQ(rc, 462);
    // A total below the number of units; unequal values in a stratum.
    rob_fpc t;
    t.var = f;
    ASSERT_EQ(t.check(5), 0);
    t.factor(5, &rc);
    EXPECT_EQ(rc, 462);
    rob_fpc u;
    u.var = f;
    ASSERT_EQ(u.check(6), 0);
    EXPECT_EQ(u.check(7), 462);
}

}  // namespace
