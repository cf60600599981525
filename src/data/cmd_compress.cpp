// compress: stores each variable in the narrowest storage type that holds all
// its values exactly, and reports every change.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/break.h"
#include "zanto/datamgmt.h"
#include "zanto/dataset.h"
#include "zanto/frontend_services.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/rc.h"
#include "zanto/settings.h"

// Narrows the storage of variables in place. cmd_compress parses the optional varlist and hands
// each name to cmp_numeric or cmp_string according to its type. Both scan the observations before
// they call var_retype, so a return during the scan leaves the variable as it was. cmp_printchange
// then reports the two type names, each copied to a string at once because var_typename's buffer
// is overwritten by its next call.
void cmp_printchange(const char* name, int oldtype, int newtype)
{
    const std::string o = var_typename(oldtype);
    const std::string n = var_typename(newtype);
    out_class = OUT_TEXT;
    out_text(name);
    out_text(" was ");
    out_class = OUT_RESULT;
    out_text(o);
    out_class = OUT_TEXT;
    out_text(" now ");
    out_class = OUT_RESULT;
    out_text(n);
    out_nl();
}

int cmp_numeric(const char* name)
{
    const int v = var_lookup(name);
    if (v <= 0) return v < 0 ? -v : RC_NOTFOUND;
    const int t = var_type(v);
    int cand = DS_BYTE;
    const int nobs = ds_nobs();
    for (int i = 1; i <= nobs; ++i) {
        if (++out_pollcount >= settings.pollrate) {
            con_pollmessages();
            if (break_rc) return break_rc;
        }
        const double x = ds_getnum(v, i);
        if (x >= DS_MISSING) continue;
        // A value with a fraction, such as 2.5, or one outside the long range settles the matter:
        // no integer type fits, and float is not tried for a double.
        if (std::fabs(x) >= 2147483648.0 || x != std::floor(x) || x < DS_LONG_MIN || x > DS_LONG_MAX) return 0;
        if (cand == DS_BYTE && (x < DS_BYTE_MIN || x > DS_BYTE_MAX)) {
            cand = DS_INT;
            if (t == DS_INT) return 0;
        }
        // This tests the candidate just set above, so one value beyond the int range takes it from
        // byte to long in a single pass.
        if (cand == DS_INT && (x < DS_INT_MIN || x > DS_INT_MAX)) {
            cand = DS_LONG;
            if (t == DS_LONG || t == DS_FLOAT) return 0;
        }
    }
    if (cand == t) return 0;
    if (int rc = var_retype(v, cand, nobs)) return rc;
    cmp_printchange(var_name(v), t, cand);
    return 0;
}

int cmp_string(const char* name)
{
    const int v = var_lookup(name);
    if (v <= 0) return v < 0 ? -v : RC_NOTFOUND;
    const int t = var_type(v);
    if (!ds_isstrtype(t) || t == 1) return 0;
    int longest = 1;
    const int nobs = ds_nobs();
    for (int i = 1; i <= nobs; ++i) {
        if (++out_pollcount >= settings.pollrate) {
            con_pollmessages();
            if (break_rc) return break_rc;
        }
        const int len = int(strnlen(reinterpret_cast<const char*>(ds_celladdr(v, i)), std::size_t(t)));
        if (len >= t) return 0;
        if (len > longest) longest = len;
    }
    if (int rc = var_retype(v, longest, nobs)) return rc;
    cmp_printchange(var_name(v), t, longest);
    return 0;
}

// compress [varlist]
int cmd_compress(int)
{
    prs_cmd.spec_varlist = prs_optional;
    prs_cmd.spec_if = prs_notallowed;
    prs_cmd.spec_in = prs_notallowed;
    if (int rc = prs_standard()) return rc;
    ds_obsarea_t& a = ds_obsarea;
    if (a.nvar == 0) return err_msg(RC_NODATA);
    if (a.nobs == 0) return 0;
    if (a.nobs >= a.mobs) {
        // ds_growobs may return 9996 after gaining fewer places than it asked for, so success is
        // judged by nobs being below mobs; its code counts only when the area is still full.
        const int rc = ds_growobs(1);
        if (a.nobs >= a.mobs) return err_msg(rc ? rc : 901);
    }
    struct entry {
        std::string name;
        int type;
    };
    // Names are kept rather than positions, and cmp_numeric and cmp_string look up the current
    // type again, so a variable listed twice is found already narrowed the second time and
    // reported once.
    std::vector<entry> list;
    if (prs_cmd.vl_given && prs_cmd.vl_count > 0) {
        for (int i = 0; i < prs_cmd.vl_count; ++i) list.push_back({var_name(prs_vl_var(i)), var_type(prs_vl_var(i))});
    } else {
        for (int v = 1; v <= a.nvar; ++v) list.push_back({var_name(v), var_type(v)});
    }
    for (const entry& e : list)
        if (e.type == DS_INT || e.type == DS_LONG || e.type == DS_FLOAT)
            if (int rc = cmp_numeric(e.name.c_str())) return rc;
    for (const entry& e : list)
        if (e.type == DS_DOUBLE)
            if (int rc = cmp_numeric(e.name.c_str())) return rc;
    for (const entry& e : list)
        if (ds_isstrtype(e.type))
            if (int rc = cmp_string(e.name.c_str())) return rc;
    return 0;
}
