// Sersets: frozen copies of variables of the dataset, the data series that
// graphs draw.  Each serset lives in a temporary file of its own (kind "J");
// at most one is current, with its header in memory and its records reached
// through one record window.  Graph programs build them with the `serset`
// command; the graph recorder and its devices read them back by number; graph
// files carry them as serset blocks (`file sersetwrite` / `sersetread`).
//
// Variables and observations are numbered from 0 here; the command language
// numbers both from 1.  The accessors never fail: a request out of range gives
// ".", an empty string, 0 or -1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zanto/data/dataset.h"

inline constexpr int SER_MAXSETS = 2000;   // table of contents: ids 0..1999
inline constexpr int SER_MAXVARS = 100;    // variables of one serset
inline constexpr int SER_MAXLRECL = 1600;  // widest record in bytes
inline constexpr int SER_NAMELEN = 54;     // name field (NUL-terminated)
inline constexpr int SER_FMTLEN = 12;      // display-format field
inline constexpr int SER_WINDOW = 400000;  // bytes of the record window
inline constexpr int SER_HDRSIZE = 8320;   // header bytes at the start of the file

// The header, as it lies at the start of a serset's file (machine byte order).
struct ser_set {
    std::int32_t nv;                      // variables, 0..100
    std::int32_t no;                      // observations
    std::uint8_t type[SER_MAXVARS];       // 1..244 string width, 251 byte .. 255 double
    char name[SER_MAXVARS][SER_NAMELEN];  // a name, or an operator prefix, "." and a name
    char fmt[SER_MAXVARS][SER_FMTLEN];    // display formats
    char reserved1[4];
    double min[SER_MAXVARS];  // over non-missing values, "." when none
    double max[SER_MAXVARS];
    std::uint8_t dirty;  // changed since last written
    std::uint8_t reserved2[7];
};
static_assert(sizeof(ser_set) == SER_HDRSIZE, "the serset header is 8320 bytes");

// One entry of the table of contents.
struct ser_tocentry {
    std::int32_t fileno = 0;   // temporary-file number, 0 for a free entry
    std::uint8_t written = 0;  // the file has been created
};

// The process-wide serset state: the table of contents, the current serset
// and the record window.
struct ser_state_t {
    ser_tocentry toc[SER_MAXSETS];
    std::int32_t filecounter = 0;     // last file number given (never reused)
    ser_set hdr{};                    // header of the current (or the one being built)
    int tocidx = -1;                  // id of the current serset, -1 when none
    int fobs = 0;                     // first record held in the window
    int lrecl = 0;                    // record width
    int offset[SER_MAXVARS] = {};     // field offsets within a record
    bool wdirty = false;              // the window holds changes not yet written
    int fd = -1;                      // open file of the current serset, -1 when closed
    char fname[500] = {};             // its file name
    bool inuse = false;               // a serset is current
    unsigned char* window = nullptr;  // SER_WINDOW bytes, allocated on first use
    int ioerr = 0;                    // first I/O failure since ser_takeerror (692 or 693)
};
extern ser_state_t ser_state;

// ---- Table of contents and the current serset ------------------------------------
void ser_inittoc();
int ser_curid(int* id = nullptr);  // the current id, or -1
int ser_nobs();                    // observations of the current, or -1
int ser_nvars();                   // variables of the current, or -1
bool ser_exists(int id);           // id holds a serset
// Makes serset n current: false on success, true on failure (none such, or
// its file unreadable, which drops it).
bool ser_setcurrent(int n);
// n = -1: none current; another n: makes it current.  Failure is silent.
void ser_select(int n);
// Writes the current serset back and closes its file; none is current.
// 0, or the code of a failed write (the serset is then dropped: its file no
// longer matches its header).
int ser_release();
// Stops the current serset being current without writing it back.
void ser_forget();
// ser_release, then an empty header for a serset about to be built.
int ser_reset();

