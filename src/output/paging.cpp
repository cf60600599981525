// --more-- paging: the prompt is shown through the context's own sink, which
// waits for one key; "q" and Ctrl-C turn the pause into a Break.
#include "qtx_impl.h"
#include "zanto/platform/break.h"

namespace {

// A Break request as the interrupt makes one: pending when Break is allowed,
// else kept in the held word until it is allowed again.
void request_break()
{
    if (break_ok)
        break_rc = 1;
    else
        break_held = 1;
}

}  // namespace

int qtx_more(qtx_context* ctx)
{
    ctx->more_showing = 0;
    const qtx_line* rec = qtx_prompt_record();
    if (!ctx->sink || !ctx->more_on || !rec)
        return 0;
    ctx->more_showing = 1;
    int key = ctx->sink(ctx->user, rec, QTX_SINK_MORE);
    ctx->more_showing = 0;
    switch (key) {
    case 'q':
    case 3:
        request_break();
        ctx->linecount = 0;
        return 'q';
    case 13:
    case 10:
    case 'l': ctx->linecount = ctx->pagelen; return key;
    default: ctx->linecount = 0; return key;
    }
}
