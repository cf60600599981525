// The Newton-Raphson maximizer shared by the built-in likelihood estimators:
// option parsing, the evaluator helpers, and the iteration loop with step
// halving, the convergence tests, ridge mode and the iteration log.
//
// The criterion is minus the log likelihood and is minimised; H is inverted
// in place by sweeping, so on return it holds the variance matrix.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

namespace {

constexpr double kWorse = 1e-12;  // relative worsening that triggers step halving
// After 50 halvings the trial step is 2^-50, about 9e-16 of the full Newton step.
constexpr int kMaxHalvings = 50;

// A criterion that is not finite, or not below ".", becomes ".".
double fixmiss(double c) { return std::isfinite(c) && c < DS_MISSING ? c : DS_MISSING; }

// With old = 1000 the criterion must rise by more than 1e-9 to count as worse, so rounding noise
// does not start halving. Two missing criteria are not worse than each other.
bool worse(double crit, double old)
{
    // A missing criterion at the new point is worse than any finite one.
    if (est_missing(crit))
        return !est_missing(old);
    return crit - old > kWorse * std::fabs(old);
}

// Every relative change |step| / (|b| + 0.001) within tol (a ratio that is
// not a number passes).
bool within_tol(const double* step, const double* b, double scale, int k, double tol)
{
    // The 0.001 keeps the ratio finite at b = 0, where a tolerance of 1e-4 accepts steps up to
    // 1e-7.
    for (int i = 0; i < k; ++i) {
        const double r = std::fabs(scale * step[i]) / (std::fabs(b[i]) + 0.001);
        if (r > tol)
            return false;
    }
    return true;
}

// Only the ridge variant, used when mode is 0, is followed by the sweep_ridged check at the end of
// ml_maximize.
int invert(int mode, double* H, int k)
{
    return mode ? mat_sweepinv(H, 0, k - 1, -1) : mat_sweepinv_ridge(H, 0, k - 1, -1);
}

int log_line(const ml_state& st, int it, double crit)
{
    out_classguard g;
    char head[32];
    std::snprintf(head, sizeof head, "Iteration %d:", it);
    // "Iteration 0:" has 12 characters and gets 3 blanks, so titles line up in column 15; longer
    // heads still get one blank.
    const int pad = std::max(1, 15 - static_cast<int>(std::strlen(head)));
    out_textin(OUT_TEXT, std::string(head) + std::string(static_cast<std::size_t>(pad), ' ') + st.crittitle + " = ");
    // The sign is turned back to show the log likelihood. A missing criterion is passed as it is,
    // since its negation would no longer print as ".".
    out_textin(OUT_RESULT, nfmt_text("%10.0g", est_missing(crit) ? DS_MISSING : -crit));
    return out_nl();
}

int trace_params(const ml_state& st, const double* b)
{
    out_classguard g(OUT_RESULT);
    for (int i = 0; i < st.k; ++i) {
        out_text(std::string(i % 5 == 0 ? 12 : 2, ' ') + nfmt_text("%9.0g", b[i]));
        if (i % 5 == 4)
            out_nl();
    }
    return out_nl();
}

}  // namespace

ml_state ml_newstate()
{
    // Clearing the whole struct makes 0 the default of each field not set below.
    ml_state st;
    std::memset(&st, 0, sizeof st);
    st.ll = DS_MISSING;
    st.ll_0 = DS_MISSING;
    st.tol = 1e-4;
    st.ltol = 0;
    st.maxiter = 16000;
    st.log = 1;
    lex_copyn(st.crittitle, "log likelihood", sizeof st.crittitle);
    return st;
}

int ml_tolopt(const char* name, int min, double deflt, double* value, std::uint8_t* given)
{
    double v = 0;
    if (prs_opt_numbers(name, min, &v, 1, true) != 1) {
        *value = deflt;
        *given = 0;
        return 0;
    }
    // Stated as a negated range so that a value that is not a number is refused too. On refusal
    // neither *value nor *given is changed.
    if (!(v >= 0 && v <= 0.1))
        return out_errline(std::string(name) + " must be between 0 and .1\n", RC_SYNTAX);
    *value = v;
    *given = 1;
    return 0;
}

