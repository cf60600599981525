// The pieces the non-twoway styles share (see gr7_stylekit.h).
#include "gr7_stylekit.h"

#include <cmath>
#include <cstring>

#include "zanto/lang/argparse.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/graph/scales.h"

namespace gr7k {

// The count is checked before the box, so a wrong number of variables is what gets reported when
// both are wrong. A nonzero answer of gr7_bbox becomes 198.
int style_start(int least, int most, graphbox& g)
{
    const int n = prs_cmd.vl_count;
    if (n < least)
        return err_msg(102);
    if (n > most)
        return err_msg(103);
    return gr7_bbox(g.box, g.note, g.numbers, g.given) ? 198 : 0;
}

void noobs_note()
{
    out_classguard g;
    out_textin(OUT_TEXT, "no observations\n");
}

std::string trim(const std::string& s)
{
    // Strips blanks only, not tabs. A string without a nonblank must leave here, since substr
    // would throw when started at npos.
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

int coord(double v, const double map[2])
{
    // Applies map[0] as slope and map[1] as offset: with {2, 5}, v = 10 gives 25. The limits are
    // tested before the cast because converting a double outside the range of int is undefined.
    const double c = v * map[0] + map[1];
    // NaN compares false with both limits below and would reach the cast, so it is caught first;
    // +infinity ends at -1000000000 here too.
    if (!std::isfinite(c))
        return -1000000000;
    if (c > 1e9)
        return 1000000000;
    if (c < -1e9)
        return -1000000000;
    return static_cast<int>(c);
}

// The bare switch is looked for first, then the form with an argument. An argument of blanks or
// commas alone, such as (,), also counts as the switch.
int listoption(const std::string& name, int min, std::vector<double>& out)
{
    out.clear();
    if (prs_opt_find(false, min, name.c_str()))
        return 1;
    char buf[600];
    prs_opt_string(name.c_str(), min, buf, sizeof buf);
    const int f = prs_cmd.opts.last_found;
    if (!f)
        return 0;
    std::string text = buf;
    for (char& c : text)
        if (c == ',')
            c = ' ';
    if (text.find_first_not_of(' ') == std::string::npos)
        return 1;
    double values[MAXLIST];
    const int n = prs_numlist_real_at(text.c_str(), values, 0, MAXLIST, 0, 0, 0, "");
    // An unreadable list is marked and reported as absent, so the caller goes on and leaves the
    // refusal to the final option check. last_found counts from 1, hence f - 1.
    if (n < 0) {
        prs_cmd.opts.mark[f - 1] = 2;
        return 0;
    }
    out.assign(values, values + n);
    return out.empty() ? 1 : 2;
}

void axisparse(char letter, axislists& a, scale_counts counts)
{
    const std::string L(1, letter);
    char buf[200];
    prs_opt_string((L + "scale").c_str(), 2, buf, sizeof buf);
    if (const int f = prs_cmd.opts.last_found) {
        std::vector<double> v;
        std::string w;
        bool ok = true;
        std::string text = buf;
        // The added blank ends the last word inside the loop: "0,10" stores 0 at the comma and 10
        // at this blank.
        text += ' ';
        for (char c : text) {
            if (c == ' ' || c == ',') {
                if (w.empty())
                    continue;
                double x = 0;
                if (lex_atod(w.c_str(), &x, true) != 0)
                    ok = false;
                v.push_back(x);
                w.clear();
            } else {
                w += c;
            }
        }
        if (ok && v.size() == 2) {
            a.nscale = 2;
            a.scale[0] = v[0];
            a.scale[1] = v[1];
            a.present = true;
        } else if (ok && v.empty() && counts == scale_counts::none_or_two) {
            a.present = true;
        } else {
            prs_cmd.opts.mark[f - 1] = 2;
        }
    }
    const struct {
        const char* name;
        int min;
        bool* on;
        std::vector<double>* list;
    } lists[3] = {
        {"tick", 2, &a.tickon, &a.ticks}, {"line", 3, &a.lineon, &a.lines}, {"label", 3, &a.labelon, &a.labels}};
    for (const auto& l : lists) {
        const int k = listoption(L + l.name, l.min, *l.list);
        if (k == 1)
            *l.on = true;
        if (k)
            a.present = true;
    }
}

void clearauto(axislists& a)
{
    // The flags pick the lists to empty and so are reset last; numbers typed by the user stay.
    if (a.autoticks || a.defticks)
        a.ticks.clear();
    if (a.autolines)
        a.lines.clear();
    if (a.autolabels || a.deflabels)
        a.labels.clear();
    a.autoticks = a.autolines = a.autolabels = a.deflabels = a.defticks = false;
}

void widen(const axislists& a, double& lo, double& hi)
{
    auto take = [&](double v) {
        if (missing(v))
            return;
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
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

bool autofill(axislists& a, double lo, double hi, bool log)
{
    if (!a.tickon && !a.lineon && !a.labelon)
        return false;
    double mn = 0, mx = 0, step = 0;
    const int n = gr7_autoscale(lo, hi, 5, &mn, &mx, &step);
    std::vector<double> v;
    for (int i = 0; i < n && i < MAXLIST; ++i) {
        // Rounding can leave a tiny remainder where zero belongs: -0.3 + 3 * 0.1 gives about
        // 5.6e-17, under the limit of 1e-16 for this step, and becomes 0.
        double t = mn + i * step;
        if (std::fabs(t) < 1e-15 * std::fabs(step))
            t = 0;
        if (i == 0 && log && t <= 0)
            t = lo;
        v.push_back(t);
    }
    if (a.tickon)
        a.ticks = v, a.autoticks = true;
    if (a.lineon)
        a.lines = v, a.autolines = true;
    if (a.labelon)
        a.labels = v, a.autolabels = true;
    return true;
}

void deflists(axislists& a, double lo, double hi, bool junk)
{
    if (!a.labels.empty())
        return;
    // For 0 to 100 the labels are 0 and 100 and the ticks 50, 25 and 75. Ticks that are already
    // there stay as they are.
    a.labels = {lo, hi};
    a.deflabels = true;
    if (a.ticks.empty() && junk) {
        const double m = (lo + hi) / 2;
        a.ticks = {m, (lo + m) / 2, (hi + m) / 2};
        a.defticks = true;
    }
}

int groups(int byvar, int first, int& last, int maxgroups, bool& totals, std::vector<int>& starts,
           std::vector<int>& ends)
{
    starts.assign(static_cast<std::size_t>(maxgroups) + 1, 0);
    ends.assign(static_cast<std::size_t>(maxgroups) + 1, 0);
    const int n = gr7_bygroups(byvar, first, last, starts.data(), ends.data(), maxgroups);
    if (n <= 0)
        return n;
    if (n == 1) {
        totals = false;
        return 1;
    }
    if (!totals)
        return n;
    if (n > maxgroups - 1)
        return -err_msg(134);
    // The groups sit at 0 to n - 1, so index n is free; the test above keeps n within maxgroups -
    // 1.
    starts[static_cast<std::size_t>(n)] = first;
    ends[static_cast<std::size_t>(n)] = last;
    return n + 1;
}

bool anyobs(int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (gr7_iftrue(i) && gr7_weight(i) > 0)
            return true;
    return false;
}

}  // namespace gr7k
