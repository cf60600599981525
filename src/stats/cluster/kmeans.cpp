// `_cluster ..., kmeans(#)`: partition of the selected observations into k
// groups by k-means or k-medians.  The calling program puts the starting
// centres in the last k observations (and leaves them out with `if`); each
// pass assigns every observation to its nearest centre and recomputes the
// centres, which are written back into those observations, until no
// observation moves or the pass limit is reached.
//
// The values are copied out of the dataset once (row by row, so the inner
// loop over centres reads contiguous memory); the centres are kept in memory
// too, each written into its observation and read back after every change so
// that the engine computes with the values the dataset holds (a float
// variable rounds them).
#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "cluster_private.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/rc.h"
#include "zanto/interp/interp.h"
#include "zanto/lang/parse.h"

namespace {

// Group numbers held in memory: 1..k, 0 for an observation taken as a new
// centre (it must move), -1 for none (".": no centre was at a comparable
// distance, which only a missing value can cause).
constexpr int kNoGroup = -1;

struct kmeans_state {
    int k = 0, code = 0, n = 0, p = 0, firstcentre = 0;
    double power = 0;
    bool binary = false;
    clus_values x;               // the n selected observations
    std::vector<double> centre;  // k rows of p values
    std::vector<int> group;      // by position
    std::vector<int> vars;       // the varlist
    // Assignment work: sizes, farthest member, largest distance, by group.
    std::vector<int> size, far;
    std::vector<double> largest;

    double* crow(int g) { return centre.data() + std::size_t(g - 1) * std::size_t(p); }
    const double* xrow(int i) const { return x.row(std::size_t(i)); }
    int centre_obs(int g) const { return firstcentre + g - 1; }

    // Writes centre g into its observation and reads it back as stored.
    void store_centre(int g)
    {
        double* c = crow(g);
        for (int v = 0; v < p; ++v) {
            ds_putnum(vars[std::size_t(v)], centre_obs(g), c[v]);
            c[v] = ds_getnum(vars[std::size_t(v)], centre_obs(g));
        }
    }

    bool equals_centre(int i, int g)
    {
        const double* a = xrow(i);
        const double* c = crow(g);
        for (int v = 0; v < p; ++v)
            if (a[v] != c[v])
                return false;
        return true;
    }

    // The dissimilarities of observation i to every centre, into d[0..k-1].
    // Squared Euclidean distances are summed for four centres at a time:
    // each sum still adds its terms in variable order, so the values are
    // those of one centre at a time, only with the four chains interleaved.
    void distances(int i, double* d)
    {
        const double* a = xrow(i);
        if (code != CLUS_L2 && code != CLUS_L2SQUARED) {
            for (int g = 1; g <= k; ++g)
                d[g - 1] = clus_kdist(code, a, crow(g), p, power);
            return;
        }
        int g = 1;
        for (; g + 3 <= k; g += 4) {
            const double *c0 = crow(g), *c1 = crow(g + 1), *c2 = crow(g + 2), *c3 = crow(g + 3);
            double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (int v = 0; v < p; ++v) {
                const double t0 = a[v] - c0[v], t1 = a[v] - c1[v], t2 = a[v] - c2[v], t3 = a[v] - c3[v];
                s0 += t0 * t0;
                s1 += t1 * t1;
                s2 += t2 * t2;
                s3 += t3 * t3;
            }
            d[g - 1] = s0;
            d[g] = s1;
            d[g + 1] = s2;
            d[g + 2] = s3;
        }
        for (; g <= k; ++g) {
            const double* c = crow(g);
            double s = 0;
            for (int v = 0; v < p; ++v) {
                const double t = a[v] - c[v];
                s += t * t;
            }
            d[g - 1] = s;
        }
    }

