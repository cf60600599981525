// The twoway style of the version-7 graph: up to 20 y variables against the
// last variable x, each drawn as a series with its own symbol, connection,
// pen and scale; the axes t, y, x, r with their labels, ticks and lines; the
// keys; the marginal box plots; and the by() panels.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gr7_stylekit.h"
#include "zanto/lang/argparse.h"
#include "zanto/data/dataset.h"
#include "zanto/render/gdi.h"
#include "zanto/graph7/graph7.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/data/labels.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/graph/scales.h"

namespace {

constexpr int MAXY = 20;
constexpr int MAXPANELS = 400;

bool is_missing(double v) { return v >= DS_MISSING; }

// An axis does not own its range: lo and hi point into the ymin, ymax, xmin and xmax of the twoway
// that holds it, so widening an axis moves the series drawn on it as well. They are null until
// scales() has run, and a copy of the twoway would still point into the first one.
struct axisopts : gr7k::axislists {
    bool reverse = false, log = false;
    double* lo = nullptr;  // the range of the series the axis describes
    double* hi = nullptr;
};

// A key drawn at the top of the page. Symbol 255 means no mark and pattern "X" no line; draw_keys
// tests for exactly these two values.
struct keyrec {
    bool given = false;
    int symbol = 255;
    int pen = 1;
    std::string pattern = "X";
    std::string text;
};

// The options and the working state of one graph. parse_options fills the options, scales() the
// ranges and the automatic lists, and the layout and drawing functions read both. With by() and
// Rescale the ranges and lists are replaced for each panel, so they describe the panel being drawn
// and must not be kept across panels.
struct twoway {
    int ny = 0;
    int byvar = 0;
    std::string bytable;
    bool rescale = false, Rescale = false, sort = false, rbox = false, box = false, junk = true;
    bool totals = false, accumulate = false, oneway = false;
    // 0 draws no frame, 1 the left and bottom lines, 2 the top and right lines as well.
    int frame = 1;
    // Indexed by side: top, left, bottom, right. gr7_panelbox refills it for each panel, and
    // draw_axis reads it to decide whether a panel on a common scale gets labels on that side.
    unsigned char edges[4] = {1, 1, 1, 1};
    int gap = 8, bsize = 70, psize = 48, jitter = 0, bands = 200, density = 5, trim = 8, psizepct = 100;
    // 1: the y variables share one range. 2: the second y variable goes with the right axis r. 3
    // or more: ranges of their own, and no y axis is drawn.
    int nscales = 1;
    gr7_symbolent sym[MAXY];
    gr7_connectent con[MAXY];
    int pen[MAXY] = {};
    double ymin[MAXY] = {}, ymax[MAXY] = {};
    double xmin = 0, xmax = 0;
    axisopts axis[4];  // t y x r
    gr7_titles titles;
    char xfmt[NFMT_BUFLEN] = {}, yfmt[NFMT_BUFLEN] = {};
    std::string xtable, ytable;
    int xvar = 0;
    int yvars[MAXY] = {};
    keyrec keys[4];
    bool anykey = false;
    bool usesbands = false;
};

void axisparse(char letter, axisopts& a, bool onlyflags)
{
    const std::string L(1, letter);
    // Reverse and log are read even with onlyflags, because they still shape the series when there
    // are too many scales for a y axis to be drawn.
    a.reverse = prs_opt_find(false, 2, (L + "reverse").c_str()) != 0;
    a.log = prs_opt_find(false, 3, (L + "log").c_str()) != 0;
    if (!onlyflags)
        gr7k::axisparse(letter, a, gr7k::scale_counts::two);
}

// Reads c(), s(), p() and a quoted text in whatever order, each at most once; p(3) "Men" gives pen
// 3 and the text Men with no mark or line. An absent option returns 0 and leaves k untouched.
// Other characters between the parts, commas included, are an error.
int keyparse(const std::string& name, keyrec& k)
{
    char buf[200];
    prs_opt_string(name.c_str(), 4, buf, 199);
    if (!prs_cmd.opts.last_found)
        return 0;
    auto bad = [&]() {
        err_print(("error in option " + name + "()").c_str());
        return 198;
    };
    k = keyrec{};
    k.given = true;
    bool seen[4] = {};
    const char* p = buf;
    while (*p) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        if (*p == '"') {
            const char* e = std::strchr(p + 1, '"');
            if (!e || seen[3])
                return bad();
            seen[3] = true;
            k.text.assign(p + 1, e);
            if (k.text.size() > 31)
                k.text.resize(31);
            p = e + 1;
            continue;
        }
        const char c = *p;
        const int which = c == 'c' ? 0 : c == 's' ? 1 : c == 'p' ? 2 : -1;
        if (which < 0 || p[1] != '(' || seen[which])
            return bad();
        // A missing closing parenthesis leaves e null, which is tested after the nested case; one
        // inner pair is followed, not deeper ones.
        const char* e = std::strchr(p + 2, ')');
        // a pattern may hold its own parentheses: c(l(-)) ends at the second
        if (which == 0 && e && std::strchr(p + 2, '(') && std::strchr(p + 2, '(') < e)
            e = std::strchr(e + 1, ')');
        if (!e)
            return bad();
        seen[which] = true;
        const std::string arg(p + 2, e);
        if (which == 0) {
            gr7_connectent ce;
            bool bands = false;
            if (gr7_connectparse(arg.c_str(), 1, 2, &ce, bands) != 0)
                return 198;
            // A pattern starting with a period means no connection, so the key gets "X" whatever
            // gr7_connectparse stored.
            k.pattern = (arg.find_first_not_of(' ') != std::string::npos && arg[arg.find_first_not_of(' ')] == '.')
                            ? "X"
                            : ce.pattern;
        } else if (which == 1) {
            gr7_symbolent se;
            if (gr7_symbolparse(arg.c_str(), 1, true, &se) != 0)
                return 198;
            // A symbol made of text has no mark code to draw in a key, so the key goes without a
            // mark.
            k.symbol = se.text ? 255 : se.code;
        } else {
            if (arg.size() != 1 || arg[0] < '0' || arg[0] > '9')
                return bad();
            k.pen = arg[0] - '0';
        }
        p = e + 1;
    }
    return 0;
}

