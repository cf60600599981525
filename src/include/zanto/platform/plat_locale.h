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

// Names of the file system (paths, and the words of a command line handed to
// another program) between the system's text and the file system's encoding,
// UTF-8, a part between slashes at a time.  To the file system a part goes in
// UTF-8, unless it is UTF-8 already (a name read from a do-file written in
// UTF-8, or one the system read from the file system and could not hold in
// its own text), which goes as it is; from the file system a part that is
// UTF-8 of Latin-1 characters alone comes in the system's bytes, any other as
// it is.  So every name the system reads comes back to the same file, and a
// name typed with accented letters reaches the file so named.
std::string plat_tosysname(std::string_view name);
std::string plat_fromsysname(std::string_view name);

// A name in the file system's encoding for the one call that takes it. A
// name of ASCII alone (nearly every name) is used as it stands, with nothing
// allocated, so the calls that clean up after a failed allocation (erasing
// a temporary, closing a folder) cannot fail for want of memory; any other
// is converted by plat_tosysname.
class plat_sysname {
public:
    explicit plat_sysname(const char* name) : text_(name)
    {
        for (const char* p = name; p != nullptr && *p; ++p)
            if (static_cast<unsigned char>(*p) >= 0x80) {
                converted_ = plat_tosysname(name);
                text_ = converted_.c_str();
                break;
            }
    }
    plat_sysname(const plat_sysname&) = delete;
    plat_sysname& operator=(const plat_sysname&) = delete;
    const char* c_str() const { return text_; }

private:
    const char* text_;
    std::string converted_;
};
