// The page's renderer of pal controls (see web_controls.h).  Each control is
// read through the messages its class answers, as any program would read it;
// the page draws what it is told and reports clicks, choices and typing.
#include "web_controls.h"

#include <algorithm>

#include "page_text.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/pal/pal_dialogs.h"

namespace {

using json = nlohmann::json;

std::string cls_of(pal_hwnd h) { return pal_getclassname(h); }

std::vector<std::string> list_items(pal_hwnd h, unsigned count, unsigned gettext)
{
    std::vector<std::string> out;
    const long n = static_cast<long>(pal_sendmessage(h, count));
    for (long i = 0; i < n && i < 100000; ++i) {
        std::string s;
        pal_sendmessage(h, gettext, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&s));
        out.push_back(std::move(s));
    }
    return out;
}

json drawlist(pal_hwnd h)
{
    const pal_drawlist& dl = pal_canvas_draw(h);
    json ops = json::array();
    for (const pal_drawop& op : dl.ops) {
        const char* k = "fill";
        switch (op.kind) {
        case pal_drawkind::fill: k = "fill"; break;
        case pal_drawkind::frame: k = "frame"; break;
        case pal_drawkind::line: k = "line"; break;
        case pal_drawkind::text: k = "text"; break;
        case pal_drawkind::picture: k = "pic"; break;
        case pal_drawkind::focus: k = "focus"; break;
        }
        json o = {k, web_colour(op.colour), op.rect.left, op.rect.top, op.rect.right, op.rect.bottom};
        if (op.kind == pal_drawkind::line || op.kind == pal_drawkind::text || op.kind == pal_drawkind::picture)
            o.push_back(op.x0), o.push_back(op.y0), o.push_back(op.x1), o.push_back(op.y1);
        if (op.kind == pal_drawkind::text || op.kind == pal_drawkind::picture)
            o.push_back(op.text);
        ops.push_back(std::move(o));
    }
    return ops;
}

}  // namespace

std::string web_colour(std::uint32_t rgb)
{
    char buf[8];
    static const char* hex = "0123456789abcdef";
    buf[0] = '#';
    for (int i = 0; i < 6; ++i)
        buf[1 + i] = hex[(rgb >> (20 - 4 * i)) & 15];
    buf[7] = 0;
    return buf;
}

