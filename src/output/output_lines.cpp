// Building output lines inside a context and handing finished lines, as
// self-contained qtx_line records, to the line sink and the text logs.
#include <cstring>

#include "qtx_impl.h"

namespace {

// runs[0] holds the number of runs less one and runs[1] the first start column; then come pairs of
// style and end column. Each run starts where the one before ends: "ab" in style 2 and "cde" in
// style 3 give 1, 0, 2, 2, 3, 5.
int nruns(const qtx_context* ctx) { return ctx->runs[0] + 1; }
std::uint8_t& runstyle(qtx_context* ctx, int i) { return ctx->runs[2 + 2 * i]; }
std::uint8_t& runend(qtx_context* ctx, int i) { return ctx->runs[3 + 2 * i]; }

// Removes the link entry at offset off from the link table.
void link_remove(qtx_context* ctx, int off)
{
    // An entry is four bytes plus its text, whose stored length includes the final zero. Later
    // entries move down, so offsets to them, and openlink if it named this one, are no longer
    // valid; the callers reset openlink.
    int len = 4 + ctx->links[off + 3];
    std::memmove(ctx->links + off, ctx->links + off + len, ctx->linkend - off - len);
    ctx->linkend -= len;
    ctx->links[0]--;
}

}  // namespace

// Empties the line buffers and then adds what the new line must begin with: the paragraph indent,
// the link carried over from the last line, and the continuation mark. The old line is lost unless
// qtx_endline was called before.
void qtx_startline(qtx_context* ctx, bool continuation)
{
    if (ctx->linkstate == 2)
        ctx->linkstate = 3;
    ctx->textlen = 0;
    ctx->runs[0] = 0;
    ctx->runs[1] = 0;
    runstyle(ctx, 0) = ctx->style;
    runend(ctx, 0) = 0;
    ctx->links[0] = 0;
    ctx->linkend = 1;
    ctx->openlink = -1;
    ctx->extraend = 0;
    ctx->extra[0] = 0;
    // The limit keeps room for text after the indent. With 79 columns the widest indent is 73, the
    // mark "> " makes 75, and 4 columns remain, so the loop in qtx_addtext always moves on.
    if (ctx->mode == QTX_MODE_PARA && ctx->next_indent > 0 && ctx->next_indent < ctx->linesize - 5) {
        char blanks[256];
        int n = ctx->next_indent;
        std::memset(blanks, ' ', n);
        qtx_addstyled(ctx, blanks, n, 2);
        ctx->next_indent = ctx->cont_indent;
    } else if (ctx->mode == QTX_MODE_PARA) {
        ctx->next_indent = ctx->cont_indent;
    }
    // Comes after the indent, so the indent is not part of the link, and before the mark, which
    // is. If the table has no room the link is given up.
    if (ctx->linkstate == 3) {
        if (qtx_linkopen(ctx, ctx->openkind, ctx->opentext))
            ctx->linkstate = 1;
        else
            ctx->linkstate = 2;
    }
    if (continuation)
        qtx_addrun(ctx, "> ", 2);
    // Set last because adding the indent or the mark clears it; a line with nothing but these
    // still counts as fresh.
    ctx->fresh = 1;
    // Kept for qtx_buildline, as the mode may change before the line ends.
    ctx->linemode = static_cast<std::uint8_t>(ctx->mode);
}

// Appends to the current line without wrapping; whatever would pass 255 characters is dropped.
// Callers that need wrapping use qtx_addtext.
void qtx_addrun(qtx_context* ctx, const char* text, int n)
{
    if (n <= 0)
        return;
    if (ctx->textlen + n > 255)
        n = 255 - ctx->textlen;
    if (n <= 0)
        return;
    qtx_charge(n);
    std::memcpy(ctx->text + ctx->textlen, text, n);
    ctx->textlen += n;
    int last = nruns(ctx) - 1;
    int start = last == 0 ? 0 : runend(ctx, last - 1);
    // Text in the style of the last run just extends that run.
    if (runstyle(ctx, last) == ctx->style) {
        // The last run is still empty, as after qtx_startline, so it takes the new style instead
        // of leaving an empty run behind.
        runend(ctx, last) = static_cast<std::uint8_t>(ctx->textlen);
    } else if (runend(ctx, last) == start) {
        runstyle(ctx, last) = ctx->style;
        runend(ctx, last) = static_cast<std::uint8_t>(ctx->textlen);
    } else if (last + 1 < 255) {
        ctx->runs[0] = static_cast<std::uint8_t>(last + 1);
        runstyle(ctx, last + 1) = ctx->style;
        runend(ctx, last + 1) = static_cast<std::uint8_t>(ctx->textlen);
    } else {
        runend(ctx, last) = static_cast<std::uint8_t>(ctx->textlen);  // run table full
    }
    ctx->fresh = 0;
}

