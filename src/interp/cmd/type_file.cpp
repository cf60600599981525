// Showing a file in the Results window: `type` (markup and help files
// rendered, other files as text), the "*!" version lines that `which` shows,
// and the version lines of a plug-in library.  A text file is read in large
// blocks (made ahead by a thread for a regular file), other files in 512-byte
// pieces; nothing is allocated per line.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "interp_cmd_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/byte_words.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/workers.h"
#include "zanto/core/fileio.h"
#include "zanto/lang/parse.h"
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
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (bytes8_maybe_unprintable(bytes8_load(p + i)))
            break;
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

    // One whole line, its end not included, shown from its start whatever
    // came before.
    void whole_line(const unsigned char* p, std::size_t n)
    {
        after_end_ = false;
        put(p, n);
        end_line();
    }

    // Prints the pieces collected so far, one out_text each as it were;
    // returns the pending Break.
    int flush(type_print how)
    {
        int rc = break_rc;
        if (!ends_.empty() && how != type_print::each) {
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

// Bytes read at a time.
constexpr std::size_t BLOCK = 64 * PIECE;

// Blocks of a file for showing in place: each block comes with FRONT bytes
// of room before it, where the caller may put the end of the block before,
// which stays as it was until the next block is asked for.  For a regular
// file the blocks are read ahead by a thread of their own, so that the
// kernel's copy of the next blocks runs beside the showing of this one; on
// one processor, for anything but a regular file (a read of which may wait,
// where only the printing thread sees a Break) or with no thread to be had,
// each is read when asked for, BLOCK bytes at most.
class read_ahead {
public:
    static constexpr std::size_t FRONT = 64 * 1024;
    static constexpr std::size_t SLOT = 256 * 1024;
    // Slots when read ahead, and how many free slots wake the reader.
    static constexpr std::size_t AHEAD_SLOTS = 16;
    static constexpr std::size_t BATCH = 4;

    explicit read_ahead(int fd) : fd_(fd)
    {
        const bool ahead = plat_workers() >= 2 && plat_fdkind(fd) == PLAT_FILE;
        slots_ = ahead ? AHEAD_SLOTS : 2;
        if (!ahead)
            return;
        try {
            thread_ = plat_quietthread([this] { run(); });
        } catch (const std::system_error&) {}
    }
    ~read_ahead() { plat_stopthread(thread_, m_, changed_, stop_); }
    read_ahead(const read_ahead&) = delete;
    read_ahead& operator=(const read_ahead&) = delete;

    // True when the blocks are read ahead by a thread.
    bool ahead() const { return thread_.joinable(); }

    // The next block: *p is set to its bytes; returns how many, 0 at the end
    // of the file, negative for an error.
    long next(unsigned char** p)
    {
        rest_ = 0;
        if (!thread_.joinable()) {
            cur_ = (cur_ + 1) % slots_;
            *p = slot_[cur_].room() + FRONT;
            return fio_read(fd_, *p, BLOCK);
        }
        std::unique_lock<std::mutex> lock(m_);
        if (held_ == 2) {
            // The block before the last one goes back to the reader, which
            // is woken once a batch of slots is free (a wake-up is a system
            // call; the reader then fills the batch in one go).
            ++taken_;
            --held_;
            if (slots_ - (filled_ - taken_) == BATCH)
                changed_.notify_all();
        }
        if (ended_)
            return last_;
        changed_.wait(lock, [this] { return taken_ + held_ < filled_ || done_; });
        if (taken_ + held_ == filled_)
            return 0;
        const slot& s = slot_[(taken_ + held_) % slots_];
        ++held_;
        *p = s.data.get() + FRONT;
        if (s.n <= 0) {
            ended_ = true;
            last_ = s.n;
        }
        return s.n;
    }

    // Up to n bytes into buf, as fio_read reads them, after the blocks taken
    // by next().
    long read(unsigned char* buf, std::size_t n)
    {
        if (!thread_.joinable())
            return fio_read(fd_, buf, n);
        if (rest_ == 0) {
            const long got = next(&restp_);
            if (got <= 0)
                return got;
            rest_ = static_cast<std::size_t>(got);
        }
        const std::size_t k = std::min(n, rest_);
        std::memcpy(buf, restp_, k);
        restp_ += k;
        rest_ -= k;
        return static_cast<long>(k);
    }

private:
    struct slot {
        std::unique_ptr<unsigned char[]> data;
        long n = 0;
        // Made when first filled: a small file needs one or two.
        unsigned char* room()
        {
            if (!data)
                data.reset(new unsigned char[FRONT + SLOT]);
            return data.get();
        }
    };

    // A block of a regular file as one read where the system gives it
    // (the file layer's reads go 16 KB at a time): SLOT bytes, fewer only
    // at the end of the file; negative for an error.
    long read_whole(unsigned char* to) const
    {
        std::size_t done = 0;
        while (done < SLOT) {
            const long r = plat_read(fd_, to + done, SLOT - done);
            if (r < 0)
                return done > 0 ? static_cast<long>(done) : r;
            if (r == 0)
                break;
            done += static_cast<std::size_t>(r);
        }
        return static_cast<long>(done);
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            // Once the slots are full, the reader waits for a batch of them.
            if (filled_ - taken_ == slots_)
                changed_.wait(lock, [this] { return stop_ || slots_ - (filled_ - taken_) >= BATCH; });
            if (stop_)
                break;
            slot& s = slot_[filled_ % slots_];
            lock.unlock();
            const long n = read_whole(s.room() + FRONT);
            lock.lock();
            s.n = n;
            ++filled_;
            changed_.notify_all();
            if (n <= 0)
                break;
        }
        done_ = true;
        changed_.notify_all();
    }

    const int fd_;
    std::size_t slots_ = 0;
    slot slot_[AHEAD_SLOTS];
    std::mutex m_;
    std::condition_variable changed_;
    std::size_t filled_ = 0;  // blocks the reader filled
    std::size_t taken_ = 0;   // blocks the printing gave back
    bool stop_ = false, done_ = false;
    // The printing's own: blocks it holds (the last two at most), the block
    // read in place last, what read() has left of a block, and the end.
    std::size_t held_ = 0, cur_ = 0;
    unsigned char* restp_ = nullptr;
    std::size_t rest_ = 0;
    bool ended_ = false;
    long last_ = 0;
    std::thread thread_;  // last: starts once the rest is made
};

// Bytes of the text taken in pieces of 512 bytes: the pump runs and a Break
// is seen between pieces, and what a piece completes is printed before the
// next.  The Break code, else 0.
int put_pieces(text_lines& lines, const unsigned char* p, std::size_t n, type_print how)
{
    for (std::size_t at = 0; at < n; at += PIECE) {
        if (const int brk = brk_poll())
            return brk;
        lines.put(p + at, std::min(PIECE, n - at));
        if (const int brk = lines.flush(how))
            return brk;
    }
    return 0;
}

// The rest of the file through text_lines, `first` (n bytes) before it.
int type_pieces(read_ahead& input, text_lines& lines, type_print how, const unsigned char* first, std::size_t n)
{
    if (const int brk = put_pieces(lines, first, n, how))
        return brk;
    std::vector<unsigned char> block(BLOCK);
    for (;;) {
        const long got = input.read(block.data(), block.size());
        if (got <= 0)
            break;
        if (const int brk = put_pieces(lines, block.data(), static_cast<std::size_t>(got), how))
            return brk;
    }
    lines.finish();
    lines.flush(how);
    return break_rc;
}

inline bool ordinary(unsigned char c) { return c >= 32 && c <= 127 && c != '{' && c != '}'; }

// Length of the run of bytes 32 to 127 but braces at p, at most n, looked at
// eight bytes at a time.
std::size_t plain_run(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = bytes8_load(p + i);
        if (bytes8_maybe_unprintable(w) | bytes8_has(w, '{') | bytes8_has(w, '}')) {
            for (std::size_t j = 0; j < 8; ++j)
                if (!ordinary(p[i + j]))
                    return i + j;
        }
    }
    while (i < n && ordinary(p[i]))
        ++i;
    return i;
}

