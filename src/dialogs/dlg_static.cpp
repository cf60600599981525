// The passive controls: static text `d_text`, the etched frame `d_frame` and
// the group box `d_groupbox`.  They raise no events.  On a dialog of several
// pages drawn with visual styles a group box shows its title in a separate
// label window (kept in the group box's property "cwnd2"), so that the title
// is painted on the themed page; that window follows the group box through
// show, hide, enable, disable, setposition and setlabel.
#include <cstdint>
#include <string>

#include "dlg_controls.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"

namespace {

constexpr unsigned kEtchedFrame = 0x12;  // SS_ETCHEDFRAME
constexpr unsigned kGroupStyle = BS_GROUPBOX | 0x10;
constexpr int kTitleInset = 7;  // the title's place right of the box's corner

// ---- d_text ----------------------------------------------------------------------------------

int txt_setlabel() { return dlgc_setlabel("txt_setlabel"); }

// The window sits 3 pixels below the given position, as in dlg_text_create: y = 10 puts it at 13.
// Both places must use the same offset, or a text would shift when moved to where it already is.
int text_setposition()
{
    std::int32_t pos[4];
    if (const int rc = dlgc_parseposition("text_setposition", pos))
        return rc;
    if (const pal_hwnd h = dlgc_curwindow("cwnd"); h && pal_iswindow(h))
        ctl_move(h, pos[0], pos[1] + 3, pos[2], pos[3]);
    return 0;
}

// ---- d_frame ---------------------------------------------------------------------------------

int frame_setposition()
{
    std::int32_t pos[4];
    if (const int rc = dlgc_parseposition("frame_setposition", pos))
        return rc;
    if (const pal_hwnd h = dlgc_curwindow("cwnd"); h && pal_iswindow(h))
        ctl_move(h, pos[0], pos[1], pos[2], pos[3]);
    return 0;
}

// ---- d_groupbox ------------------------------------------------------------------------------

pal_hwnd title_of(pal_hwnd box) { return box ? static_cast<pal_hwnd>(pal_getprop(box, "cwnd2")) : 0; }

// Adds 4 pixels of room to a label that has text, so 50 measured becomes 54; an empty one keeps
// its bare width. Creation and setlabel both size the title through here.
int title_width(pal_hwnd h, const std::string& label)
{
    const int w = dlgc_textwidth(h, label);
    return label.empty() ? w : w + 4;
}

// The theme class is that of buttons because a group box is a kind of button. The handle is kept
// in the title's property "xptheme" and closed by title_proc.
void* open_theme(pal_hwnd box) { return win_openthemedata(box, L"button"); }

// Procedure of the separate title window, which owns the theme handle: it closes the handle on
// destruction and replaces it when the theme changes.
pal_lresult title_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const auto old = reinterpret_cast<pal_wndproc>(pal_getprop(h, "wndproc"));
    if (!old)
        return 0;
    switch (msg) {
    case WM_DESTROY:
        if (void* theme = reinterpret_cast<void*>(pal_getprop(h, "xptheme")))
            win_closethemedata(theme);
        break;
    // The last message a window gets, so its properties are dropped only here. `old` was fetched
    // beforehand and can still be called.
    case WM_NCDESTROY: {
        win_removeprops(h);
        return pal_callwindowproc(old, h, msg, wp, lp);
    }
    case WM_THEMECHANGED:
        // Taking the property off returns the handle, so the old one is closed and can't be closed
        // a second time on destruction.
        if (void* theme = reinterpret_cast<void*>(pal_removeprop(h, "xptheme")))
            win_closethemedata(theme);
        // With visual styles still on, a new handle is opened and the title repainted. Otherwise
        // no handle is kept and the message goes on to the previous procedure.
        if (win_state.themed) {
            pal_setprop(h, "xptheme", reinterpret_cast<pal_lparam>(open_theme(pal_getparent(h))));
            pal_invalidaterect(h, nullptr, true);
            return 0;
        }
        break;
    default: break;
    }
    return pal_callwindowproc(old, h, msg, wp, lp);
}

