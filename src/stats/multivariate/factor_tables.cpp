// The tables of factor, rotate and score: the title line with the table of
// eigenvalues (or, for maximum likelihood, variances) and the tables of
// loadings, rotated loadings and scoring coefficients, in blocks of at most
// six columns with the uniquenesses last.
#include <cstdio>

#include "mv_private.h"

namespace {

const char* method_name(std::uint32_t method)
{
    switch (method) {
    case FAC_PC: return "principal components";
    case FAC_PCF: return "principal component factors";
    case FAC_ML: return "maximum likelihood factors";
    case FAC_IPF: return "iterated principal factors";
    // FAC_PF has no case of its own and lands here, as does a value outside the enum.
    default: return "principal factors";
    }
}

// Only 1 is singular, so a count of zero reads "0 factors".
std::string plural(int n) { return n == 1 ? "" : "s"; }

// One block of columns c0..c1 of the table (c1 < c0: the uniquenesses
// alone), with the uniqueness column when uniq is set.
int loadblock(const std::vector<std::string>& names, const mv_mat& X, const std::vector<double>& psi, int c0, int c1,
              bool uniq, const char* title)
{
    out_textin(OUT_TEXT, "\n" + out_blanks(15) + title + "\n");
    out_qtxin(OUT_TEXT, "    Variable {c |}");
    std::string head;
    for (int c = c0; c <= c1; ++c) {
        char buf[32];
        // A heading number is 7 wide with 4 blanks between cells, a value 9 wide with 2 between.
        // Both advance 11 per column, which keeps the values under their headings.
        std::snprintf(buf, sizeof buf, "%7d", c + 1);
        head += (c > c0 ? "    " : "") + std::string(buf);
    }
    if (uniq)
        head += (c1 >= c0 ? "    " : "") + std::string("Uniqueness");
    out_textin(OUT_TEXT, head + "\n");
    // With c1 = c0 - 1 the first term is zero and only the uniqueness column counts. The rule
    // spans one blank, the 9-wide values and the 2 blanks between them: two columns give 1 + 9 + 2
    // + 9 = 21 = 11 * 2 - 1.
    const int ncol = (c1 - c0 + 1) + (uniq ? 1 : 0);
    out_qtxin(OUT_TEXT, "{hline 13}{c +}{hline " + std::to_string(11 * ncol - 1) + "}\n");
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        // A pending Break ends the table between rows, and fac_tables hands the code on to its
        // caller.
        if (int rc = mv_pump())
            return rc;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%12s ", prs_varname_abbrev(names[static_cast<std::size_t>(i)].c_str(), 12));
        out_textin(OUT_TEXT, buf);
        out_qtxin(OUT_TEXT, "{c |} ");
        std::string row;
        // The bounds tests here and for psi let either be shorter than the list of names, or
        // empty; such cells print as missing.
        for (int c = c0; c <= c1; ++c)
            row += (c > c0 ? "  " : "") + nfmt_text("%9.5f", i < X.rows && c < X.cols ? X(i, c) : DS_MISSING);
        if (uniq)
            row += (c1 >= c0 ? "  " : "") + nfmt_text("%9.5f", static_cast<std::size_t>(i) < psi.size()
                                                                   ? psi[static_cast<std::size_t>(i)]
                                                                   : DS_MISSING);
        out_textin(OUT_RESULT, row);
        if (int rc = out_nl())
            return rc;
    }
    return 0;
}

}  // namespace

