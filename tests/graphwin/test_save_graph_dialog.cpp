// Save Graph through the test driver: no graph, the forms written here (an
// as-is copy ending with the end opcode, PNG), the forms typed as commands,
// and the failures with their two-line boxes and no partial file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/other_user.h"
#include "support/zdriver.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/render/grec.h"
#include "zanto/frontend/menus.h"

namespace {

namespace fs = std::filesystem;

const char* const GRAPH = "gdi init 6 4 255 255 255\n"
                          "gdi linergb = 0 0 0\n"
                          "gdi penchange\n"
                          "gdi line 1000 1000 30000 30000\n"
                          "gdi rectangle 5000 20000 15000 28000\n"
                          "gdi end\n";

void draw(zdriver& d)
{
    std::ofstream(d.work_dir() + "/g.do") << GRAPH;
    d.submit("do g.do");
}

std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Chooses a name and a form (the filter's 1-based index) in the save dialog.
void choose(zdriver& d, const std::string& path, int filter)
{
    pal_request* b = d.box();
    ASSERT_TRUE(b && b->file);
    EXPECT_EQ(b->caption, "Save Zanto Graph File");
    b->file->file = path;
    b->file->filterindex = filter;
    d.answer(1);
}

}  // namespace

TEST(SaveGraph, NoGraphIsABox)
{
    zdriver d;
    // Straight to the command: the menu greys the item without a graph.
    d.step([&] { win_command(win_state.frame, CMD_SAVEGRAPH, 0); });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "There is no current graph to save.");
        d.answer(IDOK);
    });
    d.step([&] { d.submit("exit, clear"); });
    EXPECT_EQ(d.run(), 0);
}

