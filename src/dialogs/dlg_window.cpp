// Dialog windows: a built dialog object turned into a window on the desk with
// its caption, an optional tab control, one page window per page holding the
// controls, and the standard buttons OK, Cancel, Submit, Reset and Help.  The
// page routes control notifications to the control classes; the dialog window
// handles the standard buttons, the close box and the closing of the dialog,
// which commits (OK) or reverts (Cancel) the dialog's state against the
// backup copy made when it was shown.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dlg_controls.h"
#include "dlg_file.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/dialogs/dialogs.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

namespace {

// Opening runs top down: dlg_openwindow runs the PREINIT scripts, sizes the frame and creates the
// dialog window, whose WM_CREATE builds tab control, buttons and pages, and each page's WM_CREATE
// builds its controls. Object and window point at each other, the object handle in GWL_USERDATA
// and the window handle as a blob member of the object. A press of OK or Cancel records itself in
// CLSTODO before the window is destroyed, and dialog_destroy reads it there to choose between
// commit and revert. Both may drop the dialog object, so nothing may use its handle after that
// point.
constexpr const char* kDialogClass = "resourceclass";  // the dialog window
constexpr const char* kPageClass = "dialogclass";      // one page
constexpr unsigned kDialogStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU;

// Set once both window classes are registered, so that later openings do not register them again.
bool g_classes = false;
// The Help and Reset bitmaps (resources 110 and 109).
pal_lparam g_helpbmp = 0, g_resetbmp = 0;
// Where the most recently moved dialog window is, in the desk's client area.
pal_point g_lastpos{};

// The create handlers store the handle and dialog_destroy clears it, so a message outside that
// span finds CLS_NULL and callers must test for it.
cls_h window_object(pal_hwnd h) { return h ? static_cast<cls_h>(pal_getwindowlong(h, GWL_USERDATA)) : CLS_NULL; }

int set_blob(cls_h obj, const char* name, const void* bytes, std::size_t n)
{
    // An existing member is overwritten through its reference; a missing one is added. Callers
    // take any result but 0 as failure.
    if (const cls_h m = cls_member(obj, name))
        return cls_setblob(dlg_deref(m), bytes, n);
    return cls_setmemberblob(obj, name, bytes, n);
}

// Stores the raw bytes of the handle. Storing 0 keeps the member, and get_window then reports it
// as no window.
int set_window(cls_h obj, const char* name, pal_hwnd h) { return set_blob(obj, name, &h, sizeof h); }

pal_hwnd get_window(cls_h obj, const char* name)
{
    // A missing object or member gives 0, the same answer as a stored 0. The blob is expected to
    // be a whole handle as set_window wrote it.
    const void* b = obj ? dlg_memberblob(obj, name) : nullptr;
    pal_hwnd h = 0;
    if (b)
        std::memcpy(&h, b, sizeof h);
    return h;
}

std::string member_text(cls_h obj, const char* name)
{
    // A missing member and an empty one both come back as "", so callers need one test. The result
    // is a copy and stays valid after the object is dropped, which commit, revert and reset depend
    // on.
    const char* s = obj ? cls_getmemberstr(obj, name) : nullptr;
    return s ? s : "";
}

bool is_class(cls_h obj, const char* name)
{
    // The type is checked first, so that the class name is asked of instances alone.
    if (!obj || cls_typeof(obj) != CLS_INSTANCE)
        return false;
    char klass[40] = {};
    cls_classname(obj, klass);
    return std::strcmp(klass, name) == 0;
}

// The dynamic members of obj that are class instances, in index order.
struct member_ref {
    // The name is the member's name in its parent; dlg_openwindow builds the page script names
    // from it.
    std::string name;
    cls_h obj = CLS_NULL;
};
std::vector<member_ref> instance_members(cls_h obj)
{
    std::vector<member_ref> out;
    // The index order matters to callers: it becomes the order of the pages and tabs, and the
    // order in which controls get their ids.
    const cls_h dyn = dlg_deref(cls_dynmembers(obj));
    // cls_arrmaxindex gives the last index and not a count, hence the <= in the test.
    for (int i = 0, n = cls_arrmaxindex(dyn); i <= n; ++i) {
        const cls_h el = cls_arrelem(dyn, i);
        char member[40] = {};
        // The member name is read from the array element itself, before dlg_deref follows the
        // element to its value.
        cls_deref(el, nullptr, nullptr, member);
        const cls_h value = dlg_deref(el);
        if (cls_typeof(value) == CLS_INSTANCE)
            out.push_back({member, value});
    }
    return out;
}

std::vector<member_ref> pages_of(cls_h dialog)
{
    std::vector<member_ref> pages;
    // Button objects and other instances are members of the dialog too, so pages are picked by
    // class. Two or more pages mean a tab control, both here in the window's contents and in the
    // size dlg_openwindow computes.
    for (const member_ref& m : instance_members(dialog))
        if (is_class(m.obj, "d_dialog"))
            pages.push_back(m);
    return pages;
}

// The standard button object named by a button member ("btnok" ...), or null.
cls_h button_of(cls_h dialog, const char* which)
{
    // The lookup has two steps: the button member holds the name of another member, and that one
    // is the button object. With btnok set to "ok1", the result is the object in member "ok1".
    const std::string name = member_text(dialog, which);
    return name.empty() ? CLS_NULL : dlg_deref(cls_member(dialog, name.c_str()));
}

constexpr const char* kButtonMembers[] = {"btnok", "btncancel", "btnsubmit", "btnreset", "btnhelp"};

bool has_buttons(cls_h dialog)
{
    // Looks at the names alone. A name that leads to no object still reserves the button row,
    // although make_buttons then skips that button.
    for (const char* b : kButtonMembers)
        if (!member_text(dialog, b).empty())
            return true;
    return false;
}

bool read_pos(cls_h obj, dlg_pos& p)
{
    // On false, p is left as it was. The member must be a blob of at least four 32-bit integers,
    // 16 bytes, in the order x, y, width, height.
    cls_h m = cls_member(obj, "pos");
    std::uint32_t size = 0;
    int type = 0;
    const void* b = m ? cls_derefkeys(&m, &type, &size, nullptr) : nullptr;
    if (!b || type != CLS_BLOB || size < 4 * sizeof(std::int32_t))
        return false;
    std::int32_t v[4];
    // Copied out rather than read through a cast pointer, since a blob promises no alignment for
    // integers.
    std::memcpy(v, b, sizeof v);
    p = {v[0], v[1], v[2], v[3]};
    return true;
}

void run_action(cls_h dialog, pal_hwnd window, const std::string& text)
{
    // The window is 0 for the scripts that run before the dialog window exists.
    ctl_info in;
    in.rck = dialog;
    in.hr = window;
    handle_message(in, text.c_str());
}

// Both the frame size and the layout inside it use this height, so the two agree on where the row
// starts.
int button_row(cls_h dialog) { return has_buttons(dialog) ? DLGW_BUTTONROW : 0; }

// ---- Standard buttons ---------------------------------------------------------------------------

pal_lresult button_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    // Read before the switch, because WM_DESTROY removes the property and that message must still
    // reach the button's own procedure.
    const auto old = reinterpret_cast<pal_wndproc>(pal_getprop(h, "wndproc"));
    const pal_hwnd dialog = pal_getparent(h);
    switch (msg) {
    case WM_KILLFOCUS:
        // While the dialog is still the top one among its siblings, a focus change out of the
        // button is not reported as a deactivation.
        if (pal_gettopwindow(pal_getparent(dialog)) != dialog)
            dlg_ncdeactivate(dialog, static_cast<pal_hwnd>(wp));
        break;
    case WM_LBUTTONDOWN: win_focus(dialog); break;
    case WM_CHAR:
        // 13 is Enter and 27 is Escape. A key that dlg_enteresc handles stops here; otherwise the
        // button gets it as usual.
        if ((wp == 13 || wp == 27) && dlg_enteresc(h, dialog, static_cast<int>(wp)))
            return 0;
        break;
    case WM_DESTROY: pal_removeprop(h, "wndproc"); break;
    default: break;
    }
    return old ? pal_callwindowproc(old, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp);
}

