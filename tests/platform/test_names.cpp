// File names through the platform's routines: a name typed reaches one entry
// in every routine, and a name listed reaches exactly the entry it was
// listed for, whatever the bytes of the names on disk.  The entries are
// made and looked at with the system calls themselves, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "zanto/platform/plat_locale.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/plat_raw.h"

namespace {

// A name's bytes in hexadecimal, for the messages of a failure.
std::string hex(const std::string& name)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

// A scratch folder of the test's own (a blank in its name), removed at the end.
class Names : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zanto names XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        char here[PATH_MAX];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        start = here;
    }
    void TearDown() override
    {
        ASSERT_EQ(::chdir(start.c_str()), 0);
        remove_all(root);
    }
    static void remove_all(const std::string& path)
    {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return;
        if (S_ISDIR(st.st_mode)) {
            for (const std::string& e : raw_entries(path))
                remove_all(path + "/" + e);
            ::rmdir(path.c_str());
        } else {
            ::unlink(path.c_str());
        }
    }
    // The entries of a folder as the file system names them.
    static std::vector<std::string> raw_entries(const std::string& dir)
    {
        std::vector<std::string> out;
        DIR* d = ::opendir(dir.c_str());
        if (d == nullptr)
            return out;
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out.emplace_back(e->d_name);
        ::closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The names the platform lists for a folder (named in the system's text).
    static std::vector<std::string> listed(const std::string& dir)
    {
        std::vector<std::string> out;
        plat_dir* d = plat_opendir(dir.c_str());
        if (d == nullptr)
            return out;
        std::string name;
        plat_kind kind;
        while (plat_readdir(d, name, kind))
            if (name != "." && name != "..")
                out.push_back(name);
        plat_closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }
    static plat_fileid raw_id(const std::string& path)
    {
        struct stat st;
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return plat_fileid{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    }
    static std::string contents(const std::string& path)
    {
        const int fd = plat_open(path.c_str(), PLAT_RDONLY);
        if (fd < 0)
            return "(not opened)";
        char buf[64];
        const long n = plat_read(fd, buf, sizeof buf);
        plat_close(fd);
        return std::string(buf, n > 0 ? std::size_t(n) : 0);
    }
    static void make_file(const std::string& path, const std::string& text)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(fd);
    }

    std::string root;
    std::string start;
};

// Typed names and the bytes of the entry they make.
TEST_F(Names, ATypedNameMakesTheEntryOfItsBytes)
{
    const struct {
        const char* typed;
        const char* disk;
    } cases[] = {
        {"name.dta", "name.dta"},                                  // ASCII as it is
        {"caf\xe9.dta", "caf\xc3\xa9.dta"},                        // a typed Latin-1 letter, in UTF-8
        {"caf\xc3\xa9.dta", "caf\xc3\xa9.dta"},                    // from a do-file written in UTF-8
        {"u_\xc3\x83\xc2\xa9.dta", "u_\xc3\x83\xc2\xa9.dta"},      // UTF-8 whose letters read as UTF-8
        {"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},  // beyond Latin-1
        {"\xff\xe0\xc0", "\xc3\xbf\xc3\xa0\xc3\x80"},              // letters that begin no character
        {"l_\x81\xe9.txt", "l_\xe9.txt"},                          // the marker: the byte itself
        {"\x81\xc3\x81\xa9", "\xc3\xa9"},                          // marked bytes that make UTF-8
        {"x\x81", "x\xc2\x81"},                                    // a marker with nothing after it
    };
    for (const auto& c : cases) {
        const std::string dir = root + "/one";
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        const int fd = plat_open((dir + "/" + c.typed).c_str(), PLAT_RDWR | PLAT_CREATE | PLAT_EXCL);
        ASSERT_GE(fd, 0) << hex(c.typed);
        plat_close(fd);
        EXPECT_EQ(raw_entries(dir), std::vector<std::string>{c.disk}) << hex(c.typed);
        remove_all(dir);
    }
    // Each part of a path on its own.
    ASSERT_EQ(plat_mkdir((root + "/\xe9").c_str()), 0);
    ASSERT_EQ(plat_mkdir((root + "/\xe9/\xe4\xb8\xad").c_str()), 0);
    EXPECT_EQ(raw_entries(root + "/\xc3\xa9"), std::vector<std::string>{"\xe4\xb8\xad"});
}

// Entries another program named, alone in a folder and side by side, and
// the names the platform lists for them.
TEST_F(Names, EachEntryIsListedUnderANameOfItsOwn)
{
    struct Case {
        std::vector<std::string> disk;
        std::vector<std::string> shown;  // in the order of disk
    };
    const Case cases[] = {
        {{"caf\xc3\xa9.dta"}, {"caf\xe9.dta"}},        // UTF-8 of a Latin-1 letter: that letter
        {{"\xc3\x83\xc2\xa9"}, {"\xc3\x83\xc2\xa9"}},  // its letters read as UTF-8: as it is
        {{"\xe4\xb8\xad/x"}, {"\xe4\xb8\xad/x"}},      // beyond Latin-1: as it is
        {{"l_caf\xe9.txt"}, {"l_caf\x81\xe9.txt"}},    // Latin-1 bytes: marked
        {{"\xc3\xa9", "\xe9"}, {"\xe9", "\x81\xe9"}},  // beside its UTF-8 twin: marked
        {{"\xc3\xa9", "\xc3\x83\xc2\xa9", "\xe9"}, {"\xe9", "\xc3\x83\xc2\xa9", "\x81\xe9"}},
        {{"a\xc2\x81"}, {"a\x81"}},                        // the marker's own letter in UTF-8
        {{"\xe9\x81\xe9"}, {"\x81\xe9\x81\x81\x81\xe9"}},  // bytes that hold the marker
        {{"\xc3\xa9\x80"}, {"\x81\xc3\x81\xa9\x81\x80"}},  // marked bytes that would read as UTF-8
    };
    for (const auto& c : cases) {
        const std::string dir = root + "/folder";
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        std::map<std::string, std::string> shown_of;  // the part in the folder, listed
        for (std::size_t i = 0; i < c.disk.size(); ++i) {
            const std::string& d = c.disk[i];
            const std::size_t slash = d.find('/');
            if (slash != std::string::npos) {
                ASSERT_EQ(::mkdir((dir + "/" + d.substr(0, slash)).c_str(), 0700), 0);
                make_file(dir + "/" + d, d);
            } else {
                make_file(dir + "/" + d, d);
            }
            shown_of[d.substr(0, slash)] = c.shown[i].substr(0, c.shown[i].find('/'));
        }
        std::vector<std::string> want;
        for (const auto& [disk, shown] : shown_of)
            want.push_back(shown);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(listed(dir), want) << hex(c.disk[0]);
        // Each name shown reaches its own entry.
        for (std::size_t i = 0; i < c.disk.size(); ++i)
            EXPECT_EQ(contents(dir + "/" + c.shown[i]), c.disk[i]) << hex(c.shown[i]);
        remove_all(dir);
    }
}

// The kinds of byte a name is made of.
std::string random_part(std::mt19937& rng, int kinds)
{
    static const char* const pieces[] = {
        "a",
        "Z",
        "0",
        ".",
        "_",
        " ",
        "-",  // ASCII
        "\xc3\xa9",
        "\xc3\xbf",
        "\xc2\xa0",  // UTF-8 of Latin-1 letters
        "\xc3\x83\xc2\xa9",
        "\xc3\x82\xc2\xa0",  // such UTF-8 read in Latin-1, in UTF-8
        "\xe4\xb8\xad",
        "\xf0\x9f\x98\x80",  // beyond Latin-1
        "\xe9",
        "\xff",
        "\x80",
        "\xc3",
        "\xbf",  // bytes that are not UTF-8 (Latin-1 of another program)
        "\x81",
        "\xc2\x81",  // the marker and its letter
    };
    const int n = int(sizeof pieces / sizeof pieces[0]);
    std::uniform_int_distribution<int> len(1, 6), pick(0, std::min(kinds, n) - 1);
    std::string out;
    for (int k = len(rng); k > 0; --k)
        out += pieces[pick(rng)];
    return out.find_first_not_of('.') == std::string::npos ? "d" + out : out;
}

// Every entry, whatever its bytes, listed by every routine that gives a
// name, and reached by that name through every routine that takes one.
TEST_F(Names, ListedThenReachedIsTheSameEntry)
{
    std::mt19937 rng(20261218);
    const std::string together = root + "/together";
    ASSERT_EQ(::mkdir(together.c_str(), 0700), 0);
    std::set<std::string> disk;
    for (int i = 0; i < 160; ++i)
        disk.insert(random_part(rng, 99));
    // The UTF-8 twins of the names that are not UTF-8.
    std::vector<std::string> twins;
    for (const std::string& d : disk)
        twins.push_back(plat_latin1toutf8(d));
    for (std::size_t i = 0; i < twins.size(); i += 3)
        disk.insert(twins[i]);
    int n = 0;
    for (const std::string& d : disk) {
        const std::string alone = root + "/alone" + std::to_string(n++);
        ASSERT_EQ(::mkdir(alone.c_str(), 0700), 0);
        make_file(alone + "/" + d, d);
        make_file(together + "/" + d, d);
    }
    for (int k = 0; k < n; ++k) {
        const std::string alone = root + "/alone" + std::to_string(k);
        const std::vector<std::string> shown = listed(alone);
        ASSERT_EQ(shown.size(), 1u);
        const std::string d = raw_entries(alone)[0];
        plat_fileid id{};
        ASSERT_TRUE(plat_pathid((alone + "/" + shown[0]).c_str(), id)) << hex(d);
        EXPECT_EQ(id, raw_id(alone + "/" + d)) << hex(d);
    }
    const std::vector<std::string> shown = listed(together);
    ASSERT_EQ(shown.size(), disk.size());
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), disk.size()) << "two entries listed alike";
    for (const std::string& s : shown) {
        const std::string path = together + "/" + s;
        const std::string d = contents(path);  // each file holds its name on disk
        ASSERT_TRUE(disk.count(d)) << hex(s);
        plat_fileid id{};
        ASSERT_TRUE(plat_pathid(path.c_str(), id));
        EXPECT_EQ(id, raw_id(together + "/" + d)) << hex(s);
        EXPECT_EQ(plat_stat(path.c_str()), PLAT_FILE) << hex(s);
        EXPECT_EQ(plat_lkind(path.c_str()), PLAT_FILE) << hex(s);
        plat_fileinfo info;
        ASSERT_TRUE(plat_getfileinfo(path.c_str(), info)) << hex(s);
        EXPECT_EQ(info.size, std::int64_t(d.size())) << hex(s);
        std::string resolved;
        ASSERT_TRUE(plat_resolvelinks(path.c_str(), resolved)) << hex(s);
        EXPECT_EQ(resolved, path) << hex(s);
    }
    // A link of every such name to another: resolved to the target's listed
    // name, which reaches the target.
    for (std::size_t i = 0; i + 1 < shown.size(); i += 7) {
        const std::string from = contents(together + "/" + shown[i]);
        const std::string to = contents(together + "/" + shown[i + 1]);
        const std::string linkdisk = "ln" + from;
        ASSERT_EQ(::symlink(to.c_str(), (together + "/" + linkdisk).c_str()), 0);
        std::vector<std::string> now = listed(together);
        std::string linkshown;
        for (const std::string& s : now)
            if (!std::binary_search(shown.begin(), shown.end(), s))
                linkshown = s;
        ASSERT_FALSE(linkshown.empty());
        std::string resolved;
        ASSERT_TRUE(plat_resolvelinks((together + "/" + linkshown).c_str(), resolved)) << hex(linkshown);
        EXPECT_EQ(resolved, together + "/" + shown[i + 1]) << hex(linkshown);
        EXPECT_EQ(plat_lkind((together + "/" + linkshown).c_str()), PLAT_OTHER);
        ASSERT_EQ(plat_unlink((together + "/" + linkshown).c_str()), 0);
        EXPECT_EQ(listed(together), shown);
    }
    // Each moved by its listed name into a folder of its own under the same
    // name: only it leaves, and it keeps its bytes; then unlinked by it.
    std::set<std::string> left(disk);
    int k = 0;
    for (const std::string& s : shown) {
        const std::string path = together + "/" + s;
        const std::string d = contents(path);
        const std::string own = root + "/own" + std::to_string(k++);
        ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
        ASSERT_EQ(plat_rename(path.c_str(), (own + "/" + s).c_str()), 0) << hex(s);
        EXPECT_EQ(raw_entries(own), std::vector<std::string>{d}) << hex(s);
        left.erase(d);
        const std::vector<std::string> now = raw_entries(together);
        EXPECT_EQ(std::set<std::string>(now.begin(), now.end()), left) << hex(s);
        ASSERT_EQ(plat_unlink((own + "/" + s).c_str()), 0) << hex(s);
        EXPECT_TRUE(raw_entries(own).empty()) << hex(s);
    }
}

