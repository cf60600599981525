// Checksums and checksum files: the `checksum` command and the verification
// of fetched files against the ".sum" file beside their source.
#include "zanto/platform/break.h"
#include "zanto/datafiles/checksum.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/core/fileio.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "text_private.h"

namespace {

constexpr std::uint32_t CKSUM_POLY = 0x04C11DB7u;
constexpr std::size_t CKSUM_BLOCK = 16384;
// Longest checksum file accepted, in bytes. A line of three ten-digit numbers with two spaces and
// a newline takes 33.
constexpr std::size_t SUMFILE_MAX = 99;

// Builds the table at compile time, working from the high bit down: each entry is the remainder
// left by one byte after eight shifts. For i = 1, seven shifts bring the bit to 0x80000000 and the
// eighth drops it and leaves CKSUM_POLY, so t[1] is 0x04C11DB7.
constexpr std::array<std::uint32_t, 256> make_table()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ CKSUM_POLY : c << 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<std::uint32_t, 256> crc_table = make_table();

// Unsigned decimal number at p (blanks, tabs and line ends skipped first);
// false when there is none or it does not fit 32 bits.
bool read_unsigned(const char*& p, std::uint32_t& out)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    std::uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + std::uint64_t(*p - '0');
        // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // cannot overflow 64 bits. 4294967295 passes; 4294967296 fails on its last digit.
        if (v > 0xFFFFFFFFull)
            return false;
        ++p;
    }
    out = std::uint32_t(v);
    return true;
}

// The checksum file's name for `save`: the file's name without directory and
// extension, plus ".sum", in the current directory.
std::string sumname_for(const char* file)
{
    // For example, "data/auto.dta" splits to "auto.dta", loses its extension and becomes
    // "auto.sum", which is then made absolute.
    char dir[PATH_BUFSIZE], name[PATH_BUFSIZE];
    path_split(file, dir, name);
    path_stripext(name);
    char full[PATH_BUFSIZE];
    lex_copyn(full, (std::string(name) + ".sum").c_str(), sizeof full);
    fname_absolute(full);
    return full;
}

// Writes the checksum file: 0 or a return code after its message.
int write_sumfile(const std::string& name, bool replace, const cksum_record& rec)
{
    const int fd = fio_open(name.c_str(), FIO_WRITE | (replace ? FIO_REPLACE : 0));
    // A negative descriptor carries the return code with its sign flipped.
    if (fd < 0)
        return -fd;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%u %u %u\n", rec.version, rec.length, rec.checksum);
    // Both results are taken before either is tested, so the descriptor is closed even after a
    // short write, and a failure that shows only at close still counts.
    const bool short_write = fio_write(fd, line, std::size_t(n)) != n;
    const bool close_failed = fio_close(fd) != 0;
    if (short_write || close_failed) {
        fio_eraseregular(name.c_str());  // never a device or FIFO written through
        return err_file(693, name.c_str());
    }
    return 0;
}

}  // namespace

// Folds n bytes into a running checksum. All state is in crc, so a file may be fed in blocks of
// any size with the same result, provided the order is kept. The table index stays within 0 to 255
// because crc >> 24 and p[i] are both eight-bit values.
std::uint32_t cksum_update(std::uint32_t crc, const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        crc = (crc << 8) ^ crc_table[(crc >> 24) ^ p[i]];
    return crc;
}

// Appends the length, low byte first and without leading zero bytes, then complements. Length 300
// (0x12C) feeds 0x2C and then 0x01. An empty file feeds nothing, so its checksum is ~0, or
// 4294967295.
std::uint32_t cksum_finish(std::uint32_t crc, std::uint32_t length)
{
    for (; length != 0; length >>= 8) {
        const unsigned char b = static_cast<unsigned char>(length & 0xFF);
        crc = cksum_update(crc, &b, 1);
    }
    return ~crc;
}

// Returns 0 on success, 1 when the name is null, a URL or cannot be opened, 2 on a read error and
// 3 on a Break. rec is filled only on success.
int cksum_file(const char* name, cksum_record& rec)
{
    if (name == nullptr || path_isurl(name))
        return 1;
    const int fd = fio_open(name, FIO_QUIET | FIO_NOURL);
    if (fd < 0)
        return 1;
    std::uint32_t crc = 0, length = 0;
    unsigned char buf[CKSUM_BLOCK];
    for (;;) {
        const long n = fio_read(fd, buf, sizeof buf);
        if (n < 0) {
            // A Break that ends a read waiting on a FIFO or device is a
            // Break, not a read error.
            fio_close(fd);
            return break_rc ? 3 : 2;
        }
        if (n == 0)
            break;
        // A huge file or an endless device ends at a Break.
        if (brk_pollread(n)) {
            fio_close(fd);
            return 3;
        }
        crc = cksum_update(crc, buf, std::size_t(n));
        length += std::uint32_t(n);  // a count modulo 2^32, as the file format keeps it
    }
    fio_close(fd);
    rec.version = 1;
    rec.length = length;
    rec.checksum = cksum_finish(crc, length);
    return 0;
}

// Returns 0 on success, 1 when the file cannot be opened, 2 when it cannot be read or is too long,
// and 3 when it does not begin with three valid numbers. Text after the third number is ignored.
int cksum_readsum(cksum_record& rec, const char* sumname)
{
    const int fd = fio_open(sumname, FIO_QUIET | FIO_NOURL);
    if (fd < 0)
        return 1;
    char text[SUMFILE_MAX + 2] = {};
    // Asks for one byte more than the limit, so a file that is too long shows up as n = 100. The
    // buffer has yet another byte for the terminator.
    const long n = fio_read(fd, text, SUMFILE_MAX + 1);
    fio_close(fd);
    if (n < 0 || n > long(SUMFILE_MAX))
        return 2;
    text[n] = '\0';
    const char* p = text;
    cksum_record r;
    if (!read_unsigned(p, r.version) || !read_unsigned(p, r.length) || !read_unsigned(p, r.checksum))
        return 3;
    // Copied only once all three numbers have parsed, so a malformed file leaves the caller's
    // record as it was.
    rec = r;
    return 0;
}

