// Event actions of dialogs and the routines the control classes share: the
// link record between a control's window and its objects, the one routine
// that runs an action text, the guard against actions that trigger
// themselves, text changes at the caret, list mapping, positions, Enter and
// Esc routing, focus memory, edit-menu states and the numbers of default-value
// texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dlg_private.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"
#include "zanto/core_cmd/setcmd.h"

namespace {

// A text of exactly 151 bytes still runs; handle_message refuses one of 152.
constexpr std::size_t kActionMax = 151;  // the working copy of an action text
// Tells a window to draw its caption active (wparam 1) or inactive (0).
constexpr unsigned WM_NCACTIVATE = 0x0086;

// Goes from an object to its window: the member's blob holds the raw bytes of a pal_hwnd, copied
// out with memcpy. The result is 0 when dlg_memberblob gives no data.
pal_hwnd blob_window(cls_h obj, const char* member)
{
    const void* b = dlg_memberblob(obj, member);
    pal_hwnd h = 0;
    if (b)
        std::memcpy(&h, b, sizeof h);
    return h;
}

// The opposite way to blob_window: a window keeps its object's handle in its user data.
cls_h window_object(pal_hwnd h) { return h ? static_cast<cls_h>(pal_getwindowlong(h, GWL_USERDATA)) : CLS_NULL; }

cls_h follow(cls_h h)
{
    // cls_derefkeys moves the handle on through the pointer, so h itself is the result; a null
    // handle comes back unchanged.
    if (!h)
        return h;
    cls_derefkeys(&h, nullptr, nullptr, nullptr);
    return h;
}

}  // namespace

// ---- The link record ------------------------------------------------------------------------

cls_h ctrlinfo(ctl_info& in, bool quiet)
{
    // Just the empty fields are filled, so values set by the caller win. The order matters, since
    // each step feeds on earlier ones: from hc alone the record grows to cck, hp, dck, hr and then
    // rck, while from cck alone hc must first come from its "cwnd" blob.
    if (!in.cck && in.hc)
        in.cck = window_object(in.hc);
    if (!in.hc && in.cck)
        in.hc = blob_window(in.cck, "cwnd");
    if (!in.hp && in.hc)
        in.hp = pal_getparent(in.hc);
    if (!in.dck && in.hp)
        in.dck = window_object(in.hp);
    if (!in.hr && in.hp)
        in.hr = pal_getparent(in.hp);
    if (!in.rck && in.hr)
        in.rck = window_object(in.hr);
    if (!in.hr && in.rck)
        in.hr = blob_window(in.rck, "hwnd");
    if (!in.rck && in.dck) {
        // A built page holds its dialog's handle in a 4-byte blob.
        cls_h m = cls_member(in.dck, "resource");
        std::uint32_t size = 0;
        int type = 0;
        const void* b = m ? cls_derefkeys(&m, &type, &size, nullptr) : nullptr;
        // build_page stores the handle's own bytes, so the blob's content is the answer. Another
        // kind of member is taken as a reference and followed; a missing one ends as the null
        // handle.
        if (b && type == CLS_BLOB && size >= sizeof(cls_h))
            std::memcpy(&in.rck, b, sizeof in.rck);
        else
            in.rck = follow(m);
    }
    if (!in.hp && in.dck)
        in.hp = blob_window(in.dck, "dwnd");
    if (!in.type && in.cck)
        in.type = dlg_ctltype(in.cck);
    if (!in.id && in.hc)
        in.id = pal_getdlgctrlid(in.hc);
    // The type and id are not part of this check. A quiet caller gets no message, so it must test
    // the fields it needs, as dlg_enteresc does with hr and rck.
    if (!quiet && (!in.cck || !in.dck || !in.rck || !in.hc || !in.hp || !in.hr)) {
        char line[160];
        std::snprintf(line, sizeof line, "cck=%x dck=%x rck=%x hc=%x hp=%x hr=%x", in.cck, in.dck, in.rck, in.hc, in.hp,
                      in.hr);
        return static_cast<cls_h>(win_msgbox(0, "ctrlinfo couldn't fully resolve!!", line));
    }
    return in.cck;
}

