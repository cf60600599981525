// _GEEBT: the numerical engine of generalised estimating equations.  The
// calling program sorts the data into contiguous panels (in time order) and
// sets the S_X_ globals; one call walks every panel and returns either the
// two sums of a Fisher-scoring step (xx and xy, the iteration pass) or, with
// phi(), the dispersion sum and the model and robust variance sums (the
// variance pass), optionally with each observation's score.
//
// Per panel: the link turns eta into mu and scales the design rows by
// dmu/deta; the family's variance standardises rows and residuals; the
// inverse of the working correlation restricted to the panel's time slots
// (kept while consecutive panels occupy the same slots) weights the sums.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "gee_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/lang/macros.h"
#include "zanto/expr/mathfn.h"
#include "zanto/matrix/matrix.h"
#include "zanto/estimation/model_opts.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// The values are the name's position in link_of plus one, so the enum and that table must change
// together.
enum link_code { L_LOG = 1, L_LOGIT, L_RECIP, L_PROBIT, L_IDENT, L_CLOGLOG, L_NBINOM, L_POWER, L_OPOWER };
// These follow the order of the names in family_of in the same way; 0 is left free for an unknown
// family.
enum fam_code { F_POISS = 1, F_BINOM, F_GAMMA, F_GAUSS, F_NBINOM, F_IGAUSS };

// Index 4 is a placeholder that keeps the later names in step with the enum: "cloglog" sits at
// index 5 and returns 6. A name that matches nothing gives the identity link, not an error.
int link_of(const std::string& s)
{
    static const char* const names[] = {"log", "logit", "recip", "probit", "", "cloglog", "nbinom", "power", "opower"};
    for (int i = 0; i < 9; ++i)
        if (i != 4 && s == names[i])
            return i + 1;
    return L_IDENT;
}

int family_of(const std::string& s)
{
    static const char* const names[] = {"poiss", "binom", "gamma", "gauss", "nbinom", "igauss"};
    for (int i = 0; i < 6; ++i)
        if (s == names[i])
            return i + 1;
    return 0;
}

// An undefined macro reads as empty text, and longer text is cut to 32 characters before it is
// compared or converted.
std::string global(const char* name)
{
    const char* t = mac_find(name);
    std::string s = t ? t : "";
    if (s.size() > 32)
        s.resize(32);
    return s;
}

// The whole text must be a finite number, with trailing blanks allowed: "0.5 " gives 0.5, while
// "0.5x" gives 0. Callers cannot tell such a failure from a genuine 0.
double global_number(const char* name)
{
    const std::string s = global(name);
    if (s.empty())
        return 0;
    char* end = nullptr;
    const double x = std::strtod(s.c_str(), &end);
    while (end && *end == ' ')
        ++end;
    return (end && *end == '\0' && std::isfinite(x)) ? x : 0;
}

// Holds the options, the copied inputs, the buffers reused from panel to panel and the running
// sums xx, xy and phi. The variance flag decides the shape and meaning of xy: a p x 1 right-hand
// side in the iteration pass, a p x p sum of outer products in the variance pass.
struct gee_bt_args {
    int mui = 0, N = 0, wvar = 0, depv = 0, score = 0, by = 0, t = 0;
    bool has_score = false, has_cons = true, robust = false, fwt = false, variance = false;
    int k = 0, p = 0, n = 0;
    double phi = 0, nba = 0, pow = 0;
    int link = L_IDENT, family = 0, corr = 0;
    std::string phiname, xxname, xyname, b1name, Rname;
    std::vector<int> x;  // covariates
    // work storage
    std::vector<double> b1, R;  // coefficients; R (n x n)
    std::vector<double> X, Z, Rinv, r, V, s, f;
    std::vector<double> xx, xy;  // p x p (upper triangle used), p x 1 or p x p
    std::vector<int> slots, prevslots;
    bool diverged = false;
};

