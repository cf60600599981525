// The old-graph drawing primitives: a space of rows (0 at the top to 23063 at
// the bottom) and columns (0 to 32000) with ten pens, five shadings and a
// character size, turned into ordinary recorder records through the gdi
// transform registers.  Only the outermost open/close pair of a drawing
// begins and ends the recording, so a style that calls another draws into
// one graph.
#include <cmath>
#include <cstring>

#include "zanto/core/fileio.h"
#include "zanto/render/gdi.h"
#include "zanto/render_cmd/gdi_cmd.h"
#include "zanto/graph7/graph7.h"
#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"
#include "zanto/output/qtx.h"
#include "zanto/render/strokefont.h"

// Coordinates given as rows and columns pass through the gdi transform and leave as recorder
// lines, rectangles, points, pies and text. grec_gphopen computes that transform from the page
// size and margins, so it has to run before a coordinate is drawn. Colour, shading and text
// attributes are set in the recorder ahead of the shape that uses them. gph_state carries the open
// flag, margins, pen number and character size from one call to the next, and grec_gphclose resets
// the flag and closes a requested output file.
gph_state_t gph_state;

namespace {

const gdev_pen& pen_of(int n)
{
    static gdev_pen none{};
    if (!grwin_current || n < 0 || n > 9)
        return none;
    return grwin_current->outset.pens[n];
}

int xunit(int col) { return gdi_unit(gdi_xpos(col)); }
int yunit(int row) { return gdi_unit(gdi_ypos(row)); }

void set_pattern(int shading)
{
    // A shading outside 0 to 4 yields -1 and leaves the pattern as it was, though the shade change
    // is still issued.
    const int p = grec_gphpattern(shading);
    if (p >= 0)
        grec_shadepattern(p);
    grec_shadechange();
}

}  // namespace

int grec_gphpattern(int shading)
{
    static const int patterns[5] = {0, 1, 2, 8, 9};
    return shading >= 0 && shading <= 4 ? patterns[shading] : -1;
}

// The angle falls as t rises: 0 gives 450 and 32767 gives 90, so a full turn runs backwards.
double grec_gphangle(int t) { return (32767.0 - t) * 360.0 / 32767.0 + 90.0; }

void grec_gphopen(bool& wasopen, double xsize, double ysize, int usepens)
{
    wasopen = gph_state.open;
    if (wasopen)
        return;
    if (grwin_current)
        grec_devsetup(grwin_current);
    const gdev_pen& bg = pen_of(0);
    gdi_begin(xsize, ysize, bg.red, bg.green, bg.blue, usepens, 0);
    const double W = grec_state.width, H = grec_state.height;
    const double mx = gph_state.xmargin, my = gph_state.ymargin;
    // The page width covers the columns plus a margin on both sides: with xmargin 0.05 it spans
    // 1.1 times GR7_COLS, and column 0 starts 0.05 times GR7_COLS in.
    const double xbeta = W / ((2 * mx + 1) * GR7_COLS);
    const double xalpha = mx * xbeta * GR7_COLS;
    // Negative because rows grow downwards. Row 0 lands at H / (my + 1) and row GR7_ROWS at 0, so
    // the margin lies wholly above row 0.
    const double ybeta = -H / ((my + 1) * GR7_ROWS);
    const double yalpha = ybeta * -GR7_ROWS;
    grec_xalpha(xalpha);
    grec_xbeta(xbeta);
    grec_yalpha(yalpha);
    grec_ybeta(ybeta);
    grec_shadelevel(100);
    grec_shadechange();
    gph_state.open = true;
}

int grec_gphclose(bool wasopen)
{
    if (wasopen || !gph_state.open)
        return 0;
    gdi_close();
    gph_state.open = false;
    if (!gph_state.save)
        return 0;
    gph_state.save = 0;
    // The drawing is kept whatever ended it; the next graph writes no file.
    return gr7_gphout_close(gph_state.out, true);
}

void grec_gphpen(int n)
{
    gph_state.pen = n;
    const gdev_pen& p = pen_of(n);
    grec_pen(n);
    grec_linergb(p.red, p.green, p.blue);
    grec_penchange();
    grec_shadergb(p.red, p.green, p.blue);
    grec_shadechange();
    grec_textrgb(p.red, p.green, p.blue);
    grec_textchange();
}

