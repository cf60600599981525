// Number display formats and the date formats they hand over.
//
// Expected texts are worked out by hand from the layout rules (the working is
// noted beside the less obvious cases); the bit patterns of %21x, %16H/%16L and
// %8H/%8L were derived with Python's float.hex and struct.pack, and the
// elapsed dates with Python's datetime (days since 1960-01-01).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "zanto/core/dates.h"
#include "zanto/core/nfmt.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace {

// This number, 2^1023, is the missing value ".". It is an ordinary finite double, so it can be
// compared with == where a NaN could not.
const double MISS = 0x1p1023;
// Builds the missing value with code k: 0 is ".", 1 is ".a" and 26 is ".z". The code goes into the
// top 12 bits of the 52-bit fraction, so each step adds 2^1023/4096.
double missk(int k) { return std::bit_cast<double>(0x7FE0000000000000ull + (std::uint64_t(k) << 40)); }

// The formatter leaves its text in the shared out_buf. Returning a copy lets a test hold several
// results at once, since the next call overwrites the buffer.
std::string fmt(const char* f, double v)
{
    nfmt_format(f, v);
    return out_buf;
}

// Sets the decimal-comma setting for the life of the object.
struct dp_comma_guard {
    // Member initialisers run before the constructor body, so this records the old setting before
    // the body changes it. Guards in one scope are destroyed in reverse order, and each restores
    // what it found.
    bool saved = settings.dp_comma;
    explicit dp_comma_guard(bool on) { settings.dp_comma = on; }
    ~dp_comma_guard() { settings.dp_comma = saved; }
};

struct fcase {
    const char* fmt;
    double value;
    const char* want;
};

void check_table(const fcase* cases, std::size_t n)
{
    // A wrong entry does not end the loop, so one run reports every entry that differs, each with
    // its format and value.
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(fmt(cases[i].fmt, cases[i].value), cases[i].want)
            << "format " << cases[i].fmt << " value " << cases[i].value;
}

}  // namespace

// The list of exact strings.
TEST(NfmtFormat, RequiredStrings)
{
    dp_comma_guard off(false);
    // In %9.0g one of the nine places is kept for the sign. 1/3 fills the other eight as a point
    // and seven digits, without a zero before the point. 12345678 has eight digits, one more than
    // this layout shows, and becomes 1.23e+07.
    const fcase cases[] = {
        {"%9.0g", 1, "        1"},
        {"%9.0g", -1.5, "     -1.5"},
        {"%9.0g", 3.14159265, " 3.141593"},
        {"%9.0g", 1.0 / 3, " .3333333"},
        {"%9.0g", 1234567, "  1234567"},
        {"%9.0g", 12345678, " 1.23e+07"},
        {"%9.0g", 0.000001, " 1.00e-06"},
        {"%9.0g", missk(2), "       .b"},
        {"%10.0e", 12345678, " 1.235e+07"},
        {"%12.0gc", 1234567, "   1,234,567"},
        {"%09.2f", 12.5, "000012.50"},
        // float.hex(1.0) = 0x1.0000000000000p+0; float.hex(-0.5) = -0x1.0000000000000p-1
        {"%21x", 1, "+1.0000000000000X+000"},
        {"%21x", -0.5, "-1.0000000000000X-001"},
        // struct.pack('>d', 1.0) = 3ff0000000000000, '<d' = 000000000000f03f
        {"%16H", 1, "3ff0000000000000"},
        {"%16L", 1, "000000000000f03f"},
    };
    check_table(cases, std::size(cases));
    // Takes over from the first guard for the last check. On leaving the test it goes first and
    // puts back false, then the other restores the setting from before the test.
    dp_comma_guard on(true);
    EXPECT_EQ(fmt("%9.2f", 1.5), "     1,50");
}

// General layout with 0 decimals.
TEST(NfmtFormat, GeneralLayout)
{
    dp_comma_guard off(false);
    // Trailing zeros and the zero before the point are dropped, so 0.1 shows as ".1". The choice
    // between plain and exponential form is made after rounding: 0.99999999 becomes 1, and
    // 9999999.6 rounds up to eight digits and turns exponential.
    const fcase cases[] = {
        {"%9.0g", 100, "      100"},
        {"%9.0g", 0.00001, "   .00001"},  // h=-4: 3 digits kept, ".00001"
        {"%9.0g", 0, "        0"},
        {"%9.0g", -0.0, "        0"},  // negative zero shows as zero
        {"%9.0g", 0.1, "       .1"},
        {"%9.0g", 123456789, " 1.23e+08"},
        {"%9.0g", -12345678, "-1.23e+07"},
        {"%9.0g", 1e100, " 1.0e+100"},  // 3-digit exponent leaves 1 decimal
        {"%9.0g", 1e-100, " 1.0e-100"},
        {"%9.0g", 99999995, " 1.00e+08"},   // rounds up into the next power
        {"%9.0g", 9999999.6, " 1.00e+07"},  // 7 digits round to 10000000: no longer fits
        {"%9.0g", 0.99999999, "        1"},
        {"%-9.0g", 1.5, "1.5      "},
        {"%-9.0g", -1.5, "-1.5     "},
        {"%-9.0g", 12345678, "1.23e+07 "},
        {"%12.0gc", 1234567890, "  1234567890"},  // separators do not fit: plain digits
        {"%12.0gc", 123456, "     123,456"},
        {"%12.0gc", 1234.5, "     1,234.5"},
        {"%12.0gc", -1234567, "  -1,234,567"},
        {"%9.0gc", 1234567, "  1234567"},         // 1,234,567 would take 9 of W-1 = 8
        {"%20.0g", 0.1, " .100000000000000006"},  // Python: '%.18g' % 0.1
    };
    check_table(cases, std::size(cases));
    // %30.0g: width 26 plus 4 blanks of extra.
    EXPECT_EQ(fmt("%30.0g", 1), std::string(29, ' ') + "1");
    // With left alignment the 4 extra blanks go on the right, after the 25 that fill the field of
    // 26.
    EXPECT_EQ(fmt("%-30.0g", 1), "1" + std::string(29, ' '));
}

