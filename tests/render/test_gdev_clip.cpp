// The GDI device on a surface that shows a small part of its target: shapes
// reaching far beyond the surface cost work in proportion to what the
// surface shows, and what it shows is what the whole shape would paint there.
#include <algorithm>
#include <cmath>
#include <vector>

#include "render_fixture.h"
#include "zanto/render/gdev.h"
#include "zanto/render/gdi.h"
#include "zanto/raster/raster.h"

namespace {

// A raster context that counts the lines it is asked to draw.
class counting_canvas : public gdev_rastercanvas {
public:
    using gdev_rastercanvas::gdev_rastercanvas;
    void line(const raster::Pen& p, int x1, int y1, int x2, int y2) override
    {
        ++lines;
        gdev_rastercanvas::line(p, x1, y1, x2, y2);
    }
    long long lines = 0;
};

constexpr int W = 64, H = 48;

// A copy target of 2000 x 2000 device units (20 inches at 100 units an
// inch) under a graph of 800 units a side, the least a begin record may
// have: a graph unit is 2.5 device units, so lines of 16-bit coordinates
// reach 80000 units away.  The derived fixture names the context drawn on.
class CopyTargetTest : public rtest::RenderTest {
protected:
    gdev_device dev;
    bool graphics_saved = true;

    virtual gdev_canvas* context() = 0;

