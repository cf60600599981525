// A path as one word of a command: in double quotes for a command line of
// the program (which takes a quoted file name whole, blanks and all), in
// single quotes for the shell.  Every path a test hands to a command goes
// through one of them, so that the tests pass from a clone whose path holds
// blanks.  Header only.
#pragma once
#include <string>

namespace ztest {

// "path" for the program's command lines.
inline std::string cmd_quote(const std::string& path) { return "\"" + path + "\""; }

// 'path' for the shell, a single quote in it written as '\''.
inline std::string sh_quote(const std::string& path)
{
    std::string q = "'";
    for (char c : path)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace ztest
