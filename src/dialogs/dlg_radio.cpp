// The radio button `d_radio`: a member of a group declared in the dialog
// file with a first (`loc` 1), middle and last (`loc` 3) member.  Groups are
// built while a page's controls are created in order: every member keeps
// the group's first control in `firstkey`, the first keeps the identifiers
// of the group's first and last buttons in `first` and `last`.  Checking a
// button (BM_SETCHECK) sets `value` of the previously checked member to 0,
// this one's to 1, and runs `onclickon`; unchecking runs `onclickoff`.
#include <cstdint>
#include <cstring>
#include <string>

#include "dlg_controls.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_controls.h"

namespace {

constexpr int kLabelPad = 20;  // the circle and its gap beside the label

// The group being built: its first control, the identifier to check when it
// is complete, and the first button's window.  A group whose first window is
// gone or on another page is no longer open (a page that failed half-way
// leaves nothing open for the next one).
struct radio_group {
    cls_h first = CLS_NULL;
    int check = 0;
    pal_hwnd window = 0;
    pal_hwnd page = 0;
};
radio_group g_group;

bool group_open(pal_hwnd page)
{
    return g_group.first && g_group.page == page && g_group.window && pal_iswindow(g_group.window);
}

cls_h object_of(pal_hwnd h) { return h ? static_cast<cls_h>(pal_getwindowlong(h, GWL_USERDATA)) : CLS_NULL; }

bool is_radio(pal_hwnd h) { return h && pal_iswindow(h) && dlg_ctltype(object_of(h)) == DLG_RADIO; }

cls_h first_control(cls_h obj)
{
    cls_h m = obj ? cls_member(obj, "firstkey") : CLS_NULL;
    std::uint32_t size = 0;
    int type = 0;
    const void* b = m ? cls_derefkeys(&m, &type, &size, nullptr) : nullptr;
    cls_h first = CLS_NULL;
    if (b && type == CLS_BLOB && size >= sizeof first)
        std::memcpy(&first, b, sizeof first);
    return first;
}

// Checks the radio button `check` among the identifiers first to last of the
// page; every change reaches the buttons as BM_SETCHECK.
void check_radio(pal_hwnd page, int first, int last, int check)
{
    for (int id = first; id <= last; ++id) {
        const pal_hwnd h = pal_getdlgitem(page, id);
        if (is_radio(h))
            pal_sendmessage(h, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED);
    }
}

void set_value(cls_h obj, double v)
{
    if (const cls_h m = obj ? cls_member(obj, "value") : CLS_NULL)
        cls_setdbl(dlg_deref(m), v);
}

void rad_msg(const ctl_info& info, bool on)
{
    set_value(info.cck, on ? 1 : 0);
    const cls_h action = info.cck ? cls_member(info.cck, on ? "onclickon" : "onclickoff") : CLS_NULL;
    const char* text = action ? cls_getstr(dlg_deref(action)) : "";
    dlg_msgguard(info, text ? text : "", on ? "rad_msg_clickon" : "rad_msg_clickoff");
}

// The group's range read through `firstkey`: 0, or 111 with its message.
int group_range(cls_h obj, int& first, int& last)
{
    if (!cls_member(obj, "value"))
        return dlgc_fail("rad_seton value not found", 111);
    const cls_h head = first_control(obj);
    if (!head)
        return dlgc_fail("rad_seton firstkey not found", 111);
    const double f = dlgc_dbl(head, "first");
    if (!cls_member(head, "first") || ds_ismissing(f))
        return dlgc_fail("rad_seton first not found", 111);
    const double l = dlgc_dbl(head, "last");
    if (!cls_member(head, "last") || ds_ismissing(l))
        return dlgc_fail("rad_seton last not found", 111);
    first = static_cast<int>(f);
    last = static_cast<int>(l);
    return 0;
}

// A click: this member checked, every other member of the group unchecked.
int rad_seton(const ctl_info& info)
{
    const cls_h before = cls_current();
    cls_setcurrent(info.cck);
    int first = 0, last = 0;
    int rc = group_range(info.cck, first, last);
    if (rc == 0) {
        check_radio(info.hp, first, last, info.id);
        set_value(info.cck, 1);
    }
    cls_setcurrent(before);
    return rc;
}

pal_lresult radio_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_DESTROY: {
        const auto old = reinterpret_cast<pal_wndproc>(pal_getprop(h, "wndproc"));
        win_removeprops(h);
        return old ? pal_callwindowproc(old, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp);
    }
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        dlg_raiseowner(h);
        rad_seton(dlg_infoof(h));
        break;
    case WM_COMMAND: rad_seton(dlg_infoof(h)); break;
    case BM_SETCHECK:
        if (wp == BST_CHECKED) {
            const auto first = static_cast<pal_hwnd>(pal_getprop(h, "first"));
            const auto last = first ? static_cast<pal_hwnd>(pal_getprop(first, "last")) : 0;
            if (last && pal_iswindow(last))
                set_value(object_of(last), 0);
            if (first)
                pal_setprop(first, "last", static_cast<pal_lparam>(h));
            rad_msg(dlg_infoof(h), true);
        } else if (wp == BST_UNCHECKED) {
            rad_msg(dlg_infoof(h), false);
        }
        break;
    case WM_KEYDOWN:
        if (wp == VK_UP || wp == VK_DOWN) {
            const pal_hwnd next = pal_getwindow(h, wp == VK_UP ? GW_HWNDPREV : GW_HWNDNEXT);
            if (is_radio(next))
                pal_setfocus(next);
            return 0;
        }
        if (dlgc_shared(h, msg, wp, lp, false))
            return 0;
        break;
    case WM_CHAR:
        if (wp == ' ') {
            pal_sendmessage(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            pal_sendmessage(h, WM_LBUTTONUP, 0, 0);
            return 0;
        }
        if (dlgc_shared(h, msg, wp, lp, true))
            return 0;
        break;
    default:
        if (dlgc_shared(h, msg, wp, lp, true))
            return 0;
        break;
    }
    return dlgc_pass(h, msg, wp, lp);
}

