// The window layer's process-wide record and the helpers its files share.
// Nothing outside src/pal includes this header.
//
// Handles, never pointers, travel through window procedures: any message may
// destroy any window, so code here looks a window up again after every send.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"

// State of a control kept by its class's window procedure.
struct pal_model {
    virtual ~pal_model() = default;
};

struct pal_class {
    pal_wndclass wc;
};

struct pal_window {
    pal_hwnd handle = 0;
    std::string classname;
    pal_hwnd parent = 0;             // 0 for a top-level window
    pal_hwnd owner = 0;              // top-level windows only
    std::vector<pal_hwnd> children;  // z-order, top first
    pal_rect rect;                   // in the parent's client coordinates (screen for top level)
    std::string text;
    unsigned style = 0, exstyle = 0;
    std::uint32_t id = 0;  // control id of a child
    pal_hmenu menu = 0;    // menu bar of a top-level window
    pal_hmenu sysmenu = 0;
    pal_wndproc proc = nullptr;
    pal_lparam userdata = 0;
    std::vector<unsigned char> extra;
    std::map<std::string, pal_lparam> props;
    int showstate = 0;  // 0 normal, 1 minimised, 2 maximised
    bool visible = false;
    bool destroying = false;
    bool created = false;  // WM_CREATE has returned
    bool vscroll = false, hscroll = false;
    bool invalid = false;
    std::uint64_t changes = 0;
    pal_lparam font = 0;  // WM_SETFONT
    pal_rect normalrect;  // the rectangle to restore from minimised or maximised
    std::unique_ptr<pal_model> model;
    std::unique_ptr<pal_textcanvas> textcanvas;
    std::unique_ptr<pal_drawlist> drawlist;
    std::unique_ptr<pal_bitmap> bitmap;
};

struct pal_timer {
    pal_hwnd hwnd = 0;
    std::uintptr_t id = 0;
    unsigned period = 0;
    std::uint32_t due = 0;
    pal_timerproc proc = nullptr;
    bool queued = false;  // a WM_TIMER for it waits in the queue
};

struct pal_fdwatch {
    int id = 0;
    int fd = -1;
    short events = 0;
    pal_fdhandler handler;
};

struct pal_menuitem {
    std::string text;
    unsigned flags = 0;  // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
    std::uintptr_t id = 0;
    pal_hmenu sub = 0;
};
struct pal_menu {
    bool popup = false;
    std::vector<pal_menuitem> items;
};

struct pal_state_t {
    std::map<std::string, pal_class> classes;
    std::map<pal_hwnd, std::unique_ptr<pal_window>> windows;
    std::vector<pal_hwnd> toplevel;  // z-order, top first
    pal_hwnd next_handle = 0x100;
    bool controls_registered = false;

    std::deque<pal_msg> queue;
    // Input for the focus (pal_postinput), taken when the queue is empty.
    std::deque<std::function<void()>> input;
    std::deque<std::uint64_t> inputtags;  // each input's tag (pal_postinput), in step with input
    bool input_left = false;              // the last general peek left input queued (PM_NOINPUT)
    bool quit_posted = false;
    int quit_code = 0;
    unsigned qs_new = 0;  // kinds arrived since pal_getqueuestatus
    pal_msg lastmsg;
    std::map<std::string, unsigned> registered;

    std::vector<pal_timer> timers;
    std::uintptr_t next_timer_id = 0x7F00;
    bool clock_virtual = false;
    std::uint32_t clock_now = 0;  // the virtual clock

    std::vector<pal_fdwatch> watches;
    int next_watch = 1;
    pal_idlehook idle;
    std::function<void(bool idle)> prepoll;

    pal_hwnd focus = 0, active = 0, capture = 0;

    int screen_w = 1024, screen_h = 768;
    int vscreen_x = 0, vscreen_y = 0, vscreen_w = 0, vscreen_h = 0;  // 0: the primary screen
    int cell_w = 8, cell_h = 16;
    int dlg_x = 6, dlg_y = 13;
    unsigned char keys[256] = {};

    std::map<pal_hmenu, pal_menu> menus;
    pal_hmenu next_menu = 0x200;
    // The menu bar's popups open (pal_menuopened), outermost first, the
    // window whose bar holds them, and the item highlighted in each (-1: none).
    pal_hwnd menuowner = 0;
    std::vector<pal_hmenu> menuopen;
    std::vector<int> menuhl;
    // How many inputs for the focus were taken (a modal loop looks at its end
    // again after one).
    std::uint64_t inputs_taken = 0;
    // The window that takes a key no window has the focus for (pal_setkeyfallback).
    pal_hwnd (*keyfallback)() = nullptr;
    std::map<std::string, std::vector<pal_accel>> acceltables;
    std::vector<std::string> accelhandles;  // handle - 1 indexes the name

