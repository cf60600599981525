// Text streams, the directory probe and lock, and the CR LF copy.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script_server.h"
#include "zanto/core/fileio.h"
#include "zanto/net/http.h"
#include "zanto/net/netstream.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"
#include "support/scratch_dir.h"

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file, so a test that
// cares about the difference has to ask exists() as well. Binary mode keeps CR and LF bytes as
// they are on disk.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces whatever the file held. The stream closes when the function returns, so the data is
// flushed before a caller opens the file again.
void spit(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// Uses lstat, not stat, so a symbolic link counts as existing even when its target does not. The
// dangling link in the probe test depends on this.
bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Gives each test its own scratch directory and puts the global file and path state back
// afterwards, so that neither open slots nor the changed temporary directory reach the next test.
class Streams : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path();
        saved_fio = fio_state;
        saved_paths = paths_state;
        // This value ends in a slash, while dir has none and path() adds its own.
        paths_state.tmpdir = dir + "/";
        paths_state.instance = 0;
        paths_state.init_done = true;
    }
    void TearDown() override
    {
        fio_state = saved_fio;
        paths_state = saved_paths;
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Every line net_stream_getline returns for the content, until the end.
    std::vector<std::string> lines_of(const std::string& content, int size = 100)
    {
        spit(path("in.txt"), content);
        net_stream s;
        EXPECT_EQ(net_stream_open(s, path("in.txt").c_str(), NS_READ, false), 0);
        std::vector<std::string> out;
        std::vector<char> buf(static_cast<std::size_t>(size));
        int n;
        // A positive result is the number of bytes, LF included. With size 4, "abcdefgh\n" comes
        // as "abc", "def" and "gh\n", three bytes at most each time. The loop also stops on -1,
        // which the check for 0 below tells apart from a normal end.
        while ((n = net_stream_getline(s, buf.data(), size)) > 0)
            out.emplace_back(buf.data(), static_cast<std::size_t>(n));
        EXPECT_EQ(n, 0);
        EXPECT_EQ(net_stream_close(s), 0);
        return out;
    }

    ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "ns"};
    std::string dir;
    fio_state_t saved_fio;
    paths_state_t saved_paths;
};

using L = std::vector<std::string>;

TEST_F(Streams, EveryLineEndReadsAsOneLF)
{
    struct Case {
        const char* what;
        std::string content;
        L lines;
    };
    // A CR and an LF side by side, in either order, make one line end, while the same byte twice
    // makes two. In the last row the 511 letters put the CR in the final byte of the first 512 and
    // the LF in the next block, so the pair must be matched across a refill.
    const Case cases[] = {
        {"LF", "a\nb\n", {"a\n", "b\n"}},
        {"CR LF", "a\r\nb\r\n", {"a\n", "b\n"}},
        {"LF CR", "a\n\rb\n\r", {"a\n", "b\n"}},
        {"CR", "a\rb\r", {"a\n", "b\n"}},
        {"mixed, no empty lines between", "a\r\nb\nc\rd\n\re", {"a\n", "b\n", "c\n", "d\n", "e\n"}},
        {"empty lines stay", "a\n\nb\r\n\r\nc", {"a\n", "\n", "b\n", "\n", "c\n"}},
        {"CR LF CR LF is two line ends", "a\r\n\r\n", {"a\n", "\n"}},
        {"last line without an end gains one", "x\nlast", {"x\n", "last\n"}},
        {"empty file", "", {}},
        {"bytes above 127", "\xe9t\xe9\n", {"\xe9t\xe9\n"}},
        {"line end across the 512-byte buffer", std::string(511, 'q') + "\r\nz", {std::string(511, 'q') + "\n", "z\n"}},
    };
    // A size of 1000 lets the 511 letters and their LF come back as one line instead of pieces.
    for (const auto& c : cases)
        EXPECT_EQ(lines_of(c.content, 1000), c.lines) << c.what;
    // A line longer than the buffer comes in pieces without LF.
    EXPECT_EQ(lines_of("abcdefgh\nij\n", 4), (L{"abc", "def", "gh\n", "ij\n"}));
}

