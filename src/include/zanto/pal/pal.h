// pal: the in-process window layer.  A small window system of our own on
// which the front end's window code runs: a window tree with classes, window
// procedures, subclassing, properties, focus and capture; one message queue
// with timers on a clock that is real in the product and virtual in tests;
// and one wait, `pal_pump`, over one poll() set.  A view (a web page, a test
// driver, or none in the console) only shows pal's state and turns its
// input into pal messages; every rule lives in the window code above.
//
// Message numbers, styles and notification codes are the system's own
// numbers, so that window code reads like the behaviour it implements.
// pal knows nothing of the interpreter.
//
// Related headers: pal_controls.h (control models, menus, accelerators),
// pal_dialogs.h (dialogs, modal requests, views), pal_canvas.h (canvases,
// fonts and metrics, clipboard).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using pal_hwnd = std::uint32_t;   // 0 is no window
using pal_hmenu = std::uint32_t;  // 0 is no menu
using pal_wparam = std::uintptr_t;
using pal_lparam = std::intptr_t;
using pal_lresult = std::intptr_t;
using pal_wndproc = pal_lresult (*)(pal_hwnd, unsigned, pal_wparam, pal_lparam);
// A timer's callback: (window, WM_TIMER, timer id, tick count).
using pal_timerproc = void (*)(pal_hwnd, unsigned, std::uintptr_t, std::uint32_t);

struct pal_rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};
struct pal_point {
    int x = 0, y = 0;
};

struct pal_msg {
    pal_hwnd hwnd = 0;
    unsigned message = 0;
    pal_wparam wparam = 0;
    pal_lparam lparam = 0;
    std::uint32_t time = 0;
};

inline constexpr pal_wparam pal_makewparam(unsigned lo, unsigned hi)
{
    return static_cast<pal_wparam>((lo & 0xFFFFu) | ((hi & 0xFFFFu) << 16));
}
inline constexpr pal_lparam pal_makelparam(int lo, int hi)
{
    return static_cast<pal_lparam>(static_cast<std::uint32_t>((static_cast<unsigned>(lo) & 0xFFFFu) |
                                                              ((static_cast<unsigned>(hi) & 0xFFFFu) << 16)));
}
inline constexpr unsigned pal_loword(std::uintptr_t v) { return static_cast<unsigned>(v & 0xFFFFu); }
inline constexpr unsigned pal_hiword(std::uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFFu); }
// Signed halves, for coordinates packed into an lparam.
inline constexpr int pal_xparam(pal_lparam v) { return static_cast<std::int16_t>(v & 0xFFFF); }
inline constexpr int pal_yparam(pal_lparam v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }

// ---- Window messages --------------------------------------------------------
inline constexpr unsigned WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
                          WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
                          WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E,
                          WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUERYENDSESSION = 0x0011, WM_QUIT = 0x0012,
                          WM_QUERYOPEN = 0x0013, WM_ERASEBKGND = 0x0014, WM_SYSCOLORCHANGE = 0x0015,
                          WM_SHOWWINDOW = 0x0018, WM_FONTCHANGE = 0x001D, WM_SETCURSOR = 0x0020,
                          WM_MOUSEACTIVATE = 0x0021, WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C, WM_SETFONT = 0x0030,
                          WM_GETFONT = 0x0031, WM_WINDOWPOSCHANGED = 0x0047, WM_NOTIFY = 0x004E,
                          WM_CONTEXTMENU = 0x007B, WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082, WM_GETDLGCODE = 0x0087,
                          WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONDBLCLK = 0x00A3, WM_KEYDOWN = 0x0100,
                          WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
                          WM_SYSCHAR = 0x0106, WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112,
                          WM_TIMER = 0x0113, WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_INITMENU = 0x0116,
                          WM_INITMENUPOPUP = 0x0117, WM_MENUSELECT = 0x011F, WM_MOUSEMOVE = 0x0200,
                          WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
                          WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
                          WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MOUSEWHEEL = 0x020A, WM_SIZING = 0x0214,
                          WM_CAPTURECHANGED = 0x0215, WM_MOVING = 0x0216, WM_MOUSELEAVE = 0x02A3, WM_CUT = 0x0300,
                          WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303, WM_UNDO = 0x0304,
                          WM_THEMECHANGED = 0x031A, WM_USER = 0x0400,
                          // Registered messages (pal_registerwindowmessage) are numbered from here.
    PAL_REGISTERED_FIRST = 0xC000;

