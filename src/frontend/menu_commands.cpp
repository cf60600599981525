// The main window's commands: the handler of every menu item, toolbar
// button and "GlAccel" key, the toolbar and its button states, tooltips, and
// the states of a menu about to open.  Standard commands never run a command
// of the language themselves: they act on windows or type a command into the
// keyboard queue, so that it runs at the next prompt, behind a running line.
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/frontend/console.h"
#include "zanto/data/dataset.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

// Callbacks that other parts of the front end may fill in. Each use here tests for null first; a
// missing one means either a built-in fallback, such as view_raise() for results_raise, or that
// the command does nothing.
menu_hooks_t menu_hooks;

namespace {

constexpr int TOOLBAR_HEIGHT = 32;

// The toolbar's buttons by win_tbenable's index.
constexpr int BUTTON_IDS[12] = {CMD_OPEN,  CMD_SAVE,   CMD_PRINT,      CMD_LOG,         CMD_VIEWER,    CMD_RESULTS,
                                CMD_GRAPH, CMD_DOEDIT, CMD_DATAEDITOR, CMD_DATABROWSER, CMD_CLEARMORE, CMD_BREAK};

// A zero handle gives false, so the result of top_desk_window() can be passed without a check.
bool is_class(pal_hwnd h, const char* cls) { return h && pal_getclassname(h) == cls; }

// A window of the dialog system (a programmable dialog).
bool is_dialog(pal_hwnd h) { return is_class(h, WCLASS_DIALOG) || pal_hasprop(h, "dialog"); }

pal_hwnd top_desk_window() { return win_state.desk ? pal_gettopwindow(win_state.desk) : 0; }

void raise(pal_hwnd h)
{
    // Callers hand over lookups that may have found nothing, as CMD_DATAEDITOR does with
    // win_deskwindow(); those are ignored here.
    if (!h)
        return;
    // A minimised window comes back to its size (a maximised one stays so).
    pal_showwindow(h, pal_isiconic(h) ? SW_RESTORE : SW_SHOW);
    pal_bringwindowtotop(h);
    pal_setfocus(h);
}

void show_command() { cmdw_show(); }

// True while a command runs or any modal state holds. Code that must tell the two apart tests
// win_modalstate by itself.
bool busy_or_modal() { return win_modalstate != 0 || interp_state.busy; }

// Without a Graph window the answer is false. Without the hook, a window that merely exists counts
// as drawn.
bool graph_drawn()
{
    const pal_hwnd g = win_deskwindow(WCLASS_GRAPH);
    if (!g)
        return false;
    return menu_hooks.graph_drawn ? menu_hooks.graph_drawn(g) : true;
}

// A Viewer lies above the Results window among the desk windows.
bool viewer_above_results()
{
    // The walk relies on pal_children() listing the front window first, so the first match
    // decides. Graph, Viewer, Results gives true; Results, Viewer gives false, and so does a desk
    // with neither.
    for (pal_hwnd c : pal_children(win_state.desk)) {
        if (is_class(c, WCLASS_VIEWER))
            return true;
        if (is_class(c, WCLASS_RESULTS))
            return false;
    }
    return false;
}

// A missing setting reads as "no", and only the exact text "yes" counts as on. The preferences
// menu and the load command both ask here, so they agree.
bool prefsave_on()
{
    char buf[16];
    win_regget("Overall", "Prefsave", "no", buf, sizeof buf);
    return std::strcmp(buf, "yes") == 0;
}

// By default the item is a command id; with MF_BYPOSITION it is a zero-based position, which also
// reaches separators and submenus that have no id of their own.
void grey(pal_hmenu menu, unsigned item, bool enabled, unsigned by = MF_BYCOMMAND)
{
    pal_enablemenuitem(menu, item, by | (enabled ? MF_ENABLED : MF_GRAYED));
}

void relabel(pal_hmenu menu, int id, const char* label)
{
    // A negative state means that this menu lacks the item; there is then nothing to relabel.
    const int st = pal_getmenustate(menu, static_cast<unsigned>(id), MF_BYCOMMAND);
    if (st < 0)
        return;
    // Replacing the text also replaces the item's flags, so the grey bit is carried over from the
    // old state. The id is passed twice, to find the item and to keep it as the new id.
    pal_modifymenu(menu, static_cast<unsigned>(id), MF_BYCOMMAND | MF_STRING | (static_cast<unsigned>(st) & MF_GRAYED),
                   static_cast<std::uintptr_t>(id), label);
}

// Exit: the first Viewer, Data Editor, programmable dialog or Graph window
// from the top closes; reaching the Results window, or the end, closes the program.
void exit_command(pal_hwnd frame)
{
    // One Exit closes at most one window. With a Graph window above Results, the first Exit closes
    // the graph and the next one the program. Windows of other classes, such as the Do-file
    // Editor, are passed over.
    for (pal_hwnd c : pal_children(win_state.desk)) {
        if (is_class(c, WCLASS_VIEWER) || is_class(c, WCLASS_DATAEDITOR) || is_class(c, WCLASS_GRAPH) || is_dialog(c)) {
            pal_sendmessage(c, WM_CLOSE);
            return;
        }
        if (is_class(c, WCLASS_RESULTS))
            break;
    }
    // Reached by the break at the Results window as well as by running out of windows; the frame
    // gets an ordinary close request.
    pal_sendmessage(frame, WM_CLOSE);
}

// Close a window when it exists, else show it (Ctrl+9).
void toggle(const char* cls, void (*show)())
{
    if (const pal_hwnd w = win_deskwindow(cls))
        pal_sendmessage(w, WM_CLOSE);
    else if (show)
        show();
}

void load_prefs_again()
{
    // Without saved settings nothing is touched, so the present layout stays. The menu greys the
    // item by the same test, but the command can't count on the menu having been opened.
    if (!prefsave_on())
        return;
    win_loadproxy();
    win_prefload();
    win_loadsettings();
    win_loadfonts();
    // The windows are shown only after all the settings have been read. Results comes after the
    // graph, so it is the last one raised.
    if (menu_hooks.graph_show)
        menu_hooks.graph_show();
    if (menu_hooks.results_raise)
        menu_hooks.results_raise();
    else
        view_raise(&view_results);
}

void define_accelerators()
{
    constexpr auto k = pal_virtkey;
    // One key can serve several commands through its modifiers: C copies with Ctrl, copies a table
    // with Ctrl+Shift and copies HTML with Ctrl+Shift+Alt. Ctrl+8 and Ctrl+7 share their ids with
    // toolbar buttons, so both routes end in the same case of win_command().
    pal_defineaccelerators("GlAccel", {k(FCONTROL, 'S', CMD_SAVE),
                                       k(FCONTROL, 'L', CMD_LOG),
                                       k(FCONTROL, '1', CMD_WINRESULTS),
                                       k(FCONTROL, '2', CMD_WINGRAPH),
                                       k(FCONTROL, '3', CMD_VIEWER),
                                       k(FCONTROL, '4', CMD_WINCOMMAND),
                                       k(FCONTROL, '5', CMD_WINREVIEW),
                                       k(FCONTROL, '6', CMD_WINVARIABLES),
                                       k(FCONTROL, '7', CMD_DATAEDITOR),
                                       k(FCONTROL, '8', CMD_DOEDIT),
                                       k(FCONTROL, '9', CMD_TOGGLEREVVAR),
                                       k(FCONTROL, 'K', CMD_BREAK),
                                       k(FCONTROL | FSHIFT | FALT, 'C', CMD_COPYHTML),
                                       k(FCONTROL | FSHIFT, 'C', CMD_COPYTABLE),
                                       k(FCONTROL, 'C', CMD_COPY),
                                       k(FCONTROL, 'V', CMD_PASTE),
                                       k(FCONTROL, 'P', CMD_PRINT),
                                       k(FCONTROL | FSHIFT, 'S', CMD_SAVEAS),
                                       k(FCONTROL, 'O', CMD_OPEN),
                                       k(FALT, VK_F4, CMD_EXIT),
                                       k(FCONTROL | FSHIFT, VK_TAB, CMD_PREVWINDOW),
                                       k(FCONTROL, VK_TAB, CMD_NEXTWINDOW)});
}

void hook_menubuild()
{
    // A batch run builds no menus, so the request is dropped.
    if (!interp_state.batch)
        win_menubuild();
}

}  // namespace

