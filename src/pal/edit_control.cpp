// The edit and rich edit controls as plain text: text, selection (anchor and
// caret), the text limit of user input, the modify flag, a one-level undo
// that swaps with the text (so undoing twice redoes), read-only, and the line
// and search messages.  An edit keeps "\r\n" line ends; a rich edit keeps
// "\r" and converts at WM_GETTEXT and WM_SETTEXT.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "pal_internal.h"

namespace {

// Counted in stored characters, so a line end costs two in a plain edit and one in a rich edit.
// WM_NCCREATE and WM_SETTEXT store their text without checking it.
constexpr long DEFAULT_LIMIT = 32767;
// One below the largest signed 32-bit value, so it fits even where long has 32 bits.
constexpr long MAX_LIMIT = 0x7FFFFFFE;
// Bits that are combined into the answer to WM_GETDLGCODE, by which a dialog learns which keys to
// leave to the control.
constexpr unsigned DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_HASSETSEL = 0x8,
                   DLGC_WANTCHARS = 0x80;

// One model serves both kinds of control, and rich decides the line-end form of text. Positions
// are offsets into text in that stored form, and anchor and caret stay within 0 and the text's
// length: set_sel clamps them, and undo swaps them together with their text.
struct edit_model : pal_model {
    std::string text;
    // Either end may be the larger one; equal values mean that nothing is selected. Code that
    // needs an ordered range goes through selmin and selmax.
    long anchor = 0, caret = 0;
    long limit = DEFAULT_LIMIT;
    bool modified = false;
    // Stays set after an undo, because undo_text then holds the text to go back to.
    bool canundo = false;
    // A full copy of the text rather than a difference, which is what lets undo be a plain swap.
    std::string undo_text;
    long undo_anchor = 0, undo_caret = 0;
    // Zero until the program sends EM_SETEVENTMASK, so a rich edit starts out reporting neither
    // changes nor selection moves. A plain edit sends its change notifications whatever this
    // holds.
    unsigned eventmask = 0;
    pal_charformat format;
    // Zero-based index of the top line, counted in the entries of line_starts.
    long firstline = 0;
    bool rich = false;
    // Tells get() that rich has already been worked out from the class name.
    bool initialised = false;
};

// What the helpers need for one message, with borrowed pointers. It is looked up afresh for each
// message and should not be kept, since a notification can run program code that destroys the
// window.
struct edit_ref {
    pal_hwnd h;
    pal_window* w;
    edit_model* m;
};

// The kind of control is settled on the first lookup that finds a model, and the class name is not
// compared again. A window without a model gives a null m, which pal_editproc tests before it
// calls the helpers.
edit_ref get(pal_hwnd h)
{
    pal_window* w = pal_win(h);
    edit_model* m = pal_model_of<edit_model>(h);
    if (m && !m->initialised) {
        m->initialised = true;
        m->rich = w->classname == PAL_RICHEDIT || w->classname == "RichEdit";
    }
    return {h, w, m};
}

long selmin(const edit_model* m) { return std::min(m->anchor, m->caret); }
long selmax(const edit_model* m) { return std::max(m->anchor, m->caret); }
// Signed, so that differences of positions and the room left under the limit can go below zero
// without wrapping.
long len(const edit_model* m) { return static_cast<long>(m->text.size()); }
bool multiline(const pal_window* w) { return (w->style & ES_MULTILINE) != 0; }

// Line ends of the control's own form.
std::string to_internal(const edit_ref& e, const std::string& s)
{
    // A lone "\r", a lone "\n" and a "\r\n" pair each count as one line end. "a\nb\r\nc" becomes
    // "a\r\nb\r\nc" in a multi-line edit, "a\rb\rc" in a rich edit and just "a" in a one-line
    // edit.
    std::string r;
    r.reserve(s.size());
    // A rich edit keeps its line ends even without ES_MULTILINE.
    const bool ml = multiline(e.w) || e.m->rich;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\r' || c == '\n') {
            if (!ml)
                break;  // a one-line edit takes the first line only
            // Skips the second half of a pair, which would otherwise produce a second line end.
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            r += e.m->rich ? "\r" : "\r\n";
        } else {
            r += c;
        }
    }
    return r;
}