int ml_parseopts(ml_state& st, int ab_iterate, int ab_tolerance, int ab_ltolerance, int ab_trace, int ab_log,
                 int ab_offset)
{
    const int it = prs_opt_int("iterate", ab_iterate, 16000);
    if (int rc = prs_check_irange("iterate", it, 0, 16000))
        return rc;
    st.maxiter = it;
    if (int rc = ml_tolopt("tolerance", ab_tolerance, 1e-4, &st.tol, &st.tol_given))
        return rc;
    if (int rc = ml_tolopt("ltolerance", ab_ltolerance, 0, &st.ltol, &st.ltol_given))
        return rc;
    st.trace = prs_opt_onoff("trace", ab_trace, 0) ? 1 : 0;
    // trace turns the log on even when it was switched off, because ml_maximize prints the
    // parameters only inside its log branch.
    st.log = (prs_opt_onoff("log", ab_log, st.log) || st.trace) ? 1 : 0;
    st.offsetvar = 0;
    // An ab_offset of 0 means the caller has no offset option, so it is not looked up.
    if (ab_offset) {
        int v = 0;
        if (prs_opt_varlist("offset", ab_offset, &v, 1) == 1)
            st.offsetvar = v;
    }
    char title[40];
    prs_opt_words("crittype", 8, title, 32, 100);
    if (title[0]) {
        lex_copyn(st.crittitle, title, sizeof st.crittitle);
        st.crit_given = 1;
    } else {
        lex_copyn(st.crittitle, "log likelihood", sizeof st.crittitle);
        st.crit_given = 0;
    }
    return 0;
}

void ml_pseudoll(char* title, bool robust, bool crit_given)
{
    // A title the user gave with crittype() is kept.
    if (robust && !crit_given)
        lex_copyn(title, "log pseudolikelihood", 33);
}

void ml_zeroderiv(ml_state& st, double* crit, double* g, double* H, int deriv)
{
    std::memset(st.n_by_outcome_sign, 0, sizeof st.n_by_outcome_sign);
    std::memset(st.n_determined, 0, sizeof st.n_determined);
    if (st.weighted) {
        std::memset(st.w_by_outcome_sign, 0, sizeof st.w_by_outcome_sign);
        std::memset(st.w_determined, 0, sizeof st.w_determined);
    }
    *crit = 0;
    if (!deriv)
        return;
    const int m = settings.matsize;
    for (int i = 0; i < st.k; ++i) {
        g[i] = 0;
        // deriv 2 clears the full k x k block; other nonzero values clear only the upper triangle,
        // which ml_symhess later mirrors. Rows are matsize apart, not k.
        for (int j = deriv == 2 ? 0 : i; j < st.k; ++j)
            H[i * m + j] = 0;
    }
}

// Evaluators that add up only the upper triangle need this before H is inverted. The result is the
// Break code, so an evaluator can return it directly.
int ml_symhess(ml_state& st, double* H, int deriv)
{
    if (deriv) {
        const int m = settings.matsize;
        for (int i = 0; i < st.k; ++i)
            for (int j = i + 1; j < st.k; ++j)
                H[j * m + i] = H[i * m + j];
    }
    return break_rc;
}

// Returns 1 when the observation is to be added to the sums and 0 when it is to be skipped. With a
// ycode of 0 none of the outputs is set.
int ml_obsxb(ml_state& st, const double* b, int obs, double limit, int* y, double* x, double* xb, double* w)
{
    const int code = ds_getlong(est_state.ycode, obs);
    if (code == 0)
        return 0;
    *y = code - 1;
    // Position 0 of the varlist is not a regressor. With n = 3, variables 1 and 2 fill x[0] and
    // x[1], and the constant takes x[2].
    const int n = prs_cmd.vl_count;
    double sum = 0;
    for (int i = 1; i < n; ++i) {
        const prs_tspair p = prs_vl_pair(i);
        x[i - 1] = p.op ? prs_vl_value(i, obs) : ds_getnum(prs_vl_var(i), obs);
        sum += x[i - 1] * b[i - 1];
    }
    if (st.cons) {
        x[n - 1] = 1;
        sum += b[n - 1];
    }
    if (st.offsetvar)
        sum += ds_getnum(st.offsetvar, obs);
    const int sign = (sum >= 0 || std::isnan(sum)) ? 1 : 0;
    const int yi = *y ? 1 : 0;
    st.n_by_outcome_sign[yi][sign] += 1;
    *w = 1;
    if (st.weighted) {
        *w = ds_getnum(est_state.wvar, obs);
        st.w_by_outcome_sign[yi][sign] += *w;
    }
    *xb = sum;
    if (std::fabs(sum) <= limit)
        return 1;
    // Beyond the limit, an index whose sign agrees with the outcome is only counted as determined.
    // With limit 30 and sum 35, y = 1 is skipped, while y = 0 goes on with xb cut to 30.
    if (sign == yi) {
        st.n_determined[sign] += 1;
        if (st.weighted)
            st.w_determined[sign] += *w;
        return 0;
    }
    *xb = sum < 0 ? -limit : limit;
    return 1;
}

