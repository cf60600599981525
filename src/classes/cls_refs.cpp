// Object references: walking a dotted reference with array indexes from an
// object, resolving it from the current object and from the globals (or from
// a key text), finding the target of an assignment, evaluating a reference
// with its member function (built-in members, creators, member programs),
// the creators themselves, the class-creator form and `nameoflocal`.
#include <cmath>
#include <cstring>
#include <string>

#include "cls_private.h"
#include "zanto/expr/expr.h"
#include "zanto/core/lex.h"
#include "zanto/expr/mathfn.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

// Turns the text of an object reference into a handle, and then into a value or a member call.
// cls_walk is the core: it starts from a handle, consumes dotted names and bracketed indexes, and
// hands back the unconsumed tail as the rest. The resolve functions choose the starting object,
// either the current one or a global, and cls_evalref passes the rest to cls_evalmember. Besides
// its outputs the walk reports through cls_st. It sets the pending slot and walk_rc but does not
// clear them, so a caller that reads them must reset them first.
bool is_sep(char c) { return c == '.' || c == '['; }

const char* skip_dots(const char* p)
{
    while (*p == '.')
        ++p;
    return p;
}

// "Super" followed by "." or "(".
bool at_super(const char* p) { return p[0] == 'S' && std::strncmp(p, "Super", 5) == 0 && (p[5] == '.' || p[5] == '('); }

// Saves and restores the expression compiler's pools, so that an index
// compiled in the middle of another command's expression leaves it intact.
struct expr_pools_guard {
    // Full copy of the state, taken when the guard is constructed; the destructor puts back the
    // constant and literal pools.
    expr_state_t saved = expr_state;
    // Each pool goes back together with its fill counter, because entries added by the nested
    // compile would otherwise leave contents and counter out of step.
    ~expr_pools_guard()
    {
        std::memcpy(expr_state.consts, saved.consts, sizeof saved.consts);
        expr_state.nconst = saved.nconst;
        std::memcpy(expr_state.lits, saved.lits, sizeof saved.lits);
        expr_state.litused = saved.litused;
    }
};

// The index expression after "[" at p: 0 with the 0-based index and *close at
// the closing bracket; otherwise the code (the walk then fails).
int parse_index(const char* p, cls_h arr, int* index, const char** close)
{
    // Indexing something that is not an array fails without setting walk_rc, so callers see an
    // ordinary unresolved reference rather than an index error.
    if (cls_typeof(arr) != CLS_ARRAY && arr)
        return 4020;
    expr_pools_guard pools;
    out_classguard output(OUT_COMMAND);
    expr_code rec;
    std::size_t end = 0;
    if (int rc = expr_compile_text(&rec, p, EXPR_KIND_NUM, true, false, &end))
        return rc;
    // end is where the expression stopped; only blanks may stand between it and the closing
    // bracket.
    const char* e = cls_skipblanks(p + end);
    if (*e != ']')
        return RC_SYNTAX;
    // The fraction is dropped before 1 is subtracted: [3] gives index 2 and [2.7] gives 1. The
    // negated comparison below also rejects NaN, and the upper bound lets the 0-based index reach
    // CLS_MAXINDEX but not pass it.
    const double v = expr_evalnum(&rec, 1);
    // An index below 1, or one that no tree can span, leaves the reference
    // unresolved; the language reports it as an invalid array reference.
    if (!(v >= 1.0) || v >= static_cast<double>(CLS_MAXINDEX) + 2.0) {
        // Recorded in cls_st as well, since cls_walk discards the code returned here and
        // cls_evalref reads walk_rc to report it.
        cls_st.walk_rc = 4029;
        return 4029;
    }
    *index = static_cast<int>(std::trunc(v)) - 1;
    *close = e;
    return 0;
}

// The object reached so far. The handle, type, size and data belong together and are refreshed by
// one dereference after each step.
struct walk_state {
    cls_h h = 0;
    int type = 0;
    std::uint32_t size = 0;
    void* data = nullptr;
};

