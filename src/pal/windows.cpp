// The window tree: classes, creation and destruction, window data and
// properties, text, geometry, visibility, focus, capture and z-order, and the
// default window procedure.
#include <algorithm>
#include <cstring>

#include "pal_internal.h"

// Simulates a desktop window system in memory: windows live in a map keyed by handle in the shared
// record pal_st, which also holds the top-level z-order, focus, activation, capture, timers and
// message queue. Creation adds a record and sends the window its creation, size and move messages;
// destruction walks the tree, sends the farewell messages and then drops what still refers to the
// handle. A sent message runs a window procedure that may destroy windows, so code that goes on
// after a send has to look its handle up again through pal_win. Geometry is stored relative to the
// parent's client area and converted to screen coordinates on request. Messages a window procedure
// passes on end in pal_defwindowproc, which keeps the text, font and paint flag.
pal_state_t pal_st;

namespace {

// Non-client sizes of the classic window frame, in pixels.
constexpr int NC_CAPTION = 18;
constexpr int NC_THICKFRAME = 4;
constexpr int NC_DLGFRAME = 3;
constexpr int NC_BORDER = 1;
constexpr int NC_CLIENTEDGE = 2;
constexpr int NC_MENU = 19;
constexpr int NC_SCROLL = 16;

// The first matching frame style wins and a client edge adds to it: a thick frame with a client
// edge gives 4 + 2 = 6. WS_CAPTION covers more than one bit, so it is compared with its whole
// mask.
int frame_width(unsigned style, unsigned exstyle)
{
    int b = 0;
    if (style & WS_THICKFRAME)
        b = NC_THICKFRAME;
    else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME))
        b = NC_DLGFRAME;
    else if (style & WS_BORDER)
        b = NC_BORDER;
    if (exstyle & WS_EX_CLIENTEDGE)
        b += NC_CLIENTEDGE;
    return b;
}

// The non-client insets of a window: left, top, right, bottom.
pal_rect insets(unsigned style, unsigned exstyle, bool menu, bool vscroll, bool hscroll)
{
    const int b = frame_width(style, exstyle);
    // Used as four widths, not as corners. A thick frame with caption and menu gives left 4, top 4
    // + 18 + 19 = 41, right 4, bottom 4.
    pal_rect r{b, b, b, b};
    if ((style & WS_CAPTION) == WS_CAPTION)
        r.top += NC_CAPTION;
    if (menu)
        r.top += NC_MENU;
    if (vscroll)
        r.right += NC_SCROLL;
    if (hscroll)
        r.bottom += NC_SCROLL;
    return r;
}

// A menu takes room only in a window without a parent. The scroll bars come from the window's own
// flags, not its style bits, because pal_showscrollbar changes just the flags.
pal_rect insets_of(const pal_window* w)
{
    return insets(w->style, w->exstyle, w->parent == 0 && w->menu != 0, w->vscroll, w->hscroll);
}

// Gives the live list that holds the window, front being the top of the z-order, so callers edit
// the real order. A parent handle that no longer resolves falls back to the top-level list.
std::vector<pal_hwnd>& siblings_of(pal_window* w)
{
    if (w->parent) {
        if (pal_window* p = pal_win(w->parent))
            return p->children;
    }
    return pal_st.toplevel;
}

// Must run while w->parent still names the old parent, since that decides which list is searched.
// A handle that is not in the list changes nothing.
void unlink_from_siblings(pal_window* w)
{
    auto& s = siblings_of(w);
    s.erase(std::remove(s.begin(), s.end(), w->handle), s.end());
}

// Climbs parent links and ignores owners, so a dialog owned by another window is its own root. An
// unknown handle, or a chain with a missing parent, gives 0.
pal_hwnd root_of(pal_hwnd h)
{
    pal_window* w = pal_win(h);
    while (w && w->parent)
        w = pal_win(w->parent);
    return w ? w->handle : 0;
}

// A window counts as its own descendant here. The walk ends because pal_win gives null for the
// parent 0 of a top-level window; owner links are not followed.
bool is_descendant(pal_hwnd ancestor, pal_hwnd h)
{
    for (pal_window* w = pal_win(h); w; w = pal_win(w->parent))
        if (w->handle == ancestor)
            return true;
    return false;
}

// Packs the position of the client area for WM_MOVE: a window at (10, 20) with a one-pixel border
// gives (11, 21). For a child this is relative to the parent's client area.
pal_lparam client_origin_param(const pal_window* w)
{
    const pal_rect in = insets_of(w);
    return pal_makelparam(w->rect.left + in.left, w->rect.top + in.top);
}

// Reports the client size, not the outer size; a minimised window reports 0 by 0. The procedure
// runs inside this call, so callers must not trust an earlier window pointer afterwards.
void send_size(pal_hwnd h, unsigned kind)
{
    pal_window* w = pal_win(h);
    if (!w)
        return;
    const pal_rect c = pal_getclientrect(h);
    if (kind == SIZE_MINIMIZED)
        pal_sendmessage(h, WM_SIZE, SIZE_MINIMIZED, 0);
    else
        pal_sendmessage(h, WM_SIZE, kind, pal_makelparam(c.right, c.bottom));
}

// Parents hear WM_DESTROY before their children do, and WM_NCDESTROY after the children are gone.
// Only then is the record erased, so the handle still resolves in both messages.
void destroy_tree(pal_hwnd h)
{
    pal_window* w = pal_win(h);
    if (!w)
        return;
    // Makes pal_destroywindow refuse this handle, so a WM_DESTROY handler that destroys its own
    // window does not start a second teardown.
    w->destroying = true;
    pal_sendmessage(h, WM_DESTROY);
    w = pal_win(h);
    if (!w)
        return;
    // A copy, because each child unlinks itself from w->children as it is forgotten, which would
    // upset a loop over the live list.
    const std::vector<pal_hwnd> kids = w->children;
    for (pal_hwnd c : kids)
        destroy_tree(c);
    pal_sendmessage(h, WM_NCDESTROY);
    pal_forget_window(h);
}

// Flips the bit before sending WM_SHOWWINDOW, so the handler already sees the new state; no change
// means no message. The window may be gone on return, so callers look it up again.
void set_visible(pal_window* w, bool on)
{
    const bool was = (w->style & WS_VISIBLE) != 0;
    if (was == on)
        return;
    if (on)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    pal_touch(w->handle);
    pal_sendmessage(w->handle, WM_SHOWWINDOW, on ? 1 : 0, 0);
}

