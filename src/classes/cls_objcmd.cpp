// Object commands: a line whose first word begins with "." assigns to an
// object, declares a new global object or calls a member.  This file also
// turns a right-hand side into an object (string literals, array
// initialisers, expressions, object references, NULLKEY, typed creators)
// with the checks of type and class that guard assignments, and the
// difference between copy and reference assignment.
#include <cmath>
#include <cstring>
#include <string>

#include "cls_private.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/expr/mathfn.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

// Carries out one object line by splitting it at its first operator and then evaluating, assigning
// or declaring. cls_objline_text makes that choice; cls_assign resolves the target before it
// evaluates the right-hand side, and reports -1 when the name is unknown so that the line can be
// read as a declaration. cls_rvalue_text makes the value, calling itself through cls_arrayinit for
// array elements, and passes back an object that the caller must store or discard. Alongside the
// object it leaves cls_st.value_is_copy, which cls_assign reads to tell a fresh value from a
// reference, so nothing may change that flag in between.
constexpr prs_spec cls_expvalue_syntax{.varlist = prs_notallowed,
                                       .exp = prs_optional,
                                       .exp_kind = EXPR_KIND_ANY,
                                       .if_clause = prs_notallowed,
                                       .in_range = prs_notallowed};

namespace {

// Array initialisers nested deeper than this are refused.
constexpr int kMaxInitDepth = 64;
// Kept outside cls_arrayinit because nested initialisers come back to it through cls_rvalue_text,
// which has no depth parameter.
int init_depth = 0;

// These words send a line straight to a declaration. The match is exact, so a name such as
// "doubles" is still an ordinary reference.
bool is_typeword(const std::string& w)
{
    return w == "double" || w == "number" || w == "string" || w == "class" || w == "array" || w == "code";
}

// The left-hand side of an assignment: up to a blank, "=" or ":" outside brackets.
std::string lhs_token(const char* p, const char** after)
{
    // Blanks and operators inside an index belong to the name: "a[1 + 2] = 5" gives "a[1 + 2]",
    // with *after at the blank before "=". A stray "]" is not counted, so depth never drops below
    // zero.
    int depth = 0;
    const char* e = p;
    for (; *e; ++e) {
        if (*e == '[')
            ++depth;
        else if (*e == ']' && depth > 0)
            --depth;
        else if (depth == 0 && (*e == ' ' || *e == '\t' || *e == '=' || *e == ':'))
            break;
    }
    *after = e;
    return std::string(p, static_cast<std::size_t>(e - p));
}

// Prints the second line of a type message.
void second_line(const std::string& text) { out_err("     " + text + "\n"); }

}  // namespace

// ---- Values ---------------------------------------------------------------------------------

const char* cls_matchclose(const char* p)
{
    // Keeps one count for each kind of bracket and returns the first point where all are zero,
    // provided the character there closes the opener at p. Text that starts with no opener is
    // balanced at once and gives null, as does text that ends too early.
    const char open = *p;
    int paren = 0, bracket = 0, brace = 0, cquote = 0;
    bool dquote = false;
    for (const char* q = p; *q; ++q) {
        const char c = *q;
        if (dquote) {
            if (c == '"') {
                if (cquote > 0 && q[1] == '\'') {
                    // A plain quote ends at the closing compound quote too.
                    dquote = false;
                    --cquote;
                    ++q;
                } else {
                    dquote = false;
                }
            }
        } else if (c == '`' && q[1] == '"') {
            // Compound quotes nest, so they are counted, while a plain quote is only on or off.
            // Both marks of a pair are consumed together so that the second is not read as a quote
            // of its own.
            ++cquote;
            ++q;
        } else if (c == '"' && q[1] == '\'' && cquote > 0) {
            --cquote;
            ++q;
        } else if (c == '"') {
            dquote = true;
        } else if (c == '(') {
            ++paren;
        } else if (c == ')') {
            --paren;
        } else if (c == '[') {
            ++bracket;
        } else if (c == ']') {
            --bracket;
        } else if (c == '{') {
            ++brace;
        } else if (c == '}') {
            --brace;
        }
        if (!dquote && paren == 0 && bracket == 0 && brace == 0 && cquote == 0) {
            // The first point where everything is closed again.
            const char last = *q;
            switch (open) {
            case '"': return last == '"' && q != p ? q : nullptr;
            // The scan has stepped onto the apostrophe, so the result is the last character of the
            // two-character closer. rvalue_plain relies on this when it cuts out the contents.
            case '`': return last == '\'' ? q : nullptr;
            case '(': return last == ')' ? q : nullptr;
            case '[': return last == ']' ? q : nullptr;
            case '{': return last == '}' ? q : nullptr;
            default: return nullptr;
            }
        }
    }
    return nullptr;
}