// Clears the walk and the caller's outputs alike, so a failure looks the same from each exit: null
// data, zero handle and type, empty rest. cls_evalref relies on that empty rest to decide that the
// class creator form is worth trying.
void* fail(walk_state& w, int* type, std::uint32_t* size, cls_h* h, const char** rest)
{
    w = walk_state{};
    *type = 0;
    if (size)
        *size = 0;
    *h = 0;
    if (rest)
        *rest = "";
    return nullptr;
}

}  // namespace

// h is both input and output: the starting object on entry, the object reached on return. Non-null
// data with a non-empty rest means the object was found and the rest is still to be evaluated, so
// "a.b.copy" can stop at b with "copy" left over. The rest may point into text, which must outlive
// it.
void* cls_walk(const char* text, int* type, std::uint32_t* size, cls_h* h, const char** rest)
{
    walk_state x;
    x.h = *h;
    x.data = cls_deref(x.h, &x.type, &x.size, nullptr);
    if (!x.data)
        return fail(x, type, size, h, rest);
    const char* p = skip_dots(text);
    int selected = -1;  // element chosen by the last index, consumed by "]"
    while (*p) {
        // "Super" is not looked up as a member; it stays in the rest for the evaluation step.
        if (at_super(p))
            break;
        if (*p == '[') {
            int idx = -1;
            const char* close = nullptr;
            if (parse_index(p + 1, x.h, &idx, &close) != 0)
                return fail(x, type, size, h, rest);
            // Records the array and slot even if the slot turns out to be empty.
            cls_setlast(x.h, idx);
            const cls_h elem = *cls_arrslotof(x.h, idx);
            if (!elem) {
                // Only an empty slot that ends the reference becomes pending. "a[5]" can be filled
                // by an assignment, while "a[5].x" just returns ".x" as the rest.
                const char* after = cls_skipblanks(close + 1);
                if (!*after) {
                    cls_st.pending_array = x.h;
                    cls_st.pending_index = idx;
                }
                *h = 0;
                *type = 0;
                if (size)
                    *size = 0;
                if (rest)
                    *rest = after;
                return nullptr;
            }
            // The walk resumes on the closing bracket itself, so the next component read is "]"
            // and that step moves to the selected element. In "a[2].x" the components after the
            // index are "]" and then "x".
            selected = idx;
            p = close;
            continue;
        }
        // One component, up to the next separator.
        const char* e = p;
        while (*e && !is_sep(*e))
            ++e;
        std::string comp(p, static_cast<std::size_t>(e - p));
        const bool separated = *e != '\0';
        // Trailing blanks are trimmed only from the last component; before a separator they remain
        // part of the name and the lookup uses them.
        if (!separated) {
            while (!comp.empty() && (comp.back() == ' ' || comp.back() == '\t'))
                comp.pop_back();
            if (comp.empty())
                break;
        }
        cls_h found = 0;
        if (comp == "]") {
            if (x.type == CLS_ARRAY && selected >= 0) {
                found = *cls_arrslotof(x.h, selected);
                cls_setlast(x.h, selected);
            }
            // An index is good for one bracket only, so a later stray "]" cannot pick the same
            // element again.
            selected = -1;
            if (!found) {
                p = e;
                break;
            }
        } else if (x.type == CLS_INSTANCE) {
            bool declared = false;
            found = *cls_instmember(x.h, comp.c_str(), &declared);
            if (!found && declared && !separated) {
                // A declared member whose value slot is empty: an assignment
                // can fill it, as an empty array element.
                cls_st.pending_array = cls_st.last_owner;
                cls_st.pending_index = cls_st.last_index;
                *h = 0;
                *type = 0;
                if (size)
                    *size = 0;
                if (rest)
                    *rest = "";
                return nullptr;
            }
        } else if (x.type == CLS_CLASSTYPE) {
            found = *cls_typemember(x.h, comp.c_str());
        }
        if (!found && !separated)
            break;  // the component is the rest: a member function
        // found may still be zero here when a separator follows, as for an unknown x in "x.y".
        // Such a component cannot be a member function, so the walk goes on to the dereference and
        // fails if that gives no data.
        x.h = found;
        p = e;
        if (*p == '.')
            p = skip_dots(p);
        // The handle is passed by address because a slot may hold a key, and the walk must
        // continue from the object the key leads to.
        x.data = cls_derefkeys(&x.h, &x.type, &x.size, nullptr);
        if (!x.data)
            return fail(x, type, size, h, rest);
    }
    *h = x.h;
    *type = x.type;
    if (size)
        *size = x.size;
    if (rest)
        *rest = p;
    return x.data;
}

