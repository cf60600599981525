// The summary loops of `summarize` and `summarize, detail`, as other
// subsystems call them without a command line (the serset command): each
// works on the standard parser's current varlist, range, `if` condition and
// weight, prints its table (callers raise the quiet level to hide it) and
// leaves its r() results.  0 or a return code.
//
// The statistics library fills the entries at start-up; while they are
// empty, no summary can be made.
#pragma once

struct sum_hooks_t {
    int (*varlist)() = nullptr;         // the one-line table of each variable
    int (*varlist_detail)() = nullptr;  // the detailed block of each variable
};

extern sum_hooks_t sum_hooks;
