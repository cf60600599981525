// The one rule for every number the system makes from numbers or reads from
// text: an operator's result, a running sum, a matrix element, a number typed
// in a command or read from a file.
#pragma once

#include "zanto/core/values.h"

// A value at or above "." -- an overflow, +infinity or a NaN -- would read as
// a missing code that no one wrote, so it is "." itself.  (-infinity stays a
// number, as the comparisons treat it.)  A compare and a select, so that a
// loop over many values needs no branch.
inline constexpr double ds_madenum(double r) noexcept { return r < DS_MISSING ? r : DS_MISSING; }
