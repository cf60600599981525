// SAS version 5 transport files: records, headers, namestrs, the IBM
// floating-point conversion and the missing-value codes.
//
// The IEEE-to-IBM direction is exact (53 fraction bits shifted left by at most
// 3 places fit the 56-bit IBM fraction), so every saved number reads back
// unchanged; the way back truncates the at most 3 low bits of a full IBM
// fraction.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "xpt_private.h"
#include "dta_private.h"

// Reads and writes transport files as a stream of 80-byte records and converts their numbers. The
// writer functions append to an xpt_writer, whose byte count drives the padding to whole records;
// xpt_end_writer must come last to flush the buffer. The reader keeps one record of look-ahead, so
// that xpt_read can tell the last record of a member. Reading goes in file order: library header,
// member, namestr header, namestrs, observation header, then the observations.
const char xpt_libheader[] = "HEADER RECORD*******LIBRARY HEADER RECORD!!!!!!!000000000000000000000000000000";
const char xpt_memheader[] = "HEADER RECORD*******MEMBER  HEADER RECORD!!!!!!!000000000000000001600000000140";
const char xpt_dscheader[] = "HEADER RECORD*******DSCRPTR HEADER RECORD!!!!!!!000000000000000000000000000000";
const char xpt_obsheader[] = "HEADER RECORD*******OBS     HEADER RECORD!!!!!!!000000000000000000000000000000";
const char xpt_nsheader[] = "HEADER RECORD*******NAMESTR HEADER RECORD!!!!!!!000000";
// The lengths include the final NUL. The comparisons over 78 and 54 bytes and the variable count
// at offset 54 depend on them.
static_assert(sizeof xpt_libheader == 79 && sizeof xpt_memheader == 79 && sizeof xpt_dscheader == 79 &&
              sizeof xpt_obsheader == 79 && sizeof xpt_nsheader == 55);


namespace {

// Shifting instead of copying memory makes the byte order independent of the host.
void put_be64(std::uint64_t v, unsigned char* out)
{
    for (int k = 0; k < 8; ++k)
        out[k] = std::uint8_t(v >> (56 - 8 * k));
}
std::uint64_t get_be64(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k)
        v = (v << 8) | p[k];
    return v;
}

// Copies a fixed field, cuts it at its first NUL and removes trailing blanks;
// lower-cases it when asked.
void field(char* dst, const unsigned char* src, std::size_t width, bool lower)
{
    std::memcpy(dst, src, width);
    dst[width] = '\0';
    std::size_t n = std::strlen(dst);
    while (n > 0 && dst[n - 1] == ' ')
        dst[--n] = '\0';
    if (lower)
        for (char* p = dst; *p; ++p)
            if (*p >= 'A' && *p <= 'Z')
                *p = char(*p - 'A' + 'a');
}

// The value is signed, so a stored length with its top bit set comes out negative and fails the
// length tests in xpt_read_namestrs.
int get_be16(const unsigned char* p) { return std::int16_t(std::uint16_t((p[0] << 8) | p[1])); }

}  // namespace

// ---- Numbers -------------------------------------------------------------------------

void xpt_ieee_to_ibm(const unsigned char* in, unsigned char* out)
{
    std::memset(out, 0, 8);
    // Two leading 0xFF bytes mark a missing value whose code is stored complemented in the third
    // byte: 0xBE gives 0x41, the letter A. The byte 0x2D is mapped separately.
    if (in[0] == 0xFF && in[1] == 0xFF) {
        out[0] = in[2] == 0x2D ? 0x6D : std::uint8_t(~in[2]);
        return;
    }
    const std::uint64_t bits = get_be64(in);
    if (bits == 0)
        return;
    // For e from -260 to 248 the IBM exponent computed below runs from 0 to 127, which just fits
    // its seven bits.
    const int e = int((bits >> 52) & 0x7FF) - 1023;
    if (e < -260) {
        std::memset(out, 0xFF, 8);
        return;
    }
    if (e > 248) {
        std::memset(out, 0xFF, 8);
        out[0] = 0x7F;
        return;
    }
    // An IBM exponent counts powers of 16, so e is split into four times a whole part and a
    // remainder of 0 to 3 that shifts the fraction. The split holds for negative e as well: 0.5
    // has e = -1, giving shift 3 and exponent 64, stored as 40 80 and then zeros; 1.0 gives 41 10.
    const int shift = e & 3;
    const std::uint64_t frac = ((bits & ((1ull << 52) - 1)) | (1ull << 52)) << shift;
    const int expo = (e >> 2) + 65;  // floor(e / 4) + 65
    put_be64(frac, out);             // the 56 fraction bits land in bytes 1..7
    // Must follow put_be64, which has just written a zero into this byte.
    out[0] = std::uint8_t(expo | ((bits >> 63) ? 0x80 : 0));
}

