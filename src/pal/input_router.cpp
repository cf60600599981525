// Where the person's input goes.  One routine decides it for every view and
// every test: the page's bridge and pal_user_focuskey only translate their
// input into a pal_key and hand it here when its turn comes, so that what
// the tests drive is the path the page takes.
#include "pal_internal.h"

void pal_setkeyfallback(pal_hwnd (*fallback)()) { pal_st.keyfallback = fallback; }

bool pal_menutakeskeys() { return pal_popupopen() || pal_menuowner() != 0; }

pal_route pal_routeinput(pal_hwnd typedinto)
{
    // A popup menu the program tracks is modal: it comes first.
    if (pal_popupopen())
        return {pal_inputplace::popup, 0};
    if (pal_menuowner())
        return {pal_inputplace::menu, 0};
    // Typing into a window gives it the focus first, as a click into it would.
    if (typedinto && pal_iswindow(typedinto)) {
        if (pal_getfocus() != typedinto)
            pal_setfocus(typedinto);
        return {pal_inputplace::typedinto, typedinto};
    }
    if (const pal_hwnd f = pal_getfocus())
        return {pal_inputplace::focus, f};
    if (const pal_hwnd a = pal_getactivewindow())
        return {pal_inputplace::focus, a};
    if (pal_st.keyfallback)
        if (const pal_hwnd h = pal_st.keyfallback(); h && pal_iswindow(h))
            return {pal_inputplace::fallback, h};
    return {};
}

pal_route pal_routekey(const pal_key& key, pal_hwnd typedinto)
{
    const pal_route r = pal_routeinput(typedinto);
    // A menu takes keys, not text; its letters are plain ones.
    const unsigned menuch = key.ch < 0x80 ? key.ch : 0;
    switch (r.place) {
    case pal_inputplace::none: break;
    case pal_inputplace::popup:
        if (key.text.empty())
            pal_popupkey(key.vk, key.alt, menuch);
        break;
    case pal_inputplace::menu:
        if (key.text.empty())
            pal_menukey(key.vk, key.alt, menuch);
        break;
    case pal_inputplace::typedinto:
    case pal_inputplace::focus:
    case pal_inputplace::fallback:
        if (!key.text.empty())
            pal_user_type(r.window, key.text);
        else
            pal_user_keychar(r.window, key.vk, key.shift, key.ctrl, key.alt, key.ch);
        break;
    }
    return r;
}
