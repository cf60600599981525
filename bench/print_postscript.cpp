// A log printed to PostScript through the paginator, timed against the
// system's enscript on the same text (bench/print_vs_enscript.sh runs both).
//   bench_print_postscript <text file> <output.ps>
// Prints the seconds taken to render the file through a context into the
// pager and the PostScript device with the factory set-up.
#include <chrono>
#include <cstdio>
#include <memory>

#include "zanto/output/pager.h"
#include "zanto/platform/platform.h"
#include "zanto/output/qtx.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <text file> <output.ps>\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const int in = plat_open(argv[1], PLAT_RDONLY);
    const int out = plat_open(argv[2], PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC);
    if (in < 0 || out < 0) {
        std::fprintf(stderr, "cannot open the files\n");
        return 1;
    }
    auto device = std::make_unique<pst_device>();
    pst_factory(device.get(), out);
    auto pager = std::make_unique<out_pager>();
    std::snprintf(pager->title, sizeof pager->title, "%s", "bench.log");
    qtx_context* source = qtx_create();
    if (!source || !out_pageropen(source, pager.get(), pst_pagerdevice, device.get(), device->page_width,
                                  device->page_length, 13, 8, false)) {
        std::fprintf(stderr, "insufficient memory\n");
        return 1;
    }
    int lineend = 0;
    qtx_writetext_begin(&lineend);
    static char buf[65536];
    for (long n; (n = plat_read(in, buf, sizeof buf)) > 0;)
        qtx_writeplainlines(&lineend, source, buf, static_cast<int>(n));
    qtx_close(source);
    out_pagerclose(pager.get());
    const bool ok = pst_flush(device.get());
    plat_close(out);
    plat_close(in);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("zanto pager + PostScript: %.2f s%s\n", secs, ok ? "" : " (write failed)");
    return ok ? 0 : 1;
}
