// What the button-like, static and list control classes share: member and
// window-handle access, the creation steps after a window exists, the part
// of every subclass procedure that all focusable controls share, and the
// class entry points that the dialog window calls.
#pragma once
#include <cstdint>
#include <string>

#include "zanto/dialogs/dialogs.h"
#include "zanto/pal/pal.h"

// ---- Members ------------------------------------------------------------------------------
// A window handle kept in a blob member ("cwnd", "cwnd2") is read and stored
// with dlg_ctlwindow and dlg_setctlwindow (dlg_window.h).
// A double member, missing when there is none.
double dlgc_dbl(cls_h obj, const char* member);
// A string member, null when there is none or it is no string.
const char* dlgc_str(cls_h obj, const char* member);
// The `pos` blob: false when there is none or it holds no four numbers.
bool dlgc_readpos(cls_h obj, std::int32_t pos[4]);
void dlgc_writepos(cls_h obj, const std::int32_t pos[4]);
// The `pos` blob with the class's default height (and width, when given)
// in place of the word 40000, written back; false without `pos`.
bool dlgc_sizedpos(cls_h obj, std::int32_t pos[4], int height, int width = 0);

// ---- Methods ------------------------------------------------------------------------------
// A method's diagnostic (under `set debug`) and its code.
int dlgc_fail(const std::string& text, int rc);
// The next token of the method's line without a leading double quote.
std::string dlgc_nextarg();
// The current object's window member, 0 when none.
pal_hwnd dlgc_curwindow(const char* member);
// The shared enable/disable/show/hide/setposition methods.
int dlgc_enable();
int dlgc_disable();
int dlgc_show();
int dlgc_hide();
// setposition's argument reading for classes that place their windows
// themselves: the `pos` blob updated, its messages "<who> pos key not found"
// and "<who> pos not found" (111); 0 with pos set.
int dlgc_parseposition(const char* who, std::int32_t pos[4]);
// setlabel of the classes whose window shows the label: `label` := the
// argument, and the window's text when there is a window; without `label`
// "<who> label not found", 111.
int dlgc_setlabel(const char* who);
// The first step of every setlabel: `label` := the argument, which text
// receives; 0, or 111 with "<who> label not found".
int dlgc_takelabel(const char* who, std::string& text);
// A class's native-method table is a dlg_native array read with
// dlg_findnative (dlg_window.h).

// ---- Windows ------------------------------------------------------------------------------
// The link record of a control window: dlg_infoof (dlg_window.h).
// Creation steps after the window exists: the handle stored in `member`, the
// control object in the user data, the class's procedure in place with the
// replaced one in the property "wndproc".  False (the window destroyed) when
// the handle cannot be stored.
bool dlgc_attach(pal_hwnd h, cls_h control, const char* member, pal_wndproc proc);
// Passes a message on to the procedure saved in the window's "wndproc".
pal_lresult dlgc_pass(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp);
// The behaviour every focusable control's procedure shares: focus memory,
// the inactive caption at focus loss, raising the dialog on a click, Tab,
// Enter and Esc, and (syskeys) system keys forwarded to the main window.
// True when the message was consumed.
bool dlgc_shared(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp, bool syskeys);
// A procedure of nothing but the shared behaviour, with and without
// system-key forwarding.
pal_lresult dlgc_sharedproc(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp);
pal_lresult dlgc_sharedproc_keys(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp);
// An event member run with handle_message: a text, or no member at all (an
// empty action); nothing when the member holds another type.
bool dlgc_runevent(const ctl_info& info, const char* member);
// The width of a label in the dialog font.
int dlgc_textwidth(pal_hwnd h, const std::string& text);

// ---- The classes ---------------------------------------------------------------------------
// The creating routine of the control's kind (dlg_kinds.def): false when the
// object is no control or creation failed.
bool dlgc_create(pal_hwnd page, cls_h control, int id);
// A change of a field's text by the user (EN_CHANGE), routed to its kind.
void dlgc_changed(const ctl_info& info);
// Any other notification (WM_COMMAND high word) of a control's windows,
// routed to its kind.
void dlgc_notify(const ctl_info& info, unsigned code);
// An owner-drawn item of the page (the colour swatch).
void dlgc_drawitem(const ctl_info& info, const void* drawitem);
// Registers the native-method tables of every kind.
void dlgc_install_controls();

bool dlg_button_create(pal_hwnd page, cls_h control, int id);
bool dlg_checkbox_create(pal_hwnd page, cls_h control, int id);
bool dlg_radio_create(pal_hwnd page, cls_h control, int id);
bool dlg_color_create(pal_hwnd page, cls_h control, int id);
bool dlg_text_create(pal_hwnd page, cls_h control, int id);
bool dlg_frame_create(pal_hwnd page, cls_h control, int id);
bool dlg_groupbox_create(pal_hwnd page, cls_h control, int id);
bool dlg_listbox_create(pal_hwnd page, cls_h control, int id);
bool dlg_combobox_create(pal_hwnd page, cls_h control, int id);

void dlg_button_clicked(const ctl_info& info);
void dlg_checkbox_clicked(const ctl_info& info);
void dlg_color_clicked(const ctl_info& info);
void dlg_color_paint(const ctl_info& info, pal_hwnd canvas, const pal_rect& rect, bool pressed);
void dlg_listbox_selchange(const ctl_info& info);
void dlg_listbox_dblclick(const ctl_info& info);
void dlg_combobox_selchange(const ctl_info& info);
int combobox_setvalue(const ctl_info& info, bool edited);

void dlg_button_install();
void dlg_checkbox_install();
void dlg_radio_install();
void dlg_color_install();
void dlg_static_install();
void dlg_listbox_install();
void dlg_combobox_install();

// A colour text: three integers 0 to 255 separated by blanks, read from
// its first 11 characters; false when it is none.
bool dlg_parsecolour(const std::string& text, int rgb[3]);
// The sixteen custom colours every colour chooser of the dialogs starts
// from and leaves its choices in (0x00BBGGRR).
extern std::uint32_t dlg_customcolours[16];
