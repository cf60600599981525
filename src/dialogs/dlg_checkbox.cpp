// The check box `d_checkbox`: a plain three-state box whose clicks never
// change its state themselves; `chk_msg_clickon` and `chk_msg_clickoff` do,
// keep `value` (1 checked, 0 not) and run `onclickon` or `onclickoff`.  With
// `groupbox` 1 the box is the title of a group box (identifier 555, kept in
// `cwnd2`), which follows it through show and hide but not through enable
// and disable.
#include <cstdint>
#include <string>

#include "dlg_controls.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/pal/pal_controls.h"

namespace {

constexpr int kGroupBoxId = 555;
constexpr int kLabelPad = 22;  // the box and its gap beside the label

bool has_groupbox(cls_h obj) { return dlgc_dbl(obj, "groupbox") == 1; }

void set_value(cls_h obj, double v)
{
    if (const cls_h m = cls_member(obj, "value"))
        cls_setdbl(dlg_deref(m), v);
}

// Checks or unchecks the box, keeps `value` and runs the matching action.
void chk_msg(const ctl_info& info, bool on)
{
    dlg_checkbutton(info, on ? BST_CHECKED : BST_UNCHECKED);
    const cls_h m = info.cck ? cls_member(info.cck, "value") : CLS_NULL;
    if (!m)
        return;
    cls_setdbl(dlg_deref(m), on ? 1 : 0);
    const char* member = on ? "onclickon" : "onclickoff";
    const cls_h action = cls_member(info.cck, member);
    const char* text = action ? cls_getstr(dlg_deref(action)) : "";
    dlg_msgguard(info, text ? text : "", on ? "chk_msg_clickon" : "chk_msg_clickoff");
}

pal_lresult groupbox_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_KILLFOCUS: dlg_ncdeactivate(h, static_cast<pal_hwnd>(wp)); break;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: dlg_raiseowner(h); break;
    default: break;
    }
    return dlgc_pass(h, msg, wp, lp);
}

int chk_set(bool on, const char* who)
{
    const cls_h cur = cls_current();
    if (!cur || !cls_member(cur, "value"))
        return dlgc_fail(std::string(who) + " value not found", 111);
    set_value(cur, on ? 1 : 0);
    if (const pal_hwnd h = dlgc_curwindow("cwnd"); h && pal_iswindow(h))
        chk_msg(dlg_infoof(h), on);
    return 0;
}
int chk_seton() { return chk_set(true, "chk_seton"); }
int chk_setoff() { return chk_set(false, "chk_setoff"); }

int chk_setlabel()
{
    std::string text;
    if (const int rc = dlgc_takelabel("chk_setlabel", text))
        return rc;
    const pal_hwnd h = dlgc_curwindow("cwnd");
    if (!h || !pal_iswindow(h))
        return 0;
    const pal_rect r = ctl_getrect(h);
    ctl_move(h, r.left, r.top, dlgc_textwidth(h, text) + kLabelPad, 20);
    pal_setwindowtext(h, text.c_str());
    return 0;
}

int chk_setposition()
{
    std::int32_t pos[4];
    if (const int rc = dlgc_parseposition("chk_setposition", pos))
        return rc;
    const cls_h cur = cls_current();
    const pal_hwnd h = dlgc_curwindow("cwnd");
    if (!h || !pal_iswindow(h))
        return 0;
    const pal_hwnd box = dlgc_curwindow("cwnd2");
    if (has_groupbox(cur) && box && pal_iswindow(box)) {
        ctl_move(box, pos[0], pos[1], pos[2], pos[3]);
        const pal_rect r = ctl_getrect(h);
        ctl_move(h, pos[0] + 10, pos[1] - 3, r.width(), r.height());
        return 0;
    }
    const char* label = dlgc_str(cur, "label");
    const int fit = dlgc_textwidth(h, label ? label : "") + kLabelPad;
    ctl_move(h, pos[0], pos[1], pos[2] < fit ? pos[2] : fit, pos[3]);
    return 0;
}

