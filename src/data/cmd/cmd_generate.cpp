// generate and replace: a new variable from an expression, or new values for
// an existing one, for the observations of the `in` range that satisfy the
// `if` condition.  replace promotes the storage type when a value does not
// fit; generate sizes a string variable automatically.  Both run once per group
// under `by`, so their counters are kept across the groups.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/expr/worker_loops.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/platform/workers.h"

constexpr prs_spec generate_syntax{
    .by = prs_allowed, .varlist = prs_required, .existing = false, .exp = prs_required, .exp_kind = EXPR_KIND_ANY};
constexpr prs_spec replace_syntax{
    .by = prs_allowed, .varlist = prs_required, .exp = prs_required, .exp_kind = EXPR_KIND_ANY, .options = prs_allowed};

namespace {

// Counters carried across the groups of a `by`.
struct genrep_state_t {
    long gen_missing = 0;
    bool gen_autostr = false;  // the new string variable widens itself, in every group
    long rep_changes = 0, rep_tomissing = 0, rep_truncated = 0, rep_typemissing = 0;
    int rep_oldtype = 0;
    bool rep_promotefail = false;
};
genrep_state_t genrep;

// replace's promotion of variable v to type `type`.  A promotion that
// cannot be made is reported once, by 903 when replace ends, so the
// message of the layout's refusal (such as a record beyond the widest
// allowed) is not shown before it.
int promote_retype(int v, int type, int nobs)
{
    out_classguard quiet;
    out_quiet = OUT_CAPTURE;
    return var_retype(v, type, nobs);
}

bool first_pass() { return prs_cmd.by_state <= 1; }
bool last_pass() { return prs_cmd.by_state == 0 || prs_cmd.by_lastgroup; }


// Polls the window messages every `pollrate` observations.
// The same for n observations at once.
inline void poll_n(int n)
{
    brk_pollcount += n - 1;
    brk_poll();
}

// The cell of variable v for observation i, with the column's base and the
// record width read once per block.
struct column {
    unsigned char* base;
    const std::uint32_t* index;
    std::size_t stride;
    explicit column(int v)
        : base(ds_obsarea.xtraptr + std::size_t(std::uint32_t(ds_vartab.mapi[v - 1]))), index(ds_obsarea.index),
          stride(std::size_t(std::uint32_t(ds_obsarea.stride)))
    {}
    unsigned char* cell(int i) const { return base + std::size_t(index[i - 1]) * stride; }
    // The cell of observation i + j of a block starting at i: by one stride
    // from `run` when the block's records lie in their made order.
    unsigned char* cell(int i, int j, unsigned char* run) const
    {
        return run ? run + std::size_t(j) * stride : cell(i + j);
    }
    // The first cell of the block of n observations from i when their
    // records lie in their made order, else null.  Records known to lie so
    // are found without reading the index.
    unsigned char* run_start(int i, int n) const
    {
        if (!ds_records_in_order(i, n))
            return nullptr;
        return ds_obsarea.index_identity ? base + std::size_t(i - 1) * stride : cell(i);
    }
};

// generate's stores of a block of n observations from i: the values, "."
// where the `if` condition is false; returns the number of missing values.
long store_generated(const column& col, int t, int i, int n, const double* vals, const double* conds)
{
    unsigned char* const run = col.run_start(i, n);
    long missing = 0;
    for (int j = 0; j < n; ++j) {
        const double x = conds && conds[j] == 0 ? DS_MISSING : vals[j];
        missing += x >= DS_MISSING;
        unsigned char* p = col.cell(i, j, run);
        if (t == DS_DOUBLE)  // the common type without the type switch
            std::memcpy(p, &x, 8);
        else
            ds_storenum(t, p, x);
    }
    return missing;
}

// replace's counts.
struct rep_counts {
    long changes = 0, tomissing = 0, truncated = 0, typemissing = 0;
    void add(const rep_counts& o)
    {
        changes += o.changes;
        tomissing += o.tomissing;
        truncated += o.truncated;
        typemissing += o.typemissing;
    }
};

// replace of one float or integer cell of type t by x, without promotion: a
// float stores and compares what it holds; an integer type stores a
// different value and counts what it could not hold.
inline void replace_cell(int t, unsigned char* p, double x, rep_counts& c)
{
    const double old = ds_loadnum(t, p);
    if (t == DS_FLOAT) {
        ds_storenum(t, p, x);
        const double now = ds_loadnum(t, p);
        if (now != old) {
            ++c.changes;
            c.tomissing += now >= DS_MISSING;
        }
        return;
    }
    if (x == old)
        return;
    ds_storenum(t, p, x);
    ++c.changes;
    c.tomissing += x >= DS_MISSING;
    const double back = ds_loadnum(t, p);
    if (back != x) {
        if (back >= DS_MISSING) {
            ++c.typemissing;
            ++c.tomissing;
        } else {
            ++c.truncated;
        }
    }
}

// replace of a block of n observations from i whose values all go in
// without promotion (conds: the `if` condition, null without `if`).
void replace_block(const column& col, int t, int i, int n, const double* vals, const double* conds, rep_counts& c)
{
    unsigned char* const run = col.run_start(i, n);
    if (t == DS_DOUBLE) {  // the common type without the type switch
        long changes = 0, tomissing = 0;
        for (int j = 0; j < n; ++j) {
            if (conds && conds[j] == 0)
                continue;
            const double x = vals[j];
            unsigned char* p = col.cell(i, j, run);
            double old;
            std::memcpy(&old, p, 8);
            if (x == old || (x != x && old != old))
                continue;
            std::memcpy(p, &x, 8);
            ++changes;
            tomissing += x >= DS_MISSING;
        }
        c.changes += changes;
        c.tomissing += tomissing;
        return;
    }
    for (int j = 0; j < n; ++j)
        if (!conds || conds[j] != 0)
            replace_cell(t, col.cell(i, j, run), vals[j], c);
}

// The storage types the pieces on worker threads handle.
bool plain_numtype(int t) { return t == DS_BYTE || t == DS_INT || t == DS_LONG || t == DS_FLOAT || t == DS_DOUBLE; }


// The values of the expression (and of the `if` condition, null without
// `if`) for the blocks of observations b..e-1, on any thread: calls
// f(i, n, vals, conds) for each block until f returns false.
template <class F>
void for_blocks(const expr_code* exp, const expr_code* ifc, int b, int e, F f)
{
    double vals[EXPR_BLOCK], conds[EXPR_BLOCK];
    for (int i = b; i < e;) {
        const int n = std::min(EXPR_BLOCK, e - i);
        if (ifc)
            expr_evalblock_mt(ifc, i, n, conds);
        expr_evalblock_mt(exp, i, n, vals);
        if (!f(i, n, static_cast<const double*>(vals), ifc ? static_cast<const double*>(conds) : nullptr))
            return;
        i += n;
    }
}

// Observations per block of the pieces' loops that evaluate and store in
// one go: half a full block, so that the block's records, the rows ahead
// that the evaluation asks for and the program's rows stay in the
// first-level cache until the stores read the records again.
constexpr int row_block = EXPR_BLOCK / 2;

// The same for those loops, by blocks of row_block observations: calls
// f(i, n, run, row, conds) for each block, where run is the block's first
// record when the records lie in their made order (else null), row the
// expression's values as the program leaves them (a non-finite one not yet
// made ".", see finite_or_missing) and conds the `if` condition's values
// (null without `if`).  Whether the records lie in order is found once per
// block, for the evaluation and the stores alike.
template <class F>
void for_rows(const expr_code* exp, const expr_code* ifc, const column& col, int b, int e, F f)
{
    const int expdepth = expr_blockdepth_mt(exp);
    double conds[row_block];
    for (int i = b; i < e;) {
        const int n = std::min(row_block, e - i);
        unsigned char* const run = col.run_start(i, n);
        if (ifc)
            expr_evalblock_mt(ifc, i, n, conds);
        const double* row = expr_evalblock_row_mt(exp, expdepth, i, n, run != nullptr);
        f(i, n, run, row, ifc ? static_cast<const double*>(conds) : nullptr);
        i += n;
    }
}

// A value of a block row as expr_evalnum gives it: a non-finite one is ".".
inline double finite_or_missing(double x) { return std::isfinite(x) ? x : DS_MISSING; }

// A block row's values as expr_evalnum gives them, for the stores of the
// other storage types.
inline void finite_values(const double* row, int n, double* vals)
{
    for (int j = 0; j < n; ++j)
        vals[j] = finite_or_missing(row[j]);
}

// Calls f(cell) with a function from j to the cell of observation i + j of
// a block, built from locals so that the loop the caller writes keeps the
// stride in a register: one stride from `run` when the records lie in their
// made order, else through the index.
template <class F>
void with_cells(const column& col, int i, unsigned char* run, F f)
{
    const std::size_t stride = col.stride;
    if (run) {
        f([run, stride](int j) { return run + std::size_t(j) * stride; });
    } else {
        unsigned char* const base = col.base;
        const std::uint32_t* const idx = col.index + (i - 1);
        f([base, idx, stride](int j) { return base + std::size_t(idx[j]) * stride; });
    }
}

// generate's stores of a block row into a double column; returns the
// number of missing values.
template <bool WithIf, class Cell>
long generate_double_row(Cell cell, int n, const double* row, const double* conds)
{
    long missing = 0;
    for (int j = 0; j < n; ++j) {
        const double x = WithIf && conds[j] == 0 ? DS_MISSING : finite_or_missing(row[j]);
        missing += x >= DS_MISSING;
        std::memcpy(cell(j), &x, 8);
    }
    return missing;
}

// replace of a double column by a block row: a double takes every value as
// it is.  A row value is never a NaN (finite_or_missing), so equality alone
// tells an unchanged cell; that cell gets its own bytes back (a -0 stays
// -0), which spares a branch the processor cannot foresee.
template <bool WithIf, class Cell>
void replace_double_row(Cell cell, int n, const double* row, const double* conds, rep_counts& c)
{
    long changes = 0, tomissing = 0;
    for (int j = 0; j < n; ++j) {
        if (WithIf && conds[j] == 0)
            continue;
        const double x = finite_or_missing(row[j]);
        unsigned char* p = cell(j);
        double old;
        std::memcpy(&old, p, 8);
        const bool changed = !(x == old);
        const double now = changed ? x : old;
        std::memcpy(p, &now, 8);
        changes += changed;
        tomissing += changed & (x >= DS_MISSING);
    }
    c.changes += changes;
    c.tomissing += tomissing;
}

// The values of the expression and of the `if` condition, observation by
// observation in increasing order.  A program whose value for an observation
// depends on that observation alone (expr_blockable: no subscripted read of
// the variable being written) is evaluated a block ahead; the others once per
// observation, when asked, as before.  Values computed ahead are the same:
// such a program reads only cells of its own observation, which the command
// has not yet written when it asks.
class obs_blocks {
public:
    obs_blocks(expr_code& exp, int target)
        : exp_(exp), ifc_(prs_cmd.if_given ? &prs_ifcode() : nullptr), expblock_(expr_blockable(&exp, target)),
          ifblock_(ifc_ && expr_blockable(ifc_, target)),
          threads_(expr_blockable_mt(&exp, target) && (!ifc_ || expr_blockable_mt(ifc_, target)))
    {}
    // Whether the expression and the `if` condition may run on worker threads.
    bool threads() const { return threads_; }
    const expr_code* exp() const { return &exp_; }
    const expr_code* ifc() const { return ifc_; }
    // The `if` test of observation i (true without `if`).
    bool selected(int i)
    {
        if (!ifc_)
            return true;
        if (!ifblock_)
            return expr_evalnum(ifc_, i) != 0;
        fill(i);
        return cond_[i - first_] != 0;
    }
    // The numeric value of the expression for observation i.
    double value(int i)
    {
        if (!expblock_)
            return expr_evalnum(&exp_, i);
        fill(i);
        return val_[i - first_];
    }

