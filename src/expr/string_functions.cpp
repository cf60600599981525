// String functions of the expression language, the wildcard matcher, and the
// interpreter's dispatch of the string, random-number and regular-expression
// opcodes.
#include "string_functions.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "regex_private.h"
#include "expr_internal.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nfmt.h"
#include "zanto/data/command_record.h"
#include "zanto/expr/rng.h"
#include "zanto/platform/settings.h"
#include "zanto/expr/strfn.h"

namespace {

// Each function here works on text slots, char buffers whose text ends at a NUL or at STRMAX
// characters, and many overwrite their argument with the result. slot() gives a bounded view of
// such a buffer and put() writes one back, cutting what is too long. expr_runstrop pops arguments
// from a number stack and a string stack, calls the matching function and leaves the result on top
// of the stack of its type. Wildcard matching runs apart from this on explicit lengths, so
// expr_wildmatch also takes texts longer than a slot.
constexpr size_t STRMAX = EXPR_STRMAX;

// Only the 26 ASCII letters count, whatever the locale; bytes of 128 and above are never letters
// here.
inline bool islower_az(unsigned char c) { return c >= 'a' && c <= 'z'; }

// The text of a slot (bounded at 80 characters).
inline std::string_view slot(const char* s) { return {s, strnlen(s, STRMAX)}; }

// Writes text into a slot, cut at 80 characters.
void put(char* dst, std::string_view text)
{
    // dst needs room for STRMAX + 1 bytes, as the NUL goes after the last character kept. memmove
    // allows text to be a part of dst itself.
    const size_t n = text.size() < STRMAX ? text.size() : STRMAX;
    std::memmove(dst, text.data(), n);
    dst[n] = '\0';
}

// A double converted as the long storage type converts it: false for a
// missing value or one of 2^31 or more in magnitude; otherwise truncated.
bool tolong(double x, long* out)
{
    // The range is tested before the cast because converting a double that does not fit a long is
    // undefined. Writing the test as !(x < limit) also turns away a NaN. On false, *out is left as
    // it was.
    if (math_ismissing(x) || !(std::fabs(x) < 2147483648.0))
        return false;
    *out = static_cast<long>(std::trunc(x));
    return true;
}

// Matches text t[i..m) against pattern p[j..k).  A "*" tries every suffix of
// the text, longest first; the pairs (i, j) already found not to match are
// remembered, so patterns with many stars stay polynomial in the lengths.
struct wildmatcher {
    const char* t;
    size_t m;
    const char* p;
    size_t k;
    std::vector<bool> failed;           // (i, j) known not to match, small grids
    std::unordered_set<size_t> sparse;  // the same for large grids

    // An empty failed vector means the grid was too large for it, so the set is used; a grid in
    // use has at least one cell and is never empty.
    bool known(size_t key) const { return failed.empty() ? sparse.count(key) != 0 : failed[key]; }
    bool run(size_t i, size_t j)
    {
        // j never exceeds k, so i * (k + 1) + j is different for each pair: with k = 4, the pair
        // (2, 3) gives 13.
        const size_t key = i * (k + 1) + j;
        if (known(key))
            return false;
        // Only failures are stored. A success is passed straight up through every caller and ends
        // the search, so it is never asked for again.
        const bool r = step(i, j);
        if (!r) {
            if (failed.empty())
                sparse.insert(key);
            else
                failed[key] = true;
        }
        return r;
    }

