// summarize: observations, mean, standard deviation and extremes of each
// variable of a varlist, in one table or (with `detail`, sum_detail.cpp) in
// a block per variable; `meanonly` computes only what the mean needs.  Two
// passes over the data per variable, each sum compensated (sum_kahan), so
// that the mean and variance stay accurate over long data without storing
// any observation.  Also the weight test of one observation that the
// descriptive commands share (sum_wgtobs).
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>

#include "stats_private.h"
#include "zanto/interp/interp.h"
#include "zanto/estimation/estimation.h"
#include "zanto/expr/expr.h"
#include "zanto/stats/stats.h"
#include "zanto/stats/install.h"
#include "zanto/core/summarize.h"

constexpr prs_spec summarize_syntax{.by = prs_allowed,
                                    .tsops = prs_allowed,
                                    .weights = prs_optional,
                                    .wgtmask = prs_aweight | prs_fweight | prs_iweight,
                                    .options = prs_allowed};

int sum_wgtobs(double* w, int obs)
{
    const double v = expr_evalnum(&prs_expcode(), obs);
    *w = v;
    if (stat_missing(v) || v == 0)
        return -1;
    const int kind = prs_cmd.wgt_typeeff;
    if (v < 0 && kind != prs_iweight)
        return err_msg(402);
    if (kind == prs_fweight && std::floor(v) != v)
        return err_msg(401);
    return 0;
}

namespace {

// The sums of the first pass over one variable: the total weight (with
// weights), the weighted sum, the extremes and the count.
struct sum_pass1 {
    stat_ksum W, S;
    double min = DS_MISSING, max = -DS_MISSING;
    int count = 0;
    void add(double x)
    {
        S.add(x);
        extremes(x);
    }
    void add(double x, double w)
    {
        W.add(w);
        S.add(x * w);
        extremes(x);
    }
    void extremes(double x)
    {
        if (x < min)
            min = x;
        if (x > max)
            max = x;
        ++count;
    }
    // add(x) for the non-missing x among load(0..n-1), in order, with the
    // sum, its compensation, the extremes and the count in plain locals so
    // that they stay in registers for the whole run: a function of its own,
    // so that they are not merged with the caller's copies in memory, and
    // without the pairing of neighbouring doubles into one vector register,
    // which would add two shuffles at every value.
    template <typename Load>
    [[gnu::noinline, gnu::optimize("no-tree-slp-vectorize")]] void run_present(int n, Load load)
    {
        double s = S.s, c = S.c, lo = min, hi = max;
        int k = count;
        for (int j = 0; j < n; ++j) {
            const double x = load(j);
            if (stat_missing(x))
                continue;
            const double old = s;
            s = old + x;
            c += sum_kahanterm(old, s, x);
            if (x < lo)
                lo = x;
            if (x > hi)
                hi = x;
            ++k;
        }
        S.s = s;
        S.c = c;
        min = lo;
        max = hi;
        count = k;
    }
};

// The second pass: the weighted sum of squared deviations from the mean.
struct sum_pass2 {
    double mean;
    stat_ksum SS;
    void add(double x)
    {
        const double d = x - mean;
        SS.add(d * d);
    }
    void add(double x, double w)
    {
        const double d = x - mean;
        SS.add(w * d * d);
    }
    // add(x) for the non-missing x among load(0..n-1), in order, the sum
    // and its compensation in plain locals.
    template <typename Load>
    [[gnu::noinline, gnu::optimize("no-tree-slp-vectorize")]] void run_present(int n, Load load)
    {
        double s = SS.s, c = SS.c;
        const double m = mean;
        for (int j = 0; j < n; ++j) {
            const double x = load(j);
            if (stat_missing(x))
                continue;
            const double d = x - m;
            const double y = d * d;
            const double old = s;
            s = old + y;
            c += sum_kahanterm(old, s, y);
        }
        SS.s = s;
        SS.c = c;
    }
};

int sum_header(bool wcol, int separator, int i)
{
    if (i == 0) {
        out_textin(OUT_TEXT, "\n");
        std::string h = "    Variable {c |}     ";
        h += wcol ? "Obs      Weight      " : "  Obs      ";
        h += wcol ? "  Mean   " : "  Mean    ";
        h += "Std. Dev.       Min        Max\n";
        if (int rc = out_qtxin(OUT_TEXT, h))
            return rc;
    }
    if (separator == 0 ? i == 0 : i % separator == 0)
        return out_qtxin(OUT_TEXT, wcol ? "{hline 13}{c +}{hline 65}\n" : "{hline 13}{c +}{hline 56}\n");
    return break_rc;
}

// The four statistics of a row, after the Obs (and Weight) figures.
int sum_figures(bool wcol, const std::string& fmt, double mean, double sd, double min, double max)
{
    std::string f = fmt;
    int p = 0;
    std::string m = nfmt_text(f.c_str(), mean);
    if (f.compare(0, 2, "%d") == 0) {
        // Dates stand right-aligned in 9-column fields; the standard
        // deviation is a plain number.
        if (m.size() > 9) {
            f = "%d";
            m = nfmt_text(f.c_str(), mean);
        } else {
            p = 9 - static_cast<int>(m.size());
        }
        std::string s = "   " + out_blanks(p) + m + (wcol ? "  " : "   ");
        s += nfmt_text("%9.0g", sd) + "  " + out_blanks(p) + nfmt_text(f.c_str(), min) + "  " + out_blanks(p) +
             nfmt_text(f.c_str(), max);
        return out_textin(OUT_RESULT, s);
    }
    std::string s = "   " + m + (wcol ? "  " : "   ");
    s += nfmt_text(f.c_str(), sd) + "  " + nfmt_text(f.c_str(), min) + "  " + nfmt_text(f.c_str(), max);
    return out_textin(OUT_RESULT, s);
}

// Element i of the parsed varlist: one row of the table (Algorithms of the
// summary command).
int sum_onevar(int i, bool format, bool meanonly, int separator)
{
    const int v = prs_vl_var(i);
    // The second pass reads the observations the first one used.
    stat_sample sample;
    sum_pass1 a;
    if (int rc = stat_pass(v, a, &sample, meanonly ? 1 : 2))
        return rc;
    const bool weighted = stat_weighted();
    const int kind = weighted ? prs_cmd.wgt_typeeff : 0;
    double W = weighted ? a.W.value() : a.count;
    const double N = kind == prs_fweight ? math_round(W, 1) : a.count;

    const bool show = out_quiet < OUT_QUIETLY && !meanonly;
    const bool wcol = kind == prs_aweight || kind == prs_iweight;
    out_classguard keep;
    if (show) {
        if (int rc = sum_header(wcol, separator, i))
            return rc;
        if (int rc = est_stubvar(nullptr, i, -1, 14))
            return rc;
        const std::string obs =
            wcol ? nfmt_text("%8.0g", N) + " " + nfmt_text("%11.0g", stat_finite(W)) : nfmt_text("%10.0g", N);
        if (int rc = out_textin(OUT_RESULT, obs))
            return rc;
    }

    double mean = stat_finite(a.S.value() / W);
    if (a.count == 0)
        mean = a.min = a.max = DS_MISSING;
    if (meanonly || a.count == 0) {
        res_rclass_begin();
        res_r_scalar("N", N);
        res_r_scalar("sum_w", stat_finite(W));
        res_r_scalar("sum", stat_finite(a.S.value()));
        if (a.count > 0) {
            res_r_scalar("mean", mean);
            res_r_scalar("min", a.min);
            res_r_scalar("max", a.max);
        }
        return meanonly ? break_rc : out_textin(OUT_TEXT, "\n");
    }

    double var = DS_MISSING;
    if (!stat_missing(mean)) {
        sum_pass2 b{mean, {}};
        if (int rc = stat_pass(v, b, &sample, 2))
            return rc;
        const double ss = b.SS.value();
        if (N > 1) {
            if (kind == prs_aweight)
                var = (ss / W) * N / (N - 1);
            else if (kind == prs_fweight || kind == prs_iweight)
                var = W - 1 == 0 ? DS_MISSING : ss / (W - 1);
            else
                var = ss / (a.count - 1);
            var = stat_finite(var);
        }
    }
    const double sd = stat_missing(var) ? DS_MISSING : std::sqrt(var);

    stat_setmoments(N, W, mean, var, sd);
    stat_setresult("min", 5, a.min);
    stat_setresult("max", 6, a.max);
    stat_setresult("sum", 18, stat_finite(a.S.value()));

    if (!show)
        return break_rc;
    if (int rc = sum_figures(wcol, sum_statformat(format, v), mean, sd, a.min, a.max))
        return rc;
    return out_textin(OUT_TEXT, "\n");
}

int sum_varlist_plain() { return sum_varlist(false, false, 5); }
int sum_detail_plain() { return sum_detail(false); }

}  // namespace

