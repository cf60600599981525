// The PROGRAM interpreter of dialogs: a small line language that builds one
// command line from the values of a dialog's controls.  Statements append
// literal text, control values, option names and option arguments to a
// command buffer and a separate options buffer; the run joins them into
// "command, options" at the end.  Names resolve relative to the dialog
// object; only the `zanto` statement runs a command of the command language.
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dlg_private.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

constexpr int kNameMax = 169;   // longest name a statement takes
constexpr int kLineMax = 599;   // longer PROGRAM lines are cut
constexpr int kTextMax = 4999;  // texts copied by by, bysort, ifexp, optionarg
// Statement results share one int: 0 goes on, -1 ends the run with success, and positive codes are
// failures. -2 stays free for this mark because st_exit refuses negative numbers.
constexpr int kBlockEnd = -2;   // a "}" line ended the innermost block

enum ref_kind : int { T_STR = 1, T_NUM = 2, T_NOVALUE = 3 };

// The object an operand names.
struct dlgprog_ref {
    // One of ref_kind, or 0 for a class that kind_of_class does not know; lookup turns 0 into
    // error 9013.
    int kind = 0;
    int type = 0;
    cls_h h = CLS_NULL;
    std::string name;
    // Also true for a disabled object, since lookup folds the two together; hoption and hoptionarg
    // therefore test disabled instead.
    bool hidden = false;
    bool disabled = false;
};

// The state of one run (its diagnostics call it pd).
struct dlgprog_state {
    std::string cmd, opt;     // the command and options buffers
    // Points into this same object, so a copied state would still append to the buffers of its
    // source. Pass the state by reference.
    std::string* cur = &cmd;  // the buffer statements append to now
    int cmdlen = DLG_CMDLEN;
    cls_h program = CLS_NULL, dialog = CLS_NULL;
    // A statement puts the name of the offending control here; stop_rule moves it to recname if it
    // records that statement's code.
    std::string blamed;  // emptied after every statement
    int status = 0;      // the recorded failure
    std::string recname;
    int lastrc = 0;  // return code of the last `zanto` command
    int line = 0, nlines = 0;
    // xi asks for the "xi:" prefix at the end, allowxi lets varlist turn xi on by itself, and
    // inweight makes radio() groups pass over missing members.
    bool xi = false, allowxi = false, inweight = false;
    std::string text;  // the line being executed (the tokenizer reads it)
};

// ---- Operand tokens ----------------------------------------------------------------------

struct token {
    std::string text;
    bool literal = false;  // a double-quoted or compound-quoted string
    bool end = false;      // nothing left on the line
};

token next_token()
{
    // A quoted string comes back as one leading double quote and its text.
    token t;
    const char* s = tok_next(dlgprog_delims);
    t.literal = s[0] == '"';
    t.text = t.literal ? s + 1 : s;
    // An empty quoted string is an operand with no text, not the end of the line, so end also
    // needs literal to be false.
    t.end = !t.literal && t.text.empty();
    return t;
}

bool at_end() { return *tok_peek_nonblank() == '\0'; }

// ---- Messages ----------------------------------------------------------------------------

int fail(int code, const std::string& message)
{
    dlg_debug(message);
    return code;
}

int syntax_error() { return fail(9002, "program syntax error"); }
int nothing_found() { return fail(9015, "nothing found where <ename> expected"); }

int not_type(const dlgprog_ref& r, int want)
{
    return fail(9003, r.name + " not type " + (want == T_STR ? "T_STR" : "T_NUM"));
}

// ---- Values of objects -------------------------------------------------------------------

std::string classname_of(cls_h h)
{
    char buf[40] = {};
    cls_classname(h, buf);
    return buf;
}

// The class decides how a control's value is read: as a number, as text, or not at all. An
// unlisted class gives 0.
int kind_of_class(const std::string& c)
{
    static const char* const nums[] = {"d_checkbox", "d_radio", "d_spinner", "d_boolean"};
    static const char* const none[] = {"d_button", "d_groupbox", "d_frame"};
    static const char* const strs[] = {"d_text",    "d_edit",   "d_listbox", "d_combobox", "d_color",
                                       "d_varlist", "d_browse", "d_exp",     "d_string"};
    for (const char* n : nums)
        if (c == n)
            return T_NUM;
    for (const char* n : none)
        if (c == n)
            return T_NOVALUE;
    for (const char* n : strs)
        if (c == n)
            return T_STR;
    return 0;
}

std::string strvalue(cls_h h)
{
    const char* s = cls_getmemberstr(h, "value");
    return s ? s : "";
}

double numvalue(cls_h h) { return dlg_memberdbl(h, "value"); }

std::string member_text(cls_h h, const char* member)
{
    const char* s = cls_getmemberstr(h, member);
    return s ? s : "";
}

// The object's value equals its `defaultval`.
bool is_default(const dlgprog_ref& r)
{
    const cls_h d = cls_member(r.h, "defaultval");
    if (!d)
        return false;
    if (r.kind == T_STR) {
        const char* s = cls_getstr(d);
        return s && strvalue(r.h) == s;
    }
    if (r.kind == T_NUM)
        return dlg_typeof(d) == CLS_DOUBLE && cls_getdbl(d) == numvalue(r.h);
    return false;
}

// ---- Looking up names --------------------------------------------------------------------

// Resolves a name relative to the dialog.  allow_novalue: objects without a
// value may be named (the condition functions D, H and Hcc).
int lookup(dlgprog_state& pd, const std::string& written, dlgprog_ref& r, bool allow_novalue, bool report = true)
{
    std::string name = written;
    std::size_t b = 0;
    while (b < name.size() && name[b] == ' ')
        ++b;
    // Blanks and one leading dot are dropped, so " .main.x " is looked up as "main.x".
    if (b < name.size() && name[b] == '.')
        ++b;
    name = dlg_trim(std::string_view(name).substr(b));
    r = dlgprog_ref{};
    r.name = name;
    if (name.empty())
        return fail(9011, "name invalid (0 length)");
    if (static_cast<int>(name.size()) > kNameMax)
        return fail(9010, "name |" + name + "| too long");
    const cls_h h = cls_relref(pd.dialog, name.c_str());
    // report silences only the message, not the code: cond_atom and group_radio need 9016 to try
    // something else when a name is missing.
    if (!h)
        return report ? fail(9016, "object " + name + " not found") : 9016;
    r.h = h;
    r.type = dlg_ctltype(h);
    r.kind = kind_of_class(classname_of(h));
    r.disabled = dlg_memberdbl(h, "disabled") == 1;
    // Disabled implies hidden, so statements that skip hidden controls skip disabled ones with the
    // same test.
    r.hidden = dlg_memberdbl(h, "hidden") == 1 || r.disabled;
    if (r.kind == 0)
        return fail(9013, "object " + name + " not of known type");
    if (r.kind == T_NOVALUE && !allow_novalue)
        return fail(9013, "object " + name + " unable to be used in this context");
    return 0;
}

