// Menus (menu bars, popups, the system menu) and accelerator tables.
#include <algorithm>

#include "pal_internal.h"

namespace {

// The pointer leads into pal_st.menus and goes bad once that menu is erased, so don't hold it
// across a destroy or a sent message, whose handler may destroy menus. An unknown handle gives
// null.
pal_menu* menu_of(pal_hmenu h)
{
    auto it = pal_st.menus.find(h);
    return it == pal_st.menus.end() ? nullptr : &it->second;
}

// The item an id or position names; search by command goes into submenus.
struct item_ref {
    // Null means nothing was found; callers test it before they use index.
    pal_menu* menu = nullptr;
    std::size_t index = 0;
};

// Matches in this menu win over the same id further down; only then are the submenus searched,
// depth first and in item order. The depth limit stops a menu that contains itself from recursing
// for ever.
item_ref find_item(pal_hmenu h, unsigned item, unsigned flags, int depth = 0)
{
    pal_menu* m = menu_of(h);
    if (!m || depth > 16)
        return {};
    // A position counts within this one menu and does not reach into submenus.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size())
            return {};
        return {m, item};
    }
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        const pal_menuitem& it = m->items[i];
        // A popup item carries a submenu handle in place of an id, and separators are usually
        // added with id 0, so a search for 0 must not land on either.
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item)
            return {m, i};
    }
    for (std::size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].flags & MF_POPUP)
            if (item_ref r = find_item(m->items[i].sub, item, flags, depth + 1); r.menu)
                return r;
    return {};
}

pal_menuitem make_item(unsigned flags, std::uintptr_t id_or_sub, const char* text)
{
    pal_menuitem it;
    // Keeps just the bits that describe the item. Lookup bits such as MF_BYPOSITION would
    // otherwise be stored and handed back as state.
    it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
    it.text = text ? text : "";
    if (flags & MF_POPUP)
        it.sub = static_cast<pal_hmenu>(id_or_sub);
    else
        it.id = id_or_sub;
    return it;
}

void destroy_menu_tree(pal_hmenu h, int depth = 0)
{
    pal_menu* m = menu_of(h);
    if (!m || depth > 16)
        return;
    // Copied because the erase below frees the vector that the loop walks. Erasing before the
    // descent also means that a menu reached again through its own submenus is already gone and
    // ends the recursion.
    const std::vector<pal_menuitem> items = m->items;
    pal_st.menus.erase(h);
    for (const auto& it : items)
        if (it.flags & MF_POPUP)
            destroy_menu_tree(it.sub, depth + 1);
}

// Bumps the counter of each window that has a menu bar, without working out which one holds the
// edited menu. An edit to a menu on no window counts as well.
void touch_menu_owners()
{
    for (auto& [h, w] : pal_st.windows)
        if (w->menu)
            ++w->changes;
}

