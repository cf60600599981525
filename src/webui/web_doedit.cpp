// The Do-file Editor on the page: its menu bar (the window's own, not the
// frame's), the tab width of its text and its selection, sent when they change; a menu
// opened on the bar asks the window for its states (WM_INITMENUPOPUP) and a
// choice goes to the window as the user's menu command.  Everything else of
// the editor (the text with its selection, the toolbar, the status bar) is a
// pal control shown by the one renderer; the rules stay in src/doeditor.
#include "web_doedit.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "page_text.h"
#include "web_requests.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_controls.h"

namespace {

using json = nlohmann::json;

struct doedit_view {
    pal_hwnd window = 0;
    std::string last;
};
doedit_view dv;

pal_hwnd find_window()
{
    for (pal_hwnd h : pal_toplevelwindows())
        if (pal_getclassname(h) == WCLASS_DOEDIT && pal_iswindowvisible(h))
            return h;
    return 0;
}

pal_hwnd text_of(pal_hwnd w) { return pal_getdlgitem(w, 202); }

}  // namespace

void web_doedit_flush(void (*send)(const std::string& msg), bool whole)
{
    const pal_hwnd w = find_window();
    if (!w) {
        if (dv.window)
            send(R"({"t":"doedit","w":0})");
        dv = doedit_view{};
        return;
    }
    const pal_hwnd text = text_of(w);
    long s0 = 0, s1 = 0, len = 0;
    if (text) {
        pal_sendmessage(text, EM_GETSEL, reinterpret_cast<pal_wparam>(&s0), reinterpret_cast<pal_lparam>(&s1));
        len = static_cast<long>(pal_sendmessage(text, EM_GETTEXTLENGTHEX, 0));
        // The page counts the bytes of the text's UTF-8 form, its line
        // breaks as one byte as the positions do.
        std::string t = pal_getwindowtext(text);
        t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
        s0 = web_utf8pos(t, s0), s1 = web_utf8pos(t, s1), len = web_utf8pos(t, len);
    }
    // The selection with the length of the text it belongs to: the page
    // shows it when its field holds a text of that length.
    const json m = {{"t", "doedit"},
                    {"w", w},
                    {"text", text},
                    {"items", web_menuitems(pal_getmenu(w))},
                    {"tabs", text ? pal_getprop(text, "ntabs") : 0},
                    {"sel", {s0, s1}},
                    {"len", len}};
    std::string msg = web_dump(m);
    if (!whole && w == dv.window && msg == dv.last)
        return;
    send(msg);
    dv.window = w;
    dv.last = std::move(msg);
}

bool web_doedit_menu(const page_msg& m)
{
    const pal_hwnd w = static_cast<pal_hwnd>(m.w);
    if (!w || !pal_iswindow(w) || pal_getclassname(w) != WCLASS_DOEDIT)
        return false;
    if (!pal_iswindowenabled(w))
        return true;
    if (m.action == menu_open) {
        web_menu_open(w, static_cast<pal_hmenu>(m.id));
    } else if (m.action == menu_choose) {
        pal_user_menu(w, static_cast<int>(m.id));
    }
    return true;
}
