// type's text lines (tabs, control bytes, line ends, long lines, "*!" lines),
// the plug-in version lines, and unabcmd's lookup over the command words.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "interp_cmd_private.h"
#include "zanto/interp/interp.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/break.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"
#include "zanto/platform/workers.h"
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

// Runs with the given number of worker threads (0: the machine's), the
// machine's again after.
struct workers_as {
    explicit workers_as(unsigned n) { plat_setworkers(n); }
    ~workers_as() { plat_setworkers(0); }
};

// What `type` leaves in standard output (a file, as in batch mode) and in two
// text logs, the second perhaps one that refuses every write.
struct console_out {
    std::string out, log1, log2;
    int rc = -1;
};

console_out type_console(const std::string& path, int linesize, bool full_log, type_print how, bool showtabs = false)
{
    if (qtx_results)
        out_shutdown();
    std::fflush(stdout);
    const ztest::scratch_dir dir;
    const int fd = ::open(dir.file("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int l1 = ::open(dir.file("l1.log").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const int l2 =
        full_log ? ::open("/dev/full", O_WRONLY) : ::open(dir.file("l2.log").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const int saved = dup(1);
    dup2(fd, 1);
    qtx_context* before = qtx_current;
    qtx_current = nullptr;
    const int saved_linesize = settings.linesize, saved_pagesize = settings.pagesize;
    settings.linesize = linesize;
    settings.pagesize = 7;  // --more-- counts lines; standard output is no terminal
    console_out got;
    out_init();
    qtx_textlog(qtx_results, l1, 1);
    qtx_textlog(qtx_results, l2, 1);
    got.rc = type_textfile(path.c_str(), true, showtabs, how);
    out_text("done\n");  // a failed write found at the end is reported here
    qtx_logfailed();
    out_state.logfail_pending = 0;
    qtx_textlog(qtx_results, l1, 2);
    qtx_textlog(qtx_results, l2, 2);
    out_shutdown();
    qtx_current = before;
    settings.linesize = saved_linesize;
    settings.pagesize = saved_pagesize;
    dup2(saved, 1);
    ::close(saved);
    ::close(fd);
    ::close(l1);
    ::close(l2);
    got.out = slurp(dir.file("stdout.txt"));
    got.log1 = slurp(dir.file("l1.log"));
    got.log2 = full_log ? "" : slurp(dir.file("l2.log"));
    return got;
}

// Whole lines written straight into the Results, and pieces laid out once
// for the console's run entry, give the bytes that one print per piece
// gives: standard output, each log, and where a log that cannot be written is
// reported.
TEST(TypeText, ConsoleAsOnePrintPerPiece)
{
    std::string mixed;  // more than a read and than a log's buffer
    for (int i = 1; i <= 4000; ++i)
        mixed += std::to_string(i) + "\tthe quick brown fox\t" + std::string(static_cast<std::size_t>(i % 97), 'x') +
                 (i % 13 ? "\n" : "\r\n") + (i % 17 ? "" : "\n");
    // A CR as the last byte of the first read (of 256 KB, or 32 KB where the
    // file is read as it is printed) and its LF as the first of the next.
    std::string across_reads;
    while (across_reads.size() < (256u << 10) - 200)
        across_reads += std::string(99, 'y') + "\n";
    across_reads += std::string((256u << 10) - 1 - across_reads.size(), 'z') + "\r\nnext\r\nlast\n";
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"tabs", "a\tb\n\tc\n12345678\td\n" + std::string(75, 't') + "\t\t|\n"},
        {"long lines", std::string(200, 'l') + "\n" + std::string(500, 'm') + "\nshort\n" + std::string(1100, 'n')},
        {"braces",
         "{res}red {c -(} }{ {hline 5} {qtx}\n{\n}\n" + std::string(90, '{') + "\n" + std::string(85, 'b') + "{x}\n"},
        {"control and high bytes", "caf\xc3\xa9 \xff\x01\x02\x1b del \x7f\n\x80\x81\n"},
        {"empty lines", "\n\n\nx\n\n"},
        {"no final line end", "first\nlast"},
        {"CR LF and lone CR", "a\r\nb\r\n\r\nc\rd\n\re\n"},
        {"lines 78 to 82 wide", std::string(78, 'a') + "\n" + std::string(79, 'b') + "\n" + std::string(80, 'c') +
                                    "\n" + std::string(81, 'd') + "\n" + std::string(82, 'e') + "\n" +
                                    std::string(158, 'f') + "\n" + std::string(162, 'g') + "\n"},
        {"many lines", mixed},
        {"a line longer than a read", "before\n" + std::string(70000, 'r') + "\tx\nafter\n" + mixed},
        {"a CR LF across two reads", across_reads},
    };
    const std::string path = scratch("console.txt");
    for (const auto& f : files) {
        write_file(path, f.bytes);
        for (const int linesize : {79, 80, 40, 255})
            for (const bool full_log : {false, true}) {
                const console_out want = type_console(path, linesize, full_log, type_print::each);
                // Whole lines expanded by the printing (two processors) and
                // ahead by a thread of their own (four).
                for (const auto& [how, workers] :
                     {std::pair{type_print::pieces, 0u}, std::pair{type_print::together, 2u},
                      std::pair{type_print::together, 4u}}) {
                    const workers_as threads(workers);
                    const console_out got = type_console(path, linesize, full_log, how);
                    const std::string what =
                        std::string(f.name) + ", line size " + std::to_string(linesize) +
                        (full_log ? ", a log that cannot be written" : "") +
                        (how == type_print::pieces ? ", pieces"
                                                   : ", whole lines on " + std::to_string(workers) + " processors");
                    EXPECT_EQ(got.out, want.out) << what;
                    EXPECT_EQ(got.log1, want.log1) << what;
                    EXPECT_EQ(got.log2, want.log2) << what;
                    EXPECT_EQ(got.rc, want.rc) << what;
                    EXPECT_FALSE(want.out.empty()) << what;
                }
            }
    }
    // Tabs shown as "<T>".
    for (const auto& f : files) {
        write_file(path, f.bytes);
        const console_out want = type_console(path, 79, false, type_print::each, true);
        const console_out got = type_console(path, 79, false, type_print::together, true);
        EXPECT_EQ(got.out, want.out) << f.name << ", showtabs";
        EXPECT_EQ(got.log1, want.log1) << f.name << ", showtabs";
    }
    // The log that cannot be written is reported once.
    write_file(path, mixed);
    const console_out got = type_console(path, 79, true, type_print::together);
    std::size_t reports = 0;
    for (std::size_t at = got.out.find("error writing log file"); at != std::string::npos;
         at = got.out.find("error writing log file", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u);
    std::remove(path.c_str());
}

// A file of many reads (read ahead for a regular file) gives the same bytes
// whichever way it is printed.
TEST(TypeText, LargeFileAsOnePrintPerPiece)
{
    std::string bytes;
    for (int i = 1; bytes.size() < (1300u << 10); ++i)
        bytes += std::to_string(i) + "\t" + std::string(static_cast<std::size_t>(i % 131), 'a' + i % 26) + "\n";
    const std::string path = scratch("large.txt");
    write_file(path, bytes);
    const console_out want = type_console(path, 79, false, type_print::each);
    for (const type_print how : {type_print::pieces, type_print::together}) {
        const console_out got = type_console(path, 79, false, how);
        EXPECT_TRUE(got.out == want.out) << (how == type_print::pieces ? "pieces" : "whole lines");
        EXPECT_TRUE(got.log1 == want.log1);
        EXPECT_TRUE(got.log2 == want.log2);
        EXPECT_EQ(got.rc, 0);
    }
    EXPECT_GT(want.out.size(), bytes.size());
    std::remove(path.c_str());
}

// A sink with a run entry, and a text log.
struct run_sink {
    std::string lines;  // what the run entry took
    int runs = 0, records = 0, quick = 0;
};

int run_sink_lines(void* user, const qtx_line* line, int code)
{
    if (code == QTX_SINK_LINE && line)
        ++static_cast<run_sink*>(user)->records;
    return code == QTX_SINK_MORE ? ' ' : 0;
}

bool run_sink_quick(void* user, const char*, int)
{
    ++static_cast<run_sink*>(user)->quick;
    return true;
}

bool run_sink_run(void* user, const char* text, int len, int)
{
    auto* out = static_cast<run_sink*>(user);
    if (text) {
        out->lines.append(text, static_cast<std::size_t>(len));
        ++out->runs;
    }
    return true;
}

// A context of line size 79 whose sink is `out` with its quick and run
// entries, current while alive; the context before it comes back after.
class run_context {
public:
    explicit run_context(run_sink& out) : saved_(qtx_current), ctx_(qtx_create())
    {
        qtx_setlinesize(ctx_, 79);
        qtx_setcallback(ctx_, run_sink_lines, &out);
        qtx_setplainsink(ctx_, run_sink_lines, run_sink_quick);
        qtx_setplainblock(ctx_, run_sink_lines, run_sink_run);
    }
    ~run_context()
    {
        qtx_current = saved_;
        qtx_close(ctx_);
    }
    run_context(const run_context&) = delete;
    run_context& operator=(const run_context&) = delete;
    qtx_context* get() const { return ctx_; }
    void make_current() const { qtx_current = ctx_; }

private:
    qtx_context* saved_;
    qtx_context* ctx_;
};

// The lines of a read go to the run entry together, as one run, and to the
// text log with CR LF.
TEST(TypeText, WholeLinesOfAReadAsOneRun)
{
    std::string bytes, want;
    for (int i = 0; i < 300; ++i) {
        bytes += "line " + std::to_string(i) + "\tend\n";
        std::string shown = "line " + std::to_string(i);
        shown += std::string(8 - shown.size() % 8, ' ') + "end";
        want += shown + "\n";
    }
    bytes += std::string(100, 'w') + "\n";
    want += std::string(79, 'w') + "\n> " + std::string(21, 'w') + "\n";
    const std::string path = scratch("runs.txt");
    write_file(path, bytes);
    const ztest::scratch_dir dir;
    run_sink out;
    const int tfd = ::open(dir.file("t.log").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    {
        const run_context ctx(out);
        qtx_textlog(ctx.get(), tfd, 1);
        ctx.make_current();
        EXPECT_EQ(type_textfile(path.c_str(), true, false), 0);
    }
    ::close(tfd);
    std::remove(path.c_str());
    EXPECT_EQ(out.lines, want);
    EXPECT_EQ(out.runs, 1);
    EXPECT_EQ(out.records + out.quick, 0);
    std::string log = want;
    for (std::size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 2))
        log.insert(at, 1, '\r');
    EXPECT_EQ(slurp(dir.file("t.log")), log);
}

// With no log to write, the lines still go out block by block: the run
// entry takes a run per block read, not the whole file at the end.
TEST(TypeText, RunsOfBlocksWithoutALog)
{
    std::string bytes;
    while (bytes.size() < (700u << 10))
        bytes += "a line of the file " + std::to_string(bytes.size()) + "\n";
    const std::string path = scratch("nolog.txt");
    write_file(path, bytes);
    run_sink out;
    {
        const run_context ctx(out);
        ctx.make_current();
        EXPECT_EQ(type_textfile(path.c_str(), true, false), 0);
    }
    std::remove(path.c_str());
    EXPECT_EQ(out.lines, bytes);
    EXPECT_GE(out.runs, 3);
}

// A file of many more reads than the reader holds ahead: it fills its
// blocks in batches as they come back, and every line comes out once, in
// order, with a text log open and without.
TEST(TypeText, ReadsAheadInBatchesThroughALargeFile)
{
    std::string bytes;
    for (int i = 0; bytes.size() < (9u << 20); ++i)
        bytes += "row " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 61), 'a' + i % 26) + "\n";
    const std::string path = scratch("batches.txt");
    write_file(path, bytes);
    for (const auto& [logged, workers] : {std::pair{false, 2u}, std::pair{false, 4u}, std::pair{true, 4u}}) {
        const workers_as threads(workers);
        const ztest::scratch_dir dir;
        run_sink out;
        const int tfd = ::open(dir.file("t.log").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        {
            const run_context ctx(out);
            if (logged)
                qtx_textlog(ctx.get(), tfd, 1);
            ctx.make_current();
            EXPECT_EQ(type_textfile(path.c_str(), true, false), 0);
            if (logged)
                qtx_textlog(ctx.get(), tfd, 2);
        }
        ::close(tfd);
        EXPECT_TRUE(out.lines == bytes) << (logged ? "logged, " : "") << workers << " processors: " << out.lines.size()
                                        << " bytes of " << bytes.size();
        EXPECT_GE(out.runs, 36);  // a run per read at least
        if (logged) {
            std::string log;
            log.reserve(bytes.size() + bytes.size() / 8);
            for (const char c : bytes) {
                if (c == '\n')
                    log += '\r';
                log += c;
            }
            EXPECT_TRUE(slurp(dir.file("t.log")) == log);
        }
    }
    std::remove(path.c_str());
}

// A Break while lines are expanded ahead ends `type` with the Break code,
// the expanding thread stopped wherever it was (waiting for room, or in the
// middle of a read).
TEST(TypeText, BreakStopsTheLinesExpandedAhead)
{
    std::string bytes;
    for (int i = 0; bytes.size() < (3u << 20); ++i)
        bytes += "row " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 61), 'b') + "\n";
    const std::string path = scratch("break.txt");
    write_file(path, bytes);
    const workers_as threads(4);
    for (int round = 0; round < 20; ++round) {
        run_sink out;
        const run_context ctx(out);
        ctx.make_current();
        break_rc = 1;
        EXPECT_EQ(type_textfile(path.c_str(), true, false), 1);
        brk_clear();
        EXPECT_LT(out.lines.size(), bytes.size());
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
