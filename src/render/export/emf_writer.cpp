// The enhanced metafile writer: the GDI device's calls as 32-bit enhanced
// metafile records, in memory, behind a header that names the reference
// device (its size in pixels and millimetres) and the picture's frame.
//
// Every record is a 32-bit type and a 32-bit size in bytes (a multiple of
// 4), little-endian.  Handle 0 is the metafile itself; objects take the
// lowest free handle from 1.  A path fill keeps its path bracket.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zanto/render_export/metafile.h"

namespace {

enum : int {
    EMR_HEADER = 1,
    EMR_POLYLINETO = 6,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_MOVETOEX = 27,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_PIE = 47,
    EMR_LINETO = 54,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_STROKEANDFILLPATH = 63,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
};
enum : int { PS_SOLID = 0, PS_NULL = 5, BS_SOLID = 0, BS_NULL = 1 };
constexpr std::uint32_t EMF_SIGNATURE = 0x464D4520;  // " EMF"
constexpr std::uint32_t HEADER_BYTES = 108;          // with both header extensions

}  // namespace

emf_canvas::emf_canvas(const emf_refdevice& ref, int frame_w, int frame_h) : ref_(ref)
{
    slots_.push_back(true);  // handle 0: the metafile
    maxslots_ = 1;
    put32(EMR_HEADER);
    put32(HEADER_BYTES);
    for (int i = 0; i < 4; ++i)
        put32(0);  // bounds, filled by finish
    put32(0);
    put32(0);
    put32(static_cast<std::uint32_t>(std::max(0, frame_w - 1)));
    put32(static_cast<std::uint32_t>(std::max(0, frame_h - 1)));
    put32(EMF_SIGNATURE);
    put32(0x10000);  // version
    put32(0);        // bytes, filled by finish
    put32(0);        // records
    put16(0);        // handles
    put16(0);
    put32(0);  // no description
    put32(0);
    put32(0);  // no palette
    put32(static_cast<std::uint32_t>(ref.width_px));
    put32(static_cast<std::uint32_t>(ref.height_px));
    put32(static_cast<std::uint32_t>(std::lround(ref.width_mm)));
    put32(static_cast<std::uint32_t>(std::lround(ref.height_mm)));
    put32(0);  // no pixel format
    put32(0);
    put32(0);  // not OpenGL
    put32(static_cast<std::uint32_t>(std::lround(ref.width_mm * 1000)));
    put32(static_cast<std::uint32_t>(std::lround(ref.height_mm * 1000)));
    records_ = 1;
}

int emf_canvas::dpix() const
{
    return ref_.width_mm > 0 ? static_cast<int>(std::lround(ref_.width_px * 25.4 / ref_.width_mm)) : 300;
}
int emf_canvas::dpiy() const
{
    return ref_.height_mm > 0 ? static_cast<int>(std::lround(ref_.height_px * 25.4 / ref_.height_mm)) : 300;
}

void emf_canvas::record(int type, std::uint32_t bytes)
{
    put32(static_cast<std::uint32_t>(type));
    put32(bytes);
    ++records_;
}

// The bounds are kept in logical units and mapped to the reference device
// when the header is written.
void emf_canvas::bound(int x, int y)
{
    if (!anybounds_) {
        bl_ = br_ = x;
        bt_ = bb_ = y;
        anybounds_ = true;
        return;
    }
    bl_ = std::min(bl_, x);
    br_ = std::max(br_, x);
    bt_ = std::min(bt_, y);
    bb_ = std::max(bb_, y);
}


void emf_canvas::setmapmode(int mode)
{
    record(EMR_SETMAPMODE, 12);
    put32(static_cast<std::uint32_t>(mode));
}
void emf_canvas::setwindoworg(int x, int y)
{
    record(EMR_SETWINDOWORGEX, 16);
    put32(static_cast<std::uint32_t>(x));
    put32(static_cast<std::uint32_t>(y));
    m_.worgx = x;
    m_.worgy = y;
}
void emf_canvas::setwindowext(int x, int y)
{
    record(EMR_SETWINDOWEXTEX, 16);
    put32(static_cast<std::uint32_t>(x));
    put32(static_cast<std::uint32_t>(y));
    m_.wextx = x;
    m_.wexty = y;
}
void emf_canvas::setviewportext(int x, int y)
{
    record(EMR_SETVIEWPORTEXTEX, 16);
    put32(static_cast<std::uint32_t>(x));
    put32(static_cast<std::uint32_t>(y));
    m_.vextx = x;
    m_.vexty = y;
}

int emf_canvas::createpen(const raster::Pen& p)
{
    const int slot = freeslot();
    record(EMR_CREATEPEN, 28);
    put32(static_cast<std::uint32_t>(slot));
    put32(p.none ? PS_NULL : PS_SOLID);
    put32(static_cast<std::uint32_t>(p.none ? 0 : p.width));
    put32(0);
    put32(colorref(p.color));
    return slot;
}

int emf_canvas::createbrush(const raster::Brush& b)
{
    const int slot = freeslot();
    if (b.kind != raster::Brush::Pattern) {
        record(EMR_CREATEBRUSHINDIRECT, 24);
        put32(static_cast<std::uint32_t>(slot));
        put32(b.kind == raster::Brush::None ? BS_NULL : BS_SOLID);
        put32(colorref(b.color));
        put32(0);
        return slot;
    }
    // An 8 x 8 two-colour bitmap: index 0 the fill colour, 1 the background.
    record(EMR_CREATEDIBPATTERNBRUSHPT, 32 + 48 + 32);
    put32(static_cast<std::uint32_t>(slot));
    put32(0);   // colours are RGB values
    put32(32);  // bitmap header at
    put32(48);  // of bytes
    put32(80);  // bits at
    put32(32);  // of bytes
    putpatterndib(b);
    return slot;
}

