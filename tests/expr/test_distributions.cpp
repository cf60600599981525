// Distributions through the expression language: closed forms, domains,
// the special values of each family and the searches' stopping rules.
#include <cmath>

#include "expr_test_util.h"
#include "zanto/expr/specialfn.h"

using exprtest::MISS;
using exprtest::num;

namespace {

struct Case {
    const char* text;
    double want;
    double tol;  // 0: exact
};

void check(const Case* cases, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const Case& c = cases[i];
        double got = num(c.text);
        if (c.tol == 0)
            EXPECT_EQ(got, c.want) << c.text;
        else
            EXPECT_NEAR(got, c.want, c.tol * std::fabs(c.want)) << c.text;
    }
}

}  // namespace

TEST(Distributions, ClosedFormsAndDomains)
{
    const Case cases[] = {
        {"chi2tail(2,0.7)", std::exp(-0.35), 1e-14},
        {"chi2tail(2,30)", std::exp(-15.0), 1e-13},
        {"chi2tail(2,1400)", std::exp(-700.0), 1e-12},
        {"chi2(2,3)", 1 - std::exp(-1.5), 1e-14},
        {"chi2(3,-1)", 0, 0},
        {"chi2tail(3,-1)", 1, 0},
        {"chi2(0,1)", MISS, 0},
        {"invchi2tail(2,0.25)", -2 * std::log(0.25), 1e-12},
        {"F(3,4,0)", 0, 0},
        {"Ftail(3,4,0)", 1, 0},
        {"F(.,2,3)", MISS, 0},
        {"Ftail(2,3,.)", MISS, 0},
        {"invFtail(3,4,1)", 0, 0},
        {"invF(3,4,1)", MISS, 0},
        {"Ftail(2,2,3)", 0.25, 1e-14},  // Ftail(2,2,f) = 1/(1+f)
        {"ttail(5,0)", 0.5, 0},
        {"tprob(5,0)", 1, 0},
        {"invttail(5,0.5)", 0, 0},
        {"ttail(1,1)", 0.25, 1e-14},  // Cauchy
        {"invttail(1,0.25)", 1, 1e-12},
        {"invttail(1,0.75)", -1, 1e-12},
        {"tden(1,0)", 1 / 3.14159265358979323846, 1e-14},
        {"Binomial(5,0,0.5)", 1, 0},
        {"Binomial(5,6,0.5)", 0, 0},
        {"Binomial(5,2,1.2)", MISS, 0},
        {"Binomial(5.9,5.9,0.5)", 1.0 / 32, 1e-14},  // n and k truncated
        {"invbinomial(10,10,0.3)", std::pow(0.3, 0.1), 0},
        {"invbinomial(10,0,0.7)", 1 - std::pow(0.3, 0.1), 1e-15},
        {"invbinomial(10,11,0.7)", MISS, 0},
        {"gammaden(1,2,0,0)", 0.5, 0},
        {"gammaden(2,1,0,0)", 0, 0},
        {"gammaden(0.5,1,0,0)", MISS, 0},
        {"gammaden(1,2,0,3)", 0.5 * std::exp(-1.5), 1e-14},
        {"betaden(1,1,0)", 1, 0},
        {"betaden(0.5,1,0)", MISS, 0},
        {"betaden(2,2,1.5)", 0, 0},
        {"Fden(1,5,0)", MISS, 0},
        {"Fden(2,5,0)", 1, 1e-14},  // c = exp(lngamma(3.5) - lngamma(2.5) + ln(2/5)) = 1
        {"Fden(2,5,-1)", 0, 0},
        {"_Eabsk(1,2,0)", 1, 0},
        {"_Eabsk(1,0,1)", MISS, 0},
        {"_Eabsk(0,1,2)", 1, 1e-13},
        {"_Eabsk(0,1,1)", std::sqrt(2 / 3.14159265358979323846), 1e-13},
    };
    check(cases, std::size(cases));
    EXPECT_FALSE(std::signbit(dist_invttail(0.5, 5)));  // +0, not -0
}

TEST(Distributions, Noncentral)
{
    const Case cases[] = {
        {"nchi2(201,1,1)", MISS, 0},     {"nchi2(2.5,1,1)", MISS, 0}, {"nchi2(2,1001,1)", MISS, 0},
        {"nchi2(2,3,0)", 0, 0},          {"nchi2(2,3,-1)", 0, 0},     {"nchi2(2,-1,1)", MISS, 0},
        {"nibeta(2,3,4,1)", 1, 0},       {"nibeta(2,3,4,1.5)", 1, 0}, {"nibeta(2,3,4,0)", 0, 0},
        {"nFtail(3,4,2,0)", 1, 0},       {"nbetaden(2,3,1,1)", 0, 0}, {"nFden(3,4,2,-1)", 0, 0},
        {"invnibeta(2,3,1,0)", MISS, 0},
    };
    check(cases, std::size(cases));
    // Without noncentrality the noncentral forms are the central ones.
    for (double x : {0.5, 3.0, 12.0})
        EXPECT_NEAR(dist_nchi2(4, 0, x), dist_chi2(x, 4), 1e-10) << x;
    EXPECT_EQ(dist_nibeta(2, 3, 0, 0.4), math_ibeta(2, 3, 0.4));
    EXPECT_EQ(dist_nbetaden(2, 3, 0, 0.4), dist_betaden(2, 3, 0.4));
    // Where e^(-x/2) underflows (x above 1418) the function is 1, so it jumps
    // there from below 0.9992 for these parameters: a probability in the gap
    // cannot be met within 1e-05 and gives "." instead of searching until a
    // Break.
    EXPECT_LT(dist_nchi2(200, 1000, 1418), 0.9999 - 1e-05);
    EXPECT_EQ(dist_nchi2(200, 1000, 1419), 1);
    EXPECT_EQ(dist_invnchi2(200, 1000, 0.9999), MISS);
    EXPECT_EQ(num("invnchi2(200,1000,0.9999)"), MISS);
    EXPECT_EQ(dist_invnchi2(2, 1, 0), 0);
    EXPECT_EQ(dist_invnchi2(2, 1, 1), MISS);
    // The answer of the search satisfies its own tolerance.
    double x = dist_invnchi2(10, 20, 0.9);
    EXPECT_NEAR(dist_nchi2(10, 20, x), 0.9, 1e-05);
}
