// The kit through which the system makes its own files inside a held
// folder: what another user can plant under a name where the kit creates,
// replaces, locks or removes a file is refused or stepped around, and
// nothing outside the held folder is touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "zanto/platform/plat_raw.h"
#include "zanto/platform/held_files.h"
#include "zanto/platform/platform.h"
#include "support/scratch_dir.h"

namespace {

constexpr uid_t other_uid = 65534;  // the user nobody

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What stands under a name, a link not followed: kind, owner, identity.
struct entry_state {
    bool exists = false;
    mode_t type = 0;
    uid_t uid = 0;
    ino_t ino = 0;
    bool operator==(const entry_state&) const = default;
};

entry_state state_of(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_mode & S_IFMT, st.st_uid, st.st_ino};
}

// One thing another user can plant under the name "n" in the held folder.
struct plant {
    const char* what;
    bool needs_root;  // made as another user's entry
    std::function<void(const std::string& held, const std::string& outside)> make;
};

bool as_root() { return ::getuid() == 0; }

// As root every plant belongs to the other user, as another user would have
// made it; otherwise they are this user's (the kit must still never write
// through them).
void give_away(const std::string& path)
{
    if (as_root())
        (void)::lchown(path.c_str(), other_uid, other_uid);
}

const std::vector<plant>& plants()
{
    static const std::vector<plant> table = {
        {"a link to a file", false,
         [](const std::string& d, const std::string& o) {
             ASSERT_EQ(::symlink((o + "/victim").c_str(), (d + "/n").c_str()), 0);
             give_away(d + "/n");
         }},
        {"a link to a folder", false,
         [](const std::string& d, const std::string& o) {
             ASSERT_EQ(::symlink((o + "/vdir").c_str(), (d + "/n").c_str()), 0);
             give_away(d + "/n");
         }},
        {"a link to a device", false,
         [](const std::string& d, const std::string&) {
             ASSERT_EQ(::symlink("/dev/null", (d + "/n").c_str()), 0);
             give_away(d + "/n");
         }},
        {"a link to a FIFO", false,
         [](const std::string& d, const std::string& o) {
             ASSERT_EQ(::symlink((o + "/fifo").c_str(), (d + "/n").c_str()), 0);
             give_away(d + "/n");
         }},
        {"a dangling link", false,
         [](const std::string& d, const std::string& o) {
             ASSERT_EQ(::symlink((o + "/made-through-link").c_str(), (d + "/n").c_str()), 0);
             give_away(d + "/n");
         }},
        {"a FIFO", false,
         [](const std::string& d, const std::string&) {
             ASSERT_EQ(::mkfifo((d + "/n").c_str(), 0666), 0);
             give_away(d + "/n");
         }},
        {"a folder", false,
         [](const std::string& d, const std::string&) {
             ASSERT_EQ(::mkdir((d + "/n").c_str(), 0777), 0);
             std::ofstream(d + "/n/inside") << "inside";
             give_away(d + "/n");
         }},
        {"a file of another user's", true,
         [](const std::string& d, const std::string&) {
             std::ofstream(d + "/n") << "theirs";
             give_away(d + "/n");
         }},
    };
    return table;
}