// WM_SIZE kinds.
inline constexpr unsigned SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// WM_SYSCOMMAND values.
inline constexpr unsigned SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                          SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;

// ---- Window styles ------------------------------------------------------------
inline constexpr unsigned WS_OVERLAPPED = 0x00000000u, WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u,
                          WS_MINIMIZE = 0x20000000u, WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u,
                          WS_CLIPSIBLINGS = 0x04000000u, WS_CLIPCHILDREN = 0x02000000u, WS_MAXIMIZE = 0x01000000u,
                          WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u, WS_DLGFRAME = 0x00400000u,
                          WS_VSCROLL = 0x00200000u, WS_HSCROLL = 0x00100000u, WS_SYSMENU = 0x00080000u,
                          WS_THICKFRAME = 0x00040000u, WS_GROUP = 0x00020000u, WS_TABSTOP = 0x00010000u,
                          WS_MINIMIZEBOX = 0x00020000u, WS_MAXIMIZEBOX = 0x00010000u, WS_OVERLAPPEDWINDOW = 0x00CF0000u,
                          WS_EX_DLGMODALFRAME = 0x00000001u, WS_EX_TOPMOST = 0x00000008u,
                          WS_EX_TOOLWINDOW = 0x00000080u, WS_EX_CLIENTEDGE = 0x00000200u,
                          WS_EX_CONTROLPARENT = 0x00010000u;
// Class styles.
inline constexpr unsigned CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008;
// Default position or size of pal_createwindow.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ---- Window data indexes (pal_getwindowlong / pal_setwindowlong) -----------------
inline constexpr int GWL_WNDPROC = -4, GWL_HWNDPARENT = -8, GWL_ID = -12, GWL_STYLE = -16, GWL_EXSTYLE = -20,
                     GWL_USERDATA = -21;

// ---- pal_showwindow commands ----------------------------------------------------
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_MAXIMIZE = 3,
                     SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8,
                     SW_RESTORE = 9;
// pal_setwindowpos: insert-after values and flags.
inline constexpr pal_hwnd HWND_TOP = 0;
inline constexpr pal_hwnd HWND_BOTTOM = 1;
inline constexpr unsigned SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
                          SWP_NOACTIVATE = 0x0010, SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080;
// pal_getwindow relations.
inline constexpr unsigned GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4,
                          GW_CHILD = 5;

// ---- Virtual keys and key states --------------------------------------------------
inline constexpr unsigned VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_BACK = 0x08, VK_TAB = 0x09,
                          VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B,
                          VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
                          VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D,
                          VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F4 = 0x73, VK_F10 = 0x79, VK_F12 = 0x7B;
// Mouse-message key flags (wparam of mouse messages).
inline constexpr unsigned MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008;

// ---- Queue status kinds ----------------------------------------------------------
inline constexpr unsigned QS_KEY = 0x0001, QS_MOUSEMOVE = 0x0002, QS_MOUSEBUTTON = 0x0004, QS_POSTMESSAGE = 0x0008,
                          QS_TIMER = 0x0010, QS_PAINT = 0x0020, QS_SENDMESSAGE = 0x0040, QS_HOTKEY = 0x0080,
                          QS_ALLINPUT = 0x04FF;
// pal_peekmessage removal; PM_NOINPUT leaves input for the focus
// (pal_postinput) queued: the pump a running command calls takes none, so
// that keys typed meanwhile go where the command leaves the focus.
inline constexpr unsigned PM_NOREMOVE = 0, PM_REMOVE = 1, PM_NOINPUT = 4;

// ---- Window classes ---------------------------------------------------------------
struct pal_wndclass {
    std::string name;
    pal_wndproc proc = nullptr;
    unsigned style = 0;  // CS_*
    int extra = 0;       // bytes of window data (pal_getwindowlong with index >= 0)
    std::string icon;    // resource name of the class icon
    std::string cursor;
    int background = 0;  // system colour index + 1, or 0
};
// Registers a class; false when a class of that name exists.
bool pal_registerclass(const pal_wndclass& wc);
bool pal_unregisterclass(const char* name);
bool pal_classexists(const char* name);
// The class icon of a window's class (a resource name), and its replacement.
std::string pal_getclassicon(pal_hwnd hwnd);
void pal_setclassicon(pal_hwnd hwnd, const char* icon);
std::string pal_getclassname(pal_hwnd hwnd);
// The background of a window's class: a system colour index + 1, or 0 (none).
int pal_getclassbackground(pal_hwnd hwnd);

