// Helpers shared by the macro commands, the extended macro functions, number
// lists, sample markers and the syntax/parse/tokenize/confirm commands.
#pragma once
#include <cstddef>
#include <string>

#include "zanto/platform/settings.h"

// Blanks removed at both ends.
std::string args_trim(const std::string& s);


// Sets a local of the current level from its plain name ("x" -> "_x").
int args_setlocal(const char* name, const char* text);

// Runs a nested command handler on a text with the tokenizer and the parser
// switches saved and restored around it.
int args_run_on(const char* text, int (*handler)(int), int arg);

// The syntax engine on the text in buf (the description locals already set).
int prs_syn_engine(char* buf);
// Compiles a syntax description into the description locals.  0 or 197.
int prs_syn_compile(const char* description);

// ---- regular-expression state of the extended macro functions ----------------
#include <memory>

#include "zanto/expr/regex.h"

// The last compiled pattern (with its text, so that the same pattern is not
// compiled twice in a row) and the subject of the last regexmatch, kept for
// regexsubexp.  Both live until replaced.
struct mac_regex_state_t {
    std::unique_ptr<zaregexp> prog;
    std::string pattern;
    bool have_subject = false;
    std::string subject;
};
extern mac_regex_state_t mac_regex_state;

// The regexmatch, regexreplace and regexsubexp functions (which: 0, 1, 2).
// The result goes into out (size bytes).
int mac_xfn_regex(int which, char* out, std::size_t size);
// `:set` and `:log` (macro_settings.cpp): settings as text.
int mac_xfn_set(char* out, std::size_t size);
int mac_xfn_log(char* out, std::size_t size);
