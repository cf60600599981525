// The GDI device's dashed lines, stroke-font texts, observation opcodes,
// print logo and the graph object's own device, on tiny raster surfaces
// (16 x 12 pixels under a graph of 1500 x 1100 units: devx(x) = x / 100 and
// devy(y) = 12 - y / 100, both rounded) or on a canvas that lists the calls.
#include "gdev_fixture.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "zanto/platform/break.h"
#include "zanto/core/values.h"
#include "zanto/render/gdi.h"
#include "zanto/render/strokefont.h"

using namespace gtest_gdev;
using raster::Color;

namespace {

class GdevDrawTest : public GdiDeviceTest {
protected:
    void SetUp() override
    {
        GdiDeviceTest::SetUp();
        grwin_current->outset.strokefont = 1;
    }
    void dash(std::initializer_list<int> d)
    {
        int rec[GREC_DASHLEN] = {};
        int i = 0;
        for (int v : d)
            rec[i++] = v;
        grec_linedash(rec);
        grec_penchange();
    }
};

}  // namespace

// A dash of 13000 and a gap of 13000 dash units: 300 graph units each on a
// graph whose longer side (1500 units) spans the 65000 units of dash space.
TEST_F(GdevDrawTest, DashedLinesKeepTheirPhaseAlongAPolyline)
{
    begin();
    dash({3, 0, 13000, 26000, 0});
    grec_line(0, 600, 1500, 600);  // one line: 0-300, 600-900, 1200-1500
    grec_moveto(0, 300);           // the same line in two pieces: the phase goes on
    grec_lineto(200, 300);
    grec_lineto(1500, 300);
    grec_moveto(0, 900);  // a move starts the pattern again
    grec_lineto(400, 900);
    grec_moveto(900, 900);
    grec_lineto(1500, 900);
    dash({0});
    grec_line(0, 1100, 1500, 1100);  // solid again
    EXPECT_EQ(picture(surface), rows({
                                    "................",
                                    "###############.",
                                    "................",
                                    "###......###....",
                                    "................",
                                    "................",
                                    "###...###...###.",
                                    "................",
                                    "................",
                                    "###...###...###.",
                                    "................",
                                    "................",
                                }));
}

// "H" in the stroke font at 30 points on a graph 1100 units and 1 inch
// high: cell round(30 * 1100 * 200 / (72 * 255)) = 359, advance
// round(359 * 29 / 57) = 183; the strokes (0,282)-(0,0)-(0,146)-(183,146)
// and (183,282)-(183,0) from the baseline point (500, 300) land on columns
// 5 and 7 and rows 6 to 9.  The text is red, solid although the pen is
// dashed, and the black dashed pen is back for the line after it.
TEST_F(GdevDrawTest, StrokeFontTextsDrawInTheTextColour)
{
    begin();
    dash({3, 0, 13000, 26000, 0});
    grec_textrgb(255, 0, 0);
    grec_textsize(30);
    grec_textvalign(2);
    grec_textchange();
    EXPECT_EQ(grec_font.cell, 359);
    grec_text(500, 300, "H");
    grec_line(0, 1100, 1500, 1100);
    EXPECT_EQ(picture(surface), rows({
                                    "................",
                                    "###...###...###.",
                                    "................",
                                    "................",
                                    "................",
                                    "................",
                                    ".....o.o........",
                                    ".....o.o........",
                                    ".....ooo........",
                                    ".....o..........",
                                    "................",
                                    "................",
                                }));
    // The point registers that the font's moves and lines used are the
    // record's again, and the current point is the text's.
    EXPECT_EQ(grec_args.x1, 0);
    EXPECT_EQ(grec_args.y2, 1100);
}

