// Shared by the text-data readers (free format, dictionaries and infix,
// typed input): the value-label list of the variables being read and the
// conversion of a field into a number or a label code.
#pragma once
#include <string>
#include <vector>

struct lbl_table;

// One entry per item of the list being read: the item's variable (-1 for a
// skipped field) and, when labels are in use, the value-label table the
// variable's value-label name refers to.
struct infl_labels {
    bool enabled = true;  // look field texts up in the tables
    std::vector<int> vars;
    std::vector<const lbl_table*> tables;
    // Takes the items of the parsed varlist (variable numbers, -1 for _skip).
    void from_varlist();
    // Takes variables first..last.
    void from_range(int first, int last);
    // Looks the tables up again (after a table has grown, or at the start).
    void refresh();
};

// The number a field stands for: 0 with *out set, or -1 with *out = "."
// after the note "'text' cannot be read as a number for var[obs]" (obs 0
// leaves the variable and observation out).  A field that was quoted in the
// file begins with a double-quote marker and never reads as a number.
int infl_tonumber(const char* field, double* out, infl_labels& labels, int item, bool automatic, int obs);

// The display text of a field: the field without its quote marker.
inline const char* infl_text(const char* field) { return field[0] == '"' ? field + 1 : field; }

// Prints text inside qtx markup with its braces shown as themselves.
std::string qtx_literal(const std::string& text);

// The dictionary form of `infile` (the tokenizer stands on "using") and its
// shared end: the summary line and the bookkeeping of a read.
int dct_infile();
