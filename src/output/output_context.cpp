// Output contexts: creation, reset, close, the size and paging fields, and the
// pre-rendered --more-- prompt shared by every context.
#include <cstring>
#include <new>

#include "qtx_impl.h"

namespace {

// The pre-rendered prompt and blank line, made at the first creation.
struct prompt_record {
    bool made = false;       // the *prompt made* flag
    bool capturing = false;  // a nested creation is running
    alignas(8) unsigned char more[QTX_LINEBUF] = {};
    alignas(8) unsigned char blank[QTX_LINEBUF] = {};
    // Stays 0 when no blank line could be captured.
    unsigned blanklen = 0;
    // Where qtx_capture copies to; render_into sets it before each use.
    unsigned char* target = nullptr;
    bool captured = false;
};
prompt_record prompt;

// Copies the first finished line shorter than 80 bytes.
int qtx_capture(void*, const qtx_line* line, int code)
{
    // The size test comes before the copy, and captured makes later lines leave the first one
    // alone.
    if (code == QTX_SINK_LINE && line && !prompt.captured && qtx_line_total(line) < 80) {
        std::memcpy(prompt.target, line, qtx_line_total(line));
        prompt.captured = true;
    }
    return 0;
}

// Renders through a temporary context, so the text passes through the same markup code as other
// output. The target is filled only when the result is true.
bool render_into(const char* text, unsigned char* target)
{
    qtx_context* c = qtx_create();
    if (!c)
        return false;
    prompt.target = target;
    prompt.captured = false;
    qtx_setcallback(c, qtx_capture, nullptr);
    qtx_write(c, text, static_cast<int>(std::strlen(text)));
    qtx_close(c);
    return prompt.captured;
}

void make_prompt()
{
    // render_into calls qtx_create, which would come back here without end if this flag were not
    // set first.
    prompt.capturing = true;
    bool ok = render_into("{clearmore:{hline 2}more{hline 2}}\n", prompt.more);
    if (render_into("\n", prompt.blank))
        prompt.blanklen = qtx_line_total(reinterpret_cast<qtx_line*>(prompt.blank));
    prompt.capturing = false;
    // Only the prompt itself decides. If it failed, made stays false and the next qtx_create tries
    // again; a failed blank line is not retried once the prompt is made.
    prompt.made = ok;
}

}  // namespace

// Points into static storage, so the caller must not free it; null as long as no prompt has been
// captured.
const qtx_line* qtx_prompt_record() { return prompt.made ? reinterpret_cast<const qtx_line*>(prompt.more) : nullptr; }

qtx_context* qtx_create()
{
    qtx_context* ctx = new (std::nothrow) qtx_context;
    if (!ctx)
        return nullptr;
    ctx->mbuf = new (std::nothrow) qtx_logbuf;
    ctx->tbuf = new (std::nothrow) qtx_logbuf;
    // Deleting a null pointer does nothing, so one path serves whichever allocation failed.
    if (!ctx->mbuf || !ctx->tbuf) {
        delete ctx->mbuf;
        delete ctx->tbuf;
        delete ctx;
        return nullptr;
    }
    // Both buffers must exist by now, since the reset clears their counts.
    qtx_reset(ctx);
    // The result of the capture is not checked: a context is usable without the prompt.
    if (!prompt.made && !prompt.capturing)
        make_prompt();
    return ctx;
}

// Puts the fields below back to their defaults without telling the sink. Buffered log text is
// dropped and the log sets are emptied without a flush, so flush them beforehand if the text
// matters.
void qtx_reset(qtx_context* ctx)
{
    ctx->mode = QTX_MODE_NONE;
    ctx->style = 2;
    ctx->linesize = 79;
    ctx->pagelen = 0;
    ctx->linecount = 0;
    ctx->more_showing = 0;
    ctx->more_on = 1;
    ctx->headermatch = 0;
    ctx->cmdlink_kind = 21;
    ctx->mlogs = qtx_logset{};
    ctx->tlogs = qtx_logset{};
    ctx->mbuf->n = 0;
    ctx->tbuf->n = 0;
    ctx->heldlen = 0;
    ctx->wordlen = 0;
    ctx->wordflag = 0;
    ctx->sink = nullptr;
    ctx->ctlsink = nullptr;
    ctx->user = nullptr;
    ctx->plainsink_of = nullptr;
    ctx->plainsink = nullptr;
    ctx->plainblock_of = nullptr;
    ctx->plainblock = nullptr;
    // 1 means no link, 2 a link open on the current line, 3 a link cut by a line end that is to be
    // opened again on the next line.
    ctx->linkstate = 1;
    // Offsets into links start at 1, because byte 0 holds the number of entries; -1 stands for no
    // entry.
    ctx->openlink = -1;
    ctx->links[0] = 0;
    ctx->linkend = 1;
    ctx->next_indent = 0;
    ctx->cont_indent = 0;
    ctx->p2_first = 1;
    ctx->p2_second = 31;
    ctx->p2_cont = 35;
    ctx->p2_right = 0;
    ctx->sent_flag = 1;
    ctx->sent_blanks = 2;
    ctx->sent_style = 2;
    ctx->depth = 0;
    ctx->skip_next_nl = 0;
    ctx->ended_nl = 0;
    ctx->para_lines = 0;
    ctx->para_start = 0;
    ctx->saved_linesize = 79;
    // Comes last, so the switch to line mode starts from the defaults set above, with no earlier
    // mode and no sink.
    qtx_setmode(ctx, QTX_MODE_LINE);
}

