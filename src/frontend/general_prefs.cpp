// The General Preferences sheet: five pages that set the colour schemes and
// line gaps of the Results window and the Viewer, the Data Editor's copy
// options, the window options and the Internet proxy.  The pages change the
// live settings at once; a snapshot taken before the sheet shows is written
// back when the sheet is cancelled, which also undoes what Apply did.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zanto/frontend/frontend.h"
#include "zanto/net/http.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

// Runs one property sheet over `settings`, `win_state` and the two view records. genpref_open
// takes the snapshot, stays in the sheet until it closes, and writes the snapshot back if a page
// saw a cancel notice. Page procedures are reached through `guarded`, which silences change
// reports while controls are being filled. Boxes, schemes, colours and line gaps are written as
// they are edited, while the scroll-back size and the proxy's text fields wait for Apply. Apply
// goes through sheet_notice: the current page stores its fields, then the records are rebuilt and
// the windows floated or docked to match.
std::uint32_t genpref_customcolours[16] = {};

namespace {

// ---- The snapshot ------------------------------------------------------------------------------

struct record_snapshot {
    // One view record's share of the snapshot: its line gap, the number of its chosen scheme, and
    // the three schemes the user can edit.
    int linegap = 0, scheme = 0;
    // Row s holds scheme 3 + s, so rows 0 to 2 are schemes 3 to 5. The other schemes need no copy,
    // because the controls that edit entries are enabled for these three alone.
    view_schemeentry custom[3][VIEW_NSTYLES];
};
// Everything the sheet can put back on cancel. A setting added to a page needs a field here and a
// line in both genpref_save and genpref_restore, or cancelling will leave it changed. The initial
// values do not matter to a restore, since genpref_save overwrites them before the sheet opens.
struct snapshot {
    bool httpproxy = false, httpproxyauth = false;
    std::string host, user, pw;
    int port = 80;
    bool preserve = true, vnames = true, labels = true;
    int scrollbufsize = 32000;
    bool revwindow = false, varwindow = false, xptheme = false;
    record_snapshot rec[2];
};
snapshot snap;
// Set by a page's PSN_RESET and read once the sheet has closed. Several pages may set it; the
// restore still runs once.
bool cancelled = false;
bool loading = false;  // a page fills its controls: no change to report

// The order is tied to snapshot::rec: index 0 is the Results record and index 1 the Viewer's.
view_window* const records[2] = {&view_results, &view_viewer};

// Must run before the sheet is shown, because the pages edit the live values from their first
// click and nothing else remembers the old ones.
void genpref_save()
{
    snap.httpproxy = settings.httpproxy;
    snap.httpproxyauth = settings.httpproxyauth;
    snap.host = settings.httpproxyhost;
    snap.port = settings.httpproxyport;
    snap.user = settings.httpproxyuser;
    snap.pw = settings.httpproxypw;
    snap.preserve = win_state.edit_preserve;
    snap.vnames = win_state.edit_vnames;
    snap.labels = win_state.edit_labels;
    snap.scrollbufsize = settings.scrollbufsize;
    snap.revwindow = settings.revwindow;
    snap.varwindow = settings.varwindow;
    snap.xptheme = settings.xptheme;
    for (int r = 0; r < 2; ++r) {
        snap.rec[r].linegap = records[r]->linegap;
        snap.rec[r].scheme = records[r]->scheme;
        for (int s = 0; s < 3; ++s)
            for (int e = 0; e < VIEW_NSTYLES; ++e)
                snap.rec[r].custom[s][e] = records[r]->schemes[3 + s][e];
    }
    // Cleared for each opening; a flag left from an earlier cancelled sheet would otherwise undo
    // this one even when it is closed with OK.
    cancelled = false;
}

// The records' schemes and fonts rebuilt; the windows repainted.
void rebuild_records()
{
    for (view_window* w : records) {
        // A record with a negative kind gets no rebuild, though whatever was stored in its fields
        // stays there.
        if (w->kind < 0)
            continue;
        view_applyscheme(w);
        view_setfonts(w);
    }
    // `settings` has a single line gap and it follows the Results window; the Viewer's gap lives
    // only in its own record.
    settings.linegap = view_results.linegap;
}

void float_windows()
{
    // The Review window is touched only when the wanted state differs from the present one, while
    // the Variables window is told its state on each call.
    if (settings.revwindow != revw_floating())
        revw_setfloat(settings.revwindow ? 1 : 0);
    varw_setfloat(settings.varwindow ? 1 : 0);
}

// Works in two steps: all values are put back first, then the windows are made to follow.
// float_windows and rebuild_records read the live values, so calling them earlier would apply the
// cancelled choices again.
void genpref_restore()
{
    settings.httpproxy = snap.httpproxy;
    settings.httpproxyauth = snap.httpproxyauth;
    settings.httpproxyhost = snap.host;
    settings.httpproxyport = snap.port;
    settings.httpproxyuser = snap.user;
    settings.httpproxypw = snap.pw;
    win_state.edit_preserve = snap.preserve;
    win_state.edit_vnames = snap.vnames;
    win_state.edit_labels = snap.labels;
    settings.scrollbufsize = snap.scrollbufsize;
    settings.revwindow = snap.revwindow;
    settings.varwindow = snap.varwindow;
    settings.xptheme = snap.xptheme;
    for (int r = 0; r < 2; ++r) {
        records[r]->linegap = snap.rec[r].linegap;
        records[r]->scheme = snap.rec[r].scheme;
        // Only schemes 3 to 5 are written back, matching what genpref_save copied.
        for (int s = 0; s < 3; ++s)
            for (int e = 0; e < VIEW_NSTYLES; ++e)
                records[r]->schemes[3 + s][e] = snap.rec[r].custom[s][e];
    }
    float_windows();
    rebuild_records();
}

// ---- Shared page helpers ---------------------------------------------------------------------------

pal_hwnd sheet_of(pal_hwnd page) { return pal_getparent(page); }

void changed(pal_hwnd page)
{
    // The page handle goes along so that the sheet knows which page has something to apply. During
    // WM_INITDIALOG the report is dropped, or merely opening a page would count as an edit.
    if (!loading)
        pal_sendmessage(sheet_of(page), PSM_CHANGED, static_cast<pal_wparam>(page));
}

bool is_current(pal_hwnd page)
{
    const pal_hwnd sheet = sheet_of(page);
    // The answer is not taken from the send's return value: the sheet leaves it in its
    // DWL_MSGRESULT slot, which must be read before another message overwrites it.
    pal_sendmessage(sheet, PSM_GETCURRENTPAGEHWND);
    return static_cast<pal_hwnd>(pal_getwindowlong(sheet, DWL_MSGRESULT)) == page;
}

// Apply, from the current page: schemes and fonts rebuilt, the floating
// windows re-made when their choice changed, nothing left to apply.
void genpref_apply(pal_hwnd page)
{
    // The order ends with PSM_UNCHANGED on purpose: storing a field may rewrite its text, which
    // reports a change, and the later message clears that report.
    rebuild_records();
    float_windows();
    pal_sendmessage(sheet_of(page), PSM_UNCHANGED, static_cast<pal_wparam>(page));
}

// The sheet's notices to a page: Apply, which the current page alone acts
// on (storing its fields first), and Cancel.
void sheet_notice(pal_hwnd page, pal_lparam lp, void (*store)(pal_hwnd) = nullptr)
{
    const pal_nmhdr* h = reinterpret_cast<const pal_nmhdr*>(lp);
    // A notice without a header carries no code to test, so it is dropped.
    if (!h)
        return;
    // Apply can reach several pages; without this test each of them would rebuild the records and
    // windows again.
    if (h->code == PSN_APPLY && is_current(page)) {
        // Pages whose controls write through at once pass no `store`. Where there is one it runs
        // before genpref_apply, so that the rebuild sees the stored values.
        if (store)
            store(page);
        genpref_apply(page);
    }
    // Only the flag is set here. The restore waits until genpref_open has the sheet closed, when
    // no page can write to the settings any more.
    if (h->code == PSN_RESET)
        cancelled = true;
}

// An unsigned number read from a field; false when it holds none.
bool read_unsigned(pal_hwnd page, int id, long& out)
{
    const std::string t = pal_getdlgitemtext(page, id);
    // Digits alone are accepted, so a sign, a blank or a decimal point refuses the whole field.
    // The limit of nine digits keeps the value at 999999999 or less, which fits a 32-bit long;
    // "1234567890" is refused. On refusal `out` is left as it was.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 9)
        return false;
    out = std::strtol(t.c_str(), nullptr, 10);
    return true;
}

bool checked(pal_hwnd page, int id) { return pal_isdlgbuttonchecked(page, id) == BST_CHECKED; }
void check(pal_hwnd page, int id, bool on) { pal_checkdlgbutton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }

const pal_nmhdr* notification(pal_lparam lp) { return reinterpret_cast<const pal_nmhdr*>(lp); }

pal_dlgitem item(const char* cls, const char* text, int id, int x, int y, int w, int h, unsigned style = 0)
{
    return {cls, text, id, x, y, w, h, style, 0};
}

// ---- The colour pages ----------------------------------------------------------------------------------

constexpr int SCHEME_LIST = 1040, LINEGAP = 1030, SAMPLE0 = 1001, BUTTON0 = 1021, BOLD0 = 1100, UNDERLINE0 = 1110;
// Indexed by scheme entry. Entry 3 has an empty name because colour_template gives it a sample but
// no button.
const char* const entry_names[VIEW_NSTYLES] = {"Background", "Result", "Standard", "",
                                               "Error",      "Input",  "Link",     "Hilite"};
// The entries whose bold box exists; the underline boxes are those of Link and Hilite.
constexpr int BOLD_ENTRIES[] = {1, 2, 4, 5, 6, 7};
// Control ids are a base plus the entry number, so Link's underline box is 1110 + 6 = 1116. The
// bold ids from 1100 must stay below 1110, where the underline ids begin.
constexpr int UNDERLINE_ENTRIES[] = {6, 7};

// The record is the page's creation parameter, kept as a window property by WM_INITDIALOG. This is
// how one procedure serves both colour pages; before that message the result is null.
view_window* record_of(pal_hwnd page) { return reinterpret_cast<view_window*>(pal_getprop(page, "genpref_rec")); }

// Packs the colour with red in the high byte: red 255, green 128, blue 0 gives 0xFF8000. The
// colour dialog wants the opposite order, so this value must not be handed to genpref_pickcolor's
// dialog.
std::uint32_t entry_colour(const view_window* w, int entry)
{
    const view_schemeentry& e = w->schemes[w->scheme][entry];
    return (static_cast<std::uint32_t>(e.red & 255) << 16) | (static_cast<std::uint32_t>(e.green & 255) << 8) |
           static_cast<std::uint32_t>(e.blue & 255);
}

// A colour sample drawn as a solid fill of its entry's colour.
void draw_samples(pal_hwnd page)
{
    const view_window* w = record_of(page);
    for (int e = 0; e < VIEW_NSTYLES; ++e) {
        const pal_hwnd s = pal_getdlgitem(page, SAMPLE0 + e);
        if (!s)
            continue;
        const std::uint32_t c = entry_colour(w, e);
        pal_setprop(s, "colour", static_cast<pal_lparam>(c));
        pal_draw_clear(s);
        pal_draw_fill(s, pal_getclientrect(s), c);
        pal_invalidaterect(s, nullptr, true);
    }
}

void genpref_enablecolors(pal_hwnd page)
{
    const view_window* w = record_of(page);
    // Schemes 3 to 5 are the editable ones. Since the handlers write to whichever scheme is
    // selected, disabling the controls is what keeps the others unchanged, and the snapshot relies
    // on that.
    const bool custom = w->scheme >= 3 && w->scheme <= 5;
    for (int e : BOLD_ENTRIES)
        pal_enablewindow(pal_getdlgitem(page, BOLD0 + e), custom);
    for (int e : UNDERLINE_ENTRIES)
        pal_enablewindow(pal_getdlgitem(page, UNDERLINE0 + e), custom);
    for (int id = BUTTON0; id <= BUTTON0 + 7; ++id)
        if (const pal_hwnd b = pal_getdlgitem(page, id))
            pal_enablewindow(b, custom);
}

// Brings the page in line with the record's selected scheme; needed after each change of scheme,
// since boxes, samples and enabled state all depend on it. The loop starts at 1 because the
// background has neither bold nor underline.
void show_boxes(pal_hwnd page)
{
    const view_window* w = record_of(page);
    for (int e = 1; e < VIEW_NSTYLES; ++e) {
        check(page, BOLD0 + e, w->schemes[w->scheme][e].bold);
        check(page, UNDERLINE0 + e, w->schemes[w->scheme][e].underline);
    }
    genpref_enablecolors(page);
    draw_samples(page);
}

void genpref_pickcolor(pal_hwnd page, int entry)
{
    view_window* w = record_of(page);
    // A reference into the live scheme, so the assignments after the dialog change the record
    // itself.
    view_schemeentry& e = w->schemes[w->scheme][entry];
    pal_choosecolor cc;
    cc.owner = win_state.frame;
    // Red goes in the low byte here, as the platform's colour dialog expects: red 255, green 128,
    // blue 0 becomes 0x0080FF.
    cc.rgb = static_cast<std::uint32_t>(e.red & 255) | (static_cast<std::uint32_t>(e.green & 255) << 8) |
             (static_cast<std::uint32_t>(e.blue & 255) << 16);
    std::copy(std::begin(genpref_customcolours), std::end(genpref_customcolours), cc.custom);
    const bool ok = pal_choosecolordlg(cc);
    // The custom palette is copied back before the result is tested, so colours mixed in the
    // dialog are still offered next time even when it was cancelled. They are not part of the
    // snapshot.
    std::copy(std::begin(cc.custom), std::end(cc.custom), genpref_customcolours);
    if (!ok)
        return;
    e.red = static_cast<int>(cc.rgb & 255);
    e.green = static_cast<int>((cc.rgb >> 8) & 255);
    e.blue = static_cast<int>((cc.rgb >> 16) & 255);
    draw_samples(page);
    changed(page);
}

// Both colour pages share this layout and its control ids; the ids need only be unique within a
// page, and the title tells the two apart.
pal_dlgtemplate colour_template(const char* title)
{
    pal_dlgtemplate t;
    t.name = "RESCOLOR";
    t.title = title;
    t.w = 250;
    t.h = 180;
    t.items.push_back(item(PAL_STATIC, "Color scheme:", -1, 7, 9, 50, 8));
    t.items.push_back(item(PAL_COMBOBOX, "", SCHEME_LIST, 60, 7, 100, 80, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL));
    for (int e = 0; e < VIEW_NSTYLES; ++e) {
        // Rows are 16 units apart from 26 down: entry 7 lands at 138 and its button ends at 151,
        // just clear of the line gap field at 156. Another row would run into it.
        const int y = 26 + 16 * e;
        t.items.push_back(item(PAL_STATIC, "", SAMPLE0 + e, 7, y, 20, 12));
        if (e != 3)
            t.items.push_back(item(PAL_BUTTON, entry_names[e], BUTTON0 + e, 32, y, 60, 13, WS_TABSTOP));
        for (int b : BOLD_ENTRIES)
            if (b == e)
                t.items.push_back(
                    item(PAL_BUTTON, "Bold", BOLD0 + e, 100, y + 2, 40, 10, BS_AUTOCHECKBOX | WS_TABSTOP));
        for (int u : UNDERLINE_ENTRIES)
            if (u == e)
                t.items.push_back(
                    item(PAL_BUTTON, "Underline", UNDERLINE0 + e, 145, y + 2, 50, 10, BS_AUTOCHECKBOX | WS_TABSTOP));
    }
    t.items.push_back(item(PAL_STATIC, "Line gap (pixels):", -1, 7, 158, 60, 8));
    t.items.push_back(item(PAL_EDIT, "", LINEGAP, 70, 156, 30, 12, ES_NUMBER | WS_TABSTOP | WS_BORDER));
    return t;
}

pal_lresult colorpage_proc(pal_hwnd page, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // Comes before everything else, because record_of, and through it show_boxes, depends on
        // this property.
        pal_setprop(page, "genpref_rec", lp);
        view_window* w = record_of(page);
        const pal_hwnd list = pal_getdlgitem(page, SCHEME_LIST);
        // Names are added in scheme order, so that a list position is also a scheme number;
        // CB_SETCURSEL and CB_GETCURSEL below rely on this.
        for (int s = 0; s < VIEW_NSCHEMES; ++s)
            pal_sendmessage(list, CB_ADDSTRING, 0, reinterpret_cast<pal_lparam>(view_schemename(s)));
        pal_sendmessage(list, CB_SETCURSEL, static_cast<pal_wparam>(w->scheme));
        pal_setdlgitemtext(page, LINEGAP, std::to_string(w->linegap).c_str());
        show_boxes(page);
        pal_setfocus(list);
        return 0;
    }
    case WM_COMMAND: {
        view_window* w = record_of(page);
        // Controls can send commands before WM_INITDIALOG has attached the record; there is
        // nothing to edit yet.
        if (!w)
            return 0;
        const int id = static_cast<int>(pal_loword(wp));
        const unsigned code = pal_hiword(wp);
        if (id == SCHEME_LIST && code == CBN_SELCHANGE) {
            const auto s = pal_sendmessage(pal_getdlgitem(page, SCHEME_LIST), CB_GETCURSEL);
            // CB_GETCURSEL gives a negative value when nothing is selected, which must not become
            // an array index.
            if (s >= 0 && s < VIEW_NSCHEMES) {
                w->scheme = static_cast<int>(s);
                show_boxes(page);
                changed(page);
            }
            return 1;
        }
        // Filling the field at start-up also raises EN_CHANGE; the test on `loading` keeps that
        // from being taken as typing.
        if (id == LINEGAP && code == EN_CHANGE && !loading) {
            long v = 0;
            // An empty or unreadable field, as happens midway through retyping, leaves the last
            // good gap in force. A typed 25 is stored as 10.
            if (read_unsigned(page, LINEGAP, v)) {
                // Held to what `set linegap` allows.
                w->linegap = static_cast<int>(std::clamp(v, 0L, 10L));
                changed(page);
            }
            return 1;
        }
        if (id >= BUTTON0 && id <= BUTTON0 + 7 && code == BN_CLICKED) {
            genpref_pickcolor(page, id - BUTTON0);
            return 1;
        }
        // Taking the base off the id gives the entry: 1104 is entry 4, Error. The lower bound
        // excludes entry 0, which has no box.
        if (id > BOLD0 && id <= BOLD0 + 8 && code == BN_CLICKED) {
            w->schemes[w->scheme][id - BOLD0].bold = checked(page, id);
            changed(page);
            return 1;
        }
        if (id > UNDERLINE0 && id <= UNDERLINE0 + 8 && code == BN_CLICKED) {
            w->schemes[w->scheme][id - UNDERLINE0].underline = checked(page, id);
            changed(page);
            return 1;
        }
        return 0;
    }
    case WM_NOTIFY: sheet_notice(page, lp); return 0;
    default: return 0;
    }
}

