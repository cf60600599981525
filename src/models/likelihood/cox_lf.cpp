// The Cox partial likelihood by ties method: one forward sweep over the
// sorted records keeping per-stratum running sums over the risk set, the
// contribution of each failure time by the Breslow, Efron, exact partial or
// exact marginal treatment of ties, the rebuilding of the sums at every
// failure time under time-varying covariates, and the gamma-frailty
// penalty.  The sums are plain while the command's `fastsums` switch is on
// and compensated (Kahan) otherwise.
#include <algorithm>
#include <new>

#include "cox_private.h"
#include "zanto/platform/break.h"
#include "zanto/core/rc.h"
#include "zanto/expr/specialfn.h"

// Nodes in ascending order, paired by index with the weights below. The weights already contain
// the factor exp(-x) and sum to 1, so exactm adds up weight times integrand without multiplying by
// exp(-x) itself.
const double cox_glnodes[15] = {0.093307812017,  0.492691740302,  1.215595412071,  2.269949526204,  3.667622721751,
                                5.425336627414,  7.565916226613,  10.120228568019, 13.130282482176, 16.654407708330,
                                20.776478899449, 25.623894226729, 31.407519169754, 38.530683306486, 48.026085572686};
const double cox_glweights[15] = {2.18234885940e-01, 3.42210177923e-01, 2.63027577942e-01, 1.26425818106e-01,
                                  4.02068649210e-02, 8.56387780361e-03, 1.21243614721e-03, 1.11674392344e-04,
                                  6.45992676202e-06, 2.22631690710e-07, 4.22743038498e-09, 3.92189726704e-11,
                                  1.45651526407e-13, 1.48302705111e-16, 1.60059490621e-20};

// Returns the linear predictor of sample member s and fills z, which needs k entries, with the
// covariates as the sums use them: regressors, time-varying covariates times tau, then a 0/1
// indicator per frailty group. With tau = 2, v = 3 and coefficient 0.1 a time-varying covariate
// stores 6 and adds 0.6.
double cox_xb(const cox_state& c, std::size_t s, const double* b, double tau, double* z)
{
    const int nx = c.nx, nt = c.ntvc;
    double eta = c.offsetvar ? c.off[s] : 0;
    const double* x = c.X.data() + s * static_cast<std::size_t>(nx);
    for (int j = 0; j < nx; ++j) {
        z[j] = x[j];
        eta += x[j] * b[j];
    }
    const double* v = c.V.data() + s * static_cast<std::size_t>(nt);
    for (int j = 0; j < nt; ++j) {
        z[nx + j] = v[j] * tau;
        eta += z[nx + j] * b[nx + j];
    }
    // Callers reuse one z for many observations, so the indicator of the previous group has to be
    // cleared. A group number outside 1..G sets no indicator and adds nothing.
    for (int gi = 0; gi < c.G; ++gi)
        z[nx + nt + gi] = 0;
    if (c.G) {
        const int gg = c.grp[s];
        if (gg >= 1 && gg <= c.G) {
            z[nx + nt + gg - 1] = 1;
            eta += b[nx + nt + gg - 1];
        }
    }
    return eta;
}

// The same predictor as cox_xb without filling z. The two must change together, because exactp
// combines values from both in one likelihood term.
double cox_xbonly(const cox_state& c, std::size_t s, const double* b, double tau)
{
    const int nx = c.nx, nt = c.ntvc;
    double eta = c.offsetvar ? c.off[s] : 0;
    const double* x = c.X.data() + s * static_cast<std::size_t>(nx);
    for (int j = 0; j < nx; ++j)
        eta += x[j] * b[j];
    const double* v = c.V.data() + s * static_cast<std::size_t>(nt);
    for (int j = 0; j < nt; ++j)
        eta += v[j] * tau * b[nx + j];
    if (c.G && c.grp[s] >= 1 && c.grp[s] <= c.G)
        eta += b[nx + nt + c.grp[s] - 1];
    return eta;
}

namespace {

// The running sums of one stratum: S0, S1 (k) and the lower triangle of S2,
// each with its compensation term.
struct risk_sums {
    int k = 0;
    bool fast = true;
    bool deriv = true;
    double S0 = 0, C0 = 0;
    std::vector<double> S1, C1, S2, C2;

