// pal canvases, fonts and the clipboard.
//
// A window's content is one of three canvases, made on first use:
// - the text canvas of the text panes: rows of text with style runs, link
//   spans and box-drawing cells, a top row and a selection;
// - the drawing list of the Data Editor grid and owner-drawn controls:
//   rectangles, frames, lines, text and pictures at positions;
// - the bitmap of the Graph window: 0x00RRGGBB pixels.
// Font metrics come from the view: a fixed cell for fixed-pitch fonts and a
// scale for dialog fonts (8 x 16 cells in tests).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zanto/pal/pal.h"

// ---- Text canvas ------------------------------------------------------------------------
struct pal_textrun {
    int start = 0, length = 0;
    std::uint8_t colour = 0;  // colour class 0-7
    bool bold = false, italic = false, underline = false;
    bool box = false;  // box-drawing cells
};
struct pal_textlink {
    int start = 0, length = 0;
    int kind = 0, index = 0;
};
struct pal_textrow {
    std::string text;
    std::vector<pal_textrun> runs;
    std::vector<pal_textlink> links;
};
struct pal_textsel {
    int row0 = -1, col0 = 0, row1 = -1, col1 = 0;  // row0 -1: no selection
};
struct pal_textcanvas {
    std::vector<pal_textrow> rows;  // the rows the view shows, from `top`
    long top = 0;                   // document line of rows[0]
    long total = 0;                 // lines in the document
    int columns = 0, lines = 0;     // the view's size in cells
    pal_textsel sel;
    std::uint64_t serial = 0;  // advances with every change
};
pal_textcanvas& pal_canvas_text(pal_hwnd hwnd);
void pal_canvas_textchanged(pal_hwnd hwnd);

// ---- Drawing list -------------------------------------------------------------------------
enum class pal_drawkind { fill, frame, line, text, picture, focus };
struct pal_drawop {
    pal_drawkind kind = pal_drawkind::fill;
    pal_rect rect;                       // fill, frame, focus; the clip of text; picture's area
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // line ends; the position of text and pictures
    std::uint32_t colour = 0;            // 0x00RRGGBB
    std::string text;                    // text, or the picture's name
    int rop = 0;                         // pictures: 0 copy, 1 AND with the face
};
struct pal_drawlist {
    std::vector<pal_drawop> ops;
    std::uint64_t serial = 0;
};
pal_drawlist& pal_canvas_draw(pal_hwnd hwnd);
void pal_draw_clear(pal_hwnd hwnd);
void pal_draw_fill(pal_hwnd hwnd, const pal_rect& r, std::uint32_t rgb);
void pal_draw_frame(pal_hwnd hwnd, const pal_rect& r, std::uint32_t rgb);
void pal_draw_line(pal_hwnd hwnd, int x0, int y0, int x1, int y1, std::uint32_t rgb);
void pal_draw_text(pal_hwnd hwnd, int x, int y, const std::string& text, std::uint32_t rgb,
                   const pal_rect* clip = nullptr);
void pal_draw_picture(pal_hwnd hwnd, const std::string& name, int x, int y, const pal_rect& area, int rop);
void pal_draw_focus(pal_hwnd hwnd, const pal_rect& r);

// ---- Bitmap ---------------------------------------------------------------------------------
struct pal_bitmap {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row
    std::uint64_t serial = 0;
    void resize(int w, int h, std::uint32_t fill = 0x00FFFFFF);
};
pal_bitmap& pal_canvas_bitmap(pal_hwnd hwnd);

// ---- System colours (0x00RRGGBB) ------------------------------------------------------------
inline constexpr int COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13,
                     COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_BTNTEXT = 18,
                     COLOR_BTNHIGHLIGHT = 20;
std::uint32_t pal_getsyscolor(int index);

// ---- Fonts and metrics --------------------------------------------------------------------------
struct pal_textmetric {
    int height = 16, ascent = 13, descent = 3;
    int avecharwidth = 8, maxcharwidth = 8;
    int externalleading = 0;
    bool fixedpitch = true;
};
// The stock font of dialog controls, the system's default GUI font: the
// handle a WM_SETFONT carries (as GetStockObject(DEFAULT_GUI_FONT) gives it).
inline constexpr pal_wparam PAL_DEFAULT_GUI_FONT = 17;
// The fixed cell of fixed-pitch fonts and the base units of dialog fonts
// (pixels of 4 horizontal and 8 vertical dialog units), set by the view.
void pal_setcell(int width, int height);
void pal_setdialogunits(int xunit, int yunit);
int pal_cellwidth();
int pal_cellheight();
int pal_dialogxunit();
int pal_dialogyunit();
// Metrics of a logical font: a fixed-pitch face scales the cell by its
// height; a proportional face is half as wide as it is high.
struct pal_logfont {
    long height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
    unsigned char italic = 0, underline = 0, strikeout = 0, charset = 0;
    unsigned char outprecision = 0, clipprecision = 0, quality = 0, pitchandfamily = 0;
    std::string face;
};
pal_textmetric pal_fontmetrics(const pal_logfont& font);
int pal_textwidth(const pal_logfont& font, const std::string& text);
bool pal_isfixedpitch(const pal_logfont& font);
// The fixed-pitch faces the view offers (the font lists of preference dialogs).
std::vector<std::string> pal_fixedfaces();

// ---- Clipboard ------------------------------------------------------------------------------------
// One clipboard keyed by format name: "text" (the system's text format) and
// registered names such as "HTML Format".
inline constexpr const char* PAL_CF_TEXT = "text";
// Metafile formats: a 16-byte picture block followed by a Windows metafile,
// and an enhanced metafile.
inline constexpr const char* PAL_CF_METAFILEPICT = "METAFILEPICT";
inline constexpr const char* PAL_CF_ENHMETAFILE = "ENHMETAFILE";
bool pal_openclipboard(pal_hwnd owner);
bool pal_closeclipboard();
bool pal_emptyclipboard();
bool pal_setclipboarddata(const char* format, const std::string& data);
bool pal_getclipboarddata(const char* format, std::string& data);
bool pal_isclipboardformatavailable(const char* format);
std::vector<std::string> pal_clipboardformats();
std::uint64_t pal_clipboardserial();  // advances with every change