// On a graph of 15 x 11 units a unit is a pixel (devx(x) = x, devy(y) =
// 12 - y), so graph coordinates of +-20000 are far outside the surface:
// the line y = x + 6 crosses it from (0, 6) to (6, 0) and nothing else is
// written.
TEST_F(GdevDrawTest, LinesFromFarOutsideTheSurface)
{
    grec_begin(1, 1, 15, 11, 255, 255, 255, 0, 1);
    grec_linergb(0, 0, 0);
    grec_linewidth(0);
    grec_penchange();
    grec_line(-20000, -19994, 20000, 20006);
    grec_line(-32768, 2, 32767, 2);
    EXPECT_EQ(picture(surface), rows({
                                    "......#.........",
                                    ".....#..........",
                                    "....#...........",
                                    "...#............",
                                    "..#.............",
                                    ".#..............",
                                    "#...............",
                                    "................",
                                    "................",
                                    "................",
                                    "################",
                                    "................",
                                }));
}

namespace {

// A canvas that lists what it is asked to draw.
class ListingCanvas : public gdev_canvas {
public:
    std::vector<std::string> calls;
    int ticks = 0;
    int width() const override { return 16; }
    int height() const override { return 12; }
    void pixel(int x, int y, Color) override { add("pixel", {x, y}); }
    void line(const raster::Pen&, int x1, int y1, int x2, int y2) override { add("line", {x1, y1, x2, y2}); }
    void rect(const raster::Pen&, const raster::Brush&, int l, int t, int r, int b) override
    {
        add("rect", {l, t, r, b});
    }
    void ellipse(const raster::Pen&, const raster::Brush&, int l, int t, int r, int b) override
    {
        add("ellipse", {l, t, r, b});
    }
    void pie(const raster::Pen&, const raster::Brush&, int, int, int, int, raster::Point, raster::Point) override
    {
        add("pie", {});
    }
    void path(const raster::Pen&, const raster::Brush&, const std::vector<raster::Point>&,
              const std::vector<int>&) override
    {
        add("path", {});
    }
    void bits(int, int, int, int, const std::uint8_t*, int, Color) override { add("glyph", {}); }
    void start() override { add("start", {}); }
    void tick() override { ++ticks; }
    void update() override { add("update", {}); }
    void finish() override { add("finish", {}); }

private:
    void add(const char* what, std::initializer_list<int> v)
    {
        std::ostringstream o;
        o << what;
        for (int x : v)
            o << ' ' << x;
        calls.push_back(o.str());
    }
};

// Serset 7: x, y, a label value, a string and a weight over four
// observations (the second has y missing).
struct FakeSerset {
    static inline int current = 3;
    static inline std::vector<std::string> members;
    static constexpr double miss = DS_MISSING;
    static double value(int v, int i)
    {
        static const double cols[5][4] = {{1, 3, 5, 7}, {2, miss, 6, 8}, {3, 1, -3, 0}, {0, 0, 0, 0}, {4, 1, -1, miss}};
        return v >= 0 && v < 5 && i >= 0 && i < 4 ? cols[v][i] : miss;
    }
    static void install()
    {
        current = 3;
        members.clear();
        grec_hooks.ser_curid = [] { return current; };
        grec_hooks.ser_setcurrent = [](int n) {
            if (n != 7)
                return true;
            current = 7;
            return false;
        };
        grec_hooks.ser_select = [](int n) { current = n; };
        grec_hooks.ser_nobs = [] { return 4; };
        grec_hooks.ser_vartype = [](int v) { return v == 3 ? 5 : v >= 0 && v < 5 ? 255 : 0; };
        grec_hooks.ser_varmin = [](int v) {
            double m = miss;
            for (int i = 0; i < 4; ++i)
                m = std::min(m, value(v, i));
            return m;
        };
        grec_hooks.ser_varmax = [](int v) {
            double m = -miss;
            for (int i = 0; i < 4; ++i)
                if (value(v, i) < miss)
                    m = std::max(m, value(v, i));
            return m;
        };
        grec_hooks.ser_getnum = [](int v, int i) { return value(v, i); };
        grec_hooks.ser_getstr = [](int, int i, char* buf) {
            std::snprintf(buf, 8, "%s", i % 2 ? "ab" : "c d");
            return buf;
        };
        grec_hooks.cls_memberstr = [](unsigned object, const char* member) -> const char* {
            members.push_back(std::to_string(object) + ' ' + member);
            const std::string m = member;
            return m == "__D_3" ? "three" : m == "__D_1" ? "" : m == "__D_N3" ? "minus 3" : nullptr;
        };
    }
};

class GdevPlotTest : public GdiDeviceTest {
protected:
    ListingCanvas listing;
    void SetUp() override
    {
        GdiDeviceTest::SetUp();
        dev.canvas = &listing;
        grwin_current->outset.strokefont = 0;
        FakeSerset::install();
        begin();
        listing.calls.clear();
        grec_xbeta(100);
        grec_ybeta(100);
    }
    std::vector<std::string> plot(int code, int xvar = 0, int yvar = 1, int serset = 7)
    {
        listing.calls.clear();
        grec_args.serset = serset;
        grec_args.xvar = xvar;
        grec_args.yvar = yvar;
        grec_apply(code);
        EXPECT_EQ(FakeSerset::current, 3) << "the current serset is kept";
        return listing.calls;
    }
    using list = std::vector<std::string>;
};

}  // namespace

