// drop, keep and rename; emptying the dataset.
//
// Variables are removed by compaction through the marker observation.
// Observations are removed by marking each one in a scratch long variable
// (0 stays, 1 goes) and moving the staying ones to the front in their order.
// Under `by` the marks are made group by group and the compaction happens
// after the last group, so the scratch variable is kept across the groups and
// the by prefix takes it away at the end.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/interp/by.h"
#include "zanto/data/chars.h"
#include "zanto/data/datamgmt.h"
#include "zanto/data_cmd/dropkeep.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

constexpr prs_spec drop_syntax{.by = prs_allowed};

namespace {

// Totals carried across the groups of a `by`.
struct dropkeep_state_t {
    long kept = 0;     // observations that stay
    long removed = 0;  // observations removed
};
dropkeep_state_t dropkeep;


void print_deleted(long n)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "(%ld observation", n);
    out_textin(OUT_TEXT, buf);
    err_plural(n);
    out_text("deleted)");
    out_nl();
}

}  // namespace

int obs_dropkeep(int mode, int var, int obs)
{
    ds_obsarea_t& a = ds_obsarea;
    const int by = prs_cmd.by_state;
    const bool keep = mode == 1;
    int mv;
    if (by <= 1) {
        const int before = a.nvar;
        mv = var_addtemp(DS_LONG, true);
        if (mv < 0)
            return -mv;
        dropkeep.kept = 0;
        dropkeep.removed = 0;
        if (by == 1) {
            by_state.keepvars = before;
            a.nvar_committed = a.nvar;  // the marks must survive into later groups
        }
    } else {
        mv = a.nvar;
    }
    const std::int32_t go = 1, stay = 0;
    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    if (by == 0) {
        for (int i = 1; i < first; ++i)
            ds_putlong(mv, i, keep ? go : stay);
        for (int i = last + 1; i <= a.nobs; ++i)
            ds_putlong(mv, i, keep ? go : stay);
    }
    long d = 0, staying = 0;
    std::string ref;
    double refnum = 0;
    const bool refstr = mode == 3 && ds_isstrtype(var_type(var));
    if (mode == 3) {
        if (refstr) {
            char buf[DS_STRMAX + 2];
            ref = ds_getstr(var, obs, buf);
        } else {
            refnum = ds_getnum(var, obs);
        }
    }
    // The `if` test evaluated ahead: the loop writes only the marks.
    prs_ifahead ahead{mv};
    for (int i = first; i <= last; ++i) {
        (void)brk_poll();
        if (break_rc)
            return break_rc;
        bool selected = prs_ifobs(i);
        if (selected && mode == 3) {
            if (refstr) {
                char buf[DS_STRMAX + 2];
                selected = ref == ds_getstr(var, i, buf);
            } else {
                selected = ds_getnum(var, i) == refnum;
            }
        }
        if (selected) {
            ++d;
            ds_putlong(mv, i, keep ? stay : go);
        } else {
            ds_putlong(mv, i, keep ? go : stay);
        }
    }
    if (keep)
        d = (by == 0 ? a.nobs : last - first + 1) - d;
    dropkeep.removed += d;
    if (by == 0) {
        for (int i = 1; i <= a.nobs; ++i)
            staying += ds_getlong(mv, i) == stay;
    } else {
        for (int i = first; i <= last; ++i)
            staying += ds_getlong(mv, i) == stay;
    }
    dropkeep.kept += staying;
    const bool lastpass = by == 0 || interp_state.last_group;
    if (!lastpass)
        return 0;
    if (dropkeep.kept != a.nobs) {
        obs_compactmarked(mv, int(dropkeep.kept));
        a.nobs = int(dropkeep.kept);
        ds_relayout(1, a.nobs);
        a.changed = true;
    }
    if (out_quiet <= 2)
        print_deleted(dropkeep.removed);
    return 0;
}

int var_dropvarlist(bool keep)
{
    ds_obsarea_t& a = ds_obsarea;
    if (a.nvar > settings.maxvar)
        return err_msg(RC_LIMIT);
    if (a.nobs >= a.mobs) {
        const int rc = ds_growobs(1);
        if (a.nobs >= a.mobs)
            return err_msg(rc ? rc : 901);
    }
    std::vector<bool> listed(std::size_t(a.nvar) + 1, false);
    for (int i = 0; i < prs_cmd.vl_count; ++i) {
        const int v = prs_vl_var(i);
        if (v >= 1 && v <= a.nvar)
            listed[std::size_t(v)] = true;
    }
    const int evar = var_find("(e)");
    std::vector<int> drop;
    if (keep) {
        if (evar)
            listed[std::size_t(evar)] = true;
        for (int v = 1; v <= a.nvar; ++v)
            if (!listed[std::size_t(v)])
                drop.push_back(v);
        if (drop.empty())
            return 0;
    } else {
        for (int v = 1; v <= a.nvar; ++v)
            if (listed[std::size_t(v)])
                drop.push_back(v);
        if (evar && !listed[std::size_t(evar)] && int(drop.size()) == a.nvar - 1)
            drop.push_back(evar);
    }
    for (int v : drop) {
        var_changed(v);
        ds_chardrop(var_name(v));
    }
    const bool changed = a.changed;
    if (int rc = var_dropset(drop.data(), int(drop.size())))
        return rc;
    if (a.nvar == 0) {
        ds_clear(false);
    } else {
        a.changed = changed;
    }
    return 0;
}

// drop/keep varlist | drop/keep [if] [in] | drop _all   (keep = 1 for keep)
int cmd_drop(int keep)
{
    const char* rest = tok_rest();
    std::string restw = rest ? rest : "";
    while (!restw.empty() && restw.front() == ' ')
        restw.erase(restw.begin());
    while (!restw.empty() && restw.back() == ' ')
        restw.pop_back();
    if (int rc = prs_standard(drop_syntax))
        return rc;
    const bool by = prs_cmd.by_state != 0;
    // The varlist form is told by the first word of the line.
    const std::string w0 = restw.substr(0, restw.find_first_of(" ,"));
    const bool varform = !w0.empty() && w0 != "if" && w0 != "in";
    if (!varform) {
        if (by || prs_cmd.if_given || prs_cmd.in_given)
            return obs_dropkeep(keep ? 1 : 0, 0, 0);
        return err_msg(RC_SYNTAX);
    }
    if (by)
        return err_msg(RC_NOTBYABLE);
    if (prs_cmd.if_given || prs_cmd.in_given)
        return err_msg(RC_SYNTAX);
    if (!keep && restw == "_all") {
        ds_clear(false);
        return 0;
    }
    return var_dropvarlist(keep != 0);
}

// rename old new
int cmd_rename(int)
{
    std::string oldw = tok_next(tok_delims_std);
    if (oldw.empty())
        return err_required("varname");
    const int v = prs_varname_find(oldw.c_str());
    if (v < 0)
        return -v;
    std::string neww = tok_next(tok_delims_std);
    if (neww.empty())
        return err_required("varname");
    if (int rc = lex_chkname(neww.c_str(), true))
        return rc;
    const char* extra = tok_next(tok_delims_std);
    if (extra[0])
        return err_notallowed(extra);
    return var_rename(v, neww.c_str());
}
