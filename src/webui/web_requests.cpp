// The page as pal's view (see web_requests.h).  A request stays open until
// the page answers it, so a page opened later (a reload, a second page)
// shows the same box; the program waits in pal's nested loop meanwhile.
#include "web_requests.h"

#include <string>
#include <vector>

#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"
#include "page_text.h"
#include "web_filedlg.h"
#include "ws_protocol.h"

namespace {

using json = nlohmann::json;

std::vector<std::string> urls;

bool web_address(const std::string& url)
{
    return (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) &&
           url.find_first_of(" \t\r\n\"'<>\\") == std::string::npos;
}

class web_view final : public pal_view {
public:
    void request_opened(pal_request& req) override
    {
        switch (req.kind) {
        case pal_reqkind::msgbox:
        case pal_reqkind::menu:
        case pal_reqkind::colour:
        case pal_reqkind::font: return;  // shown on the page, answered from it
        default:
            // The file, print and folder dialogs list the server's folders
            // on the page; anything else takes its default, as without a view.
            if (web_filedlg_kind(req))
                web_filedlg_opened(req);
            else
                pal_answer(req.id, 0);
        }
    }
    void request_closed(const pal_request& req) override { web_filedlg_closed(req); }
    // Only the main window's bar is on the page: another window's (the
    // Do-file Editor's, which the page opens itself) opens no menu for keys.
    bool shows_menubar(pal_hwnd owner) override { return owner == win_state.frame; }
    // Only web addresses: the page opens them in a new tab without opener or referrer.
    bool open_url(const std::string& url) override
    {
        if (!web_address(url))
            return false;
        urls.push_back(url);
        return true;
    }
};
web_view the_view;

const char* icon_of(unsigned type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: return "stop";
    case MB_ICONQUESTION: return "question";
    case MB_ICONEXCLAMATION: return "exclamation";
    case MB_ICONINFORMATION: return "information";
    default: return "";
    }
}

// Colours: pal keeps 0x00BBGGRR as the system does; the page 0xRRGGBB.
std::uint32_t swap_rb(std::uint32_t c) { return ((c & 0xff) << 16) | (c & 0xff00) | ((c >> 16) & 0xff); }

json request_json(const pal_request& r)
{
    json j = {{"id", r.id}, {"kind", pal_reqkindname(r.kind)}, {"owner", r.owner}};
    switch (r.kind) {
    case pal_reqkind::msgbox: {
        json b = json::array();
        for (int id : pal_msgbox_buttons(r.type))
            b.push_back({id, pal_buttonlabel(id)});
        j["caption"] = r.caption, j["text"] = r.text, j["buttons"] = b;
        j["def"] = pal_msgbox_default(r.type), j["icon"] = icon_of(r.type);
        break;
    }
    case pal_reqkind::menu: {
        j["items"] = web_menuitems(r.menu);
        // Screen to the desk's client coordinates, as the panels are placed.
        pal_point o{0, 0};
        if (win_state.desk && pal_iswindow(win_state.desk))
            o = pal_clienttoscreen(win_state.desk, {0, 0});
        j["x"] = r.x - o.x, j["y"] = r.y - o.y, j["right"] = (r.type & TPM_RIGHTALIGN) != 0;
        break;
    }
    case pal_reqkind::colour:
        if (r.colour) {
            json custom = json::array();
            for (std::uint32_t c : r.colour->custom)
                custom.push_back(swap_rb(c));
            j["rgb"] = swap_rb(r.colour->rgb), j["custom"] = custom;
        }
        break;
    case pal_reqkind::font:
        if (r.font) {
            j["face"] = r.font->font.face;
            // The height in pixels (negative: the character height) to points at 96 per inch.
            const long hgt = r.font->font.height < 0 ? -r.font->font.height : r.font->font.height;
            j["size"] = hgt ? (hgt * 72 + 48) / 96 : 10;
            j["fixed"] = (r.font->flags & CF_FIXEDPITCHONLY) != 0;
        }
        break;
    default:
        if (web_filedlg_kind(r))
            web_filedlg_json(r, j);
        break;
    }
    return j;
}

pal_request* find_request(int id)
{
    for (pal_request* r : pal_openrequests())
        if (r->id == id)
            return r;
    return nullptr;
}

bool offers(const std::vector<int>& ids, int id)
{
    for (int i : ids)
        if (i == id)
            return true;
    return false;
}

// The menu holding popup sub in menu (to a depth of 16), and sub's position
// there.
bool find_popup(pal_hmenu menu, pal_hmenu sub, pal_hmenu& parent, int& pos, int depth)
{
    if (depth > 16)
        return false;
    const int n = pal_getmenuitemcount(menu);
    for (int i = 0; i < n; ++i) {
        const pal_hmenu s = pal_getsubmenu(menu, i);
        if (!s)
            continue;
        if (s == sub)
            return parent = menu, pos = i, true;
        if (find_popup(s, sub, parent, pos, depth + 1))
            return true;
    }
    return false;
}

