// The Graph window: its class and procedure, creation and placement (slot 5
// of the placement table, the diagonal kept with the graph's aspect), the
// memory bitmap the GDI device draws into, the progressive refresh, painting,
// the resize replay, the context menu and the Edit menu's labels.
#include <cmath>
#include <cstring>

#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/render/gdev.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/render/gprefs.h"
#include "zanto/render/grec.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/settings.h"

grwin_state_t grwin_state;

namespace {

// The window's drawing context, which the graph object's device gets
// through grec_hooks.win_canvas: it paints the memory bitmap (an empty
// surface while there is none, so nothing is drawn, as a window without
// pixels shows nothing), and it hears when a screen drawing starts, of
// every primitive, of the update opcode and of the drawing's end.
class grwin_canvas : public gdev_rastercanvas {
public:
    using gdev_rastercanvas::gdev_rastercanvas;
    // The window's begin, its progressive refresh, the update opcode's
    // refresh, and its finish.
    void start() override;
    void tick() override;
    void update() override;
    void finish() override;
};

// The memory bitmap, the window's context on it and the graph it draws.
struct window_record {
    raster::Surface bitmap{0, 0};
    bool has_bitmap = false;
    grwin_canvas canvas{bitmap};
    grwin_graph* graph = nullptr;  // the graph begun on the screen
};
window_record rec;

constexpr const char* FAILED_TEXT = "The graph could not be recorded";

// The window edges of WM_SIZING.
enum : unsigned {
    WMSZ_LEFT = 1,
    WMSZ_RIGHT = 2,
    WMSZ_TOP = 3,
    WMSZ_TOPLEFT = 4,
    WMSZ_TOPRIGHT = 5,
    WMSZ_BOTTOM = 6,
    WMSZ_BOTTOMLEFT = 7,
    WMSZ_BOTTOMRIGHT = 8
};

// The context menu's commands.
enum : int { GRCMD_COPY = 146, GRCMD_SAVE = 47, GRCMD_PRINT = 148, GRCMD_PREFS = 40 };

pal_hwnd window_of(const grwin_graph* g) { return g && g->window && pal_iswindow(g->window) ? g->window : 0; }

void publish_bitmap() { grwin_state.bitmap = rec.has_bitmap ? &rec.bitmap : nullptr; }

// grwin_newbitmap: the old bitmap goes; a new one of the size, or none
// (bitmap_ok cleared) when the size holds no pixel.
void new_bitmap(grwin_graph* g, int width, int height)
{
    rec.has_bitmap = width > 0 && height > 0;
    rec.bitmap = rec.has_bitmap ? raster::Surface(width, height) : raster::Surface(0, 0);
    if (!rec.has_bitmap)
        g->bitmap_ok = 0;
    g->bitmap = rec.has_bitmap ? 1 : 0;
    publish_bitmap();
}

void drop_bitmap(grwin_graph* g)
{
    rec.has_bitmap = false;
    rec.bitmap = raster::Surface(0, 0);
    g->bitmap = 0;
    g->memdc = 0;
    g->windc = 0;
    g->dc = 0;
    g->bitmap_ok = 0;
    publish_bitmap();
}

// The whole memory bitmap into the window's canvas, what a view shows.
void copy_to_window(pal_hwnd hwnd)
{
    if (!hwnd || !rec.has_bitmap)
        return;
    pal_bitmap& screen = pal_canvas_bitmap(hwnd);
    const raster::Surface& b = rec.bitmap;
    if (screen.width != b.width() || screen.height != b.height())
        screen.resize(b.width(), b.height());
    screen.pixels = b.pixels();
    ++screen.serial;
    ++grwin_state.refreshes;
}

bool refresh_possible(const grwin_graph* g)
{
    return g && g->bitmap_ok && rec.has_bitmap && window_of(g) && settings.graphics;
}

// trunc, with a guard against a quotient that exact arithmetic would make
// whole falling just below it.
int trunc_size(double v) { return static_cast<int>(std::floor(v + 1e-9)); }

// The window's current placement in its parent's coordinates into the graph
// object and slot 5.
void store_placement(grwin_graph* g, pal_hwnd hwnd)
{
    const pal_rect r = pal_getplacementrect(hwnd);
    g->placement.x = static_cast<std::int16_t>(r.left);
    g->placement.y = static_cast<std::int16_t>(r.top);
    g->placement.width = static_cast<std::int16_t>(r.width());
    g->placement.height = static_cast<std::int16_t>(r.height());
    win_setplacement(GRWIN_PLACEMENT, g->placement.show, r.left, r.top, r.width(), r.height());
}

void focus_window(pal_hwnd hwnd)
{
    pal_bringwindowtotop(hwnd);
    pal_setfocus(hwnd);
}

// The closing window, when topmost, passes the focus to the next visible
// desk window below it, or to the frame.
void focus_next(pal_hwnd hwnd)
{
    if (!win_state.desk)
        return;
    const auto list = pal_children(win_state.desk);
    if (list.empty() || list.front() != hwnd)
        return;
    for (std::size_t i = 1; i < list.size(); ++i)
        if (pal_iswindowvisible(list[i])) {
            focus_window(list[i]);
            return;
        }
    if (win_state.frame)
        pal_setfocus(win_state.frame);
}

void context_menu(pal_hwnd hwnd, pal_lparam lp)
{
    const pal_hmenu menu = pal_createpopupmenu();
    if (!menu)
        return;
    auto item = [&](int id, const char* text, bool enabled) {
        pal_appendmenu(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), static_cast<std::uintptr_t>(id), text);
    };
    item(GRCMD_COPY, "&Copy Graph", true);
    item(GRCMD_SAVE, "&Save Graph...", menu_hooks.savegraph != nullptr);
    item(GRCMD_PRINT, "&Print Graph...", true);
    pal_appendmenu(menu, MF_SEPARATOR, 0, nullptr);
    item(GRCMD_PREFS, "&Graph Preferences...", menu_hooks.graphprefs_open != nullptr);
    const pal_point at = pal_clienttoscreen(hwnd, pal_point{pal_xparam(lp), pal_yparam(lp)});
    pal_trackpopupmenu(menu, TPM_RIGHTALIGN | TPM_RIGHTBUTTON, at.x, at.y, hwnd);
    pal_destroymenu(menu);
}