// Values from DS_MISSING upwards count as missing, so a very large finite result is treated as
// divergence just like an infinity or a NaN.
bool bad(double v) { return !std::isfinite(v) || v >= DS_MISSING; }

int diverging()
{
    err_print("estimates diverging");
    return 430;
}

// mu, d = dmu/deta and the score factor f of one observation; false when a
// quantity diverges.  consd receives the derivative for the constant column.
bool link_step(const gee_bt_args& a, double eta, double N, double& mu, double& d, double& consd, double& f)
{
    const double nba = a.nba, rho = a.pow;
    f = 0;
    // All six candidates are computed before one is chosen. A division by zero in a candidate for
    // another family merely yields an infinity or NaN that is dropped.
    auto fam_f = [&](double gauss, double poiss, double gamma, double igauss, double nbinom, double binom) {
        switch (a.family) {
        case F_GAUSS: return gauss;
        case F_POISS: return poiss;
        case F_GAMMA: return gamma;
        case F_IGAUSS: return igauss;
        case F_NBINOM: return nbinom;
        default: return binom;
        }
    };
    switch (a.link) {
    case L_LOG: {
        const double e = std::exp(eta);
        mu = e;
        d = mu;
        if (a.has_score)
            f = fam_f(mu, 1, 1 / mu, 1 / (mu * mu), 1 / (1 + nba * mu), eta == 1 ? 1 : 1 / (N * (1 - mu)));
        if (bad(e))
            return false;
        break;
    }
    case L_LOGIT: {
        const double e = std::exp(eta);
        if (bad(e))
            return false;
        // For N = 10 and eta = 0 this gives mu = 5 and d = 2.5. The derivative equals the binomial
        // variance, so their ratio f is 1.
        mu = N * e / (e + 1);
        d = mu * (1 - mu / N);
        f = 1;
        break;
    }
    case L_RECIP:
        // An eta of 0 makes mu infinite and is caught by the test at the end of the function. For
        // eta = 2, mu is 0.5 and d is -0.25.
        mu = 1 / eta;
        d = -mu * mu;
        if (a.has_score)
            f = fam_f(-mu * mu, -mu, -1, -1 / mu, -1 / (1 / mu + nba), -N / (N / mu - 1));
        break;
    case L_PROBIT: {
        const double P = dist_normal(eta), ph = dist_normden(eta);
        mu = N * P;
        d = N * ph;
        consd = ph;
        if (a.has_score)
            f = ph / (P * (1 - P));
        break;
    }
    case L_CLOGLOG: {
        const double e = std::exp(eta);
        if (bad(e))
            return false;
        mu = N * (1 - std::exp(-e));
        d = std::exp(eta - e);
        if (a.has_score)
            f = N * e / mu;
        break;
    }
    case L_NBINOM: {
        const double e = std::exp(eta);
        if (bad(e))
            return false;
        // With nba = 2 and e = 0.5, mu is 2 and d is 4. The negative binomial variance 2 * (1 + 2
        // / 2) is also 4, hence f = 1.
        mu = nba * e / (1 - e);
        d = mu / (1 - e);
        f = 1;
        break;
    }
    case L_POWER:
        // A power of practically zero cannot be used as 1 / rho, so it is handled as the log link.
        // Otherwise, with rho = 0.5 and eta = 3, er is 1.5, mu is 9 and d is 6.
        if (std::fabs(rho) > 1e-15) {
            const double er = eta * rho;
            mu = std::pow(eta, 1 / rho);
            d = mu / er;
            if (a.has_score)
                f = fam_f(d, 1 / er, 1 / (er * mu), 1 / (er * mu * mu), 1 / (er * (1 + nba * eta * eta)),
                          1 / (er * (1 - mu / N)));
        } else {
            const double e = std::exp(eta);
            if (bad(e))
                return false;
            mu = e;
            d = mu;
            if (bad(mu / N))
                return false;
            if (a.has_score)
                f = fam_f(mu, 1, 1 / mu, 1 / (mu * mu), 1 / (1 + nba * mu), 1 / (1 - mu / N));
        }
        break;
    case L_OPOWER:
        // As rho tends to 0, (1 + rho * eta)^(1 / rho) tends to exp(eta), so the other branch uses
        // the logit formulas. With rho = 1, eta = 1 and N = 1, u and v are 2, mu is 2/3 and d is
        // 1/9.
        if (std::fabs(rho) > 1e-15) {
            const double u = 1 + rho * eta, v = std::pow(u, 1 / rho);
            if (bad(v))
                return false;
            mu = N * v / (1 + v);
            d = N * (v / u) / ((1 + v) * (1 + v));
            if (a.has_score)
                f = (N / u) / (N * (1 + v) - v);
        } else {
            const double e = std::exp(eta);
            if (bad(e))
                return false;
            mu = N * e / (e + 1);
            d = mu * (1 - mu / N);
            f = 1;
        }
        break;
    default:
        mu = eta;
        d = 1;
        break;
    }
    if (a.link != L_PROBIT)
        consd = d;
    // Links without an early return rely on this test, for example when a negative eta is raised
    // to a fractional power. The score factor counts only if scores were requested.
    return !(bad(mu) || bad(d) || bad(consd) || (a.has_score && bad(f)));
}

