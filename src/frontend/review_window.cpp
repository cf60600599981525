// The Review window (class "ZaReview"): a framed list box of the most
// recent commands, one per row, at most `reventries` rows.  A click puts a
// row into the Command window, a double click also runs it; the list can be
// copied to the clipboard and saved as a do-file.  It is docked in the desk
// (placement slot 10) or floating, owned by the desk (slot 2); switching
// re-creates it and refills the list from the command history.
#include <string>
#include <vector>

#include "side_panes.h"
#include "zanto/core/pending_file.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/settings.h"

namespace {

// The window's state is in rw, but the rows themselves are kept in the list box alone: counting,
// copying and saving read them back by message. Creating the frame makes the list box, puts
// listproc in front of its own procedure and, from the second creation on, fills it from the
// history. Clicks reach the frame as list notifications and go through selected_to_command to the
// Command window, while menu choices end in syscommand. The placement slot follows from
// rw.floating, so that flag may change only after the old frame is destroyed.
struct review_window {
    pal_hwnd frame = 0;
    pal_hwnd list = 0;
    pal_wndproc listproc = nullptr;  // the list box's own procedure while subclassed
    bool floating = false;           // the floating state in force
    bool created = false;            // a frame was made this run
    bool refill = false;             // later creations refill the list from the history
    bool alone = false;              // the frame is closed by itself, not with the desk
};
review_window rw;

int slot() { return rw.floating ? WPL_REVIEW : WPL_REVIEW_DOCKED; }

bool list_alive() { return rw.list && pal_iswindow(rw.list); }

// Gives 0 without a live list, so that loops over the rows simply do not run.
int rows() { return list_alive() ? static_cast<int>(pal_sendmessage(rw.list, LB_GETCOUNT)) : 0; }

std::string row(int i)
{
    std::string s;
    // The message takes the address of a std::string here, not of a character buffer as in plain
    // Windows, so no length has to be asked for first.
    pal_sendmessage(rw.list, LB_GETTEXT, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&s));
    return s;
}

void apply_font()
{
    if (list_alive())
        pal_sendmessage(rw.list, WM_SETFONT, 1, 1);
}

void load_font()
{
    // A zero result from win_loadfont counts as a font found. Otherwise the flag stays false and
    // the default font is used.
    win_state.font_rev_set = !win_loadfont("Revwind", win_state.font_rev);
    if (!win_state.font_rev_set)
        win_state.font_rev = side_default_font();
    apply_font();
}

void fontdialog()
{
    // The font and its flag change only when the dialog is accepted, so a cancelled one leaves the
    // list as it is.
    if (side_choosefont(rw.frame, win_state.font_rev, win_state.font_rev_set))
        apply_font();
}

// Shows the newest row when it is not in view.
void scroll_to_end()
{
    const int n = rows();
    const int top = static_cast<int>(pal_sendmessage(rw.list, LB_GETTOPINDEX));
    // At least 1, because the next line divides by it.
    const int ih = std::max(1, static_cast<int>(pal_sendmessage(rw.list, LB_GETITEMHEIGHT)));
    const int visible = pal_getclientrect(rw.list).bottom / ih;
    // With 30 rows, 10 of them visible and row 10 at the top, 21 <= 30 holds and row 20 becomes
    // the top one. From there 31 <= 30 fails and the list stays put. With fewer rows than fit, the
    // test fails as well.
    if (top + visible + 1 <= n)
        pal_sendmessage(rw.list, LB_SETTOPINDEX, static_cast<pal_wparam>(std::max(0, n - visible)));
}

