// summarize, detail: a 61-column block per variable with its label as a
// centred title, the percentiles 1 to 99 beside the four smallest and
// largest values, and the observations, sum of weights, mean, standard
// deviation, variance, skewness and kurtosis; everything also in r().
//
// The first pass keeps the sample's values (and weights) in memory in
// observation order; the second pass, the moments, runs over them in that
// same order, and the extremes and percentiles are read from them after the
// positions wanted are put in order (the data are never reordered).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "stats_private.h"
#include "zanto/stats/stats.h"
#include "zanto/core/textwrap.h"
#include "zanto/data/varlabels.h"

namespace {

constexpr double kPoints[9] = {1, 5, 10, 25, 50, 75, 90, 95, 99};

// The label column of a block line, then the percentile and, when given,
// an extreme value.
int sum_detailrow(int p, const char* label, const std::string& fmt, const double* extreme, double pct)
{
    out_textin(OUT_TEXT, std::string(label) + out_blanks(p + 4));
    std::string s = nfmt_text(fmt.c_str(), pct) + out_blanks(p + 6);
    if (extreme)
        s += nfmt_text(fmt.c_str(), *extreme);
    return out_textin(OUT_RESULT, s);
}

// A label of the right-hand column: b blanks, the label, n blanks; the
// figure that follows is in the result class.
void sum_detaillabel(int b, const char* label, int n)
{
    out_textin(OUT_TEXT, out_blanks(b) + label + out_blanks(n));
    out_class = OUT_RESULT;  // kept on purpose: the caller's figure prints in the result class
}

// The centred title of element i: the operator text and base name of an
// operated element, then its label wrapped at 50 columns.
int sum_detailtitle(int i)
{
    const prs_tsop* op = prs_vl_tsop(i);
    const bool hasop = op && !prs_tsop_iszero(*op);
    const int base = hasop ? prs_vl_basevar(i) : prs_vl_var(i);
    out_textin(OUT_TEXT, "\n");
    char label[VAR_LABELMAX + 2] = {};
    var_getlabeln(base, label, sizeof label);
    std::string text = label;
    if (hasop) {
        const std::string head = std::string(prs_tsop_text(op, true)) + var_name(base);
        out_textin(OUT_TEXT, out_blanks((61 - static_cast<int>(head.size())) / 2) + head + "\n");
    } else if (text.empty()) {
        text = var_name(base);
    }
    char piece[64];
    for (int k = 1;; ++k) {
        tab_textpiece(piece, sizeof piece, k, 50, text.c_str(), true);
        if (!piece[0])
            break;
        out_textin(OUT_TEXT, out_blanks((61 - static_cast<int>(std::strlen(piece))) / 2) + piece + "\n");
    }
    return out_qtxin(OUT_TEXT, "{hline 61}\n");
}

// The block of element i.
int sum_detailvar(int i, bool format)
{
    const int v = prs_vl_var(i);
    const bool weighted = stat_weighted();
    const int kind = weighted ? prs_cmd.wgt_typeeff : 0;

    // First pass: the sample in observation order, its sums.
    pct_sample s;
    stat_ksum S, Wsum;
    const std::size_t range = static_cast<std::size_t>(std::max(prs_cmd.in_last - prs_cmd.in_first + 1, 0));
    s.x.reserve(range);
    if (weighted)
        s.w.reserve(range);
    const int rc = stat_firstpass(v, [&](double x, double w) {
        if (weighted) {
            Wsum.add(w);
            s.w.push_back(w);
        }
        S.add(x * w);
        s.x.push_back(x);
    });
    if (rc)
        return rc;
    const int count = s.n();
    const double W = weighted ? Wsum.value() : count;
    const double N = kind == prs_fweight ? math_round(W, 1) : count;

    const bool show = out_quiet < OUT_QUIETLY;
    std::string fmt = sum_statformat(format, v);
    if (show)
        if (int rc = sum_detailtitle(i))
            return rc;

    if (count == 0) {
        res_rclass_begin();
        res_r_scalar("N", N);
        res_r_scalar("sum_w", stat_finite(W));
        res_r_scalar("sum", stat_finite(S.value()));
        return err_noobs();
    }

    // Second pass: the moments about the mean, over the kept sample.
    const double mean = stat_finite(S.value() / W);
    stat_ksum SS;
    double M3 = 0, M4 = 0;
    const double* xs = s.x.data();
    const double* ws = weighted ? s.w.data() : nullptr;
    if (int rc = brk_blocks(0, count - 1, [&](int k) {
            const double w = ws ? ws[k] : 1;
            const double d = xs[k] - mean;
            const double d2 = d * d;
            SS.add(w * d2);
            M3 += w * d2 * d;
            M4 += w * d2 * d2;
        }))
        return rc;
    const double m2 = SS.value() / W, m3 = M3 / W, m4 = M4 / W;
    double var = DS_MISSING, sd = DS_MISSING, skew = DS_MISSING, kurt = DS_MISSING;
    if (N > 1 && !stat_missing(mean)) {
        var = stat_finite(m2 * N / (N - 1));
        sd = stat_missing(var) ? DS_MISSING : std::sqrt(var);
        if (m2 > 0) {
            skew = stat_finite(m3 / std::sqrt(m2 * m2 * m2));
            kurt = stat_finite(m4 / (m2 * m2));
        }
    }

    // Order: the four smallest and largest and the nine percentiles.
    double pct[9];
    std::memcpy(pct, kPoints, sizeof pct);
    if (weighted) {
        pct_sortweighted(s);
    } else {
        std::vector<int> at = pct_positions(count, false, 100, 9, pct);
        for (int k = 1; k <= 4; ++k) {
            at.push_back(k);
            at.push_back(count - k + 1);
        }
        pct_select(s.x.data(), count, at);
    }
    if (int rc = brk_poll())
        return rc;
    double smallest[5], largest[5];
    for (int k = 1; k <= 4; ++k) {
        smallest[k] = k <= count ? s.x[static_cast<std::size_t>(k - 1)] : DS_MISSING;
        largest[k] = count - k + 1 >= 1 ? s.x[static_cast<std::size_t>(count - k)] : DS_MISSING;
    }
    if (int rc = pct_compute(s, false, 100, W, 9, pct))
        return rc;

    if (show) {
        out_classguard keep;
        int p = 0;
        if (fmt.compare(0, 2, "%d") == 0) {
            const std::string t = nfmt_text(fmt.c_str(), pct[0]);
            if (t.size() > 9)
                fmt = "%d";
            else
                p = 9 - static_cast<int>(t.size());
        }
        const bool date = fmt.compare(0, 2, "%d") == 0;
        const std::string mf = date ? "%9.0g" : fmt;  // the moments of a date
        const auto fig = [&](const std::string& f, double x) { out_textin(OUT_RESULT, nfmt_text(f.c_str(), x)); };
        // The twelve lines; a Break seen at a line end stops the block.
        for (int line = 1; line <= 12; ++line) {
            switch (line) {
            case 1: out_textin(OUT_TEXT, "      Percentiles      Smallest"); break;
            case 2: sum_detailrow(p, " 1%", fmt, &smallest[1], pct[0]); break;
            case 3: sum_detailrow(p, " 5%", fmt, &smallest[2], pct[1]); break;
            case 4:
                sum_detailrow(p, "10%", fmt, &smallest[3], pct[2]);
                sum_detaillabel(7, "Obs", 9);
                fig("%11.0g", N);
                break;
            case 5:
                sum_detailrow(p, "25%", fmt, &smallest[4], pct[3]);
                sum_detaillabel(7, "Sum of Wgt.", 1);
                fig("%11.0g", stat_finite(W));
                break;
            case 6: break;
            case 7:
                sum_detailrow(p, "50%", fmt, nullptr, pct[4]);
                sum_detaillabel(16 - p, "Mean", p + 10);
                fig(fmt, mean);
                break;
            case 8:
                out_textin(OUT_TEXT, out_blanks(24) + "Largest");
                sum_detaillabel(7, "Std. Dev.", 5);
                fig(mf, sd);
                break;
            case 9: sum_detailrow(p, "75%", fmt, &largest[4], pct[5]); break;
            case 10:
                sum_detailrow(p, "90%", fmt, &largest[3], pct[6]);
                sum_detaillabel(7, "Variance", 6);
                fig(mf, var);
                break;
            case 11:
                sum_detailrow(p, "95%", fmt, &largest[2], pct[7]);
                sum_detaillabel(7, "Skewness", 6);
                fig(mf, skew);
                break;
            default:
                sum_detailrow(p, "99%", fmt, &largest[1], pct[8]);
                sum_detaillabel(7, "Kurtosis", 6);
                fig(mf, kurt);
                break;
            }
            if (int rc = out_textin(OUT_TEXT, "\n"))
                return rc;
        }
    }

    stat_setmoments(N, W, mean, var, sd);
    stat_setresult("skewness", 14, skew);
    stat_setresult("kurtosis", 15, kurt);
    stat_setresult("sum", 18, stat_finite(S.value()));
    stat_setresult("min", 5, smallest[1]);
    stat_setresult("max", 6, largest[1]);
    static const char* const names[9] = {"p1", "p5", "p10", "p25", "p50", "p75", "p90", "p95", "p99"};
    static const int slots[9] = {16, 7, 8, 9, 10, 11, 12, 13, 17};
    for (int k = 0; k < 9; ++k)
        stat_setresult(names[k], slots[k], pct[k]);
    return break_rc;
}

}  // namespace

int sum_detail(bool format)
{
    if (stat_weighted() && prs_cmd.wgt_typeeff == prs_iweight)
        return err_notallowed("iweights");
    for (int i = 0; i < prs_cmd.vl_count; ++i) {
        const int nvar = ds_obsarea.nvar;
        if (int rc = prs_vl_materialize1(i))
            return rc;
        int rc = 0;
        try {
            rc = sum_detailvar(i, format);
        } catch (const std::bad_alloc&) {
            rc = err_msg(RC_NOMEM_OS);
        }
        ds_obsarea.nvar = nvar;
        if (rc) {
            res_rclass_begin();
            return rc;
        }
    }
    return break_rc;
}