// The order of the lookups matters: by() comes before gap() and the symbols, whose defaults depend
// on it, and the number of scales is settled before the frame. The caller runs prs_opt_check
// afterwards. Returns 0 or a return code.
int parse_options(twoway& o, int nvars)
{
    o.junk = prs_opt_onoff("junk", 2, 1) != 0;
    o.rescale = prs_opt_find(false, 1, "rescale") != 0;
    o.sort = prs_opt_find(false, 2, "sort") != 0;
    // The count test comes first, so with several y variables rbox and box are not even looked up.
    o.rbox = o.ny == 1 && prs_opt_find(false, 1, "rbox") != 0;
    o.box = o.ny == 1 && prs_opt_find(false, 3, "box") != 0;
    o.jitter = prs_opt_int("jitter", 1, 0);
    if (int rc = prs_check_irange("jitter", o.jitter, 0, 30))
        return rc;
    o.oneway = prs_opt_find(false, 1, "oneway") != 0;
    if (int rc = gr7_connectopt(1, o.ny, o.ny, o.con, o.usesbands))
        return rc;
    // Banded connections turn sorting on whether or not sort was given.
    if (o.usesbands)
        o.sort = true;
    o.bands = prs_opt_int("bands", 2, 200);
    if (int rc = prs_check_irange("bands", o.bands, 3, 200))
        return rc;
    o.density = prs_opt_int("density", 1, 5);
    if (int rc = prs_check_irange("density", o.density, 1, 300))
        return rc;
    // A negative answer is a return code with its sign turned; otherwise it is the by-variable's
    // number, 0 for none. Variable numbers start at 1, hence by - 1 in the table.
    const int by = gr7_byopt();
    if (by < 0)
        return -by;
    o.byvar = by;
    if (by)
        o.bytable = ds_vartab.lbl[by - 1];
    o.gap = prs_opt_int("gap", 1, by ? 5 : 8);
    if (int rc = prs_check_irange("gap", o.gap, 1, 10))
        return rc;
    if (by) {
        o.Rescale = prs_opt_find(false, 1, "Rescale") != 0;
        o.totals = prs_opt_find(false, 2, "totals") != 0;
        o.accumulate = prs_opt_find(false, 2, "accumulate") != 0;
        if (int rc = gr7_relsizeopt(o.bsize, 'b', 2, 70))
            return rc;
    }
    for (int i = 0; i < o.ny; ++i)
        o.sym[i] = gr7_symbolent{};
    static const int plain[3] = {1, 2, 3}, grouped[3] = {4, 6, 5};
    // Starting symbols for the first three series, a different set under by(). They must be in
    // place before gr7_symbolopt, which gets the same array and would otherwise be overwritten.
    for (int i = 0; i < o.ny && i < 3; ++i)
        o.sym[i].code = by ? grouped[i] : plain[i];
    if (int rc = gr7_symbolopt(1, o.ny, o.sym))
        return rc;
    int pct = 100;
    o.psizepct = prs_opt_int("psize", 2, 100);
    if (int rc = prs_check_irange("psize", o.psizepct, 5, 800))
        return rc;
    pct = o.psizepct;
    // psize(150) gives 48 * 150 / 100 = 72. This scaled size goes to the data box, while the
    // series receive the plain percentage.
    o.psize = gr7_muldiv(48, pct, 100);
    if (int rc = gr7_trimopt(o.trim, 2))
        return rc;
    gr7_titleopts(o.titles);
    static const char letters[4] = {'t', 'y', 'x', 'r'};
    const int provisional = o.rescale ? o.ny : 1;
    for (int a = 0; a < 4; ++a)
        axisparse(letters[a], o.axis[a], provisional >= 3 && (a == 1 || a == 3));
    // scales and presence
    o.nscales = o.rescale ? o.ny : 1;
    if (o.nscales >= 3)
        o.axis[1].present = o.axis[3].present = false;
    // The top axis describes the same x range as the bottom one, so it has to follow its log
    // setting.
    o.axis[0].log = o.axis[2].log;
    o.axis[2].present = true;
    // Two numbers for the right axis's scale ask for a second y scale even without rescale,
    // provided there is a second y variable to put on it.
    if (o.axis[3].nscale == 2 && o.ny >= 2 && o.nscales == 1)
        o.nscales = 2;
    if (o.nscales == 1) {
        o.axis[1].present = true;
        // With one scale the right axis shows the same range as the left, so a log setting of its
        // own would put its ticks at the wrong heights.
        o.axis[3].log = o.axis[1].log;
    } else if (o.nscales == 2) {
        o.axis[1].present = true;
        if (o.rescale)
            o.axis[3].present = true;
    } else {
        o.axis[3].log = o.axis[1].log;
    }
    if (prs_opt_find(false, 2, "axis"))
        o.frame = 1;
    else if (prs_opt_find(false, 4, "noaxis"))
        o.frame = 0;
    else {
        const int b = prs_opt_onoff("border", 2, -1);
        // An explicit border or noborder decides. Without either, a top or right axis needs a line
        // to stand on and brings the full frame; otherwise the left and bottom lines do.
        o.frame = b == 1 ? 2 : b == 0 ? 1 : (o.axis[0].present || o.axis[3].present) ? 2 : 1;
    }
    for (int k = 0; k < 4; ++k) {
        if (int rc = keyparse("key" + std::to_string(k + 1), o.keys[k]))
            return rc;
        if (o.keys[k].given)
            o.anykey = true;
    }
    if (int rc = gr7_penopt(2, o.ny, o.pen))
        return rc;
    (void)nvars;
    // Connection types 5 and 6 tie a series to the next one, which takes over its pen and symbol.
    // This must follow the symbol and pen options, and running upward passes the look along a
    // chain of such series.
    for (int i = 0; i + 1 < o.ny; ++i)
        if (o.con[i].type == 5 || o.con[i].type == 6) {
            o.pen[i + 1] = o.pen[i];
            o.sym[i + 1] = o.sym[i];
        }
    return 0;
}

