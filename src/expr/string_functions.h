// The interpreter's entry to the string, random-number and regular-expression
// opcodes: runs opcode op on the run's stacks.
#pragma once
#include <cstdint>

#include "zanto/expr/expr.h"

// Runs op; pc points after the opcode and is moved past its operand words.
void expr_runstrop(int op, const int16_t*& pc, double* num, int& sp, char (*str)[EXPR_STRBUF], int& ssp);
