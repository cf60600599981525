// The Data Editor's part of the bridge (web_dedit.cpp): its windows' state
// for the page, and the page's clicks into its grid and on its buttons.
#pragma once
#include <string>

#include "page_messages.h"

// Sends the editor's state when it changed (always when whole); a message
// with w 0 when the editor has closed.
void web_dedit_flush(void (*send)(const std::string& msg), bool whole);
// A mouse message for the grid (pixels: col x, row y); false when it is not
// the open editor's grid.
bool web_dedit_mouse(const page_msg& m);
// A click on one of the editor's buttons; false when m.w is not one.
bool web_dedit_button(const page_msg& m);
