// The operators of matrix expressions (sum, product, scaling, transpose,
// Kronecker product, the two joins) and the companion routines that build,
// copy, rename and name result matrices.  Every routine reads its operands
// completely before it stores its result, so a result may replace one of its
// operands (the evaluator reuses temporaries in place).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "matrix_private.h"
#include "zanto/core/made_number.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

// ---- shared helpers --------------------------------------------------------------

std::vector<double> mat_dense(const mat_desc& d)
{
    // Row-major copy with both triangles filled in, whatever the storage kind. The cast comes
    // first so that the product is formed in size_t rather than int.
    std::vector<double> v(static_cast<std::size_t>(d.rows) * d.cols);
    // An empty vector may have a null data pointer, and there is nothing to copy.
    if (!v.empty())
        mat_copyout(&d, v.data());
    return v;
}

int mat_checksize(int rows, int cols)
{
    // Each dimension is tested on its own, not the element count, because work arrays are matsize
    // by matsize. With matsize 400, 400 by 400 passes and 401 by 1 is refused.
    if (rows > settings.matsize || cols > settings.matsize)
        return err_msg(908);
    return 0;
}

int mat_opentag(const char* tag, mat_desc* d)
{
    // mat_open searches the current namespace, so it must be set before the call. It stays set to
    // the tag's class on return.
    mat_state.curns = mat_ns(tag);
    mat_open(tag + 1, d);
    // mat_open clears the descriptor on failure, so zero dimensions cover both an absent matrix
    // and one stored without rows or columns.
    if (d->rows == 0 || d->cols == 0)
        return mat_refnotfound(tag);
    return mat_checksize(d->rows, d->cols);
}

int mat_storetag(const char* tag, int kind, double* src, int stride, int rows, int cols)
{
    // An overflow or an undefined result is stored as the missing value ".",
    // never as an infinity or a NaN.
    if (src) {
        // The caller's buffer is altered in place. The scan covers the whole rectangle, even for a
        // symmetric kind of which mat_store reads just the lower triangle.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                double& x = src[static_cast<std::size_t>(i) * stride + j];
                if (!std::isfinite(x))
                    x = MAT_MISSING;
            }
    }
    mat_state.curns = mat_ns(tag);
    // The bounds are inclusive, so a count of 0 becomes 0 to -1, which mat_store takes as no rows
    // or columns.
    if (!mat_store(tag + 1, kind, src, stride, 0, rows - 1, 0, cols - 1))
        return RC_NOMEM;
    return 0;
}

std::vector<mat_stripe> mat_tagstripe(const char* tag, int dim)
{
    // mat_open searches the current namespace, so the tag's class has to be selected first.
    mat_nsguard g(mat_ns(tag));
    mat_desc d;
    mat_open(tag + 1, &d);
    // The number of entries read comes from the matrix itself. For an absent matrix the cleared
    // descriptor gives 0.
    return mat_stripe_read(tag + 1, mat_ns(tag), dim, dim == MAT_ROWS ? d.rows : d.cols);
}

int mat_setnames(const char* tag, const std::vector<mat_stripe>& rows, const std::vector<mat_stripe>& cols)
{
    const int ns = mat_ns(tag);
    // The rows are written first, and a failure there skips the columns. The matrix itself stays
    // in place, so dropping it after a failure is left to the caller.
    if (mat_stripe_write(tag + 1, ns, MAT_ROWS, rows) || mat_stripe_write(tag + 1, ns, MAT_COLS, cols))
        return RC_NOMEM;
    return 0;
}

int mat_finish(const char* res, int kind, double* src, int stride, int rows, int cols,
               const std::vector<mat_stripe>& rn, const std::vector<mat_stripe>& cn)
{
    // The callers build rn and cn as arguments, so the operands' names have been read before this
    // store runs. That is what lets res be one of the operands.
    int rc = mat_storetag(res, kind, src, stride, rows, cols);
    if (rc == 0)
        rc = mat_setnames(res, rn, cn);
    // A failure at either step removes the data and the names together, so no half-named result
    // remains. If res was also an operand, that operand is gone too.
    if (rc)
        mat_droptag(res);
    return rc;
}