int cls_typemismatch(int actual, int expected)
{
    err_msg(4027);
    second_line(std::string("may not assign ") + cls_typename(actual) + " to " + cls_typename(expected));
    return 4027;
}

// Supplies the value of a declaration that gives none: a missing number, an empty string, an empty
// array, or a copy of expclass for an instance. Type 0 has no default and ends as a syntax error.
int cls_defaultobj(cls_h* out, int type, cls_h expclass)
{
    *out = 0;
    switch (type) {
    case CLS_DOUBLE:
        if (int rc = cls_newdbl(out, nullptr, MATH_MISSING))
            return err_msg(rc);
        return 0;
    case CLS_STRING:
        if (int rc = cls_newstr(out, nullptr, ""))
            return err_msg(rc);
        return 0;
    case CLS_INSTANCE: return cls_copy(out, expclass, false);
    case CLS_ARRAY:
        if (int rc = cls_newarray(out, nullptr, CLS_KEYS_PER_NODE))
            return err_msg(rc);
        return 0;
    case CLS_CODE: out_err("No codes yet\n"); return RC_SYNTAX;
    default: return err_msg(RC_SYNTAX);
    }
}

int cls_expvalue(const char* text, cls_result& res, bool* numeric)
{
    // On success kind is 1 or 2. numeric is set with every number found here, which lets
    // value_object tell a missing number that was computed from one that came from a member
    // reference.
    res = cls_result{};
    *numeric = false;
    // A plain number is its own value; nothing needs compiling.
    if (lex_numform(text, nullptr) == 0 && lex_atod(text, &res.num, false) == 0 && std::isfinite(res.num) &&
        !math_ismissing(res.num)) {
        res.kind = 1;
        *numeric = true;
        return 0;
    }
    // The text is parsed with the same tokens and command record that the running command uses, so
    // both are saved first. From here to prs_spec_restore failures are carried in rc instead of
    // returning early, or the outer command would go on with this expression's record.
    tok_stateguard tokens;
    prs_specsave spec;
    prs_spec_save(spec);
    prs_spec_reset();
    tok_begin(text);
    prs_imply_equals();
    int rc = prs_standard(cls_expvalue_syntax);
    if (rc == 0)
        rc = prs_opt_check();
    if (rc == 0 && !prs_cmd.exp_given)
        rc = err_msg(4026);
    if (rc == 0) {
        expr_code& rec = prs_expcode();
        // The bounds are shared by all evaluation. They are widened to the whole dataset,
        // observations 1 to nobs, for this one expression and put back below.
        const expr_bounds_t saved = expr_bounds;
        const std::int64_t nobs = ds_nobs();
        expr_bounds.sumfirst = expr_bounds.subfirst = 1;
        expr_bounds.sumlast = expr_bounds.sublast = nobs;
        // The expression is evaluated once, for a single observation, and not over the data.
        const std::int64_t obs = prs_cmd.in_first > 0 ? prs_cmd.in_first : 1;
        if (rec.kind == EXPR_KIND_STR) {
            char buf[EXPR_STRBUF + 8] = {};
            expr_evalstr(&rec, obs, buf);
            res.kind = 2;
            res.text = buf;
        } else {
            res.kind = 1;
            res.num = expr_evalnum(&rec, obs);
            *numeric = true;
        }
        expr_bounds = saved;
    }
    prs_spec_restore(spec);
    return rc;
}

