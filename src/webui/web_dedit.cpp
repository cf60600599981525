// The Data Editor on the page: what pal holds of its windows (the grid's
// drawing list, the label strip, the seven buttons, the cell box with its
// text and selection, the scroll bars' positions) sent when it changes, and
// the page's clicks into the grid and on the buttons turned into pal input.
// Keys, characters, the cell box's text and the scroll bar's moves arrive as
// the bridge's ordinary messages for those windows.
#include "web_dedit.h"

#include <nlohmann/json.hpp>

#include "zanto/frontend.h"
#include "zanto/menus.h"
#include "zanto/pal.h"
#include "zanto/pal_canvas.h"
#include "zanto/pal_controls.h"

namespace {

using json = nlohmann::json;

constexpr const char* GRID_CLASS = "ZantoEdHwnd";

struct dedit_view {
    pal_hwnd frame = 0, grid = 0, edit = 0;
    std::string last;   // the message the page holds
};
dedit_view dv;

pal_hwnd find_frame()
{
    if (!win_state.desk || !pal_iswindow(win_state.desk)) return 0;
    for (pal_hwnd h : pal_children(win_state.desk))
        if (pal_iswindowvisible(h) && pal_getclassname(h) == WCLASS_DATAEDITOR) return h;
    return 0;
}

json place(pal_hwnd h)
{
    const pal_rect r = pal_getplacementrect(h);
    return json::array({r.left, r.top, r.right - r.left, r.bottom - r.top});
}

json ops(pal_hwnd h)
{
    json list = json::array();
    for (const pal_drawop& op : pal_canvas_draw(h).ops) {
        switch (op.kind) {
        case pal_drawkind::fill:
            list.push_back({"f", op.rect.left, op.rect.top, op.rect.right, op.rect.bottom, op.colour});
            break;
        case pal_drawkind::line: list.push_back({"l", op.x0, op.y0, op.x1, op.y1, op.colour}); break;
        case pal_drawkind::text: list.push_back({"t", op.x0, op.y0, op.text, op.colour}); break;
        default: break;
        }
    }
    return list;
}

}  // namespace

void web_dedit_flush(void (*send)(const std::string& msg), bool whole)
{
    const pal_hwnd frame = find_frame();
    if (!frame) {
        if (dv.frame) send(R"({"t":"dedit","w":0})");
        dv = dedit_view{};
        return;
    }
    pal_hwnd grid = 0, edit = 0;
    json buttons = json::array();
    for (pal_hwnd c : pal_children(frame)) {
        const std::string cls = pal_getclassname(c);
        if (cls == GRID_CLASS) grid = c;
        else if (cls == PAL_RICHEDIT) edit = c;
        else if (cls == PAL_BUTTON)
            buttons.push_back({{"h", c}, {"id", pal_getdlgctrlid(c)}, {"text", pal_getwindowtext(c)},
                               {"on", pal_iswindowenabled(c)}, {"r", place(c)}});
    }
    if (!grid) return;
    pal_updatewindow(grid);
    json m = {{"t", "dedit"}, {"w", frame}, {"grid", grid}, {"g", place(grid)}, {"buttons", buttons},
              {"ops", ops(grid)}, {"label", ops(frame)},
              {"v", {pal_getprop(grid, "vpos"), pal_getprop(grid, "vmax")}},
              {"hs", {pal_getprop(grid, "hpos"), pal_getprop(grid, "hmax")}}};
    if (edit) {
        long s0 = 0, s1 = 0;
        pal_sendmessage(edit, EM_GETSEL, reinterpret_cast<pal_wparam>(&s0), reinterpret_cast<pal_lparam>(&s1));
        m["edit"] = {{"h", edit},  {"r", place(edit)}, {"text", pal_getwindowtext(edit)},
                     {"s0", s0},   {"s1", s1},         {"focus", pal_getfocus() == edit}};
    }
    std::string msg = m.dump(-1, ' ', false, json::error_handler_t::replace);
    if (!whole && frame == dv.frame && msg == dv.last) return;
    send(msg);
    dv.frame = frame, dv.grid = grid, dv.edit = edit;
    dv.last = std::move(msg);
}

bool web_dedit_mouse(const page_msg& m)
{
    // The grid's mouse comes in pixels of its client area (col x, row y).
    if (!dv.grid || m.w != dv.grid || !pal_iswindow(dv.grid)) return false;
    static const unsigned msgs[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP};
    const pal_wparam wp = (m.left ? MK_LBUTTON : 0) | (m.shift ? MK_SHIFT : 0);
    pal_postmessage(dv.grid, msgs[m.action], wp, pal_makelparam(static_cast<int>(m.col), static_cast<int>(m.row)));
    return true;
}

bool web_dedit_button(const page_msg& m)
{
    // One of the editor's buttons: a grey one does nothing, as in pal.
    if (!dv.frame || !pal_iswindow(dv.frame) || pal_getparent(m.w) != dv.frame ||
        pal_getclassname(m.w) != PAL_BUTTON)
        return false;
    pal_user_click(m.w);
    return true;
}