void xpt_ibm_to_ieee(const unsigned char* in, unsigned char* out)
{
    std::memset(out, 0, 8);
    bool restzero = true;
    for (int k = 1; k < 8; ++k)
        if (in[k])
            restzero = false;
    // A zero fraction means either the number 0 or a missing value with its code in the first
    // byte. The code is stored complemented after two 0xFF bytes, the form xpt_ieee_to_ibm
    // recognises.
    if (restzero) {
        if (in[0] != 0) {
            out[0] = 0xFF;
            out[1] = 0xFF;
            out[2] = std::uint8_t(~in[0]);
        }
        return;
    }
    std::uint64_t frac = get_be64(in) & ((1ull << 56) - 1);
    // An unnormalised value (first hexadecimal digit 0) is normalised first,
    // so that it converts to the number it stands for.
    int expo16 = in[0] & 0x7F;
    // Ends because the fraction is not zero here. Each step moves one hexadecimal digit, so
    // lowering the exponent by one keeps the value.
    while (!(frac & (0xFull << 52))) {
        frac <<= 4;
        --expo16;
    }
    // The leading 1 bit may sit anywhere in bits 52 to 55; shift is its distance from bit 52,
    // where the implicit bit of a double belongs.
    int shift = 0;
    if (frac & (1ull << 55))
        shift = 3;
    else if (frac & (1ull << 54))
        shift = 2;
    else if (frac & (1ull << 53))
        shift = 1;
    frac >>= shift;
    frac &= ~(1ull << 52);
    // For 1.0 the exponent is 65 and shift 0, so 260 + 763 = 1023. At most 13 digits are
    // normalised away, so the result lies between 711 and 1274 and is an ordinary double exponent.
    const std::uint64_t expo = std::uint64_t(4 * expo16 + 763 + shift);  // 4 (E - 65) + 1023 + shift
    const std::uint64_t sign = (in[0] & 0x80) ? 1ull << 63 : 0;
    put_be64(sign | (expo << 52) | frac, out);
}

// Returns 0, or -1 for a bad source code and -2 for a bad target code. The source is copied before
// anything is written, so src and dst may be the same buffer.
int xpt_convert(const unsigned char* src, int srccode, unsigned char* dst, int dstcode)
{
    if (srccode < 0 || srccode > 3)
        return -1;
    if (dstcode < 0 || dstcode > 3)
        return -2;
    if (srccode == XPT_NATIVE)
        srccode = XPT_IEEE_LE;
    if (dstcode == XPT_NATIVE)
        dstcode = XPT_IEEE_LE;
    unsigned char s[8];
    std::memcpy(s, src, 8);
    // After this swap a little-endian source remains only when the target is little-endian too,
    // and the plain copy below serves it.
    if (srccode == XPT_IEEE_LE && dstcode != XPT_IEEE_LE) {
        std::reverse(s, s + 8);
        srccode = XPT_IEEE_BE;
    }
    if (srccode == dstcode) {
        std::memcpy(dst, s, 8);
        return 0;
    }
    if (srccode == XPT_IBM) {
        xpt_ibm_to_ieee(s, dst);
        if (dstcode == XPT_IEEE_LE)
            std::reverse(dst, dst + 8);
        return 0;
    }
    // IEEE big-endian to IBM or to IEEE.
    if (dstcode == XPT_IBM) {
        xpt_ieee_to_ibm(s, dst);
    } else {
        std::memcpy(dst, s, 8);
        if (dstcode == XPT_IEEE_LE)
            std::reverse(dst, dst + 8);
    }
    return 0;
}

