// The syntax command and the engine it shares with `parse`.
//
// A description is compiled into texts held in the locals
// varlist, if, in, exp, weight, using and options; the engine then reads and
// deletes those locals, configures the standard parser, runs it on the
// program's arguments and writes the result locals.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "args_internal.h"
#include "commands.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/interp/by.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

bool is_tok(const char* t, const char* s) { return std::strcmp(t, s) == 0; }
bool is_word(const std::string& a, const char* b) { return a == b; }

// Runs of blanks count as one separator and leading or trailing ones are ignored, so "a  b " gives
// two words and an empty text gives none. A blank is the sole separator; other white space stays
// inside the word.
std::vector<std::string> split_blanks(const std::string& s)
{
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < s.size()) {
        while (p < s.size() && s[p] == ' ')
            ++p;
        if (p >= s.size())
            break;
        std::size_t e = s.find(' ', p);
        if (e == std::string::npos)
            e = s.size();
        out.push_back(s.substr(p, e - p));
        p = e;
    }
    return out;
}

// Reads the text of a local and drops it; false when it does not exist.
bool take_local(const char* name, std::string& text)
{
    // Locals live in the macro table under their name with a leading underscore, so the local `if`
    // is the macro "_if". The text is copied before the drop because the pointer refers to the
    // stored macro.
    const std::string stored = std::string("_") + name;
    const char* t = mac_find(stored.c_str());
    if (!t)
        return false;
    text = t;
    mac_drop(stored.c_str());
    return true;
}

// Common exit for a malformed description. The compiler and the readers of its compiled texts both
// end here, so callers just test for a nonzero code.
int syn_invalid() { return err_msg(197); }

// Weight words: aweight, fweight, pweight, iweight (two letters at least).
int weight_word(const std::string& w)
{
    // The results are single flags that callers collect in a mask; 0 means "not a weight word",
    // which lets callers test and store the result in one condition. "aw" is enough for aweight,
    // "a" is not.
    const char* s = w.c_str();
    if (prs_isabbrev(s, "aweight", 2))
        return prs_aweight;
    if (prs_isabbrev(s, "fweight", 2))
        return prs_fweight;
    if (prs_isabbrev(s, "pweight", 2))
        return prs_pweight;
    if (prs_isabbrev(s, "iweight", 2))
        return prs_iweight;
    return 0;
}

// ---- descriptors ------------------------------------------------------------------

struct descriptor {
    // Decoded form of one clause's text. A clause whose local is missing keeps these defaults, so
    // `allowed` stays false and the parser refuses the clause. A negative `maxv` means no limit
    // was given and the engine puts ds_maxvars() in its place.
    bool allowed = false;
    bool required = false;
    bool existing = true;
    bool ts = false;
    bool generate = false;
    bool prefix = true;
    bool none = false;
    bool numeric = false, string = false;
    int minv = 0, maxv = -1;
    // `wmask` has one bit for each weight type the description lists; `wdefault` is the first one
    // listed, used when the user types a weight without naming its type.
    int wmask = 0, wdefault = 0;
};

// Consumes the local as it reads it, which frees the same name for the result that the engine
// writes later. A missing local is not an error: the function returns 0 with the descriptor
// untouched.
int read_descriptor(const char* local, descriptor& d)
{
    std::string text;
    if (!take_local(local, text))
        return 0;
    d.allowed = true;
    // Outside syntax mode new variables are kept and filled by default; in syntax mode they are
    // dropped at the end unless the word "generate" is present.
    d.generate = !prs_syn_state.syntax_mode;
    for (const std::string& w : split_blanks(text)) {
        const char* s = w.c_str();
        int v = 0;
        // Words are applied from left to right, so a later one overrides an earlier opposite one.
        // The short forms matter: the compiler writes "opt" and "ex", which match here as
        // abbreviations. A limit has the form "min(2)": the digits start at index 4 and the
        // closing parenthesis is cut off, leaving "2", and the second letter tells min from max.
        if (prs_isabbrev(s, "required", 3))
            d.required = true;
        else if (prs_isabbrev(s, "optional", 3))
            d.required = false;
        else if (is_word(w, "new"))
            d.existing = false;
        else if (prs_isabbrev(s, "existing", 2))
            d.existing = true;
        else if (is_word(w, "ts"))
            d.ts = true;
        else if (prs_isabbrev(s, "generate", 3))
            d.generate = true;
        else if (prs_isabbrev(s, "noprefix", 3))
            d.prefix = false;
        else if (prs_isabbrev(s, "prefix", 1))
            d.prefix = true;
        else if (prs_isabbrev(s, "none", 4))
            d.none = true;
        else if (prs_isabbrev(s, "numeric", 3))
            d.numeric = true;
        else if (prs_isabbrev(s, "string", 3))
            d.string = true;
        else if ((w.compare(0, 4, "min(") == 0 || w.compare(0, 4, "max(") == 0) && w.back() == ')' &&
                 lex_atoi(w.substr(4, w.size() - 5).c_str(), &v) == 0) {
            (w[1] == 'i' ? d.minv : d.maxv) = v;
        } else if (int wt = weight_word(w)) {
            // The empty mask identifies the first weight word. For "opt aw fw" the default becomes
            // prs_aweight and the mask ends with both bits set.
            if (!d.wmask)
                d.wdefault = wt;
            d.wmask |= wt;
        } else {
            return syn_invalid();
        }
    }
    return 0;
}

// ---- option table ---------------------------------------------------------------------

enum opt_type { OT_SWITCH, OT_STRING, OT_INTEGER, OT_REAL, OT_NUMLIST, OT_VARLIST, OT_PASSTHRU, OT_NAMELIST, OT_STAR };

// One entry of the option table: what the description says about an option, not what the user
// typed. options_values walks the table and looks up each entry among the parsed options.
struct opt_spec {
    std::string name;  // lower case, without a leading "no" of a negatable switch
    // Number of leading characters the user must type for the option to be recognised.
    int min = 0;
    bool negatable = false;
    bool required = false;
    opt_type type = OT_SWITCH;
    bool single = false;  // varname / name
    // Words after the type, for example "min=2" or "asis". They are checked only when the option
    // is actually used, by the function that handles its type.
    std::vector<std::string> mods;
    // Default of an integer or real option, kept as text and converted when the option is not
    // typed.
    std::string deflt;
};

// Option name as written: leading capitals (after underscores) give the minimum.
int parse_optname(const std::string& written, opt_spec& o)
{
    // Examples: "REPlace" gives the name "replace" with a minimum of 3; "noCONstant" gives
    // "constant", minimum 3, negatable. Just a lower case "no" is split off, and a bare "no" is
    // left as an ordinary name.
    std::string w = written;
    if (w.size() > 2 && w[0] == 'n' && w[1] == 'o') {
        o.negatable = true;
        w = w.substr(2);
    }
    if (w.empty())
        return syn_invalid();
    std::size_t i = 0;
    while (i < w.size() && w[i] == '_')
        ++i;
    std::size_t caps = i;
    while (caps < w.size() && std::isupper(static_cast<unsigned char>(w[caps])))
        ++caps;
    // Leading underscores count towards the minimum: "_ROBust" needs 4 characters. A name without
    // leading capitals cannot be abbreviated, so its minimum is its full length.
    o.min = caps > i ? static_cast<int>(caps) : static_cast<int>(w.size());
    for (char& c : w)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (interp_state.version < 600 && w.size() > 10)
        w.resize(10);
    if (w.size() > 32)
        return syn_invalid();
    // The name also becomes the name of a local, hence the restriction to letters, digits and
    // underscores.
    for (char c : w)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return syn_invalid();
    o.name = w;
    return 0;
}

