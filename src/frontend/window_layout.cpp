// The layout of the front end's windows: the placement table, the measured
// frame metrics, the two default layouts, moving windows back onto the
// screen, and the frame's title among this user's running copies.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zanto/frontend/frontend.h"
#include "zanto/core/paths.h"
#include "zanto/platform/held_files.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/settings.h"

win_state_t win_state;
win_hooks_t win_hooks;

namespace {

const char* const PLACEMENT_NAMES[WPL_COUNT] = {"TextWin", "CmdWin", "RevWin", "VarWin", "LogWin",   "GphWin",
                                                "HlpWin",  "EdtWin", "DoeWin", "",       "RevWinNF", "VarWinNF"};

constexpr const char* BASE_TITLE = "Plenar Zanto 8.2";
constexpr int MAX_COPIES = 400;

std::string numbered(int n)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d - %s", n, BASE_TITLE);
    return buf;
}

void set(int i, int shown, int x, int y, int w, int h) { win_setplacement(i, shown, x, y, w, h); }

}  // namespace

const char* win_placementname(int i) { return i >= 0 && i < WPL_COUNT ? PLACEMENT_NAMES[i] : ""; }

void win_setplacement(int i, int shown, int x, int y, int width, int height)
{
    if (i < 0 || i >= WPL_COUNT)
        return;
    win_state.placements[i] = {static_cast<std::int16_t>(shown), static_cast<std::int16_t>(x),
                               static_cast<std::int16_t>(y), static_cast<std::int16_t>(width),
                               static_cast<std::int16_t>(height)};
}

void win_getplacement(int i, int* shown, int* x, int* y, int* width, int* height)
{
    if (i < 0 || i >= WPL_COUNT)
        return;
    const win_placement& p = win_state.placements[i];
    if (shown)
        *shown = p.shown;
    if (x)
        *x = p.x;
    if (y)
        *y = p.y;
    if (width)
        *width = p.width;
    if (height)
        *height = p.height;
}

// ---- Metrics --------------------------------------------------------------------------------------

int win_fontmetrics(pal_textmetric* tm, int kind)
{
    // The text windows' default font: a fixed-pitch face of a height that
    // depends on the window and the screen; line gap 1 for Results, 0 for a
    // Viewer.
    pal_logfont f;
    f.face = "Lucida Console";
    f.pitchandfamily = 0x31;
    f.charset = 1;
    f.height = kind == 0 ? (win_state.largescreen ? -13 : -10) : (win_state.largescreen ? -11 : -10);
    if (tm)
        *tm = pal_fontmetrics(f);
    return kind == 0 ? 1 : 0;
}

void win_measure(int* reswidth, int* resheight, int* viewwidth, int* statusheight)
{
    win_state_t& s = win_state;
    if (!s.measured) {
        // A hidden window with a scroll bar and a status bar shows what the
        // frame, the caption and the bars take.
        const pal_hwnd w = pal_createwindow(0, PAL_STATIC, "", WS_OVERLAPPEDWINDOW | WS_VSCROLL, 0, 0, 100, 100, 0, 0);
        pal_showscrollbar(w, 1, false);
        const pal_hwnd sb = pal_createwindow(0, PAL_STATUSBAR, "", WS_CHILD, 0, 0, 0, 0, w, 2);
        s.statusheight = pal_getclientrect(sb).bottom;
        const pal_rect wr = pal_getwindowrect(w), cr = pal_getclientrect(w);
        s.hborder = wr.width() - cr.right;
        if (s.hborder < 0)
            s.hborder = 0;
        if (s.hborder > 100)
            s.hborder = 8;
        s.vextra = wr.height() - cr.bottom;
        pal_showscrollbar(w, 1, true);
        s.scrollwidth = cr.right - pal_getclientrect(w).right;
        pal_destroywindow(w);
        s.measured = true;
    }
    if (statusheight)
        *statusheight = s.statusheight;
    if (reswidth || resheight) {
        pal_textmetric tm;
        const int gap = win_fontmetrics(&tm, 0);
        if (reswidth)
            *reswidth = tm.avecharwidth * 80 + s.scrollwidth + s.hborder;
        if (resheight)
            *resheight = (tm.height + gap) * 25 + s.statusheight + s.vextra + s.hborder;
    }
    if (viewwidth) {
        pal_textmetric tm;
        win_fontmetrics(&tm, 1);
        *viewwidth = tm.avecharwidth * 80 + s.scrollwidth + s.hborder + 10;
    }
}

// ---- The default layouts ------------------------------------------------------------------------------

