// Lexical checks and string utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "zanto/core/lex.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace {

// Copies the eight bytes of the double into an integer and prints them as 16 hex digits. Comparing
// these texts is stricter than ==, which takes 0.0 and -0.0 as equal, and it also catches a
// difference in the last bit of the fraction.
std::string bits_of(double d)
{
    unsigned long long b;
    std::memcpy(&b, &d, sizeof b);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx", b);
    return buf;
}

TEST(LexChkname, Table)
{
    struct Case {
        const char* name;
        int rc;
    };
    // The two long names sit on either side of the length limit: 26 letters and 6 digits make 32
    // characters and pass, one more digit makes 33 and gives 198.
    const Case cases[] = {
        {"_x", 0},     {"a1", 0},     {"A", 0},     {"abcdefghijklmnopqrstuvwxyz012345", 0},  // 32 characters
        {"1a", 198},   {"a.b", 198},  {"a-b", 198}, {"abcdefghijklmnopqrstuvwxyz0123456", 198},
        {"a\"b", 198}, {"a\\b", 198}, {"x|y", 198}, {"", 198},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lex_chkname(c.name, false), c.rc) << c.name;
}

TEST(LexChkname, ReportsEmptyAndBad)
{
    out_capture cap;
    EXPECT_EQ(lex_chkname("", true), 198);
    EXPECT_NE(cap.text().find("nothing found where name expected"), std::string::npos) << cap.text();
    // Emptied between checks, since the capture keeps adding text and a later search could
    // otherwise find a message from an earlier call.
    cap.clear();
    EXPECT_EQ(lex_chkname("1a", true), 198);
    EXPECT_NE(cap.text().find("1a invalid name"), std::string::npos) << cap.text();
    cap.clear();
    // The flag governs the message alone: the code is still 198, but nothing may be printed.
    EXPECT_EQ(lex_chkname("1a", false), 198);
    EXPECT_EQ(cap.text(), "");
}

TEST(LexChklocal, Table)
{
    out_capture cap;
    // Holds the stored form, which is the name with "_" put in front. The longest accepted name
    // needs 1 + 31 characters and the terminator, 33 in all.
    char out[40] = "unchanged";
    EXPECT_EQ(lex_chklocal(out, "x"), 0);
    EXPECT_STREQ(out, "_x");
    EXPECT_EQ(lex_chklocal(out, "1"), 0);  // "_1" is a valid stored name
    EXPECT_STREQ(out, "_1");
    // A null output asks for the check without the stored name.
    EXPECT_EQ(lex_chklocal(nullptr, "abc"), 0);
    cap.clear();
    EXPECT_EQ(lex_chklocal(out, ""), 198);
    EXPECT_NE(cap.text().find("nothing found where local macro name expected"), std::string::npos);
    cap.clear();
    // The added underscore counts toward the 32-character limit, so 32 letters would be stored as
    // 33 and are refused, while the 31 letters tried below just fit.
    const std::string long32(32, 'a');
    EXPECT_EQ(lex_chklocal(out, long32.c_str()), 198);
    EXPECT_NE(cap.text().find("local macro name " + long32 + " too long"), std::string::npos);
    EXPECT_EQ(lex_chklocal(out, std::string(31, 'a').c_str()), 0);
    EXPECT_EQ(lex_chklocal(out, "a.b"), 198);
}

TEST(LexReserved, Table)
{
    out_capture cap;
    struct Case {
        const char* name;
        int reserved;
        int reservedsyn;
    };
    // The second check refuses all that the first does here, and also "using", "=" and "in". Both
    // compare whole words and heed case: "byte" is refused but "Byte" passes, and "inx" is not
    // taken for "in".
    const Case cases[] = {
        {"_n", 198, 198},  {"_N2", 0, 0}, {"Byte", 0, 0}, {"byte", 198, 198}, {"_pi", 198, 198},
        {"using", 0, 198}, {"=", 0, 198}, {"in", 0, 198}, {"inx", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lex_chkreserved(c.name), c.reserved) << c.name;
        EXPECT_EQ(lex_chkreservedsyn(c.name), c.reservedsyn) << c.name;
    }
    // The loop has already checked "_n", so its message may be in the capture. Without this call
    // the search below could succeed on that older text.
    cap.clear();
    lex_chkreserved("_n");
    EXPECT_NE(cap.text().find("_n invalid name (reserved word)"), std::string::npos);
}

