// pal control models: the standard controls as window classes whose window
// procedures keep their state (text, selection, items, checks, positions) and
// notify their parents with the system's notification codes; menus and
// accelerator tables.  Views show this state and report user input through
// the pal_user_* routines, which send the messages a real user's action
// produces.
#pragma once
#include <string>
#include <vector>

#include "zanto/pal/pal.h"

// ---- Class names --------------------------------------------------------------------
inline constexpr const char* PAL_EDIT = "Edit";
inline constexpr const char* PAL_RICHEDIT = "RichEdit20A";
inline constexpr const char* PAL_BUTTON = "Button";
inline constexpr const char* PAL_STATIC = "Static";
inline constexpr const char* PAL_LISTBOX = "ListBox";
inline constexpr const char* PAL_COMBOBOX = "ComboBox";
inline constexpr const char* PAL_STATUSBAR = "msctls_statusbar32";
inline constexpr const char* PAL_TOOLBAR = "ToolbarWindow32";
inline constexpr const char* PAL_TABCONTROL = "SysTabControl32";
inline constexpr const char* PAL_UPDOWN = "msctls_updown32";
inline constexpr const char* PAL_LISTVIEW = "SysListView32";
inline constexpr const char* PAL_DIALOGCLASS = "#32770";
// Registers the control classes (done by the first pal_createwindow).
void pal_registercontrols();

// Notification header of WM_NOTIFY (lparam points to it or to a record
// that begins with it).
struct pal_nmhdr {
    pal_hwnd from = 0;
    std::uintptr_t id = 0;
    int code = 0;
};
inline constexpr int NM_CLICK = -2, NM_DBLCLK = -3, NM_RCLICK = -5, NM_SETFOCUS = -7, NM_KILLFOCUS = -8;

// Common results.
inline constexpr pal_lresult LB_ERR = -1;
inline constexpr pal_lresult CB_ERR = -1;

// ---- Edit and rich edit ------------------------------------------------------------------
// Plain text: an edit keeps "\r\n" line ends, a rich edit "\r" (its
// WM_GETTEXT and WM_SETTEXT give and take "\r\n").  Positions count bytes.
inline constexpr unsigned ES_LEFT = 0x0000, ES_CENTER = 0x0001, ES_RIGHT = 0x0002, ES_MULTILINE = 0x0004,
                          ES_UPPERCASE = 0x0008, ES_LOWERCASE = 0x0010, ES_PASSWORD = 0x0020, ES_AUTOVSCROLL = 0x0040,
                          ES_AUTOHSCROLL = 0x0080, ES_NOHIDESEL = 0x0100, ES_READONLY = 0x0800, ES_WANTRETURN = 0x1000,
                          ES_NUMBER = 0x2000;
inline constexpr unsigned EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_SCROLLCARET = 0x00B7, EM_GETMODIFY = 0x00B8,
                          EM_SETMODIFY = 0x00B9, EM_GETLINECOUNT = 0x00BA, EM_LINEINDEX = 0x00BB,
                          EM_LINELENGTH = 0x00C1, EM_REPLACESEL = 0x00C2, EM_GETLINE = 0x00C4, EM_LIMITTEXT = 0x00C5,
                          EM_SETLIMITTEXT = 0x00C5, EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7, EM_LINEFROMCHAR = 0x00C9,
                          EM_EMPTYUNDOBUFFER = 0x00CD, EM_GETFIRSTVISIBLELINE = 0x00CE, EM_SETREADONLY = 0x00CF,
                          EM_GETLIMITTEXT = 0x00D5, EM_LINESCROLL = 0x00B6,
                          // rich edit
    EM_EXGETSEL = WM_USER + 52, EM_EXLIMITTEXT = WM_USER + 53, EM_EXSETSEL = WM_USER + 55, EM_FINDTEXTEX = WM_USER + 79,
                          EM_GETCHARFORMAT = WM_USER + 58, EM_SETCHARFORMAT = WM_USER + 68,
                          EM_GETEVENTMASK = WM_USER + 59, EM_SETEVENTMASK = WM_USER + 69,
                          EM_GETTEXTRANGE = WM_USER + 75, EM_HIDESELECTION = WM_USER + 63,
                          EM_GETTEXTLENGTHEX = WM_USER + 95;
