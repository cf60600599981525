// The edit field `d_edit` on a dialog page: a one-line text field whose
// `value` is its text, limited by `max`, masked with `password`, restricted
// to numbers with `numonly`, and remembering its selection at focus loss
// (`iStart`, `iEnd`) so that text can later be inserted where the user left.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "dlg_file.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"

namespace {

// Puts a one-line edit control on a dialog page and keeps the control object's `value` in step
// with it. dlg_edit_create builds the window from the object's members, stores the handle in
// `cwnd` and the object in the window's user data, then installs edit_proc over the stock
// procedure. From there edit_proc filters focus, mouse and key messages and hands the rest to the
// saved procedure, while dlg_edit_changed copies the window's text back into `value` and runs
// `onchange`.
constexpr std::size_t kValueMax = 511;

// A missing member gives NaN, which compares unequal to everything, so is_one is false for an
// option that was left out.
double member_dbl(cls_h obj, const char* name)
{
    const cls_h m = cls_member(obj, name);
    return m ? cls_getdbl(dlg_deref(m)) : NAN;
}

bool is_one(cls_h obj, const char* name) { return member_dbl(obj, name) == 1; }

// A case that breaks still reaches the replaced procedure through pass(); a case that returns has
// consumed the message.
pal_lresult edit_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    // Fetched before the switch, so WM_DESTROY can remove the property and the last message still
    // reaches the old procedure.
    const auto old = reinterpret_cast<pal_wndproc>(pal_getprop(h, "wndproc"));
    const auto pass = [&] { return old ? pal_callwindowproc(old, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp); };
    const cls_h obj = static_cast<cls_h>(pal_getwindowlong(h, GWL_USERDATA));
    switch (msg) {
    case WM_SETFOCUS: dlg_rememberfocus(h); break;
    case WM_KILLFOCUS:
        dlg_savesel(h, obj);
        // The field is a child of the page, so the grandparent is the window that holds the page;
        // wp is the window about to receive the focus.
        dlg_ncdeactivate(pal_getparent(pal_getparent(h)), static_cast<pal_hwnd>(wp));
        break;
    case WM_LBUTTONDOWN: {
        dlg_raiseowner(h);
        pal_setfocus(h);
        const ctl_info in = dlg_infoof(h);
        if (in.cck)
            dlg_runevent(in, "onclick", "edit onclick");
        break;
    }
    case WM_KEYDOWN:
        if (dlg_tabkey(h, static_cast<int>(wp)))
            return 0;
        // Enter is consumed only when the object has `onreturnkey` and running it succeeds;
        // otherwise it goes on to the old procedure.
        if (wp == VK_RETURN) {
            const ctl_info in = dlg_infoof(h);
            if (in.cck && cls_member(in.cck, "onreturnkey") && dlg_runevent(in, "onreturnkey", "edit onreturnkey"))
                return 0;
        }
        break;
    case WM_CHAR:
        if (wp == VK_TAB)
            return 0;
        if ((wp == 13 || wp == 27) && dlg_enteresc(h, 0, static_cast<int>(wp)))
            return 0;
        // The test sees one character at a time, not the whole number; backspace has to be let
        // through because it also arrives as WM_CHAR.
        if (obj && is_one(obj, "numonly")) {
            const unsigned c = static_cast<unsigned>(wp);
            if (!(c == VK_BACK || (c >= '0' && c <= '9') || c == '-' || c == '.')) {
                pal_messagebeep(0);
                return 0;
            }
        }
        break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        if (win_state.frame)
            return pal_sendmessage(win_state.frame, msg, wp, lp);
        break;
    case WM_INITMENUPOPUP: dlg_editmenu(h, static_cast<pal_hmenu>(wp)); return 0;
    case WM_DESTROY: pal_removeprop(h, "wndproc"); break;
    default: break;
    }
    return pass();
}

}  // namespace

bool dlg_edit_create(pal_hwnd page, cls_h control, int id)
{
    const cls_h vm = cls_member(control, "value");
    const char* value = vm ? cls_getstr(dlg_deref(vm)) : nullptr;
    // Type and size are checked before the copy, since four 32-bit numbers are read from the blob.
    cls_h pm = cls_member(control, "pos");
    std::uint32_t size = 0;
    int type = 0;
    const void* b = pm ? cls_derefkeys(&pm, &type, &size, nullptr) : nullptr;
    if (!b || type != CLS_BLOB || size < 4 * sizeof(std::int32_t))
        return false;
    std::int32_t pos[4];
    std::memcpy(pos, b, sizeof pos);
    if (pos[3] == DLGW_LASTPOS)
        pos[3] = 20;
    std::string text = value ? value : "";
    // A missing, negative or huge `max` means no limit, which also keeps the casts below in range.
    // With `max` 3 the text "abcdef" becomes "abc", and `value` is rewritten to match what the
    // field shows.
    const double max = member_dbl(control, "max");
    const bool limited = !std::isnan(max) && max >= 0 && max < 1e9;
    if (limited && text.size() > static_cast<std::size_t>(max)) {
        text.resize(static_cast<std::size_t>(max));
        if (vm)
            cls_setstr(dlg_deref(vm), text.c_str());
    }
    unsigned style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    if (is_one(control, "password"))
        style |= ES_PASSWORD;
    // Raised only while the window is created with its initial text, to mark that text as set by
    // the program.
    dlg_changefromprogram = true;
    const pal_hwnd h = pal_createwindow(WS_EX_CLIENTEDGE, PAL_EDIT, text.c_str(), style, pos[0], pos[1], pos[2], pos[3],
                                        page, static_cast<std::uint32_t>(id));
    dlg_changefromprogram = false;
    if (!h)
        return false;
    if (dlg_setctlwindow(control, "cwnd", h) != 0)
        return false;
    // The object must be in the user data before edit_proc is installed, because edit_proc reads
    // it on every message.
    pal_setwindowlong(h, GWL_USERDATA, static_cast<pal_lparam>(control));
    pal_setprop(h, "wndproc", reinterpret_cast<pal_lparam>(pal_subclass(h, edit_proc)));
    if (limited)
        pal_sendmessage(h, EM_LIMITTEXT, static_cast<pal_wparam>(max));
    dlg_applycreatedstate(control, {h});
    return true;
}

// Stores the text, cut to kValueMax characters, before running `onchange`, so the action finds the
// new `value`.
void dlg_edit_changed(const ctl_info& info)
{
    if (!info.cck || !info.hc)
        return;
    std::string text = pal_getwindowtext(info.hc);
    if (text.size() > kValueMax)
        text.resize(kValueMax);
    dlg_setmemberstr(info.cck, "value", text.c_str());
    dlg_runevent(info, "onchange", "edit onchange");
}
