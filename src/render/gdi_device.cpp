// The GDI device: maps graph units onto the target rectangle, converts
// colours for the target, and draws each offered opcode on the device's
// drawing context with integer device coordinates.
#include "zanto/render/gdev.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gdev_internal.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/render/gdi.h"
#include "zanto/render/grec.h"
#include "zanto/platform/settings.h"
#include "zanto/render/strokefont.h"

using raster::Color;
using raster::Point;

const std::uint8_t gdev_patterns[10][8] = {
    {0x7f, 0xff, 0xff, 0xff, 0xf7, 0xff, 0xff, 0xff}, {0x7f, 0xff, 0xf7, 0xff, 0x7f, 0xff, 0xf7, 0xff},
    {0x77, 0xff, 0xdd, 0xff, 0x77, 0xff, 0xdd, 0xff}, {0x7f, 0xbf, 0xdf, 0xef, 0xf7, 0xfb, 0xfd, 0xfe},
    {0xfe, 0xfd, 0xfb, 0xf7, 0xef, 0xdf, 0xbf, 0x7f}, {0xbe, 0xdd, 0xeb, 0xf7, 0xeb, 0xdd, 0xbe, 0x7f},
    {0x77, 0xbb, 0xdd, 0xee, 0x77, 0xbb, 0xdd, 0xee}, {0xee, 0xdd, 0xbb, 0x77, 0xee, 0xdd, 0xbb, 0x77},
    {0xaa, 0xdd, 0xaa, 0x77, 0xaa, 0xdd, 0xaa, 0x77}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};

// ---- Mapping and colours -------------------------------------------------------------

namespace {

// Round to nearest, halves upwards.  The doubles come from recorded
// registers, which a damaged graph file can fill with anything: a value that
// is no number rounds to 0, and the result stays within 64 bits.
long long round_half_up(double v)
{
    const double r = std::floor(v + 0.5);
    if (!(r == r))
        return 0;
    return static_cast<long long>(std::clamp(r, -9.0e18, 9.0e18));
}

int clamp255(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, 255)); }

int clamp_int(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

gr_rgb rgb_value(const int c[3])
{
    return static_cast<gr_rgb>(c[0] & 255) + 256u * static_cast<gr_rgb>(c[1] & 255) +
           65536u * static_cast<gr_rgb>(c[2] & 255);
}

// gr_rgb (red in the low byte) to the surface's 0x00RRGGBB.
Color to_color(gr_rgb v)
{
    return raster::rgb(static_cast<int>(v & 255), static_cast<int>((v >> 8) & 255), static_cast<int>((v >> 16) & 255));
}

int xmetric() { return std::max(1, grec_state.width); }
int ymetric() { return std::max(1, grec_state.height); }

}  // namespace

std::int64_t gdev_muldiv(std::int64_t a, std::int64_t b, std::int64_t c)
{
    if (c == 0)
        return 0;
    // Operands are device sizes and 16-bit graph units: 2 * a * b stays far
    // inside 64 bits.
    return ((2 * a * b / c) + 1) / 2;
}

int gdev_devx(const grwin_graph* g, int x)
{
    const grwin_rect& r = g->target;
    return clamp_int(r.left + gdev_muldiv(x, std::int64_t(r.right) - r.left - 1, xmetric()));
}

int gdev_devy(const grwin_graph* g, int y)
{
    const grwin_rect& r = g->target;
    return clamp_int(r.bottom - gdev_muldiv(y, std::int64_t(r.bottom) - r.top - 1, ymetric()));
}

void gdev_colormode(int rgb[3], int mode)
{
    const bool inv = grec_state.naturallywhite == 2;
    if (mode == GDEV_ASIS || (mode == GDEV_AUTOMATIC && !inv))
        return;
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    long long gray;
    if (mode == GDEV_GRAY2)
        gray = std::min(255LL, round_half_up(0.299 * r + 0.587 * g + 0.114 * b));
    else if (mode == GDEV_GRAY3)
        gray = std::max({r, g, b});
    else  // Grayscale 1, Automatic on a dark scheme, and any larger mode
        gray = round_half_up((r + g + b) / 3.0);
    if (inv)
        gray = 255 - gray;
    rgb[0] = rgb[1] = rgb[2] = static_cast<int>(gray);
}

void gdev_color(const grwin_graph* g, int pen, int rgb[3])
{
    if (grec_state.usepens) {
        const gdev_pen& p = g->outset.pens[std::clamp(pen, 0, 9)];
        rgb[0] = p.red;
        rgb[1] = p.green;
        rgb[2] = p.blue;
        return;
    }
    if (g->printing || g->copying)
        gdev_colormode(rgb, g->outset.colormode);
}

double gdev_width(const grwin_graph* g, double width, int pen)
{
    if (grec_state.usepens)
        return g->outset.pens[std::clamp(pen, 0, 9)].width;
    const grwin_rect& r = g->target;
    return width * (double(r.right) - r.left - 1) / xmetric();
}

// ---- The raster context ----------------------------------------------------------------

