// The one-way analysis of variance of `oneway` (and of `tabulate` with
// summarize() and anova): the table, Bartlett's test for equal variances and
// the tables of pairwise differences of means with Bonferroni, Scheffé or
// Šidák adjusted significance levels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tab_cmd.h"
#include "tab_engine.h"
#include "zanto/data/dataset.h"
#include "zanto/data/labels.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nfmt.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

// Computes, stores and prints a one-way analysis of variance from group summaries that are already
// accumulated. ow_anova passes the means, sums of squares and counts to ow_compute and
// ow_bartlett_test, stores the results, and then prints the parts the options ask for. ow_compare
// runs once for each chosen adjustment and uses the mean square and df of the same table. The
// small printers write pieces of a line in the current output class, so their order is the layout.
// ow_anova returns the first non-zero code that a printing step hands back.
void text(const std::string& s) { out_textin(OUT_TEXT, s); }

void number(const char* fmt, double v) { nfmt_printin(OUT_RESULT, fmt, v); }

// A df, right-justified in the df column (7 + extra wide).
void integer(double v, int extra) { out_textin(OUT_RESULT, out_rjust(static_cast<long long>(v), 7 + extra)); }

// extra must be the same value that widened the df column, or the rules no longer match the table.
int rule(int extra)
{
    out_qtxin(OUT_TEXT, "{hline " + std::to_string(72 + extra) + "}");
    return out_nl();
}

// The df column is seven wide.  When the largest df would fill it, running
// into the SS before it, the column widens until a blank is left ahead of
// it, and the heading and the rules widen with it; tables with smaller df
// keep their layout.
int print_table(const ow_table& t)
{
    const int extra =
        out_colextra(7, {static_cast<long long>(t.dfm), static_cast<long long>(t.dfr), static_cast<long long>(t.dft)});
    out_nlin(OUT_TEXT);
    out_spaces(24);
    out_msg(23);  // "Analysis of Variance"
    out_spaces(4);
    text("Source");
    out_spaces(14);
    text("SS");
    // With the extra blanks, "df" ends in column 37 + extra, where the numbers below end too: 14 +
    // 5 + 11 + 7 + extra.
    out_spaces(9 + extra);
    text("df");
    out_spaces(6);
    text("MS");
    out_spaces(12);
    text("F");
    out_spaces(5);
    text("Prob > F");
    if (int rc = out_nl())
        return rc;
    if (int rc = rule(extra))
        return rc;
    out_msgin(OUT_TEXT, 24);  // "Between groups"
    out_spaces(5);
    number("%11.0g", t.ssb);
    integer(t.dfm, extra);
    out_spaces(2);
    number("%11.0g", t.msb);
    // A missing F leaves both the F and the probability cells empty instead of showing a missing
    // value.
    if (!math_ismissing(t.F)) {
        out_spaces(2);
        number("%8.2f", t.F);
        out_spaces(4);
        number("%7.4f", t.pF);
    }
    if (int rc = out_nl())
        return rc;
    out_msgin(OUT_TEXT, 25);  // " Within groups"
    out_spaces(5);
    number("%11.0g", t.ssw);
    integer(t.dfr, extra);
    out_spaces(2);
    number("%11.0g", t.msw);
    if (int rc = out_nl())
        return rc;
    if (int rc = rule(extra))
        return rc;
    // 4 blanks, "Total" and 10 blanks make 19 columns, the same as a 14-character row title and 5
    // blanks above, so the sums of squares line up.
    out_spacesin(OUT_TEXT, 4);
    text("Total");
    out_spaces(10);
    number("%11.0g", t.sst);
    integer(t.dft, extra);
    out_spaces(2);
    number("%11.0g", t.mst);
    return out_nl();
}

// Prints nothing and returns 0 when the test could not be computed. The note about unused cells
// follows only if there are some.
int print_bartlett(const ow_bartlett& b)
{
    if (!b.possible)
        return 0;
    out_nlin(OUT_TEXT);
    out_msg(27);  // "Bartlett's test for equal variances:  "
    text("chi2(");
    out_textin(OUT_RESULT, std::to_string(long(b.df)));
    text(") = ");
    number("%8.4f", b.chi2);
    text("  Prob>chi2 = ");
    number("%5.3f", b.p);
    if (int rc = out_nl())
        return rc;
    if (b.single == 0 && b.multiple == 0)
        return 0;
    out_nlin(OUT_TEXT);
    text("note: ");
    out_msg(28);  // "Bartlett's test performed on cells with positive variance:"
    // A kind with no cells gets no line: single = 2 and multiple = 0 print just "2
    // single-observation cells not used".
    for (auto [count, kind] : {std::pair{b.single, "single"}, std::pair{b.multiple, "multiple"}}) {
        if (count == 0)
            continue;
        char buf[80];
        std::snprintf(buf, sizeof buf, "%d %s-observation cells not used", count, kind);
        out_spaces(6);
        text(buf);
        if (int rc = out_nl())
            return rc;
    }
    return 0;
}

