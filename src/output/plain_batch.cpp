// Runs of plain text written without the renderer's scan: while a context is
// in line mode with nothing held, a piece of text with no braces and no tabs
// renders as its characters and its newlines alone, so it goes straight into
// the line, and finished lines go to the sink's quick entry.  Every byte that
// reaches the logs and the sink is the one qtx_writeplain would send.
#include <cstdint>
#include <cstring>

#include "qtx_impl.h"
#include "zanto/platform/break.h"
#include "zanto/output/print.h"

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

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Nonzero when one of the eight bytes of w is b.
inline std::uint64_t has_byte(std::uint64_t w, unsigned char b)
{
    const std::uint64_t x = w ^ (kOnes * b);
    return (x - kOnes) & ~x & kHighs;
}

// No byte the renderer would treat other than as a character or a line end:
// no brace and no tab, looked for eight bytes at a time.
bool plain_bytes(const char* p, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (has_byte(w, '{') | has_byte(w, '}') | has_byte(w, '\t'))
            return false;
    }
    for (; i < n; ++i)
        if (p[i] == '{' || p[i] == '}' || p[i] == '\t')
            return false;
    return true;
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
    for (; i < n; ++i) {
        if (i > 0 &&
            (!plain_first || break_rc || out_state.logfail_pending || ctx->style != style || !plain_state(ctx)))
            break;
        const char* p = text + at;
        const int len = ends[i] - at;
        at = ends[i];
        if (len < 1)
            continue;
        if (plain_state(ctx) && plain_bytes(p, len))
            write_plainpiece(ctx, p, len);
        else
            qtx_writeplain(ctx, p, len);
    }
    return i;
}
