// Tables of summary statistics: the mean, standard deviation, frequency and
// number of observations of a response variable for each value (one grouping
// variable) or each pair of values (two) and their totals.  `tabulate` with
// summarize() and `oneway` share the engine; with one grouping variable it
// ends with the analysis of variance.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tab_cmd.h"
#include "tab_engine.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/estimation/estimation.h"
#include "zanto/expr/expr.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

// Engine for the summary tables: it reads the options, gathers one cell of moments for each value
// or pair of values met, and prints the cells with their totals. sum_engine runs the steps over a
// shared sum_ctx, whose cells stay sorted by row and then column, which the printers and the
// analysis of variance rely on. Weighted data take one more pass at the start, because the weights
// must be summed before they can be scaled. A pass that collects the cells is followed by one that
// corrects their means and sums of squares, and the statistics are computed after that.
constexpr int max_cells = 375;

struct sum_opts {
    ow_options ow;
    bool mean = true, sd = true, freq = true, obs = false, wrap = false, missing = false;
    bool shown() const { return mean || sd || freq || obs; }
    // The bools add up as 0 or 1, so this is the number of 12-column fields in a line of the
    // one-way table.
    int ncols() const { return mean + sd + freq + obs; }
};

// Fills o from the parsed command and returns 0 or the code of the option check. With two grouping
// variables the analysis-of-variance options are not read, so their flags keep the default false.
int read_options(sum_opts& o, bool oneway, bool twogroups)
{
    if (!twogroups) {
        o.ow.anova = prs_opt_onoff("anova", 1, oneway ? 1 : 0) != 0;
        o.ow.bonferroni = prs_opt_find(false, 1, "bonferroni") != 0;
        o.ow.scheffe = prs_opt_find(false, 3, "scheffe") != 0;
        o.ow.sidak = prs_opt_find(false, 2, "sidak") != 0;
    }
    const int tab = prs_opt_onoff("tabulate", 1, oneway ? 0 : 1);
    int m = prs_opt_onoff("means", 2, -1);
    int s = prs_opt_onoff("standard", 2, -1);
    int f = prs_opt_onoff("freq", 1, -1);
    const int obs = prs_opt_onoff("obs", 1, -1);
    o.wrap = prs_opt_find(false, 1, "wrap") != 0;
    o.missing = prs_opt_find(false, 2, "missing") != 0;
    o.ow.labels = prs_opt_onoff("label", 1, 1) != 0;
    o.ow.wrap = o.wrap;
    // Weights: analytic by default; old-style weights are analytic unless
    // noscale makes them frequency weights.
    if (prs_cmd.exp_given) {
        if (prs_cmd.wgt_oldstyle)
            prs_wgt_default(prs_aweight, 3);
        else
            est_wgtassumed(prs_aweight);
    }
    if (int rc = prs_opt_check())
        return rc;
    // Each of the three is -1 when not typed, 1 when asked for and 0 when turned off. With none
    // typed, all follow tabulate; one asked for by name shows just those asked for; with some only
    // turned off, the untyped rest are shown, since -1 != 0 is true. Turning off means alone thus
    // gives m=0, s=1, f=1, even where tabulate is off.
    if (m < 0 && s < 0 && f < 0) {
        m = s = f = tab;
    } else if (m == 1 || s == 1 || f == 1) {
        m = m == 1;
        s = s == 1;
        f = f == 1;
    } else {
        m = m != 0;
        s = s != 0;
        f = f != 0;
    }
    o.mean = m;
    o.sd = s;
    o.freq = f;
    const bool shown = m || s || f || obs == 1;
    // Left untyped, the number of observations is added just for weighted data, and then only
    // beside another statistic, because there the frequency column need not equal the count.
    o.obs = obs < 0 ? shown && prs_cmd.exp_given : obs == 1;
    return 0;
}

// The value of a grouping variable: a number or a text.
struct group_key {
    double num = 0;
    std::string txt;
};

// Three-way order, negative, zero or positive. Text compares byte by byte as unsigned characters,
// with a shorter text before a longer one that begins with it.
int compare(const group_key& a, const group_key& b, bool str)
{
    if (str)
        return a.txt < b.txt ? -1 : a.txt > b.txt ? 1 : 0;
    return a.num < b.num ? -1 : a.num > b.num ? 1 : 0;
}

struct sum_cell {
    group_key row, col;
    sum_moments m;
    int first = 0;  // observation in which the combination was first met
};