int mat_readop(const char* tag, mat_operand* op)
{
    mat_desc d;
    if (int rc = mat_opentag(tag, &d))
        return rc;
    // The values are copied out, so the operand stays usable after a store has replaced or freed
    // the matrix. The copy is dense even when kind says symmetric; kind just lets the caller
    // choose how to store the result.
    op->v = mat_dense(d);
    op->rows = d.rows;
    op->cols = d.cols;
    op->kind = d.kind;
    return 0;
}

namespace {

// Lets mat_mul decide once per product whether its inner loop needs missing-value tests.
bool hasmissing(const std::vector<double>& v)
{
    for (double x : v)
        if (mat_ismiss(x))
            return true;
    return false;
}

// Rows of the work array lie matsize apart however narrow the matrix is, and the same stride must
// go to mat_finish. With matsize 400, row 3 starts at element 1200.
double* row_of(double* work, int i) { return work + static_cast<std::size_t>(i) * settings.matsize; }

// Elementwise a (op) b over two operands of the same shape; B's names.
int elementwise(const char* res, const char* a, const char* b, double* work, bool product)
{
    mat_operand A, B;
    if (int rc = mat_readop(a, &A))
        return rc;
    if (int rc = mat_readop(b, &B))
        return rc;
    // Both operands have been read by now, but work and the store are untouched, so a refusal here
    // leaves nothing to undo.
    if (A.rows != B.rows || A.cols != B.cols)
        return err_msg(RC_CONFORMABILITY);
    // The result is symmetric when both operands are. Then the lower triangle is enough, since the
    // packed store reads nothing else: 6 elements instead of 9 for a 3 by 3 matrix.
    const bool sym = A.kind == MAT_SYM && B.kind == MAT_SYM;
    for (int i = 0; i < B.rows; ++i)
        for (int j = 0; j < (sym ? i + 1 : B.cols); ++j) {
            const double x = A.at(i, j), y = B.at(i, j);
            // Missing values are tested before the arithmetic because they are ordinary large
            // numbers to the processor. Whatever missing value an operand holds, the result is
            // ".".
            row_of(work, i)[j] = (mat_ismiss(x) || mat_ismiss(y)) ? MAT_MISSING : ds_madenum(product ? x * y : x + y);
        }
    return mat_finish(res, sym ? MAT_SYM : MAT_FULL, work, settings.matsize, B.rows, B.cols, mat_tagstripe(b, MAT_ROWS),
                      mat_tagstripe(b, MAT_COLS));
}

}  // namespace

// ---- operators -----------------------------------------------------------------

int mat_add(const char* res, const char* a, const char* b, double* work) { return elementwise(res, a, b, work, false); }

int mat_fn_hadamard(const char* res, const char* a, const char* b, double* work)
{
    // Shape check, missing-value rule and the choice of b's names are therefore the same as for
    // the sum.
    return elementwise(res, a, b, work, true);
}

int mat_scalemul(const char* res, const char* a, double s, double* work)
{
    mat_operand A;
    if (int rc = mat_readop(a, &A))
        return rc;
    for (int i = 0; i < A.rows; ++i)
        for (int j = 0; j < A.cols; ++j) {
            const double x = A.at(i, j);
            // The order of the tests matters: a missing scalar turns every element into ".", while
            // a missing element under a valid scalar keeps its own value. Zero times a missing
            // element is therefore still missing.
            row_of(work, i)[j] = mat_ismiss(s) ? MAT_MISSING : mat_ismiss(x) ? x : ds_madenum(x * s);
        }
    // Scaling keeps symmetry, so the operand's kind can be passed on.
    return mat_finish(res, A.kind, work, settings.matsize, A.rows, A.cols, mat_tagstripe(a, MAT_ROWS),
                      mat_tagstripe(a, MAT_COLS));
}

