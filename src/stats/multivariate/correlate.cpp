// correlate: the correlation or covariance matrix of a varlist over the
// observations complete for all of it, or with `_coef` of the estimated
// coefficients from e(V), printed as a lower triangle in blocks of columns
// that fit the line width; r(N) and r(rho) or r(cov_12), r(Var_1), r(Var_2).
#include <algorithm>
#include <cstdio>
#include <new>

#include "mv_private.h"
#include "zanto/estimation/moments.h"
#include "zanto/core/nobj.h"

// Computes a covariance matrix from one of two sources, the cross products of a varlist or the
// stored coefficient variances, and prints it either as it stands or scaled to correlations. Both
// sources fill one corr_view: the varlist path in correlate_body, the coefficient path in
// coef_view. display then prints that view and rewrites its matrix in place, turning the diagonal
// into standard deviations and the lower triangle into correlations. The stored results are read
// from the rewritten matrix, so they must follow display, which may run only once per view.
constexpr prs_spec correlate_syntax{
    .by = prs_allowed, .tsops = prs_allowed, .weights = prs_optional, .options = prs_allowed};

namespace {

// The matrix to show with its labels.  G has stride matsize; the displayed
// indices are first..count-1.
struct corr_view {
    std::vector<double> G;
    std::size_t m = 0;
    // The varlist path starts at 1, because index 0 of its matrix arrives holding N; the
    // coefficient path starts at 0.
    int first = 1, count = 0;
    bool covariance = false;
    bool tsrow = false;                              // a row of operator texts in the header
    bool multieq = false;                            // equation names above the columns (classes 4, 7, 9)
    bool plainstub = false;                          // stubs "%12s |" of the labels (classes 2, 4 and 9)
    const std::vector<mat_stripe>* names = nullptr;  // stripe labels; null: the varlist
    std::vector<std::string> label, op, eq;          // per displayed index
    double& at(int i, int j) { return G[static_cast<std::size_t>(i) * m + static_cast<std::size_t>(j)]; }
};

int text(const std::string& s) { return out_textin(OUT_TEXT, s); }
int qtx(const std::string& s) { return out_qtxin(OUT_TEXT, s); }
int result(const std::string& s) { return out_textin(OUT_RESULT, s); }

// An operator text in the header: right-aligned in 8 columns with a period,
// cut to 6 characters and "." when longer than 7.
std::string optext(const std::string& op)
{
    if (op.empty())
        return out_blanks(9);
    // Both branches give a cell of 9 characters, so the columns keep their places: "L2" becomes
    // six blanks and "L2.", while "ABCDEFGH" is cut to "ABCDEF." and becomes one blank and
    // "ABCDEF..".
    std::string t = op.size() > 7 ? op.substr(0, 6) + "." : op;
    return out_blanks(8 - static_cast<int>(t.size())) + t + ".";
}

// The row stub of index r: the grouped stub of the estimation library for
// variables and stripe labels, "%12s |" for numbered labels.
int stub(corr_view& v, int r)
{
    if (v.plainstub) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%12s ", prs_varname_abbrev(v.label[static_cast<std::size_t>(r)].c_str(), 12));
        text(buf);
        return qtx("{c |}");
    }
    // Without stripe names the index is shifted down by one, since varlist rows count from 1 in
    // the view but from 0 in the varlist.
    if (!v.names)
        return est_stubvar(nullptr, r - 1, v.count - 1, 14);
    return est_stubvar(v.names, r, v.count, 14);
}

// An equation line in the multi-equation layout.
int eqline(const std::string& eq)
{
    result(std::string(prs_varname_abbrev(eq.c_str(), 12)));
    const int w = static_cast<int>(std::string(prs_varname_abbrev(eq.c_str(), 12)).size());
    // Pads the name to 13 columns, the width of "%12s ", so that the bar stands under those of the
    // row stubs.
    text(out_blanks(13 - w));
    qtx("{c |}");
    return out_nl();
}

