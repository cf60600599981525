// File names between the system's text and the file system.  The only
// conversion of a name: the platform's routines take every name they are
// handed through plat_sysname (or plat_tosysname for the words of a command
// line) and give back every name the file system gives them through
// plat_fromsysname; nothing above the platform converts.
//
// The system's text is Latin-1, a byte a character; the file system's names
// are bytes, read as UTF-8.  A part between slashes goes to the file system
//   - as it is when it is well-formed UTF-8 (plain ASCII, a name read from a
//     do-file written in UTF-8, a name listed that Latin-1 cannot show),
//   - else a character at a time: each Latin-1 letter in UTF-8, and the
//     marker byte 0x81 followed by a byte from 128 on as that byte alone (a
//     byte of a name that is not UTF-8);
//   - and a part of Latin-1 letters alone (no marker) whose UTF-8 entry does
//     not exist but whose very bytes name an entry reaches that entry (a
//     name another program wrote in Latin-1).
// A name from the file system is listed so that, typed back, it reaches the
// same entry whatever else the folder holds: UTF-8 of Latin-1 letters as
// those letters (unless they read as UTF-8 themselves, or would be taken for
// a marker: then as it is), other UTF-8 as it is, and a name that is not
// UTF-8 with the marker before each byte that is not a UTF-8 character of
// Latin-1 (before every byte from 128 on when that would read as UTF-8).
#pragma once
#include <string>
#include <string_view>

// A name's parts as they go to the file system, without looking at it (the
// words of a command line handed to another program).
std::string plat_tosysname(std::string_view name);
// A name's parts from the file system in the system's text, the name that
// reaches the same entry.
std::string plat_fromsysname(std::string_view name);

// A name for the file system, looked up as above (one look at each part of
// Latin-1 letters that is not UTF-8).
std::string plat_resolvename(std::string_view name);

// A name in the file system's encoding for the one call that takes it. A
// name of ASCII alone (nearly every name) is used as it stands, with nothing
// allocated, so that the calls that clean up after a failed allocation
// (erasing a temporary, closing a folder) cannot fail for want of memory;
// any other is looked up by plat_resolvename.
class plat_sysname {
public:
    explicit plat_sysname(const char* name) : text_(name)
    {
        for (const char* p = name; p != nullptr && *p; ++p)
            if (static_cast<unsigned char>(*p) >= 0x80) {
                converted_ = plat_resolvename(name);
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
