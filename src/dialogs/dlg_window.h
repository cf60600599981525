// What the dialog windows share with the control classes and the u-actions.
#pragma once
#include <initializer_list>
#include <string>

#include "zanto/dialogs.h"

// Control identifiers: the tab control and the small Help and Reset buttons,
// OK, Cancel, Submit, and the controls of a page from 100 in member order.
inline constexpr int DLGW_ID_TAB = 96, DLGW_ID_OK = 97, DLGW_ID_CANCEL = 98, DLGW_ID_SUBMIT = 99,
                     DLGW_ID_FIRSTCONTROL = 100;
// Layout: the standard button row, the inset of the pages with tabs, and the
// position word meaning "where the last dialog was".
inline constexpr int DLGW_BUTTONROW = 30, DLGW_TABINSET = 8, DLGW_LASTPOS = 40000;

// The dialog window of a built dialog object (null on failure), with its
// PREINIT and POSTINIT scripts run around it.
pal_hwnd dlg_openwindow(cls_h dialog);
// The u-action of a standard button: kind 1 OK, 2 Cancel, 3 Submit; 0 or a status.
int dlg_uaction(cls_h dialog, int kind);
// The last dialog position, in the desk's client area.
pal_point& dlgw_lastpos();
// Fills dlg_hooks.create_window and destroy_window, and the main window's
// hooks that load and delete the button bitmaps.
void dlgw_install();
// The Help and Reset bitmaps, loaded at start-up and deleted at exit.
void dlg_loadbitmaps();
void dlg_freebitmaps();
// Gives a control's window the default GUI font, redrawn.
void dlg_setguifont(pal_hwnd h);

// The end of a control's creation: its windows take the "disabled" and
// "hidden" members (1 disables or hides them), and a member that is not 1
// is set to 0.
void dlg_applycreatedstate(cls_h control, std::initializer_list<pal_hwnd> windows);

// Edit fields: the creating routine and the change handler.
bool dlg_edit_create(pal_hwnd page, cls_h control, int id);
void dlg_edit_changed(const ctl_info& info);

// The control classes' native methods and the dialog objects' member programs.
void dlgc_install();
cls_native_routine dlg_method(const char* name);
// The text a control's default stands for ("c(name)", "global name", ...).
std::string dlg_textdefault(const std::string& text);

// Spinners: the creating routine, the change handler and the methods.
bool dlg_spinner_create(pal_hwnd page, cls_h control, int id);
void dlg_spinner_changed(const ctl_info& info);
void dlg_spinner_install();
