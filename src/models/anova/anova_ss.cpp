// Sums of squares of anova terms as Wald quadratic forms of the stored
// coefficients: the hypothesis of a list of terms (the rows of the
// estimable functions "L" of the tested terms, made orthogonal to the rows
// of the terms that contain them), the partial and sequential sums of
// squares, their F tests against the residual or an error term, the saved
// results, the ANOVA table, and the test of terms that `test` runs.  The
// data are not read again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anova_private.h"
#include "zanto/platform/break.h"
#include "zanto/models_linear/linear.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/matrix_state.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "zanto/expr/specialfn.h"

namespace {

using termrow = anova_termrow;

// Also true for NaN, because a comparison with NaN is false; written as v >= DS_MISSING the test
// would let NaN pass as a number.
bool missing(double v) { return !(v < DS_MISSING); }

std::vector<int> sortedpos(const anova_term& t)
{
    std::vector<int> s(t.pos);
    std::sort(s.begin(), s.end());
    return s;
}

// Tests one term by itself: a list holding just that term goes through anova_hypmat and then
// anova_quadform. The outputs are set to missing and 0 df first, so they are defined on every
// return.
int partialss(const anova_model& m, const anova_mats& a, int ti, double* ss, double* F, int* df)
{
    anova_termspec spec;
    spec.terms.push_back(m.terms[static_cast<std::size_t>(ti)].pos);
    spec.ops.push_back(m.terms[static_cast<std::size_t>(ti)].ops);
    std::vector<double> H;
    int rows = 0;
    *ss = DS_MISSING;
    *F = DS_MISSING;
    *df = 0;
    // Just Break and lack of memory stop the command here. After another failure the term keeps
    // its missing sum of squares and 0 df, and the remaining terms are still computed.
    if (int rc = anova_hypmat(m, a, spec, H, &rows, nullptr))
        return rc == RC_BREAK || rc == RC_NOMEM_OS ? rc : 0;
    return anova_quadform(a, H, rows, a.s2(), ss, F, df);
}

// The sum of squares of the coefficients of the terms after term t.
int afterss(const anova_model& m, const anova_mats& a, int t, double* ss, int* df)
{
    const int k = a.k;
    // A zero diagonal in L marks a coefficient c without an estimable function of its own. An
    // earlier row i with a nonzero entry in column c mixes c into its function, so coefficient i
    // is left out of the hypothesis. This matters where a later term's coefficient stands before
    // c.
    std::vector<char> excluded(static_cast<std::size_t>(k), 0);
    for (int u = 0; u <= t; ++u)
        for (const anova_level& l : m.terms[static_cast<std::size_t>(u)].levels) {
            const int c = m.coefofcol(l.col);
            if (c < 0 || c >= k || a.Lat(c, c) != 0)
                continue;
            for (int i = 0; i < c; ++i)
                if (a.Lat(i, c) != 0)
                    excluded[static_cast<std::size_t>(i)] = 1;
        }
    std::vector<double> H;
    int rows = 0;
    // Each kept coefficient becomes one unit row, so the hypothesis is that all of them are 0.
    // With k = 5, two rows present and c = 3, the 1 goes to H[2 * 5 + 3] = H[13].
    for (std::size_t u = static_cast<std::size_t>(t) + 1; u < m.terms.size(); ++u)
        for (const anova_level& l : m.terms[u].levels) {
            const int c = m.coefofcol(l.col);
            if (c < 0 || c >= k || a.Vat(c, c) == 0 || excluded[static_cast<std::size_t>(c)])
                continue;
            H.resize(H.size() + static_cast<std::size_t>(k), 0.0);
            H[static_cast<std::size_t>(rows) * k + c] = 1;
            ++rows;
        }
    *ss = 0;
    *df = 0;
    // Nothing follows the last term, so 0 is returned rather than missing; seqss then credits the
    // whole model sum of squares to the terms up to t.
    if (rows == 0)
        return 0;
    double F = 0;
    return anova_quadform(a, H, rows, 0, ss, &F, df);
}

// Sequential sums of squares of every term, in chain order.
int seqss(const anova_model& m, const anova_mats& a, std::vector<double>& ss, std::vector<int>& df)
{
    // P and Q are the sum of squares and df credited to the terms before t. With a model SS of 100
    // on 5 df and 30 on 3 df left after the first term, that term gets 70 on 2; with nothing left
    // after the second, it gets 100 - 70 = 30 on 3.
    double P = 0;
    int Q = 0;
    const std::size_t nt = m.terms.size();
    ss.assign(nt, 0);
    df.assign(nt, 0);
    for (std::size_t t = 0; t < nt; ++t) {
        double ssa = 0;
        int dfa = 0;
        if (int rc = afterss(m, a, static_cast<int>(t), &ssa, &dfa))
            return rc;
        // A quadratic form of rank 0 comes back missing with 0 df. It counts as nothing left,
        // since subtracting the missing code would ruin this term and, through P, the next one.
        if (missing(ssa))
            ssa = 0;
        const double cum = a.rec.mss - ssa;
        ss[t] = cum - P;
        df[t] = a.rec.df_m - dfa - Q;
        P = cum;
        Q = a.rec.df_m - dfa;
    }
    return 0;
}

// The sums of squares and F of every term for SS type sstype: 0, or the
// code of a failed sweep (909, or 1 on Break).
int termrows(const anova_model& m, const anova_mats& a, int sstype, std::vector<termrow>& rows)
{
    const std::size_t nt = m.terms.size();
    rows.assign(nt, termrow{});
    std::vector<double> ss(nt);
    std::vector<int> df(nt);
    std::vector<double> F(nt, DS_MISSING);
    if (sstype == 2) {
        if (int rc = seqss(m, a, ss, df))
            return rc;
        for (std::size_t t = 0; t < nt; ++t)
            if (df[t] > 0 && a.s2() > 0)
                F[t] = ss[t] / df[t] / a.s2();
    } else {
        for (std::size_t t = 0; t < nt; ++t)
            if (int rc = partialss(m, a, static_cast<int>(t), &ss[t], &F[t], &df[t]))
                return rc;
    }
    // Runs after all sums are known because a link may point to a later term. A link of -1 keeps
    // the F against the residual; a link of 0 or more is the index of the denominator term: 40 on
    // 2 df over 30 on 6 df gives 20 / 5 = 4.
    for (std::size_t t = 0; t < nt; ++t) {
        termrow& r = rows[t];
        r.ss = ss[t];
        r.df = df[t];
        const int link = m.terms[t].link;
        if (link == -1) {
            r.F = F[t];
        } else if (link >= 0 && static_cast<std::size_t>(link) < nt) {
            r.ssd = ss[static_cast<std::size_t>(link)];
            r.dfd = df[static_cast<std::size_t>(link)];
            r.F = r.df != 0 && r.dfd != 0 && r.ssd != 0 && !missing(r.ss) && !missing(r.ssd)
                      ? (r.ss / r.df) / (r.ssd / r.dfd)
                      : DS_MISSING;
        }
    }
    return 0;
}

std::string fmtd(const char* f, int v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

}  // namespace

int anova_tableline(const std::vector<std::string>& names, double ss, int df, bool withF, double F, int dfden,
                    int dfextra)
{
    // A widened df column moves MS right; the blanks before F (one kept)
    // and then those before the probability take it back, so the line
    // keeps its columns and the probabilities stay where they are.
    const int fshift = std::max(0, dfextra - 2);
    anova_namelines(names);
    // With 0 df the sum of squares is shown as 0 even when it is missing, and the mean square, F
    // and probability are left out, which also avoids dividing by df.
    std::string s = nfmt_text("%11.0g", df == 0 ? 0 : ss) + out_rjust(df, 6 + dfextra);
    if (df != 0) {
        // For dfextra = 3, fshift is 1: there are 3 - 3 + 1 = 1 blanks before F and 4 - 1 = 3
        // after it, so with the 3 added to df they total 7, the same as the 3 + 4 of an unwidened
        // line.
        s += " " + nfmt_text("%11.0g", ss / df) + out_blanks(3 - dfextra + fshift);
        if (withF && F < DS_MISSING && F < 99999999)
            s += nfmt_text("%8.2f", F) + out_blanks(4 - fshift) + nfmt_text("%7.4f", dist_ftail(F, df, dfden));
    }
    out_textin(OUT_RESULT, s);
    return out_textin(OUT_TEXT, "\n");
}

namespace {

// The heading of the table, its columns moved as anova_tableline moves them.
int tablehead(int a, bool partial, int dfextra)
{
    const int fshift = std::max(0, dfextra - 2);
    out_textin(OUT_TEXT, "\n" + out_blanks(18) + "Source ");
    out_markupin(OUT_TEXT, "{c |}");
    out_textin(OUT_TEXT, std::string(partial ? "  Partial SS    " : "    Seq. SS     ") + out_blanks(dfextra) + "df" +
                             out_blanks(7) + "MS" + out_blanks(11 - dfextra + fshift) + "F" + out_blanks(5 - fshift) +
                             "Prob > F\n");
    return anova_rule(a);
}
}  // namespace

// Builds the row label of a test from its list of terms. The ops run parallel to the positions,
// and a line keeps at most 24 characters, the width to which anova_namelines pads.
std::vector<std::string> anova_speclines(const anova_model& m, const anova_termspec& sp)
{
    std::vector<std::string> lines(1);
    for (std::size_t t = 0; t < sp.terms.size(); ++t)
        for (std::size_t v = 0; v < sp.terms[t].size(); ++v) {
            const std::string nm = prs_varname_abbrev(m.names[static_cast<std::size_t>(sp.terms[t][v])].c_str(), 11);
            const std::uint8_t op = sp.ops[t][v];
            // The operator after the name is counted, a separating blank is not, since trailing
            // blanks are stripped. A line of 18 characters takes a 6-character name that ends a
            // term (24) but not one followed by * (25).
            const int need = static_cast<int>(lines.back().size() + nm.size()) + (op ? 1 : 0);
            if (need >= 25 && !lines.back().empty()) {
                while (!lines.back().empty() && lines.back().back() == ' ')
                    lines.back().pop_back();
                // A fourth line that would overflow is replaced as a whole, so the names already
                // on it vanish from the label too.
                if (lines.size() == 4) {
                    lines.back() = "etc.";
                    return lines;
                }
                lines.emplace_back();
            }
            lines.back() += nm;
            lines.back() += op == 1 ? "*" : op == 2 ? "|" : " ";
        }
    while (!lines.back().empty() && lines.back().back() == ' ')
        lines.back().pop_back();
    return lines;
}

// Blanks and dashes add up to 25, so the cross falls in column 26, under the bar that follows the
// 24-character names and one blank. A value of a above 25 would push the cross to the right of it.
int anova_rule(int a)
{
    out_textin(OUT_TEXT, out_blanks(25 - a));
    return out_markupin(OUT_TEXT, "{hline " + std::to_string(a) + "}{c +}{hline 52}\n");
}

// Inverts A in place by sweeping, which gives a generalized inverse when rows are dependent. The
// rank is read off the diagonal, counting on a dependent row being left with 0 there. An empty
// matrix has rank 0 and is not an error.
int anova_ginv(std::vector<double>& A, int n, int* rank)
{
    *rank = 0;
    if (n <= 0)
        return 0;
    // Out of memory or a Break leaves A partly swept: no rank is counted.
    if (int rc = mat_sweepinv_stride(A.data(), n, 0, n - 1, nullptr, -1))
        return rc;
    for (int i = 0; i < n; ++i)
        if (A[static_cast<std::size_t>(i) * n + i] != 0)
            ++*rank;
    return 0;
}

// Copies what the tests need from the stored fit into a, so later steps work without the stored
// matrices. Returns 301 when the fit or a matrix of matching size is absent and 908 when it
// exceeds matsize; the message is left to the callers.
int anova_loadmats(anova_mats& a)
{
    mat_nsguard g(MAT_NS_EST);
    const void* p = nobj_lookup("regress", NOBJ_EST);
    if (!p || nobj_used(p) < static_cast<int>(sizeof(reg_model)))
        return 301;
    std::memcpy(&a.rec, p, sizeof a.rec);
    const int k = nobj_len(p);
    if (k < 0)
        return 301;
    if (k > settings.matsize)
        return 908;
    a.k = k;
    a.b.assign(static_cast<std::size_t>(k), 0.0);
    a.V.assign(static_cast<std::size_t>(k) * k, 0.0);
    a.L.assign(static_cast<std::size_t>(k) * k, 0.0);
    if (k == 0)
        return 0;
    // "_b" is posted after the fit: until then the coefficients read as 0.
    mat_desc bd, vd, ld;
    if (!mat_open("VCE", &vd) || !mat_open("L", &ld) || vd.rows != k || vd.cols != k || ld.rows != k || ld.cols != k)
        return 301;
    if (mat_open("_b", &bd)) {
        if (bd.cols * bd.rows != k)
            return 301;
        mat_copyout(&bd, a.b.data());
    }
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            a.V[static_cast<std::size_t>(i) * k + j] = mat_get(&vd, i, j);
            a.L[static_cast<std::size_t>(i) * k + j] = mat_get(&ld, i, j);
        }
    return 0;
}

