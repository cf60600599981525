// MANOVA: one linear model of the anova language fitted to several
// dependent variables.  The accumulation pass of the anova fit builds the
// weighted SSCP of the dependent variables and the cells; one sweep of the
// design block gives the generalised inverse G, the coefficients B and the
// residual SSCP E.  Every term (and the whole model) is tested with Wilks'
// lambda, Pillai's trace, the Lawley-Hotelling trace and Roy's largest root
// from the eigenvalues of E^-1 H, H = (LB)'(LGL')^-(LB).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anova_private.h"
#include "manova_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/expr/expr.h"
#include "zanto/core/lex.h"
#include "zanto/models_linear/linear.h"
#include "zanto/expr/mathfn.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/matrix_state.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "zanto/expr/specialfn.h"

namespace {

// Relative pivot floor for the Cholesky step in manova_eigen. The pivot of row i must exceed (i +
// 1) * E[i][i] * kCholTol, so later rows, whose pivots come out of longer subtractions, face a
// higher floor. With E[0][0] = 4 the first pivot must be above about 4.7e-16.
constexpr double kCholTol = 1.176836507e-16;

// Written as a negated less-than so that NaN counts as missing too; v >= DS_MISSING would let NaN
// through.
bool missing(double v) { return !(v < DS_MISSING); }

// Labels for the first count variables, with only the name part filled. deps must hold at least
// count entries.
std::vector<mat_stripe> names_of(const std::vector<std::string>& deps, int count)
{
    std::vector<mat_stripe> s;
    for (int i = 0; i < count; ++i)
        s.push_back(mat_stripe_make("", "", deps[static_cast<std::size_t>(i)].c_str()));
    return s;
}

// Stores an n x m row-major matrix under name in namespace ns.
bool store(const char* name, int ns, const std::vector<double>& a, int rows, int cols, int kind = MAT_FULL)
{
    mat_nsguard g(ns);
    // An empty matrix counts as success and nothing is created, so a fit with q = 0 passes through
    // the same calls.
    if (rows <= 0 || cols <= 0)
        return true;
    return mat_store(name, kind, a.data(), cols, 0, rows - 1, 0, cols - 1) != nullptr;
}

// store, then the default names r1.. and c1.. on both dimensions (without a
// name object the entries would read _0 _1 ...).
bool store_defnames(const char* name, int ns, const std::vector<double>& a, int rows, int cols, int kind = MAT_FULL)
{
    if (!store(name, ns, a, rows, cols, kind))
        return false;
    // The emptiness test is repeated because store returns true without creating anything in that
    // case, and there would be no matrix to name.
    return rows <= 0 || cols <= 0 || mat_defstripes_ns(name, ns) == 0;
}

int stripes(const char* name, int ns, const std::vector<mat_stripe>& rows, const std::vector<mat_stripe>& cols)
{
    // Writes row labels (dimension 0), then column labels (dimension 1). An empty vector leaves
    // that dimension as it is, which is how B keeps its default row names while its columns get
    // the dependent variables. Returns 0 or the first failing code.
    mat_nsguard g(ns);
    if (!rows.empty())
        if (int rc = mat_stripe_write(name, ns, 0, rows))
            return rc;
    if (!cols.empty())
        if (int rc = mat_stripe_write(name, ns, 1, cols))
            return rc;
    return 0;
}

std::vector<mat_stripe> plain(std::initializer_list<const char*> l)
{
    std::vector<mat_stripe> s;
    for (const char* x : l)
        s.push_back(mat_stripe_make("", "", x));
    return s;
}

// Eigenvalues (descending) of the symmetric n x n matrix A.
int symeig(const std::vector<double>& A, int n, std::vector<double>& ev)
{
    // lin_symeig gets only n and the buffer, so A is spread out from its compact n-wide rows to
    // rows that are matsize apart. ev keeps at least one element even for n = 0, where the solver
    // is not called.
    const int ms = settings.matsize;
    std::vector<double> w(static_cast<std::size_t>(ms) * std::max(n, 1), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            w[static_cast<std::size_t>(i) * ms + j] = A[static_cast<std::size_t>(i) * n + j];
    ev.assign(static_cast<std::size_t>(std::max(n, 1)), 0.0);
    return n > 0 ? lin_symeig(n, w.data(), ev.data()) : 0;
}

}  // namespace

// ---- the fit ---------------------------------------------------------------------------

int manova_fit(anova_model& m, std::vector<double>& W, manova_fitres& f)
{
    // W has rows matsize apart: indices 0..p-1 are the dependent variables, p is the constant, and
    // the design columns start at p + 1. With p = 2 and ncols = 3 the design block is 2..5 with a
    // constant and 3..5 without one. The block is swept in place, so W cannot be used for a second
    // fit.
    const int ms = settings.matsize;
    const int p = static_cast<int>(m.deps.size());
    const int q = m.k();
    const int x0 = m.constant ? p : p + 1, x1 = p + m.ncols;
    auto at = [&](int i, int j) -> double& { return W[static_cast<std::size_t>(i) * ms + j]; };
    f.p = p;
    f.q = q;
    res_e_clear();
    mat_nsguard g(MAT_NS_EST);
    {
        // The names go into one flat buffer of 33-byte slots, one slot per dependent variable, and
        // the copy is bounded by the slot size.
        std::vector<char> bn(static_cast<std::size_t>(p) * 33, '\0');
        for (int i = 0; i < p; ++i)
            lex_copyn(bn.data() + 33 * i, m.depnames[static_cast<std::size_t>(i)].c_str(), 33);
        if (!nobj_put("_bn", NOBJ_EST, p, bn.data(), bn.size()))
            return res_e_fail(false);
    }
    // The cross products are copied out before the sweep, which overwrites the design block of W
    // with its inverse. L, B and E below all need the unswept values.
    std::vector<double> XtX(static_cast<std::size_t>(q) * q), XtY(static_cast<std::size_t>(q) * p),
        YtY(static_cast<std::size_t>(p) * p), mns(static_cast<std::size_t>(q));
    for (int i = 0; i < q; ++i) {
        // Row p is read whether or not the constant is in the model; without one it lies just
        // outside the design block.
        mns[static_cast<std::size_t>(i)] = at(p, x0 + i);
        for (int j = 0; j < q; ++j)
            XtX[static_cast<std::size_t>(i) * q + j] = at(x0 + i, x0 + j);
        for (int d = 0; d < p; ++d)
            XtY[static_cast<std::size_t>(i) * p + d] = at(x0 + i, d);
    }
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j)
            YtY[static_cast<std::size_t>(i) * p + j] = at(i, j);
    if (!store("mns", MAT_NS_EST, mns, 1, q) || !store("xTy", MAT_NS_EST, XtY, q, p) ||
        !store("Sigma", MAT_NS_EST, YtY, p, p, MAT_SYM))
        return res_e_fail(false);
    if (q > 0) {
        anova_sweepsettings s;
        // The matrices posted so far belong to a fit that has no inverse, so e() is emptied before
        // the code is returned.
        if (int rc = mat_sweepinv(W.data(), x0, x1, -1)) {
            res_e_clear();
            return rc;
        }
    }
    f.G.assign(static_cast<std::size_t>(q) * q, 0.0);
    int dropped = 0;
    for (int i = 0; i < q; ++i) {
        for (int j = 0; j < q; ++j)
            f.G[static_cast<std::size_t>(i) * q + j] = at(x0 + i, x0 + j);
        // A zero diagonal in G marks a column the sweep left out as a linear combination of
        // others. With a constant, 5 design columns and 2 such zeros, the rank is 1 + 5 - 2 = 4.
        if (f.G[static_cast<std::size_t>(i) * q + i] == 0)
            ++dropped;
    }
    m.rank = (m.constant ? 1 : 0) + m.ncols - dropped;
    if (anova_savemodel(m, q, true))
        return res_e_fail(false);
    if (!store_defnames("xpxinv", MAT_NS_E, f.G, q, q, MAT_SYM))
        return res_e_fail(false);
    // L = G X'X, whose rows span the estimable functions. It is the identity when no column was
    // dropped. manova_modelrows compares its entries with exactly 0, so rounding noise left in a
    // null row would become an extra hypothesis row; the snapping must therefore come before any
    // use of L.
    f.L.assign(static_cast<std::size_t>(q) * q, 0.0);
    for (int i = 0; i < q; ++i)
        for (int j = 0; j < q; ++j) {
            double s = 0;
            for (int l = 0; l < q; ++l)
                s += f.G[static_cast<std::size_t>(i) * q + l] * XtX[static_cast<std::size_t>(l) * q + j];
            f.L[static_cast<std::size_t>(i) * q + j] = s;
        }
    anova_snapints(f.L);
    if (!store("mL", MAT_NS_EST, f.L, q, q))
        return res_e_fail(false);
    f.B.assign(static_cast<std::size_t>(q) * p, 0.0);
    for (int i = 0; i < q; ++i)
        for (int d = 0; d < p; ++d) {
            double s = 0;
            for (int l = 0; l < q; ++l)
                s += f.G[static_cast<std::size_t>(i) * q + l] * XtY[static_cast<std::size_t>(l) * p + d];
            f.B[static_cast<std::size_t>(i) * p + d] = s;
        }
    // E = Y'Y - (X'Y)'B, the residual SSCP, formed from the saved products without another pass
    // over the data.
    f.E.assign(static_cast<std::size_t>(p) * p, 0.0);
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) {
            double s = YtY[static_cast<std::size_t>(i) * p + j];
            for (int l = 0; l < q; ++l)
                s -= XtY[static_cast<std::size_t>(l) * p + i] * f.B[static_cast<std::size_t>(l) * p + j];
            f.E[static_cast<std::size_t>(i) * p + j] = s;
        }
    // Rounding can leave the two triangles slightly different. Both are set to their mean because
    // E is stored as symmetric, while the Cholesky step reads only the lower triangle.
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < i; ++j)
            f.E[static_cast<std::size_t>(i) * p + j] = f.E[static_cast<std::size_t>(j) * p + i] =
                (f.E[static_cast<std::size_t>(i) * p + j] + f.E[static_cast<std::size_t>(j) * p + i]) / 2;
    if (!store_defnames("B", MAT_NS_E, f.B, q, p) || !store("E", MAT_NS_E, f.E, p, p, MAT_SYM))
        return res_e_fail(false);
    const std::vector<mat_stripe> dn = names_of(m.depnames, p);
    if (stripes("B", MAT_NS_E, {}, dn) || stripes("E", MAT_NS_E, dn, dn))
        return res_e_fail(false);
    // break_rc rather than 0, so that a pending break is seen by run as a failure and stops the
    // chain before modeltests.
    return break_rc;
}

