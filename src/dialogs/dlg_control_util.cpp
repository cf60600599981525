// Small routines the control classes share: the windows a control keeps in
// its members, its event actions, the selection its text field remembers,
// the keys every focusable control handles alike, and the shared
// enable/disable/show/hide applied to a control's windows.
#include <cstdint>
#include <cstring>
#include <string>

#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_controls.h"

// Connects control objects with their windows: handles are stored as blobs in named members, read
// back here, and used to change state, run events and remember a selection. Methods take their
// control from cls_current, while window-side routines are given a window or a ctl_info. A handle
// of 0 stands for "no window" throughout. State and position methods update the class members
// first, so a failing update leaves the windows untouched.
pal_hwnd dlg_ctlwindow(cls_h control, const char* member)
{
    const void* b = control ? dlg_memberblob(control, member) : nullptr;
    pal_hwnd h = 0;
    if (b)
        std::memcpy(&h, b, sizeof h);
    return h;
}

// An existing member is overwritten through its dereferenced handle; only an absent one is
// created.
int dlg_setctlwindow(cls_h control, const char* member, pal_hwnd h)
{
    if (const cls_h m = cls_member(control, member))
        return cls_setblob(dlg_deref(m), &h, sizeof h);
    return cls_setmemberblob(control, member, &h, sizeof h);
}

ctl_info dlg_infoof(pal_hwnd window)
{
    ctl_info in;
    in.hc = window;
    ctrlinfo(in, true);
    return in;
}

// With no member for the event, dlg_msgguard still runs with an empty action. A member that exists
// but yields no text gives false without calling it.
bool dlg_runevent(const ctl_info& info, const char* member, const char* label)
{
    const cls_h m = cls_member(info.cck, member);
    if (!m)
        return dlg_msgguard(info, "", label);
    const char* text = cls_getstr(dlg_deref(m));
    return text ? dlg_msgguard(info, text, label) : false;
}

void dlg_savesel(pal_hwnd field, cls_h control)
{
    long start = 0, end = 0;
    pal_sendmessage(field, EM_GETSEL, reinterpret_cast<pal_wparam>(&start), reinterpret_cast<pal_lparam>(&end));
    // The selection is kept only for controls that declare these members; others are left without
    // them.
    if (control && cls_member(control, "iStart"))
        dlg_setmemberdbl(control, "iStart", static_cast<double>(start));
    if (control && cls_member(control, "iEnd"))
        dlg_setmemberdbl(control, "iEnd", static_cast<double>(end));
}

// True means the key is used up and must not reach the field's own procedure.
bool dlg_ctlkeys(pal_hwnd window, unsigned msg, pal_wparam wp)
{
    if (msg == WM_KEYDOWN)
        return dlg_tabkey(window, static_cast<int>(wp));
    if (msg != WM_CHAR)
        return false;
    // The key press already went to dlg_tabkey, so the character that follows it is swallowed and
    // does not end up in the text.
    if (wp == VK_TAB)
        return true;
    // 13 is Enter and 27 is Escape; dlg_enteresc decides whether the key is used up.
    return (wp == 13 || wp == 27) && dlg_enteresc(window, 0, static_cast<int>(wp));
}

int dlg_changestate(dlg_state what, std::initializer_list<const char*> windows)
{
    const int rc = what == dlg_state::enable    ? enable_curcontrol()
                   : what == dlg_state::disable ? disable_curcontrol()
                   : what == dlg_state::show    ? show_curcontrol()
                                                : hide_curcontrol();
    if (rc)
        return rc;
    const cls_h cur = cls_current();
    bool first = true;
    for (const char* member : windows) {
        const pal_hwnd h = dlg_ctlwindow(cur, member);
        // The first member listed is the main window: without it nothing has been created and the
        // call ends with success. A later one may be absent and is skipped.
        if (!h && first)
            return 0;
        first = false;
        if (!h)
            continue;
        if (what == dlg_state::enable || what == dlg_state::disable)
            pal_enablewindow(h, what == dlg_state::enable);
        else
            pal_showwindow(h, what == dlg_state::show ? SW_SHOW : SW_HIDE);
    }
    return 0;
}

int dlg_textmethod(int (*routine)(pal_hwnd, int), pal_hwnd field, int max, const char* who)
{
    const int rc = routine(field, max);
    if (rc == 111)
        dlg_debug(std::string(who) + " value not found");
    return rc;
}

int dlg_newpos(const char* who, dlg_pos& pos, int fixedheight)
{
    const cls_h cur = cls_current();
    const cls_h m = cur ? cls_member(cur, "pos") : CLS_NULL;
    if (!m) {
        dlg_debug(std::string(who) + " pos key not found");
        return 111;
    }
    cls_h h = m;
    std::uint32_t size = 0;
    int type = 0;
    // cls_derefkeys moves h on to the object that holds the data, so the write at the end goes to
    // that same object.
    const void* b = cls_derefkeys(&h, &type, &size, nullptr);
    if (!b || type != CLS_BLOB || size < sizeof(dlg_pos)) {
        dlg_debug(std::string(who) + " pos not found");
        return 111;
    }
    std::memcpy(&pos, b, sizeof pos);
    // Parsing works on the copy, so a bad position word leaves the stored blob as it was.
    if (const int rc = ctl_parsepos(pos))
        return rc;
    // A nonzero fixed height overrides whatever height the line gave.
    if (fixedheight)
        pos.h = fixedheight;
    return cls_setblob(h, &pos, sizeof pos) == 0 ? 0 : 909;
}