// T collects the coefficients of the tested terms and C those of the terms containing them. H is
// L_T less its projection on the rows L_C: L_T - (L_T L_C') inv(L_C L_C') L_C. When no tested
// coefficient has an estimable function the result is 0 rows, not an error.
int anova_hypmat(const anova_model& m, const anova_mats& a, const anova_termspec& spec, std::vector<double>& H,
                 int* rows, std::vector<int>* freecoefs)
{
    H.clear();
    *rows = 0;
    const int k = a.k;
    const std::vector<std::vector<int>> sorted = spec.sorted();
    const std::vector<int> distinct = spec.distinct();
    std::vector<int> T, C;
    for (std::size_t key = 0; key < m.terms.size(); ++key) {
        const int ti = m.termbykey(static_cast<int>(key));
        if (ti < 0)
            continue;
        const anova_term& t = m.terms[static_cast<std::size_t>(ti)];
        const std::vector<int> tp = sortedpos(t);
        bool tested = false;
        for (const auto& s : sorted)
            tested = tested || s == tp;
        std::vector<int> td(tp);
        td.erase(std::unique(td.begin(), td.end()), td.end());
        bool containing = false;
        // A containing term has every variable of the whole list and at least one more, and each
        // extra variable must have kind 0. For a test of {0}, the term {0, 2} contains it if
        // kind[2] is 0 but not if it is 1. For a list of a and b, a*c does not qualify because b
        // is absent.
        if (!tested && td.size() > distinct.size() &&
            std::includes(td.begin(), td.end(), distinct.begin(), distinct.end())) {
            containing = true;
            for (int p : td)
                if (!std::binary_search(distinct.begin(), distinct.end(), p) &&
                    m.kind[static_cast<std::size_t>(p)] != 0)
                    containing = false;
        }
        if (!tested && !containing)
            continue;
        for (const anova_level& l : t.levels) {
            const int c = m.coefofcol(l.col);
            if (c < 0 || c >= k)
                continue;
            bool nonzero = false;
            for (int j = 0; j < k && !nonzero; ++j)
                nonzero = a.Lat(c, j) != 0;
            if (nonzero)
                (tested ? T : C).push_back(c);
        }
    }
    // Filled ahead of the early returns, so its entries match the rows of H one for one;
    // test_symbolic uses them as the numbers of its r symbols.
    if (freecoefs)
        *freecoefs = T;
    const int nT = static_cast<int>(T.size()), nC = static_cast<int>(C.size());
    if (nT == 0)
        return 0;
    H.assign(static_cast<std::size_t>(nT) * k, 0.0);
    for (int r = 0; r < nT; ++r)
        for (int j = 0; j < k; ++j)
            H[static_cast<std::size_t>(r) * k + j] = a.Lat(T[static_cast<std::size_t>(r)], j);
    *rows = nT;
    if (nC == 0)
        return 0;
    if (settings.matsize < nC || settings.matsize < nT)
        return err_msg(908);
    auto LC = [&](int r, int j) { return a.Lat(C[static_cast<std::size_t>(r)], j); };
    // L_C L_C' is symmetric, so the lower triangle is computed and mirrored. The rows of C may be
    // dependent, hence the generalized inverse.
    std::vector<double> Cm(static_cast<std::size_t>(nC) * nC);
    for (int i = 0; i < nC; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = 0;
            for (int l = 0; l < k; ++l)
                s += LC(i, l) * LC(j, l);
            Cm[static_cast<std::size_t>(i) * nC + j] = Cm[static_cast<std::size_t>(j) * nC + i] = s;
        }
    int rankC = 0;
    if (int rc = anova_ginv(Cm, nC, &rankC))
        return rc;
    std::vector<double> Cc(static_cast<std::size_t>(nC) * k, 0.0);
    for (int i = 0; i < nC; ++i)
        for (int j = 0; j < k; ++j) {
            double s = 0;
            for (int l = 0; l < nC; ++l)
                s += Cm[static_cast<std::size_t>(i) * nC + l] * LC(l, j);
            Cc[static_cast<std::size_t>(i) * k + j] = s;
        }
    std::vector<double> Ac(static_cast<std::size_t>(nT) * nC, 0.0);
    for (int i = 0; i < nT; ++i)
        for (int j = 0; j < nC; ++j) {
            double s = 0;
            for (int l = 0; l < k; ++l)
                s += a.Lat(T[static_cast<std::size_t>(i)], l) * LC(j, l);
            Ac[static_cast<std::size_t>(i) * nC + j] = s;
        }
    // Takes the part along the containing rows out of each tested row. With tested row (1, 0.5)
    // and containing row (0, 1), Cm is 1, Cc is (0, 1), Ac is 0.5 and the row becomes (1, 0).
    for (int i = 0; i < nT; ++i)
        for (int j = 0; j < k; ++j) {
            double s = 0;
            for (int l = 0; l < nC; ++l)
                s += Ac[static_cast<std::size_t>(i) * nC + l] * Cc[static_cast<std::size_t>(l) * k + j];
            H[static_cast<std::size_t>(i) * k + j] -= s;
        }
    return break_rc;
}

