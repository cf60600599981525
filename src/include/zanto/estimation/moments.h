// Moment-matrix accumulation over the marked sample of the current built-in
// command: the count (or sum of weights) and the weighted sums in row and
// column 0, and the raw or mean-centred sums of squares and cross-products of
// the parsed varlist in the rest.  Used by correlate and factor, by `matrix
// accum`, by the least-squares fits and by the collinearity pass of the
// estimators (est_rmcoll).  The compensated-sum step `sum_kahan` is in
// mathfn.h.
//
// M is a matsize x matsize work array (row stride matsize); index 0 stands for
// the constant and i (1..k) for varlist element i - 1.  The sample markers are
// those of est_marktouse (zanto/estimation/estimation.h): est_state.touse, .ycode (the
// second marker, required by corr_sscp) and .wvar (the weight).
#pragma once
#include <cstdint>

// Set by `matrix accum` around corr_accum: an empty or non-positive sample is
// then not an error.
extern bool corr_allowempty;

// Marks the sample (reuse_marker: into the caller's est_state.touse), refuses
// more than matsize - 1 variables (908), accumulates, checks the count (2000;
// 1400 beyond the int range) and prints "(obs=N)" (show_obs) and the table of
// means (show_means).  deviations: nonzero for mean-centred cross-products.
int corr_accum(bool reuse_marker, double* M, bool show_obs, bool show_means, bool use_formats,
               const unsigned char* deviations, int extra_var);
// The accumulation alone over observations whose second marker is nonzero.
// dep_mode 2: the first variable's slot holds the 0/1 outcome (marker - 1).
// mins/maxes: k + 1 floats each (always initialised; filled with want_minmax).
int corr_sscp(long* count_out, double* M, float* mins, float* maxes, bool want_minmax, int dep_mode,
              unsigned char deviations);
// Accumulates over the sample marked in the caller's est_state.touse (with
// the observation line and, with show_means, the table of means) and turns
// the moments into a matrix: M[0][0] = N, M[0][i] the means (0 without
// center), rows and columns 1..k the covariances (moments about zero without
// center), or the correlations unless covariance; with keep_sd_diagonal the
// correlation matrix keeps the standard deviations on its diagonal.  A zero
// standard deviation leaves its correlations missing and its diagonal 0.
int corr_covmat(double* M, bool show_means, bool use_formats, bool center, bool covariance, bool keep_sd_diagonal);