// The caller's style is put back afterwards, also when the text wraps onto further lines.
void qtx_addstyled(qtx_context* ctx, const char* text, int n, std::uint8_t style)
{
    std::uint8_t saved = ctx->style;
    ctx->style = style;
    qtx_addtext(ctx, text, text + n);
    ctx->style = saved;
}

void qtx_addblanks(qtx_context* ctx, int n)
{
    char blanks[256];
    while (n > 0) {
        int k = n > 255 ? 255 : n;
        std::memset(blanks, ' ', k);
        qtx_addtext(ctx, blanks, blanks + k);
        n -= k;
    }
}

// Fills the line up to linesize and wraps the rest. With 79 columns and 75 used, 10 characters go
// out as 4, then a new line with "> " and the other 6. A text that just fills the line does not
// wrap, because a break is made only when something is left.
void qtx_addtext(qtx_context* ctx, const char* from, const char* to)
{
    char conv[256];
    while (from < to) {
        int room = ctx->linesize - ctx->textlen;
        int rest = static_cast<int>(to - from);
        // The room can be negative when the line size was lowered in the middle of a line; then
        // nothing is added and the line is ended first.
        int n = rest > room ? (room > 0 ? room : 0) : rest;
        if (n > 255)
            n = 255;
        if (n > 0) {
            const char* src = from;
            // In paragraph mode byte 19 becomes a blank on its way into the line. The change is
            // made in a copy, since the caller's text is const.
            if (ctx->mode == QTX_MODE_PARA && std::memchr(from, 19, n)) {
                for (int i = 0; i < n; ++i)
                    conv[i] = from[i] == 19 ? ' ' : from[i];
                src = conv;
            }
            qtx_addrun(ctx, src, n);
            from += n;
        }
        if (from < to) {
            qtx_endline(ctx);
            qtx_startline(ctx, true);
        }
    }
}

void qtx_addline(qtx_context* ctx, const char* from, const char* to)
{
    if (from >= to)
        return;
    // Paragraph text is handed over whole, newlines included.
    if (ctx->mode == QTX_MODE_PARA) {
        qtx_para_add(ctx, from, to);
        return;
    }
    // A newline inside the run ends a line as one at its end would.
    while (from < to) {
        const char* nl = static_cast<const char*>(std::memchr(from, '\n', to - from));
        if (!nl) {
            qtx_addtext(ctx, from, to);
            return;
        }
        qtx_addtext(ctx, from, nl);
        // When the flag is 0, one newline is swallowed and the flag set again, so the next newline
        // ends its line as usual.
        if (ctx->nl_ends_line) {
            qtx_endline(ctx);
            qtx_startline(ctx, false);
        } else {
            ctx->nl_ends_line = 1;
        }
        from = nl + 1;
    }
}

void qtx_addtabbed(qtx_context* ctx, const char* from, const char* to)
{
    while (from < to) {
        const char* tab = static_cast<const char*>(std::memchr(from, '\t', to - from));
        if (!tab) {
            qtx_addline(ctx, from, to);
            return;
        }
        qtx_addline(ctx, from, tab);
        // Moves to the next multiple of 8: from column 5 by 3 blanks, from column 8 by a full 8.
        qtx_addblanks(ctx, 8 - ctx->textlen % 8);
        from = tab + 1;
    }
}