// ---- Scales -----------------------------------------------------------------------------

bool autoticks(axisopts& a)
{
    // The switches share one set of values. The result tells scales() whether the ranges must be
    // widened again.
    if (!a.tickon && !a.lineon && !a.labelon)
        return false;
    double mn = 0, mx = 0, step = 0;
    const int n = gr7_autoscale(*a.lo, *a.hi, 5, &mn, &mx, &step);
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        // Sums that should be zero can miss it: -0.6 + 3 * 0.2 gives about 1.1e-16, below the
        // limit of 2e-16 for this step, and is set to 0 so that the label reads as zero.
        double t = mn + i * step;
        if (std::fabs(t) < 1e-15 * std::fabs(step))
            t = 0;
        // A log axis cannot show zero: data from 3 up with a first tick at 0 get that tick at 3
        // instead.
        if (i == 0 && a.log && t <= 0)
            t = *a.lo;
        v.push_back(t);
    }
    if (a.tickon)
        a.ticks = v;
    if (a.lineon)
        a.lines = v;
    if (a.labelon)
        a.labels = v;
    return true;
}

void widen_to(axisopts& a)
{
    // Missing values lie at or above DS_MISSING and would drag the upper end there. Writing
    // through lo and hi changes the range of the series itself.
    auto take = [&](double v) {
        if (is_missing(v))
            return;
        if (v < *a.lo)
            *a.lo = v;
        if (v > *a.hi)
            *a.hi = v;
    };
    for (int i = 0; i < a.nscale; ++i)
        take(a.scale[i]);
    for (double v : a.ticks)
        take(v);
    for (double v : a.lines)
        take(v);
    for (double v : a.labels)
        take(v);
}

