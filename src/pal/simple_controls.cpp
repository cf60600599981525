// Buttons (push, check, radio, group box, owner-drawn), static text, the
// status bar, the toolbar, the tab control and the up-down control.
#include <algorithm>
#include <cstring>

#include "pal_internal.h"

namespace {

// ---- Buttons ---------------------------------------------------------------------------------

struct button_model : pal_model {
    // A click changes this for the auto styles alone; a plain check box or radio button waits for
    // BM_SETCHECK.
    unsigned check = BST_UNCHECKED;
    // Set by a press or by BM_SETSTATE. WM_LBUTTONUP reports a click only while this is set.
    bool pushed = false;
    bool focused = false;
    pal_lparam image = 0;  // BM_SETIMAGE: the picture of a BS_BITMAP button
};

// The type is a number in the low style bits, not a set of flags, so it has to be masked out and
// compared whole.
unsigned btype(const pal_window* w) { return w->style & BS_TYPEMASK; }

bool is_radio(unsigned t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// The auto radio buttons of the group of `h`: siblings between WS_GROUP marks.
std::vector<pal_hwnd> radio_group(pal_hwnd h)
{
    // Stays empty for a window that is gone, has no parent or is not among its parent's children;
    // button_clicked then changes no check state.
    std::vector<pal_hwnd> group;
    pal_window* w = pal_win(h);
    if (!w || !w->parent)
        return group;
    const auto sibs = pal_children(w->parent);
    auto it = std::find(sibs.begin(), sibs.end(), h);
    if (it == sibs.end())
        return group;
    // Back to the start of the group.
    auto start = it;
    // The test comes before the step back, so a button that carries WS_GROUP itself is its own
    // start. With no mark on the way, the group starts at the first sibling.
    while (start != sibs.begin()) {
        pal_window* s = pal_win(*start);
        if (s && (s->style & WS_GROUP))
            break;
        --start;
    }
    for (auto k = start; k != sibs.end(); ++k) {
        pal_window* s = pal_win(*k);
        if (!s)
            continue;
        // The mark on the start opens this group; the next one opens another. With siblings A
        // (marked), B, C (marked), D and h = B, the walk back stops at A and this loop collects A
        // and B.
        if (k != start && (s->style & WS_GROUP))
            break;
        // Other controls in between are passed over without ending the group, and plain
        // BS_RADIOBUTTON ones are left out because their owner sets their state.
        if (s->classname == PAL_BUTTON && btype(s) == BS_AUTORADIOBUTTON)
            group.push_back(*k);
    }
    return group;
}

// Has the parent paint the button by sending WM_DRAWITEM. The record lives on this stack frame, so
// the parent may use the pointer only until its handler returns. A button without a parent is not
// drawn.
void owner_draw(pal_hwnd h, button_model* m)
{
    pal_window* w = pal_win(h);
    if (!w || !w->parent)
        return;
    pal_drawitem di;
    di.ctltype = ODT_BUTTON;
    di.ctlid = w->id;
    di.action = ODA_DRAWENTIRE;
    di.state = (m->pushed ? ODS_SELECTED : 0) | (pal_getfocus() == h ? ODS_FOCUS : 0) |
               ((w->style & WS_DISABLED) ? ODS_DISABLED : 0);
    di.item = h;
    di.canvas = h;
    di.rect = pal_getclientrect(h);
    pal_draw_clear(h);
    pal_sendmessage(w->parent, WM_DRAWITEM, w->id, reinterpret_cast<pal_lparam>(&di));
}

// Does what a completed click does. The check state changes before BN_CLICKED goes out, so a
// parent that asks BM_GETCHECK in its handler gets the new state.
void button_clicked(pal_hwnd h)
{
    pal_window* w = pal_win(h);
    button_model* m = pal_model_of<button_model>(h);
    if (!w || !m)
        return;
    const unsigned t = btype(w);
    // The two-state box goes to checked from any state but checked, the indeterminate one
    // included. The three-state box counts 0, 1, 2 and then (2 + 1) % 3 = 0 again.
    if (t == BS_AUTOCHECKBOX)
        m->check = m->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    else if (t == BS_AUTO3STATE)
        m->check = (m->check + 1) % 3;
    else if (t == BS_AUTORADIOBUTTON) {
        // Writes the whole group rather than just the button checked before, so h ends up as the
        // one checked button even if BM_SETCHECK had left several checked.
        for (pal_hwnd r : radio_group(h))
            if (button_model* rm = pal_model_of<button_model>(r)) {
                rm->check = r == h ? BST_CHECKED : BST_UNCHECKED;
                pal_touch(r);
            }
    }
    pal_touch(h);
    pal_notify_command(h, BN_CLICKED);
}

}  // namespace

// Mouse, space bar and BM_CLICK all end in the same pair: WM_LBUTTONDOWN sets the pushed state,
// WM_LBUTTONUP clears it and calls button_clicked. A new way to press a button should go through
// that pair too.
pal_lresult pal_buttonproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    pal_window* w = pal_win(h);
    button_model* m = pal_model_of<button_model>(h);
    if (!w || !m)
        return 0;
    const unsigned t = btype(w);
    switch (msg) {
    case BM_GETCHECK: return m->check;
    case BM_SETCHECK:
        // Unlike a click, this leaves the rest of a radio group as it was and sends the parent no
        // BN_CLICKED.
        m->check = static_cast<unsigned>(wp) & 3;
        pal_touch(h);
        return 0;
    case BM_GETSTATE: return m->check | (m->pushed ? BST_PUSHED : 0) | (pal_getfocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE:
        m->pushed = wp != 0;
        pal_touch(h);
        if (t == BS_OWNERDRAW)
            owner_draw(h, m);
        return 0;
    case BM_SETSTYLE:
        // The low word holds the button's own style and is replaced; the WS_ bits in the high word
        // stay. A style of 0x50010000 with wp = 1 becomes 0x50010001.
        w->style = (w->style & ~0xFFFFu) | (static_cast<unsigned>(wp) & 0xFFFFu);
        pal_touch(h);
        return 0;
    case BM_GETIMAGE: return wp == IMAGE_BITMAP ? m->image : 0;
    case BM_SETIMAGE: {
        if (wp != IMAGE_BITMAP)
            return 0;
        // The button keeps the value and hands back the one before it; nothing here frees either,
        // so both remain the caller's to release.
        const pal_lparam old = m->image;
        m->image = lp;
        pal_touch(h);
        return old;
    }
    case BM_CLICK:
        if (!pal_iswindowenabled(h))
            return 0;
        // Sent as messages instead of calling this procedure directly, so that a procedure which
        // subclasses the button sees the press and the release as it would real ones.
        pal_sendmessage(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        pal_sendmessage(h, WM_LBUTTONUP, 0, 0);
        return 0;
    case WM_LBUTTONDOWN:
        // A group box is just a frame: it takes neither the focus nor the mouse, and without the
        // pushed state a release on it reports nothing.
        if (t == BS_GROUPBOX)
            return 0;
        pal_setfocus(h);
        if (pal_win(h))
            pal_setcapture(h);
        m->pushed = true;
        pal_touch(h);
        if (t == BS_OWNERDRAW)
            owner_draw(h, m);
        return 0;
    case WM_LBUTTONUP:
        // A release without a press here, such as one that follows a double click reported below,
        // is no click.
        if (!m->pushed)
            return 0;
        // The pushed state and the capture go before the click is reported, because BN_CLICKED
        // runs the parent's code, which may open a box or destroy the button. For the same reason
        // the report comes last: nothing after it uses the model.
        m->pushed = false;
        if (pal_getcapture() == h)
            pal_releasecapture();
        pal_touch(h);
        if (t == BS_OWNERDRAW)
            owner_draw(h, m);
        button_clicked(h);
        return 0;
    case WM_LBUTTONDBLCLK:
        // Radio and owner-drawn buttons report double clicks; the others
        // treat the second click as a press.
        if (t == BS_OWNERDRAW || is_radio(t) || (w->style & BS_NOTIFY)) {
            // The pushed state stays clear, so the release that follows adds no second BN_CLICKED.
            // The messages down, up, double click, up give one BN_CLICKED and one BN_DBLCLK.
            pal_notify_command(h, BN_DBLCLK);
            return 0;
        }
        return pal_buttonproc(h, WM_LBUTTONDOWN, wp, lp);
    case WM_KEYDOWN:
        // Key repeat while the space bar is held merely sets the pushed state again; the click
        // comes once, on WM_KEYUP.
        if (wp == VK_SPACE)
            return pal_buttonproc(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        return 0;
    case WM_KEYUP:
        if (wp == VK_SPACE)
            return pal_buttonproc(h, WM_LBUTTONUP, 0, 0);
        return 0;
    case WM_PAINT:
        if (t == BS_OWNERDRAW)
            owner_draw(h, m);
        // Looked up again because the parent's WM_DRAWITEM handler may have destroyed the button.
        w = pal_win(h);
        if (w)
            w->invalid = false;
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focus is part of what an owner-drawn button shows (ODS_FOCUS), so it is drawn anew
        // when the focus comes or goes.
        pal_touch(h);
        if (t == BS_OWNERDRAW)
            owner_draw(h, m);
        return 0;
    case WM_GETDLGCODE: {
        // Tells the dialog code what kind of button this is, so that the default mark can move
        // between push buttons. Check boxes and group boxes fall through to the last answer.
        if (t == BS_DEFPUSHBUTTON)
            return 0x10;  // DLGC_DEFPUSHBUTTON
        if (t == BS_PUSHBUTTON || t == BS_OWNERDRAW)
            return 0x20;  // DLGC_UNDEFPUSHBUTTON
        if (is_radio(t))
            return 0x40;  // DLGC_RADIOBUTTON
        return 0x2000;    // DLGC_BUTTON
    }
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

pal_lresult pal_staticproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    pal_window* w = pal_win(h);
    if (!w)
        return 0;
    switch (msg) {
    case WM_LBUTTONDOWN:
        // Static text stays silent on clicks unless its style asks for them with SS_NOTIFY.
        if (w->style & SS_NOTIFY)
            pal_notify_command(h, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (w->style & SS_NOTIFY)
            pal_notify_command(h, STN_DBLCLK);
        return 0;
    case WM_GETDLGCODE: return 0x100;  // DLGC_STATIC
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

// ---- Status bar ------------------------------------------------------------------------------------

namespace {

// parts and texts keep the same length, at least one: they start with one entry and SB_SETPARTS
// sizes both. WM_SETTEXT relies on this when it writes texts[0].
struct statusbar_model : pal_model {
    // The right edge of a part; -1 means that it runs to the end of the bar.
    std::vector<int> parts{-1};
    std::vector<std::string> texts{""};
    bool simple = false;
    // Kept apart from the part texts, so switching simple mode on and off loses neither.
    std::string simpletext;
};

constexpr int STATUSBAR_HEIGHT = 20;

}  // namespace

pal_lresult pal_statusbarproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    statusbar_model* m = pal_model_of<statusbar_model>(h);
    pal_window* w = pal_win(h);
    if (!m || !w)
        return 0;
    switch (msg) {
    case WM_CREATE: {
        // The bar sits at the bottom of its parent, across its width.
        const pal_rect pc = pal_getclientrect(w->parent);
        // In a parent with a client area of 300 by 200 the bar gets {0, 180, 300, 200}.
        w->rect = {0, pc.bottom - STATUSBAR_HEIGHT, pc.right, pc.bottom};
        return 0;
    }
    case WM_SIZE: return 0;
    case SB_SETTEXT: {
        // The low byte is the part; the bits above it carry the drawing style, which is dropped.
        // With wp = 0x0102 the text goes to part 2.
        const unsigned part = static_cast<unsigned>(wp) & 0xFF;
        const std::string text = lp ? reinterpret_cast<const char*>(lp) : "";
        if (part == SB_SIMPLEID)
            m->simpletext = text;
        else {
            // A part that does not exist is refused with 0; SB_SETPARTS has to make it first.
            if (part >= m->texts.size())
                return 0;
            m->texts[part] = text;
        }
        pal_touch(h);
        return 1;
    }
    case SB_GETTEXT: {
        const unsigned part = static_cast<unsigned>(wp) & 0xFF;
        if (!lp)
            return 0;
        // Here lp points to a std::string, not to a character buffer, so the text needs no length
        // limit. An unknown part gives an empty string.
        auto* out = reinterpret_cast<std::string*>(lp);
        if (part == SB_SIMPLEID)
            *out = m->simpletext;
        else
            *out = part < m->texts.size() ? m->texts[part] : std::string();
        return static_cast<pal_lresult>(out->size());
    }
    case SB_GETTEXTLENGTH: {
        const unsigned part = static_cast<unsigned>(wp) & 0xFF;
        if (part == SB_SIMPLEID)
            return static_cast<pal_lresult>(m->simpletext.size());
        return part < m->texts.size() ? static_cast<pal_lresult>(m->texts[part].size()) : 0;
    }
    case SB_SETPARTS: {
        // A count of 0 still makes one part. edges must point to at least n values; when it is
        // null, the parts get -1.
        const int n = std::clamp(static_cast<int>(wp), 1, 256);
        const int* edges = reinterpret_cast<const int*>(lp);
        m->parts.assign(static_cast<std::size_t>(n), -1);
        if (edges)
            for (int i = 0; i < n; ++i)
                m->parts[static_cast<std::size_t>(i)] = edges[i];
        // Parts that remain keep their text, new ones start empty, and the texts beyond the new
        // count are lost.
        m->texts.resize(static_cast<std::size_t>(n));
        pal_touch(h);
        return 1;
    }
    case SB_GETPARTS: {
        int* edges = reinterpret_cast<int*>(lp);
        // Copies no more edges than the caller has room for but returns the full count, so a call
        // with a null lp serves to ask how many there are.
        const int n = std::min(static_cast<int>(wp), static_cast<int>(m->parts.size()));
        if (edges)
            for (int i = 0; i < n; ++i)
                edges[i] = m->parts[static_cast<std::size_t>(i)];
        return static_cast<pal_lresult>(m->parts.size());
    }
    case SB_SIMPLE:
        m->simple = wp != 0;
        pal_touch(h);
        return 0;
    case SB_ISSIMPLE: return m->simple ? 1 : 0;
    case WM_SETTEXT:
        // The window text doubles as the text of the first part. The default procedure still gets
        // the message, so that the window's own text follows.
        m->texts[0] = lp ? reinterpret_cast<const char*>(lp) : "";
        pal_defwindowproc(h, msg, wp, lp);
        return 1;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

// ---- Toolbar -------------------------------------------------------------------------------------------

namespace {

struct toolbar_model : pal_model {
    // In bar order. Insert, delete and TB_GETBUTTON go by position in this list; the state
    // messages go by command id.
    std::vector<pal_tbbutton> buttons;
};

// Finds the first button with the command. Separators are passed over, since their command field
// names no command and could match by chance. The pointer holds only until the list next grows or
// shrinks.
pal_tbbutton* find_button(toolbar_model* m, int command)
{
    for (auto& b : m->buttons)
        if (b.command == command && b.style != TBSTYLE_SEP)
            return &b;
    return nullptr;
}

}  // namespace

pal_lresult pal_toolbarproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    toolbar_model* m = pal_model_of<toolbar_model>(h);
    if (!m)
        return 0;
    const int cmd = static_cast<int>(wp);
    // Shared by the four messages that switch one state bit; the other bits stay as they are.
    // Returns 0 when no button has the command.
    auto set_flag = [&](unsigned char flag, bool on) -> pal_lresult {
        pal_tbbutton* b = find_button(m, cmd);
        if (!b)
            return 0;
        if (on)
            b->state |= flag;
        else
            b->state &= static_cast<unsigned char>(~flag);
        pal_touch(h);
        return 1;
    };
    switch (msg) {
    case TB_ADDBUTTONS: {
        // lp points to an array of wp buttons, which are copied in, so the caller's array may go
        // away afterwards.
        const auto* b = reinterpret_cast<const pal_tbbutton*>(lp);
        for (pal_wparam i = 0; b && i < wp; ++i)
            m->buttons.push_back(b[i]);
        pal_touch(h);
        return 1;
    }
    case TB_INSERTBUTTON: {
        if (!lp)
            return 0;
        // A position past the end appends: with 3 buttons, wp = 10 becomes 3.
        const int at = std::clamp(static_cast<int>(wp), 0, static_cast<int>(m->buttons.size()));
        m->buttons.insert(m->buttons.begin() + at, *reinterpret_cast<const pal_tbbutton*>(lp));
        pal_touch(h);
        return 1;
    }
    case TB_DELETEBUTTON:
        // wp is unsigned, so this one comparison also catches a negative position.
        if (wp >= m->buttons.size())
            return 0;
        m->buttons.erase(m->buttons.begin() + static_cast<long>(wp));
        pal_touch(h);
        return 1;
    case TB_GETBUTTON:
        if (wp >= m->buttons.size() || !lp)
            return 0;
        *reinterpret_cast<pal_tbbutton*>(lp) = m->buttons[wp];
        return 1;
    case TB_BUTTONCOUNT: return static_cast<pal_lresult>(m->buttons.size());
    case TB_ENABLEBUTTON: return set_flag(TBSTATE_ENABLED, pal_loword(static_cast<std::uintptr_t>(lp)) != 0);
    case TB_CHECKBUTTON: return set_flag(TBSTATE_CHECKED, pal_loword(static_cast<std::uintptr_t>(lp)) != 0);
    case TB_PRESSBUTTON: return set_flag(TBSTATE_PRESSED, pal_loword(static_cast<std::uintptr_t>(lp)) != 0);
    case TB_HIDEBUTTON: return set_flag(TBSTATE_HIDDEN, pal_loword(static_cast<std::uintptr_t>(lp)) != 0);
    case TB_ISBUTTONENABLED: {
        pal_tbbutton* b = find_button(m, cmd);
        return b && (b->state & TBSTATE_ENABLED) ? 1 : 0;
    }
    case TB_ISBUTTONCHECKED: {
        pal_tbbutton* b = find_button(m, cmd);
        return b && (b->state & TBSTATE_CHECKED) ? 1 : 0;
    }
    case TB_GETSTATE: {
        pal_tbbutton* b = find_button(m, cmd);
        // -1 tells an unknown command from a button whose state bits are all clear.
        return b ? b->state : -1;
    }
    case TB_SETSTATE: {
        pal_tbbutton* b = find_button(m, cmd);
        if (!b)
            return 0;
        // Replaces the whole state, unlike the messages that go through set_flag: a bit missing
        // from lp is cleared, TBSTATE_ENABLED included.
        b->state = static_cast<unsigned char>(pal_loword(static_cast<std::uintptr_t>(lp)));
        pal_touch(h);
        return 1;
    }
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

// Acts as a user's click on a button. A disabled or hidden one refuses it, and a check button
// flips before WM_COMMAND goes out, so the handler reads the new state. The handler may change the
// button list, so b must not be used after the send.
bool pal_now_toolbar(pal_hwnd toolbar, int command)
{
    toolbar_model* m = pal_model_of<toolbar_model>(toolbar);
    pal_window* w = pal_win(toolbar);
    if (!m || !w)
        return false;
    pal_tbbutton* b = find_button(m, command);
    if (!b || !(b->state & TBSTATE_ENABLED) || (b->state & TBSTATE_HIDDEN))
        return false;
    if (b->style & TBSTYLE_CHECK)
        b->state ^= TBSTATE_CHECKED;
    pal_touch(toolbar);
    if (w->parent)
        pal_sendmessage(w->parent, WM_COMMAND, pal_makewparam(static_cast<unsigned>(command), 0),
                        static_cast<pal_lparam>(toolbar));
    return true;
}

// ---- Tab control ------------------------------------------------------------------------------------------

namespace {

struct tab_model : pal_model {
    std::vector<pal_tcitem> items;
    // -1 exactly while there are no tabs, otherwise a valid index; the messages that add, remove
    // or select tabs keep it so.
    int cursel = -1;
};

}  // namespace

pal_lresult pal_tabproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    tab_model* m = pal_model_of<tab_model>(h);
    if (!m)
        return 0;
    const int n = static_cast<int>(m->items.size());
    const int idx = static_cast<int>(static_cast<std::intptr_t>(wp));
    switch (msg) {
    case TCM_GETITEMCOUNT: return n;
    case TCM_INSERTITEM: {
        if (!lp)
            return -1;
        // An index past the end appends, and the index returned is the one really used.
        const int at = std::clamp(idx, 0, n);
        m->items.insert(m->items.begin() + at, *reinterpret_cast<const pal_tcitem*>(lp));
        // The first tab becomes the current one. Later, a tab put at or before the current one
        // moves the selection along: with 1 selected, an insert at 0 makes it 2, which is still
        // the same tab.
        if (m->cursel < 0)
            m->cursel = 0;
        else if (m->cursel >= at && n > 0)
            ++m->cursel;
        pal_touch(h);
        return at;
    }
    case TCM_GETITEM:
        if (idx < 0 || idx >= n || !lp)
            return 0;
        *reinterpret_cast<pal_tcitem*>(lp) = m->items[static_cast<std::size_t>(idx)];
        return 1;
    case TCM_SETITEM:
        if (idx < 0 || idx >= n || !lp)
            return 0;
        m->items[static_cast<std::size_t>(idx)] = *reinterpret_cast<const pal_tcitem*>(lp);
        pal_touch(h);
        return 1;
    case TCM_DELETEITEM:
        if (idx < 0 || idx >= n)
            return 0;
        m->items.erase(m->items.begin() + idx);
        if (m->cursel >= static_cast<int>(m->items.size()))
            m->cursel = static_cast<int>(m->items.size()) - 1;
        pal_touch(h);
        return 1;
    case TCM_DELETEALLITEMS:
        m->items.clear();
        m->cursel = -1;
        pal_touch(h);
        return 1;
    case TCM_GETCURSEL: return m->cursel;
    case TCM_SETCURSEL: {
        // Selecting by message sends no TCN_ notification, unlike pal_now_tabselect. A bad index
        // returns -1 and leaves the selection alone.
        if (idx < 0 || idx >= n)
            return -1;
        const int old = m->cursel;
        m->cursel = idx;
        pal_touch(h);
        return old;
    }
    case WM_GETDLGCODE: return 0x1;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

// Acts as a user's click on a tab: TCN_SELCHANGING asks, the selection moves, TCN_SELCHANGE
// reports. Choosing the current tab again returns false and notifies nobody.
bool pal_now_tabselect(pal_hwnd tab, int index)
{
    tab_model* m = pal_model_of<tab_model>(tab);
    if (!m || index < 0 || index >= static_cast<int>(m->items.size()) || index == m->cursel)
        return false;
    pal_nmhdr hdr;
    // A non-zero answer keeps the current page (a page that does not validate).
    if (pal_notify(tab, hdr, TCN_SELCHANGING) != 0)
        return false;
    // The handler runs the parent's code and may have destroyed the control, so the model is
    // fetched again.
    m = pal_model_of<tab_model>(tab);
    if (!m)
        return false;
    // Set before TCN_SELCHANGE, because handlers commonly ask for TCM_GETCURSEL to decide which
    // page to show.
    m->cursel = index;
    pal_touch(tab);
    pal_nmhdr done;
    pal_notify(tab, done, TCN_SELCHANGE);
    return true;
}

// ---- Up-down control ----------------------------------------------------------------------------------------

namespace {

struct updown_model : pal_model {
    int lo = 100, hi = 0;  // the system's default range runs backwards
    int pos = 0;
    // The window, usually an edit field, that shows the position; 0 for none. The control does not
    // own it.
    pal_hwnd buddy = 0;
};

// Writes the position into the buddy as decimal text, but only under UDS_SETBUDDYINT; otherwise
// the buddy's text is left to the program.
void update_buddy(pal_hwnd h, updown_model* m)
{
    pal_window* w = pal_win(h);
    if (!w || !m->buddy || !(w->style & UDS_SETBUDDYINT))
        return;
    std::string s = std::to_string(m->pos);
    if (!(w->style & UDS_NOTHOUSANDS) && (m->pos >= 1000 || m->pos <= -1000)) {
        std::string g;
        // The sign is taken off first so that it does not count as a digit; otherwise -123456
        // would come out as -,123,456.
        const bool neg = s[0] == '-';
        const std::string digits = neg ? s.substr(1) : s;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            // A comma goes where a multiple of three digits is left. For 1234567 that is at i = 1
            // (6 left) and i = 4 (3 left), which gives 1,234,567.
            if (i > 0 && (digits.size() - i) % 3 == 0)
                g += ',';
            g += digits[i];
        }
        s = (neg ? "-" : "") + g;
    }
    pal_setwindowtext(m->buddy, s.c_str());
}

// UDS_ALIGNRIGHT (UDS_ALIGNLEFT): the arrows take the buddy's right (left)
// edge at its height, and the buddy narrows by their width.
void align_to_buddy(pal_hwnd h, updown_model* m)
{
    pal_window* w = pal_win(h);
    // Both windows are placed with the same coordinates below, which works only if they have the
    // same parent.
    if (!w || !m->buddy || !pal_iswindow(m->buddy) || pal_getparent(m->buddy) != w->parent)
        return;
    if (!(w->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)))
        return;
    const pal_rect b = pal_getplacementrect(m->buddy);
    // No wider than the buddy, whose width therefore cannot go negative. A buddy from 10 to 70
    // with cx = 16 shrinks to 10 to 54 and the arrows take 54 to 70. With both align styles set,
    // right wins.
    const int cx = std::clamp(pal_getsystemmetrics(SM_CXVSCROLL), 0, std::max(0, b.width()));
    if (w->style & UDS_ALIGNRIGHT) {
        pal_movewindow(m->buddy, b.left, b.top, b.width() - cx, b.height());
        pal_movewindow(h, b.right - cx, b.top, cx, b.height());
    } else {
        pal_movewindow(m->buddy, b.left + cx, b.top, b.width() - cx, b.height());
        pal_movewindow(h, b.left, b.top, cx, b.height());
    }
}

// UDS_ARROWKEYS: Up and Down in the buddy step the arrows, as their clicks
// do.  The buddy is subclassed once; its property names the arrows.
pal_lresult buddy_keys(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const auto old = reinterpret_cast<pal_wndproc>(pal_getprop(h, "pal_updown_proc"));
    if (msg == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN)) {
        const pal_hwnd arrows = static_cast<pal_hwnd>(pal_getprop(h, "pal_updown"));
        pal_window* a = pal_win(arrows);
        // A key that steps the arrows is not passed on, so it does not also move the caret in the
        // buddy. When the arrows are gone, disabled or lack the style, the buddy gets the key as
        // usual.
        if (a && (a->style & UDS_ARROWKEYS) && pal_iswindowenabled(arrows)) {
            pal_now_updown(arrows, wp == VK_UP ? 1 : -1);
            return 0;
        }
    }
    return old ? pal_callwindowproc(old, h, msg, wp, lp) : pal_defwindowproc(h, msg, wp, lp);
}

void arrow_keys(pal_hwnd h, updown_model* m)
{
    pal_window* w = pal_win(h);
    if (!w || !(w->style & UDS_ARROWKEYS) || !m->buddy || !pal_iswindow(m->buddy))
        return;
    // A second subclassing would store buddy_keys as its own old procedure, and it would then call
    // itself without end. The other property is written on each call, so the arrows attached last
    // get the keys.
    if (!pal_getprop(m->buddy, "pal_updown_proc"))
        pal_setprop(m->buddy, "pal_updown_proc", reinterpret_cast<pal_lparam>(pal_subclass(m->buddy, buddy_keys)));
    pal_setprop(m->buddy, "pal_updown", static_cast<pal_lparam>(h));
}

}  // namespace

pal_lresult pal_updownproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    updown_model* m = pal_model_of<updown_model>(h);
    pal_window* w = pal_win(h);
    if (!m || !w)
        return 0;
    switch (msg) {
    case WM_CREATE:
        if (w->style & UDS_AUTOBUDDY) {
            // The buddy is the sibling created just before.
            const pal_hwnd prev = pal_getwindow(h, GW_HWNDPREV);
            // May be 0 when there is no earlier sibling; both helpers then do nothing. The buddy's
            // text is not written here, whereas UDM_SETBUDDY writes it at once.
            m->buddy = prev;
            align_to_buddy(h, m);
            arrow_keys(h, m);
        }
        return 0;
    case UDM_SETRANGE:
        // The low word is the upper end and the high word the lower, both signed 16-bit: lp =
        // 0xFFF60064 gives -10 to 100.
        m->hi = static_cast<std::int16_t>(pal_loword(static_cast<std::uintptr_t>(lp)));
        m->lo = static_cast<std::int16_t>(pal_hiword(static_cast<std::uintptr_t>(lp)));
        return 0;
    case UDM_SETRANGE32:
        m->lo = static_cast<int>(static_cast<std::intptr_t>(wp));
        m->hi = static_cast<int>(lp);
        return 0;
    case UDM_GETRANGE: return pal_makelparam(m->hi, m->lo) & 0xFFFFFFFF;
    case UDM_GETRANGE32:
        if (wp)
            *reinterpret_cast<int*>(wp) = m->lo;
        if (lp)
            *reinterpret_cast<int*>(lp) = m->hi;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        const int old = m->pos;
        const int v = msg == UDM_SETPOS ? static_cast<std::int16_t>(pal_loword(static_cast<std::uintptr_t>(lp)))
                                        : static_cast<int>(lp);
        // std::clamp needs its bounds in order, and the default range of 100 to 0 has them
        // reversed, hence the min and max.
        m->pos = std::clamp(v, std::min(m->lo, m->hi), std::max(m->lo, m->hi));
        update_buddy(h, m);
        pal_touch(h);
        return old;
    }
    // Only the low 16 bits, so -1 reads as 65535; UDM_GETPOS32 gives the full value.
    case UDM_GETPOS: return m->pos & 0xFFFF;
    case UDM_GETPOS32:
        // lp receives the error flag, and 0 says that the position is good.
        if (lp)
            *reinterpret_cast<int*>(lp) = 0;
        return m->pos;
    case UDM_SETBUDDY: {
        const pal_hwnd old = m->buddy;
        m->buddy = static_cast<pal_hwnd>(wp);
        align_to_buddy(h, m);
        update_buddy(h, m);
        arrow_keys(h, m);
        return old;
    }
    case UDM_GETBUDDY: return m->buddy;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

// Acts as a click on the arrows or a key in the buddy; a positive delta is up. The parent is asked
// with UDN_DELTAPOS, then the position moves, the buddy's text follows and WM_VSCROLL reports the
// result.
bool pal_now_updown(pal_hwnd updown, int delta)
{
    updown_model* m = pal_model_of<updown_model>(updown);
    pal_window* w = pal_win(updown);
    if (!m || !w || delta == 0)
        return false;
    // A range that runs backwards turns the arrows round.
    const int dir = m->lo <= m->hi ? delta : -delta;
    pal_nmupdown nm;
    // The parent sees the step after it was turned: in the default range 100 to 0, up from 5 is
    // sent as -1 and leads to 4. The handler may change nm.delta, which is read back below, or
    // answer non-zero to stop the step.
    nm.pos = m->pos;
    nm.delta = dir;
    if (pal_notify(updown, nm.hdr, UDN_DELTAPOS) != 0)
        return false;
    m = pal_model_of<updown_model>(updown);
    if (!m)
        return false;
    const int lo = std::min(m->lo, m->hi), hi = std::max(m->lo, m->hi);
    int v = m->pos + nm.delta;
    // Wrapping lands on the opposite end, whatever the excess. In a range of 0 to 10, a step of 3
    // from 9 gives 12 and so 0 with UDS_WRAP, or 10 without it.
    if (v > hi)
        v = (w->style & UDS_WRAP) ? lo : hi;
    if (v < lo)
        v = (w->style & UDS_WRAP) ? hi : lo;
    m->pos = v;
    update_buddy(updown, m);
    pal_touch(updown);
    // Looked up again, since setting the buddy's text can run the program's code. The message
    // carries just the low 16 bits of the position; a handler with a larger range has to ask
    // UDM_GETPOS32.
    if (pal_window* u = pal_win(updown); u && u->parent)
        pal_sendmessage(u->parent, WM_VSCROLL, pal_makewparam(SB_THUMBPOSITION, static_cast<unsigned>(v) & 0xFFFF),
                        static_cast<pal_lparam>(updown));
    return true;
}

// ---- Registration ---------------------------------------------------------------------------------------------

void pal_registercontrols()
{
    // Makes repeated calls harmless: the classes are registered on the first one.
    if (pal_st.controls_registered)
        return;
    pal_st.controls_registered = true;
    auto reg = [](const char* name, pal_wndproc proc, unsigned style, int extra) {
        pal_wndclass wc;
        wc.name = name;
        wc.proc = proc;
        wc.style = style;
        wc.extra = extra;
        pal_registerclass(wc);
    };
    // The plain edit and both rich edit class names share one procedure.
    reg(PAL_EDIT, pal_editproc, CS_DBLCLKS, 0);
    reg(PAL_RICHEDIT, pal_editproc, CS_DBLCLKS, 0);
    reg("RichEdit", pal_editproc, CS_DBLCLKS, 0);
    // CS_DBLCLKS asks for WM_LBUTTONDBLCLK, which pal_buttonproc needs to report BN_DBLCLK.
    reg(PAL_BUTTON, pal_buttonproc, CS_DBLCLKS, 0);
    reg(PAL_STATIC, pal_staticproc, 0, 0);
    reg(PAL_LISTBOX, pal_listboxproc, CS_DBLCLKS, 0);
    reg(PAL_COMBOBOX, pal_comboboxproc, CS_DBLCLKS, 0);
    reg(PAL_STATUSBAR, pal_statusbarproc, 0, 0);
    reg(PAL_TOOLBAR, pal_toolbarproc, 0, 0);
    reg(PAL_TABCONTROL, pal_tabproc, 0, 0);
    reg(PAL_UPDOWN, pal_updownproc, 0, 0);
    reg(PAL_LISTVIEW, pal_listviewproc, CS_DBLCLKS, 0);
    // Dialog data: the result of WM_NOTIFY, the dialog procedure, its user value.
    reg(PAL_DIALOGCLASS, pal_dialogproc, CS_DBLCLKS, 3 * static_cast<int>(sizeof(pal_lparam)));
}
