// The commands that act on the front end's windows (`winexec`, `subwin` and
// `window manage`, `notify`, `sysmenu`, `printgr`, `doedit`) and the small
// window utilities the windows share (focus, moving, paste into an edit,
// property removal).  Commands that only act on windows print the note of
// code 8002 in batch runs and return 0.
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/frontend/console.h"
#include "zanto/core/fileio.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

namespace {

bool batch() { return interp_state.batch; }

constexpr int TOOLBAR_HEIGHT = 32;  // the frame's strip above the desk

// Words of a line split at blanks; a double-quoted word is kept whole and
// loses its quotes.
std::vector<std::string> split_words(const char* p)
{
    std::vector<std::string> out;
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        std::string w;
        bool quoted = false;
        if (*p == '"') {
            quoted = true;
            ++p;
            while (*p && *p != '"')
                w += *p++;
            if (*p == '"')
                ++p;
        } else {
            while (*p && *p != ' ' && *p != '\t')
                w += *p++;
        }
        if (quoted || !w.empty())
            out.push_back(w);
    }
    return out;
}

bool unsigned_number(const std::string& s, int& v)
{
    if (s.empty() || win_hasnondigit(s.c_str()) || s.size() > 6)
        return false;
    v = std::stoi(s);
    return true;
}

pal_hwnd window_named(const std::string& w)
{
    if (prs_isabbrev(w.c_str(), "graph", 5))
        return win_deskwindow(WCLASS_GRAPH);
    if (prs_isabbrev(w.c_str(), "results", 5))
        return resw_frame();
    if (prs_isabbrev(w.c_str(), "viewer", 5) || prs_isabbrev(w.c_str(), "help", 4))
        return win_hooks.topviewer ? win_hooks.topviewer() : 0;
    return 0;
}

bool known_window(const std::string& w)
{
    return prs_isabbrev(w.c_str(), "graph", 5) || prs_isabbrev(w.c_str(), "results", 5) ||
           prs_isabbrev(w.c_str(), "viewer", 5) || prs_isabbrev(w.c_str(), "help", 4);
}

void frame_command(unsigned id)
{
    if (win_state.frame)
        pal_sendmessage(win_state.frame, WM_COMMAND, id, 0);
}

void destroy_class(const char* cls)
{
    if (const pal_hwnd h = win_deskwindow(cls))
        pal_destroywindow(h);
}

int subwin_close(const std::vector<std::string>& w)
{
    if (w.size() != 2)
        return w.size() < 2 ? err_msg(198) : err_notallowed(w[2].c_str());
    const std::string& n = w[1];
    if (n == "graph")
        destroy_class(WCLASS_GRAPH);
    else if (n == "viewer" || n == "help") {
        if (win_hooks.topviewer)
            if (const pal_hwnd v = win_hooks.topviewer())
                pal_destroywindow(v);
    } else if (n == "review") {
        if (const pal_hwnd r = revw_frame())
            pal_destroywindow(r);
    } else if (n == "variables") {
        if (const pal_hwnd v = varw_frame())
            pal_destroywindow(v);
    } else if (n == "doeditor") {
        if (win_hooks.doedit_window)
            if (const pal_hwnd e = win_hooks.doedit_window())
                pal_destroywindow(e);
    } else {
        return err_notallowed(n.c_str());
    }
    return 0;
}

int subwin_forward(const std::vector<std::string>& w)
{
    if (w.size() < 2)
        return err_msg(198);
    if (w.size() > 2)
        return err_notallowed(w[2].c_str());
    const char* n = w[1].c_str();
    if (prs_isabbrev(n, "results", 7)) {
        if (menu_hooks.results_raise)
            menu_hooks.results_raise();
        else
            view_raise(&view_results);
    } else if (prs_isabbrev(n, "graph", 5)) {
        if (menu_hooks.graph_show)
            menu_hooks.graph_show();
    } else if (prs_isabbrev(n, "command", 7)) {
        if (win_modalstate == 0)
            cmdw_show();
    } else if (prs_isabbrev(n, "review", 6)) {
        revw_show();
    } else if (prs_isabbrev(n, "variables", 8)) {
        varw_show();
    } else if (prs_isabbrev(n, "help", 4) || prs_isabbrev(n, "viewer", 4)) {
        if (win_hooks.topviewer)
            if (const pal_hwnd v = win_hooks.topviewer())
                win_focus(v);
    } else if (prs_isabbrev(n, "dialog", 6)) {
        if (const pal_hwnd d = win_deskwindow(WCLASS_DIALOG))
            win_focus(d);
    } else if (prs_isabbrev(n, "doeditor", 8)) {
        if (win_hooks.doedit_window)
            if (const pal_hwnd e = win_hooks.doedit_window())
                win_focus(e);
    } else {
        return err_notallowed(n);
    }
    return 0;
}