// ---- Editor page ------------------------------------------------------------------------------------------

pal_dlgtemplate editor_template()
{
    pal_dlgtemplate t;
    t.name = "EDITOR";
    t.title = "Editor";
    t.w = 250;
    t.h = 180;
    t.items.push_back(item(PAL_BUTTON, "Auto-preserve", 1101, 10, 10, 200, 10, BS_AUTOCHECKBOX | WS_TABSTOP));
    t.items.push_back(item(PAL_BUTTON, "Include variable names on copy to clipboard", 1102, 10, 25, 200, 10,
                           BS_AUTOCHECKBOX | WS_TABSTOP));
    t.items.push_back(
        item(PAL_BUTTON, "Copy value labels instead of numbers", 1103, 10, 40, 200, 10, BS_AUTOCHECKBOX | WS_TABSTOP));
    return t;
}

pal_lresult editorpage_proc(pal_hwnd page, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        check(page, 1101, win_state.edit_preserve);
        check(page, 1102, win_state.edit_vnames);
        check(page, 1103, win_state.edit_labels);
        return 0;
    case WM_COMMAND:
        // A click on one box reads all three again, which needs no case per box since the other
        // two still show the stored values.
        if (pal_hiword(wp) == BN_CLICKED && pal_loword(wp) >= 1101 && pal_loword(wp) <= 1103) {
            win_state.edit_preserve = checked(page, 1101);
            win_state.edit_vnames = checked(page, 1102);
            win_state.edit_labels = checked(page, 1103);
            changed(page);
            return 1;
        }
        return 0;
    case WM_NOTIFY: sheet_notice(page, lp); return 0;
    default: return 0;
    }
}

