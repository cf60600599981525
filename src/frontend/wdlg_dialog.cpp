// `window dialog` (also `wdlg`) and `window dialog update` (`wdupdate`): the
// programmable dialog.  The controls declared by `window control` are made on
// a dialog window of class "ZaDialog" on the desk, each bound to a global
// macro: the dialog shows the macros' values and writes what the user types
// or chooses back at once.  A button runs the command line held in its macro;
// a return code from 3000 to 3099 closes the dialog and becomes the result of
// `window dialog`, which runs its own message loop meanwhile (modal state 2).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wdlg.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

wdlg_state_t& S = wdlg_state;

constexpr const char* WDLG_CLASS = "ZaDialog";
constexpr int FRAME_ID = 300;         // identifier of a control's frame or backing static: 300 + index
constexpr unsigned CODE_NEWTEXT = 5;  // a combo field reports a new text

// The procedures the control procedures replace, one per control class.
pal_wndproc orig_button = nullptr, orig_edit = nullptr, orig_combo = nullptr;

pal_lresult dialog_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp);

int count() { return static_cast<int>(S.table.size()); }

bool valid(int i) { return i >= 0 && i < count(); }

// Units to pixels: v x base / div, truncated, within pal's 16-bit coordinates.
int to_pixels(int v, int base, int div)
{
    const long long p = static_cast<long long>(v) * base / div;
    return static_cast<int>(std::clamp<long long>(p, -32768, 32767));
}

