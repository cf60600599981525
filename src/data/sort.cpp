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
#include "zanto/data/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/data/sort.h"
#include "zanto/platform/workers.h"
#include "big_array.h"

// ---------------------------------------------------------------------------
// The sort tie-break generator.  Its state is the `sortseed` setting.
// ---------------------------------------------------------------------------
namespace {
struct sortseed_range_t {
    int low = 0;
    double width = 0;
};
sortseed_range_t sortseed_rng;
}  // namespace

void sortseed_range(int low, int high)
{
    sortseed_rng.low = low;
    sortseed_rng.width = double(high) - double(low);
}

namespace {
// One draw from state s (which moves on) in the range low .. low + width.
int sortseed_draw(std::uint32_t& s, int low, double width)
{
    const std::uint32_t a = (3433u * s) & 0x7FFFFFFFu;
    const std::uint32_t b = (65536u * s) & 0x7FFFFFFFu;
    const std::uint32_t n = (a + b) & 0x7FFFFFFFu;
    s = n;
    double r = double(low) + double(std::int64_t(double(n) / 2147483646.0 * width + 0.5));
    // The draw may land a hair above the range when the state is 2^31 - 1.
    const double hi = double(low) + width;
    if (r > hi)
        r = hi;
    return int(r);
}
}  // namespace

int sortseed_next()
{
    std::uint32_t s = std::uint32_t(settings.sortseed);
    const int r = sortseed_draw(s, sortseed_rng.low, sortseed_rng.width);
    settings.sortseed = long(s);
    return r;
}