// Returns true on failure, before anything has been changed. It adds the entry but leaves
// linkstate alone, so the caller must set that to 2 on success.
bool qtx_linkopen(qtx_context* ctx, int kind, const char* text)
{
    int tl = static_cast<int>(std::strlen(text)) + 1;
    if (tl > 255)
        return true;
    int need = 4 + tl;
    // The 2 keeps space for the two zero bytes that qtx_buildline puts after the table.
    if (ctx->linkend + need + 2 > 765)
        return true;
    std::uint8_t* e = ctx->links + ctx->linkend;
    e[0] = static_cast<std::uint8_t>(ctx->textlen);
    // An end of 0 marks the entry as still open; qtx_linkat finds no column in it until
    // qtx_linkclose or qtx_endline fills in the real end.
    e[1] = 0;
    e[2] = static_cast<std::uint8_t>(kind);
    e[3] = static_cast<std::uint8_t>(tl);
    std::memcpy(e + 4, text, tl);
    ctx->openlink = ctx->linkend;
    ctx->linkend += need;
    ctx->links[0]++;
    // The command is kept so that the link can be opened again on the next line. On that second
    // opening text is opentext itself, and memcpy must not be given overlapping areas.
    if (ctx->opentext != text) {
        std::memcpy(ctx->opentext, text, tl);
    }
    ctx->openkind = static_cast<std::uint8_t>(kind);
    return false;
}

void qtx_linkclose(qtx_context* ctx)
{
    if (ctx->linkstate == 2 && ctx->openlink >= 0) {
        std::uint8_t* e = ctx->links + ctx->openlink;
        // A link that got no text on this line is removed instead of being left with no width.
        if (ctx->textlen > e[0])
            e[1] = static_cast<std::uint8_t>(ctx->textlen);
        else
            link_remove(ctx, ctx->openlink);
    }
    ctx->linkstate = 1;
    ctx->openlink = -1;
}

// Brings a link in state 3 back to state 2. An entry still on this line is opened again by
// clearing its end; otherwise a new one is made from the kept command, and if that fails the link
// is dropped.
void qtx_linkresume(qtx_context* ctx)
{
    if (ctx->linkstate != 3)
        return;
    if (ctx->openlink >= 0) {
        ctx->links[ctx->openlink + 1] = 0;
        ctx->linkstate = 2;
    } else if (qtx_linkopen(ctx, ctx->openkind, ctx->opentext)) {
        ctx->linkstate = 1;
    } else {
        ctx->linkstate = 2;
    }
}

bool qtx_extraadd(qtx_context* ctx, const char* text)
{
    int n = static_cast<int>(std::strlen(text));
    // Empty strings are refused because an empty string ends the list. The two extra bytes are the
    // string's own zero and that end mark: "ab" and "c" are stored as ab, 0, c, 0, 0.
    if (n == 0 || ctx->extraend + n + 1 + 1 > 99)
        return true;
    std::memcpy(ctx->extra + ctx->extraend, text, n + 1);
    ctx->extraend += n + 1;
    ctx->extra[ctx->extraend] = 0;
    return false;
}

// Packs the line into one block: four 16-bit values, two bytes, then links, extras, runs and text.
// For "abc" with one run and no links or extras, L is 3, M 1, R 4 and T 3, so the total is 22, the
// extras start at 13, the runs at 14 and the text at 18. rec must have room for the whole record;
// the callers pass QTX_LINEBUF bytes.
int qtx_buildline(qtx_context* ctx, unsigned char* rec)
{
    int L = ctx->linkend + 2;
    int M = ctx->extraend + 1;
    int R = 2 * ctx->runs[0] + 4;
    int T = ctx->textlen;
    int total = 10 + L + M + R + T + 1;
    std::uint16_t h[4] = {static_cast<std::uint16_t>(total), static_cast<std::uint16_t>(10 + L),
                          static_cast<std::uint16_t>(10 + L + M), static_cast<std::uint16_t>(10 + L + M + R)};
    std::memcpy(rec, h, 8);
    // qtx_endline counts the line before building it, so the first line of a paragraph gets 0 and
    // the later ones 1.
    rec[8] = (ctx->linemode == QTX_MODE_PARA && ctx->para_lines > 1) ? 1 : 0;
    // Text length with its final zero; 255 characters would need 256, which does not fit a byte,
    // and are stored as 0.
    rec[9] = static_cast<unsigned char>(T + 1 > 255 ? 0 : T + 1);
    unsigned char* p = rec + 10;
    std::memcpy(p, ctx->links, ctx->linkend);
    p[ctx->linkend] = 0;
    p[ctx->linkend + 1] = 0;
    p += L;
    std::memcpy(p, ctx->extra, ctx->extraend);
    p[ctx->extraend] = 0;
    p += M;
    std::memcpy(p, ctx->runs, R);
    p += R;
    std::memcpy(p, ctx->text, T);
    p[T] = 0;
    return total;
}