    void SetUp() override
    {
        RenderTest::SetUp();
        graphics_saved = settings.graphics;
        settings.graphics = true;
        grec_setrecord(false);
        grwin_graph* g = grwin_current;
        dev.graph = g;
        dev.canvas = context();
        g->printing = 0;
        g->copying = 1;
        g->outset.colormode = GDEV_ASIS;
        g->outset.usegphsize = 1;
        g->outset.resx = g->outset.resy = 100;
        g->outset.mag = g->outset.xmag = g->outset.ymag = 100;
        g->target = grwin_rect{0, 0, 0, 0};
        ASSERT_GE(grec_devregister(gdev_callback, &dev), 0);
        grec_begin(20, 20, 800, 800, 255, 255, 255, 0, 1);
        ASSERT_EQ(g->target.right, 2000);
        ASSERT_EQ(g->target.bottom, 2000);
    }
    void TearDown() override
    {
        grwin_current->copying = 0;
        settings.graphics = graphics_saved;
        grec_setrecord(true);
        RenderTest::TearDown();
    }
    // A black pen of the width (graph units) with the dash record {n, p0 ...}.
    void pen(double width, std::vector<int> dash)
    {
        int d[GREC_DASHLEN] = {};
        std::copy(dash.begin(), dash.end(), d);
        grec_linergb(0, 0, 0);
        grec_linewidth(width);
        grec_linedash(d);
        grec_penchange();
    }
};

// The copy target on a surface that shows its top left 64 x 48.
class GdevClipTest : public CopyTargetTest {
protected:
    raster::Surface surface{W, H, 0xFFFFFF};
    counting_canvas canvas{surface};
    gdev_canvas* context() override { return &canvas; }
};

// A polyline: (x, y) pairs, the first a move.
using polyline = std::vector<raster::Point>;

// What the whole polyline paints on the surface: the stroker walks it from
// its first point, every piece drawn with the device's pen.
raster::Surface whole_polyline(const polyline& pts, const int dash[GREC_DASHLEN], const raster::Pen& pen)
{
    raster::Surface ref{W, H, 0xFFFFFF};
    struct sink {
        raster::Surface* s;
        raster::Pen pen;
    } k{&ref, pen};
    gdi_dashctx c;
    gdi_dashsetup(&c, dash, 0, 800, 0, 800);
    gdi_dashhook_seg(&c, [](void* data, double x1, double y1, double x2, double y2, int) {
        sink& k = *static_cast<sink*>(data);
        const grwin_graph* g = grwin_current;
        raster::rs_line(*k.s, k.pen, gdev_devx(g, int(x1)), gdev_devy(g, int(y1)), gdev_devx(g, int(x2)),
                        gdev_devy(g, int(y2)));
        return 0;
    });
    gdi_dashhook_data(&c, &k);
    for (const raster::Point& p : pts)
        gdi_dashto(&c, p.y, p.x);
    return ref;
}

long long inked(const raster::Surface& s)
{
    return std::count_if(s.pixels().begin(), s.pixels().end(), [](raster::Color c) { return c != 0xFFFFFF; });
}

// Dashed lines running far beyond the surface: the device draws no more
// pieces than the surface has pixels, however far the lines reach.
TEST_F(GdevClipTest, DashedLinesFarBeyondTheSurfaceCostWhatTheSurfaceShows)
{
    const struct {
        double width;
        int x1, y1, x2, y2;
    } cases[] = {
        {0, -32000, 790, 32000, 790},       // across the top rows
        {0, -31200, 32000, 32000, -31200},  // a diagonal through the top left corner
        {2, 10, -32000, 10, 32000},         // thick, down the left columns
        {2, -31200, 32000, 32000, -31200}, {0, -32000, -32000, -31000, -32000},  // nowhere near the surface
    };
    for (const auto& k : cases) {
        pen(k.width, {2, 0, 1, 2});
        canvas.lines = 0;
        grec_line(k.x1, k.y1, k.x2, k.y2);
        EXPECT_LE(canvas.lines, W * H) << k.x1 << " " << k.y1 << " " << k.x2 << " " << k.y2;
    }
    // A polyline continues its pattern from one line to the next.
    canvas.lines = 0;
    grec_moveto(-32000, 785);
    grec_lineto(20, 785);
    grec_lineto(20, -32000);
    grec_lineto(-32000, -32000);
    EXPECT_LE(canvas.lines, W * H);
    EXPECT_GT(inked(surface), 0);
}

// What the surface shows of long dashed lines is what the whole line paints
// there: the pattern's phase where a line enters the surface is that of the
// walk from its first point.
TEST_F(GdevClipTest, LongDashedLinesShowWhatTheWholeLinePaints)
{
    const std::vector<int> dash = {2, 0, 300, 500};  // 9 device units on, 6 off
    const polyline lines[] = {
        {{-32000, 790}, {32000, 790}},
        {{10, -32000}, {10, 32000}},
        {{32000, 795}, {-32000, 795}},
        {{-32000, 785}, {20, 785}, {20, -32000}},
        {{-32000, 783}, {12, 783}, {12, 32000}, {-32000, 32000}},
    };
    for (double width : {0.0, 2.0}) {
        for (const polyline& pl : lines) {
            surface.fill(0xFFFFFF);
            pen(width, dash);
            grec_moveto(pl[0].x, pl[0].y);
            for (std::size_t i = 1; i < pl.size(); ++i)
                grec_lineto(pl[i].x, pl[i].y);
            int d[GREC_DASHLEN] = {};
            std::copy(dash.begin(), dash.end(), d);
            const raster::Surface ref = whole_polyline(pl, d, dev.pen);
            ASSERT_GT(inked(ref), 0);
            EXPECT_EQ(surface.pixels(), ref.pixels()) << "width " << width << " from " << pl[0].x << " " << pl[0].y;
        }
    }
}

// A pen far wider than the surface (131072 graph units, held to the widest
// pen the device makes): every piece near the surface paints all of it.
// Once a piece has covered the whole surface the rest of the line changes
// nothing, so lines through the surface draw a few pieces, not every dash
// within half a pen of it.
TEST_F(GdevClipTest, APenWiderThanTheSurfaceStopsOnceAPieceCoversIt)
{
    const struct {
        int x1, y1, x2, y2;
    } cases[] = {
        {-31200, 32000, 32000, -31200},  // a diagonal through the top left corner
        {-32000, 790, 32000, 790},       // across the top rows
        {10, -32000, 10, 32000},         // down the left columns
        {-32000, 790, -30976, 790},      // more than half a pen away: nothing
    };
    for (const auto& k : cases) {
        surface.fill(0xFFFFFF);
        pen(131072, {2, 0, 1, 2});
        ASSERT_EQ(dev.pen.width, 1 << 15);
        canvas.lines = 0;
        grec_line(k.x1, k.y1, k.x2, k.y2);
        EXPECT_LE(canvas.lines, W * H) << k.x1 << " " << k.y1 << " " << k.x2 << " " << k.y2;
        EXPECT_EQ(inked(surface), k.x2 == -30976 ? 0 : W * H) << k.x1 << " " << k.y1 << " " << k.x2 << " " << k.y2;
    }
}

// A pen wider than the surface shows what the whole line paints there, also
// where the line goes on after a piece has covered the surface: the
// polyline's next line keeps the pattern's phase.
TEST_F(GdevClipTest, WidePensShowWhatTheWholeLinePaints)
{
    const std::vector<int> dash = {2, 0, 300, 500};  // 9 device units on, 6 off
    const polyline lines[] = {
        {{-32000, 790}, {32000, 790}},
        {{-32000, 783}, {12, 783}, {12, 32000}, {-32000, 32000}},
        {{-32000, 775}, {35, 775}, {35, 32000}},
        {{-32000, 760}, {-5, 760}, {-5, 32000}},
    };
    for (double width : {20.0, 40.0, 200.0}) {
        for (const polyline& pl : lines) {
            surface.fill(0xFFFFFF);
            pen(width, dash);
            grec_moveto(pl[0].x, pl[0].y);
            for (std::size_t i = 1; i < pl.size(); ++i)
                grec_lineto(pl[i].x, pl[i].y);
            int d[GREC_DASHLEN] = {};
            std::copy(dash.begin(), dash.end(), d);
            const raster::Surface ref = whole_polyline(pl, d, dev.pen);
            ASSERT_GT(inked(ref), 0) << "width " << width << " from " << pl[0].x << " " << pl[0].y;
            EXPECT_EQ(surface.pixels(), ref.pixels()) << "width " << width << " from " << pl[0].x << " " << pl[0].y;
        }
    }
}


// ---- A metafile's frame ----------------------------------------------------------------

// A context that keeps everything drawn on it, as a metafile does: the lines
// it is asked for, device units.
class recording_canvas : public gdev_canvas {
public:
    struct piece {
        int x1, y1, x2, y2;
        friend bool operator==(const piece&, const piece&) = default;
    };
    int width() const override { return 0; }
    int height() const override { return 0; }
    void pixel(int, int, raster::Color) override {}
    void line(const raster::Pen&, int x1, int y1, int x2, int y2) override { lines.push_back({x1, y1, x2, y2}); }
    void rect(const raster::Pen&, const raster::Brush&, int, int, int, int) override {}
    void ellipse(const raster::Pen&, const raster::Brush&, int, int, int, int) override {}
    void pie(const raster::Pen&, const raster::Brush&, int, int, int, int, raster::Point, raster::Point) override {}
    void path(const raster::Pen&, const raster::Brush&, const std::vector<raster::Point>&,
              const std::vector<int>&) override
    {}
    std::vector<piece> lines;
};

// The copy target drawn on a context that keeps everything: the metafile's
// frame is the target.
class GdevFrameTest : public CopyTargetTest {
protected:
    recording_canvas canvas;
    gdev_canvas* context() override { return &canvas; }
};

// Dashed lines of a damaged graph reaching 40 frames beyond a metafile's
// frame: the device writes the pieces of the part within the frame (800
// graph units across: 32500 cycles of a 2-unit pattern at 65000 units to
// 800, a diagonal 1.42 times as many), not the 2.6 million of the whole
// line; lines nowhere near it write nothing.
TEST_F(GdevFrameTest, DashedLinesFarBeyondTheFrameCostWhatTheFrameShows)
{
    const struct {
        double width;
        int x1, y1, x2, y2;
        bool near;
    } cases[] = {
        {2, -32000, 400, 32000, 400, true},         // across the middle
        {2, -31200, 32000, 32000, -31200, true},    // a diagonal through the frame
        {0, 10, -32000, 10, 32000, true},           // down the left edge
        {2, -32000, -32000, 32000, -32000, false},  // 80 frames below it
    };
    constexpr long long frame_cycles = 65000 / 2;  // cycles of the pattern along one frame
    for (const auto& k : cases) {
        pen(k.width, {2, 0, 1, 2});
        canvas.lines.clear();
        grec_line(k.x1, k.y1, k.x2, k.y2);
        const long long n = static_cast<long long>(canvas.lines.size());
        EXPECT_LE(n, 3 * frame_cycles / 2) << k.x1 << " " << k.y1 << " " << k.x2 << " " << k.y2;
        if (k.near)
            EXPECT_GT(n, frame_cycles / 2) << k.x1 << " " << k.y1 << " " << k.x2 << " " << k.y2;
        else
            EXPECT_EQ(n, 0) << k.x1 << " " << k.y1 << " " << k.x2 << " " << k.y2;
    }
    // A pen wider than the whole frame: once a piece covers it the rest of
    // the line shows nothing more.
    pen(131072, {2, 0, 1, 2});
    canvas.lines.clear();
    grec_line(-31200, 32000, 32000, -31200);
    EXPECT_LE(static_cast<long long>(canvas.lines.size()), 3 * frame_cycles / 2);
}

// What a reader shows of long dashed lines in the frame is what the whole
// line draws there: the same pieces in the same order, the pattern's phase
// where a line comes near the frame being that of the walk from its first
// point.
TEST_F(GdevFrameTest, LongDashedLinesShowWhatTheWholeLineDraws)
{
    const std::vector<int> dash = {2, 0, 300, 500};  // 9 device units on, 6 off
    const polyline lines[] = {
        {{-32000, 790}, {32000, 790}},
        {{10, -32000}, {10, 32000}},
        {{32000, 400}, {-32000, 400}},
        {{-32000, 785}, {20, 785}, {20, -32000}},
        {{-32000, 783}, {12, 783}, {12, 32000}, {-32000, 32000}},
    };
    for (double width : {0.0, 2.0, 40.0}) {
        for (const polyline& pl : lines) {
            pen(width, dash);
            canvas.lines.clear();
            grec_moveto(pl[0].x, pl[0].y);
            for (std::size_t i = 1; i < pl.size(); ++i)
                grec_lineto(pl[i].x, pl[i].y);
            // The whole walk's pieces, device units.
            int d[GREC_DASHLEN] = {};
            std::copy(dash.begin(), dash.end(), d);
            std::vector<recording_canvas::piece> whole;
            gdi_dashctx c;
            gdi_dashsetup(&c, d, 0, 800, 0, 800);
            gdi_dashhook_seg(&c, [](void* data, double x1, double y1, double x2, double y2, int) {
                const grwin_graph* g = grwin_current;
                static_cast<std::vector<recording_canvas::piece>*>(data)->push_back(
                    {gdev_devx(g, int(x1)), gdev_devy(g, int(y1)), gdev_devx(g, int(x2)), gdev_devy(g, int(y2))});
                return 0;
            });
            gdi_dashhook_data(&c, &whole);
            for (const raster::Point& p : pl)
                gdi_dashto(&c, p.y, p.x);
            // What of the pieces can reach the frame (0 ... 2000 both ways):
            // their parts within half the pen of it (a piece may be cut
            // where the walk comes near the frame, further out than that).
            const double reach = dev.pen.width / 2.0 + 1;
            auto in_frame = [&](const std::vector<recording_canvas::piece>& all) {
                std::vector<recording_canvas::piece> out;
                for (const auto& q : all) {
                    const double p0[2] = {double(q.x1), double(q.y1)},
                                 dp[2] = {double(q.x2 - q.x1), double(q.y2 - q.y1)};
                    const double lo[2] = {-reach, -reach}, hi[2] = {2000 + reach, 2000 + reach};
                    double t0 = 0, t1 = 1;
                    if (gdi_clipsegment(p0, dp, lo, hi, t0, t1))
                        out.push_back({int(std::lround(p0[0] + t0 * dp[0])), int(std::lround(p0[1] + t0 * dp[1])),
                                       int(std::lround(p0[0] + t1 * dp[0])), int(std::lround(p0[1] + t1 * dp[1]))});
                }
                return out;
            };
            const auto expected = in_frame(whole);
            ASSERT_GT(expected.size(), 0u);
            EXPECT_EQ(in_frame(canvas.lines), expected) << "width " << width << " from " << pl[0].x << " " << pl[0].y;
            EXPECT_LT(canvas.lines.size(), whole.size());
        }
    }
}

}  // namespace
