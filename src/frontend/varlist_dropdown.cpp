// The drop-down variable list of the dialogs' variable fields: one popup
// (class "vlhwnd", made hidden once and only shown and hidden) holding a list
// (class "vlwinhwnd") of the dataset's variable names, and the field's frame
// (class "varlisthwnd") with its owner-drawn drop-down button.  A chosen
// name goes to the variable target as " name".  "(e)" is never listed.
#include <algorithm>
#include <string>

#include "shown_variables.h"
#include "zanto/frontend/console.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/pal/pal_dialogs.h"

namespace {

// Shows one shared popup list under whichever field asks for it and passes the chosen variable
// name on. A press on a field's button runs raise_field and then varw_dropdown, which sizes and
// places the popup and copies the field's control pointer and "edit" handle onto it. Showing the
// popup resets the selection; mouse messages then reach listproc and keys reach popupproc, and
// both end in choose. The handles and the scroll state are file-wide, so one list serves all
// fields. The window classes must be registered by varw_dropcreate before a field window can be
// created.
constexpr const char* POPUP_CLASS = "vlhwnd";
constexpr const char* LIST_CLASS = "vlwinhwnd";
constexpr unsigned LEAVE_TIMER = 2;
constexpr unsigned WM_NCMOUSEMOVE = 0x00A0, WM_NCRBUTTONDOWN = 0x00A4;  // every 100 ms while the list is shown

// Rows count from 0 and items from 1: with top 5 and page 10, items 6 to 15 are visible.
struct droplist {
    int top = 0;        // first visible row
    int page = 0;       // visible rows
    int selected = -1;  // 1-based item, -1 none
    // Cleared once the pointer is known to have left; a button press then closes the popup instead
    // of picking.
    bool inside = false;
};

pal_hwnd popup = 0, list = 0;
droplist info;

// Painting, hit testing, page size and popup height all divide or multiply by this value, so they
// must share it. The lower bound of 1 keeps the divisions valid.
int rowheight()
{
    pal_logfont f;
    f.height = -11;
    f.face = "MS Shell Dlg";
    const pal_textmetric tm = pal_fontmetrics(f);
    return std::max(1, tm.height + tm.externalleading);
}

int count() { return shown_variables().count; }

// The variable of 1-based item k, 0 beyond the end.
int variable_of(int k) { return shown_variables().at(k - 1); }

// Holds what varw_dropdown copied from the field, which may be null, so callers test it.
varw_dropcontrol* control() { return reinterpret_cast<varw_dropcontrol*>(pal_getwindowlong(popup, GWL_USERDATA)); }

void paint()
{
    if (!list)
        return;
    const pal_rect c = pal_getclientrect(list);
    const int rh = rowheight();
    // A partly visible last row is not counted, but the page is at least 1 even in a very low
    // window.
    info.page = std::max(1, c.bottom / rh);
    pal_draw_clear(list);
    pal_draw_fill(list, c, pal_getsyscolor(COLOR_WINDOW));
    const shown_variables sv;
    const int n = sv.count;
    for (int i = 0; i < info.page; ++i) {
        const int k = info.top + i + 1;
        const int v = sv.at(k - 1);
        if (!v)
            break;
        std::string name = var_name(v);
        // Short names are padded to 32 characters; longer ones are kept whole, since resize would
        // otherwise cut them.
        name.resize(std::max<std::size_t>(name.size(), 32), ' ');
        std::uint32_t ink = pal_getsyscolor(COLOR_WINDOWTEXT);
        if (k == info.selected) {
            pal_draw_fill(list, {0, i * rh, c.right, (i + 1) * rh}, pal_getsyscolor(COLOR_HIGHLIGHT));
            ink = pal_getsyscolor(COLOR_HIGHLIGHTTEXT);
        }
        pal_draw_text(list, 2, i * rh, name, ink);
    }
    // With 25 names and a page of 10, the maximum is 24; by the Win32 scroll bar rule the last
    // position is 24 - 10 + 1 = 15, the same limit set_top enforces.
    const bool bar = n > info.page;
    pal_setprop(list, "scrollmax", bar ? n - 1 : 0);
    pal_setprop(list, "scrollpage", bar ? info.page : 0);
    pal_setprop(list, "scrollpos", bar ? info.top : 0);
    pal_showscrollbar(list, 1, bar);
}

void repaint()
{
    if (!list)
        return;
    pal_invalidaterect(list, nullptr, true);
    pal_updatewindow(list);
}

// The inner max keeps the upper bound from going below 0 when all names fit, which std::clamp
// requires. Relies on info.page being current.
void set_top(int t) { info.top = std::clamp(t, 0, std::max(0, count() - info.page)); }

// Returning early for the same item spares a repaint on each mouse move within one row.
void select(int k)
{
    if (k == info.selected || k < 1 || k > count())
        return;
    info.selected = k;
    repaint();
}

// With top 5 and rows 13 high, y = 30 is row 2 and so item 8.
void select_at(int y) { select(info.top + y / rowheight() + 1); }

// Only hides the window, so that it can be shown again. The capture taken on WM_MOUSELEAVE is
// given up first, or the hidden list would keep receiving the mouse.
void close_popup()
{
    if (pal_getcapture() == list)
        pal_releasecapture();
    pal_showwindow(popup, SW_HIDE);
}

// The shared end of a mouse click and of Return or Space. The name is sent before the popup
// closes; for a control whose varname is not 1 the list stays open, so that further names can be
// picked.
void choose(int k)
{
    if (win_modalstate != 0)
        return;
    const int v = variable_of(k);
    if (!v)
        return;
    varw_sendtarget((std::string(" ") + var_name(v)).c_str());
    const varw_dropcontrol* ctl = control();
    if (ctl && ctl->varname == 1) {
        // A field for one variable: the whole text is selected and the list closes.
        if (const pal_hwnd edit = static_cast<pal_hwnd>(pal_getprop(popup, "edit")))
            pal_sendmessage(edit, EM_SETSEL, 0, -1);
        close_popup();
    }
}

// Scrolls the selected item into view (as the top row when it is outside).
void show_selected()
{
    // With 25 names, top 5 and page 10, item 20 is outside; the requested top of 19 is clamped to
    // 15, so it ends up visible but not as the top row.
    if (info.selected < info.top + 1 || info.selected > info.top + info.page)
        set_top(info.selected - 1);
}

// Navigation keys; false for a key the list does not take.
bool dropkey(unsigned vk)
{
    const int n = count();
    // Taken before any scrolling, so the cases below compare the selection with the edges the user
    // saw. A short list ends at n, not at the page's end.
    const int first = info.top + 1, last = std::min(info.top + info.page, n);
    switch (vk) {
    case VK_RETURN:
    case VK_SPACE:
        show_selected();
        repaint();
        choose(info.selected);
        return true;
    // The first press goes to the top visible row and the next one scrolls, keeping one row in
    // common: from top 10, page 10 and item 11, top becomes 1 and item 2 is selected.
    case VK_PRIOR:
        if (info.selected == first)
            set_top(info.top - (info.page - 1));
        info.selected = info.top + 1;
        break;
    // Mirrors VK_PRIOR at the lower edge. With 25 names, top 10, page 10 and item 20, top is
    // clamped from 19 to 15 and item 25 is selected.
    case VK_NEXT:
        if (info.selected == last)
            set_top(info.top + (info.page - 1));
        info.selected = std::min(info.top + info.page, n);
        break;
    case VK_END:
        set_top(n - info.page);
        info.selected = n;
        break;
    case VK_HOME:
        set_top(0);
        info.selected = 1;
        break;
    case VK_UP:
        // Still reports the key as taken, so that it is not passed on to the text field at the end
        // of the list.
        if (info.selected < 2)
            return true;
        if (info.selected == first)
            set_top(info.top - 1);
        --info.selected;
        break;
    case VK_DOWN:
        if (info.selected >= n)
            return true;
        if (info.selected == last)
            set_top(info.top + 1);
        ++info.selected;
        break;
    default: return false;
    }
    repaint();
    return true;
}

// Runs on each timer tick. A hidden list stops its own timer; a visible one without the pointer is
// sent WM_MOUSELEAVE, which takes the capture. This also covers a freshly opened list that the
// pointer has never entered.
void leave_check(pal_hwnd h)
{
    if (!pal_iswindowvisible(h)) {
        pal_killtimer(h, LEAVE_TIMER);
        return;
    }
    if (!info.inside)
        pal_postmessage(h, WM_MOUSELEAVE);
}

pal_lresult listproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_CREATE: list = h; return 0;
    case WM_PAINT: paint(); return 0;
    case WM_SIZE: info.page = std::max(1, pal_getclientrect(h).bottom / rowheight()); return 0;
    case WM_MOUSEMOVE: {
        const pal_rect c = pal_getclientrect(h);
        const int x = pal_xparam(lp), y = pal_yparam(lp);
        // Under capture the list also gets positions outside its client area, hence the bounds
        // test. Once the pointer is inside, the capture is dropped and the leave timer is set
        // again.
        if (x >= 0 && y >= 0 && x < c.right && y < c.bottom) {
            if (pal_getcapture() == h)
                pal_releasecapture();
            info.inside = true;
            pal_settimer(h, LEAVE_TIMER, 100);
            select_at(y);
        } else {
            info.inside = false;
        }
        return 0;
    }
    case WM_TIMER:
        if (wp == LEAVE_TIMER)
            leave_check(h);
        return 0;
    // Posted by varw_closedropdown when the field's button is released.
    case WM_USER: pal_settimer(h, LEAVE_TIMER, 100); return 0;
    // The capture brings a click outside the list to this window, where the cleared flag makes it
    // close the popup.
    case WM_MOUSELEAVE:
        pal_setcapture(h);
        info.inside = false;
        return 0;
    // The scroll bar lies outside the client area but counts as inside, so that pressing it does
    // not close the list.
    case WM_NCMOUSEMOVE:
        if (pal_getcapture() != h)
            info.inside = true;
        return 0;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        if (pal_getcapture() == h)
            pal_releasecapture();
        if (!info.inside) {
            close_popup();
            return 0;
        }
        // A press below the last name picks nothing; it gives the popup the focus, so that keys go
        // to dropkey.
        if (msg == WM_LBUTTONDOWN && info.top + pal_yparam(lp) / rowheight() + 1 > count())
            pal_setfocus(popup);
        // Presses on the scroll bar need the default handling, which does the actual scrolling
        // work.
        return msg == WM_NCLBUTTONDOWN ? pal_defwindowproc(h, msg, wp, lp) : 0;
    // The name is picked on release, from the row under the pointer at that moment; choose ignores
    // a row past the last name.
    case WM_LBUTTONUP:
        if (pal_getcapture() == h)
            pal_releasecapture();
        if (info.inside)
            choose(info.top + pal_yparam(lp) / rowheight() + 1);
        return 0;
    case WM_VSCROLL: {
        // Codes 0 and 1 move by one row, 2 and 3 by a page less one row, and 4 and 5 take the
        // position from the high word. The selection stays where it is.
        const unsigned code = pal_loword(wp);
        if (code == 0)
            set_top(info.top - 1);
        else if (code == 1)
            set_top(info.top + 1);
        else if (code == 2)
            set_top(info.top - (info.page - 1));
        else if (code == 3)
            set_top(info.top + (info.page - 1));
        else if (code == 4 || code == 5)
            set_top(static_cast<int>(pal_hiword(wp)));
        repaint();
        return 0;
    }
    // The 16-bit cast keeps the sign of the wheel step: 0xFF88 becomes -120, not 65416.
    case WM_MOUSEWHEEL: win_wheel(h, static_cast<int>(static_cast<std::int16_t>(pal_hiword(wp)))); return 0;
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN: return 0;
    case WM_DESTROY: list = 0; return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

pal_lresult popupproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_CREATE: {
        popup = h;
        const pal_rect c = pal_getclientrect(h);
        // Returning -1 makes the creation of the popup fail too, so no popup exists without its
        // list.
        return pal_createwindow(0, LIST_CLASS, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL, 0, 0, c.right,
                                c.bottom, h, 0)
                   ? 0
                   : -1;
    }
    case WM_SIZE:
        if (list)
            pal_movewindow(list, 0, 0, pal_loword(static_cast<std::uintptr_t>(lp)),
                           pal_hiword(static_cast<std::uintptr_t>(lp)), true);
        return 0;
    case WM_CLOSE: close_popup(); return 0;
    // Each opening starts at the first item; hiding clears the selection, so varw_dropselected
    // gives -1 while the list is closed.
    case WM_SHOWWINDOW:
        if (wp) {
            info.top = 0;
            info.selected = 1;
        } else {
            info.selected = -1;
            info.inside = false;
        }
        repaint();
        return 0;
    case WM_KEYDOWN:
        // A key the list refuses goes on to the text field, so typing still works while the popup
        // has the focus.
        if (dropkey(static_cast<unsigned>(wp)))
            return 0;
        [[fallthrough]];
    case WM_CHAR:
    case WM_KEYUP:
        if (const pal_hwnd edit = static_cast<pal_hwnd>(pal_getprop(h, "edit")))
            return pal_sendmessage(edit, msg, wp, lp);
        return 0;
    case WM_SETFOCUS:
    case WM_MOUSEWHEEL:
        if (list && msg == WM_MOUSEWHEEL)
            return pal_sendmessage(list, msg, wp, lp);
        return 0;
    case WM_DESTROY:
        popup = 0;
        if (win_state.frame)
            pal_bringwindowtotop(win_state.frame);
        return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

// ---- The field's frame and its button ----------------------------------------------------------

void raise_field(pal_hwnd frame)
{
    // varw_sendtarget is not told which field to use, so the control's settarget hook runs before
    // a name can be picked.
    if (varw_dropcontrol* ctl = reinterpret_cast<varw_dropcontrol*>(pal_getwindowlong(frame, GWL_USERDATA)))
        if (ctl->settarget)
            ctl->settarget(ctl);
    if (const pal_hwnd edit = static_cast<pal_hwnd>(pal_getprop(frame, "edit")))
        pal_setfocus(edit);
}

void drawbutton(pal_hwnd b, const pal_rect& r, unsigned odstate)
{
    // The order of the tests sets the precedence: disabled over pressed, pressed over hot, hot
    // over normal.
    int state = 1;
    if (!pal_iswindowenabled(b) || (odstate & ODS_DISABLED))
        state = 4;
    else if (pal_getprop(b, "pressed") || (odstate & ODS_SELECTED))
        state = 3;
    else if (pal_getprop(b, "ismouseover"))
        state = 2;
    pal_setprop(b, "state", state);
    pal_draw_clear(b);
    pal_draw_fill(b, r, pal_getsyscolor(COLOR_BTNFACE));
    const bool pressed = state == 3;
    if (pressed) {
        pal_draw_frame(b, r, pal_getsyscolor(COLOR_BTNSHADOW));
    } else {
        // A raised edge: light top-left, dark bottom-right.
        pal_draw_line(b, r.left, r.top, r.right - 1, r.top, pal_getsyscolor(COLOR_BTNHIGHLIGHT));
        pal_draw_line(b, r.left, r.top, r.left, r.bottom - 1, pal_getsyscolor(COLOR_BTNHIGHLIGHT));
        pal_draw_line(b, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, pal_getsyscolor(COLOR_BTNSHADOW));
        pal_draw_line(b, r.right - 1, r.top, r.right - 1, r.bottom - 1, pal_getsyscolor(COLOR_BTNSHADOW));
    }
    // The triangle pointing down, made of lines each one pixel shorter at both ends.
    const std::uint32_t ink = pal_getsyscolor(state == 4 ? COLOR_BTNSHADOW : COLOR_BTNTEXT);
    int left = r.left + 4, right = r.right - 5;
    // The span must be even for the sides to meet in one column. A 16-pixel button gives 4 to 11,
    // trimmed to 10; the lines then run 4-10, 5-9, 6-8 and 7-7.
    if ((right - left) % 2 == 1)
        --right;  // an odd width
    const int shift = pressed ? 1 : 0;
    for (int y = r.top + 5 + shift; left <= right && y < r.bottom - 4 + shift; ++y, ++left, --right)
        pal_draw_line(b, left + shift, y, right + shift, y, ink);
}

// Shared by the buttons of all fields, which have the same base class; each new field stores it
// again.
pal_wndproc button_base = nullptr;

pal_lresult buttonproc(pal_hwnd b, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    const pal_hwnd frame = pal_getparent(b);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        raise_field(frame);
        // When the list is refused, the button takes neither the capture nor the pressed look.
        if (!varw_dropdown(frame))
            return 0;
        pal_setcapture(b);
        pal_setprop(b, "pressed", 1);
        break;
    case WM_LBUTTONUP:
        pal_removeprop(b, "pressed");
        if (pal_getcapture() == b)
            pal_releasecapture();
        pal_invalidaterect(b, nullptr, true);
        // Does not hide the list: it starts the pointer tracking that lets a later click outside
        // close it.
        varw_closedropdown();
        break;
    case WM_MOUSEMOVE:
        if (!pal_getprop(b, "ismouseover")) {
            pal_setprop(b, "ismouseover", 1);
            pal_invalidaterect(b, nullptr, true);
        }
        break;
    case WM_MOUSELEAVE:
        pal_removeprop(b, "ismouseover");
        pal_invalidaterect(b, nullptr, true);
        return 0;
    // The button never keeps the focus; it hands it to the text field, so that typing goes on
    // there.
    case WM_SETFOCUS:
        if (const pal_hwnd edit = static_cast<pal_hwnd>(pal_getprop(frame, "edit")))
            pal_setfocus(edit);
        return 0;
    default: break;
    }
    return button_base ? pal_callwindowproc(button_base, b, msg, wp, lp) : pal_defwindowproc(b, msg, wp, lp);
}

