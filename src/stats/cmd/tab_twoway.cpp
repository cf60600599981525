// The two-way frequency table of `tabulate`: counts by the pair of values
// with up to seven contents per cell, the key to them, panels of columns
// that fit the line, and the tests and measures of association.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "tab_cmd.h"
#include "tab_engine.h"
#include "zanto/data/dataset.h"
#include "zanto/data/labels.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// These limits go to tab_values in tab_twoway, and they also size the scratch counts there, whose
// rows are max_cols + 1 apart.
constexpr int max_rows = 300, max_cols = 20;

// Cell contents in the order of the key.
enum content { FREQ, EXPECTED, CCHI2, CLRCHI2, ROWPCT, COLPCT, CELLPCT, NCONTENTS };
// Indexed by content, so the names must stay in the order of the enumerators.
const char* const content_name[NCONTENTS] = {
    "frequency",      "expected frequency", "chi2 contribution", "LR chi2 contribution",
    "row percentage", "column percentage",  "cell percentage"};

struct twoway_opts {
    bool chi2 = false, lrchi2 = false, gamma = false, taub = false, V = false;
    int exact = 0;
    int key = -1;  // -1 automatic
    bool show[NCONTENTS] = {};
    bool labels = true, missing = false, wrap = false;
    int subpop = 0;
    std::string matcell, matrow, matcol;
    bool has_matcell = false, has_matrow = false, has_matcol = false;
    // Counts the set flags. show starts all false here; the frequency becomes the default content
    // only through read_options.
    int ncontents() const
    {
        int n = 0;
        for (bool b : show)
            n += b;
        return n;
    }
    // exact counts as requested when it is nonzero, and the same number is later handed to
    // fisher_exact.
    bool any_statistic() const { return chi2 || lrchi2 || gamma || taub || V || exact; }
};

// Fills o from the parsed command and returns a nonzero code on the first option that fails.
// rowstr and colstr say whether the row and column variables are strings.
int read_options(twoway_opts& o, bool rowstr, bool colstr)
{
    // The statistics need counts: not with analytic or importance weights.
    const bool counts = !prs_cmd.exp_given || prs_cmd.wgt_typeeff == prs_fweight;
    // With other weights the statistics are not looked up at all, so their flags stay false and
    // any_statistic is false.
    if (counts) {
        const bool all = prs_opt_find(false, 1, "all") != 0;
        o.chi2 = prs_opt_find(false, 2, "chi2") || all;
        o.lrchi2 = prs_opt_find(false, 2, "lrchi2") || all;
        // INT_MIN stands for no number given: exact(5) stores 5, while a bare exact falls through
        // to the second test and stores 1. The option all does not turn this one on.
        const int e = prs_opt_int("exact", 1, INT_MIN);
        if (prs_cmd.opts.last_found && e != INT_MIN) {
            if (int rc = prs_check_irange("exact", e, 1, 1000))
                return rc;
            o.exact = e;
        } else if (prs_opt_find(false, 1, "exact")) {
            o.exact = 1;
        }
        o.gamma = prs_opt_find(false, 1, "gamma") || all;
        o.taub = prs_opt_find(false, 1, "taub") || all;
        o.V = prs_opt_find(false, 1, "V") || all;
    }
    // Three states: the default -1 leaves the choice to print_key, which then goes by the number
    // of contents.
    o.key = prs_opt_onoff("key", 3, -1);
    o.show[EXPECTED] = prs_opt_find(false, 3, "expected") != 0;
    o.show[CCHI2] = prs_opt_find(false, 4, "cchi2") != 0;
    o.show[CLRCHI2] = prs_opt_find(false, 3, "clrchi2") != 0;
    o.show[ROWPCT] = prs_opt_find(false, 1, "row") != 0;
    o.show[COLPCT] = prs_opt_find(false, 2, "column") != 0;
    o.show[CELLPCT] = prs_opt_find(false, 2, "cell") != 0;
    o.show[FREQ] = prs_opt_onoff("freq", 1, 1) != 0;
    o.labels = prs_opt_onoff("label", 1, 1) != 0;
    o.missing = prs_opt_find(false, 1, "missing") != 0;
    o.wrap = prs_opt_find(false, 1, "wrap") != 0;
    int sub = 0;
    if (prs_opt_varlist("subpop", 3, &sub, 1) == 1)
        o.subpop = sub;
    if (int rc = tab_nameoption("matcell", 7, o.matcell, o.has_matcell))
        return rc;
    // The matrix of row values is built from numbers, so its name is read only when the row
    // variable is not a string; has_matrow stays false otherwise. The columns follow the same
    // rule.
    if (!rowstr)
        if (int rc = tab_nameoption("matrow", 6, o.matrow, o.has_matrow))
            return rc;
    if (!colstr)
        if (int rc = tab_nameoption("matcol", 6, o.matcol, o.has_matcol))
            return rc;
    return prs_opt_check();
}

