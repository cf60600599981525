// The system's own files (the private temporary folder and the temporaries
// in it, instance markers, lock, title and claim files, the settings store
// and its key) are made, opened, renamed and removed only through these
// routines, inside a folder held open by its descriptor: every name is taken
// inside the very folder that was opened and checked, so that a link swapped
// into its path afterwards leads nowhere else.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zanto/platform/platform.h"

// A folder held open.  plat_held owns it: the folder is let go when the
// handle ends.
struct plat_heldir;
struct plat_heldir_release {
    void operator()(plat_heldir* h) const;
};
using plat_held = std::unique_ptr<plat_heldir, plat_heldir_release>;

// ---- Holding a folder -----------------------------------------------------
// Names are single names inside a held folder; a new file is made
// exclusively (a link, FIFO or device under the name is never opened),
// owner-only, and nothing is put in place of another user's entry.
//
// How much of the folder is checked on its descriptor once it is open:
enum plat_holdcheck {
    PLAT_HOLD_ANY,    // nothing (links in the path followed; "" the current folder)
    PLAT_HOLD_OWNED,  // no other user can write in it: this user's (or the administrator's), closed to group and others
    PLAT_HOLD_PARENT,   // no other user can rename what this user puts in it: as OWNED, or with the sticky bit set
    PLAT_HOLD_PRIVATE,  // this user's alone (owner only) and not a link; made owner-only when missing
};
//
// The folder is reached a part of the path at a time, each folder opened
// inside the one before: a link on the way (the last part too) is followed
// only when it is this user's, or lies in a folder without the sticky bit or
// closed to group and others, or belongs to that folder's owner; a link
// another user planted in a shared sticky folder is never followed, for any
// user (the rule of the kernel's protected links, for every part of a path).
// plat_chdir reaches the folder it changes to the same way.
plat_held plat_holddir(const char* path, plat_holdcheck check = PLAT_HOLD_ANY);
// A second handle on the folder h holds (nullptr when h is none).
plat_held plat_helddup(plat_heldir* h);
// Makes a new folder of this user's alone inside h under prefix and six
// random letters (a name no one can name in advance), opens it without
// following a link and checks it on the descriptor; name gets its name.
plat_held plat_heldclaim(plat_heldir* h, const char* prefix, std::string& name);
// Holds the folder a path's last part lies in, reached as plat_holddir
// reaches a folder; name gets that last part as the file system names it,
// for the calls below (which take every name as the file system has it).
// nullptr when the path ends in a folder itself ("/", "..").
plat_held plat_holdparent(const char* path, std::string& name);
// Holds the folder under the name inside h when it is this user's alone:
// opened without following a link and checked on its descriptor; never made.
plat_held plat_heldsub(plat_heldir* h, const char* name);

// ---- Looking and reading --------------------------------------------------
// The names in the held folder, "." and ".." left out.
std::vector<std::string> plat_heldnames(plat_heldir* h);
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
// What a read found.
enum plat_readresult {
    PLAT_READ_OK,
    PLAT_READ_MISSING,  // nothing under the name
    PLAT_READ_REFUSED,  // owned: a file others could have written (see below)
    PLAT_READ_FAILED,   // not a regular file, larger than max, a read error, a link not followed
};
// Reads the whole entry when it is a regular file of at most max bytes; a
// FIFO or device is never waited for nor read.  Without owned a link is
// never followed.  With owned the file must be one no other user could have
// written: this user's, closed to group and others for writing, and a link
// is followed only when it is this user's and the folder it leads into
// passes the check of PLAT_HOLD_OWNED (so, links after links).  stamp (when
// given) gets what was opened.
plat_readresult plat_heldread(plat_heldir* h, const char* name, std::size_t max, std::string& out, bool owned,
                              plat_heldstamp* stamp = nullptr);

