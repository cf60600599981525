// What every dialog control shares: the native-method tables through which
// the class system finds the controls' methods, `postnew` (the initial value
// from `default`), `withvalue`, the methods of `d_property`, the methods of
// the edit field, and the dialog objects' own `create`, `settitle` and
// `settabtitle`.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dlg_controls.h"
#include "dlg_file.h"
#include "dlg_kinds.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// Implements the native methods that dialog objects, controls, properties and edit fields run on
// the current class object. dlgc_install registers one name lookup per class. A found method takes
// its target from cls_current and its arguments from the rest of the method's line, through
// next_arg or cls_nativeargs. Control state lives in members such as `value`, `default` and
// `cwnd`, so methods update the member and reach the window through the handle stored beside it.
// postnew fills `value` and `defaultval` from `default`, and withvalue reads `value` back to build
// an action line.
constexpr std::size_t kDefaultMax = 5399;
constexpr int kEditMax = 512;

// Gives CLS_NULL both when there is no current object and when it lacks the member, so callers
// need one test for either case.
cls_h cur_member(const char* name)
{
    const cls_h cur = cls_current();
    return cur ? cls_member(cur, name) : CLS_NULL;
}

// The handle is stored as a blob in the member. It is copied out with memcpy, and an absent blob
// gives 0, which callers take as "no window".
pal_hwnd cur_window(const char* name)
{
    const void* b = dlg_curblob(name);
    pal_hwnd h = 0;
    if (b)
        std::memcpy(&h, b, sizeof h);
    return h;
}

// A diagnostic of a method with its code (printed under `set debug`).
int fail(const char* text, int rc)
{
    dlg_debug(text);
    return rc;
}

// The next token of the method's line without a leading double quote.
std::string next_arg()
{
    std::string t = tok_next(tok_delims_std);
    if (!t.empty() && t[0] == '"')
        t.erase(0, 1);
    return t;
}

// Every text dlg_textdefault takes from a result, macro, characteristic or literal passes through
// here, so a default holds at most kDefaultMax characters and the excess is dropped silently.
std::string cut(std::string s)
{
    if (s.size() > kDefaultMax)
        s.resize(kDefaultMax);
    return s;
}

// A text without its leading double quote (or the opening "`" + '"').
std::string unquoted(const std::string& s)
{
    // The two-character opening is tested first and goes as a unit; a "`" without a quote after it
    // is ordinary text and stays.
    if (s.size() >= 2 && s[0] == '`' && s[1] == '"')
        return s.substr(2);
    if (!s.empty() && s[0] == '"')
        return s.substr(1);
    return s;
}

std::string number_text(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", 17, v);
    // The system's %18.0g form: the shortest text that reads back the same.
    for (int prec = 1; prec <= 17; ++prec) {
        // Precision grows until the text converts back to exactly v. For 0.25, one digit gives
        // 0.2, which differs, and two digits give 0.25, which ends the loop. 17 digits are enough
        // for any finite double.
        std::snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (std::strtod(buf, nullptr) == v)
            break;
    }
    return buf;
}

}  // namespace

// The text a control's default stands for.
std::string dlg_textdefault(const std::string& text)
{
    // The second character alone decides that this is a reference, so a text such as "x(1)" never
    // reaches the plain-text path below: its unknown letter gives the empty text.
    if (text.size() >= 2 && text[1] == '(') {
        // For "r(mean)" the search finds ")" at 6, and substr(2, 4) gives "mean". Without a ")"
        // the whole rest of the text is the name.
        const std::size_t close = text.find(')', 2);
        const std::string name = text.substr(2, close == std::string::npos ? std::string::npos : close - 2);
        // A name longer than any name can be gives the empty text.
        if (name.empty() || name.size() > 32)
            return {};
        double v = DS_MISSING;
        std::string t;
        switch (text[0]) {
        case 'c': {
            // The returned kind tells which output was filled: 1 means the number in v, 2 the text
            // in t. Anything else gives the empty text.
            const int k = expr_svc_cval(name.c_str(), &t, &v);
            return k == 1 ? cut(number_text(v)) : k == 2 ? cut(t) : std::string();
        }
        case 'e':
        case 'r':
        case 's': {
            const int cls = text[0] == 'r' ? 3 : text[0] == 'e' ? 5 : 6;
            // The letter picks the class number of the lookup, and the answer picks the form: 15
            // formats v, 258 takes t, 9 gives the word "matrix", and other kinds give the empty
            // text.
            const int k = expr_svc_result(cls, name.c_str(), &v, &t);
            return k == 15 ? cut(number_text(v)) : k == 258 ? cut(t) : k == 9 ? std::string("matrix") : std::string();
        }
        default: return {};
        }
    }
    // The tokenizer's state is shared with the method line that next_arg reads, so the guard has
    // to stand before tok_begin starts on another text.
    tok_stateguard tokens;
    tok_begin(text.c_str());
    const std::string word = tok_next(tok_delims_blank);
    // A missing name and an undefined macro both give the empty text rather than an error.
    if (word == "global") {
        const std::string name = tok_next(tok_delims_std);
        const char* g = name.empty() ? nullptr : mac_find(name.c_str());
        return g ? cut(g) : std::string();
    }
    if (word == "char") {
        // Each buffer holds a 32-character name and its terminating zero.
        char owner[33] = {}, name[33] = {};
        if (ds_charparseref(owner, name, false, false) != 0)
            return {};
        const char* t = ds_chartext(owner, name);
        return t ? cut(t) : std::string();
    }
    // Only the one blank-delimited token after the keyword is taken, unlike the plain case below,
    // which keeps the whole text.
    if (word == "literal")
        return cut(unquoted(tok_next(tok_delims_blank)));
    // No keyword matched, so the word already read belongs to the value. The original text is used
    // again from its start: "my text" gives "my text", not "text".
    return cut(unquoted(dlg_trim(text)));
}

