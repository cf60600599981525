// Sersets derived from the current one: the medians of x bands
// (create_xmedians) and the natural cubic spline through the points
// (create_cspline).  Each builds a new current serset of two float
// variables named like its sources, y first.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "graph_cmd.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/break.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/graph/serset.h"

using namespace graph_cmd;

namespace {

struct point {
    double y, x;
};

// A new current serset of two float variables holding the points.  Ends
// with the Break code (the half-built serset dropped) when a Break arrives.
int build_pair(const std::string& yname, const std::string& xname, const std::vector<point>& pts)
{
    const int prev = ser_curid();
    if (int rc = ser_reset())
        return ser_ioerrmsg(rc);
    ser_addvar(yname.c_str(), DS_FLOAT, "%9.0g");
    ser_addvar(xname.c_str(), DS_FLOAT, "%9.0g");
    if (int rc = ser_new()) {
        ser_select(prev);  // the one current before stays current
        return rc;
    }
    for (const point& p : pts) {
        unsigned char* rec = ser_append();
        if (!rec) {
            const int rc = ser_takeerror();
            ser_dropcur();
            return ser_ioerrmsg(rc);
        }
        ser_putnum(p.y, rec, 0);
        ser_putnum(p.x, rec, 1);
    }
    ser_finishminmax();
    ser_setr();
    return 0;
}

// The svar words and the options after them.
int parse_svars(std::size_t least, std::size_t most, std::vector<int>& vars)
{
    const std::vector<std::string> words = words_to_comma();
    if (words.size() < least)
        return err_msg(RC_TOOFEWVARS);
    if (words.size() > most)
        return err_msg(RC_TOOMANYVARS);
    if (int rc = resolve_svars(words, vars))
        return rc;
    return prs_standard_plain(prs_notallowed, prs_optional);
}

struct obs {
    double x, y, w;
    int order;
};

// The weighted median of the values in their order: the first value whose
// weight takes the running total above half, or the weighted mean of two
// neighbours when the total before a value is exactly half.
double weighted_median(const std::vector<obs>& v, double obs::*field)
{
    double total = 0;
    for (const obs& o : v)
        total += o.w;
    const double half = total / 2;
    double before = 0, prev = 0, prev_w = 0, last = DS_MISSING;
    bool have_prev = false;
    for (const obs& o : v) {
        const double val = o.*field;
        if (have_prev && before == half)
            return (prev * prev_w + val * o.w) / (prev_w + o.w);
        if (before + o.w > half)
            return val;
        before += o.w;
        prev = val;
        prev_w = o.w;
        have_prev = true;
        last = val;
    }
    return last;
}

}  // namespace

