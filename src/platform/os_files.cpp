// Files, directories and the environment.
#include "zanto/platform/platform.h"
#include "zanto/platform/break.h"
#include "zanto/platform/held_files.h"
#include "sys_names.h"
#include "zanto/platform/plat_locale.h"
#include "zanto/platform/plat_raw.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <ctime>
#include <dirent.h>
#include <fnmatch.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// Every name goes to the file system through plat_sysname and comes back
// through plat_fromsysname (sys_names.h).

namespace {
// A name in the file system's encoding and where to find it: a name in the
// private temporary folder inside that folder held open, any other as it
// stands (name points into the converted text, which lives as long).
struct sys_at {
    plat_sysname sys;
    int dirfd;
    const char* name;
    explicit sys_at(const char* path) : sys(path)
    {
        const plat_atpath at = plat_heldat(sys.c_str());
        dirfd = at.dirfd;
        name = at.name;
    }
};
}  // namespace

int plat_open(const char* path, int mode)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    int fl = O_CLOEXEC;
    if (mode & PLAT_RDWR)
        fl |= O_RDWR;
    else if (mode & PLAT_WRONLY)
        fl |= O_WRONLY;
    else
        fl |= O_RDONLY;
    if (mode & PLAT_CREATE)
        fl |= O_CREAT;
    if (mode & PLAT_TRUNC)
        fl |= O_TRUNC;
    if (mode & PLAT_EXCL)
        fl |= O_EXCL;
    if (mode & PLAT_APPEND)
        fl |= O_APPEND;
    if (mode & PLAT_NOFOLLOW)
        fl |= O_NOFOLLOW;
    if (mode & PLAT_NONBLOCK)
        fl |= O_NONBLOCK;
    int fd;
    // A temporary of the system's own is opened inside its private folder
    // held open.  An open that waits (a FIFO without its other end) ends
    // when a signal brings a Break; other interruptions are retried.
    const sys_at at(path);
    do {
        fd = ::openat(at.dirfd, at.name, fl, (mode & PLAT_PRIVATE) ? 0600 : 0666);
    } while (fd < 0 && errno == EINTR && !break_rc);
    if (fd >= 0 && !(fl & (O_WRONLY | O_RDWR))) {
        // A directory opens read-only on POSIX; the system treats it as a
        // file that cannot be opened.
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            errno = EISDIR;
            return -1;
        }
    }
    return fd;
}

long plat_read(int fd, void* buf, std::size_t n)
{
    // A signal (the interrupt key) ends a waiting read with -1, so that a
    // reader blocked on the terminal sees the Break at once.  Reads of
    // regular files are not interrupted.
    return static_cast<long>(::read(fd, buf, n));
}

long plat_write(int fd, const void* buf, std::size_t n)
{
    // Writes everything unless the system refuses; a partial count means the
    // rest could not be written (disk full and the like).
    const char* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0) {
            // A write that waits (a full pipe) ends when a signal brings a
            // Break; other interruptions are retried.
            if (errno == EINTR && !break_rc)
                continue;
            return done > 0 ? static_cast<long>(done) : -1;
        }
        if (w == 0)
            break;
        done += static_cast<std::size_t>(w);
    }
    return static_cast<long>(done);
}

long plat_pread(int fd, void* buf, std::size_t n, std::int64_t offset)
{
    // The system may deliver a large read in parts; the loop asks again
    // until the end of the file.  Reads of regular files are not ended by
    // signals, but an interrupted one is retried all the same.
    char* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long>(done);
}

long plat_pwrite(int fd, const void* buf, std::size_t n, std::int64_t offset)
{
    // As plat_write: a partial count means the rest could not be written.
    const char* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd, p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<long>(done) : -1;
        }
        if (w == 0)
            break;
        done += static_cast<std::size_t>(w);
    }
    return static_cast<long>(done);
}

void plat_startwriteback(int fd, std::int64_t offset, std::int64_t n)
{
#ifdef SYNC_FILE_RANGE_WRITE
    (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)offset, (void)n;
#endif
}

int plat_close(int fd)
{
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    return ::close(fd) == 0 || errno == EINTR ? 0 : -1;
}