// Computes (Hb)' inv(H V H') (Hb) for the hypothesis Hb = 0. The df are the rank of H V H', so
// dependent rows of H are not counted twice. The variance x enters only F. No rows, or rank 0,
// returns 0 with a missing sum of squares.
int anova_quadform(const anova_mats& a, const std::vector<double>& H, int rows, double x, double* ss, double* F,
                   int* df)
{
    *ss = DS_MISSING;
    *F = DS_MISSING;
    *df = 0;
    const int k = a.k;
    if (rows <= 0)
        return 0;
    std::vector<double> VH(static_cast<std::size_t>(k) * rows, 0.0);  // VCE H', k x rows
    for (int i = 0; i < k; ++i)
        for (int r = 0; r < rows; ++r) {
            double s = 0;
            for (int l = 0; l < k; ++l)
                s += a.Vat(i, l) * H[static_cast<std::size_t>(r) * k + l];
            VH[static_cast<std::size_t>(i) * rows + r] = s;
        }
    std::vector<double> Z(static_cast<std::size_t>(rows) * rows), h(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j <= i; ++j) {
            double s = 0;
            for (int l = 0; l < k; ++l)
                s += H[static_cast<std::size_t>(i) * k + l] * VH[static_cast<std::size_t>(l) * rows + j];
            Z[static_cast<std::size_t>(i) * rows + j] = Z[static_cast<std::size_t>(j) * rows + i] = s;
        }
        double s = 0;
        for (int l = 0; l < k; ++l)
            s += H[static_cast<std::size_t>(i) * k + l] * a.b[static_cast<std::size_t>(l)];
        h[static_cast<std::size_t>(i)] = s;
    }
    int rank = 0;
    if (int rc = anova_ginv(Z, rows, &rank))
        return rc;
    if (rank <= 0)
        return 0;
    // Each off-diagonal pair is visited once and doubled. For h = (1, 2) and inverse rows (2, -1)
    // and (-1, 1) the sum is 2 - 4 + 4 = 2; with rank 2 and x = 0.5, F is 2 / (0.5 * 2) = 2.
    double s = 0;
    for (int j = 0; j < rows; ++j) {
        s +=
            h[static_cast<std::size_t>(j)] * h[static_cast<std::size_t>(j)] * Z[static_cast<std::size_t>(j) * rows + j];
        for (int l = j + 1; l < rows; ++l)
            s += 2 * h[static_cast<std::size_t>(j)] * h[static_cast<std::size_t>(l)] *
                 Z[static_cast<std::size_t>(j) * rows + l];
    }
    *ss = s;
    *df = rank;
    *F = x > 0 ? s / (x * rank) : DS_MISSING;
    return 0;
}