void gdev_canvas::bits(int x, int y, int w, int h, const std::uint8_t* rows, int pitch, Color c)
{
    for (int r = 0; r < h; ++r) {
        const std::uint8_t* row = rows + std::ptrdiff_t(r) * pitch;
        for (int k = 0; k < w; ++k)
            if (row[k >> 3] & (0x80 >> (k & 7)))
                pixel(x + k, y + r, c);
    }
}

void gdev_rastercanvas::line(const raster::Pen& p, int x1, int y1, int x2, int y2)
{
    raster::rs_line(s_, p, x1, y1, x2, y2);
}
void gdev_rastercanvas::rect(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt)
{
    raster::rs_rect(s_, p, b, l, t, r, bt);
}
void gdev_rastercanvas::ellipse(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt)
{
    raster::rs_ellipse(s_, p, b, l, t, r, bt);
}
void gdev_rastercanvas::pie(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt, Point r1,
                            Point r2)
{
    raster::rs_pie(s_, p, b, l, t, r, bt, r1, r2);
}
void gdev_rastercanvas::path(const raster::Pen& p, const raster::Brush& b, const std::vector<Point>& pts,
                             const std::vector<int>& counts)
{
    raster::rs_path(s_, p, b, pts, counts);
}

// Only the rows and columns on the surface are visited: a glyph may be far
// larger than the surface.
void gdev_rastercanvas::bits(int x, int y, int w, int h, const std::uint8_t* rows, int pitch, Color c)
{
    const long long X = x, Y = y;
    const int r0 = int(std::clamp(-Y, 0LL, (long long)h)), r1 = int(std::clamp(s_.height() - Y, 0LL, (long long)h));
    const int k0 = int(std::clamp(-X, 0LL, (long long)w)), k1 = int(std::clamp(s_.width() - X, 0LL, (long long)w));
    for (int r = r0; r < r1; ++r) {
        const std::uint8_t* row = rows + std::ptrdiff_t(r) * pitch;
        for (int k = k0; k < k1; ++k)
            if (row[k >> 3] & (0x80 >> (k & 7)))
                raster::rs_pixel(s_, x + k, y + r, c);
    }
}

// ---- The device ----------------------------------------------------------------------

