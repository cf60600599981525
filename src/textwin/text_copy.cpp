// Copying a text window's selection to the clipboard: as plain text, as a
// table whose cells are separated by tabs (the columns found from the text
// alone, since output tables are drawn with blanks, bars and rules), or as
// that table in the "HTML Format" clipboard format.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zanto/pal/pal_dialogs.h"
#include "zanto/output/qtx.h"
#include "zanto/textwin/textwin.h"

namespace {

// Cuts the selected lines out of the window and puts them on the clipboard, either as they are or
// split into cells. For a table, the selected lines are first laid over one another in a mask of
// the columns that hold data; the mask becomes a map of cell boundaries, and each line is
// rewritten through that one map, so that the cells line up from row to row. The HTML form is
// built from the tabbed text. The bar mode set here or in the dialog steers both the mask and the
// rewriting, so the two steps must be given the same value.
int tabcopy_mode = 1;   // 1 remove all bars, 2 none, 3 smart; not stored
// Lets Cancel undo a choice, since a click on a button changes tabcopy_mode at once.
int tabcopy_start = 1;  // the mode the open dialog started with

// The map runs past the mask, so data in the last mask column still gets a boundary after it.
constexpr int MASKLEN = 255, MAPLEN = 257;

// The text of line index i with line-drawing codes made plain.
std::string plain_text(view_window* w, long index)
{
    const qtx_line* line = view_line(w, index + 1);
    if (!line)
        return {};
    std::string text = qtx_line_text(line);
    qtx_asciibox(qtx_line_runs(line), text.data());
    return text;
}

struct selection_pieces {
    std::vector<std::string> lines;
    bool multiline = false;
};

selection_pieces selected(view_window* w)
{
    selection_pieces out;
    if (w->sel.anchorline < 0 || w->sel.endline < 0)
        return out;
    long l0 = w->sel.anchorline, l1 = w->sel.endline;
    int c0 = w->sel.anchorcol, c1 = w->sel.endcol;
    // A selection made upwards or leftwards has its end before its anchor.
    if (l0 > l1 || (l0 == l1 && c0 > c1)) {
        std::swap(l0, l1);
        std::swap(c0, c1);
    }
    c0 = std::clamp(c0, 0, 255);
    // An end column out of range takes the line through column 255.
    if (c1 < 0 || c1 > 255)
        c1 = 255;
    out.multiline = l1 > l0;
    for (long i = l0; i <= l1; ++i) {
        std::string t = plain_text(w, i);
        // The end is cut before the start, while columns still count from the line's beginning.
        // Columns 2 to 4 of "abcdef" give "abcde", then "cde".
        if (i == l1 && c1 + 1 < static_cast<int>(t.size()))
            t.resize(static_cast<std::size_t>(c1 + 1));
        if (i == l0)
            t = c0 >= static_cast<int>(t.size()) ? std::string() : t.substr(static_cast<std::size_t>(c0));
        out.lines.push_back(std::move(t));
    }
    return out;
}

std::string joined(const selection_pieces& p)
{
    std::string s;
    for (const auto& l : p.lines) {
        // With several lines each one ends in CR LF, the last included; a single line gets none.
        s += l;
        if (p.multiline)
            s += "\r\n";
    }
    return s;
}

void put_clipboard(view_window* w, const char* format, const std::string& data)
{
    if (!pal_openclipboard(w->pane))
        return;
    pal_emptyclipboard();
    pal_setclipboarddata(format, data);
    pal_closeclipboard();
}

pal_lresult tabcopy_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    (void)lp;
    switch (msg) {
    case WM_INITDIALOG:
        tabcopy_start = tabcopy_mode;
        pal_checkdlgbutton(dlg, tabcopy_mode == 2 ? 102 : tabcopy_mode == 3 ? 103 : 101, 1);
        return 1;
    case WM_COMMAND: {
        const int id = static_cast<int>(pal_loword(wp));
        if (id >= 101 && id <= 103) {
            for (int b = 101; b <= 103; ++b)
                pal_checkdlgbutton(dlg, b, b == id ? 1 : 0);
            tabcopy_mode = id == 101 ? 1 : id == 102 ? 2 : 3;
            return 1;
        }
        if (id == IDOK || id == IDCANCEL) {
            if (id == IDCANCEL)
                tabcopy_mode = tabcopy_start;
            pal_enddialog(dlg, id);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

}  // namespace

int view_tabcopymode() { return tabcopy_mode; }
void view_settabcopymode(int mode)
{
    if (mode >= 1 && mode <= 3)
        tabcopy_mode = mode;
}

int view_tabcopydlg()
{
    pal_dlgtemplate t;
    t.name = "Tabcopy";
    t.title = "Table Copy Options";
    t.w = 160;
    t.h = 90;
    t.items = {{PAL_BUTTON, "Vertical bars", -1, 7, 7, 90, 60, BS_GROUPBOX, 0},
               {PAL_BUTTON, "Remove &all", 101, 14, 20, 80, 10, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0},
               {PAL_BUTTON, "Remove &none", 102, 14, 34, 80, 10, BS_AUTORADIOBUTTON, 0},
               {PAL_BUTTON, "&Smart remove", 103, 14, 48, 80, 10, BS_AUTORADIOBUTTON, 0},
               {PAL_BUTTON, "OK", IDOK, 104, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0},
               {PAL_BUTTON, "Cancel", IDCANCEL, 104, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0}};
    return static_cast<int>(pal_dialogbox(t, 0, tabcopy_proc));
}

// ---- Table steps -----------------------------------------------------------------------------

void view_tabmask(char* mask, const char* line, int length, int mode)
{
    const bool rule = length > 0 && line[0] == '-';
    for (int i = 0; i < length && i < MASKLEN; ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\0')
            continue;
        if (rule && (c == '-' || c == '+'))
            continue;
        if (c == '|' && mode != 2)
            continue;
        mask[i] = '.';
    }
}

// Marks data columns 0, the first blank column after data 1 (a tab goes there) and other blanks 2.
// A mask of "  ..  ." gives 2 2 0 0 1 2 0, and leading blanks make no cell.
void view_tabbounds(unsigned char* map, const char* mask)
{
    bool prev_data = false;  // column 0: a blank continues a blank run
    for (int i = 0; i < MAPLEN; ++i) {
        const bool data = i < MASKLEN && mask[i] == '.';
        map[i] = data ? 0 : prev_data ? 1 : 2;
        prev_data = data;
    }
}

// Rewrites the line in place and returns its new length, which cannot grow because each character
// read writes at most one. Reading goes through a copy, since the bar test looks back at
// characters already overwritten.
int view_tabline(char* line, const unsigned char* map, int length, int mode)
{
    const std::string src(line, static_cast<std::size_t>(std::max(length, 0)));
    bool rule = length >= 2 && src[0] == '-' && src[1] == '-';
    int out = 0;
    int blanks = -1;        // where the current run of written blanks began
    bool cellstart = true;  // nothing but blanks written in this cell yet
    for (int i = 0; i < length; ++i) {
        const char c = src[static_cast<std::size_t>(i)];
        const int m = i < MAPLEN ? map[i] : 2;
        if (rule && c != '-' && c != '+')
            rule = false;
        if (c == '|' && mode != 2) {
            const bool before = i > 0 && src[static_cast<std::size_t>(i - 1)] == ' ';
            const bool after = i + 1 < length && src[static_cast<std::size_t>(i + 1)] == ' ';
            // A bar with blanks around it, or a blank beside it at the line's edge, is only a
            // divider. Mode 3 drops "x | y"'s bar, but lets the one in "a|b" go on to the steps
            // below.
            const bool free = (i == 0 && after) || (i == length - 1 && before) || (before && after);
            if (mode == 1 || free)
                continue;
        }
        // A rule leaves only its tabs, so it has the same cells as the rows around it.
        if (rule && (c == '-' || c == '+')) {
            if (m == 1) {
                line[out++] = '\t';
                cellstart = true;
                blanks = -1;
            }
            continue;
        }
        // Goes back over the blanks that end the cell before writing the tab. The last character
        // gets no tab, which would open an empty cell.
        if (m == 1 && i != length - 1) {
            if (blanks >= 0)
                out = blanks;
            line[out++] = '\t';
            cellstart = true;
            blanks = -1;
            continue;
        }
        if (c == ' ') {
            if (blanks < 0)
                blanks = out;
            line[out++] = ' ';
            continue;
        }
        // Drops a cell's leading blanks once its text begins; blanks inside the text stay. Alone,
        // "ab  cd" has the map 0 0 1 2 0 0: the tab replaces column 2, the blank after it is
        // overwritten, and 5 characters remain.
        if (cellstart && blanks >= 0)
            out = blanks;
        line[out++] = c;
        cellstart = false;
        blanks = -1;
    }
    return out;
}

// ---- HTML --------------------------------------------------------------------------------------

std::string view_htmlfragment(const std::string& text)
{
    // The ten-letter fillers hold room for byte offsets known only at the end. Replacing them with
    // ten digits keeps the length, so the offsets measured meanwhile stay right.
    std::string out = "Version:0.9\r\nStartHTML:aaaaaaaaaa\r\nEndHTML:xxxxxxxxxx\r\nStartFragment:zzzzzzzzzz\r\n"
                      "EndFragment:cccccccccc\r\n";
    const std::size_t starthtml = out.size();
    out += "<HTML><BODY><!--StartFragment-->";
    const std::size_t startfrag = out.size();
    out += "<TABLE BORDER><tr><td>";
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\t' && i > 0) {
            // A tab at the end of a row would only add an empty cell.
            if (i + 1 < n && text[i + 1] == '\r')
                continue;
            out += "</td><td>";
            if (i + 1 < n && text[i + 1] == ' ')
                ++i;
            continue;
        }
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') {
            ++i;
            // The CR LF that ends the text opens no further row.
            if (i + 1 < n)
                out += "</td></tr><tr><td>";
            continue;
        }
        // Escaped, so that a cell holding "<" or "&" cannot break the table.
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += c; break;
        }
    }
    out += "</td></tr></TABLE>";
    const std::size_t endfrag = out.size();
    out += "<!--EndFragment--></BODY></HTML>";
    auto put = [&](const char* key, std::size_t value) {
        char digits[16];
        // The header is 105 bytes long, so StartHTML becomes 0000000105. The find meets the
        // header's key first, as it stands ahead of the text.
        std::snprintf(digits, sizeof digits, "%.10zu", value);
        const std::size_t at = out.find(key) + std::strlen(key);
        out.replace(at, 10, digits);
    };
    put("StartHTML:", starthtml);
    put("EndHTML:", out.size());
    put("StartFragment:", startfrag);
    put("EndFragment:", endfrag);
    return out;
}

