// Moment-matrix accumulation shared by the commands that turn data into
// cross-product matrices (`matrix accum`, correlations, regression), and the
// sample marking it rests on.
//
// Both read the parse results of the standard parser of the running command:
// the varlist (materialised when it has time-series operators), the `in`
// range, the compiled `if` condition and the weight kind and expression.
#pragma once

// ---------------------------------------------------------------------------
// Sample marking (sample_mark.cpp)
//
// The marking variables of the running command.  smp_marktouse stands in for
// the estimation library's est_marktouse (same arguments, same rules) until
// that library lands; its callers then move to it unchanged.
// ---------------------------------------------------------------------------
struct smp_marks_t {
    int touse = 0;            // byte: 1 in the sample, 0 not
    int ycode = 0;            // long: 0 excluded, 1 first variable 0, 2 nonzero (kind 3); 0 none
    int wvar = 0;             // double: the weight of each observation of the range, 0 excluded
    bool waivemin = false;    // accept any number of observations (the minimum-count waiver)
};
extern smp_marks_t smp_marks;

// Marks the sample.  usee: mark into the byte variable already in
// smp_marks.touse (else a new scratch variable); kind 3 also builds
// smp_marks.ycode; offvar, var2 (may be a string variable, then non-empty)
// and var3 must be present in every used observation (0 for none).
// Returns 0, 401 (noninteger frequency weight), 2000 ("no observations"),
// 2001 (one observation, or importance weights not summing to a positive
// number), a scratch-variable failure, or the Break code.
int smp_marktouse(bool usee, int kind, int offvar, int var2, int var3);

// ---------------------------------------------------------------------------
// Moment matrices (moment_accum.cpp).  M is a matsize x matsize array of
// doubles (row stride matsize); index 0 stands for the constant, 1..k for the
// k varlist variables.  On success M is symmetric: M[0][0] is N (the
// observation count, unweighted or under analytic weights, else the sum of
// weights), M[i][0] the weighted sums, M[i][j] the weighted cross-products,
// about the weighted means in deviation mode.
// ---------------------------------------------------------------------------
struct corr_state_t {
    // Set by a caller for which an empty or non-positive sample is not an
    // error (matrix accum); corr_accum keeps it only for importance weights
    // without deviations.
    unsigned char allow_empty = 0;
};
extern corr_state_t corr_state;

// Marks the sample, accumulates, checks the count and prints "(obs=N)" (and
// with show_means the table of means).  909, 908 (too many variables), 2000,
// 1400 (a count beyond 32 bits), the marking's codes, or the Break code.
int corr_accum(bool reuse_marker, double* M, bool show_obs, bool show_means, bool use_formats,
               const unsigned char* deviations, int extra_var);
// The accumulation alone over the marked sample (smp_marks.ycode nonzero).
// count_out (may be null) receives the observations used; mins and maxes
// hold k + 1 floats; dep_mode 2 puts the 0/1 indicator of the first
// variable in its slot.  0, 909 or the Break code.
int corr_sscp(int* count_out, double* M, float* mins, float* maxes, bool want_minmax, int dep_mode,
              unsigned char deviations);
