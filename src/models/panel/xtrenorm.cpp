// _XTRENORM: random-effects panel models fitted by maximum likelihood.  Each
// panel's likelihood is integrated over one normal random intercept: by
// n-point Gauss-Hermite quadrature for probit, logit, complementary log-log,
// Poisson and interval regression, in closed form for linear regression.
// The calling program marks the sample with `in`, sorts by panel, supplies
// panel weights and starting values; the engine searches a grid for the
// starting correlation, runs the Newton-Raphson maximiser with exact
// derivatives and posts e().
//
//   _XTRENORM varlist [in], i(panel) w(weight) b(start) model [cvar() quad(#)
//       ll_0(#) noconstant norefine nodisplay level(#) maximiser options]
//
// The quadrature nodes and weights and the per-observation linear predictor
// are kept in arrays of the command, so quad() is not bounded by the number
// of observations.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "xtre_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/estimation/estimation.h"
#include "zanto/models_linear/linear.h"
#include "zanto/core/lex.h"
#include "zanto/expr/mathfn.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

// Only `in` may narrow the sample, never `if`: the code below works on one unbroken range of
// observations, from first to last.
constexpr prs_spec XTRENORM_syntax{.if_clause = prs_notallowed, .options = prs_allowed};

namespace {

// Floor for probabilities whose logarithm or reciprocal is taken later. It sits just above the
// smallest normal double, so ln(1e-307), about -706.9, is still finite where ln(0) would not be.
constexpr double kFloor = 1e-307;
// The weights of the rule for exp(-x^2) sum to sqrt(pi). Dividing a panel's quadrature sum by this
// constant turns it into an average over the normal intercept.
const double kSqrtPi = std::sqrt(M_PI);

// The order carries meaning. Tests such as model <= M_CLOGLOG pick the binary outcomes, model >=
// M_REGRESS picks the models with two variance coefficients, and both kCmd and the option table in
// cmd__XTRENORM are indexed by these values.
enum { M_PROBIT = 1, M_LOGIT, M_CLOGLOG, M_POISSON, M_REGRESS, M_INTREG };

// State of one command run, shared by the setup, the search and the likelihood callback. k counts
// the index coefficients with the constant, and P adds the ancillary ones: one when neq is 2, two
// (sigma_u, then sigma_e) when neq is 3. Observations first to last are one contiguous block. The
// vectors under per-panel work are scratch that quad_panel resets when it computes derivatives.
struct xtre_ctx {
    int ivar = 0, depvar = 0, depvar2 = 0, wvar = 0, offvar = 0, cvar = 0;
    int k = 0, n = 8, model = 0, nreg = 0, ncd = 0, nobs = 0, neq = 2, P = 0;
    int first = 1, last = 0;
    // While recompute is false, the first likelihood call of a two-equation model reuses the xb
    // that xtre_run has already built. xtre_lf sets it to true after each completed evaluation.
    bool has_ll0 = false, constant = true, refine = true, recompute = false;
    double ll0 = 0;
    std::string bname;
    std::vector<int> x;              // regressors, in coefficient order
    std::vector<double> nodes, wts;  // the quadrature rule
    std::vector<double> xb;          // linear predictor, by observation - first
    std::vector<signed char> q;      // outcome sign (models 1 to 3)
    // per-panel work
    std::vector<double> grad, hess, G, Hs, gm, hm, xrow;
};

// ---------------------------------------------------------------------------
// Densities of one observation: f and the first two derivatives of ln f
// with respect to the index z (d1 = dlnf/dz, h = d2lnf/dz2).
// ---------------------------------------------------------------------------

struct dens {
    double f, d1, h;
};

// The second derivative -d1 (d1 + z) holds for both signs because d1 already carries q. At z = 0
// and q = 1, f = .5, d1 = .798 and h = -.637. The fast form replaces f only; d1 and h are computed
// the same way.
dens probit_dens(int q, double z, bool fast)
{
    dens d;
    d.f = fast ? (q > 0 ? xtre_normcdf_fast(z) : xtre_normcdf_fast(-z)) : dist_normal(q * z);
    d.d1 = xtre_mills(q, z);
    d.h = -d.d1 * (d.d1 + z);
    return d;
}

// With F the logistic function at z, tanh(z/2) equals 2F - 1, so h reduces to -F(1 - F) for either
// outcome. At z = 0 and q = 1 this gives f = .5, d1 = .5 and h = -.25.
dens logit_dens(int q, double z)
{
    dens d;
    d.f = 1 / (1 + std::exp(-q * z));
    d.d1 = q / (1 + std::exp(q * z));
    d.h = -d.d1 * (std::tanh(z / 2) + d.d1);
    return d;
}

dens cloglog_dens(int q, double z)
{
    dens d;
    const double ez = std::exp(z);
    if (q > 0) {
        // f is 1 - exp(-e^z). expm1 keeps its digits when e^z is tiny: at z = -40, e^z is about
        // 4e-18 and the plain subtraction would return 0, which the next line would then divide
        // by.
        d.f = -std::expm1(-ez);
        d.d1 = std::exp(z - ez) / d.f;
        d.h = -d.d1 * (ez - 1 + d.d1);
    } else {
        d.f = std::exp(-ez);
        // Here ln f = -e^z, which is its own derivative, so d1 and h are equal.
        d.d1 = -ez;
        d.h = -ez;
    }
    return d;
}

// The terms of one interval-regression observation: ln f and its first and
// second derivatives with respect to the index (e, ee), to |sigma_e| (es,
// ss) and across (ees).
struct iterms {
    double f, e, ee, es, ss, ees;
};

// The type code chooses the contribution: 1 is the normal density at y1, 2 the probability of
// lying below y2, 3 the probability of lying above y1, and any other code the probability of lying
// between y1 and y2. sig must be positive, so the caller passes |sigma_e| and restores the sign
// itself.
iterms intreg_terms(int type, double y1, double y2, double z, double sig)
{
    iterms t{};
    if (type == 1) {
        // u is the standardised residual, and du/dsig = -u/sig. The sigma derivatives below follow
        // from differentiating -ln(sig) - u^2/2 with that rule.
        const double u = (y1 - z) / sig, s2 = sig * sig;
        t.f = std::exp(-0.5 * (std::log(2 * M_PI * s2) + u * u));
        t.e = u / sig;
        t.es = (u * u - 1) / sig;
        t.ee = -1 / s2;
        t.ees = -2 * u / s2;
        t.ss = (1 - 3 * u * u) / s2;
    } else if (type == 2 || type == 3) {
        // ln Phi(v): v = (y2 - z)/sigma (sign -1) or (z - y1)/sigma (sign +1)
        const double sg = type == 2 ? -1 : 1;
        const double v = type == 2 ? (y2 - z) / sig : (z - y1) / sig, s2 = sig * sig;
        // xtre_mills gives phi(v)/Phi(v) without dividing by a vanished Phi, and dlam is its
        // derivative in v. The remaining terms are chain rule, with dv/dz = sg/sig and dv/dsig =
        // -v/sig.
        const double lam = xtre_mills(1, v), dlam = -lam * (lam + v);
        t.f = dist_normal(v);
        t.e = sg * lam / sig;
        t.es = -lam * v / sig;
        t.ee = dlam / s2;
        t.ees = -sg * (v * dlam + lam) / s2;
        t.ss = (2 * lam * v + v * v * dlam) / s2;
    } else {
        const double u1 = (y1 - z) / sig, u2 = (y2 - z) / sig, s2 = sig * sig;
        // P is the probability of the interval. Pe, Ps, Pee, Pes and Pss below are derivatives of
        // P itself, not of its logarithm; they are converted once all of them are known.
        const double P = dist_normal(u2) - dist_normal(u1);
        t.f = P;
        // An interval with practically no probability at this node returns with its derivatives at
        // the zeros set by the initialiser, because the divisions by P below would overflow or
        // yield NaN.
        if (P <= kFloor)
            return t;
        const double f1 = dist_normden(u1), f2 = dist_normden(u2);
        const double Pe = -(f2 - f1) / sig, Ps = -(u2 * f2 - u1 * f1) / sig;
        const double Pee = -(u2 * f2 - u1 * f1) / s2;
        const double Pes = -(u2 * u2 * f2 - u1 * u1 * f1 - f2 + f1) / s2;
        const double Pss = -((u2 * u2 * u2 - 2 * u2) * f2 - (u1 * u1 * u1 - 2 * u1) * f1) / s2;
        t.e = Pe / P;
        t.es = Ps / P;
        // Uses the identity (ln P)'' = P''/P - (P'/P)^2. t.e and t.es must therefore be set before
        // the three second derivatives.
        t.ee = Pee / P - t.e * t.e;
        t.ees = Pes / P - t.e * t.es;
        t.ss = Pss / P - t.es * t.es;
    }
    return t;
}

// ---------------------------------------------------------------------------
// Panel walks
// ---------------------------------------------------------------------------

// Regressor col of observation obs (the constant last).
double xval(const xtre_ctx& c, int col, int obs)
{
    // c.x holds only real regressors, so with a constant in the model the last column, k - 1,
    // falls through to the value 1.
    if (col < static_cast<int>(c.x.size()))
        return ds_getnum(c.x[static_cast<std::size_t>(col)], obs);
    return 1.0;
}

// Fills xb from the first k elements of b, adding the offset if there is one. For the binary
// models it also codes the outcome, any nonzero value becoming +1 and zero becoming -1. quad_panel
// and regress_panel read xb, so it must match the coefficients being evaluated.
void build_xb(xtre_ctx& c, const double* b)
{
    for (int i = c.first; i <= c.last; ++i) {
        double s = c.offvar ? ds_getnum(c.offvar, i) : 0.0;
        for (int r = 0; r < c.k; ++r)
            s += b[r] * xval(c, r, i);
        c.xb[static_cast<std::size_t>(i - c.first)] = s;
        if (c.model <= M_CLOGLOG)
            c.q[static_cast<std::size_t>(i - c.first)] = ds_getnum(c.depvar, i) != 0 ? 1 : -1;
    }
}

// The integrated likelihood L (before the floor) of one panel of a
// quadrature model; with deriv also sum_m w_m p_m dlnp_m (into c.G) and
// sum_m w_m p_m (d2lnp_m + dlnp_m dlnp_m') (upper triangle, into c.Hs).
// fixed_s >= 0 gives the node scale of the starting-value search (no
// derivatives; the probit form uses the fast distribution function).
int quad_panel(xtre_ctx& c, int f, int l, const double* b, bool deriv, double fixed_s, double* L)
{
    const int P = c.P, k = c.k, n = c.n;
    // xtre_llrho passes a scale of zero or more and gets the fast path; xtre_lf passes -1, and the
    // scale then comes from the coefficient in b[k].
    const bool fast = fixed_s >= 0;
    // Node shift s x_m; s1, s2: first and second derivatives of s with
    // respect to the random-effect coefficient.  Single-index models:
    // s = sqrt(2 e^theta), ds/dtheta = s/2, d2s/dtheta2 = s/4.  Interval
    // data: s = sqrt(2)|sigma_u|.
    double s = fixed_s, s1 = 0, s2 = 0;
    if (!fast) {
        if (c.neq == 2) {
            // The coefficient is theta = ln(rho/(1 - rho)), so e^theta is the intercept's variance
            // when the error variance is 1. For rho = .2, theta = -1.386, e^theta = .25 and s =
            // .707. The clamp keeps the exponential within a usable range.
            s = std::sqrt(2 * std::exp(std::clamp(b[k], -14.0, 14.0)));
            s1 = s / 2;
            s2 = s / 4;
        } else {
            s = std::sqrt(2.0) * std::fabs(b[k]);
            s1 = std::sqrt(2.0) * (b[k] < 0 ? -1 : 1);
        }
    }
    // Only the size of sigma_e enters the likelihood. sgne is the derivative of |b[k + 1]|,
    // applied below to the terms that are of first order in sigma.
    const double sige = c.model == M_INTREG ? std::fabs(b[k + 1]) : 0;
    const double sgne = c.model == M_INTREG && b[k + 1] < 0 ? -1 : 1;
    if (deriv) {
        c.G.assign(static_cast<std::size_t>(P), 0.0);
        c.Hs.assign(static_cast<std::size_t>(P) * P, 0.0);
        c.gm.resize(static_cast<std::size_t>(P));
        c.hm.resize(static_cast<std::size_t>(P) * P);
        c.xrow.resize(static_cast<std::size_t>(k) + 1);
    }
    double sum = 0;
    for (int m = 0; m < n; ++m) {
        if (int rc = brk_poll())
            return rc;
        const double xm = c.nodes[static_cast<std::size_t>(m)];
        // p multiplies the densities of the panel's observations at this node. Poisson adds up
        // logarithms in lnp instead and exponentiates once after the loop, so that large counts do
        // not overflow or underflow one factor at a time.
        double p = 1, lnp = 0;
        if (deriv) {
            std::fill(c.gm.begin(), c.gm.end(), 0.0);
            std::fill(c.hm.begin(), c.hm.end(), 0.0);
        }
        for (int j = f; j <= l; ++j) {
            const std::size_t jj = static_cast<std::size_t>(j - c.first);
            // The intercept at node m is s x_m, and it shifts the index of each observation in the
            // panel by the same amount. This shared shift is what ties a panel's observations
            // together.
            const double z = c.xb[jj] + s * xm;
            double e = 0, ee = 0, es = 0, ss = 0, ees = 0;
            if (c.model <= M_CLOGLOG) {
                const int qj = c.q[jj];
                const dens d = c.model == M_PROBIT  ? probit_dens(qj, z, fast)
                               : c.model == M_LOGIT ? logit_dens(qj, z)
                                                    : cloglog_dens(qj, z);
                p *= d.f;
                e = d.d1;
                ee = d.h;
            } else if (c.model == M_POISSON) {
                const double y = ds_getnum(c.depvar, j), ez = std::exp(z);
                lnp += y * z - ez - std::lgamma(y + 1);
                e = y - ez;
                ee = -ez;
            } else {
                const iterms t = intreg_terms(static_cast<int>(ds_getnum(c.cvar, j)), ds_getnum(c.depvar, j),
                                              ds_getnum(c.depvar2, j), z, sige);
                p *= t.f;
                e = t.e;
                ee = t.ee;
                // es and ees change sign with the coefficient, since each holds one derivative in
                // |sigma_e|. ss holds two, the signs cancel, and it is taken as it is.
                es = t.es * sgne;
                ss = t.ss;
                ees = t.ees * sgne;
            }
            if (!deriv)
                continue;
            for (int r = 0; r < k; ++r)
                c.xrow[static_cast<std::size_t>(r)] = xval(c, r, j);
            // The random-effect coefficient is treated as one more regressor: the index moves by
            // x_m s1 per unit of it. The loops below can then handle it together with the k
            // ordinary columns.
            c.xrow[static_cast<std::size_t>(k)] = xm * s1;
            for (int r = 0; r <= k; ++r) {
                const double xr = c.xrow[static_cast<std::size_t>(r)];
                c.gm[static_cast<std::size_t>(r)] += e * xr;
                for (int t = r; t <= k; ++t)
                    c.hm[static_cast<std::size_t>(r) * P + t] += ee * xr * c.xrow[static_cast<std::size_t>(t)];
            }
            if (c.neq == 2) {
                // s is curved in theta, so its second derivative adds a term that the product of
                // first derivatives misses. For interval data s is linear in |sigma_u| and no such
                // term arises.
                c.hm[static_cast<std::size_t>(k) * P + k] += e * xm * s2;
            } else {
                c.gm[static_cast<std::size_t>(k) + 1] += es;
                for (int r = 0; r <= k; ++r)
                    c.hm[static_cast<std::size_t>(r) * P + k + 1] += ees * c.xrow[static_cast<std::size_t>(r)];
                c.hm[static_cast<std::size_t>(k + 1) * P + k + 1] += ss;
            }
        }
        if (c.model == M_POISSON) {
            // The floor keeps a node whose probability underflows from contributing an exact zero
            // to the panel sum.
            p = std::exp(lnp);
            if (p < kFloor)
                p = kFloor;
        }
        // Since dp = p dlnp, weighting the log derivatives by w_m p_m yields derivatives of the
        // integral L itself. xtre_lf later divides by L to reach those of ln L.
        const double wp = c.wts[static_cast<std::size_t>(m)] * p;
        sum += wp;
        if (deriv)
            for (int r = 0; r < P; ++r) {
                const double gr = c.gm[static_cast<std::size_t>(r)];
                c.G[static_cast<std::size_t>(r)] += wp * gr;
                for (int t = r; t < P; ++t)
                    c.Hs[static_cast<std::size_t>(r) * P + t] +=
                        wp * (c.hm[static_cast<std::size_t>(r) * P + t] + gr * c.gm[static_cast<std::size_t>(t)]);
            }
    }
    *L = sum;
    return 0;
}

// Linear regression: the closed-form panel likelihood.  With a = se^2,
// v = su^2, c = a + T v, S1 and S2 the sums of the residuals and of their
// squares,
//   -2 ln L = T ln(2 pi) + (T-1) ln a + ln c + (S2 - S1^2/T)/a + S1^2/(T c).
// Derivatives with respect to the coefficients se and su go through a and v
// (a = se^2 whatever the sign of se).
int regress_panel(xtre_ctx& c, int f, int l, const double* b, bool deriv, double w, double* acc, double* g, double* H)
{
    const int k = c.k, P = c.P, ms = settings.matsize;
    const double bu = b[k], be = b[k + 1];
    const double a = be * be, v = bu * bu;
    const int T = l - f + 1;
    // For residuals 1 and 3 with a = v = 1: T = 2, cc = 3, S1 = 4, S2 = 10 and Q = 10 - 16/2 = 2,
    // so F = 2 ln(2 pi) + ln 3 + 2 + 16/6. A panel of one observation has Q = 0 and no ln a term,
    // and depends on a + v alone.
    const double cc = a + T * v;
    double S1 = 0, S2 = 0;
    for (int j = f; j <= l; ++j) {
        const double e = ds_getnum(c.depvar, j) - c.xb[static_cast<std::size_t>(j - c.first)];
        S1 += e;
        S2 += e * e;
    }
    const double Q = S2 - S1 * S1 / T;
    const double F = T * std::log(2 * M_PI) + (T - 1) * std::log(a) + std::log(cc) + Q / a + S1 * S1 / (T * cc);
    *acc -= 0.5 * w * F;
    if (!deriv)
        return 0;
    // d(ln L)/d beta_c = (sum x e - D S1 X_c)/a, D = v/c;
    // -d2 ln L/d beta d beta' = (sum x x' - D X X')/a.
    const double D = v / cc;
    std::vector<double> X(static_cast<std::size_t>(k), 0.0), XE(static_cast<std::size_t>(k), 0.0);
    std::vector<double> XX(static_cast<std::size_t>(k) * k, 0.0);
    for (int j = f; j <= l; ++j) {
        if (int rc = brk_poll())
            return rc;
        const double e = ds_getnum(c.depvar, j) - c.xb[static_cast<std::size_t>(j - c.first)];
        for (int r = 0; r < k; ++r) {
            const double xr = xval(c, r, j);
            X[static_cast<std::size_t>(r)] += xr;
            XE[static_cast<std::size_t>(r)] += xr * e;
            for (int t = r; t < k; ++t)
                XX[static_cast<std::size_t>(r) * k + t] += xr * xval(c, t, j);
        }
    }
    // H is stored with a row stride of matsize, not P, while XX is packed with stride k. Only the
    // upper triangle is filled here; xtre_lf mirrors it after the last panel.
    auto h = [&](int r, int t) -> double& { return H[static_cast<std::size_t>(r) * ms + t]; };
    for (int r = 0; r < k; ++r) {
        g[r] -= w * (XE[static_cast<std::size_t>(r)] - D * S1 * X[static_cast<std::size_t>(r)]) / a;
        for (int t = r; t < k; ++t)
            h(r, t) += w *
                       (XX[static_cast<std::size_t>(r) * k + t] -
                        D * X[static_cast<std::size_t>(r)] * X[static_cast<std::size_t>(t)]) /
                       a;
    }
    // F's derivatives in a and v.
    const double Fa = (T - 1) / a + 1 / cc - Q / (a * a) - S1 * S1 / (T * cc * cc);
    const double Fv = T / cc - S1 * S1 / (cc * cc);
    const double Faa = -(T - 1) / (a * a) - 1 / (cc * cc) + 2 * Q / (a * a * a) + 2 * S1 * S1 / (T * cc * cc * cc);
    const double Fav = -T / (cc * cc) + 2 * S1 * S1 / (cc * cc * cc);
    // The cast makes T * T a floating-point product, so a very long panel cannot overflow an int.
    const double Fvv = -static_cast<double>(T) * T / (cc * cc) + 2 * T * S1 * S1 / (cc * cc * cc);
    // The criterion is F/2 per panel: gradient and Hessian of w F/2.
    const int iu = k, ie = k + 1;
    // Chain rule for v = bu^2 and a = be^2: a first derivative gains a factor 2 bu or 2 be, and a
    // second derivative gains 4 b^2 F'' + 2 F'. The cross term has no second part, since each
    // variance depends on one coefficient only.
    g[iu] += w * 0.5 * Fv * 2 * bu;
    g[ie] += w * 0.5 * Fa * 2 * be;
    h(iu, iu) += w * 0.5 * (Fvv * 4 * bu * bu + 2 * Fv);
    h(ie, ie) += w * 0.5 * (Faa * 4 * be * be + 2 * Fa);
    h(iu, ie) += w * 0.5 * Fav * 4 * bu * be;
    // Across beta_c and (a, v): dF/dbeta_c = (-2 sum x e + 2 S1 D X_c)/a.
    for (int r = 0; r < k; ++r) {
        const double xe = XE[static_cast<std::size_t>(r)], xs = X[static_cast<std::size_t>(r)];
        const double Fba = (2 * xe - 2 * S1 * xs * D) / (a * a) - 2 * S1 * xs * v / (a * cc * cc);
        // From D = v/cc, dD/dv = (cc - T v)/cc^2 = a/cc^2, and the a cancels the 1/a in front of
        // dF/dbeta.
        const double Fbv = 2 * S1 * xs / (cc * cc);
        h(r, iu) += w * 0.5 * Fbv * 2 * bu;
        h(r, ie) += w * 0.5 * Fba * 2 * be;
    }
    (void)P;
    return 0;
}

// Last observation of the panel starting at first.
int xtre_panelend(const xtre_ctx& c, int first)
{
    // A panel is a run of equal adjacent identifiers, so the data must be sorted by it. An
    // identifier that turned up again after a gap would count as a second panel.
    const double id = ds_getnum(c.ivar, first);
    int l = first;
    while (l < c.last && ds_getnum(c.ivar, l + 1) == id)
        ++l;
    return l;
}

// The likelihood callback of the maximiser: f = -sum w ln L, its gradient
// and Hessian.
int xtre_lf(xtre_ctx& c, const double* bin, double* crit, double* g, double* H, int deriv)
{
    const int P = c.P, ms = settings.matsize;
    // Works on a copy, because the clamp below changes the last coefficient and the maximiser's
    // own vector is const here.
    std::vector<double> b(bin, bin + P);
    if (deriv) {
        std::fill(g, g + P, 0.0);
        for (int r = 0; r < P; ++r)
            std::fill(H + static_cast<std::size_t>(r) * ms, H + static_cast<std::size_t>(r) * ms + P, 0.0);
    }
    if (c.neq == 2)
        b[static_cast<std::size_t>(P - 1)] = std::clamp(b[static_cast<std::size_t>(P - 1)], -14.0, 14.0);
    if (c.recompute || c.neq == 3)
        build_xb(c, b.data());
    double acc = 0;
    // Restarted on each evaluation, so after the maximiser returns it describes the last
    // evaluation made and is not a running total.
    c.ncd = 0;
    for (int f = c.first; f <= c.last;) {
        if (int rc = brk_poll())
            return rc;
        const int l = xtre_panelend(c, f);
        // The weight is read from the panel's first observation only; it applies to the panel as a
        // whole and must be constant within it.
        const double w = ds_getnum(c.wvar, f);
        if (c.model == M_REGRESS) {
            if (int rc = regress_panel(c, f, l, b.data(), deriv != 0, w, &acc, g, H))
                return rc;
        } else {
            double L = 0;
            if (int rc = quad_panel(c, f, l, b.data(), deriv != 0, -1, &L))
                return rc;
            // A panel whose integral has vanished is held at the floor and counted. Without that,
            // the logarithm and the divisions by L below would not be finite.
            if (L <= kFloor) {
                ++c.ncd;
                L = kFloor;
            }
            acc += w * std::log(L / kSqrtPi);
            if (deriv)
                for (int r = 0; r < P; ++r) {
                    const double Gr = c.G[static_cast<std::size_t>(r)] / L;
                    g[r] -= w * Gr;
                    for (int t = r; t < P; ++t) {
                        const double Gt = c.G[static_cast<std::size_t>(t)] / L;
                        // The Hessian of ln L is Hs/L - (G/L)(G/L)', subtracted here because the
                        // criterion is minus the log likelihood. The constant sqrt(pi) drops out
                        // of both derivatives.
                        H[static_cast<std::size_t>(r) * ms + t] -=
                            w * (c.Hs[static_cast<std::size_t>(r) * P + t] / L - Gr * Gt);
                    }
                }
        }
        f = l + 1;
    }
    *crit = -acc;
    c.recompute = true;
    // The panels add to the upper triangle only, so it is copied to the lower one before the
    // maximiser sees H.
    if (deriv)
        for (int r = 0; r < P; ++r)
            for (int t = r + 1; t < P; ++t)
                H[static_cast<std::size_t>(t) * ms + r] = H[static_cast<std::size_t>(r) * ms + t];
    return break_rc;
}

// The full-sample log likelihood at a fixed rho (starting-value search).
int xtre_llrho(xtre_ctx& c, const double* b, double rho, double* ll)
{
    // With unit error variance the intercept's variance is rho/(1 - rho), which gives the node
    // scale directly. rho = .2 yields sqrt(.4/.8) = .707, the value quad_panel derives from theta
    // = -1.386. The linear predictor in c.xb must already be built.
    const double s = std::sqrt(2 * rho / (1 - rho));
    double acc = 0;
    for (int f = c.first; f <= c.last;) {
        const int l = xtre_panelend(c, f);
        double L = 0;
        if (int rc = quad_panel(c, f, l, b, false, s, &L))
            return rc;
        acc += ds_getnum(c.wvar, f) * std::log(std::max(L, kFloor) / kSqrtPi);
        f = l + 1;
    }
    *ll = acc;
    return 0;
}

// The grid search for the starting rho: 0, .1, .2, ... while the likelihood
// rises, at most up to .8; the start is the last value tried less .1.
int xtre_search(xtre_ctx& c, const ml_state& st, const double* b, double* rho0)
{
    double prev = 0, rho = 0;
    for (int step = 0;; ++step) {
        double ll = 0;
        if (int rc = xtre_llrho(c, b, rho, &ll))
            return rc;
        if (st.log) {
            out_classguard g;
            out_textin(OUT_TEXT, c.model == M_PROBIT ? "rho = " : "tau = ");
            out_textin(OUT_RESULT, nfmt_text("%4.1f", rho));
            out_textin(OUT_TEXT, std::string("     ") + st.crittitle + " = ");
            out_textin(OUT_RESULT, nfmt_text("%10.0g", ll));
            out_nl();
            out_flush();
        }
        // If the likelihood rises at .1 and .2 and falls at .3, the start is .2. Written as !(ll >
        // prev), the test also stops on a tie or a NaN. Comparing with .75 ends the grid at .8
        // even though the repeated additions of .1 are inexact; the start is then .7.
        if ((step > 0 && !(ll > prev)) || rho >= 0.75)
            break;
        prev = ll;
        rho += 0.1;
    }
    *rho0 = rho - 0.1;
    return 0;
}

// Indexed by the model code, which starts at 1, so slot 0 is only a filler.
const char* const kCmd[] = {"", "xtprobit", "xtlogit", "xtclog", "xtpoiss", "xtreg", "xtintreg"};

// Reads the starting vector, builds xb, optionally searches for a starting rho, maximises, then
// posts. The old e() results are cleared only once the maximiser has succeeded. b, g and H belong
// to xtre_setup and have room for matsize coefficients.
int xtre_run(xtre_ctx& c, ml_state& st, double* b, double* g, double* H)
{
    st.nobs = c.nobs;
    const int P = c.P;
    {
        mat_nsguard ns(MAT_NS_USER);
        mat_desc d;
        // The starting vector must be a row with exactly P elements: the index coefficients in
        // varlist order, the constant if any, then the ancillary ones.
        if (!mat_open(c.bname.c_str(), &d) || d.rows != 1 || d.cols != P)
            return err_msg(RC_SYNTAX);
        if (P > settings.matsize)
            return err_msg(908);
        for (int j = 0; j < P; ++j)
            b[j] = mat_get(&d, 0, j);
    }
    c.xb.assign(static_cast<std::size_t>(c.nobs), 0.0);
    c.q.assign(static_cast<std::size_t>(c.nobs), 0);
    build_xb(c, b);
    if (c.refine) {
        if (c.neq == 2) {
            double rho0 = 0;
            if (int rc = xtre_search(c, st, b, &rho0))
                return rc;
            // Replaces the caller's last starting value by the log odds of rho; .2 becomes -1.386.
            // A rho of zero has no finite log odds, so it starts at the lower clamp of -14. The
            // small threshold allows for rounding in the grid.
            b[P - 1] = rho0 > 1e-8 ? std::log(rho0 / (1 - rho0)) : -14;
        } else {
            c.recompute = true;
        }
    }
    c.ncd = 0;
    ml_evaluator ev = [&c](ml_state&, const double* bb, double* crit, double* gg, double* HH, int deriv) {
        return xtre_lf(c, bb, crit, gg, HH, deriv);
    };
    if (int rc = ml_maximize(1, st, ev, b, g, H))
        return rc;
    // Running out of iterations is not treated as an error: the note is printed and the last
    // estimates are still posted.
    if (st.code == ML_CONV_MAXITER) {
        out_classguard gd;
        out_textin(OUT_RESULT, "convergence not achieved\n");
    }
    st.ll_0 = DS_MISSING;
    res_e_clear();
    // Coefficient names, b and V.
    {
        std::vector<std::string> names;
        for (int r = 0; r < c.nreg; ++r)
            names.push_back(var_name(c.x[static_cast<std::size_t>(r)]));
        if (c.constant)
            names.push_back("_cons");
        if (c.neq == 2) {
            // The value stored under this name is ln(rho/(1 - rho)). The two names in the other
            // branch label sigma_u and sigma_e on their own scale, where only the size matters and
            // the sign may be either.
            names.push_back("_atanrho");
        } else {
            names.push_back("_lnsigu");
            names.push_back("_lnsige");
        }
        // One block of fixed 33-byte slots, one per coefficient in the order of b. It is zeroed
        // first so that the bytes after a short name are defined.
        char* vn = static_cast<char*>(nobj_new("varname", NOBJ_EST, P, static_cast<std::size_t>(33) * P));
        if (!vn)
            return res_e_fail(false);
        std::memset(vn, 0, static_cast<std::size_t>(33) * P);
        for (int j = 0; j < P; ++j)
            lex_copyn(vn + static_cast<std::size_t>(33) * j, names[static_cast<std::size_t>(j)].c_str(), 33);
        mat_nsguard ns(MAT_NS_EST);
        // Takes H as ml_maximize leaves it and files it as the covariance matrix, which the Wald
        // test below loads back.
        if (!mat_storerow("_b", b, 0, P - 1) || !mat_storesym("VCE", H, 0, P - 1))
            return res_e_fail(false);
    }
    char* rec = static_cast<char*>(nobj_new("probit", NOBJ_EST, P, sizeof(ml_state)));
    if (!rec)
        return RC_NOMEM;
    {
        ml_state saved = st;
        // The saved record is a byte copy that outlives this call, so the pointer is cleared
        // rather than carried along.
        saved.est_ptr = nullptr;
        std::memcpy(rec, &saved, sizeof saved);
    }
    int df = 0;
    double chi2 = DS_MISSING;
    // Without regressors there is nothing to test: df stays 0 and chi2 stays missing.
    if (c.nreg > 0) {
        std::vector<double> bw(b, b + settings.matsize),
            Vw(static_cast<std::size_t>(settings.matsize) * settings.matsize);
        mat_nsguard ns(MAT_NS_EST);
        mat_load("VCE", Vw.data());
        if (int rc = reg_waldmodel(&df, &chi2, c.nreg, c.k, c.constant, bw.data(), Vw.data()))
            return rc;
    }
    if (c.has_ll0)
        st.ll_0 = c.ll0;
    if (int rc =
            est_postmodel(c.has_ll0 ? 0 : 1, c.nobs, c.has_ll0 ? c.ll0 : DS_MISSING, st.ll, df, -1, chi2, c.offvar))
        return rc;
    int rc = 0;
    // N_cd, the number of panels held at the floor, is posted only when there are some.
    if (c.ncd > 0)
        rc = res_e_scalar("N_cd", c.ncd);
    if (!rc)
        rc = res_e_macro("crittype", st.crittitle);
    if (!rc)
        rc = res_e_post_cmdvar(kCmd[c.model], c.depvar);
    if (rc)
        return rc;
    // Set last, after each posting step has succeeded, so a failure on the way does not mark these
    // results as the current estimates.
    est_kind = 23;
    est_tsflag = 0;
    return break_rc;
}

// Splits the varlist into outcome and regressors, checks sizes, marks the sample and prepares the
// quadrature rule before handing over to xtre_run. Interval regression takes its first two
// variables as outcomes, so its regressors start at position 2.
int xtre_setup(xtre_ctx& c, ml_state& st)
{
    const int nv = prs_cmd.vl_count;
    c.depvar = prs_vl_var(0);
    const int first_x = c.model == M_INTREG ? 2 : 1;
    if (c.model == M_INTREG)
        c.depvar2 = prs_vl_var(1);
    for (int i = first_x; i < nv; ++i)
        c.x.push_back(prs_vl_var(i));
    c.nreg = nv - first_x;
    c.k = c.nreg + (c.constant ? 1 : 0);
    if (c.nobs < c.k) {
        err_msg(c.nobs == 0 ? RC_NOOBS : RC_INSUFFOBS);
        return RC_NOOBS;
    }
    est_state.wvar = c.wvar;
    // Each observation of the dataset gets a value, 1 inside the range and 0 outside it, so no
    // mark from an earlier model survives.
    if (const int e = est_esample())
        for (int i = 1; i <= ds_nobs(); ++i)
            ds_putbyte(e, i, i >= c.first && i <= c.last ? 1 : 0);
    // Linear regression has a closed form and needs no nodes. Failure to converge gets its own
    // message here, while a pending Break passes through unchanged.
    if (c.model != M_REGRESS)
        if (int rc = xtre_ghnodes(c.n, c.nodes, c.wts))
            return rc == 801 ? err_msg(801) : rc;
    res_e_clear();
    st.model = 23;
    st.est_word2 = c.neq - 1;  // the ancillary parameters, which _predict leaves out of xb
    // Equals k plus neq - 1. A probit of y on x1 and x2 with a constant has nv = 3 and P = 2 + 1 +
    // 3 - 2 = 4; intreg with y1, y2 and x has P = 3 + 1 + 3 - 2 - 1 = 4.
    c.P = c.neq + (c.constant ? 1 : 0) + nv - 2 - (c.model == M_INTREG ? 1 : 0);
    st.k = c.P;
    st.cons = c.constant ? 1 : 0;
    st.nregress = c.nreg;
    c.recompute = false;
    if (c.P > settings.matsize)
        return err_msg(908);
    const std::size_t ms = static_cast<std::size_t>(settings.matsize);
    // Sized by matsize rather than P, since matsize is the row stride used for H throughout.
    std::vector<double> b(ms, 0.0), g(ms, 0.0), H(ms * ms, 0.0);
    return xtre_run(c, st, b.data(), g.data(), H.data());
}

// A required option naming one variable; r(code) without a message.
int onevar(const char* name, int min, int code, int& var)
{
    // Room for two, so that a list of more than one variable can be told from a single one and
    // refused.
    int v[2] = {0, 0};
    if (prs_opt_varlist(name, min, v, 2) != 1)
        return code;
    var = v[0];
    return 0;
}
}  // namespace