// A window minimised or hidden while the keys are its own gives them away,
// as the window system does, so that no key reaches a window nobody sees: a
// top-level window activates the next top-level window that is visible,
// enabled and not minimised, and gives it the focus (with none, the keys stay
// where they were, for when it is restored); a minimised child gives the
// focus to its parent, whose window code passes it on.  (A hidden child only
// loses the focus: its owner shows it again or moves the focus.)
void give_focus_away(pal_window* w, bool hidden)
{
    const pal_hwnd hwnd = w->handle;
    // The keys belong to this window if the focus is on it or below it, or if it is the active
    // window without any focus inside.
    const bool keys = (pal_st.focus && is_descendant(hwnd, pal_st.focus)) || pal_st.active == hwnd;
    if (!keys)
        return;
    if (w->parent) {
        if (!hidden)
            pal_setfocus(w->parent);
        return;
    }
    // Its owner first, then the others from the top.
    std::vector<pal_hwnd> order;
    // The owner may be recorded as a window that has since gone; root_of then gives 0, which the
    // loop below skips.
    if (w->owner)
        order.push_back(root_of(w->owner));
    // Copied, because activating a window reorders pal_st.toplevel. The owner may appear twice,
    // which is harmless: if it failed the test once it fails it again.
    order.insert(order.end(), pal_st.toplevel.begin(), pal_st.toplevel.end());
    for (pal_hwnd n : order) {
        const pal_window* c = pal_win(n);
        if (n != hwnd && c && !c->parent && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) && c->showstate != 1) {
            // Activated first, so that pal_setfocus finds the root already active and does not
            // activate it a second time.
            pal_setactivewindow(n);
            pal_setfocus(n);
            return;
        }
    }
}

}  // namespace

// ---- Shared helpers --------------------------------------------------------------------

pal_window* pal_win(pal_hwnd hwnd)
{
    // Handle 0 means no window. Loops that climb with pal_win(w->parent) rely on getting null here
    // to stop at the top.
    if (hwnd == 0)
        return nullptr;
    auto it = pal_st.windows.find(hwnd);
    // The map keeps ownership; the pointer is good only until the window is erased, which any sent
    // message may bring about.
    return it == pal_st.windows.end() ? nullptr : it->second.get();
}

// Records a visible change: the counter lets pal_changecount's callers notice it, and the invalid
// flag makes pal_updatewindow send WM_PAINT. An unknown handle is ignored.
void pal_touch(pal_hwnd hwnd)
{
    if (pal_window* w = pal_win(hwnd)) {
        ++w->changes;
        w->invalid = true;
    }
}

// Tells the parent about a control event as WM_COMMAND, with the control's id and the code packed
// in wparam and its handle in lparam. A window without a parent sends nothing, even if it has an
// owner.
void pal_notify_command(pal_hwnd ctl, unsigned code)
{
    pal_window* w = pal_win(ctl);
    if (!w || !w->parent)
        return;
    pal_sendmessage(w->parent, WM_COMMAND, pal_makewparam(w->id, code), static_cast<pal_lparam>(ctl));
}

// Fills in the caller's header and passes its address, so the structure must live until the call
// returns, and the caller can read what the handler wrote there. The result is the parent's
// answer, or 0 without a parent.
pal_lresult pal_notify(pal_hwnd ctl, pal_nmhdr& hdr, int code)
{
    pal_window* w = pal_win(ctl);
    if (!w || !w->parent)
        return 0;
    hdr.from = ctl;
    hdr.id = w->id;
    hdr.code = code;
    return pal_sendmessage(w->parent, WM_NOTIFY, w->id, reinterpret_cast<pal_lparam>(&hdr));
}

// Removes the record and what pal_st holds for the handle, without sending a window message from
// here. It does not walk the children; destroy_tree has dealt with them before it calls this.
void pal_forget_window(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return;
    // Properties the window procedure left behind go with the window.
    w->props.clear();
    pal_st.timers.erase(
        std::remove_if(pal_st.timers.begin(), pal_st.timers.end(), [&](const pal_timer& t) { return t.hwnd == hwnd; }),
        pal_st.timers.end());
    // Must come before the queue is purged: the lparam of a queued action message is the key of
    // its stored function, and without the message that entry would stay in the map.
    for (const pal_msg& m : pal_st.queue)
        if (m.hwnd == hwnd && m.message == PAL_WM_ACTION)
            pal_st.actions.erase(m.lparam);
    pal_st.queue.erase(
        std::remove_if(pal_st.queue.begin(), pal_st.queue.end(), [&](const pal_msg& m) { return m.hwnd == hwnd; }),
        pal_st.queue.end());
    if (pal_st.focus == hwnd)
        pal_st.focus = 0;
    if (pal_st.active == hwnd)
        pal_st.active = 0;
    if (pal_st.capture == hwnd)
        pal_st.capture = 0;
    if (pal_st.clipboard_open == hwnd)
        pal_st.clipboard_open = 0;
    // The window owns its menu bar and system menu, so they are destroyed with it.
    if (w->menu)
        pal_destroymenu(w->menu);
    if (w->sysmenu)
        pal_destroymenu(w->sysmenu);
    // Needs the record to find the parent, so it comes before the erase, which frees w.
    unlink_from_siblings(w);
    pal_st.windows.erase(hwnd);
}

// ---- Classes --------------------------------------------------------------------------------

bool pal_registerclass(const pal_wndclass& wc)
{
    // An empty name, a null procedure or a name already taken is refused, so an existing class is
    // not overwritten.
    if (wc.name.empty() || wc.proc == nullptr || pal_st.classes.count(wc.name))
        return false;
    pal_st.classes[wc.name].wc = wc;
    return true;
}

bool pal_unregisterclass(const char* name)
{
    if (!name)
        return false;
    // A class stays while a window uses it, because background and icon are looked up by class
    // name whenever they are asked for.
    for (const auto& [h, w] : pal_st.windows)
        if (w->classname == name)
            return false;  // still in use
    return pal_st.classes.erase(name) > 0;
}

bool pal_classexists(const char* name) { return name && pal_st.classes.count(name) > 0; }

int pal_getclassbackground(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return 0;
    auto it = pal_st.classes.find(w->classname);
    return it == pal_st.classes.end() ? 0 : it->second.wc.background;
}

std::string pal_getclassicon(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return {};
    auto it = pal_st.classes.find(w->classname);
    return it == pal_st.classes.end() ? std::string() : it->second.wc.icon;
}