// Stores each term under names ending in its number from 1, by which anova_tablerows finds them
// again. The fit must be posted already, since its record and matrices are read back from the
// stored results.
int anova_saveresults(const anova_model& m)
{
    anova_mats a;
    if (int rc = anova_loadmats(a))
        return err_msg(rc);
    if (int rc = res_e_macro("sstype", m.sstype == 2 ? "sequential" : "partial"))
        return rc;
    std::vector<termrow> rows;
    if (int rc = termrows(m, a, m.sstype, rows))
        return rc;
    for (std::size_t t = 0; t < m.terms.size(); ++t) {
        const anova_term& term = m.terms[t];
        const std::string w = std::to_string(t + 1);
        const termrow& r = rows[t];
        // A sequential sum is a difference, so rounding can leave it slightly below 0; that is
        // stored as 0. A missing value passes unchanged.
        auto pos0 = [](double v) { return v < 0 ? 0.0 : v; };
        int rc = res_e_macro(("term_" + w).c_str(), anova_termname(m, term, false).c_str());
        if (!rc && term.link >= 0)
            rc = res_e_macro(("errorterm_" + w).c_str(),
                             anova_termname(m, m.terms[static_cast<std::size_t>(term.link)], false).c_str());
        if (!rc)
            rc = res_e_scalar(("ss_" + w).c_str(), pos0(r.ss));
        if (!rc)
            rc = res_e_scalar(("df_" + w).c_str(), r.df);
        if (!rc && term.link >= 0) {
            rc = res_e_scalar(("ssdenom_" + w).c_str(), pos0(r.ssd));
            if (!rc)
                rc = res_e_scalar(("dfdenom_" + w).c_str(), r.dfd);
        }
        if (!rc && term.link != -2)
            rc = res_e_scalar(("F_" + w).c_str(), r.F);
        if (rc)
            return rc;
    }
    return 0;
}

