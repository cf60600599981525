// pal dialogs and modal requests.
//
// Dialogs are windows of class "#32770" built from a template of controls
// (in dialog units) and run modally (pal_dialogbox, with a nested message
// loop over pal_pump) or modelessly (pal_createdialog).  Views draw them and
// click their controls like any other window.
//
// Modal requests are what the system itself would draw: message boxes, the
// common dialogs (open, save, print, font, colour, folder) and popup menus.
// pal hands each to the view, waits in a nested loop until the view answers,
// and keeps a transcript of every request and its answer.  Find and replace
// are modeless dialogs that notify their owner with the registered message
// "commdlg_FindReplace".
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"

// ---- Dialog templates -----------------------------------------------------------------
struct pal_dlgitem {
    std::string cls;  // control class, e.g. PAL_BUTTON
    std::string text;
    int id = 0;
    int x = 0, y = 0, w = 0, h = 0;  // dialog units
    unsigned style = 0;              // WS_CHILD | WS_VISIBLE are added
    unsigned exstyle = 0;
};
struct pal_dlgtemplate {
    std::string name;  // resource name, e.g. "EXITSAVEDLG"
    std::string title;
    int x = 0, y = 0, w = 0, h = 0;  // dialog units
    unsigned style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    std::string font = "MS Sans Serif";
    int fontsize = 8;
    std::vector<pal_dlgitem> items;
};
// A dialog procedure returns non-zero when it handled the message.
using pal_dlgproc = pal_lresult (*)(pal_hwnd, unsigned, pal_wparam, pal_lparam);

inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
inline constexpr int DWL_MSGRESULT = 0;  // the dialog's result of WM_NOTIFY (pal_setwindowlong index 0)
// Runs a modal dialog: the owner is disabled, WM_INITDIALOG is sent (a
// non-zero answer gives the first tab-stop control the focus), and a nested
// message loop runs until pal_enddialog.  Returns the value given to
// pal_enddialog, or -1 when the dialog could not be created.
pal_lresult pal_dialogbox(const pal_dlgtemplate& tpl, pal_hwnd owner, pal_dlgproc proc, pal_lparam param = 0);
pal_hwnd pal_createdialog(const pal_dlgtemplate& tpl, pal_hwnd owner, pal_dlgproc proc, pal_lparam param = 0);
bool pal_enddialog(pal_hwnd dlg, pal_lresult result);
// Dialog keys for a modeless dialog: Enter clicks the default button, Escape
// Cancel, Tab moves between tab stops.  True when the message was for the
// dialog (then it has been dispatched).
bool pal_isdialogmessage(pal_hwnd dlg, const pal_msg& msg);
// Dialog units to pixels with the dialog's font.
pal_rect pal_mapdialogrect(pal_hwnd dlg, const pal_rect& units);
bool pal_setdlgitemtext(pal_hwnd dlg, int id, const char* text);
std::string pal_getdlgitemtext(pal_hwnd dlg, int id);
bool pal_checkdlgbutton(pal_hwnd dlg, int id, unsigned check);
unsigned pal_isdlgbuttonchecked(pal_hwnd dlg, int id);
pal_lresult pal_senddlgitemmessage(pal_hwnd dlg, int id, unsigned msg, pal_wparam wp = 0, pal_lparam lp = 0);
// The innermost modal dialog running, or 0.
pal_hwnd pal_modaldialog();
// The template name a dialog was made from.
std::string pal_dialogname(pal_hwnd dlg);

// ---- Property sheets ---------------------------------------------------------------------
// A modal sheet with one page per template: a tab control, the pages and the
// buttons OK (1), Cancel (2) and Apply (0x3021).  Pages get WM_NOTIFY with
// PSN_SETACTIVE, PSN_KILLACTIVE (non-zero DWL_MSGRESULT keeps the page),
// PSN_APPLY and PSN_RESET.  Returns 1 after OK or Apply, else 0.
struct pal_propsheetpage {
    pal_dlgtemplate tpl;
    pal_dlgproc proc = nullptr;
    pal_lparam param = 0;
};
struct pal_propsheet {
    pal_hwnd owner = 0;
    std::string caption;
    int startpage = 0;
    bool noapply = false;  // the sheet has no Apply button
    std::vector<pal_propsheetpage> pages;
};
inline constexpr int PSN_SETACTIVE = -200, PSN_KILLACTIVE = -201, PSN_APPLY = -202, PSN_RESET = -203;
inline constexpr unsigned PSM_SETCURSEL = WM_USER + 101, PSM_CHANGED = WM_USER + 104, PSM_UNCHANGED = WM_USER + 109,
                          PSM_GETCURRENTPAGEHWND = WM_USER + 118;