// Bytes `to` may take past the end of what is copied (copies go sixteen at
// a time).
constexpr std::size_t SLACK = 16;

// Copies the run of bytes 32 to 127 but braces at p (before end) to `to`;
// returns its length.  Up to SLACK bytes past it may be written.
std::size_t copy_plain(const unsigned char* p, const unsigned char* end, char* to)
{
    const std::size_t n = static_cast<std::size_t>(end - p);
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen at a time: a byte below 32 as a signed byte is a control or a
    // high byte.
    const __m128i below = _mm_set1_epi8(32), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
        const int stop = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmplt_epi8(v, below), _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close))));
        if (stop)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(stop)));
    }
#endif
    const std::size_t k = i + plain_run(p + i, n - i);
    std::memcpy(to + i, p + i, k - i);
    return k;
}

// One line as text_lines shows it with show-all: the bytes from p up to the
// first line end before `end` expanded into `to` (with SLACK bytes of room
// past the line).  Returns the line end, or null when there is none; *width
// is the line's width and *markup tells whether it holds a brace.
const unsigned char* expand_line(const unsigned char* p, const unsigned char* end, bool showtabs, char* to, int* width,
                                 bool* markup)
{
    char* const start = to;
    int col = 0;
    *markup = false;
    for (;;) {
        const std::size_t k = copy_plain(p, end, to);
        to += k;
        col += static_cast<int>(k);
        p += k;
        if (p == end)
            return nullptr;
        const unsigned char c = *p++;
        if (c == '\r' || c == '\n') {
            *width = static_cast<int>(to - start);
            return p - 1;
        }
        if (c == '{' || c == '}') {
            *markup = true;
            *to++ = static_cast<char>(c);
            ++col;
        } else if (c == '\t') {
            if (showtabs) {
                std::memcpy(to, "<T>", 3);
                to += 3;
            } else {
                // Eight blanks written, the ones past the tab stop taken
                // over by what follows.
                const int n = 8 - col % 8;
                std::memcpy(to, "        ", 8);
                to += n;
                col += n;
            }
        } else {
            *to++ = '.';
            ++col;
        }
    }
}

