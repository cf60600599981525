// The matrix-valued functions of matrix expressions: I(), J(), matuniform(),
// vec(), diag(), vecdiag(), inv(), syminv(), cholesky(), corr() and sweep().
#include <cmath>
#include <algorithm>
#include <cstring>

#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/expr/rng.h"
#include "zanto/platform/settings.h"

namespace {

// A square result with the operand's names, swapped as for a transpose
// when asked (the inverses).  The names are read before the result is stored.
int finish_named(const char* res, int kind, double* work, int n, const char* a, bool swapped)
{
    // The stripes belong to the operand a, not to res, so they have to be in hand before
    // mat_finish, which may be storing over a.
    const auto rn = mat_tagstripe(a, MAT_ROWS), cn = mat_tagstripe(a, MAT_COLS);
    return mat_finish(res, kind, work, settings.matsize, n, n, swapped ? cn : rn, swapped ? rn : cn);
}

// A dimension argument: missing or below 1 after rounding is 198, above
// matsize 908.
int dimarg(double x, int* out)
{
    if (mat_ismiss(x))
        return err_msg(RC_SYNTAX);
    // Rounds halves upward: 2.5 gives 3 and 0.5 gives 1, while 0.4 gives 0 and is refused below.
    const double r = std::floor(x + 0.5);
    if (r < 1)
        return err_msg(RC_SYNTAX);
    // The limit is tested while the value is still a double, so a huge argument never reaches the
    // cast to int.
    if (r > settings.matsize)
        return err_msg(908);
    *out = static_cast<int>(r);
    return 0;
}

// The operand of syminv(), cholesky() and corr(): square (503), symmetric
// (505), no missing value in the lower triangle (504 after prefix); its lower
// triangle mirrored into v (n x n).
int symoperand(const char* a, const char* prefix, std::vector<double>* v, int* n)
{
    mat_desc d;
    if (int rc = mat_opentag(a, &d))
        return rc;
    if (d.rows != d.cols)
        return err_msg(RC_CONFORMABILITY);
    // Symmetry is judged before missing values, so a missing element facing a nonmissing one ends
    // in 505 rather than 504.
    if (!mat_nearsym(d))
        return err_msg(505);
    if (int rc = mat_nomissing(&d, true, prefix))
        return rc;
    *n = d.rows;
    v->assign(static_cast<std::size_t>(*n) * *n, 0.0);
    // Both halves come from the lower triangle, so v is exactly symmetric whatever the upper one
    // held. Rows of v are n apart, whereas rows of work are matsize apart.
    for (int i = 0; i < *n; ++i)
        for (int j = 0; j <= i; ++j)
            (*v)[static_cast<std::size_t>(i) * *n + j] = (*v)[static_cast<std::size_t>(j) * *n + i] = mat_get(&d, i, j);
    return 0;
}

}  // namespace

// Only pairs off the diagonal are compared, and d must be square because (j, i) is read for each
// (i, j). symoperand tests the shape before it calls this.
bool mat_nearsym(const mat_desc& d)
{
    if (d.kind == MAT_SYM)
        return true;
    for (int i = 1; i < d.rows; ++i)
        for (int j = 0; j < i; ++j) {
            const double a = mat_get(&d, i, j), b = mat_get(&d, j, i);
            if (a == b)
                continue;
            if (mat_ismiss(a) || mat_ismiss(b))
                return false;
            // Written as a negated <= so that a NaN, for which the comparison is false, counts as
            // not symmetric.
            if (!(std::fabs(a - b) <= 1e-16 * std::max(std::fabs(a), std::fabs(b))))
                return false;
        }
    return true;
}

int mat_fn_I(const char* res, double n, double* work)
{
    int k = 0;
    if (int rc = dimarg(n, &k))
        return rc;
    const int m = settings.matsize;
    // Elements go into work with a row step of matsize, not k, which is the layout passed on to
    // mat_finish.
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            work[static_cast<std::size_t>(i) * m + j] = i == j ? 1.0 : 0.0;
    return mat_finish(res, MAT_SYM, work, m, k, k, mat_defentries("r", k), mat_defentries("c", k));
}

