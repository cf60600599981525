// Paths, temporary files and names, and directory listing.
//
// On this platform "/" is the directory separator; "\" in a name is read as a
// separator too by the path routines (join, split, base, extension), which
// always write "/".  There are no drive letters.
//
// Temporary files: temporary directory + "ZA" + kind letter + 2 base-34
// digits of the instance number + 6 base-34 digits of the number + ".tmp".
// Kinds: "_" numbered general files (number 0 is the instance marker), "W"
// download copies, "i" viewer store, "J" serset data, "D" do-file editor,
// "G" graph spill.  Temporary object names: "__" + 6 base-36 digits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "zanto/platform/held_files.h"
#include "zanto/platform/platform.h"

constexpr int PATH_BUFSIZE = 500;                   // every path buffer: 499 characters + NUL
constexpr std::int32_t TMP_FILEMAX = 1544000000;    // file counter runs 1..TMP_FILEMAX
constexpr std::int32_t TMP_NAMELIMIT = 2146483647;  // name counter runs 0..TMP_NAMELIMIT-1
constexpr int TMP_NAMETAIL = 15;                    // "ZA" + kind + 8 digits + ".tmp"
// The temporary directory is at most this long, so that every temporary file
// name fits a path buffer.
constexpr int TMP_DIRMAX = PATH_BUFSIZE - 1 - TMP_NAMETAIL;

// The process-wide record of paths and temporary files.
struct paths_state_t {
    std::string tmpdir;  // ends in "/", or empty for the current directory
    // The shared folder where the instance markers live (and tmpdir is this
    // copy's private folder inside it); empty while tmpdir is that folder.
    std::string claimdir;
    // When neither ZANTOTMP nor the per-user folder could be used: the shared
    // temporary folder (ending in "/") where this copy made a folder of its
    // own alone, and that folder's name; tmp_exit removes it.
    std::string ownparent, ownfolder;
    int instance = -1;              // claimed instance 0..998, -1 before the claim
    bool marker = false;            // this process created the instance marker
    bool init_done = false;         // tmp_init has run (names made before it run it first)
    std::int32_t filecounter = 0;   // last temporary-file number given
    std::int32_t namecounter = 0;   // next temporary-name value
    char fname[PATH_BUFSIZE] = {};  // the shared file-name buffer (a `using` file name)
};
extern paths_state_t paths_state;
inline char (&fname_buf)[PATH_BUFSIZE] = paths_state.fname;

// ---- Temporary files and names -----------------------------------------------
// Chooses the temporary directory and claims an instance: $ZANTOTMP as
// given; else a subdirectory "zanto-<uid>" of $TMPDIR (or /tmp) that only
// this user may enter; else, when either name is taken (by another user, or
// its instance markers by names others put there), a folder of this copy's
// alone made in $TMPDIR under a name no one can know in advance
// ("zanto-<uid>-<pid>-" and six random characters), where the instance is
// claimed in turn, so that names others made never stop the start-up.
// Each must be a folder where no
// other user can rename what this user puts in it (this user's own, or a
// sticky folder such as /tmp).  The instance marker goes
// there; the temporary files themselves go into a folder of this copy's
// alone made inside it under a name no one can guess ("ZA_" + the instance's
// two digits + "-" + six random characters), so that nobody sharing the
// folder can plant a link where a temporary file will be written.  False when
// no instance could be claimed anywhere.
bool tmp_init();
// The shared temporary folder (where the markers of all copies are).
const std::string& tmp_shareddir();
// That folder held open, when no other user can rename what this user puts
// in it (else empty): names of the system's own files in it are taken there.
plat_held tmp_holdshared();
inline bool init_tempdir() { return tmp_init(); }
// Claims the first free instance number in the temporary directory.  The
// marker holds this process's id; an instance whose marker names a process
// that has ended (it was killed) is free again, and the temporary files it
// left are erased first.
bool tmp_claiminstance();
bool tmp_markerexists();
void tmp_erasemarker();
// End of the process: erases the numbered temporary files this process made
// (tmp_rollback to 0), the copies of downloads never closed, the marker, and
// this copy's private folder with whatever is left in it.
void tmp_exit();
// Builds the temporary file name of kind and number into buf (size bytes,
// at least PATH_BUFSIZE).  Returns buf.
char* tmp_filename(char* buf, std::size_t size, char kind, std::uint32_t number);
// The 6 base-34 digits of value into out (7 bytes with the NUL).
void tmp_base34(std::uint32_t value, char* out);
// Advances the file counter and builds the kind "_" name of the new number,
// absolute.  Returns buf.
char* tmp_newname(char* buf, std::size_t size);
// The name the counter would give after n; the counter is unchanged.
char* tmp_nameafter(char* buf, std::size_t size, std::int32_t n);
// Erases the files numbered after n up to the current counter and sets the
// counter back to n (end of a program level).  Returns n.
std::int32_t tmp_rollback(std::int32_t n);
// The name of a temporary file beside a target that is replaced by renaming
// it over the target: "." + "ZAs" + this process's id + "_" + eight random
// letters or digits + ".tmp" (short, whatever the target's name, and no one
// can know it in advance); "" when no random letters can be had.  The
// process id lets a later process tell the leftovers of a process that was
// killed.
std::string tmp_besidename();
// Erases the temporary files in the held folder that processes of this
// user's which have ended left there (a save killed half way): only this
// user's regular files; this process's own stay.
void tmp_cleanbeside(plat_heldir* folder);
// "__" + 6 base-36 digits of the name counter into out (9 bytes); advances it.
void tmp_newvarname(char* out);
// True when name is a temporary name made since counter value n.
bool tmp_isnamesince(const char* name, std::int32_t n);