// The frame's Edit menu opening while the Graph window is on top.
void edit_menu(pal_hmenu menu)
{
    if (!menu || menu != wmenu_state.edit)
        return;
    pal_modifymenu(menu, CMD_COPY, MF_BYCOMMAND | MF_STRING, CMD_COPY, "&Copy Graph\tCtrl+C");
    pal_enablemenuitem(menu, CMD_COPY, MF_BYCOMMAND | MF_ENABLED);
    if (pal_isclipboardformatavailable(PAL_CF_TEXT)) {
        pal_modifymenu(menu, CMD_PASTE, MF_BYCOMMAND | MF_STRING, CMD_PASTE, "&Paste Text in Command Window\tCtrl+V");
        pal_enablemenuitem(menu, CMD_PASTE, MF_BYCOMMAND | MF_ENABLED);
    }
}

void on_size(grwin_graph* g, pal_hwnd hwnd)
{
    if (g->creating)
        return;
    store_placement(g, hwnd);
    const pal_rect c = pal_getclientrect(hwnd);
    g->target = grwin_rect{c.left, c.top, c.right, c.bottom};
    if (g->bitmap_ok)
        new_bitmap(g, c.width(), c.height());
    if (g->complete && g->bitmap_ok && rec.has_bitmap) {
        grwin_replay(false, false);
        copy_to_window(hwnd);
    }
}

