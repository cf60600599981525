// The zanto executable: chooses the temporary directory and claims an
// instance (stopping with a message when none can be had), then runs the program (zanto_main: the hooks and the command
// table installed, the front end making its windows and running the
// interpreter's main routine).  Switches begin with "/" or "-" (batch mode:
// -b do file.do).
#include "zanto/app/app.h"
#include "zanto/core/paths.h"
#include "zanto/frontend/console.h"
#include "zanto/webui/webui.h"

int main(int argc, char** argv)
{
    // Without a private temporary folder the program does not run: every
    // temporary name must lie in a folder no one else can enter.
    if (!init_tempdir()) {
        con_startupmsg("cannot make a private temporary directory");
        con_startupmsg("(in ZANTOTMP or in TMPDIR)");
        con_startupmsg(nullptr);
        return 1;
    }
    // --web: the windows are served to a browser page on 127.0.0.1.
    webui_options web;
    if (webui_takeargs(argc, argv, web) != 0)
        return 1;
    if (web.web && !webui_start(web))
        return 1;
    const int status = zanto_main(argc, argv);
    if (web.web)
        webui_end();
    return status;
}
