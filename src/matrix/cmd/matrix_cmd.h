// Handlers of the matrix subcommands, shared between the dispatcher and the
// files that hold them.  Each reads the rest of the line from the tokenizer.
#pragma once

int cmd_matrix_input(int);        // cmd_matrix_input.cpp
int cmd_matrix_cat(int);          // cmd_matrix_cat.cpp
int cmd_matrix_list(int);         // cmd_matrix_list.cpp
int cmd_matrix_dir(int);          // cmd_matrix_list.cpp
int cmd_matrix_symeigen(int);     // cmd_matrix_decomp.cpp
int cmd_matrix_svd(int);          // cmd_matrix_decomp.cpp
int cmd_matrix_eigenvalues(int);  // cmd_matrix_eigenvalues.cpp
int cmd_matrix_accum(int);        // cmd_matrix_accum.cpp
int cmd_matrix_vecaccum(int);     // cmd_matrix_accum.cpp
int cmd_matrix_glsaccum(int);     // cmd_matrix_accum.cpp
int cmd_matrix_opaccum(int);      // cmd_matrix_accum.cpp
int cmd_matrix_score(int);        // cmd_matrix_score.cpp