// Keeps the graph's aspect ratio while an edge or corner is dragged.
void on_sizing(const grwin_graph* g, unsigned edge, pal_rect* r)
{
    if (!r || !(g->xsize > 0) || !(g->ysize > 0))
        return;
    const std::int64_t xs = static_cast<std::int64_t>(g->xsize * 100), ys = static_cast<std::int64_t>(g->ysize * 100);
    if (xs <= 0 || ys <= 0)
        return;
    const int A = static_cast<int>(gdev_muldiv(r->height(), xs, ys));
    const int B = static_cast<int>(gdev_muldiv(r->width(), ys, xs));
    switch (edge) {
    case WMSZ_LEFT:
    case WMSZ_RIGHT: r->bottom = r->top + B; break;
    case WMSZ_TOPLEFT:
    case WMSZ_BOTTOMLEFT: r->left = r->right - A; break;
    default: r->right = r->left + A; break;  // top, top-right, bottom, bottom-right
    }
}

}  // namespace

// ---- Class, creation and placement ----------------------------------------------------------------

void grwin_register()
{
    if (pal_classexists(GRWIN_CLASS))
        return;
    pal_wndclass wc;
    wc.name = GRWIN_CLASS;
    wc.proc = grwin_wndproc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.extra = 33;
    wc.icon = "IDI_APPLICATION";
    wc.cursor = "IDC_ARROW";
    wc.background = COLOR_WINDOW + 1;
    pal_registerclass(wc);
}

void grwin_create(grwin_graph* g, bool force)
{
    if (!g)
        return;
    int show = 0, x = 0, y = 0, w = 0, h = 0;
    win_getplacement(GRWIN_PLACEMENT, &show, &x, &y, &w, &h);
    g->placement =
        grwin_placement{static_cast<std::int16_t>(show), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                        static_cast<std::int16_t>(w), static_cast<std::int16_t>(h)};
    // The slot's diagonal with the graph's aspect ratio.
    int W = w, H = h;
    if (g->xsize > 0 && g->ysize > 0) {
        const double r = g->ysize / g->xsize;
        const double q = std::sqrt(double(w) * w + double(h) * h) / std::sqrt(r * r + 1);
        W = trunc_size(q);
        H = trunc_size(q * r);
    }
    auto adopt = [&] {
        if (W != g->placement.width && H != g->placement.height) {
            g->placement.width = static_cast<std::int16_t>(W);
            g->placement.height = static_cast<std::int16_t>(H);
        }
    };
    const grwin_placement& p = g->placement;
    pal_hwnd hwnd = window_of(g);
    if (show || force) {
        if (!hwnd) {
            grwin_register();
            g->placement.width = static_cast<std::int16_t>(W);
            g->placement.height = static_cast<std::int16_t>(H);
            g->creating = 1;
            hwnd = pal_createwindow(0, GRWIN_CLASS, GRWIN_TITLE,
                                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION |
                                        WS_SYSMENU | WS_THICKFRAME,
                                    p.x, p.y, p.width, p.height, win_state.desk, 0);
            g->creating = 0;
            if (hwnd)
                g->window = hwnd;
            win_tbenable(GRWIN_TOOLBUTTON, hwnd != 0);
            if (!hwnd || !force)
                return;
        } else if (!force) {
            adopt();
            pal_movewindow(hwnd, p.x, p.y, p.width, p.height, true);
            pal_invalidaterect(hwnd, nullptr, true);
            return;
        }
        adopt();
        pal_movewindow(hwnd, p.x, p.y, p.width, p.height, true);
        focus_window(hwnd);
        return;
    }
    if (hwnd) {
        adopt();
        pal_movewindow(hwnd, p.x, p.y, p.width, p.height, true);
        pal_invalidaterect(hwnd, nullptr, true);
    }
}

int grwin_show(grwin_graph* g)
{
    const pal_hwnd hwnd = window_of(g);
    if (!hwnd)
        return 0;
    grwin_create(g, false);
    if (const pal_hwnd h = window_of(g))
        focus_window(h);
    return 1;
}

// The Graph button and menu item: a minimised Graph window comes back too.
void grwin_showgraph()
{
    if (const pal_hwnd h = window_of(grwin_current); h && pal_isiconic(h))
        pal_showwindow(h, SW_RESTORE);
    grwin_show(grwin_current);
}

void grwin_destroy()
{
    if (const pal_hwnd hwnd = window_of(grwin_current))
        pal_destroywindow(hwnd);
}

