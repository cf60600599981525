// list: the table layout, one framed row per observation.
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"
#include "list_private.h"

namespace {

// Prints a framed table straight to the output, one line at a time. list_table walks the selected
// observations and decides when a heading, a separating rule or a footer is due, while list_row
// and list_rule produce the single lines. Those two must agree on every character position, or
// bars and junctions no longer meet. With clean the rules are left out and blanks stand in for the
// bars.
enum { RULE_TOP, RULE_MID, RULE_BOT };

int list_rule(const list_opts& o, const list_ctx& c, int kind)
{
    if (o.clean)
        return 0;
    static const char* const lefts[] = {"{c TLC}", "{c LT}", "{c BLC}"};
    static const char* const rights[] = {"{c TRC}", "{c RT}", "{c BRC}"};
    static const char* const junctions[] = {"{c TT}", "{c +}", "{c BT}"};
    std::string s(std::size_t(c.obscol + 1), ' ');
    s += lefts[kind];
    for (std::size_t k = 0; k < c.cols.size(); ++k) {
        // The 2 covers the blank that list_row prints on each side of the cell, so a column 8 wide
        // gets a line of 10.
        s += "{hline " + std::to_string(c.cols[k].width + 2) + "}";
        if (k + 1 < c.cols.size())
            s += o.divider ? junctions[kind] : "{c -}";
        else
            s += rights[kind];
    }
    out_classguard keep;
    out_markupin(OUT_TEXT, s);
    return out_nl();
}

// kind 0 heading, > 0 an observation, -1 mean, -2 sum, -3 count.
int list_row(const list_opts& o, const list_ctx& c, int kind)
{
    out_classguard keep;
    out_textin(OUT_TEXT, list_obscell(o, c, kind, kind) + " ");
    if (o.clean)
        out_text(" ");
    else
        out_qtx("{c |}");
    for (std::size_t k = 0; k < c.cols.size(); ++k) {
        std::string cell;
        bool textclass = false;
        if (kind == 0)
            cell = list_headcell(c.cols[k]);
        else if (kind > 0)
            cell = list_datacell(o, c.cols[k], kind);
        else {
            cell = list_footcell(o, c, int(k), kind);
            textclass = int(k) == o.labcol;
        }
        out_textin(textclass ? OUT_TEXT : OUT_RESULT, " " + cell + " ");
        if (k + 1 < c.cols.size()) {
            if (o.divider && !o.clean)
                out_markupin(OUT_TEXT, "{c |}");
            else
                out_textin(OUT_TEXT, " ");
        }
    }
    if (o.clean)
        out_textin(OUT_TEXT, " ");
    else
        out_markupin(OUT_TEXT, "{c |}");
    return out_nl();
}

int heading_block(const list_opts& o, const list_ctx& c)
{
    out_flush();
    if (o.headon) {
        list_rule(o, c, RULE_TOP);
        list_row(o, c, 0);
        return list_rule(o, c, RULE_MID);
    }
    return list_rule(o, c, RULE_TOP);
}

// Strings are compared over the whole field, with the type number serving as its length in bytes.
// For numbers, == lets 0 and -0 match, and the bitwise test makes a NaN equal to one with the same
// bits, so that a run of them stays in one section.
bool differs(int var, int a, int b)
{
    if (ds_isstrtype(var_type(var)))
        return std::memcmp(ds_celladdr(var, a), ds_celladdr(var, b), std::size_t(var_type(var))) != 0;
    const double x = ds_getnum(var, a), y = ds_getnum(var, b);
    return !(x == y || std::memcmp(&x, &y, sizeof x) == 0);
}

}  // namespace

int list_table(const list_opts& o, const list_ctx& c)
{
    if (int rc = heading_block(o, c))
        return rc;
    int since = 0;    // rows since the last heading
    int section = 0;  // first observation of the sepby section
    for (int i = c.first; i <= c.last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (!list_selected(i))
            continue;
        if (o.header_every > 0 && since == o.header_every) {
            list_rule(o, c, RULE_BOT);
            if (int rc = heading_block(o, c))
                return rc;
            // Restarting the count also keeps a separator rule from following directly under the
            // new heading.
            since = 0;
        }
        // Given sepby variables, the separator count is ignored. Comparing with the first
        // observation of the section is enough, because the rows since then all matched it; 0
        // means that no section has begun.
        if (!o.sepby.empty()) {
            if (section == 0)
                section = i;
            else {
                bool change = false;
                for (int v : o.sepby)
                    change = change || differs(v, section, i);
                if (change) {
                    list_rule(o, c, RULE_MID);
                    section = i;
                }
            }
        } else if (o.separator > 0 && since > 0 && since % o.separator == 0) {
            list_rule(o, c, RULE_MID);
        }
        if (int rc = list_row(o, c, i))
            return rc;
        ++since;
        if (c.constblock)
            break;
    }
    // A constblock listing stops after one row and has no footer.
    if (o.anyfoot && !c.constblock) {
        list_rule(o, c, RULE_MID);
        if (o.fmean)
            list_row(o, c, -1);
        if (o.fsum)
            list_row(o, c, -2);
        if (o.fN)
            list_row(o, c, -3);
    }
    list_rule(o, c, RULE_BOT);
    return break_rc;
}