// Exponential layout.
TEST(NfmtFormat, ExponentialLayout)
{
    dp_comma_guard off(false);
    // The width bounds the decimals: sign, first digit, point and a four-character exponent take 7
    // places, so width 10 leaves 3 and width 12 leaves 5. A smaller number of decimals in the
    // format is honoured, 0 means as many as fit, and a three-digit exponent costs one more place.
    const fcase cases[] =
        {
            {"%10.3e", 12345678, " 1.235e+07"},  // 3 decimals: both the width and m say 3
            {"%10.2e", 12345678, "  1.23e+07"},
            {"%10.5e", 12345678, " 1.235e+07"},  // more decimals than fit: the width decides
            {"%10.0e", 0, " 0.000e+00"},
            {"%10.0e", -0.000123456, "-1.235e-04"},
            {"%-10.0e", 12345678, "1.235e+07 "},
            {"%6.2e", 12345678, " 1.2e+07"},  // width raised to 8
            {"%9.0e", 1e200, " 1.0e+200"},
            {"%12.0e", 2.5, " 2.50000e+00"},
        };
    check_table(cases, std::size(cases));
}

// Fixed layout.
TEST(NfmtFormat, FixedLayout)
{
    dp_comma_guard off(false);
    // Separators may use just the blanks the plain number leaves. In %12.2fc the text 1234567.89
    // takes 10 places, so its two commas fill the field exactly. Zero fill goes between the sign
    // and the digits, as in "-00012.50".
    const fcase cases[] = {
        {"%9.2f", 1234567.891, " 1.23e+06"},  // needs 10 > 8 characters: exponential
        {"%9.2f", -1.5, "    -1.50"},
        {"%-9.2f", 1.5, "1.50     "},
        {"%5.2f", 123.456, "123.46"},  // needs 6 <= 8: widened
        {"%4.0f", 12345, "12345"},
        {"%12.2fc", 1234567.891, "1,234,567.89"},
        {"%-12.2fc", 1234567.891, "1,234,567.89"},
        {"%12.2fc", -1234567.891, " -1234567.89"},  // one blank for two separators: plain kept
        {"%-14.2fc", 1234.5, "1,234.50      "},
        {"%14.2fc", 1234.5, "      1,234.50"},
        {"%09.2f", -12.5, "-00012.50"},
        {"%9.0f", 2.5, "        2"},  // the C library rounds half to even
    };
    check_table(cases, std::size(cases));
    // %30.2f prints 26 wide: the extra is not added.
    EXPECT_EQ(fmt("%30.2f", 1), std::string(22, ' ') + "1.00");
}

// General layout with decimals (significant digits).
TEST(NfmtFormat, GeneralWithDigits)
{
    dp_comma_guard off(false);
    // The number after the point counts significant digits here, so 3.14159 with 2 gives 3.1.
    // Digits before the decimal point are not rounded away: 123456 keeps all six although 2 were
    // asked for.
    const fcase cases[] = {
        {"%9.2g", 3.14159, "      3.1"},      // D = 4: " 3.1", padded to 9
        {"%9.3g", 0.000123456, "  .000123"},  // D = 8
        {"%9.4g", 1e-7, " 1.00e-07"},         // D = W, fixed fails, exponential in 9
        {"%10.4g", 1e-7, " 1.000e-07"},       // exponential form in d + 6 = 10
        {"%9.2g", 1e20, "  1.0e+20"},         // width d + 6 = 8, padded to 9
        {"%9.2g", 123456, "   123456"},       // D = h + 2
        {"%9.2gc", 123456, "  123,456"},     {"%-9.2g", 3.14159, "3.1      "},
    };
    check_table(cases, std::size(cases));
}

// Missing values: their texts in the format's full width.
TEST(NfmtFormat, MissingValues)
{
    dp_comma_guard off(false);
    // Sets bits below the code of ".a", which gives a value between two proper missing codes. It
    // must show as ".a_" so that it can be told from a real ".a".
    double garbage = std::bit_cast<double>(std::bit_cast<std::uint64_t>(missk(1)) | 0x12);
    // The format's layout matters little for a missing value: numeric, string, date and invalid
    // formats all print the code in their full width, and "-" still puts it on the left.
    // Infinities and NaN are shown as "." too.
    const fcase cases[] = {
        {"%9.0g", MISS, "        ."},
        {"%-9.0g", missk(1), ".a       "},
        {"%9.0g", garbage, "      .a_"},
        {"%9.0g", std::bit_cast<double>(std::bit_cast<std::uint64_t>(MISS) | 1), "        ."},
        {"%9.2f", missk(26), "       .z"},
        {"%9.0g", missk(30), "      .z_"},  // a code beyond .z
        {"%9s", MISS, "        ."},
        {"%td", MISS, "        ."},
        {"%tq", missk(3), "      .c"},
        {"%-tm", MISS, ".       "},
        {"bad", MISS, "        ."},         // invalid format: width 9
        {"%9.0g", -INFINITY, "        ."},  // non-finite values show as "."
        {"%9.0g", NAN, "        ."},
    };
    check_table(cases, std::size(cases));
    EXPECT_EQ(fmt("%30.0g", MISS), std::string(29, ' ') + ".");  // not capped at 26
}

