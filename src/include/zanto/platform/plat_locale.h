// The encoding of the user's terminal, as the locale names it, and the
// conversions between UTF-8 and the system's single-byte text (Latin-1).
#pragma once
#include <string>
#include <string_view>

// True when the user's locale (LC_ALL, else LC_CTYPE, else LANG) encodes
// text in UTF-8.  The process's own locale is left as it is.
bool plat_localeutf8();

// UTF-8 text read in pieces (from a terminal or a pipe) turned into the
// system's bytes: a character of Latin-1 becomes its byte, any other
// character "?", and a byte that begins no well-formed UTF-8 character stays
// as it is (so Latin-1 text passes unchanged).  A character cut between two
// pieces is finished by the next piece; finish() gives back what is still
// held at the end of the input, as it is.
class plat_utf8reader {
public:
    std::string feed(std::string_view bytes);
    std::string finish();

private:
    unsigned char held_[4] = {};
    int nheld_ = 0;
    int need_ = 0;
};

// A whole text from UTF-8 to the system's bytes, as plat_utf8reader reads it.
std::string plat_utf8tolatin1(std::string_view text);
// The system's bytes in UTF-8: each byte from 128 on as its two bytes.
std::string plat_latin1toutf8(std::string_view text);
