// Printing the text windows (the Results window and the Viewer) and text or
// qtx files on the printer.
//
// The lines go through the printed-page pager (zanto/output/pager.h), which decides
// the page breaks and asks the device of this file to begin the document
// and pages, to draw a line, the header line and line numbers.  The printer
// is the window layer's virtual default printer (zanto/pal/pal_dialogs.h): each
// page is drawn by the raster engine at the printer's resolution in a
// fixed-pitch system font and written as a PostScript page
// (zanto/render_export/prnpages.h) into the file the job prints into.
//
// A job's settings are the record `view_prnset` ("qtxprn"): four print
// colour schemes, margins in inches, the print font, the header, user and
// project texts and three switches; the scheme, the custom schemes, the
// margins, texts, switches and font are kept in the registry.  The
// translators' "to printer" runs pass a record of their own.
#pragma once
#include <cstdint>
#include <string>

#include "zanto/render/gdev.h"
#include "zanto/output/pager.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/textwin/textwin.h"

inline constexpr int VIEW_PRNSCHEMES = 4;  // Monochrome, Color, Custom 1, Custom 2
inline constexpr int VIEW_PRNTEXT = 80;    // header, user and project: up to 79 characters
inline constexpr int VIEW_PRNPATH = 500;   // the print-to-file path

// The device context of a job: the printer, the output file and the page
// being drawn (text_print.cpp).
struct view_prndc;

struct view_prnset {
    // Document information: the job's name and, printing to a file, the file.
    std::string docname = "Zanto output";
    std::string docoutput;
    pal_hwnd progress = 0;            // the modeless "PrintDlgBox" while a job runs
    gdev_font font;                   // the printer font
    gdev_font prevfont;               // the font it replaced on the page
    pal_logfont logfont;              // the print font's description (screen units)
    view_style styles[VIEW_NSTYLES];  // the current scheme applied
    view_schemeentry schemes[VIEW_PRNSCHEMES][VIEW_NSTYLES];
    int scheme = 0;                                     // 0 Monochrome, 1 Color, 2 Custom 1, 3 Custom 2
    int lineheight = 0;                                 // text height + external leading, printer pixels
    int charwidth = 0;                                  // average character width, printer pixels
    view_prndc* dc = nullptr;                           // the printer's, while a job runs
    out_pager pager;                                    // the printed-page pager's state
    char headertext[VIEW_PRNTEXT] = {};                 // the header line's text
    char user[VIEW_PRNTEXT] = {};                       // the name in the logo box
    char projecttext[VIEW_PRNTEXT] = {};                // the project in the logo box
    bool cancelled = false;                             // set by the progress window's Cancel
    bool logo = true, header = true, cmdnumber = true;  // logo box, header line, line numbers
    bool selection = false;                             // the window had a selection when printing began
    // Margins of the job in characters (left, right) and lines (top, bottom).
    int leftcols = 0, toplines = 0, rightcols = 0, bottomlines = 0;
    // Margins in inches.
    double lmargin = 1.0, tmargin = 1.0, rmargin = 1.0, bmargin = 1.0;
    int fontsize = 0;                   // the font height a translator gives (points); 0 none
    std::string name = "qtxprn";        // the registry section
    char printfile[VIEW_PRNPATH] = {};  // a translator job's output file
    bool printtofile = false;           // set by a translator job that writes to a file
    // Filled by a job for its caller and the tests: pages written and
    // whether the job was abandoned (cancelled or failed).
    int pages = 0;
    bool aborted = false;
};

// The fresh settings of a job: name "qtxprn", the four default schemes with
// scheme 0 applied, all four margins 1.0 inch, the texts empty, the
// switches on, no font size, not printing to a file.  (No registry read.)
void view_prndefaults(view_prnset* ps);
// A copy for a job of its own (the device, pager and progress window are
// not copied: the copy has none).
void view_prncopy(view_prnset* to, const view_prnset* from);

// Makes a job print into a file: the path and the print-to-file flag.  A
// path longer than the record's field is refused with the file error
// (603, after its message), never cut; the record is left as it was.
int view_prnsetfile(view_prnset* ps, const char* path);

// Prints a window with fresh settings: the defaults, then the stored scheme
// and custom schemes (view_prnloadprefs), the window's selection flag; then
// view_prnwindow with dialogs.  The front end's print commands call it for
// the Viewer and the Results window.  0, or 1 when nothing was printed.
int view_print(view_window* w);
// Prints a window's lines.  With nodialog (the translators) the default
// printer is used without the print and Settings dialogs, the record's font
// size when it has one, and the record's print-to-file path when its flag
// is set.  0 when the job ran to its end; 1 when nothing was printed (no
// pane, another job running, no printer or file, Cancel, cancelled or
// failed); 198 (after its message) when the margins and font leave no line
// or no column on the page.
int view_prnwindow(view_prnset* ps, view_window* w, bool nodialog);
// Prints an open file's contents (fd of the file layer, read from where it
// stands) rendered as plain text (plain) or as qtx markup, the same way;
// the owner window w gives the print dialog its owner (null: the main
// window).  A Break erases the job's output file and stops.  Codes as for
// view_prnwindow.
int view_prnfile(int fd, view_prnset* ps, view_window* w, bool nodialog, bool plain);

// The four default schemes (and the name "qtxprn"); then scheme 0 applied.
void view_prnresetcolors(view_prnset* ps);
// Scheme 0 made current and applied to the style table.
void view_prnresetstyles(view_prnset* ps);
// The current scheme applied to the style table.
void view_prnapplyscheme(view_prnset* ps);
// "scheme" and the two custom schemes from the registry section ps->name
// (then the scheme applied); saving writes them.
void view_prnloadprefs(view_prnset* ps);
void view_prnsaveprefs(view_prnset* ps);
// The name of a print scheme ("Monochrome", "Color", "Custom 1", "Custom 2").
const char* view_prnschemename(int scheme);

// The "Prprefs" dialog ("Printer Preferences"); its result button.
int view_prnprefsdlg(view_prnset* ps);
pal_lresult view_prnprefsproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp);
// The "Settings" dialog ("Printer Settings"); lp of WM_INITDIALOG is the record.
pal_lresult view_prnsettingsproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp);
// The dialogs' resources.
pal_dlgtemplate view_prnsettingstemplate();
pal_dlgtemplate view_prnprefstemplate();
// The modeless progress dialog "PrintDlgBox".
pal_lresult view_prndlgproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp);

// The pager's device callback (data: the view_prnset).
int view_prncallback(void* ps, const qtx_line* line, int code);
// Draws one rendered line on the page at a column and row (right: the line
// ends one column before column).
void view_prnline(const qtx_line* line, view_prnset* ps, int column, int row, bool right);

// Whether a print job is running (one at a time).
bool view_printing();

// What printing needs of the front end, filled by its owner; an empty entry
// does nothing.
struct view_prnhooks_t {
    // The main window enabled or disabled while the document prints.
    void (*enablemain)(bool enable) = nullptr;
    // The main window (owner of the dialogs when the window has no pane).
    pal_hwnd (*mainwindow)() = nullptr;
};
extern view_prnhooks_t view_prnhooks;
