// The variable-list control `d_varlist`: a one-line text field inside a
// frame of the Variables window's class "varlisthwnd", which draws the border
// and the drop-down button and opens the list of the dataset's variables.
// While the field has the focus it is the Variables window's target: a
// chosen name replaces the whole text of a field for one variable
// (`varname` 1) or goes in at the caret.  F4, Down and Alt+Down open the
// list; while it is open the navigation keys go to it and Escape closes it
// without reaching the dialog's Cancel button.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "dlg_file.h"
#include "dlg_controls.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"

namespace {

constexpr int kHeight = 20, kDefaultWidth = 210, kTextMax = 512;
constexpr std::size_t kTitleMax = 80;

// What the frame of the Variables window keeps of its field: the drop-down
// list calls back through it to make the field the variable target.  One
// record per field, from its creation until it is destroyed.
struct field_drop : varw_dropcontrol {
    pal_hwnd field = 0;
};
std::map<pal_hwnd, field_drop>& drops()
{
    static std::map<pal_hwnd, field_drop> records;
    return records;
}

int fail(const std::string& text, int rc)
{
    dlg_debug(text);
    return rc;
}

cls_h object_of(pal_hwnd h) { return h ? static_cast<cls_h>(pal_getwindowlong(h, GWL_USERDATA)) : CLS_NULL; }

pal_hwnd frame_of(pal_hwnd field) { return static_cast<pal_hwnd>(pal_getprop(field, "combo")); }

bool list_open()
{
    const pal_hwnd popup = varw_droppopup();
    return popup && pal_iswindowvisible(popup);
}

// Opens the drop-down list under the field's frame; the open list then
// follows the pointer.
void drop(pal_hwnd field)
{
    const pal_hwnd frame = frame_of(field);
    if (frame && varw_dropdown(frame))
        varw_closedropdown();
}

// A chosen name: the whole text of a field for one variable, else at the caret.
void chosen_variable(const char* text, pal_hwnd field)
{
    if (!field || !pal_iswindow(field) || !text)
        return;
    if (dlg_memberdbl(object_of(field), "varname") == 1) {
        pal_setwindowtext(field, dlg_trim(text).c_str());
        return;
    }
    pal_sendmessage(field, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(text));
    pal_setfocus(field);
}

void forget_drop(pal_hwnd field)
{
    const auto it = drops().find(field);
    if (it == drops().end())
        return;
    field_drop* d = &it->second;
    // The shared list must not call back into a control that is gone.
    if (const pal_hwnd popup = varw_droppopup();
        popup &&
        pal_getwindowlong(popup, GWL_USERDATA) == reinterpret_cast<pal_lparam>(static_cast<varw_dropcontrol*>(d))) {
        pal_showwindow(popup, SW_HIDE);
        pal_setwindowlong(popup, GWL_USERDATA, 0);
    }
    if (const pal_hwnd frame = frame_of(field); frame && pal_iswindow(frame))
        pal_setwindowlong(frame, GWL_USERDATA, 0);
    drops().erase(it);
}

pal_lresult field_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const auto old = reinterpret_cast<pal_wndproc>(pal_getprop(h, "wndproc"));
    const auto pass = [&] { return old ? pal_callwindowproc(old, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp); };
    switch (msg) {
    case WM_SETFOCUS: ctl_setvartarget(h); break;
    case WM_KILLFOCUS: {
        dlg_savesel(h, object_of(h));
        const auto to = static_cast<pal_hwnd>(wp);
        if (!to || (to != varw_droppopup() && to != varw_droplist()))
            dlg_ncdeactivate(pal_getparent(pal_getparent(h)), to);
        break;
    }
    case WM_ENABLE:
    case WM_SHOWWINDOW: {
        const pal_lresult r = pass();
        if (const pal_hwnd frame = frame_of(h); frame && pal_iswindow(frame)) {
            if (msg == WM_ENABLE)
                pal_enablewindow(frame, wp != 0);
            else
                pal_showwindow(frame, wp ? SW_SHOW : SW_HIDE);
        }
        return r;
    }
    case WM_LBUTTONDOWN: {
        dlg_raiseowner(h);
        pal_setfocus(h);
        const ctl_info in = dlg_infoof(h);
        if (in.cck)
            dlg_runevent(in, "onclick", "varlist onclick");
        break;
    }
    case WM_KEYDOWN: {
        const unsigned vk = static_cast<unsigned>(wp);
        if ((vk == VK_RETURN || vk == VK_SPACE || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_UP || vk == VK_DOWN) &&
            list_open()) {
            const pal_hwnd popup = varw_droppopup();
            pal_setfocus(popup);
            pal_sendmessage(popup, WM_KEYDOWN, wp, lp);
            return 0;
        }
        if (dlg_tabkey(h, static_cast<int>(wp)))
            return 0;
        if (vk == VK_RETURN) {
            const ctl_info in = dlg_infoof(h);
            if (in.cck && cls_member(in.cck, "onreturnkey") && dlg_runevent(in, "onreturnkey", "varlist onreturnkey"))
                return 0;
        }
        if (vk == VK_DOWN || vk == VK_F4) {
            drop(h);
            return 0;
        }
        break;
    }
    case WM_CHAR:
        if (list_open()) {
            if (wp == VK_TAB || wp == 27) {
                pal_sendmessage(varw_droppopup(), WM_CLOSE);
                pal_setfocus(h);
                return 0;
            }
            if (wp == 13)
                return 0;
            break;
        }
        if (dlg_ctlkeys(h, msg, wp))
            return 0;
        break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        if (msg == WM_SYSKEYDOWN && wp == VK_DOWN)
            drop(h);
        if (win_state.frame)
            pal_sendmessage(win_state.frame, msg, wp, lp);
        return 0;
    case WM_INITMENUPOPUP: dlg_editmenu(h, static_cast<pal_hmenu>(wp)); return 0;
    case WM_DESTROY: {
        forget_drop(h);
        const pal_lresult r = pass();
        pal_removeprop(h, "wndproc");
        pal_removeprop(h, "combo");
        return r;
    }
    default: break;
    }
    return pass();
}

