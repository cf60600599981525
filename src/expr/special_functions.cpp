// Special functions: rounding helpers, the gamma family, the regularised
// incomplete gamma and beta functions with their inverses, the Gauss
// hypergeometric function and the polynomial recurrence X_n(c).
//
// Every failure is the value "."; the long loops pump messages through the
// shared iteration counter and give "." on a pending Break.
#include <algorithm>
#include <cmath>

#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/expr/mathfn.h"
#include "zanto/expr/specialfn.h"
#include "root_finder.h"

namespace {

constexpr double MISS = MATH_MISSING;
// Written as a negated comparison so that NaN, for which every comparison is false, counts as
// missing too. Negative infinity still passes as a number here, which is why fix() also tests for
// finiteness.
inline bool miss(double x) { return !(x < MISS); }
constexpr double PI = 3.14159265358979323846;
// 2^-53, half the spacing of doubles at 1.
constexpr double EPS53 = 1.1102230246251565e-16;
// Gamma overflows a double just above this argument, so a + b must stay below it where gamma
// ratios are formed directly.
constexpr double MAXGAM = 171.6243769563027;
constexpr double MAXLOG = 709.782712893384;
constexpr double MINLOG = -708.3964185322641;
// 2^63 and, below, 2^-63. Scaling by powers of two is exact, so the continued fraction loses no
// digits when it is rescaled.
constexpr double BIG = 9.223372036854776e+18;
constexpr double BIGINV = 1.0842021724855044e-19;

// One iteration of a pumping loop: the bisections count at `pollrate`, the
// series at ten times it.  The loops test break_rc themselves.
inline void pump_outer() { (void)brk_poll(); }
inline void pump_inner() { (void)brk_poll10(); }

inline double fix(double r) { return (miss(r) || !std::isfinite(r)) ? MISS : r; }

}  // namespace

// ---- rounding and polynomials ------------------------------------------------

double math_abs(double x) { return miss(x) ? x : (x >= 0 ? x : -x); }
// The sign comes from a comparison, not from the sign bit: y = -0.0 gives a positive result,
// unlike std::copysign.
double math_copysign(double x, double y) { return y >= 0 ? std::fabs(x) : -std::fabs(x); }

double math_trunc(double x)
{
    if (miss(x))
        return x;
    double f = std::floor(x);
    // floor moves negative fractions away from zero, so they are stepped back by one: -2.5 floors
    // to -3 and becomes -2, while -3 equals its floor and stays.
    return (f >= 0 || x == f) ? f : f + 1;
}

double math_ceil(double x)
{
    if (miss(x))
        return x;
    double f = std::floor(x);
    // A negative fraction is settled here, since its floor plus one is already the ceiling: -2.5
    // gives -3, then -2. The last line adds one for positive fractions alone, so 2.5 gives 3.
    if (f < 0 && x != f)
        f += 1;
    return (x == f || x <= 0) ? f : f + 1;
}

// Coefficients run from the highest power down. n is the degree, so c must hold n + 1 entries.
double math_horner(double x, const double* c, int n)
{
    double r = c[0];
    for (int i = 1; i <= n; i++)
        r = r * x + c[i];
    return r;
}

// The same scheme for a polynomial whose leading coefficient is an implied 1: n is still the
// degree, but c holds just n entries.
double math_horner1(double x, const double* c, int n)
{
    double r = x + c[0];
    for (int i = 1; i < n; i++)
        r = r * x + c[i];
    return r;
}

// ---- gamma family --------------------------------------------------------------

double math_lngamma(double x)
{
    // A serves the asymptotic series for x from 13 up to 1000; B over C is the rational
    // approximation used once the argument has been shifted into [2, 3).
    static const double A[] = {0.0008116141674705085, -0.0005950619042843014, 0.0007936503404577169,
                               -0.002777777777300997, 0.08333333333333319};
    static const double B[] = {-1378.2515256912086, -38801.631513463784, -331612.9927388712,
                               -1162370.974927623,  -1721737.0082083966, -853555.6642457654};
    static const double C[] = {-351.81570143652345, -17064.210665188115, -220528.59055385445,
                               -1139334.4436798252, -2532523.0717758294, -2018891.4143353277};
    if (miss(x) || x < -2147483648.0 || std::isnan(x))
        return MISS;
    if (x == 1 || x == 2)
        return 0;
    // Reflection for far negative x: with q = -x, |Gamma(x)| = pi / (q |sin(pi q)| Gamma(q)). The
    // recursion gets a positive argument, so it goes one level deep. A whole q is a pole and gives
    // ".".
    if (x < -34) {
        double q = -x;
        double w = math_lngamma(q);
        if (miss(w) || std::floor(q) == q)
            return MISS;
        // z becomes the distance from q to the nearest whole number, which leaves |sin(pi q)|
        // unchanged and keeps the sine's argument within [0, pi/2]. For q = 40.75 it is 0.25.
        double z = q - std::floor(q);
        if (z > 0.5)
            z = std::floor(q) + 1 - q;
        double s = q * math_sin(PI * z);
        if (miss(s) || s == 0)
            return MISS;
        return fix(1.1447298858494002 - math_ln(s) - w);
    }
    // Gamma(x + 1) = x Gamma(x) moves the argument into [2, 3) while z collects the factors. For x
    // = 4.5, u goes 3.5, 2.5 and z = 3.5 * 2.5 = 8.75, leaving ln 8.75 + ln Gamma(2.5).
    if (x < 13) {
        double z = 1, p = 0, u = x;
        while (u >= 3) {
            p -= 1;
            u = x + p;
            z *= u;
        }
        // Upward shift for small and negative x, dividing instead of multiplying. A whole x at or
        // below zero reaches u == 0, the pole. Negative factors can make z negative, so its
        // absolute value is taken below and math_gamma restores the sign.
        while (u < 2) {
            if (u == 0)
                return MISS;
            z /= u;
            p += 1;
            u = x + p;
        }
        if (u == 2)
            return fix(math_ln(std::fabs(z)));
        double t = x + p - 2;
        return fix(math_ln(std::fabs(z)) + t * math_horner(t, B, 5) / math_horner1(t, C, 6));
    }
    if (x > 2.556348e+305)
        return MISS;
    // From about 1.28e305 on ln|Gamma(x)| itself is at or above ".": fix()
    // gives "." for it, as for any result there.
    double q = (x - 0.5) * std::log(x) - x + 0.9189385332046728;
    // The first correction, 1/(12x), is below 1e-9 here, while q is already about 1.7e9, where
    // doubles lie about 2e-7 apart. Adding it would change nothing.
    if (x > 100000000)
        return fix(q);
    double p = 1 / (x * x);
    if (x >= 1000)
        return fix(q + ((0.0007936507936507937 * p - 0.002777777777777778) * p + 0.08333333333333333) / x);
    return fix(q + math_horner(p, A, 4) / x);
}

