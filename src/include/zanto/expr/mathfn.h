// Elementary numeric routines and the normal distribution family.
//
// Every routine takes and returns doubles and never fails: a missing argument,
// an argument outside the domain or an overflow gives the system missing value
// "." (2^1023), except where a routine says that a missing argument comes back
// unchanged.  Nothing here prints or returns a return code.  The expression
// interpreter calls these for the functions of the expression language;
// estimators, graph code and plug-ins call them directly.
#pragma once
#include <cstdint>

// The missing values: "." is 2^1023 and ".a" to ".z" lie above it, so a value
// is missing exactly when it is at least ".".
inline constexpr double MATH_MISSING = 0x1p1023;
inline constexpr bool math_ismissing(double x) { return !(x < MATH_MISSING); }
// Missing code k (0 for ".", 1..26 for ".a"..".z").
inline constexpr double math_missingcode(int k) { return 0x1p1023 * (1.0 + k / 4096.0); }

// One step of compensated (Kahan) summation, shared by every long sum of the
// system.  The caller keeps a running sum s and a compensation c (both 0 at
// the start); to add x it saves old = s, sets s = old + x and calls this,
// which adds the rounding error of that addition to c.  The accurate total is
// s + c.  The binary exponents of old and x decide which operand is the
// larger (their exponent fields are compared, not their magnitudes).
// The same step on values: the term to add to c.  Loops that keep their
// sums in registers call this one (no addresses taken).
[[gnu::always_inline]] inline double sum_kahanterm(double old, double s, double x)
{
    const std::uint64_t eo = (__builtin_bit_cast(std::uint64_t, old) >> 52) & 0x7FF;
    const std::uint64_t ex = (__builtin_bit_cast(std::uint64_t, x) >> 52) & 0x7FF;
    return eo >= ex ? (old - s) + x : (x - s) + old;
}
inline void sum_kahan(double* c, const double* s, const double* old, double x) { *c += sum_kahanterm(*old, *s, x); }

double math_sqrt(double x);           // "." when x < 0
double math_ln(double x);             // "." when x <= 0
double math_exp(double x);            // "." when x > 709, 0 when x < -709
double math_pow(double x, double y);  // x^y with the system's rules for 0, negatives and whole powers
double math_sin(double x);            // "." outside -1e18..1e18
double math_cos(double x);
double math_tan(double x);  // "." when cos x is exactly 0
double math_atan(double x);
double math_asin(double x);
double math_acos(double x);
double math_atan2(double y, double x);
double math_hypot_mm(double a, double b);  // sqrt(a^2+b^2) without overflow
double math_logit(double x);
double math_invlogit(double x);
double math_cloglog(double x);
double math_invcloglog(double x);
double math_tanh(double x);
double math_atanh(double x);
// |x-y|/(|y|+1); with equal_is_zero set, two equal values (also equal missing
// codes) give 0.  "." when either is missing otherwise.
double math_reldif(double x, double y, bool equal_is_zero = false);
double math_diff(double a, double b);   // a - b, no missing test
double math_floor(double x);            // floor; a missing x comes back unchanged
double math_round(double x, double y);  // y*floor(x/y+0.5); y = 0 gives x; "." for missing x or y
int32_t math_iround(double x);          // nearest integer, clamped to +-2147483647
double math_float(double x);            // x rounded to single precision; missing codes keep their letter

// The small generator behind uniform0() (and uniform() below version 3.2):
// a 31-bit state, initially 1001, s <- s*69069 mod 2^31, draw s/2^31.
double rng_uniform0();
void rng_setseed0(int64_t n);  // state |n| with lowest bit set; 1001 for 0
uint32_t rng_state0();         // current state (for `set seed0` display and tests)

// Small numeric functions of the expression language on argument arrays
// (args[0] is the first argument in the source text).
double expr_mod(double x, double y);
double expr_maxmin(const double* args, int n, bool want_max);
double expr_recode(const double* args, int n);
double expr_irecode(const double* args, int n);
double expr_inlist(const double* args, int n);
double expr_inrange(double z, double a, double b);
double expr_clip(double x, double a, double b);
double expr_chop(double x, double eps);
double expr_autocode(double x, double n, double x0, double x1);

// Normal distribution family.
double dist_normal(double z);                        // Phi(z)
double dist_normden(double z);                       // phi(z)
double dist_normden2(double z, double s);            // phi(z)/s; "." unless 0 < s
double dist_normden3(double x, double m, double s);  // phi((x-m)/s)/s
double dist_invnormal(double p);                     // Phi^-1(p); "." unless 0 < p < 1
double dist_binormal(double h, double k, double rho);
double dist_owenv(double h, double q);              // Owen's V(h,q)
double dist_owenv_series(double h, double lambda);  // its series W(h,lambda)
