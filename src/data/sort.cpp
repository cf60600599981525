// Sorting observations and index variables.
//
// A sort of observations orders the record numbers of the observation
// index by codes of the keys (below): one pass over the records reads the
// keys once, stable radix passes sort the words of codes from the last to
// the first, and where keys tie the shuffle and the quicksort run on the
// ranks of the keys, which compare exactly as the keys do, so that every
// swap is the one the quicksort would make on the records and the order is
// that of the plain algorithm.  Then the records are laid out again in the
// new order (ds_relayout), so that later passes read them one after
// another.  Index-variable sorts, and keys holding a value that is not a
// number, run the quicksort itself on an array of record numbers or
// entries; swapping two array elements is exactly swapping two index
// entries.  Long passes (reading the keys, the radix passes, ranks, the
// quicksort's parts and the partition steps of its longest parts) run on
// worker threads over disjoint pieces; the result is the same whatever the
// number of threads, and only the calling thread draws from the generator,
// looks for a Break or touches any other state.
//
// Working memory, beyond the data area, per observation sorted: the
// elements (a word of codes and the place as loaded, 8 or 12 bytes), their
// copy during a radix pass (and 2 bytes when the keys are bunched), and the
// shuffle's places (4 bytes), worked out on a thread of its own; with ties
// the ranks (8 bytes, twice while they are shuffled) replace the elements.
// At most 30 bytes, then the re-layout's buffer at most 32.
//
// The generic algorithms (the quicksort, the radix passes, the shuffle and
// the tie-break generator) are in sort_algorithms.h; this file turns keys
// into codes and observations into their elements.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/command_record.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/data/sort.h"
#include "zanto/platform/workers.h"
#include "big_array.h"
#include "sort_algorithms.h"

namespace {

using namespace sort_alg;

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------
struct sort_key {
    int type = 0;           // storage type
    std::uint32_t off = 0;  // cell offset in a record
};

// Compares two records on the key list: -1, 0 or 1.
struct rec_compare {
    const std::vector<sort_key>* keys;
    const unsigned char* base;
    std::size_t stride;
    int operator()(std::uint32_t ra, std::uint32_t rb) const
    {
        const unsigned char* pa = base + std::size_t(ra) * stride;
        const unsigned char* pb = base + std::size_t(rb) * stride;
        for (const sort_key& k : *keys) {
            if (ds_isstrtype(k.type)) {
                const int c = std::strncmp(reinterpret_cast<const char*>(pa + k.off),
                                           reinterpret_cast<const char*>(pb + k.off), std::size_t(k.type));
                if (c)
                    return c < 0 ? -1 : 1;
            } else {
                const double x = ds_loadnum(k.type, pa + k.off), y = ds_loadnum(k.type, pb + k.off);
                if (x < y)
                    return -1;
                if (x > y)
                    return 1;
            }
        }
        return 0;
    }
};

// ---------------------------------------------------------------------------
// Keys as codes
//
// A sort by keys works on codes: unsigned numbers that order as the keys'
// values do and are equal exactly where the values compare equal (as
// rec_compare compares them), so that sorting codes sorts the records.  A
// numeric key is one digit; a string key one digit for each eight bytes
// (those after the string's end taken as 0, so the digits in turn order as
// the bytes do up to the string's end).  One pass over the records finds
// each digit's lowest and highest code; the codes, less the lowest, of
// consecutive digits share one 64-bit word where their bits fit, and the
// words are sorted from the last to the first by a stable radix sort, each
// pass reading one word per record.
// ---------------------------------------------------------------------------
enum class digit_kind : std::uint8_t {
    stored,  // byte, int, long: the stored integer (missing values lie above the numbers, in order)
    whole,   // float, double whose numbers are all whole: the number, then the missing values
    bits,    // float, double otherwise: the double's bits in an unsigned order
    chunk,   // up to eight bytes of a string
};

struct digit {
    digit_kind kind = digit_kind::stored;
    int type = 0;                   // storage type
    std::uint32_t off = 0;          // the key's cell offset in a record
    int from = 0, len = 0;          // chunk: its bytes of the string
    std::uint64_t lowest = 0;       // taken from every code (whole: the lowest number)
    std::uint64_t numbers = 0;      // whole: how many codes the numbers take
    std::uint64_t lowest_miss = 0;  // whole: the lowest missing value's offset
    bool exact = true;              // whole: every missing value one of the 27
    int bits = 0;                   // bits of the highest code less the lowest
    int shift = 0;                  // place of the code in its word
};

// A double's bits as an unsigned number in the order of the doubles, -0
// taken as 0 (NaN is kept out by the caller).
inline std::uint64_t double_order(double v)
{
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v);
    return (b >> 63) ? ~b : b | (std::uint64_t(1) << 63);
}

