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

// The missing value is an ordinary large double, so it can sit in the grids and be passed like any
// other argument.
const double M = MATH_MISSING;
// Seventeen values, used for both a and b, make 289 pairs, and the inner loop multiplies them by
// eight. A value added here therefore lengthens the test roughly with the square of the grid size.
const std::vector<double> grid = {-1e300,    -1e6, -2.5, -1,  0,    1e-300, 1e-8,  0.5, 1,
                                  1 - 1e-12, 2,    9.5,  200, 1001, 1e8,    1e300, M};
// Both ends of [0,1], points very near them, one value outside on each side and the missing value.
const std::vector<double> probs = {-0.1, 0, 1e-300, 1e-12, 0.3, 0.5, 0.999999, 1, 2, M};

// The weaker of the two checks: it rejects only NaN and infinities, so any finite double passes,
// missing codes included. The arguments serve only the failure message; callers fill unused places
// with 0.
void expect_number(double v, const char* fn, double a, double b, double c, double d)
{
    EXPECT_FALSE(std::isnan(v) || std::isinf(v)) << fn << "(" << a << "," << b << "," << c << "," << d << ")";
}

}  // namespace

// Nothing here compares a value with a reference, so a wrong but finite result passes. Accuracy
// has to be tested elsewhere; this sweep finds overflow, division by zero and loops that do not
// end.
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
            // The cap turns 1e8, 1e300 and M into 70000, so a missing second argument is not
            // exercised here. The message still prints the uncapped b.
            expect_number(math_lnbk(a, std::fmin(b, 70000)), "lnbk", a, b, 0, 0);
            expect_number(math_tribk(a, std::fmin(b, 70000)), "tribk", a, b, 0, 0);
            expect_number(dist_chi2(a, b), "chi2", a, b, 0, 0);
            expect_number(dist_tden(a, b), "tden", a, b, 0, 0);
            expect_number(dist_ttail(a, b), "ttail", a, b, 0, 0);
            expect_number(dist_eabsk(a, 1, b), "eabsk", a, 1, b, 0);
            // These values serve as the last argument of some functions and the first of others,
            // so they lie below, inside and above [0,1] and include both ends.
            for (double x : {-0.5, 0.0, 1e-300, 0.3, 0.999, 1.0, 1.5, M}) {
                expect_number(math_ibeta(a, b, x), "ibeta", a, b, x, 0);
                expect_number(math_ibetac_core(a, b, x), "ibetac", a, b, x, 0);
                expect_number(dist_betaden(a, b, x), "betaden", a, b, x, 0);
                expect_number(dist_fden(a, b, x), "Fden", a, b, x, 0);
                // The F functions take x first, unlike the beta calls above, and the message lists
                // the arguments in the order of the call.
                expect_number(dist_ftail(x, a, b), "Ftail", x, a, b, 0);
                expect_number(dist_fcdf(x, a, b), "F", x, a, b, 0);
                expect_number(dist_nchi2(a, b, x), "nchi2", a, b, x, 0);
            }
        }
        // Only the first parameter runs over the full grid here, which keeps the number of
        // inversions at 17 times 10 for each function.
        for (double p : probs) {
            expect_number(math_invgammap(a, p), "invgammap", a, p, 0, 0);
            expect_number(math_invgammaq(a, p), "invgammaq", a, p, 0, 0);
            // The probability comes first in this call and last in its neighbours.
            expect_number(dist_invttail(p, a), "invttail", p, a, 0, 0);
            expect_number(dist_invchi2(a, p), "invchi2", a, p, 0, 0);
            expect_number(dist_invbinomial(a, 1, p), "invbinomial", a, 1, p, 0);
        }
    }
    // The searches over a coarser grid (each one bisects).
    for (double a : {0.1, 1.0, 7.0, 150.0}) {
        // Sixteen pairs with ten probabilities make 160 points for each function, against 2890 if
        // the full grid were used.
        for (double b : {0.1, 1.0, 7.0, 150.0}) {
            for (double p : probs) {
                expect_number(math_invibeta(a, b, p), "invibeta", a, b, p, 0);
                expect_number(dist_invf(a, b, p), "invF", a, b, p, 0);
                expect_number(dist_invftail(a, b, p), "invFtail", a, b, p, 0);
                // The first argument is made whole, so 0.1 becomes 0 and the zero case is covered
                // too. The message shows a before rounding.
                expect_number(dist_invnchi2(std::round(a), b, p), "invnchi2", a, b, p, 0);
                expect_number(dist_npnchi2(std::round(a), b, p), "npnchi2", a, b, p, 0);
                // The third argument is held at 3 for the inverses and at 900 for the direct
                // functions below, which reuse the probability list as their last argument.
                expect_number(dist_invnibeta(a, b, 3, p), "invnibeta", a, b, 3, p);
                expect_number(dist_invnftail(a, b, 3, p), "invnFtail", a, b, 3, p);
                expect_number(dist_nibeta(a, b, 900, p), "nibeta", a, b, 900, p);
                expect_number(dist_nbetaden(a, b, 900, p), "nbetaden", a, b, 900, p);
                expect_number(dist_nfden(a, b, 900, p), "nFden", a, b, 900, p);
            }
        }
    }
}