TEST_F(Streams, ReadlineCutsLongLinesAndGoesOn)
{
    spit(path("r.txt"), "short\r\n" + std::string(20, 'L') + "\r\nnext\nfits\n" + "12345\r\nend");
    net_stream s;
    ASSERT_EQ(net_stream_open(s, path("r.txt").c_str(), NS_READ, false), 0);
    char buf[6];
    struct Step {
        int rc;
        const char* text;
    };
    // The line end is dropped here, unlike with getline. Six bytes hold five characters and the
    // terminator, so of the 20 letters five are returned with code 2 and the other 15 are skipped:
    // the next call gives "next". "12345" fits exactly and still returns 1, so its CR LF takes no
    // room.
    const Step steps[] = {{1, "short"}, {2, "LLLLL"}, {1, "next"}, {1, "fits"}, {1, "12345"}, {1, "end"}, {0, ""}};
    for (const auto& st : steps) {
        const int rc = net_stream_readline(s, buf, sizeof buf);
        EXPECT_EQ(rc, st.rc) << st.text;
        // At the end of the file only the return code is checked, not what the buffer holds.
        if (rc > 0) {
            EXPECT_STREQ(buf, st.text);
        }
    }
    EXPECT_EQ(net_stream_close(s), 0);
}

TEST_F(Streams, KindsWriteAndErrors)
{
    const std::string f = path("w.txt");
    spit(f, "old contents");
    net_stream s;
    ASSERT_EQ(net_stream_open(s, f.c_str(), NS_WRITE, true), 0);  // emptied
    EXPECT_EQ(net_stream_write(s, "one\n"), 0);
    EXPECT_EQ(s.count, 4);
    char buf[16];
    EXPECT_EQ(net_stream_getline(s, buf, sizeof buf), -1);  // not readable
    // The refused read above leaves no lasting error, so this close still succeeds. A refused
    // write, further down, does make the close fail.
    EXPECT_EQ(net_stream_close(s), 0);
    EXPECT_EQ(slurp(f), "one\n");
    // Only reading and writing anew are kinds of stream: an append or an
    // update in place (kinds 3 and 4 once) opens nothing and writes nothing.
    for (const int kind : {0, 3, 4, 5}) {
        EXPECT_EQ(net_stream_open(s, f.c_str(), kind, false), 1) << kind;
        // The descriptor must be -1 after a refused open, so the stream does not look open.
        EXPECT_EQ(s.fd, -1) << kind;
    }
    EXPECT_EQ(slurp(f), "one\n");

    // A write on a read stream is an error that sticks until the close.
    ASSERT_EQ(net_stream_open(s, f.c_str(), NS_READ, false), 0);
    EXPECT_EQ(net_stream_write(s, "x"), -1);
    EXPECT_EQ(s.state, NS_ERROR);
    EXPECT_EQ(net_stream_close(s), 1);
    EXPECT_EQ(net_stream_close(s), 1);  // not open any more

    // A missing file cannot be read; a URL cannot be written.
    EXPECT_EQ(net_stream_open(s, path("missing").c_str(), NS_READ, false), 1);
    EXPECT_EQ(net_stream_open(s, "http://127.0.0.1/x", NS_WRITE, false), 1);
    EXPECT_FALSE(exists(path("missing")));
}

TEST_F(Streams, DirectoryWritableProbe)
{
    const std::string d = path("pkgdir");
    ::mkdir(d.c_str(), 0777);
    // A dangling link under the first probe name is neither followed nor removed.
    ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), (d + "/empty1").c_str()), 0);
    // Collects the printed text, so the tests can compare messages and also show that a quiet call
    // prints nothing.
    out_capture cap;
    EXPECT_EQ(net_dirwritable(d.c_str(), true), 0);
    // Had the probe created its file through the link, the link's target would now exist.
    EXPECT_FALSE(exists(dir + "/elsewhere"));
    EXPECT_TRUE(exists(d + "/empty1"));
    // With "empty1" taken by the link, a later name has to serve, and the probe file must be gone
    // again after the call.
    EXPECT_FALSE(exists(d + "/empty2"));
    // All 499 names taken: not writable.
    for (int n = 2; n <= 499; ++n)
        spit(d + "/empty" + std::to_string(n), "");
    // The second argument decides only whether the message is printed; the code is 603 either way.
    EXPECT_EQ(net_dirwritable(d.c_str(), false), 603);
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(net_dirwritable(d.c_str(), true), 603);
    EXPECT_EQ(cap.text(), "cannot write in directory " + d + "\n");
    ::unlink((d + "/empty300").c_str());
    // One free name in the middle is enough: the probe passes over the 299 taken names before it.
    EXPECT_EQ(net_dirwritable(d.c_str(), true), 0);
    EXPECT_FALSE(exists(d + "/empty300"));
    EXPECT_EQ(net_dirwritable(path("nodir").c_str(), false), 603);
}