TEST(LexClassWords, Table)
{
    out_capture cap;
    EXPECT_EQ(lex_chkclsreserved(true, "new", false), 198);
    EXPECT_EQ(lex_chkclsreserved(true, "New", false), 0);
    EXPECT_EQ(lex_chkclsname(false, "ref_n", false), 198);
    EXPECT_EQ(lex_chkclsname(false, "myobj", false), 0);
    // Has to come before the calls that pass true: up to here each class check was asked to be
    // silent, whether it refused the word or not.
    EXPECT_EQ(cap.text(), "");
    lex_chkclsreserved(true, "copy", true);
    EXPECT_NE(cap.text().find("copy invalid member variable identifier"), std::string::npos);
    cap.clear();
    lex_chkclsname(false, "Super", true);
    EXPECT_NE(cap.text().find("Super invalid object identifier"), std::string::npos);
}

TEST(LexIsint, Table)
{
    struct Case {
        const char* text;
        int rc;
    };
    // Code 0 is a whole integer, 1 an integer followed by something else, 2 no integer at the
    // start. Blanks are allowed in front but not behind: "  -7" gives 0, "12 " gives 1.
    const Case cases[] = {
        {"12", 0}, {"  -7", 0}, {"+0", 0}, {"12 ", 1}, {"1.5", 1}, {"+", 2}, {"", 2}, {" ", 2}, {"a1", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lex_isint(c.text), c.rc) << "'" << c.text << "'";
}

TEST(LexIsnum, Table)
{
    struct Case {
        const char* text;
        int rc;
        int exppos;
    };
    // The last column is the zero-based index of a d or D exponent letter, leading blanks counted:
    // in " 2D-1" the D is at 2. An e exponent is valid too but reports -1, as does any text that
    // is refused.
    const Case cases[] = {
        {"5.", 0, -1},   {".5", 0, -1}, {".", 2, -1},    {"1.5d3", 0, 3}, {" 2D-1", 0, 2}, {"1e5", 0, -1},
        {"1.5e", 1, -1}, {"e5", 2, -1}, {"1.5x", 1, -1}, {"-", 2, -1},    {"1e+", 1, -1},
    };
    for (const auto& c : cases) {
        // Neither -1 nor an index in these texts, so a call that left the position unset would
        // show, also for the refused texts.
        int pos = 99;
        EXPECT_EQ(lex_isnum(c.text, &pos), c.rc) << c.text;
        EXPECT_EQ(pos, c.exppos) << c.text;
    }
}

TEST(LexNumform, Table)
{
    struct Case {
        const char* text;
        int form;
    };
    // Form 0 is decimal, 1 the hexadecimal form and 2 neither. The hexadecimal form needs a signed
    // exponent of at most 3ff and at least one digit after the point, and a zero must carry the
    // exponent -3ff, so "0.0x-3fe" is refused.
    const Case cases[] = {
        {"1.5", 0},         {"+1.8X+1", 1},  {"1.0x+3ff", 1}, {"1.01ax+3ff", 1}, {"-0.0X-3ff", 1},
        {"0.0000x-3FF", 1}, {"1.0x+400", 2}, {"1.0x3ff", 2},  {"1.x+1", 2},      {"1.00000000000000x+1", 2},
        {"0.0x-3fe", 2},    {"abc", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lex_numform(c.text, nullptr), c.form) << c.text;
}

TEST(LexAtod, Accepts)
{
    struct Case {
        const char* text;
        bool missing;
        double want;
    };
    const double miss0 = std::ldexp(1.0, 1023);
    // Both the fraction and the exponent are hexadecimal: "+1.8X+1" is 1.5 * 2 = 3, and "1.0X-34"
    // is 2^-52 because 0x34 is 52. The digits 01a stand for 26/4096, so "1.01ax+3ff" gives the
    // same value as ".z" but needs no permission for missing values.
    const Case cases[] = {
        {"1.5d3", false, 1500.0},
        {"  -2e-1", false, -0.2},
        {"+1.8X+1", false, 3.0},
        {"1.0x+3ff", false, miss0},
        {"1.01ax+3ff", false, miss0 * (1.0 + 26.0 / 4096.0)},
        {"1.0X-34", false, std::ldexp(1.0, -52)},
        {"-1.fffffffffffffX+3fe", false, -(std::ldexp(1.0, 1023) - std::ldexp(1.0, 970))},
        {"1.fffffeX+7e", false, std::ldexp(2.0 - std::ldexp(1.0, -23), 126)},  // largest non-missing float
        {".c", true, miss0 * (1.0 + 3.0 / 4096.0)},
        {".", true, miss0},
        {".z", true, miss0 * (1.0 + 26.0 / 4096.0)},
        {"5.", false, 5.0},
    };
    for (const auto& c : cases) {
        double d = -123.0;
        EXPECT_EQ(lex_atod(c.text, &d, c.missing), 0) << c.text;
        EXPECT_EQ(bits_of(d), bits_of(c.want)) << c.text;
    }
    double z = 1.0;
    EXPECT_EQ(lex_atod("-0.0X-3ff", &z, false), 0);
    // Compared as bits, because z == 0.0 would hold even if the sign had been lost.
    EXPECT_EQ(bits_of(z), "8000000000000000");
}

// A decimal text at or beyond "." (2^1023 = 8.98846567431157953865e307) is
// "." itself, never a value above it that would read as a missing code; the
// largest double below "." and every negative number stay as written.
TEST(LexAtod, DecimalAtOrAboveMissingIsMissing)
{
    const double miss0 = std::ldexp(1.0, 1023);
    // Doubles just under 2^1023 lie 2^970 apart, so this is the nearest one below the missing
    // value.
    const double below = std::ldexp(1.0, 1023) - std::ldexp(1.0, 970);
    struct Case {
        const char* text;
        double want;
    };
    const Case cases[] = {
        {"9e307", miss0},
        {"8.98846567431158e307", miss0},  // rounds to 2^1023 exactly
        {"1.7976931348623157e308", miss0},
        {"1e309", miss0},  // beyond the doubles: +infinity
        {"1d400", miss0},
        {"8.988465674311579e307", below},
        {"-9e307", -9e307},
        {"-1e309", -HUGE_VAL},  // -infinity stays a number
        {"5e307", 5e307},
    };
    for (const auto& c : cases) {
        // The flag decides whether texts such as "." are accepted. It must not change what a
        // decimal number turns into, so both settings expect the same bits.
        for (bool missing : {false, true}) {
            double d = -123.0;
            EXPECT_EQ(lex_atod(c.text, &d, missing), 0) << c.text;
            EXPECT_EQ(bits_of(d), bits_of(c.want)) << c.text;
        }
    }
}

TEST(LexAtod, Refuses)
{
    struct Case {
        const char* text;
        bool missing;
    };
    const Case cases[] = {
        {"1.5e", true}, {"e5", true},   {".C", true},  {".c", false}, {".", false},
        {"", true},     {"1.5 ", true}, {".ab", true}, {"1,5", true},
    };
    for (const auto& c : cases) {
        // A refused text must leave the caller's variable alone, hence a start value that can be
        // recognised afterwards.
        double d = 42.0;
        EXPECT_EQ(lex_atod(c.text, &d, c.missing), 1) << c.text;
        EXPECT_EQ(d, 42.0) << c.text;
    }
}

TEST(LexAtoi, ConvertsAndClamps)
{
    int i = 5;
    EXPECT_EQ(lex_atoi(" -12", &i), 0);
    EXPECT_EQ(i, -12);
    // Trailing text gives code 1 and the earlier -12 stays in place.
    EXPECT_EQ(lex_atoi("12x", &i), 1);
    EXPECT_EQ(i, -12);
    // A number outside the int range is clamped and still returns 0, so the code does not tell the
    // caller that clamping took place.
    EXPECT_EQ(lex_atoi("99999999999", &i), 0);
    EXPECT_EQ(i, 2147483647);
    EXPECT_EQ(lex_atoi("-2147483648", &i), 0);
    EXPECT_EQ(i, -2147483647 - 1);
    long l = 0;
    EXPECT_EQ(lex_atol("+123456789012", &l), 0);
    EXPECT_EQ(l, 123456789012L);
    EXPECT_EQ(lex_atol("", &l), 2);
}

TEST(LexDtoi, Table)
{
    struct Case {
        double v;
        int want;
        int rc;
    };
    // Values are cut toward zero, so -7.9 gives -7. Code 1 marks a result that had to be replaced
    // by a limit, and NaN takes the upper limit.
    const Case cases[] = {
        {3e9, 2147483647, 1},
        {-7.9, -7, 0},
        {7.9, 7, 0},
        {-3e9, -2147483647 - 1, 1},
        {2147483647.0, 2147483647, 0},
        {-2147483648.0, -2147483647 - 1, 0},
        {std::nan(""), 2147483647, 1},
    };
    for (const auto& c : cases) {
        int out = 0;
        EXPECT_EQ(lex_dtoi(c.v, &out), c.rc) << c.v;
        EXPECT_EQ(out, c.want) << c.v;
    }
}

TEST(LexStrings, TrimCopySplitFind)
{
    // A writable array, since trimming works in place: the trailing blanks are cut off in t
    // itself, while the leading ones are skipped by returning a pointer further in.
    char t[] = "  ab c   ";
    EXPECT_STREQ(lex_trim(t), "ab c");
    EXPECT_STREQ(t, "  ab c");
    EXPECT_STREQ(lex_skipblanks("\t x"), "\t x");  // only blanks are skipped

    char out[4];
    lex_copyn(out, "abcdef", sizeof out);
    EXPECT_STREQ(out, "abc");
    lex_copyn(out, "ab", sizeof out);
    EXPECT_STREQ(out, "ab");

    char before[16];
    const char* text = "key=value";
    // The position counts from 1: "=" is character 4, so three characters go to the buffer and the
    // result points just behind the sign. The source text is not modified.
    EXPECT_STREQ(lex_splitat(before, sizeof before, text, 4), "value");
    EXPECT_STREQ(before, "key");
    EXPECT_STREQ(text, "key=value");
    char small[3];
    EXPECT_STREQ(lex_splitat(small, sizeof small, text, 4), "value");
    EXPECT_STREQ(small, "ke");
    // A position past the end puts the whole text in the buffer and returns an empty string.
    EXPECT_STREQ(lex_splitat(before, sizeof before, "abc", 10), "");
    EXPECT_STREQ(before, "abc");

    EXPECT_EQ(strfindany("hello, world", ",;"), 5);
    EXPECT_EQ(strfindany("hello", ",;"), -1);
}

TEST(NfmtPluralize, Table)
{
    struct Case {
        int count;
        const char* word;
        const char* rule;
        const char* want;
    };
    // Without a rule an "s" is added. "+es" appends, "-ies" removes that ending if the word has
    // it, and any other rule replaces the word. Counts of 1 and -1 keep the singular, 0 takes the
    // plural.
    const Case cases[] = {
        {2, "car", nullptr, "cars"}, {2, "box", "+es", "boxes"},   {2, "cities", "-ies", "cit"},
        {2, "mice", "mice", "mice"}, {2, "mouse", "mice", "mice"}, {1, "car", "+es", "car"},
        {-1, "car", nullptr, "car"}, {0, "car", nullptr, "cars"},  {2, "dog", "-ies", "dog"},
    };
    for (const auto& c : cases) {
        char out[64];
        EXPECT_STREQ(nfmt_pluralize(out, sizeof out, c.count, c.word, c.rule), c.want) << c.word;
    }
    // The output may be the word's own buffer.
    char word[16] = "box";
    nfmt_pluralize(word, sizeof word, 3, word, "+es");
    EXPECT_STREQ(word, "boxes");
    char rule[16] = "+es";
    // Here the output is the rule's own buffer, so "+es" has to be read before "fox" is written
    // over it.
    nfmt_pluralize(rule, sizeof rule, 3, "fox", rule);
    EXPECT_STREQ(rule, "foxes");
    // Cut to fit.
    char tiny[4];
    EXPECT_STREQ(nfmt_pluralize(tiny, sizeof tiny, 2, "boxes", nullptr), "box");
    char d[16];
    EXPECT_STREQ(nfmt_plural(d, sizeof d, 1.0, "item", nullptr), "item");
    EXPECT_STREQ(nfmt_plural(d, sizeof d, 1.5, "item", nullptr), "items");
}

TEST(NfmtThousands, Table)
{
    struct Case {
        unsigned v;
        int width;
        bool comma;
        const char* want;
    };
    // With separators 1234567 takes 9 characters. That fits 12 but not 8, where the plain digits
    // come back without padding.
    const Case cases[] = {
        {1234567, 12, false, "   1,234,567"},
        {1234567, 12, true, "   1.234.567"},
        {1234567, 8, false, "1234567"},
        {123, 5, false, "  123"},
        {1234, 5, false, "1,234"},
        {4294967295u, 13, false, "4,294,967,295"},
        {0, 3, false, "  0"},
    };
    for (const auto& c : cases) {
        // The setting is shared by the whole program. The checks below do not leave the loop when
        // they fail, so the old value is put back in every round.
        const bool saved = settings.dp_comma;
        settings.dp_comma = c.comma;
        char out[80];
        EXPECT_STREQ(nfmt_thousands(out, c.v, c.width), c.want) << c.v << " " << c.width;
        settings.dp_comma = saved;
    }
}

TEST(NfmtCommas, NegativeAndBlanks)
{
    char t[80] = " -1234567 ";
    EXPECT_STREQ(nfmt_commas(t, 12), "  -1,234,567");
    char u[80] = "12";
    EXPECT_STREQ(nfmt_commas(u, 80), "12");  // width of 80 or more: unchanged
    char out[32];
    EXPECT_STREQ(nfmt_padsign(6, true, "12", out), "   -12");
    // A width too small for the digits and sign does not cut the number.
    EXPECT_STREQ(nfmt_padsign(2, true, "123", out), "-123");
}

}  // namespace

// The name check against its plain form (a length and a scan for the
// characters a name may not hold) over random texts of name-like and other
// bytes, short and over-long.
namespace {
int chkname_plain(const char* name)
{
    // Comes first, because the lines below read name[0] and take the length.
    if (name == nullptr || *name == '\0')
        return 198;
    const bool alpha = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
    const bool ok = std::strlen(name) <= static_cast<std::size_t>(LEX_NAMELEN) && (alpha || name[0] == '_') &&
                    std::strpbrk(name, "\\!@#$%^&*()-+=[]{}:;,'\"~<>?/|.") == nullptr;
    return ok ? 0 : 198;
}
}  // namespace

TEST(LexChkname, MatchesPlainCheckOnRandomTexts)
{
    std::mt19937 gen(20261214);
    const std::string alphabet = "abcXYZ_09 .$-~\t\x80\xff";
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 39, which covers the empty text and texts over the limit of 32.
        const int len = static_cast<int>(gen() % 40);
        std::string s;
        for (int k = 0; k < len; ++k) {
            // About a quarter of the characters are arbitrary bytes from 1 to 255. Zero is left
            // out, as it would end the C string early.
            s += (gen() % 4 == 0) ? static_cast<char>(1 + gen() % 255) : alphabet[gen() % alphabet.size()];
        }
        EXPECT_EQ(lex_chkname(s.c_str(), false), chkname_plain(s.c_str())) << '"' << s << '"';
    }
    // Long random texts nearly always hold a forbidden character as well, so the length limit is
    // tried here with letters alone.
    for (int len : {31, 32, 33}) {
        const std::string s(static_cast<std::size_t>(len), 'a');
        EXPECT_EQ(lex_chkname(s.c_str(), false), chkname_plain(s.c_str())) << len;
    }
}