// Folders of every such name: made by the name typed, listed, entered by
// the name listed, and the current folder named so again.
TEST_F(Names, FoldersTypedListedEnteredAndNamed)
{
    std::mt19937 rng(1812);
    for (int i = 0; i < 80; ++i) {
        const std::string dir = root + "/f";
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        // Typed in the system's text: of the kinds of byte above, or any
        // byte but "/".
        std::string typed = random_part(rng, 99);
        if (i % 2 == 1) {
            typed.clear();
            std::uniform_int_distribution<int> byte(1, 255), len(1, 8);
            for (int k = len(rng); k > 0; --k) {
                const int b = byte(rng);
                typed += char(b == '/' ? 'x' : b);
            }
            if (typed.find_first_not_of('.') == std::string::npos)
                typed = "d" + typed;
        }
        ASSERT_EQ(plat_mkdir((dir + "/" + typed).c_str()), 0) << hex(typed);
        const std::vector<std::string> shown = listed(dir);
        ASSERT_EQ(shown.size(), 1u);
        // The name typed and the name listed reach the same folder.
        plat_fileid a{}, b{};
        ASSERT_TRUE(plat_pathid((dir + "/" + typed).c_str(), a)) << hex(typed);
        ASSERT_TRUE(plat_pathid((dir + "/" + shown[0]).c_str(), b)) << hex(typed);
        EXPECT_EQ(a, b) << hex(typed);
        // Letters of Latin-1 typed, none of them UTF-8 together, are listed
        // as typed.
        std::string letters;
        for (const char c : typed)
            letters += static_cast<unsigned char>(c) >= 0x80 ? char(0xc0 | (static_cast<unsigned char>(c) & 0x3f)) : c;
        const std::string other = root + "/letters";
        ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
        ASSERT_EQ(plat_mkdir((other + "/" + letters).c_str()), 0) << hex(letters);
        EXPECT_EQ(listed(other), std::vector<std::string>{letters});
        remove_all(other);
        // Entered by the name listed; the current folder is named as listed.
        ASSERT_EQ(plat_chdir((dir + "/" + shown[0]).c_str()), 0) << hex(typed);
        std::string cwd;
        ASSERT_TRUE(plat_getcwd(cwd));
        EXPECT_EQ(cwd, dir + "/" + shown[0]) << hex(typed);
        plat_fileid here{};
        ASSERT_TRUE(plat_pathid(".", here));
        EXPECT_EQ(here, a);
        ASSERT_EQ(::chdir(start.c_str()), 0);
        // A name made inside it by a relative name lands inside it.
        ASSERT_EQ(plat_chdir(cwd.c_str()), 0);
        const int fd = plat_open("inside", PLAT_RDWR | PLAT_CREATE | PLAT_EXCL);
        ASSERT_GE(fd, 0);
        plat_close(fd);
        ASSERT_EQ(::chdir(start.c_str()), 0);
        EXPECT_EQ(plat_stat((dir + "/" + shown[0] + "/inside").c_str()), PLAT_FILE) << hex(typed);
        remove_all(dir);
    }
}

}  // namespace
