// The generic algorithms of the sort engine, over arrays of elements and a
// comparison or a key: the quicksort (with its block and all-threads
// partition steps and its ranked form on worker threads), the stable radix
// passes, the monotonicity test, the shuffle drawn from the sort tie-break
// generator, and the two ways of sorting with ties that use them.  They
// know nothing of observations; sort.cpp hands them record numbers, index
// entries or codes.  Long passes run on worker threads over disjoint pieces,
// and only the calling thread draws from the generator or looks for a
// Break.
#pragma once
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/platform/settings.h"
#include "zanto/data/sort.h"
#include "zanto/platform/workers.h"
#include "big_array.h"

namespace sort_alg {

// One draw of the tie-break generator from state s (which moves on) in the
// range low .. low + width.
inline int sortseed_draw(std::uint32_t& s, int low, double width)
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

// Advances the generator by count draws.
void sortseed_skip(long count);

// Work over the elements of a large sort goes to worker threads in pieces
// of about a quarter of each worker's share, none shorter than `least`
// elements.  Every such kernel only reads shared data and writes its own
// piece, so the result does not depend on the pieces or the threads.
std::size_t piece_grain(long n);
inline std::size_t pieces_of(long n, std::size_t grain) { return (std::size_t(n) + grain - 1) / grain; }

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
inline bool place_distinct(ranked* a, long lo, long hi)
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


// The places the shuffle would leave, worked out beside the sort when there
// are several processors and the data are long (the swaps mostly wait on
// memory, so they gain even on two processors shared with the key sort's
// pieces); get() waits for them and gives nullptr when they are not being
// worked out.
class shuffled_places {
public:
    shuffled_places(long n, long swaps);
    // Not needed after all (no ties): the work stops early.
    ~shuffled_places();
    shuffled_places(const shuffled_places&) = delete;
    shuffled_places& operator=(const shuffled_places&) = delete;
    const std::uint32_t* get();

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

}  // namespace sort_alg