    // The order of the selected observations by each variable's value (for
    // the medians), made once: the values do not change between passes.
    std::vector<std::vector<int>> sorted;
};

// One assignment pass with the refilling of empty groups.  0, 198 after
// "not enough unique observations", or the Break code.
int kassign(kmeans_state& s, bool* changed)
{
    const int k = s.k;
    std::vector<double> dist(static_cast<std::size_t>(k));
    // Every refill moves one observation onto an empty group; a pass that
    // keeps emptying groups after as many refills as there are observations
    // and groups is given up as having too few distinct observations.
    for (int refill = 0;; ++refill) {
        std::fill(s.size.begin(), s.size.end(), 0);
        std::fill(s.far.begin(), s.far.end(), -1);
        std::fill(s.largest.begin(), s.largest.end(), -DS_MISSING);
        for (int i = 0; i < s.n; ++i) {
            if (int rc = brk_poll())
                return rc;
            double best = DS_MISSING;
            int choice = kNoGroup;
            const int cur = s.group[std::size_t(i)];
            s.distances(i, dist.data());
            for (int g = 1; g <= k; ++g) {
                if (int rc = brk_poll10())
                    return rc;
                const double d = dist[std::size_t(g - 1)];
                if (d < best) {
                    best = d;
                    choice = g;
                } else if (d == best && (g == cur || s.equals_centre(i, g))) {
                    choice = g;
                }
            }
            if (choice != cur) {
                s.group[std::size_t(i)] = choice;
                *changed = true;
            }
            if (choice < 1)
                continue;
            const std::size_t gi = std::size_t(choice - 1);
            ++s.size[gi];
            if (s.largest[gi] < best) {
                s.largest[gi] = best;
                s.far[gi] = i;
            }
        }

        int empty = 0;
        for (int g = 1; g <= k && !empty; ++g)
            if (s.size[std::size_t(g - 1)] == 0)
                empty = g;
        if (!empty)
            return 0;
        int donor = 0;
        for (int h = 1; h <= k; ++h) {
            const std::size_t hi = std::size_t(h - 1);
            if (s.size[hi] <= 1 || s.far[hi] < 0 || s.equals_centre(s.far[hi], h))
                continue;
            if (!donor || s.largest[hi] > s.largest[std::size_t(donor - 1)])
                donor = h;
        }
        if (!donor || refill > s.n + k)
            return clus_error("not enough unique observations");
        const int member = s.far[std::size_t(donor - 1)];
        const double* src = s.xrow(member);
        double* c = s.crow(empty);
        for (int v = 0; v < s.p; ++v)
            c[v] = s.binary ? (src[v] != 0 ? 1.0 : 0.0) : src[v];
        s.store_centre(empty);
        s.group[std::size_t(member)] = 0;
        *changed = false;
    }
}

// Calls use(i, group index 0..k-1, values) for every observation that has
// a group, in observation order.  0 or the Break code.
template <typename Use>
int each_member(const kmeans_state& s, Use use)
{
    for (int i = 0; i < s.n; ++i) {
        if (int rc = brk_poll())
            return rc;
        const int g = s.group[std::size_t(i)];
        if (g >= 1)
            use(std::size_t(g - 1), s.xrow(i));
    }
    return 0;
}

// Centres as group means (continuous) with compensated sums.  One pass
// over the observations feeds every variable's sums; each sum still takes
// its values in observation order.
int kmeanupd(kmeans_state& s)
{
    const std::size_t k = std::size_t(s.k), p = std::size_t(s.p);
    std::vector<double> sum(k * p, 0.0), comp(k * p, 0.0);
    std::vector<int> count(k, 0);
    const int rc = each_member(s, [&](std::size_t gi, const double* x) {
        double* sg = sum.data() + gi * p;
        double* cg = comp.data() + gi * p;
        for (std::size_t v = 0; v < p; ++v) {
            const double old = sg[v];
            sg[v] = old + x[v];
            sum_kahan(&cg[v], &sg[v], &old, x[v]);
        }
        ++count[gi];
    });
    if (rc)
        return rc;
    for (std::size_t g = 0; g < k; ++g) {
        if (count[g] == 0)
            return 9399;
        double* c = s.crow(int(g) + 1);
        for (std::size_t v = 0; v < p; ++v)
            c[v] = (sum[g * p + v] + comp[g * p + v]) / count[g];
    }
    return 0;
}

// Centres as the proportions of non-zero values (binary measures).
int kpropupd(kmeans_state& s)
{
    const std::size_t k = std::size_t(s.k), p = std::size_t(s.p);
    std::vector<int> count(k, 0), nonzero(k * p, 0);
    const int rc = each_member(s, [&](std::size_t gi, const double* x) {
        ++count[gi];
        for (std::size_t v = 0; v < p; ++v)
            nonzero[gi * p + v] += x[v] != 0;
    });
    if (rc)
        return rc;
    for (std::size_t g = 0; g < k; ++g) {
        if (count[g] == 0)
            return 9386;
        double* c = s.crow(int(g) + 1);
        for (std::size_t v = 0; v < p; ++v)
            c[v] = double(nonzero[g * p + v]) / count[g];
    }
    return 0;
}

// Centres as group medians: the mean of the two middle values of an even
// group (binary: 0, 0.5 or 1), the middle value of an odd one.
int kmedianupd(kmeans_state& s)
{
    const std::size_t k = std::size_t(s.k);
    std::vector<int> size(k, 0), seen(k);
    std::vector<double> lower(k), upper(k);
    if (int rc = each_member(s, [&](std::size_t gi, const double*) { ++size[gi]; }))
        return rc;
    if (s.sorted.empty()) {
        s.sorted.resize(std::size_t(s.p));
        std::vector<std::pair<double, int>> column(std::size_t(s.n));
        for (int v = 0; v < s.p; ++v) {
            if (int rc = brk_poll())
                return rc;
            std::vector<int>& order = s.sorted[std::size_t(v)];
            order.reserve(std::size_t(s.n));
            if (s.binary) {
                // Zeros first; the order among equal values does not matter.
                for (int i = 0; i < s.n; ++i)
                    if (s.xrow(i)[v] == 0)
                        order.push_back(i);
                for (int i = 0; i < s.n; ++i)
                    if (s.xrow(i)[v] != 0)
                        order.push_back(i);
                continue;
            }
            for (int i = 0; i < s.n; ++i)
                column[std::size_t(i)] = {s.xrow(i)[v], i};
            std::sort(column.begin(), column.end());
            for (const auto& e : column)
                order.push_back(e.second);
        }
    }
    for (int v = 0; v < s.p; ++v) {
        if (int rc = brk_poll())
            return rc;
        const std::vector<int>& order = s.sorted[std::size_t(v)];
        std::fill(seen.begin(), seen.end(), 0);
        for (int i : order) {
            const int g = s.group[std::size_t(i)];
            if (g < 1)
                continue;
            const std::size_t gi = std::size_t(g - 1);
            const int h = size[gi] / 2, m = seen[gi];
            if (m + 1 > h + 1)
                continue;
            seen[gi] = m + 1;
            if (m + 1 == h)
                lower[gi] = s.xrow(i)[v];
            if (m == h)
                upper[gi] = s.xrow(i)[v];
        }
        for (std::size_t g = 0; g < k; ++g) {
            if (size[g] == 0)
                return 9399;
            double c;
            if (size[g] % 2 == 0) {
                if (s.binary) {
                    const bool lo = lower[g] != 0, hi = upper[g] != 0;
                    c = lo && hi ? 1 : (!lo && !hi ? 0 : 0.5);
                } else {
                    c = lower[g] + (upper[g] - lower[g]) / 2;
                }
            } else {
                c = s.binary ? (upper[g] != 0 ? 1 : 0) : upper[g];
            }
            s.crow(int(g) + 1)[v] = c;
        }
    }
    return 0;
}

}  // namespace

