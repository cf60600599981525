// The combo box `d_combobox` in its three kinds: simple (an edit field over
// a list), drop-down (`dropdown` 1: an edit field with a list that opens)
// and drop-down list (`dropdownlist` 1: a choice among the items only).  The
// editable kinds take `value` from their text, the drop-down list from the
// chosen item's entry in `values` (else its shown text).  With `appendtxt`
// 1 a chosen item is appended to the text, for fields that collect several
// words.
//
// The window layer's combo box is one window holding its edit field, so the
// field window (`cwnd2`, the window at the point 5, 5 of the combo box) is
// the combo box itself: the field procedure is subclassed over the combo
// procedure, and each keeps the procedure it replaced in its own property
// ("wndproc2" and "wndproc").
#include <cstdint>
#include <string>

#include "dlg_controls.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/output/print.h"

namespace {

constexpr int kTextMax = 2064;           // the field's text, with its terminator
constexpr unsigned kHasStrings = 0x200;  // CBS_HASSTRINGS

// Set while the field procedure sets the text itself, so that the nested
// text change passes through unchanged.
bool g_owntext = false;
// Set by the value setter in append mode, so that the next text change
// replaces the text instead of appending to it.
bool g_externalset = false;

bool is_one(cls_h obj, const char* member) { return dlgc_dbl(obj, member) == 1; }
bool is_droplist(cls_h obj) { return is_one(obj, "dropdownlist") && !is_one(obj, "dropdown"); }
bool is_dropdown(cls_h obj) { return is_one(obj, "dropdown"); }

const char* item_text(cls_h list, int i)
{
    const cls_h el = list && i >= 0 && i <= cls_arrmaxindex(list) ? cls_arrelem(list, i) : CLS_NULL;
    return el && cls_typeof(el) == CLS_STRING ? cls_getstr(el) : nullptr;
}

pal_lresult call_saved(pal_hwnd h, const char* prop, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const auto old = reinterpret_cast<pal_wndproc>(pal_getprop(h, prop));
    return old ? pal_callwindowproc(old, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp);
}

// The text of the field as its own procedure holds it.
std::string field_text(pal_hwnd field)
{
    std::string t = pal_getwindowtext(field);
    if (t.size() >= kTextMax)
        t.resize(kTextMax - 1);
    return t;
}

// Sets the field's text below the field procedure (the window layer's model).
void set_raw(pal_hwnd field, const std::string& text)
{
    call_saved(field, "wndproc2", WM_SETTEXT, 0, reinterpret_cast<pal_lparam>(text.c_str()));
}

void store_selection(pal_hwnd field, cls_h obj)
{
    long start = 0, end = 0;
    pal_sendmessage(field, CB_GETEDITSEL, reinterpret_cast<pal_wparam>(&start), reinterpret_cast<pal_lparam>(&end));
    if (obj && cls_member(obj, "iStart"))
        dlg_setmemberdbl(obj, "iStart", static_cast<double>(start));
    if (obj && cls_member(obj, "iEnd"))
        dlg_setmemberdbl(obj, "iEnd", static_cast<double>(end));
}

// WM_SETTEXT of the field: a value is shown as itself; in append mode a new
// text is added after the old one.
pal_lresult field_settext(pal_hwnd h, pal_wparam wp, pal_lparam lp)
{
    const ctl_info info = dlg_infoof(h);
    const std::string text = lp ? reinterpret_cast<const char*>(lp) : "";
    const auto take = [&](const std::string& t) {
        return call_saved(h, "wndproc2", WM_SETTEXT, wp, reinterpret_cast<pal_lparam>(t.c_str()));
    };
    if (!is_one(info.cck, "appendtxt")) {
        const pal_lresult r = take(text);
        std::string shown = field_text(h);
        const std::string before = shown;
        ctl_contents2value(info, shown);
        if (shown != before)
            take(shown);
        combobox_setvalue(info, false);
        return r;
    }
    if (g_externalset) {
        take("");
        g_externalset = false;
        const pal_lresult r = take(text);
        combobox_setvalue(info, false);
        return r;
    }
    if (g_owntext) {
        g_owntext = false;
        return take(text);
    }
    const std::string previous = field_text(h);
    take(text);
    std::string added = field_text(h);
    ctl_contents2value(info, added);
    // Nothing chosen appends nothing, and the first word needs no blank.
    std::string result = previous;
    if (!added.empty() && added != previous)
        result = previous.empty() ? added : previous + " " + added;
    if (result.size() >= kTextMax)
        result.resize(kTextMax - 1);
    take(result);
    g_owntext = true;
    const pal_lresult r = pal_sendmessage(h, WM_SETTEXT, 0, reinterpret_cast<pal_lparam>(result.c_str()));
    g_owntext = false;
    combobox_setvalue(info, false);
    return r;
}

pal_lresult field_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const cls_h obj = static_cast<cls_h>(pal_getwindowlong(h, GWL_USERDATA));
    const bool droplist = is_droplist(obj), dropdown = is_dropdown(obj);
    switch (msg) {
    case WM_DESTROY: {
        const pal_lresult r = call_saved(h, "wndproc2", msg, wp, lp);
        pal_removeprop(h, "wndproc2");
        pal_removeprop(h, "visible");
        return r;
    }
    case WM_SETFOCUS: store_selection(h, obj); break;
    case WM_KILLFOCUS:
        store_selection(h, obj);
        dlg_ncdeactivate(h, static_cast<pal_hwnd>(wp));
        break;
    case WM_KEYDOWN:
        store_selection(h, obj);
        if (droplist)
            break;
        if (dropdown) {
            const bool open = pal_sendmessage(h, CB_GETDROPPEDSTATE) != 0;
            if (wp == VK_DOWN && !open && !(pal_getkeystate(VK_SHIFT) & 0x8000)) {
                pal_sendmessage(h, CB_SHOWDROPDOWN, 1);
                return 0;
            }
            if ((wp == VK_RETURN || wp == VK_ESCAPE) && open) {
                pal_sendmessage(h, CB_SHOWDROPDOWN, 0);
                pal_setprop(h, "visible", 1);
                return 0;
            }
        }
        if (dlg_tabkey(h, static_cast<int>(wp)))
            return 0;
        break;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: dlg_raiseowner(h); break;
    case WM_CHAR:
        if ((wp == 13 || wp == 27) && pal_getprop(h, "visible")) {
            pal_removeprop(h, "visible");
            return 0;
        }
        if (dlgc_shared(h, msg, wp, lp, false))
            return 0;
        break;
    case WM_INITMENUPOPUP: dlg_editmenu(h, static_cast<pal_hmenu>(wp)); return 0;
    case WM_SETTEXT: return field_settext(h, wp, lp);
    default: break;
    }
    return call_saved(h, "wndproc2", msg, wp, lp);
}

