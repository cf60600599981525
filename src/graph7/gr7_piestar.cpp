// The pie and star styles of the version-7 graph: several variables at once
// without axes.  A pie of the variables' weighted shares (one per by-group in
// a grid of panels) with a legend of swatches, percents and names; a star per
// selected observation whose spokes reach the variables' values scaled to
// their ranges, with a legend of one-spoke keys.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gr7_stylekit.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/graph7/graph7.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

using gr7k::missing;

namespace {

// Sizes the per-variable arrays of both records. The option readers refuse a longer variable list
// with 103 before they fill an array, so the loops up to nvars() stay inside them.
constexpr int MAXVARS = 16;
constexpr int MAXPIES = 64;
// A selection of 81 drawable observations still passes; 82 stops the command with 134 before a
// page is opened.
constexpr int MAXSTARS = 81;

// share is reused: it first holds the shares over the whole range, for the legend, and is then
// overwritten group by group while the pies are drawn. hasdata goes with the latest fill of share.
struct pierec {
    bool totals = false;
    int byvar = 0;
    int ngroups = 0;
    std::string bytable;
    bool accumulate = false;
    int headsize = 90;
    bool hasdata = false;
    int shades[MAXVARS] = {};
    int pens[MAXVARS] = {};
    double share[MAXVARS] = {};
    gr7_titles titles;
    gr7_boxrec area, legend;
};

// A variable's value v becomes the spoke length v * scale + offset. value holds the lengths of the
// star being drawn, and the legend borrows it for its keys, so it must be filled anew before a
// star is drawn.
struct starrec {
    int labelvar = 0;
    std::string labeltable;
    int pen = 2;
    int first = 0, last = 0;
    int headsize = 90;
    int nselected = 0;
    double value[MAXVARS] = {}, scale[MAXVARS] = {}, offset[MAXVARS] = {};
    double sine[MAXVARS] = {}, cosine[MAXVARS] = {};
    gr7_titles titles;
    gr7_boxrec area, legend;
};

int nvars() { return prs_cmd.vl_count; }

// The layout both styles share: titles around, a legend strip of a third of
// the data box's width on the right at 70% characters, the rest the area.
void piestar_layout(gr7_margins& m, const gr7_titles& titles, const gr7_boxrec& gbox, gr7_boxrec& area,
                    gr7_boxrec& legend)
{
    gr7_layoutreset(m);
    // The eight titles fill four sides with two slots per side, so text[5] claims used[2][1]. An
    // empty title claims no slot and takes no room in the layout.
    for (int i = 0; i < 8; ++i)
        if (!titles.text[i].empty())
            m.used[i / 2][i % 2] = 1;
    gr7_layout(gbox, m);
    // Height comes from the data box but width from the plot box, so the legend and the area share
    // the full plot width. With a width of 10000 the legend takes 3300, and of the remaining 6700
    // the area gives up 268 (a twenty-fifth) as a gap between the two.
    gr7_boxrec d = m.data;
    d.left = m.plot.left;
    d.right = m.plot.right;
    gr7_boxcut(d, 3, gr7_muldiv(d.right - d.left, 33, 100), &legend, &area);
    area.right -= (area.right - area.left) / 25;
    gr7_boxtextscale(legend, 70);
}

// Cuts the next legend entry (a gap of half a character, then 4/3 of one)
// off the top of the legend box, and a key of keywidth columns off its left.
void legend_entry(gr7_boxrec& legend, int keywidth, gr7_boxrec& key, gr7_boxrec& text)
{
    // The legend box is both source and remainder of the cuts, so it shrinks downwards and the
    // next call lands below this one. With a character height of 300 an entry uses 150 of gap and
    // 400 of row. The caller must pass a box it can afford to lose.
    const int h = legend.charh;
    gr7_boxcut(legend, 0, h / 2, nullptr, &legend);
    gr7_boxrec entry;
    gr7_boxcut(legend, 0, gr7_muldiv(h, 4, 3), &entry, &legend);
    gr7_boxcut(entry, 1, keywidth, &key, &text);
}

// The panel of group k of n in an area, laid out with only the heading slot
// at the given size; draws the heading and gives the panel's data box.
gr7_boxrec panel(int k, int n, bool total, const gr7_boxrec& area, int headsize, const std::string& head)
{
    // k counts from 1. Reserving just slot [0][1] leaves the rest of the cell to the drawing, and
    // headsize has to be set before gr7_layout, which works out the slot and the data box from it.
    gr7_boxrec cell;
    gr7_panelbox(k, n, total, area, cell, nullptr);
    gr7_margins pm;
    gr7_layoutreset(pm);
    pm.used[0][1] = 1;
    pm.size[0][1] = headsize;
    gr7_layout(cell, pm);
    grec_gphpen(1);
    gr7_boxtext(pm.slot[0][1], head.c_str(), -1);
    return pm.data;
}

// ---- Pie ------------------------------------------------------------------------------------

int gr7_pie_opts(pierec& pie)
{
    // Returns 0 or an error code. Defaults are put in place before the option that may replace
    // them is read, and prs_opt_check comes last, after the lookups.
    const int n = nvars();
    if (n < 2)
        return err_msg(102);
    if (n > MAXVARS)
        return err_msg(103);
    // One int carries three results: a negative one is an error code with its sign turned, 0 means
    // no by-variable, and a positive one is a variable number counted from 1, hence the by - 1
    // into the label table.
    const int by = gr7_byopt();
    if (by < 0)
        return -by;
    pie.byvar = by;
    if (by) {
        pie.accumulate = prs_opt_find(false, 2, "accumulate") != 0;
        pie.totals = prs_opt_find(false, 1, "totals") != 0;
        pie.bytable = ds_vartab.lbl[by - 1];
        if (int rc = gr7_relsizeopt(pie.headsize, 'b', 1, 90))
            return rc;
    }
    gr7_titleopts(pie.titles);
    if (int rc = gr7_penopt(1, n, pie.pens))
        return rc;
    // The four shades repeat, so the fifth variable starts again at 2. gr7_shadingopt then works
    // on the filled array.
    static const int defaults[4] = {2, 0, 3, 1};
    for (int i = 0; i < n; ++i)
        pie.shades[i] = defaults[i % 4];
    if (int rc = gr7_shadingopt(2, n, pie.shades))
        return rc;
    return prs_opt_check();
}

// Sums value times weight for each variable over first..last and divides by the grand total: sums
// of 30 and 10 become 0.75 and 0.25. If the total is not above zero, hasdata turns false and share
// keeps the raw sums, so check hasdata before using it. A nonzero return means the pass was broken
// off and share is incomplete.
int gr7_pie_shares(int first, pierec& pie, int last)
{
    const int n = nvars();
    for (int k = 0; k < n; ++k)
        pie.share[k] = 0;
    for (int i = first; i <= last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (!gr7_iftrue(i))
            continue;
        const double w = gr7_weight(i);
        if (w <= 0)
            continue;
        for (int k = 0; k < n; ++k) {
            // A missing value leaves out this variable alone; the observation's other variables
            // still count. The star is stricter and drops the whole observation.
            const double v = ds_getnum(prs_vl_var(k), i);
            if (!missing(v))
                pie.share[k] += v * w;
        }
    }
    double total = 0;
    for (int k = 0; k < n; ++k)
        total += pie.share[k];
    pie.hasdata = total > 0;
    if (pie.hasdata)
        for (int k = 0; k < n; ++k)
            pie.share[k] /= total;
    return 0;
}

// Prints whatever share holds at the time, so it has to run after the pass over the whole range
// and before the first group's pass. A share of 0.254 prints as 25%.
void gr7_pie_legend(pierec& pie, const gr7_margins& m)
{
    grec_gphpen(1);
    gr7_drawtitles(pie.titles, m);
    // Works on a copy, because legend_entry eats the box from the top and pie.legend should stay
    // whole.
    gr7_boxrec legend = pie.legend;
    for (int k = 0; k < nvars(); ++k) {
        gr7_boxrec key, text;
        legend_entry(legend, 570, key, text);
        grec_gphpen(pie.pens[k]);
        grec_gphbox(key.top, key.left, key.bottom, key.right, pie.shades[k]);
        char pct[64];
        std::snprintf(pct, sizeof pct, "%3.0f", pie.share[k] * 100);
        // The swatch was drawn in the variable's own pen; the text goes back to pen 1.
        grec_gphpen(1);
        gr7_boxtext(text, (std::string(" ") + pct + "% " + gr7_varname(k, 32)).c_str(), -1);
    }
}

// Angles run from 0 to 32767 for the full circle, and a slice begins where the one before it
// ended. The radius is 3/8 of the box width: 3000 in a box 8000 wide, which leaves 1000 on either
// side.
int gr7_pie_draw(const gr7_boxrec& box, const pierec& pie)
{
    const int row = box.top / 2 + box.bottom / 2, col = box.left / 2 + box.right / 2;
    const int radius = gr7_muldiv(box.right - box.left, 3, 8);
    // A group without data keeps its panel and heading but gets no pie. Returning 0 lets the
    // caller go on to the next group.
    if (!pie.hasdata)
        return 0;
    const int n = nvars();
    int start = 0;
    for (int k = 0; k < n; ++k) {
        if (int rc = brk_poll())
            return rc;
        // The last slice closes the circle whatever truncation has lost. Three equal shares end at
        // 10922, 21844 and 32767, where adding a third 10922 would leave a sliver open.
        int end = 32767;
        if (k < n - 1) {
            // Negative values can push a share below 0 or above 1, so the end is held within one
            // full turn before it becomes an int.
            const double e = start + std::trunc(32767 * pie.share[k]);
            end = e > 32767 ? 32767 : e < -32767 ? -32767 : static_cast<int>(e);
        }
        grec_gphpen(pie.pens[k]);
        grec_gphpie(row, col, radius, start, end, pie.shades[k]);
        start = end;
    }
    return 0;
}

// ---- Star -----------------------------------------------------------------------------------

int gr7_star_opts(starrec& star)
{
    const int n = nvars();
    if (n < 2)
        return err_msg(102);
    if (n > MAXVARS)
        return err_msg(103);
    gr7_titleopts(star.titles);
    int pens[1] = {2};
    if (int rc = gr7_penopt(1, 1, pens))
        return rc;
    star.pen = pens[0];
    char word[9];
    prs_opt_string("label", 2, word, sizeof word);
    // last_found belongs to the latest lookup and counts from 1, so it is used before another
    // option is read. An empty label() leaves labelvar at 0, and the headings then show
    // observation numbers.
    if (prs_cmd.opts.last_found && word[0]) {
        const std::string name = gr7k::trim(word);
        if (name.find(' ') != std::string::npos) {
            prs_cmd.opts.mark[prs_cmd.opts.last_found - 1] = 2;
        } else {
            const int v = varname_lookup(name.c_str(), 1, false);
            if (v < 0)
                return -v;
            if (v == 0)
                return err_msg(111);
            star.labelvar = v;
            star.labeltable = ds_vartab.lbl[v - 1];
        }
    }
    star.first = gr7_cmd.obsfirst;
    star.last = gr7_cmd.obslast;
    // select(# [#]): blanks or commas between, missing allowed
    char text[200];
    // One number sets the first observation and leaves the last at the end of the range; two set
    // both. A missing value keeps that limit's default, so select(. 20) runs from the first
    // observation in range to 20.
    prs_opt_string("select", 1, text, sizeof text);
    if (const int f = prs_cmd.opts.last_found) {
        double sel[2] = {DS_MISSING, DS_MISSING};
        int k = 0;
        bool ok = true;
        std::string w;
        // The added blank ends the last word, so the loop stores it like the others.
        const std::string t = std::string(text) + " ";
        for (char c : t) {
            if (c != ' ' && c != ',') {
                w += c;
                continue;
            }
            if (w.empty())
                continue;
            // The test on k comes first and keeps a third number from being written past sel.
            if (k >= 2 || lex_atod(w.c_str(), &sel[k], true) != 0)
                ok = false;
            ++k;
            w.clear();
        }
        if (!ok || k == 0) {
            prs_cmd.opts.mark[f - 1] = 2;
        } else {
            // Converting a double outside the int range is undefined in C++, so large values are
            // held at two thousand million either way.
            auto whole = [](double v) { return v > 2e9 ? 2000000000 : v < -2e9 ? -2000000000 : static_cast<int>(v); };
            if (!missing(sel[0]))
                star.first = whole(sel[0]);
            if (k >= 2 && !missing(sel[1]))
                star.last = whole(sel[1]);
        }
    }
    if (star.first <= 0 || star.last < star.first)
        return err_msg(198);
    // Cutting after the check means that select(200 300) on 100 observations is no error here: it
    // leaves an empty span, nselected stays 0 and the caller prints its note.
    if (star.last > gr7_cmd.obslast)
        star.last = gr7_cmd.obslast;
    if (int rc = gr7_relsizeopt(star.headsize, 'b', 1, 90))
        return rc;
    return prs_opt_check();
}

// One missing value rejects the observation, since a star needs a length for every spoke. On
// false, values may be partly overwritten and must not be used.
bool gr7_star_obs(double* values, int obs)
{
    if (!gr7_iftrue(obs))
        return false;
    for (int k = 0; k < nvars(); ++k) {
        values[k] = ds_getnum(prs_vl_var(k), obs);
        if (missing(values[k]))
            return false;
    }
    return true;
}

// Takes the ranges from the whole observation range, not just the selected stars, so changing
// select() does not rescale a star. It also counts the selected observations that can be drawn.
int gr7_star_ranges(starrec& star)
{
    const int n = nvars();
    double lo[MAXVARS], hi[MAXVARS], v[MAXVARS];
    // The limits start at the wrong ends, so the first usable observation replaces both.
    for (int k = 0; k < n; ++k)
        lo[k] = DS_MISSING, hi[k] = -DS_MISSING;
    star.nselected = 0;
    for (int i = gr7_cmd.obsfirst; i <= gr7_cmd.obslast; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (!gr7_star_obs(v, i))
            continue;
        for (int k = 0; k < n; ++k) {
            if (v[k] < lo[k])
                lo[k] = v[k];
            if (v[k] > hi[k])
                hi[k] = v[k];
        }
        if (i >= star.first && i <= star.last)
            ++star.nselected;
    }
    // With nothing to draw, lo and hi may still hold their starting values, so scale and offset
    // are left alone.
    if (star.nselected == 0)
        return 0;
    for (int k = 0; k < n; ++k) {
        // Maps lo to 0 and hi to 1: for 10 to 30 the scale is 0.05 and the offset -0.5, so 20
        // gives 0.5. A constant variable has no range to divide by; it gets a full spoke of 1, or
        // 0 if the constant is 0.
        if (hi[k] > lo[k]) {
            star.scale[k] = 1 / (hi[k] - lo[k]);
            star.offset[k] = -lo[k] * star.scale[k];
        } else {
            star.scale[k] = lo[k] == 0 ? 0 : 1 / lo[k];
            star.offset[k] = 0;
        }
    }
    return 0;
}

// Angles start at the top and go clockwise, as the sine moves the column and the cosine the row.
// Two variables get a quarter turn, one spoke up and one to the right, because half a turn would
// put both on a single line.
void gr7_star_angles(starrec& star)
{
    const int n = nvars();
    const double step = n == 2 ? M_PI / 2 : 2 * M_PI / n;
    double a = 0;
    for (int k = 0; k < n; ++k) {
        star.sine[k] = std::sin(a);
        star.cosine[k] = std::cos(a);
        a += step;
    }
}

int gr7_star_draw(const gr7_boxrec& box, const starrec& star, bool key)
{
    const int n = nvars();
    gr7_boxrec in;
    gr7_boxinset(in, box, 2);
    // With two variables the scale starts at 0, which puts the origin in the lower left corner and
    // gives the spokes the whole box. Otherwise it runs from -1 to 1 and the origin is the centre.
    const double a = n == 2 ? 0 : -1;
    double rmap[2], cmap[2];
    gr7_scalemap(a, 1, in.bottom, in.top, rmap);
    gr7_scalemap(a, 1, in.left, in.right, cmap);
    const int crow = gr7k::coord(0, rmap), ccol = gr7k::coord(0, cmap);
    std::vector<int> row(static_cast<std::size_t>(n)), col(static_cast<std::size_t>(n));
    auto clamp = [](double d) { return d > 1e9 ? 1000000000 : d < -1e9 ? -1000000000 : static_cast<int>(d); };
    for (int k = 0; k < n; ++k) {
        const double r = std::trunc(rmap[1] + rmap[0] * star.cosine[k] * star.value[k]);
        const double c = std::trunc(cmap[1] + cmap[0] * star.sine[k] * star.value[k]);
        // A tip that is not finite falls back to the origin, which also keeps it out of the int
        // conversion.
        row[k] = std::isfinite(r) ? clamp(r) : crow;
        col[k] = std::isfinite(c) ? clamp(c) : ccol;
    }
    grec_gphpen(star.pen);
    for (int k = 0; k < n; ++k) {
        if (int rc = brk_poll())
            return rc;
        // The remainder leads from the last tip back to the first and closes the outline.
        const int j = (k + 1) % n;
        grec_gphline(crow, ccol, row[k], col[k]);
        grec_gphline(row[k], col[k], row[j], col[j]);
    }
    if (key && n > 2) {
        // The size is the column slope, that is the columns covered by a spoke of length 1.
        grec_gphpen(1);
        grec_gphpoint(crow, ccol, static_cast<int>(std::trunc(cmap[0])), 1);
    }
    return 0;
}

// A key is a star with one spoke at 1 and the others at 0, whose tips fall on the origin. It needs
// the sines and cosines, so gr7_star_angles must have run. star.value is left all zero.
void gr7_star_legend(starrec& star, const gr7_margins& m)
{
    grec_gphpen(1);
    gr7_drawtitles(star.titles, m);
    gr7_boxrec legend = star.legend;
    const int n = nvars();
    for (int k = 0; k < n; ++k)
        star.value[k] = 0;
    for (int k = 0; k < n; ++k) {
        gr7_boxrec key, text;
        legend_entry(legend, 900, key, text);
        star.value[k] = 1;
        gr7_star_draw(key, star, true);
        star.value[k] = 0;
        grec_gphpen(1);
        gr7_boxtext(text, (" " + gr7_varname(k, 32)).c_str(), -1);
    }
}

}  // namespace

