// append: the observations of a dataset file after those in memory.
#include <cstring>
#include <string>

#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/data/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "mrg_using.h"

constexpr prs_spec append_syntax{.varlist = prs_notallowed,
                                 .if_clause = prs_notallowed,
                                 .in_range = prs_notallowed,
                                 .using_file = prs_required,
                                 .options = prs_allowed};

namespace {

// Sets "(e)" to 0 from observation `from` on.
void esample_zero(int from)
{
    const int e = var_findlast("(e)");
    if (!e)
        return;
    for (int i = from; i <= ds_nobs(); ++i)
        ds_putnum(e, i, 0);
}

}  // namespace

int cmd_append(int)
{
    tok_stateguard guard;
    prs_spec_reset();
    if (int rc = prs_standard(append_syntax))
        return rc;
    const bool labels = prs_opt_onoff("label", 1, 1) != 0;
    const bool notes = prs_opt_onoff("notes", 4, 1) != 0;
    char keep[1024] = {};
    prs_opt_string("keep", 4, keep, sizeof keep);
    if (int rc = prs_opt_check())
        return rc;
    if (ds_nvar() == 0)
        return err_msg(3);
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);

    mrg_using u;
    u.notes = notes;
    const int nobs0 = ds_nobs();
    if (int rc = mrg_openusing(u, keep)) {
        mrg_undo(u, nobs0);
        return rc;
    }
    const bool eadded = var_findlast("(e)") > u.mnvar;
    int rc = 0;
    for (;;) {
        const unsigned char* rec = mrg_nextrec(u, &rc);
        if (!rec)
            break;
        if ((rc = mrg_addobs()))
            break;
        if ((rc = mrg_addusingobs(ds_nobs(), u, rec)))
            break;
    }
    if (!rc && labels)
        rc = mrg_readlabels(u);
    if (rc) {
        mrg_undo(u, nobs0);
        return rc;
    }
    esample_zero(eadded ? 1 : nobs0 + 1);
    ds_obsarea.nvar_committed = ds_nvar();
    ds_obsarea.changed = true;
    ds_vartab.srt[0] = 0;
    ds_charmerge(false, notes);
    return 0;
}