    void init(int kk, bool fastsums, bool d)
    {
        k = kk;
        fast = fastsums;
        deriv = d;
        S1.assign(static_cast<std::size_t>(k), 0.0);
        C1.assign(static_cast<std::size_t>(k), 0.0);
        S2.assign(static_cast<std::size_t>(k) * k, 0.0);
        C2.assign(static_cast<std::size_t>(k) * k, 0.0);
    }
    void zero()
    {
        S0 = C0 = 0;
        std::fill(S1.begin(), S1.end(), 0.0);
        std::fill(C1.begin(), C1.end(), 0.0);
        std::fill(S2.begin(), S2.end(), 0.0);
        std::fill(C2.begin(), C2.end(), 0.0);
    }
    // In compensated mode the rounding error of each addition is gathered in c, and sum_kahan
    // needs the sum from before the addition for that, hence the copy. In fast mode c stays zero,
    // so the accessors below may add it in either mode.
    void acc(double& s, double& c, double x) const
    {
        if (fast) {
            s += x;
        } else {
            const double old = s;
            s = old + x;
            sum_kahan(&c, &s, &old, x);
        }
    }
    // Adds f (1, z, z z').
    void add(double f, const double* z)
    {
        acc(S0, C0, f);
        if (!deriv)
            return;
        // Only the lower triangle of S2 is filled. A negative f takes an observation out again,
        // provided it comes with the same z and risk that were added.
        for (int a = 0; a < k; ++a) {
            const double fa = f * z[a];
            acc(S1[static_cast<std::size_t>(a)], C1[static_cast<std::size_t>(a)], fa);
            double* row = S2.data() + static_cast<std::size_t>(a) * k;
            if (fast) {
                for (int e = 0; e <= a; ++e)
                    row[e] += fa * z[e];
            } else {
                double* crow = C2.data() + static_cast<std::size_t>(a) * k;
                for (int e = 0; e <= a; ++e)
                    acc(row[e], crow[e], fa * z[e]);
            }
        }
    }
    double s0() const { return S0 + C0; }
    double s1(int a) const { return S1[static_cast<std::size_t>(a)] + C1[static_cast<std::size_t>(a)]; }
    // Needs a >= e, since entries above the diagonal are never written.
    double s2(int a, int e) const  // a >= e
    {
        const std::size_t i = static_cast<std::size_t>(a) * k + e;
        return S2[i] + C2[i];
    }
};

// The working state of one evaluation. S and risk describe the same risk set in two ways, as sums
// and as a member list, and have to be updated together. ll, grad and info refer to the log
// likelihood itself; cox_lf changes the signs at the end. c and b are borrowed and must outlive
// the object.
struct sweep {
    cox_state& c;
    const double* b;
    bool deriv;
    int k;
    double ll = 0;
    std::vector<double> grad;  // d ll / d b
    std::vector<double> info;  // lower triangle of -d2 ll
    risk_sums S;
    cox_riskset risk;
    std::vector<double> z, z2, ZD;

    double& inf(int a, int e) { return info[static_cast<std::size_t>(a) * k + e]; }

    // W (m, V) of the current sums: the Breslow form of one step.
    void step(double W, const double* ZDsc, double scale)
    {
        // Adds -W ln S0, the failures' covariate total minus W times the risk-weighted mean, and W
        // times the risk-weighted variance. The caller adds the failures' own predictors to ll.
        // For three members with risk 1, z = 0, 1, 2 and one failure at z = 2, ll falls by ln 3,
        // the gradient gains 2 - 1 = 1 and the information 5/3 - 1 = 2/3.
        const double s0 = S.s0();
        ll -= W * std::log(s0);
        if (!deriv)
            return;
        for (int a = 0; a < k; ++a) {
            const double ma = S.s1(a) / s0;
            grad[static_cast<std::size_t>(a)] += ZDsc[a] * scale - W * ma;
            for (int e = 0; e <= a; ++e)
                inf(a, e) += W * (S.s2(a, e) / s0 - ma * S.s1(e) / s0);
        }
    }

    // Adds (sign +1) or removes (-1) observation s at tau.
    void put(std::size_t s, double tau, double sign)
    {
        // sign can also be a fraction, as when the Efron steps remove 1/d of each tied failure.
        // tau matters only with time-varying covariates.
        const double eta = cox_xb(c, s, b, tau, z.data());
        S.add(sign * c.w[s] * math_exp(eta), z.data());
    }

