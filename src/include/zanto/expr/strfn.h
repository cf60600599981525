// String functions of the expression language and the wildcard matcher.
//
// Text is bytes; only A-Z and a-z have case and a blank is the space alone.
// Positions are 1-based.  Routines that work "in place" take a string slot of
// the interpreter (EXPR_STRBUF bytes, at most EXPR_STRMAX characters) and
// leave their result there, cut at EXPR_STRMAX characters.
#pragma once
#include <cstddef>

// True when the whole text t (length m) matches the whole pattern p (length
// k): "?" any one byte, "*" any run, "\\" "\?" "\*" the character itself.
bool expr_wildmatch(const char* t, std::size_t m, const char* p, std::size_t k);

int expr_strpos(const char* s1, const char* s2);    // first occurrence of s2 in s1, or 0
int expr_indexnot(const char* s1, const char* s2);  // first byte of s1 not in s2, or 0
void expr_substr(char* s, double n1, double n2);    // in place
// subinstr()/subinword(): s1 with up to n (missing: all) occurrences of s2
// replaced by s3, into dst (which may be s3's slot).
void expr_subinstr(char* dst, const char* s1, const char* s2, const char* s3, double n, bool word);
void expr_toupper(char* s);
void expr_tolower(char* s);
void expr_proper(char* s);
void expr_ltrim(char* s);
void expr_rtrim(char* s);
void expr_reverse(char* s);
void expr_word(char* s, double n);  // in place; n < 0 counts from the right
int expr_wordcount(const char* s);
void expr_abbrev(char* s, double n);  // in place
bool expr_match(const char* s, const char* pattern);
double expr_real(const char* s);                         // "." unless s is one number
void expr_string(char* dst, double x, const char* fmt);  // fmt null: "%9.0g"
void expr_char(char* dst, double n);
// inlist() on strings: s against the n - 1 others.
bool expr_sinlist(const char* s, const char* const* others, int n);
bool expr_sinrange(const char* s, const char* lo, const char* hi);
void expr_copy80(char* dst, const char* src);
