// Start-up wiring: every library that serves a lower layer fills that
// layer's hook records in its own install routine; the program calls them
// here, lowest first, and hands the command table to the dispatcher.
#include "app_private.h"
#include "zanto/app/app.h"
#include "zanto/classes/classes.h"
#include "zanto/dialogs/dialogs.h"
#include "zanto/estimation/estimation.h"
#include "zanto/frontend/frontend.h"
#include "zanto/net/http.h"
#include "zanto/core_cmd/install.h"
#include "zanto/dataeditor/install.h"
#include "zanto/datafiles/install.h"
#include "zanto/dialogs/install.h"
#include "zanto/doeditor/install.h"
#include "zanto/frontend/install.h"
#include "zanto/graph7/install.h"
#include "zanto/graph_cmd/install.h"
#include "zanto/graphwin/install.h"
#include "zanto/interp/install.h"
#include "zanto/interp_cmd/install.h"
#include "zanto/lang/install.h"
#include "zanto/matrix/install.h"
#include "zanto/models_anova/install.h"
#include "zanto/render/install.h"
#include "zanto/render_cmd/install.h"
#include "zanto/stats/install.h"
#include "zanto/translate/install.h"
#include "zanto/viewer_window/install.h"
#include "zanto/viewer_window/viewer.h"

void app_install()
{
    zanto_install_render();
    zanto_install_lang();
    zanto_install_matrix();
    zanto_install_interp();
    zanto_install_interp_cmd();
    zanto_install_core_cmd();
    zanto_install_datafiles();
    est_register();                // the estimation results: est_hooks, expr_hooks.coef
    zanto_install_models_anova();  // anova results for regress, _b[], _predict, _test
    zanto_install_stats();
    cls_install();    // the class system: cls_hooks (zanto/core/class_hooks.h)
    http_register();  // the HTTP client: the file layer's fetch, the network preferences
    zanto_install_frontend();
    zanto_install_viewer_window();
    zanto_install_graph();
    zanto_install_render_cmd();
    zanto_install_graph7();
    zanto_install_graphwin();
    zanto_install_translate();
    zanto_install_dialogs();
    zanto_install_dataeditor();
    zanto_install_doeditor();
    // A dialog's `view` action opens its topic in the main Viewer; the two
    // libraries stand side by side, so the link is made here.
    dlg_hooks.help = [](const char* topic) {
        view_dlghelp(topic);
        return 0;
    };
    app_setcommands();
}

int zanto_main(int argc, char** argv)
{
    app_install();
    return win_main(argc, argv, prog_main);
}