namespace {

// Advances the generator by count draws.  A draw multiplies the state by
// 3433 + 65536 modulo 2^31 (the two products are each taken modulo 2^31 and
// so is their sum), so count draws multiply it by 68969^count, found by
// squaring.
void sortseed_skip(long count)
{
    if (count <= 0)
        return;
    constexpr std::uint64_t mod = 0x7FFFFFFFu;
    std::uint64_t m = 68969, r = 1;
    for (unsigned long c = static_cast<unsigned long>(count); c != 0; c >>= 1) {
        if (c & 1)
            r = (r * m) & mod;
        m = (m * m) & mod;
    }
    settings.sortseed = long((std::uint64_t(std::uint32_t(settings.sortseed)) * r) & mod);
}

// Work over the elements of a large sort goes to worker threads in pieces
// of about a quarter of each worker's share, none shorter than `least`
// elements.  Every such kernel only reads shared data and writes its own
// piece, so the result does not depend on the pieces or the threads.
std::size_t piece_grain(long n)
{
    constexpr std::size_t least = 1024;
    const std::size_t parts = 4 * std::size_t(plat_workers());
    return std::max(least, (std::size_t(n) + parts - 1) / parts);
}

std::size_t pieces_of(long n, std::size_t grain) { return (std::size_t(n) + grain - 1) / grain; }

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
    std::size_t lrecl;
    int operator()(std::uint32_t ra, std::uint32_t rb) const
    {
        const unsigned char* pa = base + std::size_t(ra) * lrecl;
        const unsigned char* pb = base + std::size_t(rb) * lrecl;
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

// ---------------------------------------------------------------------------
// The quicksort on an array: last element as pivot, runs equal to the pivot
// taken out at once.  It recurses on the smaller side and loops on the larger
// one, so the stack stays logarithmic whatever the data.
// ---------------------------------------------------------------------------

// The first swaps of a partition step, found a block at a time.  The step
// swaps the k-th element from the left that is not below the pivot with the
// k-th from the right (before the pivot) that is not above it, for as long
// as the first lies before the second; while the two scans work in blocks
// that do not meet, every such pair is one the step swaps, in the same order.
// The blocks only record offsets (no branch on the comparison), then the
// pairs are swapped.  On return *i and *j are the last pair swapped (or
// lo - 1 and hi): the step's own loop goes on from there, finding again any
// element a block had seen but not yet paired.
template <class T, class Cmp>
void block_pairs(T* a, long lo, long hi, const T& pivot, const Cmp& cmp, long* i, long* j)
{
    constexpr long B = 128;
    unsigned char offl[B], offr[B];
    long l = lo, r = hi - 1;  // the next elements neither scan has seen
    long basel = 0, baser = 0;
    int nl = 0, sl = 0, nr = 0, sr = 0;
    while (r - l + 1 >= B) {
        if (sl == nl) {
            sl = nl = 0;
            basel = l;
            for (long t = 0; t < B; ++t) {
                offl[nl] = static_cast<unsigned char>(t);
                nl += !(cmp(a[l + t], pivot) < 0);
            }
            l += B;
        }
        if (sr == nr) {
            if (r - l + 1 < B)
                break;
            sr = nr = 0;
            baser = r;
            for (long t = 0; t < B; ++t) {
                offr[nr] = static_cast<unsigned char>(t);
                nr += !(cmp(a[r - t], pivot) > 0);
            }
            r -= B;
        }
        const int m = std::min(nl - sl, nr - sr);
        for (int k = 0; k < m; ++k)
            std::swap(a[basel + offl[sl + k]], a[baser - offr[sr + k]]);
        if (m > 0) {
            *i = basel + offl[sl + m - 1];
            *j = baser - offr[sr + m - 1];
        }
        sl += m;
        sr += m;
    }
}

// An element of a sort with ties once the order is known: its keys' rank
// among the distinct key values, and the record.
struct ranked {
    std::uint32_t rank;
    std::uint32_t rec;
};

// A part of a ranked sort whose ranks are all different has one sorted
// order, the one the quicksort would leave.  Ranks are dense, so the part
// (which holds the elements of consecutive sorted places) has all different
// ranks exactly when its largest and smallest differ by its length less
// one; then each element goes straight to its place.  False, with nothing
// moved, for a longer part or one with equal ranks.
bool place_distinct(ranked* a, long lo, long hi)
{
    constexpr long most = 4096;
    const long size = hi - lo + 1;
    if (size > most)
        return false;
    std::uint32_t mn = a[lo].rank, mx = a[lo].rank;
    for (long k = lo + 1; k <= hi; ++k) {
        mn = std::min(mn, a[k].rank);
        mx = std::max(mx, a[k].rank);
    }
    if (mx - mn != std::uint32_t(size - 1))
        return false;
    ranked buf[most];
    for (long k = lo; k <= hi; ++k)
        buf[a[k].rank - mn] = a[k];
    std::copy(buf, buf + size, a + lo);
    return true;
}

// The same swaps as block_pairs' (and as the step's own loop) for a long
// part, found and made by all the threads.  The k-th element from the left
// not below the pivot (a "left" element) is swapped with the k-th from the
// right, before the pivot, not above it (a "right" one) exactly when the
// first lies before the second: the elements between them are not yet
// seen, so which elements are left and right ones is decided by the values
// before the step.  The number of such pairs is the largest k for which
// some cut of the part has k left elements before it and k right ones from
// it on: the cut where the counts cross.  All left elements of those pairs
// lie before all right ones, so the swaps touch disjoint places and are
// made side by side.  *i and *j as block_pairs leaves them.
template <class Cmp>
void parallel_pairs(ranked* a, long lo, long hi, const ranked& pivot, const Cmp& cmp, long* i, long* j)
{
    const std::size_t len = std::size_t(hi - lo);  // the places before the pivot
    const std::size_t grain = std::max<std::size_t>(4096, piece_grain(long(len)));
    const std::size_t pieces = pieces_of(long(len), grain);
    std::vector<std::size_t> nl(pieces), nr(pieces);
    plat_parallel(len, grain, [&](std::size_t b, std::size_t e) {
        std::size_t l = 0, r = 0;
        for (std::size_t k = b; k < e; ++k) {
            const int c = cmp(a[lo + long(k)], pivot);
            l += c >= 0;
            r += c <= 0;
        }
        nl[b / grain] = l;
        nr[b / grain] = r;
    });
    // before[p]: left elements before piece p; after[p]: right ones from
    // piece p on.
    std::vector<std::size_t> before(pieces + 1, 0), after(pieces + 1, 0);
    for (std::size_t p = 0; p < pieces; ++p)
        before[p + 1] = before[p] + nl[p];
    for (std::size_t p = pieces; p-- > 0;)
        after[p] = after[p + 1] + nr[p];
    // The piece where the counts cross, then the cut within it.
    std::size_t cp = 0;
    while (cp < pieces && before[cp + 1] < after[cp + 1])
        ++cp;
    std::size_t m = 0;
    if (cp < pieces) {
        std::size_t l = before[cp], r = after[cp];
        m = std::min(l, r);
        const std::size_t e = std::min(len, (cp + 1) * grain);
        for (std::size_t k = cp * grain; k < e; ++k) {
            const int c = cmp(a[lo + long(k)], pivot);
            l += c >= 0;
            r -= c <= 0;
            m = std::max(m, std::min(l, r));
        }
    }
    if (m == 0)
        return;
    // The places of the right elements of the pairs, by their count from
    // the right; then each left element of a pair swaps with its partner.
    std::unique_ptr<std::uint32_t[]> right(new std::uint32_t[m]);
    plat_parallel(len, grain, [&](std::size_t b, std::size_t e) {
        std::size_t r = after[b / grain + 1];
        if (r >= m)
            return;
        for (std::size_t k = e; k-- > b;)
            if (cmp(a[lo + long(k)], pivot) <= 0) {
                right[r] = std::uint32_t(k);
                if (++r == m)
                    return;
            }
    });
    std::atomic<long> last_left{lo - 1};
    plat_parallel(len, grain, [&](std::size_t b, std::size_t e) {
        std::size_t l = before[b / grain];
        if (l >= m)
            return;
        for (std::size_t k = b; k < e; ++k)
            if (cmp(a[lo + long(k)], pivot) >= 0) {
                std::swap(a[lo + long(k)], a[lo + long(right[l])]);
                if (++l == m) {
                    last_left.store(lo + long(k), std::memory_order_relaxed);
                    return;
                }
            }
    });
    *i = last_left.load();
    *j = lo + long(right[m - 1]);
}

// One partition step of the quicksort on a[lo..hi] (lo < hi).  Ranked: the
// elements are `ranked` ones; a part with all ranks different is placed at
// once (false: nothing is left to sort), and long parts find their first
// swaps by blocks, or with `all_threads` (only on the calling thread, outside
// any piece of work on worker threads) by all the threads.  Otherwise true
// with the two parts still to sort.
template <class T, class Cmp, bool Ranked>
bool quicksort_step(T* a, long lo, long hi, const Cmp& cmp, long* llo, long* lhi, long* rlo, long* rhi,
                    bool all_threads = false)
{
    if constexpr (Ranked) {
        if (place_distinct(a, lo, hi))
            return false;
    }
    const T pivot = a[hi];
    long i = lo - 1, j = hi;
    int d = 0;
    if constexpr (Ranked) {
        if (all_threads)
            parallel_pairs(a, lo, hi, pivot, cmp, &i, &j);
        else if (hi - lo > 256)
            block_pairs(a, lo, hi, pivot, cmp, &i, &j);
    }
    for (;;) {
        ++i;
        while (cmp(a[i], pivot) < 0)
            ++i;
        d = cmp(a[i], pivot);
        --j;
        if (j <= i)
            break;
        while (cmp(a[j], pivot) > 0) {
            --j;
            if (j <= i)
                break;
        }
        if (j <= i)
            break;
        std::swap(a[i], a[j]);
    }
    if (d != 0 || i == hi) {
        std::swap(a[i], a[hi]);
        *llo = lo;
        *lhi = i - 1;
        *rlo = i + 1;
        *rhi = hi;
    } else {
        long k = i + 1;
        while (k < hi && cmp(a[k], pivot) == 0)
            ++k;
        std::swap(a[k], a[hi]);
        *rlo = k + 1;
        *rhi = hi;
        long h = i - 1;
        while (h >= lo && cmp(a[h], a[i]) == 0)
            --h;
        *llo = lo;
        *lhi = h;
    }
    return true;
}

// The quicksort of a[lo..hi]; Polls: between steps it looks for a Break
// (only the calling thread may).
template <class T, class Cmp, bool Ranked = false, bool Polls = true>
int quicksort(T* a, long lo, long hi, const Cmp& cmp)
{
    while (lo < hi) {
        if constexpr (Polls) {
            if (brk_poll() != 0)
                return break_rc;
        }
        long llo, lhi, rlo, rhi;
        if (!quicksort_step<T, Cmp, Ranked>(a, lo, hi, cmp, &llo, &lhi, &rlo, &rhi))
            return 0;
        if (lhi - llo < rhi - rlo) {
            if (int rc = quicksort<T, Cmp, Ranked, Polls>(a, llo, lhi, cmp))
                return rc;
            lo = rlo;
            hi = rhi;
        } else {
            if (int rc = quicksort<T, Cmp, Ranked, Polls>(a, rlo, rhi, cmp))
                return rc;
            lo = llo;
            hi = lhi;
        }
    }
    return 0;
}

// The ranked quicksort of a[0..n-1] with its parts on worker threads.  The
// parts a step leaves are disjoint ranges whose sorting depends on nothing
// else, so each is sorted exactly as the quicksort would sort it whatever
// thread does it.  Parts longer than a piece take a step each, side by side,
// round after round (the first round has the whole array), until every part
// is a piece long or less; those are then sorted side by side, the longest
// first.  The calling thread looks for a Break between its parts.
template <class Cmp>
int quicksort_ranked(ranked* a, long n, const Cmp& cmp)
{
    const long grain = long(piece_grain(n));
    // A part longer than a worker's share of the array takes its step with
    // all the threads (while there are fewer such parts than threads), one
    // part after another; the others take theirs side by side.
    const long share = std::max<long>(65536, n / long(plat_workers()));
    auto poll = [] { return brk_poll() != 0; };
    std::vector<std::pair<long, long>> parts, round{{0, n - 1}};
    while (!round.empty()) {
        if (poll())
            return break_rc;
        // Each long part's step leaves up to two parts in its own slots.
        std::vector<std::pair<long, long>> next(2 * round.size(), {0, -1});
        std::vector<char> stepped(round.size(), 0);
        for (std::size_t p = 0; p < round.size(); ++p) {
            if (plat_workers() < 2 || round[p].second - round[p].first + 1 <= share)
                continue;
            long llo, lhi, rlo, rhi;
            if (quicksort_step<ranked, Cmp, true>(a, round[p].first, round[p].second, cmp, &llo, &lhi, &rlo, &rhi,
                                                  true)) {
                next[2 * p] = {llo, lhi};
                next[2 * p + 1] = {rlo, rhi};
            }
            stepped[p] = 1;
            if (poll())
                return break_rc;
        }
        const bool all = plat_parallel(
            round.size(), 1,
            [&](std::size_t b, std::size_t e) {
                for (std::size_t p = b; p < e; ++p) {
                    if (stepped[p])
                        continue;
                    long llo, lhi, rlo, rhi;
                    if (quicksort_step<ranked, Cmp, true>(a, round[p].first, round[p].second, cmp, &llo, &lhi, &rlo,
                                                          &rhi)) {
                        next[2 * p] = {llo, lhi};
                        next[2 * p + 1] = {rlo, rhi};
                    }
                }
            },
            poll);
        if (!all)
            return break_rc;
        round.clear();
        for (const auto& part : next) {
            if (part.first >= part.second)
                continue;
            (part.second - part.first + 1 <= grain ? parts : round).push_back(part);
        }
    }
    std::stable_sort(parts.begin(), parts.end(),
                     [](const auto& x, const auto& y) { return x.second - x.first > y.second - y.first; });
    const bool all = plat_parallel(
        parts.size(), 1,
        [&](std::size_t b, std::size_t e) {
            for (std::size_t p = b; p < e; ++p)
                quicksort<ranked, Cmp, true, false>(a, parts[p].first, parts[p].second, cmp);
        },
        poll);
    return all ? 0 : break_rc;
}

// Sorts a[0..n-1] stably by key(element), an unsigned number.  The array is
// split into buckets of consecutive sorted places (below), and each bucket
// is sorted by a least-significant-digit radix sort over only the span of
// bits that differ within it, in passes of at most 11 bits.  The passes
// over the whole array run on worker threads.  Besides the array it takes
// one more of the same length (and with bunched keys two bytes per element).
template <class E, class Key>
void radix_sort(E* a, long n, const Key& key)
{
    const std::size_t grain = piece_grain(n);
    const std::size_t pieces = pieces_of(n, grain);
    // The AND and OR of the keys, per piece.
    struct piece_bits {
        std::uint64_t all, any;
    };
    std::vector<piece_bits> pb(pieces);
    plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
        piece_bits r{~std::uint64_t(0), 0};
        for (std::size_t i = b; i < e; ++i) {
            const std::uint64_t k = key(a[i]);
            r.all &= k;
            r.any |= k;
        }
        pb[b / grain] = r;
    });
    std::uint64_t all = ~std::uint64_t(0), any = 0;
    for (const piece_bits& r : pb) {
        all &= r.all;
        any |= r.any;
    }
    if ((all ^ any) == 0)  // every key the same: nothing moves
        return;
    // The elements go to buckets of consecutive places in the sorted order;
    // each piece counts its elements per bucket, then moves them, in order,
    // to its own write heads (after those of earlier pieces).  Each bucket,
    // short enough for the cache, is then sorted on its own by the bits that
    // differ within it, stably, back and forth between the two arrays; the
    // buckets go to worker threads.  How the buckets are cut only decides
    // their sizes: whatever it is, the result is the array sorted by key
    // and place.
    // Buckets are first cut from the leading 14 bits of the span that
    // differs: runs of such digits holding about `target` elements.
    const std::uint64_t differ = all ^ any;
    const int high = 63 - std::countl_zero(differ);
    const int dbits = std::min(14, high - std::countr_zero(differ) + 1);
    const int dshift = high + 1 - dbits;
    const std::size_t ndig = std::size_t(1) << dbits;
    auto digit = [&](std::size_t i) { return std::size_t(key(a[i]) >> dshift) & (ndig - 1); };
    std::vector<std::uint32_t> dcount(pieces * ndig, 0);
    plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
        std::uint32_t* c = dcount.data() + (b / grain) * ndig;
        for (std::size_t i = b; i < e; ++i)
            ++c[digit(i)];
    });
    const std::size_t target = std::max<std::size_t>(8192, std::size_t(n) / 1024);
    std::vector<std::uint16_t> digit_bucket(ndig);
    std::size_t nb = 0, largest = 0;
    {
        std::size_t cur = 0;
        for (std::size_t d = 0; d < ndig; ++d) {
            std::size_t g = 0;
            for (std::size_t p = 0; p < pieces; ++p)
                g += dcount[p * ndig + d];
            largest = std::max(largest, g);
            if (cur > 0 && cur + g > target) {
                ++nb;
                cur = 0;
            }
            digit_bucket[d] = static_cast<std::uint16_t>(nb);
            cur += g;
        }
        ++nb;
    }
    // When one digit holds much of the data (keys bunched together apart from
    // a few), the buckets are cut instead at keys (with the place in the
    // array deciding between equal keys) taken from a sample.
    const bool by_digit = largest <= std::max(target, std::size_t(n) / 4);
    std::vector<std::size_t> count;
    big_ptr<std::uint16_t> bucket_of;
    if (by_digit) {
        count.assign(pieces * nb, 0);
        for (std::size_t p = 0; p < pieces; ++p)
            for (std::size_t d = 0; d < ndig; ++d)
                count[p * nb + digit_bucket[d]] += dcount[p * ndig + d];
    } else {
        auto wide = [&](std::size_t i) { return (static_cast<unsigned __int128>(key(a[i])) << 32) | i; };
        nb = 1;
        while (nb < 1024 && nb * 8192 < std::size_t(n))
            nb <<= 1;
        std::vector<unsigned __int128> split;
        {
            const std::size_t samples = std::min(std::size_t(n), nb * 16);
            for (std::size_t k = 0; k < samples; ++k)
                split.push_back(wide(k * std::size_t(n) / samples));
            std::sort(split.begin(), split.end());
            std::vector<unsigned __int128> chosen;
            for (std::size_t k = 1; k < nb; ++k)
                chosen.push_back(split[k * samples / nb]);
            split = std::move(chosen);
        }
        bucket_of = big_new<std::uint16_t>(std::size_t(n));
        count.assign(pieces * nb, 0);
        plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
            std::size_t* c = count.data() + (b / grain) * nb;
            for (std::size_t i = b; i < e; ++i) {
                // The number of splitters not above the element.
                const unsigned __int128 x = wide(i);
                std::size_t k = 0;
                for (std::size_t step = nb / 2; step >= 1; step /= 2)
                    k += split[k + step - 1] <= x ? step : 0;
                bucket_of[i] = static_cast<std::uint16_t>(k);
                ++c[k];
            }
        });
    }
    dcount = {};
    std::vector<std::size_t> bucket_start(nb + 1);
    std::size_t sum = 0;
    for (std::size_t k = 0; k < nb; ++k) {
        bucket_start[k] = sum;
        for (std::size_t p = 0; p < pieces; ++p) {
            const std::size_t t = count[p * nb + k];
            count[p * nb + k] = sum;
            sum += t;
        }
    }
    bucket_start[nb] = sum;
    big_ptr<E> tmp = big_new<E>(std::size_t(n));
    plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
        std::size_t* c = count.data() + (b / grain) * nb;
        if (by_digit)
            for (std::size_t i = b; i < e; ++i)
                tmp[c[digit_bucket[digit(i)]]++] = a[i];
        else
            for (std::size_t i = b; i < e; ++i)
                tmp[c[bucket_of[i]]++] = a[i];
    });
    bucket_of.reset();
    plat_parallel(nb, 1, [&](std::size_t kb, std::size_t ke) {
        // The counts of a pass's digits (at most 11 bits) on the thread's
        // stack: a worker thread allocates nothing, so that the system
        // gives it no heap of its own.
        std::size_t c[std::size_t(1) << 11];
        for (std::size_t k = kb; k < ke; ++k) {
            const std::size_t lo = bucket_start[k], m = bucket_start[k + 1] - lo;
            E* src = tmp.get() + lo;
            E* dst = a + lo;
            std::uint64_t ball = ~std::uint64_t(0), bany = 0;
            for (std::size_t i = 0; i < m; ++i) {
                ball &= key(src[i]);
                bany |= key(src[i]);
            }
            const std::uint64_t bdiffer = ball ^ bany;
            if (bdiffer != 0) {
                const int low = std::countr_zero(bdiffer), top = 63 - std::countl_zero(bdiffer);
                const int span = top - low + 1;
                const int passes = (span + 10) / 11;
                const int bits = (span + passes - 1) / passes;
                const std::size_t digits = std::size_t(1) << bits;
                const std::uint64_t mask = digits - 1;
                for (int d = 0; d < passes; ++d) {
                    const int shift = low + bits * d;
                    std::fill(c, c + digits, std::size_t(0));
                    for (std::size_t i = 0; i < m; ++i)
                        ++c[(key(src[i]) >> shift) & mask];
                    std::size_t s = 0;
                    bool one_digit = false;
                    for (std::size_t& v : std::span<std::size_t>(c, digits)) {
                        one_digit = one_digit || v == m;
                        const std::size_t t = v;
                        v = s;
                        s += t;
                    }
                    if (one_digit)
                        continue;  // one digit throughout: nothing moves
                    for (std::size_t i = 0; i < m; ++i)
                        dst[c[(key(src[i]) >> shift) & mask]++] = src[i];
                    std::swap(src, dst);
                }
            }
            if (src != a + lo)
                std::copy(src, src + m, a + lo);
        }
    });
}

