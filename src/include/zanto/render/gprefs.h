// The graph preferences: how graphs look and what size they have in the
// Graph window, on the printer, in PostScript and EPS files and in bitmap and
// metafile exports, and the table of six colour schemes.  They are created
// with their factory values, loaded from and saved to the settings store
// (the front end's preference sets call the routines here), changed by the
// gprefs and translator commands, and copied into the graph object's output
// settings before every replay (grec_devsetup).
#pragma once
#include <cstdint>

// Scheme numbers: an index into the scheme table.
enum : int {
    GREC_SCHEME_BLACKBG,
    GREC_SCHEME_WHITEBG,
    GREC_SCHEME_MONOCHROME,
    GREC_SCHEME_CUSTOM1,
    GREC_SCHEME_CUSTOM2,
    GREC_SCHEME_CUSTOM3,
    GREC_NSCHEMES,
};
// The scheme's word ("blackbg", ... "custom3"); "" outside 0-5.
const char* grec_schemeword(int scheme);

// Graph window settings (section "gscreen").
struct grwin_winprefs {
    std::int32_t scheme;
    double xsize, ysize;  // inches
    unsigned char usegphsize;
    unsigned char displaythick;  // draw the scheme's line thicknesses on screen
    unsigned char zantofonts;    // draw texts with the built-in stroke font
    char fontface[501];
};

// Graph printing settings (section "gprinter"); also the first part of the
// PostScript and EPS records.
struct gdi_printprefs {
    std::int32_t scheme;
    double xsize, ysize;
    unsigned char usegphsize;
    double tmargin, lmargin;       // inches
    std::int32_t mag, xmag, ymag;  // percent
    unsigned char prlogo, preview, zantofonts;
    char fontface[505];
};

// PostScript export settings (section "gpsprinter") and, with the same
// layout, EPS export settings (section "gepsprinter", whose page fields are
// neither set, loaded nor saved).
struct psw_prefs {
    gdi_printprefs print;
    std::int32_t orientation, pagesize;
    double pageheight, pagewidth;  // inches
    unsigned char prcmyk;
};

// Bitmap and metafile export settings (section "gwmf").
struct grec_exportprefs {
    std::int32_t scheme;
    double xsize, ysize;
    std::int32_t resx, resy;  // units per inch
    std::int32_t copyasemf;
    unsigned char usegphsize;
    std::int32_t mag, xmag, ymag;
    unsigned char zantofonts;
    char fontface[503];
};

// One colour scheme: pen 0 is the background.
struct grec_schemepen {
    std::int32_t red, green, blue;  // 0-255 when drawn (values are kept as given)
    std::int32_t thick;             // pixels
};
// Symbol classes of the magnifications, in the order of gdev_outset.symmag.
enum : int { GREC_SYM_O, GREC_SYM_o, GREC_SYM_S, GREC_SYM_T, GREC_SYM_d, GREC_SYM_p, GREC_SYM_x, GREC_NSYM };
struct grec_scheme {
    std::int32_t kind;  // the scheme's index 0-5
    grec_schemepen pens[10];
    std::int32_t symmag_all;         // percent
    std::int32_t symmag[GREC_NSYM];  // symmag_O ... symmag_x, percent
    unsigned char usepens;
    char name[35];  // "Black background", ...
};

// The process's graph preference records.
struct grec_prefs_t {
    grwin_winprefs window;
    gdi_printprefs printer;
    psw_prefs ps;
    psw_prefs eps;
    grec_exportprefs exportp;
    grec_scheme schemes[GREC_NSCHEMES];
};
extern grec_prefs_t grec_prefs;

// ---- Factory values ----------------------------------------------------------------
void grwin_prefs_defaults(grwin_winprefs& r);
void gdi_printprefs_defaults(gdi_printprefs& r);
void psw_prefs_defaults(psw_prefs& r);
void psw_epsprefs_defaults(psw_prefs& r);
void grec_exportprefs_defaults(grec_exportprefs& r);
// Each record's kind set to its index, then grec_scheme_default.
void grec_schemes_defaults(grec_scheme table[GREC_NSCHEMES]);
// Magnifications 100, usepens 1, the display name and grec_scheme_colors,
// all by the record's kind.
void grec_scheme_default(grec_scheme& r);
// Colours and thicknesses by kind: blackbg for kinds 0 and 3, whitebg for 1
// and 4, monochrome for 2 and 5.
void grec_scheme_colors(grec_scheme& r);
// The factory reset of the front end: schemes, window, printing, export,
// PostScript, EPS.
void grec_prefs_factory();

// ---- The settings store ----------------------------------------------------------------
// A value that is absent, empty or does not read leaves its field as it was;
// a stored scheme number outside 0-5 is ignored.
void grwin_prefs_load(grwin_winprefs& r);
void grwin_prefs_save(const grwin_winprefs& r);
void gdi_printprefs_load(gdi_printprefs& r, const char* section);
void gdi_printprefs_save(const gdi_printprefs& r, const char* section);
void psw_prefs_load(psw_prefs& r);
void psw_prefs_save(const psw_prefs& r);
void psw_epsprefs_load(psw_prefs& r);
void psw_epsprefs_save(const psw_prefs& r);
void grec_exportprefs_load(grec_exportprefs& r);
void grec_exportprefs_save(const grec_exportprefs& r);
// Custom schemes only (kinds 3-5), in "gschemecustom_<kind - 2>"; the
// built-in schemes are never stored, and these do nothing for them.
void grec_scheme_load(grec_scheme& r);
void grec_scheme_save(const grec_scheme& r);
void grec_schemes_load(grec_scheme table[GREC_NSCHEMES]);
void grec_schemes_save(const grec_scheme table[GREC_NSCHEMES]);
