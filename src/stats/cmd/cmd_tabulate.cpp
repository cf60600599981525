// The entry of `tabulate` and `oneway` and what their tables share: the
// inclusion test of one observation, the distinct values of a variable and
// their order, counts in a fixed width and the stub header.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "tab_cmd.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/core/lex.h"
#include "zanto/data/dataset.h"
#include "zanto/estimation/estimation.h"
#include "zanto/expr/expr.h"
#include "zanto/data/labels.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/core/textwrap.h"
#include "zanto/data/varlabels.h"

// Parses a `tabulate` or `oneway` line, routes it, and supplies the helpers its tables share.
// Control runs from cmd_tabulate to tab_dispatch and on to sum_engine, tab_oneway or tab_twoway.
// tab_obsweight decides whether an observation counts and with what weight. tab_values numbers
// distinct values in the order they are met, tab_direct keeps those numbers in an array for whole
// numbers, and sorted() gives the display order afterwards. The printing helpers write pieces of a
// line, so their order and the text class set by an earlier piece matter.
constexpr prs_spec tab_dispatch_syntax{.by = prs_allowed,
                                       .varlist = prs_required,
                                       .weights = prs_optional,
                                       .wgtmask = prs_aweight | prs_fweight | prs_iweight,
                                       .options = prs_allowed};

// Clearing rpending tells cmd_tabulate that the results have been begun, so it does not begin them
// again after the command has run.
void tab_call::take_results()
{
    res_rclass_begin();
    rpending = false;
}

// found_kind must be read straight after res_r_update: unless it is 1, the scalar is created by
// res_r_scalar. The value goes into oldres in both cases, so slot has to be a valid index there.
void tab_setresult(const char* name, int slot, double value)
{
    res_r_update(name, value);
    if (res_store.found_kind != 1)
        res_r_scalar(name, value);
    res_store.oldres[slot] = value;
}

// Without the option, given is false, out keeps its old content and the result is 0. Otherwise the
// trimmed name is checked and the code of that check returned. last_found belongs to the latest
// option read, so it is taken before anything else is parsed.
int tab_nameoption(const char* name, int min, std::string& out, bool& given)
{
    char buf[200];
    prs_opt_string(name, min, buf, sizeof buf);
    given = prs_cmd.opts.last_found != 0;
    if (!given)
        return 0;
    out = lex_trim(buf);
    return lex_chkname(out.c_str(), true);
}

// The values lie row by row: with 3 columns, element (1, 2) comes from values[1 * 3 + 2], the
// sixth. The vector must hold rows * cols numbers. If mat_new fails, its code is returned before
// any element is written.
int tab_storematrix(const std::string& name, int rows, int cols, const std::vector<double>& values)
{
    mat_nsguard keep;
    mat_desc d;
    if (int rc = mat_new(&d, name.c_str(), MAT_FULL, rows, cols))
        return rc;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            mat_set(&d, i, j, values[std::size_t(i) * std::size_t(cols) + std::size_t(j)]);
    return 0;
}

namespace {

// Routes a parsed line: oneway, tables of summary statistics, or the one-
// and two-way frequency tables.
int tab_dispatch(tab_call& call, int oneway)
{
    if (prs_cmd.by_state != 0)
        prs_opt_unmark();
    if (int rc = prs_standard(tab_dispatch_syntax))
        return rc;
    const int n = prs_cmd.vl_count;
    // With the test for more than two below, oneway needs exactly two variables and tabulate takes
    // one or two.
    if (n < 1 || (oneway && n < 2))
        return err_msg(RC_TOOFEWVARS);
    if (n > 2)
        return err_msg(RC_TOOMANYVARS);
    // The first variable of oneway is the one analysed and the second forms the groups; the 0 says
    // there is no second classifying variable.
    if (oneway)
        return sum_engine(call, prs_vl_var(0), prs_vl_var(1), 0, true);
    char name[200];
    prs_opt_string("summarize", 1, name, sizeof name);
    if (prs_cmd.opts.last_found) {
        const int v = varname_lookup(lex_trim(name), 1, false);
        // varname_lookup reports failure as a negated return code, so the sign is turned back
        // here.
        if (v < 0)
            return -v;
        return sum_engine(call, v, prs_vl_var(0), n == 2 ? prs_vl_var(1) : 0, false);
    }
    // Only frequency tables get this far, since both kinds of summary table have returned above.
    if (prs_cmd.exp_given)
        est_wgtassumed(prs_fweight);
    return n == 1 ? tab_oneway(call) : tab_twoway(call);
}

}  // namespace

