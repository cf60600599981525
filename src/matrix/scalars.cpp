// Scalars: named numbers and strings of namespace 15 that live between
// commands.  The count word of the object tells the kind: 0 a number (one
// double), n > 0 a string of n bytes with its terminating NUL.  A name is a
// user scalar or a user matrix, never both.  The `scalar` command defines,
// lists and drops them; expressions read them through expr_svc_scalar.
#include <algorithm>
#include <cstring>
#include <string>

#include "matrix_private.h"
#include "zanto/break.h"
#include "zanto/dataset.h"
#include "zanto/expr.h"
#include "zanto/interp_state.h"
#include "zanto/lex.h"
#include "zanto/nfmt.h"
#include "zanto/nobj.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/rc.h"

namespace {

int notfound(const char* name, bool report)
{
    if (!report)
        return RC_NOTFOUND;
    return err_notfound(("scalar " + std::string(name)).c_str());
}

int mismatch(bool report) { return report ? err_msg(RC_TYPEMISMATCH) : RC_TYPEMISMATCH; }

void drop_matrix(const char* name)
{
    for (int ns : {MAT_NS_USER, 10, 11})
        if (void* p = nobj_lookup(name, ns))
            nobj_free(p);
}

}  // namespace

int sca_get(const char* name, double* value, bool report)
{
    int len = 0;
    void* p = nobj_find(name, MAT_NS_SCALAR, &len);
    if (!p)
        return notfound(name, report);
    if (len != 0 || nobj_used(p) < 8)
        return mismatch(report);
    std::memcpy(value, p, sizeof(double));
    return 0;
}

int sca_getstr(const char* name, std::string* text, bool report)
{
    text->clear();
    int len = 0;
    void* p = nobj_find(name, MAT_NS_SCALAR, &len);
    if (!p)
        return notfound(name, report);
    if (len == 0)
        return mismatch(report);
    const char* t = static_cast<const char*>(p);
    text->assign(t, strnlen(t, static_cast<std::size_t>(std::min(len, nobj_used(p)))));
    return 0;
}

int sca_set(const char* name, const double* value)
{
    int len = 0;
    void* p = nobj_find(name, MAT_NS_SCALAR, &len);
    if (p && len == 0 && nobj_used(p) >= 8) {
        std::memcpy(p, value, sizeof(double));
        return 0;
    }
    if (p)
        nobj_free(p);
    else
        drop_matrix(name);
    if (!nobj_put(name, MAT_NS_SCALAR, 0, value, sizeof(double)))
        return RC_NOMEM;
    return 0;
}

int sca_setstr(const char* name, const char* text)
{
    const std::size_t n = std::strlen(text) + 1;
    int len = 0;
    void* p = nobj_find(name, MAT_NS_SCALAR, &len);
    if (p && len == static_cast<int>(n) && nobj_used(p) >= static_cast<int>(n)) {
        std::memcpy(p, text, n);
        return 0;
    }
    if (p)
        nobj_free(p);
    else
        drop_matrix(name);
    if (!nobj_put(name, MAT_NS_SCALAR, static_cast<int>(n), text, n))
        return RC_NOMEM;
    return 0;
}

int sca_display(const char* name)
{
    int len = 0;
    void* p = nobj_find(name, MAT_NS_SCALAR, &len);
    if (!p)
        return 0;
    out_classguard g;
    out_class = OUT_TEXT;
    std::string lead = name;
    if (lead.size() < 10)
        lead.insert(0, 10 - lead.size(), ' ');
    out_text(lead + " = ");
    out_class = OUT_RESULT;
    if (len == 0) {
        double v;
        std::memcpy(&v, p, sizeof v);
        std::string t;
        nfmt_formatto("%10.0g", v, t);
        out_text(t);
    } else {
        std::string t;
        sca_getstr(name, &t, false);
        out_text(t);
    }
    return out_nl();
}

// ---- what the expression compiler reads ------------------------------------------

int expr_svc_scalar(const char* name, double* value, std::string* text)
{
    int len = 0;
    if (!name || !*name || !nobj_find(name, MAT_NS_SCALAR, &len))
        return 0;
    if (len == 0)
        return sca_get(name, value, false) == 0 ? 1 : 0;
    return sca_getstr(name, text, false) == 0 ? 2 : 0;
}

bool expr_svc_matexists(const char* name) { return mat_exists(name); }

// ---- the scalar command ---------------------------------------------------------------

namespace {

int scalar_define(const std::string& name)
{
    if (int rc = mat_checkdefname(name))
        return rc;
    prs_cmd.spec_varlist = prs_notallowed;
    prs_cmd.spec_exp = prs_required;
    prs_cmd.exp_kind = interp_state.version >= 820 ? EXPR_KIND_ANY : EXPR_KIND_NUM;
    prs_cmd.spec_if = prs_notallowed;
    prs_cmd.spec_in = prs_optional;
    prs_cmd.spec_options = prs_notallowed;
    if (int rc = prs_standard())
        return rc;
    expr_code& rec = prs_expcode();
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

int cmd_scalar(int)
{
    tok_pos pos;
    tok_getpos(pos);
    const std::string w1 = tok_next(tok_delims_std);
    const std::string w2 = tok_next(tok_delims_std);
    tok_setpos(pos);
    if (w2 == "=")
        return scalar_define(tok_next(tok_delims_std));
    const char* w = w1.c_str();
    if (prs_isabbrev(w, "define", 2)) {
        tok_next(tok_delims_std);
        return scalar_define(tok_next(tok_delims_std));
    }
    if (prs_isabbrev(w, "dir", 2) || prs_isabbrev(w, "list", 1)) {
        tok_next(tok_delims_std);
        return scalar_list();
    }
    if (w1 == "drop") {
        tok_next(tok_delims_std);
        return scalar_drop();
    }
    return scalar_define(tok_next(tok_delims_std));
}
