// The version-7 histogram (bin(50)) of one variable and the matrix of four
// variables over 1,000,000 observations, recorded into the graph stream and
// painted as they are drawn by the GDI device of the graph object onto an
// off-screen 800 x 533 raster surface that stands in for the Graph window's
// bitmap.  bench/graph7_styles_vs_r.sh runs this beside R's hist() and
// pairs() into png().
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "zanto/classes/classes.h"
#include "zanto/data/dataset.h"
#include "zanto/render/gdev.h"
#include "zanto/graph7/graph7.h"
#include "zanto/core/lex.h"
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
    static const char* names[4] = {"a", "b", "c", "d"};
    static const std::int64_t mult[4] = {104729, 7919, 15485863, 32452843};
    static const std::int64_t mod[4] = {99991, 100003, 99989, 100019};
    for (const char* n : names)
        if (var_add(n, DS_DOUBLE))
            return false;
    if (ds_obsarea.mobs < kObs)
        return false;
    ds_obsarea.nobs = kObs;
    for (int v = 0; v < 4; ++v)
        for (int i = 1; i <= kObs; ++i)
            ds_putnum(v + 1, i, double((i * mult[v]) % mod[v]) / mod[v]);
    ds_obsarea.nvar_committed = ds_nvar();
    gr7_cmd.scratch1 = var_addtemp(DS_LONG, true);
    gr7_cmd.scratch2 = var_addtemp(DS_LONG, true);
    ready = gr7_cmd.scratch1 > 0 && gr7_cmd.scratch2 > 0;
    return ready;
}

// Runs one style over the first nvars variables with the options text.
void run_style(benchmark::State& state, int nvars, const char* opts, int (*style)())
{
    if (!setup()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        raster::Surface surface(800, 533, 0xFFFFFF);
        gdev_rastercanvas canvas(surface);
        bench_canvas = &canvas;
        grec_hooks.win_canvas = [](grwin_graph*) { return bench_canvas; };
        prs_spec_reset();
        prs_cmd.opts = prs_optlist{};
        prs_cmd.spec_options = 0;
        tok_begin(opts);
        if (prs_options() != 0) {
            state.SkipWithError("options");
            return;
        }
        for (int v = 0; v < nvars; ++v)
            ds_vartab.vl_vr[v] = v + 1;
        prs_cmd.vl_count = nvars;
        prs_cmd.in_first = 1;
        prs_cmd.in_last = kObs;
        prs_cmd.if_given = 0;
        gr7_cmd.obsfirst = 1;
        gr7_cmd.obslast = kObs;
        const int rc = style();
        grec_hooks.win_canvas = nullptr;
        if (rc != 0) {
            state.SkipWithError("graph7 failed");
            return;
        }
        benchmark::DoNotOptimize(surface.at(400, 266));
    }
    state.SetItemsProcessed(state.iterations() * kObs);
}

void BM_Graph7Histogram(benchmark::State& state) { run_style(state, 1, "bin(50)", gr7_style_histogram); }
void BM_Graph7Matrix(benchmark::State& state) { run_style(state, 4, "", gr7_style_matrix); }
BENCHMARK(BM_Graph7Histogram)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Graph7Matrix)->Unit(benchmark::kMillisecond)->Iterations(3);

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
