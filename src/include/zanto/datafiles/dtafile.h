// Dataset files (.dta): the header record, the readers and writer of every
// release, and the commands that move the dataset between memory and files.
//
// Releases 102 to 108 and 110 to 113 are read in either byte order; 113 (and
// 110 for the old format) are written, least significant byte first.  Every
// length and count taken from a file is checked before it is used: a damaged
// file is refused with 610 or 688, never read past its buffers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>
#include <string>

struct dta_header {
    std::uint8_t release = 0;    // 102..113 (103 is recorded as 104)
    std::uint8_t byteorder = 2;  // 1 most significant byte first, 2 least first
    std::uint8_t filetype = 1;   // must be 1
    std::uint8_t unused = 0;
    std::int16_t nvar = 0;
    std::int32_t nobs = 0;
    char datalabel[81] = {};
    char timestamp[18] = {};
};

inline constexpr int DTA_RELEASE = 113;     // written
inline constexpr int DTA_OLDRELEASE = 110;  // written by `save, oldformat`
inline constexpr int DTA_CHARBUF = 67854;   // one characteristic record: 5 + 33 + 33 + 67,783

// A source of file bytes: an open descriptor, or a buffer in memory (the
// form the fuzz tests use).
struct dta_src {
    int fd = -1;
    const unsigned char* mem = nullptr;
    std::size_t memlen = 0, mempos = 0;
    // The positional read that fetches the observations of a regular file
    // (plat_pread when null; tests put one in its place that fails).
    long (*pread)(int fd, void* buf, std::size_t n, std::int64_t offset) = nullptr;
    // Bytes delivered (fewer than n at the end of the file; -1 on failure).
    long read(void* dst, std::size_t n);
    bool exact(void* dst, std::size_t n) { return read(dst, n) == long(n); }
    // The bytes left from here to the end, when the source knows its size
    // (a buffer or a regular file); -1 for a device or pipe.
    std::int64_t remaining() const;
    // The read position and a move to a position (false when the source
    // cannot move: a device or pipe).
    std::int64_t tell() const;
    bool seek(std::int64_t pos);
};

// Reads and checks the header; on refusal prints the message (naming the file
// in the shared file-name buffer) and returns 609 or 610.
int dta_readheader(dta_src& in, dta_header& h);
int dta_readheader(int fd, dta_header& h);
// Writes the 109-byte header of release 110, 111 or 113 (byte order 2, file
// type 1, a fresh time stamp left in h).  True on failure.
bool dta_writeheader(int fd, dta_header& h);
// "dd Mon yyyy hh:mm" of the current local time (17 characters and a NUL).
void dta_timestamp(char out[18]);

// What the whole-file reader does besides loading.
struct dta_loadopts {
    bool clear = false;  // the dataset may be replaced even when changed
    bool labels = true;  // load the value-label tables
    // With a selection: called once the file's variables are in memory and
    // nobs holds the file's observation count; parses `if`/`in` again.
    std::function<int()> reparse;
    // Varlist form of `use`: parses the line against the file's variables
    // and leaves the selected variables in the parsed varlist.
    std::function<int()> selectvars;
};

// Reads the whole file named in the shared file-name buffer (completed by the
// caller with fname_defext("dta")).  0 or a return code.
int dta_load(bool clear, bool labels, bool selection);
int dta_loadx(const dta_loadopts& opts);
// The reader on an arbitrary source (used by dta_load and the fuzz tests).
int dta_read(dta_src& in, const dta_loadopts& opts);

// Writes the dataset to the file named in the shared file-name buffer.
// durable: the file reaches the disk (fsync) before it takes the target's
// name; a preserve copy, which lives only as long as the session, skips it.
int dta_save(bool replace, bool labels, bool orphans, bool oldformat, bool allvars, bool durable = true);

// `describe ... using`: the parser position is just after the command word.
int dta_describe();

// preserve/restore: the snapshot is taken by `preserve`; dta_restorelevel is
// called by the program-level code when a level ends (the level that
// preserved restores the data, discarding a snapshot left behind).
int dta_restorelevel(int level);
bool dta_havesnapshot();

// The one snapshot of preserve/restore.
struct pres_state_t {
    bool active = false;       // a snapshot exists
    bool datawritten = false;  // the data went to the snapshot file
    bool changed = false;      // the changed flag at preserve
    std::string file;          // the snapshot file
    std::string fn, fndate;    // S_FN and S_FNDATE at preserve
    int cleanup = -1;          // the snapshot's slot among the files of an emergency exit
};
extern pres_state_t pres_state;
int pres_save(bool data);
// reload false: `restore, not`; keep: `restore, preserve`.
int pres_restore(bool reload, bool keep);
// Called when a program level ends: restores the snapshot that level took.
int pres_levelend();

// The posting handles of postfile/post/postclose, by handle name.
struct post_handle {
    std::string file;  // completed file name
    std::vector<int> types;
    std::vector<std::string> names;
    std::vector<std::uint32_t> offs;  // offset of each variable in the record
    std::size_t width = 0;            // bytes of one record
    int bf = 1;                       // blocking factor: records held before a flush
    int pending = 0;
    std::vector<unsigned char> buf;
    int hold = 0;  // the file layer's mark that the file is held open
};
struct post_state_t {
    std::map<std::string, post_handle> handles;
};
extern post_state_t post_state;
// Appends the pending records and brings the header's count up to date.
int post_flush(post_handle& p);
// Flushes and closes every handle (at exit).
int post_closeall();
