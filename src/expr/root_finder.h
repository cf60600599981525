// The bisection that every inverse of a distribution or special function
// runs: where a monotone function f reaches the value p within [lo, hi].
// A coarse phase halves the interval until |f - p| is within a tolerance; an
// optional fine phase then halves on until the midpoint settles to a
// relative tolerance (at most 60 more halvings).  How each inverse gives up
// and which way a value equal to p moves the interval differ between the
// inverses and are part of their results, so they are parameters here.
#pragma once
#include <cmath>

#include "zanto/expr/mathfn.h"

namespace root {

// Which end the midpoint replaces, by d = f(mid) - p.
enum class side {
    rising,         // f increasing: d >= 0 moves hi
    falling,        // f decreasing: d < 0 moves hi
    falling_upper,  // f decreasing: d <= 0 moves hi (the root itself moves hi)
};

// What the coarse phase does when it cannot reach its tolerance.
enum class stall {
    fail,      // "." once the next midpoint can no longer differ from both ends
    refine,    // at that point the fine phase takes over
    steps,     // "." after `steps` midpoints, the ends not looked at
    exponent,  // "." when a midpoint equals the end it would replace, or
               // after `steps` midpoints with both ends (lo not 0) in one binade
};

struct rules {
    double tol;  // |f(mid) - p| that ends the coarse phase
    side dir;
    stall stop;
    int steps = 0;             // the limit of stall::steps and stall::exponent
    double fine = 0;           // relative tolerance of the fine phase; 0: none (the
                               // coarse midpoint is the root)
    bool must_settle = false;  // ".": the fine phase did not settle in 60
};

inline bool missing(double v) { return !(v < MATH_MISSING); }

// The root, "." (MATH_MISSING) when f gives "." or the search gives up, or
// when stop() (called after each evaluation: the message pump and the Break
// test) answers true.  The root is the last midpoint as it is: the callers
// check it.
template <class F, class Stop>
double bisect(double lo, double hi, double p, const rules& r, F&& f, Stop&& stop)
{
    const auto movehi = [&r](double d) {
        switch (r.dir) {
        case side::rising: return d >= 0;
        case side::falling: return d < 0;
        case side::falling_upper: return d <= 0;
        }
        return d >= 0;
    };
    const auto stuck = [](double a, double b) {
        const double m = (a + b) / 2;
        return m <= a || m >= b;
    };
    double mid = 0;
    int steps = 0, same_binade = 0;
    for (;;) {
        if (r.stop == stall::steps && ++steps > r.steps)
            return MATH_MISSING;
        mid = (lo + hi) / 2;
        const double v = f(mid);
        if (missing(v))
            return MATH_MISSING;
        const double d = v - p;
        const bool up = movehi(d);
        if (r.stop == stall::exponent && mid == (up ? hi : lo))
            return MATH_MISSING;
        (up ? hi : lo) = mid;
        if (r.stop == stall::exponent) {
            int e1, e2;
            std::frexp(lo, &e1);
            std::frexp(hi, &e2);
            if (lo != 0 && e1 == e2 && ++same_binade >= r.steps)
                return MATH_MISSING;
        }
        if (stop())
            return MATH_MISSING;
        if (std::fabs(d) <= r.tol)
            break;
        if (r.stop == stall::fail && stuck(lo, hi))
            return MATH_MISSING;
        if (r.stop == stall::refine && stuck(lo, hi))
            break;
    }
    if (r.fine == 0)
        return mid;
    const double tol = std::fabs(r.fine * mid);
    for (int k = 0; k < 60; k++) {
        const double next = (lo + hi) / 2;
        if (std::fabs(next - mid) <= tol)
            return mid;
        mid = next;
        const double v = f(mid);
        if (missing(v))
            return MATH_MISSING;
        (movehi(v - p) ? hi : lo) = mid;
        if (stop())
            return MATH_MISSING;
    }
    return r.must_settle ? MATH_MISSING : mid;
}

// Widens [lo, hi] upward until f(hi) no longer satisfies `beyond` (the root
// lies above hi while it does): lo takes hi and hi doubles.  stop() runs
// after each evaluation, or before it when poll_first.  False when f gives
// "." or stop() answers true.
template <class F, class Beyond, class Stop>
bool widen(double& lo, double& hi, double v, bool poll_first, Beyond&& beyond, F&& f, Stop&& stop)
{
    while (beyond(v)) {
        if (poll_first && stop())
            return false;
        lo = hi;
        hi *= 2;
        v = f(hi);
        if ((!poll_first && stop()) || missing(v))
            return false;
    }
    return true;
}

}  // namespace root
