// Member access of the dialog objects: the readers and writers the control
// classes and the PROGRAM interpreter use, control type codes, the updates
// of the current control, PROGRAMs run by name, and the window utilities the
// control classes share.
#include <algorithm>
#include <cstring>
#include <string>

#include "dlg_private.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

dlg_hooks_t dlg_hooks;
// How many counted PROGRAM runs are active. Both runners below refuse to start when it exceeds 10,
// so starting from 0 an eleventh nested run still begins and a twelfth does not; this stops a
// PROGRAM that calls itself.
int dlgprog_nest = 0;
bool dlg_changefromprogram = false;

// ---- Diagnostics ---------------------------------------------------------------------------

namespace {

void print_line(std::string_view text, int klass)
{
    // The class is switched for this line only; the guard puts the caller's output class back,
    // after the newline has been written too.
    out_classguard guard;
    out_textin(klass, text);
    out_text("\n");
}

}  // namespace

void dlg_debug(std::string_view text)
{
    if (settings.debug)
        print_line(text, OUT_ERROR);
}

void dlg_trace(std::string_view text)
{
    if (settings.debug)
        print_line(text, OUT_TEXT);
}

// Unlike dlg_debug and dlg_trace this does not depend on the debug setting, so it suits messages
// that the user must see.
void dlg_errline(std::string_view text) { print_line(text, OUT_ERROR); }

