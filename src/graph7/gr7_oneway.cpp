// The oneway style of the version-7 graph: each of up to 20 variables (and
// with by() each group of it) as a horizontal strip of tick marks or
// jittered dots at its values, the range's ends written below, optionally a
// box plot above.  Strips stack from the top: all groups of the first
// variable, then of the second, and so on.
#include <cmath>
#include <string>
#include <vector>

#include "gr7_stylekit.h"
#include "zanto/core/nfmt.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/graph7/graph7.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

using gr7k::missing;

namespace {

constexpr int MAXVARS = 20;
constexpr int MAXGROUPS = 52;
// The limit on groups times variables: 20 variables with 3 groups just fit, with 4 they are
// refused with code 134.
constexpr int MAXSTRIPS = 60;

// The state the helpers share. The options are fixed once read, while first, last, var, element,
// index, wsum, lo, hi and the three rows describe the strip being drawn and change from strip to
// strip.
struct oneway {
    int nstrips = 0, index = 0;
    int rescale = 0;
    int byvar = 0;
    std::string bytable;
    bool box = false;
    int jitter = 0;
    bool accumulate = false, totals = false;
    int pens[MAXVARS] = {};
    gr7_titles titles;
    double wsum = 0;
    double lo = 0, hi = 0;
    int first = 0, last = 0, var = 0, element = 0;
    gr7_boxrec area, boxrow, tickrow, textrow;
    gr7_series series;
    std::vector<int> starts, ends;
    int ngroups = 0;
};

int gr7_1way_opts(oneway& o, int nvars)
{
    if (int rc = gr7_penopt(1, nvars, o.pens))
        return rc;
    o.rescale = (prs_opt_find(false, 1, "rescale") || prs_opt_find(false, 1, "Rescale")) ? 1 : 0;
    o.box = prs_opt_find(false, 1, "box") != 0;
    o.jitter = prs_opt_int("jitter", 1, 0);
    if (int rc = prs_check_irange("jitter", o.jitter, 0, 20))
        return rc;
    // gr7_byopt returns a variable number, 0 for no by-variable, or minus an error code, which is
    // turned positive again here.
    const int by = gr7_byopt();
    if (by < 0)
        return -by;
    o.byvar = by;
    if (by) {
        // Variable numbers start at 1 and the table at 0. accumulate and totals are looked up just
        // when there is a by-variable.
        o.bytable = ds_vartab.lbl[by - 1];
        o.accumulate = prs_opt_find(false, 1, "accumulate") != 0;
        o.totals = prs_opt_find(false, 1, "totals") != 0;
    }
    gr7_titleopts(o.titles);
    return 0;
}

// The weight sum of the strip's counted observations and, with rescaling,
// the range of their values.
int gr7_1way_range(oneway& o, bool range)
{
    double lo = DS_MISSING, hi = -DS_MISSING, sum = 0;
    const bool weighted = gr7_weighted();
    for (int i = o.first; i <= o.last; ++i) {
        if (int rc = brk_poll())
            return rc;
        const double v = ds_getnum(o.var, i);
        if (missing(v) || !gr7_iftrue(i))
            continue;
        const double w = gr7_weight(i);
        // The sum takes every counted observation, even when no range is wanted; in that case o.lo
        // and o.hi keep the common range.
        sum += w;
        // gr7_weight turns negative and missing weights into 0, and such observations do not
        // stretch the range.
        if (!range || (weighted && w <= 0))
            continue;
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    o.wsum = sum;
    if (range) {
        o.lo = lo;
        o.hi = hi;
    }
    return 0;
}

// Divides the strip number o.index into its rows and shrinks the characters if the strip is too
// low for them.
void gr7_1way_strip(oneway& o)
{
    const gr7_boxrec& a = o.area;
    const int c = (a.bottom - a.top) / o.nstrips;
    int top = a.top + c * o.index;
    int h = a.charh, w = a.charw;
    // The height needed in percent of the character height. Two gaps of 30, ticks of 133 and text
    // of 100 make 293, and 60 stay free below; a box row with its gap adds 130, hence 483.
    const int need = o.box ? 483 : 353;
    const int n = gr7_muldiv(h, need, 100);
    if (n <= c) {
        // Spare room is halved to centre the strip: c = 500 and n = 353 move top down by 73.
        top += (c - n) / 2;
    } else {
        const int nh = gr7_muldiv(c, 100, need);
        // The width is scaled by the same ratio as the height, so it has to be computed before h
        // is overwritten.
        w = gr7_muldiv(w, nh, h);
        h = nh;
    }
    const int g = gr7_muldiv(h, 30, 100);
    const int inset = gr7_muldiv(a.right - a.left, 3, 100);
    gr7_boxrec row = a;
    row.charh = h;
    row.charw = w;
    // Each call moves top past a gap and the new row, so the order of the calls below is the order
    // of the rows on the page.
    auto next = [&](int height, bool inner) {
        top += g;
        gr7_boxrec b = row;
        b.top = top;
        b.bottom = top + height;
        if (inner) {
            b.left += inset;
            b.right -= inset;
        }
        top += height;
        return b;
    };
    if (o.box)
        o.boxrow = next(h, true);
    // This row has the same inset as the box row, so a value falls on the same column in both.
    o.tickrow = next(gr7_muldiv(h, 4, 3), true);
    o.textrow = next(h, false);
}

void gr7_1way_text(const oneway& o, int group)
{
    grec_gphpen(1);
    std::string name = gr7_varname(o.element, 40);
    if (o.byvar) {
        // With totals the last group is the total and takes a fixed label instead of a by-value.
        const bool istotal = o.totals && group == o.ngroups - 1;
        std::string g = istotal ? "Total" : gr7_bytext(o.byvar, o.starts[group], o.bytable.c_str());
        if (!gr7k::trim(name).empty())
            g += ", " + name;
        name = g;
    }
    gr7_boxtext(o.textrow, name.c_str(), 0);
    const char* fmt = ds_isstrtype(var_type(o.var)) ? "%8.0g" : ds_vartab.fmt[o.var - 1];
    // These are the ends of the scale in use, so gr7_1way_draw has to settle lo and hi before
    // calling this.
    gr7_boxtext(o.textrow, nfmt_bare(fmt, o.lo).c_str(), -1);
    gr7_boxtext(o.textrow, nfmt_bare(fmt, o.hi).c_str(), 1);
}

int gr7_1way_draw(oneway& o, int group, int pen, bool lastgroup, int dotsize)
{
    (void)lastgroup;
    const bool istotal = o.totals && group == o.ngroups - 1;
    // With accumulate a strip reaches from the start of the first group to the end of its own; the
    // total keeps its own start.
    o.first = (o.accumulate && !istotal) ? o.starts[0] : o.starts[group];
    o.last = o.ends[group];
    const bool weighted = gr7_weighted();
    // The weight sum is needed for the dots of every weighted strip, a
    // single one included.
    if (o.rescale || weighted)
        if (int rc = gr7_1way_range(o, o.rescale != 0 && o.nstrips > 1))
            return rc;
    // Crossed ends mean that the strip had no value to take a range from; 0 for both then becomes
    // 0 to 1 below.
    if (o.lo > o.hi)
        o.lo = o.hi = 0;
    // A single value needs a range with some width: 7 becomes 7 to 8. At 1e17 adding 1 changes
    // nothing, so the end becomes 2e17, and for -1e17 it becomes -5e16. If that gives no larger
    // finite number, gr7_widen sets both ends.
    if (o.hi == o.lo) {
        const double v = o.lo;
        o.hi = v + 1;
        if (o.hi == v)
            o.hi = v >= 0 ? v * 2 : v * 0.5;
        if (!(o.hi > v) || !std::isfinite(o.hi)) {
            o.lo = o.hi = v;
            gr7_widen(o.lo, o.hi);
        }
    }
    gr7_1way_strip(o);
    gr7_1way_text(o, group);
    double map[2];
    gr7_scalemap(o.lo, o.hi, o.tickrow.left, o.tickrow.right, map);
    grec_gphpen(pen);
    const double nobs = o.last - o.first + 1;
    for (int i = o.first; i <= o.last; ++i) {
        if (int rc = brk_poll())
            return rc;
        const double v = ds_getnum(o.var, i);
        if (missing(v) || !gr7_iftrue(i))
            continue;
        const int col = gr7k::coord(v, map);
        if (o.jitter == 0) {
            grec_gphline(o.tickrow.top, col, o.tickrow.bottom, col);
            continue;
        }
        int k = o.jitter;
        if (weighted) {
            const double w = gr7_weight(i);
            // An average weight gets o.jitter dots: with 10 observations, a weight sum of 50 and
            // jitter 3, weight 5 gives 3 dots and weight 10 gives 6. Weight 1 gives 0.6, which is
            // cut to none.
            const double d = (w > 0 && o.wsum > 0) ? std::trunc(w / o.wsum * nobs * o.jitter) : 0;
            // The cap is applied before the cast, because converting a double beyond the range of
            // int is undefined.
            k = d > 1e6 ? 1000000 : static_cast<int>(d);
        }
        for (int j = 0; j < k; ++j)
            grec_gphpoint(gr7_randint(o.tickrow.top, o.tickrow.bottom), col, dotsize, 0);
    }
    if (o.box) {
        gr7_series s;
        s.xvar = o.var;
        s.first = o.first;
        s.last = o.last;
        s.xmin = o.lo;
        s.xmax = o.hi;
        s.box = o.boxrow;
        // A missing first number tells gr7_axisbox to compute the five numbers itself.
        double numbers[5] = {DS_MISSING, DS_MISSING, DS_MISSING, DS_MISSING, DS_MISSING};
        if (int rc = gr7_axisbox(s, true, numbers))
            return rc;
    }
    return 0;
}

void gr7_1way_layout(const oneway& o, gr7_margins& m)
{
    gr7_layoutreset(m);
    for (int i = 0; i < 8; ++i)
        if (!o.titles.text[i].empty())
            m.used[i / 2][i % 2] = 1;
}

}  // namespace

int gr7_style_oneway()
{
    gr7k::graphbox g;
    if (int rc = gr7k::style_start(1, MAXVARS, g))
        return rc;
    const int nvars = prs_cmd.vl_count;
    oneway o;
    if (int rc = gr7_1way_opts(o, nvars))
        return rc;
    if (int rc = prs_opt_check())
        return rc;
    int first = prs_cmd.in_first, last = prs_cmd.in_last;
    const int ng = gr7k::groups(o.byvar, first, last, MAXGROUPS, o.totals, o.starts, o.ends);
    if (ng < 0)
        return -ng;
    if (ng == 0 || !gr7k::anyobs(first, last)) {
        gr7k::noobs_note();
        return 0;
    }
    o.ngroups = ng;
    o.nstrips = ng * nvars;
    if (o.nstrips > MAXSTRIPS)
        return err_msg(134);
    // A lone strip uses the common range, because gr7_1way_draw asks for a range of its own just
    // when there is more than one strip.
    if (o.nstrips == 1)
        o.rescale = 0;
    // Tick marks are drawn without regard to weights, so weighted data are switched to dots.
    if (gr7_weighted() && o.jitter == 0)
        o.jitter = 3;
    if (!o.rescale) {
        double lo = DS_MISSING, hi = -DS_MISSING;
        const bool weighted = gr7_weighted();
        for (int k = 0; k < nvars; ++k) {
            if (int rc = brk_poll())
                return rc;
            const int var = prs_vl_var(k);
            for (int i = first; i <= last; ++i) {
                const double v = ds_getnum(var, i);
                if (missing(v) || !gr7_iftrue(i))
                    continue;
                if (weighted && gr7_weight(i) <= 0)
                    continue;
                if (v < lo)
                    lo = v;
                if (v > hi)
                    hi = v;
            }
        }
        o.lo = lo;
        o.hi = hi;
    }
    g.settle();
    gr7_margins m;
    gr7_1way_layout(o, m);
    gr7_layout(g.box, m);
    gr7_boxinset(o.area, m.plot, 2);
    gr7_boxtextscale(o.area, 70);
    gr7k::page pg;
    pg.open();
    gr7_drawtitles(o.titles, m);
    // gr7_1way_draw may change o.lo and o.hi for a degenerate range, so the common ends are kept
    // here and restored before each strip.
    const double commonlo = o.lo, commonhi = o.hi;
    for (int k = 0; k < nvars; ++k) {
        o.element = k;
        o.var = prs_vl_var(k);
        // This g hides the graph box g inside the loop; g.box after the loop is the graph box
        // again.
        for (int g = 0; g < ng; ++g) {
            if (!o.rescale)
                o.lo = commonlo, o.hi = commonhi;
            if (int rc = gr7_1way_draw(o, g, o.pens[k], g == ng - 1, 166))
                return rc;
            ++o.index;
        }
    }
    pg.close();
    gr7_results(g.box, nullptr);
    // These are the ends left by the last strip drawn, which with rescale is that strip's own
    // range.
    gr7_resultvalue(1, "xmin", o.lo);
    gr7_resultvalue(2, "xmax", o.hi);
    return 0;
}