// Exponentiates ln|Gamma(x)|, which has lost the sign, and puts the sign back for negative x.
double math_gamma(double x)
{
    if (miss(x))
        return MISS;
    double l = math_lngamma(x);
    if (miss(l))
        return MISS;
    double r = math_exp(l);
    if (miss(r))
        return MISS;
    if (x >= 0)
        return r;
    // Gamma changes sign at each pole, so the parity of floor(x) decides: -0.5 gives n = 1 and a
    // negative value, -1.5 gives n = 2 and a positive one.
    int32_t n = math_iround(-std::floor(x));
    return (n % 2) ? -r : r;
}

// Arguments up to 10 are brought into [0.5, 1.5] by reflection or by the recurrence psi(x + 1) =
// psi(x) + 1/x, where a series around 1 is summed. Larger ones use the asymptotic series directly.
double math_digamma(double x)
{
    static const double Z[] = {0.036927755143, 0.008349277382, 0.002008392826, 0.000494188604,
                               0.000122713348, 3.0588236e-05,  7.637198e-06,   1.908213e-06};
    if (miss(x) || std::isnan(x) || x == 0)
        return MISS;
    if (x < 0 && (x == math_trunc(x) || x < -10000000))
        return MISS;
    // Reflection psi(x) = psi(1 - x) - pi / tan(pi x). Since 1 - x is above 0.5, the inner call
    // does not reflect again.
    if (x < 0.5) {
        double r = math_digamma(1 - x);
        double t = math_tan(PI * x);
        if (miss(r) || miss(t) || t == 0)
            return MISS;
        return fix(r - PI / t);
    }
    if (x <= 1.5) {
        // Close to 1 the general formula below subtracts two terms that both grow like 0.5/d, and
        // at d = 0 it would divide by zero. A short expansion in d takes over there.
        double d = x - 1;
        if (std::fabs(d) <= 0.001)
            return d * (0.644934066848 - d * (0.20205690316 - d * 0.082323233711)) + (d / x - 0.5772156649015329);
        double t = math_tan(PI * d);
        if (miss(t) || t == 0)
            return MISS;
        double d2 = d * d, s = 0, pw = d2;
        for (int k = 0; k < 8; k++) {
            // pw is multiplied before it is used, so the first coefficient goes with d^4; the d^2
            // term is written out in the return line.
            pw *= d2;
            s += Z[k] * pw;
        }
        return 0.5 / d + (1 - 0.5772156649015329) - 0.5 * PI / t - 1 / (1 - d2) - 0.20205690316 * d2 - s;
    }
    if (x < 2.5) {
        double r = math_digamma(x - 1);
        return miss(r) ? MISS : r + 1 / (x - 1);
    }
    if (x <= 10) {
        // y lands in [1, 2) and the recurrence is summed back up. For x = 4.25, n = 4 and y =
        // 1.25, and 1/1.25 + 1/2.25 + 1/3.25 is added to psi(1.25). A y above 1.5 takes one more
        // step through the branch above.
        int n = static_cast<int>(x);
        double y = x - (n - 1);
        double r = math_digamma(y);
        if (miss(r))
            return MISS;
        for (int i = 0; i <= n - 2; i++)
            r += 1 / (y + i);
        return r;
    }
    double w = 1 / (x * x);
    return std::log(x) - 0.5 / x -
           0.083333333333 * w * (1 - w * (0.1 - w * (0.047619047619 - w * (0.05 - w * 0.090909090909))));
}

// The derivative of math_digamma, with the same division of the axis. Below 1e-153 in magnitude it
// gives ".", since 1/x^2 would exceed 1e306.
double math_trigamma(double x)
{
    static const double Y[] = {0.20205690316, 0.073855510287, 0.025047832146, 0.008033571304, 0.00247094302,
                               0.00073628008, 0.00021411765,  6.1097581e-05,  1.7173914e-05};
    if (miss(x) || std::isnan(x) || std::fabs(x) < 1e-153)
        return MISS;
    if (x < 0 && (x == math_trunc(x) || x < -10000000))
        return MISS;
    // Reflection: the values at x and 1 - x add up to (pi / sin(pi x))^2.
    if (x < 0.5) {
        double s = math_sin(PI * x);
        double r = math_trigamma(1 - x);
        if (miss(s) || s == 0 || miss(r))
            return MISS;
        double q = PI / s;
        return fix(q * q - r);
    }
    if (x <= 1.5) {
        double d = x - 1;
        if (std::fabs(d) <= 0.001)
            return 1 / (x * x) + 0.644934066848 - d * (0.404113806319 - d * (0.246969701133 - d * 0.147711020573));
        double s = math_sin(PI * d);
        if (miss(s) || s == 0)
            return MISS;
        double q = PI / s, d2 = d * d, sum = 0, pw = d;
        // The odd part of the series: pw starts at d and gains d^2 per term, so the powers are d,
        // d^3, d^5 and so on.
        for (int k = 0; k < 9; k++) {
            sum += 2 * Y[k] * pw;
            pw *= d2;
        }
        return 0.5 * q * q - 2 * d / ((1 - d2) * (1 - d2)) - 0.5 / d2 - sum;
    }
    if (x < 2.5) {
        double r = math_trigamma(x - 1);
        return miss(r) ? MISS : r - 1 / ((x - 1) * (x - 1));
    }
    if (x <= 10) {
        // For x = 4.25 this evaluates at 1.25 and subtracts 1/3.25^2, 1/2.25^2 and 1/1.25^2, the
        // recurrence for the derivative.
        int n = static_cast<int>(x);
        double r = math_trigamma(x - (n - 1));
        if (miss(r))
            return MISS;
        for (int i = 1; i <= n - 1; i++)
            r -= 1 / ((x - i) * (x - i));
        return r;
    }
    double w = 1 / x, v = w * w;
    return w *
           ((1 - v * (0.2 - v * (0.142857142857 - v * (0.2 - v * 0.454545454545)))) * 0.166666666667 * v + 1 + 0.5 * w);
}

