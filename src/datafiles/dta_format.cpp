// The dataset file format: the header of every release, the time stamp, the
// storage-type codings and the reading of the byte source.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/core/fileio.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/platform/frontend_services.h"
#include "dta_private.h"

// Reads and writes the header of a dataset file and supplies the byte source and codings the rest
// of the reader builds on. A dta_src draws either on a block of memory or on a descriptor, and its
// read, tell and seek share one position. dta_readheader checks the release byte first, since it
// fixes the header's size and layout, then needswap decides how the counts are decoded. layout_of
// and decode_type use that release to interpret the sections after the header. Failures are
// reported against the name in fname_buf, and a pending Break takes the place of a format error.
long dta_src::read(void* dst, std::size_t n)
{
    if (mem != nullptr || fd < 0) {
        const std::size_t left = memlen - mempos;
        const std::size_t k = n < left ? n : left;
        // An empty source may have a null mem, and memcpy must not be given null pointers even for
        // zero bytes.
        if (k)
            std::memcpy(dst, mem + mempos, k);
        mempos += k;
        return long(k);
    }
    // The file layer reads in pieces; a short piece is the end of the file.
    // The data records come in blocks of megabytes (dta_ioblock), read with
    // one system call each.
    std::size_t got = 0;
    auto* p = static_cast<unsigned char*>(dst);
    while (got < n) {
        // The choice rests on the whole request n, not on what is left of it, so one request stays
        // with one kind of read: from 524,288 bytes up it goes straight to plat_read.
        const long r =
            n >= dta_detail::dta_ioblock / 2 ? plat_read(fd, p + got, n - got) : fio_read(fd, p + got, n - got);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += std::size_t(r);
    }
    return long(got);
}

// Gives -1 when the length cannot be known, as for a pipe. stage_file then skips its check of the
// data's length and leaves the value labels to be read after the data.
std::int64_t dta_src::remaining() const
{
    if (mem != nullptr || fd < 0)
        return std::int64_t(memlen - mempos);
    if (plat_fdkind(fd) != PLAT_FILE)
        return -1;
    const std::int64_t size = plat_filesize(fd), at = plat_seek(fd, 0, 1);
    return size < 0 || at < 0 ? -1 : std::max<std::int64_t>(size - at, 0);
}

std::int64_t dta_src::tell() const
{
    if (mem != nullptr || fd < 0)
        return std::int64_t(mempos);
    return plat_fdkind(fd) == PLAT_FILE ? plat_seek(fd, 0, 1) : -1;
}

bool dta_src::seek(std::int64_t pos)
{
    if (pos < 0)
        return false;
    if (mem != nullptr || fd < 0) {
        // A position equal to memlen is allowed: it is the end, where the next read gives 0 bytes.
        if (std::uint64_t(pos) > memlen)
            return false;
        mempos = std::size_t(pos);
        return true;
    }
    return plat_fdkind(fd) == PLAT_FILE && plat_seek(fd, pos, 0) == pos;
}