// Observations at (100 x, 100 y) graph units: (1, 2) -> pixel (1, 10),
// (5, 6) -> (5, 6), (7, 8) -> (7, 4); the second, with y missing, is passed over.
TEST_F(GdevPlotTest, ScatterAndPointCloudMarkEveryObservation)
{
    grec_symbol(0);
    EXPECT_EQ(plot(GREC_SCATTER), (list{"pixel 1 10", "pixel 5 6", "pixel 7 4"}));
    // The point cloud maps y from its range 2-8 onto 0-1000 vertically and
    // x from 1-7 onto 0-1200: (0, 0), (800, 666), (1200, 1000).
    grec_args.box[0] = 0;
    grec_args.box[1] = 0;
    grec_args.box[2] = 1000;
    grec_args.box[3] = 1200;
    EXPECT_EQ(plot(GREC_POINTCLOUD, 1, 0), (list{"pixel 0 12", "pixel 8 5", "pixel 12 2"}));
    // A serset that cannot be made current draws nothing.
    EXPECT_EQ(plot(GREC_SCATTER, 0, 1, 9), list{});
}

TEST_F(GdevPlotTest, ScatterLinesBreakAtMissingValuesAndFollowTheConnectType)
{
    struct Case {
        int connect, missing;
        list calls;
    } cases[] = {
        {1, 0, {"line 5 6 7 4"}},                                                     // the gap breaks the line
        {1, 1, {"line 1 10 5 6", "line 5 6 7 4"}},                                    // ... or is passed over
        {2, 1, {"line 1 10 5 10", "line 5 10 5 6", "line 5 6 7 6", "line 7 6 7 4"}},  // stairstep
        {3, 1, {"line 1 10 1 6", "line 1 6 5 6", "line 5 6 5 4", "line 5 4 7 4"}},    // stairstep up
    };
    for (const Case& c : cases) {
        grec_connecttype(c.connect);
        grec_connectmissing(c.missing);
        EXPECT_EQ(plot(GREC_SCATTERLINE), c.calls) << c.connect << ' ' << c.missing;
    }
    // Ascending over x = 3, 1, -3, 0: each step left starts again, so only
    // the last step, to the right, is drawn.
    grec_connecttype(4);
    EXPECT_EQ(plot(GREC_SCATTERLINE, 2, 0), (list{"line -2 7 0 5"}));  // devx(-300) = (-6 + 1) / 2
}

