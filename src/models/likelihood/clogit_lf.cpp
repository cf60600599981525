// _clogit_lf: the conditional logit log likelihood at a coefficient vector
// given as a matrix, for programs of the command language that run their
// own maximization.  It returns ln L in a scalar and, on request, the
// gradient of ln L and minus its Hessian in matrices and the score of every
// observation in a new variable.  It estimates nothing and posts no e().
#include <algorithm>
#include <new>

#include "clogit_private.h"
#include "zanto/platform/break.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/lang/parse.h"

constexpr prs_spec clogit_lf_syntax{
    .varlist = prs_required, .weights = prs_optional, .wgtmask = prs_fweight | prs_iweight, .options = prs_allowed};

namespace {

// Carries the parsed options from the command to clogf_run. An empty name or a zero variable
// number means that the result was not asked for.
struct clogf_request {
    int groupvar = 0;
    int offsetvar = 0;
    int level = 0;  // 0 none, 1 gradient or scores, 2 Hessian
    char lnf[33] = {}, grad[33] = {}, h[33] = {}, beta[33] = {};
    bool sorted = false;
    int scorevar = 0;
};

// Called twice per run: with missing before the work starts and with ln L at the end, so a run
// that fails in between leaves missing in the scalar and not an old value.
int set_lnf(const clogf_request& r, double v)
{
    if (!r.lnf[0])
        return 0;
    return sca_set(r.lnf, &v);
}

// Loads and scans as the estimator does, but asks the scan to leave the estimation sample mark
// alone. Regressors without within-group variance stay in, because column j must keep matching
// element j of the given vector.
int clogf_run(clogf_request& r, const std::vector<double>& b)
{
    const bool fw = est_hasweights() && prs_cmd.wgt_typeeff == prs_fweight;
    clog_data d;
    if (int rc = clog_load(d, r.groupvar, r.offsetvar, r.sorted))
        return rc;
    clog_scan sc;
    if (int rc = clog_groupscan(d, r.groupvar, fw, true, false, sc))
        return rc;
    const int k = d.nx;
    double lnL = sc.ll_0;
    // With neither regressors nor offset, the scan's ll_0 already is the answer.
    if (k > 0 || r.offsetvar) {
        // A width of at least 1 keeps data() and the stride usable in an offset-only call, where k
        // is 0.
        std::vector<double> g(static_cast<std::size_t>(std::max(k, 1)), 0.0),
            H(static_cast<std::size_t>(std::max(k, 1)) * std::max(k, 1), 0.0), s;
        try {
            // Sized after the scan, so s has one entry for each observation of a kept group.
            if (r.scorevar)
                s.assign(d.obs.size(), 0.0);
        } catch (const std::bad_alloc&) {
            return err_msg(RC_NOMEM_OS);
        }
        if (int rc = clog_eval(d, b.data(), r.level, &lnL, g.data(), H.data(), std::max(k, 1),
                               r.scorevar ? s.data() : nullptr))
            return rc;
        mat_nsguard ns(MAT_NS_USER);
        if (r.grad[0] && k > 0) {
            mat_dropname(r.grad, MAT_NS_USER);
            // The gradient goes out as a row vector, 1 by k.
            if (!mat_store(r.grad, MAT_FULL, g.data(), k, 0, 0, 0, k - 1))
                return RC_NOMEM;
        }
        if (r.level >= 2 && r.h[0] && k > 0)
            if (!mat_store(r.h, MAT_SYM, H.data(), k, 0, k - 1, 0, k - 1))
                return RC_NOMEM;
        // d.obs leads each score back to its observation. Those in dropped groups are not visited
        // and keep the missing value set by the command. Without a score request s is empty and
        // nothing is written.
        for (std::size_t e = 0; e < s.size(); ++e)
            ds_putnum(r.scorevar, d.obs[e], s[e]);
    }
    return set_lnf(r, lnL);
}

}  // namespace

int cmd__clogit_lf(int)
{
    res_rclass_begin();
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(clogit_lf_syntax))
        return rc;
    clogf_request r;
    int v = 0;
    if (prs_opt_varlist("group", 2, &v, 1) == 1 || prs_opt_varlist("strata", 2, &v, 1) == 1)
        r.groupvar = v;
    else
        return err_required("group");
    if (prs_opt_varlist("offset", 3, &v, 1) == 1)
        r.offsetvar = v;
    prs_opt_words("lnf", 3, r.lnf, sizeof r.lnf, 1);
    r.sorted = prs_opt_onoff("sorted", 4, 0) != 0;
    const int k = c.vl_count - 1;
    char score[40] = {};
    // beta(), grad(), score() and h() are read only when there are regressors; the first is then
    // required and the others are optional.
    if (k > 0) {
        prs_opt_words("beta", 4, r.beta, sizeof r.beta, 1);
        if (!r.beta[0]) {
            // Checks the remaining options first, so a bad option is reported ahead of the absent
            // beta().
            if (int rc = prs_opt_check())
                return rc;
            return err_invalid("beta()");
        }
        prs_opt_words("grad", 4, r.grad, sizeof r.grad, 1);
        if (r.grad[0])
            r.level = std::max(r.level, 1);
        prs_opt_words("score", 2, score, 33, 1);
        if (score[0])
            r.level = std::max(r.level, 1);
        prs_opt_words("h", 1, r.h, sizeof r.h, 1);
        // Level 2 includes the gradient, so grad() and h() together cost one evaluation.
        if (r.h[0])
            r.level = 2;
    }
    if (int rc = prs_opt_check())
        return rc;
    std::vector<double> b(static_cast<std::size_t>(std::max(k, 1)), 0.0);
    if (k > 0) {
        mat_nsguard ns(MAT_NS_USER);
        mat_desc bd;
        if (int rc = mat_checkname(r.beta, &bd))
            return rc;
        // Elements are taken from row 0 by position, not by name, so the width must equal the
        // number of regressors.
        if (bd.cols != k)
            return out_errline("dimension of beta incorrect\n", RC_CONFORMABILITY);
        for (int j = 0; j < k; ++j)
            b[static_cast<std::size_t>(j)] = mat_get(&bd, 0, j);
    }
    // Names are checked before the first result is written, so a bad one changes no scalar, matrix
    // or variable.
    for (const char* name : {r.lnf, r.grad, r.h})
        if (name[0])
            if (int rc = lex_chkname(name, true))
                return rc;
    if (int rc = set_lnf(r, DS_MISSING))
        return rc;
    // The new variable is the last one, hence ds_nvar(). Filling it with missing first covers
    // observations that clogf_run never reaches.
    if (score[0]) {
        if (int rc = var_add(score, DS_DOUBLE))
            return rc;
        r.scorevar = ds_nvar();
        for (int i = 1; i <= ds_nobs(); ++i)
            ds_putnum(r.scorevar, i, DS_MISSING);
    }
    est_wgtassumed(prs_fweight);
    const int committed = ds_obsarea.nvar_committed;
    if (int rc = est_marktouse(false, 3, r.offsetvar, r.groupvar, 0))
        return reg_byrc(rc);
    if (int rc = clogf_run(r, b))
        return rc;
    if (r.scorevar)
        var_changedsince(std::max(committed, r.scorevar));
    return 0;
}
