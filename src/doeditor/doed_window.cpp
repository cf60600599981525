// The Do-file Editor's window: the frame "ZaDoedit" with its menu bar,
// toolbar, status bar and rich edit (id 202); opening, the title, New,
// closing with the save question, the text control's own behaviour
// (auto-indent, the paste limit, the context menu, the limit box), fonts and
// tab stops, the "Doedpref" dialog, printing, and the front end's hooks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zanto/frontend/console.h"
#include "zanto/doeditor/doedit.h"
#include "zanto/core/fileio.h"
#include "zanto/frontend/frontend.h"
#include "zanto/doeditor/install.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/textwin/textprint.h"

// Runs a single editor window whose handles, file name and flags live in this one object, shared
// by the frame's procedure, the text control's procedure and the doed_ functions. doed_open
// creates the frame, WM_CREATE builds the children inside that call, and WM_DESTROY sets the
// handles back to 0, so the doed_ functions test a handle before using it. Menu and toolbar
// choices arrive at frameproc and go on to doed_command, while keys and mouse clicks in the text
// pass through textproc first. Font, tab and indent settings sit in win_state; the dialog edits
// them there and doed_applyfont carries them to the control.
doed_state doed_st;

namespace {

// The rich edit's own procedure, handed back by pal_subclass. textproc must pass on whatever it
// does not consume, or the control stops drawing and editing.
pal_wndproc old_textproc = nullptr;
// Stays true after the window closes, so that reopening the editor does not register the class
// again.
bool class_registered = false;

// The pictures of the buttons (zanto/frontend/menus.h win_toolbarglyph): Open, Save
// and Print are the main toolbar's.
constexpr int TB_IMAGE_NEW = 12, TB_IMAGE_OPEN = 0, TB_IMAGE_SAVE = 1, TB_IMAGE_PRINT = 2, TB_IMAGE_FIND = 13,
              TB_IMAGE_CUT = 14, TB_IMAGE_COPY = 15, TB_IMAGE_PASTE = 16, TB_IMAGE_UNDO = 17, TB_IMAGE_DO = 18,
              TB_IMAGE_RUN = 19;

// Serves both the buttons as they are built and the later TTN_GETDISPINFO requests, so the two
// cannot disagree. An id not listed gets an empty tip.
const char* tooltip(int id)
{
    switch (id) {
    case DOED_SAVE: return "Save";
    case DOED_DO: return "Do current file";
    case DOED_COPY: return "Copy";
    case DOED_PASTE: return "Paste";
    case DOED_PRINT: return "Print";
    case DOED_OPEN: return "Open";
    case DOED_UNDO: return "Undo";
    case DOED_CUT: return "Cut";
    case DOED_NEW: return "New";
    case DOED_FIND: return "Find";
    case DOED_RUN: return "Run current file";
    default: return "";
    }
}

// Records where the window is and whether it counts as open; doed_open reads the entry back.
void store_placement(pal_hwnd w, int shown)
{
    // A minimized window has no useful rectangle, so the last good one is kept.
    if (!w || pal_isiconic(w))
        return;
    const pal_rect r = pal_getwindowrect(w);
    win_setplacement(WPL_DOEDITOR, shown, r.left, r.top, r.width(), r.height());
}

// Returns 0 when the bar cannot be created. The editor still opens then, because layout skips a
// toolbar whose handle is 0.
pal_hwnd make_toolbar(pal_hwnd window)
{
    const int width = pal_getclientrect(window).right;
    const pal_hwnd tb = pal_createwindow(WS_EX_CLIENTEDGE, PAL_TOOLBAR, "", WS_CHILD | WS_VISIBLE, 0, 0, width,
                                         DOED_TOOLBAR_HEIGHT, window, DOED_TOOLBAR_ID);
    if (!tb)
        return 0;
    // The picture and the command id are independent numbers; the id also picks the tip. A button
    // built with enabled false starts with no state bits, which shows it greyed.
    auto button = [](int image, int id, bool enabled = true) {
        pal_tbbutton b;
        b.bitmap = image;
        b.command = id;
        b.state = enabled ? TBSTATE_ENABLED : 0;
        b.tooltip = tooltip(id);
        return b;
    };
    auto separator = [] {
        pal_tbbutton b;
        b.style = TBSTYLE_SEP;
        return b;
    };
    // The array size must equal the count sent with TB_ADDBUTTONS, so adding a button means
    // changing both 18s. Cut, Copy, Paste and Undo start greyed because the text has neither focus
    // nor selection yet.
    const pal_tbbutton slots[18] = {separator(),
                                    button(TB_IMAGE_NEW, DOED_NEW),
                                    button(TB_IMAGE_OPEN, DOED_OPEN),
                                    button(TB_IMAGE_SAVE, DOED_SAVE),
                                    separator(),
                                    button(TB_IMAGE_PRINT, DOED_PRINT),
                                    separator(),
                                    button(TB_IMAGE_FIND, DOED_FIND),
                                    separator(),
                                    button(TB_IMAGE_CUT, DOED_CUT, false),
                                    button(TB_IMAGE_COPY, DOED_COPY, false),
                                    button(TB_IMAGE_PASTE, DOED_PASTE, false),
                                    button(TB_IMAGE_UNDO, DOED_UNDO, false),
                                    separator(),
                                    button(TB_IMAGE_DO, DOED_DO),
                                    separator(),
                                    button(TB_IMAGE_RUN, DOED_RUN),
                                    separator()};
    pal_sendmessage(tb, TB_ADDBUTTONS, 18, reinterpret_cast<pal_lparam>(slots));
    return tb;
}

// Stacks the children: the toolbar at the top, the status bar at the bottom with the height it has
// now, and the text in what remains. Any child may be missing, which is the case while the window
// is still being built.
void layout(pal_hwnd window)
{
    doed_state& s = doed_st;
    const pal_rect c = pal_getclientrect(window);
    if (s.toolbar)
        pal_movewindow(s.toolbar, 0, 0, c.right, DOED_TOOLBAR_HEIGHT);
    int sh = 0;
    if (s.status) {
        // The status bar's own height is kept and only its place and width change. With a client
        // height of 400 and a bar 20 high, it goes to y = 380.
        sh = std::max(1, pal_getwindowrect(s.status).height());
        pal_movewindow(s.status, 0, c.bottom - sh, c.right, sh);
    }
    // The text is 3 pixels wider than the client area, so its right edge is clipped by the frame.
    // In a very low window the height stops at 0 instead of going negative.
    if (s.text)
        pal_movewindow(s.text, 0, DOED_TOOLBAR_HEIGHT, c.right + 3, std::max(0, c.bottom - DOED_TOOLBAR_HEIGHT - sh));
}

// Leading blanks and tabs of a text.
std::string indent_of(const std::string& line)
{
    // A line holding a tab, two blanks and then "gen x" gives the tab and the two blanks; a line
    // of blanks only is returned whole.
    std::size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t'))
        ++n;
    return line.substr(0, n);
}

// The control's length of a text ("\r\n", "\n" and "\r" each one byte).
long internal_length(const std::string& t)
{
    // Needed because the clipboard's line ends can take two bytes where the control counts one.
    // "a\r\nb" is four bytes long but counts 3: a, the pair, b.
    long n = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
            ++i;
        ++n;
    }
    return n;
}