// The rows again from the history: the newest commands, at most 50.
void refill()
{
    const int m = std::min(settings.reventries, 50);
    if (m < 0)
        return;
    std::vector<char> buf(mac_conslen());
    int n = m;
    // Entries are counted back from the newest at 0, so the search runs from old to new. It starts
    // at m, one entry further back than the rows wanted. If nothing is found, n ends below 0 and
    // the second loop does not run.
    for (; n >= 0; --n) {
        revw_histget(n, buf.data(), buf.size());
        if (buf[0])
            break;
    }
    // The first entry found is the history's initial blank or one command
    // too many: passed over.
    for (--n; n >= 0; --n) {
        revw_histget(n, buf.data(), buf.size());
        if (!buf[0])
            break;
        pal_sendmessage(rw.list, LB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(buf.data()));
        scroll_to_end();
    }
}

// Keys and characters typed into the list go to the variable target (the
// Command window, or a dialog's variable field), which takes the focus.
pal_lresult to_target(unsigned msg, pal_wparam wp, pal_lparam lp) { return varw_totarget(msg, wp, lp); }

void focus_frame()
{
    if (!rw.frame)
        return;
    pal_bringwindowtotop(rw.frame);
    pal_setfocus(rw.frame);
}

void popupmenu(pal_lparam lp)
{
    const unsigned have = rows() > 0 ? MF_ENABLED : MF_GRAYED;
    const pal_hmenu m = pal_createpopupmenu();
    pal_appendmenu(m, MF_STRING | have, SC_REVCOPY, "&Copy Review Contents to the Clipboard");
    pal_appendmenu(m, MF_STRING | have, SC_REVSAVE, "&Save Review Contents...");
    pal_appendmenu(m, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(m, MF_STRING, SC_FONT, "&Font...");
    // The click arrives in the list's client coordinates, while the menu wants those of the
    // screen.
    const pal_point at = pal_clienttoscreen(rw.list, {pal_xparam(lp), pal_yparam(lp)});
    const int id = pal_trackpopupmenu(m, TPM_RIGHTALIGN | TPM_RETURNCMD, at.x, at.y, rw.list);
    pal_destroymenu(m);
    // Sent to the frame as a system command, so a choice here runs the same code as one from the
    // frame's system menu.
    if (id)
        pal_sendmessage(rw.frame, WM_SYSCOMMAND, static_cast<pal_wparam>(id), 0);
}

// True tells the caller that the message is dealt with. Both window procedures mask WM_SYSCOMMAND
// ids with 0xFFF0 first, so an id added here must have its low four bits clear.
bool syscommand(unsigned id)
{
    switch (id) {
    case SC_FONT: fontdialog(); return true;
    case SC_REVSAVE: revw_saveas(); return true;
    case SC_REVCOPY: revw_copyall(); return true;
    default: return false;
    }
}

pal_lresult listproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    // Read once at the start, so that pass() still has the procedure if handling the message
    // destroys the window and clears rw.listproc.
    const pal_wndproc own = rw.listproc;
    auto pass = [&] { return own ? pal_callwindowproc(own, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp); };
    switch (msg) {
    // The handle is cleared before the message goes on, so list_alive() is false from here.
    case WM_DESTROY: rw.list = 0; return pass();
    // These keys do not reach the list box, so the arrow keys do not move its selection.
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: return to_target(msg, wp, lp);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const int ih = std::max(1, static_cast<int>(pal_sendmessage(h, LB_GETITEMHEIGHT)));
        const int top = static_cast<int>(pal_sendmessage(h, LB_GETTOPINDEX));
        // With row 5 at the top, rows 16 high and a click at 40, the row is 5 + 2 = 7. If there
        // are 7 rows, numbered 0 to 6, that is below the last. The list box does not see such a
        // click, so no command is picked.
        if (top + pal_yparam(lp) / ih >= rows()) {
            focus_frame();  // below the last row: no selection
            return 0;
        }
        return pass();
    }
    case WM_NCLBUTTONDOWN: focus_frame(); return pass();
    case WM_RBUTTONDOWN: popupmenu(lp); return pass();
    case WM_SYSCOMMAND:
        if (syscommand(static_cast<unsigned>(wp) & 0xFFF0u))
            return 0;
        return pass();
    default: return pass();
    }
}

