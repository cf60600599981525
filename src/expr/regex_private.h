// The regular-expression functions of the expression language and their
// process-wide state (the cached program and the subject of the last regexm).
#pragma once
#include <memory>
#include <string>

#include "zanto/expr/expr.h"
#include "zanto/expr/regex.h"

struct rex_state_t {
    std::unique_ptr<zaregexp> prog;  // program of the cached pattern
    std::string pattern;             // its text
    std::string subject;             // subject of the last regexm; prog's positions point into it
    bool havesubject = false;
};
extern rex_state_t rex_state;

// regexm(s,re): 1 or 0.
double expr_regexm(const char* s, const char* re);
// regexr(s1,re,s2) into result (EXPR_STRBUF bytes; may be the slot of s2).
void expr_regexr(char* result, const char* s1, const char* re, const char* s2);
// regexs(n) into result (EXPR_STRBUF bytes).
void expr_regexs(char* result, double n);
