// The standard estimation output: the header of model statistics, the
// 78-column coefficient table with its 13-column stub, the rules, column
// titles, stubs with time-series grouping, the offset and ancillary rows, and
// `matrix mlout` / `ereturn display`, which print posted results through them.
//
// Stubs and titles print in the text class, numbers in the result class;
// every routine returns the pending Break of its prints.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/expr/specialfn.h"

namespace {

constexpr const char* kRule = "{hline 13}{c +}{hline 64}\n";

std::string abbrev12(const std::string& name) { return prs_varname_abbrev(name.c_str(), 12); }

int print_text(const std::string& s) { return out_textin(OUT_TEXT, s); }
int print_qtx(const std::string& s) { return out_markupin(OUT_TEXT, s); }
int print_result(const std::string& s) { return out_textin(OUT_RESULT, s); }

// The stub text of a column-title line (est_stubtext).
int stubtext(const std::string& rawname, const std::string& prefix, bool nobar)
{
    const std::string bar = nobar ? " " : "{c |}";
    const std::string name = abbrev12(rawname);
    if (!est_tsflag) {
        print_text(out_blanks(12 - static_cast<int>(name.size())) + name + " ");
        return print_qtx(bar);
    }
    std::string pre = prefix;
    for (;;) {
        if (pre.empty()) {
            print_text(name + out_blanks(13 - static_cast<int>(name.size())));
            return print_qtx(bar);
        }
        if (pre.size() + name.size() + 1 < 13) {
            const std::string s = pre + "." + name;
            print_text(s + out_blanks(13 - static_cast<int>(s.size())));
            return print_qtx(bar);
        }
        if (pre.size() <= 12) {
            const std::string s = pre.size() < 12 ? pre + "." : pre;
            print_text(s + out_blanks(13 - static_cast<int>(s.size())));
            if (!nobar)
                print_qtx(bar);
            print_text("\n" + out_blanks(12 - static_cast<int>(name.size())) + name + " ");
            return print_qtx(bar);
        }
        print_text(pre.substr(0, 12) + " ");
        print_qtx("{c |}\n");
        pre = pre.substr(12);
    }
}

// The operator stub of a time-series row (est_tsopstub).
int tsopstub(int width, std::string op)
{
    if (op.empty())
        op = "--";
    else if (op.size() == 1 && std::strchr("LFDS", op[0]))
        op += "1";
    while (static_cast<int>(op.size()) > width - 3) {
        const std::string piece = op.substr(0, static_cast<std::size_t>(width - 4));
        op = op.substr(static_cast<std::size_t>(width - 4));
        print_text(" " + piece + " ");
        print_qtx(" {c |}\n");
    }
    print_text(out_blanks(width - 2 - static_cast<int>(op.size())) + op);
    return print_qtx(" {c |}");
}

// One coefficient name of the table or the parsed varlist.
mat_stripe entry(const std::vector<mat_stripe>* names, int i)
{
    if (names)
        return (*names)[static_cast<std::size_t>(i)];
    const prs_tsop* op = prs_vl_tsop(i);
    const int v = prs_vl_basevar(i);
    return mat_stripe_make(nullptr, op ? prs_tsop_text(op, false) : "", var_name(v));
}

bool same_group(const std::vector<mat_stripe>* names, int a, int b, int count)
{
    if (a < 0 || b < 0 || a >= count || b >= count)
        return false;
    const mat_stripe x = entry(names, a), y = entry(names, b);
    return x.eqtext() == y.eqtext() && x.nametext() == y.nametext();
}

bool varlist_has_ops()
{
    for (int i = 0; i < prs_cmd.vl_count; ++i)
        if (prs_vl_pair(i).op != 0)
            return true;
    return false;
}

// The scale of "VCE": s² of the "regress" record for classes 1 and 2, else 1.
double vce_scale()
{
    const int cls = res_e_kind();
    if (cls != EST_CLASS_REGRESS && cls != EST_CLASS_ANOVA)
        return 1;
    const double* r = static_cast<const double*>(nobj_lookup("regress", NOBJ_EST));
    if (!r || nobj_used(r) < static_cast<int>(6 * sizeof(double)))
        return 1;
    return r[5];
}

std::string macro_text(const char* name)
{
    char buf[300];
    return res_e_getmacro(name, buf, sizeof buf);
}

}  // namespace