TEST_F(GdevPlotTest, ValueTextsAndValueLabels)
{
    // Values of variable 2 in "%4.1f": "3.0", "-3.0", "0.0" (the second
    // observation has no y): one glyph per character that is not a blank.
    grec_args.variable = 2;
    std::snprintf(grec_args.format, sizeof grec_args.format, "%%4.1f");
    grwin_current->outset.fontface[0] = '\0';
    grec_textsize(72);  // an em of 12 pixels on the 12-pixel target
    grec_textchange();
    EXPECT_EQ(plot(GREC_SCATTERVALUE).size(), 3u + 4u + 3u);
    // A string variable takes only %[-][w]s: "c d", "c d" and "ab".
    grec_args.variable = 3;
    std::snprintf(grec_args.format, sizeof grec_args.format, "%%-9s");
    EXPECT_EQ(plot(GREC_SCATTERVALUE).size(), 6u);
    std::snprintf(grec_args.format, sizeof grec_args.format, "%%n");
    EXPECT_EQ(plot(GREC_SCATTERVALUE).size(), 0u);
    // Value labels of 3, 1, -3 and 0 (x as both coordinates, so no
    // observation is passed over): members __D_3, __D_1, __D_N3 and __D_0
    // of object 77; __D_1 is empty and __D_0 absent, and they draw nothing.
    grec_args.variable = 2;
    grec_args.object = 77;
    EXPECT_EQ(plot(GREC_SCATTERLABEL, 0, 0).size(), 5u + 6u);
    EXPECT_EQ(FakeSerset::members, (std::vector<std::string>{"77 __D_3", "77 __D_1", "77 __D_N3", "77 __D_0"}));
    EXPECT_EQ(gdi_labelmember(ds_missval(2)), "__D_M.b");
    EXPECT_EQ(gdi_labelmember(-3), "__D_N3");
}

// Weights 4, 1, -1 and missing at scale 1 with symbol size 166: a circle
// of size 332 (half-size 3 pixels) at (1, 10); the second observation has
// no y, the negative and missing weights draw nothing.
TEST_F(GdevPlotTest, WeightedMarkersScaleWithTheRootOfTheWeight)
{
    grec_symbol(1);
    grec_symbolsize(166);
    grec_args.variable2 = 4;
    grec_args.scale = 1;
    grwin_current->outset.symmag[GDEV_SYM_O] = 100;
    EXPECT_EQ(plot(GREC_SCATTERWEIGHT), (list{"ellipse -2 7 4 13"}));
    grec_args.variable2 = 0;  // weights 1, 5, 7: sizes 166, 371, 439, half-sizes 2, 4, 4
    EXPECT_EQ(plot(GREC_SCATTERWEIGHT), (list{"ellipse -1 8 3 12", "ellipse 1 2 9 10", "ellipse 3 0 11 8"}));
    // A scale far beyond any page: sizes held to 32767 (half-size 328).
    grec_args.scale = 1e300;
    EXPECT_EQ(plot(GREC_SCATTERWEIGHT).front(), "ellipse -327 -318 329 338");
}

// A window is told when a screen drawing starts, of every primitive, of the
// update opcode and of the end (once, though both the end record and the end
// broadcast arrive); a metafile's end is no window's.
TEST_F(GdevPlotTest, AWindowCanvasHearsOfUpdatesAndTheEnd)
{
    grec_devbegin();
    begin();
    listing.ticks = 0;
    grec_update();
    grec_line(100, 200, 300, 400);
    EXPECT_EQ(grec_end() & 255, 1);
    grec_devend();
    EXPECT_EQ(listing.calls, (list{"start", "rect -1 -1 17 13", "update", "line 1 10 3 8", "finish"}));
    EXPECT_EQ(listing.ticks, 2);  // the update and the line; the end is no primitive
    listing.calls.clear();
    grwin_current->copying = 1;
    grec_devbegin();
    begin();
    EXPECT_EQ(grec_end() & 255, 1);
    grec_devend();
    grwin_current->copying = 0;
    EXPECT_EQ(std::count(listing.calls.begin(), listing.calls.end(), "finish"), 0);
}

