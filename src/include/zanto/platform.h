// The portable operating-system layer.  Everything the system needs of the
// operating system goes through these routines; src/platform/ is the only code
// that calls POSIX.  Routines return -1 (or false / nullptr) on failure and
// leave the reason to the caller, which prints the system's own message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// ---- Large allocations -------------------------------------------------
// Page-granular blocks straight from the operating system (mmap).  The block
// is zero-filled; nullptr when the system refuses.  Free with the same size.
void* plat_bigalloc(std::size_t size);
void  plat_bigfree(void* p, std::size_t size);
std::size_t plat_pagesize();
// Total and available physical memory in bytes; false when unknown.
bool plat_physmem(std::uint64_t* total, std::uint64_t* avail);

// ---- File descriptors --------------------------------------------------
// Mode bits of plat_open.  Files are always opened in binary: the text-mode
// distinction of the file layer makes no difference on this platform.
enum : int {
    PLAT_RDONLY = 0x00,
    PLAT_WRONLY = 0x01,
    PLAT_RDWR   = 0x02,
    PLAT_CREATE = 0x04,    // create when missing (permission: read and write)
    PLAT_TRUNC  = 0x08,    // truncate to length 0
    PLAT_EXCL   = 0x10,    // with PLAT_CREATE: fail when the file exists
    PLAT_APPEND = 0x20,    // every write goes to the end
    PLAT_PRIVATE = 0x40,   // with PLAT_CREATE: readable and writable by the owner only
};
int  plat_open(const char* path, int mode);           // descriptor >= 0, or -1
// Bytes read, 0 at the end, -1 on error; also -1 when a signal (the
// interrupt key) ended a read that was waiting for a terminal or pipe
// (plat_lasterr_interrupted), so that the caller can test break_rc.
long plat_read(int fd, void* buf, std::size_t n);
long plat_write(int fd, const void* buf, std::size_t n);  // bytes written, -1 error
int  plat_close(int fd);                              // 0 or -1
std::int64_t plat_seek(int fd, std::int64_t offset, int whence);  // whence 0 set, 1 cur, 2 end; -1 error
std::int64_t plat_filesize(int fd);                   // -1 on error
int  plat_fsync(int fd);
int  plat_truncate(int fd, std::int64_t length);      // 0 or -1

// Writes text to the standard error stream (the console stand-in for the beep
// and for messages that must appear before the output engine exists).
void plat_stderr_write(const char* text, std::size_t n);
bool plat_isatty(int fd);
// One key from the terminal on standard input, read in raw mode (no echo, no
// line editing); a blank when it cannot be read.
int plat_readkey();