// Strips blanks only; tabs and newlines stay. A text of blanks alone gives "", since b then
// reaches e and the second loop has nothing to do. The result is a copy and may outlive the view.
std::string dlg_trim(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

// ---- Readers -------------------------------------------------------------------------------

double dlg_memberdbl(cls_h obj, const char* name)
{
    const cls_h m = obj ? cls_member(obj, name) : CLS_NULL;
    // A null object or an absent member reads as a missing value, not as 0, so a caller can tell
    // it from a flag that is off.
    return m ? cls_getdbl(m) : DS_MISSING;
}

const void* dlg_memberblob(cls_h obj, const char* name)
{
    const cls_h m = obj ? cls_member(obj, name) : CLS_NULL;
    return m ? cls_getblob(m) : nullptr;
}

double dlg_curdbl(const char* name) { return dlg_memberdbl(cls_current(), name); }

// Gives "" where the current object, the member or its text is absent, so callers can use the
// result without a null test.
const char* dlg_curstr(const char* name)
{
    const cls_h cur = cls_current();
    const cls_h m = cur ? cls_member(cur, name) : CLS_NULL;
    const char* s = m ? cls_getstr(m) : nullptr;
    return s ? s : "";
}

const void* dlg_curblob(const char* name) { return dlg_memberblob(cls_current(), name); }

namespace {

std::string classname_of(cls_h obj)
{
    char buf[40] = {};
    if (!obj)
        return {};
    cls_classname(obj, buf);
    return buf;
}

}  // namespace

// The type is tested first, so the class name is asked for instances only. The name must be equal,
// so a class derived from d_dialog does not count.
bool dlg_isdialog(cls_h obj) { return dlg_typeof(obj) == CLS_INSTANCE && classname_of(obj) == "d_dialog"; }

int dlg_ctltype(cls_h obj)
{
    // The classes of the kinds' rows; a derived class is not recognised.
    struct entry {
        const char* name;
        int code;
    };
    // Both macros reduce a row of dlg_kinds.def to its class name and code, so a row added there
    // is recognised here without further change. A null object has an empty class name and ends at
    // DLG_NOTCONTROL.
    static constexpr entry kinds[] = {
#define DLG_CONTROL(code, klass, record) {klass, code},
#define DLG_VALUE(code, klass) {klass, code},
#include "dlg_kinds.def"
    };
    const std::string name = classname_of(obj);
    for (const entry& e : kinds)
        if (name == e.name)
            return e.code;
    return DLG_NOTCONTROL;
}

// Finds what to call a control in an error message: its error text, or its label when that is
// empty, or "". A control that cannot be found also gives "", with an empty tabtitle.
std::string dlg_errlabel(cls_h dialog, const char* name, std::string& tabtitle)
{
    tabtitle.clear();
    const cls_h ctl = dialog && name ? cls_relref(dialog, name) : CLS_NULL;
    if (!ctl)
        return {};
    // For "main.x" the part before the first dot, "main", is looked up as the page whose tab title
    // is wanted. A name without a dot leaves tabtitle empty.
    if (const char* dot = std::strchr(name, '.')) {
        const std::string page(name, static_cast<std::size_t>(dot - name));
        const cls_h p = cls_relref(dialog, page.c_str());
        const char* t = p ? cls_getmemberstr(p, "tabtitle") : nullptr;
        if (t)
            tabtitle.assign(t, std::min<std::size_t>(std::strlen(t), 169));
    }
    const char* err = cls_getmemberstr(ctl, "error");
    if (err && *err)
        return err;
    const char* label = cls_getmemberstr(ctl, "label");
    return label ? label : "";
}

// ---- Writers -------------------------------------------------------------------------------

int dlg_setmemberstr(cls_h obj, const char* name, const char* text)
{
    // An existing member is overwritten in place and a failure goes through err_msg; an absent one
    // is created, and the code of cls_setmemberstr is returned as it comes.
    if (const cls_h m = cls_member(obj, name)) {
        const int rc = cls_setstr(m, text);
        return rc ? err_msg(rc) : 0;
    }
    return cls_setmemberstr(obj, name, text);
}

int dlg_setmemberdbl(cls_h obj, const char* name, double value)
{
    if (const cls_h m = cls_member(obj, name)) {
        const int rc = cls_setdbl(m, value);
        return rc ? err_msg(rc) : 0;
    }
    return cls_setmemberdbl(obj, name, value);
}

// Makes sure that obj has an instance member of the given class. An existing one of exactly that
// class is reused with its contents, so repeated calls are harmless; another type gives 4018 and
// another class 4015. out may be null, and is CLS_NULL after either mismatch.
int dlg_newmember(cls_h obj, const char* name, const char* classname, cls_h* out)
{
    if (out)
        *out = CLS_NULL;
    const cls_h m = cls_member(obj, name);
    if (!m) {
        const int rc = cls_newmember(obj, name, classname, out);
        return rc ? err_msg(rc) : 0;
    }
    if (dlg_typeof(m) != CLS_INSTANCE)
        return err_msg(4018);
    if (classname_of(m) != classname)
        return err_msg(4015);
    if (out)
        *out = m;
    return 0;
}

// ---- Updates of the current control ----------------------------------------------------------

namespace {

// Writes the member only and touches no window, so a caller that wants a visible change must
// update the windows itself. Each failure gives 111, and the debug line tells which step failed.
int set_curflag(const char* member, double value, const char* routine)
{
    const cls_h cur = cls_current();
    const cls_h m = cur ? cls_member(cur, member) : CLS_NULL;
    if (!m) {
        dlg_debug(std::string(routine) + " " + member + " not found");
        return 111;
    }
    if (cls_setdbl(m, value) != 0) {
        dlg_debug(std::string(routine) + " set_num failure");
        return 111;
    }
    return 0;
}

}  // namespace

int disable_curcontrol() { return set_curflag("disabled", 1, "disable_curcontrol"); }
int enable_curcontrol() { return set_curflag("disabled", 0, "enable_curcontrol"); }
// hidden and disabled are separate members, so hiding and showing a control again keeps its
// disabled state.
int hide_curcontrol() { return set_curflag("hidden", 1, "hide_curcontrol"); }
int show_curcontrol() { return set_curflag("hidden", 0, "show_curcontrol"); }

// ---- PROGRAMs by name ------------------------------------------------------------------------

namespace {

// Raises dlgprog_nest for the life of a counted run.
struct nest_guard {
    nest_guard() { ++dlgprog_nest; }
    ~nest_guard() { --dlgprog_nest; }
    // A copy would lower the count a second time without having raised it.
    nest_guard(const nest_guard&) = delete;
    nest_guard& operator=(const nest_guard&) = delete;
};

}  // namespace

// Takes the PROGRAM name from the tokenizer, which the caller must have placed before it. False
// means that nothing was run, though the name may already have been consumed.
bool dlg_runprogram(const ctl_info& info)
{
    if (dlgprog_nest > 10)
        return false;
    const std::string name = tok_next(tok_delims_std);
    const cls_h prog = info.rck && !name.empty() ? cls_member(info.rck, name.c_str()) : CLS_NULL;
    if (!prog)
        return false;
    // Only a name standing alone is a PROGRAM run: with a member p, "p" runs it, while "p x"
    // returns false before anything has started.
    if (*tok_peek_nonblank() != '\0')
        return false;
    nest_guard nest;
    std::string out, blamed;
    // The built text, the blamed control and the return code are all dropped here, so true says
    // only that the PROGRAM was run, not that it succeeded.
    dlgprog_run(out, DLG_CMDLEN, prog, info.rck, blamed);
    return true;
}

// The variant for callers that need the result: it passes on the text, the blamed control and the
// code of the run. Too deep nesting gives 9996 and an unknown name or null dialog 9016, both with
// out untouched.
int dlg_subprogram(cls_h dialog, const char* name, std::string& out, std::string& blamed)
{
    blamed.clear();
    if (dlgprog_nest > 10) {
        dlg_debug("program nested too deeply");
        return 9996;
    }
    const cls_h prog = dialog ? cls_member(dialog, name) : CLS_NULL;
    if (!prog) {
        dlg_debug(std::string("program ") + name + " not found");
        return 9016;
    }
    nest_guard nest;
    return dlgprog_run(out, DLG_CMDLEN, prog, dialog, blamed);
}

// ---- Window utilities ------------------------------------------------------------------------

void dlg_focus(pal_hwnd window) { win_focus(window); }

// Moves the focus to the next usable sibling, or to the previous one with Shift. True means that
// the focus was moved; other keys and windows without a parent give false.
bool dlg_tabkey(pal_hwnd window, int key)
{
    if (key != static_cast<int>(VK_TAB) || !pal_iswindow(window))
        return false;
    const pal_hwnd parent = pal_getparent(window);
    if (!parent)
        return false;
    const bool back = (pal_getkeystate(VK_SHIFT) & 0x8000) != 0;
    const auto usable = [](pal_hwnd h) {
        const auto style = static_cast<unsigned>(pal_getwindowlong(h, GWL_STYLE));
        return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
    };
    pal_hwnd h = window;
    // With siblings A, B and C and B disabled, Tab in A skips B and focuses C; Tab in C finds no
    // next window and wraps to A.
    for (;;) {
        pal_hwnd next = pal_getwindow(h, back ? GW_HWNDPREV : GW_HWNDNEXT);
        if (!next)  // wrap round the page
            next = pal_getwindow(h, back ? GW_HWNDLAST : GW_HWNDFIRST);
        // Being back at the starting window means that no other sibling can take the focus;
        // without this test the loop would never end on such a page.
        if (!next || next == window)
            return false;
        if (usable(next)) {
            pal_setfocus(next);
            return true;
        }
        h = next;
    }
}

void dlg_checkbutton(const ctl_info& info, int state)
{
    // The button is looked up by its id on the page, and when there is none nothing happens. The
    // state goes to BM_SETCHECK unchanged: 0 clears the mark and 1 sets it.
    if (const pal_hwnd b = pal_getdlgitem(info.hp, info.id))
        pal_sendmessage(b, BM_SETCHECK, static_cast<pal_wparam>(state), 0);
}

dlg_brush dlg_tabbrush(pal_hwnd, pal_hwnd, dlg_brush brush)
{
    // This platform draws no visual styles (visual_styles.cpp of the front
    // end), so the page's brush always passes through unchanged.
    return brush;
}
