// The end of a level: its locals and temporary objects go, an r-class
// program's pending return values become the r() its caller sees; and the
// `_return` command, which sets the current r() aside under a name and brings
// it back later.
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "interp_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

// Cleans up after a program level and moves r() values between namespaces of the object store.
// When a level ends, its pending return values either become r() or are dropped, and objects,
// variables and held results with temporary names made since a given counter value are swept out.
// The _return command moves r() into one of ten slots and back. An object in NOBJ_RHOLDNAMES ties
// a name to its slot by storing the slot number as its length, so the slot must be read before
// that object is freed.
constexpr prs_spec restore_syntax{
    .varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

namespace {

// The bases in HOLD_BASE lie ten apart, so a slot number of 10 or more would run into the next
// group of namespaces.
constexpr int RHOLD_SLOTS = 10;
// Offsets of a held slot's five namespaces from NOBJ_RHOLD, in the order of
// r()'s namespaces 20 (scalars), 21 (macros), 22 (matrices), 23, 24.
constexpr int HOLD_BASE[5] = {10, 0, 20, 30, 40};

// For slot 3, scalars (k = 0) sit at NOBJ_RHOLD + 13 and matrices (k = 2) at NOBJ_RHOLD + 23.
int held_ns(int k, int slot) { return NOBJ_RHOLD + HOLD_BASE[k] + slot; }

bool any_of(int ns) { return nobj_next(nullptr, nullptr, ns, nullptr) != nullptr; }

// Empties the slot's five namespaces but leaves its name object alone; freeing that is up to the
// caller.
void free_slot(int slot)
{
    for (int k = 0; k < 5; ++k)
        nobj_freetype(held_ns(k, slot));
}

}  // namespace

void prog_droptempobjs(std::int32_t start, int ns)
{
    for (bool again = true; again;) {
        again = false;
        for (void* p = nobj_next(nullptr, nullptr, ns, nullptr); p; p = nobj_next(p, nullptr, ns, nullptr)) {
            if (tmp_isnamesince(nobj_name(p), start)) {
                nobj_free(p);
                // The walk starts over because nobj_next cannot continue from an object that has
                // just been freed.
                again = true;
                break;
            }
        }
    }
}

void prog_level_results(std::int32_t start, int rclass)
{
    interp_state_t& st = interp_state;
    const int L = st.mac_localns;
    nobj_freetype(L);
    if (rclass == 1) {
        // r() is emptied even when nothing is pending, so an r-class program that returned nothing
        // leaves its caller without old results.
        res_r_clear();
        for (int k = 0; k < 5; ++k)
            nobj_freetype(RES_NS_RSCALAR + k);
        bool moved = false;
        if (any_of(L + RES_RET_SCALAR)) {
            nobj_movetype(L + RES_RET_SCALAR, RES_NS_RSCALAR);
            moved = true;
        }
        if (any_of(L + RES_RET_MACRO)) {
            nobj_movetype(L + RES_RET_MACRO, RES_NS_RMACRO);
            moved = true;
        }
        if (any_of(L + RES_RET_MATRIX)) {
            nobj_movetype(L + RES_RET_MATRIX, RES_NS_RMATRIX);
            // These two namespaces travel with the matrices; when no matrix is pending they are
            // freed instead.
            nobj_movetype(L + 256, RES_NS_RMATRIX + 1);
            nobj_movetype(L + 320, RES_NS_RMATRIX + 2);
            moved = true;
        } else {
            nobj_freetype(L + 256);
            nobj_freetype(L + 320);
        }
        res_store.retval_flag = moved ? 2 : 0;
        res_store.local_retval_n = 0;
    } else {
        // Pending values of a level that is not r-class are discarded.
        for (int off : {RES_RET_SCALAR, RES_RET_MACRO, RES_RET_MATRIX, 256, 320})
            if (L + off < nobj_ntypes)
                nobj_freetype(L + off);
    }
    // A counter that still equals start means there are no new temporary names to look for, so the
    // six sweeps are skipped.
    if (paths_state.namecounter != start) {
        for (int ns : {NOBJ_POSTFILE, NOBJ_MATRIX, NOBJ_MATCOLS, NOBJ_MATROWS, NOBJ_SCALAR, NOBJ_VALLABEL})
            prog_droptempobjs(start, ns);
    }
}

void prog_droptempvars(std::int32_t start)
{
    if (paths_state.namecounter == start || ds_obsarea.nvar <= 0)
        return;
    // The numbers are collected first and dropped in one call, so the scan runs over an unchanged
    // set of variables.
    std::vector<int> vars;
    for (int v = 1; v <= ds_obsarea.nvar; ++v)
        if (tmp_isnamesince(var_name(v), start))
            vars.push_back(v);
    if (!vars.empty())
        (void)var_dropset(vars.data(), static_cast<int>(vars.size()));
}

void ret_drop_temp(std::int32_t start)
{
    for (bool again = true; again;) {
        again = false;
        for (void* p = nobj_next(nullptr, nullptr, NOBJ_RHOLDNAMES, nullptr); p;
             p = nobj_next(p, nullptr, NOBJ_RHOLDNAMES, nullptr)) {
            if (tmp_isnamesince(nobj_name(p), start)) {
                free_slot(nobj_len(p));
                nobj_free(p);
                again = true;
                break;
            }
        }
    }
}

// ---- _return ---------------------------------------------------------------------------

namespace {

// Sets r() aside under name. The values are moved, not copied, so r() is empty afterwards; the
// name checks and the slot search come before r() is touched.
int hold(const std::string& name)
{
    if (int rc = lex_chkname(name.c_str(), true))
        return rc;
    if (*tok_next(tok_delims_std))
        return err_msg(RC_SYNTAX);
    if (nobj_lookup(name.c_str(), NOBJ_RHOLDNAMES))
        return out_errline("_return " + name + " already exists\n", RC_ALREADYDEFINED);
    bool used[RHOLD_SLOTS] = {};
    for (void* p = nobj_next(nullptr, nullptr, NOBJ_RHOLDNAMES, nullptr); p;
         p = nobj_next(p, nullptr, NOBJ_RHOLDNAMES, nullptr))
        if (nobj_len(p) >= 0 && nobj_len(p) < RHOLD_SLOTS)
            used[nobj_len(p)] = true;
    // Takes the lowest free slot: with 0, 1 and 3 in use the loop stops at 2.
    int slot = 0;
    while (slot < RHOLD_SLOTS && used[slot])
        ++slot;
    if (slot == RHOLD_SLOTS)
        return out_errline("too many _returns held\n", RC_LIMIT);
    void* obj = nobj_new(name.c_str(), NOBJ_RHOLDNAMES, slot, 0);
    if (!obj)
        return 950;
    if (tmp_isnamesince(name.c_str(), 0))
        interp_state.rhold_temp = true;
    // On failure the name just made is removed again, or it would stand for a slot with nothing
    // moved into it.
    if (res_r_flush() != 0) {
        nobj_free(obj);
        return 950;
    }
    free_slot(slot);
    for (int k = 0; k < 5; ++k)
        nobj_movetype(RES_NS_RSCALAR + k, held_ns(k, slot));
    res_store.retval_flag = 0;
    res_store.local_retval_n = 0;
    return 0;
}

int restore(const std::string& name)
{
    if (int rc = lex_chkname(name.c_str(), true))
        return rc;
    if (int rc = prs_standard(restore_syntax))
        return rc;
    const bool keep = prs_opt_onoff("hold", 1, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    void* obj = nobj_lookup(name.c_str(), NOBJ_RHOLDNAMES);
    if (!obj)
        return out_errline("_return " + name + " not found\n", RC_NOTFOUND);
    const int slot = nobj_len(obj);
    // Cleared only now, so that a bad option or an unknown name leaves the current r() as it was.
    res_r_clear();
    if (!keep) {
        for (int k = 0; k < 5; ++k)
            nobj_movetype(held_ns(k, slot), RES_NS_RSCALAR + k);
        nobj_free(obj);
    } else {
        // With the hold option the values are copied, so the slot can be restored again. A failed
        // copy empties r() rather than leaving part of the set there.
        for (int k = 0; k < 5; ++k) {
            const int from = held_ns(k, slot);
            char nm[40];
            for (void* p = nobj_next(nullptr, nm, from, nullptr); p; p = nobj_next(p, nm, from, nullptr)) {
                if (!nobj_copy(nm, RES_NS_RSCALAR + k, nm, from, false)) {
                    res_r_clear();
                    return 950;
                }
            }
        }
    }
    if (any_of(RES_NS_RSCALAR) || any_of(RES_NS_RMACRO) || any_of(RES_NS_RMATRIX))
        res_store.retval_flag |= 2;
    return 0;
}

int drop(const std::string& name)
{
    if (name != "_all")
        if (int rc = lex_chkname(name.c_str(), true))
            return rc;
    if (*tok_next(tok_delims_std))
        return err_msg(RC_SYNTAX);
    if (name == "_all") {
        // Starts from the first object each time, since the previous one has just been freed.
        while (void* p = nobj_next(nullptr, nullptr, NOBJ_RHOLDNAMES, nullptr)) {
            free_slot(nobj_len(p));
            nobj_free(p);
        }
        return 0;
    }
    void* obj = nobj_lookup(name.c_str(), NOBJ_RHOLDNAMES);
    if (!obj)
        return out_errline("_return " + name + " not found\n", RC_NOTFOUND);
    free_slot(nobj_len(obj));
    nobj_free(obj);
    return 0;
}

int dir()
{
    if (*tok_next(tok_delims_std))
        return err_msg(RC_SYNTAX);
    out_classguard guard(OUT_TEXT2);
    for (void* p = nobj_next(nullptr, nullptr, NOBJ_RHOLDNAMES, nullptr); p;
         p = nobj_next(p, nullptr, NOBJ_RHOLDNAMES, nullptr)) {
        if (out_text(std::string(nobj_name(p)) + "\n"))
            return RC_BREAK;
    }
    return break_rc;
}

}  // namespace

int cmd__return(int)
{
    const std::string sub = tok_next(tok_delims_std);
    if (sub == "hold")
        return hold(tok_next(tok_delims_std));
    // The shortest accepted form is res; hold, drop and dir must be written in full.
    if (sub.size() >= 3 && prs_isabbrev(sub.c_str(), "restore", 3))
        return restore(tok_next(tok_delims_std));
    if (sub == "drop")
        return drop(tok_next(tok_delims_std));
    if (sub == "dir")
        return dir();
    return err_msg(RC_SYNTAX);
}
