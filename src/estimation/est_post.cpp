// Posting a coefficient vector and variance matrix as estimation results:
// `ereturn post` and `ereturn repost` (also `matrix post`/`repost` and, before
// version 8, `estimates post`/`repost`), the variance checks and repairs, and
// the estimation sample taken from a 0/1 variable.
//
// Every check runs before the current results change.  The matrices are then
// consumed: b becomes "_b" (its column names "colnames"), V "VCE" and C
// "Cns", moved into the estimation namespace.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/data/chars.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/data/varlabels.h"

namespace {

constexpr int ROWS = 0, COLS = 1;
constexpr const char* kPostText = "estimates post";
constexpr const char* kRepostText = "estimates repost";

// Reads a matrix name (not a stop word) from the tokenizer and opens it as a
// user matrix; a 1 x 1 symmetric matrix is made full.
int read_matrix(char* name, mat_desc* d)
{
    const std::string t = tok_next(tok_delims_std);
    if (prs_is_stopword(t.c_str()))
        return err_msg(RC_SYNTAX);
    tok_unget();
    if (int rc = mat_parsename(name, d))
        return rc;
    mat_sym1x1full(d);
    return 0;
}

bool next_is_stop()
{
    const std::string t = tok_next(tok_delims_std);
    tok_unget();
    return prs_is_stopword(t.c_str());
}

bool same_name(const mat_stripe& a, const mat_stripe& b)
{
    return a.eqtext() == b.eqtext() && a.optext() == b.optext() && a.nametext() == b.nametext();
}

// Names of b and V agree; 507 "name conflict" otherwise.  *eqs: the names
// carry equations.
int stripecheck(const char* b, const char* v, int k, bool* eqs)
{
    const std::vector<mat_stripe> bc = mat_stripe_read(b, MAT_NS_USER, COLS, k);
    const std::vector<mat_stripe> vr = mat_stripe_read(v, MAT_NS_USER, ROWS, k);
    const std::vector<mat_stripe> vc = mat_stripe_read(v, MAT_NS_USER, COLS, k);
    int with = 0;
    for (int i = 0; i < k; ++i) {
        if (!same_name(bc[i], vr[i]) || !same_name(bc[i], vc[i]))
            return err_msg(507);
        with += bc[i].eqtext().empty() ? 0 : 1;
    }
    if (with != 0 && with != k)
        return err_msg(507);
    *eqs = with != 0;
    return 0;
}

// A sparse matrix is made full so that its elements can be repaired in place.
int make_modifiable(const char* name, mat_desc* d)
{
    if (d->kind != MAT_SPARSE)
        return 0;
    mat_work w;
    if (int rc = w.alloc())
        return rc;
    if (int rc = mat_setkind(MAT_FULL, name, MAT_NS_USER, w.get()))
        return rc;
    mat_nsguard g(MAT_NS_USER);
    mat_open(name, d);
    return 0;
}

// The variance checks shared by post and repost: symmetric, no missing value
// in the lower triangle, mismatched pairs averaged, correlations bounded.
int check_variance(const char* name, mat_desc* v, const char* text)
{
    if (!mat_issym_desc(v))
        return err_msg(505);
    if (int rc = mat_nomissing(v, true, text))
        return rc;
    if (int rc = make_modifiable(name, v))
        return rc;
    est_symmetrize(v);
    if (est_vcebounds(v))
        return err_msg(506);
    return 0;
}

// The esample() option's text (empty without it); read before the option check.
std::string esample_text()
{
    char name[80];
    prs_opt_words("esample", 1, name, sizeof name, 1);
    return name;
}

// The esample() variable: an existing variable holding only 0 and 1.  *v is 0
// without the option.
int esample_var(const std::string& name, int* v)
{
    *v = 0;
    if (name.empty())
        return 0;
    const int found = varname_lookup(name.c_str(), 1, false);
    if (found < 0)
        return -found;
    const int t = var_type(found);
    bool ok = ds_isnumtype(t);
    for (int i = 1; ok && i <= ds_nobs(); ++i) {
        if (t == DS_BYTE) {
            const std::uint8_t b = ds_getbyte(found, i);
            ok = b == 0 || b == 1;
        } else {
            const double x = ds_getnum(found, i);
            ok = x == 0 || x == 1;
        }
    }
    if (!ok)
        return err_msg(471);
    *v = found;
    return 0;
}

// A number option within the int range, truncated toward zero; else the default.
int int_option(const char* name, int min, int deflt)
{
    double x = 0;
    if (prs_opt_numbers(name, min, &x, 1, true) != 1)
        return deflt;
    if (!(x >= -2147483648.0 && x <= 2147483647.0))
        return deflt;
    return static_cast<int>(std::trunc(x));
}

// An e() scalar that holds an integer, else the default.
int current_int(const char* name, int deflt)
{
    const double x = res_e_getscalar(name);
    if (est_missing(x) || std::floor(x + 0.5) != x || std::fabs(x) > 2147483647.0)
        return deflt;
    return static_cast<int>(x);
}

bool has_tsop(const std::vector<mat_stripe>& names)
{
    for (const mat_stripe& s : names)
        if (!s.optext().empty())
            return true;
    return false;
}

// Moves the user matrix object(s) of name into the estimation namespace under
// newname; names: where its column stripe goes ("" frees it).  The row stripe
// is freed.
void consume(const char* name, const char* newname, const char* colnames)
{
    if (void* r = nobj_lookup(name, NOBJ_MATROWS))
        nobj_free(r);
    if (void* c = nobj_lookup(name, NOBJ_MATCOLS)) {
        if (colnames && *colnames) {
            if (void* old = nobj_lookup(colnames, NOBJ_EST))
                nobj_free(old);
            nobj_settype(c, NOBJ_EST);
            nobj_rename(c, colnames);
        } else {
            nobj_free(c);
        }
    }
    if (void* p = nobj_lookup(name, NOBJ_MATRIX)) {
        if (void* old = nobj_lookup(newname, NOBJ_EST))
            nobj_free(old);
        nobj_settype(p, NOBJ_EST);
        nobj_rename(p, newname);
    }
}

// Recomputes est_tsflag from the coefficient names and the dependent-variable text.
void set_tsflag(const std::vector<mat_stripe>& names, const char* depname)
{
    est_tsflag = (has_tsop(names) || std::strchr(depname, '.') != nullptr) ? 1 : 0;
}

}  // namespace

