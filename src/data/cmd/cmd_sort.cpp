// The sort command (the sort engine is src/data/sort.cpp).
#include <string>

#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/data/sort.h"

// Parses the sort command and passes the work to obs_sortbyindex if index() was given, otherwise
// to obs_sortvarlist.
constexpr prs_spec sort_syntax{.varlist = prs_required, .if_clause = prs_notallowed, .options = prs_allowed};

// sort varlist [in] [, stable index(name)]
int cmd_sort(int)
{
    if (int rc = prs_standard(sort_syntax))
        return rc;
    const bool stable = prs_opt_onoff("stable", 5, 0) != 0;
    char name[200] = {};
    prs_opt_string("index", 5, name, sizeof name);
    // Taken right after the index lookup, before another option call can change last_found.
    const bool hasindex = prs_cmd.opts.last_found != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (hasindex && (prs_cmd.in_given || stable))
        return err_msg(RC_SYNTAX);
    if (!hasindex)
        return obs_sortvarlist(stable);
    std::string nm = name;
    while (!nm.empty() && nm.back() == ' ')
        nm.pop_back();
    while (!nm.empty() && nm.front() == ' ')
        nm.erase(nm.begin());
    // Outer blanks are already trimmed, so one still found means several words: " a " passes as a,
    // but "a b" is refused.
    if (nm.empty() || nm.find(' ') != std::string::npos)
        return err_msg(RC_SYNTAX);
    return obs_sortbyindex(nm.c_str(), true);
}
