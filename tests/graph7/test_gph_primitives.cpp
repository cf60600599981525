// The old-graph primitives as the record walker reads what they recorded:
// the mapping of rows and columns (1% margins), pie angles, shadings,
// nesting of open and close, and the measure of texts.
#include <cmath>

#include "graph7/graph7_fixture.h"
#include "zanto/render/gdi.h"

namespace {

using g7test::Graph7Test;

// The walker's lines of one opcode (its arguments), in order.
std::vector<std::string> records(const std::vector<std::string>& lines, const std::string& opcode)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(opcode + " ", 0) == 0)
            out.push_back(l.substr(opcode.size() + 1));
    return out;
}

int count(const std::vector<std::string>& lines, const std::string& line)
{
    int n = 0;
    for (const std::string& l : lines)
        n += l == line;
    return n;
}

TEST_F(Graph7Test, RowsAndColumnsMapWithOnePercentMargins)
{
    bool wasopen = true;
    grec_gphopen(wasopen, 6, 4, 0);
    EXPECT_FALSE(wasopen);
    const double W = grec_state.width, H = grec_state.height;
    EXPECT_NEAR(gdi_ypos(0), H / 1.01, 1e-9);
    EXPECT_NEAR(gdi_ypos(GR7_ROWS), 0, 1e-9);
    EXPECT_NEAR(gdi_xpos(0), W * 320 / 32640, 1e-9);
    EXPECT_NEAR(gdi_xpos(GR7_COLS), W * 32320 / 32640, 1e-9);
    grec_gphline(0, 0, GR7_ROWS, GR7_COLS);
    grec_gphclose(false);
    const auto lines = walk_current();
    const auto l = records(lines, "48");
    ASSERT_EQ(l.size(), 1u);
    char want[80];
    std::snprintf(want, sizeof want, "%d %d %d %d", gdi_unit(W * 320 / 32640), gdi_unit(H / 1.01),
                  gdi_unit(W * 32320 / 32640), 0);
    EXPECT_EQ(l[0], want);
    // The registers follow the begin sequence in the order xalpha, xbeta, yalpha, ybeta.
    const auto a = records(lines, "148");
    std::vector<std::string> regs;
    for (const auto& s : a)
        if (s.rfind("16 ", 0) == 0 || s.rfind("17 ", 0) == 0 || s.rfind("18 ", 0) == 0 || s.rfind("19 ", 0) == 0)
            regs.push_back(s.substr(0, 2));
    ASSERT_GE(regs.size(), 8u);
    EXPECT_EQ(regs[4], "16");
    EXPECT_EQ(regs[5], "17");
    EXPECT_EQ(regs[6], "18");
    EXPECT_EQ(regs[7], "19");
}

TEST_F(Graph7Test, PieAnglesShadingsAndNesting)
{
    bool outer = false, inner = false;
    grec_gphopen(outer, 6, 4, 0);
    grec_gphopen(inner, 6, 4, 0);  // a style calling another: nothing new
    EXPECT_TRUE(inner);
    grec_gphpie(10000, 16000, 3000, 0, 8192, 1);
    grec_gphbox(100, 100, 200, 200, 2);
    EXPECT_EQ(grec_state.fillpattern, 2);
    grec_gphbox(100, 100, 200, 300, 5);  // shading 5 keeps it
    EXPECT_EQ(grec_state.fillpattern, 2);
    grec_gphbox(100, 100, 100, 300, 0);  // no height: no rectangle
    grec_gphclose(inner);
    EXPECT_TRUE(gph_state.open);
    grec_gphclose(outer);
    EXPECT_FALSE(gph_state.open);
    const auto lines = walk_current();
    EXPECT_EQ(records(lines, "129").size(), 1u);  // one graph
    ASSERT_EQ(lines.back(), "15");
    const auto pies = records(lines, "151");
    ASSERT_EQ(pies.size(), 1u);
    double a1 = 0, a2 = 0;
    int x = 0, y = 0, r = 0;
    ASSERT_EQ(std::sscanf(pies[0].c_str(), "%d %d %d %lf %lf", &x, &y, &r, &a1, &a2), 5);
    EXPECT_NEAR(a1, 359.997, 1e-3);
    EXPECT_DOUBLE_EQ(a1, (32767.0 - 8192) * 360 / 32767 + 90);
    EXPECT_DOUBLE_EQ(a2, 450);
    EXPECT_EQ(records(lines, "51").size(), 2u);
    EXPECT_EQ(count(lines, "148 8 1"), 1);  // the pie's shading 1
    EXPECT_EQ(count(lines, "148 8 2"), 1);  // one record: shading 5 recorded none
}

