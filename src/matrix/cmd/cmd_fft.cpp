// fft varlist [if] [in], generate(re im) [n(#) idft]
//
// The discrete Fourier transform (or with `idft` the inverse transform,
// without the 1/N factor) of a time series held in one variable (real
// input) or two (real and imaginary parts), over a contiguous gap-free
// sample of a time-series dataset (lin_fft computes it).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "matrix_private.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

constexpr prs_spec fft_syntax{.options = prs_allowed};

namespace {

bool ifobs(int i) { return !prs_cmd.if_given || expr_evalnum(&prs_ifcode(), i) != 0; }

}  // namespace

int cmd_fft(int)
{
    if (int rc = prs_standard(fft_syntax))
        return rc;
    const int nv = prs_cmd.vl_given ? prs_cmd.vl_count : 0;
    if (nv == 0)
        return err_msg(RC_TOOFEWVARS);
    if (nv > 2)
        return err_msg(RC_TOOMANYVARS);
    const int xv = prs_vl_var(0), yv = nv == 2 ? prs_vl_var(1) : 0;
    for (int v : {xv, yv})
        if (v > 0 && ds_isstrtype(var_type(v)))
            return err_msg(RC_TYPEMISMATCH);

    char gen[200];
    prs_opt_words("generate", 3, gen, sizeof gen, 2);
    const bool gengiven = prs_cmd.opts.last_found != 0;
    int nopt = prs_opt_int("n", 1, 0);
    const bool ngiven = prs_cmd.opts.last_found != 0;
    const bool inverse = prs_opt_onoff("idft", 4, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (!gengiven)
        return err_required("generate()");
    std::string names[2];
    {
        tok_stateguard keep;
        tok_begin(gen);
        for (std::string& n : names) {
            n = tok_next(tok_delims_blank);
            if (n.empty())
                return err_msg(RC_SYNTAX);
            if (int rc = lex_chkname(n.c_str(), true))
                return rc;
        }
    }
    if (ngiven && nopt < 1)
        return mat_errline("n() invalid", RC_SYNTAX);
    if (int rc = prs_tsset_load())
        return rc;
    const int tv = prs_cmd.ts_tvar, pv = prs_cmd.ts_pvar;

    // The sample: from the first observation of the range that satisfies the
    // condition to the last before the first one that fails it.
    int first = 0, last = 0;
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (brk_poll())
            return break_rc;
        const bool in = ifobs(i);
        if (!first) {
            if (in)
                first = last = i;
        } else if (last == i - 1 && in) {
            last = i;
        } else if (in) {
            return mat_errline("contiguous sample required", 459);
        }
    }
    const int N = first ? last - first + 1 : 0;
    if (N == 0)
        return err_msg(RC_NOOBS);
    if (N == 1)
        return err_msg(RC_INSUFFOBS);
    if (pv) {
        const double p0 = ds_getnum(pv, first);
        for (int i = first + 1; i <= last; ++i)
            if (ds_getnum(pv, i) != p0)
                return mat_errline("sample includes multiple panels", 459);
    }
    const double step = ds_getnum(tv, first + 1) - ds_getnum(tv, first);
    for (int i = first + 1; i <= last; ++i)
        if (!(ds_getnum(tv, i) - ds_getnum(tv, i - 1) == step))
            return mat_errline("time series may not have gaps", 459);
    std::vector<double> x(static_cast<std::size_t>(N)), y;
    if (yv)
        y.resize(static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i) {
        x[i] = ds_getnum(xv, first + i);
        if (yv)
            y[i] = ds_getnum(yv, first + i);
        if (ds_ismissing(x[i]) || (yv && ds_ismissing(y[i])))
            return mat_errline("missing values encountered", 459);
    }

    // The new variables belong to the dataset only once the command has
    // succeeded: the line executor takes back uncommitted variables.
    if (int rc = var_add(names[0].c_str(), DS_DOUBLE))
        return rc;
    const int rev = ds_nvar();
    if (int rc = var_add(names[1].c_str(), DS_DOUBLE))
        return rc;
    const int imv = ds_nvar();

    const int n = ngiven && nopt < N ? nopt : N;
    const int half = N / 2;
    const int count = !yv && n > half + 1 ? half + 1 : n;
    std::vector<double> R(static_cast<std::size_t>(n)), I(static_cast<std::size_t>(n));
    if (int rc = lin_fft(x.data(), yv ? y.data() : nullptr, N, count, inverse ? 1.0 : -1.0, R.data(), I.data()))
        return rc;
    for (int j = count; j < n; ++j) {
        // Real input: the rest by conjugate symmetry.
        R[j] = R[N - j];
        I[j] = -I[N - j];
    }

    for (int i = 1; i <= ds_nobs(); ++i) {
        const int j = i - first;
        const bool out = j >= 0 && j < n;
        const double r = out ? R[j] : DS_MISSING, m = out ? I[j] : DS_MISSING;
        ds_putnum(rev, i, std::isfinite(r) ? r : DS_MISSING);
        ds_putnum(imv, i, std::isfinite(m) ? m : DS_MISSING);
    }
    var_changedsince(ds_nvar());
    return break_rc;
}
