// The list box `d_listbox`: a single-selection list showing the items of the
// dialog list that `contents` names.  `value` is the chosen item's entry in
// the parallel list `values` (else the shown text), so that the user sees
// one text and the command gets another.  A change of selection runs the
// item's action of the list `onselchangelist`, or else `onselchange`.
#include <cstdint>
#include <string>

#include "dlg_controls.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/output/print.h"

namespace {

const char* item_text(cls_h list, int i)
{
    const cls_h el = list && i >= 0 && i <= cls_arrmaxindex(list) ? cls_arrelem(list, i) : CLS_NULL;
    return el && cls_typeof(el) == CLS_STRING ? cls_getstr(el) : nullptr;
}

// A failure that the user always sees, in the current output class.
int say(const char* text)
{
    out_text(text);
    out_nl();
    return 1;
}

// Selects the item standing for a value text (the first when none does) and
// runs the selection change; false when the selection fails.
bool select_by_value(const ctl_info& info, std::string text)
{
    int i = ctl_value2contents(info, text);
    if (i < 0)
        i = 0;
    if (pal_sendmessage(info.hc, LB_SETCURSEL, static_cast<pal_wparam>(i)) == LB_ERR)
        return false;
    dlg_listbox_selchange(info);
    return true;
}

pal_hwnd cur_list(const char* who, bool& missing)
{
    const pal_hwnd h = dlgc_curwindow("cwnd");
    missing = !h || !pal_iswindow(h);
    if (missing)
        dlg_debug(std::string(who) + " cwnd not found");
    return missing ? 0 : h;
}

int listbox_additem()
{
    bool missing = false;
    const pal_hwnd h = cur_list("listbox_additem", missing);
    if (missing)
        return 0;
    const std::string text = dlgc_nextarg();
    if (pal_sendmessage(h, LB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(text.c_str())) < 0)
        return say("Error in adding the string to List control");
    // Make sure an item is selected.
    if (pal_sendmessage(h, LB_GETCOUNT) > 0 && pal_sendmessage(h, LB_GETCURSEL) < 0) {
        if (pal_sendmessage(h, LB_SETCURSEL, 0) == LB_ERR)
            return say("Error in selecting default list item");
        dlg_listbox_selchange(dlg_infoof(h));
    }
    return 0;
}

int listbox_delitem()
{
    bool missing = false;
    const pal_hwnd h = cur_list("listbox_delitem", missing);
    if (missing)
        return 0;
    const std::string text = dlgc_nextarg();
    const auto i = pal_sendmessage(h, LB_FINDSTRINGEXACT, 0, reinterpret_cast<pal_lparam>(text.c_str()));
    if (i < 0) {
        dlg_debug("listbox_delitem listbox already empty");
        return 0;
    }
    pal_sendmessage(h, LB_DELETESTRING, static_cast<pal_wparam>(i));
    dlg_listbox_selchange(dlg_infoof(h));
    return 0;
}

int listbox_clearall()
{
    bool missing = false;
    if (const pal_hwnd h = cur_list("listbox_clearall", missing))
        pal_sendmessage(h, LB_RESETCONTENT);
    return 0;
}

int listbox_setvalue_external()
{
    const cls_h cur = cls_current();
    const cls_h m = cur ? cls_member(cur, "value") : CLS_NULL;
    if (!m)
        return dlgc_fail("listbox_setvalue_external value not found", 111);
    const std::string text = dlgc_nextarg();
    const pal_hwnd h = dlgc_curwindow("cwnd");
    if (!h || !pal_iswindow(h)) {
        // Without a window (a PREINIT script) the text is kept as the
        // value the window starts from.
        return cls_setstr(dlg_deref(m), text.c_str());
    }
    if (!select_by_value(dlg_infoof(h), text))
        return dlgc_fail("listbox_setvalue_external value not found", 111);
    return 0;
}

int listbox_setlabel() { return dlgc_setlabel("listbox_setlabel"); }

constexpr dlg_native kListbox[] = {
    {"additem", listbox_additem},
    {"clearlist", listbox_clearall},
    {"disable", dlgc_disable},
    {"delitem", listbox_delitem},
    {"enable", dlgc_enable},
    {"hide", dlgc_hide},
    {"setlabel", listbox_setlabel},
    {"setposition", ctl_setposition},
    {"setvalue", listbox_setvalue_external},
    {"show", dlgc_show},
};

}  // namespace

bool dlg_listbox_create(pal_hwnd page, cls_h control, int id)
{
    std::int32_t pos[4];
    if (!dlgc_sizedpos(control, pos, 100))
        return false;
    const pal_hwnd h =
        pal_createwindow(WS_EX_CLIENTEDGE, PAL_LISTBOX, "",
                         WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, pos[0],
                         pos[1], pos[2], pos[3], page, static_cast<std::uint32_t>(id));
    if (!h || !dlgc_attach(h, control, "cwnd", dlgc_sharedproc_keys))
        return false;
    const ctl_info info = dlg_infoof(h);
    if (const cls_h list = dlg_controllist(info, "contents")) {
        for (int i = 0, n = cls_arrmaxindex(list); i <= n; ++i) {
            const char* s = item_text(list, i);
            pal_sendmessage(h, LB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(s ? s : ""));
        }
        const char* v = dlgc_str(control, "value");
        select_by_value(info, v ? v : "");
    }
    dlg_applycreatedstate(control, {h});
    return true;
}

void dlg_listbox_selchange(const ctl_info& info)
{
    if (!info.cck || !info.hc)
        return;
    const cls_h value = cls_member(info.cck, "value");
    int i = value ? static_cast<int>(pal_sendmessage(info.hc, LB_GETCURSEL)) : -1;
    if (i >= 0) {
        const cls_h values = dlg_controllist(info, "values"), contents = dlg_controllist(info, "contents");
        std::string text;
        if (values && cls_arrmaxindex(values) >= i) {
            const char* s = item_text(values, i);
            text = s ? s : "";
        } else if (contents && cls_arrmaxindex(contents) >= i) {
            const char* s = item_text(contents, i);
            text = s ? s : "";
        } else {
            pal_sendmessage(info.hc, LB_GETTEXT, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&text));
        }
        cls_setstr(dlg_deref(value), text.c_str());
    }
    // One action per item: the item's own, or the list's last for items
    // beyond it.
    const cls_h actions = dlg_controllist(info, "onselchangelist");
    if (actions && cls_arrmaxindex(actions) >= 0) {
        if (i < 0)
            return;
        const int last = cls_arrmaxindex(actions);
        if (const char* a = item_text(actions, i > last ? last : i))
            handle_message(info, a);
        return;
    }
    dlgc_runevent(info, "onselchange");
}

void dlg_listbox_dblclick(const ctl_info& info) { dlgc_runevent(info, "ondblclick"); }

void dlg_listbox_install()
{
    cls_native_register("d_listbox", [](const char* m) { return dlg_findnative(kListbox, m); });
}
