// The histogram style of the version-7 graph: one variable's distribution
// over equal-width bins as fractions, frequencies or percents, an optional
// normal curve, the axes t, y, x and r, and with by() a panel per group.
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

constexpr int MAXGROUPS = 400;
// Sizes the height array; parse_options() holds the bin count to this limit, so bin indexes stay
// inside it.
constexpr int MAXBINS = 50;
// The order matters: it matches the option letters in parse_options() and the box sides top, left,
// bottom, right, which lets draw_axis() use an axis number as a side.
enum { AX_T, AX_Y, AX_X, AX_R };

// State of one graph, handed from step to step: parse_options() fills the choices, sample() and
// scales() the ranges, bins() the heights and panel() the edge flags. The ranges, heights and
// fitted curve are overwritten as the groups are worked through.
struct histogram {
    int var = 0;
    int byvar = 0;
    std::string bytable;
    int ngroups = 1;
    bool Rescale = false, junk = true, log = false, totals = false, accumulate = false;
    int frame = 1;
    unsigned char edges[4] = {1, 1, 1, 1};
    int gap = 8, headsize = 70;
    int pens[2] = {2, 3};
    int shading = 1;
    int bins = 5;
    int kind = 0;    // 0 fraction, 1 frequency, 2 percent
    int normal = 0;  // 0 none, 1 fitted, 2 given
    int density = 100;
    double mean = 0, sd = 0;
    // Kept in data units even under log; the code that maps or bins takes the logarithms itself.
    double ymin = 0, ymax = 0, xmin = 0, xmax = 0;
    double width = 0, lo = 0;  // bin width and the left edge of bin 1 (logarithms under log)
    double height[MAXBINS] = {};
    // Sum of the heights in their final unit: the weight sum for frequencies, 1 for fractions, 100
    // for percents, and 0 when the group has no observations.
    double total = 0;
    axislists axis[4];
    gr7_titles titles;
};

int parse_options(histogram& h)
{
    h.junk = prs_opt_onoff("junk", 2, 1) != 0;
    h.log = prs_opt_find(false, 2, "log") != 0;
    if (prs_opt_find(false, 1, "freq"))
        h.kind = 1;
    else if (prs_opt_find(false, 7, "percent"))
        h.kind = 2;
    h.bins = prs_opt_int("bin", 1, 5);
    if (int rc = prs_check_irange("bin", h.bins, 2, MAXBINS))
        return rc;
    const int by = gr7_byopt();
    // A negative result carries a return code with its sign turned; zero means no by variable.
    if (by < 0)
        return -by;
    h.byvar = by;
    if (by) {
        h.bytable = ds_vartab.lbl[by - 1];
        h.Rescale = prs_opt_find(false, 1, "Rescale") != 0 || prs_opt_find(false, 1, "rescale") != 0;
        h.totals = prs_opt_find(false, 2, "totals") != 0;
        h.accumulate = prs_opt_find(false, 2, "accumulate") != 0;
        if (int rc = gr7_relsizeopt(h.headsize, 'b', 2, 70))
            return rc;
    }
    h.gap = prs_opt_int("gap", 1, by ? 5 : 8);
    if (int rc = prs_check_irange("gap", h.gap, 1, 10))
        return rc;
    gr7_titleopts(h.titles);
    static const char letters[4] = {'t', 'y', 'x', 'r'};
    for (int a = 0; a < 4; ++a)
        gr7k::axisparse(letters[a], h.axis[a], gr7k::scale_counts::two);
    h.axis[AX_Y].present = h.axis[AX_X].present = true;
    if (prs_opt_find(false, 2, "axis"))
        h.frame = 1;
    else if (prs_opt_find(false, 4, "noaxis"))
        h.frame = 0;
    else {
        const int b = prs_opt_onoff("border", 2, -1);
        // Without an explicit border choice, a top or right axis brings the full box, since it
        // needs a line to sit on; otherwise just the left and bottom lines are drawn.
        h.frame = b == 1 ? 2 : b == 0 ? 1 : (h.axis[AX_T].present || h.axis[AX_R].present) ? 2 : 1;
    }
    // The bare option asks for a curve fitted by bins(); the form with arguments needs exactly a
    // mean and a positive standard deviation.
    if (prs_opt_find(false, 4, "normal")) {
        h.normal = 1;
    } else {
        double v[3] = {0, 0, 0};
        const int n = prs_opt_numbers("normal", 4, v, 3, true);
        if (prs_cmd.opts.last_found) {
            if (n != 2 || missing(v[0]) || missing(v[1]) || !(v[1] > 0)) {
                err_print("invalid normal");
                return 198;
            }
            h.normal = 2;
            h.mean = v[0];
            h.sd = v[1];
            // The curve is drawn on the logarithmic scale, so the mean is logged and the deviation
            // becomes relative to it: 100 and 20 turn into about 4.605 and 0.2. A mean at or below
            // 0 has no logarithm and is rejected.
            if (h.log) {
                const double lm = v[0] > 0 ? std::log(v[0]) : DS_MISSING;
                if (missing(lm) || !std::isfinite(lm)) {
                    err_print("invalid normal");
                    return 198;
                }
                h.mean = lm;
                h.sd = v[1] / v[0];
            }
        }
    }
    if (h.normal) {
        h.density = prs_opt_int("density", 1, 100);
        if (int rc = prs_check_irange("density", h.density, 1, 300))
            return rc;
    }
    if (int rc = gr7_penopt(2, h.normal ? 2 : 1, h.pens))
        return rc;
    int shade[1] = {1};
    if (int rc = gr7_shadingopt(2, 1, shade))
        return rc;
    h.shading = shade[0];
    return 0;
}

