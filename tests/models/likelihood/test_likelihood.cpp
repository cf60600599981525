// Engines of the likelihood models checked against second methods: the Cox
// partial likelihood by ties method against closed forms, brute-force
// subset sums and numerical integration, its derivatives against finite
// differences; the conditional logit likelihood against enumeration of the
// sets of positives, its derivatives and scores.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "clogit_private.h"
#include "cox_private.h"

namespace {

// A small Cox sample: times with ties, two covariates, one censoring.
cox_state make_cox(int method, bool weights)
{
    // Eight records with one entry time, stratum and group, so the risk set at t is simply every
    // record with time >= t. The failure times are 2, 3, 5, 6 and 8, with two failures tied at 3
    // and two at 6. The fourth record is censored at 3 and still counts as at risk there.
    cox_state c;
    c.method = method;
    const double t[] = {2, 3, 3, 3, 5, 6, 6, 8};
    const int f[] = {1, 1, 1, 0, 1, 1, 1, 1};
    const double x1[] = {0.5, -1, 2, 0.3, 1.2, -0.4, 0.8, 0.1};
    const double x2[] = {1, 0, 1, 1, 0, 0, 1, 0};
    const double w[] = {1, 2, 1, 3, 1, 2, 1, 1};
    c.N = 8;
    c.nx = 2;
    c.k = c.m = 2;
    c.weighted = weights;
    for (int s = 0; s < c.N; ++s) {
        c.obs.push_back(s + 1);
        c.t.push_back(t[s]);
        c.t0.push_back(0);
        c.fail.push_back(static_cast<unsigned char>(f[s]));
        c.w.push_back(weights ? w[s] : 1);
        c.off.push_back(0);
        c.tau.push_back(0);
        c.stratum.push_back(0);
        c.grp.push_back(0);
        // Covariates are stored record by record, nx = 2 values each; eta() relies on this layout
        // when it reads X[2s] and X[2s + 1].
        c.X.push_back(x1[s]);
        c.X.push_back(x2[s]);
    }
    // Runs once all the vectors are filled, before any cox_lf call on this state. EXPECT rather
    // than ASSERT, because gtest's ASSERT macros need a function returning void.
    EXPECT_EQ(cox_records(c), 0);
    return c;
}

// Evaluates the value alone: null gradient and Hessian with a last argument of 0. The result is a
// criterion to minimise, the negative of the log likelihood, so callers comparing it with
// direct_ll flip the sign.
double crit_of(cox_state& c, const std::vector<double>& b)
{
    double cr = 0;
    EXPECT_EQ(cox_lf(c, b.data(), &cr, nullptr, nullptr, 0), 0);
    return cr;
}

// Risk sets by brute force: those with time >= t.
std::vector<int> at_risk(const cox_state& c, double t)
{
    std::vector<int> r;
    // The comparison includes records censored exactly at t. Entry times and strata are not looked
    // at, which is right only while make_cox leaves them all zero.
    for (int s = 0; s < c.N; ++s)
        if (c.t[static_cast<std::size_t>(s)] >= t)
            r.push_back(s);
    return r;
}

double eta(const cox_state& c, int s, const std::vector<double>& b)
{
    return c.X[static_cast<std::size_t>(s) * 2] * b[0] + c.X[static_cast<std::size_t>(s) * 2 + 1] * b[1];
}

// The log partial likelihood of each method computed directly.
double direct_ll(const cox_state& c, const std::vector<double>& b)
{
    std::vector<double> times;
    for (int s = 0; s < c.N; ++s)
        if (c.fail[static_cast<std::size_t>(s)])
            times.push_back(c.t[static_cast<std::size_t>(s)]);
    // std::unique drops adjacent duplicates only, so the sort must come first: 2, 3, 3, 5, 6, 6, 8
    // becomes 2, 3, 5, 6, 8.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    double ll = 0;
    for (double t : times) {
        std::vector<int> D;
        // Exact equality of doubles works here because t was copied from the same vector.
        for (int s = 0; s < c.N; ++s)
            if (c.fail[static_cast<std::size_t>(s)] && c.t[static_cast<std::size_t>(s)] == t)
                D.push_back(s);
        const std::vector<int> R = at_risk(c, t);
        // S0, ED and WD carry the record weights, SD does not. The branches that use SD are
        // therefore valid for unweighted cases only. With weights, the tie at 3 gives WD = 2 + 1 =
        // 3.
        double S0 = 0, SD = 0, ED = 0, WD = 0;
        for (int s : R)
            S0 += c.w[static_cast<std::size_t>(s)] * std::exp(eta(c, s, b));
        for (int s : D) {
            SD += std::exp(eta(c, s, b));
            ED += c.w[static_cast<std::size_t>(s)] * eta(c, s, b);
            WD += c.w[static_cast<std::size_t>(s)];
        }
        const int d = static_cast<int>(D.size());
        // With a single failure and unit weights all the methods reduce to this form. Taking it
        // for d == 1 also keeps the last failure time out of the integral below: at 8 one record
        // is at risk, so S0 - SD would be 0 and would be divided by.
        if (c.method == COX_BRESLOW || d == 1) {
            ll += ED - WD * std::log(S0);
        } else if (c.method == COX_EFRON) {
            // The j-th of the d tied failures sees the risk sum less j/d of the failures' own sum.
            // For b = 0 at time 3, S0 = 7 and SD = 2, so the logs are of 7 and 6. The cast keeps j
            // / d from being an integer division.
            ll += ED;
            for (int j = 0; j < d; ++j)
                ll -= std::log(S0 - static_cast<double>(j) / d * SD);
        } else if (c.method == COX_EXACTP) {
            // Sum over all subsets of R of size d.
            const int n = static_cast<int>(R.size());
            // Each bit of the mask picks one member of R, and only masks with d bits count. For b
            // = 0 at time 3, n = 7 and d = 2, so B = 21. The cost doubles with each record at
            // risk, and the shift needs n below 32.
            double B = 0;
            for (unsigned mask = 0; mask < (1u << n); ++mask) {
                if (__builtin_popcount(mask) != d)
                    continue;
                double p = 1;
                for (int q = 0; q < n; ++q)
                    if (mask & (1u << q))
                        p *= std::exp(eta(c, R[static_cast<std::size_t>(q)], b));
                B += p;
            }
            ll += ED - std::log(B);
        } else {
            // The marginal integral by composite Simpson on [0, 60].
            const double s = S0 - SD;
            // The integrand is e^-x times, for each failure, 1 - exp(-x r/s), where r is its risk
            // score and s the sum over the records at risk that do not fail. For b = 0 at time 6,
            // s = 1 and the integral of e^-x (1 - e^-x)^2 is 1/3.
            auto f = [&](double x) {
                double p = std::exp(-x);
                for (int q : D)
                    p *= 1 - std::exp(-x * std::exp(eta(c, q, b)) / s);
                return p;
            };
            // Simpson's rule needs an even number of intervals: inner points weigh 4 when odd and
            // 2 when even. Stopping at 60 loses less than e^-60.
            const int n = 200000;
            const double h = 60.0 / n;
            double sum = f(0) + f(60);
            for (int i = 1; i < n; ++i)
                sum += f(i * h) * (i % 2 ? 4 : 2);
            ll += std::log(sum * h / 3);
        }
    }
    return ll;
}

// tol is relative to the size of the log likelihood and serves the likelihood test only; the
// derivative test has fixed tolerances.
struct MethodCase {
    int method;
    bool weights;
    double tol;
};

class CoxMethods : public ::testing::TestWithParam<MethodCase> {};

TEST_P(CoxMethods, LikelihoodMatchesDirectForm)
{
    const MethodCase mc = GetParam();
    cox_state c = make_cox(mc.method, mc.weights);
    // At b = 0 every risk score is 1, which checks the counting of ties and risk sets; the second
    // point brings the covariates in.
    for (const std::vector<double>& b : {std::vector<double>{0, 0}, std::vector<double>{0.3, -0.7}}) {
        const double ll = -crit_of(c, b);
        EXPECT_NEAR(ll, direct_ll(c, b), mc.tol * std::fabs(ll));
    }
}

TEST_P(CoxMethods, DerivativesMatchFiniteDifferences)
{
    const MethodCase mc = GetParam();
    cox_state c = make_cox(mc.method, mc.weights);
    // The Hessian is laid out with rows of settings.matsize, not of k, so the buffers are sized by
    // it and element (a, e) sits at a * ms + e.
    const int ms = settings.matsize;
    std::vector<double> b{0.3, -0.7}, g(static_cast<std::size_t>(ms)), H(static_cast<std::size_t>(ms) * ms);
    double cr = 0;
    ASSERT_EQ(cox_lf(c, b.data(), &cr, g.data(), H.data(), 1), 0);
    const double h = 1e-5;
    for (int a = 0; a < 2; ++a) {
        std::vector<double> bp(b), bm(b);
        bp[static_cast<std::size_t>(a)] += h;
        bm[static_cast<std::size_t>(a)] -= h;
        // The gradient belongs to the minimised criterion, so it is compared with differences of
        // crit_of without a sign change. The Hessian is then checked against central differences
        // of that gradient.
        EXPECT_NEAR(g[static_cast<std::size_t>(a)], (crit_of(c, bp) - crit_of(c, bm)) / (2 * h), 1e-6);
        std::vector<double> gp(static_cast<std::size_t>(ms)), gm(static_cast<std::size_t>(ms)), Hs(H.size());
        double x = 0;
        cox_lf(c, bp.data(), &x, gp.data(), Hs.data(), 1);
        cox_lf(c, bm.data(), &x, gm.data(), Hs.data(), 1);
        for (int e = 0; e < 2; ++e)
            EXPECT_NEAR(H[static_cast<std::size_t>(a) * ms + e],
                        (gp[static_cast<std::size_t>(e)] - gm[static_cast<std::size_t>(e)]) / (2 * h), 1e-5);
    }
}

// Weights are tried with Breslow only, the one form direct_ll computes with them in full. The
// exact marginal case has a looser tolerance, its reference being a numerical integral.
INSTANTIATE_TEST_SUITE_P(Ties, CoxMethods,
                         ::testing::Values(MethodCase{COX_BRESLOW, false, 1e-13}, MethodCase{COX_BRESLOW, true, 1e-13},
                                           MethodCase{COX_EFRON, false, 1e-13}, MethodCase{COX_EXACTP, false, 1e-13},
                                           MethodCase{COX_EXACTM, false, 1e-6}));

TEST(CoxLf, CompensatedAndPlainSumsAgree)
{
    cox_state c = make_cox(COX_EFRON, false);
    const std::vector<double> b{0.2, 0.4};
    c.fastsums = true;
    const double plain = crit_of(c, b);
    c.fastsums = false;
    EXPECT_NEAR(crit_of(c, b), plain, 1e-13 * std::fabs(plain));
}

TEST(CoxLf, GaussLaguerreRuleIntegratesPolynomials)
{
    // The rule is exact for x^j e^-x up to degree 29: the integrals are j!.
    for (int j : {0, 1, 2, 5, 10}) {
        // j = 0 checks that the weights sum to 1, and j = 10 must give 3628800, hence the relative
        // tolerance.
        double s = 0;
        for (int q = 0; q < 15; ++q)
            s += cox_glweights[q] * std::pow(cox_glnodes[q], j);
        EXPECT_NEAR(s, std::tgamma(j + 1.0), 1e-10 * std::tgamma(j + 1.0)) << j;
    }
}

// ---- conditional logit ---------------------------------------------------------------------

TEST(Clogit, LnChooseMatchesLgamma)
{
    // For example n = 5, k = 2 gives ln(120 / (2 * 6)) = ln 10. The 1 + in the tolerance keeps it
    // above zero at n = 1, where lgamma(2) is 0.
    for (int n = 1; n <= 30; ++n)
        for (int k = 0; k <= n; ++k)
            EXPECT_NEAR(clog_lnchoose(n, k), std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0),
                        1e-12 * (1 + std::lgamma(n + 1.0)));
}

