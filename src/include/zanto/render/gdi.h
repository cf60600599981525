// The gdi command's drawing language: the world-to-graph transform over the
// recorder's registers, the begin and end of a graph drawn by the graph
// programs, the register read-back of the macro function gdi(name), and the
// plotting of a serset's observations.  The registers themselves are the
// mirrored device state grec_state (zanto/render/grec.h); nothing here keeps a copy.
#pragma once
#include <cstddef>
#include <string>

#include "zanto/render/grwin.h"

// ---- The transform (world units to graph units) -------------------------------------
// X(x) = m(x) * xbeta + xalpha, m the identity for metric 1 and ln for
// metric 2, where a value <= 0 maps to -749.5; the offsets leave out alpha;
// G(v) = v * gbeta.  Results are unrounded doubles.
double gdi_xpos(double x);
double gdi_ypos(double y);
double gdi_xdist(double d);
double gdi_ydist(double d);
double gdi_gscale(double v);
// Graph units of height to points: v * ysize * 72 / height (a graph not yet
// begun counts as 32000 units high).
double gdi_topoints(double v);
// Rounded half up and held to the 16-bit range of a record's coordinate.
int gdi_unit(double v);

// ---- Begin and end ----------------------------------------------------------------------

// ---- Plotting of observations (variables 0-based) ---------------------------------------

// The pieces that the scatter subcommands and the devices' observation
// opcodes share: a graph coordinate truncated to an integer unit within 16
// bits (false for no number); an observation's position (false when x or y
// is missing); the jitter of a plotted point, which advances the seed
// register in place (no attribute record); a string variable's format,
// accepted only as %[-][w]s, and its value text; a number's value text in a
// display format, stripped of blanks; the class-object member that holds the
// value label of v ("__D_3", "__D_N3", "__D_M.b").
bool gdi_plotunit(double v, int* out);
bool gdi_plotposition(double x, double y, int* gx, int* gy);
void gdi_plotjitter(int* gx, int* gy);
bool gdi_strformat(const char* format, bool* left, int* width);
std::string gdi_strvalue(const std::string& value, bool left, int width);
std::string gdi_numvalue(const char* format, double value);
std::string gdi_labelmember(double v);
// The value texts a device draws for opcode 152: `gdi_valuefmtsetup` reads
// the plotted variable's type and format (false: nothing is drawn, the
// variable is gone or its format is not a valid one of its kind), and
// `gdi_valuetext` gives observation i's text in that format.
struct gdi_valuefmt {
    bool isstr = false;
    bool left = false;
    int width = 0;
};
bool gdi_valuefmtsetup(const grec_args_t& a, gdi_valuefmt* f);
std::string gdi_valuetext(const grec_args_t& a, const gdi_valuefmt& f, int i);

// ---- The dash stroker (zanto/render/grwin.h's gdi_dashctx; the first axis u is y) --------------
// Maps u from ua..ub and v from va..vb onto 0 ... 65000 dash units (scale 0
// for an empty range); pen, phase and element 0; the record copied; no hooks.
void gdi_dashsetup(gdi_dashctx* c, const int dash[GREC_DASHLEN], double ua, double ub, double va, double vb);
void gdi_dashhook_move(gdi_dashctx* c, gdi_dashpointfn f);
void gdi_dashhook_line(gdi_dashctx* c, gdi_dashpointfn f);
void gdi_dashhook_seg(gdi_dashctx* c, gdi_dashsegfn f);
void gdi_dashhook_data(gdi_dashctx* c, void* data);
// A pattern text ("-", ".", "_", "l", "#") into a dash record; another
// character gives a solid record.
void gdi_dashparse(int dash[GREC_DASHLEN], const char* text);
// gdi_dashparse, then the old-graph rows (31988 ... 0) and columns (0 ... 32000).
void gdi_dashinit(gdi_dashctx* c, const char* text);
// Continues the polyline to (u, v); only the visible pieces are emitted.
// A segment hook that answers a piece with a value other than 0 asks for no
// more pieces of this segment: the rest is passed over as gdi_dashskip does.
void gdi_dashto(gdi_dashctx* c, double u, double v);
// Moves the polyline's point to (u, v) as gdi_dashto would, the pattern
// going on over the distance, but emits nothing: the work does not grow
// with the distance.  A solid record or no current point: gdi_dashto.
void gdi_dashskip(gdi_dashctx* c, double u, double v);
// How many whole cycles of a dashed record gdi_dashto would walk from the
// current point to (u, v); 0 when solid, without a current point, or when
// the pattern has no length.
double gdi_dashcycles(const gdi_dashctx* c, double u, double v);
// Lines of more pattern cycles than this walk their dashes only over the
// part the device can show and pass over the rest (gdi_dashpart): a damaged
// graph's lines may reach far beyond it, millions of dashes nobody sees.
constexpr double gdi_dashcycles_walked = 4096;
// Narrows t0 <= t1 to the part of the segment p0 + t * dp that lies within
// the box lo ... hi (both axes); false when no part does.
bool gdi_clipsegment(const double p0[2], const double dp[2], const double lo[2], const double hi[2], double& t0,
                     double& t1);
// Continues the polyline from (au, av) to (u, v), emitting the pieces only
// of its part t0 ... t1 when shown and passing over the rest as
// gdi_dashskip does, so the pattern keeps its phase.
void gdi_dashpart(gdi_dashctx* c, double au, double av, double u, double v, bool shown, double t0, double t1);
// The end of a polyline: an unfinished dash is not drawn.
void gdi_nop(gdi_dashctx* c);
// The rounded distance, and the point e / f of the way from (x0, y0) to (x, y).
double gdi_dashdist(double u1, double v1, double u2, double v2);
void gdi_dashpoint(double x, double y, double x0, double y0, double e, double f, double* ox, double* oy);