void win_defaultlayout()
{
    win_state_t& s = win_state;
    const int sw = pal_getsystemmetrics(SM_CXSCREEN), sh = pal_getsystemmetrics(SM_CYSCREEN);
    if (s.largescreen) {
        int W = 0, H = 0, V = 0;
        win_measure(&W, &H, &V, nullptr);
        const int B = s.hborder;
        const int fw = 820, fh = s.themed ? 590 : 570;
        const int fx = std::max({(sw - fw) / 2, 0, 144});
        const int fy = std::max((sh - fh) / 2, 0);
        s.frameplace[0] = static_cast<std::int16_t>(fx);
        s.frameplace[1] = static_cast<std::int16_t>(fy);
        s.frameplace[2] = static_cast<std::int16_t>(fw);
        s.frameplace[3] = static_cast<std::int16_t>(fh);
        const int Q = 817 - B - W;   // the floating Review and Variables windows' width
        const int R = (H + 64) / 2;  // and their height
        set(WPL_RESULTS, 1, 819 - B - W, 9, W, H);
        set(WPL_COMMAND, 1, 819 - B - W, H + 10, W, 63);
        set(WPL_REVIEW, 1, fx - Q - 1, fy + 70, Q, R);
        set(WPL_VARIABLES, 1, fx - Q - 1, fy + 71 + R, Q, R);
        set(WPL_LOG, 1, 145, 80, 488, 254);
        set(WPL_GRAPH, 1, 189, 63, 582, 388);
        set(WPL_VIEWER, 0, 819 - B - V, 1, V, 334);
        set(WPL_DATAEDITOR, 0, 0, 0, 577, 401);
        set(WPL_DOEDITOR, 0, 15, 15, 640, 400);
        set(WPL_UNUSED, 1, 157, 0, 486, 322);
        set(WPL_REVIEW_DOCKED, 1, 1, 9, Q, R);
        set(WPL_VARIABLES_DOCKED, 1, 1, R + 10, Q, R);
        return;
    }
    const int fx = std::max((sw - 640) / 2, 0), fy = std::max((sh - 480) / 2, 0);
    s.frameplace[0] = static_cast<std::int16_t>(fx);
    s.frameplace[1] = static_cast<std::int16_t>(fy);
    s.frameplace[2] = 640;
    s.frameplace[3] = 480;
    set(WPL_RESULTS, 1, 138, 17, 495, 299);
    set(WPL_COMMAND, 1, 138, 314, 495, 61);
    set(WPL_REVIEW, 1, fx + 3, fy + 75, 140, 177);
    set(WPL_VARIABLES, 1, fx + 3, fy + 252, 140, 198);
    set(WPL_LOG, 1, 145, 80, 488, 254);
    set(WPL_GRAPH, 1, 145, 0, 488, 320);
    set(WPL_VIEWER, 0, 75, 23, 447, 320);
    set(WPL_DATAEDITOR, 0, 0, 0, 577, 360);
    set(WPL_DOEDITOR, 0, 15, 15, 550, 400);
    set(WPL_UNUSED, 1, 145, 0, 488, 320);
    set(WPL_REVIEW_DOCKED, 1, 0, 17, 140, 177);
    set(WPL_VARIABLES_DOCKED, 1, 0, 194, 140, 198);
}

// ---- Back onto the screen ---------------------------------------------------------------------------------

void win_showonscreen(pal_hwnd hwnd, int show)
{
    if (pal_getwindowlong(hwnd, GWL_STYLE) & WS_CHILD) {
        pal_showwindow(hwnd, show);
        return;
    }
    pal_rect scr{pal_getsystemmetrics(SM_XVIRTUALSCREEN), pal_getsystemmetrics(SM_YVIRTUALSCREEN), 0, 0};
    scr.right = scr.left + pal_getsystemmetrics(SM_CXVIRTUALSCREEN);
    scr.bottom = scr.top + pal_getsystemmetrics(SM_CYVIRTUALSCREEN);
    if (scr.width() == 0 || scr.height() == 0)
        scr = {0, 0, pal_getsystemmetrics(SM_CXSCREEN), pal_getsystemmetrics(SM_CYSCREEN)};
    if (scr.width() == 0 || scr.height() == 0) {
        pal_showwindow(hwnd, show);
        return;
    }
    const pal_rect r = pal_getwindowrect(hwnd);
    const bool outside = r.right <= scr.left || r.left >= scr.right || r.bottom <= scr.top || r.top >= scr.bottom;
    if (outside) {
        int x = r.left, y = r.top;
        if (r.left >= scr.right)
            x = scr.right - r.width();
        else if (r.right <= scr.left)
            x = scr.left;
        if (r.top >= scr.bottom)
            y = scr.bottom - r.height();
        else if (r.bottom <= scr.top)
            y = scr.top;
        pal_movewindow(hwnd, x, y, r.width(), r.height(), false);
    }
    pal_showwindow(hwnd, show);
}

// ---- The title -------------------------------------------------------------------------------------------

