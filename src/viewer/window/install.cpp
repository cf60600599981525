// The Viewer window joins the program: followed links and the Help menu
// become requests, the toolbar shows a request's busy state, the window
// classes are registered with the front end's, and exit and the layout
// commands find the Viewer; the print commands print the Viewer and the
// Results window.
#include "zanto/frontend/frontend.h"
#include "zanto/viewer_window/install.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal.h"
#include "zanto/output/qtx.h"
#include "zanto/textwin/textprint.h"
#include "zanto/textwin/textwin.h"
#include "zanto/help/help.h"
#include "zanto/viewer_window/viewer.h"

namespace {

void (*other_classes)() = nullptr;

void register_classes()
{
    if (other_classes)
        other_classes();
    view_register();
}

// A followed link: target 0 the window itself, 1 the main Viewer, 2 the
// topmost Viewer or else the main one.
void link_request(view_window* from, const char* text, int kind, int target)
{
    view_window* v = view_mainviewer();
    if (target == 0 && from && from->kind == 1)
        v = from;
    else if (target == 2)
        if (view_window* top = view_topviewer())
            v = top;
    view_request(v, text, kind);
}

}  // namespace

void zanto_install_viewer_window()
{
    view_hooks.request = link_request;
    view_reqhooks.toolbar = [](bool busy) {
        if (busy)
            win_tbbusy();
        else
            win_tbidle();
    };
    menu_hooks.helpmenu = view_helpmenu;
    menu_hooks.weblink = view_weblink;
    menu_hooks.viewer_open = [] { view_open(1, view_mainviewer()); };
    menu_hooks.viewfile = [](const char* path) {
        view_window* v = view_mainviewer();
        if (view_request(v, path, QTX_LK_VIEW))
            view_open(1, v);
    };
    menu_hooks.viewer_move = view_moveto;
    // Print Viewer... and Print Results...: the text windows' printing.
    menu_hooks.viewer_print = [](pal_hwnd viewer) {
        if (view_window* v = view_fromwindow(viewer))
            view_print(v);
    };
    menu_hooks.results_print = [] { view_print(&view_results); };
    view_prnhooks.enablemain = [](bool enable) {
        if (win_state.frame && pal_iswindow(win_state.frame))
            pal_enablewindow(win_state.frame, enable);
    };
    view_prnhooks.mainwindow = [] { return win_state.frame; };
    win_hooks.viewer_move = view_moveto;
    win_hooks.topviewer = [] {
        const view_window* v = view_topviewer();
        return v ? v->frame : pal_hwnd{0};
    };
    if (win_hooks.register_classes != register_classes) {
        other_classes = win_hooks.register_classes;
        win_hooks.register_classes = register_classes;
    }
}
