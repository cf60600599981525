// The two field-with-button controls: `d_browse`, a file-name field whose
// button opens the open or save dialog, and `d_exp`, an expression field
// whose button opens the expression builder and which takes the Variables
// window's names while it has the focus.  Both are a one-line edit field
// (`cwnd2`) with a push button at its right end (`cwnd`); they differ only in
// the button's action, the longest text their methods keep (499 and 2064)
// and the variable target.  The field remembers its selection when it loses
// the focus, as the edit field does, so that `insert` works where the user
// left the caret.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dlg_file.h"
#include "dlg_controls.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/data/command_record.h"
#include "zanto/core/paths.h"
#include "zanto/core/rc.h"

namespace {

constexpr int kButtonWidth = 80;  // a missing `buttonwidth`
constexpr int kBrowseMax = 499, kExpMax = 2064;
constexpr std::size_t kValueMax = 498;  // what a change of the field keeps
constexpr std::size_t kTitleMax = 80;   // the Variables window's target title

int button_width(cls_h obj)
{
    const double b = dlg_memberdbl(obj, "buttonwidth");
    return std::isnan(b) || b < 0 || b > 30000 ? kButtonWidth : static_cast<int>(b);
}

// A diagnostic of a method with its code (printed under `set debug`).
int fail(const std::string& text, int rc)
{
    dlg_debug(text);
    return rc;
}

// ---- Window procedures ----------------------------------------------------------------------

pal_lresult pass_on(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const auto old = reinterpret_cast<pal_wndproc>(pal_getprop(h, "wndproc"));
    return old ? pal_callwindowproc(old, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp);
}

bool forward_syskey(unsigned msg, pal_wparam wp, pal_lparam lp, pal_lresult& out)
{
    if (msg != WM_SYSKEYDOWN && msg != WM_SYSKEYUP && msg != WM_SYSCHAR)
        return false;
    if (!win_state.frame)
        return false;
    out = pal_sendmessage(win_state.frame, msg, wp, lp);
    return true;
}

pal_lresult button_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    pal_lresult r = 0;
    if (forward_syskey(msg, wp, lp, r))
        return r;
    switch (msg) {
    case WM_SETFOCUS: dlg_rememberfocus(h); break;
    case WM_KILLFOCUS: dlg_ncdeactivate(pal_getparent(pal_getparent(h)), static_cast<pal_hwnd>(wp)); break;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: dlg_raiseowner(h); break;
    case WM_KEYDOWN:
    case WM_CHAR:
        if (dlg_ctlkeys(h, msg, wp))
            return 0;
        break;
    case WM_DESTROY: {
        const pal_lresult out = pass_on(h, msg, wp, lp);
        pal_removeprop(h, "wndproc");
        return out;
    }
    default: break;
    }
    return pass_on(h, msg, wp, lp);
}

// A name chosen in the Variables window replaces the field's selection.
void typed_variable(const char* text, pal_hwnd field)
{
    if (!field || !pal_iswindow(field) || !text)
        return;
    pal_sendmessage(field, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(text));
    pal_setfocus(field);
}

pal_lresult field_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    pal_lresult r = 0;
    if (forward_syskey(msg, wp, lp, r))
        return r;
    const cls_h obj = static_cast<cls_h>(pal_getwindowlong(h, GWL_USERDATA));
    switch (msg) {
    case WM_SETFOCUS:
        dlg_rememberfocus(h);
        if (dlg_ctltype(obj) == DLG_EXP)
            dlg_exptarget(h, obj);
        break;
    case WM_KILLFOCUS:
        dlg_savesel(h, obj);
        dlg_ncdeactivate(pal_getparent(pal_getparent(h)), static_cast<pal_hwnd>(wp));
        break;
    case WM_LBUTTONDOWN:
        dlg_raiseowner(h);
        if (pal_iswindowenabled(h))
            pal_setfocus(h);
        break;
    case WM_KEYDOWN:
    case WM_CHAR:
        if (dlg_ctlkeys(h, msg, wp))
            return 0;
        break;
    case WM_INITMENUPOPUP: dlg_editmenu(h, static_cast<pal_hmenu>(wp)); return 0;
    case WM_DESTROY: {
        const pal_lresult out = pass_on(h, msg, wp, lp);
        pal_removeprop(h, "wndproc");
        return out;
    }
    default: break;
    }
    return pass_on(h, msg, wp, lp);
}

// ---- The file dialog of d_browse -------------------------------------------------------------

