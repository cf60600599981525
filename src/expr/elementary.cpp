// Elementary numeric routines with the system's missing-value rules, the small
// numeric functions of the expression language and the small generator.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "zanto/data/dataset.h"
#include "zanto/expr/mathfn.h"

namespace {
// Numeric functions for expressions, in which any value not below MISS counts as missing and
// domain errors or overflow generally come back as MISS. The power, logistic and hyperbolic
// routines go through math_exp and math_ln, so the limits set there carry over to them. Some
// functions hand a missing argument back unchanged to keep its code, while others collapse it to
// MISS. The generator state is the one piece of shared mutable data: rng_setseed0 sets it and each
// rng_uniform0 call advances it.
constexpr double MISS = MATH_MISSING;
constexpr double PI = 3.141592653589793;

// Written as a negated comparison so that NaN, which fails every comparison, also counts as
// missing.
inline bool miss(double x) { return !(x < MISS); }

// True when y equals itself truncated toward zero to a 32-bit integer.
inline bool whole32(double y, int32_t* out)
{
    // The range test must precede the cast, which is undefined for values outside int32_t; NaN
    // fails it too.
    if (!(y >= -2147483648.0 && y <= 2147483647.0))
        return false;
    int32_t i = static_cast<int32_t>(y);
    if (static_cast<double>(i) != y)
        return false;
    *out = i;
    return true;
}

// f = x multiplied by itself n-1 more times, eight at a time, capped at ".".
inline double repeated(double x, int n)
{
    double f = x;
    int rest = n - 1;
    // The cap is tested once per eight products: n = 10 leaves rest = 9, so one block runs and the
    // last loop does one more.
    while (rest >= 8) {
        f = f * x;
        f = f * x;
        f = f * x;
        f = f * x;
        f = f * x;
        f = f * x;
        f = f * x;
        f = f * x;
        rest -= 8;
        if (f >= MISS)
            return MISS;
    }
    while (rest-- > 0)
        f = f * x;
    return f >= MISS ? MISS : f;
}

// State of the small generator (31 bits, odd).
uint32_t rng0_state = 1001;
}  // namespace

double math_sqrt(double x) { return (x < 0 || miss(x)) ? MISS : std::sqrt(x); }

double math_ln(double x) { return (x <= 0 || miss(x) || std::isnan(x)) ? MISS : std::log(x); }

double math_exp(double x)
{
    // Stops short of the point where exp overflows; NaN needs its own test because it passes both
    // comparisons.
    if (x > 709 || std::isnan(x))
        return MISS;
    if (x < -709)
        return 0;
    return std::exp(x);
}

double math_pow(double x, double y)
{
    // Tested before x is looked at, so even a missing x to the power 0 gives 1.
    if (y == 0)
        return 1;
    if (x == 0)
        return y > 0 ? 0 : (y < 0 ? MISS : MISS);
    int32_t n;
    if (whole32(y, &n)) {
        if (n >= 1 && n <= 64)
            return repeated(x, n);
        if (n >= -64 && n <= -1) {
            // Negative powers multiply the reciprocal: 2^-3 becomes 0.5 * 0.5 * 0.5 = 0.125. A
            // tiny x can push the reciprocal past MISS, hence the next test.
            double r = 1 / x;
            if (r >= MISS)
                return MISS;
            if (n == -1)
                return r;
            return repeated(r, -n);
        }
    }
    if (x > 0)
        return math_exp(y * std::log(x));
    // Whole exponents outside -64..64 land here for a negative base: the size comes from the
    // logarithm of -x and the sign from parity. For y = 65, y / 2 = 32.5 is not whole, so the
    // result is negated.
    if (x < 0 && y == std::floor(y)) {
        double g = math_exp(y * std::log(-x));
        if (miss(g))
            return MISS;
        return (y / 2 == std::floor(y / 2)) ? g : -g;
    }
    return MISS;
}

double math_sin(double x) { return (x < -1e18 || x > 1e18 || std::isnan(x)) ? MISS : std::sin(x); }
double math_cos(double x) { return (x < -1e18 || x > 1e18 || std::isnan(x)) ? MISS : std::cos(x); }

double math_tan(double x)
{
    if (x < -1e18 || x > 1e18 || std::isnan(x))
        return MISS;
    double c = std::cos(x);
    if (c == 0)
        return MISS;
    return std::sin(x) / c;
}

double math_atan(double x) { return miss(x) ? MISS : std::atan(x); }

double math_asin(double x)
{
    // The ends are answered directly because c would be 0 there and x / c would divide by zero.
    // Beyond them 1 - x * x is negative and math_sqrt gives missing.
    if (x == 1)
        return PI / 2;
    if (x == -1)
        return -PI / 2;
    double c = math_sqrt(1 - x * x);
    if (miss(c) || miss(x))
        return MISS;
    double q = x / c;
    if (miss(q))
        return MISS;
    return std::atan(q);
}

