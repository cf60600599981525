// After anova and manova: anovadef (the design-matrix columns, listed or
// returned in r()) and manovatest (multivariate tests of terms, optionally
// against error terms, or of a user's constraint matrix, optionally after a
// transformation of the dependent variables; results in r()).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anova_private.h"
#include "manova_private.h"
#include "zanto/platform/break.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/matrix_state.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// The test is negated so that NaN, which compares false with everything, counts as missing along
// with DS_MISSING and all values above it.
bool missing(double v) { return !(v < DS_MISSING); }

// Cell values print with a period whatever the dp setting; the setting
// comes back on every path.
struct period_dp {
    // Member initialisers run before the constructor body, so saved holds the caller's setting
    // before it is forced off. The object must be a named local that lives as long as the
    // formatting does.
    bool saved = settings.dp_comma;
    period_dp() { settings.dp_comma = false; }
    ~period_dp() { settings.dp_comma = saved; }
};

std::string valuetext(float v) { return est_fmttrim("%9.0g", v); }

// The term and level of coefficient j (0-based), false for the constant.
bool cell_of(const anova_model& m, int j, const anova_term** t, const anova_level** l)
{
    // With a constant in the model, coefficient 0 is the constant. Without one, coefficient 0 goes
    // through the lookup below like the others.
    if (m.constant && j == 0)
        return false;
    int ti = 0, li = 0;
    // The lookup wants a design-matrix column rather than a coefficient number, hence the mapping
    // through colofcoef first.
    if (!anova_colterm(m, m.colofcoef(j), &ti, &li))
        return false;
    *t = &m.terms[static_cast<std::size_t>(ti)];
    *l = &(*t)->levels[static_cast<std::size_t>(li)];
    return true;
}

// The number of coefficients of an equation.
int columns(const anova_model& m) { return m.k(); }

}  // namespace

std::string manova_collabel(const anova_model& m, int j) { return anova_collabel(m, j); }

// Builds one label per coefficient of a single equation and either prints it or stores it in
// r(tid1), r(tid2) and so on. note only matters when printing a manova model with more than one
// dependent variable, since all the equations share the same columns.
int anovadef_list(const anova_model& m, bool manova, bool print, bool note)
{
    period_dp dp;
    if (print)
        out_textin(OUT_TEXT, "\n Order of columns in the design matrix\n");
    const int k = columns(m);
    for (int j = 0; j < k; ++j) {
        if (int rc = brk_poll())
            return rc;
        const anova_term* t = nullptr;
        const anova_level* l = nullptr;
        std::string label;
        if (!cell_of(m, j, &t, &l)) {
            // The constant is shown by name in the listing but stored as 1, the value of its
            // column.
            label = print ? "_cons" : "1";
        } else {
            for (int v = 0; v < t->nvars(); ++v) {
                if (v)
                    label += "*";
                const std::string& nm = m.names[static_cast<std::size_t>(t->pos[static_cast<std::size_t>(v)])];
                // A non-zero code marks a factor held at one level, a zero code a variable that
                // enters as it is. With a at level 2 and x uncoded, the label is (a==2)*x.
                if (l->code[static_cast<std::size_t>(v)])
                    label += "(" + nm + "==" + valuetext(l->val[static_cast<std::size_t>(v)]) + ")";
                else
                    label += nm;
            }
        }
        if (print) {
            out_markupin(OUT_TEXT, "{ralign 8:" + std::to_string(j + 1) + "}");
            out_markupin(OUT_RESULT, "{col 10}" + label + "\n");
        } else if (int rc = res_r_macro(("tid" + std::to_string(j + 1)).c_str(), label.c_str())) {
            return rc;
        }
    }
    if (manova && print && note && m.ndep() > 1)
        out_textin(OUT_TEXT, " repeated for each of the " + std::to_string(m.ndep()) + " dependent variables\n");
    // A break raised while the last lines were printed has not been seen by the poll at the top of
    // the loop, so it is returned here.
    return break_rc;
}

