// Runs of plain text written without the renderer's scan: while a context is
// in line mode with nothing held, a piece of text with no braces and no tabs
// renders as its characters and its newlines alone, so it goes straight into
// the line, and finished lines go to the sink's quick entry.  Where the sink
// also has a run entry, no text log's line is held back and no markup log is
// open, the lines are laid out once: each goes into the text logs' buffer
// and into one run of text that the sink takes whole.  Every byte that
// reaches the logs and the sink is the one qtx_writeplain would send.
#include <cstdint>
#include <cstring>
#include <string>

#include "qtx_impl.h"
#include "zanto/platform/break.h"
#include "zanto/platform/byte_words.h"
#include "zanto/output/print.h"
#include "zanto/output/print_bulk.h"

namespace {

// The context is where plain text needs no renderer: line mode, no directive
// or header prefix held, no newline to swallow, no link carried over, no
// line-drawing style, and not inside a rendering.
bool plain_state(const qtx_context* ctx)
{
    return ctx->mode == QTX_MODE_LINE && ctx->heldlen == 0 && ctx->headermatch == 0 && !ctx->skip_next_nl &&
           ctx->nl_ends_line && ctx->linkstate == 1 && ctx->linesize >= 3 && ctx->linesize <= 255 &&
           !(ctx->style & QTX_LINEDRAW) && out_state.render_nesting == 0;
}

enum class bytes_kind { markup, plain, ascii };

// Whether the renderer would treat a byte other than as a character or a
// line end (a brace or a tab: markup), and else whether every byte is ASCII,
// looked at eight bytes at a time.
bytes_kind plain_bytes(const char* p, int n)
{
    std::uint64_t high = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = bytes8_load(p + i);
        if (bytes8_has(w, '{') | bytes8_has(w, '}') | bytes8_has(w, '\t'))
            return bytes_kind::markup;
        high |= w;
    }
    for (; i < n; ++i) {
        if (p[i] == '{' || p[i] == '}' || p[i] == '\t')
            return bytes_kind::markup;
        high |= static_cast<unsigned char>(p[i]);
    }
    return (high & bytes8_highs) ? bytes_kind::plain : bytes_kind::ascii;
}

// Characters into the line as qtx_addtext adds them in line mode: what does
// not fit ends the line and goes on after "> " on the next.
void add_plaintext(qtx_context* ctx, const char* from, const char* to)
{
    while (from < to) {
        const int room = ctx->linesize - ctx->textlen;
        const int rest = static_cast<int>(to - from);
        int n = rest > room ? (room > 0 ? room : 0) : rest;
        if (n > 255)
            n = 255;
        if (n > 0) {
            qtx_addrun(ctx, from, n);
            from += n;
        }
        if (from < to) {
            qtx_endline_plain(ctx);
            qtx_startline(ctx, true);
        }
    }
}

// One piece as the renderer takes plain text in line mode: its markup-log
// copy first, then the characters into the line (wrapped at the line size)
// and each newline ending the line.
void write_plainpiece(qtx_context* ctx, const char* p, int n)
{
    qtx_mlog(ctx, p, n);
    ctx->skip_lead_nl = 0;
    const char* e = p + n;
    while (p < e) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', e - p));
        if (!nl) {
            add_plaintext(ctx, p, e);
            return;
        }
        add_plaintext(ctx, p, nl);
        qtx_endline_plain(ctx);
        qtx_startline(ctx, false);
        p = nl + 1;
    }
}

// The lines of the current line on can go to the sink's run entry: lines the
// quick entry would take (qtx_endline_plain), no markup log, and a run entry
// that says yes.
bool runs_ready(qtx_context* c)
{
    return c->sink && c->plainsink && c->sink == c->plainsink_of && c->plainblock && c->sink == c->plainblock_of &&
           c->mlogs.count == 0 && c->linkstate == 1 && c->links[0] == 0 && c->extraend == 0 &&
           c->linemode == QTX_MODE_LINE && !qtx_hasbox(c->runs) && c->plainblock(c->user, nullptr, 0, 0);
}