// The record whose address WM_NCCREATE and WM_CREATE carry in their lparam.
struct pal_createstruct {
    pal_lparam param = 0;  // the creation parameter
    std::uint32_t menu_or_id = 0;
    pal_hwnd parent = 0;
    int cy = 0, cx = 0, y = 0, x = 0;
    unsigned style = 0;
    const char* name = "";
    const char* classname = "";
    unsigned exstyle = 0;
};

// ---- Windows -------------------------------------------------------------------------
// Creates a window of a registered class.  Children are placed in their
// parent's client coordinates, top-level windows in screen coordinates.  For
// a child window menu_or_id is its control id; for a top-level window it is
// its menu bar.  The window receives WM_NCCREATE, WM_CREATE (-1 destroys it
// and 0 is returned), WM_SIZE and WM_MOVE, and is shown when WS_VISIBLE is set.
pal_hwnd pal_createwindow(unsigned exstyle, const char* classname, const char* title, unsigned style, int x, int y,
                          int width, int height, pal_hwnd parent, std::uint32_t menu_or_id, pal_lparam param = 0);
// Destroys a window, its owned windows and its children: WM_DESTROY to the
// window first, then to its children; WM_NCDESTROY to the children first.
// Properties left after WM_NCDESTROY are removed, and the window's timers and
// queued messages are dropped.
bool pal_destroywindow(pal_hwnd hwnd);
bool pal_iswindow(pal_hwnd hwnd);

pal_lresult pal_defwindowproc(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp);
pal_lresult pal_callwindowproc(pal_wndproc proc, pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp);
// Window data: GWL_* values or a byte offset into the class's extra bytes.
// Setting GWL_WNDPROC subclasses the window; the old procedure is returned.
pal_lparam pal_getwindowlong(pal_hwnd hwnd, int index);
pal_lparam pal_setwindowlong(pal_hwnd hwnd, int index, pal_lparam value);
// A subclass in one call: installs proc and returns the replaced procedure.
pal_wndproc pal_subclass(pal_hwnd hwnd, pal_wndproc proc);

// Properties: named values per window, removed at WM_NCDESTROY at the latest.
bool pal_setprop(pal_hwnd hwnd, const char* name, pal_lparam value);
pal_lparam pal_getprop(pal_hwnd hwnd, const char* name);  // 0 when absent
bool pal_hasprop(pal_hwnd hwnd, const char* name);
pal_lparam pal_removeprop(pal_hwnd hwnd, const char* name);
std::vector<std::string> pal_propnames(pal_hwnd hwnd);

// Tree and relations.
pal_hwnd pal_getparent(pal_hwnd hwnd);  // the parent of a child, the owner of a top-level window
pal_hwnd pal_setparent(pal_hwnd hwnd, pal_hwnd parent);
pal_hwnd pal_getwindow(pal_hwnd hwnd, unsigned relation);
pal_hwnd pal_gettopwindow(pal_hwnd parent);  // first child in z-order (0 = the top-level windows)
pal_hwnd pal_getdlgitem(pal_hwnd parent, int id);
int pal_getdlgctrlid(pal_hwnd hwnd);
bool pal_ischild(pal_hwnd parent, pal_hwnd hwnd);  // a descendant of parent
// Top-level windows of a class (and title, when given), first in z-order.
pal_hwnd pal_findwindow(const char* classname, const char* title);
std::vector<pal_hwnd> pal_toplevelwindows();
std::vector<pal_hwnd> pal_children(pal_hwnd parent);  // direct children, top first

// Text.
bool pal_setwindowtext(pal_hwnd hwnd, const char* text);  // through WM_SETTEXT
std::string pal_getwindowtext(pal_hwnd hwnd);             // through WM_GETTEXT
int pal_getwindowtextlength(pal_hwnd hwnd);