// The result is used as 1 / sqrt(V). The binomial floor keeps that finite when mu reaches 0 or N:
// for N = 1 the scale factor stops at 1e12.
double family_variance(const gee_bt_args& a, double mu, double N)
{
    switch (a.family) {
    case F_POISS: return mu;
    case F_BINOM: {
        const double q = mu / N;
        return N * std::max(q * (1 - q), 1e-24);
    }
    case F_GAMMA: return mu * mu;
    case F_NBINOM: return mu * (1 + mu / a.nba);
    case F_IGAUSS: return mu * mu * mu;
    default: return 1;
    }
}

// The inverse of R restricted to the panel's slots, kept while consecutive
// panels occupy the same slots.
int gee_rinv(gee_bt_args& a, int first, int ni)
{
    a.slots.resize(static_cast<std::size_t>(ni));
    // Without t() the slots are simply 0..ni-1, so consecutive panels of equal length share one
    // inverse.
    for (int c = 0; c < ni; ++c)
        a.slots[static_cast<std::size_t>(c)] = a.t ? static_cast<int>(ds_getnum(a.t, first + c)) - 1 : c;
    if (a.slots == a.prevslots)
        return 0;
    // The slots are recorded before the inversion has succeeded. That is harmless because a
    // nonzero return ends the walk, so no later panel can pick up a failed inverse.
    a.prevslots = a.slots;
    a.Rinv.assign(static_cast<std::size_t>(ni) * ni, 0.0);
    // The submatrix is taken first and inverted afterwards; picking elements from the inverse of
    // the full R would give a different matrix. A panel with slots 0 and 2 uses R(0,0), R(0,2),
    // R(2,0) and R(2,2).
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < ni; ++j)
            a.Rinv[static_cast<std::size_t>(i) * ni + j] =
                a.R[static_cast<std::size_t>(a.slots[static_cast<std::size_t>(i)]) * a.n +
                    a.slots[static_cast<std::size_t>(j)]];
    return mat_sweepinv_stride(a.Rinv.data(), ni, 0, ni - 1, nullptr, -1);
}

