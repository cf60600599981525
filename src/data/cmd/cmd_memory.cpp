// The data-area commands: memory (usage report and r() values), _repart
// (repartition by hand), showpoint (the observation index) and datatimer
// (timing of one cell operation).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/core/mem.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

// Reports on the data area and lets it be resized, inspected and exercised by hand. The first
// three commands work on the shared ds_obsarea: memory and showpoint only read it, and _repart
// turns its request into a change for ds_repartition. datatimer instead repeats a store or a load
// of one cell many times and prints no figure of its own. Each command checks its whole input
// before it acts, and the loops give up with the break code when the user interrupts.
constexpr prs_spec datatimer_syntax{
    .varlist = prs_required, .exp = prs_optional, .if_clause = prs_notallowed, .options = prs_allowed};

namespace {

// An integer with thousands separators.
std::string with_commas(std::int64_t v)
{
    // The sign is set aside so that it is not counted as a digit; otherwise -123456 would come out
    // as -,123,456.
    const bool neg = v < 0;
    std::string d = std::to_string(neg ? -v : v), r;
    int k = 0;
    for (auto it = d.rbegin(); it != d.rend(); ++it, ++k) {
        // k is the number of digits already placed from the right, so 1234567 gets a comma before
        // the 4 and before the 1: 1,234,567.
        if (k && k % 3 == 0)
            r.insert(r.begin(), ',');
        r.insert(r.begin(), *it);
    }
    return neg ? "-" + r : r;
}

// Prints one line of the report. The figure fills columns 40 to 55, under the heading bytes that
// ends at 55, and the optional share of total follows. The label goes out as markup because some
// labels contain {cmd:} directives.
void row(const char* label, std::int64_t value, bool lead, bool share, double total)
{
    if (lead)
        out_textin(OUT_TEXT, "    ");
    out_markupin(OUT_TEXT, label);
    out_qtx("{col 40}");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%16s", with_commas(value).c_str());
    out_textin(OUT_RESULT, buf);
    if (share) {
        out_text("  ");
        // An empty total would mean a division by zero, so only the percent sign is shown.
        if (total > 0)
            std::snprintf(buf, sizeof buf, "%10.2f%%", 100.0 * double(value) / total);
        else
            std::snprintf(buf, sizeof buf, "            %%");
        out_text(buf);
    }
    out_nl();
}

void qtxline(const char* text)
{
    out_markupin(OUT_TEXT, text);
    out_nl();
}

int usage_lines(int rc)
{
    for (const char* l :
         {"datatimer varname =<exp>, store rep(#)", "datatimer varname, rep(#)", "datatimer varname, rep(#) null", "",
          "remember, rep() is multiplied by 1,000,000", "          obs. nobs1 is used (specify in)"}) {
        out_textin(OUT_TEXT, l);
        out_nl();
    }
    return rc;
}

}  // namespace

// memory
int cmd_memory(int)
{
    if (tok_next(tok_delims_std)[0])
        return err_msg(RC_SYNTAX);
    const ds_obsarea_t& a = ds_obsarea;
    const std::int64_t total = a.vlblptr - a.begin_of_memory;
    const std::int64_t width = ds_usedwidth();
    std::int64_t oh = 0;
    for (int i = 0; i < mem_state.n; ++i)
        oh += mem_state.e[i].size;
    std::int64_t cap = 0, used = 0;
    nobj_totals(&cap, &used);
    const std::int64_t matbytes = std::int64_t(ds_memsettings.matsize_bytes);
    res_r_clear();
    res_r_scalar("N_cur", a.mobs);
    res_r_scalar("N_curmax", a.tobs);
    res_r_scalar("k_cur", a.mvar);
    res_r_scalar("w_cur", a.lrecl);
    res_r_scalar("M_total", double(total));
    res_r_scalar("M_data", double(total));
    res_r_scalar("M_dyn", 0);
    res_r_scalar("size_ptr", 4);
    res_r_scalar("k", a.nvar);
    res_r_scalar("width", double(width));
    res_r_scalar("adosize", settings.adosize);
    res_r_scalar("matsize", settings.matsize);
    res_r_scalar("n_repart", a.n_repart);
    res_r_scalar("n_shift", a.n_shift);
    res_r_scalar("M_oh", double(oh));
    res_r_scalar("M_matsize", double(matbytes));
    res_r_scalar("M_dm", double(used));
    // The r() values are already stored at this point, so they are available even when the report
    // is suppressed.
    if (out_quiet > 1)
        return 0;

    const std::int64_t n = a.nobs;
    // Every observation costs its data width plus 4 bytes for its pointer: 1,000 observations of
    // width 20 take 20,000 + 4,000 = 24,000. The 64-bit n keeps the products from overflowing an
    // int.
    const std::int64_t dataoh = n * (width + 4);
    const double t = double(total);
    qtxline("{col 51}bytes");
    qtxline("{hline 68}");
    qtxline("Details of {cmd:set memory} usage");
    row("overhead (pointers)", n * 4, true, true, t);
    row("data", n * width, true, true, t);
    qtxline("{col 41}{hline 28}");
    row("data + overhead", dataoh, true, true, t);
    row("free", total - dataoh, true, true, t);
    qtxline("{col 41}{hline 28}");
    row("Total allocated", total, true, true, t);
    qtxline("{hline 68}");
    qtxline("Other memory usage");
    row("system overhead", oh, true, false, t);
    row("{cmd:set matsize} usage", matbytes, true, false, t);
    row("programs, saved results, etc.", used, true, false, t);
    qtxline("{col 41}{hline 15}");
    row("Total", oh + matbytes + used, true, false, t);
    qtxline("{hline 55}");
    row("Grand total", total + oh + matbytes + used, false, false, t);
    return break_rc;
}

