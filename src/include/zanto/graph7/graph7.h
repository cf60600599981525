// The version-7 graph: the old-graph drawing primitives (a fixed space of
// 23063 rows by 32000 columns, ten pens, five shadings) that record into the
// graph recorder, the integer geometry engine the old styles share (boxes,
// page and note strip, panel grid, texts, ticks, by-groups, the common
// options, quartiles and box plots), the series plotter with its connections
// and smoothers, and the twoway style of `graph7`.
#pragma once
#include <cstdint>
#include <string>

#include "zanto/core/pending_file.h"

// ---- Old-graph drawing primitives --------------------------------------------------------

constexpr int GR7_ROWS = 23063;
constexpr int GR7_COLS = 32000;

// A graph file written while the graph is drawn (the recorder's as-is
// output).  The bytes go to a temporary file beside the target, renamed over
// it only once every byte was written: a failed write (a full disk) leaves
// neither a short file nor the loss of the file that was there.
struct gr7_gphout {
    fio_pendingfile out;  // the temporary beside the target (the final target of a link)
    std::string shown;    // the name as given, for messages
};
// Opens the graph file name (its extension already given; an existing file
// only with replace, a missing one is then noted) and makes it the
// recorder's as-is output: 0, or the code after its message.
int gr7_gphout_open(gr7_gphout& f, const char* name, bool replace);
// Ends the file (nothing when none is open): the recorder's writer and the
// file are closed; with keep the file replaces its target, else it is erased.
// With keep: 0, or after its message 699 (disk full) or 693 when a write,
// the close or the rename failed, the file then erased.  Without keep: 0.
int gr7_gphout_close(gr7_gphout& f, bool keep);

struct gph_state_t {
    bool open = false;             // an old-style graph is open
    int save = 0;                  // a file is written while drawing and closed at the end
    gr7_gphout out;                // that file
    int pen = 1;                   // last pen selected
    int charh = 923, charw = 444;  // character size in rows and columns
    double xmargin = 0.01, ymargin = 0.01;
};
extern gph_state_t gph_state;

// Begins an old-style graph unless one is open; wasopen tells which.
void grec_gphopen(bool& wasopen, double xsize, double ysize, int usepens);
// Ends the graph unless the matching open found one open.  The file of
// `gph open, saving()` is then closed: 0, or the code of a failed write
// after its message.
int grec_gphclose(bool wasopen);
void grec_gphpen(int n);
void grec_gphfont(int height, int width);
void grec_gphline(int row1, int col1, int row2, int col2);
void grec_gphbox(int row1, int col1, int row2, int col2, int shading);
void grec_gphclearbox(int row1, int col1, int row2, int col2);
void grec_gphpoint(int row, int col, int size, int symbol);
void grec_gphmark(int row, int col, int symbol);
// orientation 0 horizontal, 1 vertical; alignment -1 left, 0 centre, 1 right.
void grec_gphtext(const char* text, int row, int col, int orientation, int alignment);
// Angles in 1/32767 of a turn clockwise from 12 o'clock.
void grec_gphpie(int row, int col, int radius, int angle1, int angle2, int shading);
int grec_gphtextwidth(const char* text, bool vertical);
int grec_gphcharspace(bool vertical);
// The degrees counter-clockwise from 3 o'clock of an old-graph angle.
double grec_gphangle(int t);
// The fill pattern of a shading, or -1 when it leaves the pattern alone.
int grec_gphpattern(int shading);

// ---- Geometry ------------------------------------------------------------------------------

struct gr7_boxrec {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::int32_t charh = 0, charw = 0;
    std::int32_t vertical = 0;
};