// The monotonicity test: 0 all equal, 1 ascending, -1 descending, 2 neither.
template <class T, class Cmp>
int monotone(const T* a, long n, const Cmp& cmp)
{
    long p = 1;
    int c = 0;
    for (; p < n; ++p) {
        c = cmp(a[p - 1], a[p]);
        if (c)
            break;
    }
    if (c == 0)
        return 0;
    for (++p; p < n; ++p) {
        const int e = cmp(a[p - 1], a[p]);
        if (e != 0 && e != c)
            return 2;
    }
    return c < 0 ? 1 : -1;
}

// `swaps` swaps of two of a[0] .. a[n-1] drawn from the tie-break generator
// at `state` (which moves on).  The draws do not depend on the data, so they
// are taken a batch ahead and the elements they name fetched while earlier
// swaps are done; the swaps themselves still happen one after another, in
// the order drawn.  With `cancel`, stops early once it is set.
template <class T>
void swap_drawn(T* a, long n, long swaps, std::uint32_t& state, const std::atomic<bool>* cancel)
{
    const double width = double(n - 1);
    constexpr long batch = 64;
    int x[batch], y[batch];
    for (long s = 0; s < swaps; s += batch) {
        if (cancel && (s & 0xFFFF) == 0 && cancel->load(std::memory_order_relaxed))
            return;
        const long m = std::min(batch, swaps - s);
        for (long k = 0; k < m; ++k) {
            x[k] = sortseed_draw(state, 0, width);
            y[k] = sortseed_draw(state, 0, width);
            __builtin_prefetch(a + x[k], 1);
            __builtin_prefetch(a + y[k], 1);
        }
        for (long k = 0; k < m; ++k)
            std::swap(a[x[k]], a[y[k]]);
    }
}