std::string macro_value(const std::string& name, std::size_t max = WDLG_VALUELEN)
{
    if (name.empty())
        return {};
    std::string buf(max + 1, '\0');
    mac_getn(name.c_str(), buf.data(), buf.size());
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

pal_hwnd window_of(int i) { return valid(i) && i < static_cast<int>(S.windows.size()) ? S.windows[i] : 0; }

// The frame statics draw their frame: black, grey or white.
void draw_frame(pal_hwnd st, unsigned style)
{
    const std::uint32_t colour = style == WDLG_SS_BLACKFRAME  ? 0x000000u
                                 : style == WDLG_SS_GRAYFRAME ? 0x808080u
                                                              : 0xFFFFFFu;
    pal_draw_clear(st);
    pal_draw_frame(st, pal_getclientrect(st), colour);
}

bool is_frame(unsigned style)
{
    return style == WDLG_SS_BLACKFRAME || style == WDLG_SS_GRAYFRAME || style == WDLG_SS_WHITEFRAME;
}

pal_hwnd make_static(const std::string& text, unsigned style, int x, int y, int w, int h, int id)
{
    const pal_hwnd st = pal_createwindow(0, PAL_STATIC, text.c_str(), style | WS_CHILD | WS_VISIBLE, x, y, w, h,
                                         S.dialog, static_cast<std::uint32_t>(id));
    if (st && is_frame(style))
        draw_frame(st, style);
    return st;
}

// ---- Values of the controls ----------------------------------------------------------------------

// The control's window text becomes its macro's value.
void storetext(int i)
{
    const pal_hwnd w = window_of(i);
    if (!w)
        return;
    std::string text = pal_getwindowtext(w);
    if (text.size() > WDLG_VALUELEN - 1)
        text.resize(WDLG_VALUELEN - 1);
    mac_set(S.table[i].macro.c_str(), text.c_str());
}

// A check box counts as checked when its macro's first character is there
// and is not "0"; a click turns the box over.  The macro says "1" or "0".
void check(int i, bool init)
{
    const pal_hwnd w = window_of(i);
    if (!w)
        return;
    bool on;
    if (init) {
        const std::string v = macro_value(S.table[i].macro, 1);
        on = !v.empty() && v[0] != '0';
    } else {
        on = pal_sendmessage(w, BM_GETCHECK) != BST_CHECKED;
    }
    pal_sendmessage(w, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
    mac_set(S.table[i].macro.c_str(), on ? "1" : "0");
}

// The first and last control of the radio group that holds control i.
int group_first(int i)
{
    int b = i;
    while (b > 0 && S.table[b].kind != WDK_RADBEGIN && wdlg_isradio(S.table[b - 1].kind) &&
           S.table[b - 1].kind != WDK_RADEND)
        --b;
    return b;
}
int group_last(int i)
{
    int e = i;
    while (e + 1 < count() && S.table[e].kind != WDK_RADEND && wdlg_isradio(S.table[e + 1].kind) &&
           S.table[e + 1].kind != WDK_RADBEGIN)
        ++e;
    return e;
}

void select_radio(int first, int last, int chosen)
{
    for (int k = first; k <= last; ++k)
        if (const pal_hwnd w = window_of(k))
            pal_sendmessage(w, BM_SETCHECK, k == chosen ? BST_CHECKED : BST_UNCHECKED);
}

// A radio group's value is the 1-based place of its selected button; the
// macro named by the group's last button holds it.  Empty or not a number
// counts as 1, and the value is held within the group.
void radio_init(int last)
{
    const int first = group_first(last);
    const int n = last - first + 1;
    const std::string v = macro_value(S.table[last].macro, 40);
    char* end = nullptr;
    const long got = std::strtol(v.c_str(), &end, 10);
    long value = end == v.c_str() ? 1 : got;
    value = std::clamp<long>(value, 1, n);
    select_radio(first, last, first + static_cast<int>(value) - 1);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%ld", value);
    mac_set(S.table[last].macro.c_str(), buf);
}

void radio_click(int i)
{
    const int first = group_first(i), last = group_last(i);
    select_radio(first, last, i);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d", i - first + 1);
    mac_set(S.table[i].macro.c_str(), buf);
}

// The list of a combo box from its list macro, cut at the separator.
void filllist(int i, bool refill)
{
    const pal_hwnd w = window_of(i);
    if (!w)
        return;
    const wdlg_control& c = S.table[i];
    const char sep = c.options != 0 ? static_cast<char>(c.options) : ' ';
    const std::string v = macro_value(c.label);
    if (refill)
        pal_sendmessage(w, CB_RESETCONTENT);
    if (v.empty())
        return;
    std::size_t start = 0;
    for (std::size_t k = 0; k <= v.size(); ++k) {
        if (k < v.size() && v[k] != sep)
            continue;
        if (k < v.size() || start < v.size()) {
            const std::string piece = v.substr(start, k - start);
            pal_sendmessage(w, CB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(piece.c_str()));
        }
        start = k + 1;
    }
}

// ---- Focus and keys ----------------------------------------------------------------------------------

void focus_dialog()
{
    if (!S.dialog || !pal_iswindow(S.dialog))
        return;
    pal_bringwindowtotop(S.dialog);
    pal_setfocus(S.dialog);
}

// Tab: the next control in tab order, wrapping; an edit field's text selected.
void nextctl()
{
    if (S.taborder.empty())
        return;
    const int n = static_cast<int>(S.taborder.size());
    const int pos = (S.curtab + 1) % n;
    const int i = S.taborder[pos];
    S.curtab = pos;
    S.focuschange = true;
    if (const pal_hwnd w = window_of(i)) {
        pal_setfocus(w);
        if (wdlg_isedit(S.table[i].kind))
            pal_sendmessage(w, EM_SETSEL, 0, -1);
    }
    S.focuschange = false;
}

// A button pressed from the keyboard: a space key down and up.
void press(pal_hwnd button, bool with_char)
{
    if (!button || !pal_iswindow(button))
        return;
    pal_sendmessage(button, WM_KEYDOWN, VK_SPACE, 0);
    if (with_char && pal_iswindow(button))
        pal_sendmessage(button, WM_CHAR, ' ', 0);
    if (pal_iswindow(button))
        pal_sendmessage(button, WM_KEYUP, VK_SPACE, 0);
}

enum class field { button, choice, text };  // push buttons; checks and radios; edits and combos

// The keys every control procedure shares: -1 when the control's own
// procedure is to handle the message.
pal_lresult shared_keys(pal_hwnd h, unsigned msg, pal_wparam wp, field f)
{
    if (msg == WM_CHAR) {
        if (wp == '\t')
            return 0;
        if (f == field::text && (wp == '\r' || wp == 27))
            return 0;
        return -1;
    }
    if (msg == WM_KILLFOCUS) {
        const pal_hwnd to = static_cast<pal_hwnd>(wp);
        if (S.dialog && to != S.dialog)
            pal_sendmessage(S.dialog, WM_KILLFOCUS, wp, 0);
        return -1;
    }
    if (msg != WM_KEYDOWN)
        return -1;
    switch (wp) {
    case VK_TAB: nextctl(); return 0;
    case VK_RETURN:
        if (f == field::button) {
            press(h, false);
            return 0;
        }
        if (f == field::text) {
            if (S.def_btn)
                press(S.def_btn, false);
            else
                nextctl();
            return 0;
        }
        return -1;
    case VK_ESCAPE:
    case VK_F1: {
        const pal_hwnd b = wp == VK_ESCAPE ? S.esc_btn : S.help_btn;
        if (b) {
            press(b, f == field::text);
            return 0;
        }
        return f == field::text ? 0 : -1;
    }
    default: return -1;
    }
}

pal_lresult btnproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const pal_wndproc orig = orig_button;
    const int i = pal_getdlgctrlid(h);
    const field f = valid(i) && S.table[i].kind == WDK_BUTTON ? field::button : field::choice;
    const pal_lresult r = shared_keys(h, msg, wp, f);
    if (r >= 0)
        return r;
    return pal_callwindowproc(orig, h, msg, wp, lp);
}

pal_lresult editproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const pal_wndproc orig = orig_edit;
    const pal_lresult r = shared_keys(h, msg, wp, field::text);
    if (r >= 0)
        return r;
    return pal_callwindowproc(orig, h, msg, wp, lp);
}

