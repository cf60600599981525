// The file access layer and the file messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"
#include "zanto/core/sites.h"
#include "support/failing_alloc.h"
#include "support/scratch_dir.h"

namespace {

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Collapses runs of blanks and newlines so paragraph wrapping does not matter.
std::string flat(const std::string& s)
{
    // "a \n  b" becomes "a b". A run at either end shrinks to one blank and is not removed, which
    // is why many expected messages below end in a blank: it is the final newline.
    std::string r;
    for (char c : s) {
        const char d = c == '\n' ? ' ' : c;
        if (d == ' ' && !r.empty() && r.back() == ' ')
            continue;
        r += d;
    }
    return r;
}

// Joins lines that the output broke at the line width ("\n> " continues a line),
// so expectations do not depend on how long the scratch folder's path is.
std::string unbroken(std::string s)
{
    // Each pass removes the three characters of one break, so "/tmp/ab\n> cd" becomes "/tmp/abcd".
    // The string gets shorter every time, so the loop ends.
    for (std::size_t at; (at = s.find("\n> ")) != std::string::npos;)
        s.erase(at, 3);
    return s;
}

// A missing file reads as an empty string, just like an empty one. Tests that care about the
// difference call exists as well.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces earlier contents. The stream is closed on return, so the data can be read back at once
// through another descriptor.
void spit(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// True for a folder or a device as well as a file. Any failure of stat counts as absent.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class FileLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test builds its
        // paths from an empty folder name.
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path();
        // Both states are saved whole, so tests may overwrite download slots, hooks and the
        // instance number without undoing it.
        saved_fio = fio_state;
        saved_paths = paths_state;
        // tmpdir carries its trailing slash, unlike dir, to which the helpers add one. The
        // download test relies on this when it looks for the temporary copy directly inside dir.
        paths_state.tmpdir = dir + "/";
        paths_state.instance = 0;
        paths_state.init_done = true;
        // A value left here would make the next fio_copy stop as if interrupted.
        break_rc = 0;
    }
    void TearDown() override
    {
        fio_state = saved_fio;
        paths_state = saved_paths;
        break_rc = 0;
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Under /tmp, not the build tree: the messages print these paths and wrap
    // at the line width, so the folder must not sit at a path of unknown length.
    ztest::scratch_dir scratch{"/tmp", "fio"};
    // The scratch folder's path without a trailing slash.
    std::string dir;
    fio_state_t saved_fio;
    paths_state_t saved_paths;
};

TEST_F(FileLayer, WriteModesAndMessages)
{
    // fio_open returns a descriptor or the negated return code, so the refusals below are written
    // as -602 and -601.
    struct Case {
        const char* what;
        bool preexisting;
        int flags;
        int rc;               // 0: a descriptor is expected
        const char* message;  // expected in the flattened output ("" = nothing printed)
    };
    // FIO_QUIET drops the message but not the code. FIO_REPLACE on a missing file is no error: the
    // file is created and a note is printed. Without FIO_REPLACE, creating a new file prints
    // nothing.
    const Case cases[] = {
        {"existing without replace", true, FIO_WRITE, -602, "already exists"},
        {"existing without replace, quiet", true, FIO_WRITE | FIO_QUIET, -602, ""},
        {"existing with replace", true, FIO_WRITE | FIO_REPLACE, 0, ""},
        {"missing with replace", false, FIO_WRITE | FIO_REPLACE, 0, "(note: file "},
        {"missing without replace", false, FIO_WRITE, 0, ""},
        {"missing for reading", false, 0, -601, "not found"},
        {"missing for reading, quiet", false, FIO_QUIET, -601, ""},
    };
    for (const auto& c : cases) {
        // All rows use the same name, so the file of the previous row has to go first, or the
        // "missing" rows would find it.
        const std::string f = path("w.dat");
        ::unlink(f.c_str());
        if (c.preexisting)
            spit(f, "old contents");
        out_capture cap;
        const int fd = fio_open(f.c_str(), c.flags);
        const std::string text = flat(cap.text());
        if (c.rc == 0) {
            // Fatal, because the descriptor is used on the next lines.
            ASSERT_GE(fd, 0) << c.what;
            EXPECT_EQ(fio_write(fd, "new", 3), 3) << c.what;
            fio_close(fd);
            EXPECT_EQ(slurp(f), "new") << c.what;
        } else {
            EXPECT_EQ(fd, c.rc) << c.what;
            // A refused open must leave the old contents alone, so the file must not be truncated
            // before the refusal.
            if (c.preexisting) {
                EXPECT_EQ(slurp(f), "old contents") << c.what;
            }
        }
        if (*c.message == '\0') {
            EXPECT_EQ(text, "") << c.what;
        } else {
            EXPECT_TRUE(contains(text, c.message)) << c.what << ": " << text;
            // A message must also name the file it is about, with its full path.
            EXPECT_TRUE(contains(text, f)) << c.what << ": " << text;
        }
    }
}

TEST_F(FileLayer, ExistingWithoutReplaceIsTheParagraph)
{
    const std::string f = path("exists.dta");
    spit(f, "x");
    out_capture cap;
    EXPECT_EQ(fio_open(f.c_str(), FIO_WRITE), -602);
    // The whole text is compared, not just a piece of it, so nothing may be printed around the
    // sentence. The blank at the end is the newline folded by flat.
    EXPECT_EQ(flat(cap.text()), "file " + f + " already exists ");
}

TEST_F(FileLayer, AppendToMissingGivesNoteAndCreates)
{
    const std::string f = path("log.txt");
    {
        // Each open gets its own capture, so that the silence of the second cannot be blurred by
        // the note of the first.
        out_capture cap;
        const int fd = fio_open(f.c_str(), FIO_APPEND);
        ASSERT_GE(fd, 0);
        // The note holds the full path and may have been broken at the line width, hence unbroken
        // before the exact comparison.
        EXPECT_EQ(unbroken(cap.text()), "(note: file " + f + " not found)\n");
        EXPECT_EQ(fio_write(fd, "ab", 2), 2);
        fio_close(fd);
    }
    {
        out_capture cap;
        const int fd = fio_open(f.c_str(), FIO_APPEND);
        ASSERT_GE(fd, 0);
        // The file exists now, so there is no note.
        EXPECT_EQ(cap.text(), "");
        EXPECT_EQ(fio_write(fd, "cd", 2), 2);
        fio_close(fd);
    }
    // "cd" follows "ab", so the second open wrote at the end and did not truncate.
    EXPECT_EQ(slurp(f), "abcd");
}

TEST_F(FileLayer, LeadingQuoteAndOverlongNames)
{
    const std::string f = path("q.txt");
    spit(f, "q");
    // Just an opening quote, with no closing one. The open must find the file itself, so the quote
    // is dropped from the name.
    const std::string quoted = "\"" + f;
    const int fd = fio_open(quoted.c_str(), FIO_QUIET);
    ASSERT_GE(fd, 0);
    fio_close(fd);
    // A single name of 600 characters, more than common file systems accept. The result must be
    // 603 with its message, not the 601 of a missing file.
    const std::string longname = dir + "/" + std::string(600, 'a');
    out_capture cap;
    EXPECT_EQ(fio_open(longname.c_str(), FIO_WRITE), -603);
    EXPECT_TRUE(contains(flat(cap.text()), "could not be opened"));
    EXPECT_FALSE(exists(longname));
}

TEST_F(FileLayer, Urls)
{
    // Writing or appending to a URL gives 633 and FIO_NOURL gives 632, whichever host is named. A
    // plain read that finds nothing gives 661, whose message repeats the URL.
    struct Case {
        int flags;
        int rc;
        const char* message;
    };
    const Case cases[] = {
        {FIO_WRITE, -633, "may not write files over Internet"},
        {FIO_APPEND, -633, "may not write files over Internet"},
        {FIO_WRITE | FIO_QUIET, -633, ""},
        {FIO_NOURL, -632, "web filename not supported in this context"},
        {0, -661, "host or file http://www.example.org/x.do not found"},
    };
    for (const auto& c : cases) {
        out_capture cap;
        EXPECT_EQ(fio_open("http://www.example.org/x.do", c.flags), c.rc) << c.flags;
        const std::string text = flat(cap.text());
        if (*c.message == '\0') {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_TRUE(contains(text, c.message)) << text;
        }
    }
    // Every download slot in use: refused, and said even when quiet.
    for (int& s : fio_state.dlslot)
        s = -2;
    out_capture cap;
    // A free slot holds -1, as the download test below shows. The -2 put in each slot is neither
    // free nor a real descriptor, so the table looks full without any open file. TearDown puts the
    // slots back.
    EXPECT_EQ(fio_open("http://www.example.org/x.do", FIO_QUIET), -681);
    EXPECT_TRUE(contains(cap.text(), "too many open files")) << cap.text();
}

// Counts the calls of fake_fetch. The test sets it to 0 before each open whose attempts it checks.
int fake_attempts = 0;
// Stands in for the network through the fetch hook. Success is 0 with the URL itself written to
// the local copy, so a reader can tell which download it got. A URL containing "slow" gives 7 and
// writes no file.
int fake_fetch(const char* url, const char* local, int)
{
    ++fake_attempts;
    if (std::string(url).find("slow") != std::string::npos)
        return 7;  // always times out
    spit(local, std::string("fetched ") + url);
    return 0;
}
// Turns the 7 of fake_fetch into 691 and any other result into 631, so the -691 seen below must
// have come through this hook.
int fake_resultrc(int result, const char*, bool) { return result == 7 ? 691 : 631; }

TEST_F(FileLayer, DownloadedCopiesUseSlotsAndGoAwayOnClose)
{
    // The instance number goes into the names of temporary files: 7 appears as the 07 in
    // ZAW07000000.tmp. The expected name depends on it.
    paths_state.instance = 7;
    fio_state.fetch = fake_fetch;
    fio_state.resultrc = fake_resultrc;
    fio_state.verify = nullptr;

    const int fd = fio_open("http://www.example.org/a.do", 0);
    ASSERT_GE(fd, 0);
    // The slot remembers the descriptor of the open copy. That is how closing a plain descriptor
    // can find the temporary file that belongs to it.
    EXPECT_EQ(fio_state.dlslot[0], fd);
    const std::string copy = dir + "/ZAW07000000.tmp";
    EXPECT_TRUE(exists(copy));
    // Zero-filled, with one byte held back from the read, so the contents end in a terminator and
    // can be compared as a string.
    char buf[64] = {};
    EXPECT_GT(fio_read(fd, buf, sizeof buf - 1), 0);
    EXPECT_STREQ(buf, "fetched http://www.example.org/a.do");
    // The first copy is still open, so the second download must take the next slot and a file of
    // its own.
    const int fd2 = fio_open("http://www.example.org/b.do", 0);
    ASSERT_GE(fd2, 0);
    EXPECT_EQ(fio_state.dlslot[1], fd2);
    // Closing does three things at once: it closes the descriptor, erases the copy and sets the
    // slot back to -1. The second download is not disturbed.
    EXPECT_EQ(fio_close(fd), 0);
    EXPECT_FALSE(exists(copy));
    EXPECT_EQ(fio_state.dlslot[0], -1);
    fio_close(fd2);
    EXPECT_EQ(fio_state.dlslot[1], -1);

    // A receive error is tried once, then mapped to a return code; the slot
    // is free again.  Only URLs of the archive site get 10 attempts.
    fake_attempts = 0;
    EXPECT_EQ(fio_open("http://www.example.org/slow.do", FIO_QUIET), -691);
    EXPECT_EQ(fake_attempts, 1);
    // A failed download must give back the slot it took, or repeated failures would end in "too
    // many open files".
    for (int s : fio_state.dlslot)
        EXPECT_EQ(s, -1);
    site_setaddress(site_id::archive, "http://www.example.org/archive/");
    fake_attempts = 0;
    // The same failure under the archive address is tried 10 times before the same code comes
    // back. The match is on the start of the URL.
    EXPECT_EQ(fio_open("http://www.example.org/archive/slow.do", FIO_QUIET), -691);
    EXPECT_EQ(fake_attempts, 10);
    // TearDown restores the file and path states and break_rc, not the site address, so it is
    // cleared by hand. The check after it confirms that the URL no longer belongs to the archive.
    site_setaddress(site_id::archive, nullptr);
    EXPECT_FALSE(site_urlat(site_id::archive, "http://www.example.org/archive/slow.do"));
}

TEST(FileLayerIsurl, Table)
{
    struct Case {
        const char* text;
        bool url;
    };
    const Case cases[] = {
        {"http://a/b", true}, {"ftp://x", true}, {"c:/dir", false},  {"a://", false}, {"ab://", true},
        {"h1://x", false},    {"/usr/x", false}, {"http:/x", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fio_isurl(c.text), c.url) << c.text;
}

TEST_F(FileLayer, ChunkedReadsAndWrites)
{
    const std::string f = path("20k.bin");
    std::string data(20000, '\0');
    // The low byte of i * 7 runs through all 256 values before it repeats, zero and newline
    // included. Data shifted by fewer than 256 bytes, or changed by text translation, would not
    // compare equal.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    spit(f, data);
    const int fd = fio_open(f.c_str(), 0);
    ASSERT_GE(fd, 0);
    std::vector<char> buf(40000);
    // Asking for more than the file holds is no error: the count is the 20000 bytes there are, and
    // the next read gives 0 for the end.
    EXPECT_EQ(fio_read(fd, buf.data(), 40000), 20000);
    EXPECT_EQ(std::string(buf.data(), 20000), data);
    EXPECT_EQ(fio_read(fd, buf.data(), 40000), 0);
    fio_close(fd);

    const std::string g = path("big.bin");
    const int wd = fio_open(g.c_str(), FIO_WRITE);
    ASSERT_GE(wd, 0);
    std::string big(100000, 'z');
    // The result is the total for the whole request, however many pieces it was written in.
    EXPECT_EQ(fio_write(wd, big.data(), big.size()), 100000);
    fio_close(wd);
    EXPECT_EQ(slurp(g).size(), 100000u);
}

TEST_F(FileLayer, StickyWriteError)
{
    // The device opens normally and fails each write with "no space left", which gives a real
    // write error on demand.
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    const std::string f = path("ok.bin");
    const int fd = fio_open(f.c_str(), FIO_WRITE);
    ASSERT_GE(fd, 0);
    // fio_writechk returns true on failure and remembers it in fio_state.write_error. A caller may
    // therefore write many pieces and test once, provided it clears the flag before starting.
    fio_clearerr();
    EXPECT_FALSE(fio_writechk(fd, "abc", 3));
    EXPECT_TRUE(fio_writechk(full, "abc", 3));  // disk full
    // This descriptor is good, yet the write is refused because of the earlier failure on the
    // other one: the flag belongs to the layer, not to a descriptor.
    EXPECT_TRUE(fio_writechk(fd, "def", 3));    // sticky: nothing written
    EXPECT_TRUE(fio_state.write_error);
    fio_clearerr();
    EXPECT_FALSE(fio_writechk(fd, "ghi", 3));
    fio_close(fd);
    ::close(full);
    // "def" is missing, which proves that the refused write was skipped and not just reported.
    // Writing went on normally after fio_clearerr.
    EXPECT_EQ(slurp(f), "abcghi");
}

TEST_F(FileLayer, Copy)
{
    const std::string src = path("src.txt");
    std::string data;
    for (int i = 0; i < 5000; ++i)
        data += static_cast<char>('a' + i % 26);
    spit(src, data);

    // A plain copy.
    EXPECT_EQ(fio_copy(src.c_str(), path("dst.txt").c_str(), 0), 0);
    EXPECT_EQ(slurp(path("dst.txt")), data);

    // An existing destination without replace is refused and kept.
    {
        out_capture cap;
        // fio_copy returns its codes as positive numbers, so this is 602 where fio_open gives
        // -602.
        EXPECT_EQ(fio_copy(src.c_str(), path("dst.txt").c_str(), 0), 602);
        EXPECT_TRUE(contains(flat(cap.text()), "already exists"));
    }

    // A missing source.
    {
        out_capture cap;
        // The destination must not be created when the source cannot be opened.
        EXPECT_EQ(fio_copy(path("nope.txt").c_str(), path("d2.txt").c_str(), 0), 601);
        EXPECT_FALSE(exists(path("d2.txt")));
    }

    // An interrupted copy erases the destination.
    break_rc = 1;
    // break_rc is set before the call, so the copy meets the break while it works and returns 1.
    // Removing the unfinished file keeps a partial copy from passing for a whole one.
    EXPECT_EQ(fio_copy(src.c_str(), path("broken.txt").c_str(), 0), 1);
    break_rc = 0;
    EXPECT_FALSE(exists(path("broken.txt")));

    // An interrupted append puts the destination back as it was.
    spit(path("app.txt"), "keep me");
    break_rc = 1;
    // Erasing would be wrong here, as the destination held data before the copy began. Just the
    // added part is taken back, leaving the 7 bytes of "keep me".
    EXPECT_EQ(fio_copy(src.c_str(), path("app.txt").c_str(), FIO_APPEND), 1);
    break_rc = 0;
    EXPECT_EQ(slurp(path("app.txt")), "keep me");

    // A finished append.
    EXPECT_EQ(fio_copy(src.c_str(), path("app.txt").c_str(), FIO_APPEND), 0);
    // The old 7 bytes come first, then the 5000 of the source.
    EXPECT_EQ(slurp(path("app.txt")), "keep me" + data);
}

TEST_F(FileLayer, CopyToFullDiskIsReported)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    spit(path("src.txt"), std::string(3000, 'x'));
    out_capture cap;
    // The destination is given with a trailing colon together with FIO_COLON. Code 699 shows that
    // the data reached the device, where the write failed.
    EXPECT_EQ(fio_copy(path("src.txt").c_str(), "/dev/full:", FIO_COLON), 699);
    EXPECT_TRUE(contains(cap.text(), "insufficient disk space")) << cap.text();
    // Cleaning up after a failed copy must not remove the destination when it is a device.
    EXPECT_TRUE(exists("/dev/full"));
}

// The same copy with each allocation failing in turn (its message among
// them): the destination's descriptor is closed on every way out.
TEST_F(FileLayer, CopyThatFailsWhileReportingLeavesNoDescriptor)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    spit(path("src.txt"), std::string(3000, 'x'));
    out_capture cap;
    // Counted after the capture is set up and before the first run, so each later count is
    // compared with the same starting state.
    const int descriptors = ztest::open_descriptors();
    // The first function runs the copy and gives 0 when it ended with the expected 699. The second
    // is called with the number k of the allocation that failed and checks that nothing stayed
    // open after that run.
    const long failed = ztest::walk_failing_allocations(
        [&] { return fio_copy(path("src.txt").c_str(), "/dev/full:", FIO_COLON) == 699 ? 0 : 1; },
        [&](long k) { EXPECT_EQ(ztest::open_descriptors(), descriptors) << "allocation " << k; });
    // Without at least one failed allocation the checks above would never have run, and the test
    // would pass without proving anything.
    EXPECT_GT(failed, 0);
}