// %21x, %H and %L: bit patterns from Python (float.hex, struct.pack).
TEST(NfmtFormat, ExactForms)
{
    // The exponent printed by %21x is the stored field less 1023, in hexadecimal. Zero and the
    // smallest subnormal have a field of 0 and so show -3ff. Missing values are not replaced here
    // but print as the numbers they are. %16L lists the bytes of %16H in reverse, and the 8-digit
    // forms convert to float first.
    const fcase cases[] = {
        {"%21x", 0, "+0.0000000000000X-3ff"},
        {"%21x", -0.0, "+0.0000000000000X-3ff"},
        {"%21x", 0.1, "+1.999999999999aX-004"},  // 0x1.999999999999ap-4
        {"%21x", -3, "-1.8000000000000X+001"},
        {"%21x", 0x1p-1074, "+0.0000000000001X-3ff"},  // smallest subnormal
        {"%21x", MISS, "+1.0000000000000X+3ff"},
        {"%16H", 0.1, "3fb999999999999a"},
        {"%16L", 0.1, "9a9999999999b93f"},
        {"%16H", -3, "c008000000000000"},
        {"%8H", 1, "3f800000"},
        {"%8L", 1, "0000803f"},
        {"%8H", 0.1, "3dcccccd"},
        {"%8L", -3, "000040c0"},
        {"%8H", 1e300, "7f800000"},  // beyond the float range: infinity
    };
    check_table(cases, std::size(cases));
}

// The decimal comma: from the setting or from the "," form of a format.
TEST(NfmtFormat, DecimalComma)
{
    {
        dp_comma_guard on(true);
        // The two marks change places together: when the comma becomes the decimal mark, the
        // thousands separator becomes a point.
        const fcase cases[] = {
            {"%9.2f", 1.5, "     1,50"},
            {"%9.0g", -1.5, "     -1,5"},
            {"%12.0gc", 1234567, "   1.234.567"},
            {"%10.0e", 12345678, " 1,235e+07"},
            {"%12.2fc", 1234567.891, "1.234.567,89"},
        };
        check_table(cases, std::size(cases));
    }
    // With the setting off, the commas expected below can come from nothing but the format text.
    dp_comma_guard off(false);
    const fcase cases[] = {
        {"%9,2f", 1.5, "     1,50"},
        {"%9,0g", 1.5, "      1,5"},
        {"%12,0gc", 1234567, "   1.234.567"},
    };
    check_table(cases, std::size(cases));
}

// Texts that are no valid numeric format: the exponential layout with what
// width and decimals can be read.
TEST(NfmtFormat, InvalidFormatsFallBack)
{
    dp_comma_guard off(false);
    // Whatever can be read is still used: "%12.3q" has an unknown letter but gives width 12 and 3
    // decimals. With nothing readable, as in "junk" or an empty text, the width is 9.
    const fcase cases[] = {
        {"%9g", 2936550, " 2.94e+06"},  {"junk", 1, " 1.00e+00"},
        {"%9s", 12345678, " 1.23e+07"}, {"%12.3q", 1, "   1.000e+00"},
        {"", 1, " 1.00e+00"},           {"%0000000000000000009.2f", 1, " 1.00e+00"},  // over-long: width unreadable, 9
    };
    check_table(cases, std::size(cases));
    // A null format is treated like an unreadable one and must not be dereferenced.
    nfmt_format(nullptr, 1);
    EXPECT_STREQ(out_buf, " 1.00e+00");
}

// Date formats through the number formatter.
TEST(NfmtFormat, DateFormats)
{
    // Except for %ty, where the value is the year itself, the values count periods from the start
    // of 1960. For %tq, 158 = 39 * 4 + 2, the third quarter of 1999. For %tw, 2294 = 44 * 52 + 6,
    // week 7 of 2004, as each year has 52 weeks. Texts shorter than 8 characters are padded to 8.
    const fcase cases[] = {
        {"%td", 0, "01jan1960"},       {"%tdD/N/Y", 0, "01/01/60"},
        {"%tm", 0, "  1960m1"},        {"%-tm", 0, "1960m1  "},
        {"%tq", 158, "  1999q3"},      {"%dM_d,_CY", 14259, "  January 15, 1999"},
        {"%td", 16435, "30dec2004"},  // 2004-12-30
        {"%d", 16435, "30dec2004"},    {"%-d", -1, "31dec1959"},
        {"%td", -679350, "01jan0100"}, {"%td", 2936549, "31dec9999"},
        {"%tw", 2294, "  2004w7"},  // first day 12feb2004, day 42 of the year: week 7
        {"%th", 78, "  1999h1"},       {"%ty", 1999, "    1999"},
        {"%tdJ", 14259, "     015"},   {"%tdj", 14259, "      15"},
        {"%tdW", 14259, "      03"},   {"%tdL", 14259, "  january"},
        {"%tdM", 14669, " February"},  {"%tdm", 14669, "     Feb"},
        {"%tdc_y", 14259, "   19 99"}, {"%tdn/d", 14669, "    2/29"},
        {"%tdq", 14669, "       1"},   {"%tdh", 16435, "       2"},
        {"%td!x", 0, "       x"},      {"%tg", 1.5, "      1.5"},
        {"%td", 14259.9, "15jan1999"},  // truncated toward zero
        {"%td", 2936550, " 2.94e+06"},  // not a supported date: %9g
        {"%-td", 3e10, "3.00e+10 "},    // beyond the 32-bit range: %-9g
        {"%tdx", 5, " 5.00e+00"},       // no such code: %9g
        {"%tm", 1e10, "       ."},      // no first day of the period: "."
        {"%ty", 50, "       ."},        // year 50 is before the supported range
    };
    check_table(cases, std::size(cases));
}