// ---- hypotheses and statistics ----------------------------------------------------------

std::vector<double> manova_modelrows(const manova_fitres& f, int* rows)
{
    // The whole-model hypothesis is the set of nonzero rows of L, packed one after another with q
    // columns each. Null rows, which come from dropped columns, would add no degrees of freedom.
    std::vector<double> H;
    *rows = 0;
    for (int i = 0; i < f.q; ++i) {
        bool nz = false;
        for (int j = 0; j < f.q && !nz; ++j)
            nz = f.L[static_cast<std::size_t>(i) * f.q + j] != 0;
        if (!nz)
            continue;
        H.insert(H.end(), f.L.begin() + static_cast<std::ptrdiff_t>(i) * f.q,
                 f.L.begin() + static_cast<std::ptrdiff_t>(i + 1) * f.q);
        ++*rows;
    }
    return H;
}

int manova_termrows(const anova_model& m, const manova_fitres& f, const anova_termspec& spec, std::vector<double>& H,
                    int* rows)
{
    // Hands the fit to anova_hypmat with G in the role of V. The rows come back in H, q columns
    // wide, and go to manova_hsscp as its Lr.
    anova_mats a;
    a.k = f.q;
    a.L = f.L;
    a.V = f.G;
    return anova_hypmat(m, a, spec, H, rows, nullptr);
}

