// Probability distributions built on the special functions: chi-squared,
// gamma, F, Student t, beta and binomial, their inverses, the noncentral
// chi-squared, beta and F, and the absolute-moment function.
//
// Failure is ".".  The searches pump messages at the poll rate and give "."
// on a pending Break; each search also stops when the bisection can no longer
// make progress, so that a probability outside what the function reaches
// gives "." instead of looping.
#include <algorithm>
#include <cmath>

#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/expr/mathfn.h"
#include "zanto/expr/specialfn.h"
#include "root_finder.h"

namespace {

constexpr double MISS = MATH_MISSING;
// The comparison is negated so that NaN, which compares false with everything, counts as missing
// along with MISS and values above it. Negative infinity passes, which is why fix() also tests for
// finiteness.
inline bool miss(double x) { return !(x < MISS) || std::isnan(x); }
constexpr double PI = 3.14159265358979323846;

// The poll's result is dropped; callers read break_rc afterwards to learn whether to stop.
inline void pump_outer() { (void)brk_poll(); }

inline double fix(double r) { return (miss(r) || !std::isfinite(r)) ? MISS : r; }

// The searches' poll: the message pump, then the Break test.
bool poll()
{
    pump_outer();
    return break_rc != 0;
}

// The coarse and fine bisection shared by the inverse F tail, noncentral beta
// and noncentral F: f decreasing (increasing false) or increasing.
double bisect_coarse_fine(double lo, double hi, double p, bool increasing, double (*f)(double, const double*),
                          const double* par)
{
    // The direction must agree with how f moves as x grows: upper tails fall, cumulative
    // probabilities rise. par carries the fixed parameters, so one plain function pointer serves
    // each distribution.
    const root::rules r{.tol = 1e-06,
                        .dir = increasing ? root::side::rising : root::side::falling,
                        .stop = root::stall::fail,
                        .fine = 1e-15};
    return fix(root::bisect(
        lo, hi, p, r, [&](double x) { return f(x, par); }, poll));
}

}  // namespace

// ---- chi-squared and gamma ---------------------------------------------------------

double dist_chi2(double x, double df)
{
    if (miss(x) || miss(df) || df <= 0)
        return MISS;
    if (x < 0)
        return 0;
    // Chi-squared with df degrees of freedom is a gamma with shape df/2 and scale 2. With df = 2
    // and x = 2 this is P(1, 1) = 1 - exp(-1), about 0.632.
    return math_gammap(df / 2, x / 2);
}

double dist_chi2tail(double x, double df)
{
    if (miss(x) || miss(df) || df <= 0)
        return MISS;
    if (x < 0)
        return 1;
    // Asks for the upper tail directly; subtracting the lower one from 1 would round a tail below
    // about 1e-16 to 0.
    return math_gammaq(df / 2, x / 2);
}

double dist_invchi2(double df, double p)
{
    if (miss(df) || miss(p))
        return MISS;
    // Solves on the gamma scale and doubles the result to return to chi-squared. The missing test
    // comes first because doubling the missing code would turn it into some other value.
    double r = math_invgammap(df / 2, p);
    return miss(r) ? MISS : 2 * r;
}

double dist_invchi2tail(double df, double q)
{
    if (miss(df) || miss(q))
        return MISS;
    double r = math_invgammaq(df / 2, q);
    return miss(r) ? MISS : 2 * r;
}

double dist_invchi(double df, double q)
{
    if (miss(df) || miss(q))
        return MISS;
    // q is an upper-tail probability, converted here to a lower one. Unlike in dist_invchi2tail, a
    // q below about 1e-16 is lost in 1 - q, which becomes exactly 1.
    double r = math_invgammap(df / 2, 1 - q);
    return miss(r) ? MISS : 2 * r;
}

