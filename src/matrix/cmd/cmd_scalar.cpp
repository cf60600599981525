// The `scalar` command: defines, lists and drops scalars (the store is
// src/matrix/scalars.cpp).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/matrix/matrix.h"
#include "zanto/matrix_cmd/matrix_cmd.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

// ---- the scalar command ---------------------------------------------------------------

namespace {

// Checks the name before the rest of the line is parsed, then evaluates the expression for a
// single observation and stores the result as a number or a string according to the kind the
// parser found.
int scalar_define(const std::string& name)
{
    if (int rc = mat_checkdefname(name))
        return rc;
    // Before version 8.2 a scalar's expression is numeric only.
    const auto kind = static_cast<unsigned char>(interp_state.version >= 820 ? EXPR_KIND_ANY : EXPR_KIND_NUM);
    if (int rc = prs_standard(
            {.varlist = prs_notallowed, .exp = prs_required, .exp_kind = kind, .if_clause = prs_notallowed}))
        return rc;
    expr_code& rec = prs_expcode();
    // A variable in the expression is read at one observation: the first of the in range if there
    // is one, else 1. With in 5/10 that is observation 5.
    const int obs = prs_cmd.in_given ? prs_cmd.in_first : 1;
    mat_boundsguard bg;
    int rc = 0;
    if (rec.kind == 0) {
        const double v = expr_evalnum(&rec, obs);
        rc = sca_set(name.c_str(), &v);
    } else if (rec.kind == 1) {
        char buf[EXPR_STRBUF + 8] = {};
        expr_evalstr(&rec, obs, buf);
        rc = sca_setstr(name.c_str(), buf);
    } else {
        rc = err_msg(RC_TYPEMISMATCH);
    }
    return rc;
}

// The names after list, dir or drop: -1 for _all or none (when allowed).
int read_names(bool empty_ok, std::vector<std::string>& names)
{
    const int r = prs_namelist_all(MAT_NS_SCALAR, empty_ok, false, "scalar");
    if (r > 0)
        return r;
    // Both codes mean the whole store and are folded into -1, leaving callers three cases:
    // positive for an error, negative for all scalars, 0 for the names collected.
    if (r == -1 || r == -2)
        return -1;
    for (;;) {
        const std::string t = tok_next(tok_delims_std);
        if (t.empty())
            break;
        names.push_back(t);
    }
    return 0;
}

// Named scalars are shown in the order typed, a repeated name twice, and the first failure ends
// the listing. Without names the whole store is walked.
int scalar_list()
{
    std::vector<std::string> names;
    const int r = read_names(true, names);
    if (r > 0)
        return r;
    if (r < 0) {
        char name[40];
        int len = 0;
        for (void* p = nobj_next(nullptr, name, MAT_NS_SCALAR, &len); p; p = nobj_next(p, name, MAT_NS_SCALAR, &len))
            if (int rc = sca_display(name))
                return rc;
        return 0;
    }
    for (const std::string& n : names)
        if (int rc = sca_display(n.c_str()))
            return rc;
    return 0;
}

// Unlike the listing, a bare drop is not accepted as meaning all scalars, hence the false. A name
// that no longer exists, such as one typed twice, is passed over without an error.
int scalar_drop()
{
    std::vector<std::string> names;
    const int r = read_names(false, names);
    if (r > 0)
        return r;
    if (r < 0) {
        nobj_freetype(MAT_NS_SCALAR);
        return 0;
    }
    for (const std::string& n : names)
        if (void* p = nobj_lookup(n.c_str(), MAT_NS_SCALAR))
            nobj_free(p);
    return 0;
}

}  // namespace

// Looks two words ahead and then rewinds, so that each branch reads the line from its start and
// consumes the subcommand word itself.
int cmd_scalar(int)
{
    tok_pos pos;
    tok_getpos(pos);
    const std::string w1 = tok_next(tok_delims_std);
    const std::string w2 = tok_next(tok_delims_std);
    tok_setpos(pos);
    // Tested before the subcommand words, so a scalar may bear one of their names: "scalar drop =
    // 3" defines a scalar called drop.
    if (w2 == "=")
        return scalar_define(tok_next(tok_delims_std));
    const char* w = w1.c_str();
    if (prs_isabbrev(w, "define", 2)) {
        tok_next(tok_delims_std);
        return scalar_define(tok_next(tok_delims_std));
    }
    // "l" is enough for list, but dir and define need two letters, so a lone "d" is taken as a
    // scalar name.
    if (prs_isabbrev(w, "dir", 2) || prs_isabbrev(w, "list", 1)) {
        tok_next(tok_delims_std);
        return scalar_list();
    }
    // drop has to be spelled out; a shortened form falls through to the definition below.
    if (w1 == "drop") {
        tok_next(tok_delims_std);
        return scalar_drop();
    }
    return scalar_define(tok_next(tok_delims_std));
}
