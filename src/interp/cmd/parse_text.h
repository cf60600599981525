// Scanning the argument lists that `_parse` rewrites: quoted items,
// balanced groups, the option part after the first comma, and the option
// occurrences in it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace parsetext {

inline constexpr std::size_t npos = std::string::npos;

inline bool blank(char c) { return c == ' ' || c == '\t'; }

// A compound quote opens at i: a backquote and a double quote.
inline bool cquote_at(const std::string& t, std::size_t i)
{
    return i + 1 < t.size() && t[i] == '`' && t[i + 1] == '"';
}

// Just past the quoted item at i (a double-quoted text, or a compound-quoted
// one with its nesting), or npos when it does not close.
std::size_t skip_quoted(const std::string& t, std::size_t i);

// Just past the balanced group that opens at i with "(" or "[" (quoted items
// inside are skipped whole), or npos when it does not balance.
std::size_t skip_group(const std::string& t, std::size_t i);

// What a scan of a whole text found wrong: nothing, an unclosed quote, or
// parentheses or brackets that do not balance.
enum class balance { ok, quotes, parentheses, brackets };

// The first comma outside quoted items (compound quotes only when cquotes is
// set) and balanced parentheses and brackets, and whether the whole text
// balances.  *comma is npos when there is none.
balance find_comma(const std::string& t, std::size_t* comma, bool cquotes = true);

// Prints the message of an unbalanced text ("quotes unbalanced", or
// "parentheses"/"brackets" " do not balance") and returns its code.
int report(balance b, int code = 198);

// One item of an option list: a word with its parenthesised argument when
// one follows it directly, a quoted item, a parenthesised group or a comma.
struct opt_item {
    std::size_t start = 0;
    std::size_t name_end = 0;  // end of the word (start when the item is no word)
    std::size_t end = 0;       // just past the item
    bool has_arg = false;      // the argument is [name_end + 1, end - 1)
};
// The items from position from to the end of the text.  An item that does
// not close ends the list.
std::vector<opt_item> option_items(const std::string& t, std::size_t from);
inline std::string item_name(const std::string& t, const opt_item& o)
{
    return t.substr(o.start, o.name_end - o.start);
}
inline std::string item_arg(const std::string& t, const opt_item& o)
{
    return o.has_arg ? t.substr(o.name_end + 1, o.end - o.name_end - 2) : std::string();
}
inline std::string item_text(const std::string& t, const opt_item& o) { return t.substr(o.start, o.end - o.start); }

// Deletes the item and joins the text before and after it with one blank.
void remove_item(std::string& t, const opt_item& o);

// Appends s after a blank, unless the text is empty or already ends with one.
void append(std::string& t, const std::string& s);

std::string trim(const std::string& s);
std::string rtrim(const std::string& s);

// The words of a list: blank-separated, a word that begins with a double
// quote (or a compound quote) runs to its closing quote.
std::vector<std::string> words(const std::string& t);

}  // namespace parsetext
