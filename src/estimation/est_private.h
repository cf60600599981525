// Helpers shared by the files of the estimation library.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "zanto/data/dataset.h"
#include "zanto/estimation/estimation.h"
#include "zanto/core/lex.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

// One "recipes" entry: a time-series operator text of at most 19 characters.
inline constexpr int EST_RECIPELEN = 20;

// Namespaces of hold slot s (ns5 objects travel with the S_E_ global macros).
inline constexpr int EST_HOLD_EST = 237, EST_HOLD_ESCALAR = 48, EST_HOLD_EMACRO = 69, EST_HOLD_EMATRIX = 90,
                     EST_HOLD_EMATROWS = 111, EST_HOLD_EMATCOLS = 132, EST_HOLD_UMATCOLS = 153, EST_HOLD_UMATROWS = 174,
                     EST_HOLD_UMATRIX = 195, EST_HOLD_USCALAR = 216;

// Drops variable v (moved to the end first), keeping the committed count right.
void est_dropvar(int v);


inline bool est_missing(double v) { return !(v < DS_MISSING); }

// A user-typed word that must end the command.
bool est_restblank();

// The hold-family subcommands of _estimates / estimates (est_holds.cpp).
int est_holdcmd(const char* word, bool clear_ok);

// The scale of "VCE": s² of the "regress" record for classes 1 and 2, else 1.
double est_vcescale();

// The coefficient-reference lookup the expression compiler calls (coef_refs.cpp).
int est_coefref(int kind, const char* eq, const char* text, double* value, int* pos);