// ---- Building ------------------------------------------------------------------------
// Adds a variable to the header being built; true (nothing added) when 100
// variables are there already.
bool ser_addvar(const char* name, int type, const char* format);
// Enters the header just built as a new serset, current: 0 or a return code
// after its message (102 no variables, 1001 too many sersets, 103 record too
// wide).
int ser_new();
// Appends a record and returns its address in the window (not cleared: the
// caller fills every field); nullptr when writing the window back failed.
unsigned char* ser_append();
// Stores x into field v of the record in v's storage type (missing codes
// into the type's missing band, values out of its range become "."); the
// minimum and maximum follow the stored value when it is not missing.
// Inline: creation calls it for every cell.
inline void ser_putnum(double x, unsigned char* rec, int v)
{
    ser_set& h = ser_state.hdr;
    unsigned char* p = rec + ser_state.offset[v];
    ser_state.wdirty = true;
    double value;
    switch (h.type[v]) {
    case DS_DOUBLE:
        std::memcpy(p, &x, 8);
        if (!(x < DS_MISSING))
            return;
        value = x;
        break;
    case DS_FLOAT: {
        float f;
        const bool missing = ds_dbltofloat(x, &f);
        std::memcpy(p, &f, 4);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        // A value that rounded up into the missing band reads back as ".".
        if (missing || ((bits >> 23) & 0xFF) >= 0xFE)
            return;
        value = f;
        break;
    }
    case DS_LONG: {
        const std::int32_t l = ds_dbltolong(x);
        std::memcpy(p, &l, 4);
        if (l > DS_LONG_MAX)
            return;
        value = l;
        break;
    }
    case DS_INT: {
        const std::int16_t s = ds_dbltoint(x);
        std::memcpy(p, &s, 2);
        if (s > DS_INT_MAX)
            return;
        value = s;
        break;
    }
    case DS_BYTE: {
        const std::int8_t b = ds_dbltobyte(x);
        *p = std::uint8_t(b);
        if (b > DS_BYTE_MAX)
            return;
        value = b;
        break;
    }
    default: return;
    }
    if (value < h.min[v])
        h.min[v] = value;
    if (value > h.max[v])
        h.max[v] = value;
}
// At the end of a creation: a maximum still at minus "." becomes ".".
void ser_finishminmax();
// Writes the window back when it is dirty, and the header when asked and
// dirty.  0, or 693 (no message).
int ser_flush(bool withheader);

// ---- Reading -------------------------------------------------------------------------
// Address of record i in the window (loading it), nullptr when i is out of
// range or the file could not be read (ser_state.ioerr then says so).
unsigned char* ser_record(int i);
// The window holds changes (after writing through a ser_record address).
inline void ser_touch() { ser_state.wdirty = true; }
int ser_vartype(int v);  // 0 when none is current or v is out of range
double ser_varmin(int v);
double ser_varmax(int v);
const char* ser_varname(int v);  // "" when out of range
const char* ser_varformat(int v);
double ser_getnum(int v, int i);
// Copies the string value into buf (its width plus a NUL: at least 245 bytes)
// and returns buf.
char* ser_getstr(int v, int i, char* buf);
// The first I/O failure since the last call (0 when none), cleared.
int ser_takeerror();
// Prints the message of an I/O failure of the store (603 the file could not
// be opened, 692 a read failed, 693 a write failed) naming the serset's file;
// returns the code (0 for 0).
int ser_ioerrmsg(int code);

// ---- Dropping ------------------------------------------------------------------------
// Drops serset n (its file erased, its entry freed); true when there is none.
bool ser_drop(int n);
// Drops the current serset; returns its id (-1 when none was current).
int ser_dropcur();
// Drops every serset (discard, exit).
void ser_dropall();
// Moves the current serset's table entry to the free id n (reset_id).
void ser_moveentry(int n);

// ---- Names and results -----------------------------------------------------------------
// The index of a serset variable named by text (a number from 1, or a name
// with an optional operator prefix), or minus a return code (111, 198), with
// the message when verbose.
int ser_varref(const char* text, bool verbose);
// r(N), r(k), r(id) of the current serset; only r(id) = -1 when none.
void ser_setr();

// The serset() and strserset() functions of expressions: variable i and
// observation j from 1, rounded; "." or "" when none is current.
double ser_exprnum(double i, double j);
void ser_exprstr(double i, double j, char* buf, std::size_t size);

// ---- Blocks ---------------------------------------------------------------------------
// A byte stream to write a block to or read one from (the `file` command's
// buffered handle): read returns the bytes read, or -1 on an error; write
// returns true on failure.
struct ser_stream {
    void* ctx = nullptr;
    long (*read)(void* ctx, void* buf, long n) = nullptr;
    bool (*write)(void* ctx, const void* buf, long n) = nullptr;
};
// Writes the current serset as a block: 0, -1 when none is current (nothing
// written), or 691 after its message when a write failed.
int ser_blockwrite(const ser_stream& s);
// Reads a block into a new current serset and saves r(N), r(k), r(id).
// 0 or a return code after its message (691 for a short or invalid block).
int ser_blockread(const ser_stream& s);
