// Correlations and factor analysis: the commands correlate, factor, rotate
// and score (src/stats/multivariate).  The moment accumulation they rest on
// is zanto/estimation/moments.h.
#pragma once

int cmd_correlate(int);
int cmd_factor(int);
int cmd_rotate(int);
int cmd_score(int);