// The "|"-separated filter as (description, pattern) pairs.  The list ends
// at an empty part, and a description without its pattern is dropped, so
// that an odd number of parts never reads past the text.
std::vector<std::pair<std::string, std::string>> filter_pairs(const char* filter)
{
    if (!filter)
        return {{"All Files (*.*)", "*.*"},
                {"Zanto Data (*.dta)", "*.dta"},
                {"Zanto Do-File (*.do)", "*.do"},
                {"Zanto Ado-File (*.ado)", "*.ado"},
                {"Text Files (*.txt)", "*.txt"}};
    std::vector<std::string> parts;
    std::string text = filter;
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = text.find('|', from);
        parts.push_back(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos)
            break;
        from = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() || parts[i + 1].empty())
            break;
        out.emplace_back(parts[i], parts[i + 1]);
    }
    return out;
}

void browse_dialog(const ctl_info& info)
{
    const cls_h obj = info.cck;
    pal_openfilename ofn;
    ofn.owner = dlg_ctlwindow(obj, "cwnd");
    // An option left out of the control statement is an empty text.
    const auto given = [obj](const char* name) -> const char* {
        const char* s = cls_getmemberstr(obj, name);
        return s && *s ? s : nullptr;
    };
    ofn.filters = filter_pairs(given("filter"));
    ofn.filterindex = 1;
    ofn.maxfile = kBrowseMax;
    const char* defext = given("defext");
    ofn.defext = defext ? defext : ".txt";
    const cls_h vm = cls_member(obj, "value");
    if (vm && dlg_typeof(vm) == CLS_STRING) {
        const char* v = cls_getstr(dlg_deref(vm));
        const std::string value = v ? v : "";
        std::vector<char> dir(PATH_BUFSIZE), name(PATH_BUFSIZE);
        path_split(value.c_str(), dir.data(), name.data());
        ofn.file = name.data();
        ofn.initialdir = dir.data();
    } else {
        ofn.file = "*.*";
    }
    if (const char* title = given("dialogtitle"))
        ofn.title = title;
    ofn.flags = OFN_HIDEREADONLY;
    // The program's directory is kept in slot 0 and the dialog starts where
    // the last file dialog ended (slot 1); both come back afterwards.
    if (win_filedialog(ofn, dlg_memberdbl(obj, "save") == 1))
        dlg_browse_setpath(obj, ofn.file.c_str());
}

// ---- Methods --------------------------------------------------------------------------------------

int max_of(cls_h obj) { return dlg_ctltype(obj) == DLG_EXP ? kExpMax : kBrowseMax; }

int text_method(int (*routine)(pal_hwnd, int), const char* who)
{
    const cls_h cur = cls_current();
    return dlg_textmethod(routine, dlg_ctlwindow(cur, "cwnd2"), max_of(cur), who);
}

int editbutton_setvalue() { return text_method(ctl_setvaluetext, "editbutton_setvalue"); }
int editbutton_append() { return text_method(ctl_appendtext, "editbutton_append"); }
int editbutton_prepend() { return text_method(ctl_prependtext, "editbutton_prepend"); }
int editbutton_insert() { return text_method(ctl_inserttext, "editbutton_insert"); }
int editbutton_smartinsert() { return text_method(ctl_smartinserttext, "editbutton_smartinsert"); }

int editbutton_setlabel()
{
    const cls_h cur = cls_current();
    const pal_hwnd button = dlg_ctlwindow(cur, "cwnd");
    if (!button)
        return fail("editbutton_setlabel cwnd not found", 111);
    const cls_h m = cls_member(cur, "label");
    if (!m)
        return fail("editbutton_setlabel label not found", 111);
    std::string t = tok_next(tok_delims_std);
    if (!t.empty() && t[0] == '"')
        t.erase(0, 1);
    if (const int rc = cls_setstr(dlg_deref(m), t.c_str()))
        return err_msg(rc == 950 ? 909 : rc);
    pal_setwindowtext(button, t.c_str());
    return 0;
}

int editbutton_setposition()
{
    dlg_pos pos;
    if (const int rc = dlg_newpos("editbutton_setposition", pos))
        return rc;
    const cls_h cur = cls_current();
    const pal_hwnd button = dlg_ctlwindow(cur, "cwnd"), field = dlg_ctlwindow(cur, "cwnd2");
    if (button && field) {
        const int bw = button_width(cur);
        ctl_move(field, pos.x, pos.y, pos.w - bw - 1, pos.h);
        ctl_move(button, pos.x + pos.w - bw, pos.y, bw, pos.h);
    }
    return 0;
}

template <dlg_state What>
int both()
{
    return dlg_changestate(What, {"cwnd", "cwnd2"});
}