std::string to_external(const edit_ref& e, const std::string& s)
{
    // A plain edit already stores "\r\n", so only rich text grows here: "a\rb" goes from three
    // characters to four.
    if (!e.m->rich)
        return s;
    std::string r;
    for (char c : s) {
        if (c == '\r')
            r += "\r\n";
        else
            r += c;
    }
    return r;
}

void notify_change(const edit_ref& e)
{
    // Done before the mask is looked at, so a rich edit that reports no changes is still touched.
    pal_touch(e.h);
    if (e.m->rich && !(e.m->eventmask & ENM_CHANGE))
        return;
    pal_notify_command(e.h, EN_UPDATE);
    pal_notify_command(e.h, EN_CHANGE);
}

void save_undo(edit_model* m)
{
    // Has to run before the text changes. It overwrites the earlier copy, which is why there is
    // only one level.
    m->canundo = true;
    m->undo_text = m->text;
    m->undo_anchor = m->anchor;
    m->undo_caret = m->caret;
}

// Replaces the selection.  user: typed or pasted (the limit applies, and a
// read-only control refuses).  Returns false when nothing could be inserted.
bool replace_sel(edit_ref e, std::string ins, bool user, bool undoable)
{
    // Typing, pasting, cutting and EM_REPLACESEL all end here, and an empty ins deletes the
    // selection. The limit below is applied whether or not user is set; user only decides the
    // read-only check.
    edit_model* m = e.m;
    if (user && (e.w->style & ES_READONLY)) {
        pal_messagebeep(0);
        return false;
    }
    // Converted before anything is measured, so the limit is compared with the length that will
    // really be stored.
    ins = to_internal(e, ins);
    // Works byte by byte. The cast to unsigned char is needed because toupper is undefined for
    // negative values, which a plain char above 127 may have.
    if (e.w->style & ES_UPPERCASE)
        for (char& c : ins)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (e.w->style & ES_LOWERCASE)
        for (char& c : ins)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const long a = selmin(m), b = selmax(m);
    // The selected part is about to go, so it does not count. With a limit of 10, 8 characters of
    // text and 3 of them selected, the room is 10 - (8 - 3) = 5. It is negative when the text is
    // already longer than the limit allows.
    const long room = m->limit - (len(m) - (b - a));
    bool cut = false;
    if (static_cast<long>(ins.size()) > room) {
        // A negative room is raised to zero first, because the cast to an unsigned size would turn
        // it into a huge length.
        ins.resize(static_cast<std::size_t>(std::max(0L, room)));
        // Never split a line end.
        if (!ins.empty() && ins.back() == '\r' && !m->rich)
            ins.pop_back();
        cut = true;
    }
    // Nothing to insert and nothing to delete: the text, the undo copy and the modify flag stay as
    // they are. When the limit cut everything but there is a selection, the code goes on and
    // deletes that selection.
    if (ins.empty() && a == b) {
        if (cut)
            pal_notify_command(e.h, EN_MAXTEXT);
        return false;
    }
    // Backspace and Delete widen an empty selection before they call, so the copy holds the
    // widened one and an undo brings the deleted character back selected.
    if (undoable)
        save_undo(m);
    m->text.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), ins);
    // The selection collapses to a caret right behind the inserted text.
    m->caret = m->anchor = a + static_cast<long>(ins.size());
    m->modified = true;
    // Sent only once text, caret and flag agree, since the program may read them back while it
    // handles the notification.
    notify_change(e);
    if (cut)
        pal_notify_command(e.h, EN_MAXTEXT);
    return true;
}