// Geometry.  Rectangles of pal_getwindowrect are in screen coordinates.
bool pal_movewindow(pal_hwnd hwnd, int x, int y, int width, int height, bool repaint = true);
bool pal_setwindowpos(pal_hwnd hwnd, pal_hwnd after, int x, int y, int width, int height, unsigned flags);
pal_rect pal_getwindowrect(pal_hwnd hwnd);
pal_rect pal_getclientrect(pal_hwnd hwnd);  // origin 0, 0
pal_point pal_clienttoscreen(pal_hwnd hwnd, pal_point p);
pal_point pal_screentoclient(pal_hwnd hwnd, pal_point p);
// The window's rectangle in its parent's client coordinates (screen for top level).
pal_rect pal_getplacementrect(pal_hwnd hwnd);
// Client rectangle of a window rectangle with the given styles: what the
// frame, caption, menu bar and scroll bars take (pal_adjustwindowrect is the inverse).
pal_rect pal_clientfromwindow(const pal_rect& window, unsigned style, unsigned exstyle, bool menu);
pal_rect pal_adjustwindowrect(const pal_rect& client, unsigned style, unsigned exstyle, bool menu);

// Visibility and state.
bool pal_showwindow(pal_hwnd hwnd, int cmd);  // the previous visibility
bool pal_iswindowvisible(pal_hwnd hwnd);      // this window and all its parents
bool pal_isiconic(pal_hwnd hwnd);
bool pal_iszoomed(pal_hwnd hwnd);
bool pal_enablewindow(pal_hwnd hwnd, bool enable);  // true when it was disabled
bool pal_iswindowenabled(pal_hwnd hwnd);
bool pal_showscrollbar(pal_hwnd hwnd, int bar, bool show);  // bar 1 vertical, 0 horizontal

// Focus, activation, capture, z-order.
pal_hwnd pal_setfocus(pal_hwnd hwnd);  // the previous focus
pal_hwnd pal_getfocus();
pal_hwnd pal_setactivewindow(pal_hwnd hwnd);
pal_hwnd pal_getactivewindow();
pal_hwnd pal_setcapture(pal_hwnd hwnd);
bool pal_releasecapture();
pal_hwnd pal_getcapture();
bool pal_bringwindowtotop(pal_hwnd hwnd);

// Painting: windows are marked for repainting and views read the counters.
bool pal_invalidaterect(pal_hwnd hwnd, const pal_rect* rect, bool erase);
bool pal_updatewindow(pal_hwnd hwnd);          // sends WM_PAINT when invalid
std::uint64_t pal_changecount(pal_hwnd hwnd);  // advances with every visible change

// ---- Messages --------------------------------------------------------------------------
pal_lresult pal_sendmessage(pal_hwnd hwnd, unsigned msg, pal_wparam wp = 0, pal_lparam lp = 0);
// Posts to the queue; hwnd 0 posts a message of the thread.  False for a
// window that does not exist.
bool pal_postmessage(pal_hwnd hwnd, unsigned msg, pal_wparam wp = 0, pal_lparam lp = 0);
void pal_postquitmessage(int code);
// Sends to every top-level window.
void pal_broadcast(unsigned msg, pal_wparam wp = 0, pal_lparam lp = 0);
// Takes the next message, waiting in pal_pump when the queue is empty; 0
// for WM_QUIT, else 1.
int pal_getmessage(pal_msg& msg);
bool pal_peekmessage(pal_msg& msg, pal_hwnd filter, unsigned remove);
pal_lresult pal_dispatchmessage(const pal_msg& msg);
// Key translation: views deliver WM_CHAR themselves, so this adds nothing;
// it is kept so that message loops read as they do everywhere.
bool pal_translatemessage(const pal_msg& msg);
// Kinds of messages that arrived since the last call (high word: all queued).
unsigned pal_getqueuestatus(unsigned flags);
bool pal_queueempty();
// Input of the person for whichever window has the focus when it is taken
// (keys, text, a paste): queued apart from posted messages, in the order it
// comes, and taken one at a time, only when no posted message waits; its
// delivery posts the messages it makes to the focus of that moment.  So each
// key finds the focus the input before it left (a Tab moves it, the next
// letter goes to the next field), however fast the input came.
// A tag (the view's number of the input, 0 for none) names it while it waits.
void pal_postinput(std::function<void()> deliver, std::uint64_t tag = 0);
// Whether input for the focus waits to be taken.
bool pal_inputwaiting();
// When no posted message waits, the tag of the first input still waiting for
// the focus (everything before it has been handled); else 0, as when none
// waits or it has no tag.
std::uint64_t pal_firstinputtag();
// Whether the program has caught up with what came for it: no posted message
// waits, and no input for the focus either unless the last pump left it
// queued for a running command's end (PM_NOINPUT).  Input that a wait for
// input has yet to take (a line's Enter still on its way) is not caught up.
bool pal_caughtup();
unsigned pal_registerwindowmessage(const char* name);
// The last message taken by pal_getmessage or pal_peekmessage with removal.
const pal_msg& pal_lastmessage();

