// The Newton-Raphson maximizer against closed forms: normal and Poisson
// likelihoods reach their maximum-likelihood estimates and the inverted
// Hessian their analytic variances; the iteration log, the iteration limit,
// the option checks and a missing criterion.
#include <cmath>
#include <numeric>

#include "est_fixture.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/core/nfmt.h"

namespace {

// y of the test evaluators.
const std::vector<double> kY = {2.5, 3.1, 4.7, 1.9, 3.3, 5.2, 2.8, 4.1};

// Normal likelihood in (mu, sigma): -lnL = n ln s + sum (y - mu)^2 / (2 s^2) + c.
int normal_eval(ml_state& st, const double* b, double* crit, double* g, double* H, int deriv)
{
    // Everything here is the derivative of the negated log likelihood, so a minimum of crit is the
    // maximum-likelihood point. H is stored by rows with a stride of settings.matsize, not of the
    // two parameters: element (1,1) sits at m + 1. Just the upper triangle is filled before
    // ml_symhess.
    ml_zeroderiv(st, crit, g, H, deriv);
    const int m = settings.matsize;
    const double mu = b[0], s = b[1];
    const double n = static_cast<double>(kY.size());
    double ss = 0, sr = 0;
    for (double y : kY) {
        ss += (y - mu) * (y - mu);
        sr += y - mu;
    }
    *crit = n * std::log(s) + ss / (2 * s * s) + n * 0.5 * std::log(2 * M_PI);
    g[0] = -sr / (s * s);
    g[1] = n / s - ss / (s * s * s);
    H[0] = n / (s * s);
    H[1] = 2 * sr / (s * s * s);
    H[m + 1] = -n / (s * s) + 3 * ss / (s * s * s * s);
    return ml_symhess(st, H, deriv);
}

// Poisson with a binary regressor d: log lambda = b0 + b1 d.
const std::vector<int> kCounts = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};
// The regressor splits the counts into two groups of five, with sums 14 and 25 and means 2.8 and
// 5. Two parameters fit two means exactly, which is what gives this likelihood a closed form.
const std::vector<int> kD = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1};

int poisson_eval(ml_state& st, const double* b, double* crit, double* g, double* H, int deriv)
{
    // The loop below only adds to and subtracts from crit, g and H, so they have to start at zero
    // on each evaluation; leftovers of the previous iterate would otherwise accumulate.
    ml_zeroderiv(st, crit, g, H, deriv);
    const int m = settings.matsize;
    for (std::size_t i = 0; i < kCounts.size(); ++i) {
        const double x[2] = {1.0, static_cast<double>(kD[i])};
        const double eta = b[0] + b[1] * x[1];
        const double lam = std::exp(eta);
        *crit -= kCounts[i] * eta - lam - std::lgamma(kCounts[i] + 1.0);
        for (int a = 0; a < 2; ++a) {
            g[a] -= (kCounts[i] - lam) * x[a];
            // Starting at c = a fills the upper triangle alone. The lower half comes from
            // ml_symhess, and PoissonReachesClosedForm reads H(1, 0) as well as H(0, 1) to see
            // that both halves agree.
            for (int c = a; c < 2; ++c)
                H[a * m + c] += lam * x[a] * x[c];
        }
    }
    return ml_symhess(st, H, deriv);
}

class MaximizerTest : public EstTest {
protected:
    void SetUp() override
    {
        // The base setup has to run first: it sets settings.matsize to 40, and that value sizes
        // the three arrays and is the row stride used by the evaluators and by H(i, j). A test
        // that changed matsize afterwards would have to size them again.
        EstTest::SetUp();
        b_.assign(static_cast<std::size_t>(settings.matsize), 0.0);
        g_.assign(static_cast<std::size_t>(settings.matsize), 0.0);
        H_.assign(static_cast<std::size_t>(settings.matsize) * settings.matsize, 0.0);
    }
    double H(int i, int j) const { return H_[static_cast<std::size_t>(i) * settings.matsize + j]; }
    std::vector<double> b_, g_, H_;
};

TEST_F(MaximizerTest, NormalReachesClosedForm)
{
    // At the optimum ss = n s^2, so the Hessian is diagonal with n / s^2 and 2n / s^2, and its
    // inverse gives the variances s^2 / n and s^2 / (2n) expected below. For kY the mean is 27.6 /
    // 8 = 3.45 and s^2 = 8.92 / 8 = 1.115, with the divisor n and not n - 1.
    ml_state st = ml_newstate();
    st.k = 2;
    st.tol = 1e-12;
    st.log = 0;
    b_[0] = 3;
    b_[1] = 1.5;
    ASSERT_EQ(ml_maximize(1, st, normal_eval, b_.data(), g_.data(), H_.data()), 0);
    const double n = static_cast<double>(kY.size());
    const double mean = std::accumulate(kY.begin(), kY.end(), 0.0) / n;
    double ss = 0;
    for (double y : kY)
        ss += (y - mean) * (y - mean);
    const double s = std::sqrt(ss / n);
    EXPECT_NEAR(b_[0], mean, 1e-8);
    EXPECT_NEAR(b_[1], s, 1e-8);
    EXPECT_NEAR(H(0, 0), s * s / n, 1e-8);
    EXPECT_NEAR(H(1, 1), s * s / (2 * n), 1e-8);
    EXPECT_NEAR(H(0, 1), 0, 1e-8);
    EXPECT_NEAR(st.ll, -n * std::log(s) - n / 2 - n * 0.5 * std::log(2 * M_PI), 1e-8);
    // Either convergence rule may fire first at so tight a tolerance, so both codes are accepted;
    // ending at the iteration limit is not.
    EXPECT_TRUE(st.code == ML_CONV_PARAM || st.code == ML_CONV_CRIT);
}

