// The Command window: a framed child of the desk (class "ZaCommand") holding
// one rich edit control (id 201) where command lines are typed.  It never
// runs anything itself: Enter moves the text and a carriage return into the
// keyboard queue, where the line reader takes it at the next prompt.  Recall
// of earlier commands, Tab completion and the function-key macros are the
// rules of command_line.cpp, shared with the terminal's line editor.
//
// The four entry points that other windows use (cmdw_settext, cmdw_insert,
// cmdw_submit, cmdw_linelength) also work while the window is closed: they
// type into the keyboard queue instead.
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "zanto/platform/break.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

namespace {

// State behind the typing window, shared by both window procedures and the cmdw_ functions.
// Creating the frame fills in the handles and destroying it clears them, so every user checks them
// first. Keys reach editproc, which edits the control or hands the finished line to the keyboard
// queue; frameproc keeps the edit sized to the frame and records the frame's position. The
// submitted flag and the recall index carry over from one line to the next: the console reader
// takes the flag at its next prompt and then calls cmdw_place, which starts recall afresh.
struct command_window {
    pal_hwnd frame = 0;
    pal_hwnd edit = 0;
    pal_wndproc editproc = nullptr;  // the rich edit's own procedure while subclassed
    int recall = -1;                 // history entry shown by the last recall key; -1 none
    bool popup = false;              // the context menu is being tracked
    bool submitted = false;          // a line was submitted since the last prompt
};
command_window cw;

std::size_t max_text() { return mac_conslen() - 1; }

// A non-zero handle is not enough: the window it names must still exist.
bool edit_alive() { return cw.edit && pal_iswindow(cw.edit); }

std::string edit_text()
{
    std::string s = pal_getwindowtext(cw.edit);
    // The control has its own limit, but the length is checked again here, so that whatever the
    // edit holds, at most max_text() bytes go to the queue.
    if (s.size() > max_text())
        s.resize(max_text());
    return s;
}

void set_edit_text(const std::string& text)
{
    pal_setwindowtext(cw.edit, text.c_str());
    // Both ends of the selection are put at the text's length, which leaves the caret at the end
    // with nothing selected: after "list" the selection is 4 to 4.
    const auto n = static_cast<pal_lparam>(pal_getwindowtextlength(cw.edit));
    pal_sendmessage(cw.edit, EM_SETSEL, static_cast<pal_wparam>(n), n);
}

void replace_selection(const std::string& text)
{
    // With nothing selected this inserts at the caret. The 1 lets the user undo the change.
    pal_sendmessage(cw.edit, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(text.c_str()));
}

void selection(long& from, long& to)
{
    pal_charrange r;
    pal_sendmessage(cw.edit, EM_EXGETSEL, 0, reinterpret_cast<pal_lparam>(&r));
    from = r.min;
    to = r.max;
}

// Scrolls the Results window as its own keys would.
void scroll_results(int code)
{
    if (const pal_hwnd f = resw_frame())
        pal_sendmessage(f, WM_KEYDOWN, static_cast<pal_wparam>(code), 0);
}

// Enter in the window: the text into the queue, the window emptied.
void submit_text()
{
    // The text must be read before the edit is emptied on the next step.
    cmdw_pushline(edit_text());
    set_edit_text("");
    cw.submitted = true;
}

// cmdw_recalltext moves cw.recall through its reference and returns the text to show. From -1, two
// steps of +1 show entries 0 and 1; a step of -1 then returns to entry 0, and one more gives -1
// and an empty line.
void show_entry(int delta) { set_edit_text(cmdw_recalltext(cw.recall, delta)); }

void fkey(int n)
{
    std::string text = cmdw_fkeytext(n);
    // The final carriage return is taken off because cmdw_submit supplies the Enter itself. The
    // macro goes in at the caret, so text already on the line is submitted with it.
    if (!text.empty() && text.back() == '\r') {
        // A macro ending in ";" runs the whole line.
        text.pop_back();
        cmdw_insert(text.c_str());
        cmdw_submit();
        return;
    }
    cmdw_insert(text.c_str());
}

// The key table: true when the key was handled.
bool keydown(unsigned vk)
{
    // A negative key state means that the key is down.
    const bool shift = pal_getkeystate(VK_SHIFT) < 0;
    const bool ctrl = pal_getkeystate(VK_CONTROL) < 0;
    switch (vk) {
    case VK_CANCEL:  // Ctrl+Break: as the interrupt signal
        con_onsignal(PLAT_SIG_BREAK);
        return true;
    case VK_TAB: {
        long from = 0, to = 0;
        selection(from, to);
        // With text selected, Tab completes nothing, but it still counts as handled and does not
        // reach the control.
        if (from == to)
            cmdw_complete();
        return true;
    }
    case VK_ESCAPE: set_edit_text(""); return true;
    case VK_PRIOR:
        if (shift)
            scroll_results(VK_PRIOR);
        else
            show_entry(+1);
        return true;
    // Ctrl+R does the same as PgUp, shifted or not. Without Ctrl the key is left to the control,
    // so that the letter can be typed.
    case 'R':
        if (!ctrl)
            return false;
        if (shift)
            scroll_results(VK_PRIOR);
        else
            show_entry(+1);
        return true;
    case VK_NEXT:
        if (shift)
            scroll_results(VK_NEXT);
        else
            show_entry(-1);
        return true;
    case VK_UP:
    case VK_DOWN:
        // Unshifted arrows stay with the edit, where they move the caret.
        if (!shift)
            return false;
        scroll_results(static_cast<int>(vk));
        return true;
    default:
        // The function keys have consecutive codes, so VK_F1 + 8 gives fkey(9). F10 is outside the
        // range, since cmdw_fkeytext takes 1 to 9.
        if (vk >= VK_F1 && vk < VK_F1 + 9) {
            fkey(static_cast<int>(vk - VK_F1) + 1);
            return true;
        }
        return false;
    }
}

// Paste: the first non-empty line of the clipboard's text.
void pasteline()
{
    if (pal_getfocus() != cw.edit || !pal_isclipboardformatavailable(PAL_CF_TEXT))
        return;
    std::string s;
    if (!pal_openclipboard(cw.edit))
        return;
    const bool have = pal_getclipboarddata(PAL_CF_TEXT, s);
    // The clipboard is closed whether or not the text could be fetched, because other programs
    // cannot open it while it is held.
    pal_closeclipboard();
    if (!have)
        return;
    std::size_t p = s.find_first_not_of("\r\n");
    if (p == std::string::npos)
        return;
    // The length 3 is passed so that the NUL byte belongs to the set of terminators; a plain C
    // string would stop before it. For "\r\nlist\r\nsum", p is 2 and end is 6, so "list" is
    // pasted.
    const std::size_t end = s.find_first_of(std::string("\r\n\0", 3), p);
    replace_selection(s.substr(p, end == std::string::npos ? std::string::npos : end - p));
}

void popupmenu(pal_lparam lp)
{
    long from = 0, to = 0;
    selection(from, to);
    const unsigned sel = from != to ? MF_ENABLED : MF_GRAYED;
    const pal_hmenu m = pal_createpopupmenu();
    pal_appendmenu(m, MF_STRING | sel, CMD_CUT, "Cu&t\tCtrl+X");
    pal_appendmenu(m, MF_STRING | sel, CMD_COPY, "&Copy\tCtrl+C");
    pal_appendmenu(m, MF_STRING | (pal_isclipboardformatavailable(PAL_CF_TEXT) ? MF_ENABLED : MF_GRAYED), CMD_PASTE,
                   "&Paste\tCtrl+V");
    pal_appendmenu(m, MF_STRING | sel, CMD_CLEAR, "Cle&ar\tDel");
    pal_appendmenu(m, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(m, MF_STRING, CMD_SELECTALL, "Select A&ll\tCtrl+A");
    pal_appendmenu(m, MF_STRING, SC_FONT, "&Font...");
    // The click arrives in the edit's client coordinates, while the menu is placed in screen
    // coordinates.
    const pal_point at = pal_clienttoscreen(cw.edit, {pal_xparam(lp), pal_yparam(lp)});
    // While this is set, editproc answers WM_SETCURSOR itself, so the edit does not change the
    // pointer over the open menu.
    cw.popup = true;
    const int id = pal_trackpopupmenu(m, TPM_RIGHTALIGN | TPM_RETURNCMD, at.x, at.y, cw.edit);
    cw.popup = false;
    pal_destroymenu(m);
    // TPM_RETURNCMD makes the menu return the chosen id instead of sending it, so it is passed on
    // here to the WM_COMMAND case of editproc. An id of 0 means that nothing was chosen.
    if (id)
        pal_sendmessage(cw.edit, WM_COMMAND, pal_makewparam(static_cast<unsigned>(id), 0), 0);
}

// The Review frame may hold the mouse capture (a drag of its border);
// the Command window's focus and system keys take it away.  True when it held it.
bool release_review_capture()
{
    const pal_hwnd r = revw_frame();
    if (!r || pal_getcapture() != r)
        return false;
    pal_releasecapture();
    return true;
}

void fontdialog_and_apply()
{
    if (cmdw_fontdialog())
        cmdw_setfont();
}

pal_lresult editproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    // Null once the frame has been destroyed; pass then falls back on the default procedure.
    const pal_wndproc own = cw.editproc;
    auto pass = [&] { return own ? pal_callwindowproc(own, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp); };
    switch (msg) {
    case WM_KEYDOWN:
        if (keydown(static_cast<unsigned>(wp)))
            return 0;
        return pass();
    case WM_CHAR: {
        const unsigned ch = static_cast<unsigned>(wp) & 0xFF;
        // While --more-- waits every character answers it.
        if (con_morewaiting()) {
            con_pushkey(static_cast<int>(ch));
            return 0;
        }
        if (ch == '\t' || ch == 27)
            return 0;  // Tab completed on the key-down; Esc emptied the line
        if (ch == '\r' || ch == '\n') {
            submit_text();
            return 0;
        }
        if (ch == 22) {  // Ctrl+V: the paste of one line
            pasteline();
            return 0;
        }
        return pass();
    }
    case WM_KILLFOCUS: release_review_capture(); return pass();
    case WM_SETFOCUS:
        release_review_capture();
        if (win_modalstate != 0) {
            // The Data Editor or a programmable dialog keeps the focus.
            if (win_modalstate == 1)
                if (const pal_hwnd de = win_deskwindow(WCLASS_DATAEDITOR))
                    pal_setfocus(de);
            if (win_modalstate == 2)
                wdlg_focus();
            return pass();
        }
        if (cw.frame)
            pal_bringwindowtotop(cw.frame);
        varw_commandtarget(h);  // the Command window is the variable target again
        return pass();
    case WM_SETCURSOR:
        if (cw.popup)
            return 1;
        return pass();
    case WM_LBUTTONDOWN:
    // The frame is raised and the edit focused before the control sees the click.
    case WM_NCLBUTTONDOWN: cmdw_show(); return pass();
    case WM_RBUTTONDOWN: popupmenu(lp); return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: {
        // Alt and a letter open the main window's menus.
        const bool held = release_review_capture();
        if (win_state.frame)
            pal_sendmessage(win_state.frame, msg, wp, lp);
        // The capture goes back to the Review frame if it was taken from it. The frame is looked
        // up again because the menu command may have closed it.
        if (held && revw_frame())
            pal_setcapture(revw_frame());
        return 0;
    }
    case WM_COMMAND:
        switch (pal_loword(wp)) {
        case CMD_SELECTALL: pal_sendmessage(h, EM_SETSEL, 0, -1); return 0;
        case CMD_CLEAR: return own ? pal_callwindowproc(own, h, WM_CLEAR, 0, 0) : 0;
        case CMD_COPY: pal_sendmessage(h, WM_COPY); return 0;
        case CMD_PASTE: pasteline(); return 0;
        case CMD_CUT: pal_sendmessage(h, WM_CUT); return 0;
        case SC_FONT: fontdialog_and_apply(); return 0;
        default: return pass();
        }
    case WM_INITMENUPOPUP: {
        const auto menu = static_cast<pal_hmenu>(wp);
        long from = 0, to = 0;
        selection(from, to);
        if (from != to)
            pal_enablemenuitem(menu, CMD_COPY, MF_BYCOMMAND | MF_ENABLED);
        if (pal_isclipboardformatavailable(PAL_CF_TEXT))
            pal_enablemenuitem(menu, CMD_PASTE, MF_BYCOMMAND | MF_ENABLED);
        return 0;
    }
    // The wheel scrolls the Results window, not this edit. The high word is a signed distance:
    // without the 16-bit cast, -120 would arrive as 65416.
    case WM_MOUSEWHEEL: win_wheel(resw_pane(), static_cast<int>(static_cast<std::int16_t>(pal_hiword(wp)))); return 0;
    // A paste message takes the same one-line route as Ctrl+V and the menu, so line breaks from
    // the clipboard do not enter the edit.
    case WM_PASTE: pasteline(); return 0;
    default: return pass();
    }
}

void store_rect(pal_hwnd frame)
{
    const pal_rect r = pal_getplacementrect(frame);
    int shown = 0;
    // The shown flag is read first and written back unchanged, so that moving or sizing the window
    // alters just the stored rectangle.
    win_getplacement(WPL_COMMAND, &shown, nullptr, nullptr, nullptr, nullptr);
    win_setplacement(WPL_COMMAND, shown, r.left, r.top, r.width(), r.height());
}

pal_lresult frameproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_CREATE: {
        const pal_hmenu sys = pal_getsystemmenu(h, false);
        pal_enablemenuitem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        pal_appendmenu(sys, MF_SEPARATOR, 0, nullptr);
        pal_appendmenu(sys, MF_STRING, SC_FONT, "&Font...");
        // The handle is stored here rather than from the result of pal_createwindow, because
        // messages and calls made during creation already need it.
        cw.frame = h;
        const pal_rect c = pal_getclientrect(h);
        cw.edit = pal_createwindow(WS_EX_CLIENTEDGE, PAL_RICHEDIT, "",
                                   WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0,
                                   c.right, c.bottom, h, CMDW_EDIT_ID);
        if (!cw.edit)
            return -1;
        pal_sendmessage(cw.edit, EM_EXLIMITTEXT, 0, static_cast<pal_lparam>(max_text()));
        pal_sendmessage(cw.edit, EM_SETSEL, 0, 0);
        // Subclassing returns the control's previous procedure, which pass calls and WM_DESTROY
        // puts back.
        cw.editproc = pal_subclass(cw.edit, editproc);
        cmdw_loadfont();
        {
            // The start-up target names the Command window: now its edit.
            varw_target t;
            varw_gettarget(&t);
            if (std::strcmp(t.label, "Command Window") == 0)
                varw_commandtarget(cw.edit);
        }
        int shown, x, y, w, hh;
        win_getplacement(WPL_COMMAND, &shown, &x, &y, &w, &hh);
        // The window is marked as shown with its rectangle unchanged.
        win_setplacement(WPL_COMMAND, 1, x, y, w, hh);
        return 0;
    }
    case WM_DESTROY: {
        // The control gets its own procedure back before the saved pointer is cleared.
        if (edit_alive() && cw.editproc)
            pal_subclass(cw.edit, cw.editproc);
        cw.editproc = nullptr;
        cw.frame = cw.edit = 0;
        int shown, x, y, w, hh;
        win_getplacement(WPL_COMMAND, &shown, &x, &y, &w, &hh);
        // Only the shown flag drops to 0; the rectangle is kept, so the window reopens where it
        // was.
        win_setplacement(WPL_COMMAND, 0, x, y, w, hh);
        return 0;
    }
    case WM_MOVE: store_rect(h); return pal_defwindowproc(h, msg, wp, lp);
    case WM_SIZE:
        if (edit_alive())
            pal_movewindow(cw.edit, 0, 0, pal_loword(static_cast<std::uintptr_t>(lp)),
                           pal_hiword(static_cast<std::uintptr_t>(lp)), true);
        store_rect(h);
        return 0;
    case WM_SETFOCUS:
        // The same modal rule as in the edit: the Data Editor (1) or a dialog (2) gets the focus
        // back, and the edit receives it only in state 0.
        if (win_modalstate == 1) {
            if (const pal_hwnd de = win_deskwindow(WCLASS_DATAEDITOR))
                pal_setfocus(de);
        } else if (win_modalstate == 2) {
            wdlg_focus();
        } else if (win_modalstate == 0 && edit_alive()) {
            pal_setfocus(cw.edit);
        }
        return 0;
    case WM_PAINT: return 0;
    case WM_SETFONT: cmdw_setfont(); return pal_defwindowproc(h, msg, wp, lp);
    case WM_NCLBUTTONDOWN:
        pal_bringwindowtotop(h);
        if (edit_alive())
            pal_setfocus(cw.edit);
        return pal_defwindowproc(h, msg, wp, lp);
    case WM_COMMAND:
    case WM_INITMENUPOPUP:
    case WM_PASTE:
        // Commands, menu set-up and pastes that reach the frame are answered by the edit's
        // procedure.
        if (edit_alive())
            return pal_sendmessage(cw.edit, msg, wp, lp);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of a system command itself, so they are masked off
        // before the comparison.
        if ((wp & 0xFFF0u) == SC_FONT) {
            fontdialog_and_apply();
            return 0;
        }
        return pal_defwindowproc(h, msg, wp, lp);
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

}  // namespace