// tabulate (0) and oneway (1).
int cmd_tabulate(int oneway)
{
    // The `if` test evaluated ahead: the variables of generate() are added
    // after the condition is compiled, so it cannot read them.
    prs_ifahead ahead;
    tab_call call;
    const int rc = tab_dispatch(call, oneway);
    // If rpending is still set, no table has called take_results, and the results are begun here
    // whether or not the command failed.
    if (call.rpending)
        res_rclass_begin();
    return rc;
}

// ---------------------------------------------------------------------------
// Inclusion of one observation
// ---------------------------------------------------------------------------

int tab_obsweight(bool allow_missing, int obs, double* weight)
{
    *weight = 0;
    if (int rc = brk_poll())
        return rc;
    // A result of -1 leaves the observation out without an error, 0 includes it with *weight set,
    // and other values are codes that must end the command.
    if (!prs_ifobs(obs))
        return -1;
    // Only variables in the varlist are tested. A string counts as missing when it is empty, that
    // is, when its first byte is zero.
    if (!allow_missing) {
        for (int k = 0; k < prs_cmd.vl_count; ++k) {
            const int v = prs_vl_var(k);
            const int t = var_type(v);
            if (ds_isstrtype(t) ? *ds_celladdr(v, obs) == 0 : ds_ismissing(ds_getnum(v, obs)))
                return -1;
        }
    }
    if (!prs_cmd.exp_given) {
        *weight = 1;
        return 0;
    }
    const double w = expr_evalnum(&prs_expcode(), obs);
    // Missing is tested first because its code is a large number, which would pass the sign test
    // below. A zero weight drops the observation quietly; a negative one is an error.
    if (ds_ismissing(w) || w == 0)
        return -1;
    if (w < 0)
        return err_msg(402);
    // Only frequency weights must be whole: 2.5 gives error 401 as an fweight but is accepted as
    // an aweight or iweight.
    if (prs_cmd.wgt_typeeff == prs_fweight && w != std::floor(w))
        return err_msg(401);
    *weight = w;
    return 0;
}

// ---------------------------------------------------------------------------
// Distinct values
// ---------------------------------------------------------------------------

namespace {

// Exact equality of numbers as a hash key: 0 and -0 are one value.
std::uint64_t numkey(double v) { return std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v); }

// Up to this many values a linear search beats the hash.
constexpr int linear_limit = 16;

}  // namespace

// The type code of a string variable is also its width in bytes. Sizing buf_ from it once lets
// index() reuse the buffer for each observation.
tab_values::tab_values(int var, int limit) : var_(var), str_(ds_isstrtype(var_type(var))), limit_(limit)
{
    if (str_)
        buf_.resize(std::size_t(var_type(var)) + 1);
}

// Tries the value found last, then a linear search, then the hash. Data with runs of equal values
// mostly stop at the first step. Gives -1 for a value not met yet.
int tab_values::lookup(double v) const
{
    const int n = count();
    if (hint_ < n && num_[std::size_t(hint_)] == v)
        return hint_;
    // index() fills the hash from the very first value, so passing from 16 to 17 values needs no
    // rebuilding.
    if (n <= linear_limit) {
        for (int k = 0; k < n; ++k)
            if (num_[std::size_t(k)] == v)
                return hint_ = k;
        return -1;
    }
    auto it = numidx_.find(numkey(v));
    return it == numidx_.end() ? -1 : (hint_ = it->second);
}

// Takes the same three steps as for numbers. Strings match byte for byte, so upper and lower case
// are different values.
int tab_values::lookup(const std::string& s) const
{
    const int n = count();
    if (hint_ < n && txt_[std::size_t(hint_)] == s)
        return hint_;
    if (n <= linear_limit) {
        for (int k = 0; k < n; ++k)
            if (txt_[std::size_t(k)] == s)
                return hint_ = k;
        return -1;
    }
    auto it = txtidx_.find(s);
    return it == txtidx_.end() ? -1 : (hint_ = it->second);
}

// Looks a value up without adding it, so -1 here means that index() has not met it.
int tab_values::find(int obs) const
{
    if (str_) {
        // A string that fills its variable has no closing zero byte, so the length is bounded by
        // the width.
        const char* p = reinterpret_cast<const char*>(ds_celladdr(var_, obs));
        return lookup(std::string(p, strnlen(p, std::size_t(var_type(var_)))));
    }
    return lookup(ds_getnum(var_, obs));
}

int tab_valueindex(tab_values& vals, int obs) { return vals.index(obs); }