// The words inside the parentheses of or(...) or radio(...).
int group_words(std::vector<std::string>& words)
{
    if (next_token().text != "(")
        return 9008;
    for (;;) {
        const token t = next_token();
        if (t.end)
            return 9008;
        // Only an unquoted ")" closes the group; a quoted one is taken as a word. A line that ends
        // first gives 9008.
        if (!t.literal && t.text == ")")
            return 0;
        words.push_back(t.text);
    }
}

// `or(a b c)`: the first listed object that is shown and holds text.
int group_or(dlgprog_state& pd, dlgprog_ref& r)
{
    std::vector<std::string> words;
    if (group_words(words) || words.empty())
        return 9008;
    bool found = false;
    // The loop goes on after a match, so a bad name or a shown control without text later in the
    // list still fails the group.
    for (const std::string& w : words) {
        dlgprog_ref x;
        if (int rc = lookup(pd, w, x, false))
            return rc;
        // Tested before the kind, so a hidden control of the wrong kind does no harm.
        if (x.hidden)
            continue;
        if (x.kind != T_STR)
            return not_type(x, T_STR);
        const std::string v = strvalue(x.h);
        // A value of blanks alone does not count as text, and only the first match is kept.
        if (!found && v.find_first_not_of(' ') != std::string::npos) {
            r = x;
            found = true;
        }
    }
    return found ? 0 : 9008;
}

// `radio(p a b c)`: the first shown member p.a, p.b, ... whose value is 1.
int group_radio(dlgprog_state& pd, dlgprog_ref& r)
{
    std::vector<std::string> words;
    // The first word is the prefix, so at least one member name must follow it.
    if (group_words(words) || words.size() < 2)
        return 9008;
    const std::string& prefix = words[0];
    if (static_cast<int>(prefix.size()) > kNameMax)
        return 9008;
    bool found = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        // radio(main a b) looks up "main.a" and then "main.b".
        const std::string joined = prefix + "." + words[i];
        if (static_cast<int>(joined.size()) > kNameMax)
            return 9008;
        dlgprog_ref x;
        // Within a weight statement a member the dialog lacks is skipped without a message;
        // elsewhere it ends the group with 9016.
        if (int rc = lookup(pd, joined, x, false, !pd.inweight)) {
            if (rc == 9016 && pd.inweight)
                continue;
            return rc;
        }
        if (x.hidden)
            continue;
        if (x.kind != T_NUM)
            return not_type(x, T_NUM);
        if (!found && numvalue(x.h) == 1) {
            r = x;
            found = true;
        }
    }
    return found ? 0 : 9008;
}

// An object operand whose first token t has been read: a name, or an or()
// or radio() group.
int operand(dlgprog_state& pd, const token& t, dlgprog_ref& r, bool allow_novalue = false)
{
    // The words or and radio start a group only when "(" comes next; otherwise they are looked up
    // as ordinary names.
    if (!t.literal && *tok_peek_nonblank() == '(') {
        if (t.text == "or")
            return group_or(pd, r);
        if (t.text == "radio")
            return group_radio(pd, r);
    }
    return lookup(pd, t.text, r, allow_novalue);
}

// ---- Appending to the command ------------------------------------------------------------

int addtocmd(const std::string& text, dlgprog_state& pd, int lead, int trail)
{
    if (static_cast<int>(text.size()) >= pd.cmdlen) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "addtocmd: len=%d >= pd->cmdlen=%d", static_cast<int>(text.size()), pd.cmdlen);
        return fail(9004, buf);
    }
    std::string& b = *pd.cur;
    std::size_t pos = b.size();
    // Runs of blanks at the end of the buffer shrink to one, which is kept even if the caller
    // passed lead 0.
    if (pos > 0 && b[pos - 1] == ' ') {
        while (pos > 0 && b[pos - 1] == ' ')
            --pos;
        lead = 1;
    }
    std::size_t skip = 0;
    if (!text.empty() && text[0] == ' ') {
        while (skip < text.size() && text[skip] == ' ')
            ++skip;
        trail = 1;
    }
    // A command never starts with a separator blank.
    if (pos == 0)
        lead = 0;
    const std::size_t n = text.size() - skip;
    // Measured before the buffer is touched, so a failed append leaves it as it was. The limit
    // counts the current buffer alone, blanks included.
    if (static_cast<int>(n + lead + trail + pos) >= pd.cmdlen)
        return fail(9003, "resulting command too long");
    b.resize(pos);
    if (lead)
        b += ' ';
    b.append(text, skip, std::string::npos);
    if (trail)
        b += ' ';
    return 0;
}

void strip_trailing(std::string& s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
}

// A control text copied for by, bysort, ifexp and optionarg: 9004 when
// longer than the copy holds (never cut).
int copy_text(const std::string& text, dlgprog_state& pd)
{
    if (static_cast<int>(text.size()) > kTextMax) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "addtocmd: len=%d >= pd->cmdlen=%d", static_cast<int>(text.size()), pd.cmdlen);
        return fail(9004, buf);
    }
    return 0;
}

std::string format_number(const std::string& fmt, double v)
{
    char buf[128];
    nfmt_formatton(fmt.c_str(), v, buf, sizeof buf);
    // Trimming keeps padding from the format's width out of the command.
    return dlg_trim(buf);
}

bool valid_format(const std::string& fmt) { return nfmt_parse(fmt.c_str(), NFMT_ANY, nullptr) == 0; }

// ---- Statements --------------------------------------------------------------------------

