// Option readers shared by the internal engines that programs call with many
// required options (matrix names, integers, one variable each).  Each returns
// 0 or prints the standard message of 198 and returns 198, the answer those
// engines give to a missing, empty or out-of-range option.
#pragma once
#include <climits>
#include <string>

#include "zanto/parse.h"
#include "zanto/rc.h"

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

// A required option naming exactly one existing variable.
inline int mdl_optvar(const char* name, int min, int& var)
{
    int v[2] = {0, 0};
    if (prs_opt_varlist(name, min, v, 2) != 1)
        return err_msg(RC_SYNTAX);
    var = v[0];
    return 0;
}
