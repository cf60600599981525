// What the dialog windows share with the control classes and the u-actions.
#pragma once
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

#include "zanto/dialogs/dialogs.h"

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
// The window of a built dialog object: 0 when it exists, -1 when no dialog
// can be shown here (console and batch runs), another value when it failed.
int dlgw_createwindow(cls_h dialog);
// Destroys the window of a dialog object (`discard`).
void dlgw_destroywindow(cls_h dialog, pal_hwnd window);
// Fills the main window's hooks that load and delete the button bitmaps.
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

// Field-with-button controls (`d_browse`, `d_exp`): the creating routine, the
// field's change handler, the button's click handler, the chosen path of a
// browse control (0 or 111), the expression field as the variable target,
// and the methods.
bool dlg_fieldbutton_create(pal_hwnd page, cls_h control, int id);
void dlg_fieldbutton_changed(const ctl_info& info);
void dlg_fieldbutton_clicked(const ctl_info& info);
int dlg_browse_setpath(cls_h control, const char* path);
void dlg_exptarget(pal_hwnd field, cls_h control);
void dlg_fieldbutton_install();

// The expression builder of a `d_exp` control: true when it ran (after OK
// and Cancel alike), false when it could not open.
bool exp_dialog(const ctl_info& info);

// The variable-list control `d_varlist`: the creating routine, the field as
// the variable target, and the methods.
bool dlg_varlist_create(pal_hwnd page, cls_h control, int id);
void ctl_setvartarget(pal_hwnd field);
void dlg_varlist_install();

// ---- What the control classes share -------------------------------------------------------------
// The window a control keeps in a member ("cwnd", "cwnd2"); 0 when none.
pal_hwnd dlg_ctlwindow(cls_h control, const char* member);
// Keeps a window in a member (made when missing); 0 or the class system's code.
int dlg_setctlwindow(cls_h control, const char* member, pal_hwnd h);
// The link record of a control's window.
ctl_info dlg_infoof(pal_hwnd window);
// Runs an event member of a control when it is a text or missing (an
// absent member is an empty action); true when the action ran.
bool dlg_runevent(const ctl_info& info, const char* member, const char* label);
// Keeps a text field's selection in the control's iStart and iEnd (those
// present), so that insert works where the user left the caret.
void dlg_savesel(pal_hwnd field, cls_h control);
// The keys of every focusable control: Tab moves the focus, the Tab
// character goes nowhere, Enter and Escape press the dialog's buttons.
// True when the message was consumed.
bool dlg_ctlkeys(pal_hwnd window, unsigned msg, pal_wparam wp);
// `enable`, `disable`, `show` and `hide`: the shared member update, then
// the change applied to the control's windows named by members, in order;
// when the first is missing nothing more happens.  0 or the update's code.
enum class dlg_state { enable, disable, show, hide };
int dlg_changestate(dlg_state what, std::initializer_list<const char*> windows);

// A text method (`setvalue`, `append`, ...; the routines of
// ctl_setvaluetext and its kin) on a control's field; 111 (with "<who>
// value not found" under `set debug`) when the control has no value.
int dlg_textmethod(int (*routine)(pal_hwnd, int), pal_hwnd field, int max, const char* who);
// The new position of a `setposition` method: the current control's `pos`
// changed by the arguments (height forced when fixedheight is not 0) and
// stored.  0, 111 ("<who> pos key not found", "<who> pos not found"), or
// the arguments' code.
int dlg_newpos(const char* who, dlg_pos& pos, int fixedheight = 0);

// A class's native methods by name.
struct dlg_native {
    const char* name;
    cls_native_routine routine;
};
template <std::size_t N>
cls_native_routine dlg_findnative(const dlg_native (&table)[N], const char* name)
{
    for (const dlg_native& m : table)
        if (name && std::strcmp(m.name, name) == 0)
            return m.routine;
    return nullptr;
}
