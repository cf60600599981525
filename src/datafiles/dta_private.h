// Shared helpers of the dataset-file readers and writer.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zanto/data/dataset.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/output/print.h"

namespace dta_detail {

// Bytes of data records per read or write.
inline constexpr std::size_t dta_ioblock = std::size_t(1) << 20;

// What the writer did, for the tests: pieces of records written at their
// place in the file (by worker threads), pieces handed to the write-back
// thread (every piece of a durable save; the writers themselves never wait
// on a busy disk), and the waits for the disk (one per durable save, after
// the last piece).
struct dta_writecounts {
    long pieces = 0;
    long writebacks = 0;
    long syncs = 0;
};
extern dta_writecounts dta_writestats;
// The positional write the writer's workers use (null: plat_pwrite); tests
// set one that fails.
extern long (*dta_pwrite)(int fd, const void* buf, std::size_t n, std::int64_t offset);
// The start of the disk on a written piece (null: plat_startwriteback);
// tests set one that counts the starts and makes some of them slow.
extern void (*dta_startwriteback)(int fd, std::int64_t offset, std::int64_t n);

// Bytes of file records a worker reads with one positional read: small
// enough to stay in the processor's cache while they are moved to their
// slots.
inline constexpr std::size_t dta_readchunk = std::size_t(128) << 10;
// A worker's buffer of at least n bytes for records on their way from the
// file to their slots (the calling thread's own).
unsigned char* dta_bouncebuffer(std::size_t n);

// The positional read the readers' workers use when the source names none
// (null: plat_pread); tests set one that fails.
extern long (*dta_pread)(int fd, void* buf, std::size_t n, std::int64_t offset);

// Where a record lies, as the store lays its records out: taken from the
// store's own cell address (of the first variable, less its offset), so that
// the readers follow the store however wide its slots are.  The observation's
// record, and the records of observations first..first+k-1 when they lie in
// their made order one stride apart (no sort has moved them): the first
// one's address with the bytes from one to the next in *stride (0 for a
// single record), null when they do not.
inline unsigned char* dta_recordat(int obs) { return ds_celladdr(1, obs) - ds_vartab.mapi[0]; }
inline unsigned char* dta_recordslots(int first, int k, std::size_t* stride)
{
    if (k <= 0 || !ds_records_in_order(first, k))
        return nullptr;
    unsigned char* const p = dta_recordat(first);
    *stride = k > 1 ? std::size_t(dta_recordat(first + 1) - p) : 0;
    return p;
}

// The memory of the records of observations first..first+k-1 when they lie
// one after another in the data area with nothing between them (records as
// wide as the file's); null otherwise.
inline unsigned char* dta_recordrun(int first, int k, std::size_t width)
{
    std::size_t stride = 0;
    unsigned char* const p = dta_recordslots(first, k, &stride);
    return p != nullptr && (k == 1 || stride == width) ? p : nullptr;
}

// The cells of a record whose bytes are swapped on the way in: offset and
// width of each multi-byte number.
using swap_list = std::vector<std::pair<std::uint32_t, int>>;

// Reads nobs records of `width` bytes from the source's position into the
// slots of observations 1..nobs (the dataset's variables and observation
// room already made), swapping `cells` on the way.  A regular file is read
// on worker threads and its position left after the records.  False when a
// read fails or the source ends early.
bool read_records(dta_src& in, int nobs, std::size_t width, const swap_list& cells);

// Field widths and section layouts of one release.
struct layout {
    int name = 33, fmt = 12, lblname = 33, varlab = 81;
    bool chars = true;        // characteristic records present
    int charhead = 5;         // type byte + length field
    int charname = 33;        // owner and name fields
    bool oldlabels = false;   // value labels in the old layout
    int lblnamefield = 36;    // name field of a table-layout value label
    bool letters = false;     // type list in letters
    bool oldmissing = false;  // numbers in the old missing-value coding
};

bool host_bigendian();
bool needswap(const dta_header& h);
int typecode_fromletter(int b);
int typecode_toletter(int c);
layout layout_of(int release);
void put16(unsigned char* p, std::int16_t v, bool swap);
void put32(unsigned char* p, std::int32_t v, bool swap);
std::int16_t get16(const unsigned char* p, bool swap);
std::int32_t get32(const unsigned char* p, bool swap);
// Copies a NUL-terminated field of `width` bytes into dst (dstsize bytes).
void copytext(char* dst, std::size_t dstsize, const unsigned char* src, std::size_t width);
// "file X is corrupt", 688.
int corrupt();
// One byte of a file's type list as the storage code held in memory (letters
// turned into codes, numeric types of old releases into the old codes): 0
// with *code set, 459 after its message for a string wider than 80, or 688
// for a byte that is no type.
int decode_type(const layout& L, unsigned char raw, int* code);
// Reads the value-label tables to the end of the file (old or table layout);
// with attachedonly only those some variable carries.
int read_labels(dta_src& in, const dta_header& h, bool attachedonly);

// A handle or post name: a letter or "_" first, then letters, digits and "_",
// at most 32 characters.
inline bool valid_name(const std::string& n)
{
    if (n.empty() || n.size() > 32)
        return false;
    if (!(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_'))
        return false;
    return std::all_of(n.begin(), n.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

}  // namespace dta_detail