// ---- Windowing page -----------------------------------------------------------------------------------------

constexpr int SCROLLBUF = 1030, SCROLLBUF_UPDOWN = 1034;

pal_dlgtemplate windowing_template()
{
    pal_dlgtemplate t;
    t.name = "WINDOWING";
    t.title = "Windowing";
    t.w = 250;
    t.h = 180;
    t.items.push_back(item(PAL_STATIC, "Results window scrollback buffer size (bytes)*", -1, 10, 10, 160, 8));
    t.items.push_back(item(PAL_EDIT, "", SCROLLBUF, 172, 8, 50, 12, ES_NUMBER | WS_TABSTOP | WS_BORDER));
    // With UDS_SETBUDDYINT the arrows write their position into the edit field as a plain number;
    // UDS_NOTHOUSANDS keeps separators out, which read_unsigned would refuse.
    t.items.push_back(item(PAL_UPDOWN, "", SCROLLBUF_UPDOWN, 222, 8, 10, 12,
                           UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS));
    t.items.push_back(
        item(PAL_BUTTON, "Make Review window floating", 1101, 10, 30, 200, 10, BS_AUTOCHECKBOX | WS_TABSTOP));
    t.items.push_back(
        item(PAL_BUTTON, "Make Variables window floating", 1102, 10, 45, 200, 10, BS_AUTOCHECKBOX | WS_TABSTOP));
    t.items.push_back(item(PAL_BUTTON, "Disable XP Themes (dialogs may load faster)*", 1103, 10, 60, 200, 10,
                           BS_AUTOCHECKBOX | WS_TABSTOP));
    t.items.push_back(item(PAL_STATIC, "* Setting takes effect the next time Zanto is launched", -1, 10, 160, 220, 8));
    return t;
}

