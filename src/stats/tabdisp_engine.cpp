// tabdisp: shows as a table values that already stand in the dataset.  One
// to three variables give the rows, columns and supercolumns, up to four
// more split the table into by-groups, and up to five cell variables supply
// what each cell shows, taken from the first observation that carries the
// cell's combination of values.  Nothing is computed; programs build the
// dataset and mark rows and columns of totals with the empty marker.
//
// This file holds the command, its options, the collection of each
// dimension's distinct values (sorted lists of representative observations,
// the dataset never sorted), the texts of values and cells and the choice
// of widths; tabdisp_layout.cpp prints.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "tabdisp_private.h"
#include "zanto/data/varlabels.h"
#include "zanto/interp/interp.h"

// A run has one tab_state as its shared record: tab_run fills variable slots and options, gathers
// the qualifying observations, and hands the state to the one-, two- or three-way printer. Formats
// and labels are resolved first, because every value text needs them; the distinct values come
// next, because headings and stub widths are measured from them. The printers then settle the
// final widths through the capacity functions here and come back to tab_findcell and tab_valuetext
// for each cell. An unused slot has variable 0, and observation 0 means that no observation was
// found.
constexpr prs_spec tab_run_syntax{.by = prs_allowed, .varlist = prs_required, .options = prs_allowed};

