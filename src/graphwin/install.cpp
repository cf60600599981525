// zanto_install_graphwin: the frame registers the window's class; the graph
// object's device asks the window for its drawing context when a drawing
// begins on the screen; the front end's menus, toolbar button and layout
// reach the window through their hooks.
#include "zanto/frontend/frontend.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/render/grec.h"
#include "zanto/graphwin/install.h"
#include "zanto/frontend/menus.h"

namespace {

// The frame's start-up registers the classes of the other windows through
// one hook, which the session windows fill before this library: the Graph
// window's class is added to theirs.
void (*other_classes)() = nullptr;

void register_classes()
{
    if (other_classes)
        other_classes();
    grwin_register();
}

}  // namespace

void zanto_install_graphwin()
{
    grec_hooks.win_canvas = grwin_context;
    if (win_hooks.register_classes != register_classes) {
        other_classes = win_hooks.register_classes;
        win_hooks.register_classes = register_classes;
    }
    menu_hooks.graph_show = grwin_showgraph;
    menu_hooks.savegraph = win_savegraph;
    menu_hooks.graph_drawn = [](pal_hwnd hwnd) {
        const grwin_graph* g = grwin_current;
        return g && g->window == hwnd && g->complete != 0;
    };
    win_hooks.graph_resize = [] { grwin_create(grwin_current, false); };
    menu_hooks.graphprefs_open = [] { grwin_prefsheet(win_state.frame); };
}