bool make_button(pal_hwnd dialog, cls_h button, int id, int x, int y, int w, int hgt, const char* text)
{
    const pal_hwnd b = pal_createwindow(0, PAL_BUTTON, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, y,
                                        w, hgt, dialog, static_cast<std::uint32_t>(id));
    // The stored handle is what close_box looks for when it decides whether this button can be
    // pressed.
    if (!b || set_window(button, "cwnd", b) != 0)
        return false;
    // dialog_proc gets from the window in a click notification back to the button object through
    // this value.
    pal_setwindowlong(b, GWL_USERDATA, static_cast<pal_lparam>(button));
    // pal_subclass returns the previous procedure; button_proc fetches it from this property to
    // pass messages on.
    pal_setprop(b, "wndproc", reinterpret_cast<pal_lparam>(pal_subclass(b, button_proc)));
    dlg_setguifont(b);
    return true;
}

// The small Help (btnid 5) or Reset (4) button: with visual styles in use an
// owner-drawn button painted by the themed small-button painter, else a
// button showing its bitmap.  Its text names it for readers of the window.
bool make_smallbutton(pal_hwnd dialog, cls_h button, int btnid, int x, int y, const char* text)
{
    pal_hwnd b = 0;
    if (win_state.themed) {
        // Help and Reset share the id DLGW_ID_TAB with the tab control, so the id cannot tell them
        // apart; press compares the button objects instead.
        b = win_makebmpbutton(dialog, DLGW_ID_TAB, btnid, x, y, 20, 20);
        if (b) {
            pal_setwindowtext(b, text);
            pal_setprop(b, "ismouseover", 0);
        }
    } else {
        b = pal_createwindow(0, PAL_BUTTON, text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_BITMAP, x, y, 20, 20,
                             dialog, DLGW_ID_TAB);
        // The bitmaps belong to the module and are shared by all such buttons: dlg_loadbitmaps
        // must have run before, and dlg_freebitmaps releases them.
        if (b)
            pal_sendmessage(b, BM_SETIMAGE, IMAGE_BITMAP, btnid == 5 ? g_helpbmp : g_resetbmp);
    }
    if (!b || set_window(button, "cwnd", b) != 0)
        return false;
    pal_setwindowlong(b, GWL_USERDATA, static_cast<pal_lparam>(button));
    dlg_setguifont(b);
    return true;
}

