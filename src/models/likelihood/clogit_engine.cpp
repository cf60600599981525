// The shared engine of conditional logistic regression: loading the sample
// in group order, the group scan, ln C(n, k) and the likelihood evaluation
// with the set recursions for groups with several positives.
#include <algorithm>
#include <cstdio>
#include <new>
#include <numeric>

#include "clogit_private.h"
#include "zanto/platform/break.h"
#include "zanto/core/rc.h"

namespace {

// A failure whose message is printed in the text class.
int text_rc(const char* text, int rc)
{
    out_classguard g;
    out_textin(OUT_TEXT, text);
    return rc;
}

}  // namespace

// Copies the estimation sample into d, with X holding one row of nx regressors per observation.
// clog_groupscan finds groups as runs of equal values, so the rows must come out group by group.
// With sorted set, the sort is skipped and the visiting order is kept, which makes contiguous
// groups the caller's duty. The group tables of d are not filled here; clog_groupscan does that.
int clog_load(clog_data& d, int groupvar, int offsetvar, bool sorted)
{
    const int n = prs_cmd.vl_count;
    d.nx = n - 1;
    d.hasoff = offsetvar != 0;
    const bool weighted = est_hasweights();
    const bool strgroup = ds_isstrtype(var_type(groupvar));
    std::vector<int> obs;
    try {
        if (int rc = est_forsample<est_poll::sample_inner>(prs_cmd.in_first, prs_cmd.in_last, est_state.ycode,
                                                           [&](int i) { obs.push_back(i); }))
            return rc;
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    if (obs.size() < 2)
        return text_rc("insufficient observations\n", RC_NOOBS);
    if (!sorted) {
        // By group, then outcome (negatives first), then observation number.
        std::vector<double> gnum;
        std::vector<std::string> gstr;
        std::vector<unsigned char> pos;
        try {
            // Observation numbers start at 1, so the key arrays have one extra slot and can be
            // indexed by the number itself.
            const std::size_t top = static_cast<std::size_t>(ds_nobs()) + 1;
            pos.assign(top, 0);
            if (strgroup)
                gstr.resize(top);
            else
                gnum.assign(top, 0.0);
            char buf[DS_STRMAX + 1];
            for (int i : obs) {
                pos[static_cast<std::size_t>(i)] = ds_getnum(prs_vl_var(0), i) != 0;
                if (strgroup)
                    gstr[static_cast<std::size_t>(i)] = ds_getstr(groupvar, i, buf);
                else
                    gnum[static_cast<std::size_t>(i)] = ds_getnum(groupvar, i);
            }
            // The keys were fetched beforehand, so the comparisons read no data set cells.
            // std::sort is not stable; the final comparison of observation numbers makes the order
            // unique and repeatable. Observations 4, 5, 6 of one group with outcomes 1, 0, 1 come
            // out as 5, 4, 6.
            std::sort(obs.begin(), obs.end(), [&](int a, int b) {
                const std::size_t ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
                if (strgroup) {
                    const int c = gstr[ia].compare(gstr[ib]);
                    if (c != 0)
                        return c < 0;
                } else if (gnum[ia] != gnum[ib]) {
                    return gnum[ia] < gnum[ib];
                }
                if (pos[ia] != pos[ib])
                    return pos[ia] < pos[ib];
                return a < b;
            });
        } catch (const std::bad_alloc&) {
            return err_msg(RC_NOMEM_OS);
        }
    }
    try {
        d.obs = obs;
        d.X.clear();
        d.X.reserve(obs.size() * static_cast<std::size_t>(d.nx));
        d.y.clear();
        d.w.clear();
        d.off.clear();
        for (int i : obs) {
            if (int rc = brk_poll10())
                return rc;
            for (int j = 1; j < n; ++j)
                d.X.push_back(ds_getnum(prs_vl_var(j), i));
            // Any nonzero outcome counts as positive, the same rule the sort key uses.
            d.y.push_back(ds_getnum(prs_vl_var(0), i) != 0 ? 1 : 0);
            // Unweighted data get weight 1, so later formulas multiply by the weight without
            // asking whether there is one.
            d.w.push_back(weighted ? ds_getnum(est_state.wvar, i) : 1.0);
            // d.off has entries only when hasoff is set, so each reader must test the flag before
            // indexing.
            if (d.hasoff)
                d.off.push_back(ds_getnum(offsetvar, i));
        }
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    return 0;
}

// Sums logarithms of ratios, so large binomial coefficients never have to be formed. Symmetry
// shortens the sum to the smaller of k and n - k terms. For n = 5, k = 2 the ratios are 4/2 and
// 5/1, whose product is 10, and the result is ln 10. k = 0 and k = n give 0.
double clog_lnchoose(int n, int k)
{
    const int m = std::min(k, n - k);
    if (m < 1)
        return 0;
    double s = 0;
    for (int i = 1; i <= m; ++i)
        s += std::log(static_cast<double>(n - m + i) / (m + 1 - i));
    return s;
}

namespace {

// Exact equality decides, for strings as for numbers. Each string has its own buffer because both
// must exist during the comparison.
bool samegroup(int groupvar, bool strgroup, int a, int b)
{
    if (strgroup) {
        char ba[DS_STRMAX + 1], bb[DS_STRMAX + 1];
        return std::strcmp(ds_getstr(groupvar, a, ba), ds_getstr(groupvar, b, bb)) == 0;
    }
    return ds_getnum(groupvar, a) == ds_getnum(groupvar, b);
}

}  // namespace

// Walks the runs of equal group values, keeps the groups that have both outcomes and replaces d by
// a squeezed copy with the tables gstart, gw and gt. clog_eval depends on those tables, so this
// must run after clog_load and before any evaluation. It also collects ln L at zero coefficients,
// the counts, and which regressors and offset vary within a kept group.
int clog_groupscan(clog_data& d, int groupvar, bool fweights, bool notes, bool esample, clog_scan& out)
{
    const bool strgroup = ds_isstrtype(var_type(groupvar));
    const bool weighted = est_hasweights();
    const int nx = d.nx;
    const std::size_t n = d.obs.size();
    out = clog_scan{};
    out.varies.assign(static_cast<std::size_t>(nx), false);
    std::vector<int> keep;
    std::vector<int> gstart;
    std::vector<double> gw;
    std::vector<int> gt;
    const int e = est_esample();
    std::size_t a = 0;
    // The current group occupies rows a to z - 1; z ends on the first row of the next group or on
    // n.
    while (a < n) {
        std::size_t z = a + 1;
        while (z < n && samegroup(groupvar, strgroup, d.obs[a], d.obs[z])) {
            if (int rc = brk_poll10())
                return rc;
            ++z;
        }
        const double w = d.w[a];
        int t = 0;
        std::vector<bool> vary(static_cast<std::size_t>(nx), false);
        bool offv = false;
        for (std::size_t i = a; i < z; ++i) {
            // The likelihood multiplies a whole group's term by one weight, taken from its first
            // row, so differing weights inside a group are refused.
            if (weighted && i > a && d.w[i] != w)
                return out_errline("weights must be the same for all observations in a group\n", 407);
            t += d.y[i];
            // Comparing with the first row is enough: if no row differs from it, the column is
            // constant in the group.
            for (int j = 0; j < nx; ++j)
                if (d.x(i)[j] != d.x(a)[j])
                    vary[static_cast<std::size_t>(j)] = true;
            if (d.hasoff && d.off[i] != d.off[a])
                offv = true;
        }
        const int dd = static_cast<int>(z - a);
        if (t >= 2)
            d.several = true;
        // With no positives or only positives there is just one possible set, so the group's
        // conditional probability is 1 whatever the coefficients are.
        if (t > 0 && t < dd) {
            // At zero coefficients and no offset every set of t members is equally likely, so the
            // group adds -w ln C(dd, t). Four observations with one positive give -ln 4 at weight
            // 1, with two positives -ln 6.
            out.ll_0 -= w * (t == 1 || t == dd - 1 ? std::log(static_cast<double>(dd)) : clog_lnchoose(dd, t));
            out.ngroups += fweights ? w : 1;
            out.wkept += w * dd;
            // Starts refer to the squeezed rows, hence the size of keep before this group is
            // appended. If a first group of 3 is dropped, the next kept group starts at 0, not 3.
            gstart.push_back(static_cast<int>(keep.size()));
            gw.push_back(w);
            gt.push_back(t);
            for (std::size_t i = a; i < z; ++i)
                keep.push_back(static_cast<int>(i));
            // Only kept groups count: a regressor that varies solely inside dropped groups is
            // still reported as not varying.
            for (int j = 0; j < nx; ++j)
                if (vary[static_cast<std::size_t>(j)])
                    out.varies[static_cast<std::size_t>(j)] = true;
            out.offvaries = out.offvaries || offv;
        } else {
            out.ndropgroups += fweights ? w : 1;
            out.ndropobs += fweights ? w * dd : dd;
            // d.obs translates the row back to its observation number, so the dropped group also
            // leaves the marked estimation sample.
            if (esample && e)
                for (std::size_t i = a; i < z; ++i)
                    ds_putbyte(e, d.obs[i], 0);
        }
        a = z;
    }
    if (gw.empty())
        return text_rc("outcome does not vary in any group\n", RC_NOOBS);
    out_classguard og;
    if (d.several && notes)
        out_textin(OUT_TEXT, "note: multiple positive outcomes within groups encountered.\n");
    if (out.ndropgroups > 0 && notes) {
        char buf[64];
        if (out.ndropgroups == 1)
            std::snprintf(buf, sizeof buf, "1 group (");
        else
            std::snprintf(buf, sizeof buf, "%.0f groups (", out.ndropgroups);
        std::string cnt;
        if (fweights)
            cnt = est_fmttrim("%12.0g", out.ndropobs);
        else
            cnt = std::to_string(static_cast<long>(out.ndropobs));
        out_textin(OUT_TEXT, std::string("note: ") + buf + cnt + " obs) dropped due to all positive or\n" +
                                 "      all negative outcomes.\n");
    }
    // Squeeze the dropped groups out.
    clog_data k;
    // The copy is built on the side and moved into d at the end, so running out of memory while
    // copying rows leaves d as it was.
    k.nx = nx;
    k.hasoff = d.hasoff;
    k.several = d.several;
    try {
        for (int i : keep) {
            const std::size_t s = static_cast<std::size_t>(i);
            k.obs.push_back(d.obs[s]);
            k.X.insert(k.X.end(), d.x(s), d.x(s) + nx);
            k.y.push_back(d.y[s]);
            k.w.push_back(d.w[s]);
            if (d.hasoff)
                k.off.push_back(d.off[s]);
        }
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    k.gstart = std::move(gstart);
    // The extra entry closes the last group, so group g always runs from gstart[g] up to gstart[g
    // + 1]. Kept groups of 3 and 4 rows give 0, 3, 7.
    k.gstart.push_back(static_cast<int>(keep.size()));
    k.gw = std::move(gw);
    k.gt = std::move(gt);
    out.nkept = static_cast<double>(keep.size());
    d = std::move(k);
    return 0;
}

// Rebuilds X with rows one column narrower. d.nx changes only after the copy, because the old rows
// are read at the old width. The varlist is left alone, so the caller has to shift it in step.
void clog_dropcol(clog_data& d, int j)
{
    const int nx = d.nx;
    std::vector<double> X;
    X.reserve(d.obs.size() * static_cast<std::size_t>(nx - 1));
    for (std::size_t e = 0; e < d.obs.size(); ++e)
        for (int c = 0; c < nx; ++c)
            if (c != j)
                X.push_back(d.x(e)[c]);
    d.X = std::move(X);
    d.nx = nx - 1;
}

namespace {

// The group pieces: centred regressors, linear predictors and u.
struct group_work {
    std::vector<double> c;  // d x nx centred regressors
    std::vector<double> e;  // centred linear predictor
    std::vector<double> u;  // exp(e - m)
    // Largest entry of e in the group.
    double m = 0;
};

// Centring the regressors and the offset within the group shifts the sum of every set of t members
// by the same amount, so the likelihood is unchanged while the numbers stay small.
void group_prepare(const clog_data& d, int g, const double* b, group_work& gw)
{
    const int a = d.gstart[static_cast<std::size_t>(g)], z = d.gstart[static_cast<std::size_t>(g) + 1];
    const int dd = z - a, nx = d.nx;
    gw.c.assign(static_cast<std::size_t>(dd) * nx, 0.0);
    gw.e.assign(static_cast<std::size_t>(dd), 0.0);
    gw.u.assign(static_cast<std::size_t>(dd), 0.0);
    std::vector<double> mean(static_cast<std::size_t>(nx), 0.0);
    double omean = 0;
    for (int i = a; i < z; ++i) {
        for (int j = 0; j < nx; ++j)
            mean[static_cast<std::size_t>(j)] += d.x(static_cast<std::size_t>(i))[j];
        if (d.hasoff)
            omean += d.off[static_cast<std::size_t>(i)];
    }
    for (double& v : mean)
        v /= dd;
    omean /= dd;
    gw.m = -DS_MISSING;
    for (int i = 0; i < dd; ++i) {
        const double* x = d.x(static_cast<std::size_t>(a + i));
        double s = d.hasoff ? d.off[static_cast<std::size_t>(a + i)] - omean : 0;
        for (int j = 0; j < nx; ++j) {
            const double cv = x[j] - mean[static_cast<std::size_t>(j)];
            gw.c[static_cast<std::size_t>(i) * nx + j] = cv;
            s += cv * b[j];
        }
        gw.e[static_cast<std::size_t>(i)] = s;
        gw.m = std::max(gw.m, s);
    }
    // Subtracting the largest predictor keeps each u at or below 1. With e of 800 and -800, u
    // becomes 1 and 0, where exp(800) would overflow a double. clog_eval allows for the shift in
    // its ln L term.
    for (int i = 0; i < dd; ++i)
        gw.u[static_cast<std::size_t>(i)] = std::exp(gw.e[static_cast<std::size_t>(i)] - gw.m);
}

// B_t of the values u (u[skip] taken as 0 when skip >= 0).
double set_sum(const std::vector<double>& u, int t, int skip, std::vector<double>& B)
{
    // B[k] is the sum, over all sets of k members seen so far, of the product of their u; the
    // empty set gives B[0] = 1.
    B.assign(static_cast<std::size_t>(t) + 1, 0.0);
    B[0] = 1;
    const int dd = static_cast<int>(u.size());
    for (int i = 0; i < dd; ++i) {
        if (i == skip)
            continue;
        const double ui = u[static_cast<std::size_t>(i)];
        // k must fall, so that B[k - 1] does not yet contain member i; rising k would use the
        // member twice. For u = 1, 2, 3 and t = 2, B[2] goes 0, 2, 11, and 11 is 1*2 + 1*3 + 2*3.
        // The bound i + 1 skips sets larger than the members seen.
        for (int k = std::min(i + 1, t); k >= 1; --k)
            B[static_cast<std::size_t>(k)] += ui * B[static_cast<std::size_t>(k) - 1];
    }
    return B[static_cast<std::size_t>(t)];
}

}  // namespace

// Adds up the groups' terms for data prepared by clog_groupscan. Level 0 gives ln L alone, 1 adds
// the gradient and 2 minus the Hessian, written in the leading nx by nx block of rows stride
// apart. grad and negH may be null at levels that do not use them. scores is filled whenever it is
// given, whatever the level. lnL is set only after all groups are done, so an early error return
// leaves it untouched.
int clog_eval(const clog_data& d, const double* b, int deriv, double* lnL, double* grad, double* negH, int stride,
              double* scores)
{
    const int nx = d.nx;
    double ll = 0;
    if (deriv >= 1)
        std::fill(grad, grad + nx, 0.0);
    if (deriv >= 2)
        for (int i = 0; i < nx; ++i)
            std::fill(negH + static_cast<std::size_t>(i) * stride, negH + static_cast<std::size_t>(i) * stride + nx,
                      0.0);
    group_work gw;
    std::vector<double> B, D, F, G, E, Ex(static_cast<std::size_t>(nx)), z(static_cast<std::size_t>(nx));
    for (int g = 0; g < d.ngroups(); ++g) {
        if (int rc = brk_poll10())
            return rc;
        const int a = d.gstart[static_cast<std::size_t>(g)], zend = d.gstart[static_cast<std::size_t>(g) + 1];
        const int dd = zend - a, t = d.gt[static_cast<std::size_t>(g)];
        const double w = d.gw[static_cast<std::size_t>(g)];
        group_prepare(d, g, b, gw);
        const double Bt = set_sum(gw.u, t, -1, B);
        // sp is lowered by m once per positive, t times in all. Each product in B_t carries the
        // same factor exp(-t m), so m cancels in the difference below.
        double sp = 0;
        for (int i = 0; i < dd; ++i)
            if (d.y[static_cast<std::size_t>(a + i)])
                sp += gw.e[static_cast<std::size_t>(i)] - gw.m;
        ll += w * (sp - std::log(Bt));
        if (scores) {
            for (int i = 0; i < dd; ++i) {
                double P;
                // P is the probability that member i is among the t positives: one minus the share
                // of sets that leave it out. With u = 1, 1, 1 and t = 2, B_t is 3, one set omits
                // i, and P is 2/3. The score y - P does not include the weight.
                if (t == 1) {
                    P = gw.u[static_cast<std::size_t>(i)] / Bt;
                } else {
                    std::vector<double> Bs;
                    P = 1 - set_sum(gw.u, t, i, Bs) / Bt;
                }
                scores[a + i] = d.y[static_cast<std::size_t>(a + i)] - P;
            }
        }
        // An offset-only model has ln L and scores but no derivatives to form.
        if (deriv < 1 || nx == 0)
            continue;
        auto cx = [&](int i, int j) { return gw.c[static_cast<std::size_t>(i) * nx + j]; };
        // A single positive makes the sets single members, so plain weighted averages replace the
        // recursions.
        if (t == 1) {
            // E_p[x] of the centred regressors, p_i = u_i / B_1.
            std::fill(Ex.begin(), Ex.end(), 0.0);
            for (int i = 0; i < dd; ++i)
                for (int j = 0; j < nx; ++j)
                    Ex[static_cast<std::size_t>(j)] += gw.u[static_cast<std::size_t>(i)] * cx(i, j);
            for (double& v : Ex)
                v /= Bt;
            // The one positive contributes its regressors minus their expectation.
            for (int i = 0; i < dd; ++i)
                if (d.y[static_cast<std::size_t>(a + i)])
                    for (int j = 0; j < nx; ++j)
                        grad[j] += w * (cx(i, j) - Ex[static_cast<std::size_t>(j)]);
            // Minus the Hessian is the covariance matrix of the regressors under p. Only l >= j is
            // summed; the lower triangle is mirrored after the last group.
            if (deriv >= 2)
                for (int i = 0; i < dd; ++i) {
                    const double p = gw.u[static_cast<std::size_t>(i)] / Bt;
                    for (int j = 0; j < nx; ++j) {
                        const double aj = cx(i, j) - Ex[static_cast<std::size_t>(j)];
                        for (int l = j; l < nx; ++l)
                            negH[static_cast<std::size_t>(j) * stride + l] +=
                                w * p * aj * (cx(i, l) - Ex[static_cast<std::size_t>(l)]);
                    }
                }
            continue;
        }
        // Several positives: D_k = dB_k/db_j runs beside B_k.
        for (int j = 0; j < nx; ++j) {
            B.assign(static_cast<std::size_t>(t) + 1, 0.0);
            D.assign(static_cast<std::size_t>(t) + 1, 0.0);
            B[0] = 1;
            for (int i = 0; i < dd; ++i) {
                const double ui = gw.u[static_cast<std::size_t>(i)], c = cx(i, j);
                for (int k = std::min(i + 1, t); k >= 1; --k) {
                    const std::size_t ks = static_cast<std::size_t>(k);
                    // The product rule applied to u_i B[k - 1], where u_i has derivative c u_i.
                    // Both updates read slot k - 1, which still lacks member i because k falls.
                    D[ks] += ui * (D[ks - 1] + c * B[ks - 1]);
                    B[ks] += ui * B[ks - 1];
                }
            }
            double spos = 0;
            for (int i = 0; i < dd; ++i)
                if (d.y[static_cast<std::size_t>(a + i)])
                    spos += cx(i, j);
            // D_t / B_t is the expected sum of regressor j over the sets of t members, to be
            // compared with the observed sum spos.
            grad[j] += w * (spos - D[static_cast<std::size_t>(t)] / B[static_cast<std::size_t>(t)]);
            // Dividing by t as well spreads that expectation over the members. If D_t / B_t is 3
            // and t is 2, z is 1.5; taking it off each member lowers every set sum by 3 and makes
            // its expectation 0.
            z[static_cast<std::size_t>(j)] = D[static_cast<std::size_t>(t)] / (t * B[static_cast<std::size_t>(t)]);
        }
        if (deriv < 2)
            continue;
        // Second derivatives with the regressors centred once more by z, so
        // that the first derivatives of ln B_t vanish: d2 ln B_t = E_t / B_t.
        for (int j = 0; j < nx; ++j)
            for (int l = j; l < nx; ++l) {
                // One recursion is run for each pair j <= l. F and G carry the first derivatives
                // with respect to coefficients j and l, and E the mixed second derivative, all
                // beside B.
                const std::size_t T1 = static_cast<std::size_t>(t) + 1;
                B.assign(T1, 0.0);
                F.assign(T1, 0.0);
                G.assign(T1, 0.0);
                E.assign(T1, 0.0);
                B[0] = 1;
                for (int i = 0; i < dd; ++i) {
                    const double ui = gw.u[static_cast<std::size_t>(i)];
                    const double al = cx(i, j) - z[static_cast<std::size_t>(j)];
                    const double ga = cx(i, l) - z[static_cast<std::size_t>(l)];
                    for (int k = std::min(i + 1, t); k >= 1; --k) {
                        const std::size_t ks = static_cast<std::size_t>(k);
                        // The product rule taken twice: both derivatives may fall on the sets so
                        // far, both on u_i, or one on each. As above, every term reads slot k - 1
                        // before member i enters it.
                        E[ks] += ui * (E[ks - 1] + al * ga * B[ks - 1] + al * G[ks - 1] + ga * F[ks - 1]);
                        F[ks] += ui * (F[ks - 1] + al * B[ks - 1]);
                        G[ks] += ui * (G[ks - 1] + ga * B[ks - 1]);
                        B[ks] += ui * B[ks - 1];
                    }
                }
                // The positives' own sum is linear in b and drops out of second derivatives, so
                // the curvature of ln B_t is all that remains, with a plus sign for minus the
                // Hessian.
                negH[static_cast<std::size_t>(j) * stride + l] +=
                    w * E[static_cast<std::size_t>(t)] / B[static_cast<std::size_t>(t)];
            }
    }
    if (deriv >= 2)
        for (int j = 0; j < nx; ++j)
            for (int l = j + 1; l < nx; ++l)
                negH[static_cast<std::size_t>(l) * stride + j] = negH[static_cast<std::size_t>(j) * stride + l];
    *lnL = ll;
    return break_rc;
}