// A missing value becomes its code letter followed by seven zero bytes: code 3 is written as C,
// and codes outside 1 to 26 as a dot.
void xpt_encode_double(double v, unsigned char* out)
{
    if (v >= DS_MISSING) {
        std::memset(out, 0, 8);
        const int k = ds_missingcode(v);
        out[0] = k >= 1 && k <= 26 ? std::uint8_t('A' + k - 1) : std::uint8_t('.');
        return;
    }
    // Negative zero has its sign bit set, so it would miss the zero test in xpt_ieee_to_ibm and be
    // treated as a number below the range.
    if (v > -XPT_TINY && v < XPT_TINY)
        v = 0.0;  // negative zero too
    unsigned char be[8];
    put_be64(std::bit_cast<std::uint64_t>(v), be);
    xpt_ieee_to_ibm(be, out);
}

int xpt_get_double(const unsigned char* b, double* out)
{
    bool restzero = true;
    for (int k = 1; k < 8; ++k)
        if (b[k])
            restzero = false;
    // Only a zero fraction can be a missing value. A first byte of 0 matches none of the codes and
    // goes on to convert to 0.
    if (restzero) {
        if (b[0] == '.') {
            *out = DS_MISSING;
            return 0;
        }
        if (b[0] >= 'A' && b[0] <= 'Z') {
            *out = ds_missval(b[0] - 64);
            return 0;
        }
        // The underscore shares code 21 with the letter U (85 - 64), so it is written back as U.
        if (b[0] == '_') {
            *out = ds_missval(21);
            return 0;
        }
    }
    unsigned char d[8];
    if (xpt_convert(b, XPT_IBM, d, XPT_NATIVE) != 0) {
        out_err("invalid IBM floating-point value\n");
        return 610;
    }
    std::memcpy(out, d, 8);
    return 0;
}

// ---- SAS format names -----------------------------------------------------------------

int xpt_sasfmt_kind(int deflt, const char* name, char* vlname)
{
    static const char* const numeric[] = {
        "best",     "comma",    "commax",   "dollar",   "dollarx", "e",        "percent",  "ssn",     "wordf",
        "words",    "binary",   "d",        "float",    "fract",   "hex",      "ib",       "ibr",     "ieee",
        "negparen", "numx",     "octal",    "pd",       "pib",     "pibr",     "pk",       "pvalue",  "rb",
        "roman",    "s370ff",   "s370fib",  "s370fibu", "s370fpd", "s370fpdu", "s370fpib", "s370frb", "s370fzd",
        "s370fzdl", "s370fzds", "s370fzdt", "s370fzdu", "yen",     "z",        "zd"};
    static const char* const date[] = {
        "date",    "day",      "ddmmyy",   "downame",  "mmddyy",  "mmyy",     "monname",  "month",    "monyy",
        "qtr",     "qtrr",     "weekdate", "weekdatx", "weekday", "worddate", "worddatx", "year",     "yymm",
        "yymmdd",  "yymon",    "yyq",      "yyqr",     "eurdfdd", "eurdfde",  "eurdfdn",  "eurdfdwn", "eurdfmn",
        "eurdfmy", "eurdfwdx", "eurdfwkx", "julday",   "julian",  "minguo",   "nengo",    "pdjulg",   "pdjuli"};
    static const char* const time[] = {"hhmm", "hour", "time", "timeampm", "tod", "mmss"};
    static const char* const datetime[] = {"datetime", "dateampm", "eurdfdt"};
    if (vlname)
        vlname[0] = '\0';
    if (deflt == 0)
        return 0;
    if (name[0] == '\0')
        return deflt;
    auto in = [name](const auto& table) {
        return std::any_of(std::begin(table), std::end(table),
                           [name](const char* s) { return std::strcmp(s, name) == 0; });
    };
    if (in(numeric))
        return 1;
    if (in(date))
        return 2;
    if (in(time))
        return 3;
    if (in(datetime))
        return 4;
    if (vlname && std::strlen(name) <= 8 && lex_chkname(name, false) == 0)
        std::strcpy(vlname, name);
    return deflt;
}

// ---- Writer --------------------------------------------------------------------------

void xpt_stamp(char* out)
{
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    plat_tm t{};
    plat_localtime(t);
    const int m = std::clamp(t.month, 1, 12);
    // The remainder keeps each number to two digits, so the stamp cannot outgrow its field.
    const auto two = [](int v) { return unsigned(v) % 100u; };
    std::snprintf(out, 17, "%02u%s%02u:%02u:%02u:%02u", two(t.day), months[m - 1], two(t.year), two(t.hour),
                  two(t.minute), two(t.second));
}

