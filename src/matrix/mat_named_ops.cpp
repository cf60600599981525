// The named-matrix operation library: products, scalings, identities,
// diagonal matrices, sweep inverses, eigen decompositions, elementwise maps,
// copies across namespaces, blocks, traces and row orthonormalisation of
// matrices named in the current namespace.  Built-in estimators and
// multivariate commands call these directly, without the matrix-expression
// evaluator.  Results are stored full and carry no row or column names.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// Opens a matrix of the current namespace; 111 after its message when absent.
int open_named(const char* name, mat_desc* d)
{
    if (!mat_open(name, d))
        return err_matnotfound(name);
    return 0;
}

// Drops the stripes a result name may still carry from an earlier matrix,
// for the classes that have stripes.
void drop_stripes(const char* name, int ns)
{
    // In other namespaces there is nothing to remove.
    if (ns != MAT_NS_USER && ns != MAT_NS_R && ns != MAT_NS_E)
        return;
    // Rows and columns have separate stripe namespaces, and either entry may be absent.
    for (int sns : {mat_rowns_of(ns), mat_colns_of(ns)})
        if (void* p = nobj_lookup(name, sns))
            nobj_free(p);
}

// Stores rows x cols of src (stride) as a full unnamed matrix of the current
// namespace; overflowed or undefined elements become ".".  0, 950.
int store_full(const char* name, double* src, int stride, int rows, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            // The cleaning is done in place, so the caller's buffer is altered as well as the
            // stored matrix.
            double& x = src[static_cast<std::size_t>(i) * stride + j];
            if (!std::isfinite(x))
                x = MAT_MISSING;
        }
    // The bounds are inclusive, hence the last index and not the count. On failure the code is
    // returned without a message.
    if (!mat_store(name, MAT_FULL, src, stride, 0, rows - 1, 0, cols - 1))
        return RC_NOMEM;
    // Done only after the store has succeeded, so a failed store does not strip the names of the
    // matrix already there.
    drop_stripes(name, mat_state.curns);
    return 0;
}

// A matrix as a dense array, transposed when asked.
std::vector<double> dense_op(const mat_desc& d, bool transpose, int* rows, int* cols)
{
    std::vector<double> v = mat_dense(d);
    if (!transpose) {
        *rows = d.rows;
        *cols = d.cols;
        return v;
    }
    // The transposed copy has rows d.rows long: in a 2 x 3 matrix, element (0, 2) moves from
    // position 2 to position 2 * 2 + 0 = 4.
    std::vector<double> t(v.size());
    for (int i = 0; i < d.rows; ++i)
        for (int j = 0; j < d.cols; ++j)
            t[static_cast<std::size_t>(j) * d.rows + i] = v[static_cast<std::size_t>(i) * d.cols + j];
    *rows = d.cols;
    *cols = d.rows;
    return t;
}

}  // namespace

// ---- products and scalings ---------------------------------------------------------

