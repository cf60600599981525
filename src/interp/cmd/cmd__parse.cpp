// `_parse`: splits and rebuilds argument lists made of several parts in the
// manner of a graph command — parenthesised groups or groups separated by
// "||", each with its options, a global if and in, global options, and the
// numbered per-group options p1, p2, ... (pstar stands for a group and all
// later ones).  It rewrites local macros of the calling program and never
// touches the dataset.  A result that would not fit a macro is refused with
// "command too long".
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "parse_text.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

namespace {

using namespace parsetext;

// ---- Macros of the line ---------------------------------------------------------

// Reads a local macro name; a stem may have at most 28 characters, since
// suffixes such as _n and _12 are added to it.  stored receives "_" + name.
int read_name(std::string& stored, bool stem = false)
{
    const std::string name = tok_next(tok_delims_std);
    char buf[LEX_NAMELEN + 2];
    if (const int rc = lex_chklocal(buf, name.c_str()))
        return rc;
    if (stem && name.size() > 28)
        return err_msg(RC_SYNTAX197);
    stored = buf;
    return 0;
}

int expect_colon()
{
    const std::string t = tok_next(tok_delims_std);
    return t == ":" ? 0 : err_msg(RC_SYNTAX197);
}

// The text of a macro; defined is false when there is none.
std::string text_of(const std::string& stored, bool* defined = nullptr)
{
    const char* t = mac_find(stored.c_str());
    if (defined)
        *defined = t != nullptr;
    return t ? t : "";
}

bool is_blank(const std::string& s) { return s.find_first_not_of(" \t") == npos; }

// Stores a result (an empty text drops the macro).
int store(const std::string& stored, const std::string& text)
{
    if (text.size() >= mac_macrolen()) {
        out_err("command too long\n");
        return RC_SYNTAX;
    }
    if (const int rc = mac_set(stored.c_str(), text.c_str()))
        return err_msg(rc);
    return 0;
}

// The standard parser over the rest of the line: options only, or nothing.
int options_only() { return prs_standard_plain(prs_notallowed, prs_optional); }
int nothing_more() { return prs_standard_plain(prs_notallowed, prs_notallowed); }

std::string option_text(const char* name, int min)
{
    std::vector<char> buf(mac_macrolen() + 1, '\0');
    prs_opt_string(name, min, buf.data(), buf.size());
    return buf.data();
}

// ---- Option-name templates ------------------------------------------------------

// An option name with its minimum abbreviation: the leading capitals of a
// template (all characters when there are none), used in lower case.
struct templ {
    std::string name;
    int min = 0;
    bool arg = false;  // names an option with an argument (expand's common)
    bool no = false;   // a switch that may be written with "no" in front
};

int parse_template(const std::string& raw, templ* out)
{
    if (raw.empty() || raw.size() > 32)
        return err_msg(RC_SYNTAX197);
    int caps = 0;
    bool lower_seen = false;
    for (char c : raw) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            if (lower_seen)
                return err_msg(RC_SYNTAX197);
            ++caps;
        } else {
            lower_seen = true;
        }
    }
    out->name.clear();
    for (char c : raw)
        out->name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out->min = caps ? caps : static_cast<int>(raw.size());
    return 0;
}

bool named(const std::string& word, const std::string& name, int min)
{
    return !word.empty() && prs_isabbrev(word.c_str(), name.c_str(), min);
}

// The option part: the first comma outside quotes and balanced groups.
// An unbalanced text is reported.
int option_part(const std::string& t, std::size_t* comma)
{
    const balance b = find_comma(t, comma);
    return b == balance::ok ? 0 : report(b);
}

// "p" followed by a number written out: its number, else -1.
long pnumber(const std::string& word)
{
    if (word.size() < 2 || word[0] != 'p' || word.size() > 10)
        return -1;
    long k = 0;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(word[i])))
            return -1;
        k = k * 10 + (word[i] - '0');
    }
    return k;
}

// The first occurrence of an option at or after position from.
bool find_option(const std::string& t, std::size_t from, const std::string& name, int min, opt_item* found)
{
    for (const opt_item& o : option_items(t, from)) {
        if (o.has_arg && named(item_name(t, o), name, min)) {
            *found = o;
            return true;
        }
    }
    return false;
}