namespace {
void flush_block(xpt_writer& w, const unsigned char* p, std::size_t n)
{
    if (w.sink)
        w.sink->insert(w.sink->end(), p, p + n);
    else if (fio_writechk(w.fd, p, n))
        w.error = true;
}
}  // namespace

// Returns true once any write has failed; the error flag is not cleared here.
bool xpt_write(xpt_writer& w, const void* bytes, std::size_t n)
{
    // Counted even after an error, because xpt_pad_record loops until the count reaches a multiple
    // of 80 and would otherwise never end.
    w.count += n;
    if (w.error)
        return true;
    const auto* p = static_cast<const unsigned char*>(bytes);
    if (w.sink) {
        w.sink->insert(w.sink->end(), p, p + n);
        return false;
    }
    // room may be 0, since a remainder of exactly one bufferful is left in the buffer; the next
    // call then flushes it before storing anything.
    const std::size_t room = sizeof w.buf - w.inbuf;
    if (n < room) {
        std::memcpy(w.buf + w.inbuf, p, n);
        w.inbuf += n;
        return false;
    }
    std::memcpy(w.buf + w.inbuf, p, room);
    flush_block(w, w.buf, sizeof w.buf);
    p += room;
    n -= room;
    while (n > sizeof w.buf && !w.error) {
        std::memcpy(w.buf, p, sizeof w.buf);
        flush_block(w, w.buf, sizeof w.buf);
        p += sizeof w.buf;
        n -= sizeof w.buf;
    }
    std::memcpy(w.buf, p, n);
    w.inbuf = n;
    return w.error;
}

void xpt_write_fill(xpt_writer& w, unsigned char byte, std::size_t n)
{
    unsigned char block[300];
    std::memset(block, byte, sizeof block);
    while (n >= sizeof block) {
        xpt_write(w, block, sizeof block);
        n -= sizeof block;
    }
    if (n)
        xpt_write(w, block, n);
}

// Longer text is cut and shorter text is padded with blanks, so the 78-character headers fill
// their 80-byte records.
void xpt_write_text(xpt_writer& w, const char* text, std::size_t width)
{
    const std::size_t n = std::min(std::strlen(text), width);
    xpt_write(w, text, n);
    xpt_write_fill(w, ' ', width - n);
}

void xpt_write_short(xpt_writer& w, int v)
{
    const unsigned char b[2] = {std::uint8_t(v >> 8), std::uint8_t(v)};
    xpt_write(w, b, 2);
}

// Works only if the count was 0 at a record boundary. Three namestrs take 420 bytes, so 60 blanks
// bring them to 480.
void xpt_pad_record(xpt_writer& w)
{
    while (w.count % 80 != 0)
        xpt_write(w, " ", 1);
}

// Writes three records; w.stamp must be set beforehand.
void xpt_write_libheader(xpt_writer& w)
{
    xpt_write_text(w, xpt_libheader, 80);
    xpt_write_text(w, "SAS     SAS     SASLIB  6.06    bsd4.2                          ", 64);
    xpt_write_text(w, w.stamp, 16);
    xpt_write_text(w, w.stamp, 80);
}

// Writes four records. In the third, the name lands at offset 8 and the stamp at offset 64, where
// xpt_next_member looks for them.
void xpt_write_memheader(xpt_writer& w, const char* dsname)
{
    xpt_write_text(w, xpt_memheader, 80);
    xpt_write_text(w, xpt_dscheader, 80);
    xpt_write_text(w, "SAS", 8);
    xpt_write_text(w, dsname, 8);
    xpt_write_text(w, "SASDATA 6.06    bsd4.2                          ", 48);
    xpt_write_text(w, w.stamp, 16);
    xpt_write_text(w, w.stamp, 80);
}

void xpt_write_namestr_header(xpt_writer& w, int nvar)
{
    char rec[81];
    // The remainder holds the count to four digits, the width that xpt_read_namestr_header reads.
    std::snprintf(rec, sizeof rec, "%s%04d00000000000000000000", xpt_nsheader, nvar % 10000);
    xpt_write_text(w, rec, 80);
}

