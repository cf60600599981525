// The system's own files (temporary folders, instance markers, lock,
// title and claim files, the settings store and its key) are made only
// through these routines, inside a folder held open (plat_holddir,
// zanto/platform/platform.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "zanto/platform/platform.h"

// Names are single names inside a held folder; a new file is made exclusively (a link,
// FIFO or device under the name is never opened), owner-only, and nothing is
// put in place of another user's entry.
//
// Holds path when it is a folder of this user's alone (not a link; owner
// only), made owner-only first when create is set and it is missing.
plat_heldir* plat_holdprivate(const char* path, bool create);
// Holds path (links in it followed) when no other user can write to it: it
// belongs to this user (or to the system's administrator) and neither its
// group nor others may write.  nullptr otherwise.
plat_heldir* plat_holdowned(const char* path);
// Makes a new folder of this user's alone inside h under prefix and six
// random letters (a name no one can name in advance), opens it without
// following a link and checks it on the descriptor; name gets its name.
plat_heldir* plat_heldclaim(plat_heldir* h, const char* prefix, std::string& name);
// What stands under the name, a link not followed (PLAT_OTHER for a link, a
// FIFO, a device); nothing is opened.
plat_kind plat_heldkind(plat_heldir* h, const char* name);
// Identity, size and time of change of an entry, to tell whether it is
// still the one that was read.
struct plat_heldstamp {
    bool exists = false;
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0, mtime_ns = 0;
    bool operator==(const plat_heldstamp& o) const;
};
// Reads the whole entry when it is a regular file of at most max bytes; a
// FIFO or device is never waited for nor read, a link is followed only with
// follow set.  stamp (when given) gets what was opened, even when refused.
bool plat_heldread(plat_heldir* h, const char* name, std::size_t max, std::string& out, bool follow,
                   plat_heldstamp* stamp = nullptr);
// A new owner-only file under the name, made exclusively: its descriptor,
// or -1 when anything stands under the name.
int plat_heldcreate(plat_heldir* h, const char* name);
// Replaces the entry with data: written to a temporary of this process's
// (without a name while it is written, where the system allows), synced and
// renamed into place.  Temporaries that ended copies left are removed
// first.  A link of this user's to a file of this user's stays, and the file
// it leads to is replaced instead.  With expect, the entry must still be the
// one read (else PLAT_PUT_CHANGED and nothing is written).
enum plat_putresult { PLAT_PUT_OK, PLAT_PUT_CHANGED, PLAT_PUT_FAILED };
plat_putresult plat_heldreplace(plat_heldir* h, const char* name, std::string_view data,
                                const plat_heldstamp* expect = nullptr);
// An exclusive lock on the file name in the folder, as plat_lock, and its
// release that removes the file.
int plat_heldlock(plat_heldir* h, const char* name, unsigned wait_ms = 3000);
void plat_heldunlockremove(plat_heldir* h, int fd, const char* name);
// An exclusive lock on the held folder itself, waited for at most wait_ms.
bool plat_heldlockself(plat_heldir* h, unsigned wait_ms);
void plat_heldunlockself(plat_heldir* h);
