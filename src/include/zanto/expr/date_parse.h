// Reading dates from text by a mask (the date functions of expressions and
// the readers above them).
#pragma once
#include "zanto/core/dates.h"

// The elapsed date read from text by a mask made of d, m and y (in any order,
// y optionally preceded by century digits, as in "md19y"); topyear "." for
// none, otherwise two-digit years read as the latest year not after it.
double date_parse(const char* text, const char* mask, double topyear);
// The periodic date of kind letter (w, m, q, h or y) read from text by a mask
// such as "yq" or "qy" (just "y" for yearly dates).
double date_parse_periodic(char letter, const char* text, const char* mask, double topyear);
