// What expressions read from other layers: value labels, and the entries of
// expr_hooks (c() values, saved results, ...), which the libraries above the
// expression library fill at start-up.  An empty hook gives the least
// answer: nothing found, no by-group, no matrices, graph series or class
// objects.
#include <string>

#include "zanto/core/class_hooks.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/labels.h"
#include "zanto/expr/mathfn.h"

expr_hooks_t expr_hooks;

int expr_svc_cval(const char* name, std::string* text, double* value)
{
    return expr_hooks.cval ? expr_hooks.cval(name, text, value) : 0;
}

void expr_svc_cvaltext(const char* name, char* dst, size_t size)
{
    if (expr_hooks.cvaltext)
        expr_hooks.cvaltext(name, dst, size);
    else if (size)
        dst[0] = '\0';
}

int expr_svc_result(int cls, const char* name, double* value, std::string* text)
{
    return expr_hooks.result ? expr_hooks.result(cls, name, value, text) : 0;
}
int expr_svc_estate() { return expr_hooks.estate ? expr_hooks.estate() : 0; }
double expr_svc_result_table(int i) { return expr_hooks.result_table ? expr_hooks.result_table(i) : MATH_MISSING; }
int expr_svc_rc() { return expr_hooks.rc ? expr_hooks.rc() : 0; }
// Without the macro store there is no local 0: replay() is true.
bool expr_svc_replay() { return expr_hooks.replay ? expr_hooks.replay() : true; }
int expr_svc_by_active() { return expr_hooks.by_active ? expr_hooks.by_active() : 0; }
int expr_svc_by_lastcall() { return expr_hooks.by_lastcall ? expr_hooks.by_lastcall() : 1; }
int expr_svc_by_index() { return expr_hooks.by_index ? expr_hooks.by_index() : 1; }
int expr_svc_caller_version() { return expr_hooks.caller_version ? expr_hooks.caller_version() : interp_state.version; }
int expr_svc_scalar(const char* name, double* value, std::string* text)
{
    return expr_hooks.scalar ? expr_hooks.scalar(name, value, text) : 0;
}
bool expr_svc_matexists(const char* name) { return expr_hooks.matexists ? expr_hooks.matexists(name) : false; }
int expr_svc_coef(int kind, const char* eq, const char* text, double* value, int* pos)
{
    return expr_hooks.coef ? expr_hooks.coef(kind, eq, text, value, pos) : -1;
}
void expr_svc_matop(int op, int operand, expr_stacks& st)
{
    if (expr_hooks.matop) {
        expr_hooks.matop(op, operand, st);
        return;
    }
    // Without the matrix library no matrix exists: numbers read from
    // matrices are "." and matrix results are empty names.
    st.num[++st.sp] = MATH_MISSING;
}
double expr_svc_labelvalue(const char* lbl, const char* text)
{
    const lbl_table* t = lbl_find(lbl);
    return t ? lbl_textvalue(t, text) : MATH_MISSING;
}
double expr_svc_servalue(double var, double obs)
{
    return expr_hooks.servalue ? expr_hooks.servalue(var, obs) : MATH_MISSING;
}
void expr_svc_serstr(double var, double obs, char* buf, size_t size)
{
    if (expr_hooks.serstr)
        expr_hooks.serstr(var, obs, buf, size);
    else if (size)
        buf[0] = '\0';
}
// cls() and scls(): the class system's values, through its hooks.
double expr_svc_clsnum(const char* ref) { return cls_hooks.exprnum ? cls_hooks.exprnum(ref) : MATH_MISSING; }
void expr_svc_clsstr(const char* ref, char* buf, size_t size)
{
    if (size)
        buf[0] = '\0';
    if (cls_hooks.exprstr)
        cls_hooks.exprstr(ref, buf, size);
}
