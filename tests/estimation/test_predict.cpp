// _predict after likelihood results: logit probabilities (exactly 1 beyond
// an index of 18), the perfect-prediction rules with and without `rules`,
// and multinomial probabilities that sum to 1 over the outcomes.
#include <cmath>
#include <cstring>

#include "est_fixture.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/core/nobj.h"

namespace {

class PredictTest : public EstTest {
protected:
    // Takes the command line without the command name. Uncommitted variables are dropped on
    // success and failure alike, so a cell read later depends on the command having committed its
    // result.
    int predict(const std::string& line)
    {
        reset_switches();
        begin(line);
        const int rc = cmd__predict(0);
        // As after every command: uncommitted variables go.
        ds_obsarea.nvar = ds_obsarea.nvar_committed;
        return rc;
    }
    double cell(const char* var, int obs) { return ds_getnum(var_find(var), obs); }
    void names(const std::vector<std::string>& n)
    {
        // Names are packed as zero-filled records of 33 bytes. Copying at most 32 characters keeps
        // the terminator even for a name of full length.
        std::vector<char> vn(33 * n.size(), 0);
        for (std::size_t i = 0; i < n.size(); ++i)
            std::strncpy(vn.data() + 33 * i, n[i].c_str(), 32);
        ASSERT_NE(nobj_put("varname", NOBJ_EST, static_cast<int>(n.size()), vn.data(), vn.size()), nullptr);
    }
    void store(const char* name, int rows, int cols, const std::vector<double>& v)
    {
        // The guard makes the estimation namespace current while the matrix is stored; the values
        // are given row by row.
        mat_nsguard g(MAT_NS_EST);
        ASSERT_NE(mat_store(name, MAT_FULL, v.data(), cols, 0, rows - 1, 0, cols - 1), nullptr);
    }
};

TEST_F(PredictTest, LogitProbabilityAndRules)
{
    make_data({"x", "r"}, {{1, 2, 3, 30, 5, 6}, {0, 0, 0, 0, 1, 1}});
    est_kind = 4;
    names({"x", "_cons"});
    store("_b", 1, 2, {1, -2});
    store("VCE", 2, 2, {1, 0, 0, 1});
    // The rule covers r != 0 as certain success, which is observations 5 and 6. Zero
    // initialisation matters because the whole struct is stored as raw bytes.
    est_rule rule{};
    rule.kind = 1;
    rule.success = 1;
    rule.value = 0;
    std::strcpy(rule.name, "r");
    ASSERT_NE(nobj_put("rules", NOBJ_EST, 1, &rule, sizeof rule), nullptr);
    ASSERT_EQ(predict("double p"), 0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_DOUBLE_EQ(cell("p", i), std::exp(i - 2.0) / (1 + std::exp(i - 2.0)));
    EXPECT_EQ(cell("p", 4), 1);           // an index of 28 gives exactly 1
    EXPECT_GE(cell("p", 5), DS_MISSING);  // beyond the rule: missing
    EXPECT_NE(output().find("(2 missing values generated)"), std::string::npos);
    ASSERT_EQ(predict("q, rules"), 0);
    EXPECT_EQ(cell("q", 5), 1);  // the rule predicts success
    ASSERT_EQ(predict("double a, asif"), 0);
    // asif ignores the rule and uses the index 5 - 2 = 3.
    EXPECT_DOUBLE_EQ(cell("a", 5), std::exp(3.0) / (1 + std::exp(3.0)));
    ASSERT_EQ(predict("double xb, xb rules"), 0);
    // Under the rule the index has no finite value, so 1e37 stands in for a certain success.
    EXPECT_EQ(cell("xb", 6), 1e37);
    EXPECT_EQ(predict("bad, rules asif"), 198);
    EXPECT_EQ(predict("bad, rules stdp"), 198);
    // The rule's variable gone: a note, and the prediction is computed.
    ds_obsarea.nvar = 1;
    // Both counts must drop to 1: predict() copies the committed count back to nvar, which would
    // otherwise bring r back.
    ds_obsarea.nvar_committed = 1;
    clear_output();
    ASSERT_EQ(predict("z"), 0);
    EXPECT_NE(output().find("(note: assuming r == "), std::string::npos) << output();
}

TEST_F(PredictTest, MultinomialProbabilitiesSumToOne)
{
    make_data({"x"}, {{-1, 0, 1, 2.5}});
    est_kind = 10;
    names({"x", "_cons"});
    // One row per equation, slope then constant. The third outcome has no row and acts as the base
    // with index 0, hence the 1 in the denominators below.
    store("_b", 2, 2, {0.5, -1, -0.25, 0.75});
    store("VCE", 4, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    store("_bv", 1, 3, {1, 2, 3});
    ASSERT_EQ(predict("double p1, outcome(#1)"), 0);
    ASSERT_EQ(predict("double p2, outcome(2)"), 0);
    ASSERT_EQ(predict("double p3, outcome(3)"), 0);
    for (int i = 1; i <= 4; ++i) {
        const double x = cell("x", i);
        const double e1 = std::exp(0.5 * x - 1), e2 = std::exp(-0.25 * x + 0.75);
        EXPECT_NEAR(cell("p1", i), e1 / (1 + e1 + e2), 1e-15);
        EXPECT_NEAR(cell("p3", i), 1 / (1 + e1 + e2), 1e-15);
        EXPECT_NEAR(cell("p1", i) + cell("p2", i) + cell("p3", i), 1, 1e-15);
    }
    // The difference of the two indexes has derivatives (x, 1, -x, -1). With an identity VCE its
    // variance at x = 1 is 4, so the result is 2.
    ASSERT_EQ(predict("double s, stddp outcome(1, 2)"), 0);
    EXPECT_NEAR(cell("s", 3), std::sqrt(1 + 1 + 1 + 1), 1e-15);  // x = 1: (1, 1, -1, -1)
    // No outcome has the value 9, which gives 303.
    EXPECT_EQ(predict("bad, outcome(9)"), 303);
}

}  // namespace