bool make_buttons(pal_hwnd h, cls_h dialog)
{
    // No button names is a success with nothing to do; false means that a button could not be
    // made, which makes the dialog's creation fail.
    if (!has_buttons(dialog))
        return true;
    const pal_rect cr = pal_getclientrect(h);
    // The buttons start 4 pixels below the top of the row, which is measured up from the bottom of
    // the client area.
    const int y = cr.bottom - DLGW_BUTTONROW + 4;
    const cls_h ok = button_of(dialog, "btnok"), cancel = button_of(dialog, "btncancel"),
                submit = button_of(dialog, "btnsubmit"), reset = button_of(dialog, "btnreset"),
                help = button_of(dialog, "btnhelp");
    // Cancel and Submit each push the buttons to their left by 85 pixels, 80 for the button and 5
    // for the gap. In a client area 400 wide with all three, OK is at 400 - 170 - 84 = 146, Cancel
    // at 231 and Submit at 316; without Submit, OK moves to 231 and Cancel to 316. Reset takes the
    // place of Help at x 5 when there is no Help.
    const int c = cancel ? 1 : 0, s = submit ? 1 : 0;
    struct spec {
        cls_h obj;
        int id, x, w;
    };
    const spec specs[] = {
        {ok, DLGW_ID_OK, cr.right - (c + s) * 85 - 84, 80}, {cancel, DLGW_ID_CANCEL, cr.right - s * 85 - 84, 80},
        {submit, DLGW_ID_SUBMIT, cr.right - 84, 80},        {help, DLGW_ID_TAB, 5, 20},
        {reset, DLGW_ID_TAB, 5 + 25 * (help ? 1 : 0), 20},
    };
    for (const spec& sp : specs) {
        // Must come before the comparison below: a missing Help or Reset is CLS_NULL, and a null
        // entry would match it.
        if (!sp.obj)
            continue;
        if (sp.obj == help || sp.obj == reset) {
            // The small buttons show their pictures; "?" and "R" name them.
            if (!make_smallbutton(h, sp.obj, sp.obj == help ? 5 : 4, sp.x, y, sp.obj == help ? "?" : "R"))
                return false;
            continue;
        }
        const std::string text = member_text(sp.obj, "label");
        if (!make_button(h, sp.obj, sp.id, sp.x, y, sp.w, 20, text.c_str()))
            return false;
    }
    return true;
}

// ---- Page windows ------------------------------------------------------------------------------

void save_target(cls_h obj)
{
    // The whole structure is kept as bytes, callback pointer included, so the copy has meaning
    // only within this run. dialog_destroy puts the dialog's copy back.
    varw_target t;
    varw_gettarget(&t);
    set_blob(obj, "vwtarget", &t, sizeof t);
}

void grey_sysmenu(pal_hwnd h)
{
    // Positions count from 0, so these are the fourth and fifth entries, Minimize and Maximize in
    // the standard Windows system menu.
    if (const pal_hmenu m = pal_getsystemmenu(h, false)) {
        pal_enablemenuitem(m, 3, MF_BYPOSITION | MF_GRAYED);
        pal_enablemenuitem(m, 4, MF_BYPOSITION | MF_GRAYED);
    }
}

int page_create(pal_hwnd h, cls_h page)
{
    // Stored before any control is made, since messages that reach the page during creation look
    // up the object through it.
    pal_setwindowlong(h, GWL_USERDATA, static_cast<pal_lparam>(page));
    // Returning -1 from WM_CREATE makes the window creation fail; dialog_create then fails in
    // turn, so a single control that cannot be made stops the whole dialog.
    if (set_window(page, "dwnd", h) != 0)
        return -1;
    save_target(page);
    grey_sysmenu(h);
    int id = DLGW_ID_FIRSTCONTROL;
    for (const member_ref& m : instance_members(page)) {
        if (settings.debug) {
            char line[80];
            std::snprintf(line, sizeof line, "Creating class %x of type %d", m.obj, dlg_ctltype(m.obj));
            dlg_debug(line);
        }
        // Ids rise by one for each instance member, in member order, starting at
        // DLGW_ID_FIRSTCONTROL.
        if (!dlgc_create(h, m.obj, id++))
            return -1;
        // Every control's windows take the default GUI font.
        for (const char* w : {"cwnd", "cwnd2"})
            if (const pal_hwnd cw = get_window(m.obj, w); cw && pal_iswindow(cw))
                dlg_setguifont(cw);
    }
    return 0;
}