// Every paste route in textproc ends here, so that a text too long for the control is refused
// whole instead of being cut at the limit. The selection and the text stay as they were when it is
// refused.
void paste_text()
{
    doed_state& s = doed_st;
    std::string clip;
    if (!pal_isclipboardformatavailable(PAL_CF_TEXT) || !pal_openclipboard(s.text))
        return;
    const bool have = pal_getclipboarddata(PAL_CF_TEXT, clip);
    // The clipboard is closed before the message box can open, since other programs cannot use it
    // while it is held.
    pal_closeclipboard();
    if (!have)
        return;
    // A NUL ends the text, as it ends any text the control is given.
    clip.resize(std::strlen(clip.c_str()));
    long a = 0, b = 0;
    doed_getsel(a, b);
    // The selection is about to be replaced, so its length is taken off first. With 100 characters
    // present, 20 selected and 30 on the clipboard, the result is 110; a result equal to the limit
    // is still accepted.
    if (doed_textlength() - (b - a) + internal_length(clip) > doed_maxtext) {
        char line[120];
        std::snprintf(line, sizeof line, "that the Do-file Editor can hold (%ld bytes) if text is pasted.",
                      doed_maxtext);
        win_msgboxfor(0, s.window, "You will exceed the maximum number of characters", line);
        return;
    }
    // The 1 lets the paste be undone as one step.
    pal_sendmessage(s.text, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(clip.c_str()));
}