// Marks the sample in the first scratch column and finds its range; 411
// under log for a value at or below 0; -1 for an empty sample.
int sample(histogram& h, int first, int last)
{
    // The limits start reversed, so the first value kept sets both, and lo > hi at the end means
    // that nothing was kept.
    double lo = DS_MISSING, hi = -DS_MISSING;
    const int mark = gr7_cmd.scratch1;
    for (int i = first; i <= last; ++i) {
        if (int rc = brk_poll())
            return rc;
        const double v = ds_getnum(h.var, i);
        const bool in = !missing(v) && gr7_iftrue(i) && gr7_weight(i) > 0;
        // Later passes read this mark instead of testing the condition again, so sample() must run
        // before grouprange() and bins().
        ds_putlong(mark, i, in ? 1 : 0);
        if (!in)
            continue;
        if (h.log && v <= 0)
            return err_msg(411);
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    if (lo > hi)
        return -1;
    h.xmin = lo;
    h.xmax = hi;
    return 0;
}

// Range of the marked rows of one group. It returns false when there are none and leaves the
// limits reversed, so the caller must then replace them.
bool grouprange(const histogram& h, int first, int last, double& lo, double& hi)
{
    lo = DS_MISSING;
    hi = -DS_MISSING;
    for (int i = first; i <= last; ++i) {
        if (!ds_getlong(gr7_cmd.scratch1, i))
            continue;
        const double v = ds_getnum(h.var, i);
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    return lo <= hi;
}

// Settles the range of an axis pair (t and x, or y and r): widened to the
// options' values and automatic lists, with default labels on the main axis.
void scales(histogram& h, bool yaxis)
{
    // References into the state, so the widening below changes the stored range directly.
    double& lo = yaxis ? h.ymin : h.xmin;
    double& hi = yaxis ? h.ymax : h.xmax;
    axislists& main = h.axis[yaxis ? AX_Y : AX_X];
    axislists& other = h.axis[yaxis ? AX_R : AX_T];
    if (lo > hi)
        lo = 1, hi = 2;
    if (lo == hi) {
        // [v, v + 1]; a value too large for 1 to move it widens by half its size
        if (lo + 1 != lo)
            hi = lo + 1;
        else
            gr7_widen(lo, hi);
    }
    // With Rescale this runs once per group, and automatic values from the previous group must not
    // widen the next one's range.
    gr7k::clearauto(main);
    gr7k::clearauto(other);
    gr7k::widen(main, lo, hi);
    gr7k::widen(other, lo, hi);
    const bool log = !yaxis && h.log;
    bool filled = gr7k::autofill(main, lo, hi, log);
    filled |= gr7k::autofill(other, lo, hi, log);
    if (filled) {
        // The lists just filled may reach past the range they were made from, so it is widened
        // once more.
        gr7k::widen(main, lo, hi);
        gr7k::widen(other, lo, hi);
    }
    gr7k::deflists(main, lo, hi, h.junk);
}

// Sorts the marked rows of a group into equal bins over the current x range, so scales() must have
// settled that range first. Sums weights, converts them to the chosen unit and, for a fitted
// curve, derives mean and deviation from the same pass.
void bins(histogram& h, int first, int last)
{
    double lo = h.xmin, hi = h.xmax;
    if (h.log) {
        lo = std::log(lo);
        hi = std::log(hi);
    }
    // Bins per unit. For a range of 0 to 10 with 5 bins it is 0.5, so 7 falls in bin 3; 10 would
    // give 5 and is held to bin 4, the last one.
    const double m = h.bins / (hi - lo);
    for (double& b : h.height)
        b = 0;
    double W = 0, S = 0, SS = 0;
    int n = 0;
    for (int i = first; i <= last; ++i) {
        if (!ds_getlong(gr7_cmd.scratch1, i))
            continue;
        double v = ds_getnum(h.var, i);
        if (h.log)
            v = std::log(v);
        const double w = gr7_weight(i);
        // The index always lies in 0 .. bins - 1 (a value below the range, a
        // zero-width range or rounding at the top end would leave it).
        const double kd = std::floor(v * m - lo * m);
        // The bounds are tested on the double before the conversion, and a value that is not
        // finite goes to bin 0.
        int k = std::isfinite(kd) ? (kd < 0 ? 0 : kd > h.bins - 1 ? h.bins - 1 : static_cast<int>(kd)) : 0;
        h.height[k] += w;
        W += w;
        S += w * v;
        SS += w * v * v;
        ++n;
    }
    double total = 0;
    for (int k = 0; k < h.bins; ++k)
        total += h.height[k];
    h.total = total;
    if (h.normal == 1) {
        // One observation has no spread; the zero deviation makes draw_bars() leave out the curve.
        if (n < 2) {
            h.mean = h.sd = 0;
        } else {
            h.mean = S / W;
            // Weighted variance with the correction taken from the number of rows, not from the
            // weights. Values 1, 2, 3 with weight 1 give (14/3 - 4) * 3 / 2 = 1. Rounding can push
            // the difference below 0, hence the test before the root.
            const double var = (SS / W - h.mean * h.mean) * n / (n - 1);
            h.sd = var > 0 ? std::sqrt(var) : 0;
        }
    }
    // Each call divides by its own total, so every panel's fractions add up to 1 and its percents
    // to 100. An empty group skips this and keeps a total of 0.
    if (h.kind != 1 && total > 0) {
        for (int k = 0; k < h.bins; ++k) {
            h.height[k] /= total;
            if (h.kind == 2)
                h.height[k] *= 100;
        }
        h.total = h.kind == 2 ? 100 : 1;
    }
    // Raises ymax but never lowers it, so calls for several groups collect the tallest bar; the
    // caller sets it to 0 first.
    for (int k = 0; k < h.bins; ++k)
        if (h.height[k] > h.ymax)
            h.ymax = h.height[k];
    h.width = 1 / m;
    h.lo = lo;
}

void layout_whole(histogram& h, gr7_margins& m)
{
    gr7_layoutreset(m);
    m.labelwidth = h.gap;
    if (h.titles.text[5].empty())
        h.titles.text[5] = gr7_varname(0, 32);
    if (h.titles.text[2].empty())
        h.titles.text[2] = h.kind == 1 ? "Frequency" : h.kind == 2 ? "Percent" : "Fraction";
    if (h.byvar && h.titles.text[4].empty())
        h.titles.text[4] = "Histograms by " + gr7_varlabel(h.byvar, 50);
    // Title i belongs to side i / 2 and slot i % 2, so title 5 lies in the second slot at the
    // bottom.
    for (int i = 0; i < 8; ++i)
        if (!h.titles.text[i].empty())
            m.used[i / 2][i % 2] = 1;
    m.used[2][1] = 1;
    // With panels the label and tick slots are left out here, because layout_panel() reserves them
    // inside each panel.
    if (h.byvar) {
        m.used[2][0] = 1;
        return;
    }
    for (int s = 0; s < 4; ++s) {
        m.used[s][4] = 1;
        if (h.axis[s].present)
            m.used[s][2] = 1;
    }
}

void layout_panel(const histogram& h, gr7_margins& m)
{
    gr7_layoutreset(m);
    m.labelwidth = h.gap;
    m.used[0][1] = 1;
    m.size[0][1] = h.headsize;
    for (int s = 0; s < 4; ++s)
        m.used[s][4] = 1;
    // Reserved even in inner panels that print no labels, so the data boxes do not depend on a
    // panel's place in the grid.
    m.used[1][2] = m.used[2][2] = m.used[3][2] = 1;
    if (h.axis[AX_T].present)
        m.used[0][2] = 1;
    if (h.Rescale)
        m.used[0][0] = 1;
}

std::string label_text(const histogram& h, int axis, double v)
{
    char f[NFMT_BUFLEN];
    const char* vf = ds_vartab.fmt[h.var - 1];
    // The vertical axes show bar heights, so the variable's value labels are used on the
    // horizontal axes alone.
    if (axis == AX_Y || axis == AX_R) {
        nfmt_withwidth("%8.0g", vf, f);
        return nfmt_bare(f, v);
    }
    nfmt_fitwidth("%8.0g", vf, f);
    const char* tab = ds_vartab.lbl[h.var - 1];
    const lbl_table* t = tab && *tab ? lbl_find(tab) : nullptr;
    std::string s;
    if (t)
        nfmt_formatlblto(f, v, t, s);
    else
        nfmt_formatto(f, v, s);
    return gr7k::trim(s);
}

// One axis: labels in its slot 2 (unless kind 3 keeps them to the outer
// panels), tick marks across slot 4 and the mirror slot, lines across the
// data box.
void draw_axis(histogram& h, const gr7_margins& m, int axis, int mirror, int kind)
{
    axislists& a = h.axis[axis];
    if (a.labels.empty() && a.ticks.empty() && a.lines.empty())
        return;
    const bool vertical = axis == AX_Y || axis == AX_R;
    double lo = vertical ? h.ymin : h.xmin, hi = vertical ? h.ymax : h.xmax;
    const bool log = !vertical && h.log;
    if (log)
        lo = std::log(lo), hi = std::log(hi);
    double map[2];
    // The low value maps to the bottom row, so larger values lie higher although row numbers grow
    // downward.
    if (vertical)
        gr7_scalemap(lo, hi, m.data.bottom, m.data.top, map);
    else
        gr7_scalemap(lo, hi, m.data.left, m.data.right, map);
    const int side = axis;  // t y x r lie on the sides top left bottom right
    // Under a common scale, labels appear just where gr7_panelbox() found no further panel on that
    // side.
    const bool labels = kind != 3 || h.edges[side];
    const gr7_boxrec* tick = m.used[side][4] ? &m.slot[side][4] : nullptr;
    const gr7_boxrec* mtick = mirror >= 0 && m.used[mirror][4] ? &m.slot[mirror][4] : nullptr;
    const int tside = vertical ? (axis == AX_Y ? -1 : 1) : 0;
    const int align = axis == AX_Y ? 1 : axis == AX_R ? -1 : 0;
    // Positions are computed from the logarithm under log, while the label text receives the value
    // in data units.
    gr7k::draw_marks(
        {m, side, labels, tick, mtick, tside, vertical, align}, a.labels, a.ticks, a.lines,
        [&](double v) { return gr7k::coord(log ? std::log(v) : v, map); },
        [&](double v) { return label_text(h, axis, v); });
}

// Mode 0 draws no lines, 1 the left and bottom ones, 2 all four.
void frame(int mode, const gr7_boxrec& p)
{
    grec_gphpen(1);
    if (mode == 2) {
        grec_gphline(p.top, p.left, p.top, p.right);
        grec_gphline(p.top, p.right, p.bottom, p.right);
    }
    if (mode >= 1) {
        grec_gphline(p.bottom, p.left, p.bottom, p.right);
        grec_gphline(p.top, p.left, p.bottom, p.left);
    }
}

int draw_bars(histogram& h, const gr7_margins& m, bool bars)
{
    if (!bars || h.total == 0)
        return 0;
    double ymap[2], xmap[2];
    gr7_scalemap(h.ymin, h.ymax, m.data.bottom, m.data.top, ymap);
    double xlo = h.xmin, xhi = h.xmax;
    if (h.log)
        xlo = std::log(xlo), xhi = std::log(xhi);
    gr7_scalemap(xlo, xhi, m.data.left, m.data.right, xmap);
    grec_gphpen(h.pens[0]);
    // Bars stand on the row of height 0, not on the box's lower edge, which matters when the y
    // range starts below 0.
    const int zero = gr7k::coord(0, ymap);
    for (int k = 0; k < h.bins; ++k) {
        if (int rc = brk_poll())
            return rc;
        if (!(h.height[k] > 0))
            continue;
        const int top = gr7k::coord(h.height[k], ymap);
        // The right edge of a bar and the left edge of the next come from the same expression, so
        // they meet exactly. Both are in logarithms under log, as xmap is.
        const int c1 = gr7k::coord(h.lo + k * h.width, xmap);
        const int c2 = gr7k::coord(h.lo + (k + 1) * h.width, xmap);
        grec_gphbox(top, c1, zero, c2, h.shading);
    }
    if (!h.normal || !(h.sd > 0))
        return 0;
    grec_gphpen(h.pens[1]);
    const double step = (xhi - xlo) / h.density;
    // Turns the normal density into the expected height of a bin, so the curve compares with the
    // bars in any unit. For fractions with width 2 and deviation 1 the peak is 2 / 2.507, about
    // 0.8.
    const double scale = h.width * h.total / (std::sqrt(2 * M_PI) * h.sd);
    int prow = 0, pcol = 0;
    bool first = true;
    for (int i = 0; i <= h.density; ++i) {
        const double t = xlo + i * step;
        // The small allowance keeps rounding in i * step from dropping the last point.
        if (t > xhi + step * 1e-9)
            break;
        const double z = (t - h.mean) / h.sd;
        const double ht = (z >= -10 && z <= 10) ? scale * std::exp(-z * z / 2) : 0;
        int row = gr7k::coord(ht, ymap);
        // A narrow, tall curve can reach far above the plot; its row is held at -1000.
        if (row < -1000)
            row = -1000;
        const int col = gr7k::coord(t, xmap);
        if (!first)
            grec_gphline(prow, pcol, row, col);
        prow = row;
        pcol = col;
        first = false;
    }
    return 0;
}

int panel(histogram& h, const gr7_margins& whole, const gr7_boxrec& area, int g, int ng, int first, bool istotal,
          bool bars)
{
    // A single panel uses the whole-page layout unchanged; with several, the copy is laid out anew
    // inside the panel's cell.
    gr7_margins pm = whole;
    if (ng > 1) {
        gr7_boxrec cell;
        // Groups count from 0 here, grid cells from 1.
        gr7_panelbox(g + 1, ng, h.totals, area, cell, h.edges);
        layout_panel(h, pm);
        gr7_layout(cell, pm);
        grec_gphpen(1);
        const std::string head = istotal ? "Total" : gr7_bytext(h.byvar, first, h.bytable.c_str());
        gr7_boxtext(pm.slot[0][1], head.c_str(), -1);
    }
    const int kind = ng == 1 ? 1 : h.Rescale ? 2 : 3;
    const bool mirror = h.frame == 2;
    // With a full border, the bottom axis repeats its ticks at the top unless a t axis draws
    // there; the y axis does likewise on the right.
    draw_axis(h, pm, AX_X, mirror && !h.axis[AX_T].present ? 0 : -1, kind);
    draw_axis(h, pm, AX_T, -1, kind);
    draw_axis(h, pm, AX_Y, mirror && !h.axis[AX_R].present ? 3 : -1, kind);
    draw_axis(h, pm, AX_R, -1, kind);
    frame(h.frame, pm.plot);
    return draw_bars(h, pm, bars);
}

}  // namespace

int gr7_style_histogram()
{
    gr7k::graphbox g;
    if (int rc = gr7k::style_start(1, 1, g))
        return rc;
    histogram h;
    h.var = prs_vl_var(0);
    if (int rc = parse_options(h))
        return rc;
    if (int rc = prs_opt_check())
        return rc;

    int first = prs_cmd.in_first, last = prs_cmd.in_last;
    std::vector<int> starts, ends;
    int ng = gr7k::groups(h.byvar, first, last, MAXGROUPS, h.totals, starts, ends);
    if (ng < 0)
        return -ng;
    if (ng == 0)
        return 0;
    // A lone group is drawn as a plain histogram, so layout_whole() must see no by variable and
    // reserve the axis slots.
    if (ng == 1)
        h.byvar = 0;
    // Each group then reaches back to the first row, so its bars cover all rows up to its own end.
    if (h.accumulate)
        for (int g = 0; g < ng; ++g)
            starts[g] = first;
    {
        const int rc = sample(h, first, last);
        if (rc == -1)
            return 0;
        if (rc)
            return rc;
    }
    // Kept because the Rescale loop overwrites the range and needs the original for groups without
    // observations.
    const double samplelo = h.xmin, samplehi = h.xmax;

    g.settle();
    gr7k::page pg;
    pg.open();
    grec_gphpen(1);
    gr7_margins whole;
    layout_whole(h, whole);
    gr7_layout(g.box, whole);
    gr7_drawtitles(h.titles, whole);
    const gr7_boxrec area = whole.data;

    if (h.Rescale) {
        for (int g = 0; g < ng; ++g) {
            // A group without sample observations draws its frame and axes
            // over the whole sample's range, without bars.
            const bool has = grouprange(h, starts[g], ends[g], h.xmin, h.xmax);
            if (!has)
                h.xmin = samplelo, h.xmax = samplehi;
            scales(h, false);
            // The x range has to be final before binning, and the heights must exist before the y
            // range is settled. An empty group leaves 0 to 0, which scales() opens to 0 to 1.
            h.ymin = h.ymax = 0;
            bins(h, starts[g], ends[g]);
            scales(h, true);
            const bool istotal = h.totals && g == ng - 1;
            if (int rc = panel(h, whole, area, g, ng, starts[g], istotal, has))
                return rc;
        }
    } else {
        scales(h, false);
        h.ymin = h.ymax = 0;
        // This first pass serves to find the tallest bar of all groups; the heights of one call
        // replace those of the last. A single group's heights stay valid for drawing, so the loop
        // below bins again just for several.
        for (int g = 0; g < ng; ++g)
            bins(h, starts[g], ends[g]);
        scales(h, true);
        for (int g = 0; g < ng; ++g) {
            if (ng > 1) {
                const double ymax = h.ymax;
                bins(h, starts[g], ends[g]);
                // Puts back the maximum settled by scales(), so all panels share one y scale.
                h.ymax = ymax;
            }
            const bool istotal = h.totals && g == ng - 1;
            if (int rc = panel(h, whole, area, g, ng, starts[g], istotal, true))
                return rc;
        }
    }
    pg.close();
    gr7_results(g.box, &area);
    const double dy = h.ymax - h.ymin, dx = h.xmax - h.xmin;
    const double ay = (area.top - area.bottom) / dy, ax = (area.right - area.left) / dx;
    // Slope and intercept of each axis, for turning a value into a coordinate. With y from 0 to 50
    // between bottom 900 and top 100, ay is -16 and by 900, so 50 gives 900 - 800 = 100.
    const double vals[8] = {h.ymin, h.ymax, h.xmin, h.xmax, ay, area.bottom - ay * h.ymin, ax, area.left - h.xmin * ax};
    static const char* names[8] = {"ymin", "ymax", "xmin", "xmax", "ay", "by", "ax", "bx"};
    for (int i = 0; i < 8; ++i)
        gr7_resultvalue(i + 1, names[i], vals[i]);
    return 0;
}
