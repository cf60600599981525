// A folder held open by its descriptor, and removal inside it.  Every name
// is taken relative to the descriptor (fstatat, openat, unlinkat), so that
// what is removed lies in the folder that was opened and checked, whatever
// someone who may write to the folder above puts in its place meanwhile
// (a link to a folder of somebody else's).
#include "zanto/platform/held_files.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/plat_listen.h"
#include "sys_names.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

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
// The folder is closed on every way out, an allocation that fails while
// the names are taken included.
std::vector<std::string> names_in(int fd)
{
    std::vector<std::string> names;
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return names;
    const std::unique_ptr<DIR, int (*)(DIR*)> d(::fdopendir(own), ::closedir);
    if (d == nullptr) {
        ::close(own);
        return names;
    }
    while (const dirent* e = ::readdir(d.get()))
        if (plain_name(e->d_name))
            names.emplace_back(e->d_name);
    return names;
}

}  // namespace

void plat_heldir_release::operator()(plat_heldir* h) const
{
    if (h == nullptr)
        return;
    if (h->fd >= 0) {
        const int saved = errno;  // the reason a call that held it failed
        ::close(h->fd);
        errno = saved;
    }
    delete h;
}

plat_held plat_helddup(plat_heldir* h)
{
    const int fd = h != nullptr ? ::fcntl(h->fd, F_DUPFD_CLOEXEC, 0) : -1;
    return fd >= 0 ? plat_held(new plat_heldir{fd}) : nullptr;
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

// Holds the folder under name in the folder open as dirfd when it is this
// user's alone: opened without following a link, checked on its descriptor.
plat_held open_private(int dirfd, const char* name)
{
    const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (!private_fd(fd)) {
        ::close(fd);
        errno = EPERM;
        return nullptr;
    }
    return plat_held(new plat_heldir{fd});
}

// No other user can write in the folder open as fd: it is this user's or
// the administrator's, and neither group nor others may write to it.
bool owned_fd(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_uid == me || st.st_uid == 0) &&
           (st.st_mode & 022) == 0;
}

