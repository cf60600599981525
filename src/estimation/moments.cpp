// Moment-matrix accumulation (zanto/estimation/moments.h): corr_accum marks the sample,
// accumulates through corr_sscp, checks the count and prints the observation
// count and the table of means; corr_covmat turns the moments into a
// covariance or correlation matrix.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/estimation/moments.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

// Builds the weighted moment matrix of the command's variable list and derives means, standard
// deviations, covariances or correlations from it. M is square with stride settings.matsize. Row
// and column 0 stand for the constant, so M[0] holds the weight total and M[a*m] the weighted sum
// of variable a. corr_covmat calls corr_accum, which marks the sample before calling corr_sscp,
// and all three work in the same M. The flag here asks for a sample that fails the count check to
// be accepted; corr_accum clears it unless the weights are iweights and the moments are raw.
bool corr_allowempty = false;

namespace {

// Start value for the minima, with its negative for the maxima, so the first ordinary value seen
// replaces both. If no observation is visited, the start values are what the caller gets back.
constexpr float kFloatMissing = 0x1p127f;

// The value of varlist element j at observation i.
inline double element(int j, int i)
{
    const prs_tspair p = prs_vl_pair(j);
    return p.op ? prs_vl_value(j, i) : ds_getnum(prs_vl_var(j), i);
}

// Fills the scratch row (slot 0 the weight, slots 1..k the values).
inline void read_row(double* row, int i, int k, bool weighted, int dep_mode)
{
    row[0] = weighted ? ds_getnum(est_state.wvar, i) : 1.0;
    for (int j = 0; j < k; ++j)
        row[j + 1] = element(j, i);
    // Mode 2 replaces the first variable by the sample code less one. The loops written out in
    // corr_sscp skip code 0, so codes 1 and 2 enter the moments as 0 and 1.
    if (dep_mode == 2 && k > 0)
        row[1] = ds_getlong(est_state.ycode, i) - 1;
}

}  // namespace

// Accumulates into the lower triangle of M, column 0 taking the sums, and mirrors it at the end. M
// needs k + 1 rows of stride matsize, and mins and maxes need k + 1 entries each, with slot 0
// never updated after the reset. count_out may be null. A nonzero result from a pass is returned
// at once, leaving M partly filled.
int corr_sscp(long* count_out, double* M, float* mins, float* maxes, bool want_minmax, int dep_mode,
              unsigned char deviations)
{
    const int k = prs_cmd.vl_count;
    const int m = settings.matsize;
    for (int i = 0; i <= k; ++i) {
        for (int j = 0; j <= i; ++j)
            M[i * m + j] = 0;
        mins[i] = kFloatMissing;
        maxes[i] = -kFloatMissing;
    }
    std::vector<double> row(static_cast<std::size_t>(m) + 1);
    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    const bool weighted = est_hasweights();
    const bool aw = weighted && prs_cmd.wgt_typeeff == prs_aweight;
    const int ycode = est_state.ycode;
    double wbar = 1;
    // Analytic weights are rescaled to average 1, which needs their sum before the main pass.
    // Weights 1 and 3 give sum 4, n 2 and wbar 2, so they become 0.5 and 1.5 and add up to the 2
    // observations.
    if (aw) {
        double sum = 0;
        long n = 0;
        for (int i = first; i <= last; ++i) {
            if (ds_getlong(ycode, i) == 0)
                continue;
            sum += ds_getnum(est_state.wvar, i);
            ++n;
        }
        {
            out_classguard g;
            out_textin(OUT_TEXT, "(sum of wgt is " + nfmt_text("%12.4e", sum) + ")\n");
        }
        // A zero sum would make wbar zero and the rescaling a division by zero. The moments stay
        // all zero and the result is 0, so the caller has to notice the empty total from M[0] or
        // the count.
        if (sum == 0) {
            if (count_out)
                *count_out = 0;
            for (int i = 0; i <= k; ++i)
                for (int j = 0; j <= i; ++j)
                    M[j * m + i] = M[i * m + j];
            return 0;
        }
        wbar = sum / static_cast<double>(n);
    }
    long count = 0;
    double* r = row.data();
    // One pass adds the counts and sums; in raw mode the cross-products too.
    if (int rc = est_forsample(first, last, ycode, [&](int i) {
            ++count;
            read_row(r, i, k, weighted, dep_mode);
            double u = r[0];
            if (aw) {
                u = r[0] / wbar;
                // The rescaled weight is written back to the weight variable, and the second pass
                // reads it from there without dividing by wbar again. The change outlives this
                // call. M[0] adds 1 per observation because the rescaled weights sum to the count,
                // and this way it stays a whole number.
                ds_putnum(est_state.wvar, i, u);
                M[0] += 1;
            } else {
                M[0] += u;
            }
            for (int a = 1; a <= k; ++a) {
                const double ux = u * r[a];
                double* Ma = M + static_cast<std::size_t>(a) * m;
                Ma[0] += ux;
                if (!deviations)
                    for (int b = 1; b <= a; ++b)
                        Ma[b] += r[b] * ux;
            }
        }))
        return rc;
    if (deviations) {
        if (M[0] <= 0) {
            if (count_out)
                *count_out = count;
            return 0;
        }
        // The means come from the finished first pass, and the check above keeps the divisor
        // positive. For values 1, 2, 3 the mean is 2 and the deviations -1, 0, 1 give a centred
        // sum of squares of 2, where raw mode would give 14.
        std::vector<double> mean(static_cast<std::size_t>(k) + 1);
        for (int a = 1; a <= k; ++a)
            mean[static_cast<std::size_t>(a)] = M[a * m] / M[0];
        if (int rc = est_forsample(first, last, ycode, [&](int i) {
                read_row(r, i, k, weighted, dep_mode);
                const double u = aw ? ds_getnum(est_state.wvar, i) : r[0];
                for (int a = 1; a <= k; ++a)
                    r[a] -= mean[static_cast<std::size_t>(a)];
                for (int a = 1; a <= k; ++a) {
                    const double ud = u * r[a];
                    double* Ma = M + static_cast<std::size_t>(a) * m;
                    for (int b = 1; b <= a; ++b)
                        Ma[b] += ud * r[b];
                }
            }))
            return rc;
    }
    if (count_out)
        *count_out = count;
    // Callers read the sums from row 0 as M[a], which the passes have not written; they filled
    // column 0. Without this copy those reads would find stale values.
    for (int i = 0; i <= k; ++i)
        for (int j = 0; j < i; ++j)
            M[j * m + i] = M[i * m + j];
    if (want_minmax) {
        for (int i = first; i <= last; ++i) {
            if (ds_getlong(ycode, i) == 0)
                continue;
            // Extremes ignore the weights, so the row is read as unweighted and slot 0 is not
            // used. The values are narrowed to float before they are compared.
            read_row(r, i, k, false, dep_mode);
            for (int a = 1; a <= k; ++a) {
                const float f = static_cast<float>(r[a]);
                if (mins[a] > f)
                    mins[a] = f;
                if (maxes[a] < f)
                    maxes[a] = f;
            }
        }
    }
    return break_rc;
}

