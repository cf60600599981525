// The varlist parser: turns the variable list at the tokenizer position into
// the process-wide list of variable numbers (expanding _all, wildcard
// patterns, abbreviations and ranges, recording parenthesised groups), or
// reads a list of new variable names with optional storage types and creates
// them.  Elements with time-series operators are handed to tsops.cpp.
#include <cstring>
#include <functional>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

bool is_tok(const char* t, const char* s) { return std::strcmp(t, s) == 0; }

bool is_hidden(int v) { return std::strcmp(var_name(v), "(e)") == 0; }

int errtext_rc(const std::string& msg, int rc)
{
    err_print(msg.c_str());
    return rc;
}

// The `type` setting: float unless it holds the storage code of another type.
int default_newtype()
{
    int t = settings.type;
    if (t == DS_BYTE || t == DS_INT || t == DS_LONG || t == DS_DOUBLE)
        return t;
    return DS_FLOAT;
}

using appender = std::function<int(int)>;

// Matches a pattern with "*", "?" (and "~" read as "*") against every
// variable; calls add for each match in dataset order.
int pattern_element(const char* t, const appender& add)
{
    // `inc~` has to match exactly one variable, while `inc*` takes all that match and fails only
    // if none does.
    const bool tilde = std::strchr(t, '~') != nullptr;
    const bool wild = std::strpbrk(t, "*?") != nullptr;
    if (tilde && wild)
        return errtext_rc(std::string(t) + ":  may not combine ~ and *-or-? notation", 198);
    std::string pat = t;
    for (char& ch : pat)
        if (ch == '~')
            ch = '*';
    const int nvar = ds_nvar();
    if (tilde) {
        int found = 0;
        for (int v = 1; v <= nvar; ++v) {
            const char* nm = var_name(v);
            if (!prs_wildmatch(pat.data(), pat.size(), nm, std::strlen(nm)))
                continue;
            if (found)
                return errtext_rc(std::string(t) + " ambiguous abbreviation", 111);
            found = v;
        }
        if (!found)
            return errtext_rc(std::string("variable ") + t + " not found", 111);
        return add(found);
    }
    bool any = false;
    for (int v = 1; v <= nvar; ++v) {
        const char* nm = var_name(v);
        if (!prs_wildmatch(pat.data(), pat.size(), nm, std::strlen(nm)))
            continue;
        any = true;
        if (int rc = add(v))
            return rc;
    }
    if (!any)
        return errtext_rc(std::string("variable ") + t + " not found", 111);
    return 0;
}

// One existing-variable element without operators: _all, a pattern, or a
// name with an optional "-" range.  tok is a copy of the current token.
int plain_element(const char* tok, const appender& add)
{
    const int nvar = ds_nvar();
    if (is_tok(tok, "_all")) {
        for (int v = 1; v <= nvar; ++v)
            if (!is_hidden(v))
                if (int rc = add(v))
                    return rc;
        return 0;
    }
    char name[LEX_NAMELEN + 1];
    lex_copyn(name, tok, sizeof name);
    if (std::strpbrk(name, "*?~"))
        return pattern_element(name, add);
    int first = varname_lookup(name, 1, !settings.varabbrev);
    if (first < 0)
        return -first;
    if (int rc = add(first))
        return rc;
    const char* t = tok_next(tok_delims_varlist);
    if (!is_tok(t, "-")) {
        tok_unget();
        return 0;
    }
    char endname[LEX_NAMELEN + 1];
    lex_copyn(endname, tok_next(tok_delims_varlist), sizeof endname);
    int last = varname_lookup(endname, 1, !settings.varabbrev);
    if (last < 0)
        return -last;
    // A range follows dataset order. If b is variable 2 and e is variable 5, `b-e` gives 2, 3, 4,
    // 5 and `e-b` is an error; `b-b` is just b.
    if (last < first)
        return errtext_rc("Variables out of order", 111);
    for (int v = first + 1; v <= last; ++v)
        if (!is_hidden(v))
            if (int rc = add(v))
                return rc;
    return 0;
}

