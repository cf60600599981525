// What the control classes share beyond the run time's routines: member and
// window-handle access, the creation steps after a window exists, the shared
// part of their window procedures, the shared methods, and the routing of
// creation, notifications and owner drawing to the button-like, static and
// list classes.
#include "dlg_controls.h"

#include <cstring>

#include "dlg_kinds.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/data/command_record.h"

// ---- Members ------------------------------------------------------------------------------

double dlgc_dbl(cls_h obj, const char* member)
{
    // A null object and an absent member both read as DS_MISSING, so callers can ask for optional
    // members without testing first.
    const cls_h m = obj ? cls_member(obj, member) : CLS_NULL;
    return m ? cls_getdbl(dlg_deref(m)) : DS_MISSING;
}

const char* dlgc_str(cls_h obj, const char* member)
{
    const cls_h m = obj ? cls_member(obj, member) : CLS_NULL;
    // The type is tested before the read, so a member that is not a string gives null, just like
    // an absent one.
    return m && dlg_typeof(m) == CLS_STRING ? cls_getstr(dlg_deref(m)) : nullptr;
}

// Order is x, y, width, height. The blob must hold at least 16 bytes; on false the caller's array
// has not been touched.
bool dlgc_readpos(cls_h obj, std::int32_t pos[4])
{
    cls_h m = obj ? cls_member(obj, "pos") : CLS_NULL;
    std::uint32_t size = 0;
    int type = 0;
    const void* b = m ? cls_derefkeys(&m, &type, &size, nullptr) : nullptr;
    if (!b || type != CLS_BLOB || size < 4 * sizeof(std::int32_t))
        return false;
    std::memcpy(pos, b, 4 * sizeof(std::int32_t));
    return true;
}

void dlgc_writepos(cls_h obj, const std::int32_t pos[4])
{
    if (const cls_h m = cls_member(obj, "pos"))
        cls_setblob(dlg_deref(m), pos, 4 * sizeof(std::int32_t));
}

// Replaces the DLGW_LASTPOS mark with a real size once the control knows its own. With height 20,
// a marked height becomes 20 while an explicit 35 stays; a height or width of 0 or less leaves the
// mark alone.
bool dlgc_sizedpos(cls_h obj, std::int32_t pos[4], int height, int width)
{
    if (!dlgc_readpos(obj, pos))
        return false;
    if (height > 0 && pos[3] == DLGW_LASTPOS)
        pos[3] = height;
    if (width > 0 && pos[2] == DLGW_LASTPOS)
        pos[2] = width;
    // Written back so that later readers of `pos` see the same size the control is created with.
    dlgc_writepos(obj, pos);
    return true;
}

// ---- Methods ------------------------------------------------------------------------------

int dlgc_fail(const std::string& text, int rc)
{
    dlg_debug(text);
    return rc;
}

std::string dlgc_nextarg()
{
    std::string t = tok_next(tok_delims_std);
    // One leading quote is dropped from the token; an empty result means the line had no further
    // argument.
    if (!t.empty() && t[0] == '"')
        t.erase(0, 1);
    return t;
}

pal_hwnd dlgc_curwindow(const char* member) { return dlg_ctlwindow(cls_current(), member); }

namespace {

// The shared member update, then the change applied to the control's window.
int shared_state(int (*update)(), void (*apply)(pal_hwnd))
{
    // The member changes first and its failure ends the call, so window and member do not drift
    // apart. Without a live window the member alone is updated, which is still success.
    if (const int rc = update())
        return rc;
    if (const pal_hwnd h = dlgc_curwindow("cwnd"); h && pal_iswindow(h)) {
        ctl_info in = dlg_infoof(h);
        apply(in.hc);
    }
    return 0;
}

}  // namespace

int dlgc_enable()
{
    return shared_state(enable_curcontrol, [](pal_hwnd h) { pal_enablewindow(h, true); });
}
int dlgc_disable()
{
    return shared_state(disable_curcontrol, [](pal_hwnd h) { pal_enablewindow(h, false); });
}
int dlgc_show()
{
    return shared_state(show_curcontrol, [](pal_hwnd h) { pal_showwindow(h, SW_SHOW); });
}
int dlgc_hide()
{
    return shared_state(hide_curcontrol, [](pal_hwnd h) { pal_showwindow(h, SW_HIDE); });
}

int dlgc_parseposition(const char* who, std::int32_t pos[4])
{
    const cls_h cur = cls_current();
    if (!cur || !cls_member(cur, "pos"))
        return dlgc_fail(std::string(who) + " pos key not found", 111);
    // The current position is loaded before parsing, so ctl_parsepos starts from the stored
    // values.
    if (!dlgc_readpos(cur, pos))
        return dlgc_fail(std::string(who) + " pos not found", 111);
    dlg_pos p{pos[0], pos[1], pos[2], pos[3]};
    // On failure neither the stored position nor the caller's array takes on parsed values; both
    // are changed only after the whole line is accepted.
    if (const int rc = ctl_parsepos(p))
        return rc;
    pos[0] = p.x;
    pos[1] = p.y;
    pos[2] = p.w;
    pos[3] = p.h;
    dlgc_writepos(cur, pos);
    return 0;
}

// Stores the new label and also hands it back in `text`, so that the caller can put it on a window
// without reading the member again.
int dlgc_takelabel(const char* who, std::string& text)
{
    const cls_h cur = cls_current();
    const cls_h m = cur ? cls_member(cur, "label") : CLS_NULL;
    if (!m)
        return dlgc_fail(std::string(who) + " label not found", 111);
    text = dlgc_nextarg();
    return cls_setstr(dlg_deref(m), text.c_str());
}