double est_vcescale() { return vce_scale(); }

// ---- rules and titles --------------------------------------------------------------

int est_tabtop()
{
    est_state.pending_stub.clear();
    est_state.stub_started = false;
    return print_qtx("{hline 13}{c TT}{hline 64}\n");
}

int est_tabtopwide()
{
    est_state.pending_stub.clear();
    est_state.stub_started = false;
    return print_qtx("{hline 78}\n");
}

int est_tabsep(const char* eqname)
{
    int rc = print_qtx(kRule);
    if (eqname) {
        const std::string n = abbrev12(eqname);
        print_result(n);
        print_text(out_blanks(13 - static_cast<int>(n.size())));
        rc = print_qtx("{c |}\n");
    }
    return rc;
}

int est_tabrule() { return print_qtx(kRule); }

int est_tabbottom() { return print_qtx("{hline 13}{c BT}{hline 64}\n"); }

int est_tabdepvar(const char* text)
{
    int rc = break_rc;
    if (!est_state.pending_stub.empty()) {
        if (est_state.stub_started)
            print_text("\n");
        rc = stubtext(est_state.pending_stub, "", false);
        est_state.stub_started = true;
    }
    est_state.pending_stub = text ? text : "";
    return rc;
}

int est_tabhead(int df, const char* title, const char* name, const char* prefix, bool nobar, bool beta)
{
    out_classguard g;
    char vce[80];
    res_e_get_vcetype(vce);
    const std::string vcetype = vce;
    if (!vcetype.empty()) {
        if (!est_state.stub_started) {
            print_text(out_blanks(13));
            if (nobar)
                print_text(" ");
            else
                print_qtx("{c |}");
        }
        print_text(out_blanks(18 - static_cast<int>(vcetype.size()) / 2) + vcetype + "\n");
    } else if (est_state.stub_started) {
        print_text("\n");
    }
    est_state.stub_started = false;
    stubtext(name ? name : "", prefix ? prefix : "", nobar);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%11s", title ? title : "");
    print_text(buf);
    if (df != -2) {
        const char zt = df < 0 ? 'z' : 't';
        std::string s = "   Std. Err.      ";
        s += zt;
        s += "    P>|";
        s += zt;
        s += "|";
        if (beta) {
            s += out_blanks(21) + "Beta";
        } else {
            std::snprintf(buf, sizeof buf, "     [%d%% Conf. Interval]", prs_cmd.level);
            s += buf;
        }
        print_text(s);
    }
    return print_text("\n");
}

namespace {

// Splits the pending stub at its first "." into prefix and name, and consumes it.
void take_stub(std::string* prefix, std::string* name)
{
    const std::string s = est_state.pending_stub;
    est_state.pending_stub.clear();
    const std::size_t dot = s.find('.');
    if (dot == std::string::npos) {
        prefix->clear();
        *name = s;
    } else {
        *prefix = s.substr(0, dot);
        *name = s.substr(dot + 1);
    }
}

int dfr_of_results()
{
    const double d = res_e_getscalar("df_r");
    if (est_missing(d))
        return -1;
    return static_cast<int>(std::floor(d + 0.5));
}

}  // namespace

int est_tabhead_dfr(const char* title)
{
    std::string prefix, name;
    take_stub(&prefix, &name);
    return est_tabhead(dfr_of_results(), title, name.c_str(), prefix.c_str(), false, false);
}

int est_tabhead_coef(const char* title)
{
    std::string prefix, name;
    take_stub(&prefix, &name);
    return est_tabhead(-2, title, name.c_str(), prefix.c_str(), false, false);
}

int est_tabhead_df(int df, const char* title)
{
    const std::string name = est_state.pending_stub;
    est_state.pending_stub.clear();
    return est_tabhead(df, title, name.c_str(), nullptr, false, false);
}

// ---- header --------------------------------------------------------------------------

int est_hdrnobs(const ml_state& st, const char* title)
{
    out_classguard g;
    print_text("\n");
    int used = 0;
    const std::string t = title ? title : "";
    if (st.code == ML_CONV_MAXITER || st.code == ML_CONV_RIDGE) {
        if (!t.empty())
            print_text(t + "\n");
        print_qtx("{bf:convergence not achieved}");
        used = 24;
    } else if (!t.empty()) {
        print_text(t);
        used = static_cast<int>(t.size());
    }
    print_text(out_blanks(50 - used) + "Number of obs   = ");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%10d", st.nobs);
    print_result(buf);
    return print_text("\n");
}