pal_lresult comboproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const pal_createstruct*>(lp);
        // The control is kept as a bare pointer and read again on later clicks, so it must outlive
        // the field.
        pal_setwindowlong(h, GWL_USERDATA, cs ? cs->param : 0);
        const pal_rect c = pal_getclientrect(h);
        // Taken once at creation, so later resizing does not change it: a field designed 120 high
        // stores 100, which varw_dropdown uses as the least list height.
        pal_setprop(h, "height", std::max(0, c.bottom - 20));
        const pal_hwnd b =
            pal_createwindow(0, PAL_BUTTON, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, c.right - 18, 2, 16,
                             std::max(0, c.bottom - 4), h, static_cast<std::uint32_t>(pal_getdlgctrlid(h)));
        if (!b)
            return -1;
        pal_setwindowlong(b, GWL_USERDATA, cs ? cs->param : 0);
        button_base = pal_subclass(b, buttonproc);
        pal_setprop(h, "button", static_cast<pal_lparam>(b));
        return 0;
    }
    case WM_SIZE:
        if (const pal_hwnd b = static_cast<pal_hwnd>(pal_getprop(h, "button"))) {
            const pal_rect c = pal_getclientrect(h);
            pal_movewindow(b, c.right - 18, c.top + 2, 16, 16, true);
        }
        return 0;
    case WM_ENABLE:
        if (const pal_hwnd b = static_cast<pal_hwnd>(pal_getprop(h, "button")))
            pal_enablewindow(b, wp != 0);
        pal_invalidaterect(h, nullptr, true);
        return 0;
    case WM_PAINT: {
        const pal_rect c = pal_getclientrect(h);
        pal_draw_clear(h);
        pal_draw_fill(h, c, pal_getsyscolor(pal_iswindowenabled(h) ? COLOR_WINDOW : COLOR_BTNFACE));
        pal_draw_frame(h, c, pal_getsyscolor(COLOR_BTNSHADOW));
        return 0;
    }
    // An owner-drawn button sends its drawing request to its parent, so the frame paints it here;
    // 1 reports the message as handled.
    case WM_DRAWITEM: {
        const auto* di = reinterpret_cast<const pal_drawitem*>(lp);
        if (di)
            drawbutton(di->item, di->rect, di->state);
        return 1;
    }
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: raise_field(h); return 0;
    default: return pal_defwindowproc(h, msg, wp, lp);
    }
}

}  // namespace

