// Handlers of the built-in commands that the dispatcher calls.  Each takes the
// constant of its table entry, parses the rest of the line itself and returns
// a return code.
#pragma once

using cmd_handler = int (*)(int arg);

// Declarations of every handler named in command_table.def.
#define ZCMD(word, minabbrev, vfrom, vbelow, handler, arg, byable) int handler(int);
#include "command_table.def"
#undef ZCMD

// The handler that lives outside the table: the block handler ("{" lines).
int cmd_block(int);
