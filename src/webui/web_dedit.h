// The Data Editor's part of the bridge (web_dedit.cpp): what the controls
// renderer cannot show of its windows.  Its buttons and cell box are pal
// controls and go through that renderer; its grid's input arrives as the
// bridge's pixel mouse, key, character and scroll messages.
#pragma once
#include <string>

#include "zanto/pal/pal.h"

// Sends the editor's state when it changed (always when whole); a message
// with w 0 when the editor has closed.
void web_dedit_flush(void (*send)(const std::string& msg), bool whole);
// Whether h is an open Data Editor's grid (the page draws it apart).
bool web_dedit_isgrid(pal_hwnd h);