// Apply on the Windowing page: the scroll-back size, held to what `set
// scrollbufsize` allows.
void store_scrollbuf(pal_hwnd page)
{
    // Runs at Apply rather than on each keystroke, where the clamp would turn the first "2" of
    // "20000" into 10000.
    long v = 0;
    if (!read_unsigned(page, SCROLLBUF, v))
        return;
    settings.scrollbufsize = static_cast<int>(std::clamp(v, 10000L, 500000L));
    // Arrows and field are both set to the clamped size, so 5000 typed shows as 10000 afterwards
    // and the next arrow step starts from there.
    pal_sendmessage(pal_getdlgitem(page, SCROLLBUF_UPDOWN), UDM_SETPOS32, 0, settings.scrollbufsize);
    pal_setdlgitemtext(page, SCROLLBUF, std::to_string(settings.scrollbufsize).c_str());
}

pal_lresult windowpage_proc(pal_hwnd page, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        const pal_hwnd ud = pal_getdlgitem(page, SCROLLBUF_UPDOWN);
        // Buddy, range, then position: the position is shown through the buddy and held to the
        // range in force, so setting it first could lose the stored size.
        pal_sendmessage(ud, UDM_SETBUDDY, static_cast<pal_wparam>(pal_getdlgitem(page, SCROLLBUF)));
        pal_sendmessage(ud, UDM_SETRANGE32, 10000, 500000);
        pal_sendmessage(ud, UDM_SETPOS32, 0, settings.scrollbufsize);
        pal_setdlgitemtext(page, SCROLLBUF, std::to_string(settings.scrollbufsize).c_str());
        check(page, 1101, settings.revwindow);
        check(page, 1102, settings.varwindow);
        // The box is worded as "disable", so it shows the inverse of the setting. It is set even
        // when about to be hidden, because a click on either of the other boxes reads it back into
        // settings.xptheme.
        check(page, 1103, !settings.xptheme);
        // No visual styles here: the box that turns them off is not offered.
        if (!win_state.xpok)
            pal_showwindow(pal_getdlgitem(page, 1103), SW_HIDE);
        return 0;
    }
    case WM_COMMAND:
        if (pal_hiword(wp) == BN_CLICKED && pal_loword(wp) >= 1101 && pal_loword(wp) <= 1103) {
            settings.revwindow = checked(page, 1101);
            settings.varwindow = checked(page, 1102);
            settings.xptheme = !checked(page, 1103);
            changed(page);
            return 1;
        }
        // Only marks the page as changed; the number itself is read by store_scrollbuf.
        if (pal_loword(wp) == SCROLLBUF && pal_hiword(wp) == EN_CHANGE) {
            changed(page);
            return 1;
        }
        return 0;
    case WM_NOTIFY: {
        const pal_nmhdr* h = notification(lp);
        if (!h)
            return 0;
        // Handled ahead of sheet_notice because it comes from the arrows and not from the sheet.
        // The scaled delta turns one click at 32000 into 33000, and returning 0 lets the step go
        // ahead.
        if (h->code == UDN_DELTAPOS) {
            // The arrows step by 1000.
            auto* nm = reinterpret_cast<pal_nmupdown*>(lp);
            nm->delta *= 1000;
            changed(page);
            return 0;
        }
        sheet_notice(page, lp, store_scrollbuf);
        return 0;
    }
    default: return 0;
    }
}

