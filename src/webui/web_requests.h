// The view of the page: the modal requests pal hands to a view (message
// boxes, popup menus, the colour and font dialogs) shown on the page until it
// answers them, the menu bar, addresses opened in a new tab, and the
// clipboard's text given to the browser.
#pragma once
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
// Page input: an answer to a request, a menu opened or chosen, a paste.
bool web_requests_apply(const page_msg& m);
// Addresses the program asked the page to open since the last call.
std::vector<std::string> web_requests_takeurls();
// The clipboard's contents when it changed since the last call
// ({"t":"clip",...}); "" when it did not.
std::string web_clipboard_message(bool whole);