namespace dta_detail {

bool host_bigendian() { return std::endian::native == std::endian::big; }

bool needswap(const dta_header& h)
{
    // Release 102 is read as byte order 2 whatever its byte 1 holds.
    const bool filebig = h.release != 102 && h.byteorder == 1;
    return filebig != host_bigendian();
}

int typecode_fromletter(int b)
{
    switch (b) {
    case 'b': return DS_BYTE;
    case 'i': return DS_INT;
    case 'l': return DS_LONG;
    case 'f': return DS_FLOAT;
    case 'd': return DS_DOUBLE;
    // Strings are stored as 127 plus their code: byte 128 gives 1 and byte 207 gives 80.
    default: return (b - 127) & 0xFF;
    }
}

int typecode_toletter(int c)
{
    switch (c) {
    case DS_BYTE: return 'b';
    case DS_INT: return 'i';
    case DS_LONG: return 'l';
    case DS_FLOAT: return 'f';
    case DS_DOUBLE: return 'd';
    default: return (c + 127) & 0xFF;
    }
}

// Expects the release as dta_readheader leaves it, with 103 already turned into 104. The widths
// are bytes in the file, so a wrong one shifts every later section.
layout layout_of(int release)
{
    layout L;
    if (release <= 104) {
        L.name = 9;
        L.fmt = 7;
        L.lblname = 9;
        L.varlab = 32;
    } else if (release <= 106) {
        L.name = 9;
        L.fmt = 12;
        L.lblname = 9;
        L.varlab = 32;
    } else if (release <= 108) {
        L.name = 9;
        L.fmt = 12;
        L.lblname = 9;
        L.varlab = 81;
    } else {
        L.name = 33;
        L.fmt = 12;
        L.lblname = 33;
        L.varlab = 81;
    }
    L.chars = release >= 105;
    // The type byte is followed by a 4-byte length from release 110 on, and by a 2-byte length
    // before.
    L.charhead = release >= 110 ? 5 : 3;
    L.charname = release >= 110 ? 33 : 9;
    L.oldlabels = release <= 105;
    L.lblnamefield = release >= 110 ? 36 : 12;
    L.letters = !(release == 111 || release == 113);
    L.oldmissing = release <= 111;
    return L;
}

void put16(unsigned char* p, std::int16_t v, bool swap)
{
    std::memcpy(p, &v, 2);
    if (swap)
        fio_byteswap(p, 2);
}
void put32(unsigned char* p, std::int32_t v, bool swap)
{
    std::memcpy(p, &v, 4);
    if (swap)
        fio_byteswap(p, 4);
}
std::int16_t get16(const unsigned char* p, bool swap)
{
    // Swapping happens in a copy, so the caller's buffer stays as read, and p needs no alignment.
    unsigned char b[2] = {p[0], p[1]};
    if (swap)
        fio_byteswap(b, 2);
    std::int16_t v;
    std::memcpy(&v, b, 2);
    return v;
}
std::int32_t get32(const unsigned char* p, bool swap)
{
    unsigned char b[4] = {p[0], p[1], p[2], p[3]};
    if (swap)
        fio_byteswap(b, 4);
    std::int32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

// The field may fill its width without a NUL; dst is terminated all the same, so dstsize must be
// at least 1. A full 32-byte label copied into 32 bytes keeps 31 characters.
void copytext(char* dst, std::size_t dstsize, const unsigned char* src, std::size_t width)
{
    std::size_t n = 0;
    while (n < width && n + 1 < dstsize && src[n] != 0)
        ++n;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

int decode_type(const layout& L, unsigned char raw, int* code)
{
    int c = L.letters ? typecode_fromletter(raw) : raw;
    if (c >= 1 && c <= DS_STRMAX) {
        if (c > DS_STRUSER) {
            out_textin(OUT_ERROR, "data contains strings longer than 80 characters");
            out_nl();
            return 459;
        }
    } else if (c < DS_BYTE) {
        return corrupt();
    } else if (L.oldmissing) {
        // Old releases keep their numeric types five below the current codes until load_staged
        // calls ds_upgradetypes, after the records are in.
        c -= 5;
    }
    *code = c;
    return 0;
}

int corrupt()
{
    // A read cut short by a Break (a FIFO or device whose writer waits) is
    // the Break, not a damaged file.
    if (break_rc)
        return RC_BREAK;
    // The message names whatever fname_buf holds, so it must still be the file being read.
    return err_file(688, fname_buf);
}

}  // namespace dta_detail

using namespace dta_detail;

namespace {
int notformat()
{
    if (break_rc)
        return RC_BREAK;  // a waiting read ended by a Break
    err_filepara(fname_buf, "not Zanto format");
    return 610;
}
}  // namespace

int dta_readheader(dta_src& in, dta_header& h)
{
    h = dta_header{};
    unsigned char b[109] = {};
    if (!in.exact(b, 1))
        return notformat();
    const int rel = b[0];
    if (rel < 102 || rel > 113) {
        if (rel <= 110)
            return notformat();
        // A release byte above 113 counts as a newer file only if these 15 characters follow it;
        // otherwise it is not a dataset at all.
        char sig[16] = {};
        if (in.read(sig, 15) != 15 || std::memcmp(sig, "Zanto .dta file", 15) != 0)
            return notformat();
        std::string msg = "file ";
        msg += fname_buf;
        msg += " from more recent version of Zanto\n";
        return out_errline(msg, 610);
    }
    if (rel == 109)
        return notformat();
    // The sizes add up from the fields: 8 + 32 = 40 with a 2-byte observation count, 10 + 32 = 42
    // with a 4-byte one, 42 + 18 = 60 with the time stamp, and 10 + 81 + 18 = 109 with the longer
    // label.
    std::size_t size = rel == 102 ? 40 : rel <= 104 ? 42 : rel <= 106 ? 60 : 109;
    if (!in.exact(b + 1, size - 1))
        return notformat();
    h.release = std::uint8_t(rel == 103 ? 104 : rel);
    h.byteorder = b[1];
    h.filetype = b[2];
    h.unused = b[3];
    if (rel != 102 && h.byteorder != 1 && h.byteorder != 2)
        return notformat();
    const bool swap = needswap(h);
    h.nvar = get16(b + 4, swap);
    if (rel == 102) {
        h.nobs = get16(b + 6, swap);
        copytext(h.datalabel, 32, b + 8, 32);
    } else {
        h.nobs = get32(b + 6, swap);
        if (rel <= 106) {
            copytext(h.datalabel, 32, b + 10, 32);
            if (rel >= 105) {
                // The last of the stamp's 18 bytes must be NUL, which also helps to reject files
                // that merely start with a plausible release byte.
                if (b[42 + 17] != 0)
                    return notformat();
                copytext(h.timestamp, 18, b + 42, 18);
            }
        } else {
            copytext(h.datalabel, 81, b + 10, 81);
            if (b[91 + 17] != 0)
                return notformat();
            copytext(h.timestamp, 18, b + 91, 18);
        }
    }
    if (h.filetype != 1) {
        err_filepara(fname_buf, "xp format");
        return 609;
    }
    // Counts that no valid file holds: the file is damaged.
    if (h.nvar < 0 || h.nobs < 0)
        return corrupt();
    return 0;
}

// On failure the descriptor is closed here, so the caller must not close it again; on success it
// stays open, placed just after the header.
int dta_readheader(int fd, dta_header& h)
{
    dta_src in;
    in.fd = fd;
    const int rc = dta_readheader(in, h);
    if (rc)
        fio_close(fd);
    return rc;
}

void dta_timestamp(char out[18])
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    plat_tm t{};
    plat_localtime(t);
    // A month out of range falls back to the first entry, keeping the index inside the table.
    const int m = t.month >= 1 && t.month <= 12 ? t.month - 1 : 0;
    char buf[64];
    // 17 characters, as "13 Dec 2026 09:35": a 5-place year after the blank
    // would make 18 and the cut at 17 would lose the last digit of the minute.
    std::snprintf(buf, sizeof buf, "%2d %s %4d %02d:%02d", t.day, months[m], t.year, t.hour, t.minute);
    // At most 17 bytes are copied over these zeros, so the 18th stays NUL, as dta_readheader
    // demands.
    std::memset(out, 0, 18);
    std::memcpy(out, buf, std::min<std::size_t>(std::strlen(buf), 17));
}

bool dta_writeheader(int fd, dta_header& h)
{
    if (h.release != 110 && h.release != 111 && h.release != 113)
        return true;
    // The file is written in byte order 2 on every machine, so only a big-endian host swaps.
    const bool swap = host_bigendian();
    unsigned char b[109] = {};
    b[0] = h.release;
    b[1] = 2;
    b[2] = 1;
    b[3] = 0;
    h.byteorder = 2;
    h.filetype = 1;
    put16(b + 4, h.nvar, swap);
    put32(b + 6, h.nobs, swap);
    // At most 80 characters go into the 81-byte field, so byte 90 keeps its zero as terminator.
    std::memcpy(b + 10, h.datalabel, strnlen(h.datalabel, 80));
    // The stamp is renewed in h itself, so the header in memory agrees with the one written.
    dta_timestamp(h.timestamp);
    std::memcpy(b + 91, h.timestamp, 18);
    return fio_writechk(fd, b, sizeof b);
}
