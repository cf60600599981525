// The version-7 twoway graph of y against x over 1,000,000 observations,
// recorded into the graph stream and painted as it is drawn by the GDI
// device of the graph object onto an off-screen 800 x 533 raster surface
// that stands in for the Graph window's bitmap.
// bench/graph7_vs_r.sh runs this beside R's plot() into png().
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "zanto/classes/classes.h"
#include "zanto/data/dataset.h"
#include "zanto/render/gdev.h"
#include "zanto/graph7/graph7.h"
#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"
#include "zanto/render/install.h"
#include "zanto/render_cmd/install.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/raster/raster.h"
#include "zanto/platform/settings.h"

namespace {

constexpr int kObs = 1000000;
gdev_canvas* bench_canvas = nullptr;

bool setup()
{
    static bool ready = false;
    if (ready)
        return true;
    char dir[] = "/tmp/zbench7.XXXXXX";
    if (!::mkdtemp(dir))
        return false;
    paths_state.tmpdir = std::string(dir) + "/";
    paths_state.init_done = true;
    ds_memsettings.memory = std::size_t(256) << 20;
    if (ds_startmem() != 0)
        return false;
    cls_install();
    zanto_install_render();
    zanto_install_render_cmd();
    grwin_startup();
    settings.graphics = true;
    if (var_add("y", DS_DOUBLE) || var_add("x", DS_DOUBLE))
        return false;
    if (ds_obsarea.mobs < kObs)
        return false;
    ds_obsarea.nobs = kObs;
    for (int i = 1; i <= kObs; ++i) {
        ds_putnum(1, i, double((std::int64_t(i) * 104729) % 99991) / 99991);
        ds_putnum(2, i, double((std::int64_t(i) * 7919) % 100003) / 100003);
    }
    ds_obsarea.nvar_committed = ds_nvar();
    gr7_cmd.scratch1 = var_addtemp(DS_LONG, true);
    gr7_cmd.scratch2 = var_addtemp(DS_LONG, true);
    ready = gr7_cmd.scratch1 > 0 && gr7_cmd.scratch2 > 0;
    return ready;
}

void BM_Graph7Scatter(benchmark::State& state)
{
    if (!setup()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        raster::Surface surface(800, 533, 0xFFFFFF);
        gdev_rastercanvas canvas(surface);
        // The graph object's device (the Graph window's GDI device) paints
        // onto this surface in place of the window's bitmap.
        bench_canvas = &canvas;
        grec_hooks.win_canvas = [](grwin_graph*) { return bench_canvas; };
        prs_spec_reset();
        prs_cmd.opts = prs_optlist{};
        ds_vartab.vl_vr[0] = 1;
        ds_vartab.vl_vr[1] = 2;
        prs_cmd.vl_count = 2;
        prs_cmd.in_first = 1;
        prs_cmd.in_last = kObs;
        prs_cmd.if_given = 0;
        const int rc = gr7_style_twoway();
        grec_hooks.win_canvas = nullptr;
        if (rc != 0) {
            state.SkipWithError("graph7 failed");
            return;
        }
        benchmark::DoNotOptimize(surface.at(400, 266));
    }
    state.SetItemsProcessed(state.iterations() * kObs);
}
BENCHMARK(BM_Graph7Scatter)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The stream's spill file and the private temporary folder go.
    if (grwin_current)
        grec_streamdelete(&grwin_current->stream);
    if (!paths_state.tmpdir.empty())
        ::rmdir(paths_state.tmpdir.c_str());
    return 0;
}
