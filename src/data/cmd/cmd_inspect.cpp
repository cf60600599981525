// inspect: a one-screen profile of each variable (counts by sign and
// integerness, missing values, a small histogram, range, distinct values and
// the values its value label leaves undocumented).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "zanto/data/varlabels.h"
#include "zanto/data_cmd/commands.h"

// Parses the command line, then takes the chosen variables one at a time through three steps that
// share a profile: scan reads the observations and fills the counts, histogram turns the kept
// values into bar heights, and print_profile writes the screen and stores the r() scalars. The
// order matters, because histogram needs the range and distinct values from scan, and
// print_profile needs the heights. Each variable stores its scalars under the same names. A
// nonzero code from a step ends the command before the next variable.
constexpr prs_spec inspect_syntax{.by = prs_allowed};

namespace {

// min and max stay at DS_MISSING until a value is seen. labelled counts observations, not distinct
// values.
struct profile {
    double min = DS_MISSING, max = DS_MISSING;
    long neg = 0, negint = 0, zero = 0, pos = 0, posint = 0, missing = 0, labelled = 0;
    // Kept as floats and capped at 100 entries, so doubles that round to the same float count once
    // and a size of 100 means "more than 99".
    std::vector<float> distinct;
    std::vector<double> values;  // the marked values, for the histogram
    int bins = 0;
    int height[5] = {};
};

std::string count5(long n)
{
    if (n == 0)
        return "    -";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5ld", n);
    return buf;
}

int count_line(long total, long ints)
{
    out_textin(OUT_RESULT, count5(total) + "     " + count5(ints) + "      " + count5(total - ints));
    return out_nl();
}

// Variable numbers start at 1, hence v - 1 in the ds_vartab arrays. Returns 0, or the break code
// as soon as a poll reports one.
int scan(int v, int mark, profile& p)
{
    const lbl_table* tbl = ds_vartab.lbl[v - 1][0] ? lbl_find(ds_vartab.lbl[v - 1]) : nullptr;
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (prs_cmd.if_given && expr_evalnum(&prs_ifcode(), i) == 0) {
            ds_putlong(mark, i, 0);
            continue;
        }
        const double x = ds_getnum(v, i);
        if (ds_ismissing(x)) {
            ds_putlong(mark, i, 0);
            ++p.missing;
            continue;
        }
        ds_putlong(mark, i, 1);
        p.values.push_back(x);
        // Both tests also hold while the field is still DS_MISSING, so the first value sets min
        // and max alike.
        if (p.min >= DS_MISSING || x < p.min)
            p.min = x;
        if (p.max >= DS_MISSING || x > p.max)
            p.max = x;
        const bool isint = x == std::floor(x);
        if (x < 0) {
            ++p.neg;
            p.negint += isint;
        } else if (x == 0)
            ++p.zero;
        else {
            ++p.pos;
            p.posint += isint;
        }
        // Only integers are looked up. With no table found labelled stays 0, and print_profile
        // then reports every nonmissing observation as undocumented if a label name is attached.
        if (isint && tbl && lbl_valuetext(tbl, x, nullptr, 0))
            ++p.labelled;
        if (p.distinct.size() < 100) {
            const float f = float(x);
            bool known = false;
            for (float d : p.distinct)
                if (d == f) {
                    known = true;
                    break;
                }
            if (!known)
                p.distinct.push_back(f);
        }
    }
    return 0;
}

// Uses one bin per distinct value up to five; with no values there are no bins and all heights
// stay 0.
void histogram(profile& p)
{
    const int nd = int(p.distinct.size());
    p.bins = nd < 5 ? nd : 5;
    if (p.values.empty()) {
        p.bins = 0;
        return;
    }
    if (nd == 1) {
        p.height[0] = 6;
        return;
    }
    long counts[5] = {};
    const double width = (p.max - p.min) / p.bins;
    for (double x : p.values) {
        int k = 0;
        // A value on a boundary goes to the upper bin, and the bound on k keeps the maximum in the
        // last one. With range 0 to 10 and five bins the width is 2: x = 2 lands in bin 1 and x =
        // 10 in bin 4.
        while (k < p.bins - 1 && !(p.min + (k + 1) * width > x))
            ++k;
        ++counts[k];
    }
    long largest = 0;
    for (int k = 0; k < p.bins; ++k)
        largest = counts[k] > largest ? counts[k] : largest;
    // The fullest bin gets 6 and the others are cut down to a whole number: 3 against a largest of
    // 10 gives 18.5 / 10, so 1. A bin under a sixth of the largest gets 0. largest is at least 1
    // here because values is not empty.
    for (int k = 0; k < p.bins; ++k)
        p.height[k] = int((6.0 * double(counts[k]) + 0.5) / double(largest));
}