// Returns the number of the observation's value, adding the value if it is new. Values 5, 3, 5, 9
// get 0, 1, 0, 2. These numbers do not change later, so callers may use them as subscripts while
// still reading data.
int tab_values::index(int obs)
{
    if (str_) {
        const char* p = reinterpret_cast<const char*>(ds_celladdr(var_, obs));
        buf_.assign(p, strnlen(p, std::size_t(var_type(var_))));
        if (int k = lookup(buf_); k >= 0)
            return k;
    } else {
        if (int k = lookup(ds_getnum(var_, obs)); k >= 0)
            return k;
    }
    const int k = count();
    // The limit is tested only after the lookup has failed, so known values are still found when
    // the table is full. The negated code cannot be mistaken for an index.
    if (k >= limit_) {
        err_msg(RC_TOOMANYVALUES);
        return -RC_TOOMANYVALUES;
    }
    // first_ grows together with txt_ or num_, so entry k of each describes the same value. For
    // strings, buf_ still holds the text read above.
    first_.push_back(obs);
    if (str_) {
        txt_.push_back(buf_);
        txtidx_.emplace(buf_, k);
    } else {
        const double v = ds_getnum(var_, obs);
        num_.push_back(v);
        numidx_.emplace(numkey(v), k);
    }
    hint_ = k;
    return k;
}

bool tab_values::less(int a, int b) const
{
    if (str_)
        return txt_[std::size_t(a)] < txt_[std::size_t(b)];
    return num_[std::size_t(a)] < num_[std::size_t(b)];
}

// Gives value numbers in ascending order of value, followed by one extra entry equal to count()
// that takes no part in the sort. Values met as 5, 3, 9 give 1, 0, 2, 3.
std::vector<int> tab_values::sorted() const
{
    std::vector<int> order(std::size_t(count()) + 1);
    for (int k = 0; k <= count(); ++k)
        order[std::size_t(k)] = k;
    std::sort(order.begin(), order.end() - 1, [this](int a, int b) { return less(a, b); });
    return order;
}

std::vector<int> tab_sortvalues(const tab_values& vals) { return vals.sorted(); }

// ---------------------------------------------------------------------------
// The cache of whole numbers
// ---------------------------------------------------------------------------

namespace {

// The slots of a window opened at the first whole number met.
constexpr int window_slots = 65536;

}  // namespace

// Types byte and int get a slot for each value they can hold. Other numeric types wait, with open_
// set, for outside() to place a window; strings get no slots at all.
tab_direct::tab_direct(const tab_values& vals)
{
    if (vals.is_string())
        return;
    const int t = var_type(vals.var());
    if (t == DS_BYTE) {
        lo_ = DS_BYTE_MIN;
        hi_ = DS_BYTE_MAX;
    } else if (t == DS_INT) {
        lo_ = DS_INT_MIN;
        hi_ = DS_INT_MAX;
    } else {
        open_ = true;
        return;
    }
    // -1 marks a value not met yet, as 0 is a valid value number.
    slot_.assign(std::size_t(hi_ - lo_) + 1, -1);
    rawlo_ = std::int32_t(lo_);
    rawslots_ = std::uint32_t(slot_.size());
}

// k is the slot to fill. It is written only for a valid number, so an error code such as too many
// values is returned but never cached.
int tab_direct::first_meeting(tab_values& vals, int& k, int obs)
{
    const int found = vals.index(obs);
    if (found >= 0)
        k = found;
    return found;
}