// The variables, the weighting and the cells of one run. A colvar of 0 means that there is no
// column variable: its type is then never looked up and the column keys stay empty. The weighting
// is filled in by sum_engine as the passes go on.
class sum_ctx {
public:
    sum_ctx(int resp, int rowvar, int colvar)
        : resp(resp), rowvar(rowvar), colvar(colvar), rowstr(ds_isstrtype(var_type(rowvar))),
          colstr(colvar && ds_isstrtype(var_type(colvar)))
    {}
    int resp, rowvar, colvar;
    bool rowstr, colstr;
    sum_weighting wt;
    std::vector<sum_cell> cells;

    group_key key(int var, bool str, int obs) const
    {
        group_key k;
        if (str) {
            const char* p = reinterpret_cast<const char*>(ds_celladdr(var, obs));
            // A string cell is a field of fixed width, and the length is bounded by that width
            // because a value that fills it has no terminating zero.
            k.txt.assign(p, strnlen(p, std::size_t(var_type(var))));
        } else {
            k.num = ds_getnum(var, obs);
        }
        return k;
    }
    // Order of a cell against a pair of keys: the row decides and the column breaks ties. cell_of
    // searches and inserts by this order, and twoway_table needs equal rows to be neighbours.
    int cmp(const sum_cell& c, const group_key& r, const group_key& k) const
    {
        if (int d = compare(c.row, r, rowstr))
            return d;
        return colvar ? compare(c.col, k, colstr) : 0;
    }
    // The cell of the observation's combination, made when new; -134 when
    // a new cell would pass the limit.
    int cell_of(int obs)
    {
        const group_key r = key(rowvar, rowstr, obs);
        const group_key k = colvar ? key(colvar, colstr, obs) : group_key{};
        // Binary search in which the cells before lo sort below the key and those from hi on sort
        // above it. When the two meet, lo is the place where a new cell keeps the order.
        int lo = 0, hi = int(cells.size());
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const int d = cmp(cells[std::size_t(mid)], r, k);
            if (d == 0)
                return mid;
            if (d < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Tested only after the search has failed, so observations of known combinations still
        // pass when the table is full: 375 cells are accepted and the 376th combination fails.
        if (int(cells.size()) >= max_cells) {
            err_msg(RC_TOOMANYVALUES);
            return -RC_TOOMANYVALUES;
        }
        sum_cell c;
        c.row = r;
        c.col = k;
        c.first = obs;
        // Inserting moves the later cells up by one, so an index returned earlier may then name
        // another cell. Callers must look a combination up again rather than keep its index while
        // cells are still being added.
        cells.insert(cells.begin() + lo, std::move(c));
        return lo;
    }
};

bool missing_group(int var, int obs)
{
    // A text counts as missing when it is empty, which shows in its first byte.
    if (ds_isstrtype(var_type(var)))
        return *ds_celladdr(var, obs) == 0;
    return ds_ismissing(ds_getnum(var, obs));
}

// Selection of an observation: 0 use it (weight set), -1 leave it out, or a
// return code.
int sum_obsok(const sum_ctx& c, bool missing, int obs, double* w)
{
    *w = 1;
    if (!prs_ifobs(obs))
        return -1;
    if (prs_cmd.exp_given) {
        *w = expr_evalnum(&prs_expcode(), obs);
        // Written as !(w > 0) so that a NaN weight is left out along with zero and negative ones;
        // a missing code needs its own test.
        if (!(*w > 0) || ds_ismissing(*w))
            return -1;
    }
    if (ds_ismissing(ds_getnum(c.resp, obs)))
        return -1;
    if (!missing && (missing_group(c.rowvar, obs) || (c.colvar && missing_group(c.colvar, obs))))
        return -1;
    return 0;
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

struct formats {
    char stat[NFMT_BUFLEN];
    char row[NFMT_BUFLEN];
    char col[NFMT_BUFLEN];
};

// A group value right-aligned in width columns, in the text class.
int print_group(const group_key& k, bool str, int width, const lbl_table* labels, const char* fmt)
{
    std::string s;
    if (str) {
        s = k.txt;
    } else {
        char buf[256];
        if (labels && lbl_valuetext(labels, k.num, buf, sizeof buf)) {
            s = buf;
        } else {
            nfmt_formatto(fmt, k.num, s);
            const std::size_t lead = s.find_first_not_of(' ');
            s = lead == std::string::npos ? std::string() : s.substr(lead);
        }
    }
    if (int(s.size()) > width)
        s.resize(std::size_t(width));
    return tab_printright(OUT_TEXT, s, width);
}

void print_stat(const char* fmt, double v) { nfmt_printin(OUT_RESULT, fmt, v); }

// The statistics of one line of the one-way table.
int print_oneway_stats(const sum_opts& o, const formats& f, const sum_cellstat& s)
{
    if (o.mean) {
        out_spacesin(OUT_RESULT, 2);
        print_stat(f.stat, s.mean);
    }
    if (o.sd) {
        out_spacesin(OUT_RESULT, 2);
        print_stat(f.stat, s.sd);
    }
    if (o.freq) {
        out_spacesin(OUT_RESULT, 2);
        print_stat("%10.0g", s.freq);
    }
    if (o.obs) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%12" PRId64, std::int64_t(s.obs));
        out_textin(OUT_RESULT, buf);
    }
    return out_nlin(OUT_RESULT);
}

int oneway_table(const sum_opts& o, const sum_ctx& c, const formats& f, const std::vector<sum_cellstat>& st,
                 const sum_cellstat& total)
{
    const int a = 12 * o.ncols();
    int s = 12;
    // A text stub is as wide as the variable, at least 12, and leaves room for the statistics
    // within 70 columns. With three statistics a is 36, so a 50-byte variable gets 34 and a 5-byte
    // one gets 12.
    if (c.rowstr)
        s = std::max(std::min(var_type(c.rowvar), 70 - a), 12);
    const lbl_table* labels = tab_labels(c.rowvar, o.ow.labels);
    if (int rc = out_nlin(OUT_TEXT))
        return rc;
    tab_stubheader(c.rowvar, s, "Summary of " + tab_varlabel(c.resp), a);
    // Blanks and heading together fill 12 columns in each case, for example 8 + 4 for the mean and
    // 3 + 9 for the standard deviation.
    if (o.mean) {
        out_spacesin(OUT_TEXT, 8);
        out_text("Mean");
    }
    if (o.sd) {
        out_spacesin(OUT_TEXT, 3);
        out_text("Std. Dev.");
    }
    if (o.freq) {
        out_spacesin(OUT_TEXT, 7);
        out_text("Freq.");
    }
    if (o.obs) {
        out_spacesin(OUT_TEXT, 8);
        out_text("Obs.");
    }
    if (int rc = out_nlin(OUT_TEXT))
        return rc;
    const std::string rule = "{hline " + std::to_string(s) + "}{c +}{hline " + std::to_string(a) + "}";
    out_applyclass();
    out_qtx(rule);
    if (int rc = out_nl())
        return rc;
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
        // Both branches plus the blank after them fill the s columns of the stub: s - 1 for text,
        // 2 + 9 for numbers, where s is 12.
        if (c.rowstr) {
            print_group(c.cells[i].row, true, s - 1, nullptr, f.row);
        } else {
            out_spacesin(OUT_TEXT, 2);
            print_group(c.cells[i].row, false, 9, labels, f.row);
        }
        out_space();
        out_vbar();
        if (int rc = print_oneway_stats(o, f, st[i]))
            return rc;
    }
    out_qtxin(OUT_TEXT, rule);
    if (int rc = out_nl())
        return rc;
    // The blanks, the five letters of the word and one blank again make s columns.
    out_spaces(s - 6);
    out_text("Total");
    out_space();
    out_vbar();
    return print_oneway_stats(o, f, total);
}

