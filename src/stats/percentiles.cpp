// The percentile engine and `_pctile`, which gives it to programs: up to
// 1000 percentiles, or the cut points of a number of quantiles, under the
// default definition, the alternative definition (altdef) or, with weights,
// the weighted definition; results in r(r1), r(r2), ...
//
// The sample is collected into memory (the data are never reordered).  The
// unweighted definitions read one or two order statistics per point, so only
// those positions are put in order (a multiple selection, O(n log k));
// the weighted definition sweeps the cumulative weights once over the sample
// sorted by value.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "stats_private.h"
#include "zanto/estimation/estimation.h"
#include "zanto/output/print.h"
#include "zanto/stats/stats.h"

constexpr prs_spec pctile_syntax{.varlist = prs_required,
                                 .weights = prs_optional,
                                 .wgtmask = prs_aweight | prs_fweight | prs_pweight,
                                 .options = prs_allowed};

namespace {

// How a point's value is read from the sorted sample: x(a) alone, the mean
// of x(a) and x(a + 1), or (1 - f) x(a) + f x(a + 1).  Positions are 1-based.
struct pct_read {
    enum kind_t { ONE, MIDPOINT, INTERPOLATE } kind = ONE;
    int a = 1;
    double f = 0;
};

// The reading of point p on scale d for the unweighted definitions.  Every
// position is kept within 1..n, also where rounding of n p / d would step
// past the last one.
pct_read pct_where(int n, bool altdef, double d, double p)
{
    pct_read r;
    const auto clamp = [n](double pos) { return static_cast<int>(std::min<double>(std::max<double>(pos, 1), n)); };
    if (!altdef) {
        const double pos = n * p / d;
        const double t = std::floor(pos + 0.5);
        if (d * t == n * p && t >= 1 && t < n) {
            r.kind = pct_read::MIDPOINT;
            r.a = static_cast<int>(t);
        } else {
            r.a = clamp(std::floor(pos) + 1);
        }
        return r;
    }
    const double pos = (n + 1.0) * p / d;
    const double t = std::floor(pos + 0.5);
    if (d * t == (n + 1.0) * p) {
        r.a = clamp(t);
        return r;
    }
    const double u = std::floor(pos);
    if (u <= 0) {
        r.a = 1;
    } else if (u >= n) {
        r.a = n;
    } else {
        r.kind = pct_read::INTERPOLATE;
        r.a = static_cast<int>(u);
        r.f = pos - u;
    }
    return r;
}

void select_positions(double* x, int lo, int hi, const int* pb, const int* pe)
{
    // Positions (0-based, ascending) lie within [lo, hi).  The middle one is
    // selected first; the others then lie wholly on one side of it.
    while (pb < pe) {
        const int* mid = pb + (pe - pb) / 2;
        std::nth_element(x + lo, x + *mid, x + hi);
        select_positions(x, lo, *mid, pb, mid);
        lo = *mid + 1;
        pb = mid + 1;
    }
}

}  // namespace

std::vector<int> pct_positions(int n, bool altdef, double d, int np, const double* p)
{
    std::vector<int> pos;
    if (n <= 0)
        return pos;
    for (int k = 0; k < np; ++k) {
        const pct_read r = pct_where(n, altdef, d, p[k]);
        pos.push_back(r.a);
        if (r.kind != pct_read::ONE)
            pos.push_back(r.a + 1);
    }
    return pos;
}

void pct_select(double* x, int n, std::vector<int> positions)
{
    std::vector<int> at;
    at.reserve(positions.size());
    for (int p : positions)
        if (p >= 1 && p <= n)
            at.push_back(p - 1);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    if (at.size() * 8 >= static_cast<std::size_t>(n)) {
        // Most of the sample is wanted: one sort is cheaper.
        std::sort(x, x + n);
        return;
    }
    select_positions(x, 0, n, at.data(), at.data() + at.size());
}

void pct_sortweighted(pct_sample& s)
{
    const std::size_t n = s.x.size();
    std::vector<std::pair<double, double>> xw(n);
    for (std::size_t i = 0; i < n; ++i)
        xw[i] = {s.x[i], s.w[i]};
    std::sort(xw.begin(), xw.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < n; ++i) {
        s.x[i] = xw[i].first;
        s.w[i] = xw[i].second;
    }
}

