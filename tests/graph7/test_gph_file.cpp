// Old-graph files: `_asis save` writes the stream as recorded plus one end
// byte, `_asis use` draws it again pixel for pixel, and files that are cut
// short or damaged (any prefix of a good file, bytes flipped at random) are
// refused with a return code, never read past their end.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "graph7/graph7_fixture.h"
#include "support/failing_alloc.h"
#include "support/quoting.h"
#include "zanto/render/gdev.h"
#include "zanto/render/gdi.h"
#include "zanto/render_cmd/gdi_cmd.h"
#include "zanto/raster/raster.h"
#include "zanto/platform/settings.h"
#include "zanto/core/interp_state.h"

namespace {

using g7test::Graph7Test;
using rtest::bytes;

// A version-1 file from its opcode table: header, extents, then records.
struct v1file {
    bytes b{0x81, 0x84, 1, 2};
    v1file& byte(int v)
    {
        b.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    v1file& word(int v)
    {
        b.push_back(static_cast<unsigned char>(v & 0xFF));
        b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        return *this;
    }
    v1file& point(int row, int col) { return word(row).word(col); }
};

bytes sample_v1()
{
    v1file f;
    f.byte(0).word(1000).word(2000);                        // extents: 1000 rows, 2000 columns
    f.byte(112).byte(2);                                    // pen 2
    f.byte(48).point(0, 0).point(1000, 2000).byte(0);       // line corner to corner
    f.byte(65).word(100).word(50);                          // character size
    f.byte(64).point(500, 1000).byte(0).byte(255).byte(3);  // text "ab" left aligned
    f.byte('a').byte('b').byte(0);
    f.byte(96).point(100, 100).point(200, 300).byte(2);                // box
    f.byte(104).point(500, 500).word(100).word(0).word(8000).byte(1);  // pie
    f.byte(33).point(10, 20);                                          // marker, symbol 1
    f.byte(82).point(30, 40).word(60);                                 // sized marker, symbol 2
    f.byte(113).point(0, 0).point(10, 10);                             // cleared box
    f.byte(15);
    return f.b;
}

class GphFileTest : public Graph7Test {
protected:
    std::string path(const char* name) { return dir + name; }

