// The settings commands (src/core/cmd): what other subsystems call of `set`,
// `query`, c() and `creturn`.  The settings themselves are the record of
// zanto/platform/settings.h.
#pragma once
#include <cstddef>
#include <string>

// ---- System values c() ----------------------------------------------------------
// 0 when name is no c() name, 1 with the number in *value, 2 with the text in
// *text.  Names are compared exactly, case included.
int set_cval(const char* name, std::string* text, double* value);
// The value as text into dst (size bytes): a number formatted "%18.0g"
// ("%11.0g" for version and zanto_version) without blanks, a text as it is,
// empty for a name that is no c() name.  With size equal to the macro length
// the text is copied whole; otherwise a text longer than size - 1 characters
// becomes its first size - 3 characters and "..".
void set_cvaltext(const char* name, char* dst, std::size_t size);

// ---- Settings applied by other subsystems -----------------------------------------
// Sets `level` and, when it changes (or S_level is undefined), the global S_level.
void set_level(int level);
// The name of a colour choice of printcolor and copycolor: "automatic",
// "asis", "gs1", "gs2", "gs3" (gs1 for any other code).
const char* set_colorname(int code);

// ---- The readers of `set` values, shared with other settings commands -------------
// The standard check that nothing more follows on the line: 0 or 198.
int set_nothing_allowed();
// "on" or "off" as the next word: 0 with *flag set; "on or off required"
// (100) when nothing is there, the found-where message (198) for another
// word; with strict, nothing may follow.
int set_parseonoff(bool* flag, bool strict);
// With strict, set_nothing_allowed; otherwise 101 when a word follows.
int set_endofcmd(bool strict);

// The stored (permanent) settings, read at start-up by the program
// (src/core/cmd/set_stored.cpp): the settings record's fields, then the
// settings that need the dataset store (after the memory is laid out).
void set_loadstored();
void set_loadlevel();
