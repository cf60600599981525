// What estimators share between parsing and printing: the sample variable
// "(e)", marking the observations an estimation may use (with outcome codes
// and weights), the default weight kind and its note, outcome labels of
// multiple-outcome models, and posting the standard model statistics.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/labels.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

// ---- the sample variable ---------------------------------------------------------------

int est_esamplevar()
{
    int e = est_esample();
    if (!e) {
        if (ds_nvar() == 0 && ds_nobs() == 0) {
            est_state.touse = 0;
            return 0;
        }
        const int v = var_addtemp(DS_BYTE, true);
        if (v < 0)
            return -v;
        est_renamevar(v, "(e)");
        ds_obsarea.nvar_committed = ds_nvar();
        for (int i = 1; i <= ds_nobs(); ++i)
            ds_putbyte(v, i, 0);
        e = v;
    }
    est_state.touse = e;
    return 0;
}

bool est_hasweights() { return prs_cmd.exp_given && prs_cmd.spec_weights != prs_notallowed; }

namespace {

bool qualifies(int obs, int offset, int second, int third)
{
    for (int j = 0; j < prs_cmd.vl_count; ++j) {
        const int v = prs_vl_var(j);
        if (v < 1)
            continue;
        const double x = prs_vl_pair(j).op ? prs_vl_value(j, obs) : ds_getnum(v, obs);
        if (est_missing(x))
            return false;
    }
    if (offset && est_missing(ds_getnum(offset, obs)))
        return false;
    if (third && est_missing(ds_getnum(third, obs)))
        return false;
    if (second) {
        if (ds_isstrtype(var_type(second))) {
            char buf[DS_STRMAX + 1];
            if (!ds_getstr(second, obs, buf)[0])
                return false;
        } else if (est_missing(ds_getnum(second, obs))) {
            return false;
        }
    }
    return true;
}

}  // namespace

int est_marktouse(bool usee, int kind, int offset, int second, int third)
{
    est_state_t& es = est_state;
    if (!usee) {
        const int v = var_addtemp(DS_BYTE, true);
        if (v < 0)
            return -v;
        es.touse = v;
    }
    es.ycode = 0;
    if (kind == 3) {
        const int v = var_addtemp(DS_LONG, true);
        if (v < 0)
            return -v;
        es.ycode = v;
    }
    const int wv = var_addtemp(DS_DOUBLE, true);
    if (wv < 0)
        return -wv;
    es.wvar = wv;

    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    for (int i = 1; i <= ds_nobs(); ++i)
        if (i < first || i > last)
            ds_putbyte(es.touse, i, 0);
    const bool weighted = est_hasweights();
    const int wtype = prs_cmd.wgt_typeeff;
    const int firstvar = prs_cmd.vl_count > 0 ? prs_vl_var(0) : 0;
    expr_code* wexp = weighted ? &prs_expcode() : nullptr;
    long count = 0;
    double isum = 0;
    // The `if` test evaluated ahead; a condition that reads a variable this
    // loop writes, at another observation, runs one observation at a time.
    prs_ifahead ahead{es.touse, es.wvar, es.ycode};
    for (int i = first; i <= last; ++i) {
        if (int rc = brk_poll())
            return rc;
        bool in = prs_ifobs(i);
        double w = 1;
        if (in && weighted) {
            w = expr_evalnum(wexp, i);
            if (est_missing(w) || (wtype == prs_iweight ? w == 0 : w <= 0)) {
                in = false;
            } else if (wtype == prs_fweight && std::trunc(w) != w) {
                return err_msg(401);
            }
        }
        if (in)
            in = qualifies(i, offset, second, third);
        if (!in) {
            ds_putnum(es.wvar, i, 0);
            ds_putbyte(es.touse, i, 0);
            if (es.ycode)
                ds_putlong(es.ycode, i, 0);
            continue;
        }
        ds_putnum(es.wvar, i, w);
        ds_putbyte(es.touse, i, 1);
        if (es.ycode) {
            const double y = firstvar > 0 ? (prs_vl_pair(0).op ? prs_vl_value(0, i) : ds_getnum(firstvar, i)) : 1;
            ds_putlong(es.ycode, i, y == 0 ? 1 : 2);
        }
        if (weighted && wtype == prs_iweight)
            isum += w;
        ++count;
    }
    if (es.waivemin)
        return break_rc;
    if (weighted && wtype == prs_iweight ? isum > 0 : count >= 2)
        return break_rc;
    if (count == 0) {
        err_msg(RC_NOOBS);
        return RC_NOOBS;
    }
    return err_msg(RC_INSUFFOBS);
}

