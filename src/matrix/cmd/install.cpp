// What the matrix commands serve to the interpreter: `return matrix`.
#include "zanto/install.h"
#include "zanto/interp.h"
#include "zanto/matrix.h"

void zanto_install_matrix_cmd()
{
    prog_hooks.mat_return = mat_return;
}