// With graphics off the graph object's device draws nothing, yet it still
// asks the Graph window for its context, which hears the start and the end
// of the screen drawing (so the window completes the graph) and nothing
// between; the target is the graph's own metric.
TEST_F(GdevPlotTest, WithGraphicsOffTheWindowHearsTheStartAndTheEnd)
{
    static ListingCanvas* window = nullptr;
    static int asked = 0;
    window = &listing;
    asked = 0;
    grec_hooks.win_canvas = [](grwin_graph*) -> gdev_canvas* {
        ++asked;
        return window;
    };
    grec_devclear();
    gdev_device* wd = gdev_windevice();
    ASSERT_GE(grec_devregister(gdev_callback, wd), 0);
    settings.graphics = false;
    listing.calls.clear();
    listing.ticks = 0;
    grec_devbegin();
    begin();
    grec_update();
    grec_line(100, 200, 300, 400);
    grec_sleep(5);
    EXPECT_EQ(grec_end() & 255, 1);
    grec_devend();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(wd->canvas, &listing);
    EXPECT_EQ(listing.calls, (list{"start", "finish"}));
    EXPECT_EQ(listing.ticks, 0);
    const grwin_rect& r = grwin_current->target;
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 1500);
    EXPECT_EQ(r.bottom, 1100);
    // An end broadcast without an end record finishes once as well.
    listing.calls.clear();
    grec_devbegin();
    begin();
    grec_devend();
    grec_devend();
    EXPECT_EQ(listing.calls, (list{"start", "finish"}));
    wd->canvas = nullptr;
}

TEST_F(GdevPlotTest, WithoutSersetsTheOpcodesDrawNothing)
{
    grec_hooks = grec_hooks_t{};
    grec_symbol(0);
    EXPECT_EQ(plot(GREC_SCATTER), list{});
}

// A printed graph of 1 x 1 inch at 300 units per inch fills (0, 0)-(300,
// 300); the logo hangs below it, right-aligned at the graph's right edge
// (devx(1500) = 299), black on paper whether the scheme is naturally white
// or not (level 255, inverted by the Automatic mode), and only when asked for.
TEST_F(GdevDrawTest, PrintLogoBelowTheLowerRightCorner)
{
    struct Case {
        int logo, natwhite;
    } cases[] = {{1, 1}, {1, 2}, {0, 1}};
    for (const Case& c : cases) {
        raster::Surface page(320, 330, 0x808080);
        gdev_rastercanvas pc(page);
        dev.canvas = &pc;
        grwin_graph* g = grwin_current;
        g->printing = 1;
        g->target = grwin_rect{0, 0, 0, 0};
        g->outset.logo = static_cast<unsigned char>(c.logo);
        g->outset.colormode = GDEV_AUTOMATIC;
        g->outset.mag = g->outset.xmag = g->outset.ymag = 100;
        grec_begin(1, 1, 1500, 1100, 255, 255, 255, 0, 1);
        grec_naturallywhite(c.natwhite);
        EXPECT_EQ(g->target.right, 300);
        EXPECT_EQ(g->target.bottom, 300);
        EXPECT_EQ(grec_end() & 255, 1);
        int top = page.height(), right = -1, ink = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.at(x, y) == 0x000000) {
                    ++ink;
                    top = std::min(top, y);
                    right = std::max(right, x);
                }
        if (!c.logo) {
            EXPECT_EQ(ink, 0);
            continue;
        }
        EXPECT_GT(ink, 10) << c.natwhite;
        EXPECT_GE(top, 300) << c.natwhite;
        EXPECT_LE(right, 299);
        EXPECT_GE(right, 290);
        EXPECT_EQ(grec_font.ratio, 29.0 / 57.0);
    }
    grwin_current->printing = 0;
}