pal_lresult combo_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_DESTROY) {
        const pal_lresult r = call_saved(h, "wndproc", msg, wp, lp);
        pal_removeprop(h, "wndproc");
        return r;
    }
    // Enter or Escape in the open list only closes it.
    if (msg == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE) && pal_sendmessage(h, CB_GETDROPPEDSTATE)) {
        pal_setprop(h, "visible", 1);
        return call_saved(h, "wndproc", msg, wp, lp);
    }
    if (dlgc_shared(h, msg, wp, lp, false))
        return 0;
    return call_saved(h, "wndproc", msg, wp, lp);
}

// Selects the item standing for text (a drop-down list, or a drop-down
// combo box set by the user), shows the text, and takes the value.
bool set_value(pal_hwnd combo, bool external, std::string text)
{
    const ctl_info info = dlg_infoof(combo);
    const bool droplist = is_droplist(info.cck), dropdown = is_dropdown(info.cck);
    int index = -1;
    if (droplist || (dropdown && !external)) {
        index = ctl_value2contents(info, text);
        if (droplist && index < 0)
            index = 0;
    }
    if (const pal_hwnd field = dlg_ctlwindow(info.cck, "cwnd2"); field && pal_iswindow(field)) {
        if (is_one(info.cck, "appendtxt"))
            g_externalset = true;
        if (index < 0 && !external)
            pal_sendmessage(combo, CB_SETCURSEL, static_cast<pal_wparam>(-1));
        pal_setwindowtext(field, text.c_str());
        g_externalset = false;
    }
    if (droplist || (dropdown && index >= 0))
        pal_sendmessage(combo, CB_SETCURSEL, static_cast<pal_wparam>(index));
    combobox_setvalue(info, false);
    dlg_combobox_selchange(info);
    return true;
}

int combobox_additem()
{
    const pal_hwnd h = dlgc_curwindow("cwnd");
    if (!h || !pal_iswindow(h))
        return dlgc_fail("combobox_additem cwnd not found", 111);
    const std::string text = dlgc_nextarg();
    if (pal_sendmessage(h, CB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(text.c_str())) < 0) {
        dlg_errline("Error in adding the string to ComboBox control");
        return 1;
    }
    return 0;
}