int gr7_style_pie()
{
    gr7_boxrec gbox, note;
    double bb[7];
    bool given = false;
    if (gr7_bbox(gbox, note, bb, given))
        return 198;
    pierec pie;
    if (int rc = gr7_pie_opts(pie))
        return rc;
    int first = prs_cmd.in_first, last = prs_cmd.in_last;
    std::vector<int> starts, ends;
    const int ng = gr7k::groups(pie.byvar, first, last, MAXPIES, pie.totals, starts, ends);
    if (ng < 0)
        return -ng;
    if (ng == 0) {
        gr7k::noobs_note();
        return 0;
    }
    pie.ngroups = ng;
    if (!given)
        gr7_pagebox(gbox, &note);
    gr7_margins m;
    piestar_layout(m, pie.titles, gbox, pie.area, pie.legend);
    // This pass over the whole range runs before the page is opened, so an error or a total
    // without data ends the command with no page begun. Its shares are the ones the legend shows.
    if (int rc = gr7_pie_shares(first, pie, last))
        return rc;
    if (!pie.hasdata) {
        gr7k::noobs_note();
        return 0;
    }
    gr7k::page pg;
    pg.open();
    gr7_pie_legend(pie, m);
    for (int g = 0; g < ng; ++g) {
        // With totals the last group is the total, so it is headed "Total" rather than by a
        // by-value.
        const bool istotal = pie.totals && g == ng - 1;
        gr7_boxrec box = pie.area;
        if (ng > 1) {
            const std::string head = istotal ? "Total" : gr7_bytext(pie.byvar, starts[g], pie.bytable.c_str());
            box = panel(g + 1, ng, pie.totals, pie.area, pie.headsize, head);
        }
        // Accumulating starts at the first group, so the third pie covers groups one to three. The
        // total keeps its own start.
        const int f = (pie.accumulate && !istotal) ? starts[0] : starts[g];
        if (int rc = gr7_pie_shares(f, pie, ends[g]))
            return rc;
        if (int rc = gr7_pie_draw(box, pie))
            return rc;
    }
    pg.close();
    gr7_results(gbox, nullptr);
    return 0;
}