int clus_kmeans(int k, int code, double power)
{
    const std::string gen = clus_nameopt("generate", 3);
    if (gen.empty())
        return clus_required("generate");
    const bool means = prs_opt_onoff("means", 5, 0) != 0;
    const bool medians = prs_opt_onoff("medians", 7, 0) != 0;
    if (means && medians)
        return clus_error("cannot specify both means and medians");
    if (!means && !medians)
        return clus_error("one of means or medians is required");
    const int iterate = prs_opt_int("iterate", 4, 10000);
    if (iterate < 1)
        return clus_error("iterate() must be positive integer");
    if (int rc = prs_opt_check())
        return rc;

    // The centres are the last k observations: refuse a k that does not
    // leave at least one observation before them.
    const int N = ds_nobs();
    if (k < 1)
        return clus_error("kmeans() must be a positive integer");
    if (k > N - 1)
        return clus_error("k must be <= to the number of selected observations");
    for (int i = N - k + 1; i <= N; ++i) {
        if (prs_ifobs(i)) {
            err_print("the last k observations are used as cluster centers");
            return clus_error("and may not be selected for clustering");
        }
    }

    int gvar = 0;
    if (int rc = clus_newvar(gen, DS_LONG, &gvar))
        return rc;
    kmeans_state s;
    s.k = k;
    s.code = code;
    s.power = power;
    s.binary = clus_isbinary(code);
    s.firstcentre = N - k + 1;
    s.vars = clus_varlist();
    s.p = static_cast<int>(s.vars.size());
    std::vector<int> obs;
    if (int rc = clus_selected(obs))
        return rc;
    s.n = static_cast<int>(obs.size());
    if (s.n < k)
        return clus_error("k must be <= to the number of selected observations");
    std::vector<int> cobs(static_cast<std::size_t>(k));
    std::iota(cobs.begin(), cobs.end(), s.firstcentre);
    clus_values cv;
    if (int rc = clus_loadvalues(cobs, cv))
        return rc;
    for (double v : cv.x)
        if (!(v < DS_MISSING))
            return clus_error("no missing values allowed in the k seed observations");
    if (code < 1 || code > CLUS_CANBERRA)
        return 9389;
    s.centre = std::move(cv.x);
    if (int rc = clus_loadvalues(obs, s.x))
        return rc;
    clus_setmissing(gvar);
    s.group.assign(std::size_t(s.n), kNoGroup);
    s.size.assign(std::size_t(k), 0);
    s.far.assign(std::size_t(k), -1);
    s.largest.assign(std::size_t(k), 0.0);

    bool changed = true;
    for (int pass = 1; pass <= iterate && changed; ++pass) {
        changed = false;
        if (int rc = kassign(s, &changed))
            return rc;
        const int rc = medians ? kmedianupd(s) : s.binary ? kpropupd(s) : kmeanupd(s);
        if (rc)
            return rc;
        for (int g = 1; g <= k; ++g)
            s.store_centre(g);
    }

    for (int i = 0; i < s.n; ++i) {
        const int g = s.group[std::size_t(i)];
        ds_putnum(gvar, obs[std::size_t(i)], g >= 1 ? double(g) : DS_MISSING);
    }
    var_changedsince(gvar);
    return 0;
}
