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
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "tab_cmd.h"
#include "zanto/expr/expr.h"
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
    // value would reach the limit.
    int index(double x, int obs)
    {
        if (x >= lo_ && x <= hi_) {
            const auto s = static_cast<std::size_t>(x - lo_);
            if (lo_ + double(s) == x) {
                int& k = slot_[s];
                if (k < 0)
                    k = add(x, obs);
                return k;
            }
        }
        if (waiting_ && std::floor(x) == x && std::fabs(x) <= 1073741824.0) {
            waiting_ = false;
            open(x - window / 2, window);
            return index(x, obs);
        }
        if (hint_ < count() && num_[std::size_t(hint_)] == x)
            return hint_;
        const std::uint64_t key = std::bit_cast<std::uint64_t>(x == 0 ? 0.0 : x);
        auto it = other_.find(key);
        if (it != other_.end())
            return hint_ = it->second;
        const int k = add(x, obs);
        if (k >= 0)
            other_.emplace(key, k);
        return hint_ = k;
    }

    // The same for a byte or int variable by its stored number raw.
    int index_raw(std::int32_t raw, double x, int obs)
    {
        const auto s = static_cast<std::uint32_t>(raw) - static_cast<std::uint32_t>(rawlo_);
        if (s < rawslots_) {
            int& k = slot_[s];
            if (k < 0)
                k = add(x, obs);
            return k;
        }
        return index(x, obs);
    }

    int count() const { return int(first_.size()); }
    int first(int k) const { return first_[std::size_t(k)]; }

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

// What every piece reads: the variables' columns, the weights' program,
// the subpopulation.
struct pass {
    int first = 0, nv = 0;
    int types[2] = {0, 0};
    std::size_t offs[2] = {0, 0};
    int limits[2] = {0, 0};
    std::size_t stride = 1;
    bool allow_missing = false, fweight = false;
    const expr_code* wexp = nullptr;
    int sptype = 0;  // 0: no subpopulation
    std::size_t spoff = 0;
    const unsigned char* base = nullptr;
    std::size_t lrecl = 0;
    const std::uint32_t* index = nullptr;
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

// Counts observations first + b .. first + e - 1 into p: T0 the storage
// type of the first variable, NV the variables, W with weights.
template <int T0, int NV, bool W>
void count_piece(const pass& ps, piece& p, std::size_t b, std::size_t e)
{
    for (int v = 0; v < NV; ++v)
        p.vals.emplace_back(ps.types[v], ps.limits[v]);
    p.sum.assign((std::size_t(ps.limits[0]) + 1) * ps.stride, 0.0);
    if (W)
        p.n.assign(p.sum.size(), 0);
    local_values& v0 = p.vals[0];
    double w[EXPR_BLOCK];
    for (std::size_t at = b; at < e;) {
        const int i0 = ps.first + int(at);
        const int len = int(std::min<std::size_t>(EXPR_BLOCK, e - at));
        if (W)
            expr_evalblock_mt(ps.wexp, i0, len, w);
        const bool in_order = ds_records_in_order(i0, len);
        const unsigned char* rec = ps.base + std::size_t(ps.index[i0 - 1]) * ps.lrecl;
        for (int j = 0; j < len; ++j) {
            if (!in_order)
                rec = ps.base + std::size_t(ps.index[i0 - 1 + j]) * ps.lrecl;
            else if (j > 0)
                rec += ps.lrecl;
            const int i = i0 + j;
            const double x0 = ds_loadnum(T0, rec + ps.offs[0]);
            double x1 = 0;
            bool missing = ds_ismissing(x0);
            if (NV == 2) {
                x1 = ds_loadnum(ps.types[1], rec + ps.offs[1]);
                missing = missing || ds_ismissing(x1);
            }
            if (missing && !ps.allow_missing)
                continue;
            double wi = 1;
            if (W) {
                wi = w[j];
                if (ds_ismissing(wi) || wi == 0)
                    continue;
                if (wi < 0 || (ps.fweight && wi != std::floor(wi))) {
                    p.redo = true;
                    return;
                }
            }
            int k0;
            if constexpr (T0 == DS_BYTE || T0 == DS_INT)
                k0 = v0.index_raw(rawcell<T0>(rec + ps.offs[0]), x0, i);
            else
                k0 = v0.index(x0, i);
            const int k1 = NV == 2 ? p.vals[1].index(x1, i) : 0;
            if (k0 < 0 || k1 < 0) {
                p.redo = true;
                return;
            }
            if (ps.sptype && ds_loadnum(ps.sptype, rec + ps.spoff) == 0)
                continue;
            const std::size_t c = std::size_t(k0) * ps.stride + std::size_t(k1);
            p.sum[c] += wi;
            if (W) {
                ++p.n[c];
                p.total += wi;
                // Frequency weights were found whole above.
                if (!ps.fweight)
                    p.whole = p.whole && wi == std::floor(wi);
            }
        }
        at += std::size_t(len);
    }
}

template <int T0>
void count_piece(const pass& ps, bool weighted, piece& p, std::size_t b, std::size_t e)
{
    if (ps.nv == 1)
        weighted ? count_piece<T0, 1, true>(ps, p, b, e) : count_piece<T0, 1, false>(ps, p, b, e);
    else
        weighted ? count_piece<T0, 2, true>(ps, p, b, e) : count_piece<T0, 2, false>(ps, p, b, e);
}

constexpr double exact_limit = 9007199254740992.0;  // 2^53
constexpr std::size_t cell_limit = std::size_t(1) << 20;

}  // namespace

