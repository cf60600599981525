// The regular-expression engine: a small backtracking matcher.
//
// zaregcomp compiles a pattern into a program; zaregexec runs it against a
// subject and records where the whole match (0) and subexpressions 1 to 9
// begin and end.  Errors are printed as one line "regexp(3): <reason>" in the
// error class; the caller sees a null program or "no match".
#pragma once
#include <memory>
#include <vector>

inline constexpr int ZAREG_NSUBEXP = 10;

struct zaregexp {
    const char* startp[ZAREG_NSUBEXP] = {};  // into the last subject; null when not matched
    const char* endp[ZAREG_NSUBEXP] = {};    // one past the end
    unsigned char regstart = 0;              // byte every match begins with, or 0
    unsigned char reganch = 0;               // 1 when matches must begin at the start
    int regmust = -1;                        // offset in program of the must text, or -1
    int regmlen = 0;                         // its length
    std::vector<unsigned char> program;      // check byte 156, then the nodes
};

// Compiled program, or null after printing the reason.
std::unique_ptr<zaregexp> zaregcomp(const char* pattern);
// 1 when some substring of subject matches (positions recorded in prog),
// 0 otherwise (also when the matcher gives up on a pattern too costly for
// the subject, after printing the reason).
int zaregexec(zaregexp* prog, const char* subject);
// Prints "regexp(3): " msg and a newline in the error class.
void rex_error(const char* msg);
