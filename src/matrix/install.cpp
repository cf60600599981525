// What the matrix store serves to the expression library: scalars and
// matrices named in expressions, and the matrix opcodes.
#include "zanto/expr/expr.h"
#include "zanto/matrix/install.h"
#include "zanto/matrix/matrix.h"

void zanto_install_matrix()
{
    expr_hooks.scalar = sca_exprvalue;
    expr_hooks.matexists = mat_exists;
    expr_hooks.matop = mat_exprop;
}