// The method form of seton: `value` 1, and the button checked in its group.
int radio_seton()
{
    const cls_h cur = cls_current();
    if (!cur)
        return 111;
    if (!cls_member(cur, "value"))
        return dlgc_fail("rad_seton value not found", 111);
    // The value first: before the windows exist (a PREINIT script) it is
    // what makes the member the checked one.
    set_value(cur, 1);
    int first = 0, last = 0;
    if (const int rc = group_range(cur, first, last))
        return rc;
    if (const pal_hwnd h = dlgc_curwindow("cwnd"); h && pal_iswindow(h))
        check_radio(pal_getparent(h), first, last, pal_getdlgctrlid(h));
    return 0;
}

int rad_setlabel() { return dlgc_setlabel("rad_setlabel"); }

int radio_setposition()
{
    std::int32_t pos[4];
    if (const int rc = dlgc_parseposition("ctl_setposition", pos))
        return rc;
    const pal_hwnd h = dlgc_curwindow("cwnd");
    if (!h || !pal_iswindow(h))
        return 0;
    const char* label = dlgc_str(cls_current(), "label");
    const int fit = dlgc_textwidth(h, label ? label : "") + kLabelPad;
    ctl_move(h, pos[0], pos[1], pos[2] < fit ? pos[2] : fit, pos[3]);
    return 0;
}

constexpr dlg_native kRadio[] = {
    {"disable", dlgc_disable},  {"enable", dlgc_enable}, {"hide", dlgc_hide},
    {"setlabel", rad_setlabel}, {"seton", radio_seton},  {"setposition", radio_setposition},
    {"show", dlgc_show},
};

}  // namespace

bool dlg_radio_create(pal_hwnd page, cls_h control, int id)
{
    const double loc = dlgc_dbl(control, "loc");
    std::int32_t pos[4];
    if (!cls_member(control, "loc") || ds_ismissing(loc) || !dlgc_readpos(control, pos))
        return false;
    cls_h first = CLS_NULL;
    if (loc == 1) {
        if (group_open(page))
            return false;
        first = control;
        if (dlg_setmemberdbl(control, "first", id) != 0)
            return false;
        g_group = {control, id, 0, page};
    } else {
        if (!group_open(page))
            return false;
        first = g_group.first;
        if (dlgc_dbl(control, "value") == 1)
            g_group.check = id;
        if (loc == 3 && dlg_setmemberdbl(first, "last", id) != 0)
            return false;
    }
    if (const cls_h m = cls_member(control, "firstkey")) {
        if (cls_setblob(dlg_deref(m), &first, sizeof first) != 0)
            return false;
    } else if (cls_setmemberblob(control, "firstkey", &first, sizeof first) != 0) {
        return false;
    }
    if (pos[3] == DLGW_LASTPOS)
        pos[3] = 20;
    dlgc_writepos(control, pos);
    const char* label = dlgc_str(control, "label");
    const pal_hwnd h =
        pal_createwindow(0, PAL_BUTTON, label ? label : "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON, pos[0],
                         pos[1] + 2, pos[2], 16, page, static_cast<std::uint32_t>(id));
    if (!h)
        return false;
    if (loc == 1)
        g_group.window = h;
    pal_setprop(h, "first", static_cast<pal_lparam>(g_group.window));
    if (!dlgc_attach(h, control, "cwnd", radio_proc))
        return false;
    if (loc == 3) {
        const int lo = static_cast<int>(dlgc_dbl(first, "first"));
        const int check = g_group.check;
        g_group = {};
        check_radio(page, lo, id, check);
    }
    dlg_applycreatedstate(control, {h});
    return true;
}

void dlg_radio_install()
{
    cls_native_register("d_radio", [](const char* m) { return dlg_findnative(kRadio, m); });
}