int st_put(dlgprog_state& pd)
{
    tok_pos first;
    // The line is read twice: pass 1 finds errors and hidden controls, and pass 2 starts again
    // here to write. Nothing is appended unless the whole line passed the first reading.
    tok_getpos(first);
    // Pass 1: check everything without writing.
    enum { NONE, ON, HIDDEN, PROGRAM } mod = NONE;
    bool skipped = false;
    for (;;) {
        const token t = next_token();
        if (t.end)
            break;
        if (t.literal) {
            mod = NONE;
            continue;
        }
        if (t.text[0] == '%') {
            if (!valid_format(t.text))
                return fail(9014, "bad %fmt");
            continue;
        }
        if (t.text[0] == '/') {
            if (t.text == "/on")
                mod = ON;
            else if (t.text == "/hidden")
                mod = HIDDEN;
            else if (t.text == "/program")
                mod = PROGRAM;
            else {
                dlg_errline(t.text + ": invalid /cmd");
                return 9017;
            }
            continue;
        }
        if (mod == PROGRAM) {
            if (lex_chkname(t.text.c_str(), false) != 0)
                return fail(9010, "/program " + t.text + " invalid name");
        } else {
            dlgprog_ref r;
            if (int rc = operand(pd, t, r, true))
                return rc;
            // One hidden control cancels the whole statement, literals included, unless /hidden
            // stands before its name. /on gives no such exemption.
            if (mod != HIDDEN && r.hidden)
                skipped = true;
        }
        // A modifier holds for one operand, so /hidden a b still lets a hidden b cancel the line.
        mod = NONE;
    }
    // Tested after the loop, so a syntax error or an unknown name is reported even when a hidden
    // control would have cancelled the line.
    if (skipped)
        return 0;
    // Pass 2: write.
    tok_setpos(first);
    mod = NONE;
    std::string fmt;
    for (;;) {
        const token t = next_token();
        if (t.end)
            break;
        if (t.literal) {
            if (int rc = addtocmd(t.text, pd, 0, 0))
                return rc;
            mod = NONE;
            continue;
        }
        if (t.text[0] == '%') {
            fmt = t.text;
            continue;
        }
        if (t.text[0] == '/') {
            // Pass 1 refused other slash words, so whatever is left here must be /program.
            mod = t.text == "/on" ? ON : t.text == "/hidden" ? HIDDEN : PROGRAM;
            continue;
        }
        if (mod == PROGRAM) {
            std::string out;
            // Run in pass 2 alone, so a cancelled or malformed put does not start the subprogram.
            const int rc = dlg_subprogram(pd.dialog, t.text.c_str(), out, pd.blamed);
            if (rc)
                return rc;
            if (int a = addtocmd(out, pd, 0, 0))
                return a;
        } else {
            // Controls without a value are accepted as operands here but write nothing; their
            // effect is that a hidden one cancels the line in pass 1.
            dlgprog_ref r;
            if (int rc = operand(pd, t, r, true))
                return rc;
            if (mod == ON) {
                if (r.kind != T_NUM)
                    return not_type(r, T_NUM);
                const std::string alt = member_text(r.h, "altvalue");
                if (alt.empty())
                    return fail(9018, r.name + ": alt text not defined");
                // The alternative text is written when the control is 1; any other value adds
                // nothing, yet a missing text has already failed above.
                if (numvalue(r.h) == 1)
                    if (int rc = addtocmd(alt, pd, 0, 0))
                        return rc;
            } else if (r.kind == T_STR) {
                if (int rc = addtocmd(strvalue(r.h), pd, 0, 0))
                    return rc;
            } else if (r.kind == T_NUM) {
                const std::string v = format_number(fmt.empty() ? "%10.0g" : fmt, numvalue(r.h));
                if (int rc = addtocmd(v, pd, 0, 0))
                    return rc;
            }
        }
        fmt.clear();  // a format applies to the next name only
        mod = NONE;
    }
    return 0;
}

// True when any word of the text, split at the statement delimiters, begins "i.".
bool has_xi_term(const std::string& v)
{
    std::size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && std::strchr(dlgprog_delims, v[i]))
            ++i;
        // After trailing delimiters i equals v.size(), which compare accepts as an empty
        // remainder. "y i.group" matches at its second word, while "yi.group" does not.
        if (v.compare(i, 2, "i.") == 0)
            return true;
        while (i < v.size() && !std::strchr(dlgprog_delims, v[i]))
            ++i;
    }
    return false;
}

// Appends each text control as part of a variable list; [name] marks one that may be hidden or
// blank. A blank required control ends the statement at once with 101, whereas a wrong kind or a
// hidden required control is noted and the rest of the line is still processed.
int st_varlist(dlgprog_state& pd)
{
    int status = 0;
    for (;;) {
        token t = next_token();
        if (t.end)
            break;
        bool optional = false;
        if (!t.literal && t.text == "[") {
            optional = true;
            t = next_token();
            if (t.end)
                return nothing_found();
        }
        dlgprog_ref r;
        if (int rc = operand(pd, t, r))
            return rc;
        if (optional) {
            const token close = next_token();
            if (close.literal || close.text != "]")
                return fail(9005, "missing ] in varlist");
        }
        if (r.kind != T_STR) {
            dlg_debug("Non T_STR object in varlist");
            pd.blamed = r.name;
            // The loop goes on after this, so status and blamed describe the last such fault on
            // the line.
            status = 9006;
            continue;
        }
        if (r.hidden) {
            if (!optional) {
                dlg_debug("hidden object not optional in varlist");
                pd.blamed = r.name;
                status = 100;
            }
            continue;
        }
        const std::string v = strvalue(r.h);
        if (dlg_trim(v).empty()) {
            if (!optional) {
                dlg_debug("object not optional in varlist");
                pd.blamed = r.name;
                return 101;
            }
            continue;
        }
        // The text is scanned for "i." terms only after allowxi, and no longer once xi is set.
        if (pd.allowxi && !pd.xi && has_xi_term(v))
            pd.xi = true;
        if (int rc = addtocmd(v, pd, 1, 1))
            return rc;
    }
    return status;
}

