// The header and coefficient table routines: statistics lines, the
// convergence notes, stubs with time-series grouping, ancillary parameters
// and the column titles with a variance type.
#include <cstring>

#include "est_fixture.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/core/nobj.h"

namespace {

// Compares printed estimation output with exact text: header lines, column titles and coefficient
// rows. The header calls combine an ml_state with stored e() scalars and macros, and est_coefrows
// prints what builtin_results() has stored, so that state must be filled before printing. Output
// accumulates and e() results persist within a test, which is why clear_output() and res_e_clear()
// separate its steps. CoefStatistics prints nothing and checks the numbers behind a row directly.
class TableTest : public EstTest {
protected:
    // Results with built-in names: "varname" and "recipes" of k coefficients.
    void builtin_results(const std::vector<std::pair<std::string, std::string>>& names, const std::vector<double>& b,
                         const std::vector<double>& vdiag)
    {
        est_kind = 3;
        const int k = static_cast<int>(names.size());
        // Each coefficient has a fixed slot of 33 bytes for its name and 20 for its operator. The
        // buffers start zeroed and strncpy copies at most 32 or 19 characters, so the last byte of
        // a slot stays 0 and a cut-off name is still terminated.
        std::vector<char> vn(static_cast<std::size_t>(33 * k), 0), rc(static_cast<std::size_t>(20 * k), 0);
        bool ops = false;
        for (int i = 0; i < k; ++i) {
            std::strncpy(vn.data() + 33 * i, names[static_cast<std::size_t>(i)].second.c_str(), 32);
            std::strncpy(rc.data() + 20 * i, names[static_cast<std::size_t>(i)].first.c_str(), 19);
            ops = ops || !names[static_cast<std::size_t>(i)].first.empty();
        }
        ASSERT_NE(nobj_put("varname", NOBJ_EST, k, vn.data(), vn.size()), nullptr);
        // Operators are stored, and est_tsflag set, only if at least one coefficient has one;
        // otherwise the results look like those of a model without time-series terms.
        if (ops) {
            ASSERT_NE(nobj_put("recipes", NOBJ_EST, k, rc.data(), rc.size()), nullptr);
        }
        est_tsflag = ops ? 1 : 0;
        mat_nsguard g(MAT_NS_EST);
        ASSERT_NE(mat_store("_b", MAT_FULL, b.data(), k, 0, 0, 0, k - 1), nullptr);
        std::vector<double> v(static_cast<std::size_t>(k * k), 0.0);
        // The variances go on the diagonal: with k = 4 they land at 0, 5, 10 and 15, and the
        // covariances stay 0.
        for (int i = 0; i < k; ++i)
            v[static_cast<std::size_t>(i * k + i)] = vdiag[static_cast<std::size_t>(i)];
        ASSERT_NE(mat_store("VCE", MAT_FULL, v.data(), k, 0, k - 1, 0, k - 1), nullptr);
    }
};

TEST_F(TableTest, HeaderLines)
{
    ml_state st = ml_newstate();
    st.nobs = 74;
    st.ll = -27.175156;
    st.code = ML_CONV_CRIT;
    ASSERT_EQ(res_e_scalar("chi2", 35.72), 0);
    ASSERT_EQ(res_e_scalar("df_m", 2), 0);
    ASSERT_EQ(res_e_scalar("r2_p", .3966), 0);
    ASSERT_EQ(res_e_macro("chi2type", "LR"), 0);
    est_hdrnobs(st, "Logit estimates");
    est_hdrstats(st);
    // The right-hand block starts after 50 characters whatever stands on the left: 15 of title
    // plus 35 spaces, or 27 of log likelihood plus 23.
    const std::string pad50 = std::string(50, ' ');
    EXPECT_EQ(output(), "\nLogit estimates" + std::string(35, ' ') + "Number of obs   =         74\n" + pad50 +
                            "LR chi2(2)      =      35.72\n" + pad50 + "Prob > chi2     =     0.0000\n" +
                            "Log likelihood = -27.175156" + std::string(23, ' ') + "Pseudo R2       =     0.3966\n\n");
}

TEST_F(TableTest, HeaderWithoutPseudoR2AndWithNotes)
{
    ml_state st = ml_newstate();
    st.nobs = 10;
    st.ll = -3;
    // Without convergence the title gets a line of its own and the two note lines take the left
    // side. As e(r2_p) is not set either, the log likelihood shares its line with Prob > chi2.
    st.code = ML_CONV_MAXITER;
    st.iterations = 16000;
    // With two decimals this needs 12 characters, more than the 10 the column has, so it is
    // printed as 1.235e+08.
    ASSERT_EQ(res_e_scalar("chi2", 123456789.0), 0);
    ASSERT_EQ(res_e_scalar("df_m", 12), 0);
    ASSERT_EQ(res_e_macro("chi2type", "Wald"), 0);
    est_hdrnobs(st, "Title");
    est_hdrstats(st);
    const std::string out = output();
    EXPECT_NE(out.find("\nTitle\nconvergence not achieved" + std::string(26, ' ') + "Number of obs   =         10\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("(stopped after 16000 iterations)" + std::string(18, ' ') + "Wald chi2(12)   =  1.235e+08\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Log likelihood =         -3" + std::string(23, ' ') + "Prob > chi2     =     0.0000\n"),
              std::string::npos)
        << out;
    // A tolerance note appears only when the option was given.
    clear_output();
    // The chi2 results of the first part must go, so that the note is the first text printed.
    res_e_clear();
    st.code = ML_CONV_PARAM;
    st.tol_given = 1;
    st.tol = .001;
    est_hdrstats(st);
    EXPECT_EQ(output().substr(0, 27), "(coefficient tolerance .001");
}

TEST_F(TableTest, CoefStatistics)
{
    est_coefrow r;
    // A df of -1 selects the normal distribution, and crit is its 97.5% point. The caller sets
    // both; est_coefstat fills in the other fields checked here.
    r.df = -1;
    r.crit = 1.959963984540054;
    est_coefstat(false, 1, 4, r);
    EXPECT_DOUBLE_EQ(r.se, 2);
    EXPECT_DOUBLE_EQ(r.stat, .5);
    EXPECT_NEAR(r.p, 0.6170750774519738, 1e-15);  // 2*pnorm(-.5)
    EXPECT_DOUBLE_EQ(r.lower, 1 - 2 * r.crit);
    // A variance of 0 gives no usable standard error: the coefficient is kept, while se and p
    // become missing.
    est_coefstat(false, 0, 0, r);
    EXPECT_EQ(r.coef, 0);
    EXPECT_TRUE(r.se >= DS_MISSING && r.p >= DS_MISSING);
    // A ratio of 12000 is reported as missing, yet p is still a number, 0.
    est_coefstat(false, 12000, 1, r);
    EXPECT_TRUE(r.stat >= DS_MISSING);
    EXPECT_EQ(r.p, 0);
    est_coefstat(true, 1000, 1, r);  // exp(1000) is missing: se stays missing
    EXPECT_TRUE(r.coef >= DS_MISSING && r.se >= DS_MISSING);
    // The limit stays on the scale of the untransformed coefficient, so it is finite although
    // exp(1000) overflows a double.
    EXPECT_DOUBLE_EQ(r.lower, 1000 - r.crit);
}

TEST_F(TableTest, TimeSeriesStubs)
{
    // Neighbouring terms of one variable share a heading line with its name. Below it the plain
    // term shows as -- and a bare L or D as L1 or D1; _cons belongs to no group and keeps its name
    // at the left edge.
    builtin_results({{"", "y"}, {"L", "y"}, {"L2", "y"}, {"", "x"}, {"D", "x"}, {"", "_cons"}}, {1, 2, 3, 4, 5, 6},
                    {1, 1, 1, 1, 1, 1});
    est_coefrows(false, 0, 0);
    const std::string out = output();
    EXPECT_NE(out.find("y            |\n          -- |"), std::string::npos) << out;
    EXPECT_NE(out.find("\n          L1 |"), std::string::npos) << out;
    EXPECT_NE(out.find("\n          L2 |"), std::string::npos) << out;
    EXPECT_NE(out.find("\n          D1 |"), std::string::npos) << out;
    EXPECT_NE(out.find("\n_cons        |"), std::string::npos) << out;
}

TEST_F(TableTest, AncillaryParameters)
{
    builtin_results({{"", "x"}, {"", "_cons"}, {"", "_cut1"}, {"", "_cut2"}}, {1, 2, 3, 4}, {1, 1, 1, 1});
    // The second argument is the number of trailing coefficients set apart as ancillary. They
    // follow a separator line and show only estimate and standard error, with the label on the
    // first of them.
    est_coefrows(false, 2, 0);
    std::string out = output();
    EXPECT_NE(out.find("-------------+----------------------------------------------------------------\n"
                       "       _cut1 |          3          1 " +
                       std::string(9, ' ') +
                       "(Ancillary parameters)\n"
                       "       _cut2 |          4          1 \n"),
              std::string::npos)
        << out;
    clear_output();
    // Now only _cut2 is set apart. The singular label is one character shorter and gets one more
    // space, 10 + 21 against 9 + 22, so the right edge stays put.
    est_coefrows(false, 1, 0);
    out = output();
    EXPECT_NE(out.find("       _cut2 |          4          1 " + std::string(10, ' ') + "(Ancillary parameter)\n"),
              std::string::npos)
        << out;
    // eform hides _cons and the ancillary rows.
    clear_output();
    est_coefrows(true, 2, 0);
    out = output();
    EXPECT_EQ(out.find("_cons"), std::string::npos);
    EXPECT_EQ(out.find("_cut"), std::string::npos);
    // Both columns show 2.718282: the coefficient is exp(1), and the standard error is multiplied
    // by the same factor, exp(1) * 1.
    EXPECT_NE(out.find("x |   2.718282   2.718282"), std::string::npos) << out;
}

TEST_F(TableTest, ColumnTitlesWithVarianceType)
{
    // The variance type gets a line of its own above the titles, placed over Std. Err. No e(df_r)
    // is stored yet, so the statistic is titled z.
    ASSERT_EQ(res_e_macro("vcetype", "Robust"), 0);
    est_tabtop();
    // est_tabhead_dfr has no parameter for the name, so it has to be set here first.
    est_tabdepvar("price");
    est_tabhead_dfr("Coef.");
    EXPECT_EQ(output(), "------------------------------------------------------------------------------\n"
                        "             |" +
                            std::string(15, ' ') +
                            "Robust\n"
                            "       price |      Coef.   Std. Err.      z    P>|z|     [95% Conf. Interval]\n");
    clear_output();
    res_e_clear();
    ASSERT_EQ(res_e_scalar("df_r", 12.4), 0);
    est_tabtop();
    est_tabdepvar("y");
    // With -2 as its first argument the call prints the coefficient title alone, and with
    // e(vcetype) cleared there is no line above it.
    est_tabhead(-2, "Coef.", "y", nullptr, false, false);
    EXPECT_EQ(output(), "------------------------------------------------------------------------------\n"
                        "           y |      Coef.\n");
    clear_output();
    // The last argument replaces the confidence interval title with Beta, padded to end at the
    // same right edge. The dashed line is absent because est_tabtop is not called again.
    est_tabhead(3, "Coef.", "y", nullptr, false, true);
    EXPECT_EQ(output(), "           y |      Coef.   Std. Err.      t    P>|t|" + std::string(21, ' ') + "Beta\n");
}

}  // namespace