// A combo box's field.  A choice from the list is reported to the dialog as
// a new text; in the accumulating kinds it is appended to the text already
// there (after one blank) unless it is that text.
pal_lresult comboproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const pal_wndproc orig = orig_combo;
    const pal_lresult r = shared_keys(h, msg, wp, field::text);
    if (r >= 0)
        return r;
    const bool choosing = msg == CB_SETCURSEL || (msg == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN));
    if (!choosing || S.internaltext)
        return pal_callwindowproc(orig, h, msg, wp, lp);
    const int i = pal_getdlgctrlid(h);
    const std::string old = pal_getwindowtext(h);
    const pal_lresult sel0 = pal_callwindowproc(orig, h, CB_GETCURSEL, 0, 0);
    const pal_lresult res = pal_callwindowproc(orig, h, msg, wp, lp);
    const pal_lresult sel1 = pal_callwindowproc(orig, h, CB_GETCURSEL, 0, 0);
    const bool chosen = msg == CB_SETCURSEL ? res != CB_ERR : sel1 != sel0;
    if (!chosen || !valid(i) || !pal_iswindow(h))
        return res;
    const int kind = S.table[i].kind;
    if (kind == WDK_MSIMPLE || kind == WDK_MCOMBO) {
        const std::string item = pal_getwindowtext(h);
        const std::string text = item != old ? old + " " + item : old;
        pal_callwindowproc(orig, h, WM_SETTEXT, 0, reinterpret_cast<pal_lparam>(text.c_str()));
    }
    if (S.dialog)
        pal_sendmessage(S.dialog, WM_COMMAND, pal_makewparam(static_cast<unsigned>(i), CODE_NEWTEXT),
                        static_cast<pal_lparam>(h));
    return res;
}

void subclass(pal_hwnd w, pal_wndproc proc, pal_wndproc& orig)
{
    const pal_wndproc old = pal_subclass(w, proc);
    if (!orig)
        orig = old;
}

// ---- Button commands ------------------------------------------------------------------------------

// The command line held in the button's macro, run as a typed command is
// run (its first word the command word); its return code is the result.
int runbutton(int i)
{
    const std::string text = macro_value(S.table[i].macro, mac_macrolen());
    // What the command may change of the command that runs the dialog is
    // put back on every path.
    prog_nested_command saved;
    prog_setline(text.c_str());
    prog_take_cmdword();
    if (qtx_current)
        qtx_clearlinecount(qtx_current);
    const int rc = prog_dispatch();
    ds_obsarea.nvar = ds_obsarea.nvar_committed;
    out_flush();
    return rc;
}

// ---- Building the dialog -----------------------------------------------------------------------------

void add_tabstop(int i)
{
    S.tabpos[i] = static_cast<int>(S.taborder.size());
    S.taborder.push_back(i);
}