// Lines laid out once for a sink's run entry (see the file's head).  The
// current line stays in the context: what it held before (a line the last
// piece left open) and the tail a piece leaves open are in ctx->text as
// qtx_addrun put them; the lines in between go out straight from the piece.
class line_run {
public:
    explicit line_run(qtx_context* ctx) : ctx_(ctx), run_(ctx->plainrun) { run_.clear(); }
    ~line_run() { hand_over(); }
    line_run(const line_run&) = delete;
    line_run& operator=(const line_run&) = delete;

    // True when the lines of a plain ASCII piece can go this way now: the
    // line the quick entry would take (qtx_endline_plain), no markup log, and
    // a run entry that says yes.
    bool ready() const { return runs_ready(ctx_); }

    // One piece (plain ASCII, in line mode), as write_plainpiece lays it out.
    void piece(const char* p, int n)
    {
        qtx_context* c = ctx_;
        c->skip_lead_nl = 0;
        const int size = c->linesize;
        const std::int64_t spent = out_state.render_spent;
        std::int64_t added = 0;  // characters the line primitives would add
        const char* e = p + n;
        // The current line: ctx->text while `own` (no line ended in this
        // piece yet), else `lead` (none or "> ") and the characters at from.
        bool own = true;
        bool cont = false;
        const char* from = p;
        int len = c->textlen;
        while (p < e) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
            const char* stop = nl ? nl : e;
            // Characters up to the line end, a full line ending the line and
            // going on after "> ".
            while (stop > p && stop - p > size - len) {
                const int take = size - len > 0 ? size - len : 0;
                added += take;
                end_line(own, cont, from, static_cast<int>(p + take - from));
                p += take;
                own = false;
                cont = true;
                from = p;
                len = 2;
                added += 2;
            }
            added += stop - p;
            len += static_cast<int>(stop - p);
            p = stop;
            if (!nl)
                break;
            end_line(own, cont, from, static_cast<int>(p - from));
            ++p;
            own = false;
            cont = false;
            from = p;
            len = 0;
        }
        // The line left open, as the line primitives leave it.
        if (own) {
            if (e > from)
                qtx_addrun(c, from, static_cast<int>(e - from));
        } else {
            qtx_startline(c, cont);
            if (e > from)
                qtx_addrun(c, from, static_cast<int>(e - from));
        }
        out_state.render_spent = spent + added;
    }

    // The lines laid out so far go to the sink's run entry.
    void hand_over()
    {
        if (lines_ == 0)
            return;
        ctx_->plainblock(ctx_->user, run_.data(), static_cast<int>(run_.size()), lines_);
        run_.clear();
        lines_ = 0;
    }

private:
    // Ends the current line: ctx->text (own) or "> " (cont) and the
    // characters at from, into the text logs' buffer and the run, then
    // counts it for --more--.
    void end_line(bool own, bool cont, const char* from, int n)
    {
        qtx_context* c = ctx_;
        const char* lead = own ? c->text : "> ";
        const int nlead = own ? c->textlen : (cont ? 2 : 0);
        if (c->tlogs.count > 0)
            log_line(lead, nlead, from, n);
        run_.append(lead, static_cast<std::size_t>(nlead));
        run_.append(from, static_cast<std::size_t>(n));
        run_ += '\n';
        ++lines_;
        if (c->pagelen != 0 && c->more_on) {
            c->linecount++;
            if (c->linecount >= c->pagelen) {
                // The pause comes after the line, as the sink saw it.
                hand_over();
                c->more_showing = 0;
                qtx_more(c);
            }
        }
    }

    // The line and CR LF into the text logs' buffer, written out where
    // qtx_logbuf_put would write it.
    void log_line(const char* lead, int nlead, const char* from, int n)
    {
        qtx_logbuf* buf = ctx_->tbuf;
        const int total = nlead + n;
        if (buf->n + total + 2 <= buf->cap) {
            char* to = buf->data.data() + buf->n;
            std::memcpy(to, lead, static_cast<std::size_t>(nlead));
            std::memcpy(to + nlead, from, static_cast<std::size_t>(n));
            to[total] = '\r';
            to[total + 1] = '\n';
            buf->n += total + 2;
            return;
        }
        char line[512];
        std::memcpy(line, lead, static_cast<std::size_t>(nlead));
        std::memcpy(line + nlead, from, static_cast<std::size_t>(n));
        qtx_logbuf_put(buf, &ctx_->tlogs, line, total);
        qtx_logbuf_put(buf, &ctx_->tlogs, "\r\n", 2);
    }

    qtx_context* ctx_;
    std::string& run_;
    int lines_ = 0;
};

}  // namespace

