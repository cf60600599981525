// The extent scan: finds where an expression ends in the command line and
// copies it without blanks, in full (extent) or, for texts of numbers and
// operators only, in one pass over a table that also cuts the text's shape.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler_internal.h"

namespace exprc {

bool isopchar(char c, bool join)
{
    switch (c) {
    case '|':
    case '&':
    case '=':
    case '>':
    case '<':
    case '+':
    case '-':
    case '*':
    case '/':
    case '^':
    case ':':
    case '!':
    case '~':
    case '#': return true;
    case '\\':
    case ',': return join;
    default: return false;
    }
}

// Copies the expression starting at text into out; *endpos receives the
// offset where the scan stopped.  Returns 0 or a code after its message.
int extent(std::string_view text, bool join, bool stop_at_bracket, std::string& out, size_t* endpos)
{
    out.clear();
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    auto ch = [&](size_t k) -> char { return k < n ? text[k] : '\0'; };
    int parens = 0, brackets = 0;
    char prev = '+';
    for (;;) {
        size_t start = i;
        if (parens == 0 && brackets == 0) {
            while (ch(i) == ' ')
                i++;
            bool skipped = i > start;
            char c = ch(i);
            bool stop = false;
            if (c != '\'') {
                if (c == ',' && !join)
                    stop = true;
                else if (c == '{' || c == '}')
                    stop = true;
                else if (c == '=' && ch(i + 1) != '=' && !isopchar(prev, join))
                    stop = true;
                else if (skipped && !isopchar(prev, join) && (!isopchar(c, join) || c == '\0'))
                    stop = true;
                else if (c == '\0' && !isopchar(prev, join))
                    stop = true;
            }
            if (stop) {
                *endpos = i;
                return 0;
            }
            if (c == '\0')
                return expr_errstd(198);
        } else {
            while (ch(i) == ' ')
                i++;
            if (ch(i) == '\0')
                return out_errline("too few ')' or ']'\n", 132);
        }
        char c = ch(i);
        if (c == '"' || (c == '`' && ch(i + 1) == '"')) {
            size_t j;
            if (c == '"') {
                j = i + 1;
                while (j < n && text[j] != '"' && text[j] != '\0')
                    j++;
                if (ch(j) != '"')
                    return out_errline("too few quotes\n", 132);
                j++;
            } else {
                int depth = 1;
                j = i + 2;
                while (depth > 0) {
                    if (ch(j) == '\0')
                        return out_errline("too few quotes\n", 132);
                    if (ch(j) == '`' && ch(j + 1) == '"') {
                        depth++;
                        j += 2;
                    } else if (ch(j) == '"' && ch(j + 1) == '\'') {
                        depth--;
                        j += 2;
                    } else {
                        j++;
                    }
                }
            }
            out.append(text.substr(i, j - i));
            prev = '"';
            i = j;
            continue;
        }
        if (c == '(') {
            parens++;
        } else if (c == '[') {
            brackets++;
        } else if (c == ')') {
            if (parens == 0)
                return out_errline("too many ')' or ']'\n", 132);
            parens--;
        } else if (c == ']') {
            if (brackets == 0) {
                if (stop_at_bracket && parens == 0) {
                    if (isopchar(prev, join))
                        return expr_errstd(198);
                    *endpos = i;
                    return 0;
                }
                return out_errline("too many ')' or ']'\n", 132);
            }
            brackets--;
        }
        out.push_back(c);
        prev = c;
        i++;
        // A run of name and number characters goes across at once: none of
        // them ends the expression or changes the depth.
        if (namechar(c) || c == '.') {
            size_t j = i;
            while (j < n && (namechar(text[j]) || text[j] == '.'))
                j++;
            if (j > i) {
                out.append(text.data() + i, j - i);
                prev = text[j - 1];
                i = j;
            }
        }
    }
}

namespace {

// The characters of a plain text: digits, periods, blanks, parentheses and
// the operators a numbers-only shape may hold; the terminator of a text read
// up to its NUL.
enum : unsigned char {
    PLAIN_NO,
    PLAIN_CHAR,
    PLAIN_DIGIT,
    PLAIN_PERIOD,
    PLAIN_BLANK,
    PLAIN_OPEN,
    PLAIN_CLOSE,
    PLAIN_END
};
constexpr auto plain_class = [] {
    std::array<unsigned char, 256> t{};
    for (const char* c = "+-*/^<>=!~&|"; *c; c++)
        t[static_cast<unsigned char>(*c)] = PLAIN_CHAR;
    for (const char* c = "0123456789"; *c; c++)
        t[static_cast<unsigned char>(*c)] = PLAIN_DIGIT;
    t['.'] = PLAIN_PERIOD;
    t[' '] = PLAIN_BLANK;
    t['('] = PLAIN_OPEN;
    t[')'] = PLAIN_CLOSE;
    t[0] = PLAIN_END;
    return t;
}();

inline unsigned char plain_of(char c) { return plain_class[static_cast<unsigned char>(c)]; }
inline bool plain_number(unsigned char cls) { return cls == PLAIN_DIGIT || cls == PLAIN_PERIOD; }
inline bool plain_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

constexpr size_t plain_maxtext = 256;  // longer texts go to extent()

// The extent scan of a plain text that runs to its end (what a loop's
// `local s = <numbers>` compiles each pass), in one pass over a table: the
// same copy and end as extent() gives.  False, with nothing else to say,
// when the text holds any other character or when extent() would stop
// before the end or fail (its top-level stopping rules are tested here in
// the same order); extent() then runs as usual.  The text is text[0, n), or,
// when Terminated, the text up to its NUL (n unused), which spares the
// caller a copy.
//
// The scan reads a NUL-terminated text of known length (the caller's own, or
// a copy of a counted one), so a run of digits stops at the terminator
// without a bound of its own, and whether the shape can be cut is known
// before the first character.  Of the characters before, extent()'s
// stopping rules ask only whether the last one was an operator, so that is
// the one thing carried from character to character.
template <bool Terminated>
bool plain_scan(const char* text, size_t n, std::string& out, size_t* endpos, shape_text* sh)
{
    char own[plain_maxtext + 1];
    const char* s = text;
    if constexpr (Terminated) {
        n = strnlen(text, plain_maxtext + 1);
        if (n > plain_maxtext)
            return false;  // longer than the one-pass scan takes
    } else {
        if (n > plain_maxtext)
            return false;
        std::memcpy(own, text, n);
        own[n] = '\0';
        s = own;
    }
    char copy[plain_maxtext];
    // The shape of a text short enough is cut in the same pass (the copy is
    // never longer than the text); its settings prefix is written by
    // shape_prefix.
    char* key = nullptr;
    if (sh) {
        sh->nruns = 0;
        sh->keylen = 0;
        if (n <= static_cast<size_t>(shape_maxtext))
            key = sh->key + shape_prefixlen;
    }
    size_t k = 0;
    size_t i = 0;
    int parens = 0;
    bool prevop = true;  // extent() starts as after a "+"
    bool skipped = false;
    for (;;) {
        const char c = s[i];
        const unsigned char cls = plain_of(c);
        if (cls == PLAIN_BLANK) {
            skipped = true;
            i++;
            continue;
        }
        if (cls == PLAIN_END) {
            if (i != n)
                return false;  // a NUL inside a counted text
            break;
        }
        if (cls == PLAIN_NO)
            return false;
        if (cls == PLAIN_CHAR) {
            // "=" (not "==") after an operand ends the expression.
            if (c == '=' && parens == 0 && s[i + 1] != '=' && !prevop)
                return false;
            copy[k++] = c;
            if (key)
                *key++ = c;
            prevop = true;
            skipped = false;
            i++;
            continue;
        }
        // An operand after blanks, with no operator between, ends it.
        if (skipped && parens == 0 && !prevop)
            return false;
        skipped = false;
        prevop = false;
        if (cls == PLAIN_OPEN || cls == PLAIN_CLOSE) {
            if (cls == PLAIN_OPEN) {
                parens++;
            } else {
                if (parens == 0)
                    return false;
                parens--;
            }
            copy[k++] = c;
            if (key)
                *key++ = c;
            i++;
            continue;
        }
        // A number goes across at once: it stops nothing.  Its value is read
        // on the way while it is digits only.
        const size_t b = k;
        std::uint64_t v = 0;
        char d;
        while (plain_digit(d = s[i])) {
            copy[k++] = d;
            v = v * 10 + static_cast<std::uint64_t>(d - '0');
            i++;
        }
        bool period = false;
        while (plain_number(plain_of(d = s[i]))) {
            period = true;  // the run holds a period (its value is read later)
            copy[k++] = d;
            i++;
        }
        if (key) {
            // A run of digits and periods is one "0" of the shape; up to
            // 15 digits without a period are an exact integer, the value
            // lex_atod gives.
            const int r = sh->nruns++;
            sh->runs[r] = {static_cast<int>(b), static_cast<int>(k)};
            *key++ = '0';
            sh->known[r] = !period && k - b <= 15;
            sh->values[r] = static_cast<double>(v);
        }
    }
    if (parens != 0 || prevop)
        return false;
    out.assign(copy, k);
    *endpos = i;
    if (key)
        sh->keylen = static_cast<int>(key - sh->key);
    return true;
}

}  // namespace

bool plain_extent(std::string_view text, std::string& out, size_t* endpos, shape_text* sh)
{
    return plain_scan<false>(text.data(), text.size(), out, endpos, sh);
}

bool plain_extent_terminated(const char* text, std::string& out, size_t* endpos, shape_text* sh)
{
    return plain_scan<true>(text, 0, out, endpos, sh);
}

}  // namespace exprc