// Checks local against the ".sum" file beside source. Returns 0 on a match or when there is
// nothing to compare, otherwise a return code; report decides whether its message is also shown. A
// Break gives RC_BREAK without a message here.
int cksum_verify(const char* source, const char* local, bool report)
{
    char dir[PATH_BUFSIZE], name[PATH_BUFSIZE];
    path_split(source, dir, name);
    char ext[PATH_BUFSIZE];
    path_ext(ext, name, PATH_BUFSIZE);
    if (std::strcmp(ext, ".sum") == 0)
        return 0;  // a checksum file is not itself checked
    path_stripext(name);
    std::string sumfile = std::string(name) + ".sum";
    char joined[PATH_BUFSIZE];
    path_join(joined, sizeof joined, dir, sumfile.c_str());

    // A remote checksum file is fetched into a temporary copy first.
    std::string readfrom = joined;
    std::string fetched;
    if (path_isurl(joined)) {
        char tmp[PATH_BUFSIZE];
        tmp_newname(tmp, sizeof tmp);
        if (fio_fetch(joined, tmp, FIO_NOCHECKSUM | FIO_QUIET) != 0) {
            fio_erase(tmp);
            return 0;  // no checksum file: nothing to check
        }
        fetched = readfrom = tmp;
    }
    cksum_record want;
    const int rrc = cksum_readsum(want, readfrom.c_str());
    // fetched is set only for a temporary copy, so a checksum file read in place is never erased.
    // This comes before the rrc tests so that every outcome removes the copy.
    if (!fetched.empty())
        fio_erase(fetched.c_str());
    if (rrc == 1)
        return 0;
    if (rrc == 2)
        return report ? err_file(692, joined) : 692;
    if (rrc == 3)
        return report ? err_msg(616) : 616;

    cksum_record have;
    const int crc = cksum_file(local, have);
    if (crc == 3)
        return RC_BREAK;
    if (crc == 0) {
        // Only version 1 records can be compared with what cksum_file computes; other versions
        // pass unchecked.
        if (want.version != 1)
            return 0;
        if (have.length == want.length && have.checksum == want.checksum)
            return 0;
    }
    // Reached on a mismatch, and also when the local file could not be opened or read.
    return report ? err_msg(639) : 639;
}

int cksum_verify_download(const char* local, const char* url) { return cksum_verify(url, local, true); }

int cmd_checksum(int)
{
    tok_stateguard guard;
    const std::string line = txt_detail::using_in_front(tok_rest());
    tok_begin(line.c_str());
    if (int rc = prs_standard_plain(prs_required, prs_optional))
        return rc;
    char saving[PATH_BUFSIZE] = {};
    const int saving_given = prs_opt_using(2, saving, true);
    const bool save = prs_opt_find(false, 4, "save") != 0;
    // Looked up only together with save; saving() carries its own replace, reported as
    // saving_given == 2.
    const bool replace = save && prs_opt_find(false, 7, "replace") != 0;
    if (int rc = prs_opt_check())
        return rc;
    std::snprintf(fname_buf, sizeof fname_buf, "%s", prs_cmd.using_name);
    fname_absolute(fname_buf);
    const std::string file = fname_buf;

    cksum_record rec;
    if (path_isurl(file.c_str())) {
        char tmp[PATH_BUFSIZE];
        tmp_newname(tmp, sizeof tmp);
        if (const int rc = fio_fetch(file.c_str(), tmp, FIO_NOCHECKSUM)) {
            fio_erase(tmp);
            return rc;
        }
        const int crc = cksum_file(tmp, rec);
        // Erased before the result is examined, so no return below leaves the temporary file
        // behind.
        fio_erase(tmp);
        if (crc == 3)
            return RC_BREAK;
        if (crc != 0)
            return err_file(692, file.c_str());
    } else {
        const int crc = cksum_file(file.c_str(), rec);
        if (crc == 1)
            return err_file(601, file.c_str());
        if (crc == 2)
            return err_file(692, file.c_str());
        if (crc == 3)
            return RC_BREAK;
    }

    // saving() takes precedence over save when both are given. Either one ends the command here,
    // before the display and the stored results.
    if (saving_given)
        return write_sumfile(saving, saving_given == 2, rec);
    if (save)
        return write_sumfile(sumname_for(file.c_str()), replace, rec);

    // The 80 extra bytes cover the fixed words and two ten-digit numbers, 45 characters together,
    // plus the terminator.
    char text[PATH_BUFSIZE + 80];
    std::snprintf(text, sizeof text, "Checksum for %s = %u, size = %u", file.c_str(), rec.checksum, rec.length);
    out_textin(OUT_RESULT, text);
    out_nl();
    res_rclass_begin();
    res_r_scalar("version", rec.version);
    res_r_scalar("filelen", rec.length);
    res_r_scalar("checksum", rec.checksum);
    // Slots 1 to 3 follow the field order of the checksum file: version, length, checksum.
    res_store.oldres[1] = rec.version;
    res_store.oldres[2] = rec.length;
    res_store.oldres[3] = rec.checksum;
    return 0;
}
