// Moment-matrix accumulation: raw and mean-centred cross-products with and
// without weights against sums computed here, the observation line and the
// table of means, the matsize bound and too few observations.
#include <cmath>

#include "est_fixture.h"
#include "zanto/estimation/moments.h"

namespace {

class MomentsTest : public EstTest {
protected:
    void SetUp() override
    {
        EstTest::SetUp();
        M_.assign(static_cast<std::size_t>(settings.matsize) * settings.matsize, 0.0);
        make_data({"x1", "x2", "w"}, {{1, 2, 3, 4, 10}, {2, 1, 0, 5, 3}, {1, 2, 1, 3, 3}});
    }
    double M(int i, int j) const { return M_[static_cast<std::size_t>(i) * settings.matsize + j]; }
    std::vector<double> M_;
    const std::vector<double> x1_ = {1, 2, 3, 4, 10}, x2_ = {2, 1, 0, 5, 3}, w_ = {1, 2, 1, 3, 3};
};

TEST_F(MomentsTest, RawAndCentredUnweighted)
{
    ASSERT_EQ(parse("x1 x2"), 0);
    unsigned char dev = 0;
    ASSERT_EQ(corr_accum(false, M_.data(), true, false, false, &dev, 0), 0);
    EXPECT_EQ(output(), "(obs=5)\n");
    double s1 = 0, s2 = 0, s11 = 0, s12 = 0, s22 = 0;
    for (int i = 0; i < 5; ++i) {
        s1 += x1_[i];
        s2 += x2_[i];
        s11 += x1_[i] * x1_[i];
        s12 += x1_[i] * x2_[i];
        s22 += x2_[i] * x2_[i];
    }
    EXPECT_EQ(M(0, 0), 5);
    EXPECT_EQ(M(1, 0), s1);
    EXPECT_EQ(M(0, 2), s2);
    EXPECT_EQ(M(1, 1), s11);
    EXPECT_EQ(M(2, 1), s12);
    EXPECT_EQ(M(1, 2), s12);
    EXPECT_EQ(M(2, 2), s22);
    dev = 1;
    clear_output();
    ASSERT_EQ(parse("x1 x2"), 0);
    ASSERT_EQ(corr_accum(false, M_.data(), false, false, false, &dev, 0), 0);
    EXPECT_EQ(M(1, 0), s1);  // row 0 holds the sums again
    EXPECT_NEAR(M(1, 1), s11 - s1 * s1 / 5, 1e-12);
    EXPECT_NEAR(M(2, 1), s12 - s1 * s2 / 5, 1e-12);
    EXPECT_NEAR(M(2, 2), s22 - s2 * s2 / 5, 1e-12);
}

TEST_F(MomentsTest, AnalyticWeightsAreNormalised)
{
    ASSERT_EQ(parse("x1 x2 [aw=w]"), 0);
    unsigned char dev = 0;
    ASSERT_EQ(corr_accum(false, M_.data(), true, false, false, &dev, 0), 0);
    EXPECT_EQ(output(), "(sum of wgt is   1.0000e+01)\n(obs=5)\n");
    double sw = 0;
    for (double w : w_)
        sw += w;
    const double wbar = sw / 5;
    double s1 = 0, s12 = 0, su = 0;
    for (int i = 0; i < 5; ++i) {
        const double u = w_[i] / wbar;
        s1 += u * x1_[i];
        s12 += u * x1_[i] * x2_[i];
        su += ds_getnum(est_state.wvar, i + 1);
    }
    EXPECT_EQ(M(0, 0), 5);
    EXPECT_NEAR(M(1, 0), s1, 1e-12);
    EXPECT_NEAR(M(2, 1), s12, 1e-12);
    EXPECT_NEAR(su, 5, 1e-12);  // the weight variable holds w / mean(w)
}

TEST_F(MomentsTest, FrequencyWeightsAndMeansTable)
{
    ASSERT_EQ(parse("x1 x2 [fw=w]"), 0);
    unsigned char dev = 0;
    ASSERT_EQ(corr_accum(false, M_.data(), true, true, false, &dev, 0), 0);
    double sw = 0, s1 = 0;
    for (int i = 0; i < 5; ++i) {
        sw += w_[i];
        s1 += w_[i] * x1_[i];
    }
    EXPECT_EQ(M(0, 0), sw);
    EXPECT_EQ(M(1, 0), s1);
    const std::string out = output();
    EXPECT_NE(out.find("(obs=10)\n\n    Variable |         Mean    Std. Dev.          Min          Max\n"
                       "-------------+----------------------------------------------------\n"),
              std::string::npos)
        << out;
    // mean 50/10; sd sqrt((366 - 10*25)/9)
    EXPECT_NE(out.find("          x1 |            5      3.59011            1           10\n"), std::string::npos)
        << out;
}

TEST_F(MomentsTest, BoundsAndEmptySamples)
{
    settings.matsize = 3;
    ASSERT_EQ(parse("x1 x2"), 0);
    unsigned char dev = 0;
    EXPECT_EQ(corr_accum(false, M_.data(), false, false, false, &dev, 0), 0);
    ASSERT_EQ(parse("x1 x2 w"), 0);
    EXPECT_EQ(corr_accum(false, M_.data(), false, false, false, &dev, 0), 908);
    settings.matsize = 40;
    ASSERT_EQ(parse("x1 x2 if x1 > 100"), 0);
    EXPECT_EQ(corr_accum(false, M_.data(), false, false, false, &dev, 0), 2000);
    // One observation: "insufficient observations" from the marking, and
    // its code 2001 with it.
    ASSERT_EQ(parse("x1 x2 if x1 == 1"), 0);
    EXPECT_EQ(corr_accum(false, M_.data(), false, false, false, &dev, 0), 2001);
    // With the allow-empty flag the marking still reports an empty sample
    // (2000); matrix accum takes that code as "go on with zeros".
    corr_allowempty = true;
    ASSERT_EQ(parse("x1 x2 [iw=w] if x1 > 100"), 0);
    EXPECT_EQ(corr_accum(false, M_.data(), false, false, false, &dev, 0), 2000);
    corr_allowempty = false;
}

// corr_covmat centres in a second pass: data with a mean of 1e9 and a spread
// of a few units keep every digit of their covariance and correlation.
TEST_F(MomentsTest, CovarianceMatrixKeepsItsDigitsOnLargeMeans)
{
    const double big = 1e9;
    make_data({"y1", "y2", "c"}, {{big + 1, big + 2, big + 3, big + 4, big + 10},
                                  {big + 2, big + 1, big + 0, big + 5, big + 3},
                                  {7, 7, 7, 7, 7}});
    ASSERT_EQ(est_esamplevar(), 0);
    // Closed forms from the deviations 1, 2, 3, 4, 10 and 2, 1, 0, 5, 3.
    const double s11 = 50.0 / 4, s22 = 14.8 / 4, s12 = 10.0 / 4;  // centred sums / (N - 1)
    ASSERT_EQ(parse("y1 y2 c"), 0);
    ASSERT_EQ(corr_covmat(M_.data(), false, false, true, true, false), 0);
    EXPECT_EQ(M(0, 0), 5);
    EXPECT_NEAR(M(0, 1), big + 4, 1e-6);
    EXPECT_NEAR(M(1, 1), s11, 1e-12);
    EXPECT_NEAR(M(2, 1), s12, 1e-12);
    EXPECT_NEAR(M(1, 2), s12, 1e-12);
    EXPECT_NEAR(M(2, 2), s22, 1e-12);
    EXPECT_EQ(M(3, 3), 0);
    ASSERT_EQ(parse("y1 y2 c"), 0);
    ASSERT_EQ(corr_covmat(M_.data(), false, false, true, false, false), 0);
    EXPECT_NEAR(M(2, 1), s12 / std::sqrt(s11 * s22), 1e-13);
    EXPECT_EQ(M(1, 1), 1);
    // A constant variable: missing correlations, its diagonal stays 0.
    EXPECT_EQ(M(3, 1), DS_MISSING);
    EXPECT_EQ(M(1, 3), DS_MISSING);
    EXPECT_EQ(M(3, 3), 0);
    // keep_sd_diagonal leaves the standard deviations.
    ASSERT_EQ(parse("y1 y2"), 0);
    ASSERT_EQ(corr_covmat(M_.data(), false, false, true, false, true), 0);
    EXPECT_NEAR(M(1, 1), std::sqrt(s11), 1e-12);
    // Without centring: moments about zero, scaled by N / (N - 1).
    ASSERT_EQ(parse("c"), 0);
    ASSERT_EQ(corr_covmat(M_.data(), false, false, false, true, false), 0);
    EXPECT_EQ(M(0, 1), 0);
    EXPECT_NEAR(M(1, 1), 49.0 * 5 / 4, 1e-12);
}

// k = matsize - 1 variables fit; the observation line is printed.
TEST_F(MomentsTest, LargestVarlistThatFits)
{
    settings.matsize = 4;
    ASSERT_EQ(parse("x1 x2 w"), 0);
    unsigned char dev = 1;
    EXPECT_EQ(corr_accum(false, M_.data(), true, false, false, &dev, 0), 0);
    EXPECT_EQ(output(), "(obs=5)\n");
    settings.matsize = 3;
    ASSERT_EQ(parse("x1 x2 w"), 0);
    EXPECT_EQ(corr_accum(false, M_.data(), false, false, false, &dev, 0), 908);
}

}  // namespace