double math_lnfactorial(double n)
{
    if (miss(n) || std::isnan(n))
        return MISS;
    // n need only be whole to a relative 1e-5, so the permitted fraction grows with n: 3.001 is
    // refused, 100000.5 is accepted and rounded.
    double r = math_round(n, 1);
    if (std::fabs(r - n) / std::max(r, 1.0) >= 1e-05 || r < 0)
        return MISS;
    if (r == 0)
        return 0;
    // 166! is about 9e297 and still fits a double, so the product below cannot overflow. Beyond
    // that the logarithm is computed directly.
    if (r > 166)
        return math_lngamma(r + 1);
    double p = 1;
    for (int i = 2; i <= static_cast<int>(r); i++)
        p *= i;
    return std::log(p);
}

// Multiplies the coefficient up factor by factor instead of dividing factorials, which would
// overflow much earlier. K > N gives ".", not 0.
double math_comb(double n, double k)
{
    if (miss(n) || miss(k) || std::isnan(n) || std::isnan(k))
        return MISS;
    double N = math_round(n, 1), K = math_round(k, 1);
    if (std::fabs(N - n) / std::max(N, 1.0) >= 1e-05 || std::fabs(K - k) / std::max(K, 1.0) >= 1e-05)
        return MISS;
    if (N < 0 || K < 0 || K > N)
        return MISS;
    if (N == 0)
        return 1;
    // C(N, K) = C(N, N - K), so the smaller of the two sets the number of steps.
    double v = std::min(K, N - K);
    if (v == 0)
        return 1;
    // A Stirling estimate of the logarithm turns down results beyond about 1e300 before a possibly
    // very long loop is entered.
    if (N > 1000) {
        double g = (N + 1) * std::log(N + 1) - (N + 1 - v) * std::log(N + 1 - v) - v * std::log(v) - 1;
        if (g > std::log(1e+300))
            return MISS;
    }
    double A = N - v + 1;
    // After step j, A is C(N - v + j, j), a whole number apart from rounding. For C(5, 2): A
    // starts at 4, and j = 2 gives 4 * 5 / 2 = 10.
    for (double j = 2; j <= v; j++) {
        A = A * (N - v + j) / j;
        if (!std::isfinite(A))
            return MISS;
    }
    // Rounding removes the small errors the divisions leave behind.
    return fix(math_round(A, 1));
}

// ---- incomplete gamma ------------------------------------------------------------

namespace {

// The loss-of-precision guard of the two evaluators.
inline bool lossguard(double z, double a, double x)
{
    // z is a small difference of terms about as large as a and x. When it is tiny against them,
    // its digits are mostly rounding error. With a + x near 2e13, z = 0.5 gives a ratio of 5e-14
    // and is refused. A z within 1e-13 of zero passes.
    return std::fabs(z) > 1e-13 && 2 * std::fabs(z) / (a + x + 2) < 1e-13;
}

// The density and its x-derivatives (what 0 to 2), common to both evaluators.
double gamma_density_part(double a, double x, double g, int what, bool series)
{
    double lx = std::log(x);
    // Logarithm of the density x^(a-1) e^-x / Gamma(a). g must be ln Gamma(a), which the callers
    // have already computed.
    double z = (a - 1) * lx - g - x;
    if ((!series || a >= 0.0001) && lossguard(z, a, x))
        return MISS;
    double f;
    // For a very small a in the series evaluator the three factors are exponentiated separately
    // and the loss guard is not applied.
    if (series && a < 0.0001) {
        double e1 = math_exp(-g), e2 = math_exp((a - 1) * lx), e3 = math_exp(-x);
        if (miss(e1) || miss(e2) || miss(e3))
            return MISS;
        f = e1 * e2 * e3;
    } else {
        f = math_exp(z);
        if (miss(f))
            return MISS;
    }
    double r;
    if (what == 0) {
        r = f;
    } else if (what == 1) {
        r = f * ((a - 1) / x - 1);
    } else {
        // what 2 differentiates the density by a, not by x: the logarithm of the density changes
        // with a at the rate ln x - psi(a).
        double ps = math_digamma(a);
        if (miss(ps))
            return MISS;
        r = f * (lx - ps);
    }
    return fix(r);
}

}  // namespace

// what selects the result: 0 to 2 the density and its derivatives, 3 and 4 the first and second
// derivative of P by a, 5 P itself. P is T * S, with T = x^a e^-x / Gamma(a + 1) and S the sum of
// x^n / ((a+1)...(a+n)). x must be positive.
double math_gammap_series(double a, double x, double g, int what)
{
    if (what <= 2)
        return gamma_density_part(a, x, g, what, true);
    double lx = std::log(x);
    double z = a * lx - g - x;
    if (a >= 0.0001 && lossguard(z, a, x))
        return MISS;
    double T;
    if (a < 0.0001) {
        // For tiny a, Gamma(a + 1) is taken directly, which avoids the division by a used in the
        // other branch.
        double l1 = math_lngamma(a + 1);
        if (miss(l1))
            return MISS;
        double e1 = math_exp(-l1), e2 = math_exp(a * lx), e3 = math_exp(x);
        if (miss(e1) || miss(e2) || miss(e3) || e3 == 0)
            return MISS;
        T = e1 * e2 / e3;
    } else {
        double e = math_exp(z);
        if (miss(e))
            return MISS;
        T = e / a;
    }
    double S = 1, S1 = 0, S2 = 0, t = 1, D = 0, E = 0;
    for (int n = 1;; n++) {
        if (n > 1500)
            return MISS;
        pump_inner();
        // D is the a-derivative of ln t and E the a-derivative of D, so the term's own derivatives
        // are D * t and (D * D + E) * t. Both must be updated before they are used for the current
        // term.
        double ak = 1 / (a + n);
        t *= x * ak;
        D -= ak;
        E += ak * ak;
        S += t;
        if (what >= 3 && what <= 4) {
            S1 += D * t;
            S2 += (D * D + E) * t;
        }
        if (std::fabs(t) < 1e-16 * std::fabs(S))
            break;
    }
    if (what == 5)
        return fix(T * S);
    double ps = math_digamma(a);
    if (miss(ps))
        return MISS;
    // L is the a-derivative of ln T; the results below are the product rule applied to T * S once
    // and twice.
    double L = lx - 1 / a - ps;
    if (what == 3)
        return fix(T * S1 + T * L * S);
    double tg = math_trigamma(a);
    if (miss(tg))
        return MISS;
    return fix(T * S2 + 2 * T * L * S1 + S * (T * L * L - T * (tg - 1 / (a * a))));
}