// ---- Timers and the clock ------------------------------------------------------------
// Starts (or restarts) timer id of a window; hwnd 0 gets a fresh id.  Every
// elapse posts WM_TIMER once (elapses are not queued twice) or calls proc.
std::uintptr_t pal_settimer(pal_hwnd hwnd, std::uintptr_t id, unsigned ms, pal_timerproc proc = nullptr);
bool pal_killtimer(pal_hwnd hwnd, std::uintptr_t id);
// Milliseconds since start; the virtual clock moves only when told to.
std::uint32_t pal_ticks();
std::uint32_t pal_ticks_coarse();  // the same, read cheaply (plat_ticks_coarse) when not virtual
void pal_clock_setvirtual(bool on);
bool pal_clock_isvirtual();
// Moves the virtual clock forward, firing the timers that fall due on the way.
void pal_clock_advance(std::uint32_t ms);
// Milliseconds until the next timer falls due; -1 when none runs.
int pal_nexttimer();

// ---- The one wait ----------------------------------------------------------------------
inline constexpr short PAL_POLLIN = 0x001, PAL_POLLPRI = 0x002, PAL_POLLOUT = 0x004, PAL_POLLERR = 0x008,
                       PAL_POLLHUP = 0x010, PAL_POLLNVAL = 0x020;
using pal_fdhandler = std::function<void(int fd, short revents)>;
// Adds a descriptor to the poll set (the terminal, sockets, child pidfds);
// the handler runs inside pal_pump when it is ready.  Returns the watch id.
int pal_watchfd(int fd, short events, pal_fdhandler handler);
void pal_setfdevents(int watch, short events);
void pal_unwatchfd(int watch);
// Waits until a descriptor is ready, a timer falls due, a message is queued
// or timeout_ms passes (-1: no limit); ready descriptors are served and due
// timers post their messages before it returns.  An unlimited wait with an
// empty queue is an idle point: the idle hook runs first.  Returns 1 when
// something happened, 0 on timeout, -1 when a signal ended the wait.
int pal_pump(int timeout_ms);
// The idle hook (the test driver): called at idle points; returns true when
// it did something (queued messages, pushed input), which ends the wait.
using pal_idlehook = std::function<bool()>;
void pal_setidlehook(pal_idlehook hook);
// Runs at every pal_pump call before it waits (the web server's output);
// idle is true at an idle point (an unlimited wait with an empty queue: the
// program has nothing to do but wait for input).
void pal_setprepoll(std::function<void(bool idle)> hook);

// ---- System metrics (set by the view) ----------------------------------------------------
inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
                     SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CYMENU = 15, SM_CXFRAME = 32, SM_CYFRAME = 33,
                     SM_CXDOUBLECLK = 36, SM_XVIRTUALSCREEN = 76, SM_YVIRTUALSCREEN = 77, SM_CXVIRTUALSCREEN = 78,
                     SM_CYVIRTUALSCREEN = 79;
int pal_getsystemmetrics(int index);
// The primary screen (and the virtual screen, which is the same unless set).
void pal_setscreen(int width, int height);
void pal_setvirtualscreen(int x, int y, int width, int height);

// Key state as the view last reported it: high bit set while down.
short pal_getkeystate(unsigned vk);
void pal_setkeystate(unsigned vk, bool down);

// ---- Reset (tests) --------------------------------------------------------------------------
// Destroys every window, menu, timer and request and empties the queue;
// classes stay registered.  The clock and the view are kept.
void pal_reset();
