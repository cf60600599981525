// The regress command: parses its options, fits by least squares or, with a
// parenthesised group of instruments, by two-stage least squares, posts the
// command and dependent variable, and prints the analysis-of-variance header
// (or the robust header) and the coefficient table.  Typed without a varlist
// it redisplays the current regression or analysis-of-variance results.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "linear_private.h"
#include "zanto/platform/break.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/expr/specialfn.h"
#include "zanto/lang/parse.h"

// Slots through which display gets the description and row labels of an analysis of variance. Both
// are tested before use: without describe the step is skipped, and without label the row stubs are
// blank.
reg_anova_hooks_t reg_anova_hooks;

namespace {

// Print settings passed to display by reg_replay. A nonempty eform is both the switch to
// exponentiated coefficients and the heading of their column.
struct display_opts {
    bool beta = false;
    bool header = true;
    // Ends the table with a crossing in place of a closing corner, so that further rows can be
    // joined beneath.
    bool plus = false;
    char eform[16] = {};
};

// One statistic of the right-hand column of a header: `lead` blanks (11 in
// the plain layout), the label in "%-14s= " and the value in "%7.4f".
int stat_item(const char* label, double v, int lead = 11)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-14s= ", label);
    out_textin(OUT_TEXT, out_blanks(lead) + buf);
    return out_textin(OUT_RESULT, nfmt_text("%7.4f", v));
}

// One sum-of-squares row: label, SS, df, MS.  The df column is 6 + `extra`
// wide (see anova_header).
void ss_row(const char* label, double ss, int df, int extra)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "    %8s ", label);
    out_textin(OUT_TEXT, buf);
    out_markupin(OUT_TEXT, "{char |} ");
    // A row with 0 degrees of freedom shows a missing mean square instead of dividing by zero; SS
    // = 120 with df = 4 shows 30.
    out_textin(OUT_RESULT, nfmt_text("%11.0g", ss) + out_rjust(df, 6 + extra) + " " +
                               nfmt_text("%11.0g", df != 0 ? ss / df : DS_MISSING));
}

// The usual width is 15: two characters for "F(", 3 and 6 for the numbers, one comma and three for
// the closing part. A seven-digit dfr makes it 16, and fheader_excess then returns 1.
std::string fheader(int dfm, int dfr)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "F(%3d,%6d) =", dfm, dfr);
    return buf;
}

// The columns by which the F label outgrows its usual 15 (a df beyond
// its field), taken from the blanks before it so that its "=" and figure
// stay in line with the statistics below and the line within 78 columns.
int fheader_excess(int dfm, int dfr) { return std::max(0, static_cast<int>(fheader(dfm, dfr).size()) - 15); }

// The figure is printed as %8.2f, and 100000.00 would need nine columns. This affects the display
// alone; the tail probability is computed from the full F.
double shown_F(double F) { return !reg_missing(F) && F > 99999 ? DS_MISSING : F; }

// The df column is six wide.  When the largest df of the table would fill
// it, running into the SS before it, the column widens until a blank is
// left ahead of it: the heading and the rules widen with it, and the
// statistics on the right keep their columns by giving up as many of the
// blanks before them.  Tables with smaller df keep their layout.
void anova_header(const reg_model& r, bool iv, bool anova)
{
    // The left block is 44 + extra columns wide and the gap after it 11 - extra, so the statistics
    // start at column 55 whatever extra is. With extra = 2 the rule has 32 dashes and the gap is
    // 9.
    const int extra = out_colextra(6, {r.df_m, r.df_r, r.N1});
    const int lead = 11 - extra;
    // The stepwise mark takes precedence over the two-stage title.
    if (r.step >= 0)
        out_textin(OUT_TEXT, out_blanks(68) + "(stepwise)");
    else if (iv && !anova)
        out_textin(OUT_TEXT, "\nInstrumental variables (2SLS) regression");
    out_textin(OUT_TEXT, "\n");
    out_textin(OUT_TEXT, out_blanks(6) + "Source" + " ");
    out_markupin(OUT_TEXT, "{c |}");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%8d", static_cast<int>(std::trunc(r.N)));
    out_textin(OUT_TEXT, out_blanks(7) + "SS" + out_blanks(7 + extra) + "df" + out_blanks(7) + "MS" +
                             out_blanks(14 - extra) + "Number of obs =");
    out_textin(OUT_RESULT, buf);
    out_textin(OUT_TEXT, "\n");
    const std::string rule = "{hline 13}{char +}{hline " + std::to_string(30 + extra) + "}";
    out_markupin(OUT_TEXT, rule);
    // At least one blank is kept, even when a wide df column and a long F label together use up
    // the gap.
    out_textin(OUT_TEXT, out_blanks(std::max(1, lead - fheader_excess(r.df_m, r.df_r))) + fheader(r.df_m, r.df_r));
    out_textin(OUT_RESULT, nfmt_text("%8.2f", shown_F(r.F)));
    out_textin(OUT_TEXT, "\n");
    ss_row("Model", r.mss, r.df_m, extra);
    stat_item("Prob > F", dist_ftail(r.F, r.df_m, r.df_r), lead);
    out_textin(OUT_TEXT, "\n");
    ss_row("Residual", r.rss, r.df_r, extra);
    stat_item("R-squared", r.r2, lead);
    out_textin(OUT_TEXT, "\n");
    out_markupin(OUT_TEXT, rule);
    stat_item("Adj R-squared", r.r2_a, lead);
    out_textin(OUT_TEXT, "\n");
    ss_row("Total", r.tss, r.N1, extra);
    out_textin(OUT_TEXT, out_blanks(lead) + "Root MSE" + out_blanks(6) + "= ");
    out_textin(OUT_RESULT, nfmt_text("%7.0g", std::sqrt(r.s2)));
    out_textin(OUT_TEXT, "\n\n");
}