namespace {

// A routine's result is a number below "." or "." itself: never an infinity,
// a NaN, another missing code, or a double above "." that no missing code
// names.
void expect_clean(double v, const char* fn, double a, double b, double c)
{
    // The finite test is needed for negative infinity, which is less than M and would otherwise
    // pass. NaN fails both comparisons, and a missing code above "." fails as well, although
    // expect_number would accept it.
    bool ok = (std::isfinite(v) && v < M) || v == M;
    EXPECT_TRUE(ok) << fn << "(" << a << "," << b << "," << c << ") = " << v;
}

// Huge arguments around the points where ln|Gamma| crosses "." (about
// 1.28e305) and the Stirling cut-off 2.556348e305, with the largest number
// below "." and the values that are missing.
const std::vector<double> huge = {-std::nextafter(M, 0.0),
                                  -1e306,
                                  -2.5e305,
                                  -1e300,
                                  -35.5,
                                  -1,
                                  0,
                                  0.5,
                                  2.5,
                                  13,
                                  1001,
                                  1e9,
                                  1e300,
                                  1.28e305,
                                  1.3e305,
                                  2e305,
                                  2.5e305,
                                  2.556348e305,
                                  2.6e305,
                                  1e306,
                                  1e307,
                                  8e307,
                                  std::nextafter(M, 0.0),
                                  M,
                                  math_missingcode(1)};

}  // namespace