namespace {

// A number or a text made into an object by the expected type.
int value_object(const cls_result& res, bool numeric_exp, int exptype, cls_h* out)
{
    *out = 0;
    // An object made here from a bare value belongs to nobody else, so plain "=" may take it. A
    // caller that needs the earlier flag must save it first, as cls_rvalue_text does.
    cls_st.value_is_copy = true;
    int rc = 0;
    const bool num = res.kind == 1;
    // Nothing is converted to fit exptype. With no type expected, a missing number stays a number
    // when it came from an expression and becomes an empty string when it came from a reference.
    switch (exptype) {
    case 0:
        if (num && (numeric_exp || !math_ismissing(res.num)))
            rc = cls_newdbl(out, nullptr, res.num);
        else
            rc = cls_newstr(out, nullptr, num ? "" : res.text.c_str());
        break;
    // A text still becomes a string object here; check_type then refuses it with 4027 and both
    // type names.
    case CLS_DOUBLE: rc = num ? cls_newdbl(out, nullptr, res.num) : cls_newstr(out, nullptr, res.text.c_str()); break;
    case CLS_STRING:
        // A missing number is accepted as the empty string. Another number is made as a double, so
        // that check_type reports the mismatch.
        if (!num)
            rc = cls_newstr(out, nullptr, res.text.c_str());
        else if (!math_ismissing(res.num))
            rc = cls_newdbl(out, nullptr, res.num);
        else
            rc = cls_newstr(out, nullptr, "");
        break;
    case CLS_BLOB:
        // The bytes are stored as they are: the double itself, or the characters of the text
        // without a terminator.
        if (num)
            rc = cls_newblob(out, nullptr, &res.num, sizeof res.num);
        else
            rc = cls_newblob(out, nullptr, res.text.data(), res.text.size());
        break;
    // Expected types such as arrays and instances cannot be built from a bare number or text.
    default: return err_msg(4026);
    }
    return rc ? err_msg(rc) : 0;
}

// The checks of step 7; a refused object is released.
int check_type(cls_h* obj, int exptype, cls_h expclass)
{
    // The null object fits any type, which is how NULLKEY can be assigned to a typed member.
    if (!*obj)
        return 0;
    const int type = cls_typeof(*obj);
    if (!type) {
        *obj = 0;
        return err_msg(4010);
    }
    int rc = 0;
    // The class must be the very same one; an instance of a derived class is refused as well. The
    // type is tested first because only an instance is asked for its class here.
    if (exptype == CLS_INSTANCE && expclass) {
        if (type != CLS_INSTANCE || *cls_classslot(*obj) != expclass) {
            err_msg(4019);
            second_line("may not assign instances of different classes");
            rc = 4019;
        }
    }
    if (rc == 0 && exptype && type != exptype)
        rc = cls_typemismatch(type, exptype);
    // The handle is cleared after the discard so that the caller cannot use or discard it again.
    if (rc) {
        cls_discard(*obj);
        *obj = 0;
    }
    return rc;
}

// Tries a string literal, then an array initialiser, then an expression. Only the first and last
// look at exptype; an array is checked afterwards by check_type.
int rvalue_plain(const char* text, cls_h* out, int exptype)
{
    const bool cquote = text[0] == '`' && text[1] == '"';
    if (text[0] == '"' || cquote) {
        // A literal needs no compiling. In "a"+"b" the first quote closes before the end of the
        // text, so the whole goes on to cls_expvalue as an expression.
        if (const char* close = cls_matchclose(text)) {
            const std::size_t n = std::strlen(text);
            if (!close[1] || text[n - 1] == ' ') {
                // Drops one opening character for a plain quote and two for a compound one. As
                // close is on the apostrophe of a compound closer, one step back leaves out its
                // double quote too.
                const char* b = text + (cquote ? 2 : 1);
                const char* e = cquote ? close - 1 : close;
                const cls_result res{2, MATH_MISSING, std::string(b, static_cast<std::size_t>(e - b)), 0};
                return value_object(res, false, exptype, out);
            }
        }
    }
    if (text[0] == '{') {
        const char* after = nullptr;
        cls_st.value_is_copy = true;
        // The end position is not needed, because cls_arrayinit itself refuses anything but blanks
        // after the closing brace.
        return cls_arrayinit(out, text + 1, &after);
    }
    cls_result res;
    bool numeric = false;
    if (int rc = cls_expvalue(text, res, &numeric))
        return rc;
    if (res.kind == 2) {
        cls_h key = 0;
        // A text value that reads as a key stands for the object the key leads to. If cls_parsekey
        // does not accept it, it stays an ordinary string.
        if (std::strncmp(res.text.c_str(), "__key(", 6) == 0 && cls_parsekey(&key, res.text.c_str()) == 0) {
            cls_h x = key;
            int t = 0;
            cls_derefkeys(&x, &t, nullptr, nullptr);
            cls_st.value_is_copy = true;
            *out = x;
            return 0;
        }
    }
    return value_object(res, numeric, exptype, out);
}

}  // namespace

