// The old styles' shared pieces that read the data or the option list:
// by-groups (which must come sorted), shading(), the letter-prefixed size
// options, trim(), symbol(), the observation order of a box, weighted
// quartiles and the box plot drawn along an axis.
#include <cmath>
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/graph7/graph7.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/data/sort.h"

namespace {

// Values above DS_MISSING count as missing too, not just DS_MISSING itself.
bool is_missing(double v) { return v >= DS_MISSING; }

// The option text of name (at most size - 1 characters) or "" when absent;
// given tells whether it was found.
std::string option_text(const char* name, int min, std::size_t size, bool& given)
{
    std::string buf(size, '\0');
    prs_opt_string(name, min, buf.data(), size);
    given = prs_cmd.opts.last_found != 0;
    return std::string(buf.c_str());
}

}  // namespace

// Without an if condition every observation counts; with one, a result other than zero does.
bool gr7_iftrue(int obs) { return !prs_cmd.if_given || expr_evalnum(&prs_ifcode(), obs) != 0; }

bool gr7_weighted() { return prs_cmd.wgt_typeeff != 0 && prs_cmd.exp_given; }

// The weight is 1 for unweighted data, so a weight sum is then a count of observations. Negative,
// zero and missing weights become 0, and callers need to test just for w <= 0.
double gr7_weight(int obs)
{
    if (!gr7_weighted())
        return 1;
    const double w = expr_evalnum(&prs_expcode(), obs);
    return (w > 0 && !is_missing(w)) ? w : 0;
}

// ---- By-groups ----------------------------------------------------------------------------

int gr7_byopt()
{
    char name[64];
    prs_opt_string("by", 2, name, 34);
    if (prs_cmd.opts.last_found == 0)
        return 0;
    std::string n = name;
    const auto b = n.find_first_not_of(' ');
    n = b == std::string::npos ? "" : n.substr(b, n.find_last_not_of(' ') - b + 1);
    // An empty by() or one with several names is not taken as a by-variable: the option's mark is
    // set to 2 and the result is the same as without by().
    if (n.empty() || n.find(' ') != std::string::npos) {
        prs_cmd.opts.mark[prs_cmd.opts.last_found - 1] = 2;
        return 0;
    }
    const int v = varname_lookup(n.c_str(), 1, false);
    return v;  // the number, or minus the code after its message
}

// Returns the first counted observation whose by-value is present, or 0 if there is none. An empty
// string counts as missing.
int gr7_byfirst(int first, int var, int last)
{
    const bool str = ds_isstrtype(var_type(var));
    char buf[2100];
    for (int i = first; i <= last; ++i) {
        if (!gr7_iftrue(i))
            continue;
        if (str ? ds_getstr(var, i, buf)[0] != '\0' : !is_missing(ds_getnum(var, i)))
            return i;
    }
    return 0;
}

