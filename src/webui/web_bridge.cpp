// The bridge of the web view (see web_bridge.h).  The page decides nothing:
// it shows what is sent here and reports input, which goes to the window
// code through the same pal_user_* routines the test driver uses.
#include "web_bridge.h"
#include "web_dedit.h"
#include "web_doedit.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "page_text.h"
#include "web_controls.h"
#include "web_graph.h"
#include "web_requests.h"
#include "zanto/core/interp_state.h"
#include "zanto/frontend/frontend.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/platform/break.h"
#include "zanto/platform/platform.h"
#include "zanto/textwin/textwin.h"
#include "zanto/viewer_window/viewer.h"

namespace {

using json = nlohmann::json;

// The height of the page's menu bar above the frame's client area.
constexpr int PAGE_MENUBAR = 20;

std::string dump(const json& j) { return web_dump(j); }

// The rows of one text pane as the page holds them.
struct pane_state {
    std::uint64_t serial = 0;
    long top = 0;
    std::vector<std::string> rows;
    std::string info, scheme;
};

struct bridge_state {
    bool whole = true;
    std::string windows, menubar, requests, frame_controls;
    std::map<pal_hwnd, pane_state> panes;
    // Per panel (and the frame), the controls as last sent: their order and
    // each one's state.
    struct root_controls {
        std::vector<pal_hwnd> order;
        std::map<pal_hwnd, std::string> items;
    };
    std::map<pal_hwnd, root_controls> controls;
    // The Command line as the page last knew it.
    pal_hwnd edit = 0;
    std::string text;
    long s0 = -1, s1 = -1;
    std::uint64_t seq = 0;  // the page's last input to the edit
    std::uint64_t seqsent = 0;
    // The toolbar's Clear --more-- button as the page last knew it.
    std::string more;
    // The number of the page's latest input, the latest the program has
    // answered (its messages all handled), and what the page was last told.
    std::uint64_t inseq = 0, answered = 0, answeredsent = 0;
    pal_hwnd focussent = 0;
    // Whether the program waited for input at the last flush; the latest
    // input that came while it waited (it may have set the program's work
    // going: a command typed, a menu item); the work the page was last told
    // of (0: none, the program waits).
    bool idle = false;
    std::uint64_t idleseq = 0, worksent = 0;
    // A Ctrl+Break that came with input not yet handled, or while no line
    // executed: it waits for that input and the line.
    bool breakwaits = false;
    // When each shown window last opened or took the focus (a count), the
    // window that held the focus at the last flush, and whether a flush has
    // shown the page its windows.
    std::map<pal_hwnd, std::uint64_t> raised;
    std::uint64_t raisecount = 0;
    pal_hwnd focustop = 0;
    bool shownonce = false;
    // Windows the person pressed or moved since the last flush: one of them
    // that took the focus lies where the person put it and is not moved
    // inside the desk, also when its press and its drag came together.
    std::vector<pal_hwnd> placed;
};
bridge_state br;

// The desk's client area in screen coordinates: the page's origin.
pal_point desk_origin()
{
    if (!win_state.desk || !pal_iswindow(win_state.desk))
        return {0, 0};
    return pal_clienttoscreen(win_state.desk, {0, 0});
}

// The text window record a pane shows: the Results window's or a Viewer's.
view_window* pane_record(pal_hwnd pane)
{
    if (!pane || !pal_iswindow(pane))
        return nullptr;
    if (pane == resw_pane())
        return &view_results;
    const pal_hwnd frame = pal_getparent(pane);
    view_window* v = view_isviewer(frame) ? view_fromwindow(frame) : nullptr;
    return v && v->pane == pane ? v : nullptr;
}

// The text pane of a panel, if it has one.
pal_hwnd text_pane_of(pal_hwnd h)
{
    if (h == resw_frame())
        return resw_pane();
    if (view_isviewer(h))
        if (view_window* v = view_fromwindow(h))
            return v->pane;
    return 0;
}

bool is_graph(pal_hwnd h) { return pal_getclassname(h) == GRWIN_CLASS; }

// Windows the page gives a close box: a dialog file's (it presses Cancel
// there), one whose owner asks for it (the Data Editor), and those whose
// system menus offer Close: the Graph window, a Viewer, the Do-file Editor
// (which asks to save first), the Review and Variables windows.
bool has_closebox(pal_hwnd h)
{
    if (pal_getprop(h, "dialog") == 1 || pal_getprop(h, "closebox") == 1 || is_graph(h) || view_isviewer(h))
        return true;
    const std::string cls = pal_getclassname(h);
    return cls == WCLASS_DOEDIT || cls == WCLASS_REVIEW || cls == WCLASS_VARIABLES;
}

// The frame is the page: its client area is the page below the menu bar,
// so that the desk, the status bar and a maximised window follow the page's size.
void frame_fills_page(int width, int height)
{
    const pal_hwnd f = win_state.frame;
    if (!f || !pal_iswindow(f) || pal_isiconic(f) || width <= 0 || height <= 0)
        return;
    const pal_rect wr = pal_getwindowrect(f), cr = pal_getclientrect(f);
    const int cx = width + (wr.right - wr.left - cr.right);
    const int cy = std::max(1, height - PAGE_MENUBAR) + (wr.bottom - wr.top - cr.bottom);
    if (cr.right == width && wr.bottom - wr.top == cy)
        return;
    pal_movewindow(f, wr.left, wr.top, cx, cy, true);
    // A maximised desk window fills the desk at its new size.
    if (win_state.desk && pal_iswindow(win_state.desk)) {
        const pal_rect dc = pal_getclientrect(win_state.desk);
        for (pal_hwnd c : pal_children(win_state.desk))
            if (pal_iszoomed(c))
                pal_movewindow(c, 0, 0, dc.right, dc.bottom, true);
    }
}

// A press in a window, as the window system handles it: the desk window
// holding it comes to the top and the window gets the focus.
void press_activates(pal_hwnd w)
{
    pal_hwnd top = w;
    while (top && pal_getparent(top) != win_state.desk && (pal_getwindowlong(top, GWL_STYLE) & WS_CHILD))
        top = pal_getparent(top);
    if (top && pal_getparent(top) == win_state.desk && pal_gettopwindow(win_state.desk) != top)
        pal_bringwindowtotop(top);
    if (pal_getfocus() != w)
        pal_setfocus(w);
}

// A press on a window's panel, as the window system handles it: on the
// caption the window's own handler runs first (the Command window shows
// itself, the Results window and a Viewer raise themselves, the Review and
// Variables windows take the focus); then, whatever part was pressed, the
// window comes to the top and, unless the focus is in it already, takes it.
// What the part pressed sends itself (a control's click, a pane's mouse)
// follows.
constexpr pal_wparam HIT_CAPTION = 2;
void press_window(pal_hwnd w, bool caption)
{
    if (caption)
        pal_sendmessage(w, WM_NCLBUTTONDOWN, HIT_CAPTION, 0);
    if (!pal_iswindow(w) || !pal_iswindowvisible(w))
        return;
    const bool desk_child = pal_getparent(w) == win_state.desk && (pal_getwindowlong(w, GWL_STYLE) & WS_CHILD);
    if (desk_child ? pal_gettopwindow(win_state.desk) != w : pal_getactivewindow() != w)
        pal_bringwindowtotop(w);
    const pal_hwnd f = pal_getfocus();
    if (f != w && !pal_ischild(w, f))
        pal_setfocus(w);
}

// Windows the page draws itself: the text panes, the Command line, the desk,
// the Data Editor's grid.
bool drawn_apart(pal_hwnd h)
{
    if (h == win_state.desk || h == cmdw_edit() || web_dedit_isgrid(h))
        return true;
    return pane_record(h) != nullptr;
}

// The windows the page shows as panels: the desk's children, then the
// frame's other visible top-level windows (the Review window floating,
// dialogs, property sheets, the drop-down variable list).
// The window at the end of w's chain of owners (w itself when unowned).
pal_hwnd root_owner(pal_hwnd w)
{
    pal_hwnd r = w;
    for (int guard = 0; guard < 64; ++guard) {
        const auto o = static_cast<pal_hwnd>(pal_getwindowlong(r, GWL_HWNDPARENT));
        if (!o || !pal_iswindow(o) || (pal_getwindowlong(r, GWL_STYLE) & WS_CHILD))
            break;
        r = o;
    }
    return r;
}

std::vector<pal_hwnd> shown_windows()
{
    // pal lists windows top first; the page stacks later panels above, so
    // each list goes bottom first.  The frame's own windows (its desk's
    // children and the windows it owns) keep pal's order.  A window of its
    // own (the Do-file Editor) lies among the desk's windows as it would
    // over or under the frame: below the first desk window that opened or
    // took the focus after it did, so that a window taking the focus comes
    // to the top (the Data Editor opened while the Do-file Editor is up).
    std::vector<pal_hwnd> desk;
    if (win_state.desk && pal_iswindow(win_state.desk)) {
        const std::vector<pal_hwnd> kids = pal_children(win_state.desk);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (pal_iswindowvisible(*it))
                desk.push_back(*it);
    }
    const auto when = [](pal_hwnd h) {
        const auto it = br.raised.find(h);
        return it == br.raised.end() ? std::uint64_t{0} : it->second;
    };
    std::vector<std::vector<pal_hwnd>> under(desk.size() + 1);
    const std::vector<pal_hwnd> tops = pal_toplevelwindows();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        if (*it == win_state.frame || !pal_iswindowvisible(*it))
            continue;
        const pal_hwnd owner = root_owner(*it);
        std::size_t at = desk.size();
        if (owner != win_state.frame && owner != win_state.desk && when(owner) != 0)
            for (std::size_t i = 0; i < desk.size(); ++i)
                if (when(desk[i]) > when(owner)) {
                    at = i;
                    break;
                }
        under[at].push_back(*it);
    }
    std::vector<pal_hwnd> out;
    for (std::size_t i = 0; i <= desk.size(); ++i) {
        out.insert(out.end(), under[i].begin(), under[i].end());
        if (i < desk.size())
            out.push_back(desk[i]);
    }
    return out;
}