    int exactp(int J, int d, double tau);
    void exactm(int J, int d, double tau);
};

// The exact partial likelihood of a tie of d failures among the n members
// of the risk set: B = sum over sets of d members of the product of their
// risks, with its derivatives run beside the recursion.
int sweep::exactp(int J, int d, double tau)
{
    const std::vector<int>& mem = risk.members;
    const int n = static_cast<int>(mem.size());
    // The failures are themselves members of the risk set, so fewer members than failures means
    // the two disagree, and an error code is returned.
    if (n < d)
        return 9377;
    // If everyone at risk fails there is just one possible set, its probability is 1, and neither
    // the log likelihood nor the derivatives change.
    if (d == n)
        return 0;
    std::vector<double> r(static_cast<std::size_t>(n));
    std::vector<double> zm(static_cast<std::size_t>(n) * k);
    for (int q = 0; q < n; ++q) {
        const double eta = cox_xb(c, static_cast<std::size_t>(mem[static_cast<std::size_t>(q)]), b, tau,
                                  zm.data() + static_cast<std::size_t>(q) * k);
        r[static_cast<std::size_t>(q)] = math_exp(eta);
    }
    const std::size_t D1 = static_cast<std::size_t>(d) + 1;
    std::vector<double> B(D1), Da(D1), De(D1), F(D1);
    // One pass over the members; -1 for a or e leaves out that derivative. B[j] is the sum over
    // sets of size j, Da and De its first derivatives and F the mixed second one. Risks 1, 2, 3
    // with d = 2 take B[2] through 0, 2 and 11, which is 1*2 + 1*3 + 2*3.
    auto run = [&](int a, int e) {
        std::fill(B.begin(), B.end(), 0.0);
        std::fill(Da.begin(), Da.end(), 0.0);
        std::fill(De.begin(), De.end(), 0.0);
        std::fill(F.begin(), F.end(), 0.0);
        B[0] = 1;
        for (int q = 0; q < n; ++q) {
            const double rq = r[static_cast<std::size_t>(q)];
            const double za = a >= 0 ? zm[static_cast<std::size_t>(q) * k + a] : 0;
            const double ze = e >= 0 ? zm[static_cast<std::size_t>(q) * k + e] : 0;
            // j runs downwards so that entry j - 1 still excludes member q; upwards, a member
            // could enter the same set twice. Sets larger than the q + 1 members seen so far do
            // not exist, which gives the starting value.
            for (int j = std::min(q + 1, d); j >= 1; --j) {
                const std::size_t js = static_cast<std::size_t>(j);
                if (e >= 0)
                    F[js] += rq * (F[js - 1] + ze * Da[js - 1] + za * De[js - 1] + za * ze * B[js - 1]);
                if (a >= 0)
                    Da[js] += rq * (Da[js - 1] + za * B[js - 1]);
                if (e >= 0)
                    De[js] += rq * (De[js - 1] + ze * B[js - 1]);
                B[js] += rq * B[js - 1];
            }
        }
    };
    run(-1, -1);
    const double Bd = B[static_cast<std::size_t>(d)];
    double ED = 0;
    for (int q = 0; q < d; ++q) {
        const std::size_t s = static_cast<std::size_t>(c.rec[static_cast<std::size_t>(J + q)] >> 1);
        ED += cox_xbonly(c, s, b, tau);
    }
    ll += ED - std::log(Bd);
    if (!deriv)
        return 0;
    // One pass per first derivative and one per pair: k = 5 costs 1 + 5 + 15 = 21 passes, each
    // proportional to n times d. Ba is kept because the second derivatives below need it.
    std::vector<double> Ba(static_cast<std::size_t>(k));
    for (int a = 0; a < k; ++a) {
        run(a, -1);
        Ba[static_cast<std::size_t>(a)] = Da[static_cast<std::size_t>(d)];
        grad[static_cast<std::size_t>(a)] += ZD[static_cast<std::size_t>(a)] - Ba[static_cast<std::size_t>(a)] / Bd;
    }
    for (int a = 0; a < k; ++a)
        for (int e = 0; e <= a; ++e) {
            run(a, e);
            // The second derivative of ln B, which is what -ln B contributes to minus the Hessian.
            inf(a, e) += F[static_cast<std::size_t>(d)] / Bd -
                         Ba[static_cast<std::size_t>(a)] * Ba[static_cast<std::size_t>(e)] / (Bd * Bd);
        }
    return 0;
}

// The exact marginal likelihood of a tie: the integral over the 15-point
// Gauss-Laguerre rule, the tied failures already out of the sums.
void sweep::exactm(int J, int d, double tau)
{
    // The caller has already removed the tied failures, so s is the risk of those who remain. If
    // nobody remains the tie has probability 1 and adds nothing.
    const double s = S.s0();
    if (!(s > 0))
        return;
    std::vector<double> r(static_cast<std::size_t>(d)), wt(static_cast<std::size_t>(d));
    std::vector<double> Bz(static_cast<std::size_t>(d) * k);
    for (int q = 0; q < d; ++q) {
        const std::size_t o = static_cast<std::size_t>(c.rec[static_cast<std::size_t>(J + q)] >> 1);
        const double eta = cox_xb(c, o, b, tau, z.data());
        r[static_cast<std::size_t>(q)] = math_exp(eta);
        wt[static_cast<std::size_t>(q)] = c.w[o];
        // Bz is the derivative of ln(r / s): the failure's covariates minus the risk-weighted mean
        // of the remaining members.
        for (int a = 0; a < k; ++a)
            Bz[static_cast<std::size_t>(q) * k + a] = z[a] - S.s1(a) / s;
    }
    double Z = 0;
    std::vector<double> Za(static_cast<std::size_t>(k), 0.0), Zae(static_cast<std::size_t>(k) * k, 0.0);
    std::vector<double> Dq(static_cast<std::size_t>(d)), Aq(static_cast<std::size_t>(d)),
        sa(static_cast<std::size_t>(k));
    for (int q = 0; q < 15; ++q) {
        double P = 1;
        for (int i = 0; i < d; ++i) {
            // At node x the integrand is the product over failures of (1 - exp(-x r / s)) to the
            // power of the weight. For a single failure with r = s = 1 and weight 1 the integral
            // is 1/2, which equals r / (r + s).
            const double A = cox_glnodes[q] * r[static_cast<std::size_t>(i)] / s;
            const double v = std::exp(-A);
            P *= math_pow(1 - v, wt[static_cast<std::size_t>(i)]);
            Aq[static_cast<std::size_t>(i)] = A;
            // The derivative of ln(1 - v) with respect to ln A. Multiplied by Bz it gives the
            // derivative with respect to a coefficient.
            Dq[static_cast<std::size_t>(i)] = v * A / (1 - v);
        }
        const double WP = cox_glweights[q] * P;
        Z += WP;
        if (!deriv)
            continue;
        for (int a = 0; a < k; ++a) {
            double t = 0;
            for (int i = 0; i < d; ++i)
                t += wt[static_cast<std::size_t>(i)] * Dq[static_cast<std::size_t>(i)] *
                     Bz[static_cast<std::size_t>(i) * k + a];
            // sa is the derivative of ln P at this node, so WP * t is this node's share of the
            // derivative of Z.
            sa[static_cast<std::size_t>(a)] = t;
            Za[static_cast<std::size_t>(a)] += WP * t;
        }
        for (int a = 0; a < k; ++a)
            for (int e = 0; e <= a; ++e) {
                // The second derivative of P divided by P is the product of the first derivatives
                // of ln P plus its second derivative. The latter has two parts: D times the second
                // derivative of ln(r / s), which is S1 S1 / s^2 - S2 / s, and the change of D with
                // ln A, which is D (1 - A) - D^2, times BB.
                double t = sa[static_cast<std::size_t>(a)] * sa[static_cast<std::size_t>(e)];
                for (int i = 0; i < d; ++i) {
                    const double D = Dq[static_cast<std::size_t>(i)];
                    const double BB = Bz[static_cast<std::size_t>(i) * k + a] * Bz[static_cast<std::size_t>(i) * k + e];
                    t += wt[static_cast<std::size_t>(i)] * (D * (S.s1(a) * S.s1(e) / (s * s) + BB - S.s2(a, e) / s -
                                                                 Aq[static_cast<std::size_t>(i)] * BB) -
                                                            D * D * BB);
                }
                Zae[static_cast<std::size_t>(a) * k + e] += WP * t;
            }
    }
    if (!(Z > 0))
        return;
    ll += std::log(Z);
    if (!deriv)
        return;
    for (int a = 0; a < k; ++a) {
        grad[static_cast<std::size_t>(a)] += Za[static_cast<std::size_t>(a)] / Z;
        for (int e = 0; e <= a; ++e)
            inf(a, e) += Za[static_cast<std::size_t>(a)] * Za[static_cast<std::size_t>(e)] / (Z * Z) -
                         Zae[static_cast<std::size_t>(a) * k + e] / Z;
    }
}

}  // namespace

