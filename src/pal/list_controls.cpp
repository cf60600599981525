// List box, combo box and the report-style list view: items with their data,
// the selection, the top row, sorting, searching and the notifications a
// user's choice sends.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "pal_internal.h"

namespace {

// selected is what a multiple-selection list answers LB_GETSEL from; a single-selection one
// answers from the model's cursel.
struct list_item {
    std::string text;
    // The program's own value; it is stored and handed back but not interpreted here.
    pal_lparam data = 0;
    bool selected = false;
};

// combo_model builds on this, so list_message can serve both controls. cursel is -1 or the index
// of an item, and inserting and deleting shift it so that it stays with the same item.
struct list_model : pal_model {
    std::vector<list_item> items;
    int cursel = -1;  // single selection; the caret of a multiple selection
    int top = 0;
    // Zero or less means that no height was set, and the cell height is used instead.
    int itemheight = 0;
};

// Compares byte by byte in lower case, and a text that is the beginning of the other sorts first:
// "Ab" against "abc" gives -1. Sorting and searching both rely on it, so they agree on which texts
// are equal.
int ci_compare(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The cast keeps characters above 127 from reaching tolower as negative values, for which
        // it is undefined.
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An empty prefix fits every text, so a search for it returns the first item examined.
bool ci_prefix(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && ci_compare(text.substr(0, prefix.size()), prefix) == 0;
}

// Finds from after `start` (-1: from the top), wrapping once.
int find_item(const list_model* m, int start, const std::string& s, bool exact)
{
    // With 4 items and a start of 2 the order is 3, 0, 1, 2, so the start item itself comes last
    // and is found again if nothing else fits. An empty list skips the loop, and with it the
    // division by zero.
    const int n = static_cast<int>(m->items.size());
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k) % n;
        // A start below -1 gives negative remainders, which are no indexes.
        if (i < 0)
            continue;
        const std::string& t = m->items[static_cast<std::size_t>(i)].text;
        if (exact ? ci_compare(t, s) == 0 : ci_prefix(t, s))
            return i;
    }
    return -1;
}

int insert_item(list_model* m, int at, const std::string& text, bool sorted)
{
    // A sorted insert ignores the given place and goes behind texts that compare equal, so these
    // keep their order of arrival: "pear" goes to 2 in "apple", "Pear". It expects the items to be
    // in order already.
    if (sorted) {
        at = 0;
        while (at < static_cast<int>(m->items.size()) &&
               ci_compare(m->items[static_cast<std::size_t>(at)].text, text) <= 0)
            ++at;
    } else if (at < 0 || at > static_cast<int>(m->items.size())) {
        // For an unsorted insert -1, like any other place outside the list, means the end.
        at = static_cast<int>(m->items.size());
    }
    m->items.insert(m->items.begin() + at, list_item{text, 0, false});
    // Keeps the choice on the same item: with cursel 2 an insert at 1 makes it 3. A cursel of -1
    // is below any place and stays.
    if (m->cursel >= at)
        ++m->cursel;
    return at;
}

