// Ordered logit and probit: one handler for both commands (`ologit` 1,
// `oprobit` 0).  The outcomes 1..J of the dependent variable are ordered; an
// observation with linear predictor xb (no constant) falls in outcome j when
// xb + u lies between the cut points kappa(j-1) and kappa(j), u logistic or
// standard normal.  The fit runs the maximizer in ridge mode; scores per
// equation, robust variance through the survey-design engine, the note of
// completely determined observations and the table of observed proportions.
//
// Parameters: the slopes in varlist order, then _cut1 .. _cut(J-1).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "likelihood_private.h"
#include "zanto/platform/break.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/labels.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/lang/parse.h"

namespace {

// Capacity of the outcome arrays; olog_fit returns error 149 when a 51st distinct value turns up,
// before it shifts any entry.
constexpr int kMaxCat = 50;

// The outcome record, stored after the maximizer's record in "probit".
struct olog_outcomes {
    // Distinct outcomes in ascending order; a position here is the outcome index kept in
    // olog_fitdata::yidx. The whole record is stored and reloaded as raw bytes, so it must stay
    // free of pointers and owning members.
    double values[kMaxCat];
    // Weighted sample shares, parallel to values. olog_fit first sums weights here and divides by
    // their total afterwards.
    double props[kMaxCat];
    std::int32_t ncat;
};

// Under by: whether some group failed to converge.
struct olog_bystate_t {
    bool failed = false;
};
// Outlives a single call of cmd_ologit: it is cleared when by_state is 0 or 1, set when
// olog_display returns 430, and read at the last group, so one failed group is still reported
// after later ones converge.
olog_bystate_t olog_bystate;

double cdf(bool logit, double z) { return logit ? 1 / (1 + std::exp(-z)) : dist_normal(z); }
// The logistic density is formed from its own distribution function as F(1 - F); at z = 0 that is
// 0.5 * 0.5 = 0.25.
double pdf(bool logit, double z)
{
    if (!logit)
        return dist_normden(z);
    const double F = 1 / (1 + std::exp(-z));
    return F * (1 - F);
}

// Holds the sample by reference, so the lik_sample must outlive this object and the olog_eval
// built on it.
struct olog_fitdata {
    const lik_sample& s;
    std::vector<int> yidx;  // outcome index 0..J-1 per observation
    int J = 0;
    bool logit = true;
};

// One observation's contribution (olog_obs): the criterion decreases by
// w ln P; the gradient and the upper triangle of H receive w times the first
// and second derivatives of -ln P.  false: P <= 0.
bool olog_obs(ml_state& st, const olog_fitdata& d, std::size_t o, const double* b, double* crit, double* g, double* H,
              int ms, int deriv)
{
    // ms is the row stride of H, while k is the number of parameters in use. With a single outcome
    // there are no cuts and k equals nx, so the cut index nx lies outside the parameters; the r <
    // k and c < k tests in hx and gx drop those writes.
    const int nx = d.s.nx, k = st.k, J = d.J;
    const bool lg = d.logit;
    const double* x = d.s.x(o);
    double xb = d.s.off.empty() ? 0 : d.s.off[o];
    for (int m = 0; m < nx; ++m)
        xb += x[m] * b[m];
    const int j = d.yidx[o];
    const double w = d.s.w[o];
    auto hx = [&](int r, int c, double v) {
        if (r < k && c < k)
            H[static_cast<std::size_t>(std::min(r, c)) * ms + std::max(r, c)] += w * v;
    };
    auto gx = [&](int r, double v) {
        if (r < k)
            g[r] += w * v;
    };
    double P;
    // In an end category P depends on one cut, through z = xb - cut. lam is the size of the first
    // derivative of -ln P in z and C the second derivative. For logit with j = 0 and z = 0, P =
    // 0.5, lam = 0.5 and C = 0.25.
    if (j == 0 || j == J - 1) {
        const bool low = j == 0;
        const int ci = low ? nx : nx + J - 2;  // parameter index of the bounding cut
        const double z = xb - b[ci];
        double lam, C;
        if (low && lik_missing(b[ci])) {
            // A single outcome under oprobit: the bound is the inverse
            // normal of 1, missing, and the probability exactly 1.
            P = 1;
            lam = C = 0;
        } else if (low) {
            P = lg ? 1 / (1 + std::exp(z)) : dist_normal(-z);
            lam = lg ? cdf(true, z) : dist_normden(z) / dist_normal(-z);
            C = lg ? cdf(true, z) * (1 - cdf(true, z)) : lam * (lam - z);
        } else {
            P = cdf(lg, z);
            lam = lg ? 1 - cdf(true, z) : dist_normden(z) / dist_normal(z);
            C = lg ? cdf(true, z) * (1 - cdf(true, z)) : lam * (lam + z);
        }
        // Written as a negation so that a NaN probability is refused along with zero, before the
        // logarithm is taken.
        if (!(P > 0))
            return false;
        *crit -= w * std::log(P);
        // Counts observations, not weights; olog_display turns the count into its note on
        // completely determined observations.
        if (P > 0.999999)
            st.n_determined[1] += 1;
        if (!deriv)
            return true;
        // -ln P rises with xb in the lowest category and falls in the highest, hence the sign. The
        // cut enters z with a minus, so its gradient is the opposite of the one for xb and the
        // cross term with x[m] is negative.
        const double sgn = low ? 1 : -1;
        for (int m = 0; m < nx; ++m) {
            gx(m, sgn * lam * x[m]);
            for (int n = m; n < nx; ++n)
                hx(m, n, C * x[m] * x[n]);
            hx(m, ci, -C * x[m]);
        }
        gx(ci, -sgn * lam);
        hx(ci, ci, C);
        return true;
    }
    // Category j lies between cuts j and j + 1 as named in the output: with nx = 2 and j = 1, il =
    // 2 (_cut1) and iu = 3 (_cut2).
    const int il = nx + j - 1, iu = nx + j;
    const double dl = xb - b[il], cu = xb - b[iu];
    double a, gg, A, G;
    // a and gg are the first derivatives of -ln P in the lower and upper cut, A and G the second.
    // Logit example: dl = 1 and cu = -1 give Q = 0.731, R = 0.269, P = 0.462, a = 0.425 and gg =
    // -0.425; the slope gradient -(a + gg) x is then 0, as xb sits midway between the cuts.
    if (lg) {
        const double Q = cdf(true, dl), R = cdf(true, cu);
        P = Q - R;
        if (!(P > 0))
            return false;
        a = Q * (1 - Q) / P;
        gg = -R * (1 - R) / P;
        A = a * (2 * Q - 1) + a * a;
        G = gg * (2 * R - 1) + gg * gg;
    } else {
        P = dist_normal(dl) - dist_normal(cu);
        if (!(P > 0))
            return false;
        a = dist_normden(dl) / P;
        gg = -dist_normden(cu) / P;
        A = a * (a + dl);
        G = gg * (gg + cu);
    }
    *crit -= w * std::log(P);
    if (P > 0.999999)
        st.n_determined[1] += 1;
    if (!deriv)
        return true;
    // Cross derivative of the two cuts. Since P depends on xb - cut alone, the terms for xb follow
    // from the cut terms: minus their sum for the gradient, A + G + 2 O for the second derivative.
    const double O = a * gg;
    gx(il, a);
    gx(iu, gg);
    hx(il, il, A);
    hx(iu, iu, G);
    hx(il, iu, O);
    for (int m = 0; m < nx; ++m) {
        gx(m, -(a + gg) * x[m]);
        hx(m, il, -(A + O) * x[m]);
        hx(m, iu, -(G + O) * x[m]);
        for (int n = m; n < nx; ++n)
            hx(m, n, (A + G + 2 * O) * x[m] * x[n]);
    }
    return true;
}

// The criterion handed to ml_maximize, and also called once directly by olog_fit for the starting
// log likelihood. An impossible parameter vector is reported as a missing criterion, not as an
// error code.
struct olog_eval {
    const olog_fitdata& d;

