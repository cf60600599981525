// Numeric axis scales: the fitting step shared by every chooser, the
// automatic scale of the version-7 graph styles and the natural scale.
// All arithmetic is in doubles (integer parts included), so that no range,
// however wide, overflows an integer.
#include <cmath>

#include "zanto/data/dataset.h"
#include "zanto/graph/scales.h"

namespace {

constexpr double kEps = 0.00002;
constexpr double kMultiple[6] = {0, 1, 2, 5, 10, 20};

double penalty(int k, double lo, double hi, double min, double max, int n)
{
    const double wlo = lo < min ? 0.67 : 0.33;
    const double whi = hi > max ? 0.67 : 0.33;
    return wlo * std::fabs(k * (min - lo) / (hi - lo)) + whi * std::fabs(k * (max - hi) / (hi - lo)) +
           0.12 * std::abs(n - k);
}

// The candidate of n = first, ..., k + 4 ticks that judge (fitting rec for
// its n) leaves with the least badness among those of at most most ticks;
// a later candidate wins a tie.
template <class Judge>
int best_candidate(int first, int k, int most, Judge judge, double* min, double* max, double* step)
{
    double best = DS_MISSING;
    scale_rec taken;
    for (int i = first; i <= k + 4; ++i) {
        scale_rec rec;
        rec.n = i;
        judge(rec);
        if (rec.n <= most && rec.badness <= best) {
            best = rec.badness;
            taken = rec;
        }
    }
    *min = taken.min;
    *max = taken.max;
    *step = taken.step;
    return taken.n;
}

}  // namespace

void scale_fit(scale_rec& rec, const double range[2])
{
    const double lo = range[0], hi = range[1];
    const int n = rec.n;
    const double d = (hi - lo) / n;
    double e = std::trunc(std::log(d) / std::log(10.0));
    if (d < 1)
        e -= 1;
    const double base = std::pow(10.0, e);
    const double r = d / base;
    int idx = 4;
    for (int i = 1; i <= 3; ++i)
        if (kMultiple[i] + kEps <= r) {
            idx = i;
            break;
        }
    double h, L, U;
    for (;;) {
        h = base * kMultiple[idx];
        const double q = lo / h;
        L = std::trunc(q);
        if (q < 0)
            L -= 1;
        if (std::fabs(L + 1 - q) < kEps)
            L += 1;
        const double q2 = hi / h;
        U = std::trunc(q2) + 1;
        if (q2 < -1)
            U -= 1;
        if (std::fabs(q2 + 1 - U) < kEps)
            U -= 1;
        if (U - L < n || idx == 5)
            break;
        ++idx;
    }
    const double c = std::trunc((n - (U - L)) / 2);
    rec.step = h;
    rec.min = L * h - c * h;
    rec.max = rec.min + (n - 1) * h;
    if (rec.min > lo)
        rec.min = lo;
    if (rec.max < hi)
        rec.max = hi;
}

void scale_trim(scale_rec& rec, const double range[2])
{
    scale_fit(rec, range);
    const double lo = range[0], hi = range[1], h = rec.step;
    while (rec.n > 3 && rec.min + 0.75 * h < lo) {
        --rec.n;
        rec.min += h;
    }
    while (rec.n > 3 && rec.max - 0.75 * h > hi) {
        --rec.n;
        rec.max -= h;
    }
    rec.badness = std::fabs(rec.max - hi) + std::fabs(rec.min - lo);
}

int gr7_autoscale(double lo, double hi, int k, double* min, double* max, double* step)
{
    // A range without width has no round ticks to search for.
    if (!(hi > lo) || ds_ismissing(hi) || ds_ismissing(lo)) {
        *min = *max = ds_ismissing(lo) ? hi : lo;
        *step = 0;
        return 1;
    }
    const double range[2] = {lo, hi};
    return best_candidate(
        3, k, k, [&](scale_rec& rec) { scale_trim(rec, range); }, min, max, step);
}

void scale_fitscore(scale_rec& rec, const double range[2], int k)
{
    scale_fit(rec, range);
    const double lo = range[0], hi = range[1], h = rec.step;
    double p = penalty(k, lo, hi, rec.min, rec.max, rec.n);
    while (rec.n > 3) {
        const double q = penalty(k, lo, hi, rec.min + h, rec.max, rec.n - 1);
        if (!(q < p))
            break;
        rec.min += h;
        --rec.n;
        p = q;
    }
    while (rec.n > 3) {
        const double q = penalty(k, lo, hi, rec.min, rec.max - h, rec.n - 1);
        if (!(q < p))
            break;
        rec.max -= h;
        --rec.n;
        p = q;
    }
    rec.badness = p;
}

int scale_natural(double lo, double hi, int k, double* min, double* max, double* step)
{
    if (k <= 0)
        k = 5;
    if (k > 10000)
        k = 10000;
    const bool lomiss = ds_ismissing(lo), himiss = ds_ismissing(hi);
    if ((lo == hi && !lomiss) || lomiss || himiss) {
        *min = *max = lomiss ? (himiss ? 0.0 : hi) : lo;
        *step = 0;
        return 1;
    }
    if (hi < lo)
        std::swap(lo, hi);
    const double range[2] = {lo, hi};
    return best_candidate(
        2, k, k + 1, [&](scale_rec& rec) { scale_fitscore(rec, range, k); }, min, max, step);
}
