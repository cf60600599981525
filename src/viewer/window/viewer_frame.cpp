// The Viewer's frame: a captioned, sizable child of the desk ("ZantoLkParent")
// holding a toolbar of seven buttons, the "Command:" field with its Find
// button, the text pane ("ZantoLk", a text window of kind Viewer) and a
// status bar.  It lays them out, routes keys, commands and menus, and is
// opened, placed, closed and destroyed here; what a button or a typed
// command does is a request (view_request.cpp).
#include <algorithm>
#include <cstdint>

#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/textwin/textwin.h"
#include "zanto/viewer_window/viewer.h"
#include "viewer_window.h"

namespace {

// Runs the Viewer's windows around one shared view_window record. Creating the frame passes that
// record through WM_CREATE into the window's user data, view_build then makes the child windows,
// and the pane receives the same record the same way. The pane and the command field hand much of
// their input on to the frame, whose procedure turns keys, buttons and menu choices into
// view_command ids. Size changes go through view_layout, which also saves the size. Destroying the
// frame ends in view_destroy, which clears the handles so that view_open can build the window
// again from the same record.
constexpr const char* PANE_CLASS = "ZantoLk";
constexpr unsigned SC_FIND = 0xF400;
// The popup menu needs an id of its own for Back: the toolbar's Back is 0, which
// pal_trackpopupmenu also returns when nothing was chosen.
constexpr int CMD_BACK2 = 177;

// Positions are multiples of the measured button width w plus fixed gaps. With w = 60, Search
// starts at 2 * 60 + 13 = 133, ten pixels after Refresh ends at 123; What's New starts at 313 and
// is 65 wide, so News starts at 6 * 60 + 18 = 378, where it ends.
struct button_def {
    const char* caption;
    int x_w, x_add, w_add;  // x = x_w * w + x_add, width = w + w_add
};
// The index in this table is also the button's control id, its view_command number, its place in
// v->enabled and its letter in keydown. A change of order here has to be made in those places too.
constexpr button_def button_table[7] = {
    {"&Back", 0, 3, 0},      {"&Refresh", 1, 3, 0},     {"&Search", 2, 13, 0}, {"&Help!", 3, 13, 0},
    {"&Contents", 4, 13, 0}, {"&What's New", 5, 13, 5}, {"&News", 6, 18, 0},
};

// Null until WM_CREATE has stored the record; both window procedures then fall back to default
// processing.
view_window* record(pal_hwnd h) { return reinterpret_cast<view_window*>(pal_getwindowlong(h, GWL_USERDATA)); }

view_window* record_from_create(pal_hwnd h, pal_lparam lp)
{
    // The param field is the view_window pointer given as the last argument of pal_createwindow,
    // for the frame and for the pane alike.
    const auto* cs = reinterpret_cast<const pal_createstruct*>(lp);
    if (cs)
        pal_setwindowlong(h, GWL_USERDATA, cs->param);
    return record(h);
}

// The placement of slot 6 follows the frame.
void save_place(view_window* v, bool size_only)
{
    // While view_createunseen builds its temporary frame nothing is saved, so that window leaves
    // the stored position and size alone.
    if (!v->frame || v->creating)
        return;
    int shown, x, y, w, h;
    // Read first because the slot is written back whole: the shown flag passes through unchanged,
    // and so does the position when only the size is being saved.
    win_getplacement(WPL_VIEWER, &shown, &x, &y, &w, &h);
    const pal_rect r = pal_getplacementrect(v->frame);
    if (!size_only) {
        x = r.left;
        y = r.top;
    }
    win_setplacement(WPL_VIEWER, shown, x, y, r.width(), r.height());
    v->place[0] = static_cast<std::int16_t>(x);
    v->place[1] = static_cast<std::int16_t>(y);
    v->place[2] = static_cast<std::int16_t>(r.width());
    v->place[3] = static_cast<std::int16_t>(r.height());
}

void set_shown(int shown)
{
    // The slot is read and written back so that only the flag changes; view_build sets it to 1 and
    // view_destroy to 0.
    int s, x, y, w, h;
    win_getplacement(WPL_VIEWER, &s, &x, &y, &w, &h);
    win_setplacement(WPL_VIEWER, shown, x, y, w, h);
}

// A null handle is not one of the Viewer's windows, so focus going nowhere counts as leaving the
// Viewer.
bool own_window(view_window* v, pal_hwnd h) { return h && v->frame && (h == v->frame || pal_ischild(v->frame, h)); }

void focus_cmdfield(view_window* v)
{
    if (!v->cmdfield || !pal_iswindow(v->cmdfield))
        return;
    pal_setfocus(v->cmdfield);
    // The whole text is selected, so the next typing replaces the old command.
    pal_sendmessage(v->cmdfield, EM_SETSEL, 0, -1);
}

void fontdialog(view_window* v)
{
    pal_choosefont cf;
    cf.owner = v->frame;
    cf.font = v->font;
    cf.flags = CF_SCREENFONTS | CF_FIXEDPITCHONLY | CF_INITTOLOGFONTSTRUCT;
    // Cancelling leaves the font as it was; v->font is assigned and the fonts set again only after
    // the dialog is accepted.
    if (!pal_choosefontdlg(cf))
        return;
    v->font = cf.font;
    view_setfonts(v);
}

void vscroll(view_window* v, int code, long position = 0)
{
    if (v->pane)
        view_scroll(v, code, position);
}

void painttoolbar(view_window* v)
{
    const pal_hwnd f = v->frame;
    const pal_rect c = pal_getclientrect(f);
    // The pane starts at tbheight + 32, so the shadow line drawn at this height lies directly
    // above it: with tbheight 20, the line is at 51 and the pane at 52.
    const int bottom = v->tbheight + 31;
    pal_draw_clear(f);
    const pal_rect area{0, 0, c.right, bottom};
    pal_draw_fill(f, area, pal_getsyscolor(COLOR_BTNFACE));
    pal_draw_frame(f, area, pal_getsyscolor(COLOR_BTNFACE));
    pal_draw_line(f, 0, bottom, c.right, bottom, pal_getsyscolor(COLOR_BTNSHADOW));
    // The label is placed by its bottom edge, so a taller font grows upwards. With tbheight 20 and
    // a font height of 13, the text runs from 29 to 42, beside the command field, which spans 25
    // to 47.
    const int texttop = v->tbheight + 22 - pal_fontmetrics(v->tbfont).height;
    // The label's box as the toolbar font measures it, which the layout
    // leaves free left of the command field.
    const pal_rect box{3, texttop, 3 + pal_textwidth(v->tbfont, "Command:"), v->tbheight + 22};
    pal_draw_text(f, 3, texttop, "Command:", pal_getsyscolor(COLOR_BTNTEXT), &box);
}

// The Edit menu of the main window as it opens over the Viewer.
bool initmenu(view_window* v, pal_hmenu menu)
{
    // The result tells frameproc whether any item was set here; false sends the message on to
    // default processing.
    bool applied = false;
    if (v->sel.active) {
        for (unsigned id : {CMD_COPY, CMD_COPYTABLE, CMD_COPYHTML})
            pal_enablemenuitem(menu, id, MF_BYCOMMAND | MF_ENABLED);
        applied = true;
    }
    if (v->cmdfield && pal_getfocus() == v->cmdfield) {
        long from = 0, to = 0;
        pal_sendmessage(v->cmdfield, EM_GETSEL, reinterpret_cast<pal_wparam>(&from), reinterpret_cast<pal_lparam>(&to));
        // Decided again for the field, but the pane's selection still counts, so this does not
        // grey the Copy item that the block above enabled.
        pal_enablemenuitem(menu, CMD_COPY, MF_BYCOMMAND | (from != to || v->sel.active ? MF_ENABLED : MF_GRAYED));
        pal_enablemenuitem(menu, CMD_PASTE,
                           MF_BYCOMMAND | (pal_isclipboardformatavailable(PAL_CF_TEXT) ? MF_ENABLED : MF_GRAYED));
        applied = true;
    }
    return applied;
}

void keydown(view_window* v, unsigned key)
{
    // Control counts if its key message was seen just before or if the key state says it is down.
    // This must be read before the next statement, which clears the remembered flag for any key
    // other than Control.
    const bool ctrl = v->ctrldown || pal_getkeystate(VK_CONTROL) < 0;
    if (key != VK_CONTROL)
        v->ctrldown = false;
    static constexpr char letters[] = "BRSHCWN";
    switch (key) {
    case VK_TAB:
    case 'K': focus_cmdfield(v); return;
    case VK_CONTROL: v->ctrldown = true; return;
    case VK_ESCAPE:
        // Escape leads to the command window only while win_modalstate is zero; otherwise the key
        // is dropped.
        if (win_modalstate == 0)
            cmdw_show();
        return;
    case VK_SPACE:
    case VK_NEXT: vscroll(v, VIEW_PAGEDOWN); return;
    case VK_PRIOR: vscroll(v, VIEW_PAGEUP); return;
    case VK_HOME: vscroll(v, VIEW_TOP); return;
    case VK_END: vscroll(v, VIEW_BOTTOM); return;
    case VK_UP: vscroll(v, VIEW_LINEUP); return;
    case VK_DOWN: vscroll(v, VIEW_LINEDOWN); return;
    case 'F':
        if (ctrl)
            view_finddlg(v);
        return;
    default:
        // A letter acts as its toolbar button and obeys the same enabled flag: H is index 3 and
        // runs view_command(3), while B does nothing as long as Back is disabled.
        for (int i = 0; i < 7; ++i)
            if (key == static_cast<unsigned char>(letters[i]) && v->enabled[i])
                view_command(i, v);
        return;
    }
}

pal_lresult cmdfieldproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp);