// ---- Running action texts ---------------------------------------------------------------------

namespace {

// Evaluates a member reference or member-program call with obj as the
// current object; the toolbar goes back to idle when no command was running.
bool eval_action(const char* text, cls_h obj)
{
    if (!obj)
        return false;
    // Leading dots and blanks go, because the rest is evaluated relative to obj: " .main.x"
    // becomes "main.x".
    while (*text == '.' || *text == ' ')
        ++text;
    // The evaluated code may change the busy flag, so the state before the call is put back, also
    // after an error.
    const bool busy = interp_state.busy;
    const int rc = cls_evalin(text, obj);
    interp_state.busy = busy;
    if (!busy)
        win_tbidle();
    return rc == 0;
}

// Ties the depth count to a scope, so leaving run_script by any path lowers it again. Copying is
// barred because a copy would lower the count a second time.
struct nest_raise {
    nest_raise() { ++dlgprog_nest; }
    ~nest_raise() { --dlgprog_nest; }
    nest_raise(const nest_raise&) = delete;
    nest_raise& operator=(const nest_raise&) = delete;
};

bool run_script(const ctl_info& info)
{
    // Stops a script that reaches itself through its own lines. Counting from 0, eleven nested
    // scripts run and the twelfth is refused.
    if (dlgprog_nest >= 11)
        return false;
    const std::string name = tok_next(tok_delims_std);
    // The script is an array member of the dialog's resource object, put there by build_blocks.
    // Nothing may follow its name in the action text.
    const cls_h script = info.rck && !name.empty() ? dlg_deref(cls_member(info.rck, name.c_str())) : CLS_NULL;
    if (!script || *tok_peek_nonblank() != '\0')
        return false;
    // The lines are copied first: an action may change the script.
    std::vector<std::string> lines;
    // cls_arrmaxindex gives the last index, not a count, hence the <=. An element without a string
    // becomes an empty line, which handle_message skips.
    for (int i = 0, n = cls_arrmaxindex(script); i <= n; ++i) {
        const cls_h el = cls_arrelem(script, i);
        const char* s = el ? cls_getstr(el) : nullptr;
        lines.emplace_back(s ? s : "");
    }
    nest_raise nest;
    // The result of a line is ignored, so a failing line does not stop those after it, and the
    // script counts as run.
    for (const std::string& line : lines)
        handle_message(info, line.c_str());
    return true;
}

}  // namespace

// Runs one action text by its first word. "action" evaluates against the control and "gaction"
// against the dialog; "script" comes back here once per line. The result tells whether the action
// succeeded, and false also stands for an empty, null or overlong text.
bool handle_message(const ctl_info& info, const char* text)
{
    if (!text)
        return false;
    while (*text == ' ')
        ++text;
    if (!*text)
        return false;
    if (std::strlen(text) > kActionMax) {
        // The working copy holds no more; a cut text would be another action.
        dlg_debug(std::string("action text too long: ") + text);
        return false;
    }
    // The action runs from this copy, so the caller's string may change or vanish while it runs.
    const std::string copy = text;
    dlg_trace("handle_message { : " + copy);
    bool result = false;
    {
        // Actions can run in the middle of other parsing, for instance a script line within a
        // script, so the token state is kept and put back when this block ends.
        tok_stateguard tokens;
        tok_begin(copy.c_str());
        const std::string word = tok_next(tok_delims_std);
        // A lone dot is a placeholder: nothing runs and the result is false.
        if (word == ".") {
            result = false;
        } else if (word == "action") {
            result = eval_action(tok_rest(), info.cck);
        } else if (word == "gaction") {
            result = eval_action(tok_rest(), info.rck);
        } else if (word == "script") {
            result = run_script(info);
        } else if (word == "view") {
            const std::string topic = dlg_trim(tok_rest());
            result = dlg_hooks.help && dlg_hooks.help(topic.c_str()) == 0;
        } else if (word == "program") {
            result = dlg_runprogram(info);
        } else {
            // The whole copy is passed, not tok_rest, because the word already read is the start
            // of the expression.
            result = eval_action(copy.c_str(), info.rck);
        }
    }
    dlg_trace("} end handle_message");
    return result;
}

