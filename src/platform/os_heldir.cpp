// A folder held open by its descriptor, and removal inside it.  Every name
// is taken relative to the descriptor (fstatat, openat, unlinkat), so that
// what is removed lies in the folder that was opened and checked, whatever
// someone who may write to the folder above puts in its place meanwhile
// (a link to a folder of somebody else's).
#include "zanto/platform/held_files.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/plat_listen.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

struct plat_heldir {
    int fd = -1;
};

namespace {

// A single name inside a folder: not empty, no "/", not "." or "..".
bool plain_name(const char* name)
{
    return name != nullptr && *name != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

// The names in the folder open as fd, "." and ".." left out.  The listing
// reads a descriptor of its own, opened anew on the same folder.
std::vector<std::string> names_in(int fd)
{
    std::vector<std::string> names;
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return names;
    DIR* d = ::fdopendir(own);
    if (d == nullptr) {
        ::close(own);
        return names;
    }
    while (const dirent* e = ::readdir(d))
        if (plain_name(e->d_name))
            names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

}  // namespace

plat_heldir* plat_holddir(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const int fd = ::open(*path ? path : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return new plat_heldir{fd};
}

void plat_releasedir(plat_heldir* h)
{
    if (h == nullptr)
        return;
    ::close(h->fd);
    delete h;
}

std::vector<std::string> plat_heldnames(plat_heldir* h)
{
    return h != nullptr ? names_in(h->fd) : std::vector<std::string>{};
}

int plat_heldunlink(plat_heldir* h, const char* name)
{
    struct stat st;
    if (h == nullptr || !plain_name(name) || ::fstatat(h->fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        errno = EPERM;
        return -1;
    }
    return ::unlinkat(h->fd, name, 0) == 0 ? 0 : -1;
}

int plat_heldrmprivate(plat_heldir* h, const char* name)
{
    if (h == nullptr || !plain_name(name))
        return -1;
    // O_NOFOLLOW: a link under the name is refused, never entered.
    const int fd = ::openat(h->fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    for (const std::string& entry : names_in(fd)) {
        struct stat e;
        if (::fstatat(fd, entry.c_str(), &e, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(e.st_mode))
            ::unlinkat(fd, entry.c_str(), 0);
    }
    ::close(fd);
    // The folder itself, only while its name still leads to the folder
    // that was cleared.
    struct stat now;
    if (::fstatat(h->fd, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        errno = EPERM;
        return -1;
    }
    return ::unlinkat(h->fd, name, AT_REMOVEDIR) == 0 ? 0 : -1;
}

// ---- Creating, replacing and locking inside a held folder -----------------
//
// The system's own files (instance markers, lock files, title files, the
// settings store) are made only through these routines: every name is taken
// inside a folder opened and checked on its descriptor, a new file is made
// exclusively (a link, a FIFO or a device under the name is never opened),
// and nothing is written over a file of another user's.

namespace {

const uid_t me = ::getuid();

bool name_ok(plat_heldir* h, const char* name) { return h != nullptr && plain_name(name); }

// A folder open as fd is this user's alone: owner only, closed to others.
bool private_fd(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == me && (st.st_mode & 077) == 0;
}

plat_heldstamp stamp_of(const struct stat& st)
{
    plat_heldstamp s;
    s.exists = true;
    s.dev = std::uint64_t(st.st_dev);
    s.ino = std::uint64_t(st.st_ino);
    s.size = std::int64_t(st.st_size);
    s.mtime_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// The entry as it is now, links followed (what a read through the name sees).
plat_heldstamp stamp_now(int dirfd, const char* name)
{
    struct stat st;
    return ::fstatat(dirfd, name, &st, 0) == 0 ? stamp_of(st) : plat_heldstamp{};
}

bool write_all(int fd, std::string_view data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += std::size_t(w);
    }
    return true;
}

// The process id at the end of a temporary's name (base + ".tmp" + digits),
// or 0 when the name is not one.
int temp_pid(const std::string& entry, const std::string& base)
{
    const std::string head = base + ".tmp";
    if (entry.size() <= head.size() || entry.compare(0, head.size(), head) != 0 || entry.size() > head.size() + 9)
        return 0;
    int pid = 0;
    for (std::size_t i = head.size(); i < entry.size(); ++i) {
        if (entry[i] < '0' || entry[i] > '9')
            return 0;
        pid = pid * 10 + (entry[i] - '0');
    }
    return pid;
}

bool alive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Removes the temporaries of the entry `base` that copies which have ended
// left behind (killed between making and renaming them).
void sweep_temps(int dirfd, const std::string& base)
{
    for (const std::string& entry : names_in(dirfd)) {
        const int pid = temp_pid(entry, base);
        struct stat st;
        if (pid != 0 && pid != ::getpid() && !alive(pid) &&
            ::fstatat(dirfd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == me)
            ::unlinkat(dirfd, entry.c_str(), 0);
    }
}

// A new file of this user's, readable by the owner only, under `name` in the
// folder: made exclusively, so that whatever stands under the name (a link,
// a FIFO, a device, a file) is never opened.
int create_new(int dirfd, const char* name)
{
    int fd;
    do {
        fd = ::openat(dirfd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// The data in a file without a name, synced, then linked in under tmp: 1
// done, 0 failed, -1 when the system cannot (no such files, no /proc).
int write_anonymous(int dirfd, const std::string& tmp, std::string_view data)
{
#ifdef O_TMPFILE
    const int anon = ::openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (anon < 0)
        return -1;
    int result = write_all(anon, data) && ::fsync(anon) == 0 ? 1 : 0;
    if (result == 1) {
        const std::string self = "/proc/self/fd/" + std::to_string(anon);
        if (::linkat(AT_FDCWD, self.c_str(), dirfd, tmp.c_str(), AT_SYMLINK_FOLLOW) != 0)
            result = errno == ENOENT || errno == EPERM || errno == EXDEV ? -1 : 0;
    }
    const int saved = errno;
    ::close(anon);
    errno = saved;
    return result;
#else
    (void)dirfd;
    (void)tmp;
    (void)data;
    return -1;
#endif
}

// The data in a file made for it, synced, linked into the folder under tmp
// (a name of this process's): a file opened without a name while it is
// written, so that a copy killed meanwhile leaves nothing; a named file made
// exclusively where the system has no such files.
bool write_temp(int dirfd, const std::string& tmp, std::string_view data)
{
    struct stat old;
    if (::fstatat(dirfd, tmp.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        // Left by this very process (a failed write before): its own.
        if (!S_ISREG(old.st_mode) || old.st_uid != me || ::unlinkat(dirfd, tmp.c_str(), 0) != 0) {
            errno = EEXIST;
            return false;
        }
    }
    switch (write_anonymous(dirfd, tmp, data)) {
    case 1: return true;
    case 0: return false;
    default: break;  // the system makes no file without a name: the named way
    }
    const int fd = create_new(dirfd, tmp.c_str());
    if (fd < 0)
        return false;
    const bool ok = write_all(fd, data) && ::fsync(fd) == 0;
    const int saved = errno;
    if (::close(fd) != 0 || !ok) {
        ::unlinkat(dirfd, tmp.c_str(), 0);
        errno = ok ? errno : saved;
        return false;
    }
    return true;
}

plat_putresult replace_in(int dirfd, const char* name, std::string_view data, const plat_heldstamp* expect, int hops)
{
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (st.st_uid != me) {
            // Never put anything in place of another user's entry.
            errno = EPERM;
            return PLAT_PUT_FAILED;
        }
        struct stat target;
        if (S_ISLNK(st.st_mode) && hops < 8 && ::fstatat(dirfd, name, &target, 0) == 0 && S_ISREG(target.st_mode) &&
            target.st_uid == me) {
            // A link of this user's to a file of this user's: the link stays
            // and the file it leads to is replaced, in its own folder.
            char buf[4096];
            const ssize_t n = ::readlinkat(dirfd, name, buf, sizeof buf - 1);
            if (n <= 0)
                return PLAT_PUT_FAILED;
            buf[n] = '\0';
            std::string link(buf);
            const std::size_t slash = link.rfind('/');
            const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : link.substr(0, slash);
            const std::string base = slash == std::string::npos ? link : link.substr(slash + 1);
            const int sub = ::openat(dirfd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub < 0)
                return PLAT_PUT_FAILED;
            const plat_putresult r =
                plain_name(base.c_str()) ? replace_in(sub, base.c_str(), data, expect, hops + 1) : PLAT_PUT_FAILED;
            const int saved = errno;
            ::close(sub);
            errno = saved;
            return r;
        }
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return PLAT_PUT_FAILED;
        }
    }
    const std::string tmp = std::string(name) + ".tmp" + std::to_string(::getpid());
    sweep_temps(dirfd, name);
    if (!write_temp(dirfd, tmp, data))
        return PLAT_PUT_FAILED;
    // The entry must still be the one the caller read: a write of another
    // copy meanwhile is not replaced unseen.
    if (expect != nullptr && stamp_now(dirfd, name) != *expect) {
        ::unlinkat(dirfd, tmp.c_str(), 0);
        return PLAT_PUT_CHANGED;
    }
    if (::renameat(dirfd, tmp.c_str(), dirfd, name) != 0) {
        const int saved = errno;
        ::unlinkat(dirfd, tmp.c_str(), 0);
        errno = saved;
        return PLAT_PUT_FAILED;
    }
    return PLAT_PUT_OK;
}

}  // namespace

bool plat_heldstamp::operator==(const plat_heldstamp& o) const
{
    if (exists != o.exists)
        return false;
    return !exists || (dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns);
}

plat_heldir* plat_holdprivate(const char* path, bool create)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    if (create && ::mkdir(path, 0700) != 0 && errno != EEXIST)
        return nullptr;
    // O_NOFOLLOW: a link under the name is refused, never entered.
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (!private_fd(fd)) {
        ::close(fd);
        errno = EPERM;
        return nullptr;
    }
    return new plat_heldir{fd};
}

plat_heldir* plat_holdowned(const char* path)
{
    plat_heldir* h = plat_holddir(path);
    if (h == nullptr || path == nullptr || *path == '\0')
        return h;
    struct stat st;
    if (::fstat(h->fd, &st) != 0 || (st.st_uid != me && st.st_uid != 0) || (st.st_mode & 022) != 0) {
        plat_releasedir(h);
        errno = EPERM;
        return nullptr;
    }
    return h;
}

plat_heldir* plat_heldclaim(plat_heldir* h, const char* prefix, std::string& name)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (h == nullptr || prefix == nullptr || std::strchr(prefix, '/') != nullptr)
        return nullptr;
    for (int tries = 0; tries < 100; ++tries) {
        unsigned char r[6];
        if (!plat_random(r, sizeof r))
            return nullptr;
        std::string n = prefix;
        for (unsigned char c : r)
            n += letters[c % 62];
        if (::mkdirat(h->fd, n.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        const int fd = ::openat(h->fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        if (!private_fd(fd)) {
            ::close(fd);
            errno = EPERM;
            return nullptr;
        }
        name = n;
        return new plat_heldir{fd};
    }
    errno = EEXIST;
    return nullptr;
}

plat_kind plat_heldkind(plat_heldir* h, const char* name)
{
    struct stat st;
    if (!name_ok(h, name) || ::fstatat(h->fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return PLAT_NONE;
    return S_ISREG(st.st_mode) ? PLAT_FILE : S_ISDIR(st.st_mode) ? PLAT_DIR : PLAT_OTHER;
}

bool plat_heldread(plat_heldir* h, const char* name, std::size_t max, std::string& out, bool follow,
                   plat_heldstamp* stamp)
{
    out.clear();
    if (stamp != nullptr)
        *stamp = plat_heldstamp{};
    if (!name_ok(h, name))
        return false;
    // Only a regular file is opened: a FIFO or a device under the name (or,
    // with follow, at the end of a link) is looked at, never opened.
    struct stat pre;
    if (::fstatat(h->fd, name, &pre, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(pre.st_mode)) {
        if (stamp != nullptr)
            *stamp = stamp_of(pre);
        return false;
    }
    // Should the entry change meanwhile, the open still never waits (a FIFO
    // opens at once) and never takes a terminal; a link is followed only
    // when the caller trusts the folder's links.
    const int fd = ::openat(h->fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && stamp != nullptr)
        *stamp = stamp_of(st);
    ok = ok && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= max;
    if (ok) {
        char buf[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || out.size() + std::size_t(n) > max) {
                ok = n == 0;
                break;
            }
            out.append(buf, std::size_t(n));
        }
    }
    ::close(fd);
    if (!ok)
        out.clear();
    return ok;
}

int plat_heldcreate(plat_heldir* h, const char* name)
{
    if (!name_ok(h, name)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = create_new(h->fd, name);
    if (fd >= 0) {
        // Writes from here on may wait like any other.
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl >= 0)
            ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
}

plat_putresult plat_heldreplace(plat_heldir* h, const char* name, std::string_view data, const plat_heldstamp* expect)
{
    if (!name_ok(h, name)) {
        errno = EINVAL;
        return PLAT_PUT_FAILED;
    }
    return replace_in(h->fd, name, data, expect, 0);
}

int plat_heldlock(plat_heldir* h, const char* name, unsigned wait_ms)
{
    if (!name_ok(h, name))
        return -1;
    unsigned waited = 0;
    for (int tries = 0; tries < 100; ++tries) {
        // Anything but a regular file of this user's under the name is
        // refused without being opened.
        struct stat pre;
        if (::fstatat(h->fd, name, &pre, AT_SYMLINK_NOFOLLOW) == 0 && (!S_ISREG(pre.st_mode) || pre.st_uid != me)) {
            errno = EPERM;
            return -1;
        }
        // Neither the open nor the check may wait: should a FIFO stand there
        // by now, it opens at once and is then refused.
        const int fd = ::openat(h->fd, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) {
            ::close(fd);
            errno = EPERM;
            return -1;
        }
        int rc;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
               waited < wait_ms) {
            plat_sleep_ms(10);
            waited += 10;
        }
        if (rc != 0) {
            ::close(fd);
            return -1;
        }
        // The holder before may have removed the file on its way out: a lock
        // on a file no longer under the name keeps no one out.
        struct stat now;
        if (::fstatat(h->fd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            return fd;
        ::close(fd);
    }
    return -1;
}

void plat_heldunlockremove(plat_heldir* h, int fd, const char* name)
{
    if (fd < 0)
        return;
    struct stat held, named;
    if (name_ok(h, name) && ::fstat(fd, &held) == 0 && ::fstatat(h->fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlinkat(h->fd, name, 0);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

bool plat_heldlockself(plat_heldir* h, unsigned wait_ms)
{
    if (h == nullptr)
        return false;
    // A holder that never lets go (a stopped process) costs at most the wait.
    for (unsigned waited = 0;; waited += 10) {
        if (::flock(h->fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= wait_ms)
            return false;
        plat_sleep_ms(10);
    }
}

void plat_heldunlockself(plat_heldir* h)
{
    if (h != nullptr)
        ::flock(h->fd, LOCK_UN);
}
