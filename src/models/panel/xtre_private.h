// The random-effects quadrature engine (_XTRENORM): its context and the
// routines the unit tests reach.
#pragma once
#include <vector>

// The n-point Gauss-Hermite rule for the weight exp(-x^2) on the real line,
// by Newton iteration on the orthonormal Hermite recurrence.  Returns 0, 801
// when a root does not converge in ten steps, or the pending Break.
int xtre_ghnodes(int n, std::vector<double>& nodes, std::vector<double>& weights);

// The approximate normal distribution function of the starting-value search
// (Abramowitz and Stegun 26.2.17 for |x| < 3, else the exact one).
double xtre_normcdf_fast(double x);

// d ln Phi(q z)/dz at z = x, q = +1 or -1.
double xtre_mills(int q, double x);
