// The one dataset in memory: per-variable tables, the data area (observation
// index + fixed-width records), storage types, the 27 missing values, and the
// inline cell accessors every command uses on its inner loop.
//
// Numbering: variables 1..nvar, observations 1..nobs.  Slot v-1 of every
// per-variable table describes variable v; index entry i-1 holds the physical
// record number of observation i.  The cell accessors do not check their
// arguments: loops check their bounds once, at the edge.
//
// Two widths: `lrecl` is the record width the partition of the data area is
// made for (what `memory`, `describe` and the limits report and reckon
// with: mobs records of lrecl bytes fit the record area), while `stride` is
// how far apart the records actually lie: about the bytes the variables
// hold, never more than lrecl, widened geometrically as variables are
// added.  A pass over one variable then reads about the bytes the data
// hold, whatever the memory setting.  Every address of a record or a cell
// is xtraptr + record number * stride (+ the cell's offset).
#pragma once
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zanto/core/values.h"

// ---------------------------------------------------------------------------
// The per-variable tables (sized once by maxvar) and the data area.
// ---------------------------------------------------------------------------
struct prs_tspair;  // 8-byte operator pair of a parsed-varlist element (parse.h)

struct ds_vartab_t {
    std::int32_t* vl_vr = nullptr;  // "vl_vr": variable numbers of the last parsed varlist
    std::int32_t* mapi = nullptr;   // "mapi": cell offset of each variable in a record
    std::uint16_t* srt = nullptr;   // "srt": sorted-by list, 0-terminated (first 0 = unsorted)
    char (*lbl)[33] = nullptr;      // "lbl": value-label name ("" for none)
    char (*fmt)[12] = nullptr;      // "fmt": display format
    char (*varlist)[33] = nullptr;  // "varlist": variable names
    std::uint8_t* typ = nullptr;    // "typ": storage type codes
    std::uint16_t* by = nullptr;    // "by": current by list, 0-terminated
    prs_tspair* vl_rcp = nullptr;   // "vl_rcp": per parsed-varlist element, its operator pair (8 bytes)
    char* macexp = nullptr;         // "macexp": macro-expansion line buffer (macrolen bytes)
    int maxlrecl = 0;               // 12 * maxvar
    int macrolen = 0;               // 33 * maxvar + 200
    int conslen = 0;                // 33 * maxvar + 216
    int maxmaxvar = 0;              // maxvar the tables were sized for
};

struct ds_obsarea_t {
    unsigned char* begin_of_memory = nullptr;  // block start; the observation index starts here
    std::size_t cur_tm = 0;                    // block size in bytes
    std::uint32_t* index = nullptr;            // == begin_of_memory: tobs physical record numbers
    unsigned char* xtraptr = nullptr;          // first record (multiple of 16)
    unsigned char* cddaptr = nullptr;          // end of the record area
    unsigned char* vlblptr = nullptr;          // end of the record area (same address)
    std::size_t memsize = 0;                   // bytes of the record area
    std::int32_t nvar = 0;                     // variables in use
    std::int32_t nobs = 0;                     // observations in use
    std::int32_t lrecl = 0;                    // record width of the partition (even; 200 after layout)
    std::int32_t stride = 0;                   // bytes from one record to the next: used width <= stride <= lrecl
    std::int32_t mvar = 0;                     // most variables at this width
    std::int32_t mobs = 0;                     // most observations at this width
    std::int32_t tobs = 0;                     // entries of the index
    std::int32_t nvar_committed = 0;           // variables that belong to the dataset
    // Index entry k holds k for every k below tobs: the records lie in their
    // made order, and loops reach them by one stride without reading the
    // index.  Set where the index is numbered afresh; cleared (or checked
    // again) by every routine that writes index entries.  False is always
    // safe: it only sends loops through the index.
    bool index_identity = false;
    bool changed = false;     // data changed since last use/save/clear
    bool tempvars = false;    // a variable named "__..." was added
    int n_repart = 0;         // repartitions (reported by `memory`)
    int n_shift = 0;          // record moves (reported by `memory`)
    char datalabel[81] = {};  // dataset label
};

extern ds_vartab_t ds_vartab;
extern ds_obsarea_t ds_obsarea;