// Takes x and y in the text control's client coordinates; WM_CONTEXTMENU brings screen
// coordinates, so textproc converts those first.
void context_menu(int x, int y)
{
    doed_state& s = doed_st;
    // Built anew for each click, so the four greyed items need enabling only where the present
    // state allows them.
    const pal_hmenu m = pal_createpopupmenu();
    pal_appendmenu(m, MF_STRING | MF_GRAYED, DOED_UNDO, "&Undo\tCtrl+Z");
    pal_appendmenu(m, MF_STRING | MF_GRAYED, DOED_CUT, "Cu&t\tCtrl+X");
    pal_appendmenu(m, MF_STRING | MF_GRAYED, DOED_COPY, "&Copy\tCtrl+C");
    pal_appendmenu(m, MF_STRING | MF_GRAYED, DOED_PASTE, "&Paste\tCtrl+V");
    pal_appendmenu(m, MF_STRING, DOED_CLEAR, "Cle&ar\tDel");
    pal_appendmenu(m, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(m, MF_STRING, DOED_SELECTALL, "Select A&ll\tCtrl+A");
    pal_appendmenu(m, MF_STRING, DOED_CHANGECASE, "Change Case\tCtrl+U");
    pal_appendmenu(m, MF_SEPARATOR, 0, nullptr);
    pal_appendmenu(m, MF_STRING, DOED_PREFERENCES, "Pre&ferences...");
    long a = 0, b = 0;
    doed_getsel(a, b);
    if (pal_sendmessage(s.text, EM_CANUNDO))
        pal_enablemenuitem(m, DOED_UNDO, MF_ENABLED);
    // Equal ends mean an empty selection, which leaves nothing to cut or copy.
    if (a != b) {
        pal_enablemenuitem(m, DOED_CUT, MF_ENABLED);
        pal_enablemenuitem(m, DOED_COPY, MF_ENABLED);
    }
    if (pal_isclipboardformatavailable(PAL_CF_TEXT))
        pal_enablemenuitem(m, DOED_PASTE, MF_ENABLED);
    const pal_point p = pal_clienttoscreen(s.text, {x, y});
    // The frame is the owner, so the chosen item comes back to frameproc as a WM_COMMAND and takes
    // the same path as the menu bar.
    pal_trackpopupmenu(m, TPM_RIGHTALIGN | TPM_RIGHTBUTTON, p.x, p.y, s.window);
    // A popup that belongs to no menu bar is not freed with the window, so each one is destroyed
    // here.
    pal_destroymenu(m);
}

// Sits in front of the rich edit's own procedure. A case that returns 0 keeps the message from the
// control; the others let the control act and add something before or after.
pal_lresult textproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    doed_state& s = doed_st;
    switch (msg) {
    case WM_SETFOCUS: {
        // The control takes the focus first, so its caret and selection are settled before the
        // tools are updated or the focus moves on.
        const pal_lresult r = pal_callwindowproc(old_textproc, h, msg, wp, lp);
        doed_updatetools(true);
        // While the find dialog is open, a focus given to the text is handed on to it. The check
        // with pal_iswindow covers a handle whose dialog has already gone.
        if (s.find.dialog && pal_iswindow(s.find.dialog))
            pal_setfocus(s.find.dialog);
        return r;
    }
    case WM_KILLFOCUS: {
        const pal_lresult r = pal_callwindowproc(old_textproc, h, msg, wp, lp);
        doed_updatetools(false);
        return r;
    }
    case WM_CHAR:
        // Enter with auto-indent on: the new line starts with the blanks and tabs of the line the
        // caret was on. After "    gen x = 1" the next line begins with four blanks.
        if (wp == 13 && win_state.doedit_autoindent) {
            std::string line;
            // The line must be read before the control sees the key, because afterwards the caret
            // is on the new line. An index of -1 asks for the line holding the caret.
            const long n = static_cast<long>(pal_sendmessage(h, EM_LINEFROMCHAR, static_cast<pal_wparam>(-1)));
            pal_sendmessage(h, EM_GETLINE, static_cast<pal_wparam>(n), reinterpret_cast<pal_lparam>(&line));
            const long before = doed_textlength();
            const pal_lresult r = pal_callwindowproc(old_textproc, h, msg, wp, lp);
            const std::string indent = indent_of(line);
            // Only after a line break went in, and only as far as the limit allows.
            if (!indent.empty() && doed_textlength() > before &&
                doed_textlength() + static_cast<long>(indent.size()) <= doed_maxtext)
                pal_sendmessage(h, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(indent.c_str()));
            return r;
        }
        // Stopped here because the control's own paste would go round the length check in
        // paste_text.
        if (wp == 22) {  // Ctrl+V typed as a character
            paste_text();
            return 0;
        }
        break;
    case WM_PASTE: paste_text(); return 0;
    // The message is not passed on, since the default handling of a right button release raises
    // WM_CONTEXTMENU and would open the menu a second time.
    case WM_RBUTTONUP: context_menu(pal_xparam(lp), pal_yparam(lp)); return 0;
    case WM_CONTEXTMENU: {
        const pal_point p = pal_screentoclient(h, {pal_xparam(lp), pal_yparam(lp)});
        context_menu(p.x, p.y);
        return 0;
    }
    default: break;
    }
    return pal_callwindowproc(old_textproc, h, msg, wp, lp);
}

// Runs inside WM_CREATE and fails only when the text control cannot be made; frameproc then
// answers -1 and the frame is not created. A missing toolbar or status bar is tolerated.
bool create_children(pal_hwnd window)
{
    doed_state& s = doed_st;
    // WM_DESTROY detaches the menu bar without freeing it, so a second window normally finds it
    // here and reuses it.
    if (!s.menubar || !pal_ismenu(s.menubar))
        s.menubar = doed_makemenubar();
    if (pal_getmenu(window) != s.menubar)
        pal_setmenu(window, s.menubar);
    s.toolbar = make_toolbar(window);
    s.status = pal_createwindow(0, PAL_STATUSBAR, "Ready", WS_CHILD | WS_VISIBLE, 0, 0, 10, 20, window, 0);
    if (s.status)
        pal_sendmessage(s.status, SB_SIMPLE, 1);
    const pal_rect c = pal_getclientrect(window);
    s.text = pal_createwindow(WS_EX_CLIENTEDGE, PAL_RICHEDIT, "",
                              WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | ES_NOHIDESEL |
                                  ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE | ES_WANTRETURN,
                              0, DOED_TOOLBAR_HEIGHT, c.right, std::max(0, c.bottom - DOED_TOOLBAR_HEIGHT), window,
                              DOED_TEXT_ID);
    if (!s.text) {
        win_msgbox(0, "Could not create rich edit window");
        return false;
    }
    pal_sendmessage(s.text, EM_EXLIMITTEXT, 0, doed_maxtext);
    // From here on the control's messages reach textproc first, which needs old_textproc to
    // forward them.
    old_textproc = pal_subclass(s.text, textproc);
    // A rich edit reports selection changes only when asked. Without this mask the line number and
    // the tool buttons would not follow the caret.
    pal_sendmessage(s.text, EM_SETEVENTMASK, 0, ENM_SELCHANGE);
    // With false the control keeps a face it already has and takes only size and colour, plus the
    // tab width.
    doed_applyfont(false);
    doed_showstatus();
    layout(window);
    return true;
}

