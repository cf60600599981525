// Paths, temporary files and names, directory listing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "zanto/core/fileio.h"
#include "zanto/core/paths.h"
#include "support/scratch_dir.h"

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void touch(const std::string& path) { std::ofstream(path) << "x"; }

std::string cwd()
{
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? buf : "";
}

TEST(PathJoin, Table)
{
    struct Case {
        const char* dir;
        const char* name;
        const char* want;
    };
    const Case cases[] = {
        {"/a/b", "../c", "/a/c"},
        {"/a/b", "..\\c", "/a/c"},
        {"a/b", "../../x", "x"},    // the directory is used up
        {"/a/b/", "../c", "/a/c"},  // a trailing separator is not a component
        {"/a", "../../x", "/x"},    // ".." at the root stays there
        {"http://www.example.org/pkg", "sub\\f.pkg", "http://www.example.org/pkg/sub/f.pkg"},
        {"http://www.example.org/pkg/", "../f.pkg", "http://www.example.org/f.pkg"},
        {"/a", "b", "/a/b"},
        {"/a/", "b", "/a/b"},
        {"/a", "/b", "/a/b"},  // a leading separator of the name is dropped
        {"", "b", "b"},
        {nullptr, "b", "b"},
        {"/a", "", "/a"},
        {"/a", nullptr, "/a"},
        {nullptr, nullptr, ""},
        {"/a", "..", "/a/.."},  // only "../" folds
        // A URL's steps stop at its root: the rest never becomes a local path.
        {"http://127.0.0.1:8080", "../../secret.txt", "http://127.0.0.1:8080/secret.txt"},
        {"http://127.0.0.1:8080/", "../../../../../../dev/zero", "http://127.0.0.1:8080/dev/zero"},
        {"http://h/site/sub", "..\\..\\..\\x.ado", "http://h/x.ado"},
        {"http://h/upd/u820/ado", "../../../../../secret.txt", "http://h/secret.txt"},
        {"http://h/a/b", "../c/d.ado", "http://h/a/c/d.ado"},
    };
    for (const auto& c : cases) {
        char out[PATH_BUFSIZE];
        EXPECT_STREQ(path_join(out, sizeof out, c.dir, c.name), c.want)
            << (c.dir ? c.dir : "null") << " + " << (c.name ? c.name : "null");
    }
    EXPECT_EQ(path_join(nullptr, 0, "/a", "b"), nullptr);
    // Bounded by the output size.
    char small[8];
    EXPECT_STREQ(path_join(small, sizeof small, "/abc", "defgh"), "/abc/de");
}