// The lines of one read, expanded as text_lines shows them with show-all:
// their texts one after the other, and for each its place, its width and
// whether it holds a brace.  A text holds bytes 32 to 127 only, so
// text_lines shows it as it shows the line's own bytes.  `rest` follows the
// last read's lines: the bytes from which the file goes on as pieces (a line
// longer than a read, or a last line with no end).
struct shown_line {
    std::size_t at;
    int width;
    bool markup;
};
struct shown_read {
    long n = 0;  // bytes read
    std::vector<shown_line> lines;
    std::unique_ptr<char[]> text;
    bool last = false;  // no lines after these: `rest` is what is left
    std::string rest;
};

// The reads of a file made into shown lines ahead of the printing, by a
// thread of their own where the reads come ahead, so that the expanding
// runs beside the printing of the lines before; else each read is made into
// lines when asked for.  While it runs it is the only user of the input.
class line_expander {
public:
    // A read expanded: 8 characters for a tab at most.
    static constexpr std::size_t WIDEST = 8 * (read_ahead::FRONT + read_ahead::SLOT) + SLACK + 64;

    line_expander(read_ahead& input, bool showtabs) : input_(input), showtabs_(showtabs)
    {
        if (!input.ahead() || plat_workers() < 3)
            return;
        try {
            thread_ = plat_quietthread([this] { run(); });
        } catch (const std::system_error&) {}
    }
    ~line_expander() { stop(); }
    line_expander(const line_expander&) = delete;
    line_expander& operator=(const line_expander&) = delete;

    // The next read's lines; the ones before go back.  After one that is
    // `last`, the input is the caller's again (stop() first).
    shown_read& next()
    {
        if (!thread_.joinable()) {
            expand(reads_[0]);
            return reads_[0];
        }
        std::unique_lock<std::mutex> lock(m_);
        if (holding_) {
            holding_ = false;
            ++taken_;
            // The expander waits for a batch of free reads at a time.
            if (READS - (made_ - taken_) == BATCH)
                changed_.notify_all();
        }
        taking_ = true;
        changed_.wait(lock, [this] { return taken_ < made_; });
        taking_ = false;
        holding_ = true;
        return reads_[taken_ % READS];
    }

    // Ends the expanding thread (at once: reads it made and no one takes are
    // dropped).
    void stop() { plat_stopthread(thread_, m_, changed_, stop_); }

private:
    static constexpr std::size_t READS = 4;
    static constexpr std::size_t BATCH = 2;