TEST_F(Streams, LockAndUnlock)
{
    const std::string d = path("ado");
    out_capture cap;
    // With create, a missing directory is made.
    EXPECT_EQ(net_lockdir(d.c_str(), true), 0);
    EXPECT_EQ(slurp(d + "/locked"), "locked");
    EXPECT_EQ(cap.text(), "");
    // Locked: the message, 689, and the lock untouched.
    EXPECT_EQ(net_lockdir(d.c_str(), false), 689);
    EXPECT_EQ(cap.text(), "directory " + d +
                              " is\n"
                              "being updated by another user or process\n"
                              "\n"
                              "try again later\n"
                              "\n"
                              "if another process or user could not possibly be updating the directory,\n"
                              "then perhaps your computer crashed in the midst of an installation in the\n"
                              "past -- erase the file " +
                              d + "/locked\n");
    // The refused attempt must not rewrite or remove the lock that another holder owns.
    EXPECT_EQ(slurp(d + "/locked"), "locked");
    EXPECT_EQ(net_unlockdir(d.c_str()), 0);
    EXPECT_FALSE(exists(d + "/locked"));
    EXPECT_EQ(net_lockdir(d.c_str(), false), 0);
    EXPECT_EQ(net_unlockdir(d.c_str()), 0);
    // The lock is already gone, so a second unlock reports failure.
    EXPECT_NE(net_unlockdir(d.c_str()), 0);
    // Without create a missing directory is not writable.
    cap.clear();
    EXPECT_EQ(net_lockdir(path("none").c_str(), false), 603);
    EXPECT_EQ(cap.text(), "cannot write in directory " + path("none") + "\n");
}

TEST_F(Streams, CopyTextFileWritesCRLF)
{
    struct Case {
        std::string in, out;
    };
    // The input is normalised, not just given extra CRs: "a\r\nb" does not become "a\r\r\nb", and
    // its unfinished last line gains an end. The 1500 letters must come out unbroken, with no line
    // end where one buffer stops and the next starts.
    const Case cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\n\rb\rc\r\n", "a\r\nb\r\nc\r\n"},
        {std::string(1500, 'w') + "\n", std::string(1500, 'w') + "\r\n"},  // pieces past the 1,024-byte buffer
        {"", ""},
    };
    for (const auto& c : cases) {
        spit(path("src.txt"), c.in);
        EXPECT_EQ(copytextfile(path("src.txt").c_str(), path("dst.txt").c_str(), true), 0);
        EXPECT_EQ(slurp(path("dst.txt")), c.out);
    }
    out_capture cap;
    // The code tells which side failed: 601 for the source, 603 for the target. The last argument
    // set to false silences the message but keeps the code.
    EXPECT_EQ(copytextfile(path("nosuch").c_str(), path("dst2.txt").c_str(), true), 601);
    EXPECT_EQ(cap.text(), path("nosuch") + " could not be opened for read by copytextfile\n");
    cap.clear();
    EXPECT_EQ(copytextfile(path("src.txt").c_str(), path("nodir/dst.txt").c_str(), true), 603);
    EXPECT_EQ(cap.text(), path("nodir/dst.txt") + " could not be opened for write by copytextfile\n");
    cap.clear();
    EXPECT_EQ(copytextfile(path("nosuch").c_str(), path("dst2.txt").c_str(), false), 601);
    EXPECT_EQ(cap.text(), "");
}

TEST_F(Streams, UrlIsDownloadedAndItsCopyGoesAwayOnClose)
{
    http_register();
    // The handler ignores the request and sends the same two lines each time, so it serves both
    // the copy and the stream below.
    script_server srv([](const std::string&) { return http_reply("HTTP/1.0 200 OK", "v 3\nd pkg\n"); });
    EXPECT_EQ(copytextfile((srv.base() + "/zanto.toc").c_str(), path("toc").c_str(), true), 0);
    EXPECT_EQ(slurp(path("toc")), "v 3\r\nd pkg\r\n");
    // Each download slot must read -1 again once the copy has returned, and likewise after the
    // explicit close below.
    for (int s : fio_state.dlslot)
        EXPECT_EQ(s, -1);
    net_stream s;
    ASSERT_EQ(net_stream_open(s, (srv.base() + "/zanto.toc").c_str(), NS_READ, false), 0);
    char buf[32];
    EXPECT_EQ(net_stream_readline(s, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "v 3");
    EXPECT_EQ(net_stream_close(s), 0);
    for (int slot : fio_state.dlslot)
        EXPECT_EQ(slot, -1);
}

}  // namespace