// A step of the caret over one character; a line end counts as one.
long step(const edit_model* m, long pos, int dir)
{
    // In "a\r\nb" a step back from 3 lands on 1 and a step forward from 1 lands on 3, so the caret
    // does not stop inside the pair. At either end of the text the position stays put.
    if (dir < 0) {
        if (pos <= 0)
            return 0;
        if (pos >= 2 && m->text[pos - 1] == '\n' && m->text[pos - 2] == '\r')
            return pos - 2;
        return pos - 1;
    }
    if (pos >= len(m))
        return len(m);
    // The length is checked before the next character is read, so a "\r" at the very end counts as
    // a single step.
    if (m->text[pos] == '\r' && pos + 1 < len(m) && m->text[pos + 1] == '\n')
        return pos + 2;
    return pos + 1;
}

// Backwards it stops at the start of a word, forwards at the start of the next one. In "ab, cd" it
// goes from 6 to 4 and then to 0, and forwards from 0 to 4. Line ends are not word characters, so
// it crosses lines.
long word_step(const edit_model* m, long pos, int dir)
{
    // Needs an index inside the text; the loops below test their bound first for that reason.
    auto is_word = [&](long i) { return std::isalnum(static_cast<unsigned char>(m->text[i])) || m->text[i] == '_'; };
    if (dir < 0) {
        while (pos > 0 && !is_word(pos - 1))
            --pos;
        while (pos > 0 && is_word(pos - 1))
            --pos;
    } else {
        while (pos < len(m) && is_word(pos))
            ++pos;
        while (pos < len(m) && !is_word(pos))
            ++pos;
    }
    return pos;
}

// Line starts of the text.
std::vector<long> line_starts(const edit_model* m)
{
    // Begins with 0, so the result is never empty and an empty text has one line. A line end at
    // the very end opens an empty last line: "a\r\n" gives 0 and 3. The starts ascend, as the
    // binary search in line_of requires.
    std::vector<long> s{0};
    for (long i = 0; i < len(m); ++i) {
        if (m->text[i] == '\r') {
            // Steps over the "\n" of a pair, so that the pair ends one line and not two.
            if (i + 1 < len(m) && m->text[i + 1] == '\n')
                ++i;
            s.push_back(i + 1);
        } else if (m->text[i] == '\n') {
            s.push_back(i + 1);
        }
    }
    return s;
}

long line_of(const std::vector<long>& starts, long pos)
{
    auto it = std::upper_bound(starts.begin(), starts.end(), pos);
    return static_cast<long>(it - starts.begin()) - 1;
}

long line_end(const edit_model* m, long start)
{
    // Stops on the line-end character itself, or at the length of the text for the last line, so
    // the line end is not part of the line.
    long i = start;
    while (i < len(m) && m->text[i] != '\r' && m->text[i] != '\n')
        ++i;
    return i;
}

void set_sel(edit_ref e, long anchor, long caret)
{
    const long n = len(e.m);
    // Anything out of range, negative values included, means the end of the text. With 5
    // characters, (0, -1) selects everything and (2, 99) selects from 2 to 5. The two ends are not
    // sorted, so the caret may lie before the anchor.
    auto clamp = [&](long v) { return v < 0 || v > n ? n : v; };
    e.m->anchor = clamp(anchor);
    e.m->caret = clamp(caret);
    pal_touch(e.h);
}

void copy_sel(edit_ref e)
{
    // The characters of a password edit do not reach the clipboard.
    if (e.w->style & ES_PASSWORD)
        return;
    const long a = selmin(e.m), b = selmax(e.m);
    // Leaves before the clipboard is emptied, so copying without a selection keeps what was there.
    if (a == b)
        return;
    if (!pal_openclipboard(e.h))
        return;
    pal_emptyclipboard();
    // In the external form, so text from a rich edit also arrives with "\r\n" line ends.
    pal_setclipboarddata(
        PAL_CF_TEXT, to_external(e, e.m->text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a))));
    pal_closeclipboard();
}

void paste(edit_ref e)
{
    std::string s;
    if (!pal_openclipboard(e.h))
        return;
    const bool have = pal_getclipboarddata(PAL_CF_TEXT, s);
    // Closed before the text is inserted, because the insertion sends notifications and the
    // program's handler may want the clipboard itself.
    pal_closeclipboard();
    if (have)
        replace_sel(e, s, true, true);
}

