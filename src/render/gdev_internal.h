// The GDI device's drawing operations in graph units, shared by its files
// (gdi_device.cpp draws the recorded primitives, gdev_plot.cpp the
// observations of a serset).
#pragma once
#include "zanto/render/gdev.h"

// One primitive drawn, for the window's progressive refresh.
void gdev_tick(gdev_device& d);
// Sets the current point (graph units, and its device point).
void gdev_setcurrent(gdev_device& d, int x, int y);
// Moves and lines from the current point; dashable ones follow the dash
// pattern of the pen through the stroker.
void gdev_moveto(gdev_device& d, int x, int y, bool dashable);
void gdev_lineto(gdev_device& d, int x, int y, bool dashable);
// A marker of a symbol whose size is in graph units.
void gdev_marker(gdev_device& d, int x, int y, long long size, int symbol);
// length characters of text at (x, y) in the stroke font or the system font.
void gdev_text(gdev_device& d, int x, int y, int length, const char* text);
// The observation opcodes 146, 147, 149 and 152-154.
void gdev_plot(gdev_device& d, int code);