    void run()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_);
            if (made_ - taken_ == READS)
                changed_.wait(lock, [this] { return stop_ || READS - (made_ - taken_) >= BATCH; });
            if (stop_)
                return;
            shown_read& r = reads_[made_ % READS];
            lock.unlock();
            expand(r);
            lock.lock();
            ++made_;
            if (taking_)
                changed_.notify_all();
            if (r.last)
                return;
        }
    }

    // The lines of the next read into r.
    void expand(shown_read& r)
    {
        r.lines.clear();
        r.rest.clear();
        r.last = false;
        if (!r.text)
            r.text.reset(new char[WIDEST]);
        unsigned char* block = nullptr;
        const long n = input_.next(&block);
        r.n = n;
        if (n <= 0) {
            r.last = true;
            r.rest.assign(reinterpret_cast<const char*>(carry_), carried_);
            return;
        }
        unsigned char* const buf = block - carried_;
        if (carried_ > 0)
            std::memcpy(buf, carry_, carried_);
        const std::size_t have = carried_ + static_cast<std::size_t>(n);
        std::size_t at = 0;
        if (skip_ && carried_ == 0 && buf[0] == skip_)
            at = 1;
        skip_ = 0;
        const unsigned char* const end = buf + have;
        std::size_t to = 0;
        while (at < have) {
            int width = 0;
            bool markup = false;
            const unsigned char* e = expand_line(buf + at, end, showtabs_, r.text.get() + to, &width, &markup);
            if (!e)
                break;
            r.lines.push_back({to, width, markup});
            to += static_cast<std::size_t>(width);
            // CR LF and LF CR end one line.
            const unsigned char pair = *e == '\r' ? '\n' : '\r';
            at = static_cast<std::size_t>(e - buf) + 1;
            if (at == have)
                skip_ = pair;
            else if (buf[at] == pair)
                ++at;
        }
        // What is left of a line waits for the next read.
        carry_ = buf + at;
        carried_ = have - at;
        if (carried_ > read_ahead::FRONT) {
            // A line longer than that: the rest of the file as pieces.
            r.last = true;
            r.rest.assign(reinterpret_cast<const char*>(carry_), carried_);
        }
    }

    read_ahead& input_;
    const bool showtabs_;
    // The expanding's own: a line begun in the last read, and the line end
    // that pairs with the last one, to pass over.
    const unsigned char* carry_ = nullptr;
    std::size_t carried_ = 0;
    unsigned char skip_ = 0;
    shown_read reads_[READS];
    std::mutex m_;
    std::condition_variable changed_;
    std::size_t made_ = 0, taken_ = 0;
    bool stop_ = false;
    bool taking_ = false;   // the printing waits for a read
    bool holding_ = false;  // the printing holds the read it took last
    std::thread thread_;    // last: starts once the rest is made
};

// Show-all `type` where the Results take whole lines (out_plainlines): the
// lines of each read, expanded ahead (line_expander), written straight into
// the Results; a line with a brace, or one a write of a log's buffer falls
// within, goes through text_lines and out_textpieces as every line did
// before, and so does the rest of the file after a line longer than a read,
// and the last line when it has no end.  -1 when the Results take no lines
// now (nothing is read).
int type_wholelines(read_ahead& input, bool showtabs)
{
    out_plainlines out;
    if (!out.begin())
        return -1;
    bool taking = true;
    text_lines lines(true, showtabs);
    line_expander ahead(input, showtabs);
    for (;;) {
        shown_read& r = ahead.next();
        // The Break polls of the pieces read.
        if (r.n > 0)
            if (const int brk = brk_poll(static_cast<int>((static_cast<std::size_t>(r.n) + PIECE - 1) / PIECE)))
                return brk;
        if (!taking)
            taking = out.begin();
        for (const shown_line& l : r.lines) {
            const char* text = r.text.get() + l.at;
            if (taking && !l.markup && out.fits(l.width)) {
                out.line(text, l.width);
            } else {
                out.end();
                lines.whole_line(reinterpret_cast<const unsigned char*>(text), static_cast<std::size_t>(l.width));
                if (const int brk = lines.flush(type_print::pieces))
                    return brk;
                taking = out.begin();
            }
        }
        // The lines of the read go out.
        out.end();
        taking = out.begin();
        if (r.last) {
            out.end();
            // With the expander stopped the input is the printing's again (r
            // lives as long as the expander).
            ahead.stop();
            return type_pieces(input, lines, type_print::pieces, reinterpret_cast<const unsigned char*>(r.rest.data()),
                               r.rest.size());
        }
    }
}

}  // namespace

int type_textfile(const char* name, bool showall, bool showtabs, type_print how)
{
    const int fd = fio_open(name, FIO_TEXT);
    if (fd < 0)
        return -fd;
    open_file file(fd);
    out_classguard guard(OUT_RESULT);
    out_bulkguard bulk;
    read_ahead input(fd);
    if (showall && how == type_print::together) {
        const int rc = type_wholelines(input, showtabs);
        if (rc >= 0)
            return rc;
    }
    text_lines lines(showall, showtabs);
    return type_pieces(input, lines, how, nullptr, 0);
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
