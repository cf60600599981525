// SAS version 5 transport files (.xpt): the 80-byte record stream, the header
// and namestr records, the numbers in IBM System/360 hexadecimal floating
// point with the format's missing-value codes, and the classification of SAS
// format names.  `fdasave` (cmd_fdasave.cpp) writes through the writer here;
// `fdause` and `fdadescribe` (cmd_fdause.cpp) read through the reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Header texts ------------------------------------------------------------
extern const char xpt_libheader[];  // 78 characters each
extern const char xpt_memheader[];
extern const char xpt_dscheader[];
extern const char xpt_obsheader[];
extern const char xpt_nsheader[];  // the first 54 characters of the namestr header

// ---- Numbers -----------------------------------------------------------------
// Representation codes of xpt_convert.
enum : int { XPT_NATIVE = 0, XPT_IBM = 1, XPT_IEEE_BE = 2, XPT_IEEE_LE = 3 };

// Values strictly between -2^-260 and 2^-260 are written as zero; values of
// 2^249 or more in magnitude do not fit the IBM exponent.
inline constexpr double XPT_TINY = 0x1p-260;
inline constexpr double XPT_HUGE = 0x1p249;

void xpt_ieee_to_ibm(const unsigned char* ieee_be, unsigned char* ibm);
void xpt_ibm_to_ieee(const unsigned char* ibm, unsigned char* ieee_be);
// 0, -1 for an unknown source code, -2 for an unknown destination code.
int xpt_convert(const unsigned char* src, int srccode, unsigned char* dst, int dstcode);
// The 8 bytes a value is written as (missing codes, tiny values as zero).
void xpt_encode_double(double v, unsigned char* out);
// Decodes 8 zero-padded bytes: missing codes, then IBM values.  0, or 610
// after its message.
int xpt_get_double(const unsigned char* bytes, double* out);

// ---- SAS format names ----------------------------------------------------------
// Kind of a lower-case format name: 1 numeric, 2 date, 3 time, 4 date-time;
// deflt for an empty or unknown name (0 at once for deflt 0).  An unknown name
// that is a valid name is copied into vlname (9 bytes) when given.
int xpt_sasfmt_kind(int deflt, const char* name, char* vlname);

// ---- Writer --------------------------------------------------------------------
// Output goes to a file through the buffer, or (for tests) straight into a
// byte vector.
struct xpt_writer {
    int fd = -1;
    std::vector<unsigned char>* sink = nullptr;
    bool error = false;       // sticky: set by the first failed write
    std::uint64_t count = 0;  // bytes the format called for so far
    std::size_t inbuf = 0;
    char stamp[17] = {};
    unsigned char buf[8192] = {};
};

// The 16-character stamp DDMMMYY:HH:MM:SS of the current local time.
void xpt_stamp(char* out);
bool xpt_write(xpt_writer& w, const void* bytes, std::size_t n);
void xpt_write_text(xpt_writer& w, const char* text, std::size_t width);
void xpt_write_fill(xpt_writer& w, unsigned char byte, std::size_t n);
void xpt_write_short(xpt_writer& w, int v);
void xpt_pad_record(xpt_writer& w);
void xpt_write_libheader(xpt_writer& w);
void xpt_write_memheader(xpt_writer& w, const char* dsname);
void xpt_write_namestr_header(xpt_writer& w, int nvar);
// kind 0 string, 1 numeric, 2 date.
void xpt_write_namestr(xpt_writer& w, int number, const char* name, int kind, int width, int position,
                       const char* label, const char* vlname);
inline void xpt_put_double(xpt_writer& w, double v)
{
    unsigned char b[8];
    xpt_encode_double(v, b);
    xpt_write(w, b, 8);
}
// Pads the last record and flushes; true when anything failed.  The file's
// descriptor (fd, set by the caller) stays with its owner, who closes it.
bool xpt_end_writer(xpt_writer& w);

// ---- Reader --------------------------------------------------------------------
// Records come from a file descriptor (read in large pieces) or from a byte
// buffer (tests and the fuzz test).
struct xpt_reader {
    // input
    int fd = -1;
    bool inmemory = false;  // read from mem, not fd
    const unsigned char* mem = nullptr;
    std::size_t memlen = 0, mempos = 0;
    std::vector<unsigned char> inbuf;
    std::size_t inpos = 0, inlen = 0;
    bool ineof = false;
    std::string filename;  // for messages
    // the current record
    unsigned char cur[80] = {};
    int pos = 80;  // next unread byte; 80 = used up
    int status = 0;
    // the look-ahead record
    unsigned char ahead[80] = {};
    bool ahead_read = false;  // false: not read yet
    int ahead_status = 0;
};

struct xpt_varinfo {
    int kind = 0;  // 0 string, 1 numeric, 2 date, 3 time, 4 date-time
    std::int16_t length = 0;
    char name[9] = {};
    char label[41] = {};
    char vlname[9] = {};
    char format[9] = {};  // the format name as read (lower case)
};

struct xpt_member {
    int nvar = 0;
    char name[9] = {};
    char stamp[17] = {};
    bool has140 = false;
};

// 0; -1 no more data (or a negative status met part-way, returned as is);
// 459 after its message for a read error or short record at the start.
int xpt_read(xpt_reader& r, bool stop, unsigned char* dst, std::size_t n);
int xpt_read_libheader(xpt_reader& r);
int xpt_next_member(xpt_reader& r, xpt_member& m);
int xpt_find_member(const char* name, xpt_member& m, xpt_reader& r);
int xpt_read_namestr_header(xpt_reader& r, xpt_member& m);
int xpt_read_namestrs(xpt_reader& r, const xpt_member& m, std::vector<xpt_varinfo>& vars, bool vlcheck);
int xpt_read_obsheader(xpt_reader& r);
// ".xpt file appears to be corrupted at point" n, 610.
int xpt_corrupt(int point);

// ---- Loading and describing (cmd_fdause.cpp) ------------------------------------
// Reads the member (the first, or the one named) from the reader into the
// empty dataset: variables, observations, and the value-label names taken
// from the formats.  On failure the caller empties the dataset.
int xpt_load(xpt_reader& r, const char* member, bool vallabels);
// Reads "formats.xpf" beside the data file into value labels.
int xpt_read_formats(const std::string& datafile);
// The listing of fdadescribe: the member named, or every member.
int xpt_describe(xpt_reader& r, const char* member);
