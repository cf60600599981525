// _clogit: the engine of conditional (fixed-effects) logistic regression
// that the `clogit` program of the command language calls.  It marks the
// sample, drops the groups that carry no information and the regressors that
// do not vary within a kept group, starts from the regression coefficients
// of the collinearity pass when they beat zero, maximizes the conditional
// likelihood and posts and displays the results.  Without a varlist it
// redisplays the last conditional-logit results.
#include <algorithm>
#include <new>

#include "clogit_private.h"
#include "zanto/platform/break.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/lang/parse.h"

namespace {

// Bridges ml_maximize and clog_eval. The maximizer works on a criterion to be made small, so ln L
// and its gradient change sign here, while H passes through unchanged because clog_eval already
// delivers minus the Hessian. d is held by reference and must outlive the evaluator; grad is
// mutable scratch, so the const call can reuse its storage.
struct clog_evaluator {
    const clog_data& d;
    mutable std::vector<double> grad;

    // Any nonzero deriv asks clog_eval for level 2, so gradient and Hessian are computed together.
    // At level 0 neither grad nor H is touched by it. H is addressed with rows settings.matsize
    // wide, not k wide.
    int operator()(ml_state& st, const double* b, double* crit, double* g, double* H, int deriv) const
    {
        ml_zeroderiv(st, crit, g, H, deriv);
        const int k = st.k;
        double lnL = 0;
        grad.assign(static_cast<std::size_t>(std::max(k, 1)), 0.0);
        if (int rc = clog_eval(d, b, deriv ? 2 : 0, &lnL, grad.data(), H, settings.matsize, nullptr))
            return rc;
        *crit = std::isfinite(lnL) ? -lnL : DS_MISSING;
        if (deriv)
            for (int j = 0; j < k; ++j)
                g[j] = -grad[static_cast<std::size_t>(j)];
        return break_rc;
    }
};

// Evaluates at level 0, which lets the derivative arguments be null. An error code and a
// non-finite value both come back as DS_MISSING, so the caller has a single test to make.
double loglik_at(const clog_data& d, const std::vector<double>& b)
{
    double lnL = 0;
    if (clog_eval(d, b.data(), 0, &lnL, nullptr, nullptr, 0, nullptr))
        return DS_MISSING;
    return std::isfinite(lnL) ? lnL : DS_MISSING;
}

// Prints from the stored estimation state and not from the fit's local variables, so one routine
// serves both a fresh fit and a redisplay. It insists on est_kind 6, the value clog_prepare sets
// as its closing step.
int clog_display(bool odds, bool display)
{
    out_classguard og;
    if (est_kind != 6)
        return err_msg(301);
    ml_state st;
    if (!lik_loadstate(&st, nullptr))
        return err_msg(301);
    // Runs ahead of the quiet test, so it takes place even when no table is printed.
    est_getmodelstats();
    if (!display || out_quiet >= OUT_QUIETLY)
        return 0;
    est_hdrnobs(st, "Conditional (fixed-effects) logistic regression");
    if (int rc = est_hdrstats(st))
        return rc;
    est_tabtop();
    est_tabdepvar(st.depname);
    est_tabhead_dfr(odds ? "Odds Ratio" : "Coef.");
    est_tabsep(nullptr);
    if (int rc = est_coefrows(odds, 0, 0))
        return rc;
    return est_tabbottom();
}

// Index, group scan, starting values, maximization and posting.
int clog_prepare(ml_state& st, int groupvar, bool warn)
{
    // Only frequency weights stand for repeated observations; the flag decides how groups and
    // observations are counted, not how the likelihood is weighted.
    const bool fw = est_hasweights() && prs_cmd.wgt_typeeff == prs_fweight;
    clog_data d;
    if (int rc = clog_load(d, groupvar, st.offsetvar, false))
        return rc;
    clog_scan sc;
    if (int rc = clog_groupscan(d, groupvar, fw, warn, true, sc))
        return rc;
    // Regressors without within-group variance leave, the last first.
    {
        out_classguard og;
        // Column j of d.X belongs to varlist slot j + 1, since slot 0 is the outcome. Going from
        // last to first keeps the indexes still to be visited valid after a removal. With varies =
        // {true, false, true}, j = 1 drops column 1, moves slot 3 into slot 2 and cuts vl_count
        // from 4 to 3.
        for (int j = d.nx - 1; j >= 0; --j) {
            if (sc.varies[static_cast<std::size_t>(j)])
                continue;
            if (warn)
                out_textin(OUT_TEXT, std::string("note: ") + var_name(prs_vl_var(j + 1)) +
                                         " omitted due to no within-group variance.\n");
            clog_dropcol(d, j);
            for (int i = j + 1; i + 1 < prs_cmd.vl_count; ++i) {
                ds_vartab.vl_vr[i] = ds_vartab.vl_vr[i + 1];
                prs_vl_setpair(i, prs_vl_pair(i + 1));
            }
            --prs_cmd.vl_count;
        }
        // An offset that is constant in each kept group cancels from the conditional likelihood,
        // so removing it leaves ln L as it was. Clearing st.offsetvar also sends the code below to
        // the regression starting values.
        if (st.offsetvar && !sc.offvaries) {
            if (warn)
                out_textin(OUT_TEXT, std::string("note: offset ") + var_name(st.offsetvar) +
                                         " omitted due to no within-group variance.\n");
            st.offsetvar = 0;
            d.hasoff = false;
            d.off.clear();
        }
    }
    const int k = d.nx;
    st.nobs = static_cast<std::int32_t>(sc.nkept);
    st.k = k;
    st.nregress = k;
    // The caller set cons to 1 for the collinearity pass; a constant cancels within groups, so
    // this model has none.
    st.cons = 0;
    // Starting values: the regression coefficients of the collinearity pass
    // (matched by name) when they beat zero; with an offset, zero.
    std::vector<double> b(static_cast<std::size_t>(settings.matsize), 0.0);
    double ll_0 = sc.ll_0;
    // The scan's ll_0 assumes equal linear predictors. A varying offset breaks that, so ln L at
    // zero coefficients has to be evaluated.
    if (st.offsetvar) {
        ll_0 = loglik_at(d, b);
    } else if (k > 0) {
        mat_nsguard ns(MAT_NS_EST);
        mat_desc bd;
        int n = 0;
        const char* names = static_cast<const char*>(nobj_find("varname", NOBJ_EST, &n));
        if (!mat_open("_b", &bd) || !names)
            return 9000;
        std::vector<double> b1(b);
        for (int j = 0; j < k; ++j) {
            const char* name = var_name(prs_vl_var(j + 1));
            // Names sit in 33-byte slots, one per column of _b. A regressor with no match keeps
            // its zero start.
            for (int c = 0; c < n && c < bd.cols; ++c)
                if (std::strncmp(names + 33 * c, name, 33) == 0)
                    b1[static_cast<std::size_t>(j)] = mat_get(&bd, 0, c);
        }
        const double l1 = loglik_at(d, b1);
        if (!lik_missing(l1) && l1 > ll_0)
            b = b1;
    }
    // Placed after the block above, which still reads _b and varname of the regression from the
    // estimation results.
    res_e_clear();
    mat_work H;
    if (int rc = H.alloc())
        return rc;
    std::vector<double> g(static_cast<std::size_t>(settings.matsize), 0.0);
    clog_evaluator ev{d, {}};
    if (k > 0) {
        if (int rc = ml_maximize(1, st, ev, b.data(), g.data(), H.get()))
            return rc;
    } else {
        // With no regressors there is nothing to maximize: one evaluation gives the criterion, and
        // its sign is turned back for st.ll.
        double c = 0;
        if (int rc = ev(st, b.data(), &c, nullptr, nullptr, 0))
            return rc;
        st.ll = lik_missing(c) ? DS_MISSING : -c;
        st.iterations = 0;
        st.code = ML_CONV_CRIT;
    }
    // N becomes the sum of weight times group size, rounded: a group of 3 with weight 2 counts as
    // 6.
    if (fw)
        st.nobs = static_cast<std::int32_t>(std::floor(sc.wkept + 0.5));
    st.ll_0 = ll_0;
    {
        mat_nsguard ns(MAT_NS_EST);
        std::vector<char> names(static_cast<std::size_t>(33) * std::max(k, 1), 0);
        for (int j = 0; j < k; ++j)
            lex_copyn(names.data() + 33 * j, var_name(prs_vl_var(j + 1)), 33);
        if (!nobj_put("varname", NOBJ_EST, k, names.data(), names.size()))
            return RC_NOMEM;
        if (k > 0 && (!mat_storerow("_b", b.data(), 0, k - 1) || !mat_storesym("VCE", H.get(), 0, k - 1)))
            return RC_NOMEM;
    }
    if (lik_storestate(st, k))
        return RC_NOMEM;
    if (int rc = est_postmodel(0, st.nobs, st.ll_0, st.ll, k, -1, DS_MISSING, st.offsetvar))
        return rc;
    int rc = res_e_macro("group", var_name(groupvar));
    if (!rc)
        rc = res_e_macro("predict", "clogit_p");
    if (!rc)
        rc = res_e_macro("crittype", st.crittitle);
    if (!rc)
        rc = res_e_post_cmdvar("clogit", prs_vl_var(0));
    if (rc)
        return rc;
    // Reached only when every store and macro above succeeded.
    est_kind = 6;
    est_tsflag = 0;
    return break_rc;
}

}  // namespace

