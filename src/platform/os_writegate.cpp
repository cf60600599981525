// The one way code above this layer opens a file by name for writing, makes
// a new file or makes a folder: the name's links are resolved with the rule
// of the shared folders (plat_resolvelinks), the folder of the resolved
// target is held open by its descriptor, and the last part is looked at,
// refused or opened inside that very folder without following a link; a
// new file is always made exclusively.  A link swapped in after the look
// is met by the open itself (it fails and the whole rule runs again).
#include "zanto/platform/platform.h"
#include "zanto/platform/break.h"
#include "zanto/platform/held_files.h"
#include "zanto/platform/plat_locale.h"
#include "zanto/platform/plat_raw.h"
#include "sys_names.h"

#include <cerrno>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder of a resolved target held open, and the last part's name in it.
struct held_target {
    int dirfd = -1;
    bool own = false;  // the descriptor is this routine's to close
    std::string leaf;
    struct stat dir {};
    held_target() = default;
    held_target(const held_target&) = delete;
    held_target& operator=(const held_target&) = delete;
    ~held_target()
    {
        if (own)
            ::close(dirfd);
    }
    // Holds the folder of sys (a name in the file system's encoding).
    bool hold(const std::string& sys)
    {
        const plat_atpath at = plat_heldat(sys.c_str());
        if (at.dirfd != AT_FDCWD) {
            dirfd = at.dirfd;
            leaf = at.name;
        } else {
            const std::size_t slash = sys.rfind('/');
            const std::string folder = slash == std::string::npos ? std::string(".")
                                       : slash == 0               ? std::string("/")
                                                                  : sys.substr(0, slash);
            leaf = slash == std::string::npos ? sys : sys.substr(slash + 1);
            dirfd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            own = dirfd >= 0;
        }
        if (dirfd < 0 || leaf.empty() || leaf == "." || leaf == "..") {
            errno = dirfd < 0 ? errno : EISDIR;
            return false;
        }
        return ::fstat(dirfd, &dir) == 0;
    }
    // Whether the entry (lstat in st) was put here by another user in a
    // folder others may write to and only an entry's owner may clear: the
    // kernel's rule for protected links, FIFOs and files.  The private
    // temporary folder is this user's alone.
    bool planted(const struct stat& st) const
    {
        if (!own || st.st_uid == ::getuid())
            return false;
        return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0 && st.st_uid != dir.st_uid;
    }
};

// Opens the last part inside the held folder, a link never followed; an
// open that waits (a FIFO without a reader) ends when a signal brings a
// Break, other interruptions are retried.
int open_in(const held_target& t, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::openat(t.dirfd, t.leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR && !break_rc);
    return fd;
}

