// Storage types: names and codes, the old-release codes, the type a value
// needs, and the out-of-line half of the cell conversions (the old codes).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data_private.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/settings.h"

namespace {

// The old single missing value of each old type, as the stored form.
inline double old_intmissing(int t) { return t == DS_OLDBYTE ? 127.0 : t == DS_OLDINT ? 32767.0 : 2147483647.0; }
}  // namespace

// Decodes one cell stored under an old type code. The integer types and string codes come back
// either as an ordinary number or as exactly DS_MISSING, so callers can test with >= DS_MISSING.
// The bytes are copied out with memcpy because p need not be aligned for the type.
double ds_getnum_old(int t, const unsigned char* p) noexcept
{
    switch (t) {
    case DS_OLDDOUBLE: {
        double d;
        std::memcpy(&d, p, 8);
        return d >= DS_MISSING ? DS_MISSING : d;
    }
    case DS_OLDFLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        return f >= DS_FLTMISS ? DS_MISSING : double(f);
    }
    case DS_OLDLONG: {
        std::int32_t l;
        std::memcpy(&l, p, 4);
        return l == 2147483647 ? DS_MISSING : double(l);
    }
    case DS_OLDINT: {
        std::int16_t s;
        std::memcpy(&s, p, 2);
        return s == 32767 ? DS_MISSING : double(s);
    }
    case DS_OLDBYTE: {
        std::int8_t b = std::int8_t(*p);
        return b == 127 ? DS_MISSING : double(b);
    }
    default:  // string (and the unused code 245)
        return DS_MISSING;
    }
}

// Writes v under an old code, the counterpart of ds_getnum_old. The exponent tests pick the
// missing value before the cast, since converting a double that does not fit the integer type is
// undefined. DS_MISSING takes the same route as any number too large.
void ds_putnum_old(int t, unsigned char* p, double v) noexcept
{
    int e = ds_detail::dexp(v);
    switch (t) {
    case DS_OLDDOUBLE: std::memcpy(p, &v, 8); return;
    case DS_OLDFLOAT: {
        // Tiny magnitudes are flushed to zero and huge ones become missing, so the narrowing never
        // meets a value outside float's range.
        float f = e < -120 ? 0.0f : e > 124 ? DS_FLTMISS : float(v);
        std::memcpy(p, &f, 4);
        return;
    }
    case DS_OLDLONG: {
        std::int32_t l = e >= 31 ? 2147483647 : std::int32_t(v);
        std::memcpy(p, &l, 4);
        return;
    }
    case DS_OLDINT: {
        std::int16_t s = e >= 15 ? std::int16_t(32767) : std::int16_t(v);
        std::memcpy(p, &s, 2);
        return;
    }
    case DS_OLDBYTE: *p = std::uint8_t(e >= 7 ? 127 : int(v)); return;
    default:  // string: nothing is stored
        return;
    }
}

// v and i count from 1. For a string variable the type code is also the cell width in bytes.
void ds_putstrz(int v, int i, const char* text) noexcept
{
    int t = ds_vartab.typ[v - 1];
    if (t > DS_STRMAX)
        return;
    // Text that fills the cell gets no terminator: "abcde" in a str3 cell is stored as "abc" with
    // no zero byte after it. Readers must stop at the width.
    const std::size_t n = strnlen(text, std::size_t(t));
    unsigned char* p = ds_celladdr(v, i);
    std::memcpy(p, text, n);
    // Zeroing the tail removes what a longer earlier value left behind.
    std::memset(p + n, 0, std::size_t(t) - n);
}

// Returns 0 for anything that is not a type name. A string type's code is its width, so "str12"
// gives 12, while "str", "str0" and "str5x" give 0.
int var_typecode(const char* name) noexcept
{
    if (name == nullptr)
        return 0;
    if (!std::strcmp(name, "byte"))
        return DS_BYTE;
    if (!std::strcmp(name, "int"))
        return DS_INT;
    if (!std::strcmp(name, "long"))
        return DS_LONG;
    if (!std::strcmp(name, "float"))
        return DS_FLOAT;
    if (!std::strcmp(name, "double"))
        return DS_DOUBLE;
    if (std::strncmp(name, "str", 3) != 0)
        return 0;
    const char* d = name + 3;
    if (*d == 0)
        return 0;
    long w = 0;
    for (const char* q = d; *q; ++q) {
        if (*q < '0' || *q > '9')
            return 0;
        w = w * 10 + (*q - '0');
        if (w > 1000)
            return 0;  // keeps the sum small; any such width is refused anyway
    }
    return w >= 1 && w <= DS_STRUSER ? int(w) : 0;
}

// String names are built in the shared ds_work.typename_buf, so the next call for a string type
// overwrites the previous result. Numeric names are literals and stay valid.
const char* var_typename(int code) noexcept
{
    switch (code) {
    case DS_BYTE:
    case DS_OLDBYTE: return "byte";
    case DS_INT:
    case DS_OLDINT: return "int";
    case DS_LONG:
    case DS_OLDLONG: return "long";
    case DS_FLOAT:
    case DS_OLDFLOAT: return "float";
    case DS_DOUBLE:
    case DS_OLDDOUBLE: return "double";
    default: break;
    }
    std::snprintf(ds_work.typename_buf, sizeof ds_work.typename_buf, "str%d", code);
    return ds_work.typename_buf;
}