// Evaluates Q = V * A/B with V = x^a e^-x / Gamma(a) and A/B a continued fraction. The what codes
// match math_gammap_series, and 3 and 4 again mean derivatives of P, hence the minus signs at the
// returns.
double math_gammaq_cf(double a, double x, double g, int what)
{
    if (what <= 2)
        return gamma_density_part(a, x, g, what, false);
    double lx = std::log(x);
    double z = a * lx - g - x;
    if (lossguard(z, a, x))
        return MISS;
    double V = math_exp(z);
    if (miss(V))
        return MISS;
    // The prefactor has underflowed, so Q and its derivatives by a are reported as 0 without
    // running the fraction.
    if (V == 0)
        return 0;
    // Convergents A_n/B_n with their first and second a-derivatives.
    double A2 = 1, A1 = x + 1, B2 = x, B1 = x * (x + 2 - a);
    double dA2 = 0, dA1 = 0, dB2 = 0, dB1 = -x;
    double eA2 = 0, eA1 = 0, eB2 = 0, eB1 = 0;
    double prev = B1 != 0 ? A1 / B1 : 0;
    double prev1 = MISS, prev2 = MISS;
    double A = A1, B = B1, dA = dA1, dB = dB1, eA = eA1, eB = eB1;
    bool done = false;
    for (int n = 1; n <= 1500; n++) {
        pump_inner();
        double an = n * (a - 1 - n), bn = x + 2 - a + 2 * n;
        double dan = n, dbn = -1;
        A = bn * A1 + an * A2;
        B = bn * B1 + an * B2;
        // The recurrence for A and B differentiated by a. an and bn are linear in a, so their
        // second derivatives vanish, and the second-order lines gain just the doubled cross terms.
        dA = dbn * A1 + bn * dA1 + dan * A2 + an * dA2;
        dB = dbn * B1 + bn * dB1 + dan * B2 + an * dB2;
        eA = 2 * dbn * dA1 + bn * eA1 + 2 * dan * dA2 + an * eA2;
        eB = 2 * dbn * dB1 + bn * eB1 + 2 * dan * dB2 + an * eB2;
        A2 = A1;
        A1 = A;
        B2 = B1;
        B1 = B;
        dA2 = dA1;
        dA1 = dA;
        dB2 = dB1;
        dB1 = dB;
        eA2 = eA1;
        eA1 = eA;
        eB2 = eB1;
        eB1 = eB;
        // The twelve running values share one scale, so dividing them together leaves A/B and its
        // derivatives unchanged while preventing overflow.
        if (std::fabs(B) > 1e30) {
            A2 /= 1e30;
            A1 /= 1e30;
            B2 /= 1e30;
            B1 /= 1e30;
            dA2 /= 1e30;
            dA1 /= 1e30;
            dB2 /= 1e30;
            dB1 /= 1e30;
            eA2 /= 1e30;
            eA1 /= 1e30;
            eB2 /= 1e30;
            eB1 /= 1e30;
            A = A1;
            B = B1;
            dA = dA1;
            dB = dB1;
            eA = eA1;
            eB = eB1;
        }
        if (B != 0) {
            double r = A / B;
            // The a-derivatives converge more slowly than the ratio itself
            // (at a whole a a partial numerator vanishes and the ratio stops
            // changing while its derivatives still do): for what 3 and 4 the
            // derivatives must settle as well.
            double r1 = (dA * B - A * dB) / (B * B);
            // Obtained by differentiating A = r * B twice and solving for the second derivative of
            // r.
            double r2 = (eA - 2 * r1 * dB - r * eB) / B;
            // Neighbouring doubles differ by more than 1e-16 of their size, so this passes only
            // when r repeats exactly. The derivative tests are looser, and their starting value
            // "." cannot match a real first derivative.
            bool conv = std::fabs(r - prev) < 1e-16 * std::fabs(r);
            if (what >= 3 && what <= 4)
                conv = conv && std::fabs(r1 - prev1) <= 1e-15 * std::fabs(r1) &&
                       (what == 3 || std::fabs(r2 - prev2) <= 1e-13 * std::fabs(r2));
            if (conv) {
                done = true;
                break;
            }
            prev = r;
            prev1 = r1;
            prev2 = r2;
        }
    }
    if (!done)
        return MISS;
    double F = A / B;
    if (what == 5)
        return fix(V * F);
    double F1 = (dA * B - A * dB) / (B * B);
    double F2 = (eA - 2 * F1 * dB - F * eB) / B;
    double ps = math_digamma(a);
    if (miss(ps))
        return MISS;
    double M = lx - ps;
    double V1 = V * M;
    if (what == 3)
        return fix(-(V1 * F + V * F1));
    double tg = math_trigamma(a);
    if (miss(tg))
        return MISS;
    // Second a-derivative of V, whose logarithm has the slope M and the curvature -psi'(a).
    double V2 = V * M * M - V * tg;
    return fix(-(V2 * F + 2 * V1 * F1 + V * F2));
}