TEST_F(FileLayer, MkdirRmdir)
{
    const std::string d = path("sub") + "/";
    char arg[PATH_BUFSIZE];
    // fio_mkdir gets a writable buffer here, with a trailing slash. The comparison after the call
    // shows that the slash is still there.
    snprintf(arg, sizeof arg, "%s", d.c_str());
    EXPECT_EQ(fio_mkdir(arg, true), 0);
    EXPECT_STREQ(arg, d.c_str());  // the argument is left as it was
    struct stat st;
    ASSERT_EQ(::stat(path("sub").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Any failure gives 1: a folder that already exists, an empty name or the root.
    EXPECT_EQ(fio_mkdir(arg, false), 1);  // exists already
    EXPECT_EQ(fio_mkdir("", false), 1);
    EXPECT_EQ(fio_mkdir("/", false), 1);
    // The same text with its trailing slash serves for removal. A second attempt fails with 1,
    // because the folder is gone.
    EXPECT_EQ(fio_rmdir(arg), 0);
    EXPECT_FALSE(exists(path("sub")));
    EXPECT_EQ(fio_rmdir(arg), 1);
}

TEST_F(FileLayer, EraseAndRawOpen)
{
    const std::string f = path("e.txt");
    spit(f, "e");
    EXPECT_EQ(fio_erase(f.c_str()), 0);
    EXPECT_FALSE(exists(f));
    // Erasing a file that is not there is reported as a failure and not taken as done.
    EXPECT_NE(fio_erase(f.c_str()), 0);
    spit(f, "e");
    EXPECT_GE(fio_rawopen(f.c_str(), 0), 0);
    // The file exists, but with a colon after its name and 0 as the second argument the open is
    // refused. Failures here are a plain -1, not a negated return code.
    EXPECT_EQ(fio_rawopen((f + ":").c_str(), 0), -1);
    EXPECT_EQ(fio_rawopen(path("missing").c_str(), 1), -1);
}

TEST(FileLayerBytes, SwapAndDropFirst)
{
    // Reverses the bytes in place for any length. With 3 bytes the middle one stays where it is,
    // and a single byte is left unchanged.
    unsigned char v[4] = {1, 2, 3, 4};
    fio_byteswap(v, 4);
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[1], 3);
    EXPECT_EQ(v[2], 2);
    EXPECT_EQ(v[3], 1);
    unsigned char w[3] = {1, 2, 3};
    fio_byteswap(w, 3);
    EXPECT_EQ(w[0], 3);
    EXPECT_EQ(w[1], 2);
    EXPECT_EQ(w[2], 1);
    unsigned char one = 9;
    fio_byteswap(&one, 1);
    EXPECT_EQ(one, 9);
    double d = 1.0;  // 3ff0000000000000 reversed is 000000000000f03f
    fio_byteswap(&d, 8);
    // Copied out with memcpy so that the bytes are looked at directly. On a little-endian machine
    // the reversed value starts with 3f f0, the two that end the number in memory before the swap.
    unsigned char b[8];
    std::memcpy(b, &d, 8);
    EXPECT_EQ(b[0], 0x3f);
    EXPECT_EQ(b[1], 0xf0);
    // The name is shifted left within its own buffer, so the caller's array holds the shorter text
    // afterwards.
    char name[PATH_BUFSIZE] = "\"auto.dta";
    fio_dropfirst(name);
    EXPECT_STREQ(name, "auto.dta");
}

TEST(FileMessages, Table)
{
    struct Case {
        int code;
        const char* name;
        const char* want;
        unsigned char cls;
    };
    // A code without wording of its own still gives a usable line: 694 prints "error 694" after
    // the name. 699 and 681 leave the name out, since they are not about one file.
    const Case cases[] = {
        {601, "a.dta", "file a.dta not found ", OUT_ERROR},
        {602, "a.dta", "file a.dta already exists ", OUT_ERROR},
        {603, "a.dta", "file a.dta could not be opened ", OUT_ERROR},
        {608, "a.dta", "file a.dta is read-only; cannot be modified or erased ", OUT_ERROR},
        {610, "a.dta", "file a.dta not Zanto format ", OUT_ERROR},
        {688, "a.dta", "file a.dta is corrupt ", OUT_ERROR},
        {692, "a.dta", "file a.dta I/O error on read ", OUT_ERROR},
        {693, "a.dta", "file a.dta I/O error on write ", OUT_ERROR},
        {694, "a.dta", "file a.dta error 694 ", OUT_ERROR},
        {661, "http://h/a", "host or file http://h/a not found ", OUT_ERROR},
        {697, "a.dta", "file a.dta saved ", OUT_TEXT},
        {698, "a.dta", "(note: file a.dta not found) ", OUT_TEXT},
        {699, "a.dta", "insufficient disk space ", OUT_ERROR},
        {681, "a.dta", "too many open files ", OUT_ERROR},
    };
    for (const auto& c : cases) {
        out_capture cap;
        out_class = OUT_RESULT;
        // The code comes back unchanged, so a caller can print the message and return in one
        // statement.
        EXPECT_EQ(err_file(c.code, c.name), c.code);
        EXPECT_EQ(flat(cap.text()), c.want) << c.code;
        EXPECT_EQ(out_class, OUT_RESULT) << c.code;  // the class in force before is restored
    }
    // Under capture's quiet level nothing shows.
    out_capture cap;
    out_quiet = OUT_CAPTURE;
    err_file(601, "a.dta");
    // Reset by hand, because this test has no fixture to do it and later tests would print
    // nothing.
    out_quiet = 0;
    EXPECT_EQ(cap.text(), "");
}

// With every descriptor in use, the writers and readers say so (681 "too
// many open files"), not that the file is read-only or missing, and `copy`
// says so for either end; nothing that stood is changed.
TEST_F(FileLayer, RunningOutOfDescriptorsIsSaid)
{
    spit(path("old.txt"), "old");
    spit(path("src.txt"), "source");
    // run gives a positive return code, so the fio_open rows negate their result. An open that
    // wrongly succeeded would give zero or less and fail the comparison with 681.
    struct Case {
        const char* what;
        std::function<int()> run;
    };
    const Case cases[] = {
        {"replace", [&] { return -fio_open(path("old.txt").c_str(), FIO_WRITE | FIO_REPLACE); }},
        {"new", [&] { return -fio_open(path("new.txt").c_str(), FIO_WRITE); }},
        {"append", [&] { return -fio_open(path("old.txt").c_str(), FIO_APPEND); }},
        {"read", [&] { return -fio_open(path("old.txt").c_str(), 0); }},
        {"copy", [&] { return fio_copy(path("src.txt").c_str(), path("copy.txt").c_str(), FIO_WRITE); }},
        {"copy replace",
         [&] { return fio_copy(path("src.txt").c_str(), path("old.txt").c_str(), FIO_WRITE | FIO_REPLACE); }},
    };
    struct rlimit was;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    for (const auto& c : cases) {
        out_capture cap;
        // A low limit, every descriptor below it taken.
        struct rlimit low = was;
        // Just the soft limit is lowered. The hard limit stays as it was, which is what allows an
        // ordinary process to raise the soft one again afterwards.
        low.rlim_cur = static_cast<rlim_t>(ztest::open_descriptors() + 16);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        std::vector<int> taken;
        // Opens until the system refuses, so that no descriptor is left under the limit when the
        // case runs.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            taken.push_back(fd);
        const int rc = c.run();
        // The descriptors are given back before anything is checked, since slurp needs one to read
        // the file.
        for (const int fd : taken)
            ::close(fd);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &was), 0);
        EXPECT_EQ(rc, 681) << c.what << ": " << cap.text();
        EXPECT_TRUE(contains(cap.text(), "too many open files")) << c.what << ": " << cap.text();
        // Even with replace, the old file must keep its contents: it may not be truncated or
        // removed before the new one can be opened. The two new names must not appear at all.
        EXPECT_EQ(slurp(path("old.txt")), "old") << c.what;
        EXPECT_FALSE(exists(path("new.txt"))) << c.what;
        EXPECT_FALSE(exists(path("copy.txt"))) << c.what;
    }
}

