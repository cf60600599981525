// What the survey-design engines (_robust, rob_designvce, _svy) share: the
// comparison of stratum and PSU values between observations, the sort of an
// observation list by stratum then PSU, the finite-population-correction
// checks and factors, and rank-one updates of a lower triangle.
#pragma once
#include <string>
#include <vector>

#include "est_private.h"

// Whether variable v holds the same value at observations a and b (strings
// compared as text).
bool rob_samevalue(int v, int a, int b);

// Sorts an observation list by the stratum variable, then the PSU variable
// (either may be 0), keeping the list order within equal keys.
void rob_sortlist(std::vector<int>& list, int strata, int psu);

// Whether observation i has a usable stratum or PSU value: a non-empty
// string or a non-missing number.
bool rob_design_ok(int v, int i);

// The finite population correction: every observation of a stratum must
// hold the same value; the stratum's factor is 1 - f for a rate (f <= 1)
// and 1 - n/f for a total of units.  Each failure prints its message and
// gives 462.
struct rob_fpc {
    int var = 0;        // 0: no correction
    bool first = true;  // the next observation opens a stratum
    double f = 0;       // the stratum's value
    int form = -1;      // form of the previous stratum: 0 rate, 1 total
    void open() { first = true; }
    int check(int obs);
    // The factor of the current stratum with n sampled units; *rc set on failure.
    double factor(double n, int* rc);
};

// g v v' added to the lower triangle of M (k x k, row by row).
void rob_rank1(double* M, int k, double g, const double* v);
// g (a v - z)(a v - z)' with a scalar a and vector z.
void rob_rank1c(double* M, int k, double g, double a, const double* v, const double* z, double* tmp);
// Mirrors the lower triangle of M into the upper one.
void rob_mirror(double* M, int k);
// R = A B (k x k, row by row).
void rob_mul(const double* A, const double* B, double* R, int k);

// The note "no observations" in the text class.
void rob_noobs_note();

// Error-class messages of the design engines.
int rob_errline(const std::string& text, int code);
