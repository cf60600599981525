// The operators of matrix expressions (sum, product, scaling, transpose,
// Kronecker product, the two joins) and the companion routines that build,
// copy, rename and name result matrices.  Every routine reads its operands
// completely before it stores its result, so a result may replace one of its
// operands (the evaluator reuses temporaries in place).
#include <cmath>
#include <cstring>

#include "matrix_private.h"
#include "zanto/nobj.h"
#include "zanto/rc.h"
#include "zanto/settings.h"

// ---- shared helpers --------------------------------------------------------------

std::vector<double> mat_dense(const mat_desc& d)
{
    std::vector<double> v(static_cast<std::size_t>(d.rows) * d.cols);
    if (!v.empty())
        mat_copyout(&d, v.data());
    return v;
}

int mat_checksize(int rows, int cols)
{
    if (rows > settings.matsize || cols > settings.matsize)
        return err_msg(908);
    return 0;
}

int mat_opentag(const char* tag, mat_desc* d)
{
    mat_state.curns = mat_ns(tag);
    mat_open(tag + 1, d);
    if (d->rows == 0 || d->cols == 0)
        return mat_refnotfound(tag);
    return mat_checksize(d->rows, d->cols);
}

int mat_storetag(const char* tag, int kind, double* src, int stride, int rows, int cols)
{
    // An overflow or an undefined result is stored as the missing value ".",
    // never as an infinity or a NaN.
    if (src) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                double& x = src[static_cast<std::size_t>(i) * stride + j];
                if (!std::isfinite(x))
                    x = MAT_MISSING;
            }
    }
    mat_state.curns = mat_ns(tag);
    if (!mat_store(tag + 1, kind, src, stride, 0, rows - 1, 0, cols - 1))
        return RC_NOMEM;
    return 0;
}

std::vector<mat_stripe> mat_tagstripe(const char* tag, int dim)
{
    mat_nsguard g(mat_ns(tag));
    mat_desc d;
    mat_open(tag + 1, &d);
    return mat_stripe_read(tag + 1, mat_ns(tag), dim, dim == MAT_ROWS ? d.rows : d.cols);
}

int mat_setnames(const char* tag, const std::vector<mat_stripe>& rows, const std::vector<mat_stripe>& cols)
{
    const int ns = mat_ns(tag);
    if (mat_stripe_write(tag + 1, ns, MAT_ROWS, rows) || mat_stripe_write(tag + 1, ns, MAT_COLS, cols))
        return RC_NOMEM;
    return 0;
}

namespace {

// Stores a result with its names; a failure removes the partly built result.
int finish(const char* res, int kind, double* src, int stride, int rows, int cols,
           const std::vector<mat_stripe>& rnames, const std::vector<mat_stripe>& cnames)
{
    int rc = mat_storetag(res, kind, src, stride, rows, cols);
    if (rc == 0)
        rc = mat_setnames(res, rnames, cnames);
    if (rc)
        mat_droptag(res);
    return rc;
}

bool hasmissing(const std::vector<double>& v)
{
    for (double x : v)
        if (mat_ismiss(x))
            return true;
    return false;
}

// Elementwise a (op) b over two operands of the same shape; B's names.
int elementwise(const char* res, const char* a, const char* b, double* work, bool product)
{
    mat_desc da, db;
    if (int rc = mat_opentag(a, &da))
        return rc;
    const int ka = da.kind;
    const std::vector<double> va = mat_dense(da);
    if (int rc = mat_opentag(b, &db))
        return rc;
    const int kb = db.kind;
    if (da.rows != db.rows || da.cols != db.cols)
        return err_msg(RC_CONFORMABILITY);
    const std::vector<double> vb = mat_dense(db);
    const int rows = db.rows, cols = db.cols, m = settings.matsize;
    const bool sym = ka == MAT_SYM && kb == MAT_SYM;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < (sym ? i + 1 : cols); ++j) {
            const double x = va[static_cast<std::size_t>(i) * cols + j], y = vb[static_cast<std::size_t>(i) * cols + j];
            work[static_cast<std::size_t>(i) * m + j] =
                (mat_ismiss(x) || mat_ismiss(y)) ? MAT_MISSING : product ? x * y : x + y;
        }
    const auto rn = mat_tagstripe(b, MAT_ROWS), cn = mat_tagstripe(b, MAT_COLS);
    return finish(res, sym ? MAT_SYM : MAT_FULL, work, m, rows, cols, rn, cn);
}

}  // namespace

