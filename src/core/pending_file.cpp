// The owners of files being written: one written under a temporary name
// beside its target (fio_pendingfile), the one place that makes, renames and
// erases such temporaries, and one written in place (fio_inplacefile), erased
// unless kept; so that no way out of a writer leaves a file behind.
#include "zanto/core/pending_file.h"

#include <cerrno>
#include <string>
#include <utility>

#include "zanto/core/fileio.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"

bool fio_pendingfile::create(const std::string& dest)
{
    discard();
    tmp_cleanbeside(dest);
    return open(dest, tmp_besidename(dest), plat_filemode(dest.c_str()));
}

bool fio_pendingfile::create(const std::string& dest, const std::string& tempname)
{
    discard();
    return open(dest, tempname, -1);
}

bool fio_pendingfile::open(const std::string& dest, const std::string& tempname, int mode)
{
    // Everything that allocates comes before the open: once the descriptor
    // exists, only calls that cannot throw stand between it and its owner.
    std::string temp = tempname;
    std::string target = dest;
    const int slot = plat_cleanup_add(temp.c_str());
    // The replacement of a file keeps its permissions: made owner-only and
    // given them once open, so that the copy of a private file is never
    // readable by others meanwhile.
    plat_writeopen made;
    const int fd = plat_openwrite(temp.c_str(), PLAT_W_NEW | (mode >= 0 ? PLAT_W_PRIVATE : 0), made);
    if (fd < 0) {
        plat_cleanup_remove(slot);
        return false;
    }
    if (mode >= 0)
        plat_setmode(fd, mode);
    fd_ = fd;
    cleanup_ = slot;
    temp_.swap(temp);
    dest_.swap(target);
    return true;
}

bool fio_pendingfile::close(bool sync)
{
    if (fd_ < 0)
        return false;
    const bool synced = !sync || plat_fsync(fd_) == 0;
    const int fd = fd_;
    fd_ = -1;
    if (fio_close(fd) != 0 || !synced) {
        const int error = errno;  // for the caller's message (a full disk)
        discard();
        errno = error;
        return false;
    }
    closed_ = true;
    return true;
}

bool fio_pendingfile::place()
{
    if (!closed_)
        return false;
    if (plat_rename(temp_.c_str(), dest_.c_str()) != 0) {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    closed_ = false;
    plat_cleanup_remove(cleanup_);
    cleanup_ = -1;
    temp_.clear();
    return true;
}

void fio_pendingfile::discard() noexcept
{
    if (fd_ >= 0)
        plat_close(fd_);
    fd_ = -1;
    closed_ = false;
    if (!temp_.empty())
        fio_erase(temp_.c_str());
    temp_.clear();
    plat_cleanup_remove(cleanup_);
    cleanup_ = -1;
}

void fio_pendingfile::take(fio_pendingfile& other) noexcept
{
    fd_ = std::exchange(other.fd_, -1);
    closed_ = std::exchange(other.closed_, false);
    cleanup_ = std::exchange(other.cleanup_, -1);
    temp_.swap(other.temp_);
    dest_.swap(other.dest_);
    other.temp_.clear();
    other.dest_.clear();
}

int fio_inplacefile::open(const char* path, int flags) { return own(path, flags, false); }

int fio_inplacefile::create(const char* path)
{
    const int fd = own(path, 0, true);
    return fd < 0 ? -1 : fd;
}

int fio_inplacefile::own(const char* path, int flags, bool create)
{
    discard();
    // The path the write lands on is found before the open: once the
    // descriptor exists, nothing that can throw stands between it and its
    // owner, and the erase allocates nothing.  A path whose links cannot be
    // followed is not erased.  A file created goes through the write gate
    // as every writer's does, without the existence checks.
    std::string target;
    if (path == nullptr || !plat_resolvelinks(path, target))
        target.clear();
    plat_writeopen made;
    const int fd = create ? plat_openwrite(path, PLAT_W_ANY, made) : fio_open(path, flags);
    if (fd < 0)
        return fd;
    fd_ = fd;
    path_.swap(target);
    return fd;
}

bool fio_inplacefile::close()
{
    if (fd_ < 0)
        return false;
    const int fd = fd_;
    fd_ = -1;
    return fio_close(fd) == 0;
}

void fio_inplacefile::keep() noexcept
{
    if (fd_ >= 0)
        fio_close(fd_);
    fd_ = -1;
    path_.clear();
}

void fio_inplacefile::discard() noexcept
{
    if (fd_ >= 0)
        fio_close(fd_);
    fd_ = -1;
    if (!path_.empty() && plat_stat(path_.c_str()) == PLAT_FILE)
        fio_erase(path_.c_str());
    path_.clear();
}
