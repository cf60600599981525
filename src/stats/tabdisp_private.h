// The state of one tabdisp run, shared by the engine (tabdisp_engine.cpp:
// options, collection of the dimension values, texts, widths) and the
// layout (tabdisp_layout.cpp: panels, headers, rows, cells).
#pragma once
#include <string>
#include <vector>

#include "stats_private.h"
#include "zanto/data/labels.h"

// Dimension slots: row, column, supercolumn, four by variables, five cell
// variables.
enum : int { TAB_ROW = 0, TAB_COL = 1, TAB_SUPER = 2, TAB_BY = 3, TAB_CELL = 7, TAB_NDIMS = 12 };
inline constexpr int TAB_NBY = 4, TAB_NCELL = 5;
inline constexpr int TAB_POOLSIZE = 3000;  // distinct values over all dimensions
inline constexpr int TAB_TEXTMAX = 82;     // longest value text
inline constexpr int TAB_TITLEMAX = 80;    // longest label used as a title

struct tab_dim {
    int var = 0;       // 0: no variable in this slot
    bool str = false;  // string storage type
    const lbl_table* lbl = nullptr;
    std::string fmt;  // fitted display format (numeric variables)
    // Dimension slots 0-6: the distinct values in display order, each by its
    // representative observation (the first of the sample that carries it),
    // held in the shared pool from position first.
    int first = 0;
    int count = 0;
};

// The text of a value: a label, a string, an empty marker or a formatted
// number (trimmed), at most TAB_TEXTMAX characters.
struct tab_text {
    double value = 0;
    std::string text;
    bool istext = false;  // a label, a string or empty, not a plain number
    bool isstr = false;
    bool empty = false;
};

struct tab_state {
    std::vector<int> sample;  // observation numbers of the range, ascending
    std::vector<int> pool;    // representatives of every dimension's values
    int poolused = 0;
    int sw = 9, cw = 10, cs = 1, scs = 2;
    bool sw_given = false, cw_given = false, cs_given = false, scs_given = false;
    int C = 4, S = 4, K = 0;  // measured widths
    int W = 0;                // rule width of the panel being printed
    bool center = false, totals = false, missing = false, concise = false, left = false, dotz = false;
    int ncell = 0, nby = 0;
    tab_dim dim[TAB_NDIMS];
    std::string format;      // format() of the cell variables, "" when not given
    int cur[TAB_CELL] = {};  // current value index of slots 0-6 while printing
    int linesize = 79;
};

// ---- engine (tabdisp_engine.cpp) ----
// The representative observation of value k of slot d.
inline int tab_rep(const tab_state& t, int d, int k) { return t.pool[static_cast<std::size_t>(t.dim[d].first + k)]; }
// The text of slot d's value at observation obs, as a dimension value
// (cell false) or as a cell (cell true).
tab_text tab_valuetext(const tab_state& t, int d, int obs, bool cell);
// The displayed text of a dimension value: the empty marker as "Total",
// "." or ".z".
std::string tab_shown(const tab_state& t, int d, const tab_text& v);
// The observation of the cell at the current value of every used slot and
// the given column and supercolumn indexes (-1: the slot's current one);
// 0 when no observation carries that combination.
int tab_findcell(const tab_state& t, int col, int super);
// Panel capacities at the current widths.
int tab_capacity1(const tab_state& t);
int tab_capacity2(const tab_state& t);
int tab_capacity3(const tab_state& t);
// The width choices of the three kinds of table.
void tab_widths1(tab_state& t);
void tab_widths2(tab_state& t);
void tab_widths3(tab_state& t);
// The widest row or by value text (S), clamped to 4..40.
void tab_measurestub(tab_state& t);
// A variable's title: its label when not empty and at most 80 characters,
// else its name.
std::string tab_vartitle(int v);

// ---- layout (tabdisp_layout.cpp) ----
int tab_show1(tab_state& t);
int tab_show2(tab_state& t);
int tab_show3(tab_state& t);
// Word wrap of a title at a width (leading and trailing blanks removed).
std::vector<std::string> tab_wraptitle(const std::string& text, int width);