// The entry that was looked at is the one opened (nothing swapped between).
bool same_entry(int fd, const struct stat& st)
{
    struct stat now;
    return ::fstat(fd, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

enum class step { done, again };

struct attempt {
    int how;
    bool (*held)(const plat_fileid&);
    unsigned erase_retry_ms;
    plat_writeopen& out;

    step fail(plat_writefail why, int err = 0)
    {
        out.why = why;
        if (err != 0)
            errno = err;
        return step::done;
    }

    step refuse_planted(const std::string& sys, bool link)
    {
        out.named = plat_fromsysname(sys);
        return fail(link ? PLAT_WF_PLANTEDLINK : PLAT_WF_PLANTEDFILE, EPERM);
    }

    // A new file under the name, made exclusively: owner-only first when it
    // is to get mode (a replaced file of the user's own) or be private.
    step create(const held_target& t, int mode)
    {
        const bool priv = mode >= 0 || (how & PLAT_W_PRIVATE);
        const int fd = open_in(t, O_RDWR | O_CREAT | O_EXCL | ((how & PLAT_W_ENDS) ? O_APPEND : 0), priv ? 0600 : 0666);
        if (fd < 0)
            return errno == EEXIST ? step::again : fail(break_rc && errno == EINTR ? PLAT_WF_BROKEN : PLAT_WF_FAILED);
        if (mode >= 0)
            (void)::fchmod(fd, mode_t(mode) & 0777);
        out.fd = fd;
        out.why = PLAT_WF_NONE;
        out.created = true;
        return step::done;
    }

    step run(const std::string& path)
    {
        std::string refused;
        if (!plat_resolvelinks(path.c_str(), out.target, &refused)) {
            if (!refused.empty()) {
                out.named = refused;
                return fail(PLAT_WF_PLANTEDLINK, EPERM);
            }
            return fail(PLAT_WF_FAILED);
        }
        // Nothing may stand under a new file's name, a link of the user's
        // own included.
        if ((how & PLAT_W_MODE) == PLAT_W_NEW && out.target != path) {
            out.found = PLAT_OTHER;
            return fail(PLAT_WF_EXISTS, EEXIST);
        }
        const std::string sys = plat_resolvename(out.target);
        held_target t;
        if (!t.hold(sys))
            return fail(errno == EISDIR ? PLAT_WF_NOTREGULAR : PLAT_WF_FAILED);
        struct stat st;
        if (::fstatat(t.dirfd, t.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return fail(PLAT_WF_FAILED);
            out.found = PLAT_NONE;
            if ((how & PLAT_W_MODE) == PLAT_W_EXISTING)
                return fail(PLAT_WF_FAILED, ENOENT);
            return create(t, -1);
        }
        // A link here now was put in after the links were resolved: the
        // rule runs again on it.
        if (S_ISLNK(st.st_mode))
            return step::again;
        out.found = S_ISREG(st.st_mode) ? PLAT_FILE : S_ISDIR(st.st_mode) ? PLAT_DIR : PLAT_OTHER;
        const int mode = how & PLAT_W_MODE;
        if (out.found == PLAT_DIR)
            return fail(PLAT_WF_NOTREGULAR, EISDIR);
        if (mode == PLAT_W_NEW)
            return fail(PLAT_WF_EXISTS, EEXIST);
        if (out.found == PLAT_OTHER && (how & PLAT_W_REGULAR))
            return fail(PLAT_WF_NOTREGULAR);
        if (t.planted(st) && (out.found == PLAT_OTHER || mode >= PLAT_W_APPEND))
            return refuse_planted(sys, false);
        if (mode < PLAT_W_APPEND && held != nullptr &&
            held(plat_fileid{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}))
            return fail(PLAT_WF_HELD);
        // A file of the user's own written without the existence checks is
        // emptied where it stands, as the name has always meant.
        const bool emptied = mode == PLAT_W_ANY && out.found == PLAT_FILE && st.st_uid == ::getuid();
        if (out.found == PLAT_OTHER || mode >= PLAT_W_APPEND || emptied) {
            // Written where it stands: a FIFO or device, or a file kept.
            const int fd = open_in(t, (mode >= PLAT_W_APPEND || emptied ? O_RDWR : O_WRONLY) |
                                          ((how & PLAT_W_ENDS) ? O_APPEND : 0));
            if (fd < 0) {
                if (errno == ELOOP || errno == ENOENT)
                    return step::again;
                return fail(break_rc && errno == EINTR ? PLAT_WF_BROKEN : PLAT_WF_FAILED);
            }
            if (!same_entry(fd, st)) {
                ::close(fd);
                return step::again;
            }
            if (mode == PLAT_W_APPEND && out.found == PLAT_FILE)
                (void)::lseek(fd, 0, SEEK_END);
            if (emptied && ::ftruncate(fd, 0) != 0) {
                ::close(fd);
                return fail(PLAT_WF_FAILED);
            }
            out.fd = fd;
            out.why = PLAT_WF_NONE;
            return step::done;
        }
        // A regular file replaced: one that may not be written may not be
        // replaced either; it keeps its permissions only when it is the
        // user's own, and is erased and made anew (never written through).
        const int probe = open_in(t, O_WRONLY | O_NONBLOCK);
        if (probe < 0)
            return errno == ELOOP || errno == ENOENT ? step::again : fail(PLAT_WF_READONLY);
        const bool same = same_entry(probe, st);
        ::close(probe);
        if (!same)
            return step::again;
        const int keep = st.st_uid == ::getuid() ? int(st.st_mode & 0777) : -1;
        if (::unlinkat(t.dirfd, t.leaf.c_str(), 0) != 0) {
            if (errno == ENOENT)
                return step::again;
            if (erase_retry_ms == 0)
                return fail(PLAT_WF_NOTERASED);
            plat_sleep_ms(erase_retry_ms);
            if (::unlinkat(t.dirfd, t.leaf.c_str(), 0) != 0 && errno != ENOENT)
                return fail(PLAT_WF_NOTERASED);
        }
        return create(t, keep);
    }
};

}  // namespace

int plat_openwrite(const char* path, int how, plat_writeopen& out, bool (*held)(const plat_fileid&),
                   unsigned erase_retry_ms)
{
    out = plat_writeopen{};
    if (path == nullptr || *path == '\0') {
        out.why = PLAT_WF_FAILED;
        errno = ENOENT;
        return -1;
    }
    // Each round starts from the name as given; a name that keeps changing
    // under the rule (another user swapping links in and out) is refused.
    attempt a{how, held, erase_retry_ms, out};
    for (int round = 0; round < 16; ++round) {
        const std::string name = path;
        if (a.run(name) == step::done)
            return out.why == PLAT_WF_NONE ? out.fd : -1;
        if (break_rc) {
            out.why = PLAT_WF_BROKEN;
            return -1;
        }
    }
    out.why = PLAT_WF_FAILED;
    errno = EAGAIN;
    return -1;
}

int plat_openread(const char* path, bool nonblock)
{
    return plat_open(path, PLAT_RDONLY | (nonblock ? PLAT_NONBLOCK : 0));
}

int plat_makedir(const char* path)
{
    // A folder is made where the name leads without another user's link on
    // the way; mkdir itself never follows a link in the last part.
    std::string target, refused;
    if (path == nullptr || *path == '\0' || !plat_resolvelinks(path, target, &refused)) {
        errno = refused.empty() ? ENOENT : EPERM;
        return -1;
    }
    return plat_mkdir(path);
}
