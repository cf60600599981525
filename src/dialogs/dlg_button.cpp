// The push button `d_button`: a button that runs its `onpush` action when
// clicked.  Its window takes the shared procedure; `setlabel` changes its
// caption.
#include <cstdint>
#include <string>

#include "dlg_controls.h"
#include "dlg_private.h"
#include "dlg_window.h"
#include "zanto/pal/pal_controls.h"

namespace {

// Serves as the table entry for `setlabel`: kButton holds functions without arguments, so the name
// that dlgc_setlabel takes is bound here.
int btn_setlabel() { return dlgc_setlabel("btn_setlabel"); }

constexpr dlg_native kButton[] = {
    {"disable", dlgc_disable},  {"enable", dlgc_enable},          {"hide", dlgc_hide},
    {"setlabel", btn_setlabel}, {"setposition", ctl_setposition}, {"show", dlgc_show},
};

}  // namespace

bool dlg_button_create(pal_hwnd page, cls_h control, int id)
{
    std::int32_t pos[4];
    if (!dlgc_sizedpos(control, pos, 20, 80))
        return false;
    // A control without a label still gets its button, with an empty caption.
    const char* label = dlgc_str(control, "label");
    const pal_hwnd h =
        pal_createwindow(0, PAL_BUTTON, label ? label : "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, pos[0],
                         pos[1], pos[2], pos[3], page, static_cast<std::uint32_t>(id));
    if (!h || !dlgc_attach(h, control, "cwnd", dlgc_sharedproc))
        return false;
    // The state is applied only after dlgc_attach has tied the window to its control.
    dlg_applycreatedstate(control, {h});
    return true;
}

// The click reaches the script through the `onpush` member of the control that info describes.
void dlg_button_clicked(const ctl_info& info) { dlgc_runevent(info, "onpush"); }

void dlg_button_install()
{
    // Method names are looked up in kButton, so a new method needs only a row there.
    cls_native_register("d_button", [](const char* m) { return dlg_findnative(kButton, m); });
}