constexpr dlg_native kMethods[] = {
    {"append", editbutton_append},       {"disable", both<dlg_state::disable>},
    {"enable", both<dlg_state::enable>}, {"hide", both<dlg_state::hide>},
    {"insert", editbutton_insert},       {"prepend", editbutton_prepend},
    {"setlabel", editbutton_setlabel},   {"setposition", editbutton_setposition},
    {"setvalue", editbutton_setvalue},   {"smartinsert", editbutton_smartinsert},
    {"show", both<dlg_state::show>},
};

cls_native_routine find_method(const char* name) { return dlg_findnative(kMethods, name); }

}  // namespace

bool dlg_fieldbutton_create(pal_hwnd page, cls_h control, int id)
{
    std::int32_t pos[4];
    if (!dlgc_readpos(control, pos))
        return false;
    if (pos[3] == DLGW_LASTPOS) {
        pos[3] = 20;
        dlgc_writepos(control, pos);
    }
    const char* label = cls_getmemberstr(control, "label");
    const char* value = cls_getmemberstr(control, "value");
    const int bw = button_width(control);
    dlg_changefromprogram = true;
    const pal_hwnd field = pal_createwindow(WS_EX_CLIENTEDGE, PAL_EDIT, value ? value : "",
                                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, pos[0], pos[1],
                                            pos[2] - bw - 1, pos[3], page, static_cast<std::uint32_t>(id));
    dlg_changefromprogram = false;
    if (!field)
        return false;
    const pal_hwnd button =
        pal_createwindow(0, PAL_BUTTON, label ? label : "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, pos[0] + pos[2] - bw,
                         pos[1], bw, pos[3], page, static_cast<std::uint32_t>(id));
    if (!button || dlg_setctlwindow(control, "cwnd", button) != 0 || dlg_setctlwindow(control, "cwnd2", field) != 0) {
        if (button)
            pal_destroywindow(button);
        pal_destroywindow(field);
        return false;
    }
    for (const pal_hwnd h : {button, field})
        pal_setwindowlong(h, GWL_USERDATA, static_cast<pal_lparam>(control));
    pal_setprop(button, "wndproc", reinterpret_cast<pal_lparam>(pal_subclass(button, button_proc)));
    pal_setprop(field, "wndproc", reinterpret_cast<pal_lparam>(pal_subclass(field, field_proc)));
    dlg_applycreatedstate(control, {button, field});
    return true;
}

void dlg_fieldbutton_changed(const ctl_info& info)
{
    if (!info.cck)
        return;
    const pal_hwnd field = dlg_ctlwindow(info.cck, "cwnd2");
    if (!field || !pal_iswindow(field))
        return;
    std::string text = pal_getwindowtext(field);
    if (text.size() > kValueMax)
        text.resize(kValueMax);
    dlg_setmemberstr(info.cck, "value", text.c_str());
    dlg_runevent(info, "onchange", "editbutton onchange");
}

void dlg_fieldbutton_clicked(const ctl_info& info)
{
    if (!info.cck)
        return;
    // The dialog may have been closed while the file dialog or the builder
    // was open: its actions then have nothing left to act on.
    const pal_hwnd button = dlg_ctlwindow(info.cck, "cwnd");
    if (info.type == DLG_BROWSE) {
        browse_dialog(info);
        if (pal_iswindow(button))
            dlg_runevent(info, "onchange", "browse onchange");
    } else if (info.type == DLG_EXP) {
        if (exp_dialog(info) && pal_iswindow(button))
            dlg_runevent(info, "onchange", "exp onchange");
    }
}

int dlg_browse_setpath(cls_h control, const char* path)
{
    if (!path)
        return fail("browse_setpath path not found", 111);
    const pal_hwnd field = dlg_ctlwindow(control, "cwnd2");
    if (!field || !pal_iswindow(field))
        return fail("browse_setpath edit_win not found", 111);
    if (!cls_member(control, "value"))
        return fail("browse_setpath value not found", 111);
    // Set as a user would type it: the field's change handler runs.
    pal_setwindowtext(field, path);
    dlg_setmemberstr(control, "value", path);
    return 0;
}

void dlg_exptarget(pal_hwnd field, cls_h control)
{
    varw_target t;
    const char* label = control ? cls_getmemberstr(control, "label") : nullptr;
    std::string title = label ? label : "Expression builder";
    if (title.size() > kTitleMax)
        title.resize(kTitleMax);
    std::strncpy(t.label, title.c_str(), sizeof t.label - 1);
    t.callback = typed_variable;
    t.window = field;
    varw_settarget(&t);
}

void dlg_fieldbutton_install()
{
    cls_native_register("d_browse", find_method);
    cls_native_register("d_exp", find_method);
}
