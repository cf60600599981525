// Lexical checks and string utilities.
#include "zanto/core/lex.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/core/made_number.h"
#include "zanto/platform/settings.h"

namespace {

// Prints an error text in the error class; the class in force before is put back.
void lex_errtext(const std::string& text)
{
    out_classkeep keep;
    out_err(text);
}

// Plain ASCII ranges are compared, so the answer does not depend on the locale and a negative char
// is simply no digit.
bool isdigit_(char c) { return c >= '0' && c <= '9'; }
bool isalpha_(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The -1 also covers the terminating zero, which is what ends the digit loops of is_hexform and
// lex_hexfloat at the end of the text.
int hexval(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Missing value k ("." is 0, ".a" to ".z" are 1 to 26): 2^1023 x (1 + k/4096).
double missing_value(int k)
{
    // Shifting k by 40 puts it in the top 12 bits of the 52-bit fraction, where one step is
    // 1/4096: ".a" (k = 1) has the bits 0x7FE0010000000000.
    std::uint64_t bits = 0x7FE0000000000000ULL | (static_cast<std::uint64_t>(k) << 40);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// What is not listed here is accepted after the first character, digits and bytes above 127 among
// them; lex_chkname tests the first character separately.
constexpr const char* name_badchars = "\\!@#$%^&*()-+=[]{}:;,'\"~<>?/|.";

// Matching is by strcmp, so case counts: that is why _n and _N are both listed.
constexpr const char* reserved_words[] = {
    "_pred", "_b", "_n", "_N", "float", "double", "int", "long", "_uniform", "_coef", "_rc", "_pi", "byte",
};
constexpr const char* syntax_words[] = {"with", "using", "if", "in", "%", "=", ","};
constexpr const char* class_words[] = {
    "Arrdropall", "Arrdropel", "Arrpop",     "Arrpush",    "Declare",   "Global",    "Local",  "Super",
    "_cls",       "array",     "arrnels",    "arrindexof", "classmv",   "classname", "copy",   "double",
    "dynamicmv",  "exit",      "instancemv", "isa",        "isofclass", "new",       "objkey", "objtype",
    "ref",        "ref_n",     "string",     "superclass", "uname",
};

// The list is taken by reference so that its length is deduced and a word can be added without
// changing a count. word must not be null; the callers test for that first.
template <std::size_t N>
bool in_list(const char* const (&list)[N], const char* word)
{
    for (const char* w : list)
        if (std::strcmp(w, word) == 0)
            return true;
    return false;
}

// Hexadecimal form: [sign] "1." 1-13 hex digits X|x sign 1-3 hex digits (3
// digits: first at most 3); or [sign] "0.0" zeros (at most 13 after the point)
// X|x "-3ff".  Returns the length matched when the whole text is this form.
bool is_hexform(const char* s)
{
    if (*s == '+' || *s == '-')
        ++s;
    if (s[0] == '1' && s[1] == '.') {
        s += 2;
        int n = 0;
        while (hexval(*s) >= 0) {
            ++s;
            ++n;
        }
        if (n < 1 || n > 13)
            return false;
        if (*s != 'X' && *s != 'x')
            return false;
        ++s;
        if (*s != '+' && *s != '-')
            return false;
        ++s;
        int e = 0;
        const char* e0 = s;
        while (hexval(*s) >= 0) {
            ++s;
            ++e;
        }
        if (e < 1 || e > 3)
            return false;
        // Three digits are capped at 3ff, so that "1.8X+3ff" is accepted and "1.8X+400" is not.
        // Shorter exponents cannot exceed ff and need no such test.
        if (e == 3 && hexval(*e0) > 3)
            return false;
        return *s == '\0';
    }
    if (s[0] == '0' && s[1] == '.' && s[2] == '0') {
        // Two characters are skipped, not three, so the zero just tested is counted among the 13
        // allowed.
        s += 2;
        int n = 0;
        while (*s == '0') {
            ++s;
            ++n;
        }
        if (n > 13)
            return false;
        if (*s != 'X' && *s != 'x')
            return false;
        ++s;
        // The tests run left to right and stop at the first mismatch, so a text that ends early is
        // not read past its terminator.
        if (s[0] != '-' || s[1] != '3' || (s[2] != 'f' && s[2] != 'F') || (s[3] != 'f' && s[3] != 'F'))
            return false;
        return s[4] == '\0';
    }
    return false;
}

// Integer text after blanks and sign, as an unsigned magnitude clamped to max.
template <typename T>
T clamp_convert(const char* text)
{
    const char* s = lex_skipblanks(text);
    bool neg = false;
    if (*s == '+' || *s == '-')
        neg = (*s++ == '-');
    using U = unsigned long long;
    // A negative number may be one larger in magnitude: for int the limit is 2147483648 after a
    // minus sign and 2147483647 otherwise.
    const U limit =
        neg ? static_cast<U>(std::numeric_limits<T>::max()) + 1 : static_cast<U>(std::numeric_limits<T>::max());
    U v = 0;
    for (; isdigit_(*s); ++s) {
        v = v * 10 + static_cast<U>(*s - '0');
        if (v > limit) {
            v = limit;
            // The remaining digits are skipped up to the last one, and the loop's own step then
            // moves past it. Without this, later digits would be added to the clamped value.
            while (isdigit_(s[1]))
                ++s;
        }
    }
    // One is taken off before the negation and again after it, so the magnitude of the lowest
    // value never has to exist as a positive signed number: 2147483648 becomes -2147483647 - 1.
    // Zero has its own branch because v - 1 would wrap.
    if (neg)
        return v == 0 ? T{0} : static_cast<T>(-static_cast<long long>(v - 1) - 1);
    return static_cast<T>(v);
}

}  // namespace

// ---- Names -----------------------------------------------------------------

int lex_chkname(const char* name, bool report)
{
    if (name == nullptr || *name == '\0') {
        if (report)
            lex_errtext("nothing found where name expected\n");
        return 198;
    }
    // One pass over a table of the characters a name may not hold; the
    // length test stops the pass one past the longest name.
    static constexpr auto bad = [] {
        std::array<bool, 256> t{};
        // The index goes through unsigned char because a plain char may be signed, and a byte
        // above 127 would then index before the table.
        for (const char* c = name_badchars; *c != '\0'; ++c)
            t[static_cast<unsigned char>(*c)] = true;
        return t;
    }();
    bool ok = isalpha_(name[0]) || name[0] == '_';
    std::size_t len = 0;
    for (const char* c = name; ok && *c != '\0'; ++c) {
        // The length grows just for accepted characters, and a name of exactly LEX_NAMELEN
        // characters still passes.
        if (bad[static_cast<unsigned char>(*c)] || ++len > static_cast<std::size_t>(LEX_NAMELEN))
            ok = false;
    }
    if (ok)
        return 0;
    if (report)
        return err_name(1, name);
    return 198;
}

int lex_chklocal(char* out, const char* name)
{
    if (name == nullptr || *name == '\0') {
        lex_errtext("nothing found where local macro name expected\n");
        return 198;
    }
    // The underscore put in front takes one place, so a local name has at most LEX_NAMELEN - 1
    // characters. This must come before lex_copyn, which would cut a longer name without a word.
    if (std::strlen(name) >= static_cast<std::size_t>(LEX_NAMELEN)) {
        lex_errtext(std::string("local macro name ") + name + " too long\n");
        return 198;
    }
    char buf[LEX_NAMELEN + 2];
    buf[0] = '_';
    lex_copyn(buf + 1, name, sizeof buf - 1);
    // The check sees the name with its underscore, so a local name may begin with a digit: "1" is
    // checked as "_1".
    const int rc = lex_chkname(buf, true);
    // The caller gets the prefixed name, and gets it just on success; out needs room for
    // LEX_NAMELEN + 1 bytes.
    if (rc == 0 && out != nullptr)
        std::memcpy(out, buf, std::strlen(buf) + 1);
    return rc;
}

int lex_chkreserved(const char* name)
{
    if (name == nullptr || !in_list(reserved_words, name))
        return 0;
    lex_errtext(std::string(name) + " invalid name (reserved word)\n");
    return 198;
}

int lex_chkreservedsyn(const char* name)
{
    if (name != nullptr && in_list(syntax_words, name)) {
        lex_errtext(std::string(name) + " invalid name (reserved word)\n");
        return 198;
    }
    return lex_chkreserved(name);
}

int lex_chkclsreserved(bool member, const char* ident, bool report)
{
    if (ident == nullptr || !in_list(class_words, ident))
        return 0;
    if (report)
        lex_errtext(std::string(ident) + " invalid " + (member ? "member variable" : "object") + " identifier\n");
    return 198;
}

int lex_chkclsname(bool member, const char* ident, bool report)
{
    // The form is checked first, and that is also where a null or empty name is refused;
    // lex_chkclsreserved alone returns 0 for null.
    if (const int rc = lex_chkname(ident, report))
        return rc;
    return lex_chkclsreserved(member, ident, report);
}

// ---- Numbers ---------------------------------------------------------------

int lex_isint(const char* text)
{
    // The result is 0 for an integer, 1 when an integer is followed by something else ("12.5", or
    // "12" and a blank), and 2 when no integer starts the text. The size of the number is not
    // judged here.
    if (text == nullptr)
        return 2;
    const char* s = lex_skipblanks(text);
    if (*s == '+' || *s == '-')
        ++s;
    if (!isdigit_(*s))
        return 2;
    while (isdigit_(*s))
        ++s;
    return *s == '\0' ? 0 : 1;
}

int lex_isnum(const char* text, int* exppos)
{
    if (exppos)
        *exppos = -1;
    if (text == nullptr)
        return 2;
    const char* s = lex_skipblanks(text);
    if (*s == '+' || *s == '-')
        ++s;
    int digits = 0;
    while (isdigit_(*s)) {
        ++s;
        ++digits;
    }
    if (*s == '.') {
        ++s;
        while (isdigit_(*s)) {
            ++s;
            ++digits;
        }
    }
    // A digit on either side of the point is enough, so "5." and ".5" pass while "." and "+." do
    // not.
    if (digits == 0)
        return 2;
    if (*s == 'e' || *s == 'E' || *s == 'd' || *s == 'D') {
        // The offset counts from text itself, leading blanks included, and is reported for a d
        // exponent alone, since strtod does not read that letter. The failing exits below set it
        // back to -1.
        if ((*s == 'd' || *s == 'D') && exppos)
            *exppos = static_cast<int>(s - text);
        ++s;
        if (*s == '+' || *s == '-')
            ++s;
        if (!isdigit_(*s)) {
            if (exppos)
                *exppos = -1;
            return 1;
        }
        while (isdigit_(*s))
            ++s;
    }
    if (*s != '\0') {
        if (exppos)
            *exppos = -1;
        return 1;
    }
    return 0;
}

int lex_numform(const char* text, int* exppos)
{
    // The decimal form is tried first. A hexadecimal text such as "1.5d5X+0" fails there at the X,
    // with exppos back at -1, and then reaches is_hexform.
    if (lex_isnum(text, exppos) == 0)
        return 0;
    if (text != nullptr && is_hexform(lex_skipblanks(text)))
        return 1;
    return 2;
}

void lex_hexfloat(double* out, const char* text)
{
    // The text must already have passed is_hexform; nothing is checked again here. For example
    // "1.8X+1" gives the fraction 8/16 and the exponent 1, so 1.5 x 2 = 3.
    const char* s = lex_skipblanks(text);
    std::uint64_t sign = 0;
    if (*s == '+' || *s == '-')
        sign = (*s++ == '-') ? 1 : 0;
    std::uint64_t bits;
    if (s[0] == '0') {
        bits = sign << 63;  // the zero form
    } else {
        s += 2;  // "1."
        std::uint64_t mant = 0;
        int shift = 48;
        // The first digit fills the top four of the 52 fraction bits and the thirteenth arrives at
        // shift 0; a fourteenth would make the shift negative.
        while (hexval(*s) >= 0) {
            mant |= static_cast<std::uint64_t>(hexval(*s)) << shift;
            shift -= 4;
            ++s;
        }
        ++s;  // X
        const bool eneg = *s++ == '-';
        int e = 0;
        while (hexval(*s) >= 0)
            e = e * 16 + hexval(*s++);
        // 1023 is the exponent bias of a double. "+3ff" gives 2046, the exponent missing_value
        // uses, so "1.001X+3ff" has the same bits as ".a".
        const int biased = (eneg ? -e : e) + 1023;
        // Exponents beyond the double's range fold into its exponent field;
        // the form's limit (3ff) keeps them inside.
        bits = (sign << 63) | (static_cast<std::uint64_t>(biased & 0x7FF) << 52) | (mant & 0xFFFFFFFFFFFFFULL);
    }
    std::memcpy(out, &bits, sizeof *out);
}

int lex_atod(const char* text, double* out, bool allowmissing)
{
    if (text == nullptr)
        return 1;
    {
        // Up to 15 digits and nothing else (the numbers that macros carry
        // through loops): an exact integer, what strtod would give.
        std::int64_t v = 0;
        int n = 0;
        // Reading up to 16 digits lets a 16-digit text be told from a 15-digit one and sent to the
        // general path. v cannot overflow at that length, and 15 digits stay below 2^53, where a
        // double holds integers exactly.
        while (n < 16 && text[n] >= '0' && text[n] <= '9')
            v = v * 10 + (text[n++] - '0');
        if (n > 0 && n <= 15 && text[n] == '\0') {
            *out = static_cast<double>(v);
            return 0;
        }
    }
    int exppos = -1;
    const int form = lex_numform(text, &exppos);
    if (form == 0) {
        std::string t(lex_skipblanks(text));
        // The copy starts after the blanks, so their number is taken off the offset: in "  1d5"
        // exppos is 3, the blanks are 2, and t[1] becomes 'e'.
        if (exppos >= 0)
            t[static_cast<std::size_t>(exppos - (lex_skipblanks(text) - text))] = 'e';
        // A decimal text beyond the numbers (9e307, 1e999) is ".", never a
        // value above it that would read as a missing code.
        *out = ds_madenum(std::strtod(t.c_str(), nullptr));
        return 0;
    }
    if (form == 1) {
        lex_hexfloat(out, text);
        return 0;
    }
    if (allowmissing) {
        // The match is exact: a capital letter or a trailing blank is refused, and out is then
        // left as it was.
        const char* s = lex_skipblanks(text);
        if (s[0] == '.' && s[1] == '\0') {
            *out = missing_value(0);
            return 0;
        }
        if (s[0] == '.' && s[1] >= 'a' && s[1] <= 'z' && s[2] == '\0') {
            *out = missing_value(s[1] - 'a' + 1);
            return 0;
        }
    }
    return 1;
}

int lex_atoi(const char* text, int* out)
{
    const int rc = lex_isint(text);
    // A number too large for an int is clamped and still returns 0: "3000000000" gives 2147483647.
    // When the text is no integer, out is not touched.
    if (rc == 0)
        *out = clamp_convert<int>(text);
    return rc;
}

int lex_atol(const char* text, long* out)
{
    const int rc = lex_isint(text);
    if (rc == 0)
        *out = clamp_convert<long>(text);
    return rc;
}

int lex_dtoi(double value, int* out)
{
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. Missing values lie near 2^1023 and so end here too, with 2147483647 and a return
    // of 1.
    if (std::isnan(value) || value > 2147483647.0) {
        *out = 2147483647;
        return 1;
    }
    if (value < -2147483648.0) {
        *out = -2147483647 - 1;
        return 1;
    }
    *out = static_cast<int>(value);  // truncates toward zero
    return 0;
}

// ---- Strings ---------------------------------------------------------------

const char* lex_skipblanks(const char* text)
{
    while (*text == ' ')
        ++text;
    return text;
}

char* lex_skipblanks(char* text)
{
    while (*text == ' ')
        ++text;
    return text;
}

char* lex_trim(char* text)
{
    // The trailing blanks are overwritten in the caller's buffer, while the leading ones are
    // skipped by the returned pointer, which may therefore differ from text.
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
    return lex_skipblanks(text);
}

void lex_copyn(char* out, const char* text, std::size_t n)
{
    if (n == 0)
        return;
    // The scan stops at n - 1 characters, so text need not be terminated within that length. n is
    // the full size of out, terminator included.
    std::size_t len = 0;
    while (len < n - 1 && text[len] != '\0')
        ++len;
    std::memmove(out, text, len);
    out[len] = '\0';
}

const char* lex_splitat(char* out, std::size_t outsize, const char* text, std::size_t position)
{
    const std::size_t len = std::strlen(text);
    // Positions count from 1 and the character at the position is dropped: "abc=def" at 4 gives
    // "abc" in out and returns "def". Past the end, out gets the whole text, as far as it fits,
    // and the returned rest is empty.
    if (position == 0)
        position = 1;
    const std::size_t before = position - 1 < len ? position - 1 : len;
    if (outsize > 0) {
        const std::size_t n = before < outsize - 1 ? before : outsize - 1;
        std::memmove(out, text, n);
        out[n] = '\0';
    }
    return before < len ? text + before + 1 : text + len;
}

int strfindany(const char* text, const char* set)
{
    if (text == nullptr || set == nullptr)
        return -1;
    // strcspn gives the full length when nothing matches, so the terminator at that offset means
    // not found. The offset counts from 0, one less than the position lex_splitat takes.
    const std::size_t off = std::strcspn(text, set);
    return text[off] == '\0' ? -1 : static_cast<int>(off);
}

// ---- Plurals and thousands separators -------------------------------------

char* nfmt_pluralize(char* out, std::size_t outsize, int count, const char* word, const char* rule)
{
    return nfmt_plural(out, outsize, static_cast<double>(count), word, rule);
}

char* nfmt_plural(char* out, std::size_t outsize, double count, const char* word, const char* rule)
{
    // Work on copies: out may be the word's or the rule's buffer.
    std::string w(word != nullptr ? word : "");
    std::string result;
    if (count == 1.0 || count == -1.0) {
        result = w;
    } else {
        // The rule "+es" turns "box" into "boxes", "-s" turns "runs" into "run", and a rule
        // without a sign replaces the whole word. With "-", a word that lacks the ending stays as
        // it is.
        const std::string r(rule != nullptr ? rule : "+s");
        if (!r.empty() && r[0] == '+') {
            result = w + r.substr(1);
        } else if (!r.empty() && r[0] == '-') {
            const std::string tail = r.substr(1);
            result = w;
            if (w.size() >= tail.size() && w.compare(w.size() - tail.size(), tail.size(), tail) == 0)
                result.erase(w.size() - tail.size());
        } else {
            result = r;
        }
    }
    lex_copyn(out, result.c_str(), outsize);
    return out;
}

char* nfmt_commas(char* text, int width)
{
    const std::size_t len = std::strlen(text);
    // The text is rewritten in place, so its buffer must hold width + 1 bytes. Whenever grouping
    // is not possible the text comes back unchanged, without padding.
    if (len < 1 || len > 79 || width >= 80)
        return text;
    const char* p = lex_skipblanks(text);
    bool neg = false;
    if (*p == '-') {
        neg = true;
        ++p;
    }
    std::string digits(p);
    while (!digits.empty() && digits.back() == ' ')
        digits.pop_back();
    const std::size_t nd = digits.size();
    if (nd == 0)
        return text;
    // Room is judged as the text's length plus one separator per three digits.
    if (width < 0 || static_cast<std::size_t>(width) < len + nd / 3)
        return text;
    // The count must agree with the places the loop below tests (3, 6 and 9 digits left); beyond
    // twelve digits the leading ones stay together.
    const std::size_t seps = nd > 9 ? 3 : nd > 6 ? 2 : nd > 3 ? 1 : 0;
    const std::size_t need = nd + seps + (neg ? 1 : 0);
    const char sep = settings.dp_comma ? '.' : ',';
    std::string grouped;
    for (std::size_t i = 0; i < nd; ++i) {
        const std::size_t left = nd - i;
        if (i > 0 && (left == 3 || left == 6 || left == 9))
            grouped += sep;
        grouped += digits[i];
    }
    // The room test above keeps this difference from going below zero. "-1234567" in width 12
    // needs 7 + 2 + 1 = 10, so two blanks precede "-1,234,567".
    std::string res(static_cast<std::size_t>(width) - need, ' ');
    if (neg)
        res += '-';
    res += grouped;
    std::memcpy(text, res.c_str(), res.size() + 1);
    return text;
}

char* nfmt_padsign(int width, bool negative, const char* digits, char* out)
{
    const std::size_t len = std::strlen(digits) + (negative ? 1 : 0);
    // The result is built apart from out, so digits may lie in the same buffer. A number wider
    // than width is not cut, and out must have room for it.
    std::string res;
    if (width > 0 && static_cast<std::size_t>(width) > len)
        res.assign(static_cast<std::size_t>(width) - len, ' ');
    if (negative)
        res += '-';
    res += digits;
    std::memmove(out, res.c_str(), res.size() + 1);
    return out;
}

char* nfmt_thousands(char* out, unsigned value, int width)
{
    // out must hold at least 80 bytes. The largest 32-bit value, 4294967295, needs a width of 13
    // to be grouped; in less it stays plain digits.
    std::snprintf(out, 80, "%u", value);
    return nfmt_commas(out, width);
}

bool lex_stemnumber(const std::string& name, std::string& stem, long& number)
{
    std::size_t k = name.size();
    while (k > 0 && name[k - 1] >= '0' && name[k - 1] <= '9')
        --k;
    // At most nine digits are taken, which fit even a 32-bit long, so std::stol cannot throw for
    // range. stem and number are left alone on false.
    if (k == name.size() || name.size() - k > 9)
        return false;
    stem = name.substr(0, k);
    // name is read again after stem was set, so the two must not be the same string. Leading zeros
    // are lost: "x007" gives "x" and 7; a name of digits alone gives an empty stem.
    number = std::stol(name.substr(k));
    return true;
}
