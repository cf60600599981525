// Storage type codes, the 27 missing values and the numeric limits of the
// dataset: constants and inline tests that every layer from the graph
// devices up may use without the dataset store itself.
#pragma once

#include <bit>
#include <cstdint>

// ---------------------------------------------------------------------------
// Storage type codes
// ---------------------------------------------------------------------------
inline constexpr int DS_STRMAX = 244;   // codes 1..244: string of that width
inline constexpr int DS_STRUSER = 80;   // widest string a user may create
inline constexpr int DS_OLDBYTE = 246;  // old-release codes (files of older releases only)
inline constexpr int DS_OLDINT = 247;
inline constexpr int DS_OLDLONG = 248;
inline constexpr int DS_OLDFLOAT = 249;
inline constexpr int DS_OLDDOUBLE = 250;
inline constexpr int DS_BYTE = 251;
inline constexpr int DS_INT = 252;
inline constexpr int DS_LONG = 253;
inline constexpr int DS_FLOAT = 254;
inline constexpr int DS_DOUBLE = 255;

inline constexpr bool ds_isstrtype(int t) noexcept { return t >= 1 && t <= DS_STRMAX; }
inline constexpr bool ds_isnumtype(int t) noexcept { return t > DS_STRMAX; }

// ---------------------------------------------------------------------------
// Missing values: k = 0 for ".", 1..26 for ".a".."z"; as a double
// 2^1023 * (1 + k/4096), i.e. 0x7FE0000000000000 + k * 2^40.
// ---------------------------------------------------------------------------
inline constexpr std::uint64_t DS_MISSBITS = 0x7FE0000000000000ull;
inline constexpr double DS_MISSING = 0x1p1023;                  // "."
inline constexpr double DS_MISSZ = 0x1.01ap1023;                // ".z"
inline constexpr double DS_MAXDOUBLE = 0x1.fffffffffffffp1022;  // largest double below "."
inline constexpr float DS_FLTMISS = 0x1p127f;                   // float missing threshold
inline constexpr float DS_MAXFLOAT = 0x1.fffffep126f;           // largest float below it
inline constexpr std::uint32_t DS_FLTMISSBITS = 0x7F000000u;

// Limits of the integer types: smallest and largest storable number.
inline constexpr std::int32_t DS_BYTE_MIN = -127, DS_BYTE_MAX = 100;
inline constexpr std::int32_t DS_INT_MIN = -32767, DS_INT_MAX = 32740;
inline constexpr std::int32_t DS_LONG_MIN = -2147483647, DS_LONG_MAX = 2147483620;
// Relative precision of the two floating types.
inline constexpr double DS_EPSDOUBLE = 0x1.0p-52;
inline constexpr double DS_EPSFLOAT = 0x1.0p-23;

// The numeric limits by the names the language gives them (maxdouble() in
// expressions, c(maxdouble), ...): the one list of them.
struct ds_limit {
    const char* name;
    double value;
};
inline constexpr ds_limit ds_limits[] = {
    {"maxdouble", DS_MAXDOUBLE}, {"mindouble", -DS_MAXDOUBLE}, {"epsdouble", DS_EPSDOUBLE}, {"maxfloat", DS_MAXFLOAT},
    {"minfloat", -DS_MAXFLOAT},  {"epsfloat", DS_EPSFLOAT},    {"maxlong", DS_LONG_MAX},    {"minlong", DS_LONG_MIN},
    {"maxint", DS_INT_MAX},      {"minint", DS_INT_MIN},       {"maxbyte", DS_BYTE_MAX},    {"minbyte", DS_BYTE_MIN},
};

// The double missing value of code k (0..26).
inline double ds_missval(int k) noexcept
{
    return std::bit_cast<double>(DS_MISSBITS + (std::uint64_t(unsigned(k)) << 40));
}
// True for every missing value (the test everywhere is value >= ".").
inline bool ds_ismissing(double v) noexcept { return v >= DS_MISSING; }
// The code byte of a missing value (bits 40..47), -1 for a non-missing value.
inline int ds_missingcode(double v) noexcept
{
    return v >= DS_MISSING ? int((std::bit_cast<std::uint64_t>(v) >> 40) & 0xFF) : -1;
}
