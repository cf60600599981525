// The portable operating-system layer.  Everything the system needs of the
// operating system goes through these routines; src/platform/ is the only code
// that calls POSIX.  Routines return -1 (or false / nullptr) on failure and
// leave the reason to the caller, which prints the system's own message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- Large allocations -------------------------------------------------
// Page-granular blocks straight from the operating system (mmap).  The block
// is zero-filled; nullptr when the system refuses.  Free with the same size.
void* plat_bigalloc(std::size_t size);
void plat_bigfree(void* p, std::size_t size);
std::size_t plat_pagesize();
// Total and available physical memory in bytes; false when unknown.
bool plat_physmem(std::uint64_t* total, std::uint64_t* avail);

// ---- File descriptors --------------------------------------------------
// Mode bits of plat_open.  Files are always opened in binary: the text-mode
// distinction of the file layer makes no difference on this platform.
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
// Bytes read, 0 at the end, -1 on error; also -1 when a signal (the
// interrupt key) ended a read that was waiting for a terminal or pipe
// (plat_lasterr_interrupted), so that the caller can test break_rc.
long plat_read(int fd, void* buf, std::size_t n);
long plat_write(int fd, const void* buf, std::size_t n);  // bytes written, -1 error
// Writes the parts one after the other, as plat_write of each would, with
// as few system calls as the system allows: true when every byte went.
bool plat_writeparts(int fd, std::span<const std::string_view> parts);
// Reads n bytes at byte `offset` of a regular file without moving the
// descriptor's position, so that several threads may read disjoint parts of
// one file at once.  Bytes read (fewer than n only when the file ends first),
// -1 on an error (also one after part of the bytes came).
long plat_pread(int fd, void* buf, std::size_t n, std::int64_t offset);
// Writes n bytes at byte `offset` of a regular file without moving the
// descriptor's position (several threads may write disjoint parts at once):
// bytes written, fewer than n when the rest could not be (disk full), -1 on
// an error before the first byte.
long plat_pwrite(int fd, const void* buf, std::size_t n, std::int64_t offset);
// Has the system start writing bytes offset..offset+n-1 of a file to the
// disk without waiting for them (a later plat_fsync then waits less); only
// a hint: what fails shows at the fsync.
void plat_startwriteback(int fd, std::int64_t offset, std::int64_t n);
int plat_close(int fd);                                           // 0 or -1
std::int64_t plat_seek(int fd, std::int64_t offset, int whence);  // whence 0 set, 1 cur, 2 end; -1 error
std::int64_t plat_filesize(int fd);                               // -1 on error
int plat_fsync(int fd);
int plat_truncate(int fd, std::int64_t length);  // 0 or -1

// Writes text to the standard error stream (the console stand-in for the beep
// and for messages that must appear before the output engine exists).
void plat_stderr_write(const char* text, std::size_t n);
bool plat_isatty(int fd);

// ---- The terminal on standard input ---------------------------------------
// Key mode: no echo, no line editing of the terminal's own, Enter as a
// carriage return; the interrupt key still raises its signal and output
// processing stays.  The modes found when switching are kept and put back by
// plat_term_restore, at exit, when a signal ends the program, while a
// program run by plat_runwait has the terminal, and while the program is
// stopped.  False when standard input is not a terminal or refuses.
bool plat_term_keymode();
bool plat_term_inkeymode();
void plat_term_restore();
// The restore alone, safe in a signal handler.
void plat_term_restore_now();
// The width of the terminal on standard output in columns; 0 when unknown.
int plat_term_columns();

