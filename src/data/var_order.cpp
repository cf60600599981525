// Operations on the parsed varlist: `order` (moving its variables to the
// front), renumbering it after a move, and cutting the sorted-by list before
// its variables are dropped.
#include <cstring>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/data/labels.h"
#include "zanto/core/mem.h"
#include "zanto/core/rc.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/settings.h"
#include "data_private.h"

namespace {
// Only entries between the old and new place shift, by one. Moving 5 to 2 turns 5 into 2 and 2, 3,
// 4 into 3, 4, 5; moving 2 to 5 turns 2 into 5 and 3, 4, 5 into 2, 3, 4.
int renumber(int e, int from, int to)
{
    if (e == from)
        return to;
    if (from < to && e > from && e <= to)
        return e - 1;
    if (to < from && e >= to && e < from)
        return e + 1;
    return e;
}
}  // namespace

void var_renumber_varlist(int from, int to)
{
    for (int i = 0; i < prs_cmd.vl_count; ++i) {
        // Only positive numbers are shifted; zero and negative entries pass through unchanged.
        if (ds_vartab.vl_vr[i] > 0)
            ds_vartab.vl_vr[i] = renumber(ds_vartab.vl_vr[i], from, to);
        prs_tspair p = prs_vl_pair(i);
        if (p.basevar > 0) {
            p.basevar = renumber(p.basevar, from, to);
            prs_vl_setpair(i, p);
        }
    }
}

bool var_ordertofront()
{
    // Remove repeated variables (the first occurrence stays).
    int n = 0;
    for (int i = 0; i < prs_cmd.vl_count; ++i) {
        const int v = ds_vartab.vl_vr[i];
        bool seen = false;
        for (int k = 0; k < n && !seen; ++k)
            seen = ds_vartab.vl_vr[k] == v;
        if (seen)
            continue;
        ds_vartab.vl_vr[n] = v;
        prs_vl_setpair(n, prs_vl_pair(i));
        ++n;
    }
    prs_cmd.vl_count = n;
    for (int i = 0; i < n; ++i) {
        const int v = ds_vartab.vl_vr[i];
        if (v <= 0)
            continue;
        // The move renumbers the whole varlist, so the next entry read is already current: for the
        // list 3, 1 the first move leaves 1, 2, and variable 2 then needs no move.
        if (var_move(v, i + 1, true))
            return true;
    }
    return false;
}

void ds_sortlist_dropvars()
{
    // A zero ends the list, so clearing the first key found in the varlist also discards the keys
    // after it.
    for (int k = 0; k < settings.maxvar && ds_vartab.srt[k] != 0; ++k)
        for (int i = 0; i < prs_cmd.vl_count; ++i)
            if (ds_vartab.vl_vr[i] == ds_vartab.srt[k]) {
                ds_vartab.srt[k] = 0;
                return;
            }
}

// On success out is null for an empty varlist, else an array with one entry per varlist position,
// null where labels is false or the variable names no label table.
int lbl_varlisttables(bool labels, const lbl_table*** out)
{
    *out = nullptr;
    const int n = prs_cmd.vl_count;
    if (n == 0)
        return 0;
    if (n > settings.maxvar)
        return err_msg(RC_TOOMANYVARS);
    const lbl_table** a = static_cast<const lbl_table**>(mem_xalloc(sizeof(lbl_table*) * std::size_t(n)));
    if (a == nullptr)
        return err_msg(RC_NOMEM_OS);
    for (int i = 0; i < n; ++i) {
        const int v = ds_vartab.vl_vr[i];
        a[i] = labels && v > 0 && ds_vartab.lbl[v - 1][0] ? lbl_find(ds_vartab.lbl[v - 1]) : nullptr;
    }
    *out = a;
    return 0;
}