// Draws the box that names the contents, sized to the longest name shown. With "frequency" (9) and
// "row percentage" (14), L is 14, the inside is 16 wide, the right bar stands in column 18, and
// "frequency" is centred by (16 - 9) / 2 = 3 spaces.
int print_key(const twoway_opts& o)
{
    int n = 0, L = 0;
    for (int c = 0; c < NCONTENTS; ++c)
        if (o.show[c]) {
            ++n;
            L = std::max(L, int(std::string(content_name[c]).size()));
        }
    // Key off prints nothing; automatic prints the box only when a cell holds two or more
    // contents, since one alone needs no telling apart.
    if (o.key == 0 || (o.key < 0 && n < 2))
        return 0;
    const std::string h = std::to_string(L + 2), col = std::to_string(L + 4);
    out_nlin(OUT_TEXT);
    out_applyclass();
    out_qtx("{c TLC}{hline " + h + "}{c TRC}\n");
    out_qtx("{c |} Key{col " + col + "}{c |}\n");
    out_qtx("{c LT}{hline " + h + "}{c RT}\n");
    for (int c = 0; c < NCONTENTS; ++c)
        if (o.show[c]) {
            const int len = int(std::string(content_name[c]).size());
            out_qtx("{c |}{space " + std::to_string((L + 2 - len) / 2) + "}{it:" + content_name[c] + "}{col " + col +
                    "}{c |}\n");
        }
    return out_qtx("{c BLC}{hline " + h + "}{c BRC}\n");
}

// The table in display order with its totals, and the contents of a cell.
class twoway_table {
public:
    twoway_table(int R, int C) : R(R), C(C), n(std::size_t(R + 1) * std::size_t(C + 1), 0.0) {}
    int R, C;
    std::vector<double> n;  // (R + 1) x (C + 1): totals in row R and column C
    double& at(int i, int j) { return n[std::size_t(i) * std::size_t(C + 1) + std::size_t(j)]; }
    double at(int i, int j) const { return n[std::size_t(i) * std::size_t(C + 1) + std::size_t(j)]; }

    // The chi2 and LR chi2 contributions with their row, column and table sums.
    void contributions()
    {
        // The totals in n must be final before this runs, and this must run before content is
        // asked for CCHI2 or CLRCHI2, because both arrays are empty until then. They take the
        // layout of n, with sums in row R and column C.
        chi2c.assign(n.size(), 0.0);
        lrc.assign(n.size(), 0.0);
        const double N = at(R, C);
        // Missing is sticky: one missing contribution makes its row, column and table sums
        // missing, whatever is added later.
        auto add = [](double& sum, double x) { sum = ds_ismissing(sum) || ds_ismissing(x) ? DS_MISSING : sum + x; };
        for (int i = 0; i < R; ++i)
            for (int j = 0; j < C; ++j) {
                // With a row total of 30, a column total of 40 and N = 100, E is 12. A cell of 18
                // then contributes 36 / 12 = 3 to chi2 and 2 * 18 * log(1.5), about 14.6, to LR
                // chi2.
                const double E = at(i, C) * at(R, j) / N;
                const double x = at(i, j);
                // When N is 0, E is 0 / 0, a NaN that the test E == 0 does not catch, so N is
                // tested as well.
                const double c1 = E == 0 || N == 0 ? DS_MISSING : (x - E) * (x - E) / E;
                // An empty cell would need the logarithm of 0; its contribution is set to missing
                // instead, and so are the sums it enters.
                const double c2 = E == 0 || N == 0 || x == 0 ? DS_MISSING : 2 * x * std::log(x / E);
                cell(chi2c, i, j) = c1;
                cell(lrc, i, j) = c2;
                for (auto [v, c] : {std::pair{&chi2c, c1}, std::pair{&lrc, c2}}) {
                    add(cell(*v, i, C), c);
                    add(cell(*v, R, j), c);
                    add(cell(*v, R, C), c);
                }
            }
    }
    // Also valid for i == R and j == C, where the totals stand in for the cell: in the total row
    // rt equals N, so a row percentage there is the column's share of the table. For a cell of 18
    // with totals 30, 40 and 100, the row, column and cell percentages are 60, 45 and 18.
    double content(int c, int i, int j) const
    {
        const double x = at(i, j), rt = at(i, C), ct = at(R, j), N = at(R, C);
        auto pct = [](double a, double b) { return b == 0 ? DS_MISSING : 100 * a / b; };
        switch (c) {
        case EXPECTED: return N == 0 ? DS_MISSING : rt * ct / N;
        case CCHI2: return cell(chi2c, i, j);
        case CLRCHI2: return cell(lrc, i, j);
        case ROWPCT: return pct(x, rt);
        case COLPCT: return pct(x, ct);
        case CELLPCT: return pct(x, N);
        default: return x;
        }
    }

private:
    std::vector<double> chi2c, lrc;
    double& cell(std::vector<double>& v, int i, int j) const
    {
        return v[std::size_t(i) * std::size_t(C + 1) + std::size_t(j)];
    }
    double cell(const std::vector<double>& v, int i, int j) const
    {
        return v[std::size_t(i) * std::size_t(C + 1) + std::size_t(j)];
    }
};

