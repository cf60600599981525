// The page's one renderer of pal controls: every control under a window
// (dialogs, property sheets, the Review list, tool and status bars, owner-
// drawn panes) described as plain state for absolutely positioned HTML, and
// the page's input on a control turned into the pal_user_* actions a user's
// click, choice or typing makes.  The rules stay in the window code.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "page_messages.h"
#include "zanto/pal/pal.h"

// The edit control's property holding the number of the page's last text or
// caret the program applied to it (sent with the control's state as "q").
inline constexpr const char* EDIT_PAGESEQ = "web.pageseq";

// A colour 0x00RRGGBB as CSS writes it ("#rrggbb").
std::string web_colour(std::uint32_t rgb);

// Windows the page draws itself and the renderer leaves out (the text panes
// and the Command line).
using web_skipfn = bool (*)(pal_hwnd);

// The visible controls under root, positions in root's client coordinates,
// parents before their children.
nlohmann::json web_controls(pal_hwnd root, web_skipfn skip);
// One control's state (class, text, rectangle, flags and what its kind
// holds: checks, items, selection, parts, buttons, a drawing list).
nlohmann::json web_control(pal_hwnd h, pal_point origin);
// Applies page input on a control (page_kind::ctl); false when the control
// may not take it.
bool web_controlinput(const page_msg& m);
