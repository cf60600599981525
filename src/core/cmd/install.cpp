// What the settings commands serve to the layers below them: the c() lookup,
// read by expressions, macro expansion and the {ccl} directive.
#include "zanto/expr/expr.h"
#include "zanto/core_cmd/install.h"
#include "zanto/output/qtx.h"
#include "zanto/core_cmd/setcmd.h"

void zanto_install_core_cmd()
{
    expr_hooks.cval = set_cval;
    expr_hooks.cvaltext = set_cvaltext;
    qtx_set_cvaltext([](const char* name, char* dst, int size) {
        if (size > 0)
            set_cvaltext(name, dst, static_cast<std::size_t>(size));
    });
}