int gr7_style_star()
{
    gr7_boxrec gbox, note;
    double bb[7];
    bool given = false;
    if (gr7_bbox(gbox, note, bb, given))
        return 198;
    starrec star;
    if (int rc = gr7_star_opts(star))
        return rc;
    if (int rc = gr7_star_ranges(star))
        return rc;
    if (star.nselected == 0) {
        gr7k::noobs_note();
        return 0;
    }
    if (star.nselected > MAXSTARS)
        return err_msg(134);
    gr7_star_angles(star);
    if (!given)
        gr7_pagebox(gbox, &note);
    gr7_margins m;
    piestar_layout(m, star.titles, gbox, star.area, star.legend);
    gr7k::page pg;
    pg.open();
    gr7_star_legend(star, m);
    const int n = nvars();
    double v[MAXVARS];
    int p = 0;
    for (int i = star.first; i <= star.last; ++i) {
        if (!gr7_star_obs(v, i))
            continue;
        // Counts the stars drawn, not the observations, so a skipped observation leaves no hole in
        // the grid.
        ++p;
        gr7_boxrec box = star.area;
        // A selection of a single observation takes the whole area and gets no heading.
        if (star.first != star.last) {
            const std::string head =
                star.labelvar ? gr7_bytext(star.labelvar, i, star.labeltable.c_str()) : std::to_string(i);
            box = panel(p, star.nselected, false, star.area, star.headsize, head);
        }
        for (int k = 0; k < n; ++k)
            star.value[k] = v[k] * star.scale[k] + star.offset[k];
        if (int rc = gr7_star_draw(box, star, false))
            return rc;
    }
    pg.close();
    gr7_results(gbox, nullptr);
    return 0;
}