void undo(edit_ref e)
{
    edit_model* m = e.m;
    if (!m->canundo)
        return;
    // Text and selection must be swapped together, since the positions are only valid for the text
    // they were saved with.
    std::swap(m->text, m->undo_text);
    std::swap(m->anchor, m->undo_anchor);
    std::swap(m->caret, m->undo_caret);
    m->modified = true;
    notify_change(e);
}

int visible_lines(pal_hwnd h)
{
    // Guards the division against a cell height of zero. A client height of 100 with cells of 16
    // gives 6 lines, and the result is at least 1, so a page key has some distance to move.
    const int ch = pal_cellheight() > 0 ? pal_cellheight() : 16;
    return std::max(1, pal_getclientrect(h).bottom / ch);
}

void key_down(edit_ref e, unsigned vk)
{
    // Movement keys work out pos and break to the shared end of the function; editing keys do
    // their work and return before it.
    edit_model* m = e.m;
    // The key state is negative while the key is held down.
    const bool shift = pal_getkeystate(VK_SHIFT) < 0;
    const bool ctrl = pal_getkeystate(VK_CONTROL) < 0;
    long pos = m->caret;
    switch (vk) {
    case VK_LEFT:
        // Without Shift an arrow key first drops the selection, landing on its left edge here and
        // on its right edge for VK_RIGHT, and moves no further.
        if (!shift && m->anchor != m->caret)
            pos = selmin(m);
        else
            pos = ctrl ? word_step(m, pos, -1) : step(m, pos, -1);
        break;
    case VK_RIGHT:
        if (!shift && m->anchor != m->caret)
            pos = selmax(m);
        else
            pos = ctrl ? word_step(m, pos, 1) : step(m, pos, 1);
        break;
    case VK_HOME: {
        const auto s = line_starts(m);
        pos = ctrl ? 0 : s[static_cast<std::size_t>(line_of(s, pos))];
        break;
    }
    case VK_END: {
        const auto s = line_starts(m);
        pos = ctrl ? len(m) : line_end(m, s[static_cast<std::size_t>(line_of(s, pos))]);
        break;
    }
    case VK_UP:
    case VK_DOWN: {
        // In a one-line edit the vertical arrows step one character to the left or right.
        if (!multiline(e.w)) {
            pos = vk == VK_UP ? step(m, pos, -1) : step(m, pos, 1);
            break;
        }
        const auto s = line_starts(m);
        const long line = line_of(s, pos);
        const long col = pos - s[static_cast<std::size_t>(line)];
        const long to = line + (vk == VK_UP ? -1 : 1);
        // On the first or last line pos keeps its value, but the break still leads to the code
        // that drops the selection.
        if (to < 0 || to >= static_cast<long>(s.size()))
            break;
        const long start = s[static_cast<std::size_t>(to)];
        // A shorter line pulls the caret back to its end: start 10, end 13 and column 8 give 13,
        // not 18. The old column is not remembered for the next move.
        pos = std::min(start + col, line_end(m, start));
        break;
    }
    case VK_PRIOR:
    case VK_NEXT: {
        // A page: the visible lines up or down, in the same column.
        if (!multiline(e.w))
            return;
        const auto s = line_starts(m);
        const long line = line_of(s, pos);
        const long col = pos - s[static_cast<std::size_t>(line)];
        const long page = visible_lines(e.h);
        const long last = static_cast<long>(s.size()) - 1;
        const long to = std::clamp(vk == VK_PRIOR ? line - page : line + page, 0L, last);
        const long start = s[static_cast<std::size_t>(to)];
        pos = std::min(start + col, line_end(m, start));
        break;
    }
    case VK_BACK:
        // Ctrl+Backspace: the word before the caret (and the blanks after
        // it); plain Backspace is its character's.
        if (!ctrl)
            return;
        // An existing selection is deleted as it is; only an empty one is widened to the word.
        if (m->anchor == m->caret)
            m->anchor = word_step(m, m->caret, -1);
        replace_sel(e, "", true, true);
        return;
    case VK_DELETE:
        if (ctrl && !shift) {
            // Ctrl+Delete: up to the next word's start.
            if (m->anchor == m->caret)
                m->caret = word_step(m, m->caret, 1);
            replace_sel(e, "", true, true);
            return;
        }
        // Shift+Delete cuts. With Ctrl held as well it also comes here, because the branch above
        // asks for Shift to be up.
        if (shift) {
            copy_sel(e);
            replace_sel(e, "", true, true);
        } else {
            // step takes a "\r\n" pair whole. At the end of the text it does not move, the
            // selection stays empty, and replace_sel has nothing to do.
            if (m->anchor == m->caret)
                m->caret = step(m, m->caret, 1);
            replace_sel(e, "", true, true);
        }
        return;
    case VK_INSERT:
        if (ctrl)
            copy_sel(e);
        else if (shift)
            paste(e);
        return;
    default: return;
    }
    // With Shift the anchor stays behind and the selection stretches; without it both ends meet at
    // the new position.
    m->caret = pos;
    if (!shift)
        m->anchor = pos;
    pal_touch(e.h);
}

