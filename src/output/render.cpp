// The entry points through which text enters a context: markup, plain text,
// text with file line ends, flushing, header recognition, style pushes and the
// width measures.
#include <cstring>

#include "qtx_impl.h"

namespace {

// Six bytes with the newline, so a header counts as matched once its line end has arrived.
// kHeaderLen leaves out the terminating zero of the array.
constexpr char kHeader[] = "{qtx}\n";
constexpr int kHeaderLen = 6;

// Markup log copy and renderer feed of one piece.
void write_piece(qtx_context* ctx, const char* text, int len)
{
    if (len < 1)
        return;
    qtx_mlog(ctx, text, len);
    qtx_header_feed(ctx, text, len);
}

}  // namespace

// Finds the mode header even when it is split between calls. headermatch is the number of header
// bytes held from the end of earlier input; they are not rendered until it is known whether the
// header goes on.
void qtx_header_feed(qtx_context* ctx, const char* text, int len)
{
    if (len < 1)
        return;
    int m = ctx->headermatch;
    if (m == 0) {
        // With nothing held, a header is looked for at the end of the piece: the last six bytes
        // are tried as a whole header, then ever shorter tails as its beginning. "ab{qt" renders
        // "ab" and holds 3.
        int from = len > kHeaderLen ? len - kHeaderLen : 0;
        for (int s = from; s < len; ++s) {
            int n = len - s;
            if (std::memcmp(text + s, kHeader, n) == 0) {
                // Text before the header is rendered before the switch, so it is still laid out in
                // the old mode.
                qtx_rendertext(ctx, text, s);
                if (n == kHeaderLen) {
                    qtx_setmode(ctx, QTX_MODE_LINE);
                    ctx->headermatch = 0;
                } else {
                    ctx->headermatch = n;
                }
                return;
            }
        }
        qtx_rendertext(ctx, text, len);
        return;
    }
    int need = kHeaderLen - m;
    int n = len < need ? len : need;
    if (std::memcmp(text, kHeader + m, n) == 0) {
        if (n == need) {
            qtx_setmode(ctx, QTX_MODE_LINE);
            ctx->headermatch = 0;
            // Text after a header completed from a held prefix is rendered.
            if (len > n)
                qtx_header_feed(ctx, text + n, len - n);
        } else {
            ctx->headermatch = m + n;
        }
        return;
    }
    // The held bytes were ordinary text after all. The count is cleared before the new piece is
    // fed again, so that this piece can itself start a header: "{q" followed by "{qtx}\n" prints
    // "{q" and then switches mode.
    ctx->headermatch = 0;
    qtx_rendertext(ctx, kHeader, m);
    qtx_header_feed(ctx, text, len);
}

void qtx_write(qtx_context* ctx, const char* text, int len)
{
    if (!ctx || len < 1)
        return;
    write_piece(ctx, text, len);
}

// Writes text whose braces are to appear as characters. Each brace is replaced by its six-byte
// character directive, and the log gets that form too: "a{b" goes out as "a", "{c -(}", "b". The
// as-is and old help modes get the bytes unchanged.
void qtx_writeplain(qtx_context* ctx, const char* text, int len)
{
    if (!ctx || len < 1)
        return;
    if (ctx->mode == QTX_MODE_ASIS || ctx->mode == QTX_MODE_OLDHELP) {
        write_piece(ctx, text, len);
        return;
    }
    const char* p = text;
    const char* e = text + len;
    while (p < e) {
        const char* b = p;
        while (b < e && *b != '{' && *b != '}')
            ++b;
        if (b > p)
            write_piece(ctx, p, static_cast<int>(b - p));
        if (b == e)
            break;
        if (*b == '{')
            write_piece(ctx, "{c -(}", 6);
        else
            write_piece(ctx, "{c )-}", 6);
        p = b + 1;
    }
}

// Call this before the first piece of a text. The flag then belongs to that text and goes with
// each of its pieces.
void qtx_writetext_begin(int* lineend) { *lineend = 0; }

namespace {

// Turns CR, LF and CR LF into a newline. Each ended line goes out with its newline in one piece,
// which lets qtx_header_feed find a header line in the middle of a longer text.
void write_lines(int* state, qtx_context* ctx, const char* text, int len, bool plain)
{
    auto out = [&](const char* s, int n) {
        if (plain)
            qtx_writeplain(ctx, s, n);
        else
            qtx_write(ctx, s, n);
    };
    const char* p = text;
    const char* e = text + len;
    // The last piece ended in CR, so a newline here is the second half of that line end and must
    // not give an empty line.
    if (*state && p < e && *p == '\n')
        ++p;
    *state = 0;
    // 1024 bytes of text and the newline. A line of 2500 bytes goes out as 1024, 1024 and 452 plus
    // the newline.
    char line[1025];
    while (p < e) {
        const char* q = p;
        while (q < e && *q != '\r' && *q != '\n')
            ++q;
        // The last line has no end yet: it goes out without a newline, and the next call carries
        // on with it.
        if (q == e) {
            out(p, static_cast<int>(e - p));
            return;
        }
        // The line with a newline in place of its end, in pieces that fit.
        while (q - p > 1024) {
            out(p, 1024);
            p += 1024;
        }
        int n = static_cast<int>(q - p);
        std::memcpy(line, p, n);
        line[n] = '\n';
        out(line, n + 1);
        if (*q == '\r') {
            // The piece stops right after a CR. Whether an LF follows is known at the next call,
            // so the flag carries the question over.
            if (q + 1 == e) {
                *state = 1;
                return;
            }
            if (q[1] == '\n')
                ++q;
        }
        p = q + 1;
    }
}

}  // namespace