// The popups of the bar open (pal_openmenus: opened on the page or with
// Alt and a letter), outermost first, with the state they were initialised
// in.  A popup opened just before a typed line started shows the prompt's
// states; when the program becomes busy or modal (or idle again) while it is
// open, its states are set again, as they would be had it been opened then.

// Asks window w for the states of a popup of its menu bar at position pos
// of the menu holding it, as opening it there does.
void init_popup(pal_hwnd w, pal_hmenu sub, int pos, bool top)
{
    if (top)
        pal_sendmessage(w, WM_INITMENU, pal_getmenu(w), 0);
    pal_sendmessage(w, WM_INITMENUPOPUP, sub, pal_makelparam(pos, 0));
}
bool popups_busy = false;
int popups_modal = 0;

void init_popups()
{
    const pal_hwnd f = win_state.frame;
    if (!f || !pal_iswindow(f))
        return;
    if (pal_menuowner() != f)
        return;
    const pal_hmenu bar = pal_getmenu(f);
    for (const pal_hmenu sub : pal_openmenus()) {
        pal_hmenu parent = 0;
        int pos = 0;
        if (bar && pal_ismenu(sub) && find_popup(bar, sub, parent, pos, 0))
            init_popup(f, sub, pos, parent == bar);
    }
    popups_busy = interp_state.busy;
    popups_modal = win_modalstate;
}

std::uint64_t clip_serial = ~0ULL;

// The stop box of a paste too large to carry.  Shown from a timer, in the
// program's own loop, never from inside the server's socket handler.
void paste_refused(pal_hwnd, unsigned, std::uintptr_t id, std::uint32_t)
{
    pal_killtimer(0, id);
    const std::string limit = std::to_string(WS_MESSAGECAP);
    win_msgbox(0, ("The pasted text is larger than " + limit + " bytes, the most a paste can carry.").c_str(),
               "Nothing was pasted.");
}

}  // namespace

void web_requests_install() { pal_setview(&the_view); }
void web_requests_uninstall()
{
    if (pal_getview() == &the_view)
        pal_setview(nullptr);
}

json web_menuitems(pal_hmenu menu)
{
    json items = json::array();
    if (!menu || !pal_ismenu(menu))
        return items;
    const int n = pal_getmenuitemcount(menu);
    for (int i = 0; i < n; ++i) {
        const pal_hmenu sub = pal_getsubmenu(menu, i);
        int state = pal_getmenustate(menu, static_cast<unsigned>(i), MF_BYPOSITION);
        // A popup's state carries its item count in the high byte.
        if (sub)
            state &= 0xff;
        json it = {{"t", pal_getmenustring(menu, static_cast<unsigned>(i), MF_BYPOSITION)},
                   {"id", sub ? 0 : pal_getmenuitemid(menu, i)},
                   {"grey", (state & (MF_GRAYED | MF_DISABLED)) != 0},
                   {"check", (state & MF_CHECKED) != 0},
                   {"sep", (state & MF_SEPARATOR) != 0}};
        if (sub)
            it["sub"] = sub, it["items"] = web_menuitems(sub);
        items.push_back(std::move(it));
    }
    return items;
}

bool web_menu_open(pal_hwnd w, pal_hmenu sub, const std::function<void(int pos, bool top)>& opened)
{
    const pal_hmenu bar = pal_getmenu(w);
    pal_hmenu parent = 0;
    int pos = 0;
    if (!bar || !find_popup(bar, sub, parent, pos, 0))
        return false;
    // Its states first: a popup left without items never opens.
    init_popup(w, sub, pos, parent == bar);
    if (opened && pal_iswindow(w))
        opened(pos, parent == bar);
    return true;
}

std::string web_menubar_message()
{
    const pal_hwnd f = win_state.frame;
    const bool open = pal_menuowner() != 0;
    if (open && (interp_state.busy != popups_busy || win_modalstate != popups_modal))
        init_popups();
    const pal_hmenu bar = f && pal_iswindow(f) ? pal_getmenu(f) : 0;
    // The popups open, outermost first: the page shows them.
    // and the item highlighted in each (-1: none).
    json opened = json::array(), hl = json::array();
    for (const pal_hmenu sub : pal_openmenus())
        opened.push_back(sub);
    for (const int at : pal_menuhighlights())
        hl.push_back(at);
    return web_dump(json{{"t", "menubar"}, {"w", f}, {"items", web_menuitems(bar)}, {"open", opened}, {"hl", hl}});
}

std::string web_requests_message()
{
    json list = json::array();
    for (const pal_request* r : pal_openrequests())
        if (!r->answered)
            list.push_back(request_json(*r));
    return web_dump(json{{"t", "requests"}, {"list", list}});
}

