// The inverse of a general square matrix: Crout's LU factorisation with
// implicitly scaled partial pivoting (each row scaled by its largest absolute
// element when the pivot is chosen), then forward and back substitution for
// each column of the identity.  Singularity is not tolerated: an exactly zero
// row or pivot fails with 504.
#include <cmath>
#include <algorithm>
#include <cstring>

#include "matrix_private.h"
#include "zanto/core/mem.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

// Overwrites a with both factors of the row-permuted matrix: the upper one on and above the
// diagonal, the lower one below it with its unit diagonal implied. pivot[j] records the row
// exchanged with row j. On failure a is left partly factored.
int mat_ludcmp(double* a, int stride, int n, int* pivot, double* scale)
{
    auto A = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i) * stride + j]; };
    for (int i = 0; i < n; ++i) {
        double big = 0;
        for (int j = 0; j < n; ++j)
            big = std::max(big, std::fabs(A(i, j)));
        if (big == 0)
            return RC_MATMISSING;
        scale[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = A(i, j);
            for (int k = 0; k < i; ++k)
                sum -= A(i, k) * A(k, j);
            A(i, j) = sum;
        }
        double big = 0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            double sum = A(i, j);
            for (int k = 0; k < j; ++k)
                sum -= A(i, k) * A(k, j);
            A(i, j) = sum;
            const double t = scale[i] * std::fabs(sum);
            // On a tie the later row wins. For {1, 2; 3, 4} the scaled sizes in column 0 are 1/2
            // and 3/4, so row 1 becomes the pivot row.
            if (t >= big) {
                big = t;
                imax = i;
            }
        }
        if (imax != j) {
            // Whole rows are exchanged, including multipliers already stored to the left, so the
            // factors stay consistent with the recorded permutation.
            for (int k = 0; k < n; ++k)
                std::swap(A(imax, k), A(j, k));
            // Only one direction is copied, because scale[j] is not read again once column j has
            // its pivot.
            scale[imax] = scale[j];
        }
        pivot[j] = imax;
        if (A(j, j) == 0.0)
            return RC_MATMISSING;
        if (j != n - 1) {
            const double dum = 1.0 / A(j, j);
            for (int i = j + 1; i < n; ++i)
                A(i, j) *= dum;
        }
    }
    return 0;
}

// Replaces b by the solution, using the factors and pivots of a mat_ludcmp call that returned 0;
// after a failure a diagonal element may be zero here.
void mat_lubksb(double* b, const double* a, int stride, int n, const int* pivot)
{
    auto A = [&](int i, int j) { return a[static_cast<std::size_t>(i) * stride + j]; };
    // Index of the first nonzero element met, or -1 so far. Leading zeros add nothing to the sums,
    // which saves work on the columns of the identity.
    int first = -1;
    for (int i = 0; i < n; ++i) {
        const int p = pivot[i];
        // The row exchanges are replayed in step with the substitution, so b[p] must be taken
        // before b[i] is moved into its place.
        double s = b[p];
        b[p] = b[i];
        if (first >= 0) {
            for (int k = first; k < i; ++k)
                s -= A(i, k) * b[k];
        } else if (s != 0.0) {
            first = i;
        }
        b[i] = s;
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int k = i + 1; k < n; ++k)
            s -= A(i, k) * b[k];
        b[i] = s / A(i, i);
    }
}

namespace {

int luinv_work(const char* result, int rns, const char* operand, int ons, double* work, int* pivot, double* vec)
{
    const int m = settings.matsize;
    mat_desc od;
    {
        mat_nsguard g(ons);
        if (!mat_open(operand, &od))
            return err_matnotfound(operand);
        // The operand is copied whole into work before an element of the result is set.
        if (mat_load(operand, work))
            return err_msg(908);
    }
    const int n = od.rows;
    mat_desc rd;
    {
        mat_nsguard g(rns);
        // The result matrix must already exist with the operand's size; mat_fn_inv creates it.
        if (!mat_open(result, &rd) || rd.rows != n || rd.cols != n)
            return err_msg(RC_CONFORMABILITY);
    }
    // vec holds the row scales during the factorisation and is then reused as the right-hand side.
    if (int rc = mat_ludcmp(work, m, n, pivot, vec))
        return err_msg(rc);
    // Solving for column i of the identity gives column i of the inverse.
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k)
            vec[k] = 0.0;
        vec[i] = 1.0;
        mat_lubksb(vec, work, m, n, pivot);
        for (int k = 0; k < n; ++k)
            mat_set(&rd, k, i, vec[k]);
    }
    return 0;
}

}  // namespace

int mat_luinv(const char* result, int rns, const char* operand, int ons, double* work)
{
    const std::size_t m = static_cast<std::size_t>(settings.matsize);
    int* pivot = static_cast<int*>(mem_xalloc(sizeof(int) * m));
    double* vec = pivot ? static_cast<double*>(mem_xalloc(sizeof(double) * m)) : nullptr;
    // vec is null when either allocation failed, so one test covers both. Keeping the buffers here
    // lets luinv_work return early without leaking them.
    if (!vec) {
        if (pivot)
            mem_free(pivot);
        return err_msg(RC_NOMEM_OS);
    }
    const int rc = luinv_work(result, rns, operand, ons, work, pivot, vec);
    mem_free(vec);
    mem_free(pivot);
    return rc;
}
