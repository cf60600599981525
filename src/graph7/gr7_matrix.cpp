// The matrix style of the version-7 graph: a scatter-plot matrix of 2 to 30
// variables, variable j against variable i in row j and column i, the
// names on the diagonal and axis labels on alternating outer sides; with
// half only the lower triangle and the diagonal.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gr7_stylekit.h"
#include "zanto/core/nfmt.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/graph7/graph7.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/graph/scales.h"

using gr7k::missing;

namespace {

// The upper limit that gr7_style_matrix hands to style_start, with 2 as the lower one.
constexpr int MAXVARS = 30;

struct matrixopts {
    bool half = false;
    int labels = 2;  // 0 nolabel, 1 label, 2 default
    bool border = false;
    int symsize = 48;
    gr7_titles titles;
    gr7_series s;
    int jitter = 0, density = 5, bands = 200, trim = 8, psize = 100;
    bool ordered = false;
};

// One variable's axis. min and max are the ends of the scale used for both points and labels; the
// labels stand at first + i * step for i below count, and last is the final one.
struct varrange {
    double min = 0, max = 0, first = 0, last = 0, step = 0;
    int count = 2;
};

int gr7_mat_opts(matrixopts& o)
{
    o.jitter = prs_opt_int("jitter", 1, 0);
    if (int rc = prs_check_irange("jitter", o.jitter, 0, 30))
        return rc;
    gr7_symbolent sym[1];
    // gr7_symbolopt leaves the code of entry 0 as the caller set it, so 4, the letter o in
    // gr7_symbolparse, is the symbol when symbol() is absent.
    sym[0].code = 4;
    if (int rc = gr7_symbolopt(1, 1, sym))
        return rc;
    o.s.symbol = sym[0];
    if (int rc = gr7_trimopt(o.trim, 2))
        return rc;
    o.psize = prs_opt_int("psize", 1, 100);
    if (int rc = prs_check_irange("psize", o.psize, 5, 800))
        return rc;
    o.symsize = gr7_muldiv(48, o.psize, 100);
    char buf[200];
    prs_opt_string("connect", 1, buf, sizeof buf);
    if (prs_cmd.opts.last_found) {
        const std::string c = gr7k::trim(buf);
        if (!(c.empty() || c == "." || c == "l" || c == "m" || c == "s" || c == "L"))
            return err_msg(198);
        bool bands = false;
        gr7_connectent e;
        // L is passed on as l. A nonzero type sets ordered, which makes gr7_style_matrix sort each
        // column by its x variable.
        if (int rc = gr7_connectparse(c == "L" ? "l" : c.c_str(), 1, 2, &e, bands))
            return rc;
        o.s.connect = e;
        o.ordered = e.type != 0;
    }
    o.bands = prs_opt_int("bands", 2, 200);
    if (int rc = prs_check_irange("bands", o.bands, 3, 200))
        return rc;
    o.density = prs_opt_int("density", 1, 5);
    if (int rc = prs_check_irange("density", o.density, 1, 300))
        return rc;
    o.labels = prs_opt_onoff("label", 1, 2);
    o.half = prs_opt_find(false, 1, "half") != 0;
    // The default follows half, so half has to be read first: diagonal cells are framed in the
    // triangle and left open in the full square.
    o.border = prs_opt_onoff("border", 2, o.half ? 1 : 0) != 0;
    gr7_titleopts(o.titles);
    return 0;
}

// Ranges and label values of every variable: 0, or 2000 for no
// observations, or a Break code.
int gr7_mat_ranges(int mode, std::vector<varrange>& r)
{
    const int n = prs_cmd.vl_count;
    bool any = false;
    for (int k = 0; k < n; ++k) {
        const int var = prs_vl_var(k);
        // Starting with the ends crossed makes lo > hi after the loop the sign that no observation
        // counted.
        double lo = DS_MISSING, hi = -DS_MISSING;
        for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
            if (int rc = brk_poll())
                return rc;
            const double v = ds_getnum(var, i);
            if (missing(v) || !gr7_iftrue(i))
                continue;
            if (v < lo)
                lo = v;
            if (v > hi)
                hi = v;
        }
        varrange& R = r[static_cast<std::size_t>(k)];
        // A variable without values gets -1 to 1 so that the others can still be drawn; 2000 is
        // returned if every variable is empty.
        if (lo > hi) {
            lo = -1;
            hi = 1;
        } else {
            any = true;
            // A constant gets an artificial width: 5 becomes 5 to 6. At 1e17 adding 1 leaves a
            // double unchanged, so half the magnitude is added and the range ends at 1.5e17.
            if (lo == hi)
                hi = lo + 1 != lo ? lo + 1 : lo + std::fabs(lo) / 2;
        }
        // The range is widened to take in the scale's ends and is not narrowed, so no data value
        // falls outside it. With mn 0, step 25 and c 5, last becomes 100.
        if (mode == 1) {
            double mn = 0, mx = 0, step = 0;
            const int c = gr7_autoscale(lo, hi, 5, &mn, &mx, &step);
            if (mn < lo)
                lo = mn;
            if (mx > hi)
                hi = mx;
            R.first = mn;
            R.step = step;
            R.count = c;
            R.last = mn + (c - 1) * step;
        } else {
            // Otherwise the two extremes are the labels; a count of 2 also makes gr7_mat_axis
            // leave out the ticks.
            R.first = lo;
            R.last = hi;
            R.count = 2;
            R.step = hi - lo;
        }
        R.min = lo;
        R.max = hi;
    }
    return any ? 0 : 2000;
}