// Handles the frame's messages and sends commands, menu preparation and find requests to the other
// editor functions. It works on doed_st, not on data attached to hwnd, so the class supports one
// window at a time.
pal_lresult frameproc(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    doed_state& s = doed_st;
    // The number of this message is obtained at run time, so it cannot be a case label. The test
    // for nonzero keeps message 0 from matching before doed_open has obtained it.
    if (s.findmsg && msg == s.findmsg) {
        if (lp)
            doed_onfindmsg(*reinterpret_cast<const pal_findreplace*>(lp));
        return 0;
    }
    switch (msg) {
    case WM_CREATE:
        // Set here because pal_createwindow has not returned yet, while create_children and what
        // it calls already look at doed_st.
        s.window = hwnd;
        if (!create_children(hwnd))
            return -1;
        // Tells the front end's message routing which windows and accelerators are the editor's.
        // The accelerators must be loaded before the window is created, or an empty handle would
        // be copied here.
        con_routing.doedit_window = hwnd;
        con_routing.doedit_text = s.text;
        con_routing.edaccel = s.accel;
        store_placement(hwnd, 1);
        return 0;
    case WM_SIZE:
        layout(hwnd);
        // Minimizing is not a size worth remembering; the placement before it stays stored.
        if (wp != SIZE_MINIMIZED)
            store_placement(hwnd, s.shown);
        return 0;
    case WM_MOVE: store_placement(hwnd, s.shown); return 0;
    // The frame does not keep the keyboard focus itself: it goes to the find dialog if one is
    // open, otherwise to the text.
    case WM_SETFOCUS:
        if (s.find.dialog && pal_iswindow(s.find.dialog))
            pal_setfocus(s.find.dialog);
        else if (s.text)
            pal_setfocus(s.text);
        return 0;
    case WM_COMMAND:
        // Notices from the text control carry its id in the low word, so they end here and are not
        // taken for a command with that number. EN_MAXTEXT says that typing hit the limit.
        if (lp && static_cast<pal_hwnd>(lp) == s.text) {
            if (pal_hiword(wp) == EN_MAXTEXT)
                doed_maxbox();
            return 0;
        }
        doed_command(static_cast<int>(pal_loword(wp)));
        return 0;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const pal_nmhdr*>(lp);
        if (!hdr)
            return 0;
        if (hdr->code == TTN_GETDISPINFO) {
            reinterpret_cast<pal_nmttdispinfo*>(lp)->text = tooltip(static_cast<int>(hdr->id));
        } else if (hdr->from == s.text && hdr->code == static_cast<int>(EN_SELCHANGE)) {
            // The caret moved or the selection changed, so the line number and the tool buttons
            // are brought up to date.
            doed_showstatus();
            doed_updatetools(pal_getfocus() == s.text);
        }
        return 0;
    }
    case WM_INITMENUPOPUP: doed_initmenupopup(static_cast<pal_hmenu>(wp)); return 0;
    case WM_CLOSE:
        // An unchanged text closes without a question. For a changed one, Cancel keeps the window,
        // No goes straight to destroying it, and Yes depends on doed_saveas succeeding.
        if (s.text && pal_sendmessage(s.text, EM_GETMODIFY)) {
            doed_front();
            const int answer = win_exitsavedlg(hwnd, "Save changes to Do-file Editor before exiting?", "Save changes");
            if (answer == IDCANCEL)
                return 0;
            // Save always asks for the name, and the window closes only when it saved.
            if (answer == IDYES && !doed_saveas())
                return 0;
        }
        pal_destroywindow(hwnd);
        return 0;
    case WM_DESTROY: {
        // The find dialog works on this text, so it goes before the handles are cleared.
        doed_closefind();
        pal_charformat cf;
        // The children still exist while the frame handles WM_DESTROY, so this is the last chance
        // to read the face in use and keep it for the next window.
        if (s.text)
            pal_sendmessage(s.text, EM_GETCHARFORMAT, 1, reinterpret_cast<pal_lparam>(&cf));
        if (!cf.face.empty())
            win_state.doed_face = cf.face;
        // A shown flag of 0 makes a later doed_open without force leave the editor closed. The
        // rectangle must be read while hwnd still has one.
        store_placement(hwnd, 0);
        // The menu bar outlives the window.
        pal_setmenu(hwnd, 0);
        s.window = s.text = s.toolbar = s.status = 0;
        s.shown = 0;
        // Clears the routing together with the handles, so the front end does not send messages to
        // windows that no longer exist.
        con_routing.doedit_window = con_routing.doedit_text = 0;
        return 0;
    }
    default: break;
    }
    return pal_defwindowproc(hwnd, msg, wp, lp);
}

