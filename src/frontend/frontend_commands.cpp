// The front end's commands that need no window: `pwd`, and `cd` (also
// `chdir`), which changes the current directory of the program, so that
// relative file names, c(pwd) and the status bar follow it.  Neither may
// follow `by`: the dispatcher refuses that (the command table's flags).
// Also the two directory slots that keep the file dialogs' browsing apart
// from the program's current directory.
#include <string>

#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/plat_raw.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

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
        out_textin(OUT_ERROR, "Windows refuses to provide that information\n");
        return 9001;
    }
    out_textin(OUT_TEXT, cwd);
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
        out_textin(OUT_ERROR, "unable to change to ");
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
    out_textin(OUT_TEXT, cwd);
    out_nl();
    return 0;
}

// ---- The directory slots ----------------------------------------------------------------------

namespace {

std::string cwd_slots[2];

std::string& slot_of(int slot) { return cwd_slots[slot == 1 ? 1 : 0]; }

}  // namespace

void win_savecwd(int slot)
{
    std::string& s = slot_of(slot);
    if (!win_getcwd(s))
        s.clear();
}

bool win_restorecwd(int slot)
{
    const std::string& s = slot_of(slot);
    return !s.empty() && plat_chdir(s.c_str()) == 0;
}

const std::string& win_cwdslot(int slot) { return slot_of(slot); }

bool win_filedialog(pal_openfilename& ofn, bool save)
{
    win_savecwd(0);
    win_restorecwd(1);
    // A view that lists folders starts where the dialogs last ended.
    const bool named = !ofn.initialdir.empty();
    if (!named)
        ofn.initialdir = slot_of(1);
    const bool chosen = save ? pal_getsavefilename(ofn) : pal_getopenfilename(ofn);
    if (!named)
        ofn.initialdir.clear();
    if (chosen) {
        // A name relative to the dialog's folder would mean another file
        // once the program's directory is back: it is made full here.
        if (ofn.file.front() != '/') {
            std::string here;
            if (win_getcwd(here))
                ofn.file = (here == "/" ? here : here + "/") + ofn.file;
        }
        const std::size_t slash = ofn.file.find_last_of('/');
        const std::string folder = slash == 0 ? "/" : ofn.file.substr(0, slash);
        if (plat_chdir(folder.c_str()) == 0)
            win_savecwd(1);
    } else {
        win_savecwd(1);
    }
    win_restorecwd(0);
    return chosen;
}