// Listing a held folder, with each allocation failing in turn, leaves no
// folder open.
TEST_F(FileLayer, ListingThatFailsLeavesNoFolderOpen)
{
    for (int i = 0; i < 40; ++i)
        spit(path("f" + std::to_string(i)), "x");
    // The held folder stays open for the whole test, so it is part of the count taken next and
    // does not look like a leak.
    const plat_held folder = plat_holddir(dir.c_str());
    ASSERT_NE(folder, nullptr);
    const int descriptors = ztest::open_descriptors();
    // A run counts as good when all 40 names come back. After each failed allocation the count
    // must be back at the starting value, so a listing cut short has closed what it opened.
    const long failed = ztest::walk_failing_allocations(
        [&] { return plat_heldnames(folder.get()).size() == 40 ? 0 : 1; },
        [&](long k) { EXPECT_EQ(ztest::open_descriptors(), descriptors) << "allocation " << k; });
    EXPECT_GT(failed, 0);
}

// A file written under a temporary in a folder whose name is not ASCII:
// with each allocation failing in turn the temporary is erased on every way
// out (the erase itself allocates nothing), and no descriptor stays open.
TEST_F(FileLayer, PendingFileInAFolderNamedInLatin1LeavesNothing)
{
    // The byte e9 in the program's text is the two bytes c3 a9 on disk. The folder is made
    // directly under its disk name, while the target is given in the program's form, so creating
    // the file has to convert the path.
    const std::string folder = path("caf\xe9");                // the system's text: Latin-1
    ASSERT_EQ(::mkdir(path("caf\xc3\xa9").c_str(), 0700), 0);  // on disk: UTF-8
    const std::string target = folder + "/x.dta";
    const int descriptors = ztest::open_descriptors();
    const long failed = ztest::walk_failing_allocations(
        [&] {
            // Declared inside the function, so its destructor also runs on the early returns and
            // on an exception. Those are the ways out on which the temporary must still be erased.
            fio_pendingfile out;
            if (!out.create(target))
                return 1;
            if (fio_write(out.fd(), "data", 4) != 4)
                return 1;
            // Gives the file up after a successful write, so even the run without a failure must
            // leave the folder empty.
            out.discard();
            return 0;
        },
        [&](long k) {
            EXPECT_EQ(ztest::open_descriptors(), descriptors) << "allocation " << k;
            // The folder is listed under its disk name and must hold neither the temporary nor the
            // target.
            EXPECT_EQ(ztest::folder_entries(path("caf\xc3\xa9")), std::vector<std::string>{}) << "allocation " << k;
        });
    EXPECT_GT(failed, 0);
}

}  // namespace
