// Showing a file in the Results window: `type` (markup and help files
// rendered, other files as text), the "*!" version lines that `which` shows,
// and the version lines of a plug-in library.  Files are read in 512-byte
// pieces; nothing is allocated per line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "interp_cmd_private.h"
#include "zanto/platform/break.h"
#include "zanto/core/fileio.h"
#include "zanto/data/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/output/print_bulk.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"

namespace {

constexpr std::size_t PIECE = 512;
constexpr std::size_t WIDEST = 80;  // a longer line is printed in pieces

// Closes a file of the file layer on every way out.
struct open_file {
    int fd;
    explicit open_file(int f) : fd(f) {}
    ~open_file()
    {
        if (fd >= 0)
            fio_close(fd);
    }
    open_file(const open_file&) = delete;
    open_file& operator=(const open_file&) = delete;
};

// Length of the run of bytes 32 to 127 at p, at most n: eight at a time
// while none of the eight is below 32 or above 127.
std::size_t ordinary_run(const unsigned char* p, std::size_t n)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        // A high bit set, or a byte that borrows below 32.
        if ((w | (w - 32 * ones)) & highs)
            break;
    }
    while (i < n && p[i] >= 32 && p[i] <= 127)
        ++i;
    return i;
}

// The lines of a text file as they are shown: tabs expanded (or shown as
// "<T>"), other control and non-ASCII bytes as ".", long lines in pieces,
// and, without show-all, only the lines that begin with "*!".  The pieces to
// print collect in one text with their ends, printed together by flush().
class text_lines {
public:
    text_lines(bool showall, bool showtabs) : showall_(showall), showtabs_(showtabs)
    {
        text_.reserve(16 * PIECE);
        ends_.reserve(PIECE);
        start_line();
    }

    // A piece of the file.
    void put(const unsigned char* p, std::size_t n)
    {
        std::size_t i = 0;
        while (i < n) {
            const unsigned char c = p[i];
            if (c == '\r' || c == '\n') {
                ++i;
                // CR LF and LF CR end one line.
                if (after_end_ && c != last_end_) {
                    after_end_ = false;
                    continue;
                }
                end_line();
                after_end_ = true;
                last_end_ = c;
                continue;
            }
            after_end_ = false;
            if (decided_ && !shown_) {
                // A hidden line: on to its end.
                while (i < n && p[i] != '\r' && p[i] != '\n')
                    ++i;
                continue;
            }
            if (decided_ && c >= 32 && c <= 127) {
                // A run of ordinary characters, appended up to the piece length.
                const std::size_t room = WIDEST + 1 - waiting();
                const std::size_t take = ordinary_run(p + i, std::min(n - i, room));
                text_.append(reinterpret_cast<const char*>(p + i), take);
                col_ += static_cast<int>(take);
                i += take;
                if (waiting() > WIDEST)
                    emit_piece();
                continue;
            }
            one(c);
            ++i;
            if (waiting() > WIDEST)
                emit_piece();
        }
    }

    // The end of the file: a last line that is not empty is printed.
    void finish()
    {
        if (waiting() > 0 && decided_ && shown_) {
            text_ += '\n';
            ends_.push_back(static_cast<int>(text_.size()));
            piece_ = text_.size();
        }
    }

    // Prints the pieces collected so far, one out_text each as it were;
    // returns the pending Break.
    int flush(type_print how)
    {
        int rc = break_rc;
        if (!ends_.empty() && how == type_print::together) {
            int done = 0;
            rc = out_textpieces(std::string_view(text_.data(), piece_), ends_, &done);
        } else if (!ends_.empty()) {
            std::size_t from = 0;
            for (const int end : ends_) {
                rc = out_text(std::string_view(text_.data() + from, static_cast<std::size_t>(end) - from));
                if (rc)
                    break;
                from = static_cast<std::size_t>(end);
            }
        }
        // What waits of the current piece moves to the front.
        text_.erase(0, piece_);
        piece_ = 0;
        ends_.clear();
        return rc;
    }

private:
    // Characters of the piece being collected.
    std::size_t waiting() const { return text_.size() - piece_; }

    void one(unsigned char c)
    {
        if (c == '\t') {
            if (showtabs_) {
                text_ += "<T>";
            } else {
                const int n = 8 - col_ % 8;
                text_.append(static_cast<std::size_t>(n), ' ');
                col_ += n;
            }
        } else {
            text_ += (c < 32 || c > 127) ? '.' : static_cast<char>(c);
            ++col_;
        }
        // The line is shown or hidden once it reaches exactly column 2.
        if (!decided_ && col_ == 2) {
            decided_ = true;
            shown_ = text_.compare(piece_, 2, "*!") == 0;
        }
    }
    // More than the piece length is waiting: it is printed without a line end.
    void emit_piece()
    {
        if (shown_ && decided_) {
            ends_.push_back(static_cast<int>(text_.size()));
            piece_ = text_.size();
        } else {
            text_.resize(piece_);
        }
    }
    void start_line()
    {
        text_.resize(piece_);
        col_ = 0;
        decided_ = showall_;
        shown_ = showall_;
    }
    void end_line()
    {
        if (decided_ && shown_) {
            text_ += '\n';
            ends_.push_back(static_cast<int>(text_.size()));
            piece_ = text_.size();
        }
        start_line();
    }

    bool showall_, showtabs_;
    std::string text_;       // pieces to print, then the piece being collected
    std::vector<int> ends_;  // end of each piece to print in text_
    std::size_t piece_ = 0;  // start of the piece being collected
    int col_ = 0;
    bool decided_ = false, shown_ = false;
    bool after_end_ = false;
    unsigned char last_end_ = 0;
};

}  // namespace

