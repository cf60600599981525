// The graph recorder's commands (gprefs, gphtype) and the type test of .gph
// files that the commands reading graph files share.
#pragma once

// The kind of a .gph file from its first bytes.
enum : int { GPH_UNKNOWN = 0, GPH_ASIS = 1, GPH_LIVE = 2, GPH_OLD = 3 };
struct gph_type {
    int type = GPH_UNKNOWN;
    int version = 0;  // version number
    int code = 0;     // code number of a live file
};
// Fills the result; 0, or the open's code (after its message) when the file
// cannot be opened, 612 when it is shorter than 4 bytes or a live file's
// first line cannot be read, 601 when its text stream cannot be opened.
int grec_gphdetect(const char* path, gph_type& result);

int cmd_gprefs(int);
int cmd_gphtype(int);

// The scatter subcommands of gdi that read more of the line: scattervalue's
// format and scatterlabel's object key (gdi_plot.cpp).
int gdi_scattervalue_cmd(int serset, int xvar, int yvar, int var);
int gdi_scatterlabel_cmd(int serset, int xvar, int yvar, int var);
