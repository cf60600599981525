// The raster engine on the workloads of a dense scatter plot: 100,000 filled
// 7 x 7 circle markers and 100,000 one-pixel lines of about 250 pixels on an
// 800 x 600 surface.  bench/raster_vs_r.sh sets these beside R's png device.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "zanto/raster/raster.h"

namespace {

// Both benchmarks draw their coordinates from an Lcg before the timed loop, so only the calls to
// rs_ellipse and rs_line are measured. Each keeps one surface for all its iterations and draws
// over what is already there, without clearing it.
constexpr int kCount = 100000;

// Each benchmark starts its own generator from the same seed, so the workload is identical from
// run to run.
struct Lcg {
    std::uint64_t s = 12345;
    double next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits fill a double's precision exactly, and dividing by 2^53 gives a value
        // from 0 up to but not including 1. So int(next() * 800) is at most 799.
        return double(s >> 11) / double(1ULL << 53);
    }
};

void BM_CircleMarkers(benchmark::State& state)
{
    Lcg r;
    std::vector<raster::Point> at(kCount);
    for (auto& p : at)
        p = {int(r.next() * 800), int(r.next() * 600)};
    raster::Surface s(800, 600);
    const raster::Pen pen{false, 0x000000, 1};
    const raster::Brush brush = raster::Brush::solid(0xFF0000);
    for (auto _ : state) {
        for (const auto& p : at)
            raster::rs_ellipse(s, pen, brush, p.x - 3, p.y - 3, p.x + 4, p.y + 4);
        benchmark::DoNotOptimize(s.pixels().data());
    }
}
BENCHMARK(BM_CircleMarkers)->Unit(benchmark::kMillisecond);

void BM_Lines250(benchmark::State& state)
{
    Lcg r;
    std::vector<raster::Point> a(kCount), b(kCount);
    for (int i = 0; i < kCount; ++i) {
        double x = r.next() * 800, y = r.next() * 600, t = r.next() * 6.283185307179586;
        a[i] = {int(x), int(y)};
        // The end point lies 250 pixels away at angle t and may fall off the surface: from x = 790
        // with t = 0 it is at 1040.
        b[i] = {int(x + 250 * std::cos(t)), int(y + 250 * std::sin(t))};
    }
    raster::Surface s(800, 600);
    const raster::Pen pen{false, 0x000000, 1};
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            raster::rs_line(s, pen, a[i].x, a[i].y, b[i].x, b[i].y);
        benchmark::DoNotOptimize(s.pixels().data());
    }
}
BENCHMARK(BM_Lines250)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