// A title of 20 characters gets (78 - 20) / 2 = 29 blanks. Callers test the length beforehand
// where a title might be too long and split it over lines.
int print_centred78(const std::string& s)
{
    out_spacesin(OUT_TEXT, (78 - int(s.size())) / 2);
    out_text(s);
    return out_nl();
}

// The label of a variable, or its name abbreviated to 12 characters.
std::string title_name(int var)
{
    // tab_varlabel falls back on the name when there is no label, so a result equal to the name is
    // treated as unlabelled and abbreviated.
    const std::string l = tab_varlabel(var);
    return l != var_name(var) ? l : std::string(prs_varname_abbrev(var_name(var), 12));
}

// A value label comes before the display format, and leading blanks of a formatted number are
// dropped so that the cut to 8 bytes keeps its digits. Eight is the width ow_compare gives both
// row and column titles.
std::string group_text(const ow_groupvalue& g, int group, const lbl_table* labels, const char* fmt)
{
    std::string s;
    if (ds_isstrtype(var_type(group))) {
        s = g.text;
    } else {
        char buf[256];
        if (labels && lbl_valuetext(labels, g.number, buf, sizeof buf)) {
            s = buf;
        } else {
            nfmt_formatto(fmt, g.number, s);
            const std::size_t lead = s.find_first_not_of(' ');
            s = lead == std::string::npos ? std::string() : s.substr(lead);
        }
    }
    if (s.size() > 8)
        s.resize(8);
    return s;
}