// ---- weights -----------------------------------------------------------------------------

void est_wgtassumed(int kind)
{
    prs_cmdline& c = prs_cmd;
    if (c.by_state == 2 || c.wgt_type != 0)
        return;
    c.wgt_type = static_cast<unsigned char>(kind);
    c.wgt_typeeff = static_cast<unsigned char>(kind);
    if (!c.exp_given || c.wgt_oldstyle)
        return;
    if (interp_state.depth > 0 && !est_state.internalop)
        return;
    out_classguard g;
    out_textin(OUT_TEXT, std::string("(") + est_wgtkindname() + " weights assumed)");
    out_nl();
}

const char* est_wgtname(int kind)
{
    switch (kind) {
    case prs_aweight: return "aweight";
    case prs_fweight: return "fweight";
    case prs_iweight: return "iweight";
    default: return "pweight";
    }
}

const char* est_wgtkindname()
{
    switch (prs_cmd.wgt_typeeff) {
    case prs_aweight: return "analytic";
    case prs_fweight: return "frequency";
    case prs_iweight: return "importance";
    default: return "sampling";
    }
}

int est_postwgt()
{
    if (!est_hasweights())
        return 0;
    const int t = prs_cmd.wgt_typeeff;
    if (t != prs_aweight && t != prs_fweight && t != prs_pweight && t != prs_iweight)
        return 0;
    if (int rc = res_e_setmacro("wtype", est_wgtname(t)))
        return rc;
    const expr_code& rec = prs_expcode();
    std::string src;
    if (rec.srcbeg && rec.srcend && rec.srcend > rec.srcbeg)
        src.assign(rec.srcbeg, rec.srcend);
    const std::size_t b = src.find_first_not_of(' ');
    src = b == std::string::npos ? "" : src.substr(b);
    while (!src.empty() && src.back() == ' ')
        src.pop_back();
    return res_e_setmacro("wexp", ("= " + src).c_str());
}

// ---- model statistics ----------------------------------------------------------------------

int est_postchi2(int wald, int df_m, double chi2)
{
    int rc = res_e_setscalar("df_m", df_m);
    if (!rc)
        rc = res_e_setscalar("chi2", chi2);
    if (!rc)
        rc = res_e_setmacro("chi2type", wald ? "Wald" : "LR");
    return rc;
}

int est_postmodel(int wald, int N, double ll_0, double ll, int df_m, int df_r, double stat, int offset)
{
    if (int rc = est_postwgt())
        return rc;
    int rc = res_e_scalar("N", N);
    if (!rc && !est_missing(ll_0))
        rc = res_e_scalar("ll_0", ll_0);
    if (!rc)
        rc = res_e_scalar("ll", ll);
    if (!rc)
        rc = res_e_scalar("df_m", df_m);
    const bool both = !est_missing(ll_0) && !est_missing(ll);
    if (!rc) {
        if (df_r == -1) {
            if (wald)
                rc = res_e_scalar("chi2", stat);
            else if (both)
                rc = res_e_scalar("chi2", 2 * (ll - ll_0));
        } else {
            rc = res_e_scalar("df_r", df_r);
            if (!rc && !est_missing(stat))
                rc = res_e_scalar("F", stat);
            else if (!rc && both)
                rc = res_e_scalar("F", 2 * (ll - ll_0));
        }
    }
    if (!rc)
        rc = res_e_macro("chi2type", wald ? "Wald" : "LR");
    if (!rc && both && ll_0 != 0)
        rc = res_e_scalar("r2_p", 1 - ll / ll_0);
    if (!rc && offset > 0)
        rc = res_e_macro("offset", var_name(offset));
    return rc;
}

void est_getmodelstats()
{
    double* r = res_store.oldres;
    r[1] = res_e_getscalar("N");
    r[2] = res_e_getscalar("ll");
    r[3] = res_e_getscalar("df_m");
    r[5] = res_e_getscalar("df_r");
    const double chi2 = res_e_getscalar("chi2");
    r[6] = est_missing(chi2) ? res_e_getscalar("F") : chi2;
    r[7] = res_e_getscalar("r2_p");
}

int est_postscorevars(int first, int n)
{
    if (first < 1 || first > ds_nvar() || n < 1)
        return 0;
    mac_scratch_mark mark;
    if (!mac_scratch_line())
        return 0;
    std::string names;
    for (int v = first; v < first + n && v <= ds_nvar(); ++v) {
        if (!names.empty())
            names += ' ';
        names += var_name(v);
    }
    return res_e_setmacro("scorevars", names.c_str());
}