// Splits first to last into runs of equal by-values and returns their number, 0 for no usable
// observation, or minus an error code. Values 1 1 2 2 2 3 in observations 1 to 6 give starts 1, 3,
// 6 and ends 2, 5, 6. The data must already be in ascending order.
int gr7_bygroups(int var, int first, int& last, int* starts, int* ends, int maxgroups)
{
    if (var == 0) {
        if (maxgroups < 1)
            return -err_msg(134);
        starts[0] = first;
        ends[0] = last;
        return 1;
    }
    // Missing values in front are passed over. Empty strings sort first, so this is where they
    // drop out; one met later compares as smaller and ends in error 5.
    const int f = gr7_byfirst(first, var, last);
    if (f == 0)
        return 0;
    const bool str = ds_isstrtype(var_type(var));
    char cur[2100], v[2100];
    double curnum = 0;
    int n = 1;
    starts[0] = f;
    if (str)
        ds_getstr(var, f, cur);
    else
        curnum = ds_getnum(var, f);
    for (int i = f + 1; i <= last; ++i) {
        // Excluded observations do not open a group but still lie between its start and end, so
        // users of the groups have to test gr7_iftrue again.
        if (!gr7_iftrue(i))
            continue;
        int cmp;
        if (str) {
            ds_getstr(var, i, v);
            const int c = std::strcmp(v, cur);  // unsigned byte order for strcmp
            cmp = c < 0 ? -1 : c > 0 ? 1 : 0;
        } else {
            const double x = ds_getnum(var, i);
            // Numeric missings sort last, so a counted value after one means unsorted data.
            // Otherwise the range ends before the missing one, and prs_cmd.in_last is shortened
            // with it: values 1, 2 and two missings in observations 1 to 4 give last 2.
            if (is_missing(x)) {
                for (int j = i + 1; j <= last; ++j)
                    if (gr7_iftrue(j) && !is_missing(ds_getnum(var, j)))
                        return -err_msg(5);
                last = i - 1;
                prs_cmd.in_last = last;
                break;
            }
            cmp = x < curnum ? -1 : x > curnum ? 1 : 0;
        }
        if (cmp < 0)
            return -err_msg(5);
        if (cmp > 0) {
            // Checked before the write, so starts and ends are not filled beyond maxgroups
            // entries.
            if (n >= maxgroups)
                return -err_msg(134);
            ends[n - 1] = i - 1;
            starts[n] = i;
            ++n;
            if (str)
                std::strcpy(cur, v);
            else
                curnum = ds_getnum(var, i);
        }
    }
    ends[n - 1] = last;
    return n;
}

// ---- Options ----------------------------------------------------------------------------

int gr7_shadingopt(int minabbrev, int n, int* shades)
{
    bool given = false;
    // The size of n + 1 keeps at most n characters, so the loop stays inside shades. The digits 1
    // to 4 are stored as 0 to 3, "142" as 0, 3, 1, and entries beyond the text keep their values.
    const std::string t = option_text("shading", minabbrev, static_cast<std::size_t>(n) + 1, given);
    if (!given)
        return 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c < '1' || c > '4')
            return err_msg(198);
        shades[i] = c - '1';
    }
    return 0;
}

int gr7_relsizeopt(int& out, char letter, int minabbrev, int base)
{
    // The letter completes the option's name, p giving psize. The value is a percentage of base:
    // 150 with base 48 gives 72.
    const std::string name = std::string(1, letter) + "size";
    const int p = prs_opt_int(name.c_str(), minabbrev, 100);
    if (int rc = prs_check_irange(name.c_str(), p, 5, 800))
        return rc;
    out = gr7_muldiv(base, p, 100);
    return 0;
}

int gr7_trimopt(int& out, int minabbrev)
{
    out = prs_opt_int("trim", minabbrev, 8);
    return prs_check_irange("trim", out, 1, 32);
}

// Reads one symbol per entry, skipping blanks, and refuses more than n with code 198. Entries that
// the text does not reach are left alone unless reset is set.
int gr7_symbolparse(const char* text, int n, bool reset, gr7_symbolent* e)
{
    if (reset)
        for (int i = 0; i < n; ++i)
            e[i] = gr7_symbolent{255, "", 0};
    int k = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ')
            continue;
        if (k >= n)
            return err_msg(198);
        gr7_symbolent& s = e[k++];
        // The position in this string is the code: the dot is 0, O is 1, o is 4 and x is 7. The
        // letter i gets 255, the same code a reset entry has.
        static const char letters[] = ".OSTodpx";
        if (const char* l = std::strchr(letters, *p)) {
            s.code = static_cast<int>(l - letters);
        } else if (*p == 'i') {
            s.code = 255;
        } else if (*p == '[') {
            const char* close = std::strchr(p, ']');
            if (!close)
                return err_msg(198);
            std::string inner(p + 1, close);
            const auto b = inner.find_first_not_of(' ');
            inner = b == std::string::npos ? "" : inner.substr(b, inner.find_last_not_of(' ') - b + 1);
            // In brackets the code is a variable number and table its value label; _n takes code
            // 0, which is no variable's number. The text flag tells these codes from the symbol
            // codes above.
            if (inner == "_n") {
                s.code = 0;
                s.table.clear();
            } else {
                const int v = varname_lookup(inner.c_str(), 1, false);
                if (v < 0)
                    return -v;
                if (v == 0)
                    return err_msg(198);
                s.code = v;
                s.table = ds_vartab.lbl[v - 1];
            }
            s.text = 1;
            // The loop's own step then moves past the closing bracket.
            p = close;
        } else {
            return err_msg(198);
        }
    }
    return 0;
}