    bool step(size_t i, size_t j)
    {
        // A rest of the pattern equal to the rest of the text matches before any escape is read.
        // So the text a\* matches the pattern a\*, although read as an escape that pattern stands
        // for a* only. Two empty rests match here too.
        if (m - i == k - j && std::memcmp(t + i, p + j, m - i) == 0)
            return true;
        while (j < k) {
            const char c = p[j];
            // A backslash is an escape only before another backslash, a question mark or a star.
            // Anywhere else, also as the last character, it falls through to the last branch and
            // must match itself.
            if (c == '\\' && j + 1 < k && (p[j + 1] == '\\' || p[j + 1] == '?' || p[j + 1] == '*')) {
                if (i >= m || t[i] != p[j + 1])
                    return false;
                i++;
                j += 2;
            } else if (c == '?') {
                if (i >= m)
                    return false;
                i++;
                j++;
            } else if (c == '*') {
                // Without this, each extra star would add another level of recursion over the same
                // suffixes.
                while (j < k && p[j] == '*')  // a run of stars matches as one
                    j++;
                if (j == k)
                    return true;
                // s runs up to m inclusive, so the star can also stand for the whole remaining
                // text. For text aab and pattern a*b, the suffix ab fails against b and is
                // remembered, then the suffix b matches. j has moved past the star, so the
                // recursion is no deeper than the number of star runs.
                for (size_t s = i; s <= m; s++) {
                    if (run(s, j))
                        return true;
                }
                return false;
            } else {
                if (i >= m || t[i] != c)
                    return false;
                i++;
                j++;
            }
        }
        // The pattern is used up, so it matches only if no text is left over.
        return i == m;
    }
};

}  // namespace

// Neither t nor p needs a NUL, since only the lengths m and k bound them.
bool expr_wildmatch(const char* t, size_t m, const char* p, size_t k)
{
    wildmatcher w{t, m, p, k, {}, {}};
    const size_t grid = (m + 1) * (k + 1);
    // Up to 4,194,304 pairs get one bit each, allocated at once; beyond that only the pairs that
    // really failed take memory. Two full slots need just 81 * 81 = 6561.
    if (grid <= (size_t{1} << 22))
        w.failed.assign(grid, false);
    return w.run(0, 0);
}