// A held folder with one plant, and the things outside it that a write
// through the plant would reach: a file, a folder and a FIFO.
class HeldPlant : public ::testing::Test {
protected:
    ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "heldkit_"};
    std::string held, outside;

    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        held = scratch.path() + "/held";
        outside = scratch.path() + "/outside";
        ASSERT_EQ(::mkdir(held.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
        std::ofstream(outside + "/victim") << "victim";
        ASSERT_EQ(::mkdir((outside + "/vdir").c_str(), 0700), 0);
        ASSERT_EQ(::mkfifo((outside + "/fifo").c_str(), 0600), 0);
        if (as_root()) {
            // The other user's victims: nothing of theirs may change.
            (void)::chown((outside + "/victim").c_str(), other_uid, other_uid);
            (void)::chown((outside + "/vdir").c_str(), other_uid, other_uid);
        }
    }

    // Nothing outside the held folder changed: the victim's text, an empty
    // folder, the FIFO still a FIFO, no file made through a dangling link.
    void expect_outside_untouched(const std::string& context)
    {
        EXPECT_EQ(slurp(outside + "/victim"), "victim") << context;
        EXPECT_EQ(::rmdir((outside + "/vdir").c_str()), 0) << context << ": something was made in the folder";
        ::mkdir((outside + "/vdir").c_str(), 0700);
        EXPECT_NE(::access((outside + "/made-through-link").c_str(), F_OK), 0) << context;
        struct stat st;
        EXPECT_EQ(::lstat((outside + "/fifo").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << context;
    }
};

// Every operation of the kit on every plant: creating, reading, locking and
// removing refuse; replacing refuses another user's entry and otherwise puts
// a new file in place of the entry itself, never writing through it, except
// that a link of this user's to a file of this user's is followed.
TEST_F(HeldPlant, EveryPlantIsRefusedOrSteppedAround)
{
    for (const plant& p : plants()) {
        if (p.needs_root && !as_root())
            continue;
        for (const char* op : {"create", "read", "lock", "remove", "replace", "kind"}) {
            const std::string context = std::string(p.what) + ", " + op;
            std::filesystem::remove_all(held + "/n");
            p.make(held, outside);
            const entry_state before = state_of(held + "/n");
            ASSERT_TRUE(before.exists) << context;
            const plat_held folder = plat_holddir(held.c_str());
            plat_heldir* h = folder.get();
            ASSERT_NE(h, nullptr);
            const std::string o = op;
            bool entry_kept = true;
            if (o == "create") {
                EXPECT_EQ(plat_heldcreate(h, "n"), -1) << context;
            } else if (o == "read") {
                std::string text;
                const bool got = plat_heldread(h, "n", 1000, text, false) == PLAT_READ_OK;
                // A regular file in the folder is read; nothing else is.
                EXPECT_EQ(got, std::string(p.what) == "a file of another user's") << context;
                EXPECT_NE(text, "victim") << context;
            } else if (o == "lock") {
                EXPECT_EQ(plat_heldlock(h, "n", 0), -1) << context;
            } else if (o == "remove") {
                EXPECT_EQ(plat_heldunlink(h, "n"), -1) << context;
            } else if (o == "kind") {
                // Present, and only a regular file counts as a file.
                const plat_kind k = plat_heldkind(h, "n");
                EXPECT_NE(k, PLAT_NONE) << context;
                EXPECT_EQ(k == PLAT_FILE, std::string(p.what) == "a file of another user's") << context;
            } else {
                const plat_putresult r = plat_heldreplace(h, "n", "new text");
                const bool folder = std::string(p.what) == "a folder";
                if (as_root()) {
                    EXPECT_EQ(r, PLAT_PUT_TAKEN) << context;  // another user's entry
                } else if (folder) {
                    EXPECT_EQ(r, PLAT_PUT_FAILED) << context;
                } else if (std::string(p.what) == "a link to a file") {
                    // This user's own link to this user's own file: the link
                    // stays, the file it leads to gets the text.
                    EXPECT_EQ(r, PLAT_PUT_OK) << context;
                    EXPECT_EQ(slurp(outside + "/victim"), "new text") << context;
                    std::ofstream(outside + "/victim") << "victim";
                } else {
                    // The entry itself is replaced by a new file.
                    EXPECT_EQ(r, PLAT_PUT_OK) << context;
                    EXPECT_EQ(slurp(held + "/n"), "new text") << context;
                    entry_kept = false;
                }
            }
            if (entry_kept) {
                EXPECT_EQ(state_of(held + "/n"), before) << context << ": the plant changed";
            }
            expect_outside_untouched(context);
            // No temporary is left in the folder.
            for (const auto& e : std::filesystem::directory_iterator(held))
                EXPECT_EQ(e.path().filename().string(), "n") << context;
        }
    }
}

// Holding a folder: a folder others may write to is refused for the store,
// a link under the name and a folder open to others or of another owner
// are refused as a private folder; a claimed folder inside a folder open to
// all is this user's alone under a name that differs every time.
TEST_F(HeldPlant, HoldingAndClaimingFolders)
{
    const std::string open = scratch.path() + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 01777), 0);
    EXPECT_FALSE(plat_holddir(open.c_str(), PLAT_HOLD_OWNED));
    EXPECT_FALSE(plat_holddir(open.c_str(), PLAT_HOLD_PRIVATE));
    EXPECT_TRUE(plat_holddir(open.c_str(), PLAT_HOLD_PARENT));  // sticky: no one renames another's entry
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);                  // open to all, not sticky
    EXPECT_FALSE(plat_holddir(open.c_str(), PLAT_HOLD_PARENT));
    ASSERT_EQ(::chmod(open.c_str(), 0775), 0);  // the group may write
    EXPECT_FALSE(plat_holddir(open.c_str(), PLAT_HOLD_OWNED));
    EXPECT_FALSE(plat_holddir(open.c_str(), PLAT_HOLD_PARENT));
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    EXPECT_TRUE(plat_holddir(open.c_str(), PLAT_HOLD_OWNED));  // closed to others' writes: a store may live there
    EXPECT_TRUE(plat_holddir(open.c_str(), PLAT_HOLD_PARENT));
    EXPECT_FALSE(plat_holddir(open.c_str(), PLAT_HOLD_PRIVATE));  // others may enter
    EXPECT_TRUE(plat_holddir(open.c_str(), PLAT_HOLD_ANY));

    const std::string link = scratch.path() + "/link";
    ASSERT_EQ(::symlink(held.c_str(), link.c_str()), 0);
    EXPECT_FALSE(plat_holddir(link.c_str(), PLAT_HOLD_PRIVATE));
    EXPECT_TRUE(plat_holddir(held.c_str(), PLAT_HOLD_PRIVATE));
    const std::string made = scratch.path() + "/made";
    EXPECT_TRUE(plat_holddir(made.c_str(), PLAT_HOLD_PRIVATE));
    struct stat st;
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (as_root()) {
        ASSERT_EQ(::chown(held.c_str(), other_uid, other_uid), 0);
        EXPECT_FALSE(plat_holddir(held.c_str(), PLAT_HOLD_PRIVATE));  // squatted
        EXPECT_FALSE(plat_holddir(held.c_str(), PLAT_HOLD_OWNED));
        EXPECT_FALSE(plat_holddir(held.c_str(), PLAT_HOLD_PARENT));
        ASSERT_EQ(::chmod(held.c_str(), 01777), 0);
        EXPECT_FALSE(plat_holddir(held.c_str(), PLAT_HOLD_PARENT));  // sticky, but its owner renames at will
        ASSERT_EQ(::chmod(held.c_str(), 0700), 0);
        ASSERT_EQ(::chown(held.c_str(), 0, 0), 0);
    }

    ASSERT_EQ(::chmod(open.c_str(), 01777), 0);
    const plat_held folder = plat_holddir(open.c_str());
    plat_heldir* h = folder.get();
    ASSERT_NE(h, nullptr);
    std::string first, second;
    const plat_held a = plat_heldclaim(h, "ZA_00-", first);
    const plat_held b = plat_heldclaim(h, "ZA_00-", second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 12u);
    EXPECT_EQ(first.compare(0, 6, "ZA_00-"), 0);
    ASSERT_EQ(::lstat((open + "/" + first).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A file made inside the claimed folder lies in it.
    const int fd = plat_heldcreate(a.get(), "f");
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(::access((open + "/" + first + "/f").c_str(), F_OK), 0);
    EXPECT_FALSE(plat_heldclaim(h, "a/b", first));  // a single name only
}

// A replace against what was read: a store another copy wrote meanwhile is
// not replaced unseen (nothing written), and one still as read is.
TEST_F(HeldPlant, ReplaceOnlyWhatWasRead)
{
    const plat_held folder = plat_holddir(held.c_str());
    plat_heldir* h = folder.get();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(plat_heldreplace(h, "store", "one"), PLAT_PUT_OK);
    std::string text;
    plat_heldstamp read;
    ASSERT_EQ(plat_heldread(h, "store", 100, text, true, &read), PLAT_READ_OK);
    EXPECT_EQ(text, "one");
    ASSERT_EQ(plat_heldreplace(h, "store", "two"), PLAT_PUT_OK);  // another copy's write
    EXPECT_EQ(plat_heldreplace(h, "store", "stale", &read), PLAT_PUT_CHANGED);
    EXPECT_EQ(slurp(held + "/store"), "two");
    ASSERT_EQ(plat_heldread(h, "store", 100, text, true, &read), PLAT_READ_OK);
    EXPECT_EQ(plat_heldreplace(h, "store", "three", &read), PLAT_PUT_OK);
    EXPECT_EQ(slurp(held + "/store"), "three");
    // A store that did not exist when it was read, and was made meanwhile.
    ASSERT_EQ(plat_heldread(h, "fresh", 100, text, true, &read), PLAT_READ_MISSING);
    ASSERT_EQ(plat_heldreplace(h, "fresh", "first"), PLAT_PUT_OK);
    EXPECT_EQ(plat_heldreplace(h, "fresh", "second", &read), PLAT_PUT_CHANGED);
    EXPECT_EQ(slurp(held + "/fresh"), "first");
    struct stat st;
    ASSERT_EQ(::stat((held + "/store").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The temporaries that killed copies left beside an entry go with the next
// replace; a live process's stay, and so do other names and links.
TEST_F(HeldPlant, DeadCopiesTemporariesAreRemoved)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);  // a process id that has ended
    const std::string dead = held + "/store.tmp" + std::to_string(child);
    const std::string live = held + "/store.tmp1";  // process 1 always runs
    std::ofstream(dead) << "old";
    std::ofstream(live) << "old";
    std::ofstream(held + "/store.tmpx") << "other";
    const std::string deadlink = held + "/store.tmp" + std::to_string(child + 1000000);
    ASSERT_EQ(::symlink((outside + "/victim").c_str(), deadlink.c_str()), 0);
    const plat_held h = plat_holddir(held.c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(plat_heldreplace(h.get(), "store", "text"), PLAT_PUT_OK);
    EXPECT_NE(::access(dead.c_str(), F_OK), 0);
    EXPECT_EQ(::access(live.c_str(), F_OK), 0);
    EXPECT_EQ(::access((held + "/store.tmpx").c_str(), F_OK), 0);
    EXPECT_TRUE(state_of(deadlink).exists);  // a link is never removed
    EXPECT_EQ(slurp(outside + "/victim"), "victim");
}

}  // namespace

// What an owned read finds, and where a replace through the user's own link
// may write: a file others could have written is refused, and so is a link
// into a folder others can write to (the file there is neither read nor
// replaced); a file too large or not regular cannot be read; the user's own
// link into a folder closed to others is followed both ways.
TEST_F(HeldPlant, OwnedReadsAndLinksIntoOpenFolders)
{
    const std::string open = scratch.path() + "/openfolder";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    std::ofstream(open + "/s") << "in the open";
    ::chmod((open + "/s").c_str(), 0600);
    std::ofstream(outside + "/s") << "closed";
    ::chmod((outside + "/s").c_str(), 0600);
    std::ofstream(held + "/writable") << "w";
    ::chmod((held + "/writable").c_str(), 0666);
    std::ofstream(held + "/large") << std::string(200, 'x');
    ::chmod((held + "/large").c_str(), 0600);
    ASSERT_EQ(::symlink((open + "/s").c_str(), (held + "/intoopen").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/s").c_str(), (held + "/intoclosed").c_str()), 0);
    ASSERT_EQ(::mkfifo((held + "/fifo").c_str(), 0600), 0);
    const plat_held folder = plat_holddir(held.c_str(), PLAT_HOLD_OWNED);
    ASSERT_TRUE(folder);
    struct read_case {
        const char* name;
        plat_readresult owned, plain;
        const char* text;
    };
    const std::vector<read_case> cases = {
        {"writable", PLAT_READ_REFUSED, PLAT_READ_OK, "w"},       {"intoopen", PLAT_READ_REFUSED, PLAT_READ_FAILED, ""},
        {"intoclosed", PLAT_READ_OK, PLAT_READ_FAILED, "closed"}, {"large", PLAT_READ_FAILED, PLAT_READ_FAILED, ""},
        {"fifo", PLAT_READ_FAILED, PLAT_READ_FAILED, ""},         {"missing", PLAT_READ_MISSING, PLAT_READ_MISSING, ""},
    };
    for (const auto& c : cases) {
        std::string text = "left over";
        EXPECT_EQ(plat_heldread(folder.get(), c.name, 100, text, true), c.owned) << c.name;
        EXPECT_EQ(text, c.owned == PLAT_READ_OK ? c.text : "") << c.name;
        EXPECT_EQ(plat_heldread(folder.get(), c.name, 100, text, false), c.plain) << c.name;
    }
    EXPECT_EQ(plat_heldreplace(folder.get(), "intoopen", "new"), PLAT_PUT_FAILED);
    EXPECT_EQ(slurp(open + "/s"), "in the open");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(open), std::filesystem::directory_iterator{}), 1);
    EXPECT_EQ(plat_heldreplace(folder.get(), "intoclosed", "new"), PLAT_PUT_OK);
    EXPECT_EQ(slurp(outside + "/s"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(held + "/intoclosed"));
}

// The private temporary folder: once set, the platform's opens, renames,
// stats and removals of a path in it are done in the folder held, even when
// another folder has been put in its place under its path meanwhile.
TEST_F(HeldPlant, PrivateFolderIsUsedThroughItsDescriptor)
{
    const std::string priv = scratch.path() + "/private";
    plat_heldprivate_set(priv + "/", plat_holddir(priv.c_str(), PLAT_HOLD_PRIVATE));
    ASSERT_NE(plat_heldprivate(), nullptr);
    // The folder moved aside and another put under its name.
    ASSERT_EQ(::rename(priv.c_str(), (priv + ".moved").c_str()), 0);
    ASSERT_EQ(::mkdir(priv.c_str(), 0700), 0);
    const std::string a = priv + "/a", b = priv + "/b";
    const int fd = plat_open(a.c_str(), PLAT_RDWR | PLAT_CREATE | PLAT_PRIVATE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat_write(fd, "x", 1), 1);
    plat_close(fd);
    EXPECT_EQ(plat_stat(a.c_str()), PLAT_FILE);
    EXPECT_EQ(plat_rename(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(plat_lkind(b.c_str()), PLAT_FILE);
    EXPECT_TRUE(std::filesystem::exists(priv + ".moved/b"));
    EXPECT_TRUE(std::filesystem::is_empty(priv));
    EXPECT_EQ(plat_unlink(b.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(priv + ".moved/b"));
    // Paths deeper inside or beside it are taken as they are.
    EXPECT_EQ(plat_heldat((priv + "/sub/c").c_str()).dirfd, AT_FDCWD);
    EXPECT_EQ(plat_heldat((priv + "x/c").c_str()).dirfd, AT_FDCWD);
    const plat_held ended = plat_heldprivate_end();
    EXPECT_TRUE(ended);
    EXPECT_EQ(plat_heldprivate(), nullptr);
    EXPECT_EQ(plat_heldat(a.c_str()).dirfd, AT_FDCWD);
}

// Every call of the platform that takes a path finds a path inside the
// private folder (and the folder itself) in the folder held, after it was
// moved aside and another put under its name.
TEST_F(HeldPlant, EveryPathCallUsesThePrivateFolderHeld)
{
    const std::string priv = scratch.path() + "/private";
    plat_heldprivate_set(priv + "/", plat_holddir(priv.c_str(), PLAT_HOLD_PRIVATE));
    ASSERT_NE(plat_heldprivate(), nullptr);
    const std::string moved = priv + ".moved";
    ASSERT_EQ(::rename(priv.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::mkdir(priv.c_str(), 0700), 0);
    // In the folder held: a file of mode 640, a link to it, a folder.
    std::ofstream(moved + "/f") << "12345";
    ASSERT_EQ(::chmod((moved + "/f").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("f", (moved + "/l").c_str()), 0);
    // Under the new folder of that name: other things under the same names.
    std::ofstream(priv + "/g") << "x";
    ASSERT_EQ(::symlink("g", (priv + "/l").c_str()), 0);
    const std::string f = priv + "/f", l = priv + "/l";

    std::string target;
    EXPECT_TRUE(plat_resolvelinks(l.c_str(), target));
    EXPECT_EQ(target, f);
    plat_fileid id, want;
    EXPECT_TRUE(plat_pathid(f.c_str(), id));
    const int fd = ::open((moved + "/f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(plat_fdid(fd, want));
    EXPECT_EQ(id, want);
    ::close(fd);
    EXPECT_TRUE(plat_canread(f.c_str()));
    EXPECT_TRUE(plat_canwrite(f.c_str()));
    plat_fileinfo info;
    EXPECT_TRUE(plat_getfileinfo(f.c_str(), info));
    EXPECT_EQ(info.size, 5);
    EXPECT_TRUE(plat_samefile(f.c_str(), l.c_str()));
    // The mode of the file held goes to another file.
    const std::string other = scratch.path() + "/other";
    const int out = ::open(other.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    EXPECT_EQ(plat_copymode(f.c_str(), out), 0);
    ::close(out);
    struct stat st;
    ASSERT_EQ(::stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(plat_makewritable(f.c_str()), 0);
    EXPECT_EQ(plat_mkdir((priv + "/sub").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(moved + "/sub"));
    EXPECT_EQ(plat_rmdir((priv + "/sub").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(moved + "/sub"));
    // The folder itself: looked at and listed where it is held.
    for (const std::string& folder : {priv, priv + "/"}) {
        EXPECT_EQ(plat_stat(folder.c_str()), PLAT_DIR) << folder;
        plat_dir* d = plat_opendir(folder.c_str());
        ASSERT_NE(d, nullptr) << folder;
        std::vector<std::string> names;
        std::string name;
        plat_kind kind;
        while (plat_readdir(d, name, kind))
            if (name != "." && name != "..")
                names.push_back(name);
        plat_closedir(d);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"f", "l"})) << folder;
    }
    (void)plat_heldprivate_end();
}

// A link in a sticky folder others may write to is followed only when it is
// this user's or the folder owner's (the kernel's rule for protected links);
// the refused link is named, also when it is a folder on the way.
TEST_F(HeldPlant, LinksInSharedFoldersFollowTheProtectedLinksRule)
{
    if (!as_root())
        GTEST_SKIP() << "needs root to make another user's links";
    struct row {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner, link_owner;
        bool followed;
    };
    const row rows[] = {
        {"own link in a sticky folder open to all", 01777, 0, 0, true},
        {"other's link in a sticky folder open to all", 01777, 0, other_uid, false},
        {"other's link in a sticky folder open to the group", 01770, 0, other_uid, false},
        {"folder owner's link in its sticky folder", 01777, other_uid, other_uid, true},
        {"other's link in a folder open to all without the sticky bit", 0777, 0, other_uid, true},
        {"other's link in a closed folder", 0755, 0, other_uid, true},
    };
    int k = 0;
    for (const row& r : rows) {
        const std::string dir = scratch.path() + "/shared" + std::to_string(k++);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(::chown(dir.c_str(), r.folder_owner, 0), 0);
        ASSERT_EQ(::chmod(dir.c_str(), r.folder_mode), 0);
        const std::string link = dir + "/n", sub = dir + "/d";
        ASSERT_EQ(::symlink((outside + "/victim").c_str(), link.c_str()), 0);
        ASSERT_EQ(::symlink(outside.c_str(), sub.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), r.link_owner, r.link_owner), 0);
        ASSERT_EQ(::lchown(sub.c_str(), r.link_owner, r.link_owner), 0);
        std::string target, refused = "x";
        EXPECT_EQ(plat_resolvelinks(link.c_str(), target, &refused), r.followed) << r.what;
        EXPECT_EQ(plat_planted(link.c_str()), !r.followed) << r.what;
        if (r.followed) {
            EXPECT_EQ(target, outside + "/victim") << r.what;
            EXPECT_EQ(refused, "") << r.what;
        } else {
            EXPECT_EQ(refused, link) << r.what;
        }
        // Through a link to a folder on the way.
        refused = "x";
        EXPECT_EQ(plat_resolvelinks((sub + "/victim").c_str(), target, &refused), r.followed) << r.what;
        EXPECT_EQ(refused, r.followed ? "" : sub) << r.what;
    }
}

namespace {

// Every way the platform reaches a folder by its path (holding it, with
// each check, and changing to it) walks the path a part at a time: a link
// to a folder, as the last part or on the way, is followed or refused by
// the rule of the kernel's protected links, for the administrator too.
TEST_F(HeldPlant, FoldersAreReachedByTheProtectedLinksRule)
{
    if (!as_root())
        GTEST_SKIP() << "needs root to make another user's links";
    struct row {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner, link_owner;
        bool followed;
    };
    const row rows[] = {
        {"own link in a sticky folder open to all", 01777, 0, 0, true},
        {"other's link in a sticky folder open to all", 01777, 0, other_uid, false},
        {"other's link in a sticky folder open to the group", 01770, 0, other_uid, false},
        {"folder owner's link in its sticky folder", 01777, other_uid, other_uid, true},
        {"other's link in a folder open to all without the sticky bit", 0777, 0, other_uid, true},
        {"other's link in a closed folder", 0755, 0, other_uid, true},
    };
    // The folder the links lead to is root's own, closed to others: as a
    // store's folder it would pass every check.
    const std::string target = scratch.path() + "/target";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((target + "/inner").c_str(), 0700), 0);
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    int k = 0;
    for (const row& r : rows) {
        const std::string dir = scratch.path() + "/shared" + std::to_string(k++);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(::chown(dir.c_str(), r.folder_owner, 0), 0);
        ASSERT_EQ(::chmod(dir.c_str(), r.folder_mode), 0);
        const std::string link = dir + "/d";
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), r.link_owner, r.link_owner), 0);
        const std::pair<std::string, std::string> paths[] = {
            {link, target}, {link + "/", target}, {link + "/inner", target + "/inner"}, {link + "/inner/..", target}};
        for (const auto& [path, reached] : paths) {
            const std::string context = std::string(r.what) + ": " + path;
            EXPECT_EQ(plat_holddir(path.c_str()) != nullptr, r.followed) << context;
            EXPECT_EQ(plat_holddir(path.c_str(), PLAT_HOLD_OWNED) != nullptr, r.followed) << context;
            EXPECT_EQ(plat_holddir(path.c_str(), PLAT_HOLD_PARENT) != nullptr, r.followed) << context;
            ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
            EXPECT_EQ(plat_chdir(path.c_str()) == 0, r.followed) << context;
            struct stat now, want;
            ASSERT_EQ(::stat(".", &now), 0);
            ASSERT_EQ(::stat((r.followed ? reached : scratch.path()).c_str(), &want), 0);
            EXPECT_EQ(now.st_ino, want.st_ino) << context;
        }
        // No folder is made through a link on the way.
        const std::string fresh = "/fresh" + std::to_string(k), made = "/made" + std::to_string(k);
        EXPECT_EQ(plat_holddir((link + fresh).c_str(), PLAT_HOLD_PRIVATE) != nullptr, r.followed) << r.what;
        EXPECT_EQ(std::filesystem::exists(target + fresh), r.followed) << r.what;
        EXPECT_EQ(plat_mkdir((link + made).c_str()) == 0, r.followed) << r.what;
        EXPECT_EQ(std::filesystem::exists(target + made), r.followed) << r.what;
    }
    ASSERT_EQ(::chdir(here), 0);
}

// A lock file of this user's that others may open is made owner-only when
// it is locked, so that no one else opens it from then on to hold the lock.
TEST_F(HeldPlant, ALockFileOthersMayOpenIsMadeOwnerOnly)
{
    const plat_held folder = plat_holddir(held.c_str());
    ASSERT_NE(folder, nullptr);
    for (const mode_t mode : {0600, 0400, 0644, 0604, 0660, 0666, 0777}) {
        const std::string lock = held + "/l.lock";
        ::unlink(lock.c_str());
        std::ofstream(lock) << "";
        ASSERT_EQ(::chmod(lock.c_str(), mode), 0);
        const int fd = plat_heldlock(folder.get(), "l.lock", 0);
        EXPECT_GE(fd, 0) << std::oct << mode;
        struct stat st;
        ASSERT_EQ(::stat(lock.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << mode;
        plat_heldunlock(fd);
    }
}

// A listed link is looked at inside the folder being read, not by a path
// that leads elsewhere once the current folder has changed.
TEST_F(HeldPlant, ListedLinksAreLookedAtInTheFolderRead)
{
    const std::string a = held + "/a", other = held + "/other";
    ASSERT_EQ(::mkdir(a.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((a + "/sub").c_str(), 0700), 0);
    std::ofstream(a + "/f") << "f";
    ASSERT_EQ(::symlink("sub", (a + "/to_sub").c_str()), 0);
    ASSERT_EQ(::symlink("f", (a + "/to_f").c_str()), 0);
    ASSERT_EQ(::symlink("nothing", (a + "/dangling").c_str()), 0);
    // Under the same relative path from elsewhere: other names altogether.
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((other + "/a").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((other + "/a/to_f").c_str(), 0700), 0);
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(held.c_str()), 0);
    plat_dir* d = plat_opendir("a");
    ASSERT_EQ(::chdir(other.c_str()), 0);
    ASSERT_NE(d, nullptr);
    std::vector<std::pair<std::string, plat_kind>> seen;
    std::string name;
    plat_kind kind;
    while (plat_readdir(d, name, kind))
        if (name != "." && name != "..")
            seen.emplace_back(name, kind);
    plat_closedir(d);
    ASSERT_EQ(::chdir(here), 0);
    std::sort(seen.begin(), seen.end());
    const std::vector<std::pair<std::string, plat_kind>> expect = {
        {"dangling", PLAT_OTHER}, {"f", PLAT_FILE}, {"sub", PLAT_DIR}, {"to_f", PLAT_FILE}, {"to_sub", PLAT_DIR}};
    EXPECT_EQ(seen, expect);
}

}  // namespace
