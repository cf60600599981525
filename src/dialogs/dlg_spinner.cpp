// The spinner `d_spinner`: a right-aligned numeric edit field with an
// up-down control as its arrows, a range (`min`, `max`) and a default
// (`defaultval`).  Text typed that is not a whole number puts the value back;
// a number outside the range is ignored.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "dlg_file.h"
#include "dlg_controls.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/lex.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"

namespace {

// An absent object or member yields DS_MISSING instead of an error, so a caller must test the
// result with ds_ismissing or check the member first, as dlg_spinner_changed does for the range.
double member_dbl(cls_h obj, const char* name)
{
    const cls_h m = obj ? cls_member(obj, name) : CLS_NULL;
    return m ? cls_getdbl(dlg_deref(m)) : DS_MISSING;
}

// Rounds to a whole number with no decimal point, so 3.7 gives "4". The text therefore passes the
// character test in dlg_spinner_changed when it is read back from the field.
std::string whole(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// The arrows work in 32-bit integers, and casting a double outside the int range is undefined, so
// both ends are cut off first: 3e9 becomes 2000000000.
int clamp_int(double v) { return v < -2e9 ? -2000000000 : v > 2e9 ? 2000000000 : static_cast<int>(v); }

// Shows a text in the field without raising the change handler.
void show_quietly(pal_hwnd field, const std::string& text)
{
    // The flag must be up during the call, since setting the text of an edit field can raise its
    // change notice at once. It is then put to false, not to its earlier value, so a caller cannot
    // rely on its own raised flag afterwards.
    dlg_changefromprogram = true;
    pal_setwindowtext(field, text.c_str());
    dlg_changefromprogram = false;
}

// Runs ahead of the edit control's own procedure. A case that breaks still reaches that procedure
// at the end; one that returns keeps the message from it.
pal_lresult field_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const auto old = reinterpret_cast<pal_wndproc>(pal_getprop(h, "wndproc"));
    switch (msg) {
    case WM_SETFOCUS: dlg_rememberfocus(h); break;
    // On this message wp holds the window about to receive the focus. The field's parent is the
    // page, and the page's parent is the dialog window.
    case WM_KILLFOCUS: dlg_ncdeactivate(pal_getparent(pal_getparent(h)), static_cast<pal_hwnd>(wp)); break;
    case WM_LBUTTONDOWN:
        dlg_raiseowner(h);
        pal_setfocus(h);
        break;
    case WM_KEYDOWN:
        if (dlg_tabkey(h, static_cast<int>(wp)))
            return 0;
        break;
    case WM_CHAR:
        // The key press was already handled under WM_KEYDOWN; the tab character that follows must
        // not reach the edit field.
        if (wp == VK_TAB)
            return 0;
        // 13 is Enter and 27 is Escape. The character is swallowed only when dlg_enteresc reports
        // that it was used.
        if ((wp == 13 || wp == 27) && dlg_enteresc(h, 0, static_cast<int>(wp)))
            return 0;
        break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        // Key combinations with Alt go to the main frame, if there is one, rather than to the edit
        // field.
        if (win_state.frame)
            return pal_sendmessage(win_state.frame, msg, wp, lp);
        break;
    // `old` was read before the switch, so the previous procedure still gets this message after
    // the property is gone.
    case WM_DESTROY: pal_removeprop(h, "wndproc"); break;
    default: break;
    }
    return old ? pal_callwindowproc(old, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp);
}

// Reads a number argument, which may be quoted ("4", as withvalue hands
// on another control's value): 0, 109 when it is no number.
int number_arg(double& out, bool dot_keeps)
{
    const std::string t = dlgc_nextarg();
    // -1 is no error: it tells spinner_setrange to keep that bound, and `out` is left alone.
    if (dot_keeps && t == ".")
        return -1;
    if (t.empty() || lex_atod(t.c_str(), &out, false) != 0)
        return 109;
    return 0;
}

// show_quietly suppresses the change notice, so the methods that set a value call this afterwards
// to run the handler on purpose. Only the window is given here; ctrlinfo completes the record.
void run_change(pal_hwnd field)
{
    ctl_info in;
    in.hc = field;
    ctrlinfo(in, true);
    dlg_spinner_changed(in);
}

int fail(const char* text, int rc)
{
    dlg_debug(text);
    return rc;
}

// `min` and `max` of the current object, with the method's messages.
bool read_range(const char* who, double& lo, double& hi, int& rc)
{
    // Both bounds are read before the members are known to exist, so lo and hi mean nothing when
    // the result is false; the caller then returns rc.
    lo = dlg_curdbl("min");
    hi = dlg_curdbl("max");
    const cls_h cur = cls_current();
    if (!cur || !cls_member(cur, "min")) {
        rc = fail((std::string(who) + " min not found").c_str(), 111);
        return false;
    }
    if (!cls_member(cur, "max")) {
        rc = fail((std::string(who) + " max not found").c_str(), 111);
        return false;
    }
    return true;
}

// Everything is checked before anything is stored, so a failing call leaves value and field as
// they were. The bounds belong to the range: with 0 to 10, 10 is accepted and 11 returns 198.
int spinner_setvalue()
{
    double lo = 0, hi = 0, v = 0;
    int rc = 0;
    if (!read_range("spinner_setvalue", lo, hi, rc))
        return rc;
    if (const int r = number_arg(v, false))
        return r;
    if (v < lo || v > hi)
        return 198;
    const cls_h cur = cls_current();
    const cls_h value = cls_member(cur, "value");
    if (!value)
        return fail("spinner_setvalue value not found", 111);
    // Stored even when no window exists yet. With a field present, run_change reads the rounded
    // text back: setting 3.7 in a range of 0 to 10 shows "4", and the handler then stores 4.
    cls_setdbl(dlg_deref(value), v);
    if (const pal_hwnd field = dlg_ctlwindow(cur, "cwnd"); field && pal_iswindow(field)) {
        show_quietly(field, whole(v));
        run_change(field);
    }
    return 0;
}

// A "." keeps a bound: ". 50" on a range of 1 to 10 gives 1 to 50. Both arguments are checked
// before either member is written, so an error never leaves half a new range.
int spinner_setrange()
{
    double lo = 0, hi = 0;
    int rc = 0;
    if (!read_range("spinner_setrange", lo, hi, rc))
        return rc;
    const cls_h cur = cls_current();
    const cls_h value = cls_member(cur, "value");
    if (!value)
        return fail("spinner_setrange value not found", 111);
    double nlo = lo, nhi = hi;
    int r = number_arg(nlo, true);
    if (r == -1)
        nlo = lo;
    else if (r)
        return r;
    r = number_arg(nhi, true);
    if (r == -1)
        nhi = hi;
    else if (r)
        return r;
    if (*tok_peek_nonblank() != '\0')
        return err_msg(198);
    // Equal bounds are refused too. Written as a negation, the test also catches a NaN, for which
    // a plain nlo >= nhi would be false.
    if (!(nlo < nhi))
        return 198;
    dlg_setmemberdbl(cur, "min", nlo);
    dlg_setmemberdbl(cur, "max", nhi);
    if (const pal_hwnd arrows = dlg_ctlwindow(cur, "cwnd2"); arrows && pal_iswindow(arrows)) {
        pal_sendmessage(arrows, UDM_SETRANGE32, static_cast<pal_wparam>(clamp_int(nlo)), clamp_int(nhi));
        const double v = cls_getdbl(dlg_deref(value));
        // A value outside the new range goes to the lower bound from either side: 80 with a new
        // range of 1 to 50 becomes 1, not 50. This happens only while the arrows' window exists.
        if (v < nlo || v > nhi) {
            cls_setdbl(dlg_deref(value), nlo);
            if (const pal_hwnd field = dlg_ctlwindow(cur, "cwnd"); field && pal_iswindow(field)) {
                show_quietly(field, whole(nlo));
                run_change(field);
            }
        }
    }
    return 0;
}

// Changes only the stored default, never the value or the field. The number is checked against the
// range in force at the time of the call.
int spinner_setdefault()
{
    double lo = 0, hi = 0, v = 0;
    int rc = 0;
    if (!read_range("spinner_setdefault", lo, hi, rc))
        return rc;
    if (const int r = number_arg(v, false))
        return r;
    if (v < lo || v > hi)
        return 198;
    const cls_h cur = cls_current();
    if (!cls_member(cur, "defaultval"))
        return fail("spinner_setdefault value not found", 111);
    return dlg_setmemberdbl(cur, "defaultval", v);
}

int spinner_setposition()
{
    dlg_pos pos;
    if (const int rc = dlg_newpos("spinner_setposition", pos))
        return rc;
    const cls_h cur = cls_current();
    const pal_hwnd field = dlg_ctlwindow(cur, "cwnd"), arrows = dlg_ctlwindow(cur, "cwnd2");
    if (!field || !arrows)
        return 0;
    ctl_move(field, pos.x, pos.y, pos.w, pos.h);
    // Joining the arrows to the field again makes them line up with its new place and size.
    pal_sendmessage(arrows, UDM_SETBUDDY, field);
    // A hidden field must not be left with visible arrows beside it.
    if (!pal_iswindowvisible(field))
        pal_showwindow(arrows, SW_HIDE);
    return 0;
}

// The shared member update, then the arrows and the field.
template <dlg_state What>
int both()
{
    return dlg_changestate(What, {"cwnd2", "cwnd"});
}

// Each state is a template argument of `both`, which gives the table plain functions without
// parameters.
constexpr dlg_native kSpinner[] = {
    {"disable", both<dlg_state::disable>}, {"enable", both<dlg_state::enable>},  {"hide", both<dlg_state::hide>},
    {"setdefault", spinner_setdefault},    {"setposition", spinner_setposition}, {"setrange", spinner_setrange},
    {"setvalue", spinner_setvalue},        {"show", both<dlg_state::show>},
};

}  // namespace