// ---- Making, replacing and removing ---------------------------------------
// A new file under the name, made exclusively, open for reading and
// writing, owner-only (or with the user's default permissions): its
// descriptor, or -1 when anything stands under the name.
int plat_heldcreate(plat_heldir* h, const char* name, bool owner_only = true);
// Renames the entry from in from_dir to the name to in to_dir (what stands
// there replaced): 0 or -1.
int plat_heldrename(plat_heldir* from_dir, const char* from, plat_heldir* to_dir, const char* to);
// Replaces the entry with data: written to a temporary of this process's
// under a name no one can know in advance (without a name while it is
// written, where the system allows), synced and renamed into place, a new
// file of this user's alone.  Temporaries that ended copies of this user's
// left are removed first.  Nothing is put in place of another user's entry
// (PLAT_PUT_TAKEN).  With PLAT_PUT_FOLLOW a link of this user's to a file of
// this user's stays, and the file it leads to is replaced instead, in its
// own folder, which must pass the check of PLAT_HOLD_OWNED; with
// PLAT_PUT_FILE only a regular file of this user's is replaced, anything
// else under the name (a link, a FIFO, a folder), or an entry that appears
// there meanwhile, is PLAT_PUT_TAKEN.  With expect, the entry must still be
// the one read (else PLAT_PUT_CHANGED and nothing is written).
enum plat_putwhat { PLAT_PUT_FOLLOW, PLAT_PUT_FILE };
enum plat_putresult { PLAT_PUT_OK, PLAT_PUT_CHANGED, PLAT_PUT_FAILED, PLAT_PUT_TAKEN };
plat_putresult plat_heldreplace(plat_heldir* h, const char* name, std::string_view data,
                                const plat_heldstamp* expect = nullptr, plat_putwhat what = PLAT_PUT_FOLLOW);
// Removes the entry when it is a regular file of this user's (never a link,
// never what a link leads to).  0 or -1.
int plat_heldunlink(plat_heldir* h, const char* name);
// Removes the entry when it is a folder of this user's alone: opened without
// following a link, the folder opened must be owned by this user and closed
// to others.  What is in it (all but folders) goes first, each name taken
// inside the folder opened, then the folder.  0 or -1.
int plat_heldrmprivate(plat_heldir* h, const char* name);

// ---- Locks ------------------------------------------------------------------
// An exclusive lock on the file name in the folder (made owner-only when
// missing, and made so when others may open it; a link, anything but a
// regular file and another user's file under the name are refused at once),
// waited for at most wait_ms.
int plat_heldlock(plat_heldir* h, const char* name, unsigned wait_ms = 3000);
// Releases such a lock and removes its file, so that none stays in the folder.
void plat_heldunlockremove(plat_heldir* h, int fd, const char* name);
// Releases such a lock and leaves its file: a lock taken again and again
// (the settings store's) keeps one file, so that a copy waiting for it
// waits on the file the next holder takes, not on one removed meanwhile.
void plat_heldunlock(int fd);

// ---- The private temporary folder -----------------------------------------
// Once set, every call of the platform that takes a path (opening, looking
// at, reading the links of, listing, renaming, removing, changing the mode
// of) is done inside the held folder by its descriptor for the folder
// itself and for a path "<prefix><name>" (a single name), whatever happens
// to the path meanwhile.  The folder is
// kept until plat_heldprivate_end (which gives it back for removal).
void plat_heldprivate_set(const std::string& prefix, plat_held folder);
plat_heldir* plat_heldprivate();
plat_held plat_heldprivate_end();
// The shared folder the private one lies in (the instance markers' folder),
// held from then on until the process ends or another is set (nullptr lets
// it go): plat_heldshared gives it while path is the one it was set with
// (else nullptr), so that the exit steps remove the marker, the title file
// and the private folder in the very folder they were made in.
void plat_heldshared_set(const std::string& path, plat_held folder);
plat_heldir* plat_heldshared(const std::string& path);
// Where the platform's own routines take a path: the private folder's
// descriptor and the single name in it for a path inside it ("." for the
// folder itself, with or without its final "/"), else the current folder's
// mark (AT_FDCWD) and the path itself.
struct plat_atpath {
    int dirfd;
    const char* name;
};
plat_atpath plat_heldat(const char* path);