// The shuffle of the elements, moving the generator itself on.
template <class T>
void shuffle(T* a, long n, long swaps)
{
    sortseed_range(0, int(n - 1));
    std::uint32_t state = std::uint32_t(settings.sortseed);
    swap_drawn(a, n, swaps, state, nullptr);
    settings.sortseed = long(state);
}

// The shuffle's swaps applied to the places 0 .. n-1 instead of the
// elements, from a copy of the generator's state (the generator itself is
// not touched): afterwards perm[k] is the place of the element the shuffle
// would leave at k.  The draws do not depend on the data, so this can run
// on a thread of its own while the keys are still being sorted.
void shuffle_places(std::uint32_t* perm, long n, long swaps, std::uint32_t state, const std::atomic<bool>& cancel)
{
    for (long k = 0; k < n; ++k)
        perm[k] = std::uint32_t(k);
    swap_drawn(perm, n, swaps, state, &cancel);
}

// The places the shuffle would leave, worked out beside the sort when there
// are several processors and the data are long (the swaps mostly wait on
// memory, so they gain even on two processors shared with the key sort's
// pieces); get() waits for them and gives nullptr when they are not being
// worked out.
class shuffled_places {
public:
    shuffled_places(long n, long swaps)
    {
        if (plat_workers() < 2 || n < 16384)
            return;
        try {
            perm_ = big_new<std::uint32_t>(std::size_t(n));
        } catch (const std::bad_alloc&) {
            return;
        }
        task_ = std::make_unique<plat_task>([p = perm_.get(), n, swaps, state = std::uint32_t(settings.sortseed),
                                             c = &cancel_] { shuffle_places(p, n, swaps, state, *c); });
    }
    // Not needed after all (no ties): the work stops early.
    ~shuffled_places()
    {
        cancel_.store(true, std::memory_order_relaxed);
        task_.reset();
    }
    shuffled_places(const shuffled_places&) = delete;
    shuffled_places& operator=(const shuffled_places&) = delete;
    const std::uint32_t* get()
    {
        if (!task_)
            return nullptr;
        task_->wait();
        return perm_.get();
    }

private:
    std::atomic<bool> cancel_{false};
    big_ptr<std::uint32_t> perm_;
    std::unique_ptr<plat_task> task_;
};

