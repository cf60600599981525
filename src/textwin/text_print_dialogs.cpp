// The dialogs of text printing: "Settings" ("Printer Settings": line
// numbers, header and logo with their texts) and "Prprefs" ("Printer
// Preferences": the print scheme and its custom colours, the margins and the
// print font).  Both keep what they show in the registry section of the
// print settings ("qtxprn").
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "zanto/platform/frontend_services.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/textwin/textprint.h"

namespace {

// ---- Control ids ---------------------------------------------------------------------------------
enum : int {
    // Settings
    IDS_HEADER = 1001,
    IDS_NAME = 1002,
    IDS_PROJECT = 1003,
    IDS_PREFS = 1103,
    IDS_LINES = 1104,
    IDS_DOHEADER = 1105,
    IDS_LOGO = 1106,
    // Prprefs
    IDP_SWATCH0 = 1001,  // + style: the swatches 1002-1008
    // The swatches, colour buttons and both kinds of check box follow one scheme, base + style.
    // Style 4 (Error), for example, has swatch 1005, colour button 1025 and bold box 1105, so a
    // style number alone finds its controls.
    IDP_COLOUR0 = 1021,  // + style: the colour buttons 1022-1028
    IDP_LEFT = 1030,
    IDP_RIGHT = 1031,
    IDP_TOP = 1032,
    IDP_BOTTOM = 1033,
    IDP_SCHEME = 1040,
    IDP_FONT = 1101,
    // Shares its number with the font button without a clash, because the lowest style shown is 1
    // and so the first bold box is 1102.
    IDP_BOLD0 = 1101,       // + style: 1102-1108
    IDP_UNDERLINE0 = 1111,  // + style: 1117-1118
};

// The styles the Preferences dialog shows, with their names.
struct style_row {
    // Used both as the column in a scheme's table and as the offset added to the base control ids.
    // Style 3 has no row, so no control exists for it.
    int style;
    const char* name;
    // Whether the row gets an "Underline" box; the code that fills, enables or reads that box
    // tests this first.
    bool underline;
};
constexpr style_row style_rows[] = {{1, "Result", false}, {2, "Standard", false}, {4, "Error", false},
                                    {5, "Input", false},  {6, "Link", true},      {7, "Hilite", true}};

pal_dlgitem label(const char* text, int x, int y, int w = 60) { return {PAL_STATIC, text, -1, x, y, w, 8, 0, 0}; }
pal_dlgitem edit(int id, int x, int y, int w)
{
    return {PAL_EDIT, "", id, x, y, w, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 0};
}
pal_dlgitem check(int id, const char* text, int x, int y, int w = 80)
{
    return {PAL_BUTTON, text, id, x, y, w, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0};
}
pal_dlgitem button(int id, const char* text, int x, int y, int w = 50, unsigned style = BS_PUSHBUTTON)
{
    return {PAL_BUTTON, text, id, x, y, w, 14, style | WS_TABSTOP, 0};
}

// A text of the registry section, at most 79 characters.
void read_text(const char* section, const char* key, char* field)
{
    char buf[VIEW_PRNTEXT];
    // Goes through a local buffer, so the field is written once by a bounded copy that terminates
    // it. The field must have room for VIEW_PRNTEXT bytes.
    win_regget(section, key, "", buf, sizeof buf);
    std::snprintf(field, VIEW_PRNTEXT, "%s", buf);
}

// A switch: a stored value above 0 is on; none is on.
bool read_switch(const char* section, const char* key)
{
    char buf[32];
    // This call only finds out whether the key exists. The number read below could not tell that,
    // since its default of 0 would look the same as a stored "0".
    if (!win_regget(section, key, nullptr, buf, sizeof buf))
        return true;
    return win_reggetint(section, key, 0) > 0;
}

// A margin: the text as a number, or 1.0 when it is not one (or is empty).
double parse_margin(const std::string& text, bool* empty = nullptr)
{
    std::size_t b = 0, e = text.size();
    // The cast is needed because isspace is undefined for negative values, which a plain char can
    // give for non-ASCII text.
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    // Set before the early return, so the caller can tell a blank field from bad text although
    // both give 1.0: "  " sets it to true, "abc" to false.
    if (empty)
        *empty = b == e;
    if (b == e)
        return 1.0;
    const std::string t = text.substr(b, e - b);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The whole trimmed text has to be a number: " 0.75 " gives 0.75, but "0.75in" stops at the
    // "i" and gives 1.0. The test v != v is true only for NaN, which also becomes 1.0.
    if (!end || *end != '\0' || v != v)
        return 1.0;
    return v;
}

std::string margin_text(double v)
{
    char buf[64];
    // Three decimals, both on screen and in the registry: 0.12345 becomes "0.123".
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// ---- Settings ------------------------------------------------------------------------------------

struct settings_state {
    // Set by WM_INITDIALOG and cleared by OK and Cancel. While it is null, WM_COMMAND is ignored,
    // so a message outside that span cannot reach the print settings.
    view_prnset* ps = nullptr;
    // The flags and texts as they were when the dialog opened.
    bool logo = true, header = true, cmdnumber = true;
    char headertext[VIEW_PRNTEXT] = {}, user[VIEW_PRNTEXT] = {}, projecttext[VIEW_PRNTEXT] = {};
};
settings_state settings_dlg;

// The header text follows its own switch, while name and project both follow the logo switch. A
// disabled field keeps its text, and OK still stores it.
void settings_enable(pal_hwnd dlg, const view_prnset* ps)
{
    pal_enablewindow(pal_getdlgitem(dlg, IDS_HEADER), ps->header);
    pal_enablewindow(pal_getdlgitem(dlg, IDS_NAME), ps->logo);
    pal_enablewindow(pal_getdlgitem(dlg, IDS_PROJECT), ps->logo);
}

// ---- Preferences ---------------------------------------------------------------------------------

struct prefs_state {
    // Null unless the dialog is open, as in settings_state; the command handler returns at once
    // when it is.
    view_prnset* ps = nullptr;
    // The copy taken first, restored by Cancel.
    int scheme = 0;
    // What the print settings held before the registry was read, which may differ from `shown`.
    // With 1.0 in the settings and 0.75 in the registry, Cancel goes back to 1.0, but a field left
    // empty on OK gives 0.75.
    double margins[4] = {1, 1, 1, 1};
    // The full table is kept, not just the current scheme, because the user can edit one custom
    // scheme, switch to the other and edit that too before pressing Cancel.
    view_schemeentry schemes[VIEW_PRNSCHEMES][VIEW_NSTYLES];
    pal_logfont font;
    // The margins as shown when the dialog opened (kept by an empty field).
    double shown[4] = {1, 1, 1, 1};
};
prefs_state prefs_dlg;
// The standard colour dialog's custom colours, remembered between uses.
std::uint32_t custom_colours[16] = {};

// This array, margin_ids and margin_field share one index: 0 left, 1 right, 2 top, 3 bottom. A
// change of order in one has to be made in all three.
const char* const margin_keys[4] = {"dleft", "dright", "dtop", "dbottom"};
constexpr int margin_ids[4] = {IDP_LEFT, IDP_RIGHT, IDP_TOP, IDP_BOTTOM};

// Returns a pointer so that the same loop form can save, load and restore the margins. Every index
// other than 0 to 2 means the bottom margin.
double* margin_field(view_prnset* ps, int i)
{
    switch (i) {
    case 0: return &ps->lmargin;
    case 1: return &ps->rmargin;
    case 2: return &ps->tmargin;
    default: return &ps->bmargin;
    }
}

// Only these two schemes can be edited; for the rest the controls are shown disabled.
bool custom_scheme(int s) { return s == 2 || s == 3; }

// Packs as 0x00RRGGBB for drawing, the reverse of the order the colour dialog uses. Red 255, green
// 128, blue 0 gives 0xFF8000 here and 0x0080FF in prefs_colour. The masks keep each part within
// its own byte.
std::uint32_t entry_rgb(const view_schemeentry& e)
{
    return (std::uint32_t(e.red & 255) << 16) | (std::uint32_t(e.green & 255) << 8) | std::uint32_t(e.blue & 255);
}

void paint_swatch(pal_hwnd dlg, const view_prnset* ps, int style)
{
    const pal_hwnd sw = pal_getdlgitem(dlg, IDP_SWATCH0 + style);
    if (!sw)
        return;
    pal_draw_clear(sw);
    pal_draw_fill(sw, pal_getclientrect(sw), entry_rgb(ps->schemes[ps->scheme][style]));
}

// The check boxes, swatches and enabled states of the current scheme.
void prefs_refresh(pal_hwnd dlg, const view_prnset* ps)
{
    // The controls are filled from the table in either case; a fixed scheme differs only in that
    // its controls are disabled.
    const bool custom = custom_scheme(ps->scheme);
    for (const style_row& r : style_rows) {
        const view_schemeentry& e = ps->schemes[ps->scheme][r.style];
        pal_checkdlgbutton(dlg, IDP_BOLD0 + r.style, e.bold ? BST_CHECKED : BST_UNCHECKED);
        pal_enablewindow(pal_getdlgitem(dlg, IDP_BOLD0 + r.style), custom);
        if (r.underline) {
            pal_checkdlgbutton(dlg, IDP_UNDERLINE0 + r.style, e.underline ? BST_CHECKED : BST_UNCHECKED);
            pal_enablewindow(pal_getdlgitem(dlg, IDP_UNDERLINE0 + r.style), custom);
        }
        pal_enablewindow(pal_getdlgitem(dlg, IDP_COLOUR0 + r.style), custom);
        paint_swatch(dlg, ps, r.style);
    }
}

void prefs_init(pal_hwnd dlg, view_prnset* ps)
{
    prefs_state& st = prefs_dlg;
    // The copy for Cancel has to be complete before the loop further down overwrites the margins
    // with the registry's values.
    st.ps = ps;
    st.scheme = ps->scheme;
    for (int i = 0; i < 4; ++i)
        st.margins[i] = *margin_field(ps, i);
    // Treats the two-dimensional table as one run of VIEW_PRNSCHEMES * VIEW_NSTYLES entries;
    // prefs_cancel copies it back the same way.
    std::copy(&ps->schemes[0][0], &ps->schemes[0][0] + VIEW_PRNSCHEMES * VIEW_NSTYLES, &st.schemes[0][0]);
    st.font = ps->logfont;
    // Names are added in scheme order and the list is not sorted, so a position in the list is
    // also the scheme number. CB_SETCURSEL below and CB_GETCURSEL in the dialog procedure rely on
    // this.
    for (int i = 0; i < VIEW_PRNSCHEMES; ++i)
        pal_senddlgitemmessage(dlg, IDP_SCHEME, CB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(view_prnschemename(i)));
    pal_senddlgitemmessage(dlg, IDP_SCHEME, CB_SETCURSEL, static_cast<pal_wparam>(ps->scheme));
    // The stored margins: read here only, so that a job prints with them
    // only when this dialog was opened.
    for (int i = 0; i < 4; ++i) {
        char buf[64];
        win_regget(ps->name.c_str(), margin_keys[i], "1.0", buf, sizeof buf);
        const double v = parse_margin(buf);
        *margin_field(ps, i) = v;
        st.shown[i] = v;
        pal_setdlgitemtext(dlg, margin_ids[i], margin_text(v).c_str());
    }
    prefs_refresh(dlg, ps);
}

// The scheme, its colours, the check boxes and the font are already in the print settings, since
// each change was written there when it was made. The margins are the exception: their fields are
// read only here.
void prefs_ok(pal_hwnd dlg, view_prnset* ps)
{
    if (view_hooks.savefont)
        view_hooks.savefont(ps->name.c_str(), ps->logfont);
    view_prnapplyscheme(ps);
    // Lives until the function returns, so it spans the writes of all four margins.
    win_regbatch batch;
    for (int i = 0; i < 4; ++i) {
        bool empty = false;
        double v = parse_margin(pal_getdlgitemtext(dlg, margin_ids[i]), &empty);
        // An empty field and a wrong one differ. If 0.75 was shown, an empty field stores "0.750",
        // "abc" stores "1.000" and "0.5" stores "0.500".
        if (empty)
            v = prefs_dlg.shown[i];
        *margin_field(ps, i) = v;
        win_regput(ps->name.c_str(), margin_keys[i], margin_text(v).c_str());
    }
}

// Undoes the changes made directly in the print settings. The scheme is applied last, once the
// number, table and font are back. The colour dialog's custom colours are not part of the copy and
// stay as they are.
void prefs_cancel(view_prnset* ps)
{
    const prefs_state& st = prefs_dlg;
    ps->scheme = st.scheme;
    for (int i = 0; i < 4; ++i)
        *margin_field(ps, i) = st.margins[i];
    std::copy(&st.schemes[0][0], &st.schemes[0][0] + VIEW_PRNSCHEMES * VIEW_NSTYLES, &ps->schemes[0][0]);
    ps->logfont = st.font;
    view_prnapplyscheme(ps);
}

void prefs_colour(pal_hwnd dlg, view_prnset* ps, int style)
{
    // A reference into the table itself, so the new colour takes effect without a further store.
    // The caller checks first that the scheme is a custom one.
    view_schemeentry& e = ps->schemes[ps->scheme][style];
    pal_choosecolor cc;
    cc.owner = dlg;
    // The system's order: 0x00BBGGRR.
    cc.rgb = std::uint32_t(e.red & 255) | (std::uint32_t(e.green & 255) << 8) | (std::uint32_t(e.blue & 255) << 16);
    std::copy(std::begin(custom_colours), std::end(custom_colours), cc.custom);
    // If the user cancels, neither the entry nor the remembered custom colours change.
    if (!pal_choosecolordlg(cc))
        return;
    std::copy(std::begin(cc.custom), std::end(cc.custom), custom_colours);
    // Unpacks from the lowest byte up: 0x0080FF gives red 255, green 128, blue 0.
    e.red = static_cast<int>(cc.rgb & 255);
    e.green = static_cast<int>((cc.rgb >> 8) & 255);
    e.blue = static_cast<int>((cc.rgb >> 16) & 255);
    paint_swatch(dlg, ps, style);
}

void prefs_font(pal_hwnd dlg, view_prnset* ps)
{
    pal_choosefont cf;
    cf.owner = dlg;
    cf.font = ps->logfont;
    // Starts the dialog on the current font and offers fixed-pitch fonts only.
    cf.flags = CF_INITTOLOGFONTSTRUCT | CF_FIXEDPITCHONLY;
    if (pal_choosefontdlg(cf))
        ps->logfont = cf.font;
}

// Preferences opened from Settings is owned by that modal dialog. Without one the main window is
// the owner, or 0 when no hook supplies it.
pal_hwnd dialog_owner()
{
    if (const pal_hwnd d = pal_modaldialog())
        return d;
    return view_prnhooks.mainwindow ? view_prnhooks.mainwindow() : 0;
}

}  // namespace

pal_dlgtemplate view_prnsettingstemplate()
{
    pal_dlgtemplate t;
    t.name = "Settings";
    t.title = "Printer Settings";
    t.w = 220;
    t.h = 130;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.items = {
        check(IDS_LINES, "Pri&nt Line #s", 8, 8),
        check(IDS_DOHEADER, "Print &Header", 8, 22),
        check(IDS_LOGO, "Print &Logo", 8, 36),
        label("Header:", 8, 56, 40),
        edit(IDS_HEADER, 50, 54, 160),
        label("Name:", 8, 72, 40),
        edit(IDS_NAME, 50, 70, 160),
        label("Project:", 8, 88, 40),
        edit(IDS_PROJECT, 50, 86, 160),
        button(IDOK, "OK", 42, 108, 50, BS_DEFPUSHBUTTON),
        button(IDCANCEL, "Cancel", 98, 108),
        button(IDS_PREFS, "Prefs...", 154, 108),
    };
    return t;
}

pal_dlgtemplate view_prnprefstemplate()
{
    pal_dlgtemplate t;
    t.name = "Prprefs";
    t.title = "Printer Preferences";
    t.w = 230;
    t.h = 200;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.items = {label("Color scheme:", 8, 10, 50),
               {PAL_COMBOBOX, "", IDP_SCHEME, 60, 8, 100, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0}};
    // Each style row takes 16 units. Six rows move y from 28 to 124, which puts the OK button at
    // 182 and its lower edge at 196, just inside the height of 200. A further row needs a taller
    // dialog.
    int y = 28;
    for (const style_row& r : style_rows) {
        t.items.push_back(button(IDP_COLOUR0 + r.style, r.name, 8, y - 2));
        // An empty static control; paint_swatch finds it by id and fills it with the colour.
        t.items.push_back({PAL_STATIC, "", IDP_SWATCH0 + r.style, 62, y, 20, 10, 0, 0});
        t.items.push_back(check(IDP_BOLD0 + r.style, "Bold", 90, y, 40));
        if (r.underline)
            t.items.push_back(check(IDP_UNDERLINE0 + r.style, "Underline", 134, y, 60));
        y += 16;
    }
    t.items.push_back(label("Margins (inches):", 8, y + 4, 80));
    t.items.push_back(label("Left", 8, y + 20, 24));
    t.items.push_back(edit(IDP_LEFT, 34, y + 18, 36));
    t.items.push_back(label("Right", 78, y + 20, 24));
    t.items.push_back(edit(IDP_RIGHT, 104, y + 18, 36));
    t.items.push_back(label("Top", 8, y + 36, 24));
    t.items.push_back(edit(IDP_TOP, 34, y + 34, 36));
    t.items.push_back(label("Bottom", 78, y + 36, 24));
    t.items.push_back(edit(IDP_BOTTOM, 104, y + 34, 36));
    t.items.push_back(button(IDP_FONT, "Font...", 160, y + 18));
    t.items.push_back(button(IDOK, "OK", 60, y + 58, 50, BS_DEFPUSHBUTTON));
    t.items.push_back(button(IDCANCEL, "Cancel", 120, y + 58));
    return t;
}

pal_lresult view_prnsettingsproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    settings_state& st = settings_dlg;
    switch (msg) {
    case WM_INITDIALOG: {
        auto* ps = reinterpret_cast<view_prnset*>(lp);
        st.ps = ps;
        // Saved before the registry values are loaded over the same fields, so Cancel returns to
        // the state before the dialog and not to what the registry holds.
        st.logo = ps->logo;
        st.header = ps->header;
        st.cmdnumber = ps->cmdnumber;
        std::memcpy(st.headertext, ps->headertext, VIEW_PRNTEXT);
        std::memcpy(st.user, ps->user, VIEW_PRNTEXT);
        std::memcpy(st.projecttext, ps->projecttext, VIEW_PRNTEXT);
        const char* section = ps->name.c_str();
        read_text(section, "header", ps->headertext);
        read_text(section, "name", ps->user);
        read_text(section, "project", ps->projecttext);
        ps->cmdnumber = read_switch(section, "dolines");
        ps->header = read_switch(section, "doheader");
        ps->logo = read_switch(section, "dologo");
        pal_checkdlgbutton(dlg, IDS_LINES, ps->cmdnumber ? BST_CHECKED : BST_UNCHECKED);
        pal_checkdlgbutton(dlg, IDS_DOHEADER, ps->header ? BST_CHECKED : BST_UNCHECKED);
        pal_checkdlgbutton(dlg, IDS_LOGO, ps->logo ? BST_CHECKED : BST_UNCHECKED);
        // One less than the buffer, leaving room for the terminating zero, so what the user can
        // type is not cut off when OK copies it.
        for (int id : {IDS_HEADER, IDS_NAME, IDS_PROJECT})
            pal_senddlgitemmessage(dlg, id, EM_LIMITTEXT, VIEW_PRNTEXT - 1);
        pal_setdlgitemtext(dlg, IDS_HEADER, ps->headertext);
        pal_setdlgitemtext(dlg, IDS_NAME, ps->user);
        pal_setdlgitemtext(dlg, IDS_PROJECT, ps->projecttext);
        settings_enable(dlg, ps);
        return 1;
    }
    case WM_COMMAND: {
        view_prnset* ps = st.ps;
        if (!ps)
            return 0;
        const int id = static_cast<int>(pal_loword(wp));
        switch (id) {
        case IDS_LINES:
        case IDS_DOHEADER:
        case IDS_LOGO: {
            // A click takes effect at once.
            const bool on = pal_isdlgbuttonchecked(dlg, id) == BST_CHECKED;
            (id == IDS_LINES ? ps->cmdnumber : id == IDS_DOHEADER ? ps->header : ps->logo) = on;
            settings_enable(dlg, ps);
            return 1;
        }
        // Works on the same print settings and has its own OK and Cancel. The copy in
        // settings_state holds no scheme, margins or font, so cancelling Settings later leaves
        // accepted preferences in place.
        case IDS_PREFS: view_prnprefsdlg(ps); return 1;
        case IDOK: {
            const char* section = ps->name.c_str();
            const struct {
                int id;
                char* field;
                const char* key;
            } texts[] = {{IDS_HEADER, ps->headertext, "header"},
                         {IDS_NAME, ps->user, "name"},
                         {IDS_PROJECT, ps->projecttext, "project"}};
            win_regbatch batch;
            for (const auto& x : texts) {
                // The texts are read only on OK, unlike the switches, which were updated at each
                // click. The registry gets the copied field, so it matches what the print settings
                // hold.
                const std::string s = pal_getdlgitemtext(dlg, x.id);
                std::snprintf(x.field, VIEW_PRNTEXT, "%s", s.c_str());
                win_regput(section, x.key, x.field);
            }
            win_regputint(section, "dolines", ps->cmdnumber ? 1 : 0);
            win_regputint(section, "doheader", ps->header ? 1 : 0);
            win_regputint(section, "dologo", ps->logo ? 1 : 0);
            // Cleared before the dialog ends, so a command that arrives while it closes is
            // ignored.
            st.ps = nullptr;
            pal_enddialog(dlg, IDOK);
            return 1;
        }
        case IDCANCEL:
            ps->logo = st.logo;
            ps->header = st.header;
            ps->cmdnumber = st.cmdnumber;
            std::memcpy(ps->headertext, st.headertext, VIEW_PRNTEXT);
            std::memcpy(ps->user, st.user, VIEW_PRNTEXT);
            std::memcpy(ps->projecttext, st.projecttext, VIEW_PRNTEXT);
            st.ps = nullptr;
            pal_enddialog(dlg, IDCANCEL);
            return 1;
        default: return 0;
        }
    }
    default: return 0;
    }
}

