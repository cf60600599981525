// The version-7 graph command: the entry (parse, scratch columns,
// time-series operators, page size, saving(), the style), the shared option
// parsers for titles and pens, the margin layout of 4 sides x 5 slots that
// every style builds its page from, the texts naming variables and
// by-groups, and the results every style leaves.
#include <cmath>
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/graph7/graph7.h"
#include "zanto/render/grec.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/expr/rng.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/settings.h"
#include "zanto/data/varlabels.h"

// A graph command is parsed here, given two scratch columns, a page size and perhaps an output
// file, and then handed to one style function. The styles come back for the helpers: title and pen
// options, the margin layout, the axis map and the stored results. gr7_cmd carries the observation
// range, page size and scratch columns to them. A saving file has to be opened before the style
// draws, because the recorder is given its descriptor in grec_rec, and finished after the style
// returns.
gr7_cmdstate_t gr7_cmd;

namespace {

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

// ---- saving() ----------------------------------------------------------------------------------

int gr7_gphout_open(gr7_gphout& f, const char* name, bool replace)
{
    // The checks and messages of opening the file for writing directly.
    if (fio_isurl(name))
        return err_msg(633);
    if (!*name || std::strlen(name) > static_cast<std::size_t>(FIO_NAMELEN))
        return err_file(603, name);
    std::string target;
    plat_kind kind = PLAT_NONE;
    if (int rc = fio_writetarget(name, FIO_WRITE | FIO_REGULAR | (replace ? FIO_REPLACE : 0), target, kind))
        return rc;
    // The message only tells that there was nothing to replace; its result is ignored and the file
    // is still created.
    if (kind == PLAT_NONE && replace)
        err_file(698, name);
    std::string shown = name;
    if (!f.out.create(target))
        return err_file(603, name);
    f.shown.swap(shown);
    grec_rec.gphfd = f.out.fd();
    grec_rec.outrc = 0;
    return 0;
}

int gr7_gphout_close(gr7_gphout& f, bool keep)
{
    if (!f.out.isopen())
        return 0;
    // The recorder is detached only if it still points at this file.
    if (grec_rec.gphfd == f.out.fd()) {
        grec_rec.gphfd = -1;
        if (grec_rec.outfile)
            grec_outdone();  // a graph that never got its end
    }
    // Fetched and reset together, so a write error of this graph is not reported again for the
    // next.
    int rc = grec_rec.outrc;
    grec_rec.outrc = 0;
    if (!keep) {
        f.out.discard();
        return 0;
    }
    // Closing and placing are each tried only while rc is 0, so the first failure is the one
    // reported. Of the close failures, a full disk gets its own code.
    if (rc == 0 && !f.out.close(false))
        rc = plat_lasterr_nospace() ? 699 : 693;
    if (rc == 0 && !f.out.place())
        rc = 693;
    f.out.discard();  // what a failed write left
    if (rc)
        err_file(rc, f.shown.c_str());
    return rc;
}

int gr7_savingfile::finish(int rc)
{
    // The file is kept only if the style succeeded, and the style's own error takes precedence
    // over one from writing.
    const int wrc = gr7_gphout_close(out, rc == 0);
    return rc ? rc : wrc;
}

int gr7_opensaving(gr7_savingfile& f)
{
    char name[PATH_BUFSIZE];
    const int given = prs_opt_using(2, name, true);
    if (!given)
        return 0;
    if (prs_cmd.by_state != 0)
        return err_msg(190);
    std::strncpy(fname_buf, name, PATH_BUFSIZE - 1);
    fname_buf[PATH_BUFSIZE - 1] = '\0';
    if (int rc = fname_defext("gph"))
        return rc;
    // A result of 2 from the option parser stands for replace; any other nonzero result opens
    // without it.
    return gr7_gphout_open(f.out, fname_buf, given == 2);
}

// ---- Options ----------------------------------------------------------------------------------

int gr7_sizeopts(double& xsize, double& ysize)
{
    const struct {
        const char* name;
        double* out;
        double deflt;
    } opts[2] = {{"ysize", &ysize, 4}, {"xsize", &xsize, 6}};
    for (const auto& o : opts) {
        double v = o.deflt;
        if (prs_opt_numbers(o.name, 5, &v, 1, true) == 0 && prs_cmd.opts.last_found == 0)
            v = o.deflt;
        // Written as a negated test so that a NaN, which fails both comparisons, is refused too.
        if (!(v >= .5 && v <= 20)) {
            err_print((std::string(o.name) + "() must be between .5 and 20.0").c_str());
            return 198;
        }
        *o.out = v;
    }
    return 0;
}

void gr7_titleopts(gr7_titles& t)
{
    static const char* names[8] = {"t1title", "t2title", "l1title", "l2title",
                                   "b1title", "b2title", "r1title", "r2title"};
    char buf[70];
    for (int i = 0; i < 8; ++i)
        t.text[i] = prs_opt_words(names[i], 2, buf, sizeof buf, 1000);
    // Read after the eight names, so title() overrides b1title(), which shares entry 4.
    const std::string title = prs_opt_words("title", 2, buf, sizeof buf, 1000);
    if (!title.empty())
        t.text[4] = title;
}

int gr7_penopt(int minabbrev, int n, int* pens)
{
    // Pens run 2 to 9, then 1, and repeat: element 8 gets pen 1 and element 9 pen 2.
    for (int i = 0; i < n; ++i)
        pens[i] = i % 9 < 8 ? 2 + i % 9 : 1;
    // Room for one digit per element and the terminator. A shorter string leaves the later
    // defaults: for three elements pen(3) gives 3, 3, 4.
    std::string buf(static_cast<std::size_t>(n) + 1, '\0');
    prs_opt_string("pen", minabbrev, buf.data(), buf.size());
    if (prs_cmd.opts.last_found == 0)
        return 0;
    const std::string w = buf.c_str();
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] < '0' || w[i] > '9')
            return err_msg(198);
        pens[i] = w[i] - '0';
    }
    return 0;
}