// ---------------------------------------------------------------------------
// Conversions between doubles and stored forms (stand-alone versions; also
// used for values kept outside the dataset in storage-type form).
// ---------------------------------------------------------------------------
namespace ds_detail {
// Unbiased binary exponent: field - 1023 (1023 for every missing value,
// 1024 for inf/NaN, -1023 for zero and subnormals).
inline int dexp(double v) noexcept { return int((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7FF) - 1023; }
inline int dcode(double v) noexcept { return int((std::bit_cast<std::uint64_t>(v) >> 40) & 0xFF); }
inline double missk(std::uint32_t k) noexcept { return std::bit_cast<double>(DS_MISSBITS + (std::uint64_t(k) << 40)); }
}  // namespace ds_detail

inline std::int8_t ds_dbltobyte(double v) noexcept
{
    int e = ds_detail::dexp(v);
    if (e == 1023) {
        int k = ds_detail::dcode(v);
        return std::int8_t(k <= 26 ? 101 + k : 101);
    }
    if (e < 7) {
        int r = int(v);
        return std::int8_t(r > DS_BYTE_MAX ? 101 : r);
    }
    return 101;
}
inline std::int16_t ds_dbltoint(double v) noexcept
{
    int e = ds_detail::dexp(v);
    if (e == 1023) {
        int k = ds_detail::dcode(v);
        return std::int16_t(k <= 26 ? 32741 + k : 32741);
    }
    if (e < 15) {
        int r = int(v);
        return std::int16_t(r > DS_INT_MAX ? 32741 : r);
    }
    return 32741;
}
inline std::int32_t ds_dbltolong(double v) noexcept
{
    int e = ds_detail::dexp(v);
    if (e == 1023) {
        int k = ds_detail::dcode(v);
        return k <= 26 ? 2147483621 + k : 2147483621;
    }
    if (e < 31) {
        std::int32_t r = std::int32_t(v);
        return r > DS_LONG_MAX ? 2147483621 : r;
    }
    return 2147483621;
}
// Stores the float form of v into *out; true when the result is missing.
inline bool ds_dbltofloat(double v, float* out) noexcept
{
    int e = ds_detail::dexp(v);
    if (e >= -127 && e <= 126) {
        float f = float(v);
        *out = f;
        return false;  // a value that rounds up to 2^127 reads back as "."
    }
    if (e == 1023) {
        // 2^127 * (1 + fraction), the 52-bit fraction rounded to 23 bits
        // (nearest, ties to even); missing code k stays k.
        std::uint64_t frac = std::bit_cast<std::uint64_t>(v) & ((1ull << 52) - 1);
        std::uint64_t f23 = frac >> 29, rest = frac & ((1ull << 29) - 1);
        if (rest > (1ull << 28) || (rest == (1ull << 28) && (f23 & 1)))
            ++f23;
        *out = std::bit_cast<float>(std::uint32_t(DS_FLTMISSBITS + f23));
        return true;
    }
    if (e < -127) {
        *out = 0.0f;
        return false;
    }
    *out = std::bit_cast<float>(DS_FLTMISSBITS);
    return true;
}
inline double ds_bytetodbl(std::int8_t b) noexcept
{
    return b >= 101 ? ds_detail::missk(std::uint32_t(b - 101)) : double(b);
}
inline double ds_inttodbl(std::int16_t s) noexcept
{
    return s >= 32741 ? ds_detail::missk(std::uint32_t(s - 32741)) : double(s);
}
inline double ds_longtodbl(std::int32_t l) noexcept
{
    return l >= 2147483621 ? ds_detail::missk(std::uint32_t(l - 2147483621)) : double(l);
}
// A single of binary exponent 127 becomes 2^1023 * (1 + its fraction), sign
// dropped; every other single (infinities and NaN too) converts exactly.
inline double ds_floattodbl(float f) noexcept
{
    std::uint32_t b = std::bit_cast<std::uint32_t>(f);
    if (((b >> 23) & 0xFF) == 0xFE)
        return std::bit_cast<double>(DS_MISSBITS | (std::uint64_t(b & 0x7FFFFF) << 29));
    return double(f);
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------
inline unsigned char* ds_celladdr(int v, int i) noexcept
{
    // The column base first: loops over observations keep it in a register.
    unsigned char* column = ds_obsarea.xtraptr + std::size_t(std::uint32_t(ds_vartab.mapi[v - 1]));
    return column + std::size_t(ds_obsarea.index[i - 1]) * std::size_t(std::uint32_t(ds_obsarea.stride));
}
inline int ds_typewidth(int t) noexcept
{
    switch (t) {
    case DS_BYTE:
    case DS_OLDBYTE: return 1;
    case DS_INT:
    case DS_OLDINT: return 2;
    case DS_LONG:
    case DS_OLDLONG:
    case DS_FLOAT:
    case DS_OLDFLOAT: return 4;
    case DS_DOUBLE:
    case DS_OLDDOUBLE: return 8;
    default: return t;
    }
}

// Decodes a numeric cell of storage type t at p (missing codes decoded).
// Reads only the cell: pure, so loops can keep the table words in registers.
[[gnu::pure]] double ds_getnum_old(int t, const unsigned char* p) noexcept;  // old codes and non-numeric
void ds_putnum_old(int t, unsigned char* p, double v) noexcept;              // old codes and non-numeric

inline double ds_loadnum(int t, const unsigned char* p) noexcept
{
    // double first: a predictable test is cheaper than the jump table.
    if (t == DS_DOUBLE) [[likely]] {
        double d;
        std::memcpy(&d, p, 8);
        return d;
    }
    switch (t) {
    case DS_FLOAT: {
        std::uint32_t b;
        std::memcpy(&b, p, 4);
        if (((b >> 23) & 0xFF) >= 0xFE)
            return std::bit_cast<double>(DS_MISSBITS | (std::uint64_t(b & 0x7FFFFF) << 29));
        return double(std::bit_cast<float>(b));
    }
    case DS_LONG: {
        std::int32_t l;
        std::memcpy(&l, p, 4);
        return ds_longtodbl(l);
    }
    case DS_INT: {
        std::int16_t s;
        std::memcpy(&s, p, 2);
        return ds_inttodbl(s);
    }
    case DS_BYTE: return ds_bytetodbl(std::int8_t(*p));
    default: return ds_getnum_old(t, p);
    }
}
inline void ds_storenum(int t, unsigned char* p, double v) noexcept
{
    switch (t) {
    case DS_DOUBLE: std::memcpy(p, &v, 8); return;
    case DS_FLOAT: {
        float f;
        ds_dbltofloat(v, &f);
        std::memcpy(p, &f, 4);
        return;
    }
    case DS_LONG: {
        std::int32_t l = ds_dbltolong(v);
        std::memcpy(p, &l, 4);
        return;
    }
    case DS_INT: {
        std::int16_t s = ds_dbltoint(v);
        std::memcpy(p, &s, 2);
        return;
    }
    case DS_BYTE: *p = std::uint8_t(ds_dbltobyte(v)); return;
    default: ds_putnum_old(t, p, v); return;
    }
}

// The cell as a double; "." for a string variable.
inline double ds_getnum(int v, int i) noexcept { return ds_loadnum(ds_vartab.typ[v - 1], ds_celladdr(v, i)); }
// Stores x converted to the variable's type; nothing for a string variable.
inline void ds_putnum(int v, int i, double x) noexcept { ds_storenum(ds_vartab.typ[v - 1], ds_celladdr(v, i), x); }
// Copies the width bytes of a string cell and a NUL into buf (width + 1
// bytes); an empty string for a numeric variable.  Returns buf.
inline char* ds_getstr(int v, int i, char* buf) noexcept
{
    int t = ds_vartab.typ[v - 1];
    if (t > DS_STRMAX) {
        buf[0] = 0;
        return buf;
    }
    std::memcpy(buf, ds_celladdr(v, i), std::size_t(t));
    buf[t] = 0;
    return buf;
}
// Stores the text of src, a buffer of at least width bytes (a shorter text
// ends with its NUL; what follows the NUL is not copied); nothing for a
// numeric variable.  Like every write of a string cell, the bytes after the
// text are zeros, so that equal texts are equal cells (in a saved file, a
// comparison of whole cells, a checksum).
inline void ds_putstr(int v, int i, const char* src) noexcept
{
    int t = ds_vartab.typ[v - 1];
    if (t > DS_STRMAX)
        return;
    const std::size_t n = strnlen(src, std::size_t(t));
    unsigned char* p = ds_celladdr(v, i);
    std::memcpy(p, src, n);
    std::memset(p + n, 0, std::size_t(t) - n);
}
// Stores a NUL-terminated text of any length, cut to the width (the safe
// form for callers holding a short C string); zeros fill the rest.
void ds_putstrz(int v, int i, const char* text) noexcept;

inline std::int32_t ds_getlong(int v, int i) noexcept
{
    std::int32_t l;
    std::memcpy(&l, ds_celladdr(v, i), 4);
    return l;
}
inline void ds_putlong(int v, int i, std::int32_t l) noexcept { std::memcpy(ds_celladdr(v, i), &l, 4); }
inline std::uint8_t ds_getbyte(int v, int i) noexcept { return *ds_celladdr(v, i); }
inline void ds_putbyte(int v, int i, std::uint8_t b) noexcept { *ds_celladdr(v, i) = b; }
inline void ds_getrecord(void* buf, int i, int n) noexcept
{
    std::memcpy(buf, ds_obsarea.xtraptr + std::size_t(ds_obsarea.index[i - 1]) * std::size_t(ds_obsarea.stride),
                std::size_t(n));
}
inline void ds_putrecord(const void* buf, int i, int n) noexcept
{
    std::memcpy(ds_obsarea.xtraptr + std::size_t(ds_obsarea.index[i - 1]) * std::size_t(ds_obsarea.stride), buf,
                std::size_t(n));
}
// Whether index entries from..to-1 (0-based) hold from..to-1.
inline bool ds_index_isidentity(std::int64_t from, std::int64_t to) noexcept
{
    const std::uint32_t* idx = ds_obsarea.index;
    std::uint32_t differ = 0;
    for (std::int64_t k = from; k < to; ++k)
        differ |= idx[k] ^ std::uint32_t(k);
    return differ == 0;
}
// Every routine that writes index entries calls this first (or keeps an
// ds_index_rewrite for the entries it writes).
inline void ds_index_changed() noexcept { ds_obsarea.index_identity = false; }
// Held over a routine that rewrites index entries from..to-1 (0-based) in
// place, entries elsewhere untouched: the records stay known to lie in their
// made order when they did before and the rewritten entries still do.
class ds_index_rewrite {
public:
    ds_index_rewrite(std::int64_t from, std::int64_t to) noexcept
        : was_(ds_obsarea.index_identity), from_(from), to_(to)
    {
        ds_index_changed();
    }
    ~ds_index_rewrite() { ds_obsarea.index_identity = was_ && ds_index_isidentity(from_, to_); }
    ds_index_rewrite(const ds_index_rewrite&) = delete;
    ds_index_rewrite& operator=(const ds_index_rewrite&) = delete;

private:
    bool was_;
    std::int64_t from_, to_;
};
// Whether the records of observations first..first+k-1 lie one after
// another in the data area (no sort has moved them since they were made):
// then they are reached with one stride, without the index.
inline bool ds_records_in_order(std::int64_t first, int k) noexcept
{
    if (ds_obsarea.index_identity) {
        // Known without reading the index; a debug build checks it.
        assert(ds_index_isidentity(first - 1, first - 1 + k));
        return true;
    }
    const std::uint32_t* idx = ds_obsarea.index + (first - 1);
    std::uint32_t differ = 0;
    for (int j = 1; j < k; ++j)
        differ |= idx[j] ^ (idx[0] + std::uint32_t(j));
    return differ == 0;
}
inline void obs_swap(int a, int b) noexcept
{
    if (a == b)
        return;
    ds_index_changed();
    std::uint32_t t = ds_obsarea.index[a - 1];
    ds_obsarea.index[a - 1] = ds_obsarea.index[b - 1];
    ds_obsarea.index[b - 1] = t;
}

// ---------------------------------------------------------------------------
// Type names and codes (storage_types.cpp)
// ---------------------------------------------------------------------------
int var_typecode(const char* name) noexcept;  // 0 for no type name
const char* var_typename(int code) noexcept;  // static buffer, overwritten by the next call
int var_oldtypecodes(std::uint8_t* codes, int n) noexcept;
int var_newtypecode(int code) noexcept;
inline bool var_isinttype(int t) noexcept { return t == DS_BYTE || t == DS_INT || t == DS_LONG; }
int var_fittype(int current, double v) noexcept;
void ds_tooldmissing() noexcept;
[[nodiscard]] int ds_upgradetypes();

// ---------------------------------------------------------------------------
// Variables (variables.cpp)
// ---------------------------------------------------------------------------
inline const char* var_name(int v) noexcept { return ds_vartab.varlist[v - 1]; }
inline int var_type(int v) noexcept { return ds_vartab.typ[v - 1]; }
inline int ds_nvar() noexcept { return ds_obsarea.nvar; }
inline int ds_nobs() noexcept { return ds_obsarea.nobs; }
// Used width of a record: offset of the last variable + its width.
int ds_usedwidth() noexcept;

int var_find(const char* name) noexcept;      // exact, first; 0 none
int var_findlast(const char* name) noexcept;  // exact, from the last; 0 none
// mode 1 existing (abbreviations unless noabbrev), 0 new name; +10 "or new".
// Variable number, or minus a return code after its message.
int varname_lookup(const char* name, int mode, bool noabbrev);
// Existing variable by name or unique abbreviation as `varabbrev` allows.
int var_lookup(const char* name);
[[nodiscard]] int var_add(const char* name, int type);  // 0 or rc; new variable is nvar
// The display format a new variable of the type gets (fmt: 12 bytes).
void var_defaultformat(int type, char* fmt);
[[nodiscard]] int var_addtemp(int type, bool force);  // number of "_delete", or -rc
[[nodiscard]] int var_addslot(int type);              // 0, 900 or a widening code
void ds_recalcoffsets() noexcept;
void var_compact();
int var_findmark(int highest, int mark) noexcept;
bool var_move(int v, int pos, bool renumber_varlist);
int var_esamplelast();
[[nodiscard]] int var_retype(int v, int newtype, int nobs);
[[nodiscard]] int var_setstrwidth(int width, int v, int nobs);
int ds_sortlist_find(int v) noexcept;
int ds_sortlist_cut(int pos) noexcept;
int var_changed(int v) noexcept;
void var_changedsince(int n) noexcept;
// Drops the given variables (numbers 1..nvar, any order); keeps every other
// value; the sorted-by list is cut at the first dropped key.  0 or rc.
[[nodiscard]] int var_dropset(const int* vars, int count);
// The parsed varlist: `order` moves its variables to the front (true on
// failure); the sorted-by list is cut at its first variable before a drop.
bool var_ordertofront();
void ds_sortlist_dropvars();
inline bool ds_changed() noexcept { return ds_obsarea.changed; }

// ---------------------------------------------------------------------------
// Data area layout (data_area.cpp) and memory set-up (core)
// ---------------------------------------------------------------------------
[[nodiscard]] int ds_growobs(int n);
[[nodiscard]] int ds_growwidth(int n);
[[nodiscard]] int ds_repartition(int dwidth, std::int64_t dobs);
// Lays the records of observations first..last out again in the order of
// the index when it reads them far out of order (a sort, a compaction): the
// observations keep every value, the index of the range becomes the records
// in increasing order, so later passes read them one after another.  Moves
// record bytes only; nothing a user sees changes.  Never fails: without
// room for its buffer it moves the records one cycle of the permutation at
// a time.  The whole dataset (1 to nobs) first has its records packed below
// nobs; a shorter range whose records are not consecutive is left as it is.
void ds_relayout(int first, int last);
int ds_maxobs() noexcept;
int ds_maxwidth() noexcept;
int ds_maxvars() noexcept;
inline int ds_maxvarscur() noexcept { return ds_maxvars(); }

void ds_memprefs();
bool ds_alloctables();
void ds_freetables();
bool ds_inittables();
int ds_layout(std::size_t size);
void ds_freearea();
bool ds_matsizeprobe(int matsize);
int ds_startmem();
int ds_startmemfallback();
void ds_memnote();
[[nodiscard]] int ds_setmemory(std::size_t size);
[[nodiscard]] int ds_savestore(char* name);  // name: 500 bytes; 0, 7 or 8
void ds_loadstore(const char* name);

// Process-wide memory settings of the data area.
struct ds_memsettings_t {
    std::size_t memory = 1048576;  // bytes of the data area
    std::size_t requested_memory = 0;
    int requested_maxvar = 0;
    int requested_matsize = 0;
    bool fallback = false;          // start-up had to use the defaults
    void* matsize_probe = nullptr;  // address of the last matsize probe (diagnostics)
    std::size_t matsize_bytes = 0;
};
extern ds_memsettings_t ds_memsettings;
