// _qreg: the engine of quantile (least absolute deviation) regression.  It
// minimises S = sum c(s_i) w_i r_i, twice the weighted check-function loss,
// with c(-1) = 2(q - 1), c(0) = 0, c(+1) = 2q, by a simplex method over
// bases of k observations: each basis fixes k observations with zero
// residuals; an iteration releases one of them (the position with the
// largest reduced cost) and admits the observation where the objective
// stops falling along the new direction, stepping over several sign changes
// at once.
//
// The basis factor B holds, column by column, the weighted regressor vectors
// a_c of the basis observations, LU-factorised in place with row pivoting
// (row order perm): U[j][c] = B[perm[j]][c] for j <= c and the multipliers
// L[l][j] = B[perm[l]][j] for l > j.  solve() gives p with a_c'p = rhs[c];
// dual() gives d with sum_c d_c a_c = g.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "linear_private.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_ml.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/lang/parse.h"

namespace {

// Larger than the step lengths expected; it stands for "no step found yet" in the ratio step.
constexpr double kBig = 1e38;

struct qreg_state {
    int n = 0;  // sample observations
    int k = 0;  // coefficients (the constant last)
    bool cons = true;
    bool weighted = false;
    double q = 0.5;
    // init() sets it to acc times the starting S, so the tolerance follows the scale of the data:
    // acc = 1e-10 and S = 5000 give 5e-7.
    double eps = 0;      // absolute tolerance
    double acc = 1e-10;  // accuracy
    double S = 0;        // sum of c(s) w r
    // 1 when no position is worth releasing, 3 when the iterations ran out, and 0 when the loop
    // ended for want of an observation to admit.
    int code = 0;
    int lastiter = 0;
    std::vector<int> obs;   // observation numbers of the sample
    std::vector<double> X;  // n x k regressors (1 for the constant)
    std::vector<double> y, w;
    std::vector<double> B;  // k x k, B[row * k + col]
    // first[c] is the sample index, from 0 to n - 1, of the observation at basis position c. It
    // indexes X, y and w, and is not the dataset's observation number kept in obs.
    std::vector<int> first, perm;
    // g is the sum of c(s) w x over the sample, to which basis observations add nothing because
    // c(0) = 0. d expresses g in the basis vectors, and delta is the direction in which b moves.
    // rhs is kept at zero between uses.
    std::vector<double> b, rhs, d, delta, g;
    // r holds unweighted residuals, but t is the rate at which the weighted residual w r falls per
    // unit of step.
    std::vector<double> r, t;  // residuals and rates
    std::vector<int> s;        // signs: -1, +1, 0 in the basis

