// Private declarations of the list command: the options record, the column
// records and the shared cell texts of the table and display layouts.
#pragma once
#include <string>
#include <vector>

#include "zanto/data/command_record.h"

struct lbl_table;

struct list_opts {
    int separator = 5;     // rule every # rows; 0 none
    int strlimit = 0;      // widest string cell with its two dots; 0 no limit
    int abbrev = 8;        // width names may be shortened to
    int header_every = 0;  // 0 default, -1 `header`/`noheader` bare, else every #
    int linesize = 79;
    int alloc2 = 0;   // display work area; 0 automatic
    int labcol = -1;  // column index carrying the footer words
    bool labels = true, obs = true, dotz = true, headon = true;
    bool divider = false, clean = false, compress = true, subvar = false, absolute = false, debug = false;
    bool fsum = false, fmean = false, fN = false, anyfoot = false;
    int layout = -1;  // 0 table, 1 display, -1 automatic
    char obsfmt[8] = "%3d.";
    int obswidth = 4;
    std::vector<int> sepby;  // variable numbers
};

struct list_col {
    int var = 0;  // base variable
    bool hasop = false;
    prs_tsop op;       // operators of a time-series element
    std::string name;  // element text (operator prefix and name)
    int width = 1;
    bool cut = false;   // string cut to the string limit
    bool left = false;  // left-aligned cells
    const lbl_table* table = nullptr;
    std::string heading;
    bool fsum = false, fmean = false, fN = false;
    double sum = 0;
    double count = 0;
};

struct list_ctx {
    std::vector<list_col> cols;
    int obscol = 1;        // width of the obs column
    bool shownum = false;  // observation numbers shown
    bool constblock = false;
    int first = 1, last = 0;  // the range
};

// Cell texts, exactly as wide as the column.
std::string list_obscell(const list_opts& o, const list_ctx& c, int kind, int obs);
std::string list_headcell(const list_col& col);
std::string list_datacell(const list_opts& o, const list_col& col, int obs);
std::string list_footcell(const list_opts& o, const list_ctx& c, int colidx, int kind);
double list_value(const list_col& col, int obs);
bool list_isstr(const list_col& col);
bool list_selected(int obs);
// The two layouts: 0 or a return code.
int list_table(const list_opts& o, const list_ctx& c);
int list_display(const list_opts& o, const list_ctx& c);
