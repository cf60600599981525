// The descriptive-statistics engines that other subsystems and the command
// handlers share: the weight test of one observation, the summary loops of
// `summarize` (with and without `detail`) and the percentile engine.
// Compensated summation itself, `sum_kahan`, is inline in zanto/expr/mathfn.h.
#pragma once
#include <vector>

// The weight of observation obs under the parsed weight expression, into *w.
// -1: skip the observation (w missing or exactly 0); 402 after "negative
// weights encountered" (w < 0, not iweights); 401 after "may not use
// noninteger frequency weights"; 0 otherwise.
int sum_wgtobs(double* w, int obs);

// The one-line summary of every element of the parsed varlist over the
// parsed range, `if` and weight; prints unless quiet or meanonly; leaves the
// last variable's results in r().  0, the Break code or the first error.
int sum_varlist(bool format, bool meanonly, int separator);
// The detailed block of every element of the parsed varlist (no iweights).
int sum_detail(bool format);

// The sample of one variable as the percentile engine reads it: values
// ascending from position 1 (x[0]) and, when weighted, each value's weight
// at the same position (w empty without weights).  For the unweighted
// definitions only the positions pct_positions names need be in order.
struct pct_sample {
    std::vector<double> x;
    std::vector<double> w;
    int n() const { return static_cast<int>(x.size()); }
};

// The 1-based positions the unweighted definitions read for the points
// p[0..np-1] on scale d (with altdef the alternative definition).
std::vector<int> pct_positions(int n, bool altdef, double d, int np, const double* p);
// Puts the order statistic of every listed position (1-based) in its place
// in x[0..n-1]; the other entries are left partially ordered.
void pct_select(double* x, int n, std::vector<int> positions);
// Sorts a weighted sample by value (each weight moving with its value).
void pct_sortweighted(pct_sample& s);
// The percentile engine: replaces the np points p[] (ascending, strictly
// between 0 and d) by their values in the sample under the default, the
// alternative (altdef) or, when s.w is not empty, the weighted definition
// with total weight W.  0 or the Break code.
int pct_compute(const pct_sample& s, bool altdef, double d, double W, int np, double* p);

// The command handlers (bound to their words in src/app/command_table.def).
int cmd_summarize(int);
int cmd__pctile(int);
int cmd_tabdisp(int);
int cmd__KDE(int);
int cmd__KDE2(int);
int cmd__LOWESS(int);