// ---- operators -----------------------------------------------------------------

int mat_add(const char* res, const char* a, const char* b, double* work) { return elementwise(res, a, b, work, false); }

int mat_fn_hadamard(const char* res, const char* a, const char* b, double* work)
{
    return elementwise(res, a, b, work, true);
}

int mat_scalemul(const char* res, const char* a, double s, double* work)
{
    mat_desc d;
    if (int rc = mat_opentag(a, &d))
        return rc;
    const int kind = d.kind, rows = d.rows, cols = d.cols, m = settings.matsize;
    const std::vector<double> v = mat_dense(d);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const double x = v[static_cast<std::size_t>(i) * cols + j];
            work[static_cast<std::size_t>(i) * m + j] = mat_ismiss(s) ? MAT_MISSING : mat_ismiss(x) ? x : x * s;
        }
    const auto rn = mat_tagstripe(a, MAT_ROWS), cn = mat_tagstripe(a, MAT_COLS);
    return finish(res, kind, work, m, rows, cols, rn, cn);
}

int mat_mul(const char* res, const char* a, const char* b, double* work)
{
    mat_desc da, db;
    if (int rc = mat_opentag(a, &da))
        return rc;
    if (int rc = mat_opentag(b, &db))
        return rc;
    if (da.cols != db.rows) {
        if (da.rows == 1 && da.cols == 1)
            return mat_scalemul(res, b, mat_get(&da, 0, 0), work);
        if (db.rows == 1 && db.cols == 1)
            return mat_scalemul(res, a, mat_get(&db, 0, 0), work);
        return err_msg(RC_CONFORMABILITY);
    }
    const int n = da.rows, p = da.cols, q = db.cols, m = settings.matsize;
    const std::vector<double> va = mat_dense(da), vb = mat_dense(db);
    for (int i = 0; i < n; ++i)
        std::memset(work + static_cast<std::size_t>(i) * m, 0, sizeof(double) * q);
    if (!hasmissing(va) && !hasmissing(vb)) {
        // Row by row: each element still accumulates its terms in k order.
        for (int i = 0; i < n; ++i) {
            double* c = work + static_cast<std::size_t>(i) * m;
            for (int k = 0; k < p; ++k) {
                const double aik = va[static_cast<std::size_t>(i) * p + k];
                const double* bk = vb.data() + static_cast<std::size_t>(k) * q;
                for (int j = 0; j < q; ++j)
                    c[j] = c[j] + aik * bk[j];
            }
        }
    } else {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < q; ++j) {
                double s = 0;
                for (int k = 0; k < p; ++k) {
                    const double x = va[static_cast<std::size_t>(i) * p + k], y = vb[static_cast<std::size_t>(k) * q + j];
                    if (mat_ismiss(x) || mat_ismiss(y)) {
                        s = MAT_MISSING;
                        break;
                    }
                    s = s + x * y;
                }
                work[static_cast<std::size_t>(i) * m + j] = s;
            }
    }
    const auto rn = mat_tagstripe(a, MAT_ROWS), cn = mat_tagstripe(b, MAT_COLS);
    return finish(res, MAT_FULL, work, m, n, q, rn, cn);
}

int mat_transpose(const char* res, const char* a, double* work)
{
    mat_desc d;
    if (int rc = mat_opentag(a, &d))
        return rc;
    const auto rn = mat_tagstripe(a, MAT_ROWS), cn = mat_tagstripe(a, MAT_COLS);
    if (d.kind == MAT_SYM && std::strcmp(res, a) == 0) {
        // A symmetric matrix transposed into itself: only the names swap.
        return mat_setnames(res, cn, rn);
    }
    const int rows = d.rows, cols = d.cols, m = settings.matsize;
    const std::vector<double> v = mat_dense(d);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            work[static_cast<std::size_t>(j) * m + i] = v[static_cast<std::size_t>(i) * cols + j];
    return finish(res, MAT_FULL, work, m, cols, rows, cn, rn);
}