// No other user can rename what this user puts in the folder open as fd:
// as owned_fd, or a folder with the sticky bit (such as /tmp), where only
// an entry's owner and the folder's may rename it.
bool parent_fd(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_uid == me || st.st_uid == 0) &&
           ((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// A descriptor kept while it is in use, closed at the end (or when another
// takes its place), the system's error kept.
struct fd_closer {
    int fd;
    explicit fd_closer(int f) : fd(f) {}
    fd_closer(const fd_closer&) = delete;
    fd_closer& operator=(const fd_closer&) = delete;
    ~fd_closer() { reset(-1); }
    void reset(int next)
    {
        if (fd >= 0) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
        }
        fd = next;
    }
    int release() { return std::exchange(fd, -1); }
};

// Whether the link `link` (its lstat) found in the folder open as dirfd may
// be followed: not when another user planted it in a folder with the sticky
// bit that group or others may write to, unless that user owns the folder
// (the rule of the kernel's protected links, for every user, the
// administrator included).
bool link_followable(int dirfd, const struct stat& link)
{
    if (link.st_uid == me)
        return true;
    struct stat dir;
    if (::fstat(dirfd, &dir) != 0)
        return false;
    return (dir.st_mode & S_ISVTX) == 0 || (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0 || link.st_uid == dir.st_uid;
}

// The parts between slashes of a path, in order, empty ones and "." left out.
void push_parts(std::vector<std::string>& todo, std::string_view path)
{
    // todo is worked from its back: the parts go in last first.
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, slash - at);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        at = slash + 1;
    }
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// Walks a path (in the file system's encoding) a part at a time, each folder
// opened inside the one before without following a link, and each link on
// the way followed only when link_followable allows it, so that no part of
// the path (the last included) leads through another user's link in a
// shared folder, whatever is swapped in meanwhile.  The folder reached comes
// back as a descriptor (O_PATH: only for taking names inside it), -1 (errno
// EPERM for a link refused) when it cannot be reached.  With last, the last
// part of the path is not walked but handed back in it (empty for a path
// that ends in the folder itself: "/", "." or "..").  A path inside the
// private temporary folder starts at that folder held open.
int walk_path(const std::string& path, std::string* last)
{
    // Every allocation that can fail lies between openings held by cur,
    // which closes what it holds on every way out.
    const plat_atpath at = plat_heldat(path.c_str());
    const bool held = at.dirfd != AT_FDCWD;
    std::vector<std::string> todo;
    push_parts(todo, held ? std::string_view(at.name) : std::string_view(path));
    if (last != nullptr) {
        last->clear();
        if (!todo.empty() && todo.front() != "..") {
            *last = todo.front();
            todo.erase(todo.begin());
        }
    }
    fd_closer cur{held ? ::fcntl(at.dirfd, F_DUPFD_CLOEXEC, 0)
                       : ::open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (cur.fd < 0)
        return -1;
    int links = 0;
    while (!todo.empty()) {
        const std::string part = std::move(todo.back());
        todo.pop_back();
        struct stat st;
        if (part != ".." && ::fstatat(cur.fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            if (!link_followable(cur.fd, st)) {
                errno = EPERM;
                return -1;
            }
            char buf[4096];
            const ssize_t n = ::readlinkat(cur.fd, part.c_str(), buf, sizeof buf);
            if (n <= 0 || std::size_t(n) >= sizeof buf || ++links > 40) {
                errno = n <= 0 ? errno : ELOOP;
                return -1;
            }
            const std::string_view target(buf, std::size_t(n));
            push_parts(todo, target);
            if (target[0] == '/')
                cur.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (cur.fd < 0)
                return -1;
            continue;
        }
        // Opened without following a link: one swapped in since the look is
        // refused here, never entered.
        cur.reset(::openat(cur.fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (cur.fd < 0)
            return -1;
    }
    return cur.release();
}

// Follows this user's own links to a regular file of this user's from
// `name` in the folder dirfd to the file they lead to.  Every folder such a
// link leads into must pass owned_fd, and a link of anyone else's is
// refused.  A link to anything else (a folder, a device, a FIFO, nothing) is
// not followed: the link itself is the entry.  The folder where the entry
// (or its absence) was found comes back as a new descriptor, the entry's
// name in base; -1 (errno EPERM, ELOOP or the system's) when refused.
int owned_target(int dirfd, const char* name, std::string& base)
{
    int cur = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (cur < 0)
        return -1;
    base = name;
    for (int hops = 0; hops < 8; ++hops) {
        struct stat st;
        if (::fstatat(cur, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
            return cur;
        if (st.st_uid != me) {
            ::close(cur);
            errno = EPERM;
            return -1;
        }
        struct stat target;
        if (::fstatat(cur, base.c_str(), &target, 0) != 0 || !S_ISREG(target.st_mode) || target.st_uid != me)
            return cur;
        fd_closer old{cur};
        char buf[4096];
        const ssize_t n = ::readlinkat(cur, base.c_str(), buf, sizeof buf - 1);
        if (n <= 0)
            return -1;
        buf[n] = '\0';
        const std::string link(buf);
        const std::size_t slash = link.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : link.substr(0, slash);
        base = slash == std::string::npos ? link : link.substr(slash + 1);
        if (!plain_name(base.c_str())) {
            errno = EPERM;
            return -1;
        }
        const int sub = ::openat(cur, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sub < 0)
            return -1;
        if (!owned_fd(sub)) {
            ::close(sub);
            errno = EPERM;
            return -1;
        }
        cur = sub;
    }
    ::close(cur);
    errno = ELOOP;
    return -1;
}

// A file no other user could have written: this user's, and neither group
// nor others may write to it.
bool owned_file(const struct stat& st) { return st.st_uid == me && (st.st_mode & 022) == 0; }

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

// Letters and digits for a name no one can know in advance.
bool random_letters(std::string& out, std::size_t n)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char r[16];
    if (n > sizeof r || !plat_random(r, n))
        return false;
    for (std::size_t i = 0; i < n; ++i)
        out += letters[r[i] % 62];
    return true;
}

// The head of the names of an entry's temporaries: the entry's name (cut
// short, so that the whole fits a name), ".tmp" and the process id; a "."
// and six random letters or digits follow.
std::string temp_head(const std::string& base) { return base.substr(0, 200) + ".tmp" + std::to_string(::getpid()); }

// The process id in a temporary's name (temp_head's, then "." and six
// letters or digits, or nothing in the names of older copies), or 0 when the
// name is not one.
int temp_pid(const std::string& entry, const std::string& base)
{
    const std::string head = base.substr(0, 200) + ".tmp";
    if (entry.size() <= head.size() || entry.compare(0, head.size(), head) != 0)
        return 0;
    std::size_t i = head.size();
    int pid = 0;
    for (; i < entry.size() && i < head.size() + 9 && entry[i] >= '0' && entry[i] <= '9'; ++i)
        pid = pid * 10 + (entry[i] - '0');
    if (i == head.size())
        return 0;
    if (i == entry.size())
        return pid;
    if (entry[i] != '.' || entry.size() != i + 7)
        return 0;
    for (++i; i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i])))
            return 0;
    return pid;
}

// Removes the temporaries of the entry `base` that copies which have ended
// left behind (killed between making and renaming them): only regular
// files of this user's.
void sweep_temps(int dirfd, const std::string& base)
{
    for (const std::string& entry : names_in(dirfd)) {
        const int pid = temp_pid(entry, base);
        struct stat st;
        if (pid != 0 && pid != ::getpid() && !plat_pidalive(pid) &&
            ::fstatat(dirfd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == me)
            ::unlinkat(dirfd, entry.c_str(), 0);
    }
}

// A new file of this user's under `name` in the folder, with the permission
// bits perm (less the umask): made exclusively, so that whatever stands
// under the name (a link, a FIFO, a device, a file) is never opened.
int create_new(int dirfd, const char* name, mode_t perm = 0600)
{
    int fd;
    do {
        fd = ::openat(dirfd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, perm);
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

// A new file under head and six random letters or digits, tried again
// under another such name while one is taken: its descriptor (its name in
// name), or -1.
int create_random(int dirfd, const std::string& head, std::string& name, mode_t perm)
{
    for (int tries = 0; tries < 100; ++tries) {
        name = head;
        if (!random_letters(name, 6))
            return -1;
        const int fd = create_new(dirfd, name.c_str(), perm);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The data in a file without a name, synced, then linked into the folder
// under head and six random letters or digits (another such name while one
// is taken), its name in tmp: 1 done, 0 failed, -1 when the system cannot
// (no such files, no /proc).
int write_anonymous(int dirfd, const std::string& head, std::string_view data, std::string& tmp)
{
#ifdef O_TMPFILE
    const int anon = ::openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (anon < 0)
        return -1;
    const fd_closer keep{anon};
    if (!write_all(anon, data) || ::fsync(anon) != 0)
        return 0;
    const std::string self = "/proc/self/fd/" + std::to_string(anon);
    for (int tries = 0; tries < 100; ++tries) {
        tmp = head;
        if (!random_letters(tmp, 6))
            return 0;
        if (::linkat(AT_FDCWD, self.c_str(), dirfd, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 1;
        if (errno != EEXIST)
            return errno == ENOENT || errno == EPERM || errno == EXDEV ? -1 : 0;
    }
    return 0;
#else
    (void)dirfd;
    (void)head;
    (void)data;
    (void)tmp;
    return -1;
#endif
}

// The data in a file made for it, synced, linked into the folder under a
// name of this process's no one can know in advance (head, "." and random
// letters), which tmp gets: a file opened without a name while it is
// written, so that a copy killed meanwhile leaves nothing; a named file made
// exclusively where the system has no such files.
bool write_temp(int dirfd, const std::string& head, std::string_view data, std::string& tmp)
{
    switch (write_anonymous(dirfd, head + ".", data, tmp)) {
    case 1: return true;
    case 0: return false;
    default: break;  // the system makes no file without a name: the named way
    }
    const int fd = create_random(dirfd, head + ".", tmp, 0600);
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

// Puts the finished temporary under name only while nothing stands there:
// an entry that appeared meanwhile is never replaced.
bool place_new(int dirfd, const char* tmp, const char* name)
{
    if (::renameat2(dirfd, tmp, dirfd, name, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the exclusive rename: a second name, made only
    // where none stands, then the temporary's name taken away.
    if (::linkat(dirfd, tmp, dirfd, name, 0) != 0)
        return false;
    ::unlinkat(dirfd, tmp, 0);
    return true;
}

// An exclusive flock on fd, tried every 10 ms until waited (the time spent
// so far, carried across calls) reaches wait_ms: a holder that never lets
// go (a stopped process) costs at most the wait.
bool wait_flock(int fd, unsigned wait_ms, unsigned& waited)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= wait_ms)
            return false;
        plat_sleep_ms(10);
        waited += 10;
    }
}

plat_putresult replace_in(int held, const char* name, std::string_view data, const plat_heldstamp* expect,
                          plat_putwhat what)
{
    // A link of this user's to a file of this user's stays, and the file it
    // leads to is replaced, in its own folder (checked as the held one).
    struct stat entry;
    if (::fstatat(held, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && entry.st_uid != me) {
        errno = EPERM;
        return PLAT_PUT_TAKEN;
    }
    std::string base = name;
    const int dirfd = what == PLAT_PUT_FOLLOW ? owned_target(held, name, base) : ::fcntl(held, F_DUPFD_CLOEXEC, 0);
    if (dirfd < 0)
        return PLAT_PUT_FAILED;
    const fd_closer keep{dirfd};
    // Never anything in place of another user's entry; with PLAT_PUT_FILE
    // only in place of a regular file of this user's.
    const auto taken = [&](bool& exists) {
        struct stat st;
        exists = ::fstatat(dirfd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        return exists && (st.st_uid != me || (what == PLAT_PUT_FILE && !S_ISREG(st.st_mode)));
    };
    bool existed = false;
    if (taken(existed)) {
        errno = EPERM;
        return PLAT_PUT_TAKEN;
    }
    struct stat st;
    if (existed && ::fstatat(dirfd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return PLAT_PUT_FAILED;
    }
    sweep_temps(dirfd, base);
    std::string tmp;
    if (!write_temp(dirfd, temp_head(base), data, tmp))
        return PLAT_PUT_FAILED;
    const auto drop = [&] {
        const int saved = errno;
        ::unlinkat(dirfd, tmp.c_str(), 0);
        errno = saved;
    };
    // The entry must still be the one the caller read: a write of another
    // copy meanwhile is not replaced unseen.
    if (expect != nullptr && stamp_now(dirfd, base.c_str()) != *expect) {
        drop();
        return PLAT_PUT_CHANGED;
    }
    // A file put in place only where nothing stood is put only while nothing
    // stands there still.
    bool now = true;
    if (what == PLAT_PUT_FILE && taken(now)) {
        drop();
        errno = EEXIST;
        return PLAT_PUT_TAKEN;
    }
    const bool placed =
        !now ? place_new(dirfd, tmp.c_str(), base.c_str()) : ::renameat(dirfd, tmp.c_str(), dirfd, base.c_str()) == 0;
    if (!placed) {
        drop();
        return errno == EEXIST ? PLAT_PUT_TAKEN : PLAT_PUT_FAILED;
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

plat_held plat_holddir(const char* name, plat_holdcheck check)
{
    if (name == nullptr || (*name == '\0' && check != PLAT_HOLD_ANY))
        return nullptr;
    const std::string path = plat_resolvename(name);
    // The handle comes before the folder is opened: nothing that allocates
    // stands between the descriptor and its owner.
    plat_held h(new plat_heldir{-1});
    int& fd = h->fd;
    if (check == PLAT_HOLD_PRIVATE) {
        // Made when missing, and opened without following a link: a link
        // under the name is refused, never entered.
        std::string last;
        const int parent = walk_path(path, &last);
        if (parent < 0)
            return nullptr;
        const fd_closer keep{parent};
        if (!plain_name(last.c_str())) {
            errno = EINVAL;
            return nullptr;
        }
        if (::mkdirat(parent, last.c_str(), 0700) != 0 && errno != EEXIST)
            return nullptr;
        fd = ::openat(parent, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else {
        const int at = walk_path(path, nullptr);
        if (at < 0)
            return nullptr;
        const fd_closer keep{at};
        fd = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0)
        return nullptr;
    const bool ok = check == PLAT_HOLD_ANY      ? true
                    : check == PLAT_HOLD_OWNED  ? owned_fd(fd)
                    : check == PLAT_HOLD_PARENT ? parent_fd(fd)
                                                : private_fd(fd);
    if (!ok) {
        errno = EPERM;
        return nullptr;
    }
    return h;
}

plat_held plat_holdparent(const char* path, std::string& name)
{
    name.clear();
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    std::string last;
    plat_held h(new plat_heldir{-1});
    const int parent = walk_path(plat_resolvename(path), &last);
    if (parent < 0)
        return nullptr;
    const fd_closer keep{parent};
    if (!plain_name(last.c_str())) {
        errno = EISDIR;
        return nullptr;
    }
    // Held for taking names inside it: a folder the user may write to but
    // not list still takes a new file.
    h->fd = ::fcntl(parent, F_DUPFD_CLOEXEC, 0);
    if (h->fd < 0)
        return nullptr;
    name.swap(last);
    return h;
}

int plat_mkdir(const char* path)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    std::string last;
    const int parent = walk_path(plat_resolvename(path), &last);
    if (parent < 0)
        return -1;
    const fd_closer keep{parent};
    if (last.empty()) {
        errno = EEXIST;
        return -1;
    }
    return ::mkdirat(parent, last.c_str(), 0777) == 0 ? 0 : -1;
}

int plat_chdir(const char* path)
{
    if (path == nullptr || *path == '\0')
        return -1;
    const int fd = walk_path(plat_resolvename(path), nullptr);
    if (fd < 0)
        return -1;
    const fd_closer keep{fd};
    return ::fchdir(fd) == 0 ? 0 : -1;
}

plat_held plat_heldclaim(plat_heldir* h, const char* prefix, std::string& name)
{
    if (h == nullptr || prefix == nullptr || std::strchr(prefix, '/') != nullptr)
        return nullptr;
    for (int tries = 0; tries < 100; ++tries) {
        std::string n = prefix;
        if (!random_letters(n, 6))
            return nullptr;
        if (::mkdirat(h->fd, n.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        plat_held held = open_private(h->fd, n.c_str());
        if (held)
            name = n;
        return held;
    }
    errno = EEXIST;
    return nullptr;
}

plat_held plat_heldsub(plat_heldir* h, const char* name)
{
    return name_ok(h, name) ? open_private(h->fd, name) : nullptr;
}

plat_kind plat_heldkind(plat_heldir* h, const char* name)
{
    struct stat st;
    if (!name_ok(h, name) || ::fstatat(h->fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return PLAT_NONE;
    return S_ISREG(st.st_mode) ? PLAT_FILE : S_ISDIR(st.st_mode) ? PLAT_DIR : PLAT_OTHER;
}

plat_readresult plat_heldread(plat_heldir* h, const char* name, std::size_t max, std::string& out, bool owned,
                              plat_heldstamp* stamp)
{
    out.clear();
    if (stamp != nullptr)
        *stamp = plat_heldstamp{};
    if (!name_ok(h, name))
        return PLAT_READ_FAILED;
    std::string base = name;
    const int dirfd = owned ? owned_target(h->fd, name, base) : ::fcntl(h->fd, F_DUPFD_CLOEXEC, 0);
    if (dirfd < 0)
        return errno == EPERM ? PLAT_READ_REFUSED : PLAT_READ_FAILED;
    const fd_closer keep{dirfd};
    // Only a regular file is opened: a FIFO or a device under the name is
    // looked at, never opened; a link is never followed here (owned links
    // were followed above, each checked).
    struct stat pre;
    if (::fstatat(dirfd, base.c_str(), &pre, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? PLAT_READ_MISSING : PLAT_READ_FAILED;
    if (S_ISLNK(pre.st_mode)) {
        // A link not followed: with owned, one to another user's file (or
        // to one others may write) is refused, one to anything else cannot
        // be read.
        struct stat target;
        return owned && ::fstatat(dirfd, base.c_str(), &target, 0) == 0 && S_ISREG(target.st_mode) &&
                       !owned_file(target)
                   ? PLAT_READ_REFUSED
                   : PLAT_READ_FAILED;
    }
    if (owned && !owned_file(pre))
        return PLAT_READ_REFUSED;
    if (!S_ISREG(pre.st_mode)) {
        if (stamp != nullptr)
            *stamp = stamp_of(pre);
        return PLAT_READ_FAILED;
    }
    // Should the entry change meanwhile, the open still never waits (a FIFO
    // opens at once) and never takes a terminal.
    const int fd = ::openat(dirfd, base.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return PLAT_READ_FAILED;
    const fd_closer file{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return PLAT_READ_FAILED;
    if (stamp != nullptr)
        *stamp = stamp_of(st);
    if (owned && !owned_file(st))
        return PLAT_READ_REFUSED;
    if (!S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > max)
        return PLAT_READ_FAILED;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return PLAT_READ_OK;
        // The file may grow while it is read: never more than max bytes.
        if (n < 0 || out.size() + std::size_t(n) > max) {
            out.clear();
            return PLAT_READ_FAILED;
        }
        out.append(buf, std::size_t(n));
    }
}

int plat_heldcreate(plat_heldir* h, const char* name, bool owner_only)
{
    if (!name_ok(h, name)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = create_new(h->fd, name, owner_only ? 0600 : 0666);
    if (fd >= 0) {
        // Writes from here on may wait like any other.
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl >= 0)
            ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
}

int plat_heldrename(plat_heldir* from_dir, const char* from, plat_heldir* to_dir, const char* to)
{
    if (!name_ok(from_dir, from) || !name_ok(to_dir, to)) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat(from_dir->fd, from, to_dir->fd, to) == 0 ? 0 : -1;
}

plat_putresult plat_heldreplace(plat_heldir* h, const char* name, std::string_view data, const plat_heldstamp* expect,
                                plat_putwhat what)
{
    if (!name_ok(h, name)) {
        errno = EINVAL;
        return PLAT_PUT_FAILED;
    }
    return replace_in(h->fd, name, data, expect, what);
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
        // A lock file others may open (left so by hand, or by an older copy)
        // is made owner-only before it is waited for: no one else opens it
        // from then on to hold its lock.
        if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
            ::close(fd);
            return -1;
        }
        if (!wait_flock(fd, wait_ms, waited)) {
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
    plat_heldunlock(fd);
}

void plat_heldunlock(int fd)
{
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// ---- The private temporary folder -----------------------------------------
//
// Set once at start-up and ended at exit, read by every open of a file
// meanwhile (worker threads too, which never run across either end).

namespace {

struct held_private_state {
    std::string prefix;  // the folder's path with its final "/"
    plat_held folder;
    std::string shared_path;  // the shared folder it lies in, as named at start-up
    plat_held shared;
};
held_private_state held_private;

}  // namespace

void plat_heldprivate_set(const std::string& prefix, plat_held folder)
{
    // (Compared with the paths as they go to the file system.)
    held_private.prefix = folder ? plat_resolvename(prefix) : std::string();
    held_private.folder = std::move(folder);
}

plat_heldir* plat_heldprivate() { return held_private.folder.get(); }

void plat_heldshared_set(const std::string& path, plat_held folder)
{
    held_private.shared_path = folder ? path : std::string();
    held_private.shared = std::move(folder);
}

plat_heldir* plat_heldshared(const std::string& path)
{
    return held_private.shared && path == held_private.shared_path ? held_private.shared.get() : nullptr;
}

plat_held plat_heldprivate_end()
{
    held_private.prefix.clear();
    return std::move(held_private.folder);
}

plat_atpath plat_heldat(const char* path)
{
    const std::string& prefix = held_private.prefix;
    if (!held_private.folder || path == nullptr || prefix.empty())
        return {AT_FDCWD, path};
    const std::size_t n = std::strlen(path);
    // The folder itself, with or without its final "/".
    if ((n == prefix.size() || n + 1 == prefix.size()) && std::strncmp(path, prefix.c_str(), n) == 0)
        return {held_private.folder->fd, "."};
    if (std::strncmp(path, prefix.c_str(), prefix.size()) == 0 && plain_name(path + prefix.size()))
        return {held_private.folder->fd, path + prefix.size()};
    return {AT_FDCWD, path};
}