    std::vector<pal_request*> requests;
    std::vector<pal_transcript_entry> transcript;
    pal_view* view = nullptr;
    int next_request = 1;
    std::vector<pal_hwnd> modal_dialogs;
    std::uint64_t beeps = 0;

    // User actions posted by the view (pal_user_*), run when dispatched.
    std::map<std::intptr_t, std::function<void()>> actions;
    std::intptr_t next_action = 1;

    std::map<std::string, std::string> clipboard;
    pal_hwnd clipboard_open = 0;
    bool clipboard_isopen = false;
    std::uint64_t clipboard_serial = 0;
};
extern pal_state_t pal_st;

// The private message of a posted user action (lparam: its key in `actions`).
inline constexpr unsigned PAL_WM_ACTION = 0xBF00;
void pal_postaction(pal_hwnd hwnd, std::function<void()> action);
// The user actions themselves, run when their message is dispatched.
bool pal_now_listselect(pal_hwnd list, int index, bool dblclick);
bool pal_now_comboselect(pal_hwnd combo, int index);
bool pal_now_lvselect(pal_hwnd listview, int index, bool dblclick);
bool pal_now_toolbar(pal_hwnd toolbar, int command);
bool pal_now_tabselect(pal_hwnd tab, int index);
bool pal_now_updown(pal_hwnd updown, int delta);
bool pal_now_menu(pal_hwnd hwnd, int command);

// ---- Shared helpers ------------------------------------------------------------------
pal_window* pal_win(pal_hwnd hwnd);  // nullptr for no such window
// The model of a control, made on first use.
template <class T>
T* pal_model_of(pal_hwnd hwnd)
{
    pal_window* w = pal_win(hwnd);
    if (!w)
        return nullptr;
    if (!w->model)
        w->model = std::make_unique<T>();
    return dynamic_cast<T*>(w->model.get());
}
void pal_touch(pal_hwnd hwnd);  // records a visible change
// WM_COMMAND from a control to its parent with a notification code.
void pal_notify_command(pal_hwnd ctl, unsigned code);
// WM_NOTIFY to the parent; the record begins with a pal_nmhdr whose fields are set here.
pal_lresult pal_notify(pal_hwnd ctl, pal_nmhdr& hdr, int code);
// Control window procedures (registered by pal_registercontrols).
pal_lresult pal_editproc(pal_hwnd, unsigned, pal_wparam, pal_lparam);
pal_lresult pal_buttonproc(pal_hwnd, unsigned, pal_wparam, pal_lparam);
pal_lresult pal_staticproc(pal_hwnd, unsigned, pal_wparam, pal_lparam);
pal_lresult pal_listboxproc(pal_hwnd, unsigned, pal_wparam, pal_lparam);
pal_lresult pal_comboboxproc(pal_hwnd, unsigned, pal_wparam, pal_lparam);
pal_lresult pal_statusbarproc(pal_hwnd, unsigned, pal_wparam, pal_lparam);
pal_lresult pal_toolbarproc(pal_hwnd, unsigned, pal_wparam, pal_lparam);
pal_lresult pal_tabproc(pal_hwnd, unsigned, pal_wparam, pal_lparam);
pal_lresult pal_updownproc(pal_hwnd, unsigned, pal_wparam, pal_lparam);
pal_lresult pal_listviewproc(pal_hwnd, unsigned, pal_wparam, pal_lparam);
pal_lresult pal_dialogproc(pal_hwnd, unsigned, pal_wparam, pal_lparam);
// Runs a nested message loop until done() holds or WM_QUIT arrives (which is
// posted again for the outer loop).  Returns false after WM_QUIT.  The
// dialog, when given, takes its dialog keys first.
template <class F>
bool pal_modalloop(F done, pal_hwnd dialog = 0);
bool pal_modalstep(pal_hwnd dialog);  // one message or one wait; false after WM_QUIT
// Timers that fell due post their messages; called by the pump and the clock.
void pal_firetimers();
// The destruction of pal's own records tied to a window.
void pal_forget_window(pal_hwnd hwnd);
void pal_menus_reset();
void pal_requests_reset();
void pal_printer_reset();  // the factory default printer again

template <class F>
bool pal_modalloop(F done, pal_hwnd dialog)
{
    while (!done()) {
        if (!pal_modalstep(dialog))
            return false;
    }
    return true;
}