    // For q = 0.75 the values are -0.5 and 1.5. The two sides differ by 2 whatever q is; iterate()
    // relies on that when a residual changes sign.
    double c(int sign) const { return sign < 0 ? 2 * (q - 1) : sign > 0 ? 2 * q : 0; }
    const double* x(int i) const { return X.data() + static_cast<std::size_t>(i) * k; }
    double& Bat(int row, int col) { return B[static_cast<std::size_t>(row) * k + col]; }
    double xdelta(int i) const
    {
        const double* xi = x(i);
        double sum = 0;
        for (int v = 0; v < k; ++v)
            sum += xi[v] * delta[v];
        return sum;
    }
};

// skip excludes the position being filled, whose old entry must not block a candidate.
bool in_basis(const qreg_state& st, int i, int skip)
{
    for (int c = 0; c < st.k; ++c)
        if (c != skip && st.first[c] == i)
            return true;
    return false;
}

// Factorises positions c0..k-1; new_basis: candidates are the sample
// observations after the previous one, else those recorded in first.
// Returns the last observation used or -1 when the sample runs out.
int factor(qreg_state& st, int c0, bool new_basis, double tol)
{
    // Columns before c0 are kept as factorised. Columns from c0 on are rebuilt one by one, since a
    // column depends on those to its left and not on those to its right.
    const int k = st.k;
    int cand = new_basis && c0 > 0 ? st.first[c0 - 1] : -1;
    for (int c = c0; c < k; ++c) {
        // A new basis goes through the sample in order. Otherwise the search begins at the
        // recorded observation and moves on, past members of the basis, when that one gives no
        // usable pivot.
        int i = new_basis ? cand + 1 : st.first[c];
        for (;; ++i) {
            if (i >= st.n)
                return -1;
            if (!new_basis && i != st.first[c] && in_basis(st, i, c))
                continue;
            const double* xi = st.x(i);
            const double wi = st.weighted ? st.w[i] : 1;
            for (int v = 0; v < k; ++v)
                st.Bat(v, c) = xi[v] * wi;
            // Applies the eliminations of the earlier columns to the new one. They must run in
            // order of j, because a step changes the entries that later steps read as their factor
            // f.
            for (int j = 0; j < c; ++j) {
                const double f = st.Bat(st.perm[j], c);
                for (int l = j + 1; l < k; ++l)
                    st.Bat(st.perm[l], c) -= st.Bat(st.perm[l], j) * f;
            }
            int best = -1;
            double bestval = 0;
            // Partial pivoting takes the largest remaining entry above tol. If there is none, the
            // observation's vector is to within tol a combination of the earlier columns, and the
            // next candidate is tried.
            for (int l = c; l < k; ++l) {
                const double a = std::fabs(st.Bat(st.perm[l], c));
                if (a > tol && (best < 0 || a > bestval)) {
                    best = l;
                    bestval = a;
                }
            }
            if (best < 0)
                continue;
            // Just the order is swapped and the rows of B stay in place, so the multipliers
            // already stored remain with their rows.
            std::swap(st.perm[c], st.perm[best]);
            st.first[c] = i;
            const double piv = st.Bat(st.perm[c], c);
            for (int l = c + 1; l < k; ++l)
                st.Bat(st.perm[l], c) /= piv;
            cand = i;
            break;
        }
    }
    return cand;
}

// p with a_c'p = rhs[c] for every position c.
void solve(qreg_state& st, double* p, const double* rhs)
{
    const int k = st.k;
    std::vector<double> u(static_cast<std::size_t>(k));
    for (int c = 0; c < k; ++c) {
        double sum = rhs[c];
        for (int j = 0; j < c; ++j)
            sum -= st.Bat(st.perm[j], c) * u[j];
        u[c] = sum / st.Bat(st.perm[c], c);
    }
    for (int l = k - 1; l >= 0; --l) {
        double sum = u[l];
        for (int m = l + 1; m < k; ++m)
            sum -= st.Bat(st.perm[m], l) * u[m];
        u[l] = sum;
    }
    // u is in pivot order; this puts the solution back in the order of the regressors.
    for (int l = 0; l < k; ++l)
        p[st.perm[l]] = u[l];
}

// d with sum_c d_c a_c = g.
void dual(qreg_state& st, double* d, const double* g)
{
    const int k = st.k;
    std::vector<double> z(static_cast<std::size_t>(k));
    for (int l = 0; l < k; ++l) {
        double sum = g[st.perm[l]];
        for (int j = 0; j < l; ++j)
            sum -= st.Bat(st.perm[l], j) * z[j];
        z[l] = sum;
    }
    for (int c = k - 1; c >= 0; --c) {
        double sum = z[c];
        for (int j = c + 1; j < k; ++j)
            sum -= st.Bat(st.perm[c], j) * d[j];
        d[c] = sum / st.Bat(st.perm[c], c);
    }
}

int iteration_line(int it, double S)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "Iteration %2d: sum of abs. weighted deviations = ", it);
    out_textin(OUT_TEXT, buf);
    out_textin(OUT_RESULT, nfmt_text("%10.0g", S));
    return out_textin(OUT_TEXT, "\n");
}

int trace_line(const qreg_state& st)
{
    std::string line;
    for (int v = 0; v < st.k; ++v) {
        // Five coefficients to a line: the first is indented by 12 blanks, the rest are set apart
        // by 2, and the last coefficient ends the line even if it is short.
        line += (v % 5 == 0 ? out_blanks(12) : out_blanks(2)) + nfmt_text("%9.0g", st.b[v]);
        if (v % 5 == 4 || v == st.k - 1) {
            out_textin(OUT_RESULT, line);
            out_nl();
            line.clear();
        }
    }
    return break_rc;
}

