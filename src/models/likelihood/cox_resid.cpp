// Cox regression after the fit: the baseline survivor function, hazard
// contributions and cumulative hazard, and the martingale, Schoenfeld and
// efficient score residuals.  Each is one more forward sweep over the sorted
// records with the final coefficients, keeping a compensated risk sum per
// stratum and walking the risk set where each member must be updated.
#include <algorithm>
#include <new>

#include "cox_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/rc.h"

namespace {

// The sweep shared by the post-estimation quantities: S0 and (with m > 0)
// S1 over the risk set of the current stratum, and the risk set itself.
struct post_sweep {
    const cox_state& c;
    const double* b;
    int m;  // residual coefficients carried in S1
    reg_ksum S0;
    std::vector<reg_ksum> S1;
    cox_riskset risk;
    std::vector<double> rho;  // w exp(eta) at tau = 0 (without tvc)

    post_sweep(const cox_state& cs, const double* bb, int mm) : c(cs), b(bb), m(mm)
    {
        S1.assign(static_cast<std::size_t>(m), reg_ksum{});
        risk.reset(c.N);
        rho.assign(static_cast<std::size_t>(c.N), 0.0);
        for (std::size_t s = 0; s < static_cast<std::size_t>(c.N); ++s)
            rho[s] = c.w[s] * math_exp(cox_xbonly(c, s, b, 0));
    }
    // rho of s at tau (recomputed under tvc).
    double rh(std::size_t s, double tau) const { return c.ntvc ? c.w[s] * math_exp(cox_xbonly(c, s, b, tau)) : rho[s]; }
    // Residual covariate j of s at tau.
    double xv(std::size_t s, int j, double tau) const
    {
        // Index j below nx reads the fixed covariates; from nx upward it reads V and scales by
        // tau. With nx = 3, j = 4 gives column 1 of V times tau.
        if (j < c.nx)
            return c.X[s * static_cast<std::size_t>(c.nx) + j];
        return c.V[s * static_cast<std::size_t>(c.ntvc) + (j - c.nx)] * tau;
    }
    void zero()
    {
        S0 = reg_ksum{};
        for (reg_ksum& k : S1)
            k = reg_ksum{};
        risk.clear();
    }
    // f is 1 to let s in and -1 to take it out; the two cancel when both use the same tau. The
    // risk set is not touched here, so the caller must pair this with risk.add or risk.del.
    void put(std::size_t s, double tau, double f)
    {
        const double v = f * rh(s, tau);
        S0.add(v);
        for (int j = 0; j < m; ++j)
            S1[static_cast<std::size_t>(j)].add(v * xv(s, j, tau));
    }
    double xbar(int j) const { return S1[static_cast<std::size_t>(j)].value() / S0.value(); }

