// The built-in stroke font.  The glyph table keeps the font's byte format: an
// index of 16-bit offsets, one per character from 32 to 130 plus the end, and
// the glyph data, where each glyph is its advance byte (in 255ths of the
// cell) followed by (x, y) byte pairs, x across the advance from 0 to 255 and
// y from 0 at the top of the cell to 200 on the baseline (more reaches below
// it); the pair (255, 255) lifts the pen.  The table is built once from the
// readable glyph descriptions below.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/render/gdev.h"
#include "zanto/render/grec.h"
#include "zanto/render/strokefont.h"

// Turns the readable stroke descriptions into a packed byte table and draws text from it as pen
// moves and lines. The size, aspect, spacing, angle and alignment live in the shared grec_font,
// which the measuring and drawing code reads. Order matters: the cell size and the aspect ratio
// must be set before the spacing is derived from them, and the spacing must be derived again after
// either changes. Drawing decodes one glyph at a time into graph units, rotates and shifts its
// points, and passes them to the callback through the shared grec_args.
grec_font_t grec_font;

namespace {

// One glyph: its advance byte and its strokes, strokes separated by "|" and
// points by blanks.  A point "x,y" is on a grid of 8 columns across the
// advance (x 32 units each, 8 the right edge at 255) and rows of 8 units
// down from the top of the cell (25 the baseline at 200, 31 the descender);
// a point written "=x,y" is in byte units as it stands.
struct glyph_src {
    // Stored as one byte, so 255 is the widest advance; it scales both the step to the next
    // character and the x of the glyph's points.
    int advance;
    const char* strokes;
};

// The position of an entry is its character code minus 32, so "A" (65) is entry 33. Inserting or
// reordering entries shifts the characters after them. Entry 0, the blank, also stands in for
// characters the font lacks.
const glyph_src glyph_sources[GREC_FONTGLYPHS] = {
    {255, ""},                                                                               // 32 blank
    {56, "=16,184 =40,184 =40,200 =16,200 =16,184|=32,136 =32,0"},                           // !
    {96, "2,0 2,6|6,0 6,6"},                                                                 // "
    {224, "2,2 2,25|6,2 6,25|0,9 8,9|0,18 8,18"},                                            // #
    {224, "8,4 6,2 2,2 0,5 0,9 2,12 6,12 8,15 8,20 6,23 2,23 0,21|4,0 4,25"},                // $
    {224, "0,25 8,0|1,2 3,2 3,6 1,6 1,2|5,19 7,19 7,23 5,23 5,19"},                          // %
    {224, "8,25 1,8 1,3 3,1 5,3 5,7 0,16 0,22 2,25 5,25 8,17"},                              // &
    {64, "4,0 4,6"},                                                                         // '
    {96, "6,0 3,5 2,12 3,20 6,25"},                                                          // (
    {96, "2,0 5,5 6,12 5,20 2,25"},                                                          // )
    {224, "4,4 4,16|0,7 8,13|8,7 0,13"},                                                     // *
    {224, "4,8 4,22|0,15 8,15"},                                                             // +
    {64, "4,23 4,25 2,29"},                                                                  // ,
    {224, "0,15 8,15"},                                                                      // -
    {64, "3,23 5,23 5,25 3,25 3,23"},                                                        // .
    {224, "0,25 8,0"},                                                                       // /
    {224, "2,0 6,0 8,4 8,21 6,25 2,25 0,21 0,4 2,0|0,21 8,4"},                               // 0
    {224, "2,4 5,0 5,25|2,25 8,25"},                                                         // 1
    {224, "0,4 2,0 6,0 8,3 8,9 0,25 8,25"},                                                  // 2
    {224, "0,2 2,0 6,0 8,2 8,9 6,12 3,12|6,12 8,15 8,22 6,25 2,25 0,23"},                    // 3
    {224, "6,25 6,0 0,17 8,17"},                                                             // 4
    {224, "8,0 0,0 0,11 5,10 8,13 8,22 6,25 2,25 0,23"},                                     // 5
    {224, "7,1 5,0 2,0 0,4 0,21 2,25 6,25 8,21 8,15 6,12 2,12 0,15"},                        // 6
    {224, "0,0 8,0 3,25"},                                                                   // 7
    {224, "2,0 6,0 8,3 8,9 6,12 2,12 0,9 0,3 2,0|2,12 0,15 0,22 2,25 6,25 8,22 8,15 6,12"},  // 8
    {224, "8,10 6,13 2,13 0,10 0,3 2,0 6,0 8,3 8,21 6,25 2,25 0,23"},                        // 9
    {64, "3,8 5,8 5,10 3,10 3,8|3,23 5,23 5,25 3,25 3,23"},                                  // :
    {64, "3,8 5,8 5,10 3,10 3,8|4,23 4,25 2,29"},                                            // ;
    {224, "8,4 0,14 8,24"},                                                                  // <
    {224, "0,10 8,10|0,19 8,19"},                                                            // =
    {224, "0,4 8,14 0,24"},                                                                  // >
    {224, "0,4 2,0 6,0 8,3 8,8 4,13 4,18|4,23 4,25"},                                        // ?
    {255, "6,17 6,9 3,9 2,13 3,17 6,17 8,14 8,4 6,0 2,0 0,4 0,21 2,25 7,25"},                // @
    {255, "=0,200 =128,0 =255,200|=32,152 =224,152"},                                        // A
    {224, "0,0 0,25 6,25 8,22 8,15 6,12 0,12|0,0 6,0 8,3 8,9 6,12"},                         // B
    {224, "8,3 6,0 2,0 0,4 0,21 2,25 6,25 8,22"},                                            // C
    {224, "0,0 0,25 5,25 8,20 8,5 5,0 0,0"},                                                 // D
    {224, "8,0 0,0 0,25 8,25|0,12 6,12"},                                                    // E
    {224, "8,0 0,0 0,25|0,12 6,12"},                                                         // F
    {224, "8,3 6,0 2,0 0,4 0,21 2,25 6,25 8,21 8,14 5,14"},                                  // G
    {255, "=0,0 =0,200 =0,96 =255,96|=255,0 =255,200"},                                      // H
    {128, "1,0 7,0|4,0 4,25|1,25 7,25"},                                                     // I
    {224, "8,0 8,21 6,25 2,25 0,21"},                                                        // J
    {224, "0,0 0,25|8,0 0,15|3,11 8,25"},                                                    // K
    {224, "0,0 0,25 8,25"},                                                                  // L
    {255, "0,25 0,0 4,15 8,0 8,25"},                                                         // M
    {224, "0,25 0,0 8,25 8,0"},                                                              // N
    {255, "2,0 6,0 8,4 8,21 6,25 2,25 0,21 0,4 2,0"},                                        // O
    {224, "0,25 0,0 6,0 8,3 8,10 6,13 0,13"},                                                // P
    {255, "2,0 6,0 8,4 8,21 6,25 2,25 0,21 0,4 2,0|5,19 8,27"},                              // Q
    {224, "0,25 0,0 6,0 8,3 8,10 6,13 0,13|4,13 8,25"},                                      // R
    {224, "8,3 6,0 2,0 0,3 0,9 2,12 6,12 8,15 8,22 6,25 2,25 0,22"},                         // S
    {224, "0,0 8,0|4,0 4,25"},                                                               // T
    {224, "0,0 0,21 2,25 6,25 8,21 8,0"},                                                    // U
    {224, "0,0 4,25 8,0"},                                                                   // V
    {255, "0,0 2,25 4,10 6,25 8,0"},                                                         // W
    {224, "0,0 8,25|8,0 0,25"},                                                              // X
    {224, "0,0 4,12 8,0|4,12 4,25"},                                                         // Y
    {224, "0,0 8,0 0,25 8,25"},                                                              // Z
    {96, "6,0 2,0 2,25 6,25"},                                                               // [
    {224, "0,0 8,25"},                                                                       // backslash
    {96, "2,0 6,0 6,25 2,25"},                                                               // ]
    {224, "0,8 4,0 8,8"},                                                                    // ^
    {224, "0,28 8,28"},                                                                      // _
    {64, "2,0 6,5"},                                                                         // `
    {224, "1,7 3,6 6,6 8,8 8,25|8,13 3,13 0,16 0,23 2,25 6,25 8,22"},                        // a
    {224, "0,0 0,25|0,10 3,6 6,6 8,9 8,22 6,25 3,25 0,21"},                                  // b
    {224, "8,8 6,6 2,6 0,9 0,22 2,25 6,25 8,23"},                                            // c
    {224, "8,0 8,25|8,10 5,6 2,6 0,9 0,22 2,25 5,25 8,21"},                                  // d
    {224, "0,15 8,15 8,9 6,6 2,6 0,9 0,22 2,25 6,25 8,23"},                                  // e
    {160, "7,1 5,0 3,1 3,25|0,7 7,7"},                                                       // f
    {224, "8,6 8,27 6,31 2,31 0,29|8,10 5,6 2,6 0,9 0,20 2,23 5,23 8,19"},                   // g
    {224, "0,0 0,25|0,10 3,6 6,6 8,9 8,25"},                                                 // h
    {64, "4,6 4,25|4,1 4,3"},                                                                // i
    {96, "5,6 5,28 3,31 0,31|5,1 5,3"},                                                      // j
    {224, "0,0 0,25|7,6 0,17|3,14 8,25"},                                                    // k
    {64, "4,0 4,25"},                                                                        // l
    {255, "0,25 0,6|0,9 2,6 3,6 4,9 4,25|4,9 5,6 6,6 8,9 8,25"},                             // m
    {224, "0,6 0,25|0,10 3,6 6,6 8,9 8,25"},                                                 // n
    {224, "2,6 6,6 8,9 8,22 6,25 2,25 0,22 0,9 2,6"},                                        // o
    {224, "0,6 0,31|0,10 3,6 6,6 8,9 8,22 6,25 3,25 0,21"},                                  // p
    {224, "8,6 8,31|8,10 5,6 2,6 0,9 0,22 2,25 5,25 8,21"},                                  // q
    {160, "0,6 0,25|0,11 3,7 6,6 8,7"},                                                      // r
    {224, "8,8 6,6 2,6 0,8 0,13 2,15 6,15 8,17 8,23 6,25 2,25 0,23"},                        // s
    {160, "3,1 3,23 5,25 7,24|0,7 7,7"},                                                     // t
    {224, "0,6 0,22 2,25 5,25 8,21|8,6 8,25"},                                               // u
    {224, "0,6 4,25 8,6"},                                                                   // v
    {255, "0,6 2,25 4,12 6,25 8,6"},                                                         // w
    {224, "=0,200 =216,48|=8,48 =224,200"},                                                  // x
    {224, "0,6 4,25|8,6 2,31"},                                                              // y
    {224, "0,6 8,6 0,25 8,25"},                                                              // z
    {128, "6,0 4,1 4,10 2,12 4,14 4,24 6,25"},                                               // {
    {64, "4,0 4,31"},                                                                        // |
    {128, "2,0 4,1 4,10 6,12 4,14 4,24 2,25"},                                               // }
    {224, "0,14 2,11 4,13 6,15 8,12"},                                                       // ~
    {224, "1,6 7,6 7,25 1,25 1,6"},                                                          // 127 box
    {128, "3,0 5,0 6,2 5,4 3,4 2,2 3,0"},                                                    // 128 degree
    {224, "4,6 4,18|0,12 8,12|0,24 8,24"},                                                   // 129 plus-minus
    {224, "1,9 7,21|7,9 1,21"},                                                              // 130 times
};

struct font_table {
    // The extra last element holds the end of the data, so the length of glyph g is offset[g + 1]
    // - offset[g] for the last glyph too. Being 16 bits wide, the offsets limit the data to 65535
    // bytes.
    std::uint16_t offset[GREC_FONTGLYPHS + 1];
    std::vector<unsigned char> data;
};

// Builds the table on the first call and returns the same object afterwards; the language runs the
// initializer of a local static once, even when threads arrive together.
const font_table& table()
{
    static const font_table t = [] {
        font_table f{};
        for (int g = 0; g < GREC_FONTGLYPHS; ++g) {
            // Taken before the advance byte is pushed, so the offset points at that byte and the
            // points begin one further on.
            f.offset[g] = static_cast<std::uint16_t>(f.data.size());
            f.data.push_back(static_cast<unsigned char>(glyph_sources[g].advance));
            const char* p = glyph_sources[g].strokes;
            // Each turn consumes a blank, a stroke separator or one whole point. The letter l,
            // advance 64 with "4,0 4,25", becomes the five bytes 64, 128, 0, 128, 200.
            while (*p) {
                if (*p == ' ') {
                    ++p;
                    continue;
                }
                if (*p == '|') {
                    // The lift takes two bytes like a point, which keeps readers that step by
                    // pairs aligned.
                    f.data.push_back(GREC_FONTLIFT);
                    f.data.push_back(GREC_FONTLIFT);
                    ++p;
                    continue;
                }
                // The mark applies to this point alone; a stroke in byte units repeats it before
                // each of its points.
                const bool raw = *p == '=';
                if (raw)
                    ++p;
                char* end = nullptr;
                long x = std::strtol(p, &end, 10);
                // Skips exactly one character, so the comma must follow the x digits directly.
                p = end + 1;  // the comma
                long y = std::strtol(p, &end, 10);
                p = end;
                if (!raw) {
                    // Column 8 gives 256, which would wrap to 0 in a byte and throw the right edge
                    // back to the left, hence the cap at 255. Column 7 gives 224.
                    x = x * 32 > 255 ? 255 : x * 32;
                    // Row 25 becomes 200 and row 31 becomes 248. A multiple of 8 cannot be 255, so
                    // a grid point on the right edge is not mistaken for a pen lift.
                    y *= 8;
                }
                f.data.push_back(static_cast<unsigned char>(x));
                f.data.push_back(static_cast<unsigned char>(y));
            }
        }
        // Closes the last glyph; without it the length of the last glyph would come from a zero
        // offset.
        f.offset[GREC_FONTGLYPHS] = static_cast<std::uint16_t>(f.data.size());
        return f;
    }();
    return t;
}

// a * b / c rounded to nearest (halves up for non-negative operands), the
// integer scaling the devices use.
int muldiv(long long a, long long b, long long c) { return static_cast<int>(gdev_muldiv(a, b, c)); }

// Halves go towards plus infinity: 2.5 gives 3 and -2.5 gives -2, unlike std::round, which would
// give -3.
int round_half_up(double x) { return static_cast<int>(std::floor(x + 0.5)); }

// The advance without spacing, in graph units.
int plain_advance(int advance_byte) { return round_half_up(advance_byte * grec_font.cell * grec_font.ratio / 255.0); }

// Maps a character code to its table entry; codes outside the font become the blank, which still
// advances the pen.
int glyph_index(int character)
{
    // Keeps the low byte, so a code that arrived through a signed char is restored: -126 becomes
    // 130, the last character of the font.
    const int c = character & 0xff;
    return (c < GREC_FONTFIRST || c > GREC_FONTLAST) ? 0 : c - GREC_FONTFIRST;
}

}  // namespace

