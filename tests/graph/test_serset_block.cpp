// Serset blocks: written and read back through a byte stream, blocks of a
// big-endian writer, and blocks that cannot be held, which are refused
// before anything is taken from their counts.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "serset_fixture.h"

namespace {

// A byte stream over a vector: what is written is appended, reads take from
// the front.
struct memstream {
    std::vector<unsigned char> bytes;
    std::size_t pos = 0;
    bool fail_reads = false;
    // Hands out at most what is left, so a request past the end gives a short count and then 0.
    // With 3 bytes left, a request for 8 returns 3. A negative count plays a device error, which
    // the reader reports differently from a short file.
    static long read(void* ctx, void* buf, long n)
    {
        auto* m = static_cast<memstream*>(ctx);
        if (m->fail_reads)
            return -1;
        const long left = long(m->bytes.size() - m->pos);
        const long k = n < left ? n : left;
        if (k > 0)
            std::memcpy(buf, m->bytes.data() + m->pos, std::size_t(k));
        m->pos += std::size_t(k);
        return k;
    }
    // False is the result with which ser_blockwrite goes on to return 0.
    static bool write(void* ctx, const void* buf, long n)
    {
        auto* m = static_cast<memstream*>(ctx);
        const auto* p = static_cast<const unsigned char*>(buf);
        m->bytes.insert(m->bytes.end(), p, p + n);
        return false;
    }
    // The stream carries a pointer to this object, which must outlive its use. Writing leaves pos
    // alone, so the same object can be read from the start afterwards.
    ser_stream stream() { return ser_stream{this, read, write}; }
};

// A block built field by field, numbers in the chosen byte order.
struct block {
    std::vector<unsigned char> b;
    // Governs only the bytes num() lays down; the order byte passed to header() is separate, and
    // the caller has to make the two agree.
    bool big = false;
    void u8(unsigned v) { b.push_back(std::uint8_t(v)); }
    // Emits the low n bytes of v. For v = 0x0102 and n = 2, big gives 01 02 and otherwise the
    // result is 02 01.
    void num(std::uint64_t v, int n)
    {
        for (int k = 0; k < n; ++k)
            b.push_back(std::uint8_t(v >> (big ? 8 * (n - 1 - k) : 8 * k)));
    }
    void i32(std::int32_t v) { num(std::uint32_t(v), 4); }
    void f64(double d) { num(std::bit_cast<std::uint64_t>(d), 8); }
    // Pads with zero bytes and cuts at width, so a text that fills its field has no terminator.
    void text(const std::string& s, std::size_t width)
    {
        for (std::size_t k = 0; k < width; ++k)
            b.push_back(k < s.size() ? std::uint8_t(s[k]) : 0);
    }
    // order byte, counts, types, names, formats, minimums and maximums
    void header(unsigned order, std::int32_t nv, std::int32_t no, const std::vector<int>& types)
    {
        u8(order);
        i32(nv);
        i32(no);
        for (int t : types)
            u8(unsigned(t));
        for (std::size_t v = 0; v < types.size(); ++v)
            text("v" + std::to_string(v), SER_NAMELEN);
        for (std::size_t v = 0; v < types.size(); ++v)
            text("%9.0g", SER_FMTLEN);
        for (std::size_t v = 0; v < types.size(); ++v)
            f64(-1);
        for (std::size_t v = 0; v < types.size(); ++v)
            f64(1);
    }
};

}  // namespace

TEST_F(SersetTest, BlockRoundTrip)
{
    ASSERT_EQ(begin({{"b", DS_BYTE},
                     {"L.gdp", DS_INT, "%8.0g"},
                     {"l", DS_LONG},
                     {"f", DS_FLOAT, "%6.2f"},
                     {"d", DS_DOUBLE, "%10.0g"},
                     {"s", 4, "%-4s"}}),
              0);
    // Numbers are indexed by variable, so the string variable needs a placeholder, here the final
    // 0, while its text comes from the second list.
    row({1, -2, 300000, 1.5, -0.125, 0}, {"abcd"});
    row({DS_MISSING, ds_missval(2), 7, DS_MISSING, 1e200, 0}, {"x"});
    ser_finishminmax();
    memstream m;
    ASSERT_EQ(ser_blockwrite(m.stream()), 0);
    // Copied now because the read below makes another serset current and replaces this header.
    const ser_set before = ser_state.hdr;
    // One order byte and two 4-byte counts, then 83 bytes for each variable (type, name, format,
    // minimum, maximum): 9 + 6 * 83 = 507 bytes before the two records.
    ASSERT_EQ(m.bytes.size(), 1 + 8 + 6 * (1 + 54 + 12 + 8 + 8) + 2 * std::size_t(ser_state.lrecl));
    EXPECT_EQ(m.bytes[0], 2);
    ASSERT_EQ(ser_blockread(m.stream()), 0);
    // The serset that was written keeps id 0; the block is read into a new one.
    EXPECT_EQ(ser_curid(), 1);
    EXPECT_EQ(ser_nobs(), 2);
    for (int v = 0; v < 6; ++v) {
        SCOPED_TRACE(v);
        EXPECT_STREQ(ser_varname(v), before.name[v]);
        EXPECT_STREQ(ser_varformat(v), before.fmt[v]);
        EXPECT_EQ(ser_vartype(v), before.type[v]);
        EXPECT_EQ(ser_varmin(v), before.min[v]);
        EXPECT_EQ(ser_varmax(v), before.max[v]);
    }
    char buf[DS_STRMAX + 1];
    // An extended missing code has to survive as itself and not turn into the plain one.
    EXPECT_EQ(ser_getnum(1, 1), ds_missval(2));
    EXPECT_EQ(ser_getnum(2, 0), 300000);
    EXPECT_EQ(ser_getnum(4, 1), 1e200);
    EXPECT_STREQ(ser_getstr(5, 0, buf), "abcd");
    EXPECT_STREQ(ser_getstr(5, 1, buf), "x");
}