void pal_setclassicon(pal_hwnd hwnd, const char* icon)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return;
    auto it = pal_st.classes.find(w->classname);
    if (it == pal_st.classes.end())
        return;
    // Changes the class record, so other windows of the class read the new icon too, though only
    // hwnd is marked as changed. Null clears the icon.
    it->second.wc.icon = icon ? icon : "";
    pal_touch(hwnd);
}

std::string pal_getclassname(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    return w ? w->classname : std::string();
}

// ---- Creation and destruction -------------------------------------------------------------------

pal_hwnd pal_createwindow(unsigned exstyle, const char* classname, const char* title, unsigned style, int x, int y,
                          int width, int height, pal_hwnd parent, std::uint32_t menu_or_id, pal_lparam param)
{
    // Done before the class lookup, so that a class registered by this call can be found.
    pal_registercontrols();
    if (!classname)
        return 0;
    auto cit = pal_st.classes.find(classname);
    if (cit == pal_st.classes.end())
        return 0;
    const bool child = (style & WS_CHILD) != 0;
    // A child needs a living parent. A top-level window may have none, but a nonzero owner handle
    // must exist too.
    if (child && !pal_win(parent))
        return 0;
    if (!child && parent && !pal_win(parent))
        return 0;

    auto w = std::make_unique<pal_window>();
    // Taken from a counter that pal_reset leaves alone, so a handle kept from an earlier window
    // does not come to name a new one.
    const pal_hwnd h = pal_st.next_handle++;
    w->handle = h;
    w->classname = classname;
    // Visibility is held back so that pal_showwindow at the end sees a real change and sends
    // WM_SHOWWINDOW.
    w->style = style & ~WS_VISIBLE;
    w->exstyle = exstyle;
    w->proc = cit->second.wc.proc;
    // Zero-filled bytes for pal_getwindowlong and pal_setwindowlong at offsets from 0; a negative
    // size in the class counts as none.
    w->extra.assign(static_cast<std::size_t>(std::max(0, cit->second.wc.extra)), 0);
    w->vscroll = (style & WS_VSCROLL) != 0;
    w->hscroll = (style & WS_HSCROLL) != 0;
    if (child) {
        w->parent = parent;
        // The same argument is the control id for a child and the menu handle for a top-level
        // window, where a value that is not a menu counts as 0.
        w->id = menu_or_id;
    } else {
        // The owner is always a top-level window at this point: passing a button as the parent of
        // a popup makes the button's root the owner.
        w->owner = root_of(parent);
        w->menu = pal_ismenu(menu_or_id) ? menu_or_id : 0;
    }
    // A default x discards y as well, and a default width discards the height: on a 1024 by 768
    // screen the window gets 768 by 576.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = pal_st.screen_w * 3 / 4;
        height = pal_st.screen_h * 3 / 4;
    }
    // Negative sizes become empty rectangles. The same rectangle starts as the one to restore to.
    w->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
    w->normalrect = w->rect;
    pal_window* raw = w.get();
    // Stored before the first message, because the window procedure looks the handle up while it
    // handles WM_NCCREATE.
    pal_st.windows[h] = std::move(w);
    if (child)
        pal_win(parent)->children.push_back(h);  // a new child goes below its siblings
    else
        pal_st.toplevel.insert(pal_st.toplevel.begin(), h);
    (void)raw;

    // Lives only for the two creation messages, so a procedure must copy what it wants to keep. It
    // carries the style as requested, including WS_VISIBLE, and the position after the defaults
    // were filled in.
    pal_createstruct cs;
    cs.param = param;
    cs.menu_or_id = menu_or_id;
    cs.parent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = style;
    cs.name = title ? title : "";
    cs.classname = classname;
    cs.exstyle = exstyle;
    // The procedure can veto creation with 0 from WM_NCCREATE, in which case WM_CREATE is not
    // sent, or with -1 from WM_CREATE. The half-made window is then destroyed in the normal way.
    if (pal_sendmessage(h, WM_NCCREATE, 0, reinterpret_cast<pal_lparam>(&cs)) == 0 ||
        pal_sendmessage(h, WM_CREATE, 0, reinterpret_cast<pal_lparam>(&cs)) == -1) {
        pal_destroywindow(h);
        return 0;
    }
    // A creation handler may have destroyed the window without vetoing it.
    pal_window* made = pal_win(h);
    if (!made)
        return 0;
    made->created = true;
    // The first size and position go out before the window is shown, so a procedure can lay out
    // its children before WM_SHOWWINDOW arrives.
    send_size(h, SIZE_RESTORED);
    if (pal_window* m = pal_win(h))
        pal_sendmessage(h, WM_MOVE, 0, client_origin_param(m));
    // Maximised wins if both state bits are set. A visible child is shown without activation; a
    // visible top-level window becomes the active one.
    if (style & WS_MAXIMIZE)
        pal_showwindow(h, SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE)
        pal_showwindow(h, SW_SHOWMINNOACTIVE);
    else if (style & WS_VISIBLE)
        pal_showwindow(h, child ? SW_SHOWNA : SW_SHOW);
    // Showing runs more handlers, so the window may be gone by now and its handle must not be
    // returned.
    return pal_win(h) ? h : 0;
}

bool pal_destroywindow(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    // False for an unknown handle and for a window already being torn down, which stops recursion
    // from its own destroy handlers.
    if (!w || w->destroying)
        return false;
    // Owned windows go first, as the system does.
    std::vector<pal_hwnd> owned;
    // Collected first, because destroying a window changes the top-level list. The recursion takes
    // care of windows owned by the owned ones.
    for (pal_hwnd t : pal_st.toplevel)
        if (pal_window* o = pal_win(t); o && o->owner == hwnd)
            owned.push_back(t);
    for (pal_hwnd o : owned)
        pal_destroywindow(o);
    // Handlers of the owned windows may have destroyed this one; that counts as success.
    w = pal_win(hwnd);
    if (!w)
        return true;
    // A top-level window that had the keys gives them to the next one that
    // can be seen, as one minimised or hidden does.
    if (!w->parent && pal_st.focus && is_descendant(hwnd, pal_st.focus))
        give_focus_away(w, true);
    w = pal_win(hwnd);
    if (!w)
        return true;
    // Reached by a child, or by a top-level window when no other could take the keys. The focus is
    // cleared before the message, so a handler that asks for it gets 0.
    if (pal_st.focus && is_descendant(hwnd, pal_st.focus)) {
        const pal_hwnd lost = pal_st.focus;
        pal_st.focus = 0;
        pal_sendmessage(lost, WM_KILLFOCUS, 0, 0);
    }
    if (pal_st.capture && is_descendant(hwnd, pal_st.capture))
        pal_st.capture = 0;
    if (pal_window* v = pal_win(hwnd); v && (v->style & WS_VISIBLE)) {
        v->style &= ~WS_VISIBLE;
        if (v->parent)
            pal_touch(v->parent);
    }
    const pal_hwnd parent = w->parent;
    destroy_tree(hwnd);
    if (parent)
        pal_touch(parent);
    // A destroyed active window hands activation to the next top-level window.
    if (pal_st.active == 0) {
        // Sets the field directly: no WM_ACTIVATE is sent and the z-order stays as it is.
        for (pal_hwnd t : pal_st.toplevel)
            if (pal_window* n = pal_win(t); n && (n->style & WS_VISIBLE)) {
                pal_st.active = t;
                break;
            }
    }
    return true;
}