int mat_mul(const char* res, const char* a, const char* b, double* work)
{
    mat_operand A, B;
    if (int rc = mat_readop(a, &A))
        return rc;
    if (int rc = mat_readop(b, &B))
        return rc;
    // The ordinary product has precedence over scaling. A 1 by 1 matrix times a 1 by 5 one
    // conforms and takes its row names from a; times a 3 by 5 one it does not conform, so b is
    // scaled and keeps both sets of its names.
    if (A.cols != B.rows) {
        if (A.rows == 1 && A.cols == 1)
            return mat_scalemul(res, b, A.v[0], work);
        if (B.rows == 1 && B.cols == 1)
            return mat_scalemul(res, a, B.v[0], work);
        return err_msg(RC_CONFORMABILITY);
    }
    // An n by p matrix times a p by q one gives n by q. Both operands passed the matsize check
    // when read, so the result fits in work.
    const int n = A.rows, p = A.cols, q = B.cols;
    // The fast loop below adds into these rows, so they must start at zero.
    for (int i = 0; i < n; ++i)
        std::memset(row_of(work, i), 0, sizeof(double) * q);
    // One missing value in either operand sends the whole product to the slower loop, which tests
    // every pair of factors.
    if (!hasmissing(A.v) && !hasmissing(B.v)) {
        // Row by row: each element still accumulates its terms in k order.
        for (int i = 0; i < n; ++i) {
            double* c = row_of(work, i);
            for (int k = 0; k < p; ++k) {
                const double aik = A.at(i, k);
                // Row k of B is contiguous, so the inner loop runs straight through memory instead
                // of jumping from row to row.
                const double* bk = B.v.data() + static_cast<std::size_t>(k) * q;
                for (int j = 0; j < q; ++j)
                    c[j] = c[j] + aik * bk[j];
            }
            // Each element is one sum of products: its total follows the
            // rule for every number made (at or above "." is ".").
            for (int j = 0; j < q; ++j)
                c[j] = ds_madenum(c[j]);
        }
    } else {
        // A missing value spoils just the elements that use it: one at A(0, 2) makes row 0 of the
        // result missing, even where the matching element of B is zero, and the other rows are
        // summed as usual.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < q; ++j) {
                double s = 0;
                for (int k = 0; k < p; ++k) {
                    const double x = A.at(i, k), y = B.at(k, j);
                    if (mat_ismiss(x) || mat_ismiss(y)) {
                        s = MAT_MISSING;
                        // No later term can bring the sum back from missing.
                        break;
                    }
                    s = s + x * y;
                }
                row_of(work, i)[j] = ds_madenum(s);
            }
    }
    // Even two symmetric operands can have a product that is not symmetric, so it is stored full.
    // Rows are named after a and columns after b.
    return mat_finish(res, MAT_FULL, work, settings.matsize, n, q, mat_tagstripe(a, MAT_ROWS),
                      mat_tagstripe(b, MAT_COLS));
}

int mat_transpose(const char* res, const char* a, double* work)
{
    mat_operand A;
    if (int rc = mat_readop(a, &A))
        return rc;
    // Read before anything is written, since res may be a itself.
    const auto rn = mat_tagstripe(a, MAT_ROWS), cn = mat_tagstripe(a, MAT_COLS);
    // The tags are compared with their class letters, so a matrix of the same name in another
    // class takes the general path.
    if (A.kind == MAT_SYM && std::strcmp(res, a) == 0) {
        // A symmetric matrix transposed into itself: only the names swap.
        return mat_setnames(res, cn, rn);
    }
    // Element (i, j) goes to (j, i): for a 2 by 3 matrix, (0, 2) lands at (2, 0). Reading from the
    // private copy keeps this right when res equals a.
    for (int i = 0; i < A.rows; ++i)
        for (int j = 0; j < A.cols; ++j)
            row_of(work, j)[i] = A.at(i, j);
    return mat_finish(res, MAT_FULL, work, settings.matsize, A.cols, A.rows, cn, rn);
}