void qtx_endline_plain(qtx_context* ctx)
{
    // Only a line the record of which the quick entry stands for: one without
    // links, extras, line drawing or paragraph marks, and only while the sink
    // is the one the entry belongs to.
    if (!ctx->sink || !ctx->plainsink || ctx->sink != ctx->plainsink_of || ctx->linkstate != 1 || ctx->links[0] != 0 ||
        ctx->extraend != 0 || ctx->mode == QTX_MODE_PARA || ctx->linemode == QTX_MODE_PARA || qtx_hasbox(ctx->runs)) {
        qtx_endline(ctx);
        return;
    }
    // No box conversion is needed for the log, since lines with line drawing were sent to
    // qtx_endline above.
    if (ctx->tlogs.count > 0) {
        qtx_logbuf_put(ctx->tbuf, &ctx->tlogs, ctx->text, ctx->textlen);
        qtx_logbuf_put(ctx->tbuf, &ctx->tlogs, "\r\n", 2);
    }
    // The plain function may decline by returning zero; the line then goes to the ordinary sink as
    // a full record, so it is not lost.
    if (!ctx->plainsink(ctx->user, ctx->text, ctx->textlen)) {
        alignas(8) unsigned char rec[QTX_LINEBUF];
        qtx_buildline(ctx, rec);
        ctx->sink(ctx->user, reinterpret_cast<const qtx_line*>(rec), QTX_SINK_LINE);
    }
    if (ctx->pagelen != 0 && ctx->more_on) {
        ctx->linecount++;
        if (ctx->linecount >= ctx->pagelen) {
            ctx->more_showing = 0;
            qtx_more(ctx);
        }
    }
}

// Finishes the current line: closes its link entry, writes the log, then calls the sink and counts
// the line for paging. It does not clear the buffers; qtx_startline must follow before more text
// is added.
void qtx_endline(qtx_context* ctx)
{
    if (ctx->linkstate == 2) {
        if (ctx->openlink >= 0) {
            std::uint8_t* e = ctx->links + ctx->openlink;
            if (ctx->textlen > e[0])
                e[1] = static_cast<std::uint8_t>(ctx->textlen);
            else
                link_remove(ctx, ctx->openlink);
            ctx->openlink = -1;
        }
        // State 3 makes the next qtx_startline open the link again, so a wrapped link has one
        // entry on each line it touches.
        ctx->linkstate = 3;
    }
    if (ctx->tlogs.count > 0) {
        char buf[260];
        // Box characters are replaced in this copy only; the record for the sink keeps the
        // original bytes. The log is written even when there is no sink.
        std::memcpy(buf, ctx->text, ctx->textlen);
        buf[ctx->textlen] = 0;
        if (qtx_hasbox(ctx->runs))
            qtx_asciibox(ctx->runs, buf);
        buf[ctx->textlen] = '\n';
        qtx_logbuf_line(ctx->tbuf, &ctx->tlogs, buf, ctx->textlen + 1);
    }
    if (ctx->sink) {
        // Must come before qtx_buildline, which reads the count.
        if (ctx->mode == QTX_MODE_PARA)
            ctx->para_lines++;
        alignas(8) unsigned char rec[QTX_LINEBUF];
        qtx_buildline(ctx, rec);
        ctx->sink(ctx->user, reinterpret_cast<const qtx_line*>(rec), QTX_SINK_LINE);
        if (ctx->pagelen != 0 && ctx->more_on) {
            ctx->linecount++;
            if (ctx->linecount >= ctx->pagelen) {
                ctx->more_showing = 0;
                qtx_more(ctx);
            }
        }
    }
}

// Shows the unfinished line without ending it. The flush is sent even if there was nothing to
// show.
void qtx_showpartial(qtx_context* ctx)
{
    if (ctx->sink && !ctx->fresh) {
        // The open link gets an end just for this record. The old value is put back afterwards,
        // because the link may still grow.
        int saved_end = -1;
        if (ctx->linkstate == 2 && ctx->openlink >= 0) {
            std::uint8_t* e = ctx->links + ctx->openlink;
            saved_end = e[1];
            if (ctx->textlen > e[0])
                e[1] = static_cast<std::uint8_t>(ctx->textlen);
        }
        alignas(8) unsigned char rec[QTX_LINEBUF];
        qtx_buildline(ctx, rec);
        if (saved_end >= 0)
            ctx->links[ctx->openlink + 1] = static_cast<std::uint8_t>(saved_end);
        ctx->sink(ctx->user, reinterpret_cast<const qtx_line*>(rec), QTX_SINK_PARTIAL);
    }
    if (ctx->sink)
        ctx->sink(ctx->user, nullptr, QTX_SINK_FLUSH);
}