int mat_fn_J(const char* res, double r, double c, double z, double* work)
{
    int nr = 0, nc = 0;
    if (int rc = dimarg(r, &nr))
        return rc;
    if (int rc = dimarg(c, &nc))
        return rc;
    const int m = settings.matsize;
    for (int i = 0; i < nr; ++i)
        for (int j = 0; j < nc; ++j)
            work[static_cast<std::size_t>(i) * m + j] = z;
    // A constant square matrix is symmetric, so J(2,2,5) is stored as MAT_SYM and J(2,3,5) as
    // MAT_FULL. The fill value is not tested, so it may be missing.
    return mat_finish(res, nr == nc ? MAT_SYM : MAT_FULL, work, m, nr, nc, mat_defentries("r", nr),
                      mat_defentries("c", nc));
}

int mat_fn_matuniform(const char* res, double r, double c, double* work)
{
    int nr = 0, nc = 0;
    if (int rc = dimarg(r, &nr))
        return rc;
    if (int rc = dimarg(c, &nc))
        return rc;
    const int m = settings.matsize;
    // The draws fill the matrix row by row, so the loop order decides which draw lands in which
    // element. Both dimensions are validated first, so a refused call uses up no random numbers.
    for (int i = 0; i < nr; ++i)
        for (int j = 0; j < nc; ++j)
            work[static_cast<std::size_t>(i) * m + j] = rng_uniform();
    return mat_finish(res, MAT_FULL, work, m, nr, nc, mat_defentries("r", nr), mat_defentries("c", nc));
}

int mat_fn_vec(const char* res, const char* a, double* work)
{
    mat_desc d;
    if (int rc = mat_opentag(a, &d))
        return rc;
    const int rows = d.rows, cols = d.cols;
    // The result has one row for each element, so it is the product of the dimensions that must
    // fit in matsize.
    if (static_cast<long>(rows) * cols > settings.matsize)
        return err_msg(908);
    const std::vector<double> v = mat_dense(d);
    const auto rn = mat_tagstripe(a, MAT_ROWS), cn = mat_tagstripe(a, MAT_COLS);
    const int m = settings.matsize;
    std::vector<mat_stripe> names;
    for (int j = 0; j < cols; ++j) {
        const std::string eq = cn[j].nametext();
        for (int k = 0; k < rows; ++k) {
            // Columns are stacked one below another: in a 2 x 3 operand, element (1, 2) goes to
            // row 2 * 2 + 1 = 5. Multiplying by m alone addresses column 0 of that row.
            work[static_cast<std::size_t>(j * rows + k) * m] = v[static_cast<std::size_t>(k) * cols + j];
            // Each entry keeps the name and operator of its source row but takes the source
            // column's name as its equation. Any equation the row or column had is dropped.
            mat_stripe e = rn[k];
            // Clearing the whole field first keeps the tail of a longer old equation from showing
            // after a shorter new one.
            std::memset(e.eq, 0, sizeof e.eq);
            std::memcpy(e.eq, eq.data(), std::min(eq.size(), sizeof e.eq));  // unterminated when full
            names.push_back(e);
        }
    }
    return mat_finish(res, MAT_FULL, work, m, rows * cols, 1, names, mat_defentries("c", 1));
}

int mat_fn_diag(const char* res, const char* a, double* work)
{
    mat_desc d;
    if (int rc = mat_opentag(a, &d))
        return rc;
    if (d.rows != 1 && d.cols != 1)
        return err_msg(RC_CONFORMABILITY);
    // A 1 x 1 operand counts as a row, so its names come from the column stripe.
    const bool row = d.rows == 1;
    const int n = row ? d.cols : d.rows, m = settings.matsize;
    const std::vector<double> v = mat_dense(d);
    // Only the lower triangle is written, which goes with the MAT_SYM kind given to mat_finish.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            work[static_cast<std::size_t>(i) * m + j] = i == j ? v[i] : 0.0;
    const auto names = mat_tagstripe(a, row ? MAT_COLS : MAT_ROWS);
    return mat_finish(res, MAT_SYM, work, m, n, n, names, names);
}

