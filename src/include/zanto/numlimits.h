// The numeric constants set once at start-up from their hexadecimal texts:
// the missing values, the limits of double and float below them and their
// epsilons.  The c() values, the expression compiler and the dataset store
// read them.
#pragma once

struct num_limits_t {
    float  float_missing = 0;    // 2^127, the float "."
    double missing = 0;          // 2^1023, the double "."
    double missing_z = 0;        // ".z"
    double big = 0;              // 2^333, a large finite bound (old releases' missing)
    double maxdouble = 0;        // largest double below "."
    double mindouble = 0;        // its negative
    double mostneg = 0;          // -(largest finite double)
    double smallestpos = 0;      // just below 2^-1021
    double epsdouble = 0;        // 2^-52
    float  maxfloat = 0;         // largest float below 2^127
    float  minfloat = 0;         // its negative
    float  epsfloat = 0;         // 2^-23
    double twopi = 0;
};
extern num_limits_t num_limits;