// Edit notifications (WM_COMMAND high word).
inline constexpr unsigned EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_UPDATE = 0x0400,
                          EN_MAXTEXT = 0x0501;
// Rich edit event mask bits (EN_CHANGE is sent only when ENM_CHANGE is set).
inline constexpr unsigned ENM_CHANGE = 0x00000001, ENM_UPDATE = 0x00000002, ENM_SELCHANGE = 0x00080000;
// A rich edit whose event mask has ENM_SELCHANGE tells its parent of every
// change of its selection: WM_NOTIFY with EN_SELCHANGE and a pal_selchange.
inline constexpr int EN_SELCHANGE = 0x0702;
struct pal_charrange {
    long min = 0, max = 0;
};
struct pal_selchange {
    pal_nmhdr hdr;
    pal_charrange range;
};
struct pal_textrange {
    pal_charrange range;
    std::string text;  // filled by EM_GETTEXTRANGE
};
// EM_FINDTEXTEX: wparam FR_DOWN / FR_MATCHCASE / FR_WHOLEWORD.
struct pal_findtextex {
    pal_charrange range;
    std::string text;
    pal_charrange found;
};
// One character format for the whole text of a rich edit (plain text).
struct pal_charformat {
    unsigned mask = 0, effects = 0;
    long height = 0, offset = 0;
    unsigned colour = 0;
    int charset = 0, pitchandfamily = 0;
    std::string face;
};
inline constexpr unsigned CFM_BOLD = 0x00000001, CFM_ITALIC = 0x00000002, CFM_SIZE = 0x80000000u,
                          CFM_FACE = 0x20000000u, CFM_COLOR = 0x40000000u, CFE_BOLD = 0x0001;

// ---- Buttons -------------------------------------------------------------------------------
inline constexpr unsigned BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
                          BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7,
                          BS_AUTORADIOBUTTON = 0x9, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF, BS_BITMAP = 0x80,
                          BS_NOTIFY = 0x4000;
inline constexpr unsigned BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
                          BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5, BM_GETIMAGE = 0x00F6, BM_SETIMAGE = 0x00F7;
// BM_SETIMAGE (wparam IMAGE_BITMAP, lparam the bitmap) gives a BS_BITMAP
// button its picture and returns the one it replaced.
inline constexpr unsigned IMAGE_BITMAP = 0;
inline constexpr unsigned BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8;
inline constexpr unsigned BN_CLICKED = 0, BN_DBLCLK = 5;
// Owner drawing (WM_DRAWITEM lparam).
inline constexpr unsigned ODT_BUTTON = 4, ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4, ODS_SELECTED = 0x0001,
                          ODS_DISABLED = 0x0004, ODS_FOCUS = 0x0010, ODS_NOFOCUSRECT = 0x0200;
struct pal_drawitem {
    unsigned ctltype = 0, ctlid = 0, itemid = 0, action = 0, state = 0;
    pal_hwnd item = 0;
    pal_hwnd canvas = 0;  // the window whose drawing list receives the drawing
    pal_rect rect;
    pal_lparam data = 0;
};

// ---- Static ----------------------------------------------------------------------------------
inline constexpr unsigned SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_NOTIFY = 0x100;
// The kinds of a static's low five bits that draw an etched line or frame.
inline constexpr unsigned SS_TYPEMASK = 0x1F, SS_ETCHEDHORZ = 0x10, SS_ETCHEDVERT = 0x11, SS_ETCHEDFRAME = 0x12;
inline constexpr unsigned STN_CLICKED = 0, STN_DBLCLK = 1;

// ---- List box ----------------------------------------------------------------------------------
inline constexpr unsigned LBS_NOTIFY = 0x0001, LBS_SORT = 0x0002, LBS_MULTIPLESEL = 0x0008, LBS_OWNERDRAWFIXED = 0x0010,
                          LBS_HASSTRINGS = 0x0040, LBS_NOINTEGRALHEIGHT = 0x0100, LBS_EXTENDEDSEL = 0x0800;