// The distance of a missing value above "." in its bits; for ".a" to ".z"
// the letter's number times 2^40.
inline std::uint64_t missing_offset(double v) { return std::bit_cast<std::uint64_t>(v) - DS_MISSBITS; }
constexpr int missing_code_shift = 40;
inline bool is_missing_code(std::uint64_t off)
{
    return (off & ((std::uint64_t(1) << missing_code_shift) - 1)) == 0 && (off >> missing_code_shift) <= 26;
}

// The stored integer of an integer cell, as an unsigned number in the same
// order.
inline std::uint64_t stored_order(int type, const unsigned char* p)
{
    std::int64_t v;
    if (type == DS_BYTE)
        v = std::int8_t(*p);
    else if (type == DS_INT) {
        std::int16_t s;
        std::memcpy(&s, p, 2);
        v = s;
    } else {
        std::int32_t l;
        std::memcpy(&l, p, 4);
        v = l;
    }
    return std::uint64_t(v) ^ (std::uint64_t(1) << 63);
}

// Bytes from..from+len-1 of a string cell, those at and after its end
// taken as 0, as a big-endian number.
inline std::uint64_t chunk_order(const unsigned char* p, int from, int len)
{
    std::uint64_t c = 0;
    bool ended = false;
    for (int k = 0; k < from && !ended; ++k)
        ended = p[k] == 0;
    for (int k = from; k < from + len; ++k) {
        ended = ended || p[k] == 0;
        c = (c << 8) | (ended ? 0 : p[k]);
    }
    return c;
}

// The code of a digit in a record (less the digit's lowest code).
inline std::uint64_t digit_code(const digit& d, const unsigned char* rec)
{
    const unsigned char* p = rec + d.off;
    switch (d.kind) {
    case digit_kind::stored: return stored_order(d.type, p) - d.lowest;
    case digit_kind::chunk: return chunk_order(p, d.from, d.len) - d.lowest;
    case digit_kind::bits: return double_order(ds_loadnum(d.type, p)) - d.lowest;
    case digit_kind::whole: break;
    }
    const double v = ds_loadnum(d.type, p);
    if (v < DS_MISSING)
        return std::uint64_t(std::int64_t(v) - std::int64_t(d.lowest));
    const std::uint64_t off = missing_offset(v);
    return d.numbers + ((d.exact ? off >> missing_code_shift : off) - d.lowest_miss);
}