void page_command(pal_hwnd page, pal_wparam wp, pal_lparam lp)
{
    ctl_info in;
    in.hc = static_cast<pal_hwnd>(lp);
    in.hp = page;
    // The control's window comes in lp; a command without one, such as a menu command, is not for
    // a control.
    if (!in.hc)
        return;
    // Fills in the control object that belongs to the window. Without one, the notification is
    // dropped.
    ctrlinfo(in, true);
    if (!in.cck)
        return;
    const unsigned code = pal_hiword(wp);
    if (code == EN_CHANGE) {
        // A text change made by the program raises the same notification as typing. The flag
        // swallows one of them and is cleared at once, so the next change counts as the user's.
        if (dlg_changefromprogram) {
            dlg_changefromprogram = false;
            return;
        }
        dlgc_changed(in);
        return;
    }
    // Reached for notifications other than EN_CHANGE, which ends above in either case.
    dlgc_notify(in, code);
}

pal_lresult page_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    // The page object travels as the creation parameter that dialog_create passed.
    case WM_CREATE: return page_create(h, static_cast<cls_h>(reinterpret_cast<const pal_createstruct*>(lp)->param));
    case WM_COMMAND: page_command(h, wp, lp); return 0;
    case WM_DRAWITEM:
        if (const auto* di = reinterpret_cast<const pal_drawitem*>(lp)) {
            ctl_info in;
            in.hc = di->item;
            in.hp = h;
            ctrlinfo(in, true);
            dlgc_drawitem(in, di);
        }
        return 1;
    case WM_SETFOCUS: {
        const pal_hwnd last = get_window(window_object(h), "lastfocused");
        // The remembered handle may be out of date, so it must still be a window and lie inside
        // this page.
        if (last && pal_iswindow(last) && pal_ischild(h, last)) {
            pal_setfocus(last);
            return 0;
        }
        // Children are listed top first, which is their tab order (a
        // control is created below the ones before it).  A tab stop is one
        // shown and enabled by its own style: the page takes the focus while
        // its dialog is still being made, hidden, and a label or group box
        // (no tab stop) must not take it then and be remembered as the last
        // focused control.
        const std::vector<pal_hwnd> kids = pal_children(h);
        for (const pal_hwnd k : kids) {
            const auto style = static_cast<unsigned>(pal_getwindowlong(k, GWL_STYLE));
            if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) {
                pal_setfocus(k);
                return 0;
            }
        }
        // With no tab stop that can take the focus, the topmost child gets it.
        if (!kids.empty())
            pal_setfocus(kids.front());
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        // The dialog is activated first, then the page is raised among its sibling pages; default
        // handling follows.
        win_focus(pal_getparent(h));
        pal_bringwindowtotop(h);
        break;
    case WM_DESTROY: win_removeprops(h); break;
    default: break;
    }
    return pal_defwindowproc(h, msg, wp, lp);
}

// ---- The tab control --------------------------------------------------------------------------------

// The tab control's background brush (its themed face, taken when it is
// shown) goes with it; without visual styles it has none.
void drop_tabbrush(pal_hwnd tab) { pal_removeprop(tab, "brush"); }

pal_lresult tab_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    // Fetched on entry, so that WM_NCDESTROY is still passed on to the old procedure after its
    // property has been removed below.
    const auto old = reinterpret_cast<pal_wndproc>(pal_getprop(h, "wndproc"));
    const pal_hwnd dialog = pal_getparent(h);
    switch (msg) {
    case WM_DESTROY: drop_tabbrush(h); break;
    case WM_KILLFOCUS: dlg_ncdeactivate(dialog, static_cast<pal_hwnd>(wp)); break;
    case WM_SHOWWINDOW:
        // The old brush is dropped; a themed face would be painted into a
        // new one here, which needs the visual-styles library.
        drop_tabbrush(h);
        break;
    case WM_LBUTTONDOWN: win_focus(dialog); break;
    // Kept until the window's last message, so that everything between WM_DESTROY and this one
    // still goes to the tab control's own procedure.
    case WM_NCDESTROY: pal_removeprop(h, "wndproc"); break;
    default: break;
    }
    return old ? pal_callwindowproc(old, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp);
}

// ---- The dialog window ---------------------------------------------------------------------------