int manova_hsscp(const manova_fitres& f, const std::vector<double>& Lr, int j, bool report, std::vector<double>& H,
                 int* r)
{
    // Builds H = (LB)'(LGL')^-(LB) from the j rows of Lr. On return H is p x p and r is the rank
    // of LGL', which serves as the hypothesis degrees of freedom. With no rows, H is all zero and
    // r is 0, and callers must test r before using H.
    const int p = f.p, q = f.q;
    *r = 0;
    H.assign(static_cast<std::size_t>(p) * p, 0.0);
    if (j <= 0)
        return break_rc;
    // LG is kept as an intermediate product so that LGL' costs two matrix products instead of a
    // double sum for each element. RB holds LB.
    std::vector<double> LG(static_cast<std::size_t>(j) * q, 0.0), Z(static_cast<std::size_t>(j) * j, 0.0),
        RB(static_cast<std::size_t>(j) * p, 0.0);
    for (int i = 0; i < j; ++i)
        for (int c = 0; c < q; ++c) {
            double s = 0;
            for (int l = 0; l < q; ++l)
                s += Lr[static_cast<std::size_t>(i) * q + l] * f.G[static_cast<std::size_t>(l) * q + c];
            LG[static_cast<std::size_t>(i) * q + c] = s;
        }
    for (int i = 0; i < j; ++i) {
        for (int k = 0; k < j; ++k) {
            double s = 0;
            for (int l = 0; l < q; ++l)
                s += LG[static_cast<std::size_t>(i) * q + l] * Lr[static_cast<std::size_t>(k) * q + l];
            Z[static_cast<std::size_t>(i) * j + k] = s;
        }
        for (int d = 0; d < p; ++d) {
            double s = 0;
            for (int l = 0; l < q; ++l)
                s += Lr[static_cast<std::size_t>(i) * q + l] * f.B[static_cast<std::size_t>(l) * p + d];
            RB[static_cast<std::size_t>(i) * p + d] = s;
        }
    }
    // LGL' is symmetric in theory; averaging the triangles removes the rounding difference before
    // the inversion.
    for (int i = 0; i < j; ++i)
        for (int k = 0; k < i; ++k)
            Z[static_cast<std::size_t>(i) * j + k] = Z[static_cast<std::size_t>(k) * j + i] =
                (Z[static_cast<std::size_t>(i) * j + k] + Z[static_cast<std::size_t>(k) * j + i]) / 2;
    // Z is inverted in place, and a generalised inverse is needed because the rows of Lr may
    // depend on one another.
    if (int rc = anova_ginv(Z, j, r))
        return rc;
    // After the inversion a zero diagonal marks a row that adds nothing to the others. The message
    // counts constraints from 1.
    if (report)
        for (int i = 0; i < j; ++i)
            if (Z[static_cast<std::size_t>(i) * j + i] == 0)
                out_textin(OUT_TEXT, " Constraint " + std::to_string(i + 1) + " dropped\n");
    // Nothing testable is left; H stays at the zeros assigned on entry.
    if (*r == 0)
        return break_rc;
    for (int a = 0; a < p; ++a)
        for (int b = 0; b < p; ++b) {
            double s = 0;
            for (int i = 0; i < j; ++i)
                for (int k = 0; k < j; ++k)
                    s += RB[static_cast<std::size_t>(i) * p + a] * Z[static_cast<std::size_t>(i) * j + k] *
                         RB[static_cast<std::size_t>(k) * p + b];
            H[static_cast<std::size_t>(a) * p + b] = s;
        }
    return break_rc;
}

void manova_transform(const std::vector<double>& A, int c, int p, std::vector<double>& X)
{
    // Replaces X (p x p) by AXA' (c x c), the SSCP of c linear combinations of the dependent
    // variables. A is c x p: with 2 combinations of 3 variables a 3 x 3 matrix becomes 2 x 2. The
    // caller must use c as the dimension of X from here on, and has to transform E and H alike.
    std::vector<double> AX(static_cast<std::size_t>(c) * p, 0.0), out(static_cast<std::size_t>(c) * c, 0.0);
    for (int i = 0; i < c; ++i)
        for (int j = 0; j < p; ++j)
            for (int l = 0; l < p; ++l)
                AX[static_cast<std::size_t>(i) * p + j] +=
                    A[static_cast<std::size_t>(i) * p + l] * X[static_cast<std::size_t>(l) * p + j];
    for (int i = 0; i < c; ++i)
        for (int j = 0; j < c; ++j)
            for (int l = 0; l < p; ++l)
                out[static_cast<std::size_t>(i) * c + j] +=
                    AX[static_cast<std::size_t>(i) * p + l] * A[static_cast<std::size_t>(j) * p + l];
    X = std::move(out);
}

