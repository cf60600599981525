// The Data Editor's grid: the state record, column widths, layout and
// clamping, scroll bars, the mapping of grid rows to observations (a subset
// of observations maps through an index variable), the names and texts the
// grid shows, and keyboard navigation.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/data/dataset.h"
#include "zanto/dataeditor/dedit.h"
#include "zanto/dataeditor/dedit_grid.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"

// This record and the selection are shared by the grid, window and command code. dedit_open resets
// both to their defaults, so nothing set before the editor opens survives into it.
dedit_state dedit_st;
dedit_selection dedit_sel;

namespace {

int ncolumns() { return int(dedit_columns().size()); }

// The number of digits of the width in a display format ("%-12.3f" 12).
int format_width(const char* fmt)
{
    const char* p = fmt;
    if (*p == '%')
        ++p;
    // Flags are skipped first so that a leading zero is not read as the width: "%012.3f" gives 12.
    // A format without digits gives 0, except that "%td" is raised to 9 below.
    while (*p == '-' || *p == '~' || *p == '0')
        ++p;
    int w = 0;
    while (*p >= '0' && *p <= '9')
        w = w * 10 + (*p++ - '0');
    if (*p == 't' || *p == 'd')
        w = std::max(w, 9);  // dates: a usual width
    return w;
}

}  // namespace

// ---- Rows and columns ------------------------------------------------------------------------

int dedit_rowobs(int row)
{
    const dedit_state& s = dedit_st;
    if (!s.subset)
        return row;
    if (row >= 1 && row <= s.subset_rows && s.index_var >= 1 && s.index_var <= ds_nvar())
        return ds_getlong(s.index_var, row);
    // Rows below the subset stand for observations past the end of the data. With 100 observations
    // and 5 subset rows, row 6 maps to 101 and row 7 to 102.
    return ds_nobs() + row - s.subset_rows;
}

void dedit_buildindex()
{
    dedit_state& s = dedit_st;
    if (!s.subset) {
        s.subset_rows = ds_nobs();
        return;
    }
    // A missing value in the marker means selected. Markers on observations 2, 5 and 6 store 2, 5,
    // 6 in the first three places of the index and set subset_rows to 3. Later places keep old
    // values, which dedit_rowobs does not read because it checks subset_rows first.
    int n = 0;
    if (s.marker_var >= 1 && s.marker_var <= ds_nvar() && s.index_var >= 1 && s.index_var <= ds_nvar()) {
        for (int i = 1; i <= ds_nobs(); ++i)
            if (ds_ismissing(ds_getnum(s.marker_var, i)))
                ds_putlong(s.index_var, ++n, i);
    }
    s.subset_rows = n;
}

int dedit_colwidth(int col)
{
    const dedit_state& s = dedit_st;
    if (col < 1 || col > ncolumns() || col > int(s.col_widths.size()))
        return 10;
    return s.col_widths[std::size_t(col - 1)];
}

void dedit_colwidths()
{
    dedit_state& s = dedit_st;
    const std::vector<int>& cols = dedit_columns();
    s.col_widths.assign(cols.size(), 10);
    for (std::size_t c = 0; c < cols.size(); ++c) {
        const int v = cols[c];
        if (v < 1 || v > ds_nvar())
            continue;
        // The name counts for at most 12 characters, and 2 are added as margin: format "%9.0g"
        // with the name price gives 9 + 2 = 11. The cap of 250 keeps the result within the 8-bit
        // width.
        int w = std::max(format_width(ds_vartab.fmt[v - 1]), std::min(12, int(std::strlen(var_name(v)))));
        if (ds_vartab.lbl[v - 1][0] != '\0')
            w = std::max(w, 8);
        s.col_widths[c] = std::uint8_t(std::min(w + 2, 250));
    }
}