double dist_gammaden(double a, double b, double g, double x)
{
    if (miss(a) || miss(b) || miss(g) || miss(x) || a <= 0 || b <= 0)
        return MISS;
    if (x < g)
        return 0;
    // At the origin g the density is unbounded for shape a below 1, equals 1/b for the exponential
    // case a = 1, and is 0 for larger shapes. Handling it here also keeps log(0) out of the
    // formula below.
    if (x == g)
        return a < 1 ? MISS : a == 1 ? 1 / b : 0;
    double la = math_lngamma(a);
    if (miss(la))
        return MISS;
    // The factors are combined as logarithms and exponentiated once, because Gamma(a) alone
    // overflows a double for a above about 171.
    return fix(math_exp((a - 1) * std::log(x - g) - la - a * std::log(b) - (x - g) / b));
}

// ---- F ---------------------------------------------------------------------------------

double dist_ftail(double f, double df1, double df2)
{
    if (miss(df1) || miss(df2) || df1 <= 0 || df2 <= 0 || miss(f))
        return MISS;
    if (f <= 0)
        return 1;
    // The F tail is an incomplete beta with the degrees of freedom swapped and halved. With df1 =
    // df2 = 2 and f = 3 the argument is 2 / (2 + 6) = 0.25, and so is the tail.
    return math_ibeta(df2 / 2, df1 / 2, df2 / (df2 + f * df1));
}

double dist_fcdf(double f, double df1, double df2)
{
    if (miss(df1) || miss(df2) || df1 <= 0 || df2 <= 0 || miss(f))
        return MISS;
    if (f <= 0)
        return 0;
    // The last argument is one minus the one dist_ftail passes, formed directly to avoid the
    // rounding of a subtraction. For df1 = df2 = 2 and f = 3 it is 6 / 8 = 0.75.
    return math_ibetac_core(df2 / 2, df1 / 2, df1 * f / (df2 + df1 * f));
}

double dist_fden(double df1, double df2, double f)
{
    if (miss(df1) || miss(df2) || miss(f) || df1 <= 0 || df2 <= 0)
        return MISS;
    if (f < 0)
        return 0;
    double d = df1 / 2, e = df2 / 2;
    double l1 = math_lngamma(d + e), l2 = math_lngamma(d), l3 = math_lngamma(e);
    if (miss(l1) || miss(l2) || miss(l3))
        return MISS;
    // c gathers the factors that do not depend on f, and is also the density's limit at f = 0 when
    // df1 is 2.
    double c = math_exp(d * std::log(d / e) + l1 - l2 - l3);
    if (miss(c))
        return MISS;
    // Near zero the density behaves like f to the power d - 1: unbounded for df1 below 2, c at
    // exactly 2, and 0 above. It must be settled before log(f) is taken.
    if (f == 0)
        return d < 1 ? MISS : d == 1 ? c : 0;
    double r = math_exp((d - 1) * std::log(f) - (d + e) * std::log1p(f * d / e));
    return miss(r) ? MISS : fix(c * r);
}

namespace {

// Adapters to the signature the searches expect: par[0] is df1 and par[1] is df2.
double ftail_at(double f, const double* par) { return dist_ftail(f, par[0], par[1]); }
double fcdf_at(double f, const double* par) { return dist_fcdf(f, par[0], par[1]); }

}  // namespace

double dist_invftail(double df1, double df2, double p)
{
    if (miss(p) || p <= 0 || p > 1)
        return MISS;
    const double par[2] = {df1, df2};
    double lo = 0, hi = 500;
    // Besides giving the tail at the first upper end, this call validates df1 and df2, which are
    // not tested in this function itself.
    double v = ftail_at(hi, par);
    if (miss(v))
        return MISS;
    // The whole distribution lies above 0, so a tail of 1 is met at f = 0. Testing this after the
    // evaluation lets bad degrees of freedom still give missing.
    if (p == 1)
        return 0;
    // While the tail w at the upper end is at least p, the root lies at or beyond that end. With
    // df1 = df2 = 1 the tail at 500 is about 0.028, so p = 0.01, whose root is near 4052, needs a
    // wider bracket.
    if (!root::widen(
            lo, hi, v, false, [p](double w) { return p <= w; }, [&](double x) { return ftail_at(x, par); }, poll))
        return MISS;
    return bisect_coarse_fine(lo, hi, p, false, ftail_at, par);
}