namespace {

// A numeric cell as a double; a NaN bit pattern reads as ".".
double tab_num(int v, int obs)
{
    const double x = ds_getnum(v, obs);
    return x == x ? x : DS_MISSING;
}

// Under dotz only .z marks a total, so a plain "." in a row or column variable is then an ordinary
// value with its own heading.
double tab_emptymarker(const tab_state& t) { return t.dotz ? DS_MISSZ : DS_MISSING; }

std::string tab_cut(const std::string& s, int width)
{
    // A negative width is raised to 0 before the cast, which would otherwise turn it into a huge
    // length and keep the whole string.
    return static_cast<int>(s.size()) > width ? s.substr(0, static_cast<std::size_t>(std::max(width, 0))) : s;
}

std::string tab_trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    // An all-blank string has to leave here, since substr throws when its start is npos.
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Display order of the values of slot d at observations a and b: numbers
// ascending; without dotz "." after every other value (".a" to ".z"
// included); strings by bytes with the empty string last.  -1, 0 or 1.
int tab_cmpvalue(const tab_state& t, int d, int a, int b)
{
    const tab_dim& dm = t.dim[d];
    if (dm.str) {
        char x[DS_STRMAX + 1], y[DS_STRMAX + 1];
        ds_getstr(dm.var, a, x);
        ds_getstr(dm.var, b, y);
        // Two empty strings compare equal; otherwise the empty one is the greater, the reverse of
        // what strcmp would say.
        if (!x[0] || !y[0])
            return !x[0] == !y[0] ? 0 : (!x[0] ? 1 : -1);
        const int c = std::strcmp(x, y);
        return c < 0 ? -1 : c > 0;
    }
    const double x = tab_num(dm.var, a), y = tab_num(dm.var, b);
    if (!t.dotz) {
        const bool xd = x == DS_MISSING, yd = y == DS_MISSING;
        if (xd || yd)
            return xd == yd ? 0 : (xd ? 1 : -1);
    }
    return x < y ? -1 : x > y;
}

// Whether observations a and b carry the same value of slot d.
bool tab_cellmatch(const tab_state& t, int d, int a, int b)
{
    const tab_dim& dm = t.dim[d];
    if (dm.str) {
        // The type code of a string variable serves as its width in bytes. Bounding the comparison
        // by it keeps a value that fills its whole field from being read past the end.
        const int w = var_type(dm.var);
        return std::strncmp(reinterpret_cast<const char*>(ds_celladdr(dm.var, a)),
                            reinterpret_cast<const char*>(ds_celladdr(dm.var, b)), static_cast<std::size_t>(w)) == 0;
    }
    return tab_num(dm.var, a) == tab_num(dm.var, b);
}

bool tab_isdate(const std::string& f)
{
    nfmt_spec sp;
    return nfmt_parse(f.c_str(), NFMT_NUMERIC, &sp) == 0 && sp.letter == 'd';
}

// The display format of slot d fitted to width w.
std::string tab_dimformat(const tab_state& t, int d, int w)
{
    const int v = t.dim[d].var;
    std::string f = ds_vartab.fmt[v - 1];
    if (t.dim[d].str)
        return f;
    // The format() option reaches only numeric cell variables that have no date format of their
    // own; row, column and by values keep the variable's format.
    if (d >= TAB_CELL && !t.format.empty() && !tab_isdate(f))
        f = t.format;
    if (w >= nfmt_width(f.c_str()))
        return f;
    if (tab_isdate(f))
        return "%d";
    // Only the part before the dot is replaced, so %12.2f fitted to width 10 becomes %10.2f. If
    // the result does not parse, the general format below takes over, at most 9 wide.
    const std::size_t dot = f.find('.');
    if (dot != std::string::npos) {
        std::string g(1, '%');
        g += std::to_string(w);
        g += f.substr(dot);
        if (g.size() <= NFMT_MAXLEN && nfmt_parse(g.c_str(), NFMT_NUMERIC, nullptr) == 0)
            return g;
    }
    std::string g(1, '%');
    g += std::to_string(std::min(w, 9));
    g += ".0g";
    return g;
}

// Has to run before any call of tab_valuetext. By variables are fitted to the stub width and all
// other slots to the cell width, both as the options left them; the widths chosen later do not
// refit these formats.
void tab_prepdims(tab_state& t)
{
    for (int d = 0; d < TAB_NDIMS; ++d) {
        tab_dim& dm = t.dim[d];
        if (!dm.var)
            continue;
        dm.str = ds_isstrtype(var_type(dm.var));
        dm.lbl = nullptr;
        const char* lname = ds_vartab.lbl[dm.var - 1];
        if (!dm.str && lname[0])
            dm.lbl = lbl_find(lname);
        const bool bydim = d >= TAB_BY && d < TAB_CELL;
        dm.fmt = tab_dimformat(t, d, bydim ? t.sw : t.cw);
    }
}

// The distinct values of every dimension slot, in display order.
int tab_collect(tab_state& t)
{
    for (int d = 0; d < TAB_CELL; ++d) {
        tab_dim& dm = t.dim[d];
        // The slots share one pool, each owning a consecutive stretch from first. Only the last
        // stretch grows, so an insertion never moves the values of an earlier slot.
        dm.first = t.poolused;
        dm.count = 0;
        if (!dm.var)
            continue;
        for (int obs : t.sample) {
            if (int rc = brk_poll())
                return rc;
            // Binary search for the value; if it is absent, lo ends at its place in display order.
            // With values 5, 2, 5, 3 in observations 1 to 4 the stretch grows as [1], [2,1],
            // unchanged, [2,4,1]. The sample is scanned in ascending order, so each representative
            // is the first observation with its value, which tab_findcell relies on.
            int lo = 0, hi = dm.count;
            bool found = false;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                const int c = tab_cmpvalue(t, d, obs, tab_rep(t, d, mid));
                if (c == 0) {
                    found = true;
                    break;
                }
                if (c < 0)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            if (found)
                continue;
            // The limit applies to the distinct values of all slots together. It is tested before
            // the shift, which writes one element past the used part.
            if (t.poolused >= TAB_POOLSIZE)
                return err_msg(RC_TOOMANYVALUES);
            auto at = t.pool.begin() + dm.first + lo;
            std::copy_backward(at, t.pool.begin() + dm.first + dm.count, t.pool.begin() + dm.first + dm.count + 1);
            *at = obs;
            ++dm.count;
            ++t.poolused;
        }
    }
    return 0;
}

// Measures every observation of the sample, even those no cell will show, so K is an upper bound
// for the cell texts. K stays unclamped, while C also covers the column headings and is held to
// 4..20: K 7 with a heading of 12 gives C 12.
void tab_measurecells(tab_state& t)
{
    int K = 0;
    for (int d = TAB_CELL; d < TAB_CELL + t.ncell; ++d)
        for (int obs : t.sample)
            K = std::max(K, static_cast<int>(tab_valuetext(t, d, obs, true).text.size()));
    int colw = 0;
    if (t.dim[TAB_COL].var)
        for (int k = 0; k < t.dim[TAB_COL].count; ++k) {
            const tab_text v = tab_valuetext(t, TAB_COL, tab_rep(t, TAB_COL, k), false);
            colw = std::max(colw, static_cast<int>(tab_shown(t, TAB_COL, v).size()));
        }
    t.K = K;
    t.C = std::clamp(std::max(K, colw), 4, 20);
}

int tab_readwidth(const char* name, int min, int deflt, int low, int high, int& out, bool& given)
{
    out = prs_opt_int(name, min, deflt);
    // last_found tells of the latest option lookup, so it is read before another one is made. The
    // width choices later alter only widths the user did not give.
    given = prs_cmd.opts.last_found != 0;
    return prs_check_irange(name, out, low, high);
}

int tab_run()
{
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard(tab_run_syntax))
        return rc;
    if (c.by_state != 0)
        prs_opt_unmark();
    if (c.vl_count > 3)
        return err_msg(RC_TOOMANYVARS);