inline constexpr unsigned LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
                          LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186, LB_GETSEL = 0x0187,
                          LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B,
                          LB_SELECTSTRING = 0x018C, LB_GETTOPINDEX = 0x018E, LB_FINDSTRING = 0x018F,
                          LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191, LB_SETTOPINDEX = 0x0197,
                          LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A, LB_SETITEMHEIGHT = 0x01A0,
                          LB_GETITEMHEIGHT = 0x01A1, LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr unsigned LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;
// LB_GETTEXT and CB_GETLBTEXT write into the std::string their lparam points to;
// LB_GETSELITEMS fills the std::vector<int> its lparam points to.

// ---- Combo box ---------------------------------------------------------------------------------
inline constexpr unsigned CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_AUTOHSCROLL = 0x40,
                          CBS_SORT = 0x100;
inline constexpr unsigned CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
                          CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148,
                          CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B,
                          CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E,
                          CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151,
                          CB_GETDROPPEDSTATE = 0x0157, CB_FINDSTRINGEXACT = 0x0158;
inline constexpr unsigned CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5,
                          CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9;

// ---- Status bar ---------------------------------------------------------------------------------
inline constexpr unsigned SBARS_SIZEGRIP = 0x0100;
inline constexpr unsigned SB_SETTEXT = WM_USER + 1, SB_GETTEXT = WM_USER + 2, SB_GETTEXTLENGTH = WM_USER + 3,
                          SB_SETPARTS = WM_USER + 4, SB_GETPARTS = WM_USER + 6, SB_SIMPLE = WM_USER + 9,
                          SB_ISSIMPLE = WM_USER + 14;
inline constexpr unsigned SB_SIMPLEID = 255;  // SB_SETTEXT part of the simple mode
// SB_SETPARTS: wparam count, lparam const int* right edges; SB_GETTEXT writes the std::string at lparam.

// ---- Toolbar -------------------------------------------------------------------------------------
inline constexpr unsigned char TBSTATE_CHECKED = 0x01, TBSTATE_PRESSED = 0x02, TBSTATE_ENABLED = 0x04,
                               TBSTATE_HIDDEN = 0x08;
inline constexpr unsigned char TBSTYLE_BUTTON = 0x00, TBSTYLE_SEP = 0x01, TBSTYLE_CHECK = 0x02;
inline constexpr unsigned TB_ENABLEBUTTON = WM_USER + 1, TB_CHECKBUTTON = WM_USER + 2, TB_PRESSBUTTON = WM_USER + 3,
                          TB_HIDEBUTTON = WM_USER + 4, TB_ISBUTTONENABLED = WM_USER + 9,
                          TB_ISBUTTONCHECKED = WM_USER + 10, TB_SETSTATE = WM_USER + 17, TB_GETSTATE = WM_USER + 18,
                          TB_ADDBUTTONS = WM_USER + 20, TB_INSERTBUTTON = WM_USER + 21, TB_DELETEBUTTON = WM_USER + 22,
                          TB_GETBUTTON = WM_USER + 23, TB_BUTTONCOUNT = WM_USER + 24;
struct pal_tbbutton {
    int bitmap = 0;
    int command = 0;
    unsigned char state = TBSTATE_ENABLED;
    unsigned char style = TBSTYLE_BUTTON;
    pal_lparam data = 0;
    std::string tooltip;
};
// TB_ADDBUTTONS: wparam count, lparam const pal_tbbutton*.  A tooltip request
// reaches the parent as WM_NOTIFY TTN_GETDISPINFO with a pal_nmttdispinfo.
inline constexpr int TTN_GETDISPINFO = -520, TBN_QUERYINSERT = -706, TBN_QUERYDELETE = -707;
struct pal_nmttdispinfo {
    pal_nmhdr hdr;
    std::string text;
};

// ---- Tab control -----------------------------------------------------------------------------------
inline constexpr unsigned TCM_GETITEMCOUNT = 0x1304, TCM_GETITEM = 0x1305, TCM_SETITEM = 0x1306,
                          TCM_INSERTITEM = 0x1307, TCM_DELETEITEM = 0x1308, TCM_DELETEALLITEMS = 0x1309,
                          TCM_GETCURSEL = 0x130B, TCM_SETCURSEL = 0x130C;
inline constexpr int TCN_SELCHANGE = -551, TCN_SELCHANGING = -552;
struct pal_tcitem {
    std::string text;
    pal_lparam param = 0;
};