void grwin_move(int x, int y, int width, int height)
{
    const pal_hwnd hwnd = window_of(grwin_current);
    if (!hwnd)
        return;
    const pal_rect now = pal_getwindowrect(hwnd);
    if (x == -1 && y == -1) {
        // The window's corner in the frame's client coordinates, less the
        // toolbar's 32 pixels: the desk's coordinates.
        pal_point corner{now.left, now.top};
        if (win_state.frame)
            corner = pal_screentoclient(win_state.frame, corner);
        x = corner.x;
        y = corner.y - 32;
    }
    if (width == -1 && height == -1) {
        width = now.width();
        height = now.height();
    }
    pal_movewindow(hwnd, x, y, width, height, true);
}

// ---- Drawing ---------------------------------------------------------------------------------------

void grwin_begin(grwin_graph* g)
{
    g->complete = 0;
    if (!settings.graphics) {
        g->target = grwin_rect{0, 0, std::max(1, grec_state.width), std::max(1, grec_state.height)};
        return;
    }
    grwin_create(g, true);
    g->printing = 0;
    g->copying = 0;
    const pal_hwnd hwnd = window_of(g);
    if (hwnd && pal_isiconic(hwnd))
        pal_showwindow(hwnd, SW_RESTORE);
    if (hwnd)
        pal_draw_clear(hwnd);
    const pal_rect c = hwnd ? pal_getclientrect(hwnd) : pal_rect{};
    g->target = grwin_rect{c.left, c.top, c.right, c.bottom};
    g->bitmap_ok = 1;
    g->memdc = 1;
    new_bitmap(g, c.width(), c.height());
    if (!g->bitmap_ok) {
        // Nothing to draw on: the window has no pixel.
        g->memdc = 0;
        g->dc = 0;
        return;
    }
    g->windc = 1;
    g->dc = g->memdc;
}

void grwin_finish(grwin_graph* g)
{
    if (g->complete)
        return;
    if (!settings.graphics) {
        g->complete = 1;
        return;
    }
    if (g->bitmap_ok) {
        g->windc = 0;
        copy_to_window(window_of(g));
    }
    g->complete = 1;
}

void grwin_tick()
{
    if (!refresh_possible(grwin_current))
        return;
    if (++grwin_state.ticks >= GRWIN_REFRESH_EVERY)
        grwin_refresh();
}

void grwin_refresh()
{
    const grwin_graph* g = grwin_current;
    if (!refresh_possible(g))
        return;
    copy_to_window(window_of(g));
    grwin_state.ticks = 0;
}

void grwin_replay(bool interruptible, bool quiet)
{
    grwin_graph* g = grwin_current;
    if (!g)
        return;
    ++grwin_state.replays;
    const pal_hwnd hwnd = window_of(g);
    // The failure text lies over the window's picture until a replay or a
    // new drawing begins.
    if (hwnd)
        pal_draw_clear(hwnd);
    if (grec_rewindread(&g->stream)) {
        if (hwnd)
            pal_draw_text(hwnd, 20, 20, FAILED_TEXT, 0x000000);
        return;
    }
    const int slot = grec_devregister(g->device.callback, g->device.data);
    if (slot < 0)
        return;
    grec_devsetup(g);
    grec_devbegin();
    grec_devcolors(g);
    for (;;) {
        if (interruptible) {
            // Printing's Cancel: the messages waiting are dispatched first.
            con_pumpinput();
            if (g->abort)
                break;
        }
        const int b = grec_readbyte(&g->stream);
        if (!interruptible && !quiet)
            grwin_tick();
        if (grec_replayrec(&g->stream, b) != 0)
            break;
    }
    grec_devend();
    grec_devrelease(slot);
}

// ---- The window's context ---------------------------------------------------------------------------

// The device has stored the graph's sizes before it starts a screen
// drawing; the window's begin makes the bitmap whose size it reads next.
void grwin_canvas::start() { grwin_begin(rec.graph); }
void grwin_canvas::tick() { grwin_tick(); }
// The device dispatches the pending input itself after the update.
void grwin_canvas::update() { grwin_refresh(); }
void grwin_canvas::finish() { grwin_finish(rec.graph); }