namespace {

// ---- postnew --------------------------------------------------------------------------------

void numeric_initial(cls_h obj)
{
    const cls_h value = cls_member(obj, "value");
    if (!value)
        return;
    // Clearing comes before the look at `default`, so a control with `nomemory` forgets its value
    // even when it has no default to replace it.
    if (dlg_memberdbl(obj, "nomemory") == 1)
        cls_setdbl(dlg_deref(value), DS_MISSING);
    const char* def = cls_getmemberstr(obj, "default");
    if (!def)
        return;
    std::string seen;
    const double v = dlg_valuespec(def, seen);
    if (ds_ismissing(v))
        return;
    // The default fills only a missing value, so a remembered number survives. `defaultval` is set
    // in both cases and holds the default even when `value` differs from it.
    if (ds_ismissing(cls_getdbl(dlg_deref(value))))
        cls_setdbl(dlg_deref(value), v);
    dlg_setmemberdbl(obj, "defaultval", v);
}

bool valid_colour(const std::string& s)
{
    int rgb[3];
    return dlg_parsecolour(s, rgb);
}

// The text counterpart of numeric_initial: an empty string plays the part of the missing value.
// With `colour` set, the default must also parse as a colour.
void text_initial(cls_h obj, bool colour)
{
    const cls_h value = cls_member(obj, "value");
    if (!value)
        return;
    if (dlg_memberdbl(obj, "nomemory") == 1)
        cls_setstr(dlg_deref(value), "");
    const char* now = cls_getstr(dlg_deref(value));
    // Copied into a string of its own because the emptiness test comes after further calls into
    // the class system.
    const std::string remembered = now ? now : "";
    const char* def = cls_getmemberstr(obj, "default");
    if (!def)
        return;
    std::string result = dlg_textdefault(def);
    // A colour default that is empty or does not parse becomes white. This applies only when a
    // `default` member exists, since the method has already returned otherwise.
    if (colour && (result.empty() || !valid_colour(result)))
        result = "255 255 255 ";
    if (remembered.empty())
        cls_setstr(dlg_deref(value), result.c_str());
    dlg_setmemberstr(obj, "defaultval", result.c_str());
}

// Chooses the start-up rule from the control's kind record. An unknown kind is treated like one
// without an initial value, and the result is 0 either way, so creation goes on.
int control_postnew()
{
    const cls_h obj = cls_current();
    const dlg_kind* kind = dlg_kindof(dlg_ctltype(obj));
    switch (kind ? kind->start : dlgk_start::none) {
    case dlgk_start::number: numeric_initial(obj); break;
    case dlgk_start::text: text_initial(obj, false); break;
    case dlgk_start::colour: text_initial(obj, true); break;
    case dlgk_start::none: break;
    }
    return 0;
}

// ---- withvalue ------------------------------------------------------------------------------

// Steps shared by both `withvalue` methods: the value's text and the
// argument split at the "@".  0 or the code.
int withvalue_parts(const char* who, std::string& value, std::string& before, std::string& after)
{
    const cls_h m = cur_member("value");
    if (!m)
        return fail((std::string(who) + " value not found").c_str(), 111);
    const int type = dlg_typeof(m);
    // The value is spliced into a command line as text, so a member of another type is refused
    // with 109, while a missing member or a missing "@" gives 111.
    if (type != CLS_STRING) {
        char line[80];
        std::snprintf(line, sizeof line, "type mismatch (%d) in %s", type, who);
        return fail(line, 109);
    }
    const char* s = cls_getstr(dlg_deref(m));
    value = s ? s : "";
    const std::string rest = cls_nativeargs();
    // The split is at the first "@"; later ones stay in `after` unchanged. With value "7", "a @ b"
    // gives before "a " and after " b", which the callers join to "a 7 b".
    const std::size_t at = rest.find('@');
    if (at == std::string::npos)
        return fail((std::string(who) + " subtitution character not found").c_str(), 111);
    before = rest.substr(0, at);
    after = rest.substr(at + 1);
    return 0;
}

// Only the window handle is set here; ctrlinfo completes the record from it before handle_message
// runs the action in that control's context.
int run_withvalue(const char* who, pal_hwnd window, const std::string& action)
{
    ctl_info in;
    in.hc = window;
    ctrlinfo(in, true);
    if (settings.debug)
        dlg_debug(std::string(who) + " calling |" + action + "|");
    // The action reports its own failure; the method itself succeeded.
    handle_message(in, action.c_str());
    return 0;
}

// Needs the control's own window. When the handle is zero or its window no longer exists, a debug
// line is written and the result is still 0, so the calling program is not stopped.
int control_withvalue()
{
    std::string value, before, after;
    if (const int rc = withvalue_parts("control_withvalue", value, before, after))
        return rc;
    const pal_hwnd h = cur_window("cwnd");
    if (!h || !pal_iswindow(h))
        return fail("control_withvalue control handle not found", 0);
    return run_withvalue("control_withvalue", h, "gaction" + before + value + after);
}

// A property has no window of its own, so the action runs in the context of the control named at
// the front of the argument. That name is completed with the property's `pname`.
int property_withvalue()
{
    std::string value, before, after;
    if (const int rc = withvalue_parts("property_withvalue", value, before, after))
        return rc;
    // 32 characters are enough for the prefix, because the full name built below may not be
    // longer. A second dot beyond them counts as malformed.
    std::string arg = std::string(cls_nativeargs()).substr(0, 32);
    const cls_h cur = cls_current();
    if (!cur || !cls_isa(cur, "d_property"))
        return fail("not a valid property", 111);
    const char* pname = cls_getmemberstr(cur, "pname");
    if (!pname)
        return fail("Unable to obtain parents name", 111);
    arg.erase(0, arg.find_first_not_of(' ') == std::string::npos ? arg.size() : arg.find_first_not_of(' '));
    // The part before the second dot names the control. For "main.ed.setvalue @" the dots are at 4
    // and 7, giving "main.ed"; with pname "dlg" the object looked up is "dlg.main.ed".
    const std::size_t d1 = arg.find('.');
    const std::size_t d2 = d1 == std::string::npos ? d1 : arg.find('.', d1 + 1);
    if (d2 == std::string::npos)
        return fail("property_withvalue malformed argument", 198);
    const std::string name = std::string(pname) + "." + arg.substr(0, d2);
    // The name is meant to fit a 32-character name: a longer one is malformed.
    if (name.size() > 32)
        return fail("property_withvalue malformed argument", 198);
    if (settings.debug)
        out_text("constructed class name: " + name + "\n");
    const cls_h target = dlg_deref(cls_objbyname(name.c_str()));
    const void* b = target ? dlg_memberblob(target, "cwnd") : nullptr;
    pal_hwnd h = 0;
    if (b)
        std::memcpy(&h, b, sizeof h);
    if (!h || !pal_iswindow(h))
        return fail("property_withvalue control handle not found", 0);
    return run_withvalue("property_withvalue", h, "gaction" + before + value + after);
}

// Stores the next token of the line in `value`, replacing the old text; with no token left the
// value becomes empty.
int property_setstring()
{
    const cls_h m = cur_member("value");
    if (!m)
        return fail("property_setstring value not found", 111);
    return cls_setstr(dlg_deref(m), next_arg().c_str());
}

// Booleans are kept as the numbers 1 and 0. Here `who` is the complete diagnostic text, not a
// method name to be extended.
int property_setbool(double v, const char* who)
{
    const cls_h m = cur_member("value");
    if (!m)
        return fail(who, 111);
    return cls_setdbl(dlg_deref(m), v);
}
int property_settrue() { return property_setbool(1, "property_settrue value not found"); }
int property_setfalse() { return property_setbool(0, "property_setfalse value not found"); }

// ---- d_edit -----------------------------------------------------------------------------------

int edit_text(int (*routine)(pal_hwnd, int), const char* who, int max)
{
    // The window is not checked here: the routine gets 0 when `cwnd` holds no handle. Its code is
    // passed on unchanged, and 111 also gets a diagnostic.
    const int rc = routine(cur_window("cwnd"), max);
    if (rc == 111)
        return fail((std::string(who) + " value not found").c_str(), 111);
    return rc;
}

int edit_setvalue()
{
    const double m = dlg_curdbl("max");
    // A `max` from 0 to below 512 is used with its fraction dropped, so 79.5 gives 79. A missing,
    // negative or larger one falls back to kEditMax.
    const int max = !ds_ismissing(m) && m >= 0 && m < kEditMax ? static_cast<int>(m) : kEditMax;
    if (const int rc = edit_text(ctl_setvaluetext, "edit_setvalue", max))
        return rc;
    // The field's change notice was held back: the change handler runs once here.
    if (const pal_hwnd h = cur_window("cwnd"); h && pal_iswindow(h)) {
        ctl_info in;
        in.hc = h;
        ctrlinfo(in, true);
        dlg_edit_changed(in);
    }
    return 0;
}
int edit_append() { return edit_text(ctl_appendtext, "edit_append", kEditMax); }
int edit_prepend() { return edit_text(ctl_prependtext, "edit_prepend", kEditMax); }
int edit_insert() { return edit_text(ctl_inserttext, "edit_insert", kEditMax); }
int edit_smartinsert() { return edit_text(ctl_smartinserttext, "edit_smartinsert", kEditMax); }
// Updates the `label` member only; no window text is changed.
int edit_setlabel()
{
    const cls_h m = cur_member("label");
    if (!m)
        return fail("edit_setlabel label not found", 111);
    return cls_setstr(dlg_deref(m), next_arg().c_str());
}

// ---- Dialog objects -----------------------------------------------------------------------------

int dlg_create()
{
    // Reads the kind first and the name second, since each next_arg call consumes a token. BOOLEAN
    // and STRING make property objects, LIST and ARRAY make an array member.
    const cls_h cur = cls_current();
    const std::string kind = next_arg();
    const bool single = kind == "BOOLEAN" || kind == "STRING";
    if (!single && kind != "LIST" && kind != "ARRAY")
        return fail("dlg_create missing or improper name", 198);
    const std::string name = next_arg();
    if (name.empty())
        return fail(kind == "BOOLEAN"  ? "dlg_create missing name for BOOLEAN"
                    : kind == "STRING" ? "dlg_create missing name for STRING"
                                       : "dlg_create missing name for LIST or ARRAY",
                    198);
    if (!cur)
        return 198;
    // An array that already exists is left as it is and counts as success, so repeating the call
    // does not empty it.
    if (!single)
        return cls_member(cur, name.c_str()) ? 0 : cls_setmemberarray(cur, name.c_str());
    cls_h made = CLS_NULL;
    if (const int rc = cls_newmember(cur, name.c_str(), kind == "BOOLEAN" ? "d_boolean" : "d_string", &made))
        return rc;
    // The new property remembers its creator's `rsrcname` as `pname`, the prefix
    // property_withvalue needs to find a control by name.
    const char* rname = cls_getmemberstr(cur, "rsrcname");
    return dlg_setmemberstr(dlg_deref(made), "pname", rname ? rname : "");
}

int dlg_settitle()
{
    const cls_h cur = cls_current();
    const std::string text = next_arg();
    // An object with `dwnd` keeps its title in `label` and shows it on the parent of its window;
    // one with `hwnd` owns the titled window directly. The `dwnd` test comes first and wins if
    // both exist.
    if (cur && cls_member(cur, "dwnd")) {
        const cls_h label = cls_member(cur, "label");
        if (!label)
            return fail("dlg_settitle label not found", 111);
        cls_setstr(dlg_deref(label), text.c_str());
        ctl_info in;
        in.dck = cur;
        ctrlinfo(in, true);
        const pal_hwnd page = cur_window("dwnd");
        const pal_hwnd dialog = page ? pal_getparent(page) : 0;
        if (dialog)
            pal_setwindowtext(dialog, text.c_str());
        return 0;
    }
    if (cur && cls_member(cur, "hwnd")) {
        if (const pal_hwnd h = cur_window("hwnd"))
            pal_setwindowtext(h, text.c_str());
        return 0;
    }
    return fail("dlg_settitle handle for resource not found", 111);
}

int dlg_settabtitle()
{
    const cls_h cur = cls_current();
    if (!cur || !cls_member(cur, "dwnd"))
        return 0;
    const std::string text = next_arg();
    const cls_h title = cls_member(cur, "tabtitle");
    if (!title)
        return fail("dlg_settabtitle tabtitle not found", 111);
    // The title is stored before any window is looked up, so it is kept even when the tab control
    // cannot be reached. Those later failures write a debug line and return 0.
    cls_setstr(dlg_deref(title), text.c_str());
    const pal_hwnd page = cur_window("dwnd");
    const pal_hwnd dialog = page ? pal_getparent(page) : 0;
    // The path to the tab control runs from the page's window to its parent, then through the
    // class handle in the parent's user data to that object's `thwnd`.
    const cls_h dobj = dialog ? static_cast<cls_h>(pal_getwindowlong(dialog, GWL_USERDATA)) : CLS_NULL;
    if (!dobj || !cls_member(dobj, "thwnd"))
        return fail("dlg_settabtitle thwnd key not found", 0);
    const void* b = dlg_memberblob(dobj, "thwnd");
    pal_hwnd tab = 0;
    if (b)
        std::memcpy(&tab, b, sizeof tab);
    if (!tab)
        return fail("dlg_settabtitle thwnd not found", 0);
    const double index = dlg_curdbl("tabindex");
    if (ds_ismissing(index))
        return 0;
    pal_tcitem item;
    // The item is read before it is written so that TCM_SETITEM gets back the fields read here,
    // with only the text replaced.
    pal_sendmessage(tab, TCM_GETITEM, static_cast<pal_wparam>(index), reinterpret_cast<pal_lparam>(&item));
    item.text = text;
    pal_sendmessage(tab, TCM_SETITEM, static_cast<pal_wparam>(index), reinterpret_cast<pal_lparam>(&item));
    return 0;
}

// ---- The tables -----------------------------------------------------------------------------------

constexpr dlg_native kControl[] = {{"postnew", control_postnew}, {"withvalue", control_withvalue}};
constexpr dlg_native kProperty[] = {{"setfalse", property_setfalse},
                                    {"settrue", property_settrue},
                                    {"setstring", property_setstring},
                                    {"withvalue", property_withvalue}};
// The state methods come from the shared dlgc_ routines, which work on `cwnd`, the same member the
// edit methods use.
constexpr dlg_native kEdit[] = {
    {"append", edit_append},     {"disable", dlgc_disable},        {"enable", dlgc_enable},
    {"hide", dlgc_hide},         {"insert", edit_insert},          {"prepend", edit_prepend},
    {"setlabel", edit_setlabel}, {"setposition", ctl_setposition}, {"setvalue", edit_setvalue},
    {"show", dlgc_show},         {"smartinsert", edit_smartinsert}};
constexpr dlg_native kDialog[] = {{"create", dlg_create}, {"settitle", dlg_settitle}, {"settabtitle", dlg_settabtitle}};

}  // namespace

