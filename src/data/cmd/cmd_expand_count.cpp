// expand duplicates observations a computed number of times, appending the
// copies at the end of the dataset; count counts the observations that satisfy
// a condition and saves the count in r(N).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/expr/mathfn.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

// Appends copies of observations according to an expression, and counts observations that meet a
// condition. Expanding works in one pass over the original range, raising the observation count as
// copies are written, and prints notes from its tallies at the end. Counting leaves the data alone
// and passes its total to the stored results and the output.
constexpr prs_spec expand_syntax{.varlist = prs_notallowed, .exp = prs_required, .options = prs_allowed};
constexpr prs_spec count_syntax{.by = prs_allowed, .varlist = prs_notallowed};

namespace {


// "(%d <what> count<s> ignored; observation<s> not deleted)"
void ignored_note(long n, const char* what)
{
    if (n == 0)
        return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%ld %s count", n, what);
    out_textin(OUT_TEXT, buf);
    err_plural(n);
    out_text("ignored; observation");
    err_plural(n);
    out_text("not deleted)\n");
}

}  // namespace

int cmd_expand(int)
{
    ds_obsarea_t& a = ds_obsarea;
    prs_imply_equals();
    int rc = prs_standard(expand_syntax);
    if (rc)
        return rc;
    prs_opt_onoff("clear", 5, 0);
    prs_opt_onoff("replace", 7, 0);
    rc = prs_opt_check();
    if (rc)
        return rc;

    // The starting count serves as the way back: restoring it on a break or a failed growth
    // discards the copies made so far.
    const int nobs0 = a.nobs;
    const int nvar = a.nvar;
    long missing = 0, nonint = 0, negative = 0, zero = 0, created = 0;
    expr_code& e = prs_expcode();
    char sbuf[DS_STRMAX + 1];
    // The end of the range is fixed before copies are appended, so they are not expanded in turn.
    const int last = prs_cmd.in_last;
    for (int i = prs_cmd.in_first; i <= last; ++i) {
        if (brk_poll()) {
            a.nobs = nobs0;
            return break_rc;
        }
        if (!prs_ifobs(i))
            continue;
        const double x = expr_evalnum(&e, i);
        if (x >= DS_MISSING) {
            ++missing;
            continue;
        }
        const int n = math_iround(x);
        // Tested before the sign and zero checks, so one value can enter two notes: 0.3 rounds to
        // 0 and counts as both noninteger and zero.
        if (std::floor(x + 0.5) != x)
            ++nonint;
        if (n == 0) {
            ++zero;
            continue;
        }
        if (n < 0) {
            ++negative;
            continue;
        }
        // The original is one of the n, so 3 adds two copies and 1 adds none.
        for (int c = 1; c < n; ++c) {
            // One slot below mobs is kept free: with mobs at 100, the count may reach 99 before
            // the storage has to grow.
            if (a.nobs + 1 > a.mobs - 1) {
                rc = ds_growobs(1);
                if (rc || a.nobs + 1 > a.mobs - 1) {
                    a.nobs = nobs0;
                    return err_msg(rc ? rc : 901);
                }
            }
            const int j = ++a.nobs;
            for (int v = 1; v <= nvar; ++v) {
                if (ds_isstrtype(var_type(v)))
                    ds_putstr(v, j, ds_getstr(v, i, sbuf));
                else
                    ds_putnum(v, j, ds_getnum(v, i));
            }
            ++created;
        }
    }
    if (created > 0) {
        // The copies get 0 in "(e)" instead of the value copied from their source.
        const int esample = var_find("(e)");
        if (esample)
            for (int j = nobs0 + 1; j <= a.nobs; ++j)
                ds_putbyte(esample, j, 0);
        a.changed = true;
        // Rows appended at the end break any sort order, so the recorded sort list is emptied.
        if (ds_vartab.srt)
            ds_vartab.srt[0] = 0;
    }
    ignored_note(missing, "missing");
    if (nonint) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "(%ld noninteger count", nonint);
        out_textin(OUT_TEXT, buf);
        err_plural(nonint);
        out_text("rounded to integer)\n");
    }
    ignored_note(negative, "negative");
    ignored_note(zero, "zero");
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%ld observation", created);
    out_textin(OUT_TEXT, buf);
    err_plural(created);
    out_text("created)\n");
    return 0;
}

int cmd_count(int)
{
    int rc = prs_standard(count_syntax);
    if (rc)
        return rc;
    // Without `if` the range answers; with it the condition is counted by
    // blocks (on worker threads where it allows).
    long n = 0;
    // A nonzero result ends the command without a count; the stored results are cleared so that no
    // earlier r(N) remains.
    if (prs_ifcount(prs_cmd.in_first, prs_cmd.in_last, &n)) {
        res_r_clear();
        return break_rc;
    }
    res_rclass_begin();
    res_r_scalar("N", static_cast<double>(n));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5ld", n);
    out_textin(OUT_RESULT, buf);
    // Under `by` the newline is left out here.
    if (prs_cmd.by_state == 0)
        out_nl();
    return 0;
}
