// The operating-system layer, the Break words and the settings store.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zanto/platform/plat_raw.h"
#include "zanto/platform/plat_listen.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/held_files.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/settings_store.h"
#include "support/run_tool.h"
#include "support/scratch_dir.h"

namespace {

TEST(PlatBigalloc, ZeroFilledPagesAndRefusal)
{
    const std::size_t sizes[] = {1, 4096, 4 * 1024 * 1024 + 17};
    for (std::size_t size : sizes) {
        auto* p = static_cast<unsigned char*>(plat_bigalloc(size));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % plat_pagesize(), 0u);
        bool zero = true;
        for (std::size_t i = 0; i < size; i += 511)
            zero = zero && p[i] == 0;
        EXPECT_TRUE(zero && p[size - 1] == 0) << size;
        p[0] = 1;
        p[size - 1] = 2;
        plat_bigfree(p, size);
    }
    EXPECT_EQ(plat_bigalloc(0), nullptr);
    EXPECT_EQ(plat_bigalloc(static_cast<std::size_t>(1) << 62), nullptr);  // refused, not a crash
    plat_bigfree(nullptr, 10);
}

// Positional reads: the bytes at an offset, the descriptor's position left
// where it was, fewer bytes only at the end of the file, -1 on a failure
// (a closed descriptor, a pipe that has no positions).
TEST(PlatFiles, PositionalReads)
{
    const char* base = std::getenv("ZANTOTMP");
    std::string root = base && *base ? base : "/tmp";
    ::mkdir(root.c_str(), 0777);
    const std::string f = root + "/plat_pread_" + std::to_string(plat_getpid()) + ".bin";
    struct eraser {
        std::string name;
        ~eraser() { plat_unlink(name.c_str()); }
    } erase_at_end{f};
    std::string big(3 << 20, '\0');
    for (std::size_t k = 0; k < big.size(); ++k)
        big[k] = char('a' + k % 23);
    int fd = plat_open(f.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(plat_write(fd, big.data(), big.size()), long(big.size()));
    plat_close(fd);
    fd = plat_open(f.c_str(), PLAT_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    EXPECT_EQ(plat_read(fd, buf, 3), 3);
    EXPECT_EQ(plat_pread(fd, buf, 5, 100), 5);
    EXPECT_EQ(std::string(buf, 5), big.substr(100, 5));
    EXPECT_EQ(plat_seek(fd, 0, 1), 3);  // position unmoved
    std::string all(big.size(), '\0');
    EXPECT_EQ(plat_pread(fd, all.data(), all.size(), 0), long(big.size()));  // one call for megabytes
    EXPECT_EQ(all, big);
    EXPECT_EQ(plat_pread(fd, buf, 8, std::int64_t(big.size()) - 2), 2);  // the end comes first
    EXPECT_EQ(std::string(buf, 2), big.substr(big.size() - 2));
    EXPECT_EQ(plat_pread(fd, buf, 8, std::int64_t(big.size()) + 10), 0);  // past the end
    plat_close(fd);
    EXPECT_EQ(plat_pread(fd, buf, 8, 0), -1);  // closed
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "xy", 2), 2);
    EXPECT_EQ(plat_pread(fds[0], buf, 2, 0), -1);  // a pipe has no positions
    ::close(fds[0]);
    ::close(fds[1]);
}

