// `_cluster ..., single`: single-linkage clustering by the pointer
// representation (Sibson's SLINK), in time n^2 and memory n, without a
// matrix of dissimilarities.  For each position p the pointer pi(p) is the
// last position of the cluster p joins and lambda(p) the height of that
// join; the pointer representation is returned as it is and also turned
// into the dendrogram order and the heights between neighbours.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "cluster_private.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/rc.h"

namespace {

// While the algorithm runs an infinite height stands for ".": it compares
// above every number, a missing value's large code included.
constexpr double kInf = std::numeric_limits<double>::infinity();

double as_value(double h) { return std::isfinite(h) && h < DS_MISSING ? h : DS_MISSING; }

// The pointer representation of positions 1..n (index 0 unused).
struct pointer_rep {
    std::vector<int> pi;
    std::vector<double> lambda;
};

int build_pointers(const clus_values& x, int n, int code, double power, pointer_rep& r)
{
    r.pi.assign(std::size_t(n) + 1, 0);
    r.lambda.assign(std::size_t(n) + 1, kInf);
    std::vector<double> M(std::size_t(n) + 1, 0.0);
    if (n >= 1)
        r.pi[1] = 1;
    for (int i = 2; i <= n; ++i) {
        if (int rc = brk_poll())
            return rc;
        r.pi[std::size_t(i)] = i;
        r.lambda[std::size_t(i)] = kInf;
        const double* xi = x.row(std::size_t(i - 1));
        for (int j = 1; j < i; ++j) {
            if (int rc = brk_poll10())
                return rc;
            const double d = clus_slinkdiss(code, xi, x.row(std::size_t(j - 1)), x.p, power);
            if (d == -1 && (code < 1 || code > CLUS_CANBERRA))
                return 9391;
            M[std::size_t(j)] = std::isnan(d) || d >= DS_MISSING ? kInf : d;
        }
        for (int j = 1; j < i; ++j) {
            const std::size_t js = std::size_t(j), rs = std::size_t(r.pi[js]);
            if (M[js] <= r.lambda[js]) {
                M[rs] = std::min(M[rs], r.lambda[js]);
                r.lambda[js] = M[js];
                r.pi[js] = i;
            }
            if (M[js] > r.lambda[js])
                M[rs] = std::min(M[rs], M[js]);
        }
        for (int j = 1; j < i; ++j) {
            const std::size_t js = std::size_t(j);
            if (r.lambda[std::size_t(r.pi[js])] <= r.lambda[js])
                r.pi[js] = i;
        }
    }
    return 0;
}

// The dendrogram order from the pointer representation: the joins taken by
// height (equal heights larger position first), each concatenating the
// sequence that ends with j and the one that ends with pi(j).  order[q] is
// the position drawn at place q (0-based).  0 or a structure code (a valid
// pointer representation never gives one).
int slink_order(const pointer_rep& r, int n, std::vector<int>& order)
{
    std::vector<int> joins(std::size_t(std::max(n - 1, 0)));
    std::iota(joins.rbegin(), joins.rend(), 1);  // n - 1, ..., 1
    std::stable_sort(joins.begin(), joins.end(),
                     [&](int a, int b) { return r.lambda[std::size_t(a)] < r.lambda[std::size_t(b)]; });
    // Sequences as linked lists: next[] links, head and tail per sequence
    // owner (the position whose sequence it is, found through owner[]).
    std::vector<int> next(std::size_t(n) + 1, 0), head(std::size_t(n) + 1), tail(std::size_t(n) + 1),
        owner(std::size_t(n) + 1);
    for (int p = 1; p <= n; ++p)
        head[std::size_t(p)] = tail[std::size_t(p)] = owner[std::size_t(p)] = p;
    auto find = [&](int p) {
        while (owner[std::size_t(p)] != p) {
            owner[std::size_t(p)] = owner[std::size_t(owner[std::size_t(p)])];
            p = owner[std::size_t(p)];
        }
        return p;
    };
    for (int j : joins) {
        const int target = r.pi[std::size_t(j)];
        if (target <= j || target > n)
            return 9392;
        const int a = find(j), b = find(target);
        if (a == b)
            return 9393;
        if (tail[std::size_t(a)] != j)
            return 9394;
        next[std::size_t(tail[std::size_t(a)])] = head[std::size_t(b)];
        // The joined sequence keeps owner a.
        tail[std::size_t(a)] = tail[std::size_t(b)];
        owner[std::size_t(b)] = a;
    }
    order.clear();
    if (n == 0)
        return 0;
    int p = head[std::size_t(find(n))];
    for (int q = 0; q < n; ++q) {
        if (p < 1 || p > n)
            return 9395;
        order.push_back(p);
        p = next[std::size_t(p)];
    }
    if (p != 0 || order.back() != n)
        return 9396;
    return 0;
}

}  // namespace

int clus_slink(int code, double power)
{
    static const char* const kNames[] = {"idvar", "ordvar", "hgtvar", "pivar", "lamvar"};
    std::string names[5];
    if (int rc = clus_nameopts(kNames, 5, names))
        return rc;
    int vars[5] = {};
    static const int kTypes[] = {DS_LONG, DS_LONG, DS_DOUBLE, DS_LONG, DS_DOUBLE};
    for (int i = 0; i < 5; ++i)
        if (int rc = clus_newvar(names[i], kTypes[i], &vars[i]))
            return rc;
    const int idvar = vars[0], ordvar = vars[1], hgtvar = vars[2], pivar = vars[3], lamvar = vars[4];

    std::vector<int> obs;
    if (int rc = clus_selected(obs))
        return rc;
    for (int v : vars)
        clus_setmissing(v);
    const int n = static_cast<int>(obs.size());
    clus_values x;
    if (int rc = clus_loadvalues(obs, x))
        return rc;

    pointer_rep r;
    if (int rc = build_pointers(x, n, code, power, r))
        return rc;
    for (int p = 1; p < n; ++p) {
        double& l = r.lambda[std::size_t(p)];
        if (!std::isfinite(l))
            continue;
        if (code == CLUS_L2)
            l = std::sqrt(l);
        else if (code == CLUS_LPOW)
            l = math_pow(l, 1 / power);
    }
    std::vector<int> order;
    if (int rc = slink_order(r, n, order))
        return rc;

    // Heights back on the scale of the similarity measures.
    auto reported = [&](double h) {
        if (!std::isfinite(h))
            return DS_MISSING;
        switch (code) {
        case CLUS_KULCZYNSKI: return 1 - h / 2;
        case CLUS_ANDERBERG: return 1 - h / 4;
        case CLUS_HAMANN: return 1 - 2 * h;
        default: return clus_issimilarity(code) ? 1 - h : h;
        }
    };
    for (int q = 1; q <= n; ++q) {
        const int o = obs[std::size_t(q - 1)];
        const int pos = order[std::size_t(q - 1)];
        ds_putnum(idvar, o, q);
        ds_putnum(pivar, o, r.pi[std::size_t(q)]);
        ds_putnum(lamvar, o, as_value(reported(r.lambda[std::size_t(q)])));
        ds_putnum(ordvar, o, pos);
        ds_putnum(hgtvar, o, as_value(reported(r.lambda[std::size_t(pos)])));
    }
    var_changedsince(lamvar);
    return 0;
}