// ---- Margin layout -----------------------------------------------------------------------------

void gr7_layoutreset(gr7_margins& m) { m = gr7_margins{}; }

void gr7_layout(const gr7_boxrec& graph, gr7_margins& m)
{
    // What is still free. Each used slot is cut from its outer edge, so sides go in the order top,
    // left, bottom, right and slot 0 ends up outermost.
    gr7_boxrec rest = graph;
    const int ts = settings.textsize > 0 ? settings.textsize : 100;
    for (int side = 0; side < 4; ++side) {
        for (int k = 0; k < 5; ++k) {
            gr7_boxrec& slot = m.slot[side][k];
            if (!m.used[side][k]) {
                // An unused slot gets no thickness but still a position, and rest is left
                // unchanged.
                gr7_boxcut(rest, side, 0, &slot, nullptr);
                continue;
            }
            int s = m.size[side][k];
            if (s == 0)
                s = (k == 0 && side == 2) ? 100 : k == 4 ? 45 : 70;
            int thick, gap;
            bool vertical = false;
            if (k == 2 && (side == 1 || side == 3)) {
                // Axis labels beside the plot need width for characters, not one line of height:
                // at charw 200 and size 70 the base is 140, and 8 characters take 140 * 10.56 =
                // 1478.
                const int base = gr7_muldiv(rest.charw, s, 100);
                thick = gr7_muldiv(base, m.labelwidth * 132, 100);
                gap = base;
            } else {
                if (k >= 3)
                    s = gr7_muldiv(s, 100, ts);
                thick = gr7_muldiv(rest.charh, s, 100);
                gap = k == 4 ? 0 : gr7_muldiv(thick, 20, 100);
                vertical = side == 1 || side == 3;
            }
            const gr7_boxrec before = rest;
            gr7_boxcut(rest, side, thick, &slot, &rest);
            gr7_boxcut(rest, side, gap, nullptr, &rest);
            slot.charh = gr7_muldiv(before.charh, s, 100);
            slot.charw = gr7_muldiv(before.charw, s, 100);
            slot.vertical = vertical;
        }
    }
    // Needs a second pass because the early slots were cut before the plot had its final edges.
    // Stretching them to the plot lines titles and labels up with it.
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < 5; ++k) {
            gr7_boxrec& slot = m.slot[side][k];
            if (side == 0 || side == 2) {
                slot.left = rest.left;
                slot.right = rest.right;
            } else {
                slot.top = rest.top;
                slot.bottom = rest.bottom;
            }
        }
    m.left = graph.left;
    m.right = graph.right;
    m.plot = rest;
    // The inset is 2 percent of the graph's width on all four sides, so a width of 32000 gives 640
    // vertically too.
    const int d = gr7_muldiv(graph.right - graph.left, 2, 100);
    m.data = rest;
    m.data.top += d;
    m.data.left += d;
    m.data.bottom -= d;
    m.data.right -= d;
}

