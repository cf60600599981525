// Find and Replace in the Do-file Editor through the window layer's modeless
// find dialog: the request of each click, the step with its wrap logic and
// boxes, Replace All within the size limit, and Find Next.  The dialog's
// record and flags outlive the dialog and the window.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "zanto/doeditor/doedit.h"
#include "zanto/frontend/frontend.h"

namespace {

// Longest search and replacement text, in bytes. doed_onfindmsg cuts both to this size, so
// find_step can pass over a longer selection without comparing it.
constexpr std::size_t FIND_MAX = 256;

void beep() { pal_messagebeep(0xFFFFFFFFu); }

void info(const char* text) { win_msgboxfor(1, doed_st.window, text); }

// Compares byte by byte, folding case through tolower unless mcase is set. The size test comes
// first, so b is never indexed past its end.
bool same_text(const std::string& a, const std::string& b, bool mcase)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (mcase ? x != y : std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

// The control's search: the first match in [from, to) searching down, or at
// exactly pos; -1 when none.
long search_from(long from, long to, const std::string& what, unsigned flags)
{
    pal_findtextex f;
    f.range = {from, to};
    f.text = what;
    // FR_DOWN is set even for an upward request, since find_step builds its upward search from
    // short downward ones.
    return static_cast<long>(pal_sendmessage(doed_st.text, EM_FINDTEXTEX,
                                             FR_DOWN | (flags & (FR_MATCHCASE | FR_WHOLEWORD)),
                                             reinterpret_cast<pal_lparam>(&f)));
}

void replace_selection(const std::string& with)
{
    pal_sendmessage(doed_st.text, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(with.c_str()));
}

// One pass from pos; true asks for another pass from the other end.
bool find_step(long pos, unsigned flags, bool& stop)
{
    doed_findstate& f = doed_st.find;
    const std::string& what = f.record.find;
    const bool down = (flags & FR_DOWN) != 0;
    // Only a selection that already equals the search text is replaced. Otherwise the click just
    // finds the next match, which a later click can replace.
    if (flags & FR_REPLACE) {
        long a = 0, b = 0;
        doed_getsel(a, b);
        const std::string t = doed_gettext();
        const std::string sel = t.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
        if (sel.size() <= FIND_MAX && same_text(sel, what, (flags & FR_MATCHCASE) != 0)) {
            const long grow = static_cast<long>(f.record.replace.size()) - (b - a);
            // Tested before the change, so a refused replacement leaves the text as it was.
            // Putting 5 bytes in place of 3 gives a grow of 2, refused when only 1 byte is free.
            if (doed_textlength() + grow > doed_maxtext) {
                doed_maxbox();
                stop = true;
                return false;
            }
            replace_selection(f.record.replace);
            // f.start is an offset and must move with the text: when it is 10, a replacement at 4
            // that grows by 2 makes it 12.
            if (a < f.start)
                f.start += grow;
            // The search goes on after the replacement, never into it.
            if (down)
                pos = a + static_cast<long>(f.record.replace.size());
        }
    }
    const long n = doed_textlength();
    long at = -1;
    if (down) {
        at = search_from(std::min(pos, n), n, what, flags);
    } else {
        const long len = static_cast<long>(what.size());
        // Tries one start at a time, going back, in a window just as long as the text sought. With
        // n 10 and len 3 the first try is at 7 at the latest; a search text longer than the
        // document gives a negative start and no try.
        for (long i = std::min(pos, n - len); i >= 0 && at < 0; --i)
            if (search_from(i, i + len, what, flags) == i)
                at = i;
    }
    if (at < 0) {
        if (f.wrapped) {
            info("Text not found.");
            stop = true;
            return false;
        }
        // Here finished means that the last search ended with the finished box. The first miss
        // then only clears it, a second begins a new wrap, and a third reports that nothing was
        // found.
        if (f.finished)
            f.finished = false;
        else
            f.finished = f.wrapped = true;
        return true;
    }
    const long end = at + static_cast<long>(what.size());
    // After the wrap, a match is new only until f.start is reached again. Searching down with
    // f.start 50, a match at 20 is selected, while one at 50 ends the search and is not selected.
    if (f.wrapped && !((down && at < f.start) || (!down && at > f.start))) {
        info("Zanto has finished searching the document");
        f.finished = true;
        f.wrapped = false;
    } else {
        doed_setsel(at, end);
        f.finished = false;
    }
    pal_sendmessage(doed_st.text, EM_SCROLLCARET);
    stop = true;
    return false;
}

// Works through the whole document from the top, whatever the caret or the direction in flags.
void replace_all(unsigned flags)
{
    doed_findstate& f = doed_st.find;
    const std::string& what = f.record.find;
    const std::string& with = f.record.replace;
    const long grow = static_cast<long>(with.size()) - static_cast<long>(what.size());
    long pos = 0;
    int count = 0;
    bool limit = false;
    while (!what.empty()) {
        const long at = search_from(pos, doed_textlength(), what, flags);
        if (at < 0)
            break;
        // Replacements made before the limit is reached stay in the text, and their count is not
        // reported.
        if (doed_textlength() + grow > doed_maxtext) {
            doed_maxbox();
            limit = true;
            break;
        }
        doed_setsel(at, at + static_cast<long>(what.size()));
        replace_selection(with);
        ++count;
        if (at < f.start)
            f.start += grow;
        // Resuming after the inserted text keeps the loop finite when the replacement contains the
        // search text, as with "a" to "aa".
        pos = at + static_cast<long>(with.size());
    }
    // f.start can leave the text when it lay inside a match: at 2, with bytes 0 to 3 deleted, it
    // becomes -1 and is clamped to 0.
    const long start = std::clamp(f.start, 0L, doed_textlength());
    doed_setsel(start, start);
    if (limit)
        return;
    if (count == 0) {
        info("Text not found.");
        return;
    }
    char text[60];
    std::snprintf(text, sizeof text, "%d changes made.", count);
    info(text);
}

void find_request(unsigned flags)
{
    doed_findstate& f = doed_st.find;
    if (!doed_st.text || f.record.find.empty())
        return;
    long a = 0, b = 0;
    doed_getsel(a, b);
    const bool down = (flags & FR_DOWN) != 0;
    const bool plain = !(flags & (FR_REPLACE | FR_REPLACEALL));
    long pos = a;
    // One byte on, the selected match is not found again but an overlapping one is: "aa" in "aaa"
    // is found at 0, then at 1.
    if (down && plain && a != b)
        pos = a + 1;
    if (!down)
        pos = std::max(0L, a - 1);
    if (flags & FR_REPLACEALL) {
        replace_all(flags);
        return;
    }
    bool stop = false;
    // At most three passes: the rest, the whole text from the other end, and
    // once more after a finished search.
    for (int pass = 0; pass < 3 && !stop; ++pass) {
        if (!find_step(pos, flags, stop))
            break;
        pos = down ? 0 : doed_textlength();
        flags &= ~FR_REPLACE;  // a replacement happens on the first pass only
    }
}

}  // namespace

void doed_find(bool replace)
{
    doed_state& s = doed_st;
    doed_findstate& f = s.find;
    if (!s.window)
        return;
    if (f.dialog && pal_iswindow(f.dialog)) {
        pal_setfocus(f.dialog);
        return;
    }
    // Later openings restore the direction, case and word choices of the last request; the mask
    // drops its action bits.
    if (!f.opened)
        f.record.flags = FR_DOWN;
    else if (f.lastflags)
        f.record.flags = f.lastflags & (FR_DOWN | FR_MATCHCASE | FR_WHOLEWORD);
    f.record.owner = s.window;
    f.opened = true;
    f.wrapped = f.finished = false;
    long a = 0, b = 0;
    doed_getsel(a, b);
    // The caret at opening marks where a wrapped search has come full circle.
    f.start = a;
    f.dialog = replace ? pal_replacetext(f.record) : pal_findtext(f.record);
    con_routing.doedit_find = f.dialog;
}

void doed_onfindmsg(const pal_findreplace& fr)
{
    doed_findstate& f = doed_st.find;
    if (fr.flags & FR_DIALOGTERM) {
        f.dialog = 0;
        con_routing.doedit_find = 0;
        return;
    }
    // Stored after the termination test, so closing the dialog does not overwrite the choices Find
    // Next reuses.
    f.lastflags = fr.flags;
    if (f.record.find.size() > FIND_MAX)
        f.record.find.resize(FIND_MAX);
    if (f.record.replace.size() > FIND_MAX)
        f.record.replace.resize(FIND_MAX);
    // A request arriving while another is still being carried out is dropped with a beep.
    if (f.running) {
        beep();
        return;
    }
    f.running = true;
    find_request(fr.flags);
    f.running = false;
}

void doed_findnext()
{
    doed_findstate& f = doed_st.find;
    // The record outlives the dialog, so this works with the dialog closed, once it has been
    // opened and given a text.
    if (!f.opened || f.record.find.empty()) {
        beep();
        return;
    }
    // Find Next finds; it never replaces.
    const unsigned flags = (f.lastflags ? f.lastflags : f.record.flags) & ~(FR_REPLACE | FR_REPLACEALL);
    f.running = true;
    find_request(flags);
    f.running = false;
}

void doed_closefind()
{
    doed_findstate& f = doed_st.find;
    if (f.dialog && pal_iswindow(f.dialog))
        pal_destroywindow(f.dialog);
    f.dialog = 0;
    con_routing.doedit_find = 0;
}