// Positions count from 1, so 0 is free to mean not found.
int expr_strpos(const char* s1, const char* s2)
{
    const std::string_view a = slot(s1), b = slot(s2);
    if (a.empty())
        return 0;
    const size_t at = a.find(b);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Gives the 1-based position of the first character of s1 that does not occur in s2, or 0 if all
// of them do: aab against a gives 3.
int expr_indexnot(const char* s1, const char* s2)
{
    const std::string_view a = slot(s1), b = slot(s2);
    if (a.empty())
        return 0;
    const size_t at = a.find_first_not_of(b);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Works in place: n1 is the 1-based start, negative when counted from the end, and n2 the length.
// Both are brought into a small range before they are cast to long, so huge values cannot
// overflow.
void expr_substr(char* s, double n1, double n2)
{
    const long len = static_cast<long>(strnlen(s, STRMAX));
    // A missing start lies beyond every string; a missing or long length takes the rest.
    long start = math_ismissing(n1)
                     ? 83
                     : (std::fabs(n1) < 1e9 ? static_cast<long>(std::trunc(n1)) : (n1 < 0 ? -1000000000L : 83));
    long count = (math_ismissing(n2) || n2 > 82) ? 82 : (n2 < -1e9 ? -1 : static_cast<long>(std::trunc(n2)));
    if (start < 0) {
        // Turns a start counted from the end into one from the front: for hello and -3 this is 5 -
        // 3 + 1 = 3, which begins at llo. A start before the first character gives an empty
        // result.
        start = len + start + 1;
        if (start <= 0) {
            s[0] = '\0';
            return;
        }
    }
    if (start == 0 || start > len || count <= 0) {
        s[0] = '\0';
        return;
    }
    // The length is cut to what remains, so the move below stays within the text.
    if (count > len - start + 1)
        count = len - start + 1;
    std::memmove(s, s + start - 1, static_cast<size_t>(count));
    s[count] = '\0';
}

// Replaces up to n occurrences of s2 in s1 by s3, or all of them if n is missing. The three texts
// are copied before dst is written, so dst may be the same slot as one of them; expr_runstrop
// relies on this.
void expr_subinstr(char* dst, const char* s1, const char* s2, const char* s3, double n, bool word)
{
    const std::string from(slot(s2)), to(slot(s3));
    if (from.empty()) {
        dst[0] = '\0';
        return;
    }
    std::string buf(slot(s1));
    const bool all = math_ismissing(n);
    // A fraction is dropped, so 2.7 allows two replacements, and a limit of zero or less leaves
    // the text unchanged.
    const double limit = all ? 0 : std::trunc(n);
    double count = 0;
    size_t pos = 0;
    while (pos < buf.size() && (all || count < limit)) {
        bool hit = buf.compare(pos, from.size(), from) == 0;
        if (hit && word) {
            const size_t after = pos + from.size();
            // Only a blank or an end of the text bounds a word; next to a comma, the text is not a
            // word of its own.
            hit = (pos == 0 || buf[pos - 1] == ' ') && (after == buf.size() || buf[after] == ' ');
        }
        if (!hit) {
            pos++;
            continue;
        }
        buf.replace(pos, from.size(), to);
        count++;
        pos += to.size();  // the inserted text is not searched again
        if (buf.size() >= STRMAX)
            break;
    }
    put(dst, buf);
}

void expr_toupper(char* s)
{
    for (; *s; s++) {
        if (islower_az(static_cast<unsigned char>(*s)))
            *s = static_cast<char>(*s - 'a' + 'A');
    }
}

void expr_tolower(char* s)
{
    for (; *s; s++) {
        if (*s >= 'A' && *s <= 'Z')
            *s = static_cast<char>(*s - 'A' + 'a');
    }
}

// Lowering first means the loop has to recognise only a to z. A letter is raised when the byte
// before it is not one, so o'neil becomes O'Neil and ab3c becomes Ab3C.
void expr_proper(char* s)
{
    expr_tolower(s);
    bool prevletter = false;  // the preceding byte, before it was changed, was a to z
    for (; *s; s++) {
        const bool letter = islower_az(static_cast<unsigned char>(*s));
        if (letter && !prevletter)
            *s = static_cast<char>(*s - 'a' + 'A');
        prevletter = letter;
    }
}

void expr_ltrim(char* s)
{
    size_t i = 0;
    while (s[i] == ' ')
        i++;
    if (i)
        std::memmove(s, s + i, std::strlen(s + i) + 1);
}

void expr_rtrim(char* s)
{
    size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == ' ')
        n--;
    s[n] = '\0';
}

void expr_reverse(char* s)
{
    // j is one past the right-hand character, so the loop stops at the middle and an empty text
    // never reaches s[j - 1].
    for (size_t i = 0, j = std::strlen(s); i + 1 < j; i++, j--) {
        const char t = s[i];
        s[i] = s[j - 1];
        s[j - 1] = t;
    }
}

// Replaces s by its n-th blank-separated word, counted from the end if n is negative. If n is
// missing, truncates to zero or goes past the last word, s becomes empty.
void expr_word(char* s, double n)
{
    long k = 0;
    if (!tolong(n, &k) || k == 0) {
        s[0] = '\0';
        return;
    }
    std::string text(slot(s));
    const bool fromright = k < 0;
    if (fromright) {
        // Counting from the end is done on reversed text: for one two three and -1, the first word
        // of the reversed text is eerht, which is turned round again below. Negating k cannot
        // overflow, as tolong keeps it above -2^31.
        expr_reverse(text.data());
        k = -k;
    }
    std::string_view w;
    size_t i = 0;
    for (long found = 0; i < text.size();) {
        while (i < text.size() && text[i] == ' ')
            i++;
        if (i == text.size())
            break;
        size_t e = i;
        while (e < text.size() && text[e] != ' ')
            e++;
        if (++found == k) {
            w = std::string_view(text).substr(i, e - i);
            break;
        }
        i = e;
    }
    std::string out(w);
    if (fromright)
        expr_reverse(out.data());
    put(s, out);
}

int expr_wordcount(const char* s)
{
    int n = 0;
    bool inword = false;
    for (; *s; s++) {
        const bool blank = *s == ' ';
        if (!blank && !inword)
            n++;
        inword = !blank;
    }
    return n;
}

void expr_abbrev(char* s, double n)
{
    expr_ltrim(s);
    expr_rtrim(s);
    if (math_ismissing(n))
        return;
    // Rounds to the nearest whole width, halves upward, and then clamps it so that the casts below
    // are in range. A text that already fits is returned only trimmed.
    double w = std::floor(n + 0.5);
    // The abbreviation never needs more than the text's own width.
    if (w > static_cast<double>(STRMAX))
        w = static_cast<double>(STRMAX);
    if (w < 0)
        w = 0;
    if (static_cast<size_t>(w) >= std::strlen(s))
        return;
    const char* a = prs_tsvar_abbrev(s, static_cast<int>(w));
    put(s, a ? std::string_view(a) : std::string_view());
}

bool expr_match(const char* s, const char* pattern)
{
    const std::string_view t = slot(s), p = slot(pattern);
    return expr_wildmatch(t.data(), t.size(), p.data(), p.size());
}

// Blanks around the number are dropped first; a blank text, or one lex_atod rejects, gives a
// missing value.
double expr_real(const char* s)
{
    std::string text(slot(s));
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos)
        return MATH_MISSING;
    const size_t e = text.find_last_not_of(' ');
    text = text.substr(b, e - b + 1);
    double v = MATH_MISSING;
    if (lex_atod(text.c_str(), &v, true) != 0)
        return MATH_MISSING;
    return v;
}