json web_control(pal_hwnd h, pal_point origin)
{
    const pal_rect r = pal_getwindowrect(h);
    const std::string cls = cls_of(h);
    const unsigned style = static_cast<unsigned>(pal_getwindowlong(h, GWL_STYLE));
    json j = {{"h", h},
              {"cls", cls},
              {"id", pal_getdlgctrlid(h)},
              {"x", r.left - origin.x},
              {"y", r.top - origin.y},
              {"cx", r.right - r.left},
              {"cy", r.bottom - r.top},
              {"en", pal_iswindowenabled(h)},
              {"f", pal_getfocus() == h},
              {"p", pal_getparent(h)}};
    // The default GUI font (dialog controls) rather than the page's own.
    if (static_cast<pal_wparam>(pal_sendmessage(h, WM_GETFONT)) == PAL_DEFAULT_GUI_FONT)
        j["gui"] = true;
    if (cls == PAL_BUTTON) {
        const unsigned t = style & BS_TYPEMASK;
        const char* kind = "button";
        if (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE)
            kind = "check";
        else if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON)
            kind = "radio";
        else if (t == BS_GROUPBOX)
            kind = "group";
        else if (t == BS_OWNERDRAW)
            kind = "owner";
        j["k"] = kind;
        j["t"] = pal_getwindowtext(h);
        j["def"] = t == BS_DEFPUSHBUTTON;
        j["on"] = pal_sendmessage(h, BM_GETCHECK);
        // A picture button shows its bitmap (the page has the pictures).
        if (style & BS_BITMAP)
            if (const char* img = win_bitmapname(pal_sendmessage(h, BM_GETIMAGE, IMAGE_BITMAP)))
                j["img"] = img;
        if (t == BS_OWNERDRAW) {
            pal_updatewindow(h);  // its owner draws it when it is painted
            j["draw"] = drawlist(h);
        }
    } else if (cls == PAL_EDIT || cls == PAL_RICHEDIT) {
        long s0 = 0, s1 = 0;
        pal_sendmessage(h, EM_GETSEL, reinterpret_cast<pal_wparam>(&s0), reinterpret_cast<pal_lparam>(&s1));
        j["k"] = "edit";
        j["t"] = pal_getwindowtext(h);
        // A rich edit's positions count a line break as one byte, as the
        // page's text fields do: its text goes with "\n" breaks.
        if (cls == PAL_RICHEDIT) {
            std::string t = j["t"];
            std::string u;
            for (std::size_t i = 0; i < t.size(); ++i)
                if (!(t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n'))
                    u += t[i];
            j["t"] = u;
        }
        // The page counts the bytes of the text's UTF-8 form.
        const std::string& shown = j["t"].get_ref<const std::string&>();
        j["s0"] = web_utf8pos(shown, s0), j["s1"] = web_utf8pos(shown, s1);
        j["q"] = static_cast<std::uint64_t>(pal_getprop(h, EDIT_PAGESEQ));
        j["pw"] = (style & ES_PASSWORD) != 0;
        j["ml"] = (style & ES_MULTILINE) != 0;
        j["ro"] = (style & ES_READONLY) != 0;
    } else if (cls == PAL_STATIC) {
        j["k"] = "static";
        j["t"] = pal_getwindowtext(h);
        const unsigned type = style & SS_TYPEMASK;
        if (type == SS_ETCHEDFRAME || type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT) {
            // an etched frame or line: drawn, never a text
            j["etched"] = type == SS_ETCHEDFRAME ? "frame" : type == SS_ETCHEDHORZ ? "horz" : "vert";
            j["al"] = 0;
        } else {
            j["al"] = style & 3;
        }
        // a static without SS_NOTIFY is transparent to the mouse
        j["notify"] = (style & SS_NOTIFY) != 0;
        pal_updatewindow(h);
        const pal_drawlist& dl = pal_canvas_draw(h);
        if (!dl.ops.empty())
            j["draw"] = drawlist(h);
    } else if (cls == PAL_LISTBOX) {
        j["k"] = "list";
        j["items"] = list_items(h, LB_GETCOUNT, LB_GETTEXT);
        j["sel"] = pal_sendmessage(h, LB_GETCURSEL);
        // A list of several choices: every item it holds selected.
        if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
            std::vector<int> chosen;
            pal_sendmessage(h, LB_GETSELITEMS, 0, reinterpret_cast<pal_lparam>(&chosen));
            j["msel"] = chosen;
        }
        j["top"] = pal_sendmessage(h, LB_GETTOPINDEX);
        j["ih"] = pal_sendmessage(h, LB_GETITEMHEIGHT);
    } else if (cls == PAL_COMBOBOX) {
        j["k"] = "combo";
        j["kind"] = style & 3;  // 1 simple, 2 drop-down, 3 drop-down list
        j["items"] = list_items(h, CB_GETCOUNT, CB_GETLBTEXT);
        j["sel"] = pal_sendmessage(h, CB_GETCURSEL);
        j["t"] = pal_getwindowtext(h);
    } else if (cls == PAL_TABCONTROL) {
        j["k"] = "tab";
        json items = json::array();
        const long n = static_cast<long>(pal_sendmessage(h, TCM_GETITEMCOUNT));
        for (long i = 0; i < n; ++i) {
            pal_tcitem it;
            pal_sendmessage(h, TCM_GETITEM, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&it));
            items.push_back(it.text);
        }
        j["items"] = items;
        j["sel"] = pal_sendmessage(h, TCM_GETCURSEL);
    } else if (cls == PAL_UPDOWN) {
        j["k"] = "updown";
        j["pos"] = pal_sendmessage(h, UDM_GETPOS32);
    } else if (cls == PAL_TOOLBAR) {
        j["k"] = "toolbar";
        json b = json::array();
        const long n = static_cast<long>(pal_sendmessage(h, TB_BUTTONCOUNT));
        for (long i = 0; i < n; ++i) {
            pal_tbbutton tb;
            pal_sendmessage(h, TB_GETBUTTON, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&tb));
            // The tooltip as the toolbar asks its parent for it.
            pal_nmttdispinfo tip;
            tip.hdr = {h, static_cast<std::uintptr_t>(tb.command), TTN_GETDISPINFO};
            if (tb.style != TBSTYLE_SEP && pal_getparent(h))
                pal_sendmessage(pal_getparent(h), WM_NOTIFY, static_cast<pal_wparam>(tb.command),
                                reinterpret_cast<pal_lparam>(&tip));
            // The main toolbar's Break acts at once: the page lets its click
            // pass the keys that wait.
            const bool now = tb.command == CMD_BREAK && pal_getparent(h) == win_state.frame;
            b.push_back({tb.command, tb.bitmap, tb.state, tb.style, tip.text, now});
        }
        j["buttons"] = b;
    } else if (cls == PAL_STATUSBAR) {
        j["k"] = "status";
        json parts = json::array();
        if (pal_sendmessage(h, SB_ISSIMPLE)) {
            std::string s;
            pal_sendmessage(h, SB_GETTEXT, SB_SIMPLEID, reinterpret_cast<pal_lparam>(&s));
            parts.push_back({-1, s});
        } else {
            const long n = static_cast<long>(pal_sendmessage(h, SB_GETPARTS, 0, 0));
            std::vector<int> edges(static_cast<std::size_t>(std::max(0L, n)));
            pal_sendmessage(h, SB_GETPARTS, static_cast<pal_wparam>(n), reinterpret_cast<pal_lparam>(edges.data()));
            for (long i = 0; i < n; ++i) {
                std::string s;
                pal_sendmessage(h, SB_GETTEXT, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&s));
                parts.push_back({edges[static_cast<std::size_t>(i)], s});
            }
        }
        j["parts"] = parts;
    } else if (cls == PAL_LISTVIEW) {
        j["k"] = "listview";
        json rows = json::array();
        const long n = static_cast<long>(pal_sendmessage(h, LVM_GETITEMCOUNT));
        long sel = -1;
        for (long i = 0; i < n && i < 100000; ++i) {
            // A row of a report view: the texts of its columns, blanks between.
            std::string row;
            for (int c = 0; c < 16; ++c) {
                pal_lvitem it;
                it.subitem = c;
                pal_sendmessage(h, LVM_GETITEMTEXT, static_cast<pal_wparam>(i), reinterpret_cast<pal_lparam>(&it));
                if (it.text.empty())
                    continue;
                row += (row.empty() ? "" : "  ") + it.text;
            }
            rows.push_back(row);
            if (sel < 0 &&
                (pal_sendmessage(h, LVM_GETITEMSTATE, static_cast<pal_wparam>(i), LVIS_SELECTED) & LVIS_SELECTED))
                sel = i;
        }
        j["items"] = rows;
        j["sel"] = sel;
    } else if (cls == PAL_DIALOGCLASS) {
        j["k"] = "dialog";
    } else {
        // A window of the program's own class: what it drew, if anything.
        j["k"] = "pane";
        j["t"] = pal_getwindowtext(h);
        // Its class's background (a dialog's page covers the pages under it).
        if (const int bg = pal_getclassbackground(h); bg > 0)
            j["bg"] = web_colour(pal_getsyscolor(bg - 1));
        pal_updatewindow(h);
        const pal_drawlist& dl = pal_canvas_draw(h);
        if (!dl.ops.empty())
            j["draw"] = drawlist(h);
    }
    return j;
}

