// The write gate: every way of opening by name for writing against what can
// stand under the name (nothing, the user's file, their link to it, a link
// leading nowhere, their FIFO, a folder) and, as root, what another user can
// plant in a sticky folder open to all (their link, their file, their FIFO).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/other_user.h"
#include "support/scratch_dir.h"
#include "zanto/platform/platform.h"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const std::string& path, const std::string& text, mode_t mode)
{
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

bool is_link(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

mode_t mode_of(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Writes "new" through the descriptor and closes it.
void write_new(int fd)
{
    ASSERT_EQ(plat_write(fd, "new", 3), 3);
    plat_close(fd);
}

// What stands under the name before the open.
enum class stands { nothing, file, link, dangling, fifo, folder };

struct gate_case {
    const char* what;
    stands before;
    int how;
    plat_writefail why;      // PLAT_WF_NONE: opened
    const char* text_after;  // the text of the file the name leads to ("" none)
    plat_kind found;
};

}  // namespace

TEST(WriteGate, EachWayOfWritingAgainstWhatStandsUnderTheName)
{
    const gate_case cases[] = {
        {"new, nothing there", stands::nothing, PLAT_W_NEW, PLAT_WF_NONE, "new", PLAT_NONE},
        {"new over a file", stands::file, PLAT_W_NEW, PLAT_WF_EXISTS, "old", PLAT_FILE},
        {"new over the user's link", stands::link, PLAT_W_NEW, PLAT_WF_EXISTS, "old", PLAT_OTHER},
        {"new over a link leading nowhere", stands::dangling, PLAT_W_NEW, PLAT_WF_EXISTS, "", PLAT_OTHER},
        {"replace, nothing there", stands::nothing, PLAT_W_REPLACE, PLAT_WF_NONE, "new", PLAT_NONE},
        {"replace a file", stands::file, PLAT_W_REPLACE, PLAT_WF_NONE, "new", PLAT_FILE},
        {"replace through the user's link", stands::link, PLAT_W_REPLACE, PLAT_WF_NONE, "new", PLAT_FILE},
        {"replace a folder", stands::folder, PLAT_W_REPLACE, PLAT_WF_NOTREGULAR, "", PLAT_DIR},
        {"replace a FIFO, regular only", stands::fifo, PLAT_W_REPLACE | PLAT_W_REGULAR, PLAT_WF_NOTREGULAR, "",
         PLAT_OTHER},
        {"any, a file (emptied in place)", stands::file, PLAT_W_ANY, PLAT_WF_NONE, "new", PLAT_FILE},
        {"any through the user's link", stands::link, PLAT_W_ANY, PLAT_WF_NONE, "new", PLAT_FILE},
        {"any, nothing there", stands::nothing, PLAT_W_ANY, PLAT_WF_NONE, "new", PLAT_NONE},
        {"append to a file", stands::file, PLAT_W_APPEND, PLAT_WF_NONE, "oldnew", PLAT_FILE},
        {"append through the user's link", stands::link, PLAT_W_APPEND, PLAT_WF_NONE, "oldnew", PLAT_FILE},
        {"append, nothing there", stands::nothing, PLAT_W_APPEND, PLAT_WF_NONE, "new", PLAT_NONE},
        {"update a file", stands::file, PLAT_W_UPDATE, PLAT_WF_NONE, "new", PLAT_FILE},
        {"existing, nothing there", stands::nothing, PLAT_W_EXISTING, PLAT_WF_FAILED, "", PLAT_NONE},
    };
    for (const gate_case& c : cases) {
        ztest::scratch_dir dir;
        const std::string name = dir.path() + "/f";
        const std::string kept = dir.path() + "/kept";
        switch (c.before) {
        case stands::nothing: break;
        case stands::file: spit(name, "old", 0640); break;
        case stands::link:
            spit(kept, "old", 0640);
            ASSERT_EQ(::symlink(kept.c_str(), name.c_str()), 0);
            break;
        case stands::dangling: ASSERT_EQ(::symlink(kept.c_str(), name.c_str()), 0); break;
        case stands::fifo: ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); break;
        case stands::folder: ASSERT_EQ(::mkdir(name.c_str(), 0700), 0); break;
        }
        plat_writeopen w;
        const int fd = plat_openwrite(name.c_str(), c.how, w);
        EXPECT_EQ(w.why, c.why) << c.what;
        EXPECT_EQ(w.found, c.found) << c.what;
        EXPECT_EQ(fd >= 0, c.why == PLAT_WF_NONE) << c.what;
        EXPECT_EQ(fd, w.fd) << c.what;
        if (fd >= 0)
            write_new(fd);
        const std::string lands = c.before == stands::link || c.before == stands::dangling ? kept : name;
        if (c.before != stands::fifo && c.before != stands::folder) {
            EXPECT_EQ(slurp(lands), c.text_after) << c.what;
        }
        if (c.before == stands::link || c.before == stands::dangling) {
            EXPECT_TRUE(is_link(name)) << c.what << ": the link stays";
        }
        // A file of the user's replaced keeps its mode.
        if (fd >= 0 && c.before != stands::nothing) {
            EXPECT_EQ(mode_of(lands), 0640u) << c.what;
        }
    }
}

// As root: in a sticky folder open to all, what the user nobody put there.
// Their link is never followed (named), their FIFO never opened, their file
// never written in place; a replace makes a new file of the user's with the
// user's default mode.
TEST(WriteGate, WhatAnotherUserPlantedInASharedFolder)
{
    const auto nobody = ztest::other_user_as_root();
    if (!nobody)
        GTEST_SKIP() << "needs root and the user nobody";
    struct row {
        const char* what;
        stands planted;  // link: to a private file of the user's
        int how;
        plat_writefail why;
    };
    const row rows[] = {
        {"replace their link", stands::link, PLAT_W_REPLACE, PLAT_WF_PLANTEDLINK},
        {"any through their link", stands::link, PLAT_W_ANY, PLAT_WF_PLANTEDLINK},
        {"append through their link", stands::link, PLAT_W_APPEND, PLAT_WF_PLANTEDLINK},
        {"update through their link", stands::link, PLAT_W_UPDATE, PLAT_WF_PLANTEDLINK},
        {"new under their link leading nowhere", stands::dangling, PLAT_W_NEW, PLAT_WF_PLANTEDLINK},
        {"replace their link leading nowhere", stands::dangling, PLAT_W_REPLACE, PLAT_WF_PLANTEDLINK},
        {"replace their FIFO", stands::fifo, PLAT_W_REPLACE, PLAT_WF_PLANTEDFILE},
        {"append to their FIFO", stands::fifo, PLAT_W_APPEND, PLAT_WF_PLANTEDFILE},
        {"append to their file", stands::file, PLAT_W_APPEND, PLAT_WF_PLANTEDFILE},
        {"update their file", stands::file, PLAT_W_UPDATE, PLAT_WF_PLANTEDFILE},
        {"existing: their file", stands::file, PLAT_W_EXISTING, PLAT_WF_PLANTEDFILE},
        {"replace their file", stands::file, PLAT_W_REPLACE, PLAT_WF_NONE},
        {"any over their file", stands::file, PLAT_W_ANY, PLAT_WF_NONE},
    };
    const mode_t mask = ::umask(022);
    for (const row& r : rows) {
        ztest::scratch_dir dir;
        const std::string shared = dir.path() + "/shared", name = shared + "/f", victim = dir.path() + "/victim";
        ASSERT_TRUE(ztest::make_shared_folder(shared));
        spit(victim, "secret", 0600);
        switch (r.planted) {
        case stands::link: ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0); break;
        case stands::dangling: ASSERT_EQ(::symlink((dir.path() + "/made").c_str(), name.c_str()), 0); break;
        case stands::fifo: ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0); break;
        default: spit(name, "theirs", 0666); break;
        }
        ASSERT_TRUE(nobody->owns(name));
        plat_writeopen w;
        const int fd = plat_openwrite(name.c_str(), r.how, w);
        EXPECT_EQ(w.why, r.why) << r.what;
        if (fd >= 0) {
            write_new(fd);
            struct stat st;
            ASSERT_EQ(::lstat(name.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u) << r.what << ": the new file is the user's";
            EXPECT_EQ(st.st_mode & 0777, 0644u) << r.what << ": the user's default mode, not theirs";
            EXPECT_EQ(slurp(name), "new") << r.what;
        } else {
            EXPECT_EQ(w.named, name) << r.what;
            struct stat st;
            ASSERT_EQ(::lstat(name.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, nobody->uid) << r.what << ": their entry stays";
            if (r.planted == stands::file) {
                EXPECT_EQ(slurp(name), "theirs") << r.what;
            }
        }
        EXPECT_EQ(slurp(victim), "secret") << r.what;
        EXPECT_EQ(mode_of(victim), 0600u) << r.what;
        EXPECT_FALSE(::access((dir.path() + "/made").c_str(), F_OK) == 0) << r.what;
    }
    ::umask(mask);
}

// The folder part: another user's link to a folder of the user's, in a
// sticky folder open to all, is not followed by a write or a folder made.
TEST(WriteGate, AnotherUsersFolderLinkOnTheWayIsNotFollowed)
{
    const auto nobody = ztest::other_user_as_root();
    if (!nobody)
        GTEST_SKIP() << "needs root and the user nobody";
    ztest::scratch_dir dir;
    const std::string shared = dir.path() + "/shared", mine = dir.path() + "/mine";
    ASSERT_TRUE(ztest::make_shared_folder(shared));
    ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(mine.c_str(), (shared + "/w").c_str()), 0);
    ASSERT_TRUE(nobody->owns(shared + "/w"));
    for (const int how : {PLAT_W_NEW, PLAT_W_REPLACE, PLAT_W_APPEND}) {
        plat_writeopen w;
        EXPECT_LT(plat_openwrite((shared + "/w/t.dta").c_str(), how, w), 0) << how;
        EXPECT_EQ(w.why, PLAT_WF_PLANTEDLINK) << how;
        EXPECT_EQ(w.named, shared + "/w") << how;
    }
    EXPECT_NE(plat_makedir((shared + "/w/sub").c_str()), 0);
    EXPECT_FALSE(::access((mine + "/t.dta").c_str(), F_OK) == 0);
    EXPECT_FALSE(::access((mine + "/sub").c_str(), F_OK) == 0);
}