TEST_F(MaximizerTest, PoissonReachesClosedForm)
{
    // The start is b = (0, 0) from SetUp. At the solution the Hessian is {39, 25; 25, 25} with
    // determinant 350, so its inverse holds 25/350 = 1/14, 39/350 = 1/14 + 1/25 and -25/350 =
    // -1/14, the values checked below.
    ml_state st = ml_newstate();
    st.k = 2;
    st.tol = 1e-12;
    st.log = 0;
    ASSERT_EQ(ml_maximize(1, st, poisson_eval, b_.data(), g_.data(), H_.data()), 0);
    double s0 = 0, s1 = 0;
    int n0 = 0, n1 = 0;
    for (std::size_t i = 0; i < kCounts.size(); ++i)
        (kD[i] ? (s1 += kCounts[i], ++n1) : (s0 += kCounts[i], ++n0));
    const double m0 = s0 / n0, m1 = s1 / n1;
    EXPECT_NEAR(b_[0], std::log(m0), 1e-8);
    EXPECT_NEAR(b_[1], std::log(m1 / m0), 1e-8);
    EXPECT_NEAR(H(0, 0), 1 / s0, 1e-8);
    EXPECT_NEAR(H(1, 1), 1 / s0 + 1 / s1, 1e-8);
    EXPECT_NEAR(H(0, 1), -1 / s0, 1e-8);
    EXPECT_NEAR(H(1, 0), -1 / s0, 1e-8);
}

TEST_F(MaximizerTest, IterationLog)
{
    ml_state st = ml_newstate();
    st.k = 2;
    b_[0] = 3;
    b_[1] = 1.5;
    ASSERT_EQ(ml_maximize(1, st, normal_eval, b_.data(), g_.data(), H_.data()), 0);
    const std::string out = output();
    double crit0 = 0;
    std::vector<double> gg(40), HH(1600);
    double b0[2] = {3, 1.5};
    // The maximizer has overwritten b_ with the estimates, so the starting values are written out
    // again in b0 and evaluated on a copy of the state. The criterion is negated before formatting
    // because the log shows the log likelihood itself.
    ml_state tmp = st;
    normal_eval(tmp, b0, &crit0, gg.data(), HH.data(), 1);
    std::string v;
    nfmt_formatto("%10.0g", -crit0, v);
    EXPECT_EQ(out.substr(0, out.find('\n')), "Iteration 0:   log likelihood = " + v);
    EXPECT_NE(out.find("\nIteration 1:   log likelihood = "), std::string::npos);
    // Iteration numbers of four digits leave a single blank: a criterion
    // that falls by 1 at every step runs into the iteration limit.
    auto linear = [](ml_state& st, const double* b, double* crit, double* g, double* H, int deriv) {
        // With gradient -1 and Hessian 1 each Newton step adds exactly 1 to b[0]. Started at 0,
        // the log likelihood after iteration 1000 is therefore 1000.
        ml_zeroderiv(st, crit, g, H, deriv);
        *crit = -b[0];
        g[0] = -1;
        H[0] = 1;
        return ml_symhess(st, H, deriv);
    };
    clear_output();
    st = ml_newstate();
    st.k = 1;
    st.maxiter = 1000;
    b_[0] = 0;
    // Running into the iteration limit is not an error: the return value stays 0 and only st.code
    // tells it from convergence.
    ASSERT_EQ(ml_maximize(1, st, linear, b_.data(), g_.data(), H_.data()), 0);
    EXPECT_EQ(st.code, ML_CONV_MAXITER);
    EXPECT_EQ(st.iterations, 1000);
    EXPECT_NE(output().find("\nIteration 1000: log likelihood =       1000\n"), std::string::npos);
}

TEST_F(MaximizerTest, IterateZeroTakesOneStep)
{
    // At mu = 3 the first gradient element is -3.6 / 2.25 = -1.6, so the start is not stationary
    // and a step must move b_. The iteration count nevertheless stays 0.
    ml_state st = ml_newstate();
    st.k = 2;
    st.maxiter = 0;
    st.log = 0;
    b_[0] = 3;
    b_[1] = 1.5;
    ASSERT_EQ(ml_maximize(1, st, normal_eval, b_.data(), g_.data(), H_.data()), 0);
    EXPECT_EQ(st.code, ML_CONV_MAXITER);
    EXPECT_EQ(st.iterations, 0);
    EXPECT_NE(b_[0], 3.0);  // the first Newton step was taken
}

