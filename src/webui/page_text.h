// The page's text is UTF-8 and the program's is its own single bytes
// (Latin-1), as at the terminal: what the page sends is turned into the
// program's bytes (a character beyond Latin-1 as "?"), and every text that
// goes to the page into UTF-8.  Positions in a text (an edit's selection)
// count bytes on both sides, so they are converted with it.
#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

// The message with every text in it (not the names of its fields) in UTF-8.
std::string web_dump(const nlohmann::json& j);
// A position in the program's text as a position in its UTF-8 form.
long web_utf8pos(std::string_view text, long pos);
// A position in the page's UTF-8 text as a position in the program's form.
long web_latin1pos(std::string_view utf8, long pos);
