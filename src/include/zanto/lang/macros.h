// Macros: the named texts of the command language and the expansion of
// macro references in a command line (the scratch string arena and the
// lengths: zanto/data/scratch_arena.h).
//
// Storage.  A global macro lives in namespace 2 of the named-object store under
// its own name; a local lives under "_" + its name in the namespace of the
// current execution level, interp_state.mac_localns (258 + level).  Every
// operation of the store takes the STORED name: a name that begins with "_" is a
// local of the current level, any other a global.  Undefined and empty are the
// same, except for mac_set_empty.
#pragma once
#include <cstddef>
#include <string>

#include "zanto/data/scratch_arena.h"

// Namespace codes of the named-object store used by macros.
inline constexpr int MAC_GLOBALNS = 2;    // global macros
inline constexpr int MAC_LOCALNS0 = 258;  // locals of the interactive level

// A number as macro text: "%18.0g" with a period as decimal point whatever
// `set dp` says, blanks removed at both ends.  out holds at least 32 bytes.
char* mac_fmtnum(double value, char* out);
// The same, giving the length of the text.
std::size_t mac_fmtnumlen(double value, char* out);

// ---- Macro store -------------------------------------------------------------

// Namespace of a stored name: mac_localns for "_..." names, else MAC_GLOBALNS.
int mac_ns(const char* name);

// The stored text, or nullptr when the macro does not exist.
const char* mac_find(const char* name);
// The stored text and its length including the terminator (nullptr, 0 when absent).
const char* mac_find_len(const char* name, int* len);
// Copies n bytes of a found text (with mac_find_len's length: text and terminator).
void mac_copytext(const char* text, int n, char* dest);
// Copies the whole text (dest holds macrolen bytes); empty when absent.  Returns dest.
char* mac_get(const char* name, char* dest);
// Copies at most size - 1 characters and terminates; empty when absent.  Returns dest.
char* mac_getn(const char* name, char* dest, std::size_t size);
// Defines or replaces; an empty text drops the macro.  0, or 950 out of memory.
int mac_set(const char* name, const char* text);
// The same for a text of n characters, text[n] being its terminator.
int mac_setlen(const char* name, const char* text, std::size_t n);
// Drops the macro and defines it anew (an empty text only drops it): the
// macro of a loop's counter.  0, or 950 out of memory.
int mac_reset(const char* name, const char* text);
// The same for a text of n characters, text[n] being its terminator.
int mac_resetlen(const char* name, const char* text, std::size_t n);
// Adds or subtracts one ('+' or '-').  out (40 bytes) receives the old text
// (which = -1), the new text (which = 1) or nothing (which = 0).
// 0, or 111 (not found), 109 (not a number), 950 (out of memory) after the message.
int mac_incr(const char* name, char sign, char* out, int which);
// Drops the macro, then stores the text wrapped in compound quotes.
int mac_set_cquoted(const char* name, const char* text);
// Defines (empty text: drops) a local of the calling level, namespace
// mac_localns - 1.  198 at the interactive level.  name is the stored name ("_x").
int mac_set_caller(const char* name, const char* text);
// Puts a new macro without dropping an older one of the same name; empty text does nothing.
int mac_add(const char* name, const char* text);
// Puts a macro with an empty text, without dropping an older one.
int mac_set_empty(const char* name);
// Drops the macro when it exists.
void mac_drop(const char* name);
// Iteration over the globals, then the current level's locals.  prev is the
// text returned by the previous call (nullptr to start); the stored name is
// copied into name_out (33 bytes).  nullptr at the end.
const char* mac_next(const char* prev, char* name_out);

// ---- Expansion of a command line ----------------------------------------------

// Expands every macro reference of the line in place.  line is a buffer of
// cap bytes (the command line: conslen); the expanded line stays below cap
// characters.  Restarts the tokenizer on the line before returning.
// 0, or 920 after printing "too many macros".
int mac_expand_line(char* line, std::size_t cap);
// Lines made of literal text and plain `name' references (a loop's body
// lines) are cut once and built from their pieces on later passes, with the
// same result.  On by default; the tests compare both ways.
extern bool mac_lineplans;

// Today's date (flag 0: "%2d Mon %5d") or the time of day (flag 1: "%02d:%02d:%02d").
// buf holds at least 16 bytes.
void mac_timestr(char* buf, int flag);

// Text of a class-object reference (the part after the period of `.obj.member');
// empty when there is none.  The class system supplies it through its hook
// (cls_hooks.macroexpand, zanto/core/class_hooks.h).
std::string mac_class_ref(const char* ref);

// replay() of expressions: local 0 undefined, blank, or beginning with a comma.
bool mac_replay();

// What macro expansion reads from the layers above the macro store.  The
// owning library fills its entries at start-up; an empty entry expands to
// empty text.
struct mac_hooks_t {
    // `:function' (the extended macro functions, src/interp): mac_xfn.
    int (*xfn)(char* out, std::size_t size) = nullptr;
    // `ferest()' (the control statements, src/interp): flow_ferest.
    void (*ferest)(char* buf, std::size_t size) = nullptr;
    // `gdi(name)' (the graph drawing state).
    void (*gdi)(const char* name, char* out, std::size_t size) = nullptr;
};
extern mac_hooks_t mac_hooks;