double dist_invf(double df1, double df2, double p)
{
    if (miss(p) || p <= 0 || p >= 1)
        return MISS;
    const double par[2] = {df1, df2};
    double lo = 0, hi = 500;
    double v = fcdf_at(hi, par);
    if (miss(v))
        return MISS;
    // The test is the mirror of the one in dist_invftail, because the cumulative probability
    // rises: p >= w means that the root is not yet below the upper end.
    if (!root::widen(
            lo, hi, v, false, [p](double w) { return p >= w; }, [&](double x) { return fcdf_at(x, par); }, poll))
        return MISS;
    const root::rules r{.tol = 1e-06,
                        .dir = root::side::rising,
                        .stop = root::stall::exponent,
                        .steps = 55,
                        .fine = 1.1102230246251565e-16};
    return fix(root::bisect(
        lo, hi, p, r, [&](double x) { return fcdf_at(x, par); }, poll));
}

// ---- Student t ---------------------------------------------------------------------------

double dist_tden(double df, double t)
{
    if (miss(df) || miss(t) || df <= 0)
        return MISS;
    double e = df / 2;
    double l1 = math_lngamma(e + 0.5), l2 = math_lngamma(e);
    if (miss(l1) || miss(l2))
        return MISS;
    // The normalizing constant is formed from log-gamma differences, so large df does not overflow
    // the two gamma values.
    double c = math_exp(l1 - l2 - std::log(df * PI) / 2);
    if (miss(c))
        return MISS;
    double t2 = t * t;
    if (t2 == 0)
        return c;
    double r = math_exp((e + 0.5) * std::log1p(t2 / df));
    if (miss(r) || r == 0)
        return MISS;
    return fix(c / r);
}

double dist_tprob(double t, double df)
{
    if (miss(t) || miss(df) || df <= 0)
        return MISS;
    // Two-sided probability of a value at least as far from 0 as t; the sign of t vanishes in the
    // square. With df = 1 and t = 1 it is 0.5.
    return math_ibeta(df / 2, 0.5, df / (df + t * t));
}

double dist_ttail(double t, double df)
{
    if (miss(t) || miss(df) || df <= 0)
        return MISS;
    double g = math_ibeta(df / 2, 0.5, df / (df + t * t));
    if (miss(g))
        return MISS;
    // g covers both tails, so half of it lies beyond |t|. With df = 1, t = 1 gives 0.25 and t = -1
    // gives 0.75.
    return t > 0 ? g / 2 : 1 - g / 2;
}

double dist_invttail(double p, double df)
{
    if (miss(df) || df <= 0 || miss(p) || p <= 0 || p >= 1)
        return MISS;
    // The square of a t variable is F with 1 and df degrees of freedom, so the smaller tail is
    // doubled and inverted there. For p = 0.975 the F tail is 0.05, and the sign is restored at
    // the end.
    double f = dist_invftail(1, df, p < 0.5 ? 2 * p : 2 * (1 - p));
    if (miss(f) || f < 0)
        return MISS;
    if (f == 0)
        return 0;  // p = 0.5: 0, not -0
    return p < 0.5 ? std::sqrt(f) : -std::sqrt(f);
}

double dist_invt(double p, double df)
{
    if (miss(p) || miss(df))
        return MISS;
    // p is the central probability between -t and t, so the result is never negative. The range of
    // p and df is enforced by dist_invftail: p = 0 becomes a tail of 1 and gives 0, while p = 1
    // gives missing.
    double f = dist_invftail(1, df, 1 - p);
    if (miss(f) || f < 0)
        return MISS;
    return std::sqrt(f);
}

// ---- beta and binomial -------------------------------------------------------------------

