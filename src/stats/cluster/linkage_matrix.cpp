// `_cluster ..., complete` (and average, waverage, median, centroid, wards,
// single with forcelinkclus): agglomerative hierarchical clustering over a
// stored matrix of all pairwise dissimilarities.  The closest pair of
// clusters merges n - 1 times; after each merge the Lance-Williams
// recurrence of the method updates the matrix.  The result is a dendrogram:
// the order in which the observations are drawn, the height of the join
// between neighbours in that order and, when some merge height fell below
// the one before it, the step of each join.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cluster_private.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"

namespace {

// The packed strict lower triangle, indexed from 1 (element 0 unused): the
// dissimilarity of positions i > j is element (i-1)(i-2)/2 + j.  Sizes in
// 64-bit arithmetic.
inline std::size_t tri(std::size_t i, std::size_t j)
{
    if (i < j)
        std::swap(i, j);
    return (i - 1) * (i - 2) / 2 + j;
}

// Frees the matrix objects whatever way the engine leaves.
struct matrix_guard {
    ~matrix_guard() { nobj_freetype(NOBJ_CLUSTERMAT); }
};

// The dissimilarity stored for a pair: 1 - S for the similarities, D for
// the dissimilarities.
double stored_diss(int code, const double* x, const double* y, int p, double power)
{
    const double v = clus_measure_value(code, x, y, p, power);
    return clus_issimilarity(code) ? 1 - v : v;
}

// The dendrogram sequence: at place q the label, the height and the step.
struct sequence {
    std::vector<int> label;
    std::vector<double> height, step;
};

// Finds the place of a label.
std::size_t place_of(const sequence& s, int label)
{
    return std::size_t(std::find(s.label.begin(), s.label.end(), label) - s.label.begin());
}

// Merges the closest pair n - 1 times; `reversal` reports a merge height
// below the previous one.  0, 9400 or the Break code.
int agglomerate(double* D, int n, int method, sequence& seq, bool* reversal)
{
    std::vector<double> size(std::size_t(n) + 1, 1.0);
    double previous = -DS_MISSING;
    for (int t = 1; t <= n - 1; ++t) {
        if (int rc = brk_poll())
            return rc;
        // The closest active pair; on ties the first found (smallest k,
        // then smallest l).  A dissimilarity of "." or above never wins.
        double best = DS_MISSING;
        int A = 0, B = 0;
        for (int k = 2; k <= n; ++k) {
            if (size[std::size_t(k)] == 0)
                continue;
            if (int rc = brk_poll10())
                return rc;
            const double* row = D + tri(std::size_t(k), 1);
            for (int l = 1; l < k; ++l)
                if (size[std::size_t(l)] != 0 && row[l - 1] < best) {
                    best = row[l - 1];
                    A = l;
                    B = k;
                }
        }
        // No pair left at a comparable distance (missing values): stop
        // rather than merge clusters that were never compared.
        if (A == 0)
            break;
        if (best < previous)
            *reversal = true;
        previous = best;

        const std::size_t I = place_of(seq, A), H = place_of(seq, B);
        seq.height[H] = best;
        seq.step[H] = t;
        const std::size_t nA = std::size_t(size[std::size_t(A)]), nB = std::size_t(size[std::size_t(B)]);
        const std::size_t E = I + nA;
        if (H != E) {
            // B's block moves to start right after A's block.
            auto move = [&](auto& v) {
                std::rotate(v.begin() + std::ptrdiff_t(E), v.begin() + std::ptrdiff_t(H),
                            v.begin() + std::ptrdiff_t(H + nB));
            };
            move(seq.label);
            move(seq.height);
            move(seq.step);
        }

        const double na = size[std::size_t(A)], nb = size[std::size_t(B)];
        const double dAB = D[tri(std::size_t(A), std::size_t(B))];
        for (int J = 1; J <= n; ++J) {
            if (J == A || J == B)
                continue;
            if (int rc = brk_poll10())
                return rc;
            double& dAJ = D[tri(std::size_t(A), std::size_t(J))];
            const double dBJ = D[tri(std::size_t(B), std::size_t(J))];
            const double nj = size[std::size_t(J)];
            switch (method) {
            case CLUS_AVERAGE: dAJ = (na * dAJ + nb * dBJ) / (na + nb); break;
            case CLUS_COMPLETE: dAJ = std::max(dAJ, dBJ); break;
            case CLUS_SINGLE: dAJ = std::min(dAJ, dBJ); break;
            case CLUS_MEDIAN: dAJ = dBJ / 2 + dAJ / 2 - dAB / 4; break;
            case CLUS_WAVERAGE: dAJ = dBJ / 2 + dAJ / 2; break;
            case CLUS_CENTROID:
                dAJ = (nb * dBJ + na * dAJ) / (na + nb) - na * nb * dAB / ((na + nb) * (na + nb));
                break;
            case CLUS_WARDS: dAJ = ((nj + nb) * dBJ + (nj + na) * dAJ - nj * dAB) / (nj + na + nb); break;
            default: return 9400;
            }
        }
        size[std::size_t(A)] += size[std::size_t(B)];
        size[std::size_t(B)] = 0;
    }
    return 0;
}

}  // namespace