using namespace exprc;

int expr_extent_full(std::string_view text, bool join, bool stop_at_bracket, std::string& out, size_t* endpos)
{
    return extent(text, join, stop_at_bracket, out, endpos);
}

namespace {

// The runs and key of a cut shape, written out for comparison.
std::string shape_account(const shape_text& sh)
{
    std::string a(sh.key + shape_prefixlen, sh.keylen > shape_prefixlen ? sh.keylen - shape_prefixlen : 0);
    for (int r = 0; r < sh.nruns; r++) {
        a += ' ' + std::to_string(sh.runs[r].b) + '-' + std::to_string(sh.runs[r].e);
        if (sh.known[r])
            a += '=' + std::to_string(static_cast<std::uint64_t>(sh.values[r]));
    }
    return a;
}

}  // namespace

bool expr_extent_plain(std::string_view text, std::string& out, size_t* endpos, std::string* shape)
{
    shape_text sh;
    const bool taken = plain_extent(text, out, endpos, shape ? &sh : nullptr);
    if (shape)
        *shape = taken ? shape_account(sh) : std::string();
    return taken;
}

bool expr_extent_plain_text(const char* text, std::string& out, size_t* endpos, std::string* shape)
{
    shape_text sh;
    const bool taken = plain_scan<true>(text, 0, out, endpos, shape ? &sh : nullptr);
    if (shape)
        *shape = taken ? shape_account(sh) : std::string();
    return taken;
}