// Finds a window by class, the frontmost desk child first. The result can be a floating window
// outside the desk, so callers must not assume that it is a desk child; zero means that there is
// none.
pal_hwnd win_deskwindow(const char* classname)
{
    for (pal_hwnd c : pal_children(win_state.desk))
        if (is_class(c, classname))
            return c;
    // Floating Review and Variables windows are top-level windows owned by the desk.
    return pal_findwindow(classname, nullptr);
}

// ---- The command handler --------------------------------------------------------------------------

void win_command(pal_hwnd frame, int id, pal_hwnd)
{
    // Ids from CMD_USERFIRST upwards belong to user menu items and are handed on as an offset:
    // CMD_USERFIRST + 4 chooses entry 4. Standard ids must therefore stay below that value.
    if (id >= CMD_USERFIRST) {
        wmenu_choose(id - CMD_USERFIRST);
        return;
    }
    // Read before any command runs, so copy and paste go to the window that was in front when the
    // command arrived.
    const pal_hwnd top = top_desk_window();
    switch (id) {
    case CMD_GRAPHPREFS:
        if (menu_hooks.graphprefs_open)
            menu_hooks.graphprefs_open();
        break;
    case CMD_SAVE:
        win_savedata();
        show_command();
        break;
    case CMD_SAVEGRAPH:
        if (menu_hooks.savegraph)
            menu_hooks.savegraph();
        break;
    case CMD_OPENGRAPH: win_opengraph(); break;
    case CMD_VIEWERHELP:
        if (menu_hooks.helpmenu)
            menu_hooks.helpmenu(id);
        break;
    case CMD_GENPREFS: genpref_open(0); break;
    case CMD_LOG:
    case CMD_LOGBEGIN:
    case CMD_LOGCLOSE:
    case CMD_LOGSUSPEND:
    case CMD_LOGRESUME:
    case CMD_LOGTRANSLATE: win_logcmd(id); break;
    case CMD_VIEWER:
        // An open Viewer is only brought forward; the hook, given the same id, is called just when
        // none exists.
        if (const pal_hwnd v = win_deskwindow(WCLASS_VIEWER))
            raise(v);
        else if (menu_hooks.helpmenu)
            menu_hooks.helpmenu(id);
        break;
    case CMD_RESULTS:
    case CMD_WINRESULTS:
        if (menu_hooks.results_raise)
            menu_hooks.results_raise();
        else
            view_raise(&view_results);
        break;
    case CMD_GRAPH:
    case CMD_WINGRAPH:
        if (menu_hooks.graph_show)
            menu_hooks.graph_show();
        break;
    case CMD_DOEDIT:
        if (const pal_hwnd ed = win_deskwindow(WCLASS_DOEDIT))
            raise(ed);
        else if (menu_hooks.doedit_open)
            menu_hooks.doedit_open();
        break;
    case CMD_DATAEDITOR:
    case CMD_DATABROWSER:
        // In modal state 1 a typed command would have to wait for the next prompt, so the existing
        // window is raised instead, for either id. Otherwise the command is queued, and its
        // closing \r enters the line.
        if (win_modalstate == 1)
            raise(win_deskwindow(WCLASS_DATAEDITOR));
        else
            con_pushstr(id == CMD_DATAEDITOR ? "edit\r" : "browse\r");
        break;
    case CMD_CLEARMORE: con_moreclear(); break;
    case CMD_BREAK: con_break(); break;
    case CMD_LOGVIEW:
    case CMD_FILEVIEW:
    case CMD_HELPCONTENTS:
    case CMD_HELPSEARCH:
    case CMD_HELPCOMMAND:
    case CMD_HELPNEW:
    case CMD_HELPUPDATES:
    case CMD_HELPPROGRAMS:
    case CMD_HELPNEWS:
    case CMD_MANUALDATA:
        if (menu_hooks.helpmenu)
            menu_hooks.helpmenu(id);
        break;
    case CMD_WEBMAIN:
    case CMD_WEBSUPPORT:
    case CMD_WEBFAQ:
        if (menu_hooks.weblink)
            menu_hooks.weblink(id);
        break;
    case CMD_FILENAME:
        win_filename();
        show_command();
        break;
    case CMD_COPYTABLE:
    case CMD_COPYHTML:
    case CMD_COPY:
        // The copy itself is left to the front window, which receives the same id, so one menu
        // item serves windows with different contents.
        if (top)
            pal_sendmessage(top, WM_COMMAND, pal_makewparam(static_cast<unsigned>(id), 0), 0);
        break;
    case CMD_PASTE:
        if (top)
            pal_sendmessage(top, WM_PASTE);
        break;
    case CMD_TABLEOPTIONS: view_tabcopydlg(); break;
    case CMD_EXIT: exit_command(frame); break;
    case CMD_DO:
        win_dodialog();
        show_command();
        break;
    case CMD_ABOUT: win_aboutbox(frame); break;
    case CMD_PRINTGRAPH: win_printgraph(); break;
    // The flag passes over the Graph window: this item prints text only, while CMD_PRINT also
    // accepts a drawn graph.
    case CMD_PRINTTEXT: win_printtext(true, 0); break;
    case CMD_PRINT: win_printtext(false, 0); break;
    case CMD_WINCOMMAND: show_command(); break;
    case CMD_WINREVIEW:
        if (menu_hooks.review_show)
            menu_hooks.review_show();
        else
            revw_show();
        break;
    case CMD_WINVARIABLES:
        if (menu_hooks.variables_show)
            menu_hooks.variables_show();
        else
            varw_show();
        break;
    case CMD_PREFSAVE:
        // Only the answer 0 goes ahead with saving; any other answer leaves the stored settings as
        // they were.
        if (win_msgbox(3, "Save current Zanto window settings?") == 0)
            win_prefsave();
        break;
    case CMD_PREFLOAD: load_prefs_again(); break;
    case CMD_DEFAULTWINDOWS: win_defaultwindows(); break;
    case CMD_OPEN:
        if (menu_hooks.opendata)
            menu_hooks.opendata();
        else
            win_opendata();
        show_command();
        break;
    case CMD_SAVEAS:
        win_saveas();
        show_command();
        break;
    case CMD_VIEWEROPEN:
        if (menu_hooks.viewer_open)
            menu_hooks.viewer_open();
        break;
    case CMD_TOGGLEREVVAR:
        // Each window is switched by its own state. With Review open and Variables closed, the
        // command closes Review and shows Variables, so the two do not necessarily end up alike.
        toggle(WCLASS_REVIEW, menu_hooks.review_show ? menu_hooks.review_show : revw_show);
        toggle(WCLASS_VARIABLES, menu_hooks.variables_show ? menu_hooks.variables_show : varw_show);
        break;
    case CMD_NEXTWINDOW: win_nextwindow(true); break;
    case CMD_PREVWINDOW: win_nextwindow(false); break;
    default: break;  // the Do-file Editor's keys and unused ids
    }
}