// nfmt_parse: which texts are formats, for which modes.
TEST(NfmtParse, Validity)
{
    struct pcase {
        const char* fmt;
        int mode;
        bool valid;
    };
    // The mode says which kinds are allowed, and NFMT_CENTRE is added to it to let "~" through,
    // for strings alone. Decimals must stay below the width, so %9.8g is valid and %9.9g is not.
    // The width ends at 244, and "%-244.243fc" uses all 11 characters a format may have.
    const pcase cases[] = {
        {"%9.0g", NFMT_NUMERIC, true},
        {"%9.0g", NFMT_STRING, false},
        {"%9.0g", NFMT_ANY, true},
        {"%9s", NFMT_NUMERIC, false},
        {"%9s", NFMT_STRING, true},
        {"%9s", NFMT_ANY, true},
        {"%~9s", NFMT_ANY, false},
        {"%~9s", NFMT_ANY + NFMT_CENTRE, true},
        {"%~9.0g", NFMT_ANY + NFMT_CENTRE, false},
        {"%-9.0g", NFMT_NUMERIC, true},
        {"%0.0g", NFMT_NUMERIC, false},
        {"%244s", NFMT_ANY, true},
        {"%245s", NFMT_ANY, false},
        {"%9.9g", NFMT_NUMERIC, false},
        {"%9.8g", NFMT_NUMERIC, true},
        {"%9.0gc", NFMT_NUMERIC, true},
        {"%9.0fc", NFMT_NUMERIC, true},
        {"%9.0ec", NFMT_NUMERIC, false},
        {"%9.0gcc", NFMT_NUMERIC, false},
        {"%9.0", NFMT_NUMERIC, false},
        {"%9.g", NFMT_NUMERIC, false},
        {"%9g", NFMT_NUMERIC, false},
        {"%9.0x", NFMT_NUMERIC, false},
        {"%21x", NFMT_NUMERIC, true},
        {"%20x", NFMT_NUMERIC, false},
        {"%16H", NFMT_NUMERIC, true},
        {"%8H", NFMT_NUMERIC, true},
        {"%16L", NFMT_ANY, true},
        {"%8L", NFMT_ANY, true},
        {"%12H", NFMT_NUMERIC, false},
        {"%16H", NFMT_STRING, false},
        {"%td", NFMT_NUMERIC, true},
        {"%td", NFMT_STRING, false},
        {"%tdx", NFMT_ANY, false},
        {"%-tm", NFMT_ANY, true},
        {"%tg", NFMT_ANY, true},
        {"%tz", NFMT_ANY, false},
        {"%dM_d,_CY", NFMT_ANY, true},
        {"%d!", NFMT_ANY, false},
        {"%9,2f", NFMT_NUMERIC, true},
        {"%09.2f", NFMT_NUMERIC, true},
        {"%010.2f", NFMT_NUMERIC, true},
        {"%0009.2f", NFMT_NUMERIC, false},
        {"9.0g", NFMT_ANY, false},
        {"", NFMT_ANY, false},
        {"%", NFMT_ANY, false},
        {"%-", NFMT_ANY, false},
        {"%9.0g ", NFMT_ANY, false},
        {"%-~9s", NFMT_ANY + NFMT_CENTRE, false},
        // At most 11 characters: a longer text is refused even when its parts are valid.
        {"%dM_d,_CY_D", NFMT_ANY, true},
        {"%dM_d,_CY__D", NFMT_ANY, false},
        {"%-244.243fc", NFMT_NUMERIC, true},
        {"%-244.243f", NFMT_NUMERIC, true},
    };
    // A null spec asks for the verdict alone, without the parsed fields.
    for (const auto& c : cases)
        EXPECT_EQ(nfmt_parse(c.fmt, c.mode, nullptr) == 0, c.valid) << c.fmt << " mode " << c.mode;
    EXPECT_NE(nfmt_parse(nullptr, NFMT_ANY, nullptr), 0);
    // 5000 nines are far beyond the int range, so the text has to be refused instead of being read
    // into an overflowing width.
    std::string longfmt = "%" + std::string(5000, '9') + ".0g";
    EXPECT_NE(nfmt_parse(longfmt.c_str(), NFMT_ANY, nullptr), 0);
}

TEST(NfmtParse, SpecFields)
{
    struct scase {
        const char* fmt;
        int just, width, extra, decimals;
        char letter;
        bool comma, european;
        char fill;
    };
    // Numeric widths above 26 are split: %-30.2gc has width 26 and extra 4, while %40s keeps 40.
    // just is 1 for right, -1 for left and 0 for centred. The date width is that of the longest
    // text: "September 30, 1999" has 18 characters.
    const scase cases[] = {
        {"%09.2f", 1, 9, 0, 2, 'f', false, false, '0'}, {"%-30.2gc", -1, 26, 4, 2, 'g', true, false, ' '},
        {"%9,2f", 1, 9, 0, 2, 'f', false, true, ' '},   {"%~12s", 0, 12, 0, 0, 's', false, false, ' '},
        {"%40s", 1, 40, 0, 0, 's', false, false, ' '},  {"%td", 1, 9, 0, 0, 'd', false, false, ' '},
        {"%-tm", -1, 8, 0, 0, 'd', false, false, ' '},  {"%dM_d,_CY", 1, 18, 0, 0, 'd', false, false, ' '},
        {"%tg", 1, 9, 0, 0, 'g', false, false, ' '},    {"%21x", 1, 21, 0, 0, 'x', false, false, ' '},
    };
    for (const auto& c : cases) {
        nfmt_spec sp;
        // Stops the test on failure, because sp is not initialised here and its fields mean
        // nothing until the parse has succeeded.
        ASSERT_EQ(nfmt_parse(c.fmt, NFMT_ANY + NFMT_CENTRE, &sp), 0) << c.fmt;
        EXPECT_EQ(sp.just, c.just) << c.fmt;
        EXPECT_EQ(sp.width, c.width) << c.fmt;
        EXPECT_EQ(sp.extra, c.extra) << c.fmt;
        EXPECT_EQ(sp.decimals, c.decimals) << c.fmt;
        EXPECT_EQ(sp.letter, c.letter) << c.fmt;
        EXPECT_EQ(sp.comma, c.comma) << c.fmt;
        EXPECT_EQ(sp.european, c.european) << c.fmt;
        EXPECT_EQ(sp.fill, c.fill) << c.fmt;
    }
}