void create_control(int i)
{
    wdlg_control& c = S.table[i];
    const int x = to_pixels(c.x, S.bw, 5), y = to_pixels(c.y, S.bh, 8);
    const int w = std::max(0, to_pixels(c.w, S.bw, 5)), h = std::max(0, to_pixels(c.h, S.bh, 8));
    const auto id = static_cast<std::uint32_t>(i);
    const pal_hwnd dlg = S.dialog;
    pal_hwnd made = 0;
    switch (c.kind) {
    case WDK_CHECK:
        made = pal_createwindow(0, PAL_BUTTON, c.label.c_str(),
                                c.options | WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX, x, y, w, h, dlg, id);
        S.windows[i] = made;
        check(i, true);
        subclass(made, btnproc, orig_button);
        break;
    case WDK_STATIC: {
        const unsigned style = c.options == WDLG_SS_FILL ? SS_CENTER : c.options;
        made = make_static(macro_value(c.macro), style, x, y, w, h, static_cast<int>(id));
        S.windows[i] = made;
        if (c.options == WDLG_SS_BLACKFRAME)
            make_static("", SS_CENTER, x + 1, y + 1, std::max(0, w - 2), std::max(0, h - 2), FRAME_ID + i);
        return;  // statics take no tab position
    }
    case WDK_BUTTON:
        made = pal_createwindow(0, PAL_BUTTON, c.label.c_str(), c.options | WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, w,
                                h, dlg, id);
        S.windows[i] = made;
        subclass(made, btnproc, orig_button);
        if (i == S.def_index)
            S.def_btn = made;
        if (i == S.help_index)
            S.help_btn = made;
        if (i == S.esc_index)
            S.esc_btn = made;
        break;
    case WDK_EDIT:
    case WDK_PASSWORD: {
        unsigned style = c.options;
        long maxlen = 0;
        if (style != 0) {
            maxlen = static_cast<long>(style);
            style = 0;
        }
        if (c.kind == WDK_PASSWORD)
            style |= ES_PASSWORD;
        made = pal_createwindow(0, PAL_RICHEDIT, macro_value(c.macro).c_str(),
                                style | WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, x, y, w, h, dlg, id);
        S.windows[i] = made;
        pal_sendmessage(made, EM_SETEVENTMASK, 0, ENM_CHANGE);
        if (maxlen > 0)
            pal_sendmessage(made, EM_EXLIMITTEXT, 0, maxlen);
        make_static("", WDLG_SS_BLACKFRAME, x - 1, y - 1, w + 2, h + 2, FRAME_ID + i);
        subclass(made, editproc, orig_edit);
        break;
    }
    case WDK_SCOMBO:
    case WDK_SSIMPLE:
    case WDK_MSIMPLE:
    case WDK_MCOMBO: {
        const bool simple = c.kind == WDK_SSIMPLE || c.kind == WDK_MSIMPLE;
        const unsigned style =
            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_AUTOHSCROLL | (simple ? CBS_SIMPLE : CBS_DROPDOWN);
        made = pal_createwindow(0, PAL_COMBOBOX, "", style, x, y, w, h, dlg, id);
        S.windows[i] = made;
        // The simple kinds have an empty static behind them (made after the
        // combo box, so that it lies below it).
        if (simple)
            make_static("", SS_CENTER, x, y, w, h, FRAME_ID + i);
        pal_setwindowtext(made, macro_value(c.macro).c_str());
        subclass(made, comboproc, orig_combo);
        filllist(i, false);
        break;
    }
    case WDK_RADBEGIN:
    case WDK_RADIO:
    case WDK_RADEND:
        made =
            pal_createwindow(0, PAL_BUTTON, c.label.c_str(),
                             c.options | WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, x, y, w, h, dlg, id);
        S.windows[i] = made;
        subclass(made, btnproc, orig_button);
        if (c.kind == WDK_RADEND)
            radio_init(i);
        break;
    default: return;
    }
    add_tabstop(i);
}

void create_controls(pal_hwnd h)
{
    S.dialog = h;
    S.windows.assign(static_cast<std::size_t>(count()), 0);
    S.taborder.clear();
    S.tabpos.assign(static_cast<std::size_t>(count()), -1);
    S.curtab = 0;
    S.def_btn = S.help_btn = S.esc_btn = 0;
    // Minimise and maximise are greyed in the system menu.
    const pal_hmenu sys = pal_getsystemmenu(h, false);
    pal_enablemenuitem(sys, 3, MF_BYPOSITION | MF_GRAYED);
    pal_enablemenuitem(sys, 4, MF_BYPOSITION | MF_GRAYED);
    S.exists = true;
    for (int i = 0; i < count(); ++i)
        create_control(i);
}

void clicked(int i)
{
    if (S.tabpos[i] >= 0)
        S.curtab = S.tabpos[i];
    const int kind = S.table[i].kind;
    if (kind == WDK_CHECK) {
        check(i, false);
    } else if (wdlg_isradio(kind)) {
        if (!S.focuschange)
            radio_click(i);
    } else if (kind == WDK_BUTTON) {
        const int rc = runbutton(i);
        S.lastrc = rc;
        if (!S.exists)
            return;  // the dialog was closed meanwhile
        cmd_wdupdate(1);
        if (rc >= 3000 && rc <= 3099 && S.dialog)
            pal_destroywindow(S.dialog);
    }
}