int est_critline(const char* label, double value)
{
    std::string l = label ? label : "";
    if (!l.empty() && l[0] >= 'a' && l[0] <= 'z')
        l[0] = static_cast<char>(l[0] - 'a' + 'A');
    print_text(l + " = ");
    const std::string v = nfmt_text("%10.0g", value);
    print_result(v);
    return static_cast<int>(l.size() + 3 + v.size());
}

int est_hdrstats(const ml_state& st)
{
    out_classguard g;
    double stat = res_e_getscalar("chi2");
    if (est_missing(stat))
        stat = res_e_getscalar("F");
    const double dfm = res_e_getscalar("df_m");
    const int df = est_missing(dfm) ? 0 : static_cast<int>(std::floor(dfm + 0.5));
    const bool has_r2 = res_e_find("r2_p") == RES_KIND_SCALAR;
    const double r2 = res_e_getscalar("r2_p");
    std::string type = macro_text("chi2type");
    if (type.size() > 4)
        type.resize(4);

    // Line 1: the convergence note, then the test statistic.
    std::string left;
    char buf[80];
    if (st.code == ML_CONV_PARAM && st.tol_given)
        left = "(coefficient tolerance " + est_fmttrim("%9.0g", st.tol) + ")";
    else if (st.code == ML_CONV_CRIT && st.ltol_given)
        left = "(log-likelihood tolerance " + est_fmttrim("%9.0g", st.ltol) + ")";
    else if (st.code == ML_CONV_MAXITER) {
        std::snprintf(buf, sizeof buf, "(stopped after %d iterations)", st.iterations);
        left = buf;
    } else if (st.code == ML_CONV_RIDGE)
        left = "(estimated coefficients questionable)";
    print_text(left + out_blanks(50 - static_cast<int>(left.size())));
    const std::string dftext = std::to_string(df);
    const std::string label = (type.empty() ? "" : type + " ") + "chi2(" + dftext + ")";
    if (type == "Wald" && est_missing(stat))
        print_qtx("{help j_robustsingular:" + label + "}");
    else
        print_text(label);
    const int pad = 10 - (type.empty() ? 0 : static_cast<int>(type.size()) + 1) - static_cast<int>(dftext.size());
    print_text(out_blanks(pad) + "= ");
    print_result(nfmt_text(!est_missing(stat) && std::fabs(stat) > 10000000 ? "%10.0e" : "%10.2f", stat));
    print_text("\n");

    // Line 2: the criterion (without a pseudo R2) and the p-value.
    int used = 0;
    if (!has_r2)
        used = est_critline(st.crittitle, st.ll);
    print_text(out_blanks(50 - used) + "Prob > chi2     = ");
    print_result(nfmt_text("%10.4f", dist_chi2tail(stat, df)));
    print_text("\n");
    if (has_r2) {
        used = est_critline(st.crittitle, st.ll);
        print_text(out_blanks(50 - used) + "Pseudo R2       = ");
        print_result(nfmt_text(!est_missing(r2) && std::fabs(r2) > 1000 ? "%10.0e" : "%10.4f", r2));
        print_text("\n");
    }
    return print_text("\n");
}

// ---- rows ------------------------------------------------------------------------------

double est_critval(int df)
{
    const double L = prs_cmd.level;
    if (df < 0)
        return dist_invnormal(1 - (1 - L / 100) / 2);
    return dist_invt(L / 100, df);
}

void est_coefstat(bool eform, double b, double v, est_coefrow& row)
{
    row.se = row.stat = row.p = row.lower = row.upper = DS_MISSING;
    row.coef = eform ? math_exp(b) : b;
    if (!(v > 0) || est_missing(v))
        return;
    const double s = std::sqrt(v);
    double stat = b / s;
    row.p = row.df < 0 ? 2 * dist_normal(-std::fabs(stat)) : dist_tprob(stat, row.df);
    if (std::fabs(stat) > 9999)
        stat = DS_MISSING;
    row.stat = stat;
    if (!est_missing(row.crit)) {
        row.lower = b - row.crit * s;
        row.upper = b + row.crit * s;
    }
    if (eform) {
        if (!est_missing(row.coef)) {
            row.se = row.coef * s;
            if (!est_missing(row.lower)) {
                row.lower = math_exp(row.lower);
                row.upper = math_exp(row.upper);
            }
        }
    } else {
        row.se = s;
    }
}