TEST(NfmtHelpers, StrfmtAndWidth)
{
    struct scase {
        const char* fmt;
        int mode;
        const char* want;
    };
    // Builds a string format of the same width, for text that is to line up with numbers. Mode 0
    // keeps the alignment of the format, 1 forces right and -1 forces left. A centred format gives
    // width 0, which adds no padding.
    const scase cases[] = {
        {"%9.0g", 0, "%9s"}, {"%-9.0g", 0, "%-9s"},   {"%-9.0g", 1, "%9s"},  {"%9.0g", -1, "%-9s"},
        {"%~12s", 0, "%0s"}, {"bad", 0, "%9s"},       {"%30.0g", 0, "%30s"}, {"%td", 0, "%9s"},
        {"%-tm", 0, "%-8s"}, {"%-244s", 0, "%-244s"},
    };
    for (const auto& c : cases) {
        char out[NFMT_BUFLEN];
        EXPECT_STREQ(nfmt_strfmt(c.fmt, out, c.mode), c.want) << c.fmt << " mode " << c.mode;
    }
    struct wcase {
        const char* fmt;
        int width;
    };
    // The full width counts, so %30.0g gives 30 although the parser splits it into 26 and 4. An
    // invalid format counts as 9.
    const wcase widths[] = {{"%9.0g", 9}, {"%30.0g", 30}, {"%-12s", 12},     {"bad", 9},
                            {"%td", 9},   {"%tm", 8},     {"%dM_d,_CY", 18}, {"%244s", 244}};
    for (const auto& w : widths) {
        EXPECT_EQ(nfmt_width(w.fmt), w.width) << w.fmt;
        EXPECT_EQ(std::string(nfmt_blankfield(w.fmt)), std::string(std::size_t(w.width), ' ')) << w.fmt;
        // Unlike the call above, which returns the blanks, this one puts them in out_buf.
        nfmt_blank(w.fmt);
        EXPECT_EQ(std::string(out_buf), std::string(std::size_t(w.width), ' ')) << w.fmt;
    }
}

TEST(NfmtHelpers, WithWidthFitWidthWiden)
{
    struct ccase {
        const char* a;
        const char* b;
        const char* with;
        const char* fit;
    };
    // Both take the width from the first format and the layout from the second, and drop left
    // alignment. They differ on dates: nfmt_withwidth uses "%dN/D/Y" even at width 7, while
    // nfmt_fitwidth falls back to "%d" there. Of the two, just nfmt_fitwidth accepts "%tq", and
    // only if its 8 characters fit.
    const ccase cases[] = {
        {"%9.0g", "%12.2fc", "%9.2fc", "%9.2fc"}, {"%9.0g", "%10.3e", "%9.0g", "%9.0g"},
        {"%9.0g", "bad", "%9.0g", "%9.0g"},       {"%-12.0g", "%8.0g", "%12.0g", "%12.0g"},
        {"%10.0g", "%9s", "%10.0g", "%10.0g"},    {"%9.0g", "%dN/D/Y", "%dN/D/Y", "%dN/D/Y"},  // width 8 fits in 9
        {"%7.0g", "%dN/D/Y", "%dN/D/Y", "%d"},                                                 // does not fit
        {"%9.0g", "%tq", "%9.0g", "%tq"},         {"%7.0g", "%tq", "%7.0g", "%7.0g"},
    };
    for (const auto& c : cases) {
        char out[NFMT_BUFLEN];
        nfmt_withwidth(c.a, c.b, out);
        EXPECT_STREQ(out, c.with) << c.a << " " << c.b;
        nfmt_fitwidth(c.a, c.b, out);
        EXPECT_STREQ(out, c.fit) << c.a << " " << c.b;
    }
    struct wcase {
        const char* fmt;
        int width;
        const char* want;
    };
    // Widening never narrows a format, leaves strings and dates alone and stops at 244. The last
    // entry shows that the full width is compared: 28 is less than 30, though more than the 26 the
    // parser stores. A "-" is lost when the width changes.
    const wcase widen[] = {
        {"%9.0g", 12, "%12.0g"}, {"%-9.2fc", 12, "%12.2fc"}, {"%9,2f", 12, "%12,2f"},   {"%12.0g", 9, "%12.0g"},
        {"%9s", 12, "%9s"},      {"%td", 12, "%td"},         {"%9.0g", 300, "%244.0g"}, {"%30.2e", 28, "%30.2e"},
    };
    for (const auto& w : widen) {
        // The format is rewritten in place, so the slot needs room for a longer text than the one
        // copied in: "%9.0g" grows to "%12.0g".
        char slot[NFMT_BUFLEN] = {};
        std::strcpy(slot, w.fmt);
        nfmt_widen(slot, w.width);
        EXPECT_STREQ(slot, w.want) << w.fmt << " to " << w.width;
    }
}

