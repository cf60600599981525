// The subcommands of matrix that turn variables into moment matrices in one
// pass over the sample: `accum` (X'X, optionally about the means, with the
// means), `vecaccum` (y'X), `glsaccum` (the sum over groups of X_g' W_g X_g,
// W_g picked from a symmetric matrix by a row variable) and `opaccum` (the
// sum over groups of X_g' e_g e_g' X_g).  Rows and columns are named after
// the variables (with their time-series operators) and "_cons" last; r(N)
// and where weights matter r(sum_w) are left behind.  The target is
// replaced only after the whole accumulation has succeeded.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "matrix_cmd.h"
#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/estimation/estimation.h"
#include "zanto/estimation/moments.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {


// The common head of the four lines: target, "=", then the standard syntax.
struct accum_line {
    std::string target;
    int nvars = 0;
    bool constant = true;
    bool weighted = false;
    int wtype = 0;
};

int parse_head(accum_line& L, unsigned char wgtmask)
{
    L.target = tok_next(tok_delims_std);
    if (int rc = mat_checkdefname(L.target))
        return rc;
    if (int rc = tok_expect('='))
        return rc;
    if (int rc = prs_standard({.tsops = prs_allowed,
                               .weights = wgtmask ? prs_optional : prs_notallowed,
                               .wgtmask = wgtmask,
                               .options = prs_allowed}))
        return rc;
    // A varlist left out means no variables, not all of them.
    L.nvars = prs_cmd.vl_given ? prs_cmd.vl_count : 0;
    if (!prs_cmd.vl_given)
        prs_cmd.vl_count = 0;
    return 0;
}

// After the command's own options: the constant, the default weight type
// (analytic, with its note), the check of what is left, and the varlist.
int finish_head(accum_line& L)
{
    L.constant = prs_opt_onoff("constant", 1, 1) != 0;
    if (prs_cmd.exp_given)
        prs_wgt_default(prs_aweight, 1);
    if (int rc = prs_opt_check())
        return rc;
    L.weighted = prs_cmd.exp_given != 0;
    L.wtype = prs_cmd.wgt_typeeff;
    for (int i = 0; i < L.nvars; ++i) {
        const int v = prs_vl_var(i);
        if (v < 1 || ds_isstrtype(var_type(v)))
            return err_msg(RC_TYPEMISMATCH);
    }
    return 0;
}

// The stripe entry of varlist element i: operator and base variable.
mat_stripe element_name(int i)
{
    const prs_tsop* op = prs_vl_tsop(i);
    const int base = op ? prs_vl_basevar(i) : prs_vl_var(i);
    return mat_stripe_make(nullptr, op ? prs_tsop_text(op, false) : nullptr, var_name(base));
}

// Names of elements first .. nvars - 1, and "_cons" with the constant.
std::vector<mat_stripe> names_of(int first, int nvars, bool constant)
{
    std::vector<mat_stripe> v;
    for (int i = first; i < nvars; ++i)
        v.push_back(element_name(i));
    if (constant)
        v.push_back(mat_stripe_make(nullptr, nullptr, "_cons"));
    return v;
}

// Clears r() again unless the command succeeded.
struct rclear_on_failure {
    bool ok = false;
    ~rclear_on_failure()
    {
        if (!ok)
            res_r_clear();
    }
};

void setresult(const char* name, int slot, double value)
{
    res_r_scalar(name, value);
    res_store.oldres[slot] = value;
}

// Stores the k x k block of work (rows and columns from i0, row stride
// stride) symmetric as "<mat1>" with the given names and moves it to the
// target.
int store_named(const accum_line& L, double* work, int stride, int i0, int k, const std::vector<mat_stripe>& names)
{
    for (int i = 0; i < k; ++i)
        for (int j = 0; j <= i; ++j) {
            double& x = work[static_cast<std::size_t>(i0 + i) * stride + i0 + j];
            if (!std::isfinite(x))
                x = MAT_MISSING;
        }
    mat_state.curns = MAT_NS_USER;
    if (!mat_store("<mat1>", MAT_SYM, work, stride, i0, i0 + k - 1, i0, i0 + k - 1))
        return RC_NOMEM;
    if (int rc = mat_setnames("m<mat1>", names, names))
        return rc;
    mat_replace(L.target.c_str(), "<mat1>");
    return 0;
}

