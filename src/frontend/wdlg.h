// The programmable dialogs of `window control` and `window dialog`: the
// control table the commands fill and the dialog's process-wide state.
// Private to the front end (wdlg_controls.cpp, wdlg_dialog.cpp).
#pragma once
#include <string>
#include <vector>

#include "zanto/pal/pal.h"

// Kinds of control, as `window control` numbers them.
enum wdlg_kind : int {
    WDK_CHECK = 1,
    WDK_STATIC = 2,
    WDK_BUTTON = 3,
    WDK_EDIT = 4,
    WDK_SCOMBO = 5,   // drop-down combo box
    WDK_SSIMPLE = 6,  // simple combo box
    WDK_MSIMPLE = 7,  // simple combo box whose choices accumulate
    WDK_MCOMBO = 8,   // drop-down combo box whose choices accumulate
    WDK_RADBEGIN = 9,
    WDK_RADIO = 10,
    WDK_RADEND = 11,
    WDK_PASSWORD = 12,  // an edit field with `password`
};

inline bool wdlg_iscombo(int kind) { return kind >= WDK_SCOMBO && kind <= WDK_MCOMBO; }
inline bool wdlg_isradio(int kind) { return kind >= WDK_RADBEGIN && kind <= WDK_RADEND; }
inline bool wdlg_isedit(int kind) { return kind == WDK_EDIT || kind == WDK_PASSWORD; }

inline constexpr int WDLG_MAXCONTROLS = 300;
inline constexpr std::size_t WDLG_TEXTLEN = 39;     // labels and stored macro names
inline constexpr std::size_t WDLG_VALUELEN = 5400;  // macro values shown or split
// Static styles of `window control static`.
inline constexpr unsigned WDLG_SS_FILL = 5, WDLG_SS_BLACKFRAME = 7, WDLG_SS_GRAYFRAME = 8, WDLG_SS_WHITEFRAME = 9;
inline constexpr unsigned WDLG_BS_LEFTTEXT = 0x20;

// One declared control.
struct wdlg_control {
    unsigned options = 0;  // style bits, an edit's maximum length, or a combo's separator
    int kind = 0;
    int x = 0, y = 0, w = 0, h = 0;  // fifths of the base width, eighths of the base height
    std::string macro;               // the value macro
    std::string label;               // the label, or a combo box's list macro
};

struct wdlg_state_t {
    // The table `window control` fills and `window dialog` consumes.
    std::vector<wdlg_control> table;
    int def_index = -1, help_index = -1, esc_index = -1;  // declared buttons
    // The dialog while it exists.
    pal_hwnd dialog = 0;
    bool exists = false, running = false;
    pal_hwnd def_btn = 0, help_btn = 0, esc_btn = 0;
    std::vector<pal_hwnd> windows;  // by control index
    std::vector<int> taborder;      // control indices of the non-static controls
    std::vector<int> tabpos;        // each control's place in taborder, -1 for statics
    int curtab = 0;
    bool focuschange = false;   // the program moves the focus: a radio button is not chosen
    bool internaltext = false;  // the program sets a combo box's text: no choice is appended
    int lastrc = 0;             // the last button command's return code
    int bw = 0, bh = 0;         // the dialog base units
    int lastx = 0, lasty = 0;   // the dialog's last position on the desk
    bool first = true;          // no dialog has been placed yet in this run
};
extern wdlg_state_t wdlg_state;

// Forgets the declared controls and the default, help and escape buttons.
void wdlg_cleartable();