void qtx_close(qtx_context* ctx)
{
    if (!ctx)
        return;
    // The sink is told first, while the context still exists: FLUSH, then CLOSE, which the pager
    // takes as the end of its input.
    if (ctx->sink) {
        ctx->sink(ctx->user, nullptr, QTX_SINK_FLUSH);
        ctx->sink(ctx->user, nullptr, QTX_SINK_CLOSE);
    }
    // The buffers are flushed through the log sets, so this has to precede qtx_logset_finish.
    qtx_logbuf_flush(ctx->mbuf, &ctx->mlogs);
    qtx_logbuf_flush(ctx->tbuf, &ctx->tlogs);
    qtx_logset_finish(&ctx->mlogs);
    qtx_logset_finish(&ctx->tlogs);
    delete ctx->mbuf;
    delete ctx->tbuf;
    delete ctx;
}

// One function serves both lines and control codes. The quick entries stay registered, but
// qtx_endline_plain uses its entry only while sink equals the one it was registered for.
void qtx_setcallback(qtx_context* ctx, qtx_sink sink, void* user)
{
    ctx->sink = sink;
    ctx->ctlsink = sink;
    ctx->user = user;
}

void qtx_setplainsink(qtx_context* ctx, qtx_sink sink, qtx_plainsink plain)
{
    if (!ctx)
        return;
    // Passing no plain function clears the pair, so that a stale sink cannot match later.
    ctx->plainsink_of = plain ? sink : nullptr;
    ctx->plainsink = plain;
}

void qtx_setplainblock(qtx_context* ctx, qtx_sink sink, qtx_plainblock block)
{
    if (!ctx)
        return;
    ctx->plainblock_of = block ? sink : nullptr;
    ctx->plainblock = block;
}

void qtx_getcallback(const qtx_context* ctx, qtx_sink* sink, void** user)
{
    if (sink)
        *sink = ctx ? ctx->sink : nullptr;
    if (user)
        *user = ctx ? ctx->user : nullptr;
}

// Clamps to 40 through 255 and returns the width in force, so 30 gives 40 and 300 gives 255.
// Columns are stored in single bytes in the run and link tables, which is why the upper limit must
// stay.
int qtx_setlinesize(qtx_context* ctx, int n)
{
    if (n < 40)
        n = 40;
    if (n > 255)
        n = 255;
    ctx->linesize = n;
    return n;
}

int qtx_getlinesize(const qtx_context* ctx) { return ctx->linesize; }

void qtx_getsize(const qtx_context* ctx, qtx_size* rec)
{
    rec->linesize = ctx->linesize;
    rec->option = ctx->underline_opt;
}

void qtx_setsize(qtx_context* ctx, const qtx_size* rec)
{
    // Goes through the clamp, so qtx_getsize may report another width than the one passed in.
    qtx_setlinesize(ctx, rec->linesize);
    ctx->underline_opt = rec->option;
}

// The sink's answer is passed back; without a control sink the answer is 0.
int qtx_notify(qtx_context* ctx, int code)
{
    if (!ctx->ctlsink)
        return 0;
    return ctx->ctlsink(ctx->user, nullptr, code);
}

// A length of 0 turns paging off, and negative values become 0. The running line count is left
// alone.
void qtx_setpagelen(qtx_context* ctx, int n) { ctx->pagelen = n < 0 ? 0 : n; }
int qtx_getpagelen(const qtx_context* ctx) { return ctx ? ctx->pagelen : 0; }
// While this is off, lines are not counted either.
void qtx_setmoreon(qtx_context* ctx, bool on) { ctx->more_on = on ? 1 : 0; }
void qtx_clearlinecount(qtx_context* ctx) { ctx->linecount = 0; }
int qtx_getmode(const qtx_context* ctx) { return ctx->mode; }

// Returns the previous kind so that a caller can put it back; only the low 8 bits of the new one
// are kept.
int qtx_setcmdlinkkind(qtx_context* ctx, int kind)
{
    const int old = ctx->cmdlink_kind;
    ctx->cmdlink_kind = static_cast<std::uint8_t>(kind);
    return old;
}
