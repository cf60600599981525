// _LOWESS: one pass of local fitting behind the lowess program of the
// command language.  The sample is ordered by x (ties in observation order);
// at every position j a line (or, with `mean`, a mean) of y is fitted over
// the neighbours j - k .. j + k, weighted by the tricube of their scaled
// distance in x unless `noweight`, and its value at x(j) stored in the
// lowess() variable.  No robustness iterations.
#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "stats_private.h"
#include "zanto/estimation/estimation.h"
#include "zanto/models_linear/linear.h"

constexpr prs_spec low_run_syntax{.varlist = prs_required, .options = prs_allowed};

double low_tricube(double u)
{
    if (stat_missing(u))
        return DS_MISSING;
    const double a = std::fabs(u);
    if (!(a < 1))
        return 0;
    const double t = 1 - a * a * a;
    return 0.864197530864197 * t * t * t;
}

namespace {

// The sample ordered by x: values and observation numbers by position.
struct low_sample {
    std::vector<double> x, y;
    std::vector<int> obs;
};

// The weight of neighbour i seen from position j (1 without weights).
inline double low_weight(const low_sample& s, int i, int j, double D, bool weights)
{
    return weights ? low_tricube((s.x[i] - s.x[j]) / D) : 1;
}

// The farthest distance in x within lo..hi seen from j, widened a little so
// that the farthest neighbour keeps a small positive weight.
inline double low_reach(const low_sample& s, int j, int lo, int hi)
{
    return 1.0001 * std::max(s.x[j] - s.x[lo], s.x[hi] - s.x[j]);
}

double low_mean(const low_sample& s, int j, int lo, int hi, bool weights)
{
    if (lo == hi)
        return s.y[j];
    double D = 0;
    if (weights) {
        D = low_reach(s, j, lo, hi);
        if (D < 1e-30)
            weights = false;
    }
    double Sw = 0, Sy = 0;
    for (int i = lo; i <= hi; ++i) {
        const double w = low_weight(s, i, j, D, weights);
        Sw += w;
        Sy += w * s.y[i];
    }
    return stat_finite(Sy / Sw);
}

double low_line(const low_sample& s, int j, int lo, int hi, bool weights)
{
    if (lo == hi)
        return DS_MISSING;
    const double D = weights ? low_reach(s, j, lo, hi) : 0;
    double S0 = 0, S1 = 0, S2 = 0, Sy = 0, Sdy = 0;
    for (int i = lo; i <= hi; ++i) {
        const double d = s.x[i] - s.x[j];
        const double w = low_weight(s, i, j, D, weights);
        S0 += w;
        S1 += w * d;
        S2 += w * d * d;
        Sy += w * s.y[i];
        Sdy += w * d * s.y[i];
    }
    // The fitted value of the weighted least-squares line at x(j); a
    // neighbourhood whose x values all coincide gives no number (stored as
    // missing).
    return stat_finite((Sy * S2 - Sdy * S1) / (S0 * S2 - S1 * S1));
}

int low_run()
{
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(low_run_syntax))
        return rc;
    if (c.vl_count < 2)
        return err_msg(RC_TOOFEWVARS);
    if (c.vl_count > 2)
        return err_msg(RC_TOOMANYVARS);
    const int yvar = prs_vl_var(0), xvar = prs_vl_var(1);
    for (int v : {yvar, xvar})
        if (!ds_isnumtype(var_type(v)))
            return stat_notnumeric(var_name(v));
    if (int rc = est_marktouse(false, 3, 0, 0, 0)) {
        // Both sample-size failures are r(2000) here.
        return reg_byrc(rc == RC_INSUFFOBS ? RC_NOOBS : rc);
    }

    const int lowvar = stat_optnumvar("lowess", 3);
    if (!lowvar)
        return err_invalid("lowess()");
    double bw[2];
    if (prs_opt_numlist("bwidth", 2, bw, 2, false) != 1 || !(bw[0] > 0))
        return err_invalid("bwidth()");
    const bool weights = prs_opt_onoff("weight", 1, 1) != 0;
    const bool mean = prs_opt_onoff("mean", 1, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;

    // "." outside the sample; the sample in observation order.
    const int marker = est_state.ycode;
    low_sample raw;
    for (int i = 1; i <= ds_nobs(); ++i) {
        if (int rc = brk_poll())
            return rc;
        if (i < c.in_first || i > c.in_last || ds_getlong(marker, i) == 0) {
            ds_putnum(lowvar, i, DS_MISSING);
            continue;
        }
        raw.x.push_back(ds_getnum(xvar, i));
        raw.y.push_back(ds_getnum(yvar, i));
        raw.obs.push_back(i);
    }
    const int n = static_cast<int>(raw.obs.size());
    if (n == 0)
        return 0;

    // Ordered by x, ties in observation order.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return raw.x[a] < raw.x[b]; });
    low_sample s;
    s.x.reserve(order.size());
    s.y.reserve(order.size());
    s.obs.reserve(order.size());
    for (int p : order) {
        s.x.push_back(raw.x[p]);
        s.y.push_back(raw.y[p]);
        s.obs.push_back(raw.obs[p]);
    }
    raw = low_sample{};

    // The half-width of the neighbourhood, truncated toward zero.
    const double kk = (n * bw[0] - 0.5) / 2;
    const long k = kk > n ? n : static_cast<long>(kk);
    for (int j = 0; j < n; ++j) {
        if (int rc = brk_poll())
            return rc;
        const int lo = static_cast<int>(std::max<long>(0, j - k));
        const int hi = static_cast<int>(std::min<long>(n - 1, j + k));
        const double v = mean ? low_mean(s, j, lo, hi, weights) : low_line(s, j, lo, hi, weights);
        ds_putnum(lowvar, s.obs[static_cast<std::size_t>(j)], v);
    }
    return 0;
}

}  // namespace

int cmd__LOWESS(int)
{
    try {
        return low_run();
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
}
