// Declarations shared inside the matrix library.
#pragma once
#include <string>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/expr/mathfn.h"
#include "zanto/matrix/matrix.h"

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

// The observation bounds of the run time set to the whole dataset while a
// command evaluates an expression once (for observation 1 or a chosen one).
struct mat_boundsguard {
    expr_bounds_t saved = expr_bounds;
    mat_boundsguard()
    {
        expr_bounds.sumfirst = expr_bounds.subfirst = 1;
        expr_bounds.sumlast = expr_bounds.sublast = ds_obsarea.nobs;
    }
    ~mat_boundsguard() { expr_bounds = saved; }
    mat_boundsguard(const mat_boundsguard&) = delete;
    mat_boundsguard& operator=(const mat_boundsguard&) = delete;
};

// An operand read whole: its values row by row.
struct mat_operand {
    std::vector<double> v;
    int rows = 0, cols = 0, kind = MAT_FULL;
    double at(int i, int j) const { return v[static_cast<std::size_t>(i) * cols + j]; }
};
// Opens a tagged operand (mat_opentag's checks) and reads it.
int mat_readop(const char* tag, mat_operand* op);

// Stores a result with its names; a failure removes the partly built result.
int mat_finish(const char* res, int kind, double* src, int stride, int rows, int cols,
               const std::vector<mat_stripe>& rn, const std::vector<mat_stripe>& cn);

// A name about to be defined (matrix, scalar): present (198), a valid name
// and not a reserved word.
int mat_checkdefname(const std::string& name);

// Checks that rows and columns lie within matsize; 908 after its message.
int mat_checksize(int rows, int cols);

// Equal to its transpose within relative 1e-16 (or stored symmetric).
bool mat_nearsym(const mat_desc& d);

// Prints a line in the error class and returns the code.
int mat_errline(const char* text, int code);

// The target names of a decomposition subcommand, "=" and an existing user
// matrix, then the end of the line: targets (need not exist, valid and not
// reserved) go to names, the source to src (33 bytes) and d.
int mat_parsetargets(int count, std::string* names, char* src, mat_desc* d);