int type_textfile(const char* name, bool showall, bool showtabs, type_print how)
{
    const int fd = fio_open(name, FIO_TEXT);
    if (fd < 0)
        return -fd;
    open_file file(fd);
    out_classguard guard(OUT_RESULT);
    out_bulkguard bulk;
    text_lines lines(showall, showtabs);
    // Read in large blocks, taken in pieces of 512 bytes: the pump runs and a
    // Break is seen between pieces, and what a piece completes is printed
    // before the next.
    std::vector<unsigned char> block(64 * PIECE);
    unsigned char* buf = block.data();
    for (;;) {
        const long n = fio_read(fd, buf, block.size());
        if (n <= 0)
            break;
        for (long at = 0; at < n; at += static_cast<long>(PIECE)) {
            if (const int brk = brk_poll())
                return brk;
            const std::size_t len = std::min(PIECE, static_cast<std::size_t>(n - at));
            lines.put(buf + at, len);
            if (const int brk = lines.flush(how))
                return brk;
        }
    }
    lines.finish();
    lines.flush(how);
    return break_rc;
}

int type_qtxfile(const char* name)
{
    const int fd = fio_open(name, FIO_TEXT);
    if (fd < 0)
        return -fd;
    open_file file(fd);
    if (out_quiet >= OUT_QUIETLY || !qtx_current)
        return 0;
    out_bulkguard bulk;
    int lineend = 0;
    qtx_writetext_begin(&lineend);
    char buf[PIECE];
    for (;;) {
        if (const int brk = brk_poll())
            return brk;
        const long n = fio_read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        qtx_writetext(&lineend, qtx_current, buf, static_cast<int>(n));
    }
    return break_rc;
}

int type_pluginversion(const char* name)
{
    const int fd = fio_open(name, 0);
    if (fd < 0)
        return -fd;
    open_file file(fd);
    if (out_quiet >= OUT_QUIETLY)
        return 0;
    out_classguard guard(OUT_RESULT);
    static constexpr char marker[] = "pluginversionnumber*!";
    constexpr std::size_t mlen = sizeof marker - 1;
    constexpr std::size_t reach = 80;  // the version text ends within this many bytes
    // A marker or text that crosses the end of a piece is completed by
    // moving the rest to the front and reading on.
    char buf[PIECE + mlen + reach];
    std::size_t have = 0;
    for (bool eof = false; !eof;) {
        if (const int brk = brk_poll())
            return brk;
        const long n = fio_read(fd, buf + have, PIECE);
        if (n <= 0)
            eof = true;
        else
            have += static_cast<std::size_t>(n);
        std::size_t carry = have > mlen - 1 ? have - (mlen - 1) : 0;  // a marker's possible start
        for (std::size_t pos = 0; pos + mlen <= have;) {
            const void* hit = memmem(buf + pos, have - pos, marker, mlen);
            if (!hit)
                break;
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - buf);
            const std::size_t text = at + mlen - 2;  // from the marker's last two characters "*!"
            std::size_t end = text;
            while (end < have && end - text < reach && buf[end] != '\r' && buf[end] != '\n' && buf[end] != '\0')
                ++end;
            if (end == have && end - text < reach && !eof) {
                carry = at;  // the text goes on in the next piece
                break;
            }
            if (end < have && end - text < reach) {
                out_text(std::string(buf + text, end - text));
                if (const int brk = out_nl())
                    return brk;
            }
            pos = at + mlen;
            carry = std::max(carry, pos);
        }
        if (carry > have)
            carry = have;
        std::memmove(buf, buf + carry, have - carry);
        have -= carry;
    }
    return break_rc;
}

int cmd_type(int)
{
    tok_push("using");
    if (const int rc = prs_standard_plain(prs_required, prs_optional))
        return rc;
    const bool showtabs = prs_opt_onoff("showtabs", 1, 0) != 0;
    const bool asis = prs_opt_onoff("asis", 1, 0) != 0;
    const bool qtx = !asis && prs_opt_onoff("qtx", 3, 0) != 0;
    const bool starbang = !qtx && prs_opt_onoff("starbang", 4, 0) != 0;
    if (const int rc = prs_opt_check())
        return rc;
    const bool showall = !starbang || qtx;
    char name[PATH_BUFSIZE];
    std::snprintf(name, sizeof name, "%s", prs_cmd.using_name);
    fname_absolute(name);
    // Command links in a document from the net ask before they run.
    struct link_kind_guard {
        qtx_context* ctx = nullptr;
        int saved = 0;
        ~link_kind_guard()
        {
            if (ctx)
                qtx_setcmdlinkkind(ctx, saved);
        }
    } links;
    if (path_isurl(name) && qtx_current) {
        links.ctx = qtx_current;
        links.saved = qtx_setcmdlinkkind(qtx_current, QTX_LK_CONFIRM);
    }
    if (asis)
        return type_textfile(name, showall, showtabs);
    char ext[9];
    path_ext(ext, name, sizeof ext);
    if (qtx || std::strcmp(ext, ".qtx") == 0 || std::strcmp(ext, ".QTX") == 0)
        return type_qtxfile(name);
    if (std::strcmp(ext, ".hlp") == 0 || std::strcmp(ext, ".HLP") == 0) {
        out_qtx("{s6hlp}\n");
        return type_qtxfile(name);
    }
    return type_textfile(name, showall, showtabs);
}