// The add function that feeds the process-wide list; prs_opt_varlist_read passes plain_element one
// of its own that fills an array. A non-zero return stops the expansion.
int append_plain(int v) { return prs_vl_append(v, nullptr); }

// One element of an existing-variable list (the current token).
int vl_element(const char* t)
{
    // A pushed-back token has no position in the text to read an operator
    // element from; it can only be a plain element.
    const char* start = tok_st.replayed ? nullptr : tok_laststart();
    // An operator element shows by "(" right after the token, as in `L(1 3).x`, or by a dot past
    // its first character, as in `L.x`.
    if (start && (tok_peekchar() == '(' || (t[0] != '\0' && std::strchr(t + 1, '.') != nullptr)))
        return prs_ts_element(start);
    std::string tok = t;
    return plain_element(tok.c_str(), append_plain);
}

// Groups become boundaries in vl_bounds. `(a b) (c)` sets entry 0 to 0, entry 1 to 2 at the first
// ")" and entry 2 to 3 at the second, so group k runs from entry k up to, not including, entry k +
// 1. In `y (a b)` the opening parenthesis sets entry 0 to 1, which leaves y in front of the
// groups.
int existing_list(const char* t)
{
    prs_cmdline& c = prs_cmd;
    bool in_group = false;
    while (!prs_is_stopword_w(t)) {
        int rc = 0;
        if (var_typecode(t) != 0 || is_tok(t, "_skip")) {
            return err_notallowed(t);
        } else if (is_tok(t, "(")) {
            if (in_group)
                return err_notallowed(t);
            in_group = true;
            if (c.vl_bounds[c.vl_ngroups] == 0)
                c.vl_bounds[c.vl_ngroups] = c.vl_count;
        } else if (is_tok(t, ")")) {
            if (!in_group)
                return err_notallowed(t);
            if (c.vl_ngroups >= 4)
                return err_msg(198);
            in_group = false;
            ++c.vl_ngroups;
            c.vl_bounds[c.vl_ngroups] = c.vl_count;
        } else {
            rc = vl_element(t);
        }
        if (rc)
            return rc;
        t = tok_next(tok_delims_varlist);
    }
    if (in_group)
        return err_msg(198);
    c.vl_bounds[c.vl_ngroups] = c.vl_count;
    tok_unget();
    // The time settings are loaded only if some element has an operator, so plain lists work in
    // data that have none.
    if (c.vl_nops > 0)
        return prs_tsset_load();
    return 0;
}

// Attaches the value label name to variables first..last.
int attach_label(int first, int last, const char* lbl)
{
    // All types are checked before a label is written, so one string variable in the range leaves
    // the labels of the whole range as they were.
    for (int v = first; v <= last; ++v)
        if (!ds_isnumtype(var_type(v)))
            return err_msg(181);
    for (int v = first; v <= last; ++v)
        lex_copyn(ds_vartab.lbl[v - 1], lbl, 33);
    return 0;
}

