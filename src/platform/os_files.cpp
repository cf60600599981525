// Files, directories and the environment.
#include "zanto/platform/platform.h"
#include "zanto/platform/break.h"
#include "zanto/platform/held_files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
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
    // An open that waits (a FIFO without its other end) ends when a signal
    // brings a Break; other interruptions are retried.
    do {
        fd = ::open(path, fl, (mode & PLAT_PRIVATE) ? 0600 : 0666);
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
    if (path == nullptr || *path == '\0' || ::stat(path, &st) != 0)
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
    if (path == nullptr || *path == '\0' || ::lstat(path, &st) != 0)
        return PLAT_NONE;
    return kind_of(st);
}

bool plat_exists(const char* path) { return plat_stat(path) != PLAT_NONE; }

bool plat_getfileinfo(const char* path, plat_fileinfo& out)
{
    out = plat_fileinfo{};
    struct stat st;
    if (path == nullptr || *path == '\0' || ::stat(path, &st) != 0)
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
    if (a == nullptr || b == nullptr || ::stat(a, &sa) != 0 || ::stat(b, &sb) != 0)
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

bool plat_canread(const char* path)
{
    return path != nullptr && *path != '\0' && ::access(path, R_OK) == 0 && plat_stat(path) != PLAT_DIR;
}

bool plat_canwrite(const char* path) { return path != nullptr && *path != '\0' && ::access(path, W_OK) == 0; }

int plat_unlink(const char* path) { return path != nullptr && ::unlink(path) == 0 ? 0 : -1; }

bool plat_resolvelinks(const char* path, std::string& out)
{
    if (path == nullptr)
        return false;
    std::string cur = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = cur;
            return true;
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(cur.c_str(), buf, sizeof buf - 1);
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

bool plat_pathid(const char* path, plat_fileid& id)
{
    struct stat st;
    if (path == nullptr || *path == '\0' || ::stat(path, &st) != 0)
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

int plat_copymode(const char* from, int fd)
{
    struct stat st;
    if (from == nullptr || ::stat(from, &st) != 0)
        return -1;
    return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : -1;
}

namespace {
// The folder and the name of a path ("" the current folder), for the held
// folder's routines.
bool split_path(const char* path, std::string& dir, std::string& name)
{
    if (path == nullptr || *path == '\0')
        return false;
    const std::string p(path);
    const auto slash = p.rfind('/');
    dir = slash == std::string::npos ? "" : slash == 0 ? "/" : p.substr(0, slash);
    name = slash == std::string::npos ? p : p.substr(slash + 1);
    return !name.empty();
}
}  // namespace

// The lock file is opened inside its folder held open, by the same routine
// as every lock of the system's own files.
int plat_lock(const char* path, unsigned wait_ms)
{
    std::string dir, name;
    if (!split_path(path, dir, name))
        return -1;
    plat_heldir* h = plat_holddir(dir.c_str());
    if (h == nullptr)
        return -1;
    const int fd = plat_heldlock(h, name.c_str(), wait_ms);
    plat_releasedir(h);
    return fd;
}

void plat_unlock(int fd)
{
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

void plat_unlockremove(int fd, const char* path)
{
    if (fd < 0)
        return;
    std::string dir, name;
    plat_heldir* h = split_path(path, dir, name) ? plat_holddir(dir.c_str()) : nullptr;
    if (h == nullptr) {
        plat_unlock(fd);
        return;
    }
    plat_heldunlockremove(h, fd, name.c_str());
    plat_releasedir(h);
}

int plat_rename(const char* from, const char* to)
{
    return from != nullptr && to != nullptr && ::rename(from, to) == 0 ? 0 : -1;
}

int plat_mkdir(const char* path) { return path != nullptr && ::mkdir(path, 0777) == 0 ? 0 : -1; }

int plat_makewritable(const char* path)
{
    struct stat st;
    if (path == nullptr || ::stat(path, &st) != 0)
        return -1;
    return ::chmod(path, (st.st_mode & 07777) | S_IWUSR) == 0 ? 0 : -1;
}

int plat_privatedir(const char* path)
{
    if (path == nullptr || *path == '\0')
        return -1;
    if (::mkdir(path, 0700) != 0 && errno != EEXIST)
        return -1;
    struct stat st;
    if (::lstat(path, &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return -1;
    return 0;
}

int plat_mkdtemp(std::string& templ)
{
    if (templ.size() < 6 || templ.compare(templ.size() - 6, 6, "XXXXXX") != 0)
        return -1;
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        return -1;
    templ.assign(buf.data());
    return 0;
}

unsigned plat_getuid() { return static_cast<unsigned>(::getuid()); }

int plat_rmdir(const char* path) { return path != nullptr && ::rmdir(path) == 0 ? 0 : -1; }

bool plat_getcwd(std::string& out)
{
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr)
        return false;
    out = buf;
    return true;
}

int plat_chdir(const char* path) { return path != nullptr && ::chdir(path) == 0 ? 0 : -1; }

const char* plat_getenv(const char* name) { return name != nullptr ? std::getenv(name) : nullptr; }

bool plat_exepath(std::string& out)
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return false;
    buf[n] = '\0';
    out = buf;
    return true;
}

int plat_getpid() { return static_cast<int>(::getpid()); }

bool plat_pidalive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

bool plat_lasterr_notfound() { return errno == ENOENT || errno == ENOTDIR; }
bool plat_lasterr_interrupted() { return errno == EINTR; }
bool plat_lasterr_denied() { return errno == EACCES || errno == EPERM || errno == EROFS || errno == EISDIR; }
bool plat_lasterr_toomany() { return errno == EMFILE || errno == ENFILE; }
bool plat_lasterr_nospace() { return errno == ENOSPC || errno == EDQUOT || errno == EFBIG; }

struct plat_dir {
    DIR* d = nullptr;
    std::string path;
};

plat_dir* plat_opendir(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // The handle is made before the folder is opened, so that an allocation
    // that fails leaves no open folder behind.
    auto h = std::make_unique<plat_dir>();
    h->path = *path ? path : ".";
    h->d = ::opendir(h->path.c_str());
    if (h->d == nullptr)
        return nullptr;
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
    name = e->d_name;
    switch (e->d_type) {
    case DT_REG: kind = PLAT_FILE; break;
    case DT_DIR: kind = PLAT_DIR; break;
    case DT_UNKNOWN:
    case DT_LNK: {
        // Follow links and resolve unknown kinds by asking for the entry.
        std::string full = h->path;
        if (full.empty() || full.back() != '/')
            full += '/';
        full += name;
        kind = plat_stat(full.c_str());
        if (kind == PLAT_NONE)
            kind = PLAT_OTHER;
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

bool plat_readregular(const char* path, std::size_t max, std::string& out)
{
    out.clear();
    if (path == nullptr || *path == '\0')
        return false;
    // Without O_NONBLOCK the open of a FIFO would wait for a writer; a
    // regular file reads the same either way.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= max;
    if (ok) {
        out.reserve(static_cast<std::size_t>(st.st_size));
        // The file may grow while it is read: never more than max bytes.
        char buf[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || out.size() + static_cast<std::size_t>(n) > max) {
                ok = n == 0;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (!ok)
        out.clear();
    return ok;
}

int plat_lockdir(const char* path, unsigned ms)
{
    if (path == nullptr || *path == '\0')
        return -1;
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // A holder that never lets go (a stopped process) costs at most the wait.
    for (unsigned waited = 0;; waited += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= ms)
            break;
        plat_sleep_ms(10);
    }
    ::close(fd);
    return -1;
}
