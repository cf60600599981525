// The decomposition subcommands of matrix that stay inside the system:
// `matrix symeigen X v = A` (symmetric eigen decomposition) and
// `matrix svd U w V = A` (singular value decomposition).  Results are built
// under the scratch names "<mat1>" to "<mat3>" and replace their targets
// only after the whole computation has succeeded; the matrix command drops
// the scratch names on failure.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "matrix_cmd.h"
#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/core/lex.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

int mat_errline(const char* text, int code)
{
    out_classguard g(OUT_ERROR);
    out_reset();
    out_text(text);
    out_nl();
    return code;
}

int mat_parsetargets(int count, std::string* names, char* src, mat_desc* d)
{
    for (int k = 0; k < count; ++k) {
        names[k] = tok_next(tok_delims_std);
        if (int rc = mat_checkdefname(names[k]))
            return rc;
    }
    if (int rc = tok_expect('='))
        return rc;
    mat_state.curns = MAT_NS_USER;
    if (int rc = mat_parsename(src, d))
        return rc;
    if (*lex_skipblanks(tok_rest() ? tok_rest() : "") != '\0')
        return err_msg(RC_SYNTAX);
    return 0;
}

namespace {

// Copies a user matrix to "<mat1>" as a full matrix with its names,
// transposed (the column names becoming the row names) when asked.
int mat_copy_t(const char* src, bool transpose)
{
    mat_nsguard g(MAT_NS_USER);
    mat_desc d;
    if (!mat_open(src, &d))
        return err_matnotfound(src);
    const int rows = transpose ? d.cols : d.rows, cols = transpose ? d.rows : d.cols;
    std::vector<double> v(static_cast<std::size_t>(rows) * cols);
    for (int i = 0; i < d.rows; ++i)
        for (int j = 0; j < d.cols; ++j)
            v[transpose ? static_cast<std::size_t>(j) * cols + i : static_cast<std::size_t>(i) * cols + j] =
                mat_get(&d, i, j);
    char stag[34];
    mat_tagname(stag, src, 'm');
    auto rn = mat_tagstripe(stag, MAT_ROWS), cn = mat_tagstripe(stag, MAT_COLS);
    return mat_finish("m<mat1>", MAT_FULL, v.data(), cols, rows, cols, transpose ? cn : rn, transpose ? rn : cn);
}

}  // namespace

// matrix symeigen X v = A
int cmd_matrix_symeigen(int)
{
    std::string tgt[2];
    char src[33];
    mat_desc d;
    if (int rc = mat_parsetargets(2, tgt, src, &d))
        return rc;
    if (!mat_nearsym(d))
        return err_msg(505);
    if (int rc = mat_nomissing(&d, true, "matrix symeigen"))
        return rc;
    const int n = d.rows;
    if (int rc = mat_copy_t(src, false))
        return rc;
    mat_state.curns = MAT_NS_USER;
    if (int rc = mat_symeig_tmp("<mat1>", "<mat2>"))
        return rc;
    char stag[34];
    mat_tagname(stag, src, 'm');
    const auto evnames = mat_defentries("e", n);
    if (int rc = mat_setnames("m<mat1>", mat_tagstripe(stag, MAT_ROWS), evnames))
        return rc;
    if (int rc = mat_setnames("m<mat2>", mat_defentries("r", 1), evnames))
        return rc;
    mat_replace(tgt[0].c_str(), "<mat1>");
    mat_replace(tgt[1].c_str(), "<mat2>");
    return break_rc;
}

// matrix svd U w V = A
int cmd_matrix_svd(int)
{
    std::string tgt[3];
    char src[33];
    mat_desc d;
    if (int rc = mat_parsetargets(3, tgt, src, &d))
        return rc;
    const int m = d.rows, n = d.cols;
    if (m < 1 || m < n)
        return err_msg(RC_CONFORMABILITY);
    if (n >= settings.matsize)
        return err_msg(908);
    if (int rc = mat_nomissing(&d, false, "matrix svd"))
        return rc;
    mat_work rv1;
    if (int rc = rv1.alloc(static_cast<std::size_t>(settings.matsize)))
        return rc;
    if (int rc = mat_copy_t(src, false))
        return rc;
    char stag[34];
    mat_tagname(stag, src, 'm');
    const auto cn = mat_tagstripe(stag, MAT_COLS);
    std::vector<double> zeros(static_cast<std::size_t>(n) * n, 0.0);
    if (int rc = mat_finish("m<mat2>", MAT_FULL, zeros.data(), n, 1, n, mat_defentries("r", 1), cn))
        return rc;
    if (int rc = mat_finish("m<mat3>", MAT_FULL, zeros.data(), n, n, n, cn, cn))
        return rc;
    mat_state.curns = MAT_NS_USER;
    mat_desc u, w, v;
    mat_open("<mat1>", &u);
    mat_open("<mat2>", &w);
    mat_open("<mat3>", &v);
    if (!u.data || !w.data || !v.data)
        return RC_NOMEM;
    if (int rc = lin_svd(m, n, u.data, w.data, v.data, rv1.get()))
        return rc;
    for (const char* s : {"<mat1>", "<mat2>", "<mat3>"}) {
        // A value that overflowed is stored as ".".
        mat_desc r;
        mat_open(s, &r);
        for (int k = 0; k < r.rows * r.cols; ++k)
            if (!std::isfinite(r.data[k]))
                r.data[k] = MAT_MISSING;
    }
    mat_replace(tgt[0].c_str(), "<mat1>");
    mat_replace(tgt[1].c_str(), "<mat2>");
    mat_replace(tgt[2].c_str(), "<mat3>");
    return break_rc;
}
