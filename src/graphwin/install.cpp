// zanto_install_graphwin: the frame registers the window's class; the graph
// object's device asks the window for its drawing context when a drawing
// begins on the screen; the front end's menus, toolbar button and layout
// reach the window through their hooks.
#include "zanto/frontend.h"
#include "zanto/graphwin.h"
#include "zanto/grec.h"
#include "zanto/install.h"
#include "zanto/menus.h"

void zanto_install_graphwin()
{
    grec_hooks.win_canvas = grwin_context;
    win_hooks.register_classes = grwin_register;
    menu_hooks.graph_show = grwin_showgraph;
    menu_hooks.graph_drawn = [](pal_hwnd hwnd) {
        const grwin_graph* g = grwin_current;
        return g && g->window == hwnd && g->complete != 0;
    };
    win_hooks.graph_resize = [] { grwin_create(grwin_current, false); };
}