// ---- Files and directories by name -------------------------------------
enum plat_kind : int { PLAT_NONE = 0, PLAT_FILE = 1, PLAT_DIR = 2, PLAT_OTHER = 3 };
plat_kind plat_stat(const char* path);  // PLAT_NONE when it does not exist
// The kind of what an open descriptor refers to (PLAT_OTHER for a device,
// FIFO or socket, whose size says nothing).
plat_kind plat_fdkind(int fd);
// As plat_stat, without following a symbolic link (a link is PLAT_OTHER).
plat_kind plat_lkind(const char* path);
bool plat_exists(const char* path);
bool plat_canread(const char* path);
bool plat_canwrite(const char* path);  // the file or folder may be written
int plat_unlink(const char* path);     // 0 or -1
// The path a write to `path` lands on: when `path` is a symbolic link, the
// links are followed to their final target (which need not exist; a relative
// link is taken from the link's folder); otherwise the path itself.  False
// for a loop of links or a link that cannot be read, and for a link (the last
// part or a folder on the way) that another user planted in a sticky folder
// others may write to (see plat_planted): refused then gets that link's path
// (else it is left empty).
bool plat_resolvelinks(const char* path, std::string& out, std::string* refused = nullptr);
// True when the entry at path (not followed) lies in a folder with the
// sticky bit that group or others may write to and is neither this user's
// nor the folder owner's: a link there is not followed, a FIFO or device
// there is not written (the kernel's rule for protected links).
bool plat_planted(const char* path);
// The identity of a file (device and inode), by name (links followed) or by
// an open descriptor; false when there is none.
struct plat_fileid {
    std::uint64_t dev = 0, ino = 0;
    bool operator==(const plat_fileid&) const = default;
};
bool plat_pathid(const char* path, plat_fileid& id);
bool plat_fdid(int fd, plat_fileid& id);
// Gives the open file fd the permission bits of the file `from`; 0 or -1.
int plat_copymode(const char* from, int fd);
// The permission bits (0777) of the regular file at path (links followed),
// -1 when there is none; plat_setmode gives them to an open file (0 or -1).
int plat_filemode(const char* path);
int plat_setmode(int fd, int mode);
int plat_rename(const char* from, const char* to);  // 0 or -1 (replaces an existing target)
int plat_mkdir(const char* path);                   // 0 or -1 (mode 0777 less umask)
int plat_makewritable(const char* path);            // adds owner write permission; 0 or -1
int plat_rmdir(const char* path);                   // 0 or -1
unsigned plat_getuid();
bool plat_getcwd(std::string& out);
// Changes to the folder, reached as plat_holddir reaches one: never through
// another user's link in a shared sticky folder.  0 or -1.
int plat_chdir(const char* path);
const char* plat_getenv(const char* name);  // nullptr when unset
bool plat_exepath(std::string& out);        // the running executable's full path
int plat_getpid();
// True while a process of that id exists.
bool plat_pidalive(int pid);
// Last system error of the calling thread, for callers that must tell
// "does not exist" from other failures.
bool plat_lasterr_notfound();
bool plat_lasterr_nospace();
bool plat_lasterr_interrupted();
bool plat_lasterr_denied();   // no permission, a read-only file system, or a directory
bool plat_lasterr_toomany();  // too many open files
bool plat_lasterr_toolong();  // a name longer than the file system takes (in its encoding)

// Size, kind and time of last change of a file or directory (links
// followed); false when it does not exist.  The time is local time.
struct plat_fileinfo {
    plat_kind kind = PLAT_NONE;
    std::int64_t size = 0;
    struct {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    } mtime;
};
bool plat_getfileinfo(const char* path, plat_fileinfo& out);
// True when both names lead to one existing file (links followed).
bool plat_samefile(const char* a, const char* b);
// Shell wildcard match of a file name: "*", "?" and "[...]"; a leading "."
// needs no explicit dot.
bool plat_fnmatch(const char* pattern, const char* name);
// True when the text holds a wildcard character of plat_fnmatch.
bool plat_haswildcard(const char* text);

// Directory listing.  Entries "." and ".." are delivered too; the caller
// filters.  kind is PLAT_FILE, PLAT_DIR or PLAT_OTHER.
struct plat_dir;
plat_dir* plat_opendir(const char* path);                            // nullptr on failure
bool plat_readdir(plat_dir* d, std::string& name, plat_kind& kind);  // false at end
void plat_closedir(plat_dir* d);

// ---- Processes ------------------------------------------------------------
// Runs a program on the terminal the system itself runs on and waits for it:
// argv[0] is the program (searched along PATH when it holds no "/"), the
// other elements its arguments, each handed over as one argument (nothing is
// re-read by a shell).  Returns the program's exit status (0-255, 128 + n
// when signal n ended it), PLAT_RUN_NOTFOUND when the program does not exist
// or cannot be executed, PLAT_RUN_FAILED when no process could be started.
enum : int { PLAT_RUN_NOTFOUND = -1, PLAT_RUN_FAILED = -2 };
int plat_runwait(const std::vector<std::string>& argv);
// Starts a program (searched along PATH, no shell) without waiting for it;
// the child is reaped when it ends.  PLAT_SPAWN_OK, or why it failed.
enum plat_spawnresult : int { PLAT_SPAWN_OK = 0, PLAT_SPAWN_NOTFOUND, PLAT_SPAWN_NOTPROGRAM, PLAT_SPAWN_FAILED };
plat_spawnresult plat_spawn(const std::vector<std::string>& argv);
// While set, plat_runwait waits for its child through this hook, which gets
// a descriptor that becomes readable when the child has ended (a pidfd) and
// returns then; the front end's pump waits on it with its other descriptors.
extern void (*plat_childwait_hook)(int pidfd);