// Each pass inverts H, steps b by minus H times g, re-evaluates and halves the step while the
// criterion is worse. b must hold starting values on entry; b, g and H are overwritten even when
// an error code is returned.
int ml_maximize(int mode, ml_state& st, const ml_evaluator& eval, double* b, double* g, double* H)
{
    const int k = st.k;
    const int m = settings.matsize;
    std::vector<double> s, b0;
    try {
        s.assign(static_cast<std::size_t>(m), 0.0);
        b0.assign(static_cast<std::size_t>(m), 0.0);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    double crit = 0;
    if (int rc = eval(st, b, &crit, g, H, 1))
        return rc;
    crit = fixmiss(crit);
    int code = 0, it = -1, halvings = 0;
    // True while H holds the inverse, false while it holds the evaluator's Hessian. Each
    // evaluation must reset it, since the sweep works in place and must run once per Hessian.
    bool fresh = false;
    for (;;) {
        const double crit_old = crit;
        ++it;
        halvings = 0;
        if (st.log) {
            log_line(st, it, crit);
            if (st.trace)
                trace_params(st, b);
            if (int rc = brk_pollnow())
                return rc;
            out_flush();
        }
        if (int rc = invert(mode, H, k))
            return rc;
        fresh = true;
        // The Newton step.
        for (int i = 0; i < k; ++i) {
            double sum = 0;
            const double* Hi = H + static_cast<std::size_t>(i) * m;
            for (int j = 0; j < k; ++j)
                sum += Hi[j] * g[j];
            s[i] = sum;
        }
        for (int i = 0; i < k; ++i) {
            // The starting point is saved before the step because each halving restarts from it.
            b0[i] = b[i];
            b[i] -= s[i];
        }
        // A step this small is accepted without another evaluation, so crit and H still belong to
        // b0.
        if (within_tol(s.data(), b, 1, k, st.tol)) {
            code = ML_CONV_PARAM;
            break;
        }
        if (int rc = eval(st, b, &crit, g, H, 1))
            return rc;
        crit = fixmiss(crit);
        fresh = false;
        if (worse(crit, crit_old)) {
            double h = 1;
            for (;;) {
                // Giving up leaves halvings at 51, which the convergence tests below turn into
                // ML_CONV_CRIT.
                if (++halvings > kMaxHalvings)
                    break;
                h /= 2;
                for (int i = 0; i < k; ++i)
                    b[i] = b0[i] - h * s[i];
                if (within_tol(s.data(), b, h, k, st.tol)) {
                    if (int rc = invert(mode, H, k))
                        return rc;
                    fresh = true;
                    break;
                }
                if (int rc = eval(st, b, &crit, g, H, 1))
                    return rc;
                crit = fixmiss(crit);
                fresh = false;
                if (!worse(crit, crit_old))
                    break;
            }
            // s becomes the move really made, for the last tolerance test. Its sign is now
            // reversed, which within_tol ignores.
            for (int i = 0; i < k; ++i)
                s[i] = b[i] - b0[i];
        }
        // Convergence.
        if (st.zero_converges && crit == 0)
            code = ML_CONV_CRIT;
        else if (crit <= crit_old && crit_old - crit <= st.ltol * std::fabs(crit_old))
            code = ML_CONV_CRIT;
        else if (it >= st.maxiter)
            code = ML_CONV_MAXITER;
        else if (halvings >= kMaxHalvings)
            code = ML_CONV_CRIT;
        else if (within_tol(s.data(), b, 1, k, st.tol))
            code = ML_CONV_PARAM;
        // The first test that holds sets the code. With ltol 0 the criterion test needs an exactly
        // unchanged value, and with maxiter 0 one step is still taken.
        if (code)
            break;
    }
    if (!fresh)
        if (int rc = invert(mode, H, k))
            return rc;
    // A ridged inversion overrides whichever code ended the loop, and the variances on the
    // diagonal are set to 0.
    if (!mode && mat_state.sweep_ridged) {
        code = ML_CONV_RIDGE;
        for (int i = 0; i < k; ++i)
            H[static_cast<std::size_t>(i) * m + i] = 0;
    }
    // The count starts at 0, so stopping in the first pass reports 0 iterations.
    st.iterations = it;
    st.code = static_cast<std::uint8_t>(code);
    st.ll = est_missing(crit) ? DS_MISSING : -crit;
    con_pollmessages();
    return break_rc;
}