int init(qreg_state& st)
{
    const int k = st.k;
    if (k > settings.matsize)
        return err_msg(908);
    st.code = 0;
    st.B.assign(static_cast<std::size_t>(k) * k, 0.0);
    st.first.assign(static_cast<std::size_t>(k), -1);
    st.perm.resize(static_cast<std::size_t>(k));
    std::iota(st.perm.begin(), st.perm.end(), 0);
    for (auto* v : {&st.b, &st.rhs, &st.d, &st.delta, &st.g})
        v->assign(static_cast<std::size_t>(k), 0.0);
    st.r.assign(static_cast<std::size_t>(st.n), 0.0);
    st.t.assign(static_cast<std::size_t>(st.n), 0.0);
    st.s.assign(static_cast<std::size_t>(st.n), 1);
    // The starting basis is the first k linearly independent observations in sample order. -1
    // means that the sample does not contain that many.
    if (factor(st, 0, true, st.acc) < 0)
        return err_msg(RC_INSUFFOBS);
    for (int c = 0; c < k; ++c) {
        const int i = st.first[c];
        // The columns of B are weighted regressors, so y needs the same weight for the solution to
        // give zero residuals at the basis observations.
        st.rhs[c] = (st.weighted ? st.w[i] : 1) * st.y[i];
    }
    solve(st, st.b.data(), st.rhs.data());
    st.S = 0;
    for (int i = 0; i < st.n; ++i) {
        const double* xi = st.x(i);
        double xb = 0;
        for (int v = 0; v < k; ++v)
            xb += xi[v] * st.b[v];
        st.r[i] = st.y[i] - xb;
        // A residual of exactly zero outside the basis counts as positive, because sign 0 is
        // reserved for basis members.
        st.s[i] = st.r[i] < 0 ? -1 : 1;
        st.S += st.c(st.s[i]) * st.w[i] * st.r[i];
    }
    // iterate() sets one element of rhs to 1 and expects the others to be zero.
    std::fill(st.rhs.begin(), st.rhs.end(), 0.0);
    // This has to follow the loop above, which gave the basis observations a sign too, and precede
    // the sum for g, which must leave them out.
    for (int c = 0; c < k; ++c)
        st.s[st.first[c]] = 0;
    for (int i = 0; i < st.n; ++i) {
        const double f = st.c(st.s[i]) * st.w[i];
        if (f == 0)
            continue;
        const double* xi = st.x(i);
        for (int v = 0; v < k; ++v)
            st.g[v] += f * xi[v];
    }
    st.eps = st.acc * st.S;
    return 0;
}

// A residual that reaches zero at step length lambda; i is its sample index.
struct ratio_entry {
    double lambda;
    int i;
};