// Returns minus the log likelihood in *crit, or missing when it is not finite. With deriv nonzero
// it also returns the gradient of that criterion and its full Hessian with stride matsize;
// otherwise g and H are not touched and may be null. The return value is 0, an error code or the
// Break code. As a side effect it sets c.ties_seen.
int cox_lf(cox_state& c, const double* b, double* crit, double* g, double* H, int deriv)
{
    const int k = c.k;
    const int ms = settings.matsize;
    // Initialized by position, so the list must follow the field order of sweep.
    sweep sw{c, b, deriv != 0, k, 0, {}, {}, {}, {}, {}, {}, {}};
    try {
        sw.grad.assign(static_cast<std::size_t>(k), 0.0);
        sw.info.assign(static_cast<std::size_t>(k) * k, 0.0);
        sw.z.assign(static_cast<std::size_t>(k) + 1, 0.0);
        sw.z2.assign(static_cast<std::size_t>(k) + 1, 0.0);
        sw.ZD.assign(static_cast<std::size_t>(k) + 1, 0.0);
        sw.S.init(k, c.fastsums, deriv != 0);
        sw.risk.reset(c.N);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    const bool tvc = c.ntvc > 0;
    const int nrec = static_cast<int>(c.rec.size());
    int stratum_start = 0;
    for (int J = 0; J < nrec;) {
        if (int rc = brk_poll())
            return rc;
        const int r = c.rec[static_cast<std::size_t>(J)];
        // The bits above the lowest hold the sample index: record 13 refers to sample member 6.
        const std::size_t s = static_cast<std::size_t>(r >> 1);
        // Strata share coefficients but not risk sets, so sums and members start afresh, and the
        // start is remembered for the rebuilding below.
        if (cox_newstratum(c, static_cast<std::size_t>(J))) {
            sw.S.zero();
            sw.risk.clear();
            stratum_start = J;
        }
        const int kind = cox_reckind(c, r);
        // An entry into the risk set. The value 0 for tau does no harm with time-varying
        // covariates, because the sums are then rebuilt at each failure time before they are used.
        if (kind == 2) {
            sw.put(s, 0, 1);
            sw.risk.add(static_cast<int>(s));
            ++J;
            continue;
        }
        if (kind == 3) {
            // For the same reason the sums need no removal in that case, but the member list is
            // not rebuilt and must be kept up in both cases.
            if (!tvc)
                sw.put(s, 0, -1);
            sw.risk.del(static_cast<int>(s));
            ++J;
            continue;
        }
        // A failure time: its tie group.
        const double t = cox_rectime(c, r);
        const double tau = cox_rectau(c, r);
        // The interacted covariates change with tau, and with them the risk of everybody present,
        // so the sums are made again from the stratum's first record up to J: entries add, exits
        // subtract. The work grows with the number of failure times multiplied by the number of
        // earlier records.
        if (tvc) {
            sw.S.zero();
            for (int q = stratum_start; q < J; ++q) {
                const int rq = c.rec[static_cast<std::size_t>(q)];
                sw.put(static_cast<std::size_t>(rq >> 1), tau, cox_isexit(rq) ? -1 : 1);
            }
        }
        int d = 0;
        double WD = 0, ED = 0;
        std::fill(sw.ZD.begin(), sw.ZD.end(), 0.0);
        // Collects the consecutive failure records with exactly the same time. The first is
        // accepted without a test, so d is at least 1 and J always advances.
        while (J + d < nrec) {
            const int rq = c.rec[static_cast<std::size_t>(J + d)];
            if (d > 0 && (cox_reckind(c, rq) != 1 || cox_rectime(c, rq) != t))
                break;
            const std::size_t sq = static_cast<std::size_t>(rq >> 1);
            const double eta = cox_xb(c, sq, b, tau, sw.z.data());
            const double w = c.w[sq];
            WD += w;
            ED += w * eta;
            for (int a = 0; a < k; ++a)
                sw.ZD[static_cast<std::size_t>(a)] += w * sw.z[static_cast<std::size_t>(a)];
            ++d;
        }
        // Stays set once raised; cox_setup reads it after the fit to report the treatment of ties.
        if (d > 1)
            c.ties_seen = true;
        const int m = c.method;
        auto remove_group = [&](double frac) {
            for (int q = d - 1; q >= 0; --q)
                sw.put(static_cast<std::size_t>(c.rec[static_cast<std::size_t>(J + q)] >> 1), tau, -frac);
        };
        auto unlink_group = [&]() {
            for (int q = 0; q < d; ++q)
                sw.risk.del(c.rec[static_cast<std::size_t>(J + q)] >> 1);
        };
        // For a single failure the Efron and exact partial forms reduce to the Breslow one. The
        // exact marginal form does so only with weight 1, where its integral is r / (r + s). The
        // step comes before the removal because failures count in their own risk set.
        if (m == COX_BRESLOW || (d == 1 && (m == COX_EFRON || m == COX_EXACTP)) ||
            (d == 1 && WD == 1 && m == COX_EXACTM)) {
            sw.ll += ED;
            sw.step(WD, sw.ZD.data(), 1);
            remove_group(1);
            unlink_group();
        } else if (m == COX_EFRON) {
            sw.ll += ED;
            // The sums shrink by 1/d of the tied group between steps. Two tied failures of risk 1
            // in a total of 4 give -ln 4 - ln 3. The removal after the loop takes out the last
            // 1/d, so the group is gone completely.
            for (int j = 0; j < d; ++j) {
                if (j >= 1)
                    remove_group(1.0 / d);
                sw.step(WD / d, sw.ZD.data(), 1.0 / d);
            }
            remove_group(1.0 / d);
            unlink_group();
        } else if (m == COX_EXACTP) {
            // Has to run before the group is unlinked, because exactp reads the member list with
            // the failures still in it.
            if (int rc = sw.exactp(J, d, tau))
                return rc;
            remove_group(1);
            unlink_group();
        } else {
            // The opposite order: exactm expects the sums without the tied failures.
            remove_group(1);
            unlink_group();
            sw.exactm(J, d, tau);
        }
        J += d;
    }
    // The gamma-frailty penalty.
    if (c.G > 0) {
        // theta = 0.5 gives nu = 2. Each group coefficient u is a log frailty, and nu (u - exp(u))
        // is greatest at u = 0, so a larger nu pulls the frailties harder towards zero.
        const double nu = 1 / c.theta;
        const int f0 = c.nx + c.ntvc;
        std::vector<double> dg(static_cast<std::size_t>(c.G), 0.0);
        // Weighted number of failures in each group, leaving out members whose group number is
        // outside 1..G.
        for (int s = 0; s < c.N; ++s)
            if (c.fail[static_cast<std::size_t>(s)] && c.grp[static_cast<std::size_t>(s)] >= 1 &&
                c.grp[static_cast<std::size_t>(s)] <= c.G)
                dg[static_cast<std::size_t>(c.grp[static_cast<std::size_t>(s)] - 1)] +=
                    c.w[static_cast<std::size_t>(s)];
        for (int gi = 0; gi < c.G; ++gi) {
            const double u = b[f0 + gi];
            sw.ll += nu * (u - std::exp(u));
            if (deriv) {
                sw.grad[static_cast<std::size_t>(f0 + gi)] += nu * (1 - std::exp(u));
                sw.inf(f0 + gi, f0 + gi) += nu * std::exp(u);
            }
            // These terms do not depend on b, so they shift ll without touching the derivatives.
            // For a group without failures they add up to nu, which cancels the -nu from the line
            // above at u = 0.
            const double nd = nu + dg[static_cast<std::size_t>(gi)];
            sw.ll += nd * (1 - math_ln(nd)) + nu * math_ln(nu) + math_lngamma(nd) - math_lngamma(nu);
        }
    }
    *crit = std::isfinite(sw.ll) ? -sw.ll : DS_MISSING;
    if (deriv) {
        // The gradient changes sign to match the criterion, while info is already minus the second
        // derivative of ll. Both triangles of H are written from the lower one.
        for (int a = 0; a < k; ++a) {
            g[a] = -sw.grad[static_cast<std::size_t>(a)];
            for (int e = 0; e <= a; ++e)
                H[static_cast<std::size_t>(a) * ms + e] = H[static_cast<std::size_t>(e) * ms + a] = sw.inf(a, e);
        }
    }
    return break_rc;
}
