// The main window: the frame (class "Zanto") with its status bar, toolbar
// and desk (class "ZaDesk"), the close question, the exit dialog and the
// start of the exit.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/frontend/console.h"
#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "session_windows.h"
#include "zanto/core/interp_state.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"

namespace {

// The desk starts this far below the frame's top edge, both when it is created and in frame_size,
// so the toolbar has its strip to itself.
constexpr int TOOLBAR_HEIGHT = 32;

// Called when the frame moves or changes size, so that the Variables and Review windows are placed
// afresh.
void place_floating()
{
    varw_place(0);
    revw_place(0);
}

void store_frameplace(pal_hwnd frame)
{
    // The rectangle of a minimised or maximised frame is not kept, so frameplace goes on holding
    // the last normal placement.
    if (pal_isiconic(frame) || pal_iszoomed(frame))
        return;
    const pal_rect r = pal_getwindowrect(frame);
    // The four slots are left, top, width and height, not the right and bottom edges. They are
    // stored as 16-bit numbers.
    win_state.frameplace[0] = static_cast<std::int16_t>(r.left);
    win_state.frameplace[1] = static_cast<std::int16_t>(r.top);
    win_state.frameplace[2] = static_cast<std::int16_t>(r.width());
    win_state.frameplace[3] = static_cast<std::int16_t>(r.height());
}

void frame_size(pal_hwnd frame, pal_wparam kind, pal_lparam lp)
{
    win_state_t& s = win_state;
    // A size other than minimised means the frame has been shown. frame_queryopen reads this flag
    // in batch mode to choose its message.
    if (kind != SIZE_MINIMIZED)
        con_restored = true;
    // The message packs the client width in the low word and the height in the high word.
    const int cw = pal_loword(static_cast<std::uintptr_t>(lp)), ch = pal_hiword(static_cast<std::uintptr_t>(lp));
    if (s.statusbar && pal_iswindow(s.statusbar)) {
        // The status bar keeps its own height and is moved to the bottom edge. This must come
        // before the desk is sized, because the desk's height is worked out from status_h.
        const int h = pal_getwindowrect(s.statusbar).height();
        pal_movewindow(s.statusbar, 0, ch - h, cw, h, true);
        s.status_h = h;
        s.status_w = cw;
    }
    place_floating();
    store_frameplace(frame);
    // The desk gets what the toolbar and status bar leave over. With a client height of 600 and a
    // status bar of 20 that is 600 - 20 - 32 = 548; a frame too low for both gives 0 and not a
    // negative height.
    if (s.desk && pal_iswindow(s.desk))
        pal_movewindow(s.desk, 0, TOOLBAR_HEIGHT, cw, std::max(0, ch - s.status_h - TOOLBAR_HEIGHT), true);
    if (s.toolbar && pal_iswindow(s.toolbar))
        pal_movewindow(s.toolbar, 0, 0, cw - 1, TOOLBAR_HEIGHT, true);
}

// The Edit menu of the menu bar, by its title.
bool is_edit_menu(pal_hwnd frame, pal_hmenu menu)
{
    const pal_hmenu bar = pal_getmenu(frame);
    const int n = pal_getmenuitemcount(bar);
    // The handle is compared with the submenus directly on the bar, so a nested popup is not
    // found. The label must match "&Edit" exactly as build_standard_bar writes it, marker
    // included.
    for (int i = 0; i < n; ++i)
        if (pal_getsubmenu(bar, i) == menu)
            return pal_getmenustring(bar, static_cast<unsigned>(i), MF_BYPOSITION) == "&Edit";
    return false;
}

// Returns 0 on every path, so the frame is not destroyed by the close itself. The program ends
// through the exit command that win_exitnow submits.
pal_lresult frame_close(pal_hwnd frame)
{
    if (win_modalstate == 1) {
        win_msgbox(0, "You must exit the data editor first.");
        return 0;
    }
    if (win_modalstate == 2) {
        win_msgbox(0, "You must exit the dialog box first.");
        return 0;
    }
    // The editor comes before the data question because it may refuse to close, and then the exit
    // is dropped before anything has been asked about the data.
    if (win_hooks.doedit_window) {
        if (const pal_hwnd ed = win_hooks.doedit_window(); ed && pal_iswindow(ed)) {
            pal_sendmessage(ed, WM_CLOSE);
            if (pal_iswindow(ed))
                return 0;  // the user cancelled
        }
    }
    // Stays 0 when the data is unchanged and no command runs. The exit then goes ahead without a
    // question and without saving.
    int answer = 0;
    if (ds_changed()) {
        // A minimised or hidden frame is brought up first, because it is the owner of the dialog
        // and the dialog is centred on it.
        if (pal_isiconic(frame) || !pal_iswindowvisible(frame))
            pal_showwindow(frame, SW_RESTORE);
        answer = win_exitsavedlg(frame, "Save changes to data before exiting?", "Exit Zanto");
        // Anything but Save or Don't Save counts as Cancel and keeps the program running.
        if (answer != IDYES && answer != IDNO)
            return 0;
    } else if (!con_waiting) {
        // A command runs: ask before interrupting it.
        if (pal_messagebox(frame, "Exit Zanto...\nAre you sure?", "Close Zanto",
                           MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
            return 0;
        // No unsaved data is involved on this path, so the exit is the one without saving.
        answer = IDNO;
    }
    // A false result means the save was not carried through. The dialog windows then stay open
    // along with the program.
    if (win_exitnow(answer == IDYES)) {
        // The dialog system's windows close with the program.
        for (pal_hwnd c : pal_children(win_state.desk))
            if (pal_hasprop(c, "dialog"))
                pal_sendmessage(c, WM_CLOSE);
    }
    return 0;
}

// Returning 0 refuses to open the minimised frame.
pal_lresult frame_queryopen(pal_hwnd frame)
{
    if (!win_state.started)
        return 0;
    if (interp_state.batch) {
        const std::string job = con_batchjob();
        // A long job name is cut to fit the line by snprintf, not written past its end.
        char line[600];
        if (!con_restored) {
            // The job has ended and the program waits for attention.
            std::snprintf(line, sizeof line, "%s has completed.", job.c_str());
            win_msgbox(1, line, "Output has been saved in the file", con_batchlogfile().c_str());
            // The completion notice is shown once. With the flag set, a later request takes the
            // other branch.
            con_restored = true;
        } else {
            std::snprintf(line, sizeof line, "Do you want to stop %s?", job.c_str());
            // A non-zero answer is Cancel, which here means stop: break_rc is set to interrupt the
            // job. OK lets it run on.
            if (win_msgbox(3, line, "OK to finish batch job, Cancel to stop") != 0)
                break_rc = 1;
        }
        return 0;  // in batch mode the frame never opens
    }
    con_restored = true;
    return pal_defwindowproc(frame, WM_QUERYOPEN, 0, 0);
}

}  // namespace

void win_makebrushes()
{
    // The position in this list is the index in win_state.brushes, so reordering it would change
    // the colour that each index stands for.
    static const int colours[6] = {COLOR_BTNFACE,       COLOR_BTNSHADOW, COLOR_HIGHLIGHT,
                                   COLOR_HIGHLIGHTTEXT, COLOR_WINDOW,    COLOR_WINDOWTEXT};
    for (int i = 0; i < 6; ++i)
        win_state.brushes[i] = pal_getsyscolor(colours[i]);
}

// The entries hold colour values, so clearing them to 0 is enough. On a colour change this runs
// just before win_makebrushes fills them again.
void win_freebrushes()
{
    for (auto& b : win_state.brushes)
        b = 0;
}

namespace {

// Whether a desk window can take the keys: shown and not minimised.
bool seen(pal_hwnd h) { return pal_iswindowvisible(h) && !pal_isiconic(h); }

}  // namespace

// The desk gets the focus from a window of it that was minimised: the next
// visible window below it takes the top and the focus (win_focusnext), so
// that no key reaches a window nobody sees.
pal_lresult win_deskproc(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_SETFOCUS) {
        // With no window on the desk there is nothing to pass the focus to, and it stays where it
        // is.
        if (const pal_hwnd top = pal_gettopwindow(hwnd)) {
            if (seen(top))
                pal_setfocus(top);
            else
                win_focusnext(top);
        }
        return 0;
    }
    if (msg == WM_SIZE)
        return 0;
    return pal_defwindowproc(hwnd, msg, wp, lp);
}

// Some messages are finished here and return their own value, while others do the frame's part and
// then still go to the default procedure. The return value of a case decides which, so it matters
// as much as the work done.
pal_lresult win_frameproc(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_CREATE: {
        win_makebrushes();
        con_keyclear();
        // The desk is created with zero width and height. The first WM_SIZE gives it its real size
        // in frame_size.
        win_state.desk = pal_createwindow(0, "ZaDesk", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, TOOLBAR_HEIGHT,
                                          0, 0, hwnd, 1);
        // No private font file: the faces come from the view.
        return 0;
    }
    case WM_DESTROY:
        win_freebrushes();
        pal_postquitmessage(0);
        return 0;
    case WM_MOVE:
        place_floating();
        store_frameplace(hwnd);
        return pal_defwindowproc(hwnd, msg, wp, lp);
    case WM_SIZE: frame_size(hwnd, wp, lp); return pal_defwindowproc(hwnd, msg, wp, lp);
    case WM_SETFOCUS:
        // The keys go to the desk's topmost window that can be seen (brought
        // to the top when a minimised one lies over it); with none the frame
        // keeps them.
        for (pal_hwnd h = pal_gettopwindow(win_state.desk); h; h = pal_getwindow(h, GW_HWNDNEXT))
            if (seen(h)) {
                // A window already on top just needs the focus; one lower down goes through
                // win_focus.
                if (h == pal_gettopwindow(win_state.desk))
                    pal_setfocus(h);
                else
                    win_focus(h);
                break;
            }
        return 0;
    case WM_CLOSE: return frame_close(hwnd);
    // The 0 refuses the end of the session, so unsaved data is not lost to a logoff.
    case WM_QUERYENDSESSION: win_msgbox(0, "Please exit Zanto before exiting Windows."); return 0;
    // Destroying the frame leads on to WM_DESTROY, which posts the quit message for the message
    // loop.
    case WM_QUIT: pal_destroywindow(hwnd); return 0;
    case WM_QUERYOPEN: return frame_queryopen(hwnd);
    case WM_SYSCOLORCHANGE:
        // The stored colours are those of the old scheme, so they are cleared and read again
        // before the default handling runs.
        win_freebrushes();
        win_makebrushes();
        return pal_defwindowproc(hwnd, msg, wp, lp);
    case WM_NOTIFY: {
        // Each notification structure begins with this header. The code in it tells which
        // structure lp really points to, so it is checked before the wider cast below.
        auto* hdr = reinterpret_cast<pal_nmhdr*>(lp);
        if (!hdr)
            return 0;
        // The toolbar asks whether a button may be inserted or removed while it is being
        // customised; 1 allows it.
        if (hdr->code == TBN_QUERYINSERT || hdr->code == TBN_QUERYDELETE)
            return 1;
        if (hdr->code == TTN_GETDISPINFO) {
            auto* tip = reinterpret_cast<pal_nmttdispinfo*>(lp);
            const char* t = win_tooltip(static_cast<int>(hdr->id));
            // An id without a tip yields an empty text in place of a null pointer.
            tip->text = t ? t : "";
            return 0;
        }
        return pal_defwindowproc(hwnd, msg, wp, lp);
    }
    case WM_COMMAND:
        win_command(hwnd, static_cast<int>(pal_loword(wp)), static_cast<pal_hwnd>(lp));
        return pal_defwindowproc(hwnd, msg, wp, lp);
    case WM_INITMENUPOPUP: {
        const auto menu = static_cast<pal_hmenu>(wp);
        win_initmenupopup(menu);
        // The Edit menu's message also goes to the topmost desk window, after win_initmenupopup
        // has done its part.
        if (is_edit_menu(hwnd, menu))
            if (const pal_hwnd top = pal_gettopwindow(win_state.desk))
                pal_sendmessage(top, msg, wp, lp);
        return 0;
    }
    case WM_THEMECHANGED:
        win_state.themed = win_themeactive();
        // The flag is cleared before the call so that win_measure does not take the old theme's
        // figures as current.
        win_state.measured = false;
        win_measure(nullptr, nullptr, nullptr, nullptr);
        return pal_defwindowproc(hwnd, msg, wp, lp);
    default: return pal_defwindowproc(hwnd, msg, wp, lp);
    }
}

