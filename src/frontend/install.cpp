// What the console front end serves to the interpreter: command lines from
// the keyboard (and the current do-file), the end of input, the history.
#include <string>

#include "command_line.h"
#include "session_windows.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/frontend/install.h"
#include "zanto/interp/interp.h"
#include "zanto/net/http.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/frontend/menus.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

void zanto_install_frontend()
{
    prog_hooks.readline = con_readline;
    prog_hooks.input_ended = con_input_ended;
    prog_hooks.histadd = revw_histadd;
    // The start-up's network-preferences step reads the stored proxy settings.
    http_hooks.loadprefs = win_loadproxy;
    win_installmenus();
    // What the text windows ask of the front end.  The toolbar's More
    // button (view_hooks.morebutton) is filled with the menus' hooks.
    view_hooks.morewaiting = con_morewaiting;
    view_hooks.keypending = con_keypending;
    view_hooks.minimised = [] { return win_state.frame != 0 && pal_isiconic(win_state.frame); };
    view_hooks.cmdlinetext = [] { return !cmdline.text.empty() || cmdw_linelength() > 0; };
    view_hooks.modalstate = [] { return win_state.modalstate; };
    view_hooks.getkeymore = con_getkeymore;
    view_hooks.pumpinput = con_pumpinput;
    view_hooks.loadfont = win_loadfont;
    view_hooks.savefont = win_savefont;
    // The Variables window follows the data at a --more-- wait as it does at
    // the prompt.
    view_hooks.repaintvars = varw_repaint;
    win_installsessionwindows();
    // A key that finds no window with the focus and none active goes to
    // the Command line, shown, rather than nowhere.
    pal_setkeyfallback([] {
        cmdw_show();
        return cmdw_edit();
    });
}

namespace {

// The windows follow the settings that `set` changed.
void setting_changed(const char* word)
{
    const std::string w = word;
    if (w == "linegap") {
        resw_setlinegap(settings.linegap);
    } else if (w == "cmdtitle") {
        if (settings.cmdtitle != win_state.cmd_hastitle && cmdw_frame())
            cmdw_settitlebar(settings.cmdtitle ? 1 : 0);
        win_state.cmd_hastitle = settings.cmdtitle;
    } else if (w == "revwindow") {
        revw_setfloat(settings.revwindow ? 1 : 0);
    } else if (w == "reventries") {
        revw_trim();
    } else if (w == "varwindow") {
        varw_setfloat(settings.varwindow ? 1 : 0);
    } else if (w == "varlabelpos") {
        varw_repaint();
    }
}

}  // namespace

namespace {
bool sessionwindows = false;
}

bool win_sessionwindowsinstalled() { return sessionwindows; }

void win_installsessionwindows()
{
    sessionwindows = true;
    view_hooks.sizesoutput = [] { return win_state.viewshows; };
    settings_hooks.changed = setting_changed;
}
