// _huber: replaces the variance of the current linear-model results by the
// Huber/White sandwich (X'DX)^-1 (sum_c q_c q_c' / d_c) (X'DX)^-1 built from
// two variables the caller computes per observation: the score s1 (first
// derivative of the log likelihood with respect to the linear predictor) and
// the weight s2 (its negative second derivative), q_c summing w s1 x over
// the observations of cluster c (runs of equal group() values in the
// current order; each observation alone without group()).  No finite-sample
// factor is applied.  Typed without a varlist it redisplays its results.
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_robust.h"
#include "zanto/expr/expr.h"
#include "zanto/lang/macros.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

// Either redisplays the current results or recomputes their variance from the two variables typed.
// The recompute path resolves each coefficient name to a variable, makes one pass over the in
// range to accumulate two lower triangles (the weighted cross products and the summed cluster
// scores), then combines them through the stored matrices r1, ir2 and r2ir1r2i. The product
// replaces VCE, and the regress record is rewritten to match it. est_kind is set near the end, so
// that a later call without variables is recognised as a redisplay.
constexpr prs_spec huber_syntax{.weights = prs_optional, .wgtmask = prs_allweights, .options = prs_allowed};

namespace {

constexpr int kHuberKind = 12;

// An empty first character in either buffer means the option was not typed, which is why both
// start zeroed.
struct huber_opts {
    char eform[16] = {};
    char group[40] = {};  // as typed
};

int display(const huber_opts& o)
{
    if (out_quiet >= OUT_QUIETLY)
        return break_rc;
    // The record is looked up again instead of being passed in, so the table shows what is stored,
    // both on redisplay and right after a computation.
    const reg_model* rec = static_cast<const reg_model*>(nobj_lookup("regress", NOBJ_EST));
    if (!rec || nobj_used(rec) < static_cast<int>(sizeof(reg_model)))
        return err_msg(301);
    out_classguard g;
    if (o.group[0]) {
        out_textin(OUT_TEXT, std::string("Grouping variable: ") + o.group + "\n");
    }
    if (break_rc)
        return break_rc;
    // Any eform() text does two jobs: it switches the coefficient rows to their eform style and
    // replaces "Coef." as the column heading.
    const bool ef = o.eform[0] != '\0';
    est_tabtop();
    est_tabdepvar(rec->depname);
    est_tabhead_df(rec->df_r, ef ? o.eform : "Coef.");
    est_tabsep(nullptr);
    if (int rc = est_coefrows_df(ef, 0, rec->df_r, 0))
        return rc;
    return est_tabbottom();
}

// Whether the group value of observation a equals that of b.
bool same_group(int gv, int a, int b)
{
    if (ds_isstrtype(var_type(gv))) {
        char x[DS_STRMAX + 1], y[DS_STRMAX + 1];
        return std::strcmp(ds_getstr(gv, a, x), ds_getstr(gv, b, y)) == 0;
    }
    return ds_getnum(gv, a) == ds_getnum(gv, b);
}

// An empty string counts as missing, like a numeric missing value. Such an observation adds
// nothing to the sums, yet it still takes part in the comparisons that start and end runs.
bool group_missing(int gv, int i)
{
    if (ds_isstrtype(var_type(gv))) {
        char x[DS_STRMAX + 1];
        return ds_getstr(gv, i, x)[0] == '\0';
    }
    return est_missing(ds_getnum(gv, i));
}

}  // namespace

