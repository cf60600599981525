// The view's side: a user's action turned into the messages it produces.
// Keys and button clicks are posted as the real input messages, so that they
// pass through the program's message routing (accelerator tables, dialog
// keys) when it next pumps; the other actions are posted as one private
// message that sends their messages when it is dispatched.
#include "pal_internal.h"

void pal_postaction(pal_hwnd hwnd, std::function<void()> action)
{
    const std::intptr_t key = pal_st.next_action++;
    pal_st.actions[key] = std::move(action);
    pal_postmessage(hwnd, PAL_WM_ACTION, 0, key);
}

void pal_user_char(pal_hwnd hwnd, unsigned ch) { pal_postmessage(hwnd, WM_CHAR, ch & 0xFF, 1); }

void pal_user_type(pal_hwnd hwnd, const std::string& text)
{
    for (unsigned char c : text)
        pal_user_char(hwnd, c);
}

namespace {

// A key as the window system reports it: Alt makes it a system key (a
// letter or digit with it makes its character as a system character, which
// opens the menu it underlines); else the modifiers down, the key down, its
// character ch (0: none), the key and the modifiers up.
void post_key(pal_hwnd hwnd, unsigned vk, bool shift, bool ctrl, bool alt, unsigned ch)
{
    if (alt) {
        pal_postmessage(hwnd, WM_SYSKEYDOWN, VK_MENU, 1);
        if (shift)
            pal_postmessage(hwnd, WM_KEYDOWN, VK_SHIFT, 1);
        pal_postmessage(hwnd, WM_SYSKEYDOWN, vk, 1);
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
            pal_postmessage(hwnd, WM_SYSCHAR, vk >= 'A' && !shift ? vk + 32 : vk, 1);
        pal_postmessage(hwnd, WM_SYSKEYUP, vk, 1);
        if (shift)
            pal_postmessage(hwnd, WM_KEYUP, VK_SHIFT, 1);
        pal_postmessage(hwnd, WM_KEYUP, VK_MENU, 1);
        return;
    }
    if (ctrl)
        pal_postmessage(hwnd, WM_KEYDOWN, VK_CONTROL, 1);
    if (shift)
        pal_postmessage(hwnd, WM_KEYDOWN, VK_SHIFT, 1);
    pal_postmessage(hwnd, WM_KEYDOWN, vk, 1);
    if (ch != 0)
        pal_postmessage(hwnd, WM_CHAR, ch & 0xFF, 1);
    pal_postmessage(hwnd, WM_KEYUP, vk, 1);
    if (shift)
        pal_postmessage(hwnd, WM_KEYUP, VK_SHIFT, 1);
    if (ctrl)
        pal_postmessage(hwnd, WM_KEYUP, VK_CONTROL, 1);
}

}  // namespace

unsigned pal_keychar(unsigned vk, bool ctrl)
{
    const bool makes = !ctrl && (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB || vk == VK_BACK);
    return makes ? vk : 0;
}

void pal_user_key(pal_hwnd hwnd, unsigned vk, bool shift, bool ctrl, bool alt)
{
    post_key(hwnd, vk, shift, ctrl, alt, pal_keychar(vk, ctrl));
}

void pal_user_keychar(pal_hwnd hwnd, unsigned vk, bool shift, bool ctrl, bool alt, unsigned ch)
{
    if (vk == 0) {
        // A character without a key (an input method's).
        if (ch != 0)
            pal_user_char(hwnd, ch);
        return;
    }
    post_key(hwnd, vk, shift, ctrl, alt, ch);
}

void pal_user_focuskey(unsigned vk, bool shift, bool ctrl, bool alt, unsigned ch)
{
    pal_postinput([=] { pal_routekey(pal_key{vk, shift, ctrl, alt, ch, {}}); });
}

