// What the tests of whole dialogs share: the dialog files they write into
// the driver's working folder, the open dialog window, the objects and
// windows of its controls, member calls as scripts make them, and clicks in
// the Variables window.
#pragma once
#include <cstring>
#include <fstream>
#include <string>

#include "dlg_private.h"
#include "zanto/dialogs/dialogs.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"

namespace dlgt {

inline void write(const std::string& name, const std::string& text)
{
    std::ofstream f(name, std::ios::binary);
    f << text;
}

// The open dialog window on the desk (0 when none).
inline pal_hwnd dialog_window()
{
    for (const pal_hwnd c : pal_children(win_state.desk))
        if (pal_getclassname(c) == "resourceclass")
            return c;
    return 0;
}

// A dialog object or member by its dotted name ("t_dlg.main.f1").
inline cls_h obj(const std::string& ref) { return dlg_deref(cls_objbyname(ref.c_str())); }

inline std::string str(const std::string& ref)
{
    const cls_h h = obj(ref);
    const char* s = h ? cls_getstr(h) : nullptr;
    return s ? s : "<none>";
}

inline double dbl(const std::string& ref) { return cls_getdbl(obj(ref)); }

// A window a control keeps in a member ("cwnd", "cwnd2").
inline pal_hwnd window(const std::string& control, const char* member)
{
    const void* b = dlg_memberblob(obj(control), member);
    pal_hwnd h = 0;
    if (b)
        std::memcpy(&h, b, sizeof h);
    return h;
}

// A member call with the dialog object current, as a script makes it.
inline int call(const std::string& dialog, const std::string& text) { return cls_evalin(text.c_str(), obj(dialog)); }

// Sets an action member (the control statements take only one word).
inline void set_action(const std::string& control, const char* member, const char* text)
{
    dlg_setmemberstr(obj(control), member, text);
}

// A click on the row-th variable of the Variables window.
inline void click_variable(int row)
{
    pal_logfont f;
    f.height = -11;
    f.face = "MS Sans Serif";
    const pal_textmetric tm = pal_fontmetrics(f);
    const int pitch = tm.height + tm.externalleading + 2;
    const pal_lparam at = pal_makelparam(10, 1 + row * pitch + 2);
    pal_sendmessage(varw_pane(), WM_MOUSEMOVE, 0, at);
    pal_sendmessage(varw_pane(), WM_LBUTTONDOWN, 1, at);
    pal_sendmessage(varw_pane(), WM_LBUTTONUP, 0, at);
}

// A window's place in its parent as "x y width height".
inline std::string place(pal_hwnd h)
{
    const pal_rect r = pal_getplacementrect(h);
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.width()) + " " +
           std::to_string(r.height());
}

// The selection of an edit field.
inline std::pair<long, long> selection(pal_hwnd edit)
{
    long s = 0, e = 0;
    pal_sendmessage(edit, EM_GETSEL, reinterpret_cast<pal_wparam>(&s), reinterpret_cast<pal_lparam>(&e));
    return {s, e};
}

}  // namespace dlgt