int pct_compute(const pct_sample& s, bool altdef, double d, double W, int np, double* p)
{
    const int n = s.n();
    if (n <= 0)
        return 0;
    const double* x = s.x.data() - 1;  // x[1] .. x[n]
    if (s.w.empty()) {
        for (int k = 0; k < np; ++k) {
            const pct_read r = pct_where(n, altdef, d, p[k]);
            switch (r.kind) {
            case pct_read::ONE: p[k] = x[r.a]; break;
            case pct_read::MIDPOINT: p[k] = (x[r.a] + x[r.a + 1]) / 2; break;
            case pct_read::INTERPOLATE: p[k] = (1 - r.f) * x[r.a] + r.f * x[r.a + 1]; break;
            }
        }
        return 0;
    }
    // The weighted definition: F is the cumulative weight of positions
    // 1 .. i - 1, L the cumulative weight before the last position added.
    // The scan goes on from where the previous point left it and never
    // beyond position n (a target that rounding leaves above the final
    // cumulative weight takes x(n)).
    const double* w = s.w.data() - 1;
    const double h = d * W * 1e-7;
    double F = 0, L = 0;
    int i = 1;
    for (int k = 0; k < np; ++k) {
        const double o = p[k] * W;
        while (d * F < o && i <= n) {
            if (int rc = brk_poll())
                return rc;
            L = F;
            F += w[i];
            ++i;
        }
        const int at = std::max(i - 1, 1);
        double v = x[at];
        if (d * F >= o + h) {
            if (d * L > o - h && at > 1)
                v = (x[at - 1] + x[at]) / 2;
        } else if ((d * L <= o - h || d * F == o) && at < n) {
            v = (x[at] + x[at + 1]) / 2;
        }
        p[k] = v;
    }
    return 0;
}

namespace {

// The requested percent points: each strictly between 0 and 100, none
// below its predecessor.
int pct_check(const double* p, int np)
{
    for (int k = 0; k < np; ++k) {
        if (!(p[k] > 0 && p[k] < 100))
            return out_errline("percentiles must be between 0 and 100\n", RC_SYNTAX);
        if (k > 0 && p[k] < p[k - 1])
            return out_errline("percentiles() must be in ascending order\n", RC_SYNTAX);
    }
    return 0;
}

// The sample of the parsed variable and its compensated total weight.
int pct_collect(int v, pct_sample& s, double* W)
{
    const bool weighted = stat_weighted();
    stat_ksum sw;
    const std::size_t range = static_cast<std::size_t>(std::max(prs_cmd.in_last - prs_cmd.in_first + 1, 0));
    s.x.reserve(range);
    if (weighted)
        s.w.reserve(range);
    const int rc = stat_firstpass(v, [&](double x, double w) {
        s.x.push_back(x);
        if (weighted) {
            s.w.push_back(w);
            sw.add(w);
        }
    });
    if (rc)
        return rc;
    *W = weighted ? sw.value() : s.n();
    if (weighted && prs_cmd.wgt_typeeff == prs_fweight)
        *W = math_round(*W, 1);
    return 0;
}

int pct_run(bool altdef, double d, int np, double* p)
{
    pct_sample s;
    double W = 0;
    if (int rc = pct_collect(prs_vl_var(0), s, &W))
        return rc;
    res_rclass_begin();
    if (s.n() == 0)
        return err_noobs();
    if (s.w.empty())
        pct_select(s.x.data(), s.n(), pct_positions(s.n(), altdef, d, np, p));
    else
        pct_sortweighted(s);
    if (int rc = pct_compute(s, altdef, d, W, np, p))
        return rc;
    for (int k = 0; k < np; ++k) {
        if (k < 20)
            res_store.oldres[k + 1] = p[k];
        char name[16];
        std::snprintf(name, sizeof name, "r%d", k + 1);
        res_r_scalar(name, p[k]);
    }
    return break_rc;
}

}  // namespace

int cmd__pctile(int)
{
    res_rclass_begin();
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(pctile_syntax))
        return rc;
    if (c.vl_count > 1)
        return err_msg(RC_TOOMANYVARS);
    std::vector<double> p(1000);
    int np = prs_opt_numlist("percentiles", 1, p.data(), 1000, false);
    const bool given = c.opts.last_found != 0;
    int nq = 2;
    if (!given) {
        nq = prs_opt_int("nquantiles", 1, 2);
        if (int rc = prs_check_irange("nquantiles", nq, 2, 1001))
            return rc;
    }
    bool altdef = false;
    if (!stat_weighted())
        altdef = prs_opt_onoff("altdef", 3, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    est_wgtassumed(prs_aweight);
    double d = 100;
    if (given) {
        if (int rc = pct_check(p.data(), np))
            return rc;
    } else {
        np = nq - 1;
        for (int k = 0; k < np; ++k)
            p[static_cast<std::size_t>(k)] = k + 1;
        d = nq;
    }
    try {
        const int rc = pct_run(altdef, d, np, p.data());
        if (rc)
            res_rclass_begin();
        return rc;
    } catch (const std::bad_alloc&) {
        res_rclass_begin();
        return err_msg(RC_NOMEM_OS);
    }
}
