// The expression builder of a `d_exp` control: a window owned by the
// dialog, modal to the application (the main window is disabled while its
// own message loop runs), in which an expression is composed from a keypad
// and a catalogue of functions and operators.  OK copies the expression into
// the control's field, whose change handling then updates the control;
// Cancel discards it.  Only one builder is open at a time.
//
// Text goes in at the caret through the edit control itself, so whatever
// the user's expression holds is kept as it is.
#include <cstdint>
#include <cstring>
#include <string>

#include "dlg_expbuilder.h"
#include "dlg_file.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"

namespace {

// Runs a modal window for composing an expression and writes the result into the text field of the
// calling control. exp_dialog finds that field, points g_open at a state on its own stack, creates
// the windows and enters run_loop, which dispatches messages until g_running turns false.
// builder_proc routes notifications: a category refills the entry list, an entry shows its help or
// is inserted, and a button goes to press. OK sets the target's text; each way of closing merely
// ends the loop, after which exp_dialog destroys the window and restores the focus and variable
// target.
constexpr const char* kClass = "expdlgclass";
constexpr int kWidth = 400, kHeight = 312;
constexpr std::size_t kTextMax = 2063;
// The help field lets the builder's face show through (pal draws no
// difference; the view may).
constexpr unsigned kExTransparent = 0x00000020u;
// These stay clear of the keypad, whose identifiers run in steps of four from 10001 to 10057 for
// the left block and from 10026 to 10070 for the operators.
constexpr int ID_FIELD = 11013, ID_CATEGORIES = 10018, ID_ENTRIES = 11025, ID_HELP = 11038, ID_OK = 10019,
              ID_CANCEL = 10020;

// The builder while it is open: its windows and the field it fills.
struct builder_state {
    pal_hwnd window = 0, field = 0, categories = 0, entries = 0, help = 0, label = 0;
    pal_hwnd target = 0;       // the d_exp control's text field
    cls_h control = CLS_NULL;  // the d_exp control
};
// Points at the local state of the running exp_dialog and is null otherwise. It doubles as the
// guard against a second builder, and the helpers below dereference it without a test, so they may
// run only while it is set.
builder_state* g_open = nullptr;
// The loop condition of run_loop; clearing it is how the handlers close the builder, and none of
// them destroys the window itself.
bool g_running = false;

// One keypad button: its face, which is also the text that press inserts apart from two special
// cases, and its place in the client area.
struct key {
    const char* label;
    int x, y, w, h;
};
// The left block in the order of its identifiers 10001 + 4n; place 9 is empty.
constexpr key kDigits[] = {{"7", 268, 96, 21, 24},  {"8", 292, 96, 21, 24},   {"9", 316, 96, 21, 24},
                           {"4", 268, 123, 21, 24}, {"5", 292, 123, 21, 24},  {"6", 316, 123, 21, 24},
                           {"1", 268, 150, 21, 24}, {"2", 292, 150, 21, 24},  {"3", 316, 150, 21, 24},
                           {nullptr, 0, 0, 0, 0},   {"0", 268, 177, 45, 24},  {".", 316, 177, 21, 24},
                           {"|", 268, 204, 21, 24}, {"&&", 292, 204, 21, 24}, {"!", 316, 204, 21, 24}};
// The operators, identifiers 10026 + 4n.
constexpr key kOperators[] = {{"/", 342, 96, 21, 20},   {"==", 365, 96, 21, 20},   {"*", 342, 118, 21, 20},
                              {">", 365, 118, 21, 20},  {"-", 342, 140, 21, 20},   {"<", 365, 140, 21, 20},
                              {"+", 342, 162, 21, 20},  {">=", 365, 162, 21, 20},  {"^", 342, 184, 21, 20},
                              {"<=", 365, 184, 21, 20}, {"( )", 342, 206, 21, 22}, {"!=", 365, 206, 21, 22}};

// The catalogue is one flat array: a row with a name but no syntax opens a category, the rows
// after it are its entries, and a wholly empty row ends the array.
bool is_category(const exp_row& r) { return r.name[0] && !r.syntax[0]; }
bool is_end(const exp_row& r) { return !r.name[0] && !r.syntax[0] && !r.description[0]; }

// The catalogue row of a category's first entry, by the category's name.
const exp_row* entries_of(const std::string& category)
{
    for (const exp_row* r = exp_catalogue; !is_end(*r); ++r)
        if (is_category(*r) && category == r->name)
            return r + 1;
    return nullptr;
}

// The text of a list row. An index below zero, which is what LB_GETCURSEL gives without a
// selection, yields an empty string.
std::string list_text(pal_hwnd list, long index)
{
    std::string s;
    if (index >= 0)
        pal_sendmessage(list, LB_GETTEXT, static_cast<pal_wparam>(index), reinterpret_cast<pal_lparam>(&s));
    return s;
}

// A window's text cut to kTextMax characters; used for the expression, the target field and the
// button faces alike.
std::string field_text(pal_hwnd h)
{
    std::string s = pal_getwindowtext(h);
    if (s.size() > kTextMax)
        s.resize(kTextMax);
    return s;
}

// Replaces the expression field's selection with text; the start of the
// inserted text.
long insert_text(const std::string& text)
{
    // The start of the selection is read first because the replacement removes the selection, and
    // the new text begins exactly there. With characters 3 to 5 selected, the result is 3.
    long start = 0, end = 0;
    pal_sendmessage(g_open->field, EM_GETSEL, reinterpret_cast<pal_wparam>(&start), reinterpret_cast<pal_lparam>(&end));
    pal_sendmessage(g_open->field, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(text.c_str()));
    return start;
}

// Shows syntax and description of the selected entry, then returns the focus to the expression so
// that typing can go on after a click in a list.
void show_help()
{
    const builder_state& b = *g_open;
    const std::string category =
        list_text(b.categories, static_cast<long>(pal_sendmessage(b.categories, LB_GETCURSEL)));
    const exp_row* first = entries_of(category);
    // The entry list is filled in catalogue order and has no sort style, so the row number is also
    // the offset from the category's first entry. Sorting the list would break this here and in
    // insert_entry.
    const long k = static_cast<long>(pal_sendmessage(b.entries, LB_GETCURSEL));
    if (first && k >= 0) {
        const exp_row& e = first[k];
        pal_setwindowtext(b.help, (std::string(e.syntax) + ":  " + e.description).c_str());
    }
    pal_setfocus(b.field);
}

// Refills the entry list for the selected category, stopping at the next category row or the end
// row, then selects the first entry and shows its help.
void list_entries()
{
    const builder_state& b = *g_open;
    pal_sendmessage(b.entries, LB_RESETCONTENT);
    const std::string category =
        list_text(b.categories, static_cast<long>(pal_sendmessage(b.categories, LB_GETCURSEL)));
    pal_setwindowtext(b.label, ("Category:  " + category).c_str());
    if (const exp_row* r = entries_of(category))
        for (; !is_end(*r) && !is_category(*r); ++r)
            pal_sendmessage(b.entries, LB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(r->name));
    pal_sendmessage(b.entries, LB_SETCURSEL, 0);
    show_help();
}

// The list's user data remembers the category shown last. Clicking the same category again
// therefore leaves the entry list and its selection alone.
void category_changed()
{
    const pal_hwnd list = g_open->categories;
    const auto sel = pal_sendmessage(list, LB_GETCURSEL);
    if (sel < 0 || sel == pal_getwindowlong(list, GWL_USERDATA))
        return;
    pal_setwindowlong(list, GWL_USERDATA, sel);
    list_entries();
}

// A double click on an entry: its syntax with a blank on each side at the
// caret, the first argument selected so that typing replaces it.
void insert_entry()
{
    const builder_state& b = *g_open;
    const std::string category =
        list_text(b.categories, static_cast<long>(pal_sendmessage(b.categories, LB_GETCURSEL)));
    const exp_row* first = entries_of(category);
    const long k = static_cast<long>(pal_sendmessage(b.entries, LB_GETCURSEL));
    if (!first || k < 0)
        return;
    // For " f(a,b) " the parenthesis is at 2 and the comma at 4, so the selection runs from start
    // + 3 to start + 4 and covers "a". Without a comma the closing parenthesis bounds the
    // argument.
    const std::string text = " " + std::string(first[k].syntax) + " ";
    const long start = insert_text(text);
    long from = -1, to = -1;
    // This entry is already complete. The search would stop at the inner closing parenthesis and
    // select "uniform(", so the caret is put behind the text instead.
    if (text != " invnorm(uniform()) ") {
        const std::size_t open = text.find('(');
        std::size_t close = open == std::string::npos ? open : text.find(',', open + 1);
        if (open != std::string::npos && close == std::string::npos)
            close = text.find(')', open + 1);
        if (open != std::string::npos && close != std::string::npos && close > open + 1) {
            from = start + static_cast<long>(open) + 1;
            to = start + static_cast<long>(close);
        }
    }
    // Reached without parentheses, with empty ones, or for the exception above: nothing is
    // selected and the caret lands after the trailing blank.
    if (from < 0)
        from = to = start + static_cast<long>(text.size());
    pal_sendmessage(b.field, EM_SETSEL, static_cast<pal_wparam>(from), to);
    pal_setfocus(b.field);
}

// Handles every button click. OK and Cancel end the loop; any other button inserts its face at the
// caret and gives the focus back to the expression.
void press(pal_hwnd button, int id)
{
    builder_state& b = *g_open;
    if (id == ID_OK) {
        // The field is one line: the lines of the expression are joined.
        std::string text = field_text(b.field);
        for (std::size_t i = 0; (i = text.find("\r\n", i)) != std::string::npos;)
            text.replace(i, 2, " ");
        // The target's window may have gone while the builder was open, so it is tested again
        // before the text is written.
        if (b.target && pal_iswindow(b.target))
            pal_setwindowtext(b.target, text.c_str());
        g_running = false;
        return;
    }
    if (id == ID_CANCEL) {
        g_running = false;
        return;
    }
    const std::string label = field_text(button);
    // The button face doubles the ampersand because a single one would mark a shortcut letter; the
    // expression gets just one.
    if (label == "&&") {
        insert_text("&");
    } else if (label == "( )") {
        // The blank between the parentheses is selected, so the next character typed replaces it.
        // Inserted at 10, the selection is 11 to 12.
        const long start = insert_text("( )");
        pal_sendmessage(b.field, EM_SETSEL, static_cast<pal_wparam>(start + 1), start + 2);
    } else {
        insert_text(label);
    }
    pal_setfocus(b.field);
}

// Installed over the expression field's own procedure, which is kept in the property "wndproc" and
// receives whatever is not consumed here.
pal_lresult field_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const auto old = reinterpret_cast<pal_wndproc>(pal_getprop(h, "wndproc"));
    switch (msg) {
    case WM_SETFOCUS:
        // Gaining the focus names this field and its control to dlg_exptarget; exp_dialog saves
        // the previous variable target beforehand and puts it back afterwards.
        if (g_open)
            dlg_exptarget(h, g_open->control);
        break;
    case WM_INITMENUPOPUP: dlg_editmenu(h, static_cast<pal_hmenu>(wp)); return 0;
    case WM_DESTROY: {
        // The old procedure sees WM_DESTROY first, and the property goes only after that.
        const pal_lresult r = old ? pal_callwindowproc(old, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp);
        pal_removeprop(h, "wndproc");
        return r;
    }
    default: break;
    }
    return old ? pal_callwindowproc(old, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp);
}