// position: name x y [w h]; size: name w h; plotarea: graph w h.
int subwin_geometry(const std::vector<std::string>& w, int kind)
{
    if (w.size() < 2)
        return err_msg(198);
    if (kind == 2 ? !prs_isabbrev(w[1].c_str(), "graph", 5) : !known_window(w[1]))
        return err_notallowed(w[1].c_str());
    int v[4] = {-1, -1, -1, -1};
    const std::size_t have = w.size() - 2;
    if (have > 4 || (kind != 0 && have > 2))
        return err_notallowed(w[kind == 0 ? 6 : 4].c_str());
    for (std::size_t i = 0; i < have; ++i)
        if (!unsigned_number(w[i + 2], v[i]))
            return err_notallowed(w[i + 2].c_str());
    if (kind == 0 && (have < 2 || have == 3))
        return err_msg(198);
    if (kind != 0 && have < 2)
        return err_msg(198);
    const pal_hwnd h = window_named(w[1]);
    if (!h)
        return 0;
    if (kind == 0)
        win_movewindow(h, v[0], v[1], v[2], v[3]);
    else
        win_movewindow(h, -1, -1, v[0], v[1]);
    return 0;
}

int subwin_print(const std::vector<std::string>& w)
{
    if (w.size() < 2)
        return err_msg(198);
    if (w.size() > 2)
        return err_notallowed(w[2].c_str());
    const char* n = w[1].c_str();
    if (prs_isabbrev(n, "graph", 5))
        frame_command(CMD_PRINTGRAPH);
    else if (prs_isabbrev(n, "viewer", 4))
        frame_command(CMD_PRINTTEXT);
    else if (interp_state.version <= 600 && prs_isabbrev(n, "log", 3))
        frame_command(CMD_PRINTTEXT);
    else
        return err_notallowed(n);
    return 0;
}

int subwin_words(const std::vector<std::string>& w)
{
    if (w.empty())
        return err_msg(198);
    const char* c = w[0].c_str();
    auto only = [&](int rc_ok) { return w.size() > 1 ? err_notallowed(w[1].c_str()) : rc_ok; };
    if (w[0] == "close")
        return subwin_close(w);
    if (prs_isabbrev(c, "forward", 7))
        return subwin_forward(w);
    if (prs_isabbrev(c, "minimize", 8)) {
        if (w.size() > 1)
            return err_notallowed(w[1].c_str());
        if (win_state.frame)
            pal_showwindow(win_state.frame, SW_MINIMIZE);
        return 0;
    }
    if (prs_isabbrev(c, "restore", 7)) {
        if (w.size() > 1)
            return err_notallowed(w[1].c_str());
        if (win_state.frame)
            pal_showwindow(win_state.frame, SW_RESTORE);
        return 0;
    }
    if (w[0] == "maintitle") {
        if (w.size() < 2 || w[1].empty())
            return err_msg(198);
        if (w.size() > 2)
            return err_notallowed(w[2].c_str());
        win_state.title = w[1] == "reset" ? win_state.title_copy : w[1].substr(0, 500);
        if (win_state.frame)
            pal_setwindowtext(win_state.frame, win_state.title.c_str());
        return 0;
    }
    if (prs_isabbrev(c, "update", 6)) {
        if (w.size() < 2)
            return err_msg(198);
        if (!prs_isabbrev(w[1].c_str(), "variable", 8))
            return err_notallowed(w[1].c_str());
        if (w.size() > 2)
            return err_notallowed(w[2].c_str());
        varw_repaint();
        return 0;
    }
    if (prs_isabbrev(c, "prefs", 5)) {
        if (w.size() < 2)
            return err_msg(198);
        if (w.size() > 2)
            return err_notallowed(w[2].c_str());
        const char* n = w[1].c_str();
        if (prs_isabbrev(n, "load", 4))
            frame_command(CMD_PREFLOAD);
        else if (prs_isabbrev(n, "save", 4))
            frame_command(CMD_PREFSAVE);
        else if (prs_isabbrev(n, "default", 7))
            frame_command(CMD_DEFAULTWINDOWS);
        else
            return err_notallowed(n);
        return 0;
    }
    if (prs_isabbrev(c, "print", 5))
        return subwin_print(w);
    if (prs_isabbrev(c, "position", 5))
        return subwin_geometry(w, 0);
    if (prs_isabbrev(c, "size", 4))
        return subwin_geometry(w, 1);
    if (prs_isabbrev(c, "plotarea", 4))
        return subwin_geometry(w, 2);
    // File associations are not kept on this system: nothing to write.
    if (prs_isabbrev(c, "associate", 9))
        return only(0);
    return err_notallowed(c);
}

}  // namespace

