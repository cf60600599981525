// The matrix commands' routines that the layers above call: matrix
// references, listing a matrix, and the command handlers.
#pragma once
#include "zanto/matrix/matrix.h"

// A matrix reference from the tokenizer into a tagged name (34 bytes).
// mode 0 plain names only, 1 every class, 2 a target that will be written.
int mat_parseref(char* tag, int mode);
int mat_print(const char* title, const char* format, const char* headref, const char* nameref, const mat_desc* d,
              bool header, bool names, bool blank, bool half, bool dotz);
int mat_fmtwidth(const mat_desc* d, const char* format);
// Handlers of the built-in commands.
int cmd_matrix(int);
int cmd_mat_put_rr(int);
int cmd_scalar(int);