// An exptype of 0 accepts any type, and decl allows the text to be empty. Success with *out at 0
// means the null object, so callers must test the return code and not the handle.
int cls_rvalue_text(const char* text, cls_h* out, int exptype, cls_h expclass, bool decl)
{
    *out = 0;
    const char* p = cls_skipblanks(text);
    if (*p == '.') {
        const char* w = p;
        while (*w == '.')
            ++w;
        int typed = 0;
        // The character after the word must end it, so ".doublet" is still a reference. For
        // ".string.new "a"" the creator is consumed, exptype becomes string and "a" is then read
        // like any other value.
        if (std::strncmp(w, "double", 6) == 0 && (!w[6] || w[6] == '.' || w[6] == ' '))
            typed = CLS_DOUBLE;
        else if (std::strncmp(w, "string", 6) == 0 && (!w[6] || w[6] == '.' || w[6] == ' '))
            typed = CLS_STRING;
        if (typed) {
            // A creator that contradicts the target's type is refused before its argument is
            // evaluated.
            if (exptype && exptype != typed)
                return err_msg(4019);
            exptype = typed;
            w += 6;
            if (*w == '.') {
                ++w;
                std::size_t n = std::strncmp(w, "new", 3) == 0 ? 3 : std::strncmp(w, "copy", 4) == 0 ? 4 : 0;
                if (!n || (w[n] && w[n] != ' '))
                    return err_msg(RC_SYNTAX);
                w += n;
            }
            p = cls_skipblanks(w);
        }
        // A period followed by a digit begins a number: ".5" goes to the expression reader, ".x"
        // to cls_evalref.
        if (p[0] == '.' && !(p[1] >= '0' && p[1] <= '9')) {
            cls_result res;
            int type = 0;
            // Set beforehand, so that false after the call can only come from this reference.
            cls_st.value_is_copy = true;
            if (int rc = cls_evalref(p + 1, res, &type)) {
                if (res.kind == 3)
                    cls_discard(res.obj);
                return rc;
            }
            if (res.kind == 3) {
                *out = res.obj;
                return check_type(out, exptype, expclass);
            }
            // A reference that yields nothing counts as a missing number, which value_object turns
            // into an empty string when no type is expected.
            if (res.kind == 0)
                res.kind = 1;
            // value_object sets the flag to true, so what the reference left in it is kept and put
            // back.
            const bool copy_flag = cls_st.value_is_copy;
            if (int rc = value_object(res, false, exptype, out))
                return rc;
            cls_st.value_is_copy = copy_flag;
            return check_type(out, exptype, expclass);
        }
    }
    if (!*p) {
        if (!decl)
            return err_msg(4026);
        cls_st.value_is_copy = true;
        return cls_defaultobj(out, exptype, expclass);
    }
    std::string rest = p;
    // Only the bare word counts. The null object is returned without a type check and makes
    // cls_assign empty the target's slot.
    if (cls_trim(rest) == "NULLKEY") {
        cls_st.value_is_copy = true;
        return 0;
    }
    if (int rc = rvalue_plain(rest.c_str(), out, exptype))
        return rc;
    return check_type(out, exptype, expclass);
}

