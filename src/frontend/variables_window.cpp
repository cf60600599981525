// The Variables window (frame "ZaVars", list pane "ZaVarsCl") and the
// variable target.  The pane lists the variables of the dataset in memory,
// one row each with its name and label, drawn into pal's drawing list; a
// click sends " name" to the target: the Command window, or the variable
// field of a dialog that has the focus.  The window is docked in the desk
// (placement slot 11) or floating, owned by the desk (slot 3); its rows are
// always drawn from the dataset, so a re-creation loses nothing.
//
// The hidden estimation-sample variable "(e)" is never shown or counted.
// The first visible row is held between 0 and (shown variables - page), so
// scrolling to the bottom leaves no empty row.
#include <algorithm>
#include <cstring>
#include <string>

#include "shown_variables.h"
#include "side_panes.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/settings.h"
#include "zanto/data/varlabels.h"

namespace {

// Where a clicked name or a typed key goes. There is one target at a time and it is held here as a
// copy, so a caller of varw_settarget may pass a local. A target without a callback takes no
// clicks, and one without a live window takes no keys.
varw_target target;

constexpr int HEADER = 18;           // the header strip's height
constexpr unsigned HOVER_TIMER = 4;  // restarted on every move; 25 ms

// One instance serves both the docked and the floating form. The scroll position and font metrics
// stay here when the windows are destroyed, so a re-created pane starts from the old first row.
struct variables_window {
    pal_hwnd frame = 0;
    pal_hwnd pane = 0;
    bool floating = false;
    bool created = false;
    bool alone = false;  // closed by itself, not with the desk
    int rowheight = 13;  // the list font's character height and external leading
    int charwidth = 5;   // its average character width
    int top = 0;         // index (among shown variables) of the first visible row
    int page = 0;        // fully visible rows - 1
    // Counted from the top of the pane, not a variable index: scrolling under a still pointer
    // leaves it alone, and the row then shows another variable.
    int hover = -1;      // the hovered row
    bool hovering = false;
    bool pressed = false;
    int mx = -1, my = -1;  // the pointer's last position in the pane
};
variables_window vw;

// Follows the current form, so vw.floating may change only while no frame exists; otherwise moves,
// sizes and the destroy message would be booked to the wrong slot.
int slot() { return vw.floating ? WPL_VARIABLES : WPL_VARIABLES_DOCKED; }
bool pane_alive() { return vw.pane && pal_iswindow(vw.pane); }
// The distance between rows, one pixel above and one below the text: 15 with the default height of
// 13. Painting and row_at must both use it, or clicks would miss the drawn rows.
int pitch() { return vw.rowheight + 2; }

// The floor of 1 keeps pitch() at 3 or more, so the divisions by it cannot fail on a font that
// reports no height.
void measure()
{
    const pal_textmetric tm = pal_fontmetrics(win_state.font_var_set ? win_state.font_var : side_default_font());
    vw.rowheight = std::max(1, tm.height + tm.externalleading);
    vw.charwidth = std::max(1, tm.avecharwidth);
}

void load_font()
{
    // A zero result from win_loadfont counts as success, hence the negation. On failure the
    // default font is used and font_var_set stays false.
    win_state.font_var_set = !win_loadfont("Varwind", win_state.font_var);
    if (!win_state.font_var_set)
        win_state.font_var = side_default_font();
    measure();
}

int shown_count() { return shown_variables().count; }

// The variable number of the i-th shown variable (0-based), 0 beyond the end.
int variable_at(int i) { return shown_variables().at(i); }

// The lower bound must come last: with 3 variables and a page of 9 the first step gives -6, and
// the second brings it back to 0.
void clamp_top(const shown_variables& sv = shown_variables())
{
    vw.top = std::min(vw.top, sv.count - vw.page);
    vw.top = std::max(vw.top, 0);
}

void set_scrollbar(int max, int page, int pos)
{
    pal_setprop(vw.pane, "scrollmax", max);
    pal_setprop(vw.pane, "scrollpage", page);
    pal_setprop(vw.pane, "scrollpos", pos);
    pal_showscrollbar(vw.pane, 1, max > 0 && page <= max);
}

void paint_list()
{
    if (!pane_alive())
        return;
    const pal_rect c = pal_getclientrect(vw.pane);
    const int p = pitch();
    // A pane 150 pixels high with a pitch of 15 has 10 full rows, so page is 9. It is worked out
    // anew at each paint and before clamp_top, which depends on it; a taller pane or a smaller
    // dataset thus pulls the first row back.
    vw.page = c.bottom / p - 1;
    const shown_variables sv;
    clamp_top(sv);
    pal_draw_clear(vw.pane);
    const std::uint32_t back = pal_getsyscolor(COLOR_WINDOW), ink = pal_getsyscolor(COLOR_WINDOWTEXT);
    pal_draw_fill(vw.pane, c, back);
    // The name column is held to 8 to 32 characters whatever the setting says. The label starts
    // three average characters further on: a cut of 32 and a width of 5 put it at 175.
    const int cut = std::clamp(settings.varlabelpos, 8, 32);
    const int labelx = (cut + 3) * vw.charwidth;
    char label[200];
    for (int i = 0; i <= vw.page; ++i) {
        const int v = sv.at(vw.top + i);
        if (!v)
            break;
        const int y = 1 + i * p;
        std::string name = var_name(v);
        // Padding to 32 comes first so that the next resize can only shorten, as the cut is at
        // most 32. A resize that lengthened the name without a fill character would add NUL bytes.
        name.resize(32, ' ');
        name.resize(static_cast<std::size_t>(cut));
        std::uint32_t colour = ink;
        const pal_rect r{0, y - 1, c.right, y - 1 + p};
        // The fill or frame is drawn before the text, which would otherwise be covered by the
        // highlight.
        if (i == vw.hover) {
            if (vw.pressed) {
                pal_draw_fill(vw.pane, r, pal_getsyscolor(COLOR_HIGHLIGHT));
                colour = pal_getsyscolor(COLOR_HIGHLIGHTTEXT);
            } else {
                pal_draw_frame(vw.pane, r, ink);
            }
        }
        pal_draw_text(vw.pane, 2, y, name, colour);
        pal_draw_text(vw.pane, labelx, y, var_getlabeln(v, label, sizeof label), colour);
    }
    const int shown = sv.count;
    // The bar appears only when the full rows cannot hold all variables: with a page of 9, ten
    // variables need none and eleven give a range of 0 to 10.
    if (shown > vw.page + 1)
        set_scrollbar(shown - 1, vw.page, vw.top);
    else
        set_scrollbar(0, 0, 0);
}

void repaint_pane()
{
    if (!pane_alive())
        return;
    pal_invalidaterect(vw.pane, nullptr, true);
    pal_updatewindow(vw.pane);
}

void paint_header(pal_hwnd h)
{
    pal_draw_clear(h);
    const pal_rect c = pal_getclientrect(h);
    pal_draw_fill(h, {0, 0, c.right, HEADER}, pal_getsyscolor(COLOR_BTNFACE));
    pal_draw_text(h, 2, 2, std::string("Target: ") + target.label, pal_getsyscolor(COLOR_WINDOWTEXT));
}

void focus_frame()
{
    if (vw.frame && pal_iswindow(vw.frame)) {
        pal_bringwindowtotop(vw.frame);
        pal_setfocus(vw.frame);
    }
}

void fontdialog()
{
    if (!side_choosefont(vw.frame, win_state.font_var, win_state.font_var_set))
        return;
    measure();
    repaint_pane();
}

// The test for negative y is needed because integer division rounds toward zero: -5 / 15 would be
// row 0. With a pitch of 15, y = 31 is row 2.
int row_at(int y) { return y < 0 ? -1 : y / pitch(); }

// Hovering: the pane's timer restarts on every move; a tick acts as a move
// at the pointer's last position.  The view reports a pointer that left the
// pane with WM_MOUSELEAVE, which ends hovering.
void restart_timer()
{
    if (pal_hasprop(vw.pane, "timer"))
        pal_killtimer(vw.pane, static_cast<std::uintptr_t>(pal_getprop(vw.pane, "timer")));
    pal_settimer(vw.pane, HOVER_TIMER, 25);
    pal_setprop(vw.pane, "timer", HOVER_TIMER);
}

// The row is reset before the repaint, so that the repaint draws no frame. Nothing is redrawn when
// no row was marked.
void stop_hover()
{
    pal_killtimer(vw.pane, HOVER_TIMER);
    pal_removeprop(vw.pane, "timer");
    vw.hovering = false;
    if (vw.hover != -1) {
        vw.hover = -1;
        repaint_pane();
    }
}

void hover()
{
    // The timer is started before the bounds check; a pointer outside the pane then has it stopped
    // again by stop_hover. Inside, each tick comes back here and starts the next one.
    restart_timer();
    const pal_rect c = pal_getclientrect(vw.pane);
    if (vw.mx < 0 || vw.my < 0 || vw.mx >= c.right || vw.my >= c.bottom) {
        stop_hover();
        return;
    }
    if (!vw.hovering) {
        vw.hovering = true;
        // Entering the pane afresh forgets an earlier press, so a button held while the pointer
        // left and came back no longer shows a highlighted row.
        vw.pressed = false;
    }
    const int r = row_at(vw.my);
    if (r != vw.hover) {
        vw.hover = r;
        repaint_pane();
    }
}

void press()
{
    if (win_modalstate != 0)
        return;
    vw.pressed = true;
    repaint_pane();
}

// Acts on the button's release. The row is turned into a variable through the first visible row:
// top 5 and y = 31 at a pitch of 15 give shown variable 7, counted from 0. A click below the last
// variable only focuses the frame.
void click(int y)
{
    restart_timer();
    vw.hovering = true;
    if (win_modalstate != 0)
        return;
    vw.pressed = false;
    const int v = variable_at(vw.top + row_at(y));
    if (!v) {
        focus_frame();
        return;
    }
    // The leading space keeps names apart when several are clicked in turn.
    varw_sendtarget((std::string(" ") + var_name(v)).c_str());
    repaint_pane();
}

void scroll(unsigned code, int pos)
{
    switch (code) {
    case 0: --vw.top; break;                            // line up
    case 1: ++vw.top; break;                            // line down
    // A page step is two rows less than the pane shows, so some rows stay in view: with a page of
    // 9 it moves 8. It is at least 1, so a tiny pane still scrolls.
    case 2: vw.top -= std::max(vw.page - 1, 1); break;  // page up
    case 3: vw.top += std::max(vw.page - 1, 1); break;  // page down
    case 4:                                             // thumb position
    case 5: vw.top = pos; break;                        // thumb tracking
    case 6: vw.top = 0; break;                          // top
    case 7: vw.top = shown_count() - vw.page; break;    // bottom
    default: return;
    }
    // The cases above may overshoot either end; this brings the row back into range before it is
    // drawn.
    clamp_top();
    repaint_pane();
}

void popupmenu(pal_lparam lp)
{
    const pal_hmenu m = pal_createpopupmenu();
    pal_appendmenu(m, MF_STRING, SC_FONT, "&Font...");
    // The mouse message gives positions within the pane, while the menu is placed in screen
    // coordinates.
    const pal_point at = pal_clienttoscreen(vw.pane, {pal_xparam(lp), pal_yparam(lp)});
    const int id = pal_trackpopupmenu(m, TPM_RETURNCMD, at.x, at.y, vw.pane);
    pal_destroymenu(m);
    if (id == static_cast<int>(SC_FONT))
        fontdialog();
}

pal_lresult listproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_CREATE:
        // Set here as well as from the return value in frameproc, because messages can reach the
        // pane before its creation call returns.
        vw.pane = h;
        measure();
        return 0;
    case WM_PAINT: paint_list(); return 0;
    case WM_SIZE: repaint_pane(); return 0;
    case WM_VSCROLL: scroll(pal_loword(wp), static_cast<int>(pal_hiword(wp))); return 0;
    case WM_MOUSEMOVE:
        vw.mx = pal_xparam(lp);
        vw.my = pal_yparam(lp);
        hover();
        return 0;
    case WM_TIMER:
        if (wp == HOVER_TIMER)
            hover();
        return 0;
    case WM_MOUSELEAVE:
        // The position is made invalid first, so that a tick still on its way finds the pointer
        // outside and does not start hovering again.
        vw.mx = vw.my = -1;
        stop_hover();
        return 0;
    case WM_LBUTTONDOWN:
        vw.mx = pal_xparam(lp);
        vw.my = pal_yparam(lp);
        press();
        return 0;
    case WM_LBUTTONUP: click(pal_yparam(lp)); return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: return varw_totarget(msg, wp, lp);
    case WM_RBUTTONDOWN: popupmenu(lp); return 0;
    case WM_COMMAND:
        if (pal_loword(wp) == SC_FONT)
            fontdialog();
        return 0;
    case WM_NCLBUTTONDOWN: focus_frame(); return pal_defwindowproc(h, msg, wp, lp);
    // The high word is signed: 0xFF88 must become -120, not 65416, or the wheel would turn one way
    // only.
    case WM_MOUSEWHEEL: win_wheel(h, static_cast<int>(static_cast<std::int16_t>(pal_hiword(wp)))); return 0;
    case WM_DESTROY:
        // Clears what was kept on the window, the timer mark and scroll values among it. Zeroing
        // the pane handle then makes later repaints do nothing.
        for (const std::string& p : pal_propnames(h))
            pal_removeprop(h, p.c_str());
        vw.pane = 0;
        vw.hover = -1;
        vw.hovering = vw.pressed = false;
        return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

void store(pal_hwnd frame, bool size_only) { side_storeplacement(slot(), frame, size_only); }

pal_lresult frameproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_CREATE: {
        vw.frame = h;
        // The font and its metrics are loaded before the pane exists, so its first paint can
        // already use them.
        load_font();
        const pal_rect c = pal_getclientrect(h);
        // The pane begins below the header strip, so the two never draw over each other. A frame
        // lower than 18 pixels gives it height 0 rather than a negative one.
        vw.pane = pal_createwindow(0, WCLASS_VARIABLES_LIST, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL,
                                   0, HEADER, c.right, std::max(0, c.bottom - HEADER), h, 0);
        if (!vw.pane)
            return -1;
        const pal_hmenu sys = pal_getsystemmenu(h, false);
        pal_appendmenu(sys, MF_SEPARATOR, 0, nullptr);
        pal_appendmenu(sys, MF_STRING, SC_FONT, "&Font...");
        paint_header(h);
        return 0;
    }
    case WM_DESTROY: {
        vw.frame = 0;
        win_sidedestroyed(slot(), vw.alone);
        return 0;
    }
    case WM_CLOSE:
        // The flag is up only while the destroy call runs, since WM_DESTROY is handled inside it
        // and passes the flag on. When the desk closes the frame the flag is false.
        vw.alone = true;
        pal_destroywindow(h);
        vw.alone = false;
        return 0;
    case WM_MOVE: store(h, false); return pal_defwindowproc(h, msg, wp, lp);
    case WM_SIZE: {
        store(h, true);
        const int w = static_cast<int>(pal_loword(static_cast<std::uintptr_t>(lp)));
        const int hh = static_cast<int>(pal_hiword(static_cast<std::uintptr_t>(lp)));
        if (pane_alive())
            pal_movewindow(vw.pane, 0, HEADER, w, std::max(0, hh - HEADER), true);
        paint_header(h);
        return 0;
    }
    case WM_PAINT: paint_header(h); return 0;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: focus_frame(); return pal_defwindowproc(h, msg, wp, lp);
    case WM_KEYDOWN: return side_keydown(h, msg, wp, lp);
    case WM_CHAR: cmdw_show(); return varw_totarget(msg, wp, lp);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return side_syskey(msg, wp, lp);
    case WM_SYSCOMMAND:
        // The system uses the low four bits of this parameter itself, so they are masked off
        // before comparing.
        if ((static_cast<unsigned>(wp) & 0xFFF0u) == SC_FONT) {
            fontdialog();
            return 0;
        }
        return pal_defwindowproc(h, msg, wp, lp);
    case WM_INITMENUPOPUP:
        if (pal_isclipboardformatavailable(PAL_CF_TEXT)) {
            const auto menu = static_cast<pal_hmenu>(wp);
            pal_modifymenu(menu, CMD_PASTE, MF_BYCOMMAND | MF_STRING, CMD_PASTE,
                           "&Paste Text in Command Window\tCtrl+V");
            pal_enablemenuitem(menu, CMD_PASTE, MF_BYCOMMAND | MF_ENABLED);
        }
        return 0;
    case WM_MOUSEWHEEL:
        if (pane_alive())
            return pal_sendmessage(vw.pane, msg, wp, lp);
        return 0;
    case WM_PASTE: side_paste(); return 0;
    // Font commands by number: 1 saves the current font, 2 loads the saved one, 3 goes back to the
    // default. Cases 2 and 3 measure again, as the row pitch depends on the font.
    case WM_USER:
        if (wp == 1)
            win_savefont("Varwind", win_state.font_var);
        else if (wp == 2)
            load_font();
        else if (wp == 3) {
            win_state.font_var = side_default_font();
            win_state.font_var_set = false;
            measure();
        }
        repaint_pane();
        return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

void command_insert(const char* text, pal_hwnd) { cmdw_insert(text); }

}  // namespace