    // Runs the sweep; at each failure time calls group(J, d, tau) with the
    // sums holding the risk set at that time (tied failures included), then
    // removes the tied failures.  censored(s) is called at censored exits.
    template <class Group, class Cens>
    int run(Group&& group, Cens&& censored)
    {
        const int nrec = static_cast<int>(c.rec.size());
        int start = 0;
        for (int J = 0; J < nrec;) {
            if (int rc = brk_poll())
                return rc;
            const int r = c.rec[static_cast<std::size_t>(J)];
            const std::size_t s = static_cast<std::size_t>(r >> 1);
            // Sums must not carry over between strata. start keeps the stratum's first record,
            // from which the tvc rebuild below replays.
            if (cox_newstratum(c, static_cast<std::size_t>(J))) {
                zero();
                start = J;
            }
            const int kind = cox_reckind(c, r);
            if (kind == 2) {
                // With tvc the products change with the failure time, so running sums would be
                // stale. Here just the risk set is updated, and the sums are built at the failure
                // itself.
                if (!c.ntvc)
                    put(s, 0, 1);
                risk.add(static_cast<int>(s));
                ++J;
                continue;
            }
            if (kind == 3) {
                if (!c.ntvc)
                    put(s, 0, -1);
                risk.del(static_cast<int>(s));
                censored(s);
                ++J;
                continue;
            }
            const double t = cox_rectime(c, r), tau = cox_rectau(c, r);
            // Rebuilds the sums at this tau from the start of the stratum. Entries are added and
            // exits subtracted, so after entry A, entry B, exit A just B remains. The cost at each
            // failure time grows with the records before J.
            if (c.ntvc) {
                zero();
                for (int q = start; q < J; ++q) {
                    const int rq = c.rec[static_cast<std::size_t>(q)];
                    const std::size_t sq = static_cast<std::size_t>(rq >> 1);
                    if (cox_isexit(rq)) {
                        risk.del(static_cast<int>(sq));
                    } else {
                        put(sq, tau, 1);
                        risk.add(static_cast<int>(sq));
                    }
                }
                // Exits before J leave the sums too.
                for (int q = start; q < J; ++q) {
                    const int rq = c.rec[static_cast<std::size_t>(q)];
                    if (cox_isexit(rq))
                        put(static_cast<std::size_t>(rq >> 1), tau, -1);
                }
            }
            int d = 1;
            // Ties are adjacent failure records with exactly equal times, so the sort must place
            // them side by side; another kind of record between them would split the group.
            while (J + d < nrec) {
                const int rq = c.rec[static_cast<std::size_t>(J + d)];
                if (cox_reckind(c, rq) != 1 || cox_rectime(c, rq) != t)
                    break;
                ++d;
            }
            if (int rc = group(J, d, tau))
                return rc;
            // Without tvc these records were added with tau 0, yet the subtraction still cancels,
            // because rh and the fixed covariates then ignore tau.
            for (int q = d - 1; q >= 0; --q) {
                const std::size_t sq = static_cast<std::size_t>(c.rec[static_cast<std::size_t>(J + q)] >> 1);
                put(sq, tau, -1);
                risk.del(static_cast<int>(sq));
            }
            J += d;
        }
        return break_rc;
    }
};

// cox_basestep: with hazard the Breslow increment of the group's failures
// over S0; otherwise the survivor factor alpha.
int basestep(const post_sweep& sw, const std::vector<std::size_t>& fails, double S0, bool hazard, double tau,
             double* out)
{
    // The failures' weight over the risk sum: two failures of weight 1 with S0 = 8 give 0.25. This
    // branch returns 0 on its one path, so callers can ignore its result.
    if (hazard) {
        double W = 0;
        for (std::size_t s : fails)
            W += sw.c.w[s];
        *out = W / S0;
        return 0;
    }
    // v holds w exp(eta) and e holds exp(eta) alone. The weight is divided out, so it must not be
    // zero.
    std::vector<double> v, e;
    for (std::size_t s : fails) {
        v.push_back(sw.rh(s, tau));
        e.push_back(v.back() / sw.c.w[s]);
    }
    // A lone failure has a closed form, the root of v / (1 - a^e) = S0. With v = 2, w = 1 and S0 =
    // 8, e is 2 and alpha is 0.75^(1/2), about 0.866. testb sends this case through the search
    // instead.
    if (fails.size() == 1 && !sw.c.testb) {
        *out = math_pow(1 - v[0] / S0, 1 / e[0]);
        return 0;
    }
    // f rises with a on (0, 1), from the failures' sum minus S0 at a = 0, which is not positive
    // while they belong to the risk set, towards infinity near 1. There is thus one root for
    // bisection to bracket.
    auto f = [&](double a) {
        double sum = 0;
        for (std::size_t q = 0; q < v.size(); ++q)
            sum += v[q] / (1 - math_pow(a, e[q]));
        return sum - S0;
    };
    double lo = 0, hi = 1, a = 0.5, fa = 0;
    for (;;) {
        if (int rc = brk_pollnow())
            return rc;
        a = (lo + hi) / 2;
        fa = f(a);
        if (fa < 0) {
            if (fa > -1e-7 * S0)
                break;
            lo = a;
        } else {
            if (fa < 1e-7 * S0)
                break;
            hi = a;
        }
        // While lo is 0 the relative test cannot hold, so the absolute one ends the search, after
        // about 213 halvings.
        if (hi - lo < 1e-64 || hi - lo < 1e-15 * lo)
            break;
    }
    // Near zero, the residual at a is compared with the one at exactly 0, which is sv - S0. If the
    // whole risk set fails, say v = 1 and 1 with S0 = 2, the search stops near a = 6e-8, but 0
    // fits exactly and is returned.
    if (a < 0.1) {
        double sv = 0;
        for (double x : v)
            sv += x;
        if (std::fabs(fa) > std::fabs(sv - S0)) {
            *out = 0;
            return 0;
        }
    }
    *out = a;
    return 0;
}

}  // namespace

