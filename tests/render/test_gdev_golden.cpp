// Whole graphs drawn by the GDI device in the stroke font, compared pixel
// by pixel with golden surfaces kept in tests/render/golden (a palette and
// one character per pixel, so a difference can be read).  Each graph is
// drawn live and again by a replay of its recorded stream: both must give
// the golden surface.  The background, the corners of the plot box and the
// ends of lines are also asserted from the mapping worked in the test with
// the 32-bit rounding of the target arithmetic, so the goldens are anchored
// to numbers that do not come from the device.
//
// To write the goldens again (after a deliberate change of the drawing, and
// then read every picture before committing it): ZANTO_UPDATE_GOLDEN=1.
#include "gdev_fixture.h"
#include "golden_surface.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "zanto/render/gdi.h"
#include "zanto/render/gprefs.h"

using namespace gtest_gdev;
using raster::Color;

namespace {

// ((2 a b / c) + 1) / 2 in the 32-bit arithmetic of the target mapping.
int md(int a, int b, int c) { return ((2 * a * b / c) + 1) / 2; }

std::string golden_path(const char* name) { return std::string(GDEV_GOLDEN_DIR) + "/" + name + ".txt"; }

class GdevGoldenTest : public GdiDeviceTest {
protected:
    grec_prefs_t saved_prefs = grec_prefs;
    int saved_copycolor = settings.copycolor;

    void SetUp() override
    {
        GdiDeviceTest::SetUp();
        grec_devclear();
        grec_setrecord(true);
        grec_prefs.window.zantofonts = 1;
        grec_prefs.window.displaythick = 0;
        grec_prefs.exportp.zantofonts = 1;
        grec_prefs.exportp.resx = grec_prefs.exportp.resy = 40;
        grec_prefs.exportp.mag = grec_prefs.exportp.xmag = grec_prefs.exportp.ymag = 100;
        settings.copycolor = 0;
    }
    void TearDown() override
    {
        grec_prefs = saved_prefs;
        settings.copycolor = saved_copycolor;
        grwin_current->copying = 0;
        GdiDeviceTest::TearDown();
    }

    // The text registers and their change record.
    static void text_style(int grey, double size, int angle, int halign, int valign)
    {
        grec_textrgb(grey, grey, grey);
        grec_textsize(size);
        grec_textangle(angle);
        grec_texthalign(halign);
        grec_textvalign(valign);
        grec_textchange();
    }

    // A surface of w x h with the device over it, the target to be set at begin.
    struct Target {
        raster::Surface surface;
        gdev_rastercanvas canvas{surface};
        gdev_device dev;
        Target(int w, int h) : surface(w, h, 0x00FF00)
        {
            dev.graph = grwin_current;
            dev.canvas = &canvas;
            grwin_current->target = grwin_rect{0, 0, 0, 0};
        }
    };

    // Draws the graph live on a surface of w x h, then replays its stream on
    // another; both must equal the golden picture.
    template <typename Draw>
    raster::Surface check(const char* name, const char* comment, int w, int h, Draw draw)
    {
        grwin_graph* g = grwin_current;
        Target first(w, h);
        grec_devsetup(g);
        grec_devregister(gdev_callback, &first.dev);
        grec_devbegin();
        draw();
        EXPECT_EQ(grec_end() & 255, 1);
        grec_devend();
        grec_devclear();
        const raster::Surface& live = first.surface;

        Target second(w, h);
        EXPECT_EQ(grec_replay(g, &g->stream, gdev_callback, &second.dev, false), 1);
        EXPECT_TRUE(live.pixels() == second.surface.pixels()) << name << " replayed:\n"
                                                              << differences(second.surface, live);

        const std::string path = golden_path(name);
        if (std::getenv("ZANTO_UPDATE_GOLDEN")) {
            std::ofstream(path) << encode(live, comment);
            ADD_FAILURE() << "wrote " << path << "; read it before committing";
        }
        const raster::Surface want = decode(path);
        EXPECT_TRUE(live.pixels() == want.pixels()) << name << ":\n" << differences(live, want);
        return live;
    }
};

}  // namespace

