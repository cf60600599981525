// The using dataset of append and merge: read record by record, never held
// in memory as a whole, its variables mapped onto the dataset in memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zanto/datafiles/dtafile.h"
#include "dta_private.h"

struct mrg_using {
    int mnvar = 0;  // variables in memory when the command began
    int fd = -1;
    dta_src in;
    dta_header h;
    dta_detail::layout L;
    bool swap = false;
    std::vector<int> types;  // using type codes (old codes for old releases)
    std::vector<std::string> names;
    std::vector<int> sortlist;        // using variable numbers, 1-based
    std::vector<std::uint32_t> offs;  // byte offset of each using variable
    std::vector<int> map;             // master variable of each using variable, 0 unused
    std::vector<int> keymap;          // using variable of each key
    std::vector<int> keys;            // master key variables
    std::size_t width = 0;
    std::size_t chunk = 0;  // records per read
    std::vector<unsigned char> buf;
    std::size_t inbuf = 0, pos = 0;
    std::int64_t consumed = 0;  // records handed out
    bool update = false, keepusing = true, notes = true;
    // What the command changed in the master and takes back on failure:
    // the value-label names and variable labels `update` filled in, and the
    // master cells `update` replaced (the old value, or the old text).
    struct label_undo {
        int var;
        std::string lblname, varlabel;
    };
    std::vector<label_undo> label_undos;
    struct cell_undo {
        int var, obs;
        double value;
        std::string text;
    };
    std::vector<cell_undo> cell_undos;
    ~mrg_using();
};

// Opens the using file named in the shared file-name buffer, maps the
// variables (keep: the words of keep(), may be empty), reads the descriptors
// and stages the characteristics.  0 or a return code.
int mrg_openusing(mrg_using& u, const std::string& keep);
// The next using record, or null after the last (or when the file is short:
// *rc then holds 688).
const unsigned char* mrg_nextrec(mrg_using& u, int* rc);
// Swaps the numeric cells of the k using records at recs when the file's
// byte order is not the host's (as mrg_nextrec hands them out).
void mrg_swaprecs(const mrg_using& u, unsigned char* recs, std::size_t k);
// Where the using records begin in the file when they can be read at their
// positions (a regular file, before the first record is handed out); -1
// otherwise (a pipe or device: mrg_nextrec, in order).
std::int64_t mrg_recordsat(const mrg_using& u);
// After the records were read at their positions from `at`: every record
// counts as handed out and the file stands at the value labels after them.
// False when the file cannot move there.
bool mrg_skiprecs(mrg_using& u, std::int64_t at);
// Reads the using records in chunks of about `bytes` bytes (at least the
// usual ones); before the first record only.
void mrg_bigchunks(mrg_using& u, std::size_t bytes);
// The rest of the current chunk of using records (the next chunk read when
// it is used up): *k records, u.width bytes apart, from the one returned;
// null after the last (or when the file is short: *rc then holds 688).
const unsigned char* mrg_nextrecs(mrg_using& u, int* rc, std::size_t* k);
double mrg_value(const mrg_using& u, int uv, const unsigned char* rec);
int mrg_storecell(mrg_using& u, int uv, int mv, int obs, const unsigned char* rec);
int mrg_addusingobs(int obs, mrg_using& u, const unsigned char* rec);
void obs_copy(int from, int to);
// Adds one observation at the end: 0 or a code (printed).
int mrg_addobs();
// Stores a using value into an existing master cell, remembering the old
// value so that a failed command can put it back.
int mrg_replacecell(mrg_using& u, int uv, int mv, int obs, const unsigned char* rec);
// Undoes the command: master cells, labels, observations and variables back,
// staged characteristics dropped.  Promotions of master variables stay.
void mrg_undo(mrg_using& u, int nobs);
// Reads the using value labels after the last record.
int mrg_readlabels(mrg_using& u);
