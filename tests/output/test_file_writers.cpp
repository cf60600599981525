// The file writers of bulk output: blocks reach each file whole and in
// order, a block that cannot be written turns the file's writes off, and a
// long run printed with bulk output (the writers on) leaves the same bytes in
// standard output, the text logs and the markup log as the same run printed
// line by line with every write made at once, and stops where a full disk
// stops it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "file_writers.h"
#include "qtx_impl.h"
#include "zanto/output/print.h"
#include "zanto/output/print_bulk.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"
#include "zanto/platform/workers.h"
#include "console_to_file.h"
#include "support/run_tool.h"
#include "support/scratch_dir.h"

namespace {

std::string slurp(const std::string& path) { return ztest::slurp_file(path); }

// Runs with the given number of worker threads, the machine's again after.
struct workers_as {
    explicit workers_as(unsigned n) { plat_setworkers(n); }
    ~workers_as() { plat_setworkers(0); }
};

TEST(FileWriters, BlocksWholeAndInOrder)
{
    const workers_as two(2);
    const ztest::scratch_dir dir;
    const int a = ::open(dir.file("a").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const int b = ::open(dir.file("b").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    fw_start(a);
    fw_start(b);
    ASSERT_TRUE(fw_active(a));
    ASSERT_TRUE(fw_active(b));
    std::string want_a, want_b;
    for (int i = 0; i < 400; ++i) {
        // Blocks of many sizes, some larger than the writer's queue holds.
        std::string text =
            "block " + std::to_string(i) + ":" + std::string(static_cast<std::size_t>(i * 37 % 9000), 'a' + i % 26);
        if (i % 50 == 0)
            text += std::string(3u << 19, 'z');
        want_a += text;
        const fw_block shared = fw_copy(text.data(), text.size());
        ASSERT_TRUE(fw_write(a, shared, true));
        if (i % 3 == 0) {
            want_b += text;
            std::string taken = text;
            ASSERT_TRUE(fw_write(b, fw_take(taken), false));
            EXPECT_TRUE(taken.empty());
        }
    }
    EXPECT_TRUE(fw_finish(a));
    EXPECT_TRUE(fw_finish(b));
    EXPECT_FALSE(fw_active(a));
    EXPECT_TRUE(fw_finish(a));  // finishing again has nothing to wait for
    ::close(a);
    ::close(b);
    EXPECT_TRUE(slurp(dir.file("a")) == want_a);
    EXPECT_TRUE(slurp(dir.file("b")) == want_b);
}

// Files may grow to a limit only, as on a disk that fills, while alive.
class size_limit {
public:
    explicit size_limit(std::size_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        handler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        ok_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    ~size_limit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }
    size_limit(const size_limit&) = delete;
    size_limit& operator=(const size_limit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*handler_)(int) = SIG_DFL;
    bool ok_ = false;
};

// A file that stops taking blocks: its writer stops, takes no more blocks
// and says so when it finishes; the file holds what fitted.
TEST(FileWriters, FailedBlockTurnsWritesOff)
{
    const workers_as two(2);
    const ztest::scratch_dir dir;
    const int fd = ::open(dir.file("a").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    fw_start(fd);
    ASSERT_TRUE(fw_active(fd));
    const std::string text(70000, 'f');
    int refused = 0;
    {
        const size_limit limit(1u << 20);
        ASSERT_TRUE(limit.ok());
        for (int i = 0; i < 200; ++i)
            if (!fw_write(fd, fw_copy(text.data(), text.size()), false))
                ++refused;
        EXPECT_FALSE(fw_finish(fd));
    }
    EXPECT_GT(refused, 0);
    EXPECT_FALSE(fw_active(fd));
    ::close(fd);
    EXPECT_EQ(slurp(dir.file("a")).size(), 1u << 20);
}

// No writer starts on one processor: the caller writes as before.
TEST(FileWriters, NoneOnOneProcessor)
{
    const workers_as one(1);
    const ztest::scratch_dir dir;
    const int fd = ::open(dir.file("a").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    fw_start(fd);
    EXPECT_FALSE(fw_active(fd));
    EXPECT_FALSE(fw_write(fd, fw_copy("x", 1), false));
    EXPECT_TRUE(fw_finish(fd));
    ::close(fd);
}

// What a long run printed to the console (standard output that is no
// terminal) left in standard output, two text logs and a markup log.
struct console_files {
    std::string out, tlog, tlog2, mlog;
    std::size_t reports = 0;
    bool failed = false;  // a log write failed
};

// The lines of a 2.5 MB file as `type` prints them: pieces of up to 81
// characters, tabs, text that looks like markup, high and control bytes.
std::vector<std::string> long_run_pieces()
{
    std::vector<std::string> pieces;
    for (int i = 0; i < 30000; ++i) {
        std::string line = std::to_string(i) + "  the quick brown fox\t" + std::to_string(i * 0.37) + "  |  " +
                           std::string(static_cast<std::size_t>(i % 60), 'x');
        if (i % 997 == 0)
            line += " {res}{c -(} caf\xe9 \x01";
        if (line.size() > 81) {
            pieces.push_back(line.substr(0, 81));
            line = line.substr(81);
        }
        pieces.push_back(line + "\n");
    }
    return pieces;
}

console_files console_print(const std::vector<std::string>& pieces, bool bulk)
{
    const ztest::scratch_dir scratch;
    const std::string path = scratch.file("stdout.txt");
    const int tfd = ::open(scratch.file("t.log").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const int t2fd = ::open(scratch.file("t2.log").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const int mfd = ::open(scratch.file("m.qtx").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    console_to_file console(path, 4);
    qtx_textlog(qtx_results, tfd, 1);
    qtx_textlog(qtx_results, t2fd, 1);
    qtx_markuplog(qtx_results, mfd, 1);
    std::string text;
    std::vector<int> ends;
    for (const auto& p : pieces) {
        text += p;
        ends.push_back(static_cast<int>(text.size()));
    }
    {
        out_classguard guard;
        out_class = OUT_RESULT;
        out_text("before\n");
        int done = 0;
        if (bulk) {
            out_bulkguard guard2;
            // In calls of some 64 pieces each ending a line, as `type`
            // prints what a read completes.
            for (std::size_t at = 0; at < ends.size();) {
                std::size_t stop = std::min(at + 64, ends.size());
                while (stop < ends.size() && pieces[stop - 1].back() != '\n')
                    ++stop;
                const int from = at > 0 ? ends[at - 1] : 0;
                std::vector<int> part(ends.begin() + static_cast<long>(at), ends.begin() + static_cast<long>(stop));
                for (int& e : part)
                    e -= from;
                out_textpieces(std::string_view(text).substr(static_cast<std::size_t>(from)), part, &done);
                at = stop;
            }
        } else {
            for (const auto& p : pieces)
                out_text(p);
        }
        out_text("after\n");
    }
    qtx_textlog(qtx_results, tfd, 2);
    qtx_textlog(qtx_results, t2fd, 2);
    qtx_markuplog(qtx_results, mfd, 2);
    console.stop();
    close(tfd);
    close(t2fd);
    close(mfd);
    console_files got;
    got.out = slurp(path);
    got.tlog = slurp(scratch.file("t.log"));
    got.tlog2 = slurp(scratch.file("t2.log"));
    got.mlog = slurp(scratch.file("m.qtx"));
    for (std::size_t at = got.out.find("error writing log file"); at != std::string::npos;
         at = got.out.find("error writing log file", at + 1))
        ++got.reports;
    got.failed = qtx_logfailed();
    out_state.logfail_pending = 0;
    return got;
}

// Bulk output with its writers against the same text printed line by line,
// on several processors (writers running) and on one (no writer).
TEST(FileWriters, BulkRunAsLineByLine)
{
    const std::vector<std::string> pieces = long_run_pieces();
    console_files want;
    {
        const workers_as one(1);
        want = console_print(pieces, false);
    }
    ASSERT_GT(want.out.size(), 2000000u);
    ASSERT_EQ(want.reports, 0u);
    for (const unsigned workers : {4u, 1u}) {
        const workers_as n(workers);
        const console_files got = console_print(pieces, true);
        const std::string what = std::to_string(workers) + " workers";
        EXPECT_TRUE(got.out == want.out) << what << ": standard output differs";
        EXPECT_TRUE(got.tlog == want.tlog) << what << ": text log differs";
        EXPECT_TRUE(got.tlog2 == want.tlog2) << what << ": second text log differs";
        EXPECT_TRUE(got.mlog == want.mlog) << what << ": markup log differs";
        EXPECT_EQ(got.reports, 0u) << what;
    }
}

// Files that stop taking writes part way through the run (a limit on the
// size of files): each holds the first bytes it would hold, up to the limit,
// and the failure of the logs is seen.
TEST(FileWriters, FilesFullPartWay)
{
    const std::vector<std::string> pieces = long_run_pieces();
    console_files want;
    {
        const workers_as one(1);
        want = console_print(pieces, false);
    }
    const workers_as four(4);
    constexpr std::size_t limit = 1u << 20;
    console_files got;
    {
        const size_limit full(limit);
        ASSERT_TRUE(full.ok());
        got = console_print(pieces, true);
    }
    EXPECT_TRUE(got.failed);
    const struct {
        const char* name;
        const std::string& got;
        const std::string& want;
    } files[] = {
        {"standard output", got.out, want.out},
        {"text log", got.tlog, want.tlog},
        {"second text log", got.tlog2, want.tlog2},
        {"markup log", got.mlog, want.mlog},
    };
    for (const auto& f : files) {
        ASSERT_GT(f.want.size(), limit) << f.name;
        EXPECT_EQ(f.got.size(), limit) << f.name;
        EXPECT_TRUE(f.want.compare(0, f.got.size(), f.got) == 0) << f.name << ": not the first bytes";
    }
}

// A pipe or a terminal gets no writer: a write there may wait, and only the
// printing thread sees a Break.
TEST(FileWriters, NoneForAPipe)
{
    const workers_as four(4);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    fw_start(p[1]);
    EXPECT_FALSE(fw_active(p[1]));
    ::close(p[0]);
    ::close(p[1]);
}

}  // namespace
