// describe: the summary of the dataset in memory (header, one row per
// variable, footer) and its saved results.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/core/textwrap.h"
#include "zanto/data/varlabels.h"
#include "zanto/data_cmd/commands.h"

// Describes the dataset in memory and leaves its figures as saved results. Counts and limits are
// saved first, then a look ahead for the word using may hand the whole command to dta_describe.
// Otherwise the options choose the layout, and header, variable rows and footer follow; a typed
// varlist gets the rows alone. A hidden estimation-sample variable is left out of the rows and of
// the reported count and width unless the option all is given.
constexpr prs_spec describe_syntax{.if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

namespace {

std::string commas(double v, int width)
{
    std::string s;
    char fmt[16];
    std::snprintf(fmt, sizeof fmt, "%%%d.0fc", width);
    nfmt_formatto(fmt, v, s);
    // Fills up on the left when the formatted number comes back short, so 74000 at width 14 gets
    // eight blanks before "74,000"; a longer number is kept whole.
    if (int(s.size()) < width)
        s.insert(0, std::size_t(width) - s.size(), ' ');
    return s;
}

bool has_notes(const char* owner)
{
    // note0 holds the number of notes, so looking at it spares a search through the notes
    // themselves.
    const char* t = ds_chartext(owner, "note0");
    return t != nullptr && t[0] != 0;
}

// The hidden estimation-sample variable, wherever it lies: a fit under `by`
// and `_estimates unhold` leave it among the others.
int esample_var() { return var_findlast("(e)"); }

}  // namespace

int cmd_describe(int)
{
    const int nvar_all = ds_nvar();
    const int used = ds_usedwidth();
    res_rclass_begin();
    const double nobs = ds_nobs();
    res_r_scalar("N", nobs);
    res_r_scalar("k", nvar_all);
    res_r_scalar("width", used);
    // Below version 500 the limits describe the data area as it is allocated now; otherwise they
    // come from the limit functions.
    if (interp_state.version < 500) {
        res_r_scalar("N_max", ds_obsarea.mobs - 1);
        res_r_scalar("k_max", ds_obsarea.mvar - 1);
        res_r_scalar("widthmax", ds_obsarea.lrecl);
    } else {
        // The limit is raised to the current number of observations where it would be smaller, so
        // N_max is not below N.
        const double nmax = ds_maxobs() - 1 > nobs ? ds_maxobs() - 1 : nobs;
        res_r_scalar("N_max", nmax);
        res_r_scalar("k_max", ds_maxvars());
        res_r_scalar("widthmax", ds_maxwidth());
    }
    {
        // "using" among the words before the options: describe a file.
        tok_pos start;
        // This only looks ahead: the position is restored for whichever parser runs next. Stopping
        // at the comma keeps a word among the options from being taken for using.
        tok_getpos(start);
        bool isusing = false;
        for (;;) {
            const char* t = tok_next(tok_delims_std);
            if (t[0] == 0 || std::strcmp(t, ",") == 0)
                break;
            if (std::strcmp(t, "using") == 0) {
                isusing = true;
                break;
            }
        }
        tok_setpos(start);
        if (isusing)
            return dta_describe();
    }
    res_r_scalar("changed", ds_changed() ? 1 : 0);
    if (int rc = prs_standard(describe_syntax))
        return rc;
    const bool shrt = prs_opt_find(false, 1, "short") != 0;
    const bool detail = prs_opt_find(false, 1, "detail") != 0;
    const bool date = prs_opt_onoff("date", 2, 1) != 0;
    const bool all = prs_opt_find(false, 3, "all") != 0;
    const bool numbers = prs_opt_find(false, 1, "numbers") != 0;
    const bool fullnames = prs_opt_find(false, 1, "fullnames") != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (numbers && fullnames) {
        out_classguard keep;
        out_textin(OUT_ERROR, "options numbers and fullnames may not be combined");
        out_nl();
        return RC_SYNTAX;
    }
    // 0 is the plain layout, 1 shows variable numbers, 2 shows full names; both ds_deschead and
    // ds_descrow get it, so heading and rows agree.
    const int mode = numbers ? 1 : fullnames ? 2 : 0;
    const bool typed = prs_cmd.vl_given != 0;
    std::vector<int> vars;
    if (typed) {
        for (int i = 0; i < prs_cmd.vl_count; ++i)
            vars.push_back(prs_vl_var(i));
    } else {
        for (int v = 1; v <= nvar_all; ++v)
            vars.push_back(v);
    }
    out_classguard keep;
    out_flush();
    const int ev = esample_var();
    const int hidden = (ev && !all) ? 1 : 0;
    // Replaces the k and width saved above, which still counted the hidden variable; it takes up
    // one byte of the width.
    if (hidden) {
        res_r_scalar("k", nvar_all - 1);
        res_r_scalar("width", used - 1);
    }
    if (!typed) {
        out_textin(OUT_TEXT, "Contains ");
        out_text("data");
        char fn[512];
        mac_getn("S_FN", fn, sizeof fn);
        if (fn[0]) {
            out_textin(OUT_RESULT, " from ");
            out_text(fn);
        }
        out_nl();
        const char* notes = (!shrt && has_notes("_dta")) ? "  (_dta has notes)" : nullptr;
        std::string datenote;
        if (date) {
            char d[128];
            mac_getn("S_FNDATE", d, sizeof d);
            const char* p = d;
            while (*p == ' ')
                ++p;
            datenote = p;
        }
        ds_descline("  obs:", nobs, detail, ds_maxobs() - 1 > nobs ? ds_maxobs() - 1 : nobs,
                    ds_obsarea.datalabel[0] ? ds_obsarea.datalabel : nullptr);
        ds_descline(" vars:", nvar_all - hidden, detail, ds_maxvars(), datenote.empty() ? nullptr : datenote.c_str());
        if (detail)
            ds_descline("width:", used - hidden, true, ds_maxwidth(), "");
        // Each observation counts 4 bytes on top of its variables: 74 observations of width 39
        // make 74 * 43 = 3182.
        const double size = nobs * double(used - hidden + 4);
        const double usable = double(ds_obsarea.vlblptr - ds_obsarea.begin_of_memory);
        if (detail) {
            ds_descline(" size:", size, true, usable, notes);
        } else {
            out_textin(OUT_TEXT, " size:");
            out_textin(OUT_RESULT, commas(size, 14));
            double share = 0;
            // With 1000000 bytes of memory, 900000 usable and 1000 observations of width 46, the
            // data take 50000 and the share is 85.0. Without a memory setting it stays 0, which
            // also avoids dividing by zero.
            if (ds_memsettings.memory > 0)
                share = 100.0 * (usable - nobs * double(used + 4)) / double(ds_memsettings.memory);
            if (share < 0)
                share = 0;
            // Keeps the display from rounding up to 100.0% while there are data.
            if (share > 99.9 && nvar_all > 0 && nobs > 0)
                share = 99.9;
            std::string s;
            nfmt_formatto("%5.1f", share, s);
            const std::size_t b = s.find_first_not_of(' ');
            s = b == std::string::npos ? "" : s.substr(b);
            out_textin(OUT_TEXT, " (" + s + "% of memory free)");
            if (notes) {
                // The number lost its leading blanks above, so they are made up for here and the
                // notes text starts in the same column: "85.0" gets one blank, "100.0" none.
                const int pad = 5 - int(s.size());
                if (pad > 0)
                    out_spaces(pad);
                out_text(notes);
            }
            out_nl();
        }
        if (!shrt && !vars.empty()) {
            out_markupin(OUT_TEXT, "{hline 79}");
            out_nl();
        }
    }
    if (break_rc)
        return break_rc;
    bool anynotes = false;
    if (!shrt && !vars.empty()) {
        ds_deschead(mode);
        for (int v : vars) {
            if (hidden && v == ev)
                continue;
            const bool notes = has_notes(var_name(v));
            anynotes = anynotes || notes;
            // Variables after the hidden one move up a place: with it in position 5, variable 6 is
            // shown as number 5.
            const int number = (hidden && ev < v) ? v - 1 : v;
            const char* lab = var_labelobj(var_name(v));
            ds_descrow(mode, number, var_name(v), var_type(v), ds_vartab.fmt[v - 1], ds_vartab.lbl[v - 1],
                       lab ? lab : "", notes);
            if (break_rc)
                return break_rc;
        }
        if (anynotes) {
            // With a typed varlist the rows may carry the mark, but the line explaining it is left
            // out, as is the footer.
            if (typed)
                return break_rc;
            out_spacesin(OUT_TEXT, 44);
            out_text("* indicated variables have notes");
            out_nl();
        }
    }
    if (!typed) {
        if (!shrt && !vars.empty()) {
            out_markupin(OUT_TEXT, "{hline 79}");
            out_nl();
        }
        out_textin(OUT_TEXT, "Sorted by:  ");
        // The sort list holds variable numbers and ends with a zero; it may also be null, and then
        // nothing follows the heading.
        for (int k = 0; ds_vartab.srt && ds_vartab.srt[k]; ++k) {
            if (k)
                out_text("  ");
            out_textin(OUT_RESULT, var_name(ds_vartab.srt[k]));
        }
        out_nlin(OUT_RESULT);
        if (ds_changed()) {
            out_textin(OUT_RESULT, "     Note:  dataset has changed since last saved");
            out_nl();
        }
    }
    return break_rc;
}
