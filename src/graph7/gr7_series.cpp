// One series of an old twoway graph: the markers at its observations (plain,
// sized by weights, jittered, or texts), then its connection (lines, steps,
// lines restarting where x falls back, bars to the next series, median bands
// or the natural spline through them), the rug, and the quartile box of y
// against x.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/render/gdi.h"
#include "zanto/graph7/graph7.h"
#include "zanto/render/grwin.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/data/sort.h"

namespace {

bool is_missing(double v) { return v >= DS_MISSING; }

// A coordinate from a mapped value, held well inside the integers.
int coord(double v)
{
    // Written as a negated comparison so that NaN lands here too and does not reach the cast.
    if (!(v > -1e9))
        return -1000000000;
    if (v > 1e9)
        return 1000000000;
    return static_cast<int>(v);
}

// A patterned polyline in old-graph rows and columns.
struct dashline {
    // The context carries the pen position and the place in the pattern from one call to the next,
    // so one object is one connected line. Starting a separate line takes a new object.
    gdi_dashctx ctx;
    explicit dashline(const char* pattern) { gdi_dashinit(&ctx, pattern); }
    void to(int row, int col) { gdi_dashto(&ctx, row, col); }
    ~dashline() { gdi_nop(&ctx); }
};

std::string trimmed(std::string s)
{
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

// ---- connect() ----------------------------------------------------------------------------

const char* gr7_patternparse(const char* text, gr7_connectent& entry)
{
    // text must point at the opening bracket. Returns the position after the closing one, or
    // nullptr for a foreign character, more than seven pattern characters or a missing close. The
    // entry is written on success alone, so a failed parse leaves its old pattern.
    const char open = *text;
    const char close = open == '[' ? ']' : ')';
    const char* p = text + 1;
    int n = 0;
    char pat[8] = {};
    for (; *p && *p != close; ++p) {
        // Stopping at seven keeps the last of the eight bytes zero, so the pattern stays a
        // terminated string.
        if (!std::strchr("#-._l", *p) || n >= 7)
            return nullptr;
        pat[n++] = *p;
    }
    if (*p != close)
        return nullptr;
    std::memcpy(entry.pattern, pat, sizeof pat);
    return p + 1;
}

// Hands out one letter per series, skipping blanks. Series beyond the last letter keep the default
// entry, and more letters than series is error 198. usesbands is set but not cleared here, so the
// caller must start it at false.
int gr7_connectparse(const char* text, int n, int nvars, gr7_connectent* e, bool& usesbands)
{
    for (int i = 0; i < n; ++i)
        e[i] = gr7_connectent{};
    int k = 0;
    const char* p = text;
    while (*p) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        if (k >= n)
            return err_msg(198);
        const char c = *p++;
        int take = 1;
        switch (c) {
        case '.': e[k].type = 0; break;
        case 'l': e[k].type = 1; break;
        case 'L': e[k].type = 7; break;
        case 'J': e[k].type = 4; break;
        case 'm':
            e[k].type = 2;
            usesbands = true;
            break;
        case 's':
            e[k].type = 3;
            usesbands = true;
            break;
        case 'I':
        case '|':
            // A bar joins two neighbouring series, so the letter must be doubled and a following
            // series must exist. "IIl" gives the first series type 6, the second 0 and the third
            // 1.
            if (*p != c || k >= nvars - 1 || k + 1 >= n)
                return err_msg(198);
            ++p;
            e[k].type = c == 'I' ? 6 : 5;
            e[k + 1].type = 0;
            take = 2;
            break;
        default: return err_msg(198);
        }
        // A dot draws no line and takes no pattern: in ".[-]" the bracket is read as the next
        // letter and fails with 198.
        if (c != '.' && (*p == '[' || *p == '(')) {
            const char* after = gr7_patternparse(p, e[k]);
            if (!after)
                return err_msg(198);
            // Both series of a pair carry the pattern, although the first one draws the bars.
            if (take == 2)
                std::memcpy(e[k + 1].pattern, e[k].pattern, sizeof e[k].pattern);
            p = after;
        }
        k += take;
    }
    return 0;
}

int gr7_connectopt(int minabbrev, int n, int nvars, gr7_connectent* e, bool& usesbands)
{
    char buf[200];
    prs_opt_string("connect", minabbrev, buf, sizeof buf);
    if (prs_cmd.opts.last_found == 0) {
        for (int i = 0; i < n; ++i)
            e[i] = gr7_connectent{};
        return 0;
    }
    return gr7_connectparse(buf, n, nvars, e, usesbands);
}

// ---- Points ---------------------------------------------------------------------------------

int gr7_weightrange(gr7_series& s, int first, int last)
{
    // Finds the smallest and largest positive weight for gr7_drawseries to scale by. If no
    // observation qualifies, wmin stays missing, and gr7_drawseries takes that as nothing to draw.
    // Without weights the fields are left as they were.
    if (!gr7_weighted())
        return 0;
    s.wmin = DS_MISSING;
    s.wmax = -DS_MISSING;
    for (int i = first; i <= last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (!gr7_iftrue(i))
            continue;
        const double w = gr7_weight(i);
        if (w <= 0)
            continue;
        if (w < s.wmin)
            s.wmin = w;
        if (w > s.wmax)
            s.wmax = w;
    }
    return 0;
}

// Decides whether an observation is plotted, for the markers and the median bands alike. On a log
// axis x and y come back already logged, so they fit the mapped scale, and values of zero or less
// are refused. Use p on true alone: a weight that is not positive returns false after p was
// filled.
bool gr7_plotpoint(const gr7_series& s, int obs, gr7_point& p)
{
    if (!gr7_iftrue(obs))
        return false;
    double x = ds_getnum(s.xvar, obs), y = ds_getnum(s.yvar, obs);
    if (is_missing(x) || is_missing(y))
        return false;
    if (s.xlog) {
        if (!(x > 0))
            return false;
        x = std::log(x);
    }
    if (s.ylog) {
        if (!(y > 0))
            return false;
        y = std::log(y);
    }
    p.x = x;
    p.y = y;
    p.w = gr7_weight(obs);
    return p.w > 0;
}

std::string gr7_marklabel(const gr7_series& s, int obs)
{
    // Code 0 stands for the observation number; another code is the number of the variable that
    // supplies the text.
    const int var = s.symbol.code;
    if (var == 0)
        return std::to_string(obs);
    std::string text;
    bool cut = false;
    if (ds_isstrtype(var_type(var))) {
        char buf[2100];
        text = ds_getstr(var, obs, buf);
        cut = true;
    } else {
        const lbl_table* t = s.symbol.table.empty() ? nullptr : lbl_find(s.symbol.table.c_str());
        if (t) {
            nfmt_formatlblto(ds_vartab.fmt[var - 1], ds_getnum(var, obs), t, text);
            cut = true;
        } else {
            nfmt_formatto(ds_vartab.fmt[var - 1], ds_getnum(var, obs), text);
        }
    }
    text = trimmed(text);
    // Strings and value labels are shortened to trim characters, but a plain number is left whole,
    // since losing digits would turn it into another number. Blanks go first so that they do not
    // use up the room.
    if (cut && static_cast<int>(text.size()) > s.trim)
        text.resize(static_cast<std::size_t>(s.trim));
    return text;
}

// ---- Drawing a series -----------------------------------------------------------------------------

namespace {

// Keeps what the connection and the rug need after the markers, without a second pass over the
// data. x is the value after any log, and obs lets the bars fetch the partner's value.
struct plotted {
    int obs;
    int row, col;
    double x;
};

// Relies on the row map that gr7_drawseries stored in s. Types it does not name, such as 0, draw
// nothing.
void draw_connection(gr7_series& s, const std::vector<plotted>& pts, int cap)
{
    const int type = s.connect.type;
    if (type == 1 || type == 7) {
        auto line = std::make_unique<dashline>(s.connect.pattern);
        double prevx = 0;
        bool first = true;
        for (const plotted& p : pts) {
            // A fresh line breaks the connection where x falls back: x values 1 2 3 1 2 give two
            // lines, split between 3 and 1. Equal x values stay joined.
            if (type == 7 && !first && p.x < prevx)
                line = std::make_unique<dashline>(s.connect.pattern);
            line->to(p.row, p.col);
            prevx = p.x;
            first = false;
        }
    } else if (type == 4) {
        dashline line(s.connect.pattern);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            // Goes across at the old height first and then up or down, so y holds its value until
            // the next x.
            if (i > 0)
                line.to(pts[i - 1].row, pts[i].col);
            line.to(pts[i].row, pts[i].col);
        }
    } else if (type == 5 || type == 6) {
        for (const plotted& p : pts) {
            // A partner value that is missing, or not positive on a log axis, drops this one bar.
            // The partner must pass through the same log as y before the row map applies.
            double v = s.partner ? ds_getnum(s.partner, p.obs) : DS_MISSING;
            if (is_missing(v))
                continue;
            if (s.ylog) {
                if (!(v > 0))
                    continue;
                v = std::log(v);
            }
            const int prow = coord(v * s.rowslope + s.rowint);
            {
                dashline seg(s.connect.pattern);
                seg.to(p.row, p.col);
                seg.to(prow, p.col);
            }
            if (type == 6) {
                grec_gphline(p.row, p.col - cap, p.row, p.col + cap);
                grec_gphline(prow, p.col - cap, prow, p.col + cap);
            }
        }
    }
}

}  // namespace