// ---- Methods --------------------------------------------------------------------------------------

int text_method(int (*routine)(pal_hwnd, int), const char* who)
{
    return dlg_textmethod(routine, dlg_ctlwindow(cls_current(), "cwnd"), kTextMax, who);
}

int vl_setvalue() { return text_method(ctl_setvaluetext, "vl_setvalue"); }
int vl_append() { return text_method(ctl_appendtext, "vl_append"); }
int vl_prepend() { return text_method(ctl_prependtext, "vl_prepend"); }
int vl_insert() { return text_method(ctl_inserttext, "vl_insert"); }
int vl_smartinsert() { return text_method(ctl_smartinserttext, "vl_smartinsert"); }

int vl_setlabel()
{
    const cls_h cur = cls_current();
    const cls_h m = cur ? cls_member(cur, "label") : CLS_NULL;
    if (!m)
        return fail("vl_setlabel label not found", 111);
    std::string t = tok_next(tok_delims_std);
    if (!t.empty() && t[0] == '"')
        t.erase(0, 1);
    if (const int rc = cls_setstr(dlg_deref(m), t.c_str()))
        return err_msg(rc == 950 ? 909 : rc);
    return 0;
}

int vl_setposition()
{
    dlg_pos pos;
    if (const int rc = dlg_newpos("vl_setposition", pos, kHeight))
        return rc;
    const cls_h cur = cls_current();
    const pal_hwnd field = dlg_ctlwindow(cur, "cwnd"), frame = dlg_ctlwindow(cur, "cwnd2");
    if (field && frame) {
        ctl_move(field, pos.x + 3, pos.y + 3, pos.w - 24, 14);
        ctl_move(frame, pos.x, pos.y, pos.w, kHeight);
    }
    return 0;
}

// The shared member update, then the field, whose procedure carries the
// change to the frame.
template <dlg_state What>
int shared()
{
    return dlg_changestate(What, {"cwnd"});
}

constexpr dlg_native kMethods[] = {
    {"append", vl_append},
    {"disable", shared<dlg_state::disable>},
    {"enable", shared<dlg_state::enable>},
    {"hide", shared<dlg_state::hide>},
    {"insert", vl_insert},
    {"prepend", vl_prepend},
    {"setlabel", vl_setlabel},
    {"setposition", vl_setposition},
    {"setvalue", vl_setvalue},
    {"show", shared<dlg_state::show>},
    {"smartinsert", vl_smartinsert},
};

}  // namespace

void ctl_setvartarget(pal_hwnd field)
{
    dlg_rememberfocus(field);
    const char* label = cls_getmemberstr(object_of(field), "label");
    std::string title = label ? label : "";
    if (title.size() > kTitleMax)
        title.resize(kTitleMax);
    varw_target t;
    std::strncpy(t.label, title.c_str(), sizeof t.label - 1);
    t.callback = chosen_variable;
    t.window = field;
    varw_settarget(&t);
}

bool dlg_varlist_create(pal_hwnd page, cls_h control, int id)
{
    std::int32_t pos[4];
    if (!dlgc_readpos(control, pos))
        return false;
    // The field is always one line high.
    pos[3] = kHeight;
    if (pos[2] == DLGW_LASTPOS)
        pos[2] = kDefaultWidth;
    dlgc_writepos(control, pos);
    const char* v = cls_getmemberstr(control, "value");
    const std::string value = v ? v : "";
    if (!varw_droppopup())
        varw_dropcreate();
    dlg_changefromprogram = true;
    const pal_hwnd field =
        pal_createwindow(0, PAL_EDIT, value.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, pos[0] + 3,
                         pos[1] + 3, pos[2] - 24, 14, page, static_cast<std::uint32_t>(id));
    dlg_changefromprogram = false;
    if (!field)
        return false;
    field_drop* d = &drops()[field];
    d->field = field;
    d->varname = dlg_memberdbl(control, "varname") == 1 ? 1 : 0;
    d->settarget = [](varw_dropcontrol* self) {
        const pal_hwnd f = static_cast<field_drop*>(self)->field;
        if (f && pal_iswindow(f))
            ctl_setvartarget(f);
    };
    const pal_hwnd frame = pal_createwindow(0, VARW_FIELD_CLASS, value.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                            pos[0], pos[1], pos[2], kHeight, page, static_cast<std::uint32_t>(id),
                                            reinterpret_cast<pal_lparam>(static_cast<varw_dropcontrol*>(d)));
    if (!frame || dlg_setctlwindow(control, "cwnd", field) != 0 || dlg_setctlwindow(control, "cwnd2", frame) != 0) {
        forget_drop(field);
        if (frame)
            pal_destroywindow(frame);
        pal_destroywindow(field);
        return false;
    }
    pal_setprop(frame, "edit", static_cast<pal_lparam>(field));
    pal_setprop(field, "combo", static_cast<pal_lparam>(frame));
    pal_setwindowlong(field, GWL_USERDATA, static_cast<pal_lparam>(control));
    pal_setprop(field, "wndproc", reinterpret_cast<pal_lparam>(pal_subclass(field, field_proc)));
    dlg_applycreatedstate(control, {field});
    return true;
}

void dlg_varlist_install()
{
    cls_native_register("d_varlist", [](const char* name) { return dlg_findnative(kMethods, name); });
}
