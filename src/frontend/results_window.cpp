// The Results window: a frame (class "ZantoSTextDarea") around a text pane
// (class "ZantoSText") that shows the Results record view_results of the
// text engine.  The frame routes keys, characters, commands and the font
// choice; the pane hands painting, the mouse and scrolling to the engine.
// resw_place makes the scroll-back ring once per launch and joins the
// Results record to the main output context's line sink.
#include <algorithm>
#include <cstdint>

#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

namespace {

// Two window procedures share one record, reached through rec(). Creating the frame makes the pane
// and attaches it to the record. After that the pane sends focus, keys, characters and commands up
// to the frame, and the frame sends scrolling, wheel and font messages down. Output takes another
// path: join_output puts results_sink on qtx_results and keeps the sink it found there in chain.
// The classes have to be registered before resw_place creates the frame, and resw_place makes the
// ring before it joins the output.
view_window& rec() { return view_results; }

// The sink that was in force before the Results window joined the output
// (the terminal's, or a test's): it keeps receiving every line, and answers
// the --more-- wait when there is one.  Not while a view shows the windows
// (the web page): the Results window is then the output's one display, so
// the terminal repeats nothing, and the --more-- wait is the window's own,
// answered by a key or the toolbar's button.
struct sink_chain {
    // Null when no sink was set before, so it is tested before it is called.
    qtx_sink sink = nullptr;
    void* user = nullptr;
    // Set once and not cleared again: a second join would find results_sink in force and lose the
    // sink saved here.
    bool joined = false;
};
sink_chain chain;

int results_sink(void*, const qtx_line* line, int code)
{
    if (win_state.viewshows)
        return view_sinkline(&rec(), line, code);
    if (code == QTX_SINK_MORE && chain.sink) {
        // The prompt line shows until the next line replaces it; the wait is
        // the other sink's.
        view_sinkline(&rec(), line, QTX_SINK_PARTIAL);
        // The code goes on unchanged, so the chained sink still sees the wait, although the window
        // was given the line as a partial one. Its answer is the one returned.
        return chain.sink(chain.user, line, code);
    }
    // Without a chained sink a QTX_SINK_MORE line comes here too, with its own code. For ordinary
    // lines the window's result counts and the chained sink's is dropped.
    const int r = view_sinkline(&rec(), line, code);
    if (chain.sink)
        chain.sink(chain.user, line, code);
    return r;
}

void join_output()
{
    // When qtx_results is still null, joined stays false, so that a later call can try again.
    if (chain.joined || !qtx_results)
        return;
    qtx_getcallback(qtx_results, &chain.sink, &chain.user);
    // Chaining to results_sink itself would make it call itself without end.
    if (chain.sink == results_sink)
        chain.sink = nullptr;
    qtx_setcallback(qtx_results, results_sink, nullptr);
    chain.joined = true;
}

bool frame_is_top()
{
    const pal_hwnd f = rec().frame;
    return f && win_state.desk && pal_gettopwindow(win_state.desk) == f;
}

bool has_selection() { return rec().sel.active; }

void fontdialog()
{
    pal_choosefont cf;
    cf.owner = rec().frame;
    cf.font = rec().font;
    // The dialog opens on the current font and offers fixed-pitch fonts alone.
    cf.flags = CF_SCREENFONTS | CF_FIXEDPITCHONLY | CF_INITTOLOGFONTSTRUCT;
    if (!pal_choosefontdlg(cf))
        return;
    // The record changes only once the choice is accepted; a cancelled dialog leaves the old font
    // in force.
    rec().font = cf.font;
    view_setfonts(&rec());
}

void vscroll(unsigned code, long position = 0)
{
    // Keys thus take the same path as the scroll bar: the code travels in the low word and the
    // position in the high word, and paneproc unpacks them for view_scroll.
    if (rec().pane)
        pal_sendmessage(rec().pane, WM_VSCROLL, pal_makewparam(code, static_cast<unsigned>(position)), 0);
}

void popupmenu(pal_lparam lp)
{
    const bool sel = has_selection();
    const unsigned copy = sel ? MF_ENABLED : MF_GRAYED;
    const pal_hmenu m = pal_createpopupmenu();
    pal_appendmenu(m, MF_STRING | copy, CMD_COPY, sel ? "&Copy Text\tCtrl+C" : "&Copy\tCtrl+C");
    pal_appendmenu(m, MF_STRING | copy, CMD_COPYTABLE, "Copy &Table");
    pal_appendmenu(m, MF_STRING | copy, CMD_COPYHTML, "Copy Table as &HTML");
    pal_appendmenu(m, MF_STRING, CMD_PRINT, "&Print Results...");
    pal_appendmenu(m, MF_STRING, SC_FONT, "&Font...");
    const pal_hwnd pane = rec().pane;
    const pal_point at = pal_clienttoscreen(pane, {pal_xparam(lp), pal_yparam(lp)});
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command; 0 means that
    // the menu was dismissed.
    const int id = pal_trackpopupmenu(m, TPM_RIGHTALIGN | TPM_RETURNCMD, at.x, at.y, pane);
    pal_destroymenu(m);
    // The pane may have gone while the menu was open, so its handle is tested again. The command
    // then passes from the pane to the frame and ends in resw_command, which also takes SC_FONT.
    if (id && pal_iswindow(pane))
        pal_sendmessage(pane, WM_COMMAND, pal_makewparam(static_cast<unsigned>(id), 0), 0);
}

void store_place(pal_hwnd frame, bool size_only)
{
    int shown, x, y, w, h;
    win_getplacement(WPL_RESULTS, &shown, &x, &y, &w, &h);
    const pal_rect r = pal_getplacementrect(frame);
    // When only the size is to be stored, x and y keep the values just read from the slot. The
    // shown state is written back as read in both cases.
    if (!size_only) {
        x = r.left;
        y = r.top;
    }
    win_setplacement(WPL_RESULTS, shown, x, y, r.width(), r.height());
    // The record keeps left, top, width and height in 16 bits, not the right and bottom edges: a
    // frame from 10,20 to 650,420 gives 10, 20, 640, 400.
    rec().place[0] = static_cast<std::int16_t>(x);
    rec().place[1] = static_cast<std::int16_t>(y);
    rec().place[2] = static_cast<std::int16_t>(r.width());
    rec().place[3] = static_cast<std::int16_t>(r.height());
}

// Items are found by command id, whichever menu is opening. The result tells frameproc whether
// something was changed; if not, the message goes on to the default procedure.
bool initmenu(pal_hmenu menu)
{
    bool applied = false;
    if (pal_isclipboardformatavailable(PAL_CF_TEXT)) {
        pal_modifymenu(menu, CMD_PASTE, MF_BYCOMMAND | MF_STRING, CMD_PASTE, "&Paste Text in Command Window\tCtrl+V");
        pal_enablemenuitem(menu, CMD_PASTE, MF_BYCOMMAND | MF_ENABLED);
        applied = true;
    }
    if (has_selection()) {
        for (unsigned id : {CMD_COPY, CMD_COPYTABLE, CMD_COPYHTML})
            pal_enablemenuitem(menu, id, MF_BYCOMMAND | MF_ENABLED);
        applied = true;
    }
    return applied;
}

pal_lresult frameproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    view_window& w = rec();
    switch (msg) {
    case WM_CREATE: {
        // Stored before the pane is created, because paneproc forwards messages to w.frame.
        w.frame = h;
        const pal_rect c = pal_getclientrect(h);
        const pal_hwnd pane = pal_createwindow(0, "ZantoSText", "",
                                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL,
                                               0, 0, c.right, std::max(0, c.bottom - w.statusheight), h, 0);
        // By the Windows convention, -1 from WM_CREATE calls the creation of the frame off.
        if (!pane)
            return -1;
        view_attach(&w, pane);
        view_setfonts(&w);
        const pal_hmenu sys = pal_getsystemmenu(h, false);
        // Close is grayed, so the system menu does not offer to end this window.
        pal_enablemenuitem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        pal_appendmenu(sys, MF_SEPARATOR, 0, nullptr);
        pal_appendmenu(sys, MF_STRING, SC_FONT, "&Font...");
        pal_setfocus(h);
        return 0;
    }
    case WM_DESTROY:
        // Zero handles tell the other routines that there is no window. The ring stays in the
        // record, and a frame made later uses it again.
        w.frame = 0;
        w.pane = 0;
        return 0;
    case WM_MOVE: store_place(h, false); return pal_defwindowproc(h, msg, wp, lp);
    case WM_SIZE: {
        store_place(h, true);
        const int cw = static_cast<int>(pal_loword(static_cast<std::uintptr_t>(lp)));
        const int ch = static_cast<int>(pal_hiword(static_cast<std::uintptr_t>(lp)));
        // The pane leaves a strip of statusheight free at the bottom: with a client height of 400
        // and a strip of 20 it gets 380. A frame lower than the strip gives 0, not a negative
        // height.
        if (w.pane && pal_iswindow(w.pane))
            pal_movewindow(w.pane, 0, 0, cw, std::max(0, ch - w.statusheight), true);
        return 0;
    }
    // Claims the background as done, so that nothing is erased before painting, which would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    // The default procedure still has to see the click, since it starts the moving and sizing of
    // the frame.
    case WM_NCLBUTTONDOWN: view_raise(&w); return pal_defwindowproc(h, msg, wp, lp);
    case WM_KEYDOWN:
        switch (wp) {
        case VK_PRIOR: vscroll(VIEW_PAGEUP); return 0;
        case VK_NEXT: vscroll(VIEW_PAGEDOWN); return 0;
        case VK_UP: vscroll(VIEW_LINEUP); return 0;
        case VK_DOWN: vscroll(VIEW_LINEDOWN); return 0;
        case VK_HOME: vscroll(VIEW_THUMBPOSITION, 0); return 0;
        case VK_END: {
            // The scroll range's maximum less the page, plus one.
            const long range = w.newest - view_firstindex(&w) - 1;
            vscroll(VIEW_THUMBPOSITION, std::max(0L, range - w.pagelines + 1) & 0xFFFF);
            return 0;
        }
        default: return pal_defwindowproc(h, msg, wp, lp);
        }
    case WM_CHAR:
        // While win_modalstate is set the character is swallowed and the Command window is not
        // brought up.
        if (win_modalstate != 0)
            return 0;
        cmdw_show();
        if (const pal_hwnd edit = cmdw_edit())
            pal_sendmessage(edit, WM_CHAR, wp, lp);
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        if (win_state.frame)
            return pal_sendmessage(win_state.frame, msg, wp, lp);
        return 0;
    case WM_SETFONT:
        if (w.pane)
            pal_sendmessage(w.pane, msg, wp, lp);
        return 0;
    case WM_COMMAND: resw_command(static_cast<int>(pal_loword(wp))); return pal_defwindowproc(h, msg, wp, lp);
    case WM_SYSCOMMAND:
        // The system uses the low four bits of a WM_SYSCOMMAND id for itself, so they are masked
        // off before the comparison.
        if ((wp & 0xFFF0u) == SC_FONT) {
            fontdialog();
            return 0;
        }
        return pal_defwindowproc(h, msg, wp, lp);
    case WM_INITMENUPOPUP:
        if (initmenu(static_cast<pal_hmenu>(wp)))
            return 0;
        return pal_defwindowproc(h, msg, wp, lp);
    case WM_MOUSEWHEEL:
        if (w.pane)
            pal_sendmessage(w.pane, msg, wp, lp);
        return 0;
    case WM_PASTE:
        cmdw_show();
        if (const pal_hwnd edit = cmdw_edit()) {
            pal_setfocus(edit);
            pal_sendmessage(edit, WM_PASTE);
        }
        return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

pal_lresult paneproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    view_window& w = rec();
    const int x = pal_xparam(lp), y = pal_yparam(lp);
    switch (msg) {
    case WM_SIZE:
        // view_resize takes the height first and then the width, the reverse of their order in lp.
        view_resize(&w, static_cast<int>(pal_hiword(static_cast<std::uintptr_t>(lp))),
                    static_cast<int>(pal_loword(static_cast<std::uintptr_t>(lp))));
        return pal_defwindowproc(h, msg, wp, lp);
    case WM_SETFOCUS:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_COMMAND:
        if (w.frame)
            pal_sendmessage(w.frame, msg, wp, lp);
        return 0;
    case WM_PAINT: view_paint(&w); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: view_setfonts(&w); return 0;
    case WM_MOUSEMOVE: view_mousemove(&w, (wp & MK_LBUTTON) != 0, x, y); return 0;
    case WM_LBUTTONDOWN: view_mousedown(&w, x, y); return 0;
    case WM_LBUTTONUP: view_mouseup(&w, x, y, (wp & MK_SHIFT) != 0, false); return 0;
    // The middle button presses and follows a link as the left does, with
    // the middle flag (a link opened in a new Viewer).
    case WM_MBUTTONDOWN: view_mousedown(&w, x, y); return 0;
    case WM_MBUTTONUP: view_mouseup(&w, x, y, (wp & MK_SHIFT) != 0, true); return 0;
    case WM_VSCROLL: view_scroll(&w, static_cast<int>(pal_loword(wp)), static_cast<long>(pal_hiword(wp))); return 0;
    case WM_NCLBUTTONDOWN: view_raise(&w); return pal_defwindowproc(h, msg, wp, lp);
    case WM_RBUTTONDOWN: popupmenu(lp); return 0;
    // The wheel's delta is signed: without the cast to 16 bits a turn of -120 would arrive as
    // 65416 and scroll the wrong way.
    case WM_MOUSEWHEEL: win_wheel(h, static_cast<int>(static_cast<std::int16_t>(pal_hiword(wp)))); return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

}  // namespace

void resw_register()
{
    pal_wndclass frame;
    frame.name = WCLASS_RESULTS;
    frame.proc = frameproc;
    frame.style = CS_HREDRAW | CS_VREDRAW;
    frame.icon = "IDI_APPLICATION";
    pal_registerclass(frame);
    // The pane's class starts as a copy of the frame's, so a change to the style or icon above
    // reaches both.
    pal_wndclass pane = frame;
    pane.name = "ZantoSText";
    pane.proc = paneproc;
    pal_registerclass(pane);
}

void resw_place(int create)
{
    view_window& w = rec();
    int shown = 0, x = 0, y = 0, width = 0, height = 0;
    win_getplacement(WPL_RESULTS, &shown, &x, &y, &width, &height);
    // An existing frame is moved to its stored place, whatever create says; without a frame a zero
    // create does nothing.
    if (!create || (w.frame && pal_iswindow(w.frame))) {
        if (w.frame && pal_iswindow(w.frame)) {
            pal_movewindow(w.frame, x, y, width, height, true);
            pal_invalidaterect(w.frame, nullptr, true);
        }
        return;
    }
    if (!win_state.desk || !pal_iswindow(win_state.desk))
        return;
    if (w.kind != 0)
        view_initwindows();
    // The ring outlives the frame, so a second creation keeps the lines. If the size from the
    // settings cannot be had, 10000 is tried; should that fail too, the ring stays null and the
    // output is not joined.
    if (!w.ring) {
        w.ring = resw_ringinit(static_cast<std::size_t>(settings.scrollbufsize));
        if (!w.ring)
            w.ring = resw_ringinit(10000);
    }
    // The selection lives in the record, so one left by an earlier frame has to be dropped.
    view_clearsel(&w);
    // The handle returned is not needed here: WM_CREATE has already put it into the record.
    pal_createwindow(0, WCLASS_RESULTS, "Zanto Results",
                     WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU |
                         WS_THICKFRAME,
                     x, y, width, height, win_state.desk, 0);
    if (w.ring && !win_state.batch)
        join_output();
}

// A later chance to join, for when resw_place ran before qtx_results was there. join_output tests
// its flag, so repeated calls do nothing more.
void resw_joinoutput()
{
    if (rec().ring && rec().frame && !win_state.batch)
        join_output();
}

void resw_setlinegap(int gap)
{
    // A gap of -3 becomes 0 and one of 14 becomes 10; the settings receive the limited value, not
    // the one asked for.
    rec().linegap = std::clamp(gap, 0, 10);
    settings.linegap = rec().linegap;
    view_setfonts(&rec());
}

int resw_linegap() { return rec().linegap; }

void resw_command(int id)
{
    switch (id) {
    case CMD_COPY:
    case CMD_COPYTABLE:
    case CMD_COPYHTML:
        // Copying is ignored unless the Results frame is the top window of the desk. The command
        // id becomes the mode of view_copysel: 0 for text, 1 for a table, 2 for HTML.
        if (frame_is_top())
            view_copysel(&rec(), id == CMD_COPY ? 0 : id == CMD_COPYTABLE ? 1 : 2);
        break;
    case CMD_PRINT:
        if (menu_hooks.results_print)
            menu_hooks.results_print();
        break;
    case SC_FONT: fontdialog(); break;
    default: break;
    }
}

// A handle whose window has gone is returned as 0, so a caller needs just one test.
pal_hwnd resw_frame() { return rec().frame && pal_iswindow(rec().frame) ? rec().frame : 0; }
pal_hwnd resw_pane() { return rec().pane && pal_iswindow(rec().pane) ? rec().pane : 0; }

void win_wheel(pal_hwnd pane, int delta)
{
    if (!pane)
        return;
    // A usual notch of 120 gives three lines up, and -80 gives two down. The division drops the
    // remainder, so a delta of 30 scrolls nothing.
    const int lines = delta / 40;
    const unsigned code = lines > 0 ? VIEW_LINEUP : VIEW_LINEDOWN;
    for (int i = 0; i < (lines < 0 ? -lines : lines); ++i)
        pal_sendmessage(pane, WM_VSCROLL, code, 0);
}