pal_lresult dialog_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_CREATE: create_controls(h); return 0;
    case WM_COMMAND: {
        const int i = static_cast<int>(pal_loword(wp));
        const unsigned code = pal_hiword(wp);
        if (!valid(i) || !S.exists || i >= static_cast<int>(S.windows.size()))
            return 0;
        const int kind = S.table[i].kind;
        const bool clickable = kind == WDK_CHECK || kind == WDK_BUTTON || wdlg_isradio(kind);
        if (code == BN_CLICKED && clickable)
            clicked(i);
        else if ((code == CODE_NEWTEXT && wdlg_iscombo(kind)) || (code == EN_CHANGE && wdlg_isedit(kind)))
            storetext(i);
        else if (((code == EN_SETFOCUS && wdlg_isedit(kind)) || (code == CBN_SETFOCUS && wdlg_iscombo(kind))) &&
                 S.tabpos[i] >= 0)
            S.curtab = S.tabpos[i];
        return 0;
    }
    case WM_MOVE: {
        const pal_rect r = pal_getplacementrect(h);
        S.lastx = r.left;
        S.lasty = r.top;
        return 0;
    }
    case WM_SETFOCUS:
        if (!S.taborder.empty() && S.curtab < static_cast<int>(S.taborder.size()))
            if (const pal_hwnd w = window_of(S.taborder[S.curtab]))
                pal_setfocus(w);
        return 0;
    case WM_KILLFOCUS: return 0;  // the caption shows no focus state here
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: focus_dialog(); return 0;
    case WM_KEYDOWN: nextctl(); return 0;
    case WM_CLOSE: pal_destroywindow(h); return 0;
    case WM_DESTROY:
        S.dialog = 0;
        S.exists = S.running = false;
        S.def_btn = S.help_btn = S.esc_btn = 0;
        return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

void register_class()
{
    pal_wndclass wc;
    wc.name = WDLG_CLASS;
    wc.proc = dialog_proc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.extra = 4;
    wc.cursor = "arrow";
    wc.background = COLOR_BTNFACE + 1;
    pal_registerclass(wc);
}

// Reads x or y: a number of pixels, or "." for the default position.
int read_pos(int& out, bool& dflt)
{
    const std::string t = tok_next(tok_delims_nominus);
    if (t.empty())
        return err_msg(198);
    dflt = t == ".";
    if (!dflt && lex_atoi(t.c_str(), &out) != 0)
        return err_notfound(t.c_str());
    return 0;
}

int read_size(int& out)
{
    const std::string t = tok_next(tok_delims_nominus);
    if (t.empty())
        return err_msg(198);
    if (lex_atoi(t.c_str(), &out) != 0)
        return err_notfound(t.c_str());
    return 0;
}

// The dialog's life: made, run until it is destroyed, and the front end put back.
int run_dialog(const std::string& title, int x, bool xdflt, int y, bool ydflt, int w, int h)
{
    S.focuschange = false;
    S.bw = pal_dialogxunit();
    S.bh = pal_dialogyunit();
    register_class();
    const pal_hwnd cmd = cmdw_frame();
    const bool cmd_shown = cmd && pal_iswindowvisible(cmd);
    if (cmd_shown)
        pal_showwindow(cmd, SW_HIDE);
    const int modal = win_modalstate;
    win_tbbusy();
    win_modalstate = 2;

    const int pw = std::max(0, to_pixels(w, S.bw, 5)), ph = std::max(0, to_pixels(h, S.bh, 8));
    if (S.first) {
        const pal_rect desk = win_state.desk ? pal_getclientrect(win_state.desk) : pal_rect{};
        if (xdflt)
            x = std::max(0, (desk.width() - pw) / 2);
        if (ydflt)
            y = std::max(0, (desk.height() - ph) / 2);
    } else {
        if (xdflt)
            x = S.lastx;
        if (ydflt)
            y = S.lasty;
    }
    S.first = false;
    S.lastx = x;
    S.lasty = y;
    const pal_hwnd dlg =
        pal_createwindow(WS_EX_DLGMODALFRAME, WDLG_CLASS, title.c_str(),
                         WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU, x, y, pw,
                         ph, win_state.desk, 0);
    if (dlg) {
        pal_bringwindowtotop(dlg);
        win_enablemenus(false);
        win_tbenable(8, false);
        win_tbenable(9, false);
        focus_dialog();
        S.running = S.exists;
        while (S.running) {
            pal_msg m;
            if (pal_peekmessage(m, 0, PM_REMOVE)) {
                if (m.message == WM_QUIT) {
                    // The program is ending: the dialog goes, and so does the loop.
                    if (S.dialog)
                        pal_destroywindow(S.dialog);
                    pal_postquitmessage(static_cast<int>(m.wparam));
                    break;
                }
                con_dispatchmsg(m);
            } else {
                pal_pump(-1);
            }
            if (S.dialog && !pal_iswindow(S.dialog))
                S.running = false;
        }
        win_enablemenus(true);
        win_tbenable(8, true);
        win_tbenable(9, true);
    }
    S.dialog = 0;
    S.exists = S.running = false;
    pal_unregisterclass(WDLG_CLASS);
    if (cmd_shown && pal_iswindow(cmd))
        pal_showwindow(cmd, SW_SHOW);
    win_modalstate = modal;
    win_tbidle();
    if (win_state.frame)
        pal_setfocus(win_state.frame);
    wdlg_cleartable();
    S.windows.clear();
    S.taborder.clear();
    S.tabpos.clear();

    res_rclass_begin();
    res_r_scalar("x", std::max(0, S.lastx));
    res_r_scalar("y", std::max(0, S.lasty));
    return S.lastrc;
}

}  // namespace

