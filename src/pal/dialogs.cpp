// Dialogs: templates made into windows of class "#32770", modal and
// modeless runs, the dialog keys, the find and replace dialogs and property
// sheets.
#include <algorithm>

#include "pal_internal.h"

namespace {

// Builds dialogs from templates, runs them, and layers find dialogs and property sheets on top.
// pal_createdialog makes the window and controls, stores the caller's procedure in this model and
// sends WM_INITDIALOG; pal_dialogproc then offers messages to that procedure before its own
// defaults. pal_dialogbox adds a modal loop that watches the flag set by pal_enddialog. Tab, Enter
// and Escape are handled by pal_isdialogmessage, which has to be offered the messages first. Find
// dialogs and sheets keep a raw pointer to their state in a window property, so that state must
// outlive the window.
struct dialog_model : pal_model {
    std::string name;
    // Null until pal_createwindow has returned, so messages sent while the dialog window itself is
    // being made get default handling.
    pal_dlgproc proc = nullptr;
    bool ended = false;
    pal_lresult result = 0;
    int fontsize = 8;
    // The control that gets the focus when the dialog itself receives it. It may have been
    // destroyed since, so it is checked with pal_iswindow before use.
    pal_hwnd lastfocus = 0;
};

// The class name is checked before the model is cast, so other windows and dead handles give null.
dialog_model* dmodel(pal_hwnd h)
{
    pal_window* w = pal_win(h);
    if (!w || w->classname != PAL_DIALOGCLASS)
        return nullptr;
    return pal_model_of<dialog_model>(h);
}

// The base units are scaled from font size 8 in whole pixels: a unit of 6 at size 10 gives 60 / 8
// = 7.
int xunits(int fontsize) { return pal_st.dlg_x * std::max(1, fontsize) / 8; }
int yunits(int fontsize) { return pal_st.dlg_y * std::max(1, fontsize) / 8; }

// A horizontal unit is a quarter of the x base, a vertical one an eighth of the y base: with bases
// 6 and 13, a 236 by 62 template becomes 354 by 100 pixels. Edges are converted, not sizes, so
// controls that touch in units also touch in pixels.
pal_rect to_pixels(const pal_rect& r, int fontsize)
{
    const int xu = xunits(fontsize), yu = yunits(fontsize);
    return {r.left * xu / 4, r.top * yu / 8, r.right * xu / 4, r.bottom * yu / 8};
}

// Climbs the parent links to the topmost window; a dead handle, or a broken link on the way, gives
// 0.
pal_hwnd root_of(pal_hwnd h)
{
    pal_window* w = pal_win(h);
    while (w && w->parent)
        w = pal_win(w->parent);
    return w ? w->handle : 0;
}

// Tab stops of a dialog in creation order.
std::vector<pal_hwnd> tabstops(pal_hwnd dlg)
{
    std::vector<pal_hwnd> r;
    for (pal_hwnd c : pal_children(dlg)) {
        const auto st = static_cast<unsigned>(pal_getwindowlong(c, GWL_STYLE));
        // Hidden and disabled controls are skipped, so the list changes as controls do and is
        // built afresh for each use.
        if ((st & WS_TABSTOP) && (st & WS_VISIBLE) && !(st & WS_DISABLED))
            r.push_back(c);
    }
    return r;
}

constexpr unsigned DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_HASSETSEL = 0x8, DLGC_DEFPUSHBUTTON = 0x10;

// Asks the controls themselves, and falls back on the one with IDOK when none reports that it is
// the default.
pal_hwnd default_button(pal_hwnd dlg)
{
    for (pal_hwnd c : pal_children(dlg))
        if (pal_sendmessage(c, WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON)
            return c;
    return pal_getdlgitem(dlg, IDOK);
}

// Sends the same command a click would. The dialog gets it even if it has no control with that id,
// so Escape works without a Cancel button.
void press(pal_hwnd dlg, int id)
{
    pal_sendmessage(dlg, WM_COMMAND, pal_makewparam(static_cast<unsigned>(id), BN_CLICKED),
                    static_cast<pal_lparam>(pal_getdlgitem(dlg, id)));
}

}  // namespace

// ---- The dialog window procedure ----------------------------------------------------------------------

pal_lresult pal_dialogproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    dialog_model* m = dmodel(h);
    if (!m)
        return pal_defwindowproc(h, msg, wp, lp);
    if (m->proc) {
        // The slot is cleared first, so a procedure that returns nonzero without setting a result
        // answers 0, not the result of an earlier message.
        pal_setwindowlong(h, DWL_MSGRESULT, 0);
        const pal_lresult r = m->proc(h, msg, wp, lp);
        // Nonzero means handled, and the real answer is in the slot. WM_INITDIALOG is the
        // exception: its return value is itself the answer, telling pal_createdialog whether to
        // choose the focus, and a 0 must not fall through to the defaults.
        if (r != 0)
            return msg == WM_INITDIALOG ? r : pal_getwindowlong(h, DWL_MSGRESULT);
        if (msg == WM_INITDIALOG)
            return 0;
    }
    switch (msg) {
    case WM_CLOSE:
        // Closing is Cancel.
        press(h, IDCANCEL);
        return 0;
    case WM_SETFOCUS: {
        // Looked up again because the procedure has just run and may have destroyed the dialog.
        dialog_model* d = dmodel(h);
        if (d && pal_iswindow(d->lastfocus))
            pal_setfocus(d->lastfocus);
        else if (auto t = tabstops(h); !t.empty())
            pal_setfocus(t.front());
        return 0;
    }
    case WM_GETDLGCODE: return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

// ---- Creating and running --------------------------------------------------------------------------------

pal_hwnd pal_createdialog(const pal_dlgtemplate& tpl, pal_hwnd owner, pal_dlgproc proc, pal_lparam param)
{
    pal_registercontrols();
    const bool child = (tpl.style & WS_CHILD) != 0;
    const pal_rect client = to_pixels({0, 0, tpl.w, tpl.h}, tpl.fontsize);
    // The template gives the client size; the frame and caption are added around it.
    const pal_rect outer = pal_adjustwindowrect(client, tpl.style, 0, false);
    const int w = outer.width(), hgt = outer.height();
    int x, y;
    if (child) {
        const pal_rect p = to_pixels({tpl.x, tpl.y, 0, 0}, tpl.fontsize);
        x = p.left;
        y = p.top;
    } else if (tpl.x == 0 && tpl.y == 0) {
        // Centred over the owner, or the screen.
        pal_rect over = owner ? pal_getwindowrect(root_of(owner)) : pal_rect{0, 0, pal_st.screen_w, pal_st.screen_h};
        // An owner without width cannot be centred on, so the screen is used.
        if (over.width() <= 0)
            over = {0, 0, pal_st.screen_w, pal_st.screen_h};
        // An owner at 100 that is 800 wide puts a 354 wide dialog at 100 + 446 / 2 = 323.
        x = over.left + (over.width() - w) / 2;
        y = over.top + (over.height() - hgt) / 2;
    } else {
        const pal_rect p = to_pixels({tpl.x, tpl.y, 0, 0}, tpl.fontsize);
        // Any other position counts from the client corner of the owner's top window, or from the
        // screen corner without an owner.
        const pal_point o = owner ? pal_clienttoscreen(root_of(owner), {0, 0}) : pal_point{0, 0};
        x = o.x + p.left;
        y = o.y + p.top;
    }
    // Created hidden whatever the template says, so that it appears only once its controls exist
    // and WM_INITDIALOG has run.
    const pal_hwnd dlg = pal_createwindow(WS_EX_CONTROLPARENT, PAL_DIALOGCLASS, tpl.title.c_str(),
                                          tpl.style & ~WS_VISIBLE, x, y, w, hgt, owner, 0, param);
    if (!dlg)
        return 0;
    dialog_model* m = dmodel(dlg);
    m->name = tpl.name;
    m->proc = proc;
    m->fontsize = tpl.fontsize;
    for (const pal_dlgitem& it : tpl.items) {
        // Both corners are converted and the size taken from them. At a base of 6, x 111 and width
        // 27 run from 166 to 207, which is 41 pixels, where the width alone would give 40.
        const pal_rect r = to_pixels({it.x, it.y, it.x + it.w, it.y + it.h}, tpl.fontsize);
        pal_createwindow(it.exstyle, it.cls.c_str(), it.text.c_str(), it.style | WS_CHILD | WS_VISIBLE, r.left, r.top,
                         r.width(), r.height(), dlg, static_cast<std::uint32_t>(it.id));
    }
    const auto stops = tabstops(dlg);
    const pal_hwnd first = stops.empty() ? 0 : stops.front();
    // The procedure may destroy the dialog or its controls here, hence the handle checks from this
    // point on. A nonzero answer accepts the first tab stop as the focus, and its text is selected
    // if it is an edit field. Zero leaves lastfocus unset.
    if (pal_sendmessage(dlg, WM_INITDIALOG, first, param) != 0 && first && pal_iswindow(first)) {
        if (pal_sendmessage(first, WM_GETDLGCODE) & DLGC_HASSETSEL)
            pal_sendmessage(first, EM_SETSEL, 0, -1);
        if (dialog_model* d = dmodel(dlg))
            d->lastfocus = first;
    }
    if (pal_iswindow(dlg) && (tpl.style & WS_VISIBLE))
        pal_showwindow(dlg, SW_SHOW);
    return pal_iswindow(dlg) ? dlg : 0;
}

// Returns -1 if the dialog could not be made, otherwise the value given to pal_enddialog, or 0 if
// the window went away without one.
pal_lresult pal_dialogbox(const pal_dlgtemplate& tpl, pal_hwnd owner, pal_dlgproc proc, pal_lparam param)
{
    // A hidden copy is used so that nothing shows before the owner is disabled, and not at all if
    // WM_INITDIALOG already ended the dialog.
    pal_dlgtemplate hidden = tpl;
    hidden.style &= ~WS_VISIBLE;
    const pal_hwnd dlg = pal_createdialog(hidden, owner, proc, param);
    if (!dlg)
        return -1;
    const pal_hwnd ownroot = root_of(owner);
    // Remembers whether this call did the disabling. With nested dialogs the owner may be disabled
    // already, and then it must stay so when this one closes.
    const bool disabled = ownroot && !pal_enablewindow(ownroot, false);
    dialog_model* m = dmodel(dlg);
    if (m && !m->ended) {
        pal_showwindow(dlg, SW_SHOW);
        if (dialog_model* d = dmodel(dlg); d && pal_iswindow(d->lastfocus))
            pal_setfocus(d->lastfocus);
    }
    pal_st.modal_dialogs.push_back(dlg);
    // The model is fetched on every check instead of being captured, as the window can be
    // destroyed while the loop runs. A missing model ends the loop too.
    pal_modalloop(
        [&] {
            dialog_model* d = dmodel(dlg);
            return d == nullptr || d->ended;
        },
        dlg);
    // Removed by handle, not by popping the last entry, so the right one goes whatever the order
    // of closing.
    pal_st.modal_dialogs.erase(std::remove(pal_st.modal_dialogs.begin(), pal_st.modal_dialogs.end(), dlg),
                               pal_st.modal_dialogs.end());
    dialog_model* d = dmodel(dlg);
    // Read before the window is destroyed, as the model belongs to it.
    const pal_lresult result = d && d->ended ? d->result : 0;
    // The owner is enabled before the dialog goes, so that it can take the activation below.
    if (disabled)
        pal_enablewindow(ownroot, true);
    pal_destroywindow(dlg);
    if (ownroot && pal_iswindow(ownroot))
        pal_setactivewindow(ownroot);
    return result;
}

// Only records the result. The window stays until the modal loop sees the flag, so a procedure can
// go on using its controls after this call; a modeless dialog is not closed by it.
bool pal_enddialog(pal_hwnd dlg, pal_lresult result)
{
    dialog_model* m = dmodel(dlg);
    if (!m)
        return false;
    m->ended = true;
    m->result = result;
    return true;
}

pal_hwnd pal_modaldialog() { return pal_st.modal_dialogs.empty() ? 0 : pal_st.modal_dialogs.back(); }

std::string pal_dialogname(pal_hwnd dlg)
{
    dialog_model* m = dmodel(dlg);
    return m ? m->name : std::string();
}

// True means the message has been dealt with, by a dialog key or by dispatching it, and the caller
// must not dispatch it again. False means it belongs to some other window.
bool pal_isdialogmessage(pal_hwnd dlg, const pal_msg& msg)
{
    if (!dmodel(dlg) || (msg.hwnd != dlg && !pal_ischild(dlg, msg.hwnd)))
        return false;
    const bool key = msg.message == WM_KEYDOWN || msg.message == WM_CHAR;
    if (key) {
        // The control is asked first which keys it wants, so an edit field can keep Tab or Enter
        // for itself.
        const unsigned code = static_cast<unsigned>(pal_sendmessage(msg.hwnd, WM_GETDLGCODE, msg.wparam, 0));
        const unsigned k = static_cast<unsigned>(msg.wparam);
        if (msg.message == WM_KEYDOWN && k == VK_TAB && !(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
            const auto stops = tabstops(dlg);
            if (!stops.empty()) {
                auto it = std::find(stops.begin(), stops.end(), pal_getfocus());
                const bool back = pal_getkeystate(VK_SHIFT) < 0;
                pal_hwnd next;
                // Wraps at both ends: with stops A, B and C, Tab goes from C to A and Shift+Tab
                // from A to C. If the focus is on none of them, it starts at the first.
                if (it == stops.end())
                    next = stops.front();
                else if (back)
                    next = it == stops.begin() ? stops.back() : *(it - 1);
                else
                    next = it + 1 == stops.end() ? stops.front() : *(it + 1);
                pal_setfocus(next);
                if (pal_sendmessage(next, WM_GETDLGCODE) & DLGC_HASSETSEL)
                    pal_sendmessage(next, EM_SETSEL, 0, -1);
                if (dialog_model* m = dmodel(dlg))
                    m->lastfocus = next;
            }
            return true;
        }
        // Enter presses the default button wherever the focus is, by sending its command to the
        // dialog; with no such button, IDOK is sent.
        if (msg.message == WM_KEYDOWN && k == VK_RETURN && !(code & DLGC_WANTALLKEYS)) {
            const pal_hwnd def = default_button(dlg);
            const int id = def ? pal_getdlgctrlid(def) : IDOK;
            pal_sendmessage(dlg, WM_COMMAND, pal_makewparam(static_cast<unsigned>(id), BN_CLICKED),
                            static_cast<pal_lparam>(def));
            return true;
        }
        if (msg.message == WM_KEYDOWN && k == VK_ESCAPE && !(code & DLGC_WANTALLKEYS)) {
            press(dlg, IDCANCEL);
            return true;
        }
        // The characters of keys the dialog took go nowhere.
        if (msg.message == WM_CHAR && (k == 13 || k == 27 || k == 9) && !(code & DLGC_WANTALLKEYS))
            return true;
    }
    pal_dispatchmessage(msg);
    return true;
}

// A window that is not a dialog is measured with font size 8.
pal_rect pal_mapdialogrect(pal_hwnd dlg, const pal_rect& units)
{
    dialog_model* m = dmodel(dlg);
    return to_pixels(units, m ? m->fontsize : 8);
}

bool pal_setdlgitemtext(pal_hwnd dlg, int id, const char* text)
{
    const pal_hwnd c = pal_getdlgitem(dlg, id);
    return c && pal_setwindowtext(c, text);
}

std::string pal_getdlgitemtext(pal_hwnd dlg, int id) { return pal_getwindowtext(pal_getdlgitem(dlg, id)); }

bool pal_checkdlgbutton(pal_hwnd dlg, int id, unsigned check)
{
    const pal_hwnd c = pal_getdlgitem(dlg, id);
    if (!c)
        return false;
    pal_sendmessage(c, BM_SETCHECK, check, 0);
    return true;
}

unsigned pal_isdlgbuttonchecked(pal_hwnd dlg, int id)
{
    const pal_hwnd c = pal_getdlgitem(dlg, id);
    return c ? static_cast<unsigned>(pal_sendmessage(c, BM_GETCHECK)) : 0;
}

pal_lresult pal_senddlgitemmessage(pal_hwnd dlg, int id, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    return pal_sendmessage(pal_getdlgitem(dlg, id), msg, wp, lp);
}

// ---- Find and replace --------------------------------------------------------------------------------------

namespace {

pal_findreplace* fr_of(pal_hwnd dlg) { return reinterpret_cast<pal_findreplace*>(pal_getprop(dlg, "pal_findreplace")); }

// Copies the controls into the caller's structure. The action and option bits are rebuilt from
// nothing while other flags, such as FR_HIDEWHOLEWORD, are kept. A missing replace field leaves
// the old replacement text, and a dialog without direction buttons searches down.
void fr_read(pal_hwnd dlg, pal_findreplace* fr)
{
    fr->find = pal_getdlgitemtext(dlg, PAL_FIND_WHAT);
    if (pal_getdlgitem(dlg, PAL_FIND_REPLACEWITH))
        fr->replace = pal_getdlgitemtext(dlg, PAL_FIND_REPLACEWITH);
    unsigned f =
        fr->flags & ~(FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM | FR_DOWN | FR_MATCHCASE | FR_WHOLEWORD);
    if (pal_isdlgbuttonchecked(dlg, PAL_FIND_MATCHCASE))
        f |= FR_MATCHCASE;
    if (pal_isdlgbuttonchecked(dlg, PAL_FIND_WHOLEWORD))
        f |= FR_WHOLEWORD;
    if (!pal_getdlgitem(dlg, PAL_FIND_DOWN) || pal_isdlgbuttonchecked(dlg, PAL_FIND_DOWN))
        f |= FR_DOWN;
    fr->flags = f;
}

pal_lresult find_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        auto* fr = reinterpret_cast<pal_findreplace*>(lp);
        // Stored before the fields are filled, since WM_COMMAND finds the structure through this
        // property and ignores commands without it.
        pal_setprop(dlg, "pal_findreplace", lp);
        pal_setdlgitemtext(dlg, PAL_FIND_WHAT, fr->find.c_str());
        pal_setdlgitemtext(dlg, PAL_FIND_REPLACEWITH, fr->replace.c_str());
        pal_checkdlgbutton(dlg, PAL_FIND_MATCHCASE, (fr->flags & FR_MATCHCASE) ? BST_CHECKED : BST_UNCHECKED);
        pal_checkdlgbutton(dlg, PAL_FIND_WHOLEWORD, (fr->flags & FR_WHOLEWORD) ? BST_CHECKED : BST_UNCHECKED);
        pal_checkdlgbutton(dlg, PAL_FIND_DOWN, (fr->flags & FR_DOWN) ? BST_CHECKED : BST_UNCHECKED);
        pal_checkdlgbutton(dlg, PAL_FIND_UP, (fr->flags & FR_DOWN) ? BST_UNCHECKED : BST_CHECKED);
        const bool any = !fr->find.empty();
        // With nothing to find, the action buttons are disabled; EN_CHANGE repeats this on each
        // edit. Only those the template has are touched.
        for (int id : {IDOK, PAL_FIND_REPLACE, PAL_FIND_REPLACEALL})
            if (pal_hwnd b = pal_getdlgitem(dlg, id))
                pal_enablewindow(b, any);
        return 1;
    }
    case WM_COMMAND: {
        pal_findreplace* fr = fr_of(dlg);
        if (!fr)
            return 0;
        const int id = static_cast<int>(pal_loword(wp));
        const unsigned code = pal_hiword(wp);
        if (id == PAL_FIND_WHAT && code == EN_CHANGE) {
            const bool any = pal_getwindowtextlength(pal_getdlgitem(dlg, PAL_FIND_WHAT)) > 0;
            for (int b : {IDOK, PAL_FIND_REPLACE, PAL_FIND_REPLACEALL})
                if (pal_hwnd bh = pal_getdlgitem(dlg, b))
                    pal_enablewindow(bh, any);
            return 1;
        }
        unsigned action = 0;
        if (id == IDOK)
            action = FR_FINDNEXT;
        else if (id == PAL_FIND_REPLACE)
            action = FR_REPLACE;
        else if (id == PAL_FIND_REPLACEALL)
            action = FR_REPLACEALL;
        else if (id == IDCANCEL)
            action = FR_DIALOGTERM;
        else
            return 0;
        // Cancelling does not read the controls, so edits since the last action are dropped. It
        // only clears the old action, leaving FR_DIALOGTERM as the one the owner sees.
        if (action != FR_DIALOGTERM) {
            fr_read(dlg, fr);
            if (fr->find.empty())
                return 1;
        } else {
            fr->flags &= ~(FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL);
        }
        fr->flags |= action;
        const pal_hwnd owner = fr->owner;
        // The property goes first, so commands that arrive during destruction are ignored. The
        // owner is told last, when the window is gone.
        if (action == FR_DIALOGTERM) {
            pal_removeprop(dlg, "pal_findreplace");
            pal_destroywindow(dlg);
        }
        pal_sendmessage(owner, pal_findmsgstring(), 0, reinterpret_cast<pal_lparam>(fr));
        return 1;
    }
    default: return 0;
    }
}

pal_dlgtemplate find_template(bool replace, unsigned flags)
{
    pal_dlgtemplate t;
    t.name = replace ? "REPLACEDLG" : "FINDDLG";
    t.title = replace ? "Replace" : "Find";
    t.w = 236;
    t.h = replace ? 94 : 62;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    auto add = [&](const char* cls, const char* text, int id, int x, int y, int w, int h, unsigned style) {
        t.items.push_back({cls, text, id, x, y, w, h, style, 0});
    };
    add(PAL_STATIC, "Fi&nd what:", -1, 4, 8, 48, 8, SS_LEFT);
    add(PAL_EDIT, "", PAL_FIND_WHAT, 54, 7, 116, 12, WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL | WS_BORDER);
    // The rows start at 26, or at 44 below the extra field of the replace dialog. There the boxes
    // end at 44 + 16 + 12 = 72, within the height of 94.
    int y = 26;
    if (replace) {
        add(PAL_STATIC, "Re&place with:", -1, 4, 26, 48, 8, SS_LEFT);
        add(PAL_EDIT, "", PAL_FIND_REPLACEWITH, 54, 24, 116, 12, WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL | WS_BORDER);
        y = 44;
    }
    // The two check boxes one above the other below the fields, within the
    // dialog; the owner may leave out the whole-word box.
    if (!(flags & FR_HIDEWHOLEWORD))
        add(PAL_BUTTON, "Match &whole word only", PAL_FIND_WHOLEWORD, 4, y, 100, 12,
            BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP);
    // The first check box shown has to start the group, so this one takes WS_GROUP when the
    // whole-word box is left out.
    add(PAL_BUTTON, "Match &case", PAL_FIND_MATCHCASE, 4, y + 16, 64, 12,
        BS_AUTOCHECKBOX | WS_TABSTOP | ((flags & FR_HIDEWHOLEWORD) ? WS_GROUP : 0u));
    if (!replace) {
        add(PAL_BUTTON, "Direction", -1, 107, y, 70, 28, BS_GROUPBOX | WS_GROUP);
        add(PAL_BUTTON, "&Up", PAL_FIND_UP, 111, y + 12, 27, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP);
        add(PAL_BUTTON, "&Down", PAL_FIND_DOWN, 140, y + 12, 35, 12, BS_AUTORADIOBUTTON);
    }
    add(PAL_BUTTON, "&Find Next", IDOK, 182, 4, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP);
    if (replace) {
        add(PAL_BUTTON, "&Replace", PAL_FIND_REPLACE, 182, 21, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
        add(PAL_BUTTON, "Replace &All", PAL_FIND_REPLACEALL, 182, 38, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
        add(PAL_BUTTON, "Cancel", IDCANCEL, 182, 55, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
    } else {
        add(PAL_BUTTON, "Cancel", IDCANCEL, 182, 21, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
    }
    return t;
}

}  // namespace

unsigned pal_findmsgstring() { return pal_registerwindowmessage("commdlg_FindReplace"); }

// Modeless: it returns at once, and the dialog keeps the address of fr. The caller must keep the
// structure alive, in the same place, until the owner receives FR_DIALOGTERM.
pal_hwnd pal_findtext(pal_findreplace& fr)
{
    return pal_createdialog(find_template(false, fr.flags), fr.owner, find_proc, reinterpret_cast<pal_lparam>(&fr));
}

pal_hwnd pal_replacetext(pal_findreplace& fr)
{
    return pal_createdialog(find_template(true, fr.flags), fr.owner, find_proc, reinterpret_cast<pal_lparam>(&fr));
}

// ---- Property sheets ------------------------------------------------------------------------------------------

namespace {

constexpr int SHEET_TAB_ID = 0x3020;

// Lives on the stack of pal_propertysheet, which is enough because the modal run destroys the
// dialog before it returns.
struct sheet_state {
    const pal_propsheet* sheet = nullptr;
    std::vector<pal_hwnd> pages;  // 0 until first shown
    int current = -1;
    // Stays set once any apply has succeeded, so a later Cancel still reports a change.
    bool applied = false;
};

sheet_state* sheet_of(pal_hwnd dlg) { return reinterpret_cast<sheet_state*>(pal_getprop(dlg, "pal_sheet")); }

// The answer is what the page's procedure left in DWL_MSGRESULT, if it returned nonzero. For
// PSN_KILLACTIVE and PSN_APPLY any answer but 0 is a refusal.
pal_lresult page_notify(pal_hwnd dlg, pal_hwnd page, int code)
{
    pal_nmhdr hdr;
    hdr.from = dlg;
    hdr.id = 0;
    hdr.code = code;
    return pal_sendmessage(page, WM_NOTIFY, 0, reinterpret_cast<pal_lparam>(&hdr));
}

// Does not ask the current page for consent; callers that need it call leave_page first. An index
// out of range changes nothing.
void show_page(pal_hwnd dlg, sheet_state* s, int index)
{
    if (index < 0 || index >= static_cast<int>(s->pages.size()))
        return;
    if (s->current >= 0 && pal_iswindow(s->pages[static_cast<std::size_t>(s->current)]))
        pal_showwindow(s->pages[static_cast<std::size_t>(s->current)], SW_HIDE);
    pal_hwnd& page = s->pages[static_cast<std::size_t>(index)];
    // Pages are made on their first showing and then only hidden, so their controls keep their
    // contents. The template loses its popup frame and becomes a child, placed inside the tab
    // control.
    if (!page) {
        pal_dlgtemplate t = s->sheet->pages[static_cast<std::size_t>(index)].tpl;
        t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE)) | WS_CHILD;
        t.x = 7;
        t.y = 21;
        page = pal_createdialog(t, dlg, s->sheet->pages[static_cast<std::size_t>(index)].proc,
                                s->sheet->pages[static_cast<std::size_t>(index)].param);
    }
    s->current = index;
    pal_sendmessage(pal_getdlgitem(dlg, SHEET_TAB_ID), TCM_SETCURSEL, static_cast<pal_wparam>(index), 0);
    if (pal_iswindow(page)) {
        // Sent while a new page is still hidden, so it can update its controls before it is seen.
        page_notify(dlg, page, PSN_SETACTIVE);
        pal_showwindow(page, SW_SHOWNA);
    }
}

// The current page's consent to leave it.
bool leave_page(pal_hwnd dlg, sheet_state* s)
{
    if (s->current < 0)
        return true;
    const pal_hwnd page = s->pages[static_cast<std::size_t>(s->current)];
    return !pal_iswindow(page) || page_notify(dlg, page, PSN_KILLACTIVE) == 0;
}

// The current page must agree to be left before any page applies. Pages never shown do not exist
// and are skipped. The first refusal brings that page forward and stops the rest, but pages before
// it have already applied.
bool apply_all(pal_hwnd dlg, sheet_state* s)
{
    if (!leave_page(dlg, s))
        return false;
    for (std::size_t i = 0; i < s->pages.size(); ++i) {
        const pal_hwnd page = s->pages[i];
        if (pal_iswindow(page) && page_notify(dlg, page, PSN_APPLY) != 0) {
            show_page(dlg, s, static_cast<int>(i));
            return false;
        }
    }
    s->applied = true;
    if (pal_hwnd apply = pal_getdlgitem(dlg, PAL_IDAPPLY))
        pal_enablewindow(apply, false);
    return true;
}

pal_lresult sheet_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    sheet_state* s = sheet_of(dlg);
    switch (msg) {
    case WM_INITDIALOG: {
        // The property does not exist yet at this message, so the state comes from the parameter.
        s = reinterpret_cast<sheet_state*>(lp);
        pal_setprop(dlg, "pal_sheet", lp);
        const pal_hwnd tab = pal_getdlgitem(dlg, SHEET_TAB_ID);
        for (std::size_t i = 0; i < s->sheet->pages.size(); ++i) {
            pal_tcitem it;
            it.text = s->sheet->pages[i].tpl.title;
            pal_sendmessage(tab, TCM_INSERTITEM, i, reinterpret_cast<pal_lparam>(&it));
        }
        pal_enablewindow(pal_getdlgitem(dlg, PAL_IDAPPLY), false);
        // The clamp needs at least one page, which pal_propertysheet ensures.
        show_page(dlg, s, std::clamp(s->sheet->startpage, 0, static_cast<int>(s->pages.size()) - 1));
        return 1;
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const pal_nmhdr*>(lp);
        if (!s || !hdr || hdr->id != SHEET_TAB_ID)
            return 0;
        if (hdr->code == TCN_SELCHANGING) {
            // 1 in the slot keeps the tab where it is. leave_page runs before the slot is written,
            // so messages it causes to come back to the sheet cannot wipe the answer.
            pal_setwindowlong(dlg, DWL_MSGRESULT, leave_page(dlg, s) ? 0 : 1);
            return 1;
        }
        if (hdr->code == TCN_SELCHANGE) {
            show_page(dlg, s, static_cast<int>(pal_sendmessage(hdr->from, TCM_GETCURSEL)));
            return 1;
        }
        return 0;
    }
    case PSM_SETCURSEL:
        if (s && leave_page(dlg, s))
            show_page(dlg, s, static_cast<int>(wp));
        return 1;
    case PSM_CHANGED: pal_enablewindow(pal_getdlgitem(dlg, PAL_IDAPPLY), true); return 1;
    case PSM_UNCHANGED: pal_enablewindow(pal_getdlgitem(dlg, PAL_IDAPPLY), false); return 1;
    case PSM_GETCURRENTPAGEHWND:
        pal_setwindowlong(dlg, DWL_MSGRESULT,
                          s && s->current >= 0 ? static_cast<pal_lparam>(s->pages[static_cast<std::size_t>(s->current)])
                                               : 0);
        return 1;
    case WM_COMMAND: {
        if (!s)
            return 0;
        const int id = static_cast<int>(pal_loword(wp));
        if (id == IDOK) {
            if (apply_all(dlg, s))
                pal_enddialog(dlg, 1);
            return 1;
        }
        if (id == PAL_IDAPPLY) {
            apply_all(dlg, s);
            return 1;
        }
        if (id == IDCANCEL) {
            // Pages already created are told to discard their edits; what an earlier Apply stored
            // is not undone.
            for (pal_hwnd page : s->pages)
                if (pal_iswindow(page))
                    page_notify(dlg, page, PSN_RESET);
            pal_enddialog(dlg, s->applied ? 1 : 0);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

}  // namespace

// Returns -1 without pages or if the dialog cannot be made, 1 after OK or after a Cancel that
// followed an Apply, and otherwise 0.
int pal_propertysheet(const pal_propsheet& sheet)
{
    if (sheet.pages.empty())
        return -1;
    // The sheet is sized for the widest and the tallest page, which may be different ones.
    int pw = 0, ph = 0;
    for (const auto& p : sheet.pages) {
        pw = std::max(pw, p.tpl.w);
        ph = std::max(ph, p.tpl.h);
    }
    pal_dlgtemplate t;
    t.name = "PROPSHEET";
    t.title = sheet.caption;
    t.w = pw + 14;
    t.h = ph + 50;
    t.items.push_back({PAL_TABCONTROL, "", SHEET_TAB_ID, 4, 4, pw + 6, ph + 22, WS_TABSTOP, 0});
    const int by = ph + 31;
    // Buttons are laid out from the right edge, 50 wide with gaps of 4: OK ends at w - 116, Cancel
    // starts at w - 112, and Apply ends 8 units from the edge. OK and Cancel keep their places
    // when Apply is left out.
    t.items.push_back({PAL_BUTTON, "OK", IDOK, t.w - 166, by, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0});
    t.items.push_back({PAL_BUTTON, "Cancel", IDCANCEL, t.w - 112, by, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0});
    if (!sheet.noapply)
        t.items.push_back({PAL_BUTTON, "&Apply", PAL_IDAPPLY, t.w - 58, by, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0});
    sheet_state s;
    s.sheet = &sheet;
    s.pages.assign(sheet.pages.size(), 0);
    return static_cast<int>(pal_dialogbox(t, sheet.owner, sheet_proc, reinterpret_cast<pal_lparam>(&s)));
}