int view_prnprefsdlg(view_prnset* ps)
{
    const pal_lresult r =
        pal_dialogbox(view_prnprefstemplate(), dialog_owner(), view_prnprefsproc, reinterpret_cast<pal_lparam>(ps));
    // Any result other than IDOK counts as Cancel, so callers have two cases to handle.
    return r == IDOK ? IDOK : IDCANCEL;
}

pal_lresult view_prnprefsproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG: prefs_init(dlg, reinterpret_cast<view_prnset*>(lp)); return 1;
    case WM_COMMAND: {
        view_prnset* ps = prefs_dlg.ps;
        if (!ps)
            return 0;
        const int id = static_cast<int>(pal_loword(wp));
        const unsigned code = pal_hiword(wp);
        if (id == IDP_SCHEME) {
            if (code != CBN_SELCHANGE)
                return 0;
            const pal_lresult sel = pal_senddlgitemmessage(dlg, IDP_SCHEME, CB_GETCURSEL);
            // CB_GETCURSEL gives a negative value when nothing is selected. The check keeps the
            // number a valid row, as it indexes the scheme table from here on.
            if (sel < 0 || sel >= VIEW_PRNSCHEMES)
                return 0;
            // Edits to the scheme being left are kept, since each scheme has its own row in the
            // table.
            ps->scheme = static_cast<int>(sel);
            prefs_refresh(dlg, ps);
            return 1;
        }
        if (id == IDOK) {
            prefs_ok(dlg, ps);
            prefs_dlg.ps = nullptr;
            pal_enddialog(dlg, IDOK);
            return 1;
        }
        if (id == IDCANCEL) {
            prefs_cancel(ps);
            prefs_dlg.ps = nullptr;
            pal_enddialog(dlg, IDCANCEL);
            return 1;
        }
        if (id == IDP_FONT) {
            prefs_font(dlg, ps);
            return 1;
        }
        for (const style_row& r : style_rows) {
            // Bound to the current scheme's entry, so the assignments below change the print
            // settings at once; Cancel brings the old values back from the copy.
            view_schemeentry& e = ps->schemes[ps->scheme][r.style];
            if (id == IDP_COLOUR0 + r.style) {
                // With a fixed scheme the click counts as handled but opens no dialog. The check
                // boxes below instead fall through to the final return 0.
                if (custom_scheme(ps->scheme))
                    prefs_colour(dlg, ps, r.style);
                return 1;
            }
            if (id == IDP_BOLD0 + r.style && custom_scheme(ps->scheme)) {
                e.bold = pal_isdlgbuttonchecked(dlg, id) == BST_CHECKED;
                return 1;
            }
            if (r.underline && id == IDP_UNDERLINE0 + r.style && custom_scheme(ps->scheme)) {
                e.underline = pal_isdlgbuttonchecked(dlg, id) == BST_CHECKED;
                return 1;
            }
        }
        return 0;
    }
    default: return 0;
    }
}