// ---- The variable target ----------------------------------------------------------------------

void varw_settarget(const varw_target* t)
{
    if (t) {
        target = *t;
        // The caller's label may fill the whole array; ending it here keeps paint_header from
        // reading past it.
        target.label[sizeof target.label - 1] = '\0';
    } else {
        varw_cleartarget(&target);
    }
    if (vw.frame && pal_iswindow(vw.frame)) {
        paint_header(vw.frame);
        pal_invalidaterect(vw.frame, nullptr, true);
    }
}

void varw_gettarget(varw_target* t)
{
    if (t)
        *t = target;
}

void varw_cleartarget(varw_target* t)
{
    if (!t)
        return;
    t->label[0] = '\0';
    t->callback = nullptr;
    t->window = 0;
}

void varw_sendtarget(const char* text)
{
    if (!target.callback)
        return;
    target.callback(text, target.window);
    // Checked after the callback, which may itself have closed the window.
    if (target.window && pal_iswindow(target.window))
        pal_setfocus(target.window);
}

// Hands a key message to the target's window and moves the focus there, so that the following keys
// go to it directly. Without a live window the message is dropped and 0 returned.
pal_lresult varw_totarget(unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (!target.window || !pal_iswindow(target.window))
        return 0;
    const pal_lresult r = pal_sendmessage(target.window, msg, wp, lp);
    pal_setfocus(target.window);
    return r;
}

