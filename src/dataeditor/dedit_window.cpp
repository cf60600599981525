// The Data Editor's windows on pal: the frame ("ZantoEd") with its seven
// buttons, the cell edit box and the grid ("ZantoEdHwnd"); painting into the
// grid's drawing list, mouse selection, the Delete, Variable Properties and
// exit dialogs, and the editor's own message loop.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/platform/clipboard.h"
#include "zanto/datafiles/dataeditor.h"
#include "zanto/data/dataset.h"
#include "zanto/dataeditor/dedit.h"
#include "zanto/dataeditor/dedit_grid.h"
#include "zanto/frontend/frontend.h"
#include "zanto/dataeditor/install.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/data/varlabels.h"

namespace {

constexpr const char* GRID_CLASS = "ZantoEdHwnd";
// The same number as button 1, so frame_proc tells the edit box's notifications apart by window
// handle before it looks at the id.
constexpr int EDIT_ID = 1;
constexpr int GRID_ID = 100;
constexpr int EDIT_LIMIT = 79;
// These ids go through command() together with the button numbers 0 to 6, so a new id has to stay
// clear of that range.
enum : unsigned { CMD_COPY = 146, CMD_PASTE = 147, CMD_PROPERTIES = 178 };

constexpr std::uint32_t FACE = 0xC0C0C0, WINDOW = 0xFFFFFF, TEXT = 0x000000, SHADOW = 0x808080, LIGHT = 0xFFFFFF,
                        SELBACK = 0x000080, SELTEXT = 0xFFFFFF;

const char* const BUTTON_TEXT[7] = {"&Preserve", "&Restore", "&Sort", "<<", ">>", "&Hide", "&Delete..."};
// The number of 10-pixel gaps to the left of each button. With buttons 60 wide, frame_layout puts
// button 2 at 2 * 60 + 10 + 3 = 133 and button 6 at 6 * 60 + 30 + 3 = 393.
const int BUTTON_GROUP[7] = {0, 0, 1, 1, 1, 1, 3};

// The box's own procedure, saved by create_windows when it subclasses the box. edit_proc hands on
// to it whatever it does not handle itself.
pal_wndproc old_edit_proc = nullptr;
bool classes_registered = false;

int ncolumns() { return int(dedit_columns().size()); }
int cur_obs() { return dedit_rowobs(dedit_curgridrow()); }
int cur_var() { return dedit_colvar(dedit_curcolumn()); }
// False on the blank rows below the data, where dedit_rowobs gives a number above ds_nobs().
bool cur_exists() { return cur_obs() >= 1 && cur_obs() <= ds_nobs(); }

// ---- Buttons and the current cell ------------------------------------------------------------

void update_buttons()
{
    dedit_state& s = dedit_st;
    const bool hasvar = cur_var() >= 1;
    // The order has to match BUTTON_TEXT and the cases in press(). dedit_navkey reads the
    // resulting button_enabled for the Ctrl shortcuts, so a stale entry would let a key act where
    // the button may not.
    const bool en[7] = {
        s.edit_mode,
        s.preserved,
        !s.subset && cur_exists() && hasvar,
        hasvar && dedit_curcolumn() > 1,
        dedit_colvar(dedit_curcolumn() + 1) >= 1,
        hasvar,
        s.edit_mode && cur_exists() && hasvar,
    };
    for (int i = 0; i < 7; ++i) {
        // Only a change reaches the window. This relies on create_windows setting each entry to 1
        // for a freshly created, enabled button; with another start value a button could keep the
        // wrong look.
        if (s.button_enabled[i] == en[i])
            continue;
        s.button_enabled[i] = en[i];
        if (s.buttons[i])
            pal_enablewindow(s.buttons[i], en[i]);
    }
}

void set_edittext(const std::string& text)
{
    dedit_state& s = dedit_st;
    if (!s.edit_window)
        return;
    pal_setwindowtext(s.edit_window, text.c_str());
    // The whole text is selected, so the first character typed replaces the cell's old content
    // instead of being added to it.
    if (s.edit_mode)
        pal_sendmessage(s.edit_window, EM_SETSEL, 0, -1);
}

// The strip above the grid: the current cell's label.
void paint_label()
{
    dedit_state& s = dedit_st;
    if (!s.frame)
        return;
    pal_draw_clear(s.frame);
    const pal_rect client = pal_getclientrect(s.frame);
    // One pixel less than the top of the grid in frame_layout (+ 17), so the shadow line at this
    // height lies just above the grid. Change both together.
    const int strip = s.button_height + s.font_height + 16;
    pal_draw_fill(s.frame, pal_rect{0, 0, client.right, strip}, FACE);
    pal_draw_line(s.frame, 0, strip, client.right, strip, SHADOW);
    if (s.cur_col >= 1 && s.cur_row >= 1)
        pal_draw_text(s.frame, s.char_width, s.button_height + 9, dedit_celllabel(), TEXT);
}

// Brings label, edit box, buttons and grid in line with the cursor. It has to run after the cursor
// or the data under it changed, or the box would still hold the previous cell's text. Without a
// current cell the box is emptied.
void show_current()
{
    dedit_state& s = dedit_st;
    paint_label();
    set_edittext(s.cur_col >= 1 && s.cur_row >= 1 ? dedit_celltext(cur_var(), cur_obs()) : std::string());
    update_buttons();
    s.prev_col = s.cur_col;
    s.prev_row = s.cur_row;
    dedit_paint();
}

void refresh_all(int mask)
{
    // dedit_refresh returns at once for a mask of 0, so widths, clamping and layout are done again
    // here. A caller can therefore pass 0 and still get a full repaint.
    dedit_refresh(mask);
    dedit_colwidths();
    dedit_clamp(0);
    dedit_layout(2);
    show_current();
}

// ---- Dialogs ---------------------------------------------------------------------------------

struct delete_args {
    bool full = true;  // "Zadelete"; a subset gets "Ftdelete"
};

// Ends with 1 for the variable, 2 for the observation, 4 for all observations with an equal value,
// and -1 for Cancel; press() decides by these numbers. At WM_INITDIALOG lp points to the
// delete_args on delete_dialog's stack.
pal_lresult delete_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_INITDIALOG) {
        const auto* a = reinterpret_cast<const delete_args*>(lp);
        const std::string name = dedit_colname(dedit_st.cur_col);
        char buf[200];
        std::snprintf(buf, sizeof buf, "Delete &variable %s", name.c_str());
        pal_setdlgitemtext(dlg, 1104, buf);
        std::snprintf(buf, sizeof buf, "Delete &observation %d", cur_obs());
        pal_setdlgitemtext(dlg, 1105, buf);
        if (a->full) {
            const int v = cur_var();
            const bool str = v >= 1 && ds_isstrtype(var_type(v));
            std::string shown = dedit_painttext(v, cur_obs());
            // Text of 10 or more characters is cut to 10 and gets dots. The closing quote is then
            // left out: a string "strawberry jam" in the variable food shows as food ==
            // "strawberry... with the opening quote alone.
            const bool cut = shown.size() >= 10;
            if (cut)
                shown = shown.substr(0, 10) + "...";
            const std::size_t b = shown.find_first_not_of(' ');
            const std::size_t e = shown.find_last_not_of(' ');
            shown = b == std::string::npos ? std::string() : shown.substr(b, e - b + 1);
            std::snprintf(buf, sizeof buf, "Delete &all %d obs. where %s == %s%s%s",
                          dedit_countequal(dedit_curcolumn(), cur_obs()), name.c_str(), str ? "\"" : "", shown.c_str(),
                          str && !cut ? "\"" : "");
            pal_setdlgitemtext(dlg, 1106, buf);
        }
        // Deleting the variable is the choice preset on opening, and r = 1 below is likewise what
        // OK gives when neither other button is checked.
        pal_senddlgitemmessage(dlg, 1104, BM_SETCHECK, 1, 0);
        return 1;
    }
    if (msg == WM_COMMAND) {
        const int id = int(pal_loword(wp));
        if (id == IDOK) {
            int r = 1;
            if (pal_senddlgitemmessage(dlg, 1105, BM_GETCHECK, 0, 0) == 1)
                r = 2;
            else if (pal_getdlgitem(dlg, 1106) && pal_senddlgitemmessage(dlg, 1106, BM_GETCHECK, 0, 0) == 1)
                r = 4;
            pal_enddialog(dlg, r);
            return 1;
        }
        if (id == IDCANCEL) {
            pal_enddialog(dlg, -1);
            return 1;
        }
    }
    return 0;
}