int fac_evtable(const fac_record& rec)
{
    std::vector<double> ev;
    if (!mv_loadrow("Ev", ev))
        return err_msg(RC_NOMEM);
    out_textin(OUT_TEXT, "\n" + out_blanks(12) + "(" + method_name(rec.method) + "; ");
    if (rec.citerate >= 0) {
        out_textin(OUT_RESULT, std::to_string(rec.citerate));
        out_textin(OUT_TEXT, " iteration" + plural(rec.citerate) + "; ");
    }
    out_textin(OUT_RESULT, std::to_string(rec.nfactors));
    out_textin(OUT_TEXT,
               std::string(rec.method == FAC_PC ? " component" : " factor") + plural(rec.nfactors) + " retained)\n");
    std::string head = "Component    Eigenvalue     Difference    Proportion    Cumulative";
    // Each replacement is exactly as long as the text it covers, 9 characters here and 10 at
    // offset 13 below, so the headings to the right stay in place.
    if (rec.method != FAC_PC)
        head.replace(0, 9, "  Factor ");
    if (rec.method == FAC_ML)
        head.replace(13, 10, "Variance  ");
    out_textin(OUT_TEXT, head + "\n");
    out_qtxin(OUT_TEXT, "{hline 66}\n");
    // Negative eigenvalues count in the total, so the cumulative share can pass 1 and come back:
    // 2, 0.5 and -0.5 total 2 and cumulate to 1, 1.25 and 1.
    double total = 0;
    for (double x : ev)
        if (!stat_missing(x))
            total += x;
    double cum = 0;
    for (std::size_t i = 0; i < ev.size() && !stat_missing(ev[i]); ++i) {
        if (int rc = mv_pump())
            return rc;
        const double x = ev[i];
        // The last row has no successor, so its difference prints as missing.
        const double next = i + 1 < ev.size() ? ev[i + 1] : DS_MISSING;
        cum += x;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%6d", static_cast<int>(i) + 1);
        out_textin(OUT_TEXT, buf);
        out_textin(OUT_RESULT, "   " + nfmt_text("%12.5f", x) + "    " +
                                   nfmt_text("%12.5f", stat_missing(next) ? DS_MISSING : x - next) + "     " +
                                   nfmt_text("%7.4f", x / total) + "        " + nfmt_text("%7.4f", cum / total));
        // lambda1 goes with number 7 and lambda13 with 19; later rows are printed but not saved.
        if (i < 13)
            stat_setresult(("lambda" + std::to_string(i + 1)).c_str(), 7 + static_cast<int>(i), x);
        if (int rc = out_nl())
            return rc;
    }
    return 0;
}

int fac_tables(const fac_record& rec, int kind)
{
    std::vector<std::string> names;
    if (!fac_loadnames(names))
        return err_msg(RC_NOMEM);
    const int ncols = kind == 0 ? rec.nfactors : kind == 1 ? rec.nrotated : rec.nscores;
    const bool uniq = kind != 2 && rec.method != FAC_PC;
    const char* title = kind == 2              ? "Scoring Coefficients"
                        : rec.method == FAC_PC ? "Eigenvectors"
                        : kind == 1            ? "Rotated Factor Loadings"
                                               : "Factor Loadings";
    mv_mat X;
    // If the matrix is absent X stays empty, and the table still gets the record's ncols columns,
    // filled with missing values.
    mv_load(kind == 0 ? "Ld" : kind == 1 ? "L" : "B", X);
    std::vector<double> psi;
    if (uniq)
        mv_loadrow("Psi", psi);
    for (int c0 = 0; c0 < ncols; c0 += 6) {
        const int c1 = std::min(c0 + 6, ncols) - 1;
        const bool last = c1 == ncols - 1;
        // The uniquenesses join the last block only when it has a free column: 8 factors print as
        // 1 to 6, then 7, 8 and Uniqueness.
        if (int rc = loadblock(names, X, psi, c0, c1, uniq && last && ncols % 6 != 0, title))
            return rc;
    }
    // A full last block leaves no room, so the uniquenesses get a block of their own: 6 factors
    // give c0 = 6 and c1 = 5. Zero factors also come here, the loop above having printed nothing.
    if (uniq && (ncols % 6 == 0))
        if (int rc = loadblock(names, X, psi, ncols, ncols - 1, true, title))
            return rc;
    if (prs_cmd.by_state == 1)
        return out_textin(OUT_TEXT, "\n");
    return break_rc;
}