double dist_betaden(double a, double b, double x)
{
    if (miss(a) || miss(b) || a <= 0 || b <= 0 || miss(x))
        return MISS;
    if (x < 0 || x > 1)
        return 0;
    double l1 = math_lngamma(a + b), l2 = math_lngamma(a), l3 = math_lngamma(b);
    if (miss(l1) || miss(l2) || miss(l3))
        return MISS;
    double g = l1 - l2 - l3;
    if (miss(g))
        return MISS;
    if (x > 0 && x < 1)
        return fix(math_exp((a - 1) * std::log(x) + g + (b - 1) * std::log1p(-x)));
    // At an endpoint only the exponent of the vanishing factor matters: a at x = 0, b at x = 1.
    // Below 1 the density is unbounded, above 1 it is 0, and at 1 the constant remains: a = 1, b =
    // 3, x = 0 gives 3.
    double s = x == 0 ? a : b;
    if (s < 1)
        return MISS;
    return s == 1 ? fix(math_exp(g)) : 0;
}

double dist_binomial(double n, double k, double pi)
{
    if (miss(n) || n <= 0 || miss(k) || miss(pi) || pi < 0 || pi > 1)
        return MISS;
    if (k <= 0)
        return 1;
    if (n < k)
        return 0;
    // This is the probability of k or more successes, not of k or fewer. With n = 2, k = 1 and pi
    // = 0.5 it is 0.75. Here n and k are used without truncation, unlike in dist_invbinomial.
    return math_ibeta(k, n - k + 1, pi);
}

double dist_invbinomial(double n, double k, double p)
{
    if (miss(n) || miss(k) || miss(p))
        return MISS;
    // Truncation comes before the range checks, so n = 0.5 becomes 0 and is rejected.
    n = math_trunc(n);
    k = math_trunc(k);
    if (p <= 0 || p >= 1 || n <= 0 || k < 0 || k > n)
        return MISS;
    // The two halves solve different equations. Up to 0.5 the result is the pi for which k or more
    // successes have probability p; above 0.5 it is the pi for which more than k have probability
    // p.
    if (p <= 0.5) {
        if (k == 0)
            return 0;
        // With k = n the equation is pi^n = p, solved in closed form: n = 10 and p = 0.025 give
        // about 0.6915.
        if (k == n)
            return fix(math_exp(std::log(p) / n));
        return math_invibeta(k, n - k + 1, p);
    }
    // With k = 0 the equation is (1 - pi)^n = 1 - p: n = 10 and p = 0.975 give about 0.3085.
    if (k == 0)
        return fix(1 - math_exp(std::log(1 - p) / n));
    if (k == n)
        return 1;
    return math_invibeta(k + 1, n - k, p);
}

// ---- noncentral chi-squared ---------------------------------------------------------------

double dist_nchi2(double df, double lambda, double x)
{
    if (miss(df) || miss(x) || std::isnan(lambda) || lambda < 0)
        return MISS;
    if (x < 0)
        return 0;
    // Only whole df from 1 to 200 are accepted, with a relative slack of 1e-05: 5.00001 is taken
    // as 5, while 2.5 gives missing.
    double n = math_round(df, 1);
    if (n < 1 || std::fabs((n - df) / n) >= 1e-05 || n > 2147483647.0 || n > 200 || !(lambda <= 1000))
        return MISS;
    if (x == 0)
        return 0;
    double l = x / 2;
    // Every term of the series is scaled by exp(-x/2). Once that underflows to 0 the sum would
    // come out as 0 far in the upper tail, so 1 is returned instead.
    double el = math_exp(-l);
    if (el == 0)
        return 1;
    int N = static_cast<int>(n);
    double A;
    // Both branches build A = l^(n/2) exp(-l) / Gamma(n/2 + 1). The even case multiplies in l/i;
    // the odd one starts from Gamma(1/2) = sqrt(pi) and uses half-integer steps. For n = 4 and l =
    // 3, A is exp(-3) * 3 * 1.5.
    if (N % 2 == 0) {
        A = el;
        for (int i = 1; i <= N / 2; i++)
            A *= l / i;
    } else {
        A = el / std::sqrt(PI * l);
        for (int i = 1; i <= (N + 1) / 2; i++)
            A *= l / (i - 0.5);
    }
    double v = lambda / 2;
    // B is the Poisson weight with mean lambda/2 and w its running total. Each central probability
    // is itself a sum of the later A terms, so exchanging the two sums leaves a single sum of A *
    // w.
    double w = math_exp(-v), B = w, sum = w * A;
    double jmax = std::trunc(std::max(x, lambda));
    for (int j = 1; j <= 10000; j++) {
        A *= l / (n / 2 + j);
        B *= v / j;
        w += B;
        sum += A * w;
        // The terms can grow before they shrink, so a small one ends the loop only once j is past
        // both x and lambda.
        if (j > jmax && A * w < 1e-10)
            return fix(sum);
    }
    return MISS;
}