// ---- Window utilities of the commands --------------------------------------------------------------

void win_printgraph()
{
    // The Graph window does its own printing; without one the command has no effect.
    if (const pal_hwnd g = win_deskwindow(WCLASS_GRAPH))
        pal_sendmessage(g, WM_COMMAND, pal_makewparam(CMD_PRINTGRAPH, 0), 0);
}

// Prints the first suitable window, going from start, or from the front window when start is zero,
// down the stack and round again. At most one window is printed.
void win_printtext(bool skipgraph, pal_hwnd start)
{
    const auto list = pal_children(win_state.desk);
    if (list.empty())
        return;
    // A start window that is not on the desk leaves this at 0, so the search begins at the front.
    std::size_t first = 0;
    if (start) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == start)
                first = i;
    }
    for (std::size_t n = 0; n < list.size(); ++n) {
        // The remainder wraps the walk round: with four windows and the start at index 2, the
        // order is 2, 3, 0, 1.
        const pal_hwnd c = list[(first + n) % list.size()];
        if (n > 0 && c == start)
            return;
        // An empty Graph window does not stop the search; the walk goes on to the next Viewer or
        // Results window.
        if (!skipgraph && is_class(c, WCLASS_GRAPH) && graph_drawn()) {
            pal_sendmessage(c, WM_COMMAND, pal_makewparam(CMD_PRINTGRAPH, 0), 0);
            return;
        }
        if (is_class(c, WCLASS_VIEWER)) {
            // The search ends at this window even if no print hook is set, rather than printing
            // one that lies further back.
            if (menu_hooks.viewer_print)
                menu_hooks.viewer_print(c);
            return;
        }
        if (is_class(c, WCLASS_RESULTS)) {
            if (menu_hooks.results_print)
                menu_hooks.results_print();
            return;
        }
    }
}

