// The platform layer's own calls by path, under the gate of platform.h: an
// open with any mode, making a folder and changing the current folder as
// the path stands.  Only the platform layer itself, the tests and the few
// callers the gate check (tests/layers/check_gate.py) allows by name include
// this header; everything else writes through plat_openwrite.
#pragma once

#include "zanto/platform/platform.h"

// Mode bits of plat_open.
enum : int {
    PLAT_RDONLY = 0x00,
    PLAT_WRONLY = 0x01,
    PLAT_RDWR = 0x02,
    PLAT_CREATE = 0x04,     // create when missing (permission: read and write)
    PLAT_TRUNC = 0x08,      // truncate to length 0
    PLAT_EXCL = 0x10,       // with PLAT_CREATE: fail when the file exists
    PLAT_APPEND = 0x20,     // every write goes to the end
    PLAT_PRIVATE = 0x40,    // with PLAT_CREATE: readable and writable by the owner only
    PLAT_NOFOLLOW = 0x80,   // fail when the last component of the path is a symbolic link
    PLAT_NONBLOCK = 0x100,  // never wait: a FIFO without its other end opens at once, and reads do not wait
};
int plat_open(const char* path, int mode);  // descriptor >= 0, or -1
// Makes a folder (mode 0777 less umask) and changes to one, each reached a
// part at a time as plat_holddir reaches a folder: never through another
// user's link in a shared sticky folder.  0 or -1.
int plat_mkdir(const char* path);
int plat_chdir(const char* path);