// The records of a sort's places as loaded: idx[p], found without reading
// the index when they are consecutive (as a re-layout leaves them).
struct loaded_records {
    const std::uint32_t* idx;
    std::uint32_t first;
    bool consecutive;
    std::uint32_t operator()(std::uint32_t p) const { return consecutive ? first + p : idx[p]; }
};

// Keys with ties, sorted as the shuffle and quicksort sort them, with each
// element's keys replaced by their rank among the distinct key values.
// Ranks compare exactly as the keys do (equal where the keys compare equal,
// in the same order otherwise), so every comparison, and with it every swap
// of the quicksort, is the same; the elements are small and compared
// without reading the records.  a[] comes in key order (same(x, y): the
// neighbours x and y have equal keys), pos(x) the element's place as
// loaded, recs(p) the record at place p; a[] is freed once the ranks are
// known, and idx[] receives the records in the final order.
template <class E, class Pos, class Same>
int sort_ranked(big_ptr<E>& a, long n, long swaps, const Pos& pos, const Same& same, shuffled_places& places,
                const loaded_records& recs, std::uint32_t* idx)
{
    const E* sorted = a.get();
    big_ptr<ranked> r = big_new<ranked>(std::size_t(n));
    // The records in the order loaded, then the ranks on worker threads:
    // each piece counts where its keys go up, which gives the rank it
    // starts from, then writes its elements' ranks.
    const std::size_t grain = piece_grain(n);
    plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k)
            r[k].rec = recs(std::uint32_t(k));
    });
    std::vector<std::uint32_t> start(pieces_of(n, grain));
    plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
        std::uint32_t up = 0;
        for (std::size_t j = std::max<std::size_t>(b, 1); j < e; ++j)
            up += same(sorted[j - 1], sorted[j]) ? 0 : 1;
        start[b / grain] = up;
    });
    std::uint32_t sum = 0;
    for (std::uint32_t& v : start) {
        const std::uint32_t t = v;
        v = sum;
        sum += t;
    }
    plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
        std::uint32_t rank = start[b / grain];
        for (std::size_t j = b; j < e; ++j) {
            if (j + 16 < e)
                __builtin_prefetch(r.get() + pos(sorted[j + 16]), 1);
            if (j > 0 && !same(sorted[j - 1], sorted[j]))
                ++rank;
            r[pos(sorted[j])].rank = rank;
        }
    });
    a.reset();
    // The shuffle: where its places were worked out beside the sort, each
    // element is fetched from its place and the generator moved on as the
    // draws moved it; otherwise the swaps are made here.
    // An allocation that fails from here on (the quicksort's lists of parts)
    // leaves the generator as it was, so that a caller sorting again
    // another way draws the same swaps.
    struct restore_seed {
        long seed = settings.sortseed;
        bool done = false;
        ~restore_seed()
        {
            if (!done)
                settings.sortseed = seed;
        }
    } seed_guard;
    const std::uint32_t* perm = places.get();
    big_ptr<ranked> shuffled;
    if (perm) {
        try {
            shuffled = big_new<ranked>(std::size_t(n));
        } catch (const std::bad_alloc&) {
            perm = nullptr;
        }
    }
    if (perm) {
        plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k)
                shuffled[k] = r[perm[k]];
        });
        sortseed_range(0, int(n - 1));
        sortseed_skip(2 * swaps);
        r = std::move(shuffled);
    } else
        shuffle(r.get(), n, swaps);
    auto cmp = [](const ranked& x, const ranked& y) { return x.rank < y.rank ? -1 : x.rank > y.rank ? 1 : 0; };
    const int rc = quicksort_ranked(r.get(), n, cmp);
    seed_guard.done = true;
    plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k)
            idx[k] = r[k].rec;
    });
    return rc;
}