// Reads the options text into the table: "Name", "Name+", "Name(type mods)",
// "Name(+type mods)", "*".
int read_options(const std::string& text, std::vector<opt_spec>& table)
{
    std::size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && text[p] == ' ')
            ++p;
        if (p >= text.size())
            break;
        // The name ends at a blank, "(" or "+". A plus directly after the name marks a required
        // option without an argument; for one with an argument the plus comes first inside the
        // parentheses. options_part writes both forms.
        std::size_t e = p;
        while (e < text.size() && text[e] != ' ' && text[e] != '(' && text[e] != '+')
            ++e;
        std::string written = text.substr(p, e - p);
        opt_spec o;
        if (written == "*") {
            o.type = OT_STAR;
            o.name = "*";
        } else if (int rc = parse_optname(written, o)) {
            return rc;
        }
        p = e;
        if (p < text.size() && text[p] == '+') {
            o.required = true;
            ++p;
        }
        if (p < text.size() && text[p] == '(') {
            // The first ")" closes the type, so the modifiers cannot contain parentheses
            // themselves. The star entry takes no type.
            const std::size_t close = text.find(')', p);
            if (close == std::string::npos || o.type == OT_STAR)
                return syn_invalid();
            std::string inner = text.substr(p + 1, close - p - 1);
            p = close + 1;
            if (!inner.empty() && inner[0] == '+') {
                o.required = true;
                inner = inner.substr(1);
            }
            std::vector<std::string> words = split_blanks(inner);
            if (words.empty())
                return syn_invalid();
            // The list types must be spelled out in full (minimum 7 or 8 letters), which keeps
            // "name" and "namelist", or "varname" and "varlist", from being confused with each
            // other.
            const char* t = words[0].c_str();
            if (prs_isabbrev(t, "string", 3))
                o.type = OT_STRING;
            else if (prs_isabbrev(t, "integer", 3))
                o.type = OT_INTEGER;
            else if (prs_isabbrev(t, "real", 4) || is_word(words[0], "real"))
                o.type = OT_REAL;
            else if (prs_isabbrev(t, "numlist", 7))
                o.type = OT_NUMLIST;
            else if (prs_isabbrev(t, "varlist", 7))
                o.type = OT_VARLIST;
            else if (prs_isabbrev(t, "varname", 7)) {
                o.type = OT_VARLIST;
                o.single = true;
            } else if (prs_isabbrev(t, "passthru", 4))
                o.type = OT_PASSTHRU;
            else if (prs_isabbrev(t, "namelist", 8))
                o.type = OT_NAMELIST;
            else if (prs_isabbrev(t, "name", 4)) {
                o.type = OT_NAMELIST;
                o.single = true;
            } else
                return syn_invalid();
            // parse_optname split off the "no" before it could see that an argument follows. For
            // "note(string)" it left "te" with a minimum of 2; this step restores "note" and 4.
            if (o.negatable) {
                // Only switches are negatable; "no..." with an argument is a plain name.
                o.negatable = false;
                o.name = "no" + o.name;
                o.min += 2;
            }
            words.erase(words.begin());
            // A number option that may be left out must carry a default, because its local is set
            // even when the user does not type it. One that is required may omit the default.
            if (o.type == OT_INTEGER || o.type == OT_REAL) {
                if (words.empty()) {
                    if (!o.required)
                        return syn_invalid();
                } else {
                    double v = 0;
                    if (words.size() > 1 || lex_atod(words[0].c_str(), &v, true) != 0)
                        return syn_invalid();
                    // The round trip through long long keeps whole numbers only: 3 is accepted as
                    // an integer default, 2.5 is refused.
                    if (o.type == OT_INTEGER && v != static_cast<double>(static_cast<long long>(v)))
                        return syn_invalid();
                    o.deflt = words[0];
                }
            } else {
                o.mods = words;
            }
        }
        table.push_back(o);
        if (table.size() > static_cast<std::size_t>(prs_maxopts))
            return syn_invalid();
    }
    return 0;
}

// ---- option values -----------------------------------------------------------------------

// Index of the first option entry whose name matches (whatever its mark).
bool option_typed(const opt_spec& o)
{
    // tok_begin below moves the tokenizer to each option's text in turn; the guard gives the
    // caller its position back. The marks are not looked at, so an option that has already been
    // consumed still counts as typed.
    tok_stateguard keep;
    for (int i = 0; i < prs_cmd.opts.count; ++i) {
        tok_begin(prs_cmd.opts.start[i]);
        if (prs_isabbrev(tok_next(tok_delims_nominus), o.name.c_str(), o.min))
            return true;
    }
    return false;
}

// Prints the message and returns 198 through the comma operator, whatever err_print yields.
// `paren` adds "()" for options that take an argument.
int opt_required_msg(const opt_spec& o, bool paren)
{
    return err_print(("option " + o.name + (paren ? "()" : "") + " required").c_str()), 198;
}

const char* numlist_wording(int code)
{
    // The default covers code 121, the one remaining code for which numlist_option asks for a
    // wording.
    switch (code) {
    case 122: return "invalid numlist has too few elements";
    case 123: return "invalid numlist has too many elements";
    case 124: return "invalid numlist has elements out of order";
    case 125: return "invalid numlist has elements outside of allowed range";
    case 126: return "invalid numlist has noninteger elements";
    case 127: return "invalid numlist has missing values";
    default: return "invalid numlist";
    }
}

// The raw argument of the option just found (tokenizer after its "(").
std::string raw_arg()
{
    // The guard leaves the tokenizer where the option search put it, so reading the argument has
    // no lasting effect on the position.
    std::vector<char> buf(mac_macrolen() + 8);
    tok_stateguard keep;
    prs_opt_rawarg(buf.data(), buf.size());
    return buf.data();
}

// The local is named after the full lower case option name, not after the abbreviation the user
// typed.
int set_opt_local(const opt_spec& o, const std::string& text) { return prs_syn_setlocal(text.c_str(), o.name.c_str()); }

