// What the interpreter serves to the expression library and to macro
// expansion.
#include "zanto/interp/by.h"
#include "zanto/expr/expr.h"
#include "zanto/interp/install.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/interp/macro_commands.h"
#include "zanto/interp/programs.h"

namespace {

// `_rc`, stored by capture.
int capture_rc() { return interp_state.capture_rc; }

// `_caller()`: the version in force where the running do-file or program was
// called, which its level recorded when it began.
int caller_version() { return interp_state.level_version; }

}  // namespace

void zanto_install_interp()
{
    expr_hooks.rc = capture_rc;
    expr_hooks.caller_version = caller_version;
    expr_hooks.by_active = flow_by_active;
    expr_hooks.by_lastcall = flow_by_lastcall;
    expr_hooks.by_index = flow_by_index;
    mac_hooks.xfn = mac_xfn;
    mac_hooks.ferest = flow_ferest;
}
