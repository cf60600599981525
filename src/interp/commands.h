// The command handlers of the interpreter library.  The program's command
// table (src/app/command_table.def) binds the command words to them; the
// files here call a few of them directly (nested commands, prefixes).
#pragma once
#include <string>

#include "zanto/interp/macro_commands.h"

int cmd__byobs(int);
int cmd__return(int);
int cmd_args(int);
int cmd_assert(int);
// The block handler ("{" lines), outside the table.
int cmd_block(int);
int cmd_break(int);
int cmd_by(int);
int cmd_capture(int);
int cmd_confirm(int);
int cmd_continue(int);
int cmd_di_g(int);
int cmd_discard(int);
int cmd_display(int);
// display, writing into *target instead of printing when target is not null
// (the `:display' macro function).
int cmd_display_to(std::string* target);
int cmd_do(int);
int cmd_else(int);
int cmd_error(int);
int cmd_exit(int);
int cmd_foreach(int);
int cmd_forvalues(int);
int cmd_gettoken(int);
int cmd_if(int);
int cmd_macro(int);
int cmd_mark(int);
int cmd_markin(int);
int cmd_markout(int);
int cmd_marksample(int);
int cmd_noisily(int);
int cmd_numlist(int);
int cmd_parse(int);
int cmd_program(int);
int cmd_push(int);
int cmd_return(int);
int cmd_sreturn(int);
int cmd_syntax(int);
int cmd_sysdir(int);
int cmd_tempname(int);
int cmd_tokenize(int);
int cmd_tsrevar(int = 0);
int cmd_version(int);