// A number in a format without the blanks around it; period forces the
// decimal point whatever set dp says and leaves the setting as it was.
TEST(NfmtHelpers, Bare)
{
    {
        dp_comma_guard off(false);
        EXPECT_EQ(nfmt_bare("%9.0g", 1.5), "1.5");
        EXPECT_EQ(nfmt_bare("%18.0g", 1234567), "1234567");
        EXPECT_EQ(nfmt_bare("%-9.0g", 2), "2");  // left-aligned: trailing blanks go
        EXPECT_EQ(nfmt_bare("%9.2f", -1.5), "-1.50");
        EXPECT_EQ(nfmt_bare("%9.0g", MISS), ".");
        EXPECT_EQ(nfmt_text("%9.0g", 1.5), "      1.5");  // the text routine keeps them
    }
    dp_comma_guard on(true);
    EXPECT_EQ(nfmt_bare("%9.2f", 1.5), "1,50");
    // The third argument asks for a decimal point in spite of the setting.
    EXPECT_EQ(nfmt_bare("%9.2f", 1.5, true), "1.50");
    EXPECT_EQ(nfmt_bare("%18.0g", 0.125, true), ".125");
    // Forcing the point must be temporary: the setting has to be on again after the calls.
    EXPECT_TRUE(settings.dp_comma);
}

TEST(NfmtHelpers, Plain)
{
    struct pcase {
        const char* fmt;
        int mode;
        const char* want;
    };
    // Alignment marks, the separator letter and the decimal comma are removed, but a zero fill
    // stays. Dates keep their layout in mode 0. In mode 5 "%tm" becomes "%9.0g" and "%dN/D/Y" is
    // cut to "%d".
    const pcase cases[] = {
        {"%9.0g", 0, "%9.0g"},   {"%9.0gc", 0, "%9.0g"},   {"%-9.2f", 0, "%9.2f"},   {"%-12s", 0, "%12s"},
        {"%~12s", 0, "%12s"},    {"%9,2f", 0, "%9.2f"},    {"%12,2fc", 0, "%12.2f"}, {"bad", 0, "%9.0g"},
        {"%td", 0, "%td"},       {"%-td", 0, "%td"},       {"%tm", 5, "%9.0g"},      {"%dN/D/Y", 5, "%d"},
        {"%09.2f", 0, "%09.2f"}, {"%-30.2g", 0, "%30.2g"},
    };
    for (const auto& c : cases) {
        char out[NFMT_BUFLEN];
        nfmt_plain(out, c.fmt, c.mode);
        EXPECT_STREQ(out, c.want) << c.fmt << " mode " << c.mode;
    }
}

TEST(NfmtHelpers, MemAmountAndDateText)
{
    struct mcase {
        std::uint64_t bytes;
        const char* want;
    };
    // Whole megabytes are shown with M, anything else in k with the remainder cut off. So 1536 *
    // 1024 bytes give 1536k, 1000 bytes give 0k, and 0, being a multiple of a megabyte, gives 0M.
    const mcase mem[] = {{1048576, "1M"}, {10485760, "10M"}, {1536 * 1024, "1536k"},
                         {1000, "0k"},    {0, "0M"},         {8ull << 30, "8192M"}};
    for (const auto& m : mem) {
        char out[24];
        nfmt_memamount(out, m.bytes);
        EXPECT_STREQ(out, m.want) << m.bytes;
    }
    struct dcase {
        int month, day, year, rc;
        const char* want;
    };
    const dcase dates[] = {
        {2, 29, 2004, 0, "29 Feb 2004"}, {12, 5, 9999, 0, " 5 Dec 9999"}, {1, 1, -999, 0, " 1 Jan -999"},
        {13, 1, 2000, 1, " invld date"}, {0, 1, 2000, 1, " invld date"},  {1, 0, 2000, 1, " invld date"},
        {1, 32, 2000, 1, " invld date"}, {1, 1, -1000, 1, " invld date"}, {1, 1, 10000, 1, " invld date"},
    };
    for (const auto& d : dates) {
        // Room for 11 characters and the terminator. Valid dates and the error text all have that
        // length, because the day and the year are padded or limited to fit.
        char out[12];
        EXPECT_EQ(nfmt_datetext(out, d.month, d.day, d.year), d.rc);
        EXPECT_STREQ(out, d.want);
    }
}

// The copying variants leave the shared buffer as it was.
TEST(NfmtFormat, CopyVariantsKeepSharedBuffer)
{
    dp_comma_guard off(false);
    // A marker text: the copying calls may pass through the shared buffer, but must have put it
    // back by the time they return.
    std::strcpy(out_buf, "untouched");
    std::string s;
    nfmt_formatto("%9.0g", -1.5, s);
    EXPECT_EQ(s, "     -1.5");
    EXPECT_STREQ(out_buf, "untouched");
    // Takes 4 characters and the terminator. The full text starts with 5 blanks, so the cut copy
    // is blank.
    char small[5];
    nfmt_formatton("%9.0g", -1.5, small, sizeof small);
    EXPECT_STREQ(small, "    ");
    char big[20];
    nfmt_formatton("%-9.0g", -1.5, big, sizeof big);
    EXPECT_STREQ(big, "-1.5     ");
    EXPECT_STREQ(out_buf, "untouched");
}