void cmdw_register()
{
    pal_wndclass wc;
    wc.name = WCLASS_COMMAND;
    wc.proc = frameproc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.icon = "IDI_APPLICATION";
    wc.background = COLOR_WINDOW + 1;
    pal_registerclass(wc);
}

// Brings the window into line with its stored placement. A missing window is created when it is
// marked shown or force is set; an existing one is moved if shown, and closed if neither shown nor
// forced. An existing window that is not marked shown is left alone under force.
void cmdw_place(int force)
{
    int shown = 0, x = 0, y = 0, w = 0, h = 0;
    win_getplacement(WPL_COMMAND, &shown, &x, &y, &w, &h);
    // Every call restarts recall, even when the window itself stays as it is.
    cw.recall = -1;
    const bool exists = cw.frame && pal_iswindow(cw.frame);
    if ((shown || force) && !exists) {
        // Without a desk there is no parent to create the window in, so callers must check
        // cw.frame afterwards.
        if (!win_state.desk || !pal_iswindow(win_state.desk))
            return;
        unsigned style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_THICKFRAME;
        if (win_state.cmd_hastitle)
            style |= WS_CAPTION;
        pal_createwindow(0, WCLASS_COMMAND, "Zanto Command", style, x, y, w, h, win_state.desk, 0);
        return;
    }
    if (!exists)
        return;
    if (shown) {
        pal_movewindow(cw.frame, x, y, w, h, true);
        pal_invalidaterect(cw.frame, nullptr, true);
    } else if (!force) {
        pal_sendmessage(cw.frame, WM_CLOSE);
    }
}

