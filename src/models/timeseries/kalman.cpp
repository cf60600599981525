// _kalman1: one pass of the Kalman filter of a linear state-space model with
// one observed series, following the time variable of time-series data:
//   state        xi(t+1) = F xi(t) + v,        Var(v) = Q
//   observation  y(t) = A'x(t) + H'xi(t) + w,  Var(w) = R
// Each sample observation gets its one-step prediction, the prediction's
// mean squared error and its Gaussian log-likelihood contribution; the final
// state and its covariance are written back over Xi and P.
//
//   _kalman1 yhat mse ll : y F M2 Q A H Xi M7 R P [if] [in] [, stateonly p0 primeiter(#)]
//
// The second and seventh matrices are read and take no part in the filter.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/lex.h"
#include "zanto/matrix/matrix.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

constexpr prs_spec kalman1_syntax{.varlist = prs_notallowed, .options = prs_allowed};

namespace {

// A matrix copied into a dense row-major array (row stride = columns).
struct kal_mat {
    std::string name;
    int rows = 0, cols = 0, kind = MAT_FULL;
    std::vector<double> a;
    double& at(int i, int j) { return a[static_cast<std::size_t>(i) * cols + j]; }
    double at(int i, int j) const { return a[static_cast<std::size_t>(i) * cols + j]; }
    void shape(int r, int c)
    {
        rows = r;
        cols = c;
        a.assign(static_cast<std::size_t>(r) * c, 0.0);
    }
};

// Reads one variable name: 198 when the token is missing, 110 after the
// lookup's message when no variable has that name.
int kal_varname(int* var)
{
    const char* t = tok_next(tok_delims_std);
    if (!t[0] || t[0] == ':' || t[0] == ',')
        return err_msg(RC_SYNTAX);
    if (int rc = lex_chkname(t, true))
        return rc;
    const int v = var_lookup(t);
    if (v <= 0)
        return RC_ALREADYDEFINED;
    *var = v;
    return 0;
}

// Reads a matrix name and copies the matrix.
int kal_loadmat(kal_mat& m)
{
    char name[33];
    mat_desc d;
    if (int rc = mat_parsename(name, &d))
        return rc;
    m.name = name;
    m.kind = d.kind;
    m.shape(d.rows, d.cols);
    mat_copyout(&d, m.a.data());
    return 0;
}

// C = A B (n x m by m x p), plain loops over row-major arrays.
void kal_mul(const double* A, const double* B, double* C, int n, int m, int p)
{
    for (int i = 0; i < n; ++i) {
        double* c = C + static_cast<std::size_t>(i) * p;
        for (int j = 0; j < p; ++j)
            c[j] = 0;
        for (int k = 0; k < m; ++k) {
            const double a = A[static_cast<std::size_t>(i) * m + k];
            const double* b = B + static_cast<std::size_t>(k) * p;
            for (int j = 0; j < p; ++j)
                c[j] += a * b[j];
        }
    }
}

// C = A' B (A is m x n, B is m x p).
void kal_tmul(const double* A, const double* B, double* C, int m, int n, int p)
{
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) * p; ++i)
        C[i] = 0;
    for (int k = 0; k < m; ++k)
        for (int i = 0; i < n; ++i) {
            const double a = A[static_cast<std::size_t>(k) * n + i];
            const double* b = B + static_cast<std::size_t>(k) * p;
            double* c = C + static_cast<std::size_t>(i) * p;
            for (int j = 0; j < p; ++j)
                c[j] += a * b[j];
        }
}

// C = A B' (A is n x m, B is p x m).
void kal_mult(const double* A, const double* B, double* C, int n, int m, int p)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < p; ++j) {
            double s = 0;
            const double* a = A + static_cast<std::size_t>(i) * m;
            const double* b = B + static_cast<std::size_t>(j) * m;
            for (int k = 0; k < m; ++k)
                s += a[k] * b[k];
            C[static_cast<std::size_t>(i) * p + j] = s;
        }
}

void kal_symm(double* A, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            const double s = (A[static_cast<std::size_t>(i) * n + j] + A[static_cast<std::size_t>(j) * n + i]) / 2;
            A[static_cast<std::size_t>(i) * n + j] = A[static_cast<std::size_t>(j) * n + i] = s;
        }
}

// A product test of the set-up: ok, or the product text, the scalar hint or
// the standard message, and 503.
int kal_chkprod(bool ok, const kal_mat& m1, const kal_mat& m2, const char* fmt, const char* n1, const char* n2)
{
    if (ok)
        return 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, n1, n2);
    out_errline(buf);
    if (m1.rows == 1 && m1.cols == 1)
        err_print("matrix 1 wants to be a scalar");
    else if (m2.rows == 1 && m2.cols == 1)
        err_print("matrix 2 wants to be a scalar");
    else
        err_msg(RC_CONFORMABILITY);
    return RC_CONFORMABILITY;
}