// The text of the input macro and its option part.  *done is set, with the
// result macro dropped, when there is nothing to rewrite: a blank input
// (code 0) or one that does not balance (its code after the message).
int input_text(const std::string& out, const std::string& in, std::string& t, std::size_t& comma, bool* done)
{
    t = text_of(in);
    *done = true;
    if (is_blank(t)) {
        mac_drop(out.c_str());
        return 0;
    }
    if (int rc = option_part(t, &comma)) {
        mac_drop(out.c_str());
        return rc;
    }
    *done = false;
    return 0;
}

// A failure: the result macro is dropped and the code returned.
int dropped(const std::string& out, int rc)
{
    mac_drop(out.c_str());
    return rc;
}

// Stores the result; the result macro is dropped when it cannot be.
int store_result(const std::string& out, const std::string& t)
{
    const int rc = store(out, t);
    if (rc)
        mac_drop(out.c_str());
    return rc;
}

// Every occurrence of the option from position from on is removed; the
// arguments of all (only the last one with rightmost), those not empty,
// joined by blanks, become one option appended at the end.
void merge_option(std::string& t, std::size_t from, const std::string& name, int min, bool rightmost)
{
    std::string joined;
    opt_item o;
    while (find_option(t, from, name, min, &o)) {
        const std::string arg = item_arg(t, o);
        if (rightmost)
            joined = arg;
        else if (!arg.empty())
            joined += (joined.empty() ? "" : " ") + arg;
        remove_item(t, o);
    }
    if (!joined.empty())
        append(t, name + "(" + joined + ")");
}

// ---- Lists of values: factor and expandarg ----------------------------------------

// A word of a value list: a value, "." (none), "=" (the last value again) or
// an ellipsis ("..", "..." or a word ending in one, which is its stem and
// then an ellipsis).
struct list_word {
    enum kind_t { value, none, repeat, ellipsis } kind;
    std::string text;
};

std::vector<list_word> list_words(const std::string& arg)
{
    std::vector<list_word> out;
    for (std::string w : words(arg)) {
        const bool quoted = !w.empty() && (w[0] == '"' || cquote_at(w, 0));
        if (!quoted && w.size() >= 2 && w.compare(w.size() - 2, 2, "..") == 0) {
            std::string stem = w.substr(0, w.size() - 2);
            if (!stem.empty() && stem.back() == '.')
                stem.pop_back();
            if (!stem.empty())
                out.push_back({stem == "."   ? list_word::none
                               : stem == "=" ? list_word::repeat
                                             : list_word::value,
                               stem});
            out.push_back({list_word::ellipsis, {}});
        } else if (!quoted && w == ".") {
            out.push_back({list_word::none, w});
        } else if (!quoted && w == "=") {
            out.push_back({list_word::repeat, w});
        } else {
            out.push_back({list_word::value, w});
        }
    }
    return out;
}

// A quoted word as a value: in compound quotes, or without quotes.
std::string quoted_value(const std::string& w, bool rmquotes)
{
    std::string inner = w;
    if (!w.empty() && w[0] == '"')
        inner = w.size() >= 2 && w.back() == '"' ? w.substr(1, w.size() - 2) : w.substr(1);
    else if (cquote_at(w, 0))
        inner = w.size() >= 4 ? w.substr(2, w.size() - 4) : std::string();
    else
        return w;
    return rmquotes ? inner : "`\"" + inner + "\"'";
}

// The message of a word that follows an ellipsis.
int after_ellipsis(const std::string& name, const std::string& arg)
{
    out_classguard guard;
    out_markupin(OUT_ERROR, "{p 0 4}\n");
    out_text(name + "(" + arg + "):\n");
    out_text("invalid syntax\n");
    out_qtx("{p_end}\n");
    return RC_SYNTAX;
}

// The pattern of factor's to() with the value in place of the first one or
// two capital Xs.
std::string fill(const std::string& pattern, const std::string& value)
{
    std::string out;
    int done = 0;
    for (char c : pattern) {
        if (c == 'X' && done < 2) {
            out += value;
            ++done;
        } else {
            out += c;
        }
    }
    return out;
}

// ---- The subcommands ----------------------------------------------------------------

