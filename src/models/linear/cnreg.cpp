// Censored-normal regression: tobit (censoring at limits given as options)
// and cnreg (censoring given observation by observation by a variable).
// Both fit y* = x'b + sigma e, e standard normal, by maximum likelihood with
// the Newton-Raphson maximizer, after a constant-only fit whose log
// likelihood is that of the null model, and print the likelihood header, the
// coefficient table with the ancillary parameter "_se" and a summary of the
// left-censored, uncensored and right-censored observations.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "linear_private.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/lang/parse.h"

namespace {

// The censoring description, saved with the results after the maximizer's record.
struct cnreg_spec {
    // Both limits stay DS_MISSING until a number is known. With upper_given or lower_given set, a
    // missing limit means that the option came without a number, and estimate() puts the sample's
    // extreme value of y there.
    double upper;
    double lower;
    // The three counts are sums of the weights under fweights and numbers of observations
    // otherwise; fit() fills them.
    double n_left;
    double n_unc;
    double n_right;
    // Nonzero selects censoring by variable, and the limits then play no part in classify() or
    // obsll(); zero selects the limits.
    std::int32_t censvar;
    std::uint8_t upper_given;
    std::uint8_t lower_given;
};

// Under by: whether some group failed to converge.
struct cnreg_bystate_t {
    bool failed = false;
};
// It has to outlive one call of cmd_cnreg, since the groups are separate calls: it is reset at the
// first group and read at the last.
cnreg_bystate_t cnreg_bystate;

const double kLn2Pi = std::log(2 * std::numbers::pi);

// 0 left-censored, 1 uncensored, 2 right-censored.
int classify(const cnreg_spec& sp, int i, double y)
{
    // The sign alone counts, not the size: with a censoring variable, -1 and -7 both give 0, 0
    // gives 1, and 3 gives 2.
    if (sp.censvar) {
        const double c = ds_getnum(sp.censvar, i);
        return c < 0 ? 0 : c > 0 ? 2 : 1;
    }
    // Both comparisons include the limit itself, so with lower = 0 an observation at y = 0 is
    // left-censored. This is also what makes a limit taken from the sample's minimum censor the
    // observations lying at that minimum. The lower limit is tested first and wins if y meets
    // both.
    if (sp.lower_given && y <= sp.lower)
        return 0;
    if (sp.upper_given && y >= sp.upper)
        return 2;
    return 1;
}

// Analytic weights change the sigma of an observation, whereas other weights multiply its log
// likelihood; obsll() needs to know which.
bool aweighted() { return est_hasweights() && prs_cmd.wgt_typeeff == prs_aweight; }

// The data of the fit: the sample observations in order.
struct cn_data {
    int nreg = 0;  // regressors (constant not counted)
    bool cons = true;
    // obs, y, w and cls run in parallel, one entry per sample observation. off does too, but is
    // left empty without an offset, which obsll() tests for. w is 1 without weights.
    std::vector<int> obs;
    std::vector<double> X;  // nreg values per observation
    std::vector<double> y, w, off;
    std::vector<unsigned char> cls;
};

// One observation's contribution to the criterion (minus the log
// likelihood), its gradient and the upper triangle of its Hessian.  The
// coefficients are the first nx regressors and, with cons, the constant
// (K = nx + cons of them); sigma is b[K].
void obsll(const cnreg_spec& sp, const cn_data& dd, std::size_t o, const double* b, int nx, bool cons, double* crit,
           double* g, double* H, int deriv, bool aw)
{
    // H has settings.matsize entries per row whatever the number of parameters, so row i starts at
    // i * ms and not at i * (K + 1).
    const int ms = settings.matsize;
    const int K = nx + (cons ? 1 : 0);
    const double sigma = b[K];
    const double wt = dd.w[o];
    double si = sigma, u = wt, dfac = 1;
    // Under aweights the observation has standard deviation sigma / sqrt(wt) and enters the
    // criterion once. dfac is the derivative of si with respect to sigma, needed by the chain rule
    // below. With sigma = 2 and wt = 4, si is 1 and dfac is 0.5.
    if (aw) {
        si = sigma / std::sqrt(wt);
        u = 1;
        dfac = 1 / std::sqrt(wt);
    }
    const double* xo = dd.X.data() + o * static_cast<std::size_t>(dd.nreg);
    auto xv = [&](int j) { return j < nx ? xo[j] : 1.0; };
    double xb = dd.off.empty() ? 0 : dd.off[o];
    for (int j = 0; j < K; ++j)
        xb += b[j] * xv(j);
    const int c = dd.cls[o];
    double t = dd.y[o];
    // With limits, a censored observation is evaluated at the limit and not at its recorded y.
    // With a censoring variable, the observation's own y is its censoring point, so t stays as it
    // is.
    if (!sp.censvar) {
        if (c == 0)
            t = sp.lower;
        else if (c == 2)
            t = sp.upper;
    }
    const double z = (t - xb) / si;
    double lambda, E;
    // lambda / si is the derivative of the criterion with respect to xb, and E / si^2 the second
    // derivative. For an uncensored observation the criterion is z^2 / 2 + log(si) plus a
    // constant, which gives lambda = -z and E = 1.
    if (c == 1) {
        *crit += u * (0.5 * (kLn2Pi + z * z) + std::log(si));
        lambda = -z;
        E = 1;
    } else {
        // Here the probability of being censored is 1 to within about 1e-9, so its log and the
        // derivatives are taken as zero and nothing is added.
        if ((c == 0 && z > 6) || (c == 2 && z < -6))
            return;
        // Far in the tail the normal probability becomes too small to divide by or take the log
        // of. G approximates density over probability by the asymptotic series, so that -log(Phi)
        // = z^2 / 2 + log(2 pi) / 2 + log(G). At |z| = 10 the series is 0.990286 and G is about
        // 10.098.
        if ((c == 0 && z < -10) || (c == 2 && z > 10)) {
            const double z2 = z * z;
            const double G =
                std::fabs(z) / (1 - 1 / z2 + 3 / (z2 * z2) - 15 / (z2 * z2 * z2) + 105 / (z2 * z2 * z2 * z2));
            *crit += u * (0.5 * (kLn2Pi + z2) + std::log(G));
            lambda = z < 0 ? G : -G;
        } else {
            // Left-censoring needs P(e <= z) and right-censoring P(e >= z), which by symmetry is
            // the normal probability of -z. The sign of lambda differs for the same reason:
            // raising xb makes left-censoring less likely and right-censoring more likely.
            const double Phi = dist_normal(c == 0 ? z : -z);
            const double phi = dist_normden(z);
            *crit -= u * std::log(Phi);
            lambda = c == 0 ? phi / Phi : -phi / Phi;
        }
        E = lambda * (lambda + z);
    }
    // With deriv 0 the callers may pass null for g and H, as crit_at() does, so nothing below may
    // run.
    if (!deriv)
        return;
    for (int i = 0; i < K; ++i) {
        const double xi = xv(i);
        g[i] += lambda * u * xi / si;
        double* Hi = H + static_cast<std::size_t>(i) * ms;
        const double f = E * u * xi / (si * si);
        // Just the columns from i on are filled; the evaluator hands H to ml_symhess after the
        // last observation.
        for (int j = i; j < K; ++j)
            Hi[j] += f * xv(j);
    }
    // a is the derivative of the log likelihood with respect to si, hence the subtraction from g,
    // which belongs to minus the log likelihood. An uncensored observation has the extra term -1 /
    // si from its log(si).
    double a = -lambda * z / si;
    if (c == 1)
        a -= 1 / si;
    g[K] -= a * u * dfac;
    // The mixed derivative of a coefficient and sigma, stored in column K of the coefficient's
    // row. One differentiation by sigma brings one factor dfac; the diagonal element for sigma
    // brings two. For an uncensored observation with unit weight the latter comes to (3 z^2 - 1) /
    // si^2.
    const double cc = (lambda - E * z) / (si * si);
    for (int i = 0; i < K; ++i)
        H[static_cast<std::size_t>(i) * ms + K] -= xv(i) * cc * u * dfac;
    H[static_cast<std::size_t>(K) * ms + K] -= (((lambda - E * z) * z / si - a) * u / si) * dfac * dfac;
}

// The evaluator handed to the maximizer.
struct evaluator {
    // References, not copies: sp and dd must outlive the evaluator, and a change to them shows in
    // its next call.
    const cnreg_spec& sp;
    const cn_data& dd;
    int nx;  // regressors used (0 for the constant-only model)
    bool cons;
    bool aw;

