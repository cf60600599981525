// The file dialogs' server side: typed names made full paths, and folder
// listings as the page gets them (folders first, the filter's files, no
// dot files, a cap).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "web_filedlg.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<web_dirent>& list)
{
    std::vector<std::string> out;
    for (const web_dirent& e : list)
        out.push_back(e.dir ? e.name + "/" : e.name);
    return out;
}

}  // namespace

TEST(WebFileDialog, ResolvePath)
{
    const struct {
        const char* folder;
        const char* name;
        const char* path;
    } cases[] = {
        {"/home/u", "a.dta", "/home/u/a.dta"},
        {"/home/u", "../v/b.do", "/home/v/b.do"},
        {"/home/u", "/tmp/x", "/tmp/x"},
        {"/home/u", "./sub/./c", "/home/u/sub/c"},
        {"/home/u", "..", "/home"},
        {"/", "..", "/"},
        {"/", "../../etc", "/etc"},
        {"/a//b/", "c", "/a/b/c"},
        {"/home/u", "", "/home/u"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(web_resolvepath(c.folder, c.name), c.path) << c.folder << " " << c.name;
}

TEST(WebFileDialog, ListFolderByFilter)
{
    ztest::scratch_dir scratch(ztest::temp_root(), "zfd");
    const std::string dir = scratch.path();
    fs::create_directories(dir + "/Sub");
    fs::create_directories(dir + "/alpha");
    fs::create_directories(dir + "/.git");
    for (const char* f : {"b.dta", "A.DTA", "c.do", "notes", ".hidden.dta", "z.dta"})
        std::ofstream(dir + "/" + f) << "x";
    ASSERT_EQ(::symlink((dir + "/alpha").c_str(), (dir + "/link").c_str()), 0);
    bool more = true;
    EXPECT_EQ(names(web_listfolder(dir, "*.dta", 100, more)),
              (std::vector<std::string>{"../", "alpha/", "link/", "Sub/", "b.dta", "z.dta"}));
    EXPECT_FALSE(more);
    // "*.*" is every file, with an extension or without.
    EXPECT_EQ(names(web_listfolder(dir, "*.*", 100, more)),
              (std::vector<std::string>{"../", "alpha/", "link/", "Sub/", "A.DTA", "b.dta", "c.do", "notes", "z.dta"}));
    EXPECT_EQ(names(web_listfolder(dir, "*.do; *.DTA", 100, more)),
              (std::vector<std::string>{"../", "alpha/", "link/", "Sub/", "A.DTA", "c.do"}));
    // Folders only (the folder dialog), and the cap.
    EXPECT_EQ(names(web_listfolder(dir, "", 100, more)), (std::vector<std::string>{"../", "alpha/", "link/", "Sub/"}));
    EXPECT_EQ(names(web_listfolder(dir, "*", 3, more)), (std::vector<std::string>{"../", "alpha/", "link/"}));
    EXPECT_TRUE(more);
    // The root has no ".."; a folder that cannot be read lists only "..", the way out.
    EXPECT_NE(names(web_listfolder("/", "", 1000, more)).front(), "../");
    EXPECT_EQ(names(web_listfolder(dir + "/missing", "*", 100, more)), std::vector<std::string>{"../"});
}
