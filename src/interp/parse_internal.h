// Helpers shared by the parsing files of the interpreter (tokenizer, options,
// standard parser, varlists, time-series operators).
#pragma once
#include "zanto/break.h"
#include "zanto/parse.h"
#include "zanto/print.h"
#include "zanto/rc.h"
#include "zanto/settings.h"

// Prints the standard message of a return code and returns the code.
inline int prs_errmsg(int code) { return err_msg(code); }

// Prints text in the error class (the class is restored afterwards).
int prs_errtext(const char* text);

// Appends one element to the parsed varlist: 0, or 103 after its message.
int prs_vl_append(int var, const prs_tsop* op);

// The operator element reader called by the varlist parser for a token that
// carries time-series operators (the tokenizer stands after the token).
int prs_ts_element(const char* tokstart);