int sub_comma()
{
    std::string lhs, rhs, in;
    if (int rc = read_name(lhs))
        return rc;
    if (int rc = read_name(rhs))
        return rc;
    if (int rc = expect_colon())
        return rc;
    if (int rc = read_name(in))
        return rc;
    if (int rc = nothing_more())
        return rc;
    mac_drop(lhs.c_str());
    mac_drop(rhs.c_str());
    const std::string t = text_of(in);
    if (t.empty())
        return 0;
    std::size_t comma = npos;
    if (find_comma(t, &comma, false) != balance::ok)
        return 0;
    if (int rc = store(lhs, trim(comma == npos ? t : t.substr(0, comma))))
        return rc;
    if (comma != npos)
        return store(rhs, rtrim(t.substr(comma)));
    return 0;
}

// Reads "lmac : lmac2" and the options that follow.
int in_out(std::string& out, std::string& in, bool options)
{
    if (int rc = read_name(out))
        return rc;
    if (int rc = expect_colon())
        return rc;
    if (int rc = read_name(in))
        return rc;
    return options ? options_only() : nothing_more();
}

int sub_combine()
{
    std::string out, in, t;
    if (int rc = in_out(out, in, false))
        return rc;
    std::size_t comma = npos;
    bool done;
    if (int rc = input_text(out, in, t, comma, &done); done)
        return rc;
    if (comma != npos) {
        for (int i = 1; i <= 20; ++i) {
            const std::string name = "p" + std::to_string(i);
            merge_option(t, comma + 1, name, static_cast<int>(name.size()), false);
        }
    }
    return store_result(out, t);
}