TEST(SaveGraph, AsIsCopyEndsWithTheEndOpcodeAndPngIsWritten)
{
    zdriver d;
    const std::string dir = d.work_dir();
    d.step([&] { draw(d); });
    d.step([&] { EXPECT_TRUE(pal_user_menu(win_state.frame, CMD_SAVEGRAPH)); });
    d.step([&] {
        // Without a live graph the list starts at the as-is form.
        ASSERT_TRUE(d.box() && d.box()->file);
        const auto& f = d.box()->file->filters;
        ASSERT_EQ(f.size(), 8u);
        EXPECT_EQ(f[0].first, "As-is graph (*.gph)");
        EXPECT_EQ(f[3].second, "*.png");
        EXPECT_EQ(f[7].first, "Encapsulated PostScript (*.eps)");
        EXPECT_EQ(d.box()->file->file, "untitled");
        choose(d, dir + "/g", 1);
    });
    d.step([&] {
        const std::string asis = bytes_of(dir + "/g.GPH");
        ASSERT_GT(asis.size(), 20u);
        EXPECT_EQ(static_cast<unsigned char>(asis[0]), 0x81);
        EXPECT_EQ(static_cast<unsigned char>(asis[1]), 0x84);
        EXPECT_EQ(asis.back(), '\x0f');
        EXPECT_EQ(d.keyio(), "");
        EXPECT_TRUE(pal_user_menu(win_state.frame, CMD_SAVEGRAPH));
    });
    d.step([&] { choose(d, dir + "/pic.png", 4); });
    d.step([&] {
        EXPECT_EQ(bytes_of(dir + "/pic.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(SaveGraph, FailuresAreTwoLineBoxesAndLeaveNoFile)
{
    zdriver d;
    const std::string dir = d.work_dir();
    struct row {
        std::string name;  // chosen
        int filter;
        std::string box;   // first line
        std::string file;  // the name in the box
    };
    const std::vector<row> rows = {
        {dir + "/nofolder/g", 4, "Path or file not found:", dir + "/nofolder/g.PNG"},
        {dir + "/nofolder/g.tif", 5, "Path or file not found:", dir + "/nofolder/g.tif"},
        {dir + "/full.gph", 1, "Insufficient disk space:", dir + "/full.gph"},
    };
    d.step([&] {
        ASSERT_EQ(::symlink("/dev/full", (dir + "/full.gph").c_str()), 0);
        draw(d);
    });
    for (const row& r : rows) {
        d.step([&] { EXPECT_TRUE(pal_user_menu(win_state.frame, CMD_SAVEGRAPH)); });
        d.step([&] { choose(d, r.name, r.filter); });
        d.step([&] {
            EXPECT_EQ(d.box_text(), r.box + "\r\n" + r.file);
            d.answer(IDOK);
        });
    }
    d.step([&] {
        EXPECT_FALSE(fs::exists(dir + "/nofolder"));
        // The short write erased what it made (here the link), never the device.
        EXPECT_FALSE(fs::is_symlink(dir + "/full.gph"));
        EXPECT_TRUE(fs::exists("/dev/full"));
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(SaveGraph, PostScriptFormsAreTypedCommands)
{
    struct row {
        int filter;
        const char* name;
        const char* typed;  // %s the folder
    };
    const row rows[] = {
        {6, "g", "graph export \"%s/g.PS\", as(ps) replace\r"},
        {7, "g.eps", "graph export \"%s/g.eps\", as(eps) preview(on) replace\r"},
        {8, "g", "graph export \"%s/g.EPS\", as(eps) preview(off) replace\r"},
    };
    for (const row& r : rows) {
        zdriver d;
        const std::string dir = d.work_dir();
        std::string want = r.typed;
        want.replace(want.find("%s"), 2, dir);
        d.step([&] { draw(d); });
        d.step([&] { d.submit("window stopbox note \"busy\""); });
        d.step([&] {
            EXPECT_TRUE(pal_user_menu(win_state.frame, CMD_SAVEGRAPH));
            d.keep_box();
        });
        d.step([&] { choose(d, dir + "/" + r.name, r.filter); });
        d.step([&] {
            EXPECT_EQ(d.keyio(), want);
            con_keyclear();
            d.answer(IDOK);
        });
        d.step([&] { d.submit("exit, clear"); });
        EXPECT_EQ(d.run(), 0);
    }
}

// In a folder open to all with the sticky bit, another user's links under
// the names of the three forms written here (as-is, PNG, TIFF) lead to
// private files of the user's: each save is refused with its box, the link
// stays and the file it leads to keeps its text.  Needs root (to make the
// links another user's).
TEST(SaveGraph, AnotherUsersLinkInASharedFolderIsNotWrittenThrough)
{
    const auto nobody = ztest::other_user_as_root();
    if (!nobody)
        GTEST_SKIP() << "needs root and the user nobody";
    zdriver d;
    const std::string dir = d.work_dir();
    const std::string shared = dir + "/shared";
    struct row {
        std::string chosen;  // the name typed
        int filter;
        std::string file;  // the name the form writes
    };
    const std::vector<row> rows = {
        {shared + "/g", 1, shared + "/g.GPH"},
        {shared + "/pic.png", 4, shared + "/pic.png"},
        {shared + "/pic.tif", 5, shared + "/pic.tif"},
    };
    d.step([&] {
        ASSERT_TRUE(ztest::make_shared_folder(shared));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string victim = dir + "/victim" + std::to_string(i);
            std::ofstream(victim) << "secret\n";
            ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
            ASSERT_EQ(::symlink(victim.c_str(), rows[i].file.c_str()), 0);
            ASSERT_TRUE(nobody->owns(rows[i].file));
        }
        draw(d);
    });
    for (const row& r : rows) {
        d.step([&] { EXPECT_TRUE(pal_user_menu(win_state.frame, CMD_SAVEGRAPH)); });
        d.step([&] { choose(d, r.chosen, r.filter); });
        d.step([&] {
            EXPECT_EQ(d.box_text(), "File is read only or is a directory:\r\n" + r.file) << r.file;
            d.answer(IDOK);
        });
    }
    d.step([&] {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(fs::is_symlink(rows[i].file)) << rows[i].file;
            EXPECT_EQ(bytes_of(dir + "/victim" + std::to_string(i)), "secret\n") << rows[i].file;
        }
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}
