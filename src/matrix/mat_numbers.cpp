// Numbers read from matrices: the matrix functions of numeric expressions
// (rowsof, colsof, el, trace, det, diag0cnt, matmissing, issym, mreldif,
// rownumb, colnumb).  Each takes tagged names (user, r(), e() or return()
// matrices, or temporaries of a matrix sub-expression) and gives "." where
// it has no value: the matrix does not exist, has the wrong shape, or the
// position asked for is not there.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "matrix_private.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/command_record.h"

namespace {

// Opens a tagged matrix without a message; false when it does not exist.
bool open_tag(const char* tag, mat_desc* d)
{
    mat_nsguard g(mat_ns(tag));
    return mat_open(tag + 1, d) != nullptr;
}

}  // namespace

double mat_fn_dimof(const char* a, int dim)
{
    mat_desc d;
    if (!open_tag(a, &d))
        return MAT_MISSING;
    return dim == MAT_ROWS ? d.rows : d.cols;
}

double mat_fn_el(const char* a, double i, double j)
{
    if (mat_ismiss(i) || mat_ismiss(j))
        return MAT_MISSING;
    mat_desc d;
    if (!open_tag(a, &d))
        return MAT_MISSING;
    const double r = std::floor(i), c = std::floor(j);
    if (r < 1 || c < 1 || r > d.rows || c > d.cols)
        return MAT_MISSING;
    return mat_get(&d, static_cast<int>(r) - 1, static_cast<int>(c) - 1);
}

double mat_fn_trace(const char* a)
{
    mat_desc d;
    if (!open_tag(a, &d) || d.rows != d.cols)
        return MAT_MISSING;
    return mat_trace(a + 1, mat_ns(a));
}

double mat_fn_diag0cnt(const char* a)
{
    mat_desc d;
    if (!open_tag(a, &d) || d.rows != d.cols)
        return MAT_MISSING;
    int count = 0;
    for (int i = 0; i < d.rows; ++i)
        if (mat_get(&d, i, i) == 0.0)
            ++count;
    return count;
}

double mat_fn_matmissing(const char* a)
{
    mat_desc d;
    if (!open_tag(a, &d))
        return MAT_MISSING;
    const bool sym = d.kind == MAT_SYM;
    for (int i = 0; i < d.rows; ++i)
        for (int j = 0; j < (sym ? i + 1 : d.cols); ++j)
            if (mat_ismiss(mat_get(&d, i, j)))
                return 1;
    return 0;
}

double mat_fn_issym(const char* a)
{
    mat_desc d;
    if (!open_tag(a, &d))
        return MAT_MISSING;
    if (d.kind == MAT_SYM)
        return 1;
    if (d.rows != d.cols)
        return 0;
    // Exact: the tolerance of the storage layer's test does not apply here.
    for (int i = 1; i < d.rows; ++i)
        for (int j = 0; j < i; ++j)
            if (!(mat_get(&d, i, j) == mat_get(&d, j, i)))
                return 0;
    return 1;
}

double mat_fn_det(const char* a)
{
    mat_desc d;
    if (!open_tag(a, &d) || d.rows != d.cols)
        return MAT_MISSING;
    const int n = d.rows;
    const bool sym = d.kind == MAT_SYM;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < (sym ? i + 1 : n); ++j)
            if (mat_ismiss(mat_get(&d, i, j)))
                return MAT_MISSING;
    // Gaussian elimination with partial pivoting on a private copy, so that
    // nothing is left in the store whatever the outcome.
    std::vector<double> v = mat_dense(d);
    auto A = [&](int i, int j) -> double& { return v[static_cast<std::size_t>(i) * n + j]; };
    double det = 1;
    for (int r = 0; r < n; ++r) {
        for (int i = r + 1; i < n; ++i)
            if (std::fabs(A(i, r)) > std::fabs(A(r, r))) {
                for (int j = 0; j < n; ++j)
                    std::swap(A(i, j), A(r, j));
                det = -det;
            }
        const double pivot = A(r, r);
        if (pivot == 0)
            return 0;
        det *= pivot;
        for (int i = r + 1; i < n; ++i) {
            const double f = A(i, r) / pivot;
            for (int j = r; j < n; ++j)
                A(i, j) -= A(r, j) * f;
        }
    }
    return std::isfinite(det) ? det : MAT_MISSING;
}

double mat_fn_mreldif(const char* a, const char* b)
{
    mat_desc da, db;
    if (!open_tag(a, &da) || !open_tag(b, &db) || da.rows != db.rows || da.cols != db.cols)
        return MAT_MISSING;
    const bool skipequal = interp_state.version >= 800;
    double worst = 0;
    for (int i = 0; i < da.rows; ++i)
        for (int j = 0; j < da.cols; ++j) {
            const double x = mat_get(&da, i, j), y = mat_get(&db, i, j);
            if (skipequal && x == y)
                continue;
            if (mat_ismiss(x) || mat_ismiss(y))
                return MAT_MISSING;
            worst = std::max(worst, std::fabs(x - y) / (std::fabs(y) + 1));
        }
    return std::isfinite(worst) ? worst : MAT_MISSING;
}

double mat_fn_namenumb(const char* a, const char* text, int dim)
{
    char eq[33], op[20], name[33];
    expr_splitstripe(text, eq, op, name, false);
    std::string optext;
    if (op[0]) {
        prs_tsop rec;
        struct quiet {
            bool saved = prs_tsop_quiet;
            quiet() { prs_tsop_quiet = true; }
            ~quiet() { prs_tsop_quiet = saved; }
        } q;
        if (prs_tsop_parse(rec, op) != 0)
            return MAT_MISSING;
        optext = prs_tsop_text(&rec, false);
    }
    int count = 0;
    const mat_stripe* s = mat_stripe_obj(a + 1, mat_ns(a), dim, &count);
    if (!s)
        return MAT_MISSING;
    const bool haseq = eq[0] != '\0';
    const bool any = name[0] != '\0' || !optext.empty();
    for (int k = 0; k < count; ++k) {
        if (haseq && expr_stripecmp(eq, s[k].eqtext().c_str()) != 0)
            continue;
        if (!any || (s[k].nametext() == name && s[k].optext() == optext))
            return k + 1;
    }
    return MAT_MISSING;
}