double dist_invnchi2(double df, double lambda, double p)
{
    if (miss(p) || p < 0 || p >= 1)
        return MISS;
    // Evaluating at 720 validates df and lambda before the p = 0 shortcut, and then decides which
    // half of the range, 0 to 720 or 720 to 1440, is searched.
    double g = dist_nchi2(df, lambda, 720);
    if (miss(g))
        return MISS;
    if (p == 0)
        return 0;
    double lo = 0, hi = 720;
    if (g < p) {
        lo = 720;
        hi = 1440;
        // Beyond the search range the tolerance cannot be met: ".".
        double top = dist_nchi2(df, lambda, 1440);
        if (miss(top) || p - top > 1e-05)
            return MISS;
    }
    if (std::fabs(g - p) <= 1e-05)
        return 720;
    const root::rules r{.tol = 1e-05, .dir = root::side::rising, .stop = root::stall::fail};
    return root::bisect(
        lo, hi, p, r, [&](double x) { return dist_nchi2(df, lambda, x); }, poll);
}

double dist_npnchi2(double df, double x, double p)
{
    if (miss(p) || miss(x) || miss(df) || p <= 0 || p >= 1 || x <= 0)
        return MISS;
    // For fixed x the probability falls as lambda grows, so h at the largest lambda, 1000, is the
    // least value reachable and c at lambda = 0 the greatest.
    double h = dist_nchi2(df, 1000, x);
    if (miss(h))
        return MISS;
    double n = math_round(df, 1);
    double t = dist_chi2tail(x, n);
    if (miss(t))
        return MISS;
    double c = 1 - t;
    // Tested before the range check, so a p that exceeds c only by rounding gives lambda = 0 and
    // not missing.
    if (std::fabs(c - p) <= 1e-06)
        return 0;
    if (p < h || p > c)
        return MISS;
    const root::rules r{.tol = 1e-06, .dir = root::side::falling, .stop = root::stall::fail};
    return root::bisect(
        0, 1000, p, r, [&](double lambda) { return dist_nchi2(n, lambda, x); }, poll);
}

// ---- noncentral beta and F -----------------------------------------------------------------