std::string dedit_colname(int vcol)
{
    const int col = dedit_st.left_col + vcol - 1;
    const int v = dedit_colvar(col);
    if (v >= 1 && v <= ds_nvar())
        return var_name(v);
    return dedit_newname(col - ncolumns());
}

// ---- Layout, clamping, scrolling -------------------------------------------------------------

void dedit_layout(int how)
{
    // Recomputes the geometry from font, client size and scroll position, so those must be
    // current. A font height of 16 gives padding 4, row height 24 and pitch 25. With how 2 the
    // cursor follows its data; otherwise its screen position is left alone.
    dedit_state& s = dedit_st;
    s.cell_pad = std::max(3, s.font_height / 4);
    s.text_offset = s.cell_pad;
    s.row_height = s.font_height + 2 * s.cell_pad;
    s.row_pitch = s.row_height + 1;
    s.visible_rows = std::max(1, s.client_height / s.row_pitch);
    s.label_width = 36 * s.char_width;
    s.col_edge[1] = 10 * s.char_width;
    // col_edge[k] is the left edge of visible column k and col_edge[k + 1] its end, so the array
    // is written up to index DEDIT_MAXVISCOLS + 1. The 10 characters before col_edge[1] hold the
    // observation numbers.
    for (int k = 1; k <= DEDIT_MAXVISCOLS; ++k)
        s.col_edge[k + 1] = s.col_edge[k] + dedit_colwidth(s.left_col + k - 1) * s.char_width + 1;
    s.visible_cols = 1;
    for (int k = 1; k <= DEDIT_MAXVISCOLS; ++k)
        if (s.col_edge[k] + 1 < s.client_width)
            s.visible_cols = k;
    if (how == 2) {
        // The cursor is a screen position, so it moves against the scroll: when left_col goes from
        // 1 to 3, a cursor at 4 moves to 2. A cursor of 0 is not shifted, but the clamp below
        // makes it 1.
        if (s.cur_col > 0)
            s.cur_col += s.saved_left_col - s.left_col;
        if (s.cur_row > 0)
            s.cur_row += s.saved_top_row - s.top_row;
        s.cur_col = std::clamp(s.cur_col, 1, s.visible_cols);
        s.cur_row = std::clamp(s.cur_row, 1, s.visible_rows);
    }
    s.saved_left_col = s.left_col;
    s.saved_top_row = s.top_row;
    s.vscroll_range = DEDIT_VSCROLLRANGE;
}

void dedit_clamp(int how)
{
    dedit_state& s = dedit_st;
    // With how 1, a cursor that stepped below the last visible row scrolls the grid by one. The
    // dedit_layout(2) that follows then pulls the cursor back up by that one row.
    if (how == 1 && s.cur_row > s.visible_rows)
        ++s.top_row;
    s.left_col = std::clamp(s.left_col, 1, std::max(1, ncolumns()));
    // An empty dataset keeps the first row on top and the thumb at 0.
    s.top_row = std::clamp(s.top_row, 1, std::max(1, s.subset_rows));
    // The span is at least 1, which avoids a division by zero with one row or none. The product is
    // taken as long long because it can exceed an int. Row 51 of 101 puts the thumb at half the
    // range.
    const int span = std::max(1, s.subset_rows - 1);
    s.vscroll_pos = std::clamp(int((long long)(s.top_row - 1) * DEDIT_VSCROLLRANGE / span), 0, DEDIT_VSCROLLRANGE);
}

