// The scalar and matrix slots of the plug-in interface.  Scalars are read
// through the expression library's scalar hook; the matrix store is not part
// of this build, so every matrix reads as absent and cannot be made.
#include <string>

#include "plugin_private.h"
#include "zanto/expr.h"
#include "zanto/lex.h"
#include "zanto/rc.h"

namespace {
constexpr int32_t NOT_STORED = 9999;
}

int32_t plugin_scalar_get(const char* name, double* value)
{
    if (!name)
        return RC_SYNTAX;
    if (const int rc = lex_chkname(name, false))
        return rc;
    std::string text;
    double v = 0;
    switch (expr_svc_scalar(name, &v, &text)) {
    case 1:
        if (value)
            *value = v;
        return 0;
    case 2: return RC_TYPEMISMATCH;
    default: return RC_NOTFOUND;
    }
}

int32_t plugin_scalar_define(const char* name, double)
{
    if (!name)
        return RC_SYNTAX;
    if (const int rc = lex_chkname(name, false))
        return rc;
    return NOT_STORED;
}

int32_t plugin_matrix_make(const char* name, int32_t, const double*, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    if (!name)
        return RC_SYNTAX;
    if (const int rc = lex_chkname(name, false))
        return rc;
    return NOT_STORED;
}

int32_t plugin_matrix_fetch(const char* name, double*, int32_t)
{
    if (!name)
        return RC_SYNTAX;
    if (const int rc = lex_chkname(name, false))
        return rc;
    return NOT_STORED;
}

void plugin_matrix_describe(const char*, zanto_matinfo* info)
{
    if (info)
        *info = zanto_matinfo{-1, 0, 0, 0};
}

int32_t plugin_matrix_elem0(const char* name, int32_t, int32_t, double*)
{
    if (!name)
        return RC_SYNTAX;
    if (const int rc = lex_chkname(name, false))
        return rc;
    return NOT_STORED;
}

int32_t plugin_matrix_elem(const char* name, int32_t, int32_t, double*)
{
    if (!name)
        return RC_SYNTAX;
    if (const int rc = lex_chkname(name, false))
        return rc;
    return RC_NOTFOUND;
}

int32_t plugin_matrix_store(const char* name, int32_t row, int32_t col, double)
{
    return plugin_matrix_elem(name, row, col, nullptr);
}

int32_t plugin_matrix_elem_raw(const char*, int32_t, int32_t, double*) { return 0; }
int32_t plugin_matrix_store_raw(const char*, int32_t, int32_t, double) { return 0; }
int32_t plugin_matrix_cols(const char*) { return 0; }
int32_t plugin_matrix_rows(const char*) { return 0; }