TEST(PathSplit, Table)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    };
    const Case cases[] = {
        {"/dir/f.do", "/dir", "f.do"},
        {"f.do", "", "f.do"},
        {"/f.do", "/", "f.do"},
        {"/", "/", ""},
        {"a/b/", "a", "b"},
        {"a\\b\\c.do", "a/b", "c.do"},
        {"http://www.example.org/a/f.pkg", "http://www.example.org/a", "f.pkg"},
        {"http://www.example.org/", "http://www.example.org", ""},
        {"http://www.example.org", "http://www.example.org", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        char dir[PATH_BUFSIZE] = "junk", name[PATH_BUFSIZE] = "junk";
        path_split(c.path, dir, name);
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
    char dir[PATH_BUFSIZE] = "junk", name[PATH_BUFSIZE] = "junk";
    path_split(nullptr, dir, name);
    EXPECT_STREQ(dir, "");
    EXPECT_STREQ(name, "");
    path_split("/a/b", nullptr, name);
    EXPECT_STREQ(name, "b");
    // An over-long path is cut to the buffer, never beyond it.
    const std::string longp = "/" + std::string(700, 'x');
    path_split(longp.c_str(), dir, name);
    EXPECT_EQ(std::strlen(name), 498u);
}

TEST(PathExt, Table)
{
    struct Case {
        const char* name;
        int n;
        const char* ext;
    };
    const Case cases[] = {
        {"file.tar.gz", 10, ".gz"}, {".profile", 10, ""},     {"a", 10, ""},        {"x.y", 10, ".y"},
        {"dir.d/auto", 10, ""},     {"f.verylongext", 5, ""}, {"f.ado", 5, ".ado"}, {"f.ado", 4, ""},
    };
    for (const auto& c : cases) {
        char out[32] = "junk";
        path_ext(out, c.name, c.n);
        EXPECT_STREQ(out, c.ext) << c.name << " " << c.n;
    }
    struct Strip {
        const char* name;
        const char* want;
    };
    const Strip strips[] = {
        {"auto.dta", "auto"},         {"a.b.c", "a.b"},   {".profile", ".profile"},
        {"dir.d/auto", "dir.d/auto"}, {"noext", "noext"},
    };
    for (const auto& s : strips) {
        char buf[PATH_BUFSIZE];
        std::snprintf(buf, sizeof buf, "%s", s.name);
        path_stripext(buf);
        EXPECT_STREQ(buf, s.want) << s.name;
    }
    EXPECT_STREQ(path_base("/a/b/c.do"), "c.do");
    EXPECT_STREQ(path_base("a\\b"), "b");
    EXPECT_STREQ(path_base("c.do"), "c.do");
    char t[] = "a/b\\c";
    path_replacesep(t, '_');
    EXPECT_STREQ(t, "a_b_c");
}

TEST(PathKinds, Table)
{
    struct Case {
        const char* name;
        bool url, abs, text, ado;
    };
    const Case cases[] = {
        {"http://x.org/a.ado", true, true, true, true}, {"my-site9://x", true, true, false, false},
        {"/usr/a.do", false, true, true, false},        {"a.hlp", false, false, true, true},
        {"a.plugin", false, false, false, true},        {"a.DO", false, false, false, false},  // exact, case-sensitive
        {"a.csv", false, false, true, false},           {"dir.do/x", false, false, false, false},
        {"http:/x", false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_isurl(c.name), c.url) << c.name;
        EXPECT_EQ(path_isabs(c.name), c.abs) << c.name;
        EXPECT_EQ(path_istextfile(c.name), c.text) << c.name;
        EXPECT_EQ(path_isadofile(c.name), c.ado) << c.name;
    }
}

TEST(FnameDefext, Table)
{
    const std::string here = cwd();
    struct Case {
        const char* name;
        const char* want;
    };  // "@" stands for the current directory
    const Case cases[] = {
        {"auto", "@/auto.dta"},
        {"dir.d/auto", "@/dir.d/auto.dta"},
        {"auto.dta", "@/auto.dta"},
        {"/abs/auto", "/abs/auto.dta"},
        {"/abs.d/auto.x", "/abs.d/auto.x"},
        {"http://h.org/auto", "http://h.org/auto.dta"},
    };
    for (const auto& c : cases) {
        std::snprintf(fname_buf, PATH_BUFSIZE, "%s", c.name);
        fname_defext("dta");
        std::string want = c.want;
        if (want[0] == '@')
            want = here + want.substr(1);
        EXPECT_STREQ(fname_buf, want.c_str()) << c.name;
    }
    // An over-long name stays within the buffer.
    const std::string longname(700, 'n');
    std::snprintf(fname_buf, PATH_BUFSIZE, "%s", longname.c_str());
    fname_defext("dta");
    EXPECT_LE(std::strlen(fname_buf), 499u);
    char name[PATH_BUFSIZE] = "";
    fname_absolute(name);
    EXPECT_STREQ(name, "");
}

// Temporary files work on the process-wide record: each test puts it back.
class TempFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = paths_state;
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path() + "/";
        paths_state.tmpdir = dir;
        paths_state.claimdir.clear();
        paths_state.marker = false;
        paths_state.instance = -1;
        paths_state.init_done = true;
    }
    void TearDown() override { paths_state = saved; }
    paths_state_t saved;
    ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "tmp"};
    std::string dir;
};