// Sets the ranges and completes the axis lists for observations first..last. It runs once for the
// whole graph, or once per panel with Rescale, so it begins by rebuilding what an earlier call
// left. Data range, typed values, automatic values, default labels, log test and reversal must
// follow in this order, as each step uses the range the one before it produced. Returns 411 when a
// log scale reaches zero or below.
int scales(twoway& o, int first, int last)
{
    double xl = DS_MISSING, xh = -DS_MISSING;
    std::vector<double> yl(o.ny, DS_MISSING), yh(o.ny, -DS_MISSING);
    for (int i = first; i <= last; ++i) {
        if (!gr7_iftrue(i))
            continue;
        const double x = ds_getnum(o.xvar, i);
        if (is_missing(x))
            continue;
        bool any = false;
        for (int k = 0; k < o.ny; ++k) {
            const double y = ds_getnum(o.yvars[k], i);
            if (is_missing(y))
                continue;
            any = true;
            if (y < yl[k])
                yl[k] = y;
            if (y > yh[k])
                yh[k] = y;
        }
        // An observation counts for x only when at least one of its y values is present, as
        // nothing would be drawn for it otherwise.
        if (!any)
            continue;
        if (x < xl)
            xl = x;
        if (x > xh)
            xh = x;
    }
    // Still the wrong way round means that no observation was usable, and -1 to 1 stands in.
    if (xl > xh)
        xl = xh = 0, xl = -1, xh = 1;
    gr7_widen(xl, xh);
    o.xmin = xl;
    o.xmax = xh;
    // One shared scale: the lowest minimum and highest maximum go to each series. A series without
    // values still holds its starting marks and does not affect them.
    if (o.nscales == 1) {
        double lo = DS_MISSING, hi = -DS_MISSING;
        for (int k = 0; k < o.ny; ++k) {
            if (yl[k] < lo)
                lo = yl[k];
            if (yh[k] > hi)
                hi = yh[k];
        }
        for (int k = 0; k < o.ny; ++k)
            yl[k] = lo, yh[k] = hi;
    }
    for (int k = 0; k < o.ny; ++k) {
        if (yl[k] > yh[k])
            yl[k] = -1, yh[k] = 1;
        gr7_widen(yl[k], yh[k]);
        o.ymin[k] = yl[k];
        o.ymax[k] = yh[k];
    }
    o.axis[1].lo = &o.ymin[0], o.axis[1].hi = &o.ymax[0];
    o.axis[0].lo = o.axis[2].lo = &o.xmin;
    o.axis[0].hi = o.axis[2].hi = &o.xmax;
    // The right axis follows the second y variable when there are two scales, else the first,
    // which then carries the common range.
    const int r = (o.nscales == 2 && o.ny >= 2) ? 1 : 0;
    o.axis[3].lo = &o.ymin[r], o.axis[3].hi = &o.ymax[r];
    // Lists under a switch and default lists hold values from an earlier range. Left in place,
    // labels at 0 and 100 from one panel would stretch the next panel's range to 0 to 100. Numbers
    // typed by the user stay.
    for (axisopts& a : o.axis) {
        if (a.tickon)
            a.ticks.clear();
        if (a.lineon)
            a.lines.clear();
        if (a.labelon)
            a.labels.clear();
        if (a.deflabels)
            a.labels.clear();
        if (a.defticks)
            a.ticks.clear();
        a.deflabels = a.defticks = false;
    }
    auto widen_all = [&]() {
        for (axisopts& a : o.axis)
            widen_to(a);
        // The y axis points at series 0 only, so its widened range is copied to the others to keep
        // them on one scale.
        if (o.nscales == 1)
            for (int k = 1; k < o.ny; ++k)
                o.ymin[k] = o.ymin[0], o.ymax[k] = o.ymax[0];
    };
    // The first widening takes in the typed scales and lists, so automatic ticks are chosen for
    // the final extent. The second makes room for ticks beyond it: 0 to 97 with a last tick at 100
    // becomes 0 to 100.
    widen_all();
    bool filled = false;
    for (axisopts& a : o.axis)
        filled |= autoticks(a);
    if (filled)
        widen_all();
    // Axes without labels get the two ends of the finished range: x, then y, then r if it has a
    // scale of its own. The top axis gets none. With junk, 0 to 100 adds ticks at 50, 25 and 75.
    const int order[3] = {2, 1, 3};
    for (int ai : order) {
        if (ai == 3 && o.nscales != 2)
            continue;
        axisopts& a = o.axis[ai];
        if (!a.labels.empty())
            continue;
        a.labels = {*a.lo, *a.hi};
        a.deflabels = true;
        if (a.ticks.empty() && o.junk) {
            const double m = (*a.lo + *a.hi) / 2;
            a.ticks = {m, (*a.lo + m) / 2, (*a.hi + m) / 2};
            a.defticks = true;
        }
    }
    // The minimum is still the smaller end here, so testing it alone shows whether a log would be
    // taken of zero or less. After the swaps below it could be the maximum.
    bool bad = o.axis[2].log && o.xmin <= 0;
    if (o.axis[1].log) {
        if (o.nscales == 1)
            bad |= o.ymin[0] <= 0;
        else if (o.nscales == 2)
            bad |= o.ymin[0] <= 0;
        else
            for (int k = 0; k < o.ny; ++k)
                bad |= o.ymin[k] <= 0;
    }
    if (o.axis[3].log && o.nscales == 2 && o.ny >= 2)
        bad |= o.ymin[1] <= 0;
    if (bad)
        return err_msg(411);
    // Reversal just swaps the ends, and the maps built from them then run backward: 10 to 20
    // becomes 20 to 10. The axes see it through their pointers. It comes last because the widening
    // and the tick search expect the lower end first.
    if (o.axis[2].reverse)
        std::swap(o.xmin, o.xmax);
    if (o.axis[1].reverse)
        for (int k = 0; k < o.ny; ++k)
            if (o.nscales != 2 || k != 1)
                std::swap(o.ymin[k], o.ymax[k]);
    if (o.axis[3].reverse && o.nscales == 2 && o.ny >= 2)
        std::swap(o.ymin[1], o.ymax[1]);
    return 0;
}

