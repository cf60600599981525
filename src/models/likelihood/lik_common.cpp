// What the likelihood estimators share: the start of a command, the poll of
// loops over observations, printing helpers, the saved maximizer record and
// the cached estimation sample.
#include <new>

#include "likelihood_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/lang/parse.h"

// Carries a likelihood fit from its typed options to its stored results. The robust options can
// change the weight kind in prs_cmd and so belong before the fit; the sample loader then copies
// the marked observations into parallel vectors, varlist element 0 to y and the rest to X. After
// the fit the maximizer record is saved as raw bytes with any extra bytes behind it, and the
// reader expects that same layout. The Wald test works on copies of the coefficients and variance.
void lik_robustopts(int robust_min, bool* robust, int* clustvar)
{
    prs_cmdline& c = prs_cmd;
    // The kind is saved before pweights are rewritten as aweights below. A later by group gets
    // pweight back from rob_state.bywgt and so takes the same branch, switching robust on again.
    if (c.by_state == 1 || c.by_state == 0)
        rob_state.bywgt = c.wgt_typeeff;
    else
        c.wgt_typeeff = rob_state.bywgt;
    *robust = prs_opt_onoff("robust", robust_min, 0) != 0;
    int v = 0;
    if (prs_opt_varlist("cluster", 2, &v, 1) == 1) {
        *clustvar = v;
        *robust = true;
    }
    if (est_hasweights() && c.wgt_typeeff == prs_pweight) {
        c.wgt_typeeff = prs_aweight;
        *robust = true;
    }
}

int lik_postrobust(int clustvar, int nclust)
{
    int rc = res_e_post_vcetype("Robust");
    if (!rc && clustvar) {
        rc = res_e_post_clustvar(var_name(clustvar));
        if (!rc)
            rc = res_e_post_nclust(nclust);
    }
    return rc;
}

int lik_storestate(const ml_state& st, int len, const void* extra, std::size_t nextra)
{
    if (void* old = nobj_find("probit", NOBJ_EST, nullptr))
        nobj_free(old);
    char* rec = static_cast<char*>(nobj_new("probit", NOBJ_EST, len, sizeof(ml_state) + nextra));
    if (!rec)
        return RC_NOMEM;
    // The record outlives this fit, so the pointer est_ptr is cleared in a copy, and the caller's
    // st keeps its own.
    ml_state saved = st;
    saved.est_ptr = nullptr;
    std::memcpy(rec, &saved, sizeof saved);
    if (nextra)
        std::memcpy(rec + sizeof saved, extra, nextra);
    return 0;
}

bool lik_loadstate(ml_state* st, int* len, void* extra, std::size_t nextra)
{
    int n = 0;
    const char* p = static_cast<const char*>(nobj_find("probit", NOBJ_EST, &n));
    if (!p || nobj_used(p) < static_cast<int>(sizeof(ml_state) + nextra))
        return false;
    std::memcpy(st, p, sizeof *st);
    if (nextra)
        std::memcpy(extra, p + sizeof *st, nextra);
    if (len)
        *len = n;
    return true;
}

int lik_waldtest(int* df, double* chi2, int mode, int k, const std::vector<int>& excluded, const double* b,
                 const double* V)
{
    const int ms = settings.matsize;
    std::vector<double> bw, Vw;
    try {
        bw.assign(b, b + ms);
        Vw.assign(V, V + static_cast<std::size_t>(ms) * ms);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    // The -1 marks the end of the list for reg_wald, which receives a bare pointer and no length.
    std::vector<int> ex(excluded);
    ex.push_back(-1);
    mat_nsguard ns(MAT_NS_EST);
    return reg_wald(df, chi2, mode, k, ex.data(), bw.data(), Vw.data());
}

int lik_loadsample(lik_sample& s, int offsetvar, bool weighted)
{
    const int n = prs_cmd.vl_count;
    s.nx = n - 1;
    s.obs.clear();
    s.X.clear();
    s.y.clear();
    s.w.clear();
    s.off.clear();
    bool ops = false;
    for (int j = 0; j < n; ++j)
        ops = ops || prs_vl_pair(j).op;
    try {
        // Each marked observation appends to all the vectors in step, which keeps index o aligned
        // across them. After a Break or a failed allocation the cache is partly filled and must
        // not be used.
        const int rc = est_forsample<est_poll::sample>(prs_cmd.in_first, prs_cmd.in_last, est_state.ycode, [&](int i) {
            s.obs.push_back(i);
            for (int j = 0; j < n; ++j) {
                const double v = ops && prs_vl_pair(j).op ? prs_vl_value(j, i) : ds_getnum(prs_vl_var(j), i);
                if (j == 0)
                    s.y.push_back(v);
                else
                    s.X.push_back(v);
            }
            s.w.push_back(weighted ? ds_getnum(est_state.wvar, i) : 1.0);
            if (offsetvar)
                s.off.push_back(ds_getnum(offsetvar, i));
        });
        if (rc)
            return rc;
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    return 0;
}