int mat_fn_vecdiag(const char* res, const char* a, double* work)
{
    mat_desc d;
    if (int rc = mat_opentag(a, &d))
        return rc;
    if (d.rows != d.cols)
        return err_msg(RC_CONFORMABILITY);
    const int n = d.rows;
    // The result is a single row, so it fills the start of work and needs no row step. Missing
    // diagonal elements pass through.
    for (int j = 0; j < n; ++j)
        work[j] = mat_get(&d, j, j);
    const auto cn = mat_tagstripe(a, MAT_COLS);
    return mat_finish(res, MAT_FULL, work, settings.matsize, 1, n, mat_defentries("r", 1), cn);
}

int mat_fn_inv(const char* res, const char* a, double* work)
{
    mat_desc d;
    if (int rc = mat_opentag(a, &d))
        return rc;
    if (d.rows != d.cols)
        return err_msg(RC_CONFORMABILITY);
    if (int rc = mat_nomissing(&d, false, "inv()"))
        return rc;
    const int n = d.rows;
    // The inverse is built beside the operand, which it may replace.
    char scratch[34];
    mat_tagname(scratch, "<matinv>", 'm');
    // A matrix left under the scratch name would get in the way of the new one, so it is dropped
    // first.
    mat_droptag(scratch);
    mat_desc rd;
    mat_state.curns = MAT_NS_USER;
    if (!mat_create(&rd, "<matinv>", MAT_FULL, n, n))
        return RC_NOMEM;
    // The tag's first character gives the namespace, so a + 1 is the bare name. mat_luinv factors
    // the operand inside work, which is why the inverse goes to a matrix of its own and is loaded
    // back afterwards.
    int rc = mat_luinv("<matinv>", MAT_NS_USER, a + 1, mat_ns(a), work);
    if (rc == 0) {
        mat_state.curns = MAT_NS_USER;
        if (mat_load("<matinv>", work))
            rc = err_msg(908);
    }
    // Reached on success and on failure alike, so the scratch matrix does not outlive the call
    // once it has been created.
    mat_droptag(scratch);
    if (rc)
        return rc;
    // Names are swapped because the inverse of a matrix maps its row space back to its column
    // space.
    return finish_named(res, MAT_FULL, work, n, a, true);
}

int mat_fn_syminv(const char* res, const char* a, double* work)
{
    std::vector<double> v;
    int n = 0;
    if (int rc = symoperand(a, "syminv()", &v, &n))
        return rc;
    const int m = settings.matsize;
    // Copied a row at a time because v is packed with step n and mat_sweepinv works on rows
    // matsize apart.
    for (int i = 0; i < n; ++i)
        std::memcpy(work + static_cast<std::size_t>(i) * m, v.data() + static_cast<std::size_t>(i) * n,
                    sizeof(double) * n);
    if (int rc = mat_sweepinv(work, 0, n - 1, -1))
        return rc;
    return finish_named(res, MAT_SYM, work, n, a, true);
}

int mat_fn_cholesky(const char* res, const char* a, double* work)
{
    std::vector<double> v;
    int n = 0;
    if (int rc = symoperand(a, "cholesky()", &v, &n))
        return rc;
    const int m = settings.matsize;
    // The factor is stored full but the loops below write only on and under the diagonal, so the
    // rest must be zero beforehand.
    for (int i = 0; i < n; ++i)
        std::memset(work + static_cast<std::size_t>(i) * m, 0, sizeof(double) * n);
    auto L = [&](int i, int j) -> double& { return work[static_cast<std::size_t>(i) * m + j]; };
    // Works column by column, each using the finished columns to its left. For {4, 2; 2, 5},
    // L(0,0) = 2, L(1,0) = 2 / 2 = 1 and L(1,1) = sqrt(5 - 1) = 2.
    for (int j = 0; j < n; ++j) {
        for (int i = j; i < n; ++i) {
            double t = v[static_cast<std::size_t>(i) * n + j];
            for (int k = 0; k < j; ++k)
                t -= L(i, k) * L(j, k);
            if (i == j) {
                // The remainder must exceed a rounding bound that grows with the column number and
                // the original diagonal. For {1, 1; 1, 1} the second remainder is 1 - 1 = 0, which
                // fails with 506. The negated form also rejects a NaN.
                if (!(t > (j + 1) * v[static_cast<std::size_t>(j) * n + j] * 1.176836407e-16))
                    return err_msg(506);
                L(j, j) = std::sqrt(t);
            } else {
                L(i, j) = t / L(j, j);
            }
        }
    }
    return finish_named(res, MAT_FULL, work, n, a, false);
}