// ---- Layout, frame, axes, keys -------------------------------------------------------------

bool counts(const twoway& o, int k)
{
    // Whether a series has something a key can show: a symbol, a text symbol or a line. Connection
    // types 0, 5 and 6 are not counted as a line.
    return o.sym[k].code != 255 || o.sym[k].text || (o.con[k].type != 0 && o.con[k].type != 5 && o.con[k].type != 6);
}

// Decides which margin strips of the page are used before gr7_layout places them. used[side][slot]
// takes the sides top, left, bottom, right; slots 0 and 1 hold titles or keys, 2 the axis labels,
// 3 a marginal box plot and 4 the ticks. Empty titles that have a natural name are filled in as
// well.
void layout_whole(twoway& o, gr7_margins& m, int nvars)
{
    gr7_layoutreset(m);
    m.labelwidth = o.gap;
    if (o.titles.text[5].empty())
        o.titles.text[5] = gr7_varname(nvars - 1, 32);
    int visible = 0, named = -1;
    bool allnone = true;
    for (int k = 0; k < o.ny; ++k)
        if (o.sym[k].code != 255 || o.sym[k].text) {
            ++visible;
            allnone = false;
            named = k;
        }
    // The left title names a y variable only when that is unambiguous: the single visible series
    // of one scale, or the first variable when there are two scales.
    int name = -1;
    if (!allnone) {
        if (o.nscales == 1 && visible == 1)
            name = named;
        else if (o.nscales == 2)
            name = 0;
    }
    if (name >= 0 && o.titles.text[2].empty())
        o.titles.text[2] = gr7_varname(name, 32);
    if (o.nscales == 2 && o.ny >= 2 && o.titles.text[6].empty())
        o.titles.text[6] = gr7_varname(1, 32);
    int series = 0;
    for (int k = 0; k < o.ny; ++k)
        series += counts(o, k);
    // Keys are left out when a lone visible series is already named by the left title, or when
    // nothing would show. Two keys fit a strip, so a third y variable takes the second one.
    const bool nokeys = series < 2 && (visible == 0 || (o.nscales == 1 && visible == 1));
    if (!nokeys) {
        m.used[0][0] = 1;
        if (o.ny > 2)
            m.used[0][1] = 1;
    }
    // Title i belongs to side i / 2 and slot i % 2: title 5, the x title, goes to the bottom, slot
    // 1.
    for (int i = 0; i < 8; ++i)
        if (!o.titles.text[i].empty())
            m.used[i / 2][i % 2] = 1;
    m.used[2][1] = 1;
    if (o.keys[0].given || o.keys[1].given)
        m.used[0][0] = 1;
    if (o.keys[2].given || o.keys[3].given)
        m.used[0][0] = m.used[0][1] = 1;
    // With panels the axes and ticks belong to each panel, so the page keeps only titles, keys and
    // the strip for the "Graphs by" line.
    if (o.byvar) {
        m.used[2][0] = 1;
        return;
    }
    if (o.box)
        m.used[0][3] = m.used[3][3] = 1;
    for (int s = 0; s < 4; ++s)
        m.used[s][4] = 1;
    static const int axis_of_side[4] = {0, 1, 2, 3};
    for (int s = 0; s < 4; ++s)
        if (o.axis[axis_of_side[s]].present)
            m.used[s][2] = 1;
}

// The margins inside one panel. Slot 1 at the top takes the heading, with the height from bsize.
// Label strips are set aside even in a panel that will not draw its labels, so the room left for
// data does not depend on the panel's place.
void layout_panel(twoway& o, gr7_margins& m)
{
    gr7_layoutreset(m);
    m.labelwidth = o.gap;
    m.used[0][1] = 1;
    m.size[0][1] = o.bsize;
    if (o.box)
        m.used[0][3] = m.used[3][3] = 1;
    for (int s = 0; s < 4; ++s)
        m.used[s][4] = 1;
    m.used[1][2] = m.used[2][2] = m.used[3][2] = 1;
    if (o.axis[0].present)
        m.used[0][2] = 1;
    if (o.Rescale)
        m.used[0][0] = 1;
}

std::string label_text(const twoway& o, int axis, double v)
{
    // Top and bottom use the format and value labels of x, left and right those of the first y
    // variable, even on a second scale. If the label table is not found, the number is formatted
    // plainly.
    const bool xlike = axis == 0 || axis == 2;
    const lbl_table* t = nullptr;
    const std::string& tab = xlike ? o.xtable : o.ytable;
    if (!tab.empty())
        t = lbl_find(tab.c_str());
    std::string s;
    if (t)
        nfmt_formatlblto(xlike ? o.xfmt : o.yfmt, v, t, s);
    else
        nfmt_formatto(xlike ? o.xfmt : o.yfmt, v, s);
    return s;
}

