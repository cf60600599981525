// The listing routines shared by clist, input and the text-output commands:
// the heading line of the parsed varlist and one observation as a line or as
// a block of fixed 25-column slots.
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"
#include "zanto/data/varlabels.h"

namespace {

// The width follows the last observation of the range, not the current one, so the lines of one
// listing share an indent: 999 gives 3, 1000 gives 4, 10000 and up give 5. It is a minimum width
// for %*d, which prints a longer number in full.
int obs_digits(int last) { return last <= 999 ? 3 : last <= 9999 ? 4 : 5; }

// A missing operator record and a zero one both count as no operator.
bool has_op(int i)
{
    const prs_tsop* r = prs_vl_tsop(i);
    return r != nullptr && !prs_tsop_iszero(*r);
}

// The number is 1-based, hence the fmt[v - 1] lookups in the callers.
int base_var(int i) { return has_op(i) ? prs_vl_basevar(i) : prs_vl_var(i); }

// text laid out in a string format of the width and justification of fmt.
std::string in_format(const char* fmt, const std::string& text)
{
    nfmt_spec sp;
    // A format that does not parse leaves these defaults, nine columns right-justified.
    int width = 9, just = 1;
    if (nfmt_parse(fmt, NFMT_ANY + NFMT_CENTRE, &sp) == 0) {
        width = sp.width + sp.extra;
        just = sp.just;
    }
    // Text is never cut here, so callers shorten it first where the columns must line up.
    if (int(text.size()) >= width)
        return text;
    const std::size_t fill = std::size_t(width) - text.size();
    if (just < 0)
        return text + std::string(fill, ' ');
    // An odd blank goes to the right: 4 characters in 9 columns get 2 blanks before and 3 after.
    if (just == 0)
        return std::string(fill / 2, ' ') + text + std::string(fill - fill / 2, ' ');
    return std::string(fill, ' ') + text;
}

}  // namespace

// A first pass over the varlist decides whether operators can share the name row; the rows are
// printed only after that.
int var_printheader(bool obscol)
{
    out_classguard keep(OUT_TEXT);
    out_flush();
    // Matches the number, point and blank that clist_line puts before the values.
    if (obscol)
        out_spaces(obs_digits(prs_cmd.in_last) + 1 + 1);
    const int n = prs_cmd.vl_count;
    bool anyop = false, fits = true;
    for (int i = 0; i < n; ++i) {
        if (!has_op(i))
            continue;
        anyop = true;
        const int v = base_var(i);
        const char* f = ds_vartab.fmt[v - 1];
        const int opl = int(std::strlen(prs_tsop_text(prs_vl_tsop(i), true)));
        // One column too narrow for operator and name together moves the operators of all columns
        // to a row of their own: a 7-character name with a 3-character operator does not fit in 9.
        if (nfmt_parse(f, NFMT_ANY + NFMT_CENTRE, nullptr) != 0 || nfmt_width(f) < int(std::strlen(var_name(v))) + opl)
            fits = false;
    }
    if (anyop && !fits) {
        for (int i = 0; i < n; ++i) {
            const char* f = ds_vartab.fmt[base_var(i) - 1];
            const std::string t = has_op(i) ? prs_tsop_text(prs_vl_tsop(i), true) : "";
            out_text(in_format(f, t.substr(0, std::size_t(nfmt_width(f)))));
            if (i + 1 < n)
                out_text("  ");
        }
        out_nl();
        if (obscol)
            out_spaces(obs_digits(prs_cmd.in_last) + 2);
    }
    for (int i = 0; i < n; ++i) {
        const int v = base_var(i);
        const char* f = ds_vartab.fmt[v - 1];
        const int w = nfmt_width(f);
        // With operators already on their own row, the bare name is used so that they do not
        // appear twice.
        std::string name =
            (anyop && fits && has_op(i)) ? prs_tsvar_abbrev(prs_vl_name(i), w) : prs_varname_abbrev(var_name(v), w);
        out_text(in_format(f, name));
        if (break_rc)
            return break_rc;
        if (i + 1 < n)
            out_text("  ");
    }
    out_nl();
    return break_rc;
}