pal_lresult frameproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_CREATE) {
        view_window* v = record_from_create(h, lp);
        if (v)
            v->frame = h;
        return 0;
    }
    view_window* v = record(h);
    if (!v)
        return pal_defwindowproc(h, msg, wp, lp);
    // The find dialog's message number is known only at run time, so it cannot be a case label.
    // The test for 0 keeps WM_NULL from being taken for it when registration failed.
    if (msg == pal_findmsgstring() && msg != 0) {
        view_findmessage(v, lp);
        return 0;
    }
    switch (msg) {
    case WM_DESTROY: view_destroy(v); return 0;
    case WM_MOVE: save_place(v, false); return pal_defwindowproc(h, msg, wp, lp);
    case WM_SIZE: view_layout(v); return 0;
    case WM_SETFOCUS:
        // The property is set while the command field was the last of the Viewer's windows to have
        // the focus, so returning to the frame returns to typing there.
        if (v->cmdfield && pal_getprop(v->cmdfield, "lastfocused"))
            pal_setfocus(v->cmdfield);
        return 0;
    case WM_KILLFOCUS: return 0;
    case WM_PAINT: painttoolbar(v); return 0;
    // Reports the background as erased, which avoids a separate erase before WM_PAINT;
    // painttoolbar clears the frame itself.
    case WM_ERASEBKGND: return 1;
    // The documents are released first, then default processing destroys the window, which brings
    // WM_DESTROY and view_destroy.
    case WM_CLOSE: view_close(v); return pal_defwindowproc(h, msg, wp, lp);
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: view_raise(v); return pal_defwindowproc(h, msg, wp, lp);
    case WM_KEYDOWN:
        // Keys are dropped, not queued, while viewer_busy is set; WM_COMMAND below is treated the
        // same way.
        if (!viewer_busy)
            keydown(v, static_cast<unsigned>(wp));
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return win_framesyskey(h, msg, wp, lp);
    case WM_CHAR: return 0;
    case WM_COMMAND:
        if (!viewer_busy)
            view_command(static_cast<int>(pal_loword(wp)), v);
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a WM_SYSCOMMAND id internally, so they are masked off
        // before comparing.
        if ((wp & 0xFFF0u) == SC_FONT) {
            fontdialog(v);
            return 0;
        }
        return pal_defwindowproc(h, msg, wp, lp);
    case WM_SETFONT: view_setfonts(v); return 0;
    case WM_INITMENUPOPUP:
        if (initmenu(v, static_cast<pal_hmenu>(wp)))
            return 0;
        return pal_defwindowproc(h, msg, wp, lp);
    case WM_RBUTTONDOWN: view_popupmenu(v); return 0;
    case WM_MOUSEWHEEL:
        if (v->pane)
            pal_sendmessage(v->pane, msg, wp, lp);
        return 0;
    case WM_PASTE:
        if (v->cmdfield)
            pal_sendmessage(v->cmdfield, msg, wp, lp);
        return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

pal_lresult paneproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_CREATE) {
        view_window* v = record_from_create(h, lp);
        if (v)
            view_attach(v, h);
        return 0;
    }
    view_window* v = record(h);
    if (!v)
        return pal_defwindowproc(h, msg, wp, lp);
    const int x = pal_xparam(lp), y = pal_yparam(lp);
    switch (msg) {
    case WM_SIZE:
        // view_resize takes the height before the width, hence the high word of lp first.
        view_resize(v, static_cast<int>(pal_hiword(static_cast<std::uintptr_t>(lp))),
                    static_cast<int>(pal_loword(static_cast<std::uintptr_t>(lp))));
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_COMMAND:
    case WM_PASTE:
        // The pane has no keyboard or command handling of its own: the frame answers for both, so
        // a key works the same whichever of the two has the focus.
        if (v->frame)
            return pal_sendmessage(v->frame, msg, wp, lp);
        return 0;
    case WM_SETTEXT:
        // Text set on the pane becomes the caption of the frame.
        if (v->frame)
            pal_setwindowtext(v->frame, reinterpret_cast<const char*>(lp));
        return 1;
    case WM_PAINT: view_paint(v); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: view_setfonts(v); return 0;
    case WM_NCLBUTTONDOWN: view_raise(v); return pal_defwindowproc(h, msg, wp, lp);
    case WM_TIMER: view_autoscroll(v); return 0;
    case WM_VSCROLL: view_scroll(v, static_cast<int>(pal_loword(wp)), static_cast<long>(pal_hiword(wp))); return 0;
    case WM_MOUSEMOVE: view_mousemove(v, (wp & MK_LBUTTON) != 0, x, y); return 0;
    case WM_LBUTTONDOWN: view_mousedown(v, x, y); return 0;
    case WM_LBUTTONUP: view_mouseup(v, x, y, (wp & MK_SHIFT) != 0, false); return 0;
    // The middle button follows a link with the middle flag (a new Viewer).
    case WM_MBUTTONDOWN: view_mousedown(v, x, y); return 0;
    case WM_MBUTTONUP: view_mouseup(v, x, y, (wp & MK_SHIFT) != 0, true); return 0;
    case WM_RBUTTONDOWN: view_popupmenu(v); return 0;
    // The wheel distance is signed, so the high word is narrowed to 16 bits before widening:
    // 0xFF88 becomes -120, not 65416.
    case WM_MOUSEWHEEL: win_wheel(h, static_cast<int>(static_cast<std::int16_t>(pal_hiword(wp)))); return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

pal_lresult cmdfieldproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    view_window* v = reinterpret_cast<view_window*>(pal_getprop(h, "ZViewer"));
    // Without the record or the original procedure there is nothing to pass messages on to. This
    // holds before makecmdfield has finished and after view_destroy has removed the property.
    if (!v || !v->cmdproc)
        return pal_defwindowproc(h, msg, wp, lp);
    switch (msg) {
    case WM_KEYDOWN:
        if (wp == VK_RETURN) {
            const std::string text = pal_getwindowtext(h);
            view_request(v, text.c_str(), -1);
            return 0;
        }
        break;
    case WM_CHAR:
        // The character that follows the Enter key is swallowed, since WM_KEYDOWN has already sent
        // the request and the control should not act on it as well.
        if (wp == '\r' || wp == '\n')
            return 0;
        break;
    case WM_SETFOCUS: pal_setprop(h, "lastfocused", 1); break;
    case WM_KILLFOCUS:
        // Leaving for another of the Viewer's windows forgets the field;
        // leaving the Viewer keeps it, so that coming back returns here.
        if (own_window(v, static_cast<pal_hwnd>(wp)))
            pal_removeprop(h, "lastfocused");
        break;
    case WM_LBUTTONDOWN: view_raise(v); break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        // System keys go to the main frame, so its menu keys work while the user types here.
        if (win_state.frame)
            return pal_sendmessage(win_state.frame, msg, wp, lp);
        return 0;
    case WM_COMMAND:
        // Choices from view_editmenu arrive here. Cut, Copy and Clear go straight to the control's
        // original procedure, while Paste is done by win_pastetext, as is a plain WM_PASTE.
        switch (pal_loword(wp)) {
        case CMD_SELECTALL: pal_sendmessage(h, EM_SETSEL, 0, -1); return 0;
        case CMD_CLEAR: pal_callwindowproc(v->cmdproc, h, WM_CLEAR, 0, 0); return 0;
        case CMD_COPY: pal_callwindowproc(v->cmdproc, h, WM_COPY, 0, 0); return 0;
        case CMD_PASTE: win_pastetext(h); return 0;
        case CMD_CUT: pal_callwindowproc(v->cmdproc, h, WM_CUT, 0, 0); return 0;
        default: break;
        }
        break;
    case WM_PASTE: win_pastetext(h); return 0;
    case WM_MOUSEWHEEL:
        if (v->pane)
            return pal_sendmessage(v->pane, msg, wp, lp);
        return 0;
    case WM_RBUTTONDOWN: view_editmenu(h, v); return 0;
    default: break;
    }
    // Cases that break end here, so the control still does its normal work after the extra step;
    // cases that return keep the message from it.
    return pal_callwindowproc(v->cmdproc, h, msg, wp, lp);
}