int mat_xprod(const char* res, const char* a, const char* b, int flags, double* work)
{
    mat_desc da, db;
    if (int rc = open_named(a, &da))
        return rc;
    if (int rc = open_named(b, &db))
        return rc;
    int ra = 0, ca = 0, rb = 0, cb = 0;
    const std::vector<double> A = dense_op(da, (flags & MAT_XP_TA) != 0, &ra, &ca);
    const std::vector<double> B = dense_op(db, (flags & MAT_XP_TB) != 0, &rb, &cb);
    // The operation sits in two bits above the transpose flags: 0 is a matrix product, 1 scales
    // A's columns, 2 scales B's rows and 3 scales both ways.
    const int op = (flags >> 2) & 3;
    // Scaling A keeps A's shape and scaling B keeps B's, each taken after any transposing.
    const int rows = op == 2 ? rb : ra;
    const int cols = op == 1 ? ca : cb;
    if (rows > settings.matsize || cols > settings.matsize)
        return err_msg(908);
    // The scaling vector is the first row of B (of A for op 2); one that is
    // too short is a conformability error rather than a read past its end.
    const std::size_t need = op == 1 ? ca : op == 2 ? rows : op == 3 ? std::max(rows, cols) : 0;
    if (op != 0) {
        // Tested on the stored matrix because the scaling loops read it with mat_get, so a
        // transpose flag does not turn a column into a usable scaling vector.
        const mat_desc& sv = op == 2 ? da : db;
        if (static_cast<std::size_t>(sv.cols) < need)
            return err_msg(RC_CONFORMABILITY);
    }
    const int m = settings.matsize;
    auto R = [&](int i, int j) -> double& { return work[static_cast<std::size_t>(i) * m + j]; };
    auto a_at = [&](int i, int j) { return A[static_cast<std::size_t>(i) * ca + j]; };
    auto b_at = [&](int i, int j) { return B[static_cast<std::size_t>(i) * cb + j]; };
    switch (op) {
    case 0: {
        // Each element summed from 0 in k order; k runs outside j so that the
        // inner loop is contiguous.
        const int inner = std::min(ca, rb);
        // Row i of the result gathers the rows of B, each weighted by an element of A's row i.
        for (int i = 0; i < rows; ++i) {
            double* r = &R(i, 0);
            std::fill(r, r + cols, 0.0);
            for (int k = 0; k < inner; ++k) {
                const double x = a_at(i, k);
                const double* brow = &B[static_cast<std::size_t>(k) * cb];
                for (int j = 0; j < cols; ++j)
                    r[j] += x * brow[j];
            }
        }
        break;
    }
    case 1:
        // Column j is multiplied by element j of the vector: the row {1, 2} scaled by {10, 100}
        // becomes {10, 200}.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                R(i, j) = a_at(i, j) * mat_get(&db, 0, j);
        break;
    case 2:
        // Here the vector is the first row of A, and element i multiplies the whole of row i of B.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                R(i, j) = mat_get(&da, 0, i) * b_at(i, j);
        break;
    default:
        // Element (i, j) is multiplied by both s(i) and s(j), as when a correlation matrix becomes
        // a covariance matrix: 0.5 with s = {2, 3} gives 0.5 * 2 * 3 = 3.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                R(i, j) = a_at(i, j) * mat_get(&db, 0, j) * mat_get(&db, 0, i);
        break;
    }
    // Nothing is stored until every element is computed, so res may name one of the operands.
    if (int rc = store_full(res, work, m, rows, cols))
        return rc;
    // A pending break is reported only after the store, so a nonzero return does not mean that res
    // is unchanged.
    return break_rc;
}

int mat_xprod_tmp(const char* res, const char* a, const char* b, int flags)
{
    mat_work w;
    if (int rc = w.alloc())
        return rc;
    return mat_xprod(res, a, b, flags, w.get());
}

// ---- identities and diagonal matrices ------------------------------------------------

int mat_xident(const char* name, int n, double x)
{
    // Uses a buffer of its own with step n, so no matsize workspace is needed from the caller.
    std::vector<double> v(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i) * n + i] = x;
    if (int rc = store_full(name, v.data(), n, n, n))
        return rc;
    return break_rc;
}

int mat_diag(const char* vec, const char* res, double* buf)
{
    mat_desc d;
    if (int rc = open_named(vec, &d))
        return rc;
    if (d.rows != 1 && d.cols != 1)
        return err_msg(RC_CONFORMABILITY);
    // One dimension is 1, so the product is the length of the vector.
    const int n = d.rows * d.cols;
    if (n > settings.matsize)
        return err_msg(908);
    // The vector is copied out before the result is created, because res may be the vector's own
    // name. buf needs room for n numbers.
    for (int k = 0; k < n; ++k)
        buf[k] = d.rows == 1 ? mat_get(&d, 0, k) : mat_get(&d, k, 0);
    mat_desc r;
    // Unlike the results that go through store_full, this one is stored as symmetric.
    if (!mat_create(&r, res, MAT_SYM, n, n))
        return RC_NOMEM;
    // Symmetric storage holds one triangle, n(n + 1) / 2 numbers, so 6 for n = 3. All are cleared
    // because only the diagonal is set afterwards.
    std::fill(r.data, r.data + static_cast<std::size_t>(n) * (n + 1) / 2, 0.0);
    for (int k = 0; k < n; ++k)
        mat_set(&r, k, k, buf[k]);
    drop_stripes(res, mat_state.curns);
    return break_rc;
}

int mat_diag_tmp(const char* res, const char* vec)
{
    mat_work w;
    if (int rc = w.alloc(static_cast<std::size_t>(settings.matsize)))
        return rc;
    // The vector comes first in mat_diag but second in this wrapper, so the names change places.
    return mat_diag(vec, res, w.get());
}

// ---- inverse and eigen decomposition ---------------------------------------------------