int dialog_create(pal_hwnd h, cls_h dialog)
{
    // The links in both directions come first: the steps below already send messages to this
    // window, and dialog_proc needs the object to answer them.
    pal_setwindowlong(h, GWL_USERDATA, static_cast<pal_lparam>(dialog));
    if (set_window(dialog, "hwnd", h) != 0)
        return -1;
    save_target(dialog);
    grey_sysmenu(h);
    const std::vector<member_ref> pages = pages_of(dialog);
    const bool tabs = pages.size() >= 2;
    const int brow = button_row(dialog);
    const pal_rect cr = pal_getclientrect(h);
    pal_hwnd tab = 0;
    if (tabs) {
        // dlg_openwindow makes the client area 39 pixels higher than page and button row together.
        // The control runs from y 5 down to the button row, and the pages lie over it at 8, 29,
        // which leaves 10 pixels under each page.
        tab = pal_createwindow(0, PAL_TABCONTROL, "", WS_CHILD | WS_VISIBLE, 5, 5, cr.right - 9, cr.bottom - brow - 5,
                               h, DLGW_ID_TAB);
        if (!tab || set_window(dialog, "thwnd", tab) != 0)
            return -1;
        pal_setprop(tab, "wndproc", reinterpret_cast<pal_lparam>(pal_subclass(tab, tab_proc)));
        if (win_state.themed)
            pal_setprop(h, "tab", static_cast<pal_lparam>(tab));
        dlg_setguifont(tab);
    }
    if (!make_buttons(h, dialog))
        return -1;
    pal_setprop(h, "noofdlg", static_cast<pal_lparam>(pages.size()));
    dlg_pos pos;
    // dlg_openwindow has refused a dialog whose position cannot be read, so this read is not
    // tested. Every page gets the dialog's own width and height.
    read_pos(dialog, pos);
    int index = 0;
    pal_hwnd first = 0;
    for (const member_ref& p : pages) {
        const std::string label = member_text(p.obj, "label");
        // Created without WS_VISIBLE, so a page stays hidden until it is the first one shown below
        // or its tab is chosen.
        const pal_hwnd pw =
            pal_createwindow(WS_EX_CONTROLPARENT, kPageClass, label.c_str(), WS_CHILD | WS_CLIPSIBLINGS, tabs ? 8 : 0,
                             tabs ? 29 : 0, pos.w, pos.h, h, 0, static_cast<pal_lparam>(p.obj));
        if (!pw)
            return -1;
        pal_setprop(pw, "noofdlg", static_cast<pal_lparam>(pages.size()));
        if (tabs) {
            pal_tcitem item;
            item.text = member_text(p.obj, "tabtitle");
            // The tab carries its page window, so the focus and selection handlers get from the
            // selected tab to the page without a search.
            item.param = static_cast<pal_lparam>(pw);
            pal_sendmessage(tab, TCM_INSERTITEM, static_cast<pal_wparam>(index), reinterpret_cast<pal_lparam>(&item));
            if (dlg_setmemberdbl(p.obj, "tabindex", index) != 0)
                return -1;
        }
        if (!first)
            first = pw;
        ++index;
    }
    if (first) {
        // Raising the first page puts it ahead of the buttons, which were created earlier. Without
        // tabs, WM_SETFOCUS in dialog_proc gives the focus to the front child and relies on this
        // order.
        pal_showwindow(first, SW_SHOW);
        pal_bringwindowtotop(first);
        pal_setfocus(first);
    }
    return 0;
}

// Commit (after OK) or revert (after Cancel or a close without OK) against
// the backup copy.  A copy that cannot be made leaves the live object where
// it is.
void commit(cls_h dialog)
{
    // CLSBCK names the global that holds the backup, CLSRNAME the global name of the dialog
    // itself. Without both names and an existing backup there is nothing to commit.
    const std::string back = member_text(dialog, "CLSBCK");
    const std::string rname = member_text(dialog, "CLSRNAME");
    if (back.empty() || rname.empty() || !cls_objbyname(back.c_str()))
        return;
    cls_dropbyname(back.c_str(), false);
    std::string fresh;
    // The copy is made under an unused name while the original still exists; the two cannot share
    // one name.
    if (!dlg_freebackname(fresh) || !dlg_copyinst(dialog, CLS_NULL, fresh.c_str()))
        return;
    // The dialog handle must not be used from here on. The copy takes over the global name, which
    // is still at hand because member_text returned a copy of it.
    cls_dropbyname(rname.c_str(), false);
    cls_renameglobal(rname.c_str(), fresh.c_str());
}

void revert(cls_h dialog)
{
    const std::string back = member_text(dialog, "CLSBCK");
    const std::string rname = member_text(dialog, "CLSRNAME");
    // No backup means that there is no earlier state to return to, and the live object stays.
    const cls_h backup = back.empty() ? CLS_NULL : dlg_deref(cls_objbyname(back.c_str()));
    if (!backup)
        return;
    if (!rname.empty()) {
        std::string fresh;
        // The copy is taken from the backup, not from the live dialog. If it fails, both the live
        // object and the backup are kept.
        if (!dlg_freebackname(fresh) || !dlg_copyinst(backup, CLS_NULL, fresh.c_str()))
            return;
        cls_dropbyname(rname.c_str(), false);
        cls_renameglobal(rname.c_str(), fresh.c_str());
    }
    // Dropped last, as it is the source of the copy above. Without a CLSRNAME this is the only
    // step.
    cls_dropbyname(back.c_str(), false);
}

