// zanto_install_graphwin: the frame registers the window's class and the
// graph object gets the window's device at start-up; the front end's menus, toolbar button and layout reach the
// window through their hooks.
#include "zanto/frontend.h"
#include "zanto/graphwin.h"
#include "zanto/install.h"
#include "zanto/menus.h"

void zanto_install_graphwin()
{
    grwin_startup_hook = grwin_devicesetup;
    win_hooks.register_classes = grwin_register;
    menu_hooks.graph_show = grwin_showgraph;
    menu_hooks.graph_drawn = [](pal_hwnd hwnd) {
        const grwin_graph* g = grwin_current;
        return g && g->window == hwnd && g->complete != 0;
    };
    win_hooks.graph_resize = [] { grwin_create(grwin_current, false); };
}
