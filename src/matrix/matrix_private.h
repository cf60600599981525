// Declarations shared inside the matrix library.
#pragma once
#include <string>
#include <vector>

#include "zanto/mathfn.h"
#include "zanto/matrix.h"

inline constexpr double MAT_MISSING = MATH_MISSING;
inline bool mat_ismiss(double x) { return !(x < MAT_MISSING); }

// Dimension codes of the stripe routines.
inline constexpr int MAT_ROWS = 0, MAT_COLS = 1;

// The stripe object of a dimension of a matrix (values namespace ns), or null.
const mat_stripe* mat_stripe_obj(const char* name, int ns, int dim, int* count);

// Dense copy of a matrix (rows x cols, stride cols).
std::vector<double> mat_dense(const mat_desc& d);

// Opens the operand named by a tagged name; 111 with the not-found message
// when it is absent or empty, 908 when a dimension exceeds matsize.
int mat_opentag(const char* tag, mat_desc* d);

// Stores a result (rows x cols block of src with the given stride) under a
// tagged name, replacing values; an infinity or NaN in src becomes ".".
// 950 when the store fails.
int mat_storetag(const char* tag, int kind, double* src, int stride, int rows, int cols);
// Writes both stripes of a tagged matrix; 0 or 950 (the result is then
// dropped by the caller).
int mat_setnames(const char* tag, const std::vector<mat_stripe>& rows, const std::vector<mat_stripe>& cols);
// Stripe of a dimension of a tagged matrix as entries (absent: "_0", "_1"...).
std::vector<mat_stripe> mat_tagstripe(const char* tag, int dim);
// Default entries prefix + 1..n.
std::vector<mat_stripe> mat_defentries(const char* prefix, int n);

// Checks that rows and columns lie within matsize; 908 after its message.
int mat_checksize(int rows, int cols);