TEST_F(MaximizerTest, MissingStartingCriterionShowsDot)
{
    auto eval = [](ml_state& st, const double* b, double* crit, double* g, double* H, int deriv) {
        // The evaluator's own return code is passed on unchanged, so the NaN criterion is the sole
        // sign of trouble. The maximizer is expected to return 0 and print a dot, right-aligned in
        // the ten columns of the number.
        const int rc = normal_eval(st, b, crit, g, H, deriv);
        if (b[1] <= 0)
            *crit = std::log(-1.0);
        return rc;
    };
    ml_state st = ml_newstate();
    st.k = 2;
    st.maxiter = 0;
    b_[0] = 3;
    b_[1] = -1;
    ASSERT_EQ(ml_maximize(1, st, eval, b_.data(), g_.data(), H_.data()), 0);
    EXPECT_EQ(output().substr(0, output().find('\n')), "Iteration 0:   log likelihood =          .");
}

TEST_F(MaximizerTest, TraceOfFiveParametersEndsWithEmptyLine)
{
    auto eval = [](ml_state& st, const double* b, double* crit, double* g, double* H, int deriv) {
        // A sum of squares with its minimum at b[i] = i. Starting there makes the gradient zero,
        // so the trace shows the plain integers 0 to 4.
        ml_zeroderiv(st, crit, g, H, deriv);
        const int m = settings.matsize;
        for (int i = 0; i < 5; ++i) {
            *crit += (b[i] - i) * (b[i] - i);
            g[i] = 2 * (b[i] - i);
            H[i * m + i] = 2;
        }
        return ml_symhess(st, H, deriv);
    };
    ml_state st = ml_newstate();
    st.k = 5;
    st.trace = 1;
    st.maxiter = 0;
    for (int i = 0; i < 5; ++i)
        b_[i] = i;
    ASSERT_EQ(ml_maximize(1, st, eval, b_.data(), g_.data(), H_.data()), 0);
    const std::string out = output();
    // The expected row is indented by 12 blanks and holds nine-column values separated by two
    // blanks; the search then asks for an empty line straight after the fifth value.
    std::string line = std::string(12, ' ') + "        0";
    for (int i = 1; i < 5; ++i)
        line += "  " + std::string("        ") + std::to_string(i);
    EXPECT_NE(out.find("\n" + line + "\n\n"), std::string::npos) << out;
}

// One option line with its expected return code; the message is compared only when rc is not 0.
struct tolcase {
    const char* options;
    int rc;
    const char* message;
};

TEST_F(MaximizerTest, OptionRanges)
{
    const tolcase cases[] = {
        {", tolerance(.1) ltolerance(0)", 0, ""},
        {", tolerance(.2)", 198, "tolerance must be between 0 and .1"},
        {", tolerance(-1e-9)", 198, "tolerance must be between 0 and .1"},
        {", ltolerance(.5)", 198, "ltolerance must be between 0 and .1"},
        {", iterate(16001)", 198, "iterate must be between 0 and 16000"},
        {", iterate(0)", 0, ""},
    };
    for (const tolcase& c : cases) {
        // Neighbouring cases expect the same message, so text left from the case before would let
        // the next one pass.
        clear_output();
        // The parser accepts out-of-range values; the range check with code 198 belongs to
        // ml_parseopts. The upper limit .1 and the lower limit 0 are themselves allowed.
        ASSERT_EQ(parse(c.options), 0) << c.options;
        ml_state st = ml_newstate();
        EXPECT_EQ(ml_parseopts(st, 4, 3, 4, 2, 2, 3), c.rc) << c.options;
        if (c.rc) {
            EXPECT_NE(output().find(c.message), std::string::npos) << c.options << ": " << output();
        }
    }
    // Abbreviated names must set the same fields as full ones, and the given flags record that the
    // user supplied a value.
    ASSERT_EQ(parse(", tol(.01) iter(7) crittype(log pseudolikelihood) nolog"), 0);
    ml_state st = ml_newstate();
    ASSERT_EQ(ml_parseopts(st, 4, 3, 4, 2, 2, 3), 0);
    EXPECT_DOUBLE_EQ(st.tol, .01);
    EXPECT_EQ(st.tol_given, 1);
    EXPECT_EQ(st.maxiter, 7);
    EXPECT_EQ(st.log, 0);
    EXPECT_STREQ(st.crittitle, "log pseudolikelihood");
    EXPECT_EQ(st.crit_given, 1);
}

TEST_F(MaximizerTest, PseudoLikelihoodTitle)
{
    // The title is rewritten in place and grows from 14 to 20 characters, so the buffer needs more
    // room than its initial text. A title other than the default is left alone.
    char title[33] = "log likelihood";
    ml_pseudoll(title, true, false);
    EXPECT_STREQ(title, "log pseudolikelihood");
    char kept[33] = "deviance";
    ml_pseudoll(kept, true, true);
    EXPECT_STREQ(kept, "deviance");
}

}  // namespace
