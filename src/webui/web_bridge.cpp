// The bridge of the web view (see web_bridge.h).  The page decides nothing:
// it shows what is sent here and reports input, which goes to the window
// code through the same pal_user_* routines the test driver uses.
#include "web_bridge.h"
#include "web_dedit.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "zanto/frontend.h"
#include "zanto/menus.h"
#include "zanto/pal.h"
#include "zanto/pal_canvas.h"
#include "zanto/pal_controls.h"
#include "zanto/textwin.h"

namespace {

using json = nlohmann::json;

struct bridge_state {
    bool whole = true;
    std::string windows, scheme;
    // The Results rows the page holds.
    pal_hwnd pane = 0;
    std::uint64_t serial = 0;
    long top = 0;
    std::vector<std::string> rows;
    std::string paneinfo;
    // The Command line as the page last knew it.
    pal_hwnd edit = 0;
    std::string text;
    long s0 = -1, s1 = -1;
    std::uint64_t seq = 0;        // the page's last input to the edit
    std::uint64_t seqsent = 0;
    // The toolbar's Clear --more-- button as the page last knew it.
    std::string more;
};
bridge_state br;

std::string colour(std::uint32_t rgb) {
    char buf[8];
    static const char* hex = "0123456789abcdef";
    buf[0] = '#';
    for (int i = 0; i < 6; ++i) buf[1 + i] = hex[(rgb >> (20 - 4 * i)) & 15];
    buf[7] = 0;
    return buf;
}

// The desk's client area in screen coordinates: the page's origin.
pal_point desk_origin() {
    if (!win_state.desk || !pal_iswindow(win_state.desk)) return {0, 0};
    return pal_clienttoscreen(win_state.desk, {0, 0});
}

json window_entry(pal_hwnd h, int z) {
    const pal_rect r = pal_getwindowrect(h);
    const pal_point o = desk_origin();
    const pal_rect client = pal_getclientrect(h);
    const pal_point c = pal_clienttoscreen(h, {0, 0});
    json j = {{"h", h},
              {"cls", pal_getclassname(h)},
              {"title", pal_getwindowtext(h)},
              {"x", r.left - o.x}, {"y", r.top - o.y}, {"cx", r.right - r.left}, {"cy", r.bottom - r.top},
              // the client area inside the panel
              {"ix", c.x - r.left}, {"iy", c.y - r.top}, {"icx", client.right}, {"icy", client.bottom},
              {"z", z}};
    if (h == resw_frame() && resw_pane()) {
        const pal_rect pr = pal_getplacementrect(resw_pane());
        // icx: the width left of the pane's scroll bar.
        j["pane"] = {{"h", resw_pane()}, {"x", pr.left}, {"y", pr.top}, {"cx", pr.right - pr.left},
                     {"cy", pr.bottom - pr.top}, {"icx", pal_getclientrect(resw_pane()).right}};
    }
    if (h == cmdw_frame() && cmdw_edit()) {
        const pal_rect er = pal_getplacementrect(cmdw_edit());
        j["edit"] = {{"h", cmdw_edit()}, {"x", er.left}, {"y", er.top}, {"cx", er.right - er.left},
                     {"cy", er.bottom - er.top}};
    }
    return j;
}

std::string windows_message() {
    json list = json::array();
    int z = 0;
    if (win_state.desk && pal_iswindow(win_state.desk))
        for (pal_hwnd h : pal_children(win_state.desk))
            if (pal_iswindowvisible(h)) list.push_back(window_entry(h, z++));
    // Floating windows owned by the frame (the Review window when it floats).
    for (pal_hwnd h : pal_toplevelwindows())
        if (h != win_state.frame && pal_iswindowvisible(h) && pal_getparent(h) == win_state.frame &&
            (pal_getwindowlong(h, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
            list.push_back(window_entry(h, z++));
    json d = {{"t", "windows"}, {"list", list}, {"focus", pal_getfocus()}};
    if (win_state.desk && pal_iswindow(win_state.desk)) {
        const pal_rect r = pal_getclientrect(win_state.desk);
        d["desk"] = {{"cx", r.right}, {"cy", r.bottom}};
    }
    return d.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string scheme_message() {
    json c = json::array();
    for (const view_style& s : view_results.styles)
        c.push_back({{"c", colour(s.colour)}, {"b", s.bold}, {"u", s.underline}});
    return json{{"t", "scheme"}, {"styles", c}, {"bg", colour(view_results.bgbrush)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string row_json(const pal_textrow& row) {
    json runs = json::array(), links = json::array();
    for (const pal_textrun& r : row.runs)
        runs.push_back({r.start, r.length, r.colour,
                        (r.bold ? 1 : 0) | (r.italic ? 2 : 0) | (r.underline ? 4 : 0) | (r.box ? 8 : 0)});
    for (const pal_textlink& l : row.links) links.push_back({l.start, l.length, l.kind, l.index});
    return json::array({row.text, runs, links}).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The Results rows as changes: a shift of whole rows (output scrolling by),
// then the rows from the first that differs.
void flush_rows(void (*send)(const std::string&)) {
    const pal_hwnd pane = resw_pane();
    if (!pane || !pal_iswindow(pane)) return;
    pal_updatewindow(pane);
    const pal_textcanvas& cv = pal_canvas_text(pane);
    json sel = {cv.sel.row0, cv.sel.col0, cv.sel.row1, cv.sel.col1};
    const view_window& v = view_results;
    // The last, view_firstindex, places the scroll bar's thumb: the rows run
    // from first to total.
    const std::string info = json{cv.total,     cv.columns,   cv.lines,     sel, v.lineheight,
                                  v.charwidth, v.leftmargin, v.topmargin, view_firstindex(&view_results)}
                                 .dump(-1, ' ', false, json::error_handler_t::replace);
    if (!br.whole && pane == br.pane && cv.serial == br.serial && cv.top == br.top && info == br.paneinfo) return;
    std::vector<std::string> rows;
    rows.reserve(cv.rows.size());
    for (const pal_textrow& r : cv.rows) rows.push_back(row_json(r));
    std::size_t shift = br.rows.size();
    if (!br.whole && pane == br.pane && cv.top >= br.top && cv.top - br.top < static_cast<long>(br.rows.size()))
        shift = static_cast<std::size_t>(cv.top - br.top);
    std::size_t from = 0;
    while (from < rows.size() && shift + from < br.rows.size() && rows[from] == br.rows[shift + from]) ++from;
    std::string msg = R"({"t":"rows","w":)" + std::to_string(pane) + R"(,"top":)" + std::to_string(cv.top) +
                      R"(,"info":)" + info + R"(,"shift":)" + std::to_string(shift) + R"(,"from":)" +
                      std::to_string(from) + R"(,"n":)" + std::to_string(rows.size()) + R"(,"rows":[)";
    for (std::size_t i = from; i < rows.size(); ++i) {
        if (i > from) msg += ',';
        msg += rows[i];
    }
    msg += "]}";
    send(msg);
    br.pane = pane;
    br.serial = cv.serial;
    br.top = cv.top;
    br.rows = std::move(rows);
    br.paneinfo = info;
}

void flush_edit(void (*send)(const std::string&)) {
    const pal_hwnd edit = cmdw_edit();
    if (!edit || !pal_iswindow(edit)) return;
    const std::string text = pal_getwindowtext(edit);
    long s0 = 0, s1 = 0;
    pal_sendmessage(edit, EM_GETSEL, reinterpret_cast<pal_wparam>(&s0), reinterpret_cast<pal_lparam>(&s1));
    if (!br.whole && edit == br.edit && text == br.text && s0 == br.s0 && s1 == br.s1 && br.seq == br.seqsent)
        return;
    send(json{{"t", "edit"}, {"w", edit}, {"text", text}, {"s0", s0}, {"s1", s1}, {"seq", br.seq}}.dump(-1, ' ', false, json::error_handler_t::replace));
    br.edit = edit, br.text = text, br.s0 = s0, br.s1 = s1, br.seqsent = br.seq;
}

// The --more-- state: the toolbar's Clear --more-- button is enabled while
// the Results window waits for a key.  The page shows it, and a click on it
// comes back as that button's click.
void flush_more(void (*send)(const std::string&)) {
    const pal_hwnd tb = win_state.toolbar && pal_iswindow(win_state.toolbar) ? win_state.toolbar : 0;
    const bool on = tb && pal_sendmessage(tb, TB_ISBUTTONENABLED, CMD_CLEARMORE, 0) != 0;
    std::string msg = json{{"t", "more"}, {"w", tb}, {"id", CMD_CLEARMORE}, {"on", on}}.dump();
    if (!br.whole && msg == br.more) return;
    send(msg);
    br.more = std::move(msg);
}

}  // namespace

void web_bridge_reset() {
    br = bridge_state{};
    // A page shows the Results window: its size sets the output's.
    win_state.viewshows = true;
}

void web_bridge_flush(void (*send)(const std::string& msg)) {
    std::string w = windows_message();
    if (br.whole || w != br.windows) {
        send(w);
        br.windows = std::move(w);
    }
    std::string s = scheme_message();
    if (br.whole || s != br.scheme) {
        send(s);
        br.scheme = std::move(s);
    }
    flush_rows(send);
    flush_edit(send);
    flush_more(send);
    web_dedit_flush(send, br.whole);
    br.whole = false;
}

bool web_bridge_apply(const page_msg& m) {
    if (m.kind == page_kind::screen) {
        pal_setcell(static_cast<int>(m.cw), static_cast<int>(m.chh));
        pal_setscreen(static_cast<int>(m.x), static_cast<int>(m.y));
        win_state.viewshows = true;
        if (const pal_hwnd pane = resw_pane()) {
            // The measured cell changes the pane's rows and columns.
            pal_sendmessage(pane, WM_SETFONT, 0, 1);
            const pal_rect r = pal_getclientrect(pane);
            pal_sendmessage(pane, WM_SIZE, 0, pal_makelparam(r.right, r.bottom));
        }
        return true;
    }
    const pal_hwnd w = m.w;
    if (!pal_iswindow(w)) return true;   // a window closed meanwhile: the input is dropped
    // Typing into a window gives it the focus first, as a click into it would.
    if ((m.kind == page_kind::key || m.kind == page_kind::chr || m.kind == page_kind::edit) && pal_getfocus() != w)
        pal_setfocus(w);
    switch (m.kind) {
    case page_kind::screen: break;
    case page_kind::key:
        if (w == cmdw_edit()) br.seq = std::max(br.seq, m.seq);
        pal_user_key(w, static_cast<unsigned>(m.vk), m.shift, m.ctrl);
        break;
    case page_kind::chr: {
        if (w == cmdw_edit()) br.seq = std::max(br.seq, m.seq);
        // WM_CHAR per byte of the character's UTF-8 form.
        std::string u;
        const unsigned long c = static_cast<unsigned long>(m.ch);
        if (c < 0x80) u += static_cast<char>(c);
        else if (c < 0x800) u += static_cast<char>(0xC0 | (c >> 6)), u += static_cast<char>(0x80 | (c & 63));
        else if (c < 0x10000)
            u += static_cast<char>(0xE0 | (c >> 12)), u += static_cast<char>(0x80 | ((c >> 6) & 63)),
                u += static_cast<char>(0x80 | (c & 63));
        else
            u += static_cast<char>(0xF0 | (c >> 18)), u += static_cast<char>(0x80 | ((c >> 12) & 63)),
                u += static_cast<char>(0x80 | ((c >> 6) & 63)), u += static_cast<char>(0x80 | (c & 63));
        pal_user_type(w, u);
        break;
    }
    case page_kind::edit:
        if (static_cast<std::size_t>(std::max(m.s0, m.s1)) > m.text.size()) return false;
        pal_user_settext(w, m.text, m.s0, m.s1);
        if (w == br.edit) {
            // The page holds this text now; only a different answer goes back.
            br.seq = std::max(br.seq, m.seq);
            br.text = m.text, br.s0 = m.s0, br.s1 = m.s1, br.seqsent = br.seq;
        }
        break;
    case page_kind::rect: {
        const pal_point o = desk_origin();
        pal_rect r;
        r.left = static_cast<int>(m.x) + o.x, r.top = static_cast<int>(m.y) + o.y;
        r.right = r.left + static_cast<int>(m.cx), r.bottom = r.top + static_cast<int>(m.cy);
        pal_user_moveresize(w, r, m.sizing);
        break;
    }
    case page_kind::mouse: {
        if (w != resw_pane()) return web_dedit_mouse(m);
        const view_window& v = view_results;
        const int x = v.leftmargin + static_cast<int>(m.col) * v.charwidth + v.charwidth / 2;
        const int y = v.topmargin + static_cast<int>(m.row) * v.lineheight + v.lineheight / 2;
        static const unsigned msgs[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP};
        pal_wparam wp = (m.left ? MK_LBUTTON : 0) | (m.shift ? MK_SHIFT : 0);
        pal_postmessage(w, msgs[m.action], wp, pal_makelparam(x, y));
        break;
    }
    case page_kind::wheel:
        if (w != resw_pane()) return false;
        win_wheel(w, static_cast<int>(m.delta));
        break;
    case page_kind::scroll:
        pal_postmessage(w, WM_VSCROLL, pal_makewparam(static_cast<unsigned>(m.code), static_cast<unsigned>(m.pos)), 0);
        break;
    case page_kind::tool:
        // A grey or hidden button does nothing, as in pal.
        if (w != win_state.toolbar) return web_dedit_button(m);
        pal_user_toolbar(w, static_cast<int>(m.id));
        break;
    }
    return true;
}