bool pal_iswindow(pal_hwnd hwnd) { return pal_win(hwnd) != nullptr; }

// ---- Window procedures and data ------------------------------------------------------------------

pal_lresult pal_callwindowproc(pal_wndproc proc, pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    // A null procedure answers 0, the same as an unhandled message.
    return proc ? proc(hwnd, msg, wp, lp) : 0;
}

pal_lparam pal_getwindowlong(pal_hwnd hwnd, int index)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<pal_lparam>(w->proc);
    // Gives the owner when there is no parent, as pal_getparent does.
    case GWL_HWNDPARENT: return static_cast<pal_lparam>(w->parent ? w->parent : w->owner);
    case GWL_ID: return static_cast<pal_lparam>(w->id);
    case GWL_STYLE: return static_cast<pal_lparam>(w->style);
    case GWL_EXSTYLE: return static_cast<pal_lparam>(w->exstyle);
    case GWL_USERDATA: return w->userdata;
    default:
        // Other indexes are byte offsets into the extra bytes, and the whole value must fit. With
        // 16 extra bytes and an 8-byte pal_lparam, offset 8 works, while 9 would end at 17 and
        // gives 0.
        if (index < 0 || static_cast<std::size_t>(index) + sizeof(pal_lparam) > w->extra.size())
            return 0;
        pal_lparam v;
        // Copied bytewise because an offset need not be aligned for a pal_lparam.
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
    }
}

pal_lparam pal_setwindowlong(pal_hwnd hwnd, int index, pal_lparam value)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return 0;
    // Read through the getter before anything is written, so the value returned is the one a
    // previous pal_getwindowlong would have given.
    const pal_lparam old = pal_getwindowlong(hwnd, index);
    switch (index) {
    case GWL_WNDPROC: w->proc = reinterpret_cast<pal_wndproc>(value); break;
    // Changes the owner of a top-level window; for a child the value is ignored, and moving it in
    // the tree is pal_setparent's job.
    case GWL_HWNDPARENT:
        if (!w->parent)
            w->owner = static_cast<pal_hwnd>(value);
        break;
    case GWL_ID: w->id = static_cast<std::uint32_t>(value); break;
    case GWL_STYLE:
        // Visibility and the minimised/maximised state change only through
        // pal_showwindow.
        w->style = (static_cast<unsigned>(value) & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) |
                   (w->style & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE));
        pal_touch(hwnd);
        break;
    case GWL_EXSTYLE:
        w->exstyle = static_cast<unsigned>(value);
        pal_touch(hwnd);
        break;
    case GWL_USERDATA: w->userdata = value; break;
    default:
        // Same bounds as in pal_getwindowlong; a value that does not fit is not written.
        if (index < 0 || static_cast<std::size_t>(index) + sizeof(pal_lparam) > w->extra.size())
            return 0;
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        break;
    }
    return old;
}

pal_wndproc pal_subclass(pal_hwnd hwnd, pal_wndproc proc)
{
    if (!pal_win(hwnd))
        return nullptr;
    // Returns the former procedure, which the new one needs in order to pass messages on with
    // pal_callwindowproc.
    return reinterpret_cast<pal_wndproc>(pal_setwindowlong(hwnd, GWL_WNDPROC, reinterpret_cast<pal_lparam>(proc)));
}

// ---- Properties ------------------------------------------------------------------------------------

bool pal_setprop(pal_hwnd hwnd, const char* name, pal_lparam value)
{
    pal_window* w = pal_win(hwnd);
    if (!w || !name)
        return false;
    w->props[name] = value;
    return true;
}

pal_lparam pal_getprop(pal_hwnd hwnd, const char* name)
{
    pal_window* w = pal_win(hwnd);
    if (!w || !name)
        return 0;
    auto it = w->props.find(name);
    // A missing property and a stored 0 look alike here; pal_hasprop tells them apart.
    return it == w->props.end() ? 0 : it->second;
}

bool pal_hasprop(pal_hwnd hwnd, const char* name)
{
    pal_window* w = pal_win(hwnd);
    return w && name && w->props.count(name) > 0;
}

pal_lparam pal_removeprop(pal_hwnd hwnd, const char* name)
{
    pal_window* w = pal_win(hwnd);
    if (!w || !name)
        return 0;
    auto it = w->props.find(name);
    if (it == w->props.end())
        return 0;
    // The value is handed back as it leaves the map, so the caller can still release what it may
    // refer to.
    const pal_lparam v = it->second;
    w->props.erase(it);
    return v;
}

std::vector<std::string> pal_propnames(pal_hwnd hwnd)
{
    // The names are copied out, so a caller can remove properties while going through them.
    std::vector<std::string> names;
    if (pal_window* w = pal_win(hwnd))
        for (const auto& [k, v] : w->props)
            names.push_back(k);
    return names;
}

// ---- Tree ---------------------------------------------------------------------------------------------

pal_hwnd pal_getparent(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return 0;
    // May be an owner rather than a parent, so code that needs a true child relation has to check
    // w->parent itself.
    return w->parent ? w->parent : w->owner;
}

pal_hwnd pal_setparent(pal_hwnd hwnd, pal_hwnd parent)
{
    pal_window* w = pal_win(hwnd);
    // Refuses to put a window under itself or one of its descendants, since the loops that climb
    // the parent links would then not end.
    if (!w || (parent && !pal_win(parent)) || (parent && is_descendant(hwnd, parent)))
        return 0;
    const pal_hwnd old = w->parent;
    // Comes before w->parent changes, because the old parent determines the list to unlink from.
    unlink_from_siblings(w);
    w->parent = parent;
    if (parent) {
        w->style |= WS_CHILD;
        // Goes on top of its new siblings, unlike a newly created child, which goes below them.
        pal_win(parent)->children.insert(pal_win(parent)->children.begin(), hwnd);
    } else {
        w->style &= ~WS_CHILD;
        pal_st.toplevel.insert(pal_st.toplevel.begin(), hwnd);
    }
    pal_touch(hwnd);
    return old;
}

