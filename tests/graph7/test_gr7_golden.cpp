// One graph of each version-7 style on a small fixture, recorded by the
// style and replayed by the GDI device in the stroke font onto a raster
// surface, compared pixel by pixel with its golden picture in
// tests/graph7/golden.  The numbers the pictures show are checked elsewhere
// (tests/do/graph7: the transcripts and graph7_styles.py); these keep the
// whole drawing from changing unnoticed.
//
// To write the goldens again (after a deliberate change of the drawing, and
// then read every picture before committing it): ZANTO_UPDATE_GOLDEN=1.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "graph7/graph7_fixture.h"
#include "render/golden_surface.h"
#include "zanto/render/gdev.h"
#include "zanto/render/gprefs.h"
#include "zanto/raster/raster.h"

namespace {

// The folder comes from the build: the compiler may see this file under a
// path relative to the build folder, which the test, run elsewhere, could
// not follow.
std::string golden_path(const std::string& name) { return std::string(GR7_GOLDEN_DIR) + "/" + name + ".txt"; }

class Gr7GoldenTest : public g7test::Graph7Test {
protected:
    grec_prefs_t saved_prefs = grec_prefs;
    int saved_copycolor = settings.copycolor;
    bool saved_graphics = settings.graphics;

    void SetUp() override
    {
        Graph7Test::SetUp();
        settings.graphics = true;
        settings.copycolor = 0;
        grec_prefs.window.zantofonts = 1;
        grec_prefs.window.displaythick = 0;
        grwin_current->printing = grwin_current->copying = 0;
        grwin_current->outset.colormode = GDEV_AUTOMATIC;
        grwin_current->outset.usegphsize = 1;
        for (int& m : grwin_current->outset.symmag)
            m = 100;
        grwin_current->outset.thick = 0;
        gr7_cmd = gr7_cmdstate_t{};
    }
    void TearDown() override
    {
        grec_prefs = saved_prefs;
        settings.copycolor = saved_copycolor;
        settings.graphics = saved_graphics;
        ds_empty(true);
        Graph7Test::TearDown();
    }

    // Runs a style over the first nvars variables with the options text and
    // compares the replayed recording with the golden picture.
    void check(const std::string& name, int nvars, const char* opts, int (*style)())
    {
        const int scratch1 = var_addtemp(DS_LONG, true), scratch2 = var_addtemp(DS_LONG, true);
        ASSERT_GT(scratch1, 0);
        ASSERT_GT(scratch2, 0);
        gr7_cmd.scratch1 = scratch1;
        gr7_cmd.scratch2 = scratch2;
        options(opts);
        for (int v = 0; v < nvars; ++v)
            ds_vartab.vl_vr[v] = v + 1;
        prs_cmd.vl_count = nvars;
        prs_cmd.in_first = gr7_cmd.obsfirst = 1;
        prs_cmd.in_last = gr7_cmd.obslast = ds_obsarea.nobs;
        prs_cmd.if_given = 0;
        ASSERT_EQ(style(), 0) << name;

        raster::Surface surface(200, 134, 0x00FF00);
        gdev_rastercanvas canvas(surface);
        gdev_device dev;
        dev.graph = grwin_current;
        dev.canvas = &canvas;
        grwin_current->target = grwin_rect{0, 0, 0, 0};
        ASSERT_EQ(grec_replay(grwin_current, &grwin_current->stream, gdev_callback, &dev, false), 1) << name;

        const std::string path = golden_path(name);
        if (std::getenv("ZANTO_UPDATE_GOLDEN")) {
            std::ofstream(path) << gtest_gdev::encode(surface, "graph7 " + name);
            ADD_FAILURE() << "wrote " << path << "; read it before committing";
        }
        const raster::Surface want = gtest_gdev::decode(path);
        EXPECT_TRUE(surface.pixels() == want.pixels()) << name << ":\n" << gtest_gdev::differences(surface, want);
    }
};

TEST_F(Gr7GoldenTest, Histogram)
{
    dataset({{1, 2, 2, 3, 3, 3, 4, 4, 5}});
    check("histogram", 1, "normal bin(5)", gr7_style_histogram);
}

TEST_F(Gr7GoldenTest, Bar)
{
    dataset({{1, 2, 3, 4, 5, 6}, {3, 1, -2, 2, 4, 1}, {1, 1, 2, 2, 3, 3}});
    check("bar", 2, "by(v3)", gr7_style_bar);
}

TEST_F(Gr7GoldenTest, Box)
{
    dataset({{1, 2, 3, 4, 9, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}});
    check("box", 1, "by(v2)", gr7_style_box);
}

TEST_F(Gr7GoldenTest, Oneway)
{
    dataset({{1, 2, 2, 3, 5, 8}, {4, 3, 5, 6, 6, 7}});
    check("oneway", 2, "box", gr7_style_oneway);
}

TEST_F(Gr7GoldenTest, Matrix)
{
    dataset({{1, 2, 3, 4}, {2, 1, 4, 3}, {10, 30, 20, 40}});
    check("matrix", 3, "", gr7_style_matrix);
}

TEST_F(Gr7GoldenTest, Pie)
{
    dataset({{1, 2}, {1, 0}, {2, 2}});
    check("pie", 3, "", gr7_style_pie);
}

TEST_F(Gr7GoldenTest, Star)
{
    dataset({{1, 2, 3, 4}, {4, 2, 3, 1}, {2, 2, 4, 1}});
    check("star", 3, "", gr7_style_star);
}

}  // namespace
