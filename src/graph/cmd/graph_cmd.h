// Shared helpers of the graph commands (serset, the axis-scale commands and
// stypop): messages, Break polling, serset-variable words and the guard that
// gives the dataset back its counts after scratch variables were loaded.
#pragma once
#include <string>
#include <vector>

#include "zanto/data/dataset.h"

namespace graph_cmd {

// Prints text and a newline in the error class; returns code.
int error_line(const std::string& text, int code);
// "no serset in use", 198.
int no_serset();
// 0 when a serset is current, else no_serset().
int need_current();
// Writes the current serset back and closes it; a failure is reported
// (the serset is dropped then) and its code returned.
int release_current();
// The words up to the end of the line or a comma (left for the options).
std::vector<std::string> words_to_comma();
// Serset variable references of words: indexes from 0, or minus the code
// after its message.
int resolve_svars(const std::vector<std::string>& words, std::vector<int>& out);

// While alive, scratch variables and observations may be added to the
// dataset; its variable and observation counts are given back when it goes,
// on every path out (an error, a Break).
class dataset_scratch {
public:
    dataset_scratch() : nvar_(ds_obsarea.nvar), nobs_(ds_obsarea.nobs) {}
    ~dataset_scratch()
    {
        ds_obsarea.nvar = nvar_;
        ds_obsarea.nobs = nobs_;
    }
    dataset_scratch(const dataset_scratch&) = delete;
    dataset_scratch& operator=(const dataset_scratch&) = delete;
    // Raises the observation count to at least n, making room: 0 or a code.
    int raise_nobs(int n);

private:
    int nvar_, nobs_;
};

}  // namespace graph_cmd

// Subcommands of serset kept in their own files.
int ser_cmd_create();
int ser_cmd_xmedians();
int ser_cmd_cspline();
// The `serset` extended macro function (`local m : serset ...`).
int ser_macrofn(char* out, std::size_t size);
