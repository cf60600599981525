// What the console front end serves to the interpreter: command lines from
// the keyboard (and the current do-file), the end of input, the history.
#include "zanto/console.h"
#include "zanto/install.h"
#include "zanto/interp.h"

void zanto_install_frontend()
{
    prog_hooks.readline = con_readline;
    prog_hooks.input_ended = con_input_ended;
    prog_hooks.histadd = revw_histadd;
}
