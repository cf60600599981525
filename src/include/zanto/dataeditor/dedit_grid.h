// The Data Editor's grid: its state record, layout, scrolling, the mapping
// of grid rows to observations, keyboard navigation and painting into the
// grid window's drawing list (src/dataeditor/dedit_grid.cpp).  Every change
// of the data goes through the back end (zanto/dataeditor/dedit.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zanto/dataeditor/dedit.h"
#include "zanto/pal/pal.h"

inline constexpr int DEDIT_MAXVISCOLS = 20;  // columns shown at most
inline constexpr int DEDIT_VSCROLLRANGE = 99;

struct dedit_state {
    int client_height = 0, client_width = 0;  // the grid window's client size
    int font_height = 16, char_width = 8;     // the cell font
    int grid_top = 0;
    int button_height = 20, button_width = 60;
    int cell_pad = 4;                           // font_height / 4, at least 3
    int visible_rows = 1;                       // client_height / row_pitch
    int row_height = 24;                        // font_height + 2 * cell_pad
    int row_pitch = 25;                         // row_height + 1
    int col_edge[DEDIT_MAXVISCOLS + 2] = {};    // [1] right edge of the numbers; [k+1] right edge of column k
    int top_row = 1;                            // grid row shown first
    int left_col = 1;                           // column shown first
    int saved_top_row = 1, saved_left_col = 1;  // at the last layout
    int visible_cols = 1;                       // 1..20
    int text_offset = 4;
    int vscroll_pos = 0;
    int vscroll_range = DEDIT_VSCROLLRANGE;
    pal_hwnd frame = 0, grid_window = 0, edit_window = 0;
    pal_hwnd buttons[7] = {};
    unsigned char button_enabled[7] = {};
    int label_width = 288;                 // 36 * char_width
    int cur_col = 1, cur_row = 1;          // the current cell (visible column and row); -1 none
    int prev_col = -1, prev_row = -1;      // the current cell last painted
    std::vector<std::uint8_t> col_widths;  // per column of the list, in characters
    bool edit_mode = true;                 // Data Editor (true) or Data Browser
    bool subset = false;                   // only some observations are edited
    bool preserved = false;
    bool changed_since_preserve = false;
    bool shift_down = false, ctrl_down = false;
    bool show_labels = true;  // value labels in cells
    bool all_vars = true;     // every variable shown, none hidden
    dedit_restorepoint restore_point;
    int subset_rows = 0;                // grid rows that map to observations
    int index_var = 0, marker_var = 0;  // the subset's two temporary variables
    std::string index_name, marker_name;
    std::string prop_name, prop_label, prop_format;  // the Variable Properties texts
};
extern dedit_state dedit_st;

// Selection: 0 none, 1 a block of cells, 2 whole columns, 3 whole rows;
// low and high column and grid row; anchor and corner of a drag.
struct dedit_selection {
    int mode = 0;
    int lo_col = 0, lo_row = 0, hi_col = 0, hi_row = 0;
    int anchor_col = 0, anchor_row = 0, corner_col = 0, corner_row = 0;
    bool timer_running = false;
    bool running = false;  // the editor's message loop goes on
};
extern dedit_selection dedit_sel;

// The observation shown in grid row r (rows below a subset append).
int dedit_rowobs(int row);
// Rebuilds the subset's index from its marker; sets subset_rows.
void dedit_buildindex();
// Column widths (characters) of the column list.
void dedit_colwidths();
// The width of column c (1-based) in characters: 10 beyond the list.
int dedit_colwidth(int col);
// Layout (how 2: the current cell stays on the same data) and clamping
// (how 1: a cursor below the visible rows scrolls down one row).
void dedit_layout(int how);
void dedit_clamp(int how);
// Scroll-bar actions: bar 0 horizontal, 1 vertical; code as SB_* of pal.
void dedit_scroll(int bar, int code, int pos);
// The name above visible column vcol: the variable's, or the name typing
// into an empty column would make.
std::string dedit_colname(int vcol);
// The grid column and row of the current cell.
inline int dedit_curcolumn() { return dedit_st.left_col + dedit_st.cur_col - 1; }
inline int dedit_curgridrow() { return dedit_st.top_row + dedit_st.cur_row - 1; }
// The cell's text as the grid paints it (display format, value label).
std::string dedit_painttext(int var, int obs);
// The current-cell label "%s[%d] = " right-aligned in 35 characters.
std::string dedit_celllabel();
// Keyboard navigation (virtual-key codes of pal); false for a key the
// table does not handle.  Ctrl+D/H/P/R/S press buttons through `press`.
bool dedit_navkey(unsigned key, void (*press)(int button));
// Paints the grid into its window's drawing list.
void dedit_paint();

// ---- Commands and clipboard (dedit_commands.cpp, dedit_clipboard.cpp) ----
// After an operation of the back end: the subset's index rebuilt, column
// widths, layout and the changed-since-Preserve flag as its mask asks.
void dedit_refresh(int mask);
inline void dedit_pasterefresh(int mask) { dedit_refresh(mask); }
// A cell as Copy gives it: the plain display format (value label when the
// Labels preference is on), blanks trimmed, system missing empty.
std::string dedit_copytext(int var, int obs);
// The text of a block of columns and grid rows: names first when the
// Vnames preference is on, cells separated by tabs, lines by CR LF.
std::string dedit_blocktext(int first_col, int first_row, int last_col, int last_row);
void dedit_copyblock(int first_col, int first_row, int last_col, int last_row);
// Pastes the clipboard's delimited text from the column and grid row on.
int dedit_pasteblock(int col, int row);
// The back end as the editor the paste of delimited text writes through.
class dedit_editor;
dedit_editor& dedit_pasteeditor();
// 1 in the Data Editor, 0 in the Data Browser.
int dedit_iseditmode();
// The handler of `edit` (1) and `browse` (0).
int cmd_browse(int mode);
// Opens the editor over the parsed `edit`/`browse` command (columns without
// repeats, the subset, the back end's mode); 0 or a return code.
int dedit_open(int mode, bool show_labels);
// Closes it: the back end's end, the reorder, the subset's variables gone.
void dedit_close();
// The editor's whole life in its window (dedit_window.cpp).
int dedit_run(int mode, bool show_labels);