// Two groups: 5 observations with 2 positives, 4 with 1.
clog_data make_groups()
{
    clog_data d;
    d.nx = 2;
    const double x1[] = {0.1, -0.3, 1.2, 0.7, 2.0, 0.5, -1.0, 0.4, 1.5};
    const double x2[] = {1, 0, 0, 1, 1, 0, 1, 1, 0};
    const unsigned char y[] = {0, 0, 0, 1, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) {
        d.obs.push_back(i + 1);
        d.X.push_back(x1[i]);
        d.X.push_back(x2[i]);
        d.y.push_back(y[i]);
        d.w.push_back(1);
    }
    // gstart has one entry more than there are groups: group g covers observations gstart[g] up to
    // but not including gstart[g + 1]. gt must agree with the positives in y, here observations 3
    // and 4, then 8, counting from 0.
    d.gstart = {0, 5, 9};
    d.gw = {1, 2};
    d.gt = {2, 1};
    d.several = true;
    return d;
}

TEST(Clogit, LikelihoodMatchesEnumerationOfPositiveSets)
{
    const clog_data d = make_groups();
    const double b[] = {0.6, -0.4};
    double lnL = 0;
    ASSERT_EQ(clog_eval(d, b, 0, &lnL, nullptr, nullptr, 0, nullptr), 0);
    double want = 0;
    for (int g = 0; g < 2; ++g) {
        const int a = d.gstart[static_cast<std::size_t>(g)], z = d.gstart[static_cast<std::size_t>(g) + 1];
        const int n = z - a, t = d.gt[static_cast<std::size_t>(g)];
        auto xb = [&](int i) {
            return d.x(static_cast<std::size_t>(i))[0] * b[0] + d.x(static_cast<std::size_t>(i))[1] * b[1];
        };
        double num = 0, den = 0;
        for (int i = a; i < z; ++i)
            if (d.y[static_cast<std::size_t>(i)])
                num += xb(i);
        // The denominator sums exp(xb) over every way to place t positives among n observations:
        // 10 of the 32 masks in the first group, 4 of the 16 in the second.
        for (unsigned mask = 0; mask < (1u << n); ++mask) {
            if (__builtin_popcount(mask) != t)
                continue;
            double s = 0;
            for (int q = 0; q < n; ++q)
                if (mask & (1u << q))
                    s += xb(a + q);
            den += std::exp(s);
        }
        // The group weight multiplies the whole group's term. Unlike cox_lf, clog_eval returns the
        // log likelihood itself, so no sign is flipped in the comparison.
        want += d.gw[static_cast<std::size_t>(g)] * (num - std::log(den));
    }
    EXPECT_NEAR(lnL, want, 1e-13 * std::fabs(want));
}