// Draws one axis with its labels, ticks and lines. mirror is the opposite side that repeats the
// ticks, or -1. kind comes from frame(): 1 is a single graph and 4 a panel with its own scale,
// both labelled; 5 is a panel on a common scale, labelled only where edges allows it.
void draw_axis(twoway& o, const gr7_margins& m, int axis, int mirror, int kind)
{
    axisopts& a = o.axis[axis];
    if (a.labels.empty() && a.ticks.empty() && a.lines.empty())
        return;
    if (!a.lo)
        return;
    double lo = *a.lo, hi = *a.hi;
    // The map is built from the logs of the ends, so pos below must take the log too: on 1 to 100,
    // the value 10 lands halfway.
    if (a.log) {
        lo = std::log(lo);
        hi = std::log(hi);
    }
    const bool vertical = axis == 1 || axis == 3;
    double map[2];
    if (vertical)
        gr7_scalemap(lo, hi, m.data.bottom, m.data.top, map);
    else
        gr7_scalemap(lo, hi, m.data.left, m.data.right, map);
    if (!std::isfinite(map[0]) || !std::isfinite(map[1]))
        return;
    static const int side_of_axis[4] = {0, 1, 2, 3};
    const int side = side_of_axis[axis];
    const bool labels = kind == 1 || kind == 4 || (kind == 5 && o.edges[side]);
    // With oneway the top and right tick strips are handed to the series for its rug, so these
    // axes put no ticks there.
    const bool notick = o.oneway && (axis == 0 || axis == 3);
    const gr7_boxrec* tick = m.used[side][4] && !notick ? &m.slot[side][4] : nullptr;
    const gr7_boxrec* mtick = mirror >= 0 && m.used[mirror][4] ? &m.slot[mirror][4] : nullptr;
    const int tside = vertical ? (axis == 1 ? -1 : 1) : 0;
    auto pos = [&](double v) {
        if (a.log)
            v = std::log(v);
        // A value that cannot be placed, such as the log of a negative number, becomes -1 rather
        // than reaching the cast.
        const double p = v * map[0] + map[1];
        return std::isfinite(p) && std::fabs(p) < 1e9 ? static_cast<int>(p) : -1;
    };
    const int align = axis == 1 ? 1 : axis == 3 ? -1 : 0;
    gr7k::draw_marks({m, side, labels, tick, mtick, tside, vertical, align}, a.labels, a.ticks, a.lines, pos,
                     [&](double v) { return label_text(o, axis, v); });
}

void draw_keys(const twoway& o, const gr7_margins& m)
{
    // Keys 1 and 2 share the first top strip, left and right, and keys 3 and 4 the second. Each
    // half begins with a sample 2900 wide, the symbol at its middle, 1450, and the text after it.
    for (int k = 0; k < 4; ++k) {
        const keyrec& key = o.keys[k];
        if (!key.given)
            continue;
        const gr7_boxrec& slot = m.slot[0][k / 2];
        gr7_boxrec half = slot;
        const int mid = slot.left / 2 + slot.right / 2;
        if (k % 2 == 0)
            half.right = mid;
        else
            half.left = mid;
        const int stripright = half.left + 2900;
        const int row = half.top / 2 + half.bottom / 2;
        grec_gphpen(key.pen);
        if (key.symbol != 255)
            grec_gphmark(row, half.left + 1450, key.symbol);
        if (key.pattern != "X") {
            gdi_dashctx c;
            gdi_dashinit(&c, key.pattern.c_str());
            gdi_dashto(&c, row, half.left);
            gdi_dashto(&c, row, stripright);
            gdi_nop(&c);
        }
        grec_gphpen(1);
        gr7_boxrec rest = half;
        rest.left = stripright;
        gr7_boxtext(rest, (" " + key.text).c_str(), -1);
    }
}

void autokeys(twoway& o)
{
    int n = 0;
    // n moves on only for a series that gets a key, so skipped ones leave no gap and the first
    // four that qualify are shown. Pen 0, series with nothing to show and names starting with two
    // underscores are passed over.
    for (int k = 0; k < o.ny && n < 4; ++k) {
        if (o.pen[k] == 0 || !counts(o, k))
            continue;
        const std::string name = gr7_varname(k, 31);
        if (name.rfind("__", 0) == 0)
            continue;
        keyrec& key = o.keys[n++];
        key.given = true;
        key.pen = o.pen[k];
        key.symbol = o.sym[k].text ? 255 : o.sym[k].code;
        const int t = o.con[k].type;
        key.pattern = (t == 0 || t == 5 || t == 6) ? "X" : o.con[k].pattern;
        key.text = name;
    }
}

