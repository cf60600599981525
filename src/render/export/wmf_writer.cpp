// The Windows metafile writer: the GDI device's calls as 16-bit metafile
// records, in memory, and the placeable header and clipboard picture block
// that go with them.  Also the bookkeeping both metafile writers share (the
// object table and the selected pen and brush).
//
// Records are little-endian: a 32-bit size in 16-bit words (the 6-byte head
// included), the 16-bit function, then the parameters, points written y
// first as the format has them.  Coordinates are held to 16 bits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "zanto/render_export/metafile.h"

namespace {

// Record functions.
enum : int {
    META_EOF = 0x0000,
    META_SETMAPMODE = 0x0103,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_PIE = 0x081A,
    META_POLYGON = 0x0324,
    META_POLYPOLYGON = 0x0538,
    META_SELECTOBJECT = 0x012D,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
};
enum : int { PS_SOLID = 0, PS_NULL = 5, BS_SOLID = 0, BS_NULL = 1, BS_DIBPATTERN = 5 };

int clamp16(int v) { return std::clamp(v, -32768, 32767); }

bool same_pen(const raster::Pen& a, const raster::Pen& b)
{
    return a.none == b.none && (a.none || (a.color == b.color && a.width == b.width));
}
bool same_brush(const raster::Brush& a, const raster::Brush& b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == raster::Brush::None)
        return true;
    if (a.color != b.color)
        return false;
    return a.kind == raster::Brush::Solid ||
           (a.background == b.background && std::memcmp(a.rows, b.rows, sizeof a.rows) == 0);
}

}  // namespace

// ---- Shared bookkeeping -----------------------------------------------------------------

std::uint32_t mf_canvas_base::colorref(raster::Color c)
{
    return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
}

void mf_canvas_base::put16(int v)
{
    const auto u = static_cast<std::uint16_t>(v);
    out_.push_back(static_cast<char>(u & 0xFF));
    out_.push_back(static_cast<char>(u >> 8));
}

void mf_canvas_base::put32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void mf_canvas_base::putpatterndib(const raster::Brush& b)
{
    put32(40);  // header size
    put32(8);   // width
    put32(8);   // height
    put16(1);   // planes
    put16(1);   // bits per pixel
    put32(0);   // uncompressed
    put32(32);  // image bytes: 8 rows of 4
    put32(0);
    put32(0);
    put32(2);  // colours used
    put32(0);
    for (raster::Color c : {b.color, b.background})
        put32(c & 0xFFFFFF);  // blue, green, red, 0: the colour's bytes in little-endian order
    for (int r = 7; r >= 0; --r)
        put32(b.rows[r]);
}

int mf_canvas_base::freeslot()
{
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (!slots_[i]) {
            slots_[i] = true;
            return static_cast<int>(i);
        }
    slots_.push_back(true);
    maxslots_ = std::max(maxslots_, slots_.size());
    return static_cast<int>(slots_.size() - 1);
}

void mf_canvas_base::usepen(const raster::Pen& p)
{
    if (penset_ && same_pen(p, pen_))
        return;
    const int old = penslot_;
    penslot_ = createpen(p);
    selectobject(penslot_);
    if (old >= 0) {
        deleteobject(old);
        slots_[std::size_t(old)] = false;
    }
    pen_ = p;
    penset_ = true;
}

void mf_canvas_base::usebrush(const raster::Brush& b)
{
    if (brushset_ && same_brush(b, brush_))
        return;
    const int old = brushslot_;
    brushslot_ = createbrush(b);
    selectobject(brushslot_);
    if (old >= 0) {
        deleteobject(old);
        slots_[std::size_t(old)] = false;
    }
    brush_ = b;
    brushset_ = true;
}

void mf_canvas_base::target(int left, int top, int right, int bottom)
{
    setwindoworg(left, top);
    setwindowext(right, bottom);
    // What a reader shows: the window from its origin over its extent; the
    // device's own box (left..right) is taken in too, so nothing it may
    // show is ever left out.
    const long long l = left, t = top;
    frame_ = {l, t, std::max<long long>(right, l + right), std::max<long long>(bottom, t + bottom)};
    hasframe_ = true;
}