// ---------------------------------------------------------------------------
// Normal-distribution helpers and the quadrature rule
// ---------------------------------------------------------------------------

double xtre_normcdf_fast(double x)
{
    double r;
    // The polynomial's error is small in absolute terms, but would be large relative to the tiny
    // tail beyond 3, where the exact function takes over. The formula applies to |x|, and a
    // negative x uses 1 - P by symmetry.
    if (std::fabs(x) < 3) {
        const double t = 1 / (1 + 0.2316419 * std::fabs(x));
        const double phi = std::exp(-x * x / 2) / std::sqrt(2 * M_PI);
        const double P =
            1 - phi * t * (0.31938153 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
        r = x >= 0 ? P : 1 - P;
    } else {
        r = dist_normal(x);
    }
    return r < kFloor ? kFloor : r;
}

double xtre_mills(int q, double x)
{
    const double z = q * x;
    // Far in the tail, phi and Phi both underflow (by z = -40 both are 0) and their ratio is lost.
    // The asymptotic series 1 - g + 3g^2 - 15g^3 + ..., with g = 1/x^2, gives it directly: at x =
    // -31 and q = 1 the result is about 31.03.
    if (z < -30) {
        const double g = 1 / (x * x);
        return q * std::fabs(x) / (1 - g * (1 - 3 * g * (1 - 5 * g * (1 - 7 * g * (1 - 9 * g)))));
    }
    return q * dist_normden(x) / dist_normal(z);
}

int xtre_ghnodes(int n, std::vector<double>& nodes, std::vector<double>& weights)
{
    nodes.assign(static_cast<std::size_t>(n), 0.0);
    weights.assign(static_cast<std::size_t>(n), 0.0);
    std::vector<double> r(static_cast<std::size_t>(n) + 2);
    const int m = (n + 1) / 2;
    const double pim4 = std::pow(M_PI, -0.25);
    double z = 0;
    for (int i = 1; i <= m; ++i) {
        if (int rc = brk_poll())
            return rc;
        // Starting guesses: the first two from formulas in n, the later ones extrapolated from
        // roots already found. z still holds the previous root on entry, so the roots must be
        // taken in order. For i = 5 the guess is twice the fourth root less the third.
        if (i == 1)
            z = std::sqrt(2.0 * n + 1) - 1.85575 * std::pow(2.0 * n + 1, -1.0 / 6);
        else if (i == 2)
            z -= 1.14 * std::pow(static_cast<double>(n), 0.426) / z;
        else if (i == 3)
            z = 1.86 * z - 0.86 * nodes[0];
        else if (i == 4)
            z = 1.91 * z - 0.91 * nodes[1];
        else
            z = 2 * z - nodes[static_cast<std::size_t>(i - 3)];
        double pp = 0;
        bool done = false;
        for (int it = 0; it < 10 && !done; ++it) {
            // r is shifted by one: r[j + 1] holds the polynomial of degree j, and r[0] stands for
            // degree -1 so that the recurrence needs no special first step.
            r[0] = 0;
            r[1] = pim4;
            for (int j = 1; j <= n; ++j)
                r[static_cast<std::size_t>(j) + 1] = z * std::sqrt(2.0 / j) * r[static_cast<std::size_t>(j)] -
                                                     std::sqrt((j - 1.0) / j) * r[static_cast<std::size_t>(j) - 1];
            // The derivative of the orthonormal polynomial of degree n is sqrt(2n) times that of
            // degree n - 1. It serves both the Newton step and the weight 2/pp^2.
            pp = std::sqrt(2.0 * n) * r[static_cast<std::size_t>(n)];
            const double step = r[static_cast<std::size_t>(n) + 1] / pp;
            z -= step;
            done = std::fabs(step) < 1e-12;
        }
        if (!done)
            return 801;
        nodes[static_cast<std::size_t>(i - 1)] = z;
        weights[static_cast<std::size_t>(i - 1)] = 2 / (pp * pp);
    }
    // Mirrors the positive roots: with n = 8, slot 4 takes minus slot 3. With odd n the middle
    // root is among those already computed and is not overwritten.
    for (int i = m + 1; i <= n; ++i) {
        nodes[static_cast<std::size_t>(i - 1)] = -nodes[static_cast<std::size_t>(n - i)];
        weights[static_cast<std::size_t>(i - 1)] = weights[static_cast<std::size_t>(n - i)];
    }
    return 0;
}

// Parses and checks the options, then runs xtre_setup. With no varlist nothing is fitted: the
// level option and the check for leftover options are all that happens.
int cmd__XTRENORM(int)
{
    res_rclass_begin();
    if (int rc = est_esamplevar())
        return rc;
    prs_cmdline& pc = prs_cmd;
    if (int rc = prs_standard(XTRENORM_syntax))
        return rc;
    if (int rc = prs_opt_level(1))
        return rc;
    xtre_ctx c;
    ml_state st = ml_newstate();
    const bool given = pc.vl_given && pc.vl_count > 0;
    if (given) {
        st.log = 1;
        if (int rc = ml_parseopts(st, 4, 3, 4, 2, 2, 3))
            return rc;
        c.offvar = st.offsetvar;
        c.constant = prs_opt_onoff("constant", 3, 1) != 0;
        if (int rc = onevar("i", 1, 101, c.ivar))
            return rc;
        if (int rc = onevar("w", 1, 101, c.wvar))
            return rc;
        {
            char buf[64];
            prs_opt_string("b", 1, buf, sizeof buf);
            c.bname = buf;
            if (c.bname.empty())
                return 110;
        }
        c.n = prs_opt_int("quad", 4, 8);
        double v = 0;
        if (prs_opt_numbers("ll_0", 3, &v, 1, true) == 1) {
            c.has_ll0 = true;
            c.ll0 = v;
        }
        (void)prs_opt_onoff("display", 4, 1);
        // The order must follow the enum, because the position plus 1 becomes the model code.
        // Exactly one of the six has to be given.
        static const struct {
            const char* name;
            int min;
        } models[] = {{"probit", 3}, {"logit", 4}, {"cloglog", 3}, {"poisson", 3}, {"regress", 3}, {"intreg", 3}};
        int count = 0;
        for (int m = 0; m < 6; ++m)
            if (prs_opt_onoff(models[m].name, models[m].min, 0)) {
                ++count;
                c.model = m + 1;
            }
        if (count > 1)
            return RC_SYNTAX;
        if (count == 0)
            return RC_SYNTAX197;
        c.neq = c.model >= M_REGRESS ? 3 : 2;
        c.refine = prs_opt_onoff("refine", 6, 1) != 0;
        if (c.model == M_INTREG)
            if (int rc = onevar("cvar", 4, 101, c.cvar))
                return rc;
    }
    // Comes after the option reads above, including display, which is read and its value dropped.
    if (int rc = prs_opt_check())
        return rc;
    if (!given)
        return break_rc;
    // The nodes live in arrays of the command: any positive count will do.
    if (c.n < 1) {
        err_print("quad() must be at least 1");
        return RC_SYNTAX;
    }
    if (c.model == M_INTREG && pc.vl_count < 2)
        return err_msg(RC_TOOFEWVARS);
    c.first = pc.in_first;
    c.last = pc.in_last;
    c.nobs = c.last - c.first + 1;
    // Remembers the variable count before the fit, for the var_changedsince call at the end.
    const int nvar0 = ds_nvar();
    int rc = 0;
    // The work arrays are standard vectors, so running out of memory surfaces as an exception. It
    // is turned into a return code here and then takes the same failure path as other errors.
    try {
        rc = xtre_setup(c, st);
    } catch (const std::bad_alloc&) {
        rc = err_msg(RC_NOMEM_OS);
    }
    if (rc) {
        res_e_fail(false);
        return reg_byrc(rc);
    }
    var_changedsince(nvar0);
    return break_rc;
}