// Keeps the title in step with the box. The title is a child of the page, not of the box, so
// Windows does not show, hide, enable or disable it along with the box.
pal_lresult groupbox_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_ENABLE:
    case WM_SHOWWINDOW: {
        const pal_lresult r = dlgc_pass(h, msg, wp, lp);
        // The box handles the message first and its result is returned. The title is checked with
        // pal_iswindow because it may already be destroyed while the box lives.
        if (const pal_hwnd title = title_of(h); title && pal_iswindow(title)) {
            // In both messages a nonzero wp means on: enabled for WM_ENABLE, shown for
            // WM_SHOWWINDOW.
            if (msg == WM_ENABLE)
                pal_enablewindow(title, wp != 0);
            else
                pal_showwindow(title, wp ? SW_SHOW : SW_HIDE);
        }
        return r;
    }
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        // The click raises the dialog and goes no further.
        dlg_raiseowner(h);
        return 0;
    default:
        // A true result means the shared handling has used up the message, so the box's own
        // procedure doesn't see it.
        if (dlgc_shared(h, msg, wp, lp, false))
            return 0;
        return dlgc_pass(h, msg, wp, lp);
    }
}

int groupbox_setlabel()
{
    std::string text;
    if (const int rc = dlgc_takelabel("groupbox_setlabel", text))
        return rc;
    const pal_hwnd box = dlgc_curwindow("cwnd");
    if (!box || !pal_iswindow(box))
        return 0;
    // The label is drawn by one window only. When a title window exists, the box's own text stays
    // empty, and the title is resized to the new label at its old place and height.
    if (const pal_hwnd title = title_of(box); title && pal_iswindow(title)) {
        pal_setwindowtext(title, text.c_str());
        const pal_rect r = ctl_getrect(title);
        ctl_move(title, r.left, r.top, title_width(title, text), r.height());
        return 0;
    }
    pal_setwindowtext(box, text.c_str());
    return 0;
}

int groupbox_setposition()
{
    std::int32_t pos[4];
    if (const int rc = dlgc_parseposition("groupbox_setposition", pos))
        return rc;
    const pal_hwnd box = dlgc_curwindow("cwnd");
    if (!box || !pal_iswindow(box))
        return 0;
    ctl_move(box, pos[0], pos[1], pos[2], pos[3]);
    // The title keeps its own size and only follows the corner: a box moved to x = 20 has its
    // title at 27.
    if (const pal_hwnd title = title_of(box); title && pal_iswindow(title)) {
        const pal_rect r = ctl_getrect(title);
        ctl_move(title, pos[0] + kTitleInset, pos[1], r.width(), r.height());
    }
    return 0;
}

// The member update, then the change straight to the group box window; its
// procedure passes it on to the title.
template <int (*Update)(), int Kind>
int groupbox_state()
{
    // An error from the member update returns before the window is touched.
    if (const int rc = Update())
        return rc;
    const pal_hwnd box = dlgc_curwindow("cwnd");
    if (!box || !pal_iswindow(box))
        return 0;
    // Kind is 0 for enable, 1 for disable, 2 for show and 3 for hide. Only the box is changed
    // here.
    if (Kind == 0 || Kind == 1)
        pal_enablewindow(box, Kind == 0);
    else
        pal_showwindow(box, Kind == 2 ? SW_SHOW : SW_HIDE);
    return 0;
}

constexpr dlg_native kText[] = {
    {"disable", dlgc_disable},  {"enable", dlgc_enable},           {"hide", dlgc_hide},
    {"setlabel", txt_setlabel}, {"setposition", text_setposition}, {"show", dlgc_show},
};
constexpr dlg_native kFrame[] = {
    {"disable", dlgc_disable},          {"enable", dlgc_enable}, {"hide", dlgc_hide},
    {"setposition", frame_setposition}, {"show", dlgc_show},
};
// Each row pairs an update function with its Kind; the two must agree, or the stored state and the
// window would differ.
constexpr dlg_native kGroupbox[] = {
    {"disable", groupbox_state<disable_curcontrol, 1>},
    {"enable", groupbox_state<enable_curcontrol, 0>},
    {"hide", groupbox_state<hide_curcontrol, 3>},
    {"setlabel", groupbox_setlabel},
    {"setposition", groupbox_setposition},
    {"show", groupbox_state<show_curcontrol, 2>},
};

}  // namespace

