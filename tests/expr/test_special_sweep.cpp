// Every special function and distribution over a grid of awkward arguments
// (zero, negative, tiny, huge, missing, just inside and outside the domains):
// each call returns a number or "." without hanging, and never NaN or an
// infinity.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zanto/expr/mathfn.h"
#include "zanto/expr/specialfn.h"

namespace {

const double M = MATH_MISSING;
const std::vector<double> grid = {-1e300,    -1e6, -2.5, -1,  0,    1e-300, 1e-8,  0.5, 1,
                                  1 - 1e-12, 2,    9.5,  200, 1001, 1e8,    1e300, M};
const std::vector<double> probs = {-0.1, 0, 1e-300, 1e-12, 0.3, 0.5, 0.999999, 1, 2, M};

void expect_number(double v, const char* fn, double a, double b, double c, double d)
{
    EXPECT_FALSE(std::isnan(v) || std::isinf(v)) << fn << "(" << a << "," << b << "," << c << "," << d << ")";
}

}  // namespace

TEST(SpecialSweep, AwkwardArgumentsGiveNumbersOrMissing)
{
    for (double a : grid) {
        expect_number(math_lngamma(a), "lngamma", a, 0, 0, 0);
        expect_number(math_digamma(a), "digamma", a, 0, 0, 0);
        expect_number(math_trigamma(a), "trigamma", a, 0, 0, 0);
        expect_number(math_gamma(a), "gamma", a, 0, 0, 0);
        expect_number(math_lnfactorial(a), "lnfactorial", a, 0, 0, 0);
        expect_number(math_hyp2f1(2.0 / 3, 1.0 / 3, 5.0 / 3, a), "hyp2f1", a, 0, 0, 0);
        for (double b : grid) {
            expect_number(math_comb(a, b), "comb", a, b, 0, 0);
            expect_number(math_gammap(a, b), "gammap", a, b, 0, 0);
            expect_number(math_gammaq(a, b), "gammaq", a, b, 0, 0);
            expect_number(math_dgammapda(a, b), "dgammapda", a, b, 0, 0);
            expect_number(math_dgammapdada(a, b), "dgammapdada", a, b, 0, 0);
            expect_number(math_dgammapdx(a, b), "dgammapdx", a, b, 0, 0);
            expect_number(math_dgammapdxdx(a, b), "dgammapdxdx", a, b, 0, 0);
            expect_number(math_dgammapdadx(a, b), "dgammapdadx", a, b, 0, 0);
            expect_number(math_lnbk(a, std::fmin(b, 70000)), "lnbk", a, b, 0, 0);
            expect_number(math_tribk(a, std::fmin(b, 70000)), "tribk", a, b, 0, 0);
            expect_number(dist_chi2(a, b), "chi2", a, b, 0, 0);
            expect_number(dist_tden(a, b), "tden", a, b, 0, 0);
            expect_number(dist_ttail(a, b), "ttail", a, b, 0, 0);
            expect_number(dist_eabsk(a, 1, b), "eabsk", a, 1, b, 0);
            for (double x : {-0.5, 0.0, 1e-300, 0.3, 0.999, 1.0, 1.5, M}) {
                expect_number(math_ibeta(a, b, x), "ibeta", a, b, x, 0);
                expect_number(math_ibetac_core(a, b, x), "ibetac", a, b, x, 0);
                expect_number(dist_betaden(a, b, x), "betaden", a, b, x, 0);
                expect_number(dist_fden(a, b, x), "Fden", a, b, x, 0);
                expect_number(dist_ftail(x, a, b), "Ftail", x, a, b, 0);
                expect_number(dist_fcdf(x, a, b), "F", x, a, b, 0);
                expect_number(dist_nchi2(a, b, x), "nchi2", a, b, x, 0);
            }
        }
        for (double p : probs) {
            expect_number(math_invgammap(a, p), "invgammap", a, p, 0, 0);
            expect_number(math_invgammaq(a, p), "invgammaq", a, p, 0, 0);
            expect_number(dist_invttail(p, a), "invttail", p, a, 0, 0);
            expect_number(dist_invchi2(a, p), "invchi2", a, p, 0, 0);
            expect_number(dist_invbinomial(a, 1, p), "invbinomial", a, 1, p, 0);
        }
    }
    // The searches over a coarser grid (each one bisects).
    for (double a : {0.1, 1.0, 7.0, 150.0}) {
        for (double b : {0.1, 1.0, 7.0, 150.0}) {
            for (double p : probs) {
                expect_number(math_invibeta(a, b, p), "invibeta", a, b, p, 0);
                expect_number(dist_invf(a, b, p), "invF", a, b, p, 0);
                expect_number(dist_invftail(a, b, p), "invFtail", a, b, p, 0);
                expect_number(dist_invnchi2(std::round(a), b, p), "invnchi2", a, b, p, 0);
                expect_number(dist_npnchi2(std::round(a), b, p), "npnchi2", a, b, p, 0);
                expect_number(dist_invnibeta(a, b, 3, p), "invnibeta", a, b, 3, p);
                expect_number(dist_invnftail(a, b, 3, p), "invnFtail", a, b, 3, p);
                expect_number(dist_nibeta(a, b, 900, p), "nibeta", a, b, 900, p);
                expect_number(dist_nbetaden(a, b, 900, p), "nbetaden", a, b, 900, p);
                expect_number(dist_nfden(a, b, 900, p), "nFden", a, b, 900, p);
            }
        }
    }
}