int cmd__huber(int)
{
    res_r_clear();
    const int kind = est_kind;
    const reg_model* recp = static_cast<const reg_model*>(nobj_lookup("regress", NOBJ_EST));
    const bool ours = kind == kHuberKind;
    if (est_tsflag || !recp || nobj_used(recp) < static_cast<int>(sizeof(reg_model)) ||
        !(kind == 1 || kind == 11 || kind == 20 || ours) || recp->depts[0])
        return err_msg(301);
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(huber_syntax))
        return rc;
    if (int rc = prs_opt_level(1))
        return rc;
    huber_opts o;
    prs_opt_words("eform", 2, o.eform, 10, 1);
    prs_opt_words("group", 1, o.group, 33, 1);
    int gv = 0;
    // gv stays 0 without group(), and the loop below uses it as the flag for clustering. A
    // negative lookup result is a negated return code.
    if (o.group[0]) {
        gv = prs_varname_find(o.group);
        if (gv < 0)
            return -gv;
    }
    const bool given = c.vl_given && c.vl_count > 0;
    reg_model rec;
    // The changes are made on a copy, so the stored record keeps its old contents until the new
    // VCE has been stored. The size test above guarantees that there are enough bytes to copy.
    std::memcpy(&rec, recp, sizeof rec);
    if (given) {
        char dep[40];
        prs_opt_words("depname", 3, dep, 33, 1);
        if (dep[0])
            lex_copyn(rec.depname, dep, sizeof rec.depname);
        if (c.vl_count < 2)
            return err_msg(RC_TOOFEWVARS);
        if (c.vl_count > 2)
            return err_msg(RC_TOOMANYVARS);
    }
    if (int rc = prs_opt_check())
        return rc;
    if (!given) {
        if (!ours)
            return err_msg(RC_NOMEM);
        return display(o);
    }
    const int yvar = varname_lookup(rec.depname, 1, true);
    if (yvar < 0)
        return -yvar;
    est_wgtassumed(prs_pweight);
    const bool weighted = est_hasweights();
    const bool fw = weighted && c.wgt_typeeff == prs_fweight;
    const int s1v = prs_vl_var(0), s2v = prs_vl_var(1);

    mat_nsguard g(MAT_NS_EST);
    mat_desc bd, vd;
    if (!mat_open("_b", &bd) || !mat_open("VCE", &vd))
        return err_msg(301);
    const int k = bd.cols;
    const int ms = settings.matsize;
    // The work matrix Wa is addressed with a row stride of ms, so k must not exceed it.
    if (k > ms)
        return err_msg(908);
    int nn = 0;
    const char* names = static_cast<const char*>(nobj_find("varname", NOBJ_EST, &nn));
    if (!names || nn < k || nobj_used(names) < 33 * k)
        return err_msg(RC_NOMEM);
    // The column variables: -1 the constant, 0 a dropped coefficient.
    std::vector<int> cols(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) {
        char name[33];
        lex_copyn(name, names + 33 * j, sizeof name);
        // A zero variance marks a dropped coefficient. It is tested before the name is looked up,
        // so a dropped variable need not exist in the data any more. Its x is 0 throughout, which
        // leaves its row and column of both sums at zero.
        if (j < vd.rows && mat_get(&vd, j, j) == 0) {
            cols[j] = 0;
        } else if (std::strcmp(name, "_cons") == 0) {
            cols[j] = -1;
        } else {
            const int v = var_find(name);
            if (v <= 0)
                return err_varnotfound(name);
            cols[j] = v;
        }
    }
    std::vector<double> meat, xdx, q, x, xsum;
    mat_work Wk;
    if (int rc = Wk.alloc())
        return rc;
    try {
        meat.assign(static_cast<std::size_t>(k) * k, 0.0);
        xdx.assign(static_cast<std::size_t>(k) * k, 0.0);
        q.assign(static_cast<std::size_t>(k), 0.0);
        x.assign(static_cast<std::size_t>(k), 0.0);
        xsum.assign(static_cast<std::size_t>(k), 0.0);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    expr_code* wexp = weighted ? &prs_expcode() : nullptr;
    double W = 0, a = 0, sumwy = 0;
    bool any = false;
    const int first = c.in_first, last = c.in_last;
    prs_ifahead ahead;  // the `if` test evaluated ahead (the loop writes no data)
    for (int i = first; i <= last; ++i) {
        if (int rc = brk_poll())
            return rc;
        // Only neighbours are compared: group values 1 1 2 1 form three clusters, not two, so the
        // data must already be in group order. The test on first also keeps i - 1 inside the
        // range.
        const bool newclust = i == first || (gv ? !same_group(gv, i - 1, i) : true);
        if (newclust) {
            std::fill(q.begin(), q.end(), 0.0);
            a = 0;
            any = false;
        }
        const double s1 = ds_getnum(s1v, i), s2 = ds_getnum(s2v, i), y = ds_getnum(yvar, i);
        const double w = weighted ? expr_evalnum(wexp, i) : 1;
        bool in = !est_missing(s1) && !est_missing(s2) && !est_missing(y) && !est_missing(w) && w > 0 &&
                  !(gv && group_missing(gv, i)) && prs_ifobs(i);
        for (int j = 0; in && j < k; ++j) {
            x[j] = cols[j] > 0 ? ds_getnum(cols[j], i) : cols[j] < 0 ? 1.0 : 0.0;
            if (est_missing(x[j]))
                in = false;
        }
        if (in) {
            const double v = s1 * w, u = s2 * w;
            W += w;
            a += w;
            // Only the lower triangle of xdx is accumulated here; it is mirrored after the loop.
            for (int j = 0; j < k; ++j) {
                q[j] += v * x[j];
                xsum[j] += w * x[j];
                const double ux = u * x[j];
                for (int l = 0; l <= j; ++l)
                    xdx[static_cast<std::size_t>(j) * k + l] += ux * x[l];
            }
            sumwy += w * y;
            any = true;
        }
        const bool endclust = i == last || (gv ? !same_group(gv, i, i + 1) : true);
        // A run whose observations were all excluded is skipped. Under frequency weights without
        // group() its a would be 0 and the division 0/0.
        if (endclust && any) {
            // A frequency weight of 3 stands for three separate observations. Here q is 3 s1 x, so
            // qq'/3 gives 3 s1^2 xx', the sum of three single contributions. With group() the
            // copies belong to one cluster and the divisor stays 1.
            const double d = fw && !gv ? a : 1;
            for (int j = 0; j < k; ++j)
                for (int l = 0; l <= j; ++l)
                    meat[static_cast<std::size_t>(j) * k + l] += q[j] * q[l] / d;
        }
    }
    double* Wa = Wk.get();
    for (int j = 0; j < k; ++j)
        for (int l = 0; l <= j; ++l) {
            meat[static_cast<std::size_t>(l) * k + j] = meat[static_cast<std::size_t>(j) * k + l];
            Wa[static_cast<std::size_t>(j) * ms + l] = Wa[static_cast<std::size_t>(l) * ms + j] =
                xdx[static_cast<std::size_t>(j) * k + l];
        }
    if (!mat_store("r1", MAT_SYM, meat.data(), k, 0, k - 1, 0, k - 1))
        return res_e_fail(true);
    if (int rc = mat_sweepinv(Wa, 0, k - 1, rec.hascons ? k - 1 : -1))
        return rc;
    if (!mat_storesym("ir2", Wa, 0, k - 1))
        return res_e_fail(true);
    // Inverse times meat, then times the inverse again. The inverse must already be stored as ir2,
    // because Wa is handed over here as work space.
    if (int rc = mat_xprod("r2ir1r2i", "ir2", "r1", 0, Wa))
        return rc;
    if (int rc = mat_xprod("r2ir1r2i", "r2ir1r2i", "ir2", 0, Wa))
        return rc;
    mat_desc sw;
    if (!mat_open("r2ir1r2i", &sw))
        return res_e_fail(true);
    std::vector<double> Vh(static_cast<std::size_t>(k) * k);
    mat_copyout(&sw, Vh.data());
    for (int j = 0; j < k; ++j)
        for (int l = 0; l < j; ++l) {
            // Rounding in the two products can leave mirrored entries slightly different, so they
            // are averaged before being stored as a symmetric matrix.
            const double m = 0.5 * (Vh[static_cast<std::size_t>(j) * k + l] + Vh[static_cast<std::size_t>(l) * k + j]);
            Vh[static_cast<std::size_t>(j) * k + l] = Vh[static_cast<std::size_t>(l) * k + j] = m;
        }
    if (!mat_store("VCE", MAT_SYM, Vh.data(), k, 0, k - 1, 0, k - 1))
        return res_e_fail(true);
    // VCE now holds the full variance, so the scale becomes 1. The residual sum of squares is set
    // to agree: with N 74 and rank 3 it is 71, and 71/71 is 1.
    rec.s2 = 1;
    rec.rss = rec.N - rec.rank;
    rec.sum_y = sumwy;
    std::memcpy(nobj_lookup("regress", NOBJ_EST), &rec, sizeof rec);
    // Turns the weighted sums into regressor means, or missing values when no observation was
    // used.
    for (int j = 0; j < k; ++j)
        xsum[j] = W > 0 ? xsum[j] / W : DS_MISSING;
    if (!mat_storerow("mns", xsum.data(), 0, k - 1))
        return res_e_fail(true);
    // The old e() results are cleared only here, after the matrices and the record have been
    // replaced.
    res_e_clear_fast();
    mac_drop("S_E_depv");
    mac_drop("S_E_cmd");
    if (int rc = res_e_post_cmd("_huber", rec.depname))
        return rc;
    est_kind = kHuberKind;
    est_tsflag = 0;
    return display(o);
}
