// The value-label editor: a modal dialog in which the user defines value
// labels, adds, modifies and drops their values, and drops labels.  It
// changes the dataset store's value-label tables directly and, for every
// change, prints the `label define` or `label drop` line that would have
// made it, so that the Results window and the logs keep a record; it never
// runs a command.
//
// Four dialogs of the program's resources: LABELDLG (the editor, with a
// report list of the values made when it opens), DEFINENEWLAB (a new
// label's name), ADDVALUE (a value and its text) and DROPLAB (what to drop).
#include <algorithm>
#include <cstdint>
#include <string>

#include "dlg_builtin.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/data/labels.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/output/print.h"

namespace {

// Control ids of the resources.
constexpr int ID_NAMES = 1041, ID_VALUES = 1042, ID_DEFINE = 1043, ID_DROP = 1044, ID_ADD = 1045, ID_MODIFY = 1046;
constexpr int ID_NEWNAME = 1062;
constexpr int ID_VALUE = 1057, ID_TEXT = 1058;
// drop_proc treats these three ids as one run from ID_DROPNAME to ID_DROPALL, so they must stay
// consecutive and in this order.
constexpr int ID_DROPNAME = 1063, ID_DROPVALUE = 1064, ID_DROPALL = 1065;

// Longest name, value and text read from the fields.
constexpr int NAME_LEN = 32, VALUE_LEN = 10, TEXT_LEN = 80;
// The text column's width when its texts are short.
constexpr int TEXT_COLUMN = 178;

// The editor's state, valid while it is open.
struct editor_state {
    pal_hwnd dlg = 0, names = 0, values = 0;
    // Counts only while namesel is true: a click that deselects a name leaves the old index here.
    int lastname = -1;  // index of the last selected label name
    bool namesel = false;
    // Counts only while rowsel is true. It is an index into the rows as they stood at the click,
    // so whatever deletes or refills rows has to reset it.
    int lastrow = -1;  // index of the last clicked value row
    bool rowsel = false;
    // Stays 0 unless show_values fails, which sets 1001. The code that runs on after show_values
    // tests it, because ending the dialog does not stop the function that is still executing.
    int result = 0;
};
// The one instance shared by the editor's procedure and its helpers. The small boxes get their
// data through the dialog parameter instead, and use this only for their parent window.
editor_state ed;

// What an ADDVALUE box shows and what it read.
enum class placement { add, after_define, modify };
struct value_box {
    placement place = placement::add;
    std::string value, text;  // shown first, read at OK
};

// What DROPLAB offers.
struct drop_box {
    // value is filled only when row is true, that is, when a value row was selected as the box
    // opened.
    std::string name, value;
    bool row = false;
};

// The message gets the address of a std::string rather than a character buffer, so the caller
// needs no length. The index must belong to an existing item.
std::string item_text(pal_hwnd list, int index)
{
    std::string s;
    pal_sendmessage(list, LB_GETTEXT, static_cast<pal_wparam>(index), reinterpret_cast<pal_lparam>(&s));
    return s;
}

// Column 1 holds the value and column 2 its text; column 0 is never given any text.
std::string row_text(int row, int column)
{
    pal_lvitem it;
    it.subitem = column;
    pal_sendmessage(ed.values, LVM_GETITEMTEXT, static_cast<pal_wparam>(row), reinterpret_cast<pal_lparam>(&it));
    return it.text;
}

// Reads a field and cuts it to max bytes, the same limit the boxes set with EM_LIMITTEXT. With max
// 10, a field of 12 characters gives its first 10.
std::string field(pal_hwnd dlg, int id, int max)
{
    std::string s = pal_getdlgitemtext(dlg, id);
    if (s.size() > static_cast<std::size_t>(max))
        s.resize(static_cast<std::size_t>(max));
    return s;
}

// Reaches the editor's own buttons only; the small boxes switch theirs through their own window
// handle.
void enable(int id, bool on) { pal_enablewindow(pal_getdlgitem(ed.dlg, id), on); }

// A value as the list shows it: %10.0g without its leading blanks.
std::string shown_value(double v)
{
    std::string s;
    // The format pads on the left to ten places, so 5 comes out as nine blanks and a 5, and the
    // erase leaves "5". This text is also what Modify and Drop read back from the row as the
    // value.
    nfmt_formatto("%10.0g", v, s);
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

// The printed record of a change: the text class, a new line, flushed.
void record(const std::string& line)
{
    // Callers print after the store has changed, so a failed define, add or modify returns before
    // it gets here and leaves no line.
    out_classguard keep;
    out_textin(OUT_TEXT, line);
    out_nl();
    out_flush();
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Moves a box from where the system put it to left + dx, top + dy.
void move_by(pal_hwnd dlg, int (*x)(const pal_rect&), int (*y)(const pal_rect&))
{
    // The rectangle is read once, before the move, so both functions compute from the original
    // position. SWP_NOSIZE makes the two zero sizes below count for nothing.
    const pal_rect r = pal_getwindowrect(dlg);
    pal_setwindowpos(dlg, 0, x(r), y(r), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// ---- The values list --------------------------------------------------------------------

void reset_columns()
{
    // Width 0 hides the value column until fill_values has measured its texts.
    pal_sendmessage(ed.values, LVM_SETCOLUMNWIDTH, 1, 0);
    pal_sendmessage(ed.values, LVM_SETCOLUMNWIDTH, 2, TEXT_COLUMN);
}

// Clears the rows together with everything that depends on them: the row selection, whose index
// would point at a deleted row, and the three buttons that need a label or a value. It leaves
// namesel alone, so a caller that drops the name selection must clear that itself.
void empty_values()
{
    pal_sendmessage(ed.values, LVM_DELETEALLITEMS);
    ed.rowsel = false;
    ed.lastrow = -1;
    enable(ID_DROP, false);
    enable(ID_ADD, false);
    enable(ID_MODIFY, false);
    reset_columns();
}

// Shows the values of the selected label; false when they cannot be shown.
bool fill_values()
{
    // Starting from the empty state means that each early return below leaves Drop, Add and Modify
    // disabled.
    empty_values();
    // No selected name is a success with an empty list, not a failure.
    if (!ed.namesel)
        return true;
    // An absent table and one without entries both count as failure, and show_values then closes
    // the editor. That is why drop frees a label once its last value is gone.
    const lbl_table* t = lbl_find(item_text(ed.names, ed.lastname).c_str());
    if (!t || t->n == 0)
        return false;
    std::size_t widest_value = 0, widest_text = 0;
    for (int i = 0; i < t->n; ++i) {
        const char* text = nullptr;
        std::int32_t code = 0;
        lbl_entryref(t, i, &text, &code);
        // The entry's 32-bit code becomes a double, the type that shown_value formats and
        // lbl_search takes.
        const double v = ds_longtodbl(code);
        pal_lvitem it;
        it.mask = LVIF_TEXT;
        it.item = i;
        // The row must land exactly at index i, since the two texts below are set by that index.
        // Any other answer, an error included, stops the fill.
        if (pal_sendmessage(ed.values, LVM_INSERTITEM, 0, reinterpret_cast<pal_lparam>(&it)) != i)
            return false;
        pal_lvitem sub;
        sub.subitem = 1;
        sub.text = shown_value(v);
        pal_sendmessage(ed.values, LVM_SETITEMTEXT, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&sub));
        // Widths are counted in characters here and turned into pixels after the loop.
        widest_value = std::max(widest_value, sub.text.size());
        sub.subitem = 2;
        // An entry without text is shown as an empty one; building a std::string from a null
        // pointer would be undefined.
        sub.text = text ? text : "";
        pal_sendmessage(ed.values, LVM_SETITEMTEXT, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&sub));
        widest_text = std::max(widest_text, sub.text.size());
    }
    const int cw = pal_cellwidth();
    // Two characters of margin are added: with a cell width of 8, a longest value of 3 characters
    // gives (3 + 2) * 8 = 40.
    pal_sendmessage(ed.values, LVM_SETCOLUMNWIDTH, 1, static_cast<pal_lparam>((widest_value + 2) * cw));
    // The text column grows but does not go below its default. At a cell width of 8, a text of 30
    // characters gives 256, while one of 10 gives 96 and so keeps 178.
    pal_sendmessage(ed.values, LVM_SETCOLUMNWIDTH, 2,
                    std::max<pal_lparam>(TEXT_COLUMN, static_cast<pal_lparam>((widest_text + 2) * cw)));
    // Modify is left off, as it also needs a clicked row.
    enable(ID_DROP, true);
    enable(ID_ADD, true);
    return true;
}

// Shows the selected label's values, or closes the editor with 1001 when
// they cannot be shown.
void show_values()
{
    if (fill_values())
        return;
    win_msgboxfor(0, ed.dlg, "Unable to display all the values!", "Use label define from the command line");
    // The code is stored as well as passed to the dialog, because vle_run returns the stored one
    // and add_values and define_label test it to stop their work.
    ed.result = 1001;
    pal_enddialog(ed.dlg, 1001);
}

// Selects a name from code and sets the state by hand. Going through name_clicked would not do,
// since that treats a name already selected as one to deselect.
void select_name(int index)
{
    pal_sendmessage(ed.names, LB_SETCURSEL, static_cast<pal_wparam>(index));
    ed.lastname = index;
    ed.namesel = true;
    show_values();
}

// Takes the selected name out of the list after the caller has freed the label. The deletion uses
// lastname, so it has to come before the index is reset.
void remove_name()
{
    pal_sendmessage(ed.names, LB_DELETESTRING, static_cast<pal_wparam>(ed.lastname));
    pal_sendmessage(ed.names, LB_SETCURSEL, static_cast<pal_wparam>(-1));
    ed.namesel = false;
    ed.lastname = -1;
    empty_values();
}

// ---- The small boxes ------------------------------------------------------------------------

pal_dlgtemplate newlabel_template()
{
    pal_dlgtemplate t;
    t.name = "DEFINENEWLAB";
    t.title = "Define new label";
    t.w = 160;
    t.h = 58;
    // OK starts disabled because an empty field is no usable name; newlabel_proc switches it at
    // each change of the field.
    t.items = {{PAL_STATIC, "Label name", -1, 7, 7, 100, 8, SS_LEFT, 0},
               {PAL_EDIT, "", ID_NEWNAME, 7, 17, 146, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
               {PAL_BUTTON, "OK", IDOK, 49, 37, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0},
               {PAL_BUTTON, "Cancel", IDCANCEL, 103, 37, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0}};
    return t;
}

// A name passes when it is not empty, lex_chkname answers 0 and no label has it yet. The last test
// keeps Define from touching an existing label, whose values are changed with Add and Modify.
bool name_usable(const std::string& name)
{
    return !name.empty() && lex_chkname(name.c_str(), false) == 0 && lbl_find(name.c_str()) == nullptr;
}

// lp carries the address of the caller's std::string, which must live as long as the box. It is
// written only when a usable name is accepted, so Cancel leaves it as it was.
pal_lresult newlabel_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        // Later messages do not carry the address, so it is kept with the window for the OK
        // branch.
        pal_setwindowlong(dlg, GWL_USERDATA, lp);
        pal_senddlgitemmessage(dlg, ID_NEWNAME, EM_LIMITTEXT, NAME_LEN);
        // A box placed at left 400, top 300 moves to 300 and 300 + 100 + 20 = 420.
        move_by(
            dlg, [](const pal_rect& r) { return r.left - 100; },
            [](const pal_rect& r) { return r.top + r.top / 3 + 20; });
        return 1;
    case WM_COMMAND: {
        const int id = static_cast<int>(pal_loword(wp));
        if (id == ID_NEWNAME && pal_hiword(wp) == EN_CHANGE) {
            pal_enablewindow(pal_getdlgitem(dlg, IDOK), name_usable(field(dlg, ID_NEWNAME, NAME_LEN)));
            return 1;
        }
        if (id == IDOK) {
            const std::string name = field(dlg, ID_NEWNAME, NAME_LEN);
            // Both the button and the name are tested again, so an OK command that arrives while
            // the button is disabled leaves the box open.
            if (!pal_iswindowenabled(pal_getdlgitem(dlg, IDOK)) || !name_usable(name))
                return 1;
            *reinterpret_cast<std::string*>(pal_getwindowlong(dlg, GWL_USERDATA)) = name;
            pal_enddialog(dlg, IDOK);
            return 1;
        }
        if (id == IDCANCEL) {
            pal_enddialog(dlg, IDCANCEL);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

pal_dlgtemplate value_template()
{
    pal_dlgtemplate t;
    t.name = "ADDVALUE";
    t.title = "Add value";
    t.w = 200;
    t.h = 58;
    // One template serves adding and modifying; value_proc changes the title for the latter.
    t.items = {{PAL_STATIC, "Value", -1, 7, 7, 50, 8, SS_LEFT, 0},
               {PAL_EDIT, "", ID_VALUE, 7, 17, 50, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
               {PAL_STATIC, "Text", -1, 64, 7, 60, 8, SS_LEFT, 0},
               {PAL_EDIT, "", ID_TEXT, 64, 17, 129, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
               {PAL_BUTTON, "OK", IDOK, 89, 37, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0},
               {PAL_BUTTON, "Cancel", IDCANCEL, 143, 37, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0}};
    return t;
}

// The value field read as a number that may be labelled; with note, an
// unusable number prints the "may not label" note.
bool value_usable(const std::string& text, double* out, bool note)
{
    double v = 0;
    // An empty field and a text that lex_atod cannot read are refused without the note, which
    // concerns numbers only.
    if (text.empty() || lex_atod(text.c_str(), &v, true) != 0)
        return false;
    if (lbl_checkvalue(v, note) != 0)
        return false;
    // out may be null when only the answer matters, and it is written on success alone.
    if (out)
        *out = v;
    return true;
}

void value_enable_ok(pal_hwnd dlg)
{
    const std::string value = field(dlg, ID_VALUE, VALUE_LEN), text = field(dlg, ID_TEXT, TEXT_LEN);
    // This runs at each change of either field, so the note about an unusable number can appear
    // while the user is typing. The test at OK passes false and stays quiet.
    const bool number = value_usable(value, nullptr, true);
    pal_enablewindow(pal_getdlgitem(dlg, IDOK), number && !text.empty());
}

// lp is the address of a value_box owned by the caller. The box supplies the first contents of the
// fields and the placement, and receives the fields at OK.
pal_lresult value_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        pal_setwindowlong(dlg, GWL_USERDATA, lp);
        const auto* box = reinterpret_cast<const value_box*>(lp);
        pal_senddlgitemmessage(dlg, ID_VALUE, EM_LIMITTEXT, VALUE_LEN);
        pal_senddlgitemmessage(dlg, ID_TEXT, EM_LIMITTEXT, TEXT_LEN);
        switch (box->place) {
        case placement::after_define:
            // From left 400, top 300 the box goes to 280 and 300 + 150 - 40 = 410.
            move_by(
                dlg, [](const pal_rect& r) { return r.left - 120; },
                [](const pal_rect& r) { return r.top + r.top / 2 - 40; });
            break;
        case placement::modify:
            pal_setwindowtext(dlg, "Modify value label");
            move_by(
                dlg, [](const pal_rect& r) { return r.left + static_cast<int>(0.55 * r.width()); },
                [](const pal_rect& r) { return r.top + static_cast<int>(0.7 * r.height()); });
            break;
        case placement::add:
            // Here the shift depends on the box's own size: 300 wide at left 200, it moves to 200
            // + 150 = 350.
            move_by(
                dlg, [](const pal_rect& r) { return r.left + static_cast<int>(0.5 * r.width()); },
                [](const pal_rect& r) { return r.top + static_cast<int>(0.65 * r.height()); });
            break;
        }
        // The fields are filled before the change notifications count.
        pal_setdlgitemtext(dlg, ID_VALUE, box->value.c_str());
        pal_setdlgitemtext(dlg, ID_TEXT, box->text.c_str());
        // Modify changes the text of one existing entry, so its value is shown but cannot be
        // edited.
        if (box->place == placement::modify)
            pal_enablewindow(pal_getdlgitem(dlg, ID_VALUE), false);
        // Filling the fields may already have switched OK on through a change notification, so its
        // state is set afterwards. A box for adding waits for the user to type; one for modifying
        // opens with both fields filled and is checked at once.
        pal_enablewindow(pal_getdlgitem(dlg, IDOK), false);
        if (box->place == placement::modify)
            value_enable_ok(dlg);
        return 1;
    }
    case WM_COMMAND: {
        const int id = static_cast<int>(pal_loword(wp));
        if ((id == ID_VALUE || id == ID_TEXT) && pal_hiword(wp) == EN_CHANGE) {
            value_enable_ok(dlg);
            return 1;
        }
        if (id == IDOK) {
            auto* box = reinterpret_cast<value_box*>(pal_getwindowlong(dlg, GWL_USERDATA));
            // The box is overwritten before the tests, so even a refused OK changes it. Callers
            // use its contents only when ask_value returns true.
            box->value = field(dlg, ID_VALUE, VALUE_LEN);
            box->text = field(dlg, ID_TEXT, TEXT_LEN);
            if (!pal_iswindowenabled(pal_getdlgitem(dlg, IDOK)) || box->text.empty() ||
                !value_usable(box->value, nullptr, false))
                return 1;
            pal_enddialog(dlg, IDOK);
            return 1;
        }
        if (id == IDCANCEL) {
            pal_enddialog(dlg, IDCANCEL);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

// Shows ADDVALUE; true after OK, with box holding the two fields.
bool ask_value(value_box& box)
{
    pal_dlgtemplate t = value_template();
    return pal_dialogbox(t, ed.dlg, value_proc, reinterpret_cast<pal_lparam>(&box)) == IDOK;
}

pal_dlgtemplate drop_template()
{
    pal_dlgtemplate t;
    t.name = "DROPLAB";
    t.title = "Drop label name or value";
    t.w = 200;
    t.h = 76;
    // Cancel carries the default style here, whereas the other two boxes give it to OK. The first
    // two button texts are replaced when the box opens.
    t.items = {
        {PAL_BUTTON, "Drop label name ", ID_DROPNAME, 7, 7, 186, 10, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0},
        {PAL_BUTTON, "Drop value", ID_DROPVALUE, 7, 21, 186, 10, BS_AUTORADIOBUTTON, 0},
        {PAL_BUTTON, "Drop all label names", ID_DROPALL, 7, 35, 186, 10, BS_AUTORADIOBUTTON, 0},
        {PAL_BUTTON, "OK", IDOK, 89, 55, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0},
        {PAL_BUTTON, "Cancel", IDCANCEL, 143, 55, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0}};
    return t;
}

// The answer is the dialog's result: the id of the chosen button, or 0 for Cancel. The drop_box is
// read only while the box opens, so its address is not kept.
pal_lresult drop_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        const auto* box = reinterpret_cast<const drop_box*>(lp);
        pal_setdlgitemtext(dlg, ID_DROPNAME, ("Drop label name " + quoted(box->name)).c_str());
        if (box->row)
            pal_setdlgitemtext(dlg, ID_DROPVALUE, ("Drop value  " + box->value).c_str());
        // Without a selected row the value option keeps its plain text and cannot be chosen.
        pal_enablewindow(pal_getdlgitem(dlg, ID_DROPVALUE), box->row);
        pal_checkdlgbutton(dlg, ID_DROPNAME, BST_CHECKED);
        move_by(
            dlg, [](const pal_rect& r) { return r.left + static_cast<int>(0.2 * r.width()); },
            [](const pal_rect& r) { return r.top + static_cast<int>(0.75 * r.height()); });
        return 1;
    }
    case WM_COMMAND: {
        const int id = static_cast<int>(pal_loword(wp));
        // Checks the clicked button and clears the other two, so that one choice is marked at a
        // time.
        if (id >= ID_DROPNAME && id <= ID_DROPALL) {
            for (int b = ID_DROPNAME; b <= ID_DROPALL; ++b)
                pal_checkdlgbutton(dlg, b, b == id ? BST_CHECKED : 0);
            return 1;
        }
        if (id == IDOK) {
            // Dropping the label name is the answer if no button reports itself checked.
            int chosen = ID_DROPNAME;
            for (int b = ID_DROPNAME; b <= ID_DROPALL; ++b)
                if (pal_isdlgbuttonchecked(dlg, b) == BST_CHECKED)
                    chosen = b;
            pal_enddialog(dlg, chosen);
            return 1;
        }
        if (id == IDCANCEL) {
            pal_enddialog(dlg, 0);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

// ---- The editor's buttons --------------------------------------------------------------------

void add_values(bool modify);

// Asks for the name, then for the first value, and touches the store only when both are known.
// Cancelling either box therefore leaves nothing behind. After the first value it goes on as Add
// does.
void define_label()
{
    std::string name;
    {
        pal_dlgtemplate t = newlabel_template();
        if (pal_dialogbox(t, ed.dlg, newlabel_proc, reinterpret_cast<pal_lparam>(&name)) != IDOK)
            return;
    }
    value_box box;
    box.place = placement::after_define;
    if (!ask_value(box))
        return;
    // The value is checked before the label exists, so that no empty label is left.
    double v = 0;
    if (!value_usable(box.value, &v, true))
        return;
    lbl_table* t = lbl_alloc(name.c_str(), 0, 0);
    if (!t) {
        win_msgboxfor(0, ed.dlg, "Unable to define new label!");
        return;
    }
    // The new table has no entries, so its first one goes in at index 0.
    if (!lbl_insert(t, 0, v, box.text.c_str())) {
        // The label exists by now but has no value, so it is looked up by name and freed.
        if (lbl_table* left = lbl_find(name.c_str()))
            nobj_free(left);
        win_msgboxfor(0, ed.dlg, "Unable to add value label for", box.value.c_str());
        return;
    }
    record("- label define " + name + " " + box.value + " " + quoted(box.text));
    // The list box answers with the index it gave the name, and select_name needs that index
    // because it need not be the last one.
    const auto at = pal_sendmessage(ed.names, LB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(name.c_str()));
    if (at < 0)
        return;
    select_name(static_cast<int>(at));
    // Further values of the new label.
    if (ed.result == 0)
        add_values(false);
}

// Add (modify false) or Modify: ADDVALUE until Cancel, an error, or one modification.
void add_values(bool modify)
{
    // Modify needs a clicked row as well as a name, since the row supplies the value to change.
    if (!ed.namesel || (modify && !ed.rowsel))
        return;
    const std::string name = item_text(ed.names, ed.lastname);
    if (!lbl_find(name.c_str()))
        return;
    value_box box;
    box.place = modify ? placement::modify : placement::add;
    if (modify) {
        // The box opens with what the row shows, so the value goes back through its displayed
        // form.
        box.value = row_text(ed.lastrow, 1);
        box.text = row_text(ed.lastrow, 2);
    }
    for (;;) {
        if (!ask_value(box))
            return;
        double v = 0;
        if (!value_usable(box.value, &v, true))
            return;
        // The label is found again in each round. A change hands back a table pointer of its own,
        // so the one from the previous round must not be reused.
        lbl_table* t = lbl_find(name.c_str());
        if (!t)
            return;
        lbl_table* changed = nullptr;
        if (!modify) {
            // A result of 0 or more is the index of an existing entry; a negative one encodes
            // where the value belongs.
            const int at = lbl_search(t, v, nullptr, 0);
            if (at >= 0) {
                // Values below DS_MISSING are shown as whole numbers, such as 5; the others go
                // through the list's format.
                const std::string said = v < DS_MISSING ? std::to_string(static_cast<long long>(v)) : shown_value(v);
                const std::string l1 = "Value " + said + " already exists!";
                win_msgboxfor(0, ed.dlg, l1.c_str(), "Choose Modify to change an existing value");
                // Only the value is cleared, so the text already typed is offered again.
                box.value.clear();
                continue;
            }
            // Decodes the place to insert: -1 gives index 0 and -3 gives index 2.
            changed = lbl_insert(t, -at - 1, v, box.text.c_str());
        } else {
            // One rebuild deletes the old entry and inserts the new one, so
            // that a failure leaves the entry as it was.
            const lbl_pair pair{v, box.text};
            int applied = 0;
            // The change counts only when exactly one pair was applied, so even a table that came
            // back is ignored otherwise.
            changed = lbl_applypairs(t, &pair, 1, &applied);
            if (applied != 1)
                changed = nullptr;
        }
        if (!changed) {
            win_msgboxfor(0, ed.dlg, "Unable to add value/modify label for", box.value.c_str());
            return;
        }
        // For label yesno, value 1 and text Yes, the line is - label define yesno 1 "Yes", add.
        record("- label define " + name + " " + box.value + " " + quoted(box.text) + (modify ? ", modify" : ", add"));
        // Refilling the list also clears the row selection, and it may end the editor, hence the
        // test of ed.result that follows.
        show_values();
        if (modify || ed.result)
            return;
        // The next box starts empty; leaving the loop is up to Cancel.
        box.value.clear();
        box.text.clear();
    }
}

// Asks what to drop and then changes the store first, the printed record second and the lists
// last. Cancel gives 0, which matches no branch.
void drop()
{
    if (!ed.namesel)
        return;
    drop_box box;
    // These are copies of the displayed texts, so the name can still be printed after its label
    // has been freed.
    box.name = item_text(ed.names, ed.lastname);
    box.row = ed.rowsel;
    if (box.row)
        box.value = row_text(ed.lastrow, 1);
    pal_dlgtemplate t = drop_template();
    const auto chosen = pal_dialogbox(t, ed.dlg, drop_proc, reinterpret_cast<pal_lparam>(&box));
    if (chosen == ID_DROPNAME) {
        if (lbl_table* l = lbl_find(box.name.c_str()))
            nobj_free(l);
        record("- label drop " + box.name);
        remove_name();
    } else if (chosen == ID_DROPVALUE && box.row) {
        lbl_table* l = lbl_find(box.name.c_str());
        double v = 0;
        // The value is read back from the row's text and then searched for. If either step fails,
        // the store and the list stay as they were.
        if (!l || lex_atod(box.value.c_str(), &v, true) != 0)
            return;
        const int at = lbl_search(l, v, nullptr, 0);
        if (at < 0)
            return;
        // The table that comes back is the one to use from here on; null means that nothing more
        // is done.
        lbl_table* left = lbl_delete(l, at);
        if (!left)
            return;
        // Deleting value 1 of yesno is recorded as - label define yesno 1 "", modify.
        record("- label define " + box.name + " " + box.value + " \"\", modify");
        // One row is removed instead of refilling the list. The rows below it move up, so the old
        // index would name a different value and is reset.
        pal_sendmessage(ed.values, LVM_DELETEITEM, static_cast<pal_wparam>(ed.lastrow));
        ed.rowsel = false;
        ed.lastrow = -1;
        enable(ID_MODIFY, false);
        // A label without values must not stay: selecting it later would make fill_values fail and
        // close the editor.
        if (left->n == 0) {
            nobj_free(left);
            remove_name();
        }
    } else if (chosen == ID_DROPALL) {
        // All value labels go at once, so the name list is emptied as a whole and no name stays
        // selected.
        nobj_freetype(NOBJ_VALLABEL);
        record("- label drop _all");
        pal_sendmessage(ed.names, LB_RESETCONTENT);
        ed.namesel = false;
        ed.lastname = -1;
        empty_values();
    }
}

void name_clicked()
{
    const auto at = pal_sendmessage(ed.names, LB_GETCURSEL);
    if (at < 0)
        return;
    // namesel has to be part of the test. After a deselecting click lastname still holds the
    // index, and the next click on that name must select it again.
    if (ed.namesel && at == ed.lastname) {
        // A click on the selected name deselects it.
        pal_sendmessage(ed.names, LB_SETCURSEL, static_cast<pal_wparam>(-1));
        ed.namesel = false;
        empty_values();
        return;
    }
    ed.lastname = static_cast<int>(at);
    ed.namesel = true;
    show_values();
}

void row_clicked(int row)
{
    // A negative row means that the click hit none, which ends the selection.
    if (row < 0) {
        ed.rowsel = false;
        enable(ID_MODIFY, false);
        return;
    }
    if (ed.rowsel && row == ed.lastrow) {
        // A second click on the selected row deselects all rows.
        pal_lvitem none;
        // The mask names the two state bits to change, and the item's own state is left unset, so
        // both are cleared.
        none.statemask = LVIS_SELECTED | LVIS_FOCUSED;
        pal_sendmessage(ed.values, LVM_SETITEMSTATE, static_cast<pal_wparam>(-1), reinterpret_cast<pal_lparam>(&none));
        ed.rowsel = false;
        enable(ID_MODIFY, false);
        return;
    }
    ed.lastrow = row;
    ed.rowsel = true;
    enable(ID_MODIFY, true);
}

// ---- The editor --------------------------------------------------------------------------------

pal_dlgtemplate editor_template()
{
    pal_dlgtemplate t;
    t.name = "LABELDLG";
    t.title = "Define value labels";
    t.w = 300;
    t.h = 134;
    // The values list is not among these items; open_editor creates it. Close has the id IDCANCEL,
    // so leaving by the button and leaving by Esc take the same path.
    t.items = {{PAL_STATIC, "Define label names", -1, 7, 5, 130, 8, SS_LEFT, 0},
               {PAL_LISTBOX, "", ID_NAMES, 7, 15, 136, 90, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 0},
               {PAL_STATIC, "Value labels", -1, 152, 5, 130, 8, SS_LEFT, 0},
               {PAL_BUTTON, "Define...", ID_DEFINE, 7, 112, 45, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "Drop...", ID_DROP, 56, 112, 45, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "Add...", ID_ADD, 152, 112, 45, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "Modify...", ID_MODIFY, 200, 112, 45, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "Close", IDCANCEL, 248, 112, 45, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0}};
    return t;
}

void open_editor(pal_hwnd dlg)
{
    ed = editor_state{};
    ed.dlg = dlg;
    ed.names = pal_getdlgitem(dlg, ID_NAMES);
    // LVS_SINGLESEL allows one selected row at a time, which the single index lastrow depends on.
    ed.values = pal_createwindow(WS_EX_CLIENTEDGE, PAL_LISTVIEW, "",
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                                 228, 24, 201, 146, dlg, ID_VALUES);
    // Column 0 has no width and no text; the values go into column 1 and their texts into column
    // 2.
    const pal_lvcolumn columns[] = {{"", 0}, {"", 0}, {"", TEXT_COLUMN}};
    for (int c = 0; c < 3; ++c)
        pal_sendmessage(ed.values, LVM_INSERTCOLUMN, static_cast<pal_wparam>(c),
                        reinterpret_cast<pal_lparam>(&columns[c]));
    // Must come after the list exists, because it sends messages to it as well as disabling the
    // buttons.
    empty_values();
    char name[64];
    int len = 0;
    // Each call gets the object found last and returns the next value label, starting from null
    // and ending with null.
    for (void* p = nobj_next(nullptr, name, NOBJ_VALLABEL, &len); p; p = nobj_next(p, name, NOBJ_VALLABEL, &len)) {
        // If a name cannot be added, the editor stays open with the names listed so far, unlike a
        // failure to show values.
        if (pal_sendmessage(ed.names, LB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(nobj_name(p))) < 0) {
            win_msgboxfor(0, dlg, "Unable to display all the labels!", "Use label define from the command line");
            break;
        }
    }
}

pal_lresult editor_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG: open_editor(dlg); return 1;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const pal_nmhdr*>(lp);
        // The notification must come from the values list and be a click; only then is lp read as
        // the larger list structure.
        if (hdr && hdr->from == ed.values && hdr->code == NM_CLICK)
            row_clicked(reinterpret_cast<const pal_nmlistview*>(lp)->item);
        return 0;
    }
    case WM_COMMAND: {
        const int id = static_cast<int>(pal_loword(wp));
        const unsigned code = pal_hiword(wp);
        switch (id) {
        case ID_NAMES:
            // Other notifications of the name list are taken without doing anything.
            if (code == LBN_SELCHANGE)
                name_clicked();
            return 1;
        case ID_DEFINE: define_label(); return 1;
        case ID_ADD: add_values(false); return 1;
        case ID_MODIFY: add_values(true); return 1;
        case ID_DROP: drop(); return 1;
        case IDCANCEL: pal_enddialog(dlg, ed.result); return 1;
        default: return 0;
        }
    }
    default: return 0;
    }
}

}  // namespace

int vle_run()
{
    const pal_dlgtemplate t = editor_template();
    ed = editor_state{};
    const auto r = pal_dialogbox(t, win_state.frame, editor_proc);
    // Copied out before the state is cleared. The caller gets 1001 when a label's values could not
    // be shown and 0 otherwise, also when the dialog could not be opened.
    const int result = ed.result;
    ed = editor_state{};
    return r < 0 ? 0 : result;
}
