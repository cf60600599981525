// Helpers shared by the message routines.
#pragma once
#include <string_view>

#include "zanto/output/print.h"

// Prints plain text in the current class; each newline in it ends the line
// through the markup path, so that it never pushes a colour change.
void err_plain(std::string_view text);