// Calls f on each object operand until the line ends (f returns 0 to go
// on); 9015 when there is none.
template <class F>
int each_object(dlgprog_state& pd, F f)
{
    // Tells a line without operands, which is an error, from one whose objects all passed.
    bool any = false;
    for (;;) {
        const token t = next_token();
        if (t.end)
            break;
        any = true;
        dlgprog_ref r;
        if (int rc = operand(pd, t, r))
            return rc;
        if (int rc = f(r))
            return rc;
    }
    return any ? 0 : nothing_found();
}

int st_require(dlgprog_state& pd)
{
    return each_object(pd, [&](const dlgprog_ref& r) {
        // Hidden controls and those without text pass. Only an empty value fails, so blanks alone
        // satisfy require although varlist would refuse them.
        if (r.hidden || r.kind != T_STR || !strvalue(r.h).empty())
            return 0;
        dlg_debug("object is required");
        pd.blamed = r.name;
        return 101;
    });
}

// ifexp, by and bysort: one text control.
int st_prefixed(dlgprog_state& pd, const char* word)
{
    const token t = next_token();
    if (t.end)
        return nothing_found();
    dlgprog_ref r;
    if (int rc = operand(pd, t, r))
        return rc;
    if (!at_end())
        return syntax_error();
    if (r.kind != T_STR)
        return not_type(r, T_STR);
    const std::string v = strvalue(r.h);
    // The length is checked before visibility, so an overlong text fails even in a hidden control.
    if (int rc = copy_text(v, pd))
        return rc;
    const std::string text = dlg_trim(v);
    if (r.hidden || text.empty())
        return 0;
    // ifexp writes "if" and the text, whereas by and bysort write themselves, the text and a
    // colon: by with "foreign" gives "by foreign: ".
    const bool ifexp = std::strcmp(word, "ifexp") == 0;
    if (int rc = addtocmd(ifexp ? "if" : word, pd, 1, 1))
        return rc;
    if (ifexp)
        return addtocmd(v, pd, 1, 1);
    if (int rc = addtocmd(v, pd, 1, 0))
        return rc;
    return addtocmd(":", pd, 0, 1);
}

// Builds an "in" range from two numeric controls. 5 and 20 give "in 5/20", 5 and missing give "in
// 5", and missing and 20 give "in 20".
int st_inrange(dlgprog_state& pd)
{
    dlgprog_ref r[2];
    double v[2];
    for (int i = 0; i < 2; ++i) {
        const token t = next_token();
        if (t.end)
            return nothing_found();
        if (int rc = operand(pd, t, r[i]))
            return rc;
        if (r[i].kind != T_NUM) {
            pd.blamed = r[i].name;
            return fail(9007, "inrange control not T_NUM");
        }
        v[i] = numvalue(r[i].h);
        // A missing value means "no bound"; a number must fit an int.
        if (!ds_ismissing(v[i]) && !(v[i] >= -2147483648.0 && v[i] <= 2147483647.0)) {
            pd.blamed = r[i].name;
            return fail(200, "invalid value in inrange control");
        }
        // A hidden control counts as having no bound, but its value has already had to pass the
        // range test above.
        if (r[i].hidden)
            v[i] = DS_MISSING;
    }
    if (!at_end())
        return syntax_error();
    double lo = v[0], hi = v[1];
    if (ds_ismissing(lo) && ds_ismissing(hi))
        return 0;
    // From 1 to the number of observations is the whole dataset, so no qualifier is written.
    if (lo == 1 && hi == ds_nobs())
        return 0;
    // A lone upper bound moves to lo, so that the formatting below has to deal with only one
    // missing side.
    if (ds_ismissing(lo)) {
        lo = hi;
        hi = DS_MISSING;
    }
    // Equal bounds collapse to one number: 7 and 7 give "in 7", not "in 7/7".
    if (hi == lo)
        hi = DS_MISSING;
    char buf[64];
    if (ds_ismissing(hi))
        std::snprintf(buf, sizeof buf, "in %d", static_cast<int>(lo));
    else
        std::snprintf(buf, sizeof buf, "in %d/%d", static_cast<int>(lo), static_cast<int>(hi));
    return addtocmd(buf, pd, 1, 1);
}

struct weight_flag {
    dlgprog_state& pd;
    explicit weight_flag(dlgprog_state& p) : pd(p) { pd.inweight = true; }
    // Clearing the mark in the destructor covers the early returns too; left set, it would make
    // later radio() groups skip missing members in silence.
    ~weight_flag() { pd.inweight = false; }
};

int st_weight(dlgprog_state& pd)
{
    // The first operand supplies the weight type through its altvalue, the second the expression
    // as text.
    dlgprog_ref r[2];
    {
        weight_flag flag(pd);
        for (auto& x : r) {
            const token t = next_token();
            if (t.end)
                return nothing_found();
            if (int rc = operand(pd, t, x))
                return rc;
        }
    }
    if (!at_end())
        return syntax_error();
    if (r[0].hidden || r[1].hidden)
        return 0;
    if (r[1].kind != T_STR)
        return not_type(r[1], T_STR);
    const std::string type = member_text(r[0].h, "altvalue");
    // The altvalue "NONE", or a blank one, means no weight was chosen, so nothing is written.
    if (type == "NONE" || dlg_trim(type).empty())
        return 0;
    // Type "fweight" and expression "pop" give "[fweight=pop] ". Each piece is added only if the
    // ones before it fitted.
    int rc = addtocmd("[", pd, 1, 0);
    if (!rc)
        rc = addtocmd(type, pd, 0, 0);
    if (!rc)
        rc = addtocmd("=", pd, 0, 0);
    if (!rc)
        rc = addtocmd(strvalue(r[1].h), pd, 0, 0);
    if (!rc)
        rc = addtocmd("]", pd, 0, 1);
    return rc;
}