// Sets up the scales, draws the markers while collecting the plotted points, then draws the
// connection and the rug over them. The row and column maps are left in s, where the connection,
// the bands and gr7_box2d read them. A nonzero return may come after part of the series is on the
// page.
int gr7_drawseries(gr7_series& s)
{
    grec_gphpen(s.pen);
    if (s.symbol.text)
        grec_gphfont(s.box.charh, s.box.charw);
    const int W = s.box.right - s.box.left;
    // The jitter radius is a percentage of the box width: 5 in a box 8000 wide gives 400. A series
    // joined by plain lines gets none, so its markers stay on the line.
    const int a = (s.jitter != 0 && s.connect.type != 1) ? gr7_muldiv(W, s.jitter, 100) : 0;
    const bool weighted = gr7_weighted();
    double D = 1;
    if (weighted) {
        if (is_missing(s.wmin))
            return 0;
        if (a > 0) {
            // With jitter a weight becomes a number of copies, w / D. Jitter 2 gives E = 41: if
            // the largest weight is at least 82 times the smallest, D makes it about 41 copies;
            // otherwise the smallest weight is one copy and the largest stays below 82.
            const double E = 10.0 * s.jitter * s.jitter + 1;
            D = (s.wmax / s.wmin >= 2 * E) ? s.wmax / E : s.wmin;
        } else {
            // Sizes follow the square root of the weight. The smallest is aimed at W/120, but if
            // the largest would then pass W/20, D is set from the largest. For W = 12000 and
            // weights 1 and 100, sizes 100 and 1000 become 60 and 600.
            D = std::sqrt(s.wmin) * 120 / W;
            if (std::sqrt(s.wmax) / D > W / 20.0)
                D = std::sqrt(s.wmax) * 20 / W;
        }
    }
    double ylo = s.ymin, yhi = s.ymax, xlo = s.xmin, xhi = s.xmax;
    // The axis limits need the same log as the points from gr7_plotpoint, or the two would not
    // share a scale.
    if (s.ylog) {
        ylo = std::log(ylo);
        yhi = std::log(yhi);
    }
    if (s.xlog) {
        xlo = std::log(xlo);
        xhi = std::log(xhi);
    }
    double rmap[2], cmap[2];
    gr7_scalemap(ylo, yhi, s.box.bottom, s.box.top, rmap);
    gr7_scalemap(xlo, xhi, s.box.left, s.box.right, cmap);
    s.rowslope = rmap[0];
    s.rowint = rmap[1];
    s.colslope = cmap[0];
    s.colint = cmap[1];
    const int cap = s.connect.type == 6 ? gr7_muldiv(gr7_muldiv(W, 1, 100), s.psize, 100) : 0;
    gr7_bandlist bands;
    // The medians are worked out before the first marker, so a break during them leaves this
    // series undrawn.
    if (s.connect.type == 2 || s.connect.type == 3)
        if (int rc = gr7_medbands(s, bands))
            return rc;

    std::vector<plotted> pts;
    for (int i = s.first; i <= s.last; ++i) {
        if (int rc = brk_poll())
            return rc;
        const int obs = s.order ? ds_getlong(s.order, i) : i;
        gr7_point pt;
        if (!gr7_plotpoint(s, obs, pt))
            continue;
        const int row = coord(pt.y * s.rowslope + s.rowint);
        const int col = coord(pt.x * s.colslope + s.colint);
        // Stored before the test for invisible markers, so a series without symbols still gets its
        // connection and rug.
        pts.push_back({obs, row, col, pt.x});
        const int code = s.symbol.code;
        if (!s.symbol.text && (code == -1 || code == 255))
            continue;
        if (a > 0) {
            int copies = 1;
            if (weighted) {
                // A weight below D still shows once, and the upper limit bounds the loop and the
                // cast.
                const double c = std::trunc(pt.w / D);
                copies = c < 1 ? 1 : c > 1e6 ? 1000000 : static_cast<int>(c);
            }
            const std::string label = s.symbol.text ? gr7_marklabel(s, obs) : "";
            for (int k = 0; k < copies; ++k) {
                // Picks the column shift first and then limits the row shift to the circle of
                // radius a: with a = 400 and u = 240, v stays within 320. The products are formed
                // as doubles because a * a could overflow an int.
                const int u = gr7_randint(-a, a);
                const int sr = static_cast<int>(std::sqrt(double(a) * a - double(u) * u));
                const int v = gr7_randint(-sr, sr);
                int r = row + v, c = col + u;
                // A shifted marker that leaves the box is moved back to its edge.
                r = r < s.box.top ? s.box.top : r > s.box.bottom ? s.box.bottom : r;
                c = c < s.box.left ? s.box.left : c > s.box.right ? s.box.right : c;
                if (s.symbol.text)
                    grec_gphtext(label.c_str(), r, c, 0, 0);
                else
                    grec_gphmark(r, c, code);
            }
        } else if (weighted) {
            const double t = std::trunc(std::sqrt(pt.w) / D);
            const int P = gr7_muldiv(static_cast<std::int64_t>(t > 1e9 ? 1e9 : t), s.psize, 100);
            if (s.symbol.text) {
                gr7_boxrec b = s.box;
                // Scales the font so that trim characters span one and a half times P: for P =
                // 400, trim 8 and a character width of 150 that is 600 / 1200, or 50 percent. b is
                // a fresh copy, so scales do not build up from point to point.
                gr7_boxtextscale(b, gr7_muldiv(100, gr7_muldiv(P, 3, 2), std::int64_t(s.trim) * b.charw));
                grec_gphfont(b.charh, b.charw);
                grec_gphtext(gr7_marklabel(s, obs).c_str(), row + gr7_muldiv(b.charh, 39, 100), col, 0, 0);
            } else {
                grec_gphpoint(row, col, P, code);
            }
        } else if (s.symbol.text) {
            grec_gphtext(gr7_marklabel(s, obs).c_str(), row, col, 0, 0);
        } else {
            grec_gphmark(row, col, code);
        }
    }
    if (pts.empty())
        return 0;
    if (s.connect.type == 2 || s.connect.type == 3) {
        if (int rc = gr7_drawbands(s, bands))
            return rc;
    } else {
        draw_connection(s, pts, cap);
    }
    if (s.rug) {
        for (const plotted& p : pts) {
            grec_gphline(p.row, s.rugright[0], p.row, s.rugright[1]);
            grec_gphline(s.rugtop[0], p.col, s.rugtop[1], p.col);
        }
    }
    return 0;
}