int display(corr_view& v, bool wrap)
{
    // Replaces the variances by standard deviations before any cell is printed, since the division
    // below needs the diagonal of both its row and its column. A second call on the same view
    // would take the roots again.
    if (!v.covariance)
        for (int i = v.first; i < v.count; ++i)
            v.at(i, i) = std::sqrt(v.at(i, i));
    if (int rc = text("\n"))
        return rc;
    // The stub and its bar take 14 columns and a matrix column takes 9: a line of 80 holds (80 -
    // 14) / 9 = 7 columns. With wrap the whole matrix is one block.
    int per = wrap ? v.count : (settings.linesize - 14) / 9;
    // On a line shorter than 23 the quotient is zero or less, and the loop over c0 would never
    // advance.
    per = std::max(per, 1);
    for (int c0 = v.first; c0 < v.count; c0 += per) {
        const int c1 = std::min(c0 + per, v.count) - 1;
        text(out_blanks(13));
        qtx("{c |}");
        if (v.multieq) {
            text(" ");
            for (int c = c0; c <= c1; ++c) {
                const std::string& e = v.eq[static_cast<std::size_t>(c)];
                // A name is shown once per run of equal neighbours. The test stops at c0, so a run
                // that continues from the previous block is named again.
                if (c > c0 && e == v.eq[static_cast<std::size_t>(c - 1)]) {
                    text(out_blanks(9));
                    continue;
                }
                const std::string a = std::string(prs_varname_abbrev(e.c_str(), 8)) + ":";
                result(a);
                text(out_blanks(9 - static_cast<int>(a.size())));
            }
            out_nl();
            text(out_blanks(13));
            qtx("{c |}");
        }
        if (v.tsrow) {
            // The extra blank puts the last character of the operator above the last character of
            // the label; the period falls in the blank that starts the next cell.
            text(" ");
            for (int c = c0; c <= c1; ++c)
                text(optext(v.op[static_cast<std::size_t>(c)]));
            out_nl();
            text(out_blanks(13));
            qtx("{c |}");
        }
        for (int c = c0; c <= c1; ++c) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "%9s", prs_varname_abbrev(v.label[static_cast<std::size_t>(c)].c_str(), 8));
            text(buf);
        }
        out_nl();
        qtx("{hline 13}{c +}{hline " + std::to_string(9 * (c1 - c0 + 1)) + "}\n");
        // Rows above c0 have no cell of the lower triangle in these columns, so the block starts
        // at its own diagonal.
        for (int r = c0; r < v.count; ++r) {
            if (v.multieq && (r == c0 || v.eq[static_cast<std::size_t>(r)] != v.eq[static_cast<std::size_t>(r - 1)]))
                eqline(v.eq[static_cast<std::size_t>(r)]);
            stub(v, r);
            for (int c = c0; c <= std::min(r, c1); ++c) {
                if (v.covariance) {
                    result(" " + nfmt_text("%8.0g", v.at(r, c)));
                    continue;
                }
                // The product of two standard deviations; it is zero when either variable is
                // constant, and the correlation is then shown as missing.
                const double a = v.at(c, c) * v.at(r, r);
                if (a != 0) {
                    if (r == c) {
                        result(nfmt_text("%9.4f", 1.0));
                    } else {
                        // The blocks split the lower triangle without overlap, so a cell is
                        // divided only once. Variances 4 and 9 with covariance 3 give 3 / (2 * 3)
                        // = 0.5. The quotient is kept because correlate_body stores it as rho.
                        v.at(r, c) /= a;
                        result(nfmt_text("%9.4f", v.at(r, c)));
                    }
                } else {
                    // The diagonal keeps its zero, which correlate_body tests afterwards to choose
                    // between 1 and missing.
                    if (r != c)
                        v.at(r, c) = DS_MISSING;
                    result(nfmt_text("%9.0f", DS_MISSING));
                }
            }
            if (out_nlin(OUT_RESULT))
                return 1;
        }
        if (text("\n"))
            return 1;
    }
    return 0;
}