int cox_baseline(const cox_state& c, const double* b)
{
    post_sweep sw(c, b, 0);
    const bool surv = c.basesurv || c.basehc;
    double u = 1, F = 0;
    int lastst = -1;
    // The sweep clears its own sums at a stratum change but not u and F, so both callbacks call
    // this before they use or store them.
    auto stratum_reset = [&](std::size_t s) {
        if (c.stratum[s] != lastst) {
            lastst = c.stratum[s];
            u = 1;
            F = 0;
        }
    };
    auto store = [&](std::size_t s, double uu, double h, double FF, bool withh) {
        const int i = c.obs[s];
        if (c.basesurv)
            ds_putnum(c.basesurv, i, uu);
        if (c.basehc && withh)
            ds_putnum(c.basehc, i, h);
        if (c.basechazard)
            ds_putnum(c.basechazard, i, FF);
    };
    return sw.run(
        [&](int J, int d, double tau) -> int {
            std::vector<std::size_t> fails;
            for (int q = 0; q < d; ++q)
                fails.push_back(static_cast<std::size_t>(c.rec[static_cast<std::size_t>(J + q)] >> 1));
            stratum_reset(fails[0]);
            double h = 0;
            // With one failure the Efron correction is zero, so d == 1 takes the plain route
            // whatever the method. h is 1 - alpha, so basehc alone also needs the survivor step.
            if (c.method != COX_EFRON || d == 1) {
                const double S0 = sw.S0.value();
                if (surv) {
                    double a = 0;
                    if (int rc = basestep(sw, fails, S0, false, tau, &a))
                        return rc;
                    u *= a;
                    h = 1 - a;
                }
                if (c.basechazard) {
                    double inc = 0;
                    basestep(sw, fails, S0, true, tau, &inc);
                    F += inc;
                }
            } else {
                double P = 1, K = 0;
                double sumrho = 0;
                for (std::size_t s : fails)
                    sumrho += sw.rh(s, tau);
                // Efron takes the tied failures one at a time, with j/d of their joint sum
                // removed. For d = 2, S0 = 10 and sumrho = 4 the denominators are 10 and 8. u is
                // multiplied by the product of the alphas, while h sums the 1 - alpha terms.
                for (int j = 0; j < d; ++j) {
                    const double S0j = sw.S0.value() - (static_cast<double>(j) / d) * sumrho;
                    const std::vector<std::size_t> one{fails[static_cast<std::size_t>(j)]};
                    double a = 0, inc = 0;
                    if (int rc = basestep(sw, one, S0j, false, tau, &a))
                        return rc;
                    basestep(sw, one, S0j, true, tau, &inc);
                    P *= a;
                    h += 1 - a;
                    K += inc;
                }
                u *= P;
                F += K;
            }
            // Stored after the whole group is applied, so tied failures share one value that
            // includes their own failure time.
            for (std::size_t s : fails)
                store(s, u, h, F, true);
            return 0;
        },
        [&](std::size_t s) {
            stratum_reset(s);
            store(s, u, 0, F, false);
        });
}

int cox_mgale(const cox_state& c, const double* b)
{
    post_sweep sw(c, b, 0);
    std::vector<double> M(static_cast<std::size_t>(c.N), 0.0);
    const int rc = sw.run(
        [&](int J, int d, double tau) -> int {
            double WD = 0, sumrho = 0;
            std::vector<std::size_t> fails;
            for (int q = 0; q < d; ++q) {
                const std::size_t s = static_cast<std::size_t>(c.rec[static_cast<std::size_t>(J + q)] >> 1);
                fails.push_back(s);
                WD += c.w[s];
                sumrho += sw.rh(s, tau);
            }
            const double S0 = sw.S0.value();
            if (c.method != COX_EFRON || d == 1) {
                // Each failure gains its weight, then the risk set, failures included, loses WD in
                // proportion to rho, so a group's changes sum to zero. With unit weights and S0 =
                // 8, a lone failure with rho 2 gains 1 - 0.25 = 0.75.
                for (std::size_t s : fails)
                    M[s] += c.w[s];
                for (int h : sw.risk.members)
                    M[static_cast<std::size_t>(h)] -= sw.rh(static_cast<std::size_t>(h), tau) * WD / S0;
                return 0;
            }
            for (int j = 0; j < d; ++j) {
                const double S0j = S0 - (static_cast<double>(j) / d) * sumrho;
                for (std::size_t s : fails)
                    M[s] += c.w[s] / d;
                for (int h : sw.risk.members) {
                    const std::size_t hs = static_cast<std::size_t>(h);
                    const bool tied = c.fail[hs] && c.t[hs] == cox_rectime(c, c.rec[static_cast<std::size_t>(J)]) &&
                                      std::find(fails.begin(), fails.end(), hs) != fails.end();
                    // phi is the part of a tied failure still at risk in step j: 1, then 0.5 for d
                    // = 2. The rho values times phi add up to S0j, so each step balances too.
                    const double phi = tied ? static_cast<double>(d - j) / d : 1;
                    M[hs] -= phi * sw.rh(hs, tau) * WD / (d * S0j);
                }
            }
            return 0;
        },
        [](std::size_t) {});
    if (rc)
        return rc;
    // M was gathered in weighted units; dividing by the weight gives the residual of a single
    // unit. An interrupted sweep has returned above, so no partial residuals are stored.
    for (std::size_t s = 0; s < static_cast<std::size_t>(c.N); ++s)
        ds_putnum(c.mgalevar, c.obs[s], c.weighted ? M[s] / c.w[s] : M[s]);
    return 0;
}