// A scatter plot on a 160 x 120 window of a 4 x 3 inch graph begun as 32000
// x 32000 units, which the recorder makes 32000 x 24000 for its shape:
// devx(x) = md(x, 159, 32000), devy(y) = 120 - md(y, 119, 24000).
TEST_F(GdevGoldenTest, ScatterPlot)
{
    const int px[5] = {6000, 11000, 16000, 21000, 26000}, py[5] = {6000, 15000, 10500, 18000, 9000};
    const raster::Surface s =
        check("scatter", "a scatter plot: box, ticks, labels, a dashed line, markers, a bar", 160, 120, [&] {
            grec_begin(4, 3, 32000, 32000, 255, 255, 255, 0, 1);
            grec_linergb(0, 0, 0);
            grec_linewidth(0);
            grec_penchange();
            shade(0, 0, 0, 100, 99);
            grec_rect(4000, 3000, 30000, 21000);  // the plot box, not filled
            shade(0, 128, 0, 100, 3);
            grec_rect(27000, 3000, 29000, 7500);  // a bar in pattern 3
            for (int x : {4000, 17000, 30000})
                grec_line(x, 3000, x, 2200);  // ticks below the box
            text_style(0, 14, 0, 1, 0);
            grec_text(4000, 2000, "0");
            grec_text(17000, 2000, "5");
            grec_text(30000, 2000, "10");
            text_style(0, 20, 0, 1, 3);
            grec_text(17000, 21600, "Zanto");  // the title above the box
            text_style(0, 14, 900, 1, 1);
            grec_text(2000, 12000, "y");  // the axis title, reading upwards
            int dash[GREC_DASHLEN];
            gdi_dashparse(dash, "_");
            grec_linedash(dash);
            grec_linergb(0, 0, 255);
            grec_penchange();
            grec_moveto(px[0], py[0]);
            for (int i = 1; i < 5; ++i)
                grec_lineto(px[i], py[i]);  // dashed through the points
            gdi_dashparse(dash, "l");
            grec_linedash(dash);
            grec_linergb(0, 0, 0);
            grec_penchange();
            shade(255, 0, 0, 100, 9);
            grec_symbolsize(800);
            const int symbols[5] = {1, 2, 9, 8, 10};
            for (int i = 0; i < 5; ++i) {
                grec_symbol(symbols[i]);
                grec_point(px[i], py[i]);
            }
        });
    auto dx = [](int x) { return md(x, 159, 32000); };
    auto dy = [](int y) { return 120 - md(y, 119, 24000); };
    EXPECT_EQ(grec_state.height, 24000);
    // The background, widened beyond the window.
    EXPECT_EQ(s.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(s.at(159, 119), 0xFFFFFFu);
    // The box (20, 16)-(149, 105): its pen lies inside the right and bottom edges.
    EXPECT_EQ(dx(4000), 20);
    EXPECT_EQ(dx(30000), 149);
    EXPECT_EQ(dy(21000), 16);
    EXPECT_EQ(dy(3000), 105);
    EXPECT_EQ(s.at(dx(4000), dy(21000)), 0x000000u);
    EXPECT_EQ(s.at(dx(30000) - 1, dy(21000)), 0x000000u);
    EXPECT_EQ(s.at(dx(4000), dy(3000) - 1), 0x000000u);
    EXPECT_EQ(s.at(dx(30000) - 1, dy(3000) - 1), 0x000000u);
    EXPECT_EQ(s.at(dx(30000), dy(21000)), 0xFFFFFFu);
    EXPECT_EQ(s.at(dx(4000) - 1, dy(21000) - 1), 0xFFFFFFu);
    // A tick runs from the box's bottom edge down, its end pixel left out.
    EXPECT_EQ(s.at(dx(17000), dy(2200) - 1), 0x000000u);
    EXPECT_EQ(s.at(dx(17000), dy(2200)), 0xFFFFFFu);
    // The dashed line starts with a dash at the first point (under its marker's fill: red).
    EXPECT_EQ(s.at(dx(px[0]), dy(py[0])), 0xFF0000u);
}

// A pie chart of a dark scheme copied at 40 units per inch (2 x 2 inches:
// the target 80 x 80) in the Automatic colour mode: the black background
// and the white pen and text come out inverted, the slices as gray levels
// (red: mean 85, inverted 170; yellow 170 -> 85; gray 40 -> 215).
TEST_F(GdevGoldenTest, PieOfADarkSchemeCopiedInverted)
{
    grwin_current->copying = 1;
    settings.curscm = "s1";
    grec_hooks.cls_strbyname = [](const char*) -> const char* { return "0"; };
    const raster::Surface s = check("pie", "a pie of a dark scheme, copied in the Automatic colour mode", 80, 80, [&] {
        grec_begin(2, 2, 32000, 32000, 0, 0, 0, 0, 2);
        grec_linergb(255, 255, 255);
        grec_linewidth(0);
        grec_penchange();
        const struct {
            int r, g, b;
            double a1, a2;
        } slices[] = {{255, 0, 0, 0, 120}, {255, 255, 0, 120, 250}, {40, 40, 40, 250, 360}};
        for (const auto& sl : slices) {
            shade(sl.r, sl.g, sl.b, 100, 9);
            grec_pie(16000, 15000, 12000, sl.a1, sl.a2);
        }
        text_style(255, 14, 0, 1, 3);
        grec_text(16000, 28000, "Pie");
    });
    EXPECT_EQ(grwin_current->target.right, 80);
    EXPECT_EQ(grwin_current->target.bottom, 80);
    auto dx = [](int x) { return md(x, 79, 32000); };
    auto dy = [](int y) { return 80 - md(y, 79, 32000); };
    EXPECT_EQ(s.at(0, 0), 0xFFFFFFu);
    // The centre (40, 43) and the radius md(12000, 79, 32000) = 30: a point
    // inside each slice, half the radius out along its middle angle.
    const int cx = dx(16000), cy = dy(15000), r = md(12000, 79, 32000);
    EXPECT_EQ(cx, 40);
    EXPECT_EQ(cy, 43);
    EXPECT_EQ(r, 30);
    auto inside = [&](double deg) {
        const double a = deg * M_PI / 180;
        return s.at(cx + static_cast<int>(std::lround(r / 2.0 * std::cos(a))),
                    cy - static_cast<int>(std::lround(r / 2.0 * std::sin(a))));
    };
    EXPECT_EQ(inside(60), 0xAAAAAAu);
    EXPECT_EQ(inside(185), 0x555555u);
    EXPECT_EQ(inside(305), 0xD7D7D7u);
    // The disc's outline: the pen (white, inverted to black) at the top of its box.
    EXPECT_EQ(s.at(cx, cy - r), 0x000000u);
}