// Writes exactly 140 bytes, the size xpt_read_namestrs expects. These are not whole records, so
// xpt_pad_record has to follow the last one.
void xpt_write_namestr(xpt_writer& w, int number, const char* name, int kind, int width, int position,
                       const char* label, const char* vlname)
{
    xpt_write_short(w, kind == 0 ? 2 : 1);
    xpt_write_short(w, 0);
    // Numbers take 8 bytes whatever width says; width matters only for strings.
    xpt_write_short(w, kind == 0 ? width : 8);
    xpt_write_short(w, number);
    xpt_write_text(w, name, 8);
    xpt_write_text(w, label, 40);
    int fmtwidth = 0;
    if (kind == 0) {
        xpt_write_text(w, "", 8);
    } else if (kind == 2) {
        xpt_write_text(w, "MMDDYY", 8);
        fmtwidth = 10;
    } else if (vlname && vlname[0]) {
        xpt_write_text(w, vlname, 8);
    } else {
        xpt_write_text(w, "BEST", 8);
        fmtwidth = 12;
    }
    xpt_write_short(w, fmtwidth);
    xpt_write_short(w, 0);  // decimals
    xpt_write_short(w, 0);  // justification
    xpt_write_text(w, "", 2);
    xpt_write_text(w, "", 8);  // informat name
    xpt_write_short(w, 0);
    xpt_write_short(w, 0);
    const unsigned char pos[4] = {std::uint8_t(position >> 24), std::uint8_t(position >> 16),
                                  std::uint8_t(position >> 8), std::uint8_t(position)};
    // Offset 84 is reached here; the four bytes and 52 zeros complete the 140.
    xpt_write(w, pos, 4);
    xpt_write_fill(w, 0, 52);
}

bool xpt_end_writer(xpt_writer& w)
{
    // Padding goes through the buffer, so it must precede the flush.
    xpt_pad_record(w);
    if (!w.error && w.inbuf)
        flush_block(w, w.buf, w.inbuf);
    w.inbuf = 0;
    return w.error;
}

// ---- Reader --------------------------------------------------------------------------

namespace {

// Up to n bytes of input: the count read, 0 at the end, -1 on an error.
long source_read(xpt_reader& r, unsigned char* dst, std::size_t n)
{
    // mempos must not exceed memlen, or the subtraction wraps round.
    if (r.inmemory) {
        const std::size_t k = std::min(n, r.memlen - r.mempos);
        if (k)
            std::memcpy(dst, r.mem + r.mempos, k);
        r.mempos += k;
        return long(k);
    }
    std::size_t got = 0;
    // Repeats until n bytes are there, so a short read from the file does not pass for a broken
    // record.
    while (got < n) {
        if (r.inpos == r.inlen) {
            if (r.ineof)
                break;
            if (r.inbuf.empty())
                r.inbuf.resize(65536);
            const long k = fio_read(r.fd, r.inbuf.data(), r.inbuf.size());
            // Bytes already gathered are returned as a short count, which read_ahead reports as
            // -3.
            if (k < 0)
                return got ? long(got) : -1;
            if (k == 0) {
                r.ineof = true;
                break;
            }
            r.inpos = 0;
            r.inlen = std::size_t(k);
        }
        const std::size_t k = std::min(n - got, r.inlen - r.inpos);
        std::memcpy(dst + got, r.inbuf.data() + r.inpos, k);
        r.inpos += k;
        got += k;
    }
    return long(got);
}

// Sets the look-ahead status: 1 for an ordinary record, 2 for a member header when stop is set, 3
// for the end of the input, -3 for a partial record or a read error.
void read_ahead(xpt_reader& r, bool stop)
{
    const long n = source_read(r, r.ahead, 80);
    r.ahead_read = true;
    if (n == 80)
        r.ahead_status = stop && std::memcmp(r.ahead, xpt_memheader, 75) == 0 ? 2 : 1;
    else if (n == 0)
        r.ahead_status = 3;
    else
        r.ahead_status = -3;
}

// Makes the look-ahead record the current one; the new status.
int take_next(xpt_reader& r, bool stop)
{
    if (!r.ahead_read)
        read_ahead(r, stop);
    switch (r.ahead_status) {
    case 3:
        r.ahead_read = false;
        r.ahead_status = 0;
        r.status = -1;
        return -1;
    case -3: r.status = -3; return -3;
    case 2:
        if (stop) {
            // The header stays in the look-ahead, so a later read without stop still delivers it
            // to xpt_next_member.
            r.status = -2;
            return -2;
        }
        break;
    default: break;
    }
    std::memcpy(r.cur, r.ahead, 80);
    r.pos = 0;
    // Fetched only after the copy, as it overwrites r.ahead. The status thus describes what
    // follows the current record: 2 or 3 means the current one is the last of its member.
    read_ahead(r, stop);
    r.status = r.ahead_status;
    return r.status;
}

bool all_blank(const unsigned char* p, std::size_t n)
{
    return std::all_of(p, p + n, [](unsigned char c) { return c == ' '; });
}

// The result of a read at the start of a record (step 5 of the record rules).
int start_result(int status)
{
    if (status >= 1 && status <= 3)
        return 0;
    if (status == -1 || status == -2)
        return -1;
    if (status == -3) {
        out_err("invalid .xpt file or I/O error\n");
        return 459;
    }
    return err_msg(9948);
}

// A header record read whole: 0, or 612 at the end of the file, or 459.
int read_header(xpt_reader& r, unsigned char* rec)
{
    const int rc = xpt_read(r, false, rec, 80);
    // A negative result is the end of the data, which is an error where a header is required;
    // positive codes have already printed their message.
    if (rc < 0)
        return err_msg(612);
    return rc;
}

}  // namespace