// option (hidden objects passed over) and hoption (disabled ones only).
int st_option(dlgprog_state& pd, bool h)
{
    for (;;) {
        const token t = next_token();
        if (t.end)
            return 0;
        dlgprog_ref r;
        if (int rc = operand(pd, t, r))
            return rc;
        if (r.kind != T_NUM)
            return not_type(r, T_NUM);
        // option skips hidden and disabled controls; hoption skips disabled ones alone, so a
        // control that is merely hidden still contributes.
        if (h ? r.disabled : r.hidden)
            continue;
        const std::string alt = member_text(r.h, "altvalue");
        // A missing alternative text is an error even when the control is off, because it is
        // checked before the value.
        if (alt.empty())
            return fail(9018, r.name + ": alt text not defined");
        // Only a value of 1 writes the option; "NONE" lets a radio button stand for no option at
        // all.
        if (numvalue(r.h) == 1 && alt != "NONE")
            if (int rc = addtocmd(alt, pd, 1, 1))
                return rc;
    }
}

std::string quoted(const std::string& s)
{
    // Text holding a double quote needs compound quotes, since a plain pair would end at the inner
    // quote: a"b becomes `"a"b"'.
    if (s.find('"') != std::string::npos)
        return "`\"" + s + "\"'";
    return "\"" + s + "\"";
}

int st_optionarg(dlgprog_state& pd, bool h)
{
    for (;;) {
        token t = next_token();
        if (t.end)
            return 0;
        bool hidedefault = false;
        std::string fmt, prefix;
        // Collects the modifiers before one operand; the variables are declared inside the outer
        // loop, so nothing carries over to the next operand.
        while (!t.literal && (t.text[0] == '/' || t.text[0] == '%')) {
            if (t.text == "/hidedefault") {
                hidedefault = true;
            } else if (t.text[0] == '%') {
                // A format and a quoting prefix exclude each other and neither may repeat: the
                // first applies to numbers, the second to text. /hidedefault may stand beside
                // either.
                if (!fmt.empty() || !prefix.empty())
                    return fail(9021, "%fmt following /prefix or %fmt not allowed");
                if (!valid_format(t.text))
                    return fail(9014, "bad %fmt");
                fmt = t.text;
            } else if (t.text == "/asis" || t.text == "/quoted" || t.text == "/oquoted") {
                if (!fmt.empty() || !prefix.empty())
                    return fail(9019, "multiple /prefixes on -optionarg- not allowed");
                prefix = t.text;
            } else {
                return fail(9020, "invalid /prefix " + t.text);
            }
            t = next_token();
            if (t.end)
                return nothing_found();
        }
        dlgprog_ref r;
        if (int rc = operand(pd, t, r))
            return rc;
        // Skipping comes before the kind checks, so a hidden control does not fail for a modifier
        // that does not suit it.
        if (h ? r.disabled : r.hidden)
            continue;
        if (!fmt.empty() && r.kind != T_NUM)
            return not_type(r, T_NUM);
        if (!prefix.empty() && r.kind != T_STR)
            return not_type(r, T_STR);
        if (r.kind != T_STR && r.kind != T_NUM)
            return not_type(r, T_STR);
        if (hidedefault && is_default(r))
            continue;
        std::string v;
        if (r.kind == T_NUM) {
            v = format_number(fmt.empty() ? "%9.0g" : fmt, numvalue(r.h));
        } else {
            const std::string raw = strvalue(r.h);
            if (int rc = copy_text(raw, pd))
                return rc;
            v = dlg_trim(raw);
            // /quoted quotes any text that is not blank. /oquoted does so only if a blank or a
            // quote occurs in it, so "abc" stays bare and "a b" is quoted.
            if (prefix == "/quoted" && !v.empty())
                v = quoted(v);
            else if (prefix == "/oquoted" && v.find_first_of("\" ") != std::string::npos)
                v = quoted(v);
        }
        // An empty argument drops the whole option, before its altvalue is even looked at.
        if (v.empty())
            continue;
        const std::string alt = member_text(r.h, "altvalue");
        if (alt.empty())
            return fail(9018, r.name + ": alt text not defined");
        // An altvalue of "title" with the text My plot under /quoted gives title("My plot") and a
        // trailing blank.
        int rc = addtocmd(alt, pd, 1, 0);
        if (!rc)
            rc = addtocmd("(", pd, 0, 0);
        if (!rc)
            rc = addtocmd(v, pd, 0, 0);
        if (!rc)
            rc = addtocmd(")", pd, 0, 1);
        if (rc)
            return rc;
    }
}

int st_clear(dlgprog_state& pd)
{
    const token t = next_token();
    // A bare clear empties both buffers but leaves the current one selected, so it does not end a
    // beginoptions section.
    if (t.end) {
        pd.cmd.clear();
        pd.opt.clear();
        return 0;
    }
    std::string* which = t.text == "cmdstring"   ? &pd.cmd
                         : t.text == "optstring" ? &pd.opt
                         : t.text == "curstring" ? pd.cur
                                                 : nullptr;
    if (!which || t.literal)
        return 9002;
    if (!at_end())
        return syntax_error();
    which->clear();
    return 0;
}

// Asks before an existing file is overwritten. The name is completed in a local copy, so the
// control keeps the text it had.
int st_repfile(dlgprog_state& pd)
{
    return each_object(pd, [&](const dlgprog_ref& r) {
        if (r.hidden)
            return 0;
        if (r.kind != T_STR) {
            pd.blamed = r.name;
            return fail(9006, "Non T_STR object in repfile");
        }
        std::string file = strvalue(r.h);
        if (file.empty())
            return 0;
        if (file.size() > 498)
            file.resize(498);
        // A dot anywhere in the text, directories included, counts as an extension. Otherwise
        // "out" with a `defext` of "txt" is tested as "out.txt".
        if (file.find('.') == std::string::npos) {
            if (const cls_h ext = cls_member(r.h, "defext")) {
                const char* e = cls_getstr(ext);
                file += ".";
                file += e ? e : "";
            } else {
                dlg_debug("object " + r.name + ".defext" + " not found");
            }
        }
        if (plat_exists(file.c_str())) {
            const std::string l1 = file + " already exists.";
            // Only an answer of 0 lets the run go on; any other one blames this control and stops
            // with 9022.
            if (win_msgbox(3, l1.c_str(), "Do you want to replace it?") != 0) {
                pd.blamed = r.name;
                return fail(9022, "file already exists");
            }
        }
        return 0;
    });
}

