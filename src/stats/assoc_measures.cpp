// Measures of association of a two-way table of counts: Pearson and
// likelihood-ratio chi-squared, Cramér's V, Goodman and Kruskal's gamma and
// Kendall's tau-b with their asymptotic standard errors; and the printer of
// one statistic line shared with Fisher's exact test.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tab_engine.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nfmt.h"
#include "zanto/output/print.h"
#include "zanto/expr/specialfn.h"

namespace {

// Computes association measures from a table whose last row and column, at index R and C, hold the
// totals, and prints statistics as aligned lines. Empty rows and columns can be removed in place
// first; one left in makes an expected count zero, and the chi-squared measures then come out
// missing. The computation only reads the table, and a result that is infinite or not a number is
// turned into the missing value instead of being reported as an error.
double finite_or_missing(double x) { return std::isfinite(x) && !math_ismissing(x) ? x : MATH_MISSING; }

// Printed width of the number, minus sign included: 0 takes 1 and -12 takes 3.
int digits(long long v)
{
    int d = 1;
    for (long long a = v < 0 ? -v : v; a >= 10; a /= 10)
        ++d;
    return d + (v < 0 ? 1 : 0);
}

// Upper-tail probability of a statistic: "." for a missing statistic, 0 when
// the tail probability itself cannot be computed.
double tailprob(double stat, long long df)
{
    if (math_ismissing(stat))
        return MATH_MISSING;
    const double p = dist_chi2tail(stat, double(df));
    return math_ismissing(p) ? 0.0 : p;
}

}  // namespace

// A negative df means the line has no degrees of freedom. A len of 0 stands for the byte length of
// the text; another value affects the padding only, as the whole text is printed.
int tab_statline(const char* text, int len, long long df, double value, double second, int mode)
{
    if (len == 0)
        len = int(std::strlen(text));
    // Ends the label at column 25 either way: 12 characters with a df of 4 get 10 blanks, then the
    // label and "(4)"; without a df they get 13.
    out_spacesin(OUT_TEXT, df >= 0 ? 23 - digits(df) - len : 25 - len);
    out_applyclass();
    out_qtx(text);
    if (df >= 0) {
        out_text("(");
        out_textin(OUT_RESULT, std::to_string(df));
        out_textin(OUT_TEXT, ")");
    }
    out_text(" = ");
    // The exact form prints only the second number; value is ignored.
    if (mode == TAB_LINE_EXACT) {
        out_spacesin(OUT_RESULT, 16);
        nfmt_print("%5.3f", second);
    } else {
        nfmt_printin(OUT_RESULT, "%8.4f", value);
        if (!math_ismissing(second)) {
            out_spacesin(OUT_TEXT, 2);
            out_text(mode == TAB_LINE_PR ? " Pr = " : "ASE = ");
            nfmt_printin(OUT_RESULT, "%5.3f", second);
        }
    }
    return out_nl();
}

void tab_dropempty(tab_counts& t)
{
    // Rows first, the totals row included in the scan.
    for (int i = 0; i <= t.R;) {
        bool zero = true;
        for (int j = 0; j <= t.C && zero; ++j)
            zero = t.at(i, j) == 0;
        if (!zero) {
            ++i;
            continue;
        }
        // Closes the gap by moving up the rows below, totals row included. The index stays put,
        // because the row moved into this place has not been tested yet.
        for (int k = i; k < t.R; ++k)
            for (int j = 0; j <= t.C; ++j)
                t.at(k, j) = t.at(k + 1, j);
        --t.R;
        // The whole table was zero, totals included.
        if (t.R < 0) {
            t.R = 0;
            return;
        }
    }
    // With fewer than two rows left the columns stay as they are, empty ones included.
    if (t.R < 2)
        return;
    for (int j = 0; j <= t.C;) {
        bool zero = true;
        for (int i = 0; i <= t.R && zero; ++i)
            zero = t.at(i, j) == 0;
        if (!zero) {
            ++j;
            continue;
        }
        // The totals column moves along, so the totals stay at the new C.
        for (int i = 0; i <= t.R; ++i)
            for (int k = j; k < t.C; ++k)
                t.at(i, k) = t.at(i, k + 1);
        --t.C;
        if (t.C < 0) {
            t.C = 0;
            return;
        }
    }
}

