// The symmetric sweep inverse on which the estimators rest.  A symmetric
// block of a work array is inverted in place by sweeping one pivot at a time
// (largest remaining diagonal first, unless natural order is asked for);
// a pivot whose remaining diagonal has become negligible against its input
// value is dropped, leaving a zero row and column, so that callers read the
// rank and the dropped positions off the diagonal of the result.
//
// Only the upper triangle is kept during the sweep.  The stored element
// (i, k), i < k, is the true element (i, k) of the partly swept matrix; the
// true (k, i) equals it when pivots i and k are both swept or both unswept,
// and is its negative when exactly one of them is swept.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/mem.h"
#include "zanto/core/nobj.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

enum : unsigned char { UNSWEPT = 0, SWEPT = 1, DROPPED = 2 };

// One sweep run over the block i0..i1 of a work array.
struct sweeper {
    double* a;
    int stride, i0, n;
    double* tol;                     // tolerance per pivot
    unsigned char* state;            // per pivot
    std::vector<double> rowk, colk;  // true row k and column k of the pivot being swept

    double& at(int i, int j) { return a[static_cast<std::size_t>(i0 + i) * stride + i0 + j]; }

    // True element (i, j) of the partly swept block.
    double get(int i, int j)
    {
        if (i <= j)
            return at(i, j);
        const bool si = state[i] == SWEPT, sj = state[j] == SWEPT;
        return si != sj ? -at(j, i) : at(j, i);
    }
};

std::string fmt_e(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%12.5e", v);
    return buf;
}

int trace_block(sweeper& s, const char* word)
{
    out_classguard g(OUT_RESULT);
    std::string text = std::string("matrin ") + word + "\n";
    for (int i = 0; i < s.n; ++i) {
        for (int j = 0; j <= i; ++j)
            text += " " + fmt_e(s.at(i, j)) + " ";
        text += "\n";
    }
    return out_text(text);
}

// The next pivot at step step.
int choose(sweeper& s, int step, const int* order, int norder, int last)
{
    if (settings.tolr == 0)
        return step;
    if (step < norder)
        return order[step] - s.i0;
    int held = -1;
    if (last >= s.i0) {
        if (step == s.n - 1)
            return last - s.i0;
        held = last - s.i0;
    }
    int best = -1;
    for (int p = 0; p < s.n; ++p) {
        if (s.state[p] != UNSWEPT || p == held)
            continue;
        if (best < 0 || s.at(p, p) > s.at(best, best))
            best = p;
    }
    return best;
}

// The sweep on pivot k, d = a_kk.
void sweep_step(sweeper& s, int k)
{
    const int n = s.n;
    const double d = s.at(k, k);
    for (int j = 0; j < n; ++j)
        s.rowk[j] = s.get(k, j);
    for (int i = 0; i < n; ++i)
        s.colk[i] = s.get(i, k);
    for (int i = 0; i < n; ++i) {
        if (i == k)
            continue;
        double* row = &s.at(i, 0);
        const double f = s.colk[i] / d;
        const double* rk = s.rowk.data();
        // Columns j >= i, skipping k.
        const int mid = k > i ? k : i;
        for (int j = i; j < mid; ++j)
            row[j] = row[j] - f * rk[j];
        for (int j = (k > i ? k + 1 : i); j < n; ++j)
            row[j] = row[j] - f * rk[j];
        // The pump runs once per row; a Break is acted on between pivots.
        con_pollmessages();
    }
    for (int i = 0; i < k; ++i)
        s.at(i, k) = -s.at(i, k) / d;
    for (int j = k + 1; j < n; ++j)
        s.at(k, j) = s.at(k, j) / d;
    s.at(k, k) = 1.0 / d;
    s.state[k] = s.state[k] == SWEPT ? UNSWEPT : SWEPT;
}

// Tests pivot k, then drops or sweeps it.
void pivot(sweeper& s, int k)
{
    const double akk = s.at(k, k);
    const bool drop = s.tol[k] > akk;
    if (settings.debug) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "*%2d %s %s", k, fmt_e(akk).c_str(), fmt_e(s.tol[k]).c_str());
        out_classguard g;
        out_textin(OUT_RESULT, std::string(buf) + (drop ? "*" : "") + "\n");
    }
    if (drop) {
        s.state[k] = DROPPED;
        for (int i = 0; i < k; ++i)
            s.at(i, k) = 0.0;
        for (int j = k; j < s.n; ++j)
            s.at(k, j) = 0.0;
        return;
    }
    sweep_step(s, k);
}

}  // namespace