// Registering fails if the name is already taken, and an existing class counts as success. After a
// real failure the flag stays false, so the next opening tries again.
void register_class()
{
    if (class_registered)
        return;
    pal_wndclass c;
    c.name = WCLASS_DOEDIT;
    c.proc = frameproc;
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.extra = 33;
    c.icon = "IDI_ICO1";
    c.cursor = "ibeam";
    class_registered = pal_registerclass(c) || pal_classexists(WCLASS_DOEDIT);
}

// The file's name after the last '/'.
std::string base_of(const std::string& path)
{
    const std::size_t k = path.find_last_of('/');
    // "/work/a.do" gives "a.do"; a name without a slash is returned unchanged.
    return k == std::string::npos ? path : path.substr(k + 1);
}

// Returns true when the caller may throw the text away: there is none, it is unmodified, or the
// user answered Yes. Callers must stop on false before they touch the text.
bool ask_discard(const char* question, const char* caption)
{
    if (!doed_st.text || !pal_sendmessage(doed_st.text, EM_GETMODIFY))
        return true;
    std::string text = "You have not saved changes you have made.\n";
    text += question;
    // No is the default button, so a stray Enter keeps the changes.
    return pal_messagebox(doed_st.window, text.c_str(), caption, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES;
}

}  // namespace

// ---- Text access ------------------------------------------------------------------------------

std::string doed_gettext()
{
    if (!doed_st.text)
        return "";
    pal_textrange r;
    // The range from 0 to -1 means the whole text, so its length need not be asked for first.
    r.range = {0, -1};
    pal_sendmessage(doed_st.text, EM_GETTEXTRANGE, 0, reinterpret_cast<pal_lparam>(&r));
    return r.text;
}

// Counts in the control's own units, a line break being one, which is why paste_text can add
// internal_length to it.
long doed_textlength()
{
    return doed_st.text ? static_cast<long>(pal_sendmessage(doed_st.text, EM_GETTEXTLENGTHEX, 0)) : 0;
}

void doed_getsel(long& a, long& b)
{
    // Without a control the caller gets 0 and 0, which reads as an empty selection at the start.
    a = b = 0;
    if (doed_st.text)
        pal_sendmessage(doed_st.text, EM_GETSEL, reinterpret_cast<pal_wparam>(&a), reinterpret_cast<pal_lparam>(&b));
}

void doed_setsel(long a, long b)
{
    if (doed_st.text)
        pal_sendmessage(doed_st.text, EM_SETSEL, static_cast<pal_wparam>(a), b);
}

void doed_maxbox()
{
    // Shown for EN_MAXTEXT, when typing reached the limit. A paste that would pass the limit has
    // its own message in paste_text.
    char line[120];
    std::snprintf(line, sizeof line, "that the Do-file Editor can hold (%ld bytes).  No more", doed_maxtext);
    win_msgboxfor(0, doed_st.window, "You have reached the maximum number of characters", line,
                  "text may be inserted.");
}

// Shows the line where the selection starts. The control counts lines from 0, so a caret on the
// first line gives "Line number: 1".
void doed_showstatus()
{
    if (!doed_st.status || !doed_st.text)
        return;
    long a = 0, b = 0;
    doed_getsel(a, b);
    const long line = static_cast<long>(pal_sendmessage(doed_st.text, EM_LINEFROMCHAR, static_cast<pal_wparam>(a)));
    char text[40];
    std::snprintf(text, sizeof text, "Line number: %ld", line + 1);
    pal_sendmessage(doed_st.status, SB_SETTEXT, SB_SIMPLEID, reinterpret_cast<pal_lparam>(text));
}

// ---- Opening, the title, New ----------------------------------------------------------------------