// _repart width # | obs # | + # | - #
int cmd__repart(int)
{
    const std::string w = tok_next(tok_delims_nominus);
    const bool bywidth = w == "width", byobs = w == "obs", plus = w == "+", minus = w == "-";
    if (!bywidth && !byobs && !plus && !minus)
        return err_msg(RC_SYNTAX);
    const std::string num = tok_next(tok_delims_nominus);
    int v = 0;
    if (num.empty() || lex_atoi(num.c_str(), &v) != 0)
        return err_msg(RC_SYNTAX);
    if (tok_next(tok_delims_std)[0])
        return err_msg(RC_SYNTAX);
    int rc = 0;
    if (bywidth) {
        // width and obs name a target size, but ds_repartition takes a change: with lrecl 40,
        // width 50 passes 10. A change of zero skips the call. The + and - forms give the change
        // directly and apply to the width.
        const int d = v - ds_obsarea.lrecl;
        if (d)
            rc = ds_repartition(d, 0);
    } else if (byobs) {
        const std::int64_t d = std::int64_t(v) - ds_obsarea.mobs;
        if (d)
            rc = ds_repartition(0, d);
    } else {
        const int d = minus ? -v : v;
        if (d)
            rc = ds_repartition(d, 0);
    }
    return rc ? err_msg(rc) : 0;
}

// showpoint
int cmd_showpoint(int)
{
    const ds_obsarea_t& a = ds_obsarea;
    char buf[80];
    std::snprintf(buf, sizeof buf, "SHOWPOINTERS maxobs=%d tmaxobs=%d", a.mobs, a.tobs);
    out_textin(OUT_TEXT, buf);
    out_nl();
    auto line = [&](int i) {
        std::snprintf(buf, sizeof buf, "%6d -> %6u", i, a.index[i]);
        out_text(buf);
        return out_nl();
    };
    if (a.tobs <= 0)
        return 0;
    line(0);
    // Prints only entries that do not continue the run before them, besides the first and the
    // last. An index of 0, 1, 2, 7, 8 shows entries 0, 3 and 4. Stopping at tobs - 2 keeps the
    // last entry from being printed twice.
    for (int i = 1; i <= a.tobs - 2; ++i)
        if (a.index[i] != a.index[i - 1] + 1)
            if (int rc = line(i))
                return rc;
    if (a.tobs > 1)
        line(a.tobs - 1);
    return break_rc;
}

// datatimer varname [=exp] [in], rep(#) [store | null]
int cmd_datatimer(int)
{
    if (int rc = prs_standard(datatimer_syntax))
        return usage_lines(rc);
    if (prs_cmd.vl_count != 1)
        return err_msg(RC_TOOMANYVARS);
    const int rep = prs_opt_int("rep", 3, 0);
    const bool store = prs_opt_onoff("store", 3, 0) != 0;
    const bool null = !store && prs_opt_onoff("null", 4, 0) != 0;
    if (int rc = prs_opt_check())
        return usage_lines(rc);
    if (rep < 1 || rep > 1000000)
        return usage_lines(err_msg(RC_SYNTAX));
    const int v = prs_vl_var(0);
    const int obs = prs_cmd.in_first;
    // With rep at its limit of 1,000,000 this is 10 to the 12th, too large for a 32-bit int.
    const std::int64_t n = std::int64_t(rep) * 1000000;
    if (null) {
        if (prs_cmd.exp_given)
            return out_errline("may not specify =<exp> with datatime, null\n", RC_SYNTAX);
        return 0;
    }
    if (obs < 1 || obs > ds_nobs())
        return err_msg(RC_NOOBS);
    // Writes to a volatile must be carried out, so the loaded values count as used and the read
    // loop cannot be dropped as dead code.
    volatile double sink = 0;
    if (store) {
        if (!prs_cmd.exp_given)
            return out_errline("must specify =<exp> with datatime, sto\n", RC_SYNTAX);
        // Evaluated once, before the loop, so the repeated work is the store alone. The cell is
        // really overwritten and keeps x afterwards.
        const double x = expr_evalnum(&prs_expcode(), 1);
        for (std::int64_t k = 0; k < n; ++k) {
            ds_putnum(v, obs, x);
            // True for k = 0 and then every 1,048,576 rounds, which keeps the cost of polling out
            // of nearly all of them.
            if ((k & 0xFFFFF) == 0)
                if (int rc = brk_pollnow())
                    return rc;
        }
        return 0;
    }
    if (prs_cmd.exp_given)
        return out_errline("may not specify =<exp> without sto option\n", RC_SYNTAX);
    for (std::int64_t k = 0; k < n; ++k) {
        sink = ds_getnum(v, obs);
        if ((k & 0xFFFFF) == 0)
            if (int rc = brk_pollnow())
                return rc;
    }
    (void)sink;
    return 0;
}