// One element of a new-variable list (the current token), type `type`.
int new_element(const char* t, int type)
{
    prs_cmdline& c = prs_cmd;
    // `_skip(3)` appends three entries of -1 and `_skip` one; each holds a place in the list
    // without creating a variable, so users of the list must test for -1 before they use an entry
    // as a variable number.
    if (is_tok(t, "_skip")) {
        if (!c.spec_skip)
            return err_notallowed("_skip");
        int n = 1;
        const char* n1 = tok_next(tok_delims_std);
        if (is_tok(n1, "(")) {
            std::string cnt = tok_next(tok_delims_std);
            if (lex_atoi(cnt.c_str(), &n) != 0 || n < 1)
                return err_msg(198);
            if (!is_tok(tok_next(tok_delims_std), ")"))
                return err_msg(198);
        } else {
            tok_unget();
        }
        for (int k = 0; k < n; ++k)
            if (int rc = prs_vl_append(-1, nullptr))
                return rc;
        return 0;
    }
    if (t[0] == '-')
        return err_msg(198);
    std::string first = t;
    if (int rc = var_add(first.c_str(), type))
        return rc;
    // var_add puts the new variable last, so its number is the new count of variables. Creation
    // happens while the list is read: after a later error the earlier variables are already in the
    // dataset.
    const int v1 = ds_nvar();
    if (int rc = prs_vl_append(v1, nullptr))
        return rc;
    const char* n1 = tok_next(tok_delims_std);
    if (is_tok(n1, ":")) {
        std::string lbl = tok_next(tok_delims_std);
        if (lbl.size() > 32)
            lbl.resize(32);
        if (int rc = attach_label(v1, v1, lbl.c_str()))
            return rc;
        n1 = tok_next(tok_delims_std);
    }
    if (!is_tok(n1, "-")) {
        tok_unget();
        return 0;
    }
    std::string second = tok_next(tok_delims_std);
    std::string stem1, stem2;
    long a = 0, b = 0;
    // Both names need the same stem and a rising number: `x1-x3` has stem x, a = 1 and b = 3, so
    // x2 and x3 follow the x1 created above. `x3-x1`, `x1-x1` and `x1-y3` are refused.
    if (!lex_stemnumber(first, stem1, a) || !lex_stemnumber(second, stem2, b) || stem1 != stem2 || b <= a)
        return err_msg(198);
    for (long k = a + 1; k <= b; ++k) {
        std::string nm = stem1 + std::to_string(k);
        if (int rc = var_add(nm.c_str(), type))
            return rc;
        if (int rc = prs_vl_append(ds_nvar(), nullptr))
            return rc;
    }
    const int vlast = ds_nvar();
    const char* n2 = tok_next(tok_delims_std);
    if (is_tok(n2, ":")) {
        std::string lbl = tok_next(tok_delims_std);
        if (lbl.size() > 32)
            lbl.resize(32);
        return attach_label(v1, vlast, lbl.c_str());
    }
    tok_unget();
    return 0;
}

// A storage type holds for the next element, or for all elements in the parentheses that follow
// it: in `double x y` only x is double and y has the default type, in `double(x y)` both are. cur
// goes back to deftype at the end of either.
int new_list(const char* t)
{
    const int deftype = default_newtype();
    int cur = deftype;
    bool in_group = false;
    while (!prs_is_stopword_w(t)) {
        int rc = 0;
        int code = var_typecode(t);
        if (is_tok(t, "_all")) {
            return err_notallowed("_all");
        } else if (is_tok(t, ")")) {
            if (!in_group)
                return err_notallowed(t);
            in_group = false;
            cur = deftype;
        } else if (code != 0) {
            if (in_group)
                return err_notallowed(t);
            cur = code;
            if (is_tok(tok_next(tok_delims_std), "("))
                in_group = true;
            else
                tok_unget();
        } else {
            rc = new_element(t, cur);
            if (!in_group)
                cur = deftype;
        }
        if (rc)
            return rc;
        t = tok_next(tok_delims_std);
    }
    if (in_group)
        return err_msg(198);
    tok_unget();
    return 0;
}

}  // namespace

// The capacity test leaves the last place unused: with maxmaxvar 10 the tenth element is refused,
// which agrees with prs_vl_restore, where a count of 10 is refused too. Without list storage the
// capacity is 0 and every call fails.
int prs_vl_append(int var, const prs_tsop* op)
{
    prs_cmdline& c = prs_cmd;
    const int cap = ds_vartab.vl_vr ? ds_vartab.maxmaxvar : 0;
    if (c.vl_count + 1 >= cap)
        return err_msg(103);
    const int i = c.vl_count++;
    ds_vartab.vl_vr[i] = var;
    prs_tspair pair;
    pair.basevar = var;
    prs_vl_setpair(i, pair);
    if (op)
        return prs_vl_set_tsop(*op, i);
    return 0;
}

void prs_varlist_clear()
{
    prs_cmd.vl_count = 0;
    prs_cmd.vl_nops = 0;
}