int delete_dialog()
{
    delete_args a;
    // Deleting by value is offered only when the editor shows the whole dataset. The same flag
    // picks the template name, the dialog's height and whether the third radio button is added.
    a.full = !dedit_st.subset;
    pal_dlgtemplate t;
    t.name = a.full ? "Zadelete" : "Ftdelete";
    t.title = "Zanto Editor Delete Options";
    t.w = 220;
    t.h = a.full ? 92 : 78;
    t.items.push_back({PAL_BUTTON, "Delete &variable", 1104, 10, 10, 200, 12, BS_AUTORADIOBUTTON | WS_GROUP, 0});
    t.items.push_back({PAL_BUTTON, "Delete &observation", 1105, 10, 26, 200, 12, BS_AUTORADIOBUTTON, 0});
    if (a.full)
        t.items.push_back({PAL_BUTTON, "Delete &all observations where", 1106, 10, 42, 200, 12, BS_AUTORADIOBUTTON, 0});
    t.items.push_back({PAL_BUTTON, "OK", IDOK, 110, t.h - 20, 50, 14, BS_PUSHBUTTON, 0});
    t.items.push_back({PAL_BUTTON, "Cancel", IDCANCEL, 165, t.h - 20, 50, 14, BS_DEFPUSHBUTTON, 0});
    // The address of the local a is passed as the dialog's parameter. It stays valid because this
    // function returns only once the dialog has given its result.
    return int(pal_dialogbox(t, dedit_st.frame, delete_proc, reinterpret_cast<pal_lparam>(&a)));
}

pal_lresult props_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam)
{
    dedit_state& s = dedit_st;
    if (msg == WM_INITDIALOG) {
        const int v = cur_var();
        pal_setdlgitemtext(dlg, 1030, dedit_colname(s.cur_col).c_str());
        char label[VAR_LABELMAX + 2] = "";
        if (v >= 1)
            var_getlabeln(v, label, sizeof label);
        pal_setdlgitemtext(dlg, 1031, label);
        pal_setdlgitemtext(dlg, 1032, v >= 1 ? ds_vartab.fmt[v - 1] : "");
        return 1;
    }
    if (msg == WM_COMMAND) {
        const int id = int(pal_loword(wp));
        if (id == IDOK) {
            auto get = [&](int item) {
                // Each field is cut to 80 characters. The texts go into dedit_st so that
                // properties() can still read them after the dialog has ended.
                std::string t = pal_getwindowtext(pal_getdlgitem(dlg, item));
                if (t.size() > 80)
                    t.resize(80);
                return t;
            };
            s.prop_name = get(1030);
            s.prop_label = get(1031);
            s.prop_format = get(1032);
            pal_enddialog(dlg, IDOK);
            return 1;
        }
        if (id == IDCANCEL) {
            pal_enddialog(dlg, -1);
            return 1;
        }
    }
    return 0;
}

void properties()
{
    dedit_state& s = dedit_st;
    pal_dlgtemplate t;
    t.name = "Editvars";
    t.title = "Variable Properties";
    t.w = 220;
    t.h = 90;
    t.items.push_back({"Static", "Name:", -1, 8, 10, 40, 10, 0, 0});
    t.items.push_back({PAL_EDIT, "", 1030, 50, 8, 160, 12, ES_AUTOHSCROLL | WS_TABSTOP, 0});
    t.items.push_back({"Static", "Label:", -1, 8, 26, 40, 10, 0, 0});
    t.items.push_back({PAL_EDIT, "", 1031, 50, 24, 160, 12, ES_AUTOHSCROLL | WS_TABSTOP, 0});
    t.items.push_back({"Static", "Format:", -1, 8, 42, 40, 10, 0, 0});
    t.items.push_back({PAL_EDIT, "", 1032, 50, 40, 160, 12, ES_AUTOHSCROLL | WS_TABSTOP, 0});
    t.items.push_back({PAL_BUTTON, "OK", IDOK, 110, 70, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0});
    t.items.push_back({PAL_BUTTON, "Cancel", IDCANCEL, 165, 70, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0});
    if (pal_dialogbox(t, s.frame, props_proc) != IDOK)
        return;
    const int col = dedit_curcolumn();
    // All three calls run even when the first changes nothing, and their redraw bits are joined.
    // They use the same column number, taken once the dialog is confirmed.
    int mask = dedit_renamevar(col, s.prop_name.c_str());
    mask |= dedit_labelvar(col, s.prop_label.c_str());
    mask |= dedit_formatvar(col, s.prop_format.c_str());
    if (mask)
        s.changed_since_preserve = true;
    refresh_all(mask);
}

pal_lresult exit_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam)
{
    if (msg == WM_INITDIALOG)
        return 1;
    if (msg == WM_COMMAND) {
        const int id = int(pal_loword(wp));
        if (id == IDYES || id == IDNO || id == IDCANCEL) {
            pal_enddialog(dlg, id);
            return 1;
        }
    }
    return 0;
}

