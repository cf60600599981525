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

namespace {

// The folder part of a path, with its final "/" ("" for a bare name).
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool fio_pendingfile::create(const std::string& dest)
{
    discard();
    return open(dest, nullptr, plat_filemode(dest.c_str()));
}

bool fio_pendingfile::create(const std::string& dest, const std::string& tempname)
{
    discard();
    return open(dest, &tempname, -1);
}

bool fio_pendingfile::open(const std::string& dest, const std::string* tempname, int mode)
{
    // The target's folder is held from here on: the temporary is made, put
    // in place and erased inside the very folder reached now.
    std::string destname, tempname_in;
    plat_held destdir = plat_holdparent(dest.c_str(), destname), tempdir;
    if (!destdir)
        return false;
    if (tempname != nullptr) {
        tempdir = plat_holdparent(tempname->c_str(), tempname_in);
        if (!tempdir)
            return false;
    } else {
        tmp_cleanbeside(destdir.get());
    }
    plat_heldir* in = tempdir ? tempdir.get() : destdir.get();
    const std::string folder = folder_of(tempname != nullptr ? *tempname : dest);
    // A name no one can know in advance, another while one is taken by
    // anything (a file, a link, a FIFO someone put there).  Everything that
    // allocates comes before the file is made: once the descriptor exists,
    // only calls that cannot throw stand between it and its owner.
    for (int tries = 0; tries < (tempname != nullptr ? 1 : 100); ++tries) {
        std::string name = tempname != nullptr ? tempname_in : tmp_besidename();
        if (name.empty())
            return false;
        const std::string temp = folder + name;
        const int slot = plat_cleanup_add(temp.c_str());
        // The replacement of a file keeps its permissions: made owner-only
        // and given them once open, so that the copy of a private file is
        // never readable by others meanwhile.
        const int fd = plat_heldcreate(in, name.c_str(), mode >= 0);
        if (fd < 0) {
            plat_cleanup_remove(slot);
            if (tempname == nullptr && plat_heldkind(in, name.c_str()) != PLAT_NONE)
                continue;
            return false;
        }
        if (mode >= 0)
            plat_setmode(fd, mode);
        fd_ = fd;
        cleanup_ = slot;
        tempname_.swap(name);
        destname_.swap(destname);
        if (tempdir) {
            tempdir_ = std::move(tempdir);
            destdir_ = std::move(destdir);
        } else {
            tempdir_ = std::move(destdir);
        }
        return true;
    }
    return false;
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
    plat_heldir* to = destdir_ ? destdir_.get() : tempdir_.get();
    if (plat_heldrename(tempdir_.get(), tempname_.c_str(), to, destname_.c_str()) != 0) {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    closed_ = false;
    plat_cleanup_remove(cleanup_);
    cleanup_ = -1;
    tempname_.clear();
    tempdir_.reset();
    destdir_.reset();
    return true;
}

void fio_pendingfile::discard() noexcept
{
    if (fd_ >= 0)
        plat_close(fd_);
    fd_ = -1;
    closed_ = false;
    // Erased by its name inside the folder held: nothing is converted or
    // allocated here, whatever the folder's name.
    if (!tempname_.empty())
        plat_heldunlink(tempdir_.get(), tempname_.c_str());
    tempname_.clear();
    tempdir_.reset();
    destdir_.reset();
    plat_cleanup_remove(cleanup_);
    cleanup_ = -1;
}

void fio_pendingfile::take(fio_pendingfile& other) noexcept
{
    fd_ = std::exchange(other.fd_, -1);
    closed_ = std::exchange(other.closed_, false);
    cleanup_ = std::exchange(other.cleanup_, -1);
    tempdir_ = std::move(other.tempdir_);
    destdir_ = std::move(other.destdir_);
    tempname_.swap(other.tempname_);
    destname_.swap(other.destname_);
    other.tempname_.clear();
    other.destname_.clear();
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