int est_stubvar(const std::vector<mat_stripe>* names, int i, int count, int width)
{
    if (!names)
        count = prs_cmd.vl_count;
    const mat_stripe e = entry(names, i);
    const std::string name = abbrev12(e.nametext());
    const bool grouping = names ? est_tsflag != 0 : varlist_has_ops();
    if (!grouping) {
        print_text(out_blanks(width - static_cast<int>(name.size()) - 2) + name);
        return print_qtx(" {c |}");
    }
    const bool first = !same_group(names, i - 1, i, count);
    const bool next_same = same_group(names, i, i + 1, count);
    if (next_same || !first) {
        if (first) {
            print_text(name + out_blanks(width - 2 - static_cast<int>(name.size())));
            print_qtx(" {c |}\n");
        }
        return tsopstub(width, e.optext());
    }
    print_text(name + out_blanks(width - 2 - static_cast<int>(name.size())));
    int rc = print_qtx(" {c |}");
    if (!e.optext().empty()) {
        print_text("\n");
        rc = tsopstub(width, e.optext());
    }
    return rc;
}

int est_offsetrow(int eq)
{
    std::string text;
    if (res_e_find("offset") == RES_KIND_MACRO)
        text = macro_text("offset");
    else
        text = macro_text(("offset" + std::to_string(eq == -1 ? 1 : eq + 1)).c_str());
    const std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos)
        return break_rc;
    text = text.substr(b, text.find_last_not_of(' ') - b + 1);
    bool exposure = false;
    if (text.compare(0, 3, "ln(") == 0) {
        exposure = true;
        text = text.substr(3);
        text = text.substr(std::min(text.size(), text.find_first_not_of(' ')));
        text = text.substr(0, text.find(')'));
    }
    const std::string name = abbrev12(text);
    if (est_tsflag)
        print_text(name + out_blanks(12 - static_cast<int>(name.size())));
    else
        print_text(out_blanks(12 - static_cast<int>(name.size())) + name);
    print_qtx(" {c |}");
    return print_text(exposure ? " (exposure)\n" : "   (offset)\n");
}

int est_coefrowsx(int start, int nanc, bool eform, int df, int row, int end, int offeq, bool withvar)
{
    out_classguard g;
    mat_nsguard ns(MAT_NS_EST);
    mat_desc b, v;
    if (!mat_open("_b", &b))
        return err_msg(301);
    if (withvar && !mat_open("VCE", &v))
        return err_msg(321);
    const std::vector<mat_stripe> names = est_coefnames();
    const int k = b.cols;
    if (static_cast<int>(names.size()) < k)
        return RC_NOMEM;
    int first = 0, last = k;
    int ancfirst = k;  // first ancillary column
    if (start < 0) {
        ancfirst = k - std::max(nanc, 0);
        if (eform)
            last = ancfirst;
    } else {
        first = start;
        last = std::min(end, k);
    }
    est_coefrow rec;
    rec.df = withvar ? df : -1;
    rec.crit = withvar ? est_critval(rec.df) : DS_MISSING;
    const double scale = withvar ? vce_scale() : 1;
    bool sep_done = false;
    for (int c = first; c < last; ++c) {
        const bool anc = start < 0 && c >= ancfirst;
        if (anc && c == ancfirst) {
            est_offsetrow(offeq);
            print_qtx(kRule);
            sep_done = true;
        }
        if (eform && names[static_cast<std::size_t>(c)].nametext() == "_cons")
            continue;
        est_stubvar(&names, c, k, 14);
        print_text("  ");
        const int pos = c + row * k;
        const double var = withvar && pos < v.rows ? mat_get(&v, pos, pos) * scale : 0;
        est_coefstat(eform, mat_get(&b, row, c), var, rec);
        if (!withvar) {
            print_result(nfmt_text("%9.0g", rec.coef) + "  ");
        } else if (rec.coef == 0 && est_missing(rec.se)) {
            print_text("(dropped)");
        } else {
            std::string s = nfmt_text("%9.0g", rec.coef) + "  " + nfmt_text("%9.0g", rec.se) + " ";
            if (!anc) {
                s += nfmt_text("%8.2f", rec.stat) + "   " + nfmt_text("%5.3f", rec.p) + "    " +
                     nfmt_text("%9.0g", rec.lower) + "   " + nfmt_text("%9.0g", rec.upper);
                print_result(s);
            } else {
                print_result(s);
                if (c == ancfirst)
                    print_text(nanc == 1 ? out_blanks(10) + "(Ancillary parameter)"
                                         : out_blanks(9) + "(Ancillary parameters)");
            }
        }
        if (int rc = print_text("\n"))
            return rc;
    }
    if (!sep_done)
        return est_offsetrow(offeq);
    return break_rc;
}