    // graph using <files> [, options]: the command's result.
    int graph_using(const std::string& rest)
    {
        line_ = rest;
        prs_spec_reset();
        prs_cmd.opts = prs_optlist{};
        tok_begin(line_.c_str());
        const int rc = gr7_graphusing();
        if (gph_state.open)
            grec_gphclose(false);
        return rc;
    }
    // One `gph` line as a program runs it.
    int gph(const std::string& rest)
    {
        line_ = rest;
        prs_spec_reset();
        prs_cmd.opts = prs_optlist{};
        tok_begin(line_.c_str());
        const int depth = interp_state.depth;
        interp_state.depth = 1;
        const int rc = cmd_gph(0);
        interp_state.depth = depth;
        return rc;
    }
    // The result of run in a child process whose files may not grow past
    // limit bytes (the writes beyond fail as on a full disk).
    static int with_filelimit(rlim_t limit, const std::function<int()>& run)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return -1;
        const pid_t pid = ::fork();
        if (pid < 0)
            return -1;
        if (pid == 0) {
            ::close(fds[0]);
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit lim = {limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            out_quiet = 1;
            const int rc = run();
            const bool sent = ::write(fds[1], &rc, sizeof rc) == static_cast<ssize_t>(sizeof rc);
            ::_exit(sent ? 0 : 1);
        }
        ::close(fds[1]);
        int rc = -1;
        if (::read(fds[0], &rc, sizeof rc) != static_cast<ssize_t>(sizeof rc))
            rc = -1;
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return rc;
    }
    // The names of the files in the test's folder but the system's own
    // temporary files (ZA...).
    std::vector<std::string> files_here() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("ZA", 0) != 0)
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The two ways of saving a graph file while drawing, each replacing
    // keep.gph: `graph using a, saving()` and `gph open, saving()` ...
    // `gph close`.
    struct SavingCase {
        const char* what;
        std::function<int()> run;
    };
    std::vector<SavingCase> saving_cases()
    {
        return {
            {"graph using, saving()",
             [this] {
                 return graph_using(ztest::cmd_quote(path("a")) + ", saving(" + ztest::cmd_quote(path("keep")) +
                                    ", replace)");
             }},
            {"gph open, saving() ... gph close",
             [this] {
                 if (int rc = gph("open, saving(" + ztest::cmd_quote(path("keep")) + ", replace)"))
                     return rc;
                 if (int rc = gph("line 0 0 23063 32000"))
                     return rc;
                 return gph("close");
             }},
        };
    }
    std::string line_;
};

TEST_F(GphFileTest, AsisSaveWritesTheStreamAndAnEndByteAndUseDrawsItAgain)
{
    const bool graphics = settings.graphics;
    settings.graphics = true;
    raster::Surface first(96, 64), again(96, 64);
    gdev_rastercanvas c1(first), c2(again);
    gdev_device* wd = gdev_windevice();
    wd->canvas = &c1;
    grwin_current->outset.strokefont = 1;

    gdi_begin(3, 2, 255, 255, 255, 0, 1);
    grec_linergb(200, 0, 0);
    grec_penchange();
    grec_line(100, 100, 30000, 20000);
    grec_shadergb(0, 0, 200);
    grec_shadepattern(9);
    grec_shadechange();
    grec_rect(2000, 2000, 9000, 8000);
    grec_pie(20000, 10000, 4000, 0, 120);
    grec_text(5000, 15000, "saved");
    gdi_close();
    const bytes recorded = read_back(stream());

    const std::string f = path("g1.gph");
    ASSERT_EQ(gr7_asis_write(false, f.c_str()), 0);
    const bytes saved = read_file(f);
    ASSERT_EQ(saved.size(), recorded.size() + 1);
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), saved.begin()));
    EXPECT_EQ(saved[saved.size() - 2], 0x0F);
    EXPECT_EQ(saved[saved.size() - 1], 0x0F);

    // Not replaced without replace: the file is left as it was.
    write_file(f, bytes{1, 2, 3});
    EXPECT_EQ(gr7_asis_write(false, f.c_str()), 602);
    EXPECT_EQ(read_file(f), (bytes{1, 2, 3}));
    ASSERT_EQ(gr7_asis_write(true, f.c_str()), 0);

    wd->canvas = &c2;
    ASSERT_EQ(gr7_asis_use(f.c_str()), 0);
    const auto& px = first.pixels();
    EXPECT_LT(std::count(px.begin(), px.end(), raster::Color(0xFFFFFF)), static_cast<long>(px.size()));
    EXPECT_EQ(first.pixels(), again.pixels());
    wd->canvas = nullptr;
    settings.graphics = graphics;
}

TEST_F(GphFileTest, AsisSaveWithoutAGraphIsRefused)
{
    EXPECT_EQ(gr7_asis_write(false, path("none.gph").c_str()), 601);
    EXPECT_EQ(read_file(path("none.gph")).size(), 0u);
}

TEST_F(GphFileTest, AsisUseRefusesOtherVersionsAndShortFiles)
{
    struct Case {
        bytes data;
        int rc;
    } cases[] = {
        {{0x81, 0x84}, 610},            // shorter than a header
        {{0x81, 0x84, 1, 2, 15}, 610},  // version 1: not as-is
        {{0x81, 0x84, 8, 2, 15}, 610},  // version-7 graph file
        {{0x81, 0x84, 20, 2, 15}, 610},
        {{0x81, 0x84, 40, 2, 15}, 610},
        {{0x81, 0x84, 99, 2, 15}, 610},
        {{0x81, 0x84, 6, 2, 15}, 610},
        {{0x47, 0x84, 33, 2, 15}, 610},     // no magic
        {{0x81, 0x84, 33, 2}, 692},         // nothing after the header
        {{0x81, 0x84, 33, 2, 48, 1}, 692},  // cut inside a record
    };
    for (const Case& c : cases) {
        write_file(path("v.gph"), c.data);
        EXPECT_EQ(gr7_asis_use(path("v.gph").c_str()), c.rc) << int(c.data.size() > 2 ? c.data[2] : 0);
        EXPECT_FALSE(gph_state.open);
    }
}