namespace {

// Names of one dimension of a Kronecker product.
std::vector<mat_stripe> kron_names(const std::vector<mat_stripe>& left, const std::vector<mat_stripe>& right,
                                   const char* prefix)
{
    std::vector<mat_stripe> out;
    out.reserve(left.size() * right.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        std::string eq(left[i].name, strnlen(left[i].name, sizeof left[i].name));
        if (!eq.empty() && eq[0] == '|')
            eq = prefix + std::to_string(i + 1);
        for (const mat_stripe& r : right) {
            mat_stripe e = r;
            std::memset(e.eq, 0, sizeof e.eq);
            std::strncpy(e.eq, eq.c_str(), sizeof e.eq);
            out.push_back(e);
        }
    }
    return out;
}

}  // namespace

int mat_kron(const char* res, const char* a, const char* b, double* work)
{
    mat_desc da, db;
    if (int rc = mat_opentag(a, &da))
        return rc;
    const std::vector<double> va = mat_dense(da);
    const int ra = da.rows, ca = da.cols;
    if (int rc = mat_opentag(b, &db))
        return rc;
    const std::vector<double> vb = mat_dense(db);
    const int rb = db.rows, cb = db.cols;
    const long rows = static_cast<long>(ra) * rb, cols = static_cast<long>(ca) * cb;
    if (rows > settings.matsize || cols > settings.matsize)
        return err_msg(908);
    const int m = settings.matsize;
    for (int i = 0; i < ra; ++i)
        for (int j = 0; j < ca; ++j) {
            const double x = va[static_cast<std::size_t>(i) * ca + j];
            for (int k = 0; k < rb; ++k)
                for (int l = 0; l < cb; ++l) {
                    const double y = vb[static_cast<std::size_t>(k) * cb + l];
                    work[static_cast<std::size_t>(i * rb + k) * m + j * cb + l] =
                        mat_ismiss(x) || mat_ismiss(y) ? MAT_MISSING : x * y;
                }
        }
    const auto rn = kron_names(mat_tagstripe(a, MAT_ROWS), mat_tagstripe(b, MAT_ROWS), "r");
    const auto cn = kron_names(mat_tagstripe(a, MAT_COLS), mat_tagstripe(b, MAT_COLS), "c");
    return finish(res, MAT_FULL, work, m, static_cast<int>(rows), static_cast<int>(cols), rn, cn);
}

namespace {

bool present(const char* tag)
{
    mat_nsguard g(mat_ns(tag));
    mat_desc d;
    mat_open(tag + 1, &d);
    return d.rows > 0 && d.cols > 0;
}

int join(const char* res, const char* a, const char* b, double* work, bool side)
{
    const bool ha = present(a), hb = present(b);
    if (!ha && !hb)
        return mat_refnotfound(b);
    if (!ha)
        return mat_copyname(res, b, true);
    if (!hb)
        return mat_copyname(res, a, true);
    mat_desc da, db;
    if (int rc = mat_opentag(a, &da))
        return rc;
    const std::vector<double> va = mat_dense(da);
    const int ra = da.rows, ca = da.cols;
    if (int rc = mat_opentag(b, &db))
        return rc;
    const std::vector<double> vb = mat_dense(db);
    const int rb = db.rows, cb = db.cols;
    if (side ? ra != rb : ca != cb)
        return err_msg(RC_CONFORMABILITY);
    const int rows = side ? ra : ra + rb, cols = side ? ca + cb : ca;
    if (int rc = mat_checksize(rows, cols))
        return rc;
    const int m = settings.matsize;
    for (int i = 0; i < ra; ++i)
        std::memcpy(work + static_cast<std::size_t>(i) * m, va.data() + static_cast<std::size_t>(i) * ca,
                    sizeof(double) * ca);
    for (int i = 0; i < rb; ++i)
        std::memcpy(work + static_cast<std::size_t>(side ? i : ra + i) * m + (side ? ca : 0),
                    vb.data() + static_cast<std::size_t>(i) * cb, sizeof(double) * cb);
    std::vector<mat_stripe> rn = mat_tagstripe(a, MAT_ROWS), cn = mat_tagstripe(a, MAT_COLS);
    const auto more = mat_tagstripe(b, side ? MAT_COLS : MAT_ROWS);
    (side ? cn : rn).insert((side ? cn : rn).end(), more.begin(), more.end());
    return finish(res, MAT_FULL, work, m, rows, cols, rn, cn);
}

}  // namespace