// Called for the whole page first and then once for each panel. With several panels the page call
// stops after titles and keys, and the panel calls draw the axes; with a single graph the page
// call does both.
void frame(twoway& o, const gr7_margins& m, bool whole, int npanels)
{
    int kind;
    if (whole) {
        kind = npanels == 1 ? 1 : o.Rescale ? 2 : 3;
        if (o.byvar && o.titles.text[4].empty())
            o.titles.text[4] = "Graphs by " + gr7_varlabel(o.byvar, 50);
        gr7_drawtitles(o.titles, m);
        // Automatic keys share the top strips with the two top titles, so they are made only when
        // both are empty and no key was given. They must exist before draw_keys runs.
        if (o.titles.text[0].empty() && o.titles.text[1].empty() && !o.anykey)
            autokeys(o);
        if (m.used[0][0])
            draw_keys(o, m);
    } else {
        kind = o.Rescale ? 4 : 5;
    }
    if (npanels == 1)
        o.edges[0] = o.edges[1] = o.edges[2] = o.edges[3] = 1;
    if (kind == 2 || kind == 3)
        return;
    // A full frame repeats the bottom ticks at the top and the left ticks at the right, unless
    // that side has an axis of its own or oneway uses the strips.
    const bool mirror_ok = o.frame == 2 && !o.oneway;
    draw_axis(o, m, 2, mirror_ok && !o.axis[0].present ? 0 : -1, kind);
    draw_axis(o, m, 0, -1, kind);
    if (o.nscales <= 2) {
        draw_axis(o, m, 1, mirror_ok && !o.axis[3].present ? 3 : -1, kind);
        draw_axis(o, m, 3, -1, kind);
    }
}

void drawframe(const twoway& o, const gr7_boxrec& p)
{
    grec_gphpen(1);
    if (o.frame == 2) {
        grec_gphline(p.top, p.left, p.top, p.right);
        grec_gphline(p.top, p.right, p.bottom, p.right);
    }
    if (o.frame >= 1) {
        grec_gphline(p.bottom, p.left, p.bottom, p.right);
        grec_gphline(p.top, p.left, p.bottom, p.left);
    }
}

// Closes the page however the style ends.
struct page_guard {
    bool wasopen = false;
    bool opened = false;
    void open(double x, double y)
    {
        grec_gphopen(wasopen, x, y, 0);
        opened = true;
    }
    void close()
    {
        // Clearing opened makes a second call harmless, so the style can close the page itself and
        // the destructor then does nothing.
        if (opened)
            grec_gphclose(wasopen);
        opened = false;
    }
    ~page_guard() { close(); }
};

}  // namespace

