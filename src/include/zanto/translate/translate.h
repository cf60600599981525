// The translators: the table of the 26 translators that turn a document, a
// graph file or a window into text, a log, PostScript, EPS, printer output,
// a metafile, PNG or TIFF; the settings records of the text, PostScript and
// print translators with their factory values and their persistence in the
// settings store; the page sizes; the extension map that `translate` passes
// an input extension through; and the one-time set-up of the translation
// commands.  The graph translators keep no records of their own: they use the
// graph preference records (zanto/render/gprefs.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct view_prnset;  // the text printing engine's settings record (zanto/textwin/textprint.h)

// ---- The table ------------------------------------------------------------------------------

// Translator codes (zanto/translate/translators.def): what trans_lookup returns and the
// commands dispatch on.  0 is "no such translator"; 18 and 26-29 are unused.
enum trans_code : int {
    TRANS_NONE = 0,
#define TRANS_ROW(id, code, name, input, output, kind, colors, window, run) TRANS_##id = code,
#include "zanto/translate/translators.def"
};

// The settings a translator works with.
enum trans_kind : int {
    TRANS_KIND_TEXT,      // its own trans_txtset
    TRANS_KIND_PS,        // its own trans_psset
    TRANS_KIND_PRN,       // its own view_prnset
    TRANS_KIND_GRAPHPS,   // grec_prefs.ps (psw_prefs)
    TRANS_KIND_GRAPHEPS,  // grec_prefs.eps (psw_prefs, EPS form)
    TRANS_KIND_GRAPHPRN,  // grec_prefs.printer (gdi_printprefs)
    TRANS_KIND_EXPORT,    // grec_prefs.exportp (grec_exportprefs)
    TRANS_KIND_BITMAP,    // none (Graph2png, Graph2tif)
};

struct trans_entry {
    const char* name;  // matched exactly, with case
    int code;
    const char* input;  // as `translator query` lists it; "" for the unlisted two
    const char* output;
    trans_kind kind;
    bool colors;  // a text translator whose record carries the colour schemes
    bool window;  // its input is a window, not a file
};

// The translators in code order, one per row of zanto/translate/translators.def.
extern const trans_entry trans_table[];
extern const std::size_t trans_count;

// The code of a translator name, 0 when no translator has exactly that name.
int trans_lookup(const char* name);
// The entry of a code; nullptr for a code no translator has.
const trans_entry* trans_entryof(int code);

// ---- Colour tables ---------------------------------------------------------------------------

// One output style's colour: components 0-255 in this order (red, blue,
// green), a word the text display engine uses and translators copy, and
// the bold and underline flags.
struct trans_color {
    std::int32_t red = 0, blue = 0, green = 0;
    std::int32_t spare = 0;
    unsigned char bold = 0, underline = 0;
    bool operator==(const trans_color&) const = default;
};

// One colour per output style of the text display engine.  `first` and
// `fourth` are the engine's; the translator settings neither show nor set
// them.  Stored lists run in the order of the members.
struct trans_colortab {
    trans_color first, result, standard, fourth, error, input, link, hilite;
    bool operator==(const trans_colortab&) const = default;
};
constexpr int TRANS_NCOLORS = 8;
// The entries in stored order: first, result, standard, fourth, error,
// input, link, hilite.
extern trans_color trans_colortab::*const trans_colororder[TRANS_NCOLORS];

// Colour schemes of the text and print records.
enum : int {
    TRANS_SCHEME_MONO = 0,
    TRANS_SCHEME_COLOR = 1,
    TRANS_SCHEME_CUSTOM1 = 2,
    TRANS_SCHEME_CUSTOM2 = 3,
    TRANS_NSCHEMES = 4
};
// "monochrome", "color", "custom1", "custom2"; "" outside 0-3.
const char* trans_schemeword(int scheme);

// ---- Settings records --------------------------------------------------------------------------

constexpr std::size_t TRANS_TEXTFIELD = 80;  // bytes of a header, user or project text
constexpr std::size_t TRANS_TEXTKEPT = 47;   // characters of it used

// Text translators: qtx2txt, qtx2log, Viewer2txt, Results2txt.
struct trans_txtset {
    std::int32_t out = -1;       // output file; set only in a run's private copy
    std::int32_t lmargin = 0;    // blank columns before every line
    std::int32_t linesize = 0;   // characters per rendered line
    std::int32_t pagelines = 0;  // lines per page
    unsigned char logo = 0, header = 0, cmdnumber = 0;
    char headertext[TRANS_TEXTFIELD] = {};
    char user[TRANS_TEXTFIELD] = {};
    char projecttext[TRANS_TEXTFIELD] = {};
    bool operator==(const trans_txtset&) const = default;
};

