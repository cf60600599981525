// compress: stores each variable in the narrowest storage type that holds all
// its values exactly, and reports every change.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/datamgmt.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

// Shrinks the listed variables, or all of them, in three passes: int, long and float first, then
// double, then strings. Names and types are noted before the first change, so the type a variable
// had at the start decides its pass, and one narrowed in an early pass is not taken up again in a
// later one.
constexpr prs_spec compress_syntax{.if_clause = prs_notallowed, .in_range = prs_notallowed};

// compress [varlist]
int cmd_compress(int)
{
    if (int rc = prs_standard(compress_syntax))
        return rc;
    ds_obsarea_t& a = ds_obsarea;
    if (a.nvar == 0)
        return err_msg(RC_NODATA);
    if (a.nobs == 0)
        return 0;
    // The work needs a free observation slot beyond the data. Success is judged by the room itself
    // and not by the return code; 901 serves when there is still no room but no code either.
    if (a.nobs >= a.mobs) {
        const int rc = ds_growobs(1);
        if (a.nobs >= a.mobs)
            return err_msg(rc ? rc : 901);
    }
    struct entry {
        std::string name;
        int type;
    };
    std::vector<entry> list;
    if (prs_cmd.vl_given && prs_cmd.vl_count > 0) {
        for (int i = 0; i < prs_cmd.vl_count; ++i)
            list.push_back({var_name(prs_vl_var(i)), var_type(prs_vl_var(i))});
    } else {
        for (int v = 1; v <= a.nvar; ++v)
            list.push_back({var_name(v), var_type(v)});
    }
    for (const entry& e : list)
        if (e.type == DS_INT || e.type == DS_LONG || e.type == DS_FLOAT)
            if (int rc = cmp_numeric(e.name.c_str()))
                return rc;
    for (const entry& e : list)
        if (e.type == DS_DOUBLE)
            if (int rc = cmp_numeric(e.name.c_str()))
                return rc;
    for (const entry& e : list)
        if (ds_isstrtype(e.type))
            if (int rc = cmp_string(e.name.c_str()))
                return rc;
    return 0;
}
