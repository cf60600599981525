// The file command: bytes written for each binary format and byte order,
// values read back, and the buffered transfers beneath every handle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dta_fixture.h"
#include "zanto/datafiles/filecmd.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/platform.h"

namespace {

using dtafix::scratch;

// The text starts at the subcommand, without the word "file". tok_begin sets it up as the current
// command line, and cmd_file then parses it; the result is the command's return code, 0 on
// success.
int run(const std::string& args)
{
    tok_begin(args.c_str());
    return cmd_file(0);
}

std::vector<unsigned char> slurp(const std::string& path)
{
    // Binary mode keeps CR and LF bytes as they are on platforms that translate text files. A path
    // that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

double scalar(const char* name)
{
    // The scalar's storage comes back as an untyped pointer, so its bytes are copied into a
    // double. An absent scalar gives -1234.5, which none of the read cases expects, and so fails
    // the comparison.
    int len = 0;
    const void* p = nobj_find(name, NOBJ_SCALAR, &len);
    if (!p)
        return -1234.5;
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Handles live in the global fcmd_state, and a failed ASSERT leaves a test before its close line.
// Closing them here, ahead of the base class, keeps a leftover handle b from making the next
// test's open fail with 110.
class FileCmd : public DtaTest {
protected:
    void TearDown() override
    {
        fcmd_closeall();
        DtaTest::TearDown();
    }
};

// Expected bytes worked out by hand from the two's-complement and IEEE
// layouts and the storage codings of byte, int and long.
TEST_F(FileCmd, BinaryWriteBytes)
{
    // The u and s formats limit a value to the range of their width: 300 gives 255 for %1bu and
    // 127 for %1bs, and -300 gives -127 for %1bs. Plain %1b uses the storage codes instead, so 300
    // becomes 101, the code of ".". Fractions are cut towards zero: 7.9 gives 7, -2.7 gives -2.
    // Two _dup prefixes multiply, hence six nines.
    const struct {
        const char* order;
        const char* item;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"2", "%1bu (300)", {0xFF}},
        {"2", "%1bs (300)", {0x7F}},
        {"2", "%1b (300)", {101}},
        {"2", "%1bu (-5)", {0}},
        {"2", "%1bs (-300)", {0x81}},
        {"2", "%1bu (.)", {0xFF}},
        {"2", "%1bs (.a)", {0x7F}},
        {"1", "%2bu (258)", {0x01, 0x02}},
        {"2", "%2bu (258)", {0x02, 0x01}},
        {"hilo", "%4bs (-2)", {0xFF, 0xFF, 0xFF, 0xFE}},
        {"lohi", "%4bs (-2)", {0xFE, 0xFF, 0xFF, 0xFF}},
        {"2", "%4bu (5e9)", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"2", "%4bu (7.9)", {7, 0, 0, 0}},
        {"2", "%2b (40000)", {0xE5, 0x7F}},  // "." of int is 32,741
        {"2", "%2b (-2.7)", {0xFE, 0xFF}},
        {"2", "%4z (1.5)", {0x00, 0x00, 0xC0, 0x3F}},
        {"1", "%8z (1.5)", {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        {"2", "%3s \"abcdef\"", {'a', 'b', 'c'}},
        {"2", "%4s \"ab\"", {'a', 'b', 0, 0}},
        {"2", "_dup(2) _dup(3) %1bu (9)", {9, 9, 9, 9, 9, 9}},
    };
    const std::string path = scratch("fcmd_bin.bin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_EQ(run("open b using " + path + ", write binary replace"), 0);
        ASSERT_EQ(run(std::string("set b byteorder ") + c.order), 0);
        ASSERT_EQ(run(std::string("write b ") + c.item), 0);
        // The close has to come before the file is read back, since written bytes may still sit in
        // the handle's buffer.
        ASSERT_EQ(run("close b"), 0);
        EXPECT_EQ(slurp(path), c.bytes);
    }
}

TEST_F(FileCmd, BinaryReadValues)
{
    const double dot = ds_missval(0), dota = ds_missval(1);
    // Plain b decodes storage codes, while bs and bu give the bare number: byte 0x65 is 101 and
    // reads as ".", 0x64 is 100 and stays 100. FE FF is -2 signed and 65534 unsigned. In the last
    // case a two-byte read finds one byte, stores "." and still returns 0.
    const struct {
        const char* order;
        std::vector<unsigned char> bytes;
        const char* fmt;
        double want;
    } cases[] = {
        {"2", {0xE6, 0xFF, 0xFF, 0x7F}, "%4b", dota},  // 2,147,483,622 is ".a" of long
        {"2", {0xE6, 0xFF, 0xFF, 0x7F}, "%4bs", 2147483622.0},
        {"1", {0x7F, 0xFF, 0xFF, 0xE6}, "%4bs", 2147483622.0},
        {"2", {0xFE, 0xFF}, "%2bs", -2.0},
        {"2", {0xFE, 0xFF}, "%2bu", 65534.0},
        {"2", {0x65}, "%1b", dot},
        {"2", {0x64}, "%1b", 100.0},
        {"2", {0x00, 0x00, 0xC0, 0x3F}, "%4z", 1.5},
        {"2", {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "%8z", 1.5},
        {"2", {0x01}, "%2bu", dot},  // too few bytes left
    };
    const std::string path = scratch("fcmd_rd.bin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmt);
        spit(path, c.bytes);
        ASSERT_EQ(run("open b using " + path + ", read binary"), 0);
        ASSERT_EQ(run(std::string("set b byteorder ") + c.order), 0);
        ASSERT_EQ(run(std::string("read b ") + c.fmt + " x"), 0);
        // Exact comparison works for missing values too, because they are large finite doubles and
        // not NaN.
        EXPECT_EQ(scalar("x"), c.want);
        ASSERT_EQ(run("close b"), 0);
    }
}

TEST_F(FileCmd, FormatAndHandleErrors)
{
    const std::string path = scratch("fcmd_err.bin");
    ASSERT_EQ(run("open b using " + path + ", write binary replace"), 0);
    // Handle b stays open for writing throughout, and some cases rest on that: reading from it
    // gives 198, opening it again 110. A number where text belongs, or the reverse, gives 109.
    const struct {
        std::string line;
        int rc;
    } cases[] = {
        {"write b %3bu (1)", 198},
        {"write b %1bx (1)", 198},
        {"write b %0s \"a\"", 198},
        {"write b 12", 198},
        {"write b %1bu 5", 198},
        {"write b %4s (1)", 109},
        {"write b %1bu (\"a\")", 109},
        {"write b _dup(-1) %1bu (1)", 198},
        {"read b %1bu x", 198},
        {"set b byteorder 0", 198},
        {"set b byteorder 1 more", 198},
        {"close nosuch", 111},
        {"open b using " + path + ", read", 110},
        {"open _all using " + path + ", read", 198},
        {"sersetwrite", 198},
        {"sersetwrite b more", 198},
        {"bogus", 198},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.rc);
    }
}

// Transfers larger than the buffer, a position query before anything has
// reached the file, and a read-write handle turned from output to input.
TEST_F(FileCmd, BufferedTransfers)
{
    const std::string path = scratch("fcmd_buf.bin");
    std::remove(path.c_str());
    ASSERT_EQ(run("open h using " + path + ", read write binary"), 0);
    fcmd_handle& h = fcmd_state.handles.at("h");
    std::vector<unsigned char> src(1300);
    // As 7 is odd, 256 successive bytes all differ, so bytes lost or repeated at a buffer edge
    // show up. The value wraps: i = 37 gives 262, stored as 6.
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<unsigned char>(i * 7 + 3);
    ASSERT_FALSE(fcmd_write(h, src.data(), 10));
    ASSERT_EQ(run("seek h query"), 0);
    // The position has to include the ten bytes still waiting in the buffer, not just what the
    // file holds.
    EXPECT_EQ(fcmd_tell(h), 10);
    ASSERT_FALSE(fcmd_write(h, src.data() + 10, 1290));
    // The seek must push out pending output before the handle turns to input, or the read below
    // would miss the end of the data.
    ASSERT_EQ(run("seek h 0"), 0);
    std::vector<unsigned char> back(1400, 0);
    EXPECT_EQ(fcmd_read(h, back.data(), 1400, true), 1300);
    back.resize(1300);
    EXPECT_EQ(back, src);
    // Nothing is left to read here, so 100 is a code for the end of the file and not a byte count.
    EXPECT_EQ(fcmd_fill(h), 100);
    ASSERT_EQ(run("close h"), 0);
    EXPECT_EQ(slurp(path), src);
}

TEST_F(FileCmd, TemporaryHandlesCloseAtLevelEnd)
{
    const std::string path = scratch("fcmd_tmp.txt");
    ASSERT_EQ(run("open keep using " + path + "1, write replace"), 0);
    // The handle keep differs from the temporary one both in its name and in being opened before
    // the mark, so it must survive the closing.
    const auto mark = fcmd_levelmark();
    ASSERT_EQ(run("open __000001 using " + path + "2, write replace"), 0);
    ASSERT_EQ(run("write __000001 \"hi\""), 0);
    fcmd_closetemp(mark);
    EXPECT_EQ(fcmd_state.handles.count("__000001"), 0u);
    EXPECT_EQ(fcmd_state.handles.count("keep"), 1u);
    EXPECT_FALSE(fcmd_state.temp_exist);
    const std::vector<unsigned char> want{'h', 'i'};
    // Closing a temporary handle still writes out its buffered text, and no line end is added.
    EXPECT_EQ(slurp(path + "2"), want);
}

}  // namespace

namespace {

// A line longer than the room of a macro comes in pieces: the first fills
// the room, the next read carries on where it stopped.
TEST_F(FileCmd, LongLineSplits)
{
    const std::size_t room = mac_macrolen() - 1;
    const std::string path = scratch("fcmd_long.txt");
    std::vector<unsigned char> bytes(room + 10, 'q');
    bytes.push_back('\n');
    bytes.push_back('z');
    spit(path, bytes);
    ASSERT_EQ(run("open t using " + path + ", read"), 0);
    // The reads share one position, so the order matters: the full room, the ten q left over, the
    // "z" that has no line end, then nothing. The last read, at the end of the file, still returns
    // 0.
    const struct {
        std::size_t len;
    } cases[] = {{room}, {10}, {1}, {0}};
    for (const auto& c : cases) {
        ASSERT_EQ(run("read t line"), 0);
        // The local macro line is stored under the name _line. One that is not defined counts as
        // length 0.
        const char* v = mac_find("_line");
        EXPECT_EQ(v ? std::strlen(v) : 0u, c.len);
    }
}

}  // namespace
