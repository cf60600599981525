// The Graph window: a window of class "ZaGph" on the desk that shows the
// current graph.  It keeps a memory bitmap the size of its client area into
// which the GDI device draws while a graph is recorded; every 100 primitives
// and on the update opcode the bitmap is handed to the window's pal bitmap
// canvas (what a view shows), and painting copies it there.  A resize of a
// complete graph replays it into a new bitmap.  The PNG and TIFF exports
// capture the memory bitmap.
//
// The window's state lives in the graph object (zanto/render/grwin.h): window
// handle, bitmap_ok, creating, complete, placement, target rectangle.  In
// batch and console runs the window exists without a view, so exports work.
#pragma once
#include <memory>
#include <string>

#include "zanto/render/grwin.h"
#include "zanto/render/psw.h"
#include "zanto/render_export/imgexport.h"
#include "zanto/pal/pal.h"
#include "zanto/raster/raster.h"

class gdev_canvas;      // zanto/render/gdev.h
class fio_inplacefile;  // zanto/core/pending_file.h

inline constexpr const char* GRWIN_CLASS = "ZaGph";
inline constexpr const char* GRWIN_TITLE = "Zanto Graph";
inline constexpr int GRWIN_PLACEMENT = 5;        // slot of the placement table
inline constexpr int GRWIN_TOOLBUTTON = 6;       // the Graph button of the toolbar
inline constexpr int GRWIN_REFRESH_EVERY = 100;  // primitives between progressive refreshes

// ---- The window ------------------------------------------------------------------------------
// Registers the window class (once).
void grwin_register();
// Creates or resizes the window from placement slot 5, keeping the slot's
// diagonal with the graph's aspect ratio; with force it also gets the focus.
void grwin_create(grwin_graph* g, bool force);
// With a window: grwin_create (g, false) and the focus.  0 when there is no window.
int grwin_show(grwin_graph* g);
void grwin_showgraph();
void grwin_destroy();
// Moves or resizes the window: x = y = -1 keep the position, width =
// height = -1 the (outer) size; positions are measured below the toolbar.
void grwin_move(int x, int y, int width, int height);
// Replays the current graph through the window's device; failures only
// write "The graph could not be recorded" at (20, 20) of the window.
void grwin_replay(bool interruptible, bool quiet);
// A primitive was drawn: the 100th since the last refresh refreshes.
void grwin_tick();
// Copies the memory bitmap to the window (what the view shows).
void grwin_refresh();
// The screen set-up and finish of a drawing (the device's begin and end).
void grwin_begin(grwin_graph* g);
void grwin_finish(grwin_graph* g);
// The window's commands (146 copy, 47 save, 148 print, 40 preferences):
// true when one was carried out.
bool grwin_command(grwin_graph* g, int id);
void grwin_prefs();
pal_lresult grwin_wndproc(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp);
// The window's drawing context for the graph object's GDI device
// (grec_hooks.win_canvas): it paints the memory bitmap and, when a drawing
// starts on the screen, of its primitives, of the update opcode and at its
// end, runs grwin_begin, grwin_tick, grwin_refresh and grwin_finish.
gdev_canvas* grwin_context(grwin_graph* g);
// Fills the hooks through which the recorder's device and the front end's
// commands reach the window.
void zanto_install_graphwin();

// ---- Metafiles and the clipboard (graph_metafile.cpp) -----------------------------------------
// Each sets copying, fills the output settings from the export preferences,
// replays the graph into a metafile and leaves copying clear and complete set.
// The clipboard copies do nothing without a Graph window; the enhanced
// metafile's also nothing without a default printer (its reference device).
void grwin_copywmf(grwin_graph* g);
void grwin_copyemf(grwin_graph* g);
// Whole exports to the graph's output file: 0, or 1 on failure.
int grwin_wmfexport(grwin_graph* g);
int grwin_emfexport(grwin_graph* g);
// The translators' halves: open a Windows metafile on a new temporary file
// (its name into tmpname) or an enhanced metafile on the output file, as the
// device's context; the caller sets copying, runs the device set-up and
// replays; the finish closes it and writes the output (the temporary file is
// erased in every case).  0, or 1 on failure.  The enhanced metafile's output
// file is owned by the caller's file, which erases it on every way out that
// the finish did not keep it on; the Windows metafile's temporary file by the
// caller's grwin_wmftemp, which erases it on every way out that does not
// reach the finish.
struct grwin_wmftemp {
    std::string name;  // empty while there is no file to erase
    grwin_wmftemp() = default;
    grwin_wmftemp(const grwin_wmftemp&) = delete;
    grwin_wmftemp& operator=(const grwin_wmftemp&) = delete;
    ~grwin_wmftemp();
};
// Held over a metafile's drawing: when it goes, a metafile still being drawn
// (the replay or the finish ended by an exception) is dropped and the
// device draws on its own context again, so the window never draws on a
// freed one.
class grwin_metafile_scope {
public:
    explicit grwin_metafile_scope(grwin_graph* g) : g_(g) {}
    grwin_metafile_scope(const grwin_metafile_scope&) = delete;
    grwin_metafile_scope& operator=(const grwin_metafile_scope&) = delete;
    ~grwin_metafile_scope();

private:
    grwin_graph* g_;
};
int grwin_tmpwmf(grwin_graph* g, grwin_wmftemp& tmp);
int grwin_wmffinish(grwin_graph* g, grwin_wmftemp& tmp);
int grwin_emfopen(grwin_graph* g, fio_inplacefile& file);
int grwin_emffinish(grwin_graph* g, fio_inplacefile& file);