// Reads n bytes across record boundaries. Returns 0, -1 at the end of the data, or a positive
// error code. If the input ends after some bytes were copied, the raw negative status is returned
// without a message and dst is only partly filled.
int xpt_read(xpt_reader& r, bool stop, unsigned char* dst, std::size_t n)
{
    std::size_t copied = 0;
    bool crossed = false;
    while (copied < n) {
        if (r.pos >= 80) {
            const int st = take_next(r, stop);
            if (st < 0)
                return copied == 0 ? start_result(st) : st;
            if (copied > 0)
                crossed = true;
        }
        const std::size_t k = std::min(n - copied, std::size_t(80 - r.pos));
        std::memcpy(dst + copied, r.cur + r.pos, k);
        r.pos += int(k);
        copied += k;
    }
    // Recognises the blank padding after the last observation. With 16-byte observations, three
    // fill 48 bytes of a record; the fourth read finds 16 blanks with nothing but blanks behind
    // them and reports the end. A read that crossed into this record began with data from the one
    // before, so it is not taken for padding.
    if (stop && !crossed && (r.status == 2 || r.status == 3) && all_blank(r.cur + r.pos, std::size_t(80 - r.pos)) &&
        all_blank(dst, n)) {
        // Sets the status that meeting the end would have left, and pos = 80 makes the next read
        // start a new record.
        r.status = r.status == 2 ? -2 : -1;
        r.pos = 80;
        return -1;
    }
    return 0;
}

// Each check passes its own number, so the message tells which one failed; a new check needs an
// unused number.
int xpt_corrupt(int point)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, ".xpt file appears to be corrupted at point %d\n", point);
    out_err(buf);
    return 610;
}

// Consumes only the first record; the other library records are passed over by the search in
// xpt_next_member.
int xpt_read_libheader(xpt_reader& r)
{
    unsigned char rec[80];
    if (const int rc = read_header(r, rec))
        return rc;
    if (std::memcmp(rec, xpt_libheader, 78) != 0) {
        out_err("file " + r.filename + " not .xpt format\n");
        return 610;
    }
    return 0;
}

// The reader must stand at a record boundary, since headers are compared in 80-byte steps. Returns
// -1 when no further member exists, and otherwise leaves the reader just before the namestr
// header.
int xpt_next_member(xpt_reader& r, xpt_member& m)
{
    unsigned char rec[80];
    for (;;) {
        if (brk_poll())
            return break_rc;
        const int rc = xpt_read(r, false, rec, 80);
        if (rc == -1 || rc == -2 || rc == -3)
            return -1;
        if (rc)
            return rc;
        // The last three digits are left out of the comparison because they may differ; has140
        // records whether they are 140.
        if (std::memcmp(rec, xpt_memheader, 75) == 0)
            break;
    }
    m.has140 = std::memcmp(rec + 75, "140", 3) == 0;
    if (const int rc = read_header(r, rec))
        return rc;
    if (std::memcmp(rec, xpt_dscheader, 78) != 0)
        return xpt_corrupt(4);
    if (const int rc = read_header(r, rec))
        return rc;
    if (std::memcmp(rec, "SAS     ", 8) != 0)
        return xpt_corrupt(5);
    field(m.name, rec + 8, 8, true);
    field(m.stamp, rec + 64, 16, true);
    return read_header(r, rec);
}

