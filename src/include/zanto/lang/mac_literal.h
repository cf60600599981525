// A text written into a command line so that macro expansion hands it on
// unchanged (the expansion itself: macros.h).
#pragma once
#include <string>

// A text as it is written into a command line so that the expansion hands it
// on unchanged: each backslash, dollar sign and backquote gets a backslash in
// front (a file name chosen in a dialog holds no reference).
std::string mac_literal(const std::string& text);