// Reuses the stored results when they are of the type asked for, and otherwise computes the rows
// afresh without storing them. Rows read back lack ssd; the table needs only dfd, for the
// probability of F.
int anova_tablerows(const anova_model& m, const anova_mats& a, std::vector<anova_termrow>& rows)
{
    char saved[32];
    res_e_getmacro("sstype", saved, sizeof saved);
    const bool same = std::strcmp(saved, m.sstype == 2 ? "sequential" : "partial") == 0;
    rows.clear();
    if (same) {
        rows.resize(m.terms.size());
        for (std::size_t t = 0; t < m.terms.size(); ++t) {
            const std::string w = std::to_string(t + 1);
            termrow& x = rows[t];
            x.ss = res_e_getscalar(("ss_" + w).c_str());
            const double df = res_e_getscalar(("df_" + w).c_str());
            x.df = missing(df) ? 0 : static_cast<int>(df);
            x.F = res_e_getscalar(("F_" + w).c_str());
            const double dfd = res_e_getscalar(("dfdenom_" + w).c_str());
            x.dfd = missing(dfd) ? 0 : static_cast<int>(dfd);
        }
    } else {
        return termrows(m, a, m.sstype, rows);
    }
    return 0;
}

int anova_table(const anova_model& m)
{
    anova_mats a;
    if (int rc = anova_loadmats(a))
        return err_msg(rc);
    const reg_model& r = a.rec;
    std::vector<termrow> rows;
    if (int rc = anova_tablerows(m, a, rows))
        return rc;
    out_textin(OUT_TEXT, "\n" + out_blanks(27) + "Number of obs =");
    out_textin(OUT_RESULT, fmtd("%8d", static_cast<int>(std::trunc(r.N))));
    out_textin(OUT_TEXT, out_blanks(5) + "R-squared" + out_blanks(5) + "=");
    if (!missing(r.r2))
        out_textin(OUT_RESULT, nfmt_text("%8.4f", r.r2));
    out_textin(OUT_TEXT, "\n" + out_blanks(27) + "Root MSE" + out_blanks(6) + "=");
    out_textin(OUT_RESULT, nfmt_text("%8.0g", std::sqrt(r.s2)));
    out_textin(OUT_TEXT, out_blanks(5) + "Adj R-squared =");
    if (!missing(r.r2_a))
        out_textin(OUT_RESULT, nfmt_text("%8.4f", r.r2_a));
    out_textin(OUT_TEXT, "\n");
    // The label column is at least 10 wide, and the rule is one longer: a longest name of 14 gives
    // 15, and the rule then starts after 25 - 15 = 10 blanks.
    int a_w = 10;
    for (const anova_term& t : m.terms)
        for (const std::string& l : anova_termlines(m, t, 24))
            a_w = std::max(a_w, static_cast<int>(l.size()));
    ++a_w;
    int widest = std::max({r.df_m, r.df_r, r.N1});
    for (const termrow& x : rows)
        widest = std::max(widest, x.df);
    const int dfx = out_colextra(6, {widest});
    tablehead(a_w, m.sstype != 2, dfx);
    anova_tableline({"Model"}, r.mss, r.df_m, true, r.F, r.df_r, dfx);
    out_textin(OUT_TEXT, out_blanks(25));
    out_markupin(OUT_TEXT, "{c |}\n");
    // Set when the term just shown is tested against the next one. That next term is first shown
    // without F and closed by a rule, as the denominator of the line above; if it has a test of
    // its own it is then shown again with its F.
    bool pending = false;
    for (std::size_t t = 0; t < m.terms.size(); ++t) {
        const anova_term& term = m.terms[t];
        const std::vector<std::string> names = anova_termlines(m, term, 24);
        const termrow& x = rows[t];
        if (term.link == -1) {
            if (pending) {
                anova_tableline(names, x.ss, x.df, false, 0, 0, dfx);
                anova_rule(a_w);
            }
            anova_tableline(names, x.ss, x.df, true, x.F, r.df_r, dfx);
            pending = false;
        } else if (term.link == -2) {
            anova_tableline(names, x.ss, x.df, false, 0, 0, dfx);
            anova_rule(a_w);
            pending = false;
        } else {
            if (pending) {
                anova_tableline(names, x.ss, x.df, false, 0, 0, dfx);
                anova_rule(a_w);
            }
            anova_tableline(names, x.ss, x.df, true, x.F, x.dfd, dfx);
            pending = term.link == static_cast<int>(t) + 1;
        }
        if (break_rc)
            return break_rc;
    }
    out_textin(OUT_TEXT, out_blanks(25));
    out_markupin(OUT_TEXT, "{c |}\n");
    anova_tableline({"Residual"}, r.rss, r.df_r, false, 0, 0, dfx);
    anova_rule(a_w);
    if (int rc = anova_tableline({"Total"}, r.tss, r.N1, false, 0, 0, dfx))
        return rc;
    if (nobj_lookup("repeated", NOBJ_EST))
        return anova_reptables(m, a_w);
    return 0;
}

