// Default implementations of the seams through which the expression library
// reads other subsystems.  Each is declared weak, so the owning subsystem can
// supply its own by defining the routine.  Value labels, replay() and the by
// prefix are read from their subsystems here; the rest (saved results,
// scalars, matrices, graph series, class objects) report that nothing is
// there until those subsystems exist.  The c() lookup covers the values that
// exist now (settings, dataset size, numeric limits, constants).
#include <cstring>
#include <string>

#include "zanto/class_hooks.h"
#include "zanto/dataset.h"
#include "zanto/expr.h"
#include "zanto/frontend_services.h"
#include "zanto/interp_state.h"
#include "zanto/labels.h"
#include "zanto/macros.h"
#include "zanto/by.h"
#include "zanto/mathfn.h"
#include "zanto/rng.h"
#include "zanto/settings.h"

#define EXPR_SEAM __attribute__((weak))

EXPR_SEAM int expr_svc_cval(const char* name, std::string* text, double* value)
{
    struct numval {
        const char* name;
        double value;
    };
    const numval nums[] = {
        {"N", static_cast<double>(ds_obsarea.nobs)},
        {"k", static_cast<double>(ds_obsarea.nvar)},
        {"changed", ds_obsarea.changed ? 1.0 : 0.0},
        {"XL", 0},
        {"zanto_version", 8.2},
        {"version", interp_state.version / 100.0},
        {"pi", 3.141592653589793},
        {"maxvar", static_cast<double>(settings.maxvar)},
        {"matsize", static_cast<double>(settings.matsize)},
        {"max_N_theory", 2147483647.0},
        {"max_matsize", 800},
        {"min_matsize", 10},
        {"max_macrolen", 67784},
        {"max_cmdlen", 67800},
        {"namelen", 32},
        {"maxstrvarlen", 80},
        {"maxoptions", 70},
        {"tokenlen", 504},
        {"filenamelen", 499},
        {"min_k", 2048},
        {"maxdouble", 0x1.fffffffffffffp+1022},
        {"mindouble", -0x1.fffffffffffffp+1022},
        {"epsdouble", 0x1.0p-52},
        {"maxfloat", 0x1.fffffep+126},
        {"minfloat", -0x1.fffffep+126},
        {"epsfloat", 0x1.0p-23},
        {"maxlong", 2147483620},
        {"minlong", -2147483647},
        {"maxint", 32740},
        {"minint", -32767},
        {"maxbyte", 100},
        {"minbyte", -127},
        {"adosize", static_cast<double>(settings.adosize)},
        {"level", static_cast<double>(settings.level)},
        {"linesize", static_cast<double>(settings.linesize)},
        {"pagesize", static_cast<double>(settings.pagesize)},
        {"maxdb", static_cast<double>(settings.maxdb)},
        {"reventries", static_cast<double>(settings.reventries)},
        {"scrollbufsize", static_cast<double>(settings.scrollbufsize)},
        {"textsize", static_cast<double>(settings.textsize)},
        {"timeout1", static_cast<double>(settings.timeout1)},
        {"timeout2", static_cast<double>(settings.timeout2)},
        {"varlabelpos", static_cast<double>(settings.varlabelpos)},
        {"pollrate", static_cast<double>(settings.pollrate)},
        {"polltime", static_cast<double>(settings.polltime)},
        {"unlinktimeout", static_cast<double>(settings.unlinktimeout)},
        {"httpproxyport", static_cast<double>(settings.httpproxyport)},
    };
    for (const numval& v : nums) {
        if (std::strcmp(name, v.name) == 0) {
            *value = v.value;
            return 1;
        }
    }
    struct strval {
        const char* name;
        const char* text;
    };
    const strval strs[] = {
        {"ALPHA", "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"},
        {"alpha", "a b c d e f g h i j k l m n o p q r s t u v w x y z"},
        {"Mons", "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec"},
        {"Months", "January February March April May June July August September October November December"},
        {"Wdays", "Sun Mon Tue Wed Thu Fri Sat"},
        {"Weekdays", "Sunday Monday Tuesday Wednesday Thursday Friday Saturday"},
        {"born_date", "10 Jan 2005"},
        {"compile_number", "Compile number 384"},
        {"byteorder", "lohi"},
        {"dirsep", "/"},
    };
    for (const strval& v : strs) {
        if (std::strcmp(name, v.name) == 0) {
            *text = v.text;
            return 2;
        }
    }
    if (std::strcmp(name, "seed") == 0) {
        *text = rng_statetext();
        return 2;
    }
    if (std::strcmp(name, "pwd") == 0) {
        // The current directory, as `pwd` shows it (empty when it cannot be had).
        std::string cwd;
        if (!win_getcwd(cwd))
            cwd.clear();
        *text = cwd;
        return 2;
    }
    return 0;
}

EXPR_SEAM int expr_svc_result(int, const char*, double*, std::string*) { return 0; }
EXPR_SEAM int expr_svc_estate() { return 0; }
EXPR_SEAM double expr_svc_result_table(int) { return MATH_MISSING; }
EXPR_SEAM int expr_svc_rc() { return 0; }
EXPR_SEAM bool expr_svc_replay()
{
    // True when the local macro 0 is undefined, blank, or begins with a comma.
    const char* t = mac_find("_0");
    if (!t)
        return true;
    while (*t == ' ')
        t++;
    return *t == '\0' || *t == ',';
}
// The by prefix's routines are referenced weakly: a program that contains
// the by prefix uses them, and a test of this library alone sees no by-group.
#pragma weak flow_by_active
#pragma weak flow_by_lastcall
#pragma weak flow_by_index
EXPR_SEAM int expr_svc_by_active() { return flow_by_active ? flow_by_active() : 0; }
EXPR_SEAM int expr_svc_by_lastcall() { return flow_by_lastcall ? flow_by_lastcall() : 1; }
EXPR_SEAM int expr_svc_by_index() { return flow_by_index ? flow_by_index() : 1; }
EXPR_SEAM int expr_svc_caller_version() { return interp_state.version; }
EXPR_SEAM int expr_svc_scalar(const char*, double*, std::string*) { return 0; }
EXPR_SEAM bool expr_svc_matexists(const char*) { return false; }
expr_coef_hook_t expr_coef_hook = nullptr;
EXPR_SEAM void expr_svc_matop(int op, int, expr_stacks& st)
{
    // Without the matrix library no matrix exists: numbers read from
    // matrices are "." and matrix results are empty names.
    (void)op;
    st.num[++st.sp] = MATH_MISSING;
}
EXPR_SEAM double expr_svc_labelvalue(const char* lbl, const char* text)
{
    const lbl_table* t = lbl_find(lbl);
    return t ? lbl_textvalue(t, text) : MATH_MISSING;
}
EXPR_SEAM double expr_svc_servalue(double, double) { return MATH_MISSING; }
EXPR_SEAM void expr_svc_serstr(double, double, char* buf, size_t size)
{
    if (size)
        buf[0] = '\0';
}
// cls() and scls(): the class system's values, through its hooks.
EXPR_SEAM double expr_svc_clsnum(const char* ref)
{
    return cls_hooks.exprnum ? cls_hooks.exprnum(ref) : MATH_MISSING;
}
EXPR_SEAM void expr_svc_clsstr(const char* ref, char* buf, size_t size)
{
    if (size)
        buf[0] = '\0';
    if (cls_hooks.exprstr)
        cls_hooks.exprstr(ref, buf, size);
}
