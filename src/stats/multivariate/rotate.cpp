// rotate: varimax (and promax on top of it) rotation of the loadings "Ld" of
// the last factor results, with Horst normalisation of the rows on request.
// The rotation is "M", the rotated loadings "L", the promax transformation
// "M2"; a later rotate starts again from "Ld", so rotations never compound.
#include <cmath>
#include <cstdio>

#include "mv_private.h"

constexpr prs_spec rotate_syntax{
    .varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

namespace {

struct rot_opts {
    int method = 1;  // 1 varimax, 2 promax
    double power = 3;
    bool horst = false;
    int factors = 0;  // 0: all retained
    double ltol = 1e-8;
    bool trace = false;
};

// One sweep of planar rotations over the adjacent pairs of columns of L, the
// rotation T updated and L = Lambda T after each pair.
void rot_pairwise(const mv_mat& Lam, mv_mat& T, mv_mat& L)
{
    const int k = L.rows, m = L.cols;
    constexpr double pi = 3.14159265358979323846;
    for (int p = 0; p + 1 < m; ++p) {
        const int q = p + 1;
        double a = 0, b = 0, c = 0, e = 0;
        for (int r = 0; r < k; ++r) {
            const double x = L(r, p), y = L(r, q);
            const double u = x * x - y * y, v = 2 * x * y;
            a += u;
            b += v;
            c += u * u - v * v;
            e += u * v;
        }
        const double den = c - (a * a - b * b) / k;
        const double num = 2 * e - 2 * a * b / k;
        double angle4;
        if (den == 0)
            angle4 = num < 0 ? -pi / 2 : pi / 2;
        else
            angle4 = std::atan(num / den) - (den < 0 ? pi : 0);
        const double s = std::sin(angle4 / 4);
        const double cc = std::sqrt(1 - s * s);
        for (int r = 0; r < m; ++r) {
            const double tp = T(r, p), tq = T(r, q);
            T(r, p) = tq * s + tp * cc;
            T(r, q) = tq * cc - tp * s;
        }
        L = mv_mul(Lam, T);
    }
}

// The promax step on the varimax loadings L toward the target P:
// U = (L'L)^-1 L'P, D = diag((U'U)^-1)^1/2, M2 = U D, L = L M2.
int rot_promax(mv_mat& L, const mv_mat& P, mv_mat& M2)
{
    mv_mat B = mv_tmul(L, P);
    mv_mat A = mv_tmul(L, L);
    if (int rc = mv_sweepinv(A))
        return rc;
    B = mv_mul(A, B);
    A = mv_tmul(B, B);
    if (int rc = mv_sweepinv(A))
        return rc;
    const int m = B.cols;
    M2 = B;
    for (int j = 0; j < m; ++j) {
        const double d = std::sqrt(A(j, j));
        for (int i = 0; i < B.rows; ++i)
            M2(i, j) = B(i, j) * d;
    }
    L = mv_mul(L, M2);
    return 0;
}

// The rotation of the first o.factors columns of "Ld".
int rot_run(fac_record& rec, const rot_opts& o, bool print)
{
    mv_mat Lambda;
    if (!mv_load("Ld", Lambda))
        return err_msg(301);
    const int k = Lambda.rows, f = Lambda.cols;
    int m = o.factors > 0 ? std::min(o.factors, f) : f;
    // Horst normalisation: each row to unit length over all retained
    // factors.  A row of zero loadings has no direction and stays as it is.
    std::vector<double> h(static_cast<std::size_t>(k), 1.0);
    if (o.horst)
        for (int i = 0; i < k; ++i) {
            double s = 0;
            for (int j = 0; j < f; ++j)
                s += Lambda(i, j) * Lambda(i, j);
            if (s > 0) {
                h[static_cast<std::size_t>(i)] = std::sqrt(s);
                for (int j = 0; j < f; ++j)
                    Lambda(i, j) /= h[static_cast<std::size_t>(i)];
            }
        }
    mv_mat T, L, Lm;
    double prev = -1, crit = 0;
    for (;;) {
        T = mv_identity(m);
        Lm = mv_leftcols(Lambda, m);
        L = mv_mul(Lm, T);
        bool failed = false;
        if (m >= 2) {
            crit = 0;
            for (int i = 0;; ++i) {
                if ((i > 2 && crit - prev < crit * o.ltol) || i >= 1000 || break_rc)
                    break;
                brk_poll();
                std::vector<double> d(static_cast<std::size_t>(m), 0.0);
                for (int c = 0; c < m; ++c)
                    for (int r = 0; r < k; ++r)
                        d[static_cast<std::size_t>(c)] += L(r, c) * L(r, c);
                mv_mat Z(k, m);
                for (int r = 0; r < k; ++r)
                    for (int c = 0; c < m; ++c)
                        Z(r, c) = L(r, c) * (L(r, c) * L(r, c) - d[static_cast<std::size_t>(c)] / k);
                const mv_mat B = mv_tmul(Lm, Z);
                mv_mat A = mv_tmul(B, B);
                std::vector<double> V;
                if (int rc = mv_symeig(A, V))
                    return rc;
                if (!(V[0] > 0) || m < 3) {
                    rot_pairwise(Lm, T, L);
                    if (m == 2)
                        crit = prev = 1;
                    continue;
                }
                // T = (B'B)^1/2; its trace is the criterion.
                prev = crit;
                crit = 0;
                for (int j = 0; j < m; ++j)
                    crit += std::sqrt(std::max(V[static_cast<std::size_t>(j)], 0.0));
                if (o.trace) {
                    out_textin(OUT_TEXT, "criterion = ");
                    out_textin(OUT_RESULT, nfmt_text("%12.7f", crit) + "\n");
                }
                if (!(V[static_cast<std::size_t>(m) - 1] > 0)) {
                    failed = true;
                    break;
                }
                // T = B (B'B)^-1/2, the orthogonal polar factor of B.
                mv_mat Ainv(m, m);
                for (int a = 0; a < m; ++a)
                    for (int b = 0; b < m; ++b) {
                        double s = 0;
                        for (int j = 0; j < m; ++j)
                            s += A(a, j) * A(b, j) / std::sqrt(V[static_cast<std::size_t>(j)]);
                        Ainv(a, b) = s;
                    }
                T = mv_mul(B, Ainv);
                L = mv_mul(Lm, T);
            }
        }
        if (!failed)
            break;
        --m;
        out_textin(OUT_TEXT, "cannot rotate; attempting fewer factors\n");
        out_flush();
    }
    mv_mat M2;
    if (o.method == 2) {
        // The target from the loadings as they stand (normalised with horst).
        mv_mat P = L;
        for (double& x : P.a)
            x = x * std::pow(std::fabs(x), o.power - 1);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < m; ++j)
                L(i, j) *= h[static_cast<std::size_t>(i)];
        if (int rc = rot_promax(L, P, M2))
            return rc;
    } else {
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < m; ++j)
                L(i, j) *= h[static_cast<std::size_t>(i)];
    }
    int rc = mv_store("M", T);
    if (!rc)
        rc = mv_store("L", L);
    if (!rc && o.method == 2)
        rc = mv_store("M2", M2);
    if (rc)
        return rc;
    rec.rotmethod = o.method;
    rec.crit_best = o.power;
    rec.horst = o.horst;
    rec.nrotated = m;
    rec.ltolerance = o.ltol;
    rec.trace = o.trace;
    rec.rotated = 1;
    if (print) {
        if (fac_saverecord(rec))
            return err_msg(RC_NOMEM);
        out_textin(OUT_TEXT, "\n" + out_blanks(12) + "(" + (o.method == 2 ? "promax" : "varimax") + " rotation)");
        if (int r = fac_tables(rec, 1))
            return r;
    }
    return break_rc;
}

}  // namespace