double math_acos(double x)
{
    if (x == 1)
        return 0;
    if (x == -1)
        return PI;
    double c = math_sqrt(1 - x * x);
    if (miss(c) || miss(x))
        return MISS;
    return PI / 2 - std::atan(x / c);
}

double math_atan2(double y, double x) { return (miss(y) || miss(x)) ? MISS : std::atan2(y, x); }

// Iterates without squaring a or b, so large inputs do not overflow midway. p climbs to the
// hypotenuse while r, the squared ratio, shrinks until adding it to 4 changes nothing. For 3 and
// 4, p goes 4, 4.9863, 5.0000.
double math_hypot_mm(double a, double b)
{
    double p = std::fmax(std::fabs(a), std::fabs(b));
    double q = std::fmin(std::fabs(a), std::fabs(b));
    if (p == 0)
        return 0;
    double r = (q / p) * (q / p);
    double t = 4 + r;
    while (t != 4) {
        double s = r / t;
        double u = 1 + 2 * s;
        p = p * u;
        r = r * (s / u) * (s / u);
        t = 4 + r;
    }
    // Two numbers near "." have a hypotenuse at or above it.
    return p < MISS ? p : MISS;
}

double math_logit(double x)
{
    // The negated form also turns away NaN, and the open interval keeps the division and the
    // logarithm finite.
    if (!(x > 0 && x < 1))
        return MISS;
    return math_ln(x / (1 - x));
}

double math_invlogit(double x)
{
    if (miss(x))
        return MISS;
    // Each branch takes exp of a negative number, so large arguments never hit math_exp's upper
    // limit: x = 1000 gives 1 / (0 + 1) = 1.
    if (x < 0) {
        double e = math_exp(x);
        return e / (e + 1);
    }
    if (x == 0)
        return 0.5;
    double e = math_exp(-x);
    return 1 / (e + 1);
}

double math_cloglog(double x)
{
    if (!(x > 0 && x < 1))
        return MISS;
    // When x is too small to move 1 - x off 1, l is 0 and the outer math_ln returns missing.
    double l = math_ln(1 - x);
    if (miss(l))
        return MISS;
    return math_ln(-l);
}

double math_invcloglog(double x)
{
    if (miss(x))
        return MISS;
    double e = math_exp(x);
    if (miss(e))
        return MISS;
    double d = math_exp(-e);
    if (miss(d))
        return MISS;
    return 1 - d;
}

double math_tanh(double x)
{
    if (miss(x))
        return MISS;
    // As in math_invlogit, the sign picks the form whose exponent is negative, so large x tends to
    // 1 or -1 instead of going missing.
    if (x < 0) {
        double b = math_exp(2 * x);
        return (b - 1) / (b + 1);
    }
    if (x == 0)
        return 0;
    double b = math_exp(-2 * x);
    return (1 - b) / (b + 1);
}

double math_atanh(double x)
{
    if (!(x > -1 && x < 1))
        return MISS;
    double b = (1 + x) / (1 - x);
    if (b <= 0)
        return MISS;
    return 0.5 * math_ln(b);
}

double math_reldif(double x, double y, bool equal_is_zero)
{
    // Comes before the missing test, so two equal missing codes differ by 0 when the flag is set.
    if (equal_is_zero && x == y)
        return 0;
    if (miss(x) || miss(y))
        return MISS;
    return std::fabs(x - y) / (std::fabs(y) + 1);
}

double math_diff(double a, double b) { return a - b; }

double math_floor(double x) { return miss(x) ? x : std::floor(x); }

// Rounds to the nearest multiple of y, halves going up: 7.3 by 0.5 is floor(14.6 + 0.5) * 0.5 =
// 7.5, and -2.5 by 1 is -2.
double math_round(double x, double y)
{
    // y = 0 gives x; a missing y gives "."; a missing x keeps its own code.
    if (y == 0)
        return x;
    if (miss(y))
        return MISS;
    if (miss(x))
        return x;
    // A multiple of a huge y may pass ".": the result is then ".".
    const double r = y * std::floor(x / y + 0.5);
    return r < MISS ? r : MISS;
}

int32_t math_iround(double x)
{
    if (std::isnan(x))
        return 0;
    double r = std::floor(x + 0.5);
    // Clamping before the cast keeps it defined; the lower limit is symmetric, so -2147483648 is
    // never returned.
    if (r > 2147483647.0)
        return 2147483647;
    if (r < -2147483647.0)
        return -2147483647;
    return static_cast<int32_t>(r);
}

double math_float(double x)
{
    // Stored as a single and read back, as a float variable holds it: missing
    // codes keep their letter, values beyond the float range become missing
    // and values below the smallest normal float become 0.
    if (std::isnan(x))
        return MISS;
    float f;
    ds_dbltofloat(x, &f);
    return ds_floattodbl(f);
}