void dialog_destroy(pal_hwnd h, cls_h dialog)
{
    // The window has no object when its creation failed before the link was stored.
    if (!dialog)
        return;
    // The Variables window's target goes back to what it was at opening.
    cls_h m = cls_member(dialog, "vwtarget");
    std::uint32_t size = 0;
    int type = 0;
    const void* b = m ? cls_derefkeys(&m, &type, &size, nullptr) : nullptr;
    // The size must match exactly before the bytes are taken as a target; anything else leaves the
    // current target alone.
    if (b && type == CLS_BLOB && size == sizeof(varw_target)) {
        varw_target t;
        std::memcpy(&t, b, sizeof t);
        varw_settarget(&t);
    }
    cls_clearmember(dialog, "vwtarget");
    // A parent gets WM_DESTROY before its children, so they are destroyed by hand here, while the
    // objects still exist. Their handlers read those objects, as the variable-list field does when
    // it loses the focus, and commit or revert may drop them below.
    for (const pal_hwnd c : pal_children(h))
        if (pal_getclassname(c) == kPageClass || pal_getclassname(c) == PAL_TABCONTROL)
            pal_destroywindow(c);
    // The object outlives its window: it must not name it any more.
    set_window(dialog, "hwnd", 0);
    // press stores the button's name here. "btnok" commits; "btncancel", or a member without text,
    // reverts; with no such member, or any other text, the objects stay as they are.
    cls_h todo = cls_member(dialog, "CLSTODO");
    const char* what = todo ? cls_getstr(dlg_deref(todo)) : nullptr;
    // Asked while the window is still in the sibling order; the focus moves on only if this dialog
    // was in front.
    const bool topmost = pal_gettopwindow(pal_getparent(h)) == h;
    if (what && std::strcmp(what, "btnok") == 0)
        commit(dialog);
    else if (todo && (!what || std::strcmp(what, "btncancel") == 0))
        revert(dialog);
    if (topmost)
        win_focusnext(h);
    // Later messages, WM_NCDESTROY among them, must not find the handle of an object that may have
    // been dropped.
    pal_setwindowlong(h, GWL_USERDATA, 0);
}

void reset(pal_hwnd h, cls_h dialog)
{
    // The names are copied first, because the next steps destroy the window and drop the object
    // that holds them.
    const std::string iname = member_text(dialog, "rsrcname");
    const std::string fname = member_text(dialog, "rsrcfname");
    const std::string back = member_text(dialog, "CLSBCK");
    // Runs dialog_destroy before it returns. Neither h nor dialog may be used after this, here or
    // in the caller.
    pal_destroywindow(h);
    cls_dropbyname(iname.c_str(), false);
    // The backup of the closed window is of no further use.
    if (!back.empty())
        cls_dropbyname(back.c_str(), false);
    dlg_parse p;
    p.fname = fname;
    p.iname = iname;
    // The dialog is read anew from its file, which brings back the initial values; it is shown
    // again only if the load returned 0.
    if (dlg_load(p, false, true) == 0)
        dlg_show(iname.c_str());
}

void press(pal_hwnd h, cls_h dialog, cls_h button)
{
    // Buttons are told apart by object. The choice is written to CLSTODO before the window goes,
    // since dialog_destroy reads it there. A result other than 0, such as 101 for an empty
    // required field, keeps the dialog open.
    if (button == button_of(dialog, "btnok")) {
        dlg_setmemberstr(dialog, "CLSTODO", "btnok");
        if (dlg_uaction(dialog, 1) == 0)
            pal_destroywindow(h);
    } else if (button == button_of(dialog, "btncancel")) {
        dlg_setmemberstr(dialog, "CLSTODO", "btncancel");
        if (dlg_uaction(dialog, 2) == 0)
            pal_destroywindow(h);
    } else if (button == button_of(dialog, "btnsubmit")) {
        // Submit leaves the window open whatever the result, and sets no CLSTODO.
        dlg_uaction(dialog, 3);
    } else if (button == button_of(dialog, "btnreset")) {
        reset(h, dialog);
    } else if (button == button_of(dialog, "btnhelp")) {
        if (dlg_hooks.help)
            dlg_hooks.help(member_text(button, "uaction").c_str());
    }
}

void close_box(pal_hwnd h, cls_h dialog)
{
    // Cancel is tried first, then OK, so closing a dialog that has OK but no Cancel acts as OK and
    // commits. The button must have a window. As with a click, its action may refuse and leave the
    // dialog open.
    for (const char* which : {"btncancel", "btnok"}) {
        const cls_h b = button_of(dialog, which);
        const pal_hwnd bw = b ? get_window(b, "cwnd") : 0;
        if (bw) {
            press(h, dialog, b);
            return;
        }
    }
    // With neither button there is no action to run and CLSTODO is not set here.
    pal_destroywindow(h);
}

