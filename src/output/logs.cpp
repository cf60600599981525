// Markup logs and text logs: up to five of each per context, each set behind
// one 512-byte write-behind buffer.  A log whose write fails is disabled and
// the failure is reported once through the print API.
#include <cstdio>
#include <cstring>

#include "file_writers.h"
#include "qtx_impl.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"

// The record of the `log` and `cmdlog` commands (src/output/cmd): kept here,
// beside the logs themselves, so that the layers below the commands (the
// `:log` macro function) can read which log is open.
log_state_t log_state;

namespace {

// A block written at the end of a log; false when not all of it went.
bool write_at_end(int fd, const char* bytes, int len)
{
    plat_seek(fd, 0, 2);
    long done = 0;
    while (done < len) {
        long w = plat_write(fd, bytes + done, static_cast<std::size_t>(len - done));
        if (w <= 0)
            break;
        done += w;
    }
    return done == len;
}

void log_failed(qtx_logset* set, int i)
{
    set->enabled[i] = 0;
    out_state.logfail_pending++;
    out_state.logfail_seen = true;
}

}  // namespace

void qtx_logset_finish(qtx_logset* set)
{
    for (int i = 0; i < set->count; ++i)
        if (!fw_finish(set->fd[i]) && set->enabled[i])
            log_failed(set, i);
}

void qtx_logset_write(qtx_logset* set, const char* bytes, int len)
{
    if (len <= 0)
        return;
    fw_block block;  // one copy for the writers of all the set's logs
    for (int i = 0; i < set->count; ++i) {
        if (!set->enabled[i])
            continue;
        const int fd = set->fd[i];
        bool ok = true;
        if (out_bulkdepth > 0) {
            // Bulk output: the log's own writer takes the blocks after the first.
            if (fw_active(fd)) {
                if (!block)
                    block = fw_copy(bytes, static_cast<std::size_t>(len));
                ok = fw_write(fd, block, true);
            } else {
                fw_start(fd);
                ok = write_at_end(fd, bytes, len);
            }
        } else {
            if (fw_active(fd))
                ok = fw_finish(fd);
            if (ok)
                ok = write_at_end(fd, bytes, len);
        }
        if (!ok)
            log_failed(set, i);
    }
}

void qtx_logbuf_flush(qtx_logbuf* buf, qtx_logset* set)
{
    if (buf->n <= 0)
        return;
    // Bulk output with a writer for every log the set writes: the buffer
    // itself goes to them, and a spare room takes its place.
    bool writers = out_bulkdepth > 0;
    for (int i = 0; i < set->count && writers; ++i)
        writers = !set->enabled[i] || fw_active(set->fd[i]);
    if (writers) {
        const fw_block block = fw_swap(buf->data, static_cast<std::size_t>(buf->n), static_cast<std::size_t>(buf->cap));
        for (int i = 0; i < set->count; ++i)
            if (set->enabled[i] && !fw_write(set->fd[i], block, true))
                log_failed(set, i);
    } else {
        qtx_logset_write(set, buf->data.data(), buf->n);
    }
    buf->n = 0;
}

void qtx_logbuf_put(qtx_logbuf* buf, qtx_logset* set, const char* bytes, int len)
{
    if (len <= 0 || set->count == 0)
        return;
    if (buf->n + len > buf->cap)
        qtx_logbuf_flush(buf, set);
    if (len > buf->cap) {
        qtx_logset_write(set, bytes, len);
        return;
    }
    std::memcpy(buf->data.data() + buf->n, bytes, len);
    buf->n += len;
}

void qtx_logbuf_line(qtx_logbuf* buf, qtx_logset* set, const char* bytes, int len)
{
    if (len <= 0 || set->count == 0)
        return;
    if (bytes[len - 1] == '\n') {
        qtx_logbuf_put(buf, set, bytes, len - 1);
        qtx_logbuf_put(buf, set, "\r\n", 2);
    } else {
        qtx_logbuf_put(buf, set, bytes, len);
    }
}

void qtx_mlog(qtx_context* ctx, const char* text, int len)
{
    if (ctx->mlogs.count > 0)
        qtx_logbuf_line(ctx->mbuf, &ctx->mlogs, text, len);
}