// An option holding one word: true when it was given.
bool word_option(const char* name, int min, char* buf, std::size_t size)
{
    prs_opt_words(name, min, buf, size, 1);
    return prs_cmd.opts.last_found != 0;
}

// group(): a variable, the first of the current sort order.
int group_option(int* gv)
{
    char buf[200];
    if (!word_option("group", 2, buf, sizeof buf)) {
        *gv = 0;
        return 0;
    }
    const int v = varname_lookup(buf, 1, !settings.varabbrev);
    if (v < 0)
        return -v;
    *gv = v;
    return 0;
}

int check_sorted(int gv)
{
    if (!ds_vartab.srt || ds_vartab.srt[0] != gv)
        return err_msg(RC_NOTSORTED);
    return 0;
}

// The value of the group variable at an observation, as text or number.
struct groupkey {
    int var;
    bool str;
    std::string text;
    double num = 0;
    char buf[DS_STRMAX + 1];

    // True when obs starts a new group (the first call always does).
    bool changes(int obs, bool first)
    {
        if (str) {
            ds_getstr(var, obs, buf);
            if (!first && text == buf)
                return false;
            text = buf;
            return true;
        }
        const double v = ds_getnum(var, obs);
        if (!first && v == num)
            return false;
        num = v;
        return true;
    }
};

// The lower triangle of work (k x k from 0) gains L (x x') when u is t, and
// L (x_t x_u' + x_u x_t') otherwise.
inline void add_pair(double* work, int k, double L, const double* xt, const double* xu, bool same)
{
    const int m = settings.matsize;
    for (int i = 0; i < k; ++i) {
        double* row = work + static_cast<std::size_t>(i) * m;
        if (same) {
            const double a = L * xt[i];
            for (int j = 0; j <= i; ++j)
                row[j] += a * xt[j];
        } else {
            for (int j = 0; j <= i; ++j)
                row[j] += L * (xt[i] * xu[j] + xu[i] * xt[j]);
        }
    }
}

// The variables of observation obs into x (k entries: the varlist, then 1).
void read_x(int obs, int nvars, bool constant, double* x)
{
    for (int i = 0; i < nvars; ++i)
        x[i] = ds_getnum(prs_vl_var(i), obs);
    if (constant)
        x[nvars] = 1;
}

}  // namespace

// matrix accum A = varlist [weight] [if] [in] [, noconstant deviations means(M)]
int cmd_matrix_accum(int)
{
    accum_line L;
    if (int rc = parse_head(L, prs_aweight | prs_fweight | prs_iweight | prs_pweight))
        return rc;
    const bool dev = prs_opt_onoff("deviations", 1, 0) != 0;
    char mname[200];
    const bool means = word_option("means", 1, mname, sizeof mname);
    if (int rc = finish_head(L))
        return rc;
    if (!L.constant && L.nvars == 0)
        return err_msg(RC_SYNTAX);
    if (means)
        if (int rc = mat_checkdefname(mname))
            return rc;
    res_rclass_begin();
    rclear_on_failure rg;
    if (int rc = prs_vl_materialize())
        return rc;
    mat_work w;
    if (int rc = w.alloc())
        return rc;
    double* W = w.get();
    const int m = settings.matsize;
    auto at = [W, m](int i, int j) -> double& { return W[static_cast<std::size_t>(i) * m + j]; };
    const int nv = L.nvars;
    // An empty sample is not an error with importance weights and no
    // deviations: the moments are then zeros.
    struct allow_guard {
        allow_guard() { corr_allowempty = true; }
        ~allow_guard() { corr_allowempty = false; }
    } ag;
    const unsigned char devbyte = dev ? 1 : 0;
    int rc = corr_accum(false, W, true, false, false, &devbyte, 0);
    if (rc == RC_NOOBS && L.weighted && L.wtype == prs_iweight && !dev) {
        if (nv >= m)
            return err_msg(908);
        for (int i = 0; i <= nv; ++i)
            for (int j = 0; j <= nv; ++j)
                at(i, j) = 0;
        rc = 0;
    }
    if (rc)
        return rc;
    const double N = at(0, 0);
    const int k = nv + (L.constant ? 1 : 0);
    // With the constant the result is X'X with the constant last: the
    // variables' block, then row 0 (the sums and N) as the last row and
    // column.  With matsize - 1 variables that last index is matsize, one past
    // the work array, so the result is laid out in an array of its own.
    std::vector<double> xx;
    if (L.constant) {
        try {
            xx.assign(static_cast<std::size_t>(k) * static_cast<std::size_t>(k), 0.0);
        } catch (const std::bad_alloc&) {
            return err_msg(909);
        }
        auto r = [&xx, k](int i, int j) -> double& { return xx[static_cast<std::size_t>(i) * k + j]; };
        for (int i = 0; i < nv; ++i) {
            for (int j = 0; j < nv; ++j)
                r(i, j) = at(i + 1, j + 1);
            r(nv, i) = r(i, nv) = at(0, i + 1);
        }
        r(nv, nv) = N;
    }
    const auto names = names_of(0, nv, L.constant);
    if (means) {
        std::vector<double> mv(static_cast<std::size_t>(k));
        for (int j = 0; j < k; ++j)
            mv[static_cast<std::size_t>(j)] = N == 0 ? 0.0 : at(0, L.constant && j == nv ? 0 : j + 1) / N;
        if (int rc2 = mat_finish("m<mat2>", MAT_FULL, mv.data(), k, 1, k, {mat_stripe_make(nullptr, nullptr, "_cons")},
                                 names))
            return rc2;
    }
    if (int rc2 = L.constant ? store_named(L, xx.data(), k, 0, k, names) : store_named(L, W, m, 1, k, names))
        return rc2;
    if (means)
        mat_replace(mname, "<mat2>");
    setresult("N", 1, N);
    rg.ok = true;
    return break_rc;
}

