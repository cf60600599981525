// _KDE and _KDE2: the kernel density sums behind the density programs of
// the command language.  For every observation whose at() value a is not
// missing, kde() receives
//   _KDE   sum_l w_l K((x_l - a) / h) / (m h)
//   _KDE2  sum_l w_l K((x_l - a) / h)^2 / (m h^2)
// over the sample, with m the number of observations, the sum of the
// weights (aweights, fweights) or 1 (iweights).  The calling program picks
// the points, the width and the kernel; nothing else is built in.
#include <cmath>
#include <new>
#include <vector>

#include "stats_private.h"
#include "zanto/estimation/estimation.h"
#include "zanto/output/print.h"
#include "zanto/models_linear/linear.h"
#include "zanto/stats/stats.h"

constexpr prs_spec kde_run_syntax{.varlist = prs_required,
                                  .weights = prs_optional,
                                  .wgtmask = prs_aweight | prs_fweight | prs_iweight,
                                  .options = prs_allowed};

namespace {

constexpr double kSqrt5 = 2.23606797749979;
constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kPi = 3.141592653589793;

}  // namespace

// The eight kernels; each gives "." for a missing argument and 0 outside
// its support (the boundary itself included).
double kde_epan(double z)
{
    if (stat_missing(z))
        return DS_MISSING;
    return std::fabs(z) < kSqrt5 ? 0.75 * (1 - z * z / 5) / kSqrt5 : 0;
}

double kde_biweight(double z)
{
    if (stat_missing(z))
        return DS_MISSING;
    if (!(std::fabs(z) < 1))
        return 0;
    const double u = 1 - z * z;
    return 0.9375 * u * u;
}

double kde_cosine(double z)
{
    if (stat_missing(z))
        return DS_MISSING;
    return std::fabs(z) < 0.5 ? 1 + std::cos(2 * kPi * z) : 0;
}

double kde_gauss(double z)
{
    if (stat_missing(z))
        return DS_MISSING;
    return std::exp(-z * z / 2) / kSqrt2Pi;
}

double kde_parzen(double z)
{
    if (stat_missing(z))
        return DS_MISSING;
    const double a = std::fabs(z);
    if (a < 0.5)
        return 4.0 / 3 - 8 * z * z * (1 - a);
    if (a < 1) {
        const double u = 1 - a;
        return 8.0 / 3 * u * u * u;
    }
    return 0;
}

double kde_rectangle(double z)
{
    if (stat_missing(z))
        return DS_MISSING;
    return std::fabs(math_round(z, 1e-8)) < 1 ? 0.5 : 0;
}

double kde_triangle(double z)
{
    if (stat_missing(z))
        return DS_MISSING;
    const double a = std::fabs(z);
    return a < 1 ? 1 - a : 0;
}

double kde_epan2(double z)
{
    if (stat_missing(z))
        return DS_MISSING;
    return std::fabs(z) < 1 ? 0.75 * (1 - z * z) : 0;
}

namespace {

struct kde_kernel {
    const char* name;
    int min;
    double (*fn)(double);
};

// In the order the options are read.
constexpr kde_kernel kKernels[] = {
    {"epanechnikov", 2, kde_epan}, {"biweight", 2, kde_biweight}, {"cosine", 3, kde_cosine},
    {"gaussian", 3, kde_gauss},    {"parzen", 3, kde_parzen},     {"rectangle", 3, kde_rectangle},
    {"triangle", 3, kde_triangle}, {"epan2", 5, kde_epan2},
};

int kde_run(bool squared)
{
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(kde_run_syntax))
        return rc;
    if (c.vl_count < 1)
        return err_msg(RC_TOOFEWVARS);
    if (c.vl_count > 1)
        return err_msg(RC_TOOMANYVARS);
    const int xvar = prs_vl_var(0);
    if (!ds_isnumtype(var_type(xvar)))
        return stat_notnumeric(var_name(xvar));
    est_wgtassumed(prs_fweight);
    if (int rc = est_marktouse(false, 0, 0, 0, 0)) {
        // Both sample-size failures are r(2000) here.
        return reg_byrc(rc == RC_INSUFFOBS ? RC_NOOBS : rc);
    }

    double (*kernel)(double) = kde_epan;
    int nkernels = 0;
    for (const kde_kernel& k : kKernels)
        if (prs_opt_onoff(k.name, k.min, 0)) {
            kernel = k.fn;
            ++nkernels;
        }
    if (nkernels > 1)
        return out_errline("only one kernel may be specified\n", RC_SYNTAX);
    const int atvar = stat_optnumvar("at", 2);
    if (!atvar)
        return err_invalid("at()");
    const int kdevar = stat_optnumvar("kde", 3);
    if (!kdevar)
        return err_invalid("kde()");
    double width[2];
    if (prs_opt_numlist("width", 1, width, 2, false) != 1)
        return err_invalid("width()");
    const double h = width[0];
    if (h < 0)
        return out_errline("option width() requires positive values\n", RC_SYNTAX);
    if (int rc = prs_opt_check())
        return rc;

    // The sample, in observation order, with its weights.
    const bool weighted = stat_weighted();
    const int wtype = weighted ? c.wgt_typeeff : 0;
    const int touse = est_state.touse, wvar = est_state.wvar;
    std::vector<double> x, w;
    double sumw = 0;
    for (int i = c.in_first; i <= c.in_last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (!ds_getbyte(touse, i))
            continue;
        const double wi = weighted ? ds_getnum(wvar, i) : 1;
        x.push_back(ds_getnum(xvar, i));
        w.push_back(wi);
        sumw += wi;
    }
    if (x.empty()) {
        err_msg(RC_NOOBS);
        return RC_NOOBS;
    }
    double m = wtype == prs_iweight ? 1 : weighted ? sumw : static_cast<double>(x.size());
    if (h > 0)
        m *= squared ? h * h : h;

    const std::size_t n = x.size();
    for (int k = 1; k <= ds_nobs(); ++k) {
        if (int rc = brk_poll())
            return rc;
        const double a = ds_getnum(atvar, k);
        if (stat_missing(a)) {
            ds_putnum(kdevar, k, DS_MISSING);
            continue;
        }
        double s = 0;
        if (h > 0) {
            for (std::size_t l = 0; l < n; ++l) {
                if (int rc = brk_poll())
                    return rc;
                const double K = kernel((x[l] - a) / h);
                s += (squared ? K * K : K) * w[l];
            }
        }
        ds_putnum(kdevar, k, s / m);
    }
    return 0;
}

int kde_command(bool squared)
{
    try {
        return kde_run(squared);
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
}

}  // namespace

int cmd__KDE(int) { return kde_command(false); }
int cmd__KDE2(int) { return kde_command(true); }