int cox_scoreres(const cox_state& c, const double* b, std::vector<double>* sch, std::vector<double>* esr)
{
    const int m = c.m;
    post_sweep sw(c, b, m);
    // Either output may be null. Rows are indexed by s, not by dataset observation, and sch rows
    // stay zero for subjects that do not fail.
    if (sch)
        sch->assign(static_cast<std::size_t>(c.N) * m, 0.0);
    if (esr)
        esr->assign(static_cast<std::size_t>(c.N) * m, 0.0);
    std::vector<double> xb(static_cast<std::size_t>(m));
    return sw.run(
        [&](int J, int d, double tau) -> int {
            double WD = 0, sumrho = 0;
            std::vector<std::size_t> fails;
            std::vector<double> r1(static_cast<std::size_t>(m), 0.0);
            for (int q = 0; q < d; ++q) {
                const std::size_t s = static_cast<std::size_t>(c.rec[static_cast<std::size_t>(J + q)] >> 1);
                fails.push_back(s);
                WD += c.w[s];
                const double rho = sw.rh(s, tau);
                sumrho += rho;
                for (int j = 0; j < m; ++j)
                    r1[static_cast<std::size_t>(j)] += rho * sw.xv(s, j, tau);
            }
            const bool efron = c.method == COX_EFRON && d > 1;
            const int steps = efron ? d : 1;
            for (int st = 0; st < steps; ++st) {
                const double frac = efron ? static_cast<double>(st) / d : 0;
                const double S0 = sw.S0.value() - frac * sumrho;
                // The covariate mean with the fraction frac of the tied failures taken out of
                // numerator and denominator alike; frac 0 gives plain S1 / S0.
                for (int j = 0; j < m; ++j)
                    xb[static_cast<std::size_t>(j)] =
                        (sw.S1[static_cast<std::size_t>(j)].value() - frac * r1[static_cast<std::size_t>(j)]) / S0;
                const double share = efron ? 1.0 / d : 1.0;
                for (std::size_t s : fails)
                    for (int j = 0; j < m; ++j) {
                        const double dev = sw.xv(s, j, tau) - xb[static_cast<std::size_t>(j)];
                        if (sch)
                            (*sch)[s * m + j] += dev * share;
                        if (esr)
                            (*esr)[s * m + j] += c.w[s] * dev * share;
                    }
                // Schoenfeld residuals concern the failures alone, so the walk over the whole risk
                // set is skipped unless esr is wanted.
                if (!esr)
                    continue;
                for (int h : sw.risk.members) {
                    const std::size_t hs = static_cast<std::size_t>(h);
                    double phi = 1;
                    if (efron && std::find(fails.begin(), fails.end(), hs) != fails.end())
                        phi = static_cast<double>(d - st) / d;
                    // The member's share of this step's hazard, by which its deviation from the
                    // mean is charged. The case weight is already inside rh.
                    const double f = sw.rh(hs, tau) / S0 * phi * WD * share;
                    for (int j = 0; j < m; ++j)
                        (*esr)[hs * m + j] -= (sw.xv(hs, j, tau) - xb[static_cast<std::size_t>(j)]) * f;
                }
            }
            return 0;
        },
        [](std::size_t) {});
}