inline constexpr int PAL_IDAPPLY = 0x3021;
int pal_propertysheet(const pal_propsheet& sheet);

// ---- Message boxes --------------------------------------------------------------------------
inline constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                          MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF, MB_ICONSTOP = 0x10,
                          MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30,
                          MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0, MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100,
                          MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00, MB_APPLMODAL = 0x0000, MB_TASKMODAL = 0x2000,
                          MB_SETFOREGROUND = 0x10000;
// The buttons of a box type in order, and its default button.
std::vector<int> pal_msgbox_buttons(unsigned type);
int pal_msgbox_default(unsigned type);
// The label of a button id ("OK", "Cancel", "&Yes", ...).
const char* pal_buttonlabel(int id);
// Shows a box and returns the button chosen.
int pal_messagebox(pal_hwnd owner, const char* text, const char* caption, unsigned type);
// A short beep of the given kind (views may sound it; the console rings).
void pal_messagebeep(unsigned type);
std::uint64_t pal_beepcount();

// ---- Common dialogs ------------------------------------------------------------------------------
inline constexpr unsigned OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                          OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000, OFN_ALLOWMULTISELECT = 0x200;
struct pal_openfilename {
    pal_hwnd owner = 0;
    std::vector<std::pair<std::string, std::string>> filters;  // (description, pattern)
    int filterindex = 1;                                       // 1-based, in and out
    std::string file;                                          // initial name in, chosen path out
    std::size_t maxfile = 499;                                 // longest path accepted
    std::string initialdir;
    std::string title;
    std::string defext;
    unsigned flags = 0;
};
bool pal_getopenfilename(pal_openfilename& ofn);
bool pal_getsavefilename(pal_openfilename& ofn);

// The printers.  This platform has none of its own: pal keeps one virtual
// default printer, which prints only into a file (the print dialog chooses
// it).  Tests may change its paper and resolution or remove it.
struct pal_printer {
    std::string name = "Zanto Virtual Printer";
    double width_in = 8.5, height_in = 11;  // the paper (letter)
    int dpi = 300;                          // logical pixels per inch, both directions
    // Pixels and millimetres of the page, as a printer context reports them.
    int width_px() const { return static_cast<int>(width_in * dpi + 0.5); }
    int height_px() const { return static_cast<int>(height_in * dpi + 0.5); }
    double width_mm() const { return width_in * 25.4; }
    double height_mm() const { return height_in * 25.4; }
};
// The default printer, or null when there is none.
const pal_printer* pal_defaultprinter();
// Replaces the default printer (null removes it); pal_reset restores the factory one.
void pal_setdefaultprinter(const pal_printer* p);

inline constexpr unsigned PD_SELECTION = 0x1, PD_NOSELECTION = 0x4, PD_NOPAGENUMS = 0x8, PD_COLLATE = 0x10,
                          PD_RETURNDC = 0x100, PD_RETURNDEFAULT = 0x400;
struct pal_printdlg {
    pal_hwnd owner = 0;
    unsigned flags = 0;
    int copies = 1;
    int frompage = 1, topage = 1, minpage = 1, maxpage = 1;
    bool selection = false;  // out: print the selection only
    std::string printer;     // in: offered; out: the printer chosen
    std::string file;        // in: offered; out: the file the job prints into
};
// The print dialog.  With PD_RETURNDEFAULT no dialog is shown: the default
// printer is taken (false when there is none).  Otherwise the view answers;
// false when it cancels or there is no printer.
bool pal_printdialog(pal_printdlg& pd);
// The "PrintDlgBox" a print job shows while it runs: "Press Cancel to Abort",
// a status line (PRINTDLG_STATUS, which the job sets to "Printing in
// progress." or "Sending to Printer.") and a Cancel button.  Graph and text
// printing both use it.
inline constexpr int PRINTDLG_STATUS = 1060;
pal_dlgtemplate pal_printprogress_template();

inline constexpr unsigned CF_SCREENFONTS = 0x1, CF_INITTOLOGFONTSTRUCT = 0x40, CF_FIXEDPITCHONLY = 0x4000,
                          CF_EFFECTS = 0x100;
struct pal_choosefont {
    pal_hwnd owner = 0;
    pal_logfont font;   // in and out
    int pointsize = 0;  // out, tenths of a point
    unsigned flags = 0;
    std::uint32_t colour = 0;
};
bool pal_choosefontdlg(pal_choosefont& cf);

struct pal_choosecolor {
    pal_hwnd owner = 0;
    std::uint32_t rgb = 0;  // 0x00BBGGRR in and out, as the system keeps colours
    std::uint32_t custom[16] = {};
    unsigned flags = 0;
};
bool pal_choosecolordlg(pal_choosecolor& cc);

