// The normal distribution family: Phi, the densities, the inverse (Wichura's
// AS 241), and the bivariate normal through Owen's function V.
#include <cmath>
#include <cstdint>

#include "zanto/expr/mathfn.h"

namespace {
constexpr double MISS = MATH_MISSING;
constexpr double SQRT2PI = 2.5066282746310007;
constexpr long double SQRT2PI_LD = 2.506628274631000502415765284811045253L;
constexpr double PI = 3.141592653589793;
// NaN compares false, so the negated test counts it as missing together with anything at or above
// MISS. Minus infinity passes as an ordinary number.
inline bool miss(double x) { return !(x < MISS); }

// Horner's scheme over exactly eight coefficients, with c[0] as the constant term.
inline double poly(const double* c, double x)
{
    double r = c[7];
    for (int i = 6; i >= 0; i--)
        r = r * x + c[i];
    return r;
}

// A over B serves the centre of dist_invnormal, C over D the nearer tails and E over F the far
// ones. The two tables of a pair belong to one fit and take the same shifted argument.
const double A[8] = {3.3871328727963665, 133.14166789178438, 1971.5909503065513, 13731.69376550946,
                     45921.95393154987,  67265.7709270087,   33430.57558358813,  2509.0809287301227};
const double B[8] = {1,
                     42.31333070160091,
                     687.1870074920579,
                     5394.196021424751,
                     21213.794301586597,
                     39307.89580009271,
                     28729.085735721943,
                     5226.495278852854};
const double C[8] = {1.4234371107496835, 4.630337846156546,  5.769497221460691,    3.6478483247632045,
                     1.2704582524523684, 0.2417807251774506, 0.022723844989269184, 0.0007745450142783414};
const double D[8] = {1,
                     2.053191626637759,
                     1.6763848301838038,
                     0.6897673349851,
                     0.14810397642748008,
                     0.015198666563616457,
                     0.0005475938084995345,
                     1.0507500716444169e-09};
const double E[8] = {6.657904643501103,    5.463784911164114,     1.7848265399172913,     0.29656057182850487,
                     0.026532189526576124, 0.0012426609473880784, 2.7115555687434876e-05, 2.0103343992922881e-07};
const double F[8] = {1,
                     0.599832206555888,
                     0.1369298809227358,
                     0.014875361290850615,
                     0.0007868691311456133,
                     1.8463183175100548e-05,
                     1.421511758316446e-07,
                     2.0442631033899397e-15};
}  // namespace