// Parts written with as few calls as can be give the bytes of the parts one
// after the other: to a file, and to a pipe whose reader takes less at a
// time than a call offers, so that calls stop part way into a part.
TEST(PlatFiles, PartsWrittenInOrder)
{
    const auto pattern = [](std::size_t n, char first) {
        std::string s(n, '\0');
        for (std::size_t k = 0; k < n; ++k)
            s[k] = static_cast<char>(first + k % 19);
        return s;
    };
    struct layout {
        const char* what;
        std::vector<std::string> parts;
    };
    std::vector<std::string> many;  // more parts than one call takes
    for (int i = 0; i < 150; ++i)
        many.push_back(pattern(static_cast<std::size_t>(i % 7) * 37, static_cast<char>('A' + i % 26)));
    const std::vector<layout> layouts = {
        {"none", {}},
        {"one empty part", {""}},
        {"empty parts between", {"ab", "", "", "cde", ""}},
        {"many small parts", many},
        {"large parts", {pattern(300000, 'a'), pattern(5, 'K'), pattern(200000, '0')}},
    };
    const ztest::scratch_dir dir;
    for (const layout& l : layouts) {
        std::string want;
        std::vector<std::string_view> views;
        for (const std::string& p : l.parts) {
            want += p;
            views.emplace_back(p);
        }
        const std::string f = dir.file("parts.bin");
        const int fd = plat_open(f.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(plat_writeparts(fd, views)) << l.what;
        plat_close(fd);
        const std::string got = ztest::slurp_file(f);
        EXPECT_TRUE(got == want) << l.what << ": file of " << got.size() << " bytes, " << want.size() << " wanted";

        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::string piped;
        std::thread reader([&] {
            char buf[1000];  // less than a call writes: the calls stop part way
            for (long n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
                piped.append(buf, static_cast<std::size_t>(n));
        });
        EXPECT_TRUE(plat_writeparts(fds[1], views)) << l.what;
        ::close(fds[1]);
        reader.join();
        ::close(fds[0]);
        EXPECT_TRUE(piped == want) << l.what << ": pipe gave " << piped.size() << " bytes, " << want.size()
                                   << " wanted";
    }
    // A call that a signal ends part way into a part (the pipe full, its
    // reader not yet reading): the rest of that part and the parts after it
    // follow.
    {
        struct sigaction act {
        }, old{};
        act.sa_handler = [](int) {};
        sigemptyset(&act.sa_mask);
        act.sa_flags = 0;  // no restart: the write returns what it wrote
        ASSERT_EQ(::sigaction(SIGUSR1, &act, &old), 0);
        const std::string first = pattern(100000, 'a'), second = pattern(150000, 'b');
        const std::string_view parts[] = {first, second};
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        bool ok = false;
        std::thread writer([&] {
            ok = plat_writeparts(fds[1], parts);
            ::close(fds[1]);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the pipe fills, the call waits
        ::pthread_kill(writer.native_handle(), SIGUSR1);
        std::string piped;
        char buf[4096];
        for (long n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            piped.append(buf, static_cast<std::size_t>(n));
        writer.join();
        ::close(fds[0]);
        ::sigaction(SIGUSR1, &old, nullptr);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(piped == first + second) << piped.size() << " bytes";
    }
    // A descriptor that takes no writes.
    const std::string f = dir.file("readonly.bin");
    const int fd = plat_open(f.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC);
    ASSERT_GE(fd, 0);
    plat_close(fd);
    const int ro = plat_open(f.c_str(), PLAT_RDONLY);
    ASSERT_GE(ro, 0);
    const std::string bytes = "abc";
    const std::string_view part[] = {bytes};
    EXPECT_FALSE(plat_writeparts(ro, part));
    plat_close(ro);
}

TEST(PlatFiles, OpenReadWriteStat)
{
    const char* base = std::getenv("ZANTOTMP");
    std::string root = base && *base ? base : "/tmp";
    ::mkdir(root.c_str(), 0777);
    const std::string f = root + "/plat_" + std::to_string(plat_getpid()) + ".bin";
    plat_unlink(f.c_str());
    EXPECT_EQ(plat_stat(f.c_str()), PLAT_NONE);
    int fd = plat_open(f.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_EXCL);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat_write(fd, "hello", 5), 5);
    EXPECT_EQ(plat_filesize(fd), 5);
    EXPECT_EQ(plat_truncate(fd, 2), 0);
    EXPECT_EQ(plat_close(fd), 0);
    EXPECT_LT(plat_open(f.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_EXCL), 0);  // exists
    EXPECT_EQ(plat_stat(f.c_str()), PLAT_FILE);
    EXPECT_EQ(plat_stat(root.c_str()), PLAT_DIR);
    EXPECT_LT(plat_open(root.c_str(), PLAT_RDONLY), 0);  // a directory is no file
    fd = plat_open(f.c_str(), PLAT_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    EXPECT_EQ(plat_read(fd, buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf), "he");
    EXPECT_EQ(plat_read(fd, buf, sizeof buf), 0);
    plat_close(fd);
    const std::string g = f + ".renamed";
    EXPECT_EQ(plat_rename(f.c_str(), g.c_str()), 0);
    EXPECT_FALSE(plat_exists(f.c_str()));
    EXPECT_EQ(plat_unlink(g.c_str()), 0);
    EXPECT_EQ(plat_unlink(g.c_str()), -1);
    EXPECT_TRUE(plat_lasterr_notfound());
}

TEST(PlatFiles, PrivateDirectory)
{
    const char* base = std::getenv("ZANTOTMP");
    std::string root = base && *base ? base : "/tmp";
    ::mkdir(root.c_str(), 0777);
    const std::string d = root + "/priv_" + std::to_string(plat_getpid());
    ::rmdir(d.c_str());
    EXPECT_TRUE(plat_holddir(d.c_str(), PLAT_HOLD_PRIVATE));  // created
    struct stat st;
    ASSERT_EQ(::lstat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(plat_holddir(d.c_str(), PLAT_HOLD_PRIVATE));  // exists and is safe
    ::chmod(d.c_str(), 0755);
    EXPECT_FALSE(plat_holddir(d.c_str(), PLAT_HOLD_PRIVATE));  // open to others: refused
    ::rmdir(d.c_str());
    const std::string link = d + "_link";
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(root.c_str(), link.c_str()), 0);
    EXPECT_FALSE(plat_holddir(link.c_str(), PLAT_HOLD_PRIVATE));  // a link is refused
    ::unlink(link.c_str());
}

// The page's address file is written only as a new owner-only file of this
// user's: nothing there, or a file of this user's own, gets the text; a link
// (its target untouched), a FIFO (never waited on), a folder and, as root,
// another user's empty file are left as they are and refused; no temporary
// stays beside it.
TEST(PlatListen, ReplaceAFileOnlyAsANewFileOfThisUser)
{
    const ztest::scratch_dir scratch(ztest::temp_root("ZANTOTMP"), "url");
    ASSERT_FALSE(scratch.path().empty());
    const std::string d = scratch.path() + "/", f = d + "url", victim = d + "victim";
    const auto text = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const auto names = [&] {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(d))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    };
    struct Case {
        const char* what;
        void (*make)(const std::string& f, const std::string& victim);
        plat_putresult expect;
        bool root_only;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, const std::string&) {}, PLAT_PUT_OK, false},
        {"a file of this user's open to others",
         [](const std::string& p, const std::string&) {
             std::ofstream(p) << "old";
             ::chmod(p.c_str(), 0644);
         },
         PLAT_PUT_OK, false},
        {"a link to a private file",
         [](const std::string& p, const std::string& v) { (void)::symlink(v.c_str(), p.c_str()); }, PLAT_PUT_TAKEN,
         false},
        {"a fifo", [](const std::string& p, const std::string&) { ::mkfifo(p.c_str(), 0666); }, PLAT_PUT_TAKEN, false},
        {"a folder", [](const std::string& p, const std::string&) { ::mkdir(p.c_str(), 0700); }, PLAT_PUT_TAKEN, false},
        {"another user's empty file",
         [](const std::string& p, const std::string&) {
             std::ofstream(p) << "";
             (void)::chown(p.c_str(), 65534, 65534);
         },
         PLAT_PUT_TAKEN, true},
    };
    for (const auto& c : cases) {
        if (c.root_only && ::getuid() != 0)
            continue;
        SCOPED_TRACE(c.what);
        std::error_code ec;
        std::filesystem::remove_all(f, ec);
        std::ofstream(victim) << "secret";
        ::chmod(victim.c_str(), 0600);
        c.make(f, victim);
        struct stat before;
        ASSERT_EQ(::lstat(f.c_str(), &before) == 0, std::string(c.what) != "nothing");
        std::string name;
        const plat_held folder = plat_holdparent(f.c_str(), name);
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(name, "url");
        EXPECT_EQ(plat_heldreplace(folder.get(), name.c_str(), "http://address\n", nullptr, PLAT_PUT_FILE), c.expect);
        EXPECT_EQ(text(victim), "secret");
        EXPECT_EQ(names(), (std::vector<std::string>{"url", "victim"}));
        struct stat st;
        ASSERT_EQ(::lstat(f.c_str(), &st), 0);
        if (c.expect == PLAT_PUT_OK) {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_EQ(text(f), "http://address\n");
        } else {
            EXPECT_EQ(st.st_ino, before.st_ino);
            EXPECT_EQ(st.st_mode, before.st_mode);
            EXPECT_EQ(st.st_uid, before.st_uid);
            if (S_ISREG(st.st_mode)) {
                EXPECT_EQ(st.st_size, 0);
            }
        }
    }
}

// The lock file lies in a shared folder: it is never opened through a link
// (which would create or lock a file elsewhere), never a FIFO or device
// (the open or the lock would wait), and never a file of another user's
// (who could hold it for good).  Each of these is refused at once.
TEST(PlatFiles, LockRefusesWhatIsNotAFileOfThisUser)
{
    const ztest::scratch_dir scratch(ztest::temp_root("ZANTOTMP"), "lock");
    ASSERT_FALSE(scratch.path().empty());
    const std::string d = scratch.path() + "/", lock = d + "ZAlock.tmp";
    struct Case {
        const char* what;
        void (*make)(const std::string& dir, const std::string& lock);
        bool root_only;
    };
    const Case cases[] = {
        {"link to nothing",
         [](const std::string& dir, const std::string& l) { (void)::symlink((dir + "made").c_str(), l.c_str()); },
         false},
        {"link to a file",
         [](const std::string& dir, const std::string& l) {
             std::ofstream(dir + "made") << "x";
             (void)::symlink((dir + "made").c_str(), l.c_str());
         },
         false},
        {"fifo", [](const std::string&, const std::string& l) { ::mkfifo(l.c_str(), 0666); }, false},
        {"folder", [](const std::string&, const std::string& l) { ::mkdir(l.c_str(), 0700); }, false},
        {"another user's file open to all",
         [](const std::string&, const std::string& l) {
             std::ofstream(l) << "";
             ::chmod(l.c_str(), 0666);
             (void)::chown(l.c_str(), 65534, 65534);
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.root_only && ::getuid() != 0)
            continue;
        std::error_code ec;
        std::filesystem::remove_all(lock, ec);
        std::filesystem::remove_all(d + "made", ec);
        c.make(d, lock);
        const bool made_before = ::access((d + "made").c_str(), F_OK) == 0;
        const plat_held folder = plat_holddir(d.c_str());
        const int fd = plat_heldlock(folder.get(), "ZAlock.tmp");
        EXPECT_LT(fd, 0) << c.what;
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(::access((d + "made").c_str(), F_OK) == 0, made_before) << c.what << ": a file made through the link";
    }
    // A file of this user's is made when missing (owner only) and locked.
    std::error_code ec;
    std::filesystem::remove_all(lock, ec);
    const plat_held folder = plat_holddir(d.c_str());
    const int fd = plat_heldlock(folder.get(), "ZAlock.tmp");
    EXPECT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    plat_heldunlockremove(folder.get(), fd, "ZAlock.tmp");
}

// A lock another process holds is waited for a while, not for good; the file
// goes with the lock when its holder says so, and one who waited on the
// removed file locks the name anew (one holder at a time throughout).
TEST(PlatFiles, LockWaitIsBoundedAndItsFileGoesWithIt)
{
    const ztest::scratch_dir scratch(ztest::temp_root("ZANTOTMP"), "lock");
    ASSERT_FALSE(scratch.path().empty());
    const std::string lock = scratch.path() + "/ZAlock.tmp";
    const plat_held folder = plat_holddir(scratch.path().c_str());
    plat_heldir* h = folder.get();
    const int first = plat_heldlock(h, "ZAlock.tmp");
    ASSERT_GE(first, 0);
    EXPECT_LT(plat_heldlock(h, "ZAlock.tmp", 50), 0);  // held: given up after the bound
    int second = -1;
    std::thread waiter([&] { second = plat_heldlock(h, "ZAlock.tmp", 60000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    plat_heldunlockremove(h, first, "ZAlock.tmp");
    waiter.join();
    ASSERT_GE(second, 0);
    struct stat held, named;
    ASSERT_EQ(::fstat(second, &held), 0);
    ASSERT_EQ(::lstat(lock.c_str(), &named), 0);
    EXPECT_EQ(held.st_ino, named.st_ino);  // the file under the name, not the removed one
    plat_heldunlockremove(h, second, "ZAlock.tmp");
    EXPECT_NE(::lstat(lock.c_str(), &named), 0);
}

// Removal inside a held folder: a folder of this user's alone goes with its
// files; a link under the name, a folder open to others and anything but a
// regular file of this user's are left as they are.
TEST(PlatFiles, HeldFolderRemovesOnlyWhatIsInIt)
{
    const ztest::scratch_dir scratch(ztest::temp_root("ZANTOTMP"), "held");
    ASSERT_FALSE(scratch.path().empty());
    const std::string d = scratch.path() + "/";
    const auto made = [&](const std::string& name) { return ::access((d + name).c_str(), F_OK) == 0; };
    ::mkdir((d + "mine").c_str(), 0700);
    std::ofstream(d + "mine/a") << "a";
    ::mkfifo((d + "mine/p").c_str(), 0600);
    ::mkdir((d + "victim").c_str(), 0700);
    std::ofstream(d + "victim/a") << "a";
    ASSERT_EQ(::symlink((d + "victim").c_str(), (d + "link").c_str()), 0);
    ASSERT_EQ(::symlink((d + "victim/a").c_str(), (d + "filelink").c_str()), 0);
    ::mkdir((d + "open").c_str(), 0755);
    std::ofstream(d + "open/a") << "a";
    std::ofstream(d + "file") << "f";
    ::mkfifo((d + "fifo").c_str(), 0600);

    plat_held folder = plat_holddir(scratch.path().c_str());
    plat_heldir* h = folder.get();
    ASSERT_NE(h, nullptr);
    std::vector<std::string> names = plat_heldnames(h);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fifo", "file", "filelink", "link", "mine", "open", "victim"}));
    EXPECT_EQ(plat_heldrmprivate(h, "link"), -1);
    EXPECT_EQ(plat_heldrmprivate(h, "open"), -1);
    EXPECT_EQ(plat_heldrmprivate(h, "file"), -1);
    EXPECT_EQ(plat_heldrmprivate(h, "../held"), -1);
    EXPECT_EQ(plat_heldrmprivate(h, "mine"), 0);
    EXPECT_EQ(plat_heldunlink(h, "filelink"), -1);
    EXPECT_EQ(plat_heldunlink(h, "fifo"), -1);
    EXPECT_EQ(plat_heldunlink(h, "victim"), -1);
    EXPECT_EQ(plat_heldunlink(h, "file"), 0);
    folder.reset();
    EXPECT_FALSE(made("mine"));
    EXPECT_FALSE(made("file"));
    for (const char* kept : {"link", "filelink", "victim/a", "open/a", "fifo"})
        EXPECT_TRUE(made(kept)) << kept;
    if (::getuid() == 0) {
        // As root: a file or folder of another user's is not this user's.
        std::ofstream(d + "theirs") << "t";
        ::mkdir((d + "theirdir").c_str(), 0700);
        (void)::chown((d + "theirs").c_str(), 65534, 65534);
        (void)::chown((d + "theirdir").c_str(), 65534, 65534);
        folder = plat_holddir(scratch.path().c_str());
        EXPECT_EQ(plat_heldunlink(folder.get(), "theirs"), -1);
        EXPECT_EQ(plat_heldrmprivate(folder.get(), "theirdir"), -1);
        folder.reset();
        EXPECT_TRUE(made("theirs"));
        EXPECT_TRUE(made("theirdir"));
    }
}

// Only a regular file of bounded size is read: a FIFO without a writer and
// a link to an endless device give nothing at once, and so do a directory
// and a file larger than the bound.
TEST(PlatFiles, ReadRegularReadsOnlyARegularFileOfBoundedSize)
{
    const ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "rreg_"};
    const auto make = [&](const std::string& name, const std::string& text) {
        std::ofstream(scratch.file(name), std::ios::binary) << text;
        return scratch.file(name);
    };
    ASSERT_EQ(::mkfifo(scratch.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", scratch.file("zero").c_str()), 0);
    ASSERT_EQ(::symlink(make("target", "via link").c_str(), scratch.file("link").c_str()), 0);
    ASSERT_EQ(::mkdir(scratch.file("sub").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0700), 0);
    make("small", "a\tb\n");
    make("empty", "");
    make("exact", std::string(64, 'x'));
    make("over", std::string(65, 'x'));
    for (const char* name : {"small", "empty", "exact", "over", "target"})
        ASSERT_EQ(::chmod(scratch.file(name).c_str(), 0600), 0);
    const plat_held folder = plat_holddir(scratch.path().c_str(), PLAT_HOLD_OWNED);
    const plat_held dev = plat_holddir("/dev");
    ASSERT_TRUE(folder);
    const struct {
        plat_heldir* folder;
        std::string name;
        std::size_t max;
        bool read;
        std::string text;
    } cases[] = {
        {folder.get(), "small", 100, true, "a\tb\n"},
        {folder.get(), "empty", 100, true, ""},
        {folder.get(), "exact", 64, true, std::string(64, 'x')},
        {folder.get(), "over", 64, false, ""},
        {folder.get(), "link", 100, true, "via link"},
        {folder.get(), "missing", 100, false, ""},
        {folder.get(), "sub", 100, false, ""},
        {folder.get(), "fifo", 100, false, ""},
        {folder.get(), "zero", 100, false, ""},
        {dev.get(), "null", 100, false, ""},
    };
    for (const auto& c : cases) {
        std::string out = "left over";
        EXPECT_EQ(plat_heldread(c.folder, c.name.c_str(), c.max, out, true) == PLAT_READ_OK, c.read) << c.name;
        EXPECT_EQ(out, c.text) << c.name;
    }
}

// A lock file is held by one descriptor at a time: a second one waits no
// longer than it is told, and gets the lock once the first lets go.  Only a
// folder is held.
TEST(PlatFiles, LockIsExclusiveAndItsWaitBounded)
{
    const ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "dlock_"};
    const plat_held first = plat_holddir(scratch.path().c_str()), second = plat_holddir(scratch.path().c_str());
    const int lock = plat_heldlock(first.get(), "l.lock", 0);
    ASSERT_GE(lock, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(plat_heldlock(second.get(), "l.lock", 200), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    plat_heldunlock(lock);
    const int again = plat_heldlock(second.get(), "l.lock", 0);
    EXPECT_GE(again, 0);
    plat_heldunlock(again);
    std::ofstream(scratch.file("f")) << "x";
    EXPECT_FALSE(plat_holddir(scratch.file("f").c_str()));
    EXPECT_FALSE(plat_holddir(scratch.file("missing").c_str()));
    EXPECT_EQ(plat_heldlock(nullptr, "l.lock", 0), -1);
}

TEST(PlatTime, ClockAdvancesAndLocalTimeIsSane)
{
    const std::uint32_t t0 = plat_ticks();
    plat_sleep_ms(20);
    const std::uint32_t t1 = plat_ticks();
    EXPECT_GE(t1 - t0, 15u);
    // The coarse clock is the same clock, never ahead of the precise one.
    const std::uint32_t c = plat_ticks_coarse();
    EXPECT_GE(c, t0);
    EXPECT_LE(c, plat_ticks());
    plat_tm tm{};
    plat_localtime(tm);
    EXPECT_GE(tm.year, 2020);
    EXPECT_GE(tm.month, 1);
    EXPECT_LE(tm.month, 12);
    EXPECT_GE(tm.day, 1);
    EXPECT_LE(tm.day, 31);
    EXPECT_LE(tm.hour, 23);
}

TEST(PlatDynlib, LoadsTheMathLibraryAndRefusesGarbage)
{
    std::string err;
    void* lib = plat_dlopen("libm.so.6", &err);
    ASSERT_NE(lib, nullptr) << err;
    auto* cosine = reinterpret_cast<double (*)(double)>(plat_dlsym(lib, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(plat_dlsym(lib, "no_such_symbol_here"), nullptr);
    plat_dlclose(lib);
    EXPECT_EQ(plat_dlopen("/no/such/library.so", &err), nullptr);
    EXPECT_FALSE(err.empty());
}

// The Break words are process-wide: each test leaves them allowed and clear.
class BreakWords : public ::testing::Test {
protected:
    void TearDown() override
    {
        con_setbreakable(true);
        break_rc = 0;
        break_held = 0;
    }
};

TEST_F(BreakWords, SignalSetsBreakWhenAllowed)
{
    con_catchsignals();
    break_rc = 0;
    std::raise(SIGINT);
    EXPECT_EQ(break_rc, 1);
}

TEST_F(BreakWords, HeldBreakIsDeliveredWhenAllowedAgain)
{
    con_catchsignals();
    break_rc = 0;
    EXPECT_TRUE(con_setbreakable(false));  // was allowed
    EXPECT_EQ(break_blocked, 1);
    std::raise(SIGINT);
    EXPECT_EQ(break_rc, 0);
    EXPECT_EQ(break_held, 1);
    con_break();  // the Break command while held: dropped
    EXPECT_EQ(break_rc, 0);
    EXPECT_FALSE(con_setbreakable(true));  // was held
    EXPECT_EQ(break_rc, 1);
    EXPECT_EQ(break_held, 0);
    EXPECT_TRUE(con_setbreakable(true));  // already allowed: nothing changes
    EXPECT_EQ(break_rc, 1);
}

TEST_F(BreakWords, PendingBreakMovesAsideWhileHeld)
{
    break_rc = 1;
    con_setbreakable(false);
    EXPECT_EQ(break_rc, 0);
    EXPECT_EQ(break_held, 1);
    con_setbreakable(true);
    EXPECT_EQ(break_rc, 1);
}

// The scope guard of every place that holds Break off (or allows it) for a
// stretch: nested scopes give back the state each found, on a return or an
// exception, and a Break that came while held waits for the outermost end.
TEST_F(BreakWords, AllowScopeGivesBackTheStateOnEveryWayOut)
{
    con_catchsignals();
    break_rc = 0;
    try {
        const brk_allowscope outer(false);
        EXPECT_EQ(break_ok, 0);
        {
            const brk_allowscope inner(true);  // `break` inside `nobreak`
            EXPECT_EQ(break_ok, 1);
        }
        EXPECT_EQ(break_ok, 0);
        {
            const brk_allowscope inner(false);
            std::raise(SIGINT);  // a Break while held: it waits
        }
        EXPECT_EQ(break_ok, 0);
        EXPECT_EQ(break_rc, 0);
        EXPECT_EQ(break_held, 1);
        throw std::runtime_error("an error half way");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(break_ok, 1);
    EXPECT_EQ(break_blocked, 0);
    EXPECT_EQ(break_rc, 1);  // the held Break delivered at the end
    EXPECT_EQ(break_held, 0);
}

TEST_F(BreakWords, InterruptEndsAWaitingRead)
{
    con_catchsignals();
    break_rc = 0;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pthread_t reader = pthread_self();
    std::thread poke([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(reader, SIGINT);
    });
    char c;
    const long n = plat_read(fds[0], &c, 1);  // nothing is ever written
    poke.join();
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(plat_lasterr_interrupted());
    EXPECT_EQ(break_rc, 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(BreakWords, SleepStopsOnBreak)
{
    break_rc = 0;
    const std::uint32_t t0 = plat_ticks();
    EXPECT_EQ(con_sleep(30), 0);
    EXPECT_GE(plat_ticks() - t0, 30u);
    break_rc = 1;
    const std::uint32_t t1 = plat_ticks();
    EXPECT_EQ(con_sleep(5000), 1);
    EXPECT_LT(plat_ticks() - t1, 1000u);
}

// A terminate signal makes Break pending for good: nothing clears it and
// `nobreak` does not hold it, so every loop unwinds.
TEST_F(BreakWords, TerminateKeepsBreakPendingEvenWhenHeld)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In a child: the request also arms the exit timer.
        con_catchsignals();
        con_setbreakable(false);
        std::raise(SIGTERM);
        bool ok = brk_terminate == 1 && break_rc == 1;
        brk_clear();
        ok = ok && break_rc == 1;
        con_setbreakable(true);
        con_setbreakable(false);
        ok = ok && break_rc == 1;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A process that does not come to an end after a terminate signal (a loop
// that never looks at Break) is ended by the exit timer, its registered files
// erased; a second signal ends it at once.
TEST(Terminate, EmergencyExitWithinASecond)
{
    for (int signals : {1, 2}) {
        char path[] = "/tmp/zanto_emergency_XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            con_catchsignals();
            plat_cleanup_add(path);
            (void)!::write(ready[1], "r", 1);
            for (;;) {}  // never looks at break_rc
        }
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < signals; ++k)
            ::kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        // The timer fires after BRK_EXITWITHIN_MS; the bound leaves room for a
        // loaded machine while still telling an ended child from a hung one.
        EXPECT_LT(ms, BRK_EXITWITHIN_MS + 4000) << signals;
        ASSERT_TRUE(WIFEXITED(status)) << signals;
        EXPECT_EQ(WEXITSTATUS(status), BRK_TERMINATED) << signals;
        struct stat st;
        EXPECT_NE(::stat(path, &st), 0) << "the registered file was not erased";
        ::unlink(path);
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

// The settings store, in a private directory.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("ZANTO_CONFIG_DIR");
        had = old != nullptr;
        if (had)
            saved = old;
        dir = scratch.file("nested");
        ::setenv("ZANTO_CONFIG_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (had)
            ::setenv("ZANTO_CONFIG_DIR", saved.c_str(), 1);
        else
            ::unsetenv("ZANTO_CONFIG_DIR");
    }
    ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "cfg_"};
    bool had = false;
    std::string saved, dir;
};

TEST_F(SettingsStore, ReadsDefaultsThenWrittenValues)
{
    EXPECT_EQ(win_regdir(), dir);
    char buf[500] = "untouched";
    EXPECT_EQ(win_regget("set_w", "linesize", nullptr, buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_STREQ(win_regget("set_w", "linesize", "79", buf, sizeof buf), "79");
    EXPECT_EQ(win_reggetint("set_w", "linesize", 79), 79);

    win_regputint("set_w", "linesize", 120);
    win_regput("set_w", "scheme", "s1mono");
    win_regputuint("mem_pl_w", "memory", 4000000000u);
    win_regput("odd section\\x", "tab\tname", "line1\nline2\\end");
    EXPECT_EQ(win_reggetint("set_w", "linesize", 79), 120);
    EXPECT_STREQ(win_regget("set_w", "scheme", "s2color", buf, sizeof buf), "s1mono");
    EXPECT_EQ(win_reggetuint("mem_pl_w", "memory", 1), 4000000000u);
    EXPECT_STREQ(win_regget("odd section\\x", "tab\tname", nullptr, buf, sizeof buf), "line1\nline2\\end");
    // Sections and names are distinct keys.
    EXPECT_EQ(win_reggetint("set_W", "linesize", -5), -5);

    // Overwriting keeps the other values; a non-number gives the default.
    win_regput("set_w", "linesize", "wide");
    EXPECT_EQ(win_reggetint("set_w", "linesize", 79), 79);
    EXPECT_STREQ(win_regget("set_w", "scheme", nullptr, buf, sizeof buf), "s1mono");

    // A value that does not fit the buffer gives the default.
    win_regput("set_w", "long", std::string(600, 'v').c_str());
    char small[10];
    EXPECT_STREQ(win_regget("set_w", "long", "dflt", small, sizeof small), "dflt");
    EXPECT_STREQ(win_regget("set_w", "long", "a default longer than the buffer", small, sizeof small), "a default");

    // No temporary file is left beside the store: the folder holds the store
    // and the lock's file, which stays between holders.
    std::set<std::string> names;
    plat_dir* d = plat_opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    std::string name;
    plat_kind kind;
    while (plat_readdir(d, name, kind))
        if (name != "." && name != "..")
            names.insert(name);
    plat_closedir(d);
    EXPECT_EQ(names, (std::set<std::string>{"settings", "settings.lock"}));
    for (const char* file : {"/settings", "/settings.lock"}) {
        struct stat st;
        ASSERT_EQ(::stat((dir + file).c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 077, 0u) << file;  // the store may hold a password: owner only
    }
}

// Every read sees the file as it is now: what another instance wrote (a new
// file renamed into place, or the same file rewritten in place with as many
// bytes), a file removed, and the store of another folder.
TEST_F(SettingsStore, ReadsSeeWritesOfOtherInstances)
{
    const std::string path = dir + "/settings";
    const auto write_file = [](const std::string& to, const std::string& text) {
        std::FILE* f = std::fopen(to.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    win_regput("set_w", "linesize", "120");
    EXPECT_EQ(win_reggetint("set_w", "linesize", 79), 120);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(win_reggetint("set_w", "linesize", 79), 120);

    write_file(path + ".other", "set_w\tlinesize\t130\n");
    ASSERT_EQ(std::rename((path + ".other").c_str(), path.c_str()), 0);
    EXPECT_EQ(win_reggetint("set_w", "linesize", 79), 130);

    write_file(path, "set_w\tlinesize\t140\n");  // in place, the same length
    EXPECT_EQ(win_reggetint("set_w", "linesize", 79), 140);

    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(win_reggetint("set_w", "linesize", 79), 79);

    const ztest::scratch_dir other{ztest::temp_root("ZANTOTMP"), "cfg2_"};
    write_file(other.file("settings"), "set_w\tlinesize\t150\n");
    ::setenv("ZANTO_CONFIG_DIR", other.path().c_str(), 1);
    EXPECT_EQ(win_reggetint("set_w", "linesize", 79), 150);
    ::setenv("ZANTO_CONFIG_DIR", dir.c_str(), 1);
    EXPECT_EQ(win_reggetint("set_w", "linesize", 79), 79);
}

// Values under different names never overwrite each other: what another
// copy wrote while this one held a batch open (start-up reads the store in
// one) stays beside the values this copy writes when the batch closes.
TEST_F(SettingsStore, WritesKeepValuesAnotherCopyWroteMeanwhile)
{
    const std::string path = dir + "/settings";
    win_regput("set_w", "level", "90");
    {
        const win_regbatch batch;
        EXPECT_EQ(win_reggetint("set_w", "level", 95), 90);
        // Another copy records two values meanwhile, one of them level.
        std::ofstream(path + ".other") << "set_w\tlevel\t80\nset_w\ttimeout1\t17\n";
        ASSERT_EQ(std::rename((path + ".other").c_str(), path.c_str()), 0);
        win_regput("set_w", "rmsg", "1");
        EXPECT_EQ(win_reggetint("set_w", "rmsg", 0), 1);
    }
    EXPECT_EQ(win_reggetint("set_w", "timeout1", 120), 17);
    EXPECT_EQ(win_reggetint("set_w", "level", 95), 80);
    EXPECT_EQ(win_reggetint("set_w", "rmsg", 0), 1);
}

// A store that is not a regular file is not read: a FIFO (the read would wait
// for a writer) and a link to an endless device (the read would grow without
// end) read as an empty store at once; a value written then makes it a store.
TEST_F(SettingsStore, AStoreThatIsNoRegularFileIsNeitherReadNorWrittenOver)
{
    ASSERT_TRUE(win_regdir_make());
    const std::string path = dir + "/settings";
    const std::function<int()> makers[] = {
        [&] { return ::mkfifo(path.c_str(), 0600); },
        [&] { return ::symlink("/dev/zero", path.c_str()); },
    };
    for (const auto& make : makers) {
        ::unlink(path.c_str());
        ASSERT_EQ(make(), 0);
        // The read runs in a child, which is stopped should it hang.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            ::_exit(win_reggetint("set_w", "level", 95) == 95 ? 0 : 1);
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 100 && done == 0; ++i) {
            done = ::waitpid(child, &status, WNOHANG);
            if (done == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the read of the store did not end";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // A store that stands but cannot be read is never written over.
        EXPECT_FALSE(win_regstore("set_w", "level", "90"));
        EXPECT_EQ(plat_lkind(path.c_str()), PLAT_OTHER);
        EXPECT_EQ(win_reggetint("set_w", "level", 95), 95);
    }
}

}  // namespace

// A connection taken by the loopback listener sends small messages at once
// (no wait for the peer's delayed acknowledgement) and knows its peer is local.
TEST(PlatListen, AcceptedConnectionsSendAtOnce)
{
    int port = 0;
    const int lfd = plat_listen_loopback(0, &port);
    ASSERT_GE(lfd, 0);
    ASSERT_GT(port, 0);
    const int cfd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(cfd, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(cfd, reinterpret_cast<sockaddr*>(&sin), sizeof sin), 0);
    int fd = -1;
    for (int i = 0; i < 200 && fd < 0; ++i) {
        fd = plat_accept(lfd);
        if (fd < 0)
            ::usleep(5000);
    }
    ASSERT_GE(fd, 0);
    int on = 0;
    socklen_t len = sizeof on;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
    EXPECT_NE(on, 0);
    EXPECT_TRUE(plat_peer_isloopback(fd));
    ::close(fd);
    ::close(cfd);
    ::close(lfd);
}

// With a hold, the listener hands over a connection that has sent something
// at once, its data with it, and one that sends nothing only after the hold:
// the silent one, connected first, comes second, and is not lost.
TEST(PlatListen, SilentConnectionsAreHeldBack)
{
    int port = 0;
    const int lfd = plat_listen_loopback(0, &port, 3000);
    ASSERT_GE(lfd, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto open = [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin), 0);
        return fd;
    };
    const int silent = open(), talker = open();
    ASSERT_EQ(::send(talker, "GET", 3, 0), 3);
    // The next connection handed over, waiting at most 15 s for it.
    const auto next = [&] {
        for (int i = 0; i < 3000; ++i) {
            const int fd = plat_accept(lfd);
            if (fd >= 0)
                return fd;
            ::usleep(5000);
        }
        return -1;
    };
    const int first = next();
    ASSERT_GE(first, 0);
    char buf[8];
    EXPECT_EQ(::recv(first, buf, sizeof buf, MSG_DONTWAIT), 3) << "the talker comes first, with its data";
    const int second = next();
    ASSERT_GE(second, 0);
    EXPECT_EQ(::recv(second, buf, sizeof buf, MSG_DONTWAIT), -1) << "the silent one has nothing to read";
    for (int fd : {first, second, silent, talker, lfd})
        ::close(fd);
}