// Turns the modifiers into flags and bounds, then leaves the expansion, the checks and the storing
// of the result to prs_numlist_result. Without modifiers the list must have between 1 and 1600
// elements.
int numlist_option(const opt_spec& o, const std::string& arg)
{
    int flags = 0, mincount = 1, maxcount = 1600;
    double lower = 0, upper = 0;
    for (const std::string& m : o.mods) {
        const char* s = m.c_str();
        int v = 0;
        if (prs_isabbrev(s, "ascending", 3))
            flags |= NUMLIST_ASCENDING;
        else if (prs_isabbrev(s, "descending", 4))
            flags |= NUMLIST_DESCENDING;
        else if (prs_isabbrev(s, "integer", 3))
            flags |= NUMLIST_INTEGER;
        else if (prs_isabbrev(s, "missingokay", 4))
            flags |= NUMLIST_MISSINGOK;
        else if (prs_isabbrev(s, "sort", 4))
            flags |= NUMLIST_SORT;
        else if (m.compare(0, 4, "min=") == 0 && lex_atoi(s + 4, &v) == 0)
            mincount = v;
        else if (m.compare(0, 4, "max=") == 0 && lex_atoi(s + 4, &v) == 0)
            maxcount = v;
        else if (m.compare(0, 2, ">=") == 0 || m.compare(0, 2, "<=") == 0) {
            // The two-character operators have to be tested before the single ones below.
            // Otherwise ">=0" would enter the ">" branch and "=0" would be taken for the number.
            double b = 0;
            if (lex_atod(s + 2, &b, false) != 0)
                return syn_invalid();
            if (m[0] == '>') {
                lower = b;
                flags |= NUMLIST_LOWER;
            } else {
                upper = b;
                flags |= NUMLIST_UPPER;
            }
        } else if (m[0] == '>' || m[0] == '<') {
            double b = 0;
            if (lex_atod(s + 1, &b, false) != 0)
                return syn_invalid();
            // The strict bounds use flags of their own but share `lower` and `upper` with the
            // inclusive ones, so the last bound given on a side determines its value.
            if (m[0] == '>') {
                lower = b;
                flags |= NUMLIST_LOWER_STRICT;
            } else {
                upper = b;
                flags |= NUMLIST_UPPER_STRICT;
            }
        } else {
            return syn_invalid();
        }
    }
    const std::string stored = "_" + o.name;
    const int rc = prs_numlist_result(arg.c_str(), stored.c_str(), mincount, maxcount, flags, lower, upper);
    // Codes 121 to 127 describe a bad list and get a message naming the option. Other codes go
    // back to the caller with nothing printed here.
    if (rc >= 121 && rc <= 127) {
        err_print((o.name + "() invalid -- " + numlist_wording(rc)).c_str());
        return rc;
    }
    return rc;
}

// Reads the argument as a list of variables, checks count and type, and stores the names in the
// option's local. The local is set only after every check has passed.
int varlist_option(const opt_spec& o, const std::string& arg)
{
    // varname starts with a maximum of 1, varlist with the dataset limit. The minimum of 1 means
    // that empty parentheses end in error 102. The modifiers are read afterwards and can replace
    // both limits.
    int minv = 1, maxv = o.single ? 1 : ds_maxvars();
    bool numeric = false, string = false;
    for (const std::string& m : o.mods) {
        int v = 0;
        if (m.compare(0, 4, "min=") == 0 && lex_atoi(m.c_str() + 4, &v) == 0)
            minv = v;
        else if (m.compare(0, 4, "max=") == 0 && lex_atoi(m.c_str() + 4, &v) == 0)
            maxv = v;
        else if (prs_isabbrev(m.c_str(), "numeric", 3))
            numeric = true;
        else if (prs_isabbrev(m.c_str(), "string", 3))
            string = true;
        else if (m == "ts") {
        } else
            return syn_invalid();
    }
    std::vector<int> vars(static_cast<std::size_t>(std::max(ds_maxvars(), 1)) + 1);
    int count = 0;
    {
        // The reader works on the tokenizer, so the argument is made its input for this block
        // alone; the option loop continues from its own position afterwards.
        tok_stateguard keep;
        tok_begin(arg.c_str());
        if (int rc = prs_opt_varlist_read(vars.data(), &count, static_cast<int>(vars.size()), '\0')) {
            err_print(("in option " + o.name + "()").c_str());
            return rc;
        }
    }
    // For a varname option typed with two variables, count is 2 and maxv 1, which gives 103.
    if (count < minv || count > maxv) {
        err_print((o.name + "():  " + (count < minv ? "too few variables specified" : "too many variables specified"))
                      .c_str());
        return count < minv ? 102 : 103;
    }
    // The list is rebuilt from variable numbers, so the local holds the variables' full names
    // rather than the argument as typed.
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int v = vars[static_cast<std::size_t>(i)];
        const bool isstr = ds_isstrtype(var_type(v));
        if ((numeric && isstr) || (string && !isstr)) {
            err_print(
                (o.name + "():  " + var_name(v) + ":  " + (isstr ? "string" : "numeric") + " variable not allowed")
                    .c_str());
            return 109;
        }
        if (!text.empty())
            text += ' ';
        text += var_name(v);
    }
    return set_opt_local(o, text);
}

// Like varlist_option, but the words only have to be valid names; no variable is looked up. With
// "local" the rules for local names apply instead.
int namelist_option(const opt_spec& o, const std::string& arg)
{
    int minv = 1, maxv = o.single ? 1 : ds_maxvars();
    bool local = false;
    for (const std::string& m : o.mods) {
        int v = 0;
        if (m.compare(0, 4, "min=") == 0 && lex_atoi(m.c_str() + 4, &v) == 0)
            minv = v;
        else if (m.compare(0, 4, "max=") == 0 && lex_atoi(m.c_str() + 4, &v) == 0)
            maxv = v;
        else if (m == "local")
            local = true;
        else
            return syn_invalid();
    }
    // The names are checked before they are counted, so an invalid name is reported in preference
    // to a wrong number of names.
    const std::vector<std::string> names = split_blanks(arg);
    for (const std::string& n : names) {
        if (local) {
            if (int rc = lex_chklocal(nullptr, n.c_str()))
                return rc;
        } else if (int rc = lex_chkname(n.c_str(), true)) {
            return rc;
        }
    }
    const int count = static_cast<int>(names.size());
    if (count < minv || count > maxv) {
        err_print(("option " + o.name + "():  too " + (count < minv ? "few" : "many") + " names specified").c_str());
        return count < minv ? 102 : 103;
    }
    std::string text;
    for (const std::string& n : names) {
        if (!text.empty())
            text += ' ';
        text += n;
    }
    return set_opt_local(o, text);
}

// Words of a string argument joined by single blanks, quotes removed.
std::string string_words(const std::string& arg)
{
    std::string out;
    tok_stateguard keep;
    std::vector<char> buf(mac_macrolen() + 8);
    tok_begin(arg.c_str());
    for (;;) {
        tok_next_grouped(buf.data(), buf.size(), tok_delims_blank, false);
        if (buf[0] == '\0')
            break;
        const char* start = tok_laststart();
        // A quoted word arrives in the buffer with a leading quote character. The check of the
        // source position confirms that the word really began with a plain or compound quote; that
        // first character is then skipped when the word is appended.
        const bool quoted = buf[0] == '"' && start && (start[0] == '"' || start[0] == '`');
        if (!out.empty())
            out += ' ';
        out += quoted ? buf.data() + 1 : buf.data();
    }
    return out;
}

