// The built-in stroke font: a small single-stroke vector face, so that graph
// text can be measured without a device and drawn as strokes on any device.
// A text becomes moveto (50) and lineto (49) calls of the device's own
// callback with the points in grec_args; nothing is recorded.
#pragma once
#include "zanto/render/grec.h"

constexpr int GREC_FONTFIRST = 32;  // characters 32 ... 130 have glyphs
constexpr int GREC_FONTLAST = 130;
constexpr int GREC_FONTGLYPHS = GREC_FONTLAST - GREC_FONTFIRST + 1;
constexpr int GREC_FONTMAXPTS = 48;  // points of one glyph
constexpr int GREC_FONTLIFT = 255;   // the pair (255, 255) lifts the pen

// One glyph in graph units: its points relative to the character's origin
// on the baseline, y up.
struct grec_glyph {
    int count;                            // points
    int advance;                          // graph units, spacing included
    unsigned char move[GREC_FONTMAXPTS];  // 0 after a pen lift (a move), else 1
    int x[GREC_FONTMAXPTS];
    int y[GREC_FONTMAXPTS];
};

// The font state (process-wide).
struct grec_font_t {
    int cell = 0;                // cell height, graph units
    double ratio = 29.0 / 57.0;  // width to height
    int angle = 0;               // tenths of a degree
    int halign = 0;              // 0 left, 1 centre, 2 right
    int valign = 0;              // 0 top, 1 middle, 2 baseline, 3 bottom
    int spacing = 0;             // added to every advance, graph units
};
extern grec_font_t grec_font;

// size in points against the graph's height in units and inches.
void grec_fontsetup(double size, int angle, int halign, int valign);
void grec_fontaspect(double ratio);
void grec_fontdefaspect();
// The spacing from the number of characters that fit across the graph.
void grec_fontspacing();
// The table: the glyph of index (character - 32) as start and length in the
// glyph data, and one byte of the data (0 outside it).
void grec_fontglyph(int index, int* start, int* length);
int grec_fontbyte(int position);
int grec_fontdatasize();
void grec_fontstrokes(int character, grec_glyph* glyph);
int grec_fontwidth(const char* text, int length);
void grec_fontrotate(int* x, int* y, int angle);
void grec_fontdraw(int x, int y, int length, const char* text, void* data, grec_devfn callback);
