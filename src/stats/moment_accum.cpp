// The moment-matrix engine: one pass (two in deviation mode) over the marked
// sample builds the count or sum of weights, the weighted sums and the raw
// or mean-centred cross-products of the varlist in a matsize-stride array;
// corr_accum marks the sample first, checks the count, prints "(obs=N)" and
// optionally a table of means, standard deviations, minima and maxima.
#include <cmath>
#include <cstdio>
#include <new>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "zanto/break.h"
#include "zanto/dataset.h"
#include "zanto/frontend_services.h"
#include "zanto/moments.h"
#include "zanto/nfmt.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/rc.h"
#include "zanto/settings.h"

// Builds a matrix whose element [0][0] holds N, whose column 0 holds the weighted sums and whose
// remaining cells hold the products. Control enters at corr_accum, which sets up the marks in
// smp_marks and calls corr_sscp, then judges the sample by M[0] before anything is tabulated.
// corr_sscp can also be called directly, but it reads the variable list, range and weight type
// from prs_cmd and the sample from smp_marks, so both must be set beforehand. Analytic weights are
// rescaled in the dataset as a side effect. allow_empty in corr_state lets a sample too small by
// the usual test through.
corr_state_t corr_state;

namespace {

// Starting value for the minima, and negated for the maxima, so that the first ordinary value read
// replaces both.
constexpr float kFloatMissing = 0x1p127f;


// Strips the padding a fixed-width format leaves on either side; an all-blank result becomes an
// empty string instead of reaching substr with npos.
std::string trimmed(const char* fmt, double v)
{
    std::string s;
    nfmt_formatto(fmt, v, s);
    const std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The variables of one observation: slot 0 the weight, 1..k the values.
struct rowreader {
    int k;
    std::vector<int> var, type;
    int wvar;
    int depmode;
    int ycode;

    // The weight is loaded whatever the weighting; corr_sscp ignores slot 0 when no weights were
    // given. In mode 2 the first variable's value is replaced by its marker code less one, so
    // codes 1 and 2 enter the sums as 0 and 1.
    void read(int obs, double* row) const
    {
        row[0] = ds_getnum(wvar, obs);
        for (int i = 1; i <= k; ++i)
            row[i] = ds_loadnum(type[i], ds_celladdr(var[i], obs));
        if (depmode == 2 && k >= 1)
            row[1] = ds_getlong(ycode, obs) - 1;
    }
};

// Adds x_j * ux to row i of M for j = 0 .. i - 1 (four at a time), where
// ux = u * x_i; the caller adds the diagonal.
inline void addrow(double* Mi, const double* x, int n, double ux)
{
    // Starts at 1, since x[0] is the weight and column 0 collects the plain sums separately. With
    // n = 6 the unrolled loop handles 1 to 4 and the tail loop handles 5.
    int j = 1;
    for (; j + 3 < n; j += 4) {
        Mi[j] += x[j] * ux;
        Mi[j + 1] += x[j + 1] * ux;
        Mi[j + 2] += x[j + 2] * ux;
        Mi[j + 3] += x[j + 3] * ux;
    }
    for (; j < n; ++j)
        Mi[j] += x[j] * ux;
}

// The means table of corr_accum.
int means_table(const double* M, int k, const float* mins, const float* maxes, bool use_formats, bool deviations)
{
    const int m = settings.matsize;
    // Relies on corr_sscp having mirrored the matrix: M[i] below is row 0, the copy of the sums
    // gathered in column 0. N must exceed 1, which corr_accum checks, because N - 1 is a divisor.
    const double N = M[0];
    out_classguard g;
    out_class = OUT_TEXT;
    out_nl();
    out_text("    Variable {c |}");
    char line[128];
    std::snprintf(line, sizeof line, "%13s%13s%13s%13s", "Mean", "Std. Dev.", "Min", "Max");
    out_qtx(line);
    out_nl();
    out_qtx("{hline 13}{c +}{hline 52}");
    if (out_nl())
        return break_rc;
    for (int i = 1; i <= k; ++i) {
        const int v = prs_vl_var(i - 1);
        char fmt[NFMT_BUFLEN] = "%9.0g";
        if (use_formats)
            nfmt_fitwidth("%9.0g", ds_vartab.fmt[v - 1], fmt);
        const double mean = M[i] / N;
        const double mii = M[static_cast<std::size_t>(i) * m + i];
        // Raw products still contain the mean, so it is taken out here. Values 1, 2, 3 give mii =
        // 14 and 14/2 - 4*3/2 = 1; centred products give mii = 2 and 2/2 = 1.
        const double var = deviations ? mii / (N - 1) : mii / (N - 1) - mean * mean * N / (N - 1);
        // Rounding in the raw formula can leave a nearly constant variable with a tiny negative
        // variance; it shows as missing rather than going to sqrt.
        const double sd = var < 0 ? DS_MISSING : std::sqrt(var);
        out_class = OUT_TEXT;
        char name[40];
        std::snprintf(name, sizeof name, "%12s ", prs_varname_abbrev(prs_vl_name(i - 1), 12));
        out_text(name);
        out_qtx("{c |} ");
        out_class = OUT_RESULT;
        const double vals[4] = {mean, sd, ds_floattodbl(mins[i]), ds_floattodbl(maxes[i])};
        for (int c = 0; c < 4; ++c) {
            out_spaces(c == 0 ? 3 : 4);
            nfmt_print(fmt, vals[c]);
        }
        if (out_nl())
            return break_rc;
    }
    out_class = OUT_TEXT;
    return out_nl();
}

}  // namespace

// M needs room for k + 1 rows of matsize, and mins and maxes for k + 1 entries even when
// want_minmax is false, since they are initialised regardless. Only the lower triangle is
// accumulated; the upper one is filled at the end, so after an early return it is not set.
int corr_sscp(int* count_out, double* M, float* mins, float* maxes, bool want_minmax, int dep_mode,
              unsigned char deviations)
{
    const int m = settings.matsize;
    const int k = prs_cmd.vl_given ? prs_cmd.vl_count : 0;
    auto at = [M, m](int i, int j) -> double& { return M[static_cast<std::size_t>(i) * m + j]; };
    for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= i; ++j)
            at(i, j) = 0;
    for (int i = 0; i <= k; ++i) {
        mins[i] = kFloatMissing;
        maxes[i] = -kFloatMissing;
    }
    rowreader rd{k, std::vector<int>(static_cast<std::size_t>(k) + 1), std::vector<int>(static_cast<std::size_t>(k) + 1),
                 smp_marks.wvar, dep_mode, smp_marks.ycode};
    for (int i = 1; i <= k; ++i) {
        rd.var[i] = prs_vl_var(i - 1);
        rd.type[i] = var_type(rd.var[i]);
    }
    std::vector<double> row;
    try {
        row.resize(static_cast<std::size_t>(std::max(k + 1, m)));
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    const int first = prs_cmd.in_first, last = prs_cmd.in_last;
    const int ycode = smp_marks.ycode, touse = smp_marks.touse;
    // A nonzero ycode variable takes precedence over touse as the sample marker.
    auto counted = [&](int obs) { return ycode ? ds_getlong(ycode, obs) != 0 : ds_getbyte(touse, obs) != 0; };
    const bool weighted = prs_cmd.exp_given != 0;
    const int wtype = prs_cmd.wgt_typeeff;
    const bool aweights = weighted && wtype == prs_aweight;

    double* x = row.data();
    // Runs f(obs) over the counted observations of the range, polling.
    auto each = [&](auto f) {
        for (int obs = first; obs <= last; ++obs) {
            if (prs_pollstep())
                return break_rc;
            if (counted(obs))
                f(obs);
        }
        return 0;
    };

    // The mean analytic weight must be known before any product is formed, hence an extra pass for
    // aweights alone.
    double wbar = 1;
    if (aweights) {
        long n = 0;
        double sum = 0;
        if (each([&](int obs) {
                ++n;
                sum += ds_getnum(smp_marks.wvar, obs);
            }))
            return break_rc;
        out_classguard g;
        out_class = OUT_TEXT;
        std::string s;
        nfmt_formatto("%12.4e", sum, s);
        out_text("(sum of wgt is " + s + ")");
        out_nl();
        // Also covers an empty sample, where n is 0 and the division below would fail. M stays
        // zero in its lower triangle, so corr_accum sees N = 0 and reports no observations.
        if (sum == 0) {
            if (count_out)
                *count_out = 0;
            return 0;
        }
        wbar = sum / static_cast<double>(n);
    }
    // The factor u of an observation of weight w; what it adds to M[0][0].
    auto factor = [&](double w) { return aweights ? w / wbar : weighted ? w : 1.0; };
    auto counts = [&](double u) { return aweights ? 1.0 : u; };
    // The normalised analytic weight is written back for later use.
    auto keep = [&](int obs, double u) {
        if (aweights)
            ds_putnum(smp_marks.wvar, obs, u);
    };
    // Row i of the lower triangle gains x_j * u x_i for j = 1 .. i.
    auto cross = [&](double u) {
        for (int i = 1; i <= k; ++i) {
            const double ux = u * x[i];
            double* Mi = &at(i, 0);
            addrow(Mi, x, i, ux);
            Mi[i] += x[i] * ux;
        }
    };

    long count = 0;
    if (!deviations) {
        if (each([&](int obs) {
                ++count;
                rd.read(obs, x);
                const double u = factor(x[0]);
                keep(obs, u);
                at(0, 0) += counts(u);
                for (int i = 1; i <= k; ++i)
                    at(i, 0) += u * x[i];
                cross(u);
            }))
            return break_rc;
    } else {
        // Two passes: the sums and means, then the centred cross-products.
        if (each([&](int obs) {
                ++count;
                rd.read(obs, x);
                const double u = factor(x[0]);
                at(0, 0) += counts(u);
                for (int i = 1; i <= k; ++i)
                    at(i, 0) += u * x[i];
            }))
            return break_rc;
        // Without a positive total there is no mean to centre on. The products remain zero, and
        // corr_accum turns such an N away.
        if (at(0, 0) <= 0) {
            if (count_out)
                *count_out = static_cast<int>(count);
            return 0;
        }
        std::vector<double> mean(static_cast<std::size_t>(k) + 1);
        for (int i = 1; i <= k; ++i)
            mean[i] = at(i, 0) / at(0, 0);
        if (each([&](int obs) {
                rd.read(obs, x);
                const double u = factor(x[0]);
                // Written back only in this second pass. Storing it in the first would make this
                // one divide by wbar twice: a weight of 3 with mean 2 would become 1.5, then 0.75.
                keep(obs, u);
                // Centres the row buffer only; the dataset and the sums in column 0 stay
                // uncentred.
                for (int i = 1; i <= k; ++i)
                    x[i] -= mean[i];
                cross(u);
            }))
            return break_rc;
    }
    if (count_out)
        *count_out = static_cast<int>(count);
    // Copies the lower triangle upward, which also places the sums in row 0.
    for (int i = 0; i <= k; ++i)
        for (int j = 0; j < i; ++j)
            at(j, i) = at(i, j);
    if (want_minmax && each([&](int obs) {
            rd.read(obs, x);
            for (int i = 1; i <= k; ++i) {
                float f = 0;
                // Extremes are compared and kept in float precision, so a double is rounded before
                // it competes.
                ds_dbltofloat(x[i], &f);
                if (mins[i] > f)
                    mins[i] = f;
                if (maxes[i] < f)
                    maxes[i] = f;
            }
        }))
        return break_rc;
    return break_rc;
}

int corr_accum(bool reuse_marker, double* M, bool show_obs, bool show_means, bool use_formats,
               const unsigned char* deviations, int extra_var)
{
    const int k = prs_cmd.vl_given ? prs_cmd.vl_count : 0;
    // Row and column 0 are taken by N and the sums, so a matsize of 40 admits 39 variables.
    if (k > settings.matsize - 1)
        return err_msg(908);
    const bool weighted = prs_cmd.exp_given != 0;
    const bool iweights = weighted && prs_cmd.wgt_typeeff == prs_iweight;
    const unsigned char dev = deviations ? *deviations : 0;
    // The permission for an empty sample survives only for iweights with raw products; centring
    // needs a positive total, and the other weight types need N above 1.
    if (!(iweights && !dev))
        corr_state.allow_empty = 0;
    std::vector<float> mins, maxes;
    try {
        mins.resize(static_cast<std::size_t>(settings.matsize));
        maxes.resize(static_cast<std::size_t>(settings.matsize));
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
    if (int rc = smp_marktouse(reuse_marker, 3, 0, extra_var, 0))
        return rc;
    if (int rc = corr_sscp(nullptr, M, mins.data(), maxes.data(), show_means, 1, dev))
        return rc;
    const double N = M[0];
    // Importance weights may sum to a fraction, so any positive total passes; otherwise a single
    // observation is refused, as it leaves no degrees of freedom.
    if (!corr_state.allow_empty && (iweights ? N <= 0 : N <= 1)) {
        err_msg(RC_NOOBS);
        return RC_NOOBS;
    }
    // Written as a negated comparison so that a NaN total is rejected along with one beyond the
    // int range.
    if (!iweights && !(N <= 2147483647.0))
        return err_msg(RC_OVERFLOW);
    if (show_obs || show_means) {
        out_classguard g;
        out_class = OUT_TEXT;
        // Sums of iweights are shown as they are; other counts are rounded to the nearest integer,
        // so 2.9999999 prints as 3.
        out_text("(obs=" + trimmed("%12.0g", iweights ? N : std::floor(N + 0.5)) + ")");
        out_nl();
    }
    prs_pollstep();
    if (show_means && !iweights && !corr_state.allow_empty)
        if (int rc = means_table(M, k, mins.data(), maxes.data(), use_formats, dev != 0))
            return rc;
    return break_rc;
}