// ---- Median bands and the spline ------------------------------------------------------------------

double gr7_wmedian(int var, int idx, int n, double W, bool logged)
{
    // idx must list the n observations in order of var, and W must be their total weight. Returns
    // the first value that takes the running weight past half. If the weight before it is exactly
    // half, the two middle values are averaged by weight: 1 2 3 4 with equal weights gives 2.5.
    // Logging inside the loop is fine because a log keeps the order.
    double acc = 0, prevv = 0, prevw = 0, v = 0;
    for (int i = 1; i <= n; ++i) {
        const int obs = ds_getlong(idx, i);
        v = ds_getnum(var, obs);
        if (logged)
            v = std::log(v);
        const double w = gr7_weight(obs);
        if (w <= 0)
            continue;
        if (acc + w > W / 2) {
            if (acc == W / 2 && prevw > 0)
                return (prevv * prevw + v * w) / (w + prevw);
            return v;
        }
        acc += w;
        prevv = v;
        prevw = w;
    }
    return v;
}

namespace {

bool medpoint(const gr7_series& s, int obs, double& x)
{
    gr7_point p;
    if (!gr7_plotpoint(s, obs, p))
        return false;
    x = p.x;
    return true;
}

// Adds one band's median point. run must arrive in order of x, as the x median reads the index
// before it is sorted again for y; swapping the two steps would spoil the x median. Points beyond
// GR7_MAXBANDS are dropped.
int band_median(gr7_series& s, const std::vector<int>& run, gr7_bandlist& b)
{
    const int idx = gr7_cmd.scratch2;
    double W = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
        ds_putlong(idx, static_cast<int>(i) + 1, run[i]);
        W += gr7_weight(run[i]);
    }
    const int c = static_cast<int>(run.size());
    const double mx = gr7_wmedian(s.xvar, idx, c, W, s.xlog);
    if (c > 1 && obs_sortidx1(s.yvar, idx, 1, c) != 0)
        return 1;
    const double my = gr7_wmedian(s.yvar, idx, c, W, s.ylog);
    if (b.n < GR7_MAXBANDS) {
        b.x[b.n] = mx;
        b.y[b.n] = my;
        ++b.n;
    }
    return 0;
}

}  // namespace