// ---- Up-down control ----------------------------------------------------------------------------------
inline constexpr unsigned UDS_WRAP = 0x0001, UDS_SETBUDDYINT = 0x0002, UDS_ALIGNRIGHT = 0x0004, UDS_ALIGNLEFT = 0x0008,
                          UDS_AUTOBUDDY = 0x0010, UDS_ARROWKEYS = 0x0020, UDS_NOTHOUSANDS = 0x0080;
inline constexpr unsigned UDM_SETRANGE = WM_USER + 101, UDM_GETRANGE = WM_USER + 102, UDM_SETPOS = WM_USER + 103,
                          UDM_GETPOS = WM_USER + 104, UDM_SETBUDDY = WM_USER + 105, UDM_GETBUDDY = WM_USER + 106,
                          UDM_SETRANGE32 = WM_USER + 111, UDM_GETRANGE32 = WM_USER + 112, UDM_SETPOS32 = WM_USER + 113,
                          UDM_GETPOS32 = WM_USER + 114;
inline constexpr int UDN_DELTAPOS = -722;
struct pal_nmupdown {
    pal_nmhdr hdr;
    int pos = 0, delta = 0;
};
inline constexpr unsigned SB_THUMBPOSITION = 4, SB_ENDSCROLL = 8;

// ---- List view (report view) ------------------------------------------------------------------------------
inline constexpr unsigned LVS_REPORT = 0x0001, LVS_SINGLESEL = 0x0004, LVS_SHOWSELALWAYS = 0x0008;
inline constexpr unsigned LVM_GETITEMCOUNT = 0x1004, LVM_GETITEM = 0x1005, LVM_SETITEM = 0x1006,
                          LVM_INSERTITEM = 0x1007, LVM_DELETEITEM = 0x1008, LVM_DELETEALLITEMS = 0x1009,
                          LVM_GETNEXTITEM = 0x100C, LVM_ENSUREVISIBLE = 0x1013, LVM_INSERTCOLUMN = 0x101B,
                          LVM_GETCOLUMNWIDTH = 0x101D, LVM_SETCOLUMNWIDTH = 0x101E, LVM_SETITEMSTATE = 0x102B,
                          LVM_GETITEMSTATE = 0x102C, LVM_GETITEMTEXT = 0x102D, LVM_SETITEMTEXT = 0x102E;
inline constexpr unsigned LVIF_TEXT = 0x1, LVIF_STATE = 0x8, LVIF_PARAM = 0x4;
inline constexpr unsigned LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2;
inline constexpr unsigned LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2;
inline constexpr int LVN_ITEMCHANGED = -101, LVN_COLUMNCLICK = -108, LVN_KEYDOWN = -155;
struct pal_lvitem {
    unsigned mask = 0;
    int item = 0, subitem = 0;
    unsigned state = 0, statemask = 0;
    std::string text;
    pal_lparam param = 0;
};
struct pal_lvcolumn {
    std::string text;
    int width = 0;
};
struct pal_nmlistview {
    pal_nmhdr hdr;
    int item = -1, subitem = 0;
    unsigned newstate = 0, oldstate = 0, changed = 0;
    pal_lparam param = 0;
};

// ---- Menus ----------------------------------------------------------------------------------------------
inline constexpr unsigned MF_STRING = 0x0000, MF_ENABLED = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002,
                          MF_UNCHECKED = 0x0000, MF_CHECKED = 0x0008, MF_POPUP = 0x0010, MF_SEPARATOR = 0x0800,
                          MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400;