int gr7_symbolopt(int minabbrev, int n, gr7_symbolent* e)
{
    for (int i = 0; i < n; ++i) {
        e[i].text = 0;
        e[i].table.clear();
        // The first three entries keep the codes the caller has put there as defaults, so they
        // must be set before the call.
        if (i >= 3)
            e[i].code = 0;
    }
    bool given = false;
    const std::string t = option_text("symbol", minabbrev, 200, given);
    if (!given)
        return 0;
    return gr7_symbolparse(t.c_str(), n, false, e);
}

// ---- Quartiles and box plots ----------------------------------------------------------------

int gr7_order(int var, int idx, int first, int last, int optvar)
{
    // Counted observations fill the index from the front and the others from the back. With
    // observations 1 to 5 and 2 and 4 excluded, the index holds 1, 3, 5, 4, 2 and the result is 3.
    int front = first, back = last;
    for (int i = first; i <= last; ++i) {
        bool marked = gr7_iftrue(i);
        if (marked && optvar && is_missing(ds_getnum(optvar, i)))
            marked = false;
        if (marked)
            ds_putlong(idx, front++, i);
        else
            ds_putlong(idx, back--, i);
    }
    const int n = front - first;
    // Just the counted part is sorted. Observations with var missing stay in it and in the
    // returned number; gr7_quartiles drops them from the end.
    if (n > 1)
        if (int rc = obs_sortidx1(var, idx, first, front - 1))
            return -rc;
    return n;
}

// Puts the three weighted quartiles into out and returns false. True means that there are none:
// fewer than two values, no positive weight, or a Break. ordervar must hold the observations
// sorted by var.
bool gr7_quartiles(int var, int ordervar, int first, int last, double out[3])
{
    auto value = [&](int pos) { return ds_getnum(var, ds_getlong(ordervar, pos)); };
    while (last >= first && is_missing(value(last)))
        --last;
    if (last - first + 1 < 2)
        return true;
    double W = 0;
    for (int i = first; i <= last; ++i) {
        if (brk_poll())
            return true;
        W += gr7_weight(ds_getlong(ordervar, i));
    }
    if (W <= 0)
        return true;
    // The targets rise, so pos and acc carry on from one quartile to the next, and one observation
    // can serve several of them.
    int pos = first;
    double acc = 0, prevv = 0, prevw = 0;
    for (int q = 0; q < 3; ++q) {
        const double target = W * (q + 1) / 4.0;
        for (; pos <= last; ++pos) {
            const double w = gr7_weight(ds_getlong(ordervar, pos));
            if (w <= 0)
                continue;
            const double v = value(pos);
            if (acc + w > target) {
                // A target met exactly by the weights so far falls between two values, and their
                // weighted mean is taken. For 10, 20, 30, 40 the targets are 1, 2, 3 and the
                // quartiles 15, 25, 35.
                out[q] = (acc == target && prevw > 0) ? (prevv * prevw + v * w) / (w + prevw) : v;
                break;
            }
            acc += w;
            prevv = v;
            prevw = w;
        }
        // If rounding keeps the sum from passing the target, the last value with a positive weight
        // is used.
        if (pos > last)
            out[q] = prevv;
    }
    return false;
}

