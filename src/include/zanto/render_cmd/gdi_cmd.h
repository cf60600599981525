// The gdi command and the graph recorder's routines of render_cmd that the
// graph commands above call.
#pragma once
#include <cstddef>

#include "zanto/render/gdi.h"

// Begins a graph (mode 0 old-style, 1 gdi, 2 live): switches on, the live
// marker cleared unless live, the graph object's device registered, the
// recorder begun, every register reset.  The result is the device slot.
int gdi_begin(double xsize, double ysize, int red, int green, int blue, int usepens, int mode);
// Every register recorded at its default, with force on.
void gdi_resetregs();
// Update and end records, the device told, the slot released.
void gdi_close();
// The current graph is live: ._Gr_Global.current_graph is a non-empty string.
bool gdi_curgraph();
// gdi(name): the register's text into out (size bytes; empty for an unknown name).
void gdi_value(const char* name, char* out, std::size_t size);
// Each keeps the current serset as it found it; a serset that cannot be made
// current draws nothing.
void grec_scatter(int serset, int xvar, int yvar);
void grec_scatterline(int serset, int xvar, int yvar);
void grec_scattervalue(int serset, int xvar, int yvar, int var, const char* format);
void grec_scatterlabel(int serset, int xvar, int yvar, int var, unsigned object);
void grec_scatterweight(int serset, int xvar, int yvar, int wvar, double scale);
int cmd_gdi(int);