// An iteration finds the basis position to release, the direction this opens, and the observation
// to admit, then updates signs, g, factor, residuals and b together. These must stay consistent,
// since the next iteration starts from them without recomputing g.
int iterate(qreg_state& st, int maxiter, bool trace)
{
    const int k = st.k;
    int it = 1;
    for (; it <= maxiter; ++it) {
        st.lastiter = it;
        iteration_line(it, st.S);
        if (trace)
            trace_line(st);
        out_flush();
        if (break_rc)
            return break_rc;
        dual(st, st.d.data(), st.g.data());
        // The leaving position.
        int pstar = -1, e = 1;
        double best = st.eps;
        for (int p = 0; p < k; ++p) {
            const int ep = st.d[p] < 0 ? -1 : 1;
            // F is the rate at which S falls when position p is released toward the side ep. It is
            // positive when d lies outside -2q to 2(1 - q). For q = 0.5 and d = 1.8, F is 0.8; for
            // d = -0.6 it is -0.4 and the position stays.
            const double F = (st.c(-ep) + st.d[p]) * ep;
            if (F >= best) {
                best = F;
                pstar = p;
                e = ep;
            }
        }
        // No release lowers S by more than the tolerance, so the present basis is the solution.
        if (pstar < 0) {
            st.code = 1;
            break;
        }
        // A residual crossing zero changes the slope of S by twice its rate, so the sums of rates
        // below are compared with half the reduced cost.
        const double v = best / 2;
        // A unit right-hand side gives a direction along which the released observation's weighted
        // fit moves by 1 while the other basis observations keep zero residuals.
        st.rhs[pstar] = 1;
        solve(st, st.delta.data(), st.rhs.data());
        st.rhs[pstar] = 0;
        for (int i = 0; i < st.n; ++i)
            st.t[i] = st.s[i] == 0 ? 0 : e * st.w[i] * st.xdelta(i);
        // The ratio step: the observation at which the slope of S along the
        // direction turns positive; those crossed before it change sign.
        std::vector<ratio_entry> list;
        // cand is the observation to admit and fallback the one with the shortest positive step. K
        // sums the rates of the crossings in list and of cand, plus eps, and L is the part that
        // belongs to cand.
        int cand = -1, fallback = -1;
        double lmax = kBig, lmin = kBig, K = st.eps, L = 0;
        for (int i = 0; i < st.n; ++i) {
            if (int rc = brk_poll())
                return rc;
            // Positive when the residual shrinks toward zero along the direction. The others move
            // away, so they can't be crossed.
            const double a = st.s[i] * st.t[i];
            if (!(a > st.eps))
                continue;
            // The step at which this residual reaches zero, w r / t: a residual of 3 with unit
            // weight and t = 2 gets there at 1.5.
            double lambda = st.r[i] / st.t[i];
            if (st.weighted)
                lambda *= st.w[i];
            if (lambda > 0 && lambda < lmin) {
                lmin = lambda;
                fallback = i;
            }
            // A crossing at or beyond the present candidate can't change the choice.
            if (lambda >= lmax)
                continue;
            // P sums the rates up to and including this observation, leaving out the candidate.
            // Below v the slope has not yet turned, so the observation is merely crossed and goes
            // into list.
            const double P = K + a - L;
            if (P < v) {
                list.push_back({lambda, i});
                K += a;
                continue;
            }
            K = P;
            // Finds the turning point in one pass without sorting. Take v = 1 and pairs of lambda
            // and rate (3, 0.6), (1, 0.7), (2, 0.5), ignoring eps. The first is listed. The second
            // brings the sum to 1.3, which needs the entry at 3, so that becomes the candidate.
            // The third makes 0.7 + 0.5 = 1.2 without it, so the candidate moves to 2.
            for (;;) {
                lmax = lambda;
                int jbest = -1;
                for (std::size_t j = 0; j < list.size(); ++j)
                    if (list[j].lambda > lmax &&
                        (jbest < 0 || list[j].lambda > list[static_cast<std::size_t>(jbest)].lambda))
                        jbest = static_cast<int>(j);
                if (jbest < 0) {
                    cand = i;
                    L = a;
                    break;
                }
                const ratio_entry je = list[static_cast<std::size_t>(jbest)];
                const double aj = st.s[je.i] * st.t[je.i];
                // Without the farthest entry the sum would fall short of v, so that entry is the
                // turning point, and the new observation takes its slot among those crossed.
                if (K - aj < v) {
                    cand = je.i;
                    lmax = je.lambda;
                    L = aj;
                    list[static_cast<std::size_t>(jbest)] = {lambda, i};
                    break;
                }
                // The sum suffices without this entry, so it lies beyond the turning point and is
                // dropped; the order of list does not matter.
                list[static_cast<std::size_t>(jbest)] = list.back();
                list.pop_back();
                K -= aj;
            }
        }
        // No residual reaches zero along the direction, so there is nothing to admit. The loop
        // ends with code still 0.
        if (fallback < 0)
            break;
        double lambda = lmax;
        // The rates together never reach v, so the step goes to the nearest crossing instead.
        // Nothing lies before that one, hence the empty list.
        if (cand < 0) {
            cand = fallback;
            lambda = st.r[cand] / st.t[cand];
            if (st.weighted)
                lambda *= st.w[cand];
            list.clear();
            out_textin(OUT_TEXT, "(small step)\n");
        }
        for (const ratio_entry& u : list) {
            // Going from sign s to -s changes c by -2s, which is what g must lose. f has to be
            // computed before the sign is flipped.
            const double f = 2 * st.s[u.i] * st.w[u.i];
            const double* xu = st.x(u.i);
            for (int vv = 0; vv < k; ++vv)
                st.g[vv] -= f * xu[vv];
            st.s[u.i] = -st.s[u.i];
        }
        const int o = st.first[pstar];
        const int nn = cand;
        // The released observation had sign 0 and so got rate 0 above; its true rate is e, because
        // its weighted fit moves by 1 per unit of delta.
        st.t[o] = e;
        {
            // g gains the leaving observation at its new sign -e and loses the entering one at its
            // old sign, which therefore must be read before it is set to 0.
            const double fo = st.w[o] * st.c(-e), fn = st.c(st.s[nn]) * st.w[nn];
            const double* xo = st.x(o);
            const double* xn = st.x(nn);
            for (int vv = 0; vv < k; ++vv)
                st.g[vv] += fo * xo[vv] - fn * xn[vv];
        }
        st.s[o] = -e;
        st.s[nn] = 0;
        st.first[pstar] = nn;
        // Positions before pstar are unchanged, so the factorisation resumes there.
        if (factor(st, pstar, false, st.eps) < 0)
            return err_msg(RC_INSUFFOBS);
        st.S = 0;
        for (int i = 0; i < st.n; ++i) {
            // t is a rate of the weighted residual, so dividing by the weight turns it back to the
            // scale of r.
            st.r[i] -= lambda * st.t[i] / st.w[i];
            st.S += st.c(st.s[i]) * st.w[i] * st.r[i];
        }
        for (int vv = 0; vv < k; ++vv)
            st.b[vv] += e * lambda * st.delta[vv];
        // Past the admitted observation the slope of S is proportional to K - v. When that is zero
        // to within the tolerance, S stays flat beyond this point and other coefficients fit
        // equally well.
        if (K - v < st.eps)
            out_textin(OUT_TEXT, "note:  alternate solutions exist\n");
    }
    // Leaving by break keeps it at or below maxiter, so this picks out the loop that ran to its
    // end.
    if (it > maxiter)
        st.code = 3;
    // b is solved afresh from the final basis, so the rounding errors of the step-by-step updates
    // do not carry into the reported coefficients.
    for (int c = 0; c < k; ++c) {
        const int i = st.first[c];
        st.rhs[c] = (st.weighted ? st.w[i] : 1) * st.y[i];
    }
    solve(st, st.b.data(), st.rhs.data());
    std::fill(st.rhs.begin(), st.rhs.end(), 0.0);
    res_store.oldres[7] = st.lastiter;
    res_r_scalar("ic", st.lastiter);
    return break_rc;
}

