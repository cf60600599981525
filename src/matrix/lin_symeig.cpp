// Eigenvalues and eigenvectors of a real symmetric matrix: Householder
// reduction to tridiagonal form with the transformations accumulated, then
// the QL algorithm with implicit shifts (the Handbook procedures tred2 and
// tql2).  The eigenvalues come out in descending order, each eigenvector is
// signed so that its elements sum to a non-negative number, and an
// eigenvalue that needs more than 30 QL iterations fails the call.
//
// The two steps work on a column-major view of the caller's array (element
// (i, j) at z[j * ld + i]), so that every inner loop of the O(n^3) work runs
// down a contiguous column; lin_symeig mirrors the row-major input into that
// view and transposes the result back.
#include <cmath>
#include <cstddef>

#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/expr/mathfn.h"
#include "zanto/platform/settings.h"

namespace {

inline double* col(double* z, int ld, int j) { return z + static_cast<std::size_t>(j) * ld; }

}  // namespace

void lin_householder(int n, double* z, int ld, double* d, double* e)
{
    if (n <= 0)
        return;
    auto Z = [z, ld](int i, int j) -> double& { return z[static_cast<std::size_t>(j) * ld + i]; };
    for (int j = 0; j < n; ++j)
        d[j] = Z(n - 1, j);
    // Rows from the last up: d holds the row being reduced.
    for (int i = n - 1; i > 0; --i) {
        con_pollmessages();
        const int l = i - 1;
        double h = 0, scale = 0;
        for (int k = 0; k <= l; ++k)
            scale += std::fabs(d[k]);
        if (scale == 0) {
            e[i] = d[l];
            for (int j = 0; j <= l; ++j) {
                d[j] = Z(l, j);
                Z(i, j) = 0;
                Z(j, i) = 0;
            }
        } else {
            for (int k = 0; k <= l; ++k) {
                d[k] /= scale;
                h += d[k] * d[k];
            }
            double f = d[l];
            double g = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
            e[i] = scale * g;
            h -= f * g;
            d[l] = f - g;
            // e = A u / h, then p and q of the similarity transformation.
            for (int j = 0; j <= l; ++j)
                e[j] = 0;
            for (int j = 0; j <= l; ++j) {
                f = d[j];
                Z(j, i) = f;
                const double* zj = col(z, ld, j);
                g = e[j] + zj[j] * f;
                for (int k = j + 1; k <= l; ++k) {
                    g += zj[k] * d[k];
                    e[k] += zj[k] * f;
                }
                e[j] = g;
            }
            f = 0;
            for (int j = 0; j <= l; ++j) {
                e[j] /= h;
                f += e[j] * d[j];
            }
            const double hh = f / (h + h);
            for (int j = 0; j <= l; ++j)
                e[j] -= hh * d[j];
            for (int j = 0; j <= l; ++j) {
                f = d[j];
                g = e[j];
                double* zj = col(z, ld, j);
                for (int k = j; k <= l; ++k)
                    zj[k] = zj[k] - f * e[k] - g * d[k];
                d[j] = zj[l];
                Z(i, j) = 0;
            }
        }
        d[i] = h;
    }
    // Accumulate the transformations.
    for (int i = 1; i < n; ++i) {
        con_pollmessages();
        const int l = i - 1;
        Z(n - 1, l) = Z(l, l);
        Z(l, l) = 1;
        const double h = d[i];
        double* zi = col(z, ld, i);
        if (h != 0) {
            for (int k = 0; k <= l; ++k)
                d[k] = zi[k] / h;
            for (int j = 0; j <= l; ++j) {
                double* zj = col(z, ld, j);
                double g = 0;
                for (int k = 0; k <= l; ++k)
                    g += zi[k] * zj[k];
                for (int k = 0; k <= l; ++k)
                    zj[k] -= g * d[k];
            }
        }
        for (int k = 0; k <= l; ++k)
            zi[k] = 0;
    }
    for (int i = 0; i < n; ++i) {
        d[i] = Z(n - 1, i);
        Z(n - 1, i) = 0;
    }
    Z(n - 1, n - 1) = 1;
    e[0] = 0;
}

