// Helpers shared by the parsing files of the interpreter (tokenizer, options,
// standard parser, varlists, time-series operators).
#pragma once
#include <vector>

#include "zanto/break.h"
#include "zanto/print.h"
#include "zanto/rc.h"
#include "zanto/settings.h"

// Prints the standard message of a return code and returns the code.
inline int prs_errmsg(int code) { return err_msg(code); }

// Counts one step of the periodic message pump and returns the pending Break.
int prs_pollstep();

// Prints text in the error class (the class is restored afterwards).
int prs_errtext(const char* text);

// Reads a number list at the tokenizer position (items a, a/b, a(d)b, a[d]b,
// a:b, "a to b", separated by blanks or one comma) up to the end of the text
// or a token holding one of endchars (given back).  integer: every number
// must be an integer.  Returns the count, or minus a numlist code 121..127.
int prs_numlist_basic(std::vector<double>& out, int mincount, int maxcount, bool integer,
                      bool missing_ok, const char* endchars);

// Appends one element to the parsed varlist: 0, or 103 after its message.
int prs_vl_append(int var, const prs_tsop* op);

// The operator element reader called by the varlist parser for a token that
// carries time-series operators (the tokenizer stands after the token).
int prs_ts_element(const char* tokstart);
