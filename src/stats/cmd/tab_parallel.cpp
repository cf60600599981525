// The counting pass of the one- and two-way tables on worker threads.
//
// The in range is cut into pieces; each piece finds the distinct values of
// its own observations in the order it meets them and counts (or sums the
// weights of) its cells by those local indices, touching nothing but its
// own record.  The calling thread then takes the pieces in observation
// order: each piece's values go through tab_values::index at the
// observation where the piece first met them, which gives the discovery
// order, the first observations and the limit on values of the pass on one
// thread; the cells are then added under the global indices.
//
// Sums: counts, and weights that are all whole numbers with a total of at
// most 2^53, are exact in doubles in any order, so the tables are those of
// the one-thread pass bit for bit.  When a weight is not a whole number the
// order of the additions would matter; the pass then runs again on one
// thread in observation order (as it does when a piece meets a weight that
// fails or more values than the limit allows, so that the failure and its
// message are those of the one-thread pass).
//
// An `if` condition that compares two variables or a variable and a
// constant (zanto/expr/column_condition.h) is read from the records the pass
// counts: inline in the counting loop itself, as each record is counted,
// where the one rule of expr_column_inline says so (a variable against a
// constant), else marked a block at a time just before the block is
// counted, the records then in the cache; another that may run by blocks on
// worker threads is evaluated by blocks in the pieces; one that runs by
// blocks only on the calling thread is read as the marks the command's
// scope evaluated ahead over the whole range; a condition that must run one
// observation at a time keeps the one-thread pass.  A weight
// that is one numeric variable is read straight from its column, any other
// weight expression by blocks.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tab_cmd.h"
#include "zanto/expr/column_condition.h"
#include "zanto/expr/expr.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/workers.h"
#include "zanto/lang/parse.h"

namespace {

// The values one piece met in one variable, by local index.
class local_values {
public:
    local_values(int type, int limit) : limit_(limit)
    {
        if (type == DS_BYTE || type == DS_INT) {
            const int lo = type == DS_BYTE ? DS_BYTE_MIN : DS_INT_MIN;
            const int hi = type == DS_BYTE ? DS_BYTE_MAX : DS_INT_MAX;
            open(lo, hi - lo + 1);
            rawlo_ = lo;
            rawslots_ = std::uint32_t(hi - lo + 1);
        } else {
            waiting_ = true;
        }
    }

    // The local index of x, met first in observation obs; -1 when a new
    // value would reach the limit.  An observation outside the sample (on
    // clear) looks its value up without adding it: unmet, unmet (-2).
    // Inlined into every counting loop: the whole numbers of the window are
    // looked up here, the rest out of line.
    static constexpr int unmet = -2;
    [[gnu::always_inline]] int index(double x, int obs, bool on = true)
    {
        if (x >= lo_ && x <= hi_) {
            const auto s = static_cast<std::size_t>(x - lo_);
            if (lo_ + double(s) == x) {
                int& k = slot_[s];
                if (k < 0)
                    return on ? k = add(x, obs) : unmet;
                return k;
            }
        }
        return index_other(x, obs, on);
    }

    // The same for a byte or int variable by its stored number raw.
    [[gnu::always_inline]] int index_raw(std::int32_t raw, double x, int obs, bool on = true)
    {
        const auto s = static_cast<std::uint32_t>(raw) - static_cast<std::uint32_t>(rawlo_);
        if (s < rawslots_) {
            int& k = slot_[s];
            if (k < 0)
                return on ? k = add(x, obs) : unmet;
            return k;
        }
        return index(x, obs, on);
    }

    int count() const { return int(first_.size()); }
    int first(int k) const { return first_[std::size_t(k)]; }
    double value(int k) const { return num_[std::size_t(k)]; }

private:
    static constexpr int window = 65536;
    int limit_;
    double lo_ = 1, hi_ = 0;
    std::int32_t rawlo_ = 0;  // the slots by stored number (byte, int)
    std::uint32_t rawslots_ = 0;
    bool waiting_ = false;
    std::vector<int> slot_;
    std::vector<double> num_;
    std::vector<int> first_;
    std::unordered_map<std::uint64_t, int> other_;
    int hint_ = 0;

