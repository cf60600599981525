// The interpreter's entry to the special-function, distribution and date
// opcodes: runs opcode op on the run's stacks (first argument on top).
#pragma once

#include "zanto/expr/expr.h"

void expr_runspecop(int op, double* num, int& sp, char (*str)[EXPR_STRBUF], int& ssp);
