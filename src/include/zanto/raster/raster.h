// The raster engine: a 0x00RRGGBB surface and the integer drawing primitives
// the graph devices paint with.  It knows nothing of the recorder; the pixel
// convention of every primitive is the table in src/render/raster/README.md.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace raster {

// A colour as 0x00RRGGBB.
using Color = std::uint32_t;

constexpr Color rgb(int r, int g, int b) { return (Color(r & 255) << 16) | (Color(g & 255) << 8) | Color(b & 255); }

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// width x height pixels, row 0 at the top; every write is clipped to it.
class Surface {
public:
    Surface(int width, int height, Color fill = 0xFFFFFF);

    int width() const { return width_; }
    int height() const { return height_; }
    Color at(int x, int y) const { return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    void set(int x, int y, Color c)
    {
        if (contains(x, y))
            pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = c;
    }
    void fill(Color c);
    const std::vector<Color>& pixels() const { return pixels_; }

private:
    int width_;
    int height_;
    std::vector<Color> pixels_;
};

// A pen: no pen draws no outline; width 0 and 1 are one-pixel lines.
struct Pen {
    bool none = false;
    Color color = 0;
    int width = 1;
};

// A brush: none, solid, or an 8 x 8 pattern aligned to the surface's (0, 0)
// whose 0 bits show `color` and 1 bits `background` (row bytes top to
// bottom, the leftmost pixel in the high bit).
struct Brush {
    enum Kind { None, Solid, Pattern };
    Kind kind = None;
    Color color = 0;
    Color background = 0xFFFFFF;
    std::uint8_t rows[8] = {};

    static Brush solid(Color c)
    {
        Brush b;
        b.kind = Solid;
        b.color = c;
        return b;
    }
    static Brush pattern(const std::uint8_t (&r)[8], Color fg, Color bg);
    Color at(int x, int y) const;
};

// One pixel.
void rs_pixel(Surface& s, int x, int y, Color c);

// A line from (x1, y1) towards (x2, y2).  Widths up to 1: Bresenham, the end
// pixel left out.  Thicker pens: every pixel within width/2 of the segment,
// round caps at both ends (the end covered).
void rs_line(Surface& s, const Pen& pen, int x1, int y1, int x2, int y2);
// True when rs_line with these arguments would set every pixel of the
// surface (a thick pen whose line covers it whole); false for thin pens.
bool rs_linecovers(const Surface& s, const Pen& pen, int x1, int y1, int x2, int y2);

// A rectangle [left, right) x [top, bottom): filled with the brush, outlined
// inside its edge with the pen.
void rs_rect(Surface& s, const Pen& pen, const Brush& brush, int left, int top, int right, int bottom);

// The ellipse filling the box [left, right) x [top, bottom).
void rs_ellipse(Surface& s, const Pen& pen, const Brush& brush, int left, int top, int right, int bottom);

// The pie of the box's ellipse from the direction of radial point r1
// counter-clockwise to that of r2; radials of one direction give the whole
// ellipse.
void rs_pie(Surface& s, const Pen& pen, const Brush& brush, int left, int top, int right, int bottom, Point r1,
            Point r2);

// A polygon (closed) filled even-odd and outlined.
void rs_polygon(Surface& s, const Pen& pen, const Brush& brush, std::span<const Point> pts);

// A path of several closed figures filled together even-odd, each outlined;
// `counts` gives the points of each figure in turn.
void rs_path(Surface& s, const Pen& pen, const Brush& brush, std::span<const Point> pts, std::span<const int> counts);

}  // namespace raster
