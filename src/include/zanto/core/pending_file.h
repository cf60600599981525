// The owners of files being written (src/core/pending_file.cpp): one written
// whole or not at all, and one written in place.
#pragma once
#include <string>

#include "zanto/platform/held_files.h"

// A file written whole or not at all: its bytes go to a new temporary file
// beside the target, renamed over the target only once complete.  The owner
// closes the descriptor and erases the temporary on every way out that does
// not reach commit(): an error return, a Break, an exception (an allocation
// that fails half way); while it is open an emergency exit erases it too.
class fio_pendingfile {
public:
    fio_pendingfile() = default;
    fio_pendingfile(const fio_pendingfile&) = delete;
    fio_pendingfile& operator=(const fio_pendingfile&) = delete;
    // A moved owner hands its file over; an owner assigned to discards its own first.
    fio_pendingfile(fio_pendingfile&& other) noexcept { take(other); }
    fio_pendingfile& operator=(fio_pendingfile&& other) noexcept
    {
        if (this != &other) {
            discard();
            take(other);
        }
        return *this;
    }
    ~fio_pendingfile() { discard(); }

    // Makes the temporary for the file at dest (a path whose links are
    // resolved already) in dest's folder, held open from then on, under a
    // name no one can know in advance (another while one is taken), new and
    // open for reading and writing, after erasing what ended processes of
    // this user's left there; false when it cannot be made.  When a file
    // stands at dest, the temporary gets its permissions (owner-only until
    // then).  A file already open is discarded first.
    bool create(const std::string& dest);
    // The same with a temporary of a given name (a side file whose name is
    // fixed), which must not exist.
    bool create(const std::string& dest, const std::string& tempname);
    int fd() const { return fd_; }
    bool isopen() const { return fd_ >= 0; }
    // Closes the temporary (having waited for the disk when sync is set) and
    // renames it over the target.  False when any step failed, a write error
    // the system reports only at the close included; the temporary is then
    // erased and the target untouched.
    bool commit(bool sync) { return close(sync) && place(); }
    // The two steps of commit, for files that are replaced together: close
    // every one first (any failing leaves every target untouched), then
    // place each.  close keeps the closed temporary in the owner's hands
    // (erased by discard or the destructor); false when the sync or the
    // close failed, the temporary then erased.  place renames a closed
    // temporary over the target; false when the rename failed (the
    // temporary then erased) or nothing was closed.
    bool close(bool sync);
    bool place();
    // Closes and erases the temporary; nothing when none is open.
    void discard() noexcept;

private:
    bool open(const std::string& dest, const std::string* tempname, int mode);
    void take(fio_pendingfile& other) noexcept;
    int fd_ = -1;
    bool closed_ = false;  // the temporary is complete and closed, not yet placed
    int cleanup_ = -1;     // the emergency exit's slot (plat_cleanup_add)
    // The folders held and the names in them (as the file system has them):
    // the temporary's, and the target's when it lies elsewhere.
    plat_held tempdir_, destdir_;
    std::string tempname_, destname_;
};

// A file written in place: opened by fio_open (which erases an old file when
// the flags allow replacing it), then closed and erased on every way out that
// does not reach keep(): an error return or an exception (an allocation that
// fails half way) leaves no descriptor and no half-written file, just as a
// failed write does.  Only a regular file is erased, never a device or FIFO
// written through.
class fio_inplacefile {
public:
    fio_inplacefile() = default;
    fio_inplacefile(const fio_inplacefile&) = delete;
    fio_inplacefile& operator=(const fio_inplacefile&) = delete;
    ~fio_inplacefile() { discard(); }

    // fio_open(path, flags): the descriptor, now owned, or fio_open's
    // negative error (nothing owned then).  A file already owned is
    // discarded first.
    int open(const char* path, int flags);
    // Creates path, or empties the file it names, for writing, with no
    // checks and no messages (a dialog has asked about replacing it
    // already): the descriptor, now owned, or -1 with the system's error
    // left for the caller to report.  A file already owned is discarded
    // first.
    int create(const char* path);
    int fd() const { return fd_; }
    // Closes the descriptor; false when the close failed (a write error the
    // system reports only at the close).  The file stays owned: erased by
    // discard or the destructor unless kept.
    bool close();
    // The file is complete: it stays (closed first when still open).
    void keep() noexcept;
    // Closes the descriptor and erases the file; nothing when none is owned.
    void discard() noexcept;

private:
    // Opens path (fio_open with flags, or plat_open creating or emptying it)
    // and owns the descriptor and the file the path resolves to.
    int own(const char* path, int flags, bool create);
    int fd_ = -1;
    std::string path_;
};