// Every option not consumed, as typed, into the local `options'.
int star_options()
{
    std::string text;
    prs_optlist& ol = prs_cmd.opts;
    const std::size_t namemax = interp_state.version < 600 ? 20 : 31;
    for (int i = 0; i < ol.count; ++i) {
        if (ol.mark[i] & 1)
            continue;
        const char* p = lex_skipblanks(ol.start[i]);
        const char* e = p;
        while (*e && !std::strchr(" (,", *e))
            ++e;
        // The name is cut to 20 characters before version 6 and to 31 from then on. Blanks between
        // the name and its parenthesis are lost, so "title (x)" becomes "title(x)".
        std::string item(p, static_cast<std::size_t>(std::min<std::ptrdiff_t>(e - p, namemax)));
        const char* q = lex_skipblanks(e);
        if (*q == '(') {
            // Looks for the parenthesis that matches the opening one, stepping over quoted text as
            // a whole. In title("a)b") the inner ")" is inside quotes and does not count; depth
            // returns to 0 at the last character, which is included in the item.
            int depth = 0;
            const char* r = q;
            while (*r) {
                if (*r == '"') {
                    // Without a closing quote the rest of the text belongs to the argument.
                    const char* z = std::strchr(r + 1, '"');
                    r = z ? z + 1 : r + std::strlen(r);
                    continue;
                }
                if (r[0] == '`' && r[1] == '"') {
                    int dep = 0;
                    r = tok_skip_cquote(r, &dep);
                    if (!r)
                        break;
                    continue;
                }
                if (*r == '(')
                    ++depth;
                else if (*r == ')' && --depth == 0) {
                    ++r;
                    break;
                }
                ++r;
            }
            // A null pointer means that a compound quote did not end; the argument then runs to
            // the end of the text.
            if (!r)
                r = q + std::strlen(q);
            item.append(q, static_cast<std::size_t>(r - q));
        }
        // Marks the entry as consumed, so that the final prs_opt_check does not refuse it.
        ol.mark[i] |= 1;
        if (!text.empty())
            text += ' ';
        text += item;
        if (text.size() >= mac_macrolen())
            return err_msg(1003);
    }
    return prs_syn_setlocal(text.c_str(), "options");
}

// Sets one local per table entry from the options the parser collected, stopping at the first
// error. The star is only noted in the loop and handled afterwards, so its place in the
// description makes no difference.
int options_values(const std::vector<opt_spec>& table)
{
    bool star = false;
    for (const opt_spec& o : table) {
        if (o.type == OT_STAR) {
            star = true;
            continue;
        }
        // Dropping the local first ensures that an option the user leaves out does not show a
        // value from an earlier call.
        mac_drop(("_" + o.name).c_str());
        tok_stateguard keep;
        switch (o.type) {
        case OT_SWITCH: {
            // The default handed over is 1 for a negatable switch and 0 for a plain one. For a
            // negatable "constant", 0 therefore means that the "no" form was typed, and the local
            // `constant` gets the text "noconstant".
            const int v = prs_opt_onoff(o.name.c_str(), o.min, o.negatable ? 1 : 0);
            if (o.negatable) {
                if (v == 0) {
                    if (int rc = set_opt_local(o, "no" + o.name))
                        return rc;
                } else if (o.required && !option_typed(o)) {
                    // A nonzero result does not tell whether the positive form was typed or merely
                    // the default applied, so a required switch is looked up again among the typed
                    // options.
                    return opt_required_msg(o, false);
                }
            } else if (v == 1) {
                // A plain switch stores its own full name, so `replace` holds "replace" when typed
                // and stays undefined when not.
                if (int rc = set_opt_local(o, o.name))
                    return rc;
            } else if (o.required) {
                return opt_required_msg(o, false);
            }
            break;
        }
        case OT_INTEGER:
        case OT_REAL: {
            const bool typed = option_typed(o);
            double v = 0;
            bool ok = false;
            if (prs_opt_find(true, o.min, o.name.c_str())) {
                const std::string arg = args_trim(raw_arg());
                // An integer must be whole and within plus or minus 2147483647; a real only has to
                // be readable as a number.
                ok = lex_atod(arg.c_str(), &v, true) == 0 &&
                     (o.type == OT_REAL ||
                      (v == static_cast<double>(static_cast<long long>(v)) && std::abs(v) <= 2147483647.0));
                if (!ok) {
                    if (o.required) {
                        err_print(("option " + o.name + "() invalid").c_str());
                        return 198;
                    }
                    // Reported here, not left over for `*` to collect: the
                    // option was meant for this one and its local stays unset.
                    prs_cmd.opts.mark[prs_cmd.opts.last_found - 1] = 2;
                    return prs_opt_check_one(prs_cmd.opts.last_found - 1);
                }
            } else if (o.required) {
                (void)typed;
                return opt_required_msg(o, true);
            } else {
                // read_options has made sure that an option which is not required has a readable
                // default.
                lex_atod(o.deflt.c_str(), &v, true);
            }
            std::string text;
            if (o.type == OT_INTEGER) {
                // The number is written anew rather than copied, so an argument of "5.0" gives the
                // local the text "5".
                text = std::to_string(static_cast<long long>(v));
            } else {
                nfmt_periodguard period;
                char buf[64];
                // The local receives the value as %9.0g shows it, which can have fewer digits than
                // the user typed. The format pads to its width, so the blanks are trimmed.
                nfmt_formatton("%9.0g", v, buf, sizeof buf);
                text = args_trim(buf);
            }
            if (int rc = set_opt_local(o, text))
                return rc;
            break;
        }
        default: {
            // An option with an argument that is optional and not typed leaves its local
            // undefined, thanks to the drop at the top of the loop.
            if (!prs_opt_find(true, o.min, o.name.c_str())) {
                if (o.required)
                    return opt_required_msg(o, true);
                break;
            }
            const std::string arg = raw_arg();
            int rc = 0;
            switch (o.type) {
            case OT_STRING: {
                // With "asis" the argument is stored exactly as typed, quotes included; otherwise
                // string_words normalises it.
                const bool asis = std::find(o.mods.begin(), o.mods.end(), "asis") != o.mods.end();
                rc = set_opt_local(o, asis ? arg : string_words(arg));
                break;
            }
            case OT_NUMLIST: rc = numlist_option(o, arg); break;
            case OT_VARLIST: rc = varlist_option(o, arg); break;
            case OT_NAMELIST: rc = namelist_option(o, arg); break;
            case OT_PASSTHRU: {
                // Rebuilds the option with the name as the user abbreviated it. If title may be
                // shortened to "ti", typing ti(x) puts "ti(x)" into the local `title`, ready to be
                // handed on to another command.
                const char* p = lex_skipblanks(prs_cmd.opts.start[prs_cmd.opts.last_found - 1]);
                const char* e = p;
                while (*e && !std::strchr(" (", *e))
                    ++e;
                rc = set_opt_local(o, std::string(p, static_cast<std::size_t>(e - p)) + "(" + arg + ")");
                break;
            }
            default: break;
            }
            if (rc)
                return rc;
        }
        }
    }
    if (star)
        return star_options();
    return 0;
}

// ---- anything, name, namelist (syntax mode) ------------------------------------------------

int anything_error(const char* what)
{
    err_print((std::string("invalid ") + prs_syn_state.first_id + ": " + what).c_str());
    return 198;
}

