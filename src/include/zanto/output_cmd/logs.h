// The logs' commands and the routines of output_cmd that the layers above
// call: `log` and `cmdlog`, the command log's record of a typed line, the
// closing of both logs at exit, and the rendering of a qtx file into another
// form.
#pragma once
#include "zanto/output/print.h"

// The `log` (cmdlog 0) and `cmdlog` (cmdlog 1) commands, reading the rest of
// the command line from the tokenizer.
int cmd_log(int cmdlog);
// Records a command line read from the keyboard in the command log while it is
// on, unless the output class is suppressed or the line's first word is
// exactly "cmdlog".
void log_cmdlogwrite(const char* line);
// Closes the log and the command log as `log close` and `cmdlog close` do
// (without the status block); for the end of the process.
void log_closeall();
// Renders a qtx file into another form: kind 0 plain text (log translate),
// 1 TeX (texman), 2 HTML (html), 3 HTML with web links (webhtml).  Flags are
// LOG_TR_* bits; linesize 40 to 255.  The output is opened new unless
// LOG_TR_REPLACE.  Returns 0 after printing "(file ... written)", 1 after a
// Break (output erased), 9813/9814, or a file code.
int log_translate(int kind, const char* input, const char* output, unsigned flags, int linesize);