pal_lresult builder_proc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_NCLBUTTONDOWN: pal_setfocus(h); break;
    case WM_LBUTTONDOWN: win_focus(h); return 0;
    case WM_COMMAND: {
        // Notifications can arrive after g_open is cleared, as the window is destroyed after that
        // point; the handlers below would then dereference null.
        if (!g_open)
            return 0;
        const int id = static_cast<int>(pal_loword(wp));
        const unsigned code = pal_hiword(wp);
        if (id == ID_CATEGORIES) {
            if (code == LBN_SELCHANGE)
                category_changed();
        } else if (id == ID_ENTRIES) {
            if (code == LBN_SELCHANGE)
                show_help();
            else if (code == LBN_DBLCLK)
                insert_entry();
        } else if (code == BN_CLICKED && lp) {
            // press reads the button's face from its handle, so a command that carries no window
            // handle in lp is ignored.
            press(static_cast<pal_hwnd>(lp), id);
        }
        return 0;
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are used by the system and must be masked off
        // before comparing.
        if ((wp & 0xFFF0u) == SC_CLOSE) {
            g_running = false;
            return 0;
        }
        break;
    // Returning 0 for WM_CLOSE keeps the default handling from destroying the window; the loop
    // ends and exp_dialog does the destroying.
    case WM_CLOSE:
    case WM_DESTROY: g_running = false; return 0;
    default: break;
    }
    return pal_defwindowproc(h, msg, wp, lp);
}