// ---- Paths (texts of at most 499 characters) -----------------------------------
// Makes name (a PATH_BUFSIZE buffer) absolute with the current directory, in
// place.  A name is never cut: when the absolute form would be longer than
// 499 characters the name stays as it is (relative) and the result is false.
bool fname_absolute(char* name);
// fname_absolute on the file-name buffer; then appends "." + ext unless the
// last component already has a ".".  0, or 198 (the invalid-file-name
// message of r(7197)) when the name with its extension would be longer than 499
// characters; the buffer is then emptied, so that nothing is written under
// another name.
int fname_defext(const char* ext);
// Joins a directory and a name into out (outsize bytes), folding leading
// "../" steps of the name into the directory.  Returns out (null when out is).
char* path_join(char* out, std::size_t outsize, const char* dir, const char* name);
// Replaces every "/" and "\" of text with c.
void path_replacesep(char* text, char c);
// Splits a path or URL into directory and name (each PATH_BUFSIZE bytes, or null).
void path_split(const char* path, char* dir, char* name);
// The part after the last separator (the whole when there is none).
const char* path_base(const char* path);
// The extension (from the last ".") when it lies within the last n - 1
// characters, after the first character and after the last separator; else
// empty.  out holds n bytes.
void path_ext(char* out, const char* name, int n);
// Cuts the name at its last "." when that follows the last separator and is
// not the first character.
void path_stripext(char* name);
bool path_isurl(const char* text);
bool path_isabs(const char* text);
bool path_istextfile(const char* name);
bool path_isadofile(const char* name);

// ---- Directory listing ----------------------------------------------------------
// Entries come in name order (byte order), names as stored (this platform's
// names are case-sensitive, so they are not lower-cased).
struct fio_dirent {
    char name[PATH_BUFSIZE] = {};
    int kind = 0;  // 1 file, 2 directory, 0 at the end
};
struct fio_dirlist {
    bool open = false;
    std::size_t next = 0;  // index of the next entry to deliver
    struct entries_t;
    entries_t* entries = nullptr;  // the sorted entries read at open
    fio_dirent entry;
    fio_dirlist() = default;
    fio_dirlist(const fio_dirlist&) = delete;
    fio_dirlist& operator=(const fio_dirlist&) = delete;
    ~fio_dirlist();
};
// 0, or 1 when the directory cannot be searched (a null or empty directory
// means "."; longer than 498 characters fails).
[[nodiscard]] int fio_opendir(fio_dirlist* h, const char* dir);
// kind 1 files, 2 directories, -1 any.  false when an entry was delivered,
// true at the end (entry name empty, kind 0).  "." and ".." are skipped.
bool fio_readdir(fio_dirlist* h, int kind, fio_dirent* entry);
void fio_closedir(fio_dirlist* h);

// `set haverdll`: keeps the path (at most 498 characters) as the Haver
// library's file when the file exists and returns 0; otherwise prints that
// the path is not valid, empties the setting and returns 601.
int haver_setdll(const char* path);
