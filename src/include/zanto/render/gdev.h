// The GDI device: draws the recorded graph (opcodes offered by the recorder
// or a replay) onto an abstract drawing context.  The contexts built so far
// are raster surfaces (`gdev_rastercanvas`); printer pages and metafiles
// implement the same interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zanto/render/grwin.h"
#include "zanto/raster/raster.h"

// ---- Mapping and colours -------------------------------------------------------------

// ((2 * a * b / c) + 1) / 2, each division truncating toward zero, in 64-bit
// arithmetic (large printer and metafile targets overflow 32 bits); 0 when c
// is 0.  Results fitting 32 bits are those of the 32-bit rule.
std::int64_t gdev_muldiv(std::int64_t a, std::int64_t b, std::int64_t c);
// Graph units to device units on the graph object's target rectangle; graph
// y grows upwards.
int gdev_devx(const grwin_graph* g, int x);
int gdev_devy(const grwin_graph* g, int y);

// Colour modes of printing and copying.
enum : int { GDEV_AUTOMATIC = 0, GDEV_ASIS = 1, GDEV_GRAY1 = 2, GDEV_GRAY2 = 3, GDEV_GRAY3 = 4 };
// Converts r, g, b in place by the mode; the mirrored `naturallywhite`
// register (2: not naturally white) inverts the gray levels.
void gdev_colormode(int rgb[3], int mode);
// The colour of pen `pen` for the current target: the pen table with
// `usepens`, else the recorded rgb through the print or copy colour mode, or
// unchanged on the screen.
void gdev_color(const grwin_graph* g, int pen, int rgb[3]);
// Pen width in device units.
double gdev_width(const grwin_graph* g, double width, int pen);

// The ten 8 x 8 fill patterns (rows top to bottom, 0 bits the fill colour).
extern const std::uint8_t gdev_patterns[10][8];

// ---- Drawing contexts ----------------------------------------------------------------

// What the device draws on.  Coordinates are device units.
class gdev_canvas {
public:
    virtual ~gdev_canvas() = default;
    // Size of a screen target (the window's client area or the bitmap).
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Logical units per inch of a printer target.
    virtual int dpix() const { return 300; }
    virtual int dpiy() const { return 300; }
    // The context shows only the width() x height() pixels from (0, 0):
    // what is drawn beyond them may be left out.  Metafiles keep everything.
    virtual bool bounded() const { return false; }
    virtual void pixel(int x, int y, raster::Color c) = 0;
    virtual void line(const raster::Pen& p, int x1, int y1, int x2, int y2) = 0;
    // True when line() with these arguments leaves every pixel the context
    // shows in the pen's colour (a thick pen across a bounded context); a
    // context that cannot tell answers false.
    virtual bool linecovers(const raster::Pen&, int, int, int, int) const { return false; }
    virtual void rect(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt) = 0;
    virtual void ellipse(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt) = 0;
    virtual void pie(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt, raster::Point r1,
                     raster::Point r2) = 0;
    virtual void path(const raster::Pen& p, const raster::Brush& b, const std::vector<raster::Point>& pts,
                      const std::vector<int>& counts) = 0;
    // A monochrome bitmap of w x h pixels placed with its top left at (x, y):
    // row r starts at rows + r * pitch, bit 7 - (c & 7) of byte c / 8 set
    // where the pixel takes colour c; clear bits leave the context as it is.
    virtual void bits(int x, int y, int w, int h, const std::uint8_t* rows, int pitch, raster::Color c);
    // A drawing begins on a screen target: a window makes its bitmap the
    // size of its client area (width() and height() are read after this).
    // Told also with graphics off, when nothing is drawn: a window then
    // only takes the graph as incomplete until finish.
    virtual void start() {}
    // The target rectangle of a metafile (copy) target, told by the
    // device's begin: the metafile's window origin and extent follow it.
    virtual void target(int left, int top, int right, int bottom) {}
    // One primitive drawn: a window refreshes every so many.
    virtual void tick() {}
    // The update opcode (54): a window shows what is drawn so far.
    virtual void update() {}
    // The end of a graph drawn on a screen target (not a printer page or a
    // metafile), also with graphics off: a window shows the finished
    // drawing and takes the graph as complete.
    virtual void finish() {}
};