void makecmdfield(pal_hwnd frame, view_window* v)
{
    // Position and width are provisional; view_layout places the field and the Find button once
    // the frame is complete.
    v->cmdfield =
        pal_createwindow(WS_EX_CLIENTEDGE, PAL_RICHEDIT, "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 0,
                         10, 22, frame, VIEW_CMDFIELD_ID);
    if (!v->cmdfield)
        return;
    pal_sendmessage(v->cmdfield, EM_EXLIMITTEXT, 0, 255);
    // Set before subclassing, because cmdfieldproc finds its record through this property.
    pal_setprop(v->cmdfield, "ZViewer", reinterpret_cast<pal_lparam>(v));
    v->cmdproc = pal_subclass(v->cmdfield, cmdfieldproc);
    v->findbutton = pal_createwindow(0, PAL_BUTTON, "Find", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_BITMAP, 0, 0, 22,
                                     22, frame, VIEW_FIND_ID);
    // a plain button showing the Find picture
    if (v->findbutton)
        pal_sendmessage(v->findbutton, BM_SETIMAGE, IMAGE_BITMAP, win_loadbitmap(111));
    pal_setprop(v->cmdfield, "Find", static_cast<pal_lparam>(v->findbutton));
}

// Stays 0 until registration succeeds, so view_open tries again, and warns again, at each new
// opening until then.
unsigned find_message = 0;