int cmd_anovadef(int)
{
    out_classguard g;
    res_r_clear();
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool alt = prs_opt_onoff("alt", 3, 0) != 0;
    const bool show = prs_opt_onoff("showorder", 7, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    // The kind of the stored results is checked before the model is loaded, and it also decides
    // which form of the model anova_loadmodel reads.
    const int cls = res_e_kind();
    if (cls != EST_CLASS_ANOVA && cls != EST_CLASS_MANOVA)
        return err_msg(301);
    const bool manova = cls == EST_CLASS_MANOVA;
    anova_model m;
    {
        // The inner block ends the namespace switch before anything is listed or stored in r().
        mat_nsguard ns(MAT_NS_EST);
        if (int rc = anova_loadmodel(m, manova))
            return err_msg(rc);
    }
    // With alt the listing routine is bypassed, so showorder then prints nothing.
    if (!alt)
        return anovadef_list(m, manova, show, true);
    period_dp dp;
    // Two parallel macros per coefficient: word i of r(tl#) is the level of variable i in r(tn#).
    // For a at level 2 times an uncoded x, tn is "a x" and tl is "2 c"; the constant gives "1" and
    // "c".
    for (int j = 0; j < columns(m); ++j) {
        const anova_term* t = nullptr;
        const anova_level* l = nullptr;
        std::string tn, tl;
        if (!cell_of(m, j, &t, &l)) {
            tn = "1";
            tl = "c";
        } else {
            for (int v = 0; v < t->nvars(); ++v) {
                if (v) {
                    tn += " ";
                    tl += " ";
                }
                tn += m.names[static_cast<std::size_t>(t->pos[static_cast<std::size_t>(v)])];
                tl += l->code[static_cast<std::size_t>(v)] ? valuetext(l->val[static_cast<std::size_t>(v)]) : "c";
            }
        }
        const std::string i = std::to_string(j + 1);
        if (int rc = res_r_macro(("tn" + i).c_str(), tn.c_str()))
            return rc;
        if (int rc = res_r_macro(("tl" + i).c_str(), tl.c_str()))
            return rc;
    }
    return 0;
}

// ---- manovatest ------------------------------------------------------------------------

namespace {

// The matrices of the current manova results, rebuilt from what it stored.
int loadfit(const anova_model& m, manova_fitres& f)
{
    const int p = m.ndep(), q = m.k();
    f.p = p;
    f.q = q;
    if (static_cast<long>(q) * p > settings.matsize)
        return err_msg(908);
    mat_desc d;
    auto read = [&](const char* name, int ns, int rows, int cols, std::vector<double>& out) {
        // The guard lasts for one read, so each matrix can name its own namespace and the caller's
        // is back afterwards, also on the early return.
        mat_nsguard g(ns);
        if (!mat_open(name, &d) || d.rows != rows || d.cols != cols)
            return false;
        out.assign(static_cast<std::size_t>(rows) * cols, 0.0);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                out[static_cast<std::size_t>(i) * cols + j] = mat_get(&d, i, j);
        return true;
    };
    if (!read("mL", MAT_NS_EST, q, q, f.L))
        return 9332;
    if (!read("xpxinv", MAT_NS_E, q, q, f.G) || !read("B", MAT_NS_E, q, p, f.B) || !read("E", MAT_NS_E, p, p, f.E))
        return err_msg(301);
    // e(B) holds the coefficients of the uncentred variables, which a
    // constraint on the constant refers to.
    return 0;
}

// A user matrix (namespace 9) as row-major values.
int usermatrix(const char* name, std::vector<double>& out, int* rows, int* cols)
{
    mat_nsguard g(MAT_NS_USER);
    mat_desc d;
    if (!mat_open(name, &d) || d.rows == 0 || d.cols == 0)
        return err_matnotfound(name);
    *rows = d.rows;
    *cols = d.cols;
    out.assign(static_cast<std::size_t>(d.rows) * d.cols, 0.0);
    for (int i = 0; i < d.rows; ++i)
        for (int j = 0; j < d.cols; ++j) {
            const double x = mat_get(&d, i, j);
            // One missing element would spread through all the later products, so the whole matrix
            // is refused.
            if (missing(x))
                return err_msg(504);
            out[static_cast<std::size_t>(i) * d.cols + j] = x;
        }
    return 0;
}

// One printed row of coefficients and names.
void coefrow(int i, const double* v, int n, const std::vector<std::string>& names, const char* tail)
{
    out_markupin(OUT_TEXT, "{p 1 8}\n");
    // The padding shrinks as the number grows, so the text starts in the same column for rows 1 to
    // 999.
    const char* sp = i <= 9 ? "{space 3}" : i <= 99 ? "{space 2}" : "{space 1}";
    out_markupin(OUT_TEXT, "(" + std::to_string(i) + ")" + sp);
    std::string s;
    bool first = true;
    for (int j = 0; j < n; ++j) {
        const double x = v[j];
        if (x == 0)
            continue;
        // The first printed term carries its own sign: -1 becomes a bare minus and -2 is formatted
        // whole. Later terms take the sign from the joining operator and print the absolute value.
        if (first) {
            if (x == -1)
                s += " - ";
            else if (x != 1)
                s += est_fmttrim("%9.0g", x) + " ";
        } else {
            s += x > 0 ? " + " : " - ";
            if (std::fabs(x) != 1)
                s += est_fmttrim("%9.0g", std::fabs(x)) + " ";
        }
        s += names[static_cast<std::size_t>(j)];
        first = false;
    }
    out_markupin(OUT_RESULT, s + tail);
    out_markupin(OUT_TEXT, "{p_end}\n");
}

// The rows of A are the new variables as combinations of the dependent variables. c stays 0 when
// no transformation was asked for, and the tests use that as the switch.
struct transform {
    std::vector<double> A;
    int c = 0;
};

int ytransform(const anova_model& m, const char* name, transform& t)
{
    int rows = 0, cols = 0;
    if (int rc = usermatrix(name, t.A, &rows, &cols))
        return rc;
    const int p = m.ndep();
    // A needs one column per dependent variable. Having at most p rows also keeps finish within
    // the list of names when it takes the first c of them.
    if (cols != p || rows > p)
        return err_msg(503);
    t.c = rows;
    const std::vector<std::string>& names = m.depnames;
    out_textin(OUT_TEXT, std::string("\n Transformation") + (rows > 1 ? "s" : "") + " of the dependent variables\n");
    for (int i = 0; i < rows; ++i)
        coefrow(i + 1, &t.A[static_cast<std::size_t>(i) * p], p, names, "");
    return 0;
}

// H and E arrive as c x c, already transformed if that was asked for. They are labelled with the
// first c dependent names, so c must not exceed their number.
int finish(const anova_model& m, const std::vector<double>& H, const std::vector<double>& E, int c,
           const std::vector<double>& lam, int r, double v)
{
    const std::vector<std::string> deps(m.depnames.begin(), m.depnames.begin() + c);
    if (int rc = manova_storeH("H", MAT_NS_R, H, deps, c))
        return rc;
    if (int rc = manova_storeH("E", MAT_NS_R, E, deps, c))
        return rc;
    if (int rc = manova_storeeig("eigvals", MAT_NS_R, lam))
        return rc;
    res_r_scalar("df", r);
    res_r_scalar("df_r", v);
    return 0;
}

int footnote() { return out_textin(OUT_TEXT, out_blanks(27) + "e = exact, a = approximate, u = upper bound on F\n"); }

// Tests the user's constraints against the residual SSCP. H is formed in the p original variables,
// then H and E are transformed together, and only then are the eigenvalues taken, so all three
// steps depend on this order.
int testmatrix(const anova_model& m, const manova_fitres& f, const char* cname, const transform& t)
{
    std::vector<double> C;
    int rows = 0, cols = 0;
    if (int rc = usermatrix(cname, C, &rows, &cols))
        return rc;
    // Each constraint spans the q coefficients of one equation and applies to every dependent
    // variable at once.
    if (cols != f.q || rows > f.q)
        return err_msg(503);
    std::vector<std::string> names;
    for (int j = 0; j < f.q; ++j)
        names.push_back(anova_collabel(m, j));
    out_textin(OUT_TEXT, std::string("\n Test constraint") + (rows > 1 ? "s\n" : "\n"));
    for (int i = 0; i < rows; ++i)
        coefrow(i + 1, &C[static_cast<std::size_t>(i) * f.q], f.q, names, " = 0");
    // E is a copy because manova_transform overwrites its argument and f is const.
    std::vector<double> H, E = f.E, lam;
    int r = 0, s = 0, pe = 0;
    // Reporting is on here, so the user learns which rows were dropped as dependent. The degrees
    // of freedom are r, the rank, not the row count: three rows of which one is dependent give r =
    // 2.
    if (int rc = manova_hsscp(f, C, rows, true, H, &r))
        return rc;
    int c = f.p;
    if (t.c > 0) {
        manova_transform(t.A, t.c, f.p, H);
        manova_transform(t.A, t.c, f.p, E);
        c = t.c;
    }
    if (r > 0)
        if (int rc = manova_eigen(E, H, c, r, lam, &s, &pe, 9323))
            return rc;
    // When r is 0 the eigenvalue step was skipped and s and pe still hold 0, so the one test
    // covers both cases.
    if (r == 0 || s == 0 || pe == 0)
        return 506;
    const double dfr = res_e_getscalar("df_r");
    // The statistics are stored in r(stat) first, because the table block below reads them back by
    // name.
    if (int rc = manova_stats("stat", "aux", MAT_NS_R, r, lam, pe, dfr))
        return rc;
    // Width 11 is the ten letters of manovatest plus one, the minimum that testterms also arrives
    // at.
    manova_tablehead(11);
    manova_statblock({"manovatest"}, "stat", MAT_NS_R, r);
    manova_ruleright();
    manova_dfrow({"Residual"}, static_cast<int>(dfr));
    manova_rule(11, "{c BT}");
    footnote();
    return finish(m, H, E, c, lam, r, dfr);
}

// Tests the terms of spec against the residual, or against the terms of err when given. In the
// second case the error matrix is itself a hypothesis SSCP and its rank replaces the residual
// degrees of freedom.
int testterms(const anova_model& m, const manova_fitres& f, const anova_termspec& spec, const anova_termspec& err,
              const transform& t)
{
    std::vector<double> Lt, H, E = f.E, lam;
    int jt = 0, r = 0, s = 0, pe = 0;
    if (int rc = manova_termrows(m, f, spec, Lt, &jt))
        return rc;
    const int c = t.c > 0 ? t.c : f.p;
    double v = res_e_getscalar("df_r");
    if (err.empty()) {
        if (int rc = manova_hsscp(f, Lt, jt, false, H, &r))
            return rc;
        if (t.c > 0) {
            manova_transform(t.A, t.c, f.p, H);
            manova_transform(t.A, t.c, f.p, E);
        }
        if (r > 0)
            if (int rc = manova_eigen(E, H, c, r, lam, &s, &pe, 9323))
                return rc;
        if (r == 0 || s == 0 || pe == 0)
            return 506;
    } else {
        std::vector<double> Le;
        int je = 0, re = 0;
        if (int rc = manova_termrows(m, f, err, Le, &je))
            return rc;
        // The copy of the residual matrix in E is overwritten by the SSCP of the error terms. From
        // here each step runs only while rc is 0, so all failures meet at the single check below.
        int rc = manova_hsscp(f, Le, je, false, E, &re);
        if (!rc && (je == 0 || re == 0))
            rc = 506;
        if (!rc)
            rc = manova_hsscp(f, Lt, jt, false, H, &r);
        if (!rc && t.c > 0) {
            manova_transform(t.A, t.c, f.p, H);
            manova_transform(t.A, t.c, f.p, E);
        }
        // The error matrix has rank at most re, so a c x c version could not be inverted with c
        // above re; the code asks for strictly less. Two variables against an error rank of 4
        // pass, four variables do not.
        if (!rc && r > 0 && c < re)
            rc = manova_eigen(E, H, c, r, lam, &s, &pe, 9324);
        if (rc || r <= 0 || c >= re || s <= 0 || pe <= 0) {
            if (c >= re)
                anova_error("{p}insufficient denominator degrees of freedom{p_end}\n", 0);
            if (rc)
                return rc;
            return err_msg(506);
        }
        v = re;
    }
    if (int rc = manova_stats("stat", "aux", MAT_NS_R, r, lam, pe, v))
        return rc;
    const std::vector<std::string> tl = anova_speclines(m, spec);
    const std::vector<std::string> el = err.empty() ? std::vector<std::string>{"Residual"} : anova_speclines(m, err);
    // The label column fits the longest line of either term list, at least 10, plus one. A longest
    // label of 14 characters gives 15.
    int d = 10;
    for (const auto& l : tl)
        d = std::max(d, static_cast<int>(l.size()));
    if (!err.empty())
        for (const auto& l : el)
            d = std::max(d, static_cast<int>(l.size()));
    ++d;
    manova_tablehead(d);
    manova_statblock(tl, "stat", MAT_NS_R, r);
    manova_ruleright();
    manova_dfrow(el, static_cast<int>(v));
    manova_rule(d, "{c BT}");
    footnote();
    return finish(m, H, E, c, lam, r, v);
}

// Reads two command forms: a term list with an optional error list after a slash, or options
// alone. Terms must be taken from the token stream before the options are parsed, since both read
// the same line.
int manovatest_run(anova_model& m)
{
    res_r_clear();
    if (res_e_kind() != EST_CLASS_MANOVA)
        return err_msg(301);
    {
        mat_nsguard ns(MAT_NS_EST);
        if (int rc = anova_loadmodel(m, true))
            return err_msg(rc);
    }
    const char* rest = tok_rest();
    const std::string line = rest ? rest : "";
    const std::size_t b = line.find_first_not_of(' ');
    // An empty line counts as the option form, which also means line[b] is never read when b is
    // npos.
    const bool optform = b == std::string::npos || line[b] == ',';
    if (!optform && (line.find('=') != std::string::npos || line[b] == '['))
        return err_msg(RC_SYNTAX);
    anova_termspec spec, err;
    if (!optform) {
        if (line[b] == '/')
            return err_msg(RC_SYNTAX);
        if (int rc = anova_termlist(m, spec, "manova"))
            return rc;
        // One token of lookahead: a slash starts the error terms, anything else is put back so
        // that the option parser sees it.
        const char* t = tok_next(tok_delims_std);
        if (std::strcmp(t, "/") == 0) {
            if (int rc = anova_termlist(m, err, "manova"))
                return rc;
        } else {
            tok_unget();
        }
    }
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    char tname[64] = {}, yname[64] = {};
    bool show = false;
    // test and showorder are looked up only in the option form, while ytransform is accepted in
    // both.
    if (optform) {
        prs_opt_words("test", 4, tname, sizeof tname, 1);
        show = prs_opt_onoff("showorder", 7, 0) != 0;
    }
    prs_opt_words("ytransform", 3, yname, sizeof yname, 1);
    if (int rc = prs_opt_check())
        return rc;
    // showorder stands alone, and it returns before the fit's matrices are loaded because the
    // listing needs only the model.
    if (show) {
        if (tname[0] || yname[0])
            return err_msg(RC_SYNTAX);
        return anovadef_list(m, true, true, false);
    }
    // A bare command, or ytransform without test, names no hypothesis and ends here.
    if (optform && !tname[0])
        return err_msg(RC_SYNTAX);
    manova_fitres f;
    if (int rc = loadfit(m, f))
        return rc;
    transform t;
    if (yname[0])
        if (int rc = ytransform(m, yname, t))
            return rc;
    if (optform)
        return testmatrix(m, f, tname, t);
    return testterms(m, f, spec, err, t);
}

}  // namespace

// The work sits in manovatest_run so that its many early returns all come back through the marking
// step below.
int cmd_manovatest(int)
{
    out_classguard g;
    anova_model m;
    const int rc = manovatest_run(m);
    // r(H), r(E), r(stat), r(aux) and r(eigvals) went straight into the r()
    // matrix namespace: r() counts them, so that `return add` carries them.
    res_r_markstored();
    return rc;
}
