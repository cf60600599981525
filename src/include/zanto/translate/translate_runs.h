// The runs of the translators: what `translate` calls once it has chosen a
// translator, opened the input file and worked out the output's open flags.
//
// Every run takes the translator's settings (its own record, or the graph
// preference records) as the defaults, applies the options of the command
// line to a private copy, so nothing stored changes, writes the output and
// prints the written-file note.  A run that fails after it opened or
// test-created its output erases it.  Each returns 0 or a return code after
// its message.
//
// Text and PostScript runs (translate_text.cpp), print runs
// (translate_print.cpp), graph runs (translate_graph.cpp); the command and
// the note (translate_cmd.cpp).
#pragma once
#include <string>

#include "zanto/graphwin/graphwin.h"
#include "zanto/output/qtx.h"

struct trans_txtset;
struct trans_psset;
struct view_prnset;
struct view_window;
struct psw_ctx;
struct gdev_outset;
struct pst_device;

// The written-file note, trans_note_written, is the Graph window library's
// (zanto/graphwin/graphwin.h), whose PNG and TIFF runs print it too.

// The extension of a file name, as translate reads it: the text after the
// last dot, lower-cased, when that dot lies within the last 31 characters,
// is not the first character and no "/", ":" or "\" follows it; else "".
std::string trans_extension(const char* name);

// ---- Text and PostScript runs -------------------------------------------------------------------
// kind: 1 qtx2txt, 2 qtx2log; 3 qtx2ps, 4 log2ps, 5 txt2ps.  in is the
// input file of the file layer; flags the output's open flags.
int trans_run_filetxt(const char* output, const trans_txtset* set, int in, int flags, int kind);
int trans_run_fileps(const trans_psset* set, const char* output, int in, int flags, int kind);
// The lines a window holds: the Results window's ring or a Viewer's spool.
// A null window is "Viewer not open", r(601).  code: 11 Viewer2txt, 12
// Results2txt; 13 Viewer2ps, 14 Results2ps.
int trans_run_wintxt(const trans_txtset* set, view_window* w, const char* output, int flags);
int trans_run_winps(const trans_psset* set, view_window* w, const char* output, int flags);
// The per-run options on a record copy; both end with the option check.
// kind as for trans_run_fileps (the scheme option only for 3, 13 and 14).
int trans_opts_txt(trans_txtset* copy);
int trans_opts_ps(trans_psset* copy, int kind);
// The pager's device for the to-text runs (user: the record copy, whose out
// is the open output file).  Always 0.
int trans_txtsink(void* copy, const qtx_line* line, int code);
// The PostScript page device filled from a copy whose margins are already in
// points and whose colours are the run's; the page geometry of the runs:
// columns, lines, left margin in columns and top margin in lines.
struct trans_psgeometry {
    int columns = 0, lines = 0, left = 0, top = 0;
};
trans_psgeometry trans_psgeom(trans_psset* copy);
void trans_psdevice(pst_device* d, const trans_psset& copy, const trans_psgeometry& g);

// ---- Print runs -----------------------------------------------------------------------------------
// output: the .prn file printed into, or null/empty for the printer.
// kind: 7 qtx2prn, 8 log2prn, 9 txt2prn; 15 Viewer2prn, 16 Results2prn.
int trans_run_fileprn(const char* output, int in, int flags, const view_prnset* set, int kind);
int trans_run_winprn(const char* output, int flags, const view_prnset* set, int kind);
int trans_opts_prn(view_prnset* copy);

// ---- Graph runs --------------------------------------------------------------------------------------
// gph runs read the input file that translate opened (in); Graph runs the
// Graph window's stream.  ctx: the PostScript or the EPS context.
int trans_run_gphps(const char* output, psw_ctx* ctx, int in, int flags);
int trans_run_graphps(const char* output, int flags, psw_ctx* ctx);
int trans_run_gphprn(const char* output, int in, int flags);
int trans_run_graphprn(const char* output, int flags);
int trans_run_gphwmf(const char* output, int in, int flags);
int trans_run_graphwmf(const char* output, int flags);
int trans_run_gphemf(const char* output, int in, int flags);
int trans_run_graphemf(const char* output, int flags);
// Graph2png and Graph2tif: trans_run_png and trans_run_tif of zanto/graphwin/graphwin.h.
int trans_opts_gps(psw_ctx* ctx);
int trans_opts_gprn(gdev_outset* o);
int trans_opts_gexport(gdev_outset* o);