bool qtx_logset_update(int fd, int op, qtx_logset* set)
{
    int at = -1;
    for (int i = 0; i < set->count; ++i)
        if (set->fd[i] == fd)
            at = i;
    if (op == 1) {
        if (at >= 0)
            return false;
        if (set->count >= 5)
            return true;
        set->fd[set->count] = fd;
        set->enabled[set->count] = 1;
        set->count++;
        return false;
    }
    if (op == 2 || op == 3) {
        if (at < 0)
            return true;
        if (!fw_finish(fd) && set->enabled[at]) {
            out_state.logfail_pending++;
            out_state.logfail_seen = true;
        }
        for (int i = at; i + 1 < set->count; ++i) {
            set->fd[i] = set->fd[i + 1];
            set->enabled[i] = set->enabled[i + 1];
        }
        set->count--;
        return false;
    }
    return true;
}

namespace {

// The qtx document header describing the state the renderer is in.
void write_header(qtx_context* ctx, int fd)
{
    std::uint8_t st = ctx->textlen > 0 ? ctx->runs[2] : ctx->style;
    char h[128];
    int n = 0;
    auto add = [&](const char* s) {
        int k = static_cast<int>(std::strlen(s));
        std::memcpy(h + n, s, k);
        n += k;
    };
    add("{qtx}\n");
    switch (st & QTX_CLASSMASK) {
    case 1: add("{res}"); break;
    case 2: add("{txt}"); break;
    case 5: add("{com}"); break;
    default: add("{err}"); break;
    }
    switch (st & QTX_FONTMASK) {
    case 8: add("{it}"); break;
    case 16: add("{bf}"); break;
    default: add("{sf}"); break;
    }
    add((st & QTX_UNDERLINE) ? "{ul on}" : "{ul off}");
    if (ctx->mode == QTX_MODE_ASIS)
        add("{asis}\n");
    else if (ctx->mode == QTX_MODE_OLDHELP)
        add("{s6hlp}\n");
    else if (ctx->mode == QTX_MODE_PARA) {
        char p[64];
        int k = std::snprintf(p, sizeof p, "{p %d %d %d}\n", ctx->para_lines == 0 ? ctx->para_first : ctx->next_indent,
                              ctx->cont_indent, ctx->saved_linesize - ctx->linesize);
        std::memcpy(h + n, p, k);
        n += k;
    }
    qtx_logset one;
    one.count = 1;
    one.fd[0] = fd;
    one.enabled[0] = 1;
    qtx_logset_write(&one, h, n);
}

}  // namespace

bool qtx_markuplog(qtx_context* ctx, int fd, int op)
{
    if (!ctx)
        return true;
    if (op == 1 || op == 2)
        qtx_logbuf_flush(ctx->mbuf, &ctx->mlogs);
    if (qtx_logset_update(fd, op, &ctx->mlogs))
        return true;
    write_header(ctx, fd);
    return false;
}

bool qtx_textlog(qtx_context* ctx, int fd, int op)
{
    if (!ctx)
        return true;
    if (op == 1 || op == 2)
        qtx_logbuf_flush(ctx->tbuf, &ctx->tlogs);
    return qtx_logset_update(fd, op, &ctx->tlogs);
}

void qtx_setbulk(qtx_context* ctx, bool on)
{
    if (!ctx)
        return;
    constexpr std::int32_t bulk_cap = 65536;
    for (qtx_logbuf* buf : {ctx->mbuf, ctx->tbuf}) {
        qtx_logset* set = buf == ctx->mbuf ? &ctx->mlogs : &ctx->tlogs;
        qtx_logbuf_flush(buf, set);
        if (!on)
            qtx_logset_finish(set);
        buf->cap = on ? bulk_cap : 512;
        if (static_cast<std::int32_t>(buf->data.size()) < buf->cap)
            buf->data.resize(static_cast<std::size_t>(buf->cap));
    }
}

bool qtx_logfailed()
{
    bool f = out_state.logfail_seen;
    out_state.logfail_seen = false;
    return f;
}