void store(pal_hwnd frame, bool size_only) { side_storeplacement(slot(), frame, size_only); }

void selected_to_command(bool run)
{
    const int i = static_cast<int>(pal_sendmessage(rw.list, LB_GETCURSEL));
    // LB_GETCURSEL gives a negative number when no row is selected.
    if (i < 0) {
        focus_frame();
        return;
    }
    // The text has to be in place before it is submitted. On a double click the first click has
    // already put it there, and it is set once more.
    cmdw_settext(row(i).c_str());
    if (const pal_hwnd f = cmdw_frame())
        pal_setfocus(f);
    if (run)
        cmdw_submit();
}

void initmenu(pal_hwnd h, pal_hmenu menu)
{
    const bool have = rows() > 0;
    // The frame's own system menu has its two items switched both ways, since they are created
    // grayed. Other menus get the paste and copy items, which are enabled here but not grayed.
    if (menu == pal_getsystemmenu(h, false)) {
        for (unsigned id : {SC_REVCOPY, SC_REVSAVE})
            pal_enablemenuitem(menu, id, MF_BYCOMMAND | (have ? MF_ENABLED : MF_GRAYED));
        return;
    }
    if (pal_isclipboardformatavailable(PAL_CF_TEXT)) {
        pal_modifymenu(menu, CMD_PASTE, MF_BYCOMMAND | MF_STRING, CMD_PASTE, "&Paste in Command Window\tCtrl+V");
        pal_enablemenuitem(menu, CMD_PASTE, MF_BYCOMMAND | MF_ENABLED);
    }
    if (have) {
        pal_modifymenu(menu, CMD_COPY, MF_BYCOMMAND | MF_STRING, CMD_COPY,
                       "&Copy Review Contents to the Clipboard\tCtrl+C");
        pal_enablemenuitem(menu, CMD_COPY, MF_BYCOMMAND | MF_ENABLED);
    }
}