// ---- Files and directories by name -------------------------------------
enum plat_kind : int { PLAT_NONE = 0, PLAT_FILE = 1, PLAT_DIR = 2, PLAT_OTHER = 3 };
plat_kind plat_stat(const char* path);                // PLAT_NONE when it does not exist
// The kind of what an open descriptor refers to (PLAT_OTHER for a device,
// FIFO or socket, whose size says nothing).
plat_kind plat_fdkind(int fd);
// As plat_stat, without following a symbolic link (a link is PLAT_OTHER).
plat_kind plat_lkind(const char* path);
bool plat_exists(const char* path);
bool plat_canread(const char* path);
int  plat_unlink(const char* path);                   // 0 or -1
// The path a write to `path` lands on: when `path` is a symbolic link, the
// links are followed to their final target (which need not exist; a relative
// link is taken from the link's folder); otherwise the path itself.  False
// for a loop of links or a link that cannot be read.
bool plat_resolvelinks(const char* path, std::string& out);
// The identity of a file (device and inode), by name (links followed) or by
// an open descriptor; false when there is none.
struct plat_fileid {
    std::uint64_t dev = 0, ino = 0;
    bool operator==(const plat_fileid&) const = default;
};
bool plat_pathid(const char* path, plat_fileid& id);
bool plat_fdid(int fd, plat_fileid& id);
// Gives the open file fd the permission bits of the file `from`; 0 or -1.
int  plat_copymode(const char* from, int fd);
// Whether the process with that id is running (false once it has ended).
bool plat_processalive(int pid);
// An exclusive lock between processes on the file path (created when
// missing): the descriptor that holds it, or -1; plat_unlock releases it.
int  plat_lock(const char* path);
void plat_unlock(int fd);
int  plat_rename(const char* from, const char* to);   // 0 or -1 (replaces an existing target)
int  plat_mkdir(const char* path);                    // 0 or -1 (mode 0777 less umask)
int  plat_makewritable(const char* path);             // adds owner write permission; 0 or -1
int  plat_rmdir(const char* path);                    // 0 or -1
// Makes sure path is a directory of this user's alone: created with owner-only
// permission when missing; an existing one must be a real directory (not a
// link) owned by this user and closed to others.  0 or -1.
int  plat_privatedir(const char* path);
unsigned plat_getuid();
bool plat_getcwd(std::string& out);
int  plat_chdir(const char* path);                    // 0 or -1
const char* plat_getenv(const char* name);            // nullptr when unset
bool plat_exepath(std::string& out);                  // the running executable's full path
int  plat_getpid();
// Last system error of the calling thread, for callers that must tell
// "does not exist" from other failures.
bool plat_lasterr_notfound();
bool plat_lasterr_nospace();
bool plat_lasterr_interrupted();

// Directory listing.  Entries "." and ".." are delivered too; the caller
// filters.  kind is PLAT_FILE, PLAT_DIR or PLAT_OTHER.
struct plat_dir;
plat_dir* plat_opendir(const char* path);             // nullptr on failure
bool plat_readdir(plat_dir* d, std::string& name, plat_kind& kind);  // false at end
void plat_closedir(plat_dir* d);

// ---- Time ----------------------------------------------------------------
std::uint32_t plat_ticks();      // milliseconds since the process started (wraps after ~49 days)
double        plat_seconds();    // seconds since the process started, monotonic
struct plat_tm {
    int year;     // four digits
    int month;    // 1-12
    int day;      // 1-31
    int hour, minute, second;
    int wday;     // 0 Sunday .. 6 Saturday
};
void plat_localtime(plat_tm& out);
void plat_sleep_ms(unsigned ms);

// ---- Dynamic libraries ---------------------------------------------------
// dlopen wrapper; on failure err (when given) receives the system's reason.
void* plat_dlopen(const char* path, std::string* err);
void* plat_dlsym(void* lib, const char* name);
int   plat_dlclose(void* lib);

// ---- Signals ---------------------------------------------------------------
// What a signal asks for, as the handler receives it.
enum : int {
    PLAT_SIG_BREAK = 1,   // the interrupt key (SIGINT)
    PLAT_SIG_END = 2,     // terminate or hang-up (SIGTERM, SIGHUP): end the process
    PLAT_SIG_ABORT = 3,   // abort (SIGABRT): the program ends after the handler
};
// Installs handler for the interrupt, terminate, hang-up and abort signals;
// a broken pipe becomes a failed write (EPIPE) instead of a signal.  The
// handler may only touch sig_atomic words (and call plat_exitwithin and
// plat_emergency_exit).
void plat_catchsignals(void (*handler)(int));
// Ends the process with status after ms milliseconds unless it has ended by
// then (plat_emergency_exit); safe in a signal handler.
void plat_exitwithin(unsigned ms, int status);
// The files erased by an emergency exit (the temporary file of a save under
// way, the instance marker): a slot, or -1 when none is free.
int  plat_cleanup_add(const char* path);
void plat_cleanup_remove(int slot);
// Erases the registered files and ends the process at once with status;
// async-signal-safe.
[[noreturn]] void plat_emergency_exit(int status);