// Skips repeated prefixes too, so "Global.Global.x" becomes "x", while "Globals.x" is left alone.
// *text moves only when something was skipped.
bool cls_skipglobal(const char** text)
{
    bool skipped = false;
    const char* p = skip_dots(*text);
    while (std::strncmp(p, "Global", 6) == 0 && (p[6] == '.' || p[6] == '\0')) {
        p = skip_dots(p + 6);
        skipped = true;
    }
    if (skipped)
        *text = p;
    return skipped;
}

// Finds the starting object by key text or by global name, then lets cls_walk consume what
// follows. An unknown name returns null with an empty rest and walk_rc untouched, which keeps it
// distinct from a dead key.
void* cls_resolveglobal(const char* text, int* type, std::uint32_t* size, cls_h* h, const char** rest)
{
    *h = 0;
    *type = 0;
    if (size)
        *size = 0;
    if (rest)
        *rest = "";
    const char* start = nullptr;
    // The last key text that starts the text or follows a dot wins.
    for (const char* q = std::strchr(text, '(') ? std::strstr(text, "__key(") : nullptr; q;
         q = std::strstr(q + 1, "__key(")) {
        if (q == text || q[-1] == '.')
            start = q;
    }
    cls_h x = 0;
    const char* p = nullptr;
    if (start) {
        if (cls_parsekey(&x, start) != 0) {
            // A key text of an object that no longer exists.
            cls_st.walk_rc = 4009;
            return nullptr;
        }
        p = std::strchr(start, ')') + 1;
    } else {
        p = skip_dots(text);
        cls_skipglobal(&p);
        const char* e = p;
        while (*e && !is_sep(*e))
            ++e;
        std::string first(p, static_cast<std::size_t>(e - p));
        while (!first.empty() && (first.back() == ' ' || first.back() == '\t'))
            first.pop_back();
        int t = 0;
        if (!cls_find(first.c_str(), &t, nullptr, &x))
            return nullptr;
        p = e;
    }
    int t = 0;
    // The named object may itself be a key, so it is followed before the walk starts.
    if (!cls_derefkeys(&x, &t, nullptr, nullptr))
        return nullptr;
    // The walk works on the local handle, so *h stays zero if it fails.
    void* d = cls_walk(p, type, size, &x, rest);
    if (d)
        *h = x;
    return d;
}

// Accepts a reference only if the walk consumed all of it; a leftover such as a member function
// name counts as unresolved.
void* cls_resolve(const char* text, int* type, cls_h* h)
{
    const char* rest = nullptr;
    void* d = cls_resolveglobal(text, type, nullptr, h, &rest);
    if (!d || (rest && *rest)) {
        *h = 0;
        *type = 0;
        return nullptr;
    }
    return d;
}

// Tries the current object before the globals. A failed walk, as for an unknown x in "x.y", falls
// through to the globals. A single unknown name does not: the walk returns the current object with
// the name as the rest, and the result is null.
void* cls_resolvecurrent(const char* text, int* type, cls_h* h)
{
    *h = 0;
    *type = 0;
    if (cls_st.cur_obj) {
        cls_h x = cls_st.cur_obj;
        const char* rest = nullptr;
        void* d = cls_walk(text, type, nullptr, &x, &rest);
        // A key text names its object by itself, so it goes to the global lookup even though the
        // walk stopped on it.
        if (d && std::strncmp(rest, "__key(", 6) != 0) {
            if (*rest) {
                *type = 0;
                return nullptr;
            }
            *h = x;
            return d;
        }
    }
    return cls_resolve(text, type, h);
}