int qtx_writeplainpieces(qtx_context* ctx, const char* text, int begin, const int* ends, int n)
{
    if (!ctx || n < 1)
        return 0;
    // A class printed before the first piece left the style as the class
    // wants it only when the context was in its plain state then.
    const bool plain_first = plain_state(ctx);
    const std::uint8_t style = ctx->style;
    int at = begin;
    int i = 0;
    line_run run(ctx);
    for (; i < n; ++i) {
        if (i > 0 &&
            (!plain_first || break_rc || out_state.logfail_pending || ctx->style != style || !plain_state(ctx)))
            break;
        const char* p = text + at;
        const int len = ends[i] - at;
        at = ends[i];
        if (len < 1)
            continue;
        const bytes_kind kind = plain_state(ctx) ? plain_bytes(p, len) : bytes_kind::markup;
        if (kind == bytes_kind::ascii && run.ready()) {
            run.piece(p, len);
            continue;
        }
        run.hand_over();
        if (kind != bytes_kind::markup)
            write_plainpiece(ctx, p, len);
        else
            qtx_writeplain(ctx, p, len);
    }
    return i;
}

bool out_plainlines::begin()
{
    end();
    qtx_context* c = qtx_current;
    if (!c || !out_shown())
        return false;
    out_applyclass();
    if (!plain_state(c) || c->textlen != 0 || !runs_ready(c))
        return false;
    ctx_ = c;
    size_ = c->linesize;
    if (c->tlogs.count > 0) {
        qtx_logbuf* buf = c->tbuf;
        log_ = buf->data.data() + buf->n;
        logroom_ = buf->cap - buf->n;
    }
    return true;
}

void out_plainlines::line(const char* text, int width)
{
    qtx_context* c = ctx_;
    const int size = size_;
    const int lines = lines_of(width);
    std::string& run = c->wholerun;
    const std::size_t need = runlen_ + static_cast<std::size_t>(width + 3 * lines);
    if (run.size() < need)
        run.resize(need + need / 2 + 4096);
    char* to = run.data() + runlen_;
    char* log = log_;
    int at = 0;
    for (int i = 0; i < lines; ++i) {
        const int take = i == 0 ? (width < size ? width : size) : (width - at < size - 2 ? width - at : size - 2);
        if (i > 0) {
            to[0] = '>';
            to[1] = ' ';
            to += 2;
            if (log) {
                log[0] = '>';
                log[1] = ' ';
                log += 2;
            }
        }
        std::memcpy(to, text + at, static_cast<std::size_t>(take));
        to[take] = '\n';
        to += take + 1;
        if (log) {
            std::memcpy(log, text + at, static_cast<std::size_t>(take));
            log[take] = '\r';
            log[take + 1] = '\n';
            log += take + 2;
        }
        at += take;
    }
    runlen_ = static_cast<std::size_t>(to - run.data());
    if (log_) {
        // The log's bytes: the line's characters, "> " before each output
        // line after the first, CR LF after each.
        const int bytes = static_cast<int>(log - log_);
        log_ = log;
        logroom_ -= bytes;
        c->tbuf->n += bytes;
    }
    if (c->pagelen != 0 && c->more_on) {
        for (int i = 0; i < lines; ++i) {
            c->linecount++;
            if (c->linecount >= c->pagelen) {
                // The run entry answers the pause at once and shows nothing.
                c->more_showing = 0;
                qtx_more(c);
            }
        }
    }
    lines_ += lines;
    qtx_charge(width + 2 * (lines - 1));
}

void out_plainlines::end()
{
    if (!ctx_)
        return;
    if (lines_ > 0) {
        // The context as the line primitives leave it after a line.
        ctx_->skip_lead_nl = 0;
        qtx_startline(ctx_, false);
        ctx_->plainblock(ctx_->user, ctx_->wholerun.data(), static_cast<int>(runlen_), lines_);
    }
    runlen_ = 0;
    lines_ = 0;
    ctx_ = nullptr;
    log_ = nullptr;
    logroom_ = 0;
}