// A context over a raster surface.
class gdev_rastercanvas : public gdev_canvas {
public:
    explicit gdev_rastercanvas(raster::Surface& s) : s_(s) {}
    int width() const override { return s_.width(); }
    int height() const override { return s_.height(); }
    bool bounded() const override { return true; }
    void pixel(int x, int y, raster::Color c) override { raster::rs_pixel(s_, x, y, c); }
    void line(const raster::Pen& p, int x1, int y1, int x2, int y2) override;
    bool linecovers(const raster::Pen& p, int x1, int y1, int x2, int y2) const override
    {
        return raster::rs_linecovers(s_, p, x1, y1, x2, y2);
    }
    void rect(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt) override;
    void ellipse(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt) override;
    void pie(const raster::Pen& p, const raster::Brush& b, int l, int t, int r, int bt, raster::Point r1,
             raster::Point r2) override;
    void path(const raster::Pen& p, const raster::Brush& b, const std::vector<raster::Point>& pts,
              const std::vector<int>& counts) override;
    void bits(int x, int y, int w, int h, const std::uint8_t* rows, int pitch, raster::Color c) override;

private:
    raster::Surface& s_;
};

// ---- Texts in a system font -----------------------------------------------------------

// A face of the system's fonts (FreeType, chosen by fontconfig) at one pixel
// size and angle.  Glyphs are drawn monochrome with a transparent background.
struct gdev_fontface;  // a loaded face, kept for the process
struct gdev_font {
    gdev_fontface* face = nullptr;  // null: no face could be loaded, nothing is drawn
    int em = 0;                     // em size, device units
    int angle = 0;                  // escapement, tenths of a degree counter-clockwise
    int ascent = 0, descent = 0;    // the face's OS/2 win ascent and descent, device units
    int leading = 0;                // internal leading: ascent + descent - em
};
// Selects the face that fontconfig chooses for `face` (passed as a family
// name, never parsed as a pattern, and cut to 31 characters) at a font
// height (negative: the em size in device units; positive: the cell height,
// ascent + descent; at most 8192 pixels of em) and an escapement.  False
// when no face could be loaded.
bool gdev_fontselect(gdev_font* f, const char* face, int height, int escapement);
// The same with fontconfig asked for the family's bold weight and italic
// slant (a family without such a face gives its regular one).
bool gdev_fontselectstyle(gdev_font* f, const char* face, int height, int escapement, bool bold, bool italic);
// The file of the selected face ("" when none).
std::string gdev_fontfile(const gdev_font* f);
// The advance width of the text in device units along its baseline.
int gdev_fontwidth(const gdev_font* f, const char* text, int length);
// Draws length characters of text with the anchor at device point (x, y):
// halign 0 left, 1 centre, 2 right of the advance width; valign 0 top (the
// win ascent above the baseline), 2 baseline, 3 bottom (the win descent
// below); the whole run turned by the escapement about the anchor.
void gdev_fontdraw(const gdev_font* f, gdev_canvas* c, int x, int y, const char* text, int length, int halign,
                   int valign, raster::Color color);

// ---- The device ----------------------------------------------------------------------

// The device's drawing state beside the graph object: the context, the pen
// and brush selected on it, the current point, and the open path.
struct gdev_device {
    grwin_graph* graph = nullptr;
    gdev_canvas* canvas = nullptr;
    raster::Pen pen;
    raster::Brush brush;
    bool brushset = false;   // a fill attribute has made a brush
    int curx = 0, cury = 0;  // current point, graph units
    int devx = 0, devy = 0;  // and device units
    bool inpath = false;
    std::vector<raster::Point> pathpts;
    std::vector<int> pathcounts;
    int ticks = 0;  // primitives drawn, for the window's progressive refresh
    // The dash stroker (the graph object's dashctx) holds the point
    // (dashx, dashy), graph units, as its current point.
    bool dashing = false;
    int dashx = 0, dashy = 0;
    // The last piece the stroker drew in its current segment, device units:
    // the same piece again would change nothing.
    bool haspiece = false;
    raster::Point piece[2];
    bool longwalk = false;  // the stroker walks only the shown part of a long line
    gdev_font font;         // the system font of texts, without the stroke font
};

// The device callback: data is a gdev_device.  0 go on; 1 for the end opcode.
// A device without a canvas draws nothing (as with graphics off).
int gdev_callback(void* data, int code);

// The graph object's own device: the data of its device entry, with
// gdev_callback as the callback.  It draws on the canvas the Graph window
// attaches (its memory bitmap) and nothing while it has none.
gdev_device* gdev_windevice();