TEST_F(TempFiles, NamesFromInstanceAndCounter)
{
    struct Case {
        int instance;
        char kind;
        std::uint32_t number;
        const char* tail;
    };
    const Case cases[] = {
        {0, '_', 0, "ZA_00000000.tmp"},   {35, '_', 34, "ZA_11000010.tmp"},         {20, '_', 395, "ZA_0k0000bl.tmp"},
        {998, 'W', 9, "ZAWtc000009.tmp"}, {1, 'G', 1544804415u, "ZAG01xxxxxx.tmp"},
    };
    for (const auto& c : cases) {
        paths_state.instance = c.instance;
        char buf[PATH_BUFSIZE];
        tmp_filename(buf, sizeof buf, c.kind, c.number);
        EXPECT_EQ(std::string(buf), dir + c.tail) << c.instance << " " << c.number;
    }
    char d[7];
    tmp_base34(34, d);
    EXPECT_STREQ(d, "000010");
    tmp_base34(35, d);
    EXPECT_STREQ(d, "000011");
}

TEST_F(TempFiles, CounterWrapsToOne)
{
    paths_state.instance = 3;
    paths_state.filecounter = TMP_FILEMAX - 1;
    char buf[PATH_BUFSIZE];
    tmp_newname(buf, sizeof buf);
    EXPECT_EQ(paths_state.filecounter, TMP_FILEMAX);
    tmp_nameafter(buf, sizeof buf, TMP_FILEMAX);
    EXPECT_EQ(std::string(buf), dir + "ZA_03000001.tmp");
    EXPECT_EQ(paths_state.filecounter, TMP_FILEMAX);  // unchanged
    tmp_newname(buf, sizeof buf);
    EXPECT_EQ(paths_state.filecounter, 1);
    EXPECT_EQ(std::string(buf), dir + "ZA_03000001.tmp");
}

TEST_F(TempFiles, ClaimSkipsTakenInstances)
{
    touch(dir + "ZA_00000000.tmp");
    touch(dir + "ZA_01000000.tmp");
    ASSERT_TRUE(tmp_claiminstance());
    EXPECT_EQ(paths_state.instance, 2);
    EXPECT_TRUE(exists(dir + "ZA_02000000.tmp"));
    EXPECT_TRUE(tmp_markerexists());
    char buf[PATH_BUFSIZE];
    paths_state.filecounter = 0;
    tmp_newname(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), dir + "ZA_02000001.tmp");
    tmp_erasemarker();
    EXPECT_FALSE(exists(dir + "ZA_02000000.tmp"));
    EXPECT_TRUE(exists(dir + "ZA_00000000.tmp"));  // other copies' markers stay
}

// The id of a process that has ended.
int ended_pid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return int(child);
}

// A marker naming a process that has ended (it was killed): the instance is
// free again, and what that process left in the folder is erased first;
// markers of running processes, and of copies that wrote no id, are kept.
TEST_F(TempFiles, ClaimFreesTheInstanceOfAnEndedProcess)
{
    const int dead = ended_pid();
    std::ofstream(dir + "ZA_00000000.tmp") << dead;
    touch(dir + "ZA_00000005.tmp");
    touch(dir + "ZAW00000001.tmp");
    std::ofstream(dir + "ZA_01000000.tmp") << 1;  // init: running
    touch(dir + "ZA_01000003.tmp");
    ASSERT_TRUE(tmp_claiminstance());
    EXPECT_EQ(paths_state.instance, 0);
    EXPECT_FALSE(exists(dir + "ZA_00000005.tmp"));
    EXPECT_FALSE(exists(dir + "ZAW00000001.tmp"));
    EXPECT_TRUE(exists(dir + "ZA_01000003.tmp"));
    std::ifstream marker(dir + "ZA_00000000.tmp");
    int pid = 0;
    marker >> pid;
    EXPECT_EQ(pid, int(::getpid()));
    tmp_erasemarker();
}

