// Time-series axis scales: ticks on whole days, weeks, months, quarters,
// half-years or years of the data's time unit or a coarser one.  For each
// wanted tick count, every unit from the data's own up to years offers
// candidates around the data's bounds in that unit; a penalty judges them and
// the best is converted back into the data's unit.
//
// The list form has room for 100 ticks: a candidate that would need more in
// the data's unit is never chosen, so nothing is written past the slots.
#include <algorithm>
#include <cmath>

#include "zanto/data/dataset.h"
#include "zanto/core/dates.h"
#include "zanto/graph/scales.h"

namespace {

double t_abs(double x) { return std::fabs(std::trunc(x)); }

// a* of the penalty: a + 0.1 for a whole number above 0.001, else 0.
double star(double a) { return a > 0.001 ? a + 0.1 : 0.0; }

// Unit to elapsed days (the first day of the period) and back.
double to_days(int unit, double x)
{
    switch (unit) {
    case SCALE_WEEKLY: return date_dofw(x);
    case SCALE_MONTHLY: return date_dofm(x);
    case SCALE_QUARTERLY: return date_dofq(x);
    case SCALE_HALFYEARLY: return date_dofh(x);
    case SCALE_YEARLY: return date_dofh((x - 1960) * 2);
    default: return x;
    }
}

double period_of(int unit, double t)
{
    switch (unit) {
    case SCALE_WEEKLY: return date_wofd(t);
    case SCALE_MONTHLY: return date_mofd(t);
    case SCALE_QUARTERLY: return date_qofd(t);
    case SCALE_HALFYEARLY: return date_hofd(t);
    default: return t;
    }
}

bool list_unit(int unit) { return unit == SCALE_DAILY || unit == SCALE_WEEKLY; }

// The divisor of the data range per tick unit, by (data unit, tick unit);
// 0 where the tick unit is finer than the data's.
double divisor(int c, int d)
{
    static const double table[6][6] = {
        // daily weekly monthly quarterly half-yearly yearly
        {1, 7, 30, 61, 182, 365},  // daily data
        {0, 1, 4, 13, 26, 52},     // weekly
        {0, 0, 1, 3, 6, 12},       // monthly
        {0, 0, 0, 1, 6, 12},       // quarterly
        {0, 0, 0, 0, 1, 12},       // half-yearly
        {0, 0, 0, 0, 0, 1},        // yearly
    };
    auto row = [](int u) { return u == 1 ? 0 : u == 2 ? 1 : u == 4 ? 2 : u == 8 ? 3 : u == 16 ? 4 : u == 32 ? 5 : -1; };
    const int i = row(c), j = row(d);
    return i < 0 || j < 0 ? 0 : table[i][j];
}

bool valid_unit(int u) { return u == 1 || u == 2 || u == 4 || u == 8 || u == 16 || u == 32; }

void set_missing(double* ticks, int from)
{
    for (int i = std::max(from, 0); i < SCALE_MAXTICKS; ++i)
        ticks[i] = DS_MISSING;
}

// The step form of rec for its range and count.
void step_form(scale_tsrec& rec)
{
    rec.ticks[0] = rec.n > 1 ? rec.range / (rec.n - 1) : 0.0;
    rec.ticks[1] = DS_MISSING;
}

// True when the candidate would end in the list form (converted back into
// daily or weekly data, or daily ticks of daily data) with more ticks than
// the list holds.
bool too_many_ticks(const scale_tsrec& rec, int data_unit)
{
    const bool listed = data_unit == SCALE_DAILY || (data_unit == SCALE_WEEKLY && rec.unit != SCALE_WEEKLY);
    return listed && rec.n > SCALE_MAXTICKS;
}

// Tries every candidate tick unit for a wanted count n = trec.n.
void scale_tsunit(const double range[2], scale_tsrec& trec, scale_tsrec& best, int k, int c)
{
    const double lo = range[0], hi = range[1];
    const int n = trec.n;
    for (int d = c; d <= SCALE_YEARLY; d *= 2) {
        const double f = std::floor(scale_dateconv(c, lo, d));
        const double g = std::floor(scale_dateconv(c, hi, d));
        auto judge = [&](scale_tsrec& cand) {
            cand.penalty = scale_tsscore(k, f, g, cand, c, range);
            if (!too_many_ticks(cand, c) && cand.penalty <= best.penalty)
                best = cand;
        };
        if (d == SCALE_YEARLY) {
            scale_tsrec cand;
            cand.unit = d;
            double mn, mx, step;
            cand.n = scale_natural(f, g, n, &mn, &mx, &step);
            cand.min = mn;
            cand.max = mx;
            cand.ticks[0] = step;
            cand.ticks[1] = DS_MISSING;
            cand.range = t_abs(mx - mn);
            judge(cand);
            continue;
        }
        for (double m = f - 3; m <= f + 2; ++m)
            for (double v = g - 3; v <= g + 2; ++v) {
                scale_tsrec cand;
                cand.unit = d;
                cand.n = n;
                cand.min = m;
                cand.max = v;
                cand.range = t_abs(v - m);
                step_form(cand);
                judge(cand);
            }
    }
    if (best.unit == 0)
        return;  // nothing chosen yet
    if (best.unit != c) {
        scale_tsconvert(best, c);
    } else if (c == SCALE_DAILY && ds_ismissing(best.ticks[1]) && best.n > 1) {
        const double step = best.ticks[0];
        for (int i = 0; i < best.n && i < SCALE_MAXTICKS; ++i)
            best.ticks[i] = best.min + i * step;
        set_missing(best.ticks, best.n);
    }
}

}  // namespace

