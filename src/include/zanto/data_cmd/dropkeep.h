// Dropping variables and observations, for the callers above data_cmd (the
// Data Editor).
#pragma once
#include "zanto/data/datamgmt.h"

// Drops the variables of the parsed varlist (keep: all others).  0 or a code.
int var_dropvarlist(bool keep);
// Removes observations of the parsed range/if: mode 0 drop, 1 keep, 3 drop
// those whose value of var equals its value in observation obs.
int obs_dropkeep(int mode, int var, int obs);
