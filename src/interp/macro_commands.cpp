// The macro commands: local, global, c_local and macro (define, dir, list,
// drop, shift); tempvar, tempname and tempfile; args; gettoken.  They work
// through the macro store; the line has already been macro-expanded.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "args_internal.h"
#include "commands.h"
#include "zanto/platform/break.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

// Parses the commands that define macros or split arguments, and stores the results. Words are
// pulled one by one from a shared tokenizer position, so the order of the reads is the grammar,
// and code that must tokenize or parse another text saves that state and puts it back. A local is
// kept under its name with a leading underscore (x as _x), which is why global names may not begin
// with one. The definition commands share mac_define, where a kind number selects the destination;
// gettoken works on a copy of its source macro. Long texts pass through scratch buffers that a
// mark releases on return.
constexpr prs_spec define_expression_syntax{
    .varlist = prs_notallowed, .exp = prs_required, .exp_kind = EXPR_KIND_ANY, .if_clause = prs_notallowed};
constexpr prs_spec gettoken_syntax{
    .varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

// ---- helpers shared by the argument-handling files ---------------------------


std::string args_trim(const std::string& s)
{
    // Blanks alone are trimmed, not tabs. An all-blank string must return early, because substr
    // from npos would throw. For two blanks, "a b" and one blank, b is 2 and the last position 4,
    // so three characters are kept.
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

int args_setlocal(const char* name, const char* text)
{
    // Positional argument 1 is thus stored as _1, the form that macro shift and args look up.
    std::string stored = "_";
    stored += name;
    return mac_set(stored.c_str(), text);
}

int args_run_on(const char* text, int (*handler)(int), int arg)
{
    // Lets a handler parse another text while the caller is still in the middle of its own line.
    // The tokenizer position, the parse specification and the option list are all replaced, so all
    // three are saved here and put back after the handler returns, whatever code it gives.
    tok_stateguard keep_tok;
    prs_specsave saved;
    prs_spec_save(saved);
    const prs_optlist opts = prs_cmd.opts;
    prs_spec_reset_bytes();
    prs_cmd.opts = prs_optlist{};
    tok_begin(text);
    const int rc = handler(arg);
    prs_cmd.opts = opts;
    prs_spec_restore(saved);
    return rc;
}

namespace {

bool is_tok(const char* t, const char* s) { return std::strcmp(t, s) == 0; }

// ---- A. the definition routine --------------------------------------------------

// Drops name for a definition kind (nothing after the name).
int define_drop(int kind, const std::string& name, const std::string& stored)
{
    // Kinds 6 and 7 store an empty text where the others remove the entry. The result kinds 4 to 6
    // use the plain name; the macro store uses the stored form with its underscore.
    switch (kind) {
    case 4: res_ret_drop(name.c_str()); return 0;
    case 5: res_e_drop(name.c_str()); return 0;
    case 6: return res_s_macro(name.c_str(), "");
    case 7: return mac_set_caller(stored.c_str(), "");
    default: mac_drop(stored.c_str()); return 0;
    }
}

// text: n characters and a terminator.
int define_store(int kind, const std::string& name, const std::string& stored, const char* text, std::size_t n)
{
    // Only the default case uses n, which spares measuring the text again; the other kinds read up
    // to the terminator, so text must have one.
    switch (kind) {
    case 4: return res_ret_macro(name.c_str(), text);
    case 5: return res_e_setmacro(name.c_str(), text);
    case 6: return res_s_macro(name.c_str(), text);
    case 7: return mac_set_caller(stored.c_str(), text);
    default: return mac_setlen(stored.c_str(), text, n);
    }
}

// "= exp": evaluated at the first observation of the range; leading blanks of
// the result are removed, a number has a period as decimal point.  A number's
// usual text is written to num (64 bytes) with its length in *numlen, sparing
// a copy; any other result goes to text.
int define_expression(std::string& text, char* num, std::size_t* numlen)
{
    // This parse is nested in that of the defining command, so the specification is saved and
    // reset first. There is a single exit, which restores it on failure too.
    prs_specsave saved;
    prs_spec_save(saved);
    prs_spec_reset_bytes();
    int rc = prs_standard(define_expression_syntax);
    if (rc == 0) {
        expr_code& rec = prs_expcode();
        if (rec.kind == 1) {
            std::vector<char> buf(EXPR_STRBUF + 16, '\0');
            expr_evalstr(&rec, prs_cmd.in_first, buf.data());
            text = lex_skipblanks(buf.data());
        } else {
            const double v = expr_evalnum(&rec, prs_cmd.in_first);
            char buf[64];
            // From version 220 on the number goes straight to num and text stays empty; a set
            // *numlen tells the caller which of the two to store. Older versions keep the shorter
            // %10.0g form.
            if (interp_state.version >= 220) {
                *numlen = mac_fmtnumlen(v, num);  // "%18.0g" without the padding
            } else {
                nfmt_periodguard period;
                nfmt_formatton("%10.0g", v, buf, sizeof buf);
                text = lex_skipblanks(buf);
            }
        }
    }
    prs_spec_restore(saved);
    return rc;
}

}  // namespace

// Defines, changes or removes one macro. After the name comes nothing (remove), "= exp", ":" with
// an extended function, or plain text; "++name" and "--name" are accepted for kind 1 alone. The
// value is built completely before define_store is called, so an error on the way leaves the old
// value in place.
int mac_define(int kind)
{
    mac_scratch_mark mark;  // gives the buffer back on every path
    char* work = mac_scratch_line();
    if (!work)
        return 9710;

    std::string name = tok_next(tok_delims_std);
    if (name.empty())
        return err_msg(198);
    char sign = 0;
    // The two signs arrive as separate words, so ++x is read as "+", "+", "x". A single or mixed
    // sign is a syntax error.
    if (name == "+" || name == "-") {
        sign = name[0];
        if (!is_tok(tok_next(tok_delims_std), sign == '+' ? "+" : "-"))
            return err_msg(198);
        name = tok_next(tok_delims_std);
        if (name.empty())
            return err_msg(198);
    }
    std::string stored;
    // Kinds 1 and 7 take the name as the user writes it, so x becomes _x. Other kinds keep it as
    // typed, which lets macro define reach the local x through _x.
    if (kind == 1 || kind == 7) {
        stored += '_';
        stored.append(name, 0, 504);
    } else {
        stored = name;
    }
    // With a leading underscore the entry would land among the locals.
    if (kind == 2 && name[0] == '_')
        return err_msg(198);
    if (int rc = lex_chkname(stored.c_str(), true))
        return rc;

    if (sign) {
        if (*tok_next(tok_delims_std) || kind != 1)
            return err_msg(198);
        return mac_incr(stored.c_str(), sign, nullptr, 0);
    }

    // Only the next word matters: "=", ":" or nothing.  Seen without reading
    // it: "=" (not "==") and ":" are words of their own; an "=" is left for
    // the expression's parse, as is any other text for the plain definition.
    const char* next = tok_peek_nonblank();
    if (next[0] == '\0') {
        tok_next(tok_delims_std);
        return define_drop(kind, name, stored);
    }
    // A doubled sign is not an assignment: after the name, ==2 is stored as the plain text ==2.
    const bool equals = next[0] == '=' && next[1] != '=';
    const bool colon = next[0] == ':';

    std::string text;
    char num[64];
    // npos means that num was not filled, and the final store then takes text instead.
    std::size_t numlen = std::string::npos;
    const std::size_t macrolen = mac_macrolen();
    if (equals) {
        if (int rc = define_expression(text, num, &numlen))
            return rc;
    } else if (colon) {
        // The colon is consumed here so that mac_xfn starts reading at the function's name.
        tok_next(tok_delims_std);
        if (int rc = mac_xfn(work, macrolen))
            return rc;
        work[macrolen - 1] = '\0';
        text = work;
    } else {
        // For plain text, one outer pair of quotes is removed and an opening quote without its
        // partner at the end is an error. Only the two ends are looked at, so "a" "b" becomes a"
        // "b.
        std::string rest = args_trim(tok_rest());
        if (!rest.empty() && rest[0] == '"') {
            if (rest.size() < 2 || rest.back() != '"')
                return err_msg(198);
            rest = rest.substr(1, rest.size() - 2);
        } else if (rest.size() >= 2 && rest[0] == '`' && rest[1] == '"') {
            if (rest.size() < 3 || rest.compare(rest.size() - 2, 2, "\"'") != 0)
                return err_msg(198);
            // Each compound quote takes two characters. In the three-character text `"' the
            // opening and closing quotes share the middle one, and the result is empty.
            rest = rest.size() >= 4 ? rest.substr(2, rest.size() - 4) : std::string();
        }
        // Longer text is cut without an error, leaving one byte for the terminator.
        if (rest.size() > macrolen - 1)
            rest.resize(macrolen - 1);
        text = rest;
    }
    if (numlen != std::string::npos)
        return define_store(kind, name, stored, num, numlen);
    return define_store(kind, name, stored, text.c_str(), text.size());
}

namespace {

// ---- B. macro dir / macro list ----------------------------------------------------

int mac_list_one(const char* name, char* line)
{
    int len = 0;
    const char* text = mac_find_len(name, &len);
    line[0] = '\0';
    if (text)
        mac_copytext(text, len, line);
    out_classguard keep;
    out_markupin(OUT_TEXT, "{p 0 16}\n");
    out_qtx(name);
    const std::size_t n = std::strlen(name);
    // The name, the colon and the padding fill 16 columns, matching the paragraph's indent of 16:
    // a name of 5 characters gets 10 blanks. Names of 15 or more put their text on the next line.
    if (n < 15)
        out_qtx(":{space " + std::to_string(15 - n) + "}");
    else
        out_qtx(":{break}\n");
    out_markupin(OUT_RESULT, line);
    out_qtx("\n");
    return out_markupin(OUT_TEXT, "{p_end}\n");
}

// Every stored name in mac_next order (globals, then the current locals).
std::vector<std::string> all_macro_names()
{
    // Copying the names out lets macro drop remove entries while it goes through the list, without
    // disturbing a walk of the store.
    std::vector<std::string> names;
    char name[40];
    const char* p = nullptr;
    while ((p = mac_next(p, name)) != nullptr)
        names.emplace_back(name);
    return names;
}

int macro_list()
{
    std::vector<std::string> names;
    bool all = false;
    for (;;) {
        const std::string t = tok_next(tok_delims_std);
        if (t.empty())
            break;
        // _all counts as the keyword only when it is the first word, and then nothing may follow
        // it.
        if (t == "_all" && names.empty()) {
            if (*tok_next(tok_delims_std))
                return err_msg(198);
            all = true;
            break;
        }
        names.push_back(t);
    }
    // All names are checked before the first one is shown, so an unknown name gives an error and
    // no partial listing.
    for (const std::string& n : names) {
        if (int rc = lex_chkname(n.c_str(), true))
            return rc;
        int len = 0;
        if (!mac_find_len(n.c_str(), &len))
            return err_macnotfound(n.c_str());
    }
    if (names.empty() || all)
        names = all_macro_names();
    mac_scratch_mark mark;  // gives the buffer back on every path
    char* line = mac_scratch_line();
    if (!line)
        return 9710;
    for (const std::string& n : names) {
        if (int rc = mac_list_one(n.c_str(), line))
            return rc;
    }
    return 0;
}

// ---- C. macro drop -----------------------------------------------------------------

constexpr const char* system_globals[] = {"S_ADO",  "S_FLAVOR", "S_OS",    "S_OSDTL",  "S_MACH",    "S_level",
                                          "S_MODE", "S_KRB",    "S_SHELL", "S_XSHELL", "S_XSHELL2", "S_CONSOLE"};

bool is_system_global(const std::string& n)
{
    return std::any_of(std::begin(system_globals), std::end(system_globals), [&](const char* s) { return n == s; });
}

// Works in two passes: every word is checked first, so one bad name stops the command before
// anything has been dropped.
int macro_drop()
{
    std::vector<std::string> words;
    for (;;) {
        const std::string t = tok_next(tok_delims_blank);
        if (t.empty())
            break;
        words.push_back(t);
    }
    if (words.empty())
        return err_msg(198);
    for (const std::string& w : words) {
        std::string n = w;
        // The star is taken off for the name check only; the second pass still needs it to tell a
        // prefix from a full name.
        if (!n.empty() && n.back() == '*')
            n.pop_back();
        if (int rc = lex_chkname(n.c_str(), true))
            return rc;
    }
    for (const std::string& w : words) {
        // _all spares every global beginning with S_.
        if (w == "_all") {
            for (const std::string& n : all_macro_names())
                if (n.compare(0, 2, "S_") != 0)
                    mac_drop(n.c_str());
        } else if (w.back() == '*') {
            const std::string prefix = w.substr(0, w.size() - 1);
            for (const std::string& n : all_macro_names()) {
                if (n.compare(0, prefix.size(), prefix) != 0)
                    continue;
                // The exact pattern S_* spares just the names in system_globals. A longer prefix
                // has no such exemption: S_A* does drop S_ADO.
                if (prefix == "S_" && is_system_global(n))
                    continue;
                mac_drop(n.c_str());
            }
        } else {
            mac_drop(w.c_str());
        }
    }
    return 0;
}

// ---- D. macro shift --------------------------------------------------------------

int macro_shift()
{
    int count = 1;
    const std::string t = tok_next(tok_delims_std);
    if (!t.empty()) {
        // Zero is accepted and shifts nothing; a negative or non-integer count is a syntax error.
        if (lex_isint(t.c_str()) != 0 || t[0] == '-' || lex_atoi(t.c_str(), &count) != 0 || count < 0)
            return err_msg(198);
        if (*tok_next(tok_delims_std))
            return err_msg(198);
    }
    for (int s = 0; s < count; ++s) {
        if (int rc = brk_poll())
            return rc;
        // Once no positional local is left, further shifts change nothing.
        if (!mac_find("_1") && !mac_find("_2"))
            break;
        mac_drop("_1");
        // Entries are renamed rather than copied. Going upwards, the lower name has always just
        // been vacated: from a, b, c the drop removes a, then _2 becomes _1 and _3 becomes _2. The
        // first missing number ends the loop, so entries beyond a gap keep their names.
        for (int k = 2;; ++k) {
            const std::string from = "_" + std::to_string(k);
            int len = 0;
            void* payload = nobj_find(from.c_str(), mac_ns(from.c_str()), &len);
            if (!payload)
                break;
            nobj_rename(payload, ("_" + std::to_string(k - 1)).c_str());
        }
    }
    return 0;
}

// ---- G. gettoken ---------------------------------------------------------------------

// A macro target: name, or "(local) name" / "(global) name".  Fills the
// stored name ("_x" for a local).
int read_target(std::string& stored, const char* first)
{
    std::string t = first;
    bool global = false;
    // The opening bracket, the scope word and the closing bracket are three separate words ahead
    // of the name. Without them the target is a local.
    if (t == "(") {
        t = tok_next(tok_delims_std);
        if (t == "global")
            global = true;
        else if (t != "local")
            return err_msg(198);
        if (!is_tok(tok_next(tok_delims_std), ")"))
            return err_msg(198);
        t = tok_next(tok_delims_std);
    }
    if (global) {
        if (int rc = lex_chkname(t.c_str(), true))
            return rc;
        if (t[0] == '_')
            return err_msg(198);
        stored = t;
        return 0;
    }
    char buf[LEX_NAMELEN + 2];
    if (int rc = lex_chklocal(buf, t.c_str()))
        return rc;
    stored = buf;
    return 0;
}

// Text of the option's argument with one pair of quotes removed.
std::string unquote(const std::string& s)
{
    // Unlike the plain definition, text with unpaired quotes is no error here and comes back
    // unchanged.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    if (s.size() >= 4 && s[0] == '`' && s[1] == '"' && s.compare(s.size() - 2, 2, "\"'") == 0)
        return s.substr(2, s.size() - 4);
    return s;
}

// Finds the partner of the first "(" of text: the offset of the closing
// bracket, or npos when the text ends first.  Double-quoted strings and
// compound quotes (which nest) are skipped.
std::size_t match_paren(const std::string& text, std::size_t open, char* closer)
{
    // Round and square brackets share one depth count, and the kind that ends it is reported
    // through closer, so the caller can refuse "(a]". For "(a (b) c) d" the depth goes 1, 2, 1, 0
    // and offset 8 is returned.
    int depth = 0;
    std::size_t i = open;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '`' && i + 1 < text.size() && text[i + 1] == '"') {
            i = static_cast<std::size_t>(tok_skip_cquote(text.c_str() + i, nullptr) - text.c_str());
            continue;
        }
        if (c == '"') {
            // A double quote that is never closed hides the rest of the text, so no partner can be
            // found.
            const std::size_t e = text.find('"', i + 1);
            if (e == std::string::npos)
                return std::string::npos;
            i = e + 1;
            continue;
        }
        if (c == '(' || c == '[')
            ++depth;
        else if (c == ')' || c == ']') {
            if (--depth == 0) {
                *closer = c;
                return i;
            }
        }
        ++i;
    }
    return std::string::npos;
}

}  // namespace