int manova_eigen(const std::vector<double>& E, const std::vector<double>& H, int p, int r, std::vector<double>& lam,
                 int* s, int* pe, int failcode)
{
    *s = 0;
    *pe = 0;
    // E^-1 H is not symmetric, so it is replaced by T^-1 H T'^-1 with E = TT', which has the same
    // eigenvalues and suits the symmetric solver. Results: lam in descending order, s the number
    // kept, and pe the rank of E + H, used as the dimension in manova_stats.
    std::vector<double> EH(static_cast<std::size_t>(p) * p), ev;
    for (std::size_t i = 0; i < EH.size(); ++i)
        EH[i] = E[i] + H[i];
    if (symeig(EH, p, ev))
        return 9329;
    // The eigenvalues are descending, so the count may stop at the first one that is practically
    // zero.
    for (int i = 0; i < p && ev[static_cast<std::size_t>(i)] > 1e-14; ++i)
        ++*pe;
    // E = TT' by Cholesky; indices with a zero diagonal are left alone.
    std::vector<double> T(static_cast<std::size_t>(p) * p, 0.0);
    for (int i = 0; i < p; ++i) {
        const double eii = E[static_cast<std::size_t>(i) * p + i];
        if (eii == 0)
            continue;
        // The squares are summed with a running compensation c, since the pivot is a difference
        // that can lose most of its digits when the dependent variables are nearly collinear.
        double sum = 0, c = 0;
        for (int k = 0; k < i; ++k) {
            const double old = sum;
            const double x = T[static_cast<std::size_t>(i) * p + k] * T[static_cast<std::size_t>(i) * p + k];
            sum = old + x;
            sum_kahan(&c, &sum, &old, x);
        }
        const double d = eii - (sum + c);
        // Negated so that a NaN pivot is refused as well. A pivot below the floor means that this
        // variable's residuals are, to working precision, a combination of the earlier ones.
        if (!(d > (i + 1) * eii * kCholTol))
            return err_msg(506);
        const double tii = std::sqrt(d);
        T[static_cast<std::size_t>(i) * p + i] = tii;
        for (int jj = i + 1; jj < p; ++jj) {
            if (E[static_cast<std::size_t>(jj) * p + jj] == 0)
                continue;
            double sj = E[static_cast<std::size_t>(jj) * p + i];
            for (int k = 0; k < i; ++k)
                sj -= T[static_cast<std::size_t>(jj) * p + k] * T[static_cast<std::size_t>(i) * p + k];
            T[static_cast<std::size_t>(jj) * p + i] = sj / tii;
        }
    }
    // T^-1 (lower triangular).
    std::vector<double> Ti(static_cast<std::size_t>(p) * p, 0.0);
    for (int i = 0; i < p; ++i) {
        // A variable with a zero diagonal in E was skipped during the factorisation and ends here
        // with 506, since its row has no reciprocal.
        if (T[static_cast<std::size_t>(i) * p + i] == 0)
            return err_msg(506);
        Ti[static_cast<std::size_t>(i) * p + i] = 1 / T[static_cast<std::size_t>(i) * p + i];
        // Forward substitution along row i, using rows of Ti that are already finished, so i must
        // ascend. For T = (2 0; 1 3) the diagonal gives 1/2 and 1/3, and the element below it is
        // -(1 * 0.5) / 3 = -0.1667.
        for (int jj = 0; jj < i; ++jj) {
            double sj = 0;
            for (int k = jj; k < i; ++k)
                sj += T[static_cast<std::size_t>(i) * p + k] * Ti[static_cast<std::size_t>(k) * p + jj];
            Ti[static_cast<std::size_t>(i) * p + jj] = -sj / T[static_cast<std::size_t>(i) * p + i];
        }
    }
    std::vector<double> TH(static_cast<std::size_t>(p) * p, 0.0), M(static_cast<std::size_t>(p) * p, 0.0);
    for (int i = 0; i < p; ++i)
        for (int jj = 0; jj < p; ++jj)
            for (int k = 0; k < p; ++k)
                TH[static_cast<std::size_t>(i) * p + jj] +=
                    Ti[static_cast<std::size_t>(i) * p + k] * H[static_cast<std::size_t>(k) * p + jj];
    for (int i = 0; i < p; ++i)
        for (int jj = 0; jj < p; ++jj)
            for (int k = 0; k < p; ++k)
                M[static_cast<std::size_t>(i) * p + jj] +=
                    TH[static_cast<std::size_t>(i) * p + k] * Ti[static_cast<std::size_t>(jj) * p + k];
    // failcode lets the caller tell which error matrix was in use: modeltests passes 9323 for the
    // residual E and 9324 for another term's H.
    if (symeig(M, p, lam))
        return failcode;
    // An eigenvalue this large means that E is practically singular in some direction of H, and
    // the statistics would be rounding noise.
    if (p > 0 && lam[0] > 1e13)
        return err_msg(506);
    // In theory H has rank r at most, but rounding can leave further eigenvalues above the cutoff.
    // With r = 1 and lam = 2.5, 3e-14, 0 the count is 2 and s becomes 1. lam is cut to s values
    // and may end up empty.
    int n = 0;
    for (int i = 0; i < p && lam[static_cast<std::size_t>(i)] > 1e-14; ++i)
        ++n;
    *s = std::min(r, n);
    lam.resize(static_cast<std::size_t>(*s));
    return break_rc;
}