// Stricter than the sweep above: a finite result is not enough, because a double above "." would
// be read as a missing value. The elementary functions are included, since they too can leave the
// range at these arguments.
TEST(SpecialSweep, HugeArgumentsGiveNumbersOrTheSystemMissingValue)
{
    for (double a : huge) {
        expect_clean(math_lngamma(a), "lngamma", a, 0, 0);
        expect_clean(math_gamma(a), "gamma", a, 0, 0);
        expect_clean(math_digamma(a), "digamma", a, 0, 0);
        expect_clean(math_trigamma(a), "trigamma", a, 0, 0);
        expect_clean(math_lnfactorial(a), "lnfactorial", a, 0, 0);
        expect_clean(math_hyp2f1(2.0 / 3, 1.0 / 3, 5.0 / 3, a), "hyp2f1", a, 0, 0);
        // From here on plain library results would often fail the check: sqrt(-1) and asin(13) are
        // NaN, ln(0) is negative infinity and exp(1e306) overflows. Each wrapper has to turn such
        // cases into "." or a number below it.
        expect_clean(math_sqrt(a), "sqrt", a, 0, 0);
        expect_clean(math_ln(a), "ln", a, 0, 0);
        expect_clean(math_exp(a), "exp", a, 0, 0);
        expect_clean(math_sin(a), "sin", a, 0, 0);
        expect_clean(math_cos(a), "cos", a, 0, 0);
        expect_clean(math_tan(a), "tan", a, 0, 0);
        expect_clean(math_atan(a), "atan", a, 0, 0);
        expect_clean(math_asin(a), "asin", a, 0, 0);
        expect_clean(math_acos(a), "acos", a, 0, 0);
        expect_clean(math_logit(a), "logit", a, 0, 0);
        expect_clean(math_invlogit(a), "invlogit", a, 0, 0);
        expect_clean(math_cloglog(a), "cloglog", a, 0, 0);
        expect_clean(math_invcloglog(a), "invcloglog", a, 0, 0);
        expect_clean(math_tanh(a), "tanh", a, 0, 0);
        expect_clean(math_atanh(a), "atanh", a, 0, 0);
        expect_clean(dist_normal(a), "normal", a, 0, 0);
        expect_clean(dist_normden(a), "normden", a, 0, 0);
        expect_clean(dist_invnormal(a), "invnormal", a, 0, 0);
        // Twenty-five values give 625 pairs, and the x loop below makes 3750 triples of them.
        for (double b : huge) {
            // A negative overflow of pow's repeated multiplication stays
            // infinite, for the interpreter's numeric entry to make ".".
            if (const double p = math_pow(a, b); !(std::isinf(p) && p < 0))
                expect_clean(p, "pow", a, b, 0);
            // Only the first argument is exempt. M itself is not above M, so it is still checked,
            // and a missing code as the unit b must also give a number or ".".
            if (!(a > M))  // a missing code comes back unchanged
                expect_clean(math_round(a, b), "round", a, b, 0);
            expect_clean(math_atan2(a, b), "atan2", a, b, 0);
            // Two arguments just below "." have a hypotenuse about 1.41 times ".", so a plain
            // computation would fail here even where it does not overflow.
            expect_clean(math_hypot_mm(a, b), "hypot", a, b, 0);
            expect_clean(math_reldif(a, b, false), "reldif", a, b, 0);
            expect_clean(expr_mod(a, b), "mod", a, b, 0);
            expect_clean(math_comb(a, b), "comb", a, b, 0);
            expect_clean(math_gammap(a, b), "gammap", a, b, 0);
            expect_clean(math_gammaq(a, b), "gammaq", a, b, 0);
            expect_clean(math_dgammapda(a, b), "dgammapda", a, b, 0);
            expect_clean(math_dgammapdada(a, b), "dgammapdada", a, b, 0);
            expect_clean(math_dgammapdx(a, b), "dgammapdx", a, b, 0);
            expect_clean(math_dgammapdxdx(a, b), "dgammapdxdx", a, b, 0);
            expect_clean(math_dgammapdadx(a, b), "dgammapdadx", a, b, 0);
            // As in the first sweep, the cap replaces large and missing second arguments by 70000,
            // and the message prints b as it was.
            expect_clean(math_lnbk(a, std::fmin(b, 70000)), "lnbk", a, b, 0);
            expect_clean(math_dibk(a, std::fmin(b, 70000)), "dibk", a, b, 0);
            expect_clean(math_tribk(a, std::fmin(b, 70000)), "tribk", a, b, 0);
            expect_clean(dist_normden2(a, b), "normden2", a, b, 0);
            expect_clean(dist_chi2(a, b), "chi2", a, b, 0);
            expect_clean(dist_chi2tail(a, b), "chi2tail", a, b, 0);
            expect_clean(dist_tden(a, b), "tden", a, b, 0);
            expect_clean(dist_ttail(a, b), "ttail", a, b, 0);
            expect_clean(dist_tprob(a, b), "tprob", a, b, 0);
            // The values 2.5 and 1e306 lie outside [0,1] but are ordinary arguments for the
            // functions of an unbounded x. No missing x is tried in this loop.
            for (double x : {-0.5, 0.0, 0.3, 1.0, 2.5, 1e306}) {
                expect_clean(math_ibeta(a, b, x), "ibeta", a, b, x);
                expect_clean(math_ibetac_core(a, b, x), "ibetac", a, b, x);
                expect_clean(dist_betaden(a, b, x), "betaden", a, b, x);
                expect_clean(dist_fden(a, b, x), "Fden", a, b, x);
                expect_clean(dist_ftail(x, a, b), "Ftail", x, a, b);
                expect_clean(dist_fcdf(x, a, b), "F", x, a, b);
                expect_clean(dist_normden3(x, a, b), "normden3", x, a, b);
                // The third argument is fixed at 0 and does not appear in the message, which has
                // room for three values.
                expect_clean(dist_gammaden(a, b, 0, x), "gammaden", a, b, x);
                expect_clean(dist_binomial(a, b, x), "binomial", a, b, x);
                // Here x is the middle argument; the earlier sweep held that place at 1.
                expect_clean(dist_eabsk(a, x, b), "eabsk", a, x, b);
            }
        }
        // Both ends and one inner probability are enough, because the strain comes from the
        // extreme first argument.
        for (double p : {0.0, 0.3, 1.0}) {
            expect_clean(math_invgammap(a, p), "invgammap", a, p, 0);
            expect_clean(math_invgammaq(a, p), "invgammaq", a, p, 0);
            expect_clean(dist_invttail(p, a), "invttail", p, a, 0);
            expect_clean(dist_invchi2(a, p), "invchi2", a, p, 0);
            expect_clean(dist_invchi2tail(a, p), "invchi2tail", a, p, 0);
        }
    }
}