int post(qreg_state& st)
{
    const int k = st.k;
    const int n = st.n;
    res_e_clear();
    double W = 0;
    for (int i = 0; i < n; ++i)
        W += st.w[i];
    // The raw quantile of y.
    std::vector<int> idx(static_cast<std::size_t>(n));
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return st.y[a] < st.y[b]; });
    int m = 0;
    // Without weights the quantile is the order statistic floor((n + 1) q), held within 1 to n.
    // For n = 10, q = 0.5 takes the 5th value, and q = 0.05 gives 0, which is raised to the 1st.
    if (!st.weighted) {
        m = static_cast<int>(std::floor((n + 1) * st.q));
        m = std::clamp(m, 1, n) - 1;
    } else {
        double cum = 0;
        // The last observation is the default, in case rounding leaves the final share just below
        // q. With sorted weights 1, 1, 2 and q = 0.5 the second value is taken, as its share is
        // exactly 0.5.
        m = n - 1;
        for (int j = 0; j < n; ++j) {
            cum += st.w[idx[j]];
            if (cum / W >= st.q) {
                m = j;
                break;
            }
        }
    }
    const double yq = st.y[idx[m]];
    // The same loss as S, but around the raw quantile in place of the fitted values, so the two
    // can be compared.
    double sum_rdev = 0;
    for (int i = 0; i < n; ++i) {
        const double dv = st.y[i] - yq;
        sum_rdev += st.w[i] * st.c(dv > 0 ? 1 : -1) * dv;
    }
    // The density estimate from the residuals of the fit.
    std::vector<double> res(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double* xi = st.x(i);
        double xb = 0;
        for (int v = 0; v < k; ++v)
            xb += xi[v] * st.b[v];
        // Basis residuals are zero by construction; setting them exactly keeps rounding noise from
        // deciding the sort and the sign tests below.
        res[i] = st.s[i] == 0 ? 0 : st.y[i] - xb;
    }
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return res[a] < res[b]; });
    // rr and ww give residual and weight by rank, counted from 1.
    auto rr = [&](int j) { return res[idx[j - 1]]; };
    auto ww = [&](int j) { return st.w[idx[j - 1]]; };
    int mm = n;
    double cum = 0;
    for (int j = 1; j <= n; ++j) {
        cum += ww(j);
        if (cum >= st.q * W) {
            mm = j;
            break;
        }
    }
    // Splits the weight of the observation at the quantile into the parts above and below it. For
    // 9 unit weights and q = 0.5, the rank is 5 and both parts are 0.5.
    double excess = cum - st.q * W;
    double below = ww(mm) - excess;
    const double h = std::sqrt(W);
    int j1 = mm;
    // Moves outward until the residual is strictly positive and at least h of weight is covered,
    // or the sample ends. In the example h = 3, so ranks 6 to 8 are added, if the residual at 8 is
    // positive, and the 3.5 covered is cut to 3. The lower side mirrors this and reaches rank 2.
    while (j1 < n && (rr(j1) <= 0 || h > excess)) {
        ++j1;
        excess += ww(j1);
    }
    excess = std::min(excess, h);
    int j2 = mm;
    if (mm > 1) {
        while (j2 > 1 && (rr(j2) >= 0 || h > below)) {
            --j2;
            below += ww(j2);
        }
    }
    below = std::min(below, h);
    const double delta = rr(j1) - rr(j2);
    // The covered weight less k, as a share of W, over the distance between the two residuals.
    // With k = 2 the example gives (3 + 3 - 2) / 9 / delta. The residuals are sorted, so delta is
    // at least 0; when it is 0 the estimate is 0 and no division takes place.
    const double fr = delta > 0 ? (below + excess - k) / W / delta : delta;
    res_r_scalar("f_r", fr);
    res_r_scalar("j1_r", j1);
    res_r_scalar("j2_r", j2);
    double* o = res_store.oldres;
    o[10] = fr;
    o[15] = j1;
    o[16] = j2;
    mat_nsguard g(MAT_NS_EST);
    // "mns" receives the final g here, the signed weighted sums of the regressors.
    if (!mat_storerow("mns", st.g.data(), 0, k - 1) || reg_storenames(k, st.cons) ||
        !mat_storerow("_b", st.b.data(), 0, k - 1))
        return res_e_fail(true);
    // "VCE" is not part of these results; the record carries what predict needs.
    reg_model rec{};
    // sum_y carries the raw quantile of y in this record, not a sum.
    rec.sum_y = yq;
    rec.N = n;
    rec.df_r = n - k;
    rec.rank = k;
    rec.s2 = 1;
    rec.step = -1;
    rec.cons = st.cons ? 1 : 0;
    rec.hascons = 1;
    lex_copyn(rec.depname, var_name(prs_vl_var(0)), sizeof rec.depname);
    if (reg_storerecord(rec, k))
        return res_e_fail(true);
    est_kind = 15;
    est_tsflag = 0;
    // The numbered results repeat the e() scalars stored below, so a change to one set has to be
    // made in the other. Slot 7 was filled by iterate() and slots 10, 15 and 16 above.
    o[1] = n;
    o[2] = W;
    o[3] = k - 1;
    o[9] = st.S;
    o[11] = st.q;
    o[12] = yq;
    o[13] = sum_rdev;
    o[14] = st.code;
    int rc = res_e_scalar("N", n);
    if (!rc)
        rc = res_e_scalar("sum_w", W);
    if (!rc)
        rc = res_e_scalar("df_m", k - 1);
    if (!rc)
        rc = res_e_scalar("sum_adev", st.S);
    if (!rc)
        rc = res_e_scalar("q", st.q);
    if (!rc)
        rc = res_e_scalar("q_v", yq);
    if (!rc)
        rc = res_e_scalar("sum_rdev", sum_rdev);
    if (!rc)
        rc = res_e_scalar("convcode", st.code);
    if (rc)
        return res_e_fail(true);
    return 0;
}