namespace {

// Names of one dimension of a Kronecker product: the equation is the name of
// the left operand's entry (a placeholder becomes prefix and position), the
// operator and name those of the right operand's entry.
std::vector<mat_stripe> kron_names(const std::vector<mat_stripe>& left, const std::vector<mat_stripe>& right,
                                   const char* prefix)
{
    // The left entries form the outer loop and the right entries the inner one, which matches the
    // position i * B.rows + k used by mat_kron. With 2 left and 3 right entries, output 4 pairs
    // left 1 with right 1, counted from 0.
    std::vector<mat_stripe> out;
    out.reserve(left.size() * right.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        std::string eq = left[i].nametext();
        // A name beginning with "|" is the placeholder for an unnamed entry. The number put in its
        // place counts from 1, so the first row gives "r1".
        if (!eq.empty() && eq[0] == '|')
            eq = prefix + std::to_string(i + 1);
        for (const mat_stripe& r : right) {
            mat_stripe e = r;
            // The entry starts as a copy of the right operand's, so its old equation must be
            // cleared or its tail would show behind a shorter new one.
            std::memset(e.eq, 0, sizeof e.eq);
            std::memcpy(e.eq, eq.data(), std::min(eq.size(), sizeof e.eq));  // unterminated when full
            out.push_back(e);
        }
    }
    return out;
}

}  // namespace

int mat_kron(const char* res, const char* a, const char* b, double* work)
{
    mat_operand A, B;
    if (int rc = mat_readop(a, &A))
        return rc;
    if (int rc = mat_readop(b, &B))
        return rc;
    // Two operands that each fit can still give too large a product: 30 by 30 with 20 by 20 needs
    // 600 by 600. The check must precede the loops, because work has no room beyond matsize.
    const long rows = static_cast<long>(A.rows) * B.rows, cols = static_cast<long>(A.cols) * B.cols;
    if (rows > settings.matsize || cols > settings.matsize)
        return err_msg(908);
    for (int i = 0; i < A.rows; ++i)
        for (int j = 0; j < A.cols; ++j)
            for (int k = 0; k < B.rows; ++k)
                for (int l = 0; l < B.cols; ++l) {
                    const double x = A.at(i, j), y = B.at(k, l);
                    // Each element of A expands into a block of B's shape. With a 2 by 2 B, A(1,
                    // 0) times B(0, 1) goes to row 2, column 1.
                    row_of(work, i * B.rows + k)[j * B.cols + l] =
                        mat_ismiss(x) || mat_ismiss(y) ? MAT_MISSING : ds_madenum(x * y);
                }
    return mat_finish(res, MAT_FULL, work, settings.matsize, static_cast<int>(rows), static_cast<int>(cols),
                      kron_names(mat_tagstripe(a, MAT_ROWS), mat_tagstripe(b, MAT_ROWS), "r"),
                      kron_names(mat_tagstripe(a, MAT_COLS), mat_tagstripe(b, MAT_COLS), "c"));
}