// The lookup for dialog objects has a name of its own because dlgc_install registers it for both
// `d_resource` and `d_dialog`.
cls_native_routine dlg_method(const char* name) { return dlg_findnative(kDialog, name); }

void dlgc_install()
{
    cls_native_register("d_control", [](const char* m) { return dlg_findnative(kControl, m); });
    cls_native_register("d_property", [](const char* m) { return dlg_findnative(kProperty, m); });
    cls_native_register("d_edit", [](const char* m) { return dlg_findnative(kEdit, m); });
    cls_native_register("d_resource", dlg_method);
    cls_native_register("d_dialog", dlg_method);
}

// Called with windows that already exist: it applies the `disabled` and `hidden` members to each
// of them, then tidies the members.
void dlg_applycreatedstate(cls_h control, std::initializer_list<pal_hwnd> windows)
{
    auto is_one = [control](const char* name) {
        const cls_h m = cls_member(control, name);
        return m && cls_getdbl(dlg_deref(m)) == 1;
    };
    const bool disabled = is_one("disabled"), hidden = is_one("hidden");
    for (const pal_hwnd h : windows) {
        if (disabled)
            pal_enablewindow(h, false);
        if (hidden)
            pal_showwindow(h, SW_HIDE);
    }
    // Any value other than 1, a missing one included, is written back as 0, so an existing member
    // ends as exactly 0 or 1. An absent member is not created.
    if (!disabled && cls_member(control, "disabled"))
        dlg_setmemberdbl(control, "disabled", 0);
    if (!hidden && cls_member(control, "hidden"))
        dlg_setmemberdbl(control, "hidden", 0);
}
