// The raster engine's primitives.  Every routine works in integers (128-bit
// where products of far coordinates could overflow) so that the pixels drawn
// are exact and the same on every machine; the convention is tabled in the
// folder's README.
#include "zanto/raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace raster {

using i64 = std::int64_t;
using i128 = __int128;

Surface::Surface(int width, int height, Color fill)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(std::size_t(width_) * std::size_t(height_), fill)
{}

void Surface::fill(Color c) { std::fill(pixels_.begin(), pixels_.end(), c); }

Brush Brush::pattern(const std::uint8_t (&r)[8], Color fg, Color bg)
{
    Brush b;
    b.kind = Pattern;
    b.color = fg;
    b.background = bg;
    std::copy(r, r + 8, b.rows);
    return b;
}

Color Brush::at(int x, int y) const
{
    if (kind != Pattern)
        return color;
    // Aligned to the surface origin: the phase depends on the pixel only.
    int bit = (rows[y & 7] >> (7 - (x & 7))) & 1;
    return bit ? background : color;
}

void rs_pixel(Surface& s, int x, int y, Color c) { s.set(x, y, c); }

namespace {

// Coordinates of filled shapes are held within this bound so that the
// 128-bit tests below cannot overflow; a shape reaching so far is off any
// surface on the far side anyway.
constexpr i64 kFar = i64(1) << 28;

i64 clampFar(i64 v) { return std::clamp(v, -kFar, kFar); }

// Rows and columns of [lo, hi) that lie on an axis of length n.
void clipRange(i64 lo, i64 hi, int n, int& a, int& b)
{
    a = int(std::clamp<i64>(lo, 0, n));
    b = int(std::clamp<i64>(hi, 0, n));
}

// Paints every pixel of the box [l, r) x [t, b) for which in(x, y) holds.
template <class In, class Col>
void paint(Surface& s, i64 l, i64 t, i64 r, i64 b, In in, Col col)
{
    int x0, x1, y0, y1;
    clipRange(l, r, s.width(), x0, x1);
    clipRange(t, b, s.height(), y0, y1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (in(x, y))
                s.set(x, y, col(x, y));
}

void thinLine(Surface& s, Color c, i64 x1, i64 y1, i64 x2, i64 y2)
{
    i64 dx = x2 - x1, dy = y2 - y1;
    i64 ax = std::llabs(dx), ay = std::llabs(dy);
    i64 sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    bool xmajor = ax >= ay;
    i64 n = xmajor ? ax : ay;  // pixels drawn: the end one left out
    if (n == 0)
        return;
    i64 major = xmajor ? ax : ay, minor = xmajor ? ay : ax;
    i64 m0 = xmajor ? x1 : y1, ms = xmajor ? sx : sy;
    int limit = xmajor ? s.width() : s.height();
    // Steps i whose major coordinate m0 + ms*i lies on the surface.
    i64 lo, hi;
    if (ms > 0) {
        lo = -m0;
        hi = limit - 1 - m0;
    } else {
        lo = m0 - (limit - 1);
        hi = m0;
    }
    lo = std::max<i64>(lo, 0);
    hi = std::min<i64>(hi, n - 1);
    if (lo > hi)
        return;
    // The minor offset of step i is floor((2 i minor + major) / (2 major)):
    // round(i * minor / major) with halves away from the start, the pixels of
    // the incremental Bresenham walk.  The first step on the surface is
    // computed whole, the rest by the walk's error term.
    const i128 num = i128(2) * lo * minor + major;
    i64 k = i64(num / (i128(2) * major));
    i64 rem = i64(num % (i128(2) * major));
    const i64 twomajor = 2 * major, twominor = 2 * minor;
    const int w = s.width(), h = s.height();
    for (i64 i = lo; i <= hi; ++i) {
        i64 x = xmajor ? x1 + sx * i : x1 + sx * k;
        i64 y = xmajor ? y1 + sy * k : y1 + sy * i;
        if (x >= 0 && y >= 0 && x < w && y < h)
            s.set(int(x), int(y), c);
        rem += twominor;
        if (rem >= twomajor) {
            rem -= twomajor;
            ++k;
        }
    }
}

// Cuts the segment to the box [-m, W + m] x [-m, H + m] (Liang-Barsky);
// false when nothing of it is inside.  Only segments reaching far off the
// surface are changed, and only by rounding of their cut ends.
bool cutSegment(const Surface& s, i64 m, i64& x1, i64& y1, i64& x2, i64& y2)
{
    double lo[2] = {double(-m), double(-m)};
    double hi[2] = {double(s.width() + m), double(s.height() + m)};
    double p0[2] = {double(x1), double(y1)}, d[2] = {double(x2 - x1), double(y2 - y1)};
    double t0 = 0, t1 = 1;
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (p0[k] < lo[k] || p0[k] > hi[k])
                return false;
            continue;
        }
        double ta = (lo[k] - p0[k]) / d[k], tb = (hi[k] - p0[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1)
            return false;
    }
    if (t0 > 0 || t1 < 1) {
        double ax = p0[0] + t0 * d[0], ay = p0[1] + t0 * d[1];
        double bx = p0[0] + t1 * d[0], by = p0[1] + t1 * d[1];
        x1 = i64(std::llround(ax));
        y1 = i64(std::llround(ay));
        x2 = i64(std::llround(bx));
        y2 = i64(std::llround(by));
    }
    return true;
}

// The pixels of a thick line: those whose integer point lies within w/2 of
// the segment, once it is cut to the surface widened by the pen.
struct ThickSegment {
    i64 w, half, x1, y1, x2, y2;
    i128 len2, w2;
    bool any;  // some part of the segment is near the surface

