// matrix cat, and the routines that move user matrices into saved results:
// `return matrix`, `ereturn matrix` and the built-in command mat_put_rr
// (with the constraint copy that shares its routine).
#include <cstring>
#include <string>

#include "matrix_cmd.h"
#include "matrix_private.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "zanto/matrix_cmd/matrix_cmd.h"

// ---- matrix cat -----------------------------------------------------------------------

namespace {

// The matrix being built: row blocks placed in a work array.
struct catbuild {
    double* w = nullptr;
    int m = 0;
    int rows = 0;      // rows so far
    int width = 0;     // total width
    int blocktop = 0;  // first row of the last block
    int blockh = 0;    // its height
    int filled = 0;    // filled width of the last block
    std::vector<mat_stripe> rn, cn;
};

// An operand: a user matrix with both stripes, possibly transposed.
struct operand {
    std::vector<double> v;  // rows x cols as placed
    int rows = 0, cols = 0;
    std::vector<mat_stripe> rn, cn;
};

int read_operand(const std::string& name, bool transpose, operand& op)
{
    if (int rc = lex_chkname(name.c_str(), true))
        return rc;
    mat_nsguard g(MAT_NS_USER);
    mat_desc d;
    if (!mat_open(name.c_str(), &d) || d.rows == 0 || d.cols == 0 ||
        !nobj_lookup(name.c_str(), mat_rowns_of(MAT_NS_USER)) || !nobj_lookup(name.c_str(), mat_colns_of(MAT_NS_USER)))
        return err_matnotfound(name.c_str());
    const std::vector<double> v = mat_dense(d);
    const auto rn = mat_stripe_read(name.c_str(), MAT_NS_USER, MAT_ROWS, d.rows);
    const auto cn = mat_stripe_read(name.c_str(), MAT_NS_USER, MAT_COLS, d.cols);
    if (!transpose) {
        op.v = v;
        op.rows = d.rows;
        op.cols = d.cols;
        op.rn = rn;
        op.cn = cn;
        return 0;
    }
    op.rows = d.cols;
    op.cols = d.rows;
    op.v.resize(v.size());
    for (int i = 0; i < d.rows; ++i)
        for (int j = 0; j < d.cols; ++j)
            op.v[static_cast<std::size_t>(j) * d.rows + i] = v[static_cast<std::size_t>(i) * d.cols + j];
    op.rn = cn;
    op.cn = rn;
    return 0;
}

int place(catbuild& b, const operand& op, int r0, int c0, bool rownames, bool colnames)
{
    if (r0 + op.rows > b.m || c0 + op.cols > b.m)
        return err_msg(908);
    for (int i = 0; i < op.rows; ++i)
        std::memcpy(b.w + static_cast<std::size_t>(r0 + i) * b.m + c0,
                    op.v.data() + static_cast<std::size_t>(i) * op.cols, sizeof(double) * op.cols);
    if (rownames)
        for (int i = 0; i < op.rows; ++i)
            b.rn[static_cast<std::size_t>(r0 + i)] = op.rn[static_cast<std::size_t>(i)];
    if (colnames)
        for (int j = 0; j < op.cols; ++j)
            b.cn[static_cast<std::size_t>(c0 + j)] = op.cn[static_cast<std::size_t>(j)];
    return 0;
}

// Adds one operand after separator sep ('\0' for the first).
int add_operand(catbuild& b, char sep, const operand& op)
{
    if (sep == '\0') {
        if (int rc = place(b, op, 0, 0, true, true))
            return rc;
        b.rows = b.blockh = op.rows;
        b.width = b.filled = op.cols;
        b.blocktop = 0;
        return 0;
    }
    if (sep == '\\') {
        if (b.filled < b.width || op.cols > b.width)
            return err_msg(RC_CONFORMABILITY);
        if (int rc = place(b, op, b.rows, 0, true, false))
            return rc;
        b.blocktop = b.rows;
        b.blockh = op.rows;
        b.rows += op.rows;
        b.filled = op.cols;
        return 0;
    }
    if (b.filled < b.width) {
        // An open block: beside its filled part, the block's height, within the width.
        if (op.rows != b.blockh || b.filled + op.cols > b.width)
            return err_msg(RC_CONFORMABILITY);
        if (int rc = place(b, op, b.blocktop, b.filled, false, true))
            return rc;
        b.filled += op.cols;
        return 0;
    }
    // A complete block: beside the whole matrix so far.
    if (op.rows != b.rows)
        return err_msg(RC_CONFORMABILITY);
    if (int rc = place(b, op, 0, b.width, false, true))
        return rc;
    b.width += op.cols;
    b.filled = b.width;
    return 0;
}

}  // namespace

int cmd_matrix_cat(int)
{
    const std::string name = tok_next(tok_delims_std);
    if (int rc = lex_chkname(name.c_str(), true))
        return rc;
    if (int rc = tok_expect('='))
        return rc;
    mat_work w;
    if (int rc = w.alloc())
        return rc;
    catbuild b;
    b.m = settings.matsize;
    b.w = w.get();
    // Cells that no operand covers (an open last block) stay 0.
    std::memset(b.w, 0, sizeof(double) * static_cast<std::size_t>(b.m) * b.m);
    b.rn = mat_defentries("r", b.m);
    b.cn = mat_defentries("c", b.m);
    bool first = true;
    char sep = ',';
    bool pending = false;  // a separator waits for its operand
    for (std::string t = tok_next(tok_delims_std); !t.empty(); t = tok_next(tok_delims_std)) {
        if (t == "," || t == "\\") {
            if (pending)
                return err_msg(RC_SYNTAX);
            if (!first) {
                sep = t[0];
                pending = true;
            }
            continue;
        }
        bool transpose = false;
        if (std::string(tok_next(tok_delims_std)) == "'")
            transpose = true;
        else
            tok_unget();
        operand op;
        if (int rc = read_operand(t, transpose, op))
            return rc;
        if (int rc = add_operand(b, first ? '\0' : sep, op))
            return rc;
        first = false;
        pending = false;
        sep = ',';
    }
    if (pending)
        return err_msg(RC_SYNTAX);
    if (b.rows == 0 || b.width == 0)
        return err_msg(RC_SYNTAX);
    mat_drop(name.c_str());
    mat_state.curns = MAT_NS_USER;
    b.rn.resize(static_cast<std::size_t>(b.rows));
    b.cn.resize(static_cast<std::size_t>(b.width));
    if (!mat_store(name.c_str(), MAT_FULL, b.w, b.m, 0, b.rows - 1, 0, b.width - 1) ||
        mat_stripe_write(name.c_str(), MAT_NS_USER, MAT_ROWS, b.rn) ||
        mat_stripe_write(name.c_str(), MAT_NS_USER, MAT_COLS, b.cn)) {
        mat_drop(name.c_str());
        return RC_NOMEM;
    }
    return 0;
}

// ---- mat_put_rr -------------------------------------------------

int cmd_mat_put_rr(int)
{
    mat_nsguard g;
    char buf[512];
    lex_copyn(buf, tok_rest() ? tok_rest() : "", sizeof buf);
    const char* n = lex_trim(buf);
    if (int rc = lex_chkname(n, true))
        return rc;
    return mat_put_estobj("Rr", n);
}