pal_hwnd create_frame(view_window* v, bool visible)
{
    int shown = 0, x = 0, y = 0, w = 0, h = 0;
    win_getplacement(WPL_VIEWER, &shown, &x, &y, &w, &h);
    // A desk of 1000 by 700 gives a frame of 980 by 680 at (10, 10). On a small desk the minimum
    // of 400 by 300 wins, even if the frame then reaches past the edge.
    if (w <= 0 || h <= 0) {
        // Never placed: most of the desk.
        const pal_rect d = pal_getclientrect(win_state.desk);
        x = 10;
        y = 10;
        w = std::max(400, d.right - 20);
        h = std::max(300, d.bottom - 20);
    }
    unsigned style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    if (visible)
        style |= WS_VISIBLE;
    // WM_CREATE runs inside this call and sets v->frame, so view_build can rely on it as soon as
    // the call has succeeded.
    return pal_createwindow(0, WCLASS_VIEWER, "Zanto Viewer", style, x, y, w, h, win_state.desk, 0,
                            reinterpret_cast<pal_lparam>(v));
}

}  // namespace

// ---- Classes, opening and placing -------------------------------------------------------------

void view_register()
{
    pal_wndclass frame;
    frame.name = WCLASS_VIEWER;
    frame.proc = frameproc;
    frame.icon = "IDI_APPLICATION";
    frame.background = COLOR_WINDOW + 1;
    pal_registerclass(frame);
    // The pane shares the frame's icon and background; only the name and the procedure differ.
    pal_wndclass pane = frame;
    pane.name = PANE_CLASS;
    pane.proc = paneproc;
    pal_registerclass(pane);
}