// Prints no sum-of-squares table, but keeps the statistics in the columns of anova_header: 44
// blanks plus the 11 that stat_item adds make 55.
void robust_header(const reg_model& r, bool iv)
{
    out_textin(OUT_TEXT, "\n");
    if (iv)
        out_textin(OUT_TEXT, "IV (2SLS) r" + std::string("egression with robust standard errors") + out_blanks(7));
    else
        out_textin(OUT_TEXT, "R" + std::string("egression with robust standard errors") + out_blanks(17));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%8d", static_cast<int>(std::trunc(r.N)));
    out_textin(OUT_TEXT, "Number of obs =");
    out_textin(OUT_RESULT, buf);
    out_textin(OUT_TEXT, "\n" + out_blanks(55 - fheader_excess(r.df_m, r.df_r)));
    // A missing F turns its label into a link to a help topic; the label text keeps its width, so
    // the columns do not move.
    if (reg_missing(r.F))
        out_markupin(OUT_TEXT, "{help j_robustsingular:" + fheader(r.df_m, r.df_r) + "}");
    else
        out_textin(OUT_TEXT, fheader(r.df_m, r.df_r));
    out_textin(OUT_RESULT, nfmt_text("%8.2f", shown_F(r.F)));
    out_textin(OUT_TEXT, "\n" + out_blanks(44));
    stat_item("Prob > F", dist_ftail(r.F, r.df_m, r.df_r));
    out_textin(OUT_TEXT, "\n" + out_blanks(44));
    stat_item("R-squared", r.r2);
    out_textin(OUT_TEXT, "\n");
    // Root MSE follows without blanks of its own, so its position depends on the 55 passed here.
    rob_nclustline(55);
    out_textin(OUT_TEXT, "Root MSE" + out_blanks(6) + "= ");
    out_textin(OUT_RESULT, nfmt_text("%7.0g", std::sqrt(r.s2)));
    out_textin(OUT_TEXT, "\n\n");
}

// The stub of coefficient row i (regression form).
void row_stub(const std::vector<mat_stripe>& names, int i, int k, bool tsnames)
{
    if (tsnames) {
        est_stubvar(&names, i, k, 14);
        out_textin(OUT_TEXT, "  ");
        return;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%12s ",
                  prs_varname_abbrev(names[static_cast<std::size_t>(i)].nametext().c_str(), 12));
    out_textin(OUT_TEXT, buf);
    out_markupin(OUT_TEXT, "{c |}  ");
}

// The stub of an analysis-of-variance row: its label in up to three lines,
// the last padded to 16 columns.
void anova_stub(int i)
{
    std::vector<std::string> lines = reg_anova_hooks.label ? reg_anova_hooks.label(i) : std::vector<std::string>{};
    if (lines.empty())
        lines.push_back("");
    // The first two lines stand alone and the third carries the figures; a fourth would not be
    // printed. With a single line the loop does nothing and that line becomes the stub.
    for (std::size_t l = 0; l + 1 < lines.size() && l < 2; ++l)
        out_textin(OUT_TEXT, lines[l] + "\n");
    const std::string& last = lines[std::min<std::size_t>(lines.size() - 1, 2)];
    // A label that fills the stub gets its own line, and 16 blanks then take its place before the
    // figures.
    if (last.size() >= 16)
        out_textin(OUT_TEXT, last + "\n" + out_blanks(16));
    else
        out_textin(OUT_TEXT, last + out_blanks(16 - static_cast<int>(last.size())));
}