int lin_ql(int n, double* d, double* e, double* z, int ld)
{
    if (n <= 0)
        return 0;
    for (int i = 1; i < n; ++i)
        e[i - 1] = e[i];
    e[n - 1] = 0;
    if (n == 1)
        return 0;
    double f = 0, tst1 = 0;
    for (int l = 0; l < n; ++l) {
        con_pollmessages();
        if (break_rc)
            return 1;
        int iter = 0;
        const double h0 = std::fabs(d[l]) + std::fabs(e[l]);
        if (tst1 < h0)
            tst1 = h0;
        // The first negligible subdiagonal element at or below l; e[n-1] is
        // 0, which ends the search (a NaN in the data stops at the end too).
        int m = l;
        while (m < n - 1 && tst1 + std::fabs(e[m]) != tst1)
            ++m;
        if (m > l) {
            do {
                if (iter == 30)
                    return 1;
                ++iter;
                const int l1 = l + 1;
                double g = d[l];
                double p = (d[l1] - g) / (2.0 * e[l]);
                double r = math_hypot_mm(p, 1.0);
                d[l] = e[l] / (p + std::copysign(r, p));
                d[l1] = e[l] * (p + std::copysign(r, p));
                const double dl1 = d[l1];
                double h = g - d[l];
                for (int i = l1 + 1; i < n; ++i)
                    d[i] -= h;
                f += h;
                // The QL sweep, rotations applied to the eigenvector columns.
                p = d[m];
                double c = 1, c2 = 1, c3 = 1, s = 0, s2 = 0;
                const double el1 = e[l1];
                for (int i = m - 1; i >= l; --i) {
                    c3 = c2;
                    c2 = c;
                    s2 = s;
                    g = c * e[i];
                    h = c * p;
                    r = math_hypot_mm(p, e[i]);
                    e[i + 1] = s * r;
                    s = e[i] / r;
                    c = p / r;
                    p = c * d[i] - s * g;
                    d[i + 1] = h + s * (c * g + s * d[i]);
                    double* zi = col(z, ld, i);
                    double* zi1 = col(z, ld, i + 1);
                    for (int k = 0; k < n; ++k) {
                        const double t = zi1[k];
                        zi1[k] = s * zi[k] + c * t;
                        zi[k] = c * zi[k] - s * t;
                    }
                }
                p = -s * s2 * c3 * el1 * e[l] / dl1;
                e[l] = s * p;
                d[l] = c * p;
            } while (tst1 + std::fabs(e[l]) > tst1);
        }
        d[l] += f;
    }
    // Descending order: the largest of what remains (the first on ties)
    // changes places with position i, with its vector.
    for (int i = 0; i < n - 1; ++i) {
        int k = i;
        double p = d[i];
        for (int j = i + 1; j < n; ++j)
            if (d[j] > p) {
                k = j;
                p = d[j];
            }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            double* zi = col(z, ld, i);
            double* zk = col(z, ld, k);
            for (int r = 0; r < n; ++r)
                std::swap(zi[r], zk[r]);
        }
    }
    // Each vector signed to a non-negative sum.
    for (int j = 0; j < n; ++j) {
        double* zj = col(z, ld, j);
        double sum = 0;
        for (int k = 0; k < n; ++k)
            sum += zj[k];
        if (sum < 0)
            for (int k = 0; k < n; ++k)
                zj[k] = -zj[k];
    }
    return 0;
}

int lin_symeig(int n, double* a, double* eig)
{
    const int ld = settings.matsize;
    mat_work sub;
    if (int rc = sub.alloc(static_cast<std::size_t>(ld)))
        return rc;
    if (n <= 0)
        return 0;
    // The lower triangle mirrored upward: the column-major view then holds
    // the matrix in its lower triangle.
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            a[static_cast<std::size_t>(j) * ld + i] = a[static_cast<std::size_t>(i) * ld + j];
    lin_householder(n, a, ld, eig, sub.get());
    if (break_rc)
        return 1;
    const int rc = lin_ql(n, eig, sub.get(), a, ld);
    // Back to row-major: eigenvector j is column j.
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            std::swap(a[static_cast<std::size_t>(j) * ld + i], a[static_cast<std::size_t>(i) * ld + j]);
    return rc;
}