// Processes one panel in stages: inverse correlation, link and residuals, standardising, weighting
// by the inverse, then adding to the sums of the current pass. The order matters because X and r
// are transformed in place, and each stage expects the form left by the one before.
int gee_panel(gee_bt_args& a, int first, int last)
{
    if (int rc = brk_poll())
        return rc;
    const int ni = last - first + 1, p = a.p, k = a.k;
    // Has to precede gee_rinv: without t() the slots run up to ni - 1 and index rows of the n x n
    // matrix R.
    if (ni > a.n)
        return err_msg(RC_TOOMANYVALUES);
    if (int rc = gee_rinv(a, first, ni))
        return rc;
    // X has a row per observation, Z a row per coefficient. Their strides depend on p and ni, so
    // old contents are meaningless after a resize; each cell is written again before it is read.
    auto X = [&](int c, int j) -> double& { return a.X[static_cast<std::size_t>(c) * p + j]; };
    auto Z = [&](int j, int c) -> double& { return a.Z[static_cast<std::size_t>(j) * ni + c]; };
    auto Ri = [&](int l, int c) { return a.Rinv[static_cast<std::size_t>(l) * ni + c]; };
    a.X.resize(static_cast<std::size_t>(ni) * p);
    a.Z.resize(static_cast<std::size_t>(p) * ni);
    a.r.resize(static_cast<std::size_t>(ni));
    a.V.resize(static_cast<std::size_t>(ni));
    a.s.resize(static_cast<std::size_t>(ni));
    a.f.resize(static_cast<std::size_t>(ni));
    for (int c = 0; c < ni; ++c) {
        const int obs = first + c;
        for (int j = 0; j < k; ++j)
            X(c, j) = ds_getnum(a.x[static_cast<std::size_t>(j)], obs);
        // The constant is the last column, index k, which is also its place in b1, xx and xy.
        if (a.has_cons)
            X(c, k) = 1;
        const double eta = ds_getnum(a.mui, obs), N = ds_getnum(a.N, obs);
        double mu = 0, d = 0, consd = 0, f = 0;
        if (!link_step(a, eta, N, mu, d, consd, f))
            return diverging();
        // The variable holds eta on entry and mu afterwards, so a further call needs eta put back
        // first. After a divergence, the observations already processed keep their mu. For the
        // identity link the two are equal and no write is needed.
        if (a.link != L_IDENT)
            ds_putnum(a.mui, obs, mu);
        for (int j = 0; j < k; ++j)
            X(c, j) *= d;
        if (a.has_cons)
            X(c, k) *= consd;
        a.f[static_cast<std::size_t>(c)] = f;
        const double y = ds_getnum(a.depv, obs);
        double r = y - mu;
        // Adding b1 times the scaled row turns the residual into a working response, so solving xx
        // * b = xy yields the new coefficients themselves, not a step to add to b1. This relies on
        // X already carrying dmu/deta.
        if (!a.variance)
            for (int j = 0; j < p; ++j)
                r += a.b1[static_cast<std::size_t>(j)] * X(c, j);
        a.r[static_cast<std::size_t>(c)] = r;
        a.V[static_cast<std::size_t>(c)] = family_variance(a, mu, N);
    }
    if (int rc = brk_poll())
        return rc;
    for (int c = 0; c < ni; ++c) {
        // The Gaussian variance is 1, so rows and residuals are already standardised.
        if (a.family == F_GAUSS) {
            a.V[static_cast<std::size_t>(c)] = a.s[static_cast<std::size_t>(c)] = 1;
            continue;
        }
        // Rows and residuals get the same factor, so the variance enters the sums once as 1 / V.
        // For V = 4 both are halved.
        const double sc = 1 / std::sqrt(a.V[static_cast<std::size_t>(c)]);
        a.s[static_cast<std::size_t>(c)] = sc;
        for (int j = 0; j < p; ++j)
            X(c, j) *= sc;
        a.r[static_cast<std::size_t>(c)] *= sc;
    }
    const double w1 = ds_getnum(a.wvar, first);
    // The panel adds its mean squared standardised residual times its weight: residuals 1 and 2
    // give 2.5 * w1. The variance pass takes the first observation's weight for the whole panel,
    // whereas the iteration pass reads the weight of each observation.
    if (a.variance) {
        double ss = 0;
        for (int c = 0; c < ni; ++c)
            ss += a.r[static_cast<std::size_t>(c)] * a.r[static_cast<std::size_t>(c)];
        a.phi += w1 * ss / ni;
    }
    // Computes Z = scale * X' * Rinv. Under independence the inverse is taken to be the identity,
    // so X is copied and a pass over ni * ni elements per coefficient is avoided; a scale other
    // than 1 goes through the full product.
    auto make_Z = [&](double scale) {
        for (int j = 0; j < p; ++j)
            for (int c = 0; c < ni; ++c) {
                double v;
                if (a.corr == 1 && scale == 1) {
                    v = X(c, j);
                } else {
                    v = 0;
                    for (int l = 0; l < ni; ++l)
                        v += Ri(l, c) * X(l, j);
                    v *= scale;
                }
                Z(j, c) = v;
            }
    };
    make_Z(1);
    if (int rc = brk_poll())
        return rc;
    auto XX = [&](int j, int m) -> double& { return a.xx[static_cast<std::size_t>(j) * p + m]; };
    if (!a.variance) {
        for (int j = 0; j < p; ++j) {
            double sy = 0;
            for (int c = 0; c < ni; ++c)
                sy += ds_getnum(a.wvar, first + c) * Z(j, c) * a.r[static_cast<std::size_t>(c)];
            a.xy[static_cast<std::size_t>(j)] += sy;
            // Both passes fill xx from the diagonal rightwards only; store_sym mirrors it after
            // the last panel.
            for (int m = j; m < p; ++m) {
                double sx = 0;
                for (int c = 0; c < ni; ++c)
                    sx += ds_getnum(a.wvar, first + c) * Z(m, c) * X(c, j);
                XX(j, m) += sx;
            }
        }
        return 0;
    }
    // Variance pass.
    double wy = w1, wx = w1;
    // Robust sums with weights other than frequencies need the weight squared in the outer
    // product. Putting w1 into Z does that, and wy and wx become 1 so it is not applied again: w1
    // = 3 contributes a factor 9 to xy and 3 to xx. A frequency weight of 3 instead counts the
    // panel three times in both.
    if (a.robust && !a.fwt) {
        make_Z(w1);
        wy = wx = 1;
    }
    std::vector<double> tj(static_cast<std::size_t>(p));
    // tj sums over the whole panel before the outer product is formed, so correlation between
    // observations of the same panel is carried into xy.
    for (int j = 0; j < p; ++j) {
        double t = 0;
        for (int c = 0; c < ni; ++c)
            t += Z(j, c) * a.r[static_cast<std::size_t>(c)];
        tj[static_cast<std::size_t>(j)] = t;
    }
    for (int j = 0; j < p; ++j)
        for (int m = j; m < p; ++m) {
            a.xy[static_cast<std::size_t>(j) * p + m] +=
                wy * tj[static_cast<std::size_t>(j)] * tj[static_cast<std::size_t>(m)];
            double sx = 0;
            for (int c = 0; c < ni; ++c)
                sx += Z(m, c) * X(c, j);
            XX(j, m) += wx * sx;
        }
    if (a.has_score)
        for (int c = 0; c < ni; ++c) {
            double g = 0;
            for (int l = 0; l < ni; ++l)
                g += Ri(c, l) * a.r[static_cast<std::size_t>(l)];
            const std::size_t cc = static_cast<std::size_t>(c);
            // Undoes the standardising to give the derivative with respect to eta, without the
            // weight. Where f is dmu/deta over the variance, f * V restores dmu/deta. The identity
            // link leaves f at 0, so it needs its own branch, in which the derivative is 1.
            const double sc = a.link == L_IDENT ? a.s[cc] * g : a.f[cc] * a.V[cc] * a.s[cc] * g;
            ds_putnum(a.score, first + c, sc);
        }
    return 0;
}