pal_hwnd wdlg_window() { return S.exists ? S.dialog : 0; }

void wdlg_focus() { focus_dialog(); }

int cmd_wdlg(int)
{
    if (interp_state.batch)
        return err_msg(RC_BATCHIGNORED);
    const std::string first = tok_next(tok_delims_std);
    if (first == "update")
        return cmd_wdupdate(0);
    if (S.exists) {
        out_err("There is already a dialog on the screen\n");
        return 198;
    }
    S.lastrc = 0;
    if (first.empty()) {
        out_err("You must specify a title for the dialog\n");
        return 198;
    }
    std::string title = first[0] == '"' ? first.substr(1) : first;  // the opening quote goes
    if (title.size() > 80)
        title.resize(80);
    int x = 0, y = 0, w = 0, h = 0;
    bool xdflt = false, ydflt = false;
    if (int rc = read_pos(x, xdflt))
        return rc;
    if (int rc = read_pos(y, ydflt))
        return rc;
    if (int rc = read_size(w))
        return rc;
    if (int rc = read_size(h))
        return rc;
    const std::string more = tok_next(tok_delims_std);
    if (!more.empty())
        return err_notallowed(more.c_str());
    if (con_consoleview() || !pal_getview()) {
        // The terminal cannot show the dialog; its controls are used up as
        // the dialog would use them.
        err_msg(RC_BATCHIGNORED);
        out_textin(OUT_TEXT, "(the dialog shows in the browser page of zanto --web)\n");
        wdlg_cleartable();
        return 0;
    }
    return run_dialog(title, x, xdflt, y, ydflt, w, h);
}

int cmd_wdupdate(int quiet)
{
    if (interp_state.batch)
        return quiet ? 0 : err_msg(RC_BATCHIGNORED);
    if (!S.exists || !S.dialog) {
        if (!quiet) {
            out_textin(OUT_TEXT, "There is no dialog to update.\n");
        }
        return 651;
    }
    for (int i = 0; i < count() && S.exists; ++i) {
        const wdlg_control& c = S.table[i];
        const pal_hwnd w = window_of(i);
        if (!w)
            continue;
        switch (c.kind) {
        case WDK_CHECK: check(i, true); break;
        case WDK_RADEND: radio_init(i); break;
        case WDK_STATIC:
            if (c.options != WDLG_SS_FILL && !is_frame(c.options))
                pal_setwindowtext(w, macro_value(c.macro).c_str());
            break;
        case WDK_EDIT:
        case WDK_PASSWORD: {
            const std::string v = macro_value(c.macro);
            if (!v.empty()) {
                pal_setwindowtext(w, v.c_str());
            } else {
                pal_sendmessage(w, EM_SETSEL, 0, -1);
                pal_sendmessage(w, EM_REPLACESEL, 0, reinterpret_cast<pal_lparam>(""));
            }
            break;
        }
        case WDK_SCOMBO:
        case WDK_SSIMPLE:
        case WDK_MSIMPLE:
        case WDK_MCOMBO:
            filllist(i, true);
            S.internaltext = true;
            pal_setwindowtext(w, macro_value(c.macro).c_str());
            S.internaltext = false;
            storetext(i);
            break;
        default: break;
        }
    }
    return 0;
}