void view_open(int flag, view_window* v)
{
    if (!v)
        return;
    if (v->frame && pal_iswindow(v->frame)) {
        // Flag 0 means "go to the stored placement". A slot without a size is ignored, and the
        // window is raised where it stands.
        if (flag == 0) {
            int shown, x, y, w, h;
            win_getplacement(WPL_VIEWER, &shown, &x, &y, &w, &h);
            if (w > 0 && h > 0)
                pal_movewindow(v->frame, x, y, w, h, true);
        }
        view_raise(v);
        return;
    }
    // With flag 0 a closed Viewer stays closed; any other flag creates it, provided the desk
    // exists.
    if (flag == 0 || !win_state.desk || !pal_iswindow(win_state.desk))
        return;
    if (v->timer)
        pal_killtimer(v->pane, v->timer);
    const pal_hwnd f = create_frame(v, true);
    if (!f)
        return;
    view_build(v);
    if (!find_message) {
        find_message = pal_findmsgstring();
        if (!find_message)
            win_msgbox(0, "Could not register a message required", "by the Viewer. The Viewer",
                       "find dialog can not be started.");
    }
    view_raise(v);
}

void view_createunseen(view_window* v)
{
    if (!win_state.desk || !pal_iswindow(win_state.desk))
        return;
    // Has to stay set until after pal_destroywindow: view_destroy reads it to keep the history and
    // to leave the focus and the shown flag alone.
    v->creating = true;
    const pal_hwnd f = create_frame(v, false);
    if (f) {
        v->newest = 500;
        v->top = 1;
        view_build(v);
        v->newest = 0;
        v->top = 0;
        pal_destroywindow(f);
    }
    v->creating = false;
}