void grec_gphfont(int height, int width)
{
    gph_state.charh = height;
    gph_state.charw = width;
}

void grec_gphline(int row1, int col1, int row2, int col2)
{
    grec_line(xunit(col1), yunit(row1), xunit(col2), yunit(row2));
}

void grec_gphbox(int row1, int col1, int row2, int col2, int shading)
{
    // Set before the size test, so a box of no height or width draws nothing but still changes the
    // current shading.
    set_pattern(shading);
    if (row1 == row2 || col1 == col2)
        return;
    grec_rect(xunit(col1), yunit(row1), xunit(col2), yunit(row2));
}

void grec_gphclearbox(int row1, int col1, int row2, int col2)
{
    // Remembered because filling with the background pen 0 overwrites the pen in gph_state.
    // Pattern 100 stays in force afterwards; only the pen is put back.
    const int previous = gph_state.pen;
    grec_shadepattern(100);
    grec_shadechange();
    grec_gphpen(0);
    grec_rect(xunit(col1), yunit(row1), xunit(col2), yunit(row2));
    grec_gphpen(previous);
}

void grec_gphpoint(int row, int col, int size, int symbol)
{
    grec_shadepattern(99);
    grec_shadechange();
    grec_symbol(symbol);
    grec_symbolsize(static_cast<int>(std::lround(size * grec_state.xbeta)));
    grec_point(xunit(col), yunit(row));
}

void grec_gphmark(int row, int col, int symbol) { grec_gphpoint(row, col, 166, symbol); }

void grec_gphtext(const char* text, int row, int col, int orientation, int alignment)
{
    grec_textvalign(2);
    grec_texthalign(alignment < 0 ? 0 : alignment == 0 ? 1 : 2);
    // Points per row of character height: with ysize 4 and 23063 rows this is about 0.015, so a
    // charh of 800 prints at about 12 points.
    const double points = 1.2 * grec_state.ysize * 72.0 / GR7_ROWS;
    if (orientation == 0) {
        grec_textangle(0);
        grec_textsize(gph_state.charh * points);
    } else if (orientation == 1) {
        grec_textangle(900);
        grec_textsize(gph_state.charw * points);
    }
    grec_textchange();
    char raw[GREC_TEXTMAX + 1];
    std::strncpy(raw, text ? text : "", GREC_TEXTMAX);
    raw[GREC_TEXTMAX] = '\0';
    char expanded[GREC_TEXTMAX + 1];
    qtx_expandchars(expanded, raw);
    grec_text(xunit(col), yunit(row), expanded);
}

void grec_gphpie(int row, int col, int radius, int angle1, int angle2, int shading)
{
    set_pattern(shading);
    // The angles are swapped because grec_gphangle reverses direction; passing angle2 first keeps
    // the start below the end.
    grec_pie(xunit(col), yunit(row), gdi_unit(gdi_xdist(radius)), grec_gphangle(angle2), grec_gphangle(angle1));
}

int grec_gphcharspace(bool vertical)
{
    int a;
    if (vertical)
        a = gph_state.charh > 0 ? GR7_ROWS / gph_state.charh : 1600;
    else
        a = gph_state.charw > 0 ? gr7_muldiv(GR7_COLS / gph_state.charw, 72, 100) : 1600;
    // Here a is how many characters fit, and smaller type gets relatively wider spacing: a of 100
    // gives 200 - 43 = 157, while 30 or fewer is held at 55.
    const int b = a >= 1600 ? 194 : a <= 30 ? 55 : 200 - 4331 / a;
    return vertical ? b : gr7_muldiv(b, 90, 100);
}

int grec_gphtextwidth(const char* text, bool vertical)
{
    const int space = grec_gphcharspace(vertical);
    std::int64_t sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        int c = *p;
        if (c < GREC_FONTFIRST || c > GREC_FONTLAST)
            c = ' ';
        int start = 0, length = 0;
        grec_fontglyph(c - GREC_FONTFIRST, &start, &length);
        // The first byte of a glyph serves as its width. Widths are summed in font units and
        // scaled once at the end, so rounding does not build up per character.
        sum += grec_fontbyte(start) + space;
    }
    return gr7_muldiv(sum, vertical ? gph_state.charh : gph_state.charw, 255);
}