int mat_syminv(const char* res, const char* src, double* work)
{
    mat_desc d;
    if (int rc = open_named(src, &d))
        return rc;
    // Only the shape is tested here. Symmetry and missing values are not, in contrast to the
    // syminv() matrix function.
    if (d.rows != d.cols)
        return err_msg(RC_CONFORMABILITY);
    const int n = d.rows;
    if (mat_load(src, work))
        return err_msg(908);
    // The sweep works in place in work; src itself changes only if res is the same name.
    if (int rc = mat_sweepinv(work, 0, n - 1, -1))
        return rc;
    if (int rc = store_full(res, work, settings.matsize, n, n))
        return rc;
    return break_rc;
}

int mat_syminv_tmp(const char* res, const char* src)
{
    mat_work w;
    if (int rc = w.alloc())
        return rc;
    return mat_syminv(res, src, w.get());
}

// Decomposes the matrix in place: name is overwritten with what lin_symeig leaves in work, and
// evname receives vec as a 1 x n row. A caller that still needs the original must copy it first.
int mat_symeig(const char* name, const char* evname, double* work, double* vec)
{
    mat_desc d;
    if (int rc = open_named(name, &d))
        return rc;
    if (d.rows != d.cols)
        return err_msg(RC_CONFORMABILITY);
    const int n = d.rows;
    if (mat_load(name, work))
        return err_msg(908);
    // A failure during a break reports the break; otherwise the code is 9802. Neither matrix has
    // been stored at this point.
    if (lin_symeig(n, work, vec) != 0)
        return break_rc ? break_rc : 9802;
    if (int rc = store_full(name, work, settings.matsize, n, n))
        return rc;
    // If this second store fails, name already holds its new contents.
    if (int rc = store_full(evname, vec, n, 1, n))
        return rc;
    return break_rc;
}

int mat_symeig_tmp(const char* name, const char* evname)
{
    mat_work w, v;
    if (int rc = w.alloc())
        return rc;
    // The second buffer needs only one row, matsize numbers, for vec.
    if (int rc = v.alloc(static_cast<std::size_t>(settings.matsize)))
        return rc;
    return mat_symeig(name, evname, w.get(), v.get());
}

// ---- elementwise maps and copies ---------------------------------------------------------

int mat_apply(const char* res, const char* src, double (*f)(double))
{
    mat_desc d;
    if (int rc = open_named(src, &d))
        return rc;
    std::vector<double> v = mat_dense(d);
    // f is called for missing elements too, so it must cope with them. A result that is not
    // finite, such as the logarithm of 0, is stored as missing.
    for (double& x : v)
        x = f(x);
    if (int rc = store_full(res, v.data(), d.cols, d.rows, d.cols))
        return rc;
    return break_rc;
}

int mat_apply2(const char* res, const char* a, const char* b, double (*f)(double, double))
{
    mat_desc da, db;
    if (int rc = open_named(a, &da))
        return rc;
    if (int rc = open_named(b, &db))
        return rc;
    // Equal shapes let the two dense arrays be walked with a single index.
    if (da.rows != db.rows || da.cols != db.cols)
        return err_msg(RC_CONFORMABILITY);
    std::vector<double> va = mat_dense(da);
    const std::vector<double> vb = mat_dense(db);
    // The argument order is kept, a's element first, which matters for maps such as a quotient.
    for (std::size_t k = 0; k < va.size(); ++k)
        va[k] = f(va[k], vb[k]);
    if (int rc = store_full(res, va.data(), da.cols, da.rows, da.cols))
        return rc;
    return break_rc;
}

int mat_copyns(const char* dst, int dns, const char* src, int sns, bool diagonly)
{
    mat_nsguard g(sns);
    mat_desc d;
    if (int rc = open_named(src, &d))
        return rc;
    // The dense copy is independent of the source, so the namespace can be switched before
    // storing, and dst may be src itself.
    std::vector<double> v = mat_dense(d);
    if (diagonly)
        for (int i = 0; i < d.rows; ++i)
            for (int j = 0; j < d.cols; ++j)
                if (i != j)
                    v[static_cast<std::size_t>(i) * d.cols + j] = 0.0;
    // mat_store writes to the current namespace, so the switch must come after the source is read
    // and before the store.
    mat_state.curns = dns;
    // Stored directly and not through store_full, so the elements are copied as they are.
    if (!mat_store(dst, MAT_FULL, v.data(), d.cols, 0, d.rows - 1, 0, d.cols - 1))
        return RC_NOMEM;
    drop_stripes(dst, dns);
    return break_rc;
}