TEST_F(SersetTest, BigEndianBlocksAreReversedExceptStrings)
{
    block k;
    k.big = true;
    // Order byte 1 marks a big-endian block; the round trip above shows the writer putting 2.
    k.header(1, 5, 2, {DS_INT, DS_LONG, DS_FLOAT, DS_DOUBLE, 3});
    for (int i = 0; i < 2; ++i) {
        // As 16 bits, -300 is 0xFED4, stored here as FE D4. A reader that did not swap would see a
        // different number.
        k.num(std::uint16_t(std::int16_t(-300 - i)), 2);
        k.i32(123456 + i);
        k.num(std::bit_cast<std::uint32_t>(2.5f + float(i)), 4);
        k.f64(-1e-3 * (i + 1));
        // Characters are stored in reading order even in this block, so reversing the field would
        // give "cba".
        k.text(i ? "xy" : "abc", 3);
    }
    memstream m;
    m.bytes = k.b;
    ASSERT_EQ(ser_blockread(m.stream()), 0);
    ASSERT_EQ(ser_nobs(), 2);
    char buf[DS_STRMAX + 1];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ser_getnum(0, i), -300 - i);
        EXPECT_EQ(ser_getnum(1, i), 123456 + i);
        EXPECT_EQ(ser_getnum(2, i), 2.5 + i);
        EXPECT_EQ(ser_getnum(3, i), -1e-3 * (i + 1));
        EXPECT_STREQ(ser_getstr(4, i, buf), i ? "xy" : "abc");
    }
    // The range is the header's -1 and 1, although the records hold only -0.001 and -0.002: the
    // reader takes it over without computing it again.
    EXPECT_EQ(ser_varmin(3), -1);
    EXPECT_EQ(ser_varmax(3), 1);
}

TEST_F(SersetTest, BlocksThatCannotBeHeldAreRefused)
{
    // Ends right after the type codes. A count or type that is refused with the plain message was
    // therefore rejected before the reader ran out of bytes looking for names.
    auto header_only = [](std::int32_t nv, std::int32_t no, std::vector<int> types) {
        block k;
        k.u8(2);
        k.i32(nv);
        k.i32(no);
        for (int t : types)
            k.u8(unsigned(t));
        return k.b;
    };
    block full;
    full.header(2, 1, 3, {DS_DOUBLE});
    full.f64(1);
    full.f64(2);  // the third record is missing
    block seven;
    // Seven strings of 244 bytes make a record of 1708 bytes, over the limit of 1600, though each
    // type is valid by itself.
    seven.header(2, 7, 0, std::vector<int>(7, 244));
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        int rc;
        const char* message;
    } cases[] = {
        {"empty", {}, 691, "file invalid or corrupted, too few bytes returned on file read\n"},
        {"101 variables", header_only(101, 1, {}), 691, "file invalid or corrupted\n"},
        {"negative variables", header_only(-1, 1, {}), 691, "file invalid or corrupted\n"},
        {"negative observations", header_only(1, -5, {}), 691, "file invalid or corrupted\n"},
        {"huge observations, no records", header_only(1, 2147483647, {DS_DOUBLE}), 691,
         "file invalid or corrupted, too few bytes returned on file read\n"},
        {"type 0", header_only(1, 1, {0}), 691, "file invalid or corrupted\n"},
        {"old type code", header_only(1, 1, {249}), 691, "file invalid or corrupted\n"},
        {"record over 1600 bytes", seven.b, 691, "file invalid or corrupted\n"},
        {"fewer records than claimed", full.b, 691, "file invalid or corrupted, too few bytes returned on file read\n"},
        {"no variables", header_only(0, 0, {}), RC_TOOFEWVARS, "too few variables specified\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memstream m;
        m.bytes = c.bytes;
        captured out;
        EXPECT_EQ(ser_blockread(m.stream()), c.rc);
        EXPECT_EQ(out.text(), c.message);
        // A refusal must leave neither a current serset nor a table entry, so id 0 is still free
        // for the next case.
        EXPECT_EQ(ser_curid(), -1);
        EXPECT_FALSE(ser_exists(0));
    }
    memstream failing;
    failing.bytes = full.b;
    // The same bytes as before, but the failing read gives the I/O message in place of the one
    // about too few bytes; the return code is equal.
    failing.fail_reads = true;
    captured out;
    EXPECT_EQ(ser_blockread(failing.stream()), 691);
    EXPECT_EQ(out.text(), "I/O error\n");
}

TEST_F(SersetTest, BlockWriteWithoutCurrentWritesNothing)
{
    memstream m;
    // The fixture has dropped every serset, so none is current.
    EXPECT_EQ(ser_blockwrite(m.stream()), -1);
    EXPECT_TRUE(m.bytes.empty());
}