int clus_hier(int code, double power, int method)
{
    static const char* const kNames[] = {"idvar", "ordvar", "hgtvar", "phtvar"};
    std::string names[4];
    if (int rc = clus_nameopts(kNames, 4, names))
        return rc;
    int idvar = 0, ordvar = 0, phtvar = 0, hgtvar = 0;
    if (int rc = clus_newvar(names[0], DS_LONG, &idvar))
        return rc;
    if (int rc = clus_newvar(names[1], DS_LONG, &ordvar))
        return rc;
    if (int rc = clus_newvar(names[3], DS_LONG, &phtvar))
        return rc;
    if (int rc = clus_newvar(names[2], DS_DOUBLE, &hgtvar))
        return rc;
    if (method < CLUS_AVERAGE || method > CLUS_WARDS)
        return 9400;

    std::vector<int> obs;
    if (int rc = clus_selected(obs))
        return rc;
    for (int v : {idvar, ordvar, phtvar, hgtvar})
        clus_setmissing(v);
    const int n = static_cast<int>(obs.size());
    for (int q = 0; q < n; ++q) {
        ds_putnum(idvar, obs[std::size_t(q)], q + 1);
        ds_putnum(ordvar, obs[std::size_t(q)], q + 1);
    }
    // No selected observation: nothing to cluster, the variables stay ".".
    if (n == 0) {
        var_changedsince(hgtvar);
        return 0;
    }

    matrix_guard freeing;
    const std::size_t cells = std::size_t(n) * std::size_t(n - 1) / 2 + 1;
    double* D = nullptr;
    if (cells <= SIZE_MAX / sizeof(double))
        D = static_cast<double*>(nobj_new("ClusterMatrix", NOBJ_CLUSTERMAT, n, cells * sizeof(double)));
    if (!D) {
        // The store has printed its message; a size past its range has not.
        if (cells > SIZE_MAX / sizeof(double))
            err_msg(RC_NOMEM);
        return RC_NOMEM;
    }

    clus_values x;
    if (int rc = clus_loadvalues(obs, x))
        return rc;
    if (code < 1 || code > CLUS_CANBERRA)
        return 9385;
    for (int i = 2; i <= n; ++i) {
        if (int rc = brk_poll())
            return rc;
        double* row = D + tri(std::size_t(i), 1);
        for (int j = 1; j < i; ++j) {
            if (int rc = brk_poll10())
                return rc;
            const double d = stored_diss(code, x.row(std::size_t(i - 1)), x.row(std::size_t(j - 1)), x.p, power);
            row[j - 1] = std::isnan(d) ? DS_MISSING : d;
        }
    }

    sequence seq;
    seq.label.resize(std::size_t(n));
    for (int q = 0; q < n; ++q)
        seq.label[std::size_t(q)] = q + 1;
    seq.height.assign(std::size_t(n), DS_MISSING);
    seq.step.assign(std::size_t(n), DS_MISSING);
    bool reversal = false;
    if (int rc = agglomerate(D, n, method, seq, &reversal))
        return rc;

    // Place q carries the join between places q and q + 1.
    for (int q = 0; q + 1 < n; ++q) {
        seq.height[std::size_t(q)] = seq.height[std::size_t(q + 1)];
        seq.step[std::size_t(q)] = reversal ? seq.step[std::size_t(q + 1)] : DS_MISSING;
        if (clus_issimilarity(code) && seq.height[std::size_t(q)] < DS_MISSING)
            seq.height[std::size_t(q)] = 1 - seq.height[std::size_t(q)];
    }
    seq.height[std::size_t(n - 1)] = DS_MISSING;
    seq.step[std::size_t(n - 1)] = DS_MISSING;
    for (int q = 0; q < n; ++q) {
        const int o = obs[std::size_t(q)];
        ds_putnum(ordvar, o, seq.label[std::size_t(q)]);
        const double h = seq.height[std::size_t(q)];
        ds_putnum(hgtvar, o, std::isfinite(h) && h < DS_MISSING ? h : DS_MISSING);
        ds_putnum(phtvar, o, seq.step[std::size_t(q)]);
    }
    var_changedsince(hgtvar);
    return 0;
}
