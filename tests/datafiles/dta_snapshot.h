// A snapshot of everything the user has in the dataset store: variables with
// their names, types, formats, value-label names and variable labels, every
// cell, the sort order, the data label, the changed flag, the
// characteristics, the value-label tables and the file-name globals.  Tests
// take one before a command and compare after it failed.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/data/labels.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/data/varlabels.h"

struct dta_snapshot {
    std::vector<std::string> vars;   // one line per variable
    std::vector<std::string> cells;  // one line per observation
    std::vector<std::string> chars;
    std::vector<std::string> labels;
    std::string misc;

    // withtypes false leaves the storage types out, for commands that may
    // promote a variable (a wider type keeps every value) even when they fail.
    static dta_snapshot take(bool withtypes = true)
    {
        dta_snapshot s;
        for (int v = 1; v <= ds_nvar(); ++v) {
            char vl[100];
            std::ostringstream o;
            o << var_name(v) << ' ';
            if (withtypes)
                o << int(var_type(v)) << ' ' << ds_vartab.fmt[v - 1] << ' ';
            o << ds_vartab.lbl[v - 1] << " [" << var_getlabel(v, vl) << ']';
            s.vars.push_back(o.str());
        }
        for (int i = 1; i <= ds_nobs(); ++i) {
            std::ostringstream o;
            for (int v = 1; v <= ds_nvar(); ++v) {
                if (ds_isstrtype(var_type(v))) {
                    char b[DS_STRMAX + 2];
                    o << '"' << ds_getstr(v, i, b) << "\" ";
                } else {
                    o << std::hexfloat << ds_getnum(v, i) << ' ';
                }
            }
            s.cells.push_back(o.str());
        }
        std::vector<char> text(DS_CHARMAXLEN + 2);
        char owner[40], name[40];
        for (void* p = ds_charnext(nullptr, nullptr, owner, name, text.data()); p;
             p = ds_charnext(p, nullptr, owner, name, text.data()))
            s.chars.push_back(std::string(owner) + "[" + name + "]=" + text.data());
        char lname[40];
        int len = 0;
        for (void* p = nobj_next(nullptr, lname, NOBJ_VALLABEL, &len); p;
             p = nobj_next(p, lname, NOBJ_VALLABEL, &len)) {
            const auto* t = static_cast<const lbl_table*>(p);
            const auto* b = static_cast<const unsigned char*>(p);
            s.labels.push_back(std::string(lname) + ":" + std::string(b, b + lbl_size(t)));
        }
        std::ostringstream o;
        o << "nvar=" << ds_nvar() << " nobs=" << ds_nobs() << " committed=" << ds_obsarea.nvar_committed
          << " changed=" << ds_obsarea.changed << " label=" << ds_obsarea.datalabel << " sort=";
        for (int k = 0; ds_vartab.srt[k]; ++k)
            o << ds_vartab.srt[k] << ',';
        const char* fn = mac_find("S_FN");
        const char* fd = mac_find("S_FNDATE");
        o << " S_FN=" << (fn ? fn : "") << " S_FNDATE=" << (fd ? fd : "");
        s.misc = o.str();
        return s;
    }

    bool operator==(const dta_snapshot&) const = default;
};

// Prints the first difference, for a failing comparison.
inline ::testing::AssertionResult same_data(const dta_snapshot& before, const dta_snapshot& after)
{
    if (before == after)
        return ::testing::AssertionSuccess();
    auto diff = [](const char* what, const std::vector<std::string>& a,
                   const std::vector<std::string>& b) -> std::string {
        if (a.size() != b.size())
            return std::string(what) + " count " + std::to_string(a.size()) + " -> " + std::to_string(b.size());
        for (std::size_t k = 0; k < a.size(); ++k)
            if (a[k] != b[k])
                return std::string(what) + " " + std::to_string(k) + ": " + a[k] + " -> " + b[k];
        return {};
    };
    std::string d = before.misc != after.misc ? before.misc + " -> " + after.misc : std::string();
    for (const std::string& x :
         {diff("variable", before.vars, after.vars), diff("observation", before.cells, after.cells),
          diff("characteristic", before.chars, after.chars), diff("value label", before.labels, after.labels)})
        if (d.empty())
            d = x;
    return ::testing::AssertionFailure() << d;
}