// Phi by the centre series and the tail continued fraction.  Both are
// evaluated in extended precision, with sqrt(2 pi) to that precision, and the
// result rounded once, so that the cancellation in 0.5 - S near the switch
// to the tail (Phi about 1e-2), the rounding of x*x in the density and the
// last bit of the stored double constant do not cost the last digits.
double dist_normal(double z)
{
    if (miss(z))
        return MISS;
    if (z == 0)
        return 0.5;
    using ld = long double;
    const ld x = std::fabs(static_cast<ld>(z));
    const ld x2 = x * x;
    const ld phi = (x2 / 2 > 709) ? 0.0L : std::exp(-x2 / 2) / SQRT2PI_LD;
    const ld r = phi / x;
    // phi(x)/x is an upper bound on the tail beyond x. If taking it from 1 still rounds to 1, the
    // result is 1; the next test likewise returns 0 once the bound rounds to 0.
    if (z > 0 && 1 - static_cast<double>(r) == 1)
        return 1;
    if (z < 0 && static_cast<double>(r) == 0)
        return 0;
    // Positive z may use the series further out because 0.5 + S only adds and loses nothing to
    // cancellation.
    if ((z < 0 && x <= 2.32L) || (z > 0 && x <= 3.5L)) {
        ld s = 0;
        if (x * phi != 0) {
            ld term = x;
            s = x;
            // Sums x + x^3/3 + x^5/15 + ... until a term no longer changes s. For x = 1 the sum is
            // about 1.4107; times phi = 0.24197 it gives 0.3413, so Phi(1) = 0.8413.
            for (ld k = 3;; k += 2) {
                term = term * x2 / k;
                ld ns = s + term;
                if (ns == s)
                    break;
                s = ns;
            }
            s *= phi;
        }
        return static_cast<double>(z > 0 ? 0.5L + s : 0.5L - s);
    }
    // Tails: the convergents A(n)/B(n) of the continued fraction of
    // Q(x) = 1 - Phi(x), rescaled when B(n) grows past 1e30.
    ld a2 = phi, b2 = x;                        // A(-1), B(-1)
    ld a1 = (x2 + 2) * phi, b1 = x * (x2 + 3);  // A(0), B(0)
    ld p2 = z < 0 ? a2 / b2 : 1 - a2 / b2;
    ld p1 = z < 0 ? a1 / b1 : 1 - a1 / b1;
    // For z = -3 the two starting ratios are 0.0014773 and 0.0013542, and n = 1 gives 0.0013502,
    // closing in on 0.0013499.
    for (int n = 1; n < 100000; n++) {
        ld c = x2 + 3 + 4.0L * n, d = 2.0L * n * (2.0L * n + 1);
        ld a = c * a1 - d * a2;
        ld b = c * b1 - d * b2;
        a2 = a1;
        b2 = b1;
        a1 = a;
        b1 = b;
        // All four values are divided by the same number, so the ratios and the linear recurrence
        // are unaffected.
        if (b1 > 1e30L) {
            a1 /= 1e30L;
            b1 /= 1e30L;
            a2 /= 1e30L;
            b2 /= 1e30L;
        }
        ld p = z < 0 ? a1 / b1 : 1 - a1 / b1;
        // Testing against the last two values also ends a sequence that flips between two
        // neighbouring numbers.
        if (p == p1 || p == p2)
            return static_cast<double>(p);
        p2 = p1;
        p1 = p;
    }
    return static_cast<double>(p1);
}

double dist_normden(double z)
{
    if (miss(z))
        return MISS;
    return math_exp(-z * (0.5 * z)) / SQRT2PI;
}

// z is taken as already standardized; only the 1/s factor of the change of scale is applied here.
double dist_normden2(double z, double s)
{
    if (miss(z) || miss(s) || s <= 0)
        return MISS;
    double d = dist_normden(z);
    if (miss(d))
        return MISS;
    return d / s;
}

double dist_normden3(double x, double m, double s)
{
    if (miss(x) || miss(m) || miss(s) || s <= 0)
        return MISS;
    double r = dist_normden((x - m) / s);
    if (!std::isfinite(r) || miss(r))
        return MISS;
    r = r / s;
    // A very small s can make the quotient overflow, which is reported as missing rather than
    // infinity.
    return std::isfinite(r) ? r : MISS;
}

double dist_invnormal(double p)
{
    // The ends 0 and 1 have no finite inverse; NaN fails the test as well.
    if (!(p > 0 && p < 1))
        return MISS;
    double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        // 0.180625 is 0.425 squared, so r runs from 0 at the edge of the central range to 0.180625
        // at p = 0.5.
        double r = 0.180625 - q * q;
        return q * poly(A, r) / poly(B, r);
    }
    // Works on the smaller tail and restores the sign at the end. For p = 0.975 the tail is 0.025,
    // r = 1.9206, and after subtracting 1.6 the ratio gives z = 1.96.
    double r = std::sqrt(-std::log(q < 0 ? p : 1 - p));
    double z;
    if (r <= 5) {
        r -= 1.6;
        z = poly(C, r) / poly(D, r);
    } else {
        r -= 5;
        z = poly(E, r) / poly(F, r);
    }
    return q < 0 ? -z : z;
}