// ---- Internet page -------------------------------------------------------------------------------------------

constexpr int USEPROXY = 1101, USEAUTH = 1102, HOST = 1001, PORT = 1002, USER = 1003, PASSWORD = 1004;
// Longest text, in bytes, taken from a proxy field; `field` cuts anything beyond it without a
// message.
constexpr std::size_t FIELD_MAX = 498;

pal_dlgtemplate network_template()
{
    pal_dlgtemplate t;
    t.name = "NETWORK";
    t.title = "Internet";
    t.w = 250;
    t.h = 180;
    t.items.push_back(item(PAL_BUTTON, "Use HTTP Proxy", USEPROXY, 10, 10, 150, 10, BS_AUTOCHECKBOX | WS_TABSTOP));
    t.items.push_back(item(PAL_STATIC, "HTTP Proxy Host:", -1, 10, 27, 70, 8));
    t.items.push_back(item(PAL_EDIT, "", HOST, 85, 25, 150, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER));
    t.items.push_back(item(PAL_STATIC, "HTTP Proxy Port:", -1, 10, 44, 70, 8));
    t.items.push_back(item(PAL_EDIT, "", PORT, 85, 42, 40, 12, WS_TABSTOP | WS_BORDER));
    t.items.push_back(
        item(PAL_BUTTON, "Use HTTP Proxy Authorization", USEAUTH, 10, 62, 150, 10, BS_AUTOCHECKBOX | WS_TABSTOP));
    t.items.push_back(item(PAL_STATIC, "Proxy Username:", -1, 10, 79, 70, 8));
    t.items.push_back(item(PAL_EDIT, "", USER, 85, 77, 150, 12, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER));
    t.items.push_back(item(PAL_STATIC, "Proxy Password:", -1, 10, 96, 70, 8));
    t.items.push_back(
        item(PAL_EDIT, "", PASSWORD, 85, 94, 150, 12, ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER));
    return t;
}