// Prints from the stored results alone, which is why a new fit and a redisplay look the same. The
// order matters: the record and matrices are checked, the constant is settled, the results are
// set, and then printing begins.
int display(const display_opts& d)
{
    out_classguard og;
    mat_nsguard g(MAT_NS_EST);
    const int cls = res_e_kind();
    const bool anova = cls == EST_CLASS_ANOVA;
    if (cls != EST_CLASS_REGRESS && cls != EST_CLASS_ANOVA && cls != EST_CLASS_ROBREG)
        return err_msg(301);
    if (anova && reg_anova_hooks.describe)
        if (reg_anova_hooks.describe())
            return err_msg(RC_NOMEM_OS);
    const bool robust = cls == EST_CLASS_ROBREG;
    // The presence of this object marks a two-stage fit.
    const bool iv = nobj_lookup("xrx", NOBJ_EST) != nullptr;
    const void* p = nobj_lookup("regress", NOBJ_EST);
    // The stored size is checked first because the copy below reads a full reg_model.
    if (!p || nobj_used(p) < static_cast<int>(sizeof(reg_model)))
        return err_msg(301);
    reg_model r;
    std::memcpy(&r, p, sizeof r);
    mat_desc bd, vd, sd;
    if (!mat_open("_b", &bd) || !mat_open("VCE", &vd))
        return err_msg(301);
    const int ms = settings.matsize;
    int k = bd.cols;
    if (k > ms || vd.rows > ms)
        return err_msg(908);
    std::vector<double> b(static_cast<std::size_t>(k)), s2v;
    mat_copyout(&bd, b.data());
    if (d.beta) {
        if (!mat_open("s2", &sd))
            return err_msg(301);
        if (sd.cols > ms)
            return err_msg(908);
        s2v.resize(static_cast<std::size_t>(sd.cols));
        mat_copyout(&sd, s2v.data());
    }
    // b can have more columns than VCE has rows; a coefficient beyond the matrix counts as having
    // zero variance.
    auto V = [&](int i) { return i < vd.rows ? mat_get(&vd, i, i) : 0.0; };
    // Under hascons a constant was fitted anyway. If its variance is 0, the regressors already
    // span it, and the row is dropped by shortening k; otherwise the claim is reported as false
    // and the constant stays.
    if (r.hascons) {
        if (k > 0 && V(k - 1) == 0) {
            --k;
            r.cons = 0;
        } else {
            out_textin(OUT_TEXT, "(note: " + std::string("hascons false)") + "\n");
        }
    }
    // Placed after the hascons adjustment so that the results carry the settled r.cons, and before
    // the quiet test so that they are set even when nothing is printed.
    reg_setresult(r);
    if (out_quiet >= OUT_QUIETLY)
        return break_rc;
    if (d.header) {
        if (robust)
            robust_header(r, iv);
        else
            anova_header(r, iv, anova);
    }
    const std::vector<mat_stripe> names = est_coefnames();
    // row_stub indexes names by row, so too short a list must be refused. An analysis of variance
    // takes its stubs from the label hook and does not need them.
    if (static_cast<int>(names.size()) < k && !anova)
        return err_msg(301);
    bool tsnames = nobj_lookup("recipes", NOBJ_EST) != nullptr;
    for (const mat_stripe& n : names)
        tsnames = tsnames || !n.optext().empty();
    const bool ef = d.eform[0] != '\0';
    const char* title = ef ? d.eform : "Coef.";
    if (anova)
        est_tabtopwide();
    else
        est_tabtop();
    est_tabhead(r.df_r, title, r.depname, r.depts, anova, d.beta);
    out_markupin(OUT_TEXT, anova ? "{hline 13}{char -}{hline 64}\n" : "{hline 13}{char +}{hline 64}\n");
    const double tcrit = dist_invt(prs_cmd.level / 100.0, r.df_r);
    const double y2 = d.beta && !s2v.empty() ? s2v[0] : 0;
    for (int i = 0; i < k; ++i) {
        const bool is_cons = r.cons && i == k - 1;
        // The constant has no row in an exponentiated table.
        if (ef && is_cons)
            continue;
        if (anova)
            anova_stub(i);
        else
            row_stub(names, i, k, tsnames);
        const double bi = b[static_cast<std::size_t>(i)];
        const double vii = V(i);
        if (vii == 0 && bi == 0) {
            out_textin(OUT_TEXT, "(dropped)");
        } else {
            // The robust VCE is already a full variance, whereas the ordinary one still has to be
            // scaled by the residual variance: s2 = 4 and V = 0.25 give a variance of 1.
            const double v = robust ? vii : r.s2 * vii;
            est_coefrow row;
            row.df = r.df_r;
            // No interval is printed beside beta coefficients, so no critical value is needed
            // there.
            row.crit = d.beta ? 0 : tcrit;
            est_coefstat(ef, bi, v, row);
            std::string s = nfmt_text("%9.0g", row.coef) + "  " + nfmt_text("%9.0g", row.se) + " " +
                            nfmt_text("%8.2f", row.stat) + "   " + nfmt_text("%5.3f", row.p);
            if (d.beta) {
                double beta = DS_MISSING;
                // s2v[0] belongs to the dependent variable, so regressor i is found at i + 1. With
                // bi = 2 and variances 9 and 36 the result is 2 * sqrt(0.25) = 1. It stays missing
                // when a variance is zero or absent.
                const std::size_t xi = static_cast<std::size_t>(i) + 1;
                if (xi < s2v.size() && s2v[xi] != 0 && y2 != 0)
                    beta = bi * std::sqrt(s2v[xi] / y2);
                s += out_blanks(16) + nfmt_text("%9.0g", beta);
            } else {
                s += out_blanks(4) + nfmt_text("%9.0g", row.lower) + out_blanks(3) + nfmt_text("%9.0g", row.upper);
            }
            out_textin(OUT_RESULT, s);
        }
        if (int rc = out_textin(OUT_TEXT, "\n"))
            return rc;
    }
    if (anova)
        return out_markupin(OUT_TEXT, "{hline 78}\n");
    return out_markupin(OUT_TEXT, std::string("{hline 13}") + (d.plus ? "{c +}" : "{c BT}") + "{hline 64}\n");
}

}  // namespace

