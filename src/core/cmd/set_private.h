// Shared pieces of the `set` command: its delimiter sets and argument readers.
#pragma once

extern const char set_delims[];       // the standard set of `set`
extern const char set_delims_num[];   // without "-" and "+", for numbers

// Flags of set_parseint.
enum : int {
    SET_STRICT = 1,    // then nothing else may follow
    SET_NEGOK = 2,     // negative values allowed
    SET_ZEROOK = 8,    // zero allowed
    SET_NO16BIT = 16,  // no 16-bit limit on the destination
};

// The set and query commands (set with no words shows the query).
int cmd_set(int);
int cmd_query(int);

int set_nothing_allowed();
int set_options_only();
int set_parseonoff(bool* flag, bool strict);
int set_endofcmd(bool strict);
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