// a * b / c rounded half up in integers: (2ab / c + 1) / 2, with 64-bit
// intermediates (0 when c is 0).
std::int32_t gr7_muldiv(std::int64_t a, std::int64_t b, std::int64_t c);
int gr7_boxcut(const gr7_boxrec& src, int side, int t, gr7_boxrec* strip, gr7_boxrec* rest);
void gr7_boxtextscale(gr7_boxrec& box, int p);
void gr7_pagebox(gr7_boxrec& box, gr7_boxrec* note, int rows = GR7_ROWS, int cols = GR7_COLS);
int gr7_boxinset(gr7_boxrec& dst, const gr7_boxrec& src, int p);
struct gr7_cell {
    int n = 1;           // panels
    bool total = false;  // the last panel sums the others
    int grid = 1, row = 1, col = 1;
};
void gr7_gridcell(int k, gr7_cell& rec);
void gr7_panelbox(int k, int n, bool total, const gr7_boxrec& area, gr7_boxrec& out, unsigned char edges[4]);
void gr7_boxtext(const gr7_boxrec& box, const char* text, int align);
void gr7_axislabel(const gr7_boxrec& box, const char* text, int pos, int side);
void gr7_axistick(const gr7_boxrec* box, int pos, int side);
// bbox(): 0, or 198 without a message; given set when seven numbers were read.
int gr7_bbox(gr7_boxrec& graph, gr7_boxrec& note, double numbers[7], bool& given);
void gr7_setgbox(const gr7_boxrec& box);
void gr7_setdbox(const gr7_boxrec& box);
std::string gr7_boxstring(const gr7_boxrec& box);

// ---- By-groups -----------------------------------------------------------------------------
int gr7_byopt();
int gr7_byfirst(int first, int var, int last);
int gr7_bygroups(int var, int first, int& last, int* starts, int* ends, int maxgroups);

// ---- Options -------------------------------------------------------------------------------
struct gr7_symbolent {
    std::int32_t code = 0;   // 0-7 markers, 255 none; a variable number for a text marker
    std::string table;       // value-label table of a text marker's variable
    unsigned char text = 0;  // a text marker
};
int gr7_shadingopt(int minabbrev, int n, int* shades);
int gr7_relsizeopt(int& out, char letter, int minabbrev, int base);
int gr7_trimopt(int& out, int minabbrev);
int gr7_symbolopt(int minabbrev, int n, gr7_symbolent* entries);
int gr7_symbolparse(const char* text, int n, bool reset, gr7_symbolent* entries);
// Is the command's if condition true for the observation.
bool gr7_iftrue(int obs);
// The weight of an observation: the weight expression's value when > 0 and
// nonmissing, else 0; 1 without weights.
double gr7_weight(int obs);
bool gr7_weighted();

// ---- Box plots -----------------------------------------------------------------------------
// Values of var at observations ordervar[first..last] (sorted, missing last).
bool gr7_quartiles(int var, int ordervar, int first, int last, double out[3]);
bool gr7_boxstats(int first, int last, int var, int ordervar, double out[5]);
void gr7_boxlog(const double src[5], double dst[5], bool log);
struct gr7_series;
int gr7_axisbox(gr7_series& s, bool horizontal, double numbers[5]);
// Orders observations first..last that satisfy if (and are nonmissing in
// var and in optvar) into the order variable, var's values ascending; the
// number ordered.
int gr7_order(int var, int idx, int first, int last, int optvar);

// ---- The command -----------------------------------------------------------------------------

struct gr7_margins {
    int labelwidth = 8;
    int size[4][5] = {};
    unsigned char used[4][5] = {};
    gr7_boxrec slot[4][5];
    int left = 0, right = 0;
    gr7_boxrec plot, data;
};
struct gr7_titles {
    std::string text[8];  // t1 t2 l1 l2 b1 b2 r1 r2
};

struct gr7_cmdstate_t {
    double xsize = 6, ysize = 4;
    int scratch1 = 0, scratch2 = 0;  // the two long scratch columns
    int obsfirst = 1, obslast = 0;   // the command's observation range
};
extern gr7_cmdstate_t gr7_cmd;

int gr7_sizeopts(double& xsize, double& ysize);
void gr7_titleopts(gr7_titles& t);
int gr7_penopt(int minabbrev, int n, int* pens);
void gr7_layoutreset(gr7_margins& m);
void gr7_layout(const gr7_boxrec& graph, gr7_margins& m);
void gr7_drawtitles(const gr7_titles& t, const gr7_margins& m);
std::string gr7_varname(int element, int maxlen);
std::string gr7_varlabel(int var, int maxlen);
std::string gr7_bytext(int var, int obs, const char* table);
void gr7_scalemap(double a, double b, double pa, double pb, double out[2]);
int gr7_randint(int lo, int hi);
// Clears r() and _result(), then the graph box (and the data box when given).
void gr7_results(const gr7_boxrec& gbox, const gr7_boxrec* dbox);
void gr7_resultvalue(int slot, const char* name, double value);
// Widens a range of one value: by 1 either way, or, where 1 is too small to
// change it, by half its absolute value.
void gr7_widen(double& lo, double& hi);

