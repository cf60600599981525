// The Data Editor on the page: what the controls renderer cannot show of its
// windows (the grid's drawing list, the label strip the frame draws, the
// scroll bars' positions, where the keys go), sent when it changes.  The
// seven buttons and the cell box are pal controls: the one renderer shows
// them.  The grid's mouse, keys, characters and scroll bar arrive as the
// bridge's ordinary messages for its windows.
#include "web_dedit.h"

#include <nlohmann/json.hpp>

#include "page_text.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"

namespace {

using json = nlohmann::json;

constexpr const char* GRID_CLASS = "ZantoEdHwnd";

struct dedit_view {
    pal_hwnd frame = 0;
    std::string last;  // the message the page holds
};
dedit_view dv;

pal_hwnd find_frame()
{
    if (!win_state.desk || !pal_iswindow(win_state.desk))
        return 0;
    for (pal_hwnd h : pal_children(win_state.desk))
        if (pal_iswindowvisible(h) && pal_getclassname(h) == WCLASS_DATAEDITOR)
            return h;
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
        case pal_drawkind::text: {
            json t = {"t", op.x0, op.y0, op.text, op.colour};
            // a cell's value is clipped to its cell
            if (op.rect.right > op.rect.left && op.rect.bottom > op.rect.top)
                t.push_back({op.rect.left, op.rect.top, op.rect.right, op.rect.bottom});
            list.push_back(std::move(t));
            break;
        }
        default: break;
        }
    }
    return list;
}

}  // namespace

bool web_dedit_isgrid(pal_hwnd h)
{
    return h && pal_iswindow(h) && pal_getclassname(h) == GRID_CLASS &&
           pal_getclassname(pal_getparent(h)) == WCLASS_DATAEDITOR;
}

void web_dedit_flush(void (*send)(const std::string& msg), bool whole)
{
    const pal_hwnd frame = find_frame();
    if (!frame) {
        if (dv.frame)
            send(R"({"t":"dedit","w":0})");
        dv = dedit_view{};
        return;
    }
    pal_hwnd grid = 0;
    for (pal_hwnd c : pal_children(frame))
        if (pal_getclassname(c) == GRID_CLASS)
            grid = c;
    if (!grid)
        return;
    pal_updatewindow(grid);
    const pal_hwnd focus = pal_getfocus();
    const pal_textmetric tm = pal_fontmetrics(win_state.font_edit);
    const json m = {{"t", "dedit"},
                    {"w", frame},
                    {"grid", grid},
                    {"g", place(grid)},
                    {"ops", ops(grid)},
                    {"label", ops(frame)},
                    {"v", {pal_getprop(grid, "vpos"), pal_getprop(grid, "vmax")}},
                    {"hs", {pal_getprop(grid, "hpos"), pal_getprop(grid, "hmax")}},
                    // the editor's font: its height and the width it gives a character
                    {"font", {tm.height, tm.avecharwidth}},
                    // the keys are the grid's while it or the frame has the focus
                    {"keys", focus == grid || focus == frame}};
    std::string msg = web_dump(m);
    if (!whole && frame == dv.frame && msg == dv.last)
        return;
    send(msg);
    dv.frame = frame;
    dv.last = std::move(msg);
}