pal_hmenu pal_createmenu();
pal_hmenu pal_createpopupmenu();
bool pal_destroymenu(pal_hmenu menu);
bool pal_ismenu(pal_hmenu menu);
// Appends an item: an id, or the submenu handle with MF_POPUP.
bool pal_appendmenu(pal_hmenu menu, unsigned flags, std::uintptr_t id_or_sub, const char* text);
bool pal_insertmenu(pal_hmenu menu, unsigned position, unsigned flags, std::uintptr_t id_or_sub, const char* text);
bool pal_modifymenu(pal_hmenu menu, unsigned position, unsigned flags, std::uintptr_t id_or_sub, const char* text);
bool pal_deletemenu(pal_hmenu menu, unsigned position, unsigned flags);  // destroys a submenu too
bool pal_removemenu(pal_hmenu menu, unsigned position, unsigned flags);  // keeps the submenu
// The previous state (MF_GRAYED/MF_CHECKED bits) or -1 when there is no such item.
int pal_enablemenuitem(pal_hmenu menu, unsigned item, unsigned flags);
int pal_checkmenuitem(pal_hmenu menu, unsigned item, unsigned flags);
int pal_getmenustate(pal_hmenu menu, unsigned item, unsigned flags);
int pal_getmenuitemcount(pal_hmenu menu);
int pal_getmenuitemid(pal_hmenu menu, int position);  // -1 for a submenu or none
pal_hmenu pal_getsubmenu(pal_hmenu menu, int position);
std::string pal_getmenustring(pal_hmenu menu, unsigned item, unsigned flags);
bool pal_setmenu(pal_hwnd hwnd, pal_hmenu menu);
pal_hmenu pal_getmenu(pal_hwnd hwnd);
// The window's system menu (made on first use); revert restores the standard one.
pal_hmenu pal_getsystemmenu(pal_hwnd hwnd, bool revert);
// The menu bar's open popups.  Alt and the letter a menu of the bar
// underlines open that menu: the window that has the bar gets WM_SYSCHAR
// (the windows of the desk and dialog controls pass their system keys on to
// the main window) and opens it, asking for its states as a press on it does
// (WM_INITMENU, WM_INITMENUPOPUP), with its first item highlighted.  While a
// popup is open every key goes to the menu (pal_menukey): a letter picks the
// item the open popup underlines (a submenu opens, a command is chosen and
// the menu closes); Down and Up move the highlight, Enter chooses the
// highlighted item, Right opens the highlighted submenu or else the next
// menu of the bar, Left closes a submenu or else opens the menu before;
// Escape closes the menu; any other key does nothing.  A popup with no items
// never opens.  A view that opens popups of the bar with the mouse records
// them here too (the highlight of the popup holding one rests on it), and
// their closing.
void pal_menuopened(pal_hwnd owner, pal_hmenu sub);
void pal_menuclosed();
// The window whose bar has a popup open (0: none), its open popups,
// outermost first, and the position highlighted in each (-1: none).
pal_hwnd pal_menuowner();
std::vector<pal_hmenu> pal_openmenus();
std::vector<int> pal_menuhighlights();
// Opens the popup of owner's bar whose underlined letter is ch (case
// ignored): false when none is, or the view does not show owner's bar.
bool pal_menumnemonic(pal_hwnd owner, unsigned ch);
// A key while a popup of the bar is open: true when the menu takes it (then
// it reaches no window).  ch is the character the key makes (0: none; a
// letter with Alt counts as that letter).
bool pal_menukey(unsigned vk, bool alt, unsigned ch);
// Whether a popup menu the program tracks (pal_trackpopupmenu) is open, and
// a key for it: Escape closes it without a choice, a letter chooses the
// command it underlines, any other key does nothing; false when none is open.
bool pal_popupopen();
bool pal_popupkey(unsigned vk, bool alt, unsigned ch);

// ---- Where the person's input goes --------------------------------------------------------------------------
// One router decides, for every view and test: an open popup menu the
// program tracks (modal) takes a key, else an open menu of a bar, else the
// window the view says the key was typed into (which takes the focus), else
// the window with the focus, else the active window, else the fallback
// window (pal_setkeyfallback: the program's Command line), else nothing.
// A view translates its input into a pal_key and calls pal_routekey when the
// key's turn comes (pal_postinput); pal_user_focuskey does both.
struct pal_key {
    unsigned vk = 0;  // the virtual key (0: text or a character without a key)
    bool shift = false, ctrl = false, alt = false;
    unsigned ch = 0;   // the character it makes in the program's text (0: none)
    std::string text;  // text without keys (an input method's, a drop)
};
enum class pal_inputplace { none, popup, menu, typedinto, focus, fallback };
struct pal_route {
    pal_inputplace place = pal_inputplace::none;
    pal_hwnd window = 0;  // the window that takes it (0 for a menu, or none)
};
// Where input taken now goes (a window the fallback names is shown by it).
// typedinto: the window the view reports the input typed into (0: the focus).
pal_route pal_routeinput(pal_hwnd typedinto = 0);
// pal_routeinput, and the key delivered there: to a menu as its key, to a
// window as the messages it makes (pal_user_keychar, or text as characters).
pal_route pal_routekey(const pal_key& key, pal_hwnd typedinto = 0);
// Whether an open menu (a tracked popup or a bar's) takes keys now: a
// question only, it changes nothing.
bool pal_menutakeskeys();
// The window a key goes to when no window has the focus and none is active
// (shown by the routine); null: such a key goes nowhere.
void pal_setkeyfallback(pal_hwnd (*fallback)());