// Restores what a `zanto` command may change, on every path: what any
// nested command may change, and the busy and stop marks and the current
// class object.
struct zanto_guard {
    // Declared first, so it is constructed before the marks below are saved and destroyed after
    // the destructor body has put them back.
    prog_nested_command nested;
    bool busy = interp_state.busy;
    bool stop = interp_state.stop_request;
    cls_h current = cls_current();
    zanto_guard() = default;
    ~zanto_guard()
    {
        interp_state.busy = busy;
        interp_state.stop_request = stop;
        cls_setcurrent(current);
    }
    // Copying is ruled out because a second object would restore the marks a second time.
    zanto_guard(const zanto_guard&) = delete;
    zanto_guard& operator=(const zanto_guard&) = delete;
};

int finish_xi(dlgprog_state& pd);
int finish_options(dlgprog_state& pd);
int stop_rule(dlgprog_state& pd, int s);

// Completes the command built so far, runs it and empties the buffers, so that one program can
// build and run several commands in turn.
int st_zanto(dlgprog_state& pd)
{
    // One word after `zanto` is accepted and otherwise ignored; a second one is a syntax error.
    if (!next_token().end && !at_end())
        return syntax_error();
    // The finishing steps append through cur, which may still point to the options buffer.
    pd.cur = &pd.cmd;
    // The finishing steps' failures are recorded, but the statement goes on.
    if (pd.xi)
        stop_rule(pd, finish_xi(pd));
    if (!pd.opt.empty())
        stop_rule(pd, finish_options(pd));
    strip_trailing(pd.cmd);
    // A running command may not be interrupted by another: the statement fails with 9023 and the
    // buffers keep their text.
    if (interp_state.busy) {
        win_msgbox(0, "You can't do that right now.", "Zanto is busy.  Wait until Zanto",
                   "is through with the current command.");
        return 9023;
    }
    {
        zanto_guard saved;
        // Set for the length of the command, so a `zanto` statement reached meanwhile is refused
        // by the test above.
        interp_state.busy = true;
        prog_setline(pd.cmd.c_str());
        prog_take_cmdword();
        // The command's return code is kept for `if _rc` and not returned, so a failing command
        // does not stop the program.
        pd.lastrc = prog_dispatch();
        out_flush();
    }
    pd.cmd.clear();
    pd.opt.clear();
    pd.cur = &pd.cmd;
    pd.xi = pd.allowxi = false;
    return 0;
}

int st_stopbox(dlgprog_state&)
{
    // In batch mode a message is printed instead and the run goes on, as there is no one to answer
    // a box.
    if (interp_state.batch) {
        // The box's text is not read: nothing is shown.
        out_classguard guard(OUT_TEXT);
        err_msg(8002);
        return 0;
    }
    const int rc = win_stopbox(0);
    // These two codes are reported as a syntax error; any other nonzero result stops the run with
    // 9998.
    if (rc == 198 || rc == 101)
        return syntax_error();
    return rc == 0 ? 0 : 9998;
}

// A bare exit and exit 0 both give -1, which stop_rule turns into a successful end, while exit 5
// ends the run with status 5.
int st_exit(dlgprog_state&)
{
    const token t = next_token();
    if (t.end)
        return -1;
    int n = 0;
    if (t.literal || lex_atoi(t.text.c_str(), &n) != 0)
        return 9002;
    if (!at_end())
        return syntax_error();
    if (n < 0)  // not a status a run may end with
        return syntax_error();
    return n == 0 ? -1 : n;
}

bool no_operand() { return at_end(); }

int dlgprog_if(bool exec, dlgprog_state& pd);
int dlgprog_cond(dlgprog_state& pd, std::string_view span, bool& result);

// Executes line pd.line.  exec: false inside a block whose condition is
// false; inblock: the line lies inside a block.
int dlgprog_stmt(bool exec, dlgprog_state& pd, bool inblock)
{
    const cls_h el = cls_arrelem(pd.program, pd.line);
    const char* s = el ? cls_getstr(el) : nullptr;
    // An element that is absent or holds no string is executed as an empty line.
    pd.text = s ? s : "";
    if (static_cast<int>(pd.text.size()) > kLineMax)
        pd.text.resize(kLineMax);
    dlg_trace(">> " + pd.text);
    tok_begin(pd.text.c_str());
    const token t = next_token();
    if (t.end)
        return 0;
    // Tested before exec, so that a skipped block finds its end too. Whatever follows the brace on
    // the line is not read.
    if (inblock && !t.literal && t.text[0] == '}')
        return kBlockEnd;
    // In a skipped block only nested ifs are followed; without that, the "}" of an inner block
    // would be taken for the end of the outer one.
    if (!exec)
        return !t.literal && t.text == "if" ? dlgprog_if(false, pd) : 0;
    if (!t.literal && t.text[0] == '*')
        return 0;
    // A quoted first word becomes an empty name and falls through to "invalid cmd", so "put" in
    // quotes is not a statement.
    const std::string& w = t.literal ? std::string() : t.text;
    if (w == "put")
        return st_put(pd);
    if (w == "varlist")
        return st_varlist(pd);
    if (w == "require")
        return st_require(pd);
    if (w == "ifexp" || w == "by" || w == "bysort")
        return st_prefixed(pd, w.c_str());
    if (w == "inrange")
        return st_inrange(pd);
    if (w == "weight")
        return st_weight(pd);
    if (w == "option" || w == "hoption")
        return st_option(pd, w[0] == 'h');
    if (w == "optionarg" || w == "hoptionarg")
        return st_optionarg(pd, w[0] == 'h');
    if (w == "beginoptions") {
        if (!no_operand())
            return syntax_error();
        // The current buffer itself serves as the nesting mark, which is why only one level is
        // possible.
        if (pd.cur == &pd.opt)
            return fail(9011, "beginoptions cannot be nested");
        pd.cur = &pd.opt;
        return 0;
    }
    if (w == "endoptions") {
        if (!no_operand())
            return syntax_error();
        if (pd.cur == &pd.cmd)
            return fail(9012, "too many endoptions");
        pd.cur = &pd.cmd;
        return 0;
    }
    if (w == "xi" || w == "allowxi") {
        if (!no_operand())
            return syntax_error();
        (w == "xi" ? pd.xi : pd.allowxi) = true;
        return 0;
    }
    if (w == "clear")
        return st_clear(pd);
    if (w == "repfile")
        return st_repfile(pd);
    if (w == "if")
        return dlgprog_if(true, pd);
    if (w == "call") {
        const std::string action = tok_rest();
        ctl_info dialog;
        dialog.rck = pd.dialog;
        // The rest of the line is passed as a message to the dialog itself; a false answer becomes
        // error 9997.
        return handle_message(dialog, action.c_str()) ? 0 : 9997;
    }
    if (w == "zanto")
        return st_zanto(pd);
    if (w == "stopbox")
        return st_stopbox(pd);
    if (w == "exit")
        return st_exit(pd);
    return fail(9001, "invalid cmd");
}