// show and hide take the group box with the check box.
template <int (*Update)(), int Cmd>
int chk_showhide()
{
    if (const int rc = Update())
        return rc;
    const pal_hwnd box = has_groupbox(cls_current()) ? dlgc_curwindow("cwnd2") : 0;
    for (const pal_hwnd h : {dlgc_curwindow("cwnd"), box})
        if (h && pal_iswindow(h))
            pal_showwindow(h, Cmd);
    return 0;
}

constexpr dlg_native kCheckbox[] = {
    {"disable", dlgc_disable},
    {"enable", dlgc_enable},
    {"hide", chk_showhide<hide_curcontrol, SW_HIDE>},
    {"show", chk_showhide<show_curcontrol, SW_SHOW>},
    {"setlabel", chk_setlabel},
    {"setoff", chk_setoff},
    {"seton", chk_seton},
    {"setposition", chk_setposition},
};

}  // namespace

bool dlg_checkbox_create(pal_hwnd page, cls_h control, int id)
{
    std::int32_t pos[4];
    if (!dlgc_sizedpos(control, pos, 20))
        return false;
    const char* label = dlgc_str(control, "label");
    const std::string text = label ? label : "";
    const bool grouped = has_groupbox(control);
    constexpr unsigned kBoxStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_3STATE;
    pal_hwnd box = 0, h = 0;
    if (grouped) {
        // The first control of a page gets an invisible button before its
        // group box, so that the group box is not the page's first window.
        if (id == DLGW_ID_FIRSTCONTROL)
            pal_createwindow(0, PAL_BUTTON, "", WS_CHILD, 0, 0, 0, 0, page, 0);
        box = pal_createwindow(0, PAL_BUTTON, "", WS_CHILD | WS_VISIBLE | BS_GROUPBOX | 0x10, pos[0], pos[1], pos[2],
                               pos[3], page, kGroupBoxId);
        if (!box)
            return false;
        h = pal_createwindow(0, PAL_BUTTON, text.c_str(), kBoxStyle, pos[0] + 10, pos[1] - 3,
                             dlgc_textwidth(page, text) + kLabelPad, 20, page, static_cast<std::uint32_t>(id));
    } else {
        h = pal_createwindow(0, PAL_BUTTON, text.c_str(), kBoxStyle, pos[0], pos[1] + 2, pos[2], 16, page,
                             static_cast<std::uint32_t>(id));
    }
    if (!h) {
        if (box)
            pal_destroywindow(box);
        return false;
    }
    if (!dlgc_attach(h, control, "cwnd", dlgc_sharedproc)) {
        if (box)
            pal_destroywindow(box);
        return false;
    }
    if (box) {
        if (dlg_setctlwindow(control, "cwnd2", box) != 0) {
            pal_destroywindow(h);
            pal_destroywindow(box);
            return false;
        }
        pal_setwindowlong(box, GWL_USERDATA, static_cast<pal_lparam>(control));
        pal_setprop(box, "wndproc", reinterpret_cast<pal_lparam>(pal_subclass(box, groupbox_proc)));
    }
    // The group box shows and hides with the box but stays enabled.
    dlg_applycreatedstate(control, {h});
    if (box && dlgc_dbl(control, "hidden") == 1)
        pal_showwindow(box, SW_HIDE);
    if (pal_sendmessage(h, BM_GETCHECK) != BST_INDETERMINATE)
        chk_msg(dlg_infoof(h), dlgc_dbl(control, "value") == 1);
    return true;
}

void dlg_checkbox_clicked(const ctl_info& info)
{
    const auto state = pal_sendmessage(info.hc, BM_GETCHECK);
    if (state == BST_UNCHECKED)
        chk_msg(info, true);
    else if (state == BST_CHECKED)
        chk_msg(info, false);
}

void dlg_checkbox_install()
{
    cls_native_register("d_checkbox", [](const char* m) { return dlg_findnative(kCheckbox, m); });
}