    tab_state t;
    for (int i = 0; i < c.vl_count; ++i)
        t.dim[i].var = prs_vl_var(i);
    // One buffer serves by() and then cellvar(), so the by variables are copied to their slots
    // before the second lookup.
    int vars[TAB_NCELL + 1];
    t.nby = prs_opt_varlist("by", 2, vars, TAB_NBY);
    for (int i = 0; i < t.nby; ++i)
        t.dim[TAB_BY + i].var = vars[i];
    t.ncell = prs_opt_varlist("cellvar", 1, vars, TAB_NCELL);
    for (int i = 0; i < t.ncell; ++i)
        t.dim[TAB_CELL + i].var = vars[i];
    if (int rc = tab_readwidth("stubwidth", 5, 9, 4, 40, t.sw, t.sw_given))
        return rc;
    if (int rc = tab_readwidth("cellwidth", 5, 10, 4, 20, t.cw, t.cw_given))
        return rc;
    if (int rc = tab_readwidth("csepwidth", 4, 1, 1, 10, t.cs, t.cs_given))
        return rc;
    if (int rc = tab_readwidth("scsepwidth", 5, 2, 1, 10, t.scs, t.scs_given))
        return rc;
    t.center = prs_opt_onoff("center", 3, 0) != 0;
    t.totals = prs_opt_onoff("totals", 1, 0) != 0;
    t.left = prs_opt_onoff("left", 1, 0) != 0;
    char fmt[64] = {};
    prs_opt_string("format", 1, fmt, sizeof fmt);
    if (c.opts.last_found) {
        // A display format is at most 11 characters; anything longer is
        // no format.
        const std::string f = tab_trim(fmt);
        nfmt_spec sp;
        if (f.empty() || f.size() > NFMT_MAXLEN || nfmt_parse(f.c_str(), NFMT_NUMERIC, &sp) != 0)
            return err_msg(RC_BADFORMAT);
        t.format = f;
        const int fw = nfmt_width(f.c_str());
        // A wide format raises the default cell width: 14 gives 14, 25 gives 20. This must precede
        // tab_prepdims, which would otherwise narrow the format to 10.
        if (!t.cw_given && fw > 10)
            t.cw = std::min(fw, 20);
    }
    t.missing = prs_opt_onoff("missing", 1, 0) != 0;
    t.concise = prs_opt_onoff("concise", 3, 0) != 0;
    t.dotz = prs_opt_onoff("dotz", 4, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (t.ncell == 0)
        return err_required("cellvar()");

    tab_prepdims(t);
    // The sample is built in ascending observation order; both the choice of representatives and
    // the binary search in tab_findcell depend on it.
    for (int i = c.in_first; i <= c.in_last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (prs_ifobs(i))
            t.sample.push_back(i);
    }
    if (t.sample.empty()) {
        err_msg(RC_NOOBS);
        return RC_NOOBS;
    }
    t.pool.assign(TAB_POOLSIZE, 0);
    if (int rc = tab_collect(t))
        return rc;
    tab_measurecells(t);
    tab_measurestub(t);
    if (!t.sw_given && t.sw < t.S)
        t.sw = t.S;
    t.linesize = settings.linesize;
    out_classguard keep;
    switch (c.vl_count) {
    case 1: return tab_show1(t);
    case 2: return tab_show2(t);
    default: return tab_show3(t);
    }
}

}  // namespace