int cmd_graph7(int flag);

// The file of saving() for the graph being drawn, as the recorder's as-is
// output: closed by finish, which returns rc, or when rc is 0 the code of a
// failed write (the file is erased unless both are 0); erased when dropped
// unfinished.
struct gr7_savingfile {
    gr7_gphout out;
    int finish(int rc);
    ~gr7_savingfile() { finish(1); }
};
// Reads saving(filename[, replace]) (r(190) under by) and opens the file.
int gr7_opensaving(gr7_savingfile& f);

// ---- Connections (series) ------------------------------------------------------------------

struct gr7_connectent {
    int type = 0;
    char pattern[8] = "l";
};
struct gr7_series {
    double ymin = 0, ymax = 0, xmin = 0, xmax = 0;
    double wmin = 0, wmax = 0;
    double rowslope = 0, rowint = 0, colslope = 0, colint = 0;
    gr7_boxrec box;
    gr7_connectent connect;
    gr7_symbolent symbol;
    int first = 1, last = 0;
    int yvar = 0, xvar = 0;
    int style1 = 0;
    int partner = 0;
    int style2 = 0;
    int order = 0;
    int jitter = 0;
    int rug = 0;
    int rugtop[2] = {}, rugright[2] = {};
    int density = 5;
    int bands = 200;
    int pen = 2;
    int trim = 8;
    int psize = 100;
    bool ylog = false, xlog = false;
};
constexpr int GR7_MAXBANDS = 200;
struct gr7_bandlist {
    int n = 0;
    double x[GR7_MAXBANDS], y[GR7_MAXBANDS];
    double b[GR7_MAXBANDS], c[GR7_MAXBANDS], d[GR7_MAXBANDS];
};

int gr7_connectopt(int minabbrev, int n, int nvars, gr7_connectent* entries, bool& usesbands);
int gr7_connectparse(const char* text, int n, int nvars, gr7_connectent* entries, bool& usesbands);
const char* gr7_patternparse(const char* text, gr7_connectent& entry);
int gr7_weightrange(gr7_series& s, int first, int last);
int gr7_drawseries(gr7_series& s);
struct gr7_point {
    double x = 0, y = 0, w = 1;
};
bool gr7_plotpoint(const gr7_series& s, int obs, gr7_point& p);
int gr7_box2d(gr7_series& s, double xn[5], double yn[5]);
int gr7_medbands(gr7_series& s, gr7_bandlist& b);
int gr7_drawbands(gr7_series& s, gr7_bandlist& b);
void gr7_splinecoef(gr7_bandlist& b);
std::string gr7_marklabel(const gr7_series& s, int obs);
double gr7_wmedian(int var, int idx, int n, double W, bool logged);

// ---- Twoway ----------------------------------------------------------------------------------
int gr7_style_twoway();

// ---- The other styles ------------------------------------------------------------------------
int gr7_style_oneway();
int gr7_style_bar();
int gr7_style_box();
int gr7_style_histogram();
int gr7_style_matrix();
int gr7_style_pie();
int gr7_style_star();
// Splits a text at the blank nearest its middle (the right side first at
// each distance from it); without a blank the whole text is the first line.
void gr7_splitname(const std::string& text, std::string& first, std::string& second);

// ---- Old-graph files, gph, remembered arguments, the text plot --------------------------------

struct gr7_gphreader;
int gr7_gphnext(gr7_gphreader& r);
int gr7_gphreplay(gr7_gphreader& r);
int gr7_graphusing();
int gr7_asis_save();
int gr7_asis_write(bool replace, const char* filename);
int gr7_asis_use(const char* filename);
int cmd__asis(int);

int cmd_gph(int);
// A coordinate from a variable: the value rounded to an integer, or -1 when
// it is missing, negative or above 2147483647.
int gph_varcoord(int obs, int var);

// Remembers what follows the command word under the name, or, with nothing
// there, puts the remembered text back on the command line.  0, or 1004
// when the rebuilt line would not fit the command-line buffer.
int gr7_lastargs(const char* name);
// The start of cmd_graph7 (flag 1 for graph, graph7 and gr7, 0 for plot):
// the remembered arguments, then `graph using` (handled set when it ran).
int gr7_entry(int flag, bool& handled);

int gr7_textplot();