// What one pass over the records tells of a digit.
struct digit_stats {
    std::uint64_t lo = UINT64_MAX, hi = 0;    // codes (float and double: their bits' order)
    double nlo = HUGE_VAL, nhi = -HUGE_VAL;   // float and double: the numbers
    std::uint64_t mlo = UINT64_MAX, mhi = 0;  // and the missing values' offsets
    bool whole = true;                        // every number whole and below 2^53 in size
    bool exact = true;                        // every missing value one of the 27
    bool nan = false;                         // a value that is not a number
    void add(const digit& d, const unsigned char* rec)
    {
        const unsigned char* p = rec + d.off;
        std::uint64_t c;
        if (d.kind == digit_kind::stored)
            c = stored_order(d.type, p);
        else if (d.kind == digit_kind::chunk)
            c = chunk_order(p, d.from, d.len);
        else {
            const double v = ds_loadnum(d.type, p);
            if (v != v) {
                nan = true;
                return;
            }
            c = double_order(v);
            if (v < DS_MISSING) {
                nlo = std::min(nlo, v);
                nhi = std::max(nhi, v);
                whole = whole && std::fabs(v) < 0x1p53 && v == std::floor(v);
            } else {
                const std::uint64_t off = missing_offset(v);
                mlo = std::min(mlo, off);
                mhi = std::max(mhi, off);
                exact = exact && is_missing_code(off);
            }
        }
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    void merge(const digit_stats& o)
    {
        lo = std::min(lo, o.lo);
        hi = std::max(hi, o.hi);
        nlo = std::min(nlo, o.nlo);
        nhi = std::max(nhi, o.nhi);
        mlo = std::min(mlo, o.mlo);
        mhi = std::max(mhi, o.mhi);
        whole = whole && o.whole;
        exact = exact && o.exact;
        nan = nan || o.nan;
    }
};

// The digits of the keys, before their codes are known.
std::vector<digit> digits_of(const std::vector<sort_key>& keys)
{
    std::vector<digit> ds;
    for (const sort_key& k : keys) {
        digit d;
        d.type = k.type;
        d.off = k.off;
        if (ds_isstrtype(k.type)) {
            d.kind = digit_kind::chunk;
            for (int from = 0; from < k.type; from += 8) {
                d.from = from;
                d.len = std::min(8, k.type - from);
                ds.push_back(d);
            }
            continue;
        }
        d.kind = k.type == DS_BYTE || k.type == DS_INT || k.type == DS_LONG ? digit_kind::stored : digit_kind::bits;
        ds.push_back(d);
    }
    return ds;
}

// Settles each digit's codes from what the pass found: float and double
// digits whose numbers are all whole take them as codes.
void settle_digits(std::vector<digit>& ds, const std::vector<digit_stats>& st)
{
    for (std::size_t j = 0; j < ds.size(); ++j) {
        digit& d = ds[j];
        const digit_stats& s = st[j];
        if (s.lo > s.hi) {  // no records
            d.bits = 0;
            continue;
        }
        std::uint64_t top = s.hi - s.lo;
        d.lowest = s.lo;
        if (d.kind == digit_kind::bits && s.whole) {
            const bool numbers = s.nlo <= s.nhi, missing = s.mlo <= s.mhi;
            d.kind = digit_kind::whole;
            d.exact = s.exact;
            d.lowest = numbers ? std::uint64_t(std::int64_t(s.nlo)) : 0;
            d.numbers = numbers ? std::uint64_t(std::int64_t(s.nhi) - std::int64_t(s.nlo)) + 1 : 0;
            d.lowest_miss = missing ? (s.exact ? s.mlo >> missing_code_shift : s.mlo) : 0;
            top =
                missing ? d.numbers + ((s.exact ? s.mhi >> missing_code_shift : s.mhi) - d.lowest_miss) : d.numbers - 1;
        }
        d.bits = int(std::bit_width(top));
    }
}

// The digits that vary, cut into words from the last: each word takes the
// digits before it while their bits fit in `room`; the first digit of a
// word lies in its highest bits.
std::vector<std::vector<digit>> words_of(const std::vector<digit>& ds, int room)
{
    std::vector<std::vector<digit>> words;
    std::vector<digit> word;
    int used = 0;
    for (std::size_t j = ds.size(); j-- > 0;) {
        if (ds[j].bits == 0)
            continue;
        if (used + ds[j].bits > room && !word.empty()) {
            words.push_back(std::move(word));
            word.clear();
            used = 0;
        }
        word.push_back(ds[j]);
        word.back().shift = used;
        used += ds[j].bits;
    }
    if (!word.empty())
        words.push_back(std::move(word));
    std::reverse(words.begin(), words.end());
    return words;
}

inline std::uint64_t word_code(const std::vector<digit>& word, const unsigned char* rec)
{
    std::uint64_t c = 0;
    for (const digit& d : word)
        c |= digit_code(d, rec) << d.shift;
    return c;
}

std::vector<sort_key> keys_of(const int* vars, int n)
{
    std::vector<sort_key> k(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        k[std::size_t(i)].type = ds_vartab.typ[vars[i] - 1];
        k[std::size_t(i)].off = std::uint32_t(ds_vartab.mapi[vars[i] - 1]);
    }
    return k;
}

std::vector<int> parsed_vars()
{
    std::vector<int> v;
    for (int i = 0; i < prs_cmd.vl_count; ++i)
        v.push_back(prs_vl_var(i));
    return v;
}

// The elements of a sort by codes: a word of codes and the element's place
// as loaded.  Where the words' bits and the places' fit in 64 bits
// together, one number holds both, the place in the low bits (8 bytes an
// element); otherwise the two side by side (12 bytes).
struct packed_elements {
    using type = std::uint64_t;
    int pbits;  // bits of the place
    std::uint64_t key(std::uint64_t e) const { return e >> pbits; }
    std::uint32_t pos(std::uint64_t e) const { return std::uint32_t(e & ((std::uint64_t(1) << pbits) - 1)); }
    std::uint64_t make(std::uint64_t code, std::uint32_t pos) const { return (code << pbits) | pos; }
};
struct [[gnu::packed]] coderec {
    std::uint64_t code;
    std::uint32_t pos;
};
struct wide_elements {
    using type = coderec;
    std::uint64_t key(const coderec& e) const { return e.code; }
    std::uint32_t pos(const coderec& e) const { return e.pos; }
    coderec make(std::uint64_t code, std::uint32_t pos) const { return {code, pos}; }
};

// Sorts idx[0..n-1] by the words of codes (their data not all alike, no key
// "not a number"): the last word first, each by a stable radix sort, so
// that the array ends in the order of the keys, equal keys in their places
// as loaded.  Without ties that order is the sort's; with ties the shuffle
// and quicksort run on the ranks.
template <class Elements>
int sort_words(std::uint32_t* idx, long n, const std::vector<std::vector<digit>>& words, const Elements& el,
               const rec_compare& full, shuffled_places& places, const loaded_records& recs)
{
    using E = typename Elements::type;
    const std::size_t stride = full.stride;
    const unsigned char* base = full.base;
    const std::size_t grain = piece_grain(n);
    big_ptr<E> a = big_new<E>(std::size_t(n));
    auto key = [&el](const E& e) { return el.key(e); };
    for (std::size_t w = words.size(); w-- > 0;) {
        const std::vector<digit>& word = words[w];
        const bool first = w + 1 == words.size();
        plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k) {
                const std::uint32_t p = first ? std::uint32_t(k) : el.pos(a[k]);
                if (k + 8 < e)
                    __builtin_prefetch(base +
                                       std::size_t(recs(first ? std::uint32_t(k + 8) : el.pos(a[k + 8]))) * stride);
                a[k] = el.make(word_code(word, base + std::size_t(recs(p)) * stride), p);
            }
        });
        radix_sort(a.get(), n, key);
    }
    // Neighbours with equal keys: equal words, and with several words the
    // records compared in full.
    const bool one_word = words.size() == 1;
    auto same = [&](const E& x, const E& y) {
        return el.key(x) == el.key(y) && (one_word || full(recs(el.pos(x)), recs(el.pos(y))) == 0);
    };
    std::unique_ptr<char[]> piece_ties(new char[pieces_of(n, grain)]());
    plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
        for (std::size_t p = std::max<std::size_t>(b, 1); p < e; ++p)
            if (same(a[p - 1], a[p])) {
                piece_ties[b / grain] = 1;
                return;
            }
    });
    const bool ties = std::find(piece_ties.get(), piece_ties.get() + pieces_of(n, grain), 1) !=
                      piece_ties.get() + pieces_of(n, grain);
    if (ties)
        return sort_ranked(
            a, n, n, [&el](const E& e) { return el.pos(e); }, same, places, recs, idx);
    // The one order there is: the records in it, then the generator moved
    // on as the shuffle would have moved it.
    big_ptr<std::uint32_t> out = big_new<std::uint32_t>(std::size_t(n));
    plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k)
            out[k] = recs(el.pos(a[k]));
    });
    plat_parallel(std::size_t(n), grain,
                  [&](std::size_t b, std::size_t e) { std::copy(out.get() + b, out.get() + e, idx + b); });
    sortseed_skip(2 * n);
    return 0;
}