// Empty has two meanings here. In a cell any missing value is empty unless the missing option is
// on; in a heading only the marker is, so a row value .a still gets its own text. A labelled value
// counts as text and may be cut to fit, while a formatted number leaves istext false so that the
// printers keep all its digits.
tab_text tab_valuetext(const tab_state& t, int d, int obs, bool cell)
{
    const tab_dim& dm = t.dim[d];
    tab_text r;
    if (dm.str) {
        char buf[DS_STRMAX + 1];
        ds_getstr(dm.var, obs, buf);
        r.text = tab_cut(buf, TAB_TEXTMAX);
        r.istext = r.isstr = true;
        r.empty = buf[0] == '\0';
        return r;
    }
    const double v = tab_num(dm.var, obs);
    r.value = v;
    if (cell ? stat_missing(v) && !t.missing : v == tab_emptymarker(t)) {
        r.istext = r.empty = true;
        return r;
    }
    char label[TAB_TEXTMAX + 1];
    if (dm.lbl && lbl_valuetext(dm.lbl, v, label, sizeof label)) {
        r.text = label;
        r.istext = true;
        return r;
    }
    std::string s;
    nfmt_formatto(dm.fmt.c_str(), v, s);
    r.text = tab_cut(tab_trim(s), TAB_TEXTMAX);
    return r;
}

std::string tab_shown(const tab_state& t, int d, const tab_text& v)
{
    if (!v.empty)
        return v.text;
    if (t.totals)
        return "Total";
    // A string dimension has no .z, so its empty value shows as "." even under dotz.
    return !t.dim[d].str && t.dotz ? ".z" : ".";
}

// A negative col or super means that the slot's current position in t.cur is used. Returns 0 when
// no observation has the combination.
int tab_findcell(const tab_state& t, int col, int super)
{
    int reps[TAB_CELL];
    int maxrep = 0;
    for (int d = 0; d < TAB_CELL; ++d) {
        reps[d] = 0;
        if (!t.dim[d].var)
            continue;
        const int k = d == TAB_COL && col >= 0 ? col : d == TAB_SUPER && super >= 0 ? super : t.cur[d];
        reps[d] = tab_rep(t, d, k);
        maxrep = std::max(maxrep, reps[d]);
    }
    // Each representative is the first observation with its value, so no match can come before the
    // latest of them. If the row value first occurs at observation 3 and the column value at 7,
    // the scan starts at 7.
    auto it = std::lower_bound(t.sample.begin(), t.sample.end(), maxrep);
    for (; it != t.sample.end(); ++it) {
        bool all = true;
        for (int d = 0; d < TAB_CELL && all; ++d)
            if (reps[d])
                all = tab_cellmatch(t, d, *it, reps[d]);
        if (all)
            return *it;
    }
    return 0;
}

// Rows and by-groups share the stub, so both count. tab_show3 calls this again after it has turned
// the supercolumn variable into a by variable.
void tab_measurestub(tab_state& t)
{
    int S = 0;
    for (int d = 0; d < TAB_CELL; ++d) {
        if ((d != TAB_ROW && d < TAB_BY) || !t.dim[d].var)
            continue;
        for (int k = 0; k < t.dim[d].count; ++k) {
            const tab_text v = tab_valuetext(t, d, tab_rep(t, d, k), false);
            S = std::max(S, static_cast<int>(tab_shown(t, d, v).size()));
        }
    }
    t.S = std::clamp(S, 4, 40);
}

std::string tab_vartitle(int v)
{
    char label[VAR_LABELMAX + 2] = {};
    var_getlabeln(v, label, sizeof label);
    const std::string l = label;
    return !l.empty() && static_cast<int>(l.size()) <= TAB_TITLEMAX ? l : var_name(v);
}

// ---- panel capacities and the width choices --------------------------------------------

int tab_capacity1(const tab_state& t) { return std::max(1, (t.linesize - t.sw - t.cw - 3) / (t.cw + t.cs) + 1); }

// Capping at the number of columns lets the width choices spend spare room. Line size 80, stub 9,
// cells 10 and gap 1 hold 6 columns, but a table of 3 reports 3 and keeps reporting it while
// widths grow.
int tab_capacity2(const tab_state& t) { return std::max(1, std::min(tab_capacity1(t), t.dim[TAB_COL].count)); }