int gr7_medbands(gr7_series& s, gr7_bandlist& b)
{
    b.n = 0;
    // An axis may run backwards, so the limits are put in order before the bands are laid out.
    double xl = std::fmin(s.xmin, s.xmax), xh = std::fmax(s.xmin, s.xmax);
    if (s.xlog) {
        xl = std::log(xl);
        xh = std::log(xh);
    }
    const int B = s.bands;
    // Bands need at least three positions, an x order, a real x range and two bands or more.
    // Otherwise b stays empty and gr7_drawbands draws nothing.
    if (s.last - s.first <= 1 || s.order == 0 || !(xh > xl) || B < 2)
        return 0;
    const double d = B / (xh - xl);
    std::vector<int> run;
    int curband = 0;
    for (int i = s.first; i <= s.last; ++i) {
        if (int rc = brk_poll())
            return rc;
        const int obs = ds_getlong(s.order, i);
        double x = 0;
        if (!medpoint(s, obs, x))
            continue;
        // For x from 0 to 10 in five bands d is 0.5, so x = 3 falls in band 2. x = 10 would give
        // 6, which the next line brings back to 5.
        int band = static_cast<int>(std::trunc(x * d + 1 - d * xl));
        band = band > B ? B : band < 1 ? 1 : band;
        // As x is in order, a change of band number means the previous band is complete. A band
        // without observations adds no point.
        if (band != curband && !run.empty()) {
            if (band_median(s, run, b))
                return 0;
            run.clear();
        }
        curband = band;
        run.push_back(obs);
    }
    // No change of number follows the last band, so it is closed here.
    if (!run.empty())
        band_median(s, run, b);
    return 0;
}