bool pal_user_click(pal_hwnd button)
{
    if (!pal_iswindow(button) || !pal_iswindowenabled(button))
        return false;
    pal_postmessage(button, WM_LBUTTONDOWN, MK_LBUTTON, pal_makelparam(1, 1));
    pal_postmessage(button, WM_LBUTTONUP, 0, pal_makelparam(1, 1));
    return true;
}

bool pal_user_dblclick(pal_hwnd button)
{
    if (!pal_user_click(button))
        return false;
    pal_postmessage(button, WM_LBUTTONDBLCLK, MK_LBUTTON, pal_makelparam(1, 1));
    pal_postmessage(button, WM_LBUTTONUP, 0, pal_makelparam(1, 1));
    return true;
}

bool pal_user_clickid(pal_hwnd parent, int id) { return pal_user_click(pal_getdlgitem(parent, id)); }

namespace {

// Posts an action for a window that exists.
bool post(pal_hwnd hwnd, std::function<void()> action)
{
    if (!pal_iswindow(hwnd))
        return false;
    pal_postaction(hwnd, std::move(action));
    return true;
}

}  // namespace

bool pal_user_listselect(pal_hwnd list, int index, bool dblclick)
{
    return post(list, [=] { pal_now_listselect(list, index, dblclick); });
}

bool pal_user_comboselect(pal_hwnd combo, int index)
{
    return post(combo, [=] { pal_now_comboselect(combo, index); });
}

bool pal_user_tabselect(pal_hwnd tab, int index)
{
    return post(tab, [=] { pal_now_tabselect(tab, index); });
}

bool pal_user_updown(pal_hwnd updown, int delta)
{
    return post(updown, [=] { pal_now_updown(updown, delta); });
}

bool pal_user_lvselect(pal_hwnd listview, int index, bool dblclick)
{
    return post(listview, [=] { pal_now_lvselect(listview, index, dblclick); });
}

bool pal_user_toolbar(pal_hwnd toolbar, int command)
{
    return post(toolbar, [=] { pal_now_toolbar(toolbar, command); });
}

bool pal_user_menu(pal_hwnd hwnd, int command)
{
    return post(hwnd, [=] { pal_now_menu(hwnd, command); });
}

namespace {

// A text with every line end as "\n".
std::string plain_breaks(const std::string& s)
{
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            r += '\n';
        } else {
            r += s[i];
        }
    }
    return r;
}

}  // namespace

void pal_user_settext(pal_hwnd edit, const std::string& text, long selstart, long selend)
{
    pal_postaction(edit, [edit, text, selstart, selend] {
        // Replaced as typing would: the limit applies and the modify flag is
        // set.  The same text again only moves the selection (a click or an
        // arrow key in the view's field), as typing nothing changes nothing.
        if (plain_breaks(pal_getwindowtext(edit)) != plain_breaks(text)) {
            pal_sendmessage(edit, EM_SETSEL, 0, -1);
            pal_sendmessage(edit, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(text.c_str()));
        }
        pal_sendmessage(edit, EM_SETSEL, static_cast<pal_wparam>(selstart), selend);
    });
}

void pal_user_setsel(pal_hwnd edit, const std::string& text, long selstart, long selend)
{
    pal_postaction(edit, [edit, text, selstart, selend] {
        if (plain_breaks(pal_getwindowtext(edit)) == plain_breaks(text))
            pal_sendmessage(edit, EM_SETSEL, static_cast<pal_wparam>(selstart), selend);
    });
}

void pal_user_moveresize(pal_hwnd hwnd, const pal_rect& rect, bool sizing, unsigned edge)
{
    pal_postaction(hwnd, [hwnd, rect, sizing, edge] {
        pal_rect r = rect;
        // The window may correct the rectangle it is offered.
        if (sizing)
            pal_sendmessage(hwnd, WM_SIZING, edge, reinterpret_cast<pal_lparam>(&r));
        pal_setwindowpos(hwnd, HWND_TOP, r.left, r.top, r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    });
}