// ---- variance checks ------------------------------------------------------------------

void est_symmetrize(mat_desc* v)
{
    if (v->kind != MAT_FULL)
        return;
    for (int i = 1; i < v->rows; ++i)
        for (int j = 0; j < i; ++j) {
            const double a = mat_get(v, i, j), b = mat_get(v, j, i);
            if (a != b) {
                const double m = (a + b) / 2;
                mat_set(v, i, j, m);
                mat_set(v, j, i, m);
            }
        }
}

int est_vcebounds(mat_desc* v)
{
    for (int i = 0; i < v->rows; ++i)
        for (int j = i + 1; j < v->rows; ++j) {
            const double vii = mat_get(v, i, i), vjj = mat_get(v, j, j);
            if (vii == 0 || vjj == 0)
                continue;
            const double vij = mat_get(v, i, j);
            const double r = vii == vjj ? vij / vii : vij / std::sqrt(vii * vjj);
            if (r >= -1 && r <= 1)
                continue;
            double repaired;
            if (r < -1 && r > -(1 + 1e-10))
                repaired = -std::sqrt(vii * vjj);
            else if (r > 1 && r < 1 + 1e-10)
                repaired = std::sqrt(vii * vjj);
            else
                return 506;
            mat_set(v, i, j, repaired);
            mat_set(v, j, i, repaired);
        }
    return 0;
}

// ---- the sample from a variable ----------------------------------------------------------

int est_setesample(int v)
{
    if (v <= 0)
        return 0;
    ds_obsarea_t& a = ds_obsarea;
    const int pos = ds_sortlist_find(v);
    if (pos >= 0)
        ds_sortlist_cut(pos);
    int e = est_esample();
    if (var_type(v) == DS_BYTE) {
        if (!e) {
            const std::string old = var_name(v);
            var_setlabel(v, "");
            ds_chardrop(old.c_str());
            est_renamevar(v, "(e)");
            return 0;
        }
        for (int i = 1; i <= ds_nobs(); ++i)
            ds_putbyte(e, i, ds_getbyte(v, i));
        if (v != a.nvar && var_move(v, a.nvar, true))
            return err_msg(RC_NOMEM_OS);
        --a.nvar_committed;
        return 0;
    }
    bool created = false;
    if (!e) {
        const int t = var_addtemp(DS_BYTE, true);
        if (t < 0)
            return -t;
        e = t;
        est_renamevar(e, "(e)");
        created = true;
    }
    for (int i = 1; i <= ds_nobs(); ++i)
        ds_putbyte(e, i, ds_getnum(v, i) != 0 ? 1 : 0);
    if (v != a.nvar) {
        if (var_move(v, a.nvar, true))
            return err_msg(RC_NOMEM_OS);
    }
    // Exactly v disappears when the command ends: a new "(e)" now lies within
    // the committed count, an existing one already did.
    if (!created)
        --a.nvar_committed;
    return 0;
}