void expr_string(char* dst, double x, const char* fmt)
{
    std::string f = fmt ? std::string(slot(fmt)) : std::string("%9.0g");
    // Only a format supplied by the caller is checked; one that is not numeric gives an empty
    // string.
    if (fmt && nfmt_parse(f.c_str(), NFMT_NUMERIC, nullptr) != 0) {
        dst[0] = '\0';
        return;
    }
    // The decimal point is always a period here, whatever `dp` says.
    nfmt_periodguard guard;
    std::string out;
    nfmt_formatto(f.c_str(), x, out);
    const size_t b = out.find_first_not_of(' ');
    put(dst, b == std::string::npos ? std::string_view() : std::string_view(out).substr(b));
}

void expr_char(char* dst, double n)
{
    // Zero is excluded because its byte would be the terminator. A fraction is dropped, so 65.9
    // gives the character with code 65.
    if (math_ismissing(n) || !(n >= 1 && n < 256)) {
        dst[0] = '\0';
        return;
    }
    dst[0] = static_cast<char>(static_cast<unsigned char>(std::trunc(n)));
    dst[1] = '\0';
}

// n counts s as well, so others holds n - 1 pointers; the loop condition allows for that.
bool expr_sinlist(const char* s, const char* const* others, int n)
{
    for (int i = 0; i + 1 < n; i++) {
        if (std::strcmp(s, others[i]) == 0)
            return true;
    }
    return false;
}

// An empty bound is open on its side, and an empty s is in no range. Comparison is by byte, so Zed
// is not between a and z: capitals sort before small letters.
bool expr_sinrange(const char* s, const char* lo, const char* hi)
{
    if (*s == '\0')
        return false;
    if (*lo == '\0' && *hi == '\0')
        return true;
    if (*lo != '\0' && std::strcmp(lo, s) > 0)
        return false;
    if (*hi != '\0' && std::strcmp(s, hi) > 0)
        return false;
    return true;
}

void expr_copy80(char* dst, const char* src) { put(dst, slot(src)); }

// ---- dispatch

