// Start-up wiring: every library that serves a lower layer fills that
// layer's hook record in its own install routine; the program calls them
// here, lowest first, and hands the command table to the dispatcher.
#include "app_private.h"
#include "zanto/install.h"

void app_install()
{
    zanto_install_lang();
    zanto_install_interp();
    zanto_install_interp_cmd();
    zanto_install_core_cmd();
    zanto_install_datafiles();
    zanto_install_frontend();
    app_setcommands();
}