// Tests the listed terms jointly, against the residual or the joint sum of squares of errspec. An
// empty list shows nothing and leaves the stored results as they are.
int anova_termtest(const anova_model& m, const anova_termspec& spec, const anova_termspec& errspec)
{
    if (spec.empty())
        return 0;
    anova_mats a;
    if (int rc = anova_loadmats(a))
        return err_msg(rc);
    const double s2 = a.s2();
    std::vector<double> H;
    int rows = 0;
    if (int rc = anova_hypmat(m, a, spec, H, &rows, nullptr))
        return rc;
    double ss, F;
    int df;
    if (int rc = anova_quadform(a, H, rows, s2, &ss, &F, &df))
        return rc;
    double sse = a.rec.rss;
    int dfe = a.rec.df_r;
    if (!errspec.empty()) {
        if (int rc = anova_hypmat(m, a, errspec, H, &rows, nullptr))
            return rc;
        double Fe;
        if (int rc = anova_quadform(a, H, rows, s2, &sse, &Fe, &dfe))
            return rc;
        // Replaces the F against the residual variance: 12 on 3 df over 10 on 5 df gives 4 / 2 =
        // 2. An error list with nothing estimable has 0 df, and F is then missing.
        F = df != 0 && dfe != 0 && sse != 0 && !missing(sse) && !missing(ss) ? (ss / df) / (sse / dfe) : DS_MISSING;
    }
    const std::vector<std::string> tl = anova_speclines(m, spec);
    const std::vector<std::string> el =
        errspec.empty() ? std::vector<std::string>{"Residual"} : anova_speclines(m, errspec);
    int w = 10;
    for (const auto& l : tl)
        w = std::max(w, static_cast<int>(l.size()));
    if (!errspec.empty())
        for (const auto& l : el)
            w = std::max(w, static_cast<int>(l.size()));
    ++w;
    const int dfx = out_colextra(6, {df, dfe});
    tablehead(w, true, dfx);
    anova_tableline(tl, ss, df, true, F, dfe, dfx);
    anova_tableline(el, sse, dfe, false, 0, 0, dfx);
    res_r_scalar("ss", ss);
    res_r_scalar("df", df);
    res_r_scalar("rss", sse);
    res_r_scalar("df_r", dfe);
    res_r_scalar("F", F);
    double* r = res_store.oldres;
    r[2] = ss;
    r[3] = df;
    r[4] = sse;
    r[5] = dfe;
    r[6] = F;
    return break_rc;
}