int mat_sweepinv_stride(double* a, int stride, int i0, int i1, const int* order, int last)
{
    const int n = i1 - i0 + 1;
    if (n <= 0)
        return 0;
    double* tol = static_cast<double*>(mem_xalloc(sizeof(double) * static_cast<std::size_t>(std::max(stride, n))));
    unsigned char* state = tol ? static_cast<unsigned char*>(mem_xalloc(static_cast<std::size_t>(n))) : nullptr;
    if (!state) {
        if (tol)
            mem_free(tol);
        return err_msg(RC_NOMEM_OS);
    }
    struct freer {
        double* t;
        unsigned char* s;
        ~freer()
        {
            mem_free(t);
            mem_free(s);
        }
    } fr{tol, state};

    sweeper s{a,
              stride,
              i0,
              n,
              tol,
              state,
              std::vector<double>(static_cast<std::size_t>(n)),
              std::vector<double>(static_cast<std::size_t>(n))};
    if (settings.debug)
        trace_block(s, "input");
    for (int p = 0; p < n; ++p) {
        double& d = s.at(p, p);
        if (d < 0)
            d = 0.0;
        if (d == 0)
            tol[p] = settings.tol1;
        else {
            tol[p] = d * settings.tol1;
            if (tol[p] < settings.tol0)
                tol[p] = settings.tol0;
        }
        state[p] = UNSWEPT;
        if (brk_pollnow())
            return break_rc;
    }
    int norder = 0;
    if (order)
        while (order[norder] >= 0)
            ++norder;
    for (int step = 0; step < n; ++step) {
        if (brk_pollnow())
            return break_rc;
        const int k = choose(s, step, order, norder, last);
        if (k < 0 || k >= n)
            continue;
        pivot(s, k);
    }
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j)
            s.at(j, i) = s.at(i, j);
        if (brk_pollnow())
            return break_rc;
    }
    if (settings.debug)
        trace_block(s, "output");
    return 0;
}

int mat_sweepinv_ord(double* a, int i0, int i1, const int* order, int last)
{
    return mat_sweepinv_stride(a, settings.matsize, i0, i1, order, last);
}

int mat_sweepinv(double* a, int i0, int i1, int last)
{
    return mat_sweepinv_stride(a, settings.matsize, i0, i1, nullptr, last);
}

int mat_sweepinv_ridge(double* a, int i0, int i1, int last)
{
    const int m = settings.matsize;
    mat_state.sweep_ridged = 0;
    if (!mat_store("matrin3", MAT_SYM, a, m, 0, i1, 0, i1))
        return RC_NOMEM;
    struct dropper {
        ~dropper()
        {
            if (void* p = nobj_lookup("matrin3", mat_state.curns))
                nobj_free(p);
        }
    } drop;
    auto input_diag = [&](int i) {
        mat_desc d;
        mat_open("matrin3", &d);
        return d.data ? mat_get(&d, i, i) : 0.0;
    };
    double f = 1;
    for (;;) {
        if (int rc = mat_sweepinv(a, i0, i1, last))
            return rc;
        if (break_rc)
            return break_rc;
        bool lost = false;
        for (int i = i0; i <= i1 && !lost; ++i)
            lost = a[static_cast<std::size_t>(i) * m + i] == 0.0 && input_diag(i) != 0.0;
        if (!lost)
            return 0;
        // Retry from the input with the diagonal inflated by f times itself;
        // once that is no longer finite the last result stands.
        std::vector<double> diag;
        for (int i = i0; i <= i1; ++i) {
            const double v = input_diag(i);
            diag.push_back(v + f * std::fabs(v));
        }
        mat_state.sweep_ridged = 1;
        bool finite = std::isfinite(f);
        for (double v : diag)
            finite = finite && std::isfinite(v);
        if (!finite)
            return 0;
        mat_load("matrin3", a);
        for (int i = i0; i <= i1; ++i)
            a[static_cast<std::size_t>(i) * m + i] = diag[static_cast<std::size_t>(i - i0)];
        f *= 2;
    }
}