// Runs the whole style: options, by-groups, ranges, page layout, then each panel with its series,
// and last the stored results. Without a per-panel scale, range errors return before the page is
// opened; later errors close it through page_guard.
int gr7_style_twoway()
{
    gr7k::graphbox g;
    if (int rc = gr7k::style_start(2, MAXY + 1, g))
        return rc;
    const int nvars = prs_cmd.vl_count;
    twoway o;
    o.ny = nvars - 1;
    for (int k = 0; k < o.ny; ++k)
        o.yvars[k] = prs_vl_var(k);
    o.xvar = prs_vl_var(nvars - 1);
    if (int rc = parse_options(o, nvars))
        return rc;
    if (int rc = prs_opt_check())
        return rc;
    nfmt_fitwidth("%8.0g", ds_vartab.fmt[o.xvar - 1], o.xfmt);
    nfmt_fitwidth("%8.0g", ds_vartab.fmt[o.yvars[0] - 1], o.yfmt);
    o.xtable = ds_vartab.lbl[o.xvar - 1];
    o.ytable = ds_vartab.lbl[o.yvars[0] - 1];

    int first = prs_cmd.in_first, last = prs_cmd.in_last;
    std::vector<int> starts(MAXPANELS + 1), ends(MAXPANELS + 1);
    int ng = gr7_bygroups(o.byvar, first, last, starts.data(), ends.data(), MAXPANELS);
    if (ng < 0)
        return -ng;
    // Zero groups means the observations are treated as one graph over the whole range.
    if (ng == 0) {
        ng = 1;
        starts[0] = first;
        ends[0] = last;
    }
    // A single group needs no panels. Dropping byvar here, before the layout, makes layout_whole
    // give the page its own axes and ticks.
    if (ng == 1) {
        o.byvar = 0;
        o.totals = false;
    }
    if (o.totals && ng > 1) {
        if (ng > MAXPANELS - 1)
            return err_msg(134);
        // The totals panel goes last and covers the full range; the arrays have MAXPANELS + 1
        // places and ng is at most MAXPANELS - 1 here.
        starts[ng] = first;
        ends[ng] = last;
        ++ng;
    }
    const bool several = ng > 1;
    if (!(several && o.Rescale))
        if (int rc = scales(o, first, last))
            return rc;
    gr7_series s;
    // The weight range is found once over all observations and copied into each series below, so
    // weights are measured alike in every panel.
    s.wmin = DS_MISSING;
    if (int rc = gr7_weightrange(s, first, last))
        return rc;
    const double wmin = s.wmin, wmax = s.wmax;

    g.settle();
    page_guard page;
    page.open(gr7_cmd.xsize, gr7_cmd.ysize);
    grec_gphpen(1);
    gr7_margins whole;
    layout_whole(o, whole, nvars);
    gr7_layout(g.box, whole);
    const gr7_boxrec area = whole.data;
    frame(o, whole, true, ng);

    gr7_boxrec lastdata = whole.data;
    for (int g = 0; g < ng; ++g) {
        // Starts as the page's own margins, which a single graph keeps; with several panels the
        // layout below replaces them.
        gr7_margins pm = whole;
        const bool istotal = o.totals && g == ng - 1;
        // With accumulate a panel starts at the first group and ends with its own: groups at 1-10
        // and 11-25 give panels over 1-10 and 1-25. The totals panel already spans everything.
        int pf = (o.accumulate && !istotal) ? starts[0] : starts[g];
        int pl = ends[g];
        if (several) {
            gr7_boxrec cell;
            gr7_panelbox(g + 1, ng, o.totals, area, cell, o.edges);
            layout_panel(o, pm);
            gr7_layout(cell, pm);
            grec_gphpen(1);
            const std::string head = istotal ? "Total" : gr7_bytext(o.byvar, starts[g], o.bytable.c_str());
            gr7_boxtext(pm.slot[0][1], head.c_str(), -1);
            // The panel's own scale has to be ready before frame() draws axes from it.
            if (o.Rescale)
                if (int rc = scales(o, pf, pl))
                    return rc;
            frame(o, pm, false, ng);
        }
        gr7_boxrec data = pm.data;
        gr7_boxtextscale(data, o.psize);
        lastdata = data;
        drawframe(o, pm.plot);
        int order = 0;
        // gr7_order returns how many observations it ordered, or minus a return code. The series
        // then runs over that many places from pf: 8 from 11 on end at 18.
        if (o.sort) {
            const int n = gr7_order(o.xvar, gr7_cmd.scratch1, pf, pl, o.rbox ? o.yvars[0] : 0);
            if (n < 0)
                return -n;
            order = gr7_cmd.scratch1;
            pl = pf + n - 1;
        }
        for (int k = 0; k < o.ny; ++k) {
            s = gr7_series{};
            s.wmin = wmin;
            s.wmax = wmax;
            s.yvar = o.yvars[k];
            // The next y variable, for connections that join two series; the last series has none
            // and gets 0.
            s.partner = k + 1 < o.ny ? o.yvars[k + 1] : 0;
            s.xvar = o.xvar;
            s.first = pf;
            s.last = pl;
            s.ymin = o.ymin[k];
            s.ymax = o.ymax[k];
            s.xmin = o.xmin;
            s.xmax = o.xmax;
            s.connect = o.con[k];
            s.symbol = o.sym[k];
            // With two scales the series after the first follow the right axis's log setting.
            s.ylog = (o.nscales == 2 && k >= 1) ? o.axis[3].log : o.axis[1].log;
            s.xlog = o.axis[2].log;
            s.order = order;
            s.rug = o.oneway;
            s.rugtop[0] = pm.slot[0][4].top;
            s.rugtop[1] = pm.slot[0][4].bottom;
            s.rugright[0] = pm.slot[3][4].left;
            s.rugright[1] = pm.slot[3][4].right;
            s.jitter = o.jitter;
            s.density = o.density;
            s.bands = o.bands;
            s.pen = o.pen[k];
            s.trim = o.trim;
            s.psize = o.psizepct;
            s.box = data;
            if (int rc = gr7_drawseries(s))
                return rc;
            if (o.rbox) {
                grec_gphpen(2);
                double xn[5], yn[5];
                if (int rc = gr7_box2d(s, xn, yn))
                    return rc;
            }
            if (o.box) {
                grec_gphpen(2);
                double n[5] = {DS_MISSING};
                // A copy takes the strip as its box, the top one first and then the right one, so
                // s keeps the data box.
                gr7_series t = s;
                t.box = pm.slot[0][3];
                if (int rc = gr7_axisbox(t, true, n))
                    return rc;
                double n2[5] = {DS_MISSING};
                t = s;
                t.box = pm.slot[3][3];
                if (int rc = gr7_axisbox(t, false, n2))
                    return rc;
            }
        }
    }
    page.close();
    gr7_results(g.box, &lastdata);
    // s still holds the last series of the last panel, so the stored values describe that one; the
    // page is closed before they are saved.
    const double vals[8] = {s.ymin, s.ymax, s.xmin, s.xmax, s.rowslope, s.rowint, s.colslope, s.colint};
    static const char* names[8] = {"ymin", "ymax", "xmin", "xmax", "ay", "by", "ax", "bx"};
    for (int i = 0; i < 8; ++i)
        gr7_resultvalue(i + 1, names[i], vals[i]);
    return 0;
}