namespace {

bool present(const char* tag)
{
    // Unlike mat_opentag this gives no message, so join can treat an absent operand as empty.
    mat_nsguard g(mat_ns(tag));
    mat_desc d;
    mat_open(tag + 1, &d);
    return d.rows > 0 && d.cols > 0;
}

// A , B (side by side) or A \ B (stacked).  An operand that does not exist
// counts as empty.
int join(const char* res, const char* a, const char* b, double* work, bool side)
{
    const bool ha = present(a), hb = present(b);
    // When neither operand exists the message names the second one.
    if (!ha && !hb)
        return mat_refnotfound(b);
    // The copy keeps the kind and names of the operand that exists. If res is that operand,
    // mat_copyname returns at once and leaves it alone.
    if (!ha)
        return mat_copyname(res, b, true);
    if (!hb)
        return mat_copyname(res, a, true);
    mat_operand A, B;
    if (int rc = mat_readop(a, &A))
        return rc;
    if (int rc = mat_readop(b, &B))
        return rc;
    // Side by side needs equal row counts, stacked needs equal column counts.
    if (side ? A.rows != B.rows : A.cols != B.cols)
        return err_msg(RC_CONFORMABILITY);
    const int rows = side ? A.rows : A.rows + B.rows, cols = side ? A.cols + B.cols : A.cols;
    // Each operand fits by itself, but the sum may not: 300 and 300 rows exceed a matsize of 400.
    // This has to be known before the rows are copied into work.
    if (int rc = mat_checksize(rows, cols))
        return rc;
    for (int i = 0; i < A.rows; ++i)
        std::memcpy(row_of(work, i), &A.v[static_cast<std::size_t>(i) * A.cols], sizeof(double) * A.cols);
    // B goes to the right of A or below it. Stacking a 2-row A on B puts B's row 0 in row 2; side
    // by side it stays in row 0 and starts at column A.cols.
    for (int i = 0; i < B.rows; ++i)
        std::memcpy(row_of(work, side ? i : A.rows + i) + (side ? A.cols : 0),
                    &B.v[static_cast<std::size_t>(i) * B.cols], sizeof(double) * B.cols);
    // Along the shared dimension a's names win and b's are dropped. Along the growing one b's
    // names are appended to a's.
    std::vector<mat_stripe> rn = mat_tagstripe(a, MAT_ROWS), cn = mat_tagstripe(a, MAT_COLS);
    const auto more = mat_tagstripe(b, side ? MAT_COLS : MAT_ROWS);
    // A reference, so the insert below changes cn or rn itself.
    std::vector<mat_stripe>& grows = side ? cn : rn;
    grows.insert(grows.end(), more.begin(), more.end());
    return mat_finish(res, MAT_FULL, work, settings.matsize, rows, cols, rn, cn);
}

}  // namespace

int mat_hjoin(const char* res, const char* a, const char* b, double* work) { return join(res, a, b, work, true); }
int mat_vjoin(const char* res, const char* a, const char* b, double* work) { return join(res, a, b, work, false); }

// ---- companions ----------------------------------------------------------------

int mat_from_scalar(const char* tag, double value, bool unnamed, bool replace)
{
    // This clears the names and a scalar of the same name as well as the matrix.
    if (replace)
        mat_droptag(tag);
    // A one-element array serves as the source, and mat_storetag turns an infinite or undefined
    // value in it into ".".
    double v[1] = {value};
    if (int rc = mat_storetag(tag, MAT_FULL, v, 1, 1, 1))
        return rc;
    // An unnamed result gets the placeholder "|", which kron_names later recognises and replaces
    // by a prefix and position.
    const std::vector<mat_stripe> rn =
        unnamed ? std::vector<mat_stripe>{mat_stripe_make(nullptr, nullptr, "|")} : mat_defentries("r", 1);
    const std::vector<mat_stripe> cn =
        unnamed ? std::vector<mat_stripe>{mat_stripe_make(nullptr, nullptr, "|")} : mat_defentries("c", 1);
    if (int rc = mat_setnames(tag, rn, cn)) {
        mat_droptag(tag);
        return rc;
    }
    return 0;
}

int mat_defaultnames(const char* tag) { return mat_defstripes_ns(tag + 1, mat_ns(tag)); }

int mat_newtag(mat_desc* d, const char* tag, int kind, int rows, int cols)
{
    mat_state.curns = mat_ns(tag);
    // A symmetric kind with unequal rows and cols is created full, so the caller should read the
    // kind from the descriptor.
    if (!mat_create(d, tag + 1, kind, rows, cols))
        return RC_NOMEM;
    if (int rc = mat_defaultnames(tag)) {
        mat_droptag(tag);
        return rc;
    }
    // The descriptor points into the store, so it is read afresh once the names have been written.
    mat_state.curns = mat_ns(tag);
    mat_open(tag + 1, d);
    return 0;
}

