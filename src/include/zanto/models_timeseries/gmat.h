// Dense operations on opened matrices of the matrix store ("GMAT" names a
// matrix of the full kind, the only kind results are accumulated into).
// Every operation checks the shapes of all its operands before it writes
// anything, prints a message naming the failing operand and returns 503
// (498 for gmat_notgmat); outputs must exist with the stated shape.  Indices
// are 0-based, except the row arguments of gmat_rowinner and gmat_rowmul,
// which are 1-based.
#pragma once
#include "zanto/matrix/matrix.h"

int gmat_dimerr(const char* what);
int gmat_allocerr(int gotcols, int gotrows, int wantrows, const char* what, int wantcols);
int gmat_notgmat(const char* what);

void gmat_fill(mat_desc* m, double x);
void gmat_scale(double x, mat_desc* m);
int gmat_scalemul(const mat_desc* a, double x, mat_desc* c);
int gmat_mul(const mat_desc* a, const mat_desc* b, mat_desc* c);    // C = A B
int gmat_multt(const mat_desc* a, const mat_desc* b, mat_desc* c);  // C = A B'
int gmat_add(const mat_desc* a, const mat_desc* b, mat_desc* c);    // C = A + B
int gmat_sub(const mat_desc* a, const mat_desc* b, mat_desc* c);    // C = A - B
int gmat_addto(mat_desc* a, const mat_desc* b);                     // A += B
int gmat_kron(const mat_desc* a, const mat_desc* b, mat_desc* c);   // C = A (x) B
// work = W B', C = A work.
int gmat_quadform(const mat_desc* a, const mat_desc* w, const mat_desc* b, mat_desc* c, mat_desc* work);
// work = W b', s = a work.
int gmat_scalarquad(const mat_desc* a, const mat_desc* w, const mat_desc* b, double* s, mat_desc* work);
int gmat_inner(double* s, const mat_desc* a, const mat_desc* b);
int gmat_rowinner(int r, double* s, const mat_desc* a, const mat_desc* b);
int gmat_rowmul(int r, const mat_desc* a, const mat_desc* b, mat_desc* c);