// Takes the arguments verbatim up to the first clause word that is outside parentheses and
// brackets. The tokenizer is left in front of that word, so the standard parser can go on from
// there. `stack` holds the brackets that are open.
int read_anything()
{
    const prs_syn_state_t& st = prs_syn_state;
    const char* begin = lex_skipblanks(tok_rest());
    const char* end = begin;
    std::vector<char> stack;
    for (;;) {
        // The position before the token is kept so that a token which ends the text can be given
        // back.
        tok_pos before;
        tok_getpos(before);
        const char* t = tok_next(tok_delims_std);
        const char* start = tok_laststart();
        if (t[0] == '\0') {
            end = start;
            break;
        }
        // Quoted text is passed over as a unit, so a bracket or the word "if" inside quotes has no
        // effect.
        if (t[0] == '"') {
            if (tok_quoted_span(start, nullptr, nullptr, nullptr) != 0)
                return anything_error("quotes do not match");
            continue;
        }
        // Clause words end the text only at the outer level: in "(a if b)" the "if" is part of the
        // text. An equal sign ends it as well unless the description says equalok.
        if (stack.empty()) {
            bool stop = is_tok(t, "if") || is_tok(t, "in") || is_tok(t, "using") || is_tok(t, ",") ||
                        (is_tok(t, "=") && !st.first_equalok);
            if (!stop && is_tok(t, "[")) {
                // Looks ahead to tell a weight from a subscript: "[aw=" ends the text, while
                // "x[1]" stays in it. The guard restores the position in either case, so the
                // bracket is processed normally if it is not a weight.
                tok_posguard look;
                const std::string w = tok_next(tok_delims_std);
                if (weight_word(w) && is_tok(tok_next(tok_delims_std), "="))
                    stop = true;
            }
            if (stop) {
                end = start;
                tok_setpos(before);
                break;
            }
        }
        if (is_tok(t, "(") || is_tok(t, "[")) {
            if (stack.size() >= 49)
                return anything_error("too many nested parentheses or brackets");
            stack.push_back(t[0]);
        } else if (is_tok(t, ")") || is_tok(t, "]")) {
            if (stack.empty())
                return anything_error("unmatched close parenthesis or bracket");
            // Brackets must close in the order they were opened, so "([)]" fails at the ")" while
            // "[" is on top of the stack.
            if (stack.back() == '(' && t[0] == ']')
                return anything_error("( closed by ]");
            if (stack.back() == '[' && t[0] == ')')
                return anything_error("[ closed by )");
            stack.pop_back();
        }
    }
    if (!stack.empty())
        return anything_error("unmatched open parenthesis or bracket");
    std::string text = args_trim(std::string(begin, static_cast<std::size_t>(end - begin)));
    // Empty text is an error only if the element was declared outside square brackets in the
    // description; otherwise no local is set.
    if (text.empty()) {
        if (st.first_required)
            return err_required(st.first_id);
        return 0;
    }
    return prs_syn_setlocal(text.c_str(), st.first_local_name);
}

// Reads names until a stop word and gives that word back to the parser. The local receives the
// source text from the first name to the end of the last, so blanks between the names are kept as
// typed.
int read_namelist()
{
    const prs_syn_state_t& st = prs_syn_state;
    const char* first = nullptr;
    const char* last_end = nullptr;
    int count = 0;
    for (;;) {
        tok_pos before;
        tok_getpos(before);
        const char* t = tok_next(tok_delims_std);
        if (prs_is_stopword_w(t)) {
            tok_setpos(before);
            break;
        }
        if (st.first_local) {
            if (int rc = lex_chklocal(nullptr, t))
                return rc;
        } else if (int rc = lex_chkname(t, true)) {
            return rc;
        }
        if (!first)
            first = tok_laststart();
        last_end = tok_laststart() + std::strlen(t);
        ++count;
    }
    if (count == 0) {
        if (st.first_required)
            return err_required(st.first_id);
        return 0;
    }
    // Kind 2 is the single name, whose limit is 1. A stored minimum or maximum of 0 means that the
    // description gave none, so the defaults of one name and the dataset limit apply.
    const int maxv = st.first_kind == 2 ? 1 : (st.first_max > 0 ? st.first_max : ds_maxvars());
    const int minv = st.first_min > 0 ? st.first_min : 1;
    if (count < minv || count > maxv) {
        err_print((std::string(st.first_id) + ":  too " + (count < minv ? "few" : "many") + " specified").c_str());
        return count < minv ? 102 : 103;
    }
    return prs_syn_setlocal(std::string(first, static_cast<std::size_t>(last_end - first)).c_str(),
                            st.first_local_name);
}

}  // namespace

// Stores a result in the program's locals. Names are cut to 7 characters before version 7 and to
// 31 from then on, so an option exponentiate lands in `exponen` under an older version. Returns
// 950 if the macro cannot be stored.
int prs_syn_setlocal(const char* text, const char* name)
{
    std::string n = name;
    n.resize(std::min<std::size_t>(n.size(), interp_state.version < 700 ? 7 : 31));
    if (mac_set(("_" + n).c_str(), text) != 0)
        return 950;
    return 0;
}