namespace {

// Wilson-Hilferty z for the large-argument approximation.
double wh_z(double a, double x) { return 3 * std::sqrt(a) * (std::cbrt(x / a) - 1 + 1 / (9 * a)); }

// Picks the evaluator that converges quickly for the given x, series below a + 1 and continued
// fraction from there on, and takes the complement when the other tail is wanted. If that fails,
// or both arguments exceed 1e13, a normal approximation steps in, provided both are above 1000.
double gamma_pq(double a, double x, bool upper)
{
    if (miss(a) || std::isnan(a) || a <= 0 || miss(x) || std::isnan(x))
        return MISS;
    if (x <= 0)
        return upper ? 1 : 0;
    double r = MISS;
    if (!(a > 10000000000000.0 && x > 10000000000000.0)) {
        double g = math_lngamma(a);
        if (miss(g))
            return MISS;
        if (x < a + 1 || x < 1) {
            double p = math_gammap_series(a, x, g, 5);
            if (!miss(p))
                r = upper ? 1 - p : p;
        } else {
            double q = math_gammaq_cf(a, x, g, 5);
            if (!miss(q))
                r = upper ? q : 1 - q;
        }
    }
    if (miss(r) && a > 1000 && x > 1000) {
        double z = wh_z(a, x);
        // The upper tail is taken as the normal value at -z rather than as 1 minus the lower one,
        // which keeps small tails accurate.
        r = upper ? dist_normal(-z) : dist_normal(z);
    }
    return r;
}

// The derivatives: domain rules, then the evaluator with what.
double gamma_deriv(double a, double x, int what, double alimit, bool strict)
{
    if (miss(a) || miss(x) || std::isnan(a) || std::isnan(x))
        return MISS;
    // strict excludes the limit itself: a must be above 0 for the derivatives by x alone, while
    // those involving a accept exactly 1e-7.
    if (strict ? a <= alimit : a < alimit)
        return MISS;
    if (x < 0)
        return 0;
    // ln x is not finite at 0, so the evaluators cannot be used there.
    if (x == 0)
        return a > 1 ? 0 : MISS;
    double r = MISS;
    if (!(a > 10000000000000.0 && x > 10000000000000.0)) {
        double g = math_lngamma(a);
        if (miss(g))
            return MISS;
        r = (x < a + 1 || x < 1) ? math_gammap_series(a, x, g, what) : math_gammaq_cf(a, x, g, what);
    }
    if (miss(r) && a > 1000 && x > 1000) {
        double z = wh_z(a, x);
        double phi = std::exp(-z * z / 2) / std::sqrt(2 * PI);
        // The approximation is differentiated for what 0 (by x) and what 3 (by a): the normal
        // density phi times the derivative of z. Other codes stay "." when the evaluators fail.
        if (what == 0) {
            double h = std::cbrt(a / x);
            r = h * h * phi / std::sqrt(a);
        } else if (what == 3) {
            double h = std::cbrt(x / a);
            r = (z / (2 * a) - (3 * h + 1 / a) / (3 * std::sqrt(a))) * phi;
        }
    }
    return fix(r);
}

}  // namespace

double math_gammap(double a, double x) { return gamma_pq(a, x, false); }
double math_gammaq(double a, double x) { return gamma_pq(a, x, true); }
double math_dgammapdx(double a, double x) { return gamma_deriv(a, x, 0, 0, true); }
double math_dgammapdxdx(double a, double x) { return gamma_deriv(a, x, 1, 0, true); }
double math_dgammapdadx(double a, double x) { return gamma_deriv(a, x, 2, 1e-07, false); }
double math_dgammapda(double a, double x) { return gamma_deriv(a, x, 3, 1e-07, false); }
double math_dgammapdada(double a, double x) { return gamma_deriv(a, x, 4, 1e-07, false); }

namespace {

// Bisection for the inverse incomplete gamma; upper selects Q.
double invgamma(double a, double p, bool upper)
{
    if (upper) {
        if (p == 0)
            return 1;  // as the routine's contract states for q = 0
        if (p == 1)
            return 0;
    } else if (p == 0) {
        return 0;
    }
    // The negated test also turns away NaN. p = 1 is excluded because P reaches it only at
    // infinity.
    if (!(p >= 0) || p >= 1)
        return MISS;
    auto f = [&](double x) { return upper ? math_gammaq(a, x) : math_gammap(a, x); };
    auto poll = [] {
        pump_outer();
        return break_rc != 0;
    };
    // The search starts with [0, 500]. Evaluating f at 500 also checks a, since a bad a gives "."
    // before any search. For a = 600, p = 0.5, P(600, 500) is still below p, so the interval
    // becomes [500, 1000].
    double lo = 0, hi = 500;
    double v = f(hi);
    if (miss(v))
        return MISS;
    // The root lies above hi while Q is still above p (P at or below it).
    if (!root::widen(
            lo, hi, v, true, [&](double w) { return upper ? w > p : w <= p; }, f, poll))
        return MISS;
    // The coarse phase may take 100 midpoints before giving up. must_settle stays false, so a fine
    // phase that runs out of its 60 halvings still returns its last midpoint.
    const root::rules r{.tol = 1e-07,
                        .dir = upper ? root::side::falling_upper : root::side::rising,
                        .stop = root::stall::steps,
                        .steps = 100,
                        .fine = 1e-14};
    return root::bisect(lo, hi, p, r, f, poll);
}

}  // namespace

double math_invgammap(double a, double p) { return invgamma(a, p, false); }
double math_invgammaq(double a, double q) { return invgamma(a, q, true); }

// ---- incomplete beta -------------------------------------------------------------

double math_ibeta_series(double a, double b, double x)
{
    // Power series, suited to small b * x. The n = 1 term t1 and the leading 1/a are held back and
    // added last, after the smaller terms. For b = 1 the terms vanish, s = 1/a and the result is
    // x^a: a = 2, x = 0.5 gives 0.25.
    double u = (1 - b) * x, v = u / (a + 1), t1 = v, t = u, n = 2, s = 0;
    double z = EPS53 / a;
    for (int guard = 0; std::fabs(v) > z && guard < 10000000; guard++) {
        u = (n - b) * x / n;
        t *= u;
        v = t / (a + n);
        s += v;
        n += 1;
    }
    s += t1 + 1 / a;
    double lx = std::log(x);
    // The factors are multiplied directly while gamma and the power stay within double range;
    // otherwise the product is formed in logarithms, and a result below the smallest normal double
    // becomes 0.
    if (a + b < MAXGAM && std::fabs(a * lx) < MAXLOG) {
        double g = std::exp(math_lngamma(a + b) - math_lngamma(a) - math_lngamma(b));
        return s * std::pow(x, a) * g;
    }
    double e = math_lngamma(a + b) - math_lngamma(a) - math_lngamma(b) + a * lx + std::log(s);
    if (std::isnan(e))
        return MISS;
    return e < MINLOG ? 0 : std::exp(e);
}

