// The PostScript device's writing and drawing operations shared by its files
// (ps_device.cpp writes the prolog, styles and primitives, ps_plot.cpp the
// observations of a serset).
#pragma once
#include "zanto/render/psw.h"

// One line of the program (CR LF added); nothing after a failed write.
void psw_line(psw_ctx& c, const char* text);
void psw_linef(psw_ctx& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Rounded to the nearest whole number, halves upward (0 for no number).
long long psw_round(double v);
// Moves and lines from the current point, dashed by the pattern in force;
// a marker of a symbol code at a point; a text by the cached text style.
void psw_moveto(psw_ctx& c, int x, int y);
void psw_lineto(psw_ctx& c, int x, int y);
void psw_marker(psw_ctx& c, int symbol, int x, int y, long long size);
void psw_text(psw_ctx& c, int x, int y, const char* text, int length);
// The observation opcodes 146, 147, 149 and 152-154.
void psw_plot(psw_ctx& c, int code);
