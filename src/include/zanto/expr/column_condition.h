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
#include <cstring>
#include <type_traits>

#include "zanto/data/dataset.h"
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

// ---- the loop kit of every loop that reads a condition from the records ----
//
// How far ahead, in records, such a loop asks for the records it reads
// next: these loops do too little with each record to hide the wait for
// memory otherwise.
inline constexpr int expr_prefetch_rows = 128;

// The stored value of a numeric cell of storage type `type` at p; a double
// read straight (ds_loadnum is not inlined into every loop).
[[gnu::always_inline]] inline double expr_cell(int type, const unsigned char* p)
{
    if (type == DS_DOUBLE) {
        double x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    return ds_loadnum(type, p);
}

// body(j, rec) for j = 0..n-1 in order, rec the record of observation
// first + j: a plain stride from the first record where the records lie in
// order in the data area (no sort has moved them), through the index
// elsewhere; the record expr_prefetch_rows further on asked for as each is
// read.  A body that returns bool stops the loop with false; the loop then
// gives false, else true.
template <class Body>
[[gnu::always_inline]] inline bool expr_each_record(std::int64_t first, int n, Body&& body)
{
    const unsigned char* base = ds_obsarea.xtraptr;
    const std::uint32_t* index = ds_obsarea.index + (first - 1);
    const std::size_t stride = std::size_t(std::uint32_t(ds_obsarea.stride));
    constexpr bool stops = std::is_same_v<decltype(body(0, base)), bool>;
    if (n > 0 && ds_records_in_order(first, n)) {
        const unsigned char* p = base + std::size_t(index[0]) * stride;
        // As an address: the records asked for may lie past the data area.
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(p) + std::uintptr_t(expr_prefetch_rows) * stride;
        for (int j = 0; j < n; ++j) {
            __builtin_prefetch(reinterpret_cast<const void*>(ahead + std::size_t(j) * stride));
            if constexpr (stops) {
                if (!body(j, p + std::size_t(j) * stride))
                    return false;
            } else {
                body(j, p + std::size_t(j) * stride);
            }
        }
        return true;
    }
    for (int j = 0; j < n; ++j) {
        if (j + expr_prefetch_rows < n)
            __builtin_prefetch(base + std::size_t(index[j + expr_prefetch_rows]) * stride);
        if constexpr (stops) {
            if (!body(j, base + std::size_t(index[j]) * stride))
                return false;
        } else {
            body(j, base + std::size_t(index[j]) * stride);
        }
    }
    return true;
}

// ---- inline or marked: the one rule ----------------------------------------
//
// A loop over the records that reads the values of some variables and
// takes a condition of one variable against a constant either reads it
// inline (each record's test made as its values are read: every record
// read once) or has it marked once (a loop of its own over a block, or over
// the range, writes the marks, which the loops over the values then read
// with the records in the cache).  Inline pays when the loop reads one
// variable from records no wider than a cache line: each record is one
// line, fetched once.  It is taken there for one pass, whichever variable
// is tested, and for several passes when the variable read is the one
// tested (its test costs a comparison of a value already loaded).  Marked
// once wherever the loop reads several variables (each would wait on its
// own record's words behind the test), makes several passes over a test of
// another variable (each would load and test it again), or reads records
// wider than a cache line (one line each: the simple marking loop has more
// of them in flight).
inline constexpr std::size_t expr_cache_line = 64;
struct expr_column_reading {
    int tested = 0;          // the variable the condition tests
    int variables = 1;       // the variables the loop reads (weights included)
    int first_variable = 0;  // the one it reads, when one
    int passes = 1;          // passes over the same observations
    std::size_t stride = 0;  // how far apart the records lie: about the record's own width
};
// Whether the condition is read inline (else marked once).
bool expr_column_inline(const expr_column_reading& r);
// Tests compare the two ways: 0 the rule, 1 inline wherever the loop can
// read it so, 2 marked once always.
inline int expr_column_way = 0;
// The passes that read a condition inline (a count for the tests; the
// calling thread's).
inline long expr_column_inline_runs = 0;

// Whether program rec is such a comparison; then *t describes it under the
// present subscript bounds and version.
bool expr_column_test_of(const expr_code* rec, expr_column_test* t);

// The marks (1 passes, 0 not) of observations first..first+n-1 into out[0..n-1].
// Reads only the test and the data: may run on any thread.
void expr_column_marks(const expr_column_test& t, std::int64_t first, int n, unsigned char* out);

// How many of observations first..last pass; may run on any thread.
long expr_column_count(const expr_column_test& t, std::int64_t first, std::int64_t last);
