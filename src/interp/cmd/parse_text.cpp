// Scanning the argument lists that `_parse` rewrites (parse_text.h).
#include "parse_text.h"

#include <string>
#include <vector>

#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

namespace parsetext {

// Scans argument text by position, returning indexes into the string, with npos for a quote or
// group that does not close. The other scanners step over quoted items whole through skip_quoted,
// so blanks, commas and parentheses inside quotes do not split anything. option_items records
// where each option lies, and remove_item cuts one out by those positions. Any edit of the text
// makes recorded positions stale, so the items must be scanned again afterwards.
std::size_t skip_quoted(const std::string& t, std::size_t i)
{
    if (cquote_at(t, i)) {
        int depth = 0;
        const char* after = tok_skip_cquote(t.c_str() + i, &depth);
        return depth == 0 ? static_cast<std::size_t>(after - t.c_str()) : npos;
    }
    const std::size_t close = t.find('"', i + 1);
    return close == npos ? npos : close + 1;
}

std::size_t skip_group(const std::string& t, std::size_t i)
{
    // A stack rather than a counter, so that "(a]" is refused. From 0, "(a[1])x" returns 6, the
    // index of "x".
    std::vector<char> open;
    for (std::size_t k = i; k < t.size();) {
        const char c = t[k];
        if (c == '"' || cquote_at(t, k)) {
            k = skip_quoted(t, k);
            if (k == npos)
                return npos;
            continue;
        }
        if (c == '(' || c == '[') {
            open.push_back(c);
        } else if (c == ')' || c == ']') {
            if (open.empty() || open.back() != (c == ')' ? '(' : '['))
                return npos;
            open.pop_back();
            if (open.empty())
                return k + 1;
        }
        ++k;
    }
    return npos;
}

// The scan goes on after the comma is found, because the balance of the whole text is judged;
// *comma may therefore be set even when the result is not ok. In "a(b,c), d" the comma is at 6,
// since the one at 3 lies inside a group.
balance find_comma(const std::string& t, std::size_t* comma, bool cquotes)
{
    *comma = npos;
    std::vector<char> open;
    for (std::size_t k = 0; k < t.size();) {
        const char c = t[k];
        // With cquotes off a backquote is an ordinary character, and the double quote after it
        // opens a plain quoted text.
        if (c == '"' || (cquotes && cquote_at(t, k))) {
            k = skip_quoted(t, k);
            if (k == npos)
                return balance::quotes;
            continue;
        }
        if (c == '(' || c == '[') {
            open.push_back(c);
        } else if (c == ')' || c == ']') {
            if (open.empty() || open.back() != (c == ')' ? '(' : '['))
                return c == ')' ? balance::parentheses : balance::brackets;
            open.pop_back();
        } else if (c == ',' && open.empty() && *comma == npos) {
            *comma = k;
        }
        ++k;
    }
    // The innermost group still open names the fault: "([" reports brackets.
    if (!open.empty())
        return open.back() == '(' ? balance::parentheses : balance::brackets;
    return balance::ok;
}

// The code argument serves only parentheses and brackets; for quotes the result is that of
// err_quotes.
int report(balance b, int code)
{
    switch (b) {
    case balance::ok: return 0;
    case balance::quotes: return err_quotes();
    case balance::parentheses: out_err("parentheses do not balance\n"); return code;
    case balance::brackets: out_err("brackets do not balance\n"); return code;
    }
    return code;
}

std::vector<opt_item> option_items(const std::string& t, std::size_t from)
{
    std::vector<opt_item> items;
    std::size_t k = from;
    while (k < t.size()) {
        if (blank(t[k])) {
            ++k;
            continue;
        }
        opt_item o;
        o.start = k;
        if (t[k] == '"' || cquote_at(t, k) || t[k] == '(' || t[k] == '[') {
            const std::size_t e = t[k] == '(' || t[k] == '[' ? skip_group(t, k) : skip_quoted(t, k);
            if (e == npos)
                break;
            o.name_end = k;
            o.end = e;
        } else if (t[k] == ',') {
            o.name_end = k;
            o.end = k + 1;
        } else {
            std::size_t e = k;
            // The first character is already known to be none of these stops, so a word has at
            // least one character and the outer loop advances. "[" does not stop a word: "a[1]"
            // stays one item.
            while (e < t.size() && !blank(t[e]) && t[e] != '(' && t[e] != ',' && t[e] != '"' && !cquote_at(t, e))
                ++e;
            o.name_end = e;
            o.end = e;
            if (e < t.size() && t[e] == '(') {
                // "saving(x, replace)" gives name_end 6 and end 18. With a blank before the
                // parenthesis, the word and the group become two items.
                const std::size_t close = skip_group(t, e);
                // Leaving before push_back drops the word along with its unclosed argument.
                if (close == npos)
                    break;
                o.has_arg = true;
                o.end = close;
            }
        }
        items.push_back(o);
        k = o.end;
    }
    return items;
}

std::string rtrim(const std::string& s)
{
    std::size_t e = s.size();
    while (e > 0 && blank(s[e - 1]))
        --e;
    return s.substr(0, e);
}

std::string trim(const std::string& s)
{
    std::size_t b = 0;
    while (b < s.size() && blank(s[b]))
        ++b;
    return rtrim(s.substr(b));
}

void remove_item(std::string& t, const opt_item& o)
{
    std::string after = t.substr(o.end);
    std::size_t b = 0;
    while (b < after.size() && blank(after[b]))
        ++b;
    // The joining blank is added even at the edges, so removing the first item leaves a leading
    // blank and removing the last a trailing one.
    t = rtrim(t.substr(0, o.start)) + " " + after.substr(b);
}

void append(std::string& t, const std::string& s)
{
    if (!t.empty() && t.back() != ' ')
        t += ' ';
    t += s;
}

std::vector<std::string> words(const std::string& t)
{
    std::vector<std::string> w;
    std::size_t k = 0;
    while (k < t.size()) {
        if (blank(t[k])) {
            ++k;
            continue;
        }
        std::size_t e = k;
        if (t[k] == '"' || cquote_at(t, k)) {
            e = skip_quoted(t, k);
            // Unlike option_items, an unclosed quote loses nothing here: the rest of the text
            // becomes the last word.
            if (e == npos)
                e = t.size();
        } else {
            // Only blanks end a plain word, so a quote inside it does not protect blanks: a"b c"
            // splits into a"b and c".
            while (e < t.size() && !blank(t[e]))
                ++e;
        }
        w.push_back(t.substr(k, e - k));
        k = e;
    }
    return w;
}

}  // namespace parsetext