std::string field(pal_hwnd page, int id)
{
    std::string s = pal_getdlgitemtext(page, id);
    if (s.size() > FIELD_MAX)
        s.resize(FIELD_MAX);
    return s;
}

// Apply on the Internet page: empty fields keep the stored values.
void store_proxy(pal_hwnd page)
{
    // Every field is read before any setter is called. Each value is then passed on separately, so
    // one left empty does not hold back the others.
    const std::string user = field(page, USER), pw = field(page, PASSWORD), host = field(page, HOST);
    if (!user.empty())
        http_setproxyuser(user.c_str());
    if (!pw.empty())
        http_setproxypw(pw.c_str());
    if (!host.empty())
        http_setproxyhost(host.c_str());
    long port = 0;
    // The port field has no ES_NUMBER style and can hold letters; such text is refused here and
    // the stored port stays.
    if (read_unsigned(page, PORT, port))
        http_setproxyport(static_cast<int>(port));
}

pal_lresult netpage_proc(pal_hwnd page, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        check(page, USEPROXY, settings.httpproxy);
        check(page, USEAUTH, settings.httpproxyauth);
        pal_setdlgitemtext(page, HOST, settings.httpproxyhost.c_str());
        pal_setdlgitemtext(page, PORT, std::to_string(settings.httpproxyport).c_str());
        pal_setdlgitemtext(page, USER, settings.httpproxyuser.c_str());
        pal_setdlgitemtext(page, PASSWORD, settings.httpproxypw.c_str());
        return 0;
    case WM_COMMAND: {
        const int id = static_cast<int>(pal_loword(wp));
        if (pal_hiword(wp) == BN_CLICKED && (id == USEPROXY || id == USEAUTH)) {
            // The two boxes are tied: authorization needs the proxy.
            if (id == USEAUTH && checked(page, USEAUTH))
                check(page, USEPROXY, true);
            if (id == USEPROXY && !checked(page, USEPROXY))
                check(page, USEAUTH, false);
            // Read after the tie has been applied, as the other box may just have been changed by
            // it.
            settings.httpproxy = checked(page, USEPROXY);
            settings.httpproxyauth = checked(page, USEAUTH);
            changed(page);
            return 1;
        }
        // Covers the four text fields by range, which holds as long as HOST to PASSWORD keep
        // consecutive ids.
        if (pal_hiword(wp) == EN_CHANGE && id >= HOST && id <= PASSWORD) {
            changed(page);
            return 1;
        }
        return 0;
    }
    case WM_NOTIFY: sheet_notice(page, lp, store_proxy); return 0;
    default: return 0;
    }
}