// Rewrites the codes in place; string widths lie below DS_BYTE and stay as they are. The result is
// n, not the number of codes changed.
int var_oldtypecodes(std::uint8_t* codes, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (codes[i] >= DS_BYTE)
            codes[i] = std::uint8_t(codes[i] - 5);
    return n;
}

int var_newtypecode(int code) noexcept { return code >= DS_OLDBYTE && code <= DS_OLDDOUBLE ? code + 5 : code; }

// Picks the type a variable needs to hold v, never a narrower one than it has. A byte variable
// given 40000 fails the byte test, then the int test, and ends as long.
int var_fittype(int current, double v) noexcept
{
    if (current == DS_DOUBLE || current == DS_FLOAT)
        return current;
    // Missing fits every type, so it never forces a promotion.
    if (v >= DS_MISSING)
        return current;
    // A long goes to double because float's 24-bit significand cannot hold every long exactly;
    // byte and int values fit float without loss.
    if (v != std::floor(v))
        return current == DS_LONG ? DS_DOUBLE : DS_FLOAT;
    if (ds_detail::dexp(v) >= 31)
        return DS_DOUBLE;
    int t = current;
    if (t == DS_BYTE) {
        if (v >= DS_BYTE_MIN && v <= DS_BYTE_MAX)
            return DS_BYTE;
        t = DS_INT;
    }
    if (t == DS_INT) {
        if (v >= DS_INT_MIN && v <= DS_INT_MAX)
            return DS_INT;
        t = DS_LONG;
    }
    if (t == DS_LONG) {
        if (v >= DS_LONG_MIN && v <= DS_LONG_MAX)
            return DS_LONG;
        return DS_DOUBLE;
    }
    return current;  // string types and old codes are not promoted here
}

// Recodes missing cells only and leaves ds_vartab.typ alone. It must run while the cells are still
// in the new coding, since ds_loadnum reads them by the new code. Every kind of missing collapses
// into the single old one.
void ds_tooldmissing() noexcept
{
    const int nvar = ds_obsarea.nvar, nobs = ds_obsarea.nobs;
    for (int v = 1; v <= nvar; ++v) {
        int t = ds_vartab.typ[v - 1];
        if (t < DS_BYTE)
            continue;
        int old = t - 5;
        for (int i = 1; i <= nobs; ++i) {
            unsigned char* p = ds_celladdr(v, i);
            if (ds_loadnum(t, p) >= DS_MISSING)
                ds_putnum_old(old, p, DS_MISSING);
        }
    }
}

namespace {
// Old byte/int/long: widen when a value exceeds the new type's largest
// number, else recode the missing cells into the new coding.
int ds_upgradeint(int v)
{
    const int nobs = ds_obsarea.nobs;
    const int t = ds_vartab.typ[v - 1];
    const int nt = t + 5;
    const double hi = nt == DS_BYTE ? DS_BYTE_MAX : nt == DS_INT ? DS_INT_MAX : DS_LONG_MAX;
    bool anymiss = false;
    // This pass only reads. Widening may be found necessary at the last observation, and
    // var_retype must then receive a column whose cells and type code are both still old.
    for (int i = 1; i <= nobs; ++i) {
        double x = ds_getnum_old(t, ds_celladdr(v, i));
        if (x >= DS_MISSING) {
            anymiss = true;
        } else if (x > hi) {
            int wider = t == DS_OLDBYTE ? DS_INT : t == DS_OLDINT ? DS_LONG : DS_DOUBLE;
            return var_retype(v, wider, nobs);
        }
    }
    if (anymiss) {
        for (int i = 1; i <= nobs; ++i) {
            unsigned char* p = ds_celladdr(v, i);
            if (ds_getnum_old(t, p) >= DS_MISSING)
                ds_storenum(nt, p, DS_MISSING);
        }
    }
    // The code changes only once the cells agree with it.
    ds_vartab.typ[v - 1] = std::uint8_t(nt);
    return 0;
}

// Old float/double: missing or beyond the largest non-missing value -> ".".
void ds_upgradereal(int v)
{
    const int nobs = ds_obsarea.nobs;
    const int t = ds_vartab.typ[v - 1];
    const int nt = t + 5;
    for (int i = 1; i <= nobs; ++i) {
        unsigned char* p = ds_celladdr(v, i);
        bool miss;
        // The raw value is tested here because ds_getnum_old would pass a NaN through: NaN >=
        // DS_MISSING is false.
        if (t == DS_OLDFLOAT) {
            float f;
            std::memcpy(&f, p, 4);
            miss = !(f <= DS_MAXFLOAT);  // NaN counts as missing too
        } else {
            double d;
            std::memcpy(&d, p, 8);
            miss = !(d <= DS_MAXDOUBLE);
        }
        if (miss)
            ds_storenum(nt, p, DS_MISSING);
    }
    ds_vartab.typ[v - 1] = std::uint8_t(nt);
}
}  // namespace

// Stops at the first nonzero result from ds_upgradeint and returns it, leaving earlier variables
// converted and later ones old. Strings and variables already under new codes match neither branch
// and are skipped.
int ds_upgradetypes()
{
    for (int v = 1; v <= ds_obsarea.nvar; ++v) {
        int t = ds_vartab.typ[v - 1];
        if (t == DS_OLDBYTE || t == DS_OLDINT || t == DS_OLDLONG) {
            if (int rc = ds_upgradeint(v))
                return rc;
        } else if (t == DS_OLDFLOAT || t == DS_OLDDOUBLE) {
            ds_upgradereal(v);
        }
    }
    return 0;
}