pal_hwnd pal_getwindow(pal_hwnd hwnd, unsigned relation)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return 0;
    if (relation == GW_CHILD)
        return w->children.empty() ? 0 : w->children.front();
    if (relation == GW_OWNER)
        return w->parent ? 0 : w->owner;
    // The list runs from top to bottom, so next means the window just below and previous the one
    // just above; both give 0 at the ends.
    const auto& s = siblings_of(w);
    auto it = std::find(s.begin(), s.end(), hwnd);
    if (it == s.end())
        return 0;
    switch (relation) {
    case GW_HWNDFIRST: return s.front();
    case GW_HWNDLAST: return s.back();
    case GW_HWNDNEXT: return it + 1 == s.end() ? 0 : *(it + 1);
    case GW_HWNDPREV: return it == s.begin() ? 0 : *(it - 1);
    default: return 0;
    }
}

pal_hwnd pal_gettopwindow(pal_hwnd parent)
{
    if (parent == 0)
        return pal_st.toplevel.empty() ? 0 : pal_st.toplevel.front();
    pal_window* w = pal_win(parent);
    return w && !w->children.empty() ? w->children.front() : 0;
}

pal_hwnd pal_getdlgitem(pal_hwnd parent, int id)
{
    pal_window* w = pal_win(parent);
    if (!w)
        return 0;
    // Searches direct children only, from the top; with duplicate ids the topmost child wins.
    for (pal_hwnd c : w->children)
        if (pal_window* cw = pal_win(c); cw && static_cast<int>(cw->id) == id)
            return c;
    return 0;
}

int pal_getdlgctrlid(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    // For a top-level window the id is not meaningful, so 0 is returned.
    return w && w->parent ? static_cast<int>(w->id) : 0;
}

// Strictly below: unlike is_descendant, a window is not its own child here.
bool pal_ischild(pal_hwnd parent, pal_hwnd hwnd) { return hwnd != parent && is_descendant(parent, hwnd); }

pal_hwnd pal_findwindow(const char* classname, const char* title)
{
    // Goes from the top of the z-order, and a null argument matches anything. The title is
    // compared with the stored text, without asking the window through WM_GETTEXT.
    for (pal_hwnd t : pal_st.toplevel) {
        pal_window* w = pal_win(t);
        if (!w)
            continue;
        if (classname && w->classname != classname)
            continue;
        if (title && w->text != title)
            continue;
        return t;
    }
    return 0;
}

// Returned by value, so a caller may create or destroy windows while walking the result.
std::vector<pal_hwnd> pal_toplevelwindows() { return pal_st.toplevel; }

std::vector<pal_hwnd> pal_children(pal_hwnd parent)
{
    pal_window* w = pal_win(parent);
    return w ? w->children : std::vector<pal_hwnd>();
}

// ---- Text ---------------------------------------------------------------------------------------------

bool pal_setwindowtext(pal_hwnd hwnd, const char* text)
{
    if (!pal_win(hwnd))
        return false;
    // Sent as a message, so a window procedure can keep its text in its own way. Null is passed on
    // as an empty string.
    return pal_sendmessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<pal_lparam>(text ? text : "")) != 0;
}

int pal_getwindowtextlength(pal_hwnd hwnd)
{
    if (!pal_win(hwnd))
        return 0;
    return static_cast<int>(pal_sendmessage(hwnd, WM_GETTEXTLENGTH));
}

std::string pal_getwindowtext(pal_hwnd hwnd)
{
    if (!pal_win(hwnd))
        return {};
    const int n = pal_getwindowtextlength(hwnd);
    // One more than the length, for the terminator that WM_GETTEXT writes: "abc" gives n = 3 and a
    // buffer of 4.
    std::string buf(static_cast<std::size_t>(n) + 1, '\0');
    const auto got = pal_sendmessage(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<pal_lparam>(buf.data()));
    // Drops the terminator, and keeps a procedure's odd answer, negative or larger than the
    // announced length, within the buffer.
    buf.resize(static_cast<std::size_t>(std::clamp<pal_lresult>(got, 0, n)));
    return buf;
}

// ---- Geometry ----------------------------------------------------------------------------------------

pal_rect pal_clientfromwindow(const pal_rect& window, unsigned style, unsigned exstyle, bool menu)
{
    // There is no window to ask, so the scroll bars are taken from the style bits. The result is
    // not clamped: a window smaller than its frame gives an inverted rectangle.
    const pal_rect in = insets(style, exstyle, menu, (style & WS_VSCROLL) != 0, (style & WS_HSCROLL) != 0);
    return {window.left + in.left, window.top + in.top, window.right - in.right, window.bottom - in.bottom};
}

pal_rect pal_adjustwindowrect(const pal_rect& client, unsigned style, unsigned exstyle, bool menu)
{
    const pal_rect in = insets(style, exstyle, menu, (style & WS_VSCROLL) != 0, (style & WS_HSCROLL) != 0);
    // Grows a client rectangle to its outer one. With a thick frame and caption but no menu, (0,
    // 0, 100, 50) becomes (-4, -22, 104, 54).
    return {client.left - in.left, client.top - in.top, client.right + in.right, client.bottom + in.bottom};
}

pal_rect pal_getplacementrect(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    // The rectangle as stored, which for a child is relative to the parent's client area;
    // pal_getwindowrect gives the screen version.
    return w ? w->rect : pal_rect{};
}

pal_rect pal_getwindowrect(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return {};
    pal_rect r = w->rect;
    if (w->parent) {
        // Recurses up the tree, since pal_clienttoscreen asks for the parent's own window
        // rectangle. With a parent at (100, 100) and insets of 4 and 22, a child at (10, 10) lands
        // at (114, 132).
        const pal_point o = pal_clienttoscreen(w->parent, {0, 0});
        r.left += o.x;
        r.right += o.x;
        r.top += o.y;
        r.bottom += o.y;
    }
    return r;
}

pal_rect pal_getclientrect(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return {};
    // Minimising leaves w->rect as it was, so the empty client area has to be reported by this
    // test.
    if (w->showstate == 1)
        return {};
    const pal_rect in = insets_of(w);
    // The origin is always (0, 0), and a window smaller than its frame has an empty client area
    // rather than a negative one.
    return {0, 0, std::max(0, w->rect.width() - in.left - in.right),
            std::max(0, w->rect.height() - in.top - in.bottom)};
}