// The displayed text reads back as the value to the digits shown: a check of
// the layouts against the C library's conversion.
TEST(NfmtFormat, ReadsBackToShownPrecision)
{
    // strtod reads a decimal point in the default C locale, so a comma left on by the setting
    // would stop it at the whole part.
    dp_comma_guard off(false);
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    // Keeps the exponent at two digits. With three, %9.0g would have room for one decimal and the
    // tolerance below would be too tight.
    std::uniform_int_distribution<int> expo(-90, 90);
    for (int i = 0; i < 20000; ++i) {
        double v = mant(rng) * std::pow(10.0, expo(rng)) * ((i & 1) ? -1 : 1);
        std::string s9 = fmt("%9.0g", v);
        ASSERT_EQ(s9.size(), 9u) << v;
        double back = std::strtod(s9.c_str(), nullptr);
        // Three significant digits are the least %9.0g shows here. Half a unit of the third is
        // 0.005 for a leading part of at least 1, which gives the relative bound.
        EXPECT_LE(std::fabs(back - v), 5e-3 * std::fabs(v)) << s9 << " for " << v;
        std::string s20 = fmt("%20.0g", v);
        ASSERT_EQ(s20.size(), 20u) << v;
        back = std::strtod(s20.c_str(), nullptr);
        EXPECT_LE(std::fabs(back - v), 1e-13 * std::fabs(v)) << s20 << " for " << v;
        std::string e = fmt("%12.0e", v);
        back = std::strtod(e.c_str(), nullptr);
        // %12.0e shows 5 decimals, so rounding may move the value by 5e-6 of itself. The small
        // excess in the bound allows for the inexact arithmetic of the check.
        EXPECT_LE(std::fabs(back - v), 5.001e-6 * std::fabs(v)) << e << " for " << v;
    }
}

// No format text and no value may write past the shared buffer or leave it
// unterminated; the widest valid formats stay within it.
TEST(NfmtFormat, BoundedForAnyInput)
{
    const double values[] = {0,       -0.0, 1,         -1,         0.5,      1e308,     -1e308, 0x1p-1074, 1e-300,
                             123.456, MISS, missk(26), missk(200), INFINITY, -INFINITY, NAN,    4.5e15,    -999999.5};
    // Made of characters that mean something in a format, so that many random texts get past the
    // first steps of parsing.
    const char alphabet[] = "%-~0123456789.,efgcsHLxdtDMmYyCNnJjWwqh_!/:' ";
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> len(0, 16);
    // sizeof counts the terminator as well, so the last usable index is two less than it.
    std::uniform_int_distribution<int> pick(0, int(sizeof alphabet) - 2);
    for (int i = 0; i < 30000; ++i) {
        // Two texts in three get the leading "%". Most of the others fail at the first character,
        // which has to be handled too.
        std::string f = (i % 3 == 0) ? "" : "%";
        int n = len(rng);
        for (int k = 0; k < n; ++k)
            f += alphabet[pick(rng)];
        for (double v : values) {
            nfmt_format(f.c_str(), v);
            ASSERT_LT(std::strlen(out_buf), sizeof out_buf) << f;
        }
        nfmt_spec sp;
        // Results are ignored in this block: the calls are made to see that no text, valid or not,
        // makes them write outside their buffers.
        nfmt_parse(f.c_str(), NFMT_ANY + NFMT_CENTRE, &sp);
        char out[NFMT_BUFLEN];
        nfmt_strfmt(f.c_str(), out, 0);
        nfmt_plain(out, f.c_str(), 5);
        nfmt_fitwidth("%9.0g", f.c_str(), out);
        char slot[NFMT_BUFLEN] = {};
        // Copies at most NFMT_MAXLEN characters, and the zeroed slot provides the terminator that
        // strncpy leaves out when it cuts a text.
        std::strncpy(slot, f.c_str(), NFMT_MAXLEN);
        nfmt_widen(slot, 244);
        ASSERT_LE(std::strlen(slot), std::size_t(NFMT_MAXLEN));
    }
    // The date routines take any text: a long one is laid out and cut to the buffer.
    const std::string longdate = "%-d" + std::string(200, 'M');
    date_render(longdate.c_str(), 0);
    // Two hundred times "January" is 1400 characters. The buffer must be filled up to its last
    // place and still be terminated.
    EXPECT_EQ(std::strlen(out_buf), sizeof out_buf - 1);
    EXPECT_EQ(std::string(out_buf, 16), "JanuaryJanuaryJa");
    date_format(("%t" + std::string(300, 'd')).c_str(), 0);
    EXPECT_LT(std::strlen(out_buf), sizeof out_buf);
    // Width and decimals at their limits. Written in full with 243 decimals, 1e308 would take 309
    // + 1 + 243 = 553 characters, so these formats have to be bounded by more than their width.
    const char* widest[] = {"%244.243f", "%-244.243f", "%244.243e", "%244.243g", "%244.0gc", "%-244s"};
    for (const char* f : widest)
        for (double v : values) {
            nfmt_format(f, v);
            ASSERT_LT(std::strlen(out_buf), sizeof out_buf) << f;
        }
}

// ---- Calendar --------------------------------------------------------------------

