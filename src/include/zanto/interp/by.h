// The `by` prefix: the process-wide by state, the list of built-in commands
// allowed under `by`, byable programs and sort-order preservation.
#pragma once
#include <string>
#include <vector>

// One saved sort order of a running `sortpreserve` program.
struct by_sortorder {
    std::vector<std::string> sortvars;  // the sorted-by list by name
    std::string ordervar;               // variable holding the original order
};

struct by_state_t {
    std::vector<int> vars;  // the by variables (numbers from 1)
    // Variable count a built-in command asks the by loop to settle on after
    // its last group (-1 while not set); drop/keep use it to take away the
    // scratch variable that carries their marks across groups.
    int keepvars = -1;
    int call_mode = 0;                     // byable call: 0 none, 1 onecall, 2 recall, 3 recall without headers
    int call_index = 1;                    // group index in recall modes (from 1)
    bool call_last = true;                 // last call in recall modes
    bool group_running = false;            // a recall program runs its groups
    bool autoload = false;                 // an ado-file is being loaded for `by`
    int depth = 0;                         // nesting of byable programs (at most 100)
    int call_localns = 0;                  // local namespace of the program the by prefix calls
    int sort_depth = 0;                    // nesting of sortpreserve programs
    std::vector<by_sortorder> sort_saves;  // one per open sortpreserve program
};
extern by_state_t by_state;

// Expression functions _by(), _bylastcall(), _byindex().
int flow_by_active();
int flow_by_lastcall();
int flow_by_index();

// Called by the execution context when a byable program starts: defines the
// locals `_byvars`, `_byrc0` and (recall) `_byindex`, and clears the mode.
int by_setlocals();
// Called when a program with `sortpreserve` starts and ends: saves the sort
// order (and defines the local `_sortindex`) / puts it back.  0 or a code.
int by_sortsave();
int by_sortrestore();
