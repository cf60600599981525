// Dense operations on opened matrices.  Each routine tests every shape before
// it writes an element, so a failing call leaves its output untouched; the
// products accumulate in double precision in the natural order.
#include "zanto/models_timeseries/gmat.h"

#include <string>

#include "zanto/output/print.h"
#include "zanto/core/rc.h"

namespace {

// qtx markup in the error class, the style in force left alone.
void eqtx(const std::string& s)
{
    out_classguard g;
    out_markupin(OUT_ERROR, s);
}

bool same_shape(const mat_desc* a, const mat_desc* b) { return a->rows == b->rows && a->cols == b->cols; }

}  // namespace

// Takes the name of the offending matrix as the start of the sentence and returns the
// conformability code, so a shape test can end with a plain return of this call.
int gmat_dimerr(const char* what)
{
    eqtx("{p 0 4}\n");
    out_errline(std::string(what) + "\ndoes not have the correct dimensions\n");
    eqtx("{p_end}\n");
    return err_msg(RC_CONFORMABILITY);
}

// Mind the argument order: the received pair comes first with columns before rows, then the wanted
// rows, the text and last the wanted columns. All four sizes are ints, so a swapped pair still
// compiles and merely prints wrong numbers.
int gmat_allocerr(int gotcols, int gotrows, int wantrows, const char* what, int wantcols)
{
    eqtx("{p 0 4}\n");
    std::string s = std::string(what) + " improperly allocated";
    if (gotrows != wantrows && gotcols != wantcols)
        s += ":  expected\n" + std::to_string(wantrows) + " by " + std::to_string(wantcols) + "; received " +
             std::to_string(gotrows) + " by " + std::to_string(gotcols);
    else
        s += "\n";
    out_errline(s);
    eqtx("{p_end}\n");
    return err_msg(RC_CONFORMABILITY);
}

// Unlike the shape errors this one carries 498, because the complaint is about the kind of matrix
// and not its size.
int gmat_notgmat(const char* what) { return out_errline(std::string(what) + " is not a GMAT\n", 498); }

void gmat_fill(mat_desc* m, double x)
{
    for (int i = 0; i < m->rows; ++i)
        for (int j = 0; j < m->cols; ++j)
            mat_set(m, i, j, x);
}

// Works in place, each element being replaced by its own multiple; gmat_scalemul is the form that
// keeps the source.
void gmat_scale(double x, mat_desc* m)
{
    for (int i = 0; i < m->rows; ++i)
        for (int j = 0; j < m->cols; ++j)
            mat_set(m, i, j, x * mat_get(m, i, j));
}

int gmat_scalemul(const mat_desc* a, double x, mat_desc* c)
{
    if (!same_shape(a, c)) {
        out_errline("output matrix not conformable\n    scalar times matrix cannot be computed\n");
        return err_msg(RC_CONFORMABILITY);
    }
    // Each element depends on the same element of a alone, so c may be a itself.
    for (int i = 0; i < a->rows; ++i)
        for (int j = 0; j < a->cols; ++j)
            mat_set(c, i, j, x * mat_get(a, i, j));
    return 0;
}

// C = A B. The inner sizes are tested first and then the output, with a different message for
// each, so the user learns whether the factors or the result matrix is at fault.
int gmat_mul(const mat_desc* a, const mat_desc* b, mat_desc* c)
{
    if (b->rows != a->cols) {
        out_errline("matrices not conformable, matrix product cannot be computed\n");
        return err_msg(RC_CONFORMABILITY);
    }
    if (c->rows != a->rows || c->cols != b->cols)
        return gmat_dimerr("output of matrix product");
    // c has to be a different matrix from a and b: c(0,0) is stored while row 0 of a and column 0
    // of b are still needed for later elements.
    for (int i = 0; i < a->rows; ++i)
        for (int j = 0; j < b->cols; ++j) {
            double s = 0;
            for (int k = 0; k < a->cols; ++k)
                s += mat_get(a, i, k) * mat_get(b, k, j);
            mat_set(c, i, j, s);
        }
    return 0;
}

