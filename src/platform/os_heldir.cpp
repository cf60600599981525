// A folder held open by its descriptor, and removal inside it.  Every name
// is taken relative to the descriptor (fstatat, openat, unlinkat), so that
// what is removed lies in the folder that was opened and checked, whatever
// someone who may write to the folder above puts in its place meanwhile
// (a link to a folder of somebody else's).
#include "zanto/platform/platform.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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