// Sorts an array by the comparison: monotone runs are kept or reversed,
// otherwise `swaps` random swaps and the quicksort.  *differ tells whether
// two elements differ.  0 or the Break code.  The comparison need not be a
// strict order (a key that is not a number compares equal to every value).
template <class T, class Cmp, class Reload>
int sort_array(T* a, long n, long swaps, const Cmp& cmp, bool* differ, const Reload& reload)
{
    *differ = false;
    if (n < 2)
        return 0;
    const int m = monotone(a, n, cmp);
    if (m == 0)
        return 0;
    *differ = true;
    if (m == 1)
        return 0;
    if (m == -1) {
        std::reverse(a, a + n);
        return 0;
    }
    // When no two elements compare equal the sorted order is unique, so the
    // shuffle cannot change it: sort directly and only advance the generator
    // as the shuffle would have.  With ties, shuffle and quicksort.  The
    // merge sort never leaves the array whatever the comparison answers.
    std::stable_sort(a, a + n, [&](const T& x, const T& y) { return cmp(x, y) < 0; });
    // Whether two neighbours compare equal, a piece at a time on worker
    // threads (the comparison only reads).
    const std::size_t grain = piece_grain(n);
    std::unique_ptr<char[]> piece_ties(new char[pieces_of(n, grain)]());
    plat_parallel(std::size_t(n), grain, [&](std::size_t b, std::size_t e) {
        for (std::size_t p = std::max<std::size_t>(b, 1); p < e; ++p)
            if (cmp(a[p - 1], a[p]) == 0) {
                piece_ties[b / grain] = 1;
                return;
            }
    });
    const bool ties = std::find(piece_ties.get(), piece_ties.get() + pieces_of(n, grain), 1) !=
                      piece_ties.get() + pieces_of(n, grain);
    if (!ties) {
        sortseed_skip(2 * swaps);
        return 0;
    }
    reload();  // back to the order before sorting
    shuffle(a, n, swaps);
    return quicksort(a, 0, n - 1, cmp);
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
    const std::size_t lrecl = full.lrecl;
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
                                       std::size_t(recs(first ? std::uint32_t(k + 8) : el.pos(a[k + 8]))) * lrecl);
                a[k] = el.make(word_code(word, base + std::size_t(recs(p)) * lrecl), p);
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
    const std::size_t lrecl = full.lrecl;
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
                __builtin_prefetch(base + std::size_t(idx[k + 8]) * lrecl);
            const unsigned char* rec = base + std::size_t(idx[k]) * lrecl;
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
    const rec_compare full{&keys, ds_obsarea.xtraptr, std::size_t(ds_obsarea.lrecl)};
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
    const std::size_t lrecl = std::size_t(ds_obsarea.lrecl);
    const unsigned char* base = ds_obsarea.xtraptr;
    rec_compare rcmp{&keys, base, lrecl};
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

}  // namespace

