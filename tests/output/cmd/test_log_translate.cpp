// Conversion of qtx files to plain text, TeX and HTML: the files written are
// read back and compared with the forms worked out by hand from the rules of
// each conversion (escapes, emphasis, line drawing, links, blank lines).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "log_translate.h"
#include "support/failing_alloc.h"
#include "support/scratch_dir.h"
#include "zanto/platform/break.h"
#include "zanto/output/print.h"
#include "zanto/output_cmd/logs.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spill(const fs::path& p, const std::string& s)
{
    std::ofstream out(p, std::ios::binary);
    out << s;
}

// A scratch folder for one test, removed at the end; prints are captured.
struct TranslateTest : ::testing::Test {
    fs::path dir;
    out_capture* cap = nullptr;
    void SetUp() override
    {
        // The messages print this path at 79 columns: keep it short.
        dir = ztest::short_scratch_path("zlt");
        fs::remove_all(dir);
        fs::create_directories(dir);
        cap = new out_capture(79);
        out_class = OUT_RESULT;
        out_quiet = 0;
    }
    void TearDown() override
    {
        delete cap;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const char* name) const { return (dir / name).string(); }
};

// The input: escapes, a blank line, a rule of 20, styles, links, a
// highlighted command and a small box.
const char* const kInput = "{qtx}\n"
                           "{txt}plain & <x> #%^~\\{c -(}{c )-}\n"
                           "\n"
                           "{hline 20}\n"
                           "{res}result{txt} {bf:bold} {it:it} {ul:ul}\n"
                           "{help summarize:sum} {search ols regression:find}\n"
                           "{cmd:hi}\n"
                           "{c TLC}{hline 3}{c TRC}\n";

struct tr_case {
    const char* name;
    int kind;
    unsigned flags;
    const char* expected;
};

const tr_case kCases[] = {
    {"text", LOG_TR_TEXT, 0,
     "plain & <x> #%^~\\{}\r\n"
     "\r\n"
     "--------------------\r\n"
     "result bold it ul\r\n"
     "sum find\r\n"
     "hi\r\n"
     "+---+\r\n"},
    {"html", LOG_TR_HTML, 0,
     "<pre>\n"
     "plain &amp; &lt;x&gt; #%^~\\{}\n"
     "<p>\n"
     "--------------------\n"
     "result <b>bold</b> <i>it</i> <u>ul</u>\n"
     "sum find\n"
     "<b>hi</b>\n"
     "+---+\n"
     "</pre>"},
    {"html_yebf", LOG_TR_HTML, LOG_TR_YEBF,
     "<pre>\n"
     "plain &amp; &lt;x&gt; #%^~\\{}\n"
     "<p>\n"
     "--------------------\n"
     "<b>result</b> <b>bold</b> <i>it</i> <u>ul</u>\n"
     "sum find\n"
     "<b>hi</b>\n"
     "+---+\n"
     "</pre>"},
    {"webhtml", LOG_TR_WEBHTML, 0,
     "<pre>\n"
     "plain &amp; &lt;x&gt; #%^~\\{}\n"
     "<p>\n"
     "--------------------\n"
     "result <b>bold</b> <i>it</i> <u>ul</u>\n"
     "<a href=\"/help.cgi?summarize\">sum</a> <a href=\"search.cgi?query=ols+regression\">find</a>\n"
     "<b>hi</b>\n"
     "+---+\n"
     "</pre>"},
    {"tex", LOG_TR_TEX, 0,
     "plain \\& <x> \\#\\%{\\caret}{\\tytilde}\\\\{\\lbr}{\\rbr}\n"
     "{\\smallskip}\n"
     "\\HLI{20}\n"
     "result {\\bftt{bold}} {\\sltt{it}} {\\underbar{ul}}\n"
     "sum find\n"
     "{\\bftt{hi}}\n"
     "{\\TLC}\\HLI{3}{\\TRC}\n"},
    {"tex_links", LOG_TR_TEX, LOG_TR_LINKS,
     "plain \\& <x> \\#\\%{\\caret}{\\tytilde}\\\\{\\lbr}{\\rbr}\n"
     "{\\smallskip}\n"
     "\\HLI{20}\n"
     "result {\\bftt{bold}} {\\sltt{it}} {\\underbar{ul}}\n"
     "{\\underbar{sum}} {\\underbar{find}}\n"
     "{\\bftt{hi}}\n"
     "{\\TLC}\\HLI{3}{\\TRC}\n"},
    {"tex_book", LOG_TR_TEX, LOG_TR_BOOK,
     "plain & <x> #%^~\\{}\n"
     "`{\\smallskip}`\n"
     "`\\HLI{20}`\n"
     "result `{\\bftt{bold}}` `{\\sltt{it}}` `{\\underbar{ul}}`\n"
     "sum find\n"
     "`{\\bftt{hi}}`\n"
     "`{\\TLC}``\\HLI{3}``{\\TRC}`\n"},
};

