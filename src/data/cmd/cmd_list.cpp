// list and flist: options, selection of observations, constant variables,
// footer statistics, the choice of layout, column widths and cell texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/interp/interp.h"
#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/data/varlabels.h"
#include "zanto/data_cmd/commands.h"
#include "list_private.h"

// Carries out the list command for one by-group, from parsed options to the chosen layout.
// cmd_list() copies the varlist into columns, reads and checks the options, finds the selected
// observations, and may move constant variables into a block of their own that is printed first.
// Each block then goes through set_widths(), which fixes value-label table, width, heading and
// alignment per column, and choose_and_print(), which hands it to list_table() or list_display().
// The list_*cell() functions turn headings, values and footer statistics into padded text and rely
// on those settings, so they must come after set_widths(). Footer sums must be gathered before it,
// because compressed widths take them into account.
constexpr prs_spec list_syntax{.by = prs_allowed, .tsops = prs_allowed, .options = prs_allowed};

namespace {

std::string strip(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    const std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Returns exactly w characters: "12" at width 5 gives "   12", or "12   " when left is set, and
// longer text loses its tail without a mark.
std::string pad(const std::string& s, int w, bool left)
{
    if (int(s.size()) >= w)
        return s.substr(0, std::size_t(w));
    const std::string blanks(std::size_t(w) - s.size(), ' ');
    return left ? s + blanks : blanks + s;
}

const char* fmt_of(const list_col& c) { return ds_vartab.fmt[c.var - 1]; }

// The numeric text of a cell, blanks stripped (value label or format).
std::string numtext(const list_opts& o, const list_col& c, double v)
{
    // Applies to the one missing code DS_MISSZ; other missing values still go through the format.
    // The empty text also counts as length 0 when compress measures the column.
    if (!o.dotz && v == DS_MISSZ)
        return "";
    std::string s;
    // The table pointer is set by set_widths(), so label texts appear only after that has run for
    // the column.
    if (c.table)
        nfmt_formatlblto(fmt_of(c), v, c.table, s);
    else
        nfmt_formatto(fmt_of(c), v, s);
    return strip(s);
}

std::string strvalue(const list_col& c, int obs)
{
    char buf[DS_STRMAX + 2];
    return ds_getstr(c.var, obs, buf);
}

std::string cutstr(const std::string& s, int w)
{
    if (int(s.size()) <= w)
        return s;
    // With two characters or fewer there is no room for text plus dots, so the text is just cut.
    // At width 5, "abcdefgh" becomes "abc..".
    if (w <= 2)
        return s.substr(0, std::size_t(w));
    return s.substr(0, std::size_t(w - 2)) + "..";
}

const char* footword(int kind) { return kind == -1 ? "Mean" : kind == -2 ? "Sum" : "N"; }

// The kind is -1 for the mean, -2 for the sum and -3 for the count, the same codes footword()
// uses. The count has its own format rather than the variable's, and a mean over no values comes
// out as missing instead of dividing by zero.
std::string footstat(const list_col& c, int kind)
{
    std::string s;
    if (kind == -3)
        nfmt_formatto("%20.0gc", c.count, s);
    else if (kind == -2)
        nfmt_formatto(fmt_of(c), c.sum, s);
    else
        nfmt_formatto(fmt_of(c), c.count > 0 ? c.sum / c.count : DS_MISSING, s);
    return strip(s);
}

// The heading text of a column for a width h.
std::string heading_for(const list_opts& o, const list_col& c, int h)
{
    // The varname characteristic replaces the name when it is present and not empty. It is cut to
    // 31 characters and then to h, while real names go through an abbreviation routine instead.
    if (o.subvar) {
        const char* t = ds_chartext(var_name(c.var), "varname");
        if (t && t[0]) {
            std::string s(t);
            if (s.size() > 31)
                s.resize(31);
            if (int(s.size()) > h)
                s.resize(std::size_t(h));
            return s;
        }
    }
    if (c.hasop)
        return prs_tsvar_abbrev(c.name.c_str(), h);
    return prs_varname_abbrev(c.name.c_str(), h);
}

bool fmt_left(const char* f) { return f[0] == '%' && f[1] == '-'; }

// Column widths of a context (from formats, or from the data with compress).
int set_widths(const list_opts& o, list_ctx& c)
{
    // The constant block has no footer rows. The number column is needed for observation numbers,
    // or for the footer words when no labvar column carries them; otherwise it shrinks to one
    // blank.
    const bool footrows = o.anyfoot && !c.constblock;
    c.obscol = (c.shownum || (footrows && o.labcol < 0)) ? o.obswidth : 1;
    int strlimit = o.strlimit;
    if (!o.clean) {
        // Caps strings so that a single column fits the line: linesize 80 with a number column of
        // 4 leaves 71, which becomes the limit if none or a larger one was set. At linesize 255
        // the room is 246 and no cap is applied. A limit of 0 means none.
        int room = o.linesize - c.obscol - 5;
        if (room < 3)
            room = 3;
        if (room - 2 < 80 && (strlimit == 0 || strlimit > room))
            strlimit = room;
    }
    for (std::size_t k = 0; k < c.cols.size(); ++k) {
        list_col& col = c.cols[k];
        const bool isstr = list_isstr(col);
        col.table = nullptr;
        if (o.labels && !isstr && ds_vartab.lbl[col.var - 1][0])
            col.table = lbl_find(ds_vartab.lbl[col.var - 1]);
        int w = nfmt_width(fmt_of(col));
        col.cut = false;
        // Compress discards the format's width and takes the longest text among the selected
        // cells, uncut; the string limit is applied further down.
        if (o.compress) {
            w = 0;
            for (int i = c.first; i <= c.last; ++i) {
                if (brk_poll())
                    return break_rc;
                if (!list_selected(i))
                    continue;
                int len = isstr ? int(std::strlen(strvalue(col, i).c_str()))
                                : int(numtext(o, col, list_value(col, i)).size());
                w = std::max(w, len);
            }
            // Footer texts can be wider than any cell, a sum above all, so they are measured too.
            // This reads sum and count, which the caller must have filled in by now.
            if (footrows) {
                if (int(k) == o.labcol)
                    w = std::max(w, 4);
                if (col.fmean)
                    w = std::max(w, int(footstat(col, -1).size()));
                if (col.fsum)
                    w = std::max(w, int(footstat(col, -2).size()));
                if (col.fN)
                    w = std::max(w, int(footstat(col, -3).size()));
            }
            if (w < 1)
                w = 1;
        }
        // Four is the length of "Mean", the longest footer word; a narrower labvar column would
        // cut it.
        if (int(k) == o.labcol && w < 4)
            w = 4;
        if (isstr && strlimit > 0 && w > strlimit) {
            w = strlimit;
            col.cut = true;
        }
        // The heading may use o.abbrev characters even over narrower data, and the column then
        // grows to fit it: data width 3, abbrev 8 and an eight-letter name give width 8.
        col.heading = heading_for(o, col, std::max(o.abbrev, w));
        col.width = std::max({w, int(col.heading.size()), 1});
        // Cut strings are set flush left whatever their format says; others follow the minus sign
        // in the format.
        col.left = col.cut || fmt_left(fmt_of(col));
    }
    return 0;
}

// Strings are compared over the full stored width of the variable, not just up to a terminator.
// For missing values the bytes are compared as well, so two cells with the same missing code match
// even where == would not hold, as with NaN.
bool same_value(const list_col& c, int a, int b)
{
    if (list_isstr(c))
        return std::memcmp(ds_celladdr(c.var, a), ds_celladdr(c.var, b), std::size_t(var_type(c.var))) == 0;
    const double x = ds_getnum(c.var, a), y = ds_getnum(c.var, b);
    return x == y || (ds_ismissing(x) && std::memcmp(&x, &y, sizeof x) == 0);
}

int choose_and_print(const list_opts& o, const list_ctx& c)
{
    int layout = o.layout;
    if (o.clean)
        layout = 0;
    if (layout < 0) {
        // Estimates the table's width: a number column of 4 and three columns of 8 need 4 + 2 + 3
        // * 11 = 39, which fits 80. Ten such columns need 116 and switch to the display layout. A
        // layout already set to 0 or 1 skips this test.
        int need = c.obscol + 2;
        for (const list_col& col : c.cols)
            need += col.width + 3;
        layout = need <= o.linesize ? 0 : 1;
    }
    return layout == 0 ? list_table(o, c) : list_display(o, c);
}

}  // namespace

// A column with a time-series operator counts as numeric whatever its base variable's type,
// because its values come from prs_ts_value().
bool list_isstr(const list_col& col) { return !col.hasop && ds_isstrtype(var_type(col.var)); }

double list_value(const list_col& col, int obs)
{
    if (col.hasop)
        return prs_ts_value(col.op, col.var, obs);
    return ds_getnum(col.var, obs);
}

bool list_selected(int obs) { return prs_ifobs(obs); }

// A negative kind is a footer row, a positive one an observation, and zero gives blanks. Footer
// words appear here only when no labvar column takes them.
std::string list_obscell(const list_opts& o, const list_ctx& c, int kind, int obs)
{
    if (kind < 0)
        return (o.labcol < 0 && !c.constblock) ? pad(footword(kind), c.obscol, false)
                                               : std::string(std::size_t(c.obscol), ' ');
    if (kind > 0 && c.shownum) {
        // Numbers restart within each by-group: with the group starting at observation 11,
        // observation 13 shows as 3, or as 13 with absolute.
        const int n = o.absolute ? obs : obs - prs_cmd.grp_first + 1;
        char buf[32];
        std::snprintf(buf, sizeof buf, o.obsfmt, n);
        return pad(buf, c.obscol, false);
    }
    return std::string(std::size_t(c.obscol), ' ');
}

std::string list_headcell(const list_col& col) { return pad(col.heading, col.width, col.left); }

std::string list_datacell(const list_opts& o, const list_col& col, int obs)
{
    // The string is cut before padding so that the dots show; pad() alone would drop the tail
    // silently.
    if (list_isstr(col))
        return pad(cutstr(strvalue(col, obs), col.width), col.width, col.left);
    return pad(numtext(o, col, list_value(col, obs)), col.width, col.left);
}

std::string list_footcell(const list_opts& o, const list_ctx& c, int colidx, int kind)
{
    const list_col& col = c.cols[std::size_t(colidx)];
    // The order of the tests matters: the constant block stays blank, then the labvar column shows
    // the footer word even if it also carries a statistic flag, and then unflagged columns stay
    // blank.
    if (c.constblock)
        return std::string(std::size_t(col.width), ' ');
    if (colidx == o.labcol)
        return pad(footword(kind), col.width, false);
    const bool flagged = kind == -1 ? col.fmean : kind == -2 ? col.fsum : col.fN;
    if (!flagged)
        return std::string(std::size_t(col.width), ' ');
    return pad(footstat(col, kind), col.width, col.left);
}

int cmd_list(int fast_default)
{
    prs_ifahead ahead;  // the `if` test evaluated ahead (list changes no data)
    if (int rc = prs_standard(list_syntax))
        return rc;
    // Later by-groups reuse the first group's parse: read the options again.
    if (prs_cmd.by_state == 2)
        prs_opt_unmark();
    // The varlist first: option getters may reuse the parser's arrays.
    list_ctx main;
    for (int i = 0; i < prs_cmd.vl_count; ++i) {
        list_col col;
        const prs_tsop* op = prs_vl_tsop(i);
        // An operator that amounts to nothing is treated as absent, so the column is read as the
        // plain variable and can be matched by sum(), labvar() and the like.
        col.hasop = op != nullptr && !prs_tsop_iszero(*op);
        if (col.hasop)
            col.op = *op;
        col.var = col.hasop ? prs_vl_basevar(i) : prs_vl_var(i);
        if (col.var < 1)
            continue;
        col.name = col.hasop ? prs_vl_name(i) : var_name(col.var);
        main.cols.push_back(col);
    }
    list_opts o;
    o.labels = prs_opt_onoff("label", 1, 1) != 0;
    o.obs = prs_opt_onoff("obs", 1, 1) != 0;
    o.dotz = prs_opt_onoff("dotz", 4, 1) != 0;
    o.divider = prs_opt_find(false, 3, "divider") != 0;
    o.clean = prs_opt_find(false, 5, "clean") != 0;
    o.subvar = prs_opt_find(false, 6, "subvarname") != 0;
    o.absolute = prs_opt_find(false, 3, "absolute") != 0;
    o.debug = prs_opt_find(false, 5, "DEBUG") != 0;
    const bool trim = prs_opt_onoff("trim", 2, 1) != 0;
    o.alloc2 = prs_opt_int("ALLOC2", 6, 0);
    char labvar[200] = {};
    prs_opt_string("labvar", 4, labvar, sizeof labvar);
    // last_found reflects the most recent option getter, so it has to be read before the next one
    // is called. The same holds for sepby and the footer options below.
    const bool haslabvar = prs_cmd.opts.last_found != 0;
    bool header_bare = prs_opt_find(false, 1, "header") != 0;
    const bool noheader = prs_opt_find(false, 3, "noheader") != 0;
    // The default -2 marks header(#) as not given, since 0 is a valid argument.
    const int header_n = prs_opt_int("header", 1, -2);
    const bool fast = prs_opt_onoff("fast", 1, fast_default ? 1 : 0) != 0;
    // For compress, display and table, -1 means not given, 0 switched off and 1 switched on; the
    // checks below depend on telling these apart.
    const int compress = prs_opt_onoff("compress", 1, -1);
    const int abbrev = prs_opt_int("abbreviate", 2, -1);
    const int display = prs_opt_onoff("display", 1, -1);
    const int table = prs_opt_onoff("table", 1, -1);
    const int sep = prs_opt_int("separator", 3, -1);
    int sepbyvars[10] = {};
    const int nsepby = prs_opt_varlist("sepby", 5, sepbyvars, 10);
    const bool hassepby = prs_cmd.opts.last_found != 0;
    const int strn = prs_opt_int("string", 3, -1);
    const int linesize = prs_opt_int("linesize", 4, -1);
    const bool dspace = prs_opt_find(false, 2, "doublespace") != 0;
    struct foot_opt {
        const char* name;
        int min;
        bool bare = false;
        bool given = false;
        std::vector<int> vars = {};
    };
    // The footer code picks its flag by position in this array, and entry 3 is the constant
    // option, so the order must not change.
    foot_opt foots[4] = {{"sum", 3}, {"mean", 4}, {"N", 1}, {"constant", 3}};
    for (foot_opt& f : foots) {
        // Each name is looked up both as a bare word and with a variable list, and both may be
        // given; the footer flags are then the union of the two.
        if (prs_opt_find(false, f.min, f.name)) {
            f.bare = f.given = true;
        }
        int vv[1000];
        const int n = prs_opt_varlist(f.name, f.min, vv, 1000);
        if (prs_cmd.opts.last_found) {
            f.given = true;
            f.vars.assign(vv, vv + n);
        }
    }
    if (int rc = prs_opt_check())
        return rc;

    if (fast && compress == 1)
        return out_errline("may not combine -fast- and -compress- options\n", RC_SYNTAX);
    // Compress is on by default unless fast is in force; an explicit choice wins, apart from the
    // fast and compress pair refused above.
    o.compress = compress == -1 ? !fast : compress == 1;
    if (o.clean && display == 1)
        return out_errline("may not specify both -clean- and -display- options\n", RC_SYNTAX);
    if (table == 1 && display == 1)
        return out_errline("may not specify both -table- and -display- options\n", RC_SYNTAX);
    // The second test can override the first: with both table and display switched off, the
    // display layout results.
    if (table == 1 || display == 0)
        o.layout = 0;
    if (display == 1 || table == 0)
        o.layout = 1;
    if (hassepby && sep != -1)
        return out_errline("options sep() and sepby() may not be combined\n", RC_SYNTAX);
    // Footer flags.
    for (int f = 0; f < 3; ++f) {
        foot_opt& fo = foots[f];
        if (!fo.given)
            continue;
        o.anyfoot = true;
        auto flag = [f](list_col& c) -> bool& { return f == 0 ? c.fsum : f == 1 ? c.fmean : c.fN; };
        if (fo.bare) {
            // A bare footer option skips string columns quietly, whereas naming a string variable
            // in the option is an error.
            for (list_col& c : main.cols)
                if (!list_isstr(c))
                    flag(c) = true;
        }
        for (int v : fo.vars) {
            list_col* hit = nullptr;
            // Columns with an operator are passed over, since the option's list holds plain
            // variable numbers that would also equal their base variable.
            for (list_col& c : main.cols)
                if (!c.hasop && c.var == v) {
                    hit = &c;
                    break;
                }
            if (!hit)
                return out_errline(std::string(fo.name) + "() variable " + var_name(v) + " not in varlist\n",
                                   RC_NOTFOUND);
            if (list_isstr(*hit))
                return out_errline(std::string("may not specify ") + fo.name + "() for string variable " + var_name(v) +
                                       "\n",
                                   RC_TYPEMISMATCH);
            flag(*hit) = true;
        }
    }
    o.fsum = foots[0].given;
    o.fmean = foots[1].given;
    o.fN = foots[2].given;
    // Ranges.
    o.abbrev = abbrev != -1 ? abbrev : (compress == 1 ? 1 : 8);
    if (abbrev != -1)
        if (int rc = prs_check_irange("abbreviate", abbrev, 1, 33))
            return rc;
    o.linesize = std::min(settings.linesize, 255);
    if (linesize != -1) {
        if (int rc = prs_check_irange("linesize", linesize, 30, 255))
            return rc;
        o.linesize = linesize;
    }
    if (sep != -1) {
        if (int rc = prs_check_irange("separator", sep, 0, 100000))
            return rc;
        o.separator = sep;
    } else if (dspace && interp_state.version < 800) {
        o.separator = 1;
    }
    if (strn != -1) {
        if (int rc = prs_check_irange("string", strn, 1, 100000))
            return rc;
        // Two characters are added for the dots: string(20) allows 22. From string(78) on the sum
        // reaches 80 and the limit is lifted altogether.
        o.strlimit = strn + 2 >= 80 ? 0 : strn + 2;
    }
    // A header count takes precedence over the bare forms; of those, noheader wins over header.
    if (header_n != -2) {
        if (int rc = prs_check_irange("header", header_n, 0, 100000))
            return rc;
        o.header_every = header_n;
        o.headon = true;
    } else if (header_bare || noheader) {
        o.header_every = -1;
        o.headon = header_bare && !noheader;
    }
    (void)header_bare;
    if (hassepby)
        o.sepby.assign(sepbyvars, sepbyvars + nsepby);
    if (o.clean) {
        o.divider = false;
        o.separator = 0;
    }
    // Switching trim off forces the clean table, and by coming after the option checks it also
    // overrides a requested display layout.
    if (!trim) {
        o.clean = true;
        o.divider = false;
        o.separator = 0;
        o.layout = 0;
    }
    if (o.clean)
        o.layout = 0;
    if (hassepby)
        o.separator = 0;
    // Observation-number format.
    const int lastobs = prs_cmd.in_last;
    static const char* const fmts[] = {"%3d.", "%4d.", "%5d.", "%6d.", "%7d.", "%8d."};
    // Chooses the narrowest format that holds the last observation number: 12345 gives fi = 2,
    // "%5d.", whose six characters match obswidth = fi + 4.
    int fi = lastobs < 1000       ? 0
             : lastobs < 10000    ? 1
             : lastobs < 100000   ? 2
             : lastobs < 1000000  ? 3
             : lastobs <= 9999999 ? 4
                                  : 5;
    // Without labvar the footer words stand in the number column, so it is made at least five
    // wide.
    if (o.anyfoot && !haslabvar && fi < 1)
        fi = 1;
    std::strcpy(o.obsfmt, fmts[fi]);
    o.obswidth = fi + 4;

    main.first = prs_cmd.in_first;
    main.last = prs_cmd.in_last;
    if (main.cols.empty() || main.last < main.first)
        return 0;
    // Counts the selected observations first, so nothing is printed when there are none, and
    // remembers the first one as the reference for the constancy tests.
    int nsel = 0, firstsel = 0;
    for (int i = main.first; i <= main.last; ++i) {
        if (brk_poll())
            return break_rc;
        if (list_selected(i)) {
            if (!nsel)
                firstsel = i;
            ++nsel;
        }
    }
    if (nsel == 0)
        return 0;
    // Constants.
    list_ctx cons;
    cons.constblock = true;
    // The block shows a single row, since its variables have the same value in each selected
    // observation.
    cons.first = firstsel;
    cons.last = firstsel;
    const foot_opt& cf = foots[3];
    std::vector<int> declared;
    if (cf.given) {
        std::vector<list_col> keep;
        for (list_col& c : main.cols) {
            bool move = false;
            // Columns with an operator or a footer statistic stay in the main listing even if
            // their values do not vary.
            if (!c.hasop && !c.fsum && !c.fmean && !c.fN) {
                // A variable named in constant() is moved at once and verified below, where a
                // difference is an error. Under the bare option a varying variable just stays in
                // the main listing.
                if (std::find(cf.vars.begin(), cf.vars.end(), c.var) != cf.vars.end()) {
                    move = true;
                    declared.push_back(c.var);
                } else if (cf.bare) {
                    move = true;
                    for (int i = firstsel + 1; i <= main.last && move; ++i) {
                        if (brk_poll())
                            return break_rc;
                        if (list_selected(i) && !same_value(c, firstsel, i))
                            move = false;
                    }
                }
            }
            (move ? cons.cols : keep).push_back(c);
        }
        main.cols = keep;
        for (int v : declared) {
            // Setting the variable number is enough here, because same_value() reads the stored
            // cells and not the column's layout fields.
            list_col probe;
            probe.var = v;
            for (int i = firstsel + 1; i <= main.last; ++i) {
                if (brk_poll())
                    return break_rc;
                if (list_selected(i) && !same_value(probe, firstsel, i))
                    return out_errline(std::string(var_name(v)) + " not constant\n", 459);
            }
        }
    }
    if (haslabvar) {
        std::string lv = labvar;
        // For a text of blanks alone the search returns npos, which erases the whole string; v is
        // then 0 and the error below follows.
        lv.erase(0, lv.find_first_not_of(' '));
        while (!lv.empty() && lv.back() == ' ')
            lv.pop_back();
        const int v = lv.empty() ? 0 : var_lookup(lv.c_str());
        o.labcol = -1;
        // The index must refer to main.cols as it stands after constants were moved out, so a
        // variable moved to the constant block is not found here.
        for (std::size_t k = 0; v > 0 && k < main.cols.size(); ++k)
            if (!main.cols[k].hasop && main.cols[k].var == v)
                o.labcol = int(k);
        if (o.labcol < 0)
            return out_errline("labvar() not found in varlist\n", RC_NOTFOUND);
        // The column is dropped after the lookup, so a wrong name is reported even when there are
        // no footer rows to label.
        if (!o.anyfoot)
            o.labcol = -1;
    }
    if (!cons.cols.empty()) {
        // The constant block gets its own copy of the options: labcol is an index into main.cols
        // and would point at the wrong column here, and the footer belongs to the main listing.
        list_opts co = o;
        co.labcol = -1;
        co.anyfoot = false;
        cons.shownum = false;
        if (int rc = set_widths(co, cons))
            return rc;
        if (int rc = choose_and_print(co, cons))
            return rc;
    }
    if (main.cols.empty()) {
        out_classguard keep(OUT_TEXT);
        // With an if condition the selected observations are counted, otherwise the whole range.
        const int n = prs_cmd.if_given ? nsel : main.last - main.first + 1;
        const int obscol = (o.obs || (o.anyfoot && o.labcol < 0)) ? o.obswidth : 1;
        std::string s(std::size_t(obscol + 1), ' ');
        s += "(no variables vary in " + std::to_string(n) + " observation" + (n == 1 ? "" : "s") + ")";
        out_text(s);
        return out_nl();
    }
    if (o.anyfoot) {
        for (int i = main.first; i <= main.last; ++i) {
            if (brk_poll())
                return break_rc;
            if (!list_selected(i))
                continue;
            for (list_col& c : main.cols) {
                if (!(c.fsum || c.fmean || c.fN))
                    continue;
                const double v = list_value(c, i);
                // Missing values enter neither sum nor count: 2, missing and 4 give sum 6, N 2 and
                // mean 3.
                if (ds_ismissing(v))
                    continue;
                c.sum += v;
                c.count += 1;
            }
        }
    }
    // Must be set before set_widths(), which reads it to size the number column.
    main.shownum = o.obs;
    if (int rc = set_widths(o, main))
        return rc;
    return choose_and_print(o, main);
}