// ---- if blocks and conditions ------------------------------------------------------------

// The index of the ")" matching the "(" at i, or npos; quoted text is skipped.
std::size_t matching_paren(std::string_view s, std::size_t i)
{
    int depth = 0;
    bool quote = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"')
            quote = !quote;
        else if (quote)
            continue;
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return i;
    }
    return std::string_view::npos;
}

// The first c outside parentheses and quotes, or npos.
std::size_t find_outside(std::string_view s, char c)
{
    int depth = 0;
    bool quote = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char x = s[i];
        if (x == '"')
            quote = !quote;
        else if (quote)
            continue;
        else if (x == '(')
            ++depth;
        else if (x == ')')
            --depth;
        else if (x == c && depth == 0)
            return i;
    }
    return std::string_view::npos;
}

// Evaluates a condition without operators: _rc, a control, or object.member. Text is true when not
// empty, a number when neither zero nor missing, and a control without a value is false.
int cond_atom(dlgprog_state& pd, const std::string& atom, bool& result)
{
    result = false;
    if (atom == "_rc") {
        result = pd.lastrc != 0;
        return 0;
    }
    if (static_cast<int>(atom.size()) > kNameMax)
        return fail(9008, "name " + atom + " too long");
    // A name of a control is evaluated as the control; anything else (a
    // member such as value or equals()) is object.member.
    dlgprog_ref r;
    const cls_h whole = cls_relref(pd.dialog, atom.c_str());
    // A name that resolves to something other than an instance, such as a plain member, is treated
    // as not found so that the object.member path takes it.
    const int rc = whole && dlg_typeof(whole) != CLS_INSTANCE ? 9016 : lookup(pd, atom, r, true, false);
    if (rc == 0) {
        if (r.kind == T_STR)
            result = !strvalue(r.h).empty();
        else if (r.kind == T_NUM)
            result = numvalue(r.h) != 0 && !ds_ismissing(numvalue(r.h));
        return 0;
    }
    if (rc != 9016)
        return rc;
    // object.member: split at the last "." outside a quoted literal.
    std::size_t dot = std::string::npos;
    bool quote = false;
    for (std::size_t i = 0; i < atom.size(); ++i) {
        if (atom[i] == '"')
            quote = !quote;
        else if (!quote && atom[i] == '.')
            dot = i;
    }
    if (dot == std::string::npos)
        return fail(9016, "object " + atom + " not found");
    const std::string object = atom.substr(0, dot), member = atom.substr(dot + 1);
    dlgprog_ref o;
    if (int orc = lookup(pd, object, o, true))
        return orc;
    // x.value means the same as x, so the object part is simply evaluated again by itself.
    if (member == "value")
        return cond_atom(pd, object, result);
    if (member.compare(0, 7, "equals(") == 0) {
        if (member.back() != ')') {
            dlg_errline("Parenthesis do not balance");
            return 198;
        }
        // Seven characters go for "equals(" and one for ")": equals("ab") has 12, which leaves the
        // four of the quoted literal.
        const std::string lit = member.substr(7, member.size() - 8);
        if (lit.empty() || lit[0] != '"') {
            dlg_errline("String literal not quoted");
            return 198;
        }
        if (lit.size() < 2 || lit.back() != '"') {
            dlg_errline("Quotes do not match");
            return 198;
        }
        result = strvalue(o.h) == lit.substr(1, lit.size() - 2);
        return 0;
    }
    return fail(198, member + " Invalid dialog member program");
}

// Splits a condition recursively: outer parentheses first, then | and &, then negation, then the
// functions, and last cond_atom. Errors come back as codes and leave result false.
int dlgprog_cond(dlgprog_state& pd, std::string_view span, bool& result)
{
    result = false;
    const std::string s = dlg_trim(span);
    if (s.empty())
        return 9008;
    // Stripped only if the first parenthesis closes at the very end; "(a) & (b)" must stay whole
    // or it would be cut to "a) & (b".
    if (s[0] == '(' && matching_paren(s, 0) == s.size() - 1)
        return dlgprog_cond(pd, std::string_view(s).substr(1, s.size() - 2), result);
    // Splitting at | first makes it bind loosest: a | b & c is read as a | (b & c). A doubled
    // operator leaves an empty side, which fails with 9008.
    for (char op : {'|', '&'}) {
        const std::size_t at = find_outside(s, op);
        if (at == std::string::npos)
            continue;
        bool a = false, b = false;
        // Both sides are evaluated even when the first decides the result, so an error on the
        // right is not hidden; if both fail, the left code is returned.
        const int ra = dlgprog_cond(pd, std::string_view(s).substr(0, at), a);
        const int rb = dlgprog_cond(pd, std::string_view(s).substr(at + 1), b);
        if (ra || rb)
            return ra ? ra : rb;
        result = op == '|' ? (a || b) : (a && b);
        return 0;
    }
    // Reached when no operator is left outside parentheses, so !a & b negates a alone.
    if (s[0] == '!' || s[0] == '~') {
        bool a = false;
        if (int rc = dlgprog_cond(pd, std::string_view(s).substr(1), a))
            return rc;
        result = !a;
        return 0;
    }
    const std::size_t open = s.find('(');
    if (open != std::string::npos && open > 0) {
        bool letters = true;
        // Only letters before "(" make a function call. In main.f.equals("x") the dots rule that
        // out, and the text goes on to cond_atom.
        for (std::size_t i = 0; i < open; ++i)
            letters = letters && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z'));
        if (letters) {
            const std::string fn = s.substr(0, open);
            // For H(main.x), open is 1 and the length 9, so six characters from index 2 give
            // "main.x".
            const std::string name = s.substr(open + 1, s.size() - open - 2);
            const bool novalue_ok = fn == "D" || fn == "H" || fn == "Hcc";
            if (!novalue_ok && fn != "default")
                return fail(9008, fn + "() unrecognized");
            dlgprog_ref r;
            if (int rc = lookup(pd, name, r, novalue_ok))
                return rc;
            if (fn == "D")
                result = r.disabled;
            else if (fn == "H")
                result = r.hidden;
            else if (fn == "Hcc")
                result = strvalue(r.h) == "custom color";
            else
                result = !r.hidden && is_default(r);
            return 0;
        }
    }
    return cond_atom(pd, s, result);
}

