// The bar and box styles of the version-7 graph: the observations divided
// into groups (by-groups and an optional total), a column per group and in
// it one element per variable (a bar of the sum or mean, or a box plot), one
// vertical y scale with its labels, ticks and lines, group labels below the
// columns and a legend of the variables above.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "gr7_stylekit.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/graph7/graph7.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

using gr7k::axislists;
using gr7k::missing;

namespace {

constexpr int MAXVARS = 6;
constexpr int MAXGROUPS = 50;
constexpr int MAXCELLS = 150;

// The working state of one graph, filled in stages: parse_options sets the choices, style the
// groups, bar_values or box_cells the cells and raw y range, gr7_yscale the final range, and the
// map comes last, once the layout is known. The cell of group g and variable k sits at g * nvars +
// k in each cell array. A bar graph leaves the box arrays empty and a box graph leaves value
// empty.
struct barbox {
    bool isbar = true;
    int nvars = 0;
    int vars[MAXVARS] = {};
    int ncells = 0;
    bool totals = false;
    int byvar = 0;
    std::string bytable;
    int ngroups = 0;
    bool accumulate = false;
    bool means = false, stack = false;                  // bar
    bool vwidth = false, root = false, jitter = false;  // box
    int symsize = 50, trim = 8, psize = 100;
    bool axis = true;
    int gap = 8;
    // -1 means the option was not given; style then settles it to 1 for more than 7 groups and 0
    // otherwise.
    int alt = -1;
    axislists y;
    int shades[MAXVARS] = {2, 0, 3, 1, 2, 0};
    gr7_symbolent sym[1];
    int pens[MAXVARS] = {};
    gr7_titles titles;
    double ymin = 0, ymax = 0;
    double map[2] = {0, 0};
    // First and last observation of each group, both inclusive. With totals the last entry is the
    // total group.
    std::vector<int> starts, ends;
    // cells, group-major
    std::vector<double> value;  // bar
    std::vector<double> count;  // box
    // Box width as a percentage of the normal one. It passes 100 for cells with more than the
    // average count under vwidth.
    std::vector<int> widthpct;
    std::vector<char> empty;
    // Five summary values per cell, missing until computed. Entries 0 and 4 are the limits beyond
    // which box_points draws single observations.
    std::vector<std::array<double, 5>> numbers;
};

int parse_options(barbox& o)
{
    const int by = gr7_byopt();
    // A negative result is an error code with its sign turned, 0 means no by-variable, and a
    // positive one is a variable number counted from 1.
    if (by < 0)
        return -by;
    o.byvar = by;
    if (by) {
        o.bytable = ds_vartab.lbl[by - 1];
        o.accumulate = prs_opt_find(false, 2, "accumulate") != 0;
        o.totals = prs_opt_find(false, 1, "totals") != 0;
    }
    o.axis = prs_opt_onoff("axis", 2, 1) != 0;
    if (o.isbar) {
        o.means = prs_opt_find(false, 1, "means") != 0;
        // Stacking is looked for only with sums of two or more variables; with means or a single
        // variable stack stays false.
        if (!o.means && o.nvars >= 2)
            o.stack = prs_opt_find(false, 2, "stack") != 0;
    } else {
        o.vwidth = prs_opt_find(false, 1, "vwidth") != 0;
        if (o.vwidth)
            o.root = prs_opt_find(false, 1, "root") != 0;
        o.jitter = prs_opt_find(false, 1, "jitter") != 0;
        o.sym[0].code = 1;
        if (int rc = gr7_symbolopt(1, 1, o.sym))
            return rc;
        if (int rc = gr7_trimopt(o.trim, 2))
            return rc;
        o.psize = prs_opt_int("psize", 2, 100);
        if (int rc = prs_check_irange("psize", o.psize, 5, 800))
            return rc;
        // psize is a percentage of the base size 50, so psize 200 gives 100.
        o.symsize = gr7_muldiv(50, o.psize, 100);
    }
    gr7_titleopts(o.titles);
    if (int rc = gr7_penopt(o.isbar ? 1 : 2, o.nvars, o.pens))
        return rc;
    if (o.isbar)
        if (int rc = gr7_shadingopt(2, o.nvars, o.shades))
            return rc;
    o.gap = prs_opt_int("gap", 1, 8);
    if (int rc = prs_check_irange("gap", o.gap, 1, 10))
        return rc;
    if (prs_opt_find(false, 2, "alt"))
        o.alt = 1;
    gr7k::axisparse('y', o.y, gr7k::scale_counts::none_or_two);
    return 0;
}

// The sum (or mean) of var over the counted observations of first..last.
double bar_sum(int first, int last, bool means, int var)
{
    double sum = 0, n = 0;
    for (int i = first; i <= last; ++i) {
        const double v = ds_getnum(var, i);
        if (missing(v) || !gr7_iftrue(i))
            continue;
        const double w = gr7_weight(i);
        // Observations of zero or negative weight add neither to the sum nor to the divisor of the
        // mean.
        if (w <= 0)
            continue;
        sum += v * w;
        n += w;
    }
    if (!means)
        return sum;
    // A group with no counted weight gives 0 instead of dividing by zero, so its bar has no height
    // of its own.
    return n > 0 ? sum / n : 0;
}

int groupfirst(const barbox& o, int g)
{
    const bool istotal = o.totals && g == o.ngroups - 1;
    // Accumulated groups all reach back to the start of the first, relying on groups lying one
    // after another: with starts 1, 11, 21 the third covers 1 to ends[2]. The total group keeps
    // its own start.
    return (o.accumulate && !istotal) ? o.starts[0] : o.starts[g];
}

int bar_values(barbox& o)
{
    o.value.assign(static_cast<std::size_t>(o.ncells), 0);
    // Opposite extremes, so that the first value compared replaces both.
    double lo = DS_MISSING, hi = -DS_MISSING;
    for (int g = 0; g < o.ngroups; ++g) {
        double pos = 0, neg = 0;
        for (int k = 0; k < o.nvars; ++k) {
            if (int rc = brk_poll())
                return rc;
            const double v = bar_sum(groupfirst(o, g), o.ends[g], o.means, o.vars[k]);
            o.value[static_cast<std::size_t>(g * o.nvars + k)] = v;
            double r = v;
            // A stacked graph needs room for the running totals, not the single values. Positive
            // and negative values pile up apart: 3, -2, 4 give 3, -2, 7, so the range is -2 to 7.
            if (o.stack)
                r = v >= 0 ? (pos += v) : (neg += v);
            if (r < lo)
                lo = r;
            if (r > hi)
                hi = r;
        }
    }
    o.ymin = lo;
    o.ymax = hi;
    return 0;
}

int box_cells(barbox& o)
{
    const std::size_t n = static_cast<std::size_t>(o.ncells);
    o.count.assign(n, 0);
    o.widthpct.assign(n, 100);
    o.empty.assign(n, 0);
    o.numbers.assign(n, {DS_MISSING, DS_MISSING, DS_MISSING, DS_MISSING, DS_MISSING});
    double lo = DS_MISSING, hi = -DS_MISSING;
    // The total group is not scanned for observations. Its counts are filled in further down from
    // the other groups, and the y range comes from those groups alone.
    const int real = o.totals ? o.ngroups - 1 : o.ngroups;
    for (int g = 0; g < real; ++g) {
        for (int i = o.starts[g]; i <= o.ends[g]; ++i) {
            if (int rc = brk_poll())
                return rc;
            if (!gr7_iftrue(i))
                continue;
            const double w = gr7_weight(i);
            if (w <= 0)
                continue;
            for (int k = 0; k < o.nvars; ++k) {
                const double v = ds_getnum(o.vars[k], i);
                if (missing(v))
                    continue;
                o.count[static_cast<std::size_t>(g * o.nvars + k)] += w;
                if (v < lo)
                    lo = v;
                if (v > hi)
                    hi = v;
            }
        }
    }
    // Ascending order matters: each group adds the already accumulated count before it, so 5, 3, 4
    // become 5, 8, 12. The y range needs no change because it already covers the whole set of
    // groups.
    if (o.accumulate)
        for (int g = 1; g < real; ++g)
            for (int k = 0; k < o.nvars; ++k)
                o.count[static_cast<std::size_t>(g * o.nvars + k)] +=
                    o.count[static_cast<std::size_t>((g - 1) * o.nvars + k)];
    if (o.totals)
        for (int k = 0; k < o.nvars; ++k) {
            double s = 0;
            for (int g = 0; g < real; ++g)
                s += o.count[static_cast<std::size_t>(g * o.nvars + k)];
            o.count[static_cast<std::size_t>(real * o.nvars + k)] = s;
        }
    int nonempty = 0;
    double sum = 0;
    for (std::size_t c = 0; c < n; ++c) {
        if (o.count[c] == 0) {
            o.empty[c] = 1;
            continue;
        }
        // The root is taken before summing, so that the widths below compare roots with the
        // average root. Empty cells were skipped above and do not pull that average down.
        if (o.root)
            o.count[c] = std::sqrt(o.count[c]);
        ++nonempty;
        sum += o.count[c];
    }
    // Not an error code: style turns -1 into the no-observations note and returns 0.
    if (nonempty == 0)
        return -1;
    if (o.vwidth)
        for (std::size_t c = 0; c < n; ++c)
            if (!o.empty[c]) {
                // The count relative to the average nonempty cell: counts 10 and 30 sum to 40 over
                // 2 cells and give 50 and 150 percent. Empty cells keep their 100.
                const double p = std::trunc(o.count[c] * 100 * nonempty / sum);
                o.widthpct[c] = p > 1e6 ? 1000000 : static_cast<int>(p);
            }
    o.ymin = lo;
    o.ymax = hi;
    return 0;
}

// Widens the y range to the scale values and every tick, label and line.
void gr7_yrangeext(barbox& o) { gr7k::widen(o.y, o.ymin, o.ymax); }

void gr7_yscale(barbox& o)
{
    // Bars are measured from zero, so a range wholly on one side is stretched to reach it, unless
    // the user gave a scale value for that end. Values 20 to 50 then run from 0 to 50.
    if (o.isbar) {
        if (o.ymin > 0 && (o.y.nscale < 1 || missing(o.y.scale[0])))
            o.ymin = 0;
        if (o.ymax < 0 && (o.y.nscale < 2 || missing(o.y.scale[1])))
            o.ymax = 0;
    }
    gr7_yrangeext(o);
    // A single value has to get some width or the map would divide by zero: 5 becomes 5 to 11. For
    // -3 the doubled end is -5, which is not above it, so gr7_widen makes it -4 to -2.
    if (o.ymax == o.ymin) {
        const double v = o.ymin;
        o.ymax = v * 2 + 1;
        // At -1, or where doubling overflows or cannot move it, the range
        // would keep no width: widen by half its size (-1 to 1 at 0).
        if (!(o.ymax > v) || !std::isfinite(o.ymax)) {
            o.ymin = o.ymax = v;
            gr7_widen(o.ymin, o.ymax);
        }
    }
    // Values filled in here may lie outside the present range, so it is widened a second time.
    if (gr7k::autofill(o.y, o.ymin, o.ymax, false))
        gr7_yrangeext(o);
    gr7k::deflists(o.y, o.ymin, o.ymax, true);
}

std::string grouptext(const barbox& o, int g)
{
    if (o.totals && g == o.ngroups - 1)
        return "Total";
    // The first observation speaks for the group, which holds because the observations of a group
    // share one by-value.
    const int var = o.byvar, obs = o.starts[g];
    if (ds_isstrtype(var_type(var))) {
        char buf[2100];
        return gr7k::trim(ds_getstr(var, obs, buf));
    }
    // The table name alone is not enough: if no such label table is found, the value is printed
    // with the variable's own format.
    const lbl_table* t = o.bytable.empty() ? nullptr : lbl_find(o.bytable.c_str());
    std::string s;
    if (t)
        nfmt_formatlblto(ds_vartab.fmt[var - 1], ds_getnum(var, obs), t, s);
    else
        nfmt_formatto(ds_vartab.fmt[var - 1], ds_getnum(var, obs), s);
    return gr7k::trim(s);
}

void gr7_grouplabel(const barbox& o, const gr7_margins& m, int g, int left, int right)
{
    if (o.ngroups <= 1)
        return;
    // Alternating labels put groups 1, 3, 5 (counted from 0) in slot 1 and the others in slot 2,
    // so neighbours do not collide.
    const bool second = o.alt == 1 && g % 2 == 1;
    // Title 5 is drawn in that same bottom slot 1, so it takes precedence and the labels meant for
    // the slot are dropped.
    if (second && !o.titles.text[5].empty())
        return;
    gr7_boxrec b = m.slot[2][second ? 1 : 2];
    b.left = left;
    b.right = right;
    grec_gphpen(1);
    gr7_boxtext(b, grouptext(o, g).c_str(), 0);
}

void layout(barbox& o, const gr7_boxrec& gbox, gr7_margins& m)
{
    gr7_layoutreset(m);
    m.labelwidth = o.gap;
    // Title i belongs to side i / 2 and slot i % 2, the same rule gr7_drawtitles uses; the two
    // must stay in step.
    for (int i = 0; i < 8; ++i)
        if (!o.titles.text[i].empty())
            m.used[i / 2][i % 2] = 1;
    // The legend needs one row above the plot, and a second one for more than two variables. Both
    // are reserved even when a title will take the place of the legend.
    m.used[0][1] = 1;
    if (o.nvars > 2)
        m.used[0][0] = 1;
    m.used[1][2] = m.used[1][4] = 1;
    m.used[2][2] = 1;
    if (o.alt == 1)
        m.used[2][1] = 1;
    gr7_layout(gbox, m);
    // Bars stand on the bottom edge of the plot and only need the inset at the top. Boxes keep the
    // inset above and below but use the full plot width for their columns.
    if (o.isbar) {
        m.plot.top = m.data.top;
    } else {
        m.data.left = m.plot.left;
        m.data.right = m.plot.right;
    }
}

// A small vertical box plot of 0, 25, 50, 75, 100 across a legend row.
void legend_box(const gr7_boxrec& b)
{
    const int h = b.bottom - b.top;
    // Turns a percentage of the height into a row counted up from the bottom: in a row 400 high,
    // 25 lies 100 above it.
    auto row = [&](int p) { return b.bottom - gr7_muldiv(h, p, 100); };
    const int l = b.left, r = b.right, c = b.left / 2 + b.right / 2, q = (b.right - b.left) / 4;
    grec_gphline(row(0), c - q, row(0), c + q);
    grec_gphline(row(0), c, row(25), c);
    grec_gphline(row(25), l, row(25), r);
    grec_gphline(row(25), r, row(75), r);
    grec_gphline(row(75), r, row(75), l);
    grec_gphline(row(75), l, row(25), l);
    grec_gphline(row(50), l, row(50), r);
    grec_gphline(row(75), c, row(100), c);
    grec_gphline(row(100), c - q, row(100), c + q);
}

void legend(const barbox& o, const gr7_margins& m)
{
    // The legend shares its slots with the top titles, so a title in a slot it would use
    // suppresses the whole legend.
    if (!o.titles.text[1].empty() || (o.nvars > 2 && !o.titles.text[0].empty()))
        return;
    // Up to four variables go two to a row, five or six go three. Five therefore fill slot 0 with
    // three and slot 1 with two.
    const int perrow = o.nvars > 4 ? 3 : 2;
    int slot = o.nvars < 3 ? 1 : 0, inrow = 0;
    for (int k = 0; k < o.nvars; ++k) {
        if (inrow == perrow) {
            slot = 1;
            inrow = 0;
        }
        const gr7_boxrec& s = m.slot[0][slot];
        gr7_boxrec e = s;
        // Both edges come from the same formula, so the right edge of one entry equals the left
        // edge of the next and no rounding gap opens.
        e.left = s.left + gr7_muldiv(s.right - s.left, inrow, perrow);
        e.right = s.left + gr7_muldiv(s.right - s.left, inrow + 1, perrow);
        ++inrow;
        gr7_boxrec sample = e, rest = e;
        sample.right = e.left + 570;
        rest.left = sample.right;
        grec_gphpen(o.pens[k]);
        if (o.isbar)
            grec_gphbox(sample.top, sample.left, sample.bottom, sample.right, o.shades[k]);
        else
            legend_box(sample);
        grec_gphpen(1);
        gr7_boxtext(rest, (" " + gr7_varname(k, 32)).c_str(), -1);
    }
}

void axes(const barbox& o, const gr7_margins& m)
{
    gr7_drawtitles(o.titles, m);
    grec_gphpen(1);
    const gr7_boxrec& p = m.plot;
    if (o.axis) {
        if (o.isbar) {
            grec_gphline(p.top, p.left, p.bottom, p.left);
            // The horizontal axis is drawn at zero when the range spans it, at the bottom when
            // nothing is negative, and at the top when nothing is positive.
            const int base = o.ymin >= 0 ? p.bottom : o.ymax > 0 ? gr7k::coord(0, o.map) : p.top;
            grec_gphline(base, p.left, base, p.right);
        } else {
            grec_gphline(m.data.top, p.left, p.bottom, p.left);
            grec_gphline(p.bottom, p.left, p.bottom, p.right);
        }
    }
    const gr7_boxrec* tick = &m.slot[1][4];
    for (double v : o.y.ticks)
        gr7_axistick(tick, gr7k::coord(v, o.map), -1);
    for (double v : o.y.labels) {
        const int r = gr7k::coord(v, o.map);
        gr7_axistick(tick, r, -1);
        gr7_axislabel(m.slot[1][2], nfmt_bare("%8.0g", v).c_str(), r, 1);
    }
    const gr7_boxrec& across = o.isbar ? p : m.data;
    for (double v : o.y.lines) {
        const int r = gr7k::coord(v, o.map);
        grec_gphline(r, across.left, r, across.right);
    }
    legend(o, m);
}

int bar_columns(barbox& o, const gr7_margins& m)
{
    const int n = o.stack ? 1 : o.nvars;
    gr7_boxrec rest = m.plot;
    const int e = (rest.right - rest.left) / o.ngroups;
    // Each group holds n bars and half a bar of free space, a quarter of it in front. With e 1000
    // and two bars, w is 400 and the margin 100: 100 + 800 + 100.
    const int w = gr7_muldiv(e, 2, 2 * n + 1);
    const int margin = w / 4;
    const int zero = gr7k::coord(0, o.map);
    // Unstacked bars grow from this row. Where the range leaves zero out, the edge nearest to zero
    // stands in, so a bar does not run off the plot on its base side.
    const int baserow = o.ymin > 0 ? rest.bottom : o.ymax < 0 ? rest.top : zero;
    const double basev = o.ymin > 0 ? o.ymin : o.ymax < 0 ? o.ymax : 0;
    for (int g = 0; g < o.ngroups; ++g) {
        gr7_boxrec col;
        gr7_boxcut(rest, 1, e, &col, &rest);
        gr7_grouplabel(o, m, g, col.left, col.right);
        gr7_boxcut(col, 1, margin, nullptr, &col);
        double pos = basev, neg = basev;
        gr7_boxrec slot;
        for (int k = 0; k < o.nvars; ++k) {
            if (int rc = brk_poll())
                return rc;
            // In a stack the variables share the slot cut for the first; otherwise each variable
            // cuts its own from what is left of the column.
            if (!o.stack || k == 0)
                gr7_boxcut(col, 1, w, &slot, &col);
            const double v = o.value[static_cast<std::size_t>(g * o.nvars + k)];
            int r1, r2;
            if (!o.stack) {
                r1 = gr7k::coord(v, o.map);
                r2 = baserow;
            } else {
                // Taken by reference, so the segment runs from the total before this value to the
                // total after it, and the next value of the same sign continues there.
                double& run = v >= 0 ? pos : neg;
                r1 = gr7k::coord(run, o.map);
                run += v;
                r2 = gr7k::coord(run, o.map);
            }
            grec_gphpen(o.pens[k]);
            // Rows grow downwards, so the smaller row is passed as the top, whichever way the bar
            // points.
            grec_gphbox(r1 < r2 ? r1 : r2, slot.left, r1 < r2 ? r2 : r1, slot.right, o.shades[k]);
        }
    }
    return 0;
}

int box_points(const barbox& o, const gr7_series& s, const double numbers[5], int centre, const gr7_boxrec& data)
{
    gr7_boxrec b = data;
    gr7_boxtextscale(b, o.symsize);
    grec_gphfont(b.charh, b.charw);
    for (int i = s.first; i <= s.last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (!gr7_iftrue(i) || gr7_weight(i) <= 0)
            continue;
        const double v = ds_getnum(s.yvar, i);
        // Only values beyond the outer limits are drawn singly, so numbers has to be filled before
        // this is called.
        if (missing(v) || !(v < numbers[0] || v > numbers[4]))
            continue;
        const int row = gr7k::coord(v, o.map);
        if (s.symbol.text) {
            std::string t = gr7_marklabel(s, i);
            if (static_cast<int>(t.size()) > o.trim)
                t.resize(static_cast<std::size_t>(o.trim));
            // Adding rows moves the text down, here by 39 percent of the character height: 390
            // rows for a height of 1000.
            grec_gphtext(t.c_str(), row + gr7_muldiv(b.charh, 39, 100), centre, 0, 0);
        } else if (s.symbol.code != 255) {
            grec_gphmark(row, centre, s.symbol.code);
        }
    }
    return 0;
}

// A cell of one observation has no quartiles to compute: its box plot is
// the degenerate one at that value.
void single_box(const gr7_series& s, double numbers[5])
{
    if (!missing(numbers[0]))
        return;
    int n = 0;
    double value = 0;
    // Stops at the second counted value, since all that matters is whether there is exactly one.
    // With none or several, numbers stays missing.
    for (int i = s.first; i <= s.last && n < 2; ++i) {
        const double v = ds_getnum(s.yvar, i);
        if (missing(v) || !gr7_iftrue(i) || gr7_weight(i) <= 0)
            continue;
        value = v;
        ++n;
    }
    if (n == 1)
        for (int i = 0; i < 5; ++i)
            numbers[i] = value;
}

int box_columns(barbox& o, const gr7_margins& m)
{
    gr7_boxrec rest = m.data;
    const int g = (rest.right - rest.left) / o.ngroups;
    const int l = o.nvars == 1 ? 1 : 2;
    // The unit for sharing a group's width g between boxes and margins. With g 900 and two
    // variables mm is 300 and off 300; t is 60, leaving 240 for a box with 30 on either side. The
    // parts add up to 300 + 2 * 300 = 900.
    const int mm = gr7_muldiv(g, 2, l + 2 * o.nvars);
    const int off = mm * l / 2;
    const int t = o.nvars == 1 ? 0 : gr7_muldiv(mm, 1, 5);
    const int b = mm - t;
    const int half = t / 2;
    for (int gi = 0; gi < o.ngroups; ++gi) {
        double mean = 0;
        for (int k = 0; k < o.nvars; ++k)
            mean += o.widthpct[static_cast<std::size_t>(gi * o.nvars + k)];
        mean /= o.nvars;
        // Margins stay fixed and only the box part follows the mean width: g 900, off 300 and a
        // mean of 50 give 600. The percentages average no more than 100 over the graph, so the
        // columns fit together apart from rounding.
        const int width = off + static_cast<int>(std::lround((g - off) * mean / 100));
        gr7_boxrec col;
        gr7_boxcut(rest, 1, width, &col, &rest);
        gr7_grouplabel(o, m, gi, col.left, col.right);
        gr7_boxcut(col, 1, mm * l / 4, nullptr, &col);
        for (int k = 0; k < o.nvars; ++k) {
            if (int rc = brk_poll())
                return rc;
            const std::size_t c = static_cast<std::size_t>(gi * o.nvars + k);
            gr7_boxcut(col, 1, half, nullptr, &col);
            const int bw = gr7_muldiv(b, o.widthpct[c], 100);
            if (bw > 0) {
                gr7_boxrec slot;
                gr7_boxcut(col, 1, bw, &slot, &col);
                // An empty cell has already taken its slot, so the boxes after it keep their
                // places.
                if (!o.empty[c]) {
                    gr7_series s;
                    s.yvar = o.vars[k];
                    s.first = groupfirst(o, gi);
                    s.last = o.ends[gi];
                    s.ymin = o.ymin;
                    s.ymax = o.ymax;
                    s.box = slot;
                    // The slot sets the sides, but top and bottom must be those of m.data because
                    // the y map was computed from them.
                    s.box.top = m.data.top;
                    s.box.bottom = m.data.bottom;
                    s.symbol = o.sym[0];
                    s.trim = o.trim;
                    grec_gphpen(o.pens[k]);
                    // The order counts: the one-observation case is settled first, gr7_axisbox
                    // then works with the five numbers, and box_points reads them last.
                    single_box(s, o.numbers[c].data());
                    if (int rc = gr7_axisbox(s, false, o.numbers[c].data()))
                        return rc;
                    if (int rc = box_points(o, s, o.numbers[c].data(), slot.left / 2 + slot.right / 2, m.data))
                        return rc;
                }
            }
            gr7_boxcut(col, 1, half, nullptr, &col);
        }
    }
    return 0;
}

// The common body of both styles. The y range must be final before the map is made, and the map
// also needs the rows that layout settles, so computing, scaling, layout, mapping and drawing
// cannot change places.
int style(bool isbar)
{
    barbox o;
    o.isbar = isbar;
    gr7k::graphbox g;
    if (int rc = gr7k::style_start(1, MAXVARS, g))
        return rc;
    o.nvars = prs_cmd.vl_count;
    for (int k = 0; k < o.nvars; ++k)
        o.vars[k] = prs_vl_var(k);
    if (int rc = parse_options(o))
        return rc;
    if (int rc = prs_opt_check())
        return rc;

    int first = prs_cmd.in_first, last = prs_cmd.in_last;
    const int ng = gr7k::groups(o.byvar, first, last, MAXGROUPS, o.totals, o.starts, o.ends);
    if (ng < 0)
        return -ng;
    // Having nothing to draw is not an error: a note is printed and the command succeeds with no
    // page opened.
    if (ng == 0 || !gr7k::anyobs(first, last)) {
        gr7k::noobs_note();
        return 0;
    }
    o.ngroups = ng;
    o.ncells = ng * o.nvars;
    // Groups times variables is limited as well as each alone: six variables allow 25 groups, not
    // 50.
    if (o.ncells > MAXCELLS)
        return err_msg(134);
    if (o.alt == -1)
        o.alt = ng > 7 ? 1 : 0;
    if (isbar) {
        if (int rc = bar_values(o))
            return rc;
    } else {
        const int rc = box_cells(o);
        if (rc == -1) {
            gr7k::noobs_note();
            return 0;
        }
        if (rc)
            return rc;
    }
    gr7_yscale(o);

    g.settle();
    gr7_margins m;
    layout(o, g.box, m);
    gr7k::page pg;
    pg.open();
    if (isbar)
        gr7_scalemap(o.ymin, o.ymax, m.plot.bottom, m.plot.top, o.map);
    else
        gr7_scalemap(o.ymin, o.ymax, m.data.bottom, m.data.top, o.map);
    axes(o, m);
    if (int rc = isbar ? bar_columns(o, m) : box_columns(o, m))
        return rc;
    pg.close();
    if (isbar) {
        gr7_results(g.box, &m.data);
        const double ay = (m.data.top - m.data.bottom) / (o.ymax - o.ymin);
        const double vals[8] = {o.ymin,
                                o.ymax,
                                0,
                                1,
                                ay,
                                m.data.bottom - ay * o.ymin,
                                static_cast<double>(m.data.right - m.data.left),
                                static_cast<double>(m.data.left)};
        static const char* names[8] = {"ymin", "ymax", "xmin", "xmax", "ay", "by", "ax", "bx"};
        for (int i = 0; i < 8; ++i)
            gr7_resultvalue(i + 1, names[i], vals[i]);
    } else {
        gr7_results(g.box, nullptr);
        const double vals[4] = {o.ymin, o.ymax, o.map[0], o.map[1]};
        static const char* names[4] = {"ymin", "ymax", "ay", "by"};
        for (int i = 0; i < 4; ++i)
            gr7_resultvalue(i + 1, names[i], vals[i]);
    }
    return 0;
}

}  // namespace

int gr7_style_bar() { return style(true); }
int gr7_style_box() { return style(false); }
