// What the interpreter's command library serves to the interpreter: the
// plug-in interface behind `program define NAME, plugin`, calls by program
// name and `program drop`.
#include "plugin_private.h"
#include "zanto/interp_cmd/install.h"
#include "zanto/interp/interp.h"

void zanto_install_interp_cmd()
{
    prog_hooks.plugin_define = plugin_load;
    prog_hooks.plugin_run = plugin_run;
    prog_hooks.plugin_unload = plugin_unload;
}