    // At the start of a block whose expression and `if` are both evaluated
    // ahead: the block's length, its values and its conditions (null without
    // `if`); 0 elsewhere.
    int whole_block(int i, const double** val, const double** cond)
    {
        if (!expblock_ || (ifc_ && !ifblock_) || (i >= first_ && i < first_ + count_))
            return 0;
        fill(i);
        *val = val_;
        *cond = ifc_ ? cond_ : nullptr;
        return count_;
    }

private:
    void fill(int i)
    {
        if (i >= first_ && i < first_ + count_)
            return;
        first_ = i;
        count_ = prs_cmd.in_last - i + 1 < EXPR_BLOCK ? prs_cmd.in_last - i + 1 : EXPR_BLOCK;
        if (ifblock_)
            expr_evalblock(ifc_, first_, count_, cond_);
        if (expblock_)
            expr_evalblock(&exp_, first_, count_, val_);
    }
    expr_code& exp_;
    expr_code* ifc_;
    bool expblock_, ifblock_, threads_;
    int first_ = 0, count_ = 0;
    double val_[EXPR_BLOCK], cond_[EXPR_BLOCK];
};

// generate's numeric stores over first..last on worker threads; returns the
// number of missing values.
long generate_pieces(const obs_blocks& blocks, int v, int first, int last)
{
    const int t = var_type(v);
    const column col(v);
    std::atomic<long> missing{0};
    double last_value = 0;
    expr_run_pieces(first, last + 1, [&](int b, int e) {
        long m = 0;
        for_rows(blocks.exp(), blocks.ifc(), col, b, e,
                 [&](int i, int n, unsigned char* run, const double* row, const double* conds) {
                     // Evaluated and stored in one loop over the block.
                     if (t == DS_DOUBLE) {  // the common type without the type switch
                         with_cells(col, i, run, [&](auto cell) {
                             m += conds ? generate_double_row<true>(cell, n, row, conds)
                                        : generate_double_row<false>(cell, n, row, conds);
                         });
                     } else {
                         double vals[row_block];
                         finite_values(row, n, vals);
                         m += store_generated(col, t, i, n, vals, conds);
                     }
                     if (i + n == last + 1)
                         last_value = finite_or_missing(row[n - 1]);
                 });
        missing.fetch_add(m, std::memory_order_relaxed);
    });
    expr_state.lastresult = last_value;  // as the one-thread run leaves it
    return missing.load();
}

// replace over first..last on worker threads, as far as no value asks for a
// promotion: adds the counts and returns the first observation not done
// (last + 1 when all are).
int replace_pieces(const obs_blocks& blocks, int v, int first, int last, bool promote, rep_counts& total)
{
    const int t = var_type(v);
    const column col(v);
    int end = last + 1;
    if (promote && var_isinttype(t)) {
        // The first value the type cannot hold promotes the variable there,
        // and the observations after it go in under the new type: that
        // observation is found first, reading only, and the stores stop
        // before it.
        std::atomic<int> unfit{end};
        expr_run_pieces(first, end, [&](int b, int e) {
            if (unfit.load(std::memory_order_relaxed) < b)
                return;
            for_blocks(blocks.exp(), blocks.ifc(), b, e, [&](int i, int n, const double* vals, const double* conds) {
                if (unfit.load(std::memory_order_relaxed) < i)
                    return false;
                unsigned char* const run = col.run_start(i, n);
                for (int j = 0; j < n; ++j) {
                    if (conds && conds[j] == 0)
                        continue;
                    const double x = vals[j];
                    if (x == ds_loadnum(t, col.cell(i, j, run)) || var_fittype(t, x) == t)
                        continue;
                    int seen = unfit.load(std::memory_order_relaxed);
                    while (i + j < seen && !unfit.compare_exchange_weak(seen, i + j, std::memory_order_relaxed)) {}
                    return false;
                }
                return true;
            });
        });
        end = unfit.load();
    }
    std::mutex counts_lock;
    double last_value = 0;
    expr_run_pieces(first, end, [&](int b, int e) {
        rep_counts c;
        for_rows(blocks.exp(), blocks.ifc(), col, b, e,
                 [&](int i, int n, unsigned char* run, const double* row, const double* conds) {
                     if (t == DS_DOUBLE) {
                         // Evaluated, compared and stored in one loop over the block.
                         with_cells(col, i, run, [&](auto cell) {
                             if (conds)
                                 replace_double_row<true>(cell, n, row, conds, c);
                             else
                                 replace_double_row<false>(cell, n, row, conds, c);
                         });
                     } else {
                         double vals[row_block];
                         finite_values(row, n, vals);
                         replace_block(col, t, i, n, vals, conds, c);
                     }
                     if (i + n == end)
                         last_value = finite_or_missing(row[n - 1]);
                 });
        std::lock_guard<std::mutex> g(counts_lock);
        total.add(c);
    });
    if (end > first)
        expr_state.lastresult = last_value;  // as the one-thread run leaves it
    return end;
}

void print_plural_note(long count, const char* what, const char* tail)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%ld value", count);
    out_text(buf);
    err_plural(count);
    out_text(what);
    out_text(tail);
}

}  // namespace

