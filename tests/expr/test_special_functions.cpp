// Special functions through the expression language: the exact values,
// domains and missing-value rules of the gamma family, rounding, incomplete
// gamma and beta, 2F1 and the X_n(c) recurrence.
#include <cmath>

#include "expr_test_util.h"
#include "zanto/platform/break.h"
#include "zanto/expr/specialfn.h"

using exprtest::MISS;
using exprtest::mv;
using exprtest::num;

namespace {

// One table row: an expression, the value it must give and the error allowed relative to that
// value. MISS is compared as a plain double, so rows that want it use tol 0.
struct Case {
    const char* text;
    double want;
    double tol;  // 0: exact
};

// The row count comes separately because an array passed as a pointer loses its size. EXPECT is
// used rather than ASSERT, so one failing row does not hide the rows after it.
void check(const Case* cases, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const Case& c = cases[i];
        double got = num(c.text);
        // A non-zero tol is scaled by the wanted value, so a row that wants 0 would get no slack
        // from it and has to match exactly.
        if (c.tol == 0)
            EXPECT_EQ(got, c.want) << c.text;
        else
            EXPECT_NEAR(got, c.want, c.tol * std::fabs(c.want)) << c.text;
    }
}

const double PI = 3.14159265358979323846;

}  // namespace

TEST(SpecialFunctions, GammaFamily)
{
    // Some references come from identities: digamma(2) = digamma(1) + 1/1, and trigamma(0.5) =
    // pi^2/2. The row lnfactorial(167) - lngamma(168) demands that both routes give the same bits.
    // comb(1030,3) must be exactly 181591060, while comb(2000,1000), near 2e600, is beyond a
    // double and so missing.
    const Case cases[] = {
        {"lngamma(1)", 0, 0},
        {"lngamma(2)", 0, 0},
        {"lngamma(0)", MISS, 0},
        {"lngamma(-1)", MISS, 0},
        {"lngamma(-2147483649)", MISS, 0},
        // Above about 1.28e305 ln|Gamma| passes ".": the result is "." itself.
        {"lngamma(1.3e305)", MISS, 0},
        {"lngamma(2.5e305)", MISS, 0},
        {"lngamma(2.556348e305)", MISS, 0},
        {"lnfactorial(2e305)", MISS, 0},
        {"lngamma(.a)", MISS, 0},
        {"lngamma(-2.5)", std::log(8 * std::sqrt(PI) / 15), 1e-13},  // |Gamma(-2.5)| = 8 sqrt(pi)/15
        {"lngamma(0.5)", std::log(std::sqrt(PI)), 1e-14},
        {"lngamma(171)", std::lgamma(171.0), 1e-14},
        {"digamma(1)", -0.5772156649015329, 0},
        {"digamma(0)", MISS, 0},
        {"digamma(-3)", MISS, 0},
        {"digamma(.z)", MISS, 0},
        {"digamma(2)", 1 - 0.5772156649015329, 1e-12},
        {"trigamma(1)", 1.644934066848, 1e-15},
        {"trigamma(-3)", MISS, 0},
        {"trigamma(0.5)", PI * PI / 2, 1e-11},
        {"lnfactorial(0)", 0, 0},
        {"lnfactorial(2.5)", MISS, 0},
        {"lnfactorial(-1)", MISS, 0},
        {"lnfactorial(10)", std::log(3628800.0), 1e-15},
        {"lnfactorial(167) - lngamma(168)", 0, 0},
        {"comb(52,5)", 2598960, 0},
        {"comb(5,6)", MISS, 0},
        {"comb(5.5,2)", MISS, 0},
        {"comb(-1,0)", MISS, 0},
        {"comb(0,0)", 1, 0},
        {"comb(2000,1000)", MISS, 0},
        {"comb(10,0)", 1, 0},
        {"comb(1030,3)", 1030.0 * 1029 * 1028 / 6, 0},
    };
    check(cases, std::size(cases));
}

TEST(SpecialFunctions, Rounding)
{
    // Halves go up, not away from zero: 2.5 gives 3 but -2.5 gives -2. The sign of the unit has no
    // effect: 17 with unit -5 is 3.4 units, rounded to 3, hence 15.
    const Case cases[] = {
        {"round(2.5)", 3, 0},    {"round(-2.5)", -2, 0}, {"round(7,0)", 7, 0},
        {"round(1,.)", MISS, 0}, {"int(-2.7)", -2, 0},   {"round(1234.5678,0.01)", 1234.57, 1e-15},
        {"round(17,-5)", 15, 0},
    };
    check(cases, std::size(cases));
    EXPECT_EQ(math_iround(MISS), 2147483647);
    // Out-of-range input is clamped symmetrically, so the lower limit is -2147483647, one above
    // the smallest 32-bit integer.
    EXPECT_EQ(math_iround(-3e9), -2147483647);
    EXPECT_EQ(math_iround(2.5), 3);
    EXPECT_EQ(math_trunc(-2.7), -2);
    EXPECT_EQ(math_ceil(-2.7), -2);
    EXPECT_EQ(math_ceil(2.1), 3);
    EXPECT_EQ(math_ceil(-3), -3);
    // A missing code passes through unchanged and does not collapse to ".".
    EXPECT_EQ(math_ceil(mv('b')), mv('b'));
    // Coefficients run from the highest power down; the first argument is x and the last the
    // degree. At x = 3 this is (2*3 - 3)*3 + 1 = 10.
    const double c[] = {2, -3, 1};  // 2x^2 - 3x + 1
    EXPECT_EQ(math_horner(3, c, 2), 10);
    // The leading coefficient 1 is implied, so degree 2 needs two entries: (3 - 3)*3 + 1 = 1.
    const double c1[] = {-3, 1};  // x^2 - 3x + 1
    EXPECT_EQ(math_horner1(3, c1, 2), 1);
}