bool multisel(const pal_window* w) { return (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

int rows_visible(pal_hwnd h, const list_model* m)
{
    const int ih = m->itemheight > 0 ? m->itemheight : pal_cellheight();
    // Both the height and the result are at least 1, which prevents a division by zero and gives
    // the page keys a distance to move.
    return std::max(1, pal_getclientrect(h).bottom / std::max(1, ih));
}

void ensure_visible(pal_hwnd h, list_model* m, int i)
{
    // -1 stands for no selection and leaves the view where it is.
    if (i < 0)
        return;
    // Scrolls by the least amount: with 4 rows visible, item 9 below the view makes 6 the top row,
    // so that it shows last.
    const int vis = rows_visible(h, m);
    if (i < m->top)
        m->top = i;
    else if (i >= m->top + vis)
        m->top = i - vis + 1;
}

// The list-box messages; combo boxes reuse them for their list part.
pal_lresult list_message(pal_hwnd h, pal_window* w, list_model* m, unsigned msg, pal_wparam wp, pal_lparam lp,
                         bool sorted)
{
    // Taken before the message does its work, so after an insert or a delete the size has to be
    // read again, as LB_DELETESTRING does. The messages here send no selection notification; those
    // belong to the user's actions in the window procedures.
    const int n = static_cast<int>(m->items.size());
    // The signed step in between lets a -1 passed in the unsigned wp arrive as -1.
    const int idx = static_cast<int>(static_cast<std::intptr_t>(wp));
    auto valid = [&](int i) { return i >= 0 && i < n; };
    switch (msg) {
    // The caller decides about sorting, from its own style bit: LBS_SORT for a list box and
    // CBS_SORT for a combo box. The index where the item landed is returned, since sorting may put
    // it anywhere.
    case LB_ADDSTRING: pal_touch(h); return insert_item(m, -1, lp ? reinterpret_cast<const char*>(lp) : "", sorted);
    // Puts the item where it is told even in a sorted list; -1 appends it.
    case LB_INSERTSTRING: pal_touch(h); return insert_item(m, idx, lp ? reinterpret_cast<const char*>(lp) : "", false);
    case LB_DELETESTRING:
        if (!valid(idx))
            return LB_ERR;
        m->items.erase(m->items.begin() + idx);
        // Deleting the chosen item leaves nothing chosen. Deleting one before it moves the index
        // along: cursel 3 becomes 2 when item 1 goes.
        if (m->cursel == idx)
            m->cursel = -1;
        else if (m->cursel > idx)
            --m->cursel;
        // Pulls the top row back into the shortened list, or to 0 when the list is now empty.
        if (m->top >= static_cast<int>(m->items.size()))
            m->top = std::max(0, static_cast<int>(m->items.size()) - 1);
        pal_touch(h);
        return static_cast<pal_lresult>(m->items.size());
    case LB_RESETCONTENT:
        m->items.clear();
        m->cursel = -1;
        m->top = 0;
        pal_touch(h);
        return 0;
    case LB_GETCOUNT: return n;
    // lp points to a std::string that receives the text, so there is no buffer size to respect.
    case LB_GETTEXT:
        if (!valid(idx) || !lp)
            return LB_ERR;
        *reinterpret_cast<std::string*>(lp) = m->items[static_cast<std::size_t>(idx)].text;
        return static_cast<pal_lresult>(m->items[static_cast<std::size_t>(idx)].text.size());
    case LB_GETTEXTLEN:
        return valid(idx) ? static_cast<pal_lresult>(m->items[static_cast<std::size_t>(idx)].text.size()) : LB_ERR;
    case LB_SETCURSEL:
        // A multiple selection is set with LB_SETSEL. w is tested first, so a null window counts
        // as single selection.
        if (w && multisel(w))
            return LB_ERR;
        // Any index outside the list clears the selection. Asking for that with -1 is legitimate,
        // so only other bad indexes are answered with LB_ERR.
        m->cursel = valid(idx) ? idx : -1;
        ensure_visible(h, m, m->cursel);
        pal_touch(h);
        return valid(idx) || idx == -1 ? m->cursel : LB_ERR;
    case LB_GETCURSEL: return m->cursel;
    case LB_SETSEL: {
        // wparam select flag, lparam index (-1 all)
        const int i = static_cast<int>(lp);
        // Marks or unmarks all items and leaves cursel alone, while a single index also moves
        // cursel to that item.
        if (i == -1) {
            for (auto& it : m->items)
                it.selected = wp != 0;
        } else if (valid(i)) {
            m->items[static_cast<std::size_t>(i)].selected = wp != 0;
            m->cursel = i;
        } else {
            return LB_ERR;
        }
        pal_touch(h);
        return 0;
    }
    case LB_GETSEL:
        if (!valid(idx))
            return LB_ERR;
        // A multiple-selection list looks at the item's own flag, a single-selection list only at
        // cursel.
        return w && multisel(w) ? (m->items[static_cast<std::size_t>(idx)].selected ? 1 : 0)
                                : (m->cursel == idx ? 1 : 0);
    case LB_GETSELCOUNT: {
        int c = 0;
        for (const auto& it : m->items)
            c += it.selected ? 1 : 0;
        return c;
    }
    case LB_GETSELITEMS: {
        if (!lp)
            return LB_ERR;
        // lp points to a vector of int. Its old contents are dropped, and the indexes come in
        // ascending order.
        auto* out = reinterpret_cast<std::vector<int>*>(lp);
        out->clear();
        for (int i = 0; i < n; ++i)
            if (m->items[static_cast<std::size_t>(i)].selected)
                out->push_back(i);
        return static_cast<pal_lresult>(out->size());
    }
    case LB_SELECTSTRING: {
        // Searches by prefix from behind idx. Without a match the selection stays as it was.
        const int i = find_item(m, idx, lp ? reinterpret_cast<const char*>(lp) : "", false);
        if (i < 0)
            return LB_ERR;
        m->cursel = i;
        ensure_visible(h, m, i);
        pal_touch(h);
        return i;
    }
    case LB_FINDSTRING: return find_item(m, idx, lp ? reinterpret_cast<const char*>(lp) : "", false);
    case LB_FINDSTRINGEXACT: return find_item(m, idx, lp ? reinterpret_cast<const char*>(lp) : "", true);
    case LB_GETTOPINDEX: return m->top;
    case LB_SETTOPINDEX:
        if (!valid(idx))
            return LB_ERR;
        m->top = idx;
        pal_touch(h);
        return 0;
    case LB_GETITEMDATA: return valid(idx) ? m->items[static_cast<std::size_t>(idx)].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(idx))
            return LB_ERR;
        m->items[static_cast<std::size_t>(idx)].data = lp;
        return 0;
    case LB_GETITEMHEIGHT: return m->itemheight > 0 ? m->itemheight : pal_cellheight();
    case LB_SETITEMHEIGHT:
        // Applies to all rows, and zero or a negative height goes back to the cell height. The
        // click arithmetic uses the same value.
        m->itemheight = static_cast<int>(lp);
        pal_touch(h);
        return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

// ---- Combo boxes ------------------------------------------------------------------------------------

struct combo_model : list_model {
    // Kept apart from the items, so an editable combo box can hold a text that is in no item.
    std::string edit;  // the edit part (the chosen item for a drop-down list)
    long selstart = 0, selend = 0;
    // Checked only when a character is typed; text set by the program or taken from an item is not
    // measured.
    long limit = 0x7FFFFFFE;
    bool dropped = false;
};

// The two lowest style bits together form a number, not separate flags, so the result must be
// compared for equality.
unsigned combo_kind(const pal_window* w) { return w->style & 0x3; }

}  // namespace

// Handles what the user does, which is where the LBN_ notifications come from, and passes the
// remaining messages to list_message.
pal_lresult pal_listboxproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    pal_window* w = pal_win(h);
    list_model* m = pal_model_of<list_model>(h);
    if (!w || !m)
        return 0;
    switch (msg) {
    case WM_KEYDOWN: {
        const int n = static_cast<int>(m->items.size());
        // With no items n - 1 would be -1, and the keys below would have nothing to choose.
        if (n == 0)
            return 0;
        // May be -1 when nothing is chosen yet; Up and Down then both arrive at item 0.
        int i = m->cursel;
        switch (wp) {
        case VK_UP: i = std::max(0, i - 1); break;
        case VK_DOWN: i = std::min(n - 1, i + 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        case VK_PRIOR: i = std::max(0, i - rows_visible(h, m)); break;
        case VK_NEXT: i = std::min(n - 1, i + rows_visible(h, m)); break;
        default: return 0;
        }
        // At either end of the list the index does not change, and no notification is sent.
        if (i != m->cursel) {
            m->cursel = i;
            ensure_visible(h, m, i);
            pal_touch(h);
            if (w->style & LBS_NOTIFY)
                pal_notify_command(h, LBN_SELCHANGE);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        pal_setfocus(h);
        const int ih = m->itemheight > 0 ? m->itemheight : pal_cellheight();
        // The row under the pointer: with top 5, y 40 and a height of 16 it is 5 + 2 = 7.
        const int row = m->top + pal_yparam(lp) / std::max(1, ih);
        // A click below the last item has given the list the focus but chooses nothing.
        if (row < 0 || row >= static_cast<int>(m->items.size()))
            return 0;
        if (msg == WM_LBUTTONDOWN) {
            if (pal_win(h) && multisel(pal_win(h))) {
                // Each click flips only its own row, and the other marked rows keep their state.
                auto& it = m->items[static_cast<std::size_t>(row)];
                it.selected = !it.selected;
            }
            m->cursel = row;
            pal_touch(h);
            // Unlike the keys, a click reports a selection change even on the row that was already
            // chosen.
            if (pal_win(h) && (pal_win(h)->style & LBS_NOTIFY))
                pal_notify_command(h, LBN_SELCHANGE);
        } else if (pal_win(h) && (pal_win(h)->style & LBS_NOTIFY)) {
            // The first press of a double click came as WM_LBUTTONDOWN and made the selection, so
            // only the double click itself is reported here.
            pal_notify_command(h, LBN_DBLCLK);
        }
        return 0;
    }
    case WM_SETFOCUS:
        pal_touch(h);
        if (w->style & LBS_NOTIFY)
            pal_notify_command(h, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        pal_touch(h);
        if (w->style & LBS_NOTIFY)
            pal_notify_command(h, LBN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE: return 0x1;  // arrows
    default: return list_message(h, w, m, msg, wp, lp, (w->style & LBS_SORT) != 0);
    }
}

// The list part is handed to list_message under the matching LB_ message, while the text part is
// handled here. In a drop-down list the text follows the chosen item, and in the other kinds it
// can be typed.
pal_lresult pal_comboboxproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    pal_window* w = pal_win(h);
    combo_model* m = pal_model_of<combo_model>(h);
    if (!w || !m)
        return 0;
    const bool sorted = (w->style & CBS_SORT) != 0;
    // Sets the choice and the text together and marks the whole text, so that typing replaces it.
    // -1 empties both. It sends nothing: the cases that serve the user's keys send CBN_SELCHANGE
    // themselves.
    auto select = [&](int i) {
        m->cursel = i;
        m->edit = i >= 0 && i < static_cast<int>(m->items.size()) ? m->items[static_cast<std::size_t>(i)].text : "";
        m->selstart = 0;
        m->selend = static_cast<long>(m->edit.size());
        pal_touch(h);
    };
    switch (msg) {
    case WM_SETTEXT:
        if (combo_kind(w) == CBS_DROPDOWNLIST) {
            // A drop-down list takes only the full text of one of its items, in any letter case;
            // otherwise it answers CB_ERR and keeps its choice.
            const int i = find_item(m, -1, lp ? reinterpret_cast<const char*>(lp) : "", true);
            if (i < 0)
                return CB_ERR;
            select(i);
            return 1;
        }
        m->edit = lp ? reinterpret_cast<const char*>(lp) : "";
        pal_touch(h);
        return 1;
    case WM_GETTEXT: {
        if (wp == 0 || lp == 0)
            return 0;
        // Room for the terminator is taken off first, which is why a size of zero was refused
        // above.
        const std::size_t n = std::min<std::size_t>(m->edit.size(), wp - 1);
        std::memcpy(reinterpret_cast<char*>(lp), m->edit.data(), n);
        reinterpret_cast<char*>(lp)[n] = '\0';
        return static_cast<pal_lresult>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<pal_lresult>(m->edit.size());
    case WM_CHAR:
        if (combo_kind(w) == CBS_DROPDOWNLIST) {
            // Typing a letter selects the next item that begins with it.
            const int i = find_item(m, m->cursel, std::string(1, static_cast<char>(wp)), false);
            // The search tries the current item last. If it is the only one with that letter it is
            // found again, and no change is reported.
            if (i >= 0 && i != m->cursel) {
                select(i);
                pal_notify_command(h, CBN_SELCHANGE);
            }
            return 0;
        }
        if (wp == 8) {
            // Without a marked part the mark is widened by one character to the left, so that one
            // erase serves both cases.
            if (m->selstart == m->selend && m->selstart > 0)
                --m->selstart;
            m->edit.erase(static_cast<std::size_t>(m->selstart), static_cast<std::size_t>(m->selend - m->selstart));
        } else if (wp >= 32 && wp <= 255) {
            // The marked characters are about to be replaced and do not count. With a limit of 5,
            // a full text and 2 characters marked, 3 is below 5 and the character is accepted.
            if (static_cast<long>(m->edit.size()) - (m->selend - m->selstart) >= m->limit)
                return 0;
            m->edit.replace(static_cast<std::size_t>(m->selstart), static_cast<std::size_t>(m->selend - m->selstart), 1,
                            static_cast<char>(wp));
            ++m->selstart;
        } else {
            return 0;
        }
        // After typing or erasing, the mark collapses to a caret at selstart.
        m->selend = m->selstart;
        pal_touch(h);
        pal_notify_command(h, CBN_EDITCHANGE);
        return 0;
    case WM_KEYDOWN: {
        const int n = static_cast<int>(m->items.size());
        int i = m->cursel;
        if (wp == VK_UP)
            i = std::max(0, i - 1);
        else if (wp == VK_DOWN)
            i = std::min(n - 1, i + 1);
        else
            return 0;
        // The test for n matters in an empty list, where Up works out 0 although there is no such
        // item.
        if (n > 0 && i != m->cursel) {
            select(i);
            pal_notify_command(h, CBN_SELCHANGE);
        }
        return 0;
    }
    case CB_ADDSTRING: return list_message(h, w, m, LB_ADDSTRING, wp, lp, sorted);
    case CB_INSERTSTRING: return list_message(h, w, m, LB_INSERTSTRING, wp, lp, false);
    case CB_DELETESTRING: return list_message(h, w, m, LB_DELETESTRING, wp, lp, false);
    case CB_RESETCONTENT:
        list_message(h, w, m, LB_RESETCONTENT, wp, lp, false);
        // The text of a drop-down list was an item that no longer exists, so it goes too. In the
        // other kinds the text is the user's own and stays.
        if (combo_kind(w) == CBS_DROPDOWNLIST)
            m->edit.clear();
        return 0;
    case CB_GETCOUNT: return list_message(h, w, m, LB_GETCOUNT, wp, lp, false);
    case CB_GETLBTEXT: return list_message(h, w, m, LB_GETTEXT, wp, lp, false);
    case CB_GETLBTEXTLEN: return list_message(h, w, m, LB_GETTEXTLEN, wp, lp, false);
    case CB_GETITEMDATA: return list_message(h, w, m, LB_GETITEMDATA, wp, lp, false);
    case CB_SETITEMDATA: return list_message(h, w, m, LB_SETITEMDATA, wp, lp, false);
    case CB_FINDSTRING: return list_message(h, w, m, LB_FINDSTRING, wp, lp, false);
    case CB_FINDSTRINGEXACT: return list_message(h, w, m, LB_FINDSTRINGEXACT, wp, lp, false);
    case CB_GETCURSEL: return m->cursel;
    case CB_SETCURSEL: {
        const int i = static_cast<int>(static_cast<std::intptr_t>(wp));
        // -1 is accepted and clears the choice. Other indexes outside the list clear it as well
        // but are answered with CB_ERR.
        if (i < -1 || i >= static_cast<int>(m->items.size())) {
            select(-1);
            return CB_ERR;
        }
        select(i);
        return i;
    }
    case CB_SELECTSTRING: {
        // Matches by prefix, starting behind the given index; without a match the text and the
        // choice are left alone.
        const int i = find_item(m, static_cast<int>(static_cast<std::intptr_t>(wp)),
                                lp ? reinterpret_cast<const char*>(lp) : "", false);
        if (i < 0)
            return CB_ERR;
        select(i);
        return i;
    }
    case CB_LIMITTEXT: m->limit = wp == 0 ? 0x7FFFFFFE : static_cast<long>(wp); return 1;
    case CB_GETEDITSEL:
        if (wp)
            *reinterpret_cast<long*>(wp) = m->selstart;
        if (lp)
            *reinterpret_cast<long*>(lp) = m->selend;
        return pal_makelparam(static_cast<int>(m->selstart), static_cast<int>(m->selend)) & 0xFFFFFFFF;
    case CB_SETEDITSEL: {
        const long n = static_cast<long>(m->edit.size());
        // Both ends come in the two 16-bit halves of lp. The signed cast turns 0xFFFF into -1,
        // which below means the end of the text: 0 and -1 mark all of it.
        long a = static_cast<std::int16_t>(pal_loword(static_cast<std::uintptr_t>(lp)));
        long b = static_cast<std::int16_t>(pal_hiword(static_cast<std::uintptr_t>(lp)));
        if (a < 0 || a > n)
            a = n;
        if (b < 0 || b > n)
            b = n;
        // Stored in order, because erase and replace take selend - selstart as a length.
        m->selstart = std::min(a, b);
        m->selend = std::max(a, b);
        pal_touch(h);
        return 1;
    }
    case CB_SHOWDROPDOWN:
        // Opening an open list or closing a closed one sends nothing. The state is stored before
        // the notification, so a handler that asks for it gets the new one.
        if ((wp != 0) != m->dropped) {
            m->dropped = wp != 0;
            pal_touch(h);
            pal_notify_command(h, m->dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
        }
        return 1;
    case CB_GETDROPPEDSTATE: return m->dropped ? 1 : 0;
    case WM_SETFOCUS:
        pal_touch(h);
        pal_notify_command(h, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        pal_touch(h);
        pal_notify_command(h, CBN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE: return 0x81;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

// ---- List view (report) ------------------------------------------------------------------------------

namespace {

struct lv_item {
    // Grows only as far as a subitem has been set, so a row may hold fewer texts than there are
    // columns; LVM_GETITEM and LVM_GETITEMTEXT give an empty text for the rest.
    std::vector<std::string> texts;  // item text, then the subitems
    unsigned state = 0;
    pal_lparam param = 0;
};

struct listview_model : pal_model {
    std::vector<pal_lvcolumn> columns;
    std::vector<lv_item> items;
};

// Called after the new state has been stored, so a program that asks for the item while handling
// this sees the same state as in the message.
pal_lresult lv_notify_change(pal_hwnd h, int item, unsigned oldstate, unsigned newstate, pal_lparam param)
{
    pal_nmlistview nm;
    nm.item = item;
    nm.oldstate = oldstate;
    nm.newstate = newstate;
    nm.changed = LVIF_STATE;
    nm.param = param;
    return pal_notify(h, nm.hdr, LVN_ITEMCHANGED);
}

// mask names the bits to change and state gives their new values; index -1 means every item. Each
// item that really changes is reported by its own notification.
void lv_setstate(pal_hwnd h, listview_model* m, int i, unsigned state, unsigned mask)
{
    pal_window* w = pal_win(h);
    auto apply = [&](int k) {
        lv_item& it = m->items[static_cast<std::size_t>(k)];
        const unsigned old = it.state;
        // Bits outside the mask survive: an old state of 1 with mask 2 and state 2 becomes 3.
        it.state = (it.state & ~mask) | (state & mask);
        if (old != it.state)
            lv_notify_change(h, k, old, it.state, it.param);
    };
    // Applies only when the selected bit is being set; clearing it needs no care for the other
    // items.
    if ((state & mask & LVIS_SELECTED) && w && (w->style & LVS_SINGLESEL)) {
        // One selected item at most: the others lose their selection first.
        for (int k = 0; k < static_cast<int>(m->items.size()); ++k) {
            lv_item& other = m->items[static_cast<std::size_t>(k)];
            // Skips the item to be selected and those not selected, so only a real loss of
            // selection is reported.
            if (k == i || !(other.state & LVIS_SELECTED))
                continue;
            const unsigned old = other.state;
            other.state &= ~LVIS_SELECTED;
            lv_notify_change(h, k, old, other.state, other.param);
        }
    }
    if (i == -1) {
        for (int k = 0; k < static_cast<int>(m->items.size()); ++k)
            apply(k);
    } else if (i >= 0 && i < static_cast<int>(m->items.size())) {
        apply(i);
    }
    pal_touch(h);
}

}  // namespace

pal_lresult pal_listviewproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    listview_model* m = pal_model_of<listview_model>(h);
    if (!m)
        return 0;
    const int n = static_cast<int>(m->items.size());
    const int idx = static_cast<int>(static_cast<std::intptr_t>(wp));
    auto valid = [&](int i) { return i >= 0 && i < n; };
    switch (msg) {
    case LVM_INSERTCOLUMN: {
        if (!lp)
            return -1;
        // A place outside the row of columns goes to the nearer end, so -1 inserts at the front,
        // whereas a list box takes -1 as the end.
        int at = std::clamp(idx, 0, static_cast<int>(m->columns.size()));
        m->columns.insert(m->columns.begin() + at, *reinterpret_cast<const pal_lvcolumn*>(lp));
        pal_touch(h);
        return at;
    }
    case LVM_GETCOLUMNWIDTH:
        return idx >= 0 && idx < static_cast<int>(m->columns.size()) ? m->columns[static_cast<std::size_t>(idx)].width
                                                                     : 0;
    case LVM_SETCOLUMNWIDTH:
        if (idx < 0 || idx >= static_cast<int>(m->columns.size()))
            return 0;
        m->columns[static_cast<std::size_t>(idx)].width = static_cast<int>(lp);
        pal_touch(h);
        return 1;
    case LVM_GETITEMCOUNT: return n;
    case LVM_INSERTITEM: {
        if (!lp)
            return -1;
        const auto* it = reinterpret_cast<const pal_lvitem*>(lp);
        // Here the place comes from the structure and not from wp. Anything past the last item
        // appends.
        const int at = std::clamp(it->item, 0, n);
        lv_item li;
        // mask tells which fields the caller has filled in; the others get empty values. The first
        // text is stored even when it is empty, so a new row always has one.
        li.texts.push_back((it->mask & LVIF_TEXT) ? it->text : std::string());
        li.param = (it->mask & LVIF_PARAM) ? it->param : 0;
        // Stored directly, so a new item with a state sends no LVN_ITEMCHANGED.
        li.state = (it->mask & LVIF_STATE) ? (it->state & it->statemask) : 0;
        m->items.insert(m->items.begin() + at, li);
        pal_touch(h);
        return at;
    }
    case LVM_SETITEM:
    case LVM_SETITEMTEXT: {
        if (!lp)
            return 0;
        const auto* it = reinterpret_cast<const pal_lvitem*>(lp);
        const int i = msg == LVM_SETITEM ? it->item : idx;
        // A negative subitem has to be refused here, because the cast to an unsigned index below
        // would make it enormous.
        if (!valid(i) || it->subitem < 0)
            return 0;
        lv_item& li = m->items[static_cast<std::size_t>(i)];
        if (msg == LVM_SETITEMTEXT || (it->mask & LVIF_TEXT)) {
            // Fills the gap with empty texts: setting subitem 3 in a row with one text makes it
            // four long.
            if (static_cast<std::size_t>(it->subitem) >= li.texts.size())
                li.texts.resize(static_cast<std::size_t>(it->subitem) + 1);
            li.texts[static_cast<std::size_t>(it->subitem)] = it->text;
        }
        if (msg == LVM_SETITEM && (it->mask & LVIF_PARAM))
            li.param = it->param;
        // Comes last because it can notify the program, whose handler may add or delete items and
        // so invalidate the reference li.
        if (msg == LVM_SETITEM && (it->mask & LVIF_STATE))
            lv_setstate(h, m, i, it->state, it->statemask);
        pal_touch(h);
        return 1;
    }
    case LVM_GETITEM:
    case LVM_GETITEMTEXT: {
        if (!lp)
            return 0;
        auto* it = reinterpret_cast<pal_lvitem*>(lp);
        const int i = msg == LVM_GETITEM ? it->item : idx;
        if (!valid(i))
            return 0;
        const lv_item& li = m->items[static_cast<std::size_t>(i)];
        // A negative subitem reads the item's own text.
        const auto sub = static_cast<std::size_t>(std::max(0, it->subitem));
        it->text = sub < li.texts.size() ? li.texts[sub] : std::string();
        // LVM_GETITEM returns only the state bits the caller asked for, LVM_GETITEMTEXT all of
        // them.
        it->state = li.state & (msg == LVM_GETITEM ? it->statemask : ~0u);
        it->param = li.param;
        return msg == LVM_GETITEM ? 1 : static_cast<pal_lresult>(it->text.size());
    }
    case LVM_DELETEITEM:
        if (!valid(idx))
            return 0;
        m->items.erase(m->items.begin() + idx);
        pal_touch(h);
        return 1;
    case LVM_DELETEALLITEMS:
        m->items.clear();
        pal_touch(h);
        return 1;
    case LVM_SETITEMSTATE: {
        if (!lp)
            return 0;
        const auto* it = reinterpret_cast<const pal_lvitem*>(lp);
        lv_setstate(h, m, idx, it->state, it->statemask);
        return 1;
    }
    case LVM_GETITEMSTATE:
        return valid(idx) ? (m->items[static_cast<std::size_t>(idx)].state & static_cast<unsigned>(lp)) : 0;
    case LVM_GETNEXTITEM: {
        const unsigned flags = static_cast<unsigned>(lp);
        // Starts behind idx, so -1 examines the first item, and passing back each result walks
        // through all matches. With both flags given, an item that has either state is enough.
        for (int i = idx + 1; i < n; ++i) {
            const unsigned s = m->items[static_cast<std::size_t>(i)].state;
            if (flags == LVNI_ALL || ((flags & LVNI_SELECTED) && (s & LVIS_SELECTED)) ||
                ((flags & LVNI_FOCUSED) && (s & LVIS_FOCUSED)))
                return i;
        }
        return -1;
    }
    case LVM_ENSUREVISIBLE: return valid(idx) ? 1 : 0;
    case WM_GETDLGCODE: return 0x1;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

// The view's side of lists.

bool pal_now_listselect(pal_hwnd list, int index, bool dblclick)
{
    // Goes through the mouse messages instead of setting the model, so the choice and its
    // notifications come from pal_listboxproc.
    pal_window* w = pal_win(list);
    if (!w)
        return false;
    // A combo box has its own sequence of messages, and dblclick has no part in it.
    if (w->classname == PAL_COMBOBOX)
        return pal_now_comboselect(list, index);
    list_model* m = pal_model_of<list_model>(list);
    if (!m || index < 0 || index >= static_cast<int>(m->items.size()))
        return false;
    // A click at the row's place in the list, as the mouse gives it.
    if (index < m->top)
        m->top = index;
    const int ih = m->itemheight > 0 ? m->itemheight : pal_cellheight();
    // Undoes the row arithmetic of pal_listboxproc, so both must use the same height. With top 5,
    // index 7 and a height of 16, y is 33, and 33 / 16 = 2 leads back to row 7. The extra 1 puts
    // the point inside the row.
    const pal_lparam at = pal_makelparam(2, (index - m->top) * ih + 1);
    pal_sendmessage(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    pal_sendmessage(list, WM_LBUTTONUP, 0, at);
    if (dblclick) {
        // Follows a complete first click, which has already made the selection.
        pal_sendmessage(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        pal_sendmessage(list, WM_LBUTTONUP, 0, at);
    }
    return true;
}

bool pal_now_comboselect(pal_hwnd combo, int index)
{
    pal_window* w = pal_win(combo);
    combo_model* m = pal_model_of<combo_model>(combo);
    if (!w || !m || index < 0 || index >= static_cast<int>(m->items.size()))
        return false;
    // Plays a user's choice in order: focus, open the list, choose, report, close. The two
    // CB_SHOWDROPDOWN messages bring the CBN_DROPDOWN and CBN_CLOSEUP notifications.
    pal_setfocus(combo);
    pal_sendmessage(combo, CB_SHOWDROPDOWN, 1, 0);
    // The program may have destroyed the combo box while handling the focus or the opening.
    if (!pal_win(combo))
        return false;
    pal_sendmessage(combo, CB_SETCURSEL, static_cast<pal_wparam>(index), 0);
    // CB_SETCURSEL reports nothing by itself, so the user's choice is announced here, even when
    // the index was already the chosen one.
    pal_notify_command(combo, CBN_SELCHANGE);
    pal_notify_command(combo, CBN_SELENDOK);
    pal_sendmessage(combo, CB_SHOWDROPDOWN, 0, 0);
    return true;
}

bool pal_now_lvselect(pal_hwnd listview, int index, bool dblclick)
{
    listview_model* m = pal_model_of<listview_model>(listview);
    if (!m || index < 0 || index >= static_cast<int>(m->items.size()))
        return false;
    pal_setfocus(listview);
    pal_lvitem it;
    it.state = LVIS_SELECTED | LVIS_FOCUSED;
    it.statemask = LVIS_SELECTED | LVIS_FOCUSED;
    // A click selects this item only.
    pal_lvitem none;
    // Names the focus bit as well, so the other rows are to lose both the selection and the focus.
    none.statemask = LVIS_SELECTED | LVIS_FOCUSED;
    // The size is read again on each turn, since every message may notify the program and its
    // handler may remove rows.
    for (int k = 0; k < static_cast<int>(m->items.size()); ++k)
        if (k != index)
            pal_sendmessage(listview, LVM_SETITEMSTATE, static_cast<pal_wparam>(k),
                            reinterpret_cast<pal_lparam>(&none));
    // Sent after the others were cleared, so the program hears of the lost selections before the
    // new one.
    pal_sendmessage(listview, LVM_SETITEMSTATE, static_cast<pal_wparam>(index), reinterpret_cast<pal_lparam>(&it));
    pal_nmlistview nm;
    nm.item = index;
    // Sent once the states are set, so a handler that asks for the selection finds the clicked
    // row.
    pal_notify(listview, nm.hdr, NM_CLICK);
    if (dblclick) {
        pal_nmlistview d;
        d.item = index;
        pal_notify(listview, d.hdr, NM_DBLCLK);
    }
    return true;
}