pal_lresult frameproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_CREATE: {
        rw.frame = h;
        const pal_rect c = pal_getclientrect(h);
        // The list is one pixel wider and higher than the client area; WM_SIZE keeps the same
        // surplus.
        rw.list = pal_createwindow(0, PAL_LISTBOX, "",
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL |
                                       LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
                                   0, 0, c.right + 1, c.bottom + 1, h, 0);
        if (!rw.list)
            return -1;
        const pal_hmenu sys = pal_getsystemmenu(h, false);
        pal_appendmenu(sys, MF_SEPARATOR, 0, nullptr);
        pal_appendmenu(sys, MF_STRING | MF_GRAYED, SC_REVCOPY, "&Copy Review Contents to the Clipboard");
        pal_appendmenu(sys, MF_STRING | MF_GRAYED, SC_REVSAVE, "&Save Review Contents...");
        pal_appendmenu(sys, MF_SEPARATOR, 0, nullptr);
        pal_appendmenu(sys, MF_STRING, SC_FONT, "&Font...");
        load_font();
        // The procedure that was in force is kept, because listproc hands on to it whatever it
        // does not handle itself.
        rw.listproc = pal_subclass(rw.list, listproc);
        // The first frame of a run starts empty; the flag set below makes later ones, as after
        // docking or floating, take their rows from the history.
        if (rw.refill)
            refill();
        rw.refill = true;
        return 0;
    }
    case WM_DESTROY: {
        // The list goes while rw.listproc is still set, so that its last messages reach its own
        // procedure. Clearing the field first would send them to the default one.
        if (list_alive())
            pal_destroywindow(rw.list);
        rw.list = 0;
        rw.listproc = nullptr;
        rw.frame = 0;
        // slot() still names the old placement here, since revw_setfloat changes the flag after
        // the frame is destroyed.
        win_sidedestroyed(slot(), rw.alone);
        return 0;
    }
    case WM_CLOSE:
        // The destruction runs WM_DESTROY inside the call, so the flag holds just long enough for
        // win_sidedestroyed to learn that this frame was closed alone.
        rw.alone = true;
        pal_destroywindow(h);
        rw.alone = false;
        return 0;
    case WM_MOVE: store(h, false); return pal_defwindowproc(h, msg, wp, lp);
    case WM_SIZE:
        store(h, true);
        if (list_alive())
            pal_movewindow(rw.list, 0, 0, static_cast<int>(pal_loword(static_cast<std::uintptr_t>(lp))) + 1,
                           static_cast<int>(pal_hiword(static_cast<std::uintptr_t>(lp))) + 1, true);
        return 0;
    case WM_NCLBUTTONDOWN: focus_frame(); return pal_defwindowproc(h, msg, wp, lp);
    case WM_KEYDOWN: return side_keydown(h, msg, wp, lp);
    case WM_CHAR: cmdw_show(); return to_target(msg, wp, lp);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return side_syskey(msg, wp, lp);
    case WM_COMMAND: {
        const unsigned code = pal_hiword(wp), id = pal_loword(wp);
        // A notification carries the list's handle in lp, a menu command 0. Without the test for
        // 0, a menu command would pass for a notification while rw.list is 0.
        if (static_cast<pal_hwnd>(lp) == rw.list && lp != 0) {
            if (code == LBN_SELCHANGE)
                selected_to_command(false);
            else if (code == LBN_DBLCLK)
                selected_to_command(true);
            return 0;
        }
        if (id == CMD_COPY && rows() > 0)
            revw_copyall();
        else if (syscommand(id))
            return 0;
        return 0;
    }
    case WM_SYSCOMMAND:
        if (syscommand(static_cast<unsigned>(wp) & 0xFFF0u))
            return 0;
        return pal_defwindowproc(h, msg, wp, lp);
    case WM_INITMENUPOPUP: initmenu(h, static_cast<pal_hmenu>(wp)); return 0;
    case WM_MOUSEWHEEL:
        if (list_alive())
            return pal_sendmessage(rw.list, msg, wp, lp);
        return 0;
    case WM_PASTE: side_paste(); return 0;
    case WM_USER:
        // wp picks the action on the list font: 1 saves it, 2 loads the saved one or else the
        // default, 3 goes back to the default.
        if (wp == 1)
            win_savefont("Revwind", win_state.font_rev);
        else if (wp == 2)
            load_font();
        else if (wp == 3) {
            win_state.font_rev = side_default_font();
            apply_font();
        }
        return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

}  // namespace

// Writes the rows to path through a file beside it, renamed over it at the
// end, so that a failed save leaves the old file whole.  "" or the first
// line of the box.
const char* revw_writerows(const std::string& path)
{
    const plat_kind kind = plat_stat(path.c_str());
    // A rename can replace a file that is itself not writable, so this is tested before anything
    // is created.
    if (kind == PLAT_DIR || (kind != PLAT_NONE && !plat_canwrite(path.c_str())))
        return "File is read only or is a directory:";
    std::string target = path;
    // Following links first makes the rename replace the file pointed to, and the link stays. If
    // that fails, the path is used as given.
    if (!plat_resolvelinks(path.c_str(), target))
        target = path;
    // The owner closes and erases the new file on every way out short of
    // its placing: a failed write, an allocation that fails half way.
    fio_pendingfile out;
    if (!out.create(target)) {
        // These tests ask about the last error, so no other call that may fail should come between
        // them and create.
        if (plat_lasterr_notfound())
            return "Path or file not found:";
        if (plat_lasterr_denied())
            return "File is read only or is a directory:";
        if (plat_lasterr_toomany())
            return "Too many open files:";
        return "File error, could not save Review contents:";
    }
    const int fd = out.fd();
    // The new file takes over the permissions of the one it replaces.
    if (kind == PLAT_FILE)
        plat_copymode(target.c_str(), fd);
    bool ok = true;
    const int n = rows();
    for (int i = 0; i < n && ok; ++i) {
        const std::string line = row(i) + "\r\n";
        // A short write counts as a failure: a row of 11 characters has to put out 13 bytes with
        // its line end.
        ok = plat_write(fd, line.data(), line.size()) == static_cast<long>(line.size());
    }
    if (!ok || !out.commit(true))
        return "File error, could not save Review contents:";
    return "";
}

