// Shared pieces of the GEE engines.
#pragma once
#include <string>

// The code of a working-correlation name: "indep" 1, "exchan" 2, "statm" 3,
// "arm" 4, "nonst" 5, "unstr" 6, "fixed" 7, anything else 0 (exact text).
int gee_corrcode(const std::string& name);
