// What expressions read from other layers: c() values (the settings marked
// C_VALUE in settings.def, the dataset size, the numeric limits of dataset.h,
// constants), value labels, and the entries of
// expr_hooks, which the libraries above the expression library fill at
// start-up.  An empty hook gives the least answer: nothing found, no
// by-group, no matrices, graph series or class objects.
#include <cstring>
#include <iterator>
#include <string>

#include "zanto/class_hooks.h"
#include "zanto/dataset.h"
#include "zanto/expr.h"
#include "zanto/interp_state.h"
#include "zanto/labels.h"
#include "zanto/mathfn.h"
#include "zanto/rng.h"
#include "zanto/settings.h"

expr_hooks_t expr_hooks;

namespace {

// The settings c() reads: the rows of settings.def marked C_VALUE.
template <class T> double number_of(const T& v) { return static_cast<double>(v); }
double number_of(const std::string&) { return 0; }

struct setting_value {
    const char* name;
    unsigned flags;
    double (*read)();
};
using namespace setdef;
constexpr setting_value all_settings[] = {
#define ZSET(type, field, dflt, kw, shortest, when, handler, low, high, flags, ...) \
    {#kw, flags, [] { return number_of(settings.field); }},
#define ZKEY(...)
#define ZFIELD(...)
#include "zanto/settings.def"
#undef ZSET
#undef ZKEY
#undef ZFIELD
};

struct setting_list {
    setting_value v[std::size(all_settings)] = {};
    int n = 0;
    constexpr setting_list()
    {
        for (const setting_value& s : all_settings)
            if (s.flags & setdef::C_VALUE) v[n++] = s;
    }
    const setting_value* begin() const { return v; }
    const setting_value* end() const { return v + n; }
};
constexpr setting_list setting_values;

}  // namespace

int expr_svc_cval(const char* name, std::string* text, double* value)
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
    };
    for (const numval& v : nums) {
        if (std::strcmp(name, v.name) == 0) {
            *value = v.value;
            return 1;
        }
    }
    for (const setting_value& v : setting_values) {
        if (std::strcmp(name, v.name) == 0) {
            *value = v.read();
            return 1;
        }
    }
    for (const ds_limit& v : ds_limits) {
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
    return 0;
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
int expr_svc_caller_version()
{
    return expr_hooks.caller_version ? expr_hooks.caller_version() : interp_state.version;
}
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
