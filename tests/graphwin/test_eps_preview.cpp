// The EPS preview: an EPS file of the current graph rebuilt as a DOS EPS
// binary with a TIFF picture of the Graph window, run headlessly through
// the test driver; the header is read against the two files' sizes, the
// TIFF is cut out and checked by tiffinfo, and ghostscript renders the
// whole file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/failing_alloc.h"
#include "support/zdriver.h"
#include "zanto/core/fileio.h"
#include "zanto/frontend/frontend.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/render/grec.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/render/psw.h"

namespace {

struct result {
    int status;
    std::string out;
};

result run(const std::string& cmd)
{
    result r{-1, {}};
    if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        r.status = ::pclose(p);
    }
    return r;
}

std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::uint32_t le32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

std::set<std::string> files_in(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

// A 6 x 4 inch graph with a filled box.
const char* const GRAPH = "gdi init 6 4 255 255 255\n"
                          "gdi linergb = 0 0 0\n"
                          "gdi penchange\n"
                          "gdi line 1000 1000 30000 20000\n"
                          "gdi shadergb = 0 0 255\n"
                          "gdi shadepattern = pattern10\n"
                          "gdi shadechange\n"
                          "gdi rectangle 5000 5000 15000 15000\n"
                          "gdi end\n";

// The first step of a test: the graph drawn in its window.
void draw_graph(zdriver& d)
{
    d.step([&] {
        win_setplacement(5, 1, 10, 10, 450, 300);
        std::ofstream(d.work_dir() + "/g.do") << GRAPH;
        d.submit("do g.do");
    });
}

// The graph exported as a plain EPS file; the context, its preview off
// (null when the export failed).
psw_ctx* plain_eps(grwin_graph* g, const std::string& eps)
{
    psw_ctx* c = psw_context(true);
    psw_loadprefs(c);
    c->preview = 0;
    return psw_export(c, g, &g->stream, eps.c_str(), FIO_REPLACE) == 0 ? c : nullptr;
}

}  // namespace

TEST(EpsPreview, DosEpsBinaryWithTheWindowsPicture)
{
    zdriver d;
    draw_graph(d);
    d.step([&] {
        grwin_graph* g = grwin_current;
        ASSERT_TRUE(g->complete);
        const std::string eps = d.work_dir() + "/g.eps";
        psw_ctx* c = plain_eps(g, eps);
        ASSERT_NE(c, nullptr);
        const std::string plain = slurp(eps);
        // Preview off: nothing happens.
        EXPECT_EQ(psw_preview(g, c, eps.c_str()), 691);
        EXPECT_EQ(slurp(eps), plain);

        c->preview = 1;
        const std::set<std::string> before = files_in(paths_state.tmpdir), here = files_in(d.work_dir());
        ASSERT_EQ(psw_preview(g, c, eps.c_str()), 0);
        EXPECT_EQ(files_in(paths_state.tmpdir), before) << "the TIFF file is gone";
        EXPECT_EQ(files_in(d.work_dir()), here) << "the combined file is gone";
        const std::string all = slurp(eps);
        ASSERT_GT(all.size(), 32 + plain.size());
        EXPECT_EQ(all.substr(0, 4), "\xC5\xD0\xD3\xC6");
        EXPECT_EQ(le32(all, 4), 32u);
        EXPECT_EQ(le32(all, 8), plain.size());
        EXPECT_EQ(le32(all, 12), 0u);
        EXPECT_EQ(le32(all, 16), 0u);
        EXPECT_EQ(le32(all, 20), 32 + plain.size());
        EXPECT_EQ(le32(all, 24), all.size() - 32 - plain.size());
        EXPECT_EQ(all.substr(28, 4), std::string("\xFF\xFF\x00\x00", 4));
        EXPECT_EQ(all.substr(32, plain.size()), plain);

        const result f = run("file -b '" + eps + "'");
        EXPECT_NE(f.out.find("DOS EPS Binary File"), std::string::npos) << f.out;
        const std::string tif = d.work_dir() + "/cut.tif";
        std::ofstream(tif, std::ios::binary) << all.substr(32 + plain.size());
        const result ti = run("tiffinfo -D '" + tif + "'");
        EXPECT_EQ(ti.status, 0) << ti.out;
        EXPECT_NE(ti.out.find("Image Width: 432 Image Length: 288"), std::string::npos) << ti.out;
        std::remove(tif.c_str());
        const result gs = run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + eps + "'");
        EXPECT_EQ(gs.status, 0) << gs.out;
        EXPECT_EQ(gs.out.find("Error"), std::string::npos) << gs.out;

        // A TIFF writer failure (no window to take a picture of) leaves the
        // plain EPS file and no temporary file.
        ASSERT_EQ(psw_export(c, g, &g->stream, eps.c_str(), FIO_REPLACE), 0);
        grwin_destroy();
        EXPECT_EQ(psw_preview(g, c, eps.c_str()), 691);
        EXPECT_EQ(slurp(eps), plain);
        EXPECT_EQ(files_in(paths_state.tmpdir), before);
        EXPECT_EQ(files_in(d.work_dir()), here);
        std::remove(eps.c_str());
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

// The preview added to an EPS file: whichever allocation fails, the file is
// the plain EPS file or the whole file with its preview, and no temporary
// (beside it or in the temporary folder) or open descriptor is left.
TEST(EpsPreview, PreviewThatFailsHalfWayLeavesNothingBehind)
{
    zdriver d;
    draw_graph(d);
    d.step([&] {
        grwin_graph* g = grwin_current;
        ASSERT_TRUE(g->complete);
        const std::string folder = d.work_dir() + "/out", eps = folder + "/g.eps";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        psw_ctx* c = plain_eps(g, eps);
        ASSERT_NE(c, nullptr);
        const std::string plain = slurp(eps);
        c->preview = 1;
        const std::set<std::string> temps = files_in(paths_state.tmpdir);
        const int descriptors = ztest::open_descriptors();
        const long failed = ztest::walk_failing_allocations(
            [&] { return psw_preview(g, c, eps.c_str()); },
            [&](long k) {
                EXPECT_EQ(ztest::folder_entries(folder), std::vector<std::string>{"g.eps"}) << "allocation " << k;
                EXPECT_EQ(files_in(paths_state.tmpdir), temps) << "allocation " << k;
                EXPECT_EQ(ztest::open_descriptors(), descriptors) << "allocation " << k;
                const std::string now = slurp(eps);
                EXPECT_TRUE(now == plain || (now.size() > 32 + plain.size() && now.substr(0, 4) == "\xC5\xD0\xD3\xC6" &&
                                             now.substr(32, plain.size()) == plain))
                    << "allocation " << k;
                std::ofstream(eps, std::ios::binary | std::ios::trunc) << plain;
            });
        EXPECT_GT(failed, 0);
    });
    // The picture's writer says so in a box when its memory runs out: each
    // box is an idle point of the walk, where the next step answers it and
    // leaves one more step for the next box; at the prompt that step ends
    // the run.
    std::function<void()> answer_boxes = [&] {
        if (d.box() != nullptr) {
            d.answer(IDOK);
            d.step(answer_boxes);
        } else {
            d.submit("exit, clear");
        }
    };
    d.step(answer_boxes);
    d.run();
}