TEST(DateCalendar, ElapsedDates)
{
    // Elapsed dates from Python: (date(y, m, d) - date(1960, 1, 1)).days and
    // the weekday (isoweekday() % 7, 0 Sunday).
    struct ycase {
        int y, m, d, e, dow;
    };
    // Gregorian rules apply to the whole range, also before 1582, as they do in Python's date
    // type. The entries around February cover the century rule: 1600 and 2000 have a 29th, 1900
    // does not.
    const ycase cases[] = {
        {100, 1, 1, -679350, 5}, {1582, 10, 15, -137774, 5}, {1600, 2, 29, -131428, 2}, {1900, 3, 1, -21855, 4},
        {2000, 2, 29, 14669, 2}, {2004, 12, 30, 16435, 4},   {1999, 1, 15, 14259, 5},   {9999, 12, 31, 2936549, 5},
        {1959, 12, 31, -1, 4},   {1066, 10, 14, -326240, 0}, {1960, 1, 1, 0, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(date_daynum(c.d, c.m, c.y), c.e);
        int y, m, d;
        date_ymd(c.e, &y, &m, &d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(date_dow(c.e), c.dow) << c.e;
    }
    // Every day of the range converts there and back.
    for (int e = DATE_MIN; e <= DATE_MAX; e += 97) {
        int y, m, d;
        date_ymd(e, &y, &m, &d);
        ASSERT_EQ(date_daynum(d, m, y), e);
    }
    int y, m, d;
    // One day past either end gives DATE_INVALID, and so does 29 February of a year that is not a
    // leap year.
    date_ymd(DATE_MAX + 1, &y, &m, &d);
    EXPECT_EQ(y, DATE_INVALID);
    EXPECT_EQ(date_dow(DATE_MIN - 1), DATE_INVALID);
    EXPECT_EQ(date_daynum(29, 2, 1900), DATE_INVALID);
}

TEST(DateCalendar, FunctionsOnDoubles)
{
    const double M = MISS;
    struct dcase {
        const char* what;
        double got, want;
    };
    // Weeks start on 1 January and run 7 days, and the 52nd takes the rest: 23 December 2001 is
    // day 357 = 51 * 7, and the next day opens week 52. So dofw(-1) is 24 December 1959, which is
    // -8. date_mdy cuts its arguments to whole numbers, but yq(1999.5,1) does not: 39.5 * 4 = 158.
    const dcase cases[] = {
        {"mdy(1,1,1960)", date_mdy(1, 1, 1960), 0},
        {"mdy(1,15,1999)", date_mdy(1, 15, 1999), 14259},
        {"mdy(2,29,2000)", date_mdy(2, 29, 2000), 14669},
        {"mdy(2,29,1900)", date_mdy(2, 29, 1900), M},
        {"mdy(1,1,100)", date_mdy(1, 1, 100), -679350},
        {"mdy(12,31,9999)", date_mdy(12, 31, 9999), 2936549},
        {"mdy(1,1,99)", date_mdy(1, 1, 99), M},
        {"mdy(1.9,15.7,1999.5)", date_mdy(1.9, 15.7, 1999.5), 14259},
        {"mdy(.,1,1)", date_mdy(M, 1, 1960), M},
        {"doy(31dec2000)", date_doy(date_mdy(12, 31, 2000)), 366},
        {"week(23dec2001)", date_week(date_mdy(12, 23, 2001)), 51},
        {"week(24dec2001)", date_week(date_mdy(12, 24, 2001)), 52},
        {"wofd(0)", date_wofd(0), 0},
        {"mofd(01jan1959)", date_mofd(date_mdy(1, 1, 1959)), -12},
        {"qofd(30jun1960)", date_qofd(date_mdy(6, 30, 1960)), 1},
        {"hofd(01jul1960)", date_hofd(date_mdy(7, 1, 1960)), 1},
        {"mofd(3000000)", date_mofd(3000000), M},
        {"dofm(-1)", date_dofm(-1), -31},
        {"dofq(-1)", date_dofq(-1), -92},
        {"dofw(-1)", date_dofw(-1), -8},
        {"dofw(52)", date_dofw(52), 366},
        {"dofm(5.7)", date_dofm(5.7), date_dofm(5)},
        {"dofh(78)", date_dofh(78), 14245},  // 01jan1999
        {"dofy(2000)", date_dofy(2000), 14610},
        {"quarter(15aug1999)", date_quarter(date_mdy(8, 15, 1999)), 3},
        {"halfyear(15aug1999)", date_halfyear(date_mdy(8, 15, 1999)), 2},
        {"yw(1960,1)", date_yperiod('w', 1960, 1), 0},
        {"yw(999,1)", date_yperiod('w', 999, 1), M},
        {"ym(2000,13)", date_yperiod('m', 2000, 13), M},
        {"yq(1999.5,1)", date_yperiod('q', 1999.5, 1), 158},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    // Counts weeks from the first one of 1960, which is 0, and not within the year, where the
    // first would be 1.
    EXPECT_EQ(date_weekno(0), 0);
    // The second argument picks the part: 1 month, 2 day, 3 year.
    EXPECT_EQ(date_ymdpart(14259, 1), 1);
    EXPECT_EQ(date_ymdpart(14259, 2), 15);
    EXPECT_EQ(date_ymdpart(14259, 3), 1999);
}

TEST(DateFormats, ConvertAndParse)
{
    struct tcase {
        const char* fmt;
        char kind;
        const char* conv;
    };
    // A bare %t format is rewritten as the %d layout that shows the same period, and %tg as %9.0g,
    // which loses a "-". Formats that start with %d pass unchanged as kind d. Anything else gives
    // kind 0 and an empty text.
    const tcase cases[] = {
        {"%td", 'd', "%dDlCY"},       {"%-tw", 'w', "%-dCY!ww"}, {"%tm", 'm', "%dCY!mn"}, {"%tq", 'q', "%dCY!qq"},
        {"%th", 'h', "%dCY!hh"},      {"%ty", 'y', "%dCY"},      {"%tg", 'g', "%9.0g"},   {"%-tg", 'g', "%9.0g"},
        {"%tdD/N/Y", 'd', "%dD/N/Y"}, {"%dN", 'd', "%dN"},       {"%tz", 0, ""},          {"%9.0g", 0, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(date_tfmt_convert(c.fmt, out), c.kind) << c.fmt;
        EXPECT_EQ(out, c.conv) << c.fmt;
    }
    nfmt_spec sp;
    EXPECT_EQ(date_fmtparse("%dq", &sp), 0);
    EXPECT_EQ(sp.width, 8);  // 1, raised to 8
    EXPECT_EQ(date_fmtparse("%dM_d,_CY", &sp), 0);
    EXPECT_EQ(sp.width, 18);
    EXPECT_EQ(date_fmtparse("%dx", &sp), 1);
    // This entry point also takes the %t forms, and reports alignment from the "-" in front of the
    // t.
    EXPECT_NE(date_fmtparse_any("%tdx", &sp), 0);
    EXPECT_EQ(date_fmtparse_any("%-tq", &sp), 0);
    EXPECT_EQ(sp.just, -1);
}