pal_lresult dialog_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    // Null before WM_CREATE has stored the object and after dialog_destroy has cleared it, hence
    // the tests in the branches below.
    const cls_h dialog = window_object(h);
    switch (msg) {
    case WM_CREATE: return dialog_create(h, static_cast<cls_h>(reinterpret_cast<const pal_createstruct*>(lp)->param));
    case WM_MOVE: {
        const pal_rect r = pal_getplacementrect(h);
        // Kept for dlg_openwindow, which places a dialog here when its position is DLGW_LASTPOS.
        g_lastpos = {r.left, r.top};
        break;
    }
    case WM_SETFOCUS: {
        // The dialog window does not keep the focus: it goes to the page of the selected tab or,
        // without tabs, to the front child. The page then passes it to a control.
        const pal_hwnd tab = get_window(dialog, "thwnd");
        if (tab) {
            pal_tcitem item;
            const auto sel = pal_sendmessage(tab, TCM_GETCURSEL);
            if (pal_sendmessage(tab, TCM_GETITEM, static_cast<pal_wparam>(sel), reinterpret_cast<pal_lparam>(&item)))
                pal_setfocus(static_cast<pal_hwnd>(item.param));
        } else {
            const std::vector<pal_hwnd> kids = pal_children(h);
            if (!kids.empty())
                pal_setfocus(kids.front());
        }
        return 0;
    }
    case WM_KILLFOCUS: dlg_ncdeactivate(h, static_cast<pal_hwnd>(wp)); break;
    case WM_SHOWWINDOW:
    case WM_THEMECHANGED:
        // The tab control rebuilds its brush.
        if (const pal_hwnd tab = get_window(dialog, "thwnd"); tab && pal_iswindow(tab)) {
            // Posted when shown, so that the tab control handles it after this message is
            // finished; a theme change is sent and takes effect at once.
            if (msg == WM_SHOWWINDOW)
                pal_postmessage(tab, WM_SHOWWINDOW, wp, lp);
            else
                pal_sendmessage(tab, WM_SHOWWINDOW, 1, 0);
        }
        break;
    case WM_DRAWITEM:
        // The small Help and Reset buttons under visual styles.
        if (lp) {
            win_drawbmpbutton(*reinterpret_cast<const pal_drawitem*>(lp));
            return 1;
        }
        break;
    case WM_NOTIFY:
        if (lp) {
            const auto* nm = reinterpret_cast<const pal_nmhdr*>(lp);
            if (nm->code == TCN_SELCHANGE) {
                pal_tcitem item;
                const auto sel = pal_sendmessage(nm->from, TCM_GETCURSEL);
                if (pal_sendmessage(nm->from, TCM_GETITEM, static_cast<pal_wparam>(sel),
                                    reinterpret_cast<pal_lparam>(&item))) {
                    const auto page = static_cast<pal_hwnd>(item.param);
                    // The pages lie at the same place and the previous one is not hidden, so the
                    // chosen page has to be raised above it.
                    pal_showwindow(page, SW_SHOW);
                    pal_bringwindowtotop(page);
                    pal_setfocus(page);
                }
            }
        }
        return 0;
    case WM_LBUTTONDOWN: win_focus(h); break;
    case WM_NCLBUTTONDOWN: win_focus(h); break;
    case WM_COMMAND: {
        const unsigned id = pal_loword(wp);
        if (id == 146 || id == 147) {
            // Command 146 copies and 147 pastes, in whichever window has the focus.
            if (const pal_hwnd f = pal_getfocus())
                pal_sendmessage(f, id == 146 ? WM_COPY : WM_PASTE);
            return 0;
        }
        // Buttons send other notifications too; a click is the one that counts.
        if (pal_hiword(wp) != BN_CLICKED)
            return 0;
        const cls_h button = window_object(static_cast<pal_hwnd>(lp));
        if (dialog && is_class(button, "d_rsrcbtn")) {
            // Comes before press, which may destroy this window.
            win_focus(h);
            press(h, dialog, button);
        }
        return 0;
    }
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, so they are masked off: 0xF063
        // becomes 0xF060, SC_CLOSE.
        if ((wp & 0xFFF0u) == SC_CLOSE) {
            if (dialog)
                close_box(h, dialog);
            else
                pal_destroywindow(h);
            return 0;
        }
        break;
    case WM_CLOSE:
        // Returning 0 without the default handling lets a refused action keep the window open; the
        // default would destroy it.
        if (dialog)
            close_box(h, dialog);
        else
            pal_destroywindow(h);
        return 0;
    case WM_INITMENU:
    case WM_COPY:
    case WM_PASTE:
        // Forwarded to the control with the focus. The test against h stops the window from
        // sending the message to itself without end.
        if (const pal_hwnd f = pal_getfocus(); f && f != h)
            return pal_sendmessage(f, msg, wp, lp);
        return 0;
    case WM_DESTROY: dialog_destroy(h, dialog); break;
    case WM_NCDESTROY: win_removeprops(h); break;
    default: break;
    }
    return pal_defwindowproc(h, msg, wp, lp);
}

void register_classes()
{
    if (g_classes)
        return;
    struct entry {
        const char* name;
        pal_wndproc proc;
    };
    for (const entry& e : {entry{kDialogClass, dialog_proc}, entry{kPageClass, page_proc}}) {
        pal_wndclass wc;
        wc.name = e.name;
        wc.proc = e.proc;
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.extra = 4;
        wc.icon = "IDI_APPLICATION";
        wc.cursor = "IDC_ARROW";
        // A system colour given as a class background is its index plus one, because 0 means no
        // background.
        wc.background = 15 + 1;  // the button face
        pal_registerclass(wc);
    }
    g_classes = true;
}

}  // namespace

