// The settings tables of the graph preference and translator commands: the
// row printer and rules that show settings (each shown value also saved as
// r(word)), and the readers of a setting's value from the command line.
// Every reader prints its message and returns the code on a bad value and
// leaves its destination unchanged then.
#pragma once
#include <cstddef>
#include <string>

// Starts a table: drops every r() result and sets the text class.
void trans_query_begin();
// A rule: qtx markup followed by a new line in the text class; the pending
// Break.
int trans_query_rule(const char* markup);
// One row of one setting (word2 null) or two.  The word is padded to end in
// column 22, then " {c |} " and the value in the result class; a second
// pair follows after 33 - strlen(word2) - strlen(value1) blanks.  Each value
// is saved as r(word) unless it is empty or its word is the blank filler " ".
// Returns the pending Break.
int trans_query_row(const char* word1, const std::string& value1, const char* word2 = nullptr,
                    const std::string& value2 = {});

// Value texts of the rows.
std::string trans_onoff(bool on);                     // "on" / "off"
std::string trans_int(int v);                         // "%d"
std::string trans_int3(int v);                        // "%3d"
std::string trans_real(double v);                     // "%.2f"
std::string trans_rgb(int red, int green, int blue);  // "%3d %3d %3d"

// Readers.  Each but trans_set_text ends with the check that nothing follows.
// A quoted text (double or compound quotes), at most 47 characters kept,
// into dst (size bytes); what follows it is ignored.  Not quoted: "\"\"
// required", 198.
int trans_set_text(char* dst, std::size_t size);
// An integer, no range.  Missing: 198; not an integer: "\"text\" found where
// integer expected", 198.
int trans_set_int(int* dst);
// The integer alone, without the end check (for lists of integers).
int trans_read_int(int* dst);
// A number from low to high.  Missing: 198; not a number: "text found where
// number expected", 198; out of range: "word must be between low and high"
// (bounds "%5.3f"), 198.
int trans_set_real(double* dst, const char* word, double low, double high);
// One word of a list (lower-cased, abbreviated to at least min letters)
// and the value it stands for.
struct trans_word {
    const char* name;
    int min;
    int value;
};
// The next word as one of the list's values, then the end check.  Missing:
// 198; another word: "what \"word\" invalid ", 198.
int trans_set_word(int* dst, const char* what, const trans_word* words, std::size_t count);
// A graph scheme word (blackbg 5, whitebg 5, monochrome 4, custom1-3 in
// full, after lower-casing) as its number.  Missing: 198; other: "scheme
// \"word\" invalid ", 198.
int trans_set_gscheme(int* dst);
// on or off (the reader of `set`), then the end check.
int trans_set_onoff(unsigned char* dst);
