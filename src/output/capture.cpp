// out_capture: collects what the print API renders as plain text lines.
#include <cstring>

#include "qtx_impl.h"
#include "zanto/output/print.h"

// Redirects printing by making its own context the current one and gathering the finished lines
// through a callback. The destructor puts the earlier context back, so nested captures must end in
// reverse order. If no context can be created, printing goes on as before and nothing is
// collected.
out_capture::out_capture(int linesize)
{
    saved_ = qtx_current;
    ctx_ = qtx_create();
    if (ctx_) {
        qtx_setlinesize(ctx_, linesize);
        qtx_setcallback(ctx_, &out_capture::sink, this);
        qtx_current = ctx_;
    }
}

out_capture::~out_capture()
{
    if (ctx_) {
        qtx_current = saved_;
        qtx_setcallback(ctx_, nullptr, nullptr);
        qtx_close(ctx_);
    }
}

int out_capture::sink(void* user, const qtx_line* line, int code)
{
    auto* self = static_cast<out_capture*>(user);
    if ((code == QTX_SINK_LINE || code == QTX_SINK_PARTIAL) && line) {
        char buf[260];
        // Lines are cut at 255 bytes to fit buf with its ending null.
        int n = qtx_line_textlen(line);
        if (n > 255)
            n = 255;
        std::memcpy(buf, qtx_line_text(line), n);
        buf[n] = 0;
        if (qtx_hasbox(qtx_line_runs(line)))
            qtx_asciibox(qtx_line_runs(line), buf);
        if (code == QTX_SINK_LINE) {
            self->lines_.emplace_back(buf, n);
            self->partial_.clear();
        } else {
            self->partial_.assign(buf, n);
        }
    } else if (code == QTX_SINK_MORE) {
        return ' ';
    }
    return 0;
}

std::string out_capture::text()
{
    // Emptied first, so that an old fragment isn't returned if the context has no unfinished line
    // to deliver.
    partial_.clear();
    if (ctx_)
        qtx_showpartial(ctx_);
    std::string s;
    for (const auto& l : lines_) {
        s += l;
        s += '\n';
    }
    s += partial_;
    return s;
}

void out_capture::clear()
{
    lines_.clear();
    partial_.clear();
}