int manova_stats(const char* statname, const char* auxname, int ns, double qh, const std::vector<double>& lam, int pe,
                 double v)
{
    // Without a positive leading eigenvalue there is no statistic to form; this also covers the
    // empty lam that manova_eigen can return.
    if (lam.empty() || lam[0] <= 0)
        return 9327;
    // All four statistics come from the eigenvalues alone. For lam = 1, 0.25: W = 0.5 * 0.8 = 0.4,
    // P = 0.5 + 0.2 = 0.7, L = 1.25 and R = 1.
    double W = 1, P = 0, L = 0;
    for (double l : lam) {
        W *= 1 / (1 + l);
        P += l / (1 + l);
        L += l;
    }
    const double R = lam[0];
    const double p = pe;
    // qh is the hypothesis and v the error degrees of freedom. With p = 2, qh = 3, v = 20: s = 2,
    // m = (1 - 1) / 2 = 0, n = (20 - 2 - 1) / 2 = 8.5. The examples below go on with these
    // numbers.
    const double s = std::min(p, qh), mm = (std::fabs(p - qh) - 1) / 2, n = (v - p - 1) / 2;
    // Four rows of six columns. The row order and the column order must match the labels written
    // below and the indices read in manova_statblock.
    std::vector<double> st(24, 0.0);
    auto row = [&](int r, double stat, double F, double df1, double df2, double exact) {
        double* x = &st[static_cast<std::size_t>(r) * 6];
        x[0] = stat;
        x[1] = F;
        x[2] = df1;
        x[3] = df2;
        x[4] = dist_ftail(F, df1, df2);
        x[5] = exact;
    };
    // Wilks.
    const double wdf1 = p * qh;
    const double rho = v - (p - qh + 1) / 2;
    const double u = (p * qh - 2) / 4;
    const double tden = p * p + qh * qh - 5, tnum = p * p * qh * qh - 4;
    // For p * qh = 1 or 2 the ratio is negative or 0/0, and t is taken as 1. In the example t =
    // sqrt(32 / 8) = 2, so the degrees of freedom are 6 and 20 * 2 - 2 = 38, and W = 0.4 gives F
    // of about 3.68.
    const double t = tden > 0 && tnum != 0 ? std::sqrt(tnum / tden) : 1;
    const double wdf2 = rho * t - 2 * u;
    const double w1t = std::pow(W, 1 / t);
    // Rao's F for Wilks' lambda is exact when either dimension is at most 2, and an approximation
    // otherwise.
    const bool wexact = p <= 2 || qh <= 2;
    row(0, W, (1 - w1t) / w1t * wdf2 / wdf1, wdf1, wdf2, wexact);
    // Pillai.
    const double pdf1 = s * (2 * mm + s + 1), pdf2 = s * (2 * n + s + 1);
    // Flagged exact only if Wilks is exact and the degrees of freedom coincide with its own. In
    // the example they are 6 and 2 * (17 + 2 + 1) = 40, not 38, so the flag is 0; the
    // Lawley-Hotelling row below has 6 and 36.
    row(1, P, (2 * n + s + 1) / (2 * mm + s + 1) * P / (s - P), pdf1, pdf2, wexact && pdf1 == wdf1 && pdf2 == wdf2);
    // Lawley-Hotelling.
    const double ldf1 = s * (2 * mm + s + 1), ldf2 = 2 * (s * n + 1);
    row(2, L, L * ldf2 / (s * ldf1), ldf1, ldf2, wexact && ldf1 == wdf1 && ldf2 == wdf2);
    // Roy.
    double rdf1, rdf2;
    // With a single hypothesis degree of freedom there is just one eigenvalue and F is exact with
    // p and v - p + 1. Otherwise F is an upper bound: in the example the degrees of freedom are 3
    // and 20 - 3 + 3 = 20, and F = 1 * 20 / 3 = 6.67.
    if (qh == 1) {
        rdf1 = p;
        rdf2 = v - p + 1;
    } else {
        rdf1 = std::max(p, qh);
        rdf2 = v - rdf1 + qh;
    }
    row(3, R, R * rdf2 / rdf1, rdf1, rdf2, qh == 1 || p == 1);
    const std::vector<double> aux{s, mm, n};
    {
        mat_nsguard g(ns);
        mat_drop(statname);
        mat_drop(auxname);
    }
    if (!store(statname, ns, st, 4, 6) || !store(auxname, ns, aux, 3, 1))
        return RC_NOMEM;
    if (stripes(statname, ns, plain({"Wilks", "Pillai", "Lawley", "Roy"}),
                plain({"statistic", "F", "df1", "df2", "pvalue", "exact"})) ||
        stripes(auxname, ns, plain({"s", "m", "n"}), plain({"value"})))
        return RC_NOMEM;
    con_pollmessages();
    return break_rc;
}

int manova_storeH(const char* name, int ns, const std::vector<double>& H, const std::vector<std::string>& deps, int c)
{
    // c is the dimension of H and need not be the number of dependent variables; deps must supply
    // c names.
    if (!store(name, ns, H, c, c, MAT_SYM))
        return RC_NOMEM;
    const std::vector<mat_stripe> dn = names_of(deps, c);
    return stripes(name, ns, dn, dn);
}

int manova_storeeig(const char* name, int ns, const std::vector<double>& lam)
{
    return store_defnames(name, ns, lam, 1, static_cast<int>(lam.size())) ? 0 : RC_NOMEM;
}