TEST(Clogit, DerivativesAndScores)
{
    const clog_data d = make_groups();
    std::vector<double> b{0.6, -0.4};
    double lnL = 0, g[2], H[4], sc[9];
    ASSERT_EQ(clog_eval(d, b.data(), 2, &lnL, g, H, 2, sc), 0);
    auto ll = [&](const std::vector<double>& bb) {
        double v = 0;
        clog_eval(d, bb.data(), 0, &v, nullptr, nullptr, 0, nullptr);
        return v;
    };
    const double h = 1e-5;
    for (int a = 0; a < 2; ++a) {
        std::vector<double> bp(b), bm(b);
        bp[static_cast<std::size_t>(a)] += h;
        bm[static_cast<std::size_t>(a)] -= h;
        EXPECT_NEAR(g[a], (ll(bp) - ll(bm)) / (2 * h), 1e-7);
        double gp[2], gm[2], Hs[4], v;
        clog_eval(d, bp.data(), 1, &v, gp, Hs, 2, nullptr);
        clog_eval(d, bm.data(), 1, &v, gm, Hs, 2, nullptr);
        // H is the negative of the second derivatives while g is the plain gradient, hence the
        // minus sign before the difference.
        for (int e = 0; e < 2; ++e)
            EXPECT_NEAR(H[a * 2 + e], -(gp[e] - gm[e]) / (2 * h), 1e-6);
    }
    // Group weights times the scores times the regressors give the gradient.
    for (int a = 0; a < 2; ++a) {
        // The scores come without the group weights, so 1 and 2 from gw are applied here; the
        // split at i < 5 mirrors gstart.
        double s = 0;
        for (int i = 0; i < 9; ++i)
            s += (i < 5 ? 1 : 2) * sc[i] * d.x(static_cast<std::size_t>(i))[a];
        EXPECT_NEAR(s, g[a], 1e-12);
    }
}

}  // namespace
