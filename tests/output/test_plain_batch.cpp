// Pieces of plain text printed together (out_textpieces, the engine's quick
// path and the sinks' quick entries) against the same pieces printed one
// out_text call each: the same records reach the sink, the same bytes the
// text and markup logs and standard output, the same --more-- pauses, and a
// Break or a failed log write stops or reports at the same piece.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qtx_impl.h"
#include "zanto/output/print.h"
#include "zanto/output/print_bulk.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/break.h"
#include "zanto/platform/settings.h"
#include "console_to_file.h"
#include "support/scratch_dir.h"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct pieces_case {
    const char* name;
    std::string setup;  // markup written before the pieces
    int linesize;
    int pagelen;  // 0: no --more--
    std::vector<std::string> pieces;
    int break_at = 0;       // the sink asks for a Break at this line (0: never)
    bool full_log = false;  // a text log whose writes fail
};

// What a context with a text log, a markup log and a recording sink received.
struct outcome {
    std::vector<std::string> lines;  // "R:" record bytes, "P:" text taken by the quick entry
    std::string partial, tlog, mlog;
    int mores = 0, done = 0, rc = 0;
    int runs = 0;             // runs the sink's run entry took
    std::size_t reports = 0;  // log failures reported in the Results
};

class recorder {
public:
    // With runs the sink has a run entry and no markup log is open (a markup
    // log keeps the lines off the run entry).
    recorder(const pieces_case& c, bool quick, const ztest::scratch_dir& dir, bool runs, bool mlog)
        : break_at_(c.break_at)
    {
        ctx = qtx_create();
        qtx_setlinesize(ctx, c.linesize);
        qtx_setcallback(ctx, &recorder::sink, this);
        if (quick)
            qtx_setplainsink(ctx, &recorder::sink, &recorder::plain);
        if (runs)
            qtx_setplainblock(ctx, &recorder::sink, &recorder::block);
        if (c.pagelen)
            qtx_setpagelen(ctx, c.pagelen);
        tpath_ = dir.file("t.log");
        mpath_ = dir.file("m.log");
        tfd_ = c.full_log ? ::open("/dev/full", O_WRONLY) : ::open(tpath_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        mfd_ = ::open(mpath_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        qtx_textlog(ctx, tfd_, 1);
        if (mlog)
            qtx_markuplog(ctx, mfd_, 1);
    }
    ~recorder()
    {
        qtx_setcallback(ctx, nullptr, nullptr);
        qtx_close(ctx);
        ::close(tfd_);
        ::close(mfd_);
    }
    recorder(const recorder&) = delete;
    recorder& operator=(const recorder&) = delete;

    outcome finish(bool full_log)
    {
        qtx_flush(ctx);
        got_.tlog = full_log ? "" : slurp(tpath_);
        got_.mlog = slurp(mpath_);
        for (const auto& l : got_.lines)
            if (l.find("error writing log file") != std::string::npos)
                ++got_.reports;
        return got_;
    }

    qtx_context* ctx;

private:
    void line_seen()
    {
        if (break_at_ && static_cast<int>(got_.lines.size()) == break_at_)
            break_rc = 1;
    }
    static int sink(void* user, const qtx_line* line, int code)
    {
        auto* self = static_cast<recorder*>(user);
        const auto* b = reinterpret_cast<const char*>(line);
        if (code == QTX_SINK_LINE && line) {
            self->got_.lines.push_back("R:" + std::string(b, qtx_line_total(line)));
            self->line_seen();
        } else if (code == QTX_SINK_PARTIAL && line) {
            self->got_.partial.assign(b, qtx_line_total(line));
        } else if (code == QTX_SINK_MORE) {
            ++self->got_.mores;
            return ' ';
        }
        return 0;
    }
    static bool plain(void* user, const char* text, int len)
    {
        auto* self = static_cast<recorder*>(user);
        self->got_.lines.push_back("P:" + std::string(text, static_cast<std::size_t>(len)));
        self->line_seen();
        return true;
    }

    // A run: each of its lines as the quick entry would have taken it.
    static bool block(void* user, const char* text, int len, int lines)
    {
        auto* self = static_cast<recorder*>(user);
        if (!text)
            return true;
        ++self->got_.runs;
        const std::string run(text, static_cast<std::size_t>(len));
        int seen = 0;
        for (std::size_t at = 0; at < run.size();) {
            const std::size_t nl = run.find('\n', at);
            if (nl == std::string::npos) {
                self->got_.lines.push_back("bad run end:" + run.substr(at));
                break;
            }
            self->got_.lines.push_back("P:" + run.substr(at, nl - at));
            self->line_seen();
            ++seen;
            at = nl + 1;
        }
        if (seen != lines)
            self->got_.lines.push_back("bad run count");
        return true;
    }

    int break_at_;
    outcome got_;
    std::string tpath_, mpath_;
    int tfd_ = -1, mfd_ = -1;
};

// The pieces printed either one out_text each or all through out_textpieces
// (with the sink's quick entry, and its run entry too).
outcome print_pieces(const pieces_case& c, bool together, bool quick, bool runs = false, bool mlog = true)
{
    const ztest::scratch_dir dir;
    qtx_context* saved = qtx_current;
    outcome got;
    {
        recorder rec(c, quick, dir, runs, mlog);
        qtx_current = rec.ctx;
        out_classguard guard;
        out_class = OUT_RESULT;
        out_quiet = 0;
        if (!c.setup.empty())
            qtx_write(rec.ctx, c.setup);
        std::string text;
        std::vector<int> ends;
        for (const auto& p : c.pieces) {
            text += p;
            ends.push_back(static_cast<int>(text.size()));
        }
        int done = 0, rc = 0;
        if (together) {
            rc = out_textpieces(text, ends, &done);
        } else {
            for (const auto& p : c.pieces) {
                ++done;
                if ((rc = out_text(p)) != 0)
                    break;
            }
        }
        got = rec.finish(c.full_log);
        got.done = done;
        got.rc = rc;
        qtx_current = saved;
    }
    brk_clear();
    qtx_logfailed();
    out_state.logfail_pending = 0;
    return got;
}

// A record of a line in one style with no links, extras or line drawing
// stands for the text its quick entry takes.
std::string as_plain(const std::string& line)
{
    if (line.rfind("R:", 0) != 0)
        return line;
    const std::string rec = line.substr(2);
    const auto* l = reinterpret_cast<const qtx_line*>(rec.data());
    if (qtx_line_links(l)[0] == 0 && *qtx_line_extras(l) == 0 && !qtx_hasbox(qtx_line_runs(l)) && !qtx_line_paracont(l))
        return "P:" + std::string(qtx_line_text(l));
    return line;
}

std::string long_run(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}

TEST(PlainPieces, SameOutputAsOnePrintPerPiece)
{
    const std::string l200 = long_run(200);
    const std::vector<std::string> ordinary = {"first line\n", "", "second\n", "\n", "\n", "third"};
    // A 200-character line in pieces of 81 as `type` prints it.
    const std::vector<std::string> pieces81 = {l200.substr(0, 81), l200.substr(81, 81), l200.substr(162) + "\n",
                                               "next\n"};
    const std::vector<std::string> markupish = {"{res}red {c -(} }{ {hline 5} {qtx}\n",
                                                "{qtx}\n",
                                                "a\tb\t\tc\n",
                                                "ctl \x01\x1b\x7f cr\r end\n",
                                                "caf\xe9 \xff\n",
                                                "{",
                                                "x}\n"};
    const std::vector<std::string> exact = {std::string(79, 'e') + "\n", std::string(78, 'f'), "gh\n",
                                            std::string(158, 'i') + "\n", std::string(255, 'j') + "\n"};
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i)
        many.push_back("line " + std::to_string(i) + " " + long_run(i * 3) + "\n");
    const pieces_case cases[] = {
        {"ordinary lines", "", 79, 0, ordinary},
        {"a long line in pieces", "", 79, 0, pieces81},
        {"a long line, narrow", "", 40, 0, pieces81},
        {"the widest lines", "", 255, 0, pieces81},
        {"lines of exactly the line size", "", 79, 0, exact},
        {"text that looks like markup, tabs, control and high bytes", "", 79, 0, markupish},
        {"after a partial line", "partial ", 79, 0, pieces81},
        {"after another style", "{err}", 79, 0, ordinary},
        {"after {...}", "joined{...}", 79, 0, ordinary},
        {"an unfinished directive held", "{res", 79, 0, ordinary},
        {"a header half seen", "{qt", 79, 0, ordinary},
        {"as-is mode", "{asis}", 79, 0, markupish},
        {"paragraph mode", "{p}", 79, 0, pieces81},
        {"old help mode", "{s6hlp}", 79, 0, markupish},
        {"more pauses", "", 79, 5, many},
        {"more pauses, narrow", "", 30, 4, many},
        {"a Break at the fourth line", "", 79, 0, many, 4},
        {"a Break at a wrap", "", 40, 0, pieces81, 2},
        {"a Break at a pause", "", 79, 3, many, 3},
        {"a log that cannot be written", "", 79, 0, many, 0, true},
    };
    for (const auto& c : cases) {
        const outcome with_mlog = print_pieces(c, false, false);
        const outcome without_mlog = print_pieces(c, false, false, false, false);
        for (const int entry : {0, 1, 2}) {
            const outcome& want = entry == 2 ? without_mlog : with_mlog;
            const bool quick = entry > 0;
            // Runs take the Break polls of their lines when they are handed
            // over: a Break the sink asks for at a line stops the pieces later
            // than one at a line of its own (a Break of the user comes at any
            // time), unless the run is handed over at a pause.
            if (entry == 2 && c.break_at && !c.pagelen)
                continue;
            const outcome got = print_pieces(c, true, quick, entry == 2, entry != 2);
            const std::string what = std::string(c.name) + (entry == 2 ? ", run entry"
                                                            : quick    ? ", quick entry"
                                                                       : ", records only");
            ASSERT_EQ(got.lines.size(), want.lines.size()) << what;
            for (std::size_t i = 0; i < want.lines.size(); ++i) {
                if (quick)
                    EXPECT_EQ(as_plain(got.lines[i]), as_plain(want.lines[i])) << what << ", line " << i;
                else
                    EXPECT_EQ(got.lines[i], want.lines[i]) << what << ", line " << i;
            }
            EXPECT_EQ(got.partial, want.partial) << what;
            EXPECT_EQ(got.tlog, want.tlog) << what;
            EXPECT_EQ(got.mlog, want.mlog) << what;
            EXPECT_EQ(got.mores, want.mores) << what;
            EXPECT_EQ(got.done, want.done) << what;
            EXPECT_EQ(got.rc, want.rc) << what;
            EXPECT_EQ(got.reports, want.reports) << what;
        }
    }
}

// The cases above reach the quick path and the quick entry.
TEST(PlainPieces, QuickEntryTakesPlainLines)
{
    const pieces_case c{"plain", "", 79, 0, {"one\n", "two\n", std::string(100, 'w') + "\n"}};
    const outcome got = print_pieces(c, true, true);
    const std::vector<std::string> want = {"P:one", "P:two", "P:" + std::string(79, 'w'),
                                           "P:> " + std::string(21, 'w')};
    EXPECT_EQ(got.lines, want);
}

// Plain lines that the quick entry would take reach a sink with a run entry
// as one run per print, handed over before each --more-- pause; the text log
// gets the same lines.
TEST(PlainPieces, RunEntryTakesTheLinesWhole)
{
    const std::string wide(100, 'w');
    struct {
        const char* name;
        int pagelen;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
        int runs, mores;
    } cases[] = {
        {"short and wrapped lines",
         0,
         {"one\n", "two\n", wide + "\n"},
         {"P:one", "P:two", "P:" + std::string(79, 'w'), "P:> " + std::string(21, 'w')},
         1,
         0},
        {"a long line in pieces",
         0,
         {wide.substr(0, 81), wide.substr(81) + "\n"},
         {"P:" + std::string(79, 'w'), "P:> " + std::string(21, 'w')},
         1,
         0},
        {"a pause after the second line", 2, {"a\n", "b\n", "c\n"}, {"P:a", "P:b", "P:c"}, 2, 1},
    };
    for (const auto& c : cases) {
        const pieces_case pc{c.name, "", 79, c.pagelen, c.pieces};
        const outcome got = print_pieces(pc, true, true, true, false);
        EXPECT_EQ(got.lines, c.lines) << c.name;
        EXPECT_EQ(got.runs, c.runs) << c.name;
        EXPECT_EQ(got.mores, c.mores) << c.name;
        std::string tlog;
        for (const auto& l : c.lines)
            tlog += l.substr(2) + "\r\n";
        EXPECT_EQ(got.tlog, tlog) << c.name;
    }
}

// Under quietly nothing is printed and every piece still counts.
TEST(PlainPieces, QuietlyPrintsNothing)
{
    out_capture cap;
    out_classguard guard;
    out_class = OUT_RESULT;
    out_quiet = OUT_QUIETLY;
    const std::string text = "a\nb\nc\n";
    const int ends[] = {2, 4, 6};
    int done = 0;
    EXPECT_EQ(out_textpieces(text, ends, &done), 0);
    EXPECT_EQ(done, 3);
    out_quiet = 0;
    EXPECT_EQ(cap.text(), "");
}

// Standard output that is no terminal, with and without bulk output: the
// console's quick entry writes what its records would.
std::string console_run(const std::vector<std::string>& pieces, bool together, bool bulk, std::string* log)
{
    const ztest::scratch_dir scratch;
    const std::string path = scratch.file("stdout.txt");
    const std::string lpath = scratch.file("log.txt");
    const int lfd = ::open(lpath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    console_to_file console(path, 4);
    qtx_textlog(qtx_results, lfd, 1);
    {
        out_classguard guard;
        out_class = OUT_RESULT;
        out_text("before ");
        out_flush();
        std::string text;
        std::vector<int> ends;
        for (const auto& p : pieces) {
            text += p;
            ends.push_back(static_cast<int>(text.size()));
        }
        auto print = [&] {
            if (together) {
                int done = 0;
                out_textpieces(text, ends, &done);
            } else {
                for (const auto& p : pieces)
                    out_text(p);
            }
        };
        if (bulk) {
            out_bulkguard guard2;
            print();
        } else {
            print();
        }
        out_err("after\n");
    }
    qtx_textlog(qtx_results, lfd, 2);
    console.stop();
    close(lfd);
    *log = slurp(lpath);
    return slurp(path);
}

TEST(PlainPieces, ConsoleOutputAsOnePrintPerPiece)
{
    std::vector<std::string> pieces = {"x\n", std::string(81, 'l'),  std::string(81, 'm'), "end\n",
                                       "\n",  "caf\xe9 \xff high\n", "{c -(} tab\there\n", "\x01\x7f\n",
                                       "tail"};
    for (int i = 0; i < 40; ++i)
        pieces.push_back("row " + std::to_string(i) + "\n");
    for (const bool bulk : {false, true}) {
        std::string want_log, got_log;
        const std::string want = console_run(pieces, false, bulk, &want_log);
        const std::string got = console_run(pieces, true, bulk, &got_log);
        EXPECT_EQ(got, want) << (bulk ? "bulk" : "line by line");
        EXPECT_EQ(got_log, want_log) << (bulk ? "bulk" : "line by line");
        EXPECT_NE(want.find("before x\n"), std::string::npos);
    }
}

}  // namespace
