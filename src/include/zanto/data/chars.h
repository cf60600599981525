// Characteristics and notes: named texts attached to the dataset ("_dta") or
// to a variable.  Each is a named object of kind 17 whose name is the owner
// and whose payload is the 33-byte characteristic name followed by the text
// and its NUL; the object's length value is the text length plus one.  An
// empty text means the characteristic does not exist.  Notes are "note0"
// (their count) and "note1", "note2", ...  While a using file is merged or
// appended its characteristics wait as kinds 41 (notes) and 42 (others).
#pragma once
#include <cstddef>

inline constexpr int DS_CHARMAXLEN = 67783;  // longest text kept
inline constexpr int DS_CHARNAMELEN = 33;    // bytes of the name field

// owner[name]: the payload and its length value, or null with *len = 0.
void* ds_charfind(const char* owner, const char* name, int* len);
// Copies the whole text into buf (at least DS_CHARMAXLEN + 1 bytes); "" when absent.
void ds_charget(const char* owner, const char* name, char* buf);
// Copies at most size - 1 characters and a NUL; "" when absent.
void ds_chargetn(const char* owner, const char* name, char* buf, std::size_t size);
// The text inside the store, or null.
const char* ds_chartext(const char* owner, const char* name);
// Removes owner[name], then stores a non-empty text cut to 67,783
// characters.  0, 198 for an owner or name that is no name, 950 when memory
// fails (the store has printed its message).
int ds_charset(const char* owner, const char* name, const char* text);
// The same for a text of known length that need not be NUL-terminated (a
// file reader's buffer): at most len bytes are read, up to the first NUL.
int ds_charsetn(const char* owner, const char* name, const char* text, std::size_t len);
// Iterates characteristics, most recently stored first: of one owner, or of
// every owner (the owner's name then written to ownerbuf, 33 bytes).  Copies
// the name (33 bytes) and, when textbuf is given, the text (67,784 bytes).
// Returns the object, null at the end.
void* ds_charnext(void* prev, const char* owner, char* ownerbuf, char* nameout, char* textbuf);
// Removes every characteristic and the variable label of the owner; with
// null, of every owner.
void ds_chardrop(const char* owner);
// Stages one characteristic of a using file (merge, append).
void ds_charstage(const char* owner, const char* name, const char* text, bool keepnotes);
// Settles the staged characteristics.
void ds_charmerge(bool discard, bool mergenotes);
// True when name is "note" followed by an integer 0..9999.
bool ds_isnotename(const char* name);

// Reads owner[name] from the command line (owner "_dta" or a variable name or
// abbreviation, written to owner as the full name; 33-byte buffers).  0, 198,
// or the code of a failed variable lookup.
int ds_charparseref(char* owner, char* name, bool owner_optional, bool name_optional);
// Prints one characteristic in the listing layout; the pending Break or 0.
int ds_charlist(const char* text, const char* name, const char* owner);
// The `char` macro function: owner[name] gives the text, owner[] or owner
// the names of the owner's characteristics; buffer holds macrolen bytes.
int ds_charmacro(char* buffer);