int clist_line(int obs, const lbl_table* const* tables, bool obscol)
{
    out_classguard keep;
    char buf[64];
    if (obscol) {
        std::snprintf(buf, sizeof buf, "%*d. ", obs_digits(prs_cmd.in_last), obs);
        out_textin(OUT_TEXT, buf);
    }
    out_classkeep values(OUT_RESULT);
    const int n = prs_cmd.vl_count;
    for (int i = 0; i < n; ++i) {
        const int v = base_var(i);
        const char* f = ds_vartab.fmt[v - 1];
        // Only a string variable without an operator is read as text; everything else goes through
        // prs_vl_value and may show a value label.
        if (!has_op(i) && ds_isstrtype(var_type(v))) {
            char s[DS_STRMAX + 2];
            out_text(in_format(f, ds_getstr(v, obs, s)));
        } else {
            nfmt_printlbl(f, prs_vl_value(i, obs), tables ? tables[i] : nullptr);
        }
        if (i + 1 < n)
            out_text("  ");
    }
    // Polling before the newline still ends the line on a break, and the caller learns of it from
    // the return value.
    brk_poll();
    out_nl();
    return break_rc;
}

int clist_block(int obs, const lbl_table* const* tables, bool heading)
{
    out_classguard keep(OUT_TEXT);
    out_flush();
    char buf[128];
    if (heading) {
        std::snprintf(buf, sizeof buf, "Observation %d", obs);
        out_text(buf);
        out_nl();
        out_nl();
    }
    const int n = prs_cmd.vl_count;
    // A line size of 80 gives 3 slots a row. Below 25 the division gives 0, and the loop over
    // start would never advance without the minimum of 1.
    int slots = settings.linesize / 25;
    if (slots < 1)
        slots = 1;
    bool aftercut = false;
    for (int start = 0; start < n; start += slots) {
        const int end = start + slots < n ? start + slots : n;
        bool ops = false;
        for (int i = start; i < end; ++i)
            ops = ops || has_op(i);
        if (ops) {
            for (int i = start; i < end; ++i) {
                out_spacesin(OUT_TEXT, 4);
                if (has_op(i)) {
                    const char* t = prs_tsop_text(prs_vl_tsop(i), true);
                    // Both layouts fill 21 columns, 25 with the indent. A short operator is
                    // right-justified in 8 columns to end above the end of the name.
                    std::snprintf(buf, sizeof buf, std::strlen(t) < 9 ? "%8s             " : "%-21s", t);
                    out_text(buf);
                } else {
                    out_spaces(21);
                }
            }
            out_nl();
        }
        for (int i = start; i < end; ++i) {
            const int v = base_var(i);
            // A slot is 4 blanks, 9 columns of name and 12 of value. A cut string takes 14 with
            // its two points, so the next slot starts with 2 blanks to stay aligned.
            out_spacesin(OUT_TEXT, aftercut ? 2 : 4);
            aftercut = false;
            std::snprintf(buf, sizeof buf, "%8s ", prs_varname_abbrev(var_name(v), 8));
            out_text(buf);
            out_class = OUT_RESULT;  // kept on purpose: the value, and the row's end after the last
            if (!has_op(i) && ds_isstrtype(var_type(v))) {
                char s[DS_STRMAX + 2];
                ds_getstr(v, obs, s);
                const std::size_t len = std::strlen(s);
                std::snprintf(buf, sizeof buf, "%12.12s", s);
                out_text(buf);
                if (len > 12) {
                    out_text("..");
                    aftercut = true;
                }
            } else {
                const bool isfloat = var_type(v) == DS_FLOAT;
                char fmt[NFMT_BUFLEN];
                nfmt_fitwidth(isfloat ? "%9.0g" : "%12.0g", ds_vartab.fmt[v - 1], fmt);
                // Three blanks and the 9-column base format make up the 12 columns of the other
                // values.
                if (isfloat)
                    out_spaces(3);
                nfmt_printlbl(fmt, prs_vl_value(i, obs), tables ? tables[i] : nullptr);
            }
        }
        if (int rc = out_nl())
            return rc;
        // A cut in the last slot must not narrow the indent of the next row.
        aftercut = false;
        con_pollmessages();
    }
    out_nl();
    return break_rc;
}