// ---- Commands -----------------------------------------------------------------------------------

// `winexec`: the rest of the line is a program and its arguments, started
// without a shell; nothing waits for it.  (The shell escape, which waits, is
// `shell`.)
int cmd_winexec(int)
{
    const char* p = tok_rest();
    while (*p == ' ')
        ++p;
    if (batch())
        return err_msg(RC_BATCHIGNORED);
    const std::vector<std::string> argv = split_words(p);
    if (argv.empty())
        return err_msg(198);
    switch (plat_spawn(argv)) {
    case PLAT_SPAWN_OK: return 0;
    case PLAT_SPAWN_NOTFOUND: return err_file(601, p);
    case PLAT_SPAWN_NOTPROGRAM:
        out_textin(OUT_ERROR, p);
        out_text(" is not a Windows executable.");
        out_nl();
        return 9000;
    default:
        // Any other refusal: the system's own number could read as another
        // code here (1 is Break), so the process code stands for them all.
        return err_msg(702);
    }
}

int cmd_subwin(int)
{
    if (batch())
        return err_msg(RC_BATCHIGNORED);
    return subwin_words(split_words(tok_rest()));
}

int cmd_notify(int)
{
    const char* p = tok_rest();
    while (*p == ' ')
        ++p;
    std::string text;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            text += *p++;
        if (*p == '"')
            ++p;
    } else {
        while (*p && *p != ' ')
            text += *p++;
    }
    while (*p == ' ')
        ++p;
    if (*p)
        return err_notallowed(p);
    if (text.size() > 81)
        text.resize(81);
    if (text.empty())
        text = "Zanto needs attention";
    if (con_keypending() || win_modalstate != 0)
        return 0;
    if (const pal_hwnd e = cmdw_edit())
        if (pal_getwindowtextlength(e) > 0)
            return 0;
    const int key = con_attention(text.c_str());
    if (key == 3 || key == 113) {
        break_rc = 1;
        break_held = 1;
    }
    win_tbenable(10, false);  // Clear --more--
    return break_rc;
}

int cmd_sysmenu(int)
{
    if (batch())
        return err_msg(RC_BATCHIGNORED);
    if (win_state.frame)
        win_menubar(win_state.frame);
    return 0;
}

int cmd_printgr(int)
{
    if (batch())
        return err_msg(RC_BATCHIGNORED);
    if (const pal_hwnd g = win_deskwindow(WCLASS_GRAPH))
        pal_sendmessage(g, WM_COMMAND, CMD_PRINTGRAPH, 0);
    return 0;
}

namespace {

// The terminal (and a batch run) cannot show the editor: the note, and where it shows.
bool doedit_unshown()
{
    if (pal_getview() && !con_consoleview())
        return false;
    err_msg(RC_BATCHIGNORED);
    if (!batch()) {
        out_textin(OUT_TEXT, "(the Do-file Editor shows in the browser page of zanto --web)\n");
    }
    return true;
}

}  // namespace

