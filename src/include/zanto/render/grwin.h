// The graph object: the one record that ties the recorded graph (its stream)
// to everything that shows or exports it — the Graph window and its memory
// bitmap, the drawing state of the window's device, and the output settings
// filled before every replay.  There is one object for the whole process;
// all code reaches it through `grwin_current`.
//
// Window, bitmap, drawing-context, pen, brush and font fields are opaque ids
// handed out by the render layer's drawing surfaces (0 = none), never
// platform types.
#pragma once
#include <cstdint>

#include "zanto/render/grec.h"

// Opaque ids of drawing objects.
using gr_window = std::uint32_t;
using gr_bitmap = std::uint32_t;
using gr_context = std::uint32_t;
using gr_pen = std::uint32_t;
using gr_brush = std::uint32_t;
using gr_font = std::uint32_t;
using gr_rgb = std::uint32_t;  // red + 256 * green + 65536 * blue

// A font description (the fields a font is built from).
struct gr_fontdesc {
    std::int32_t height;  // character height, device units
    std::int32_t width;
    std::int32_t escapement;  // tenths of a degree
    std::int32_t orientation;
    std::int32_t weight;
    unsigned char italic, underline, strikeout, charset;
    unsigned char outprecision, clipprecision, quality, pitchfamily;
    char face[32];
};

// The dash-stroking context of one surface: a polyline is measured in a
// dash space of 0 ... 65000 units per axis and only the visible pieces of the
// pattern are emitted (the first axis u is vertical, the second v horizontal).
using gdi_dashpointfn = int (*)(void* data, double x, double y, int flag);
using gdi_dashsegfn = int (*)(void* data, double x1, double y1, double x2, double y2, int flag);
struct gdi_dashctx {
    double su, ou, iu;  // scale, offset, inverse scale of u
    double sv, ov, iv;  // the same for v
    double curu, curv;  // the current point
    double phase;       // pattern position of the current point
    int element;        // pattern element at the current point
    int pen;            // 0 no current point, 1 set, 2 drawing
    int dash[GREC_DASHLEN];
    gdi_dashpointfn movehook, linehook;  // null: pieces go through the gdi primitives
    gdi_dashsegfn seghook;
    void* hookdata;
};

// One pen of the output settings (0 the background, 1-9 the scheme's pens).
struct gdev_pen {
    unsigned char red, green, blue;
    std::int32_t width;  // device units
    gr_rgb color;        // red + 256 * green + 65536 * blue
    unsigned char flags[2];
};

// Output settings, filled before every replay from the graph preferences of
// the target (printer, export or window) and the translators' options.
enum : int { GDEV_SYM_O, GDEV_SYM_o, GDEV_SYM_S, GDEV_SYM_T, GDEV_SYM_d, GDEV_SYM_p, GDEV_SYM_x, GDEV_NSYMCLASSES };
struct gdev_outset {
    gdev_pen pens[10];
    std::int32_t symmag_all;                // percent
    std::int32_t symmag[GDEV_NSYMCLASSES];  // each class's own percent x symmag_all / 100
    unsigned char strokefont;               // draw texts with the built-in stroke font
    char fontface[502];
    double xsize, ysize;  // inches
    unsigned char usegphsize;
    std::int32_t resx, resy;       // metafile units per inch
    unsigned char thick;           // pens carry the scheme's thicknesses
    double lmargin, tmargin;       // inches
    std::int32_t mag, xmag, ymag;  // percent
    unsigned char logo;
    // Also copied from the preferences by grec_devsetup: the colour scheme's
    // number, the printing preview switch and the scheme's use-pens switch.
    std::int32_t scheme;
    unsigned char preview;
    unsigned char usepens;
    // The colour mode of printing or copying (gdev_colormode; the settings
    // printcolor and copycolor); 0 Automatic, also on the screen.
    std::int32_t colormode;
};

// The Graph window's entry of the front end's placement table.
struct grwin_placement {
    std::int16_t show, x, y, width, height;
};

struct grwin_rect {
    std::int32_t left, top, right, bottom;
};

struct grwin_graph {
    grec_stream stream;       // the recorded drawing
    unsigned char complete;   // drawn to the end
    gr_window window;         // the Graph window, 0 when there is none
    const char* outname;      // file of printing to a file or metafile export, or null
    gr_bitmap bitmap;         // memory bitmap
    gr_context windc;         // the window's context while drawing into the bitmap
    gr_window printdlg;       // modeless printing progress dialog
    gr_context memdc;         // memory context
    gr_context dc;            // the context every drawing call uses
    unsigned char bitmap_ok;  // bitmap and memory context exist
    grwin_placement placement;
    unsigned char creating;  // the window is being created
    unsigned char abort;     // the user cancelled printing
    double xsize, ysize;     // inches, of the graph being drawn
    double penwidth;         // device units
    gr_rgb linecolor;
    std::int32_t linergb[3];
    gdi_dashctx dashctx;
    std::int32_t dash[GREC_DASHLEN];  // copy of the dash register; dash[0] == 0 is solid
    gr_pen pen, oldpen;
    gr_rgb fillcolor;
    gr_brush brush, oldbrush;
    gr_bitmap patternbitmap;
    gr_rgb textcolor;
    std::int32_t textrgb[3];
    gr_font font;
    std::int32_t textangle;  // tenths of degrees
    std::int32_t halign;     // 0 left, 1 centre, 2 right
    std::int32_t valign;     // 0 top, 1 middle, 2 baseline, 3 bottom
    gr_fontdesc fontdesc;
    gr_font oldfont;
    gr_rgb bgcolor;
    gr_brush bgbrush, oldbgbrush;
    struct {
        grec_devfn callback;  // the Graph window's device
        unsigned char ended;  // the end of the graph has been handled
        void* data;           // its gdev_device (zanto/render/gdev.h, gdev_windevice)
    } device;
    grwin_rect target;       // device units
    unsigned char printing;  // the target is a printer page
    unsigned char copying;   // the target is a metafile
    gdev_outset outset;
};

extern grwin_graph* grwin_current;

// The constructor: handles, flags and the pens' flag bytes cleared, the
// drawing state reset, the device entry pointed at the object's GDI device.
void grwin_init(grwin_graph* g);
// Constructs the process's one graph object and makes it current (start-up).
void grwin_startup();
// The drawing-state reset: the object's line, fill, text and background
// colours from the mirrored state, pen width 1, no dash, no drawing objects.
void grec_devcolors(grwin_graph* g);
// Fills the object's output settings from the graph preferences
// (zanto/render/gprefs.h): the printing preferences when the object is printing,
// else the export preferences when it is copying to a metafile, else the
// Graph window's.
void grec_devsetup(grwin_graph* g);
