// Printing files, for the commands and windows above output_cmd.
#pragma once
#include "zanto/output/pager.h"

// The print path (src/output/cmd/print_path.cpp): on this platform a printer
// is reached through the system's `lp` command, which is given a PostScript
// file as its argument (started without a shell).
//
// Prints a file: rendered as qtx markup (markup set) or as plain text through
// the paginator and the PostScript device with the factory set-up into a
// temporary file, which goes to lp.  0, or a return code after its message.
int prn_printfile(const char* file, bool markup);
// Hands a PostScript file to lp.  0; 691 when lp is not present or fails.
int prn_printps(const char* psfile);
