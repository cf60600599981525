// hexdump (the dump's hexadecimal columns against `od -An -tx1`, computed
// once; the analysis of line ends and character classes), dir's sizes and
// erase.
#include <filesystem>
#include <sstream>
#include <string>

#include "text_fixture.h"
#include "zanto/lang/results.h"
int cmd_hexdump(int);
int cmd_dir(int);
int cmd_erase(int);

using textfix::scratch;
using textfix::spit;

namespace {

// Both getters first look a result up by name and then read the one just found, so the two calls
// must stay together. An absent result gives -1 or an empty text, which no case expects; that
// keeps it apart from a result that exists but holds a missing value.
class FileTools : public TextTest {
protected:
    double r(const char* name)
    {
        if (res_find_class(RES_CLASS_R, name) == 0)
            return -1;
        return res_found_value();
    }
    std::string rtext(const char* name)
    {
        char buf[64] = {};
        if (res_find_class(RES_CLASS_R, name) == 0)
            return "";
        // The text may lie in the local buffer, so it is returned as a string copy.
        return res_found_text(buf, sizeof buf);
    }
};

// The hexadecimal part of each dump line (columns 20 to 58), blanks removed.
std::string hex_columns(const std::string& dump)
{
    std::istringstream in(dump);
    std::string line, all;
    int n = 0;
    while (std::getline(in, line)) {
        // Skips the four heading lines and rows without the bar at index 17. Sixteen bytes take 32
        // digits; the remaining characters of the 40 are blanks, dropped so that the grouping of
        // digits does not matter.
        if (++n <= 4 || line.size() < 59 || line[17] != '|')
            continue;
        for (char c : line.substr(19, 40))
            if (c != ' ')
                all += c;
    }
    return all;
}

TEST_F(FileTools, DumpMatchesOd)
{
    // od -An -tx1 of the bytes 0..39 followed by "ab\r\ncde\r\nf\r\n".
    std::string bytes;
    // Appended one by one because the first byte is NUL, which would end a C string. With the 12
    // bytes of text the file has 52: three full rows and one of four.
    for (int c = 0; c < 40; ++c)
        bytes += char(c);
    bytes += "ab\r\ncde\r\nf\r\n";
    spit(scratch("h.bin"), bytes);
    ASSERT_EQ(run(cmd_hexdump, scratch("h.bin")), 0);
    const std::string od = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                           "20212223242526276162"
                           "0d0a6364650d0a660d0a";
    EXPECT_EQ(hex_columns(output), od);
    // from() and to() count bytes from 1; the dump starts at a 16-byte line.
    for (const char* opt : {", from(17)", ", from(20)"}) {
        ASSERT_EQ(run(cmd_hexdump, scratch("h.bin") + opt), 0);
        // Byte 20 lies in the row of bytes 17 to 32, so both options start at byte 17. Leaving out
        // 32 digits drops the 16 bytes before it.
        EXPECT_EQ(hex_columns(output), od.substr(32)) << opt;
    }
    ASSERT_EQ(run(cmd_hexdump, scratch("h.bin") + ", to(3)"), 0);
    // Unlike from(), to() is exact and cuts the row after the third byte.
    EXPECT_EQ(hex_columns(output), "000102");
    EXPECT_EQ(run(cmd_hexdump, scratch("h.bin") + ", from(40) to(3)"), 198);
    EXPECT_EQ(run(cmd_hexdump, scratch("h.bin") + ", from(-1)"), 198);
    EXPECT_NE(output.find("from must be between 0 and 2147483647"), std::string::npos);
    EXPECT_EQ(run(cmd_hexdump, scratch("h_none.bin")), 601);

    // 4,096 zero bytes: the first line, one "*" row, nothing more.
    spit(scratch("z.bin"), std::string(4096, '\0'));
    ASSERT_EQ(run(cmd_hexdump, scratch("z.bin")), 0);
    std::istringstream in(output);
    std::string line;
    int lines = 0;
    while (std::getline(in, line))
        ++lines;
    // Four heading lines, the first of the 256 equal rows, and one "*" row standing for the other
    // 255.
    EXPECT_EQ(lines, 4 + 2);
    EXPECT_NE(output.find("               * |"), std::string::npos);
}

TEST_F(FileTools, AnalysisClassifies)
{
    // l1 to l3 are lengths of lines in order of appearance, counting a CR but not the LF: "ab\r\n"
    // gives 3, "a\n" gives 1, "a\r" gives 2. They are missing where there is no such line. A last
    // line without an end still counts in lnum, so "a\nbc" has 2 lines and eoleof 0.
    const struct {
        std::string bytes;
        const char* format;
        double dos, mac, unix_, l1, l2, l3, eoleof, lnum;
    } cases[] = {
        {"ab\r\ncde\r\nf\r\n", "ASCII", 3, 0, 0, 3, 4, 2, 1, 3},
        {"a\nbc", "ASCII", 0, 0, 1, 1, 2, DS_MISSING, 0, 2},
        {"a\rbc\r", "ASCII", 0, 2, 0, 2, 3, DS_MISSING, 1, 2},
        {"x\xc8y", "EXTENDED ASCII", 0, 0, 0, 3, DS_MISSING, DS_MISSING, 0, 1},
        {"x\x82y", "BINARY", 0, 0, 0, 3, DS_MISSING, DS_MISSING, 0, 1},
        {"\t\f\n", "ASCII", 0, 0, 1, 2, DS_MISSING, DS_MISSING, 1, 1},
        {"", "BINARY", 0, 0, 0, DS_MISSING, DS_MISSING, DS_MISSING, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        spit(scratch("a.bin"), c.bytes);
        ASSERT_EQ(run(cmd_hexdump, scratch("a.bin") + ", analyze results"), 0);
        EXPECT_EQ(rtext("format"), c.format);
        EXPECT_EQ(r("DOS"), c.dos);
        EXPECT_EQ(r("Mac"), c.mac);
        EXPECT_EQ(r("Unix"), c.unix_);
        EXPECT_EQ(r("l1"), c.l1);
        EXPECT_EQ(r("l2"), c.l2);
        EXPECT_EQ(r("l3"), c.l3);
        EXPECT_EQ(r("eoleof"), c.eoleof);
        EXPECT_EQ(r("lnum"), c.lnum);
        EXPECT_EQ(r("filesize"), double(c.bytes.size()));
        // Counts LF bytes whatever line end they belong to: the first case has c10 = 3 though Unix
        // is 0.
        EXPECT_EQ(r("c10"), double(std::count(c.bytes.begin(), c.bytes.end(), '\n')));
    }
}

TEST_F(FileTools, DirSizesAndErase)
{
    namespace fs = std::filesystem;
    const fs::path dir = scratch("dirtest");
    fs::remove_all(dir);
    fs::create_directory(dir);
    // The sizes sit around the change of unit. 10237952 is 9998 times 1024 and stays in k;
    // 10238976 is 9999 times 1024 and moves on to M, 9.76 shown as 9.8.
    const struct {
        const char* name;
        std::uintmax_t size;
        const char* shown;
    } files[] = {
        {"a.txt", 10237952, "9998.0k"},
        {"b.txt", 10238976, "   9.8M"},
        {"c.txt", 1536, "   1.5k"},
        {"d.txt", std::uintmax_t(10485760) * 1024 - 1, "10240.0M"},  // 9999 M and more: G
    };
    for (const auto& f : files) {
        // resize_file needs an existing file, so an empty one is made first.
        spit((dir / f.name).string(), "");
        fs::resize_file(dir / f.name, f.size);  // sparse
    }
    fs::create_directory(dir / "sub");
    ASSERT_EQ(run(cmd_dir, (dir / "*.txt").string() + ", wide"), 0);
    EXPECT_NE(output.find("9998.0k a.txt"), std::string::npos) << output;
    EXPECT_NE(output.find("   9.8M b.txt"), std::string::npos) << output;
    EXPECT_NE(output.find("   1.5k c.txt"), std::string::npos) << output;
    EXPECT_NE(output.find("  10.0G d.txt"), std::string::npos) << output;
    // A directory named without wildcards lists its contents.
    ASSERT_EQ(run(cmd_dir, dir.string()), 0);
    EXPECT_NE(output.find("  <dir>"), std::string::npos);
    EXPECT_NE(output.find("sub"), std::string::npos);
    // A pattern that matches nothing is reported in the output but is no error for dir, while
    // erase returns 601 for a file that is gone.
    ASSERT_EQ(run(cmd_dir, (dir / "*.none").string()), 0);
    EXPECT_NE(output.find("not found"), std::string::npos);

    EXPECT_EQ(run(cmd_erase, (dir / "a.txt").string()), 0);
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_EQ(run(cmd_erase, (dir / "a.txt").string()), 601);
    // A web address is refused with its own code, 608, and not treated as a missing local file.
    EXPECT_EQ(run(cmd_erase, "http://example.com/x"), 608);
    fs::remove_all(dir);
}

}  // namespace