// The temporary files a save leaves beside its target when it is killed:
// the next save to that folder erases those of this user's processes that
// have ended (named by a counter in older copies, by random letters now),
// never a link, never another user's file, never this process's own (a
// save writing several files).  The next name is short whatever the
// target's name, and no one can know it in advance.
TEST_F(TempFiles, SavesEraseTheLeftoversOfEndedProcesses)
{
    const int dead = ended_pid();
    const std::string d = std::to_string(dead);
    const std::string mine = ".ZAs" + std::to_string(::getpid()) + "_9.tmp";
    const std::string gone = ".ZAs" + d + "_3.tmp";
    const std::string gone_random = ".ZAs" + d + "_aZ09bY18.tmp";
    const std::string running = ".ZAs1_2.tmp";
    const std::string link = ".ZAs" + d + "_4.tmp";
    const std::string theirs = ".ZAs" + d + "_5.tmp";
    for (const auto& f : {mine, gone, gone_random, running, theirs, std::string("keep.dta")})
        touch(dir + f);
    const bool root = ::getuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((dir + theirs).c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::symlink("keep.dta", (dir + link).c_str()), 0);
    const plat_held folder = plat_holddir(dir.c_str());
    ASSERT_NE(folder, nullptr);
    tmp_cleanbeside(folder.get());
    EXPECT_TRUE(exists(dir + mine));
    EXPECT_FALSE(exists(dir + gone));
    EXPECT_FALSE(exists(dir + gone_random));
    EXPECT_TRUE(exists(dir + running));
    EXPECT_EQ(exists(dir + theirs), root);  // as root: another user's file stays
    struct stat st;
    EXPECT_EQ(::lstat((dir + link).c_str(), &st), 0);
    EXPECT_TRUE(exists(dir + "keep.dta"));
    const std::string next = tmp_besidename(), again = tmp_besidename();
    EXPECT_EQ(next.rfind(".ZAs" + std::to_string(::getpid()) + "_", 0), 0u) << next;
    EXPECT_LT(next.size(), 25u);
    EXPECT_NE(next, again);
}

TEST_F(TempFiles, InitTrimsTheEnvironmentDirectory)
{
    const char* old = std::getenv("ZANTOTMP");
    const std::string keep = old ? old : "";
    const std::string bare = dir.substr(0, dir.size() - 1);  // no final "/"
    ::setenv("ZANTOTMP", ("   " + bare + "   ").c_str(), 1);
    const bool ok = tmp_init();
    if (old)
        ::setenv("ZANTOTMP", keep.c_str(), 1);
    else
        ::unsetenv("ZANTOTMP");
    ASSERT_TRUE(ok);
    EXPECT_EQ(paths_state.claimdir, dir);
    EXPECT_EQ(paths_state.instance, 0);
    EXPECT_TRUE(exists(dir + "ZA_00000000.tmp"));
    tmp_exit();
}