int cmd_generate(int)
{
    ds_obsarea_t& a = ds_obsarea;
    bool typed = false, autostr = false;
    if (first_pass()) {
        tok_pos start;
        tok_getpos(start);
        const std::string w = tok_next(tok_delims_std);
        if (w == "str") {
            const std::string w2 = tok_next(tok_delims_std);
            if (w2 != "=") {
                autostr = true;
                tok_setpos(start);
                tok_next(tok_delims_std);  // skip "str"
            } else {
                tok_setpos(start);
            }
        } else {
            typed = !w.empty() && var_typecode(w.c_str()) != 0;
            tok_setpos(start);
        }
    }
    int rc = prs_standard(generate_syntax);
    if (rc)
        return rc;
    if (prs_cmd.vl_count == 0)
        return err_msg(RC_TOOFEWVARS);
    if (prs_cmd.vl_count > 1)
        return err_msg(RC_TOOMANYVARS);
    const int v = prs_vl_var(0);
    expr_code& e = prs_expcode();
    const bool strexp = e.kind == 1;
    if (first_pass() && (autostr || (!typed && !ds_isstrtype(var_type(v)) && strexp && interp_state.version >= 800))) {
        autostr = true;
        // The variable the parser added in a numeric type is taken away and
        // added anew as str1: the two never need room side by side, so the
        // string reaches the last byte of the widest record.
        assert(v == a.nvar);
        char name[33];
        std::memcpy(name, var_name(v), sizeof name);
        --a.nvar;
        rc = var_add(name, 1);
        if (rc)
            return rc;
        for (int i = 1; i <= a.nobs; ++i)
            ds_putstrz(v, i, "");
    }
    if (first_pass())
        genrep.gen_autostr = autostr;
    else
        autostr = genrep.gen_autostr;
    if (ds_isstrtype(var_type(v)) != strexp)
        return err_msg(RC_TYPEMISMATCH);
    var_changed(v);

    const bool isstr = ds_isstrtype(var_type(v));
    auto store_missing = [&](int i) {
        if (isstr)
            ds_putstrz(v, i, "");
        else
            ds_putnum(v, i, DS_MISSING);
    };
    if (prs_cmd.by_state == 0) {
        genrep.gen_missing = 0;
        for (int i = 1; i < prs_cmd.in_first; ++i) {
            store_missing(i);
            ++genrep.gen_missing;
        }
        for (int i = prs_cmd.in_last + 1; i <= a.nobs; ++i) {
            store_missing(i);
            ++genrep.gen_missing;
        }
    } else if (prs_cmd.by_state == 1) {
        genrep.gen_missing = 0;
    }

    char buf[EXPR_STRBUF + 8];
    obs_blocks blocks(e, v);
    int i = prs_cmd.in_first;
    if (!isstr && blocks.threads() && plain_numtype(var_type(v)) && expr_worth_pieces(i, prs_cmd.in_last)) {
        // Every observation's value is its own: pieces on worker threads.
        genrep.gen_missing += generate_pieces(blocks, v, i, prs_cmd.in_last);
        i = prs_cmd.in_last + 1;
    }
    for (; i <= prs_cmd.in_last; ++i) {
        const double *vals, *conds;
        if (const int n = isstr ? 0 : blocks.whole_block(i, &vals, &conds)) {
            // A block evaluated ahead: stored in one loop.
            poll_n(n);
            genrep.gen_missing += store_generated(column(v), var_type(v), i, n, vals, conds);
            i += n - 1;
            continue;
        }
        (void)brk_poll();
        if (!blocks.selected(i)) {
            store_missing(i);
            ++genrep.gen_missing;
            continue;
        }
        if (isstr) {
            expr_evalstr(&e, i, buf);
            const int len = static_cast<int>(std::strlen(buf));
            if (len == 0)
                ++genrep.gen_missing;
            if (autostr && len > var_type(v)) {
                rc = var_retype(v, len > DS_STRUSER ? DS_STRUSER : len, a.nobs);
                if (rc)
                    return rc;
            }
            ds_putstrz(v, i, buf);
        } else {
            const double x = blocks.value(i);
            if (x >= DS_MISSING)
                ++genrep.gen_missing;
            ds_putnum(v, i, x);
        }
    }
    if (break_rc)
        return break_rc;
    a.nvar_committed = a.nvar;
    if (out_quiet < OUT_QUIETLY && last_pass() && genrep.gen_missing != 0) {
        err_missgen(genrep.gen_missing, true);
    }
    return 0;
}