int sub_combop()
{
    std::string out, in, t;
    if (int rc = in_out(out, in, true))
        return rc;
    const std::string raw = option_text("option", 2);
    const bool opsin = prs_opt_onoff("opsin", 3, 0) != 0;
    const bool rightmost = prs_opt_onoff("rightmost", 1, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    templ tp;
    if (int rc = parse_template(raw, &tp))
        return rc;
    std::size_t comma = npos;
    bool done;
    if (int rc = input_text(out, in, t, comma, &done); done)
        return rc;
    if (comma != npos || opsin)
        merge_option(t, opsin ? 0 : comma + 1, tp.name, tp.min, rightmost);
    return store_result(out, t);
}

int sub_factor()
{
    std::string out, in;
    if (int rc = in_out(out, in, true))
        return rc;
    const std::string raw = option_text("option", 2);
    std::string pattern = "X";
    prs_cmd.opts.last_found = 0;
    const std::string to = option_text("to", 2);
    if (prs_cmd.opts.last_found)
        pattern = to;
    const bool rmquotes = prs_opt_onoff("rmquotes", 3, 0) != 0;
    const int n = prs_opt_int("n", 1, 20);
    if (int rc = prs_opt_check())
        return rc;
    templ tp;
    if (int rc = parse_template(raw, &tp))
        return rc;
    if (pattern.size() > 81 || pattern.find('X') == npos)
        return err_msg(RC_SYNTAX197);
    std::string t;
    std::size_t comma = npos;
    bool done;
    if (int rc = input_text(out, in, t, comma, &done); done)
        return rc;
    if (comma == npos || is_blank(t.substr(comma + 1)))
        return store_result(out, t);
    // The options p# already present: none beyond n, and the named option
    // inside them put in the pattern's form.
    for (std::size_t from = comma + 1;;) {
        bool changed = false;
        for (const opt_item& o : option_items(t, from)) {
            const long k = o.has_arg ? pnumber(item_name(t, o)) : -1;
            if (k < 0)
                continue;
            if (k > n) {
                out_classguard guard;
                out_markupin(OUT_ERROR, "{p 0 4}\n");
                out_text(item_text(t, o) + ":\n");
                out_text("too many arguments\n");
                out_qtx("{p_end}\n");
                return dropped(out, RC_TOOMANYVARS);
            }
            const std::string arg = item_arg(t, o);
            std::string rewritten;
            std::size_t at = 0;
            for (const opt_item& inner : option_items(arg, 0)) {
                if (inner.has_arg && named(item_name(arg, inner), tp.name, tp.min)) {
                    rewritten += arg.substr(at, inner.start - at) + fill(pattern, item_arg(arg, inner));
                    at = inner.end;
                }
            }
            rewritten += arg.substr(at);
            if (rewritten != arg) {
                t = t.substr(0, o.name_end + 1) + rewritten + t.substr(o.end - 1);
                from = o.name_end + 1 + rewritten.size() + 1;
                changed = true;
                break;
            }
        }
        if (!changed)
            break;
    }
    opt_item o;
    if (!find_option(t, comma + 1, tp.name, tp.min, &o))
        return store_result(out, t);
    const std::string arg = item_arg(t, o);
    remove_item(t, o);
    if (!arg.empty()) {
        const std::vector<list_word> ws = list_words(arg);
        std::string remembered;
        int k = 0;
        for (std::size_t i = 0; i < ws.size(); ++i) {
            ++k;
            const list_word& w = ws[i];
            if (w.kind == list_word::ellipsis) {
                if (i + 1 < ws.size())
                    return dropped(out, after_ellipsis(tp.name, arg));
                if (!remembered.empty())
                    append(t, "pstar(" + std::to_string(k) + " " + fill(pattern, remembered) + ")");
                break;
            }
            std::string value;
            if (w.kind == list_word::none)
                remembered.clear();
            else if (w.kind == list_word::repeat)
                value = remembered;
            else
                value = remembered = quoted_value(w.text, rmquotes);
            if (!value.empty())
                append(t, "p" + std::to_string(k) + "(" + fill(pattern, value) + ")");
        }
    }
    return store_result(out, t);
}

int sub_factordot()
{
    std::string out, in;
    if (int rc = in_out(out, in, true))
        return rc;
    const int n = prs_opt_int("n", 1, 1);
    if (int rc = prs_opt_check())
        return rc;
    std::string t;
    std::size_t comma = npos;
    bool done;
    if (int rc = input_text(out, in, t, comma, &done); done)
        return rc;
    if (comma != npos) {
        opt_item o;
        while (find_option(t, comma + 1, "pstar", 5, &o)) {
            const std::string arg = trim(item_arg(t, o));
            remove_item(t, o);
            if (arg.empty())
                continue;
            std::size_t e = 0;
            while (e < arg.size() && std::isdigit(static_cast<unsigned char>(arg[e])))
                ++e;
            if (e == 0 || e > 9)
                return dropped(out, err_msg(RC_SYNTAX));
            const long k = std::stol(arg.substr(0, e));
            const std::string value = trim(arg.substr(e));
            for (long j = k; j <= n; ++j)
                append(t, "p" + std::to_string(j) + "(" + value + ")");
        }
    }
    return store_result(out, rtrim(t));
}

int sub_expandarg()
{
    std::string out, in;
    if (int rc = in_out(out, in, true))
        return rc;
    prs_cmd.opts.last_found = 0;
    const std::string name = option_text("option", 2);
    const bool has_option = prs_cmd.opts.last_found != 0;
    const int n = prs_opt_int("n", 1, 21);
    if (int rc = prs_opt_check())
        return rc;
    if (!has_option)
        return err_msg(RC_SYNTAX197);
    if (int rc = prs_check_irange("n", n, 1, 20))
        return rc;
    bool defined = false;
    const std::string t = text_of(in, &defined);
    if (!defined) {
        mac_drop(out.c_str());
        return 0;
    }
    const std::vector<list_word> ws = list_words(t);
    std::string result, remembered = ".";
    for (std::size_t i = 0; i < ws.size(); ++i) {
        const list_word& w = ws[i];
        const int number = static_cast<int>(i) + 1;
        if (w.kind == list_word::ellipsis) {
            if (i + 1 < ws.size())
                return after_ellipsis(name, t);
            for (int j = number; j <= n; ++j)
                result += (result.empty() ? "" : " ") + remembered;
            break;
        }
        if (w.kind != list_word::repeat)
            remembered = w.kind == list_word::none ? "." : quoted_value(w.text, false);
        result += (result.empty() ? "" : " ") + remembered;
    }
    return store(out, result);
}

// ---- expand and canonicalize ----------------------------------------------------------

struct common_list {
    std::vector<templ> templates;
    // The word (with an argument or not) matches a common option.
    bool matches(const std::string& word, bool with_arg) const
    {
        for (const templ& c : templates) {
            if (with_arg) {
                // A plain template names an option that may take an argument.
                if ((c.arg || !c.no) && named(word, c.name, c.min))
                    return true;
            } else if (!c.arg) {
                if (named(word, c.name, c.min) || (c.no && named(word, "no" + c.name, c.min + 2)))
                    return true;
            }
        }
        return false;
    }
};

int parse_common(const std::string& text, common_list* out)
{
    std::size_t k = 0;
    while (k < text.size()) {
        if (blank(text[k])) {
            ++k;
            continue;
        }
        std::size_t e = k;
        while (e < text.size() && !blank(text[e]) && text[e] != '(')
            ++e;
        templ tp;
        std::string raw = text.substr(k, e - k);
        if (e < text.size() && text[e] == '(') {
            const std::size_t close = skip_group(text, e);
            if (close == npos) {
                out_err("parentheses do not balance\n");
                return RC_SYNTAX197;
            }
            tp.arg = true;
            e = close;
        } else if (raw.compare(0, 2, "no") == 0) {
            if (raw.size() == 2)
                return err_msg(RC_SYNTAX197);
            raw.erase(0, 2);
            tp.no = true;
        }
        if (int rc = parse_template(raw, &tp))
            return rc;
        if (out->templates.size() >= 200)
            return err_msg(RC_TOOMANYVALUES);
        out->templates.push_back(tp);
        k = e;
    }
    return 0;
}

// What expand builds: the groups, the global options, if and in.
struct expanded {
    std::vector<std::string> groups;
    std::string options, if_, in_;
};

// True when the word at k is exactly w (followed by a blank, a comma, the
// end or a non-name character).
bool word_at(const std::string& t, std::size_t k, const char* w)
{
    const std::size_t n = std::strlen(w);
    if (t.compare(k, n, w) != 0)
        return false;
    if (k + n == t.size())
        return true;
    const char c = t[k + n];
    return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_');
}

// Skips blanks and any number of "||" separators.
std::size_t skip_separators(const std::string& t, std::size_t k)
{
    for (;;) {
        while (k < t.size() && blank(t[k]))
            ++k;
        if (t.compare(k, 2, "||") == 0)
            k += 2;
        else
            return k;
    }
}

// One group's text: commas toggle between its text and its options; options
// that match a common template go to the global options.
int add_group(const std::string& g, const common_list& common, expanded& x)
{
    std::string text, own;
    bool in_options = false;
    std::size_t k = 0;
    while (k < g.size()) {
        const char c = g[k];
        if (c == ',') {
            in_options = !in_options;
            if (in_options)
                text += ' ';
            ++k;
            continue;
        }
        if (!in_options) {
            std::size_t e = k + 1;
            if (c == '"' || cquote_at(g, k))
                e = skip_quoted(g, k);
            else if (c == '(' || c == '[')
                e = skip_group(g, k);
            if (e == npos)
                return report(c == '(' ? balance::parentheses : c == '[' ? balance::brackets : balance::quotes);
            text += g.substr(k, e - k);
            k = e;
            continue;
        }
        if (blank(c)) {
            ++k;
            continue;
        }
        // A word of the options, with its argument.
        std::size_t e = k;
        if (c == '"' || cquote_at(g, k) || c == '(' || c == '[') {
            e = c == '(' || c == '[' ? skip_group(g, k) : skip_quoted(g, k);
            if (e == npos)
                return report(c == '(' ? balance::parentheses : c == '[' ? balance::brackets : balance::quotes);
        } else {
            while (e < g.size() && !blank(g[e]) && g[e] != ',' && g[e] != '(')
                ++e;
        }
        const std::string word = g.substr(k, e - k);
        bool with_arg = false;
        if (e < g.size() && g[e] == '(' && e > k) {
            const std::size_t close = skip_group(g, e);
            if (close == npos)
                return report(balance::parentheses);
            with_arg = true;
            e = close;
        }
        const std::string item = g.substr(k, e - k);
        std::string& dest = common.matches(word, with_arg) ? x.options : own;
        dest += (dest.empty() ? "" : " ") + item;
        k = e;
    }
    text = trim(text);
    own = rtrim(own);
    if (text.empty() && own.empty())
        return 0;
    if (own.empty())
        x.groups.push_back(text);
    else if (text.empty())
        x.groups.push_back(", " + own);
    else
        x.groups.push_back(text + ", " + own);
    return 0;
}

// The global options after a comma: words with their arguments up to the end,
// up to a "|", or up to a comma that directly follows an option.  Returns
// the position after them.
int global_options(const std::string& t, std::size_t& k, expanded& x)
{
    ++k;  // the comma
    for (;;) {
        while (k < t.size() && blank(t[k]))
            ++k;
        if (k >= t.size() || t[k] == '|')
            return 0;
        if (t[k] == ',')
            return err_msg(RC_SYNTAX);  // a comma standing as a word of its own
        std::size_t e = k;
        if (t[k] == '"' || cquote_at(t, k) || t[k] == '(' || t[k] == '[') {
            e = t[k] == '(' || t[k] == '[' ? skip_group(t, k) : skip_quoted(t, k);
            if (e == npos)
                return report(t[k] == '(' ? balance::parentheses : t[k] == '[' ? balance::brackets : balance::quotes);
        } else {
            while (e < t.size() && !blank(t[e]) && t[e] != ',' && t[e] != '(' && t[e] != '|')
                ++e;
            if (e < t.size() && t[e] == '(') {
                e = skip_group(t, e);
                if (e == npos)
                    return report(balance::parentheses);
            }
        }
        x.options += (x.options.empty() ? "" : " ") + t.substr(k, e - k);
        k = e;
        if (k < t.size() && t[k] == ',') {
            ++k;  // ends the options; what follows is the next piece
            return 0;
        }
    }
}

// A global if or in: up to a comma, "||" or a word if or in outside quoted
// items and brackets.
int global_ifin(const std::string& t, std::size_t& k, expanded& x)
{
    const bool is_if = t[k] == 'i' && t[k + 1] == 'f';
    std::size_t e = k + 2;
    while (e < t.size()) {
        const char c = t[e];
        if (c == ',' || t.compare(e, 2, "||") == 0)
            break;
        if ((word_at(t, e, "if") || word_at(t, e, "in")) && blank(t[e - 1]))
            break;
        if (c == '"' || cquote_at(t, e) || c == '(' || c == '[') {
            const std::size_t n = c == '(' || c == '[' ? skip_group(t, e) : skip_quoted(t, e);
            if (n == npos)
                return report(c == '(' ? balance::parentheses : c == '[' ? balance::brackets : balance::quotes);
            e = n;
            continue;
        }
        ++e;
    }
    const std::string body = trim(t.substr(k + 2, e - k - 2));
    if (body.empty())
        return err_msg(RC_SYNTAX);
    std::string& dest = is_if ? x.if_ : x.in_;
    if (!dest.empty()) {
        out_err(is_if ? "multiple global if's not allowed\n" : "multiple global in's not allowed\n");
        return RC_SYNTAX;
    }
    dest = std::string(is_if ? "if " : "in ") + body;
    k = e;
    return 0;
}

int expand_text(const std::string& t, const common_list& common, expanded& x)
{
    std::size_t k = skip_separators(t, 0);
    while (k < t.size()) {
        const char c = t[k];
        int rc = 0;
        if (c == '(') {
            const std::size_t close = skip_group(t, k);
            if (close == npos)
                return report(balance::parentheses);
            rc = add_group(t.substr(k + 1, close - k - 2), common, x);
            k = close;
        } else if (c == ',') {
            rc = global_options(t, k, x);
        } else if (word_at(t, k, "if") || word_at(t, k, "in")) {
            rc = global_ifin(t, k, x);
        } else {
            // A group up to the next "||" outside quoted items and brackets.
            std::size_t e = k;
            while (e < t.size() && t.compare(e, 2, "||") != 0) {
                const char d = t[e];
                if (d == '"' || cquote_at(t, e) || d == '(' || d == '[') {
                    const std::size_t n = d == '(' || d == '[' ? skip_group(t, e) : skip_quoted(t, e);
                    if (n == npos)
                        return report(d == '(' ? balance::parentheses : d == '[' ? balance::brackets : balance::quotes);
                    e = n;
                    continue;
                }
                ++e;
            }
            rc = add_group(t.substr(k, e - k), common, x);
            k = e;
        }
        if (rc)
            return rc;
        k = skip_separators(t, k);
    }
    return 0;
}

int sub_expand()
{
    std::string stub1, stub2, in;
    if (int rc = read_name(stub1, true))
        return rc;
    if (int rc = read_name(stub2, true))
        return rc;
    if (int rc = expect_colon())
        return rc;
    if (int rc = read_name(in))
        return rc;
    if (int rc = options_only())
        return rc;
    const std::string common_text = option_text("common", 3);
    if (int rc = prs_opt_check())
        return rc;
    common_list common;
    if (int rc = parse_common(common_text, &common))
        return rc;
    const std::string n_name = stub1 + "_n", op = stub2 + "_op", if_ = stub2 + "_if", in_ = stub2 + "_in";
    for (const std::string& s : {op, if_, in_})
        mac_drop(s.c_str());
    const std::string t = text_of(in);
    expanded x;
    int rc = is_blank(t) ? 0 : expand_text(t, common, x);
    int made = 0;
    if (rc == 0) {
        for (const std::string& g : x.groups) {
            rc = store(stub1 + "_" + std::to_string(++made), g);
            if (rc)
                break;
        }
    }
    if (rc == 0)
        rc = store(op, x.options);
    if (rc == 0)
        rc = store(if_, x.if_);
    if (rc == 0)
        rc = store(in_, x.in_);
    if (rc == 0)
        rc = store(n_name, std::to_string(x.groups.size()));
    if (rc) {
        for (const std::string& s : {op, if_, in_, n_name})
            mac_drop(s.c_str());
        for (int k = 1; k <= made; ++k)
            mac_drop((stub1 + "_" + std::to_string(k)).c_str());
    }
    return rc;
}

int sub_canonicalize()
{
    std::string out, stub1, stub2;
    if (int rc = read_name(out))
        return rc;
    if (int rc = expect_colon())
        return rc;
    if (int rc = read_name(stub1, true))
        return rc;
    if (int rc = read_name(stub2, true))
        return rc;
    if (int rc = options_only())
        return rc;
    const bool drop = prs_opt_onoff("drop", 4, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    const std::string n_name = stub1 + "_n";
    bool defined = false;
    const std::string count_text = trim(text_of(n_name, &defined));
    if (!defined) {
        out_err("local macro " + n_name.substr(1) + " not found\n");
        return RC_NOTFOUND;
    }
    long count = 0;
    if (lex_atol(count_text.c_str(), &count) != 0)
        return err_msg(RC_SYNTAX197);
    if (count < 0)
        count = 0;
    const std::string op = stub2 + "_op", if_ = stub2 + "_if", in_ = stub2 + "_in";
    bool has_op, has_if, has_in;
    const std::string op_text = text_of(op, &has_op), if_text = text_of(if_, &has_if), in_text = text_of(in_, &has_in);
    std::string result;
    if (count > 1 || has_op || has_if || has_in) {
        const std::size_t limit = mac_macrolen();
        auto add = [&](const std::string& part, const char* sep) {
            if (result.size() + std::strlen(sep) + part.size() >= limit) {
                out_err("command too long\n");
                return false;
            }
            if (!result.empty())
                result += sep;
            result += part;
            return true;
        };
        for (long k = 1; k <= count; ++k) {
            const std::string g = trim(text_of(stub1 + "_" + std::to_string(k)));
            if (!g.empty() && !add("(" + g + ")", " "))
                return RC_SYNTAX;
        }
        if (!trim(if_text).empty() && !add(trim(if_text), " "))
            return RC_SYNTAX;
        if (!trim(in_text).empty() && !add(trim(in_text), " "))
            return RC_SYNTAX;
        if (!trim(op_text).empty()) {
            if (result.size() + 2 + trim(op_text).size() >= limit) {
                out_err("command too long\n");
                return RC_SYNTAX;
            }
            result += ", " + trim(op_text);
        }
    } else {
        result = trim(text_of(stub1 + "_1"));
    }
    mac_drop(out.c_str());
    if (int rc = store(out, result))
        return rc;
    if (drop) {
        for (const std::string& s : {op, if_, in_, n_name})
            mac_drop(s.c_str());
        for (long k = 1; k <= count; ++k)
            mac_drop((stub1 + "_" + std::to_string(k)).c_str());
    }
    return 0;
}

}  // namespace

int cmd__parse(int)
{
    const std::string w = tok_next(tok_delims_std);
    const char* s = w.c_str();
    if (w == "expand")
        return sub_expand();
    if (!w.empty() && prs_isabbrev(s, "canonicalize", 5))
        return sub_canonicalize();
    if (w == "comma")
        return sub_comma();
    if (w == "combine")
        return sub_combine();
    if (w == "combop")
        return sub_combop();
    if (w == "factor")
        return sub_factor();
    if (w == "factordot")
        return sub_factordot();
    if (w == "expandarg")
        return sub_expandarg();
    return err_msg(RC_SYNTAX197);
}