int mat_hjoin(const char* res, const char* a, const char* b, double* work) { return join(res, a, b, work, true); }
int mat_vjoin(const char* res, const char* a, const char* b, double* work) { return join(res, a, b, work, false); }

// ---- companions ----------------------------------------------------------------

int mat_from_scalar(const char* tag, double value, bool unnamed, bool replace)
{
    if (replace)
        mat_droptag(tag);
    double v[1] = {value};
    if (int rc = mat_storetag(tag, MAT_FULL, v, 1, 1, 1))
        return rc;
    const std::vector<mat_stripe> rn = unnamed ? std::vector<mat_stripe>{mat_stripe_make(nullptr, nullptr, "|")}
                                               : mat_defentries("r", 1);
    const std::vector<mat_stripe> cn = unnamed ? std::vector<mat_stripe>{mat_stripe_make(nullptr, nullptr, "|")}
                                               : mat_defentries("c", 1);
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
    if (!mat_create(d, tag + 1, kind, rows, cols))
        return RC_NOMEM;
    if (int rc = mat_defaultnames(tag)) {
        mat_droptag(tag);
        return rc;
    }
    mat_state.curns = mat_ns(tag);
    mat_open(tag + 1, d);
    return 0;
}

int mat_copytag(const char* dest, const char* src)
{
    if (std::strcmp(dest, src) == 0 && mat_ns(dest) == mat_ns(src))
        return 0;
    const int sns = mat_ns(src), dns = mat_ns(dest);
    void* v = nobj_lookup(src + 1, sns);
    if (!v)
        return mat_refnotfound(src);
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
    for (int dim : {MAT_ROWS, MAT_COLS}) {
        const int sn = dim == MAT_ROWS ? mat_rowns_of(sns) : mat_colns_of(sns);
        const int dn = dim == MAT_ROWS ? mat_rowns_of(dns) : mat_colns_of(dns);
        if (void* old = nobj_lookup(dest + 1, dn))
            nobj_free(old);
        void* s = nobj_lookup(src + 1, sn);
        if (!s)
            continue;
        const std::vector<char> sb(static_cast<const char*>(s), static_cast<const char*>(s) + nobj_used(s));
        if (!nobj_put(dest + 1, dn, nobj_len(s), sb.data(), sb.size())) {
            mat_droptag(dest);
            return RC_NOMEM;
        }
    }
    return 0;
}

int mat_copyname(const char* dest, const char* src, bool replace)
{
    if (std::strcmp(dest, src) == 0 && mat_ns(dest) == mat_ns(src))
        return 0;
    if (replace)
        mat_droptag(dest);
    return mat_copytag(dest, src);
}

int mat_copynames(const char* src, const char* dest)
{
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
    const auto names = mat_tagstripe(src, sdim);
    return mat_stripe_write(dest + 1, mat_ns(dest), ddim, names);
}

int mat_setkind(int kind, const char* name, int ns, double* work)
{
    mat_nsguard g(ns);
    int k = 0;
    if (!mat_find(name, &k) || k == kind)
        return 0;
    mat_desc d;
    mat_open(name, &d);
    if (mat_load(name, work))
        return err_msg(908);
    if (!mat_store(name, kind, work, settings.matsize, 0, d.rows - 1, 0, d.cols - 1))
        return RC_NOMEM;
    return 0;
}

int mat_renametemp(const char* target, const char* temp, bool replace)
{
    if (std::strcmp(target, temp) == 0 && mat_ns(target) == mat_ns(temp))
        return 0;
    return mat_move(target, temp, replace);
}