bool plat_writeparts(int fd, std::span<const std::string_view> parts)
{
    constexpr std::size_t most = 64;  // parts given to one call
    iovec iov[most];
    std::size_t next = 0;  // the first part not yet in iov
    std::size_t off = 0;   // bytes of that part already written
    while (next < parts.size()) {
        std::size_t n = 0;
        for (std::size_t i = next; i < parts.size() && n < most; ++i) {
            const std::size_t skip = i == next ? off : 0;
            iov[n].iov_base = const_cast<char*>(parts[i].data() + skip);
            iov[n].iov_len = parts[i].size() - skip;
            ++n;
        }
        const ssize_t w = ::writev(fd, iov, static_cast<int>(n));
        if (w < 0) {
            if (errno == EINTR && !break_rc)
                continue;
            return false;
        }
        if (w == 0 && iov[0].iov_len > 0)
            return false;
        // Past the parts the call wrote whole, into the one it stopped in.
        std::size_t left = static_cast<std::size_t>(w);
        while (next < parts.size() && left >= parts[next].size() - off) {
            left -= parts[next].size() - off;
            off = 0;
            ++next;
        }
        off += left;
    }
    return true;
}

std::int64_t plat_seek(int fd, std::int64_t offset, int whence)
{
    int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    return static_cast<std::int64_t>(::lseek(fd, static_cast<off_t>(offset), w));
}