// The matrix of the estimated coefficients from e(V), laid out by the class
// of the current results.
int coef_view(corr_view& v, const std::vector<mat_stripe>& names)
{
    const int cls = res_e_kind();
    const reg_model* rec = static_cast<const reg_model*>(nobj_lookup("regress", NOBJ_EST));
    mat_nsguard g(MAT_NS_EST);
    mat_desc d;
    const bool known = cls == EST_CLASS_REGRESS || cls == EST_CLASS_ANOVA || cls == EST_CLASS_ML ||
                       cls == EST_CLASS_MULTI || cls == EST_CLASS_POSTED || cls == EST_CLASS_POSTEDEQ ||
                       cls == EST_CLASS_ROBREG || cls == EST_CLASS_MANOVA;
    if (!known || !mat_open("VCE", &d) || d.rows <= 0)
        return err_msg(301);
    // G has room for matsize rows and columns, so the size must be checked before the copy.
    if (d.rows > settings.matsize || d.cols > settings.matsize)
        return err_msg(908);
    mat_copyout_stride(&d, v.G.data(), settings.matsize);
    const int k = d.rows;
    v.first = 0;
    v.count = k;
    v.names = &names;
    v.label.assign(static_cast<std::size_t>(k), "");
    v.op.assign(static_cast<std::size_t>(k), "");
    v.eq.assign(static_cast<std::size_t>(k), "");
    // An index outside the name table leaves the label, operator and equation empty.
    auto from_names = [&](int i, int j) {
        if (j >= 0 && j < static_cast<int>(names.size())) {
            v.label[static_cast<std::size_t>(i)] = names[static_cast<std::size_t>(j)].nametext();
            v.op[static_cast<std::size_t>(i)] = names[static_cast<std::size_t>(j)].optext();
            v.eq[static_cast<std::size_t>(i)] = names[static_cast<std::size_t>(j)].eqtext();
        }
    };
    switch (cls) {
    case EST_CLASS_REGRESS:
    case EST_CLASS_ROBREG:
        // Leaves the last coefficient out of the table when its variance is zero and the record
        // has hascons set.
        if (rec && rec->hascons && v.at(k - 1, k - 1) == 0)
            v.count = k - 1;
        for (int i = 0; i < k; ++i)
            from_names(i, i);
        break;
    case EST_CLASS_ANOVA: {
        const void* p = nobj_lookup("regress", NOBJ_EST);
        if (p)
            v.count = std::min(k, nobj_len(p));
        v.plainstub = true;
        const int base = rec && rec->cons ? 0 : 1;
        for (int i = 0; i < k; ++i)
            v.label[static_cast<std::size_t>(i)] = "r" + std::to_string(i + base);
        break;
    }
    case EST_CLASS_MULTI: {
        // One equation per outcome row of "_b", its columns the names.
        mat_desc b;
        // The coefficients run outcome by outcome: with per = 3, index 4 takes name 1 of outcome
        // 1, both counted from 0. Without a usable "_b" everything counts as one equation.
        const int per = mat_open("_b", &b) && b.cols > 0 ? b.cols : k;
        v.multieq = true;
        v.plainstub = true;
        for (int i = 0; i < k; ++i) {
            from_names(i, i % per);
            v.eq[static_cast<std::size_t>(i)] = est_outcomelabel(i / per);
        }
        break;
    }
    case EST_CLASS_MANOVA: {
        int keq = static_cast<int>(res_e_getscalar("k_eq"));
        if (keq < 1 || keq > k)
            keq = 1;
        const int per = k / keq;
        // Drops a remainder that fills no whole equation: k = 7 with two equations gives per = 3
        // and shows 6 rows.
        v.count = keq * per;
        v.multieq = true;
        v.plainstub = true;
        const int base = rec && rec->cons ? 0 : 1;
        for (int i = 0; i < v.count; ++i) {
            v.label[static_cast<std::size_t>(i)] = "r" + std::to_string(i % per + base);
            v.eq[static_cast<std::size_t>(i)] = est_outcomelabel(i / per);
        }
        break;
    }
    case EST_CLASS_POSTEDEQ: v.multieq = true; [[fallthrough]];
    default:
        for (int i = 0; i < k; ++i)
            from_names(i, i);
        break;
    }
    // For these two classes the matrix is multiplied by the s2 of the record, or by 1 without one.
    // A positive factor cancels in correlations, so it shows only with covariance.
    if (cls == EST_CLASS_REGRESS || cls == EST_CLASS_ANOVA) {
        const double s = rec ? rec->s2 : 1;
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                v.at(i, j) *= s;
    }
    v.tsrow = est_tsflag != 0;
    if (!v.plainstub && static_cast<int>(names.size()) < k)
        v.plainstub = true;  // no name table: the labels as they are
    return 0;
}