int prs_varlist()
{
    prs_cmdline& c = prs_cmd;
    c.vl_ngroups = 0;
    for (int& b : c.vl_bounds)
        b = 0;
    c.vl_nops = 0;
    const bool existing = c.spec_existing != 0;
    const char* delims = existing ? tok_delims_varlist : tok_delims_std;
    // No list given: an existing-variables list means every variable.
    auto take_all = [&]() -> int {
        // vl_given stays 0 for an implied list, which is how a handler can tell it from one the
        // user typed. A list of new variables has nothing to imply and stays empty.
        c.vl_count = 0;
        if (!existing)
            return 0;
        const int nvar = ds_nvar();
        for (int v = 1; v <= nvar; ++v)
            if (!is_hidden(v))
                if (int rc = prs_vl_append(v, nullptr))
                    return rc;
        return 0;
    };
    // "=", "," or the end next (as in `local s = ...`, run pass after pass in
    // loops): the word is a stopword, so the list is empty; the tokenizer is
    // left as reading the word and putting it back leaves it.
    const char* p = tok_peek_nonblank();
    // A required varlist takes the ordinary path, which gives the error, and so does a pushed-back
    // token, which the peek at the text would miss. `==` is no stopword, hence the test of the
    // second character.
    if (!tok_st.pending && c.spec_varlist != prs_required &&
        (p[0] == '\0' || p[0] == ',' || (p[0] == '=' && p[1] != '='))) {
        if (int rc = take_all()) {
            tok_next(delims);
            return rc;
        }
        tok_st.token[0] = p[0];
        tok_st.token[1] = '\0';
        tok_begin(p);  // the position at the word, nothing read or put back
        return 0;
    }
    const char* t = tok_next(delims);
    if (prs_is_stopword_w(t)) {
        if (int rc = take_all())
            return rc;
        if (c.spec_varlist == prs_required)
            return err_required("varlist");
        tok_unget();
        return 0;
    }
    c.vl_count = 0;
    if (c.spec_varlist == prs_notallowed)
        return err_notallowed("varlist");
    c.vl_given = 1;
    return existing ? existing_list(t) : new_list(t);
}

// Reads a varlist into the caller's array instead of the process-wide list. It ends after endch,
// which is used up, or at the end of the text, and an empty list is no error. When the array is
// full the next variable gives 103; what was read before it is still in out.
int prs_opt_varlist_read(int* out, int* count, int capacity, char endch)
{
    *count = 0;
    const char endtok[2] = {endch, '\0'};
    auto add = [&](int v) -> int {
        if (*count >= capacity)
            return err_msg(103);
        out[(*count)++] = v;
        return 0;
    };
    for (;;) {
        const char* t = tok_next(tok_delims_varlist);
        // Comes before the stopword test, so that a stopword such as "," can serve as endch.
        if (t[0] == '\0' || (endch != '\0' && is_tok(t, endtok)))
            return 0;
        if (prs_is_stopword_w(t))
            return errtext_rc(std::string(t) + " is invalid variable name", 198);
        if (var_typecode(t) != 0 || is_tok(t, "_skip"))
            return err_notallowed(t);
        if (std::strchr(t + 1, '.'))
            return err_msg(6101);
        std::string tok = t;
        if (int rc = plain_element(tok.c_str(), add))
            return rc;
    }
}

// Only checks the names and tells what was found; the caller reads them itself. The result is -1
// if _all was among them, even beside names, 0 for names alone, -2 for an empty list where
// empty_ok is set, and otherwise an error code. Callers must not take every non-zero value for an
// error.
int prs_namelist_all(int ns, bool empty_ok, bool keep_pos, const char* desc)
{
    tok_pos start;
    tok_getpos(start);
    bool all = false, names = false;
    const char* t = nullptr;
    for (;;) {
        t = tok_next(tok_delims_std);
        if (prs_is_stopword(t))
            break;
        if (is_tok(t, "_all")) {
            all = true;
            continue;
        }
        if (int rc = lex_chkname(t, true))
            return rc;
        if (!nobj_find(t, ns, nullptr))
            return errtext_rc(std::string(desc) + " " + t + " not found", 111);
        names = true;
    }
    const bool stop_left = t[0] != '\0';
    if (keep_pos) {
        tok_unget();
    } else {
        // Back to the start, so the caller can walk the names again; in this mode nothing may
        // follow them.
        tok_setpos(start);
        if (stop_left)
            return err_msg(198);
    }
    if (all)
        return -1;
    if (names)
        return 0;
    if (empty_ok)
        return -2;
    return err_required("name or _all");
}