void register_class()
{
    pal_wndclass wc;
    wc.name = kClass;
    wc.proc = builder_proc;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.extra = 4;
    wc.icon = "IDI_APPLICATION";
    wc.cursor = "IDC_ARROW";
    // A system colour used as a class background is given as its index plus one.
    wc.background = COLOR_BTNFACE + 1;
    pal_registerclass(wc);  // a class registered before stays
}

// One axis of the builder's place on the main window: the share of the
// main window's size from its edge.  A main window too small for the share
// gets the builder centred on it.
int place(int origin, int size, int margin, int own)
{
    // For a main window 1024 wide with margin 392, d is 316, part is 3 and the share 0.33, so the
    // builder starts 337 from the left edge. Both divisions are whole-number ones, so the share
    // moves in steps of a hundredth. A size of 393 gives d 0 and the builder is centred.
    const int d = (size - margin) / 2;
    if (d <= 0)
        return origin + (size - own) / 2;
    const int part = size / d;
    const double share = part > 0 ? (100 / part) / 100.0 : 0.5;
    return origin + static_cast<int>(size * share);
}

// Creates a child of the builder window, so g_open->window must already be set.
pal_hwnd child(unsigned exstyle, const char* klass, const char* text, unsigned style, int x, int y, int w, int h,
               int id)
{
    return pal_createwindow(exstyle, klass, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, g_open->window,
                            static_cast<std::uint32_t>(id));
}