    int operator()(ml_state& st, const double* b, double* crit, double* g, double* H, int deriv) const
    {
        ml_zeroderiv(st, crit, g, H, deriv);
        const int nx = d.s.nx;
        // Cuts must increase strictly, or a middle category would have no probability. With J = 4
        // the three cuts give two comparisons; with J below 3 there is nothing to compare.
        for (int m = nx; m + 1 < st.k; ++m)
            if (!(b[m] < b[m + 1])) {
                *crit = DS_MISSING;
                return 0;
            }
        // Restarted on each pass over the data, so the count belongs to one parameter vector and
        // does not add up over iterations.
        st.n_determined[1] = 0;
        const int ms = settings.matsize;
        for (std::size_t o = 0; o < d.s.n(); ++o) {
            if (int rc = brk_poll())
                return rc;
            if (!olog_obs(st, d, o, b, crit, g, H, ms, deriv)) {
                *crit = DS_MISSING;
                return break_rc;
            }
        }
        if (!std::isfinite(*crit))
            *crit = DS_MISSING;
        // olog_obs fills the upper triangle alone, so the matrix has to be completed after the
        // last observation.
        return ml_symhess(st, H, deriv);
    }
};

// The scores of one observation: s[0] for xb, s[m] for cut m (1..J-1).
void olog_obsscores(const olog_fitdata& d, std::size_t o, const double* b, double* s)
{
    // These are unweighted derivatives of ln P, so their signs are opposite to the gradient in
    // olog_obs. The caller provides J elements, and those not set below stay 0.
    const int nx = d.s.nx, J = d.J;
    const bool lg = d.logit;
    std::fill(s, s + J, 0.0);
    double xb = d.s.off.empty() ? 0 : d.s.off[o];
    const double* x = d.s.x(o);
    for (int m = 0; m < nx; ++m)
        xb += x[m] * b[m];
    const int j = d.yidx[o];
    // With one outcome P does not vary, so the zero scores stand. Leaving here also keeps the j ==
    // 0 branch from writing s[1], which would lie past the end of a one-element array.
    if (J == 1)
        return;
    if (j == 0) {
        const double z = xb - b[nx];
        double v;
        if (lg) {
            // v is the logistic F(z), set to its limits when an exponential overflows: 0 for z far
            // below zero, 1 for z far above.
            const double e = math_exp(-z);
            v = lik_missing(e) ? 0 : 1 / (1 + e);
            if (lik_missing(math_exp(z)))
                v = 1;
        } else {
            // In the far tail the density and the probability both underflow, and their ratio
            // approaches z; at z = 40 the quotient would be 0/0, while v becomes 40.
            v = z > 35 ? z : dist_normden(z) / dist_normal(-z);
        }
        s[1] = v;
        s[0] = -v;
    } else if (j == J - 1) {
        const double z = xb - b[nx + J - 2];
        double v;
        if (lg) {
            const double e = math_exp(z);
            v = lik_missing(e) ? -1 : -(1 / (1 + e));
        } else {
            // Mirror image of the lowest category: below -35 the negated ratio approaches z
            // itself.
            v = z < -35 ? z : -dist_normden(z) / dist_normal(z);
        }
        s[J - 1] = v;
        s[0] = -v;
    } else {
        const double kl = b[nx + j - 1], ku = b[nx + j];
        if (lg) {
            const double e1 = math_exp(xb - kl), e2 = math_exp(xb - ku);
            // With xb far above both cuts the scores reach limits that depend on the distance
            // between the cuts alone. For cuts 1 apart, K = 0.368, s[j+1] = 1.582 and s[j] =
            // -0.582; they sum to 1, which matches s[0] = -1.
            if (lik_missing(e1) || lik_missing(e2) || lik_missing(e1 * e2)) {
                const double K = std::exp(kl - ku);
                s[0] = -1;
                s[j + 1] = 1 / (1 - K);
                s[j] = K / (K - 1);
                return;
            }
            const double P = cdf(true, xb - kl) - cdf(true, xb - ku);
            s[j] = -pdf(true, xb - kl) / P;
            s[j + 1] = pdf(true, xb - ku) / P;
        } else {
            // Above the upper cut the difference is taken between the small upper tails, which
            // keep their digits. Ten units above it, dist_normal(10) rounds to 1, whereas
            // dist_normal(-10) is about 7.6e-24.
            const double P =
                xb > ku ? dist_normal(ku - xb) - dist_normal(kl - xb) : dist_normal(xb - kl) - dist_normal(xb - ku);
            // Once P has underflowed, the nearer cut decides: its score tends to the distance from
            // xb, and the score of the other cut stays at the 0 set by the fill.
            if (!(P > 0)) {
                if (xb > ku) {
                    s[j + 1] = xb - ku;
                    s[0] = ku - xb;
                } else {
                    s[j] = xb - kl;
                    s[0] = kl - xb;
                }
                return;
            }
            s[j] = -dist_normden(xb - kl) / P;
            s[j + 1] = dist_normden(xb - ku) / P;
        }
        // Moving xb and both cuts by the same amount leaves P unchanged, so the three scores must
        // add up to zero.
        s[0] = -(s[j] + s[j + 1]);
    }
    if (nx == 0)
        s[0] = 0;
}

// Fills J consecutive variables from first on: first holds the xb score and first + m that of cut
// m. olog_robust relies on this layout. Values go to the dataset rows listed in d.s.obs, not to
// positions within the sample.
int olog_scores(int first, const olog_fitdata& d, const double* b)
{
    std::vector<double> s(static_cast<std::size_t>(d.J));
    for (std::size_t o = 0; o < d.s.n(); ++o) {
        if (int rc = brk_poll())
            return rc;
        olog_obsscores(d, o, b, s.data());
        for (int m = 0; m < d.J; ++m)
            ds_putnum(first + m, d.s.obs[o], s[static_cast<std::size_t>(m)]);
    }
    return 0;
}

// The Wald test of the slopes (the cut points excluded), posted by est_postchi2.
int olog_waldslopes(const ml_state& st, int nx, const double* b, const double* V)
{
    std::vector<int> excl;
    for (int m = nx; m < st.k; ++m)
        excl.push_back(m);
    int df = 0;
    double chi2 = DS_MISSING;
    if (int rc = lik_waldtest(&df, &chi2, -1, st.k, excl, b, V))
        return rc;
    return est_postchi2(1, df, chi2);
}

// Replaces the stored VCE by its robust form. It needs olog_fit to have stored the model-based VCE
// and olog_scores to have filled the score variables, because both are inputs here.
int olog_robust(const ml_state& st, const olog_fitdata& d, int first, int clustvar, const double* b, double wsum)
{
    const int nx = d.s.nx, J = d.J;
    rob_design r;
    rob_initdesign(r);
    r.col_vars.clear();
    r.eq_ranges.clear();
    r.score_vars.clear();
    // Without slopes the xb equation is left out altogether. Otherwise the slopes share one score,
    // and each cut is an equation with a single column and its own score. For nx = 2 and J = 3 the
    // inclusive ranges are 0-1, 2-2 and 3-3, with scores first, first + 1 and first + 2.
    if (nx > 0) {
        for (int m = 0; m < nx; ++m)
            r.col_vars.push_back(prs_vl_var(m + 1));
        r.eq_ranges.emplace_back(0, nx - 1);
        r.score_vars.push_back(first);
    }
    for (int m = 1; m < J; ++m) {
        r.col_vars.push_back(0);
        r.eq_ranges.emplace_back(nx + m - 1, nx + m - 1);
        r.score_vars.push_back(first + m);
    }
    r.neq = static_cast<int>(r.score_vars.size());
    r.k = r.ncols1 = st.k;
    r.sample_var = est_state.ycode;
    r.psu_var = clustvar;
    r.n = st.nobs;
    if (est_hasweights()) {
        r.wgt_var = est_state.wvar;
        r.sum_w = wsum;
    }
    mat_work W;
    if (int rc = W.alloc())
        return rc;
    {
        mat_nsguard ns(MAT_NS_EST);
        if (mat_load("VCE", W.get()))
            return err_msg(908);
    }
    // neq is 0 when there are no slopes and just one outcome; then there is nothing to adjust.
    if (r.neq > 0)
        if (int rc = rob_designvce(r, W.get()))
            return rc;
    {
        mat_nsguard ns(MAT_NS_EST);
        if (!mat_storesym("VCE", W.get(), 0, st.k - 1))
            return 9803;
    }
    if (int rc = lik_postrobust(clustvar, static_cast<int>(r.n_psu)))
        return rc;
    // The test is taken from the adjusted matrix in W, so it must follow rob_designvce.
    return olog_waldslopes(st, nx, b, W.get());
}

struct olog_request {
    bool robust = false;
    int clustvar = 0;
    char scoretext[1651] = {};
};

// Gathers the outcomes, starts the cuts from their shares, maximizes, then stores the results and
// derives scores, robust variance and tests from them. Results are stored piecemeal, so a nonzero
// return may leave part of them behind; olog_estimate clears them in that case.
int olog_fit(ml_state& st, const olog_request& rq, const lik_sample& s, bool logit)
{
    const int ms = settings.matsize;
    const int nx = s.nx;
    olog_outcomes oc{};
    olog_fitdata d{s, {}, 0, logit};
    double wsum = 0;
    for (std::size_t o = 0; o < s.n(); ++o) {
        if (int rc = brk_poll())
            return rc;
        const double y = s.y[o];
        // Insertion into a sorted list: the scan stops at the first value not below y. Reading 3,
        // 1, 2 gives {3}, then {1, 3}, then {1, 2, 3}. A new value starts with share 0, and its
        // weight is added below like that of a known one.
        int i = 0;
        while (i < oc.ncat && oc.values[i] < y)
            ++i;
        if (i == oc.ncat || oc.values[i] != y) {
            if (oc.ncat == kMaxCat)
                return out_errline("too many categories\n", 149);
            // Keeps the nx + J - 1 parameters within matsize, which sizes g and the rows of H.
            if (oc.ncat + prs_cmd.vl_count + 1 > ms)
                return err_msg(908);
            std::move_backward(oc.values + i, oc.values + oc.ncat, oc.values + oc.ncat + 1);
            std::move_backward(oc.props + i, oc.props + oc.ncat, oc.props + oc.ncat + 1);
            oc.values[i] = y;
            oc.props[i] = 0;
            ++oc.ncat;
        }
        oc.props[i] += s.w[o];
        wsum += s.w[o];
    }
    for (int i = 0; i < oc.ncat; ++i)
        oc.props[i] /= wsum;
    const int J = oc.ncat;
    d.J = J;
    st.est_word2 = J - 1;
    st.k = nx + J - 1;
    try {
        d.yidx.resize(s.n());
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    // The exact comparison finds a match because the first pass recorded these same y values,
    // which is why the scan has no bound.
    for (std::size_t o = 0; o < s.n(); ++o) {
        int i = 0;
        while (oc.values[i] != s.y[o])
            ++i;
        d.yidx[o] = i;
    }
    // Stays 0 when no score variables are made; later steps test it before writing scores.
    int first = 0;
    if (int rc = rob_newscores(&first, rq.robust, J, rq.scoretext, 0))
        return rc;
    // One element more than matsize, because the loop below writes J cut values although the model
    // has J - 1 cuts.
    std::vector<double> b(static_cast<std::size_t>(ms) + 1, 0.0), g(static_cast<std::size_t>(ms), 0.0);
    // Slopes start at 0 and each cut at the inverse distribution of the cumulated shares. Shares
    // 0.2, 0.3 and 0.5 give logit cuts ln(0.25) = -1.386 and ln(1) = 0. The extra value for a
    // cumulated share of 1 serves as the bound that olog_obs reads when there is a single outcome.
    double cum = 0;
    for (int m = 1; m <= J; ++m) {
        cum += oc.props[m - 1];
        double v;
        if (logit)
            v = cum >= 1 ? 99 : std::log(cum / (1 - cum));
        else
            v = cum >= 1 ? DS_MISSING : dist_invnormal(cum);
        b[static_cast<std::size_t>(nx + m - 1)] = v;
    }
    olog_eval ev{d};
    double c0 = 0;
    // With zero slopes and no offset these cuts reproduce the observed shares, so this value is
    // the log likelihood of the model with cuts alone. Null g and H are accepted because olog_obs
    // returns before touching them when deriv is 0.
    if (int rc = ev(st, b.data(), &c0, nullptr, nullptr, 0))
        return rc;
    const double ll0 = lik_missing(c0) ? DS_MISSING : -c0;
    mat_work H;
    if (int rc = H.alloc())
        return rc;
    if (int rc = ml_maximize(0, st, ev, b.data(), g.data(), H.get()))
        return rc;
    st.ll_0 = ll0;
    const int k = st.k;
    // Means exist for the slopes alone; cuts keep missing. They are picked up here because the
    // matrix of the same name is rewritten below.
    std::vector<double> mns(static_cast<std::size_t>(std::max(k, 1)), DS_MISSING);
    {
        mat_nsguard ns(MAT_NS_EST);
        mat_desc mn;
        if (mat_open("mns", &mn))
            for (int m = 0; m < nx && m < mn.cols; ++m)
                mns[static_cast<std::size_t>(m)] = mat_get(&mn, 0, m);
    }
    std::vector<char> names(static_cast<std::size_t>(33) * std::max(k, 1), 0);
    for (int m = 0; m < nx; ++m)
        lex_copyn(names.data() + 33 * m, var_name(prs_vl_var(m + 1)), 33);
    for (int m = 1; m < J; ++m)
        lex_copyn(names.data() + 33 * (nx + m - 1), ("_cut" + std::to_string(m)).c_str(), 33);
    res_e_clear();
    {
        mat_nsguard ns(MAT_NS_EST);
        // k is 0 for a single outcome without slopes, and then there is no matrix to store.
        if (k > 0 && (!mat_storesym("VCE", H.get(), 0, k - 1) || !mat_storerow("mns", mns.data(), 0, k - 1) ||
                      !mat_storerow("_b", b.data(), 0, k - 1)))
            return RC_NOMEM;
        if (!nobj_put("varname", NOBJ_EST, k, names.data(), names.size()))
            return RC_NOMEM;
    }
    if (first)
        if (int rc = olog_scores(first, d, b.data()))
            return rc;
    if (lik_storestate(st, k, &oc, sizeof oc))
        return RC_NOMEM;
    if (int rc = est_postmodel(0, st.nobs, st.ll_0, st.ll, nx, -1, DS_MISSING, st.offsetvar))
        return rc;
    if (rq.robust) {
        if (int rc = olog_robust(st, d, first, rq.clustvar, b.data(), wsum))
            return rc;
    } else if (st.offsetvar) {
        // With an offset, ll_0 is not the maximum of a model with cuts alone, so the slopes are
        // tested from the covariance matrix instead. The robust branch posts its own Wald test.
        if (int rc = olog_waldslopes(st, nx, b.data(), H.get()))
            return rc;
    }
    if (int rc = res_e_scalar("k_cat", J))
        return rc;
    {
        mat_nsguard ns(MAT_NS_E);
        if (!mat_storerow("cat", oc.values, 0, J - 1))
            return RC_NOMEM;
    }
    rob_keepscores(J, rq.scoretext);
    if (rq.scoretext[0])
        if (int rc = est_postscorevars(first, J))
            return rc;
    return break_rc;
}

int olog_estimate(ml_state& st, const olog_request& rq, bool logit)
{
    // Observations whose cluster value is missing leave the sample, as in
    // the other estimators, so that the robust pass never meets them.
    if (int rc = est_marktouse(true, 3, st.offsetvar, rq.clustvar, 0))
        return rc;
    // The cuts take the place of a constant. Collinearity is checked as if a constant were
    // present, so that a constant regressor is caught, and the flag is reset because none is
    // estimated.
    st.cons = 1;
    if (int rc = est_rmcoll(1, st, true))
        return rc < 0 ? RC_NOOBS : rc;
    st.cons = 0;
    lik_sample s;
    if (int rc = lik_loadsample(s, st.offsetvar, est_hasweights()))
        return rc;
    if (int rc = olog_fit(st, rq, s, logit)) {
        est_clear();
        return rc == RC_NOMEM ? res_e_fail(true) : rc;
    }
    // Set after the fit has succeeded, because cmd_ologit uses est_kind to decide whether there
    // are results to display.
    est_kind = st.model;
    est_tsflag = 0;
    int rc = res_e_macro("predict", logit ? "ologit_p" : "oprobi_p");
    if (!rc)
        rc = res_e_macro("crittype", st.crittitle);
    if (!rc)
        rc = res_e_post_cmdvar(logit ? "ologit" : "oprobit", prs_vl_var(0));
    return rc;
}

int olog_probtable(const ml_state& st, const olog_outcomes& oc)
{
    char buf[64];
    // On redisplay the dependent variable may no longer be in the dataset; the numeric values are
    // then shown in place of labels.
    const int dv = var_find(st.depname);
    const lbl_table* lt = nullptr;
    if (dv > 0 && ds_vartab.lbl[dv - 1][0])
        lt = lbl_find(ds_vartab.lbl[dv - 1]);
    std::snprintf(buf, sizeof buf, "%12s", prs_varname_abbrev(st.depname, 12));
    out_textin(OUT_TEXT, std::string("\n") + buf);
    out_qtxin(OUT_TEXT, " {c |}");
    out_textin(OUT_TEXT, out_blanks(6) + "Probability" + out_blanks(12) + "Observed\n");
    out_qtxin(OUT_TEXT, "{hline 13}{c +}{hline 37}\n");
    const int J = oc.ncat;
    for (int j = 1; j <= J; ++j) {
        std::string label;
        char lb[128];
        if (lt && lbl_valuetext(lt, oc.values[j - 1], lb, sizeof lb)) {
            label = lb;
            if (label.size() > 12)
                label.resize(12);
            label = out_blanks(12 - static_cast<int>(label.size())) + label;
        } else {
            label = nfmt_text("%12.0g", oc.values[j - 1]);
        }
        out_textin(OUT_RESULT, label);
        out_textin(OUT_TEXT, " ");
        out_qtxin(OUT_TEXT, "{c |}");
        std::string t;
        // For J = 3 the rows read Pr( xb+u<_cut1), Pr(_cut1<xb+u<_cut2) and Pr(_cut2<xb+u). Six
        // blanks stand for the absent lower cut in the first row so that xb+u lines up.
        if (J == 1) {
            t = out_blanks(13) + "1";
        } else {
            t = "Pr(";
            t += j > 1 ? "_cut" + std::to_string(j - 1) + "<" : out_blanks(6);
            t += "xb+u";
            if (j < J)
                t += "<_cut" + std::to_string(j);
            t += ")";
        }
        out_textin(OUT_TEXT, out_blanks(3) + t + out_blanks(27 - static_cast<int>(t.size())));
        std::snprintf(buf, sizeof buf, "%7.4f", oc.props[j - 1]);
        out_textin(OUT_RESULT, buf);
        if (int rc = out_textin(OUT_TEXT, "\n"))
            return rc;
    }
    return break_rc;
}

// Works from the stored records alone, so a new fit and a redisplay take the same path.
int olog_display(bool coef, bool table, bool odds)
{
    out_classguard og;
    ml_state st;
    olog_outcomes oc;
    int len = 0;
    if (!lik_loadstate(&st, &len, &oc, sizeof oc))
        return err_msg(301);
    est_getmodelstats();
    if (coef && out_quiet < OUT_QUIETLY) {
        est_hdrnobs(st, est_kind == 13 ? "Ordered probit estimates" : "Ordered logit estimates");
        if (int rc = est_hdrstats(st))
            return rc;
        rob_clustnote();
        est_tabtop();
        est_tabdepvar(st.depname);
        est_tabhead_dfr(odds ? "Odds Ratio" : "Coef.");
        est_tabsep(nullptr);
        if (int rc = est_coefrows(odds, st.est_word2, 0))
            return rc;
        est_tabbottom();
        const int n = st.n_determined[1];
        if (n > 0) {
            out_textin(OUT_TEXT, "note: ");
            out_textin(OUT_RESULT, std::to_string(n) + " ");
            out_textin(OUT_TEXT, std::string("observation") + (n == 1 ? "" : "s") +
                                     " completely determined.  Standard errors questionable.\n");
        }
        if (table)
            if (int rc = olog_probtable(st, oc))
                return rc;
    }
    // Comes after the output and also applies when nothing was printed, so that results without
    // convergence are shown and still reported.
    if (st.code == ML_CONV_MAXITER || st.code == ML_CONV_RIDGE)
        return 430;
    return break_rc;
}

}  // namespace

int cmd_ologit(int islogit)
{
    bool given = false;
    if (int rc = reg_startcmd(prs_aweight | prs_fweight | prs_pweight | prs_iweight, true, false, &given))
        return rc;
    prs_cmdline& c = prs_cmd;
    if (c.by_state <= 1)
        olog_bystate.failed = false;
    const bool coef = prs_opt_onoff("coef", 3, 1) != 0;
    const bool table = prs_opt_onoff("table", 1, 0) != 0;
    // For oprobit the option is not read, which leaves it to prs_opt_check.
    const bool odds = islogit ? prs_opt_onoff("or", 2, 0) != 0 : false;
    if (int rc = prs_opt_level(1))
        return rc;
    ml_state st = ml_newstate();
    olog_request rq;
    if (given) {
        lik_robustopts(1, &rq.robust, &rq.clustvar);
        prs_opt_words("score", 2, rq.scoretext, sizeof rq.scoretext, 50);
        st.log = 1;
        st.model = islogit ? 14 : 13;
        if (int rc = ml_parseopts(st, 4, 3, 4, 2, 2, 3))
            return rc;
        ml_pseudoll(st.crittitle, rq.robust, st.crit_given);
    }
    if (int rc = prs_opt_check())
        return rc;
    if (given) {
        // The weight type assumed when none is named depends on the interpreter version: aweight
        // below 600, fweight from there on.
        est_wgtassumed(interp_state.version < 600 ? prs_aweight : prs_fweight);
        // Stays armed across the early return and is disarmed once the estimation has succeeded.
        lik_failguard fail;
        if (int rc = olog_estimate(st, rq, islogit != 0))
            return reg_byrc(rc);
        fail.armed = false;
    }
    if (est_kind != (islogit ? 14 : 13))
        return err_msg(301);
    const int rc = olog_display(coef, table, odds);
    if (rc == 430)
        olog_bystate.failed = true;
    else if (rc)
        return rc;
    // Under by the 430 is held back until the last group so that the remaining groups are still
    // fitted; without by it is returned at once.
    if (olog_bystate.failed && (c.by_state == 0 || c.by_lastgroup))
        return err_msg(430);
    return 0;
}