int run(qreg_state& st, int maxiter, bool trace)
{
    // The sample: regressors, y and weights of the marked observations.
    const int nreg = prs_cmd.vl_count - 1;
    st.k = nreg + (st.cons ? 1 : 0);
    if (st.k > settings.matsize)
        return err_msg(908);
    st.weighted = est_hasweights();
    try {
        (void)est_forsample<est_poll::none>(prs_cmd.in_first, prs_cmd.in_last, est_state.ycode, [&](int i) {
            st.obs.push_back(i);
            st.y.push_back(ds_getnum(prs_vl_var(0), i));
            // A weight of 1 is stored without weights, so the formulas that multiply or divide by
            // w need no separate case.
            st.w.push_back(st.weighted ? ds_getnum(est_state.wvar, i) : 1.0);
            // A row of X is filled in varlist order with the constant last, the order in which the
            // coefficients are later named and stored.
            for (int j = 1; j <= nreg; ++j)
                st.X.push_back(ds_getnum(prs_vl_var(j), i));
            if (st.cons)
                st.X.push_back(1.0);
        });  // no Break poll and a body that never stops it: always 0
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    st.n = static_cast<int>(st.obs.size());
    // init() supplies the basis, signs and g that iterate() updates, and post() needs the final
    // basis and signs, so the three must run in this order.
    if (int rc = init(st))
        return rc;
    if (int rc = iterate(st, maxiter, trace))
        return rc;
    return post(st);
}

}  // namespace

