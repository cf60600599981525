// The scalar and matrix slots of the plug-in interface.  They work on the
// user's scalars and matrices (the namespace of `matrix` and `scalar`).
// Slots that promise no bounds test still refuse an index outside the matrix,
// so that a plug-in's bad index cannot damage memory.
#include <string>

#include "plugin_private.h"
#include "zanto/core/lex.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/matrix_state.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// Lets plug-ins read, create and change the user's scalars and matrices by name. Slots for an
// existing matrix open it into a local descriptor, test it and work through that descriptor, so no
// state is kept here between calls. plugin_matrix_elem and plugin_matrix_store share tested() and
// report why they refused; the raw pair answers 0 whatever happens. Indices count from 1, except
// in plugin_matrix_elem0 and the bounds of plugin_matrix_make, which count from 0.
constexpr int32_t NOT_STORED = 9999;
// tested() gives this code for a matrix that is neither MAT_FULL nor MAT_SYM; an index outside the
// matrix gets RC_CONFORMABILITY instead.
constexpr int32_t OUT_OF_RANGE = 498;

// The name check of every matrix and scalar slot: 0, or its code.
int check_name(const char* name)
{
    if (!name)
        return RC_SYNTAX;
    return lex_chkname(name, false);
}

// Opens a user matrix; false when it is absent.
bool open_user(const char* name, mat_desc* d)
{
    mat_nsguard ns(MAT_NS_USER);
    mat_open(name, d);
    // The namespace guard ends here, so callers reach the elements through the descriptor, outside
    // the guard.
    return d->payload != nullptr;
}

bool full_or_sym(const mat_desc& d) { return d.kind == MAT_FULL || d.kind == MAT_SYM; }

bool inside(const mat_desc& d, int32_t row, int32_t col)
{
    return row >= 0 && col >= 0 && row < d.rows && col < d.cols;
}

// The tests of slots 45 and 46 (1-based indices): 0 or a code.
int32_t tested(const char* name, int32_t row, int32_t col, mat_desc* d)
{
    if (const int rc = check_name(name))
        return rc;
    if (!open_user(name, d))
        return RC_NOTFOUND;
    if (!full_or_sym(*d))
        return OUT_OF_RANGE;
    // inside() counts from 0: in a 3 by 2 matrix, row 3 and column 2 become 2 and 1 and pass,
    // while row 0 becomes -1 and fails.
    if (!inside(*d, row - 1, col - 1))
        return RC_CONFORMABILITY;
    return 0;
}

}  // namespace

int32_t plugin_scalar_get(const char* name, double* value)
{
    if (const int rc = check_name(name))
        return rc;
    std::string text;
    double v = 0;
    switch (sca_exprvalue(name, &v, &text)) {
    case 1:
        if (value)
            *value = v;
        return 0;
    case 2: return RC_TYPEMISMATCH;
    default: return RC_NOTFOUND;
    }
}

int32_t plugin_scalar_define(const char* name, double value)
{
    if (const int rc = check_name(name))
        return rc;
    return sca_set(name, &value);
}

int32_t plugin_matrix_make(const char* name, int32_t kind, const double* data, int32_t stride, int32_t r0, int32_t r1,
                           int32_t c0, int32_t c1)
{
    if (const int rc = check_name(name))
        return rc;
    if (kind != 0 && kind != 1)
        return 9997;
    const int rows = r1 - r0 + 1, cols = c1 - c0 + 1;
    // Both ends of a range count: r0 = 1 and r1 = 3 make 3 rows. A row of data must reach column
    // c1, so c1 = 4 needs a stride of 5 or more.
    if (!data || r0 < 0 || c0 < 0 || rows < 1 || cols < 1 || stride < c1 + 1)
        return RC_SYNTAX;
    if (rows > settings.matsize || cols > settings.matsize)
        return err_msg(908);  // matsize too small
    mat_nsguard ns(MAT_NS_USER);
    if (!mat_store(name, kind == 1 ? MAT_SYM : MAT_FULL, data, stride, r0, r1, c0, c1))
        return NOT_STORED;
    char tag[34];
    mat_tagname(tag, name, 'm');
    if (const int rc = mat_defaultnames(tag)) {
        mat_droptag(tag);
        return rc;
    }
    return 0;
}

int32_t plugin_matrix_fetch(const char* name, double* data, int32_t stride)
{
    if (const int rc = check_name(name))
        return rc;
    mat_desc d;
    if (!open_user(name, &d))
        return RC_NOTFOUND;
    // One stride has to cover both dimensions: a 5 by 2 matrix needs 5 or more, though its rows
    // hold only 2 numbers.
    if (!data || stride < d.rows || stride < d.cols)
        return NOT_STORED;
    mat_copyout_stride(&d, data, stride);
    return 0;
}

void plugin_matrix_describe(const char* name, zanto_matinfo* info)
{
    if (!info)
        return;
    *info = zanto_matinfo{-1, 0, 0, 0};
    mat_desc d;
    if (check_name(name) != 0 || !open_user(name, &d))
        return;
    // A matrix of another kind also gets -1, but with its real size; an absent one keeps the zeros
    // set above.
    info->kind = d.kind == MAT_FULL ? 0 : d.kind == MAT_SYM ? 1 : -1;
    info->nsparse = d.nsparse;
    info->rows = d.rows;
    info->cols = d.cols;
}

int32_t plugin_matrix_elem0(const char* name, int32_t row, int32_t col, double* value)
{
    if (const int rc = check_name(name))
        return rc;
    mat_desc d;
    if (!open_user(name, &d) || !full_or_sym(d) || !inside(d, row, col))
        return NOT_STORED;
    if (value)
        *value = mat_get(&d, row, col);
    return 0;
}

int32_t plugin_matrix_elem(const char* name, int32_t row, int32_t col, double* value)
{
    mat_desc d;
    if (const int32_t rc = tested(name, row, col, &d))
        return rc;
    if (value)
        *value = mat_get(&d, row - 1, col - 1);
    return 0;
}

int32_t plugin_matrix_store(const char* name, int32_t row, int32_t col, double value)
{
    mat_desc d;
    if (const int32_t rc = tested(name, row, col, &d))
        return rc;
    mat_set(&d, row - 1, col - 1, value);
    return 0;
}

int32_t plugin_matrix_elem_raw(const char* name, int32_t row, int32_t col, double* value)
{
    mat_desc d;
    // A refused read leaves *value as it was and still answers 0, so the answer alone does not
    // show whether a number was read.
    if (name && value && open_user(name, &d) && full_or_sym(d) && inside(d, row - 1, col - 1))
        *value = mat_get(&d, row - 1, col - 1);
    return 0;
}

int32_t plugin_matrix_store_raw(const char* name, int32_t row, int32_t col, double value)
{
    mat_desc d;
    if (name && open_user(name, &d) && full_or_sym(d) && inside(d, row - 1, col - 1))
        mat_set(&d, row - 1, col - 1, value);
    return 0;
}

int32_t plugin_matrix_cols(const char* name)
{
    mat_desc d;
    return check_name(name) == 0 && open_user(name, &d) && full_or_sym(d) ? d.cols : 0;
}

int32_t plugin_matrix_rows(const char* name)
{
    mat_desc d;
    return check_name(name) == 0 && open_user(name, &d) && full_or_sym(d) ? d.rows : 0;
}