// ---- Time ----------------------------------------------------------------
std::uint32_t plat_ticks();         // milliseconds since the process started (wraps after ~49 days)
std::uint32_t plat_ticks_coarse();  // the same clock read cheaply, a few milliseconds late at most
double plat_seconds();              // seconds since the process started, monotonic
struct plat_tm {
    int year;   // four digits
    int month;  // 1-12
    int day;    // 1-31
    int hour, minute, second;
    int wday;  // 0 Sunday .. 6 Saturday
};
void plat_localtime(plat_tm& out);
void plat_sleep_ms(unsigned ms);

// ---- Waiting for descriptors ------------------------------------------------
// Event bits are those of poll(): 1 input, 4 output, 8 error, 16 hang-up.
struct plat_pollfd {
    int fd = -1;
    short events = 0;
    short revents = 0;
};
// Waits until a descriptor is ready or timeout_ms passes (-1: no limit).
// The number of ready descriptors, 0 on timeout, -1 on error or when a
// signal ended the wait (plat_lasterr_interrupted).
int plat_poll(plat_pollfd* fds, std::size_t n, int timeout_ms);

// ---- Dynamic libraries ---------------------------------------------------
// dlopen wrapper; on failure err (when given) receives the system's reason.
void* plat_dlopen(const char* path, std::string* err);
void* plat_dlsym(void* lib, const char* name);
int plat_dlclose(void* lib);

// ---- Signals ---------------------------------------------------------------
// What a signal asks for, as the handler receives it.
enum : int {
    PLAT_SIG_BREAK = 1,  // the interrupt key (SIGINT)
    PLAT_SIG_END = 2,    // terminate or hang-up (SIGTERM, SIGHUP): end the process
    PLAT_SIG_ABORT = 3,  // abort (SIGABRT): the program ends after the handler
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
int plat_cleanup_add(const char* path);
void plat_cleanup_remove(int slot);
// Erases the registered files and ends the process at once with status;
// async-signal-safe.
[[noreturn]] void plat_emergency_exit(int status);

// ---- Network (IPv4 TCP, for the HTTP client) ------------------------------
// The first IPv4 address of a host name (network byte order) into *addr: 0,
// or the resolver's nonzero error code.  Numeric addresses need no lookup.
int plat_resolve4(const char* name, std::uint32_t* addr);
// The arguments a TCP socket is created with, as the client's trace shows them.
struct plat_sockparams {
    int family, type, protocol;  // of the socket call
    unsigned long nonblock_cmd;  // the request that switches on non-blocking mode
    int level, pending_error;    // level and option that read a socket's pending error
};
const plat_sockparams& plat_sockconsts();
int plat_tcpsocket();          // descriptor (close-on-exec) or -1
int plat_setnonblock(int fd);  // 0 or -1
// Starts a connection to addr:port: 0 connected, -1 failed or under way (see
// plat_neterror).  A port outside 0..65535 fails without a call, never
// wrapping onto another port.
int plat_connect4(int fd, std::uint32_t addr, int port);
// The pending error of a socket into *err: 0, or -1 when it cannot be read.
int plat_sockerror(int fd, int* err);
// Bytes sent or received (0 received: the peer closed), or -1.  Sending never
// raises a signal when the peer has gone.
long plat_send(int fd, const void* buf, std::size_t n);
long plat_recv(int fd, void* buf, std::size_t n);
int plat_closesocket(int fd);   // 0 or -1
int plat_neterror();            // error number of the last failed call
bool plat_wouldblock(int err);  // the call could not finish yet: wait and repeat
// Waits until fd is ready (events: PLAT_WAIT_READ, PLAT_WAIT_WRITE), ms
// milliseconds pass, or a signal arrives: 1 ready (an error or hang-up on fd
// counts as ready; the next call on it tells), 0 not ready, -1 failed.
enum : int { PLAT_WAIT_READ = 1, PLAT_WAIT_WRITE = 2 };
int plat_waitfd(int fd, int events, int ms);
// True when something exists under the name, a dangling symbolic link included.
bool plat_lexists(const char* path);
