// serset create varlist [if] [in] [, omitrule sort(varlist)]: a new serset
// from the dataset.  The omit rule looks at the numeric variables only and
// judges runs of missing observations in dataset order, before any sorting.
#include <cstring>
#include <string>
#include <vector>

#include "graph_cmd.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/graph/serset.h"
#include "zanto/platform/settings.h"
#include "zanto/data/sort.h"

constexpr prs_spec ser_cmd_create_syntax{.varlist = prs_required, .tsops = prs_allowed, .options = prs_allowed};

using namespace graph_cmd;

namespace {

enum class omit { anymiss, allmiss, dupmiss, nothing };

int one_rule_only()
{
    out_classguard g;
    out_markupin(OUT_ERROR,
                 "{p}may only specify one of options omitanymiss, omitallmiss, omitdupmiss, and omitnothing{p_end}\n");
    return RC_SYNTAX;
}

// The dataset variables behind the serset's variables, and the numbers of
// the observation read last: the omit rule and the record both use them.
struct source {
    std::vector<int> var, type;
    std::vector<double> val;
    bool any = false, all = true;  // some / every numeric variable missing

    void read(int obs)
    {
        any = false;
        all = true;
        const unsigned char* r =
            ds_obsarea.xtraptr + std::size_t(ds_obsarea.index[obs - 1]) * std::size_t(ds_obsarea.stride);
        for (std::size_t k = 0; k < var.size(); ++k) {
            if (ds_isstrtype(type[k]))
                continue;
            const double v = ds_loadnum(type[k], r + std::uint32_t(ds_vartab.mapi[var[k] - 1]));
            val[k] = v;
            if (ds_ismissing(v))
                any = true;
            else
                all = false;
        }
    }
    // Appends the observation read last; false when the window could not
    // be written back.
    bool append(int obs)
    {
        unsigned char* rec = ser_append();
        if (!rec)
            return false;
        for (std::size_t k = 0; k < var.size(); ++k) {
            if (ds_isstrtype(type[k]))
                std::memcpy(rec + ser_state.offset[k], ds_celladdr(var[k], obs), std::size_t(type[k]));
            else
                ser_putnum(val[k], rec, int(k));
        }
        return true;
    }
};

}  // namespace

int ser_cmd_create()
{
    res_r_clear();
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(ser_cmd_create_syntax))
        return rc;
    if (c.vl_count > SER_MAXVARS)
        return err_msg(RC_TOOMANYVARS);
    struct {
        const char* name;
        int min;
        omit rule;
    } rules[] = {
        {"omitanymiss", 8, omit::anymiss},
        {"omitallmiss", 8, omit::allmiss},
        {"omitdupmiss", 8, omit::dupmiss},
        {"omitnothing", 5, omit::nothing},
    };
    omit rule = omit::dupmiss;
    int given = 0;
    for (const auto& r : rules)
        if (prs_opt_onoff(r.name, r.min, 0)) {
            rule = r.rule;
            ++given;
        }
    int sortvars[11] = {};
    const int nsort = prs_opt_varlist("sort", 4, sortvars, 10);
    if (int rc = prs_opt_check())
        return rc;
    if (given > 1)
        return one_rule_only();

    dataset_scratch scratch;
    if (int rc = prs_vl_materialize())
        return rc;
    const int nv = c.vl_count;
    source src;
    for (int i = 0; i < nv; ++i) {
        src.var.push_back(prs_vl_var(i));
        src.type.push_back(var_type(prs_vl_var(i)));
    }
    src.val.assign(src.var.size(), DS_MISSING);
    // The index of the kept observations when they are to be sorted, and
    // the observation numbers as the last key, so that ties keep their order.
    int idx = 0, seq = 0;
    if (nsort > 0) {
        idx = var_addtemp(DS_LONG, true);
        if (idx < 0)
            return -idx;
        seq = var_addtemp(DS_LONG, true);
        if (seq < 0)
            return -seq;
        for (int i = 1; i <= ds_nobs(); ++i)
            ds_putlong(seq, i, i);
    }

    const int prev = ser_curid();
    if (int rc = ser_reset())
        return ser_ioerrmsg(rc);
    for (int i = 0; i < nv; ++i) {
        std::string name = var_name(prs_vl_var(i));
        if (const prs_tsop* op = prs_vl_tsop(i))
            name = std::string(prs_tsop_text(op, true)) + var_name(prs_vl_basevar(i));
        ser_addvar(name.c_str(), src.type[std::size_t(i)], ds_vartab.fmt[src.var[std::size_t(i)] - 1]);
    }
    if (int rc = ser_new()) {
        ser_select(prev);  // the one current before stays current
        return rc;
    }
    auto fail = [](int rc) {
        ser_dropcur();
        return rc;
    };

    int kept = 0;
    bool prev_allmiss = false;
    for (int obs = c.in_first; obs <= c.in_last; ++obs) {
        if (brk_poll())
            return fail(RC_BREAK);
        if (c.if_given && !prs_ifobs(obs))
            continue;
        src.read(obs);
        bool keep = true;
        switch (rule) {
        case omit::anymiss: keep = !src.any; break;
        case omit::allmiss: keep = !src.all; break;
        case omit::dupmiss: keep = !(src.all && prev_allmiss); break;
        case omit::nothing: break;
        }
        prev_allmiss = src.all;
        if (!keep)
            continue;
        if (nsort > 0) {
            ds_putlong(idx, ++kept, obs);
        } else if (!src.append(obs)) {
            return fail(ser_ioerrmsg(ser_takeerror()));
        }
    }
    if (nsort > 0 && kept > 0) {
        std::vector<int> keys(sortvars, sortvars + nsort);
        keys.push_back(seq);
        keys.push_back(0);
        if (int rc = obs_sortidx(keys.data(), idx, 1, kept, false))
            return fail(rc);
        for (int j = 1; j <= kept; ++j) {
            if (brk_poll())
                return fail(RC_BREAK);
            const int obs = ds_getlong(idx, j);
            src.read(obs);
            if (!src.append(obs))
                return fail(ser_ioerrmsg(ser_takeerror()));
        }
    }
    ser_finishminmax();
    ser_setr();
    return 0;
}