// ---- ereturn post ------------------------------------------------------------------------

int est_cmdpost(const char*)
{
    mac_scratch_mark mark;
    if (!mac_scratch_line())
        return 9710;
    mat_nsguard g(MAT_NS_USER);
    char bname[33] = {}, vname[33] = {}, cname[33] = {};
    mat_desc b, v, c;
    if (int rc = read_matrix(bname, &b))
        return rc;
    if (int rc = read_matrix(vname, &v))
        return rc;
    const bool withc = !next_is_stop();
    if (withc)
        if (int rc = mat_parsename(cname, &c))
            return rc;
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool clear = prs_opt_onoff("clear", 5, 1) != 0;
    char depname[64] = {};
    prs_opt_words("depname", 3, depname, 54, 1);
    int N = clear ? EST_NOOBS : current_int("N", EST_NOOBS);
    int df = clear ? -1 : current_int("df_r", -1);
    N = int_option("obs", 1, N);
    df = int_option("dof", 1, df);
    int esvar = 0;
    const std::string esname = esample_text();
    if (int rc = prs_opt_check())
        return rc;
    mat_open(bname, &b);
    mat_open(vname, &v);
    if (withc)
        mat_open(cname, &c);
    const int k = b.cols;
    if (b.rows != 1 || v.rows != v.cols || v.rows != k || (withc && c.cols != k + 1))
        return err_msg(RC_CONFORMABILITY);
    if (withc)
        if (int rc = mat_nomissing(&c, false, kPostText))
            return rc;
    if (int rc = mat_nomissing(&b, false, kPostText))
        return rc;
    bool eqs = false;
    if (int rc = stripecheck(bname, vname, k, &eqs))
        return rc;
    if (int rc = check_variance(vname, &v, kPostText))
        return rc;
    if (int rc = esample_var(esname, &esvar))
        return rc;

    // The checks are done: the results change from here on.
    const std::vector<mat_stripe> names = mat_stripe_read(bname, MAT_NS_USER, COLS, k);
    if (clear) {
        // Dropping the old "(e)" moves the variables after it down one
        // place: the esample() variable is found again by its name.
        const std::string esfound = esvar ? var_name(esvar) : "";
        est_clear();
        if (esvar)
            esvar = var_find(esfound.c_str());
    } else {
        res_e_clear_state();
    }
    if (int rc = est_setesample(esvar)) {
        est_clear();
        return rc;
    }
    mat_state.curns = MAT_NS_EST;
    if (eqs) {
        if (int rc = est_makebn(names)) {
            est_clear();
            return rc;
        }
    }
    est_postrec rec{};
    rec.N = N;
    rec.k = k;
    rec.equations = eqs ? 1 : 0;
    rec.printable = 1;
    rec.tz = 1;
    lex_copyn(rec.depname, depname, sizeof rec.depname);
    if (!nobj_put("gamma", NOBJ_EST, k, &rec, sizeof rec)) {
        est_clear();
        return RC_NOMEM;
    }
    // b and V are the same matrix only when k is 1: V then gets a copy.
    if (std::strcmp(bname, vname) == 0 && !nobj_copy("VCE", NOBJ_EST, vname, NOBJ_MATRIX, false)) {
        est_clear();
        return RC_NOMEM;
    }
    consume(bname, "_b", "colnames");
    if (std::strcmp(bname, vname) != 0)
        consume(vname, "VCE", nullptr);
    if (withc)
        consume(cname, "Cns", nullptr);
    est_kind = eqs ? EST_KIND_POSTEDEQ : EST_KIND_POSTED;
    set_tsflag(names, rec.depname);
    auto put = clear ? res_e_scalar : res_e_setscalar;
    if (N != EST_NOOBS)
        if (int rc = put("N", N))
            return rc;
    if (df != -1)
        if (int rc = put("df_r", df))
            return rc;
    return 0;
}

// ---- ereturn repost ----------------------------------------------------------------------