// Cycles through the visible desk windows by their stacking order. From A, B, C, forward gives B,
// C, A, and backward from there gives A, B, C again.
void win_nextwindow(bool forward)
{
    const auto list = pal_children(win_state.desk);
    if (list.empty())
        return;
    if (forward) {
        // Starts behind the front window, so a lone window stays where it is, and so does a front
        // window with only hidden ones behind it.
        for (std::size_t i = 1; i < list.size(); ++i) {
            if (!pal_iswindowvisible(list[i]))
                continue;
            // The old front window goes to the bottom first; if the next were merely raised, a
            // second press would swap the same two windows for ever. The flags keep its place and
            // size and do not activate it.
            pal_setwindowpos(list[0], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            raise(list[i]);
            return;
        }
        return;
    }
    // The index is unsigned, so it is tested before it is lowered: three windows are visited as 2,
    // 1, 0 without running below zero.
    for (std::size_t i = list.size(); i-- > 0;) {
        if (!pal_iswindowvisible(list[i]))
            continue;
        raise(list[i]);
        return;
    }
}

void win_defaultwindows()
{
    win_state_t& s = win_state;
    // Taken now because the steps below show and raise windows, which changes the stacking order.
    const pal_hwnd remembered = top_desk_window();
    s.themed = win_themeactive() && settings.xptheme;
    win_prefreset();
    s.measured = false;
    win_defaultlayout();
    // The four values are left, top, width and height. A frame that does not exist yet, or no
    // longer does, is skipped.
    if (s.frame && pal_iswindow(s.frame))
        pal_movewindow(s.frame, s.frameplace[0], s.frameplace[1], s.frameplace[2], s.frameplace[3], true);
    // Floating is ended in the windows, in the window state and in the settings together, before
    // the windows are placed; a flag left set would disagree with the docked windows.
    revw_setfloat(0);
    varw_setfloat(0);
    s.revfloat = s.varfloat = false;
    settings.revwindow = settings.varwindow = false;
    revw_place(1);
    varw_place(1);
    cmdw_place(0);
    resw_place(0);
    if (win_hooks.graph_resize)
        win_hooks.graph_resize();
    if (win_hooks.doedit_resize)
        win_hooks.doedit_resize();
    if (win_hooks.dataeditor_move)
        win_hooks.dataeditor_move();
    // The schemes and factory fonts are restored before the calls that apply fonts to the windows,
    // so that these work with the restored values.
    win_textwindefaultschemes();
    win_factoryfont_editor();
    win_factoryfont_command();
    win_factoryfont_doedit();
    cmdw_setfont();
    if (win_hooks.doedit_applyfont)
        win_hooks.doedit_applyfont();
    if (win_hooks.dataeditor_applyfont)
        win_hooks.dataeditor_applyfont();
    if (menu_hooks.graph_show)
        menu_hooks.graph_show();
    if (menu_hooks.results_raise)
        menu_hooks.results_raise();
    else
        view_raise(&view_results);
    if (menu_hooks.viewer_move)
        menu_hooks.viewer_move();
    // Comes last, after the graph and Results have been raised, so the user's front window is in
    // front again. It is checked anew because the handle may have died meanwhile.
    if (remembered && pal_iswindow(remembered))
        raise(remembered);
}

// ---- The toolbar --------------------------------------------------------------------------------------

pal_hwnd win_tbcreate(pal_hwnd frame)
{
    const int width = pal_getclientrect(frame).right - 3;
    const pal_hwnd tb = pal_createwindow(WS_EX_CLIENTEDGE, PAL_TOOLBAR, "", WS_CHILD, 0, 0, width, TOOLBAR_HEIGHT,
                                         frame, WIN_TOOLBAR_ID);
    // On failure win_state.toolbar is left unchanged and the caller gets zero.
    if (!tb)
        return 0;
    auto button = [](int image, int id) {
        pal_tbbutton b;
        b.bitmap = image;
        b.command = id;
        return b;
    };
    auto separator = [] {
        pal_tbbutton b;
        b.style = TBSTYLE_SEP;
        return b;
    };
    // Twelve buttons and seven separators make the 19 slots. Each image number equals the button's
    // index in BUTTON_IDS, for example 6 for CMD_GRAPH, so a change of buttons must keep the two
    // tables and the count in TB_ADDBUTTONS in step.
    const pal_tbbutton slots[19] = {separator(),
                                    button(0, CMD_OPEN),
                                    button(1, CMD_SAVE),
                                    separator(),
                                    button(2, CMD_PRINT),
                                    separator(),
                                    button(3, CMD_LOG),
                                    separator(),
                                    button(4, CMD_VIEWER),
                                    button(5, CMD_RESULTS),
                                    button(6, CMD_GRAPH),
                                    separator(),
                                    button(7, CMD_DOEDIT),
                                    separator(),
                                    button(8, CMD_DATAEDITOR),
                                    button(9, CMD_DATABROWSER),
                                    separator(),
                                    button(10, CMD_CLEARMORE),
                                    button(11, CMD_BREAK)};
    pal_sendmessage(tb, TB_ADDBUTTONS, 19, reinterpret_cast<pal_lparam>(slots));
    pal_showwindow(tb, SW_SHOW);
    // Must be stored before the calls below, since win_tbenable() finds the toolbar through it and
    // would otherwise do nothing.
    win_state.toolbar = tb;
    // Graph (6) and Clear --more-- (10) start out grey; the latter is switched through
    // view_hooks.morebutton, set in win_installmenus().
    win_tbenable(6, false);
    win_tbenable(10, false);
    return tb;
}

// Takes an index into BUTTON_IDS, not a command id. An index outside 0 to 11, or a toolbar that
// does not exist, is ignored, so callers need not know whether the toolbar is there.
void win_tbenable(int index, bool enable)
{
    if (index < 0 || index >= 12)
        return;
    const pal_hwnd tb = win_state.toolbar;
    if (!tb || !pal_iswindow(tb))
        return;
    // The button is addressed by its command id, because separators make slot positions differ
    // from these indexes: CMD_PRINT is index 2 but slot 4.
    pal_sendmessage(tb, TB_ENABLEBUTTON, static_cast<pal_wparam>(BUTTON_IDS[index]), enable ? 1 : 0);
}

void win_tbbusy() { win_tbenable(3, false); }

void win_tbidle()
{
    // The Log button returns only when neither a command nor a modal state remains. If one still
    // holds, the button stays grey until a later call.
    if (!interp_state.busy && win_modalstate == 0)
        win_tbenable(3, true);
}

const char* win_tooltip(int id)
{
    // Texts are chosen anew at each call, so they follow the windows and the log. They are
    // literals that the caller must not free; an unknown id gives an empty string, not null.
    switch (id) {
    case CMD_SAVE: return "Save";
    case CMD_LOG:
        if (busy_or_modal())
            return "";
        // A negative descriptor means that no log is open. With one open, log_on tells a running
        // log from a suspended one: descriptor 3 with log_on false gives "Close/Resume Log".
        if (log_state.log_fd < 0)
            return "Begin Log";
        return log_state.log_on ? "Close/Suspend Log" : "Close/Resume Log";
    case CMD_VIEWER: return win_deskwindow(WCLASS_VIEWER) ? "Bring Viewer to Front" : "Start Viewer";
    case CMD_RESULTS: return "Bring Results Window to Front";
    case CMD_GRAPH: return "Bring Graph Window to Front";
    case CMD_DOEDIT: return win_deskwindow(WCLASS_DOEDIT) ? "Bring Do-file Editor to Front" : "Do-file Editor";
    case CMD_DATAEDITOR: return win_deskwindow(WCLASS_DATAEDITOR) ? "Bring Data Editor to Front" : "Data Editor";
    case CMD_DATABROWSER: return win_deskwindow(WCLASS_DATAEDITOR) ? "Bring Data Browser to Front" : "Data Browser";
    case CMD_CLEARMORE: return "Clear --more-- Condition";
    case CMD_BREAK: return "Break";
    case CMD_COPY: return "Copy";
    case CMD_PRINT: {
        // Only the front window is considered. With the Command window in front, for instance, the
        // tip is the plain "Print".
        const pal_hwnd top = top_desk_window();
        if (is_class(top, WCLASS_GRAPH))
            return "Print Graph";
        if (is_class(top, WCLASS_VIEWER))
            return "Print Viewer";
        if (is_class(top, WCLASS_RESULTS))
            return "Print Results";
        return "Print";
    }
    case CMD_OPEN: return "Open (use)";
    default: return "";
    }
}

// ---- Menu states ---------------------------------------------------------------------------------------

void win_enablemenus(bool enable)
{
    const pal_hmenu bar = wmenu_state.bar;
    if (!bar)
        return;
    const wmenu_state_t& m = wmenu_state;
    const int n = pal_getmenuitemcount(bar);
    for (int i = 0; i < n; ++i) {
        const pal_hmenu sub = pal_getsubmenu(bar, i);
        // These five menus stay open to the user even when the rest of the bar is greyed; their
        // single items can be greyed when they open.
        if (sub && (sub == m.file || sub == m.edit || sub == m.prefs || sub == m.window || sub == m.help))
            continue;
        const int id = pal_getmenuitemid(bar, i);
        // A plain bar item without an id, or the one that opens a Viewer, also keeps its state.
        if (!sub && (id == -1 || id == CMD_VIEWEROPEN))
            continue;
        // Goes by position because a submenu on the bar has no command id to address it by.
        grey(bar, static_cast<unsigned>(i), enable, MF_BYPOSITION);
    }
    if (win_state.frame)
        pal_invalidaterect(win_state.frame, nullptr, false);
}

void win_enablemenuitems(pal_hmenu menu, bool enable)
{
    const int n = pal_getmenuitemcount(menu);
    for (int i = 0; i < n; ++i) {
        // Exit keeps its state, so greying a whole menu does not take away the way out of the
        // program.
        if (pal_getmenuitemid(menu, i) == CMD_EXIT)
            continue;
        grey(menu, static_cast<unsigned>(i), enable, MF_BYPOSITION);
    }
}

// Sets the states afresh each time a menu opens, from the busy and modal flags, the log, the data
// and the windows. The menu is recognised by its handle; an unknown one is left alone.
void win_initmenupopup(pal_hmenu menu)
{
    const wmenu_state_t& m = wmenu_state;
    const bool g = !busy_or_modal();  // enabled when neither modal nor busy
    const bool modal = win_modalstate != 0;
    const pal_hmenu first = m.bar ? pal_getsubmenu(m.bar, 0) : 0;
    // Tests the bar's first menu rather than m.file, since another menu may stand in that place;
    // what applies to the File menu alone is tested again below.
    if (menu && menu == first) {
        const int n = pal_getmenuitemcount(menu);
        for (int i = 0; i < n; ++i) {
            if (pal_getmenuitemid(menu, i) == CMD_EXIT)
                continue;
            // A broad pass that the lines below then refine for single items, so it must run
            // first. Only a modal state greys here; a running command does not.
            grey(menu, static_cast<unsigned>(i), !modal, MF_BYPOSITION);
        }
        const bool graph = graph_drawn() && !modal;
        grey(menu, CMD_SAVEGRAPH, graph);
        grey(menu, CMD_PRINTGRAPH, graph);
        relabel(menu, CMD_PRINTTEXT, viewer_above_results() ? "P&rint Viewer..." : "P&rint Results...");
        // Undoes the broad pass: printing text stays possible even in a modal state.
        grey(menu, CMD_PRINTTEXT, true);
        // Saving needs at least one observation: with ds_nobs() at 0 both save items are grey.
        const bool data = ds_nobs() > 0 && !modal;
        grey(menu, CMD_SAVE, data);
        grey(menu, CMD_SAVEAS, data);
        if (menu == m.file)
            grey(menu, 7, g, MF_BYPOSITION);
        return;
    }
    if (menu && menu == m.log) {
        const bool open = log_state.log_fd >= 0;
        // When idle with a suspended log, Close and Resume are enabled while Begin and Suspend are
        // grey. Viewing and translating need no open log, only an idle program.
        grey(menu, CMD_LOGBEGIN, !open && g);
        grey(menu, CMD_LOGCLOSE, open && g);
        grey(menu, CMD_LOGSUSPEND, open && log_state.log_on && g);
        grey(menu, CMD_LOGRESUME, open && !log_state.log_on && g);
        grey(menu, CMD_LOGVIEW, g);
        grey(menu, CMD_LOGTRANSLATE, g);
        return;
    }
    if (menu && menu == m.edit) {
        relabel(menu, CMD_COPY, "&Copy\tCtrl+C");
        relabel(menu, CMD_PASTE, "&Paste\tCtrl+V");
        // Whatever an earlier opening left behind, all four items are grey when this function
        // returns.
        for (int id : {CMD_COPY, CMD_PASTE, CMD_COPYTABLE, CMD_COPYHTML})
            grey(menu, static_cast<unsigned>(id), false);
        return;
    }
    if (menu && menu == m.prefs) {
        grey(menu, CMD_PREFLOAD, prefsave_on());
        return;
    }
    if (menu && menu == m.window) {
        grey(menu, CMD_WINGRAPH, win_deskwindow(WCLASS_GRAPH) != 0);
        grey(menu, CMD_WINCOMMAND, !modal);
        if (win_modalstate == 1) {
            // In modal state 1 the label follows what the open window is doing; without the hook
            // it counts as editing.
            const bool browsing = menu_hooks.dataeditor_browsing && menu_hooks.dataeditor_browsing();
            relabel(menu, CMD_DATAEDITOR, browsing ? "Data &Browser\tCtrl+7" : "D&ata Editor\tCtrl+7");
            grey(menu, CMD_DATAEDITOR, win_deskwindow(WCLASS_DATAEDITOR) != 0);
        } else {
            relabel(menu, CMD_DATAEDITOR, "D&ata Editor\tCtrl+7");
            // Enabled even while a command runs, because the item only queues a typed command for
            // the next prompt.
            grey(menu, CMD_DATAEDITOR, true);
        }
        return;
    }
    if (menu && menu == m.user) {
        // The user menu's first three positions are submenus; one that is missing or empty is
        // greyed so that it does not open onto nothing.
        for (int i = 0; i < 3; ++i) {
            const pal_hmenu sub = pal_getsubmenu(menu, i);
            grey(menu, static_cast<unsigned>(i), sub && pal_getmenuitemcount(sub) > 0, MF_BYPOSITION);
        }
    }
}

// Connects this code to the rest of the front end: the shortcut table, the menu build request and
// the --more-- button. It creates no menu itself; that happens when the menubuild hook is called.
void win_installmenus()
{
    define_accelerators();
    frontend_hooks.menubuild = hook_menubuild;
    // The text windows: their --more-- wait works the Clear --more-- button;
    // the table copy options and the default schemes are theirs.
    view_hooks.morebutton = [](bool enable) { win_tbenable(10, enable); };
}