double scale_monthofyear(double x) { return std::fmod(std::trunc(x < 0 ? x - 1 : x), 12.0); }

double scale_quarterofyear(double x) { return std::fmod(std::trunc(x < 0 ? x - 1 : x), 4.0); }

double scale_dateconv(int from, double x, int to)
{
    if (from == to)
        return x;
    const double t = to_days(from, x);
    if (to == SCALE_DAILY)
        return t;
    if (to == SCALE_YEARLY)
        return 1960 + date_hofd(t) / 2;
    const double p = period_of(to, t);
    if (to > from && t != 0) {
        const double start = to_days(to, p), next = to_days(to, p + 1);
        return p + (t - start) / (next - start);
    }
    return p;
}

void scale_tsconvert(scale_tsrec& rec, int to)
{
    const int from = rec.unit;
    const double min0 = rec.min, step0 = rec.ticks[0];
    rec.min = std::floor(scale_dateconv(from, rec.min, to));
    rec.max = std::floor(scale_dateconv(from, rec.max, to));
    rec.range = t_abs(rec.max - rec.min);
    if (to > from || !list_unit(to)) {
        step_form(rec);
    } else {
        const int n = std::min(rec.n, SCALE_MAXTICKS);
        for (int i = 0; i < n; ++i)
            rec.ticks[i] = scale_dateconv(from, min0 + i * step0, to);
        set_missing(rec.ticks, n);
    }
    rec.unit = to;
}

double scale_tsscore(int k, double f, double g, const scale_tsrec& rec, int c, const double range[2])
{
    const double lo = range[0], hi = range[1];
    const int d = rec.unit, n = rec.n;
    const double m = rec.min, M = rec.max, s = rec.ticks[0];
    const double R = t_abs(hi - lo);
    double P = std::pow(star(t_abs(double(k) - n)), 2);
    if (f != m)
        P += std::pow(star(t_abs(f - m)), 2);
    if (g != M)
        P += std::pow(star(t_abs(g - M)), 2);
    const double mc = scale_dateconv(d, m, c), Mc = scale_dateconv(d, M, c);
    if (t_abs(mc - lo) > 0.1 * R)
        P += t_abs(mc - lo);
    if (t_abs(Mc - hi) > 0.1 * R)
        P += t_abs(Mc - hi);
    if (100 * (s - std::trunc(s)) > 0)
        P += 57000;
    if ((M - m) + 2 <= n)
        P += 2000;
    if (c == SCALE_DAILY && n > 100)
        P += 5000;
    const double p = divisor(c, d);
    if (!valid_unit(c) || p == 0)
        return P + 10000;
    P += std::ceil(1.9 * t_abs(R / p - k));
    if (c == SCALE_MONTHLY && d == SCALE_MONTHLY) {
        if (scale_monthofyear(mc) != scale_monthofyear(Mc))
            P += k > 12 ? 0.1 : 2.0;
    } else if (c == SCALE_QUARTERLY && (d == SCALE_QUARTERLY || d == SCALE_HALFYEARLY)) {
        if (scale_quarterofyear(mc) != scale_quarterofyear(Mc))
            P += n > 4 ? 0.1 : 5.0;
    } else if (c == SCALE_HALFYEARLY && d == SCALE_HALFYEARLY) {
        auto fold = [](double x) { return x < 0 ? -(x + 1) : x; };
        if (std::fmod(std::trunc(fold(mc)), 2.0) != std::fmod(std::trunc(fold(Mc)), 2.0))
            P += 1.0;
    }
    return P;
}

int scale_timeseries(int k, double lo, double hi, double* min, double* max, int unit, double ticks[SCALE_MAXTICKS])
{
    if (k <= 0)
        k = 5;
    if (k > 10000)
        k = 10000;
    set_missing(ticks, 0);
    const bool lomiss = ds_ismissing(lo), himiss = ds_ismissing(hi);
    if ((lo == hi && !lomiss) || lomiss || himiss) {
        *min = *max = lomiss ? (himiss ? 0.0 : hi) : lo;
        ticks[0] = 0;
        return 1;
    }
    if (hi < lo)
        std::swap(lo, hi);
    if (unit == SCALE_YEARLY) {
        double mn, mx, step;
        const int n = scale_natural(lo, hi, k, &mn, &mx, &step);
        if (step >= 1) {
            *min = mn;
            *max = mx;
            ticks[0] = step;
            return n;
        }
    }
    const double range[2] = {lo, hi};
    scale_tsrec best;
    best.penalty = DS_MISSING;
    set_missing(best.ticks, 0);
    for (int i = 2; i <= k + 4; ++i) {
        scale_tsrec trec;
        trec.n = i;
        scale_tsunit(range, trec, best, k, unit);
    }
    if (best.unit == 0) {
        // No candidate could be judged (a unit this system does not know).
        *min = lo;
        *max = hi;
        ticks[0] = hi - lo;
        return 2;
    }
    *min = best.min;
    *max = best.max;
    std::copy(best.ticks, best.ticks + SCALE_MAXTICKS, ticks);
    return best.n;
}