// Fills out with the lower whisker end, the three quartiles and the upper whisker end. For 10, 20,
// 30, 40 that is 10, 15, 25, 35, 40.
bool gr7_boxstats(int first, int last, int var, int ordervar, double out[5])
{
    double q[3];
    if (gr7_quartiles(var, ordervar, first, last, q))
        return true;
    // Whiskers reach at most 1.5 times the quartile distance beyond the box: quartiles 15 and 35
    // give 30, so values from -15 to 65 qualify.
    const double f = (q[2] - q[0]) * 3 / 2;
    auto value = [&](int pos) { return ds_getnum(var, ds_getlong(ordervar, pos)); };
    out[4] = q[2];
    // The values are sorted, so the first hit from this end is the largest one within reach.
    for (int i = last; i >= first; --i) {
        const double v = value(i);
        if (is_missing(v) || gr7_weight(ds_getlong(ordervar, i)) <= 0)
            continue;
        if (v <= q[2] + f) {
            out[4] = v;
            break;
        }
    }
    out[0] = q[0];
    for (int i = first; i <= last; ++i) {
        const double v = value(i);
        if (is_missing(v) || gr7_weight(ds_getlong(ordervar, i)) <= 0)
            continue;
        if (v >= q[0] - f) {
            out[0] = v;
            break;
        }
    }
    out[1] = q[0];
    out[2] = q[1];
    out[3] = q[2];
    return false;
}

void gr7_boxlog(const double src[5], double dst[5], bool log)
{
    for (int i = 0; i < 5; ++i)
        dst[i] = log ? std::log(src[i]) : src[i];
}

// Draws a box plot along the x or y axis of s.box. If numbers[0] is missing, the five numbers are
// computed and left in numbers for the caller; otherwise the given ones are drawn.
int gr7_axisbox(gr7_series& s, bool horizontal, double numbers[5])
{
    const int var = horizontal ? s.xvar : s.yvar;
    if (is_missing(numbers[0])) {
        int idx = s.order;
        // An order given for x can be used directly when horizontal, with first and last as
        // positions in it. Otherwise a new order goes into scratch1, and s.order is cleared
        // because an order kept there would be overwritten.
        if (!(horizontal && s.order)) {
            idx = gr7_cmd.scratch1;
            const int n = gr7_order(var, idx, s.first, s.last, 0);
            if (n < 0)
                return -n;
            s.order = 0;
            if (gr7_boxstats(s.first, s.first + n - 1, var, idx, numbers))
                return break_rc;
        } else {
            if (gr7_boxstats(s.first, s.last, var, idx, numbers))
                return break_rc;
        }
    }
    const bool log = horizontal ? s.xlog : s.ylog;
    double v[5];
    gr7_boxlog(numbers, v, log);
    double map[2];
    double lo = horizontal ? s.xmin : s.ymin, hi = horizontal ? s.xmax : s.ymax;
    if (log) {
        lo = std::log(lo);
        hi = std::log(hi);
    }
    if (horizontal)
        gr7_scalemap(lo, hi, s.box.left, s.box.right, map);
    else
        gr7_scalemap(lo, hi, s.box.bottom, s.box.top, map);
    int p[5];
    for (int i = 0; i < 5; ++i) {
        const double c = v[i] * map[0] + map[1];
        // Nothing is drawn if a coordinate is unusable, such as the log of zero or a negative
        // number; the limit also keeps the cast to int in range.
        if (!std::isfinite(c) || std::fabs(c) > 1e9)
            return 0;
        p[i] = static_cast<int>(c);
    }
    const int a = horizontal ? s.box.top : s.box.right;
    const int b = horizontal ? s.box.bottom : s.box.left;
    // e is the middle across the box and f a quarter of its width, so the whisker caps are half as
    // wide as the box. Top 100 and bottom 180 give e = 140 and f = -20; the sign does not matter
    // for e - f to e + f.
    const int e = a / 2 + b / 2, f = (a - b) / 4;
    // grec_gphline takes row before column, so the pairs are swapped for a vertical box and the
    // drawing below serves both directions.
    auto line = [&](int across1, int along1, int across2, int along2) {
        if (horizontal)
            grec_gphline(across1, along1, across2, along2);
        else
            grec_gphline(along1, across1, along2, across2);
    };
    line(e - f, p[0], e + f, p[0]);
    line(e, p[0], e, p[1]);
    line(a, p[1], a, p[3]);
    line(a, p[3], b, p[3]);
    line(b, p[3], b, p[1]);
    line(b, p[1], a, p[1]);
    // The median line; the four lines before it are the sides of the box.
    line(b, p[2], a, p[2]);
    line(e, p[3], e, p[4]);
    line(e - f, p[4], e + f, p[4]);
    return 0;
}
