// What the Review and Variables windows share (side_panes.h).
#include "side_panes.h"

#include "zanto/frontend/console.h"
#include "zanto/frontend/menus.h"

// Keeps no state of its own: fonts, slots and frames come from the caller, and the rest is read
// from the shared window state. Input meant for the Command window takes one order: show the
// window, ask for its edit field, move the focus there, then send the message.
pal_logfont side_default_font()
{
    pal_logfont f;
    // A negative height asks for the height of the characters, not of the whole cell.
    f.height = -11;
    f.weight = 400;
    f.outprecision = 1;
    f.clipprecision = 2;
    f.quality = 1;
    f.pitchandfamily = 0x22;
    f.face = "MS Sans Serif";
    return f;
}

bool side_choosefont(pal_hwnd owner, pal_logfont& font, bool& set)
{
    pal_choosefont cf;
    cf.owner = owner;
    cf.font = font;
    cf.flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    if (!pal_choosefontdlg(cf))
        return false;
    font = cf.font;
    set = true;
    return true;
}

void side_storeplacement(int slot, pal_hwnd frame, bool size_only)
{
    int shown, x, y, w, h;
    win_getplacement(slot, &shown, &x, &y, &w, &h);
    const pal_rect r = pal_getplacementrect(frame);
    // On a change of size alone, the position read from the slot is written back.
    if (!size_only) {
        x = r.left;
        y = r.top;
    }
    win_setplacement(slot, shown, x, y, r.width(), r.height());
}

pal_wndclass side_windowclass(const char* name, pal_wndproc proc)
{
    pal_wndclass wc;
    wc.name = name;
    wc.proc = proc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.extra = 4;
    wc.icon = "IDI_APPLICATION";
    wc.cursor = "IDC_ARROW";
    // By the Windows convention, a system colour serves as a class background when 1 is added to
    // it.
    wc.background = COLOR_WINDOW + 1;
    return wc;
}

pal_lresult side_tocommand(unsigned msg, pal_wparam wp, pal_lparam lp)
{
    cmdw_show();
    const pal_hwnd edit = cmdw_edit();
    if (!edit)
        return 0;
    pal_setfocus(edit);
    return pal_sendmessage(edit, msg, wp, lp);
}

pal_lresult side_keydown(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    // A negative key state means that the key is down.
    const bool ctrl = pal_getkeystate(VK_CONTROL) < 0;
    if (wp == VK_PRIOR || wp == VK_NEXT || (wp == 'R' && ctrl))
        return side_tocommand(msg, wp, lp);
    return pal_defwindowproc(h, msg, wp, lp);
}

void side_paste()
{
    cmdw_show();
    if (const pal_hwnd edit = cmdw_edit()) {
        pal_setfocus(edit);
        pal_sendmessage(edit, WM_PASTE);
    }
}

pal_lresult side_syskey(unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (win_state.frame)
        return pal_sendmessage(win_state.frame, msg, wp, lp);
    return 0;
}