TEST_F(GphFileTest, VersionOneFileDrawsItsRecordsRescaled)
{
    write_file(path("a.gph"), sample_v1());
    const std::string out = path("out.gph");
    ASSERT_EQ(graph_using(ztest::cmd_quote(path("a")) + ", saving(" + ztest::cmd_quote(out) + ")"), 0);
    const auto w = walk_many({read_file(out)});
    ASSERT_EQ(w.size(), 1u);
    ASSERT_TRUE(w[0].ok) << w[0].error;
    int lines = 0, texts = 0, rects = 0, pies = 0, points = 0;
    for (const std::string& l : w[0].lines) {
        lines += l.rfind("48 ", 0) == 0;
        texts += l.rfind("150 ", 0) == 0 && l.find("\"ab\"") != std::string::npos;
        rects += l.rfind("51 ", 0) == 0;
        pies += l.rfind("151 ", 0) == 0;
        points += l.rfind("52 ", 0) == 0;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(rects, 2);  // the box and the cleared box
    EXPECT_EQ(pies, 1);
    EXPECT_EQ(points, 2);
}

TEST_F(GphFileTest, DamagedFilesAreRefusedAndTheSavingFileErased)
{
    bytes unknown = sample_v1();
    unknown.insert(unknown.begin() + 9, 200);  // after the extents record
    bytes zero{0x81, 0x84, 1, 2, 0, 0, 0, 0, 0, 48, 1, 0, 1, 0, 2, 0, 2, 0, 0, 15};
    bytes cut = sample_v1();
    cut.resize(20);
    struct Case {
        const char* what;
        bytes data;
        int rc;
    } cases[] = {
        {"unknown opcode", unknown, 1},
        {"zero extents", zero, 692},
        {"truncated", cut, 692},
        {"as-is file", {0x81, 0x84, 33, 2, 15}, 610},
        {"three bytes", {0x81, 0x84, 1}, 610},
    };
    for (const Case& c : cases) {
        write_file(path("d.gph"), c.data);
        const std::string out = path("dout.gph");
        EXPECT_EQ(graph_using(ztest::cmd_quote(path("d")) + ", saving(" + ztest::cmd_quote(out) + ", replace)"), c.rc)
            << c.what;
        EXPECT_FALSE(std::ifstream(out).good()) << c.what;
    }
}

// A graph file whose writes fail (a full disk) is not reported as saved:
// the command answers 699, and the good file it was to replace stays whole,
// with no partial file left beside it.
TEST_F(GphFileTest, FailedWritesOfTheSavedGraphFailTheCommandAndKeepTheOldFile)
{
    write_file(path("a.gph"), sample_v1());
    const bytes good{0x81, 0x84, 1, 2, 0, 1, 0, 1, 0, 15};
    const std::vector<SavingCase> cases = saving_cases();
    for (const SavingCase& c : cases) {
        write_file(path("keep.gph"), good);
        EXPECT_EQ(with_filelimit(64, c.run), 699) << c.what;
        EXPECT_EQ(read_file(path("keep.gph")), good) << c.what;
        EXPECT_EQ(files_here(), (std::vector<std::string>{"a.gph", "keep.gph"})) << c.what;
        // Where the writes succeed the same command replaces the file.
        EXPECT_EQ(c.run(), 0) << c.what;
        EXPECT_EQ(files_here(), (std::vector<std::string>{"a.gph", "keep.gph"})) << c.what;
        const auto w = walk(read_file(path("keep.gph")));
        EXPECT_TRUE(w.ok) << c.what << ": " << w.error;
        std::filesystem::remove(path("walk0.gph"));
    }
}

// Whichever allocation of a saving graph fails, the graph file is the old
// one (or, for a drawing left open and then closed, the graph as drawn),
// and no temporary beside it is left, nor a descriptor of it.
TEST_F(GphFileTest, AnAllocationThatFailsLeavesNoTemporaryAndNoDescriptor)
{
    write_file(path("a.gph"), sample_v1());
    const bytes good{0x81, 0x84, 1, 2, 0, 1, 0, 1, 0, 15};
    const std::vector<SavingCase> cases = saving_cases();
    for (const SavingCase& c : cases) {
        write_file(path("keep.gph"), good);
        int rc = -1;
        const long failed = ztest::walk_failing_allocations(
            [&] {
                rc = -1;
                rc = c.run();
                return rc;
            },
            [&](long k) {
                // A drawing an error left open ends as the next command would end it.
                const bool open = gph_state.open;
                if (open)
                    grec_gphclose(false);
                EXPECT_EQ(files_here(), (std::vector<std::string>{"a.gph", "keep.gph"})) << c.what << " " << k;
                // The graph's own recording (the ZA files of the folder)
                // stays open with the graph; no other file of the folder does.
                std::vector<std::string> held = ztest::open_files_in(dir);
                std::erase_if(held, [](const std::string& n) { return n.rfind("ZA", 0) == 0; });
                EXPECT_EQ(held, std::vector<std::string>{}) << c.what << " " << k;
                if (rc != 0 && !open) {
                    EXPECT_EQ(read_file(path("keep.gph")), good) << c.what << " " << k;
                }
                write_file(path("keep.gph"), good);
            });
        EXPECT_GT(failed, 5) << c.what;
    }
}

// Every prefix of good files and many randomly damaged copies: a return
// code every time, no read past the data (the sanitizers watch), no page
// left open.
TEST_F(GphFileTest, FuzzedFilesNeverCrash)
{
    grec_begin(6, 4, 32000, 32000, 255, 255, 255, 0, 0);
    grec_line(1, 2, 3, 4);
    grec_text(100, 200, "text");
    grec_pie(5000, 5000, 300, 0, 90);
    grec_end();
    bytes v8 = read_back(stream());
    const bytes v1 = sample_v1();
    std::mt19937 rng(12345);
    for (const bytes& good : {v1, v8}) {
        for (std::size_t n = 0; n <= good.size(); ++n) {
            write_file(path("f.gph"), bytes(good.begin(), good.begin() + static_cast<long>(n)));
            graph_using(ztest::cmd_quote(path("f")));
            EXPECT_FALSE(gph_state.open);
        }
        for (int k = 0; k < 300; ++k) {
            bytes b = good;
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < flips; ++i)
                b[4 + rng() % (b.size() - 4)] = static_cast<unsigned char>(rng());
            write_file(path("f.gph"), b);
            graph_using(ztest::cmd_quote(path("f")));
            EXPECT_FALSE(gph_state.open);
        }
    }
}