bool dlg_msgguard(const ctl_info& info, const char* text, const char* label)
{
    // A control without a "msgcount" member runs its actions without a limit on nesting.
    if (!info.cck || !cls_member(info.cck, "msgcount"))
        return handle_message(info, text);
    const double now = cls_getdbl(cls_member(info.cck, "msgcount"));
    // msgcount starts as missing: no action of the control is running.
    const double c = (ds_ismissing(now) ? 0 : now) + 1;
    // The first action counts 1 and one it sets off on the same control counts 2; a third level
    // would be 3 and is dropped. It returns true, so the caller sees the dropped action as
    // handled.
    if (c > 2) {
        dlg_debug(std::string("possible endless loop prevented in ") + label);
        return true;
    }
    cls_setdbl(cls_member(info.cck, "msgcount"), c);
    const bool result = handle_message(info, text);
    // The action may have dropped the member or the control.
    if (const cls_h m = cls_member(info.cck, "msgcount")) {
        const double v = cls_getdbl(m);
        const double left = ds_ismissing(v) ? 0 : v - 1;
        cls_setdbl(m, left > 0 ? left : 0);
    }
    return result;
}

// ---- Text routines ----------------------------------------------------------------------------

namespace {

enum class text_op { set, append, prepend, insert, smart };

// Shared body of the five text actions. It joins the next token with the current object's "value"
// member, stores the result and then updates the window, if there is one. A negative max means no
// length limit; a missing object or member gives 111.
int text_routine(pal_hwnd window, int max, text_op op)
{
    // The argument may be longer than a token of the command language (an
    // expression field holds 2064 characters).
    std::string arg(static_cast<std::size_t>(std::max(max, tok_bufsize)) + 2, '\0');
    const char* tk = tok_next_grouped(arg.data(), arg.size(), tok_delims_std, false);
    // The token can still carry its opening quote, which is not part of the text.
    if (*tk == '"')
        ++tk;
    std::string t = tk;
    const cls_h cur = cls_current();
    const cls_h m = cur ? cls_member(cur, "value") : CLS_NULL;
    if (!m)
        return 111;
    const char* vs = cls_getstr(m);
    if (!vs)
        return err_msg(4010);
    const std::string v = vs;
    const std::size_t cap = max < 0 ? std::string::npos : static_cast<std::size_t>(max);
    std::string result;
    switch (op) {
    case text_op::set: result = t.substr(0, cap); break;
    // Here the old value is kept whole and the new text is cut: "abcdef" with "xyz" and a limit of
    // 8 gives "abcdefxy".
    case text_op::append: result = v + t.substr(0, v.size() < cap ? cap - v.size() : 0); break;
    case text_op::prepend:
        // The other way round from append: the new text has priority and the end of the old value
        // is lost. "xyz" before "abcdef" with a limit of 8 gives "xyzabcde".
        result = t.substr(0, cap);
        result += v.substr(0, result.size() < cap ? cap - result.size() : 0);
        break;
    case text_op::insert:
    case text_op::smart: {
        const long len = static_cast<long>(v.size());
        // Without a window there is no caret, so the text goes to the end of the value.
        long s = len, e = len;
        if (window) {
            const double ds = dlg_memberdbl(cur, "iStart"), de = dlg_memberdbl(cur, "iEnd");
            s = ds_ismissing(ds) ? -1 : static_cast<long>(ds);
            e = ds_ismissing(de) ? -1 : static_cast<long>(de);
            if (s >= 0 && s < len && e >= 0 && e < len) {
                // both usable
            } else if ((s < 0 || s > len) && len > 0) {
                s = e = len - 1;
            } else if ((e < 0 || e > len) && len > 0) {
                e = len - 1;
            }
            if (len == 0)
                s = e = 0;
            // Keeps 0 <= s <= e <= len, which the substr calls and the index v[s - 1] below rely
            // on. A reversed range such as 4 to 2 becomes the bare caret 4 to 4.
            s = std::clamp(s, 0L, len);
            e = std::clamp(e, s, len);
        }
        if (op == text_op::smart) {
            std::string tp;
            // A blank is added on a side where neither the text nor its neighbour in the value has
            // one. With value "ab", caret 1 and text "x", the inserted piece is " x " and the
            // result is "a x b".
            const bool lead = !t.empty() ? t[0] != ' ' : true;
            const bool trail = !t.empty() ? t.back() != ' ' : true;
            if (lead && s > 0 && v[static_cast<std::size_t>(s - 1)] != ' ')
                tp += ' ';
            tp += t.substr(0, cap == std::string::npos ? cap : (cap > 0 ? cap - 1 : 0));
            if (trail && e < len && v[static_cast<std::size_t>(e)] != ' ')
                tp += ' ';
            t = tp;
        }
        // The characters from s up to but not including e are replaced: "hello" with s 1, e 3 and
        // text "XY" gives "hXYlo".
        if (s == len)
            result = v + t;
        else
            result = v.substr(0, static_cast<std::size_t>(s)) + t + v.substr(static_cast<std::size_t>(e));
        if (result.size() > cap)
            result.resize(cap);
        const double tl = static_cast<double>(t.size());
        dlg_setmemberdbl(cur, "iStart", static_cast<double>(s) + tl);
        dlg_setmemberdbl(cur, "iEnd", static_cast<double>(e) + tl);
        break;
    }
    }
    // The member is stored before the window is touched, so after a failed store the window still
    // shows the old text.
    if (int rc = cls_setstr(m, result.c_str()))
        return rc == 950 ? err_msg(909) : err_msg(rc);
    if (window) {
        // The flag must be up before the call, since the change may be reported while
        // pal_setwindowtext is still running.
        dlg_changefromprogram = true;
        pal_setwindowtext(window, result.c_str());
    }
    return 0;
}

}  // namespace

