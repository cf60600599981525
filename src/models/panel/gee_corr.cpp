// The working correlation of generalised estimating equations:
//   _GEEUC  estimates its parameters from standardised residuals, panel by
//           panel (exchangeable: one scalar; by lag: a 1 x n row; by pair of
//           time slots: an n x n symmetric matrix);
//   _GEERC  builds the n x n matrix R that _GEEBT reads from them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "gee_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/matrix/matrix.h"
#include "zanto/estimation/model_opts.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// One object carries the parsed options and the running sums through all panels. The mode picks
// which accumulator is live: acc alone for the exchangeable scalar (0), lag for the lag row (1), W
// and mobs with acc as total weight for slot pairs (2).
struct gee_uc_args {
    int r = 0, w = 0, l = 0, by = 0, t = 0;
    int b = 0, n = 0, code = 0, mode = 0;
    bool fixsing = false;
    std::string aname, tyname;
    std::vector<double> lag;      // mode 1
    std::vector<double> W, mobs;  // mode 2, n x n (lower triangle used)
    double acc = 0;
};

// Adds one panel, observations first..last (1-based, inclusive), to the accumulators. It never
// resets them, so gee_uc_run must size and zero them beforehand. A nonzero return stops the walk
// over the panels.
int gee_uc_panel(gee_uc_args& a, int first, int last)
{
    if (int rc = brk_poll())
        return rc;
    const int ni = last - first + 1;
    const double w = ds_getnum(a.w, first);
    auto r = [&](int i) { return ds_getnum(a.r, first + i); };
    switch (a.mode) {
    case 0: {
        // A single observation forms no pair, and ni * (ni - 1) would be a zero divisor below.
        if (ni < 2)
            return 0;
        double S = 0;
        for (int i = 1; i < ni; ++i)
            for (int j = 0; j < i; ++j)
                S += r(i) * r(j);
        // S covers each pair once, so without fixsing the panel adds its mean pair product: three
        // observations give three pairs and 2 * S / 6 = S / 3. With fixsing the raw sum is
        // weighted instead and the pair count is not divided out.
        a.acc += a.fixsing ? w * S : 2 * S / (static_cast<double>(ni) * (ni - 1));
        return 0;
    }
    case 1:
        // Lag l pairs observations by position within the panel, not by t(), and has ni - l
        // products. A panel of 3 therefore contributes to lags 0, 1 and 2 at most, even when b is
        // larger.
        for (int l = 0; l <= a.b && l < ni; ++l) {
            double S = 0;
            for (int i = l; i < ni; ++i)
                S += r(i) * r(i - l);
            a.lag[static_cast<std::size_t>(l)] += a.fixsing ? w * S : S / (w * (ni - l));
        }
        return 0;
    default: {
        const int n = a.n;
        std::vector<double> q(static_cast<std::size_t>(n), 0.0);
        std::vector<int> slot(static_cast<std::size_t>(ni));
        for (int i = 0; i < ni; ++i) {
            const double t = ds_getnum(a.t, first + i);
            // Written as a negated range test so that a NaN is refused too. The slot indexes q, W
            // and mobs, so the test has to come before any of those writes.
            if (!(t >= 1 && t <= n))
                return 9651;
            slot[static_cast<std::size_t>(i)] = static_cast<int>(t) - 1;
        }
        // In this mode acc is the total panel weight, which gee_uc_run uses for rescaling.
        a.acc += w;
        for (int i = 0; i < ni; ++i) {
            const int si = slot[static_cast<std::size_t>(i)];
            q[static_cast<std::size_t>(si)] = r(i);
            for (int j = 0; j <= i; ++j) {
                const int sj = slot[static_cast<std::size_t>(j)];
                // Observations may arrive in any time order, so the larger slot is taken as the
                // row. That keeps mobs in the lower triangle, where the final scaling reads it.
                const int hi = std::max(si, sj), lo = std::min(si, sj);
                a.mobs[static_cast<std::size_t>(hi) * n + lo] += w;
            }
        }
        // Slots without an observation still hold 0 in q, so their products add nothing to W.
        for (int j = 0; j < n; ++j)
            for (int k = 0; k <= j; ++k)
                a.W[static_cast<std::size_t>(j) * n + k] +=
                    w * q[static_cast<std::size_t>(j)] * q[static_cast<std::size_t>(k)];
        return 0;
    }
    }
}

// Walks the panels, then finishes and stores the result for the mode. A panel is a run of equal
// by() values, so the data must be sorted: an id that reappears later counts as a new panel.
int gee_uc_run(gee_uc_args& a)
{
    const int n = a.n;
    // Lags 0..b are accumulated but columns 0..n-1 are stored, so the row needs the longer of the
    // two. With n = 3 and b = 5 it holds six sums, of which three are stored.
    if (a.mode == 1)
        a.lag.assign(static_cast<std::size_t>(std::max(n, a.b + 1)), 0.0);
    if (a.mode == 2) {
        a.W.assign(static_cast<std::size_t>(n) * n, 0.0);
        a.mobs.assign(static_cast<std::size_t>(n) * n, 0.0);
    }
    const int N = ds_nobs();
    for (int first = 1; first <= N;) {
        int last = first;
        const double id = ds_getnum(a.by, first);
        while (last < N && ds_getnum(a.by, last + 1) == id)
            ++last;
        if (int rc = gee_uc_panel(a, first, last))
            return rc;
        first = last + 1;
    }
    switch (a.mode) {
    case 0: return sca_set(a.aname.c_str(), &a.acc);
    case 1:
        if (!mat_storerow(a.aname.c_str(), a.lag.data(), 0, n - 1))
            return RC_NOMEM;
        return mat_defstripes(a.aname.c_str());
    default:
        // Each sum is scaled up for the panels that lack the pair: with total weight 10 and a pair
        // seen in weight 4, the factor is 2.5. The result remains a weighted sum, not a mean.
        if (a.acc != 0)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k <= j; ++k) {
                    double C = a.mobs[static_cast<std::size_t>(j) * n + k];
                    // A pair of slots never seen together has a sum of 0; a divisor of 1 keeps it
                    // 0 instead of producing a division by zero.
                    if (C == 0)
                        C = 1;
                    a.W[static_cast<std::size_t>(j) * n + k] *= a.acc / C;
                }
        for (int j = 0; j < n; ++j)
            for (int k = j + 1; k < n; ++k)
                a.W[static_cast<std::size_t>(j) * n + k] = a.W[static_cast<std::size_t>(k) * n + j];
        if (!mat_store(a.aname.c_str(), MAT_SYM, a.W.data(), n, 0, n - 1, 0, n - 1))
            return RC_NOMEM;
        return mat_defstripes(a.aname.c_str());
    }
}

}  // namespace

