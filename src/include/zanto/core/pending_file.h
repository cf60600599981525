// The owner of a file written whole or not at all (src/core/pending_file.cpp).
#pragma once
#include <string>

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
    ~fio_pendingfile() { discard(); }

    // Makes the temporary for the file at dest (a path whose links are
    // resolved already) in dest's folder, new and open for reading and
    // writing, after erasing what ended processes left there; false when it
    // cannot be made.  A file already open is discarded first.
    bool create(const std::string& dest);
    int fd() const { return fd_; }
    bool isopen() const { return fd_ >= 0; }
    // Closes the temporary (having waited for the disk when sync is set) and
    // renames it over the target.  False when any step failed, a write error
    // the system reports only at the close included; the temporary is then
    // erased and the target untouched.
    bool commit(bool sync);
    // Closes and erases the temporary; nothing when none is open.
    void discard() noexcept;

private:
    int fd_ = -1;
    int cleanup_ = -1;  // the emergency exit's slot (plat_cleanup_add)
    std::string temp_, dest_;
};
