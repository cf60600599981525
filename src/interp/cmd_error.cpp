// The error command: `error exp` raises the return code that exp evaluates to,
// with its standard message.
#include "commands.h"
#include "zanto/expr.h"
#include "zanto/parse.h"
#include "zanto/rc.h"

int cmd_error(int)
{
    prs_cmd.spec_varlist = 3;
    prs_cmd.spec_if = 3;
    prs_cmd.spec_in = 3;
    prs_cmd.spec_exp = 1;
    prs_imply_equals();
    if (prs_standard() != 0)
        return RC_SYNTAX197;
    return err_errorcmd(expr_evalnum(&prs_expcode(), 1));
}
