// Ordering observations: the `sort` command, sorting a range by the parsed
// varlist, and sorting index variables (long variables holding observation
// numbers) without moving observations.  Numbers order by value with missing
// values after every number ("." < ".a" < ... < ".z"); strings order byte by
// byte as unsigned characters.  Ties are shuffled with the sort tie-break
// generator (seeded by the `sortseed` setting) unless a stable order is asked.
#pragma once
#include <cstdint>

// The sort tie-break generator.  Its state is the `sortseed` setting.
void sortseed_range(int low, int high);
int sortseed_next();

// -1, 0 or 1 comparing observations a and b on the parsed varlist.
int obs_cmpvarlist(int a, int b);
// Sorts observations first..last by the parsed varlist (no shuffle, no
// bookkeeping).  0 or the Break code.
[[nodiscard]] int obs_qsort(int first, int last);
// Sorts the parsed range (prs_cmd.in_first..in_last) by the parsed varlist;
// records the sorted-by list when the range is the whole dataset (with
// `stable`, all but the varlist's last variable, the caller's scratch key).
[[nodiscard]] int obs_sortrange(bool stable);
// The sort engine: sorts observations first..last by the variables
// keys[0..nkeys-1]; with `stable`, observations with equal keys keep their
// order (a scratch key of observation numbers is added as the last key and
// taken away again).  Records the keys as the sorted-by list when the range
// is the whole dataset.  The parse record is neither read nor changed.
// 0, 103 (no room for the scratch key), or a code.
[[nodiscard]] int obs_sortkeys(const int* keys, int nkeys, int first, int last, bool stable);
// obs_sortkeys over the parsed varlist and the parsed range.
[[nodiscard]] int obs_sortvarlist(bool stable);
// Sorts all observations by the parsed varlist with the named long index
// variable as the last key.  0, 111 or the Break code.
[[nodiscard]] int obs_sortbyindex(const char* name, bool allowbreak);
// A new long temporary variable (named by tmp_newvarname, written to name,
// 33 bytes) holding 1..nobs.  0 or var_add's code.
int var_addobsno(char* name);
inline int ds_ordervar(char* name) { return var_addobsno(name); }

// Index-variable sorts: `idx` is a long variable whose entries first..last
// hold observation numbers.  keys: 0-terminated list of variable numbers.
[[nodiscard]] int obs_sortidx(const int* keys, int idx, int first, int last, bool checksorted);
[[nodiscard]] int obs_sortidx1(int key, int idx, int first, int last);