// Callers keep lambda within 0 to 1 by passing the smaller magnitude over the larger, so the
// powers of lambda never grow.
double dist_owenv_series(double h, double lambda)
{
    double h2 = h * h / 2;
    double eh = math_exp(-h2);
    int nmin;
    double h4 = 4 * h * h;
    // The negated comparison also sends NaN here, ahead of the cast to int.
    if (h4 > 99 || !(h4 < 2147483647.0))
        nmin = 100;
    else
        nmin = static_cast<int>(h4);
    double poisson = eh;   // e^(-h2) h2^i / i!
    double cum = eh;       // sum over i = 0..j
    double lpow = lambda;  // lambda^(2j+1)
    double l2 = lambda * lambda;
    double sum = 0;
    for (int j = 0; j <= 10000; j++) {
        // The weight 1 - cum is the chance that a Poisson count with mean h2 exceeds j.
        double term = lpow / (2 * j + 1) * (1 - cum);
        if (j % 2)
            term = -term;
        sum += term;
        // A small term is not accepted as convergence until more than nmin terms are in. For h = 2
        // that is 16, eight times the Poisson mean of 2.
        if (std::fabs(term) < 1e-15 * std::fabs(sum) && j + 1 > nmin)
            return sum / (2 * PI);
        lpow *= l2;
        // When eh has underflowed to 0, cum stays 0 and the weights stay 1. Skipping the update
        // also avoids 0 times an infinite h2, which would be NaN.
        if (eh > 0) {
            poisson = poisson * h2 / (j + 1);
            cum += poisson;
        }
    }
    return MISS;
}

double dist_owenv(double h, double q)
{
    // Comes before the missing test, so a zero argument gives 0 whatever the other one is.
    if (h == 0 || q == 0)
        return 0;
    if (miss(h) || miss(q))
        return MISS;
    double H = std::fabs(h), K = std::fabs(q);
    // V is odd in each argument, so the work is done on magnitudes: V(-1, 2) is -V(1, 2).
    double sign = ((h > 0) == (q > 0)) ? 1 : -1;
    double v;
    if (H >= K) {
        v = dist_owenv_series(H, K / H);
    } else {
        double w = dist_owenv_series(K, H / K);
        if (miss(w))
            return MISS;
        // V(H, K) and V(K, H) are two triangles that fill the rectangle from 0 to H by 0 to K, so
        // one follows from the other and the rectangle's probability.
        v = (dist_normal(K) - 0.5) * (dist_normal(H) - 0.5) - w;
    }
    if (miss(v))
        return MISS;
    return sign * v;
}

double dist_binormal(double h, double k, double rho)
{
    if (miss(rho) || miss(h) || miss(k))
        return MISS;
    double s = math_sqrt(1 - rho * rho);
    if (miss(s))
        return MISS;
    // The joint probability cannot exceed either margin, and Phi(-8) is about 6e-16, already under
    // the cut-off applied at the end.
    if (h < -8 || k < -8)
        return 0;
    double r;
    // rho of 1 or -1 must stay away from the general formula, where s = 0 would be a divisor.
    if (h <= 8 && k <= 8 && rho != 1) {
        if (rho == -1) {
            // With k's variable the exact negative of h's, the event is an interval that is empty
            // unless h + k > 0. For h = 1, k = 0.5: 0.8413 + 0.6915 - 1 = 0.5328.
            r = (h + k <= 0) ? 0 : dist_normal(h) + dist_normal(k) - 1;
        } else {
            double v1 = dist_owenv(h, (k - rho * h) / s);
            double v2 = dist_owenv(k, (h - rho * k) / s);
            if (miss(v1) || miss(v2))
                return MISS;
            // At h = k = 0 both V terms vanish, leaving 0.5 - acos(rho)/(2 pi): 0.25 for rho = 0
            // and 1/3 for rho = 0.5.
            r = 0.5 * (dist_normal(h) + dist_normal(k)) + v1 + v2 - math_acos(rho) / (2 * PI);
        }
    } else {
        // A limit above 8 is as good as no limit, and with rho = 1 both variables are the same, so
        // the smaller limit decides alone.
        r = dist_normal(std::fmin(h, k));
    }
    // Also clears small negative results left by rounding in the sums above.
    return r < 1e-15 ? 0 : r;
}
