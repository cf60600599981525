// `matrix eigenvalues re im = A`: the eigenvalues of a real square matrix
// by LAPACK's DGEEV (Debian's reference LAPACK and BLAS), called through the
// glue of src/matrix/lapack_glue.cpp.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "matrix_cmd.h"
#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

extern "C" {
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr, double* wi,
            double* vl, const int* ldvl, double* vr, const int* ldvr, double* work, const int* lwork, int* info,
            std::size_t jobvl_len, std::size_t jobvr_len);
}

// ---- the command ---------------------------------------------------------------------------

// matrix eigenvalues re im = A
int cmd_matrix_eigenvalues(int)
{
    std::string tgt[2];
    char src[33];
    mat_desc d;
    if (int rc = mat_parsetargets(2, tgt, src, &d))
        return rc;
    if (d.rows != d.cols)
        return err_msg(RC_CONFORMABILITY);
    if (int rc = mat_nomissing(&d, false, "eigenvalues"))
        return rc;
    const int n = d.rows;
    // A is copied row by row (the library, reading column by column,
    // receives A', which has the same eigenvalues) and its names are kept
    // before the results are created: a result may have A's name.
    mat_work a, work;
    if (int rc = a.alloc(static_cast<std::size_t>(n) * n))
        return rc;
    if (int rc = work.alloc(static_cast<std::size_t>(n) * 5))
        return rc;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k)
            a[static_cast<std::size_t>(i) * n + k] = mat_get(&d, i, k);
    char stag[34];
    mat_tagname(stag, src, 'm');
    const auto cn = mat_tagstripe(stag, MAT_COLS);
    std::vector<double> zeros(static_cast<std::size_t>(n), 0.0);
    for (int k = 0; k < 2; ++k) {
        char ttag[34];
        mat_tagname(ttag, tgt[k].c_str(), 'm');
        mat_drop(tgt[k].c_str());
        if (int rc = mat_finish(ttag, MAT_FULL, zeros.data(), n, 1, n,
                                {mat_stripe_make(nullptr, nullptr, k == 0 ? "real" : "complex")}, cn)) {
            mat_drop(tgt[0].c_str());
            return rc;
        }
    }
    mat_state.curns = MAT_NS_USER;
    mat_desc re, im;
    mat_open(tgt[0].c_str(), &re);
    mat_open(tgt[1].c_str(), &im);
    if (!re.data || !im.data)
        return RC_NOMEM;
    // Both names the same: the imaginary parts are what is left.
    std::vector<double> wr(static_cast<std::size_t>(n)), wi(static_cast<std::size_t>(n));
    int info = 0;
    const int lwork = 5 * n, one = 1;
    const int err = lapack_call([&] {
        dgeev_("N", "N", &n, a.get(), &n, wr.data(), wi.data(), nullptr, &one, nullptr, &one, work.get(), &lwork, &info,
               1, 1);
    });
    if (info > 0)
        return mat_errline("error in eigenvalue computation", 9507);
    if (info < 0)
        return mat_errline("error in calling eigenvalue routine", 9507);
    con_pumpinput();
    if (err || break_rc) {
        mat_drop(tgt[0].c_str());
        mat_drop(tgt[1].c_str());
        return err ? err : break_rc;
    }
    std::memcpy(re.data, wr.data(), sizeof(double) * n);
    std::memcpy(im.data, wi.data(), sizeof(double) * n);
    return 0;
}