std::string win_choosetitle(const std::vector<std::string>& others)
{
    auto taken = [&](const std::string& t) { return std::find(others.begin(), others.end(), t) != others.end(); };
    const bool base = taken(BASE_TITLE);
    bool any = base;
    for (int n = 1; n <= MAX_COPIES && !any; ++n)
        any = taken(numbered(n));
    if (!any)
        return BASE_TITLE;
    for (int n = base ? 2 : 1; n <= MAX_COPIES; ++n)
        if (!taken(numbered(n)))
            return numbered(n);
    return numbered(MAX_COPIES);
}

// Each running copy publishes its title in a file of its instance in the
// temporary directory: its process id, then the title.  A file whose
// process has ended is a copy that no longer runs.
namespace {

// The name of an instance's title file, in the shared temporary folder.
std::string title_name(int instance)
{
    char inst[7];
    tmp_base34(static_cast<std::uint32_t>(instance < 0 ? 0 : instance), inst);
    return "ZAT" + std::string(inst + 4) + "title.tmp";
}

std::string published;  // the file this copy wrote

}  // namespace

void win_publishtitle(const std::string& title)
{
    if (paths_state.instance < 0)
        return;
    const std::string name = title_name(paths_state.instance);
    // The shared folder: an old file of this user's under the name is
    // removed, and the file is made afresh, never written through whatever
    // else stands there.
    const plat_held shared = tmp_holdshared();
    plat_heldunlink(shared.get(), name.c_str());
    const int fd = plat_heldcreate(shared.get(), name.c_str());
    if (fd < 0)
        return;
    const std::string text = std::to_string(plat_getpid()) + "\n" + title + "\n";
    plat_write(fd, text.data(), text.size());
    plat_close(fd);
    published = name;
}

void win_unpublishtitle()
{
    if (published.empty())
        return;
    plat_heldunlink(tmp_holdshared().get(), published.c_str());
    published.clear();
}

std::vector<std::string> win_runningtitles()
{
    std::vector<std::string> titles;
    // The shared temporary folder held open while its title files are read:
    // names are taken inside it, a link is never followed.
    const plat_held shared = tmp_holdshared();
    if (!shared)
        return titles;
    const std::string mine = paths_state.instance >= 0 ? title_name(paths_state.instance) : std::string();
    for (const std::string& name : plat_heldnames(shared.get())) {
        if (name.size() != 3 + 2 + 9 || name.compare(0, 3, "ZAT") != 0 || name.compare(5, 9, "title.tmp") != 0 ||
            name == mine)
            continue;
        // Only a regular file is read: a link, FIFO or device under the name
        // is never opened.
        std::string text;
        if (plat_heldread(shared.get(), name.c_str(), 599, text, false) != PLAT_READ_OK || text.empty())
            continue;
        const std::size_t nl = text.find('\n');
        if (nl == std::string::npos)
            continue;
        const int pid = std::atoi(text.substr(0, nl).c_str());
        if (pid <= 0 || !plat_pidalive(pid))
            continue;
        std::string title = text.substr(nl + 1);
        if (!title.empty() && title.back() == '\n')
            title.pop_back();
        titles.push_back(title);
    }
    return titles;
}

void win_sidedestroyed(int slot, bool alone)
{
    int shown, x, y, w, hh;
    win_getplacement(slot, &shown, &x, &y, &w, &hh);
    win_setplacement(slot, 0, x, y, w, hh);
    if (alone) {
        if (win_state.frame)
            pal_bringwindowtotop(win_state.frame);
        cmdw_show();
    }
}

pal_hwnd win_placeside(int slot, pal_hwnd frame, bool floating, const char* wclass, const char* title, int force)
{
    int shown = 0, x = 0, y = 0, w = 0, h = 0;
    win_getplacement(slot, &shown, &x, &y, &w, &h);
    const bool exists = frame && pal_iswindow(frame);
    if (!shown && !force) {
        if (exists)
            pal_sendmessage(frame, WM_CLOSE);
        return pal_hwnd{};
    }
    if (!exists) {
        const pal_hwnd desk = win_state.desk;
        if (!desk || !pal_iswindowvisible(desk))
            return pal_hwnd{};
        unsigned style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
        if (!floating)
            style |= WS_CHILD;
        const pal_hwnd f = pal_createwindow(0, wclass, title, style, x, y, w, h, desk, 0);
        if (!f)
            return pal_hwnd{};
        win_setplacement(slot, 1, x, y, w, h);
        const bool minimised = win_state.frame && pal_isiconic(win_state.frame);
        if (!(floating && minimised))
            win_showonscreen(f, SW_SHOW);
        return f;
    }
    if (shown) {
        if (floating && pal_getkeystate(VK_CONTROL) < 0 && win_state.frame) {
            // Ctrl held: moved along with the main window.
            const pal_rect r = pal_getwindowrect(win_state.frame);
            x += r.left - win_state.frameplace[0];
            y += r.top - win_state.frameplace[1];
        }
        pal_movewindow(frame, x, y, w, h, true);
    }
    return pal_hwnd{};
}