// ---- Save Graph (save_graph_dialog.cpp) --------------------------------------------------------
// Command 47: the save dialog of the current graph in nine forms (live,
// as-is, WMF, EMF, PNG, TIFF, PS, EPS with and without preview); the live
// and PostScript forms are typed as commands, the rest written here.
void win_savegraph();

// ---- Printing (graph_print.cpp) ----------------------------------------------------------------
// Prints the graph on the printer the print dialog chooses (the virtual
// printer prints into the file it names): 0, or 1 when cancelled, aborted or
// failed.  The choice is offered again next time.
int grwin_print(grwin_graph* g);
// The translators' halves: the job started (use_default: the default printer
// without a dialog, printing into the graph's output file) with the target
// placed at the margins; the caller has set printing and run the device
// set-up, and replays between them.  grwin_printend returns 1 when the job
// was aborted (force_abort, or Cancel in the progress dialog) or failed.
int grwin_printbegin(grwin_graph* g, bool use_default);
int grwin_printend(grwin_graph* g, bool force_abort);
// The progress dialog "PrintDlgBox" (Cancel 2, status 1060).
pal_lresult grwin_printdlgproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp);

// ---- Graph Preferences sheets (graph_prefs_sheets.cpp) -----------------------------------------
// The current sheet (General, Printer, Clipboard; also the settings scheme,
// printcolor and copycolor, written to "set_w" on OK) and the older one of
// `oldgprefs` (Graph Window, Printer, Clipboard, Schemes).  Cancel restores
// every value from before the sheet opened; without a Graph window there is
// no Apply button.  Both return 0.
int grwin_prefsheet(pal_hwnd owner);
int grwin_oldprefsheet(pal_hwnd owner);
// The Schemes page's current scheme and the colour dialog's custom colours.
extern int grwin_schemeindex;
extern std::uint32_t grwin_customcolours[16];

// ---- State the tests and the exports read -----------------------------------------------------
struct grwin_state_t {
    raster::Surface* bitmap = nullptr;  // the memory bitmap while bitmap_ok
    int ticks = 0;                      // primitives since the last refresh
    int replays = 0;                    // replays run (resize, paint)
    int refreshes = 0;                  // copies of the bitmap to the window
};
extern grwin_state_t grwin_state;

// ---- Export of the window's picture ----------------------------------------------------------------
// The window's client area copied from its memory bitmap, or null when there
// is no window, no bitmap or no pixel.
std::unique_ptr<raster::Surface> png_capture(const grwin_graph* g);
// The client area stretched (nearest neighbour) to width x height; -1 for
// either takes the client size.
std::unique_ptr<raster::Surface> tif_capture(const grwin_graph* g, int width, int height);
// Writes the window's picture into fd: 0, or 1 (a failed capture without a
// message).  With msgbox set errors go to stop message boxes.
int png_export(const grwin_graph* g, const char* path, int fd, bool msgbox);
int tif_export(const grwin_graph* g, const char* path, int fd, bool msgbox, int ignored, int width, int height);
// The note of every translator run that wrote a file: "(file <output>
// written in <format> format)" in the text class.
void trans_note_written(const char* output, const char* format);
// The Graph2png and Graph2tif translator runs: the window's picture into
// the output file opened with the file layer's flags; 0 or a return code
// after its message.
int trans_run_png(const char* output, int flags);
int trans_run_tif(const char* output, int flags);

// Rebuilds the EPS file at path as a DOS EPS binary with a TIFF picture of
// the Graph window when the context's preview is on; else 691.
int psw_preview(grwin_graph* g, psw_ctx* ctx, const char* path);
int psw_epspreview(grwin_graph* g, psw_ctx* ctx, const char* path);
// Copies the source from its start to the destination in 1024-byte blocks;
// true when a write failed.
bool psw_copyfile(int source, int destination);