// serset create_xmedians y x [w] [, bands(#) xmin(#) xmax(#) logx logy]
int ser_cmd_xmedians()
{
    res_r_clear();
    if (int rc = need_current())
        return rc;
    std::vector<int> sv;
    if (int rc = parse_svars(2, 3, sv))
        return rc;
    const bool logx = prs_opt_onoff("logx", 4, 0) != 0;
    const bool logy = prs_opt_onoff("logy", 4, 0) != 0;
    double xmin = DS_MISSING, xmax = DS_MISSING;
    prs_opt_numlist("xmin", 4, &xmin, 1, true);
    prs_opt_numlist("xmax", 4, &xmax, 1, true);
    const int bands = prs_opt_int("bands", 5, 200);
    if (int rc = prs_opt_check())
        return rc;
    if (int rc = prs_check_irange("bands", bands, 1, 200))
        return rc;
    const int yv = sv[0], xv = sv[1], wv = sv.size() > 2 ? sv[2] : -1;
    if (ds_ismissing(xmin))
        xmin = ser_varmin(xv);
    if (ds_ismissing(xmax))
        xmax = ser_varmax(xv);
    const std::string yname = ser_varname(yv), xname = ser_varname(xv);

    // The observations that take part, on the logarithmic scale where asked
    // (a value of 0 or less has no logarithm and leaves its observation out).
    std::vector<obs> valid;
    std::vector<point> medians;
    try {
        const int no = ser_nobs();
        for (int i = 0; i < no; ++i) {
            if (brk_poll())
                return RC_BREAK;
            double x = ser_getnum(xv, i), y = ser_getnum(yv, i);
            const double w = wv >= 0 ? ser_getnum(wv, i) : 1.0;
            if (ds_ismissing(x) || ds_ismissing(y) || ds_ismissing(w) || !(w > 0))
                continue;
            if (logx) {
                if (!(x > 0))
                    continue;
                x = std::log(x);
            }
            if (logy) {
                if (!(y > 0))
                    continue;
                y = std::log(y);
            }
            valid.push_back({x, y, w, i});
        }
        if (int rc = ser_ioerrmsg(ser_takeerror()))
            return rc;
        bool produce = !valid.empty() && !ds_ismissing(xmin) && !ds_ismissing(xmax);
        if (produce && !(xmax > xmin))
            std::swap(xmin, xmax);
        if (produce && logx) {
            if (!(xmin > 0))
                produce = false;
            else {
                xmin = std::log(xmin);
                xmax = std::log(xmax);
            }
        }
        if (produce) {
            std::stable_sort(valid.begin(), valid.end(),
                             [](const obs& a, const obs& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
            // With xmin equal to xmax every observation falls in one band.
            const double g = xmax > xmin ? bands / (xmax - xmin) : 0.0;
            auto band_of = [&](double x) {
                const double b = std::trunc(x * g + 1 - xmin * g);
                return b < 1 ? 1 : b > bands ? bands : int(b);
            };
            std::size_t first = 0;
            std::vector<obs> run;
            while (first < valid.size()) {
                const int band = band_of(valid[first].x);
                std::size_t last = first + 1;
                while (last < valid.size() && band_of(valid[last].x) == band)
                    ++last;
                run.assign(valid.begin() + std::ptrdiff_t(first), valid.begin() + std::ptrdiff_t(last));
                const double xmed = weighted_median(run, &obs::x);
                std::stable_sort(run.begin(), run.end(), [](const obs& a, const obs& b) { return a.y < b.y; });
                medians.push_back({weighted_median(run, &obs::y), xmed});
                first = last;
            }
        }
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM);
    }
    return build_pair(yname, xname, medians);
}

// serset create_cspline y x [, n(#)]
int ser_cmd_cspline()
{
    res_r_clear();
    if (int rc = need_current())
        return rc;
    std::vector<int> sv;
    if (int rc = parse_svars(2, 2, sv))
        return rc;
    const int n = prs_opt_int("n", 1, 5);
    if (int rc = prs_opt_check())
        return rc;
    if (int rc = prs_check_irange("n", n, 1, 300))
        return rc;
    if (ser_nobs() > 200)
        return error_line("too many knots", RC_TOOMANYVALUES);
    const int yv = sv[0], xv = sv[1];
    const std::string yname = ser_varname(yv), xname = ser_varname(xv);

    // The knots in serset order; a knot whose x is not above the one before
    // is left out, so that no interval has zero or negative width.
    std::vector<double> X, Y;
    for (int i = 0; i < ser_nobs(); ++i) {
        const double x = ser_getnum(xv, i), y = ser_getnum(yv, i);
        if (ds_ismissing(x) || ds_ismissing(y))
            continue;
        if (!X.empty() && !(x > X.back()))
            continue;
        X.push_back(x);
        Y.push_back(y);
    }
    if (int rc = ser_ioerrmsg(ser_takeerror()))
        return rc;
    const std::size_t m = X.size();
    std::vector<point> pts;
    if (m < 3) {
        for (std::size_t i = 0; i < m; ++i)
            pts.push_back({Y[i], X[i]});
        return build_pair(yname, xname, pts);
    }
    // Natural cubic spline: sigma (a sixth of the second derivative) is 0 at
    // the end knots; the tridiagonal system of the inner knots is solved by
    // forward elimination and back substitution.
    std::vector<double> h(m - 1), slope(m - 1), sigma(m, 0.0), diag(m, 0.0), rhs(m, 0.0);
    for (std::size_t i = 0; i + 1 < m; ++i) {
        h[i] = X[i + 1] - X[i];
        slope[i] = (Y[i + 1] - Y[i]) / h[i];
    }
    for (std::size_t i = 1; i + 1 < m; ++i) {
        diag[i] = 2 * (h[i - 1] + h[i]);
        rhs[i] = slope[i] - slope[i - 1];
    }
    for (std::size_t i = 2; i + 1 < m; ++i) {
        const double f = h[i - 1] / diag[i - 1];
        diag[i] -= f * h[i - 1];
        rhs[i] -= f * rhs[i - 1];
    }
    for (std::size_t i = m - 2; i >= 1; --i)
        sigma[i] = (rhs[i] - h[i] * sigma[i + 1]) / diag[i];

    const int prev = ser_curid();
    if (int rc = ser_reset())
        return ser_ioerrmsg(rc);
    ser_addvar(yname.c_str(), DS_FLOAT, "%9.0g");
    ser_addvar(xname.c_str(), DS_FLOAT, "%9.0g");
    if (int rc = ser_new()) {
        ser_select(prev);
        return rc;
    }
    auto put = [](double y, double x) {
        unsigned char* rec = ser_append();
        if (!rec)
            return false;
        ser_putnum(y, rec, 0);
        ser_putnum(x, rec, 1);
        return true;
    };
    auto fail = [](int rc) {
        ser_dropcur();
        return rc;
    };
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const double b = slope[i] - h[i] * (2 * sigma[i] + sigma[i + 1]);
        const double c = 3 * sigma[i];
        const double d = (sigma[i + 1] - sigma[i]) / h[i];
        if (!put(Y[i], X[i]))
            return fail(ser_ioerrmsg(ser_takeerror()));
        for (int k = 1; k <= n; ++k) {
            con_pumpinput();
            if (break_rc)
                return fail(RC_BREAK);
            const double t = k * h[i] / (n + 1);
            if (!put(Y[i] + t * (b + t * (c + t * d)), X[i] + t))
                return fail(ser_ioerrmsg(ser_takeerror()));
        }
    }
    if (!put(Y[m - 1], X[m - 1]))
        return fail(ser_ioerrmsg(ser_takeerror()));
    ser_finishminmax();
    ser_setr();
    return 0;
}