// Sorts idx[0..n-1] by the keys through their codes.  One pass over the
// records finds the digits' codes and whether the records are in order
// already (kept, or reversed when descending, as the comparison finds them
// pair by pair).  *coded false (nothing done) when a key holds a value
// that is not a number, which compares equal to every value and so has no
// code.  0 or the Break code.
int sort_coded(std::uint32_t* idx, long n, const std::vector<sort_key>& keys, const rec_compare& full, bool* differ,
               bool* coded)
{
    *differ = false;
    *coded = true;
    std::vector<digit> ds = digits_of(keys);
    const std::size_t stride = full.stride;
    const unsigned char* base = full.base;
    const std::size_t grain = piece_grain(n);
    const std::size_t pieces = pieces_of(n, grain);
    std::vector<digit_stats> stats(pieces * ds.size());
    std::vector<char> up(pieces, 0), down(pieces, 0), scattered(pieces, 0);
    plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
        digit_stats* s = stats.data() + (b / grain) * ds.size();
        bool u = false, d = false;
        std::uint32_t apart = 0;
        for (std::size_t k = b; k < e; ++k) {
            apart |= idx[k] ^ (idx[0] + std::uint32_t(k));
            if (k + 8 < e)
                __builtin_prefetch(base + std::size_t(idx[k + 8]) * stride);
            const unsigned char* rec = base + std::size_t(idx[k]) * stride;
            for (std::size_t j = 0; j < ds.size(); ++j)
                s[j].add(ds[j], rec);
            if (k > 0 && !(u && d)) {
                const int c = full(idx[k - 1], idx[k]);
                u = u || c < 0;
                d = d || c > 0;
            }
        }
        up[b / grain] = u;
        down[b / grain] = d;
        scattered[b / grain] = apart != 0;
    });
    const bool ascending = std::find(up.begin(), up.end(), 1) != up.end();
    const bool descending = std::find(down.begin(), down.end(), 1) != down.end();
    *differ = ascending || descending;
    if (!ascending || !descending) {
        if (descending)
            std::reverse(idx, idx + n);
        return 0;
    }
    std::vector<digit_stats> st(ds.size());
    for (std::size_t p = 0; p < pieces; ++p)
        for (std::size_t j = 0; j < ds.size(); ++j)
            st[j].merge(stats[p * ds.size() + j]);
    for (const digit_stats& s : st)
        if (s.nan) {
            *coded = false;
            return 0;
        }
    settle_digits(ds, st);
    // The shuffle's places are worked out while the keys are sorted.
    shuffled_places places(n, n);
    const packed_elements packed{int(std::bit_width(std::uint64_t(n - 1)))};
    const std::vector<std::vector<digit>> words = words_of(ds, 64);
    const std::vector<std::vector<digit>> packed_words = words_of(ds, 64 - packed.pbits);
    int widest = 0;
    for (const digit& d : ds)
        widest = std::max(widest, d.bits);
    const loaded_records recs{idx, idx[0], std::find(scattered.begin(), scattered.end(), 1) == scattered.end()};
    if (widest <= 64 - packed.pbits && packed_words.size() == words.size())
        return sort_words(idx, n, packed_words, packed, full, places, recs);
    return sort_words(idx, n, words, wide_elements{}, full, places, recs);
}