// The items of the two-way table, in their order.
enum item { MEAN, SD, FREQ, OBS };

// Prints one statistic in a 10-wide field and a blank, which with the "%10.0g" format makes the 11
// columns that a panel gives to each column value.
void print_item(item it, const formats& f, const sum_cellstat& s)
{
    switch (it) {
    case MEAN: print_stat(f.stat, s.mean); break;
    case SD: print_stat(f.stat, s.sd); break;
    case FREQ: print_stat("%10.0g", s.freq); break;
    case OBS: print_stat("%10.0g", s.obs); break;
    }
    out_space();
}

int print_centred(const std::string& text, int field)
{
    out_spacesin(OUT_TEXT, (field - int(text.size())) / 2);
    out_text(text);
    return out_nl();
}

// Builds a full grid from the sparse cells, adds totals in an extra row and column, and prints it
// in panels of as many columns as fit. Statistics are worked out from the moments at the moment of
// printing.
int twoway_table(const sum_opts& o, const sum_ctx& c, const formats& f)
{
    // Rows and columns: the distinct values among the cells, sorted.
    std::vector<group_key> rows, cols;
    for (const sum_cell& x : c.cells) {
        // The cells are sorted by row first, so comparing with the last row kept is enough to drop
        // repeats. Column values recur in each row in no overall order and need the sorted
        // insertion below.
        if (rows.empty() || compare(rows.back(), x.row, c.rowstr) != 0)
            rows.push_back(x.row);
        auto it = std::lower_bound(cols.begin(), cols.end(), x.col,
                                   [&](const group_key& a, const group_key& b) { return compare(a, b, c.colstr) < 0; });
        if (it == cols.end() || compare(*it, x.col, c.colstr) != 0)
            cols.insert(it, x.col);
    }
    const std::size_t nr = rows.size(), nc = cols.size();
    // One row and one column more than the values, for totals. With 2 rows and 3 columns there are
    // 12 entries, and at(1, 3), the total of the second row, is entry 1 * 4 + 3 = 7. Pairs that
    // never occurred keep empty moments.
    std::vector<sum_moments> m((nr + 1) * (nc + 1));
    auto at = [&](std::size_t i, std::size_t j) -> sum_moments& { return m[i * (nc + 1) + j]; };
    for (const sum_cell& x : c.cells) {
        const std::size_t i =
            std::size_t(std::find_if(rows.begin(), rows.end(),
                                     [&](const group_key& k) { return compare(k, x.row, c.rowstr) == 0; }) -
                        rows.begin());
        const std::size_t j =
            std::size_t(std::find_if(cols.begin(), cols.end(),
                                     [&](const group_key& k) { return compare(k, x.col, c.colstr) == 0; }) -
                        cols.begin());
        // A pair of values has a single cell, so it can be assigned, while the margins merge many.
        // Merging moments lets a total's spread include the differences between the cells' means,
        // which averaging their standard deviations would lose.
        at(i, j) = x.m;
        at(i, nc).merge(x.m);
        at(nr, j).merge(x.m);
        at(nr, nc).merge(x.m);
    }

    std::vector<item> items;
    std::vector<std::string> names;
    if (o.mean) {
        items.push_back(MEAN);
        names.push_back("Means");
    }
    if (o.sd) {
        items.push_back(SD);
        names.push_back("Standard Deviations");
    }
    if (o.freq) {
        items.push_back(FREQ);
        names.push_back("Frequencies");
    }
    if (o.obs) {
        items.push_back(OBS);
        names.push_back("Number of Observations");
    }
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            list += i + 1 == names.size() ? " and " : ", ";
        list += names[i];
    }
    const std::string of = "of " + tab_varlabel(c.resp);
    if (int rc = out_nlin(OUT_TEXT))
        return rc;
    const std::string title = list + " " + of;
    // The title is split into two lines when it is too long for one. All four names joined take 66
    // characters, so with them the title stays on one line only if the response's label has at
    // most 4.
    if (title.size() <= 74) {
        if (int rc = print_centred(title, 75))
            return rc;
    } else {
        if (int rc = print_centred(list, 75))
            return rc;
        if (int rc = print_centred(of, 75))
            return rc;
    }

    int q = 10;
    if (c.rowstr && var_type(c.rowvar) > 9)
        q = std::min(var_type(c.rowvar), 40);
    // Each value takes 11 columns. A stub of 10 leaves 56 / 11 = 5 values to a panel and the
    // widest, 40, leaves 26 / 11 = 2; with wrap it is 10 whatever the width.
    const int k = o.wrap ? 10 : std::max(1, (66 - q) / 11);
    const lbl_table* rlabels = tab_labels(c.rowvar, o.ow.labels);
    const lbl_table* clabels = tab_labels(c.colvar, o.ow.labels);
    const std::string heading = tab_varlabel(c.colvar);
    // Each panel repeats the stub and the Total column. With 12 column values and k = 5 the panels
    // hold 5, 5 and 2.
    for (std::size_t start = 0; start < nc; start += std::size_t(k)) {
        const std::size_t stop = std::min(nc, start + std::size_t(k));
        const int nk = int(stop - start);
        if (int rc = out_nlin(OUT_TEXT))
            return rc;
        tab_stubheader(c.rowvar, q + 1, heading, 10 * nk);
        for (std::size_t j = start; j < stop; ++j) {
            out_textin(OUT_TEXT, " ");
            print_group(cols[j], c.colstr, 9, clabels, f.col);
            out_space();
        }
        if (int rc = tab_paneltotal())
            return rc;
        auto print_rule = [&]() { return tab_panelrule(q + 1, nk); };
        if (int rc = print_rule())
            return rc;
        // Index nr is the total row. Rules separate the rows only when a row takes several lines,
        // one for each statistic; the total row has its rule in either case.
        for (std::size_t i = 0; i <= nr; ++i) {
            // The row's stub in the text class (a rule prints in it too).
            if (i == nr) {
                if (int rc = print_rule())
                    return rc;
                out_spaces(q - 5);
                out_text("Total");
            } else {
                if (items.size() > 1 && i > 0)
                    if (int rc = print_rule())
                        return rc;
                if (c.rowstr) {
                    print_group(rows[i], true, q, nullptr, f.row);
                } else {
                    out_textin(OUT_TEXT, " ");
                    print_group(rows[i], false, 9, rlabels, f.row);
                }
            }
            out_space();
            out_vbar();
            for (std::size_t it = 0; it < items.size(); ++it) {
                // The second and later statistics of a row have a blank stub, since its value
                // stands on the first line.
                if (it > 0) {
                    out_spacesin(OUT_TEXT, q + 1);
                    out_vbar();
                }
                for (std::size_t j = start; j < stop; ++j)
                    print_item(items[it], f, sum_cellstats(at(i, j), c.wt));
                out_qtxin(OUT_TEXT, "{c |}");
                print_item(items[it], f, sum_cellstats(at(i, nc), c.wt));
                if (int rc = out_nl())
                    return rc;
            }
        }
    }
    return 0;
}

}  // namespace