json web_controls(pal_hwnd root, web_skipfn skip)
{
    json out = json::array();
    const pal_point origin = pal_clienttoscreen(root, {0, 0});
    // Depth first, parents before children; pal lists children top first and
    // the page stacks later entries above earlier ones, so siblings go bottom first.
    std::vector<pal_hwnd> order;
    auto walk = [&](auto&& self, pal_hwnd parent) -> void {
        std::vector<pal_hwnd> kids = pal_children(parent);
        std::reverse(kids.begin(), kids.end());
        for (pal_hwnd k : kids) {
            if (!pal_iswindowvisible(k) || (skip && skip(k)))
                continue;
            order.push_back(k);
            self(self, k);
        }
    };
    walk(walk, root);
    // What the root window draws on itself (the Viewer's "Command:" label and
    // toolbar strip), beneath its controls.
    pal_updatewindow(root);
    // (The Data Editor's label strip is drawn with its grid, by its own view;
    // the main window's controls lie in a strip over the desk.)
    if (!pal_canvas_draw(root).ops.empty() && !(skip && skip(root)) && root != win_state.frame &&
        cls_of(root) != WCLASS_DATAEDITOR) {
        const pal_rect c = pal_getclientrect(root);
        out.push_back({{"h", root},
                       {"k", "backdrop"},
                       {"id", 0},
                       {"x", 0},
                       {"y", 0},
                       {"cx", c.right},
                       {"cy", c.bottom},
                       {"en", true},
                       {"f", false},
                       {"p", 0},
                       {"draw", drawlist(root)}});
    }
    for (pal_hwnd h : order)
        out.push_back(web_control(h, origin));
    return out;
}

bool web_controlinput(const page_msg& m)
{
    const pal_hwnd h = m.w;
    if (!pal_iswindowvisible(h) || !pal_iswindowenabled(h))
        return true;  // dropped, as a click on grey does nothing
    const std::string cls = cls_of(h);
    switch (m.action) {
    case ctl_click: return pal_user_click(h), true;
    case ctl_dblclick: return pal_user_dblclick(h), true;
    case ctl_select:
        if (cls == PAL_LISTBOX)
            return pal_user_listselect(h, static_cast<int>(m.pos), false);
        if (cls == PAL_COMBOBOX)
            return pal_user_comboselect(h, static_cast<int>(m.pos));
        if (cls == PAL_TABCONTROL)
            return pal_user_tabselect(h, static_cast<int>(m.pos));
        if (cls == PAL_LISTVIEW)
            return pal_user_lvselect(h, static_cast<int>(m.pos), false);
        return false;
    case ctl_dblselect:
        if (cls == PAL_LISTBOX)
            return pal_user_listselect(h, static_cast<int>(m.pos), true);
        if (cls == PAL_LISTVIEW)
            return pal_user_lvselect(h, static_cast<int>(m.pos), true);
        return false;
    case ctl_updown:
        if (cls != PAL_UPDOWN)
            return false;
        return pal_user_updown(h, static_cast<int>(m.delta));
    case ctl_focus: pal_setfocus(h); return true;
    }
    return false;
}