// The same for the unread rest of the current token line; having no rest counts as empty text.
int cls_rvalue(cls_h* out, int exptype, cls_h expclass, bool decl)
{
    const char* rest = tok_rest();
    return cls_rvalue_text(rest ? rest : "", out, exptype, expclass, decl);
}

int cls_arrayinit(cls_h* out, const char* text, const char** after)
{
    *out = 0;
    // Each level recurses through cls_rvalue_text, so the limit bounds the stack. Tested before
    // the guard exists, a refused level is never counted.
    if (init_depth >= kMaxInitDepth)
        return err_msg(4030);
    struct depth_guard {
        depth_guard() { ++init_depth; }
        ~depth_guard() { --init_depth; }
    } depth;
    cls_h arr = 0;
    if (int rc = cls_newarray(&arr, nullptr, CLS_KEYS_PER_NODE))
        return err_msg(rc);
    // Element expressions can run other object code, so the array is held while it is filled.
    // Every failure after this point must leave through fail, which releases it.
    cls_hold(arr);
    auto fail = [&](int rc) {
        cls_release(arr);
        return rc;
    };
    // Evaluating an element may overwrite the interpreter's line, and text may point into it. Both
    // are copied, the scan reads the copy, and the line is put back after each element.
    const std::string line = interp_state.line ? interp_state.line : "";
    const std::string all = text;
    std::size_t i = 0;
    int n = 0;
    bool closed = false;
    while (i <= all.size()) {
        // One element: up to "," or "}" (a quoted or bracketed one to its closer first).
        std::size_t j = i;
        while (j < all.size() && (all[j] == ' ' || all[j] == '\t'))
            ++j;
        std::string elem;
        // A quoted or bracketed element is skipped as a whole, so "a,b" is one element. Quotes are
        // kept for cls_rvalue_text but square brackets are removed: in {1,[{2,3}]} the second
        // element becomes {2,3}, a nested array.
        if (j < all.size() && (all[j] == '"' || all[j] == '`' || all[j] == '[')) {
            const char* close = cls_matchclose(all.c_str() + j);
            if (!close)
                return fail(err_msg(4030));
            const std::size_t c = static_cast<std::size_t>(close - all.c_str());
            elem = all[j] == '[' ? all.substr(j + 1, c - j - 1) : all.substr(j, c - j + 1);
            j = c + 1;
            while (j < all.size() && (all[j] == ' ' || all[j] == '\t'))
                ++j;
            if (j >= all.size() || (all[j] != ',' && all[j] != '}'))
                return fail(err_msg(4030));
        } else {
            // A bare element ends at the first comma or brace, even inside parentheses, so a call
            // with two arguments must be written in square brackets.
            const std::size_t e = all.find_first_of(",}", j);
            // Running out of separators is fine only once the brace has closed and nothing but
            // blanks remain; otherwise the initialiser is incomplete.
            if (e == std::string::npos) {
                if (closed && cls_trim(all.substr(j)).empty())
                    break;
                return fail(err_msg(4030));
            }
            elem = all.substr(j, e - j);
            j = e;
        }
        if (closed)
            return fail(err_msg(4030));  // text after the closing brace
        // Counted before the test for emptiness, so a blank element keeps its place: {1,,3} stores
        // at 0 and 2 and leaves 1 empty.
        ++n;
        elem = cls_trim(elem);
        if (!elem.empty()) {
            cls_h v = 0;
            int rc = cls_rvalue_text(elem.c_str(), &v, 0, 0, false);
            // Done before rc is looked at, so the line is restored for a failed element too.
            if (interp_state.line)
                std::snprintf(interp_state.line, interp_state.line_cap, "%s", line.c_str());
            if (rc)
                return fail(rc);
            if (v && (rc = cls_arrstore(arr, n - 1, v)) != 0)
                return fail(err_msg(rc));
        }
        if (all[j] == '}') {
            closed = true;
            *after = text + j + 1;
        }
        i = j + 1;
        // If text remains after the brace, another round runs to check that it is blank.
        if (closed && i >= all.size())
            break;
    }
    if (!closed)
        return fail(err_msg(4030));
    cls_unhold(arr);
    cls_st.value_is_copy = true;
    *out = arr;
    return 0;
}