int ctl_setvaluetext(pal_hwnd window, int max) { return text_routine(window, max, text_op::set); }
int ctl_appendtext(pal_hwnd window, int max) { return text_routine(window, max, text_op::append); }
int ctl_prependtext(pal_hwnd window, int max) { return text_routine(window, max, text_op::prepend); }
int ctl_inserttext(pal_hwnd window, int max) { return text_routine(window, max, text_op::insert); }
int ctl_smartinserttext(pal_hwnd window, int max) { return text_routine(window, max, text_op::smart); }

// ---- Lists ----------------------------------------------------------------------------------

namespace {

// The list named by the control's member ("contents" or "values"), an
// array of the resource object; the null handle when there is none.
cls_h control_list(const ctl_info& info, const char* member)
{
    // Works on a copy, so the caller's record stays as it was even when the missing links have to
    // be resolved.
    ctl_info in = info;
    if (!in.rck)
        ctrlinfo(in, true);
    const char* name = in.cck ? cls_getmemberstr(in.cck, member) : nullptr;
    if (!name || !*name || !in.rck)
        return CLS_NULL;
    // The control's member holds just the name of a list; the array itself is a member of the
    // resource object, where several controls can share it.
    const cls_h list = dlg_deref(cls_member(in.rck, name));
    return dlg_typeof(list) == CLS_ARRAY ? list : CLS_NULL;
}

const char* element_text(cls_h list, int i)
{
    const cls_h el = list ? cls_arrelem(list, i) : CLS_NULL;
    return el ? cls_getstr(el) : nullptr;
}

// Compares whole texts, case included, and the first of equal entries wins. Returns -1 for no
// match and for a null list.
int find_text(cls_h list, const std::string& text)
{
    for (int i = 0, n = list ? cls_arrmaxindex(list) : -1; i <= n; ++i) {
        const char* s = element_text(list, i);
        if (s && text == s)
            return i;
    }
    return -1;
}

}  // namespace

cls_h dlg_controllist(const ctl_info& info, const char* member) { return control_list(info, member); }

