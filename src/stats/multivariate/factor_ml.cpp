// Maximum-likelihood factor analysis: the uniquenesses psi minimise the
// discrepancy (N/2) sum over the k - m smallest eigenvalues theta of
// Psi^-1/2 Co Psi^-1/2 of (theta - ln theta - 1), by the shared Newton
// maximizer with an evaluator and a step kept inside [0, 1] of our own;
// the bound on the number of factors, repeated starts (protect, random),
// the loadings and the two likelihood-ratio tests.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "mv_private.h"
#include "zanto/interp/interp.h"
#include "zanto/core/nobj.h"
#include "zanto/expr/rng.h"
#include "zanto/data/sort.h"
#include "zanto/expr/specialfn.h"

namespace {

constexpr double kBoundGap = 0.00002;  // a uniqueness this close to 0 or 1 is at its bound

// What the evaluator works with during one fit.
struct ml_fit {
    fac_record* rec = nullptr;
    mv_mat Co;
    int m = 0;
    mv_mat A;                   // the Hessian approximation of the last evaluation
    std::vector<double> theta;  // eigenvalues of the last evaluation ("M2")
    mv_mat omega;               // their eigenvectors ("W")
};

int text(const std::string& s) { return out_textin(OUT_TEXT, s); }
int result(const std::string& s) { return out_textin(OUT_RESULT, s); }

// The bounded step: the Newton direction A^-1 g shortened so that no
// uniqueness leaves [0, 1], uniquenesses at a bound held, and the scaled
// gradient direction when Newton's does not descend.  H and g are left for
// the maximizer, which moves psi by -H^-1 g.
int fac_mlstep(ml_fit& f, double* H, const double* psi, double* g)
{
    const int k = f.rec->k;
    const std::size_t ms = static_cast<std::size_t>(settings.matsize);
    mv_mat A = f.A;
    mv_mat test = A;
    if (int rc = mv_sweepinv(test))
        return rc;
    int mode = 1;
    std::vector<double> d(static_cast<std::size_t>(k));
    mv_mat Hm;
    double t = 1;
    // Cleared once per step: after a re-inversion the held uniquenesses
    // have no direction left, but they are still at their bound.
    f.rec->bound_active = 0;
    for (;;) {
        for (int i = 0; i < k; ++i) {
            double s = 0;
            for (int j = 0; j < k; ++j)
                s += test(i, j) * g[j];
            d[static_cast<std::size_t>(i)] = s;
        }
        Hm = A;
        bool reinvert = false;
        for (int i = 0; i < k; ++i) {
            const double di = d[static_cast<std::size_t>(i)];
            if ((psi[i] < kBoundGap && di > 0) || (1 - psi[i] < kBoundGap && di < 0)) {
                f.rec->bound_active = 1;
                if (Hm(i, i) > 0)
                    reinvert = true;
                for (int j = 0; j < k; ++j)
                    Hm(i, j) = Hm(j, i) = 0;
            }
        }
        if (reinvert) {
            A = Hm;
            test = A;
            if (int rc = mv_sweepinv(test))
                return rc;
            continue;
        }
        if (mode == 1)
            for (double di : d)
                if (std::fabs(di) > 2)
                    mode = 2;
        t = 1;
        for (int i = 0; i < k; ++i) {
            const double di = d[static_cast<std::size_t>(i)];
            if (!(Hm(i, i) > 0))
                continue;
            if (di > 0)
                t = std::min(t, psi[i] / di);
            else if (di < 0)
                t = std::min(t, (1 - psi[i]) / -di);
        }
        double l = 0;
        for (int i = 0; i < k; ++i)
            if (Hm(i, i) > 0)
                l += t * d[static_cast<std::size_t>(i)] * g[i];
        if ((mode == 1 && l > 0 && t >= 0.01) || mode == 3)
            break;
        // Fall back to the gradient, scaled by the Rayleigh quotient of A.
        double gAg = 0, gg = 0;
        for (int i = 0; i < k; ++i) {
            gg += g[i] * g[i];
            for (int j = 0; j < k; ++j)
                gAg += g[i] * A(i, j) * g[j];
        }
        const double c = gg > 0 ? gAg / gg : 1;
        A = mv_identity(k);
        for (int i = 0; i < k; ++i)
            A(i, i) = c;
        mode = 3;
        test = A;
        if (int rc = mv_sweepinv(test))
            return rc;
    }
    if (t < 1)
        for (int i = 0; i < k; ++i)
            g[i] *= t * (1 - 0.00001);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            H[static_cast<std::size_t>(i) * ms + static_cast<std::size_t>(j)] = Hm(i, j);
    brk_poll();
    return break_rc;
}

// One evaluation at psi: the discrepancy, its gradient and the Hessian
// approximation, then the bounded step.
int fac_mleval(ml_fit& f, const double* psi, double* crit, double* g, double* H)
{
    fac_record& rec = *f.rec;
    const int k = rec.k, m = f.m;
    ++rec.evalcount;
    for (int i = 0; i < k; ++i)
        if (psi[i] < 0 || psi[i] > 1) {
            *crit = 2 * rec.crit_best;
            return 0;
        }
    std::vector<double> s(static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i)
        s[static_cast<std::size_t>(i)] = std::sqrt(psi[i]);
    mv_mat R(k, k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            R(i, j) = f.Co(i, j) / (s[static_cast<std::size_t>(i)] * s[static_cast<std::size_t>(j)]);
    if (int rc = mv_symeig(R, f.theta))
        return rc;
    f.omega = R;
    double F = 0;
    for (int j = m; j < k; ++j) {
        const double th = f.theta[static_cast<std::size_t>(j)];
        if (!(th > 0)) {
            *crit = 2 * rec.crit_best;
            return 0;
        }
        F += th - std::log(th) - 1;
    }
    F *= rec.N / 2.0;
    *crit = F;
    if (rec.evalcount == 1 || F < rec.crit_best)
        rec.crit_best = F;
    for (int j = 0; j < k; ++j) {
        double sum = 0;
        for (int r = m; r < k; ++r)
            sum += f.omega(j, r) * f.omega(j, r) * (1 - f.theta[static_cast<std::size_t>(r)]);
        g[j] = sum / psi[j];
    }
    // A = ((I - Omega_m Omega_m')_jl / (s_j s_l))^2.
    f.A = mv_mat(k, k);
    for (int j = 0; j < k; ++j)
        for (int l = 0; l < k; ++l) {
            double b = 0;
            for (int r = 0; r < m; ++r)
                b += f.omega(j, r) * f.omega(l, r);
            const double a = ((j == l ? 1 : 0) - b) / (s[static_cast<std::size_t>(j)] * s[static_cast<std::size_t>(l)]);
            f.A(j, l) = a * a;
        }
    return fac_mlstep(f, H, psi, g);
}

// One maximisation from psi.  -1: the number of factors was lowered (the
// caller starts again), 0 done, else a return code.
int fac_mlrun(ml_fit& f, ml_state& st, std::vector<double>& psi, bool log)
{
    fac_record& rec = *f.rec;
    const std::size_t ms = static_cast<std::size_t>(settings.matsize);
    std::vector<double> b, g, H;
    try {
        b.assign(ms, 0.0);
        g.assign(ms, 0.0);
        H.assign(ms * ms, 0.0);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    std::copy(psi.begin(), psi.end(), b.begin());
    const int saved_iter = st.maxiter;
    const bool lowered = rec.factors_not_given && f.m > 1;
    if (lowered)
        st.maxiter = 25;
    const std::uint8_t saved_log = st.log;
    st.log = log ? 1 : 0;
    st.zero_converges = 0;
    st.k = rec.k;
    const ml_evaluator eval = [&f](ml_state&, const double* p, double* crit, double* gr, double* h, int) {
        return fac_mleval(f, p, crit, gr, h);
    };
    const int rc = ml_maximize(1, st, eval, b.data(), g.data(), H.data());
    st.log = saved_log;
    if (rc)
        return rc;
    std::copy(b.begin(), b.begin() + rec.k, psi.begin());
    if (lowered) {
        st.maxiter = saved_iter;
        if (st.code == ML_CONV_MAXITER) {
            text("\n");
            f.m -= 1;
            rec.nfactors = f.m;
            text("number of factors adjusted to ");
            result(std::to_string(f.m));
            if (log)
                text("\n");
            return -1;
        }
    } else if (st.code == ML_CONV_MAXITER) {
        out_classguard cg;
        out_textin(OUT_ERROR, std::string(log ? "" : ", ") + "convergence not achieved\n");
        out_flush();
    }
    return 0;
}

// Random starting uniquenesses stored under name.
int fac_randstart(const char* name, int k)
{
    std::vector<double> v(static_cast<std::size_t>(k));
    if (interp_state.version < 890) {
        sortseed_range(1, 4095);
        for (double& x : v)
            x = static_cast<double>(sortseed_next() % 4096) / 4096.0;
    } else {
        for (double& x : v)
            x = rng_uniform();
    }
    return mv_storerow(name, v);
}

// protect(#) + 1 runs, the first from the squared-multiple-correlation start
// and the others from random starts; the start of the best maximum becomes
// "Psibest".  *distinct counts the distinct maxima.
int fac_mlprotect(ml_fit& f, ml_state& st, int* distinct)
{
    fac_record& rec = *f.rec;
    const int k = rec.k;
    double best = -DS_MISSING;
    *distinct = 0;
    for (int i = 0; i <= rec.protect; ++i) {
        if (int rc = mv_pump())
            return rc;
        text("Likelihood verification ");
        result(std::to_string(i));
        if (st.trace)
            text("\n");
        out_flush();
        std::vector<double> start;
        if (i == 0) {
            mv_loadrow("Psibest", start);
            for (double& x : start)
                if (x < 0.0005)
                    x = 0.0005;
            if (int rc = mv_storerow("Psitry", start))
                return rc;
        } else {
            if (int rc = fac_randstart("Psitry", k))
                return rc;
            mv_loadrow("Psitry", start);
            rec.factors_not_given = 0;
        }
        const int saved_iter = st.maxiter;
        st.maxiter = 1000;
        int rc = 0;
        do {
            rec.evalcount = 0;
            std::vector<double> psi = start;
            rc = fac_mlrun(f, st, psi, st.trace != 0);
        } while (rc == -1);
        st.maxiter = saved_iter;
        if (rc > 0)
            return rc;
        if (!st.trace) {
            if (st.code == ML_CONV_MAXITER)
                continue;
            text(", maximum = ");
            result(nfmt_text("%9.4f", st.ll));
            text("\n");
            out_flush();
        }
        if (st.ll > best + 0.0001) {
            ++*distinct;
            if (int r = mv_storerow("Psibest", start))
                return r;
            best = st.ll;
        } else if (st.ll < best - 0.0001) {
            ++*distinct;
        }
    }
    return 0;
}

// Stores the maximizer state for the replay ("facml", count k).
int store_state(const ml_state& st, int k)
{
    void* p = nobj_lookup("facml", NOBJ_EST);
    if (p)
        nobj_free(p);
    return nobj_put("facml", NOBJ_EST, k, &st, sizeof st) ? 0 : RC_NOMEM;
}

int lrline(int m, const char* which, int df, double chi2)
{
    char buf[64];
    text("Test: ");
    std::snprintf(buf, sizeof buf, "%2d", m);
    result(buf);
    std::snprintf(buf, sizeof buf, " vs. %-4s factors.  Chi2(", which);
    text(buf);
    std::snprintf(buf, sizeof buf, "%4d", df);
    result(buf);
    text(") = ");
    result(nfmt_text("%7.2f", chi2));
    text(", Prob > chi2 = ");
    result(nfmt_text("%7.4f", stat_finite(dist_chi2tail(chi2, df))));
    return out_nl();
}

}  // namespace

int fac_lrtests(const fac_record& rec, bool notableout)
{
    ml_state st{};
    const void* p = nobj_lookup("facml", NOBJ_EST);
    if (!p || nobj_used(p) < static_cast<int>(sizeof st))
        return err_msg(RC_NOMEM);
    std::memcpy(&st, p, sizeof st);
    const int k = rec.k, m = rec.nfactors;
    const double N = rec.N;
    if (!notableout)
        text("\n");
    const double chi2_0 =
        stat_missing(rec.half_n_logdet) || stat_missing(st.ll) ? DS_MISSING : 2 * (st.ll - rec.half_n_logdet);
    const int df_0 = k * m;
    stat_setresult("chi2_0", 3, chi2_0);
    stat_setresult("df_0", 4, df_0);
    const double chi2_1 = stat_missing(st.ll) ? DS_MISSING : 2 * (-(N - (2.0 * k + 5) / 6 - 2.0 * m / 3) * st.ll) / N;
    const int df_1 = ((k - m) * (k - m) - m - k) / 2;
    stat_setresult("chi2_1", 5, chi2_1);
    stat_setresult("df_1", 6, df_1);
    if (!notableout) {
        lrline(m, "no", df_0, chi2_0);
        lrline(m, "more", df_1, chi2_1);
        if (df_1 <= 0 || rec.bound_active)
            text("note: Above tests may not apply, see manual.\n");
    }
    return mv_pump();
}

int fac_mlfit(fac_record& rec, ml_state& st, bool notableout, int in_range)
{
    const int k = rec.k;
    ml_fit f;
    f.rec = &rec;
    if (!mv_load("Co", f.Co))
        return err_msg(RC_NOMEM);
    // The most factors the data identify.
    int m = std::min(rec.nfactors, k);
    const int p = std::min(k, in_range);
    const int maxf = static_cast<int>(p + 0.5 - std::sqrt(2.0 * p + 0.25));
    if (m > maxf) {
        m = maxf;
        text("number of factors adjusted to ");
        result(std::to_string(m));
        text("\n");
    }
    f.m = m;
    rec.nfactors = m;
    rec.nrotated = 0;
    int distinct = 0;
    if (rec.protect < 0) {
        if (int rc = fac_randstart("Psibest", k))
            return rc;
    } else if (rec.protect > 0) {
        if (int rc = fac_mlprotect(f, st, &distinct))
            return rc;
    }
    if (int rc = mv_pump())
        return rc;
    if (distinct > 1)
        text("\nDiffering maxima obtained.\n\n");
    std::vector<double> psi;
    int rc = 0;
    do {
        mv_loadrow("Psibest", psi);
        rec.evalcount = 0;
        rc = fac_mlrun(f, st, psi, st.log != 0);
    } while (rc == -1);
    if (rc)
        return rc;
    m = f.m;
    // Lambda = Psi^1/2 Omega_m (Theta_m - I)^1/2.
    mv_mat L(k, m);
    for (int j = 0; j < m; ++j) {
        const double a = std::sqrt(std::max(f.theta[static_cast<std::size_t>(j)] - 1, 0.0));
        for (int i = 0; i < k; ++i)
            L(i, j) = f.omega(i, j) * a * std::sqrt(psi[static_cast<std::size_t>(i)]);
    }
    std::vector<double> ev(static_cast<std::size_t>(k), DS_MISSING);
    for (int j = 0; j < m; ++j) {
        double s = 0;
        for (int i = 0; i < k; ++i)
            s += L(i, j) * L(i, j);
        ev[static_cast<std::size_t>(j)] = s;
    }
    if ((rc = mv_storerow("M2", f.theta)) || (rc = mv_store("W", f.omega)) || (rc = mv_store("Ld", L)) ||
        (rc = mv_storerow("Ev", ev)) || (rc = mv_storerow("Psi", psi)))
        return rc;
    if (!notableout)
        if ((rc = fac_evtable(rec)))
            return rc;
    // (N/2) ln det Co from the eigenvalues of Co.
    mv_mat C = f.Co;
    std::vector<double> ce;
    if ((rc = mv_symeig(C, ce)))
        return rc;
    double det = 1;
    for (double x : ce)
        det *= x;
    rec.half_n_logdet = det > 0 ? rec.N / 2.0 * std::log(det) : DS_MISSING;
    st.k = k;
    if ((rc = store_state(st, k)))
        return err_msg(rc);
    if ((rc = fac_lrtests(rec, notableout)))
        return rc;
    if (!notableout)
        return fac_tables(rec, 0);
    return 0;
}