int tab_direct::outside(tab_values& vals, double x, int obs)
{
    // The window opens at the first whole number well inside the range of
    // int, so that its ends and slots stay exact.
    if (open_ && std::floor(x) == x && std::fabs(x) <= 1073741824.0) {
        // open_ is cleared before index() is called again, so the window is placed only once. A
        // first value of 100 gives ends -32668 and 32867 and sits in slot 32768.
        open_ = false;
        lo_ = x - window_slots / 2;
        hi_ = lo_ + (window_slots - 1);
        slot_.assign(window_slots, -1);
        rawlo_ = std::int32_t(lo_);
        rawslots_ = window_slots;
        return index(vals, x, obs);
    }
    // Fractions and numbers beyond the window are searched for in vals. The numbering is the same
    // either way, because the slots only hold numbers that vals gave out.
    return vals.index(obs);
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

int tab_printcount(int width, double value)
{
    // Formats two columns wider than asked and cuts the extra blanks off the left. For width 11, a
    // text of 9 characters arrives with 4 blanks and keeps 2. A text too long for the column is
    // formatted again at the column's own width. Any width but 11 uses the formats meant for 10.
    std::string s;
    nfmt_formatto(width == 11 ? "%13.0gc" : "%12.0gc", value, s);
    const std::size_t lead = s.find_first_not_of(' ');
    const std::size_t len = lead == std::string::npos ? 0 : s.size() - lead;
    if (len <= std::size_t(width) && s.size() >= std::size_t(width))
        return out_textin(OUT_RESULT, s.substr(s.size() - std::size_t(width)));
    return nfmt_printin(OUT_RESULT, width == 11 ? "%11.0gc" : "%10.0gc", value);
}

int tab_printright(const std::string& text, int width)
{
    out_spaces(width - int(text.size()));
    return out_text(text);
}

// The blanks set the output class and the text after them is printed in it.
int tab_printright(unsigned char cls, const std::string& text, int width)
{
    out_spacesin(cls, width - int(text.size()));
    return out_text(text);
}

int tab_printstr(int var, int obs, int width)
{
    const char* p = reinterpret_cast<const char*>(ds_celladdr(var, obs));
    std::string s(p, strnlen(p, std::size_t(var_type(var))));
    if (int(s.size()) > width)
        s.resize(std::size_t(width));
    return tab_printright(s, width);
}

std::string tab_valuetext(const tab_values& v, int k, int width, const lbl_table* labels, const char* fmt)
{
    std::string s;
    if (v.is_string()) {
        s = v.text(k);
    } else {
        char buf[256];
        if (labels && lbl_valuetext(labels, v.number(k), buf, sizeof buf))
            s = buf;
        else {
            nfmt_formatto(fmt, v.number(k), s);
            const std::size_t lead = s.find_first_not_of(' ');
            s = lead == std::string::npos ? std::string() : s.substr(lead);
        }
    }
    // Cutting to width also keeps the padding count in tab_printright from going negative.
    if (int(s.size()) > width)
        s.resize(std::size_t(width));
    return s;
}

// Variables are numbered from 1, hence var - 1. tab_valuetext takes a null table to mean that
// values are shown through their format.
const lbl_table* tab_labels(int var, bool on)
{
    if (!on || ds_isstrtype(var_type(var)) || ds_vartab.lbl[var - 1][0] == 0)
        return nullptr;
    return lbl_find(ds_vartab.lbl[var - 1]);
}

std::string tab_varlabel(int var)
{
    char buf[VAR_LABELMAX + 1];
    var_getlabeln(var, buf, sizeof buf);
    return buf[0] ? std::string(buf) : std::string(var_name(var));
}

int tab_paneltotal()
{
    // Five blanks and "Total" fill ten columns, the length of the last stretch drawn by
    // tab_panelrule.
    out_qtxin(OUT_TEXT, "{c |}");
    out_spaces(5);
    out_text("Total");
    return out_nl();
}

// Each column takes 11 places. A stub of 12 with 3 columns gives 12 + 1 + 33 + 1 + 10 = 57.
int tab_panelrule(int stubwidth, int columns)
{
    out_qtxin(OUT_TEXT, "{hline " + std::to_string(stubwidth) + "}{c +}{hline " + std::to_string(11 * columns) +
                            "}{c +}{hline 10}");
    return out_nl();
}

// Leaves the last line open, without a newline, so the caller can go on with column headings after
// the bar. That is also why it ends by returning break_rc instead of a newline's code.
int tab_stubheader(int var, int width, const std::string& heading, int colwidth)
{
    const std::string stub = tab_varlabel(var);
    const int sw = width - 1 > 0 ? width - 1 : 1;
    const int ns = tab_textlines(stub.c_str(), sw);
    char piece[256];
    // Both loops run at least once (ns >= 1): each prints in the text class.
    if (heading.empty()) {
        for (int k = 1; k <= ns; ++k) {
            tab_textpiece(piece, sizeof piece, k, sw, stub.c_str(), true);
            tab_printright(OUT_TEXT, piece, width - 1);
            out_space();
            out_vbar();
            if (k < ns)
                if (int rc = out_nl())
                    return rc;
        }
        return break_rc;
    }
    const int hw = colwidth - 1 > 0 ? colwidth - 1 : 1;
    const int nh = tab_textlines(heading.c_str(), hw);
    const int d = std::max(ns, nh + 1);
    for (int line = 1; line <= d; ++line) {
        const int k = line - (d - ns);
        if (k >= 1) {
            tab_textpiece(piece, sizeof piece, k, sw, stub.c_str(), true);
            tab_printright(OUT_TEXT, piece, width - 1);
            out_space();
        } else {
            out_spacesin(OUT_TEXT, width);
        }
        out_vbar();
        const int h = line - (d - 1 - nh);
        if (line < d && h >= 1 && h <= nh) {
            tab_textpiece(piece, sizeof piece, h, hw, heading.c_str(), true);
            // Centres the piece: with colwidth 33 and 10 characters, (32 - 10) / 2 + 1 = 12 blanks
            // go first.
            out_spaces((colwidth - 1 - int(std::strlen(piece))) / 2 + 1);
            out_text(piece);
        }
        if (line < d)
            if (int rc = out_nl())
                return rc;
    }
    return break_rc;
}