void revw_register() { pal_registerclass(side_windowclass(WCLASS_REVIEW, frameproc)); }

void revw_place(int force)
{
    if (win_placeside(slot(), rw.frame, rw.floating, WCLASS_REVIEW, "Review", force)) {
        rw.created = true;
    }
}

void revw_show()
{
    if (!rw.frame || !pal_iswindow(rw.frame))
        revw_place(1);
    if (rw.frame && pal_isiconic(rw.frame))
        pal_showwindow(rw.frame, SW_RESTORE);
    focus_frame();
}

void revw_setfloat(int flag)
{
    const bool f = flag != 0;
    if (f == rw.floating)
        return;
    // Destroying comes before the change of flag, because WM_DESTROY derives the slot from the
    // flag. The rows are lost with the list, and the new frame fills its own from the history.
    if (rw.frame && pal_iswindow(rw.frame))
        pal_destroywindow(rw.frame);
    rw.floating = f;
    settings.revwindow = f;
    win_state.revfloat = f;
    revw_place(1);
}

void revw_additem(const char* text)
{
    if (!list_alive())
        return;
    pal_sendmessage(rw.list, LB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(text));
    // Trimming comes first, so that the scrolling works with the final number of rows.
    revw_trim();
    scroll_to_end();
}

void revw_trim()
{
    // Row 0 is the oldest: with 52 rows and a limit of 50, two go from the top. A negative limit
    // counts as 0 and empties the list.
    while (list_alive() && rows() > std::max(settings.reventries, 0))
        pal_sendmessage(rw.list, LB_DELETESTRING, 0);
}

void revw_copyall()
{
    if (!list_alive())
        return;
    std::string block;
    const int n = rows();
    for (int i = 0; i < n; ++i)
        block += row(i) + "\r\n";
    // The text is complete before the clipboard is opened, which other programs cannot use
    // meanwhile. If it cannot be opened, the copy is given up without a message.
    if (!pal_openclipboard(rw.frame))
        return;
    pal_emptyclipboard();
    // The result is kept until the clipboard is closed, so that the message box does not hold it
    // open.
    const bool ok = pal_setclipboarddata(PAL_CF_TEXT, block);
    pal_closeclipboard();
    if (!ok)
        win_msgbox(0, "The Window clipboard will not accept", "the amount of data you are trying to paste");
}

void revw_saveas()
{
    if (!list_alive())
        return;
    pal_openfilename ofn;
    ofn.owner = win_state.desk;
    ofn.title = "Save Zanto Do File";
    ofn.filters = {{"Do Files (*.do)", "*.do"}};
    ofn.file = "*.do";
    ofn.defext = "do";
    ofn.maxfile = 499;
    // The dialog itself asks before an existing file is replaced, so revw_writerows does not.
    ofn.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    if (!win_filedialog(ofn, true))
        return;
    const char* box = revw_writerows(ofn.file);
    if (*box)
        win_msgbox(0, box, ofn.file.c_str());
}

// After this the list's messages bypass listproc, so rw.list is not cleared when the list is
// destroyed; list_alive() therefore asks about the window as well. A second call changes nothing.
void revw_restoreproc()
{
    if (list_alive() && rw.listproc)
        pal_subclass(rw.list, rw.listproc);
    rw.listproc = nullptr;
}

pal_hwnd revw_frame() { return rw.frame && pal_iswindow(rw.frame) ? rw.frame : 0; }
pal_hwnd revw_list() { return list_alive() ? rw.list : 0; }
bool revw_floating() { return rw.floating; }