void gr7_mat_layout(const matrixopts& o, gr7_margins& m, int n)
{
    gr7_layoutreset(m);
    // Label and tick space shrinks as 2/n, but two variables get 3/4: the label slot is 88 * 2 / 4
    // = 44 for four variables and 88 * 3 / 4 = 66 for two.
    const int k = n == 2 ? 3 : 2, d = n == 2 ? 4 : n;
    if (o.labels != 0) {
        for (int side = 0; side < 4; ++side) {
            if (o.half && side != 1 && side != 2)
                continue;
            m.used[side][2] = m.used[side][4] = 1;
            m.size[side][2] = gr7_muldiv(88, k, d);
            m.size[side][4] = gr7_muldiv(45, k, d);
        }
    }
    for (int i = 0; i < 8; ++i)
        if (!o.titles.text[i].empty())
            m.used[i / 2][i % 2] = 1;
}

// Labels and ticks of one outer side of a cell (0 top, 1 left, 2 bottom, 3 right).
void gr7_mat_axis(const matrixopts& o, int side, const varrange& r, const gr7_margins& m, const gr7_boxrec& inner)
{
    if (o.labels == 0)
        return;
    const bool vertical = side == 1 || side == 3;
    double map[2];
    // Row coordinates grow downwards, so min is mapped to the bottom to make larger values stand
    // higher.
    if (vertical)
        gr7_scalemap(r.min, r.max, inner.bottom, inner.top, map);
    else
        gr7_scalemap(r.min, r.max, inner.left, inner.right, map);
    const gr7_boxrec& lab = m.slot[side][2];
    const gr7_boxrec& tick = m.slot[side][4];
    grec_gphpen(1);
    for (int i = 0; i < r.count; ++i) {
        double v = r.first + i * r.step;
        // Rounding can leave a tiny rest where the label should be zero: -0.3 + 3 * 0.1 gives
        // about 5.6e-17, which is below the limit of 1e-16 for a step of 0.1.
        if (std::fabs(v) < 1e-15 * std::fabs(r.step))
            v = 0;
        const int p = gr7k::coord(v, map);
        gr7_axislabel(lab, nfmt_bare("%8.0g", v).c_str(), p, side == 1 ? 1 : side == 3 ? -1 : 0);
        if (r.count != 2)
            gr7_axistick(&tick, p, vertical ? (side == 1 ? -1 : 1) : 0);
    }
}

}  // namespace

// Splits a text at the blank nearest its middle, looking outward from the
// middle (the right side first at each distance); without a blank the whole
// text is the first line.
void gr7_splitname(const std::string& text, std::string& a, std::string& b)
{
    const int n = static_cast<int>(text.size());
    const int mid = n / 2;
    for (int d = 0; d <= n; ++d) {
        // For "a bc de" n is 7 and mid is 3: distance 0 finds no blank, distance 1 finds one at
        // position 4, which gives "a bc" and "de".
        for (int pos : {mid + d, mid - d}) {
            if (pos < 0 || pos >= n || text[static_cast<std::size_t>(pos)] != ' ')
                continue;
            a = gr7k::trim(text.substr(0, static_cast<std::size_t>(pos)));
            b = gr7k::trim(text.substr(static_cast<std::size_t>(pos) + 1));
            return;
        }
    }
    a = text;
    b.clear();
}

namespace {

void gr7_mat_diaglabel(const gr7_boxrec& inner, int element)
{
    const std::string name = gr7k::trim(gr7_varname(element, 50));
    gr7_boxrec b = inner;
    gr7_boxtextscale(b, 110);
    grec_gphpen(1);
    grec_gphfont(b.charh, b.charw);
    const int width = grec_gphtextwidth(name.c_str(), false);
    const int middle = b.top / 2 + b.bottom / 2;
    // One line needs 5 percent to spare: a text width of 100 requires a box wider than 105. The
    // products are 64-bit so that they cannot overflow an int.
    if (static_cast<std::int64_t>(width) * 105 < static_cast<std::int64_t>(b.right - b.left) * 100) {
        b.bottom = middle + b.charh;
        gr7_boxtext(b, name.c_str(), 0);
        return;
    }
    std::string one, two;
    gr7_splitname(name, one, two);
    // The two lines are moved up and down from the single line's place by 15 + 50 = 65 for a
    // character height of 100. A name without a blank leaves the second line empty.
    const int f = gr7_muldiv(b.charh, 15, 100) + b.charh / 2;
    b.bottom = middle + b.charh - f;
    gr7_boxtext(b, one.c_str(), 0);
    b.bottom = middle + b.charh + f;
    gr7_boxtext(b, two.c_str(), 0);
}

}  // namespace