TEST(SpecialFunctions, IncompleteGammaDomainAndLimits)
{
    // With a = 1 the function is 1 - exp(-x), which gives closed forms for the value, the slope
    // exp(-x) and the inverse ln 2 at 0.5.
    const Case cases[] = {
        {"gammap(3,0)", 0, 0},
        {"gammap(3,-1)", 0, 0},
        {"gammap(0,1)", MISS, 0},
        {"gammap(.,1)", MISS, 0},
        {"gammap(1,2)", 1 - std::exp(-2.0), 1e-14},
        {"dgammapdx(1,0)", MISS, 0},
        {"dgammapdx(2,0)", 0, 0},
        {"dgammapdx(2,-1)", 0, 0},
        {"dgammapda(1e-8,1)", MISS, 0},
        {"dgammapdx(1,2)", std::exp(-2.0), 1e-14},
        {"invgammap(3,0)", 0, 0},
        {"invgammap(3,1)", MISS, 0},
        {"invgammap(3,-0.1)", MISS, 0},
        {"invgammap(1,0.5)", std::log(2.0), 1e-13},
        // Both arguments beyond 1e13: the normal approximation of Wilson and Hilferty.
        {"gammap(2e13,2e13)", 0.5 + 1 / (3 * std::sqrt(2e13) * std::sqrt(2 * PI)), 1e-12},  // Phi(z), z = 1/(3 sqrt(a))
    };
    check(cases, std::size(cases));
    EXPECT_EQ(math_gammaq(3, -1), 1);
    EXPECT_EQ(math_invgammaq(3, 0), 1);
    EXPECT_EQ(math_invgammaq(3, 1), 0);
    {
        // A pending Break ends the search with ".".
        struct restore {
            // break_rc is global, so leaving it at 1 would also end searches in later tests.
            ~restore() { break_rc = 0; }
        } r;
        break_rc = 1;
        EXPECT_EQ(math_invgammap(3, 0.5), MISS);
    }
}

TEST(SpecialFunctions, IncompleteBetaHypergeometricRecurrence)
{
    // Gauss's sum at x = 1 for a = 2/3, b = 1/3, c = 5/3; the factor gamma(c-a) is gamma(1) = 1
    // and drops out.
    const double gauss = std::tgamma(5.0 / 3) * std::tgamma(2.0 / 3) / std::tgamma(4.0 / 3);
    // Closed forms again: ibeta(1,1,x) is x and ibeta(2,1,x) is x^2. For n = 2, ln(1 + c) has
    // derivatives 1/(1 + c) and -1/(1 + c)^2, so c = 2 gives 1/3 and -1/9.
    const Case cases[] = {
        {"ibeta(2,3,0)", 0, 0},
        {"ibeta(2,3,1)", 1, 0},
        {"ibeta(0,1,0.5)", MISS, 0},
        {"ibeta(2,3,.)", MISS, 0},
        {"ibeta(1,1,0.3)", 0.3, 1e-15},
        {"ibeta(2,1,0.3)", 0.09, 1e-14},
        {"invibeta(2,3,0)", MISS, 0},
        {"invibeta(2,3,1)", MISS, 0},
        {"invibeta(1,1,0.3)", 0.3, 1e-14},
        {"_hyp2f1(0)", 1, 0},
        {"_hyp2f1(1.5)", MISS, 0},
        {"_hyp2f1(1)", gauss, 1e-13},
        {"_lnbk(2,1)", 0, 0},
        {"_lnbk(2,65537)", MISS, 0},
        {"_lnbk(-1,3)", MISS, 0},
        {"_lnbk(2,3)", std::log(1 + 3 * 2 * (1 + 2)), 1e-15},  // X2 = 1 + c, X3 = 1 + 3c X2
        {"_tribk(2,2)", -1.0 / 9, 1e-15},
        {"_dibk(2,2)", 1.0 / 3, 1e-15},
    };
    check(cases, std::size(cases));
    // 2F1(2/3,1/3;5/3;x) for x < -1 goes through the transformation to x/(x-1).
    double y = math_hyp2f1(2.0 / 3, 1.0 / 3, 5.0 / 3, -3);
    // Pfaff's transformation: the factor is (1-x)^(-a) and b becomes c - b = 4/3. At x = -3 that
    // gives 4^(-2/3) and the new argument -3/-4 = 0.75.
    double z = std::pow(4.0, -2.0 / 3) * math_hyp2f1(2.0 / 3, 4.0 / 3, 5.0 / 3, 0.75);
    EXPECT_NEAR(y, z, 1e-13 * z);
}