// Searches forward only, from the current position, and takes the first member when name is null
// or empty.
int xpt_find_member(const char* name, xpt_member& m, xpt_reader& r)
{
    int rc = xpt_next_member(r, m);
    if (rc == -1) {
        out_err(".xpt library contains no members\n");
        return 612;
    }
    if (rc)
        return rc;
    if (!name || !name[0])
        return 0;
    if (std::strlen(name) > 8) {
        out_err(std::string("member name ") + name + " too long\n");
        return 198;
    }
    char want[9];
    // Lower-cased like the member names, so case does not matter; the length check above keeps the
    // text within want.
    field(want, reinterpret_cast<const unsigned char*>(name), std::strlen(name), true);
    while (std::strcmp(m.name, want) != 0) {
        rc = xpt_next_member(r, m);
        if (rc == -1) {
            out_textin(OUT_ERROR, "member ");
            return err_notfound(want);
        }
        if (rc)
            return rc;
    }
    return 0;
}

int xpt_read_namestr_header(xpt_reader& r, xpt_member& m)
{
    unsigned char rec[80];
    if (const int rc = read_header(r, rec))
        return rc;
    if (std::memcmp(rec, xpt_nsheader, 54) != 0)
        return xpt_corrupt(6);
    char digits[5];
    std::memcpy(digits, rec + 54, 4);
    digits[4] = '\0';
    int n = 0;
    if (lex_atoi(digits, &n) != 0)
        return xpt_corrupt(7);
    if (n < 1 || n > 9999)
        return xpt_corrupt(8);
    // A count equal to maxvar is refused too.
    if (n >= settings.maxvar) {
        char buf[120];
        std::snprintf(buf, sizeof buf, " contains %d variables;\n", n);
        out_err(std::string("xpt member ") + m.name + buf);
        return err_msg(900);
    }
    m.nvar = n;
    return 0;
}

// An entry may straddle two records, which xpt_read joins. On an error vars is left partly filled.
int xpt_read_namestrs(xpt_reader& r, const xpt_member& m, std::vector<xpt_varinfo>& vars, bool vlcheck)
{
    vars.assign(std::size_t(m.nvar), xpt_varinfo{});
    unsigned char ns[140];
    for (xpt_varinfo& v : vars) {
        if (brk_poll())
            return break_rc;
        const int rc = xpt_read(r, false, ns, sizeof ns);
        // 459 has already printed its message; other failures are reported as a premature end of
        // the file.
        if (rc == 459)
            return rc;
        if (rc)
            return err_msg(612);
        const int type = ns[1];
        if (type != 1 && type != 2)
            return xpt_corrupt(1);
        v.length = std::int16_t(get_be16(ns + 4));
        if (type == 1 && (v.length < 2 || v.length > 8))
            return xpt_corrupt(2);
        if (type == 2 && v.length < 1)
            return xpt_corrupt(3);
        field(v.name, ns + 8, 8, true);
        field(v.label, ns + 16, 40, false);
        field(v.format, ns + 56, 8, true);
        if (type == 1) {
            v.kind = xpt_sasfmt_kind(1, v.format, v.vlname);
        } else {
            v.kind = 0;
            if (vlcheck && v.format[0]) {
                out_markupin(OUT_ERROR, "{p}\n");
                out_text(r.filename + " has string variable " + v.name + " with format (value label) " + v.format +
                         "; value labels for string variables are not allowed in Zanto\n");
                out_qtx("{p_end}\n");
                return 610;
            }
        }
    }
    return 0;
}

int xpt_read_obsheader(xpt_reader& r)
{
    // Drops the padding after the namestrs, so that the next record is the one examined.
    r.pos = 80;
    const int st = take_next(r, false);
    // A status of 3 is accepted: the header is then the last record and the member has no
    // observations.
    if (st < 1 || st > 3)
        return xpt_corrupt(9);
    if (std::memcmp(r.cur, xpt_obsheader, 78) != 0)
        return xpt_corrupt(10);
    // The header is used up, so the first xpt_read of observations begins with the following
    // record.
    r.pos = 80;
    return 0;
}