void doed_open(int force, const char* file)
{
    // With force the editor is opened if need be and brought to the front. Without it, the stored
    // placement decides: an entry marked shown opens the window, any other entry just moves a
    // window that exists.
    doed_state& s = doed_st;
    int shown = 0, x = 0, y = 0, w = 0, h = 0;
    win_getplacement(WPL_DOEDITOR, &shown, &x, &y, &w, &h);
    // An entry without a usable size falls back to 550 by 400.
    if (w <= 0 || h <= 0)
        w = 550, h = 400;
    // A place above or left of the desk (the factory 15, 15 is near the
    // screen's corner) is taken from the desk's corner, so that the editor
    // opens where the desk shows it.
    if (win_state.desk && pal_iswindow(win_state.desk)) {
        const pal_point o = pal_clienttoscreen(win_state.desk, {0, 0});
        // Both coordinates move if either one is outside. With the desk at 100, 80 a stored 15, 15
        // becomes 115, 95, and a stored 200, 15 becomes 300, 95.
        if (x < o.x || y < o.y)
            x += o.x, y += o.y;
    }
    if (shown || force) {
        // There is one editor, so an existing window is moved and made visible, and its text is
        // left alone.
        if (s.window && pal_iswindow(s.window)) {
            pal_movewindow(s.window, x, y, w, h);
            if (!pal_iswindowvisible(s.window))
                win_showonscreen(s.window, SW_SHOWNORMAL);
        } else {
            register_class();
            // Must come before pal_createwindow, since WM_CREATE passes the accelerators on to
            // con_routing. They are kept for later windows.
            if (!s.accel) {
                doed_defineaccelerators();
                s.accel = pal_loadaccelerators("EdAccel");
            }
            // Set before creation because WM_SIZE and WM_MOVE store this flag with the placement.
            // It goes back to 0 when no window results.
            s.shown = 1;
            const pal_hwnd win =
                pal_createwindow(0, WCLASS_DOEDIT, DOED_TITLE, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, w, h, 0, 0);
            if (!win) {
                s.shown = 0;
                return;
            }
            win_showonscreen(win, SW_SHOWNORMAL);
            // The new window is empty, so the path and name left by an earlier one must not stay
            // attached to it.
            s.path.clear();
            s.name.clear();
            s.format = 0;
            // The find dialog reports through this message, so without it the new window is taken
            // down again. Once obtained, the number serves later windows too.
            if (!s.findmsg) {
                s.findmsg = pal_findmsgstring();
                if (!s.findmsg) {
                    win_msgbox(0, "Could not register a message required", "by the Do-file Editor.  The Do-file",
                               "Editor can not be started.");
                    pal_destroywindow(win);
                    return;
                }
            }
            store_placement(win, 1);
        }
    } else if (s.window && pal_iswindow(s.window)) {
        pal_movewindow(s.window, x, y, w, h);
    }
    // Reached without a window when nothing was forced and the entry says closed; a file given in
    // that case is not read.
    if (!s.window)
        return;
    if (force)
        doed_front();
    if (file && *file) {
        // The question comes before the file is read, and declining leaves text and title as they
        // were.
        if (!ask_discard("Are you sure you want to open a new file?", "Open new file"))
            return;
        if (doed_readfile(s.window, false, false, file)) {
            // Title and format change only after a successful read, so a failed one keeps the
            // previous name. Clearing the modified flag last stops the loaded text from counting
            // as an edit.
            doed_settitle(file);
            s.format = 1;
            pal_sendmessage(s.text, EM_SETMODIFY, 0);
        }
    }
}

void doed_front()
{
    // Restores a minimized or hidden window first, because raising it alone would not make it
    // visible. The focus ends in the text, ready for typing.
    doed_state& s = doed_st;
    if (!s.window || !pal_iswindow(s.window))
        return;
    if (pal_isiconic(s.window) || !pal_iswindowvisible(s.window))
        win_showonscreen(s.window, SW_RESTORE);
    pal_bringwindowtotop(s.window);
    win_focus(s.text);
}

void doed_settitle(const std::string& path)
{
    doed_state& s = doed_st;
    // Keeps at most 499 bytes of the path, and the name in the title is taken from that kept part.
    s.path = path.substr(0, 499);
    s.name = base_of(s.path);
    const std::string title = s.name + " - " + DOED_TITLE;
    if (s.window)
        pal_setwindowtext(s.window, title.c_str());
}

void doed_new()
{
    // Empties the text and forgets the file, so the editor is untitled again. Nothing changes if
    // the user declines to discard edits.
    doed_state& s = doed_st;
    if (!s.text)
        return;
    if (!ask_discard("Are you sure you want to start with a blank file?", "New file"))
        return;
    pal_setwindowtext(s.text, "");
    pal_setwindowtext(s.window, DOED_TITLE);
    s.path.clear();
    s.name.clear();
    s.format = 0;
    // Comes after the text is replaced, so that the blank file does not count as changed and
    // closing it asks nothing.
    pal_sendmessage(s.text, EM_SETMODIFY, 0);
    doed_showstatus();
}

// ---- Fonts and tab stops ------------------------------------------------------------------------------

void doed_applyfont(bool face)
{
    // Brings size, colour and tab width from win_state to the control, and the face as well when
    // asked. Callers change win_state first and then call this.
    doed_state& s = doed_st;
    if (!s.text)
        return;
    // Formatting can set the control's modified flag. It is saved here and put back below, so that
    // a font change alone does not lead to the save question.
    const bool modified = pal_sendmessage(s.text, EM_GETMODIFY) != 0;
    pal_charformat cf;
    pal_sendmessage(s.text, EM_GETCHARFORMAT, 1, reinterpret_cast<pal_lparam>(&cf));
    cf.mask |= CFM_SIZE | CFM_COLOR | (face ? CFM_FACE : 0u);
    // The control measures height in twips, 1440 to the inch, while the setting is in points, 72
    // to the inch: 10 points become 200.
    cf.height = static_cast<long>(win_state.doed_size) * 1440 / 72;
    cf.colour = 0;
    // A control that reports no face gets the stored one even when the caller did not ask for it.
    if (face || cf.face.empty())
        cf.face = win_state.doed_face;
    // The 0 addresses the control's default format rather than the selection, so the font does not
    // depend on what is selected.
    pal_sendmessage(s.text, EM_SETCHARFORMAT, 0, reinterpret_cast<pal_lparam>(&cf));
    // Tab stops every Ntabs blanks: the view sets its tab width from it.
    pal_setprop(s.text, "ntabs", std::max(1, win_state.doed_ntabs));
    pal_sendmessage(s.text, EM_SETMODIFY, modified ? 1 : 0);
    pal_invalidaterect(s.text, nullptr, true);
}

