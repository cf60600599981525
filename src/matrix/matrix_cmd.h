// Handlers of the matrix subcommands, shared between the dispatcher and the
// files that hold them.  Each reads the rest of the line from the tokenizer.
#pragma once

int cmd_matrix_input(int);    // mat_input.cpp
int cmd_matrix_cat(int);      // cmd_matrix_cat.cpp
int cmd_matrix_list(int);     // cmd_matrix_list.cpp
int cmd_matrix_dir(int);      // cmd_matrix_list.cpp
