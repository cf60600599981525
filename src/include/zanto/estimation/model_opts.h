// Option readers shared by the internal engines that programs call with many
// required options (matrix names, integers, one variable each).  Each returns
// 0 or prints the standard message of 198 and returns 198, the answer those
// engines give to a missing, empty or out-of-range option.
#pragma once
#include <climits>
#include <string>

#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

// A required name option of at most 32 characters.
inline int mdl_optname(const char* name, int min, std::string& out)
{
    char buf[64];
    prs_opt_string(name, min, buf, sizeof buf);
    out = buf;
    if (out.empty() || out.size() > 32)
        return err_msg(RC_SYNTAX);
    return 0;
}

// A required integer option within lo..hi.
inline int mdl_optint(const char* name, int min, int lo, int hi, int& out)
{
    out = prs_opt_int(name, min, INT_MIN);
    if (out == INT_MIN || out < lo || out > hi)
        return err_msg(RC_SYNTAX);
    return 0;
}

// An optional option naming one variable: var = 0 when absent; 198 when it
// names more than one (a malformed one is left to prs_opt_check).
inline int mdl_optvar0(const char* name, int min, int& var)
{
    int v[2] = {0, 0};
    const int n = prs_opt_varlist(name, min, v, 2);
    if (n > 1)
        return err_msg(RC_SYNTAX);
    var = n == 1 ? v[0] : 0;
    return 0;
}

// The standard parse of an engine that requires options: the varlist as
// given (prs_required, prs_optional, prs_notallowed), time-series operators
// allowed or not, `if' and `in' allowed or not.
inline int mdl_standard(unsigned char varlist, bool tsops, bool ifin)
{
    const unsigned char ifin_spec = ifin ? prs_optional : prs_notallowed;
    return prs_standard({.varlist = varlist,
                         .tsops = tsops ? prs_allowed : prs_notallowed,
                         .if_clause = ifin_spec,
                         .in_range = ifin_spec,
                         .options = prs_required});
}

// Exactly n varlist elements: 102 for fewer, 103 for more.
inline int mdl_nvars(int n)
{
    if (prs_cmd.vl_count < n)
        return err_msg(RC_TOOFEWVARS);
    if (prs_cmd.vl_count > n)
        return err_msg(RC_TOOMANYVARS);
    return 0;
}

// A required option naming exactly one existing variable.
inline int mdl_optvar(const char* name, int min, int& var)
{
    int v[2] = {0, 0};
    if (prs_opt_varlist(name, min, v, 2) != 1)
        return err_msg(RC_SYNTAX);
    var = v[0];
    return 0;
}