// Returns a reference, so a caller can also set the position used for the next DLGW_LASTPOS.
pal_point& dlgw_lastpos() { return g_lastpos; }

void dlg_loadbitmaps()
{
    g_helpbmp = win_loadbitmap(110);
    g_resetbmp = win_loadbitmap(109);
}

void dlg_freebitmaps()
{
    win_deletebitmap(g_helpbmp);
    win_deletebitmap(g_resetbmp);
    // Cleared so that the released handles are not used or released again.
    g_helpbmp = g_resetbmp = 0;
}

// The last argument asks the control to redraw at once.
void dlg_setguifont(pal_hwnd h) { pal_sendmessage(h, WM_SETFONT, PAL_DEFAULT_GUI_FONT, 1); }

pal_hwnd dlg_openwindow(cls_h dialog)
{
    // Runs before pages and position are read, so whatever the script changes in them counts.
    run_action(dialog, 0, "script PREINIT");
    register_classes();
    if (const cls_h list = dlg_deref(cls_member(dialog, "_dlg_tablist"))) {
        // A dialog opened before still has its list; it is emptied so that the page names are not
        // entered twice.
        while (cls_arrmaxindex(list) >= 0)
            cls_arrpop(list);
    } else if (cls_setmemberarray(dialog, "_dlg_tablist") != 0) {
        return 0;
    }
    // Looked up again, because the array may have been created just above.
    const cls_h list = dlg_deref(cls_member(dialog, "_dlg_tablist"));
    const std::vector<member_ref> pages = pages_of(dialog);
    if (!list || pages.empty())
        return 0;
    for (const member_ref& p : pages)
        if (cls_arrpushstr(list, p.name.c_str()) != 0)
            return 0;
    // For a page in member "main" this runs "script main_PREINIT".
    for (const member_ref& p : pages)
        run_action(dialog, 0, "script " + p.name + "_PREINIT");
    dlg_pos pos;
    // Read after the PREINIT scripts. Without a readable position no window is made.
    if (!read_pos(dialog, pos))
        return 0;
    // The tab inset applies from two pages on, the same limit that dialog_create uses for the tab
    // control.
    const int t = pages.size() >= 2 ? DLGW_TABINSET : 0;
    const int brow = button_row(dialog);
    const std::string title = member_text(pages.front().obj, "label");
    const int bw = pal_getsystemmetrics(SM_CXBORDER);
    const int y = pos.y == DLGW_LASTPOS ? g_lastpos.y : pos.y;
    // A given x is moved left by the inset and two borders, to allow for the margin around the
    // page: without tabs and with a 1 pixel border, 100 becomes 98. The last position is already
    // that of a window and is used as it is.
    const int x = pos.x == DLGW_LASTPOS ? g_lastpos.x : pos.x - t - 2 * bw;
    // The frame is sized from the window layer's own frame metrics, so that
    // the client area holds the pages (with the tab control's margins) and
    // the button row exactly.
    pal_rect client;
    client.right = pos.w + 2 * t;
    // With tabs, 29 pixels lie above the page and 10 below it. A page 300 high therefore needs 339
    // plus the button row.
    client.bottom = pos.h + brow + (t ? 10 + 29 : 0);
    const pal_rect frame = pal_adjustwindowrect(client, kDialogStyle, WS_EX_CONTROLPARENT, false);
    const int width = frame.width(), height = frame.height();
    // The main frame stands in as the parent when there is no desk window.
    const pal_hwnd parent = win_state.desk ? win_state.desk : win_state.frame;
    // Buttons, pages and controls are all made during this call, through WM_CREATE; 0 means that
    // one of them failed.
    const pal_hwnd h = pal_createwindow(WS_EX_CONTROLPARENT, kDialogClass, title.c_str(), kDialogStyle, x, y, width,
                                        height, parent, 0, static_cast<pal_lparam>(dialog));
    if (h) {
        pal_setprop(h, "dialog", 1);
        win_focus(h);
    } else {
        win_msgbox(0, "Insufficient memory to load dialog");
    }
    for (const member_ref& p : pages)
        run_action(dialog, h, "script " + p.name + "_POSTINIT");
    run_action(dialog, h, "script POSTINIT");
    return h;
}

int dlgw_createwindow(cls_h dialog)
{
    // Without the main window (console and batch runs) no dialog is shown.
    if (!win_state.frame || win_state.batch)
        return -1;
    return dlg_openwindow(dialog) ? 0 : 1;
}

void dlgw_destroywindow(cls_h, pal_hwnd h)
{
    // The handle may belong to a window that is already gone, so it is tested first.
    if (pal_iswindow(h))
        pal_destroywindow(h);
}

void dlgw_install()
{
    // Must run before a dialog is opened, so that the control classes are in place. The window
    // layer reaches the bitmap functions through the two hooks.
    dlgc_install();
    dlgc_install_controls();
    win_hooks.dialogs_loadbitmaps = dlg_loadbitmaps;
    win_hooks.dialogs_freebitmaps = dlg_freebitmaps;
}
