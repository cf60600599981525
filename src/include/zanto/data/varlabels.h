// Variable labels, the dataset label and label languages.
//
// A variable label is a named object of kind 6 under the variable's name whose
// payload is the text and its NUL; an empty label is never stored.  The
// dataset label is ds_obsarea.datalabel (at most 80 characters).  Label
// languages are kept in characteristics: "_lang_c" and "_lang_list" of
// "_dta" and, for every language but the current one, "_lang_v_<lang>"
// (variable / dataset label) and "_lang_l_<lang>" (value-label name).
#pragma once
#include <cstddef>

struct lbl_table;

inline constexpr int VAR_LABELMAX = 80;  // longest label the label command stores

// Variable v's label copied into buf (which must hold it whole); "" when none.
char* var_getlabel(int v, char* buf);
// At most size - 1 characters of the label and a NUL; "" when none.
char* var_getlabeln(int v, char* buf, std::size_t size);
// The stored label text of the variable called name, or null.
const char* var_labelobj(const char* name);
// Removes variable v's label, then stores text when it is given and not empty.
void var_setlabel(int v, const char* text);

// ---- Label languages -------------------------------------------------------
inline constexpr int LANG_MAX = 100;     // most languages
inline constexpr int LANG_NAMEMAX = 24;  // longest language name

// The current language's name (after repairs); buf holds 25 bytes.
char* lang_current(char* buf);
// The languages in ascending byte order in slots of 25 bytes; their number.
int lang_list(char (*slots)[25]);
bool lang_exists(const char* name);
void lang_save(const char* lang);
void lang_load(const char* lang);
void lang_dropcopies(const char* lang);
// True when some variable uses the value label now or, with two or more
// languages, in another language's copy.
bool lang_labelinuse(const char* lblname);

// ---- describe, list, inspect, clist ----------------------------------------

// Header lines of describe (also used when describing a dataset file).
void ds_descline(const char* label, double value, bool showmax, double maxvalue, const char* note);
void ds_deschead(int mode);
int ds_descrow(int mode, int number, const char* name, int type, const char* fmt, const char* lblname,
               const char* varlabel, bool hasnotes);