// Temporary files go into a folder of this copy's alone, made afresh under a
// name no one can guess: links planted in the shared folder under the names
// the files would have had there are never written through.
TEST_F(TempFiles, FilesLieInAPrivateFolderOfTheirOwn)
{
    const char* old = std::getenv("ZANTOTMP");
    const std::string keep = old ? old : "";
    const std::string victim = dir + "victim";
    {
        std::ofstream(victim) << "victim";
    }
    for (int n = 1; n <= 3; ++n)
        ASSERT_EQ(::symlink(victim.c_str(), (dir + "ZA_0000000" + std::to_string(n) + ".tmp").c_str()), 0);
    ::setenv("ZANTOTMP", dir.c_str(), 1);
    const bool ok = tmp_init();
    if (old)
        ::setenv("ZANTOTMP", keep.c_str(), 1);
    else
        ::unsetenv("ZANTOTMP");
    ASSERT_TRUE(ok);
    const std::string session = paths_state.tmpdir;
    ASSERT_EQ(session.rfind(dir + "ZA_00-", 0), 0u) << session;
    EXPECT_EQ(session.size(), dir.size() + 13);
    struct stat st;
    ASSERT_EQ(::lstat(session.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    paths_state.filecounter = 0;
    char buf[PATH_BUFSIZE];
    tmp_newname(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), session + "ZA_00000001.tmp");
    const int fd = fio_open(buf, FIO_WRITE | FIO_REPLACE | FIO_QUIET);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fio_write(fd, "x", 1), 1);
    fio_close(fd);
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "victim");
    // The end of the process takes the folder and what is left in it.
    tmp_filename(buf, sizeof buf, 'J', 1);
    {
        std::ofstream(buf) << "left";
    }
    tmp_exit();
    EXPECT_FALSE(exists(session));
    EXPECT_FALSE(exists(dir + "ZA_00000000.tmp"));
    EXPECT_TRUE(::lstat((dir + "ZA_00000001.tmp").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

TEST_F(TempFiles, InitFallsBackWhenTheDirectoryIsUnusable)
{
    const char* old = std::getenv("ZANTOTMP");
    const std::string keep = old ? old : "";
    // The shared directory is this test's own folder: the machine's /tmp may
    // hold the markers of other runs.
    const char* oldtmp = std::getenv("TMPDIR");
    const std::string keeptmp = oldtmp ? oldtmp : "";
    ::setenv("TMPDIR", dir.c_str(), 1);
    ::setenv("ZANTOTMP", (dir + "does/not/exist").c_str(), 1);
    const bool ok = tmp_init();
    if (old)
        ::setenv("ZANTOTMP", keep.c_str(), 1);
    else
        ::unsetenv("ZANTOTMP");
    if (oldtmp)
        ::setenv("TMPDIR", keeptmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(ok);
    // The shared directory, in a subdirectory of this user's alone.
    const std::string mine = "zanto-" + std::to_string(::getuid()) + "/";
    ASSERT_GE(paths_state.claimdir.size(), mine.size());
    EXPECT_EQ(paths_state.claimdir.substr(paths_state.claimdir.size() - mine.size()), mine);
    struct stat st;
    ASSERT_EQ(::lstat(paths_state.claimdir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    tmp_exit();
    EXPECT_FALSE(paths_state.marker);
}

TEST_F(TempFiles, NameBeforeStartupClaimsFirst)
{
    const char* old = std::getenv("ZANTOTMP");
    const std::string keep = old ? old : "";
    ::setenv("ZANTOTMP", dir.c_str(), 1);
    paths_state.init_done = false;
    paths_state.filecounter = 0;
    char buf[PATH_BUFSIZE];
    tmp_newname(buf, sizeof buf);
    if (old)
        ::setenv("ZANTOTMP", keep.c_str(), 1);
    else
        ::unsetenv("ZANTOTMP");
    EXPECT_EQ(paths_state.claimdir, dir);
    EXPECT_EQ(std::string(buf), paths_state.tmpdir + "ZA_00000001.tmp");
    EXPECT_TRUE(exists(dir + "ZA_00000000.tmp"));
    tmp_exit();
    EXPECT_FALSE(exists(dir + "ZA_00000000.tmp"));
}

TEST_F(TempFiles, TemporaryFilesGoAwayAtTheEnd)
{
    ASSERT_TRUE(tmp_claiminstance());
    paths_state.filecounter = 10;
    const std::int32_t level = paths_state.filecounter;  // a level begins
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        char buf[PATH_BUFSIZE];
        tmp_newname(buf, sizeof buf);
        touch(buf);
        made.push_back(buf);
    }
    touch(dir + "ZA_00000009.tmp");         // made before the level
    EXPECT_EQ(tmp_rollback(level), level);  // the level ends
    for (const auto& f : made)
        EXPECT_FALSE(exists(f)) << f;
    EXPECT_TRUE(exists(dir + "ZA_00000009.tmp"));
    EXPECT_EQ(paths_state.filecounter, level);

    // At exit everything this process made goes, the marker too.
    char buf[PATH_BUFSIZE];
    tmp_newname(buf, sizeof buf);
    touch(buf);
    tmp_exit();
    EXPECT_FALSE(exists(buf));
    EXPECT_FALSE(exists(dir + "ZA_00000009.tmp"));
    EXPECT_FALSE(exists(dir + "ZA_00000000.tmp"));
}

TEST_F(TempFiles, RollbackAcrossTheWrap)
{
    paths_state.instance = 4;
    paths_state.filecounter = TMP_FILEMAX - 1;
    const std::int32_t level = paths_state.filecounter;
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        char buf[PATH_BUFSIZE];
        tmp_newname(buf, sizeof buf);
        touch(buf);
        made.push_back(buf);
    }
    EXPECT_EQ(paths_state.filecounter, 2);
    tmp_rollback(level);
    for (const auto& f : made)
        EXPECT_FALSE(exists(f)) << f;
    EXPECT_EQ(paths_state.filecounter, level);
}

// An environment variable set (or unset, for nullptr) for one scope.
class scoped_env {
public:
    scoped_env(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~scoped_env()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the claim in a child process that an alarm ends after `seconds`, so
// that a claim that waits for good fails the test instead of hanging it.
// The child's exit status is the instance it claimed (its marker erased
// again), 200 when the claim failed; -1 when the alarm ended it.
int claim_in_child(unsigned seconds)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(seconds);
        const bool ok = tmp_claiminstance();
        const int instance = paths_state.instance;
        tmp_erasemarker();
        ::_exit(ok ? instance : 200);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A marker that is no regular file (a FIFO, a link, a folder someone put
// under the name) never makes the claim wait and never makes it fail: the
// instance counts as taken, the next one is claimed, and the thing stays.
TEST_F(TempFiles, ClaimSkipsMarkersThatAreNoFiles)
{
    const std::string marker = dir + "ZA_00000000.tmp";
    struct Case {
        const char* what;
        void (*make)(const std::string& dir, const std::string& marker);
    };
    const Case cases[] = {
        {"fifo", [](const std::string&, const std::string& m) { ::mkfifo(m.c_str(), 0666); }},
        {"link to a fifo",
         [](const std::string& d, const std::string& m) {
             ::mkfifo((d + "pipe").c_str(), 0666);
             (void)::symlink((d + "pipe").c_str(), m.c_str());
         }},
        {"link to nothing",
         [](const std::string& d, const std::string& m) { (void)::symlink((d + "none").c_str(), m.c_str()); }},
        {"folder", [](const std::string&, const std::string& m) { ::mkdir(m.c_str(), 0700); }},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        for (const auto& name : names_in(dir))
            std::filesystem::remove_all(dir + name, ec);
        c.make(dir, marker);
        struct stat before;
        ASSERT_EQ(::lstat(marker.c_str(), &before), 0) << c.what;
        EXPECT_EQ(claim_in_child(20), 1) << c.what;
        struct stat after;
        ASSERT_EQ(::lstat(marker.c_str(), &after), 0) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    }
}

// A copy killed in a shared folder that others may write to (no sticky bit)
// leaves its private folder there.  While the next copy clears it, another
// user swaps the folder for a link to a folder of the victim's, again and
// again: nothing in the victim's folder is ever removed.
TEST_F(TempFiles, ClearingALeftFolderNeverRemovesThroughASwappedLink)
{
    const std::string victim = dir + "victim", left = dir + "ZA_00-left01", hold = dir + ".hold";
    ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
    constexpr int NFILES = 8;
    for (int i = 0; i < NFILES; ++i)
        touch(victim + "/v" + std::to_string(i));
    const int dead = ended_pid();
    // The other user: while a round runs (an odd number), the left folder is
    // moved aside, a link to the victim's folder takes its name, and the
    // folder comes back; each state lasts about as long as a few system
    // calls of the copy.  Between rounds it rests and says so.
    std::atomic<int> round{0}, rested{0};
    std::atomic<bool> stop{false};
    const auto pause = [] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {}
    };
    std::thread other([&] {
        while (!stop) {
            const int r = round;
            if (r % 2 == 0) {
                rested = r;
                std::this_thread::yield();
            } else if (::rename(left.c_str(), hold.c_str()) == 0) {
                (void)::symlink(victim.c_str(), left.c_str());
                pause();
                ::unlink(left.c_str());
                ::rename(hold.c_str(), left.c_str());
                pause();
            }
        }
    });
    const auto victim_whole = [&] { return names_in(victim).size() == NFILES; };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int starts = 0;
    while (std::chrono::steady_clock::now() < until && victim_whole()) {
        // What the killed copy left: its marker and its folder with files,
        // named as the victim's are (any name its files had would do).
        std::ofstream(dir + "ZA_00000000.tmp") << dead;
        ::mkdir(left.c_str(), 0700);
        for (int i = 0; i < NFILES; ++i)
            touch(left + "/v" + std::to_string(i));
        ++round;
        paths_state.instance = -1;
        const bool claimed = tmp_claiminstance();
        ++round;
        while (rested != round)
            std::this_thread::yield();
        if (!claimed) {
            ADD_FAILURE() << "no instance claimed at start " << starts;
            break;
        }
        EXPECT_EQ(paths_state.instance, 0);
        tmp_erasemarker();
        ++starts;
    }
    stop = true;
    other.join();
    EXPECT_TRUE(victim_whole()) << "removed through the link at start " << starts << ": " << names_in(victim).size()
                                << " of " << NFILES << " files left";
}

// When the per-user folder cannot be used, the copy never works in the
// current folder; a normal end leaves that folder as it was (no marker, no
// private folder), whatever `cd` did meanwhile.
TEST_F(TempFiles, TheCurrentFolderIsLeftAsItWas)
{
    // The per-user folder's name is taken: the instance and the private
    // folder are made in a folder of the copy's own in the shared folder,
    // under a random name, never in the current folder, and the end takes
    // it again.
    const std::string shared = dir + "shared", work = dir + "work";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    const std::string taken = "zanto-" + std::to_string(::getuid());
    touch(shared + "/" + taken);  // not a folder: unusable
    const std::string here = cwd();
    ASSERT_EQ(::chdir(work.c_str()), 0);
    bool ok;
    {
        const scoped_env z("ZANTOTMP", nullptr), t("TMPDIR", shared.c_str());
        ok = tmp_init();
    }
    ASSERT_EQ(::chdir(dir.c_str()), 0);  // a `cd` elsewhere
    if (ok) {
        const std::string own = shared + "/" + taken + "-" + std::to_string(::getpid()) + "-";
        EXPECT_EQ(paths_state.claimdir.rfind(own, 0), 0u) << paths_state.claimdir;
        EXPECT_EQ(paths_state.claimdir.size(), own.size() + 7) << paths_state.claimdir;
        EXPECT_EQ(paths_state.tmpdir.rfind(paths_state.claimdir + "ZA_00-", 0), 0u) << paths_state.tmpdir;
        EXPECT_EQ(names_in(shared).size(), 2u);  // the taken name and the copy's own folder
        EXPECT_EQ(names_in(work), std::vector<std::string>{});
        char buf[PATH_BUFSIZE];
        tmp_newname(buf, sizeof buf);
        touch(buf);
        tmp_exit();
    }
    ::chdir(here.c_str());
    ASSERT_TRUE(ok);
    EXPECT_EQ(names_in(work), std::vector<std::string>{});
    EXPECT_EQ(names_in(shared), std::vector<std::string>{taken});
}

// Every instance marker taken in the shared folder (names anyone could
// have put there, each naming a live process) and the per-user folder's
// name taken too: the copy starts all the same, its instance claimed inside
// a folder of its own, and a normal end removes that folder.
TEST_F(TempFiles, PlantedMarkersNeverStopTheStart)
{
    const std::string shared = dir + "planted";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    const std::string taken = "zanto-" + std::to_string(::getuid());
    touch(shared + "/" + taken);
    for (std::uint32_t i = 0; i <= 998; ++i) {
        char inst[7];
        tmp_base34(i, inst);
        std::ofstream(shared + "/ZA_" + std::string(inst + 4) + "000000.tmp") << "1";
    }
    const std::size_t planted = names_in(shared).size();
    bool ok;
    {
        const scoped_env z("ZANTOTMP", shared.c_str()), t("TMPDIR", shared.c_str());
        ok = tmp_init();
    }
    if (ok) {
        EXPECT_EQ(paths_state.claimdir.rfind(shared + "/" + taken + "-", 0), 0u) << paths_state.claimdir;
        EXPECT_EQ(paths_state.instance, 0);
        EXPECT_EQ(names_in(shared).size(), planted + 1);
        tmp_exit();
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(names_in(shared).size(), planted);
}

TEST_F(TempFiles, VarNamesAndSince)
{
    paths_state.namecounter = 46;
    char name[9];
    tmp_newvarname(name);
    EXPECT_STREQ(name, "__00001A");
    EXPECT_EQ(paths_state.namecounter, 47);
    paths_state.namecounter = TMP_NAMELIMIT - 1;
    tmp_newvarname(name);
    EXPECT_EQ(paths_state.namecounter, 0);

    struct Case {
        const char* name;
        std::int32_t n;
        std::int32_t counter;
        bool since;
    };
    const Case cases[] = {
        {"__00001A", 40, 46, false},
        {"__00001A", 40, 47, true},
        {"__00001A", 47, 100, false},
        {"__00001A", 46, 47, true},
        {"_x00001A", 0, 100, false},
        {"__0001", 0, 100, false},
        // The counter wrapped below n.
        {"__00001A", 2000000000, 50, true},
        {"__00001A", 2000000000, 46, false},
        {"__ZZZZZZ", 2000000000, 5, false},  // 36^6 - 1 = 2,176,782,335 is beyond the limit
        {"__ZHYLDQ", 2000000000, 5, true},   // 2,146,483,646, the last value before the wrap
    };
    for (const auto& c : cases) {
        paths_state.namecounter = c.counter;
        EXPECT_EQ(tmp_isnamesince(c.name, c.n), c.since) << c.name << " " << c.n << " " << c.counter;
    }
}

TEST(DirListing, SortedFilteredByKind)
{
    const ztest::scratch_dir scratch(ztest::temp_root("ZANTOTMP"), "dir");
    ASSERT_FALSE(scratch.path().empty());
    const std::string d = scratch.path();
    touch(d + "/b.do");
    touch(d + "/A.do");
    ::mkdir((d + "/sub").c_str(), 0777);

    struct Case {
        int kind;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {-1, {"A.do", "b.do", "sub"}},
        {1, {"A.do", "b.do"}},
        {2, {"sub"}},
    };
    for (const auto& c : cases) {
        fio_dirlist h;
        ASSERT_EQ(fio_opendir(&h, (d + "/").c_str()), 0);
        std::vector<std::string> got;
        fio_dirent e;
        while (!fio_readdir(&h, c.kind, &e))
            got.push_back(e.name);
        EXPECT_EQ(got, c.want) << c.kind;
        EXPECT_STREQ(e.name, "");
        EXPECT_EQ(e.kind, 0);
        fio_closedir(&h);
    }
    fio_dirlist h;
    EXPECT_EQ(fio_opendir(&h, (d + "/missing").c_str()), 1);
    EXPECT_EQ(fio_opendir(&h, std::string(600, 'x').c_str()), 1);
    fio_dirent e;
    EXPECT_TRUE(fio_readdir(&h, -1, &e));
}

}  // namespace