// Applies the compiled description to the arguments in `buf`. The steps are ordered: the leading
// element, the descriptors, the standard parser, the checks on count and type, the result locals,
// the options, and finally the new variables. The first error ends the run, and locals written
// before it remain.
int prs_syn_engine(char* buf)
{
    tok_begin(buf);
    // Elements such as "anything" are not known to the standard parser, so they are read first and
    // the parser gets what follows them. The compiler records them in prs_syn_state instead of in
    // a local.
    if (prs_syn_state.syntax_mode && prs_syn_state.first_kind) {
        const int rc = prs_syn_state.first_kind == 1 ? read_anything() : read_namelist();
        if (rc)
            return rc;
    }
    // Remembered because the work on the descriptors and the option table lies between here and
    // the parser call, which has to begin at this point.
    tok_pos start;
    tok_getpos(start);

    descriptor dv, du, dif, din, dexp, dw;
    if (int rc = read_descriptor("varlist", dv))
        return rc;
    if (int rc = read_descriptor("using", du))
        return rc;
    if (int rc = read_descriptor("if", dif))
        return rc;
    if (int rc = read_descriptor("in", din))
        return rc;
    if (int rc = read_descriptor("exp", dexp))
        return rc;
    if (int rc = read_descriptor("weight", dw))
        return rc;
    // Variables used internally for sorting and by-groups. Their numbers are looked up so they can
    // be left out of the variable list; 0 stands for "none" and is excluded by the comparison
    // below.
    const char* si = mac_find("__sortindex");
    const char* bi = mac_find("__byindex");
    const int sortindex = si ? var_find(si) : 0;
    const int byindex = bi ? var_find(bi) : 0;
    // An expression and weights both deliver their text in the local `exp`, so a description may
    // allow one of them, not both. Weights cannot be made required.
    if ((dexp.allowed && dw.allowed) || dw.required)
        return err_msg(198);

    std::string optext;
    std::vector<opt_spec> table;
    if (take_local("options", optext)) {
        if (int rc = read_options(optext, table))
            return rc;
    }
    // Clears the s() results so that s(tsops), set further down if an operator is used, stems from
    // this call.
    if (dv.allowed && dv.ts)
        res_s_clear();

    // The declared clauses: not allowed, optional or required.
    auto clause = [](bool allowed, bool required) {
        return !allowed ? prs_notallowed : required ? prs_required : prs_optional;
    };
    // Maps the descriptors to the parser's own specification. The if clause and the weights are
    // passed as optional at most; a required "if" is checked after parsing. An empty option table
    // means that options are refused altogether.
    const prs_spec spec{.by = prs_allowed,
                        .varlist = clause(dv.allowed, dv.required),
                        .existing = dv.existing,
                        .tsops = dv.ts ? prs_allowed : prs_notallowed,
                        .exp = clause(dexp.allowed, dexp.required),
                        .exp_kind = EXPR_KIND_ANY,
                        .if_clause = clause(dif.allowed, false),
                        .in_range = clause(din.allowed, din.required),
                        .weights = clause(dw.allowed, false),
                        .wgtmask = dw.allowed ? static_cast<unsigned char>(dw.wmask) : prs_spec{}.wgtmask,
                        .using_file = clause(du.allowed, du.required),
                        .options = table.empty() ? prs_notallowed : prs_allowed};
    tok_setpos(start);
    // Variables the parser creates for a new varlist get numbers above this one, which is how they
    // are recognised later for filling or dropping.
    const int nvar_before = ds_nvar();
    {
        // A program that runs under by (the one the prefix called, not a
        // program it calls) takes no `in` range: the parser refuses one
        // while it reads the arguments (by-prefix state 3).
        const int by_before = prs_cmd.by_state;
        // The comparison of the local name spaces is what separates the program called by the
        // prefix from programs called further down, which have name spaces of their own.
        if (by_before == 0 && flow_by_active() && interp_state.mac_localns == by_state.call_localns)
            prs_cmd.by_state = 3;
        const int rc = prs_standard(spec);
        // Put back before the return code is looked at, so a parsing error does not leave the
        // changed state behind.
        prs_cmd.by_state = by_before;
        if (rc)
            return rc;
    }

    // The variables, leaving out the auxiliary ones.
    std::vector<int> elems;
    if (dv.allowed) {
        // When the user types no list, the default list is dropped if the description says "none",
        // and also if the list is to name new variables.
        const bool use = prs_cmd.vl_given || !dv.none;
        if (use && (prs_cmd.vl_given || dv.existing)) {
            for (int i = 0; i < prs_cmd.vl_count; ++i) {
                const int v = prs_vl_var(i);
                if (v > 0 && (v == sortindex || v == byindex))
                    continue;
                elems.push_back(i);
            }
        }
    }
    const int count = static_cast<int>(elems.size());
    const int maxv = dv.maxv >= 0 ? dv.maxv : ds_maxvars();
    if (dv.allowed) {
        // The limits also apply to a list filled in by default. With a minimum of 2 and one
        // variable left after the exclusions, the result is error 102.
        if (count < dv.minv)
            return err_msg(102);
        if (count > maxv)
            return err_msg(103);
    }
    if (dif.required && !prs_cmd.if_given)
        return err_required("if exp");

    bool any_ops = false;
    if (dv.allowed) {
        // The local is dropped first and set again only if the list has elements, so an empty list
        // leaves `varlist` undefined. The other result locals below follow the same pattern.
        mac_drop("_varlist");
        std::string text;
        for (int i : elems) {
            // The type check looks at the variable behind an operator, since that is the one whose
            // storage type counts.
            const int v = prs_vl_basevar(i);
            if (v > 0 && (dv.numeric || dv.string)) {
                const bool isstr = ds_isstrtype(var_type(v));
                if ((dv.numeric && isstr) || (dv.string && !isstr)) {
                    err_print((std::string("varlist:  ") + var_name(v) + ":  " + (isstr ? "string" : "numeric") +
                               " variable not allowed")
                                  .c_str());
                    return 109;
                }
            }
            if (prs_vl_pair(i).op)
                any_ops = true;
            if (!text.empty())
                text += ' ';
            text += prs_vl_name(i);
        }
        // Keeps a small reserve below the longest possible macro and reports a list that does not
        // fit as too many variables.
        if (text.size() + 5 >= mac_macrolen())
            return err_msg(103);
        if (count) {
            if (int rc = prs_syn_setlocal(text.c_str(), "varlist"))
                return rc;
        }
        // Lists the storage types of the new variables in the order of `varlist`. This has to
        // happen before the variables are dropped at the end, when their types would be gone.
        if (prs_syn_state.syntax_mode && !dv.existing) {
            mac_drop("_typlist");
            std::string types;
            for (int i : elems) {
                const int v = prs_vl_var(i);
                if (v <= 0)
                    continue;
                if (!types.empty())
                    types += ' ';
                types += var_typename(var_type(v));
            }
            if (!types.empty()) {
                if (int rc = prs_syn_setlocal(types.c_str(), "typlist"))
                    return rc;
            }
        }
    }
    if (any_ops)
        res_s_macro("tsops", "true");

    if (din.allowed) {
        mac_drop("_in");
        // The range is written from the parsed bounds, not from the typed text: bounds 1 and 10
        // give "in 1/10", or "1/10" with noprefix.
        if (prs_cmd.in_given) {
            const std::string t = std::string(din.prefix ? "in " : "") + std::to_string(prs_cmd.in_first) + "/" +
                                  std::to_string(prs_cmd.in_last);
            if (int rc = prs_syn_setlocal(t.c_str(), "in"))
                return rc;
        }
    }
    // From version 6 on the file name is wrapped in compound quotes, so a name with blanks stays
    // one word when the program passes the local on. With noprefix the bare name is stored.
    if (du.allowed) {
        mac_drop("_using");
        if (prs_cmd.using_name[0]) {
            std::string t;
            if (!du.prefix)
                t = prs_cmd.using_name;
            else if (interp_state.version >= 600)
                t = std::string("using `\"") + prs_cmd.using_name + "\"'";
            else
                t = std::string("using ") + prs_cmd.using_name;
            if (int rc = prs_syn_setlocal(t.c_str(), "using"))
                return rc;
        }
    }
    if (dif.allowed) {
        mac_drop("_if");
        if (prs_cmd.if_given) {
            // Takes the source text of the condition, not a value, so the program can repeat it in
            // commands of its own.
            const expr_code& c = prs_ifcode();
            std::string cond =
                c.srcbeg && c.srcend ? std::string(c.srcbeg, static_cast<std::size_t>(c.srcend - c.srcbeg)) : "";
            cond = args_trim(cond);
            const std::string t = (dif.prefix ? "if " : "") + cond;
            if (int rc = prs_syn_setlocal(t.c_str(), "if"))
                return rc;
        }
    }
    if (dexp.allowed || dw.allowed) {
        mac_drop("_exp");
        if (dw.allowed)
            mac_drop("_weight");
        if (prs_cmd.exp_given) {
            const expr_code& c = prs_expcode();
            std::string e =
                c.srcbeg && c.srcend ? std::string(c.srcbeg, static_cast<std::size_t>(c.srcend - c.srcbeg)) : "";
            e = args_trim(e);
            // Only one of the two clauses can be allowed at this point, so its descriptor decides
            // whether the text starts with "= ".
            const bool prefix = dw.allowed ? dw.prefix : dexp.prefix;
            const std::string t = (prefix ? "= " : "") + e;
            if (int rc = prs_syn_setlocal(t.c_str(), "exp"))
                return rc;
            if (dw.allowed) {
                // The user typed a weight without a type. The first type listed in the description
                // is used and also written back to the parsed command, so that `weight` and the
                // command state agree.
                if (prs_cmd.wgt_typeeff == 0) {
                    prs_cmd.wgt_type = static_cast<unsigned char>(dw.wdefault);
                    prs_cmd.wgt_typeeff = static_cast<unsigned char>(dw.wdefault);
                }
                if (int rc = prs_syn_setlocal(prs_wgt_keyword(prs_cmd.wgt_typeeff), "weight"))
                    return rc;
            }
        }
    }
    // Has to come before the check that follows: looking up an option marks it as consumed, and
    // prs_opt_check deals with what is still unclaimed.
    if (int rc = options_values(table))
        return rc;
    if (int rc = prs_opt_check())
        return rc;

    if (dv.allowed && !dv.existing) {
        if (dv.generate) {
            // The new variables are given defined contents, empty strings or missing values, in
            // every observation before they are counted as committed. Variables and observations
            // are numbered from 1.
            const int nobs = ds_nobs();
            for (int v = nvar_before + 1; v <= ds_nvar(); ++v) {
                const bool isstr = ds_isstrtype(var_type(v));
                for (int i = 1; i <= nobs; ++i) {
                    if (isstr)
                        ds_putstrz(v, i, "");
                    else
                        ds_putnum(v, i, DS_MISSING);
                }
            }
            prs_cmd.exp_varlimit = ds_nvar();
            ds_obsarea.nvar_committed = ds_obsarea.nvar;
        } else if (ds_nvar() > nvar_before) {
            // Without generate the new variables served only to check names and types. Everything
            // above the earlier count is dropped, so the dataset has its former variables again
            // while the locals still name the new ones.
            std::vector<int> added;
            for (int v = nvar_before + 1; v <= ds_nvar(); ++v)
                added.push_back(v);
            (void)var_dropset(added.data(), static_cast<int>(added.size()));
        }
    }
    return 0;
}

