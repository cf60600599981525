// The sort of observations done the plain way, as the reference the sort
// engine is checked against: the one-pass test for data in order (kept, or
// reversed when descending), otherwise as many swaps of two elements drawn
// from the tie-break generator as there are elements, then the quicksort
// with the last element as pivot and runs equal to the pivot taken out at
// once.  The engine gets there by codes, radix passes, ranks, batched draws
// and worker threads; the order must be this one.
#pragma once
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/data/sort.h"
#include "zanto/platform/workers.h"

// Runs the sort's pieces of work on n worker threads for its lifetime, then
// gives the machine's number back.
struct workers_guard {
    explicit workers_guard(unsigned n) { plat_setworkers(n); }
    ~workers_guard() { plat_setworkers(0); }
    workers_guard(const workers_guard&) = delete;
    workers_guard& operator=(const workers_guard&) = delete;
};

// Compares two records (their bytes from the start of the record) on the
// variables as a sort compares observations: strings byte by byte as
// unsigned characters to the end of the string or the width, numbers by
// value.
inline int reference_compare(const std::vector<int>& vars, const unsigned char* pa, const unsigned char* pb)
{
    for (int v : vars) {
        const int type = ds_vartab.typ[v - 1];
        const unsigned char* x = pa + ds_vartab.mapi[v - 1];
        const unsigned char* y = pb + ds_vartab.mapi[v - 1];
        if (ds_isstrtype(type)) {
            for (int k = 0; k < type; ++k) {
                if (x[k] != y[k])
                    return x[k] < y[k] ? -1 : 1;
                if (x[k] == 0)
                    break;
            }
            continue;
        }
        const double a = ds_loadnum(type, x), b = ds_loadnum(type, y);
        if (a < b)
            return -1;
        if (a > b)
            return 1;
    }
    return 0;
}

// The quicksort of a[lo..hi] by cmp (-1, 0 or 1).
template <class T, class Cmp>
void reference_quicksort(std::vector<T>& a, long lo, long hi, const Cmp& cmp)
{
    auto at = [&a](long k) -> T& { return a[std::size_t(k)]; };
    while (lo < hi) {
        const T pivot = at(hi);
        long i = lo - 1, j = hi;
        int d = 0;
        for (;;) {
            ++i;
            while (cmp(at(i), pivot) < 0)
                ++i;
            d = cmp(at(i), pivot);
            --j;
            if (j <= i)
                break;
            while (cmp(at(j), pivot) > 0) {
                --j;
                if (j <= i)
                    break;
            }
            if (j <= i)
                break;
            std::swap(at(i), at(j));
        }
        long llo, lhi, rlo, rhi;
        if (d != 0 || i == hi) {
            std::swap(at(i), at(hi));
            llo = lo;
            lhi = i - 1;
            rlo = i + 1;
            rhi = hi;
        } else {
            long k = i + 1;
            while (k < hi && cmp(at(k), pivot) == 0)
                ++k;
            std::swap(at(k), at(hi));
            rlo = k + 1;
            rhi = hi;
            long h = i - 1;
            while (h >= lo && cmp(at(h), at(i)) == 0)
                --h;
            llo = lo;
            lhi = h;
        }
        if (lhi - llo < rhi - rlo) {
            reference_quicksort(a, llo, lhi, cmp);
            lo = rlo;
            hi = rhi;
        } else {
            reference_quicksort(a, rlo, rhi, cmp);
            lo = llo;
            hi = lhi;
        }
    }
}

// The shuffle and the quicksort, the generator moving on from its state.
template <class T, class Cmp>
void reference_shuffle_quicksort(std::vector<T>& a, const Cmp& cmp)
{
    const long n = long(a.size());
    sortseed_range(0, int(n - 1));
    for (long s = 0; s < n; ++s) {
        const int x = sortseed_next();
        const int y = sortseed_next();
        std::swap(a[std::size_t(x)], a[std::size_t(y)]);
    }
    reference_quicksort(a, 0, n - 1, cmp);
}

// The whole sort: 0 when no two neighbours differ (nothing moves), 1 in
// order already, -1 descending (reversed), 2 shuffled and sorted.
template <class T, class Cmp>
int reference_sort(std::vector<T>& a, const Cmp& cmp)
{
    bool up = false, down = false;
    for (std::size_t k = 1; k < a.size(); ++k) {
        const int c = cmp(a[k - 1], a[k]);
        up = up || c < 0;
        down = down || c > 0;
    }
    if (!up && !down)
        return 0;
    if (!down)
        return 1;
    if (!up) {
        std::reverse(a.begin(), a.end());
        return -1;
    }
    reference_shuffle_quicksort(a, cmp);
    return 2;
}
