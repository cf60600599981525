// Private to the translators' runs: readers of the per-run options of
// `translate`.  Each looks for one option among those the standard parser
// kept (an abbreviation of at least min letters), marks it used, and either
// stores its value and returns 0 or prints the message and returns the code;
// an option that is absent changes nothing.  `given` (when not null) tells
// whether the option was there.
#pragma once
#include <cstddef>
#include <string>

// on or off; anything else: "on or off required", 100.
int topt_onoff(const char* name, int min, unsigned char* dst);
int topt_onoff(const char* name, int min, bool* dst);
// One word or one quoted text of at most 81 characters, of which kept
// characters are stored in dst (size bytes).  More than one word, an
// unclosed quote or a longer text leave the option marked as incorrectly
// specified.
void topt_text(const char* name, int min, char* dst, std::size_t size, std::size_t kept = 47);
// An integer: not one gives "\"text\" found where integer expected", 198.
int topt_int(const char* name, int min, int* dst, bool* given = nullptr);
// A number: not one gives "text found where number expected", 198.
int topt_real(const char* name, int min, double* dst, bool* given = nullptr);
// A number from low to high: topt_real, then the range message (bounds
// "%5.3f"), 198.  The destination changes only when the value is good.
int topt_realin(const char* name, int min, double* dst, double low, double high, bool* given = nullptr);
// The argument as a single word, lower-cased (scheme and page-size words).
bool topt_word(const char* name, int min, std::string& word);
// A text scheme word (monochrome 4, color 5, custom1 7, custom2 7 letters at
// least) as its scheme number; false for any other word.
bool topt_schemeword(const std::string& word, int* scheme);
// "name \"word\" invalid " in the error class, 198.
int topt_invalidword(const char* name, const std::string& word);
// Splits a text into blank-separated parts.
int topt_split(const std::string& text, std::string parts[], int max);
// The integer a text holds exactly; false when it holds none.
bool topt_readint(const std::string& text, int* out);