    // index for a value outside the window: the window opened at the first
    // whole number, else the values by their bits.
    [[gnu::noinline]] int index_other(double x, int obs, bool on)
    {
        if (waiting_ && std::floor(x) == x && std::fabs(x) <= 1073741824.0) {
            waiting_ = false;
            open(x - window / 2, window);
            return index(x, obs, on);
        }
        if (hint_ < count() && num_[std::size_t(hint_)] == x)
            return hint_;
        const std::uint64_t key = std::bit_cast<std::uint64_t>(x == 0 ? 0.0 : x);
        auto it = other_.find(key);
        if (it != other_.end())
            return hint_ = it->second;
        if (!on)
            return unmet;
        const int k = add(x, obs);
        if (k >= 0)
            other_.emplace(key, k);
        return hint_ = k;
    }
    void open(double lo, int slots)
    {
        lo_ = lo;
        hi_ = lo + (slots - 1);
        slot_.assign(std::size_t(slots), -1);
    }
    int add(double x, int obs)
    {
        if (count() >= limit_)
            return -1;
        num_.push_back(x);
        first_.push_back(obs);
        return count() - 1;
    }
};

// What one piece leaves for the calling thread.
struct piece {
    std::vector<local_values> vals;
    std::vector<double> sum;      // weight of each local cell
    std::vector<std::int64_t> n;  // observations of each local cell
    double total = 0;             // sum of the weights
    bool whole = true;            // every weight a whole number
    bool redo = false;            // the one-thread pass must decide
};

// What every piece reads: the variables' columns, the weights' column or
// program, the `if` marks, the subpopulation.
struct pass {
    int first = 0, nv = 0;
    int types[2] = {0, 0};
    std::size_t offs[2] = {0, 0};
    int limits[2] = {0, 0};
    std::size_t stride = 1;
    bool allow_missing = false, fweight = false;
    const expr_code* wexp = nullptr;
    int wtype = 0;  // the weight's storage type when read from its column, else 0
    std::size_t woff = 0;
    const unsigned char* marks = nullptr;    // the `if` marks of first.., or null
    const expr_code* cond = nullptr;         // else the `if` condition the pieces evaluate, or null
    const expr_column_test* test = nullptr;  // that condition read from the records, or null
    expr_column_range range;                 // a variable against a constant: read in the loop
    int rtype = 0;                           // its storage type (0: not that form)
    std::size_t roff = 0;
    int sptype = 0;  // 0: no subpopulation
    std::size_t spoff = 0;
    std::size_t rec_stride = 0;
};

// The stored whole number of a byte or int cell.
template <int T>
std::int32_t rawcell(const unsigned char* p)
{
    if constexpr (T == DS_BYTE) {
        return std::int8_t(*p);
    } else {
        std::int16_t t;
        std::memcpy(&t, p, sizeof t);
        return t;
    }
}

// How a piece reads the weights: none, by blocks of the weight expression,
// from a column of whole numbers (byte, int, long: summed as integers, the
// test for a fraction needless), from a float or double column.
enum { no_weights, block_weights, whole_column, number_column };

// Counts observations first + b .. first + e - 1 into p: T0 the storage
// type of the first variable, NV the variables, WK how the weights are read,
// M how the `if` condition is taken: none (0), by marks (1), or a variable
// against a constant read from each record as it is counted (2).
template <int T0, int NV, int WK, int M>
void count_piece(const pass& ps, piece& p, std::size_t b, std::size_t e)
{
    constexpr bool W = WK != no_weights;
    for (int v = 0; v < NV; ++v)
        p.vals.emplace_back(ps.types[v], ps.limits[v]);
    p.sum.assign((std::size_t(ps.limits[0]) + 1) * ps.stride, 0.0);
    if (W)
        p.n.assign(p.sum.size(), 0);
    // Whole weights of a column: their sums as integers (exact; turned into
    // the doubles of sum at the end).
    std::vector<std::int64_t> isum;
    std::int64_t itotal = 0;
    if (WK == whole_column)
        isum.assign(p.sum.size(), 0);
    local_values& v0 = p.vals[0];
    local_values& v1 = p.vals[NV - 1];
    // The pass's words and the piece's sums in locals: a store to a cell
    // might alias them, and each would then be read again at every record.
    // The sums go back to the piece at the end; a piece left to the
    // one-thread pass is thrown away whole.
    const expr_column_range range = ps.range;
    const int rtype = ps.rtype;
    const std::size_t roff = ps.roff;
    const std::size_t off0 = ps.offs[0], off1 = ps.offs[1], woff = ps.woff, spoff = ps.spoff, stride = ps.stride;
    const int type1 = ps.types[1], wtype = ps.wtype, sptype = ps.sptype;
    const bool allow_missing = ps.allow_missing, fweight = ps.fweight;
    double* const cell_sum = p.sum.data();
    std::int64_t* const cell_n = p.n.data();
    std::int64_t* const cell_isum = isum.data();
    double total = 0;
    bool whole = true;
    double w[EXPR_BLOCK];
    for (std::size_t at = b; at < e;) {
        const int i0 = ps.first + int(at);
        const int len = int(std::min<std::size_t>(EXPR_BLOCK, e - at));
        if (WK == block_weights)
            expr_evalblock_mt(ps.wexp, i0, len, w);
        const unsigned char* mark = M == 1 ? ps.marks + at : nullptr;
        unsigned char own[EXPR_BLOCK];
        if (M == 1 && ps.test) {
            // The comparison read from this block's records, which the loop
            // below then finds in the cache.
            expr_column_marks(*ps.test, i0, len, own);
            mark = own;
        } else if (M == 1 && ps.cond) {
            // The condition of this block, evaluated here while its records
            // are read anyway (a value other than 0, "." included, passes).
            double cv[EXPR_BLOCK];
            expr_evalblock_mt(ps.cond, i0, len, cv);
            for (int j = 0; j < len; ++j)
                own[j] = cv[j] != 0;
            mark = own;
        }
        // One record counted: false when the piece must leave the decision
        // to the one-thread pass.  Inlined into the loops below, so that the
        // sums and the pass's words stay in registers.
        auto count = [&](int j, const unsigned char* rec) __attribute__((always_inline))->bool
        {
            // In the sample: an observation outside it is looked at all the
            // same (a branch on a mark is taken at random) but adds nothing
            // and meets no value.
            bool on = true;
            if constexpr (M == 1)
                on = mark[j] != 0;
            else if constexpr (M == 2)
                on = range.passes(expr_cell(rtype, rec + roff));
            const int i = i0 + j;
            const double x0 = ds_loadnum(T0, rec + off0);
            double x1 = 0;
            bool missing = ds_ismissing(x0);
            if (NV == 2) {
                x1 = ds_loadnum(type1, rec + off1);
                missing = missing || ds_ismissing(x1);
            }
            if (missing && !allow_missing)
                return true;
            double wi = 1;
            if (W) {
                if (WK == block_weights) {
                    wi = w[j];
                } else {
                    wi = ds_loadnum(wtype, rec + woff);
                    // As the evaluator gives the variable: a value that is
                    // not finite is missing.
                    if (WK == number_column && !std::isfinite(wi))
                        wi = DS_MISSING;
                }
                if (ds_ismissing(wi) || wi == 0)
                    return true;
                if (on && (wi < 0 || (WK != whole_column && fweight && wi != std::floor(wi)))) {
                    p.redo = true;
                    return false;
                }
            }
            int k0;
            if constexpr (T0 == DS_BYTE || T0 == DS_INT)
                k0 = v0.index_raw(rawcell<T0>(rec + off0), x0, i, on);
            else
                k0 = v0.index(x0, i, on);
            const int k1 = NV == 2 ? v1.index(x1, i, on) : 0;
            if (k0 < 0 || k1 < 0) {
                if (!on)
                    return true;
                p.redo = true;
                return false;
            }
            if (sptype && ds_loadnum(sptype, rec + spoff) == 0)
                return true;
            const std::size_t c = std::size_t(k0) * stride + std::size_t(k1);
            if (WK == whole_column) {
                const auto wn = static_cast<std::int64_t>(wi) * on;
                cell_isum[c] += wn;
                itotal += wn;
                cell_n[c] += on;
            } else {
                // A finite weight times 0 adds an exact 0.
                wi *= double(on);
                cell_sum[c] += wi;
                if (W) {
                    cell_n[c] += on;
                    total += wi;
                    // Frequency weights were found whole above.
                    if (!fweight)
                        whole = whole && wi == std::floor(wi);
                }
            }
            return true;
        };
        // The loop kit over the block's records, with its prefetch.
        if (!expr_each_record(i0, len, count))
            return;
        at += std::size_t(len);
    }
    if (WK == whole_column) {
        for (std::size_t c = 0; c < isum.size(); ++c)
            p.sum[c] = static_cast<double>(isum[c]);
        total = static_cast<double>(itotal);
    }
    p.total = total;
    p.whole = whole;
}

template <int T0, int NV, int M>
void count_piece(const pass& ps, int wk, piece& p, std::size_t b, std::size_t e)
{
    switch (wk) {
    case no_weights: return count_piece<T0, NV, no_weights, M>(ps, p, b, e);
    case block_weights: return count_piece<T0, NV, block_weights, M>(ps, p, b, e);
    case whole_column: return count_piece<T0, NV, whole_column, M>(ps, p, b, e);
    default: return count_piece<T0, NV, number_column, M>(ps, p, b, e);
    }
}

template <int T0>
void count_piece(const pass& ps, int wk, piece& p, std::size_t b, std::size_t e)
{
    if (ps.rtype)
        ps.nv == 1 ? count_piece<T0, 1, 2>(ps, wk, p, b, e) : count_piece<T0, 2, 2>(ps, wk, p, b, e);
    else if (ps.marks || ps.cond || ps.test)
        ps.nv == 1 ? count_piece<T0, 1, 1>(ps, wk, p, b, e) : count_piece<T0, 2, 1>(ps, wk, p, b, e);
    else
        ps.nv == 1 ? count_piece<T0, 1, 0>(ps, wk, p, b, e) : count_piece<T0, 2, 0>(ps, wk, p, b, e);
}

// Whether the pieces met more distinct values of variable v than limit.
bool too_many_values(const std::vector<piece>& pieces, int v, int limit)
{
    std::size_t met = 0;
    for (const piece& p : pieces)
        met += std::size_t(p.vals[std::size_t(v)].count());
    if (met <= std::size_t(limit))
        return false;
    std::unordered_set<std::uint64_t> all;
    for (const piece& p : pieces) {
        const local_values& lv = p.vals[std::size_t(v)];
        for (int k = 0; k < lv.count(); ++k) {
            const double x = lv.value(k);
            all.insert(std::bit_cast<std::uint64_t>(x == 0 ? 0.0 : x));
            if (all.size() > std::size_t(limit))
                return true;
        }
    }
    return false;
}

constexpr double exact_limit = 9007199254740992.0;  // 2^53
constexpr std::size_t cell_limit = std::size_t(1) << 20;

}  // namespace