pal_point pal_clienttoscreen(pal_hwnd hwnd, pal_point p)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return p;
    const pal_rect r = pal_getwindowrect(hwnd);
    const pal_rect in = insets_of(w);
    return {p.x + r.left + in.left, p.y + r.top + in.top};
}

pal_point pal_screentoclient(pal_hwnd hwnd, pal_point p)
{
    // Converts the client origin once and subtracts it. For an unknown window that origin is (0,
    // 0), so the point comes back unchanged.
    const pal_point o = pal_clienttoscreen(hwnd, {0, 0});
    return {p.x - o.x, p.y - o.y};
}

bool pal_movewindow(pal_hwnd hwnd, int x, int y, int width, int height, bool repaint)
{
    return pal_setwindowpos(hwnd, HWND_TOP, x, y, width, height,
                            SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<unsigned>(SWP_NOREDRAW)));
}

bool pal_setwindowpos(pal_hwnd hwnd, pal_hwnd after, int x, int y, int width, int height, unsigned flags)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return false;
    // Takes the window out of its list and puts it back at the wanted place. After a given sibling
    // means just below it; if that sibling is not in the list, the window goes on top.
    if (!(flags & SWP_NOZORDER)) {
        auto& s = siblings_of(w);
        s.erase(std::remove(s.begin(), s.end(), hwnd), s.end());
        if (after == HWND_TOP)
            s.insert(s.begin(), hwnd);
        else if (after == HWND_BOTTOM)
            s.push_back(hwnd);
        else {
            auto it = std::find(s.begin(), s.end(), after);
            s.insert(it == s.end() ? s.begin() : it + 1, hwnd);
        }
        pal_touch(hwnd);
    }
    w = pal_win(hwnd);
    if (!w)
        return false;
    pal_rect r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // The far edges are set first because width() and height() still need the old left and
        // top: from 10 to 60, a move to x = 100 gives right 150, then left 100.
        r.right = x + r.width();
        r.bottom = y + r.height();
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        // Measured from the left and top as they now stand, so moving and sizing in one call
        // combine correctly.
        r.right = r.left + std::max(0, width);
        r.bottom = r.top + std::max(0, height);
    }
    // Compared before w->rect is overwritten; a call that changes nothing sends neither WM_SIZE
    // nor WM_MOVE.
    const bool moved = r.left != w->rect.left || r.top != w->rect.top;
    const bool sized = r.width() != w->rect.width() || r.height() != w->rect.height();
    w->rect = r;
    // Only the normal state updates the restore rectangle, so moving a maximised window does not
    // lose the place it returns to.
    if (w->showstate == 0)
        w->normalrect = r;
    if (moved || sized) {
        pal_touch(hwnd);
        if (w->parent)
            pal_touch(w->parent);
    }
    if (sized)
        send_size(hwnd, w->showstate == 2 ? SIZE_MAXIMIZED : SIZE_RESTORED);
    if (moved) {
        // Looked up again, because the WM_SIZE handler may have destroyed the window.
        if (pal_window* m = pal_win(hwnd))
            pal_sendmessage(hwnd, WM_MOVE, 0, client_origin_param(m));
    }
    // Comes after the geometry, so the window already has its new place when WM_SHOWWINDOW
    // arrives.
    if (flags & SWP_SHOWWINDOW)
        pal_showwindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        pal_showwindow(hwnd, SW_HIDE);
    return true;
}

// ---- Visibility and state -------------------------------------------------------------------------------

bool pal_showwindow(pal_hwnd hwnd, int cmd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return false;
    // The result is the visibility before the call, not success, so it is saved before any message
    // can change it.
    const bool was = (w->style & WS_VISIBLE) != 0;
    // The state is 0 for normal, 1 for minimised and 2 for maximised. The value from before the
    // call decides what must be saved, asked or restored.
    const int before = w->showstate;
    auto restore_allowed = [&]() {
        // Restoring a minimised window asks it first (WM_QUERYOPEN).
        if (before != 1)
            return true;
        // An answer of 0 refuses, and the command is dropped without activating the window. The
        // default procedure answers 1.
        return pal_sendmessage(hwnd, WM_QUERYOPEN) != 0;
    };
    bool activate = false;
    switch (cmd) {
    case SW_HIDE:
        set_visible(w, false);
        if (w->parent == 0 && (w = pal_win(hwnd)) != nullptr)
            give_focus_away(w, true);
        // Catches what give_focus_away left: a hidden child, or a top-level window with nobody to
        // take over. Nobody receives the focus in exchange.
        if (pal_st.focus && is_descendant(hwnd, pal_st.focus)) {
            const pal_hwnd lost = pal_st.focus;
            pal_st.focus = 0;
            pal_sendmessage(lost, WM_KILLFOCUS, 0, 0);
        }
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        if (before != 1) {
            // Saves the rectangle only when coming from normal; a maximised window keeps the one
            // saved earlier, as its current rectangle is the full area.
            w->normalrect = before == 0 ? w->rect : w->normalrect;
            // State and style change before the messages go out, so handlers that ask already find
            // the window minimised with an empty client area.
            w->showstate = 1;
            w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
            set_visible(w, true);
            if ((w = pal_win(hwnd)))
                send_size(hwnd, SIZE_MINIMIZED);
            if ((w = pal_win(hwnd)) != nullptr)
                give_focus_away(w, false);
        } else {
            set_visible(w, true);
        }
        break;
    case SW_SHOWMAXIMIZED:
        if (!restore_allowed())
            break;
        if ((w = pal_win(hwnd)) == nullptr)
            return was;
        if (before == 0)
            w->normalrect = w->rect;
        w->showstate = 2;
        w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        if (w->parent) {
            // A maximised child fills its parent's client area; a top-level window covers the
            // whole screen.
            const pal_rect pc = pal_getclientrect(w->parent);
            w->rect = pc;
        } else {
            w->rect = {0, 0, pal_st.screen_w, pal_st.screen_h};
        }
        set_visible(w, true);
        if (pal_win(hwnd))
            send_size(hwnd, SIZE_MAXIMIZED);
        activate = true;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        if (before != 0) {
            if (!restore_allowed())
                break;
            if ((w = pal_win(hwnd)) == nullptr)
                return was;
            w->showstate = 0;
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            // Comes before the window is shown, so that WM_SIZE reports the restored client area.
            w->rect = w->normalrect;
            set_visible(w, true);
            if (pal_win(hwnd))
                send_size(hwnd, SIZE_RESTORED);
        } else {
            set_visible(w, true);
        }
        activate = true;
        break;
    case SW_SHOW:
        set_visible(w, true);
        activate = true;
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
    default: set_visible(w, true); break;
    }
    // Children are not activated, nor is a window that is still minimised: SW_SHOW makes such a
    // window visible without restoring it.
    if (activate && (w = pal_win(hwnd)) != nullptr && !w->parent && w->showstate != 1)
        pal_setactivewindow(hwnd);
    // pal_getparent may give an owner, so the parent field is checked too: only a real parent is
    // marked as changed.
    if (pal_window* p = pal_win(pal_getparent(hwnd)); p && pal_win(hwnd) && pal_win(hwnd)->parent)
        pal_touch(p->handle);
    return was;
}