void qtx_writetext(int* lineend, qtx_context* ctx, const char* text, int len)
{
    if (!ctx || len < 1)
        return;
    write_lines(lineend, ctx, text, len, false);
}

void qtx_writeplainlines(int* lineend, qtx_context* ctx, const char* text, int len)
{
    if (!ctx || len < 1)
        return;
    write_lines(lineend, ctx, text, len, true);
}

void qtx_flush(qtx_context* ctx)
{
    if (!ctx)
        return;
    qtx_showpartial(ctx);
    qtx_logbuf_flush(ctx->mbuf, &ctx->mlogs);
    qtx_logbuf_flush(ctx->tbuf, &ctx->tlogs);
}

void qtx_sendheader(qtx_context* ctx)
{
    if (!ctx)
        return;
    if (ctx->mode == QTX_MODE_LINE && ctx->heldlen == 0)
        return;
    qtx_mlog(ctx, "{qtx}\n", 6);
    // Fed like any input, so header bytes held from an earlier write fail to match, come out as
    // text, and the new header is then recognised.
    qtx_header_feed(ctx, kHeader, kHeaderLen);
}

// Switches the colour class by writing a directive, so the markup log records it as well. Classes
// without a case, and modes other than line and paragraph, are left alone.
void qtx_applystyle(qtx_context* ctx, int colourclass)
{
    if (!ctx)
        return;
    if (ctx->mode != QTX_MODE_LINE && ctx->mode != QTX_MODE_PARA)
        return;
    const char* d = nullptr;
    switch (colourclass) {
    case 1: d = "{res}"; break;
    case 2: d = "{txt}"; break;
    case 4: d = "{err}"; break;
    case 5: d = "{com}"; break;
    default: return;
    }
    // The directive is left out when the class is already set, but not while input bytes are held
    // or a paragraph word is pending.
    bool same = (ctx->style & QTX_CLASSMASK) == colourclass && ctx->heldlen == 0 &&
                !(ctx->mode == QTX_MODE_PARA && ctx->wordlen > 0);
    if (!same)
        qtx_write(ctx, d, 5);
}

// Brings the context to the input style in line mode. The header goes first so that the directives
// after it are read as markup, and each directive is written only if the style at that point needs
// it.
void qtx_comstyle(qtx_context* ctx)
{
    if (!ctx)
        return;
    qtx_sendheader(ctx);
    if ((ctx->style & QTX_CLASSMASK) != QTX_INPUT)
        qtx_write(ctx, "{com}", 5);
    if (ctx->style & QTX_FONTMASK)
        qtx_write(ctx, "{sf}", 4);
    if (ctx->style & QTX_UNDERLINE)
        qtx_write(ctx, "{ul off}", 8);
}

// ---- Measures --------------------------------------------------------------

namespace {

int measure_sink(void* user, const qtx_line* line, int code)
{
    // Finished lines alone are added up. Partial lines would count the same text twice.
    if (code == QTX_SINK_LINE && line)
        *static_cast<int*>(user) += qtx_line_textlen(line);
    return 0;
}

int firstword_sink(void* user, const qtx_line* line, int code)
{
    if (code == QTX_SINK_LINE && line) {
        int n = qtx_line_textlen(line);
        if (n > 0) {
            const char* t = qtx_line_text(line);
            const char* b = static_cast<const char*>(std::memchr(t, ' ', n));
            *static_cast<int*>(user) = b ? static_cast<int>(b - t) : n;
        }
    }
    return 0;
}

// A measure renders into a context of its own; making one costs as much as
// rendering a few hundred characters.
constexpr int kMeasureCost = 256;

// Renders the text in a throwaway context and lets the sink gather the result in count. Returns -1
// when no context can be made or the work allowance is spent; callers then fall back to the raw
// bytes.
int scratch_measure(const char* text, int len, qtx_sink sink)
{
    // Only a measure made during a rendering is charged, since directives can nest measures.
    if (out_state.render_nesting > 0) {
        if (qtx_workspent())
            return -1;
        qtx_charge(kMeasureCost);
    }
    qtx_context* c = qtx_create();
    if (!c)
        return -1;
    int count = 0;
    qtx_setlinesize(c, 254);
    qtx_setcallback(c, sink, &count);
    qtx_rendertext(c, text, len);
    // The newline ends the line, without which the sink would get no finished line to measure.
    qtx_rendertext(c, "\n", 1);
    qtx_close(c);
    return count;
}

}  // namespace

// Width of the text as displayed. Without an opening brace there is no markup and the byte count
// serves, which saves making a context. The fallback counts the directives too: 7 for "{bf:ab}".
int qtx_measure(const char* text, int len)
{
    if (len < 1)
        return 0;
    if (!std::memchr(text, '{', len))
        return len;
    int w = scratch_measure(text, len, measure_sink);
    return w < 0 ? len : w;
}

// Length up to the first blank of the displayed text, or all of it if there is none; a leading
// blank gives 0. In the fallback a blank inside a directive ends the word as well, so "{help x}"
// gives 5.
int qtx_firstword(const char* text, int len)
{
    if (len < 1)
        return 0;
    if (!std::memchr(text, '{', len)) {
        const char* b = static_cast<const char*>(std::memchr(text, ' ', len));
        return b ? static_cast<int>(b - text) : len;
    }
    int w = scratch_measure(text, len, firstword_sink);
    if (w < 0) {
        const char* b = static_cast<const char*>(std::memchr(text, ' ', len));
        return b ? static_cast<int>(b - text) : len;
    }
    return w;
}