// ---- the description compiler --------------------------------------------------------------

namespace {

// Translates a description into the texts that read_descriptor and read_options understand. Each
// text starts empty, and one that stays empty means that the clause is not allowed. Nothing is
// written to locals here; prs_syn_compile does that once the whole description has been accepted.
struct compiler {
    std::string varlist, ifs, ins, usings, exps, weights, options;
    // Elements already seen, to refuse repetitions: 0 is the leading varlist or anything element,
    // 1 if, 2 in, 3 using, 4 the expression, 5 the weights.
    bool have[7] = {};
    int error = 0;

    // Reads modifiers "(...)" after an element; the words inside.
    bool read_mods(std::vector<std::string>& mods)
    {
        // Modifiers are optional: if the next token is not "(", the position is restored and the
        // call succeeds without words. False is returned only when the closing parenthesis is
        // missing.
        tok_pos p;
        tok_getpos(p);
        if (!is_tok(tok_next(tok_delims_std), "(")) {
            tok_setpos(p);
            return true;
        }
        const char* start = tok_rest();
        const char* close = std::strchr(start, ')');
        if (!close)
            return false;
        std::string inner(start, static_cast<std::size_t>(close - start));
        // "name = value" becomes "name=value".
        std::string norm;
        // A blank is dropped if the next non-blank is "=" or if the last character kept is "=".
        // "numeric min = 2" becomes "numeric min=2", which then splits into two words.
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == ' ') {
                const std::size_t j = inner.find_first_not_of(' ', i);
                if ((j != std::string::npos && inner[j] == '=') || (!norm.empty() && norm.back() == '='))
                    continue;
            }
            norm += inner[i];
        }
        mods = split_blanks(norm);
        // Tokenizing resumes right after the closing parenthesis, since the text in between was
        // read directly and not token by token.
        tok_begin(close + 1);
        return true;
    }

    // Handles one element outside the options and returns 0 or an error. `optional` is true inside
    // square brackets, and `first` is true until an element has been accepted.
    int element(const std::string& w, bool optional, bool first)
    {
        const char* reqword = optional ? "opt" : "required";
        std::vector<std::string> mods;
        const bool isvl = w == "varlist" || w == "varname" || w == "newvarlist" || w == "newvarname";
        const bool isany = w == "anything" || w == "name" || w == "namelist";
        if (isvl || isany) {
            // A varlist or anything element can only open the description; "if varlist" is
            // refused.
            if (!first || have[0])
                return syn_invalid();
            have[0] = true;
            if (!read_mods(mods))
                return syn_invalid();
        }
        if (isvl) {
            // Example: "varlist(min=2 max=4 numeric)" outside brackets compiles to "required ex
            // numeric min(2) max(4)". The limits are collected first and appended last, so a
            // repeated min= leaves just its last value.
            varlist = reqword;
            varlist += w.compare(0, 3, "new") == 0 ? " new" : " ex";
            const bool single = w == "varname" || w == "newvarname";
            int minv = 0, maxv = -1;
            for (const std::string& m : mods) {
                const char* s = m.c_str();
                int v = 0;
                if (m == "default=none" || m == "default=empty")
                    varlist += " none";
                else if (m == "default=all") {
                } else if (m.compare(0, 4, "min=") == 0 && lex_atoi(s + 4, &v) == 0 && v >= 0)
                    minv = v;
                else if (m.compare(0, 4, "max=") == 0 && lex_atoi(s + 4, &v) == 0 && v >= 0)
                    maxv = v;
                else if (prs_isabbrev(s, "numeric", 3))
                    varlist += " numeric";
                else if (prs_isabbrev(s, "string", 3))
                    varlist += " string";
                else if (m == "ts")
                    varlist += " ts";
                else if (prs_isabbrev(s, "generate", 3))
                    varlist += " generate";
                else
                    return syn_invalid();
            }
            // A single variable has a maximum of 1 even if the modifiers say otherwise, and
            // varname(min=2) is therefore refused by the next check.
            if (single)
                maxv = 1;
            if (maxv >= 0 && minv > maxv)
                return syn_invalid();
            if (minv)
                varlist += " min(" + std::to_string(minv) + ")";
            if (maxv >= 0)
                varlist += " max(" + std::to_string(maxv) + ")";
            return 0;
        }
        if (isany) {
            prs_syn_state_t& st = prs_syn_state;
            // The kind selects the reader in prs_syn_engine: 1 for read_anything, 2 and 3 for
            // read_namelist. These elements produce no compiled text.
            st.first_kind = w == "anything" ? 1 : w == "name" ? 2 : 3;
            st.first_required = !optional;
            // Both name and namelist deliver their result in the local `namelist` unless name=
            // says otherwise. `id` is the wording used in error messages.
            std::string lname = w == "anything" ? "anything" : "namelist";
            std::string id = w == "anything" ? "something" : w;
            for (const std::string& m : mods) {
                int v = 0;
                if (m.compare(0, 5, "name=") == 0)
                    lname = m.substr(5);
                else if (m.compare(0, 3, "id=") == 0) {
                    id = m.substr(3);
                    if (id.size() >= 2 && id.front() == '"' && id.back() == '"')
                        id = id.substr(1, id.size() - 2);
                    if (id.size() >= 33)
                        return syn_invalid();
                } else if (m == "equalok" && st.first_kind == 1)
                    st.first_equalok = true;
                else if (m == "local" && st.first_kind != 1)
                    st.first_local = true;
                else if (m.compare(0, 4, "min=") == 0 && lex_atoi(m.c_str() + 4, &v) == 0 && v >= 1)
                    st.first_min = v;
                else if (m.compare(0, 4, "max=") == 0 && lex_atoi(m.c_str() + 4, &v) == 0 && v >= 1)
                    st.first_max = v;
                else
                    return syn_invalid();
            }
            // The name given with name= must be valid for a local, because the result is stored
            // under it.
            if (lex_chklocal(nullptr, lname.c_str()))
                return 197;
            lex_copyn(st.first_local_name, lname.c_str(), sizeof st.first_local_name);
            lex_copyn(st.first_id, id.c_str(), sizeof st.first_id);
            return 0;
        }
        // Shared by if, in and using. A slash directly after the word asks for the result without
        // its leading keyword; any other token is given back for the next element.
        auto clause = [&](int slot, std::string& dst) {
            if (have[slot])
                return syn_invalid();
            have[slot] = true;
            dst = reqword;
            tok_pos p;
            tok_getpos(p);
            if (is_tok(tok_next(tok_delims_std), "/"))
                dst += " noprefix";
            else
                tok_setpos(p);
            return 0;
        };
        if (w == "if")
            return clause(1, ifs);
        if (w == "in")
            return clause(2, ins);
        if (w == "using")
            return clause(3, usings);
        // Accepts "=exp" and "=/exp"; after the equal sign and the optional slash the literal word
        // "exp" must follow.
        if (w == "=") {
            if (have[4])
                return syn_invalid();
            have[4] = true;
            exps = reqword;
            std::string t = tok_next(tok_delims_std);
            if (t == "/") {
                exps += " noprefix";
                t = tok_next(tok_delims_std);
            }
            if (t != "exp")
                return syn_invalid();
            return 0;
        }
        return syn_invalid();
    }

    // Weights inside square brackets: the first word has been read.
    int weight_clause(std::string w)
    {
        // Refuses a second weight clause and weights after an expression. The opposite order gets
        // through here and is stopped in prs_syn_engine, which does not accept both clauses
        // together.
        if (have[5] || have[4])
            return syn_invalid();
        have[5] = true;
        weights = "opt";
        int mask = 0;
        // Each pass handles one weight word, then an optional slash, and ends at "]". "[aw fw/]"
        // compiles to "opt aw fw noprefix". Naming a type twice is an error, as is reaching the
        // end of the text before the bracket closes.
        for (;;) {
            const int wt = weight_word(w);
            if (!wt || (mask & wt))
                return syn_invalid();
            mask |= wt;
            weights += wt == prs_aweight ? " aw" : wt == prs_fweight ? " fw" : wt == prs_pweight ? " pw" : " iw";
            w = tok_next(tok_delims_std);
            if (w == "/") {
                weights += " noprefix";
                w = tok_next(tok_delims_std);
            }
            if (w == "]")
                return 0;
            if (w.empty())
                return syn_invalid();
        }
    }

    // The options part from the tokenizer position: bracketed options are
    // optional, others required.
    int options_part(bool in_bracket)
    {
        const char* p = tok_rest();
        // With "[," the bracket was opened before the comma, so counting starts at 1 and the
        // options are optional until it closes.
        int depth = in_bracket ? 1 : 0;
        std::string out;
        std::string cur;
        // Ends the word collected so far. A required option gets its plus where read_options
        // expects it: "Name" becomes "Name+" and "Name(string)" becomes "Name(+string)". An empty
        // word is ignored, so repeated blanks do no harm.
        auto flush = [&](bool required) {
            if (cur.empty())
                return;
            if (required) {
                const std::size_t paren = cur.find('(');
                if (paren == std::string::npos)
                    cur += "+";
                else
                    cur.insert(paren + 1, "+");
            }
            if (!out.empty())
                out += ' ';
            out += cur;
            cur.clear();
        };
        while (*p) {
            const char c = *p;
            if (c == ' ') {
                flush(depth == 0);
                ++p;
            } else if (c == '[') {
                // The pending word is ended before the depth changes, because it belongs to the
                // level outside the bracket. The closing bracket below does the same for the level
                // inside.
                flush(depth == 0);
                ++depth;
                ++p;
            } else if (c == ']') {
                flush(depth == 0);
                if (--depth < 0)
                    return syn_invalid();
                ++p;
            } else if (c == '(') {
                // A parenthesised type is copied in one piece, so blanks and square brackets
                // inside it neither end the word nor change the depth.
                const char* close = std::strchr(p, ')');
                if (!close)
                    return syn_invalid();
                cur.append(p, static_cast<std::size_t>(close - p + 1));
                p = close + 1;
            } else {
                cur += c;
                ++p;
            }
        }
        flush(depth == 0);
        if (depth != 0)
            return syn_invalid();
        if (out.size() > 5400)
            return syn_invalid();
        options = out;
        // The options were read through `p`, not through the tokenizer, so the tokenizer is moved
        // to an empty text to show that nothing is left.
        tok_begin("");
        return 0;
    }

    // Reads the description element by element until the text ends or a comma starts the options,
    // which take up everything that remains.
    int run(const char* description)
    {
        tok_begin(description);
        bool first = true;
        for (;;) {
            std::string t = tok_next(tok_delims_std);
            if (t.empty())
                return 0;
            if (t == ",")
                return options_part(false);
            if (t == "[") {
                // After an opening bracket come three possibilities: a comma starts a fully
                // bracketed options part, a weight word starts the weights, and anything else is a
                // single optional element.
                t = tok_next(tok_delims_std);
                if (t == ",")
                    return options_part(true);
                if (weight_word(t) && t != "in" && t != "if") {
                    if (int rc = weight_clause(t))
                        return rc;
                } else {
                    if (int rc = element(t, true, first))
                        return rc;
                    // One bracket holds one element, so "[if in]" is refused and has to be written
                    // "[if] [in]".
                    if (!is_tok(tok_next(tok_delims_std), "]"))
                        return syn_invalid();
                }
            } else {
                if (int rc = element(t, false, first))
                    return rc;
            }
            first = false;
        }
    }
};

}  // namespace

