// The dialog run time without windows: the link record between a control's
// window and its class-system objects, the event actions that controls fire,
// the shared text, list and position routines of the control classes, member
// access of the dialog objects, and the PROGRAM interpreter that turns the
// controls' values into a command line.  See src/dialogs/README.md.
//
// A dialog is a tree of class-system objects: a `d_resource` instance (the
// dialog: its PROGRAMs, SCRIPTs, buttons and pages), one `d_dialog` member per
// tab page, and one control instance per control on a page.  A PROGRAM or
// SCRIPT is an array member of the resource object whose elements are the
// block's lines.
#pragma once
#include <cstdint>
#include <string>

#include "zanto/classes/classes.h"
#include "zanto/pal/pal.h"

// Control type codes by the exact class name of the instance (0: not a control).
enum : int {
    DLG_NOTCONTROL = 0,
    DLG_CHECKBOX = 1,
    DLG_BUTTON = 2,
    DLG_TEXT = 3,
    DLG_RADIO = 4,
    DLG_GROUPBOX = 5,
    DLG_EDIT = 6,
    DLG_LISTBOX = 7,
    DLG_COMBOBOX = 8,
    DLG_COLOR = 9,
    DLG_VARLIST = 10,
    DLG_SPINNER = 11,
    DLG_BROWSE = 12,
    DLG_EXP = 13,
    DLG_FRAME = 14,
    DLG_BOOLEAN = 15,
    DLG_STRING = 16,
};

// The size of every command buffer of the PROGRAM interpreter.
inline constexpr int DLG_CMDLEN = 5000;

// Services of layers above the dialog library, filled at start-up
// (src/app/hooks.cpp).  An empty entry gives the safe answer noted.
struct dlg_hooks_t {
    // Shows a help topic in the main Viewer (`view` actions); 0 when shown.
    // Empty: the action fails.
    int (*help)(const char* topic) = nullptr;
    // Filled by no library: a test stands in here for the dialog system's own
    // window routines (dlgw_createwindow, dlgw_destroywindow), which are
    // called when the entry is empty.  Creates the window of a built dialog
    // object (sets its `hwnd` member): 0 when it exists, -1 when no dialog
    // can be shown here, another value when it failed.
    int (*create_window)(cls_h dialog) = nullptr;
    // Destroys the window of a dialog object (`discard`).
    void (*destroy_window)(cls_h dialog, pal_hwnd window) = nullptr;
};
extern dlg_hooks_t dlg_hooks;

// Active PROGRAM runs started by `program` actions and `put /program`, and
// active SCRIPT actions; a new one is refused while it exceeds 10.
extern int dlgprog_nest;
// Set by the text routines before they change a control's window text, so
// that the edit control's next change notification is ignored once.
extern bool dlg_changefromprogram;

// ---- The link record ----------------------------------------------------------------------
struct ctl_info {
    cls_h cck = CLS_NULL;  // control object
    cls_h dck = CLS_NULL;  // page (d_dialog) object
    cls_h rck = CLS_NULL;  // resource (the dialog) object
    pal_hwnd hc = 0;       // control window
    pal_hwnd hp = 0;       // page window (parent of hc)
    pal_hwnd hr = 0;       // resource window (parent of hp)
    int type = 0;          // control type code
    int id = 0;            // dialog-control id of hc
};

// Completes the record from what it holds; the control object handle.  When
// an object or window stays unresolved and quiet is false, a stop box says so.
cls_h ctrlinfo(ctl_info& info, bool quiet);

// ---- Event actions -------------------------------------------------------------------------
// Runs an action text for the control or dialog of info; true when it ran.
bool handle_message(const ctl_info& info, const char* text);
// handle_message with the guard against actions that re-enter their own
// control more than once; label names the calling event for the diagnostic.
bool dlg_msgguard(const ctl_info& info, const char* text, const char* label);

// ---- Text routines on the current control --------------------------------------------------
// The new text is the next token of the current line; window may be 0.  0,
// 111 without a `value` member, 4010 when `value` is not text, 909.
int ctl_setvaluetext(pal_hwnd window, int max);
int ctl_appendtext(pal_hwnd window, int max);
int ctl_prependtext(pal_hwnd window, int max);
int ctl_inserttext(pal_hwnd window, int max);
int ctl_smartinserttext(pal_hwnd window, int max);

// ---- Lists behind list controls ------------------------------------------------------------
void ctl_contents2value(const ctl_info& info, std::string& text);
int ctl_value2contents(const ctl_info& info, std::string& text);
// 1 on failure (out untouched), 0 with out set.
int index2value(const ctl_info& info, int index, std::string& out, bool shown);
std::string ctl_longestitem(pal_hwnd window);