// Sends a finished record past the line being built, which stays untouched. It counts toward the
// page like any other line; the result is that of qtx_more when the page is full, otherwise 0.
int qtx_emitline(qtx_context* ctx, const qtx_line* rec, bool log)
{
    if (log && ctx->tlogs.count > 0) {
        char buf[260];
        int n = qtx_line_textlen(rec);
        if (n > 255)
            n = 255;
        std::memcpy(buf, qtx_line_text(rec), n);
        buf[n] = 0;
        if (qtx_hasbox(qtx_line_runs(rec)))
            qtx_asciibox(qtx_line_runs(rec), buf);
        buf[n] = '\n';
        qtx_logbuf_line(ctx->tbuf, &ctx->tlogs, buf, n + 1);
    }
    if (!ctx->sink)
        return 0;
    ctx->sink(ctx->user, rec, QTX_SINK_LINE);
    if (ctx->pagelen != 0 && ctx->more_on) {
        ctx->linecount++;
        if (ctx->linecount >= ctx->pagelen) {
            ctx->more_showing = 0;
            return qtx_more(ctx);
        }
    }
    return 0;
}

// ---- Readers of a record ---------------------------------------------------

int qtx_styleat(const unsigned char* runs, int column, std::uint8_t* style)
{
    int n = runs[0] + 1;
    int start = runs[1];
    for (int i = 0; i < n; ++i) {
        int end = runs[3 + 2 * i];
        if (start == column || (column >= start && column < end)) {
            if (style)
                *style = runs[2 + 2 * i];
            if (start == column && end == start && i + 1 < n) {  // empty run: take the next
                start = end;
                continue;
            }
            return end;
        }
        start = end;
    }
    if (style)
        *style = 0;
    return 0;
}

// Looks at the style flag, not at the characters, so a rule drawn with '-' by the old help format
// counts as well.
bool qtx_hasbox(const unsigned char* runs)
{
    int n = runs[0] + 1;
    for (int i = 0; i < n; ++i)
        if (runs[2 + 2 * i] & QTX_LINEDRAW)
            return true;
    return false;
}

// Changes the text in place, so pass a copy if the original is still needed. One byte replaces one
// byte, which keeps the columns of runs and links valid; other characters in a line drawing run
// stay as they are.
void qtx_asciibox(const unsigned char* runs, char* text)
{
    int n = runs[0] + 1;
    int start = runs[1];
    for (int i = 0; i < n; ++i) {
        int end = runs[3 + 2 * i];
        if (runs[2 + 2 * i] & QTX_LINEDRAW) {
            for (int c = start; c < end; ++c) {
                unsigned char b = static_cast<unsigned char>(text[c]);
                if (b == 1 || b == 2)
                    text[c] = '-';
                else if (b == 3 || b == 4)
                    text[c] = '|';
                else if (b >= 5 && b <= 8)
                    text[c] = '+';
            }
        }
        start = end;
    }
}

int qtx_linkat(const unsigned char* links, int column, const unsigned char** entry)
{
    int n = links[0];
    const unsigned char* e = links + 1;
    for (int i = 0; i < n; ++i) {
        // The end column is not part of the link, so two links that touch do not both match.
        if (e[0] <= column && column < e[1]) {
            if (entry)
                *entry = e;
            return i;
        }
        e += 4 + e[3];
    }
    if (entry)
        *entry = nullptr;
    return -1;
}

// Accepts the null entry that qtx_linkat stores when it finds nothing. The returned text lies
// inside the record and lives only as long as that does.
const char* qtx_linktext(const unsigned char* entry, int* kind)
{
    if (!entry) {
        if (kind)
            *kind = 0;
        return nullptr;
    }
    if (kind)
        *kind = entry[2];
    return reinterpret_cast<const char*>(entry + 4);
}

// Compares whole strings and stops at the empty one that ends the list; an empty or null s is
// never found.
bool qtx_extrahas(const char* extras, const char* s)
{
    if (!s || !*s)
        return false;
    while (*extras) {
        if (std::strcmp(extras, s) == 0)
            return true;
        extras += std::strlen(extras) + 1;
    }
    return false;
}