double dist_nibeta(double a, double b, double lambda, double x)
{
    if (miss(a) || miss(b) || miss(lambda) || miss(x) || a <= 0 || b <= 0 || lambda < 0)
        return MISS;
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;  // x = 1, and beyond it the limit of the mixture
    // The mixture below takes log(lambda / 2), so the central case has to leave here.
    if (lambda == 0)
        return math_ibeta(a, b, x);
    if (lambda > 1000)
        return MISS;
    // The result is a Poisson mixture, with mean r, of central beta probabilities. Summation
    // starts at j, where the weight peaks, and moves outward. With lambda = 200, r is 100, the
    // backward pass goes down to 36 and the forward limit E is 1640.
    double r = lambda / 2;
    double z = dist_invnormal(1 - 1e-10);
    double sr = std::sqrt(r);
    double j = std::trunc(r);
    double wlo = std::trunc(r - z * sr);
    if (wlo < 0)
        wlo = 0;
    double E = std::trunc(r + z * sr) * 10 + 10;
    double lj = math_lngamma(j + 1);
    double l1 = math_lngamma(a + j + b), l2 = math_lngamma(a + j + 1), l3 = math_lngamma(b);
    if (miss(lj) || miss(l1) || miss(l2) || miss(l3))
        return MISS;
    double pj = std::exp(j * std::log(r) - r - lj);
    double Ij = math_ibeta(a + j, b, x);
    if (miss(Ij))
        return MISS;
    // tj is the difference between the incomplete beta at a + j and at a + j + 1. With it, both
    // passes step from one shape to the next by recurrence instead of calling math_ibeta each
    // time.
    double tj = std::exp(b * std::log1p(-x) + (a + j) * std::log(x) + l1 - l2 - l3);
    double sum = pj * Ij, W = pj;
    // Backward from j.
    double t = tj, I = Ij, p = pj;
    for (double i = j - 1; i >= wlo; i--) {
        // t must be moved to index i before it is added: the probability at i is the one at i + 1
        // plus the difference at i.
        t = t * (a + i + 1) / (x * (a + b + i));
        I = I + t;
        p = p * (i + 1) / r;
        sum += p * I;
        W += p;
    }
    // Forward from j.
    t = tj;
    I = Ij;
    p = pj;
    for (double i = j + 1; i <= E && W < 1 - 1e-10; i++) {
        if (t > I)
            break;
        I = I - t;
        t = t * x * (a + b + i - 1) / (a + i);
        p = p * r / i;
        sum += p * I;
        W += p;
        pump_outer();
        if (break_rc)
            return MISS;
    }
    return fix(std::min(sum, 1.0));
}

double dist_nbetaden(double a, double b, double lambda, double x)
{
    if (miss(a) || miss(b) || miss(lambda) || miss(x) || a <= 0 || b <= 0 || lambda < 0)
        return MISS;
    if (x <= 0 || x >= 1)
        return 0;
    if (lambda == 0)
        return dist_betaden(a, b, x);
    if (lambda > 1000)
        return MISS;
    double v = lambda / 2;
    double z = dist_invnormal(1 - 1e-10);
    double limit = std::trunc(std::sqrt(v) * z + v) * 10 + 10;
    double c = dist_betaden(a, b, x);
    if (miss(c))
        return MISS;
    // This sum runs upward from i = 0. The limit of 1000 on lambda keeps the first weight at
    // exp(-500) or more, about 7e-218, still well within a double's range.
    double q = std::exp(-v), W = q, sum = q * c;
    for (double i = 1; i <= limit && W < 1 - 1e-10; i++) {
        // Raising the first shape by one multiplies the central density by x * (a + b + i - 1) /
        // (a + i - 1), so the density is evaluated in full only once.
        c = c * x * (a + b + i - 1) / (a + i - 1);
        q = q * v / i;
        sum += c * q;
        W += q;
        pump_outer();
        if (break_rc)
            return MISS;
    }
    return fix(sum);
}

double dist_nftail(double df1, double df2, double lambda, double f)
{
    if (miss(df1) || miss(df2) || miss(lambda) || miss(f) || df1 <= 0 || df2 <= 0 || lambda < 0)
        return MISS;
    if (f <= 0)
        return 1;
    double c = dist_nibeta(df1 / 2, df2 / 2, lambda, df1 * f / (df2 + df1 * f));
    if (miss(c) || c < 0 || c > 1)
        return MISS;
    return 1 - c;
}

double dist_nfden(double df1, double df2, double lambda, double f)
{
    if (miss(df1) || miss(df2) || miss(lambda) || miss(f) || df1 <= 0 || df2 <= 0 || lambda < 0)
        return MISS;
    if (f < 0)
        return 0;
    // The F value maps to the beta value y / (1 + y), and the return line multiplies by the
    // derivative of that mapping. With df1 = df2 = 2, lambda = 0 and f = 1 the beta density is 1
    // and the result 0.25.
    double y = f * df1 / df2;
    double d = dist_nbetaden(df1 / 2, df2 / 2, lambda, y / (1 + y));
    if (miss(d))
        return MISS;
    return fix(d * (df1 / df2) / ((1 + y) * (1 + y)));
}

