// What the Review and Variables windows share: their default list font and
// the font chooser, the placement a move or a size stores, the window class,
// and the keys, characters and pastes that go on to the Command window or
// the main window.
#pragma once
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_dialogs.h"

// The list font before the user chooses one.
pal_logfont side_default_font();
// The font chooser over font; true (font chosen, set true) unless cancelled.
bool side_choosefont(pal_hwnd owner, pal_logfont& font, bool& set);
// The frame's place (unless size_only) and size in its placement slot.
void side_storeplacement(int slot, pal_hwnd frame, bool size_only);
// The window class of a frame or pane of these windows.
pal_wndclass side_windowclass(const char* name, pal_wndproc proc);
// A key to the Command window's field, which takes the focus (0 without one).
pal_lresult side_tocommand(unsigned msg, pal_wparam wp, pal_lparam lp);
// WM_KEYDOWN of a frame: the recall keys (Page Up, Page Down, Ctrl+R) go to
// the Command window, the others to the default procedure.
pal_lresult side_keydown(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp);
// WM_PASTE: into the Command window, shown and focused.
void side_paste();
// The system keys of a frame go to the main window.
pal_lresult side_syskey(unsigned msg, pal_wparam wp, pal_lparam lp);