int combobox_delitem()
{
    const pal_hwnd h = dlgc_curwindow("cwnd");
    if (!h || !pal_iswindow(h))
        return dlgc_fail("combobox_delitem cwnd not found", 111);
    const std::string text = dlgc_nextarg();
    const auto i = pal_sendmessage(h, CB_FINDSTRING, 0, reinterpret_cast<pal_lparam>(text.c_str()));
    if (i < 0)
        return dlgc_fail("combobox_delitem combobox empty", 111);
    pal_sendmessage(h, CB_DELETESTRING, static_cast<pal_wparam>(i));
    return 0;
}

int combobox_clearall()
{
    const cls_h cur = cls_current();
    const cls_h m = cur ? cls_member(cur, "value") : CLS_NULL;
    if (!m)
        return dlgc_fail("combobox_clearall value not found", 111);
    const pal_hwnd h = dlgc_curwindow("cwnd");
    if (!h || !pal_iswindow(h))
        return dlgc_fail("combobox_clearall cwnd not found", 0);
    pal_sendmessage(h, CB_RESETCONTENT);
    // The field empties with the list, as the value does.
    set_raw(h, "");
    return cls_setstr(dlg_deref(m), "");
}

// The text routines of the run time on the field; a drop-down list takes
// no text.
int field_text_op(int (*routine)(pal_hwnd, int), const char* who)
{
    const cls_h cur = cls_current();
    if (cur && is_droplist(cur))
        return 0;
    const pal_hwnd field = dlgc_curwindow("cwnd2");
    // The field passes a text set by a method as it stands.
    g_owntext = is_one(cur, "appendtxt");
    const int rc = routine(field && pal_iswindow(field) ? field : 0, kTextMax);
    g_owntext = false;
    // No edit-change notice follows a combo box's text: nothing is held back.
    dlg_changefromprogram = false;
    if (rc == 111)
        return dlgc_fail(std::string(who) + " value not found", 111);
    return rc;
}
int combobox_append() { return field_text_op(ctl_appendtext, "combobox_append"); }
int combo_prepend() { return field_text_op(ctl_prependtext, "combo_prepend"); }
int combo_insert() { return field_text_op(ctl_inserttext, "combo_insert"); }
int combo_smartinsert() { return field_text_op(ctl_smartinserttext, "combo_smartinsert"); }

int combobox_setvalue_external()
{
    const cls_h cur = cls_current();
    if (!cur || !cls_member(cur, "value"))
        return dlgc_fail("combobox_setvalue_external value not found", 111);
    const std::string text = dlgc_nextarg();
    const pal_hwnd h = dlgc_curwindow("cwnd");
    // Without a window (a PREINIT script) the text is kept as the value
    // the window starts from.
    if (!h || !pal_iswindow(h))
        return dlg_setmemberstr(cur, "value", text.c_str());
    if (!set_value(h, false, text))
        return dlgc_fail("combobox_setvalue_external value not found", 111);
    return 0;
}

int combobox_forceselchange()
{
    if (const pal_hwnd h = dlgc_curwindow("cwnd"); h && pal_iswindow(h))
        dlg_combobox_selchange(dlg_infoof(h));
    return 0;
}

int combobox_setlabel()
{
    std::string text;
    return dlgc_takelabel("edit_setlabel", text);
}

int combobox_setposition()
{
    std::int32_t pos[4];
    if (const int rc = dlgc_parseposition("combobox_setposition", pos))
        return rc;
    if (const pal_hwnd h = dlgc_curwindow("cwnd"); h && pal_iswindow(h))
        ctl_move(h, pos[0], pos[1], pos[2], pos[3]);
    return 0;
}

constexpr dlg_native kCombobox[] = {
    {"additem", combobox_additem},
    {"append", combobox_append},
    {"clearlist", combobox_clearall},
    {"disable", dlgc_disable},
    {"delitem", combobox_delitem},
    {"enable", dlgc_enable},
    {"forceselchange", combobox_forceselchange},
    {"hide", dlgc_hide},
    {"insert", combo_insert},
    {"prepend", combo_prepend},
    {"show", dlgc_show},
    {"setlabel", combobox_setlabel},
    {"setposition", combobox_setposition},
    {"setvalue", combobox_setvalue_external},
    {"smartinsert", combo_smartinsert},
};

}  // namespace