namespace {

// Calls run(start, end) for each run of set bits in one row of w bits, end
// left out.  A byte that is all clear or all set is passed over whole: the
// rows of a large glyph are mostly such bytes.
template <class Run>
void set_runs(const std::uint8_t* row, int w, Run&& run)
{
    const auto bit = [row](int k) { return (row[k >> 3] & (0x80 >> (k & 7))) != 0; };
    int k = 0;
    while (k < w) {
        while (k < w && !bit(k))
            k += (k & 7) == 0 && k + 8 <= w && row[k >> 3] == 0x00 ? 8 : 1;
        if (k >= w)
            return;
        const int start = k;
        while (k < w && bit(k))
            k += (k & 7) == 0 && k + 8 <= w && row[k >> 3] == 0xFF ? 8 : 1;
        run(start, k);
    }
}

// A glyph of more pixels than this has its rows and runs outside the frame
// left out (a text at the largest sizes is 8192 pixels a side, and every
// run of it would be a record); smaller glyphs are kept whole.
constexpr long long kFramedGlyphPixels = 1LL << 20;

}  // namespace

// A glyph's bits: each run of set pixels in a row is a one-unit line of the
// colour (the end point is left out, as for every line).
void mf_canvas_base::bits(int x, int y, int w, int h, const std::uint8_t* rows, int pitch, raster::Color c)
{
    const raster::Pen pen{false, c, 1};
    int r0 = 0, r1 = h;
    long long xlo = std::numeric_limits<long long>::min(), xhi = std::numeric_limits<long long>::max();
    if (hasframe_ && static_cast<long long>(w) * h > kFramedGlyphPixels) {
        const long long Y = y;
        r0 = static_cast<int>(std::clamp(frame_.top - Y, 0LL, static_cast<long long>(h)));
        r1 = static_cast<int>(std::clamp(frame_.bottom - Y + 1, 0LL, static_cast<long long>(h)));
        xlo = frame_.left;
        xhi = frame_.right;
    }
    for (int r = r0; r < r1; ++r)
        set_runs(rows + std::ptrdiff_t(r) * pitch, w, [&](int start, int end) {
            // A run that ends before the frame or starts after it shows nothing.
            if (static_cast<long long>(x) + end - 1 < xlo || static_cast<long long>(x) + start > xhi)
                return;
            line(pen, x + start, y + r, x + end, y + r);
        });
}

// ---- Windows metafile -------------------------------------------------------------------------

wmf_canvas::wmf_canvas()
{
    // The 18-byte header; sizes and counts are filled by finish.
    put16(1);       // memory metafile
    put16(9);       // header size in words
    put16(0x0300);  // version
    put32(0);       // size in words
    put16(0);       // objects
    put32(0);       // largest record in words
    put16(0);       // members (unused)
}

void wmf_canvas::record(std::uint32_t words, int function)
{
    put32(words);
    put16(function);
    maxrecord_ = std::max(maxrecord_, words);
    ++records_;
}

void wmf_canvas::setmapmode(int mode)
{
    record(4, META_SETMAPMODE);
    put16(mode);
}
void wmf_canvas::setwindoworg(int x, int y)
{
    record(5, META_SETWINDOWORG);
    put16(clamp16(y));
    put16(clamp16(x));
}
void wmf_canvas::setwindowext(int x, int y)
{
    record(5, META_SETWINDOWEXT);
    put16(clamp16(y));
    put16(clamp16(x));
}

int wmf_canvas::createpen(const raster::Pen& p)
{
    record(8, META_CREATEPENINDIRECT);
    put16(p.none ? PS_NULL : PS_SOLID);
    put16(clamp16(p.none ? 0 : p.width));  // width as a point: x, then y unused
    put16(0);
    put32(colorref(p.color));
    return freeslot();
}

int wmf_canvas::createbrush(const raster::Brush& b)
{
    if (b.kind != raster::Brush::Pattern) {
        record(7, META_CREATEBRUSHINDIRECT);
        put16(b.kind == raster::Brush::None ? BS_NULL : BS_SOLID);
        put32(colorref(b.color));
        put16(0);
        return freeslot();
    }
    // An 8 x 8 two-colour device-independent bitmap: index 0 the fill
    // colour (the pattern's 0 bits), index 1 the background; rows bottom up,
    // each padded to 4 bytes.
    record(3 + 2 + (40 + 8 + 32) / 2, META_DIBCREATEPATTERNBRUSH);
    put16(BS_DIBPATTERN);
    put16(0);  // colours are RGB values
    putpatterndib(b);
    return freeslot();
}

void wmf_canvas::selectobject(int slot)
{
    record(4, META_SELECTOBJECT);
    put16(slot);
}
void wmf_canvas::deleteobject(int slot)
{
    record(4, META_DELETEOBJECT);
    put16(slot);
}

void wmf_canvas::pixel(int x, int y, raster::Color c)
{
    record(7, META_SETPIXEL);
    put32(colorref(c));
    put16(clamp16(y));
    put16(clamp16(x));
}