namespace {

double nibeta_at(double x, const double* par) { return dist_nibeta(par[0], par[1], par[2], x); }
double nftail_at(double f, const double* par) { return dist_nftail(par[0], par[1], par[2], f); }

}  // namespace

double dist_invnibeta(double a, double b, double lambda, double p)
{
    if (miss(p) || p <= 0 || p >= 1)
        return MISS;
    const double par[3] = {a, b, lambda};
    // The interval from 0 to 1 is the whole support, so no widening is needed.
    return bisect_coarse_fine(0, 1, p, true, nibeta_at, par);
}

double dist_invnftail(double df1, double df2, double lambda, double p)
{
    if (miss(p) || p <= 0 || p >= 1 || miss(df1) || miss(lambda) || df1 <= 0)
        return MISS;
    const double par[3] = {df1, df2, lambda};
    // The first upper end is twice the mean of the numerator over its degrees of freedom: df1 = 4
    // and lambda = 8 give 6. df1 is checked beforehand because it divides here; df2 is checked by
    // the evaluation that follows.
    double lo = 0, hi = 2 * (df1 + lambda) / df1;
    double v = nftail_at(hi, par);
    if (miss(v))
        return MISS;
    if (!root::widen(
            lo, hi, v, false, [p](double w) { return p <= w; }, [&](double x) { return nftail_at(x, par); }, poll))
        return MISS;
    return bisect_coarse_fine(lo, hi, p, false, nftail_at, par);
}

// ---- absolute moments ------------------------------------------------------------------------

double dist_eabsk_series(double mu, double k)
{
    double L = math_lngamma(1 + k);
    if (miss(L))
        return MISS;
    double sum = 0;
    for (int i = 0; i < 1000; i++) {
        double e = (k - i) / 2 + 1;
        double re = std::round(e);
        // At zero and negative integers Gamma has a pole, so its reciprocal, and with it the term,
        // is 0. For k = 2 this skips i = 4, 6 and so on.
        if (math_reldif(re, e) < 1e-12 && re <= 0)
            continue;
        double lg = math_lngamma(e), lf = math_lnfactorial(i);
        if (miss(lg) || miss(lf))
            return MISS;
        // 1/Gamma(e) keeps the sign of Gamma(e) for negative e.
        double sg = math_gamma(e) < 0 ? -1.0 : 1.0;
        double den = std::pow(2.0, e) * std::exp(lg + lf - L) * sg;
        double num = std::pow(-mu, i);
        if (!std::isfinite(den) || !std::isfinite(num) || den == 0)
            return MISS;
        double term = num / den;
        double ns = sum + term;
        // A zero partial sum is refused because the convergence test divides by it.
        if (!std::isfinite(term) || ns == 0)
            return MISS;
        double rel = term / ns;
        if (!std::isfinite(rel))
            return MISS;
        sum = ns;
        if (!(std::fabs(rel) > 1e-14))
            return sum;
    }
    return MISS;
}

double dist_eabsk(double m, double s, double k)
{
    if (miss(m) || miss(s) || miss(k) || s <= 0 || k < 0)
        return MISS;
    if (k == 0)
        return 1;
    double mu = m / s;
    if (!std::isfinite(mu))
        return MISS;
    double s1 = dist_eabsk_series(mu, k), s2 = dist_eabsk_series(-mu, k);
    if (miss(s1) || miss(s2))
        return MISS;
    // Scaling by s leaves a unit-variance problem with mean m / s, and s^k restores the units: m =
    // 0, s = 3 and k = 2 give 9 * (0.5 + 0.5) = 9.
    return fix(std::pow(s, k) * (s1 + s2));
}