// Finds where an assignment should store. For an existing object it gives the object with its
// owner and slot; for an empty slot it gives the containing array as *h and *owner, the slot in
// *index and type 0. Null means there is no place to assign to.
void* cls_resolvetarget(const char* text, cls_h* owner, int* index, cls_h* h, int* type, cls_h* ctype,
                        bool globals_only)
{
    *owner = 0;
    *index = -1;
    *ctype = 0;
    // Values left by an earlier walk would be taken for the result of this one.
    cls_st.pending_array = 0;
    cls_st.pending_index = -1;
    cls_st.last_owner = 0;
    cls_st.last_index = -1;
    cls_st.walk_rc = 0;
    void* d = globals_only ? cls_resolve(text, type, h) : cls_resolvecurrent(text, type, h);
    // Covers the single unknown name that cls_resolvecurrent gives up on inside a current object.
    // It is not tried after a pending slot, which is already a valid target, or after a walk
    // error.
    if (!d && !cls_st.pending_array && !globals_only && cls_st.cur_obj && !cls_st.walk_rc)
        d = cls_resolve(text, type, h);
    if (!d) {
        if (cls_st.pending_array) {
            *owner = cls_st.pending_array;
            *index = cls_st.pending_index;
            *h = cls_st.pending_array;
            *type = 0;
            return cls_deref(*owner, nullptr, nullptr, nullptr);
        }
        return nullptr;
    }
    *owner = cls_st.last_owner;
    *index = cls_st.last_index;
    if (*type == CLS_INSTANCE) {
        cls_instance in;
        std::memcpy(&in, d, sizeof in);
        *ctype = in.classtype;
    }
    // An array held in an element of another array is reported with type 0, the same type an empty
    // element gets.
    if (*type == CLS_ARRAY && cls_typeof(*owner) == CLS_ARRAY && *index >= 0)
        *type = 0;
    return d;
}

// Measures each dotted name up to the first blank or comma. Key texts are exempt because they are
// not names.
int cls_checknamelens(const char* text)
{
    const char* p = text;
    for (;;) {
        p = skip_dots(p);
        const char* e = p;
        while (*e && *e != '.' && *e != '[' && *e != ' ' && *e != '\t' && *e != ',')
            ++e;
        if (e - p > CLS_NAMELEN && std::strncmp(p, "__key(", 6) != 0) {
            const std::string name(p, static_cast<std::size_t>(e - p));
            return err_msgctx(name.c_str(), 4011, true);
        }
        // Index expressions are skipped with nested brackets counted, so in "a[b[1]].c" only a and
        // c are measured.
        while (*e == '[') {
            int depth = 0;
            do {
                if (*e == '[')
                    ++depth;
                else if (*e == ']')
                    --depth;
                ++e;
            } while (*e && depth > 0);
        }
        if (*e != '.')
            return 0;
        p = e;
    }
}

// ---- Evaluation ------------------------------------------------------------------------------

namespace {

// The end of the reference part of a text: its first blank or comma outside
// brackets.
std::size_t reference_end(const std::string& s)
{
    // A closing bracket without an opening one leaves the depth at zero, so later blanks still end
    // the reference.
    int depth = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '[')
            ++depth;
        else if (c == ']' && depth > 0)
            --depth;
        else if ((c == ' ' || c == ',' || c == '\t') && depth == 0)
            return i;
    }
    return s.size();
}

// Dots, brackets and parentheses do not end a word, so "f(2)" reaches the member lookup whole.
bool word_delim(char c)
{
    return c == '\0' || c == ' ' || c == '\t' || c == '\\' || c == '"' || c == '\'' || c == '`' || c == ':' ||
           c == ';' || c == ',' || c == '=' || c == '{' || c == '}';
}

}  // namespace

