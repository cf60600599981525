// type's text lines (tabs, control bytes, line ends, long lines, "*!" lines),
// the plug-in version lines, and unabcmd's lookup over the command words.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interp_cmd_private.h"
#include "zanto/interp/interp.h"
#include "zanto/data/parse.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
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
    struct {
        const char* name;
        std::string bytes;
        bool showall, showtabs;
        std::string want;
    } cases[] = {
        {"tabs to multiples of 8", "a\tbc\td\n", true, false, "a       bc      d\n"},
        {"tabs shown", "a\tb\n", true, true, "a<T>b\n"},
        {"control and high bytes",
         std::string("a\x01\x7f\x80\xff"
                     "b\n"),
         true, false, "a.\x7f..b\n"},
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

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What the Results (a sink with a quick entry for plain lines) and a text
// log and a markup log receive while a file is typed.
struct typed_out {
    std::vector<std::string> lines;  // a line's text, or "record:" and the record of a line with more
    std::string tlog, mlog;
    int rc = -1;
    bool operator==(const typed_out&) const = default;
};

int typed_sink(void* user, const qtx_line* line, int code)
{
    auto* out = static_cast<typed_out*>(user);
    if (code == QTX_SINK_LINE && line) {
        // A line in one style with no links, extras or line drawing is its text.
        if (qtx_line_links(line)[0] == 0 && *qtx_line_extras(line) == 0 && !qtx_hasbox(qtx_line_runs(line)))
            out->lines.emplace_back(qtx_line_text(line));
        else
            out->lines.push_back("record:" + std::string(reinterpret_cast<const char*>(line), qtx_line_total(line)));
    }
    return code == QTX_SINK_MORE ? ' ' : 0;
}

bool typed_plain(void* user, const char* text, int len)
{
    static_cast<typed_out*>(user)->lines.emplace_back(text, static_cast<std::size_t>(len));
    return true;
}

typed_out type_logged(const std::string& path, bool showall, bool showtabs, int linesize, type_print how)
{
    const ztest::scratch_dir dir;
    typed_out out;
    qtx_context* saved = qtx_current;
    qtx_context* ctx = qtx_create();
    qtx_setlinesize(ctx, linesize);
    qtx_setcallback(ctx, typed_sink, &out);
    qtx_setplainsink(ctx, typed_sink, typed_plain);
    const int tfd = ::open(dir.file("t.log").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const int mfd = ::open(dir.file("m.qtx").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    qtx_textlog(ctx, tfd, 1);
    qtx_markuplog(ctx, mfd, 1);
    qtx_current = ctx;
    out.rc = type_textfile(path.c_str(), showall, showtabs, how);
    qtx_current = saved;
    qtx_close(ctx);
    ::close(tfd);
    ::close(mfd);
    out.tlog = slurp(dir.file("t.log"));
    out.mlog = slurp(dir.file("m.qtx"));
    return out;
}

// Text typed with all the pieces a read completes printed together gives the
// same Results, text log and markup log as with one print per piece.
TEST(TypeText, TogetherAsOnePrintPerPiece)
{
    std::string long_lines;
    for (int i = 1; i <= 300; ++i)
        long_lines +=
            std::to_string(i) + "  the quick brown fox\t" + std::string(static_cast<std::size_t>(i % 90), 'x') + "\n";
    std::string tabs;
    for (int i = 0; i < 40; ++i)
        tabs += std::string(static_cast<std::size_t>(i), 'a') + "\t|\t\t|" +
                std::string(static_cast<std::size_t>(i * 3), '-') + "\n";
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"long lines across reads", long_lines},
        {"tabs", tabs},
        {"line ends", "a\r\nb\n\rc\rd\n\n\r\n\r\r\n" + std::string(700, 'e') + "\r\n" + std::string(1100, 'f')},
        {"beyond ASCII and control bytes", "caf\xc3\xa9 na\xc3\xafve \xe2\x82\xac \xff\x01\x02\x1b del \x7f\n"},
        {"markup-like text",
         "{res}red {c -(} }{ {hline 5} {qtx} {\n{qtx}\n*! v {txt}\n{\n}\n" + std::string(90, '{') + "\n"},
        {"star-bang lines", "*! one\n*\n *! no\n\t*! no\n*!" + std::string(200, 's') + "\nlast *!"},
    };
    const std::string path = scratch("together.txt");
    for (const auto& f : files) {
        write_file(path, f.bytes);
        for (const int linesize : {79, 40, 255})
            for (const bool showall : {true, false})
                for (const bool showtabs : {false, true}) {
                    const typed_out want = type_logged(path, showall, showtabs, linesize, type_print::each);
                    const typed_out got = type_logged(path, showall, showtabs, linesize, type_print::together);
                    EXPECT_TRUE(got == want) << f.name << ", line size " << linesize << (showall ? "" : ", *! lines")
                                             << (showtabs ? ", showtabs" : "");
                    EXPECT_EQ(got.rc, 0) << f.name;
                }
    }
    std::remove(path.c_str());
}

TEST(TypeText, PluginVersionLines)
{
    const std::string path = scratch("p.plugin");
    std::string bytes = std::string("\x7f"
                                    "ELF") +
                        std::string(600, '\0');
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
    {"_xtzw", 4, 0, 0, nullptr, 0, 0},
    {"_xtzv", 4, 0, 0, nullptr, 0, 0},
    {"estimates", 3, 0, 800, nullptr, 0, CMD_UNABALL},
    {"graph", 2, 0, 800, nullptr, 0, 0},
    {"summarize", 2, 0, 0, nullptr, 0, 0},
};

TEST(Unabcmd, WordsOfTheTable)
{
    prog_setcommands(table);
    interp_state.version = 820;
    EXPECT_STREQ(cmdtab_unab("su"), "summarize");
    EXPECT_STREQ(cmdtab_unab("_xtz"), "_xtzw");  // the first entry the word names
    EXPECT_EQ(cmdtab_unab("s"), nullptr);
    EXPECT_EQ(cmdtab_unab("graph"), nullptr);  // only before version 8
    EXPECT_STREQ(cmdtab_unab("est"), "estimates");
    interp_state.version = 700;
    EXPECT_STREQ(cmdtab_unab("gr"), "graph");
    interp_state.version = 820;
}

}  // namespace