// Converts a text size to the cell height in graph units and stores the angle and alignment for
// later drawing. It leaves the ratio and the spacing alone, so the spacing still belongs to the
// previous cell until grec_fontspacing runs.
void grec_fontsetup(double size, int angle, int halign, int valign)
{
    const double h = grec_state.height, ys = grec_state.ysize;
    // With size 12, height 1000 and ysize 10 this is 2400000 / 183600 = 13.07, a cell of 13. A
    // ysize of zero or less gives 0 instead of a division by zero.
    const double cell = ys > 0 ? size * h * 200 / (ys * 72 * 255) : 0;
    // Converting a non-finite or too large double to int is undefined, so such sizes become a cell
    // of 0, and the text then collapses to no extent.
    grec_font.cell = std::isfinite(cell) && std::fabs(cell) < 1e9 ? round_half_up(cell) : 0;
    grec_font.angle = angle;
    grec_font.halign = halign;
    grec_font.valign = valign;
}

// The ratio is the width of a full 255 advance relative to the cell height. Changing it changes
// the advances at once, but the spacing only at the next grec_fontspacing.
void grec_fontaspect(double ratio) { grec_font.ratio = ratio; }
// About 0.509: a cell of 100 gives a full advance of 51.
void grec_fontdefaspect() { grec_font.ratio = 29.0 / 57.0; }

