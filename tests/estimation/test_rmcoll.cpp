// Preparing an estimator's varlist: the perfect-prediction rules of
// two-outcome models with their notes, complete separation, an outcome that
// does not vary, and collinearity removal with the objects it stores.
#include <cmath>

#include "est_fixture.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/core/nobj.h"

namespace {

// Feeds est_rmcoll small hand-built datasets and checks its return code, the notes it prints and
// what it leaves behind: a shortened prs_cmd variable list, outcome codes of 0 for excluded
// observations, and stored rules, names and matrices. run() has to parse and then mark the sample
// first, because est_rmcoll is handed neither the varlist nor the outcome codes; a nonzero code
// from either step ends it early. The results sit in globals that the tests read after run()
// returns.
class RmcollTest : public EstTest {
protected:
    // Parses "y x ...", marks the sample with outcome codes and runs
    // est_rmcoll in estimator mode for a logit with a constant.
    int run(const std::string& varlist, ml_state* st, int model = 4)
    {
        if (int rc = parse(varlist))
            return rc;
        if (int rc = est_marktouse(false, 3, 0, 0, 0))
            return rc;
        *st = ml_newstate();
        st->model = model;
        st->cons = 1;
        st->log = 0;
        return est_rmcoll(1, *st, false);
    }
    int count_sample()
    {
        int n = 0;
        for (int i = 1; i <= ds_nobs(); ++i)
            n += ds_getlong(est_state.ycode, i) != 0;
        return n;
    }
};

TEST_F(RmcollTest, NotEqualRulePredictsSuccess)
{
    // Where x is not 0 (3, 5 and 2) y is 1, while x = 0 occurs with both outcomes, so the rule
    // covers observations 5 to 7. In the six left, w is 1, 2, 3, 2 for failures and 4, 1 for
    // successes; that overlap keeps w from being dropped too.
    make_data({"y", "x", "w"}, {{0, 0, 0, 1, 1, 1, 1, 0, 1}, {0, 0, 0, 0, 3, 5, 2, 0, 0}, {1, 2, 3, 4, 5, 7, 6, 2, 1}});
    ml_state st;
    ASSERT_EQ(run("y x w", &st), 0);
    EXPECT_EQ(output(), "note: x != 0 predicts success perfectly\n"
                        "      x dropped and 3 obs not used\n\n");
    EXPECT_EQ(prs_cmd.vl_count, 2);  // y w
    EXPECT_EQ(count_sample(), 6);
    int n = 0;
    const est_rule* rules = static_cast<const est_rule*>(nobj_find("rules", NOBJ_EST, &n));
    ASSERT_NE(rules, nullptr);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(rules[0].kind, 1);
    EXPECT_EQ(rules[0].success, 1);
    EXPECT_EQ(rules[0].ndropped, 3);
    EXPECT_STREQ(rules[0].name, "x");
    clear_output();
    est_listrules();
    EXPECT_EQ(output(), "\nnote: x != 0 predicts success perfectly\n      x dropped and 3 obs not used\n\n");
}

TEST_F(RmcollTest, GreaterRuleExceptForSubsample)
{
    // Failures reach up to x = 3 and successes start at 3, so the outcomes meet only there.
    // Observations 3, 4, 7 and 8 stay and the other four leave. Among those kept, w is 3 and 8 for
    // failures, 4 and 7 for successes, which separates nothing.
    make_data({"y", "x", "w"}, {{0, 0, 0, 1, 1, 1, 0, 1}, {1, 2, 3, 3, 4, 5, 3, 3}, {1, 2, 3, 4, 5, 6, 8, 7}});
    ml_state st;
    ASSERT_EQ(run("y x w", &st), 0);
    EXPECT_EQ(output(), "note: outcome = x > 3 predicts data perfectly except for\n"
                        "      x == 3 subsample:\n"
                        "      x dropped and 4 obs not used\n\n");
    EXPECT_EQ(count_sample(), 4);
}

TEST_F(RmcollTest, CompleteSeparationFails)
{
    // The highest x of a failure is 3 and the lowest of a success is 4. With no shared value there
    // is no subsample to go on with, so the call ends with -2 instead of dropping x.
    make_data({"y", "x"}, {{0, 0, 0, 1, 1, 1}, {1, 2, 3, 4, 5, 6}});
    ml_state st;
    EXPECT_EQ(run("y x", &st), -2);
    EXPECT_EQ(output(), "outcome = x > 3 predicts data perfectly\n");
    EXPECT_EQ(est_kind, 0);
    clear_output();
    // The same split with the outcomes swapped: success lies on the low side, so the message turns
    // to <= with the cut still at 3.
    make_data({"y2", "x2"}, {{1, 1, 1, 0, 0, 0}, {1, 2, 3, 4, 5, 6}});
    EXPECT_EQ(run("y2 x2", &st), -2);
    EXPECT_EQ(output(), "outcome = x2 <= 3 predicts data perfectly\n");
}

TEST_F(RmcollTest, OutcomeDoesNotVary)
{
    // A 2 is as positive as a 1, so no observation here has a negative outcome.
    make_data({"y", "x"}, {{1, 2, 1, 1}, {1, 2, 3, 4}});
    ml_state st;
    EXPECT_EQ(run("y x", &st), -2);
    EXPECT_EQ(output(), "outcome does not vary; remember:\n" + std::string(34, ' ') + "0 = negative outcome,\n" +
                            std::string(8, ' ') + "all other nonmissing values = positive outcome\n");
}

TEST_F(RmcollTest, SinglePrecisionComparison)
{
    // 1 and 1 + 1e-10 are the same single-precision value: x is constant in
    // the failures and its value recurs among the successes.
    make_data({"y", "x", "w"}, {{0, 0, 1, 1, 1}, {1, 1 + 1e-10, 1, 2, 3}, {1, 3, 2, 5, 4}});
    ml_state st;
    // Floats just above 1 are about 1.2e-7 apart, so 1e-10 is lost. Compared as doubles, the
    // failures would hold two values of x and the != rule would not fit.
    ASSERT_EQ(run("y x w", &st), 0);
    EXPECT_EQ(output().substr(0, 40), "note: x != 1 predicts success perfectly\n");
}

TEST_F(RmcollTest, CollinearityStoresObjects)
{
    // x3 repeats x1 value for value; the later of the two is the one dropped.
    make_data({"y", "x1", "x2", "x3"},
              {{1, 3, 2, 5, 4, 6}, {1, 2, 3, 4, 5, 6}, {2, 1, 2, 1, 2, 2}, {1, 2, 3, 4, 5, 6}});
    ml_state st;
    ASSERT_EQ(run("y x1 x2 x3", &st, 1), 0);
    EXPECT_EQ(output(), "note: x3 dropped due to collinearity\n");
    // k counts the constant, nregress does not.
    EXPECT_EQ(st.k, 3);
    EXPECT_EQ(st.nregress, 2);
    EXPECT_EQ(st.nobs, 6);
    EXPECT_NEAR(st.ymean, 3.5, 1e-15);
    EXPECT_STREQ(st.depname, "y");
    int n = 0;
    const char* names = static_cast<const char*>(nobj_find("varname", NOBJ_EST, &n));
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(names, "x1");
    // Names lie in slots of 33 bytes, so name i starts at names + 33 * i.
    EXPECT_STREQ(names + 33, "x2");
    EXPECT_STREQ(names + 66, "_cons");
    // The least-squares coefficients of y on x1, x2 and the constant, and the means.
    mat_nsguard g(MAT_NS_EST);
    mat_desc b, mns;
    ASSERT_TRUE(mat_open("_b", &b));
    ASSERT_TRUE(mat_open("mns", &mns));
    // The least-squares solution (numpy's lstsq): 65/67, -99/67, 172/67.
    EXPECT_NEAR(mat_get(&b, 0, 0), 65.0 / 67, 1e-13);
    EXPECT_NEAR(mat_get(&b, 0, 1), -99.0 / 67, 1e-13);
    EXPECT_NEAR(mat_get(&b, 0, 2), 172.0 / 67, 1e-13);
    EXPECT_NEAR(mat_get(&mns, 0, 0), 3.5, 1e-15);
    // The constant has the last column and a mean of exactly 1, hence the tolerance of 0.
    EXPECT_NEAR(mat_get(&mns, 0, 2), 1.0, 0);
}

TEST_F(RmcollTest, ConstantRegressorAndNoConstant)
{
    make_data({"y", "c", "x"}, {{1, 2, 3, 4}, {3, 3, 3, 3}, {1, 2, 4, 3}});
    ml_state st;
    ASSERT_EQ(run("y c x", &st, 1), 0);
    EXPECT_EQ(output(), "note: c dropped due to collinearity\n");
    clear_output();
    // run() sets cons to 1, so its steps are repeated by hand. Without a constant in the model, c
    // = 3 duplicates nothing and y, c and x all stay.
    ASSERT_EQ(parse("y c x"), 0);
    ASSERT_EQ(est_marktouse(false, 3, 0, 0, 0), 0);
    st = ml_newstate();
    st.model = 1;
    st.cons = 0;
    ASSERT_EQ(est_rmcoll(0, st, false), 0);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(prs_cmd.vl_count, 3);
}

TEST_F(RmcollTest, NothingToFit)
{
    make_data({"y"}, {{1, 2, 3}});
    ASSERT_EQ(parse("y"), 0);
    ASSERT_EQ(est_marktouse(false, 3, 0, 0, 0), 0);
    ml_state st = ml_newstate();
    st.model = 1;
    // With no regressor and no constant either, there is no coefficient to estimate.
    st.cons = 0;
    EXPECT_EQ(est_rmcoll(1, st, false), 102);
    EXPECT_NE(output().find("too few variables specified"), std::string::npos);
}

}  // namespace