struct pal_browseinfo {
    pal_hwnd owner = 0;
    std::string title;
    std::string path;  // initial in, chosen out
};
bool pal_browseforfolder(pal_browseinfo& bi);

// Popup menus.  TPM_RETURNCMD returns the chosen command (0 for none);
// otherwise the choice is posted to the owner as WM_COMMAND.
inline constexpr unsigned TPM_LEFTALIGN = 0x0, TPM_RIGHTALIGN = 0x8, TPM_RETURNCMD = 0x100, TPM_RIGHTBUTTON = 0x2;
int pal_trackpopupmenu(pal_hmenu menu, unsigned flags, int x, int y, pal_hwnd owner);

// ---- Find and replace (modeless) ----------------------------------------------------------------
inline constexpr unsigned FR_DOWN = 0x1, FR_WHOLEWORD = 0x2, FR_MATCHCASE = 0x4, FR_FINDNEXT = 0x8, FR_REPLACE = 0x10,
                          FR_REPLACEALL = 0x20, FR_DIALOGTERM = 0x40;
// The dialog without its "Match whole word only" box.
inline constexpr unsigned FR_HIDEWHOLEWORD = 0x10000;
// The record shared by the dialog and its owner for the dialog's life.
struct pal_findreplace {
    pal_hwnd owner = 0;
    unsigned flags = FR_DOWN;
    std::string find, replace;
    pal_lparam custdata = 0;
};
// Control ids of the find dialog.
inline constexpr int PAL_FIND_WHAT = 1152, PAL_FIND_REPLACEWITH = 1153, PAL_FIND_REPLACE = 1024,
                     PAL_FIND_REPLACEALL = 1025, PAL_FIND_WHOLEWORD = 1040, PAL_FIND_MATCHCASE = 1041,
                     PAL_FIND_UP = 1056, PAL_FIND_DOWN = 1057;
pal_hwnd pal_findtext(pal_findreplace& fr);
pal_hwnd pal_replacetext(pal_findreplace& fr);
unsigned pal_findmsgstring();  // the registered "commdlg_FindReplace" message

// ---- Requests, views and the transcript ------------------------------------------------------------
enum class pal_reqkind { msgbox, open, save, print, font, colour, folder, menu };
const char* pal_reqkindname(pal_reqkind kind);

struct pal_request {
    int id = 0;
    pal_reqkind kind = pal_reqkind::msgbox;
    pal_hwnd owner = 0;
    // message box
    std::string caption, text;
    unsigned type = 0;
    // the common dialogs and menus keep their record here while open
    pal_openfilename* file = nullptr;
    pal_printdlg* print = nullptr;
    pal_choosefont* font = nullptr;
    pal_choosecolor* colour = nullptr;
    pal_browseinfo* folder = nullptr;
    pal_hmenu menu = 0;
    int x = 0, y = 0;
    // the answer
    bool answered = false;
    int result = 0;  // button id, command id, or 1/0 for OK/Cancel of a dialog
};

// A view shows requests and answers them with pal_answer, at once or later
// from its input; without a view a request is answered with its default
// (the default button, Cancel for a common dialog, no command for a menu).
class pal_view {
public:
    virtual ~pal_view() = default;
    virtual void request_opened(pal_request& req) = 0;
    virtual void request_closed(const pal_request& req) {}
    // Opens an http or https address for the user (a web page opens it in a
    // new tab); false when the view cannot.
    virtual bool open_url(const std::string& /*url*/) { return false; }
    // Whether the view shows the menu bar of window owner: a bar it does not
    // show opens no menu for Alt and a letter, which would take keys unseen.
    virtual bool shows_menubar(pal_hwnd /*owner*/) { return true; }
    // Called when an open request's owner or text changes (nothing yet).
};
void pal_setview(pal_view* view);
pal_view* pal_getview();
// Hands an address to the view (pal_view::open_url); false without a view
// or when the view cannot open it.
bool pal_openurl(const std::string& url);
// Answers an open request; the fields of its record (file name, font,
// colour) are set by the view before.  False when no such request is open.
bool pal_answer(int request_id, int result);
// The open requests, innermost last.
std::vector<pal_request*> pal_openrequests();

struct pal_transcript_entry {
    pal_reqkind kind = pal_reqkind::msgbox;
    std::string caption, text;
    unsigned type = 0;
    int result = 0;
    std::string detail;  // the file, font or colour chosen
};
const std::vector<pal_transcript_entry>& pal_transcript();
void pal_transcript_clear();