// C = A B' without forming the transpose: element (i,j) is row i of a times row j of b. The two
// column counts must agree, and c is a->rows by b->rows. As in gmat_mul, c must not be one of the
// factors.
int gmat_multt(const mat_desc* a, const mat_desc* b, mat_desc* c)
{
    if (b->cols != a->cols) {
        out_errline("matrix product with transpose cannot be computed\n");
        return err_msg(RC_CONFORMABILITY);
    }
    if (c->rows != a->rows || c->cols != b->rows)
        return gmat_dimerr("output matrix of product with transpose");
    for (int i = 0; i < a->rows; ++i)
        for (int j = 0; j < b->rows; ++j) {
            double s = 0;
            for (int k = 0; k < a->cols; ++k)
                s += mat_get(a, i, k) * mat_get(b, j, k);
            mat_set(c, i, j, s);
        }
    return 0;
}

namespace {
// Shared body of gmat_add and gmat_sub: sign is 1 or -1 and multiplies b. The two texts name the
// second operand and the output, so each caller keeps its own wording in the shape errors.
int addsub(const mat_desc* a, const mat_desc* b, mat_desc* c, double sign, const char* second, const char* out)
{
    if (!same_shape(a, b))
        return gmat_dimerr(second);
    if (!same_shape(a, c))
        return gmat_dimerr(out);
    for (int i = 0; i < a->rows; ++i)
        for (int j = 0; j < a->cols; ++j)
            mat_set(c, i, j, mat_get(a, i, j) + sign * mat_get(b, i, j));
    return 0;
}
}  // namespace

int gmat_add(const mat_desc* a, const mat_desc* b, mat_desc* c)
{
    return addsub(a, b, c, 1, "second matrix for addition", "output matrix for addition");
}

int gmat_sub(const mat_desc* a, const mat_desc* b, mat_desc* c)
{
    return addsub(a, b, c, -1, "subtraction matrix", "output matrix for subtraction");
}

// A += B in place. The accumulating loops of the VAR commands rest on this, so a must already hold
// zeros or a valid partial sum.
int gmat_addto(mat_desc* a, const mat_desc* b)
{
    if (!same_shape(a, b))
        return gmat_dimerr("second matrix");
    for (int i = 0; i < a->rows; ++i)
        for (int j = 0; j < a->cols; ++j)
            mat_set(a, i, j, mat_get(a, i, j) + mat_get(b, i, j));
    return 0;
}

int gmat_kron(const mat_desc* a, const mat_desc* b, mat_desc* c)
{
    // Every element of a becomes a block the size of b. With a 2 by 2 and b 3 by 3, c must be 6 by
    // 6.
    const int rows = a->rows * b->rows, cols = a->cols * b->cols;
    if (c->rows != rows || c->cols != cols)
        return gmat_allocerr(c->cols, c->rows, rows, "space for kroneker product", cols);
    for (int i = 0; i < a->rows; ++i)
        for (int j = 0; j < a->cols; ++j) {
            const double x = mat_get(a, i, j);
            // Block (i,j) starts at row i * b->rows and column j * b->cols. With b 3 by 3, a(1,0)
            // times b(2,1) lands in row 1*3+2 = 5, column 0*3+1 = 1.
            for (int k = 0; k < b->rows; ++k)
                for (int l = 0; l < b->cols; ++l)
                    mat_set(c, i * b->rows + k, j * b->cols + l, x * mat_get(b, k, l));
        }
    return 0;
}

// C = A W B', with a and b both n by m, w m by m and c n by n. work is m by n, receives W B' and
// is overwritten. a and b may be the same matrix, since both are read and not written.
int gmat_quadform(const mat_desc* a, const mat_desc* w, const mat_desc* b, mat_desc* c, mat_desc* work)
{
    const int n = a->rows, m = a->cols;
    if (w->rows != m || w->cols != m)
        return gmat_dimerr("weight matrix in quadradic form");
    if (b->rows != n || b->cols != m)
        return gmat_dimerr("third matrix in quadradic form");
    if (work->rows != m || work->cols != n)
        return gmat_dimerr("work matrix for quadradic form");
    if (c->rows != n || c->cols != n)
        return gmat_dimerr("output matrix for quadradic form");
    // The tests above cover what these two products check themselves, so a bad c is reported
    // before work is touched.
    if (int rc = gmat_multt(w, b, work))
        return rc;
    return gmat_mul(a, work, c);
}