// Evaluates the condition and then executes the lines of the block itself, up to its "}". It
// advances pd.line as it goes, so the caller's loop resumes after the block.
int dlgprog_if(bool exec, dlgprog_state& pd)
{
    const std::string rest = tok_rest();
    std::size_t b = rest.find_first_not_of(' ');
    if (b == std::string::npos)
        return fail(9008, "expression error");
    std::size_t end;  // the condition is rest[b, end)
    // A condition that opens with a parenthesis ends at the matching one, so "(a) & (b) {" is
    // refused, and a combined condition needs parentheses around the whole.
    if (rest[b] == '(') {
        const std::size_t close = matching_paren(rest, b);
        if (close == std::string::npos || rest.find_first_not_of(' ', close + 1) == std::string::npos)
            return fail(9008, "expression error");
        end = close + 1;
    } else {
        // Without parentheses the last character that is not blank is taken as the start of the
        // brace, and what precedes it is the condition.
        end = rest.size() - 1;
        while (end > b && rest[end] == ' ')
            --end;
    }
    const std::string cond = rest.substr(b, end - b);
    const std::string after = rest.substr(end);
    // The tokenizer now reads what follows the condition, which must be a lone "{".
    tok_begin(after.c_str());
    const token brace = next_token();
    if (brace.literal || brace.text != "{")
        return fail(9008, "expression error");
    if (!at_end())
        return syntax_error();
    bool result = false;
    const int rc = dlgprog_cond(pd, cond, result);
    if (rc) {
        // A skipped block still has its condition checked, but an object that does not exist is
        // tolerated there. Code 198 passes through unchanged, and other errors become 9008.
        if (!exec && rc == 9016)
            result = false;
        else if (rc == 198)
            return rc;
        else
            return fail(9008, "expression error");
    }
    const bool run = exec && result;
    for (;;) {
        if (++pd.line >= pd.nlines)
            return fail(9009, "unexpected end-of-lines");
        const int s = dlgprog_stmt(run, pd, true);
        if (s == kBlockEnd)
            return 0;
        // Any other nonzero result, -1 from exit included, leaves through the enclosing blocks and
        // reaches stop_rule.
        if (s != 0)
            return s;
    }
}

// ---- The run -----------------------------------------------------------------------------

// The stop rule: true when the run stops.
int stop_rule(dlgprog_state& pd, int s)
{
    if (s == 0) {
        pd.blamed.clear();
        return 0;
    }
    // exit with success wipes out a failure recorded earlier, for example by the finishing steps
    // of a `zanto` statement.
    if (s == -1) {
        pd.status = 0;
    } else if (pd.status == 0 || s >= 9000) {
        // The first failure is kept unless a later one is 9000 or above: after 9003, a status of 5
        // changes nothing but 9023 replaces it.
        pd.status = s;
        pd.recname = pd.blamed;
    }
    pd.blamed.clear();
    return 1;
}

// Rebuilds the command behind the prefix: "regress y i.x" becomes "xi: regress y i.x". The caller
// must have pointed cur at the command buffer.
int finish_xi(dlgprog_state& pd)
{
    const std::string saved = pd.cmd;
    pd.cmd = "xi:";
    return addtocmd(saved, pd, 1, 0);
}

int finish_options(dlgprog_state& pd)
{
    // Stripped first so that the comma touches the command: "regress y " and "noconstant" give
    // "regress y, noconstant".
    strip_trailing(pd.cmd);
    if (int rc = addtocmd(",", pd, 0, 1))
        return rc;
    return addtocmd(pd.opt, pd, 1, 0);
}

int dlgprog_exec(dlgprog_state& pd, std::string& blamed)
{
    pd.nlines = cls_arrmaxindex(pd.program) + 1;
    // An empty or negative count makes the run do nothing and end with status 0.
    if (pd.nlines < 0)
        pd.nlines = 0;
    // dlgprog_if moves the same counter to the line of the closing brace, and this increment steps
    // past it.
    for (pd.line = 0; pd.line < pd.nlines; ++pd.line) {
        if (stop_rule(pd, dlgprog_stmt(true, pd, false))) {
            blamed = pd.recname;
            return pd.status;
        }
    }
    // A program may end without endoptions; the finishing steps would then append to the options
    // buffer instead of the command.
    pd.cur = &pd.cmd;
    if (pd.xi && stop_rule(pd, finish_xi(pd))) {
        blamed = pd.recname;
        return pd.status;
    }
    if (!pd.opt.empty() && stop_rule(pd, finish_options(pd))) {
        blamed = pd.recname;
        return pd.status;
    }
    strip_trailing(pd.cmd);
    blamed = pd.recname;
    // May be nonzero though the last line was reached, since a `zanto` statement records failures
    // of its finishing steps and goes on.
    return pd.status;
}

}  // namespace

int dlgprog_run(std::string& out, int size, cls_h program, cls_h dialog, std::string& blamed)
{
    // Each statement points the tokenizer at its own line, so the guard is set up before the first
    // one and spans the whole run.
    tok_stateguard tokens;
    dlgprog_state pd;
    // The caller's size can lower the length limit but not raise it above DLG_CMDLEN.
    pd.cmdlen = size < DLG_CMDLEN ? size : DLG_CMDLEN;
    pd.program = dlg_deref(program);
    pd.dialog = dlg_deref(dialog);
    blamed.clear();
    const int status = dlgprog_exec(pd, blamed);
    // Filled on failure too, with whatever had been built by then, so callers have to look at the
    // status before using it.
    out = pd.cmd;
    strip_trailing(out);
    return status;
}
