// The translators' records in the settings store.  Loading and saving walk
// the same list of a record's stored fields, each with its key, once with a
// loader and once with a saver, so the two can never disagree on keys or
// order.  A load takes a value only when it is there and reads (numbers and
// flags); otherwise the field keeps its value.
#pragma once
#include <cstdint>

#include "zanto/translate/translate.h"

// Reads each field from a section: an integer or a real when it reads, a
// flag on exactly when the stored integer is above 0, a text of at most 47
// characters (an absent key leaves it empty).
struct trst_loader {
    const char* section;
    void operator()(const char* key, std::int32_t& field) const;
    void operator()(const char* key, double& field) const;
    void operator()(const char* key, unsigned char& field) const;
    void operator()(const char* key, bool& field) const;
    void operator()(const char* key, char (&field)[TRANS_TEXTFIELD]) const;
    // An integer taken only when it lies within low ... high.
    void ranged(const char* key, std::int32_t& field, int low, int high) const;
};

// Writes each field: integers "%d", reals "%.3f", flags "0" or "1", texts
// as they are.
struct trst_saver {
    const char* section;
    void operator()(const char* key, std::int32_t v) const;
    void operator()(const char* key, double v) const;
    void operator()(const char* key, unsigned char v) const;
    void operator()(const char* key, bool v) const;
    void operator()(const char* key, const char (&text)[TRANS_TEXTFIELD]) const;
    void ranged(const char* key, std::int32_t v, int, int) const { (*this)(key, v); }
};

// The four margins, in the stored order.
template <class Record, class Visit>
void trst_margins(Record& r, const Visit& v)
{
    v("lmargin", r.lmargin);
    v("rmargin", r.rmargin);
    v("tmargin", r.tmargin);
    v("bmargin", r.bmargin);
}

// The page header's switches and texts, in the stored order.
template <class Record, class Visit>
void trst_header(Record& r, const Visit& v)
{
    v("header", r.header);
    v("cmdnumber", r.cmdnumber);
    v("logo", r.logo);
    v("headertext", r.headertext);
    v("user", r.user);
    v("projecttext", r.projecttext);
}