// Evaluates a reference with its optional member function, trying the current object first and
// then the globals. Returns 0 with the value in res, which stays empty for an empty element, or an
// error code.
int cls_evalref(const char* text, cls_result& res, int* type)
{
    res = cls_result{};
    *type = 0;
    std::string buf = text ? text : "";
    if (int rc = cls_checknamelens(buf.c_str()))
        return rc;
    // The text is cut in place at the end of the reference so that the walk cannot run into the
    // arguments. For "x.f a, b" it sees only "x.f".
    const std::size_t cut = reference_end(buf);
    const char saved = buf[cut];
    buf[cut] = '\0';
    char* ref = buf.data();
    while (*ref == '.')
        ++ref;
    bool try_current = cls_st.cur_obj != 0, try_global = true;
    if (ref[0] == 'G' && std::strncmp(ref, "Global", 6) == 0 && (ref[6] == '.' || ref[6] == '\0')) {
        ref = const_cast<char*>(skip_dots(ref + 6));
        try_current = false;
    } else if (ref[0] == 'L' && std::strncmp(ref, "Local", 5) == 0 && (ref[5] == '.' || ref[5] == '\0')) {
        ref = const_cast<char*>(skip_dots(ref + 5));
        try_global = false;
    }
    cls_st.walk_rc = 0;
    // The member function and its arguments read from the uncut text.
    auto apply = [&](const char* rest, cls_h h, int t) {
        // rest points into buf, so putting the cut character back makes the arguments readable
        // behind the member name. The cut is made again afterwards for the global attempt.
        buf[cut] = saved;
        int r = cls_evalmember(rest, &h, &t, res);
        buf[cut] = '\0';
        *type = t;
        return r;
    };
    const char* rest = "";
    if (try_current) {
        cls_h x = cls_st.cur_obj;
        int t = 0;
        cls_st.pending_array = 0;
        void* d = cls_walk(ref, &t, nullptr, &x, &rest);
        // Checked before anything else, so that a bad index is reported as such and not hidden by
        // a search of the globals.
        if (cls_st.walk_rc)
            return err_msg(cls_st.walk_rc);
        if (!d && !*rest && cls_st.pending_array)
            return 0;  // an empty element: nothing
        if (d || *rest) {
            // A negative result means the object has no such member, and only then does the search
            // go on to the globals.
            const int r = apply(rest, d ? x : 0, d ? t : 0);
            if (r >= 0)
                return r;
        }
    }
    if (try_global) {
        cls_h x = 0;
        int t = 0;
        cls_st.pending_array = 0;
        void* d = cls_resolveglobal(ref, &t, nullptr, &x, &rest);
        if (cls_st.walk_rc)
            return err_msg(cls_st.walk_rc);
        if (!d && !*rest && cls_st.pending_array)
            return 0;
        // Nothing was found and nothing is left over, so the text may be a class name with a
        // creator, such as "point.new". On success rest becomes the creator word.
        if (!d && !*rest) {
            const int r = cls_classcreator(ref, &x, &t, &rest);
            if (r < 0)
                return err_msgctx(ref, 4023, true);
            if (r > 0)
                return r;
            d = cls_deref(x, &t, nullptr, nullptr);
        }
        const int r = apply(rest, d ? x : 0, d ? t : 0);
        if (r >= 0)
            return r;
    }
    // The message names the part that could not be evaluated, or the whole reference when there is
    // no rest.
    std::string ctx = rest;
    while (!ctx.empty() && ctx[0] == '.')
        ctx.erase(0, 1);
    return err_msgctx(ctx.empty() ? ref : ctx.c_str(), 4023, true);
}