int est_coefrows(bool eform, int nanc, int row)
{
    return est_coefrowsx(-1, nanc, eform, dfr_of_results(), row, 0, row, true);
}

int est_coefrows_eq(bool eform, int nanc, int row, int start, int end, int offeq, bool withvar)
{
    return est_coefrowsx(start, nanc, eform, withvar ? dfr_of_results() : -1, row, end, offeq, withvar);
}

int est_coefrows_df(bool eform, int nanc, int df, int row)
{
    return est_coefrowsx(-1, nanc, eform, df, row, 0, 0, true);
}

int rob_clustnote()
{
    char buf[80];
    res_e_get_clustvar(buf);
    if (!buf[0])
        return break_rc;
    out_classguard g;
    const int L = static_cast<int>(std::strlen(buf));
    return print_text(out_blanks(33 - L) + "(standard errors adjusted for clustering on " + buf + ")\n");
}

// ---- matrix mlout and ereturn display ---------------------------------------------------

int cmd_matrix_mlout(int)
{
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    char eform[32];
    prs_opt_words("eform", 2, eform, 12, 1);
    const bool first = prs_opt_find(false, 1, "first") != 0;
    const bool plus = prs_opt_find(false, 2, "plus") != 0;
    const int neq = prs_opt_int("neq", 3, 0);
    if (int rc = prs_opt_level(1))
        return rc;
    if (int rc = prs_opt_check())
        return rc;
    const int cls = res_e_kind();
    if (cls != EST_CLASS_POSTED && cls != EST_CLASS_POSTEDEQ)
        return err_msg(301);
    const est_postrec* rec = static_cast<const est_postrec*>(nobj_lookup("gamma", NOBJ_EST));
    if (!rec || nobj_used(rec) < static_cast<int>(sizeof(est_postrec)))
        return err_msg(301);
    const est_postrec r = *rec;
    res_rclass_begin();
    if (r.N > 0)
        res_store.oldres[1] = r.N;
    if (r.k > 0)
        res_store.oldres[3] = r.k;
    res_store.oldres[5] = res_e_getscalar("df_r");
    if (!r.printable)
        return 0;
    const bool ef = eform[0] != '\0';
    const char* title = ef ? eform : "Coef.";
    rob_clustnote();
    est_tabtop();
    est_tabdepvar(r.depname);
    if (r.tz)
        est_tabhead_dfr(title);
    else
        est_tabhead_coef(title);
    int rc = 0;
    if (r.equations) {
        const std::vector<mat_stripe> names = est_coefnames();
        const int k = static_cast<int>(names.size());
        int eqno = 0;
        for (int i = 0; i < k && !rc;) {
            int j = i;
            while (j + 1 < k &&
                   names[static_cast<std::size_t>(j + 1)].eqtext() == names[static_cast<std::size_t>(i)].eqtext())
                ++j;
            if (first) {
                est_tabsep(nullptr);
                rc = est_coefrows_eq(ef, 0, 0, i, j + 1, eqno, r.tz != 0);
                break;
            }
            if (neq > 0 && eqno >= neq)
                break;
            est_tabsep(names[static_cast<std::size_t>(i)].eqtext().c_str());
            rc = est_coefrows_eq(ef, 0, 0, i, j + 1, eqno, r.tz != 0);
            ++eqno;
            i = j + 1;
        }
    } else {
        est_tabsep(nullptr);
        rc = est_coefrows_eq(ef, 0, 0, 0, r.k, 0, r.tz != 0);
    }
    if (rc)
        return rc;
    return plus ? est_tabrule() : est_tabbottom();
}