tab_assoc tab_assoc_compute(const tab_counts& t)
{
    tab_assoc a;
    const int R = t.R, C = t.C;
    const double N = double(t.at(R, C));
    a.df = (long long)(R - 1) * (C - 1);

    // Pearson and likelihood-ratio chi-squared.
    long double chi2 = 0;
    double lr = 0;
    bool lr_missing = false;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            // Expected count under independence: row total 30, column total 40 and N = 100 give
            // 12.
            const long double E = (long double)t.at(i, C) * (long double)t.at(R, j) / (long double)N;
            const long double d = (long double)t.at(i, j) - E;
            chi2 += d * d / E;
            const double n = double(t.at(i, j));
            const double l = math_ln(n / double(E));
            // One missing logarithm makes the whole likelihood-ratio statistic missing, not just
            // its own term.
            if (math_ismissing(l))
                lr_missing = true;
            else
                lr += n * l;
        }
    a.chi2 = finite_or_missing(double(chi2));
    a.p = tailprob(a.chi2, a.df);
    a.chi2_lr = lr_missing ? MATH_MISSING : finite_or_missing(2 * lr);
    a.p_lr = tailprob(a.chi2_lr, a.df);

    // Cramér's V: the signed phi of a 2 x 2 table.
    if (R == 2 && C == 2) {
        // The sign shows the direction. Rows (10, 20) and (30, 40) give 400 - 600 = -200 over
        // sqrt(30 * 70 * 40 * 60), about -0.089.
        const long double num = (long double)t.at(0, 0) * t.at(1, 1) - (long double)t.at(0, 1) * t.at(1, 0);
        const long double den = std::sqrt((long double)t.at(0, 2) * t.at(1, 2) * t.at(2, 0) * t.at(2, 1));
        a.cramersV = finite_or_missing(double(num / den));
    } else {
        const int m = R < C ? R : C;
        a.cramersV = math_ismissing(a.chi2) ? MATH_MISSING : finite_or_missing(std::sqrt(a.chi2 / N / (m - 1)));
    }

    // Concordance: A(i, j) sums the cells strictly below-right and above-left,
    // D(i, j) those below-left and above-right.  Cumulative sums S(i, j) of
    // the cells (0..i-1, 0..j-1) give each in constant time.
    const std::size_t w = std::size_t(C) + 1;
    // The additional row and column of zeros let the sums at the table's edge be formed without
    // special cases.
    std::vector<std::int64_t> S((std::size_t(R) + 1) * w, 0);
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j)
            S[(i + 1) * w + j + 1] = t.at(i, j) + S[i * w + j + 1] + S[(i + 1) * w + j] - S[i * w + j];
    // Cells in an edge row or column ask for empty rectangles, which count as 0.
    auto rect = [&](int i0, int i1, int j0, int j1) -> std::int64_t {  // rows i0..i1-1, columns j0..j1-1
        if (i0 >= i1 || j0 >= j1)
            return 0;
        return S[i1 * w + j1] - S[i0 * w + j1] - S[i1 * w + j0] + S[i0 * w + j0];
    };
    std::vector<double> A(std::size_t(R) * C), D(std::size_t(R) * C);
    double P = 0, Q = 0;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            const std::int64_t aij = rect(i + 1, R, j + 1, C) + rect(0, i, 0, j);
            const std::int64_t dij = rect(i + 1, R, 0, j) + rect(0, i, j + 1, C);
            A[i * C + j] = double(aij);
            D[i * C + j] = double(dij);
            const double n = double(t.at(i, j));
            // Each pair is counted from both of its cells, so P and Q are twice the numbers of
            // pairs. The table above gives P = 800 and Q = 1200, hence a gamma of -0.2.
            P += n * double(aij);
            Q += n * double(dij);
        }

    // Gamma and its ASE.
    double sg = 0;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            const double d = Q * A[i * C + j] - P * D[i * C + j];
            sg += double(t.at(i, j)) * d * d;
        }
    a.gamma = finite_or_missing((P - Q) / (P + Q));
    a.ase_gam = finite_or_missing(4 * std::sqrt(sg) / ((P + Q) * (P + Q)));

    // Kendall's tau-b and its ASE.
    double sr = 0, sc = 0;
    for (int i = 0; i < R; ++i)
        sr += double(t.at(i, C)) * double(t.at(i, C));
    for (int j = 0; j < C; ++j)
        sc += double(t.at(R, j)) * double(t.at(R, j));
    // The same table gives 4200 and 4800, so tau-b is -400 / 4490, about -0.089, equal to the
    // signed phi.
    const double wr = N * N - sr, wc = N * N - sc;
    const double wt = std::sqrt(wr * wc);
    const double tb = (P - Q) / wt;
    double st = 0;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            const double d =
                2 * wt * (A[i * C + j] - D[i * C + j]) + tb * (double(t.at(i, C)) * wc + double(t.at(R, j)) * wr);
            st += double(t.at(i, j)) * d * d;
        }
    a.taub = finite_or_missing(tb);
    const double v = st - N * N * N * tb * tb * (wr + wc) * (wr + wc);
    // Rounding can push v just below zero; that, like a NaN, fails the test and leaves the error
    // missing.
    a.ase_taub = v >= 0 ? finite_or_missing(std::sqrt(v) / (wt * wt)) : MATH_MISSING;
    return a;
}