int kal_chksum(bool ok, const char* text)
{
    if (ok)
        return 0;
    return out_errline(text, RC_CONFORMABILITY);
}

// One exogenous term: a variable (with its operators) or the constant.
struct kal_term {
    bool cons = false;
    int var = 0;
    prs_tsop op;
};

}  // namespace

int cmd__kalman1(int)
{
    if (int rc = prs_tsset_load())
        return rc;
    const int tvar = prs_cmd.ts_tvar;
    mat_nsguard ns(MAT_NS_USER);
    int vyhat = 0, vmse = 0, vll = 0, vy = 0;
    if (int rc = kal_varname(&vyhat))
        return rc;
    if (int rc = kal_varname(&vmse))
        return rc;
    if (int rc = kal_varname(&vll))
        return rc;
    if (std::string(tok_next(tok_delims_std)) != ":")
        return err_msg(RC_SYNTAX);
    if (int rc = kal_varname(&vy))
        return rc;
    kal_mat F, M2, Q, A, H, Xi, M7, R, P;
    for (kal_mat* m : {&F, &M2, &Q, &A, &H, &Xi, &M7, &R, &P})
        if (int rc = kal_loadmat(*m))
            return rc;

    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(kalman1_syntax))
        return rc;
    const bool stateonly = prs_opt_onoff("stateonly", 1, 0) != 0;
    const bool p0 = prs_opt_onoff("p0", 1, 0) != 0;
    const int prime = prs_opt_int("primeiter", 5, 0);
    if (int rc = prs_opt_check())
        return rc;

    const int v = Q.rows, k = R.rows;
    if (int rc = kal_chkprod(H.rows == Xi.rows, H, Xi, "(%s')(%s)\n", "H", "Xi"))
        return rc;
    if (int rc = kal_chkprod(P.cols == H.rows, P, H, "(%s)(%s)\n", "P", "H"))
        return rc;
    if (int rc = kal_chkprod(H.rows == P.rows, H, P, "(%s')(%s)\n", "P", "H"))
        return rc;
    if (int rc = kal_chkprod(F.cols == P.rows, F, P, "(%s)(%s)\n", "F", "P"))
        return rc;
    if (int rc = kal_chkprod(F.cols == Xi.rows, F, Xi, "(%s)(%s)\n", "F", "Xi"))
        return rc;
    // F must map the state into itself and Xi be one column: the filter
    // writes F xi over xi and F P F' over P.
    if (int rc = kal_chkprod(F.rows == F.cols, F, F, "(%s)(%s')\n", "F", "F"))
        return rc;
    if (Xi.cols != 1)
        return err_msg(RC_CONFORMABILITY);
    if (int rc = kal_chksum(R.rows == H.cols && R.cols == H.cols, "H + R\n"))
        return rc;
    if (int rc = kal_chksum(Q.rows == F.cols && Q.cols == F.cols, "Q is not conformable with F\n"))
        return rc;
    if (A.rows != 1)
        return err_msg(RC_CONFORMABILITY);
    if (A.cols > settings.matsize)
        return err_msg(908);

    std::vector<kal_term> terms(static_cast<std::size_t>(A.cols));
    {
        const std::vector<mat_stripe> names = mat_stripe_read(A.name.c_str(), MAT_NS_USER, 1, A.cols);
        for (int i = 0; i < A.cols; ++i) {
            const mat_stripe& s = names[static_cast<std::size_t>(i)];
            const std::string nm = s.nametext(), op = s.optext();
            if (op.empty() && nm == "_cons") {
                terms[static_cast<std::size_t>(i)].cons = true;
                continue;
            }
            const std::string text = op.empty() ? nm : op + "." + nm;
            if (int rc = prs_tsvar_parse(terms[static_cast<std::size_t>(i)].op, &terms[static_cast<std::size_t>(i)].var,
                                         text.c_str()))
                return rc;
        }
    }

    // Work arrays, allocated once.
    const int mx = std::max(v, k);
    std::vector<double> m10(static_cast<std::size_t>(v)), m11(static_cast<std::size_t>(v) * v),
        m12(static_cast<std::size_t>(mx) * mx), m13(static_cast<std::size_t>(mx) * mx),
        sig(static_cast<std::size_t>(k) * k);
    const double ln2pi = std::log(2 * M_PI);
    // One state and one series: the same products as scalars.
    const bool scalar = v == 1 && k == 1;
    bool first = true;
    double tau = 0;
    for (int t = c.in_first; t <= c.in_last; ++t) {
        if (int rc = brk_poll())
            return rc;
        if (!prs_ifobs(t))
            continue;
        const double time = ds_getnum(tvar, t);
        if (ds_ismissing(time))
            return err_msg(451);
        if (first) {
            tau = time - 1 - prime + (p0 ? 1 : 0);
            first = false;
        }
        int steps = 0;
        while (tau < time) {
            // xi = F xi; P = F P F' + Q
            if (scalar) {
                Xi.a[0] = F.a[0] * Xi.a[0];
                P.a[0] = F.a[0] * P.a[0] * F.a[0] + Q.a[0];
            } else {
                kal_mul(F.a.data(), Xi.a.data(), m10.data(), v, v, 1);
                Xi.a.assign(m10.begin(), m10.end());
                kal_mul(F.a.data(), P.a.data(), m11.data(), v, v, v);
                kal_mult(m11.data(), F.a.data(), P.a.data(), v, v, v);
                for (std::size_t i = 0; i < P.a.size(); ++i)
                    P.a[i] += Q.a[i];
            }
            const double next = tau + 1;
            if (next == tau)
                return err_msg(451);
            tau = next;
            if (++steps % 64 == 0)
                if (int rc = brk_poll())
                    return rc;
        }
        tau = time;
        // yhat = A x + (H' xi)_1
        double yhat = 0;
        for (int i = 0; i < A.cols; ++i) {
            const kal_term& term = terms[static_cast<std::size_t>(i)];
            if (term.cons) {
                yhat += A.a[static_cast<std::size_t>(i)];
                continue;
            }
            const double x = prs_ts_value(term.op, term.var, t);
            if (ds_ismissing(x)) {
                yhat = DS_MISSING;
                break;
            }
            yhat += A.a[static_cast<std::size_t>(i)] * x;
        }
        if (!ds_ismissing(yhat)) {
            double hx = 0;
            for (int i = 0; i < v; ++i)
                hx += H.at(i, 0) * Xi.a[static_cast<std::size_t>(i)];
            yhat += hx;
            if (!std::isfinite(yhat) || ds_ismissing(yhat))
                yhat = DS_MISSING;
        }
        ds_putnum(vyhat, t, yhat);
        // Sigma = H' P H + R
        if (scalar) {
            sig[0] = H.a[0] * P.a[0] * H.a[0] + R.a[0];
        } else {
            kal_tmul(H.a.data(), P.a.data(), m12.data(), v, k, v);  // k x v
            kal_mul(m12.data(), H.a.data(), sig.data(), k, v, k);   // k x k
            for (std::size_t i = 0; i < sig.size(); ++i)
                sig[i] += R.a[i];
        }
        const double s11 = sig[0];
        ds_putnum(vmse, t, std::isfinite(s11) ? s11 : DS_MISSING);
        const double y = ds_getnum(vy, t);
        if (ds_ismissing(yhat) || ds_ismissing(y)) {
            ds_putnum(vll, t, 0.0);
            continue;
        }
        const double e = y - yhat;
        const double ll = -(std::log(s11) + ln2pi + e * e / s11) / 2;
        ds_putnum(vll, t, std::isfinite(ll) ? ll : DS_MISSING);
        if (stateonly)
            continue;
        kal_symm(sig.data(), k);
        if (k == 1) {
            // The sweep inverse of a 1 x 1 block, without its work arrays: a
            // pivot below the sweep's absolute tolerance is dropped.
            const double d = sig[0];
            sig[0] = d > 0 && !(settings.tol0 > d) ? 1 / d : 0;
        } else if (int rc = mat_sweepinv_stride(sig.data(), k, 0, k - 1, nullptr, -1)) {
            return rc;
        }
        // K = P H Sigma^-1 (v x k) in m13; xi += e K(.,1); P -= K H' P
        if (scalar) {
            const double K = P.a[0] * H.a[0] * sig[0];
            Xi.a[0] += e * K;
            P.a[0] -= K * (H.a[0] * P.a[0]);
            continue;
        }
        kal_mul(P.a.data(), H.a.data(), m12.data(), v, v, k);
        kal_mul(m12.data(), sig.data(), m13.data(), v, k, k);
        for (int i = 0; i < v; ++i)
            Xi.a[static_cast<std::size_t>(i)] += e * m13[static_cast<std::size_t>(i) * k];
        kal_tmul(H.a.data(), P.a.data(), m12.data(), v, k, v);  // H'P, k x v
        kal_mul(m13.data(), m12.data(), m11.data(), v, k, v);   // K H' P
        for (std::size_t i = 0; i < P.a.size(); ++i)
            P.a[i] -= m11[i];
    }
    const int xkind = Xi.kind == MAT_SPARSE ? MAT_FULL : Xi.kind;
    const int pkind = P.kind == MAT_SPARSE ? MAT_FULL : P.kind;
    if (!mat_store(Xi.name.c_str(), xkind, Xi.a.data(), 1, 0, v - 1, 0, 0))
        return RC_NOMEM;
    if (!mat_store(P.name.c_str(), pkind, P.a.data(), v, 0, v - 1, 0, v - 1))
        return RC_NOMEM;
    return 0;
}