int cmd__qreg(int)
{
    bool given = false;
    if (int rc = reg_startcmd(prs_aweight | prs_fweight, false, false, &given))
        return rc;
    prs_cmdline& c = prs_cmd;
    // Used here for parsing the common options and for the collinearity step; of its fields run()
    // gets just maxiter and trace.
    ml_state ml = ml_newstate();
    ml.model = 15;
    if (int rc = ml_parseopts(ml, 4, 3, 4, 2, 2, 0))
        return rc;
    qreg_state st;
    double v = 0;
    if (prs_opt_numbers("accuracy", 2, &v, 1, true) == 1)
        st.acc = v;
    if (prs_opt_numbers("quantile", 2, &v, 1, true) == 1)
        st.q = v;
    if (int rc = prs_opt_level(1))
        return rc;
    // The quantile is a fraction, so 50 is refused where 0.5 is meant. The negated test refuses
    // NaN as well.
    if (!(st.q > 0 && st.q < 1)) {
        out_classguard g;
        out_textin(OUT_ERROR, "quantile() must be between 0 and 1\n");
        return RC_SYNTAX;
    }
    if (given) {
        st.cons = prs_opt_onoff("constant", 1, 1) != 0;
        if (c.vl_count < 2 && !st.cons)
            return err_msg(RC_TOOFEWVARS);
        ml.cons = st.cons ? 1 : 0;
        if (int rc = est_marktouse(true, 3, 0, 0, 0)) {
            est_clear();
            return reg_byrc(rc);
        }
        int rc = est_rmcoll(1, ml, true);
        if (rc) {
            est_clear();
            return reg_byrc(rc < 0 ? RC_NOOBS : rc);
        }
        // The collinearity step works on ml, so its setting for the constant is read back before
        // run() sizes the model.
        st.cons = ml.cons != 0;
    }
    if (int rc = prs_opt_check())
        return rc;
    // There is no replay: without a varlist the options are checked and nothing is printed.
    if (!given)
        return 0;
    prs_wgt_default(prs_aweight, 1);
    const int rc = run(st, ml.maxiter, ml.trace != 0);
    if (rc) {
        est_clear();
        return rc < 0 ? 0 : rc;
    }
    return 0;
}
