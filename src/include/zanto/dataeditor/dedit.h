// The Data Editor's back end: every change the editor makes to the dataset
// goes through one of the entries here (src/dataeditor/dedit_backend.cpp).
//
// Each entry checks the editor's mode, runs as one transaction (the counts
// of observations, variables and columns are saved first and rolled back on
// failure, when one stop box says why), marks the data changed, prints the
// equivalent command lines ("- replace price = 12 in 5") when echoing is on,
// and returns a redraw mask (DEDIT_REDRAW_*).  The entries return 0 when the
// mode forbids them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Mode flags (dedit_begin).
enum : int {
    DEDIT_MODE_ECHO = 1,    // print the echo lines
    DEDIT_MODE_CHANGE = 2,  // cell edits, rename, label, format, paste
    DEDIT_MODE_DROP = 8,    // delete a variable, an observation, observations by value
    DEDIT_MODE_SORT = 16,   // sort by a column
};

// Redraw mask bits.
enum : int {
    DEDIT_REDRAW_CELLS = 1,
    DEDIT_REDRAW_HEADINGS = 2,
    DEDIT_REDRAW_OBS = 4,
    DEDIT_REDRAW_COLUMNS = 8,
};

// What Preserve keeps of the grid, handed back by Restore.
struct dedit_restorepoint {
    int ncols = 0;
    int cur_col = 0, cur_row = 0, left_col = 0, top_row = 0;
    std::vector<std::uint16_t> cols;  // the column list (variable numbers)
};

// The editor's column list: column c (1-based) shows variable
// dedit_columns()[c - 1].  The back end appends a column for each variable
// it creates and removes the column of a variable it drops; the window code
// reorders and hides columns.
std::vector<int>& dedit_columns();
// The variable of column c, or -1 when c lies outside the list.
int dedit_colvar(int col);

// Opening and closing: the mode, the parked preserve of the caller.
void dedit_begin(int mode);
void dedit_end();
int dedit_mode();
// Preserve: 0 done, 1 failed (after a stop box).  Restore: mask 3, or 0 when
// nothing was preserved or the data could not be read back.
int dedit_preserve(dedit_restorepoint& rp, int cur_col, int cur_row, int left_col, int top_row);
int dedit_restore(dedit_restorepoint& rp, int* cur_col, int* cur_row, int* left_col, int* top_row);
bool dedit_ispreserved();

// The operations (columns and observations 1-based).
int dedit_editcell(int col, int obs, const char* oldtext, const char* newtext);
// status: 0 stored, 2 a string refused in a numeric column (no box), 1 any
// other failure.  A pasted cell never echoes.
int dedit_pastecell(int col, int obs, int* status, const char* oldtext, const char* newtext);
int dedit_renamevar(int col, const char* name);
int dedit_labelvar(int col, const char* label);
int dedit_formatvar(int col, const char* format);
int dedit_sortvar(int col);
int dedit_deletevar(int col);
int dedit_deleteobs(int obs);
int dedit_deletewhere(int col, int obs, const char* text);

// The n-th free name among "var" followed by k, for k from the number of
// variables plus one (a static buffer).
const char* dedit_newname(int n);
// Observations whose cell in the column equals that of observation obs.
int dedit_countequal(int col, int obs);
// The text editing a cell starts from: the string, or the number in
// "%10.0g" ("%15.0g" for long and double) without its leading blanks; empty
// for no variable or an observation beyond the last.
std::string dedit_celltext(int var, int obs);
