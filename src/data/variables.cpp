// The variables of the one dataset: the name table and its lookups, adding
// variables (name rules, reserved words, the scratch "_delete"), dropping by
// compaction, moving, changing a storage type, the sorted-by list, the
// changed flag and the committed variable count.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"
#include "data_private.h"

namespace {

// Codes 1 to DS_STRMAX are strings, the code being the width; numeric codes run from DS_OLDBYTE to
// DS_DOUBLE. Its one use is in an assert, so it may go unused when asserts are off.
[[maybe_unused]] bool valid_typecode(int t)
{
    return (t >= 1 && t <= DS_STRMAX) || (t >= DS_OLDBYTE && t <= DS_DOUBLE);
}

// Words that may not name a variable.
constexpr const char* reserved_words[] = {
    "with",  "using",  "if",  "in",   "%",        "=",     ",",   "_pred", "_b",   "_n",    "_N",
    "float", "double", "int", "long", "_uniform", "_coef", "_rc", "_pi",   "byte", "_cons",
};

// "str" followed by a digit 1..9 and then only digits.
bool is_strtypename(const char* name)
{
    // Accepts str1 and str20, but not str, str0 or str1x, which stay usable as names.
    if (std::strncmp(name, "str", 3) != 0)
        return false;
    const char* d = name + 3;
    if (*d < '1' || *d > '9')
        return false;
    for (++d; *d; ++d)
        if (*d < '0' || *d > '9')
            return false;
    return true;
}

// Variable label stored under a name (object kind 6): removed / saved / restored.
void drop_varlabel(const char* name)
{
    while (void* p = nobj_find(name, NOBJ_VARLABEL, nullptr))
        nobj_free(p);
}

// A private copy of a label object, needed because adding a variable frees the label under its
// name. The length reported by nobj_find is kept apart from the byte count, since nobj_put takes
// both.
struct saved_label {
    bool have = false;
    int len = 0;
    std::vector<unsigned char> bytes;
};

saved_label save_varlabel(const char* name)
{
    saved_label s;
    int len = 0;
    if (void* p = nobj_find(name, NOBJ_VARLABEL, &len)) {
        s.have = true;
        s.len = len;
        const unsigned char* b = static_cast<const unsigned char*>(p);
        s.bytes.assign(b, b + nobj_used(p));
    }
    return s;
}

void restore_varlabel(const char* name, const saved_label& s)
{
    // Dropping comes first even when nothing was saved, so a name without a label goes back to
    // having none.
    drop_varlabel(name);
    if (s.have)
        nobj_put(name, NOBJ_VARLABEL, s.len, s.bytes.data(), s.bytes.size());
}

// Marker cell of variable v in the marker observation (index entry nobs).
unsigned char* marker_cell(int v)
{
    // Marks live in the record just past the last observation. Callers write them before raising
    // nobs, and var_compact lowers nobs again before reading, so index[nobs] names the same record
    // both times.
    return ds_obsarea.xtraptr + std::size_t(ds_obsarea.index[ds_obsarea.nobs]) * std::size_t(ds_obsarea.stride) +
           std::size_t(ds_vartab.mapi[v - 1]);
}

void set_marker(int v, bool mark)
{
    int t = ds_vartab.typ[v - 1];
    unsigned char* p = marker_cell(v);
    // String cells hold the character 1 or 0 and numeric cells the number, matching the tests in
    // var_findmark. A one-byte string has no room for a terminator, so none is written there.
    if (t <= DS_STRMAX) {
        p[0] = mark ? '1' : '0';
        if (t > 1)
            p[1] = 0;
    } else {
        ds_storenum(t, p, mark ? 1.0 : 0.0);
    }
}

// Renumbers a variable number for a move of `from` to `to`.
int renumber(int e, int from, int to)
{
    // Used for sort keys: when variable 2 moves to 6, key 4 becomes 3 and key 2 becomes 6.
    if (e == from)
        return to;
    if (from < to && e > from && e <= to)
        return e - 1;
    if (to < from && e >= to && e < from)
        return e + 1;
    return e;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------
int var_find(const char* name) noexcept
{
    const int nvar = ds_obsarea.nvar;
    for (int v = 1; v <= nvar; ++v)
        if (!std::strcmp(ds_vartab.varlist[v - 1], name))
            return v;
    return 0;
}

int var_findlast(const char* name) noexcept
{
    // Two variables can share a name during a type change, because var_add then skips its
    // duplicate check; scanning from the end finds the newer one.
    for (int v = ds_obsarea.nvar; v >= 1; --v)
        if (!std::strcmp(ds_vartab.varlist[v - 1], name))
            return v;
    return 0;
}

// Returns a variable number, or a negated return code on failure. Mode 0 wants an unused name and
// gives the number a new variable would get, mode 1 wants an existing variable, and adding 10 to
// either accepts both outcomes.
int varname_lookup(const char* name, int mode, bool noabbrev)
{
    bool ornew = false;
    if (mode >= 10) {
        ornew = true;
        mode -= 10;
    }
    if (int rc = lex_chkname(name, true))
        return -rc;
    const int nvar = ds_obsarea.nvar;
    if (nvar == 0) {
        if (mode == 0 || ornew)
            return 1;
        return -err_msg(RC_NOTFOUND);
    }
    const std::size_t len = std::strlen(name);
    int cand = 0;
    bool ambiguous = false;
    for (int v = 1; v <= nvar; ++v) {
        const char* vn = ds_vartab.varlist[v - 1];
        if (!std::strcmp(vn, name)) {
            if (mode == 1 || ornew)
                return v;
            return -err_name(3, name);
        }
        // An abbreviation is only noted here because a later exact match must still win. With
        // price and prior, "pri" is ambiguous, unless a variable named exactly pri exists anywhere
        // in the table.
        if (mode == 1 && !noabbrev && !std::strncmp(vn, name, len)) {
            if (cand)
                ambiguous = true;
            else
                cand = v;
        }
    }
    if (mode == 0)
        return nvar + 1;
    if (ambiguous)
        return -err_name(4, name);
    if (cand)
        return cand;
    if (ornew)
        return nvar + 1;
    return -err_varnotfound(name);
}

int var_lookup(const char* name) { return varname_lookup(name, 1, !settings.varabbrev); }

// ---------------------------------------------------------------------------
// Adding
// ---------------------------------------------------------------------------
void ds_recalcoffsets() noexcept
{
    // Variables lie packed in number order, so each offset is the sum of the widths before it.
    // This must run again after types or their order change.
    std::int32_t off = 0;
    for (int v = 0; v < ds_obsarea.nvar; ++v) {
        ds_vartab.mapi[v] = off;
        off += ds_typewidth(ds_vartab.typ[v]);
    }
}

int var_addslot(int type)
{
    assert(valid_typecode(type));
    ds_obsarea_t& a = ds_obsarea;
    const bool tc = ds_work.typechange;
    const int used = ds_usedwidth();
    const int w = ds_typewidth(type);
    // An ordinary add keeps a byte to spare while the record can still be
    // widened; once the area cannot give that byte, the cell may fill the
    // record exactly, so the widest record the limits allow is reached.
    bool exact = tc;
    auto width_ok = [&] { return exact ? used + w <= a.lrecl : used + w < a.lrecl; };
    // An ordinary add leaves one slot free, so that var_retype can still hold the old and new
    // variable side by side when the table is otherwise full.
    auto slots_ok = [&] { return tc ? a.nvar < a.mvar : a.nvar < a.mvar - 1; };
    if (!width_ok()) {
        // With 16 of 20 bytes used, an ordinary 4-byte add asks for 1 more byte. If that is
        // refused, exact mode lets the cell take the last 4 bytes.
        int rc = ds_growwidth(used + w - a.lrecl + (exact ? 0 : 1));
        if (rc != 0 && !exact) {
            exact = true;
            if (!width_ok())
                rc = ds_growwidth(used + w - a.lrecl);
        }
        if (!width_ok())
            return err_msg(rc ? rc : RC_NOROOM_VARS);
    }
    if (!slots_ok())
        return err_msg(RC_NOROOM_SLOTS);
    // Done before the table is touched, so a failure here leaves the variable count and entries as
    // they were.
    if (int rc = ds_widenstride(used + w))
        return rc;  // its message printed
    ds_vartab.typ[a.nvar] = std::uint8_t(type);
    // The new cell starts right after the bytes in use, which keeps the record packed without
    // recomputing the other offsets.
    ds_vartab.mapi[a.nvar] = used;
    ++a.nvar;
    return 0;
}

int var_add(const char* name, int type)
{
    if (std::strlen(name) > 32)
        return err_name(1, name);
    // A type change skips the name checks because var_retype adds a second variable under a name
    // already taken; var_addtemp relies on the same switch to add "_delete" repeatedly.
    if (!ds_work.typechange) {
        int r = varname_lookup(name, 0, true);
        if (r < 0)
            return -r;
        for (const char* w : reserved_words)
            if (!std::strcmp(name, w))
                return err_name(1, name);
        if (is_strtypename(name)) {
            std::string msg = name;
            msg += " invalid variable name\n";
            return out_errline(msg, RC_SYNTAX);
        }
    }
    if (int rc = var_addslot(type))
        return rc;
    if (!ds_work.typechange && name[0] == '_' && name[1] == '_')
        ds_obsarea.tempvars = true;
    const int v = ds_obsarea.nvar;
    std::snprintf(ds_vartab.varlist[v - 1], 33, "%s", name);
    // Labels are found by name alone, so one left over from an earlier variable would attach
    // itself to the new one.
    drop_varlabel(name);
    ds_vartab.lbl[v - 1][0] = 0;
    var_defaultformat(type, ds_vartab.fmt[v - 1]);
    return 0;
}

int var_addtemp(int type, bool force)
{
    // Type 0 adds nothing and only clears the remembered failure. Until then, a failed add makes
    // later calls return the same negative code at once, unless force is set.
    if (type == 0) {
        ds_work.addtemp_failure = 0;
        return 0;
    }
    if (ds_work.addtemp_failure && !force)
        return -ds_work.addtemp_failure;
    ds_work.typechange = true;
    int rc = var_add("_delete", type);
    ds_work.typechange = false;
    if (rc) {
        ds_work.addtemp_failure = rc;
        return -rc;
    }
    return ds_obsarea.nvar;
}

// ---------------------------------------------------------------------------
// Compaction and moves
// ---------------------------------------------------------------------------
int var_findmark(int highest, int mark) noexcept
{
    // Finds the highest variable whose mark is not the given one, or 0. Asking with 1 therefore
    // finds the last variable to keep, and asking with 0 the last one to remove.
    for (int v = highest; v >= 1; --v) {
        int t = ds_vartab.typ[v - 1];
        const unsigned char* p = marker_cell(v);
        bool differs;
        if (t <= DS_STRMAX)
            differs = p[0] != (mark ? '1' : '0');
        else
            differs = ds_loadnum(t, p) != double(mark);
        if (differs)
            return v;
    }
    return 0;
}

void var_compact()
{
    ds_obsarea_t& a = ds_obsarea;
    // Undoes the caller's increment, so that nobs again points at the marker record, where
    // marker_cell looks.
    --a.nobs;
    // Trailing marked variables simply go.
    a.nvar = var_findmark(a.nvar, 1);
    if (a.nvar == 0)
        return;
    const std::size_t stride = std::size_t(a.stride);
    // Removes one run of marked variables per pass, from the top down. With 2, 3 and 5 marked out
    // of 6, the first pass has i = 5, j = 4 and gap 1; the second has i = 3, j = 1 and gap 2,
    // leaving three variables.
    for (;;) {
        const int i = var_findmark(a.nvar, 0);  // highest marked
        if (i == 0)
            break;
        const int j = var_findmark(i - 1, 1);  // highest unmarked below it
        const int gap = i - j;
        const int used = ds_usedwidth();
        const std::size_t dst = std::size_t(ds_vartab.mapi[j]);  // offset of variable j + 1
        const std::size_t src = i < a.nvar ? std::size_t(ds_vartab.mapi[i]) : std::size_t(used);
        const std::size_t len = std::size_t(used) - src;
        if (len > 0) {
            // every observation and the marker observation
            for (int k = 0; k <= a.nobs; ++k) {
                unsigned char* rec = a.xtraptr + std::size_t(a.index[k]) * stride;
                std::memmove(rec + dst, rec + src, len);
            }
        }
        // Going upward is required: each target lies below its source, so no entry is overwritten
        // before it has been copied down.
        for (int v = i + 1; v <= a.nvar; ++v) {
            const int to = v - gap;
            ds_vartab.typ[to - 1] = ds_vartab.typ[v - 1];
            std::memcpy(ds_vartab.varlist[to - 1], ds_vartab.varlist[v - 1], 33);
            std::memcpy(ds_vartab.lbl[to - 1], ds_vartab.lbl[v - 1], 33);
            std::memcpy(ds_vartab.fmt[to - 1], ds_vartab.fmt[v - 1], 12);
        }
        a.nvar -= gap;
        ds_recalcoffsets();
        // Since i was the highest marked variable, everything now above j is a kept one, and its
        // mark is written afresh at its new offset.
        for (int v = j + 1; v <= a.nvar; ++v)
            set_marker(v, false);
    }
}

bool var_move(int v, int pos, bool renumber_varlist)
{
    ds_obsarea_t& a = ds_obsarea;
    if (v == pos)
        return false;
    // The record past the last observation serves as scratch space, so room for one more is
    // needed. A true result means nothing was moved. Marks share that record, so a move must not
    // come between setting them and var_compact.
    if (a.nobs >= a.mobs && ds_growobs(1) != 0 && a.nobs >= a.mobs)
        return true;
    const std::size_t stride = std::size_t(a.stride);
    const int t = ds_vartab.typ[v - 1];
    const std::size_t w = std::size_t(ds_typewidth(t));
    unsigned char* scratch = a.xtraptr + std::size_t(a.index[a.nobs]) * stride;
    const std::size_t ov = std::size_t(ds_vartab.mapi[v - 1]);
    const std::size_t op = std::size_t(ds_vartab.mapi[pos - 1]);
    for (int k = 0; k < a.nobs; ++k) {
        unsigned char* rec = a.xtraptr + std::size_t(a.index[k]) * stride;
        std::memcpy(scratch, rec + ov, w);
        if (pos < v) {
            // With widths 4, 2 and 8, moving variable 3 to 1 slides bytes 0 to 5 up to 8 to 13 and
            // then puts the 8 saved bytes at 0.
            std::memmove(rec + op + w, rec + op, ov - op);
            std::memcpy(rec + op, scratch, w);
        } else {
            // Here the target's own cell slides down too. With widths 4, 2 and 8, moving variable
            // 1 to 3 gives end = 14: ten bytes move from 4 to 0, and the 4 saved bytes land at 10.
            const std::size_t end = op + std::size_t(ds_typewidth(ds_vartab.typ[pos - 1]));
            std::memmove(rec + ov, rec + ov + w, end - ov - w);
            std::memcpy(rec + end - w, scratch, w);
        }
    }
    // The per-variable entries.
    char name[33], lbl[33], fmt[12];
    std::memcpy(name, ds_vartab.varlist[v - 1], 33);
    std::memcpy(lbl, ds_vartab.lbl[v - 1], 33);
    std::memcpy(fmt, ds_vartab.fmt[v - 1], 12);
    const int step = pos < v ? -1 : 1;
    // Walks from the old place towards the new one, pulling each neighbour into the hole; the
    // saved entry fills the last hole at pos.
    for (int x = v; x != pos; x += step) {
        ds_vartab.typ[x - 1] = ds_vartab.typ[x + step - 1];
        std::memcpy(ds_vartab.varlist[x - 1], ds_vartab.varlist[x + step - 1], 33);
        std::memcpy(ds_vartab.lbl[x - 1], ds_vartab.lbl[x + step - 1], 33);
        std::memcpy(ds_vartab.fmt[x - 1], ds_vartab.fmt[x + step - 1], 12);
    }
    ds_vartab.typ[pos - 1] = std::uint8_t(t);
    std::memcpy(ds_vartab.varlist[pos - 1], name, 33);
    std::memcpy(ds_vartab.lbl[pos - 1], lbl, 33);
    std::memcpy(ds_vartab.fmt[pos - 1], fmt, 12);
    // The data loop above needs the old offsets, so they are recomputed only after all records and
    // types are in their new order.
    ds_recalcoffsets();
    for (int k = 0; k < settings.maxvar && ds_vartab.srt[k] != 0; ++k)
        ds_vartab.srt[k] = std::uint16_t(renumber(ds_vartab.srt[k], v, pos));
    if (renumber_varlist)
        var_renumber_varlist(v, pos);
    return false;
}

int var_esamplelast()
{
    // The result is the count of variables ahead of "(e)". With ten variables and "(e)" at 4, it
    // is moved to 10 and 9 is returned; without one, the full count comes back.
    const int e = var_findlast("(e)");
    if (e == 0)
        return ds_obsarea.nvar;
    if (e != ds_obsarea.nvar)
        var_move(e, ds_obsarea.nvar, false);
    return ds_obsarea.nvar - 1;
}

// ---------------------------------------------------------------------------
// Type change
// ---------------------------------------------------------------------------
int var_retype(int v, int newtype, int n)
{
    // Works through a second variable: it is appended under the same name and filled from v, then
    // v is marked and compacted away, and the new variable is moved into v's place. Numbers held
    // by the caller thus stay valid.
    ds_obsarea_t& a = ds_obsarea;
    const int oldtype = ds_vartab.typ[v - 1];
    if (oldtype == newtype)
        return 0;
    char name[33];
    std::memcpy(name, ds_vartab.varlist[v - 1], 33);
    // Must precede var_add, which frees the label object under this name. The label is put back
    // before the result is tested, so a failed add does not lose it.
    const saved_label label = save_varlabel(name);

    ds_work.typechange = true;
    int rc = var_add(name, newtype);
    ds_work.typechange = false;
    restore_varlabel(name, label);
    if (rc)
        return rc;
    const int nv = a.nvar;
    // Until v is marked, only the appended column has been written, so lowering the count is
    // enough to abandon the change and leave v's values in place.
    auto take_back = [&] { --a.nvar; };
    if (a.nobs >= a.mobs) {
        rc = ds_growobs(1);
        if (a.nobs >= a.mobs) {
            take_back();
            return err_msg(rc ? rc : RC_NOROOM_OBS);
        }
    }
    // Copy the values.
    const bool oldstr = oldtype <= DS_STRMAX, newstr = newtype <= DS_STRMAX;
    char buf[DS_STRMAX + 1];
    for (int i = 1; i <= n; ++i) {
        if (brk_poll()) {
            take_back();
            return break_rc;
        }
        // Values carry over only within the same kind: a number turned into a string becomes
        // empty, and a string turned into a number becomes missing. Zeroing the whole buffer keeps
        // the tail of a longer earlier string out of the next cell.
        if (newstr) {
            std::memset(buf, 0, sizeof buf);
            if (oldstr)
                ds_getstr(v, i, buf);
            ds_putstr(nv, i, buf);
        } else {
            ds_putnum(nv, i, oldstr ? DS_MISSING : ds_getnum(v, i));
        }
    }
    // Labels and format.
    std::memcpy(ds_vartab.lbl[nv - 1], ds_vartab.lbl[v - 1], 33);
    if (!newstr) {
        std::memcpy(ds_vartab.fmt[nv - 1], ds_vartab.fmt[v - 1], 12);
    } else {
        const bool left = ds_vartab.fmt[v - 1][0] == '%' && ds_vartab.fmt[v - 1][1] == '-';
        // Left alignment is kept but the width follows the new type, with 9 as the minimum:
        // "%-20s" changed to type 5 becomes "%-9s".
        std::snprintf(ds_vartab.fmt[nv - 1], 12, "%%%s%ds", left ? "-" : "", std::max(newtype, 9));
    }
    // Sorted-by entries that named v name the new variable; then renumber
    // them to the numbers after v's removal.
    for (int k = 0; k < settings.maxvar && ds_vartab.srt[k] != 0; ++k) {
        // With v = 2 and nv = 6, key 2 becomes 6 and then 5, while key 4 becomes 3. The final move
        // from 5 to 2 brings them back to 2 and 4, so the sort order still names the same
        // variables.
        int e = ds_vartab.srt[k];
        if (e == v)
            e = nv;
        if (e > v)
            --e;
        ds_vartab.srt[k] = std::uint16_t(e);
    }
    for (int x = 1; x <= a.nvar; ++x)
        set_marker(x, x == v);
    // Counts the marker record as an observation, which var_compact takes back as its first step;
    // the two must stay paired.
    ++a.nobs;
    var_compact();
    // After compaction the new variable is last. If v was last itself, both numbers are equal and
    // the move does nothing.
    var_move(a.nvar, v, false);
    return 0;
}

int var_setstrwidth(int width, int v, int n)
{
    // A width above the limit is cut to DS_STRUSER, and success is then reported as -1 so the
    // caller can tell it from an exact change; a failure keeps its own code.
    if (width > DS_STRUSER) {
        int rc = var_retype(v, DS_STRUSER, n);
        return rc ? rc : -1;
    }
    return var_retype(v, width, n);
}

// ---------------------------------------------------------------------------
// Sorted-by list, changed flag, committed count
// ---------------------------------------------------------------------------
int ds_sortlist_find(int v) noexcept
{
    // The list ends at the first zero, or at maxvar when it is full, so both conditions are
    // needed.
    for (int k = 0; k < settings.maxvar && ds_vartab.srt[k] != 0; ++k)
        if (ds_vartab.srt[k] == v)
            return k;
    return -1;
}

int ds_sortlist_cut(int pos) noexcept
{
    // Takes the result of ds_sortlist_find as it stands: -1 for a variable that is no sort key
    // leaves the list alone.
    if (pos >= 0 && pos < settings.maxvar)
        ds_vartab.srt[pos] = 0;
    return pos;
}

int var_changed(int v) noexcept
{
    // Variables whose names start with an underscore do not count as a change to the data. The
    // number is passed through for use inside an expression.
    if (ds_vartab.varlist[v - 1][0] != '_')
        ds_obsarea.changed = true;
    return v;
}

void var_changedsince(int n) noexcept
{
    if (!ds_obsarea.changed) {
        // Looks only at variables added since the last committed count. That count is brought up
        // to n even when the flag was already set.
        for (int v = ds_obsarea.nvar_committed + 1; v <= n; ++v)
            if (ds_vartab.varlist[v - 1][0] != '_') {
                ds_obsarea.changed = true;
                break;
            }
    }
    ds_obsarea.nvar_committed = n;
}

int var_dropset(const int* vars, int count)
{
    ds_obsarea_t& a = ds_obsarea;
    if (count <= 0)
        return 0;
    // The marks need a spare record; securing it first means that a failure leaves the sort list
    // and variables untouched.
    if (a.nobs >= a.mobs) {
        int rc = ds_growobs(1);
        if (a.nobs >= a.mobs)
            return err_msg(rc ? rc : RC_NOROOM_OBS);
    }
    std::vector<bool> drop(std::size_t(a.nvar) + 1, false);
    for (int k = 0; k < count; ++k) {
        assert(vars[k] >= 1 && vars[k] <= a.nvar);
        // Flags rather than a list make repeated numbers in vars harmless.
        drop[std::size_t(vars[k])] = true;
    }
    // Cut the sorted-by list at the first dropped key, renumber the rest.
    for (int k = 0; k < settings.maxvar && ds_vartab.srt[k] != 0; ++k) {
        // Dropping 1 and 3 with keys 4, 3, 2 turns 4 into 2, since two dropped variables lie below
        // it, and then ends the list at 3; key 2 goes as well, because it only ordered ties in the
        // keys before it.
        int e = ds_vartab.srt[k];
        if (drop[std::size_t(e)]) {
            ds_vartab.srt[k] = 0;
            break;
        }
        int below = 0;
        for (int x = 1; x < e; ++x)
            below += drop[std::size_t(x)];
        ds_vartab.srt[k] = std::uint16_t(e - below);
    }
    for (int v = 1; v <= a.nvar; ++v)
        set_marker(v, drop[std::size_t(v)]);
    ++a.nobs;
    var_compact();
    // Keeps the committed count from pointing past the shortened table.
    a.nvar_committed = a.nvar;
    return 0;
}

// Renames variable v: its label and characteristics follow the new name.
int var_rename(int v, const char* newname)
{
    ds_obsarea_t& a = ds_obsarea;
    const std::string oldname = var_name(v);
    const int committed = a.nvar_committed;
    // A throwaway variable runs the new name through var_add's checks and messages and clears any
    // stale label under it. The rename therefore needs room for one more byte variable, although
    // the count is lowered again below.
    if (int rc = var_add(newname, DS_BYTE))
        return rc;
    // Variable v still has its old name here and the throwaway has the new one, so the flag is set
    // if either name lacks a leading underscore.
    var_changed(v);
    var_changed(a.nvar);
    for (int kind : {6, 17}) {
        int len = 0;
        // Renaming takes the object away from the old name, so the search reaches the next one and
        // finally ends. This relies on the new name being different, which the duplicate check in
        // var_add ensures.
        while (void* p = nobj_find(oldname.c_str(), kind, &len))
            nobj_rename(p, newname);
    }
    --a.nvar;
    a.nvar_committed = committed;
    // The text is replaced only after the objects have moved; strncpy may leave a full
    // 32-character name without a terminator, hence the explicit zero.
    std::strncpy(ds_vartab.varlist[v - 1], newname, 32);
    ds_vartab.varlist[v - 1][32] = 0;
    return 0;
}

void var_defaultformat(int type, char* fmt)
{
    switch (type) {
    case DS_BYTE:
    case DS_INT:
    case DS_OLDBYTE:
    case DS_OLDINT: std::strcpy(fmt, "%8.0g"); return;
    case DS_LONG:
    case DS_OLDLONG: std::strcpy(fmt, "%12.0g"); return;
    case DS_FLOAT:
    case DS_OLDFLOAT: std::strcpy(fmt, "%9.0g"); return;
    case DS_DOUBLE:
    case DS_OLDDOUBLE: std::strcpy(fmt, "%10.0g"); return;
    default: {
        char b[16];  // a string type: "%Ns", N at most 244
        // String columns are at least 9 wide: type 5 gives "%9s" and type 20 gives "%20s".
        std::snprintf(b, sizeof b, "%%%ds", std::max(type, 9));
        lex_copyn(fmt, b, NFMT_BUFLEN);
        return;
    }
    }
}
