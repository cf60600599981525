// The helpers of the correlation and factor commands: dense products, the
// transfer to and from named matrices, the eigen decomposition and sweep
// inverse through the matrix library's work arrays, and the factor record.
#include <cstring>
#include <new>

#include "mv_private.h"
#include "zanto/core/nobj.h"

// A.cols must equal B.rows. The product builds up in a new matrix, so a caller may assign it to
// one of the operands, as rot_promax does with L.
mv_mat mv_mul(const mv_mat& A, const mv_mat& B)
{
    mv_mat C(A.rows, B.cols);
    for (int i = 0; i < A.rows; ++i)
        for (int l = 0; l < A.cols; ++l) {
            const double x = A(i, l);
            for (int j = 0; j < B.cols; ++j)
                C(i, j) += x * B(l, j);
        }
    return C;
}

// Adds up the products of row l of A with row l of B, so no transpose is formed; A.rows must equal
// B.rows. With A and B the same it gives the cross-product matrix.
mv_mat mv_tmul(const mv_mat& A, const mv_mat& B)
{
    mv_mat C(A.cols, B.cols);
    for (int l = 0; l < A.rows; ++l)
        for (int i = 0; i < A.cols; ++i) {
            const double x = A(l, i);
            for (int j = 0; j < B.cols; ++j)
                C(i, j) += x * B(l, j);
        }
    return C;
}

mv_mat mv_transpose(const mv_mat& A)
{
    mv_mat T(A.cols, A.rows);
    for (int i = 0; i < A.rows; ++i)
        for (int j = 0; j < A.cols; ++j)
            T(j, i) = A(i, j);
    return T;
}

mv_mat mv_identity(int n)
{
    mv_mat I(n, n);
    for (int i = 0; i < n; ++i)
        I(i, i) = 1;
    return I;
}

// c must not exceed A.cols, as the columns are read without a check.
mv_mat mv_leftcols(const mv_mat& A, int c)
{
    mv_mat L(A.rows, c);
    for (int i = 0; i < A.rows; ++i)
        for (int j = 0; j < c; ++j)
            L(i, j) = A(i, j);
    return L;
}

int mv_store(const char* name, const mv_mat& A)
{
    mat_nsguard g(MAT_NS_EST);
    // An empty matrix removes the name, so a later mv_load returns false instead of finding an
    // earlier result.
    if (A.rows == 0 || A.cols == 0) {
        mat_drop(name);
        return 0;
    }
    return mat_store(name, MAT_FULL, A.a.data(), A.cols, 0, A.rows - 1, 0, A.cols - 1) ? 0 : RC_NOMEM;
}

bool mv_load(const char* name, mv_mat& A)
{
    mat_nsguard g(MAT_NS_EST);
    mat_desc d;
    // A is still untouched here, so on false the caller keeps what it passed in.
    if (!mat_open(name, &d) || d.rows <= 0 || d.cols <= 0)
        return false;
    A = mv_mat(d.rows, d.cols);
    mat_copyout(&d, A.a.data());
    return true;
}

int mv_storerow(const char* name, const std::vector<double>& v)
{
    // An empty v makes a 1 x 0 matrix, which mv_store turns into a drop of the name.
    mv_mat A(1, static_cast<int>(v.size()));
    A.a = v;
    return mv_store(name, A);
}

bool mv_loadrow(const char* name, std::vector<double>& v)
{
    mv_mat A;
    if (!mv_load(name, A))
        return false;
    v = A.a;
    return true;
}

namespace {

// A matsize x matsize work array holding A in its top-left corner.
bool to_work(const mv_mat& A, std::vector<double>& w)
{
    const std::size_t m = static_cast<std::size_t>(settings.matsize);
    try {
        w.assign(m * m, 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Rows lie matsize apart, not A.cols: with a matsize of 40, element (2, 3) goes to 2 * 40 + 3
    // = 83. from_work must use the same spacing.
    for (int i = 0; i < A.rows; ++i)
        for (int j = 0; j < A.cols; ++j)
            w[static_cast<std::size_t>(i) * m + static_cast<std::size_t>(j)] = A(i, j);
    return true;
}

void from_work(mv_mat& A, const std::vector<double>& w)
{
    const std::size_t m = static_cast<std::size_t>(settings.matsize);
    for (int i = 0; i < A.rows; ++i)
        for (int j = 0; j < A.cols; ++j)
            A(i, j) = w[static_cast<std::size_t>(i) * m + static_cast<std::size_t>(j)];
}

}  // namespace

int mv_symeig(mv_mat& A, std::vector<double>& ev)
{
    std::vector<double> w;
    // The size test has to come first, since to_work would write past the array for a larger A.
    if (A.rows > settings.matsize || !to_work(A, w))
        return err_msg(RC_NOMEM_OS);
    ev.assign(static_cast<std::size_t>(A.rows), 0.0);
    // On failure A keeps its input, because only from_work overwrites it; ev has been reset by
    // then.
    if (int rc = lin_symeig(A.rows, w.data(), ev.data()))
        return rc;
    from_work(A, w);
    return 0;
}

int mv_sweepinv(mv_mat& A)
{
    std::vector<double> w;
    if (A.rows > settings.matsize || !to_work(A, w))
        return err_msg(RC_NOMEM_OS);
    // An empty matrix would give the range 0 to -1, so it skips the sweep and counts as success.
    if (A.rows > 0)
        if (int rc = mat_sweepinv(w.data(), 0, A.rows - 1, -1))
            return rc;
    from_work(A, w);
    return 0;
}

int mv_pump()
{
    con_pumpinput();
    return break_rc;
}

int fac_saverecord(const fac_record& rec)
{
    // The old record is freed before the new one is put, so rec must be the caller's own copy and
    // not point into the stored object. If the put fails, no record is left.
    void* p = nobj_lookup("factor", NOBJ_EST);
    if (p)
        nobj_free(p);
    p = nobj_put("factor", NOBJ_EST, rec.k, &rec, sizeof rec);
    return p ? 0 : RC_NOMEM;
}

bool fac_loadrecord(fac_record& rec)
{
    const void* p = nobj_lookup("factor", NOBJ_EST);
    // An object shorter than the struct is refused, which keeps the copy below within its bytes.
    if (!p || nobj_used(p) < static_cast<int>(sizeof rec))
        return false;
    std::memcpy(&rec, p, sizeof rec);
    return true;
}

int fac_require(fac_record& rec)
{
    // The kind is tested first, so rec is not filled when the current estimates are of another
    // kind.
    if (est_kind != FAC_RESULTS_KIND || !fac_loadrecord(rec))
        return err_msg(301);
    return 0;
}

bool fac_loadnames(std::vector<std::string>& names)
{
    int len = 0;
    const char* p = static_cast<const char*>(nobj_find("Nam", NOBJ_EST, &len));
    if (!p)
        return false;
    names.clear();
    // Names sit in slots of 33 bytes and len counts names, not bytes: the third starts at byte 66.
    // The length is capped at 32, so a name never runs into the next slot.
    for (int i = 0; i < len; ++i)
        names.emplace_back(p + static_cast<std::size_t>(i) * 33, strnlen(p + static_cast<std::size_t>(i) * 33, 32));
    return true;
}
