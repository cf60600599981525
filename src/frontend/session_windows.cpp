// The session windows' routines that the front end calls directly: their
// window classes, and the Results and Viewer text windows' preferences,
// fonts and default schemes.
#include "zanto/frontend/frontend.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

void win_registersessionclasses()
{
    resw_register();
    revw_register();
    cmdw_register();
    varw_register();
}

void win_textwinloadprefs()
{
    view_loadprefs(&view_results);
    view_loadprefs(&view_viewer);
    settings.linegap = view_results.linegap;
}

void win_textwinsaveprefs()
{
    view_saveprefs(&view_results);
    view_saveprefs(&view_viewer);
}

void win_textwinloadfonts()
{
    view_loadfont(&view_results);
    view_loadfont(&view_viewer);
}

void win_textwinsavefonts()
{
    view_savefont(&view_results);
    view_savefont(&view_viewer);
}

void win_textwindefaultschemes()
{
    for (view_window* w : {&view_results, &view_viewer})
        if (w->kind >= 0)
            view_defaultscheme(w);
}
