// Narrowest storage types: a variable moved to the narrowest type that holds
// all its values exactly, and the note of each change (for compress, and for
// the using files of append and merge).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/datamgmt.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

// Finds the narrowest type for one variable by scanning its values, changes it through var_retype
// and prints a line naming the old and new types. The numeric and string routines take a name,
// return 0 both when they narrow and when nothing can be gained, and otherwise pass on a return
// code.
void cmp_printchange(const char* name, int oldtype, int newtype)
{
    const std::string o = var_typename(oldtype);
    const std::string n = var_typename(newtype);
    out_textin(OUT_TEXT, name);
    out_text(" was ");
    out_textin(OUT_RESULT, o);
    out_textin(OUT_TEXT, " now ");
    out_textin(OUT_RESULT, n);
    out_nl();
}

int cmp_numeric(const char* name)
{
    const int v = var_lookup(name);
    if (v <= 0)
        return v < 0 ? -v : RC_NOTFOUND;
    const int t = var_type(v);
    // The candidate can only widen during the scan, and missing values are skipped, so a variable
    // with no observations or only missing values ends as byte.
    int cand = DS_BYTE;
    const int nobs = ds_nobs();
    for (int i = 1; i <= nobs; ++i) {
        if (int rc = brk_poll())
            return rc;
        const double x = ds_getnum(v, i);
        if (x >= DS_MISSING)
            continue;
        if (std::fabs(x) >= 2147483648.0 || x != std::floor(x) || x < DS_LONG_MIN || x > DS_LONG_MAX)
            return 0;
        if (cand == DS_BYTE && (x < DS_BYTE_MIN || x > DS_BYTE_MAX)) {
            cand = DS_INT;
            if (t == DS_INT)
                return 0;
        }
        if (cand == DS_INT && (x < DS_INT_MIN || x > DS_INT_MAX)) {
            cand = DS_LONG;
            // A float holding whole numbers beyond the int range stays float, while a double goes
            // on to long.
            if (t == DS_LONG || t == DS_FLOAT)
                return 0;
        }
    }
    if (cand == t)
        return 0;
    if (int rc = var_retype(v, cand, nobs))
        return rc;
    cmp_printchange(var_name(v), t, cand);
    return 0;
}

int cmp_string(const char* name)
{
    const int v = var_lookup(name);
    if (v <= 0)
        return v < 0 ? -v : RC_NOTFOUND;
    const int t = var_type(v);
    if (!ds_isstrtype(t) || t == 1)
        return 0;
    // Starting at 1 keeps a variable of empty strings from being given width 0.
    int longest = 1;
    const int nobs = ds_nobs();
    for (int i = 1; i <= nobs; ++i) {
        if (int rc = brk_poll())
            return rc;
        // The count stops at t, so a cell filled to its full width needs no terminating zero.
        const int len = int(strnlen(reinterpret_cast<const char*>(ds_celladdr(v, i)), std::size_t(t)));
        if (len >= t)
            return 0;
        if (len > longest)
            longest = len;
    }
    if (int rc = var_retype(v, longest, nobs))
        return rc;
    cmp_printchange(var_name(v), t, longest);
    return 0;
}