// Sorts observations first..last of the index by the variables, then lays
// their records out in the new order.
int sort_obs(const std::vector<int>& vars, int first, int last, bool* differ)
{
    *differ = false;
    const long n = long(last) - long(first) + 1;
    if (n < 2 || vars.empty())
        return 0;
    const ds_index_rewrite rewrite(first - 1, last);
    std::uint32_t* idx = ds_obsarea.index + (first - 1);
    const std::vector<sort_key> keys = keys_of(vars.data(), int(vars.size()));
    const rec_compare full{&keys, ds_obsarea.xtraptr, std::size_t(ds_obsarea.stride)};
    // The sort's arrays, then the re-layout's buffer, take their turns in
    // one scratch region of 32 bytes an observation.
    const big_region scratch(std::size_t(n) * 32 + 4096);
    bool coded = false;
    int rc = 0;
    try {
        rc = sort_coded(idx, n, keys, full, differ, &coded);
    } catch (const std::bad_alloc&) {
        // No room for the codes: the index and the generator are as they
        // were.
        coded = false;
    }
    if (!coded) {
        // The record numbers alone, comparing the records.
        std::vector<std::uint32_t> a(idx, idx + n);
        rc = sort_array(a.data(), n, n, full, differ, [&] { std::copy(idx, idx + n, a.begin()); });
        std::copy(a.begin(), a.end(), idx);
    }
    if (rc == 0)
        ds_relayout(first, last);
    return rc;
}