// The numbers are the shortest accepted abbreviations: de, di, l and s are enough, while drop must
// be complete. A lone d matches none of them and is an error.
int cmd_macro(int)
{
    const std::string w = tok_next(tok_delims_std);
    const char* s = w.c_str();
    if (prs_isabbrev(s, "define", 2))
        return mac_define(0);
    if (prs_isabbrev(s, "dir", 2) || prs_isabbrev(s, "list", 1))
        return macro_list();
    if (prs_isabbrev(s, "drop", 4))
        return macro_drop();
    if (prs_isabbrev(s, "shift", 1))
        return macro_shift();
    return err_msg(198);
}

// tempvar and tempname (arg 1: names "__" + six base-36 digits) and tempfile
// (arg 0: temporary file names).
int cmd_tempname(int arg)
{
    // Each name is set as soon as it is read, so an error at a later name leaves the earlier ones
    // defined.
    for (;;) {
        const std::string t = tok_next(tok_delims_std);
        if (t.empty())
            break;
        char stored[LEX_NAMELEN + 2];
        if (int rc = lex_chklocal(stored, t.c_str()))
            return rc;
        char value[PATH_BUFSIZE + 16] = {};
        if (arg)
            tmp_newvarname(value);
        else
            tmp_newname(value, sizeof value);
        if (mac_set(stored, value) != 0)
            return err_msg(950);
    }
    return brk_poll();
}

