// The GDI device on the workloads of a dense scatter plot, through the
// recorder's application of each record (recording off): 100,000 filled
// circle markers of half-size 3 pixels and 100,000 one-pixel lines of about
// 250 pixels on an 800 x 600 surface.  bench/raster_vs_r.sh sets these
// beside the raster engine alone and R's png device.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "zanto/render/gdev.h"
#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"
#include "zanto/platform/settings.h"

namespace {

constexpr int kCount = 100000;

struct Lcg {
    std::uint64_t s = 12345;
    double next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(s >> 11) / double(1ULL << 53);
    }
};

// A graph of 32000 x 24000 units on the surface: 40 units a pixel.
struct Graph {
    raster::Surface surface{800, 600};
    gdev_rastercanvas canvas{surface};
    gdev_device dev;
    Graph()
    {
        settings.graphics = true;
        grwin_startup();
        grec_devclear();
        grec_setrecord(false);
        grwin_current->outset.strokefont = 1;
        for (int& m : grwin_current->outset.symmag)
            m = 100;
        dev.graph = grwin_current;
        dev.canvas = &canvas;
        grec_devregister(gdev_callback, &dev);
        grec_begin(4, 3, 32000, 32000, 255, 255, 255, 0, 1);
        grec_linergb(0, 0, 0);
        grec_linewidth(0);
        grec_penchange();
        grec_shadergb(255, 0, 0);
        grec_shadelevel(100);
        grec_shadepattern(9);
        grec_shadechange();
    }
    ~Graph() { grec_devclear(); }
};

void BM_DeviceCircleMarkers(benchmark::State& state)
{
    Graph g;
    Lcg r;
    std::vector<int> x(kCount), y(kCount);
    for (int i = 0; i < kCount; ++i) {
        x[i] = int(r.next() * 32000);
        y[i] = int(r.next() * 24000);
    }
    grec_symbol(1);
    grec_symbolsize(140);  // half-size md(140, 799, 32000) = 3 pixels
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            grec_point(x[i], y[i]);
        benchmark::DoNotOptimize(g.surface.pixels().data());
    }
}
BENCHMARK(BM_DeviceCircleMarkers)->Unit(benchmark::kMillisecond);

void BM_DeviceLines250(benchmark::State& state)
{
    Graph g;
    Lcg r;
    std::vector<int> a(4 * kCount);
    for (int i = 0; i < kCount; ++i) {
        const double x = r.next() * 32000, y = r.next() * 24000, t = r.next() * 6.283185307179586;
        a[4 * i] = int(x);
        a[4 * i + 1] = int(y);
        a[4 * i + 2] = int(x + 10000 * std::cos(t));
        a[4 * i + 3] = int(y + 10000 * std::sin(t));
    }
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            grec_line(a[4 * i], a[4 * i + 1], a[4 * i + 2], a[4 * i + 3]);
        benchmark::DoNotOptimize(g.surface.pixels().data());
    }
}
BENCHMARK(BM_DeviceLines250)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