// Derives the gap added after each character from how many full-width characters fit across the
// graph. It reads the cell, the ratio and the graph width, so all three must be current.
void grec_fontspacing()
{
    const double across = grec_font.cell * grec_font.ratio;
    // Written as a negated comparison so that a NaN product is caught along with zero and negative
    // ones, before it is used as a divisor.
    if (!(across > 0)) {  // no cell yet: nothing fits, no spacing
        grec_font.spacing = 0;
        return;
    }
    const double cd = std::floor(grec_state.width / across + 0.5);
    // The cap is applied while the count is still a double, because a very narrow character could
    // give a count beyond the range of int.
    const int c = cd > 1e6 ? 1000000 : static_cast<int>(cd);
    // The two end cases are tested first, so a count of zero does not reach the integer division.
    // For 80 characters, 4331 / 80 is 54 and s is 146; the next line scales that to 131.
    const int s = c >= 1600 ? 194 : c <= 30 ? 55 : 200 - 4331 / c;
    grec_font.spacing = muldiv(s, 90, 100);
}

// Gives the place of a glyph in the byte data; the length counts the advance byte as well as the
// point pairs. Both results are written unconditionally, so neither pointer may be null.
void grec_fontglyph(int index, int* start, int* length)
{
    const font_table& t = table();
    // An index outside the table falls back to the blank, which keeps the reads of index and index
    // + 1 inside the offsets.
    if (index < 0 || index >= GREC_FONTGLYPHS)
        index = 0;
    *start = t.offset[index];
    *length = t.offset[index + 1] - t.offset[index];
}

