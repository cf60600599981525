// filefilter: copies a file byte for byte while replacing every occurrence
// of one byte sequence by another; both are written as text with backslash
// escapes for line ends, quotes, the backslash and any byte by its code.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "text_private.h"

namespace {

constexpr std::size_t FFILT_MAXSEQ = 1023;
constexpr std::size_t FFILT_CHUNK = 3072;
constexpr std::size_t FFILT_BUFSIZE = 4096;

// An escape error: a newline and the message in the error style; 198.
int escape_error(const std::string& text)
{
    out_classguard keep;
    out_nlin(OUT_ERROR);
    out_text(text);
    out_nl();
    return 198;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

int ffilt_hexval(char c)
{
    if (c >= '1' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Resolves the escapes of text in place: 0, or 198 after the message.
int ffilt_unescape(std::string& text)
{
    std::size_t i = 0;
    while ((i = text.find('\\', i)) != std::string::npos) {
        auto at = [&](std::size_t k) { return i + k < text.size() ? text[i + k] : '\0'; };
        const char c1 = at(1), c2 = at(2), c3 = at(3), c4 = at(4);
        std::string produced;
        std::size_t used = 0;  // characters of the escape, backslash included
        if (is_digit(c1) && is_digit(c2) && is_digit(c3) && c4 == 'd') {
            const int v = (c1 - '0') * 100 + (c2 - '0') * 10 + (c3 - '0');
            if (v > 255)
                return escape_error(std::string("Ascii code ") + c1 + c2 + c3 + " is out of range [0...255]");
            produced.assign(1, char(v));
            used = 5;
        } else if (is_hex(c1) && is_hex(c2) && c3 == 'h') {
            if (is_lower(c1) || is_lower(c2))
                return escape_error(
                    "Unresolved backslash sequence.\nNo lowercase letters are allowed in hexidecimal codes.");
            produced.assign(1, char(ffilt_hexval(c1) * 16 + ffilt_hexval(c2)));
            used = 4;
        } else if (c1 == 'B' && c2 == 'S') {
            produced = "\\", used = 3;
        } else if (c1 == 'L' && c2 == 'Q') {
            produced = "`", used = 3;
        } else if (c1 == 'R' && c2 == 'Q') {
            produced = "'", used = 3;
        } else if (c1 == 'Q') {
            produced = "\"", used = 2;
        } else if (c1 == 'M' || c1 == 'r') {
            produced = "\r", used = 2;
        } else if (c1 == 'U' || c1 == 'n') {
            produced = "\n", used = 2;
        } else if (c1 == 'W') {
            produced = "\r\n", used = 2;
        } else if (c1 == 't') {
            produced = "\t", used = 2;
        } else if (c1 == '$') {
            produced = "$", used = 2;
        } else if (is_upper(c1)) {
            return escape_error("Unresolved backslash sequence.\nUse '\\BS' to represent a backslash character.");
        } else {
            return escape_error(
                "Unresolved backslash escape sequence.\nUse '\\BS' to represent a backslash character.");
        }
        text.replace(i, used, produced);
        i += produced.size();  // produced bytes are never read as an escape
    }
    return 0;
}

namespace {

// The copy: bytes are read in chunks into one buffer, searched for the
// first byte of the from sequence and compared only at candidates; each
// occurrence found (left to right, never overlapping) is replaced, and the
// output written chunk by chunk.
struct ffilt_copier {
    int in = -1, out = -1;
    std::string from, to;
    long occurrences = 0;
    bool read_failed = false, write_failed = false;
    std::vector<char> buf = std::vector<char>(FFILT_BUFSIZE);
    std::size_t start = 0, end = 0;  // unprocessed bytes [start, end)
    bool eof = false;

    ffilt_copier() = default;
    ffilt_copier(const ffilt_copier&) = delete;
    ffilt_copier& operator=(const ffilt_copier&) = delete;
    ~ffilt_copier()
    {
        if (in >= 0)
            fio_close(in);
    }

    void put(const char* p, std::size_t n)
    {
        if (n == 0 || write_failed)
            return;
        if (fio_write(out, p, n) != long(n))
            write_failed = true;
    }
    // Reads the next chunk behind the unprocessed bytes: false at the end
    // of the input or after a read error.
    bool refill()
    {
        if (eof)
            return false;
        if (start > 0) {
            std::memmove(buf.data(), buf.data() + start, end - start);
            end -= start;
            start = 0;
        }
        const long n = fio_read(in, buf.data() + end, std::min(FFILT_CHUNK, buf.size() - end));
        if (n < 0)
            read_failed = true;
        if (n <= 0) {
            eof = true;
            return false;
        }
        end += std::size_t(n);
        return true;
    }
    int run()
    {
        const std::size_t f = from.size();
        for (;;) {
            if (brk_poll())
                return break_rc;
            if (start == end && !refill())
                break;
            if (f == 0) {
                put(buf.data() + start, end - start);
                start = end;
                continue;
            }
            const char* b = buf.data();
            const void* hit = std::memchr(b + start, from[0], end - start);
            if (hit == nullptr) {
                put(b + start, end - start);
                start = end;
                continue;
            }
            const std::size_t n = std::size_t(static_cast<const char*>(hit) - b);
            if (n + f > end) {
                // The candidate runs past the bytes read so far.
                put(b + start, n - start);
                start = n;
                if (!refill()) {
                    put(buf.data() + start, end - start);
                    start = end;
                    break;
                }
                continue;
            }
            if (std::memcmp(b + n, from.data(), f) == 0) {
                put(b + start, n - start);
                put(to.data(), to.size());
                ++occurrences;
                start = n + f;
            } else {
                put(b + start, n + 1 - start);
                start = n + 1;
            }
        }
        return read_failed ? 692 : 0;
    }
};

void set_results(long count, std::size_t from, std::size_t to)
{
    res_rclass_begin();
    res_r_scalar("occurrences", double(count));
    res_r_scalar("bytes_from", double(from));
    res_r_scalar("bytes_to", double(to));
    res_store.oldres[1] = double(count);
    res_store.oldres[2] = double(from);
    res_store.oldres[3] = double(to);
}

// An option's one word, quotes removed: 1 when given, 0 when absent, -1
// when it is not one word of at most 1023 characters.
int sequence_option(const char* name, std::string& out)
{
    char raw[FFILT_MAXSEQ + 64];
    prs_opt_string(name, 1, raw, sizeof raw);
    if (prs_cmd.opts.last_found == 0)
        return 0;
    std::string t = raw;
    const std::size_t b = t.find_first_not_of(' ');
    t = b == std::string::npos ? std::string() : t.substr(b, t.find_last_not_of(' ') - b + 1);
    if (t.size() >= 4 && t.compare(0, 2, "`\"") == 0 && t.compare(t.size() - 2, 2, "\"'") == 0) {
        t = t.substr(2, t.size() - 4);
    } else if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
        t = t.substr(1, t.size() - 2);
    } else if (t.find(' ') != std::string::npos) {
        return -1;
    }
    if (t.size() > FFILT_MAXSEQ)
        return -1;
    out = t;
    return 1;
}

}  // namespace

int cmd_filefilter(int)
{
    if (prs_cmd.by_state != 0)
        return err_msg(RC_NOTBYABLE);
    char oldname[PATH_BUFSIZE], newname[PATH_BUFSIZE];
    if (int rc = tok_filespec(oldname))
        return err_msg(rc);
    if (int rc = tok_filespec(newname))
        return err_msg(rc);
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    std::string from, to;
    const int have_from = sequence_option("from", from);
    const int have_to = sequence_option("to", to);
    const bool replace = prs_opt_find(false, 1, "replace") != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (have_from < 0)
        return out_errline("option from() incorrectly specified\n", 198);
    if (have_to < 0)
        return out_errline("option to() incorrectly specified\n", 198);
    if (have_from == 0)
        return out_errline("from() required\n", 198);
    if (have_to == 0)
        return out_errline("to() required\n", 198);

    if (plat_stat(oldname) == PLAT_NONE)
        return err_file(601, oldname);
    const bool new_exists = plat_stat(newname) != PLAT_NONE;
    if (!replace && new_exists)
        return err_file(602, newname);
    if (std::strcmp(oldname, newname) == 0 || plat_samefile(oldname, newname)) {
        out_classguard keep;
        out_nlin(OUT_ERROR);
        out_text(std::string(oldname) + " and " + newname + " must be different.");
        out_nl();
        return 602;
    }
    // Both texts are checked before anything is deleted.
    if (int rc = ffilt_unescape(from))
        return rc;
    if (int rc = ffilt_unescape(to))
        return rc;
    if (replace && new_exists)
        txt_detail::note(std::string("(file ") + newname + " was replaced)");
    if (from.empty())
        txt_detail::note("(from() option is empty, therefore whole operation is irrelevant;\n"
                         " input file will be copied to output file)");

    ffilt_copier copy;
    copy.from = from;
    copy.to = to;
    copy.in = fio_open(oldname, FIO_QUIET);
    if (copy.in < 0)
        return err_file(603, oldname);
    // The file layer replaces a regular file, follows a link and writes
    // through a device or FIFO; it never erases what is not a regular file.
    // The new file is erased on every way out but the one that wrote it
    // whole; the copier closes the input on every way out.
    fio_inplacefile out;
    copy.out = out.open(newname, FIO_WRITE | FIO_QUIET | (replace ? FIO_REPLACE : 0));
    if (copy.out < 0)
        return err_file(603, newname);
    res_rclass_begin();
    const int rc = copy.run();
    fio_close(copy.in);
    copy.in = -1;
    const bool close_failed = !out.close();
    if (rc != 0) {
        set_results(0, from.size(), to.size());
        out.discard();
        if (rc == 692)
            return err_file(692, oldname);
        return rc;
    }
    if (copy.write_failed || close_failed) {
        set_results(0, from.size(), to.size());
        out.discard();
        return err_file(693, newname);
    }
    out.keep();
    set_results(copy.occurrences, from.size(), to.size());
    return 0;
}