void gr7_drawtitles(const gr7_titles& t, const gr7_margins& m)
{
    grec_gphpen(1);
    for (int i = 0; i < 8; ++i) {
        if (t.text[i].empty())
            continue;
        const int side = i / 2;
        gr7_boxtext(m.slot[side][i % 2], t.text[i].c_str(), side == 0 ? -1 : 0);
    }
}

// ---- Names -----------------------------------------------------------------------------------

std::string gr7_varname(int element, int maxlen)
{
    const prs_tspair pair = prs_vl_pair(element);
    const int var = prs_vl_var(element);
    // A nonzero op marks a time-series term and counts from 1. Its text is built from the operator
    // and the base variable, so the variable label is not used.
    if (pair.op != 0) {
        const int base = pair.basevar > 0 ? pair.basevar : var;
        const std::string name = var_name(base);
        std::string prefix = prs_tsop_text(&prs_cmd.tsops[pair.op - 1], false);
        const std::string full = prefix + "." + name;
        if (static_cast<int>(full.size()) <= maxlen - 1)
            return full;
        // The name is kept whole and the operator shortened: with maxlen 10, L2D3.price becomes
        // L2D..price. A name too long even for the two dots gives an empty text.
        const int room = maxlen - static_cast<int>(name.size()) - 2;
        if (room < 0)
            return "";
        return prefix.substr(0, static_cast<std::size_t>(room)) + ".." + name;
    }
    char label[100];
    var_getlabeln(var, label, sizeof label);
    std::string s = label[0] ? label : var_name(var);
    if (static_cast<int>(s.size()) > maxlen)
        s.resize(static_cast<std::size_t>(maxlen));
    return s;
}

std::string gr7_varlabel(int var, int maxlen)
{
    char label[100];
    var_getlabeln(var, label, sizeof label);
    std::string s = label[0] ? label : var_name(var);
    if (static_cast<int>(s.size()) > maxlen)
        s.resize(static_cast<std::size_t>(maxlen));
    return s;
}

std::string gr7_bytext(int var, int obs, const char* table)
{
    std::string s;
    if (ds_isstrtype(var_type(var))) {
        char buf[2100];
        s = trim(ds_getstr(var, obs, buf));
    } else {
        const double v = ds_getnum(var, obs);
        const lbl_table* t = table && *table ? lbl_find(table) : nullptr;
        std::string f;
        if (t) {
            nfmt_formatlblto(ds_vartab.fmt[var - 1], v, t, f);
            s = trim(f);
        } else {
            nfmt_formatto(ds_vartab.fmt[var - 1], v, f);
            // A bare number would not tell which variable it belongs to, so the name is put in
            // front, as in group==1. Labelled values and strings stand alone.
            s = std::string(var_name(var)) + "==" + trim(f);
        }
    }
    if (s.size() > 32)
        s.resize(32);
    return s;
}

void gr7_scalemap(double a, double b, double pa, double pb, double out[2])
{
    // The line through (a, pa) and (b, pb), used as out[0] * v + out[1]. For 0 to 10 on rows 20000
    // to 2000 the slope is -1800 and 5 lands on 11000. The caller must ensure that a and b differ.
    out[0] = (pa - pb) / (a - b);
    out[1] = pa - out[0] * a;
}

int gr7_randint(int lo, int hi) { return lo + static_cast<int>(rng_uniform() * (hi - lo + 1)); }

