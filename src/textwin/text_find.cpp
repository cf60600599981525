// Find in a Viewer's document, and the line that carries a named marker.
// A search walks the lines from the current match and shows a match as the
// selection; at an end of the document it asks whether to go on from the
// other end.
#include <algorithm>
#include <cstring>
#include <string>

#include "zanto/pal/pal_dialogs.h"
#include "zanto/output/qtx.h"
#include "zanto/textwin/textwin.h"

namespace {

// Looks for a text line by line and makes each match the window's selection, which is also where
// the next search starts. A find message from the dialog leads to view_findnext, which picks the
// start, runs the search and, if that fails, asks before view_findwrap covers the rest from the
// other end. Matches are shown through view_showmatch, which scrolls and paints. The marker lookup
// stands apart and leaves the selection alone. This column of the last match shown is kept for a
// search that ends without one.
int last_match_col = 0;
bool find_running = false;    // a search runs: a find message only beeps
pal_findreplace find_record;  // the dialog's record: its text is kept between searches

// Folds ASCII letters only and keeps the length, so columns in the folded text fit the line.
void fold(std::string& s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

// The searchable text of line index i: box codes made plain, folded unless
// the case must match.
std::string search_text(view_window* w, long index, bool matchcase)
{
    const qtx_line* line = view_line(w, index + 1);
    if (!line)
        return {};
    std::string t = qtx_line_text(line);
    qtx_asciibox(qtx_line_runs(line), t.data());
    if (!matchcase)
        fold(t);
    return t;
}

void show(view_window* w, long index, int col, int len)
{
    w->sel.active = true;
    w->sel.anchorline = w->sel.endline = index;
    w->sel.anchorcol = col;
    w->sel.endcol = col + len - 1;
    last_match_col = col;
    view_showmatch(w);
}

// The first occurrence at or after from (down), or the last one starting
// before limit (up); -1 when none.
int find_in(const std::string& line, const std::string& what, bool down, int from, int limit)
{
    if (what.empty())
        return -1;
    if (down) {
        if (from > static_cast<int>(line.size()))
            return -1;
        const auto p = line.find(what, static_cast<std::size_t>(from));
        return p == std::string::npos ? -1 : static_cast<int>(p);
    }
    // Up: the part before limit, searched from its end.  Reversing both
    // texts and searching forwards finds the same last occurrence.
    std::string part = line.substr(0, static_cast<std::size_t>(std::clamp(limit, 0, static_cast<int>(line.size()))));
    // Searching up for "bc" in "abcabc" with limit 4 leaves "abca", reversed "acba". "cb" is found
    // there at 1, which gives column 4 - 1 - 2 = 1.
    std::string rev_what(what.rbegin(), what.rend());
    view_reverse(part.data());
    const auto p = part.find(rev_what);
    if (p == std::string::npos)
        return -1;
    return static_cast<int>(part.size() - p - what.size());
}

// The column applies to the first line only; later lines are searched whole. to_line is included
// in both directions.
bool search(view_window* w, std::string what, bool down, bool matchcase, long from_line, int from_col, long to_line)
{
    if (!matchcase)
        fold(what);
    const int len = static_cast<int>(what.size());
    if (down) {
        for (long i = from_line; i <= to_line; ++i) {
            const std::string t = search_text(w, i, matchcase);
            const int at = find_in(t, what, true, i == from_line ? from_col : 0, 0);
            if (at >= 0) {
                show(w, i, at, len);
                return true;
            }
        }
    } else {
        for (long i = from_line; i >= to_line; --i) {
            const std::string t = search_text(w, i, matchcase);
            const int at = find_in(t, what, false, 0, i == from_line ? from_col : static_cast<int>(t.size()));
            if (at >= 0) {
                show(w, i, at, len);
                return true;
            }
        }
    }
    return false;
}

int ask(view_window* w, const char* text, unsigned type)
{
    const pal_hwnd owner = w->frame ? w->frame : w->pane;
    return pal_messagebox(owner, text, "Zanto", type);
}

}  // namespace

void view_reverse(char* text)
{
    if (text)
        std::reverse(text, text + std::strlen(text));
}

void view_findnext(view_window* w, const char* text, bool down, bool matchcase)
{
    if (!text)
        return;
    const long last = w->newest - 1;
    long line;
    int col;
    const bool hassel = w->sel.active && w->sel.anchorline >= 0;
    const int anchor = w->sel.anchorcol < 0 ? 0 : w->sel.anchorcol;
    // Going down starts one column after the current match, so the same one is not found again but
    // an overlapping one is. Going up from column 0 moves to the line above. The large column
    // stands for the line's end, as find_in cuts it to the length.
    if (!hassel) {
        line = down ? 0 : last;
        col = down ? 0 : 1 << 20;
    } else if (down) {
        line = w->sel.anchorline;
        col = anchor + 1;
    } else if (anchor > 0) {
        line = w->sel.anchorline;
        col = anchor;
    } else {
        line = w->sel.anchorline - 1;
        col = 1 << 20;
    }
    // The line is -1 when going up from the first line or when the document is empty, which leads
    // straight to the question.
    if (line >= 0 && line <= last && search(w, text, down, matchcase, line, col, down ? last : 0))
        return;
    // Keeps the find dialog from taking input while the question is open.
    if (w->finddlg)
        pal_enablewindow(w->finddlg, false);
    const char* question = down ? "Zanto has reached end of document; continue from beginning?"
                                : "Zanto has reached beginning of document; continue from end?";
    bool found = false;
    if (ask(w, question, MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
        found = view_findwrap(w, text, down, matchcase);
        if (!found)
            ask(w, "Searched string not found.", MB_OK | MB_ICONINFORMATION);
    }
    // Puts the start column back to that of the last match shown, where the next search picks up.
    if (!found && hassel)
        w->sel.anchorcol = last_match_col;
    if (w->finddlg) {
        pal_enablewindow(w->finddlg, true);
        pal_setfocus(w->finddlg);
    }
}

bool view_findwrap(view_window* w, const char* text, bool down, bool matchcase)
{
    if (!text || w->newest < 1)
        return false;
    const long last = w->newest - 1;
    long start = w->sel.active && w->sel.anchorline >= 0 ? w->sel.anchorline : (down ? last : 0);
    start = std::clamp(start, 0L, last);
    return down ? search(w, text, true, matchcase, 0, 0, start)
                : search(w, text, false, matchcase, last, 1 << 20, start);
}

void view_showmatch(view_window* w)
{
    const long line = w->sel.anchorline;
    if (line <= w->top || line >= w->top + w->pagelines)
        w->top = std::max(0L, line - w->pagelines + 1);
    view_setscroll(w);
    view_paint(w);
}

// Returns a line index counted from 0, or -1 for an empty name or no such line.
long view_findmarker(view_window* w, const char* name)
{
    if (!name || !*name)
        return -1;
    for (long i = view_firstindex(w); i < w->newest; ++i) {
        const qtx_line* line = view_line(w, i + 1);
        if (line && qtx_extrahas(qtx_line_extras(line), name))
            return i;
    }
    return -1;
}

bool view_finddlg(view_window* w)
{
    if (w->finddlg && pal_iswindow(w->finddlg)) {
        pal_setfocus(w->finddlg);
        return true;
    }
    find_record.owner = w->frame ? w->frame : w->pane;
    // The Viewer's search has no whole-word choice.
    find_record.flags |= FR_HIDEWHOLEWORD;
    find_record.custdata = reinterpret_cast<pal_lparam>(w);
    w->finddlg = pal_findtext(find_record);
    if (!w->finddlg) {
        pal_messagebox(find_record.owner, "Unable to create find dialog", "Zanto", MB_OK | MB_ICONSTOP);
        return false;
    }
    return true;
}

void view_findmessage(view_window* w, pal_lparam lp)
{
    const auto* fr = reinterpret_cast<const pal_findreplace*>(lp);
    if (!fr)
        return;
    // Comes before the running test, so closing the dialog during a search still clears the
    // handle.
    if (fr->flags & FR_DIALOGTERM) {
        w->finddlg = 0;
        return;
    }
    if (find_running) {
        pal_messagebeep(0);
        return;
    }
    // The question box inside view_findnext can let another find message arrive before this one is
    // done; the flag keeps a second search from starting on the same selection.
    find_running = true;
    const std::string text = fr->find.substr(0, 255);
    view_findnext(w, text.c_str(), (fr->flags & FR_DOWN) != 0, (fr->flags & FR_MATCHCASE) != 0);
    find_running = false;
}
