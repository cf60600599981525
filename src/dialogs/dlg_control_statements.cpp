// The control statements of a DIALOG body: keyword, name, four position
// words and options read by the standard parser's option readers; and the
// builders that turn a control record into an instance of the control's
// class, a member of its page.
#include <cmath>
#include <cstring>
#include <string>

#include "dlg_file.h"
#include "zanto/dataset.h"
#include "zanto/lex.h"
#include "zanto/parse.h"

namespace {

struct keyword_entry {
    const char* word;
    int kind;
    bool single;
};
constexpr keyword_entry kKeywords[] = {
    {"CHECKBOX", DLG_CHECKBOX, false}, {"BUTTON", DLG_BUTTON, false},   {"TEXT", DLG_TEXT, false},
    {"RADIO", DLG_RADIO, false},       {"GROUPBOX", DLG_GROUPBOX, false}, {"EDIT", DLG_EDIT, false},
    {"LISTBOX", DLG_LISTBOX, false},   {"COMBOBOX", DLG_COMBOBOX, false}, {"COLOR", DLG_COLOR, false},
    {"VARLIST", DLG_VARLIST, false},   {"VARNAME", DLG_VARLIST, true},  {"SPINNER", DLG_SPINNER, false},
    {"BROWSE", DLG_BROWSE, false},     {"FILE", DLG_BROWSE, false},     {"EXP", DLG_EXP, false},
    {"FRAME", DLG_FRAME, false},
};

constexpr int kAnyWords = 1 << 20;

// A text option of at most max characters ("" when absent).
std::string text_opt(const char* name, int min, std::size_t max, int words = kAnyWords)
{
    std::string buf(max + 1, '\0');
    prs_opt_words(name, min, buf.data(), buf.size(), words);
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

bool switch_opt(const char* name, int min) { return prs_opt_onoff(name, min, 0) != 0; }

// "A, else B": B is read only when A is absent or empty.
std::string either_opt(const char* a, int amin, const char* b, int bmin, std::size_t max)
{
    std::string v = text_opt(a, amin, max);
    if (v.empty())
        v = text_opt(b, bmin, max);
    return v;
}

bool takes_default(int kind)
{
    return kind != DLG_BUTTON && kind != DLG_TEXT && kind != DLG_GROUPBOX && kind != DLG_FRAME;
}

// A SPINNER bound: the value reader's number as an integer, the fraction
// dropped; fallback when the text is absent or names nothing usable.
int spinner_bound(const std::string& text, int fallback)
{
    if (text.empty())
        return fallback;
    std::string indication;
    const double v = dlg_valuespec(text.c_str(), indication);
    if (v >= DS_MISSING || std::isnan(v))
        return fallback;
    int out = 0;
    lex_dtoi(v, &out);
    return out;
}

int read_options(dlgf_control& c)
{
    if (const int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const int k = c.kind;
    c.label = text_opt("label", 1, 100);
    c.error = text_opt("error", 1, 100);
    if (takes_default(k)) {
        c.deflt = text_opt("default", 7, 80);
        c.nomemory = prs_opt_onoff("memory", 3, 1) == 0;
        c.option = text_opt("option", 2, 32);
    }
    switch (k) {
    case DLG_CHECKBOX:
    case DLG_RADIO:
        if (k == DLG_CHECKBOX)
            c.groupbox = switch_opt("groupbox", 8);
        c.onclickon = either_opt("onclickon", 9, "clickon", 7, 150);
        c.onclickoff = either_opt("onclickoff", 10, "clickoff", 8, 150);
        if (k == DLG_RADIO) {
            if (switch_opt("first", 1))
                c.loc = 1;
            else if (switch_opt("last", 2))
                c.loc = 3;
            else {
                switch_opt("middle", 1);
                c.loc = 2;
            }
        }
        break;
    case DLG_BUTTON: {
        c.onpush = text_opt("onpush", 6, 150);
        // The variant for the other family of the operating system is read
        // and ignored here.
        text_opt("onpush98", 8, 150);
        if (c.onpush.empty())
            c.onpush = text_opt("push", 4, 150);
        break;
    }
    case DLG_TEXT:
        if (switch_opt("left", 4))
            c.align = 0;
        else if (switch_opt("center", 6))
            c.align = 1;
        else if (switch_opt("right", 5))
            c.align = 2;
        break;
    case DLG_EDIT:
        c.onchange = text_opt("onchange", 8, 150);
        c.max = prs_opt_int("max", 3, -1);
        c.numonly = switch_opt("numonly", 7);
        c.password = switch_opt("password", 8);
        c.onclick = text_opt("onclick", 7, 150);
        c.onreturnkey = text_opt("onreturnkey", 11, 150);
        break;
    case DLG_LISTBOX:
    case DLG_COMBOBOX:
        c.contents = text_opt("contents", 4, 503);
        c.values = text_opt("values", 3, 32, 1);
        c.onselchange = text_opt("onselchange", 11, 150);
        if (c.onselchange.empty())
            c.onselchangelist = text_opt("onselchangelist", 15, 32, 1);
        if (k == DLG_LISTBOX) {
            c.ondblclick = text_opt("ondblclick", 10, 150);
        } else {
            c.dropdownlist = switch_opt("dropdownlist", 9);
            if (!c.dropdownlist) {
                c.dropdown = switch_opt("dropdown", 8);
                if (!c.dropdown)
                    switch_opt("regular", 7);
                c.append = switch_opt("append", 6);
            }
        }
        break;
    case DLG_COLOR:
    case DLG_EXP:
        c.onchange = text_opt("onchange", 8, 150);
        if (k == DLG_EXP) {
            c.buttonwidth = prs_opt_int("buttonwidth", 7, 75);
            c.dialogtitle = text_opt("dialogtitle", 8, 100);
        }
        break;
    case DLG_VARLIST:
        c.allowts = switch_opt("allowts", 7);
        if (!c.single)
            c.allowcat = switch_opt("allowcat", 8);
        break;
    case DLG_SPINNER: {
        c.onchange = text_opt("onchange", 8, 150);
        const std::string lo = text_opt("min", 3, 80);
        const std::string hi = text_opt("max", 3, 80);
        // A minimum that names no number is taken as 0.
        c.min = spinner_bound(lo, 0);
        c.max = spinner_bound(hi, 100);
        if (c.deflt.empty())
            c.deflt = "literal " + std::to_string(c.min);
        break;
    }
    case DLG_BROWSE:
        c.onchange = text_opt("onchange", 8, 150, 1);
        c.buttonwidth = prs_opt_int("buttonwidth", 7, 75);
        c.dialogtitle = text_opt("dialogtitle", 8, 100);
        c.save = switch_opt("save", 4);
        c.filter = text_opt("filter", 6, 5400);
        c.defext = text_opt("defext", 6, 498);
        break;
    default:
        break;
    }
    return prs_opt_check();
}

// ---- Building ----------------------------------------------------------------------------------

struct member_writer {
    cls_h obj;
    int rc = 0;
    member_writer& str(const char* name, const std::string& text)
    {
        if (!rc)
            rc = dlg_setmemberstr(obj, name, text.c_str());
        return *this;
    }
    member_writer& dbl(const char* name, double v)
    {
        if (!rc)
            rc = dlg_setmemberdbl(obj, name, v);
        return *this;
    }
    member_writer& flag(const char* name, bool v) { return dbl(name, v ? 1 : 0); }
    member_writer& pos(const dlgf_control& c)
    {
        if (rc)
            return *this;
        const std::int32_t p[4] = {c.x, c.y, c.cx, c.cy};
        if (const cls_h m = cls_member(obj, "pos"))
            rc = cls_setblob(dlg_deref(m), p, sizeof p);
        else
            rc = cls_setmemberblob(obj, "pos", p, sizeof p);
        return *this;
    }
    // label and error, every class after pos
    member_writer& texts(const dlgf_control& c) { return str("label", c.label).str("error", c.error); }
    member_writer& memory(const dlgf_control& c) { return str("default", c.deflt).flag("nomemory", c.nomemory); }
};

const char* class_of(const dlgf_control& c)
{
    static const char* const names[] = {nullptr,      "d_checkbox", "d_button", "d_text",    "d_radio",
                                        "d_groupbox", "d_edit",     "d_listbox", "d_combobox", "d_color",
                                        "d_varlist",  "d_spinner",  "d_browse",  "d_exp",     "d_frame"};
    return c.kind >= 1 && c.kind <= 14 ? names[c.kind] : nullptr;
}

}  // namespace

int dlgf_controlkind(const std::string& keyword, bool* single)
{
    for (const keyword_entry& e : kKeywords)
        if (keyword == e.word) {
            if (single)
                *single = e.single;
            return e.kind;
        }
    return 0;
}

int dlgf_parsecontrol(dlg_parse& p, const std::string& keyword, dlgf_control& c)
{
    c.kind = dlgf_controlkind(keyword, &c.single);
    if (!c.kind)
        return 198;
    c.name = tok_next(tok_delims_std);
    if (lex_chkname(c.name.c_str(), false) != 0)
        return 198;
    if (const int rc = dlgf_position(p, c.x, c.y, c.cx, c.cy))
        return rc;
    return read_options(c);
}

int dlgb_control(dlgf_control& c, cls_h page, cls_h dialog, cls_h* out)
{
    *out = CLS_NULL;
    const char* klass = class_of(c);
    if (!klass)
        return 9999;
    cls_h h = CLS_NULL;
    if (const int rc = dlg_newmember(page, c.name.c_str(), klass, &h))
        return rc;
    h = dlg_deref(h);
    member_writer w{h};
    const double missing = DS_MISSING;
    w.pos(c);
    switch (c.kind) {
    case DLG_CHECKBOX:
        w.texts(c).flag("groupbox", c.groupbox).memory(c).str("altvalue", c.option);
        w.str("onclickon", c.onclickon).str("onclickoff", c.onclickoff).dbl("msgcount", missing);
        break;
    case DLG_BUTTON:
        w.texts(c).str("onpush", c.onpush);
        break;
    case DLG_TEXT:
        w.texts(c).dbl("align", c.align);
        break;
    case DLG_RADIO:
        w.texts(c).memory(c).str("altvalue", c.option).dbl("loc", c.loc);
        w.str("onclickon", c.onclickon).str("onclickoff", c.onclickoff).dbl("msgcount", missing);
        break;
    case DLG_GROUPBOX:
    case DLG_FRAME:
        w.texts(c);
        break;
    case DLG_EDIT:
        w.texts(c).memory(c).str("altvalue", c.option).str("onclick", c.onclick).str("onchange", c.onchange);
        w.str("onreturnkey", c.onreturnkey);
        if (c.max != -1)
            w.dbl("max", c.max);
        w.flag("numonly", c.numonly).flag("password", c.password).dbl("iStart", missing).dbl("iEnd", missing);
        break;
    case DLG_LISTBOX:
        w.texts(c).memory(c);
        if (!w.rc)
            w.rc = cr_lists(c.contents, dialog, c.values);
        w.str("contents", c.contents).str("values", c.values).str("altvalue", c.option);
        w.str("ondblclick", c.ondblclick);
        if (!c.onselchange.empty())
            w.str("onselchange", c.onselchange);
        else
            w.str("onselchangelist", c.onselchangelist);
        break;
    case DLG_COMBOBOX:
        w.texts(c).memory(c).str("altvalue", c.option);
        if (!w.rc)
            w.rc = cr_lists(c.contents, dialog, c.values);
        w.str("contents", c.contents).str("values", c.values);
        w.flag("dropdown", c.dropdown).flag("dropdownlist", c.dropdownlist).flag("appendtxt", c.append);
        if (!c.onselchange.empty())
            w.str("onselchange", c.onselchange);
        else
            w.str("onselchangelist", c.onselchangelist);
        w.dbl("iStart", missing).dbl("iEnd", missing);
        break;
    case DLG_COLOR:
        w.memory(c).str("altvalue", c.option).texts(c).str("onchange", c.onchange);
        break;
    case DLG_VARLIST:
        w.texts(c).memory(c).str("altvalue", c.option).flag("allowcat", c.allowcat).flag("allowts", c.allowts);
        w.flag("varname", c.single).dbl("iStart", missing).dbl("iEnd", missing);
        break;
    case DLG_SPINNER:
        w.texts(c).memory(c).str("altvalue", c.option).str("onchange", c.onchange);
        w.dbl("max", c.max).dbl("min", c.min);
        break;
    case DLG_BROWSE:
    case DLG_EXP:
        w.texts(c).memory(c).str("altvalue", c.option).str("onchange", c.onchange);
        w.dbl("buttonwidth", c.buttonwidth).str("dialogtitle", c.dialogtitle);
        w.dbl("iStart", missing).dbl("iEnd", missing);
        if (c.kind == DLG_BROWSE)
            w.flag("save", c.save).str("filter", c.filter).str("defext", c.defext);
        break;
    default:
        break;
    }
    if (w.rc)
        return w.rc;
    *out = h;
    return 0;
}