// A damaged file whose points, scaled from a tiny source page, reach the
// ends of 32 bits: they are placed within range, and the command ends with
// a return code (the bytes are a fuzzer's).
TEST_F(GphFileTest, PointsScaledToTheEndsOfTheRangeStayWithinIt)
{
    const bytes b = {
        0x81, 0x84, 0x08, 0x02, 0x00, 0x00, 0x7d, 0x00, 0x2f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x40, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x40, 0xff, 0xff, 0xff, 0x31, 0x21, 0x01, 0x94, 0x03, 0x02, 0x94, 0x04,
        0x0a, 0x14, 0x1e, 0x94, 0x05, 0x94, 0x17, 0x00, 0x73, 0x65, 0x61, 0x72, 0x63, 0x68, 0x40, 0x94, 0x14, 0x02,
        0x00, 0x64, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x94, 0x0b, 0x00, 0x00, 0x00,
        0x00, 0x69, 0x63, 0x61, 0x00, 0x92, 0x0f, 0x94, 0x3e, 0x06, 0x81, 0x84, 0x08, 0x02, 0x00, 0x00, 0x7c, 0x00,
        0x94, 0x3e, 0x06, 0x00, 0x00, 0xff, 0x94, 0x07, 0x06, 0xaa, 0x63, 0x74, 0x65, 0x78, 0x07, 0x40, 0x1f, 0x70,
        0x17, 0x33, 0xa0, 0x0f, 0xa0, 0x0f, 0x37, 0x3d, 0x58, 0x1b, 0x58, 0x1b, 0xf4, 0x20, 0x03, 0x91, 0x35, 0x01,
        0x00, 0x00, 0xb9, 0xb9, 0xb9, 0xb9, 0xb9, 0xb9, 0xb9, 0xb9, 0x00, 0x36, 0x0f,
    };
    write_file(path("far.gph"), b);
    graph_using(ztest::cmd_quote(path("far")));
    EXPECT_FALSE(gph_state.open);
}

}  // namespace
