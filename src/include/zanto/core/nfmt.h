// Number display formats: the `%fmt` texts that variables carry and commands
// write ("%9.0g", "%8.2f", "%10.3e", "%12.0gc", "%-9s", "%td", "%21x" ...).
//
// Every routine that formats a value leaves its result in the shared 512-byte
// buffer of the print API (`out_buf`, printed by `out_fmtbuf`); the variants
// that write to a caller's buffer copy the text out and leave `out_buf` as it
// was.  Format texts are at most NFMT_MAXLEN (11) characters; a longer text is
// never a valid format.  Every routine reads a format text only up to its NUL
// and writes only into buffers whose size it knows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct lbl_table;  // a value-label table (the dataset store's labels)

constexpr int NFMT_MAXLEN = 11;     // longest format text, "%" included
constexpr int NFMT_BUFLEN = 12;     // bytes of a format-text buffer (a variable's "fmt" slot)
constexpr int NFMT_MAXWIDTH = 244;  // widest format
constexpr int NFMT_NUMWIDTH = 26;   // numeric layouts work in at most this width; the rest is "extra"
constexpr int NFMT_OUTLEN = 512;    // bytes of the shared format buffer

// A parsed display format.
struct nfmt_spec {
    int just = 1;   // 1 right, -1 left, 0 centred
    int width = 0;  // width; for e/f/g formats wider than 26: 26 (the rest is in extra)
    int extra = 0;  // blanks beyond 26 for wide e/f/g formats
    int decimals = 0;
    char letter = 0;        // 'e', 'f', 'g', 's', 'H', 'L', 'x', or 'd' for a date format
    char gletter = 'g';     // general letter (set by the date-format parser)
    bool comma = false;     // thousands separators ("c")
    bool european = false;  // decimal comma (the "," form: "%9,2f")
    char fill = ' ';        // '0' when the width began with a 0 (leading zeros)
};

// Modes of nfmt_parse: which kinds are acceptable; add NFMT_CENTRE to allow
// "~" (centred strings).
enum : int {
    NFMT_NUMERIC = 1,
    NFMT_STRING = 2,
    NFMT_ANY = 3,
    NFMT_CENTRE = 10,
};

// 0 when fmt is a valid display format for the mode, non-zero otherwise.
// spec (may be null) receives the parsed format.
int nfmt_parse(const char* fmt, int mode, nfmt_spec* spec);

// Formats value into out_buf.  Never fails: an invalid numeric format lays the
// value out in the exponential layout with what width and decimals it can read.
void nfmt_format(const char* fmt, double value);
// nfmt_format, then prints out_buf; returns the Break code of the print.
int nfmt_print(const char* fmt, double value);
// nfmt_print in output class cls (the class stays in force).
int nfmt_printin(unsigned char cls, const char* fmt, double value);
// Format into a caller's string / buffer of size bytes (cut to size - 1
// characters); out_buf is left unchanged.
void nfmt_formatto(const char* fmt, double value, std::string& out);
void nfmt_formatton(const char* fmt, double value, char* out, std::size_t size);
// The value laid out in the format, as a string (nfmt_formatto).
std::string nfmt_text(const char* fmt, double value);
// nfmt_text without the blanks around the number.  With period set the
// decimal point is a period whatever `set dp` says (a text that is read back
// as a number).
std::string nfmt_bare(const char* fmt, double value, bool period = false);

// The string format "%Ns" with fmt's width: N = -width for mode -1, width for
// any other non-zero mode, justification x width for mode 0 (so "%-Ns" for a
// left-justified format and "%0s" for a centred one).  An invalid format gives
// "%9s".  out holds at least NFMT_BUFLEN bytes; returns out.
char* nfmt_strfmt(const char* fmt, char* out, int mode);
// The format's full width, or 9 when it is invalid.
int nfmt_width(const char* fmt);
// The unit letter of a date format: 'd' for "%d...", the letter after "%t"
// for "%t?..." (either may follow a '-' or '~'); none for any other format.
char nfmt_timeletter(const char* fmt, char none);
// A shared text of nfmt_width(fmt) blanks (valid until the program ends).
const char* nfmt_blankfield(const char* fmt);
// Fills out_buf with nfmt_width(fmt) blanks.
void nfmt_blank(const char* fmt);

// out = a, except when b is a valid "f" or "g" format whose decimals are below
// its width (out = "%" + a's width + "." + b's decimals + b's letter [+ "c"])
// or a daily-date format (out = b).  out holds NFMT_BUFLEN bytes.
void nfmt_withwidth(const char* a, const char* b, char* out);
// nfmt_withwidth; then a date format b is kept only when a is at least as wide
// as b; otherwise a daily format becomes "%d" and a time-series format a.
void nfmt_fitwidth(const char* a, const char* b, char* out);
// Widens an e, f or g format (a NFMT_BUFLEN-byte slot) in place to width when
// it is narrower, keeping decimals, the decimal comma and "c" (not "-").
void nfmt_widen(char* fmt, int width);
// A plain print-style format for writing text files.  mode 5 also turns
// time-series formats into "%9.0g" and daily formats into "%d".  out holds
// NFMT_BUFLEN bytes.
void nfmt_plain(char* out, const char* fmt, int mode);

// Small printers.  nfmt_memamount writes "<n>M" for a whole number of
// megabytes, else "<n>k" (out holds at least 24 bytes).
void nfmt_memamount(char* out, std::uint64_t bytes);
int nfmt_printhex(unsigned value);
int nfmt_printint(int value);

// "%2d " of the day, the month's abbreviation and "%5d" of the year ("29 Feb
// 2004"); returns 0, or 1 with " invld date" for a month outside 1-12, a day
// outside 1-31 or a year outside -999-9999.  out holds at least 12 bytes.
int nfmt_datetext(char* out, int month, int day, int year);

// Keeps the decimal point of displayed numbers a period (whatever `set dp`
// says) for the life of the guard: texts made for the language itself, such
// as macro values and number lists, always use a period.
class nfmt_periodguard {
public:
    nfmt_periodguard();
    ~nfmt_periodguard();
    nfmt_periodguard(const nfmt_periodguard&) = delete;
    nfmt_periodguard& operator=(const nfmt_periodguard&) = delete;

private:
    bool saved_;
};
