// Shared pieces of the `set` and `query` commands: the rows of settings.def as
// they see them, the delimiter sets and the argument readers.
#pragma once
#include <string>

#include "zanto/platform/settings.h"
#include "zanto/core_cmd/setcmd.h"

struct set_row;
using set_handler = int (*)(const set_row&);

// How query shows a setting: the value text, or lines printed in full.
struct set_shown {
    std::string (*text)(const set_row&) = nullptr;
    void (*lines)(const set_row&) = nullptr;
};

enum class set_when { always, below320, from320, below700, below800, below900, debugmode };

// One row of settings.def.
struct set_row {
    const char* word;  // the keyword
    int shortest;      // characters of the shortest accepted abbreviation
    set_when when;
    set_handler handler;
    bool* flag;              // the field of an on/off setting
    int* ivalue;             // the field of a numeric setting
    std::string* text;       // the field of a text setting
    std::string (*plain)();  // the field as query shows it plainly (null: no field)
    long low, high;          // the range of the plain numeric handlers
    unsigned flags;          // setdef::C_VALUE ...
    setdef::section section;
    const set_shown* shown;
    const char* note;
    const char* topic;
};
extern const set_row set_rows[];
extern const int set_nrows;
// True when the row's condition on the version and debugging mode holds.
bool set_when_holds(set_when w);
// True when a later subsystem installs the row's command (handler `owned`).
bool set_row_isowned(const set_row& r);

// The values query shows (cmd_query.cpp).
extern const set_shown v_plain, v_empty, v_more, v_dp, v_logtype, v_color, v_stars, v_tracedepth, v_tracehilite, v_type,
    v_search, v_seed, v_charset, v_float, v_memory, v_tol;

extern const char set_delims[];      // the standard set of `set`
extern const char set_delims_num[];  // without "-" and "+", for numbers

// Flags of set_parseint.
enum : int {
    SET_STRICT = 1,    // then nothing else may follow
    SET_NEGOK = 2,     // negative values allowed
    SET_ZEROOK = 8,    // zero allowed
    SET_NO16BIT = 16,  // no 16-bit limit on the destination
};

// The set and query commands (set with no words shows the query), and
// `creturn list` with its line printer (a name that is no c() name prints
// nothing).
int cmd_set(int);
int cmd_query(int);
int cmd_creturn(int);
void creturn_line(const char* name, const char* note);

int set_options_only();
void set_onoff(char* buf, bool flag);
int set_parseint(long* value, int* dest, int flags);
int set_readint(long* value);
int set_permopt(bool* perm);
void set_recordint(long value, const char* keyword, bool perm);
void set_recordtext(const char* text, const char* keyword, bool perm);
void set_recorded(const char* keyword);
void set_note(const char* keyword, const char* tail);
int set_obsolete(const char* keyword);
int set_irrelevant(const char* keyword);
int set_range(const char* keyword, long value, long low, long high);