// ---- Assignment ------------------------------------------------------------------------------

namespace {

// Stores obj into an empty element or a key that names nothing.
int assign_empty(cls_h owner, int index, cls_h obj)
{
    // An empty element is already null, so storing the null object there needs no work. A key, by
    // contrast, is set even to null.
    if (cls_typeof(owner) == CLS_ARRAY && index >= 0) {
        if (!obj)
            return 0;
        if (int rc = cls_arrstore(owner, index, obj))
            return err_msg(rc);
        return 0;
    }
    if (cls_typeof(owner) == CLS_KEY)
        return cls_keyset(owner, obj);
    cls_discard(obj);
    return err_msg(4020);
}

// The operator after the left-hand side: '=', ':' or 0 with only blanks left.
char read_operator(const char** p)
{
    const char* q = cls_skipblanks(*p);
    if (*q == '=' || *q == ':') {
        *p = q + 1;
        return *q;
    }
    *p = q;
    return 0;
}

}  // namespace

// Returns 0, an error code, or -1 when the name resolves to nothing. In that last case no message
// is printed, because cls_objline_text goes on to declare the name.
int cls_assign(const char* text)
{
    const char* after = nullptr;
    std::string lhs = lhs_token(text, &after);
    if (lhs.empty())
        return err_msg(RC_SYNTAX);
    bool byref = false;
    // "a.ref = .b" means the same as "a : .b"; the suffix is removed before the name is resolved.
    if (lhs.size() >= 4 && lhs.compare(lhs.size() - 4, 4, ".ref") == 0) {
        lhs.resize(lhs.size() - 4);
        byref = true;
    }
    if (int rc = cls_checknamelens(lhs.c_str()))
        return rc;
    // Points into lhs, so lhs must not be changed from here on.
    const char* name = lhs.c_str();
    const bool globals_only = cls_skipglobal(&name);
    cls_h owner = 0, target = 0, ctype = 0;
    int index = -1, ttype = 0;
    // Both are reports left by the walk and are cleared so that an earlier reference cannot be
    // mistaken for this one.
    cls_st.walk_rc = 0;
    cls_st.pending_key = 0;
    const void* d = cls_resolvetarget(name, &owner, &index, &target, &ttype, &ctype, globals_only);
    // Tested before the result of the walk, so that a bad index ends here and is not taken for an
    // unknown name to declare.
    if (cls_st.walk_rc)
        return err_msg(cls_st.walk_rc);
    const char* rest = after;
    // The name exists but its key names nothing. The key becomes the owner, with no type to
    // enforce.
    if (!d && cls_st.pending_key) {
        owner = cls_st.pending_key;
        index = -1;
        ttype = 0;
    } else if (!d) {
        return -1;
    }
    const char op = read_operator(&rest);
    if (!op) {
        if (*rest)
            return err_msg(RC_SYNTAX);
        return err_msg(4026);
    }
    if (op == ':')
        byref = true;

    // An empty element, or a name whose key names nothing, takes the value.
    if (ttype == 0 && (cls_typeof(owner) == CLS_KEY ||
                       (cls_typeof(owner) == CLS_ARRAY && index >= 0 && !*cls_arrslotof(owner, index)))) {
        cls_h obj = 0;
        if (int rc = cls_rvalue_text(rest, &obj, 0, 0, false))
            return rc;
        // Evaluating the right-hand side can run code that drops the owner. A handle to a freed
        // record finds nothing, so the check comes after the evaluation and before the store.
        if (!cls_rec(owner)) {
            cls_discard(obj);
            return err_msg(4028);
        }
        cls_st.value_is_copy = true;
        return assign_empty(owner, index, obj);
    }

    cls_h obj = 0;
    if (int rc = cls_rvalue_text(rest, &obj, ttype, ctype, false))
        return rc;
    if (!cls_rec(owner) || (ttype && !cls_rec(target))) {
        cls_discard(obj);
        return err_msg(4028);
    }
    // Assignment by reference replaces what the slot holds and leaves the old object's value
    // alone. A null object takes this route even with "=", as there is no value to copy.
    if (byref || !obj) {
        cls_st.value_is_copy = true;
        const int otype = cls_typeof(owner);
        if (otype == CLS_KEY && index < 0)
            return cls_keyset(owner, obj);
        if (otype == CLS_ARRAY && index >= 0) {
            if (int rc = cls_arrstore(owner, index, obj))
                return err_msg(rc);
            return 0;
        }
        cls_discard(obj);
        return err_msg(4028);
    }
    // Plain "=" refuses a value that the evaluation marked as a reference. The flag is shared, so
    // it is set back to true before leaving.
    if (!cls_st.value_is_copy) {
        out_err("= assigment of a reference is not allowed\n");
        cls_st.value_is_copy = true;
        cls_discard(obj);
        return 9999;
    }
    // Assigning an object to itself is already done. Going on could discard the target, as both
    // handles name the same record.
    if (obj == target)
        return 0;
    if (int rc = cls_rekey(obj, target)) {
        cls_discard(obj);
        return rc;
    }
    return 0;
}