int gr7_style_matrix()
{
    gr7k::graphbox g;
    if (int rc = gr7k::style_start(2, MAXVARS, g))
        return rc;
    const int n = prs_cmd.vl_count;
    matrixopts o;
    if (int rc = gr7_mat_opts(o))
        return rc;
    if (int rc = prs_opt_check())
        return rc;
    std::vector<varrange> r(static_cast<std::size_t>(n));
    {
        // This runs before a page is opened, so having no observations ends in a note and code 0
        // with nothing drawn; other codes are passed on.
        const int rc = gr7_mat_ranges(o.labels, r);
        if (rc == 2000) {
            gr7k::noobs_note();
            return 0;
        }
        if (rc)
            return rc;
    }
    gr7_series& s = o.s;
    s.wmin = DS_MISSING;
    if (int rc = gr7_weightrange(s, prs_cmd.in_first, prs_cmd.in_last))
        return rc;
    g.settle();
    gr7_margins m;
    // The order matters: gr7_mat_layout marks and sizes the slots, then gr7_layout works out the
    // boxes in g.box that the titles, axes and panels use.
    gr7_mat_layout(o, m, n);
    gr7_layout(g.box, m);
    gr7k::page pg;
    pg.open();
    gr7_drawtitles(o.titles, m);
    // Columns form the outer loop so that one sort by the x variable serves all the rows of that
    // column.
    for (int i = 0; i < n; ++i) {
        s.xvar = prs_vl_var(i);
        s.xmin = r[static_cast<std::size_t>(i)].min;
        s.xmax = r[static_cast<std::size_t>(i)].max;
        s.first = prs_cmd.in_first;
        s.last = prs_cmd.in_last;
        s.order = 0;
        if (o.ordered) {
            const int cnt = gr7_order(s.xvar, gr7_cmd.scratch1, prs_cmd.in_first, prs_cmd.in_last, 0);
            if (cnt < 0)
                return -cnt;
            s.order = gr7_cmd.scratch1;
            // With an order, first and last are positions in scratch1 and not observation numbers:
            // in_first 11 and 40 counted observations give last 50.
            s.last = prs_cmd.in_first + cnt - 1;
        }
        for (int j = o.half ? i : 0; j < n; ++j) {
            gr7_boxrec cell, inner;
            unsigned char edges[4];
            // Panels are numbered from 1 along the rows: with n = 4, row 2 and column 1 give 10.
            gr7_panelbox(j * n + i + 1, n * n, false, m.plot, cell, edges);
            gr7_boxinset(inner, cell, 5);
            // Even columns are labelled at the bottom and odd ones at the top, odd rows on the
            // left and even ones on the right. The triangle keeps just the bottom and left labels.
            if (edges[2] && i % 2 == 0)
                gr7_mat_axis(o, 2, r[static_cast<std::size_t>(i)], m, inner);
            if (edges[1] && j % 2 == 1)
                gr7_mat_axis(o, 1, r[static_cast<std::size_t>(j)], m, inner);
            if (!o.half) {
                if (edges[0] && i % 2 == 1)
                    gr7_mat_axis(o, 0, r[static_cast<std::size_t>(i)], m, inner);
                if (edges[3] && j % 2 == 0)
                    gr7_mat_axis(o, 3, r[static_cast<std::size_t>(j)], m, inner);
            }
            if ((i != j || o.border) && cell.bottom > cell.top && cell.right > cell.left) {
                grec_gphpen(1);
                grec_gphline(cell.top, cell.left, cell.top, cell.right);
                grec_gphline(cell.top, cell.right, cell.bottom, cell.right);
                grec_gphline(cell.bottom, cell.right, cell.bottom, cell.left);
                grec_gphline(cell.bottom, cell.left, cell.top, cell.left);
            }
            if (i == j) {
                gr7_mat_diaglabel(inner, i);
                continue;
            }
            // s is shared by all cells, so the y variable, its range and the box are set anew
            // before each gr7_drawseries; the x side comes from the column loop.
            s.box = inner;
            gr7_boxtextscale(s.box, o.symsize);
            s.yvar = prs_vl_var(j);
            s.ymin = r[static_cast<std::size_t>(j)].min;
            s.ymax = r[static_cast<std::size_t>(j)].max;
            s.jitter = o.jitter;
            s.density = o.density;
            s.bands = o.bands;
            s.trim = o.trim;
            s.psize = o.psize;
            s.pen = 2;
            if (int rc = gr7_drawseries(s))
                return rc;
        }
    }
    pg.close();
    gr7_results(g.box, nullptr);
    return 0;
}