bool dlg_spinner_create(pal_hwnd page, cls_h control, int id)
{
    std::int32_t pos[4];
    if (!dlgc_readpos(control, pos))
        return false;
    // A size still given as DLGW_LASTPOS gets a fixed default, 60 wide and 20 high, and is written
    // back so that the control's members hold the real numbers.
    if (pos[3] == DLGW_LASTPOS)
        pos[3] = 20;
    if (pos[2] == DLGW_LASTPOS)
        pos[2] = 60;
    dlgc_writepos(control, pos);
    const double value = member_dbl(control, "value");
    dlg_changefromprogram = true;
    const pal_hwnd field = pal_createwindow(WS_EX_CLIENTEDGE, PAL_EDIT, ds_ismissing(value) ? "" : whole(value).c_str(),
                                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_RIGHT, pos[0], pos[1], pos[2],
                                            pos[3], page, static_cast<std::uint32_t>(id));
    dlg_changefromprogram = false;
    if (!field)
        return false;
    // Each failure from here on destroys the windows made so far before returning false.
    if (dlg_setctlwindow(control, "cwnd", field) != 0) {
        pal_destroywindow(field);
        return false;
    }
    pal_setwindowlong(field, GWL_USERDATA, static_cast<pal_lparam>(control));
    // The previous procedure is known only once the subclassing is done; until the property is
    // set, field_proc falls back to the default window procedure.
    pal_setprop(field, "wndproc", reinterpret_cast<pal_lparam>(pal_subclass(field, field_proc)));
    // Created without a size, because joining them to the field places them. UDS_SETBUDDYINT makes
    // the arrows write their position into the field as text.
    const pal_hwnd arrows = pal_createwindow(
        0, PAL_UPDOWN, "", WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
        0, 0, 0, 0, page, static_cast<std::uint32_t>(id));
    if (!arrows || dlg_setctlwindow(control, "cwnd2", arrows) != 0) {
        if (arrows)
            pal_destroywindow(arrows);
        pal_destroywindow(field);
        return false;
    }
    pal_setwindowlong(arrows, GWL_USERDATA, static_cast<pal_lparam>(control));
    // The range goes in before the position, since an up-down control forces a position into its
    // current range.
    pal_sendmessage(arrows, UDM_SETRANGE32, static_cast<pal_wparam>(clamp_int(member_dbl(control, "min"))),
                    clamp_int(member_dbl(control, "max")));
    // The arrows start at the value, so that joining them to the field
    // shows the same number.
    if (!ds_ismissing(value))
        pal_sendmessage(arrows, UDM_SETPOS32, 0, clamp_int(value));
    dlg_changefromprogram = true;
    pal_sendmessage(arrows, UDM_SETBUDDY, field);
    dlg_changefromprogram = false;
    // Joining may have written the arrows' clamped position into the field. For a value of 3e9 the
    // arrows hold 2000000000, while the field must show 3000000000.
    if (!ds_ismissing(value))
        show_quietly(field, whole(value));
    dlg_applycreatedstate(control, {field, arrows});
    return true;
}