// ---- The exit dialog ---------------------------------------------------------------------------------

namespace {

// Carries the texts and owner to exitdlg_proc through the dialog's lParam. The object lives on
// win_exitsavedlg's stack, which holds because the dialog is modal and reads it at WM_INITDIALOG.
struct exitdlg_args {
    const char* message;
    const char* caption;
    pal_hwnd owner;
};

pal_lresult exitdlg_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        const auto* a = reinterpret_cast<const exitdlg_args*>(lp);
        pal_messagebeep(MB_ICONWARNING);
        // 1101 is the static text of the template in win_exitsavedlg. It is created empty and
        // filled here.
        pal_setdlgitemtext(dlg, 1101, a->message);
        pal_setwindowtext(dlg, a->caption);
        // Centred over the owner (the frame when there is none); moved only
        // when both centred coordinates are non-zero.
        const pal_hwnd over = a->owner ? a->owner : win_state.frame;
        // An owner with left edge 100 and width 800 and a dialog 400 wide give x = 100 + (800 -
        // 400) / 2 = 300; y is worked out the same way.
        const pal_rect o = pal_getwindowrect(over), d = pal_getwindowrect(dlg);
        const int x = o.left + (o.width() - d.width()) / 2, y = o.top + (o.height() - d.height()) / 2;
        if (x != 0 && y != 0)
            pal_movewindow(dlg, x, y, d.width(), d.height(), false);
        return 1;
    }
    case WM_PAINT:
        pal_draw_clear(dlg);
        pal_draw_picture(dlg, "warning", 12, 12, {12, 12, 44, 44}, 0);
        return 1;
    case WM_COMMAND: {
        const int id = static_cast<int>(pal_loword(wp));
        // These three ids end the dialog with themselves as its result. Other commands are left
        // unhandled.
        if (id == IDYES || id == IDNO || id == IDCANCEL) {
            pal_enddialog(dlg, id);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

}  // namespace

// Shows the save question and returns IDYES, IDNO or IDCANCEL.
int win_exitsavedlg(pal_hwnd owner, const char* message, const char* caption)
{
    pal_dlgtemplate t;
    t.name = "EXITSAVEDLG";
    t.title = caption ? caption : "";
    t.w = 222;
    t.h = 62;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.items = {{PAL_STATIC, "", 1101, 40, 12, 170, 20, SS_LEFT, 0},
               {PAL_BUTTON, "&Save", IDYES, 10, 40, 60, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0},
               {PAL_BUTTON, "&Don't Save", IDNO, 80, 40, 60, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "Cancel", IDCANCEL, 150, 40, 60, 14, BS_PUSHBUTTON | WS_TABSTOP, 0}};
    // Null texts become empty strings here, so exitdlg_proc can set both without testing them.
    exitdlg_args args{message ? message : "", caption ? caption : "", owner};
    const pal_lresult r =
        pal_dialogbox(t, owner ? owner : win_state.frame, exitdlg_proc, reinterpret_cast<pal_lparam>(&args));
    // Any other result, such as a dialog that ended some other way, is reported as Cancel, the
    // answer that loses no data.
    return r == IDYES || r == IDNO ? static_cast<int>(r) : IDCANCEL;
}

// ---- Starting the exit ----------------------------------------------------------------------------------

bool win_exitnow(bool save)
{
    win_closeviewers();
    out_flush();
    // A running command stops even while Break is held off, and nothing
    // typed ahead runs before the exit.
    break_rc = 1;
    break_held = 1;
    con_keyclear();
    // Without a save the line carries "clear", so changed data does not hold up the exit.
    const char* line = "exit, clear";
    if (save) {
        // If the save does not go through, no exit line is submitted and false tells frame_close
        // to leave the desk's windows alone.
        if (!win_saveas())
            return false;
        line = "exit";
    }
    // With the session windows in place the line goes through the Command window as if typed
    // there. Otherwise it goes into the keyboard queue, where key 13 is the Enter that submits it.
    if (win_sessionwindowsinstalled()) {
        cmdw_settext(line);
        cmdw_submit();
    } else {
        con_pushstr(line);
        con_pushkey(13);
    }
    return true;
}

void win_closeviewers()
{
    if (!win_hooks.topviewer)
        return;
    // The top viewer is asked for afresh on each pass, since closing one brings up another. The
    // limit of 1000 passes keeps the loop finite.
    for (int guard = 0; guard < 1000; ++guard) {
        const pal_hwnd v = win_hooks.topviewer();
        if (!v || !pal_iswindow(v))
            return;
        pal_sendmessage(v, WM_CLOSE);
        if (pal_iswindow(v))
            return;  // it would not close
    }
}

// Gives the do-file editor, when one is installed, its chance to clean up.
void win_exitfree()
{
    if (win_hooks.doedit_exit)
        win_hooks.doedit_exit();
}

void win_setstatus(const char* text)
{
    // Does nothing until the status bar exists. A null text clears the line.
    if (win_state.statusbar && pal_iswindow(win_state.statusbar))
        pal_sendmessage(win_state.statusbar, SB_SETTEXT, SB_SIMPLEID, reinterpret_cast<pal_lparam>(text ? text : ""));
}