int est_cmdrepost(const char*)
{
    if (interp_state.rclass != 3)
        return err_msg(152);
    mac_scratch_mark mark;
    if (!mac_scratch_line())
        return 9710;
    mat_nsguard g(MAT_NS_USER);
    char bname[33] = {}, vname[33] = {};
    mat_desc b, v;
    for (int n = 0; n < 2 && !next_is_stop(); ++n) {
        const std::string left = tok_next(tok_delims_std);
        if (lex_chkname(left.c_str(), true))
            return RC_SYNTAX;
        if (int rc = tok_expect('='))
            return rc;
        const bool isb = left == "b" || left == "_b";
        const bool isv = left == "V" || left == "VCE";
        if ((!isb && !isv) || (isb && bname[0]) || (isv && vname[0]))
            return err_msg(RC_SYNTAX);
        if (int rc = read_matrix(isb ? bname : vname, isb ? &b : &v))
            return rc;
    }
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool rename = bname[0] && prs_opt_find(false, 3, "rename") != 0;
    const std::string esname = esample_text();
    if (int rc = prs_opt_check())
        return rc;
    const int cls = res_e_kind();
    const bool posted = cls == EST_CLASS_POSTED || cls == EST_CLASS_POSTEDEQ;
    if (est_kind == 0 || (vname[0] && !posted) || (bname[0] && !posted && est_kind != 1 && est_kind != 20))
        return err_msg(301);

    // Checks against the current "_b" and "VCE".
    mat_desc eb, ev;
    {
        mat_nsguard ge(MAT_NS_EST);
        mat_open("_b", &eb);
        mat_open("VCE", &ev);
    }
    if (bname[0]) {
        mat_open(bname, &b);
        if (int rc = mat_nomissing(&b, false, kRepostText))
            return rc;
        if (b.rows != eb.rows || b.cols != eb.cols)
            return err_msg(RC_CONFORMABILITY);
    }
    if (vname[0]) {
        mat_open(vname, &v);
        if (v.rows != ev.rows || v.cols != ev.cols)
            return err_msg(RC_CONFORMABILITY);
        if (int rc = check_variance(vname, &v, kRepostText))
            return rc;
    }
    int esvar = 0;
    if (int rc = esample_var(esname, &esvar))
        return rc;
    if (int rc = est_setesample(esvar))
        return rc;

    if (bname[0]) {
        const int k = b.cols * b.rows;
        const std::vector<mat_stripe> names = mat_stripe_read(bname, MAT_NS_USER, COLS, b.cols);
        if (rename && posted) {
            const bool eqs = !names.empty() && !names[0].eqtext().empty();
            if (void* old = nobj_lookup("_bn", NOBJ_EST))
                nobj_free(old);
            if (eqs) {
                if (int rc = est_makebn(names)) {
                    est_clear();
                    return rc;
                }
            }
            consume(bname, "_b", "colnames");
            if (est_postrec* rec = static_cast<est_postrec*>(nobj_lookup("gamma", NOBJ_EST))) {
                rec->equations = eqs ? 1 : 0;
                set_tsflag(names, rec->depname);
            } else {
                set_tsflag(names, "");
            }
            est_kind = eqs ? EST_KIND_POSTEDEQ : EST_KIND_POSTED;
        } else if (rename) {
            // Built-in results: "varname" and "recipes" take the new names.
            char* vn = static_cast<char*>(nobj_lookup("varname", NOBJ_EST));
            char* rc_ = static_cast<char*>(nobj_lookup("recipes", NOBJ_EST));
            if (!rc_) {
                rc_ = static_cast<char*>(nobj_new("recipes", NOBJ_EST, k, static_cast<std::size_t>(EST_RECIPELEN) * k));
                if (!rc_) {
                    est_clear();
                    return RC_NOMEM;
                }
                std::memset(rc_, 0, static_cast<std::size_t>(EST_RECIPELEN) * k);
            }
            bool anyop = false;
            for (int i = 0; i < k && i < static_cast<int>(names.size()); ++i) {
                if (vn && nobj_used(vn) >= 33 * (i + 1))
                    lex_copyn(vn + 33 * i, names[i].nametext().c_str(), 33);
                if (nobj_used(rc_) >= EST_RECIPELEN * (i + 1))
                    lex_copyn(rc_ + EST_RECIPELEN * i, names[i].optext().c_str(), EST_RECIPELEN);
                anyop = anyop || !names[i].optext().empty();
            }
            est_tsflag = anyop ? 1 : 0;
            if (!anyop)
                nobj_free(rc_);
            char dv[256];
            res_e_getmacro("depvar", dv, sizeof dv);
            if (std::strchr(dv, '.'))
                est_tsflag = 1;
            consume(bname, "_b", nullptr);
        } else {
            consume(bname, "_b", nullptr);
        }
    }
    if (vname[0])
        consume(vname, "VCE", nullptr);
    return 0;
}

int cmd_matrix_post(int) { return est_cmdpost("estimates post"); }
int cmd_matrix_repost(int) { return est_cmdrepost("estimates repost"); }
