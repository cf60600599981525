// The shared routines of the results store: compensated sums, outcome labels
// and lookups, model statistics, sample marking, the weights note, and the
// coefficient references of multiple-outcome results.
#include <cmath>
#include <cstring>

#include "est_fixture.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/core/interp_state.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nobj.h"

namespace {

TEST(SumKahan, CollectsWhatPlainSummationLoses)
{
    double s = 1e16, c = 0, plain = 1e16;
    for (int i = 0; i < 10; ++i) {
        const double old = s;
        s = old + 1;
        sum_kahan(&c, &s, &old, 1);
        plain += 1;
    }
    EXPECT_EQ(s, 1e16);
    EXPECT_EQ(c, 10);
    EXPECT_EQ(s + c, 1e16 + 10);
    EXPECT_EQ(plain, 1e16);
    // A small running sum and a large addend: the exponents pick the order.
    double s2 = 1, c2 = 0;
    const double old = s2;
    s2 = old + 1e16;
    sum_kahan(&c2, &s2, &old, 1e16);
    EXPECT_EQ(s2 + c2, 1e16 + 1);
}

class ResultsTest : public EstTest {
protected:
    // Multiple-outcome results (kind 10): "_b" 2 x 2 over x and _cons, the
    // outcome values 1, 2, 3 in "_bv" and names for the first and last.
    void multi_results()
    {
        est_kind = 10;
        mat_nsguard g(MAT_NS_EST);
        const double b[4] = {1, 2, 3, 4};
        ASSERT_NE(mat_store("_b", MAT_FULL, b, 2, 0, 1, 0, 1), nullptr);
        const double v[16] = {1, 0, 0, 0, 0, 4, 0, 0, 0, 0, 9, 0, 0, 0, 0, 16};
        ASSERT_NE(mat_store("VCE", MAT_FULL, v, 4, 0, 3, 0, 3), nullptr);
        const double bv[3] = {1, 2, 3};
        ASSERT_NE(mat_store("_bv", MAT_FULL, bv, 3, 0, 0, 0, 2), nullptr);
        char bn[99] = {};
        std::strcpy(bn, "low");
        std::strcpy(bn + 66, "high");
        ASSERT_NE(nobj_put("_bn", NOBJ_EST, 3, bn, sizeof bn), nullptr);
        char vn[66] = {};
        std::strcpy(vn, "price");
        std::strcpy(vn + 33, "_cons");
        ASSERT_NE(nobj_put("varname", NOBJ_EST, 2, vn, sizeof vn), nullptr);
    }
    int coef(const char* eq, const char* text, double* value, int* pos, int kind = 1)
    {
        return expr_hooks.coef(kind, eq, text, value, pos);
    }
};

TEST_F(ResultsTest, OutcomeLabelsAndLookups)
{
    multi_results();
    EXPECT_EQ(est_outcomelabel(0), "low");
    EXPECT_EQ(est_outcomelabel(1), "2");
    EXPECT_EQ(est_outcomelabel(2), "high");
    EXPECT_EQ(est_outcomelabel(3), "#4");
    EXPECT_EQ(est_outcomefind("low"), 0);
    EXPECT_EQ(est_outcomefind("high"), EST_BASEOUTCOME);
    EXPECT_EQ(est_outcomefind("\"low\""), 0);
    EXPECT_EQ(est_outcomefind(("\"" + std::string(33, 'a') + "\"").c_str()), -1);
    EXPECT_EQ(est_outcomefind(std::string(33, 'a').c_str()), -2);
    EXPECT_EQ(est_outcomefind("nosuch"), -2);
    EXPECT_EQ(est_outcomeparse("#1"), 0);
    EXPECT_EQ(est_outcomeparse(" #2"), 1);
    EXPECT_EQ(est_outcomeparse("#3"), -1);  // rows of "_b" bound #k for this class
    EXPECT_EQ(est_outcomeparse("2"), 1);
    EXPECT_EQ(est_outcomeparse("3"), EST_BASEOUTCOME);
    EXPECT_EQ(est_outcomeparse("4"), -1);
    EXPECT_EQ(est_outcomeparse("abc"), -1);
}

TEST_F(ResultsTest, TermReferencesOfMultipleOutcomes)
{
    est_register();
    multi_results();
    double v = 0;
    int pos = 0;
    ASSERT_EQ(coef(nullptr, "[price]", &v, &pos), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(pos, 0);
    ASSERT_EQ(coef("2", "[pr]", &v, &pos), 0);  // the second outcome, abbreviated name
    EXPECT_EQ(v, 3);
    EXPECT_EQ(pos, 2);
    ASSERT_EQ(coef("2", "[_cons]", &v, &pos, 2), 0);
    EXPECT_EQ(v, 4);
    ASSERT_EQ(coef("high", "[price]", &v, &pos), 0);  // the base outcome
    EXPECT_EQ(v, 0);
    EXPECT_EQ(pos, EST_BASEOUTCOME);
    EXPECT_EQ(coef(nullptr, "[nosuch]", &v, &pos), 111);
    EXPECT_NE(output().find("regressor nosuch not found"), std::string::npos);
    EXPECT_EQ(coef(nullptr, "[price[2]]", &v, &pos), 111);
    EXPECT_EQ(coef("nosuch", "[price]", &v, &pos), 303);
    // The term reader bounds names and terms.
    EXPECT_EQ(coef(nullptr, ("[" + std::string(33, 'p') + "]").c_str(), &v, &pos), 198);
    EXPECT_EQ(coef(nullptr, "[a*b*c*d*e*f*g*h*i]", &v, &pos), 198);
    EXPECT_EQ(coef(nullptr, "[a[1234567890]]", &v, &pos), 198);
    EXPECT_EQ(coef(nullptr, "[a]b]", &v, &pos), 198);
    EXPECT_EQ(coef(nullptr, "[a[x]]", &v, &pos), 198);
}

TEST_F(ResultsTest, PostModelStatistics)
{
    ASSERT_EQ(est_postmodel(0, 40, -30, -20, 2, -1, DS_MISSING, 0), 0);
    EXPECT_EQ(res_e_getscalar("N"), 40);
    EXPECT_EQ(res_e_getscalar("chi2"), 20);
    EXPECT_DOUBLE_EQ(res_e_getscalar("r2_p"), 1 - 20.0 / 30);
    char buf[16];
    EXPECT_STREQ(res_e_getmacro("chi2type", buf, sizeof buf), "LR");
    res_e_clear();
    // ll_0 missing: neither e(ll_0) nor e(r2_p), and no LR chi2.
    ASSERT_EQ(est_postmodel(0, 40, DS_MISSING, -20, 2, -1, DS_MISSING, 0), 0);
    EXPECT_EQ(res_e_find("ll_0"), 0);
    EXPECT_EQ(res_e_find("r2_p"), 0);
    EXPECT_EQ(res_e_find("chi2"), 0);
    res_e_clear();
    ASSERT_EQ(est_postmodel(1, 40, DS_MISSING, -20, 2, 37, 4.5, 0), 0);
    EXPECT_EQ(res_e_getscalar("df_r"), 37);
    EXPECT_EQ(res_e_getscalar("F"), 4.5);
    EXPECT_STREQ(res_e_getmacro("chi2type", buf, sizeof buf), "Wald");
    est_getmodelstats();
    EXPECT_EQ(res_store.oldres[1], 40);
    EXPECT_EQ(res_store.oldres[5], 37);
    EXPECT_EQ(res_store.oldres[6], 4.5);
}

struct markcase {
    const char* line;
    int rc;
    int marked;
};

TEST_F(ResultsTest, SampleMarking)
{
    make_data({"y", "x", "w"}, {{0, 1, 2, 3, 4}, {1, 2, ds_missval(1), 4, 5}, {1, -1, 0, 2.5, 1}});
    const markcase cases[] = {
        {"y x", 0, 4},
        {"y x if y > 1", 0, 2},
        {"y x in 4/5", 0, 2},
        {"y x [iw=w]", 0, 4},    // iweights of -1 are kept, 0 excludes
        {"y x [aw=w]", 0, 3},    // aweights of 0 or below exclude
        {"y x [fw=w]", 401, 0},  // 2.5 is not an integer
        {"y x if y > 10", 2000, 0},
        {"y x if y == 0", 2001, 1},
        {"y [iw=w] if y == 1", 2001, 1},  // one observation, weights summing below zero
        {"y [iw=w] if y == 3", 0, 1},     // one observation with a positive importance weight
    };
    for (const markcase& c : cases) {
        ASSERT_EQ(parse(c.line), 0) << c.line;
        EXPECT_EQ(est_marktouse(false, 3, 0, 0, 0), c.rc) << c.line;
        if (c.rc == 401)
            continue;
        int n = 0;
        for (int i = 1; i <= ds_nobs(); ++i)
            n += ds_getbyte(est_state.touse, i);
        EXPECT_EQ(n, c.marked) << c.line;
    }
    // The outcome codes of two-outcome models.
    ASSERT_EQ(parse("y"), 0);
    ASSERT_EQ(est_marktouse(false, 3, 0, 0, 0), 0);
    EXPECT_EQ(ds_getlong(est_state.ycode, 1), 1);
    EXPECT_EQ(ds_getlong(est_state.ycode, 2), 2);
}

TEST_F(ResultsTest, WeightsNote)
{
    make_data({"y", "w"}, {{1, 2, 3}, {1, 1, 2}});
    const int depth = interp_state.depth;
    ASSERT_EQ(parse("y [w=w]"), 0);
    interp_state.depth = 0;
    est_wgtassumed(prs_fweight);
    EXPECT_EQ(output(), "(frequency weights assumed)\n");
    EXPECT_EQ(prs_cmd.wgt_typeeff, prs_fweight);
    clear_output();
    ASSERT_EQ(parse("y [w=w]"), 0);
    interp_state.depth = 1;
    est_wgtassumed(prs_aweight);
    EXPECT_EQ(output(), "");
    EXPECT_STREQ(est_wgtkindname(), "analytic");
    interp_state.depth = depth;
    // e(wtype) and e(wexp) name the effective kind and the expression's text.
    ASSERT_EQ(parse("y [w= w ]"), 0);
    est_wgtassumed(prs_iweight);
    ASSERT_EQ(est_postwgt(), 0);
    char buf[32];
    EXPECT_STREQ(res_e_getmacro("wtype", buf, sizeof buf), "iweight");
    EXPECT_STREQ(res_e_getmacro("wexp", buf, sizeof buf), "= w");
    ASSERT_EQ(parse("y [pw=w]"), 0);
    est_wgtassumed(prs_fweight);
    EXPECT_EQ(prs_cmd.wgt_typeeff, prs_pweight);
    EXPECT_STREQ(est_wgtname(prs_iweight), "iweight");
    EXPECT_STREQ(est_wgtname(3), "pweight");
}

}  // namespace