namespace {

int failure(const std::string& what) { return anova_error("{p}\nfailure for " + what + "\n{p_end}\n", 506); }

// The model and term tests, posted in e().
int modeltests(const anova_model& m, const manova_fitres& f)
{
    const int p = f.p;
    // The constant is counted in the rank but is not part of the tested model, so it is taken out
    // of the model degrees of freedom.
    const double dfm = m.rank - (m.constant ? 1 : 0);
    const double dfr = m.wsum - m.rank;
    int rc = res_e_scalar("N", m.wsum);
    if (!rc)
        rc = res_e_scalar("df_m", dfm);
    if (!rc)
        rc = res_e_scalar("df_r", dfr);
    if (!rc)
        rc = res_e_scalar("k_eq", p);
    if (rc)
        return rc;
    // The F approximations need error degrees of freedom above the dimension. With p = 3 and dfr =
    // 3, n in manova_stats would already be (3 - 3 - 1) / 2 = -0.5.
    if (p >= dfr) {
        err_msg(506);
        return anova_error("{p}insufficient residual degrees of freedom for this multivariate model{p_end}\n", 506);
    }
    int rows = 0;
    std::vector<double> Lr = manova_modelrows(f, &rows), H, lam;
    int r = 0, s = 0, pe = 0;
    rc = manova_hsscp(f, Lr, rows, false, H, &r);
    if (!rc && r > 0) {
        if ((rc = manova_storeH("H_m", MAT_NS_E, H, m.depnames, p)))
            return rc;
        rc = manova_eigen(f.E, H, p, r, lam, &s, &pe, 9323);
    }
    // A model without a testable hypothesis (no eigenvalue above zero) fails
    // like a term does, with its message, rather than with a silent code.
    if (rc == 506 || (!rc && (r == 0 || s <= 0 || pe <= 0)))
        return failure("overall model");
    if (rc)
        return rc;
    if ((rc = manova_stats("stat_m", "aux_m", MAT_NS_E, dfm, lam, pe, dfr)) ||
        (rc = manova_storeeig("eigvals_m", MAT_NS_E, lam)))
        return rc;
    // The 1-based position of the term is the suffix of its e() names (term_1, stat_1, df_1 and so
    // on). manova_table rebuilds the same names from the position, so the two must stay in step.
    for (std::size_t t = 0; t < m.terms.size(); ++t) {
        const anova_term& term = m.terms[t];
        const std::string w = std::to_string(t + 1);
        const std::string name = anova_termname(m, term, false);
        if ((rc = res_e_macro(("term_" + w).c_str(), name.c_str())))
            return rc;
        anova_termspec spec;
        spec.terms.push_back(term.pos);
        spec.ops.push_back(term.ops);
        std::vector<double> Lt;
        int jt = 0;
        if ((rc = manova_termrows(m, f, spec, Lt, &jt)))
            return rc;
        // link selects the error matrix: -1 tests against the residual E, a value from 0 up is the
        // index of the term that serves as error, and -2 marks a term that is not tested itself.
        if (term.link == -1 || term.link == -2) {
            rc = manova_hsscp(f, Lt, jt, false, H, &r);
            if (!rc && r > 0)
                rc = manova_storeH(("H_" + w).c_str(), MAT_NS_E, H, m.depnames, p);
            // Only H and the degrees of freedom are posted. There is no stat matrix for such a
            // term, so manova_table must print it as a plain df row.
            if (term.link == -2) {
                if (rc)
                    return rc;
                if ((rc = res_e_scalar(("df_" + w).c_str(), r)))
                    return rc;
                continue;
            }
            if (!rc && r > 0)
                rc = manova_eigen(f.E, H, p, r, lam, &s, &pe, 9323);
            if (rc == 506 || (!rc && (r <= 0 || s <= 0 || pe <= 0)))
                return failure("model term " + name);
            if (rc)
                return rc;
            if ((rc = manova_stats(("stat_" + w).c_str(), ("aux_" + w).c_str(), MAT_NS_E, r, lam, pe, dfr)))
                return rc;
        } else {
            const anova_term& et = m.terms[static_cast<std::size_t>(term.link)];
            if ((rc = res_e_macro(("errorterm_" + w).c_str(), anova_termname(m, et, false).c_str())))
                return rc;
            anova_termspec espec;
            espec.terms.push_back(et.pos);
            espec.ops.push_back(et.ops);
            std::vector<double> Le, He;
            int je = 0, re = 0;
            if ((rc = manova_termrows(m, f, espec, Le, &je)))
                return rc;
            // The error term's own hypothesis SSCP takes the place of E and its rank re that of
            // dfr. An error term without any testable row cannot serve as a denominator and
            // becomes 506.
            rc = manova_hsscp(f, Le, je, false, He, &re);
            if (!rc && (je == 0 || re == 0))
                rc = 506;
            if (!rc)
                rc = manova_hsscp(f, Lt, jt, false, H, &r);
            if (!rc && r > 0)
                rc = manova_storeH(("H_" + w).c_str(), MAT_NS_E, H, m.depnames, p);
            // He has rank re, so it can be factorised only with enough degrees of freedom; for p
            // >= re the eigenvalue step is skipped and the test below reports the failure.
            if (!rc && r > 0 && p < re)
                rc = manova_eigen(He, H, p, r, lam, &s, &pe, 9324);
            if (rc || r <= 0 || p >= re || s <= 0 || pe <= 0) {
                // Untestable terms are brought to the one code 506 with a message naming the term.
                // Other codes, such as a break, are passed on unchanged.
                if (rc == 0 || rc == 506) {
                    failure("model term " + name);
                    rc = 506;
                }
                if (p >= re)
                    anova_error("{p}insufficient denominator degrees of freedom{p_end}\n", 0);
                return rc;
            }
            if ((rc = manova_stats(("stat_" + w).c_str(), ("aux_" + w).c_str(), MAT_NS_E, r, lam, pe, re)))
                return rc;
        }
        if ((rc = res_e_scalar(("df_" + w).c_str(), r)) ||
            (rc = manova_storeeig(("eigvals_" + w).c_str(), MAT_NS_E, lam)))
            return rc;
    }
    return break_rc;
}

// e(b) and e(V) from B, E and G.
int postbv(const anova_model& m, manova_fitres& f)
{
    const int p = f.p, q = f.q;
    // Row 0 of B is the constant, and the means are added back to it here. This must follow
    // modeltests, because manova_hsscp reads the same B and would give another H after the shift.
    // B is then stored again over the version that manova_fit saved.
    if (m.constant)
        for (int d = 0; d < p; ++d)
            f.B[static_cast<std::size_t>(d)] += m.means[static_cast<std::size_t>(d)];
    if (!store_defnames("B", MAT_NS_E, f.B, q, p) || stripes("B", MAT_NS_E, {}, names_of(m.depnames, p)))
        return RC_NOMEM;
    const int k = q * p;
    // All p equations share one coefficient vector, so q * p has to fit in a matrix: 4 dependent
    // variables with 30 columns need 120.
    if (k > settings.matsize)
        return err_msg(908);
    std::vector<double> b(static_cast<std::size_t>(k)), V(static_cast<std::size_t>(k) * k, 0.0);
    // b is stacked by equation while B has one column per equation. With q = 3, row 1 of dependent
    // variable 1 goes to 1 * 3 + 1 = 4.
    for (int d = 0; d < p; ++d)
        for (int i = 0; i < q; ++i)
            b[static_cast<std::size_t>(d) * q + i] = f.B[static_cast<std::size_t>(i) * p + d];
    const double den = m.wsum - m.rank;
    // V is the Kronecker product of E / den and G: block (a, c) is the residual covariance of the
    // two variables times G. The index order must match that of b.
    for (int a = 0; a < p; ++a)
        for (int c = 0; c < p; ++c) {
            const double sig = den != 0 ? f.E[static_cast<std::size_t>(a) * p + c] / den : DS_MISSING;
            for (int i = 0; i < q; ++i)
                for (int j = 0; j < q; ++j) {
                    const double gv = f.G[static_cast<std::size_t>(i) * q + j];
                    V[static_cast<std::size_t>(a * q + i) * k + c * q + j] =
                        missing(sig) || missing(gv) ? DS_MISSING : sig * gv;
                }
        }
    if (!store("_b", MAT_NS_EST, b, 1, k) || !store("VCE", MAT_NS_EST, V, k, k, MAT_SYM))
        return RC_NOMEM;
    return 0;
}

// ---- the table -------------------------------------------------------------------------

int labelwidth(const anova_model& m)
{
    // Lines are requested at width 24 because manova_rule indents by 25 - d, and d is one more
    // than the longest line. The minimum of 10 keeps a rule under short names.
    int d = 10;
    for (const anova_term& t : m.terms)
        for (const std::string& l : anova_termlines(m, t, 24))
            d = std::max(d, static_cast<int>(l.size()));
    return d + 1;
}

}  // namespace