void sortlist_set(const std::vector<int>& vars, std::size_t count)
{
    const std::size_t lim = std::min<std::size_t>(count, std::size_t(settings.maxvar));
    for (std::size_t k = 0; k < lim; ++k)
        ds_vartab.srt[k] = std::uint16_t(vars[k]);
    ds_vartab.srt[lim] = 0;
}

bool sortlist_begins_with(const std::vector<int>& vars)
{
    for (std::size_t k = 0; k < vars.size(); ++k)
        if (k >= std::size_t(settings.maxvar) || ds_vartab.srt[k] != vars[k])
            return false;
    return true;
}

// Sorts index entries first..last of idx by the observations they name.
int sort_entries(const std::vector<int>& vars, int idx, int first, int last, long swaps)
{
    const long n = long(last) - long(first) + 1;
    if (n < 2 || vars.empty())
        return 0;
    std::vector<std::int32_t> obs(static_cast<std::size_t>(n));
    const int nobs = ds_nobs();
    auto load = [&] {
        for (long k = 0; k < n; ++k)
            obs[std::size_t(k)] = ds_getlong(idx, first + int(k));
    };
    load();
    // Compare observation numbers through the index; an entry naming no
    // observation sorts last and is otherwise left alone.
    const std::vector<sort_key> keys = keys_of(vars.data(), int(vars.size()));
    const std::size_t stride = std::size_t(ds_obsarea.stride);
    const unsigned char* base = ds_obsarea.xtraptr;
    rec_compare rcmp{&keys, base, stride};
    auto cmp = [&](std::int32_t x, std::int32_t y) {
        const bool xv = x >= 1 && x <= nobs, yv = y >= 1 && y <= nobs;
        if (!xv || !yv)
            return xv == yv ? 0 : (xv ? -1 : 1);
        return rcmp(ds_obsarea.index[x - 1], ds_obsarea.index[y - 1]);
    };
    bool differ = false;
    const int rc = sort_array(obs.data(), n, swaps, cmp, &differ, load);
    for (long k = 0; k < n; ++k)
        ds_putlong(idx, first + int(k), obs[std::size_t(k)]);
    return rc;
}

// Sorts observations first..last by the variables and records the first
// `recorded` of them as the sorted-by list when the range is the whole
// dataset; a sort that finds two observations differing clears the list
// first.
int sort_range(const std::vector<int>& vars, int first, int last, std::size_t recorded)
{
    bool differ = false;
    const int rc = sort_obs(vars, first, last, &differ);
    if (differ || rc)
        ds_vartab.srt[0] = 0;
    if (rc)
        return rc;
    if (first == 1 && last == ds_nobs())
        sortlist_set(vars, recorded);
    return 0;
}

}  // namespace

int obs_cmpvarlist(int a, int b)
{
    const std::vector<int> vars = parsed_vars();
    const std::vector<sort_key> keys = keys_of(vars.data(), int(vars.size()));
    rec_compare cmp{&keys, ds_obsarea.xtraptr, std::size_t(ds_obsarea.stride)};
    return cmp(ds_obsarea.index[a - 1], ds_obsarea.index[b - 1]);
}