// The exit question: 6 Accept Changes, 7 Discard Changes, 2 Don't Exit.
int exit_dialog()
{
    pal_dlgtemplate t;
    t.name = "EDITEXITDLG";
    t.title = "Exit Editor";
    t.w = 250;
    t.h = 100;
    t.items.push_back({"Static",
                       "Click Accept Changes to accept changes to data and exit editor.\n\nClick Discard "
                       "Changes to discard changes to data and exit editor.\n\nClick Don't Exit to continue "
                       "working in editor.",
                       -1, 40, 8, 200, 60, 0, 0});
    t.items.push_back({PAL_BUTTON, "&Accept Changes", IDYES, 10, 78, 70, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0});
    t.items.push_back({PAL_BUTTON, "&Discard Changes", IDNO, 90, 78, 70, 14, BS_PUSHBUTTON | WS_TABSTOP, 0});
    t.items.push_back({PAL_BUTTON, "Do&n't Exit", IDCANCEL, 170, 78, 70, 14, BS_PUSHBUTTON | WS_TABSTOP, 0});
    return int(pal_dialogbox(t, dedit_st.frame, exit_proc));
}

// ---- Buttons and commands --------------------------------------------------------------------

void press(int button)
{
    // Carries out one button, whether it came from a click, a menu item or a Ctrl key. A case that
    // breaks early, such as a refused Restore, still goes through the common layout and repaint at
    // the end; only an unknown number returns directly.
    dedit_state& s = dedit_st;
    switch (button) {
    case 0:
        // The restore point takes the cursor and scroll position along with the data. Both flags
        // change only when dedit_preserve returns 0; after that close_editor asks its question
        // only if something changed since.
        if (dedit_preserve(s.restore_point, s.cur_col, s.cur_row, s.left_col, s.top_row) == 0) {
            s.preserved = true;
            s.changed_since_preserve = false;
        }
        break;
    case 1: {
        // Any answer other than 0 leaves the data as it is.
        if (win_msgboxfor(3, s.frame, "Restore data as it was", "before the last Preserve?") != 0)
            break;
        const int mask = dedit_restore(s.restore_point, &s.cur_col, &s.cur_row, &s.left_col, &s.top_row);
        if (mask) {
            dedit_colwidths();
            dedit_layout(0);
        }
        dedit_refresh(mask);
        // Cleared after dedit_refresh, because that call sets the flag itself when the mask
        // contains cell, heading, observation or column bits. In the other order the restored data
        // would count as changed.
        s.changed_since_preserve = false;
        break;
    }
    case 2: {
        const bool changed = ds_obsarea.changed;
        dedit_refresh(dedit_sortvar(dedit_curcolumn()));
        ds_obsarea.changed = changed;  // sorting in the editor never marks the data changed
        break;
    }
    case 3:
    case 4: {
        std::vector<int>& cols = dedit_columns();
        const int c = dedit_curcolumn();
        if (c < 1 || c > int(cols.size()))
            break;
        // Variable and width are read before the erase, which shifts everything behind them. With
        // columns a b c d and the cursor on c, "<<" gives c a b d. The cursor keeps its screen
        // place, so it then stands on b.
        const int v = cols[std::size_t(c - 1)];
        std::uint8_t w = std::uint8_t(dedit_colwidth(c));
        cols.erase(cols.begin() + (c - 1));
        if (std::size_t(c - 1) < s.col_widths.size())
            s.col_widths.erase(s.col_widths.begin() + (c - 1));
        // Here just the column list changes. The variables themselves are reordered in
        // dedit_close, provided all_vars still holds.
        if (button == 3) {
            cols.insert(cols.begin(), v);
            s.col_widths.insert(s.col_widths.begin(), w);
        } else {
            cols.push_back(v);
            s.col_widths.push_back(w);
        }
        break;
    }
    case 5: {
        std::vector<int>& cols = dedit_columns();
        const int c = dedit_curcolumn();
        if (c < 1 || c > int(cols.size()))
            break;
        cols.erase(cols.begin() + (c - 1));
        // Hiding takes the column out of the list and leaves the data alone. With all_vars off,
        // dedit_close does not reorder the variables, since the list no longer covers them all.
        s.all_vars = false;
        dedit_colwidths();
        break;
    }
    case 6: {
        const int r = delete_dialog();
        // The mask stays 0 when the dialog was cancelled, and dedit_refresh then does nothing.
        int mask = 0;
        if (r == 1)
            mask = dedit_deletevar(dedit_curcolumn());
        else if (r == 2)
            mask = dedit_deleteobs(cur_obs());
        else if (r == 4)
            mask = dedit_deletewhere(dedit_curcolumn(), cur_obs(), dedit_celltext(cur_var(), cur_obs()).c_str());
        dedit_refresh(mask);
        break;
    }
    default: return;
    }
    // Columns may have been moved, hidden or deleted, so the widths come first, then the scroll
    // limits, then the layout built on both. Focus goes back to the frame, because a clicked
    // button would otherwise keep the keyboard.
    dedit_colwidths();
    dedit_clamp(0);
    dedit_layout(2);
    show_current();
    if (s.frame && pal_iswindow(s.frame))
        pal_setfocus(s.frame);
}

void copy()
{
    dedit_state& s = dedit_st;
    // A selected block wins over the edit box. Its bounds are grid columns and rows rather than
    // screen positions, so parts scrolled out of view are copied as well.
    if (dedit_sel.mode != 0) {
        dedit_copyblock(dedit_sel.lo_col, dedit_sel.lo_row, dedit_sel.hi_col, dedit_sel.hi_row);
        return;
    }
    const std::string text = pal_getwindowtext(s.edit_window);
    long a = 0, b = 0;
    const pal_lresult sel = pal_sendmessage(s.edit_window, EM_GETSEL, 0, 0);
    // EM_GETSEL returns the start of the selection in the low word and the end in the high word.
    // "price" with 1 and 3 copies "ri"; an empty selection copies the box's whole text.
    a = long(pal_loword(std::uintptr_t(sel)));
    b = long(pal_hiword(std::uintptr_t(sel)));
    if (b > a && std::size_t(b) <= text.size())
        clip_settext(text.substr(std::size_t(a), std::size_t(b - a)));
    else
        clip_settext(text);
}