void varw_commandtarget(pal_hwnd edit)
{
    varw_target t;
    // The label array must hold at least 15 bytes, 14 characters and the terminator.
    std::strcpy(t.label, "Command Window");
    t.callback = command_insert;
    t.window = edit;
    varw_settarget(&t);
}

// ---- The window ----------------------------------------------------------------------------------

void varw_register()
{
    pal_registerclass(side_windowclass(WCLASS_VARIABLES, frameproc));
    pal_registerclass(side_windowclass(WCLASS_VARIABLES_LIST, listproc));
    varw_commandtarget(cmdw_edit());
}

void varw_place(int force)
{
    if (win_placeside(slot(), vw.frame, vw.floating, WCLASS_VARIABLES, "Variables", force)) {
        vw.created = true;
        repaint_pane();
    }
}

// Creates the window if there is none and restores it if minimized. focus_frame checks the handle
// again, so a failed placement does no harm here.
void varw_show()
{
    if (!vw.frame || !pal_iswindow(vw.frame))
        varw_place(1);
    if (vw.frame && pal_isiconic(vw.frame))
        pal_showwindow(vw.frame, SW_RESTORE);
    focus_frame();
}

void varw_setfloat(int flag)
{
    const bool f = flag != 0;
    if (f == vw.floating)
        return;
    // The old frame must go before the flag changes, because its WM_DESTROY reports slot(). The
    // new form is then placed under the new slot, with the setting and win_state already matching
    // it.
    if (vw.frame && pal_iswindow(vw.frame))
        pal_destroywindow(vw.frame);
    vw.floating = f;
    settings.varwindow = f;
    win_state.varfloat = f;
    varw_place(1);
}

void varw_repaint() { repaint_pane(); }

void varw_setfont()
{
    // The new metrics must be in place before the repaint, which takes row height and label column
    // from them.
    measure();
    repaint_pane();
}

// Gives 0 for a handle whose window no longer exists, so callers need only test for zero.
pal_hwnd varw_frame() { return vw.frame && pal_iswindow(vw.frame) ? vw.frame : 0; }
pal_hwnd varw_pane() { return pane_alive() ? vw.pane : 0; }
int varw_top() { return vw.top; }
bool varw_floating() { return vw.floating; }