void wmf_canvas::line(const raster::Pen& p, int x1, int y1, int x2, int y2)
{
    usepen(p);
    record(5, META_MOVETO);
    put16(clamp16(y1));
    put16(clamp16(x1));
    record(5, META_LINETO);
    put16(clamp16(y2));
    put16(clamp16(x2));
}

void wmf_canvas::rect(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt)
{
    usepen(p);
    usebrush(b);
    record(7, META_RECTANGLE);
    for (int v : {bt, r, t, l})
        put16(clamp16(v));
}

void wmf_canvas::ellipse(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt)
{
    usepen(p);
    usebrush(b);
    record(7, META_ELLIPSE);
    for (int v : {bt, r, t, l})
        put16(clamp16(v));
}

void wmf_canvas::pie(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt, raster::Point r1,
                     raster::Point r2)
{
    usepen(p);
    usebrush(b);
    record(11, META_PIE);
    for (int v : {r2.y, r2.x, r1.y, r1.x, bt, r, t, l})
        put16(clamp16(v));
}

// The format has no paths: the figures are filled and outlined as one
// polygon, or as a polypolygon when there are several.
void wmf_canvas::path(const raster::Pen& p, const raster::Brush& b, const std::vector<raster::Point>& pts,
                      const std::vector<int>& counts)
{
    std::vector<int> figures;
    for (int n : counts)
        if (n > 0)
            figures.push_back(n);
    if (figures.empty() || pts.empty())
        return;
    // A record's point count is 16 bits; a larger path keeps what fits.
    std::size_t total = 0;
    for (int n : figures)
        total += std::size_t(n);
    total = std::min(total, pts.size());
    if (total > 32767)
        total = 32767;
    usepen(p);
    usebrush(b);
    if (figures.size() == 1) {
        record(std::uint32_t(3 + 1 + 2 * total), META_POLYGON);
        put16(static_cast<int>(total));
    } else {
        record(std::uint32_t(3 + 1 + figures.size() + 2 * total), META_POLYPOLYGON);
        put16(static_cast<int>(figures.size()));
        std::size_t left = total;
        for (int n : figures) {
            const std::size_t k = std::min<std::size_t>(std::size_t(n), left);
            put16(static_cast<int>(k));
            left -= k;
        }
    }
    for (std::size_t i = 0; i < total; ++i) {
        put16(clamp16(pts[i].x));
        put16(clamp16(pts[i].y));
    }
}

const std::string& wmf_canvas::close()
{
    if (finished_)
        return out_;
    finished_ = true;
    record(3, META_EOF);
    const std::uint32_t words = static_cast<std::uint32_t>(out_.size() / 2);
    auto poke32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out_[at + std::size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    poke32(6, words);
    out_[10] = static_cast<char>(maxslots_ & 0xFF);
    out_[11] = static_cast<char>((maxslots_ >> 8) & 0xFF);
    poke32(12, maxrecord_);
    return out_;
}

// ---- Placeable header and picture block ----------------------------------------------------------------

int mf_himetric(double inches)
{
    // trunc, guarded against a product just below a whole number.
    return static_cast<int>(std::floor(inches * 2540 + 1e-7));
}

std::array<std::uint8_t, 22> wmf_placeable(double xsize, double ysize)
{
    std::array<std::uint8_t, 22> h{};
    const std::uint16_t words[10] = {0xCDD7,
                                     0x9AC6,
                                     0,
                                     0,
                                     0,
                                     static_cast<std::uint16_t>(mf_himetric(xsize)),
                                     static_cast<std::uint16_t>(mf_himetric(ysize)),
                                     2540,
                                     0,
                                     0};
    std::uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) {
        h[std::size_t(2 * i)] = static_cast<std::uint8_t>(words[i] & 0xFF);
        h[std::size_t(2 * i + 1)] = static_cast<std::uint8_t>(words[i] >> 8);
        sum ^= words[i];
    }
    h[20] = static_cast<std::uint8_t>(sum & 0xFF);
    h[21] = static_cast<std::uint8_t>(sum >> 8);
    return h;
}

std::array<std::uint8_t, 16> wmf_pictblock(double xsize, double ysize)
{
    std::array<std::uint8_t, 16> b{};
    const std::uint32_t v[4] = {MF_ANISOTROPIC, static_cast<std::uint32_t>(mf_himetric(xsize)),
                                static_cast<std::uint32_t>(mf_himetric(ysize)), 1};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            b[std::size_t(4 * i + k)] = static_cast<std::uint8_t>((v[i] >> (8 * k)) & 0xFF);
    return b;
}
