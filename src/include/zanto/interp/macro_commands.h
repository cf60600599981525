// The macro commands' routines that other libraries call (the commands
// themselves are rows of the command table).
#pragma once
#include <cstddef>

// The definition routine of the macro commands: reads name [text | "text" |
// compound-quoted text | = exp | : function] (or ++name / --name for kind 1)
// from the tokenizer and stores it.  Kinds: 0 `macro define` (name as given),
// 1 `local`, 2 `global`, 4 `return local`, 5 `ereturn local`, 6 `sreturn
// local`, 7 `c_local`.  0 or a return code after its message.
int mac_define(int kind);

// The extended macro function dispatcher: runs the function whose text the
// tokenizer is on (the words after the colon of `:...' or of `local x :`),
// writing its result into out (size bytes, macrolen), which starts empty.
// 0, or a return code after its message; a word that names no function is
// "<word> not allowed", 101.
int mac_xfn(char* out, std::size_t size);