bool pal_iswindowvisible(pal_hwnd hwnd)
{
    // A window is visible only if its ancestors are too. Success is reported at the top of the
    // chain, so an unknown handle or a broken chain gives false.
    for (pal_window* w = pal_win(hwnd); w; w = pal_win(w->parent)) {
        if (!(w->style & WS_VISIBLE))
            return false;
        if (!w->parent)
            return true;
    }
    return false;
}

bool pal_isiconic(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    return w && w->showstate == 1;
}

bool pal_iszoomed(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    return w && w->showstate == 2;
}

bool pal_enablewindow(pal_hwnd hwnd, bool enable)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return false;
    // The result is whether the window was disabled before, not whether the call worked. Setting
    // the state it already has sends no message.
    const bool was_disabled = (w->style & WS_DISABLED) != 0;
    if (was_disabled == !enable)
        return was_disabled;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    pal_touch(hwnd);
    // A disabled window must not keep the keys, so the focus is dropped if it is on the window or
    // below it.
    if (!enable && pal_st.focus && is_descendant(hwnd, pal_st.focus)) {
        const pal_hwnd lost = pal_st.focus;
        pal_st.focus = 0;
        pal_sendmessage(lost, WM_KILLFOCUS, 0, 0);
    }
    pal_sendmessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    return was_disabled;
}

bool pal_iswindowenabled(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    // Looks at the window's own bit only; a disabled parent does not make its child disabled here.
    return w && !(w->style & WS_DISABLED);
}

bool pal_showscrollbar(pal_hwnd hwnd, int bar, bool show)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return false;
    // Bar 0 is the horizontal one and any other value the vertical one. The reference lets the
    // assignment below change the window's own flag.
    bool& flag = bar == 0 ? w->hscroll : w->vscroll;
    if (flag == show)
        return true;
    flag = show;
    pal_touch(hwnd);
    // The outer size stays but the client area changes: showing a vertical bar turns a client
    // width of 200 into 184.
    send_size(hwnd, w->showstate == 2 ? SIZE_MAXIMIZED : SIZE_RESTORED);
    return true;
}

// ---- Focus, activation, capture, z-order ----------------------------------------------------------------

