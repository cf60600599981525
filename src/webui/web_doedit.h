// The Do-file Editor's part of the bridge (web_doedit.cpp): what the controls
// renderer does not show of its window.  Its text (a rich edit shown as a
// <textarea>), toolbar and status bar are pal controls and go through that
// renderer; its menu bar is sent here, and a menu opened or chosen on it
// comes back here.
#pragma once
#include <string>

#include "page_messages.h"

// Sends the editor's menu bar and tab width when they changed (always when
// whole); a message with w 0 when the editor has closed.
void web_doedit_flush(void (*send)(const std::string& msg), bool whole);
// A menu opened or chosen on the editor's menu bar: true when it was the
// editor's (then it has been applied).
bool web_doedit_menu(const page_msg& m);