int cmd_doedit(int)
{
    const char* p = tok_rest();
    while (*p == ' ')
        ++p;
    if (std::strncmp(p, "using", 5) == 0 && (p[5] == ' ' || p[5] == '\0')) {
        p += 5;
        while (*p == ' ')
            ++p;
    }
    if (!*p) {
        if (doedit_unshown())
            return 0;
        if (menu_hooks.doedit_open)
            menu_hooks.doedit_open();
        return 0;
    }
    tok_begin(p);
    char name[500];
    if (int rc = tok_filespec(name))
        return err_msg(rc);
    const char* rest = tok_rest();
    while (*rest == ' ')
        ++rest;
    if (*rest)
        return err_notallowed(rest);
    if (path_isurl(name))
        return err_msg(632);
    std::string file = name;
    if (!std::strchr(path_base(name), '.'))
        file += ".do";
    if (doedit_unshown())
        return 0;
    if (menu_hooks.doedit_openfile)
        menu_hooks.doedit_openfile(file.c_str());
    return 0;
}

// ---- Window utilities ---------------------------------------------------------------------------

void win_focus(pal_hwnd h)
{
    if (!h || !pal_iswindow(h))
        return;
    pal_bringwindowtotop(h);
    pal_setfocus(h);
}

void win_focusnext(pal_hwnd h)
{
    const pal_hwnd desk = win_state.desk;
    if (!desk || !h || pal_gettopwindow(desk) != h)
        return;
    // (A minimised window is passed over: keys typed into it would change
    // what nobody sees.)
    for (pal_hwnd n = pal_getwindow(h, GW_HWNDNEXT); n; n = pal_getwindow(n, GW_HWNDNEXT)) {
        if (pal_iswindowvisible(n) && !pal_isiconic(n)) {
            win_focus(n);
            return;
        }
    }
    win_focus(win_state.frame);
}

pal_lresult win_framesyskey(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_SYSKEYDOWN && wp == VK_F4) {
        pal_postmessage(h, WM_CLOSE);
        return 0;
    }
    if (win_state.frame && win_state.frame != h)
        return pal_sendmessage(win_state.frame, msg, wp, lp);
    return 0;
}

void win_movewindow(pal_hwnd h, int x, int y, int w, int hh)
{
    if (!h || !pal_iswindow(h))
        return;
    const pal_rect r = pal_getwindowrect(h);  // on the screen
    if (x == -1 && y == -1) {
        // The corner in the frame's client coordinates, less the toolbar's
        // height: where the desk's windows are placed.
        pal_point corner{r.left, r.top};
        if (win_state.frame && pal_iswindow(win_state.frame))
            corner = pal_screentoclient(win_state.frame, corner);
        x = corner.x;
        y = corner.y - TOOLBAR_HEIGHT;
    }
    if (w == -1 && hh == -1) {
        w = r.width();
        hh = r.height();
    }
    pal_movewindow(h, x, y, w, hh, true);
}

bool win_hasnondigit(const char* text)
{
    for (const char* p = text; p && *p; ++p)
        if (*p < '0' || *p > '9')
            return true;
    return false;
}

int win_editend(pal_hwnd edit)
{
    const int lines = static_cast<int>(pal_sendmessage(edit, EM_GETLINECOUNT));
    const int start = static_cast<int>(pal_sendmessage(edit, EM_LINEINDEX, static_cast<pal_wparam>(lines - 1)));
    return start + static_cast<int>(pal_sendmessage(edit, EM_LINELENGTH, static_cast<pal_wparam>(start)));
}

bool win_pastetext(pal_hwnd edit)
{
    std::string text;
    if (!pal_isclipboardformatavailable(PAL_CF_TEXT) || !pal_openclipboard(edit))
        return false;
    const bool have = pal_getclipboarddata(PAL_CF_TEXT, text);
    pal_closeclipboard();
    if (!have)
        return false;
    const long limit = static_cast<long>(pal_sendmessage(edit, EM_GETLIMITTEXT));
    long s = 0, e = 0;
    pal_sendmessage(edit, EM_GETSEL, reinterpret_cast<pal_wparam>(&s), reinterpret_cast<pal_lparam>(&e));
    const long after = pal_getwindowtextlength(edit) - (e - s) + static_cast<long>(text.size());
    if (limit > 0 && after > limit)
        return false;
    pal_sendmessage(edit, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(text.c_str()));
    return true;
}

void win_removeprops(pal_hwnd h)
{
    for (const std::string& p : pal_propnames(h))
        pal_removeprop(h, p.c_str());
}