int cmd__clogit(int)
{
    bool given = false;
    if (int rc = reg_startcmd(prs_fweight | prs_iweight, true, false, &given))
        return rc;
    const bool warn = prs_opt_onoff("warn", 4, 1) != 0;
    const bool odds = prs_opt_onoff("or", 2, 0) != 0;
    if (int rc = prs_opt_level(1))
        return rc;
    ml_state st = ml_newstate();
    int groupvar = 0;
    // A model needs group() or its synonym strata(), tried in that order; a redisplay needs
    // neither.
    if (given) {
        st.model = 6;
        int v = 0;
        if (prs_opt_varlist("group", 2, &v, 1) == 1 || prs_opt_varlist("strata", 2, &v, 1) == 1)
            groupvar = v;
        else
            return err_required("group");
        st.log = 1;
        if (int rc = ml_parseopts(st, 4, 3, 4, 2, 2, 3))
            return rc;
    }
    const bool display = prs_opt_onoff("display", 7, 1) != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (!given)
        return clog_display(odds, display);
    est_wgtassumed(prs_fweight);
    // Stays armed through every early return below and is disarmed only after clog_prepare
    // succeeds.
    lik_failguard fail;
    if (int rc = est_marktouse(true, 3, st.offsetvar, groupvar, 0))
        return reg_byrc(rc);
    st.cons = 1;
    if (int rc = est_rmcoll(1, st, true))
        return reg_byrc(rc);
    if (int rc = clog_prepare(st, groupvar, warn))
        return reg_byrc(rc == RC_NOMEM ? res_e_fail(true) : rc);
    fail.armed = false;
    return clog_display(odds, display);
}
