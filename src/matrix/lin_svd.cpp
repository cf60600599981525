// Singular value decomposition by the Golub-Reinsch method in the
// arrangement of the common textbook routine: Householder reduction to
// bidiagonal form, accumulation of the right-hand and then the left-hand
// transformations, and diagonalisation of the bidiagonal form by
// implicit-shift QR sweeps.  The singular values stay in the order found;
// each column of U is signed to a non-negative sum (with V's column).
//
// U and V are worked on in column-major copies so that the rotations and
// the left-hand transformations run down contiguous columns; the loops that
// work along rows are interchanged so that they too run contiguously, each
// sum still accumulated in the textbook order.
#include <cmath>
#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/rc.h"

namespace {

// sqrt(a^2 + b^2) without destructive underflow or overflow.
double pythag(double a, double b)
{
    const double absa = std::fabs(a), absb = std::fabs(b);
    if (absa > absb) {
        const double r = absb / absa;
        return absa * std::sqrt(1.0 + r * r);
    }
    if (absb == 0.0)
        return 0.0;
    const double r = absa / absb;
    return absb * std::sqrt(1.0 + r * r);
}

// |a| with the sign of b (+ for b >= 0).
inline double signof(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// Rotates columns p and q of a column-major array with column length len.
inline void rotate(double* cp, double* cq, int len, double c, double s)
{
    for (int r = 0; r < len; ++r) {
        const double y = cp[r], z = cq[r];
        cp[r] = y * c + z * s;
        cq[r] = z * c - y * s;
    }
}

int decompose(int m, int n, double* u, double* w, double* v, double* rv1, double* tmp)
{
    auto U = [u, m](int i, int j) -> double& { return u[static_cast<std::size_t>(j) * m + i]; };
    auto V = [v, n](int i, int j) -> double& { return v[static_cast<std::size_t>(j) * n + i]; };
    auto ucol = [u, m](int j) { return u + static_cast<std::size_t>(j) * m; };
    auto vcol = [v, n](int j) { return v + static_cast<std::size_t>(j) * n; };

    // Householder reduction to bidiagonal form.
    double g = 0, scale = 0, anorm = 0;
    int l = 0;
    for (int i = 0; i < n; ++i) {
        if (brk_poll())
            return break_rc;
        l = i + 1;
        rv1[i] = scale * g;
        double s = 0;
        g = scale = 0;
        double* ui = ucol(i);
        for (int k = i; k < m; ++k)
            scale += std::fabs(ui[k]);
        if (scale != 0) {
            for (int k = i; k < m; ++k) {
                ui[k] /= scale;
                s += ui[k] * ui[k];
            }
            double f = ui[i];
            g = -signof(std::sqrt(s), f);
            const double h = f * g - s;
            ui[i] = f - g;
            for (int j = l; j < n; ++j) {
                double* uj = ucol(j);
                s = 0;
                for (int k = i; k < m; ++k)
                    s += ui[k] * uj[k];
                f = s / h;
                for (int k = i; k < m; ++k)
                    uj[k] += f * ui[k];
            }
            for (int k = i; k < m; ++k)
                ui[k] *= scale;
        }
        w[i] = scale * g;
        s = 0;
        g = scale = 0;
        if (i != n - 1) {
            for (int k = l; k < n; ++k)
                scale += std::fabs(U(i, k));
            if (scale != 0) {
                for (int k = l; k < n; ++k) {
                    U(i, k) /= scale;
                    s += U(i, k) * U(i, k);
                }
                const double f = U(i, l);
                g = -signof(std::sqrt(s), f);
                const double h = f * g - s;
                U(i, l) = f - g;
                for (int k = l; k < n; ++k)
                    rv1[k] = U(i, k) / h;
                // For every row j >= l: s_j = sum over k of U(j,k) U(i,k),
                // then row j gains s_j rv1; k outermost, same sums.
                for (int j = l; j < m; ++j)
                    tmp[j] = 0;
                for (int k = l; k < n; ++k) {
                    const double uik = U(i, k);
                    const double* uk = ucol(k);
                    for (int j = l; j < m; ++j)
                        tmp[j] += uk[j] * uik;
                }
                for (int k = l; k < n; ++k) {
                    const double r = rv1[k];
                    double* uk = ucol(k);
                    for (int j = l; j < m; ++j)
                        uk[j] += tmp[j] * r;
                }
                for (int k = l; k < n; ++k)
                    U(i, k) *= scale;
            }
        }
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Accumulation of the right-hand transformations.
    for (int i = n - 1; i >= 0; --i) {
        if (brk_poll())
            return break_rc;
        if (i < n - 1) {
            if (g != 0) {
                for (int k = l; k < n; ++k)
                    tmp[k] = U(i, k);
                double* vi = vcol(i);
                for (int j = l; j < n; ++j)
                    vi[j] = (tmp[j] / tmp[l]) / g;
                for (int j = l; j < n; ++j) {
                    double* vj = vcol(j);
                    double s = 0;
                    for (int k = l; k < n; ++k)
                        s += tmp[k] * vj[k];
                    for (int k = l; k < n; ++k)
                        vj[k] += s * vi[k];
                }
            }
            for (int j = l; j < n; ++j)
                V(i, j) = V(j, i) = 0;
        }
        V(i, i) = 1;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    for (int i = n - 1; i >= 0; --i) {
        if (brk_poll())
            return break_rc;
        l = i + 1;
        g = w[i];
        for (int j = l; j < n; ++j)
            U(i, j) = 0;
        double* ui = ucol(i);
        if (g != 0) {
            g = 1.0 / g;
            for (int j = l; j < n; ++j) {
                double* uj = ucol(j);
                double s = 0;
                for (int k = l; k < m; ++k)
                    s += ui[k] * uj[k];
                const double f = (s / ui[i]) * g;
                for (int k = i; k < m; ++k)
                    uj[k] += f * ui[k];
            }
            for (int j = i; j < m; ++j)
                ui[j] *= g;
        } else {
            for (int j = i; j < m; ++j)
                ui[j] = 0;
        }
        ui[i] += 1;
    }

    // Diagonalisation of the bidiagonal form.
    for (int k = n - 1; k >= 0; --k) {
        if (brk_poll())
            return break_rc;
        for (int its = 1; its <= 30; ++its) {
            // Splitting: rv1[0] is always 0, so the search stops at l = 0.
            bool cancel = true;
            int nm = 0;
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm)
                    break;
            }
            if (cancel) {
                // Cancellation of rv1[l] when l > 0.
                double c = 0, s = 1;
                for (int i = l; i <= k; ++i) {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm)
                        break;
                    g = w[i];
                    double h = pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    rotate(ucol(nm), ucol(i), m, c, s);
                }
            }
            double z = w[k];
            if (l == k) {
                // Converged: a negative value is made positive.
                if (z < 0) {
                    w[k] = -z;
                    double* vk = vcol(k);
                    for (int j = 0; j < n; ++j)
                        vk[j] = -vk[j];
                }
                break;
            }
            if (its == 30)
                return err_msg(430);
            // Shift from the bottom 2 x 2 minor.
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            double h = rv1[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + signof(g, f))) - h)) / x;
            // The next QR transformation.
            double c = 1, s = 1;
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                rotate(vcol(j), vcol(i), n, c, s);
                z = pythag(f, h);
                w[j] = z;
                if (z != 0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                rotate(ucol(j), ucol(i), m, c, s);
            }
            rv1[l] = 0;
            rv1[k] = f;
            w[k] = x;
        }
    }

    // Each column of U signed to a non-negative sum, V's column with it.
    for (int j = 0; j < n; ++j) {
        double* uj = ucol(j);
        double sum = 0;
        for (int k = 0; k < m; ++k)
            sum += uj[k];
        if (sum < 0) {
            for (int k = 0; k < m; ++k)
                uj[k] = -uj[k];
            double* vj = vcol(j);
            for (int k = 0; k < n; ++k)
                vj[k] = -vj[k];
        }
    }
    return 0;
}

}  // namespace

int lin_svd(int m, int n, double* a, double* w, double* v, double* rv1)
{
    if (n <= 0 || m < n)
        return err_msg(RC_CONFORMABILITY);
    std::vector<double> u, vv, tmp;
    try {
        u.resize(static_cast<std::size_t>(m) * n);
        vv.assign(static_cast<std::size_t>(n) * n, 0.0);
        tmp.resize(static_cast<std::size_t>(m));
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            u[static_cast<std::size_t>(j) * m + i] = a[static_cast<std::size_t>(i) * n + j];
    const int rc = decompose(m, n, u.data(), w, vv.data(), rv1, tmp.data());
    if (rc)
        return rc;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            a[static_cast<std::size_t>(i) * n + j] = u[static_cast<std::size_t>(j) * m + i];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            v[static_cast<std::size_t>(i) * n + j] = vv[static_cast<std::size_t>(j) * n + i];
    return 0;
}
