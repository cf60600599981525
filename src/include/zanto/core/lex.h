// Lexical checks and small string utilities: valid names, reserved words,
// integer and real-number texts (decimal with d/e exponents, the exact
// hexadecimal form, missing values), checked conversions, trimming, bounded
// copies, plurals and thousands separators.
//
// Texts are NUL-terminated.  Routines that write into a caller's buffer take
// its size and never write past it.
#pragma once
#include <cstddef>
#include <string>

// ---- Names -----------------------------------------------------------------
constexpr int LEX_NAMELEN = 32;  // longest name

// 0 for a valid name, else 198.  With report set, an empty name prints
// "nothing found where name expected" and any other bad name the invalid-name
// message.
int lex_chkname(const char* name, bool report);
// A local macro name: 0 or 198 (always reporting).  On success out (when not
// null, at least LEX_NAMELEN + 2 bytes) receives "_" + name, the stored form.
int lex_chklocal(char* out, const char* name);
// 198 (with "<name> invalid name (reserved word)") for a reserved word, else 0.
int lex_chkreserved(const char* name);
// The same for the syntax words ("with", "using", "if", "in", "%", "=", ",")
// and then the reserved words.
int lex_chkreservedsyn(const char* name);
// The words of the class language; member selects the wording of the message
// ("member variable" or "object").
int lex_chkclsreserved(bool member, const char* ident, bool report);
// lex_chkname, then lex_chkclsreserved.
int lex_chkclsname(bool member, const char* ident, bool report);

// ---- Numbers ---------------------------------------------------------------
// 0 valid integer text, 1 characters follow the digits, 2 no digit.
int lex_isint(const char* text);
// Decimal number text: 0 valid, 1 bad exponent or characters after, 2 no
// digits.  exppos (when not null) receives the offset of a "d"/"D" exponent
// letter, or -1.
int lex_isnum(const char* text, int* exppos);
// 0 decimal, 1 hexadecimal form, 2 neither.
int lex_numform(const char* text, int* exppos);
// Builds the double directly from a text in the hexadecimal form (the caller
// has checked the form with lex_numform).
void lex_hexfloat(double* out, const char* text);
// 0 and the value, or 1 with out unchanged.  With allowmissing, "." and ".a"
// to ".z" give the missing values.
int lex_atod(const char* text, double* out, bool allowmissing);
// The lex_isint result; out is set only when 0.  Values beyond the range of
// the type are clamped to it.
int lex_atoi(const char* text, int* out);
int lex_atol(const char* text, long* out);
// 0, or 1 when the value had to be clamped to the 32-bit range; otherwise the
// value truncated toward zero.  A missing value or NaN clamps to the top.
int lex_dtoi(double value, int* out);

// A name ending in digits (x12): its stem ("x") and number (12); false when
// it has no trailing digits or more than 9 of them.
bool lex_stemnumber(const std::string& name, std::string& stem, long& number);

// ---- Strings ---------------------------------------------------------------
// Past leading blanks (only " " is a blank).
const char* lex_skipblanks(const char* text);
char* lex_skipblanks(char* text);
// Removes trailing blanks in place; returns a pointer past leading blanks.
char* lex_trim(char* text);
// Copies at most n - 1 characters and always terminates (nothing for n = 0).
void lex_copyn(char* out, const char* text, std::size_t n);
// Copies the characters before the 1-based position into out (size outsize,
// cut to fit), skips the character at the position and returns the text
// after it.  A position beyond the text copies it whole and returns its end.
const char* lex_splitat(char* out, std::size_t outsize, const char* text, std::size_t position);
// Offset of the first character of text that belongs to set, or -1.
int strfindany(const char* text, const char* set);

// ---- Plurals and thousands separators -------------------------------------
// The word for a count of 1 or -1; otherwise the plural by the rule (default
// "+s"): "+xx" appends xx, "-xx" removes a final xx, anything else is the
// plural itself.  out (size outsize) may be the word's or the rule's buffer;
// the result is cut to fit.  Returns out.
char* nfmt_pluralize(char* out, std::size_t outsize, int count, const char* word, const char* rule);
char* nfmt_plural(char* out, std::size_t outsize, double count, const char* word, const char* rule);
// Puts thousands separators into an integer text in place and right-justifies
// it in width (the buffer must hold at least 80 bytes or width + 1).  Left
// unchanged when it does not fit.  The separator is "." under the European
// decimal setting, else ",".
char* nfmt_commas(char* text, int width);
// Blanks to fill width, "-" when negative, then the digits.  out holds at
// least max(width, strlen(digits) + 1) + 1 bytes.
char* nfmt_padsign(int width, bool negative, const char* digits, char* out);
// "%u" of the value with thousands separators, right-justified in width.
// out holds at least 80 bytes.
char* nfmt_thousands(char* out, unsigned value, int width);