int mat_fn_corr(const char* res, const char* a, double* work)
{
    std::vector<double> v;
    int n = 0;
    if (int rc = symoperand(a, "corr()", &v, &n))
        return rc;
    const int m = settings.matsize;
    // Every diagonal element is tested before any work, since each is about to be square-rooted
    // and used as a divisor.
    for (int i = 0; i < n; ++i)
        if (!(v[static_cast<std::size_t>(i) * n + i] > 0)) {
            out_classguard g(OUT_ERROR);
            out_reset();
            out_text("corr(): matrix has zero or negative values on diagonal");
            out_nl();
            return RC_MATMISSING;
        }
    auto A = [&](int i, int j) -> double& { return work[static_cast<std::size_t>(i) * m + j]; };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            A(i, j) = v[static_cast<std::size_t>(i) * n + j];
    // The diagonal turns into standard deviations as the loop goes down, so A(j, j) is already a
    // root for each j < i. For {4, 2; 2, 9} the roots are 2 and 3 and the correlation is 2 / (2 *
    // 3) = 1/3.
    for (int i = 0; i < n; ++i) {
        A(i, i) = std::sqrt(A(i, i));
        for (int j = 0; j < i; ++j)
            A(i, j) = A(i, j) / (A(i, i) * A(j, j));
    }
    // The ones are set last because the diagonal holds divisors until the final row is done.
    for (int i = 0; i < n; ++i)
        A(i, i) = 1.0;
    return finish_named(res, MAT_SYM, work, n, a, false);
}

int mat_fn_sweep(const char* res, const char* a, double kk, double* work)
{
    mat_desc d;
    if (int rc = mat_opentag(a, &d))
        return rc;
    if (d.rows != d.cols || mat_ismiss(kk))
        return err_msg(RC_CONFORMABILITY);
    const double kr = std::floor(kk + 0.5);
    if (kr < 1 || kr > d.rows)
        return err_msg(RC_CONFORMABILITY);
    if (int rc = mat_nomissing(&d, false, "sweep()"))
        return rc;
    // The argument counts from 1, the arrays from 0.
    const int n = d.rows, k = static_cast<int>(kr) - 1, m = settings.matsize;
    const std::vector<double> v = mat_dense(d);
    auto A = [&](int i, int j) { return v[static_cast<std::size_t>(i) * n + j]; };
    const double p = A(k, k);
    if (p == 0)
        return mat_errprefix("sweep()", 508);
    // Reads the copy v and writes work, so each formula sees unswept values. Sweeping {2, 1; 1, 3}
    // on 1 gives {0.5, 0.5; -0.5, 2.5}, and sweeping that on 1 again restores the original.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double x;
            if (i == k && j == k)
                x = 1.0 / p;
            else if (i == k)
                x = A(k, j) / p;
            else if (j == k)
                x = -A(i, k) / p;
            else
                x = A(i, j) - A(i, k) * A(k, j) / p;
            work[static_cast<std::size_t>(i) * m + j] = x;
        }
    auto rn = mat_tagstripe(a, MAT_ROWS), cn = mat_tagstripe(a, MAT_COLS);
    // Sweeping exchanges the roles of row k and column k, so their names change places; a second
    // sweep on k puts them back.
    std::swap(rn[k], cn[k]);
    return mat_finish(res, MAT_FULL, work, m, n, n, rn, cn);
}