// The graph object's device entry is the GDI device; it draws on the
// canvas attached to it and on nothing while it has none.
TEST_F(GdevDrawTest, TheGraphObjectsDeviceDrawsOnItsCanvas)
{
    grec_devclear();
    grwin_graph* g = grwin_current;
    gdev_device* wd = gdev_windevice();
    EXPECT_EQ(g->device.callback, gdev_callback);
    EXPECT_EQ(g->device.data, static_cast<void*>(wd));
    EXPECT_EQ(wd->graph, g);
    ASSERT_GE(grec_devregister(g->device.callback, g->device.data), 0);
    wd->canvas = nullptr;
    begin();
    grec_line(100, 1100, 500, 1100);
    EXPECT_EQ(grec_end() & 255, 1);
    EXPECT_EQ(surface.at(1, 1), 0x00FF00u);
    wd->canvas = &canvas;
    begin();
    grec_line(100, 1100, 500, 1100);
    EXPECT_EQ(grec_end() & 255, 1);
    wd->canvas = nullptr;
    EXPECT_EQ(surface.at(1, 1), 0x000000u);
    EXPECT_EQ(surface.at(0, 0), 0xFFFFFFu);
    // With the Graph window's hook, a drawing begun on the screen asks the
    // window for its canvas; a printed one does not.
    static raster::Surface window(16, 12, 0x00FF00);
    static gdev_rastercanvas wc(window);
    static int asked = 0;
    grec_hooks.win_canvas = [](grwin_graph*) -> gdev_canvas* {
        ++asked;
        return &wc;
    };
    begin();
    grec_line(100, 1100, 500, 1100);
    EXPECT_EQ(grec_end() & 255, 1);
    EXPECT_EQ(wd->canvas, &wc);
    EXPECT_EQ(window.at(1, 1), 0x000000u);
    g->printing = 1;
    begin();
    g->printing = 0;
    EXPECT_EQ(asked, 1);
    wd->canvas = nullptr;
}

// The colour modes of printing and copying are the settings printcolor and
// copycolor; the screen shows the recorded colours.
TEST_F(GdevDrawTest, ColourModesComeFromTheSettings)
{
    const int pc = settings.printcolor, cc = settings.copycolor;
    settings.printcolor = GDEV_GRAY2;
    settings.copycolor = GDEV_ASIS;
    grwin_graph* g = grwin_current;
    g->printing = 1;
    grec_devsetup(g);
    EXPECT_EQ(g->outset.colormode, GDEV_GRAY2);
    g->printing = 0;
    g->copying = 1;
    grec_devsetup(g);
    EXPECT_EQ(g->outset.colormode, GDEV_ASIS);
    g->copying = 0;
    grec_devsetup(g);
    EXPECT_EQ(g->outset.colormode, GDEV_AUTOMATIC);
    settings.printcolor = pc;
    settings.copycolor = cc;
}

// A damaged graph file can hold any double in a register: widths, levels,
// sizes, angles and scales that are no numbers or far out of range draw
// without harm (the sanitizers stop a conversion that is undefined).
TEST_F(GdevDrawTest, RegistersThatAreNoNumbersDrawWithoutHarm)
{
    const double bad[] = {std::nan(""), 1e300, -1e300, HUGE_VAL};
    for (double v : bad) {
        for (int strokefont : {1, 0}) {
            grwin_current->outset.strokefont = static_cast<unsigned char>(strokefont);
            grec_begin(v, v, 1500, 1100, 255, 255, 255, 0, 1);
            grec_begin(1, 1, 1500, 1100, 255, 255, 255, 0, 1);
            grec_linewidth(v);
            grec_penchange();
            grec_shadergb(255, 0, 0);
            grec_shadelevel(v);
            grec_shadepattern(0);
            grec_shadechange();
            grec_textsize(v);
            grec_textchange();
            grec_line(0, 0, 1500, 1100);
            grec_text(700, 500, "Zz");
            grec_pie(700, 500, 300, v, 10);
            grec_pie(700, 500, 300, 0, v);
            grec_symbol(1);
            grec_marker(700, 500, 32767);
            EXPECT_EQ(grec_end() & 255, 1);
        }
    }
}

// The sleep opcode waits while pumping and ends at once on a pending Break.
TEST_F(GdevDrawTest, SleepEndsOnBreak)
{
    begin();
    break_rc = 1;
    grec_sleep(30000);  // returns at once: the test would take 30 s otherwise
    break_rc = 0;
    grec_sleep(1);
    EXPECT_EQ(grec_end() & 255, 1);
}