void ctl_contents2value(const ctl_info& info, std::string& text)
{
    // The two lists are matched by index: with contents "Red", "Blue" and values "1", "2", "Blue"
    // becomes "2". A text that is not in the contents, or has no value at its index, stays as it
    // is.
    const int i = find_text(control_list(info, "contents"), text);
    if (i < 0)
        return;
    if (const char* v = element_text(control_list(info, "values"), i))
        text = v;
}

int ctl_value2contents(const ctl_info& info, std::string& text)
{
    const cls_h shown = control_list(info, "contents");
    const int i = find_text(control_list(info, "values"), text);
    // The two lists may differ in length, so the index found in the values must also exist in the
    // shown list.
    if (i >= 0 && shown && i <= cls_arrmaxindex(shown)) {
        if (const char* s = element_text(shown, i))
            text = s;
        return i;
    }
    // No usable match among the values: the text may itself be a shown entry, so it is looked up
    // there and left unchanged. -1 means it is in neither place.
    return find_text(shown, text);
}

int index2value(const ctl_info& info, int index, std::string& out, bool shown)
{
    if (index < 0) {
        dlg_debug("index2value failed; index <0");
        return 1;
    }
    cls_h list = shown ? control_list(info, "contents") : control_list(info, "values");
    // A control without a values list uses its shown texts as values. On failure the result is 1
    // and out is not touched.
    if (!shown && !list)
        list = control_list(info, "contents");
    const char* s = element_text(list, index);
    if (!s)
        return 1;
    out = s;
    return 0;
}

// Length is counted in bytes, and among entries of equal length the first is kept. A window
// without a contents list gives an empty string.
std::string ctl_longestitem(pal_hwnd window)
{
    ctl_info in;
    in.hc = window;
    ctrlinfo(in, true);
    const cls_h list = control_list(in, "contents");
    std::string best;
    for (int i = 0, n = list ? cls_arrmaxindex(list) : -1; i <= n; ++i)
        if (const char* s = element_text(list, i))
            if (std::strlen(s) > best.size())
                best = s;
    return best;
}

// ---- Positions ------------------------------------------------------------------------------

pal_rect ctl_getrect(pal_hwnd window)
{
    pal_rect r = pal_getwindowrect(window);
    if (const pal_hwnd parent = pal_getparent(window)) {
        // pal_getwindowrect gives screen coordinates, while a child window is moved in its
        // parent's client coordinates, so both corners are converted. A window without a parent
        // keeps screen coordinates.
        const pal_point a = pal_screentoclient(parent, pal_point{r.left, r.top});
        const pal_point b = pal_screentoclient(parent, pal_point{r.right, r.bottom});
        r = pal_rect{a.x, a.y, b.x, b.y};
    }
    return r;
}

pal_point ctl_textextent(pal_hwnd, const std::string& text)
{
    // The default GUI font is measured with pal's fixed cell.
    return pal_point{static_cast<int>(text.size()) * pal_cellwidth(), pal_cellheight()};
}

int ctl_parsepos(dlg_pos& pos)
{
    std::int32_t* fields[4] = {&pos.x, &pos.y, &pos.w, &pos.h};
    // Values are collected here first, so pos stays unchanged when a later word is bad.
    std::int32_t got[4] = {pos.x, pos.y, pos.w, pos.h};
    int n = 0;
    for (; n < 4; ++n) {
        const std::string w = tok_next(tok_delims_blank);
        if (w.empty())
            break;
        // A dot keeps the present value: "10 . 80 20" on 5, 6, 70, 15 gives 10, 6, 80, 20.
        if (w == ".")
            continue;
        int v = 0;
        if (lex_atoi(w.c_str(), &v) != 0)
            return 198;
        got[n] = v;
    }
    // Either x and y alone or all four values are accepted; with two words the width and height
    // stay as they were.
    if (n < 2 || n == 3)
        return 198;
    if (int rc = set_endofcmd(false))
        return rc;
    for (int i = 0; i < n; ++i)
        *fields[i] = got[i];
    return 0;
}

