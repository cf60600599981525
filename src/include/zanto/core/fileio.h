// The file access layer: every file the system reads or writes is opened
// here.  Open routines return a descriptor (>= 0) or the negated return code,
// having printed the file message unless asked to be quiet.  A URL is fetched
// into a temporary local copy first, so readers never see the network.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "zanto/platform/platform.h"

// Open flags.
enum : int {
    FIO_WRITE = 0x01,        // create the file (binary), truncating it
    FIO_TEXT = 0x02,         // text mode for reading and appending (no difference on this platform)
    FIO_COLON = 0x04,        // a trailing ":" is removed and the file opened without existence checks
    FIO_QUIET = 0x08,        // no messages
    FIO_REPLACE = 0x10,      // an existing file may be overwritten (it is erased first)
    FIO_SEARCH = 0x40,       // read: look for a missing file along the start-up search
    FIO_APPEND = 0x80,       // open for reading and writing at the end, creating it when missing
    FIO_NOCHECKSUM = 0x100,  // do not verify the checksum of a downloaded file
    FIO_NOURL = 0x200,       // a URL is not acceptable here
    FIO_REGULAR = 0x400,     // write: only a regular file will do (a device or FIFO is refused)
};

constexpr int FIO_NAMELEN = 499;  // longest file name
constexpr int FIO_DLSLOTS = 10;   // temporary-download table

// The file layer's process-wide record.
struct fio_state_t {
    // Download slots: -1 free, -2 download in progress, else the descriptor
    // of the open local copy.  The copy of slot i is the temporary file of
    // kind "W" and number i.
    int dlslot[FIO_DLSLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool write_error = false;  // sticky flag of fio_writechk
    // Supplied by the network client: one attempt to fetch a URL into a
    // local file, starting from a cleared transfer result (0, or the
    // client's internal result: 7 is a receive error, retried only for the
    // archive site of zanto/core/sites.h); the mapping of that result to a return
    // code (printing its message unless quiet).  Supplied by the checksum
    // code: the verification of a downloaded copy (0 or a return code).
    // Without a fetch every URL fails as a host or file not found (661).
    int (*fetch)(const char* url, const char* local, int flags) = nullptr;
    int (*resultrc)(int result, const char* url, bool quiet) = nullptr;
    int (*verify)(const char* local, const char* url) = nullptr;
    // The files the system holds open for writing or reading (logs, file
    // handles, postfiles), by identity: a command may not replace one.
    struct held_file {
        int token;
        plat_fileid id;
    };
    std::vector<held_file> held;
    int held_next = 0;
};
extern fio_state_t fio_state;

// Writing to `name`: where the write lands and whether it may go there.  A
// symbolic link is followed to its final target (the link stays).  0 with
// the target's path and what is there (PLAT_NONE, PLAT_FILE or PLAT_OTHER
// for a device or FIFO), or the code after its message (unless FIO_QUIET):
// 603 a directory, or a device or FIFO under FIO_REGULAR; 602 an existing
// target without FIO_REPLACE; 608 a regular file that may not be written;
// 604 a file the system holds open; 603 for a link, FIFO or device that
// another user planted in a sticky folder others may write to.  Nothing is
// changed.
[[nodiscard]] int fio_writetarget(const char* name, int flags, std::string& target, plat_kind& kind);
// Marks a file as held open (by its descriptor, or by name for a file that
// is reopened at every write); the token releases it.  0 when there is no
// such file.
int fio_hold(int fd);
int fio_holdpath(const char* path);
void fio_release(int token);
bool fio_isheld(const char* path);
// Erases a file only when it is a regular file (after following links):
// a device, FIFO or directory named in its place is never removed.
int fio_eraseregular(const char* name);

[[nodiscard]] int fio_open(const char* name, int flags);
bool fio_isurl(const char* text);
[[nodiscard]] int fio_openlocal(int flags, const char* name);
[[nodiscard]] int fio_openappend(const char* name, int flags);
// Opens a file read-write at its start where it stands, made when missing,
// through the write gate as fio_openappend (no note): the descriptor, or
// minus the code after its message unless FIO_QUIET.
[[nodiscard]] int fio_openupdate(const char* name, int flags);
// mode bit 0 read-write (an existing file, opened through the write gate);
// -1 on failure.
int fio_rawopen(const char* name, int mode);
[[nodiscard]] int fio_openurl(const char* url, int flags);
[[nodiscard]] int fio_fetch(const char* source, const char* local, int flags);
// fio_fetch, then (while `set checksum` is on) the check of the copy against
// its source's checksum: a copy that fails it is erased.
[[nodiscard]] int fio_download(const char* source, const char* local, int flags);
int fio_close(int fd);
int fio_erase(const char* name);  // 0, or -1 when the last attempt failed
// The erase that commands offer users: 0, or 608 (with its message when
// report is set) when the file cannot be written or its directory is
// read-only.  The caller has checked that the file exists.
int prog_file_erase(const char* name, bool report);
// Copies source to destination in 1 KB pieces: 0, 1 on Break, or a return
// code.  A copy that does not finish leaves no partial destination (an
// appended-to destination is cut back to its former length).
[[nodiscard]] int fio_copy(const char* source, const char* destination, int flags);
// Copies source to the open descriptor out (left open, its owner closes and
// places or erases it): 0, 1 on Break, or a return code.
[[nodiscard]] int fio_copyinto(const char* source, int out, int flags);
int fio_mkdir(const char* path, bool writable);  // 0 or 1
int fio_rmdir(const char* path);                 // 0 or 1
[[nodiscard]] long fio_read(int fd, void* buf, std::size_t n);
[[nodiscard]] long fio_write(int fd, const void* buf, std::size_t n);
void fio_clearerr();
bool fio_writechk(int fd, const void* buf, std::size_t n);  // true when failed
void fio_byteswap(void* value, int n);                      // n at most 80
void fio_dropfirst(char* name);

// The file message of a code (601 not found, 602 already exists, 603 could
// not be opened, 608 read-only, 609, 610, 661, 681 too many open files, 688,
// 692, 693, 697 saved, 698 not-found note, 699 insufficient disk space);
// returns the code.
int err_file(int code, const char* name);
// The message and code of a file that could not be made, written or put in
// place, by what the system said: 699 no space, 681 no descriptor left,
// 4011 a name too long for the file system, else code.
int fio_writefailed(const char* name, int code);
void err_filepara(const char* name, const char* reason);