// The list class is registered before the popup is created, because popupproc creates the list
// while handling WM_CREATE. A repeated call keeps an existing popup.
void varw_dropcreate()
{
    pal_wndclass wc;
    wc.name = POPUP_CLASS;
    wc.proc = popupproc;
    wc.background = COLOR_WINDOW + 1;
    wc.cursor = "IDC_ARROW";
    pal_registerclass(wc);
    wc.name = LIST_CLASS;
    wc.proc = listproc;
    pal_registerclass(wc);
    wc.name = VARW_FIELD_CLASS;
    wc.proc = comboproc;
    pal_registerclass(wc);
    if (!popup || !pal_iswindow(popup))
        pal_createwindow(0, POPUP_CLASS, "", WS_POPUP | WS_BORDER | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 100, 100,
                         win_state.desk, 0);
}

// Returns 1 when the list is shown and 0 when it is refused. The checks come before the popup is
// moved or bound to the field, so a refusal leaves it as it was.
int varw_dropdown(pal_hwnd field)
{
    if (!popup || !pal_iswindow(popup))
        varw_dropcreate();
    if (!popup)
        return 0;
    // 1-3: nothing to list, or a state in which the list cannot be used.
    const int n = count();
    if (n <= 0) {
        pal_messagebeep(0);
        return 0;
    }
    if (win_modalstate == 1) {
        win_msgbox(0, "Zanto cannot display the Variables list while the Data Editor is in use.\n",
                   "Please exit the Data Editor and try again.");
        return 0;
    }
    // A busy interpreter does not block the list while con_morewaiting() holds.
    if (interp_state.busy && !con_morewaiting()) {
        win_msgbox(0, "Zanto is busy and unable to display the Variables list.\n",
                   "Please wait until the command or do-file has completed and try again.");
        return 0;
    }
    // 4: at most ten rows, or the field's designed height when larger.
    const int rh = rowheight();
    int h = std::min(n, 10) * rh;
    h = std::max(h, static_cast<int>(pal_getprop(field, "height")));
    // Cuts the height to whole rows and adds 2 for the one-pixel borders: with rows of 13 and a
    // designed height of 150, 11 rows give 143 + 2 = 145.
    h = h / rh * rh + 2;
    // 5: below the field, as wide as its client area; above it near the screen's bottom.
    const pal_rect fr = pal_getwindowrect(field);
    const int w = pal_getclientrect(field).right;
    int y = fr.bottom;
    if (y + h > pal_getsystemmetrics(SM_CYSCREEN))
        y = fr.top - h;
    pal_movewindow(popup, fr.left, y, w, h, true);
    // 6: the field's control and text field go with the list.
    pal_setwindowlong(popup, GWL_USERDATA, pal_getwindowlong(field, GWL_USERDATA));
    // Must be set before the popup is shown, since choose and the key forwarding read the text
    // field from here.
    pal_setprop(popup, "edit", pal_getprop(field, "edit"));
    pal_showwindow(popup, SW_SHOW);
    return 1;
}

int varw_closedropdown()
{
    // The open list starts tracking the pointer: once it leaves, the next
    // click outside closes it.
    if (count() <= 0 || !popup || !pal_iswindowvisible(popup) || !list)
        return 0;
    // Gives 1 when the message was posted, not when the list has closed.
    return pal_postmessage(list, WM_USER) ? 1 : 0;
}

// The handle is checked again with pal_iswindow, so callers get 0 for a window that no longer
// exists.
pal_hwnd varw_droppopup() { return popup && pal_iswindow(popup) ? popup : 0; }
pal_hwnd varw_droplist() { return list && pal_iswindow(list) ? list : 0; }
int varw_dropselected() { return info.selected; }
