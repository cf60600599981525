// The table of dialog control kinds (dlg_kinds.def), the helpers the kinds'
// records share, and the records of the built-in kinds: what each control
// statement reads, the members of its instance, its lines in the debug
// listing and the routines of its windows (defined in the kind's file).
#include "dlg_kinds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dlg_controls.h"
#include "dlg_window.h"
#include "zanto/data/dataset.h"
#include "zanto/core/lex.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"

// ---- The table ---------------------------------------------------------------------------------

namespace {

// A row ties a kind code to its class name and its record. Rows made by DLG_VALUE have a null
// record: the code is known, but no control statement builds it, so code that walks the table must
// test record before using it.
struct kind_row {
    int code;
    const char* klass;
    const dlg_kind* record;
};
// The rows hold the addresses of records defined at the end of the file. The records therefore
// need external linkage and a declaration ahead of this table, and an address is all the table may
// use of them while it is being initialised.
constexpr kind_row kRows[] = {
#define DLG_CONTROL(code, klass, record) {code, klass, &record},
#define DLG_VALUE(code, klass) {code, klass, nullptr},
#include "dlg_kinds.def"
};

// Several words may share one kind code. The single flag then tells them apart, as with VARNAME,
// which is a VARLIST limited to one variable.
struct keyword_row {
    const char* word;
    int kind;
    bool single;
};
// The same .def file is expanded a second time, now for its keyword lines, so a new keyword is
// added there and not here.
constexpr keyword_row kKeywords[] = {
#define DLG_KEYWORD(word, code, single) {word, code, single},
#include "dlg_kinds.def"
};

}  // namespace

// Returns null both for an unknown code and for a kind that has no record, so a caller can't tell
// the two apart by the result.
const dlg_kind* dlg_kindof(int code)
{
    for (const kind_row& r : kRows)
        if (r.code == code)
            return r.record;
    return nullptr;
}

// Unlike dlg_kindof, this skips rows without a record while searching. A kind entered with
// DLG_VALUE gives null here although its row does hold a class name.
const char* dlg_kindclass(int code)
{
    for (const kind_row& r : kRows)
        if (r.code == code && r.record)
            return r.klass;
    return nullptr;
}

// The search compares whole words with case, and the first match wins. As 0 means "not a control
// keyword", no kind may use 0 as its code. On a miss *single is left as the caller set it.
int dlgf_controlkind(const std::string& keyword, bool* single)
{
    for (const keyword_row& e : kKeywords)
        if (keyword == e.word) {
            // The caller may pass null when it needs just the kind.
            if (single)
                *single = e.single;
            return e.kind;
        }
    return 0;
}

void dlg_kinds_install()
{
    // Runs in table order. A null install is a valid entry: EXP has none because the routine in
    // BROWSE's record registers both d_browse and d_exp.
    for (const kind_row& r : kRows)
        if (r.record && r.record->install)
            r.record->install();
}

// ---- Shared helpers ----------------------------------------------------------------------------