// matrix vecaccum a = y varlist [weight] [if] [in] [, noconstant]
int cmd_matrix_vecaccum(int)
{
    accum_line L;
    if (int rc = parse_head(L, prs_aweight | prs_fweight | prs_iweight | prs_pweight))
        return rc;
    if (int rc = finish_head(L))
        return rc;
    const int nv = L.nvars;
    const int len = nv - 1 + (L.constant ? 1 : 0);
    // y is needed, and an empty vector cannot be stored.
    if (nv == 0 || len == 0)
        return err_msg(RC_SYNTAX);
    if (nv > settings.matsize)
        return err_msg(908);
    res_rclass_begin();
    rclear_on_failure rg;
    if (int rc = prs_vl_materialize())
        return rc;
    if (int rc = est_marktouse(false, 0, 0, 0, 0))
        return rc;
    std::vector<double> a(static_cast<std::size_t>(len), 0.0), x(static_cast<std::size_t>(nv));
    double N = 0, sumw = 0;
    const int yv = prs_vl_var(0);
    for (int obs = prs_cmd.in_first; obs <= prs_cmd.in_last; ++obs) {
        if (brk_poll())
            return break_rc;
        if (!ds_getbyte(est_state.touse, obs))
            continue;
        double y = ds_getnum(yv, obs);
        if (L.weighted) {
            const double wt = ds_getnum(est_state.wvar, obs);
            y *= wt;
            sumw += wt;
        }
        for (int j = 1; j < nv; ++j)
            a[static_cast<std::size_t>(j - 1)] += ds_getnum(prs_vl_var(j), obs) * y;
        if (L.constant)
            a[static_cast<std::size_t>(len - 1)] += y;
        N += 1;
    }
    if (L.weighted) {
        if (L.wtype == prs_aweight) {
            if (sumw > 0)
                for (double& v : a)
                    v /= sumw / N;
        } else {
            N = sumw;
        }
    }
    for (double& v : a)
        if (!std::isfinite(v))
            v = MAT_MISSING;
    if (int rc = mat_finish("m<mat1>", MAT_FULL, a.data(), len, 1, len, {element_name(0)}, names_of(1, nv, L.constant)))
        return rc;
    mat_replace(L.target.c_str(), "<mat1>");
    setresult("N", 1, N);
    setresult("sum_w", 2, L.weighted ? sumw : N);
    rg.ok = true;
    return break_rc;
}