int tab_tally_pieces(bool allow_missing, int subpop, tab_values* const* vals, int nv,
                     const std::function<void(const int*, double, long long)>& add, bool& done)
{
    done = false;
    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    const std::size_t grain = std::size_t(std::max(expr_threadgrain, 1));
    if (prs_cmd.if_given != 0 || prs_cmd.vl_count != nv || nv < 1 || nv > 2 || break_rc != 0 ||
        std::int64_t(last) - first + 1 < 2 * std::int64_t(grain))
        return 0;
    for (int v = 0; v < nv; ++v)
        if (vals[v]->is_string() || vals[v]->count() != 0)
            return 0;
    if (subpop && ds_isstrtype(var_type(subpop)))
        return 0;
    const bool weighted = prs_cmd.exp_given != 0;
    const expr_code* wexp = weighted ? &prs_expcode() : nullptr;
    if (weighted && !expr_blockable_mt(wexp, 0))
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
    ps.base = ds_obsarea.xtraptr;
    ps.lrecl = std::size_t(std::uint32_t(ds_obsarea.lrecl));
    ps.index = ds_obsarea.index;

    // Pieces of at least the grain, a few for each thread.
    const std::size_t nobs = std::size_t(last - first + 1);
    const std::size_t size = std::max(grain, (nobs + 4 * plat_workers() - 1) / (4 * plat_workers()));
    std::vector<piece> pieces((nobs + size - 1) / size);
    auto run = [&](std::size_t b, std::size_t e) {
        piece& p = pieces[b / size];
        switch (ps.types[0]) {
        case DS_BYTE: return count_piece<DS_BYTE>(ps, weighted, p, b, e);
        case DS_INT: return count_piece<DS_INT>(ps, weighted, p, b, e);
        case DS_LONG: return count_piece<DS_LONG>(ps, weighted, p, b, e);
        case DS_FLOAT: return count_piece<DS_FLOAT>(ps, weighted, p, b, e);
        default: return count_piece<DS_DOUBLE>(ps, weighted, p, b, e);
        }
    };
    const bool all = plat_parallel(nobs, size, run, [&] {
        brk_pollcount += int(std::min<std::size_t>(size, INT_MAX / 2)) - 1;
        return brk_poll() != 0;
    });
    if (!all) {
        done = true;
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

    // The values in the order the one-thread pass meets them, then the cells.
    done = true;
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