// ---- outcomes ------------------------------------------------------------------------------

namespace {

// The "_bn" entries (33 bytes each) and their count; null when absent.
const char* bn_entries(int* count)
{
    int n = 0;
    const char* p = static_cast<const char*>(nobj_find("_bn", NOBJ_EST, &n));
    if (!p || n < 0 || nobj_used(p) < 33 * n) {
        *count = 0;
        return nullptr;
    }
    *count = n;
    return p;
}

bool bv_open(mat_desc* d)
{
    mat_nsguard g(MAT_NS_EST);
    return mat_open("_bv", d) && d->rows >= 1;
}

}  // namespace

void est_bnfromlabels(int v)
{
    if (v < 1 || v > ds_nvar() || !ds_vartab.lbl[v - 1][0])
        return;
    const lbl_table* t = lbl_find(ds_vartab.lbl[v - 1]);
    mat_desc bv;
    if (!t || !bv_open(&bv) || bv.cols <= 0)
        return;
    const int m = bv.cols;
    std::vector<double> values(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i)
        values[static_cast<std::size_t>(i)] = mat_get(&bv, 0, i);
    if (void* old = nobj_lookup("_bn", mat_state.curns))
        nobj_free(old);
    char* p = static_cast<char*>(nobj_new("_bn", mat_state.curns, m, static_cast<std::size_t>(33) * m));
    if (!p)
        return;
    std::memset(p, 0, static_cast<std::size_t>(33) * m);
    for (int i = 0; i < m; ++i) {
        char buf[128];
        if (lbl_valuetext(t, values[static_cast<std::size_t>(i)], buf, sizeof buf))
            lex_copyn(p + 33 * i, buf, 33);
    }
}

std::string est_outcomelabel(int i)
{
    int n = 0;
    if (const char* bn = bn_entries(&n); bn && i >= 0 && i < n && bn[33 * i]) {
        char buf[33];
        lex_copyn(buf, bn + 33 * i, sizeof buf);
        return buf;
    }
    mat_desc bv;
    if (i >= 0 && bv_open(&bv) && i < bv.cols) {
        const double x = mat_get(&bv, 0, i);
        if (!est_missing(x))
            return est_fmttrim("%8.0g", x);
    }
    return "#" + std::to_string(i + 1);
}

int est_outcomefind(const char* text)
{
    std::string name = text;
    if (!name.empty() && name[0] == '"') {
        if (name.size() < 3 || name.back() != '"' || name.size() - 2 > 32)
            return -1;
        name = name.substr(1, name.size() - 2);
    } else if (name.size() > 32) {
        return -2;
    }
    int n = 0;
    const char* bn = bn_entries(&n);
    if (!bn)
        return -2;
    const int cls = res_e_kind();
    for (int i = 0; i < n; ++i) {
        if (std::strncmp(bn + 33 * i, name.c_str(), 33) != 0)
            continue;
        if (i == n - 1 && cls != EST_CLASS_POSTEDEQ && cls != EST_CLASS_MANOVA)
            return EST_BASEOUTCOME;
        return i;
    }
    return -2;
}

int est_noutcomes()
{
    const int cls = res_e_kind();
    if (cls == EST_CLASS_POSTED || cls == EST_CLASS_POSTEDEQ || cls == EST_CLASS_MANOVA) {
        int n = 0;
        return bn_entries(&n) ? n : 1;
    }
    mat_nsguard g(MAT_NS_EST);
    mat_desc b;
    return mat_open("_b", &b) ? b.rows : 0;
}

int est_outcomeparse(const char* text)
{
    const char* t = lex_skipblanks(text);
    if (t[0] == '#') {
        int k = 0;
        if (lex_atoi(t + 1, &k) != 0 || k < 1 || k - 1 >= est_noutcomes())
            return -1;
        return k - 1;
    }
    const int found = est_outcomefind(t);
    if (found != -2)
        return found;
    double x = 0;
    if (lex_atod(t, &x, false) != 0)
        return -1;
    mat_desc bv;
    if (!bv_open(&bv))
        return -1;
    for (int i = 0; i < bv.cols; ++i)
        if (mat_get(&bv, 0, i) == x)
            return i == bv.cols - 1 ? EST_BASEOUTCOME : i;
    return -1;
}
