// What the console front end serves to the interpreter: command lines from
// the keyboard (and the current do-file), the end of input, the history.
#include "command_line.h"
#include "zanto/console.h"
#include "zanto/frontend.h"
#include "zanto/frontend_services.h"
#include "zanto/install.h"
#include "zanto/interp.h"
#include "zanto/menus.h"
#include "zanto/textwin.h"

void zanto_install_frontend()
{
    prog_hooks.readline = con_readline;
    prog_hooks.input_ended = con_input_ended;
    prog_hooks.histadd = revw_histadd;
    win_installmenus();
    // What the text windows ask of the front end.  The toolbar's More
    // button (view_hooks.morebutton) is filled with the menus' hooks.
    view_hooks.morewaiting = con_morewaiting;
    view_hooks.keypending = con_keypending;
    view_hooks.minimised = [] { return win_state.frame != 0 && pal_isiconic(win_state.frame); };
    view_hooks.cmdlinetext = [] { return !cmdline.text.empty(); };
    view_hooks.modalstate = [] { return win_state.modalstate; };
    view_hooks.getkeymore = con_getkeymore;
    view_hooks.pumpinput = con_pumpinput;
    view_hooks.loadfont = win_loadfont;
    view_hooks.savefont = win_savefont;
}