int mat_submat(const char* res, int nrows, int ncols, const char* src, int r0, int c0, double* work)
{
    mat_desc d;
    if (int rc = open_named(src, &d))
        return rc;
    if (mat_load(src, work))
        return err_msg(908);
    // Offsets count from 0 and the block must lie wholly inside the source: with 4 rows, r0 = 2
    // allows nrows up to 2, which takes rows 2 and 3.
    if (nrows < 0 || ncols < 0 || r0 < 0 || c0 < 0 || r0 + nrows > d.rows || c0 + ncols > d.cols)
        return err_msg(RC_CONFORMABILITY);
    const int m = settings.matsize;
    // Points at the block's top left corner in work while the row step stays matsize. Since work
    // holds a copy, res may be the same name as src.
    if (int rc = store_full(res, work + static_cast<std::size_t>(r0) * m + c0, m, nrows, ncols))
        return rc;
    return break_rc;
}

int mat_submat_tmp(const char* res, int nrows, int ncols, const char* src, int r0, int c0)
{
    mat_work w;
    if (int rc = w.alloc())
        return rc;
    return mat_submat(res, nrows, ncols, src, r0, c0, w.get());
}

// ---- numbers from matrices ---------------------------------------------------------------

double mat_trace(const char* name, int ns)
{
    mat_nsguard g(ns);
    mat_desc d;
    if (!mat_open(name, &d))
        return 0.0;
    double t = 0;
    // For a matrix that is not square the sum runs along the shorter dimension.
    for (int i = 0; i < std::min(d.rows, d.cols); ++i) {
        const double x = mat_get(&d, i, i);
        // One missing diagonal element makes the whole trace missing.
        if (mat_ismiss(x))
            return MAT_MISSING;
        t += x;
    }
    return t;
}

double mat_elem(const char* name, int i, int j)
{
    mat_desc d;
    // Indices count from 0. The open is tested first, so the dimensions are read only from a
    // descriptor that was filled in.
    if (!mat_open(name, &d) || i < 0 || j < 0 || i >= d.rows || j >= d.cols)
        return MAT_MISSING;
    return mat_get(&d, i, j);
}

// ---- orthonormal rows ----------------------------------------------------------------------

int mat_orthorows(const char* a, const char* b)
{
    mat_desc da, db;
    if (int rc = open_named(a, &da))
        return rc;
    if (int rc = open_named(b, &db))
        return rc;
    // Every row operation on a is repeated on b, so they need the same number of rows, though not
    // of columns.
    if (da.rows != db.rows)
        return 9999;
    const int n = da.rows, k = da.cols, kb = db.cols;
    std::vector<double> A = mat_dense(da), B = mat_dense(db);
    auto arow = [&](int i) { return A.data() + static_cast<std::size_t>(i) * k; };
    auto brow = [&](int i) { return B.data() + static_cast<std::size_t>(i) * kb; };
    // Modified Gram-Schmidt: each row is scaled to length 1 and its part is at once removed from
    // all later rows. Rows {3, 4} and {1, 0} become {0.6, 0.8} and {0.64, -0.48}, and the second
    // is scaled to {0.8, -0.6} in its turn.
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < k; ++j)
            s += arow(i)[j] * arow(i)[j];
        // A zero row cannot be scaled. The return value identifies it, 2 for the first row and 3
        // for the second, and both stored matrices are still untouched.
        if (s == 0)
            return i + 2;
        const double r = std::sqrt(s);
        for (int j = 0; j < k; ++j)
            arow(i)[j] /= r;
        // b is divided by the length of a's row, not its own. Doing the same to both sides keeps
        // any linear system that a and b describe together equivalent.
        for (int j = 0; j < kb; ++j)
            brow(i)[j] /= r;
        for (int mrow = i + 1; mrow < n; ++mrow) {
            double dot = 0;
            for (int j = 0; j < k; ++j)
                dot += arow(mrow)[j] * arow(i)[j];
            for (int j = 0; j < k; ++j)
                arow(mrow)[j] -= dot * arow(i)[j];
            // Uses the projection computed from a, so b's rows follow a's and are not made
            // orthogonal themselves.
            for (int j = 0; j < kb; ++j)
                brow(mrow)[j] -= dot * brow(i)[j];
        }
    }
    // In place: the two matrices keep their names.
    if (!mat_store(a, MAT_FULL, A.data(), k, 0, n - 1, 0, k - 1) ||
        !mat_store(b, MAT_FULL, B.data(), kb, 0, n - 1, 0, kb - 1))
        return RC_NOMEM;
    return break_rc;
}