namespace {

// The two continued fractions: counters k1..k8, their steps and the variable.
double ibeta_cf(const double k0[8], const double step[8], double x)
{
    double k[8];
    for (int i = 0; i < 8; i++)
        k[i] = k0[i];
    double pkm2 = 0, qkm2 = 1, pkm1 = 1, qkm1 = 1, ans = 1, r = 1;
    for (int n = 0; n < 400; n++) {
        // One pass takes two steps of the fraction: k[0] to k[3] form the first partial numerator,
        // k[4] to k[7] the second. The eight counters then advance by their own steps.
        double xk = -(x * k[0] * k[1]) / (k[2] * k[3]);
        double pk = pkm1 + pkm2 * xk, qk = qkm1 + qkm2 * xk;
        pkm2 = pkm1;
        pkm1 = pk;
        qkm2 = qkm1;
        qkm1 = qk;
        xk = (x * k[4] * k[5]) / (k[6] * k[7]);
        pk = pkm1 + pkm2 * xk;
        qk = qkm1 + qkm2 * xk;
        pkm2 = pkm1;
        pkm1 = pk;
        qkm2 = qkm1;
        qkm1 = qk;
        if (qk != 0)
            r = pk / qk;
        double t;
        if (r != 0) {
            t = std::fabs((ans - r) / r);
            ans = r;
        } else {
            // A zero convergent allows no relative comparison, so the change is set to 1 to force
            // another pass.
            t = 1;
        }
        if (t < 3 * EPS53)
            return ans;
        for (int i = 0; i < 8; i++)
            k[i] += step[i];
        // pk and qk matter only through their ratio, so the four values are scaled together when
        // they grow too large or, below, too small.
        if (std::fabs(qk) + std::fabs(pk) > BIG) {
            pkm2 *= BIGINV;
            pkm1 *= BIGINV;
            qkm2 *= BIGINV;
            qkm1 *= BIGINV;
        }
        if (std::fabs(qk) < BIGINV || std::fabs(pk) < BIGINV) {
            pkm2 *= BIG;
            pkm1 *= BIG;
            qkm2 *= BIG;
            qkm1 *= BIG;
        }
    }
    // After 400 passes the last convergent is returned as it is, not as ".".
    return ans;
}

// Steps 3 to 7 of the incomplete beta; complement reverses the final
// complement (for math_ibetac_core).
double ibeta_steps(double a, double b, double x, bool complement)
{
    if (b * x <= 1 && x <= 0.95) {
        double s = math_ibeta_series(a, b, x);
        if (miss(s))
            return MISS;
        // The floor EPS53 keeps a complement strictly below 1, even when s has underflowed to 0.
        return complement ? 1 - std::max(s, EPS53) : s;
    }
    double w = 1 - x;
    bool flag = false;
    // Above the mean a / (a + b) the fraction converges slowly, so the mirrored problem I_w(b, a)
    // = 1 - I_x(a, b) is solved instead, and flag records that the answer is a complement.
    if (x > a / (a + b)) {
        if (a * w <= 1 && w <= 0.95) {
            double s = math_ibeta_series(b, a, w);
            if (miss(s))
                return MISS;
            return complement ? s : 1 - std::max(s, EPS53);
        }
        std::swap(a, b);
        std::swap(x, w);
        flag = true;
    }
    // Chooses the fraction that suits x. The second one works in x / (1 - x) and needs the extra
    // division by w.
    double y = (x * (a + b - 2) - (a - 1) < 0) ? math_ibeta_cf1(a, b, x) : math_ibeta_cf2(a, b, x) / w;
    if (miss(y) || std::isnan(y))
        return MISS;
    double lx = std::log(x), lw = std::log(w);
    double t;
    if (a + b < MAXGAM && std::fabs(a * lx) < MAXLOG && std::fabs(b * lw) < MAXLOG) {
        double g = std::exp(math_lngamma(a + b) - math_lngamma(a) - math_lngamma(b));
        t = g * std::pow(x, a) * std::pow(w, b) * y / a;
    } else {
        double lab = math_lngamma(a + b);
        double e = lab - math_lngamma(a) - math_lngamma(b) + a * lx + b * lw + std::log(y / a);
        // If the sum is below 1e-14 of ln Gamma(a + b), the large terms have cancelled and no
        // reliable digits remain.
        if (std::isnan(e) || std::fabs(e) * 1e14 < std::fabs(lab))
            return MISS;
        t = e < MINLOG ? 0 : std::exp(e);
    }
    // The swap and the caller's request each call for one complement. When both apply they cancel,
    // and t is returned without a subtraction that would cost digits.
    if (flag != complement)
        t = 1 - std::max(t, EPS53);
    return fix(t);
}

}  // namespace

double math_ibeta_cf1(double a, double b, double x)
{
    const double k[8] = {a, a + b, a, a + 1, 1, b - 1, a + 1, a + 2};
    static const double st[8] = {1, 1, 2, 2, 1, -1, 2, 2};
    return ibeta_cf(k, st, x);
}

double math_ibeta_cf2(double a, double b, double x)
{
    const double k[8] = {a, b - 1, a, a + 1, 1, a + b, a + 1, a + 2};
    static const double st[8] = {1, -1, 2, 2, 1, 1, 2, 2};
    return ibeta_cf(k, st, x / (1 - x));
}

// Expects arguments already tested for "."; math_ibeta does that. The negated comparisons do
// reject a NaN a or b.
double math_ibeta_core(double a, double b, double x)
{
    if (!(a > 0) || !(b > 0))
        return MISS;
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    return ibeta_steps(a, b, x, false);
}

// Computes 1 - I_(1-x)(a, b), so x is the complement of the variable. For a = 2, b = 1, x = 0.25:
// I_0.75 = 0.5625 and the result is 0.4375.
double math_ibetac_core(double a, double b, double x)
{
    if (!(a > 0) || !(b > 0))
        return MISS;
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    return ibeta_steps(a, b, 1 - x, true);
}

double math_ibeta(double a, double b, double x)
{
    if (miss(a) || miss(b) || miss(x) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(x))
        return MISS;
    return math_ibeta_core(a, b, x);
}

double math_invibeta(double a, double b, double p)
{
    if (miss(a) || miss(b) || miss(p) || std::isnan(p) || std::isnan(a) || std::isnan(b))
        return MISS;
    if (p <= 0 || p >= 1 || a <= 0 || b <= 0)
        return MISS;
    // Where I_x is so steep that neighbouring x values skip the 1e-6 band around p, the coarse
    // phase ends with the interval exhausted and the fine phase continues. A root that does not
    // settle to 1e-15 gives ".".
    const root::rules r{
        .tol = 1e-06, .dir = root::side::rising, .stop = root::stall::refine, .fine = 1e-15, .must_settle = true};
    return root::bisect(
        0, 1, p, r, [&](double x) { return math_ibeta(a, b, x); },
        [] {
            pump_outer();
            return break_rc != 0;
        });
}

// ---- Gauss hypergeometric function ---------------------------------------------

namespace {

// HTOL decides when a parameter counts as whole or two as equal; HERR is the largest error
// estimate accepted for a result.
constexpr double HTOL = 1e-13;
constexpr double HERR = 1e-12;

// Parameters of this kind end a hypergeometric series after finitely many terms, and they are
// poles of gamma.
inline bool nonposint(double v) { return v <= 0 && std::fabs(v - std::round(v)) < HTOL; }

}  // namespace