// Solves for the natural cubic spline through the points, with zero curvature at both ends.
// Segment i is y + b t + c t^2 + d t^3, with t measured from x[i]. The x values must strictly
// increase because their gaps are divisors. Two points give a straight line.
void gr7_splinecoef(gr7_bandlist& b)
{
    const int n = b.n;
    if (n < 2)
        return;
    std::vector<double> h(n), alpha(n), l(n), mu(n), z(n), c(n + 1, 0.0);
    for (int i = 0; i < n - 1; ++i)
        h[i] = b.x[i + 1] - b.x[i];
    for (int i = 1; i < n - 1; ++i)
        alpha[i] = 3 / h[i] * (b.y[i + 1] - b.y[i]) - 3 / h[i - 1] * (b.y[i] - b.y[i - 1]);
    l[0] = 1;
    mu[0] = z[0] = 0;
    for (int i = 1; i < n - 1; ++i) {
        l[i] = 2 * (b.x[i + 1] - b.x[i - 1]) - h[i - 1] * mu[i - 1];
        mu[i] = h[i] / l[i];
        z[i] = (alpha[i] - h[i - 1] * z[i - 1]) / l[i];
    }
    c[n - 1] = 0;
    // Runs backwards because c[j] depends on c[j + 1]; b and d follow from the finished pair.
    for (int j = n - 2; j >= 0; --j) {
        c[j] = z[j] - mu[j] * c[j + 1];
        b.b[j] = (b.y[j + 1] - b.y[j]) / h[j] - h[j] * (c[j + 1] + 2 * c[j]) / 3;
        b.d[j] = (c[j + 1] - c[j]) / (3 * h[j]);
        b.c[j] = c[j];
    }
}