namespace {

// The checks glsaccum and opaccum share once their options are read: a
// constant or variables, room in matsize, and group() naming the first
// variable of the sort order.
int check_grouped(const accum_line& L, int gv)
{
    if (!L.constant && L.nvars == 0)
        return err_msg(RC_SYNTAX);
    if (L.nvars > settings.matsize - 1)
        return err_msg(908);
    if (!gv)
        return err_required("group");
    return check_sorted(gv);
}

// Clears r(), materialises the varlist, zeroes the lower triangle of the k x k
// block of a new work array and marks the sample with the group variable
// (and var3) present.
int prepare_grouped(const accum_line& L, int gv, int var3, mat_work& w, int* k)
{
    res_rclass_begin();
    if (int rc = prs_vl_materialize())
        return rc;
    *k = L.nvars + (L.constant ? 1 : 0);
    if (int rc = w.alloc())
        return rc;
    const int m = settings.matsize;
    for (int i = 0; i < *k; ++i)
        for (int j = 0; j <= i; ++j)
            w[static_cast<std::size_t>(i) * m + j] = 0;
    return est_marktouse(false, 0, 0, gv, var3);
}

// What one observation of a grouped accumulation carries into its pairs.
struct pairobs {
    double a = 0, b = 0, c = 0;
};

// The sum over groups of pair terms.  For each sample observation t in
// order (a change of the group value starts a new group, and begin(t)
// runs before info(t)), and for every sample observation u of its group up to t, the lower
// triangle of W gains weight(u, t) x_t x_t' when u is t and
// weight(u, t) (x_t x_u' + x_u x_t') otherwise.  info(t) is what t carries.
template <class Info, class Begin, class Weight>
int group_pairs(const accum_line& L, int gv, double* W, int k, Info info, Begin begin, Weight weight)
{
    std::vector<double> xs, xt(static_cast<std::size_t>(k));
    std::vector<pairobs> carried;
    groupkey key{gv, ds_isstrtype(var_type(gv)), {}, 0, {}};
    bool firstobs = true;
    for (int t = prs_cmd.in_first; t <= prs_cmd.in_last; ++t) {
        if (brk_poll())
            return break_rc;
        if (!ds_getbyte(est_state.touse, t))
            continue;
        if (key.changes(t, firstobs)) {
            xs.clear();
            carried.clear();
            if (int rc = begin(t))
                return rc;
        }
        firstobs = false;
        const pairobs pt = info(t);
        read_x(t, L.nvars, L.constant, xt.data());
        xs.insert(xs.end(), xt.begin(), xt.end());
        carried.push_back(pt);
        const std::size_t nu = carried.size();
        // The pairs of a large group are many: the poll counts each.
        for (std::size_t u = 0; u < nu; ++u) {
            if (brk_poll())
                return break_rc;
            add_pair(W, k, weight(carried[u], pt), xt.data(), xs.data() + u * k, u + 1 == nu);
        }
    }
    return 0;
}

}  // namespace