int manova_rule(int d, const char* corner)
{
    // Indent and left rule together take 25 columns, the same as the 24-character label and the
    // blank in the body rows, so the corner falls on the vertical bar.
    out_textin(OUT_TEXT, out_blanks(25 - d));
    return out_markupin(OUT_TEXT, "{hline " + std::to_string(d) + "}" + corner + "{hline 50}\n");
}

int manova_ruleright()
{
    out_textin(OUT_TEXT, out_blanks(25));
    return out_markupin(OUT_TEXT, "{c LT}{hline 50}\n");
}

int manova_tablehead(int d)
{
    out_textin(OUT_TEXT, "\n" + out_blanks(27) + "W = Wilks' lambda" + out_blanks(6) + "L = Lawley-Hotelling trace\n");
    out_textin(OUT_TEXT, out_blanks(27) + "P = Pillai's trace" + out_blanks(5) + "R = Roy's largest root\n\n");
    out_textin(OUT_TEXT, out_blanks(18) + "Source ");
    out_markupin(OUT_TEXT, "{c |}");
    out_textin(OUT_TEXT, "  Statistic     df   F(df1,    df2) =   F   Prob>F\n");
    return manova_rule(d, "{c +}");
}

int manova_statblock(const std::vector<std::string>& label, const char* statname, int ns, int df)
{
    mat_desc sd;
    // The figures are read back from the stored matrix, which makes the block work on replay too.
    // If the matrix is absent or has another shape, the cells print as missing.
    std::vector<double> st(24, DS_MISSING);
    {
        mat_nsguard g(ns);
        if (mat_open(statname, &sd) && sd.rows == 4 && sd.cols == 6)
            mat_copyout(&sd, st.data());
    }
    for (int i = 0; i < 4; ++i) {
        const double* x = &st[static_cast<std::size_t>(i) * 6];
        // Roy's row can only be exact or an upper bound; the other three are exact or approximate.
        const char letter = x[5] == 1 ? 'e' : (i < 3 ? 'a' : 'u');
        if (i)
            out_textin(OUT_TEXT, "\n");
        char buf[64];
        // There are four rows, so a label with fewer lines is padded with blanks.
        std::snprintf(buf, sizeof buf, "%24s",
                      static_cast<std::size_t>(i) < label.size() ? label[static_cast<std::size_t>(i)].c_str() : "");
        out_textin(OUT_TEXT, buf);
        out_markupin(OUT_TEXT, " {c |} ");
        out_textin(OUT_TEXT, std::string(1, "WPLR"[i]) + " ");
        std::string s = nfmt_text("%8.4f", x[0]);
        // The degrees of freedom are shown once, beside Wilks; the 8 blanks in the other rows
        // equal the width of " %6d ".
        if (i == 0) {
            std::snprintf(buf, sizeof buf, " %6d ", df);
            s += buf;
        } else {
            s += out_blanks(8);
        }
        s += nfmt_text("%7.1f", x[2]) + " " + nfmt_text("%7.1f", x[3]) + " " + nfmt_text("%8.2f", x[1]) +
             nfmt_text("%7.4f", x[4]) + " " + letter;
        out_textin(OUT_RESULT, s);
    }
    return out_textin(OUT_TEXT, "\n");
}

int manova_dfrow(const std::vector<std::string>& label, int df)
{
    bool first = true;
    for (const std::string& l : label) {
        if (l.empty())
            continue;
        if (!first)
            out_textin(OUT_TEXT, "\n");
        char buf[64];
        std::snprintf(buf, sizeof buf, "%24s", l.c_str());
        out_textin(OUT_TEXT, buf);
        out_markupin(OUT_TEXT, " {c |} ");
        // Ten blanks stand for the statistic letter, its space and the 8-wide statistic, so that
        // df lines up with the column in manova_statblock.
        out_textin(OUT_TEXT, out_blanks(10));
        if (first) {
            std::snprintf(buf, sizeof buf, " %6d", df);
            out_textin(OUT_RESULT, buf);
        }
        first = false;
    }
    return out_textin(OUT_TEXT, "\n");
}

int manova_table(const anova_model& m)
{
    if (m.deps.empty())
        return 9325;
    // The figures come from e() rather than from a fit object, so the same code serves a new fit
    // and a replay.
    const int dfr = static_cast<int>(res_e_getscalar("df_r"));
    const int dfm = static_cast<int>(res_e_getscalar("df_m"));
    const int d = labelwidth(m);
    out_textin(OUT_TEXT, "\n" + out_blanks(27) + "Number of obs =");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%8d", static_cast<int>(res_e_getscalar("N")));
    out_textin(OUT_RESULT, buf);
    out_textin(OUT_TEXT, "\n");
    manova_tablehead(d);
    if (break_rc)
        return 1;
    // With a single term the model test would repeat that term's test, so the Model block and its
    // residual row are left out.
    const bool several = m.terms.size() > 1;
    if (several) {
        manova_statblock({"Model"}, "stat_m", MAT_NS_E, dfm);
        manova_ruleright();
        manova_dfrow({"Residual"}, dfr);
        manova_rule(d, "{c +}");
    }
    // Set when the next term is the error term of the one just printed. If term 0 has link 1 and
    // term 1 has link -1, the output is block 0, the df row of term 1 as its denominator, a rule,
    // and then block 1.
    bool pending = false;
    for (std::size_t t = 0; t < m.terms.size(); ++t) {
        const anova_term& term = m.terms[t];
        const std::string w = std::to_string(t + 1);
        const std::vector<std::string> label = anova_termlines(m, term, 24);
        const double dfv = res_e_getscalar(("df_" + w).c_str());
        const int df = missing(dfv) ? 0 : static_cast<int>(dfv);
        if (term.link == -2) {
            manova_dfrow(label, df);
            manova_rule(d, "{c +}");
            pending = false;
            continue;
        }
        if (pending) {
            manova_dfrow(label, df);
            manova_rule(d, "{c +}");
        }
        manova_statblock(label, ("stat_" + w).c_str(), MAT_NS_E, df);
        if (term.link == -1) {
            if (several)
                manova_ruleright();
            pending = false;
        } else {
            manova_ruleright();
            // Only an error term that directly follows can be shown as a denominator row under
            // this block.
            pending = term.link == static_cast<int>(t) + 1;
        }
        if (break_rc)
            return break_rc;
    }
    if (!several)
        manova_ruleright();
    manova_dfrow({"Residual"}, dfr);
    manova_rule(d, "{c +}");
    manova_dfrow({"Total"}, dfr + dfm);
    manova_rule(d, "{c BT}");
    out_textin(OUT_TEXT, out_blanks(27) + "e = exact, a = approximate, u = upper bound on F\n");
    return break_rc;
}