void ctl_move(pal_hwnd window, int x, int y, int w, int h)
{
    const pal_hwnd parent = pal_getparent(window);
    // Taken before the move, because the parent has to repaint the area that is uncovered as well
    // as the one newly covered.
    const pal_rect old = ctl_getrect(window);
    pal_movewindow(window, x, y, w, h, true);
    if (parent) {
        const pal_rect now = ctl_getrect(window);
        pal_invalidaterect(parent, &old, true);
        pal_invalidaterect(parent, &now, true);
    }
}

int ctl_setposition()
{
    const cls_h cur = cls_current();
    const cls_h m = cur ? cls_member(cur, "pos") : CLS_NULL;
    if (!m) {
        dlg_debug("ctl_setposition pos key not found");
        return 111;
    }
    std::uint32_t size = 0;
    int type = 0;
    // cls_derefkeys may move the handle it is given, so it works on a copy and m still names the
    // member for cls_setblob.
    cls_h h = m;
    const void* data = cls_derefkeys(&h, &type, &size, nullptr);
    if (!data || type != CLS_BLOB || size < sizeof(dlg_pos)) {
        dlg_debug("ctl_setposition pos not found");
        return 111;
    }
    dlg_pos pos;
    std::memcpy(&pos, data, sizeof pos);
    if (int rc = ctl_parsepos(pos))
        return rc;
    // The record is written before the window moves, so an error leaves the window in place. A
    // control that has no window yet just gets the new record.
    if (int rc = cls_setblob(m, &pos, sizeof pos))
        return err_msg(rc);
    if (const pal_hwnd w = blob_window(cur, "cwnd"))
        ctl_move(w, pos.x, pos.y, pos.w, pos.h);
    return 0;
}

// ---- Keyboard and focus ----------------------------------------------------------------------

void dlg_ncdeactivate(pal_hwnd window, pal_hwnd newfocus)
{
    ctl_info in;
    in.hc = window;
    ctrlinfo(in, true);
    if (!in.hr)
        return;
    pal_hwnd h = newfocus;
    // Climbs from the newly focused window through up to three parents. Meeting this dialog's
    // window means that the focus stays inside it and the caption must remain active.
    for (int level = 0; level < 3 && h; ++level) {
        h = pal_getparent(h);
        if (h == in.hr)
            return;
    }
    pal_sendmessage(in.hr, WM_NCACTIVATE, 0, 0);
}

bool dlg_enteresc(pal_hwnd control, pal_hwnd dialogwindow, int key)
{
    if (key != 13 && key != 27)
        return false;
    ctl_info in;
    in.hc = control;
    if (dialogwindow) {
        // Set before ctrlinfo, which keeps fields that are already filled, so the caller's dialog
        // takes precedence over the one found through the control.
        in.hr = dialogwindow;
        in.rck = window_object(dialogwindow);
    }
    ctrlinfo(in, true);
    if (!in.hr || !in.rck)
        return false;
    // The high bit of the key state means that the key is down now.
    const bool shift = (pal_getkeystate(VK_SHIFT) & 0x8000) != 0;
    const char* member = key == 27 ? "btncancel" : shift ? "btnsubmit" : "btnok";
    const int id = key == 27 ? 98 : shift ? 99 : 97;
    // The resource stores the name of the button, not its handle; the name leads to the button
    // object and its "cwnd" blob to the window. Without such a button the key is reported as not
    // handled.
    const char* name = cls_getmemberstr(in.rck, member);
    const cls_h button = name && *name ? cls_member(in.rck, name) : CLS_NULL;
    const pal_hwnd bw = button ? blob_window(button, "cwnd") : 0;
    if (!bw)
        return false;
    // Sends what a click on the button would send: the id in the low word, notification code 0 and
    // the button's window.
    pal_sendmessage(in.hr, WM_COMMAND, pal_makewparam(static_cast<unsigned>(id), 0), static_cast<pal_lparam>(bw));
    return true;
}

