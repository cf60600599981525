// Holding the estimation results: the 21-slot hold table, moving the results
// into a slot's namespaces and back, dropping holds, and the hold-family
// subcommands of `_estimates` (`estimates` before version 8): hold, unhold,
// drop, dir and clear.
//
// A hold moves (or with `copy` copies) ten pieces: the namespace-5 objects
// with the S_E_ global macros, the e() scalars, macros and matrices with
// their names, and the S_E_ user matrices and scalars.  Every check runs
// before anything moves, so no failure leaves a hold half made; a failed copy
// drops the partial slot.
#include <cstring>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/platform/break.h"
#include "zanto/data/chars.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/core/rc.h"
#include "zanto/data/varlabels.h"

namespace {

// Keeps sets of estimation results aside in numbered slots and brings them back. est_holdcmd picks
// the subcommand; hold fills a free entry of est_state.holds and moves or copies the pieces into
// that slot's namespaces, est_restoreslot reverses this, and drop_slot discards it. A slot's state
// is 0 when free, -1 when it holds "no results", and otherwise the est_kind it was saved with.
// est_state.autorestore is the slot number plus one, or 0 for none, and tmpholds tells whether a
// hold has a temporary name; whoever empties a slot must keep both right.
struct piece {
    int from;       // namespace of the current results
    int base;       // slot namespace = base + slot
    bool prefixed;  // only the objects named S_E_...
};

// The ten held pieces in the order they are restored.
constexpr piece kPieces[] = {
    {NOBJ_EST, EST_HOLD_EST, false},
    {NOBJ_GLOBAL, EST_HOLD_EST, true},
    {RES_NS_ESCALAR, EST_HOLD_ESCALAR, false},
    {RES_NS_EMACRO, EST_HOLD_EMACRO, false},
    {RES_NS_EMATRIX, EST_HOLD_EMATRIX, false},
    {RES_NS_EMATRIX + 1, EST_HOLD_EMATROWS, false},
    {RES_NS_EMATRIX + 2, EST_HOLD_EMATCOLS, false},
    {NOBJ_SCALAR, EST_HOLD_USCALAR, true},
    {NOBJ_MATRIX, EST_HOLD_UMATRIX, true},
    {NOBJ_MATROWS, EST_HOLD_UMATROWS, true},
    {NOBJ_MATCOLS, EST_HOLD_UMATCOLS, true},
};

// The slot namespaces (each distinct one once).
constexpr int kSlotBases[] = {EST_HOLD_EST,      EST_HOLD_ESCALAR,  EST_HOLD_EMACRO,  EST_HOLD_EMATRIX,
                              EST_HOLD_EMATROWS, EST_HOLD_EMATCOLS, EST_HOLD_USCALAR, EST_HOLD_UMATRIX,
                              EST_HOLD_UMATROWS, EST_HOLD_UMATCOLS};

// Returns the slot in use under exactly this name, or -1. Free slots are skipped by their state.
int find_hold(const char* name)
{
    for (int s = 0; s < EST_NHOLDS; ++s)
        if (est_state.holds[s].state != 0 && std::strcmp(est_state.holds[s].name, name) == 0)
            return s;
    return -1;
}

void free_slot_objects(int s)
{
    // Walks kSlotBases rather than kPieces, where the first two pieces share a base and would be
    // freed twice.
    for (int base : kSlotBases)
        nobj_freetype(base + s);
}

void recompute_tmpholds()
{
    // Worked out afresh from the whole table, because the slot just emptied may or may not have
    // been the last one with a temporary name.
    est_state.tmpholds = 0;
    for (const est_holdslot& h : est_state.holds)
        if (h.state != 0 && tmp_isnamesince(h.name, 0))
            est_state.tmpholds = 1;
}

// Discards one hold together with its sample variable. The caller rebuilds tmpholds afterwards, so
// several slots can be dropped in a row.
void drop_slot(int s)
{
    est_holdslot& h = est_state.holds[s];
    // Slot 0 is recorded as 1. Left standing, the mark would point at an emptied slot and make
    // hold refuse a new `restore`.
    if (est_state.autorestore == s + 1)
        est_state.autorestore = 0;
    // A slot that holds "no results" owns neither objects nor a sample variable.
    if (h.state != -1) {
        free_slot_objects(s);
        // The variable may be gone from the data by now. Its characteristics and label are cleared
        // while v still refers to it, so the removal comes last.
        if (const int v = var_find(h.varname)) {
            ds_chardrop(h.varname);
            var_setlabel(v, "");
            est_dropvar(v);
        }
    }
    h = est_holdslot{};
}

// Copies every object of one piece into the slot; false when the store failed.
bool copy_piece(const piece& pc, int s)
{
    // Names are collected first, so the walk through the source is over before copying adds
    // objects.
    std::vector<std::string> names;
    for (void* p = nobj_next(nullptr, nullptr, pc.from, nullptr); p; p = nobj_next(p, nullptr, pc.from, nullptr))
        if (!pc.prefixed || std::strncmp(nobj_name(p), "S_E_", 4) == 0)
            names.emplace_back(nobj_name(p));
    // Copies go first in their chain: the last first keeps the order.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        if (!nobj_copy(it->c_str(), pc.base + s, it->c_str(), pc.from, false))
            return false;
    return true;
}

void label_held(int v, bool estimates)
{
    var_setlabel(v, estimates ? "esample() from estimates store" : "esample() from _estimates hold");
}

// ---- hold --------------------------------------------------------------------------

int hold()
{
    const std::string name = tok_next(tok_delims_std);
    if (name.empty())
        return err_msg(RC_SYNTAX);
    if (int rc = lex_chkname(name.c_str(), true))
        return rc;
    if (find_hold(name.c_str()) >= 0)
        return err_name(3, name.c_str());
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool copy = prs_opt_find(false, 1, "copy") != 0;
    const bool restore = prs_opt_find(false, 1, "restore") != 0;
    const bool nullok = prs_opt_find(false, 1, "nullok") != 0;
    const bool estimates = prs_opt_find(false, 9, "estimates") != 0;
    const bool estsystem = prs_opt_find(false, 9, "estsystem") != 0;
    char vname[64] = {};
    prs_opt_words("varname", 3, vname, sizeof vname, 1);
    if (int rc = prs_opt_check())
        return rc;
    // Without varname() the sample variable takes the name of the hold, so that name must be free
    // among the variables too.
    const std::string samplevar = vname[0] ? vname : name;
    if (int rc = lex_chkname(samplevar.c_str(), true))
        return rc;
    // A negative result is an error code with its sign turned.
    if (const int r = varname_lookup(samplevar.c_str(), 0, true); r < 0)
        return -r;
    if (est_kind == 0 && !nullok)
        return err_msg(301);
    // There is one autorestore mark, so only one hold at a time can be due for automatic
    // restoring.
    if (restore && est_state.autorestore)
        return out_errline("already exist held estimates for automatic restore\n", 621);
    int s = -1;
    // EST_SYSSLOT is kept for `estsystem`: the search below stops short of it, so ordinary holds
    // cannot use it up. If it is taken, an estsystem hold falls back to the ordinary slots.
    if (estsystem && est_state.holds[EST_SYSSLOT].state == 0) {
        s = EST_SYSSLOT;
    } else {
        for (int i = 0; i < EST_SYSSLOT && s < 0; ++i)
            if (est_state.holds[i].state == 0)
                s = i;
    }
    if (s < 0)
        return err_msg(RC_LIMIT);

    est_holdslot& h = est_state.holds[s];
    h.estimates = estimates ? 1 : 0;
    lex_copyn(h.name, name.c_str(), sizeof h.name);
    lex_copyn(h.varname, samplevar.c_str(), sizeof h.varname);
    if (est_kind == 0) {
        // With `nullok` the absence of results is itself held, and restoring it clears whatever is
        // current then.
        h.state = -1;
        h.tsflag = 0;
    } else {
        // Runs before any piece moves; on failure resetting the entry is enough to free the slot.
        if (int rc = res_e_flush()) {
            h = est_holdslot{};
            return rc;
        }
        const int e = est_esample();
        if (copy) {
            h.state = est_kind;  // marks the slot in use while it fills
            if (e) {
                if (int rc = var_add(samplevar.c_str(), DS_BYTE)) {
                    h = est_holdslot{};
                    return rc;
                }
                // var_add puts the new variable last, so its index is the variable count.
                const int v = ds_nvar();
                for (int i = 1; i <= ds_nobs(); ++i)
                    ds_putbyte(v, i, ds_getbyte(e, i));
                label_held(v, estimates);
                ds_obsarea.nvar_committed = ds_nvar();
            }
            for (const piece& pc : kPieces) {
                if (!copy_piece(pc, s)) {
                    // State and varname are already set, so this also removes the sample variable
                    // just created.
                    drop_slot(s);
                    return RC_NOMEM;
                }
            }
        } else {
            if (e) {
                // A move renames the existing sample variable instead of duplicating its data.
                est_renamevar(e, samplevar.c_str());
                label_held(e, estimates);
            }
            for (const piece& pc : kPieces) {
                // Prefixed pieces live among the user's own globals, scalars and matrices, so only
                // the S_E_ objects may leave; the other namespaces move whole.
                if (pc.prefixed)
                    est_seglobals(pc.from, pc.base + s);
                else
                    nobj_movetype(pc.from, pc.base + s);
            }
        }
        h.state = est_kind;
        h.tsflag = est_tsflag;
        // The current results are gone after a move, so the kind is reset, but only once it has
        // been saved in the slot. A copy leaves them current.
        if (!copy) {
            est_kind = 0;
            est_tsflag = 0;
        }
    }
    // The table has 21 slots, so the mark is at most 21 and fits the byte.
    if (restore)
        est_state.autorestore = static_cast<unsigned char>(s + 1);
    if (tmp_isnamesince(name.c_str(), 0))
        est_state.tmpholds = 1;
    return 0;
}

// ---- unhold, drop, dir, clear ------------------------------------------------------

int unhold()
{
    std::string name = tok_next(tok_delims_std);
    // Longer words are cut to 32 characters before the lookup.
    if (name.size() > 32)
        name.resize(32);
    const int s = find_hold(name.c_str());
    if (s < 0)
        return out_errline("estimates " + name + " not found\n", RC_NOTFOUND);
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool is_not = prs_opt_find(false, 3, "not") != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (!is_not) {
        est_restoreslot(s);
        // The restored hold may have been the last one with a temporary name.
        recompute_tmpholds();
        return 0;
    }
    // `not` only cancels the automatic restore; the results stay in their slot until they are
    // unheld or dropped.
    if (est_state.autorestore == s + 1) {
        est_state.autorestore = 0;
        return 0;
    }
    return out_errline("estimates " + name + " not preserved with restore option\n", RC_SYNTAX);
}

int drop()
{
    // Names are marked first and dropped afterwards, so an unknown word anywhere in the list fails
    // with nothing dropped, and a repeated name does no harm.
    bool marked[EST_NHOLDS] = {};
    for (std::string w = tok_next(tok_delims_std); !w.empty(); w = tok_next(tok_delims_std)) {
        // Marks free slots as well, which the loop below passes over. Words after _all are still
        // looked up and can fail.
        if (w == "_all") {
            for (bool& m : marked)
                m = true;
            continue;
        }
        const int s = find_hold(w.c_str());
        if (s < 0)
            return err_msg(RC_SYNTAX);
        marked[s] = true;
    }
    for (int s = 0; s < EST_NHOLDS; ++s)
        if (marked[s] && est_state.holds[s].state != 0)
            drop_slot(s);
    recompute_tmpholds();
    return 0;
}

int dir()
{
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool estimates = prs_opt_find(false, 9, "estimates") != 0;
    if (int rc = prs_opt_check())
        return rc;
    // Comes after the option check, so a syntax error keeps the previous r().
    res_r_clear();
    const std::size_t limit = mac_macrolen();
    std::string names, varnames;
    out_classguard g;
    for (const est_holdslot& h : est_state.holds) {
        if (h.state == 0 || (estimates && !h.estimates))
            continue;
        out_textin(OUT_RESULT, h.name);
        // A nonzero code ends the listing at once, before r(names) and r(varnames) are set.
        if (int rc = out_nl())
            return rc;
        // A name that would reach the macro length limit is left out, though it was still
        // displayed; a shorter one later may still fit. The 1 counts the separating blank.
        if (names.size() + 1 + std::strlen(h.name) < limit)
            names += (names.empty() ? "" : " ") + std::string(h.name);
        if (varnames.size() + 1 + std::strlen(h.varname) < limit)
            varnames += (varnames.empty() ? "" : " ") + std::string(h.varname);
    }
    if (!names.empty())
        res_r_macro("names", names.c_str());
    if (!varnames.empty())
        res_r_macro("varnames", varnames.c_str());
    return 0;
}

}  // namespace

