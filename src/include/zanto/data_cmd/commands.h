// The data commands' handlers that the layers above call directly (the
// Data Editor, the variable and label windows, the command table).
#pragma once
#include "zanto/data/varlabels.h"

// The label command.
int cmd_label(int);
// `label language ...` (the tokenizer stands after the word "language").
int lang_command();
int cmd_describe(int);
int cmd_list(int fast);
int cmd_inspect(int);
int cmd_clist(int);