// Returns 1 when the dialog was brought forward, 0 when it was already on top or no dialog window
// was found.
int dlg_raiseowner(pal_hwnd window)
{
    ctl_info in;
    in.hc = window;
    ctrlinfo(in, true);
    if (!in.hr)
        return 0;
    if (pal_gettopwindow(pal_getparent(in.hr)) == in.hr)
        return 0;
    win_focus(in.hr);
    return 1;
}

void dlg_rememberfocus(pal_hwnd window)
{
    ctl_info in;
    in.hc = window;
    ctrlinfo(in, true);
    if (!in.dck)
        return;
    // The handle is kept on the page object, so pages do not overwrite each other's last focus.
    // The first call creates the member and later ones replace its blob.
    if (const cls_h m = cls_member(in.dck, "lastfocused"))
        cls_setblob(m, &window, sizeof window);
    else
        cls_setmemberblob(in.dck, "lastfocused", &window, sizeof window);
}

void dlg_editmenu(pal_hwnd field, pal_hmenu menu)
{
    if (!menu || menu != wmenu_state.edit)
        return;
    long start = 0, end = 0;
    pal_sendmessage(field, EM_GETSEL, reinterpret_cast<pal_wparam>(&start), reinterpret_cast<pal_lparam>(&end));
    // Item 146 needs a selection that is not empty, item 147 needs text on the clipboard.
    pal_enablemenuitem(menu, 146, MF_BYCOMMAND | (end > start ? MF_ENABLED : MF_GRAYED));
    pal_enablemenuitem(menu, 147,
                       MF_BYCOMMAND | (pal_isclipboardformatavailable(PAL_CF_TEXT) ? MF_ENABLED : MF_GRAYED));
}

// ---- Default-value texts ---------------------------------------------------------------------

double dlg_valuespec(const char* text, std::string& indication)
{
    // Accepts a result such as "e(N)", "global name", "literal 5" or a bare number. It returns the
    // value, or missing, and puts the text that describes its source into indication.
    indication.clear();
    const std::string spec = text ? text : "";
    if (spec.empty())
        return DS_MISSING;
    tok_stateguard tokens;
    if (spec.size() >= 2 && spec[1] == '(') {
        // The name starts after the bracket, so "r(mean)" gives "mean"; without a closing bracket
        // the rest of the text is the name. The indication is set even if no value is found.
        const std::size_t close = spec.find(')', 2);
        const std::string name = spec.substr(2, close == std::string::npos ? std::string::npos : close - 2);
        if (!name.empty())
            indication = name;
        double v = DS_MISSING;
        std::string t;
        switch (spec[0]) {
        case 'c':
            if (expr_svc_cval(name.c_str(), &t, &v) != 1)
                v = DS_MISSING;
            break;
        case 'e':
        case 'r':
        case 's': {
            const int cls = spec[0] == 'r' ? 3 : spec[0] == 'e' ? 5 : 6;
            // A return other than 15 is treated as no numeric result and gives missing.
            if (expr_svc_result(cls, name.c_str(), &v, &t) != 15)
                v = DS_MISSING;
            break;
        }
        default: break;
        }
        return v;
    }
    tok_begin(spec.c_str());
    std::string word = tok_next(tok_delims_blank);
    double v = DS_MISSING;
    if (word == "global") {
        const std::string name = tok_next(tok_delims_std);
        const char* g = name.empty() ? nullptr : mac_find(name.c_str());
        std::string macro = g ? g : "";
        if (macro.size() > 5399)
            macro.resize(5399);
        // The trimmed macro is converted, but the indication keeps its blanks. A macro that is not
        // a number leaves the indication empty.
        if (lex_atod(dlg_trim(macro).c_str(), &v, true) == 0)
            indication = macro;
        else
            v = DS_MISSING;
        return v;
    }
    // The word is optional: "literal 5" and "5" both give 5.
    if (word == "literal")
        word = tok_next(tok_delims_blank);
    if (!word.empty() && lex_atod(word.c_str(), &v, true) == 0)
        indication = word;
    else
        v = DS_MISSING;
    return v;
}