void paste()
{
    dedit_state& s = dedit_st;
    if (dedit_sel.mode != 0) {
        win_msgboxfor(0, s.frame, "You cannot paste into a selection.", "Please click on the top left cell of",
                      "the area to which you wish to paste");
        return;
    }
    if (!s.edit_mode) {
        // The Browser refuses every cell: the back end's change flag is off.
        dedit_pasteblock(dedit_curcolumn(), dedit_curgridrow());
        return;
    }
    // A single cell goes into the edit box, not into the data. It is stored when Tab or Enter
    // commits the box, and Esc still discards it.
    if (sheet_iscell()) {
        std::string text;
        // An installed hook supplies the text in place of the clipboard. Without one, at most the
        // 128 bytes of buf are read.
        if (clip_hooks.get)
            clip_hooks.get(text);
        else if (dedit_clipopen(CLIP_TEXT)) {
            char buf[128];
            const std::size_t n = dedit_clipread(buf, sizeof buf);
            dedit_clipclose();
            text.assign(buf, n);
        }
        // Text copied from cells ends in \r\n, as dedit_blocktext writes it, and the box takes one
        // line. The length test comes after the stripping; text still longer than 79 characters
        // leaves the box as it was.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (int(text.size()) <= EDIT_LIMIT) {
            pal_setwindowtext(s.edit_window, text.c_str());
            pal_setfocus(s.edit_window);
        }
        return;
    }
    dedit_pasteblock(dedit_curcolumn(), dedit_curgridrow());
    // A pasted block can touch cells, names, observations and columns alike, so every redraw bit
    // is passed instead of working out which ones apply.
    refresh_all(DEDIT_REDRAW_CELLS | DEDIT_REDRAW_HEADINGS | DEDIT_REDRAW_OBS | DEDIT_REDRAW_COLUMNS);
}

// The Font item: the cell font, fixed-pitch screen fonts only.
void font_dialog()
{
    dedit_state& s = dedit_st;
    pal_choosefont cf;
    cf.owner = s.frame;
    cf.font = win_state.font_edit;
    cf.flags = CF_SCREENFONTS | CF_FIXEDPITCHONLY | CF_INITTOLOGFONTSTRUCT;
    // Cancelling keeps the old font. Otherwise the hook set in zanto_install_dataeditor measures
    // the new font and lays the editor out again.
    if (!pal_choosefontdlg(cf))
        return;
    win_state.font_edit = cf.font;
    if (win_hooks.dataeditor_applyfont)
        win_hooks.dataeditor_applyfont();
}

bool box_has_text()
{
    const dedit_state& s = dedit_st;
    return s.edit_window && !pal_getwindowtext(s.edit_window).empty();
}

bool clipboard_has_text() { return pal_isclipboardformatavailable(PAL_CF_TEXT); }

void command(unsigned id);