// PostScript translators: qtx2ps, log2ps, txt2ps, Viewer2ps, Results2ps.
// `scheme` and `schemes` are used only by the qtx ones (qtx2ps, Viewer2ps,
// Results2ps), whose entries have `colors` set.
struct trans_psset {
    std::int32_t out = -1;                                      // output file; set only in a run's private copy
    double lmargin = 0, tmargin = 0, rmargin = 0, bmargin = 0;  // inches
    unsigned char logo = 0, header = 0, cmdnumber = 0;
    char headertext[TRANS_TEXTFIELD] = {};
    char user[TRANS_TEXTFIELD] = {};
    char projecttext[TRANS_TEXTFIELD] = {};
    std::int32_t fontsize = 0;             // points
    std::int32_t pagesize = 0;             // TRANS_PAGE_*
    double pagewidth = 0, pageheight = 0;  // inches: the custom size, and the runs' page layout
    trans_colortab colors;                 // the run's current colours, copied from its scheme
    std::int32_t scheme = 0;               // TRANS_SCHEME_*
    trans_colortab schemes[TRANS_NSCHEMES];
    bool operator==(const trans_psset&) const = default;
};

// The process's records, one per text, PostScript and print translator.
// Each function returns nullptr for a code of another kind.
trans_txtset* trans_txtrec(int code);
trans_psset* trans_psrec(int code);
view_prnset* trans_prnrec(int code);

// ---- Factory settings ------------------------------------------------------------------------

void trans_txt_defaults(trans_txtset& r);   // qtx2txt, Viewer2txt, Results2txt
void trans_log_defaults(trans_txtset& r);   // qtx2log
void trans_txtps_defaults(trans_psset& r);  // txt2ps
void trans_logps_defaults(trans_psset& r);  // log2ps
void trans_qtxps_defaults(trans_psset& r);  // qtx2ps, Viewer2ps, Results2ps
// One of the four scheme tables its factory colours.
void trans_scheme_init(int scheme, trans_colortab& table);
void trans_prn_defaults(view_prnset& r);               // qtx2prn, txt2prn
void trans_prnlog_defaults(view_prnset& r);            // log2prn
void trans_prnwin_defaults(view_prnset& r, int code);  // Viewer2prn (15), Results2prn (16)
// The record of a text, PostScript or print translator its factory settings
// (by the table of the translator command); false for other codes.
bool trans_record_defaults(int code);

// ---- The settings store ----------------------------------------------------------------------
// The section of a translator is "tr" followed by its name.  Values that are
// absent or do not read leave the fields as they are; nothing is reported.

void trans_txt_load(trans_txtset& r, const char* section);
void trans_txt_save(const trans_txtset& r, const char* section);
void trans_textps_load(trans_psset& r, const char* section);  // log2ps, txt2ps
void trans_textps_save(const trans_psset& r, const char* section);
void trans_qtxps_load(trans_psset& r, const char* section);  // with scheme and custom colours
void trans_qtxps_save(const trans_psset& r, const char* section);
void trans_prn_load(view_prnset& r, const char* section);
void trans_prn_save(const view_prnset& r, const char* section);
// One custom colour table: which is TRANS_SCHEME_CUSTOM1 or _CUSTOM2
// (keys cust1_* or cust2_*).
void trans_colors_load(const char* section, trans_colortab& table, int which);
void trans_colors_save(const trans_colortab& table, int which, const char* section);

// ---- Page sizes ----------------------------------------------------------------------------------

enum : int {
    TRANS_PAGE_LETTER = 0,
    TRANS_PAGE_LEGAL = 1,
    TRANS_PAGE_EXECUTIVE = 2,
    TRANS_PAGE_A4 = 3,
    TRANS_PAGE_CUSTOM = 4
};
// The width and height of a page size in inches.  For custom they are left
// as given (the caller passes the record's own); any code other than 1-4
// gives letter.
void trans_pagedims(int code, double* width, double* height);
// The word a listing shows: "letter", "legal", "executive", "A4", "custom";
// "" outside 0-4.
const char* trans_pagesizeword(int code);
// A page-size word (lower-cased, abbreviated to at least letter 6, legal 5,
// executive 4, a4 2, custom 6): its code and dimensions (trans_pagedims).
// Any other word: "pagesize \"word\" invalid " in the error class, 198,
// and nothing changes.
int trans_parsepagesize(int* code, const char* word, double* width, double* height);

// ---- The extension map -----------------------------------------------------------------------------

constexpr int TRANS_MAPSLOTS = 10;
constexpr std::size_t TRANS_EXTMAX = 32;  // characters of an extension a slot holds

struct trans_mapslot {
    unsigned char inuse = 0;
    char from[TRANS_EXTMAX + 1] = {};
    char to[TRANS_EXTMAX + 1] = {};
};
extern trans_mapslot trans_map[TRANS_MAPSLOTS];

void trans_mapreset();  // slot 1 maps hlp to qtx, the rest free
void trans_mapload();   // sections "trmap0" ... "trmap9"
void trans_mapsave();
// Passes an extension (without its dot) through the slots in use, in slot
// order; each slot whose from-extension equals the current text replaces it.
void trans_mapapply(std::string& ext);

// ---- Commands ---------------------------------------------------------------------------------------

// The one-time set-up of the first translate, translator or transmap
// command: the PostScript and EPS contexts of the graph translators are
// marked ended, with their EPS flags off and on.
void trans_firstcall();

int cmd_transmap(int);
int cmd_translator(int);