int corr_accum(bool reuse_marker, double* M, bool show_obs, bool show_means, bool use_formats,
               const unsigned char* deviations, int extra_var)
{
    const int k = prs_cmd.vl_count;
    // Row and column 0 take one place, so at most matsize - 1 variables fit.
    if (k > settings.matsize - 1)
        return err_msg(908);
    const bool weighted = est_hasweights();
    const bool iw = weighted && prs_cmd.wgt_typeeff == prs_iweight;
    const unsigned char dev = deviations ? *deviations : 0;
    if (!(iw && !dev))
        corr_allowempty = false;
    std::vector<float> mins(static_cast<std::size_t>(settings.matsize) + 1),
        maxes(static_cast<std::size_t>(settings.matsize) + 1);
    // The marking's own count check stays in force: an empty sample prints
    // "no observations" and returns 2000 even when the caller allows it, and
    // the caller (matrix accum) decides whether to go on.  A single
    // observation is "insufficient observations", 2001, and stays so: the
    // code must match the message the user saw.
    if (int rc = est_marktouse(reuse_marker, 3, 0, extra_var, 0))
        return rc;
    if (int rc = corr_sscp(nullptr, M, mins.data(), maxes.data(), show_means, 1, dev))
        return rc;
    const double N = M[0];
    // M[0] is the weight total, not always a count of observations. An iweight total only has to
    // be positive, while the other kinds must exceed 1 because the variances divide by N - 1.
    if (!corr_allowempty && (iw ? N <= 0 : N <= 1)) {
        err_msg(RC_NOOBS);
        return RC_NOOBS;
    }
    // The test is written as a negation so that a NaN total, for which every comparison is false,
    // is refused along with one that is too large.
    if (!iw && !(std::fabs(N) <= 2147483647.0))
        return err_msg(RC_OVERFLOW);
    out_classguard g;
    if ((show_obs || show_means) && out_quiet < OUT_QUIETLY) {
        out_textin(OUT_TEXT, "(obs=" + est_fmttrim("%12.0g", iw ? N : std::floor(N + 0.5)) + ")\n");
    }
    brk_poll();
    if (show_means && !iw && !corr_allowempty) {
        const int m = settings.matsize;
        out_textin(OUT_TEXT, "\n");
        char buf[128];
        std::snprintf(buf, sizeof buf, "%13s%13s%13s%13s", "Mean", "Std. Dev.", "Min", "Max");
        out_qtx("    Variable {c |}");
        out_text(std::string(buf) + "\n");
        if (int rc = out_qtx("{hline 13}{c +}{hline 52}\n"))
            return rc;
        for (int a = 1; a <= k; ++a) {
            const int v = prs_vl_var(a - 1);
            char fmt[NFMT_BUFLEN] = "%9.0g";
            if (use_formats)
                nfmt_withwidth("%9.0g", ds_vartab.fmt[v - 1], fmt);
            const double mean = M[a] / N;
            // Both forms give the same variance. For 1, 2, 3 the centred one is 2 / 2 = 1 and the
            // raw one is 14 / 2 - 4 * 3 / 2 = 1. Rounding in the raw subtraction can leave a tiny
            // negative number, which the next line shows as missing instead of taking its root.
            double var = dev ? M[a * m + a] / (N - 1) : M[a * m + a] / (N - 1) - mean * mean * N / (N - 1);
            const double sd = var < 0 ? DS_MISSING : std::sqrt(var);
            std::snprintf(buf, sizeof buf, "%12s ", prs_varname_abbrev(prs_vl_name(a - 1), 12));
            out_textin(OUT_TEXT, buf);
            out_qtx("{c |} ");
            out_textin(OUT_RESULT, "   " + nfmt_text(fmt, mean) + "    " + nfmt_text(fmt, sd) + "    " +
                                       nfmt_text(fmt, static_cast<double>(mins[static_cast<std::size_t>(a)])) + "    " +
                                       nfmt_text(fmt, static_cast<double>(maxes[static_cast<std::size_t>(a)])));
            if (int rc = out_nl())
                return rc;
        }
        if (int rc = out_textin(OUT_TEXT, "\n"))
            return rc;
    }
    return break_rc;
}