void emf_canvas::selectobject(int slot)
{
    record(EMR_SELECTOBJECT, 12);
    put32(static_cast<std::uint32_t>(slot));
}
void emf_canvas::deleteobject(int slot)
{
    record(EMR_DELETEOBJECT, 12);
    put32(static_cast<std::uint32_t>(slot));
}

void emf_canvas::pixel(int x, int y, raster::Color c)
{
    record(EMR_SETPIXELV, 20);
    put32(static_cast<std::uint32_t>(x));
    put32(static_cast<std::uint32_t>(y));
    put32(colorref(c));
    bound(x, y);
}

void emf_canvas::line(const raster::Pen& p, int x1, int y1, int x2, int y2)
{
    usepen(p);
    record(EMR_MOVETOEX, 16);
    put32(static_cast<std::uint32_t>(x1));
    put32(static_cast<std::uint32_t>(y1));
    record(EMR_LINETO, 16);
    put32(static_cast<std::uint32_t>(x2));
    put32(static_cast<std::uint32_t>(y2));
    bound(x1, y1);
    bound(x2, y2);
}

void emf_canvas::rect(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt)
{
    usepen(p);
    usebrush(b);
    record(EMR_RECTANGLE, 24);
    for (int v : {l, t, r, bt})
        put32(static_cast<std::uint32_t>(v));
    bound(l, t);
    bound(r, bt);
}

void emf_canvas::ellipse(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt)
{
    usepen(p);
    usebrush(b);
    record(EMR_ELLIPSE, 24);
    for (int v : {l, t, r, bt})
        put32(static_cast<std::uint32_t>(v));
    bound(l, t);
    bound(r, bt);
}

void emf_canvas::pie(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt, raster::Point r1,
                     raster::Point r2)
{
    usepen(p);
    usebrush(b);
    record(EMR_PIE, 40);
    for (int v : {l, t, r, bt, r1.x, r1.y, r2.x, r2.y})
        put32(static_cast<std::uint32_t>(v));
    bound(l, t);
    bound(r, bt);
}

// A path bracket: each figure a move, a polyline and a close, then the path
// filled with the brush and outlined with the pen.
void emf_canvas::path(const raster::Pen& p, const raster::Brush& b, const std::vector<raster::Point>& pts,
                      const std::vector<int>& counts)
{
    if (pts.empty())
        return;
    usepen(p);
    usebrush(b);
    record(EMR_BEGINPATH, 8);
    int l = pts[0].x, t = pts[0].y, r = l, bt = t;
    std::size_t k = 0;
    for (int n : counts) {
        if (n <= 0)
            continue;
        const std::size_t m = std::min(std::size_t(n), pts.size() - k);
        if (m == 0)
            break;
        record(EMR_MOVETOEX, 16);
        put32(static_cast<std::uint32_t>(pts[k].x));
        put32(static_cast<std::uint32_t>(pts[k].y));
        int fl = pts[k].x, ft = pts[k].y, fr = fl, fb = ft;
        for (std::size_t i = k; i < k + m; ++i) {
            fl = std::min(fl, pts[i].x);
            fr = std::max(fr, pts[i].x);
            ft = std::min(ft, pts[i].y);
            fb = std::max(fb, pts[i].y);
        }
        if (m > 1) {
            record(EMR_POLYLINETO, std::uint32_t(8 + 16 + 4 + 8 * (m - 1)));
            for (int v : {fl, ft, fr, fb})
                put32(static_cast<std::uint32_t>(v));
            put32(static_cast<std::uint32_t>(m - 1));
            for (std::size_t i = k + 1; i < k + m; ++i) {
                put32(static_cast<std::uint32_t>(pts[i].x));
                put32(static_cast<std::uint32_t>(pts[i].y));
            }
        }
        record(EMR_CLOSEFIGURE, 8);
        l = std::min(l, fl);
        r = std::max(r, fr);
        t = std::min(t, ft);
        bt = std::max(bt, fb);
        k += m;
    }
    record(EMR_ENDPATH, 8);
    record(EMR_STROKEANDFILLPATH, 24);
    for (int v : {l, t, r, bt})
        put32(static_cast<std::uint32_t>(v));
    bound(l, t);
    bound(r, bt);
}

const std::string& emf_canvas::close()
{
    if (finished_)
        return out_;
    finished_ = true;
    record(EMR_EOF, 20);
    put32(0);   // no palette entries
    put32(16);  // where they would be
    put32(20);  // this record's size
    auto poke32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out_[at + std::size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The bounds in the reference device's pixels, inclusive; an empty
    // picture has right < left.
    const auto& m = m_;
    auto dev = [&](int v, int org, int wext, int vext) {
        return wext ? static_cast<int>(std::floor((double(v) - org) * vext / wext)) : v;
    };
    int b[4] = {0, 0, -1, -1};
    if (anybounds_) {
        b[0] = dev(bl_, m.worgx, m.wextx, m.vextx);
        b[1] = dev(bt_, m.worgy, m.wexty, m.vexty);
        b[2] = dev(br_, m.worgx, m.wextx, m.vextx);
        b[3] = dev(bb_, m.worgy, m.wexty, m.vexty);
    }
    for (int i = 0; i < 4; ++i)
        poke32(8 + 4 * std::size_t(i), static_cast<std::uint32_t>(b[i]));
    poke32(48, static_cast<std::uint32_t>(out_.size()));
    poke32(52, static_cast<std::uint32_t>(records_));
    out_[56] = static_cast<char>(maxslots_ & 0xFF);
    out_[57] = static_cast<char>((maxslots_ >> 8) & 0xFF);
    return out_;
}
