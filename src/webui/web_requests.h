// The view of the page: the modal requests pal hands to a view (message
// boxes, popup menus, the colour and font dialogs) shown on the page until it
// answers them, the menu bar, addresses opened in a new tab, and the
// clipboard's text given to the browser.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "page_messages.h"
#include "zanto/pal/pal.h"

// Becomes pal's view (pal_setview).
void web_requests_install();
void web_requests_uninstall();
// The open requests as the page shows them: {"t":"requests","list":[...]}.
std::string web_requests_message();
// The frame's menu bar: {"t":"menubar","w":frame,"items":[...]}.
std::string web_menubar_message();
// A menu as items: text, command id, state flags, submenu items.
nlohmann::json web_menuitems(pal_hmenu menu);
// A popup of window w's menu bar opened on the page: false when sub is not
// in the bar (nothing is done); else opened (when given) is told where it
// hangs (its position in the menu holding it; top: that menu is the bar),
// then the window is asked for its states as opening it there does
// (WM_INITMENU first for an item of the bar, then WM_INITMENUPOPUP).
bool web_menu_open(pal_hwnd w, pal_hmenu sub, const std::function<void(int pos, bool top)>& opened = {});
// Page input: an answer to a request, a menu opened or chosen, a paste.
bool web_requests_apply(const page_msg& m);
// Addresses the program asked the page to open since the last call.
std::vector<std::string> web_requests_takeurls();
// The clipboard's contents when it changed since the last call
// ({"t":"clip",...}); "" when it did not.
std::string web_clipboard_message(bool whole);