// Positions outside the data read as 0. Since 0 is also an ordinary coordinate, it cannot serve as
// an end mark; the limit comes from grec_fontdatasize or the glyph length.
int grec_fontbyte(int position)
{
    const font_table& t = table();
    return position >= 0 && position < static_cast<int>(t.data.size()) ? t.data[std::size_t(position)] : 0;
}

int grec_fontdatasize() { return static_cast<int>(table().data.size()); }

// Decodes one character into points in graph units relative to its origin, the left end of its
// baseline, with y growing upwards. Neither alignment nor rotation is applied here; grec_fontdraw
// does both.
void grec_fontstrokes(int character, grec_glyph* g)
{
    int start = 0, length = 0;
    grec_fontglyph(glyph_index(character), &start, &length);
    const int adv = plain_advance(grec_fontbyte(start));
    // The spacing goes into the step but not into the x scaling below, so it opens a gap after the
    // glyph instead of stretching it.
    g->advance = adv + grec_font.spacing;
    g->count = 0;
    // Starts as lifted so that the first point begins a stroke instead of joining the previous
    // character.
    bool lifted = true;
    // Starts past the advance byte and needs both bytes of a pair to lie inside the glyph. Points
    // beyond the capacity of the arrays are dropped.
    for (int i = start + 1; i + 1 < start + length && g->count < GREC_FONTMAXPTS; i += 2) {
        const int px = grec_fontbyte(i), py = grec_fontbyte(i + 1);
        if (px == GREC_FONTLIFT && py == GREC_FONTLIFT) {
            lifted = true;
            // A lift takes no slot in the output; it only marks the next point as the start of a
            // stroke.
            continue;
        }
        g->x[g->count] = muldiv(px, adv, 255);
        // Flips the axis so that the baseline is 0. With a cell of 51, the top of the cell comes
        // out as 200 * 51 / 255 = 40, and points below the baseline come out negative.
        g->y[g->count] = muldiv(200 - py, grec_font.cell, 255);
        // Despite the name, 0 means move here with the pen up and 1 means draw a line from the
        // previous point.
        g->move[g->count] = lifted ? 0 : 1;
        lifted = false;
        ++g->count;
    }
}