bool dlg_text_create(pal_hwnd page, cls_h control, int id)
{
    std::int32_t pos[4];
    if (!dlgc_sizedpos(control, pos, 20))
        return false;
    const double align = dlgc_dbl(control, "align");
    // Exactly 1 centres and exactly 2 aligns right; every other number falls back to left.
    const unsigned style = WS_CHILD | WS_VISIBLE | (align == 1 ? SS_CENTER : align == 2 ? SS_RIGHT : SS_LEFT);
    const char* label = dlgc_str(control, "label");
    // The window is 15 high whatever height was read, and starts 3 pixels lower than the stored
    // position, which itself stays unchanged.
    const pal_hwnd h = pal_createwindow(0, PAL_STATIC, label ? label : "", style, pos[0], pos[1] + 3, pos[2], 15, page,
                                        static_cast<std::uint32_t>(id));
    if (!h || !dlgc_attach(h, control, "cwnd", dlgc_sharedproc))
        return false;
    dlg_applycreatedstate(control, {h});
    return true;
}

bool dlg_frame_create(pal_hwnd page, cls_h control, int id)
{
    std::int32_t pos[4];
    if (!dlgc_readpos(control, pos))
        return false;
    // The etched style draws just the frame, so the control is created with no text.
    const pal_hwnd h = pal_createwindow(0, PAL_STATIC, "", WS_CHILD | WS_VISIBLE | kEtchedFrame, pos[0], pos[1], pos[2],
                                        pos[3], page, static_cast<std::uint32_t>(id));
    if (!h || !dlgc_attach(h, control, "cwnd", dlgc_sharedproc))
        return false;
    dlg_applycreatedstate(control, {h});
    return true;
}

// Builds the box and, where needed, its title window, and links the two before the box is
// subclassed and its initial state applied.
bool dlg_groupbox_create(pal_hwnd page, cls_h control, int id)
{
    std::int32_t pos[4];
    if (!dlgc_readpos(control, pos))
        return false;
    const char* l = dlgc_str(control, "label");
    const std::string label = l ? l : "";
    // The page learns the number of pages only after its controls exist;
    // the dialog window knows it already.
    const pal_lparam pages =
        pal_hasprop(page, "noofdlg") ? pal_getprop(page, "noofdlg") : pal_getprop(pal_getparent(page), "noofdlg");
    // Decided once, at creation. With one page, or without visual styles, the box draws the label
    // itself; with themes and, say, three pages, the box gets an empty text and the label goes to
    // the title window.
    const bool titled = win_state.themed && pages > 1;
    const pal_hwnd box =
        pal_createwindow(0, PAL_BUTTON, titled ? "" : label.c_str(), WS_CHILD | WS_VISIBLE | kGroupStyle, pos[0],
                         pos[1], pos[2], pos[3], page, static_cast<std::uint32_t>(id));
    if (!box)
        return false;
    pal_hwnd title = 0;
    if (titled) {
        // Made as a sibling of the box on the same page, with the id 0, so that it does not share
        // the control's id.
        title = pal_createwindow(0, PAL_STATIC, label.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, pos[0] + kTitleInset,
                                 pos[1], title_width(page, label), ctl_textextent(page, label).y, page, 0);
        if (!title) {
            pal_destroywindow(box);
            return false;
        }
        pal_setwindowlong(title, GWL_USERDATA, static_cast<pal_lparam>(control));
        pal_setprop(title, "wndproc", reinterpret_cast<pal_lparam>(pal_subclass(title, title_proc)));
        pal_setprop(title, "xptheme", reinterpret_cast<pal_lparam>(open_theme(box)));
        pal_setprop(title, "groupbox", 1);
        // The link must exist before dlg_applycreatedstate runs, since groupbox_proc finds the
        // title through it when the box is hidden or disabled.
        pal_setprop(box, "cwnd2", static_cast<pal_lparam>(title));
    }
    if (!dlgc_attach(box, control, "cwnd", groupbox_proc)) {
        // The title belongs to the page, so it would outlive a failed box if it were not destroyed
        // here.
        if (title)
            pal_destroywindow(title);
        return false;
    }
    // Only the box is listed; its procedure carries the state over to the title.
    dlg_applycreatedstate(control, {box});
    return true;
}

void dlg_static_install()
{
    cls_native_register("d_text", [](const char* m) { return dlg_findnative(kText, m); });
    cls_native_register("d_frame", [](const char* m) { return dlg_findnative(kFrame, m); });
    cls_native_register("d_groupbox", [](const char* m) { return dlg_findnative(kGroupbox, m); });
}