// The grid's context menu (right button): the cell under the mouse first
// becomes current when no block is selected.
void grid_menu(int x, int y)
{
    dedit_state& s = dedit_st;
    if (dedit_sel.mode == 0) {
        // Press and release are sent as a pair: click() takes the mouse capture on the press, and
        // without the release the grid would go on treating mouse moves as a drag.
        pal_sendmessage(s.grid_window, WM_LBUTTONDOWN, MK_LBUTTON, pal_makelparam(x, y));
        pal_sendmessage(s.grid_window, WM_LBUTTONUP, 0, pal_makelparam(x, y));
    }
    // Looked at again after the simulated click, because a click on the heading or on the numbers
    // selects a whole column or row and so changes the mode.
    const bool noblock = dedit_sel.mode == 0;
    const bool onvar = s.edit_mode && noblock && cur_exists() && cur_var() >= 1;
    auto grey = [](bool on) { return on ? MF_ENABLED : MF_GRAYED; };
    const pal_hmenu sub = pal_createpopupmenu();
    pal_appendmenu(sub, MF_STRING | grey(onvar), CMD_PROPERTIES, "&Properties");
    pal_appendmenu(sub, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(sub, MF_STRING | grey(onvar), 2, "&Sort");
    pal_appendmenu(sub, MF_STRING | grey(onvar), 5, "&Hide");
    pal_appendmenu(sub, MF_STRING | grey(onvar), 6, "&Delete...");
    const pal_hmenu m = pal_createpopupmenu();
    pal_appendmenu(m, MF_STRING | grey(!noblock || box_has_text()), CMD_COPY, "&Copy");
    pal_appendmenu(m, MF_STRING | grey(s.edit_mode && noblock && !s.subset && clipboard_has_text()), CMD_PASTE,
                   "&Paste");
    pal_appendmenu(m, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(m, MF_POPUP, sub, "&Variable");
    pal_appendmenu(m, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(m, MF_STRING, SC_FONT, "&Font...");
    const pal_point at = pal_clienttoscreen(s.grid_window, {x, y});
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND. 0 means
    // that nothing was chosen, so it must not reach command(), where 0 is the Preserve button.
    const int id = pal_trackpopupmenu(m, TPM_RIGHTALIGN | TPM_RETURNCMD, at.x, at.y, s.frame);
    pal_destroymenu(m);
    if (id)
        command(unsigned(id));
}

// The cell box's context menu; the box carries out its own items.
void edit_menu(int x, int y)
{
    dedit_state& s = dedit_st;
    const pal_lresult sel = pal_sendmessage(s.edit_window, EM_GETSEL, 0, 0);
    // Start and end of the selection are equal when nothing is selected, which greys Cut, Copy and
    // Clear.
    const bool selected = pal_loword(std::uintptr_t(sel)) != pal_hiword(std::uintptr_t(sel));
    auto grey = [](bool on) { return on ? MF_ENABLED : MF_GRAYED; };
    const pal_hmenu m = pal_createpopupmenu();
    pal_appendmenu(m, MF_STRING | grey(selected), 166, "Cu&t\tCtrl+X");
    pal_appendmenu(m, MF_STRING | grey(selected), CMD_COPY, "&Copy\tCtrl+C");
    pal_appendmenu(m, MF_STRING | grey(s.edit_mode && clipboard_has_text()), CMD_PASTE, "&Paste\tCtrl+V");
    pal_appendmenu(m, MF_STRING | grey(selected), 103, "Cle&ar\tDel");
    pal_appendmenu(m, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(m, MF_STRING, 102, "Select A&ll\tCtrl+A");
    pal_appendmenu(m, MF_STRING, SC_FONT, "&Font...");
    const pal_point at = pal_clienttoscreen(s.edit_window, {x, y});
    const int id = pal_trackpopupmenu(m, TPM_RIGHTALIGN | TPM_RETURNCMD, at.x, at.y, s.edit_window);
    pal_destroymenu(m);
    // The items go to the box as messages and not through command(), where CMD_COPY would copy a
    // selected block of cells and CMD_PASTE could write into the grid.
    switch (id) {
    case 166: pal_sendmessage(s.edit_window, WM_CUT); break;
    case CMD_COPY: pal_sendmessage(s.edit_window, WM_COPY); break;
    case CMD_PASTE: pal_sendmessage(s.edit_window, WM_PASTE); break;
    case 103: pal_sendmessage(s.edit_window, WM_CLEAR); break;
    case 102: pal_sendmessage(s.edit_window, EM_SETSEL, 0, -1); break;
    case SC_FONT: font_dialog(); break;
    default: break;
    }
}

void command(unsigned id)
{
    switch (id) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: press(int(id)); break;
    case CMD_COPY: copy(); break;
    case CMD_PASTE: paste(); break;
    case CMD_PROPERTIES: properties(); break;
    case SC_FONT: font_dialog(); break;
    default: break;
    }
}

// ---- The edit box ----------------------------------------------------------------------------

void commit_edit(unsigned key)
{
    // Stores the box's text in the current cell and then moves on. Text over 79 characters is cut.
    // The old text is fetched before dedit_editcell, which takes both old and new.
    dedit_state& s = dedit_st;
    std::string text = pal_getwindowtext(s.edit_window);
    if (text.size() > std::size_t(EDIT_LIMIT))
        text.resize(EDIT_LIMIT);
    const std::string old = dedit_celltext(cur_var(), cur_obs());
    const int mask = dedit_editcell(dedit_curcolumn(), cur_obs(), old.c_str(), text.c_str());
    if (mask)
        dedit_layout(0);
    dedit_refresh(mask);
    dedit_colwidths();
    pal_setfocus(s.frame);
    // The key is played again to the frame, where dedit_navkey moves the cursor: Tab to the right,
    // Enter down. This has to follow the edit, because the move changes which cell is current.
    pal_sendmessage(s.frame, WM_KEYDOWN, key, 0);
}

pal_lresult edit_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_KEYDOWN) {
        if (wp == VK_TAB || wp == VK_RETURN) {
            // In the Browser, Tab and Enter are swallowed without storing anything.
            if (dedit_st.edit_mode)
                commit_edit(unsigned(wp));
            return 0;
        }
        if (wp == VK_ESCAPE) {
            // Esc reloads the box from the cell, which throws away what was typed, and gives the
            // keyboard back to the grid's navigation.
            show_current();
            pal_setfocus(dedit_st.frame);
            return 0;
        }
    }
    // The same three keys also arrive as characters after their key-down was handled. They are
    // dropped here so that the box does not act on them a second time.
    if (msg == WM_CHAR && (wp == '\t' || wp == '\r' || wp == 27))
        return 0;
    if (msg == WM_RBUTTONUP) {
        edit_menu(pal_xparam(lp), pal_yparam(lp));
        return 0;
    }
    return pal_callwindowproc(old_edit_proc, h, msg, wp, lp);
}

// ---- The grid --------------------------------------------------------------------------------

// The visible column and row under a point of the grid (0 outside).
void hit(int x, int y, int* vcol, int* vrow)
{
    const dedit_state& s = dedit_st;
    *vcol = 0;
    *vrow = 0;
    // The strip of observation numbers counts as column 1, so a click there still gives a current
    // cell.
    if (x < s.col_edge[1])
        *vcol = 1;
    for (int k = 1; k <= s.visible_cols; ++k)
        if (x >= s.col_edge[k] && x < s.col_edge[k + 1])
            *vcol = k;
    // Row 0 is the heading. With a pitch of 25, y = 60 gives row 2, while y = 10 gives 0 and is
    // raised to 1. Below the last visible row vrow stays 0.
    const int r = y / s.row_pitch;
    if (r <= s.visible_rows)
        *vrow = std::max(1, r);
}

void select_to(int vcol, int vrow)
{
    dedit_selection& sel = dedit_sel;
    const dedit_state& s = dedit_st;
    // Screen positions become grid columns and rows here, so a selection keeps its data while the
    // grid scrolls under the mouse.
    const int col = s.left_col + vcol - 1, row = s.top_row + vrow - 1;
    if (sel.mode == 2) {
        sel.lo_col = std::min(sel.anchor_col, col);
        sel.hi_col = std::max(sel.anchor_col, col);
    } else if (sel.mode == 3) {
        sel.lo_row = std::min(sel.anchor_row, row);
        sel.hi_row = std::max(sel.anchor_row, row);
    } else if (sel.mode == 1 || col != sel.anchor_col || row != sel.anchor_row) {
        sel.mode = 1;
        sel.lo_col = std::min(sel.anchor_col, col);
        sel.hi_col = std::max(sel.anchor_col, col);
        sel.lo_row = std::min(sel.anchor_row, row);
        sel.hi_row = std::max(sel.anchor_row, row);
    }
    sel.corner_col = col;
    sel.corner_row = row;
}

void click(int x, int y, bool dbl)
{
    dedit_state& s = dedit_st;
    dedit_selection& sel = dedit_sel;
    sel.mode = 0;
    int vcol, vrow;
    hit(x, y, &vcol, &vrow);
    if (vcol == 0 || vrow == 0)
        return;
    s.cur_col = vcol;
    s.cur_row = vrow;
    const int col = dedit_curcolumn(), row = dedit_curgridrow();
    // The heading is tested first, so the corner where it meets the numbers selects a column.
    // hi_row covers every row shown by the subset, including those out of view.
    if (y < s.row_pitch) {  // the heading row: whole columns
        sel.mode = 2;
        sel.lo_col = sel.hi_col = col;
        sel.lo_row = 1;
        sel.hi_row = s.subset_rows;
    } else if (x < s.col_edge[1]) {  // the numbers: whole rows
        sel.mode = 3;
        sel.lo_row = sel.hi_row = row;
        sel.lo_col = 1;
        sel.hi_col = ncolumns();
    }
    sel.anchor_col = sel.corner_col = col;
    sel.anchor_row = sel.corner_row = row;
    show_current();
    // A double click opens the properties and takes no capture. After a single press the capture
    // is what makes grid_proc treat mouse moves as a drag, until WM_LBUTTONUP releases it.
    if (dbl)
        properties();
    else
        pal_setcapture(s.grid_window);
}

void drag_tick(pal_hwnd h, unsigned, std::uintptr_t, std::uint32_t);

void drag(int x, int y)
{
    dedit_state& s = dedit_st;
    dedit_selection& sel = dedit_sel;
    const pal_rect r = pal_getclientrect(s.grid_window);
    const bool outside = x >= r.right || y >= r.bottom || x < s.col_edge[1] || y < s.row_pitch;
    if (outside) {
        // The largest overshoot over the four sides sets the pace of scrolling: 60 pixels below
        // the grid gives a tick of 25, 20 pixels one of 300.
        const int far = std::max({x - r.right, y - r.bottom, s.col_edge[1] - x, s.row_pitch - y});
        pal_settimer(s.grid_window, 4, far > 50 ? 25 : 300, drag_tick);
        sel.timer_running = true;
    } else if (sel.timer_running) {
        pal_killtimer(s.grid_window, 4);
        sel.timer_running = false;
    }
    int vcol, vrow;
    // The point is first pulled back into the grid, so a mouse outside it selects up to the edge
    // cell. y stops at row_pitch, which keeps the heading out.
    hit(std::clamp(x, 0, std::max(0, r.right - 1)), std::clamp(y, s.row_pitch, std::max(s.row_pitch, r.bottom - 1)),
        &vcol, &vrow);
    // Even a point inside the grid can miss the cells, in the space right of the last column or
    // below the last row. The last visible one is then taken.
    if (vcol == 0)
        vcol = s.visible_cols;
    if (vrow == 0)
        vrow = s.visible_rows;
    select_to(vcol, vrow);
    dedit_paint();
}

// The last mouse position of a drag, kept because a timer tick carries none. With the mouse held
// still outside the grid, drag_tick uses it to go on scrolling.
int last_x = 0, last_y = 0;

void drag_tick(pal_hwnd, unsigned, std::uintptr_t, std::uint32_t)
{
    dedit_state& s = dedit_st;
    const pal_rect r = pal_getclientrect(s.grid_window);
    // A selection of whole rows scrolls only up and down, one of whole columns only sideways, and
    // a block in both directions.
    if (dedit_sel.mode != 3) {
        if (last_x >= r.right)
            ++s.left_col;
        else if (last_x < s.col_edge[1])
            --s.left_col;
    }
    if (dedit_sel.mode != 2) {
        if (last_y >= r.bottom)
            ++s.top_row;
        else if (last_y < s.row_pitch)
            --s.top_row;
    }
    // The scroll position is limited and the edges are recomputed before drag() maps the same
    // mouse point again. That way a tick extends the selection to the column or row that has just
    // come into view.
    dedit_clamp(0);
    dedit_layout(0);
    drag(last_x, last_y);
}

pal_lresult grid_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    dedit_state& s = dedit_st;
    switch (msg) {
    case WM_PAINT: dedit_paint(); return 0;
    // Reports the background as done, since dedit_paint fills the whole grid itself.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
        s.client_width = int(pal_loword(std::uintptr_t(lp)));
        s.client_height = int(pal_hiword(std::uintptr_t(lp)));
        dedit_layout(2);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: click(pal_xparam(lp), pal_yparam(lp), msg == WM_LBUTTONDBLCLK); return 0;
    case WM_MOUSEMOVE:
        // Mouse moves count only while the grid holds the capture that click() took.
        if (pal_getcapture() == h) {
            last_x = pal_xparam(lp);
            last_y = pal_yparam(lp);
            drag(last_x, last_y);
        }
        return 0;
    case WM_LBUTTONUP:
        if (dedit_sel.timer_running)
            pal_killtimer(h, 4);
        dedit_sel.timer_running = false;
        if (pal_getcapture() == h)
            pal_releasecapture();
        return 0;
    case WM_RBUTTONUP: grid_menu(pal_xparam(lp), pal_yparam(lp)); return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
        // The high word is sign-extended, so a negative thumb position stays negative and is then
        // limited by the clamping instead of turning into a large number.
        dedit_scroll(msg == WM_VSCROLL ? 1 : 0, int(pal_loword(wp)), int(std::int16_t(pal_hiword(wp))));
        show_current();
        return 0;
    // The grid handles no keys or commands of its own. They go to the frame, which keeps the
    // shortcuts and the clipboard in one place whichever window has the focus.
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_COMMAND:
    case WM_COPY:
    case WM_PASTE: return pal_sendmessage(s.frame, msg, wp, lp);
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

// ---- The frame -------------------------------------------------------------------------------

void frame_layout()
{
    dedit_state& s = dedit_st;
    const pal_rect c = pal_getclientrect(s.frame);
    for (int i = 0; i < 7; ++i)
        if (s.buttons[i])
            pal_movewindow(s.buttons[i], i * s.button_width + BUTTON_GROUP[i] * 10 + 3, 3, s.button_width,
                           s.button_height);
    // The box starts at label_width, 36 characters from the left, and takes the rest of the strip.
    // Its width is kept at 1 or more for a frame narrower than the label.
    if (s.edit_window)
        pal_movewindow(s.edit_window, s.label_width, s.button_height + 5, std::max(1, c.right - 36 * s.char_width - 1),
                       s.font_height + 8);
    const int top = s.button_height + s.font_height + 17;
    if (s.grid_window)
        pal_movewindow(s.grid_window, 0, top, c.right, std::max(0, c.bottom - top));
    paint_label();
}

bool close_editor()
{
    dedit_state& s = dedit_st;
    // The question comes only when a restore point exists and something changed since; otherwise
    // the window closes at once.
    if (s.preserved && s.changed_since_preserve) {
        const int r = exit_dialog();
        if (r == IDCANCEL)
            return false;
        if (r == IDNO) {
            // dedit_restore also hands back the cursor and scroll position. They go into locals
            // here, because the window is about to be destroyed.
            int cc, cr, lc, tr;
            dedit_restore(s.restore_point, &cc, &cr, &lc, &tr);
        }
    }
    // Destroying the frame leads to WM_DESTROY, which clears running. That ends the loop in
    // dedit_run, and dedit_close follows there.
    pal_destroywindow(s.frame);
    return true;
}

pal_lresult frame_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    dedit_state& s = dedit_st;
    switch (msg) {
    case WM_SIZE:
        // A WM_SIZE that arrives while the frame is still being created finds s.frame not yet set
        // and is skipped. create_windows calls frame_layout itself once the child windows exist.
        if (s.frame == h)
            frame_layout();
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_COMMAND: {
        const unsigned id = pal_loword(wp);
        const auto from = pal_hwnd(lp);
        if (from != 0 && from == s.edit_window)
            return 0;  // the edit box's notifications
        command(id);
        return 0;
    }
    case WM_COPY: copy(); return 0;
    case WM_PASTE: paste(); return 0;
    case WM_INITMENUPOPUP:
        // The main window's Edit menu, forwarded by the frame while the
        // editor is the top window: Copy and Paste from the editor's state.
        if (pal_hmenu(wp) == wmenu_state.edit && wmenu_state.edit) {
            const bool noblock = dedit_sel.mode == 0;
            auto state = [](bool on) { return MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED); };
            pal_enablemenuitem(wmenu_state.edit, CMD_COPY, state(!noblock || box_has_text()));
            pal_enablemenuitem(wmenu_state.edit, CMD_PASTE, state(s.edit_mode && noblock && clipboard_has_text()));
            return 0;
        }
        return pal_defwindowproc(h, msg, wp, lp);
    case WM_KEYUP:
        if (wp == VK_SHIFT)
            s.shift_down = false;
        if (wp == VK_CONTROL)
            s.ctrl_down = false;
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_SHIFT || wp == VK_CONTROL) {
            dedit_navkey(unsigned(wp), press);
            return 0;
        }
        // Handled before dedit_navkey, which clears the selection mode for keys it does not know
        // as shortcuts. Ctrl+C would then copy the edit box instead of the selected block.
        if (s.ctrl_down && (wp == 'C' || wp == 'V')) {
            if (wp == 'C')
                copy();
            else
                paste();
            return 0;
        }
        if (dedit_navkey(unsigned(wp), press)) {
            show_current();
            return 0;
        }
        // A key that navigation does not use goes on to the edit box, with the focus moved first
        // so that the keys after it arrive there directly.
        if (s.edit_mode && s.edit_window && wp != VK_ESCAPE) {
            pal_setfocus(s.edit_window);
            return pal_sendmessage(s.edit_window, msg, wp, lp);
        }
        return 0;
    case WM_CHAR:
        // Typing on the grid starts editing: the box gets the focus and this character. As
        // show_current left the text selected, the character replaces it. Control characters below
        // 32 are ignored.
        if (s.edit_mode && s.edit_window && wp >= 32) {
            pal_setfocus(s.edit_window);
            return pal_sendmessage(s.edit_window, msg, wp, lp);
        }
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return win_framesyskey(h, msg, wp, lp);
    case WM_SYSCOMMAND:
        // The low four bits of a WM_SYSCOMMAND id are used by the system, so they are masked off
        // before the comparison.
        if ((wp & 0xFFF0u) == SC_FONT) {
            font_dialog();
            return 0;
        }
        return pal_defwindowproc(h, msg, wp, lp);
    case WM_CLOSE: close_editor(); return 0;
    case WM_DESTROY: {
        // The placement is stored relative to the desk window, and has to be read while the frame
        // still exists. A frame at 150 on a desk at 100 is stored as 50.
        const pal_rect r = pal_getwindowrect(h);
        const pal_rect d = win_state.desk ? pal_getwindowrect(win_state.desk) : pal_rect{};
        win_setplacement(WPL_DATAEDITOR, 0, r.left - d.left, r.top - d.top, r.width(), r.height());
        // With the handles at 0, later calls to dedit_paint, set_edittext and the hooks return
        // without touching a destroyed window.
        s.frame = s.grid_window = s.edit_window = 0;
        for (pal_hwnd& b : s.buttons)
            b = 0;
        dedit_sel.running = false;
        return 0;
    }
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

void register_classes()
{
    if (classes_registered)
        return;
    pal_wndclass f;
    f.name = WCLASS_DATAEDITOR;
    f.proc = frame_proc;
    f.cursor = "arrow";
    pal_registerclass(f);
    pal_wndclass g;
    g.name = GRID_CLASS;
    g.proc = grid_proc;
    // Without CS_DBLCLKS the second press would arrive as another WM_LBUTTONDOWN, and a double
    // click would not open the properties.
    g.style = CS_DBLCLKS;
    g.extra = 4;
    g.cursor = "arrow";
    pal_registerclass(g);
    classes_registered = true;
}

void unregister_classes()
{
    pal_unregisterclass(GRID_CLASS);
    pal_unregisterclass(WCLASS_DATAEDITOR);
    classes_registered = false;
}

void create_windows()
{
    dedit_state& s = dedit_st;
    // The font is measured first, because row height, column edges and the label's width are all
    // computed from these two numbers.
    const pal_textmetric tm = pal_fontmetrics(win_state.font_edit);
    s.font_height = tm.height;
    s.char_width = tm.avecharwidth;
    s.button_height = 20;
    s.button_width = 60;
    int shown = 0, x = 0, y = 0, w = 0, hgt = 0;
    win_getplacement(WPL_DATAEDITOR, &shown, &x, &y, &w, &hgt);
    // A stored size below 200 by 150, including the zeros when none was filled in, is replaced by
    // 640 by 400. The position is used as it is.
    if (w < 200 || hgt < 150) {
        w = 640;
        hgt = 400;
    }
    s.frame = pal_createwindow(0, WCLASS_DATAEDITOR, s.edit_mode ? "Zanto Editor" : "Zanto Browser",
                               WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, x, y, w, hgt,
                               win_state.desk, 0);
    // Closing is the only way out of the editor: a view shows this window
    // a close box (the session's own windows have none).
    pal_setprop(s.frame, "closebox", 1);
    const pal_hmenu sys = pal_getsystemmenu(s.frame, false);
    pal_appendmenu(sys, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(sys, MF_STRING, SC_FONT, "&Font...");
    for (int i = 0; i < 7; ++i) {
        s.buttons[i] = pal_createwindow(0, PAL_BUTTON, BUTTON_TEXT[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0,
                                        s.button_width, s.button_height, s.frame, std::uint32_t(i));
        // Matches the enabled state of a new button, so that the first update_buttons sees a
        // difference for those to be disabled.
        s.button_enabled[i] = 1;
    }
    s.edit_window = pal_createwindow(WS_EX_CLIENTEDGE, PAL_RICHEDIT, "",
                                     WS_CHILD | WS_VISIBLE | WS_BORDER | ES_NOHIDESEL | ES_AUTOHSCROLL, 0, 0, 10, 10,
                                     s.frame, EDIT_ID);
    pal_sendmessage(s.edit_window, EM_LIMITTEXT, EDIT_LIMIT, 0);
    old_edit_proc = pal_subclass(s.edit_window, edit_proc);
    s.grid_window = pal_createwindow(0, GRID_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, s.frame, GRID_ID);
    // Laid out twice: the first pass yields label_width, which frame_layout needs to place the box
    // and the grid. Only then is the grid's real size known, and the second pass counts visible
    // rows and columns from it.
    dedit_layout(0);
    frame_layout();
    const pal_rect gr = pal_getclientrect(s.grid_window);
    s.client_width = gr.right;
    s.client_height = gr.bottom;
    dedit_layout(0);
    pal_showwindow(s.frame, SW_SHOW);
}

}  // namespace

// ---- Painting --------------------------------------------------------------------------------

void dedit_paint()
{
    dedit_state& s = dedit_st;
    const pal_hwnd g = s.grid_window;
    if (!g || !pal_iswindow(g))
        return;
    const dedit_selection& sel = dedit_sel;
    // The scroll bars' positions and ranges, for the views that draw them.
    pal_setprop(g, "vpos", s.vscroll_pos);
    pal_setprop(g, "vmax", s.vscroll_range);
    pal_setprop(g, "hpos", s.left_col);
    pal_setprop(g, "hmax", std::max(1, ncolumns()));
    pal_draw_clear(g);
    const int W = s.client_width, H = s.client_height, P = s.row_pitch;
    // Later fills cover earlier ones: the white cell area, then the grey strip of numbers, then
    // the grey heading across the full width.
    pal_draw_fill(g, pal_rect{s.col_edge[1], P, W, H}, WINDOW);
    pal_draw_fill(g, pal_rect{0, 0, s.col_edge[1], H}, FACE);
    pal_draw_fill(g, pal_rect{0, 0, W, P}, FACE);
    for (int r = 1; r <= s.visible_rows; ++r) {
        const int y = r * P;
        pal_draw_line(g, 0, y + P - 1, W, y + P - 1, SHADOW);
        pal_draw_line(g, 0, y, s.col_edge[1], y, LIGHT);
        const int obs = dedit_rowobs(s.top_row + r - 1);
        if (obs >= 1 && obs <= ds_nobs()) {
            char buf[32];
            std::snprintf(buf, sizeof buf, " %d", obs);
            const int len = int(std::strlen(buf));
            // Right-aligned to the ninth character of the 10-character strip: " 12" is 3 long and
            // starts at character 6.
            pal_draw_text(g, (9 - len) * s.char_width, y + s.text_offset, buf, TEXT);
        }
    }
    for (int k = 1; k <= s.visible_cols; ++k) {
        const int x0 = s.col_edge[k], x1 = s.col_edge[k + 1];
        pal_draw_line(g, x0, 0, x0, P, LIGHT);
        pal_draw_line(g, x1 - 1, 0, x1 - 1, H, SHADOW);
        std::string name = dedit_colname(k);
        const int col = s.left_col + k - 1;
        // Takes off the 2 characters of margin that dedit_colwidths added, so a name is cut before
        // it touches the column's edges. What is left is centred.
        const int room = std::max(0, dedit_colwidth(col) - 2);
        if (int(name.size()) > room)
            name.resize(std::size_t(room));
        const int tx = x0 + (x1 - x0 - int(name.size()) * s.char_width) / 2;
        pal_draw_text(g, tx, s.text_offset, name, TEXT);
        const int v = dedit_colvar(col);
        for (int r = 1; r <= s.visible_rows; ++r) {
            const int row = s.top_row + r - 1;
            // The selection is compared in grid columns and rows, the cursor in screen positions.
            // Hence the block moves with the data on scrolling, while the cursor depends on
            // dedit_layout to follow.
            const bool selected =
                sel.mode != 0 && col >= sel.lo_col && col <= sel.hi_col && row >= sel.lo_row && row <= sel.hi_row;
            const bool current = k == s.cur_col && r == s.cur_row;
            const pal_rect cell{x0, r * P, x1 - 1, r * P + P - 1};
            if (selected || current)
                pal_draw_fill(g, cell, SELBACK);
            const std::string text = dedit_painttext(v, dedit_rowobs(row));
            if (text.empty())
                continue;
            // Right-aligned with one character free at the edge: with the edge at 200, 8-pixel
            // characters and 5 letters, the text starts at 200 - 8 - 40 = 152.
            const int tx2 = x1 - s.char_width - int(text.size()) * s.char_width;
            pal_draw_text(g, tx2, r * P + s.text_offset, text, selected || current ? SELTEXT : TEXT, &cell);
        }
    }
}

// ---- The editor's life -----------------------------------------------------------------------

int dedit_run(int mode, bool show_labels)
{
    // Opening comes first because it can fail, for instance when no observation is selected.
    // Returning here leaves toolbar, menus and command window untouched.
    if (int rc = dedit_open(mode, show_labels))
        return rc;
    dedit_state& s = dedit_st;
    // What is disabled from here on is undone after the loop. A new early return in between would
    // leave the main window locked.
    win_tbenable(11, false);            // Break
    win_tbenable(3, false);             // Log
    win_tbenable(mode ? 9 : 8, false);  // the other mode's button
    win_enablemenus(false);
    win_tbbusy();
    // The old value is saved and put back at the end, not reset to 0, in case another modal state
    // was already in force.
    const int modal = win_modalstate;
    win_modalstate = 1;
    register_classes();
    const pal_hwnd cmd = cmdw_frame();
    const bool cmd_shown = cmd && pal_iswindowvisible(cmd);
    if (cmd_shown)
        pal_showwindow(cmd, SW_HIDE);
    create_windows();
    // Taken once the windows exist, since press() ends by repainting and setting the focus.
    // Without observations no automatic restore point is made.
    if (s.edit_mode && win_state.edit_preserve && ds_nobs() > 0)
        press(0);
    show_current();
    pal_bringwindowtotop(s.frame);
    pal_setfocus(s.frame);
    dedit_sel.running = true;
    while (dedit_sel.running) {
        pal_msg m;
        if (pal_peekmessage(m, 0, PM_REMOVE)) {
            // WM_QUIT is taken from the queue but not dispatched, so it does not end this loop.
            if (m.message != WM_QUIT)
                con_dispatchmsg(m);
        } else {
            pal_pump(-1);
        }
        // A second way out, for a frame that is gone although WM_DESTROY has not cleared running.
        if (s.frame && !pal_iswindow(s.frame))
            dedit_sel.running = false;
    }
    // Runs after the window is gone but while the dataset still holds the subset's two variables,
    // which dedit_close removes. The classes can be unregistered now that no window uses them.
    dedit_close();
    unregister_classes();
    // Shown again only if it was visible before and still exists.
    if (cmd_shown && pal_iswindow(cmd))
        pal_showwindow(cmd, SW_SHOW);
    win_enablemenus(true);
    win_modalstate = modal;
    win_tbidle();
    if (win_state.frame)
        pal_setfocus(win_state.frame);
    win_tbenable(11, true);
    win_tbenable(3, true);
    win_tbenable(mode ? 9 : 8, true);
    return 0;
}

void zanto_install_dataeditor()
{
    // The hooks capture nothing and read dedit_st when called, so they can be installed once,
    // before an editor is open. This one is true only while the window is open in browse mode.
    menu_hooks.dataeditor_browsing = [] { return dedit_st.frame != 0 && !dedit_st.edit_mode; };
    win_hooks.dataeditor_applyfont = [] {
        dedit_state& s = dedit_st;
        if (!s.frame)
            return;
        const pal_textmetric tm = pal_fontmetrics(win_state.font_edit);
        s.font_height = tm.height;
        s.char_width = tm.avecharwidth;
        // The layout comes before frame_layout, which places the edit box by the label_width
        // computed from the new character width. how 2 keeps the cursor on its cell although the
        // number of visible rows may change.
        dedit_layout(2);
        frame_layout();
        show_current();
    };
    win_hooks.dataeditor_move = [] {
        dedit_state& s = dedit_st;
        if (!s.frame)
            return;
        int shown = 0, x = 0, y = 0, w = 0, h = 0;
        win_getplacement(WPL_DATAEDITOR, &shown, &x, &y, &w, &h);
        // A placement without a positive width and height is ignored, so the window stays where it
        // is.
        if (w > 0 && h > 0)
            pal_movewindow(s.frame, x, y, w, h);
    };
}