// ---- Positions -------------------------------------------------------------------------------
struct dlg_pos {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};
pal_rect ctl_getrect(pal_hwnd window);
pal_point ctl_textextent(pal_hwnd window, const std::string& text);
// Reads x y [w h] from the current line ("." keeps a value): 0, 198 or the
// end-of-command status.
int ctl_parsepos(dlg_pos& pos);
void ctl_move(pal_hwnd window, int x, int y, int w, int h);
int ctl_setposition();

// ---- Keyboard and focus ----------------------------------------------------------------------
void dlg_ncdeactivate(pal_hwnd window, pal_hwnd newfocus);
// Enter (OK; with Shift, Submit) and Esc (Cancel): true when handled.
bool dlg_enteresc(pal_hwnd control, pal_hwnd dialogwindow, int key);
int dlg_raiseowner(pal_hwnd window);
void dlg_rememberfocus(pal_hwnd window);
void dlg_editmenu(pal_hwnd field, pal_hmenu menu);

// The number a control's default-value text stands for: "c(name)", "r(name)",
// "e(name)" or "s(name)", "global name", "literal n" or a plain number;
// missing when it names nothing usable.  indication receives the name or the
// text read, empty when there was none.
double dlg_valuespec(const char* text, std::string& indication);

// ---- Member access ---------------------------------------------------------------------------
double dlg_memberdbl(cls_h obj, const char* name);
const void* dlg_memberblob(cls_h obj, const char* name);
double dlg_curdbl(const char* name);
const char* dlg_curstr(const char* name);
const void* dlg_curblob(const char* name);
bool dlg_isdialog(cls_h obj);
int dlg_ctltype(cls_h obj);
// The control's `error`, else its `label`, else ""; tabtitle receives the
// page's `tabtitle` when the name is dotted, else "".
std::string dlg_errlabel(cls_h dialog, const char* name, std::string& tabtitle);
int dlg_setmemberstr(cls_h obj, const char* name, const char* text);
int dlg_setmemberdbl(cls_h obj, const char* name, double value);
int dlg_newmember(cls_h obj, const char* name, const char* classname, cls_h* out);

int disable_curcontrol();
int enable_curcontrol();
int hide_curcontrol();
int show_curcontrol();

// The `program` action: the program name is the next token of the action.
bool dlg_runprogram(const ctl_info& info);
// `put /program`: runs a PROGRAM of the dialog into out.
int dlg_subprogram(cls_h dialog, const char* name, std::string& out, std::string& blamed);

void dlg_focus(pal_hwnd window);
bool dlg_tabkey(pal_hwnd window, int key);
void dlg_checkbutton(const ctl_info& info, int state);
using dlg_brush = std::uintptr_t;
dlg_brush dlg_tabbrush(pal_hwnd dialog, pal_hwnd control, dlg_brush brush);

// ---- Opening dialogs -------------------------------------------------------------------------
// Opens a dialog by name for the menus and the Viewer ("predict": the predict
// dialog of the last estimates); messages go to message boxes.  0 or a code.
int dlg_invoke(const char* name);
// The box "Unable to invoke %s dialog" for a code dlg_invoke has not reported.
void dlg_invokeerror(int rc, const char* name);
// Opens a built-in dialog by its command word (about_dlg, do_dlg, search_dlg,
// log_dlg, save_dlg, use_dlg: the main window's menu command; odbcload_dlg,
// labeldefine_dlg: the modal ODBC load dialog and value-label editor).  0,
// the modal dialog's non-zero result after its message, or 1 when the word
// is none of the eight.
int dlg_builtin(const char* word);
// Shows the dialog object of that instance name, creating its window when it
// has none and keeping a backup copy ("_dlg__N", named in `CLSBCK`).  111
// when there is no such object.
int dlg_show(const char* iname);
// Deep copy of a class instance: a new global `name` (target null) or a new
// member `name` of target; declared doubles and strings and the instance
// members are copied.  The null handle on failure; properties are shared.
cls_h dlg_copyinst(cls_h obj, cls_h target, const char* name);
// The first free backup name "_dlg__N", N from 0 to 100000; false when none.
bool dlg_freebackname(std::string& out);

// ---- The PROGRAM interpreter -----------------------------------------------------------------
// Runs a PROGRAM (an array of lines) of a dialog object into out (at most
// size - 1 characters, size at most DLG_CMDLEN); 0 or the failure status,
// blamed receives the control held responsible.
int dlgprog_run(std::string& out, int size, cls_h program, cls_h dialog, std::string& blamed);
