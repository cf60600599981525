// Data-management routines shared across subsystems: removing variables and
// observations, emptying the dataset, renaming, and the type-change report.
#pragma once

// Moves the observations whose mark (long variable markvar) is 0 to the
// front, in their order; kept is their number.
void obs_compactmarked(int markvar, int kept);
// The store's part of ds_clear: no variables, observations or
// characteristics (and with labels, no value labels); the globals naming the
// dataset's file stay (src/data).
void ds_empty(bool labels);
// Renames variable v.  0 or a code.
int var_rename(int v, const char* newname);
// "name was <old> now <new>".
void cmp_printchange(const char* name, int oldtype, int newtype);
// Compresses one variable.  0 or a code.
int cmp_numeric(const char* name);
int cmp_string(const char* name);