// The formats here are 10 wide and a space follows, which makes the 11 positions per column that
// print_panels reckons with. Changing a width means changing that sum too.
int print_content(int c, double v)
{
    switch (c) {
    case FREQ: tab_printcount(10, v); break;  // in the result class
    case EXPECTED: nfmt_printin(OUT_RESULT, "%10.1fc", v); break;
    case CCHI2:
    case CLRCHI2: nfmt_printin(OUT_RESULT, "%10.1f", v); break;
    default: nfmt_printin(OUT_RESULT, "%10.2f", v); break;
    }
    return out_space();
}

// Holds references and pointers only, so everything it names must outlive the call to
// print_panels. A null label table is allowed for in the width of the stub.
struct panel_ctx {
    const twoway_opts& o;
    const twoway_table& t;
    const tab_values& rows;
    const tab_values& cols;
    const std::vector<int>& rorder;
    const std::vector<int>& corder;
    const lbl_table* rlabels;
    const lbl_table* clabels;
};

int print_panels(const panel_ctx& p)
{
    const int rv = p.rows.var(), cv = p.cols.var();
    // For a string variable the type number itself serves as the width of the stub. The clamp
    // keeps at least 10 positions, which the "Total" line relies on when it indents by w - 5.
    int w = p.rows.is_string() ? var_type(rv) : (p.rlabels ? lbl_maxtextlen(p.rlabels) : 0);
    w = std::clamp(w, 10, 21);
    const int L = std::clamp(settings.linesize, 40, 254);
    // A line takes w + 14 positions besides its 11 per column: a space and a bar after the stub, a
    // bar before the totals, and 11 for the row total. With a line of 80 and w = 10, 56 / 11 gives
    // 5 columns. At least one column is taken even when none fits, so the loop advances; wrap puts
    // all columns in one panel.
    const int k = p.o.wrap ? p.t.C : std::max(1, (L - w - 14) / 11);
    char rowfmt[NFMT_BUFLEN], colfmt[NFMT_BUFLEN];
    nfmt_fitwidth("%9.0g", ds_vartab.fmt[rv - 1], rowfmt);
    nfmt_fitwidth("%9.0g", ds_vartab.fmt[cv - 1], colfmt);
    const int ncont = p.o.ncontents();
    const std::string heading = tab_varlabel(cv);
    // Each panel repeats the row stubs and the row totals. Seven columns at k = 5 give panels of 5
    // and 2.
    for (int start = 0; start < p.t.C; start += k) {
        const int stop = std::min(start + k, p.t.C);
        const int nk = stop - start;
        if (int rc = out_nlin(OUT_TEXT))
            return rc;
        tab_stubheader(rv, w + 1, heading, 11 * nk);
        for (int j = start; j < stop; ++j) {
            out_textin(OUT_TEXT, " ");
            tab_printright(tab_valuetext(p.cols, p.corder[std::size_t(j)], 9, p.clabels, colfmt), 9);
            out_space();
        }
        if (int rc = tab_paneltotal())
            return rc;
        auto print_rule = [&]() { return tab_panelrule(w + 1, nk); };
        if (int rc = print_rule())
            return rc;
        for (int i = 0; i <= p.t.R; ++i) {
            // The row's stub in the text class (a rule prints in it too).
            if (i == p.t.R) {
                if (int rc = print_rule())
                    return rc;
                out_spaces(w - 5);
                out_text("Total");
            } else {
                // Rows of several lines are set apart by a rule; with a single content the rows
                // follow each other directly.
                if (ncont > 1 && i > 0)
                    if (int rc = print_rule())
                        return rc;
                tab_printright(OUT_TEXT, tab_valuetext(p.rows, p.rorder[std::size_t(i)], w, p.rlabels, rowfmt), w);
            }
            out_space();
            out_vbar();
            bool first = true;
            for (int c = 0; c < NCONTENTS; ++c) {
                if (!p.o.show[c])
                    continue;
                // Only the first content line of a row carries the stub; later ones are padded by
                // w + 1 to keep the bar aligned.
                if (!first) {
                    out_spacesin(OUT_TEXT, w + 1);
                    out_vbar();
                }
                first = false;
                for (int j = start; j < stop; ++j)
                    print_content(c, p.t.content(c, i, j));
                out_qtxin(OUT_TEXT, "{c |}");
                print_content(c, p.t.content(c, i, p.t.C));
                if (int rc = out_nl())
                    return rc;
            }
        }
        if (int rc = out_nlin(OUT_TEXT))
            return rc;
    }
    return 0;
}