// The display format of the four statistics: "%9.0g", or under `format` the
// variable's own format at width 9 (a date format whole).
std::string sum_statformat(bool format, int v)
{
    if (!format)
        return "%9.0g";
    const char* vf = ds_vartab.fmt[v - 1];
    if (std::strncmp(vf, "%t", 2) == 0)
        return vf;
    char out[NFMT_BUFLEN];
    nfmt_withwidth("%9.0g", vf, out);
    return out;
}

int sum_varlist(bool format, bool meanonly, int separator)
{
    for (int i = 0; i < prs_cmd.vl_count; ++i) {
        const int nvar = ds_obsarea.nvar;
        if (int rc = prs_vl_materialize1(i))
            return rc;
        const int rc = sum_onevar(i, format, meanonly, separator);
        ds_obsarea.nvar = nvar;
        if (rc) {
            res_rclass_begin();
            return rc;
        }
    }
    return 0;
}

int cmd_summarize(int)
{
    // The sample's `if` test, evaluated ahead once for every pass and variable.
    prs_ifahead ahead;
    res_rclass_begin();
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(summarize_syntax))
        return rc;
    if (c.by_state != 0)
        prs_opt_unmark();
    const bool format = prs_opt_onoff("format", 1, 0) != 0;
    const int separator = prs_opt_int("separator", 3, 5);
    prs_wgt_default(prs_aweight, 1);
    const bool detail = prs_opt_onoff("detail", 1, 0) != 0;
    const bool meanonly = !detail && prs_opt_onoff("meanonly", 4, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (detail)
        return sum_detail(format);
    return sum_varlist(format, meanonly, separator);
}

// The summary loops as the serset code runs them (zanto/core/summarize.h).
void zanto_install_stats() { sum_hooks = sum_hooks_t{sum_varlist_plain, sum_detail_plain}; }
