// The Graph Preferences property sheets.  The current sheet (General,
// Printer, Clipboard) also edits the settings `scheme`, `printcolor` and
// `copycolor`; the older sheet of the `oldgprefs` command (Graph Window,
// Printer, Clipboard, Schemes) edits the preference records and the colour
// schemes.  Pages change the live records at once; copies taken when the
// sheet opens are restored when the user cancels, Apply included.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "zanto/classes/classes.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/render/gprefs.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/graph_cmd/stylelists.h"

// Runs two tabbed preference dialogs from one set of code: a page_kind picks a page's layout, the
// fields it may edit and the handler of its commands. run_sheet takes the copies, opens the sheet
// and waits for it to close. Meanwhile page_proc fills a page when it is created and passes its
// control messages to page_command or schemes_command, which write straight into settings and
// grec_prefs. The handlers share the flag loading, which keeps a page's own filling from being
// taken for the user's edits, and the flag cancelled, which tells run_sheet to put the copies
// back.
std::uint32_t grwin_customcolours[16] = {};
// Index into grec_prefs.schemes of the scheme the older Schemes page shows. It is not among the
// saved copies, so the page reopens on the scheme last looked at, even after a cancel.
int grwin_schemeindex = 0;

namespace {

// ---- The copies and the cancel flag -------------------------------------------------------------

struct copies {
    std::string scheme;
    int printcolor = 0, copycolor = 0;
    // The records are copied whole, so a restore also brings back the fields for which the open
    // sheet has no control.
    grwin_winprefs window{};
    gdi_printprefs printer{};
    grec_exportprefs exportp{};
    grec_scheme schemes[GREC_NSCHEMES]{};
};
copies saved;
// Set by page_proc on PSN_RESET and read by run_sheet once the sheet has closed.
bool cancelled = false;
bool loading = false;  // a page fills its controls: no change to report
pal_hwnd sheet_owner = 0;

// Must run before the sheet opens, since the pages write to the live records from the first edit.
// It also clears the cancel flag, or a cancel of an earlier sheet would undo the edits of this
// one.
void save_copies()
{
    saved.scheme = settings.scheme;
    saved.printcolor = settings.printcolor;
    saved.copycolor = settings.copycolor;
    saved.window = grec_prefs.window;
    saved.printer = grec_prefs.printer;
    saved.exportp = grec_prefs.exportp;
    std::copy(std::begin(grec_prefs.schemes), std::end(grec_prefs.schemes), saved.schemes);
    cancelled = false;
}

// The argument current is true for the newer sheet. The older sheet has no control for the three
// settings, so they are left alone there, while the records are put back for both sheets.
void restore_copies(bool current)
{
    if (current) {
        settings.scheme = saved.scheme;
        settings.printcolor = saved.printcolor;
        settings.copycolor = saved.copycolor;
    }
    grec_prefs.window = saved.window;
    grec_prefs.printer = saved.printer;
    grec_prefs.exportp = saved.exportp;
    std::copy(std::begin(saved.schemes), std::end(saved.schemes), grec_prefs.schemes);
}

// The Graph window drawn again as after a resize.
void redraw_graph()
{
    const grwin_graph* g = grwin_current;
    // There may be no current graph, or its window may have been destroyed while the handle
    // remained, so the handle is tested before a message is sent to it.
    if (g && g->window && pal_iswindow(g->window))
        pal_sendmessage(g->window, WM_SIZE, SIZE_RESTORED, 0);
}

bool graph_window_exists()
{
    const grwin_graph* g = grwin_current;
    return g && g->window && pal_iswindow(g->window);
}

// ---- The pages' records -----------------------------------------------------------------------------

enum page_kind { GENERAL, PRINTER, CLIPBOARD, OLD_WINDOW, OLD_PRINTER, OLD_CLIPBOARD, OLD_SCHEMES };

// The fields of the record a page edits (null: the page has no such control).
struct fields {
    // An index into grec_prefs.schemes. The General page leaves this null because its scheme is a
    // name in settings, not an index.
    std::int32_t* scheme = nullptr;
    // Some pointers come in groups and are tested by one member: usegphsize stands for xsize and
    // ysize too, mag for xmag and ymag, lmargin for tmargin, resx for resy. A page must set a
    // group whole or leave it null.
    double *xsize = nullptr, *ysize = nullptr;
    unsigned char* usegphsize = nullptr;
    unsigned char* displaythick = nullptr;
    double *lmargin = nullptr, *tmargin = nullptr;
    std::int32_t *mag = nullptr, *xmag = nullptr, *ymag = nullptr;
    unsigned char* prlogo = nullptr;
    std::int32_t *resx = nullptr, *resy = nullptr;
    std::int32_t* copyasemf = nullptr;
    int* colormap = nullptr;
    char* face = nullptr;
    // Capacity of the face array in bytes, which bounds the copy when a font is chosen.
    std::size_t facesize = 0;
};

// Returns pointers into the live records, not copies, so a store through them takes effect at
// once. fill_page and page_command both work from this table, and a null pointer is how they learn
// that the page lacks a control.
fields fields_of(page_kind k)
{
    fields f;
    auto& w = grec_prefs.window;
    auto& p = grec_prefs.printer;
    auto& e = grec_prefs.exportp;
    // Relies on the order of page_kind: the older pages must stay after the current ones, with
    // OLD_WINDOW first among them.
    const bool old = k >= OLD_WINDOW;
    switch (k) {
    case GENERAL:
    case OLD_WINDOW:
        f.face = w.fontface;
        f.facesize = sizeof w.fontface;
        if (old) {
            f.scheme = &w.scheme;
            f.xsize = &w.xsize;
            f.ysize = &w.ysize;
            f.usegphsize = &w.usegphsize;
            f.displaythick = &w.displaythick;
        }
        break;
    case PRINTER:
    case OLD_PRINTER:
        f.face = p.fontface;
        f.facesize = sizeof p.fontface;
        f.mag = &p.mag;
        f.xmag = &p.xmag;
        f.ymag = &p.ymag;
        f.lmargin = &p.lmargin;
        f.tmargin = &p.tmargin;
        f.prlogo = &p.prlogo;
        if (old) {
            f.scheme = &p.scheme;
            f.xsize = &p.xsize;
            f.ysize = &p.ysize;
            f.usegphsize = &p.usegphsize;
        } else {
            f.colormap = &settings.printcolor;
        }
        break;
    case CLIPBOARD:
    case OLD_CLIPBOARD:
        f.face = e.fontface;
        f.facesize = sizeof e.fontface;
        f.mag = &e.mag;
        f.xmag = &e.xmag;
        f.ymag = &e.ymag;
        f.resx = &e.resx;
        f.resy = &e.resy;
        if (old) {
            f.scheme = &e.scheme;
            f.xsize = &e.xsize;
            f.ysize = &e.ysize;
            f.usegphsize = &e.usegphsize;
        } else {
            f.colormap = &settings.copycolor;
            f.copyasemf = &e.copyasemf;
        }
        break;
    // Edits whole schemes through schemes_command instead, so no pointer is set, the font face
    // included.
    case OLD_SCHEMES: break;
    }
    return f;
}

// Control ids of the pages.
enum : int {
    ID_XSIZE = 1001,
    ID_YSIZE = 1002,
    ID_MAG = 1003,
    ID_XMAG = 1004,
    ID_YMAG = 1005,
    // The two edits of add_pair: left and top margin on the printer pages, X and Y resolution on
    // the clipboard pages.
    ID_FIELD6 = 1006,
    ID_FIELD7 = 1007,
    ID_SCHEME_OR_FONT = 1040,
    ID_FONT_OR_MAP = 1041,
    // The meaning depends on the page: "Use size from graph file" on the older record pages, the
    // EMF choice on the current Clipboard page. ID_CHECK2 is likewise the logo, the line thickness
    // or the WMF choice.
    ID_CHECK1 = 1101,
    ID_CHECK2 = 1102,
    ID_SCHEMELIST = 1049,
    ID_BGBUTTON = 1021,
    // The ids from here on belong to the Schemes page and reuse numbers of the other pages, which
    // is harmless because an id is looked up within its own page. Here the runs must not meet:
    // swatches 1001 to 1010, frames 1011 to 1020, buttons 1021 to 1030, thickness lists 1040 to
    // 1048, the scheme list 1049, magnifications 1050 to 1057.
    ID_SWATCH0 = 1001,
    ID_FRAME0 = 1011,
    ID_THICK0 = 1040,
    ID_SYMMAG0 = 1050,
};

// The combo boxes of a page: the current pages have font 1040 (the General
// page scheme 1040 and font 1041) and colour mapping 1041; the older pages
// scheme 1040 and font 1041.
int font_id(page_kind k) { return (k == PRINTER || k == CLIPBOARD) ? 1040 : 1041; }

// ---- Resource tables ------------------------------------------------------------------------------------

pal_dlgitem label(const char* text, int x, int y, int w = 60) { return {PAL_STATIC, text, -1, x, y, w, 8, 0, 0}; }
// A drop-down list takes no typed text, so a choice arrives as CBN_SELCHANGE. The list is not
// sorted, which matters because several pages store the position of the chosen entry as the value.
pal_dlgitem combo(int id, int x, int y, int w = 120)
{
    return {PAL_COMBOBOX, "", id, x, y, w, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0};
}
pal_dlgitem edit(int id, int x, int y, int w = 30)
{
    return {PAL_EDIT, "", id, x, y, w, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 0};
}
pal_dlgitem check(int id, const char* text, int x, int y, int w = 110)
{
    return {PAL_BUTTON, text, id, x, y, w, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0};
}
// The first button of a set passes group as true: WS_GROUP starts the set within which checking
// one button clears the others, and Tab stops there.
pal_dlgitem radio(int id, const char* text, int x, int y, bool group)
{
    return {PAL_BUTTON, text, id, x, y, 120, 10, BS_AUTORADIOBUTTON | (group ? WS_GROUP | WS_TABSTOP : 0u), 0};
}

// The block needs 22 units below y: the edits start at y + 10 and are 12 high. On the current
// Printer page y is 48, so they end at 70 and the next block can start at 76.
void add_mags(pal_dlgtemplate& t, int y)
{
    t.items.push_back(label("Magnifications (%):", 8, y, 80));
    t.items.push_back(label("Overall", 10, y + 12, 30));
    t.items.push_back(edit(ID_MAG, 42, y + 10));
    t.items.push_back(label("Horizontal", 78, y + 12, 36));
    t.items.push_back(edit(ID_XMAG, 116, y + 10));
    t.items.push_back(label("Vertical", 152, y + 12, 30));
    t.items.push_back(edit(ID_YMAG, 184, y + 10));
}

// Margins and resolutions use the same two edit ids, so a page can hold one such pair, not both.
void add_pair(pal_dlgtemplate& t, int y, const char* title, const char* a, const char* b)
{
    t.items.push_back(label(title, 8, y, 80));
    t.items.push_back(label(a, 10, y + 12, 40));
    t.items.push_back(edit(ID_FIELD6, 52, y + 10, 40));
    t.items.push_back(label(b, 100, y + 12, 40));
    t.items.push_back(edit(ID_FIELD7, 142, y + 10, 40));
}

// The edits end at y + 24; placed at 46 they reach 70, which leaves room for the magnifications at
// 76.
void add_sizes(pal_dlgtemplate& t, int y)
{
    t.items.push_back(check(ID_CHECK1, "Use size from graph file", 8, y));
    t.items.push_back(label("X size (in)", 10, y + 14, 40));
    t.items.push_back(edit(ID_XSIZE, 52, y + 12, 40));
    t.items.push_back(label("Y size (in)", 100, y + 14, 40));
    t.items.push_back(edit(ID_YSIZE, 142, y + 12, 40));
}

pal_dlgtemplate page_template(page_kind k)
{
    pal_dlgtemplate t;
    t.w = 230;
    t.h = 160;
    const char* const colormap = "Color mapping:";
    switch (k) {
    case GENERAL:
        t.name = "GSCRNPREF";
        t.title = "General";
        t.items = {label("Scheme:", 8, 10),
                   combo(1040, 60, 8),
                   label("Font:", 8, 28),
                   combo(1041, 60, 26),
                   {PAL_STATIC,
                    "Note:  Changing the scheme will apply to future graphs and will not be applied to the "
                    "current graph, if any.  To reset the scheme of the current graph, select \"Change "
                    "scheme/size\" from the Graphics menu.",
                    -1, 8, 50, 210, 40, 0, 0}};
        break;
    case PRINTER:
        t.name = "GPRNPREF";
        t.title = "Printer";
        t.items = {label("Font:", 8, 10), combo(1040, 60, 8), label(colormap, 8, 28), combo(1041, 60, 26)};
        add_mags(t, 48);
        add_pair(t, 76, "Margins (in):", "Left", "Top");
        t.items.push_back(check(ID_CHECK2, "Print Logo", 8, 106));
        break;
    case CLIPBOARD:
        t.name = "GWMFPREF";
        t.title = "Clipboard";
        t.items = {label("Font:", 8, 10), combo(1040, 60, 8), label(colormap, 8, 28), combo(1041, 60, 26)};
        add_mags(t, 48);
        add_pair(t, 76, "Resolution (dpi):", "X dimension", "Y dimension");
        t.items.push_back(label("Clipboard format:", 8, 106, 80));
        t.items.push_back(radio(ID_CHECK1, "Enhanced Metafile (EMF)", 10, 118, true));
        t.items.push_back(radio(ID_CHECK2, "Windows Metafile (WMF)", 10, 130, false));
        break;
    case OLD_WINDOW:
        t.name = "OGSCRNPREF";
        t.title = "Graph Window";
        t.items = {label("Scheme:", 8, 10), combo(1040, 60, 8), label("Font:", 8, 28), combo(1041, 60, 26)};
        add_sizes(t, 46);
        t.items.push_back(check(ID_CHECK2, "Display line thicknesses on screen", 8, 80, 150));
        break;
    case OLD_PRINTER:
        t.name = "OGPRNPREF";
        t.title = "Printer";
        t.items = {label("Scheme:", 8, 10), combo(1040, 60, 8), label("Font:", 8, 28), combo(1041, 60, 26)};
        add_sizes(t, 46);
        add_mags(t, 76);
        add_pair(t, 104, "Margins (in):", "Left", "Top");
        t.items.push_back(check(ID_CHECK2, "Print Logo", 8, 134));
        break;
    case OLD_CLIPBOARD:
        t.name = "OGWMFPREF";
        t.title = "Clipboard";
        t.items = {label("Scheme:", 8, 10), combo(1040, 60, 8), label("Font:", 8, 28), combo(1041, 60, 26)};
        add_sizes(t, 46);
        add_mags(t, 76);
        add_pair(t, 104, "Resolution (dpi):", "X dimension", "Y dimension");
        break;
    case OLD_SCHEMES: {
        t.name = "OGSCHEMES";
        t.title = "Schemes";
        // Taller than the other pages because the tenth pen row starts at 28 + 14 * 9 = 154 and
        // ends at 166, beyond their 160 units.
        t.h = 200;
        t.items = {label("Scheme:", 8, 10), combo(ID_SCHEMELIST, 50, 8)};
        static const char* const pens[10] = {"Background", "Pen 1", "Pen 2", "Pen 3", "Pen 4",
                                             "Pen 5",      "Pen 6", "Pen 7", "Pen 8", "Pen 9"};
        for (int i = 0; i < 10; ++i) {
            const int y = 28 + 14 * i;
            t.items.push_back({PAL_BUTTON, pens[i], ID_BGBUTTON + i, 8, y, 50, 12, BS_PUSHBUTTON | WS_TABSTOP, 0});
            // The frame is one unit larger than the swatch on each side, so it shows as a border
            // around the colour.
            t.items.push_back({PAL_STATIC, "", ID_FRAME0 + i, 62, y, 22, 12, 0, 0});
            t.items.push_back({PAL_STATIC, "", ID_SWATCH0 + i, 63, y + 1, 20, 10, 0, 0});
            // The background has no thickness. Pen i therefore uses id ID_THICK0 + i - 1, so pen 1
            // is 1040 and pen 9 is 1048, just below the scheme list's 1049.
            if (i > 0)
                t.items.push_back(combo(ID_THICK0 + i - 1, 90, y, 30));
        }
        t.items.push_back(label("Symbol Magnifications:", 130, 28, 90));
        // The order must match symmag_field, which turns the position of an edit into the field it
        // shows.
        static const char* const mags[8] = {"All:", "x:", "O:", "o:", "S:", "T:", "d:", "p:"};
        for (int i = 0; i < 8; ++i) {
            t.items.push_back(label(mags[i], 132, 42 + 14 * i, 20));
            t.items.push_back(edit(ID_SYMMAG0 + i, 156, 40 + 14 * i));
        }
        break;
    }
    }
    return t;
}

// ---- Shared page helpers ------------------------------------------------------------------------------

pal_hwnd sheet_of(pal_hwnd page) { return pal_getparent(page); }
// Takes off the one that page_proc adds when storing the kind: GENERAL is 0 and is kept as 1, so
// that it is not stored as a zero.
page_kind kind_of(pal_hwnd page) { return static_cast<page_kind>(pal_getprop(page, "gpref_kind") - 1); }

// Tells the sheet that the page has unapplied edits, which is what makes its Apply button
// available.
void changed(pal_hwnd page)
{
    if (!loading)
        pal_sendmessage(sheet_of(page), PSM_CHANGED, static_cast<pal_wparam>(page));
}

// The font families of the system's scalable fonts (fontconfig), sorted.
std::vector<std::string> scalable_families()
{
    // A family is usually listed once for each of its styles; the set keeps one copy of a name and
    // puts the names in order.
    std::set<std::string> names;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Asks for the family name alone. The argument list must end with a null pointer.
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    // A null configuration means fontconfig's current one.
    if (FcFontSet* fs = FcFontList(nullptr, pat, os)) {
        for (int i = 0; i < fs->nfont; ++i) {
            FcChar8* fam = nullptr;
            // The string belongs to the font set, so it is copied into names before the set is
            // destroyed. Index 0 takes the first of the names a font may give for its family.
            if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
                names.insert(reinterpret_cast<const char*>(fam));
        }
        FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return {names.begin(), names.end()};
}

void fill_fonts(pal_hwnd page, int id, const char* face)
{
    const pal_hwnd box = pal_getdlgitem(page, id);
    if (!box)
        return;
    // A negative answer means the box could not take the entry, so the rest are not tried.
    for (const std::string& f : scalable_families())
        if (pal_sendmessage(box, CB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(f.c_str())) < 0)
            break;
    // The first family is the fallback when the stored face is not installed. That changes only
    // what is shown; the record keeps its face until the user picks another.
    pal_sendmessage(box, CB_SETCURSEL, 0);
    const pal_lresult at =
        pal_sendmessage(box, CB_FINDSTRINGEXACT, static_cast<pal_wparam>(-1), reinterpret_cast<pal_lparam>(face));
    // CB_FINDSTRINGEXACT ignores case in Windows, so the text found is read back and compared
    // exactly before it is selected.
    if (at >= 0) {
        std::string text;
        // This layer's CB_GETLBTEXT is handed the address of a std::string, not of a character
        // buffer as in Windows.
        pal_sendmessage(box, CB_GETLBTEXT, static_cast<pal_wparam>(at), reinterpret_cast<pal_lparam>(&text));
        if (text == face)
            pal_sendmessage(box, CB_SETCURSEL, static_cast<pal_wparam>(at));
    }
}

std::string combo_text(pal_hwnd page, int id)
{
    const pal_hwnd box = pal_getdlgitem(page, id);
    const pal_lresult sel = pal_sendmessage(box, CB_GETCURSEL);
    std::string text;
    if (sel >= 0)
        pal_sendmessage(box, CB_GETLBTEXT, static_cast<pal_wparam>(sel), reinterpret_cast<pal_lparam>(&text));
    return text;
}

// The limit counts characters and fits the values accepted later: 3 for a percentage up to 500, 4
// for a resolution up to 9999, 7 for a size such as 123.456.
void set_edit(pal_hwnd page, int id, const std::string& text, int limit)
{
    pal_senddlgitemmessage(page, id, EM_LIMITTEXT, static_cast<pal_wparam>(limit));
    pal_setdlgitemtext(page, id, text.c_str());
}

// Rounds for display: 6.4567 is shown as 6.457. The stored number keeps its full precision unless
// the user edits the field.
std::string fmt3(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// An integer within [lo, hi] read from a whole field; false otherwise.
bool read_int(pal_hwnd page, int id, int lo, int hi, std::int32_t& out)
{
    const std::string t = pal_getdlgitemtext(page, id);
    if (t.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    // Trailing characters refuse the text, so 12a fails. A number too large for long comes back
    // from strtol as the largest long and fails the range test. On failure out is untouched, so
    // the caller's record keeps its last good value while a field is half typed.
    if (*end != '\0' || v < lo || v > hi)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// Any text that reads whole as a number.
bool read_number(pal_hwnd page, int id, double& out)
{
    const std::string t = pal_getdlgitemtext(page, id);
    if (t.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // Blanks after the number are allowed, so 6.5 followed by a space still reads as 6.5.
    while (*end == ' ')
        ++end;
    if (*end != '\0' || end == t.c_str())
        return false;
    out = v;
    return true;
}

// Entries are added in array order, so the position chosen in the box is the scheme index that
// page_command stores.
void fill_schemes(pal_hwnd page, int id, int current)
{
    const pal_hwnd box = pal_getdlgitem(page, id);
    for (const grec_scheme& s : grec_prefs.schemes)
        pal_sendmessage(box, CB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(s.name));
    // A stored index outside the array selects the nearest end: -1 shows the first scheme.
    pal_sendmessage(box, CB_SETCURSEL, static_cast<pal_wparam>(std::clamp(current, 0, GREC_NSCHEMES - 1)));
}

// ---- The General page's scheme list (the class system's style lists) ---------------------------

struct style_list {
    cls_h names = 0, labels = 0;
};

style_list scheme_lists()
{
    style_list l;
    // A nonzero result is a failure. The caller then gets two zero handles, which both users of
    // the lists test for.
    if (gsty_populate_ext("__STYLES", "scheme", ".scheme"))
        return l;
    cls_h n = cls_objbyname("__STYLES.scheme"), b = cls_objbyname("__STYLES_LABEL.scheme");
    if (!n || !b)
        return l;
    cls_derefkeys(&n, nullptr, nullptr, nullptr);
    cls_derefkeys(&b, nullptr, nullptr, nullptr);
    l.names = n;
    l.labels = b;
    return l;
}

// Shows the labels but finds the current scheme by name. Both lists are read at the same index, so
// the position in the box also serves choose_general_scheme for finding the name.
void fill_general_schemes(pal_hwnd page)
{
    const style_list l = scheme_lists();
    if (!l.names || !l.labels)
        return;
    const pal_hwnd box = pal_getdlgitem(page, 1040);
    const int top = cls_arrmaxindex(l.labels);
    int selected = 0;
    // cls_arrmaxindex gives the last index, not a count, hence the inclusive bound.
    for (int i = 0; i <= top; ++i) {
        const char* label = cls_getstr(cls_arrelem(l.labels, i));
        // A missing label still adds an empty entry; skipping it would shift the later positions
        // away from their names.
        pal_sendmessage(box, CB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(label ? label : ""));
        const char* name = cls_getstr(cls_arrelem(l.names, i));
        if (name && settings.scheme == name)
            selected = i;
    }
    pal_sendmessage(box, CB_SETCURSEL, static_cast<pal_wparam>(selected));
}

// Fetches the lists again and uses the box position as an index into the names, so this depends on
// the same order as when the box was filled.
void choose_general_scheme(pal_hwnd page)
{
    const style_list l = scheme_lists();
    if (!l.names)
        return;
    const pal_lresult sel = pal_senddlgitemmessage(page, 1040, CB_GETCURSEL);
    if (sel < 0)
        return;
    if (const char* name = cls_getstr(cls_arrelem(l.names, static_cast<int>(sel))))
        settings.scheme = name;
}

// ---- The record pages --------------------------------------------------------------------------------

void size_edits_enable(pal_hwnd page, bool usegph)
{
    // The sizes can be typed only while the size is not taken from the graph file.
    pal_enablewindow(pal_getdlgitem(page, ID_XSIZE), !usegph);
    pal_enablewindow(pal_getdlgitem(page, ID_YSIZE), !usegph);
}

void fill_page(pal_hwnd page, page_kind k)
{
    const fields f = fields_of(k);
    // Must come before the first control is filled. Setting an edit can raise EN_CHANGE, and
    // page_command would then store the rounded text back, turning a size of 6.4567 into 6.457
    // merely by opening the page.
    loading = true;
    if (k == GENERAL)
        fill_general_schemes(page);
    if (f.scheme)
        fill_schemes(page, 1040, *f.scheme);
    fill_fonts(page, font_id(k), f.face);
    if (f.colormap) {
        const pal_hwnd box = pal_getdlgitem(page, 1041);
        // The order defines the stored number: 0 is Automatic, 1 As-is, and 2 to 4 the three
        // grayscales.
        for (const char* m : {"Automatic", "As-is", "Grayscale 1", "Grayscale 2", "Grayscale 3"})
            pal_sendmessage(box, CB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(m));
        pal_sendmessage(box, CB_SETCURSEL, static_cast<pal_wparam>(*f.colormap));
    }
    if (f.mag) {
        set_edit(page, ID_MAG, std::to_string(*f.mag), 3);
        set_edit(page, ID_XMAG, std::to_string(*f.xmag), 3);
        set_edit(page, ID_YMAG, std::to_string(*f.ymag), 3);
    }
    if (f.lmargin) {
        set_edit(page, ID_FIELD6, fmt3(*f.lmargin), 7);
        set_edit(page, ID_FIELD7, fmt3(*f.tmargin), 7);
    }
    if (f.resx) {
        set_edit(page, ID_FIELD6, std::to_string(*f.resx), 4);
        set_edit(page, ID_FIELD7, std::to_string(*f.resy), 4);
    }
    if (f.prlogo)
        pal_checkdlgbutton(page, ID_CHECK2, *f.prlogo ? 1 : 0);
    if (f.displaythick)
        pal_checkdlgbutton(page, ID_CHECK2, *f.displaythick ? 1 : 0);
    // One flag drives both radio buttons, so exactly one of them is set.
    if (f.copyasemf) {
        pal_checkdlgbutton(page, ID_CHECK1, *f.copyasemf ? 1 : 0);
        pal_checkdlgbutton(page, ID_CHECK2, *f.copyasemf ? 0 : 1);
    }
    if (f.usegphsize) {
        pal_checkdlgbutton(page, ID_CHECK1, *f.usegphsize ? 1 : 0);
        set_edit(page, ID_XSIZE, fmt3(*f.xsize), 7);
        set_edit(page, ID_YSIZE, fmt3(*f.ysize), 7);
        size_edits_enable(page, *f.usegphsize != 0);
    }
    loading = false;
}

// A control of a record page changed; true when the page stored something.
bool page_command(pal_hwnd page, page_kind k, int id, unsigned code)
{
    if (loading)
        return false;
    fields f = fields_of(k);
    if (code == CBN_SELCHANGE) {
        // Tested before the font because id 1040 is the scheme here but the font on the current
        // Printer and Clipboard pages.
        if (k == GENERAL && id == 1040) {
            choose_general_scheme(page);
            return true;
        }
        if (id == font_id(k)) {
            const std::string face = combo_text(page, id);
            // A name longer than the record's array is cut, and the result is still terminated.
            std::snprintf(f.face, f.facesize, "%s", face.c_str());
            return true;
        }
        const pal_lresult sel = pal_senddlgitemmessage(page, id, CB_GETCURSEL);
        if (sel < 0)
            return false;
        if (id == 1041 && f.colormap) {
            *f.colormap = static_cast<int>(sel);
            return true;
        }
        if (id == 1040 && f.scheme) {
            *f.scheme = static_cast<std::int32_t>(sel);
            return true;
        }
        return false;
    }
    if (code == EN_CHANGE) {
        std::int32_t v = 0;
        double d = 0;
        switch (id) {
        case ID_MAG:
        case ID_XMAG:
        case ID_YMAG:
            // The field is read at each keystroke. Typing 120 over an empty field stores 1, then
            // 12, then 120; an empty or out-of-range text stores nothing and reports no change.
            if (!f.mag || !read_int(page, id, 1, 500, v))
                return false;
            *(id == ID_MAG ? f.mag : id == ID_XMAG ? f.xmag : f.ymag) = v;
            return true;
        case ID_FIELD6:
        case ID_FIELD7:
            // Which pointer is set decides what the shared pair of edits means: margins take any
            // number, resolutions whole numbers from 1 to 9999.
            if (f.lmargin) {
                if (!read_number(page, id, d))
                    return false;
                *(id == ID_FIELD6 ? f.lmargin : f.tmargin) = d;
                return true;
            }
            if (f.resx) {
                if (!read_int(page, id, 1, 9999, v))
                    return false;
                *(id == ID_FIELD6 ? f.resx : f.resy) = v;
                return true;
            }
            return false;
        case ID_XSIZE:
        case ID_YSIZE:
            if (!f.xsize || !read_number(page, id, d))
                return false;
            *(id == ID_XSIZE ? f.xsize : f.ysize) = d;
            return true;
        default: return false;
        }
    }
    if (code == BN_CLICKED) {
        // An automatic check box has already flipped when the click is reported, so this is the
        // new state.
        const bool on = pal_isdlgbuttonchecked(page, id) != 0;
        if (id == ID_CHECK1 && f.usegphsize) {
            *f.usegphsize = on ? 1 : 0;
            size_edits_enable(page, on);
            return true;
        }
        // For the radio buttons the id clicked is the answer: the first means EMF, the second WMF.
        if (f.copyasemf && (id == ID_CHECK1 || id == ID_CHECK2)) {
            *f.copyasemf = id == ID_CHECK1 ? 1 : 0;
            return true;
        }
        if (id == ID_CHECK2 && f.prlogo) {
            *f.prlogo = on ? 1 : 0;
            return true;
        }
        if (id == ID_CHECK2 && f.displaythick) {
            *f.displaythick = on ? 1 : 0;
            return true;
        }
    }
    return false;
}

// ---- The older Schemes page -------------------------------------------------------------------------------

bool custom_scheme(int s) { return s >= GREC_SCHEME_CUSTOM1 && s <= GREC_SCHEME_CUSTOM3; }

// Returns a reference, so the same mapping serves showing and storing. Position 0 is the overall
// field; position 3, the edit marked o:, takes cls[2], which is GREC_SYM_o.
std::int32_t& symmag_field(grec_scheme& s, int i)
{
    // The edits' order: All, x, O, o, S, T, d, p.
    static const int cls[7] = {GREC_SYM_x, GREC_SYM_O, GREC_SYM_o, GREC_SYM_S, GREC_SYM_T, GREC_SYM_d, GREC_SYM_p};
    return i == 0 ? s.symmag_all : s.symmag[cls[i - 1]];
}

void paint_swatches(pal_hwnd page)
{
    const grec_scheme& s = grec_prefs.schemes[grwin_schemeindex];
    for (int i = 0; i < 10; ++i) {
        const pal_hwnd sw = pal_getdlgitem(page, ID_SWATCH0 + i);
        if (!sw)
            continue;
        const pal_rect r = pal_getclientrect(sw);
        // The fill colour has red in the high byte: red 255, green 128, blue 0 gives 0xFF8000. The
        // colour dialog uses the opposite order.
        const std::uint32_t rgb = (std::uint32_t(s.pens[i].red & 255) << 16) |
                                  (std::uint32_t(s.pens[i].green & 255) << 8) | std::uint32_t(s.pens[i].blue & 255);
        pal_draw_clear(sw);
        pal_draw_fill(sw, r, rgb);
    }
}

// Shows the scheme at grwin_schemeindex and enables its controls only for the three custom
// schemes, so the others can be viewed but not edited. It sets and clears loading itself, because
// schemes_command calls it while the page is in use.
void scheme_fill(pal_hwnd page, bool changed_scheme)
{
    grec_scheme& s = grec_prefs.schemes[grwin_schemeindex];
    const bool custom = custom_scheme(grwin_schemeindex);
    loading = true;
    for (int i = 0; i < 8; ++i) {
        set_edit(page, ID_SYMMAG0 + i, std::to_string(symmag_field(s, i)), 3);
        pal_enablewindow(pal_getdlgitem(page, ID_SYMMAG0 + i), custom);
    }
    for (int p = 1; p <= 9; ++p) {
        // Entry 0 of the list is thickness 1, so a thickness of 3 selects entry 2. schemes_command
        // adds the one back.
        pal_senddlgitemmessage(page, ID_THICK0 + p - 1, CB_SETCURSEL, static_cast<pal_wparam>(s.pens[p].thick - 1));
        pal_enablewindow(pal_getdlgitem(page, ID_THICK0 + p - 1), custom);
    }
    for (int b = 0; b < 10; ++b)
        pal_enablewindow(pal_getdlgitem(page, ID_BGBUTTON + b), custom);
    if (changed_scheme)
        for (int i = 0; i < 10; ++i) {
            pal_setdlgitemtext(page, ID_SWATCH0 + i, "");
            pal_enablewindow(pal_getdlgitem(page, ID_FRAME0 + i), true);
        }
    paint_swatches(page);
    loading = false;
}

bool schemes_command(pal_hwnd page, int id, unsigned code)
{
    if (loading)
        return false;
    // Bound to the scheme shown before the message. After the list branch changes the index, this
    // still refers to the earlier scheme, so that branch must not go on to use it.
    grec_scheme& s = grec_prefs.schemes[grwin_schemeindex];
    if (id == ID_SCHEMELIST && code == CBN_SELCHANGE) {
        const pal_lresult sel = pal_senddlgitemmessage(page, id, CB_GETCURSEL);
        if (sel < 0)
            return false;
        grwin_schemeindex = static_cast<int>(sel);
        scheme_fill(page, true);
        // Looking at another scheme alters no preference, so it must not mark the sheet as
        // changed.
        return false;
    }
    if (id >= ID_BGBUTTON && id <= ID_BGBUTTON + 9 && code == BN_CLICKED) {
        grec_schemepen& pen = s.pens[id - ID_BGBUTTON];
        pal_choosecolor cc;
        cc.owner = page;
        // The dialog wants red in the low byte, as a Windows COLORREF: red 255, green 128, blue 0
        // is 0x0080FF. The result is unpacked in the same order below.
        cc.rgb = std::uint32_t(pen.red & 255) | (std::uint32_t(pen.green & 255) << 8) |
                 (std::uint32_t(pen.blue & 255) << 16);
        std::copy(std::begin(grwin_customcolours), std::end(grwin_customcolours), cc.custom);
        // When the user backs out of the colour dialog, both the pen and the custom colours stay
        // as they were.
        if (!pal_choosecolordlg(cc))
            return false;
        // Kept outside the sheet so that the user's custom colours are offered again for the next
        // pen and the next time the sheet opens.
        std::copy(std::begin(cc.custom), std::end(cc.custom), grwin_customcolours);
        pen.red = static_cast<std::int32_t>(cc.rgb & 255);
        pen.green = static_cast<std::int32_t>((cc.rgb >> 8) & 255);
        pen.blue = static_cast<std::int32_t>((cc.rgb >> 16) & 255);
        paint_swatches(page);
        return true;
    }
    // Ids 1040 to 1048 map to pens 1 to 9; pen 0, the background, has no list.
    if (id >= ID_THICK0 && id <= ID_THICK0 + 8 && code == CBN_SELCHANGE) {
        const pal_lresult sel = pal_senddlgitemmessage(page, id, CB_GETCURSEL);
        if (sel < 0)
            return false;
        s.pens[id - ID_THICK0 + 1].thick = static_cast<std::int32_t>(sel + 1);
        return true;
    }
    if (id >= ID_SYMMAG0 && id <= ID_SYMMAG0 + 7 && code == EN_CHANGE) {
        std::int32_t v = 0;
        if (!read_int(page, id, 1, 500, v))
            return false;
        symmag_field(s, id - ID_SYMMAG0) = v;
        return true;
    }
    return false;
}

void init_schemes(pal_hwnd page)
{
    loading = true;
    fill_schemes(page, ID_SCHEMELIST, grwin_schemeindex);
    // The lists need their nine entries before scheme_fill can select one of them, so this has to
    // come first.
    for (int p = 0; p < 9; ++p)
        for (const char* n : {"1", "2", "3", "4", "5", "6", "7", "8", "9"})
            pal_senddlgitemmessage(page, ID_THICK0 + p, CB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(n));
    loading = false;
    scheme_fill(page, false);
}

// ---- The page procedure -------------------------------------------------------------------------------------

void focus_first_combo(pal_hwnd page, page_kind k)
{
    // On the record pages 1040 is the topmost box, whether it holds the scheme or the font.
    const pal_hwnd c = pal_getdlgitem(page, k == OLD_SCHEMES ? ID_SCHEMELIST : 1040);
    if (c)
        pal_setfocus(c);
}

pal_lresult page_proc(pal_hwnd page, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // Stored before the page is filled, because filling can send WM_COMMAND back here and that
        // branch asks for the kind.
        pal_setprop(page, "gpref_kind", lp + 1);
        const page_kind k = static_cast<page_kind>(lp);
        if (k == OLD_SCHEMES)
            init_schemes(page);
        else
            fill_page(page, k);
        focus_first_combo(page, k);
        // Zero tells a Windows dialog not to set the focus itself, so the focus just given to the
        // first box stays.
        return 0;
    }
    case WM_COMMAND: {
        const page_kind k = kind_of(page);
        const int id = static_cast<int>(pal_loword(wp));
        const unsigned code = pal_hiword(wp);
        const bool stored = k == OLD_SCHEMES ? schemes_command(page, id, code) : page_command(page, k, id, code);
        if (stored)
            changed(page);
        return stored ? 1 : 0;
    }
    case WM_NOTIFY: {
        const auto* h = reinterpret_cast<const pal_nmhdr*>(lp);
        if (!h)
            return 0;
        // Only noted here. The restore waits until the sheet has closed, so it is done once
        // however many pages receive the notice.
        if (h->code == PSN_RESET)
            cancelled = true;
        if (h->code == PSN_APPLY) {
            // The edits are already in the live records, so applying comes down to drawing the
            // graph with them and marking the page as unchanged.
            redraw_graph();
            pal_sendmessage(sheet_of(page), PSM_UNCHANGED, static_cast<pal_wparam>(page));
        }
        if (h->code == PSN_SETACTIVE)
            focus_first_combo(page, kind_of(page));
        // The answer to a notice goes through DWL_MSGRESULT. Zero accepts an apply and lets a page
        // become active; the return value 1 says the message was handled.
        pal_setwindowlong(page, DWL_MSGRESULT, 0);
        return 1;
    }
    default: return 0;
    }
}

int run_sheet(pal_hwnd owner, bool older)
{
    sheet_owner = owner;
    pal_propsheet sheet;
    sheet.owner = owner;
    sheet.caption = "Graph Preferences";
    sheet.startpage = 0;
    // Without a graph window there is nothing on which Apply could show its effect, so the button
    // is left out.
    sheet.noapply = !graph_window_exists();
    const std::vector<page_kind> kinds =
        older ? std::vector<page_kind>{OLD_WINDOW, OLD_PRINTER, OLD_CLIPBOARD, OLD_SCHEMES}
              : std::vector<page_kind>{GENERAL, PRINTER, CLIPBOARD};
    // The kind travels as the page's parameter and arrives as lp in WM_INITDIALOG.
    for (page_kind k : kinds)
        sheet.pages.push_back({page_template(k), page_proc, static_cast<pal_lparam>(k)});
    // Order matters: the copies are taken before the sheet can change anything, and the flag is
    // read after it has closed.
    save_copies();
    pal_propertysheet(sheet);
    if (cancelled) {
        restore_copies(!older);
    } else if (!older) {
        // The three settings are written for later sessions only here, after the sheet closes
        // without a cancel, so an Apply followed by Cancel writes none of them.
        win_regput("set_w", "scheme", settings.scheme.c_str());
        win_regputint("set_w", "printcolor", settings.printcolor);
        win_regputint("set_w", "copycolor", settings.copycolor);
    }
    // Needed after a cancel as well, since an earlier Apply may have drawn the graph with values
    // that have just been taken back.
    redraw_graph();
    sheet_owner = 0;
    return 0;
}

}  // namespace

int grwin_prefsheet(pal_hwnd owner) { return run_sheet(owner, false); }
int grwin_oldprefsheet(pal_hwnd owner) { return run_sheet(owner, true); }

int cmd_oldgprefs(int)
{
    // A batch run has no user to answer a dialog, so the command ends with an error instead of
    // opening one.
    if (interp_state.batch)
        return err_msg(8002);
    return grwin_oldprefsheet(win_state.frame);
}