// ---- The preferences dialog ---------------------------------------------------------------------------

namespace {

// The settings as they were when the dialog opened, kept so that Cancel can put them back.
struct pref_snapshot {
    std::string face;
    int size = 10, ntabs = 6;
    bool autoindent = false, autosave = false;
};

constexpr int PREF_FONT = 1040, PREF_SIZE = 1001, PREF_TABS = 1002, PREF_INDENT = 1101, PREF_SAVE = 1102,
              PREF_APPLY = 6;

// A signed number typed into a field; false when it is not one.
bool signed_number(const std::string& t, int& out)
{
    // The whole field must be a number: "12a" stops at the a and is refused, as are an empty field
    // and 40000, which is out of range. out is left untouched on failure.
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (t.empty() || !end || *end != '\0' || v < -32768 || v > 32767)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Shared by Apply and OK. Each field is judged separately, so a bad size does not keep a good tab
// count or face from taking effect.
void pref_apply(pal_hwnd dlg)
{
    int size = 0, tabs = 0;
    // Sizes and tab counts that make no sense keep the values in force.
    if (signed_number(pal_getdlgitemtext(dlg, PREF_SIZE), size) && size > 0 && size <= 200)
        win_state.doed_size = size;
    if (signed_number(pal_getdlgitemtext(dlg, PREF_TABS), tabs) && tabs > 0 && tabs <= 100)
        win_state.doed_ntabs = tabs;
    // A negative index means that nothing is chosen in the list, and the face then stays.
    const long sel = static_cast<long>(pal_senddlgitemmessage(dlg, PREF_FONT, CB_GETCURSEL));
    if (sel >= 0) {
        std::string face;
        pal_senddlgitemmessage(dlg, PREF_FONT, CB_GETLBTEXT, static_cast<pal_wparam>(sel),
                               reinterpret_cast<pal_lparam>(&face));
        if (!face.empty())
            win_state.doed_face = face;
    }
    doed_applyfont(true);
}

// Handles the dialog's messages, returning 1 for those it dealt with. The settings in win_state
// change while the dialog is open, and the snapshot is the way back.
pal_lresult pref_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    auto* snap = reinterpret_cast<pref_snapshot*>(pal_getprop(dlg, "snapshot"));
    switch (msg) {
    case WM_INITDIALOG: {
        // The pointer is to doed_prefsdialog's local variable, which lives as long as the dialog
        // because that call does not return before it ends.
        pal_setprop(dlg, "snapshot", lp);
        std::vector<std::string> faces = pal_fixedfaces();
        // A face in use that is missing from the fixed-width list is added, so the box can show it
        // as the current choice.
        if (std::find(faces.begin(), faces.end(), win_state.doed_face) == faces.end())
            faces.push_back(win_state.doed_face);
        for (const std::string& f : faces)
            pal_senddlgitemmessage(dlg, PREF_FONT, CB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(f.c_str()));
        pal_senddlgitemmessage(dlg, PREF_FONT, CB_SELECTSTRING, static_cast<pal_wparam>(-1),
                               reinterpret_cast<pal_lparam>(win_state.doed_face.c_str()));
        pal_setdlgitemtext(dlg, PREF_SIZE, std::to_string(win_state.doed_size).c_str());
        pal_setdlgitemtext(dlg, PREF_TABS, std::to_string(win_state.doed_ntabs).c_str());
        pal_checkdlgbutton(dlg, PREF_INDENT, win_state.doedit_autoindent ? BST_CHECKED : BST_UNCHECKED);
        pal_checkdlgbutton(dlg, PREF_SAVE, win_state.doedit_autosave ? BST_CHECKED : BST_UNCHECKED);
        return 1;
    }
    case WM_COMMAND:
        switch (pal_loword(wp)) {
        // An automatic check box has already switched when its command arrives, so its new state
        // is read and stored at once, without waiting for Apply.
        case PREF_INDENT:
            win_state.doedit_autoindent = pal_isdlgbuttonchecked(dlg, PREF_INDENT) == BST_CHECKED;
            return 1;
        case PREF_SAVE: win_state.doedit_autosave = pal_isdlgbuttonchecked(dlg, PREF_SAVE) == BST_CHECKED; return 1;
        case PREF_APPLY: pref_apply(dlg); return 1;
        case IDOK:
            pref_apply(dlg);
            pal_enddialog(dlg, IDOK);
            return 1;
        case IDCANCEL:
            // Undoes the check boxes and any earlier Apply as well: with size 10 at opening and 12
            // applied, Cancel returns the text to 10.
            if (snap) {
                win_state.doed_face = snap->face;
                win_state.doed_size = snap->size;
                win_state.doed_ntabs = snap->ntabs;
                win_state.doedit_autoindent = snap->autoindent;
                win_state.doedit_autosave = snap->autosave;
                doed_applyfont(true);
            }
            pal_enddialog(dlg, IDCANCEL);
            return 1;
        default: return 0;
        }
    default: return 0;
    }
}

}  // namespace