// Compiles the description and publishes the result as locals for prs_syn_engine, which must run
// next to consume them. The settings of the leading element are reset first, so nothing carries
// over from the previous description.
int prs_syn_compile(const char* description)
{
    prs_syn_state.first_kind = 0;
    prs_syn_state.first_required = prs_syn_state.first_equalok = prs_syn_state.first_local = false;
    prs_syn_state.first_min = prs_syn_state.first_max = 0;
    compiler c;
    int rc = 0;
    {
        // Compiling moves the tokenizer through the description; the guard returns it to the
        // caller's position.
        tok_stateguard keep;
        rc = c.run(description);
    }
    // The locals have not been touched at this point, so a faulty description leaves the program's
    // locals as they were.
    if (rc)
        return 197;
    const std::pair<const char*, const std::string*> locals[] = {
        {"varlist", &c.varlist}, {"if", &c.ifs},         {"in", &c.ins},         {"using", &c.usings},
        {"exp", &c.exps},        {"weight", &c.weights}, {"options", &c.options}};
    for (const auto& [name, text] : locals) {
        // Each local is dropped even if its text is empty. A clause absent from the description
        // thus has no local, which the engine takes as not allowed, and a user's own local such as
        // `if` cannot be mistaken for a descriptor.
        mac_drop((std::string("_") + name).c_str());
        if (!text->empty() && mac_set((std::string("_") + name).c_str(), text->c_str()) != 0)
            return 950;
    }
    return 0;
}

int cmd_syntax(int)
{
    // A copy, because the compiler points the tokenizer at the description while reading it.
    const std::string description = tok_rest();
    if (int rc = prs_syn_compile(description.c_str()))
        return rc;
    if (interp_state.version < 600)
        return err_msg(198);
    // Tells the engine that it runs for syntax rather than parse. The destructor restores the
    // former mode on each way out and clears the kind of the leading element, so it does not
    // outlast this command.
    struct mode_guard {
        bool saved = prs_syn_state.syntax_mode;
        mode_guard() { prs_syn_state.syntax_mode = true; }
        ~mode_guard()
        {
            prs_syn_state.syntax_mode = saved;
            prs_syn_state.first_kind = 0;
        }
    } mode;
    mac_scratch_mark mark;  // gives the buffer back on every path
    char* buf = mac_scratch_line();
    if (!buf)
        return 9710;
    // The program's arguments are in the local `0`, stored as "_0".
    mac_get("_0", buf);
    // Declared after the buffer mark on purpose: destructors run in reverse order, so the
    // tokenizer leaves the buffer before the buffer is given back.
    tok_stateguard keep;
    return prs_syn_engine(buf);
}
