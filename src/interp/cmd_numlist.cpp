// The `numlist` command: checks and expands a number list into r(numlist).
#include <string>

#include "args_internal.h"
#include "commands.h"
#include "zanto/lang/argparse.h"
#include "zanto/core/lex.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

// Validates a number list and its options, then passes both to prs_numlist_result, which does the
// expansion. The list is taken off the line first and copied to a scratch buffer; only then does
// the standard parser read the options behind it. The options become flag bits, a permitted count
// of elements and up to two range bounds. Earlier r() results are cleared only after the arguments
// have passed these checks.
constexpr prs_spec numlist_syntax{
    .varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

// numlist "numlist" [, ascending descending integer sort missingokay min(#)
// max(#) range(operators and numbers)]
int cmd_numlist(int)
{
    mac_scratch_mark mark;  // gives the buffer back on every path
    char* line = mac_scratch_line();
    if (!line)
        return 9710;
    const std::size_t macrolen = mac_macrolen();

    const char* t = tok_next(tok_delims_std);
    std::string list;
    // A quoted list may contain blanks; an unquoted one is the single token just read.
    if (t[0] == '"') {
        const char *is = nullptr, *ie = nullptr, *after = nullptr;
        if (tok_quoted_span(tok_laststart(), &is, &ie, &after) != 0)
            return err_msg(198);
        list.assign(is, static_cast<std::size_t>(ie - is));
        // Refused rather than shortened, because the copy into the scratch line would otherwise
        // lose the end of the list.
        if (list.size() >= macrolen)
            return err_msg(198);
        // Moves reading past the closing quote, so that the parser sees just the options.
        tok_begin(after);
    } else {
        list = t;
    }
    lex_copyn(line, list.c_str(), macrolen);

    if (int rc = prs_standard(numlist_syntax))
        return rc;

    int flags = 0;
    if (prs_opt_onoff("ascending", 3, 0))
        flags |= NUMLIST_ASCENDING;
    else if (prs_opt_onoff("descending", 4, 0))
        flags |= NUMLIST_DESCENDING;
    if (prs_opt_onoff("integer", 3, 0))
        flags |= NUMLIST_INTEGER;
    if (prs_opt_onoff("sort", 4, 0))
        flags |= NUMLIST_SORT;
    if (prs_opt_onoff("missingokay", 4, 0))
        flags |= NUMLIST_MISSINGOK;
    const int mincount = prs_opt_int("min", 3, 1);
    if (int rc = prs_check_irange("min", mincount, 0, 1600))
        return rc;
    const int maxcount = prs_opt_int("max", 3, 1600);
    // The lower limit is the minimum just accepted: min(5) max(3) is refused, while min(5) alone
    // leaves 5 to 1600.
    if (int rc = prs_check_irange("max", maxcount, mincount, 1600))
        return rc;
    char range[96];
    prs_opt_words("range", 1, range, 81, 80);
    if (int rc = prs_opt_check())
        return rc;

    // Zero is no bound in itself; a value counts only if its flag is set in the loop below.
    double lower = 0, upper = 0;
    {
        tok_stateguard keep;
        tok_begin(range);
        bool have_lower = false, have_upper = false;
        for (;;) {
            // Operators and numbers alternate: `>=0 <10` sets lower 0 as inclusive and upper 10 as
            // strict. An empty option ends the loop at once with no bounds.
            const std::string op = tok_next(tok_delims_nominus);
            if (op.empty())
                break;
            double v = 0;
            const std::string num = tok_next(tok_delims_nominus);
            if (lex_atod(num.c_str(), &v, false) != 0)
                return err_msg(198);
            if (op == ">=" || op == ">") {
                // One bound per side: a second lower bound such as `>1 >=2` is an error, not a
                // tightening.
                if (have_lower)
                    return err_msg(198);
                have_lower = true;
                lower = v;
                flags |= op == ">=" ? NUMLIST_LOWER : NUMLIST_LOWER_STRICT;
            } else if (op == "<=" || op == "<") {
                if (have_upper)
                    return err_msg(198);
                have_upper = true;
                upper = v;
                flags |= op == "<=" ? NUMLIST_UPPER : NUMLIST_UPPER_STRICT;
            } else {
                return err_msg(198);
            }
        }
    }
    // From here on the old r() results are gone, even if the list itself then proves invalid.
    res_r_clear();
    const int rc = prs_numlist_result(line, nullptr, mincount, maxcount, flags, lower, upper);
    if (rc)
        return err_msg(rc);
    return 0;
}
