// The record through which other subsystems reach the summary loops.
#include "zanto/core/summarize.h"

sum_hooks_t sum_hooks;
