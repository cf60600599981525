// Private declarations of the dataset store.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Return codes of the layout and the variable tables.
enum : int {
    RC_NOROOM_SLOTS = 900,  // no room to add more variables
    RC_NOROOM_OBS = 901,    // no room to add more observations
    RC_NOROOM_VARS = 902,   // no room to add more variables due to width
    RC_WIDTHLIMIT = 1010,   // system limit exceeded: width shortage
    RC_GROWOBS_SHORT = 9996,
    RC_GROWWIDTH_SHORT = 9997,
    RC_LBL_NOTABLE = 9270,
};

class big_region;

// The store's own working state: flags of the variable operations, the
// outcome of the last value-label operation, the buffers of the routines
// that return a text (each overwritten by the next call of its routine),
// and the scratch memory of a sort.
struct ds_work_t {
    bool typechange = false;        // set only around the add inside var_retype / var_addtemp
    int addtemp_failure = 0;        // remembered failure of var_addtemp
    int lbl_lasterr = 0;            // outcome of the last label-building operation
    char typename_buf[8] = {};      // var_typename
    char tsop_textbuf[200] = {};    // prs_tsop_text
    char tsvar_textbuf[300] = {};   // prs_tsvar_text
    char abbrev_buf[40] = {};       // prs_varname_abbrev
    char tsabbrev_buf[80] = {};     // prs_tsvar_abbrev
    big_region* scratch = nullptr;  // the open scratch region of a sort (big_array.h)
    std::size_t scratch_held = 0;   // bytes of long arrays and regions from the system
    std::size_t scratch_most = 0;   // the most of them held at once (tests reset it)
};
extern ds_work_t ds_work;

// Makes the records lie at least `need` bytes apart (need <= lrecl, the
// partition's width), moving them when they lie closer; the variables'
// cells keep their offsets.  0 or a return code (the records unmoved).
int ds_widenstride(int need);

// ds_relayout's work; buffered false moves the records one cycle of the
// permutation at a time, as it does without room for its buffer.
void relayout_range(int first, int last, bool buffered);

// Prints text in the text class (the previous class is restored).
void ds_txttext(std::string_view text);

// Renumbers the parsed varlist (and its operator records' base variables)
// for a move of variable `from` to position `to`.
void var_renumber_varlist(int from, int to);

// Label languages (label_languages.cpp), shared with `label language`.
bool lang_validname(const std::string& s);
std::string lang_chartext(const char* owner, const std::string& name);
// Repairs "_lang_c" / "_lang_list" as the rules require; the current name.
std::string lang_repaired();
// The stored list (at most 100 valid words), in stored order; sorted.
std::vector<std::string> lang_storedlist();
std::vector<std::string> lang_sortedlist();
void lang_writelist(const std::vector<std::string>& v);
void lang_setcurrent(const std::string& name);
// Drops every live variable label, value-label attachment and the data label.
void lang_clearlive();
