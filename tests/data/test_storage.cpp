// Storage types: conversions between doubles and every stored form, the
// missing values, type names, old-release codes.
#include <cstring>
#include <string>
#include <vector>

#include "data_fixture.h"

namespace {

const double M = DS_MISSING;                                     // "."
// Dividing by 4096 (2^12) puts k in the fraction bits that start at bit 40, so the bit pattern is
// 0x7FE0000000000000 + (k << 40). For k = 26, ".z", that is 0x7FE01A0000000000. These are ordinary
// finite doubles, not NaNs, so they compare and sort like numbers.
double mv(int k) { return std::ldexp(1.0 + k / 4096.0, 1023); }  // 2^1023 (1 + k/4096), computed independently

struct StoreCase {
    int type;
    double in;
    double out;  // value read back
};

TEST_F(DataStore, StoreAndReadBackEveryType)
{
    // The rows sit on both sides of each limit. Fractions are cut toward zero before the range is
    // applied: 100.9 still fits a byte as 100 and -127.9 as -127, while 101 and -128 fall outside
    // and come back as ".". A float too small for normal single precision, such as 1e-40, is
    // expected as 0.
    const StoreCase cases[] = {
        {DS_BYTE, 100.9, 100},
        {DS_BYTE, 101, M},
        {DS_BYTE, -128, M},
        {DS_BYTE, -127.9, -127},
        {DS_BYTE, -2.7, -2},
        {DS_BYTE, 2.7, 2},
        {DS_BYTE, 0, 0},
        {DS_INT, 32740.5, 32740},
        {DS_INT, 32741, M},
        {DS_INT, -32768, M},
        {DS_INT, -32767, -32767},
        {DS_INT, -2.7, -2},
        {DS_LONG, 2147483620.9, 2147483620},
        {DS_LONG, 2147483621, M},
        {DS_LONG, -2147483648.0, M},
        {DS_LONG, -2147483647, -2147483647},
        {DS_LONG, -2.7, -2},
        {DS_FLOAT, 1e39, M},
        {DS_FLOAT, -1e39, M},
        {DS_FLOAT, 1e-40, 0},
        {DS_FLOAT, 0.1, double(0.1f)},
        {DS_FLOAT, 0x1.ffffffp126, M},  // rounds up to 2^127 in single precision
        {DS_FLOAT, 0x1.fffffep126, 0x1.fffffep126},
        {DS_DOUBLE, 0.1, 0.1},
        {DS_DOUBLE, -1e300, -1e300},
        // A missing value beyond ".z" (code byte 0, larger fraction) and code byte 200.
        {DS_INT, std::ldexp(1.5, 1023), M},
        {DS_BYTE, std::bit_cast<double>(0x7FE0000000000000ull + (200ull << 40)), M},
    };
    for (const auto& c : cases) {
        unsigned char cell[8] = {};
        ds_storenum(c.type, cell, c.in);
        const double got = ds_loadnum(c.type, cell);
        // Comparing bit patterns tells one missing value from another and 0 from -0, which a
        // tolerance or a plain == would not do for the zeros.
        EXPECT_EQ(bits(got), bits(c.out)) << var_typename(c.type) << " " << c.in << " -> " << got;
    }
}

TEST_F(DataStore, EveryMissingValueRoundTripsThroughEveryNumericType)
{
    for (int type : {DS_BYTE, DS_INT, DS_LONG, DS_FLOAT, DS_DOUBLE})
        for (int k = 0; k <= 26; ++k) {
            // Eight bytes hold the widest numeric type, so one buffer serves every type in the
            // loop.
            unsigned char cell[8] = {};
            ds_storenum(type, cell, mv(k));
            EXPECT_EQ(bits(ds_loadnum(type, cell)), bits(mv(k))) << var_typename(type) << " k=" << k;
        }
    // .q is k = 17: the byte form is 118, the int form 32758, the long form 2147483638.
    unsigned char c[8] = {};
    // In the integer types a missing value is stored as the code of "." plus k. With "." at 101,
    // 32741 and 2147483621, adding 17 gives the three numbers expected here.
    ds_storenum(DS_BYTE, c, mv(17));
    EXPECT_EQ(std::int8_t(c[0]), 118);
    std::int16_t s;
    ds_storenum(DS_INT, c, mv(17));
    // The cell is a plain byte array, so the value is copied out rather than read through a cast
    // pointer, which could break alignment and aliasing rules.
    std::memcpy(&s, c, 2);
    EXPECT_EQ(s, 32758);
    std::int32_t l;
    ds_storenum(DS_LONG, c, mv(17));
    std::memcpy(&l, c, 4);
    EXPECT_EQ(l, 2147483638);
}

TEST_F(DataStore, MissingValueConstants)
{
    EXPECT_EQ(bits(DS_MISSING), 0x7FE0000000000000ull);
    EXPECT_EQ(bits(DS_MISSZ), bits(mv(26)));
    for (int k = 0; k <= 26; ++k) {
        EXPECT_EQ(bits(ds_missval(k)), bits(mv(k)));
        EXPECT_EQ(ds_missingcode(mv(k)), k);
        EXPECT_TRUE(ds_ismissing(mv(k)));
    }
    // The largest storable double lies just below the missing range and must not be taken for a
    // missing value; an ordinary number gets the code -1.
    EXPECT_FALSE(ds_ismissing(DS_MAXDOUBLE));
    EXPECT_EQ(ds_missingcode(1.0), -1);
    EXPECT_LT(mv(0), mv(1));
}

// Cells are filled byte by byte instead of through ds_storenum, so that only the reading side is
// tested. The old integer types have a single missing code at the very top: 32741 is an ordinary
// number in an old int but "." in a current one, and 32767 is "." in the old type but ".z" in the
// current one.
TEST_F(DataStore, OldAndRawCellsRead)
{
    struct RawCase {
        int type;
        std::int64_t raw;
        double out;
    };
    const RawCase cases[] = {
        {DS_BYTE, 101, M},           {DS_BYTE, 127, mv(26)},
        {DS_INT, 32767, mv(26)},     {DS_LONG, 2147483647, mv(26)},
        {DS_OLDBYTE, 127, M},        {DS_OLDBYTE, -128, -128},
        {DS_OLDINT, 32767, M},       {DS_OLDINT, 32741, 32741},
        {DS_OLDLONG, 2147483647, M}, {DS_OLDLONG, 2147483621, 2147483621},
    };
    for (const auto& c : cases) {
        unsigned char cell[8] = {};
        // Old and current types of the same width share a cell layout, so the width alone decides
        // how the raw value is written.
        const int w = ds_typewidth(c.type);
        if (w == 1)
            cell[0] = std::uint8_t(std::int8_t(c.raw));
        if (w == 2) {
            std::int16_t s = std::int16_t(c.raw);
            std::memcpy(cell, &s, 2);
        }
        if (w == 4) {
            std::int32_t l = std::int32_t(c.raw);
            std::memcpy(cell, &l, 4);
        }
        EXPECT_EQ(bits(ds_loadnum(c.type, cell)), bits(c.out)) << var_typename(c.type) << " raw " << c.raw;
    }
    // A float cell holding 2^127 reads as the double 2^1023; .a in float reads as .a.
    unsigned char cell[8];
    float f = 0x1p127f;
    std::memcpy(cell, &f, 4);
    // A plain widening of the float would give 2^127, an ordinary double; the load has to move it
    // to 2^1023 for it to count as missing.
    EXPECT_EQ(bits(ds_loadnum(DS_FLOAT, cell)), bits(std::ldexp(1.0, 1023)));
    EXPECT_EQ(bits(ds_floattodbl(f)), bits(std::ldexp(1.0, 1023)));
}

TEST_F(DataStore, TypeCodesAndNames)
{
    struct Case {
        const char* name;
        int code;
    };
    // A string type's code is its width, from 1 to 80, and a leading zero is accepted. Names are
    // case-sensitive, and 0 stands for every name that is not a type.
    const Case cases[] = {
        {"byte", 251}, {"int", 252}, {"long", 253}, {"float", 254}, {"double", 255}, {"str1", 1},
        {"str80", 80}, {"str08", 8}, {"str0", 0},   {"str81", 0},   {"str", 0},      {"Byte", 0},
        {"strx", 0},   {"str-5", 0}, {"", 0},       {"str244", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(var_typecode(c.name), c.code) << c.name;
    EXPECT_STREQ(var_typename(251), "byte");
    EXPECT_STREQ(var_typename(DS_OLDDOUBLE), "double");
    EXPECT_STREQ(var_typename(17), "str17");
    EXPECT_EQ(ds_typewidth(DS_DOUBLE), 8);
    EXPECT_EQ(ds_typewidth(DS_OLDINT), 2);
    EXPECT_EQ(ds_typewidth(17), 17);
    // The codes are rewritten in place. Numeric codes drop by 5 (251 to 246, 255 to 250) and
    // string widths such as 7 stay; var_newtypecode goes the other way, 248 to 253.
    std::uint8_t codes[] = {251, 255, 7, 254};
    EXPECT_EQ(var_oldtypecodes(codes, 4), 4);
    EXPECT_EQ(codes[0], 246);
    EXPECT_EQ(codes[1], 250);
    EXPECT_EQ(codes[2], 7);
    EXPECT_EQ(var_newtypecode(248), 253);
    EXPECT_EQ(var_newtypecode(12), 12);
}

TEST_F(DataStore, FitType)
{
    struct Case {
        int cur;
        double v;
        int want;
    };
    // The type never narrows, and a missing value fits the current one. A fraction turns byte or
    // int into float but long into double, because a float's 24-bit significand cannot hold every
    // long. 2147483621 needs a double since it is the long code of ".".
    const Case cases[] = {
        {DS_BYTE, 5, DS_BYTE},
        {DS_BYTE, 101, DS_INT},
        {DS_BYTE, -128, DS_INT},
        {DS_BYTE, 40000, DS_LONG},
        {DS_INT, 5, DS_INT},
        {DS_BYTE, 2.5, DS_FLOAT},
        {DS_INT, 2.5, DS_FLOAT},
        {DS_LONG, 2.5, DS_DOUBLE},
        {DS_LONG, 2147483621, DS_DOUBLE},
        {DS_BYTE, 4294967296.0, DS_DOUBLE},
        {DS_FLOAT, 1e10, DS_FLOAT},
        {DS_BYTE, M, DS_BYTE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(var_fittype(c.cur, c.v), c.want) << c.cur << " " << c.v;
}

TEST_F(DataStore, CellsOfStringAndNumericVariables)
{
    set_obs(2);
    ASSERT_EQ(var_add("s", 5), 0);
    ASSERT_EQ(var_add("x", DS_INT), 0);
    ds_putstr(1, 1, "abcde");  // full width: no terminator in the cell
    // Five characters plus the terminator that a full-width cell does not hold.
    char buf[6];
    EXPECT_STREQ(ds_getstr(1, 1, buf), "abcde");
    // Access of the wrong kind is harmless: a string variable reads as "." and ignores a numeric
    // write, and a numeric variable reads as empty text.
    EXPECT_EQ(bits(ds_getnum(1, 1)), bits(M));
    ds_putnum(1, 1, 3.0);
    EXPECT_STREQ(ds_getstr(1, 1, buf), "abcde");
    ds_putnum(2, 1, 7);
    EXPECT_STREQ(ds_getstr(2, 1, buf), "");
    ds_putstrz(1, 2, "a much longer text");
    EXPECT_STREQ(ds_getstr(1, 2, buf), "a muc");
    ds_putstrz(1, 2, "ab");
    EXPECT_STREQ(ds_getstr(1, 2, buf), "ab");
    // The string writes to the neighbouring observation must not have spilled into this one's
    // number.
    EXPECT_EQ(ds_getnum(2, 1), 7);
    obs_swap(1, 2);
    EXPECT_STREQ(ds_getstr(1, 1, buf), "ab");
    EXPECT_EQ(ds_getnum(2, 2), 7);
}

// Whatever a string cell held before, a text written into it is followed by
// zeros to the cell's end: a saved file, a comparison of whole cells and a
// checksum see the same bytes for the same text.
TEST_F(DataStore, TextsWrittenIntoStringCellsEndInZeros)
{
    set_obs(1);
    ASSERT_EQ(var_add("s", 8), 0);
    // The lambdas capture nothing, so they convert to plain function pointers. Expected texts with
    // embedded zeros need an explicit length, or the string would end at the first one.
    const struct {
        const char* what;
        void (*write)();
        std::string want;  // the cell's 8 bytes
    } cases[] = {
        {"a short text", [] { ds_putstrz(1, 1, "ab"); }, std::string("ab\0\0\0\0\0\0", 8)},
        {"the empty text", [] { ds_putstrz(1, 1, ""); }, std::string(8, '\0')},
        {"a text as wide as the cell", [] { ds_putstrz(1, 1, "abcdefgh"); }, "abcdefgh"},
        {"a longer text, cut", [] { ds_putstrz(1, 1, "abcdefghij"); }, "abcdefgh"},
        {"a buffer with bytes after its terminator",
         [] {
             // Copying all 8 bytes blindly would carry "leftov" into the cell; only the text
             // before the terminator may arrive.
             const char buf[9] = {'x', '\0', 'l', 'e', 'f', 't', 'o', 'v', '\0'};
             ds_putstr(1, 1, buf);
         },
         std::string("x\0\0\0\0\0\0\0", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Nonzero filler makes any byte the write leaves untouched show up in the comparison.
        std::memset(ds_celladdr(1, 1), 0xA5, 8);  // old bytes
        c.write();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(ds_celladdr(1, 1)), 8), c.want);
    }
}

TEST_F(DataStore, UpgradeOldCodes)
{
    set_obs(3);
    ASSERT_EQ(var_add("a", DS_BYTE), 0);  // holds 120: becomes int
    ASSERT_EQ(var_add("b", DS_BYTE), 0);  // values up to 100 and the old missing: stays byte
    ASSERT_EQ(var_add("c", DS_FLOAT), 0);
    ASSERT_EQ(var_add("d", DS_LONG), 0);
    // The table is indexed from 0 while the calls count variables from 1. Swapping in the old
    // codes after var_add keeps the layout, as the old types have the same widths.
    ds_vartab.typ[0] = DS_OLDBYTE;
    ds_vartab.typ[1] = DS_OLDBYTE;
    ds_vartab.typ[2] = DS_OLDFLOAT;
    ds_vartab.typ[3] = DS_OLDLONG;
    // In the old byte 127 is "." and 120 is a number; 120 would read as a missing value in a
    // current byte, so the first variable has to widen. The second keeps its type, and its -128
    // must survive even though ds_storenum turns -128 into "." for a byte.
    const std::int8_t a[] = {1, 120, 127}, b[] = {100, 127, -128};
    // Every float from 2^127 up is expected to become ".", including 1.5 times 2^127, which
    // matches no lettered missing value.
    const float c[] = {1.5f, 0x1p127f, 0x1.8p127f};
    const std::int32_t d[] = {5, 2147483647, 2147483620};
    for (int i = 1; i <= 3; ++i) {
        *ds_celladdr(1, i) = std::uint8_t(a[i - 1]);
        *ds_celladdr(2, i) = std::uint8_t(b[i - 1]);
        std::memcpy(ds_celladdr(3, i), &c[i - 1], 4);
        std::memcpy(ds_celladdr(4, i), &d[i - 1], 4);
    }
    ASSERT_EQ(ds_upgradetypes(), 0);
    EXPECT_EQ(var_type(1), DS_INT);
    EXPECT_EQ(var_type(2), DS_BYTE);
    EXPECT_EQ(var_type(3), DS_FLOAT);
    EXPECT_EQ(var_type(4), DS_LONG);
    EXPECT_STREQ(var_name(1), "a");
    const double want[4][3] = {{1, 120, M}, {100, M, -128}, {1.5, M, M}, {5, M, 2147483620}};
    for (int v = 1; v <= 4; ++v)
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(bits(ds_getnum(v, i)), bits(want[v - 1][i - 1])) << v << "," << i;
}

TEST_F(DataStore, OldMissingRewrite)
{
    set_obs(2);
    ASSERT_EQ(var_add("b", DS_BYTE), 0);
    ASSERT_EQ(var_add("f", DS_FLOAT), 0);
    ds_putnum(1, 1, mv(2));  // .b
    ds_putnum(1, 2, 4);
    ds_putnum(2, 1, mv(3));
    ds_tooldmissing();
    // The raw byte is checked because the variable keeps its current type, under which 127 would
    // read as ".z" rather than the old ".".
    EXPECT_EQ(std::int8_t(ds_getbyte(1, 1)), 127);
    EXPECT_EQ(ds_getnum(1, 2), 4);
    EXPECT_EQ(var_type(1), DS_BYTE);
    // The float's .c loses its letter and becomes a plain ".", which reads the same under the
    // current type.
    EXPECT_EQ(bits(ds_getnum(2, 1)), bits(M));
}

}  // namespace