void dedit_scroll(int bar, int code, int pos)
{
    dedit_state& s = dedit_st;
    enum { LINEUP = 0, LINEDOWN = 1, PAGEUP = 2, PAGEDOWN = 3, THUMBPOSITION = 4, THUMBTRACK = 5 };
    if (bar == 0) {
        switch (code) {
        case LINEUP: --s.left_col; break;
        case LINEDOWN: ++s.left_col; break;
        case PAGEDOWN: s.left_col += std::max(1, s.visible_cols - 2); break;
        case PAGEUP: {
            // Back until the column that was first is the last one that fits.
            const int first = s.left_col;
            // Room for the old first column is kept in the test. With 8-pixel characters, columns
            // 10 wide (81 pixels) and a client width of 400, the total is 242, then 323, then 404,
            // so it goes back two columns.
            int left = first, width = 10 * s.char_width;
            while (left > 1) {
                const int w = dedit_colwidth(left - 1) * s.char_width + 1;
                if (width + w + dedit_colwidth(first) * s.char_width + 1 > s.client_width)
                    break;
                width += w;
                --left;
            }
            // Goes back at least one column even when the previous one is too wide to fit;
            // dedit_clamp raises a resulting 0 to 1.
            s.left_col = std::min(left, first - 1);
            break;
        }
        case THUMBPOSITION:
        case THUMBTRACK: s.left_col = pos; break;
        default: return;
        }
    } else {
        switch (code) {
        case LINEUP: --s.top_row; break;
        case LINEDOWN: ++s.top_row; break;
        case PAGEUP: s.top_row -= std::max(1, s.visible_rows - 2); break;
        case PAGEDOWN: s.top_row += std::max(1, s.visible_rows - 2); break;
        case THUMBPOSITION:
        case THUMBTRACK:
            s.vscroll_pos = std::clamp(pos, 0, DEDIT_VSCROLLRANGE);
            // The inverse of the formula in dedit_clamp: half the range with 101 rows gives 50 + 1
            // = 51.
            s.top_row = int((long long)s.vscroll_pos * std::max(0, s.subset_rows - 1) / DEDIT_VSCROLLRANGE) + 1;
            break;
        default: return;
        }
    }
    dedit_clamp(0);
    dedit_layout(2);
}

// ---- Texts -----------------------------------------------------------------------------------

std::string dedit_painttext(int var, int obs)
{
    if (var < 1 || var > ds_nvar() || obs < 1 || obs > ds_nobs())
        return std::string();
    const char* fmt = ds_vartab.fmt[var - 1];
    std::string out;
    if (ds_isstrtype(var_type(var))) {
        char buf[DS_STRMAX + 2];
        ds_getstr(var, obs, buf);
        // The display format as a printf string format.
        int w = format_width(fmt);
        const bool left = fmt[1] == '-';
        std::string s = buf;
        // A shorter string is padded to the format's width: "abc" with width 10 gets 7 blanks,
        // after it for "%-10s" and before it for "%10s". A longer string is not cut here.
        if (int(s.size()) < w)
            s = left ? s + std::string(std::size_t(w) - s.size(), ' ')
                     : std::string(std::size_t(w) - s.size(), ' ') + s;
        return s;
    }
    const lbl_table* t = nullptr;
    if (dedit_st.show_labels && ds_vartab.lbl[var - 1][0] != '\0')
        t = lbl_find(ds_vartab.lbl[var - 1]);
    if (t)
        nfmt_formatlblto(fmt, ds_getnum(var, obs), t, out);
    else
        nfmt_formatto(fmt, ds_getnum(var, obs), out);
    return out;
}

std::string dedit_celllabel()
{
    const dedit_state& s = dedit_st;
    std::string name = dedit_colname(s.cur_col);
    if (name.size() > 12)
        name.resize(12);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s[%d] = ", name.c_str(), dedit_rowobs(dedit_curgridrow()));
    char field[96];
    // Right-aligned in 35 characters, so that "price[3] = " gets 24 blanks in front. Drawn one
    // character in from the left, it ends where the edit box starts, at label_width of 36
    // characters.
    std::snprintf(field, sizeof field, "%35s", buf);
    return field;
}

// ---- Keyboard --------------------------------------------------------------------------------