// Sums the defining series and estimates its relative error in err. Callers must look at err as
// well as at the value: after 10000 terms the partial sum is returned with err = 1.
double math_hyp2f1_series(double a, double b, double c, double x, double* err)
{
    double t = 1, S = 1, tmax = 1;
    int k = 0;
    for (;;) {
        // c + k is a divisor of the next term, so a c that reaches zero ends the sum as a failure.
        if (std::fabs(c + k) < HTOL) {
            *err = 1;
            return MISS;
        }
        if (k >= 10000) {
            *err = 1;
            return S;
        }
        t = t * (a + k) * (b + k) * x / ((k + 1) * (c + k));
        S += t;
        k++;
        // The largest term measures cancellation: if terms reach 1e5 but the sum is about 1, err
        // is about 1e-11 and the callers reject the value.
        tmax = std::max(tmax, std::fabs(t));
        if (!std::isfinite(S)) {
            *err = 1;
            return MISS;
        }
        if (S == 0 ? t == 0 : std::fabs(t / S) <= EPS53)
            break;
    }
    *err = EPS53 * (tmax / std::fabs(S) + k);
    return S;
}

double math_hyp2f1_near1(double a, double b, double c, double x, double* err)
{
    *err = 0;
    if (x < -0.5) {
        // Maps x from [-1, -0.5) to x / (x - 1), between 1/3 and 1/2, where the series converges
        // fast. The two forms are equivalent, and the comparison of a and b picks which parameter
        // becomes the exponent.
        double xp = -x / (1 - x);
        double y, f;
        if (b > a) {
            y = math_hyp2f1_series(a, c - b, c, xp, err);
            f = math_pow(1 - x, -a);
        } else {
            y = math_hyp2f1_series(c - a, b, c, xp, err);
            f = math_pow(1 - x, -b);
        }
        if (miss(y) || miss(f) || *err > HERR)
            return MISS;
        return fix(y * f);
    }
    double s = c - a - b;
    // Near 1 the direct series is tried first. If its error is too large, the function is
    // expressed by two series in 1 - x, which is small here. That needs Gamma(s) and Gamma(-s), so
    // it is limited to an s that is not whole.
    if (x > 0.9 && std::fabs(s - std::round(s)) > HTOL) {
        double y = math_hyp2f1_series(a, b, c, x, err);
        if (!miss(y) && *err < HERR)
            return y;
        double e1 = 0, e2 = 0;
        double g[7] = {math_gamma(c),  math_gamma(s), math_gamma(c - a), math_gamma(c - b),
                       math_gamma(-s), math_gamma(a), math_gamma(b)};
        for (double v : g)
            if (miss(v))
                return MISS;
        double s1 = math_hyp2f1_series(a, b, 1 - s, 1 - x, &e1);
        double s2 = math_hyp2f1_series(c - a, c - b, 1 + s, 1 - x, &e2);
        double pw = math_pow(1 - x, s);
        if (miss(s1) || miss(s2) || miss(pw))
            return MISS;
        double t1 = g[1] / (g[2] * g[3]) * s1;
        double t2 = pw * g[4] / (g[5] * g[6]) * s2;
        double sum = t1 + t2;
        *err = e1 + e2 + EPS53 * std::max(std::fabs(t1), std::fabs(t2)) / std::fabs(sum);
        return fix(g[0] * sum);
    }
    // For whole s those gammas have poles, and the form with logarithms and digamma values
    // applies. err stays 0 on this path.
    if (x > 0.9) {
        int m = static_cast<int>(std::round(s));
        // e is |m|; u and v shift a and b by the positive or the negative part of m. m = 2 gives u
        // = 2, v = 0, and m = -2 gives u = 0, v = -2.
        int e = std::abs(m), u = std::max(m, 0), v = std::min(m, 0);
        double y = 1 - x, ly = std::log(y);
        double T = 1 / math_gamma(1 + e);
        double q = 0;
        for (int k = 0; k < 100000; k++) {
            double p1 = math_digamma(k + 1), p2 = math_digamma(k + 1 + e), p3 = math_digamma(a + u + k),
                   p4 = math_digamma(b + u + k);
            if (miss(p1) || miss(p2) || miss(p3) || miss(p4))
                return MISS;
            double term = T * (p1 + p2 - p3 - p4 - ly);
            q += term;
            if (std::fabs(term) <= 1e-13 * std::fabs(q))
                break;
            T = T * (a + u + k) * (b + u + k) * y / ((k + 1.0) * (k + 1 + e));
        }
        double gc = math_gamma(c);
        if (miss(gc))
            return MISS;
        if (m == 0) {
            double ga = math_gamma(a), gb = math_gamma(b);
            if (miss(ga) || miss(gb))
                return MISS;
            return fix(gc / (ga * gb) * q);
        }
        double F = 0, w = 1;
        // The finite part has e terms. The divisor i + 1 - e becomes zero in the last pass, but by
        // then the last term has been added and w is not used again.
        for (int i = 0; i <= e - 1; i++) {
            F += w;
            w = w * (a + v + i) * (b + v + i) * y / ((i + 1.0 - e) * (i + 1));
        }
        double ge = math_gamma(e), gau = math_gamma(a + u), gbu = math_gamma(b + u), gav = math_gamma(a + v),
               gbv = math_gamma(b + v);
        if (miss(ge) || miss(gau) || miss(gbu) || miss(gav) || miss(gbv))
            return MISS;
        double Fp = ge * gc / (gau * gbu) * F;
        double qp = ((e % 2) ? -1 : 1) * gc / (gav * gbv) * q;
        double ym = math_pow(y, m);
        if (miss(ym))
            return MISS;
        // The sign of m decides which part carries the factor (1 - x)^m: the logarithmic one for m
        // > 0, the finite one for m < 0.
        return fix(m > 0 ? ym * qp + Fp : ym * Fp + qp);
    }
    double y = math_hyp2f1_series(a, b, c, x, err);
    return miss(y) ? MISS : y;
}