// Stores a p x p sum (upper triangle filled) as a symmetric matrix.
bool store_sym(const std::string& name, std::vector<double>& m, int p)
{
    // Works in place: the lower triangle of the caller's buffer is overwritten from the upper one.
    for (int j = 0; j < p; ++j)
        for (int i = j + 1; i < p; ++i)
            m[static_cast<std::size_t>(i) * p + j] = m[static_cast<std::size_t>(j) * p + i];
    return mat_store(name.c_str(), MAT_SYM, m.data(), p, 0, p - 1, 0, p - 1) != nullptr;
}

// Prepares outputs and inputs, walks the panels and stores the sums. The outputs are created
// first, so a failure there ends the call before any eta has been replaced by mu.
int gee_bt_run(gee_bt_args& a)
{
    const int p = a.p, n = a.n;
    {
        mat_desc d;
        if (int rc = mat_new(&d, a.xxname.c_str(), MAT_SYM, p, p))
            return rc;
        if (int rc = mat_new(&d, a.xyname.c_str(), a.variance ? MAT_SYM : MAT_FULL, p, a.variance ? p : 1))
            return rc;
    }
    mat_desc d;
    if (int rc = mat_checkname(a.b1name.c_str(), &d))
        return rc;
    // The coefficients form a row with one column per covariate plus the constant, if there is
    // one. They are copied out because the descriptor d is reused for R just below.
    if (d.rows != 1 || d.cols != p)
        return err_msg(RC_CONFORMABILITY);
    a.b1.resize(static_cast<std::size_t>(p));
    for (int j = 0; j < p; ++j)
        a.b1[static_cast<std::size_t>(j)] = mat_get(&d, 0, j);
    if (int rc = mat_checkname(a.Rname.c_str(), &d))
        return rc;
    // R must be exactly n x n here, while _GEERC also accepts a larger matrix.
    if (d.rows != n || d.cols != n)
        return err_msg(RC_CONFORMABILITY);
    a.R.resize(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a.R[static_cast<std::size_t>(i) * n + j] = mat_get(&d, i, j);
    // The dispersion sum starts from the scalar's current value, so the caller decides what the
    // panels are added to.
    if (a.variance)
        if (int rc = sca_get(a.phiname.c_str(), &a.phi, true))
            return rc;
    a.xx.assign(static_cast<std::size_t>(p) * p, 0.0);
    a.xy.assign(static_cast<std::size_t>(p) * (a.variance ? p : 1), 0.0);

    int rc = 0;
    const int N = ds_nobs();
    for (int first = 1; first <= N && rc == 0;) {
        int last = first;
        const double id = ds_getnum(a.by, first);
        // Panels are runs of equal by() values; unsorted data would split one panel into several
        // without an error.
        while (last < N && ds_getnum(a.by, last + 1) == id)
            ++last;
        rc = gee_panel(a, first, last);
        first = last + 1;
    }
    // The sums stand as accumulated, also after a failing panel.
    if (!store_sym(a.xxname, a.xx, p))
        return RC_NOMEM;
    if (a.variance) {
        if (!store_sym(a.xyname, a.xy, p))
            return RC_NOMEM;
    } else if (!mat_store(a.xyname.c_str(), MAT_FULL, a.xy.data(), 1, 0, p - 1, 0, 0)) {
        return RC_NOMEM;
    }
    // Unlike the matrices, the scalar is updated only after every panel succeeded, so the return
    // code has to be checked before the stored sums are used.
    if (rc == 0 && a.variance)
        rc = sca_set(a.phiname.c_str(), &a.phi);
    return rc;
}

}  // namespace