TEST_F(Graph7Test, ShadingsMapToPatterns)
{
    const int want[] = {0, 1, 2, 8, 9, -1, -1};
    for (int s = 0; s < 7; ++s)
        EXPECT_EQ(grec_gphpattern(s - (s == 6 ? 7 : 0)), want[s]) << s;
}

TEST_F(Graph7Test, TextsMeasureByTheStrokeFont)
{
    grec_gphfont(923, 444);
    const int blank = grec_gphtextwidth(" ", false);
    EXPECT_GT(blank, 0);
    EXPECT_EQ(grec_gphtextwidth("\xC8", false), blank);  // code 200 counts as a blank
    EXPECT_EQ(grec_gphtextwidth("\x07", false), blank);
    EXPECT_LT(grec_gphtextwidth("!", false), blank);  // "!" is narrow
    EXPECT_EQ(grec_gphtextwidth("  ", false), 2 * blank);
    // The spacing between characters: 23063 / 923 = 24 rows at most 30: 55;
    // 32000 / 444 = 72 across, scaled by 72/100 to 52: 200 - 4331 / 52 = 117, x 0.9.
    EXPECT_EQ(grec_gphcharspace(true), 55);
    EXPECT_EQ(grec_gphcharspace(false), 105);
}

TEST_F(Graph7Test, TextsRecordSizeAngleAndAlignment)
{
    bool wasopen = false;
    grec_gphopen(wasopen, 6, 4, 0);
    grec_gphfont(923, 444);
    grec_gphtext("a", 1000, 2000, 0, 1);
    EXPECT_EQ(grec_state.halign, 2);
    EXPECT_EQ(grec_state.valign, 2);
    EXPECT_EQ(grec_state.textangle, 0);
    EXPECT_NEAR(grec_state.textsize, 923 * 1.2 * 4 * 72 / 23063.0, 1e-9);
    grec_gphtext("b", 1000, 2000, 1, -1);
    EXPECT_EQ(grec_state.halign, 0);
    EXPECT_EQ(grec_state.textangle, 900);
    EXPECT_NEAR(grec_state.textsize, 444 * 1.2 * 4 * 72 / 23063.0, 1e-9);
    grec_gphclose(false);
    const auto t = records(walk_current(), "150");
    ASSERT_EQ(t.size(), 2u);
}

}  // namespace

#include "zanto/render/gdev.h"
#include "zanto/raster/raster.h"
#include "zanto/platform/settings.h"

namespace {

// A picture: the graph object's device (the Graph window's GDI device)
// paints the recorded primitives onto an off-screen surface standing in for
// the window's bitmap.  A box over the whole old-graph space in the solid
// shading 4 leaves the 1% margins at the left, right and top in the
// background colour, and none at the bottom.
gdev_canvas* picture_canvas = nullptr;

TEST_F(Graph7Test, PictureKeepsTheMarginsClear)
{
    const bool graphics = settings.graphics;
    settings.graphics = true;
    raster::Surface surface(600, 400, 0x123456);
    gdev_rastercanvas canvas(surface);
    picture_canvas = &canvas;
    grec_hooks.win_canvas = [](grwin_graph*) { return picture_canvas; };
    bool wasopen = false;
    grec_gphopen(wasopen, 6, 4, 0);
    grec_gphpen(2);
    grec_gphbox(0, 0, GR7_ROWS, GR7_COLS, 4);
    grec_gphclose(false);
    settings.graphics = graphics;
    grec_hooks.win_canvas = nullptr;
    auto color = [](int pen) {
        const gdev_pen& p = grwin_current->outset.pens[pen];
        return raster::rgb(p.red, p.green, p.blue);
    };
    ASSERT_NE(color(0), color(2));
    EXPECT_EQ(surface.at(300, 200), color(2));
    EXPECT_EQ(surface.at(300, 398), color(2));  // no margin below row 23063
    EXPECT_EQ(surface.at(1, 200), color(0));    // 1% at the left: 6 pixels
    EXPECT_EQ(surface.at(598, 200), color(0));  // and at the right
    EXPECT_EQ(surface.at(300, 1), color(0));    // 1% above row 0: 4 pixels
    EXPECT_EQ(surface.at(12, 200), color(2));
}

}  // namespace