// Maps negative codes to RC_NOOBS and, under by, turns a group with no or too few observations
// into success, so that the remaining groups still run. cmd_ologit uses it too.
int reg_byrc(int rc)
{
    if (rc < 0)
        rc = RC_NOOBS;
    if (prs_cmd.by_state != 0 && (rc == RC_NOOBS || rc == RC_INSUFFOBS))
        return 0;
    return rc;
}

// Reads the options, fits when a varlist was given, and then displays whatever results are
// current. Estimation options are read just in the fitting case, so on a redisplay they are left
// for prs_opt_check.
int cmd_regress(int)
{
    // A failed temporary variable of an earlier command does not stop this one.
    (void)var_addtemp(0, false);
    bool given = false;
    if (int rc = reg_startcmd(prs_aweight | prs_fweight | prs_pweight | prs_iweight, true, true, &given))
        return rc;
    prs_cmdline& c = prs_cmd;
    display_opts d;
    const bool format = prs_opt_onoff("format", 1, 1) != 0;
    d.beta = prs_opt_onoff("beta", 1, 0) != 0;
    d.header = prs_opt_onoff("header", 2, 1) != 0;
    d.plus = prs_opt_onoff("plus", 4, 0) != 0;
    if (int rc = prs_opt_level(1))
        return rc;
    prs_opt_words("eform", 2, d.eform, 12, 12);

    reg_opts o;
    rob_req rob;
    const bool ivform = c.vl_ngroups > 0;
    if (given) {
        o.format = format;
        double dof = 0;
        if (prs_opt_numbers("dof", 3, &dof, 1, true) == 1) {
            // The upper limit keeps the cast to int in range, and the negated test also refuses a
            // NaN.
            if (!(dof > 0 && dof < 2147483647.0)) {
                out_classguard g;
                out_textin(OUT_ERROR, "dof() must be greater than 0\n");
                return RC_SYNTAX;
            }
            o.dof = static_cast<int>(dof);
        }
        o.rssmat = prs_opt_onoff("rssmat", 6, settings.rssmat ? 1 : 0) != 0;
        o.bmat = prs_opt_onoff("bmat", 4, settings.bmat ? 1 : 0) != 0;
        o.means = prs_opt_onoff("means", 1, 0) != 0;
        prs_wgt_default(prs_aweight, 1);
        o.cons = prs_opt_onoff("constant", 1, 1) != 0;
        o.hascons = prs_opt_onoff("hascons", 1, 0) != 0;
        // The constant has to be in the fit so that display can judge from its variance whether
        // the regressors already contain one.
        if (o.hascons)
            o.cons = 1;
        o.mse1 = prs_opt_onoff("mse1", 2, 0) != 0;
        o.checkorder = prs_opt_onoff("checkorder", 10, 1) != 0;
        o.tsscons = prs_opt_onoff("tsscons", 7, 0) != 0;
        if (o.tsscons)
            o.rssmat = 1;
        char dep[300];
        prs_opt_words("depname", 3, dep, sizeof o.depname, 1);
        lex_copyn(o.depname, dep, sizeof o.depname);
        if (int rc = rob_parseopts(rob, 2, 1, 5, "score"))
            return rc;
        // hc2 and hc3 are read for least squares without clusters and otherwise left for
        // prs_opt_check. Either one switches on the robust variance.
        if (!ivform && !rob.clust_var) {
            rob.hc2 = prs_opt_onoff("hc2", 3, 0) ? 1 : 0;
            rob.hc3 = prs_opt_onoff("hc3", 3, 0) ? 1 : 0;
            if (rob.hc2 || rob.hc3)
                rob.robust = 1;
        }
        // The count includes the dependent variable, hence the 1 taken off. A lone dependent
        // variable gives nreg = 0, which is accepted as long as a constant is fitted.
        const int nreg = (ivform ? c.vl_bounds[0] : c.vl_count) - 1;
        if (nreg <= 0 && !o.cons)
            return err_msg(RC_TOOFEWVARS);
        if (rob.clust_var && d.beta) {
            out_classguard g;
            out_textin(OUT_ERROR, "options cluster() and beta\n");
            return err_msg(RC_MAYNOTCOMBINE);
        }
    }
    // Must follow the last option read and precede the fit, so that an unknown option stops the
    // command before any results change.
    if (int rc = prs_opt_check())
        return rc;
    if (given) {
        if (rob.robust && est_hasweights() && c.wgt_typeeff == prs_iweight) {
            err_msg(RC_IWROBUST);
            return RC_IWROBUST;
        }
        if (int rc = rob_tmpscore(rob, true))
            return rc;
        if (int rc = prs_vl_materialize())
            return rc;
        const bool ops = reg_hasops();
        int rc = ivform ? reg_iv(o, rob) : reg_ols(o, rob);
        if (rc) {
            // Under by a skipped group yields 0 here and the command ends without a table.
            const int r2 = reg_byrc(rc);
            return r2;
        }
        mat_nsguard g(MAT_NS_EST);
        const reg_model* rec = static_cast<const reg_model*>(nobj_lookup("regress", NOBJ_EST));
        // A name from depname() wins. Otherwise the stored name is used, with its operator in
        // front: depts "D" and depname "y" give "D.y". The dot also sets est_tsflag below.
        std::string depname = o.depname;
        if (depname.empty() && rec) {
            depname = rec->depname;
            if (rec->depts[0])
                depname = std::string(rec->depts) + "." + depname;
        }
        // The fit is already stored at this point, so a failure here clears it and leaves no
        // results without a command name.
        if ((rc = res_e_post_cmd("regress", depname.c_str()))) {
            est_clear();
            return rc;
        }
        est_kind = rob.robust ? 20 : 1;
        est_tsflag = (ops || depname.find('.') != std::string::npos) ? 1 : 0;
        // Raising the committed variable count makes the score variable permanent. It comes last,
        // so an earlier failure leaves the variable uncommitted.
        if (rob.score_given && rob.score_var) {
            ds_obsarea.nvar_committed = rob.score_var;
            var_changed(rob.score_var);
        }
    }
    // A new fit has just set est_kind to 1 or 20, so it reaches the same display as a redisplay.
    // Kind 2 refuses beta, and an unlisted kind gives error 301.
    switch (est_kind) {
    case 1:
    case 11:
    case 20: return reg_replay(d.beta, d.header, d.eform, d.plus);
    case 2:
        if (d.beta)
            return err_msg(RC_SYNTAX);
        return reg_replay(false, d.header, d.eform, d.plus);
    default: return err_msg(301);
    }
}

// Entry to display for callers outside the unnamed namespace; a null eform is taken as an empty
// one, meaning plain coefficients.
int reg_replay(bool beta, bool header, const char* eform, bool plus)
{
    display_opts d;
    d.beta = beta;
    d.header = header;
    d.plus = plus;
    lex_copyn(d.eform, eform ? eform : "", sizeof d.eform);
    return display(d);
}