// While a page fills its controls at WM_INITDIALOG, what they report is no change.
template <pal_dlgproc proc>
pal_lresult guarded(pal_hwnd page, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    // Only the filling message is bracketed by `loading`; later messages go straight through, so
    // that real edits are reported.
    if (msg != WM_INITDIALOG)
        return proc(page, msg, wp, lp);
    loading = true;
    const pal_lresult r = proc(page, msg, wp, lp);
    loading = false;
    return r;
}
// The procedure is a template argument, so each page gets a plain function pointer of its own, as
// the sheet's page list needs.
constexpr pal_dlgproc colorpage = guarded<colorpage_proc>;
constexpr pal_dlgproc editorpage = guarded<editorpage_proc>;
constexpr pal_dlgproc windowpage = guarded<windowpage_proc>;
constexpr pal_dlgproc netpage = guarded<netpage_proc>;

}  // namespace

// Opens the sheet at the given page, counted from 0 in the order the pages are added below; -1
// opens the first and 9 the last. Adding or moving a page changes these numbers for callers and
// needs the upper bound adjusted.
void genpref_open(int page)
{
    pal_propsheet sheet;
    sheet.owner = win_state.frame;
    sheet.caption = "General Preferences";
    sheet.startpage = std::clamp(page, 0, 4);
    // The third member reaches the page as the `lp` of WM_INITDIALOG and picks the record it
    // edits; the pages that work on global settings pass 0.
    sheet.pages.push_back({colour_template("Result Colors"), colorpage, reinterpret_cast<pal_lparam>(&view_results)});
    sheet.pages.push_back({colour_template("Viewer Colors"), colorpage, reinterpret_cast<pal_lparam>(&view_viewer)});
    sheet.pages.push_back({editor_template(), editorpage, 0});
    sheet.pages.push_back({windowing_template(), windowpage, 0});
    sheet.pages.push_back({network_template(), netpage, 0});
    genpref_save();
    pal_propertysheet(sheet);
    // Tested only after the sheet has returned. When it was closed without cancelling, the live
    // values are already the wanted ones and the snapshot is left unused.
    if (cancelled)
        genpref_restore();
}