// Adds up the same rounded advances that drawing uses, so the result equals the final pen
// distance, including the spacing after the last character. The angle plays no part.
int grec_fontwidth(const char* text, int length)
{
    int w = 0;
    // Stops at the length or at a terminating zero, whichever comes first, so a length larger than
    // the text is allowed.
    for (int i = 0; i < length && text[i]; ++i) {
        int start = 0, len = 0;
        grec_fontglyph(glyph_index(static_cast<unsigned char>(text[i])), &start, &len);
        w += plain_advance(grec_fontbyte(start)) + grec_font.spacing;
    }
    return w;
}

// Rotates a vector about the origin in place, counterclockwise when y grows upwards. The angle is
// in tenths of a degree: 900 turns (10, 0) into (0, 10).
void grec_fontrotate(int* x, int* y, int angle)
{
    const double t = angle * 2 * M_PI / 3600;
    const double c = std::cos(t), s = std::sin(t);
    // Both results are computed before either is stored, since each needs the old x and the old y.
    const double nx = *x * c - *y * s, ny = *x * s + *y * c;
    *x = round_half_up(nx);
    *y = round_half_up(ny);
}

// Draws text anchored at (x, y). The callback receives no coordinates as arguments: it finds them
// in grec_args and must use them before returning, because later points overwrite them.
void grec_fontdraw(int x, int y, int length, const char* text, void* data, grec_devfn callback)
{
    if (!callback || !text)
        return;
    const int cell = grec_font.cell;
    int dx = 0, dy = 0;
    // 1 centres the text on x and 2 ends it there; other values start it at x. Halving truncates,
    // so a width of 7 shifts by 3.
    if (grec_font.halign == 1)
        dx = -grec_fontwidth(text, length) / 2;
    else if (grec_font.halign == 2)
        dx = -grec_fontwidth(text, length);
    // 0 hangs the top of the cell from y, 1 centres that height on y and 3 lifts the text to leave
    // room for descenders; other values put the baseline on y. For a cell of 51 the shifts are
    // -40, -20 and 11.
    if (grec_font.valign == 0)
        dy = -muldiv(200, cell, 255);
    else if (grec_font.valign == 1)
        dy = -muldiv(200, cell, 255) / 2;
    else if (grec_font.valign == 3)
        dy = muldiv(55, cell, 255);
    const int angle = grec_font.angle;
    // The alignment shift is worked out for level text and then turned, so the text pivots about
    // its anchor point.
    if (angle != 0)
        grec_fontrotate(&dx, &dy, angle);
    const int ox = x + dx, oy = y + dy;
    // Distance along the unrotated baseline. Each origin is rotated afresh from this total, so
    // rounding errors do not build up along the text.
    int pen = 0;
    grec_glyph g;
    for (int i = 0; i < length && text[i]; ++i) {
        grec_fontstrokes(static_cast<unsigned char>(text[i]), &g);
        int cx = pen, cy = 0;
        if (angle != 0)
            grec_fontrotate(&cx, &cy, angle);
        cx += ox;
        cy += oy;
        for (int k = 0; k < g.count; ++k) {
            int px = g.x[k], py = g.y[k];
            if (angle != 0)
                grec_fontrotate(&px, &py, angle);
            px += cx;
            py += cy;
            // Only a point marked 1 after the first continues a line; the others reposition the
            // pen. A move uses x1 and y1, a line x2 and y2, and they are filled before the
            // callback runs.
            if (k > 0 && g.move[k] == 1) {
                grec_args.x2 = px;
                grec_args.y2 = py;
                callback(data, GREC_LINETO);
            } else {
                grec_args.x1 = px;
                grec_args.y1 = py;
                callback(data, GREC_MOVETO);
            }
        }
        // Characters without strokes, such as the blank, make no callbacks but still move the pen.
        pen += g.advance;
    }
}