int cmd_rotate(int)
{
    if (int rc = prs_standard(rotate_syntax))
        return rc;
    fac_record rec{};
    if (int rc = fac_require(rec))
        return rc;
    out_classguard g;
    if (rec.method == FAC_PC) {
        err_msg(301);
        out_qtxin(OUT_ERROR, "{p 3 4 4}(You previously estimated using -factor, pc-, but you probably\n"
                             "intended to use -factor, pcf-.  -factor, pc- means principal\n"
                             "component analysis and -factor, pcf- means principal component\n"
                             "FACTOR analysis.  You need to reestimate the model.){p_end}\n");
        return 301;
    }
    rot_opts o;
    double v = 0;
    if (prs_opt_find(false, 1, "varimax")) {
        o.method = 1;
    } else if (prs_opt_numbers("promax", 1, &v, 1, true) == 1) {
        o.method = 2;
        o.power = stat_missing(v) ? 3 : std::max(v, 1.0);
    } else if (prs_opt_find(false, 1, "promax")) {
        o.method = 2;
    }
    o.horst = prs_opt_onoff("horst", 1, 0) != 0;
    if (prs_opt_numbers("factors", 1, &v, 1, true) == 1) {
        if (!(v >= 1)) {
            out_qtxin(OUT_ERROR, "{p}factors() must be greater than 0{p_end}\n");
            return RC_SYNTAX;
        }
        o.factors = static_cast<int>(std::min(v, static_cast<double>(rec.nfactors)));
    }
    if (prs_opt_numbers("ltolerance", 1, &v, 1, true) == 1)
        o.ltol = v;
    o.trace = prs_opt_onoff("trace", 1, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    rec.rotated = 0;
    const int rc = rot_run(rec, o, true);
    return rc < 0 ? 0 : rc;
}
