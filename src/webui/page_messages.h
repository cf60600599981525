// The decoder of the page's messages: one JSON object per WebSocket text
// message, turned into a plain record.  The page sends only input events
// (keys, characters, an edit's text and selection, mouse, wheel and scroll,
// rectangles from drags, toolbar clicks, its size); never command text of
// its own.  Takes a byte buffer so a fuzzer can call it directly; anything
// malformed is refused with a reason, and the server closes that connection.
// Its texts come in the program's bytes (page_text.h); a character's code
// point stays as the page sent it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum class page_kind {
    screen,  // the viewport and the measured cell: w, h, cw, ch
    key,     // a key with modifiers to window w: vk, shift, ctrl, alt, seq
    chr,     // a character to window w: ch, seq
    edit,    // an edit's text and selection: text, s0, s1, seq
    rect,    // a window dragged: x, y, cx, cy, sizing
    mouse,   // a pane's mouse at (row, col): action down/move/up, shift, left
    wheel,   // a pane's wheel: delta
    scroll,  // a pane's scroll bar: code, pos, action 1 for the horizontal bar
    tool,    // a toolbar button clicked: id (the button's command)
    syscmd,  // a caption button: code (minimise, maximise or restore)
    press,   // the left button pressed on window w's panel: action 1 on its caption, 0 in its body
    ctl,     // a control's input: action (ctl_action), pos (an item), delta (up-down)
    pmouse,  // a pane's mouse in pixels: action (pmouse_action), x, y, shift, left (held in a move)
    menu,    // a menu: action open (id the popup's handle), choose (id the command) or close
    answer,  // an open request answered: id, code (the button or command), pos (a colour), text
    paste,   // text pasted into window w (0: the focus): text, or over (its size, when too large to send)
    input,  // a key or text for the program's focus: vk (0: text only), ch (the character it makes, 0: none), shift, ctrl, alt, text
    filedlg,  // a file dialog (w the request's id): action, text (a folder or name), pos (a filter), code 1 (replace confirmed), selection; decline: No to the replace question
};
enum ctl_action { ctl_click, ctl_dblclick, ctl_select, ctl_dblselect, ctl_updown, ctl_focus };
enum pmouse_action { pm_down, pm_up, pm_dblclick, pm_move, pm_leave, pm_mdown, pm_mup, pm_rdown, pm_rup };
enum menu_action { menu_open, menu_choose, menu_close };
enum filedlg_action { filedlg_folder, filedlg_filter, filedlg_ok, filedlg_cancel, filedlg_decline };
struct page_msg {
    page_kind kind = page_kind::key;
    std::uint32_t w = 0;  // the pal window it is for
    long vk = 0, ch = 0;
    bool shift = false, ctrl = false, alt = false, sizing = false, left = false, middle = false;
    std::string text;
    long s0 = 0, s1 = 0;
    std::uint64_t seq = 0;
    long x = 0, y = 0, cx = 0, cy = 0;
    long row = 0, col = 0, delta = 0, code = 0, pos = 0;
    long cw = 0, chh = 0;    // the cell of screen
    long id = 0;             // tool: the button's command
    int action = 0;          // mouse: 0 down, 1 move, 2 up
    bool selection = false;  // filedlg: print the selection only
    bool selonly = false;    // edit: a selection made on the page's text, not the text
};
// True with out filled; false with why set.
bool page_decode(std::string_view bytes, page_msg& out, std::string& why);