double rng_uniform0()
{
    uint64_t s = rng0_state;
    // The two products together multiply the state by 69069 modulo 2^31, and 64-bit arithmetic
    // keeps them exact. An odd state stays odd, so it never reaches 0 and the result lies strictly
    // between 0 and 1. From 1001 the next state is 69138069, giving about 0.0322.
    uint64_t a = (s * 3533u) % 2147483648u;
    uint64_t b = (s * 65536u) % 2147483648u;
    rng0_state = static_cast<uint32_t>((a + b) % 2147483648u);
    return rng0_state / 2147483648.0;
}

void rng_setseed0(int64_t n)
{
    if (n == 0) {
        rng0_state = 1001;
        return;
    }
    // Adding 1 before negating avoids overflow for the most negative n. Sign and lowest bit are
    // lost, so 4, 5 and -5 all seed the state with 5.
    uint64_t a = n < 0 ? static_cast<uint64_t>(-(n + 1)) + 1 : static_cast<uint64_t>(n);
    rng0_state = static_cast<uint32_t>((a | 1u) % 2147483648u) | 1u;
}

// The value is odd and below 2^31, so passing it to rng_setseed0 restores exactly this state.
uint32_t rng_state0() { return rng0_state; }

double expr_mod(double x, double y)
{
    if (miss(x) || miss(y) || !(y > 0))
        return MISS;
    // Flooring gives a result with the sign of y: -7 and 3 give -7 + 9 = 2. The next line lifts a
    // slightly negative d left by rounding.
    double d = x - y * std::floor(x / y);
    return d < 0 ? y + d : d;
}

double expr_maxmin(const double* a, int n, bool want_max)
{
    double r = MISS;
    bool any = false;
    for (int i = 0; i < n; i++) {
        if (miss(a[i]))
            continue;
        // The first usable value is taken unconditionally, since no nonmissing value could exceed
        // the initial MISS when seeking a maximum.
        if (!any || (want_max ? a[i] > r : a[i] < r))
            r = a[i];
        any = true;
    }
    return any ? r : MISS;
}

// a[0] is the value and a[1] onward are cutpoints that must not decrease. The result is the first
// cutpoint at or above the value, or the last one: 7 with 5, 10, 20 gives 10.
double expr_recode(const double* a, int n)
{
    double x = a[0];
    if (miss(x))
        return x;
    for (int i = 2; i < n; i++)
        if (a[i] < a[i - 1])
            return MISS;
    for (int i = 1; i < n; i++)
        if (x <= a[i])
            return a[i];
    return a[n - 1];
}

double expr_irecode(const double* a, int n)
{
    double x = a[0];
    if (miss(x))
        return MISS;
    for (int i = 2; i < n; i++)
        if (a[i] < a[i - 1])
            return MISS;
    // The result counts the cutpoints below x: 7 with 5, 10, 20 stops at i = 2 and gives 1, while
    // 25 gives 3.
    for (int i = 1; i < n; i++)
        if (x <= a[i])
            return i - 1;
    return n - 1;
}

double expr_inlist(const double* a, int n)
{
    for (int i = 1; i < n; i++)
        if (a[0] == a[i])
            return 1;
    return 0;
}

double expr_inrange(double z, double a, double b)
{
    if (miss(z))
        return 0;
    // A missing bound leaves that side open.
    return ((miss(a) || z >= a) && (miss(b) || z <= b)) ? 1 : 0;
}

double expr_clip(double x, double a, double b)
{
    if (miss(x))
        return x;
    bool ha = !miss(a), hb = !miss(b);
    // Crossed limits give missing, but only when both are present; a missing limit does not
    // restrict x.
    if (ha && hb && a > b)
        return MISS;
    if (ha && x < a)
        return a;
    if (hb && x > b)
        return b;
    return x;
}

double expr_chop(double x, double eps)
{
    if (miss(x))
        return x;
    if (miss(eps) || eps < 0)
        return MISS;
    double r = math_round(x, 1);
    return std::fabs(r - x) < eps ? r : x;
}

double expr_autocode(double x, double n, double x0, double x1)
{
    if (!(n > 0 && n < 1000) || miss(x0) || miss(x1) || !(x0 < x1))
        return MISS;
    if (miss(x))
        return x;
    int nn = static_cast<int>(n);
    double step = (x1 - x0) / n;
    double h = x0;
    // Returns the upper end of the interval holding x: 30 with n = 4 over 0 to 100 gives 50. The
    // last interval is left to x1 itself, so rounding built up in h cannot shift the top end.
    for (int k = 1; k < nn; k++) {
        h += step;
        if (x <= h)
            return h;
    }
    return x1;
}
