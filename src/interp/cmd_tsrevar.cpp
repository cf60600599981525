// The `tsrevar` command: time-series operated variables of a varlist made
// into temporary variables (r(varlist) names them).
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "zanto/platform/break.h"
#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/core/lex.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

// Works in one of two modes once the options pass. With `list` it only reports the variables that
// the varlist rests on and creates nothing. Otherwise it walks the varlist in order: a plain
// variable passes through under its own name, and an operated one is replaced by a variable
// holding its computed values, found by its "tsrevar" characteristic or newly made. Both modes
// gather blank-separated names in one string, which is stored only at the end, so an error on the
// way leaves r(varlist) unset.
constexpr prs_spec tsrevar_syntax{.tsops = prs_allowed, .options = prs_allowed};

// tsrevar [varlist] [if] [in] [, substitute list]
int cmd_tsrevar(int)
{
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(tsrevar_syntax))
        return rc;
    const int list = prs_opt_onoff("list", 1, 0);
    const int subst = prs_opt_onoff("substitute", 3, 0);
    if (list && subst)
        return err_msg(198);
    if (int rc = prs_opt_check())
        return rc;
    // Comes after the option checks, so a rejected command line returns before r() is touched.
    res_r_clear();
    if (!c.vl_given || c.vl_count == 0)
        return 0;
    const std::size_t maxlen = ds_vartab.macrolen > 0 ? static_cast<std::size_t>(ds_vartab.macrolen) : 67784;
    std::string result;
    auto add_name = [&](const char* nm) {
        if (!result.empty())
            result += ' ';
        result += nm;
    };

    if (list) {
        // Indexed by variable number from 1, hence the extra slot. Marking drops duplicates and
        // gives dataset order: variables 3, 1, 3 come out as 1, 3.
        std::vector<char> marked(static_cast<std::size_t>(ds_nvar()) + 1, 0);
        for (int i = 0; i < c.vl_count; ++i) {
            int v = prs_vl_basevar(i);
            if (v >= 1 && v <= ds_nvar())
                marked[static_cast<std::size_t>(v)] = 1;
        }
        for (int v = 1; v <= ds_nvar(); ++v)
            if (marked[static_cast<std::size_t>(v)])
                add_name(var_name(v));
    } else {
        for (int i = 0; i < c.vl_count; ++i) {
            const prs_tsop* rec = prs_vl_tsop(i);
            if (!rec) {
                add_name(var_name(prs_vl_var(i)));
            } else {
                const prs_tsop op = *rec;
                const int base = prs_vl_basevar(i);
                const std::string display = prs_vl_name(i);
                // Reuse a variable made earlier for the same operated name.
                int found = 0;
                char buf[300];
                // The bound is read afresh for each item, so a repeated operated name finds the
                // variable made earlier in this same run.
                for (int v = 1; v <= ds_nvar() && !found; ++v) {
                    buf[0] = '\0';
                    ds_chargetn(var_name(v), "tsrevar", buf, sizeof buf);
                    if (display == buf)
                        found = v;
                }
                if (!found) {
                    char name[40];
                    tmp_newvarname(name);
                    int type = var_type(base);
                    // Differences can leave the range of the base's integer type: for bytes, 100 -
                    // (-100) is 200. Other operators keep the base's type.
                    if (op.diff > 0 || op.nseas > 0) {
                        if (type == DS_BYTE || type == DS_INT)
                            type = DS_FLOAT;
                        else if (type == DS_LONG)
                            type = DS_DOUBLE;
                    }
                    if (int rc = var_add(name, type))
                        return rc;
                    found = ds_nvar();
                    std::memcpy(ds_vartab.fmt[found - 1], ds_vartab.fmt[base - 1], sizeof ds_vartab.fmt[0]);
                    for (int t = 1; t <= ds_nobs(); ++t) {
                        // With `in 5/10`, observation 4 is set to missing.
                        bool inside = t >= c.in_first && t <= c.in_last;
                        ds_putnum(found, t, inside ? prs_ts_value(op, base, t) : DS_MISSING);
                    }
                    // This is the mark that the search above compares, so later calls can reuse
                    // the variable.
                    if (int rc = ds_charset(var_name(found), "tsrevar", display.c_str()))
                        return rc;
                    // A temporary variable of the level, not a scratch one of
                    // this command: it stays until the level that made it ends.
                    ds_obsarea.nvar_committed = ds_obsarea.nvar;
                }
                add_name(var_name(found));
            }
            if (int rc = brk_poll())
                return rc;
        }
        c.exp_varlimit = ds_nvar();
    }
    // At the default limit, 67783 characters is the longest list accepted.
    if (result.size() >= maxlen)
        return err_msg(1000);
    if (int rc = res_r_macro("varlist", result.c_str()))
        return rc;
    return 0;
}