std::vector<std::string> web_requests_takeurls() { return std::exchange(urls, {}); }

std::string web_clipboard_message(bool whole)
{
    const std::uint64_t s = pal_clipboardserial();
    if (s == clip_serial && !whole)
        return {};
    const bool first = clip_serial == ~0ULL;
    clip_serial = s;
    // What was there before the page connected is not the page's to copy.
    if (first || whole)
        return {};
    std::string text, html;
    if (!pal_openclipboard(0))
        return {};
    pal_getclipboarddata(PAL_CF_TEXT, text);
    pal_getclipboarddata("HTML Format", html);
    pal_closeclipboard();
    // "HTML Format" carries a header of offsets before the document: the
    // browser takes the document.
    if (const std::size_t at = html.find("<html"); at != std::string::npos)
        html.erase(0, at);
    else if (const std::size_t at2 = html.find("<HTML"); at2 != std::string::npos)
        html.erase(0, at2);
    json j = {{"t", "clip"}, {"text", text}};
    if (!html.empty())
        j["html"] = html;
    return web_dump(j);
}

bool web_requests_apply(const page_msg& m)
{
    switch (m.kind) {
    case page_kind::answer: {
        pal_request* r = find_request(static_cast<int>(m.w));
        if (!r || r->answered)
            return true;  // answered meanwhile (by another page)
        int code = static_cast<int>(m.code);
        switch (r->kind) {
        case pal_reqkind::msgbox:
            if (!offers(pal_msgbox_buttons(r->type), code))
                return false;
            break;
        case pal_reqkind::menu: break;  // pal takes only a command the menu offers
        case pal_reqkind::colour:
            if (code && r->colour)
                r->colour->rgb = swap_rb(static_cast<std::uint32_t>(m.pos));
            code = code ? 1 : 0;
            break;
        case pal_reqkind::font:
            if (code && r->font) {
                if (!m.text.empty())
                    r->font->font.face = m.text.substr(0, 31);
                if (m.cx > 0) {
                    r->font->font.height = -((m.cx * 96 + 36) / 72);
                    r->font->pointsize = static_cast<int>(m.cx * 10);
                }
            }
            code = code ? 1 : 0;
            break;
        default: return true;
        }
        pal_answer(r->id, code);
        return true;
    }
    case page_kind::menu: {
        if (m.action == menu_close) {
            pal_menuclosed();
            return true;
        }
        const pal_hwnd f = win_state.frame;
        if (!f || !pal_iswindow(f) || m.w != f || !pal_iswindowenabled(f))
            return true;
        if (m.action == menu_open) {
            // A popup of the bar opened: its states come from the window
            // code, and again when the program's state changes while it is
            // open; keys typed while it is open go to it.
            const pal_hmenu sub = static_cast<pal_hmenu>(m.id);
            const bool found = web_menu_open(f, sub, [f, sub](int, bool) { pal_menuopened(f, sub); });
            if (!found)
                return false;
            popups_busy = interp_state.busy;
            popups_modal = win_modalstate;
        } else {
            pal_menuclosed();
            if (m.action == menu_choose)
                pal_user_menu(f, static_cast<int>(m.id));
        }
        return true;
    }
    case page_kind::filedlg: return web_filedlg_apply(m);
    case page_kind::paste: {
        if (m.w == 0 && m.cx == 0) {
            // A paste for the focus: at its turn among the keys, into the
            // window that has the focus then.
            const std::string text = m.text;
            pal_postinput(
                [text] {
                    // (An open menu takes no paste.)
                    const pal_hwnd to = pal_routeinput().window;
                    if (!to)
                        return;
                    if (pal_openclipboard(to)) {
                        pal_emptyclipboard();
                        pal_setclipboarddata(PAL_CF_TEXT, text);
                        pal_closeclipboard();
                    }
                    clip_serial = pal_clipboardserial();
                    pal_postmessage(to, WM_PASTE, 0, 0);
                },
                m.seq);
            return true;
        }
        if (m.cx == 0 && !pal_iswindow(m.w))
            return true;
        if (m.cx > 0) {
            // Larger than a page message may be: nothing changes.
            pal_settimer(0, 0, 1, paste_refused);
            return true;
        }
        if (pal_openclipboard(m.w)) {
            pal_emptyclipboard();
            pal_setclipboarddata(PAL_CF_TEXT, m.text);
            pal_closeclipboard();
        }
        // The copy the page made is the page's already: no echo back.
        clip_serial = pal_clipboardserial();
        if (pal_getfocus() != m.w)
            pal_setfocus(m.w);
        pal_postmessage(m.w, WM_PASTE, 0, 0);
        return true;
    }
    default: return false;
    }
}