int gr7_drawbands(gr7_series& s, gr7_bandlist& b)
{
    if (b.n < 2)
        return 0;
    auto rowof = [&](double y) { return coord(y * s.rowslope + s.rowint); };
    auto colof = [&](double x) { return coord(x * s.colslope + s.colint); };
    // One line object serves the whole curve, so the dash pattern runs on across the points.
    dashline line(s.connect.pattern);
    if (s.connect.type == 2) {
        for (int i = 0; i < b.n; ++i)
            line.to(rowof(b.y[i]), colof(b.x[i]));
        return 0;
    }
    gr7_splinecoef(b);
    for (int i = 0; i + 1 < b.n; ++i) {
        line.to(rowof(b.y[i]), colof(b.x[i]));
        // t advances from the segment's left point: a gap of 5 at density 10 gives steps of 0.5.
        // The segment then closes on the point itself, whatever rounding the steps picked up.
        const double hstep = (b.x[i + 1] - b.x[i]) / s.density;
        for (int k = 1; k <= s.density; ++k) {
            if (int rc = brk_poll())
                return rc;
            const double t = k * hstep;
            line.to(rowof(b.y[i] + b.b[i] * t + b.c[i] * t * t + b.d[i] * t * t * t), colof(b.x[i] + t));
        }
        line.to(rowof(b.y[i + 1]), colof(b.x[i + 1]));
    }
    return 0;
}

// ---- The quartile box of y against x ------------------------------------------------------------

int gr7_box2d(gr7_series& s, double xn[5], double yn[5])
{
    // Uses the maps stored in s, so they must be set before the call. xn and yn return the five
    // statistics in unlogged units; the logs are taken on copies for drawing.
    int n = 0;
    int idx = s.order;
    if (!s.order) {
        idx = gr7_cmd.scratch1;
        n = gr7_order(s.xvar, idx, s.first, s.last, s.yvar);
        if (n < 0)
            return -n;
    } else {
        n = s.last - s.first + 1;
    }
    if (gr7_boxstats(s.first, s.first + n - 1, s.xvar, idx, xn))
        return break_rc;
    if (s.xvar != s.yvar) {
        idx = gr7_cmd.scratch1;
        n = gr7_order(s.yvar, idx, s.first, s.last, s.xvar);
        if (n < 0)
            return -n;
        // scratch1 now holds the order by y. Clearing s.order keeps later code from taking an
        // index that may have been overwritten for the order by x.
        s.order = 0;
        if (gr7_boxstats(s.first, s.first + n - 1, s.yvar, idx, yn))
            return break_rc;
    } else {
        std::memcpy(yn, xn, 5 * sizeof(double));
    }
    double xv[5], yv[5];
    gr7_boxlog(xn, xv, s.xlog);
    gr7_boxlog(yn, yv, s.ylog);
    int R[5], C[5];
    for (int i = 0; i < 5; ++i) {
        R[i] = coord(yv[i] * s.rowslope + s.rowint);
        C[i] = coord(xv[i] * s.colslope + s.colint);
    }
    // Index 2 gives the cross in the middle, which spans positions 1 to 3 of the other variable.
    // Indexes 0 and 4 give the four outer strokes, with the same span.
    grec_gphline(R[2], C[1], R[2], C[3]);
    grec_gphline(R[1], C[2], R[3], C[2]);
    grec_gphline(R[4], C[1], R[4], C[3]);
    grec_gphline(R[1], C[4], R[3], C[4]);
    grec_gphline(R[0], C[1], R[0], C[3]);
    grec_gphline(R[1], C[0], R[3], C[0]);
    return 0;
}