// Tries the word as a built-in, then as a creator, then as a member program. Returns 0 when
// handled, a positive error code, or a negative value when the object has no such member. A
// creator replaces *h and *type with those of the new object.
int cls_evalmember(const char* rest, cls_h* h, int* type, cls_result& res)
{
    const char* p = rest;
    while (*p == ' ' || *p == '\t' || *p == '.')
        ++p;
    const char* e = p;
    while (!word_delim(*e))
        ++e;
    const std::string word(p, static_cast<std::size_t>(e - p));
    const char* args = e;
    res = cls_result{};

    const int b = cls_builtin(word.c_str(), args, *h, *type, res);
    if (b < 0)
        return 0;
    if (b > 0)
        return b;

    std::size_t clen = 0;
    // An empty word counts as kind 3, so a bare reference that cls_builtin leaves alone evaluates
    // to a copy.
    const int kind = cls_creatorkind(word.c_str(), &clen);
    bool created = false;
    if (kind) {
        cls_h made = 0;
        if (int rc = cls_create(*h, kind, &made))
            return rc;
        res_r_clear();
        res.kind = 3;
        res.obj = made;
        *h = made;
        *type = cls_typeof(made);
        created = true;
        // Creation ends the work except for "new" on an instance or class type, which goes on to
        // cls_runnew with the arguments.
        if (!(kind == 5 && (*type == CLS_INSTANCE || *type == CLS_CLASSTYPE)))
            return 0;
    }
    if (*type != CLS_INSTANCE && *type != CLS_CLASSTYPE)
        return -1;
    const int rc = kind == 5 ? cls_runnew(*h, args) : cls_callmethod(word.c_str(), *h, args);
    if (rc > 0 && kind == 5) {
        // A failed "new" must not leave its half-initialised object behind or hand it out in the
        // result.
        cls_unlink(*h);
        res = cls_result{};
        return rc;
    }
    // No program was run. After a creator this is still success, and the created object stays the
    // result.
    if (rc < 0)
        return created ? 0 : -1;
    if (rc > 0)
        return rc;
    // The program's class-exit result, when it left one.
    switch (cls_st.ret_state) {
    case 1:
        res = cls_result{};
        res.kind = 1;
        res.num = cls_st.ret_num;
        break;
    case 2:
        res = cls_result{};
        res.kind = 2;
        res.text = cls_st.ret_text;
        break;
    case 3:
        res = cls_result{};
        res.kind = 3;
        // The program may have left a handle whose object is gone, so it is looked up again before
        // being handed out.
        res.obj = cls_rec(cls_st.ret_obj) ? cls_st.ret_obj : 0;
        break;
    default: break;
    }
    return 0;
}

int cls_creatorkind(const char* word, std::size_t* len)
{
    static const char follow[] = " \\\"'`~:;,<>/?!@|#$%^&*()-+=[]{}";
    struct cw {
        const char* word;
        int kind;
    };
    static const cw words[] = {{"_clone1", 1}, {"_clone", 2}, {"copy", 3}, {"ref", 4}, {"new", 5}};
    if (len)
        *len = 0;
    if (!*word)
        return 3;
    for (const cw& w : words) {
        const std::size_t n = std::strlen(w.word);
        if (std::strncmp(word, w.word, n) == 0 && (word[n] == '\0' || std::strchr(follow, word[n]))) {
            if (len)
                *len = n;
            return w.kind;
        }
    }
    return 0;
}

int cls_create(cls_h src, int kind, cls_h* out)
{
    *out = 0;
    int type = cls_typeof(src);
    cls_h s = src;
    // For a class type the creators other than "new" work on its prototype, so even "ref" gives
    // the prototype's handle.
    if (type == CLS_CLASSTYPE && kind != 5) {
        cls_classtype ct;
        std::memcpy(&ct, cls_deref(src, nullptr, nullptr, nullptr), sizeof ct);
        s = ct.prototype;
        type = cls_typeof(s);
    }
    switch (kind) {
    case 3: return cls_copy(out, s, false);
    case 2:
        if (type == CLS_ARRAY)
            return cls_copyarray(out, s, true, false);
        return cls_clone(out, s, false);
    case 1:
        if (type == CLS_INSTANCE)
            return cls_clone1inst(out, s);
        if (type == CLS_ARRAY)
            return cls_arrcopyof(out, s, true);
        return cls_clone(out, s, false);
    case 4:
        cls_st.value_is_copy = false;
        *out = s;
        return 0;
    case 5:
        // "new" on an instance starts again from its class type, so the instance's current values
        // are not carried over.
        if (type == CLS_INSTANCE) {
            cls_instance in;
            std::memcpy(&in, cls_deref(s, nullptr, nullptr, nullptr), sizeof in);
            return cls_copy(out, in.classtype, false);
        }
        return cls_copy(out, s, false);
    default: return 4316;
    }
}