// The first argument of a function is on top of its stack.
void expr_runstrop(int op, const int16_t*& pc, double* num, int& sp, char (*str)[EXPR_STRBUF], int& ssp)
{
    // sp and ssp index the top items, so a push increments first and a pop decrements afterwards.
    // Cases that drop several items lower the index first and then read the arguments just above
    // it, the first argument at the highest index.
    switch (op) {
    case EXPR_OP_STRLEN: num[++sp] = static_cast<double>(strnlen(str[ssp--], STRMAX)); break;
    case EXPR_OP_REAL: num[++sp] = expr_real(str[ssp--]); break;
    case EXPR_OP_STRPOS:
    case EXPR_OP_INDEXNOT: {
        ssp -= 2;
        const char* s1 = str[ssp + 2];
        const char* s2 = str[ssp + 1];
        num[++sp] = op == EXPR_OP_STRPOS ? expr_strpos(s1, s2) : expr_indexnot(s1, s2);
        break;
    }
    case EXPR_OP_STRING: {
        // The operand word is the argument count. It has to be consumed even when it is 1, or the
        // interpreter would take it for the next opcode. With a format, the result replaces it in
        // its slot and ssp stays; without one, a new slot is pushed.
        const int n = *pc++;
        const double x = num[sp--];
        if (n == 2) {
            char tmp[EXPR_STRBUF];
            expr_string(tmp, x, str[ssp]);
            expr_copy80(str[ssp], tmp);
        } else {
            expr_string(str[++ssp], x, nullptr);
        }
        break;
    }
    case EXPR_OP_SUBSTR:
        sp -= 2;
        // The start was on top and the length below it; the text is changed in its own slot.
        expr_substr(str[ssp], num[sp + 2], num[sp + 1]);
        break;
    case EXPR_OP_LOWER: expr_tolower(str[ssp]); break;
    case EXPR_OP_UPPER: expr_toupper(str[ssp]); break;
    case EXPR_OP_LTRIM: expr_ltrim(str[ssp]); break;
    case EXPR_OP_RTRIM: expr_rtrim(str[ssp]); break;
    case EXPR_OP_TRIM:
        expr_ltrim(str[ssp]);
        expr_rtrim(str[ssp]);
        break;
    case EXPR_OP_REVERSE: expr_reverse(str[ssp]); break;
    case EXPR_OP_PROPER: expr_proper(str[ssp]); break;
    case EXPR_OP_SUBINSTR:
    case EXPR_OP_SUBINWORD: {
        const double n = num[sp--];
        ssp -= 2;
        // The result goes into the slot of the third argument, the lowest of the three, which
        // becomes the new top.
        expr_subinstr(str[ssp], str[ssp + 2], str[ssp + 1], str[ssp], n, op == EXPR_OP_SUBINWORD);
        break;
    }
    case EXPR_OP_SINRANGE: {
        ssp -= 3;
        num[++sp] = expr_sinrange(str[ssp + 3], str[ssp + 2], str[ssp + 1]) ? 1 : 0;
        break;
    }
    case EXPR_OP_SINLIST: {
        const int n = *pc++;
        const char* others[256];
        // The pointers lead into the stack slots themselves, so nothing is copied; ssp is lowered
        // only after the comparison.
        for (int i = 1; i < n; i++)
            others[i - 1] = str[ssp - i];
        const bool in = expr_sinlist(str[ssp], others, n);
        ssp -= n;
        num[++sp] = in ? 1 : 0;
        break;
    }
    case EXPR_OP_MATCH: {
        ssp -= 2;
        num[++sp] = expr_match(str[ssp + 2], str[ssp + 1]) ? 1 : 0;
        break;
    }
    case EXPR_OP_ABBREV: expr_abbrev(str[ssp], num[sp--]); break;
    case EXPR_OP_WORD: expr_word(str[ssp], num[sp--]); break;
    case EXPR_OP_WORDCOUNT: num[++sp] = expr_wordcount(str[ssp--]); break;
    case EXPR_OP_PLURAL:
    case EXPR_OP_PLURAL3: {
        const double n = num[sp--];
        // The slot that receives the result also holds one of the words being read, so the text is
        // built in tmp first.
        char tmp[EXPR_STRBUF];
        if (op == EXPR_OP_PLURAL) {
            nfmt_plural(tmp, sizeof tmp, n, str[ssp], nullptr);
        } else {
            ssp--;
            nfmt_plural(tmp, sizeof tmp, n, str[ssp + 1], str[ssp]);
        }
        expr_copy80(str[ssp], tmp);
        break;
    }
    case EXPR_OP_CHAR: expr_char(str[++ssp], num[sp--]); break;
    // The version setting picks the generator function: below 320 it is rng_uniform0.
    case EXPR_OP_UNIFORM: num[++sp] = interp_state.version < 320 ? rng_uniform0() : rng_uniform(); break;
    case EXPR_OP_REGEXM: {
        ssp -= 2;
        num[++sp] = expr_regexm(str[ssp + 2], str[ssp + 1]);
        break;
    }
    case EXPR_OP_REGEXR:
        ssp -= 2;
        // As with the substitution above, the lowest argument slot is also the destination.
        expr_regexr(str[ssp], str[ssp + 2], str[ssp + 1], str[ssp]);
        break;
    case EXPR_OP_REGEXS: expr_regexs(str[++ssp], num[sp--]); break;
    default: break;
    }
}