// Moves the main Viewer to its stored placement and raises it if it is open, and does nothing if
// it is not.
void view_moveto() { view_open(0, view_mainviewer()); }

// ---- Building and layout ------------------------------------------------------------------------

void view_toolbarfont(view_window* v)
{
    pal_logfont f;
    f.face = "MS Sans Serif";
    // A negative height asks for that character height, not the height of the whole cell.
    f.height = -8;
    f.width = 4;
    f.weight = 400;
    f.charset = 1;
    f.pitchandfamily = 34;
    v->tbfont = f;
    const pal_textmetric tm = pal_fontmetrics(f);
    // Buttons are one and a half text lines high but at least 20: a line of 13 gives 19, raised to
    // 20, and a line of 16 gives 24. The width is eleven average characters, at least 60.
    v->tbheight = std::max(20, 3 * (tm.height + tm.externalleading) / 2);
    v->buttonwidth = std::max(60, 11 * tm.avecharwidth);
}

void view_build(view_window* v)
{
    const pal_hwnd frame = v->frame;
    if (!frame)
        return;
    // A history already in the record is kept. If none can be allocated, the frame stays without
    // children, and view_layout does nothing because there is no pane.
    if (!v->history) {
        v->history = new (std::nothrow) view_history;
        if (!v->history) {
            win_msgbox(0, "Unable to allocate memory necessary for Viewer");
            return;
        }
    }
    // Comes before any placing, since the pane's top and the buttons' sizes derive from the
    // measured font.
    view_toolbarfont(v);
    const pal_rect c = pal_getclientrect(frame);
    v->statusbar = pal_createwindow(0, PAL_STATUSBAR, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame, 0);
    v->statusheight = v->statusbar ? pal_getwindowrect(v->statusbar).height() : 0;
    const int top = v->tbheight + 32;
    // The returned handle is not used: the pane's own WM_CREATE passes it to view_attach during
    // this call. The height is held at 0 when the frame is too low for toolbar and status bar.
    pal_createwindow(0, PANE_CLASS, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL, 0, top,
                     c.right, std::max(0, c.bottom - top - v->statusheight), frame, 0, reinterpret_cast<pal_lparam>(v));
    const pal_hmenu sys = pal_getsystemmenu(frame, false);
    pal_appendmenu(sys, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(sys, MF_STRING, SC_FONT, "&Fonts");
    v->leftmargin = 10;
    v->topmargin = 0;
    view_setfonts(v);
    // The pane was created before the margins and fonts were set, so its size is handed on again
    // now that they are.
    if (v->pane) {
        const pal_rect pr = pal_getclientrect(v->pane);
        view_resize(v, pr.height(), pr.width());
    }
    set_shown(1);
    const int w = v->buttonwidth;
    for (int i = 0; i < 7; ++i) {
        const button_def& b = button_table[i];
        v->buttons[i] =
            pal_createwindow(0, PAL_BUTTON, b.caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, b.x_w * w + b.x_add, 3,
                             w + b.w_add, v->tbheight, frame, static_cast<std::uint32_t>(i));
        // Back starts disabled, the other six enabled.
        view_enablebutton(v, i, i != 0);
    }
    makecmdfield(frame, v);
    view_settitle(frame, v);
    view_setcmdtext(v, v->cmdfield);
    save_place(v, false);
    view_layout(v);
}

void view_layout(view_window* v)
{
    const pal_hwnd frame = v->frame;
    // Size messages that arrive before the pane exists are ignored; view_build lays everything out
    // at its end.
    if (!frame || !v->pane)
        return;
    const pal_rect c = pal_getclientrect(frame);
    // Saves the new size but keeps the stored position, which WM_MOVE looks after.
    save_place(v, true);
    const int label = pal_textwidth(v->tbfont, "Command:");
    const int y = v->tbheight + 5;
    // The field fills the space between label and Find button. With a client width of 600 and a
    // label of 60 it runs from 65 to 573, and the button from 575 to 597.
    if (v->cmdfield)
        pal_movewindow(v->cmdfield, label + 5, y, std::max(0, c.right - label - 32), 22, true);
    if (v->findbutton)
        pal_movewindow(v->findbutton, c.right - 25, y, 22, 22, true);
    if (v->statusbar)
        pal_movewindow(v->statusbar, 0, c.bottom - v->statusheight, c.right, v->statusheight, true);
    const int top = v->tbheight + 32;
    pal_movewindow(v->pane, 0, top, c.right, std::max(0, c.bottom - top - v->statusheight), true);
    pal_invalidaterect(frame, nullptr, true);
}

void view_enablebutton(view_window* v, int button, bool enable)
{
    if (button < 0 || button >= 7)
        return;
    // Recorded even when the button window does not exist, because keydown consults this flag and
    // not the window.
    v->enabled[button] = enable;
    if (v->buttons[button] && pal_iswindow(v->buttons[button]))
        pal_enablewindow(v->buttons[button], enable);
}

// ---- Commands and menus ---------------------------------------------------------------------------

void view_command(int id, view_window* v)
{
    switch (id) {
    case 0:
    case CMD_BACK2: view_back(v); break;
    case 1: view_refresh(v); break;
    case 2: view_request(v, "", 5); break;
    case 3: view_request(v, "viewer", 12); break;
    case 4: view_request(v, "contents", 12); break;
    case 5: view_request(v, "whatsnew", 12); break;
    case 6: view_request(v, "news", 20); break;
    case VIEW_FIND_ID:
    case static_cast<int>(SC_FIND): view_finddlg(v); break;
    case CMD_COPYTABLE: view_copysel(v, 1); break;
    case CMD_COPYHTML: view_copysel(v, 2); break;
    case CMD_COPY:
        // A selection in the pane takes precedence; without one, Copy applies to the command field
        // through its original procedure.
        if (v->sel.active)
            view_copysel(v, 0);
        else if (v->cmdfield && v->cmdproc)
            pal_callwindowproc(v->cmdproc, v->cmdfield, WM_COPY, 0, 0);
        break;
    case CMD_PRINT:
        if (menu_hooks.viewer_print)
            menu_hooks.viewer_print(v->frame);
        break;
    case static_cast<int>(SC_FONT): fontdialog(v); break;
    default: break;
    }
}

void view_popupmenu(view_window* v)
{
    const bool sel = v->sel.active;
    const unsigned copy = sel ? MF_ENABLED : MF_GRAYED;
    // Entry 0 has nothing before it, and -1 means an empty history, so Back needs a current index
    // of at least 1.
    const bool back = v->history && v->history->current > 0;
    const pal_hmenu m = pal_createpopupmenu();
    pal_appendmenu(m, MF_STRING | (back ? MF_ENABLED : MF_GRAYED), CMD_BACK2, "&Back");
    pal_appendmenu(m, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(m, MF_STRING | copy, CMD_COPY, sel ? "&Copy Text\tCtrl+C" : "&Copy\tCtrl+C");
    pal_appendmenu(m, MF_STRING | copy, CMD_COPYTABLE, "Copy &Table");
    pal_appendmenu(m, MF_STRING | copy, CMD_COPYHTML, "Copy Table as &HTML");
    pal_appendmenu(m, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(m, MF_STRING, CMD_PRINT, "&Print Viewer...");
    pal_appendmenu(m, MF_STRING, SC_FONT, "&Font...");
    pal_appendmenu(m, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(m, MF_STRING, SC_FIND, "&Find in Viewer...");
    const pal_point at = pal_clienttoscreen(v->pane ? v->pane : v->frame, {v->mousex, v->mousey});
    const int id = pal_trackpopupmenu(m, TPM_RIGHTALIGN | TPM_RETURNCMD, at.x, at.y, v->frame);
    pal_destroymenu(m);
    // Messages are still handled while the menu is open, so the frame may have gone or the Viewer
    // become busy by the time a choice returns.
    if (id && v->frame && pal_iswindow(v->frame) && !viewer_busy)
        view_command(id, v);
}

void view_editmenu(pal_hwnd cmdfield, view_window* v)
{
    long from = 0, to = 0;
    pal_sendmessage(cmdfield, EM_GETSEL, reinterpret_cast<pal_wparam>(&from), reinterpret_cast<pal_lparam>(&to));
    const unsigned sel = from != to ? MF_ENABLED : MF_GRAYED;
    const unsigned paste = pal_isclipboardformatavailable(PAL_CF_TEXT) ? MF_ENABLED : MF_GRAYED;
    const pal_hmenu m = pal_createpopupmenu();
    pal_appendmenu(m, MF_STRING | sel, CMD_CUT, "Cu&t\tCtrl+X");
    pal_appendmenu(m, MF_STRING | sel, CMD_COPY, "&Copy\tCtrl+C");
    pal_appendmenu(m, MF_STRING | paste, CMD_PASTE, "&Paste\tCtrl+V");
    pal_appendmenu(m, MF_STRING | sel, CMD_CLEAR, "Cle&ar\tDel");
    pal_appendmenu(m, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(m, MF_STRING, CMD_SELECTALL, "Select A&ll\tCtrl+A");
    const pal_rect r = pal_getwindowrect(cmdfield);
    // Set just for the time the menu is tracked, so other code can tell that the field's menu is
    // open.
    v->menuopen = true;
    const int id = pal_trackpopupmenu(m, TPM_RIGHTALIGN | TPM_RETURNCMD, r.left, r.bottom, cmdfield);
    v->menuopen = false;
    pal_destroymenu(m);
    // The choice is sent to the field itself, where cmdfieldproc carries it out.
    if (id && pal_iswindow(cmdfield))
        pal_sendmessage(cmdfield, WM_COMMAND, pal_makewparam(static_cast<unsigned>(id), 0), 0);
}

// ---- Closing ---------------------------------------------------------------------------------------

namespace {

void free_history(view_window* v)
{
    if (!v->history)
        return;
    // Resetting the entry drops its spool pointer, so the second pass that WM_DESTROY makes after
    // WM_CLOSE does not free the same document twice.
    for (view_histentry& e : v->history->entries) {
        view_spoolfree(e.spool);
        e = view_histentry{};
    }
    v->history->current = -1;
}

}  // namespace

void view_close(view_window* v)
{
    free_history(v);
    // The current spool may be one of those just freed, so the pointer is cleared with them. The
    // history object itself remains until view_destroy.
    v->spool = nullptr;
    v->newest = 0;
    v->top = 0;
}

void view_destroy(view_window* v)
{
    const pal_hwnd frame = v->frame;
    // The frame receives WM_DESTROY before its children are destroyed, so the field still exists
    // here. Its original procedure is put back so that its last messages do not enter
    // cmdfieldproc.
    if (v->cmdfield && pal_iswindow(v->cmdfield)) {
        pal_removeprop(v->cmdfield, "Find");
        pal_removeprop(v->cmdfield, "ZViewer");
        if (v->cmdproc)
            pal_setwindowlong(v->cmdfield, GWL_WNDPROC, reinterpret_cast<pal_lparam>(v->cmdproc));
    }
    if (v->finddlg && pal_iswindow(v->finddlg))
        pal_destroywindow(v->finddlg);
    v->finddlg = 0;
    if (!v->creating) {
        win_focusnext(frame);
        set_shown(0);
        // Every document goes with the window, however it was destroyed.
        free_history(v);
        delete v->history;
        v->history = nullptr;
        v->spool = nullptr;
        v->newest = 0;
        v->top = 0;
    }
    // The record outlives the window. Clearing the handles makes view_open see a closed Viewer and
    // keeps later calls from using dead windows.
    v->cmdfield = 0;
    v->cmdproc = nullptr;
    v->findbutton = 0;
    v->statusbar = 0;
    v->statusheight = 0;
    v->pane = 0;
    v->frame = 0;
    for (pal_hwnd& b : v->buttons)
        b = 0;
}