// Parses the options, maps the correlation name to a mode and runs the estimation. The two
// variables are, in order, the residual and the weight.
int cmd__GEEUC(int)
{
    if (int rc = mdl_standard(prs_required, false, false))
        return rc;
    if (int rc = mdl_nvars(2))
        return rc;
    gee_uc_args a;
    a.r = prs_vl_var(0);
    a.w = prs_vl_var(1);
    if (int rc = mdl_optname("a", 1, a.aname))
        return rc;
    if (int rc = mdl_optname("ty", 2, a.tyname))
        return rc;
    if (int rc = mdl_optvar0("t", 1, a.t))
        return rc;
    if (int rc = mdl_optvar("l", 1, a.l))
        return rc;
    if (int rc = mdl_optvar("by", 2, a.by))
        return rc;
    // The default lies below the permitted range, so leaving the option out fails the check that
    // follows; n() works the same way.
    a.b = prs_opt_int("b", 1, INT_MIN);
    if (int rc = prs_check_irange("b", a.b, 0, settings.matsize - 1))
        return rc;
    a.n = prs_opt_int("n", 1, INT_MIN);
    if (int rc = prs_check_irange("n", a.n, 1, settings.matsize))
        return rc;
    a.fixsing = prs_opt_onoff("fixsing", 7, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    a.code = gee_corrcode(a.tyname);
    // Independent, fixed and unknown structures have no parameter to estimate, so they return
    // success and store nothing. The by-pair structures cannot place observations without t().
    switch (a.code) {
    case 2: a.mode = 0; break;
    case 3:
    case 4: a.mode = 1; break;
    case 5:
    case 6:
        a.mode = 2;
        if (!a.t)
            return err_msg(RC_SYNTAX);
        break;
    default: return 0;
    }
    mat_nsguard ns(MAT_NS_USER);
    try {
        return gee_uc_run(a);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
}

// Fills the leading n x n block of an existing matrix R, with a unit diagonal and off-diagonals
// chosen by structure. For a fixed or unknown structure R is left as it stands.
int cmd__GEERC(int)
{
    if (int rc = prs_standard_plain(prs_notallowed, prs_required))
        return rc;
    std::string cname, aname, rname;
    if (int rc = mdl_optname("c", 1, cname))
        return rc;
    if (int rc = mdl_optname("a", 1, aname))
        return rc;
    if (int rc = mdl_optname("r", 1, rname))
        return rc;
    const int n = prs_opt_int("n", 1, -1), b = prs_opt_int("b", 1, -1);
    if (int rc = prs_opt_check())
        return rc;
    mat_nsguard ns(MAT_NS_USER);
    const int code = gee_corrcode(cname);
    if (code == 0 || code == 7)
        return 0;
    mat_desc R;
    if (int rc = mat_checkname(rname.c_str(), &R))
        return rc;
    if (n <= 0)
        return 0;
    // R and the parameter matrix must hold every element the structure
    // reads or writes.
    if (R.rows < n || R.cols < n)
        return err_msg(RC_CONFORMABILITY);
    mat_desc A;
    if (code >= 3) {
        if (int rc = mat_checkname(aname.c_str(), &A))
            return rc;
        int needrows = 1, needcols = 1;
        // Column d holds lag d, with lag 0 in column 0. For n = 5 and b = 2 just lag 1 is read, so
        // two columns are enough.
        if (code == 3)
            needcols = std::min(b, n);
        else if (code == 4)
            needcols = n;
        else {
            needrows = (code == 5 ? std::min(b - 1, n - 1) : n - 1);
            needcols = (code == 5 ? std::min(b, n) : n);
        }
        if (A.rows < needrows || A.cols < needcols)
            return err_msg(RC_CONFORMABILITY);
    }
    // If the scalar cannot be read the correlation falls back to 0, which makes R the identity.
    double ex = 0;
    if (code == 2 && sca_get(aname.c_str(), &ex, false) != 0)
        ex = 0;
    for (int i = 0; i < n; ++i) {
        mat_set(&R, i, i, 1.0);
        for (int j = i + 1; j < n; ++j) {
            double v = 0;
            const int d = j - i;
            switch (code) {
            case 2: v = ex; break;
            case 3: v = d < b ? mat_get(&A, 0, d) : 0; break;
            case 4: v = mat_get(&A, 0, d); break;
            case 5: v = d < b ? std::clamp(mat_get(&A, i, j), -1.0, 1.0) : 0; break;
            // Moment estimates can fall outside the range of a correlation, so 1.03 is entered as
            // 1. Because j > i, the last row of A is not read.
            case 6: v = std::clamp(mat_get(&A, i, j), -1.0, 1.0); break;
            default: break;
            }
            mat_set(&R, i, j, v);
            mat_set(&R, j, i, v);
        }
    }
    return 0;
}
