// The About box (Help > About, command 144, and the user-menu action
// "about"): the program's name and icon and the machine's physical memory.
#include <cstdint>
#include <string>

#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_dialogs.h"

namespace {

// Shows a small dialog whose two memory figures are looked up each time it opens. win_aboutbox
// builds the template with two empty text items, and win_aboutproc fills them by their ids when
// the dialog starts, so the ids here must agree in both places. The same procedure draws the icon
// and closes the dialog.
constexpr int ABOUT_TOTAL = 1201, ABOUT_AVAIL = 1202;

// Whole kilobytes, rounded down: 1536 bytes show as 1 KB.
std::string kilobytes(std::uint64_t bytes) { return std::to_string(bytes / 1024) + " KB"; }

}  // namespace

pal_lresult win_aboutproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        std::uint64_t total = 0, avail = 0;
        // If the query fails, both items say so, rather than showing the zeros set above.
        if (con_physmem(&total, &avail)) {
            pal_setdlgitemtext(dlg, ABOUT_TOTAL, kilobytes(total).c_str());
            pal_setdlgitemtext(dlg, ABOUT_AVAIL, kilobytes(avail).c_str());
        } else {
            pal_setdlgitemtext(dlg, ABOUT_TOTAL, "not available");
            pal_setdlgitemtext(dlg, ABOUT_AVAIL, "not available");
        }
        return 1;
    }
    case WM_PAINT:
        pal_draw_clear(dlg);
        pal_draw_picture(dlg, "icon", 12, 12, {12, 12, 44, 44}, 0);
        return 1;
    case WM_COMMAND:
        // Either id ends the dialog and becomes its result; other controls are left unhandled by
        // returning 0.
        if (pal_loword(wp) == IDOK || pal_loword(wp) == IDCANCEL) {
            pal_enddialog(dlg, static_cast<int>(pal_loword(wp)));
            return 1;
        }
        return 0;
    default: return 0;
    }
}

void win_aboutbox(pal_hwnd owner)
{
    pal_dlgtemplate t;
    t.name = "AboutBox";
    t.title = "About Zanto";
    t.w = 220;
    t.h = 104;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.items = {
        {PAL_STATIC, "Plenar Zanto 8.2", -1, 50, 10, 160, 10, SS_LEFT, 0},
        {PAL_STATIC, "Statistics and data analysis", -1, 50, 22, 160, 10, SS_LEFT, 0},
        {PAL_STATIC, "Total Physical Memory:", -1, 10, 46, 100, 10, SS_LEFT, 0},
        {PAL_STATIC, "", ABOUT_TOTAL, 115, 46, 95, 10, SS_LEFT, 0},
        {PAL_STATIC, "Available Physical Memory:", -1, 10, 58, 100, 10, SS_LEFT, 0},
        {PAL_STATIC, "", ABOUT_AVAIL, 115, 58, 95, 10, SS_LEFT, 0},
        {PAL_BUTTON, "&OK", IDOK, 82, 80, 55, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0},
    };
    // Without an owner, the main frame takes that part.
    pal_dialogbox(t, owner ? owner : win_state.frame, win_aboutproc, 0);
}