int print_profile(int v, const profile& p)
{
    out_classguard keep;
    const std::string name = var_name(v);
    char lab[128];
    // Limits the label so that name, colon, two blanks and label take at most 46 columns, leaving
    // the counts to start after column 47. An 8-character name leaves room for 35.
    const int room = 43 - int(name.size());
    var_getlabeln(v, lab, std::size_t(room > 0 ? room + 1 : 1));
    std::string head = name + ":  " + lab;
    const std::size_t headlen = name.size() + std::strlen(lab) + 3;
    if (head.size() < 47)
        head.append(47 - head.size(), ' ');
    out_flushin(OUT_RESULT);
    out_text(head);
    out_textin(OUT_TEXT, "Number of Observations");
    out_nl();
    out_qtx("{hline " + std::to_string(headlen) + "}");
    if (headlen < 67)
        out_spaces(int(67 - headlen));
    out_text("Non-");
    out_nl();
    out_spaces(47);
    out_text("Total   Integers    Integers");
    if (int rc = out_nl())
        return rc;
    const long total = p.neg + p.zero + p.pos;
    const long ints = p.negint + p.zero + p.posint;
    // Rows run from the top of the bars down, each pairing one level with one line of counts. The
    // bar part takes 3 + 20 + 9 = 32 columns and the caption 15, which again makes 47.
    for (int level = 6; level >= 1; --level) {
        out_markupin(OUT_TEXT, "{c |}");
        out_text("  ");
        std::string bars;
        for (int k = 0; k < 5; ++k) {
            char ch = ' ';
            if (k < p.bins && p.height[k] >= level)
                ch = '#';
            else if (level == 1 && k < p.bins)
                ch = '.';
            bars += ch;
            bars += "   ";
        }
        bars += "         ";
        out_textin(OUT_RESULT, bars);
        switch (level) {
        case 6:
            out_textin(OUT_TEXT, "Negative       ");
            count_line(p.neg, p.negint);
            break;
        case 5:
            out_textin(OUT_TEXT, "Zero           ");
            count_line(p.zero, p.zero);
            break;
        case 4:
            out_textin(OUT_TEXT, "Positive       ");
            count_line(p.pos, p.posint);
            break;
        case 3:
            out_spacesin(OUT_TEXT, 15);
            out_qtx("{hline 5}     {hline 5}      {hline 5}");
            out_nl();
            break;
        case 2:
            out_textin(OUT_TEXT, "Total          ");
            count_line(total, ints);
            break;
        default:
            out_textin(OUT_TEXT, "Missing        ");
            out_textin(OUT_RESULT, count5(p.missing));
            out_nl();
        }
        // The results of count_line and out_nl are dropped in the switch, so a break during the
        // row is picked up here.
        if (break_rc)
            return break_rc;
    }
    out_markupin(OUT_TEXT, "{c +}{hline 22}{col 48}{hline 5}");
    out_nl();
    std::string mn;
    nfmt_formatto("%9.0g", p.min, mn);
    mn.erase(0, mn.find_first_not_of(' ') == std::string::npos ? mn.size() : mn.find_first_not_of(' '));
    if (mn.size() < 14)
        mn.append(14 - mn.size(), ' ');
    std::string mx;
    // A single value, or none at all, prints just the minimum; nine blanks hold the place so the
    // count column does not move.
    if (p.max == p.min || (ds_ismissing(p.max) && ds_ismissing(p.min)))
        mx = std::string(9, ' ');
    else
        nfmt_formatto("%9.0g", p.max, mx);
    out_textin(OUT_RESULT, mn + mx + std::string(24, ' ') + count5(total + p.missing));
    out_nl();
    res_r_scalar("N", double(total));
    res_r_scalar("N_neg", double(p.neg));
    res_r_scalar("N_0", double(p.zero));
    res_r_scalar("N_pos", double(p.pos));
    res_r_scalar("N_negint", double(p.negint));
    res_r_scalar("N_posint", double(p.posint));
    if (p.distinct.size() >= 100) {
        out_textin(OUT_TEXT, "(More than 99 unique values)");
        out_nl();
        res_r_scalar("N_unique", DS_MISSING);
    } else {
        const int nd = int(p.distinct.size());
        const std::string t = "(" + std::to_string(nd) + " unique value";
        // Centres the note in 21 columns: "(7 unique value" has 15 characters, so 3 blanks go
        // first.
        const int lead = (21 - int(t.size())) / 2;
        if (lead > 0)
            out_spacesin(OUT_TEXT, lead);
        out_textin(OUT_TEXT, t + (nd > 1 ? "s" : "") + ")");
        out_nl();
        res_r_scalar("N_unique", nd);
    }
    if (ds_vartab.lbl[v - 1][0]) {
        // Counts observations: an unlabelled 9 occurring four times adds 4. Nonintegers are never
        // looked up, so they land here too.
        const long undoc = total - p.labelled;
        out_nl();
        out_spaces(6);
        out_text(name + " is labeled ");
        if (undoc == 0)
            out_text("and all values are");
        else
            out_text("but " + std::to_string(undoc) + " value" + (undoc == 1 ? " is" : "s are") + " NOT");
        out_text(" documented in the label.");
        out_nl();
        res_r_scalar("N_undoc", double(undoc));
    } else {
        res_r_scalar("N_undoc", DS_MISSING);
    }
    return break_rc;
}

}  // namespace

int cmd_inspect(int)
{
    if (int rc = prs_standard(inspect_syntax))
        return rc;
    std::vector<int> vars;
    for (int i = 0; i < prs_cmd.vl_count; ++i)
        if (prs_vl_var(i) > 0)
            vars.push_back(prs_vl_var(i));
    res_rclass_begin();
    const int mark = var_addtemp(DS_LONG, true);
    // A negative result carries the error code, turned positive for the caller.
    if (mark < 0)
        return -mark;
    for (int v : vars) {
        // Declared inside the loop so that each variable starts from zero counts and an unset
        // range.
        profile p;
        if (int rc = scan(v, mark, p))
            return rc;
        histogram(p);
        if (int rc = print_profile(v, p))
            return rc;
    }
    return 0;
}