void est_dropall()
{
    for (int s = 0; s < EST_NHOLDS; ++s)
        if (est_state.holds[s].state != 0)
            drop_slot(s);
    // No slot is in use any more, so the flag needs no recount.
    est_state.tmpholds = 0;
}

// Drops the holds whose temporary names date from counter on; holds with ordinary names stay.
void est_droptemp(std::int32_t counter)
{
    for (int s = 0; s < EST_NHOLDS; ++s)
        if (est_state.holds[s].state != 0 && tmp_isnamesince(est_state.holds[s].name, counter))
            drop_slot(s);
    recompute_tmpholds();
}

void est_restoreslot(int slot)
{
    // A bad or free slot number is ignored, and the current results are then left alone.
    if (slot < 0 || slot >= EST_NHOLDS || est_state.holds[slot].state == 0)
        return;
    est_holdslot& h = est_state.holds[slot];
    // The current results go first, or they would mix with the pieces coming back.
    est_clear();
    if (h.state == -1) {
        est_kind = 0;
        est_tsflag = 0;
    } else {
        // The slot keeps the estimation objects and the S_E_ globals in one namespace. All of it
        // returns to NOBJ_EST, then the S_E_ names are sent on to the globals, which is why the
        // loop skips both pieces.
        nobj_movetype(EST_HOLD_EST + slot, NOBJ_EST);
        est_seglobals(NOBJ_EST, NOBJ_GLOBAL);
        for (const piece& pc : kPieces) {
            if (pc.from == NOBJ_EST || pc.from == NOBJ_GLOBAL)
                continue;
            // Prefixed pieces can move whole in this direction, since their slot namespaces
            // received nothing but S_E_ objects.
            nobj_movetype(pc.base + slot, pc.from);
        }
        // The variable becomes the estimation sample again only if it still exists and passes
        // est_isbyte01. Otherwise the results return without it and the variable is not touched.
        if (const int v = var_find(h.varname); v && est_isbyte01(v)) {
            ds_chardrop(h.varname);
            var_setlabel(v, "");
            est_renamevar(v, "(e)");
        }
        est_kind = h.state;
        est_tsflag = h.tsflag;
    }
    if (est_state.autorestore == slot + 1)
        est_state.autorestore = 0;
    // The pieces have moved out, so resetting the entry is all that is needed to free the slot.
    h = est_holdslot{};
}

// The pointer leads into the slot itself, so it must be used or copied before the slot is emptied
// or filled again. A bad or free slot gives "".
const char* est_holdname(int slot)
{
    if (slot < 0 || slot >= EST_NHOLDS || est_state.holds[slot].state == 0)
        return "";
    return est_state.holds[slot].name;
}

// The hold-family subcommands; 198 for any other word.  clear_ok: the word
// `clear` belongs to this family (`_estimates`).
int est_holdcmd(const char* w, bool clear_ok)
{
    if (prs_isabbrev(w, "unhold", 1))
        return unhold();
    if (prs_isabbrev(w, "hold", 1))
        return hold();
    // `drop` must be written in full, while `hold` and `unhold` may shrink to one letter.
    if (prs_isabbrev(w, "drop", 4))
        return drop();
    if (prs_isabbrev(w, "dir", 3))
        return dir();
    if (clear_ok && prs_isabbrev(w, "clear", 5)) {
        // Text after `clear` is refused before anything is dropped.
        if (!est_restblank())
            return err_msg(RC_SYNTAX);
        est_dropall();
        return 0;
    }
    return err_msg(RC_SYNTAX);
}