// Counts whole supercolumns only, and may return 0, which tab_show3 takes as the sign to move the
// variable to by(). With 4 columns of 8 and gap 1 a block is 35 wide; at line size 80, stub 9 and
// supercolumn gap 2, one block needs 47 and two need 84, so the result is 1.
int tab_capacity3(const tab_state& t)
{
    const int m = t.dim[TAB_COL].count;
    const int B = t.cw * m + t.cs * (m - 1);
    int k = 0;
    while (k < t.dim[TAB_SUPER].count && t.sw + 3 + (k + 1) * B + k * t.scs <= t.linesize)
        ++k;
    return k;
}

namespace {

// Widens a stub the user did not size, a column at a time up to the default
// 9, while the panel still holds `target` columns (or supercolumns).
void tab_growstub(tab_state& t, int (*capacity)(const tab_state&), int target)
{
    if (t.sw_given)
        return;
    while (t.sw < 9) {
        ++t.sw;
        // A wider stub can only lower the capacity, so the first change ends the search and the
        // last step is undone.
        if (capacity(t) != target) {
            --t.sw;
            return;
        }
    }
}

// The start of the two- and three-way width choices: the measured cell and
// stub widths and single blanks between columns, where the user gave none.
void tab_widthstart(tab_state& t)
{
    // These are plain assignments, so when tab_show3 falls back to tab_show2 the widths already
    // enlarged for three ways start afresh.
    if (!t.cw_given)
        t.cw = t.C;
    if (!t.sw_given)
        t.sw = t.S;
    if (!t.cs_given)
        t.cs = 1;
}

}  // namespace

void tab_widths1(tab_state& t)
{
    if (!t.cw_given) {
        int H = 0;
        for (int d = TAB_CELL; d < TAB_CELL + t.ncell; ++d)
            H = std::max(H, static_cast<int>(tab_vartitle(t.dim[d].var).size()));
        // Tries to keep all cell variables in one panel: first at the width that suits the titles,
        // then at the measured minimum C. If even C fails, the table must split anyway and the
        // wide choice returns. Otherwise the width grows from C while all still fit: line size 80,
        // stub 9, gap 1, 5 variables, C 8 and a wish of 20 end at 12.
        const int chosen = std::min(20, std::max({t.cw, t.C, H}));
        t.cw = chosen;
        if (tab_capacity1(t) < t.ncell) {
            t.cw = t.C;
            if (tab_capacity1(t) < t.ncell) {
                t.cw = chosen;
            } else {
                while (t.cw < chosen) {
                    ++t.cw;
                    if (tab_capacity1(t) < t.ncell) {
                        --t.cw;
                        break;
                    }
                }
            }
        }
    }
    if (!t.cs_given && tab_capacity1(t) >= t.ncell) {
        t.cs = 2;
        if (tab_capacity1(t) < t.ncell)
            t.cs = 1;
    }
}

void tab_widths2(tab_state& t)
{
    tab_widthstart(t);
    // The capacity at the tightest widths is the yardstick; a wider gap, and after it a wider
    // stub, is kept only if no column is lost.
    const int d = tab_capacity2(t);
    if (!t.cs_given) {
        t.cs = 2;
        if (tab_capacity2(t) < d)
            t.cs = 1;
    }
    tab_growstub(t, tab_capacity2, d);
}

void tab_widths3(tab_state& t)
{
    tab_widthstart(t);
    if (!t.scs_given)
        t.scs = 1;
    const int b = tab_capacity3(t);
    if (!t.scs_given) {
        t.scs = 2;
        if (tab_capacity3(t) < b)
            t.scs = 1;
    }
    // The column gap widens only after the supercolumn gap has reached 2, so an automatic gap
    // between blocks is never narrower than an automatic one within them.
    if (!t.cs_given && t.scs == 2) {
        t.cs = 2;
        if (tab_capacity3(t) < b)
            t.cs = 1;
    }
    // Tries the widest gap first. The tests above already showed that 2 keeps the capacity, so the
    // loop always ends on a value that fits.
    if (!t.scs_given && t.cs > 1 && t.scs > 1)
        for (int s : {4, 3, 2}) {
            t.scs = s;
            if (tab_capacity3(t) >= b)
                break;
        }
    tab_growstub(t, tab_capacity3, b);
}

// The pool, the sample and the strings allocate freely; running out of memory is caught here and
// becomes a return code.
int cmd_tabdisp(int)
{
    try {
        return tab_run();
    } catch (const std::bad_alloc&) {
        return err_msg(RC_NOMEM_OS);
    }
}
