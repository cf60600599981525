// Member programs and the evaluation hooks: finding a member program along a
// class and its superclasses (native routines of the built-in classes
// first, then the programs of the class file), running it with the object as
// the current object, and evaluating object references for macro expansion,
// expressions (cls() and scls()), the `file` command and the dialog run time.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "cls_private.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"

namespace {

// Member calls nested deeper than this fail instead of exhausting the stack
// (program levels stop at 64 already; native routines can call each other).
constexpr int kMaxCallDepth = 400;

// The classes whose members can be native routines, with their tables.  The
// dialog control classes register theirs when the dialog library starts.
std::map<std::string, cls_native_table>& native_tables()
{
    static std::map<std::string, cls_native_table> tables = {
        {"grid", cls_grid_method},
        {"null", cls_null_method},
        {"style", cls_style_method},
    };
    return tables;
}

// The class names whose methods may be native: the built-in classes and the
// dialog control classes.
bool native_class(const std::string& name)
{
    // Most classes are none of these: decide on the first letters.
    if (!(name[0] == 'd' && name[1] == '_') && name != "grid" && name != "null" && name != "style")
        return false;
    static const char* const names[] = {"d_button",  "d_browse", "d_checkbox", "d_color",    "d_combobox", "d_control",
                                        "d_edit",    "d_exp",    "d_frame",    "d_groupbox", "d_listbox",  "d_radio",
                                        "d_spinner", "d_text",   "d_varlist",  "d_dialog",   "d_resource", "d_property",
                                        "grid",      "null",     "style"};
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

cls_native nativemethod(const std::string& classname, const char* method)
{
    if (!native_class(classname))
        return nullptr;
    auto& t = native_tables();
    auto it = t.find(classname);
    return it == t.end() || !it->second ? nullptr : it->second(method);
}

struct found_method {
    cls_native native = nullptr;
    void* prog = nullptr;
    std::string cls;
};

bool findmethod(cls_h ctype, const char* name, bool super, found_method& f, int depth)
{
    if (depth > 200 || cls_typeof(ctype) != CLS_CLASSTYPE)
        return false;
    char cname[CLS_NAMELEN + 1];
    cls_deref(ctype, nullptr, nullptr, cname);
    if (!super) {
        if (cls_native fn = nativemethod(cname, name)) {
            f.native = fn;
            f.cls = cname;
            return true;
        }
        bool exists = false;
        void* p = prog_find_scoped(name, cname, &exists);
        if (!p && !exists && cname[0]) {
            cls_loadclass(cname);
            p = prog_find_scoped(name, cname, &exists);
        }
        if (p) {
            f.prog = p;
            f.cls = cname;
            return true;
        }
    }
    cls_classtype ct;
    const void* d = cls_deref(ctype, nullptr, nullptr, nullptr);
    if (!d)
        return false;
    std::memcpy(&ct, d, sizeof ct);
    for (int i = 0; i < ct.num_inherits; ++i) {
        cls_h s = *cls_arrslotof(ct.superclass, i);
        int t = 0;
        cls_derefkeys(&s, &t, nullptr, nullptr);
        if (findmethod(s, name, false, f, depth + 1))
            return true;
    }
    return false;
}

// The name of the class whose member program is running.
std::string& running_context()
{
    static std::string ctx;
    return ctx;
}

// The argument text of the native routine being called.
std::string& native_args()
{
    static std::string args;
    return args;
}

// Everything of the interpreter that a program level run in the middle of
// a command overwrites: the command line, the tokenizer, the command word,
// the parser's switches and options and the expression pools.
struct caller_state {
    std::string line = interp_state.line ? interp_state.line : "";
    tok_saved tokens;
    char cmdword[sizeof interp_state.cmdword];
    prs_specsave spec;
    prs_optlist opts = prs_cmd.opts;
    double consts[EXPR_MAXCONST];
    int nconst = expr_state.nconst;
    char lits[EXPR_LITSIZE];
    int litused = expr_state.litused;
    out_classkeep output;  // the output class, put back after the rest

    caller_state()
    {
        tok_save(tokens);
        std::memcpy(cmdword, interp_state.cmdword, sizeof cmdword);
        prs_spec_save(spec);
        std::memcpy(consts, expr_state.consts, sizeof consts);
        std::memcpy(lits, expr_state.lits, sizeof lits);
    }
    ~caller_state()
    {
        interp_state_t& st = interp_state;
        if (st.line)
            std::snprintf(st.line, st.line_cap, "%s", line.c_str());
        // The saved tokenizer pointers point into the line buffer, which
        // holds the same text again.
        tok_restore(tokens);
        std::memcpy(st.cmdword, cmdword, sizeof cmdword);
        prs_spec_restore(spec);
        prs_cmd.opts = opts;
        std::memcpy(expr_state.consts, consts, sizeof consts);
        expr_state.nconst = nconst;
        std::memcpy(expr_state.lits, lits, sizeof lits);
        expr_state.litused = litused;
    }
};

}  // namespace

void cls_native_register(const char* classname, cls_native_table table) { native_tables()[classname] = table; }

const char* cls_nativeargs() { return native_args().c_str(); }

int cls_callmethod(const char* name, cls_h h, const char* args)
{
    const char* p = name;
    while (*p == ' ')
        ++p;
    std::string prog = p;
    bool super = false;
    cls_h start = 0;
    if (std::strncmp(p, "Super", 5) == 0 && (p[5] == '.' || p[5] == '(')) {
        std::string cname;
        if (p[5] == '.') {
            super = true;
            cname = running_context();
            prog = p + 6;
        } else {
            const char* close = std::strchr(p + 6, ')');
            if (!close)
                return err_msg(RC_SYNTAX);
            cname.assign(p + 6, static_cast<std::size_t>(close - p - 6));
            if (cname.size() > CLS_NAMELEN)
                cname.resize(CLS_NAMELEN);
            prog = *close && close[1] ? close + 2 : "";
        }
        if (cname.empty()) {
            // Super with no class context running: the object's own class.
            int t = 0;
            cls_h x = h;
            cls_derefkeys(&x, &t, nullptr, nullptr);
            start = t == CLS_INSTANCE ? *cls_classslot(x) : t == CLS_CLASSTYPE ? x : 0;
        } else {
            int t = CLS_CLASSTYPE;
            if (!cls_find(cname.c_str(), &t, nullptr, &start))
                return err_msgctx(cname.c_str(), 4013, true);
        }
    }
    if (cls_st.call_depth >= kMaxCallDepth)
        return err_msg(RC_LIMIT);

    const cls_h saved_obj = cls_st.cur_obj, saved_class = cls_st.cur_class;
    if (int rc = cls_setcurrent(h))
        return rc;
    const cls_h ctype = start ? start : cls_st.cur_class;
    found_method f;
    const bool found = findmethod(ctype, prog.c_str(), super, f, 0);
    int rc = -1;
    if (found) {
        const std::string saved_context = running_context();
        running_context() = f.cls;
        ++cls_st.call_depth;
        if (f.native) {
            tok_stateguard tokens;
            const std::string saved_args = native_args();
            native_args() = args ? args : "";
            tok_begin(native_args().c_str());
            rc = f.native();
            native_args() = saved_args;
        } else {
            caller_state saved;
            // The result the caller reads afterwards is this program's.
            cls_dropresult();
            rc = prog_call(f.prog, args, true);
        }
        --cls_st.call_depth;
        running_context() = saved_context;
    }
    cls_st.cur_obj = cls_rec(saved_obj) ? saved_obj : 0;
    cls_st.cur_class = cls_rec(saved_class) ? saved_class : 0;
    return rc;
}

int cls_runprog(const char* name, cls_h h, const char* args) { return cls_callmethod(name, h, args); }

int cls_evalin(const char* text, cls_h h)
{
    const char* p = text ? text : "";
    while (*p == '.' || *p == ' ')
        ++p;
    if (!h)
        return err_msg(4010);
    const cls_h saved_obj = cls_st.cur_obj, saved_class = cls_st.cur_class;
    int rc = cls_setcurrent(h);
    if (rc == 0) {
        cls_result res;
        int type = 0;
        rc = cls_evalref(p, res, &type);
        if (res.kind == 3)
            cls_discard(res.obj);
    }
    cls_st.cur_obj = cls_rec(saved_obj) ? saved_obj : 0;
    cls_st.cur_class = cls_rec(saved_class) ? saved_class : 0;
    cls_dropresult();
    return rc;
}

namespace {

struct expr_mode_guard {
    bool saved = cls_st.expr_mode;
    expr_mode_guard() { cls_st.expr_mode = true; }
    ~expr_mode_guard() { cls_st.expr_mode = saved; }
};

std::string format_number(double v)
{
    char buf[40];
    return mac_fmtnum(v, buf);
}

}  // namespace

std::string cls_macroexpand(const char* ref)
{
    expr_mode_guard mode;
    out_classguard output(OUT_COMMAND);
    cls_result res;
    int type = 0;
    if (cls_evalref(ref, res, &type) != 0) {
        if (res.kind == 3)
            cls_discard(res.obj);
        return {};
    }
    bool from_double = type == CLS_DOUBLE;
    if (res.kind == 3 && res.obj) {
        const cls_h obj = res.obj;
        const int otype = cls_typeof(obj);
        res = cls_result{};
        if (otype == CLS_INSTANCE || otype == CLS_CLASSTYPE) {
            // The object's macroexpand program gives the text.
            cls_hold(obj);
            const int rc = cls_callmethod("macroexpand", obj, "");
            if (rc == 0) {
                switch (cls_st.ret_state) {
                case 1:
                    res.kind = 1;
                    res.num = cls_st.ret_num;
                    break;
                case 2:
                    res.kind = 2;
                    res.text = cls_st.ret_text;
                    break;
                case 3:
                    cls_valueof(cls_st.ret_obj, res);
                    from_double = cls_typeof(cls_st.ret_obj) == CLS_DOUBLE;
                    break;
                default: break;
                }
            }
            cls_release(obj);
            if (rc != 0)
                return {};
        } else {
            cls_valueof(obj, res);
            from_double = otype == CLS_DOUBLE;
            cls_discard(obj);
        }
    }
    if (res.kind == 2)
        return res.text;
    if (res.kind == 1 && (from_double || !math_ismissing(res.num)))
        return format_number(res.num);
    return {};
}

namespace {

// The expression records of the command being run survive an evaluation
// that runs member programs.
struct expr_records_guard {
    expr_code ifcode = prs_ifcode();
    expr_code expcode = prs_expcode();
    ~expr_records_guard()
    {
        prs_ifcode() = ifcode;
        prs_expcode() = expcode;
    }
};

int eval_for_expression(const char* ref, cls_result& res, int* type)
{
    const char* p = ref ? ref : "";
    while (*p == '.' || *p == ' ' || *p == '\t')
        ++p;
    tok_stateguard tokens;
    expr_mode_guard mode;
    expr_records_guard records;
    const int rc = cls_evalref(p, res, type);
    // An object made for the evaluation goes when nothing holds it.
    if (res.kind == 3 && res.obj) {
        cls_st.expr_obj = res.obj;
        if (cls_refcount(res.obj) <= 0) {
            cls_discard(res.obj);
            cls_st.expr_obj = 0;
        }
    }
    cls_dropresult();
    return rc;
}

}  // namespace

double cls_exprnum(const char* ref)
{
    cls_result res;
    int type = 0;
    if (eval_for_expression(ref, res, &type) != 0)
        return MATH_MISSING;
    return res.kind == 1 ? res.num : MATH_MISSING;
}

void cls_exprstr(const char* ref, char* out, std::size_t size)
{
    if (size)
        out[0] = '\0';
    cls_result res;
    int type = 0;
    if (eval_for_expression(ref, res, &type) != 0 || res.kind != 2 || !size)
        return;
    const std::size_t n = res.text.size() < size ? res.text.size() : size - 1;
    std::memcpy(out, res.text.data(), n);
    out[n] = '\0';
}

cls_h cls_fileref(int* type)
{
    *type = 0;
    const char* p = tok_rest();
    if (!p)
        return 0;
    while (*p == ' ')
        ++p;
    while (*p == '.')
        ++p;
    const char* e = p;
    while (*e && !std::strchr(" \\\"'`:;,={}", *e))
        ++e;
    const std::string word(p, static_cast<std::size_t>(e - p));
    // Consume the word.
    tok_begin(e);
    if (word.empty())
        return 0;
    cls_h h = 0;
    return cls_resolvecurrent(word.c_str(), type, &h) ? h : 0;
}