void cmdw_show()
{
    if (!cw.frame || !pal_iswindow(cw.frame))
        cmdw_place(1);
    if (!cw.frame)
        return;
    if (pal_isiconic(cw.frame))
        pal_showwindow(cw.frame, SW_RESTORE);
    pal_bringwindowtotop(cw.frame);
    if (edit_alive())
        pal_setfocus(cw.edit);
}

void cmdw_settext(const char* text)
{
    const std::string t = text ? text : "";
    if (edit_alive()) {
        // Cut to the limit here, because the text comes from another window and not from typing.
        set_edit_text(t.size() > max_text() ? t.substr(0, max_text()) : t);
        return;
    }
    // Byte 24 cancels what was typed into the queue; the text arrives as typed.
    con_pushkey(24);
    con_pushstr(t.c_str());
}

void cmdw_insert(const char* text)
{
    if (edit_alive())
        replace_selection(text ? text : "");
    else
        con_pushstr(text ? text : "");
}

void cmdw_submit()
{
    if (!edit_alive()) {
        // With the window closed, Enter goes straight to the queue and the submitted flag is not
        // set, so the next prompt does not open the window.
        con_pushkey(13);
        return;
    }
    submit_text();
}

int cmdw_linelength()
{
    if (!edit_alive())
        return 0;
    const auto start = pal_sendmessage(cw.edit, EM_LINEINDEX, 0);
    return static_cast<int>(pal_sendmessage(cw.edit, EM_LINELENGTH, static_cast<pal_wparam>(start)));
}