// The chain of popups from `menu` down to the one that holds command `id`.
bool path_to(pal_hmenu menu, unsigned id, std::vector<std::pair<pal_hmenu, int>>& path, int depth = 0)
{
    pal_menu* m = menu_of(menu);
    if (!m || depth > 16)
        return false;
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        const pal_menuitem& it = m->items[i];
        if (it.flags & MF_POPUP) {
            // The step is added before the descent and taken back if the command is not below it,
            // so on success path holds exactly the popups passed through. A command at position 1
            // of a popup that is item 2 of the bar gives one entry, {popup, 2}; a command on the
            // bar itself gives none.
            path.emplace_back(it.sub, static_cast<int>(i));
            if (path_to(it.sub, id, path, depth + 1))
                return true;
            path.pop_back();
        } else if (!(it.flags & MF_SEPARATOR) && it.id == id) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Handles count up and are not given out again here, so a stale handle finds no menu instead of
// somebody else's.
pal_hmenu pal_createmenu()
{
    const pal_hmenu h = pal_st.next_menu++;
    pal_st.menus[h] = pal_menu{};
    return h;
}

pal_hmenu pal_createpopupmenu()
{
    const pal_hmenu h = pal_createmenu();
    pal_st.menus[h].popup = true;
    return h;
}

// Submenus go with the menu. Windows that used it as bar or system menu have their handle zeroed,
// so a later pal_getsystemmenu builds a new one.
bool pal_destroymenu(pal_hmenu menu)
{
    if (!menu_of(menu))
        return false;
    destroy_menu_tree(menu);
    for (auto& [h, w] : pal_st.windows) {
        if (w->menu == menu)
            w->menu = 0;
        if (w->sysmenu == menu)
            w->sysmenu = 0;
    }
    return true;
}

bool pal_ismenu(pal_hmenu menu) { return menu_of(menu) != nullptr; }

bool pal_appendmenu(pal_hmenu menu, unsigned flags, std::uintptr_t id_or_sub, const char* text)
{
    pal_menu* m = menu_of(menu);
    if (!m)
        return false;
    m->items.push_back(make_item(flags, id_or_sub, text));
    touch_menu_owners();
    return true;
}

bool pal_insertmenu(pal_hmenu menu, unsigned position, unsigned flags, std::uintptr_t id_or_sub, const char* text)
{
    pal_menu* m = menu_of(menu);
    if (!m)
        return false;
    std::size_t at = m->items.size();
    if (flags & MF_BYPOSITION) {
        // A position past the end is clamped and so appends: 10 in a menu of 3 items inserts at 3.
        at = std::min<std::size_t>(position, m->items.size());
    } else {
        item_ref r = find_item(menu, position, MF_BYCOMMAND);
        if (!r.menu)
            return false;
        // The command may sit in a submenu; the new item then goes into that submenu, just before
        // the item found, not into the menu passed in.
        m = r.menu;
        at = r.index;
    }
    m->items.insert(m->items.begin() + static_cast<long>(at), make_item(flags & ~MF_BYPOSITION, id_or_sub, text));
    touch_menu_owners();
    return true;
}

bool pal_modifymenu(pal_hmenu menu, unsigned position, unsigned flags, std::uintptr_t id_or_sub, const char* text)
{
    item_ref r = find_item(menu, position, flags);
    if (!r.menu)
        return false;
    // The whole item is replaced, state included: a checked item modified without MF_CHECKED comes
    // out unchecked.
    r.menu->items[r.index] = make_item(flags & ~MF_BYPOSITION, id_or_sub, text);
    touch_menu_owners();
    return true;
}

// Takes the item out but leaves its submenu alive, so the caller can attach it elsewhere or must
// destroy it; pal_deletemenu destroys it too.
bool pal_removemenu(pal_hmenu menu, unsigned position, unsigned flags)
{
    item_ref r = find_item(menu, position, flags);
    if (!r.menu)
        return false;
    r.menu->items.erase(r.menu->items.begin() + static_cast<long>(r.index));
    touch_menu_owners();
    return true;
}

bool pal_deletemenu(pal_hmenu menu, unsigned position, unsigned flags)
{
    item_ref r = find_item(menu, position, flags);
    if (!r.menu)
        return false;
    // Copied because the submenu handle is still needed after the erase has removed the item.
    const pal_menuitem it = r.menu->items[r.index];
    r.menu->items.erase(r.menu->items.begin() + static_cast<long>(r.index));
    if (it.flags & MF_POPUP)
        destroy_menu_tree(it.sub);
    touch_menu_owners();
    return true;
}

namespace {

// Sets the bits of `mask` in an item's flags to those of `flags`; the old ones, or -1.
int change_flags(pal_hmenu menu, unsigned item, unsigned flags, unsigned mask)
{
    // The flags argument does two jobs: MF_BYPOSITION in it decides how the item is looked up, and
    // the bits within mask are the new state.
    item_ref r = find_item(menu, item, flags);
    if (!r.menu)
        return -1;
    pal_menuitem& it = r.menu->items[r.index];
    const int old = static_cast<int>(it.flags & mask);
    // Bits outside the mask survive. Enabling a checked, greyed item clears MF_GRAYED, keeps
    // MF_CHECKED and returns MF_GRAYED as the old state.
    it.flags = (it.flags & ~mask) | (flags & mask);
    touch_menu_owners();
    return old;
}

}  // namespace

int pal_enablemenuitem(pal_hmenu menu, unsigned item, unsigned flags)
{
    return change_flags(menu, item, flags, MF_GRAYED | MF_DISABLED);
}

int pal_checkmenuitem(pal_hmenu menu, unsigned item, unsigned flags)
{
    return change_flags(menu, item, flags, MF_CHECKED);
}

int pal_getmenustate(pal_hmenu menu, unsigned item, unsigned flags)
{
    item_ref r = find_item(menu, item, flags);
    if (!r.menu)
        return -1;
    const pal_menuitem& it = r.menu->items[r.index];
    if (it.flags & MF_POPUP) {
        const pal_menu* sub = menu_of(it.sub);
        // For a popup the submenu's item count goes above the low byte that holds the state: 3
        // items and a bare MF_POPUP (0x10) give 0x310. Lookup by command skips popup items, so
        // this case is reached by position.
        return static_cast<int>(((sub ? sub->items.size() : 0) << 8) | (it.flags & 0xFF));
    }
    return static_cast<int>(it.flags);
}

// Unknown menus give -1, so a caller's loop up to the count does not run and a test for <= 0
// covers both the empty and the missing menu.
int pal_getmenuitemcount(pal_hmenu menu)
{
    pal_menu* m = menu_of(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

// A popup item gives -1 just as a bad position does; a separator gives the id it was added with.
int pal_getmenuitemid(pal_hmenu menu, int position)
{
    pal_menu* m = menu_of(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->items.size()))
        return -1;
    const pal_menuitem& it = m->items[static_cast<std::size_t>(position)];
    return (it.flags & MF_POPUP) ? -1 : static_cast<int>(it.id);
}

// Also serves as the test for whether an item is a popup, since commands, separators and bad
// positions give 0.
pal_hmenu pal_getsubmenu(pal_hmenu menu, int position)
{
    pal_menu* m = menu_of(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->items.size()))
        return 0;
    const pal_menuitem& it = m->items[static_cast<std::size_t>(position)];
    return (it.flags & MF_POPUP) ? it.sub : 0;
}

std::string pal_getmenustring(pal_hmenu menu, unsigned item, unsigned flags)
{
    item_ref r = find_item(menu, item, flags);
    return r.menu ? r.menu->items[r.index].text : std::string();
}

// Child windows are refused, and so is an unknown handle; 0 takes the bar away. The menu replaced
// is not destroyed and stays the caller's to free.
bool pal_setmenu(pal_hwnd hwnd, pal_hmenu menu)
{
    pal_window* w = pal_win(hwnd);
    if (!w || w->parent || (menu && !menu_of(menu)))
        return false;
    const bool had = w->menu != 0;
    w->menu = menu;
    pal_touch(hwnd);
    // A menu bar that comes or goes changes the client area.
    if (had != (menu != 0)) {
        // Read after the new menu is in place, so WM_SIZE carries the new size. Swapping one bar
        // for another sends no WM_SIZE.
        const pal_rect c = pal_getclientrect(hwnd);
        pal_sendmessage(hwnd, WM_SIZE, pal_iszoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                        pal_makelparam(c.right, c.bottom));
    }
    return true;
}

pal_hmenu pal_getmenu(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    return w ? w->menu : 0;
}

pal_hmenu pal_getsystemmenu(pal_hwnd hwnd, bool revert)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return 0;
    // Reverting drops the window's own menu with the program's changes in it and returns 0; the
    // next call without revert builds the standard one again.
    if (revert) {
        if (w->sysmenu)
            destroy_menu_tree(w->sysmenu);
        w->sysmenu = 0;
        return 0;
    }
    // Built on first request and then kept, so later calls return the same handle and the
    // program's edits last.
    if (!w->sysmenu) {
        w->sysmenu = pal_createpopupmenu();
        pal_appendmenu(w->sysmenu, MF_STRING, SC_RESTORE, "&Restore");
        pal_appendmenu(w->sysmenu, MF_STRING, SC_MOVE, "&Move");
        pal_appendmenu(w->sysmenu, MF_STRING, SC_SIZE, "&Size");
        pal_appendmenu(w->sysmenu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
        pal_appendmenu(w->sysmenu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
        pal_appendmenu(w->sysmenu, MF_SEPARATOR, 0, nullptr);
        pal_appendmenu(w->sysmenu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    }
    return w->sysmenu;
}

void pal_menus_reset()
{
    pal_st.menus.clear();
    // The open popups are named by handles into the table just cleared, so they must be forgotten
    // with it.
    pal_menuclosed();
}

// Carries out a command as if the user had gone through the menus to it: the system menu is
// searched first, then the bar. The window gets its init messages before the item's state is read,
// because programs often grey or check items in reply to them. False if the command is not found,
// is greyed or disabled, or the window goes away meanwhile.
bool pal_now_menu(pal_hwnd hwnd, int command)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return false;
    const unsigned id = static_cast<unsigned>(command);
    std::vector<std::pair<pal_hmenu, int>> path;
    const bool system = w->sysmenu && path_to(w->sysmenu, id, path);
    if (!system) {
        path.clear();
        if (!w->menu || !path_to(w->menu, id, path))
            return false;
        pal_sendmessage(hwnd, WM_INITMENU, w->menu, 0);
    } else {
        // A high word of 1 tells the window that this popup is its system menu; ordinary popups
        // below send 0.
        pal_sendmessage(hwnd, WM_INITMENUPOPUP, w->sysmenu, pal_makelparam(0, 1));
    }
    // Each popup on the way is opened as the user opens it.
    for (const auto& [sub, pos] : path) {
        if (!pal_iswindow(hwnd))
            return false;
        pal_sendmessage(hwnd, WM_INITMENUPOPUP, sub, pal_makelparam(pos, 0));
    }
    if (!pal_iswindow(hwnd))
        return false;
    // Asked for again through hwnd, as the handlers above may have changed the menus or left w
    // pointing at a window that is gone.
    const pal_hmenu where = system ? pal_getsystemmenu(hwnd, false) : pal_getmenu(hwnd);
    // A handler may also have removed the item; the state is then -1 and nothing is sent.
    const int st = pal_getmenustate(where, id, MF_BYCOMMAND);
    if (st < 0 || (st & (MF_GRAYED | MF_DISABLED)))
        return false;
    if (system)
        pal_sendmessage(hwnd, WM_SYSCOMMAND, id, 0);
    else
        pal_sendmessage(hwnd, WM_COMMAND, pal_makewparam(id, 0), 0);
    return true;
}

// ---- The menu bar's open popups -----------------------------------------------------------------------

namespace {

// The position of the item whose underlined letter is ch (case ignored), or -1.
int mnemonic_item(pal_hmenu menu, unsigned ch)
{
    // Folds ASCII letters only; other characters must match exactly.
    const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const int n = pal_getmenuitemcount(menu);
    for (int i = 0; i < n; ++i) {
        const std::string t = pal_getmenustring(menu, static_cast<unsigned>(i), MF_BYPOSITION);
        // Stops at the tab, since what follows is the shortcut text, and one short of the end,
        // since a closing & has no letter after it. A doubled && is a literal ampersand and is
        // stepped over: "Cut && &Paste" yields P. The first real mark settles the item, and the
        // first item that matches wins.
        for (std::size_t k = 0; k + 1 < t.size() && t[k] != '\t'; ++k) {
            if (t[k] != '&')
                continue;
            if (t[k + 1] == '&') {
                ++k;
                continue;
            }
            if (lower(static_cast<unsigned char>(t[k + 1])) == lower(ch))
                return i;
            break;
        }
    }
    return -1;
}

// The flags of the item at pos (a separator's when there is none).
unsigned item_flags(pal_hmenu menu, int pos)
{
    const pal_menu* m = menu_of(menu);
    // Calling a missing item a separator makes callers refuse a bad position without a check of
    // their own.
    if (!m || pos < 0 || pos >= static_cast<int>(m->items.size()))
        return MF_SEPARATOR;
    return m->items[static_cast<std::size_t>(pos)].flags;
}

bool grey(unsigned flags) { return (flags & (MF_GRAYED | MF_DISABLED)) != 0; }

// The submenu at pos that may open: an enabled popup item holding items.
pal_hmenu openable(pal_hmenu menu, int pos)
{
    const pal_hmenu sub = pal_getsubmenu(menu, pos);
    return sub && !grey(item_flags(menu, pos)) && pal_getmenuitemcount(sub) > 0 ? sub : 0;
}

// The next item after from (before it for step -1, wrapping round) that the
// highlight may rest on: any but a separator, grey ones too, as the arrow
// keys go.  -1 when there is none.
int step_highlight(pal_hmenu menu, int from, int step)
{
    const int n = pal_getmenuitemcount(menu);
    if (n <= 0)
        return -1;
    // With no highlight yet, the start lies just outside the menu, so a step down lands on item 0
    // and a step up on item n - 1.
    int at = from < 0 ? (step > 0 ? -1 : n) : from;
    for (int k = 0; k < n; ++k) {
        // The second % n keeps the result from going negative: from 0 by -1 in a menu of 4, -1
        // becomes 3. After n tries the walk is back at its start, so a lone selectable item keeps
        // the highlight.
        at = ((at + step) % n + n) % n;
        if (!(item_flags(menu, at) & MF_SEPARATOR))
            return at;
    }
    return -1;
}

// Opens the popup at pos of menu parent (top: parent is the bar), asking the
// window for its states as a press on it does; keyboard: opened by a key,
// with its first item highlighted.  A popup left without items is not
// opened: an empty popup is never shown.
bool open_popup(pal_hwnd owner, pal_hmenu parent, int pos, bool top, bool keyboard)
{
    const pal_hmenu sub = pal_getsubmenu(parent, pos);
    if (!sub)
        return false;
    if (top)
        pal_sendmessage(owner, WM_INITMENU, parent, 0);
    if (pal_iswindow(owner))
        pal_sendmessage(owner, WM_INITMENUPOPUP, sub, pal_makelparam(pos, 0));
    // Counted after the messages, because the handler may fill or empty the popup, or destroy the
    // window.
    if (!pal_iswindow(owner) || pal_getmenuitemcount(sub) <= 0)
        return false;
    pal_menuopened(owner, sub);
    // pal_menuopened leaves a popup that is already open as it was, perhaps with a submenu beyond
    // it, so the highlight is set only if sub is now the innermost.
    if (keyboard && !pal_st.menuopen.empty() && pal_st.menuopen.back() == sub)
        pal_st.menuhl.back() = step_highlight(sub, -1, 1);
    return true;
}

// The next menu of the bar (the one before for step -1, wrapping round)
// opened in place of the open one, as Left and Right go along the bar.
void next_bar_menu(pal_hwnd owner, int step)
{
    const pal_hmenu bar = pal_getmenu(owner);
    const int n = pal_getmenuitemcount(bar);
    int at = -1;
    // Finds the bar item whose popup is the outermost open one. This needs menuopen to be
    // non-empty, which pal_menukey has checked through pal_menuowner.
    for (int i = 0; i < n && at < 0; ++i)
        if (pal_getsubmenu(bar, i) == pal_st.menuopen.front())
            at = i;
    if (at < 0)
        return;
    // Tries the other items in turn, passing over plain commands and popups that don't open. From
    // item 3 of 4, step 1 tries 0, 1, 2.
    for (int k = 1; k < n; ++k) {
        const int i = ((at + step * k) % n + n) % n;
        if (pal_getsubmenu(bar, i) && open_popup(owner, bar, i, true, true))
            return;
    }
}

// The item at pos of the innermost open popup chosen: a submenu opens, a
// command closes the menu and goes to the window; a grey item does nothing.
void choose_item(pal_hwnd owner, pal_hmenu menu, int pos)
{
    if (pos < 0)
        return;
    if (pal_getsubmenu(menu, pos)) {
        if (openable(menu, pos))
            open_popup(owner, menu, pos, false, true);
        return;
    }
    if (grey(item_flags(menu, pos)) || (item_flags(menu, pos) & MF_SEPARATOR))
        return;
    // The id is read and the menu closed before the command goes out, so whatever the command runs
    // finds no menu open.
    const int id = pal_getmenuitemid(menu, pos);
    pal_menuclosed();
    pal_user_menu(owner, id);
}

}  // namespace

void pal_menuopened(pal_hwnd owner, pal_hmenu sub)
{
    // An empty popup never opens.
    if (pal_getmenuitemcount(sub) <= 0)
        return;
    std::vector<pal_hmenu>& open = pal_st.menuopen;
    std::vector<int>& hl = pal_st.menuhl;
    // Only one window's popups are open at a time; another owner starts a new chain.
    if (owner != pal_st.menuowner)
        open.clear();
    hl.resize(open.size(), -1);
    pal_st.menuowner = owner;
    // Its place: after the open popup that holds it (none: the bar's), whose
    // highlight rests on it.
    std::size_t keep = 0;
    // Searches from the innermost popup outwards for the one that holds sub. With A and its
    // submenu B open, opening A's other submenu C finds A at 0, so keep is 1, B is dropped and the
    // chain becomes A, C. If no open popup holds sub, keep stays 0 and the whole chain is
    // replaced.
    for (std::size_t i = open.size(); i-- > 0;) {
        const int n = pal_getmenuitemcount(open[i]);
        int at = -1;
        for (int k = 0; k < n && at < 0; ++k)
            if (pal_getsubmenu(open[i], k) == sub)
                at = k;
        if (at >= 0) {
            keep = i + 1;
            hl[i] = at;
            break;
        }
    }
    // Open there already: it stays as it is, with its own submenus.
    if (keep < open.size() && open[keep] == sub)
        return;
    // menuopen and menuhl run in parallel, one highlight per open popup, so they are cut and
    // extended together.
    open.resize(keep);
    hl.resize(keep);
    open.push_back(sub);
    hl.push_back(-1);
}

void pal_menuclosed()
{
    pal_st.menuowner = 0;
    pal_st.menuopen.clear();
    pal_st.menuhl.clear();
}

pal_hwnd pal_menuowner()
{
    // A window may be destroyed with its menu still open. The readers below go through this check,
    // so such a leftover chain reads as closed.
    if (pal_st.menuopen.empty() || !pal_iswindow(pal_st.menuowner))
        return 0;
    return pal_st.menuowner;
}

std::vector<pal_hmenu> pal_openmenus() { return pal_menuowner() ? pal_st.menuopen : std::vector<pal_hmenu>{}; }

std::vector<int> pal_menuhighlights()
{
    if (!pal_menuowner())
        return {};
    std::vector<int> hl = pal_st.menuhl;
    hl.resize(pal_st.menuopen.size(), -1);
    return hl;
}

bool pal_menumnemonic(pal_hwnd owner, unsigned ch)
{
    const pal_hmenu bar = pal_getmenu(owner);
    if (!bar || !pal_iswindowenabled(owner))
        return false;
    // A bar the view does not show opens no menu: it would take keys unseen.
    if (pal_st.view && !pal_st.view->shows_menubar(owner))
        return false;
    const int i = mnemonic_item(bar, ch);
    // A letter that belongs to a plain command on the bar opens nothing and gives false.
    if (i < 0 || !pal_getsubmenu(bar, i))
        return false;
    return open_popup(owner, bar, i, true, true);
}

// Once a menu is open the result is true for any key, even one that does nothing, so the key
// counts as used up by the menu.
bool pal_menukey(unsigned vk, bool alt, unsigned ch)
{
    const pal_hwnd owner = pal_menuowner();
    if (!owner)
        return false;
    std::vector<int>& hl = pal_st.menuhl;
    hl.resize(pal_st.menuopen.size(), -1);
    const pal_hmenu cur = pal_st.menuopen.back();
    // A reference into menuhl, which opening or closing a popup may resize or clear; don't use it
    // after such a call.
    int& at = hl.back();
    switch (vk) {
    case VK_ESCAPE: pal_menuclosed(); return true;
    case VK_DOWN:
    case VK_UP: at = step_highlight(cur, at, vk == VK_DOWN ? 1 : -1); return true;
    case VK_RETURN: choose_item(owner, cur, at); return true;
    case VK_RIGHT:
        // Into the highlighted submenu, else on to the next menu of the bar.
        if (at >= 0 && openable(cur, at))
            open_popup(owner, cur, at, false, true);
        else
            next_bar_menu(owner, 1);
        return true;
    case VK_LEFT:
        // Out of a submenu, else back to the menu before on the bar.
        if (pal_st.menuopen.size() > 1) {
            pal_st.menuopen.pop_back();
            hl.pop_back();
        } else {
            next_bar_menu(owner, -1);
        }
        return true;
    default: break;
    }
    // Virtual key codes of letters and digits equal their ASCII capitals and digits, so the key
    // can stand in for a character that did not come with Alt.
    if (ch == 0 && alt && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')))
        ch = vk;
    if (ch == 0 || !pal_ismenu(cur))
        return true;
    const int i = mnemonic_item(cur, ch);
    if (i < 0) {
        // Alt and a letter of the bar open that menu instead.
        if (alt)
            pal_menumnemonic(owner, ch);
        return true;
    }
    // Set before choose_item, which may close the menu and leave the reference dangling.
    at = i;
    choose_item(owner, cur, i);
    return true;
}

// ---- Popup menus tracked for the program ---------------------------------------------------------------------

namespace {

// The popup menu the program tracks (pal_trackpopupmenu) still open, innermost.
pal_request* open_popup_request()
{
    const std::vector<pal_request*> open = pal_openrequests();
    // Walked from the back so that the latest unanswered menu request wins.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if ((*it)->kind == pal_reqkind::menu && !(*it)->answered)
            return *it;
    return nullptr;
}

}  // namespace

bool pal_popupopen() { return open_popup_request() != nullptr; }

bool pal_popupkey(unsigned vk, bool alt, unsigned ch)
{
    pal_request* r = open_popup_request();
    if (!r)
        return false;
    if (vk == VK_ESCAPE) {
        // Escape answers with 0 in place of a command id.
        pal_answer(r->id, 0);
        return true;
    }
    if (ch == 0 && alt && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')))
        ch = vk;
    const int i = ch ? mnemonic_item(r->menu, ch) : -1;
    // Submenus, grey items and separators give no answer, so the popup stays open, yet the key
    // still counts as used.
    if (i >= 0 && !pal_getsubmenu(r->menu, i) && !grey(item_flags(r->menu, i)) &&
        !(item_flags(r->menu, i) & MF_SEPARATOR))
        pal_answer(r->id, pal_getmenuitemid(r->menu, i));
    return true;
}

// ---- Accelerators -----------------------------------------------------------------------------------------

void pal_defineaccelerators(const char* name, const std::vector<pal_accel>& entries)
{
    // Defining a name again replaces its table. Handles already loaded see the new entries, since
    // they stand for the name and not for a copy.
    if (name)
        pal_st.acceltables[name] = entries;
}

pal_haccel pal_loadaccelerators(const char* name)
{
    if (!name || !pal_st.acceltables.count(name))
        return 0;
    // A handle is the name's index plus 1, which leaves 0 free for failure: the first table loaded
    // gets 1, and loading it again gives 1 once more.
    for (std::size_t i = 0; i < pal_st.accelhandles.size(); ++i)
        if (pal_st.accelhandles[i] == name)
            return static_cast<pal_haccel>(i + 1);
    pal_st.accelhandles.push_back(name);
    return static_cast<pal_haccel>(pal_st.accelhandles.size());
}

bool pal_translateaccelerator(pal_hwnd hwnd, pal_haccel table, const pal_msg& msg)
{
    if (table == 0 || table > pal_st.accelhandles.size() || !pal_iswindow(hwnd))
        return false;
    auto it = pal_st.acceltables.find(pal_st.accelhandles[table - 1]);
    if (it == pal_st.acceltables.end())
        return false;
    const bool keydown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool chr = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
    if (!keydown && !chr)
        return false;
    // A negative state has its high bit set, which means the key is down.
    const bool ctrl = pal_getkeystate(VK_CONTROL) < 0;
    const bool shift = pal_getkeystate(VK_SHIFT) < 0;
    const bool alt = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR || pal_getkeystate(VK_MENU) < 0;
    for (const pal_accel& a : it->second) {
        if (a.flags & FVIRTKEY) {
            if (!keydown || msg.wparam != a.key)
                continue;
            // Modifiers must match exactly, both ways: an entry for Ctrl+S does not fire on
            // Ctrl+Shift+S.
            if (ctrl != ((a.flags & FCONTROL) != 0) || shift != ((a.flags & FSHIFT) != 0) ||
                alt != ((a.flags & FALT) != 0))
                continue;
        } else {
            if (!chr || msg.wparam != a.key)
                continue;
            // Shift and Ctrl are not compared here because they have already shaped the character
            // itself.
            if (alt != ((a.flags & FALT) != 0))
                continue;
        }
        // The 1 in the high word marks the command as coming from an accelerator; menu choices
        // send 0 there. The first matching entry ends the search.
        pal_sendmessage(hwnd, WM_COMMAND, pal_makewparam(a.command, 1), 0);
        return true;
    }
    return false;
}