int correlate_body()
{
    const bool covariance = prs_opt_onoff("covariance", 1, 0) != 0;
    const bool coef = prs_opt_onoff("_coef", 2, 0) != 0;
    const bool wrap = prs_opt_onoff("wrap", 1, 0) != 0;
    bool format = true, means = false;
    // These two are arguments of corr_accum, which the _coef path does not call.
    if (!coef) {
        format = prs_opt_onoff("format", 1, 1) != 0;
        means = prs_opt_onoff("means", 1, 0) != 0;
    }
    prs_wgt_default(prs_aweight, 1);
    if (int rc = prs_opt_check())
        return rc;

    corr_view v;
    v.covariance = covariance;
    v.m = static_cast<std::size_t>(settings.matsize);
    try {
        v.G.assign(v.m * v.m, 0.0);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    // Declared here because the view keeps a pointer to it, which stub still follows during
    // display.
    std::vector<mat_stripe> names;
    if (coef) {
        names = est_coefnames();
        if (int rc = coef_view(v, names))
            return rc;
    } else {
        const unsigned char dev = 1;
        if (int rc = corr_accum(false, v.G.data(), true, means, format, &dev, 0)) {
            stat_setresult("N", 1, 0);
            // correlate reports a sample too small as 2000, after either
            // message ("no observations" or "insufficient observations").
            return reg_byrc(rc == RC_INSUFFOBS ? RC_NOOBS : rc);
        }
        // N must be taken out before row and column 0 are cleared below.
        const double N = v.at(0, 0);
        stat_setresult("N", 1, N);
        const int k = prs_cmd.vl_count;
        for (int i = 1; i <= k; ++i)
            for (int j = 1; j <= i; ++j) {
                // Turns the accumulated sums into variances and covariances: with N = 11, a sum of
                // 20 becomes 2. The inner loop stops at the diagonal, so nothing is divided twice.
                v.at(i, j) /= N - 1;
                v.at(j, i) = v.at(i, j);
            }
        for (int j = 0; j <= k; ++j)
            v.at(0, j) = v.at(j, 0) = 0;
        v.first = 1;
        v.count = k + 1;
        v.label.assign(static_cast<std::size_t>(k) + 1, "");
        v.op.assign(static_cast<std::size_t>(k) + 1, "");
        // Labels and operators sit one place above their varlist position, in step with the
        // matrix. eq stays empty, as display reads it only when multieq is set.
        for (int i = 0; i < k; ++i) {
            const prs_tsop* op = prs_vl_tsop(i);
            v.label[static_cast<std::size_t>(i) + 1] = var_name(prs_vl_basevar(i));
            if (op) {
                v.op[static_cast<std::size_t>(i) + 1] = prs_tsop_text(op, false);
                // A single variable with an operator turns the header row on; columns without one
                // get blanks.
                v.tsrow = true;
            }
        }
    }
    if (display(v, wrap))
        return 1;
    // The first two rows and columns; a single one leaves the rest missing.
    const int f = v.first;
    const bool two = v.count - f >= 2;
    // The count can equal first, as when the only coefficient was left out for its zero variance;
    // all three values are then missing.
    const double s11 = v.count > f ? v.at(f, f) : DS_MISSING;
    const double s21 = two ? v.at(f + 1, f) : DS_MISSING;
    const double s22 = two ? v.at(f + 1, f + 1) : DS_MISSING;
    if (covariance) {
        stat_setresult("cov_12", 4, s21);
        stat_setresult("Var_1", 3, s11);
        stat_setresult("Var_2", 5, s22);
    } else {
        stat_setresult("rho", 4, s21);
        // Without covariance, s11 and s22 are standard deviations and serve only as tests: numbers
        // 3 and 5, used above for the variances, get the unit diagonal, or missing for a constant
        // variable.
        res_store.oldres[3] = s11 != 0 && !stat_missing(s11) ? 1 : DS_MISSING;
        res_store.oldres[5] = s22 != 0 && !stat_missing(s22) ? 1 : DS_MISSING;
    }
    return break_rc;
}

}  // namespace

int cmd_correlate(int)
{
    res_rclass_begin();
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(correlate_syntax))
        return rc;
    if (c.by_state != 0)
        prs_opt_unmark();
    return correlate_body();
}