// Builds the contents in an order that matters: the field first, then the lists with their label
// and help, which list_entries writes to, and the keypad last. False at the first failure; the
// caller then destroys the window and with it the children made so far.
bool make_children()
{
    builder_state& b = *g_open;
    b.field = child(WS_EX_CLIENTEDGE, PAL_EDIT, "", WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_AUTOVSCROLL | ES_MULTILINE,
                    10, 10, 286, 59, ID_FIELD);
    if (!b.field)
        return false;
    const std::string start = field_text(b.target);
    // The present expression is put in with the undo flag 0, so undo in the field does not take it
    // away again.
    pal_sendmessage(b.field, EM_REPLACESEL, 0, reinterpret_cast<pal_lparam>(start.c_str()));
    pal_setprop(b.field, "wndproc", reinterpret_cast<pal_lparam>(pal_subclass(b.field, field_proc)));
    b.label = child(0, PAL_STATIC, "Category:", 0, 10, 79, 376, 14, 0);
    const unsigned lists = WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;
    b.categories = child(WS_EX_CLIENTEDGE, PAL_LISTBOX, "", lists, 10, 95, 110, 134, ID_CATEGORIES);
    b.entries = child(WS_EX_CLIENTEDGE, PAL_LISTBOX, "", lists, 128, 95, 130, 134, ID_ENTRIES);
    b.help = child(kExTransparent, PAL_EDIT, "", WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE,
                   10, 239, 376, 40, ID_HELP);
    if (!b.label || !b.categories || !b.entries || !b.help)
        return false;
    // Matches the first category, which is selected and listed below, so that category_changed
    // does not list it a second time.
    pal_setwindowlong(b.categories, GWL_USERDATA, 0);
    for (const exp_row* r = exp_catalogue; !is_end(*r); ++r)
        if (is_category(*r))
            pal_sendmessage(b.categories, LB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(r->name));
    pal_sendmessage(b.categories, LB_SETCURSEL, 0);
    list_entries();
    int n = 0;
    // n also counts the empty place, which keeps later identifiers in step: "0" stands at index 10
    // and gets 10041.
    for (const key& k : kDigits) {
        const int id = 10001 + 4 * n++;
        if (k.label && !child(0, PAL_BUTTON, k.label, WS_TABSTOP, k.x, k.y, k.w, k.h, id))
            return false;
    }
    n = 0;
    for (const key& k : kOperators)
        if (!child(0, PAL_BUTTON, k.label, WS_TABSTOP, k.x, k.y, k.w, k.h, 10026 + 4 * n++))
            return false;
    return child(0, PAL_BUTTON, "OK", WS_TABSTOP, 306, 14, 80, 20, ID_OK) &&
           child(0, PAL_BUTTON, "Cancel", WS_TABSTOP, 306, 44, 80, 20, ID_CANCEL);
}

