// The estimation results as one unit: the library's record, clearing the
// results with their sample variable "(e)", the S_E_ globals, the hooks the
// interpreter calls at level boundaries, and the coefficient-name table of the
// current results.
#include <cstring>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/nfmt.h"
#include "zanto/data/command_record.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/core/nobj.h"
#include "zanto/interp/est_hooks.h"
#include "zanto/core/rc.h"
#include "zanto/data/varlabels.h"

est_state_t est_state;

// ---- the sample variable ---------------------------------------------------------------

int est_esample()
{
    // "(e)" cannot be typed, so there is at most one; look from the end,
    // where it is created.
    return var_findlast("(e)");
}

void est_renamevar(int v, const char* name)
{
    std::strncpy(ds_vartab.varlist[v - 1], name, 32);
    ds_vartab.varlist[v - 1][32] = '\0';
}

bool est_isbyte01(int v)
{
    if (v < 1 || v > ds_nvar() || var_type(v) != DS_BYTE)
        return false;
    for (int i = 1; i <= ds_nobs(); ++i) {
        const std::uint8_t b = ds_getbyte(v, i);
        if (b != 0 && b != 1)
            return false;
    }
    return true;
}

void est_dropvar(int v)
{
    ds_obsarea_t& a = ds_obsarea;
    if (v < 1 || v > a.nvar)
        return;
    const bool committed = v <= a.nvar_committed;
    const int keep_committed = committed ? a.nvar_committed - 1 : a.nvar_committed;
    if (v == a.nvar || !var_move(v, a.nvar, true)) {
        --a.nvar;
        a.nvar_committed = keep_committed;
        return;
    }
    // No scratch record for the move: drop by compaction (its message, if it
    // fails, is the only report this cleanup gives).
    (void)var_dropset(&v, 1);
    a.nvar_committed = keep_committed;
}

void est_dropesample()
{
    const int e = est_esample();
    if (!e || e > ds_obsarea.nvar_committed)
        return;
    if (prs_cmd.by_state != 0) {
        // A group of `by`: the loop holds variable numbers for the later
        // groups (the parsed varlist, the by-variables, the compiled if and
        // weights), and dropping "(e)" would move every variable after it
        // down one place.  It stays, marking no observation; the next fit
        // takes it up again and the loop's end drops it if no results remain.
        for (int i = 1; i <= ds_nobs(); ++i)
            ds_putbyte(e, i, 0);
        est_state.esample_kept = true;
        return;
    }
    est_dropvar(e);
}

void est_clear()
{
    res_e_clear();
    est_dropesample();
}

int res_e_fail(bool drop_sample)
{
    res_e_clear();
    if (drop_sample)
        est_dropesample();
    return break_rc ? RC_BREAK : RC_NOMEM;
}

void est_seglobals(int src, int target)
{
    // Moving an object puts it first in its new chain; collect the names first.
    std::vector<const void*> found;
    for (void* p = nobj_next(nullptr, nullptr, src, nullptr); p; p = nobj_next(p, nullptr, src, nullptr))
        if (std::strncmp(nobj_name(p), "S_E_", 4) == 0)
            found.push_back(p);
    // Each moved object goes first in its chain: move the last one first so
    // that the order is kept.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const void* p = *it;
        if (target < 0)
            nobj_free(p);
        else
            nobj_settype(p, target);
    }
}

// ---- hooks -----------------------------------------------------------------------------

namespace {

int level_enter()
{
    const int outer = est_state.autorestore;
    est_state.autorestore = 0;
    return outer;
}

void level_leave(int outer, std::int32_t counter)
{
    if (est_state.autorestore)
        est_restoreslot(est_state.autorestore - 1);
    est_state.autorestore = static_cast<unsigned char>(outer);
    if (est_state.tmpholds)
        est_droptemp(counter);
}

void by_done()
{
    if (!est_state.esample_kept)
        return;
    est_state.esample_kept = false;
    if (est_kind != 0)
        return;
    const int e = est_esample();
    if (e && e <= ds_obsarea.nvar_committed)
        est_dropvar(e);
}

void discard()
{
    est_clear();
    est_dropall();
    est_seglobals(NOBJ_GLOBAL, -1);
}

}  // namespace

void est_register()
{
    est_hooks.level_enter = level_enter;
    est_hooks.level_leave = level_leave;
    est_hooks.discard = discard;
    est_hooks.by_done = by_done;
    expr_hooks.coef = est_coefref;
}

// ---- coefficient names -----------------------------------------------------------------

std::vector<mat_stripe> est_coefnames()
{
    std::vector<mat_stripe> out;
    const int cls = res_e_kind();
    int n = 0;
    if (cls == EST_CLASS_POSTED || cls == EST_CLASS_POSTEDEQ) {
        const void* p = nobj_find("colnames", NOBJ_EST, &n);
        if (!p || n < 0 || nobj_used(p) < static_cast<int>(sizeof(mat_stripe)) * n)
            return out;
        const mat_stripe* s = static_cast<const mat_stripe*>(p);
        out.assign(s, s + n);
        return out;
    }
    const char* names = static_cast<const char*>(nobj_find("varname", NOBJ_EST, &n));
    if (!names || n < 0 || nobj_used(names) < 33 * n)
        return out;
    int nr = 0;
    const char* rec = static_cast<const char*>(nobj_find("recipes", NOBJ_EST, &nr));
    if (rec && nobj_used(rec) < EST_RECIPELEN * nr)
        rec = nullptr;
    for (int i = 0; i < n; ++i) {
        char name[33];
        lex_copyn(name, names + 33 * i, sizeof name);
        std::string op;
        if (rec && i < nr)
            op.assign(rec + EST_RECIPELEN * i, strnlen(rec + EST_RECIPELEN * i, EST_RECIPELEN - 1));
        out.push_back(mat_stripe_make(nullptr, op.c_str(), name));
    }
    return out;
}

int est_makebn(const std::vector<mat_stripe>& names)
{
    if (void* old = nobj_lookup("_bn", NOBJ_EST))
        nobj_free(old);
    std::vector<std::string> runs;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string eq = names[i].eqtext();
        if (i == 0 || eq != names[i - 1].eqtext())
            runs.push_back(eq);
    }
    const std::size_t bytes = runs.empty() ? 33 : 33 * runs.size();
    char* p = static_cast<char*>(nobj_new("_bn", NOBJ_EST, static_cast<int>(runs.size()), bytes));
    if (!p)
        return RC_NOMEM;
    std::memset(p, 0, bytes);
    for (std::size_t i = 0; i < runs.size(); ++i)
        lex_copyn(p + 33 * i, runs[i].c_str(), 33);
    return 0;
}

// ---- small helpers ---------------------------------------------------------------------

std::string est_fmttrim(const char* fmt, double v) { return nfmt_bare(fmt, v); }

bool est_restblank()
{
    const char* r = tok_rest();
    return !r || *lex_skipblanks(r) == '\0';
}