// Returns the position plus one, so "arm" gives 4, and 0 for an unknown name. _GEEUC, _GEERC and
// gee_panel compare against these numbers, and _GEERC also tests code >= 3, so the order must not
// change.
int gee_corrcode(const std::string& name)
{
    static const char* const names[] = {"indep", "exchan", "statm", "arm", "nonst", "unstr", "fixed"};
    for (int i = 0; i < 7; ++i)
        if (name == names[i])
            return i + 1;
    return 0;
}

// Collects options and the S_X_ globals, checks them and runs one pass. Everything is validated
// before gee_bt_run, which changes data and matrices as it goes.
int cmd__GEEBT(int)
{
    if (int rc = mdl_standard(prs_optional, false, false))
        return rc;
    const prs_cmdline& c = prs_cmd;
    gee_bt_args a;
    // The variable list may be empty, which leaves a model with the constant alone.
    for (int i = 0; c.vl_given && i < c.vl_count; ++i)
        a.x.push_back(prs_vl_var(i));
    a.k = static_cast<int>(a.x.size());
    if (int rc = mdl_optvar("mui", 3, a.mui))
        return rc;
    if (int rc = mdl_optvar("N", 1, a.N))
        return rc;
    if (int rc = mdl_optvar("by", 2, a.by))
        return rc;
    if (int rc = mdl_optvar("wvar", 4, a.wvar))
        return rc;
    if (int rc = mdl_optvar("depv", 4, a.depv))
        return rc;
    if (int rc = mdl_optname("xx", 2, a.xxname))
        return rc;
    if (int rc = mdl_optname("xy", 2, a.xyname))
        return rc;
    if (int rc = mdl_optname("b1", 2, a.b1name))
        return rc;
    if (int rc = mdl_optname("R", 1, a.Rname))
        return rc;
    a.n = prs_opt_int("n", 1, 0);
    if (int rc = prs_check_irange("n", a.n, 1, settings.matsize))
        return rc;
    if (int rc = mdl_optvar0("score", 5, a.score))
        return rc;
    a.has_score = a.score != 0;
    a.robust = prs_opt_onoff("robust", 6, 0) != 0;
    a.fwt = prs_opt_onoff("fwt", 3, 0) != 0;
    {
        char buf[64];
        prs_opt_string("phi", 3, buf, sizeof buf);
        a.phiname = buf;
        // Giving phi() is what selects the variance pass; without it the call is an iteration
        // pass.
        a.variance = !a.phiname.empty();
    }
    if (int rc = mdl_optvar0("t", 1, a.t))
        return rc;
    if (int rc = prs_opt_check())
        return rc;

    a.link = link_of(global("S_X_link"));
    a.family = family_of(global("S_X_mvar"));
    a.corr = gee_corrcode(global("S_X_corr"));
    // The constant is included unless the global is exactly "0", so an undefined global keeps it.
    a.has_cons = global("S_X_con") != "0";
    a.nba = global_number("S_X_nba");
    a.pow = global_number("S_X_pow");
    a.p = a.k + (a.has_cons ? 1 : 0);
    // Refuses a model without columns and an unknown family. An unknown link has already become
    // the identity, and an unknown correlation name gives code 0, which simply uses the inverse of
    // R.
    if (a.p == 0 || a.family == 0)
        return err_msg(RC_SYNTAX);
    if (a.p > settings.matsize)
        return err_msg(908);
    // Time slots are indices into R: refuse any outside 1..n before a sum is
    // touched.
    if (a.t)
        for (int i = 1; i <= ds_nobs(); ++i) {
            const double t = ds_getnum(a.t, i);
            // The negated comparison also refuses NaN, and the floor test refuses a value such as
            // 1.5, which gee_rinv would otherwise truncate to slot 1.
            if (!(t >= 1 && t <= a.n) || t != std::floor(t)) {
                err_print("t() values must be integers between 1 and n()");
                return 498;
            }
        }
    mat_nsguard ns(MAT_NS_USER);
    // The work vectors grow while panels are processed, so an allocation can fail midway; here
    // that becomes a return code instead of an exception leaving the command.
    try {
        return gee_bt_run(a);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
}