    // Returns nonzero when a Break ends the pass. A point at which the likelihood can't be
    // computed is not an error: it returns with a missing criterion.
    int operator()(ml_state& st, const double* b, double* crit, double* g, double* H, int deriv) const
    {
        // obsll() adds to the criterion, gradient and Hessian without setting them, so they have
        // to be cleared before the loop.
        ml_zeroderiv(st, crit, g, H, deriv);
        // sigma is the last parameter, so st.k must equal nx + cons + 1 before a call. The negated
        // test also catches a NaN sigma. Stopping here keeps obsll() from dividing by zero or
        // taking the log of a negative number.
        if (!(b[st.k - 1] > 0)) {
            *crit = DS_MISSING;
            return 0;
        }
        for (std::size_t o = 0; o < dd.obs.size(); ++o) {
            if (int rc = brk_poll())
                return rc;
            obsll(sp, dd, o, b, nx, cons, crit, g, H, deriv, aw);
        }
        // An infinite or NaN sum becomes missing, the one value that better() has to recognise as
        // unusable.
        if (!std::isfinite(*crit))
            *crit = DS_MISSING;
        return ml_symhess(st, H, deriv);
    }
};

// The criterion alone. A Break inside the evaluator also comes back as missing, so callers have to
// look at break_rc to tell it from a bad point.
double crit_at(ml_state& st, const evaluator& ev, const std::vector<double>& b)
{
    double c = DS_MISSING;
    if (ev(st, b.data(), &c, nullptr, nullptr, 0))
        return DS_MISSING;
    return c;
}

// A missing or NaN candidate loses, and a usable one beats a missing best, so the search can start
// from a point where the criterion can't be computed.
bool better(double c, double best) { return !reg_missing(c) && (reg_missing(best) || c < best); }

// The line searches that improve the start of the constant-only model
// (b = constant, sigma): along one parameter, the candidates from(f) for
// f = 1, 2, 4, ... while the criterion improves; true when one did.
void start_search(ml_state& st, const evaluator& ev, std::vector<double>& b)
{
    double best = crit_at(st, ev, b);
    // best and b are shared by the walks, so a later walk has to beat what the earlier ones
    // reached. The candidates are measured from the value the parameter had before the walk, not
    // from the last accepted one.
    auto walk = [&](int p, const auto& from) {
        bool moved = false;
        for (double f = 1;; f *= 2) {
            con_pumpinput();
            // What was accepted so far remains in b; fit() tests break_rc after the search and
            // gives up there.
            if (break_rc)
                return moved;
            std::vector<double> tb = b;
            tb[static_cast<std::size_t>(p)] = from(f);
            const double c = crit_at(st, ev, tb);
            if (!better(c, best))
                return moved;
            best = c;
            b = tb;
            moved = true;
        }
    };
    auto constant = [&]() {
        // The step is half the size of the constant. From m = 10 the candidates are 15, 20, 30, 50
        // and so on; if 15 is no improvement, 5, 0, -10 and so on are tried. A constant of 0 gives
        // no scale for a step and is left alone.
        const double m = b[0], h = std::fabs(b[0] / 2);
        if (h == 0)
            return;
        if (!walk(0, [&](double f) { return m + f * h; }))
            walk(0, [&](double f) { return m - f * h; });
    };
    constant();
    // sigma is doubled or halved, so the candidates stay positive as the evaluator demands: from 3
    // they are 6, 12, 24, or, when 6 does not help, 1.5, 0.75.
    const double s = b[1];
    if (!walk(1, [&](double f) { return s * 2 * f; }))
        walk(1, [&](double f) { return s / (2 * f); });
    // The best constant depends on sigma, so it is searched again with steps scaled to its present
    // value.
    constant();
}

std::string abbrev8(const char* name) { return prs_varname_abbrev(name, 8); }

// Categories with a zero count get no line. The label stands on the first line printed, whichever
// category that is, and later lines are indented by its 17 characters.
int summary_lines(const ml_state& st, const cnreg_spec& sp, bool tobit)
{
    const double counts[3] = {sp.n_left, sp.n_unc, sp.n_right};
    const char* kinds[3] = {"  left-", "     un", " right-"};
    bool first = true;
    for (int c = 0; c < 3; ++c) {
        if (counts[c] == 0)
            continue;
        out_textin(OUT_TEXT, first ? "  Obs. summary:  " : out_blanks(17));
        first = false;
        out_textin(OUT_RESULT, nfmt_text("%9.0g", counts[c]));
        // The singular is padded with a blank, so that a following " at y<=0" lines up with the
        // plural lines.
        std::string s = std::string(kinds[c]) + "censored observation" + (counts[c] == 1 ? " " : "s");
        // Limits are shown for tobit alone, since under cnreg the censoring point differs from
        // observation to observation.
        if (tobit && c != 1)
            s += " at " + abbrev8(st.depname) + (c == 0 ? "<=" : ">=") +
                 est_fmttrim("%9.0g", c == 0 ? sp.lower : sp.upper);
        if (int rc = out_textin(OUT_TEXT, s + "\n"))
            return rc;
    }
    return break_rc;
}

// It works entirely from the saved results, so a fresh fit and a replay take the same path.
int display(bool table)
{
    out_classguard og;
    mat_nsguard g(MAT_NS_EST);
    int P = 0;
    const void* p = nobj_find("probit", NOBJ_EST, &P);
    // The record is an ml_state directly followed by a cnreg_spec, as fit() writes it. The size
    // test keeps the two copies below from reading past a shorter record of the same name.
    if (!p || nobj_used(p) < static_cast<int>(sizeof(ml_state) + sizeof(cnreg_spec)))
        return err_msg(301);
    if (P > settings.matsize)
        return err_msg(908);
    ml_state st;
    cnreg_spec sp;
    std::memcpy(&st, p, sizeof st);
    std::memcpy(&sp, static_cast<const char*>(p) + sizeof st, sizeof sp);
    est_getmodelstats();
    if (table && out_quiet < OUT_QUIETLY) {
        est_hdrnobs(st, est_kind == 8 ? "Tobit estimates" : "Censored normal regression");
        est_hdrstats(st);
        est_tabtop();
        est_tabdepvar(st.depname);
        est_tabhead_dfr("Coef.");
        est_tabsep(nullptr);
        if (int rc = est_coefrows(false, 1, 0))
            return rc;
        est_tabbottom();
        out_textin(OUT_TEXT, "\n");
        if (int rc = summary_lines(st, sp, est_kind == 8))
            return rc;
    }
    // This is reached with the table switched off too. cmd_cnreg() treats 430 apart from other
    // codes, because the results are kept and shown although the fit did not converge.
    if (st.code == ML_CONV_MAXITER || st.code == ML_CONV_RIDGE)
        return 430;
    return break_rc;
}

// The fit: start values, the constant-only model, the full model, results.
int fit(ml_state& st, cnreg_spec& sp, cn_data& dd)
{
    const int ms = settings.matsize;
    const bool aw = aweighted();
    const bool fw = est_hasweights() && prs_cmd.wgt_typeeff == prs_fweight;
    sp.n_left = sp.n_unc = sp.n_right = 0;
    double sy = 0, syy = 0;
    for (std::size_t o = 0; o < dd.obs.size(); ++o) {
        // Under aweights an observation still counts as one, since those weights are not numbers
        // of observations.
        const double cnt = fw ? dd.w[o] : 1;
        (dd.cls[o] == 0 ? sp.n_left : dd.cls[o] == 2 ? sp.n_right : sp.n_unc) += cnt;
        // The sums for the start values use uncensored observations alone, because a censored y
        // does not show the underlying value.
        if (dd.cls[o] == 1) {
            sy += dd.w[o] * dd.y[o];
            syy += dd.w[o] * dd.y[o] * dd.y[o];
        }
    }
    // The coefficients, the constant if there is one, and sigma: 3 regressors with a constant give
    // P = 5, and at least 6 observations are then required.
    const int P = dd.nreg + (dd.cons ? 1 : 0) + 1;
    if (st.nobs <= P)
        return err_msg(RC_INSUFFOBS);
    mat_work Hk;
    if (int rc = Hk.alloc())
        return rc;
    std::vector<double> b(static_cast<std::size_t>(ms), 0.0), gv(static_cast<std::size_t>(ms), 0.0);
    const int logsave = st.log;
    if (dd.cons) {
        const double m = sy / sp.n_unc;
        double s = std::sqrt(syy / sp.n_unc - m * m);
        // If the uncensored values of y are equal, or rounding makes the variance negative, the
        // root is zero or NaN. sigma must start positive, so 1 is used.
        if (!(s > 0) || reg_missing(s))
            s = 1;
        std::vector<double> b0 = {m, s};
        evaluator ev0{sp, dd, 0, true, aw};
        // The evaluator finds sigma at b[st.k - 1], so k has to be 2 before the search makes its
        // first call.
        st.k = 2;
        start_search(st, ev0, b0);
        if (break_rc)
            return break_rc;
        b[0] = b0[0];
        b[1] = b0[1];
        // The iteration log is switched off for the constant-only fit and restored right after it,
        // before a failure can return.
        st.log = 0;
        const int rc = ml_maximize(0, st, ev0, b.data(), gv.data(), Hk.get());
        st.log = static_cast<std::uint8_t>(logsave);
        if (rc)
            return rc;
        if (st.code == ML_CONV_MAXITER || st.code == ML_CONV_RIDGE)
            return 9477;
        // The full fit reuses st and overwrites st.ll, so the null model's value has to be taken
        // now.
        st.ll_0 = st.ll;
        const double c0 = b[0], s0 = b[1];
        // The full model starts at the constant-only solution with zero slopes, where its
        // likelihood equals that of the null model. With 2 regressors b starts as 0, 0, c0, s0.
        std::fill(b.begin(), b.end(), 0.0);
        b[static_cast<std::size_t>(dd.nreg)] = c0;
        b[static_cast<std::size_t>(dd.nreg) + 1] = s0;
    } else {
        // Without a constant no null model is fitted, and its log likelihood is reported as
        // missing.
        st.ll_0 = DS_MISSING;
        std::fill(b.begin(), b.end(), 0.0);
        b[static_cast<std::size_t>(dd.nreg)] = syy / sp.n_unc;
    }
    st.k = P;
    evaluator ev{sp, dd, dd.nreg, dd.cons, aw};
    if (int rc = ml_maximize(0, st, ev, b.data(), gv.data(), Hk.get()))
        return rc;
    // The results.
    mat_desc mn;
    // The values are read before res_e_clear() and stored again with the new results. Elements
    // that "mns" does not supply, including the one for sigma, stay missing.
    std::vector<double> mns(static_cast<std::size_t>(P), DS_MISSING);
    if (mat_open("mns", &mn))
        for (int j = 0; j < P - 1 && j < mn.cols; ++j)
            mns[static_cast<std::size_t>(j)] = mat_get(&mn, 0, j);
    res_e_clear();
    if (!mat_storesym("VCE", Hk.get(), 0, P - 1) || !mat_storerow("mns", mns.data(), 0, P - 1) ||
        !mat_storerow("_b", b.data(), 0, P - 1))
        return res_e_fail(true);
    // This names the P - 1 coefficients; the block below adds the name for sigma.
    if (reg_storenames(P - 1, dd.cons))
        return res_e_fail(true);
    {
        // "_se" for sigma.
        int n = 0;
        void* old = nobj_find("varname", NOBJ_EST, &n);
        // Names take 33 bytes apiece, so with P = 3 "_se" goes to offset 66. The old entries are
        // copied out before their object is freed and a longer one is made under the same name.
        std::vector<char> names(static_cast<std::size_t>(33) * P, 0);
        if (old)
            std::memcpy(names.data(), old, static_cast<std::size_t>(33) * (P - 1));
        lex_copyn(names.data() + 33 * (P - 1), "_se", 33);
        if (old)
            nobj_free(old);
        char* vn = static_cast<char*>(nobj_new("varname", NOBJ_EST, P, names.size()));
        if (!vn)
            return res_e_fail(true);
        std::memcpy(vn, names.data(), names.size());
    }
    char* rec = static_cast<char*>(nobj_new("probit", NOBJ_EST, P, sizeof(ml_state) + sizeof(cnreg_spec)));
    if (!rec)
        return res_e_fail(true);
    ml_state saved = st;
    // est_ptr points to the caller's sp, which is gone once the command returns; the saved copy
    // must not keep that address.
    saved.est_ptr = nullptr;
    std::memcpy(rec, &saved, sizeof saved);
    std::memcpy(rec + sizeof saved, &sp, sizeof sp);
    if (int rc = est_postmodel(0, st.nobs, st.ll_0, st.ll, P - 2, st.nobs - (P - 2), DS_MISSING, st.offsetvar)) {
        res_e_fail(true);
        return rc;
    }
    return 0;
}

int estimate(ml_state& st, cnreg_spec& sp)
{
    const int off = st.offsetvar;
    if (int rc = est_marktouse(true, 3, off, 0, sp.censvar))
        return rc;
    // Limits: the sample's extreme values of y for switch-given limits.
    const int yv = prs_vl_var(0);
    // The starting values lie at the opposite ends of the range, so the first observation replaces
    // both.
    double ymin = DS_MISSING, ymax = -DS_MISSING;
    (void)est_forsample<est_poll::none>(prs_cmd.in_first, prs_cmd.in_last, est_state.ycode, [&](int i) {
        const double y = ds_getnum(yv, i);
        ymin = std::fmin(ymin, y);
        ymax = std::fmax(ymax, y);
    });  // no Break poll and a body that never stops it: always 0
    if (!sp.censvar) {
        // A limit given as a number is kept. A bare ll on a sample with y from 2 to 9 becomes 2,
        // and the observations with y = 2 then count as left-censored.
        if (reg_missing(sp.lower) && sp.lower_given)
            sp.lower = ymin;
        if (reg_missing(sp.upper) && sp.upper_given)
            sp.upper = ymax;
    }
    long unc = 0;
    (void)est_forsample<est_poll::none>(prs_cmd.in_first, prs_cmd.in_last, est_state.ycode, [&](int i) {
        if (classify(sp, i, ds_getnum(yv, i)) == 1)
            ++unc;
    });
    // fit() divides by the number of uncensored observations to get its start values, so a sample
    // without them has to stop here.
    if (unc == 0) {
        out_textin(OUT_TEXT, "no uncensored observations\n");
        return RC_NOOBS;
    }
    // This comes before the data are copied, because st.cons and the length of the varlist are
    // read after it to size the model.
    if (int rc = est_rmcoll(1, st, true))
        return rc < 0 ? RC_NOOBS : rc;
    st.zero_converges = 0;
    cn_data dd;
    dd.cons = st.cons != 0;
    // Element 0 of the varlist is the dependent variable, so the regressors are elements 1 to
    // nreg.
    dd.nreg = prs_cmd.vl_count - 1;
    const bool weighted = est_hasweights();
    try {
        (void)est_forsample<est_poll::none>(prs_cmd.in_first, prs_cmd.in_last, est_state.ycode, [&](int i) {
            const double y = ds_getnum(yv, i);
            dd.obs.push_back(i);
            dd.y.push_back(y);
            dd.w.push_back(weighted ? ds_getnum(est_state.wvar, i) : 1.0);
            if (off)
                dd.off.push_back(ds_getnum(off, i));
            dd.cls.push_back(static_cast<unsigned char>(classify(sp, i, y)));
            for (int j = 1; j <= dd.nreg; ++j)
                dd.X.push_back(ds_getnum(prs_vl_var(j), i));
        });
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    // Makes the censoring description reachable through st while the fit runs; fit() clears the
    // pointer in the copy it saves.
    st.est_ptr = &sp;
    if (int rc = fit(st, sp, dd)) {
        est_clear();
        return rc;
    }
    // Set after the fit has succeeded; display() and the replay test in cmd_cnreg() go by this
    // value.
    est_kind = st.model;
    est_tsflag = 0;
    // The first failing store skips those after it, and the results are then cleared as a whole,
    // so no partly filled set remains.
    int rc = 0;
    if (sp.censvar) {
        rc = res_e_macro("censored", var_name(sp.censvar));
    } else {
        if (sp.lower_given)
            rc = res_e_scalar("llopt", sp.lower);
        if (!rc && sp.upper_given)
            rc = res_e_scalar("ulopt", sp.upper);
    }
    if (!rc)
        rc = res_e_macro("predict", "tobit_p");
    if (!rc)
        rc = res_e_macro("crittype", st.crittitle);
    if (!rc)
        rc = res_e_post_cmd(st.model == 8 ? "tobit" : "cnreg", var_name(yv));
    if (rc) {
        est_clear();
        return rc;
    }
    return 0;
}

}  // namespace

// Nonzero tobit selects tobit, zero cnreg. Without a varlist, given stays false and the command
// replays the last results.
int cmd_cnreg(int tobit)
{
    bool given = false;
    if (int rc = reg_startcmd(prs_aweight | prs_fweight, true, false, &given))
        return rc;
    prs_cmdline& c = prs_cmd;
    // A by_state of 0 means no by, and 1 is the first group, so a failure noted by an earlier
    // command is forgotten here.
    if (c.by_state <= 1)
        cnreg_bystate.failed = false;
    const bool table = prs_opt_onoff("coef", 3, 1) != 0;
    if (int rc = prs_opt_level(1))
        return rc;
    ml_state st = ml_newstate();
    cnreg_spec sp{};
    sp.lower = sp.upper = DS_MISSING;
    if (given) {
        st.model = tobit ? 8 : 9;
        prs_wgt_default(prs_aweight, 1);
        st.cons = prs_opt_onoff("constant", 3, 1) ? 1 : 0;
        // With the dependent variable alone, the constant is the one coefficient left, so it may
        // not be suppressed.
        if (c.vl_count < 2 && !st.cons)
            return err_msg(RC_TOOFEWVARS);
        if (int rc = ml_parseopts(st, 4, 3, 4, 2, 2, 3))
            return rc;
        lex_copyn(st.depname, var_name(prs_vl_var(0)), sizeof st.depname);
        if (tobit) {
            double v = 0;
            // ul(#) stores the number; a bare ul sets just the flag and leaves the limit missing
            // for estimate() to fill. ll works the same way.
            if (prs_opt_numbers("ul", 2, &v, 1, true) == 1) {
                sp.upper = v;
                sp.upper_given = 1;
            } else if (prs_opt_find(false, 2, "ul")) {
                sp.upper_given = 1;
            }
            if (prs_opt_numbers("ll", 2, &v, 1, true) == 1) {
                sp.lower = v;
                sp.lower_given = 1;
            } else if (prs_opt_find(false, 2, "ll")) {
                sp.lower_given = 1;
            }
            if (!sp.upper_given && !sp.lower_given) {
                // The option check comes first, so that its error takes precedence over the
                // message about a missing option.
                if (int rc = prs_opt_check())
                    return rc;
                out_classguard g;
                out_textin(OUT_ERROR, "must specify ll() and/or ul()\n");
                return RC_SYNTAX;
            }
        } else {
            int v = 0;
            if (prs_opt_varlist("censored", 3, &v, 1) == 1)
                sp.censvar = v;
            if (!sp.censvar) {
                if (int rc = prs_opt_check())
                    return rc;
                out_classguard g;
                out_textin(OUT_ERROR, "censored() required\n");
                return RC_SYNTAX;
            }
        }
    }
    if (int rc = prs_opt_check())
        return rc;
    if (given) {
        if (int rc = estimate(st, sp)) {
            est_clear();
            return reg_byrc(rc);
        }
    }
    // Replaying needs results of the same command: tobit does not show those of cnreg, nor the
    // reverse.
    if (est_kind != (tobit ? 8 : 9))
        return err_msg(301);
    const int rc = display(table);
    // Failed convergence is remembered and not returned at once, so that the remaining by-groups
    // still run. Error 430 then comes after the last group, or immediately without by.
    if (rc == 430)
        cnreg_bystate.failed = true;
    else if (rc)
        return rc;
    if (cnreg_bystate.failed && (c.by_state == 0 || c.by_lastgroup))
        return err_msg(430);
    return 0;
}