// Handles "class.creator". Returns 0 with the class type and the creator word, a negative value
// when no such class is found, or a positive error code for a malformed text.
int cls_classcreator(const char* text, cls_h* h, int* type, const char** rest)
{
    *h = 0;
    *type = 0;
    const char* dot = std::strchr(text, '.');
    if (!dot)
        return err_msg(RC_SYNTAX);
    const char* word = skip_dots(dot);
    // The separate test for an empty word is needed because cls_creatorkind accepts one as a copy.
    if (!cls_creatorkind(word, nullptr) || !*word)
        return err_msgctx(text, 4018, true);
    const std::string name(text, static_cast<std::size_t>(dot - text));
    if (lex_chkclsname(false, name.c_str(), false) != 0 || lex_chkreserved(name.c_str()) != 0)
        return -1;
    cls_h ctype = 0;
    cls_findclass(&ctype, name.c_str());
    if (!ctype)
        return -1;
    *h = ctype;
    *type = CLS_CLASSTYPE;
    *rest = word;
    return 0;
}

// Translates a positional form such as "instancemv[2]" into the name of that member of the current
// object. Positions count from 1 and must be plain integers, not expressions.
int cls_membername(const char* text, std::string& name)
{
    name.clear();
    if (!cls_st.cur_obj)
        return err_msg(4010);
    const char* p = skip_dots(text);
    const char* words[] = {"classmv", "instancemv", "dynamicmv"};
    int which = -1;
    std::size_t n = 0;
    for (int i = 0; i < 3; ++i) {
        n = std::strlen(words[i]);
        if (std::strncmp(p, words[i], n) == 0 && p[n] == '[') {
            which = i;
            break;
        }
    }
    if (which < 0)
        return err_msg(4029);
    const char* q = p + n + 1;
    const char* close = std::strchr(q, ']');
    if (!close)
        return err_msg(4029);
    const std::string num(q, static_cast<std::size_t>(close - q));
    int k = 0;
    if (lex_atoi(num.c_str(), &k) != 0 || k < 1)
        return err_msg(4029);
    if (*cls_skipblanks(close + 1))
        return err_msg(RC_SYNTAX);
    cls_h arr = 0;
    const cls_h obj = cls_st.cur_obj;
    if (which == 0) {
        cls_classtype ct;
        const cls_h ctype = *cls_classslot(obj);
        if (cls_typeof(ctype) == CLS_CLASSTYPE) {
            std::memcpy(&ct, cls_deref(ctype, nullptr, nullptr, nullptr), sizeof ct);
            arr = ct.classmv;
        }
    } else if (which == 1) {
        const cls_h ctype = *cls_classslot(obj);
        if (cls_typeof(ctype) == CLS_CLASSTYPE) {
            cls_classtype ct;
            // Instance member names are read from the prototype's array, not from the current
            // object's own values.
            std::memcpy(&ct, cls_deref(ctype, nullptr, nullptr, nullptr), sizeof ct);
            arr = cls_instmembers(ct.prototype);
        }
    } else {
        arr = cls_dynmembers(obj);
    }
    char nm[CLS_NAMELEN + 1] = {};
    cls_deref(*cls_arrslotof(arr, k - 1), nullptr, nullptr, nm);
    name = nm;
    return 0;
}

// Loads a scalar value into res. Missing objects and other types leave res as it was, so the
// caller must have cleared it.
void cls_valueof(cls_h h, cls_result& res)
{
    int type = 0;
    std::uint32_t size = 0;
    const char* d = static_cast<const char*>(cls_deref(h, &type, &size, nullptr));
    if (!d)
        return;
    switch (type) {
    case CLS_DOUBLE:
        res.kind = 1;
        std::memcpy(&res.num, d, sizeof res.num);
        break;
    case CLS_STRING:
        res.kind = 2;
        res.text = d;
        break;
    case CLS_CODE:
        res.kind = 1;
        // Read as unsigned, so a byte of 200 gives 200 and not a negative number.
        res.num = static_cast<unsigned char>(d[0]);
        break;
    case CLS_BLOB:
        res.kind = 2;
        // Copied by size because the bytes may include zeros.
        res.text.assign(d, size);
        break;
    default: break;
    }
}