namespace {

// The pen and brush a fresh drawing context starts with.
raster::Pen default_pen() { return raster::Pen{false, 0x000000, 1}; }
raster::Brush default_brush() { return raster::Brush::solid(0xFFFFFF); }

gdev_device window_device;  // the graph object's device entry

// The device draws: graphics on and a context to draw on.
bool draws(const gdev_device& d) { return settings.graphics && d.canvas; }

void dev_begin(gdev_device& d)
{
    grwin_graph* g = d.graph;
    grec_devcolors(g);
    d.pen = default_pen();
    d.brush = default_brush();
    d.inpath = false;
    d.pathpts.clear();
    d.pathcounts.clear();
    d.dashing = false;
    const gdev_outset& o = g->outset;
    double xsize = grec_args.xsize, ysize = grec_args.ysize;
    if (grec_state.usepens && !o.usegphsize) {
        xsize = o.xsize;
        ysize = o.ysize;
    }
    g->xsize = xsize;
    g->ysize = ysize;
    grwin_rect& r = g->target;
    const double mx = o.mag / 100.0 * o.xmag / 100.0, my = o.mag / 100.0 * o.ymag / 100.0;
    const bool screen = !g->printing && !g->copying;
    // The Graph window's device draws on the window's bitmap, which the
    // window makes (or shows) for a drawing begun on the screen.  The window
    // is asked also with graphics off: it then draws nothing, but hears the
    // start and the end, which completes the graph.
    if (&d == &window_device && screen && grec_hooks.win_canvas)
        d.canvas = grec_hooks.win_canvas(g);
    if (screen && d.canvas)
        d.canvas->start();
    if (!draws(d)) {
        r = grwin_rect{0, 0, xmetric(), ymetric()};
        return;
    }
    if (g->printing) {
        r.right = clamp_int(r.left + round_half_up(d.canvas->dpix() * xsize * mx));
        r.bottom = clamp_int(r.top + round_half_up(d.canvas->dpiy() * ysize * my));
    } else if (g->copying) {
        r.right = clamp_int(r.left + round_half_up(o.resx * xsize * mx));
        r.bottom = clamp_int(r.top + round_half_up(o.resy * ysize * my));
        d.canvas->target(r.left, r.top, r.right, r.bottom);
    } else {
        r = grwin_rect{0, 0, d.canvas->width(), d.canvas->height()};
    }
    int bg[3] = {grec_state.background[0], grec_state.background[1], grec_state.background[2]};
    gdev_color(g, 0, bg);
    g->bgcolor = rgb_value(bg);
    g->penwidth = gdev_width(g, grec_state.linewidth, 0);
    // One unit beyond the rectangle on every side, so no edge is left unpainted.
    d.canvas->rect(raster::Pen{true, 0, 0}, raster::Brush::solid(to_color(g->bgcolor)), r.left - 1, r.top - 1,
                   r.right + 1, r.bottom + 1);
}

void dev_setpen(gdev_device& d)
{
    grwin_graph* g = d.graph;
    int c[3] = {grec_state.linecolor[0], grec_state.linecolor[1], grec_state.linecolor[2]};
    gdev_color(g, grec_state.pen, c);
    for (int i = 0; i < 3; ++i)
        g->linergb[i] = c[i];
    g->linecolor = rgb_value(c);
    g->penwidth = gdev_width(g, grec_state.linewidth, grec_state.pen);
    for (int i = 0; i < GREC_DASHLEN; ++i)
        g->dash[i] = grec_state.dash[i];
    d.dashing = false;  // a new pattern starts afresh
    const long long w = round_half_up(g->penwidth);
    d.pen = raster::Pen{false, to_color(g->linecolor), static_cast<int>(std::clamp<long long>(w, 0, 1 << 15))};
}

void dev_setbrush(gdev_device& d)
{
    grwin_graph* g = d.graph;
    int c[3] = {grec_state.fillcolor[0], grec_state.fillcolor[1], grec_state.fillcolor[2]};
    gdev_color(g, grec_state.pen, c);
    const double level = grec_state.filllevel;
    int fill[3];
    for (int i = 0; i < 3; ++i)
        fill[i] = clamp255(round_half_up(c[i] * level / 100.0));
    g->fillcolor = rgb_value(fill);
    const int p = grec_state.fillpattern;
    // The replaced brush is gone; what the context shows until a new one
    // is made is its own first brush.
    d.brush = default_brush();
    if (p <= 9 && g->printing) {
        for (int i = 0; i < 3; ++i)
            fill[i] = clamp255(round_half_up(255 - (p + 1) / 10.0 * (255 - c[i]) * level / 100.0));
        g->fillcolor = rgb_value(fill);
        d.brush = raster::Brush::solid(to_color(g->fillcolor));
    } else if (p <= 9) {
        d.brush = raster::Brush::pattern(gdev_patterns[p], to_color(g->fillcolor), to_color(g->bgcolor));
    } else if (p == 99) {
        d.brush = raster::Brush{};
    } else if (p == 100) {
        g->fillcolor = g->bgcolor;
        d.brush = raster::Brush::solid(to_color(g->bgcolor));
    }
}

void dev_setfont(gdev_device& d)
{
    grwin_graph* g = d.graph;
    int c[3] = {grec_state.textcolor[0], grec_state.textcolor[1], grec_state.textcolor[2]};
    gdev_color(g, grec_state.pen, c);
    for (int i = 0; i < 3; ++i)
        g->textrgb[i] = c[i];
    g->textcolor = rgb_value(c);
    g->textangle = grec_state.textangle;
    g->halign = grec_state.halign;
    g->valign = grec_state.valign;
    if (g->outset.strokefont) {
        grec_fontsetup(grec_state.textsize, g->textangle, g->halign, g->valign);
        return;
    }
    // Character height in device units for a size in points on a graph
    // ysize inches high; negative, so it is the em size.
    const grwin_rect& r = g->target;
    const double h = g->ysize > 0 ? -(double(r.bottom) - r.top) * grec_state.textsize / g->ysize / 72 : 0;
    gr_fontdesc& f = g->fontdesc;
    f = gr_fontdesc{};
    f.height = static_cast<std::int32_t>(std::clamp<long long>(round_half_up(h), -(1 << 20), 0));
    f.escapement = f.orientation = g->textangle;
    f.weight = 400;
    // A face description holds at most 31 characters: a longer face is cut.
    const std::size_t n = strnlen(g->outset.fontface, sizeof f.face - 1);
    std::memcpy(f.face, g->outset.fontface, n);
    f.face[n] = '\0';
    gdev_fontselect(&d.font, f.face, f.height, f.escapement);
}

// A move starts a new figure of an open path.
void plain_moveto(gdev_device& d, int x, int y)
{
    gdev_setcurrent(d, x, y);
    if (d.inpath) {
        d.pathpts.push_back({d.devx, d.devy});
        d.pathcounts.push_back(1);
    }
}

void plain_lineto(gdev_device& d, int x, int y)
{
    const int fx = d.devx, fy = d.devy;
    gdev_setcurrent(d, x, y);
    if (d.inpath) {
        if (d.pathcounts.empty()) {
            d.pathpts.push_back({fx, fy});
            d.pathcounts.push_back(1);
        }
        d.pathpts.push_back({d.devx, d.devy});
        ++d.pathcounts.back();
        return;
    }
    d.canvas->line(d.pen, fx, fy, d.devx, d.devy);
}

// ---- Dashes ----------------------------------------------------------------------------

// Lines follow the pen's dash pattern outside path brackets (a path's
// figures must stay whole to be filled).
bool dash_active(const gdev_device& d) { return d.graph->dash[0] > 0 && !d.inpath; }

int dash_unit(double v) { return clamp_int(static_cast<std::int64_t>(std::clamp(v, -2e9, 2e9))); }

int dash_move(void* data, double x, double y, int)
{
    plain_moveto(*static_cast<gdev_device*>(data), dash_unit(x), dash_unit(y));
    return 0;
}
int dash_line(void* data, double x, double y, int)
{
    plain_lineto(*static_cast<gdev_device*>(data), dash_unit(x), dash_unit(y));
    return 0;
}

// A metafile's piece of a long line covers the frame (the target) whole: the
// frame's corners lie within half the pen, less a unit for rounding, of the
// piece; the pen's round ends make that the whole frame.  A reader shows the
// frame, so the rest of the segment would change nothing there.
bool covers_frame(const gdev_device& d, Point a, Point b)
{
    if (d.pen.none || d.pen.width <= 1)
        return false;
    const grwin_rect& r = d.graph->target;
    const double reach = d.pen.width / 2.0 - 1;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, len2 = dx * dx + dy * dy;
    for (double cx : {double(r.left), double(r.right)})
        for (double cy : {double(r.top), double(r.bottom)}) {
            double t = len2 > 0 ? ((cx - a.x) * dx + (cy - a.y) * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            if (std::hypot(cx - (a.x + t * dx), cy - (a.y + t * dy)) > reach)
                return false;
        }
    return true;
}

// A visible piece.  On a raster context every piece of one segment is
// painted with the same opaque pen and nothing else is painted between them,
// so a piece the same as the one before it changes no pixel and is not
// painted again (a pattern finer than the device's units gives runs of
// them); and once a piece has covered the whole surface, the rest of the
// segment would change nothing, and the stroker is told to pass over it (a
// pen wider than the surface would otherwise paint the whole surface again
// for each of millions of dashes).  A metafile keeps every piece; in a long
// line (dash_walk) it stops once a piece covers its whole frame.
int dash_seg(void* data, double x1, double y1, double x2, double y2, int)
{
    gdev_device& d = *static_cast<gdev_device*>(data);
    gdev_setcurrent(d, dash_unit(x1), dash_unit(y1));
    const Point from{d.devx, d.devy};
    if (d.inpath) {
        plain_lineto(d, dash_unit(x2), dash_unit(y2));
        return 0;
    }
    if (!d.canvas->bounded()) {
        plain_lineto(d, dash_unit(x2), dash_unit(y2));
        return d.longwalk && covers_frame(d, from, Point{d.devx, d.devy}) ? 1 : 0;
    }
    gdev_setcurrent(d, dash_unit(x2), dash_unit(y2));
    const Point to{d.devx, d.devy};
    if (d.haspiece && d.piece[0] == from && d.piece[1] == to)
        return 0;
    d.canvas->line(d.pen, from.x, from.y, to.x, to.y);
    d.haspiece = true;
    d.piece[0] = from;
    d.piece[1] = to;
    return d.canvas->linecovers(d.pen, from.x, from.y, to.x, to.y) ? 1 : 0;
}

// The stroker starts again: the pattern measured in a space of
// max(xmetric, ymetric) graph units in both directions, the visible pieces
// drawn as solid lines.
void dash_restart(gdev_device& d)
{
    gdi_dashctx* c = &d.graph->dashctx;
    const double m = std::max(xmetric(), ymetric());
    gdi_dashsetup(c, d.graph->dash, 0, m, 0, m);
    gdi_dashhook_move(c, dash_move);
    gdi_dashhook_line(c, dash_line);
    gdi_dashhook_seg(c, dash_seg);
    gdi_dashhook_data(c, &d);
    d.dashing = true;
}

// Hands a point to the stroker (its first axis is y).
void dash_to(gdev_device& d, int x, int y)
{
    d.haspiece = false;
    gdi_dashto(&d.graph->dashctx, y, x);
    d.dashx = x;
    d.dashy = y;
}

// A line of more than gdi_dashcycles_walked pattern cycles walks its dashes
// only over the part the context can show (a raster surface, or a
// metafile's frame; widened by the pen) and passes over the rest: a damaged
// graph's lines may reach hundreds of graphs beyond it, millions of dashes
// nobody sees.  Shorter lines, and lines the context shows whole, walk
// every dash as before.

// Narrows t0 <= t1 to the part of the segment p0 + t * dp that lies within
// distance r of the box lo ... hi: the box widened sideways, the box widened
// up and down, and the discs about its corners, whose union is convex, so
// the part is one run of t.  False when no part does.
bool clip_rounded(const double p0[2], const double dp[2], const double lo[2], const double hi[2], double r, double& t0,
                  double& t1)
{
    double a0 = HUGE_VAL, a1 = -HUGE_VAL;
    auto take = [&](double u0, double u1) {
        u0 = std::max(u0, t0);
        u1 = std::min(u1, t1);
        if (u0 <= u1) {
            a0 = std::min(a0, u0);
            a1 = std::max(a1, u1);
        }
    };
    for (int k = 0; k < 2; ++k) {
        const double l[2] = {lo[0] - (k == 0 ? r : 0), lo[1] - (k == 1 ? r : 0)};
        const double h[2] = {hi[0] + (k == 0 ? r : 0), hi[1] + (k == 1 ? r : 0)};
        double u0 = t0, u1 = t1;
        if (gdi_clipsegment(p0, dp, l, h, u0, u1))
            take(u0, u1);
    }
    const double a = dp[0] * dp[0] + dp[1] * dp[1];
    for (double cx : {lo[0], hi[0]})
        for (double cy : {lo[1], hi[1]}) {
            const double ex = p0[0] - cx, ey = p0[1] - cy;
            const double c = ex * ex + ey * ey - r * r;
            if (a == 0) {
                if (c <= 0)
                    take(t0, t1);
                continue;
            }
            const double b = 2 * (dp[0] * ex + dp[1] * ey), disc = b * b - 4 * a * c;
            if (disc >= 0)
                take((-b - std::sqrt(disc)) / (2 * a), (-b + std::sqrt(disc)) / (2 * a));
        }
    if (!(a0 <= a1))
        return false;
    t0 = a0;
    t1 = a1;
    return true;
}

// The box a long line's pieces are walked over, device units: a raster
// surface's pixels; a metafile's frame, the target its window maps onto the
// picture (a reader shows the picture's frame).
void shown_box(const gdev_device& d, double lo[2], double hi[2])
{
    if (d.canvas->bounded()) {
        lo[0] = lo[1] = 0;
        hi[0] = d.canvas->width() - 1.0;
        hi[1] = d.canvas->height() - 1.0;
        return;
    }
    const grwin_rect& r = d.graph->target;
    lo[0] = r.left;
    lo[1] = r.top;
    hi[0] = r.right;
    hi[1] = r.bottom;
}

// The parameters t0 <= t1 of the part of the segment from graph point
// (ax, ay) to (bx, by) whose device points lie within half the pen (and the
// mapping's rounding) of the shown box: the pieces of a thick pen have round
// ends, so a piece reaches the box from that far in any direction, and from
// no further.  False when no part does.
bool visible_part(const gdev_device& d, double ax, double ay, double bx, double by, double& t0, double& t1)
{
    const grwin_rect& r = d.graph->target;
    const double sx = (double(r.right) - r.left - 1) / xmetric(), sy = (double(r.bottom) - r.top - 1) / ymetric();
    const double p0[2] = {r.left + ax * sx, r.bottom - ay * sy};
    const double dp[2] = {(bx - ax) * sx, -(by - ay) * sy};
    const double m = d.pen.width / 2 + 3;
    double lo[2], hi[2];
    shown_box(d, lo, hi);
    t0 = 0;
    t1 = 1;
    return clip_rounded(p0, dp, lo, hi, m, t0, t1);
}

// Continues the stroker's polyline to (x, y), graph units.
void dash_walk(gdev_device& d, int x, int y)
{
    gdi_dashctx* c = &d.graph->dashctx;
    const double ax = d.dashx, ay = d.dashy;
    if (!(gdi_dashcycles(c, y, x) > gdi_dashcycles_walked)) {
        dash_to(d, x, y);
        return;
    }
    double t0 = 0, t1 = 0;
    const bool shown = visible_part(d, ax, ay, x, y, t0, t1);
    d.haspiece = false;
    d.longwalk = true;
    gdi_dashpart(c, ay, ax, y, x, shown, t0, t1);
    d.longwalk = false;
    d.dashx = x;
    d.dashy = y;
}

// ---- Shapes ----------------------------------------------------------------------------

void dev_rect(gdev_device& d)
{
    grwin_graph* g = d.graph;
    int l = gdev_devx(g, grec_args.x1), r = gdev_devx(g, grec_args.x2);
    int t = gdev_devy(g, grec_args.y1), b = gdev_devy(g, grec_args.y2);
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    if (l == r)
        r = l + 1;
    if (t == b)
        t = b - 1;
    d.canvas->rect(d.pen, d.brush, l, t, r, b);
    gdev_setcurrent(d, grec_args.x2, grec_args.y2);
}

// The symbol class whose magnification applies to the old symbols 1-7.
int symbol_class(int symbol)
{
    switch (symbol) {
    case 1: return GDEV_SYM_O;
    case 2: return GDEV_SYM_S;
    case 3: return GDEV_SYM_T;
    case 4: return GDEV_SYM_o;
    case 5: return GDEV_SYM_d;
    case 6: return GDEV_SYM_p;
    case 7: return GDEV_SYM_x;
    default: return -1;
    }
}

void dev_pie(gdev_device& d)
{
    grwin_graph* g = d.graph;
    const grwin_rect& tr = g->target;
    const std::int64_t r = gdev_muldiv(grec_args.size, std::int64_t(tr.right) - tr.left - 1, xmetric());
    const int cx = gdev_devx(g, grec_args.x1), cy = gdev_devy(g, grec_args.y1);
    auto radial = [&](double a) {
        const double rad = 2 * M_PI * a / 360;
        return Point{clamp_int(cx + round_half_up(double(r) * std::cos(rad))),
                     clamp_int(cy - round_half_up(double(r) * std::sin(rad)))};
    };
    const double a1 = grec_args.angle1, a2 = grec_args.angle2;
    const Point p1 = radial(a1), p2 = radial(a2);
    const double sweep = std::fabs(a2 - a1);
    const int l = clamp_int(cx - r), t = clamp_int(cy - r), rr = clamp_int(cx + r), b = clamp_int(cy + r);
    if (p1 == p2 && sweep < 1)
        return;
    if (sweep == 360)
        d.canvas->ellipse(d.pen, d.brush, l, t, rr, b);
    else
        d.canvas->pie(d.pen, d.brush, l, t, rr, b, p1, p2);
}

// Closes the path bracket; false when no path was open or it holds nothing.
bool close_path(gdev_device& d)
{
    const bool ok = d.inpath && !d.pathpts.empty();
    d.inpath = false;
    return ok;
}

void dev_fillpath(gdev_device& d)
{
    if (close_path(d))
        d.canvas->path(d.pen, d.brush, d.pathpts, d.pathcounts);
    d.pathpts.clear();
    d.pathcounts.clear();
}

// Outlines the figures of the path as drawn, without closing them.
void dev_strokepath(gdev_device& d)
{
    if (close_path(d)) {
        std::size_t k = 0;
        for (int n : d.pathcounts) {
            for (int i = 1; i < n; ++i)
                d.canvas->line(d.pen, d.pathpts[k + i - 1].x, d.pathpts[k + i - 1].y, d.pathpts[k + i].x,
                               d.pathpts[k + i].y);
            k += std::size_t(n);
        }
    }
    d.pathpts.clear();
    d.pathcounts.clear();
}

// ---- Texts -----------------------------------------------------------------------------

// The stroke font draws through this device's own callback with the text
// colour as a solid pen; the line registers, the pen and the dash state are
// the caller's again afterwards, and so are the point registers of
// grec_args that the font's moves and lines pass on.
void stroke_text(gdev_device& d, int x, int y, int length, const char* text)
{
    grwin_graph* g = d.graph;
    int linecolor[3], dash[GREC_DASHLEN], gdash[GREC_DASHLEN], linergb[3];
    std::memcpy(linecolor, grec_state.linecolor, sizeof linecolor);
    std::memcpy(dash, grec_state.dash, sizeof dash);
    std::memcpy(gdash, g->dash, sizeof gdash);
    std::memcpy(linergb, g->linergb, sizeof linergb);
    const gr_rgb gcolor = g->linecolor;
    const double gwidth = g->penwidth;
    const raster::Pen pen = d.pen;
    const bool dashing = d.dashing;
    const int ax[4] = {grec_args.x1, grec_args.y1, grec_args.x2, grec_args.y2};

    std::memcpy(grec_state.linecolor, grec_state.textcolor, sizeof linecolor);
    std::memset(grec_state.dash, 0, sizeof dash);
    dev_setpen(d);
    grec_fontdraw(x, y, length, text, &d, gdev_callback);

    std::memcpy(grec_state.linecolor, linecolor, sizeof linecolor);
    std::memcpy(grec_state.dash, dash, sizeof dash);
    std::memcpy(g->dash, gdash, sizeof gdash);
    std::memcpy(g->linergb, linergb, sizeof linergb);
    g->linecolor = gcolor;
    g->penwidth = gwidth;
    d.pen = pen;
    d.dashing = dashing;
    grec_args.x1 = ax[0];
    grec_args.y1 = ax[1];
    grec_args.x2 = ax[2];
    grec_args.y2 = ax[3];
}

// ---- The print logo --------------------------------------------------------------------

// "Zanto" in the stroke font, right-aligned at the lower right corner of the
// graph and hanging just below it, in black on paper (white on a scheme not
// naturally white, through the print colour mode).
void dev_logo(gdev_device& d)
{
    grwin_graph* g = d.graph;
    const grec_font_t font = grec_font;
    const raster::Pen pen = d.pen;
    const int level = grec_state.naturallywhite == 2 ? 255 : 0;
    int c[3] = {level, level, level};
    if (grec_state.usepens)
        gdev_color(g, 1, c);
    else
        gdev_colormode(c, g->outset.colormode);
    d.pen = raster::Pen{false, raster::rgb(c[0], c[1], c[2]), 1};
    grec_fontsetup(g->ysize * 0.0192 * 72, 0, 2, 0);
    const int x = xmetric(), y = -std::max(1, grec_font.cell / 4);
    const int ax[4] = {grec_args.x1, grec_args.y1, grec_args.x2, grec_args.y2};
    const int dash0 = g->dash[0];
    g->dash[0] = 0;
    grec_fontdraw(x, y, 5, "Zanto", &d, gdev_callback);
    g->dash[0] = dash0;
    grec_args.x1 = ax[0];
    grec_args.y1 = ax[1];
    grec_args.x2 = ax[2];
    grec_args.y2 = ax[3];
    grec_font = font;
    grec_fontdefaspect();
    d.pen = pen;
}

void dev_end(gdev_device& d)
{
    if (draws(d) && d.graph->printing && d.graph->outset.logo)
        dev_logo(d);
    if (d.canvas && !d.graph->printing && !d.graph->copying)
        d.canvas->finish();
}

}  // namespace

void gdev_setcurrent(gdev_device& d, int x, int y)
{
    d.curx = x;
    d.cury = y;
    d.devx = gdev_devx(d.graph, x);
    d.devy = gdev_devy(d.graph, y);
}

void gdev_moveto(gdev_device& d, int x, int y, bool dashable)
{
    if (dashable && dash_active(d)) {
        dash_restart(d);
        dash_to(d, x, y);
    }
    plain_moveto(d, x, y);
}

void gdev_lineto(gdev_device& d, int x, int y, bool dashable)
{
    if (dashable && dash_active(d)) {
        // The pattern goes on from the previous piece when the line starts
        // where the stroker stopped; anywhere else it starts afresh.
        if (!d.dashing || d.dashx != d.curx || d.dashy != d.cury) {
            dash_restart(d);
            dash_to(d, d.curx, d.cury);
        }
        dash_walk(d, x, y);
        gdev_setcurrent(d, x, y);
        return;
    }
    plain_lineto(d, x, y);
}

void gdev_marker(gdev_device& d, int x, int y, long long size, int symbol)
{
    grwin_graph* g = d.graph;
    const grwin_rect& tr = g->target;
    gdev_setcurrent(d, x, y);
    const int cx = d.devx, cy = d.devy;
    if (symbol >= 4 && symbol <= 7)
        size = 2 * size / 3;
    const int cls = symbol_class(symbol);
    if (cls >= 0)
        size = gdev_muldiv(size, g->outset.symmag[cls], 100);
    if (symbol == 8)
        size = round_half_up(std::sqrt(2.0 * double(size) * double(size)));
    std::int64_t t = gdev_muldiv(size, std::int64_t(tr.right) - tr.left - 1, xmetric());
    if (t < 1 || symbol == 0) {
        if (symbol > 18)
            return;
        d.canvas->pixel(cx, cy, to_color(g->linecolor));
        if (g->outset.thick)
            d.canvas->line(d.pen, cx, cy, cx + 1, cy + 1);
        return;
    }
    int l = clamp_int(cx - t), top = clamp_int(cy - t), r = clamp_int(cx + t), b = clamp_int(cy + t);
    if (symbol == 11 || symbol == 13 || symbol == 14 || symbol == 16 || symbol == 17) {
        long long c = round_half_up(double(size) * std::sqrt(2.0) / 2);
        if (symbol == 17)
            c = round_half_up(double(c) * std::sqrt(2.0) / 2);
        l = gdev_devx(g, clamp_int(x - c));
        top = gdev_devy(g, clamp_int(y + c));
        r = gdev_devx(g, clamp_int(x + c));
        b = gdev_devy(g, clamp_int(y - c));
    }
    auto poly = [&](std::vector<Point> pts) { d.canvas->path(d.pen, d.brush, pts, {int(pts.size())}); };
    switch (symbol) {
    case 1:
    case 4:
    case 14: d.canvas->ellipse(d.pen, d.brush, l, top, r, b); break;
    case 2:
    case 13: poly({{l, top}, {r, top}, {r, b}, {l, b}}); break;
    case 3: poly({{cx, top}, {l, b}, {r, b}}); break;
    case 9: {
        const long long h = round_half_up(2.0 * double(size) / std::sqrt(3.0));
        const int yb = gdev_devy(g, clamp_int(y - gdev_muldiv(2, size, 3)));
        poly({{cx, gdev_devy(g, clamp_int(y + gdev_muldiv(4, size, 3)))},
              {gdev_devx(g, clamp_int(x - h)), yb},
              {gdev_devx(g, clamp_int(x + h)), yb}});
        break;
    }
    case 15: {
        const long long h = round_half_up(double(size) * std::sqrt(3.0) / 2);
        const int yb = gdev_devy(g, clamp_int(y - size / 2));
        poly({{cx, gdev_devy(g, clamp_int(y + size))},
              {gdev_devx(g, clamp_int(x - h)), yb},
              {gdev_devx(g, clamp_int(x + h)), yb}});
        break;
    }
    case 5:
    case 8:
    case 12: poly({{cx, top}, {l, cy}, {cx, b}, {r, cy}}); break;
    case 6:
    case 10:
    case 16:
        d.canvas->line(d.pen, cx, top, cx, b + 1);
        d.canvas->line(d.pen, l, cy, r + 1, cy);
        break;
    case 7:
    case 11:
    case 17:
    case 18:
        d.canvas->line(d.pen, l, top, r + 1, b + 1);
        d.canvas->line(d.pen, l, b, r + 1, top - 1);
        break;
    default: break;
    }
}

void gdev_text(gdev_device& d, int x, int y, int length, const char* text)
{
    grwin_graph* g = d.graph;
    if (!text || length <= 0) {
        gdev_setcurrent(d, x, y);
        return;
    }
    if (g->outset.strokefont) {
        stroke_text(d, x, y, length, text);
        gdev_setcurrent(d, x, y);
        return;
    }
    gdev_setcurrent(d, x, y);
    if (!d.font.face)
        return;
    std::int64_t px = x, py = y;
    if (g->valign == 1) {
        // Middle: the point moves up half the text height (ascent plus
        // internal leading, in graph units) across the text's direction,
        // and the text hangs from it, so it is centred at any angle.
        const grwin_rect& r = g->target;
        const double h =
            double(gdev_muldiv(d.font.ascent + d.font.leading, ymetric(), std::int64_t(r.bottom) - r.top - 1));
        const double a = g->textangle / 10.0 * M_PI / 180;
        px = round_half_up(x - std::sin(a) * h / 2);
        py = round_half_up(y + std::cos(a) * h / 2);
    }
    const int va = g->valign == 2 ? 2 : g->valign == 3 ? 3 : 0;
    const int ha = g->halign == 1 ? 1 : g->halign == 2 ? 2 : 0;
    gdev_fontdraw(&d.font, d.canvas, gdev_devx(g, clamp_int(px)), gdev_devy(g, clamp_int(py)), text, length, ha, va,
                  to_color(g->textcolor));
}

void gdev_tick(gdev_device& d)
{
    ++d.ticks;
    d.canvas->tick();
}

gdev_device* gdev_windevice() { return &window_device; }

int gdev_callback(void* data, int code)
{
    gdev_device& d = *static_cast<gdev_device*>(data);
    grwin_graph* g = d.graph;
    if (code == GREC_DEVBEGIN) {
        g->device.ended = 0;
        return 0;
    }
    if (code == GREC_DEVEND) {
        if (!g->device.ended) {
            g->device.ended = 1;
            dev_end(d);
        }
        return 0;
    }
    if (code == GREC_END) {
        dev_end(d);
        g->device.ended = 1;
        return 1;
    }
    if (code == GREC_BEGIN) {
        // The target rectangle is set even with graphics off.
        dev_begin(d);
        if (draws(d))
            gdev_tick(d);
        return 0;
    }
    if (!draws(d))
        return 0;
    const grec_args_t& a = grec_args;
    switch (code) {
    case GREC_LINE:
        if (dash_active(d)) {
            dash_restart(d);
            dash_to(d, a.x1, a.y1);
            dash_walk(d, a.x2, a.y2);
            gdev_setcurrent(d, a.x2, a.y2);
        } else {
            gdev_setcurrent(d, a.x1, a.y1);
            plain_lineto(d, a.x2, a.y2);
        }
        break;
    case GREC_LINETO: gdev_lineto(d, a.x2, a.y2, true); break;
    case GREC_MOVETO: gdev_moveto(d, a.x1, a.y1, true); break;
    case GREC_RLINETO:
        gdev_lineto(d, clamp_int(std::int64_t(d.curx) + a.x2), clamp_int(std::int64_t(d.cury) + a.y2), true);
        break;
    case GREC_RMOVETO:
        gdev_moveto(d, clamp_int(std::int64_t(d.curx) + a.x1), clamp_int(std::int64_t(d.cury) + a.y1), true);
        break;
    case GREC_RECT: dev_rect(d); break;
    case GREC_POINT: gdev_marker(d, a.x1, a.y1, grec_state.symbolsize, grec_state.symbol); break;
    case GREC_CPOINT: gdev_marker(d, d.curx, d.cury, grec_state.symbolsize, grec_state.symbol); break;
    case GREC_MARKER: gdev_marker(d, a.x1, a.y1, a.size, grec_state.symbol); break;
    case GREC_UPDATE:
        // The window shows the drawing so far; pending input is dispatched at once.
        d.canvas->update();
        con_pumpinput();
        break;
    case GREC_SLEEP:
        // A wait that pumps messages and ends early on Break.
        if (a.milliseconds > 0)
            con_sleep(static_cast<unsigned>(a.milliseconds));
        break;
    case GREC_POLYBEGIN:
    case GREC_PATHBEGIN:
        d.inpath = true;
        d.pathpts.clear();
        d.pathcounts.clear();
        break;
    case GREC_POLYEND: dev_fillpath(d); break;
    case GREC_PATHEND: dev_strokepath(d); break;
    case GREC_ATTRIBUTE:
        if (a.subkind == GREC_A_PENCHANGE)
            dev_setpen(d);
        else if (a.subkind == GREC_A_SHADECHANGE)
            dev_setbrush(d);
        else if (a.subkind == GREC_A_TEXTCHANGE)
            dev_setfont(d);
        break;
    case GREC_TEXT: gdev_text(d, a.x1, a.y1, std::clamp(a.textlength, 0, GREC_TEXTMAX), a.text); break;
    case GREC_CTEXT: gdev_text(d, d.curx, d.cury, std::clamp(a.textlength, 0, GREC_TEXTMAX), a.text); break;
    case GREC_PIE: dev_pie(d); break;
    case GREC_POINTCLOUD:
    case GREC_SCATTER:
    case GREC_SCATTERLINE:
    case GREC_SCATTERVALUE:
    case GREC_SCATTERLABEL:
    case GREC_SCATTERWEIGHT: gdev_plot(d, code); break;
    default: break;
    }
    gdev_tick(d);
    return 0;
}