int dlgc_setlabel(const char* who)
{
    std::string text;
    if (const int rc = dlgc_takelabel(who, text))
        return rc;
    // The label is already stored at this point, so a control without a live window simply keeps
    // it, and the result is 0.
    if (const pal_hwnd h = dlgc_curwindow("cwnd"); h && pal_iswindow(h))
        pal_setwindowtext(h, text.c_str());
    return 0;
}

// ---- Windows ------------------------------------------------------------------------------

bool dlgc_attach(pal_hwnd h, cls_h control, const char* member, pal_wndproc proc)
{
    // If the handle cannot be stored, no method could find the window later, so it is destroyed
    // here. After false the caller must not use h again.
    if (dlg_setctlwindow(control, member, h) != 0) {
        pal_destroywindow(h);
        return false;
    }
    // The control handle is set before the subclassing, so that the new procedure can find its
    // control from the first message it gets.
    pal_setwindowlong(h, GWL_USERDATA, static_cast<pal_lparam>(control));
    // pal_subclass returns the procedure it replaced. Keeping it in the "wndproc" property is what
    // lets dlgc_pass hand messages on.
    pal_setprop(h, "wndproc", reinterpret_cast<pal_lparam>(pal_subclass(h, proc)));
    return true;
}

pal_lresult dlgc_pass(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const auto old = reinterpret_cast<pal_wndproc>(pal_getprop(h, "wndproc"));
    const pal_lresult r = old ? pal_callwindowproc(old, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp);
    // WM_NCDESTROY is the last message a window gets. The properties go only after the old
    // procedure has handled it, because its address was kept in one of them.
    if (msg == WM_NCDESTROY)
        win_removeprops(h);
    return r;
}

// True means the message is finished and must not be passed on. Focus and mouse messages do their
// extra work and return false, so the control's own procedure still sees them.
bool dlgc_shared(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp, bool syskeys)
{
    switch (msg) {
    case WM_SETFOCUS: dlg_rememberfocus(h); return false;
    // For WM_KILLFOCUS, wp carries the window that is gaining the focus.
    case WM_KILLFOCUS: dlg_ncdeactivate(h, static_cast<pal_hwnd>(wp)); return false;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: dlg_raiseowner(h); return false;
    case WM_KEYDOWN: return dlg_tabkey(h, static_cast<int>(wp));
    case WM_CHAR:
        // The Tab character is used up here because the matching WM_KEYDOWN has already gone to
        // dlg_tabkey.
        if (wp == VK_TAB)
            return true;
        return (wp == 13 || wp == 27) && dlg_enteresc(h, 0, static_cast<int>(wp));
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        // System keys go to the main frame, so that its menu keys work while a control has the
        // focus. Without a frame, or for classes that did not ask for it, they take the normal
        // path.
        if (syskeys && win_state.frame) {
            pal_sendmessage(win_state.frame, msg, wp, lp);
            return true;
        }
        return false;
    default: return false;
    }
}

pal_lresult dlgc_sharedproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (dlgc_shared(h, msg, wp, lp, false))
        return 0;
    return dlgc_pass(h, msg, wp, lp);
}

// Differs from dlgc_sharedproc only in sending system keys to the frame; a class chooses by the
// procedure it gives to dlgc_attach.
pal_lresult dlgc_sharedproc_keys(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (dlgc_shared(h, msg, wp, lp, true))
        return 0;
    return dlgc_pass(h, msg, wp, lp);
}

bool dlgc_runevent(const ctl_info& info, const char* member)
{
    const cls_h m = info.cck ? cls_member(info.cck, member) : CLS_NULL;
    // No event member still means a call with an empty action, whereas a member of another type
    // than string stops with false.
    if (!m)
        return handle_message(info, "");
    if (dlg_typeof(m) != CLS_STRING)
        return false;
    const char* text = cls_getstr(dlg_deref(m));
    // A string member without text is treated as an empty action, unlike in dlg_runevent, where it
    // ends the event.
    return handle_message(info, text ? text : "");
}

int dlgc_textwidth(pal_hwnd h, const std::string& text) { return ctl_textextent(h, text).x; }

// ---- Routing --------------------------------------------------------------------------------

bool dlgc_create(pal_hwnd page, cls_h control, int id)
{
    // The kind record supplies the creator. An unknown kind or one without a creator gives false,
    // the same answer as a creation that failed.
    const dlg_kind* kind = dlg_kindof(dlg_ctltype(control));
    return kind && kind->create && kind->create(page, control, id);
}

void dlgc_changed(const ctl_info& info)
{
    // Here the kind comes from the filled-in record rather than the control object; a kind without
    // a handler ignores the change.
    const dlg_kind* kind = dlg_kindof(info.type);
    if (kind && kind->changed)
        kind->changed(info);
}

void dlgc_notify(const ctl_info& info, unsigned code)
{
    const dlg_kind* kind = dlg_kindof(info.type);
    if (kind && kind->notify)
        kind->notify(info, code);
}

void dlgc_drawitem(const ctl_info& info, const void* drawitem)
{
    const auto* di = static_cast<const pal_drawitem*>(drawitem);
    // Owner drawing is done for colour controls alone; requests from other types, or without a
    // draw record, are ignored.
    if (!di || info.type != DLG_COLOR)
        return;
    // The selected bit of the draw state is passed on as a flag, and info.hc stands in when the
    // record carries no canvas.
    dlg_color_paint(info, di->canvas ? di->canvas : info.hc, di->rect, (di->state & ODS_SELECTED) != 0);
}

void dlgc_install_controls() { dlg_kinds_install(); }