    ThickSegment(const Surface& s, int width, i64 ax, i64 ay, i64 bx, i64 by)
        : w(std::min(width, 1 << 15)), half(w / 2 + 1), x1(ax), y1(ay), x2(bx), y2(by)
    {
        any = cutSegment(s, half + 2, x1, y1, x2, y2);
        const i64 dx = x2 - x1, dy = y2 - y1;
        len2 = i128(dx) * dx + i128(dy) * dy;
        w2 = i128(w) * w;
    }
    bool in(i64 x, i64 y) const
    {
        const i64 dx = x2 - x1, dy = y2 - y1;
        const i64 px = x - x1, py = y - y1;
        const i128 t = i128(px) * dx + i128(py) * dy;
        if (t <= 0)
            return 4 * (i128(px) * px + i128(py) * py) <= w2;
        if (t >= len2) {
            const i64 qx = x - x2, qy = y - y2;
            return 4 * (i128(qx) * qx + i128(qy) * qy) <= w2;
        }
        const i128 cr = i128(px) * dy - i128(py) * dx;
        return 4 * cr * cr <= w2 * len2;
    }
};

void thickLine(Surface& s, Color c, int width, i64 x1, i64 y1, i64 x2, i64 y2)
{
    const ThickSegment k(s, width, x1, y1, x2, y2);
    if (!k.any)
        return;
    paint(
        s, std::min(k.x1, k.x2) - k.half, std::min(k.y1, k.y2) - k.half, std::max(k.x1, k.x2) + k.half + 1,
        std::max(k.y1, k.y2) + k.half + 1, [&](int x, int y) { return k.in(x, y); }, [c](int, int) { return c; });
}

void line(Surface& s, const Pen& pen, i64 x1, i64 y1, i64 x2, i64 y2)
{
    if (pen.none)
        return;
    if (pen.width <= 1)
        thinLine(s, pen.color, x1, y1, x2, y2);
    else
        thickLine(s, pen.color, pen.width, x1, y1, x2, y2);
}

struct Box {
    i64 l, t, r, b;
};

Box normBox(int left, int top, int right, int bottom)
{
    Box x{clampFar(left), clampFar(top), clampFar(right), clampFar(bottom)};
    if (x.r < x.l)
        std::swap(x.l, x.r);
    if (x.b < x.t)
        std::swap(x.t, x.b);
    return x;
}

// Pixel (x, y) is in the ellipse of the box when its centre (x + 1/2,
// y + 1/2) is: in doubled coordinates X^2 B^2 + Y^2 A^2 <= A^2 B^2.  For the
// pixels of the box |X| <= A and |Y| <= B, so boxes under 2^15 a side fit
// 64 bits; larger ones take 128.
template <class T>
bool inEllipseT(const Box& e, int x, int y)
{
    i64 a = e.r - e.l, b = e.b - e.t;
    if (a <= 0 || b <= 0)
        return false;
    i64 X = 2 * i64(x) + 1 - (e.l + e.r), Y = 2 * i64(y) + 1 - (e.t + e.b);
    return T(X) * X * b * b + T(Y) * Y * a * a <= T(a) * a * b * b;
}

bool smallBox(const Box& e) { return e.r - e.l < (1 << 15) && e.b - e.t < (1 << 15); }

Box shrink(const Box& e, i64 w) { return Box{e.l + w, e.t + w, e.r - w, e.b - w}; }

int penWidth(const Pen& p) { return std::clamp(p.width, 1, 1 << 15); }

template <class T, class Sector>
void ellipsePass(Surface& s, const Pen& pen, const Brush& brush, const Box& e, Sector sector)
{
    const bool fill = brush.kind != Brush::None;
    const Box inner = shrink(e, penWidth(pen));
    int x0, x1, y0, y1;
    clipRange(e.l, e.r, s.width(), x0, x1);
    clipRange(e.t, e.b, s.height(), y0, y1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (!inEllipseT<T>(e, x, y) || !sector(x, y))
                continue;
            if (!pen.none && !inEllipseT<T>(inner, x, y))
                s.set(x, y, pen.color);
            else if (fill)
                s.set(x, y, brush.at(x, y));
        }
}

// The ellipse of the box within the sector: the pen paints the pixels not
// in the ellipse of the box shrunk by the pen's width, the brush the rest.
template <class Sector>
void ellipseShape(Surface& s, const Pen& pen, const Brush& brush, const Box& e, Sector sector)
{
    if (e.r <= e.l || e.b <= e.t)
        return;
    if (smallBox(e))
        ellipsePass<i64>(s, pen, brush, e, sector);
    else
        ellipsePass<i128>(s, pen, brush, e, sector);
}

// Fills the figures even-odd, sampling the integer point (x, y) of each
// pixel as the lines do, so that a fill meets its own outline.  An edge
// counts on the rows from its upper end up to but not including its lower
// end, and a span covers the points from one cut up to but not including
// the next.
void fillEvenOdd(Surface& s, const Brush& brush, std::span<const Point> pts, std::span<const int> counts)
{
    if (brush.kind == Brush::None || pts.empty())
        return;
    i64 ymin = pts[0].y, ymax = pts[0].y;
    for (const Point& p : pts) {
        ymin = std::min<i64>(ymin, p.y);
        ymax = std::max<i64>(ymax, p.y);
    }
    int y0, y1;
    clipRange(ymin, ymax, s.height(), y0, y1);
    std::vector<double> xs;
    for (int y = y0; y < y1; ++y) {
        xs.clear();
        std::size_t start = 0;
        for (int n : counts) {
            for (int i = 0; i < n; ++i) {
                const Point& a = pts[start + std::size_t(i)];
                const Point& b = pts[start + std::size_t((i + 1) % n)];
                if ((a.y <= y) == (b.y <= y))
                    continue;
                xs.push_back(a.x + (double(y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y));
            }
            start += std::size_t(n);
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            double a = std::clamp(std::ceil(xs[i]), 0.0, double(s.width()));
            double b = std::clamp(std::ceil(xs[i + 1]), 0.0, double(s.width()));
            for (int x = int(a); x < int(b); ++x)
                s.set(x, y, brush.at(x, y));
        }
    }
}

void outlineFigures(Surface& s, const Pen& pen, std::span<const Point> pts, std::span<const int> counts)
{
    if (pen.none)
        return;
    std::size_t start = 0;
    for (int n : counts) {
        for (int i = 0; i < n; ++i) {
            const Point& a = pts[start + std::size_t(i)];
            const Point& b = pts[start + std::size_t((i + 1) % n)];
            if (n == 1)
                rs_pixel(s, a.x, a.y, pen.color);
            else
                line(s, pen, a.x, a.y, b.x, b.y);
        }
        start += std::size_t(n);
    }
}

}  // namespace

void rs_line(Surface& s, const Pen& pen, int x1, int y1, int x2, int y2) { line(s, pen, x1, y1, x2, y2); }

bool rs_linecovers(const Surface& s, const Pen& pen, int x1, int y1, int x2, int y2)
{
    if (pen.none || pen.width <= 1 || s.width() == 0 || s.height() == 0)
        return false;
    const ThickSegment k(s, pen.width, x1, y1, x2, y2);
    if (!k.any)
        return false;
    // The pixels a thick line paints form a convex shape (a segment with
    // round caps), and its box reaches half a pen beyond the segment: the
    // four corner pixels in means every pixel in.
    const i64 r = s.width() - 1, b = s.height() - 1;
    return k.in(0, 0) && k.in(r, 0) && k.in(0, b) && k.in(r, b);
}

void rs_rect(Surface& s, const Pen& pen, const Brush& brush, int left, int top, int right, int bottom)
{
    Box e = normBox(left, top, right, bottom);
    if (e.r == e.l || e.b == e.t)
        return;
    if (brush.kind != Brush::None)
        paint(
            s, e.l, e.t, e.r, e.b, [](int, int) { return true; }, [&](int x, int y) { return brush.at(x, y); });
    if (!pen.none) {
        Box in = shrink(e, penWidth(pen));
        paint(
            s, e.l, e.t, e.r, e.b, [&](int x, int y) { return x < in.l || x >= in.r || y < in.t || y >= in.b; },
            [&](int, int) { return pen.color; });
    }
}

void rs_ellipse(Surface& s, const Pen& pen, const Brush& brush, int left, int top, int right, int bottom)
{
    ellipseShape(s, pen, brush, normBox(left, top, right, bottom), [](int, int) { return true; });
}

void rs_pie(Surface& s, const Pen& pen, const Brush& brush, int left, int top, int right, int bottom, Point r1,
            Point r2)
{
    Box e = normBox(left, top, right, bottom);
    // Directions from the centre in doubled coordinates, y pointing up.
    i64 cx2 = e.l + e.r, cy2 = e.t + e.b;
    i64 v1x = 2 * clampFar(r1.x) - cx2, v1y = cy2 - 2 * clampFar(r1.y);
    i64 v2x = 2 * clampFar(r2.x) - cx2, v2y = cy2 - 2 * clampFar(r2.y);
    auto cross = [](i128 ax, i128 ay, i128 bx, i128 by) { return ax * by - ay * bx; };
    i128 c12 = cross(v1x, v1y, v2x, v2y);
    i128 d12 = i128(v1x) * v2x + i128(v1y) * v2y;
    if (c12 == 0 && d12 >= 0) {  // one direction: the whole ellipse
        rs_ellipse(s, pen, brush, left, top, right, bottom);
        return;
    }
    auto sector = [&](int x, int y) {
        i64 px = 2 * i64(x) + 1 - cx2, py = cy2 - (2 * i64(y) + 1);
        if (c12 > 0)
            return cross(v1x, v1y, px, py) >= 0 && cross(px, py, v2x, v2y) >= 0;
        return !(cross(v2x, v2y, px, py) > 0 && cross(px, py, v1x, v1y) > 0);
    };
    ellipseShape(s, pen, brush, e, sector);
    if (!pen.none) {
        i64 cx = cx2 / 2, cy = cy2 / 2;
        line(s, pen, cx, cy, clampFar(r1.x), clampFar(r1.y));
        line(s, pen, cx, cy, clampFar(r2.x), clampFar(r2.y));
    }
}

void rs_polygon(Surface& s, const Pen& pen, const Brush& brush, std::span<const Point> pts)
{
    if (pts.empty())
        return;
    int n[1] = {int(pts.size())};
    rs_path(s, pen, brush, pts, n);
}

void rs_path(Surface& s, const Pen& pen, const Brush& brush, std::span<const Point> pts, std::span<const int> counts)
{
    // Figures that claim more points than there are are cut to what exists.
    std::vector<int> good;
    std::size_t left = pts.size();
    for (int n : counts) {
        if (n <= 0)
            continue;
        std::size_t k = std::min<std::size_t>(std::size_t(n), left);
        if (k == 0)
            break;
        good.push_back(int(k));
        left -= k;
    }
    fillEvenOdd(s, brush, pts, good);
    outlineFigures(s, pen, pts, good);
}

}  // namespace raster