namespace {

// Moves of the cursor; leaving the visible area scrolls, and the layout
// that follows (how 2) keeps the cursor on its data.
void row_down() { ++dedit_st.cur_row; }  // below the last visible row: clamping scrolls

void row_up()
{
    dedit_state& s = dedit_st;
    if (--s.cur_row < 1)
        --s.top_row;
}

void col_left()
{
    dedit_state& s = dedit_st;
    if (--s.cur_col < 1)
        --s.left_col;
}

// The cursor was placed on the screen: the layout keeps it there.
void placed()
{
    // Making the saved scroll position equal to the new one leaves the later dedit_layout(2) no
    // difference to shift the cursor by.
    dedit_state& s = dedit_st;
    s.top_row = std::clamp(s.top_row, 1, std::max(1, s.subset_rows));
    s.saved_top_row = s.top_row;
    s.saved_left_col = s.left_col;
}

void col_right()
{
    dedit_state& s = dedit_st;
    ++s.cur_col;
    // The column must be fully visible: scroll until its right edge fits.
    for (;;) {
        dedit_layout(0);
        // The loop ends because each further pass lowers cur_col, and column 1 is accepted even
        // when it is wider than the window. Otherwise a column would never fit and the scrolling
        // would go on.
        if (s.cur_col <= s.visible_cols && (s.col_edge[s.cur_col + 1] <= s.client_width || s.cur_col == 1))
            break;
        ++s.left_col;
        --s.cur_col;
    }
}

}  // namespace

bool dedit_navkey(unsigned key, void (*press)(int button))
{
    dedit_state& s = dedit_st;
    if (key == VK_SHIFT) {
        s.shift_down = true;
        return true;
    }
    if (key == VK_CONTROL) {
        s.ctrl_down = true;
        return true;
    }
    // A matched letter is consumed even when its button is disabled. Other keys fall through with
    // Ctrl still down, which is how Ctrl+Home and Ctrl+End reach their cases below.
    if (s.ctrl_down) {
        int button = -1;
        switch (key) {
        case 'D': button = 6; break;
        case 'H': button = 5; break;
        case 'P': button = 0; break;
        case 'R': button = 1; break;
        case 'S': button = 2; break;
        default: break;
        }
        if (button >= 0) {
            if (s.button_enabled[button] && (button != 1 || s.preserved) && press)
                press(button);
            return true;
        }
    }
    if (s.cur_col < 1 || s.cur_row < 1) {  // no current cell: the first key makes (1, 1) current
        s.cur_col = s.cur_row = 1;
        return true;
    }
    dedit_sel.mode = 0;
    switch (key) {
    case VK_TAB:
        if (s.shift_down) {
            col_left();
        } else if (ds_nobs() > 1 && dedit_curcolumn() + 1 > ncolumns()) {
            s.left_col = 1;
            s.cur_col = 1;
            s.saved_left_col = 1;
            row_down();
        } else {
            col_right();
        }
        break;
    case VK_RETURN:
    case VK_DOWN: row_down(); break;
    case VK_UP: row_up(); break;
    case VK_LEFT: col_left(); break;
    case VK_RIGHT: col_right(); break;
    case VK_PRIOR:
    case VK_NEXT: {
        const int step = std::max(1, s.visible_rows - 2);
        const int before = s.top_row;
        s.top_row += key == VK_NEXT ? step : -step;
        placed();
        // When the page could not move because the top row was already at its limit, the cursor
        // jumps to the last or first visible row instead.
        if (s.top_row == before)
            s.cur_row = key == VK_NEXT ? s.visible_rows : 1;
        break;
    }
    case VK_HOME:
        s.left_col = 1;
        s.cur_col = 1;
        if (s.ctrl_down) {
            s.top_row = 1;
            s.cur_row = 1;
        }
        placed();
        break;
    case VK_END:
        s.left_col = std::max(1, ncolumns());
        s.cur_col = 1;
        if (s.ctrl_down) {
            s.top_row = std::max(1, s.subset_rows);
            s.cur_row = 1;
        }
        placed();
        break;
    default: return false;
    }
    dedit_clamp(1);
    dedit_layout(2);
    return true;
}
