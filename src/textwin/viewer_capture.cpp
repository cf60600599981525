// Capture of printed output into a Viewer: the Viewer request dispatcher
// switches all printing into a fresh output context whose finished lines go
// to the Viewer's line store, runs the ordinary printing code, and switches
// back.  What the capture changes is saved and restored exactly: the
// current context, the quiet level, the output class, the pending and
// allowed Break, and the path of the ado-file most recently found.
#include <cstring>

#include "zanto/platform/break.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/textwin/textwin.h"

namespace {

struct view_capture {
    bool active = false;
    qtx_context* previous = nullptr;
    qtx_context* mine = nullptr;
    unsigned char quiet = 0;
    unsigned char outclass = 0;
    int pending = 0;
    bool breakable = true;
    char adopath[PATH_BUFSIZE] = {};
};
view_capture capture;

}  // namespace

bool view_capturestart(view_window* v, int linesize)
{
    view_capture saved;
    saved.previous = qtx_current;
    saved.quiet = out_quiet;
    saved.outclass = out_class;
    saved.pending = break_rc;
    std::memcpy(saved.adopath, fname_buf, sizeof saved.adopath);
    qtx_context* ctx = qtx_create();
    if (!ctx)
        return true;
    qtx_setcallback(ctx, view_sink, v);
    qtx_size size{};
    qtx_getsize(ctx, &size);
    size.option = 1;
    qtx_setsize(ctx, &size);
    qtx_current = ctx;
    qtx_setlinesize(ctx, linesize);
    out_quiet = 0;
    out_class = OUT_TEXT;  // kept on purpose: in force until the capture ends
    saved.breakable = con_setbreakable(false);
    break_held = 0;
    break_rc = 0;
    saved.mine = ctx;
    saved.active = true;
    capture = saved;
    out_qtx("{txt}");
    return false;
}

bool view_capturebegin(view_window* v, int linesize)
{
    if (capture.active)
        return true;
    return view_capturestart(v, linesize);
}

void view_captureend()
{
    if (!capture.active)
        return;
    qtx_close(capture.mine);
    qtx_current = capture.previous;
    std::memcpy(fname_buf, capture.adopath, sizeof capture.adopath);
    out_quiet = capture.quiet;
    out_class = capture.outclass;  // kept on purpose: the class from before the capture
    capture.active = false;
    capture.mine = nullptr;
    break_held = 0;
    break_rc = 0;
    con_setbreakable(capture.breakable);
    break_rc = capture.pending;
}

bool view_nocapture() { return !capture.active; }