// Gives the k-th word the value of positional argument k: with x and y as arguments, "args a b"
// sets a to x and b to y. The targets are set one at a time, so a bad name stops the command with
// the earlier ones already assigned.
int cmd_args(int)
{
    mac_scratch_mark mark;  // gives the buffer back on every path
    char* line = mac_scratch_line();
    if (!line)
        return 9710;
    for (int k = 1;; ++k) {
        const std::string t = tok_next(tok_delims_std);
        if (t.empty())
            break;
        char stored[LEX_NAMELEN + 2];
        if (int rc = lex_chklocal(stored, t.c_str()))
            return rc;
        mac_get(("_" + std::to_string(k)).c_str(), line);
        if (int rc = mac_set(stored, line))
            return rc;
    }
    return 0;
}

// Splits the first token off a source macro into one target and, if a second target is named, puts
// the remainder there. Names and options are all checked before the source is read, so a syntax
// error leaves the targets unchanged.
int cmd_gettoken(int)
{
    std::string target1, target2, source;
    if (int rc = read_target(target1, tok_next(tok_delims_std)))
        return rc;
    std::string t = tok_next(tok_delims_std);
    if (t != ":") {
        if (t.empty())
            return err_msg(198);
        if (int rc = read_target(target2, t.c_str()))
            return rc;
        if (!is_tok(tok_next(tok_delims_std), ":"))
            return err_msg(198);
    }
    if (int rc = read_target(source, tok_next(tok_delims_std)))
        return rc;
    t = tok_next(tok_delims_std);
    if (!t.empty() && t != ",")
        return err_notallowed(t.c_str());

    std::string parsechars = " ";
    std::string match_name, qed_name;
    bool quotes = false, bind = false;
    if (t == ",") {
        // The comma is put back because prs_standard has to read it itself to find the options.
        tok_unget();
        prs_specsave saved;
        prs_spec_save(saved);
        prs_spec_reset_bytes();
        // Restores the saved specification on every way out of this block, including the two early
        // returns.
        struct restore_spec {
            prs_specsave& s;
            ~restore_spec() { prs_spec_restore(s); }
        } restore{saved};
        if (int rc = prs_standard(gettoken_syntax))
            return rc;
        char buf[520];
        if (prs_opt_find(true, 1, "parse")) {
            // The argument is taken raw and not trimmed, since a blank may itself be a parsing
            // character: parse(" ") yields one blank.
            prs_opt_rawarg(buf, sizeof buf);
            std::string p = unquote(buf);
            if (p.size() > 503)
                p.resize(503);
            parsechars = p;
        }
        quotes = prs_opt_onoff("quotes", 1, 0) != 0;
        prs_opt_string("match", 1, buf, sizeof buf);
        match_name = args_trim(buf);
        bind = prs_opt_onoff("bind", 4, 0) != 0;
        prs_opt_string("qed", 3, buf, sizeof buf);
        qed_name = args_trim(buf);
        // Must come after all the options have been looked up, so that whatever is left over is
        // reported as not allowed.
        if (int rc = prs_opt_check())
            return rc;
    }
    std::string match_stored, qed_stored;
    if (!match_name.empty()) {
        char b[LEX_NAMELEN + 2];
        if (int rc = lex_chklocal(b, match_name.c_str()))
            return rc;
        match_stored = b;
    }
    if (!qed_name.empty()) {
        char b[LEX_NAMELEN + 2];
        if (int rc = lex_chklocal(b, qed_name.c_str()))
            return rc;
        qed_stored = b;
    }

    mac_scratch_mark mark;  // gives the buffer back on every path
    char* src = mac_scratch_line();
    if (!src)
        return 9710;
    char* tokbuf = mac_scratch_line();
    if (!tokbuf)
        return 9710;
    const std::size_t macrolen = mac_macrolen();
    mac_get(source.c_str(), src);
    // A second copy for the parenthesis case, which cuts the text by offset. As the source is only
    // read from copies, it may also be named as a target.
    const std::string source_text = src;

    // Puts the command line's own token position back on return, since tok_begin moves the
    // tokenizer to the source text.
    tok_stateguard keep_tok;
    tok_begin(src);
    tok_next_grouped(tokbuf, macrolen, parsechars.c_str(), bind);
    const char* tokstart = tok_laststart();
    // A token that came from a quoted string starts with one marker quote in tokbuf; the stores
    // below skip it with tokbuf + 1.
    const bool was_quoted = tokbuf[0] == '"' && tokstart && (*tokstart == '"' || *tokstart == '`');

    int first_rc = 0;
    // Remembers the first failure but lets the remaining macros still be set.
    auto keep = [&](int rc) {
        if (rc && !first_rc)
            first_rc = rc;
    };

    // The grouped token is not used here; the contents are cut from the source instead. "(a b) c"
    // has its brackets at 0 and 4, so the first target gets "a b", the second " c", and the match
    // local "(".
    if (!match_stored.empty() && tokbuf[0] == '(') {
        const std::size_t open = source_text.find('(');
        char closer = 0;
        const std::size_t close = match_paren(source_text, open, &closer);
        if (close == std::string::npos || closer != ')') {
            // Reached when the text ends first or a square bracket closes the group. The first
            // target is removed, while the second target and the match local keep their values.
            mac_drop(target1.c_str());
            if (!qed_stored.empty())
                mac_set(qed_stored.c_str(), "0");
            err_print("parentheses unbalanced");
            return 132;
        }
        keep(mac_set(target1.c_str(), source_text.substr(open + 1, close - open - 1).c_str()));
        if (!target2.empty())
            keep(mac_set(target2.c_str(), source_text.substr(close + 1).c_str()));
        if (first_rc)
            mac_drop(match_stored.c_str());
        else
            keep(mac_set(match_stored.c_str(), "("));
        return first_rc;
    }
    // An undefined match local tells the caller that the token was not in parentheses.
    if (!match_stored.empty())
        mac_drop(match_stored.c_str());
    if (was_quoted) {
        // With the quotes option the text goes through mac_set_cquoted; otherwise it is stored
        // bare.
        keep(quotes ? mac_set_cquoted(target1.c_str(), tokbuf + 1) : mac_set(target1.c_str(), tokbuf + 1));
        if (!qed_stored.empty())
            keep(mac_set(qed_stored.c_str(), "1"));
    } else {
        keep(mac_set(target1.c_str(), tokbuf));
        if (!qed_stored.empty())
            keep(mac_set(qed_stored.c_str(), "0"));
    }
    // Must run while the tokenizer still stands behind the token in src, before keep_tok returns
    // it to the command line.
    if (!target2.empty())
        keep(mac_set(target2.c_str(), tok_rest()));
    return first_rc;
}