// Prints the lower triangle of pairwise comparisons: columns are groups 0 to k - 2, and rows are
// the groups after them, in the order of g. With fewer than two groups only the titles appear.
int ow_compare(int method, const ow_options& o, int response, int group, const std::vector<ow_groupvalue>& g,
               double msw, double dfr)
{
    const int k = int(g.size());
    if (int rc = out_nlin(OUT_TEXT))
        return rc;
    const std::string A = title_name(response), B = title_name(group);
    // 18 is the length of "Comparison of " and " by " together. Names of 30 and 29 characters give
    // 77 and stay on one line; 30 and 30 give 78 and are split.
    if (18 + A.size() + B.size() < 78) {
        if (int rc = print_centred78("Comparison of " + A + " by " + B))
            return rc;
    } else {
        if (14 + A.size() < 78) {
            print_centred78("Comparison of " + A);
        } else {
            print_centred78("Comparison of");
            print_centred78(A);
        }
        if (B.size() + 3 < 78) {
            print_centred78("by " + B);
        } else {
            print_centred78("by");
            print_centred78(B);
        }
    }
    const char* name = method == OW_BONFERRONI ? "(Bonferroni)" : method == OW_SCHEFFE ? "(Scheffe)" : "(Sidak)";
    if (int rc = print_centred78(name))
        return rc;

    const lbl_table* labels = tab_labels(group, o.labels);
    char gfmt[NFMT_BUFLEN], dfmt[NFMT_BUFLEN];
    nfmt_fitwidth("%8.0g", ds_vartab.fmt[group - 1], gfmt);
    nfmt_withwidth("%8.0g", ds_vartab.fmt[response - 1], dfmt);
    // With wrap all columns go into one panel; otherwise a panel holds six. Nine groups have 8
    // columns, printed as columns 0 to 5 and then 6 to 7.
    const int per = o.wrap ? std::max(k - 1, 1) : 6;
    for (int start = 0; start < k - 1; start += per) {
        const int stop = std::min(start + per, k - 1);
        if (start > 0)
            if (int rc = out_nlin(OUT_TEXT))
                return rc;
        out_msgin(OUT_TEXT, 36);  // "Row Mean-"
        out_vbar();
        if (int rc = out_nl())
            return rc;
        out_msgin(OUT_TEXT, 37);  // "Col Mean "
        out_vbar();
        for (int j = start; j < stop; ++j) {
            out_spaces(3);
            tab_printright(group_text(g[std::size_t(j)], group, labels, gfmt), 8);
        }
        if (int rc = out_nl())
            return rc;
        out_applyclass();
        // Each column is 11 wide, three blanks and an 8-character title, and the last panel's rule
        // covers only the columns it has.
        out_qtx("{hline 9}{c +}{hline " + std::to_string(11 * (stop - start)) + "}");
        if (int rc = out_nl())
            return rc;
        // Rows up to start have nothing below the diagonal in this panel and are skipped: the
        // panel starting at column 6 begins with row 7. Stopping at min(stop, i) keeps a group
        // from being compared with itself or twice.
        for (int i = start + 1; i < k; ++i) {
            tab_printright(OUT_TEXT, group_text(g[std::size_t(i)], group, labels, gfmt), 8);
            out_space();
            out_vbar();
            for (int j = start; j < std::min(stop, i); ++j) {
                out_spaces(3);
                // The sign is kept here, row minus column; the t below uses the absolute
                // difference.
                number(dfmt, g[std::size_t(i)].mean - g[std::size_t(j)].mean);
            }
            if (int rc = out_nl())
                return rc;
            out_spacesin(OUT_TEXT, 9);
            out_vbar();
            for (int j = start; j < std::min(stop, i); ++j) {
                const ow_groupvalue &a = g[std::size_t(i)], &b = g[std::size_t(j)];
                // The variance is the pooled one of the whole table, not that of the two groups.
                // Means 5 and 3 with 4 observations each and msw = 2 give 2 / sqrt(2 * 0.5) = 2.
                double t = std::fabs(a.mean - b.mean) / std::sqrt(msw * (1 / a.n + 1 / b.n));
                // A zero msw gives infinity, or NaN for equal means. A missing msw need not make t
                // non-finite, so it has a test of its own.
                if (!std::isfinite(t) || math_ismissing(msw))
                    t = MATH_MISSING;
                // k counts all groups, not just those in the panel, so the way columns are split
                // does not change the levels.
                const double level = math_ismissing(t) ? MATH_MISSING : ow_adjust(k, t, dfr, method);
                if (math_ismissing(level)) {
                    out_spacesin(OUT_TEXT, 8);
                    out_textin(OUT_RESULT, ".");
                } else {
                    out_spaces(2);
                    number("%9.3f", level);
                }
            }
            if (int rc = out_nl())
                return rc;
            // A spacer line separates the rows, with none after the last.
            if (i + 1 < k) {
                out_spacesin(OUT_TEXT, 9);
                out_vbar();
                if (int rc = out_nl())
                    return rc;
            }
        }
    }
    return 0;
}

}  // namespace

// Expects one entry per group, with ssb, ssw and N taken over the same observations. The groups
// must come in display order, because ow_compare prints them as they stand.
int ow_anova(const ow_options& o, int response, int group, const std::vector<ow_groupvalue>& groups, double N,
             double ssb, double ssw)
{
    std::vector<ow_group> g;
    for (const ow_groupvalue& x : groups)
        g.push_back({x.mean, x.ss, x.n});
    const ow_table t = ow_compute(g, N, ssb, ssw);
    const ow_bartlett b = ow_bartlett_test(g);
    // Results are stored before any printing, so they are set whichever tables are asked for and
    // also when output stops early.
    tab_setresult("N", 1, t.N);
    tab_setresult("mss", 2, t.ssb);
    tab_setresult("df_m", 3, t.dfm);
    tab_setresult("rss", 4, t.ssw);
    tab_setresult("df_r", 5, t.dfr);
    tab_setresult("F", 6, t.F);
    // When Bartlett's test is not possible, the statistic and its df are stored as 0, not as
    // missing.
    tab_setresult("chi2bart", 10, b.possible ? b.chi2 : 0);
    tab_setresult("df_bart", 11, b.possible ? b.df : 0);
    if (o.anova) {
        if (int rc = print_table(t))
            return rc;
        if (int rc = print_bartlett(b))
            return rc;
    }
    // The order of this list is the order of the tables when several adjustments are requested
    // together.
    const struct {
        bool on;
        int method;
    } methods[] = {{o.bonferroni, OW_BONFERRONI}, {o.scheffe, OW_SCHEFFE}, {o.sidak, OW_SIDAK}};
    for (const auto& m : methods)
        if (m.on)
            if (int rc = ow_compare(m.method, o, response, group, groups, t.msw, t.dfr))
                return rc;
    return 0;
}
