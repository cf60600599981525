// Scalars: named numbers and strings of namespace 15 that live between
// commands.  The count word of the object tells the kind: 0 a number (one
// double), n > 0 a string of n bytes with its terminating NUL.  A name is a
// user scalar or a user matrix, never both.  The `scalar` command defines,
// lists and drops them (cmd/cmd_scalar.cpp); expressions read them through
// sca_exprvalue (expr_hooks.scalar).
#include <algorithm>
#include <cstring>
#include <string>

#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

namespace {

// With report false the bare code comes back without going through the error printer, which lets
// sca_exprvalue probe a name quietly.
int notfound(const char* name, bool report)
{
    if (!report)
        return RC_NOTFOUND;
    return err_notfound(("scalar " + std::string(name)).c_str());
}

int mismatch(bool report) { return report ? err_msg(RC_TYPEMISMATCH) : RC_TYPEMISMATCH; }

// The setters call this before creating a scalar under a new name. Namespaces 10 and 11 are
// cleared along with the user one, so nothing stored there under the name outlives the matrix.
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
    // The size test keeps the copy below from reading past an object shorter than a double.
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
    // Bounded by both the count and the bytes in use, and cut at the first NUL: "abc" is held with
    // count 4 and comes back with length 3.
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
    // An existing scalar implies that no matrix has the name, so only one of the two needs
    // dropping. The old object is gone before the new one is stored; if the store fails, the name
    // is left undefined.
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
    // The NUL is counted, so even an empty string gets count 1 and cannot be taken for a number,
    // whose count is 0.
    const std::size_t n = std::strlen(text) + 1;
    int len = 0;
    void* p = nobj_find(name, MAT_NS_SCALAR, &len);
    // In place only for an equal length, because the count word is not rewritten here. The text
    // must not point into the object being replaced.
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
    out_classguard g(OUT_TEXT);
    std::string lead = name;
    if (lead.size() < 10)
        lead.insert(0, 10 - lead.size(), ' ');
    out_text(lead + " = ");
    if (len == 0) {
        double v;
        std::memcpy(&v, p, sizeof v);
        std::string t;
        nfmt_formatto("%10.0g", v, t);
        out_textin(OUT_RESULT, t);
    } else {
        std::string t;
        sca_getstr(name, &t, false);
        out_textin(OUT_RESULT, t);
    }
    return out_nl();
}

// ---- what the expression compiler reads ------------------------------------------

int sca_exprvalue(const char* name, double* value, std::string* text)
{
    int len = 0;
    if (!name || !*name || !nobj_find(name, MAT_NS_SCALAR, &len))
        return 0;
    // The result tells which output was filled: 1 value, 2 text, 0 neither.
    if (len == 0)
        return sca_get(name, value, false) == 0 ? 1 : 0;
    return sca_getstr(name, text, false) == 0 ? 2 : 0;
}