void char_typed(edit_ref e, unsigned ch)
{
    edit_model* m = e.m;
    // Ctrl with a letter arrives as that letter's place in the alphabet, so C is 3 and V is 22.
    switch (ch) {
    case 1: set_sel(e, 0, -1); return;  // Ctrl+A
    case 3: copy_sel(e); return;        // Ctrl+C
    case 22: paste(e); return;          // Ctrl+V
    case 24:
        copy_sel(e);
        replace_sel(e, "", true, true);
        return;                // Ctrl+X
    case 26: undo(e); return;  // Ctrl+Z
    case 8:                    // Backspace
        if (m->anchor == m->caret)
            m->anchor = step(m, m->caret, -1);
        replace_sel(e, "", true, true);
        return;
    case 13:
        // Depends on the style alone, so a rich edit without ES_MULTILINE ignores Enter. In a rich
        // edit replace_sel turns the pair into "\r".
        if (multiline(e.w))
            replace_sel(e, "\r\n", true, true);
        return;
    case 9:
        if (multiline(e.w))
            replace_sel(e, "\t", true, true);
        return;
    default:
        // (127 is what Ctrl+Backspace makes: its key did the deleting.)
        if (ch < 32 || ch == 127 || ch > 255)
            return;
        // Checked for typed characters only; pasted text does not pass here. The range test above
        // keeps ch within what isdigit accepts.
        if ((e.w->style & ES_NUMBER) && !std::isdigit(static_cast<int>(ch))) {
            pal_messagebeep(0);
            return;
        }
        replace_sel(e, std::string(1, static_cast<char>(ch)), true, true);
    }
}

long find_text(const edit_model* m, unsigned flags, const pal_findtextex* f)
{
    // An empty pattern would match at every position, so it counts as not found.
    if (f->text.empty())
        return -1;
    const bool down = (flags & FR_DOWN) != 0;
    const bool mcase = (flags & FR_MATCHCASE) != 0;
    const bool whole = (flags & FR_WHOLEWORD) != 0;
    long lo = f->range.min, hi = f->range.max;
    // A negative start means the end of the text, which suits an upward search that begins there.
    if (lo < 0)
        lo = len(m);
    // An end that is negative or past the text becomes the far end in the search direction: the
    // length going down, 0 going up.
    if (hi < 0 || hi > len(m))
        hi = down ? len(m) : 0;
    const long n = static_cast<long>(f->text.size());
    auto eq = [&](char a, char b) {
        return mcase ? a == b
                     : std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    auto is_word = [&](long i) {
        return i >= 0 && i < len(m) && (std::isalnum(static_cast<unsigned char>(m->text[i])) || m->text[i] == '_');
    };
    auto match_at = [&](long i) {
        if (i < 0 || i + n > len(m))
            return false;
        for (long k = 0; k < n; ++k)
            if (!eq(m->text[i + k], f->text[k]))
                return false;
        // A whole word needs a non-word character or the edge of the text on both sides: "cat" is
        // found in "(cat)" but not in "concat".
        return !whole || (!is_word(i - 1) && !is_word(i + n));
    };
    if (down) {
        // The match has to lie wholly before hi. In "abcabc", searching "abc" from 1 to 6 finds 3,
        // as 3 + 3 still fits.
        for (long i = lo; i + n <= hi; ++i)
            if (match_at(i))
                return i;
    } else {
        // Going up, the match has to end at or before lo. For "abc" in "abcabc", a start of 6
        // tries 3 first, while a start of 3 tries only 0.
        for (long i = std::min(lo, len(m)) - n; i >= hi; --i)
            if (match_at(i))
                return i;
    }
    return -1;
}

}  // namespace