// Settles the domain and the closed forms, then chooses between a transformation, a recurrence in
// c and math_hyp2f1_near1. Results with too large an error estimate become ".".
double math_hyp2f1(double a, double b, double c, double x)
{
    if (miss(a) || miss(b) || miss(c) || miss(x) || std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(x))
        return MISS;
    if (x > 1)
        return MISS;
    if (x == 0)
        return 1;
    // The condition concerns b and c, so a and b are not interchangeable here: (3, 1, 2, 0.5) is
    // accepted, while (1, 3, 2, 0.5) gives ".".
    if (c <= 0 || b <= 0 || c - b <= 0)
        return MISS;
    // Moves x below -1 into (0.5, 1): x = -3 becomes 0.75. The new b is c - b, which still meets
    // the condition above, so one recursion is enough.
    if (x < -1) {
        double f = math_pow(1 - x, -a);
        double y = math_hyp2f1(a, c - b, c, x / (x - 1));
        if (miss(f) || miss(y))
            return MISS;
        return fix(f * y);
    }
    if (std::fabs(x) < 1) {
        if (std::fabs(b - c) < HTOL)
            return math_pow(1 - x, -a);
        if (std::fabs(a - c) < HTOL)
            return math_pow(1 - x, -b);
    }
    double err = 0;
    // A non-positive whole a makes the series a polynomial, so the convergence rules for |x| = 1
    // and the transformations are skipped.
    if (!nonposint(a)) {
        double s = c - a - b;
        bool ca = nonposint(c - a), cb = nonposint(c - b);
        bool goto43 = false;
        if (std::fabs(std::fabs(x) - 1) < HTOL) {
            if (x > 0) {
                if ((ca || cb) && s >= 0) {
                    goto43 = true;
                } else if (!ca && !cb && s > 0) {
                    // The closed sum at x = 1, valid for s > 0. For a = 1, b = 1, c = 3, s = 1 and
                    // the result is 2 * 1 / (1 * 1) = 2.
                    double g1 = math_gamma(c), g2 = math_gamma(s), g3 = math_gamma(c - a), g4 = math_gamma(c - b);
                    if (miss(g1) || miss(g2) || miss(g3) || miss(g4))
                        return MISS;
                    return fix(g1 * g2 / (g3 * g4));
                } else {
                    return MISS;
                }
            } else if (!(s > -1)) {
                return MISS;
            }
        }
        if (!goto43 && s < 0) {
            double y = math_hyp2f1_near1(a, b, c, x, &err);
            if (!miss(y) && err < HERR)
                return y;
            // Raising c by n raises s to at least 1.5, so the two calls do not come back into this
            // branch. For s = -3.2, n = 5 and the new s is 1.8.
            int n = 2 - static_cast<int>(std::round(s));
            double Fn = math_hyp2f1(a, b, c + n, x), Fn1 = math_hyp2f1(a, b, c + n + 1, x);
            if (miss(Fn) || miss(Fn1))
                return MISS;
            for (int i = n; i >= 1; i--) {
                double cp = c + i;
                // Three-term relation in c: the values at cp and cp + 1 give the one at cp - 1.
                // Running i from n down to 1 ends at the wanted c. cp - 1 is at least c, which is
                // positive, so that divisor cannot vanish.
                double Fm = (Fn * cp * (cp - 1 - x * (2 * cp - a - b - 1)) + Fn1 * x * (cp - a) * (cp - b)) /
                            (cp * (cp - 1) * (1 - x));
                Fn1 = Fn;
                Fn = Fm;
            }
            return fix(Fn);
        }
        if (ca || cb) {
            // (1 - x)^s times the series in c - a and c - b equals the function, and with one of
            // these a non-positive whole number that series is finite.
            double y = math_hyp2f1_series(c - a, c - b, c, x, &err);
            double f = math_pow(1 - x, s);
            if (miss(y) || miss(f) || err > HERR)
                return MISS;
            return fix(f * y);
        }
    }
    double y = math_hyp2f1_near1(a, b, c, x, &err);
    if (miss(y) || err > HERR)
        return MISS;
    return y;
}

// ---- the recurrence X_i = X_(i-2) + (2i - 3) c X_(i-1) ------------------------

namespace {

// ln X_n and its first two c-derivatives; false for an invalid argument.
bool bk(double c, double n, double* l, double* d1, double* d2)
{
    // A non-negative c keeps each X_i at 1 or above, so the logarithm and the divisions at the end
    // are defined. The upper limit on n bounds the loop.
    if (miss(c) || miss(n) || std::isnan(c) || std::isnan(n) || c < 0 || n < 0 || n > 65536)
        return false;
    int N = static_cast<int>(n);
    *l = 0;
    *d1 = 0;
    *d2 = 0;
    // X_0 and X_1 are 1 whatever c is, so the logarithm and both derivatives are 0. A fractional n
    // has been cut down to a whole one.
    if (N <= 1)
        return true;
    // Values, first and second derivatives, rescaled together to avoid overflow.
    double x2 = 1, x1 = 1, p2 = 0, p1 = 0, q2 = 0, q1 = 0, lscale = 0;
    for (int i = 2; i <= N; i++) {
        double k = 2.0 * i - 3;
        double x0 = x2 + k * c * x1;
        // p and q follow from differentiating the recurrence by c. For c = 1, n = 3: X runs 1, 1,
        // 2, 7, the first derivative ends at 9 and the second at 6, so d1 = 9/7.
        double p0 = p2 + k * (x1 + c * p1);
        double q0 = q2 + k * (2 * p1 + c * q1);
        x2 = x1;
        x1 = x0;
        p2 = p1;
        p1 = p0;
        q2 = q1;
        q1 = q0;
        // The derivatives are divided along with the values, so the quotients at the end are
        // unaffected; the logarithm gets the removed factors back through lscale.
        if (x1 > 1e100) {
            x2 /= 1e100;
            x1 /= 1e100;
            p2 /= 1e100;
            p1 /= 1e100;
            q2 /= 1e100;
            q1 /= 1e100;
            lscale += std::log(1e100);
        }
    }
    *l = std::log(x1) + lscale;
    *d1 = p1 / x1;
    *d2 = q1 / x1 - (*d1) * (*d1);
    return true;
}

}  // namespace

double math_lnbk(double c, double n)
{
    double l, d1, d2;
    return bk(c, n, &l, &d1, &d2) ? fix(l) : MISS;
}
double math_dibk(double c, double n)
{
    double l, d1, d2;
    return bk(c, n, &l, &d1, &d2) ? fix(d1) : MISS;
}
// The second derivative of ln X_n, not of X_n: bk subtracts the square of the first. For c = 1, n
// = 3 it is 6/7 - (9/7)^2.
double math_tribk(double c, double n)
{
    double l, d1, d2;
    return bk(c, n, &l, &d1, &d2) ? fix(d2) : MISS;
}