// ---- Accelerator tables ------------------------------------------------------------------------------------
inline constexpr unsigned char FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
struct pal_accel {
    unsigned char flags = FVIRTKEY;
    unsigned key = 0;
    unsigned command = 0;
};
// An entry of a virtual-key table: the key with the modifiers in flags.
constexpr pal_accel pal_virtkey(unsigned char flags, unsigned key, int command)
{
    return pal_accel{static_cast<unsigned char>(FVIRTKEY | flags), key, static_cast<unsigned>(command)};
}
using pal_haccel = std::uint32_t;
// Defines a named table (the program's resources) and loads it by name.
void pal_defineaccelerators(const char* name, const std::vector<pal_accel>& entries);
pal_haccel pal_loadaccelerators(const char* name);  // 0 when not defined
// Sends WM_COMMAND (high word 1) to hwnd when a key message matches; true then.
bool pal_translateaccelerator(pal_hwnd hwnd, pal_haccel table, const pal_msg& msg);

// ---- User input (the view's side) -------------------------------------------------------------------------
// Each sends the messages a user's action produces, so views and tests drive
// the same paths.
void pal_user_char(pal_hwnd hwnd, unsigned ch);              // WM_CHAR
void pal_user_type(pal_hwnd hwnd, const std::string& text);  // WM_CHAR per byte
// The character a key makes by itself (Return, Escape, Tab, Backspace; not
// with Ctrl), else 0.
unsigned pal_keychar(unsigned vk, bool ctrl);
// Down and up, with the character it makes by itself; with alt the key
// comes as a system key with Alt held.
void pal_user_key(pal_hwnd hwnd, unsigned vk, bool shift = false, bool ctrl = false, bool alt = false);
// A key as the window system reports it, with the character it makes
// (0: none; none with alt), as the key's translation would post it.
void pal_user_keychar(pal_hwnd hwnd, unsigned vk, bool shift, bool ctrl, bool alt, unsigned ch);
// A key routed (pal_routekey) when its turn comes in the input queue (pal_postinput).
void pal_user_focuskey(unsigned vk, bool shift, bool ctrl, bool alt, unsigned ch);
bool pal_user_click(pal_hwnd button);  // a click of a button or static
bool pal_user_dblclick(pal_hwnd button);
bool pal_user_clickid(pal_hwnd parent, int id);  // the child with that id
bool pal_user_listselect(pal_hwnd list, int index, bool dblclick = false);
bool pal_user_comboselect(pal_hwnd combo, int index);
bool pal_user_tabselect(pal_hwnd tab, int index);
bool pal_user_updown(pal_hwnd updown, int delta);
bool pal_user_lvselect(pal_hwnd listview, int index, bool dblclick = false);
bool pal_user_toolbar(pal_hwnd toolbar, int command);
// A menu choice: WM_INITMENUPOPUP for the popup holding the item, then WM_COMMAND.
bool pal_user_menu(pal_hwnd hwnd, int command);
// Text and selection of an edit as a view's input field reports them.
void pal_user_settext(pal_hwnd edit, const std::string& text, long selstart, long selend);
// A selection the person made in a view's field that shows text: moved only
// when the edit still holds that text (a view that showed an older text
// cannot undo what the edit took since).
void pal_user_setsel(pal_hwnd edit, const std::string& text, long selstart, long selend);
// Moves or resizes a window as a user's drag does (WM_SIZING first when
// sizing, with the edge dragged: WMSZ_RIGHT 2, WMSZ_BOTTOM 6, the bottom-right
// corner 8).
void pal_user_moveresize(pal_hwnd hwnd, const pal_rect& rect, bool sizing, unsigned edge = 8);