// ---- The copy ----------------------------------------------------------------------------------

std::string view_seltext(view_window* w, bool* multiline)
{
    const selection_pieces p = selected(w);
    if (multiline)
        *multiline = p.multiline;
    return joined(p);
}

void view_copysel(view_window* w, int mode)
{
    selection_pieces p = selected(w);
    if (p.lines.empty())
        return;
    if (mode == 0) {
        put_clipboard(w, PAL_CF_TEXT, joined(p));
        return;
    }
    const int bars = tabcopy_mode;
    char mask[MASKLEN];
    std::memset(mask, ' ', sizeof mask);
    // The mask must have seen every line before the first is rewritten, because rewriting shifts
    // the columns.
    for (auto it = p.lines.rbegin(); it != p.lines.rend(); ++it)
        view_tabmask(mask, it->data(), static_cast<int>(it->size()), bars);
    unsigned char map[MAPLEN];
    view_tabbounds(map, mask);
    for (auto& l : p.lines)
        l.resize(static_cast<std::size_t>(view_tabline(l.data(), map, static_cast<int>(l.size()), bars)));
    const std::string text = joined(p);
    if (mode == 1)
        put_clipboard(w, PAL_CF_TEXT, text);
    else
        put_clipboard(w, "HTML Format", view_htmlfragment(text));
}