// Makes the builder modal: the main window is disabled, messages are dispatched here until
// g_running falls, and the main window is enabled again. That happens before exp_dialog destroys
// the builder, so an enabled window is there to become active.
void run_loop()
{
    const pal_hwnd frame = win_state.frame;
    if (frame)
        pal_enablewindow(frame, false);
    pal_setfocus(g_open->field);
    g_running = true;
    while (g_running) {
        pal_msg m;
        // g_running is tested before each message, so nothing more is taken from the queue once a
        // handler has closed the builder.
        while (g_running && pal_peekmessage(m, 0, PM_REMOVE)) {
            // Taking WM_QUIT out of the queue would hide it from the outer message loop, so it is
            // posted again with its exit code.
            if (m.message == WM_QUIT) {
                // The program is ending: the builder closes and the quit goes on.
                pal_postquitmessage(static_cast<int>(m.wparam));
                g_running = false;
                break;
            }
            // Keyboard navigation such as Tab between the controls is dealt with here; only
            // messages it leaves are translated and dispatched.
            if (!pal_isdialogmessage(g_open->window, m)) {
                pal_translatemessage(m);
                pal_dispatchmessage(m);
            }
        }
        if (g_running)
            pal_pump(-1);
    }
    // The main window may have been destroyed while the loop ran, so it is checked before being
    // enabled.
    if (frame && pal_iswindow(frame))
        pal_enablewindow(frame, true);
}

}  // namespace

// Opens the builder for a control and returns when it is closed. True means that it ran, whether
// ended by OK or Cancel; false means that one was already open, the control has no live text field
// in `cwnd2`, or the windows could not be created.
bool exp_dialog(const ctl_info& info)
{
    if (g_open) {
        win_msgbox(0, "Only one expression builder may be open at a time.");
        return false;
    }
    const void* b = info.cck ? dlg_memberblob(info.cck, "cwnd2") : nullptr;
    pal_hwnd target = 0;
    if (b)
        std::memcpy(&target, b, sizeof target);
    if (!target || !pal_iswindow(target)) {
        dlg_debug("exp_dialog target not found");
        return false;
    }
    register_class();
    int x = 0, y = 0;
    if (win_state.frame) {
        const pal_rect r = pal_getwindowrect(win_state.frame);
        x = place(r.left, r.width(), 392, kWidth);
        y = place(r.top, r.height(), 266, kHeight);
    }
    builder_state state;
    state.target = target;
    state.control = info.cck;
    // Saved before any window exists, because the expression field changes the target as soon as
    // it gets the focus.
    varw_target saved;
    varw_gettarget(&saved);
    // Set before the window is created, since make_children and the procedures reach the state
    // through it.
    g_open = &state;
    state.window =
        pal_createwindow(WS_EX_CONTROLPARENT, kClass, "Expression builder", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, x, y,
                         kWidth, kHeight, info.hr ? info.hr : win_state.frame, 0);
    if (state.window)
        pal_setwindowlong(state.window, GWL_USERDATA, reinterpret_cast<pal_lparam>(&state));
    if (!state.window || !make_children()) {
        if (state.window)
            pal_destroywindow(state.window);
        // The state lives on this stack frame, so g_open must be null on every way out; a pointer
        // left behind would also block the next builder.
        g_open = nullptr;
        win_msgbox(0, "Unable to create expression builder dialog");
        return false;
    }
    run_loop();
    const pal_hwnd window = state.window;
    // Cleared before the window is destroyed, so messages sent during destruction find no open
    // builder and are not acted on.
    g_open = nullptr;
    if (pal_iswindow(window))
        pal_destroywindow(window);
    varw_settarget(&saved);
    if (pal_iswindow(target))
        pal_setfocus(target);
    return true;
}