void gr7_widen(double& lo, double& hi)
{
    if (lo != hi)
        return;
    const double v = lo;
    // Tests whether a step of 1 changes the value at this precision: 5 becomes 4 to 6, while 1e20
    // does not move and goes on to the later cases.
    if (v - 1 != v && v + 1 != v) {
        lo = v - 1;
        hi = v + 1;
    } else if (v == 0) {
        lo = -1;
        hi = 1;
    } else {
        // Too large for 1 to move it: widen by half its size, so that no map
        // of the axis divides by a zero width.
        lo = v - std::fabs(v) / 2;
        hi = v + std::fabs(v) / 2;
    }
}

void gr7_results(const gr7_boxrec& gbox, const gr7_boxrec* dbox)
{
    res_rclass_begin();
    res_r_clear();
    // Numbered results left by an earlier command are wiped, so slots this style does not fill
    // read as missing. Call this before gr7_resultvalue, or its values are lost.
    for (double& r : res_store.oldres)
        r = DS_MISSING;
    gr7_setgbox(gbox);
    if (dbox)
        gr7_setdbox(*dbox);
}

void gr7_resultvalue(int slot, const char* name, double value)
{
    // The named result is always stored; the numbered copy only for slots 0 to 20.
    res_r_scalar(name, value);
    if (slot >= 0 && slot <= 20)
        res_store.oldres[slot] = value;
}

// ---- The entry ---------------------------------------------------------------------------------

int cmd_graph7(int flag)
{
    bool handled = false;
    if (int rc = gr7_entry(flag, handled); rc || handled)
        return rc;
    // A text plot takes no weights and leaves before scratch columns, page size or saving() are
    // dealt with.
    const bool textplot = flag == 0 && settings.plot;
    if (prs_cmd.by_state != 0)
        prs_opt_unmark();
    if (int rc = prs_standard({.by = prs_allowed,
                               .varlist = prs_required,
                               .tsops = prs_allowed,
                               .weights = textplot ? prs_notallowed : prs_optional,
                               .wgtmask = prs_aweight | prs_fweight | prs_iweight,
                               .options = prs_allowed}))
        return rc;
    if (textplot)
        return gr7_textplot();
    gr7_cmd.obsfirst = prs_cmd.in_first;
    gr7_cmd.obslast = prs_cmd.in_last;

    // A negative return is an error code with its sign turned; otherwise it is the new column's
    // number.
    const int s1 = var_addtemp(DS_LONG, true);
    if (s1 < 0)
        return -s1;
    const int s2 = var_addtemp(DS_LONG, true);
    if (s2 < 0)
        return -s2;
    gr7_cmd.scratch1 = s1;
    gr7_cmd.scratch2 = s2;
    if (int rc = prs_vl_materialize())
        return rc;

    if (int rc = gr7_sizeopts(gr7_cmd.xsize, gr7_cmd.ysize))
        return rc;
    gr7_savingfile file;  // not offered inside an open gph drawing
    if (!gph_state.open)
        if (int rc = gr7_opensaving(file))
            return rc;

    // The first style switch present wins, in this order; without one, a
    // single variable draws a histogram and more draw a twoway graph.
    static const struct {
        const char* name;
        int min;
        int (*style)();
    } styles[] = {{"twoway", 1, gr7_style_twoway}, {"oneway", 1, gr7_style_oneway},
                  {"matrix", 1, gr7_style_matrix}, {"box", 1, gr7_style_box},
                  {"bar", 2, gr7_style_bar},       {"pie", 1, gr7_style_pie},
                  {"star", 2, gr7_style_star},     {"histogram", 2, gr7_style_histogram}};
    int (*style)() = prs_cmd.vl_count == 1 ? gr7_style_histogram : gr7_style_twoway;
    for (const auto& s : styles)
        if (prs_opt_find(false, s.min, s.name)) {
            style = s.style;
            break;
        }
    int rc = style();
    // Runs after a failed style as well, so that the unfinished file is discarded.
    rc = file.finish(rc);
    // Between by-groups the output pauses, but not after the last. A break during the pause
    // becomes the return code through break_rc.
    if (rc == 0 && prs_cmd.by_state != 0 && !prs_cmd.by_lastgroup) {
        out_waitmore();
        rc = break_rc;
    }
    return rc;
}