pal_hwnd pal_setfocus(pal_hwnd hwnd)
{
    const pal_hwnd old = pal_st.focus;
    if (hwnd != 0) {
        pal_window* w = pal_win(hwnd);
        // A disabled or unknown window cannot take the focus; the present one keeps it and 0 is
        // returned.
        if (!w || (w->style & WS_DISABLED))
            return 0;
        if (hwnd == old)
            return old;
        const pal_hwnd root = root_of(hwnd);
        // The window's root has to be active before it gets the focus; the old and new active
        // windows hear WM_ACTIVATE first.
        if (root != pal_st.active)
            pal_setactivewindow(root);
    } else if (old == 0) {
        return 0;
    }
    // Set before both messages, so a WM_KILLFOCUS handler already sees the new focus.
    pal_st.focus = hwnd;
    if (old)
        pal_sendmessage(old, WM_KILLFOCUS, static_cast<pal_wparam>(hwnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere; then the window that lost it
    // again is not told that it has it.
    if (hwnd && pal_st.focus == hwnd)
        pal_sendmessage(hwnd, WM_SETFOCUS, static_cast<pal_wparam>(old), 0);
    return old;
}

pal_hwnd pal_getfocus() { return pal_st.focus; }

pal_hwnd pal_setactivewindow(pal_hwnd hwnd)
{
    const pal_hwnd old = pal_st.active;
    // A child stands for its top-level window, so pal_st.active holds a root.
    hwnd = root_of(hwnd);
    if (hwnd == old)
        return old;
    if (hwnd && !pal_win(hwnd))
        return 0;
    pal_st.active = hwnd;
    if (hwnd) {
        // Activation also brings the window to the top of the z-order.
        auto& s = pal_st.toplevel;
        s.erase(std::remove(s.begin(), s.end(), hwnd), s.end());
        s.insert(s.begin(), hwnd);
    }
    // The old window is told before the new one, and each is checked first because the other's
    // handler may have destroyed it.
    if (old && pal_win(old))
        pal_sendmessage(old, WM_ACTIVATE, 0, static_cast<pal_lparam>(hwnd));
    if (hwnd && pal_win(hwnd))
        pal_sendmessage(hwnd, WM_ACTIVATE, 1, static_cast<pal_lparam>(old));
    return old;
}

pal_hwnd pal_getactivewindow() { return pal_st.active; }

pal_hwnd pal_setcapture(pal_hwnd hwnd)
{
    const pal_hwnd old = pal_st.capture;
    // An unknown handle, 0 included, leaves the capture alone; giving it up is done by
    // pal_releasecapture.
    if (!pal_win(hwnd))
        return old;
    pal_st.capture = hwnd;
    if (old && old != hwnd)
        pal_sendmessage(old, WM_CAPTURECHANGED, 0, static_cast<pal_lparam>(hwnd));
    return old;
}

bool pal_releasecapture()
{
    const pal_hwnd old = pal_st.capture;
    // Cleared before the message, so a handler that asks for the capture finds none.
    pal_st.capture = 0;
    if (old)
        pal_sendmessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

pal_hwnd pal_getcapture() { return pal_st.capture; }

bool pal_bringwindowtotop(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return false;
    // A top-level window comes to the top by being activated; a child only moves within its
    // siblings, and the two flags make its zero position and size ignored.
    if (!w->parent) {
        pal_setactivewindow(hwnd);
        return true;
    }
    return pal_setwindowpos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---- Painting ------------------------------------------------------------------------------------------------

bool pal_invalidaterect(pal_hwnd hwnd, const pal_rect*, bool)
{
    if (!pal_win(hwnd))
        return false;
    // The whole window is marked; the rectangle and the erase flag are not used.
    pal_touch(hwnd);
    return true;
}

bool pal_updatewindow(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return false;
    // Paints at once, and only if something changed since the flag was cleared. The default
    // procedure clears it, so a procedure that handles WM_PAINT without passing it on stays
    // invalid.
    if (w->invalid)
        pal_sendmessage(hwnd, WM_PAINT);
    return true;
}

std::uint64_t pal_changecount(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    return w ? w->changes : 0;
}

// ---- The default window procedure ---------------------------------------------------------------------------

pal_lresult pal_defwindowproc(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return 0;
    switch (msg) {
    case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const pal_createstruct*>(lp);
        // The title reaches the window here, so a procedure that keeps WM_NCCREATE to itself must
        // store it on its own.
        if (cs && cs->name)
            w->text = cs->name;
        return 1;
    }
    case WM_SETTEXT:
        w->text = lp ? reinterpret_cast<const char*>(lp) : "";
        pal_touch(hwnd);
        return 1;
    case WM_GETTEXT: {
        if (wp == 0 || lp == 0)
            return 0;
        char* buf = reinterpret_cast<char*>(lp);
        // wp counts the terminator: "hello" with room for 4 copies "hel" and returns 3.
        const std::size_t n = std::min<std::size_t>(w->text.size(), wp - 1);
        std::memcpy(buf, w->text.data(), n);
        buf[n] = '\0';
        return static_cast<pal_lresult>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<pal_lresult>(w->text.size());
    case WM_CLOSE: pal_destroywindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off, as Win32 reserves them for the
        // system's own use.
        switch (wp & 0xFFF0) {
        // Goes through WM_CLOSE rather than destroying directly, so the window procedure can
        // refuse or ask first.
        case SC_CLOSE: pal_sendmessage(hwnd, WM_CLOSE); return 0;
        case SC_MINIMIZE: pal_showwindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: pal_showwindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: pal_showwindow(hwnd, SW_RESTORE); return 0;
        default: return 0;
        }
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
    // Agrees by default; pal_showwindow takes the 1 for WM_QUERYOPEN as leave to restore.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: w->invalid = false; return 0;
    case WM_SETFONT:
        w->font = static_cast<pal_lparam>(wp);
        // A nonzero lp asks for a redraw, so only then does the window count as changed.
        if (lp)
            pal_touch(hwnd);
        return 0;
    case WM_GETFONT: return w->font;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
        // Unhandled wheel and context-menu requests go up to the parent.
        if (w->parent)
            return pal_sendmessage(w->parent, msg, wp, lp);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes a top-level window.
        if (wp == VK_F4 && !w->parent)
            pal_postmessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCHAR:
        // Alt and a letter open the menu of the window's bar it underlines;
        // a child window passes them on to its parent, towards the window
        // with the bar.
        if (w->menu)
            pal_menumnemonic(hwnd, static_cast<unsigned>(wp));
        else if (w->parent && (w->style & WS_CHILD))
            return pal_sendmessage(w->parent, msg, wp, lp);
        return 0;
    default: return 0;
    }
}

// ---- Metrics and keys ----------------------------------------------------------------------------------------------

int pal_getsystemmetrics(int index)
{
    // The virtual screen counts only when both its sizes are positive; otherwise these metrics
    // fall back to the primary screen at (0, 0).
    const bool vs = pal_st.vscreen_w > 0 && pal_st.vscreen_h > 0;
    switch (index) {
    case SM_CXSCREEN: return pal_st.screen_w;
    case SM_CYSCREEN: return pal_st.screen_h;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return NC_SCROLL;
    case SM_CYCAPTION: return NC_CAPTION;
    case SM_CXBORDER:
    case SM_CYBORDER: return NC_BORDER;
    case SM_CYMENU: return NC_MENU;
    case SM_CXFRAME:
    case SM_CYFRAME: return NC_THICKFRAME;
    case SM_CXDOUBLECLK: return 4;
    case SM_XVIRTUALSCREEN: return vs ? pal_st.vscreen_x : 0;
    case SM_YVIRTUALSCREEN: return vs ? pal_st.vscreen_y : 0;
    case SM_CXVIRTUALSCREEN: return vs ? pal_st.vscreen_w : pal_st.screen_w;
    case SM_CYVIRTUALSCREEN: return vs ? pal_st.vscreen_h : pal_st.screen_h;
    default: return 0;
    }
}

void pal_setscreen(int width, int height)
{
    pal_st.screen_w = std::max(0, width);
    pal_st.screen_h = std::max(0, height);
}

void pal_setvirtualscreen(int x, int y, int width, int height)
{
    pal_st.vscreen_x = x;
    pal_st.vscreen_y = y;
    pal_st.vscreen_w = std::max(0, width);
    pal_st.vscreen_h = std::max(0, height);
}

// Only the high bit, meaning down, is reported; there is no toggle state. Codes from 256 up read
// as not pressed, and pal_setkeystate ignores them.
short pal_getkeystate(unsigned vk) { return vk < 256 && pal_st.keys[vk] ? static_cast<short>(0x8000) : 0; }

void pal_setkeystate(unsigned vk, bool down)
{
    if (vk < 256)
        pal_st.keys[vk] = down ? 1 : 0;
}

// ---- Reset ------------------------------------------------------------------------------------------------------------

void pal_reset()
{
    pal_requests_reset();
    pal_printer_reset();
    // Destroys windows in the normal way, so their procedures still get their farewell messages. A
    // window already being destroyed is refused, so it is forgotten directly; otherwise the loop
    // would not end.
    while (!pal_st.toplevel.empty()) {
        const pal_hwnd t = pal_st.toplevel.front();
        if (!pal_destroywindow(t))
            pal_forget_window(t);
    }
    // Clears any windows left outside the tree. The queue, actions and timers follow only now,
    // because destroy handlers may have added to them.
    pal_st.windows.clear();
    pal_st.queue.clear();
    pal_st.input.clear();
    pal_st.inputtags.clear();
    pal_st.actions.clear();
    pal_st.timers.clear();
    pal_st.quit_posted = false;
    pal_st.quit_code = 0;
    pal_st.qs_new = 0;
    // Registered classes, screen sizes and the handle counter are not reset by this function.
    pal_st.focus = pal_st.active = pal_st.capture = 0;
    pal_menus_reset();
    pal_st.clipboard.clear();
    pal_st.clipboard_isopen = false;
    pal_st.clipboard_open = 0;
    pal_st.modal_dialogs.clear();
    pal_st.transcript.clear();
    for (auto& k : pal_st.keys)
        k = 0;
}
