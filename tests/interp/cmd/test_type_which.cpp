// type's text lines (tabs, control bytes, line ends, long lines, "*!" lines),
// the plug-in version lines, and unabcmd's lookup over the command words.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "interp_cmd_private.h"
#include "zanto/interp/interp.h"
#include "zanto/data/parse.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "support/scratch_dir.h"

namespace {

// A file of the test process's scratch folder, removed when the process ends.
std::string scratch(const char* tag) { return ztest::process_scratch().file(tag); }

void write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string typed(const std::string& bytes, bool showall, bool showtabs, int* rc = nullptr)
{
    const std::string path = scratch("t.txt");
    write_file(path, bytes);
    out_capture cap(255);
    const int r = type_textfile(path.c_str(), showall, showtabs);
    if (rc)
        *rc = r;
    std::remove(path.c_str());
    return cap.text();
}

TEST(TypeText, LinesAsShown)
{
    struct { const char* name; std::string bytes; bool showall, showtabs; std::string want; } cases[] = {
        {"tabs to multiples of 8", "a\tbc\td\n", true, false, "a       bc      d\n"},
        {"tabs shown", "a\tb\n", true, true, "a<T>b\n"},
        {"control and high bytes", std::string("a\x01\x7f\x80\xff" "b\n"), true, false, "a.\x7f..b\n"},
        {"CR LF, LF CR, lone CR", "a\r\nb\n\rc\rd\n", true, false, "a\nb\nc\nd\n"},
        {"empty lines", "\n\nx\n", true, false, "\n\nx\n"},
        {"last line without an end", "a\nlast", true, false, "a\nlast\n"},
        {"only *! lines", "*! v1\n* no\n*\n*!\n *! no\n\t*! no\nx*!\n*!x\n", false, false, "*! v1\n*!\n*!x\n"},
        {"a last *! line without an end", "x\n*! end", false, false, "*! end\n"},
    };
    for (const auto& c : cases) {
        int rc = -1;
        EXPECT_EQ(typed(c.bytes, c.showall, c.showtabs, &rc), c.want) << c.name;
        EXPECT_EQ(rc, 0) << c.name;
    }
}

TEST(TypeText, LongLinesArePrintedInPiecesOfOneOutputLine)
{
    const std::string line(200, 'x');
    const std::string path = scratch("long.txt");
    write_file(path, line + "\n");
    out_capture cap(255);
    EXPECT_EQ(type_textfile(path.c_str(), true, false), 0);
    std::remove(path.c_str());
    ASSERT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(cap.lines()[0], line);
}

TEST(TypeText, MissingFileGivesTheFileCode)
{
    // The message names the path, which may be long enough to wrap.
    out_capture cap(255);
    EXPECT_EQ(type_textfile(scratch("none").c_str(), true, false), 601);
    std::string text = cap.text();
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    EXPECT_NE(text.find("not found"), std::string::npos);
}

TEST(TypeText, PluginVersionLines)
{
    const std::string path = scratch("p.plugin");
    std::string bytes = std::string("\x7f" "ELF") + std::string(600, '\0');
    bytes += "pluginversionnumber*! version 1.2\n";
    bytes += std::string(100, 'z');
    // A marker whose text has no end within 80 bytes shows nothing.
    bytes += "pluginversionnumber*!" + std::string(90, 'y') + "\n";
    // One that crosses the boundary of a 512-byte piece.
    bytes.resize(1024 - 10, 'q');
    bytes += std::string("pluginversionnumber*! second") + '\0';
    write_file(path, bytes);
    out_capture cap;
    EXPECT_EQ(type_pluginversion(path.c_str()), 0);
    std::remove(path.c_str());
    EXPECT_EQ(cap.text(), "*! version 1.2\n*! second\n");
}

// A small command table: three words of "e", one allowed everywhere by unabcmd.
const cmd_def table[] = {
    {"_xtzw", 4, 0, 0, nullptr, 0, 0},   {"_xtzv", 4, 0, 0, nullptr, 0, 0},
    {"estimates", 3, 0, 800, nullptr, 0, CMD_UNABALL},
    {"graph", 2, 0, 800, nullptr, 0, 0}, {"summarize", 2, 0, 0, nullptr, 0, 0},
};

TEST(Unabcmd, WordsOfTheTable)
{
    prog_setcommands(table);
    interp_state.version = 820;
    EXPECT_STREQ(cmdtab_unab("su"), "summarize");
    EXPECT_STREQ(cmdtab_unab("_xtz"), "_xtzw");   // the first entry the word names
    EXPECT_EQ(cmdtab_unab("s"), nullptr);
    EXPECT_EQ(cmdtab_unab("graph"), nullptr);      // only before version 8
    EXPECT_STREQ(cmdtab_unab("est"), "estimates");
    interp_state.version = 700;
    EXPECT_STREQ(cmdtab_unab("gr"), "graph");
    interp_state.version = 820;
}

}  // namespace