int mat_copytag(const char* dest, const char* src)
{
    // Without this test the free below would destroy the source.
    if (std::strcmp(dest, src) == 0 && mat_ns(dest) == mat_ns(src))
        return 0;
    const int sns = mat_ns(src), dns = mat_ns(dest);
    void* v = nobj_lookup(src + 1, sns);
    if (!v)
        return mat_refnotfound(src);
    // The object's length field carries the storage kind, and the payload is copied byte for byte,
    // header included, so all three kinds take the same path.
    int kind = nobj_len(v);
    // Copy through a private buffer: the destination may hold the only
    // other reference to memory the store is about to reuse.
    const std::vector<char> bytes(static_cast<const char*>(v), static_cast<const char*>(v) + nobj_used(v));
    if (void* old = nobj_lookup(dest + 1, dns))
        nobj_free(old);
    void* p = nobj_put(dest + 1, dns, kind, bytes.data(), bytes.size());
    if (!p) {
        mat_droptag(dest);
        return RC_NOMEM;
    }
    // The names live in namespaces of their own and are copied one dimension at a time.
    for (int dim : {MAT_ROWS, MAT_COLS}) {
        const int sn = dim == MAT_ROWS ? mat_rowns_of(sns) : mat_colns_of(sns);
        const int dn = dim == MAT_ROWS ? mat_rowns_of(dns) : mat_colns_of(dns);
        // Old names go even if the source has none; otherwise they would stay attached to the new
        // values.
        if (void* old = nobj_lookup(dest + 1, dn))
            nobj_free(old);
        void* s = nobj_lookup(src + 1, sn);
        if (!s)
            continue;
        const std::vector<char> sb(static_cast<const char*>(s), static_cast<const char*>(s) + nobj_used(s));
        if (!nobj_put(dest + 1, dn, nobj_len(s), sb.data(), sb.size())) {
            // The values are already in place here, so the whole destination is dropped rather
            // than left with incomplete names.
            mat_droptag(dest);
            return RC_NOMEM;
        }
    }
    return 0;
}

int mat_copyname(const char* dest, const char* src, bool replace)
{
    // Has to come before the drop, which would delete the source when both tags are the same.
    if (std::strcmp(dest, src) == 0 && mat_ns(dest) == mat_ns(src))
        return 0;
    // With replace, a scalar of the destination's name goes too; mat_copytag alone leaves it.
    if (replace)
        mat_droptag(dest);
    return mat_copytag(dest, src);
}

int mat_copynames(const char* src, const char* dest)
{
    // The entry counts come from src and dest's shape is not consulted, so the two must have the
    // same dimensions.
    const auto rn = mat_tagstripe(src, MAT_ROWS), cn = mat_tagstripe(src, MAT_COLS);
    return mat_setnames(dest, rn, cn);
}

int mat_copynames_t(const char* src, const char* dest)
{
    // Both stripes are read before either is written, so a matrix may take
    // its own names swapped.
    const auto rn = mat_tagstripe(src, MAT_ROWS), cn = mat_tagstripe(src, MAT_COLS);
    return mat_setnames(dest, cn, rn);
}

int mat_copyname1(const char* src, int sdim, const char* dest, int ddim)
{
    // sdim and ddim may differ, so row names can become column names. The other dimension of dest
    // is not touched.
    const auto names = mat_tagstripe(src, sdim);
    return mat_stripe_write(dest + 1, mat_ns(dest), ddim, names);
}

int mat_setkind(int kind, const char* name, int ns, double* work)
{
    mat_nsguard g(ns);
    int k = 0;
    // An absent matrix counts as nothing to do, not as an error.
    if (!mat_find(name, &k) || k == kind)
        return 0;
    mat_desc d;
    mat_open(name, &d);
    // The values must be in work before the store, which may free the old payload. A true result
    // means the matrix exceeds matsize.
    if (mat_load(name, work))
        return err_msg(908);
    // Changing to symmetric keeps the lower triangle and discards the upper one, so the caller
    // must know the two agree. A matrix that is not square is stored full instead.
    if (!mat_store(name, kind, work, settings.matsize, 0, d.rows - 1, 0, d.cols - 1))
        return RC_NOMEM;
    return 0;
}

int mat_renametemp(const char* target, const char* temp, bool replace)
{
    if (std::strcmp(target, temp) == 0 && mat_ns(target) == mat_ns(temp))
        return 0;
    // The stored objects change name and class without their values being copied, and temp no
    // longer exists afterwards.
    return mat_move(target, temp, replace);
}
