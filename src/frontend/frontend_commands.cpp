// The front end's commands that need no window: `pwd`, and `cd` (also
// `chdir`), which changes the current directory of the program, so that
// relative file names, c(pwd) and the status bar follow it.  Neither may
// follow `by`: the dispatcher refuses that (the command table's flags).
#include <string>

#include "zanto/frontend.h"
#include "zanto/frontend_services.h"
#include "zanto/parse.h"
#include "zanto/platform.h"
#include "zanto/print.h"
#include "zanto/rc.h"

namespace {

bool nothing_follows()
{
    const char* p = tok_rest();
    while (*p == ' ')
        ++p;
    return *p == '\0';
}

// Prints the current directory: 0, or 9001 when it cannot be had (it was
// removed, or its name is too long).
int print_cwd()
{
    std::string cwd;
    if (!win_getcwd(cwd)) {
        out_class = OUT_ERROR;
        out_text("Windows refuses to provide that information\n");
        return 9001;
    }
    out_class = OUT_TEXT;
    out_text(cwd);
    out_nl();
    return 0;
}

}  // namespace

int cmd_pwd(int)
{
    if (!nothing_follows())
        return err_msg(198);
    return print_cwd();
}

int cmd_cd(int)
{
    if (nothing_follows())
        return print_cwd();
    char path[500];
    if (int rc = tok_filespec(path))
        return err_msg(rc);
    if (!nothing_follows())
        return err_msg(198);
    if (plat_chdir(path) != 0) {
        out_class = OUT_ERROR;
        out_text("unable to change to ");
        out_text(path);
        out_nl();
        return 170;
    }
    // The directory has changed; when its name cannot be read back (too
    // long) an empty text is shown.
    std::string cwd;
    if (!win_getcwd(cwd))
        cwd.clear();
    win_setstatus(cwd.c_str());
    out_class = OUT_TEXT;
    out_text(cwd);
    out_nl();
    return 0;
}