// Turns the table into integer counts and prints and stores the statistics asked for. It relies on
// read_options, which allows them only without weights or with frequency weights.
int statistics(const twoway_opts& o, const twoway_table& d)
{
    // Written as a negated comparison so that a NaN total is refused too. The bound keeps the
    // total, and with it each cell, inside the range of the 64-bit conversion below.
    if (!(d.at(d.R, d.C) < 0x1p62))
        return err_msg(RC_OVERFLOW);
    std::vector<std::int64_t> cells(d.n.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = std::int64_t(d.n[i]);
    // t is a view into cells, so cells must live as long as t. The stride d.C + 1 steps over the
    // total column.
    tab_counts t{cells.data(), d.R, d.C, d.C + 1};
    // A value can get a row or column though all its observations lie outside the subpopulation,
    // as count_piece indexes it before that test. Such empty lines are dropped here, which may
    // leave fewer than two rows or columns, hence the test that follows.
    if (o.subpop)
        tab_dropempty(t);
    if (t.R < 2 || t.C < 2)
        return 0;
    const tab_assoc a = tab_assoc_compute(t);
    if (o.chi2) {
        tab_setresult("chi2", 4, a.chi2);
        tab_setresult("p", 5, a.p);
        if (int rc = tab_statline("Pearson chi2", 0, a.df, a.chi2, a.p, TAB_LINE_PR))
            return rc;
    }
    if (o.lrchi2) {
        tab_setresult("chi2_lr", 6, a.chi2_lr);
        tab_setresult("p_lr", 7, a.p_lr);
        if (int rc = tab_statline("likelihood-ratio chi2", 0, a.df, a.chi2_lr, a.p_lr, TAB_LINE_PR))
            return rc;
    }
    if (o.V) {
        tab_setresult("CramersV", 9, a.cramersV);
        // No standard error is passed for V, so missing takes its place.
        if (int rc = tab_statline("Cram{c e'}r's V", 10, -1, a.cramersV, DS_MISSING, TAB_LINE_ASE))
            return rc;
    }
    if (o.gamma) {
        tab_setresult("gamma", 10, a.gamma);
        tab_setresult("ase_gam", 11, a.ase_gam);
        if (int rc = tab_statline("gamma", 0, -1, a.gamma, a.ase_gam, TAB_LINE_ASE))
            return rc;
    }
    if (o.taub) {
        tab_setresult("taub", 12, a.taub);
        tab_setresult("ase_taub", 13, a.ase_taub);
        if (int rc = tab_statline("Kendall's tau-b", 0, -1, a.taub, a.ase_taub, TAB_LINE_ASE))
            return rc;
    }
    if (o.exact)
        return fisher_exact(t, o.exact);
    return 0;
}

}  // namespace