int cmd_replace(int)
{
    ds_obsarea_t& a = ds_obsarea;
    int rc = prs_standard(replace_syntax);
    if (rc)
        return rc;
    if (prs_cmd.by_state != 0)
        prs_opt_unmark();
    bool promote = prs_opt_onoff("promote", 1, interp_state.version >= 320 ? 1 : 0) != 0;
    rc = prs_opt_check();
    if (rc)
        return rc;
    if (prs_cmd.vl_count != 1)
        return err_msg(RC_TOOMANYVARS);
    const int v = prs_vl_var(0);
    expr_code& e = prs_expcode();
    if (ds_isstrtype(var_type(v)) != (e.kind == 1))
        return err_msg(RC_TYPEMISMATCH);

    if (first_pass()) {
        genrep.rep_changes = genrep.rep_tomissing = 0;
        genrep.rep_truncated = genrep.rep_typemissing = 0;
        genrep.rep_oldtype = var_type(v);
        genrep.rep_promotefail = false;
    }

    char buf[EXPR_STRBUF + 8];
    char cell[DS_STRMAX + 1];
    long changes_here = 0;
    obs_blocks blocks(e, v);
    auto add_counts = [&](const rep_counts& c) {
        genrep.rep_changes += c.changes;
        genrep.rep_tomissing += c.tomissing;
        genrep.rep_truncated += c.truncated;
        genrep.rep_typemissing += c.typemissing;
        changes_here += c.changes;
    };
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (blocks.threads() && plain_numtype(var_type(v)) && expr_worth_pieces(i, prs_cmd.in_last)) {
            // Every observation's value is its own: pieces on worker threads,
            // up to the observation (if any) whose value promotes the
            // variable; that one goes through the loop below.
            rep_counts c;
            i = replace_pieces(blocks, v, i, prs_cmd.in_last, promote, c);
            add_counts(c);
            if (i > prs_cmd.in_last)
                break;
        }
        const double *vals, *conds;
        if (var_type(v) == DS_DOUBLE) {
            if (const int n = blocks.whole_block(i, &vals, &conds)) {
                // A double variable and a block evaluated ahead: compared
                // and stored in one loop; a double takes every value as it is.
                poll_n(n);
                rep_counts c;
                replace_block(column(v), DS_DOUBLE, i, n, vals, conds, c);
                add_counts(c);
                i += n - 1;
                continue;
            }
        }
        (void)brk_poll();
        if (!blocks.selected(i))
            continue;
        const int t = var_type(v);
        if (ds_isstrtype(t)) {
            expr_evalstr(&e, i, buf);
            ds_getstr(v, i, cell);
            if (std::strcmp(buf, cell) == 0)
                continue;
            const int len = static_cast<int>(std::strlen(buf));
            if (promote && len > t) {
                int w = len;
                if (w > DS_STRUSER) {
                    w = DS_STRUSER;
                    promote = false;
                }
                if (promote_retype(v, w, a.nobs) != 0) {
                    genrep.rep_promotefail = true;
                    promote = false;
                }
            }
            ds_putstrz(v, i, buf);
            ds_getstr(v, i, cell);
            if (std::strcmp(buf, cell) != 0)
                ++genrep.rep_truncated;
            ++genrep.rep_changes;
            ++changes_here;
            continue;
        }
        const double x = blocks.value(i);
        const double old = ds_getnum(v, i);
        if (t == DS_DOUBLE) {
            if (x == old || (x != x && old != old))
                continue;
            ds_putnum(v, i, x);
            ++genrep.rep_changes;
            ++changes_here;
            if (x >= DS_MISSING)
                ++genrep.rep_tomissing;
            continue;
        }
        if (t == DS_FLOAT) {
            ds_putnum(v, i, x);
            const double now = ds_getnum(v, i);
            if (now != old) {
                ++genrep.rep_changes;
                ++changes_here;
                if (now >= DS_MISSING)
                    ++genrep.rep_tomissing;
            }
            continue;
        }
        // byte, int, long
        if (x == old)
            continue;
        ds_putnum(v, i, x);
        if (promote) {
            const int want = var_fittype(t, x);
            if (want != t) {
                if (promote_retype(v, want, a.nobs) != 0) {
                    genrep.rep_promotefail = true;
                    promote = false;
                } else {
                    ds_putnum(v, i, x);
                }
            }
        }
        if (x >= DS_MISSING)
            ++genrep.rep_tomissing;
        ++genrep.rep_changes;
        ++changes_here;
        if (var_isinttype(var_type(v))) {
            const double back = ds_getnum(v, i);
            if (back != x) {
                if (back >= DS_MISSING) {
                    ++genrep.rep_typemissing;
                    ++genrep.rep_tomissing;
                } else {
                    ++genrep.rep_truncated;
                }
            }
        }
    }
    if (changes_here > 0) {
        var_changed(v);
        ds_sortlist_dropvars();
    }
    if (out_quiet < OUT_QUIETLY && last_pass()) {
        out_classguard text_class(OUT_TEXT);
        const int newtype = var_type(v);
        if (newtype != genrep.rep_oldtype) {
            const std::string oldname = var_typename(genrep.rep_oldtype);
            const std::string newname = var_typename(newtype);
            out_textin(OUT_RESULT, var_name(v));
            out_textin(OUT_TEXT, " was ");
            out_textin(OUT_RESULT, oldname);
            out_textin(OUT_TEXT, " now ");
            out_textin(OUT_RESULT, newname);
            out_nlin(OUT_TEXT);
        }
        char line[96];
        std::snprintf(line, sizeof line, "(%ld real change", genrep.rep_changes);
        out_text(line);
        err_plural(genrep.rep_changes);
        out_text("made");
        if (genrep.rep_tomissing) {
            std::snprintf(line, sizeof line, ", %ld to missing", genrep.rep_tomissing);
            out_text(line);
        }
        out_text(")\n");
        if (genrep.rep_truncated)
            print_plural_note(genrep.rep_truncated, "truncated", " due to storage type)\n");
        if (genrep.rep_typemissing)
            print_plural_note(genrep.rep_typemissing, "changed to missing", " due to storage type)\n");
    }
    if (genrep.rep_promotefail)
        return err_msg(903);
    return break_rc;
}
