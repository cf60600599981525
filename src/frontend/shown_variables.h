// The variables the Variables window and the drop-down list show: every
// variable of the dataset in order, but the estimation sample's "(e)",
// which is neither shown nor counted.  Private to the front end.
#pragma once
#include "zanto/data/dataset.h"

struct shown_variables {
    int e;      // the variable number of "(e)", 0 when there is none
    int count;  // the variables shown

    // One look for "(e)" (a scan of the names) per painting, not per row.
    shown_variables() : e(var_findlast("(e)")), count(e ? ds_nvar() - 1 : ds_nvar()) {}

    // The variable number of the i-th shown variable (0-based), 0 beyond the end.
    int at(int i) const
    {
        if (i < 0 || i >= count)
            return 0;
        const int v = i + 1;
        return e && v >= e ? v + 1 : v;
    }
};