// Tallies in the order values are met, rearranges into sorted order with totals, prints, then
// stores results and matrices, and ends with the statistics. The stored results are touched only
// after the table has printed without an error.
int tab_twoway(tab_call& call)
{
    const int rv = prs_vl_var(0), cv = prs_vl_var(1);
    twoway_opts o;
    if (int rc = read_options(o, ds_isstrtype(var_type(rv)), ds_isstrtype(var_type(cv))))
        return rc;
    // Nothing to print and nothing to compute: leaves before the pass over the data, with the
    // results untouched.
    if (o.ncontents() == 0 && !o.any_statistic())
        return 0;

    tab_values rows(rv, max_rows), cols(cv, max_cols);
    std::vector<double> cell(std::size_t(max_rows + 1) * (max_cols + 1), 0.0);
    // The observations counted, kept whole while the pass runs.
    long long tallied_obs = 0;
    tab_values* const tallied[] = {&rows, &cols};
    // Adds rather than assigns, because the same pair can arrive more than once, for example from
    // several pieces. The pair {2, 3} goes to 2 * 21 + 3 = 45.
    if (int rc = tab_tally(o.missing, o.subpop, tallied, [&](const int* k, double w, long long obs) {
            cell[std::size_t(k[0]) * (max_cols + 1) + std::size_t(k[1])] += w;
            tallied_obs += obs;
        }))
        return rc;
    const double counted = double(tallied_obs);
    // The results are set to zero counts before the error is returned.
    if (rows.count() == 0 || cols.count() == 0) {
        call.take_results();
        tab_setresult("N", 1, 0);
        tab_setresult("r", 2, 0);
        tab_setresult("c", 3, 0);
        return err_noobs();
    }
    if (int rc = print_key(o))
        return rc;
    // These map a display position to the index a value got during the pass. If rorder starts with
    // 2, display row 0 is read from scratch row 2, at offset 42.
    const std::vector<int> rorder = tab_sortvalues(rows), corder = tab_sortvalues(cols);
    const int R = rows.count(), C = cols.count();
    twoway_table d(R, C);
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            const double x =
                cell[std::size_t(rorder[std::size_t(i)]) * (max_cols + 1) + std::size_t(corder[std::size_t(j)])];
            d.at(i, j) = x;
            d.at(i, C) += x;
            d.at(R, j) += x;
        }
    // The corner is summed from the row totals, so it has to wait until the loop above has
    // finished them.
    for (int i = 0; i < R; ++i)
        d.at(R, C) += d.at(i, C);
    // Analytic weights are rescaled so that the table totals the number of observations: weights
    // summing to 50 over 20 observations give f = 0.4. The margins are scaled with the cells.
    if (prs_cmd.exp_given && prs_cmd.wgt_typeeff == prs_aweight && counted > 0) {
        const double f = counted / d.at(R, C);
        for (double& x : d.n)
            x *= f;
        // Set outright, since the scaled product may miss the whole number by rounding.
        d.at(R, C) = counted;
    }
    const lbl_table* rlabels = tab_labels(rv, o.labels);
    const lbl_table* clabels = tab_labels(cv, o.labels);
    if (o.ncontents() > 0) {
        d.contributions();
        if (int rc = print_panels({o, d, rows, cols, rorder, corder, rlabels, clabels}))
            return rc;
    }

    call.take_results();
    tab_setresult("N", 1, d.at(R, C));
    tab_setresult("r", 2, R);
    tab_setresult("c", 3, C);
    if (o.has_matcell) {
        std::vector<double> v;
        for (int i = 0; i < R; ++i)
            for (int j = 0; j < C; ++j)
                v.push_back(d.at(i, j));
        // The matrix is row by row in display order, without the totals, and so lines up with the
        // values stored by matrow and matcol.
        if (int rc = tab_storematrix(o.matcell, R, C, v))
            return rc;
    }
    if (o.has_matrow) {
        std::vector<double> v;
        for (int i = 0; i < R; ++i)
            v.push_back(rows.number(rorder[std::size_t(i)]));
        if (int rc = tab_storematrix(o.matrow, R, 1, v))
            return rc;
    }
    if (o.has_matcol) {
        std::vector<double> v;
        for (int j = 0; j < C; ++j)
            v.push_back(cols.number(corder[std::size_t(j)]));
        if (int rc = tab_storematrix(o.matcol, 1, C, v))
            return rc;
    }
    // With a single row or column the statistics are passed over and the command still succeeds.
    if (R > 1 && C > 1 && o.any_statistic())
        return statistics(o, d);
    return 0;
}