tab_paralleltrace tab_lastpieces;

int tab_tally_pieces(bool allow_missing, int subpop, tab_values* const* vals, int nv,
                     const std::function<void(const int*, double, long long)>& add, bool& done)
{
    done = false;
    tab_lastpieces = tab_paralleltrace{};
    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    const std::size_t grain = std::size_t(std::max(expr_threadgrain, 1));
    if (prs_cmd.vl_count != nv || nv < 1 || nv > 2 || break_rc != 0 ||
        std::int64_t(last) - first + 1 < 2 * std::int64_t(grain))
        return 0;
    for (int v = 0; v < nv; ++v)
        if (vals[v]->is_string() || vals[v]->count() != 0)
            return 0;
    if (subpop && ds_isstrtype(var_type(subpop)))
        return 0;
    const bool weighted = prs_cmd.exp_given != 0;
    const expr_code* wexp = weighted ? &prs_expcode() : nullptr;
    int wvar = 0;
    if (weighted && wexp->lastcode == 1 && wexp->code[0] == EXPR_OP_NUMVAR && ds_isnumtype(var_type(wexp->code[1])))
        wvar = wexp->code[1];
    if (weighted && wvar == 0 && !expr_blockable_mt(wexp, 0))
        return 0;
    const bool fweight = weighted && prs_cmd.wgt_typeeff == prs_fweight;
    const std::size_t stride = nv == 2 ? std::size_t(vals[1]->limit()) + 1 : 1;
    if ((std::size_t(vals[0]->limit()) + 1) * stride > cell_limit)
        return 0;

    pass ps;
    ps.first = first;
    ps.nv = nv;
    ps.stride = stride;
    ps.allow_missing = allow_missing;
    ps.fweight = fweight;
    ps.wexp = wexp;
    if (wvar) {
        ps.wtype = var_type(wvar);
        ps.woff = std::size_t(std::uint32_t(ds_vartab.mapi[wvar - 1]));
    }
    for (int v = 0; v < nv; ++v) {
        const int var = vals[v]->var();
        ps.types[v] = var_type(var);
        ps.offs[v] = std::size_t(std::uint32_t(ds_vartab.mapi[var - 1]));
        ps.limits[v] = vals[v]->limit();
    }
    if (subpop) {
        ps.sptype = var_type(subpop);
        ps.spoff = std::size_t(std::uint32_t(ds_vartab.mapi[subpop - 1]));
    }
    ps.rec_stride = std::size_t(std::uint32_t(ds_obsarea.stride));

    // The command's `if` scope (without one, the pass's own) says how the
    // condition runs: one that may run by blocks on worker threads is
    // evaluated by the pieces, a block at a time; else the scope's marks of
    // the whole range (by blocks on the calling thread) are read.  Either
    // gives the values of the one-observation loop, the condition's value
    // for an observation depending on nothing the pass changes.
    std::optional<prs_ifahead> own;
    if (prs_cmd.if_given) {
        prs_ifahead* ahead = prs_ifahead::current();
        if (!ahead)
            ahead = &own.emplace();
        if (const expr_column_test* test = ahead->reads_columns()) {
            // The scope answers the condition over the range, and it is a
            // comparison of variables and constants: read from the records.
            ps.test = test;
            // Inline in the counting loop or marked a block at a time:
            // the one rule, with the variables the loop reads.
            expr_column_range r;
            expr_column_reading how;
            how.variables = nv + (wvar != 0) + (subpop != 0);
            how.first_variable = vals[0]->var();
            how.stride = ps.rec_stride;
            if (expr_column_range_of(*test, &r)) {
                how.tested = r.var;
                if (expr_column_inline(how)) {
                    ps.range = r;
                    ps.rtype = var_type(r.var);
                    ps.roff = std::size_t(std::uint32_t(ds_vartab.mapi[r.var - 1]));
                }
            }
        } else if (ahead->runs_on_workers()) {
            ps.cond = &prs_ifcode();
        } else {
            ps.marks = ahead->marks(first, last);
            // A Break while they were evaluated is the one-thread pass's to report.
            if (!ps.marks || break_rc != 0)
                return 0;
        }
    }
    tab_lastpieces.ifblocks = ps.cond != nullptr;
    tab_lastpieces.ifcolumns = ps.test != nullptr;
    tab_lastpieces.ifinline = ps.rtype != 0;
    expr_column_inline_runs += ps.rtype != 0;
    tab_lastpieces.ifmarks = ps.marks != nullptr;
    tab_lastpieces.weightcolumn = wvar;

    // Pieces of at least the grain, a few for each thread.
    const std::size_t nobs = std::size_t(last - first + 1);
    const std::size_t size = std::max(grain, (nobs + 4 * plat_workers() - 1) / (4 * plat_workers()));
    std::vector<piece> pieces((nobs + size - 1) / size);
    const int wk = !weighted                                                          ? no_weights
                   : ps.wtype == 0                                                    ? block_weights
                   : ps.wtype == DS_BYTE || ps.wtype == DS_INT || ps.wtype == DS_LONG ? whole_column
                                                                                      : number_column;
    auto run = [&](std::size_t b, std::size_t e) {
        piece& p = pieces[b / size];
        switch (ps.types[0]) {
        case DS_BYTE: return count_piece<DS_BYTE>(ps, wk, p, b, e);
        case DS_INT: return count_piece<DS_INT>(ps, wk, p, b, e);
        case DS_LONG: return count_piece<DS_LONG>(ps, wk, p, b, e);
        case DS_FLOAT: return count_piece<DS_FLOAT>(ps, wk, p, b, e);
        default: return count_piece<DS_DOUBLE>(ps, wk, p, b, e);
        }
    };
    const bool all = plat_parallel(nobs, size, run, [&] {
        brk_pollcount += int(std::min<std::size_t>(size, INT_MAX / 2)) - 1;
        return brk_poll() != 0;
    });
    if (!all) {
        done = true;
        tab_lastpieces.decided = true;
        return break_rc ? break_rc : 1;
    }
    double total = 0;
    bool whole = true;
    for (const piece& p : pieces) {
        if (p.redo)
            return 0;
        total += p.total;
        whole = whole && p.whole;
    }
    if (weighted && !(whole && total <= exact_limit))
        return 0;
    // More values in all than the limit allows: the one-thread pass stops at
    // the observation that meets the first value too many, with the cells of
    // the observations before it added.
    for (int v = 0; v < nv; ++v)
        if (too_many_values(pieces, v, vals[v]->limit()))
            return 0;

    // The values in the order the one-thread pass meets them, then the cells.
    done = true;
    tab_lastpieces.decided = true;
    std::vector<int> global[2];
    for (const piece& p : pieces) {
        for (int v = 0; v < nv; ++v) {
            const local_values& lv = p.vals[std::size_t(v)];
            global[v].resize(std::size_t(lv.count()));
            for (int k = 0; k < lv.count(); ++k) {
                const int g = tab_valueindex(*vals[v], lv.first(k));
                if (g < 0)
                    return -g;
                global[v][std::size_t(k)] = g;
            }
        }
        for (int k0 = 0; k0 < p.vals[0].count(); ++k0) {
            const int k1n = nv == 2 ? p.vals[1].count() : 1;
            for (int k1 = 0; k1 < k1n; ++k1) {
                const std::size_t c = std::size_t(k0) * stride + std::size_t(k1);
                const long long cnt = weighted ? p.n[c] : static_cast<long long>(p.sum[c]);
                if (cnt == 0)
                    continue;
                const int k[2] = {global[0][std::size_t(k0)], nv == 2 ? global[1][std::size_t(k1)] : 0};
                add(k, p.sum[c], cnt);
            }
        }
    }
    return 0;
}
