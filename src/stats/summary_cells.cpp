// The statistics of one cell of a table of summary statistics, and the
// one-way analysis of variance built on the cells: the table, Bartlett's test
// for equal variances and the adjusted levels of pairwise comparisons.
#include <cmath>

#include "tab_engine.h"
#include "zanto/expr/mathfn.h"
#include "zanto/expr/specialfn.h"

void sum_moments::merge(const sum_moments& o)
{
    if (o.w == 0 && o.count == 0)
        return;
    // Everything below uses the old w and mean: ss must take the shift between the two means
    // before mean moves, and w is stored last. Merging w=2, mean=5 into w=2, mean=1 (both ss 0)
    // gives d=4, ss=16*(2*2/4)=16 and mean=1+4*(2/4)=3.
    const double tw = w + o.w;
    const double d = o.mean - mean;
    if (tw > 0) {
        ss += o.ss + d * d * (w * o.w / tw);
        mean += d * (o.w / tw);
    } else {
        ss += o.ss;
    }
    w = tw;
    count += o.count;
}

sum_cellstat sum_cellstats(const sum_moments& m, const sum_weighting& wt)
{
    sum_cellstat s;
    // The negated test also catches a NaN weight. Such a cell keeps freq, obs and ss at 0.
    if (!(m.w > 0)) {
        s.mean = s.sd = MATH_MISSING;
        return s;
    }
    s.mean = m.mean;
    double v = m.ss / m.w;
    s.ss = m.ss;
    double c;
    if (wt.weighted) {
        // Turns the normalised weight back into raw units: with n=4, W=10 and m.w=2, freq is 5,
        // and for non-analytic weights ss grows by 5/2.
        s.freq = m.w / wt.n * wt.W;
        if (wt.analytic) {
            s.obs = double(m.count);
            c = double(m.count);
        } else {
            s.obs = std::floor(s.freq + 0.5);
            c = s.freq;
            s.ss *= s.freq / m.w;
        }
    } else {
        s.freq = double(m.count);
        s.obs = double(m.count);
        c = m.w;
    }
    // Moves from divisor c to c - 1. A lone unweighted observation has v = 0 and skips this, so
    // its sd is 0 and not a division by zero.
    if (c >= 2)
        v *= c / (c - 1);
    s.sd = v >= 0 ? std::sqrt(v) : MATH_MISSING;
    return s;
}

ow_table ow_compute(const std::vector<ow_group>& g, double N, double ssb, double ssw)
{
    ow_table t;
    const double k = double(g.size());
    t.N = N;
    t.ssb = ssb;
    t.ssw = ssw;
    t.sst = ssb + ssw;
    t.dfm = k - 1;
    t.dfr = N - k;
    t.dft = N - 1;
    // Each mean square is missing when its degrees of freedom are zero; F then stays missing too.
    t.msb = k == 1 ? MATH_MISSING : t.ssb / t.dfm;
    t.msw = k == N ? MATH_MISSING : t.ssw / t.dfr;
    t.mst = N == 1 ? MATH_MISSING : t.sst / t.dft;
    for (double* x : {&t.msb, &t.msw, &t.mst})
        if (!std::isfinite(*x))
            *x = MATH_MISSING;
    t.F = t.pF = MATH_MISSING;
    if (!math_ismissing(t.msb) && !math_ismissing(t.msw) && t.msw != 0) {
        const double F = t.msb / t.msw;
        if (std::isfinite(F) && !math_ismissing(F)) {
            t.F = F;
            t.pF = dist_ftail(F, t.dfm, t.dfr);
        }
    }
    return t;
}

ow_bartlett ow_bartlett_test(const std::vector<ow_group>& g)
{
    ow_bartlett b;
    double used = 0, M = 0, pooled = 0, sumlog = 0, suminv = 0;
    for (const ow_group& x : g) {
        if (x.n < 2) {
            ++b.single;
            continue;
        }
        const double s2 = x.ss / (x.n - 1);
        // A zero variance has no logarithm, so the group is counted and left out of the sums.
        if (!(s2 > 0)) {
            ++b.multiple;
            continue;
        }
        ++used;
        M += x.n;
        pooled += (x.n - 1) * s2;
        sumlog += (x.n - 1) * std::log(s2);
        suminv += 1 / (x.n - 1);
    }
    if (!(used > 1 && M > used))
        return b;
    // M - used is the sum of n - 1 over the groups kept: sizes 3 and 5 give 8 - 2 = 6.
    const double sp2 = pooled / (M - used);
    const double chi2 = ((M - used) * std::log(sp2) - sumlog) / (1 + (suminv - 1 / (M - used)) / (3 * (used - 1)));
    if (!std::isfinite(chi2))
        return b;
    b.possible = true;
    b.chi2 = chi2;
    b.df = used - 1;
    b.p = dist_chi2tail(chi2, b.df);
    if (math_ismissing(b.p))
        b.p = 0;
    return b;
}

double ow_adjust(int k, double t, double df, int method)
{
    // The number of distinct pairs: 4 groups give 6.
    const double c = double(k) * (k - 1) / 2;
    double p;
    switch (method) {
    case OW_BONFERRONI: {
        const double pt = dist_tprob(t, df);
        if (math_ismissing(pt))
            return MATH_MISSING;
        p = c * pt;
        break;
    }
    case OW_SIDAK: {
        const double pt = dist_tprob(t, df);
        if (math_ismissing(pt))
            return MATH_MISSING;
        // 1 - (1 - p)^c without losing the digits of a small p.
        p = -std::expm1(c * std::log1p(-pt));
        break;
    }
    // Scheffe, and any other method value: t squared over k - 1 is referred to F with k - 1 and df
    // degrees of freedom.
    default: {
        const double f = dist_ftail(t * t / (k - 1), k - 1, df);
        if (math_ismissing(f))
            return MATH_MISSING;
        p = f;
        break;
    }
    }
    // The Bonferroni product can pass 1: 6 pairs at 0.3 give 1.8, returned as 1.
    return p < 1 ? p : 1;
}