// ---- Object command lines ------------------------------------------------------------------------

int cls_objline_text(const char* text)
{
    // A type word leads to a declaration, a line without an operator is evaluated, and the rest
    // are assignments. With x unknown, "x = 5" gets -1 from cls_assign and is read again from p as
    // a declaration.
    cls_log(text);
    const char* p = text;
    while (*p == '.')
        ++p;
    p = cls_skipblanks(p);
    if (!*p)
        return 0;
    const char* after = nullptr;
    const std::string first = lhs_token(p, &after);
    if (!is_typeword(first)) {
        const char* q = cls_skipblanks(after);
        if (*q != '=' && *q != ':') {
            cls_result res;
            int type = 0;
            const int rc = cls_evalref(p, res, &type);
            // No one receives the result of a bare reference, so an object it made is given up
            // here, also after an error.
            if (res.kind == 3)
                cls_discard(res.obj);
            return rc;
        }
        const int rc = cls_assign(p);
        if (rc >= 0)
            return rc;
    }
    // The declaration reads tokens from p, so the caller's token state is kept by the guard until
    // it returns.
    tok_stateguard tokens;
    tok_begin(p);
    return cls_declare_global();
}

int cls_objcmd_text(const char* text)
{
    const int rc = cls_objline_text(text);
    // Done whether or not the line succeeded, so a leftover result cannot reach a later command.
    cls_dropresult();
    return rc;
}

int cls_objline()
{
    const char* start = tok_laststart();
    // Copied because running the line may start a new token stream over the one start points into.
    const std::string text = start ? start : "";
    return cls_objline_text(text.c_str());
}