// matrix glsaccum A = varlist [weight] [if] [in], group() glsmat() row() [noconstant]
int cmd_matrix_glsaccum(int)
{
    accum_line L;
    if (int rc = parse_head(L, prs_aweight | prs_fweight | prs_iweight | prs_pweight))
        return rc;
    int gv = 0;
    if (int rc = group_option(&gv))
        return rc;
    char wname[200], rname[200];
    const bool wgiven = word_option("glsmat", 2, wname, sizeof wname);
    const bool rgiven = word_option("row", 1, rname, sizeof rname);
    if (int rc = finish_head(L))
        return rc;
    if (int rc = check_grouped(L, gv))
        return rc;
    if (!wgiven)
        return err_required("glsmat");
    // glsmat(): a string variable naming each group's matrix, or one matrix.
    if (int rc = lex_chkname(wname, true))
        return rc;
    int wvar = var_find(wname);
    if (!wvar && !mat_exists(wname) && settings.varabbrev) {
        // Not a matrix: perhaps an abbreviation of a variable.
        const std::size_t len = std::strlen(wname);
        for (int v = 1; v <= ds_nvar(); ++v)
            if (std::strncmp(var_name(v), wname, len) == 0) {
                if (wvar)
                    return err_name(4, wname);
                wvar = v;
            }
    }
    // The matrix W of a group (all groups when glsmat() names a matrix).
    std::vector<double> G;
    int grows = 0, gcols = 0;
    auto load_w = [&](const char* name) {
        mat_nsguard ng(MAT_NS_USER);
        mat_desc d;
        if (!mat_open(name, &d) || d.rows == 0 || d.cols == 0)
            return err_matnotfound(name);
        if (!mat_issym_desc(&d))
            return err_msg(505);
        G = mat_dense(d);
        grows = d.rows;
        gcols = d.cols;
        return 0;
    };
    if (wvar) {
        if (!ds_isstrtype(var_type(wvar)) || var_type(wvar) > 32)
            return err_msg(RC_SYNTAX);
    } else if (int rc = load_w(wname)) {
        return rc;
    }
    if (!rgiven)
        return err_required("row");
    const int rowv = varname_lookup(rname, 1, !settings.varabbrev);
    if (rowv < 0)
        return -rowv;

    rclear_on_failure rg;
    mat_work w;
    int k = 0;
    if (int rc = prepare_grouped(L, gv, 0, w, &k))
        return rc;
    const int wtv = est_state.wvar;
    double count = 0, sumw = 0;
    for (int obs = prs_cmd.in_first; obs <= prs_cmd.in_last; ++obs) {
        if (brk_poll())
            return break_rc;
        if (!ds_getbyte(est_state.touse, obs))
            continue;
        count += 1;
        if (L.weighted)
            sumw += ds_getnum(wtv, obs);
    }
    const double wbar = count > 0 ? sumw / count : 1;
    // The integer part of a row value clipped to 1..n (a missing value lies
    // beyond every bound), 0-based: nothing is read outside W.
    auto clip = [](double r, int n) {
        if (ds_ismissing(r))
            return n - 1;
        const double t = std::trunc(r);
        return t < 1 ? 0 : t > n ? n - 1 : static_cast<int>(t) - 1;
    };
    // Each observation carries its row and column positions in W and, with
    // weights, the root of its (normalised) weight, which replaces the
    // weight in the weight variable.
    auto info = [&](int t) {
        double s = 1;
        if (L.weighted) {
            double wt = ds_getnum(wtv, t);
            if (L.wtype == prs_aweight)
                wt /= wbar;
            s = std::sqrt(wt);
            ds_putnum(wtv, t, s);
        }
        const double r = ds_getnum(rowv, t);
        return pairobs{static_cast<double>(clip(r, grows)), static_cast<double>(clip(r, gcols)), s};
    };
    auto begin = [&](int t) {
        if (!wvar)
            return 0;
        char nm[DS_STRMAX + 1];
        ds_getstr(wvar, t, nm);
        return load_w(nm);
    };
    auto weight = [&](const pairobs& u, const pairobs& t) {
        const double l = G[static_cast<std::size_t>(t.a) * gcols + static_cast<std::size_t>(u.b)];
        return L.weighted ? l * (u.c * t.c) : l;
    };
    if (int rc = group_pairs(L, gv, w.get(), k, info, begin, weight))
        return rc;
    if (int rc = store_named(L, w.get(), settings.matsize, 0, k, names_of(0, L.nvars, L.constant)))
        return rc;
    const bool sumweights = L.weighted && L.wtype != prs_aweight;
    setresult("N", 1, sumweights ? sumw : count);
    if (L.weighted)
        setresult("sum_w", 2, sumw);
    else
        res_store.oldres[2] = count;
    rg.ok = true;
    return break_rc;
}

// matrix opaccum A = varlist [if] [in], group() opvar() [noconstant]
int cmd_matrix_opaccum(int)
{
    accum_line L;
    if (int rc = parse_head(L, 0))
        return rc;
    int gv = 0;
    if (int rc = group_option(&gv))
        return rc;
    char oname[200];
    const bool ogiven = word_option("opvar", 2, oname, sizeof oname);
    if (int rc = finish_head(L))
        return rc;
    if (int rc = check_grouped(L, gv))
        return rc;
    if (!ogiven)
        return mat_errline("option opvar() required", RC_REQUIRED);
    const int ev = varname_lookup(oname, 1, !settings.varabbrev);
    if (ev < 0)
        return -ev;
    if (ds_isstrtype(var_type(ev)))
        return err_msg(RC_TYPEMISMATCH);

    rclear_on_failure rg;
    mat_work w;
    int k = 0;
    if (int rc = prepare_grouped(L, gv, ev, w, &k))
        return rc;
    double count = 0;
    auto info = [&](int t) {
        count += 1;
        return pairobs{ds_getnum(ev, t), 0, 0};
    };
    auto begin = [](int) { return 0; };
    auto weight = [](const pairobs& u, const pairobs& t) { return u.a * t.a; };
    if (int rc = group_pairs(L, gv, w.get(), k, info, begin, weight))
        return rc;
    if (int rc = store_named(L, w.get(), settings.matsize, 0, k, names_of(0, L.nvars, L.constant)))
        return rc;
    setresult("N", 1, count);
    rg.ok = true;
    return break_rc;
}