std::int64_t plat_filesize(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

int plat_fsync(int fd) { return ::fsync(fd); }

int plat_truncate(int fd, std::int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : -1; }

void plat_stderr_write(const char* text, std::size_t n)
{
    if (text != nullptr && n > 0)
        (void)plat_write(2, text, n);
}

bool plat_isatty(int fd) { return ::isatty(fd) == 1; }

namespace {
plat_kind kind_of(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return PLAT_FILE;
    if (S_ISDIR(st.st_mode))
        return PLAT_DIR;
    return PLAT_OTHER;
}
}  // namespace

plat_kind plat_stat(const char* path)
{
    struct stat st;
    if (path == nullptr || *path == '\0')
        return PLAT_NONE;
    const sys_at at(path);
    if (::fstatat(at.dirfd, at.name, &st, 0) != 0)
        return PLAT_NONE;
    return kind_of(st);
}

plat_kind plat_fdkind(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return PLAT_NONE;
    return kind_of(st);
}

plat_kind plat_lkind(const char* path)
{
    struct stat st;
    if (path == nullptr || *path == '\0')
        return PLAT_NONE;
    const sys_at at(path);
    if (::fstatat(at.dirfd, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return PLAT_NONE;
    return kind_of(st);
}

bool plat_exists(const char* path) { return plat_stat(path) != PLAT_NONE; }

namespace {
// stat of a path (links followed), a path inside the private temporary
// folder taken inside that folder held open.
bool stat_at(const char* path, struct stat& st)
{
    if (path == nullptr || *path == '\0')
        return false;
    const sys_at at(path);
    return ::fstatat(at.dirfd, at.name, &st, 0) == 0;
}
}  // namespace

bool plat_getfileinfo(const char* path, plat_fileinfo& out)
{
    out = plat_fileinfo{};
    struct stat st;
    if (!stat_at(path, st))
        return false;
    out.kind = S_ISREG(st.st_mode) ? PLAT_FILE : S_ISDIR(st.st_mode) ? PLAT_DIR : PLAT_OTHER;
    out.size = static_cast<std::int64_t>(st.st_size);
    struct tm t {};
    const std::time_t when = st.st_mtime;
    localtime_r(&when, &t);
    out.mtime.year = t.tm_year + 1900;
    out.mtime.month = t.tm_mon + 1;
    out.mtime.day = t.tm_mday;
    out.mtime.hour = t.tm_hour;
    out.mtime.minute = t.tm_min;
    out.mtime.second = t.tm_sec;
    return true;
}

bool plat_samefile(const char* a, const char* b)
{
    struct stat sa, sb;
    if (!stat_at(a, sa) || !stat_at(b, sb))
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool plat_fnmatch(const char* pattern, const char* name)
{
    return pattern != nullptr && name != nullptr && ::fnmatch(pattern, name, 0) == 0;
}

bool plat_haswildcard(const char* text)
{
    for (const char* p = text; p != nullptr && *p; ++p)
        if (*p == '*' || *p == '?' || *p == '[')
            return true;
    return false;
}

namespace {
bool access_at(const char* path, int how)
{
    if (path == nullptr || *path == '\0')
        return false;
    const sys_at at(path);
    return ::faccessat(at.dirfd, at.name, how, 0) == 0;
}
}  // namespace

bool plat_canread(const char* path) { return access_at(path, R_OK) && plat_stat(path) != PLAT_DIR; }

bool plat_canwrite(const char* path) { return access_at(path, W_OK); }

int plat_unlink(const char* path)
{
    if (path == nullptr)
        return -1;
    const sys_at at(path);
    return ::unlinkat(at.dirfd, at.name, 0) == 0 ? 0 : -1;
}

namespace {

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string folder_part(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the entry at path (lstat in st) is one another user planted in a
// folder that others may write to: the folder has the sticky bit (only an
// entry's owner may remove it) and group or others may write to it, and the
// entry is neither this user's nor the folder owner's.  Such a link is
// never followed and such a FIFO or device never written (the rule of the
// kernel's protected links, FIFOs and files).  An entry of the private
// temporary folder is this user's alone.
bool planted(const std::string& path, const struct stat& st)
{
    if (st.st_uid == ::getuid() || plat_heldat(path.c_str()).dirfd != AT_FDCWD)
        return false;
    struct stat dir;
    if (::stat(folder_part(path).c_str(), &dir) != 0)
        return true;
    return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0 && st.st_uid != dir.st_uid;
}

// Every folder on the way to the last part of path that is a link must be
// one that may be followed; refused gets the first that may not.
bool folders_followable(const std::string& path, std::string& refused)
{
    if (plat_heldat(path.c_str()).dirfd != AT_FDCWD)
        return true;
    for (std::size_t pos = path.find('/'); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        if (pos == 0 || path[pos - 1] == '/')
            continue;
        const std::string prefix = path.substr(0, pos);
        struct stat st;
        if (::lstat(prefix.c_str(), &st) != 0)
            return true;  // nothing there: opening the path fails on its own
        if (S_ISLNK(st.st_mode) && planted(prefix, st)) {
            refused = prefix;
            return false;
        }
    }
    return true;
}

}  // namespace

bool plat_resolvelinks(const char* path, std::string& out, std::string* refused)
{
    std::string none;
    std::string& bad = refused != nullptr ? *refused : none;
    bad.clear();
    if (path == nullptr)
        return false;
    std::string cur = plat_resolvename(path);
    for (int hops = 0; hops < 40; ++hops) {
        if (!folders_followable(cur, bad)) {
            bad = plat_fromsysname(bad);
            errno = EPERM;
            return false;
        }
        const plat_atpath at = plat_heldat(cur.c_str());
        struct stat st;
        if (::fstatat(at.dirfd, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
            out = plat_fromsysname(cur);
            return true;
        }
        if (planted(cur, st)) {
            bad = plat_fromsysname(cur);
            errno = EPERM;
            return false;
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlinkat(at.dirfd, at.name, buf, sizeof buf - 1);
        if (n <= 0)
            return false;
        buf[n] = '\0';
        if (buf[0] == '/') {
            cur = buf;
        } else {
            const std::size_t slash = cur.rfind('/');
            cur = (slash == std::string::npos ? std::string() : cur.substr(0, slash + 1)) + buf;
        }
    }
    return false;
}

bool plat_planted(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    const sys_at at(path);
    struct stat st;
    return ::fstatat(at.dirfd, at.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && planted(at.sys.c_str(), st);
}

bool plat_pathid(const char* path, plat_fileid& id)
{
    struct stat st;
    if (!stat_at(path, st))
        return false;
    id.dev = std::uint64_t(st.st_dev);
    id.ino = std::uint64_t(st.st_ino);
    return true;
}

bool plat_fdid(int fd, plat_fileid& id)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return false;
    id.dev = std::uint64_t(st.st_dev);
    id.ino = std::uint64_t(st.st_ino);
    return true;
}

// A replaced file keeps its permissions only when it is the user's own:
// another user's file under the name (their 0666 file in a shared folder)
// gives the new file the user's default mode, never theirs.
int plat_copymode(const char* from, int fd)
{
    struct stat st;
    if (!stat_at(from, st) || st.st_uid != ::getuid())
        return -1;
    return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : -1;
}

int plat_filemode(const char* path)
{
    struct stat st;
    return stat_at(path, st) && S_ISREG(st.st_mode) && st.st_uid == ::getuid() ? int(st.st_mode & 0777) : -1;
}

int plat_setmode(int fd, int mode) { return fd >= 0 && mode >= 0 && ::fchmod(fd, mode_t(mode) & 0777) == 0 ? 0 : -1; }

int plat_rename(const char* from, const char* to)
{
    if (from == nullptr || to == nullptr)
        return -1;
    const sys_at a(from), b(to);
    return ::renameat(a.dirfd, a.name, b.dirfd, b.name) == 0 ? 0 : -1;
}

int plat_makewritable(const char* path)
{
    if (path == nullptr || *path == '\0')
        return -1;
    const sys_at at(path);
    struct stat st;
    if (::fstatat(at.dirfd, at.name, &st, 0) != 0)
        return -1;
    return ::fchmodat(at.dirfd, at.name, (st.st_mode & 07777) | S_IWUSR, 0) == 0 ? 0 : -1;
}

unsigned plat_getuid() { return static_cast<unsigned>(::getuid()); }

int plat_rmdir(const char* path)
{
    if (path == nullptr)
        return -1;
    const sys_at at(path);
    return ::unlinkat(at.dirfd, at.name, AT_REMOVEDIR) == 0 ? 0 : -1;
}

bool plat_getcwd(std::string& out)
{
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr)
        return false;
    out = plat_fromsysname(buf);
    return true;
}

// An environment value in the system's text (a folder's name, as a rule).
// Each value given is kept for the session: a caller may hold it.
const char* plat_getenv(const char* name)
{
    const char* v = name != nullptr ? std::getenv(name) : nullptr;
    if (v == nullptr)
        return nullptr;
    bool high = false;
    for (const char* p = v; *p && !high; ++p)
        high = static_cast<unsigned char>(*p) >= 0x80;
    if (!high)
        return v;
    static std::mutex lock;
    static std::map<std::string, std::string> given;  // the value as set -> in the system's text
    const std::lock_guard<std::mutex> hold(lock);
    auto it = given.try_emplace(v, plat_fromsysname(v)).first;
    return it->second.c_str();
}

bool plat_exepath(std::string& out)
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return false;
    buf[n] = '\0';
    out = plat_fromsysname(buf);
    return true;
}

int plat_getpid() { return static_cast<int>(::getpid()); }

bool plat_pidalive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

bool plat_lasterr_notfound() { return errno == ENOENT || errno == ENOTDIR; }
bool plat_lasterr_interrupted() { return errno == EINTR; }
bool plat_lasterr_denied() { return errno == EACCES || errno == EPERM || errno == EROFS || errno == EISDIR; }
bool plat_lasterr_toomany() { return errno == EMFILE || errno == ENFILE; }
bool plat_lasterr_toolong() { return errno == ENAMETOOLONG; }
bool plat_lasterr_nospace() { return errno == ENOSPC || errno == EDQUOT || errno == EFBIG; }

struct plat_dir {
    DIR* d = nullptr;
};

plat_dir* plat_opendir(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // The handle is made before the folder is opened, so that an allocation
    // that fails leaves no open folder behind.
    auto h = std::make_unique<plat_dir>();
    const std::string sys = *path ? plat_resolvename(path) : ".";
    // The private temporary folder (and a folder in it) is read through
    // the folder held open.
    const plat_atpath at = plat_heldat(sys.c_str());
    const int fd = ::openat(at.dirfd, at.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    h->d = ::fdopendir(fd);
    if (h->d == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return h.release();
}

bool plat_readdir(plat_dir* h, std::string& name, plat_kind& kind)
{
    if (h == nullptr || h->d == nullptr)
        return false;
    errno = 0;
    struct dirent* e = ::readdir(h->d);
    if (e == nullptr)
        return false;
    name = plat_fromsysname(e->d_name);
    switch (e->d_type) {
    case DT_REG: kind = PLAT_FILE; break;
    case DT_DIR: kind = PLAT_DIR; break;
    case DT_UNKNOWN:
    case DT_LNK: {
        // Follow links and resolve unknown kinds by asking for the entry
        // inside the folder being read, whatever its path leads to by now.
        struct stat st;
        kind = ::fstatat(::dirfd(h->d), e->d_name, &st, 0) == 0 ? kind_of(st) : PLAT_OTHER;
        break;
    }
    default: kind = PLAT_OTHER; break;
    }
    return true;
}

void plat_closedir(plat_dir* h)
{
    if (h == nullptr)
        return;
    if (h->d != nullptr)
        ::closedir(h->d);
    delete h;
}