// The shown window holding w (w itself, or its ancestor among them).
pal_hwnd shown_holder(pal_hwnd w, const std::vector<pal_hwnd>& shown)
{
    for (pal_hwnd h = w; h && pal_iswindow(h); h = pal_getparent(h))
        if (std::find(shown.begin(), shown.end(), h) != shown.end())
            return h;
    return 0;
}

// Moves a window that lies partly beyond the desk's visible area inside it
// where it fits, else so that its caption's start does.  Minimised,
// maximised and captionless windows (a drop-down list placed at its field)
// keep their places.
void fit_in_desk(pal_hwnd h)
{
    const pal_hwnd deskw = win_state.desk;
    if (!deskw || !pal_iswindow(deskw) || !pal_iswindow(h) || pal_isiconic(h) || pal_iszoomed(h))
        return;
    const unsigned style = static_cast<unsigned>(pal_getwindowlong(h, GWL_STYLE));
    if ((style & WS_CAPTION) != WS_CAPTION)
        return;
    const pal_rect area = pal_getclientrect(deskw);
    const pal_point o = desk_origin();
    const pal_rect r = pal_getwindowrect(h);
    const int w = r.right - r.left, ht = r.bottom - r.top;
    const int x0 = r.left - o.x, y0 = r.top - o.y;
    const auto fit = [](int at, int size, int room) { return size <= room ? std::clamp(at, 0, room - size) : 0; };
    const int x = fit(x0, w, area.right), y = fit(y0, ht, area.bottom);
    if (x == x0 && y == y0)
        return;
    // A desk window moves in the desk's client coordinates, a window of its
    // own (or the frame's) in the screen's.
    const bool child = (style & WS_CHILD) != 0;
    const pal_point to = child ? pal_screentoclient(pal_getparent(h), {x + o.x, y + o.y}) : pal_point{x + o.x, y + o.y};
    pal_setwindowpos(h, 0, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Before the windows go to the page: a window that opened since the last
// flush, or that took the focus, is counted as raised (shown_windows stacks
// by it).  One that opened is moved inside the desk, unless the person
// pressed or moved it since the last flush; one that only took the focus
// again lies where it was (the person may have put it there).  The windows
// shown when a page connects keep their places: the desk scrolls to them.
void note_raised()
{
    const std::vector<pal_hwnd> shown = shown_windows();
    const pal_hwnd focus = shown_holder(pal_getfocus(), shown);
    std::vector<pal_hwnd> fresh;
    for (pal_hwnd h : shown)
        if (!br.raised.contains(h)) {
            br.raised[h] = ++br.raisecount;
            fresh.push_back(h);
        }
    if (focus && focus != br.focustop)
        br.raised[focus] = ++br.raisecount;
    br.focustop = focus;
    std::erase_if(br.raised,
                  [&](const auto& e) { return std::find(shown.begin(), shown.end(), e.first) == shown.end(); });
    if (br.shownonce)
        for (pal_hwnd h : fresh)
            if (std::find(br.placed.begin(), br.placed.end(), h) == br.placed.end())
                fit_in_desk(h);
    br.placed.clear();
    br.shownonce = true;
}

bool shown_window(pal_hwnd w)
{
    for (pal_hwnd h : shown_windows())
        if (h == w)
            return true;
    return false;
}

// Whether page input may reach w: a window the page was shown, that is a
// visible window whose ancestors up to a shown window (or the frame) are
// visible too.  Input naming a closed or hidden window, or a handle the page
// was never shown, is dropped.
bool shown_target(pal_hwnd w)
{
    const std::vector<pal_hwnd> shown = shown_windows();
    for (pal_hwnd h = w; h && pal_iswindow(h); h = pal_getparent(h)) {
        if (!pal_iswindowvisible(h))
            return false;
        if (h == win_state.frame || std::find(shown.begin(), shown.end(), h) != shown.end())
            return true;
    }
    return false;
}

json window_entry(pal_hwnd h, int z)
{
    const pal_rect r = pal_getwindowrect(h);
    const pal_point o = desk_origin();
    const pal_rect client = pal_getclientrect(h);
    const pal_point c = pal_clienttoscreen(h, {0, 0});
    const unsigned style = static_cast<unsigned>(pal_getwindowlong(h, GWL_STYLE));
    json j = {{"h", h},
              {"cls", pal_getclassname(h)},
              {"title", pal_getwindowtext(h)},
              {"x", r.left - o.x},
              {"y", r.top - o.y},
              {"cx", r.right - r.left},
              {"cy", r.bottom - r.top},
              // the client area inside the panel
              {"ix", c.x - r.left},
              {"iy", c.y - r.top},
              {"icx", client.right},
              {"icy", client.bottom},
              {"z", z},
              // a window without a caption (a popup) is drawn bare
              {"cap", (style & WS_CAPTION) == WS_CAPTION},
              {"top", pal_getparent(h) != win_state.desk},
              // the window's flags: a disabled window takes no input, a
              // minimised one shows its caption only
              {"en", pal_iswindowenabled(h)},
              {"min", pal_isiconic(h)},
              {"max", pal_iszoomed(h)}};
    if (const pal_hwnd pane = text_pane_of(h); pane && pal_iswindowvisible(pane)) {
        const pal_rect pr = pal_getplacementrect(pane);
        // icx: the width left of the pane's scroll bar.
        j["pane"] = {{"h", pane},
                     {"x", pr.left},
                     {"y", pr.top},
                     {"cx", pr.right - pr.left},
                     {"cy", pr.bottom - pr.top},
                     {"icx", pal_getclientrect(pane).right}};
    }
    if (h == cmdw_frame() && cmdw_edit()) {
        const pal_rect er = pal_getplacementrect(cmdw_edit());
        j["edit"] = {
            {"h", cmdw_edit()}, {"x", er.left}, {"y", er.top}, {"cx", er.right - er.left}, {"cy", er.bottom - er.top}};
    }
    if (is_graph(h))
        j["graph"] = true;
    // A dialog window of a dialog file: a close box in place of minimising,
    // and a fixed size.
    if (pal_getprop(h, "dialog") == 1)
        j["dlg"] = true;
    // A window with a close box (the Data Editor, the Graph window, a Viewer).
    if (pal_getprop(h, "dialog") != 1 && has_closebox(h))
        j["close"] = true;
    return j;
}

std::string windows_message()
{
    json list = json::array();
    int z = 0;
    for (pal_hwnd h : shown_windows())
        list.push_back(window_entry(h, z++));
    json d = {{"t", "windows"}, {"list", list}, {"focus", pal_getfocus()}};
    // The frame is the page: its title and flags (minimised, disabled under a modal box).
    if (win_state.frame && pal_iswindow(win_state.frame)) {
        d["frame"] = {{"h", win_state.frame},
                      {"title", pal_getwindowtext(win_state.frame)},
                      {"en", pal_iswindowenabled(win_state.frame)},
                      {"min", pal_isiconic(win_state.frame)}};
        // Where the desk stands in the frame's client area (below the toolbar).
        if (win_state.desk && pal_iswindow(win_state.desk)) {
            const pal_rect dr = pal_getplacementrect(win_state.desk);
            d["desk"] = {{"x", dr.left}, {"y", dr.top}, {"cx", dr.right - dr.left}, {"cy", dr.bottom - dr.top}};
        }
    }
    return dump(d);
}

std::string scheme_json(const view_window& v)
{
    json c = json::array();
    for (const view_style& s : v.styles)
        c.push_back({{"c", web_colour(s.colour)}, {"b", s.bold}, {"u", s.underline}});
    return dump(json{{"styles", c}, {"bg", web_colour(v.bgbrush)}});
}

std::string row_json(const pal_textrow& row)
{
    json runs = json::array(), links = json::array();
    for (const pal_textrun& r : row.runs)
        runs.push_back({r.start, r.length, r.colour,
                        (r.bold ? 1 : 0) | (r.italic ? 2 : 0) | (r.underline ? 4 : 0) | (r.box ? 8 : 0)});
    for (const pal_textlink& l : row.links)
        links.push_back({l.start, l.length, l.kind, l.index});
    return dump(json::array({row.text, runs, links}));
}

// A text pane's rows as changes: a shift of whole rows (output scrolling
// by), then the rows from the first that differs.
void flush_rows(pal_hwnd pane, view_window& v, void (*send)(const std::string&))
{
    pal_updatewindow(pane);
    const pal_textcanvas& cv = pal_canvas_text(pane);
    pane_state& ps = br.panes[pane];
    const bool fresh = br.whole || ps.info.empty();
    const std::string scheme = scheme_json(v);
    if (fresh || scheme != ps.scheme) {
        send(R"({"t":"scheme","w":)" + std::to_string(pane) + R"(,"s":)" + scheme + "}");
        ps.scheme = scheme;
    }
    json sel = {cv.sel.row0, cv.sel.col0, cv.sel.row1, cv.sel.col1};
    // view_firstindex places the scroll bar's thumb (the rows run from first
    // to total); the last, the font's height, sizes the page's characters.
    const std::string info = dump(json{cv.total, cv.columns, cv.lines, sel, v.lineheight, v.charwidth, v.leftmargin,
                                       v.topmargin, view_firstindex(&v), v.charheight});
    if (!fresh && cv.serial == ps.serial && cv.top == ps.top && info == ps.info)
        return;
    std::vector<std::string> rows;
    rows.reserve(cv.rows.size());
    for (const pal_textrow& r : cv.rows)
        rows.push_back(row_json(r));
    std::size_t shift = ps.rows.size();
    if (!fresh && cv.top >= ps.top && cv.top - ps.top < static_cast<long>(ps.rows.size()))
        shift = static_cast<std::size_t>(cv.top - ps.top);
    std::size_t from = 0;
    while (from < rows.size() && shift + from < ps.rows.size() && rows[from] == ps.rows[shift + from])
        ++from;
    std::string msg = R"({"t":"rows","w":)" + std::to_string(pane) + R"(,"top":)" + std::to_string(cv.top) +
                      R"(,"info":)" + info + R"(,"shift":)" + std::to_string(shift) + R"(,"from":)" +
                      std::to_string(from) + R"(,"n":)" + std::to_string(rows.size()) + R"(,"rows":[)";
    for (std::size_t i = from; i < rows.size(); ++i) {
        if (i > from)
            msg += ',';
        msg += rows[i];
    }
    msg += "]}";
    send(msg);
    ps.serial = cv.serial;
    ps.top = cv.top;
    ps.rows = std::move(rows);
    ps.info = info;
}

void flush_panes(const std::vector<pal_hwnd>& shown, void (*send)(const std::string&))
{
    std::vector<pal_hwnd> live;
    for (pal_hwnd h : shown) {
        const pal_hwnd pane = text_pane_of(h);
        view_window* v = pane_record(pane);
        if (!v || !pal_iswindowvisible(pane))
            continue;
        flush_rows(pane, *v, send);
        live.push_back(pane);
    }
    // A pane shown again later starts afresh.
    std::erase_if(br.panes, [&](const auto& e) { return std::find(live.begin(), live.end(), e.first) == live.end(); });
}

// The controls of each panel as changes: the order of every control shown
// (bottom first) and the state of those that changed since the last message;
// a control left out of the order is gone.
void flush_controls(const std::vector<pal_hwnd>& shown, void (*send)(const std::string&))
{
    std::map<pal_hwnd, bridge_state::root_controls> now;
    auto one = [&](pal_hwnd root) {
        const json list = web_controls(root, drawn_apart);
        const auto it = br.controls.find(root);
        const bool fresh = br.whole || it == br.controls.end();
        bridge_state::root_controls& rc = now[root];
        json order = json::array(), changed = json::array();
        for (const json& c : list) {
            const pal_hwnd h = c["h"];
            std::string state = dump(c);
            const auto was = fresh ? rc.items.end() : it->second.items.find(h);
            if (fresh || was == it->second.items.end() || was->second != state)
                changed.push_back(c);
            order.push_back(h);
            rc.order.push_back(h);
            rc.items[h] = std::move(state);
        }
        if (fresh || !changed.empty() || rc.order != it->second.order)
            send(dump(json{{"t", "controls"}, {"w", root}, {"order", order}, {"list", changed}}));
    };
    if (win_state.frame && pal_iswindow(win_state.frame))
        one(win_state.frame);
    for (pal_hwnd h : shown)
        if (!is_graph(h))
            one(h);
    br.controls = std::move(now);
}

void flush_edit(void (*send)(const std::string&))
{
    const pal_hwnd edit = cmdw_edit();
    if (!edit || !pal_iswindow(edit))
        return;
    const std::string text = pal_getwindowtext(edit);
    long s0 = 0, s1 = 0;
    pal_sendmessage(edit, EM_GETSEL, reinterpret_cast<pal_wparam>(&s0), reinterpret_cast<pal_lparam>(&s1));
    if (!br.whole && edit == br.edit && text == br.text && s0 == br.s0 && s1 == br.s1 && br.seq == br.seqsent)
        return;
    send(dump(json{{"t", "edit"},
                   {"w", edit},
                   {"text", text},
                   {"s0", web_utf8pos(text, s0)},
                   {"s1", web_utf8pos(text, s1)},
                   {"seq", br.seq}}));
    br.edit = edit, br.text = text, br.s0 = s0, br.s1 = s1, br.seqsent = br.seq;
}

// The --more-- state: the toolbar's Clear --more-- button is enabled while
// the Results window waits for a key.  The page shows it, and a click on it
// comes back as that button's click.
void flush_more(void (*send)(const std::string&))
{
    const pal_hwnd tb = win_state.toolbar && pal_iswindow(win_state.toolbar) ? win_state.toolbar : 0;
    const bool on = tb && pal_sendmessage(tb, TB_ISBUTTONENABLED, CMD_CLEARMORE, 0) != 0;
    std::string msg = json{{"t", "more"}, {"w", tb}, {"id", CMD_CLEARMORE}, {"on", on}}.dump();
    if (!br.whole && msg == br.more)
        return;
    send(msg);
    br.more = std::move(msg);
}

// The toolbars' pictures, once per page.
void send_glyphs(void (*send)(const std::string&))
{
    json list = json::array();
    for (int i = 0; win_toolbarglyph(i); ++i) {
        const char* const* g = win_toolbarglyph(i);
        json rows = json::array();
        for (int r = 0; g && r < 18; ++r)
            rows.push_back(g[r]);
        list.push_back(rows);
    }
    // The small buttons' pictures (Help, Reset, Find), 16 x 16, by name.
    json pics = json::object();
    for (const char* name : {"help", "reset", "find"}) {
        json rows = json::array();
        const char* const* g = win_pictureglyph(name);
        for (int r = 0; g && r < 16; ++r)
            rows.push_back(g[r]);
        pics[name] = rows;
    }
    send(dump(json{{"t", "glyphs"}, {"list", list}, {"pics", pics}}));
}

void flush_changed(std::string& last, std::string now, void (*send)(const std::string&))
{
    if (br.whole || now != last) {
        send(now);
        last = std::move(now);
    }
}

}  // namespace

void web_bridge_reset()
{
    br = bridge_state{};
    web_graph_reset();
    // A page shows the Results window: its size sets the output's.
    win_state.viewshows = true;
}

namespace {

// The page's send, counting the messages of one flush.
void (*page_send)(const std::string&) = nullptr;
int flush_sent = 0;
void counted_send(const std::string& msg)
{
    ++flush_sent;
    page_send(msg);
}

// The end of a flush: the number of the latest input the program has
// answered and where its focus is.  Once all its input is answered the page
// shows that focus and the program's text of every field in place of any key
// it echoed.  Input counts as answered once every message it posted has been
// handled and no input before it waits for the focus: keys typed during a
// command wait for its end, but the Enter that started it is answered (the
// page may then show such keys at once).  While the
// program is at work that input may have set going, the sync also names the
// latest input that came while the program waited ("work"): what the page's
// tests wait for before they look.
void flush_sync(void (*send)(const std::string&), bool any)
{
    if (pal_queueempty())
        br.answered = br.inseq;
    else if (const std::uint64_t first = pal_firstinputtag(); first > 1)
        br.answered = std::max(br.answered, std::min(br.inseq, first - 1));
    const pal_hwnd focus = pal_getfocus();
    const std::uint64_t work = br.idle ? 0 : br.idleseq;
    if (!any && !br.whole && br.answered == br.answeredsent && focus == br.focussent && work == br.worksent)
        return;
    send(dump(json{{"t", "sync"}, {"seq", br.answered}, {"focus", focus}, {"work", work}}));
    br.answeredsent = br.answered;
    br.focussent = focus;
    br.worksent = work;
}

}  // namespace

void web_bridge_flush(void (*out)(const std::string& msg), bool idle)
{
    br.idle = idle;
    if (br.breakwaits && interp_state.busy && pal_caughtup()) {
        br.breakwaits = false;
        con_onsignal(PLAT_SIG_BREAK);
    } else if (br.breakwaits && idle && !interp_state.busy) {
        br.breakwaits = false;
    }
    page_send = out;
    flush_sent = 0;
    void (*send)(const std::string&) = counted_send;
    if (br.whole)
        send_glyphs(send);
    note_raised();
    const std::vector<pal_hwnd> shown = shown_windows();
    flush_changed(br.windows, windows_message(), send);
    flush_changed(br.menubar, web_menubar_message(), send);
    flush_panes(shown, send);
    flush_controls(shown, send);
    flush_edit(send);
    flush_more(send);
    web_dedit_flush(send, br.whole);
    web_doedit_flush(send, br.whole);
    flush_changed(br.requests, web_requests_message(), send);
    for (const std::string& url : web_requests_takeurls())
        send(dump(json{{"t", "open"}, {"url", url}}));
    if (std::string clip = web_clipboard_message(br.whole); !clip.empty())
        send(clip);
    for (pal_hwnd h : shown)
        if (is_graph(h))
            web_graph_flush(h, br.whole);
    flush_sync(out, flush_sent > 0);
    br.whole = false;
}

namespace {

// The bookkeeping of page input that reached a window: an edit's state sent
// back carries the number of the page's last input it has taken, so that the
// page knows its answer.
void note_page_input(pal_hwnd to, std::uint64_t seq)
{
    if (to == cmdw_edit())
        br.seq = std::max(br.seq, seq);
    if (seq && pal_getclassname(to) == PAL_EDIT)
        pal_setprop(to, EDIT_PAGESEQ, static_cast<pal_lparam>(seq));
}

// A page key as pal's: the character in the program's text (Latin-1; one
// beyond it is "?").
pal_key key_of(const page_msg& m)
{
    const unsigned long c = static_cast<unsigned long>(m.ch);
    const unsigned ch = c == 0 ? 0 : c < 0x100 ? static_cast<unsigned>(c) : '?';
    return pal_key{static_cast<unsigned>(m.vk), m.shift, m.ctrl, m.alt, ch, m.text};
}

// A key or text for the program's focus, taken when its turn comes
// (pal_postinput): the window layer's router decides where it goes.
void deliver_input(const page_msg& m)
{
    if (const pal_route r = pal_routekey(key_of(m)); r.window)
        note_page_input(r.window, m.seq);
}

bool apply_input(const page_msg& m);

// The interrupt: Ctrl+Break, and a click of the main toolbar's Break (the
// button the page marks as acting at once).  Both take one path: neither
// waits behind other input.
bool is_break(const page_msg& m)
{
    if (m.kind == page_kind::key)
        return m.vk == VK_CANCEL && m.ctrl;
    return m.kind == page_kind::tool && m.id == CMD_BREAK && m.w != 0 && m.w == win_state.toolbar &&
           pal_iswindow(m.w) && pal_getparent(m.w) == win_state.frame;
}

// Input that must not overtake the person's keys still waiting for the
// focus: a click typed after a value goes after it, and so does a toolbar
// button or a menu choice (a line typed and entered before the Do-file
// Editor's button runs before the editor opens).  Only the Break goes at once.
bool keeps_order(const page_msg& m)
{
    if (is_break(m))
        return false;
    switch (m.kind) {
    case page_kind::key:
    case page_kind::chr:
    case page_kind::edit:
    case page_kind::mouse:
    case page_kind::ctl:
    case page_kind::press:
    case page_kind::tool:
    case page_kind::menu:
    case page_kind::syscmd: return true;
    // (A paste for the focus joins the input queue itself, as it comes.)
    case page_kind::paste: return m.w != 0;
    case page_kind::pmouse: return m.action != pm_move && m.action != pm_leave;
    default: return false;
    }
}

}  // namespace

bool web_bridge_apply(const page_msg& m)
{
    br.inseq = std::max(br.inseq, m.seq);
    if (br.idle)
        br.idleseq = std::max(br.idleseq, m.seq);
    // Keys and text for the focus wait in the program's input queue, in the
    // order typed, and are taken only when everything before them has been
    // handled: nothing is held on the page, nothing decided there.
    if (m.kind == page_kind::input) {
        // A key for an open menu of the bar, with nothing before it waiting,
        // is the menu's at once, also while a command runs: Escape closes
        // the menu, a letter picks its item.
        if (pal_menutakeskeys() && !pal_inputwaiting())
            deliver_input(m);
        else
            pal_postinput([m] { deliver_input(m); }, m.seq);
        return true;
    }
    if (keeps_order(m) && pal_inputwaiting()) {
        pal_postinput([m] { apply_input(m); }, m.seq);
        return true;
    }
    return apply_input(m);
}

namespace {

// ---- Page input, a handler for each kind --------------------------------------------------------------

bool apply_screen(const page_msg& m)
{
    pal_setcell(static_cast<int>(m.cw), static_cast<int>(m.chh));
    pal_setscreen(static_cast<int>(m.x), static_cast<int>(m.y));
    win_state.viewshows = true;
    frame_fills_page(static_cast<int>(m.x), static_cast<int>(m.y));
    if (const pal_hwnd pane = resw_pane()) {
        // The measured cell changes the pane's rows and columns.
        pal_sendmessage(pane, WM_SETFONT, 0, 1);
        const pal_rect r = pal_getclientrect(pane);
        pal_sendmessage(pane, WM_SIZE, 0, pal_makelparam(r.right, r.bottom));
    }
    return true;
}

// An answer to a request, a menu opened, chosen or closed, a paste, a file
// dialog's input.
bool apply_request(const page_msg& m)
{
    if (m.kind == page_kind::menu && web_doedit_menu(m))
        return true;
    return web_requests_apply(m);
}

// Ctrl+Break is the interrupt key wherever the focus is, and moves no
// focus: while a line executes and the program has caught up with the
// input before it it raises the Break at once (keys typed for the focus
// during a command wait for its end and are no reason to wait; keys a
// wait for input has yet to take, such as the last line of a loop typed
// on the Command line, are).  One that comes with input not yet handled
// (a command's Enter, whose line would clear it as it starts) waits for
// the first flush that finds that input handled and a line executing,
// and is dropped when the program waits at its prompt first (a Break at
// the prompt stops nothing).
// The toolbar's Break takes the same path; only when Break is held off
// does it go as the button's click, whose refusal the program shows in a box.
bool apply_break(const page_msg& m)
{
    if (interp_state.busy && pal_caughtup()) {
        if (m.kind == page_kind::tool && !break_ok)
            pal_user_toolbar(m.w, CMD_BREAK);
        else
            con_onsignal(PLAT_SIG_BREAK);
    } else {
        br.breakwaits = true;
    }
    return true;
}

// A key or a character typed into window w: the router delivers it there
// (an open menu takes it first).
bool apply_typed(const page_msg& m)
{
    pal_key k = key_of(m);
    if (m.kind == page_kind::key)
        k.ch = pal_keychar(k.vk, k.ctrl);
    else
        k.vk = 0;
    if (const pal_route r = pal_routekey(k, m.w); r.window)
        note_page_input(r.window, m.seq);
    return true;
}

bool apply_edit(const page_msg& m)
{
    const pal_hwnd w = m.w;
    if (static_cast<std::size_t>(std::max(m.s0, m.s1)) > m.text.size())
        return false;
    // Typing into a window gives it the focus first, as a click into it would.
    if (pal_getfocus() != w)
        pal_setfocus(w);
    if (m.selonly) {
        // A selection made with the mouse on the text the page showed:
        // never the text itself, which keys sent before it may have changed.
        pal_user_setsel(w, m.text, m.s0, m.s1);
        pal_setprop(w, EDIT_PAGESEQ, static_cast<pal_lparam>(m.seq));
        if (w == br.edit)
            br.seq = std::max(br.seq, m.seq);
        return true;
    }
    pal_user_settext(w, m.text, m.s0, m.s1);
    // The number of the page's last text or caret goes back with the
    // field's state (web_control), so that the page knows a state sent
    // before its typing reached the program.
    pal_setprop(w, EDIT_PAGESEQ, static_cast<pal_lparam>(m.seq));
    if (w == br.edit) {
        // The page holds this text now; only a different answer goes back.
        br.seq = std::max(br.seq, m.seq);
        br.text = m.text, br.s0 = m.s0, br.s1 = m.s1, br.seqsent = br.seq;
    }
    return true;
}

// The page places panels in the desk's client coordinates: a desk window is
// moved in those, a top-level one in the screen's.
bool apply_rect(const page_msg& m)
{
    const pal_hwnd w = m.w;
    const bool child = (pal_getwindowlong(w, GWL_STYLE) & WS_CHILD) != 0;
    if (child && pal_getparent(w) != win_state.desk)
        return false;
    const pal_point o = child ? pal_point{0, 0} : desk_origin();
    pal_rect r;
    r.left = static_cast<int>(m.x) + o.x, r.top = static_cast<int>(m.y) + o.y;
    r.right = r.left + static_cast<int>(m.cx), r.bottom = r.top + static_cast<int>(m.cy);
    pal_user_moveresize(w, r, m.sizing, static_cast<unsigned>(m.code));
    br.placed.push_back(w);
    return true;
}

// A text pane's mouse at (row, column): the selection and the links are the
// window code's.  A middle button's release follows a link as a shifted one
// does.
bool apply_pane_mouse(const page_msg& m)
{
    const pal_hwnd w = m.w;
    const view_window* v = pane_record(w);
    if (!v)
        return false;
    if (m.action == 0)
        press_activates(w);
    const int x = v->leftmargin + static_cast<int>(m.col) * v->charwidth + v->charwidth / 2;
    const int y = v->topmargin + static_cast<int>(m.row) * v->lineheight + v->lineheight / 2;
    static const unsigned msgs[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP};
    const pal_wparam wp = (m.left ? MK_LBUTTON : 0) | (m.shift ? MK_SHIFT : 0);
    const unsigned msg = m.middle ? (m.action == 2 ? WM_MBUTTONUP : WM_MBUTTONDOWN) : msgs[m.action];
    pal_postmessage(w, msg, wp, pal_makelparam(x, y));
    return true;
}

bool apply_wheel(const page_msg& m)
{
    if (!pane_record(m.w))
        return false;
    win_wheel(m.w, static_cast<int>(m.delta));
    return true;
}

bool apply_scroll(const page_msg& m)
{
    pal_postmessage(m.w, m.action == 1 ? WM_HSCROLL : WM_VSCROLL,
                    pal_makewparam(static_cast<unsigned>(m.code), static_cast<unsigned>(m.pos)), 0);
    return true;
}

bool apply_tool(const page_msg& m)
{
    // A grey or hidden button does nothing, as in pal.
    if (pal_getclassname(m.w) != PAL_TOOLBAR)
        return false;
    pal_user_toolbar(m.w, static_cast<int>(m.id));
    return true;
}

// Minimise, maximise or restore, as the caption's buttons do: only the frame
// and the windows the page shows.
bool apply_syscmd(const page_msg& m)
{
    const pal_hwnd w = m.w;
    if (w != win_state.frame && !shown_window(w))
        return false;
    // The close box is a dialog's (it presses Cancel there) and a window's
    // that asks for one.
    if ((m.code & 0xFFF0) == SC_CLOSE && !has_closebox(w))
        return true;
    // A press on a caption's button activates its window first: a window
    // maximised or restored comes to the top.
    if ((m.code & 0xFFF0) == SC_MAXIMIZE || (m.code & 0xFFF0) == SC_RESTORE)
        if (w != win_state.frame)
            press_activates(w);
    pal_postmessage(w, WM_SYSCOMMAND, static_cast<pal_wparam>(m.code), 0);
    return true;
}

// A press on a panel: only a window the page shows as one, enabled.
bool apply_press(const page_msg& m)
{
    if (!shown_window(m.w) || !pal_iswindowenabled(m.w))
        return true;
    press_window(m.w, m.action == 1);
    br.placed.push_back(m.w);
    return true;
}

// A pane of the program's own drawing (the Variables list, the Graph
// window): mouse messages at the pixel.
bool apply_pixel_mouse(const page_msg& m)
{
    static const unsigned msgs[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEMOVE, WM_MOUSELEAVE,
                                    WM_MBUTTONDOWN, WM_MBUTTONUP, WM_RBUTTONDOWN,   WM_RBUTTONUP};
    // A move with the left button held drags (the Data Editor's selection).
    const bool left = m.action == pm_down || m.action == pm_dblclick || (m.action == pm_move && m.left);
    const pal_wparam wp = (left ? MK_LBUTTON : 0) | (m.shift ? MK_SHIFT : 0);
    if (m.action == pm_down || m.action == pm_rdown || m.action == pm_mdown)
        press_activates(m.w);
    pal_postmessage(m.w, msgs[m.action], wp, pal_makelparam(static_cast<int>(m.x), static_cast<int>(m.y)));
    return true;
}

// Page input other than keys for the focus, handed to its kind's handler.
bool apply_input(const page_msg& m)
{
    switch (m.kind) {
    case page_kind::screen: return apply_screen(m);
    case page_kind::answer:
    case page_kind::menu:
    case page_kind::paste:
    case page_kind::filedlg: return apply_request(m);
    case page_kind::input: return true;  // (keys for the focus go to deliver_input)
    default: break;
    }
    if (is_break(m))
        return apply_break(m);
    // A window closed meanwhile (a dialog's control after OK), hidden (a
    // page under another) or never shown: the input is dropped.
    if (!pal_iswindow(m.w) || !shown_target(m.w))
        return true;
    switch (m.kind) {
    case page_kind::key:
    case page_kind::chr: return apply_typed(m);
    case page_kind::edit: return apply_edit(m);
    case page_kind::rect: return apply_rect(m);
    case page_kind::mouse: return apply_pane_mouse(m);
    case page_kind::wheel: return apply_wheel(m);
    case page_kind::scroll: return apply_scroll(m);
    case page_kind::tool: return apply_tool(m);
    case page_kind::syscmd: return apply_syscmd(m);
    case page_kind::press: return apply_press(m);
    case page_kind::ctl: return web_controlinput(m);
    case page_kind::pmouse: return apply_pixel_mouse(m);
    default: return true;
    }
}

}  // namespace