// The 1 by 1 case of gmat_quadform, with the result in a double. For a = (1,2), w the identity and
// b = (3,4), work becomes (3,4)' and s is 3 + 8 = 11.
int gmat_scalarquad(const mat_desc* a, const mat_desc* w, const mat_desc* b, double* s, mat_desc* work)
{
    if (a->rows != 1) {
        return out_errline("first matrix in quadratic form is not a vector\n", RC_CONFORMABILITY);
    }
    const int m = a->cols;
    if (w->rows != m || w->cols != m)
        return gmat_dimerr("weight matrix in scalar quadradic form");
    if (b->rows != 1 || b->cols != m)
        return gmat_dimerr("third matrix in scalar quadradic form");
    if (work->rows != m || work->cols != 1)
        return gmat_dimerr("work matrix for scalar quadradic form");
    if (int rc = gmat_multt(w, b, work))
        return rc;
    // The sum is built in a local and stored at the end, so *s keeps its old value on every error
    // return.
    double sum = 0;
    for (int k = 0; k < m; ++k)
        sum += mat_get(a, 0, k) * mat_get(work, k, 0);
    *s = sum;
    return 0;
}

int gmat_inner(double* s, const mat_desc* a, const mat_desc* b)
{
    // The tests run in order and the first failure picks the text; the lengths are compared once
    // both are known to be rows.
    const char* fault = nullptr;
    if (a->rows != 1)
        fault = "first matrix is not a vector\n";
    else if (b->rows != 1)
        fault = "second matrix is not a vector\n";
    else if (a->cols != b->cols)
        fault = "the two vectors do not have the same length\n";
    if (fault) {
        out_errline(std::string(fault) + "    cannot compute inner product\n");
        return err_msg(RC_CONFORMABILITY);
    }
    double sum = 0;
    for (int i = 0; i < a->cols; ++i)
        sum += mat_get(a, 0, i) * mat_get(b, 0, i);
    *s = sum;
    return 0;
}

// Row r of a times the column b. r counts from 1, as users count rows, while mat_get counts from
// 0, hence r - 1 below.
int gmat_rowinner(int r, double* s, const mat_desc* a, const mat_desc* b)
{
    if (r < 1 || r > a->rows) {
        out_errline("the row specified in the inner product is out of range\n");
        return err_msg(RC_CONFORMABILITY);
    }
    if (b->rows != a->cols || b->cols != 1)
        return gmat_dimerr("column vector");
    double sum = 0;
    for (int i = 0; i < a->cols; ++i)
        sum += mat_get(a, r - 1, i) * mat_get(b, i, 0);
    *s = sum;
    return 0;
}

// C = A (row r of B)', a column with one element per row of a. r counts from 1 and selects from b
// here, whereas in gmat_rowinner it selects from the first matrix.
int gmat_rowmul(int r, const mat_desc* a, const mat_desc* b, mat_desc* c)
{
    if (r < 1 || r > b->rows) {
        out_errline("the row specified in the matrix product is out of range\n");
        return err_msg(RC_CONFORMABILITY);
    }
    if (b->cols != a->cols) {
        out_errline("the second matrix does not have the correct number of columns\n");
        return err_msg(RC_CONFORMABILITY);
    }
    // c must also be distinct from a and b, because elements are stored while later rows are still
    // to be read.
    if (c->rows != a->rows || c->cols != 1)
        return gmat_dimerr("output vector");
    for (int i = 0; i < a->rows; ++i) {
        double sum = 0;
        for (int j = 0; j < a->cols; ++j)
            sum += mat_get(a, i, j) * mat_get(b, r - 1, j);
        mat_set(c, i, 0, sum);
    }
    return 0;
}
