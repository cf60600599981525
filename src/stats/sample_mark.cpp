// Marking the sample of the running command: the `if` condition, the `in`
// range, missing values of the varlist and of up to three further variables,
// and the weights.  The rules are those of the estimation library's
// est_marktouse, which this routine stands in for until that library lands.
#include <cmath>

#include "zanto/break.h"
#include "zanto/dataset.h"
#include "zanto/expr.h"
#include "zanto/frontend_services.h"
#include "zanto/moments.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/rc.h"
#include "zanto/settings.h"

// Decides for each observation whether it is used and with what weight. smp_marktouse creates
// scratch variables, keeps their numbers in the shared smp_marks, clears the mark outside the `in`
// range, then makes one pass inside it. A caller passing usee must already have put a variable in
// smp_marks.touse, and waivemin is read from there as well.
smp_marks_t smp_marks;

namespace {

// Adds a scratch variable. A negative result of var_addtemp is turned into a positive error code,
// and *out is then left alone.
int newscratch(int type, int* out)
{
    const int v = var_addtemp(type, true);
    if (v < 0)
        return -v;
    *out = v;
    return 0;
}

// A variable number of 0 or less means none was given and counts as present. An empty string
// counts as missing.
bool present(int v, int i, char* sbuf)
{
    if (v <= 0)
        return true;
    if (ds_isstrtype(var_type(v)))
        return ds_getstr(v, i, sbuf)[0] != '\0';
    return !ds_ismissing(ds_getnum(v, i));
}

}  // namespace

int smp_marktouse(bool usee, int kind, int offvar, int var2, int var3)
{
    // A reused mark variable needs no clearing: the two loops below write every observation.
    if (!usee)
        if (int rc = newscratch(DS_BYTE, &smp_marks.touse))
            return rc;
    smp_marks.ycode = 0;
    if (kind == 3)
        if (int rc = newscratch(DS_LONG, &smp_marks.ycode))
            return rc;
    if (int rc = newscratch(DS_DOUBLE, &smp_marks.wvar))
        return rc;
    const int touse = smp_marks.touse, ycode = smp_marks.ycode, wvar = smp_marks.wvar;
    const int first = prs_cmd.in_first, last = prs_cmd.in_last, nobs = ds_nobs();
    for (int i = 1; i <= nobs; ++i)
        if (i < first || i > last)
            ds_putbyte(touse, i, 0);

    const bool weighted = prs_cmd.exp_given != 0;
    const int wtype = prs_cmd.wgt_typeeff;
    const int nvars = prs_cmd.vl_given ? prs_cmd.vl_count : 0;
    const int firstvar = nvars > 0 ? prs_vl_var(0) : 0;
    char sbuf[DS_STRMAX + 1];
    long count = 0;
    double iwsum = 0;
    for (int i = first; i <= last; ++i) {
        if (prs_pollstep())
            return break_rc;
        bool use = !prs_cmd.if_given || expr_evalnum(&prs_ifcode(), i) != 0;
        double w = 1;
        if (use) {
            for (int k = 0; k < nvars && use; ++k)
                use = !ds_ismissing(ds_getnum(prs_vl_var(k), i));
            use = use && present(offvar, i, sbuf) && present(var2, i, sbuf) && present(var3, i, sbuf);
            // The weight is evaluated even where a variable was missing, so a fractional frequency
            // weight stops the command there too, but not where the `if` condition failed.
            if (weighted) {
                w = expr_evalnum(&prs_expcode(), i);
                if (ds_ismissing(w) || !std::isfinite(w))
                    use = false;
                else if (wtype == prs_iweight ? w == 0 : w <= 0)
                    use = false;
                else if (wtype == prs_fweight && std::trunc(w) != w)
                    return err_msg(401);
                if (use && wtype == prs_iweight)
                    iwsum += w;
            }
        }
        ds_putnum(wvar, i, use ? w : 0.0);
        ds_putbyte(touse, i, use ? 1 : 0);
        // 0 for an unused observation, 1 where the first variable is 0, otherwise 2, also when
        // there is no varlist.
        if (ycode)
            ds_putlong(ycode, i, use ? (firstvar > 0 && ds_getnum(firstvar, i) == 0 ? 1 : 2) : 0);
        if (use)
            ++count;
    }
    if (smp_marks.waivemin)
        return break_rc;
    // Importance weights need a positive sum rather than two observations: a single weight of 0.5
    // is enough, while 1 and -1 sum to 0 and give RC_INSUFFOBS.
    if (weighted && wtype == prs_iweight ? iwsum > 0 && count > 0 : count >= 2)
        return break_rc;
    err_msg(count == 0 ? RC_NOOBS : RC_INSUFFOBS);
    return count == 0 ? RC_NOOBS : RC_INSUFFOBS;
}