// ---- the command -----------------------------------------------------------------------

namespace {

int parse(anova_model& m, anova_opts& o, bool* replay)
{
    const char* rest = tok_rest();
    // Copied because the command is read twice: this pass only finds where the variable part ends,
    // and the terms are parsed from the copy after the standard syntax has been handled.
    const std::string line = rest ? rest : "";
    const char* t = tok_next(tok_delims_std);
    if (std::strcmp(t, "=") == 0)
        return anova_error("at least one dependent variable required\n", RC_SYNTAX);
    *replay = prs_is_stopword_w(t);
    tok_unget();
    if (!*replay) {
        do
            t = tok_next(tok_delims_std);
        while (!prs_is_stopword_w(t));
        if (std::strcmp(t, "=") != 0)
            return anova_error("= required\n", RC_SYNTAX);
        // = is itself a stop word, so the loop steps over it and halts at the next one, where
        // prs_standard takes over.
        do
            t = tok_next(tok_delims_std);
        while (!prs_is_stopword_w(t) || std::strcmp(t, "=") == 0);
        tok_unget();
    }
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard({.by = *replay ? prs_notallowed : prs_allowed,
                               .varlist = prs_notallowed,
                               .weights = prs_optional,
                               .options = prs_allowed}))
        return rc;
    if (c.by_state != 0)
        prs_opt_unmark();
    if (*replay) {
        // A replay needs the results of an earlier fit of this same kind.
        if (res_e_kind() != EST_CLASS_MANOVA)
            return err_msg(301);
        mat_nsguard g(MAT_NS_EST);
        if (int rc = anova_loadmodel(m, true))
            return err_msg(rc);
    } else {
        m.capacity = settings.matsize;
        // The copied line is tokenised under a guard that lasts for this branch only.
        tok_stateguard g;
        tok_begin(line.c_str());
        for (t = tok_next(tok_delims_std); std::strcmp(t, "=") != 0 && std::strcmp(t, ":") != 0;
             t = tok_next(tok_delims_std)) {
            const int v = varname_lookup(t, 1, false);
            // A negative result carries the error code with its sign reversed.
            if (v < 0)
                return -v;
            if (static_cast<int>(m.deps.size()) >= settings.matsize)
                return err_msg(146);
            m.deps.push_back(v);
            m.depnames.emplace_back(var_name(v));
        }
        m.depvar = m.deps[0];
        m.depname = var_name(m.depvar);
        t = tok_next(tok_delims_std);
        if (std::strcmp(t, "/") == 0) {
            anova_error("Invalid use of /\n", 0);
            return err_msg(RC_SYNTAX);
        }
        if (prs_is_stopword_w(t))
            return anova_error("at least one independent variable required\n", RC_SYNTAX);
        tok_unget();
        if (int rc = anova_parseterms(m))
            return rc;
    }
    // The steps below set up a new fit. On replay the model comes from the saved results and these
    // options are not read.
    if (!*replay) {
        if (int rc = anova_classify(m))
            return rc;
        anova_keyterms(m);
        m.normwgt = prs_wgt_default(prs_aweight, 1) != 0;
        m.constant = prs_opt_onoff("constant", 4, 1) != 0;
        m.dev = prs_opt_onoff("dev", 3, 1) != 0;
    }
    if (int rc = prs_opt_level(1))
        return rc;
    // Turning output off silences both the table and the detail, whatever their own options say.
    const bool output = prs_opt_onoff("output", 1, 1) != 0;
    o.table = prs_opt_onoff("manova", 4, 1) != 0 && output;
    o.detail = prs_opt_onoff("detail", 1, 0) != 0 && output;
    o.manova = true;
    return prs_opt_check();
}

int run(anova_model& m)
{
    if (int rc = est_esamplevar())
        return rc;
    anova_opts o;
    bool replay = false;
    if (int rc = parse(m, o, &replay))
        return rc;
    if (!replay) {
        if (int rc = anova_checkfweights())
            return rc;
        std::vector<double> W;
        // The steps depend on each other: accumulation fills W, the fit consumes it, the tests
        // need the unshifted B, and postbv comes last. The first nonzero code skips the rest, and
        // all of them leave through anova_fitfailed.
        int rc = anova_accumulate(m, o, W, nullptr, nullptr);
        manova_fitres f;
        if (!rc)
            rc = manova_fit(m, W, f);
        if (!rc)
            rc = modeltests(m, f);
        if (!rc)
            rc = postbv(m, f);
        if (rc)
            return anova_fitfailed(rc);
        const std::string iv = anova_joinnames(m.names, m.vars.size());
        const std::string dv = anova_joinnames(m.depnames, m.deps.size());
        rc = iv.empty() ? 0 : res_e_macro("indepvars", iv.c_str());
        if (!rc)
            rc = res_e_macro("depvars", dv.c_str());
        if (!rc)
            rc = est_postwgt();
        if (!rc)
            rc = res_e_macro("predict", "manova_p");
        if (int done = anova_postdone(rc, "manova", "", 25))
            return done;
    } else if (o.detail) {
        // Only a replay prints the detail from here; for a new fit the options are passed to
        // anova_accumulate.
        if (int rc = manova_detail(m))
            return rc;
    }
    if (o.table)
        if (int rc = manova_table(m))
            return rc;
    con_pollmessages();
    return break_rc;
}

}  // namespace

int cmd_manova(int)
{
    out_classguard g;
    // The model lives for one command only, so a replay depends entirely on what manova_fit saved
    // with anova_savemodel.
    anova_model m;
    return run(m);
}