// Takes the field's text into `value`, brings the arrows into line and then runs the `onchange`
// action. An `onchange` that is not a string ends the call before anything is stored.
void dlg_spinner_changed(const ctl_info& info)
{
    const cls_h obj = info.cck;
    if (!obj || !info.hc)
        return;
    const cls_h onchange = cls_member(obj, "onchange");
    if (onchange && dlg_typeof(onchange) != CLS_STRING)
        return;
    const cls_h value = cls_member(obj, "value");
    if (!value || !cls_member(obj, "min") || !cls_member(obj, "max"))
        return;
    const double lo = member_dbl(obj, "min"), hi = member_dbl(obj, "max");
    const double now = cls_getdbl(dlg_deref(value));
    // The field's own window: the arrows share the control's object.
    const pal_hwnd field = dlg_ctlwindow(obj, "cwnd");
    std::string text = pal_getwindowtext(field ? field : info.hc);
    if (text.size() > 499)
        text.resize(499);
    // An empty field keeps this 0, so clearing the text stores 0 if the range includes it.
    double number = 0;
    // Only digits and minus signs may stand in the text, so "3.5" is replaced by the stored value.
    // Something like "1-2" passes this test and is left to lex_atod.
    if (text.find_first_not_of("0123456789-") != std::string::npos) {
        pal_setwindowtext(field ? field : info.hc, whole(now).c_str());
        number = now;
    } else if (!text.empty() && lex_atod(text.c_str(), &number, false) != 0) {
        number = now;
    }
    // With a range of 1 to 50, typing 7 stores 7; adding a 5 makes 75, which is not stored, and
    // value stays 7.
    if (number >= lo && number <= hi) {
        cls_setdbl(dlg_deref(value), number);
        // The arrows step on from the value the field shows.
        if (const pal_hwnd arrows = dlg_ctlwindow(obj, "cwnd2"); arrows && pal_iswindow(arrows)) {
            // Moving the arrows also writes the number into the field, which must not start this
            // handler again.
            dlg_changefromprogram = true;
            pal_sendmessage(arrows, UDM_SETPOS32, 0, clamp_int(number));
            dlg_changefromprogram = false;
        }
    }
    // The action runs even when the number was ignored; a missing or null one is passed on as an
    // empty string.
    const char* action = onchange ? cls_getstr(dlg_deref(onchange)) : "";
    dlg_msgguard(info, action ? action : "", "spinner onchange");
}

void dlg_spinner_install()
{
    cls_native_register("d_spinner", [](const char* m) { return dlg_findnative(kSpinner, m); });
}