namespace {

pal_lresult edit_dispatch(edit_ref e, pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp);

}  // namespace

// Wraps edit_dispatch so that changes of the selection are noticed in one place, whichever message
// caused them.
pal_lresult pal_editproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    edit_ref e = get(h);
    if (!e.m)
        return 0;
    // Copied by value, since the dispatch changes the model and may even lead to its end.
    const long anchor = e.m->anchor, caret = e.m->caret;
    const pal_lresult r = edit_dispatch(e, h, msg, wp, lp);
    if (msg == WM_NCDESTROY || msg == WM_DESTROY)
        return r;
    // A rich edit asked for them reports each change of its selection.
    const edit_ref after = get(h);
    // Tests the fresh lookup rather than e, because a notification sent during the dispatch may
    // have destroyed the window.
    if (after.m && after.m->rich && (after.m->eventmask & ENM_SELCHANGE) &&
        (after.m->anchor != anchor || after.m->caret != caret)) {
        pal_selchange sc;
        sc.range = {selmin(after.m), selmax(after.m)};
        pal_notify(h, sc.hdr, EN_SELCHANGE);
    }
    return r;
}

namespace {

pal_lresult edit_dispatch(edit_ref e, pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    edit_model* m = e.m;
    switch (msg) {
    case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const pal_createstruct*>(lp);
        // The window's name becomes the first text, without a notification.
        m->text = to_internal(e, cs && cs->name ? cs->name : "");
        return 1;
    }
    case WM_SETTEXT:
        // Replaces everything without applying the limit, and puts the caret at the start because
        // the old positions belong to the old text.
        m->text = to_internal(e, lp ? reinterpret_cast<const char*>(lp) : "");
        m->anchor = m->caret = 0;
        m->modified = false;
        // The saved copy belongs to the text that was just replaced, so it can no longer be undone
        // to.
        m->canundo = false;
        m->firstline = 0;
        pal_touch(h);
        // A multi-line edit does not report text set by the program.
        if (!multiline(e.w) || (m->rich && (m->eventmask & ENM_CHANGE)))
            notify_change(e);
        return 1;
    case WM_GETTEXT: {
        // wp is the buffer's size with the terminator. Zero has to be refused, as wp - 1 would
        // wrap around. "hello" into a buffer of 4 gives "hel" and returns 3.
        if (wp == 0 || lp == 0)
            return 0;
        const std::string s = to_external(e, m->text);
        const std::size_t n = std::min<std::size_t>(s.size(), wp - 1);
        std::memcpy(reinterpret_cast<char*>(lp), s.data(), n);
        reinterpret_cast<char*>(lp)[n] = '\0';
        return static_cast<pal_lresult>(n);
    }
    // Measured after conversion, so a buffer one larger than this holds all that WM_GETTEXT
    // writes.
    case WM_GETTEXTLENGTH: return static_cast<pal_lresult>(to_external(e, m->text).size());
    case WM_CHAR: char_typed(e, static_cast<unsigned>(wp)); return 0;
    case WM_KEYDOWN: key_down(e, static_cast<unsigned>(wp)); return 0;
    case WM_CUT:
        copy_sel(e);
        replace_sel(e, "", true, true);
        return 0;
    case WM_COPY: copy_sel(e); return 0;
    case WM_PASTE: paste(e); return 0;
    case WM_CLEAR: replace_sel(e, "", true, true); return 0;
    case WM_UNDO:
    case EM_UNDO: undo(e); return m->canundo ? 1 : 0;
    case WM_SETFOCUS:
        pal_touch(h);
        pal_notify_command(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        pal_touch(h);
        pal_notify_command(h, EN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE:
        // A multi-line edit asks for every key so that Enter and Tab reach it instead of working
        // the dialog.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (multiline(e.w) ? DLGC_WANTALLKEYS : 0);
    case EM_GETSEL:
        if (wp)
            *reinterpret_cast<long*>(wp) = selmin(m);
        if (lp)
            *reinterpret_cast<long*>(lp) = selmax(m);
        // The packed result has 16 bits for each end, so a position of 70000 comes back as 65535.
        // Callers with long texts have to use the pointers.
        return static_cast<pal_lresult>(pal_makelparam(static_cast<int>(std::min(selmin(m), 65535L)),
                                                       static_cast<int>(std::min(selmax(m), 65535L))) &
                                        0xFFFFFFFF);
    case EM_SETSEL: {
        // Goes through a signed type of pointer width, so that a -1 passed in the unsigned wp is
        // seen as -1.
        const long a = static_cast<long>(static_cast<std::intptr_t>(wp));
        const long b = static_cast<long>(lp);
        if (a == -1) {
            m->anchor = m->caret;  // removes the selection, the caret stays
            pal_touch(h);
        } else {
            set_sel(e, a, b);
        }
        return 0;
    }
    case EM_EXGETSEL:
        if (lp)
            *reinterpret_cast<pal_charrange*>(lp) = {selmin(m), selmax(m)};
        return 0;
    case EM_EXSETSEL:
        if (lp) {
            const auto* r = reinterpret_cast<const pal_charrange*>(lp);
            if (r->min == 0 && r->max == -1)
                set_sel(e, 0, -1);
            else
                set_sel(e, r->min, r->max);
        }
        return selmax(m);
    // Passed as program input, so it also works on a read-only control; wp chooses whether the old
    // text is saved for undo.
    case EM_REPLACESEL: replace_sel(e, lp ? reinterpret_cast<const char*>(lp) : "", false, wp != 0); return 0;
    case EM_GETMODIFY: return m->modified ? 1 : 0;
    case EM_SETMODIFY: m->modified = wp != 0; return 0;
    case EM_LIMITTEXT:
        // Zero means the largest limit. The cap is applied before the cast, so a huge wp cannot
        // turn into a negative limit.
        m->limit = wp == 0 ? MAX_LIMIT : static_cast<long>(std::min<pal_wparam>(wp, MAX_LIMIT));
        return 0;
    // Zero or less sets 65536 here, unlike EM_LIMITTEXT.
    case EM_EXLIMITTEXT: m->limit = lp <= 0 ? 65536 : static_cast<long>(std::min<pal_lparam>(lp, MAX_LIMIT)); return 0;
    case EM_GETLIMITTEXT: return m->limit;
    case EM_CANUNDO: return m->canundo ? 1 : 0;
    case EM_EMPTYUNDOBUFFER:
        m->canundo = false;
        m->undo_text.clear();
        return 0;
    case EM_SETREADONLY:
        if (wp)
            e.w->style |= ES_READONLY;
        else
            e.w->style &= ~ES_READONLY;
        pal_touch(h);
        return 1;
    case EM_GETLINECOUNT: return static_cast<pal_lresult>(line_starts(m).size());
    case EM_LINEINDEX: {
        const auto s = line_starts(m);
        long line = static_cast<long>(static_cast<std::intptr_t>(wp));
        // A negative line asks for the line with the caret; one past the last gives -1.
        if (line < 0)
            line = line_of(s, m->caret);
        return line < static_cast<long>(s.size()) ? s[static_cast<std::size_t>(line)] : -1;
    }
    case EM_LINEFROMCHAR: {
        long pos = static_cast<long>(static_cast<std::intptr_t>(wp));
        if (pos < 0)
            pos = m->caret;
        return line_of(line_starts(m), std::min(pos, len(m)));
    }
    case EM_LINELENGTH: {
        const auto s = line_starts(m);
        long pos = static_cast<long>(static_cast<std::intptr_t>(wp));
        if (pos < 0)
            pos = m->caret;
        // The argument is a character position, not a line number. In "ab\r\ncde" position 5 lies
        // in the line that starts at 4, and the result is 3.
        const long start = s[static_cast<std::size_t>(line_of(s, std::min(pos, len(m))))];
        return line_end(m, start) - start;
    }
    case EM_GETLINE: {
        const auto s = line_starts(m);
        const long line = static_cast<long>(wp);
        if (line < 0 || line >= static_cast<long>(s.size()) || lp == 0)
            return 0;
        const long start = s[static_cast<std::size_t>(line)];
        // Here lp points to a std::string, not to a character buffer as in WM_GETTEXT, so no size
        // is passed.
        auto* out = reinterpret_cast<std::string*>(lp);
        *out = m->text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(line_end(m, start) - start));
        return static_cast<pal_lresult>(out->size());
    }
    case EM_GETFIRSTVISIBLELINE: return m->firstline;
    case EM_LINESCROLL: {
        const long lines = static_cast<long>(line_starts(m).size());
        m->firstline = std::clamp(m->firstline + static_cast<long>(lp), 0L, std::max(0L, lines - 1));
        pal_touch(h);
        return 1;
    }
    case EM_SCROLLCARET: {
        const long line = line_of(line_starts(m), m->caret);
        const int vis = visible_lines(h);
        if (line < m->firstline)
            m->firstline = line;
        else if (line >= m->firstline + vis)
            m->firstline = line - vis + 1;
        pal_touch(h);
        return 1;
    }
    case EM_GETTEXTRANGE: {
        if (!lp)
            return 0;
        auto* r = reinterpret_cast<pal_textrange*>(lp);
        const long a = std::clamp(r->range.min, 0L, len(m));
        // A negative end means the whole rest. Otherwise b is held at or above a, so the length
        // cannot be negative. The text goes out in the stored form.
        const long b = r->range.max < 0 ? len(m) : std::clamp(r->range.max, a, len(m));
        r->text = m->text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
        return static_cast<pal_lresult>(r->text.size());
    }
    case EM_FINDTEXTEX: {
        if (!lp)
            return -1;
        auto* f = reinterpret_cast<pal_findtextex*>(lp);
        const long at = find_text(m, static_cast<unsigned>(wp), f);
        f->found = at < 0 ? pal_charrange{-1, -1} : pal_charrange{at, at + static_cast<long>(f->text.size())};
        return at;
    }
    case EM_SETCHARFORMAT:
        if (lp)
            m->format = *reinterpret_cast<const pal_charformat*>(lp);
        pal_touch(h);
        return 1;
    case EM_GETCHARFORMAT:
        if (lp)
            *reinterpret_cast<pal_charformat*>(lp) = m->format;
        return static_cast<pal_lresult>(m->format.mask);
    case EM_SETEVENTMASK: {
        // The previous mask is returned so that the caller can put it back later.
        const unsigned old = m->eventmask;
        m->eventmask = static_cast<unsigned>(lp);
        return old;
    }
    case EM_GETEVENTMASK: return m->eventmask;
    case EM_GETTEXTLENGTHEX:
        // The lowest bit of wp asks for the length with "\r\n" line ends; without it the stored
        // length is returned.
        return static_cast<pal_lresult>((wp & 1) ? to_external(e, m->text).size() : m->text.size());
    case EM_HIDESELECTION: return 0;
    case WM_LBUTTONDOWN: pal_setfocus(h); return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

}  // namespace