bool dlg_combobox_create(pal_hwnd page, cls_h control, int id)
{
    std::int32_t pos[4];
    if (!dlgc_readpos(control, pos))
        return false;
    const bool dropdown = is_dropdown(control), droplist = !dropdown && is_one(control, "dropdownlist");
    const unsigned kind = dropdown ? CBS_DROPDOWN : droplist ? CBS_DROPDOWNLIST : CBS_SIMPLE;
    if (pos[3] == DLGW_LASTPOS)
        pos[3] = kind == CBS_SIMPLE ? 20 : 100;
    dlgc_writepos(control, pos);
    const char* v = dlgc_str(control, "value");
    const bool has_value = v != nullptr;
    const std::string value = v ? v : "";
    const pal_hwnd h = pal_createwindow(WS_EX_CLIENTEDGE, PAL_COMBOBOX, value.c_str(),
                                        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | kHasStrings | kind, pos[0],
                                        pos[1], pos[2], pos[3], page, static_cast<std::uint32_t>(id));
    if (!h || !dlgc_attach(h, control, "cwnd", combo_proc))
        return false;
    if (dlg_setctlwindow(control, "cwnd2", h) != 0) {
        pal_destroywindow(h);
        return false;
    }
    pal_setprop(h, "wndproc2", reinterpret_cast<pal_lparam>(pal_subclass(h, field_proc)));
    const ctl_info info = dlg_infoof(h);
    if (const cls_h list = dlg_controllist(info, "contents")) {
        for (int i = 0, n = cls_arrmaxindex(list); i <= n; ++i) {
            const char* s = item_text(list, i);
            if (pal_sendmessage(h, CB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(s ? s : "")) < 0) {
                dlg_errline("Error in adding the string to ComboBox control");
                break;
            }
        }
    }
    if (has_value)
        set_value(h, true, value);
    dlg_applycreatedstate(control, {h});
    return true;
}

int combobox_setvalue(const ctl_info& info, bool edited)
{
    const cls_h m = info.cck ? cls_member(info.cck, "value") : CLS_NULL;
    if (!m)
        return dlgc_fail("combobox_setvalue value not found", 111);
    const bool droplist = is_droplist(info.cck), dropdown = is_dropdown(info.cck);
    const bool from_text = (!droplist && (!dropdown || edited)) || is_one(info.cck, "appendtxt");
    if (from_text) {
        cls_setstr(dlg_deref(m), field_text(info.hc).c_str());
        if (dropdown && edited)
            dlgc_runevent(info, "onselchange");
        return 0;
    }
    std::string out;
    const int i = static_cast<int>(pal_sendmessage(info.hc, CB_GETCURSEL));
    if (index2value(info, i, out, false) != 0)
        return dlgc_fail("combobox_setvalue error 5", 111);
    cls_setstr(dlg_deref(m), out.c_str());
    return 0;
}

void dlg_combobox_selchange(const ctl_info& info)
{
    if (!info.cck || !info.hc)
        return;
    const bool append = is_one(info.cck, "appendtxt");
    if (append) {
        // The list has put the chosen item into the field: the field gets
        // its previous text back, then the item goes through the field's
        // procedure, which appends it.
        std::string item;
        const int sel = static_cast<int>(pal_sendmessage(info.hc, CB_GETCURSEL));
        if (sel >= 0)
            pal_sendmessage(info.hc, CB_GETLBTEXT, static_cast<pal_wparam>(sel), reinterpret_cast<pal_lparam>(&item));
        const char* before = dlgc_str(info.cck, "value");
        g_owntext = false;
        set_raw(info.hc, before ? before : "");
        if (!item.empty())
            pal_setwindowtext(info.hc, item.c_str());
        return;
    }
    combobox_setvalue(info, false);
    const int sel = static_cast<int>(pal_sendmessage(info.hc, CB_GETCURSEL));
    const cls_h actions = dlg_controllist(info, "onselchangelist");
    if (actions && cls_arrmaxindex(actions) >= 0) {
        if (sel < 0)
            return;
        const int last = cls_arrmaxindex(actions);
        if (const char* a = item_text(actions, sel > last ? last : sel))
            handle_message(info, a);
        return;
    }
    // A list of actions named but not built: no item, no action.
    if (const char* named = dlgc_str(info.cck, "onselchangelist"); named && *named && sel < 0)
        return;
    dlgc_runevent(info, "onselchange");
}

void dlg_combobox_install()
{
    cls_native_register("d_combobox", [](const char* m) { return dlg_findnative(kCombobox, m); });
}
