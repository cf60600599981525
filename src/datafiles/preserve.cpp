// preserve and restore: one snapshot of the dataset in a temporary dataset
// file, with the changed flag, `S_FN` and `S_FNDATE`.
#include <cstring>
#include <string>

#include "zanto/data/dataset.h"
#include "zanto/data/datamgmt.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/core/fileio.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/lang/parse.h"
#include "zanto/platform/break.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

// Keeps one snapshot of the dataset and puts it back on request. The two commands parse their
// options and pass them to pres_save and pres_restore, which share pres_state; its active flag
// allows one snapshot at a time. The data go through a temporary file named in fname_buf, while
// the changed flag and two macros are held in memory. interp_state.preserve_mark is the depth at
// which the snapshot was taken, or -1 for none, and pres_levelend tests it before restoring.
constexpr prs_spec preserve_syntax{
    .varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};
constexpr prs_spec restore_syntax{
    .varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

pres_state_t pres_state;

namespace {

std::string macro_text(const char* name)
{
    const char* t = mac_find(name);
    return t ? t : "";
}

// Empty text leaves the macro undefined. As macro_text reads an undefined macro as empty, one that
// did not exist at preserve is gone again after restore.
void set_or_drop(const char* name, const std::string& text)
{
    mac_drop(name);
    if (!text.empty())
        mac_set(name, text.c_str());
}

// Output suppressed for the scope.
struct quiet_scope {
    out_classguard guard;
    quiet_scope() { out_quiet = 9; }
};

}  // namespace

bool dta_havesnapshot() { return pres_state.active; }

int pres_save(bool data)
{
    pres_state_t& s = pres_state;
    if (s.active)
        return err_msg(621);
    s.changed = ds_obsarea.changed;
    s.fn = macro_text("S_FN");
    s.fndate = macro_text("S_FNDATE");
    s.datawritten = data;
    if (data) {
        char name[PATH_BUFSIZE];
        tmp_newname(name, sizeof name);
        s.file = name;
        char saved[PATH_BUFSIZE];
        std::memcpy(saved, fname_buf, sizeof saved);
        // dta_save takes no file name, so the temporary name travels in fname_buf and the user's
        // name is put back straight after, on failure too.
        std::snprintf(fname_buf, sizeof fname_buf, "%s", name);
        int rc;
        {
            quiet_scope q;
            rc = dta_save(true, true, true, false, true, false);
        }
        std::memcpy(fname_buf, saved, sizeof saved);
        set_or_drop("S_FN", s.fn);
        set_or_drop("S_FNDATE", s.fndate);
        ds_obsarea.changed = s.changed;
        // A failed save returns with active still false, so another preserve may follow.
        if (rc) {
            s.file.clear();
            return rc;
        }
        s.cleanup = plat_cleanup_add(s.file.c_str());
    }
    s.active = true;
    interp_state.preserve_mark = interp_state.depth;
    return 0;
}

// With reload false nothing is put back and the snapshot is only discarded. A snapshot taken
// without data gives back just the macros and the changed flag.
int pres_restore(bool reload, bool keep)
{
    pres_state_t& s = pres_state;
    if (!s.active)
        return err_msg(622);
    if (reload) {
        if (s.datawritten) {
            char saved[PATH_BUFSIZE];
            std::memcpy(saved, fname_buf, sizeof saved);
            std::snprintf(fname_buf, sizeof fname_buf, "%s", s.file.c_str());
            int rc;
            {
                quiet_scope q;
                // The snapshot comes back whole even while a Break is
                // pending (a program ended by a Break restores on its way
                // out): the Break waits until the reload is done.
                const brk_allowscope held(false);
                ds_obsarea.nvar = 0;
                ds_obsarea.nobs = 0;
                ds_obsarea.nvar_committed = 0;
                rc = dta_load(true, true, false);
            }
            std::memcpy(fname_buf, saved, sizeof saved);
            // Returning here leaves the snapshot active and its file in place, so the restore can
            // be tried again.
            if (rc)
                return err_msg(rc);
            ds_obsarea.nvar_committed = ds_obsarea.nvar;
        }
        set_or_drop("S_FN", s.fn);
        set_or_drop("S_FNDATE", s.fndate);
        ds_obsarea.changed = s.changed;
    }
    // The snapshot, its file and the mark all stay, ready for a further restore.
    if (keep)
        return 0;
    if (s.datawritten && !s.file.empty())
        fio_erase(s.file.c_str());
    plat_cleanup_remove(s.cleanup);
    s = pres_state_t{};
    interp_state.preserve_mark = -1;
    return 0;
}

// The mark is tested only against -1, not against the current depth, so the caller decides which
// level's end restores.
int pres_levelend()
{
    if (interp_state.preserve_mark == -1 || !pres_state.active)
        return 0;
    return pres_restore(true, false);
}

int cmd_preserve(int)
{
    tok_stateguard guard;
    prs_spec_reset();
    if (int rc = prs_standard(preserve_syntax))
        return rc;
    // This option skips the data file: only the flag and the macros are kept.
    const bool changed = prs_opt_find(false, 2, "changed") != 0;
    if (int rc = prs_opt_check())
        return rc;
    return pres_save(!changed);
}

int cmd_restore(int)
{
    tok_stateguard guard;
    prs_spec_reset();
    if (int rc = prs_standard(restore_syntax))
        return rc;
    const bool notopt = prs_opt_find(false, 3, "not") != 0;
    const bool keep = prs_opt_find(false, 4, "preserve") != 0;
    if (int rc = prs_opt_check())
        return rc;
    return pres_restore(!notopt, keep);
}