TEST_F(TranslateTest, EachFormOfEachLine)
{
    spill(dir / "in.qtx", kInput);
    for (const tr_case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string out = path((std::string(c.name) + ".out").c_str());
        cap->clear();
        ASSERT_EQ(log_translate(c.kind, path("in").c_str(), out.c_str(), c.flags, 79), 0);
        EXPECT_EQ(slurp(out), c.expected);
        EXPECT_EQ(cap->text(), "(file " + out + " written)\n");
    }
}

// File names: default extensions, the suffix rule, replace, errors.
TEST_F(TranslateTest, NamesAndFileErrors)
{
    spill(dir / "a.qtx", "{txt}x\n");
    struct name_case {
        const char* what;
        int kind;
        std::string in;
        std::string out;  // empty: omitted
        unsigned flags;
        int rc;
        const char* written;  // file expected afterwards (relative), or null
        const char* message;  // start of the printed text
    } cases[] = {
        {"no extension: .qtx read, .log written", LOG_TR_TEXT, path("a"), "", 0, 0, "a.log", "(file "},
        {"html output gets .html", LOG_TR_HTML, path("a"), "", 0, 0, "a.html", "(file "},
        {"texman output gets .log", LOG_TR_TEX, path("a"), path("t"), 0, 0, nullptr, "(file "},
        {"input with an extension needs an output", LOG_TR_TEXT, path("a.qtx"), "", 0, 198, nullptr,
         "must specify file to be written if source has .suffix\n"},
        {"existing output without replace", LOG_TR_TEXT, path("a"), "", 0, 602, nullptr, "file "},
        {"existing output with replace", LOG_TR_TEXT, path("a"), "", LOG_TR_REPLACE, 0, "a.log", "(file "},
        {"missing input", LOG_TR_TEXT, path("nothere"), path("z"), 0, 601, nullptr, "file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cap->clear();
        EXPECT_EQ(log_translate(c.kind, c.in.c_str(), c.out.empty() ? nullptr : c.out.c_str(), c.flags, 79), c.rc);
        EXPECT_EQ(cap->text().rfind(c.message, 0), 0u) << cap->text();
        if (c.written) {
            EXPECT_TRUE(fs::exists(dir / c.written));
        }
    }
    EXPECT_EQ(slurp(dir / "a.log"), "x\r\n");
    EXPECT_EQ(slurp(dir / "a.html"), "<pre>\nx\n</pre>");
    EXPECT_TRUE(fs::exists(dir / "t.log"));
    EXPECT_FALSE(fs::exists(dir / "z.log"));  // nothing is left behind by a failed open
}

// A pending Break stops the conversion and erases the output.
TEST_F(TranslateTest, BreakErasesTheOutput)
{
    spill(dir / "a.qtx", "{txt}x\n");
    for (int kind : {LOG_TR_TEXT, LOG_TR_HTML}) {
        break_rc = 1;
        const int rc = log_translate(kind, path("a").c_str(), path("o").c_str(), 0, 79);
        break_rc = 0;
        EXPECT_EQ(rc, 1);
        EXPECT_FALSE(fs::exists(dir / "o.log"));
        EXPECT_FALSE(fs::exists(dir / "o.html"));
    }
}

// Each form walked through failing allocations: no descriptor stays open,
// no half-written file stays, and a run that reports success wrote it whole.
TEST_F(TranslateTest, AFailingAllocationLeavesNoHalfWrittenFile)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "{txt}line " + std::to_string(i) + " {res}of {bf}the{sf} log\n";
    spill(dir / "a.qtx", text);
    for (int kind : {LOG_TR_TEXT, LOG_TR_HTML}) {
        SCOPED_TRACE(kind);
        const std::string folder = (dir / ("k" + std::to_string(kind))).string();
        fs::create_directories(folder);
        const std::string file = kind == LOG_TR_TEXT ? "o.log" : "o.html";
        ztest::walk_inplace_writer(folder, file, [&] {
            return log_translate(kind, path("a").c_str(), (folder + "/" + file).c_str(), LOG_TR_REPLACE, 79);
        });
    }
}

// The line size decides where a paragraph wraps.
TEST_F(TranslateTest, LineSizeWrapsParagraphs)
{
    std::string words;
    for (int i = 0; i < 12; ++i)
        words += "abcdefgh ";
    spill(dir / "p.qtx", "{p}" + words + "\n{p_end}\n");
    ASSERT_EQ(log_translate(LOG_TR_TEXT, path("p").c_str(), path("p40").c_str(), 0, 40), 0);
    // 40 columns hold four 9-character words ("abcdefgh " x 4 = 35 + 8 = 44 > 40):
    // lines of four words are 35 columns, lines of five would be 44.
    const std::string four = "abcdefgh abcdefgh abcdefgh abcdefgh";
    EXPECT_EQ(slurp(dir / "p40.log"), four + "\r\n" + four + "\r\n" + four + "\r\n");
}

}  // namespace