gdev_canvas* grwin_context(grwin_graph* g)
{
    rec.graph = g;
    return &rec.canvas;
}

// ---- Commands and messages ---------------------------------------------------------------------------

namespace {
// Keys, characters and pastes meant for the Command window: the window is
// shown and its edit control gets the message; a paste also takes the focus.
void to_command(unsigned msg, pal_wparam wp, pal_lparam lp, bool focus)
{
    cmdw_show();
    const pal_hwnd edit = cmdw_edit();
    if (!edit)
        return;
    if (focus)
        pal_setfocus(edit);
    pal_sendmessage(edit, msg, wp, lp);
}
}  // namespace

void grwin_prefs()
{
    if (menu_hooks.graphprefs_open)
        menu_hooks.graphprefs_open();
}

bool grwin_command(grwin_graph* g, int id)
{
    switch (id) {
    case GRCMD_COPY:
        if (grec_prefs.exportp.copyasemf)
            grwin_copyemf(g);
        else
            grwin_copywmf(g);
        return true;
    case GRCMD_PRINT: grwin_print(g); return true;
    case GRCMD_SAVE:
        if (!menu_hooks.savegraph)
            return false;
        menu_hooks.savegraph();
        return true;
    case GRCMD_PREFS:
        if (!menu_hooks.graphprefs_open)
            return false;
        grwin_prefs();
        return true;
    default: return false;
    }
}

pal_lresult grwin_wndproc(pal_hwnd hwnd, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    grwin_graph* g = grwin_current;
    if (!g)
        return pal_defwindowproc(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_CREATE: g->window = hwnd; return 0;
    case WM_DESTROY:
        drop_bitmap(g);
        win_tbenable(GRWIN_TOOLBUTTON, false);
        focus_next(hwnd);
        g->window = 0;
        return 0;
    case WM_MOVE: store_placement(g, hwnd); return 0;
    case WM_SIZE:
        // A minimised window keeps its placement and its bitmap.
        if (wp != SIZE_MINIMIZED)
            on_size(g, hwnd);
        return 0;
    case WM_PAINT:
        if (g->creating)
            return pal_defwindowproc(hwnd, msg, wp, lp);
        if (g->bitmap_ok && rec.has_bitmap)
            copy_to_window(hwnd);
        else
            grwin_replay(false, false);
        return pal_defwindowproc(hwnd, msg, wp, lp);
    case WM_MOUSEACTIVATE: grwin_show(g); return 0;
    case WM_KEYDOWN:
        // Paging through and recalling earlier commands work from here too.
        if (wp == VK_PRIOR || wp == VK_NEXT || (wp == 'R' && pal_getkeystate(VK_CONTROL) < 0)) {
            to_command(msg, wp, lp, false);
            return 0;
        }
        return pal_defwindowproc(hwnd, msg, wp, lp);
    case WM_CHAR:
        // Typing into the graph types into the Command window, unless the
        // Data Editor or a dialog holds the keys.
        if (win_modalstate == 0)
            to_command(msg, wp, lp, false);
        return 0;
    case WM_PASTE: to_command(msg, wp, lp, true); return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        if (win_state.frame)
            return pal_sendmessage(win_state.frame, msg, wp, lp);
        return 0;
    case WM_COMMAND:
        if (grwin_command(g, static_cast<int>(pal_loword(wp))))
            return 0;
        return pal_defwindowproc(hwnd, msg, wp, lp);
    case WM_INITMENUPOPUP: edit_menu(static_cast<pal_hmenu>(wp)); return 0;
    case WM_RBUTTONDOWN: context_menu(hwnd, lp); return 0;
    case WM_SIZING: on_sizing(g, static_cast<unsigned>(wp), reinterpret_cast<pal_rect*>(lp)); return 1;
    default: return pal_defwindowproc(hwnd, msg, wp, lp);
    }
}