std::string dlgk_text(const char* name, int min, std::size_t max, int words)
{
    // One byte more than max, for the terminating zero; the parser is given the full buffer size,
    // so max counts the characters that can be kept.
    std::string buf(max + 1, '\0');
    prs_opt_words(name, min, buf.data(), buf.size(), words);
    // Cuts the string at the first zero byte. Without this it would keep its full length of max +
    // 1, and the empty() tests that choose fallbacks would never succeed.
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

bool dlgk_switch(const char* name, int min) { return prs_opt_onoff(name, min, 0) != 0; }

// Name b is looked up only when a gave no text. An option a with empty text therefore counts as
// absent, and when both have text, a wins and b is not read.
std::string dlgk_either(const char* a, int amin, const char* b, int bmin, std::size_t max)
{
    std::string v = dlgk_text(a, amin, max);
    if (v.empty())
        v = dlgk_text(b, bmin, max);
    return v;
}

// The writers keep the first error in rc and turn every later call into a no-op. That lets the
// members routines chain calls without checks, and the code reported is that of the first member
// that failed.
dlgk_writer& dlgk_writer::str(const char* name, const std::string& text)
{
    if (!rc)
        rc = dlg_setmemberstr(obj, name, text.c_str());
    return *this;
}

dlgk_writer& dlgk_writer::dbl(const char* name, double v)
{
    if (!rc)
        rc = dlg_setmemberdbl(obj, name, v);
    return *this;
}

dlgk_writer& dlgk_writer::pos(const dlgf_control& c)
{
    // The early return keeps the first error, which the assignments below would otherwise
    // overwrite.
    if (rc)
        return *this;
    // The blob is four 32-bit integers in the order x, y, width, height, 16 bytes in all. Code
    // that reads the position back depends on this layout, so size and order must not change.
    const std::int32_t p[4] = {c.x, c.y, c.cx, c.cy};
    // An instance that already has a pos member gets its content replaced through the reference;
    // otherwise the member is created.
    if (const cls_h m = cls_member(obj, "pos"))
        rc = cls_setblob(dlg_deref(m), p, sizeof p);
    else
        rc = cls_setmemberblob(obj, "pos", p, sizeof p);
    return *this;
}

// Values line up in column 18. "max" gives 4 + 3 + 1 = 8 characters and 9 blanks of padding;
// "dropdownlist" gives exactly 17 and takes the else branch, so that one blank still parts name
// and value.
void dlgk_field(const char* name, const std::string& value)
{
    std::string label = std::string("    ") + name + ":";
    if (label.size() < 17)
        label.append(17 - label.size(), ' ');
    else
        label += ' ';
    out_text(label + value + "\n");
}

// Flags passed as bool also arrive here by promotion to int, so they are listed as 1 or 0.
void dlgk_field(const char* name, int value) { dlgk_field(name, std::to_string(value)); }

// ---- The built-in kinds ------------------------------------------------------------------------

namespace {

// Starting value of the members that are filled at run time, such as the selection bounds iStart
// and iEnd. It marks "nothing recorded yet", which 0 could not, being a real position.
constexpr double kMissing = DS_MISSING;

// The three value fields in the listing's usual order.
void list_value(const dlgf_control& c, const char* deflt = "default")
{
    // The label is a parameter because the list box prints this line as "vdefault".
    dlgk_field(deflt, c.deflt);
    dlgk_field("nomemory", c.nomemory);
    dlgk_field("option", c.option);
}

// The two empty routines fill the slots of GROUPBOX and FRAME, which have no options of their own
// and nothing extra to list.
void list_none(const dlgf_control&) {}
void options_none(dlgf_control&) {}

// onselchange, else onselchangelist (list and combo boxes).
void write_selchange(dlgk_writer& w, const dlgf_control& c)
{
    // read_list reads the second option only when the first is empty, so at most one has text.
    // With neither given, an empty onselchangelist is still written and onselchange is not.
    if (!c.onselchange.empty())
        w.str("onselchange", c.onselchange);
    else
        w.str("onselchangelist", c.onselchangelist);
}

// ---- CHECKBOX and RADIO

void read_clicks(dlgf_control& c)
{
    // Each action has a long and a short option name; the short one counts only if the long one
    // gave no text.
    c.onclickon = dlgk_either("onclickon", 9, "clickon", 7, 150);
    c.onclickoff = dlgk_either("onclickoff", 10, "clickoff", 8, 150);
}

void checkbox_options(dlgf_control& c)
{
    c.groupbox = dlgk_switch("groupbox", 8);
    read_clicks(c);
}

void checkbox_members(dlgk_writer& w, dlgf_control& c, cls_h)
{
    // The statement's option text is stored under the member name altvalue, here and in the other
    // kinds that have a value. The debug listing shows it as "option".
    w.texts(c).flag("groupbox", c.groupbox).memory(c).str("altvalue", c.option);
    w.str("onclickon", c.onclickon).str("onclickoff", c.onclickoff).dbl("msgcount", kMissing);
}

void checkbox_list(const dlgf_control& c)
{
    dlgk_field("groupbox", c.groupbox);
    list_value(c);
    dlgk_field("onclickon", c.onclickon);
    dlgk_field("onclickoff", c.onclickoff);
}

void checkbox_notify(const ctl_info& info, unsigned code)
{
    // The click must come from the window stored as cwnd; a BN_CLICKED from another window of the
    // control is ignored.
    if (code == BN_CLICKED && info.hc == dlg_ctlwindow(info.cck, "cwnd"))
        dlg_checkbox_clicked(info);
}

void radio_options(dlgf_control& c)
{
    read_clicks(c);
    // The order sets the precedence: first beats last, and last beats middle. With none of them
    // the button counts as a middle one, loc 2.
    if (dlgk_switch("first", 1))
        c.loc = 1;
    else if (dlgk_switch("last", 2))
        c.loc = 3;
    else {
        // The result is dropped because loc becomes 2 either way; the call is there to read the
        // word.
        dlgk_switch("middle", 1);
        c.loc = 2;
    }
}

void radio_members(dlgk_writer& w, dlgf_control& c, cls_h)
{
    w.texts(c).memory(c).str("altvalue", c.option).dbl("loc", c.loc);
    w.str("onclickon", c.onclickon).str("onclickoff", c.onclickoff).dbl("msgcount", kMissing);
}

void radio_list(const dlgf_control& c)
{
    list_value(c);
    dlgk_field("loc", c.loc);
    dlgk_field("onclickon", c.onclickon);
    dlgk_field("onclickoff", c.onclickoff);
}

// ---- BUTTON

void button_options(dlgf_control& c)
{
    c.onpush = dlgk_text("onpush", 6, 150);
    // The variant for the other family of the operating system is read and
    // ignored here.
    dlgk_text("onpush98", 8, 150);
    // push is the fallback name for onpush and is tried only after onpush came back empty.
    if (c.onpush.empty())
        c.onpush = dlgk_text("push", 4, 150);
}

void button_members(dlgk_writer& w, dlgf_control& c, cls_h) { w.texts(c).str("onpush", c.onpush); }

void button_list(const dlgf_control& c) { dlgk_field("onpush", c.onpush); }

void button_notify(const ctl_info& info, unsigned code)
{
    if (code == BN_CLICKED)
        dlg_button_clicked(info);
}

// ---- TEXT, GROUPBOX and FRAME

void text_options(dlgf_control& c)
{
    // The first word found wins, so center beats right if both are given. With none of the three,
    // align keeps its initial 0, which is left.
    if (dlgk_switch("left", 4))
        c.align = 0;
    else if (dlgk_switch("center", 6))
        c.align = 1;
    else if (dlgk_switch("right", 5))
        c.align = 2;
}

void text_members(dlgk_writer& w, dlgf_control& c, cls_h) { w.texts(c).dbl("align", c.align); }

void text_list(const dlgf_control& c)
{
    dlgk_field("alignment", c.align == 1 ? "center" : c.align == 2 ? "right" : "left");
}

void texts_members(dlgk_writer& w, dlgf_control& c, cls_h) { w.texts(c); }

// ---- EDIT

void edit_options(dlgf_control& c)
{
    c.onchange = dlgk_text("onchange", 8, 150);
    // -1 stands for "no limit given", the value edit_members tests for.
    c.max = prs_opt_int("max", 3, -1);
    c.numonly = dlgk_switch("numonly", 7);
    c.password = dlgk_switch("password", 8);
    c.onclick = dlgk_text("onclick", 7, 150);
    c.onreturnkey = dlgk_text("onreturnkey", 11, 150);
}

void edit_members(dlgk_writer& w, dlgf_control& c, cls_h)
{
    w.texts(c).memory(c).str("altvalue", c.option).str("onclick", c.onclick).str("onchange", c.onchange);
    w.str("onreturnkey", c.onreturnkey);
    // The max member exists only when a limit was given, so its absence means no limit. The debug
    // listing does show the -1.
    if (c.max != -1)
        w.dbl("max", c.max);
    w.flag("numonly", c.numonly).flag("password", c.password).dbl("iStart", kMissing).dbl("iEnd", kMissing);
}

void edit_list(const dlgf_control& c)
{
    list_value(c);
    dlgk_field("onclick", c.onclick);
    dlgk_field("onchange", c.onchange);
    dlgk_field("onreturnkey", c.onreturnkey);
    dlgk_field("max", c.max);
    dlgk_field("numonly", c.numonly);
    dlgk_field("password", c.password);
}

// ---- LISTBOX and COMBOBOX

void read_list(dlgf_control& c)
{
    // contents may be long because it can spell out a source, while values and onselchangelist are
    // limited to 32 characters.
    c.contents = dlgk_text("contents", 4, 503);
    c.values = dlgk_text("values", 3, 32, 1);
    c.onselchange = dlgk_text("onselchange", 11, 150);
    if (c.onselchange.empty())
        c.onselchangelist = dlgk_text("onselchangelist", 15, 32, 1);
}

void listbox_options(dlgf_control& c)
{
    read_list(c);
    c.ondblclick = dlgk_text("ondblclick", 10, 150);
}

void listbox_members(dlgk_writer& w, dlgf_control& c, cls_h dialog)
{
    w.texts(c).memory(c);
    // cr_lists replaces c.contents and c.values by the names of the arrays it builds, so it must
    // run before the two are written below. It is not a writer call and needs its own rc test; its
    // error then stops the writes that follow. The record is changed by this, so a listing of the
    // original texts has to come first.
    if (!w.rc)
        w.rc = cr_lists(c.contents, dialog, c.values);
    w.str("contents", c.contents).str("values", c.values).str("altvalue", c.option);
    w.str("ondblclick", c.ondblclick);
    write_selchange(w, c);
}

void listbox_list(const dlgf_control& c)
{
    list_value(c, "vdefault");
    dlgk_field("contents", c.contents);
    dlgk_field("values", c.values);
    dlgk_field("ondblclick", c.ondblclick);
    dlgk_field("onselchange", c.onselchange);
    dlgk_field("onselchangelist", c.onselchangelist);
}

// Selection changes and double clicks go to separate handlers; other codes are ignored.
void listbox_notify(const ctl_info& info, unsigned code)
{
    if (code == LBN_SELCHANGE)
        dlg_listbox_selchange(info);
    else if (code == LBN_DBLCLK)
        dlg_listbox_dblclick(info);
}

void combobox_options(dlgf_control& c)
{
    read_list(c);
    c.dropdownlist = dlgk_switch("dropdownlist", 9);
    // dropdownlist excludes the other styles: when it is set, dropdown, regular and append are not
    // read and their flags stay false. regular has no flag, since it is what remains when both
    // drop-down flags are false.
    if (!c.dropdownlist) {
        c.dropdown = dlgk_switch("dropdown", 8);
        if (!c.dropdown)
            dlgk_switch("regular", 7);
        c.append = dlgk_switch("append", 6);
    }
}

void combobox_members(dlgk_writer& w, dlgf_control& c, cls_h dialog)
{
    w.texts(c).memory(c).str("altvalue", c.option);
    // As in the list box, the arrays are built before contents and values are written, because the
    // call rewrites both texts.
    if (!w.rc)
        w.rc = cr_lists(c.contents, dialog, c.values);
    w.str("contents", c.contents).str("values", c.values);
    // The append flag is stored as appendtxt, while the listing calls it "append".
    w.flag("dropdown", c.dropdown).flag("dropdownlist", c.dropdownlist).flag("appendtxt", c.append);
    write_selchange(w, c);
    w.dbl("iStart", kMissing).dbl("iEnd", kMissing);
}

void combobox_list(const dlgf_control& c)
{
    list_value(c);
    dlgk_field("contents", c.contents);
    dlgk_field("values", c.values);
    dlgk_field("dropdown", c.dropdown);
    dlgk_field("dropdownlist", c.dropdownlist);
    dlgk_field("append", c.append);
    dlgk_field("onselchange", c.onselchange);
    dlgk_field("onselchangelist", c.onselchangelist);
}

void combobox_notify(const ctl_info& info, unsigned code)
{
    // Picking a row and typing in the edit part are reported by different codes; typing goes
    // straight to combobox_setvalue.
    if (code == CBN_SELCHANGE)
        dlg_combobox_selchange(info);
    else if (code == CBN_EDITCHANGE)
        combobox_setvalue(info, true);
}

// ---- COLOR

void color_options(dlgf_control& c) { c.onchange = dlgk_text("onchange", 8, 150); }

void color_members(dlgk_writer& w, dlgf_control& c, cls_h)
{
    w.memory(c).str("altvalue", c.option).texts(c).str("onchange", c.onchange);
}

void color_list(const dlgf_control& c)
{
    // option comes before nomemory here, which is why list_value is not used.
    dlgk_field("default", c.deflt);
    dlgk_field("option", c.option);
    dlgk_field("nomemory", c.nomemory);
    dlgk_field("onchange", c.onchange);
}

void color_notify(const ctl_info& info, unsigned code)
{
    if (code == BN_CLICKED)
        dlg_color_clicked(info);
}

// ---- VARLIST (and VARNAME)

void varlist_options(dlgf_control& c)
{
    // c.single must be set before this runs. For VARNAME allowcat is not looked up and stays
    // false.
    c.allowts = dlgk_switch("allowts", 7);
    if (!c.single)
        c.allowcat = dlgk_switch("allowcat", 8);
}

void varlist_members(dlgk_writer& w, dlgf_control& c, cls_h)
{
    w.texts(c).memory(c).str("altvalue", c.option).flag("allowcat", c.allowcat).flag("allowts", c.allowts);
    w.flag("varname", c.single).dbl("iStart", kMissing).dbl("iEnd", kMissing);
}

void varlist_list(const dlgf_control& c)
{
    list_value(c);
    dlgk_field("allowcat", c.allowcat);
    dlgk_field("allowts", c.allowts);
    dlgk_field("varname", c.single);
}

// ---- SPINNER

// A bound: the value reader's number as an integer, the fraction dropped;
// fallback when the text is absent or names nothing usable.
int spinner_bound(const std::string& text, int fallback)
{
    // An absent option never reaches the value reader.
    if (text.empty())
        return fallback;
    std::string indication;
    const double v = dlg_valuespec(text.c_str(), indication);
    // Missing values compare as DS_MISSING or above, so one test catches them; NaN fails every
    // comparison and needs its own.
    if (v >= DS_MISSING || std::isnan(v))
        return fallback;
    int out = 0;
    lex_dtoi(v, &out);
    return out;
}

void spinner_options(dlgf_control& c)
{
    // The bounds are read as text, not with prs_opt_int, because they may be any value
    // specification the reader understands.
    c.onchange = dlgk_text("onchange", 8, 150);
    const std::string lo = dlgk_text("min", 3, 80);
    const std::string hi = dlgk_text("max", 3, 80);
    // A minimum that names no number is taken as 0.
    c.min = spinner_bound(lo, 0);
    // A maximum left out or unusable becomes 100.
    c.max = spinner_bound(hi, 100);
    // The default is built after c.min is known, so that the spinner starts at its lower bound.
    // With no options given the range is 0 to 100 and the default text is "literal 0".
    if (c.deflt.empty())
        c.deflt = "literal " + std::to_string(c.min);
}

void spinner_members(dlgk_writer& w, dlgf_control& c, cls_h)
{
    w.texts(c).memory(c).str("altvalue", c.option).str("onchange", c.onchange);
    w.dbl("max", c.max).dbl("min", c.min);
}

void spinner_list(const dlgf_control& c)
{
    list_value(c);
    dlgk_field("onchange", c.onchange);
    dlgk_field("min", c.min);
    dlgk_field("max", c.max);
}

// ---- BROWSE (and FILE) and EXP: a field with a button

void browse_options(dlgf_control& c)
{
    c.onchange = dlgk_text("onchange", 8, 150, 1);
    // A statement without the option stores 75. The 80 in button_width applies when the member
    // itself is missing or out of range.
    c.buttonwidth = prs_opt_int("buttonwidth", 7, 75);
    c.dialogtitle = dlgk_text("dialogtitle", 8, 100);
    c.save = dlgk_switch("save", 4);
    // filter, defext and dialogtitle stay empty when left out; browse_dialog treats an empty
    // member as not given and uses its own defaults.
    c.filter = dlgk_text("filter", 6, 5400);
    c.defext = dlgk_text("defext", 6, 498);
}

void exp_options(dlgf_control& c)
{
    c.onchange = dlgk_text("onchange", 8, 150);
    c.buttonwidth = prs_opt_int("buttonwidth", 7, 75);
    c.dialogtitle = dlgk_text("dialogtitle", 8, 100);
}

void exp_members(dlgk_writer& w, dlgf_control& c, cls_h)
{
    // BROWSE builds on this routine, so a member added here appears in both classes.
    w.texts(c).memory(c).str("altvalue", c.option).str("onchange", c.onchange);
    w.dbl("buttonwidth", c.buttonwidth).str("dialogtitle", c.dialogtitle);
    w.dbl("iStart", kMissing).dbl("iEnd", kMissing);
}

void browse_members(dlgk_writer& w, dlgf_control& c, cls_h dialog)
{
    // An error from the shared members stays in w.rc and makes the writes below do nothing.
    exp_members(w, c, dialog);
    w.flag("save", c.save).str("filter", c.filter).str("defext", c.defext);
}

void exp_list(const dlgf_control& c)
{
    char width[32];
    // The width is passed as text and so takes the string overload of dlgk_field.
    std::snprintf(width, sizeof width, "%.0f", static_cast<double>(c.buttonwidth));
    dlgk_field("dialogtitle", c.dialogtitle);
    dlgk_field("buttonwidth", width);
    list_value(c);
    dlgk_field("onchange", c.onchange);
}

void browse_list(const dlgf_control& c)
{
    exp_list(c);
    dlgk_field("save", c.save);
    dlgk_field("filter", c.filter);
    dlgk_field("defext", c.defext);
}

void fieldbutton_notify(const ctl_info& info, unsigned code)
{
    // The button and its edit field are created with the same id, so the code is what marks a
    // click. Both kinds share this routine; dlg_fieldbutton_clicked picks the action by info.type.
    if (code == BN_CLICKED)
        dlg_fieldbutton_clicked(info);
}

}  // namespace

// clang-format off
const dlg_kind dlgkind_checkbox{"checkbox %s\n", true, dlgk_start::number, checkbox_options, checkbox_members,
                             checkbox_list, dlg_checkbox_create, nullptr, checkbox_notify, dlg_checkbox_install};
const dlg_kind dlgkind_button{"button %s\n", false, dlgk_start::none, button_options, button_members,
                           button_list, dlg_button_create, nullptr, button_notify, dlg_button_install};
const dlg_kind dlgkind_text{"text %s\n", false, dlgk_start::none, text_options, text_members,
                         text_list, dlg_text_create, nullptr, nullptr, dlg_static_install};
const dlg_kind dlgkind_radio{"radio %s\n", true, dlgk_start::number, radio_options, radio_members,
                          radio_list, dlg_radio_create, nullptr, nullptr, dlg_radio_install};
const dlg_kind dlgkind_groupbox{"groupbox %s\n", false, dlgk_start::none, options_none, texts_members,
                             list_none, dlg_groupbox_create, nullptr, nullptr, nullptr};
// dlg_edit_changed also serves VARLIST, so a change to it affects both kinds.
const dlg_kind dlgkind_edit{"edit %s\n", true, dlgk_start::text, edit_options, edit_members,
                         edit_list, dlg_edit_create, dlg_edit_changed, nullptr, nullptr};
const dlg_kind dlgkind_listbox{"listbox    %s\n", true, dlgk_start::none, listbox_options, listbox_members,
                            listbox_list, dlg_listbox_create, nullptr, listbox_notify, dlg_listbox_install};
const dlg_kind dlgkind_combobox{"combobox    %s\n", true, dlgk_start::text, combobox_options, combobox_members,
                             combobox_list, dlg_combobox_create, nullptr, combobox_notify, dlg_combobox_install};
const dlg_kind dlgkind_color{"color %s\n", true, dlgk_start::colour, color_options, color_members,
                          color_list, dlg_color_create, nullptr, color_notify, dlg_color_install};
const dlg_kind dlgkind_varlist{"varlist     %s\n", true, dlgk_start::text, varlist_options, varlist_members,
                            varlist_list, dlg_varlist_create, dlg_edit_changed, nullptr, dlg_varlist_install};
const dlg_kind dlgkind_spinner{"spinner %s\n", true, dlgk_start::number, spinner_options, spinner_members,
                            spinner_list, dlg_spinner_create, dlg_spinner_changed, nullptr, dlg_spinner_install};
const dlg_kind dlgkind_browse{"browse %s\n", true, dlgk_start::text, browse_options, browse_members,
                           browse_list, dlg_fieldbutton_create, dlg_fieldbutton_changed, fieldbutton_notify,
                           dlg_fieldbutton_install};
// Create, change and click routines are those of BROWSE. The null install depends on BROWSE's
// record staying in the table, since its install registers d_exp too.
const dlg_kind dlgkind_exp{"exp %s\n", true, dlgk_start::text, exp_options, exp_members,
                        exp_list, dlg_fieldbutton_create, dlg_fieldbutton_changed, fieldbutton_notify, nullptr};
const dlg_kind dlgkind_frame{"frame %s\n", false, dlgk_start::none, options_none, texts_members,
                          list_none, dlg_frame_create, nullptr, nullptr, nullptr};
// clang-format on
