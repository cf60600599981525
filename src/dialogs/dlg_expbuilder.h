// What the expression builder's window shares with its catalogue.
#pragma once

// One row of the builder's catalogue.  A category row has a name and an
// empty syntax; the entries of a category are the rows after it up to the
// next category row.  The table ends with a row whose texts are all empty.
struct exp_row {
    const char* name;
    const char* syntax;       // the text inserted and shown in the help field
    const char* description;  // one line of help
};
extern const exp_row exp_catalogue[];