void doed_prefsdialog()
{
    // The values are matched to the fields by position, so their order must follow pref_snapshot.
    pref_snapshot snap{win_state.doed_face, win_state.doed_size, win_state.doed_ntabs, win_state.doedit_autoindent,
                       win_state.doedit_autosave};
    pal_dlgtemplate t;
    t.name = "Doedpref";
    t.title = "Do-file Editor Preferences";
    t.w = 220;
    t.h = 100;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // The ids given here are the ones pref_proc reads and writes; the labels use 0 because no
    // message is handled for them.
    t.items = {{PAL_STATIC, "Font:", 0, 8, 10, 60, 10, SS_LEFT, 0},
               {PAL_COMBOBOX, "", PREF_FONT, 70, 8, 140, 12, CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, 0},
               {PAL_STATIC, "Size:", 0, 8, 30, 60, 10, SS_LEFT, 0},
               {PAL_EDIT, "", PREF_SIZE, 70, 28, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 0},
               {PAL_STATIC, "Spaces per tab:", 0, 8, 50, 60, 10, SS_LEFT, 0},
               {PAL_EDIT, "", PREF_TABS, 70, 48, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 0},
               {PAL_BUTTON, "Auto-&indent", PREF_INDENT, 112, 30, 98, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
               {PAL_BUTTON, "Auto-&save on Do/Run", PREF_SAVE, 112, 50, 98, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
               {PAL_BUTTON, "OK", IDOK, 30, 76, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "Cancel", IDCANCEL, 86, 76, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "&Apply", PREF_APPLY, 142, 76, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0}};
    // Modal: it returns after pal_enddialog, so snap outlives every use of its address.
    pal_dialogbox(t, doed_st.window, pref_proc, reinterpret_cast<pal_lparam>(&snap));
}

// ---- Printing --------------------------------------------------------------------------------------

void doed_print()
{
    // Asks for the print settings, writes the text or the selection to a scratch file, and hands
    // that to the viewer's printer.
    doed_state& s = doed_st;
    if (!s.text)
        return;
    pal_printdlg pd;
    pd.owner = s.window;
    pd.flags = PD_RETURNDC | PD_NOPAGENUMS;
    long a = 0, b = 0;
    doed_getsel(a, b);
    // Without a selection the dialog must not offer to print one.
    if (a == b)
        pd.flags |= PD_NOSELECTION;
    if (!pal_printdialog(pd))
        return;
    // The range goes through the text printer as plain text from a scratch file.
    char tmp[PATH_BUFSIZE];
    tmp_filename(tmp, sizeof tmp, 'P', 0);
    // The selection alone is written only if the user chose it and it is not empty; otherwise the
    // whole text goes out.
    if (!doed_writefile(tmp, s.window, pd.selection && a != b, false))
        return;
    view_prnset ps;
    view_prndefaults(&ps);
    // A text without a file still needs a title for the print job.
    ps.docname = s.name.empty() ? "(untitled.do)" : s.name;
    ps.lmargin = ps.rmargin = ps.tmargin = ps.bmargin = 0.5;
    // Logo, header and command numbers belong to printed results, so they are switched off for a
    // do-file.
    ps.logo = ps.header = ps.cmdnumber = false;
    // Printing goes ahead when the dialog named a file and the printer settings accept it with 0;
    // in every other case control drops to the removal of the scratch file.
    if (!pd.file.empty() && view_prnsetfile(&ps, pd.file.c_str()) == 0) {
        const int fd = fio_rawopen(tmp, 0);
        if (fd >= 0) {
            view_prnfile(fd, &ps, nullptr, true, true);
            fio_close(fd);
        }
    }
    plat_unlink(tmp);
}

// ---- The front end's hooks --------------------------------------------------------------------------

void zanto_install_doeditor()
{
    // Connects the editor to the front end, which calls it through these hooks. The two opening
    // hooks force the window up, while the resize hook lets the stored entry decide.
    menu_hooks.doedit_open = [] { doed_open(1, nullptr); };
    menu_hooks.doedit_openfile = [](const char* path) { doed_open(1, path); };
    // Reads the handle on each call, so the answer follows the window as it opens and closes, with
    // 0 for none.
    win_hooks.doedit_window = [] { return doed_st.window; };
    win_hooks.doedit_applyfont = [] { doed_applyfont(true); };
    // The placements were read again: the editor follows its entry.
    win_hooks.doedit_resize = [] { doed_open(0, nullptr); };
    win_hooks.doedit_exit = doed_deltemp;
}
