// What the command-language library serves to the expression library.
#include "zanto/expr/expr.h"
#include "zanto/lang/install.h"
#include "zanto/lang/macros.h"
#include "zanto/lang/results.h"

void zanto_install_lang()
{
    expr_hooks.result = res_svc_result;
    expr_hooks.estate = res_svc_estate;
    expr_hooks.result_table = res_svc_result_table;
    expr_hooks.replay = mac_replay;
}