void cmdw_settitlebar(int flag)
{
    // The caption is a style chosen at creation, so the window is destroyed and made again.
    // WM_DESTROY marks it as not shown, which is why cmdw_place is then called with force.
    if (cw.frame && pal_iswindow(cw.frame))
        pal_destroywindow(cw.frame);
    win_state.cmd_hastitle = flag != 0;
    cmdw_place(1);
    cmdw_show();
}

void cmdw_setfont()
{
    if (!edit_alive())
        return;
    pal_sendmessage(cw.edit, WM_SETFONT, 1, 1);
    pal_charformat cf;
    const pal_logfont& f = win_state.font_cmd;
    // The mask names the attributes to change: face, size and bold.
    cf.mask = CFM_FACE | CFM_SIZE | CFM_BOLD;
    cf.face = f.face;
    // The sign of the height is dropped and each pixel counts as 15 twips, which matches 96 dots
    // per inch: -16 and 16 both give 240 twips, or 12 points.
    cf.height = f.height < 0 ? -f.height * 15 : f.height * 15;  // twips of the cell height
    cf.effects = f.weight >= 700 ? CFE_BOLD : 0;
    cf.pitchandfamily = f.pitchandfamily;
    cf.charset = f.charset;
    pal_sendmessage(cw.edit, EM_SETCHARFORMAT, 0, reinterpret_cast<pal_lparam>(&cf));
}

