// The graph record stream from the fuzzer's bytes, replayed as an as-is
// .gph file is: into the GDI device on a small raster surface (the Graph
// window's device, here with the output settings of a copy, as the
// metafile exports draw) and into the PostScript device writing an EPS
// file.  Only the recorder's library and those below it are needed.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "zanto/core/fileio.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/render/gdev.h"
#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/render/psw.h"
#include "zanto/raster/raster.h"
#include "zanto/platform/settings.h"

namespace {

std::string folder;

// Waits cost no time here; one longer than any command may ask for is a
// finding (a damaged file would stall the program).
int no_wait(unsigned ms)
{
    if (ms > 100000)
        __builtin_trap();
    return 0;
}

void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    char tmpl[] = "/tmp/zfuzz.XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    folder = tmpl;
    paths_state.tmpdir = folder + "/";
    paths_state.marker = false;
    paths_state.init_done = true;
    grwin_startup();
    grec_devclear();
    grec_statereset();
    settings.graphics = true;
    frontend_hooks.sleep = no_wait;
}

bool open_stream(grec_stream& s, const std::string& path)
{
    s = grec_stream{};
    s.namedfile = 1;
    return grec_streamopen(&s, path.c_str()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    start();
    const std::string path = folder + "/f.gph";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    out_capture cap(255);
    grwin_graph* g = grwin_current;
    grec_stream s;
    if (open_stream(s, path)) {
        raster::Surface surface{64, 48, 0xFFFFFF};
        gdev_rastercanvas canvas{surface};
        gdev_device dev;
        dev.graph = g;
        dev.canvas = &canvas;
        g->copying = 1;
        grec_replay(g, &s, gdev_callback, &dev, false);
        g->copying = 0;
        grec_streamdelete(&s);
    }
    if (open_stream(s, path)) {
        psw_ctx* ctx = psw_context(true);
        psw_loadprefs(ctx);
        psw_export(ctx, g, &s, (folder + "/f.eps").c_str(), FIO_REPLACE | FIO_QUIET);
        grec_streamdelete(&s);
    }
    return 0;
}
