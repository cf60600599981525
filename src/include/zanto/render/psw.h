// The PostScript and EPS device: a replayed graph written as a PostScript
// program, either a one-page PostScript file placed on a page with margins
// or an encapsulated PostScript file whose bounding box is the graph.
//
// Every drawing operation becomes one or two lines that call the procedures
// of the file's prolog with integer graph-unit coordinates; the prolog's
// xratio and yratio scale them to points.  Every line ends with CR LF.
// Styles (line width and colour, fill colour, text colour) are written only
// when they change.
//
// An export: psw_loadprefs on one of the two contexts, the caller's own
// options on top, then psw_export (or open the file and psw_write).  The
// preview of an EPS file (psw_preview) is built by the Graph window's
// library (src/graphwin), which captures the window's picture.
#pragma once
#include <cstdint>
#include <string>

#include "zanto/render/grwin.h"

struct psw_pen {
    int red, green, blue;  // 0-255
    std::int32_t thick;    // 1 to 9
};

struct psw_ctx {
    int fd = -1;                   // the open output file
    double width = 0, height = 0;  // inches of the graph being written
    // Caches, -1 at the start of every graph so the first style is written.
    double textrgb[3] = {-1, -1, -1};
    double textsize = -1;        // points
    std::int32_t textangle = 0;  // whole degrees, -359 to 359
    unsigned char halign = 0, valign = 0;
    double fillrgb[3] = {-1, -1, -1};
    std::int32_t fillpattern = -1;
    double linergb[3] = {-1, -1, -1};
    double linewidth = -1;  // points
    gdi_dashctx dashctx{};
    int dash[GREC_DASHLEN] = {};    // the pattern in force; dash[0] > 0 is dashed
    double xratio = 1, yratio = 1;  // points per graph unit
    unsigned char ended = 1;        // the trailer has been written
    psw_pen pens[10] = {};          // 0 the background, 1-9 the scheme's pens
    std::int32_t symmag_all = 100;
    std::int32_t symmag[GDEV_NSYMCLASSES] = {100, 100, 100, 100, 100, 100, 100};  // effective, percent
    unsigned char zantofonts = 0;
    char fontface[82] = "Helvetica";
    double xsize = 6, ysize = 4;  // inches
    unsigned char usegphsize = 1;
    double lmargin = 1, tmargin = 1;  // inches (PostScript only)
    std::int32_t mag = 100, xmag = 100, ymag = 100;
    unsigned char logo = 0, cmyk = 0, preview = 0;
    std::int32_t orientation = 0;  // 0 portrait, 1 landscape
    std::int32_t pagesize = 0;
    double pageheight = 11, pagewidth = 8.5;  // inches (PostScript only)
    unsigned char eps = 0;                    // 0 PostScript, 1 EPS
    unsigned char fill = 0;                   // closed shapes are filled
    unsigned char pathopen = 0;               // a polygon is being built

    // The writer's own state.
    int curx = 0, cury = 0;  // the current point, graph units
    bool dashing = false;    // the stroker holds (dashx, dashy) as its point
    int dashx = 0, dashy = 0;
    double penwidth = 0;              // points: the line width in force (/Slw)
    double pointsw = 0, pointsh = 0;  // W and H: the graph's size in points
    std::string out;                  // lines not yet written
    bool write_failed = false;        // a write was short: nothing more is written
};

// The two contexts of the process: PostScript and EPS (their eps flags set).
psw_ctx* psw_context(bool eps);

// Fills the context from the EPS or the PostScript export settings (by its
// eps flag) and their colour scheme.
void psw_loadprefs(psw_ctx* ctx);

// The device entry: data is the context.  1 for the end opcode, else 0.
int psw_device(void* data, int code);

// Writes the lines still buffered; false when a write failed (now or before).
bool psw_flush(psw_ctx* ctx);

// Replays the stream into the device writing to ctx->fd: the replay's
// result (1 done), or 693 when a write failed (nothing is printed).
int psw_write(psw_ctx* ctx, grwin_graph* g, grec_stream* s);

// The whole export: opens path with the file layer's flags (FIO_WRITE is
// added), writes, closes.  0, or a return code after its message: a failed
// write gives 693 and the file is erased; so does a stream that cannot be
// replayed (its replay message).
int psw_export(psw_ctx* ctx, grwin_graph* g, grec_stream* s, const char* path, int flags);

// The bounding-box value of an upper corner: itself when whole, else the
// value plus one rounded.
int psw_bboxupper(double v);
// CMYK of colour fractions.
void psw_rgb2cmyk(const double rgb[3], double cmyk[4]);

// ---- The preview (src/graphwin/eps_preview.cpp) --------------------------------------------