// Runs the whole command on one response and returns 0 or a return code; colvar 0 selects the
// one-way table, which alone goes on to the analysis of variance. The data passes come before any
// printing, so a failure in them leaves no partial table.
int sum_engine(tab_call& call, int response, int rowvar, int colvar, bool oneway)
{
    sum_opts o;
    if (int rc = read_options(o, oneway, colvar != 0))
        return rc;
    sum_ctx c(response, rowvar, colvar);
    c.wt.weighted = prs_cmd.exp_given != 0;
    c.wt.analytic = c.wt.weighted && prs_cmd.wgt_typeeff == prs_aweight;
    const bool whole = c.wt.weighted && !c.wt.analytic;

    double meanw = 1;
    if (c.wt.weighted) {
        double W = 0, n = 0;
        for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
            if (int rc = brk_poll())
                return rc;
            double w;
            if (sum_obsok(c, o.missing, i, &w) != 0)
                continue;
            // Weights that are not analytic must be whole numbers; the first used observation with
            // a fraction ends the command.
            if (whole && w != std::floor(w))
                return err_msg(401);
            W += w;
            ++n;
        }
        c.wt.W = W;
        c.wt.n = n;
        // Dividing by the mean weight makes the factors add up to the number of observations:
        // weights 1, 2, 3 have mean 2 and become 0.5, 1, 1.5, which sum to 3. With nothing
        // selected the divisor is 1, which avoids 0 / 0.
        meanw = n > 0 ? W / n : 1;
    }
    double n = 0;
    // The observations used (and their weight factors), for the second pass
    // below.
    std::vector<int> used_obs;
    // Stays empty for unweighted data, where each factor is 1; otherwise it runs parallel to
    // used_obs.
    std::vector<double> used_g;
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (int rc = brk_poll())
            return rc;
        double w;
        if (sum_obsok(c, o.missing, i, &w) != 0)
            continue;
        const int k = c.cell_of(i);
        if (k < 0)
            return -k;
        const double g = c.wt.weighted ? w / meanw : 1.0;
        c.cells[std::size_t(k)].m.add(ds_getnum(response, i), g);
        used_obs.push_back(i);
        if (c.wt.weighted)
            used_g.push_back(g);
        ++n;
    }
    // Second pass about the first pass's cell means and grand mean: the
    // running means carry a rounding error of a few units in the last place
    // of the mean at every update, which a large mean against a small spread
    // turns into lost digits of the sums of squares; the sums of deviations
    // correct both.  d_grand[k] is a cell's mean less the grand mean.
    std::vector<double> d_grand(c.cells.size(), 0.0);
    if (!used_obs.empty()) {
        double M0 = 0, W0 = 0;
        for (const sum_cell& x : c.cells) {
            W0 += x.m.w;
            // Running weighted mean of the cell means. The first cell has w / W0 = 1 and so sets
            // M0 to its own mean.
            M0 += (x.m.w / W0) * (x.m.mean - M0);
        }
        std::vector<double> S1(c.cells.size(), 0.0), S2(c.cells.size(), 0.0);
        double T1 = 0;
        for (std::size_t q = 0; q < used_obs.size(); ++q) {
            if (int rc = brk_poll())
                return rc;
            // Cells are kept sorted, so an index found in the first pass may
            // have moved; every combination exists now.
            const std::size_t k = std::size_t(c.cell_of(used_obs[q]));
            const double g = used_g.empty() ? 1.0 : used_g[q];
            const double x = ds_getnum(response, used_obs[q]);
            const double d = x - c.cells[k].m.mean;
            S1[k] += g * d;
            S2[k] += g * d * d;
            T1 += g * (x - M0);
        }
        for (std::size_t k = 0; k < c.cells.size(); ++k) {
            sum_moments& m = c.cells[k].m;
            if (!(m.w > 0))
                continue;
            const double shift = S1[k] / m.w;
            // The difference of the two corrected means, (mean + shift) - (M0 + T1 / W0), taken
            // through small terms so that large means do not cancel away its digits. It must come
            // before the mean is updated, or the shift would count twice.
            d_grand[k] = (m.mean - M0) + shift - T1 / W0;
            m.mean += shift;
            // Removes the effect of having measured from a slightly wrong mean. For 1, 2, 3 about
            // 2.1, S1 is -0.3 and the shift -0.1, so the mean becomes 2 and the sum of squares
            // 2.03 - 0.03 = 2. Rounding could leave a tiny negative result, hence the floor at 0.
            m.ss = std::max(0.0, S2[k] - S1[k] * shift);
        }
    }
    if (!c.wt.weighted) {
        c.wt.n = n;
        c.wt.W = n;
    }
    // Done once the observations are counted and ahead of the test for none, so the
    // no-observations error also finds the saved results taken over.
    call.take_results();
    if (c.cells.empty())
        return err_noobs();

    formats f;
    nfmt_withwidth("%10.0g", ds_vartab.fmt[response - 1], f.stat);
    nfmt_fitwidth("%9.0g", ds_vartab.fmt[rowvar - 1], f.row);
    // Without a column variable the row variable stands in, since colvar - 1 would index before
    // the start of the array.
    nfmt_fitwidth("%9.0g", ds_vartab.fmt[(colvar ? colvar : rowvar) - 1], f.col);
    if (colvar)
        return o.shown() ? twoway_table(o, c, f) : 0;

    std::vector<sum_cellstat> st;
    sum_moments all;
    for (const sum_cell& x : c.cells) {
        st.push_back(sum_cellstats(x.m, c.wt));
        all.merge(x.m);
    }
    const sum_cellstat total = sum_cellstats(all, c.wt);
    if (o.shown())
        if (int rc = oneway_table(o, c, f, st, total))
            return rc;
    // Reached also when no statistic is shown, so the analysis of variance can be printed without
    // the summary table.
    if (!(o.ow.anova || o.ow.bonferroni || o.ow.scheffe || o.ow.sidak))
        return 0;
    // The between-group sum of squares about the grand mean, in the units of
    // the groups' sums of squares.
    const double scale = c.wt.weighted && !c.wt.analytic ? c.wt.W / c.wt.n : 1.0;
    double ssb = 0, ssw = 0;
    std::vector<ow_groupvalue> groups;
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
        const sum_moments& m = c.cells[i].m;
        // For groups 1, 2, 3 and 3, 4, 5 the means lie 1 below and 1 above the grand mean 3, so
        // this adds 3 + 3 = 6, while the sums within are 2 + 2 = 4.
        ssb += m.w * d_grand[i] * d_grand[i] * scale;
        ssw += st[i].ss;
        // The cells are in order of the row value, so the groups reach ow_anova sorted, as it
        // expects.
        groups.push_back({c.cells[i].row.num, c.cells[i].row.txt, st[i].mean, st[i].ss, st[i].obs});
    }
    return ow_anova(o.ow, response, rowvar, groups, total.obs, ssb, ssw);
}