int obs_cmpvarlist(int a, int b)
{
    const std::vector<int> vars = parsed_vars();
    const std::vector<sort_key> keys = keys_of(vars.data(), int(vars.size()));
    rec_compare cmp{&keys, ds_obsarea.xtraptr, std::size_t(ds_obsarea.lrecl)};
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
    rec_compare cmp{&keys, ds_obsarea.xtraptr, std::size_t(ds_obsarea.lrecl)};
    const int rc = quicksort(a.data(), 0, n - 1, cmp);
    std::copy(a.begin(), a.end(), idx);
    return rc;
}

int obs_sortrange(bool stable)
{
    const std::vector<int> vars = parsed_vars();
    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    bool differ = false;
    const int rc = sort_obs(vars, first, last, &differ);
    if (differ || rc)
        ds_vartab.srt[0] = 0;
    if (rc)
        return rc;
    if (first == 1 && last == ds_nobs())
        sortlist_set(vars, vars.size() - (stable ? 1 : 0));
    return 0;
}

int obs_sortvarlist(bool stable)
{
    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    if (!stable || last - first < 1)
        return obs_sortrange(false);
    if (prs_cmd.vl_count + 1 >= settings.maxvar)
        return err_msg(RC_TOOMANYVARS);
    const int saved_nvar = ds_obsarea.nvar;
    const int v = var_addtemp(DS_LONG, true);
    if (v < 0)
        return -v;
    for (int i = first; i <= last; ++i)
        ds_putlong(v, i, i);
    ds_vartab.vl_vr[prs_cmd.vl_count++] = v;
    const int rc = obs_sortrange(true);
    --prs_cmd.vl_count;
    ds_obsarea.nvar = saved_nvar;
    return rc;
}

int obs_sortbyindex(const char* name, bool allowbreak)
{
    const int iv = var_find(name);
    if (iv == 0)
        return err_varnotfound(name);
    const bool before = con_setbreakable(allowbreak);
    struct restore_break {
        bool b;
        ~restore_break() { con_setbreakable(b); }
    } guard{before};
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