// Overwrites the moments in place with the finished matrix, in rows and columns 1 to k. M[0] keeps
// the weight total, and the rest of row and column 0 ends up holding the means, or zeros without
// centring.
int corr_covmat(double* M, bool show_means, bool use_formats, bool center, bool covariance, bool keep_sd_diagonal)
{
    // Mean-centred cross-products: the second pass keeps the digits that
    // raw sums lose on data with large means (the sums in row 0 are the same
    // in both modes, so the conversion below reads them either way).
    const unsigned char dev = 1;
    if (int rc = corr_accum(true, M, true, show_means, use_formats, &dev, 0))
        return rc;
    const int k = prs_cmd.vl_count;
    const std::size_t m = static_cast<std::size_t>(settings.matsize);
    const double N = M[0];
    const double c = N / (N - 1);
    auto at = [&](int i, int j) -> double& { return M[static_cast<std::size_t>(i) * m + static_cast<std::size_t>(j)]; };
    std::vector<double> mean(static_cast<std::size_t>(k) + 1, 0.0);
    // The means are saved first because the loop below overwrites row 0 while later rows still
    // need the means of earlier variables.
    for (int i = 1; i <= k; ++i)
        mean[static_cast<std::size_t>(i)] = at(0, i) / N;
    for (int i = 1; i <= k; ++i) {
        const double mi = mean[static_cast<std::size_t>(i)];
        at(0, i) = center ? mi : 0;
        at(i, 0) = at(0, i);
        for (int j = 1; j <= i; ++j) {
            // Centred sums; without centring the moments about zero are the
            // centred ones plus N times the product of the means.
            double v = at(i, j) / N;
            // For 1, 2, 3 the centred sum gives 2 / 3; adding the squared mean 4 and multiplying
            // by c = 1.5 gives 7, which is the raw sum of squares 14 over N - 1.
            if (!center)
                v += mi * mean[static_cast<std::size_t>(j)];
            at(i, j) = v * c;
            at(j, i) = at(i, j);
        }
    }
    if (!covariance) {
        // Every diagonal entry must become a standard deviation before any off-diagonal entry is
        // divided. A covariance of 2 with deviations 2 and 4 then gives 2 / 8 = 0.25.
        for (int i = 1; i <= k; ++i)
            at(i, i) = std::sqrt(at(i, i));
        for (int i = 2; i <= k; ++i)
            for (int j = 1; j < i; ++j) {
                const double s = at(j, j) * at(i, i);
                // A constant variable has deviation 0 and no defined correlation, so its
                // off-diagonal entries become missing. Its diagonal entry stays 0 even when the
                // others are set to 1 below.
                if (s == 0)
                    at(i, j) = DS_MISSING;
                else
                    at(i, j) /= s;
                at(j, i) = at(i, j);
            }
        if (!keep_sd_diagonal)
            for (int i = 1; i <= k; ++i)
                if (at(i, i) != 0)
                    at(i, i) = 1;
    }
    brk_poll();
    return break_rc;
}