int obs_qsort(int first, int last)
{
    const long n = long(last) - long(first) + 1;
    if (n < 2)
        return 0;
    const std::vector<int> vars = parsed_vars();
    const std::vector<sort_key> keys = keys_of(vars.data(), int(vars.size()));
    const ds_index_rewrite rewrite(first - 1, last);
    std::uint32_t* idx = ds_obsarea.index + (first - 1);
    std::vector<std::uint32_t> a(idx, idx + n);
    rec_compare cmp{&keys, ds_obsarea.xtraptr, std::size_t(ds_obsarea.stride)};
    const int rc = quicksort(a.data(), 0, n - 1, cmp);
    std::copy(a.begin(), a.end(), idx);
    return rc;
}

int obs_sortrange(bool stable)
{
    const std::vector<int> vars = parsed_vars();
    return sort_range(vars, prs_cmd.in_first, prs_cmd.in_last, vars.size() - (stable ? 1 : 0));
}

int obs_sortkeys(const int* keys, int nkeys, int first, int last, bool stable)
{
    std::vector<int> vars(keys, keys + std::max(nkeys, 0));
    if (!stable || last - first < 1)
        return sort_range(vars, first, last, vars.size());
    if (nkeys + 1 >= settings.maxvar)
        return err_msg(RC_TOOMANYVARS);
    // The scratch key: each observation's number, taken away afterwards.
    const int saved_nvar = ds_obsarea.nvar;
    const int v = var_addtemp(DS_LONG, true);
    if (v < 0)
        return -v;
    for (int i = first; i <= last; ++i)
        ds_putlong(v, i, i);
    vars.push_back(v);
    const int rc = sort_range(vars, first, last, vars.size() - 1);
    ds_obsarea.nvar = saved_nvar;
    return rc;
}

int obs_sortvarlist(bool stable)
{
    const std::vector<int> vars = parsed_vars();
    return obs_sortkeys(vars.data(), int(vars.size()), prs_cmd.in_first, prs_cmd.in_last, stable);
}

int obs_sortbyindex(const char* name, bool allowbreak)
{
    const int iv = var_find(name);
    if (iv == 0)
        return err_varnotfound(name);
    const brk_allowscope guard(allowbreak);
    const int nobs = ds_nobs();
    std::vector<int> vars = parsed_vars();
    const bool islong = var_type(iv) == DS_LONG;
    if (islong && sortlist_begins_with(vars)) {
        bool identity = true;
        for (int i = 1; i <= nobs && identity; ++i)
            identity = ds_getlong(iv, i) == i;
        if (identity) {
            ds_vartab.srt[std::min<std::size_t>(vars.size(), std::size_t(settings.maxvar))] = 0;
            return 0;
        }
    }
    if (islong) {
        ds_vartab.srt[0] = 0;
        for (int i = 1; i <= nobs; ++i) {
            for (;;) {
                const std::int32_t p = ds_getlong(iv, i);
                if (p == i || p < 1 || p > nobs || ds_getlong(iv, p) == p)
                    break;
                obs_swap(i, p);
            }
        }
    }
    vars.push_back(iv);
    bool differ = false;
    const int rc = sort_obs(vars, 1, nobs, &differ);
    if (differ || rc)
        ds_vartab.srt[0] = 0;
    if (rc)
        return rc;
    sortlist_set(vars, vars.size() - 1);
    return 0;
}

int var_addobsno(char* name)
{
    tmp_newvarname(name);
    if (int rc = var_add(name, DS_LONG))
        return rc;
    const int v = ds_nvar();
    for (int i = 1; i <= ds_nobs(); ++i)
        ds_putlong(v, i, i);
    return 0;
}

int obs_sortidx(const int* keys, int idx, int first, int last, bool checksorted)
{
    std::vector<int> vars;
    for (const int* k = keys; *k; ++k)
        vars.push_back(*k);
    if (checksorted && sortlist_begins_with(vars))
        return 0;
    return sort_entries(vars, idx, first, last, (long(last) - long(first)) / 2);
}

int obs_sortidx1(int key, int idx, int first, int last)
{
    if (ds_vartab.srt[0] == key)
        return 0;
    return sort_entries({key}, idx, first, last, (long(last) - long(first) + 1) / 2);
}
