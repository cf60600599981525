// Shared pieces of the gllamm support engines: arithmetic with the system
// missing value, the HG_ global macros that name variables, and bounded
// reads of the M_ matrices.
#pragma once
#include <cmath>
#include <string>

#include "zanto/data/dataset.h"
#include "zanto/matrix/matrix.h"

namespace gllamm {

inline bool miss(double x) { return !std::isfinite(x) || x >= DS_MISSING; }
inline double fix(double x) { return miss(x) ? DS_MISSING : x; }
inline double mexp(double x) { return miss(x) ? DS_MISSING : fix(std::exp(x)); }
inline double mln(double x) { return miss(x) || x <= 0 ? DS_MISSING : std::log(x); }
inline double mlngamma(double x) { return miss(x) || x <= 0 ? DS_MISSING : fix(std::lgamma(x)); }
inline double madd(double a, double b) { return miss(a) || miss(b) ? DS_MISSING : fix(a + b); }
inline double msub(double a, double b) { return miss(a) || miss(b) ? DS_MISSING : fix(a - b); }
inline double mmul(double a, double b) { return miss(a) || miss(b) ? DS_MISSING : fix(a * b); }
inline double mdiv(double a, double b) { return miss(a) || miss(b) || b == 0 ? DS_MISSING : fix(a / b); }
// Rounded to an integer as the matrices' indices are; missing stays missing.
inline double mround(double x) { return miss(x) ? DS_MISSING : std::floor(x + 0.5); }

// The text of a global macro, "" when absent.
std::string global(const std::string& name);

// The variable named by the global macro `name': "Global macro %s missing"
// and 198 when it is empty, 198 when it is longer than a name can be, the
// lookup's code when it names no variable.
int macro_var(const std::string& name, int* var);

// A matrix element; outside the matrix (or an absent matrix) reads missing.
double mget(const mat_desc& d, double row, double col);

// An index read from a matrix: a whole number within 0..limit, else the
// message "invalid <what>" and 198.
int mindex(double v, int limit, const char* what, int* out);

}  // namespace gllamm