bool cmdw_fontdialog()
{
    pal_choosefont cf;
    cf.owner = cw.frame;
    // The dialog works on a copy, so cancelling leaves the stored font untouched. After true, the
    // caller must still call cmdw_setfont to apply the new font to the edit.
    cf.font = win_state.font_cmd;
    cf.flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    if (!pal_choosefontdlg(cf))
        return false;
    win_state.font_cmd = cf.font;
    return true;
}

void cmdw_complete()
{
    if (!edit_alive())
        return;
    long from = 0, to = 0;
    selection(from, to);
    bool refused = false;
    // The word to complete ends at the selection's end, which is the caret when nothing is
    // selected.
    const std::string add = cmdw_completion(pal_getwindowtext(cw.edit), static_cast<std::size_t>(to), refused);
    if (refused) {
        // A refused word gives ten beeps and leaves the line unchanged.
        for (int i = 0; i < 10; ++i)
            con_beep();
        return;
    }
    if (!add.empty())
        cmdw_insert(add.c_str());
}

// A handle whose window is gone is reported as 0, so callers need not test it again.
pal_hwnd cmdw_frame() { return cw.frame && pal_iswindow(cw.frame) ? cw.frame : 0; }
pal_hwnd cmdw_edit() { return edit_alive() ? cw.edit : 0; }
int cmdw_recallindex() { return cw.recall; }

bool cmdw_takesubmitted()
{
    // Reading the flag also clears it, so a submitted line is reported once: con_getline asks at
    // each keyboard prompt, and places the window again when the answer is true.
    const bool s = cw.submitted;
    cw.submitted = false;
    return s;
}
