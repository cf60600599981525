// Conditions read straight from the records: a comparison of two operands,
// each a numeric variable at the observation, such a variable at the
// observation shifted by a whole number (x[_n-1], x[_n+2]) or a constant,
// by one of == != < <= > >= (`x < 0.5`, `0 != g`, `x < x[_n-1]`, `x >= y`).
// The loops of the commands that read the data anyway (the counting pass of
// tabulate, the passes of summarize, count) test such a condition as they
// read, without running its program a block at a time.
//
// The promise: for every observation of the data, the answer is the one
// expr_evalnum(rec, obs) != 0 gives at the moment the test was made (the
// subscript bounds and the version in force then), as long as nothing
// writes a variable the test reads.  Missing values, extended missing
// values (compared by their letter from version 8 on, as "." before) and
// values that are not finite compare as the program compares them, since
// both go through expr_cmpval.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "zanto/expr/expr.h"
#include "zanto/expr/mathfn.h"

// An operand of a comparison as it is compared: a value that is not finite
// and, without extended missing values (ext false), every missing code are
// ".".
inline double expr_cmpval(double x, bool ext)
{
    if (!std::isfinite(x))
        return MATH_MISSING;
    if (!ext && x >= MATH_MISSING)
        return MATH_MISSING;
    return x;
}

struct expr_column_test {
    struct operand {
        int var = 0;             // the numeric variable, 0 for a constant
        bool subscript = false;  // read through a subscript: "." outside lo..hi
        int shift = 0;           // the observation read: obs + shift
        double value = 0;        // the constant, through expr_cmpval
    };
    operand side[2];
    int op = 0;        // EXPR_OP_EQ, _NE, _GE, _LE, _LT or _GT
    bool ext = false;  // extended missing values compare by their letter
    // The observations a subscripted read reaches (the subscript bounds
    // within the data); it gives "." outside them.
    std::int64_t lo = 1, hi = 0;

    // a op b for two operands through expr_cmpval.
    bool compare(double a, double b) const
    {
        switch (op) {
        case EXPR_OP_EQ: return a == b;
        case EXPR_OP_NE: return a != b;
        case EXPR_OP_GE: return a >= b;
        case EXPR_OP_LE: return a <= b;
        case EXPR_OP_LT: return a < b;
        default: return a > b;
        }
    }
    // The answer for the operands' values as stored (ds_loadnum; a
    // constant's value as it is).
    bool passes(double a, double b) const { return compare(expr_cmpval(a, ext), expr_cmpval(b, ext)); }
    // Whether an operand is read through a subscript.
    bool subscripted() const { return side[0].subscript || side[1].subscript; }
};

// A comparison of one variable read at the observation (no subscript) with
// a constant, as the closed interval of the compared values that pass: x
// passes when (lo <= v && v <= hi) != outside, v = expr_cmpval(x, ext).
// Exact: compared values are finite ("." is a number above all others), so
// v < c is v <= the next double below c.
struct expr_column_range {
    int var = 0;
    double lo = 0, hi = 0;
    bool outside = false, ext = false;
    bool passes(double x) const
    {
        const double v = expr_cmpval(x, ext);
        return (lo <= v && v <= hi) != outside;
    }
};
// Whether test t is of that form; then *r holds it.
bool expr_column_range_of(const expr_column_test& t, expr_column_range* r);

// Whether program rec is such a comparison; then *t describes it under the
// present subscript bounds and version.
bool expr_column_test_of(const expr_code* rec, expr_column_test* t);

// The marks (1 passes, 0 not) of observations first..first+n-1 into out[0..n-1].
// Reads only the test and the data: may run on any thread.
void expr_column_marks(const expr_column_test& t, std::int64_t first, int n, unsigned char* out);

// How many of observations first..last pass; may run on any thread.
long expr_column_count(const expr_column_test& t, std::int64_t first, std::int64_t last);
