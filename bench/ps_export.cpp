// PostScript export against ghostscript: a graph of 100,000 markers and
// 100,000 line segments is exported through the PostScript device, and
// ghostscript's ps2write device rewrites that same file, side by side.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "zanto/core/fileio.h"
#include "zanto/render/gprefs.h"
#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/render/psw.h"

namespace {

// record() builds the graph once in a temporary directory, and both benchmarks call it first and
// share the result through grwin_current. BM_ps_export then writes graph.ps, which is the input of
// BM_gs_ps2write, so the export has to run first; the order of the BENCHMARK lines provides that.
// The ghostscript benchmark removes both PostScript files when its loop is over.
constexpr int kItems = 100000;
std::string dir;

// dir doubles as the done flag: once it is set, later calls return at once.
void record()
{
    if (!dir.empty())
        return;
    const char* t = plat_getenv("TMPDIR");
    // The process id keeps runs at the same time apart, and the closing slash lets file names be
    // appended directly.
    dir = std::string(t && *t ? t : "/tmp") + "/zanto_bench_ps_" + std::to_string(plat_getpid()) + "/";
    plat_mkdir(dir.c_str());
    paths_state.tmpdir = dir;
    paths_state.instance = 0;
    paths_state.init_done = true;
    grec_devclear();
    grec_statereset();
    grwin_startup();
    grec_begin(6, 4, 32000, 32000, 255, 255, 255, 0, 1);
    grec_symbol(1);
    grec_symbolsize(100);
    for (int i = 0; i < kItems; ++i) {
        // The remainders keep coordinates in range while spreading the items: i = 5000 puts its
        // marker at 35000 % 32000 = 3000 and 65000 % 21000 = 2000.
        grec_point((i * 7) % 32000, (i * 13) % 21000);
        grec_line(i % 32000, (i >> 2) % 21000, (i * 3) % 32000, (i >> 1) % 21000);
    }
    grec_end();
    grec_rewindread(&grwin_current->stream);
}

void BM_ps_export(benchmark::State& state)
{
    record();
    const std::string out = dir + "graph.ps";
    for (auto _ : state) {
        // A new context and its preferences are part of each timed export. FIO_REPLACE is needed
        // because the second iteration finds the first one's file in place.
        psw_ctx* c = psw_context(false);
        psw_loadprefs(c);
        if (psw_export(c, grwin_current, &grwin_current->stream, out.c_str(), FIO_REPLACE | FIO_QUIET) != 0)
            state.SkipWithError("export failed");
    }
}
BENCHMARK(BM_ps_export)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_gs_ps2write(benchmark::State& state)
{
    record();
    const std::string in = dir + "graph.ps", out = dir + "graph2.ps";
    // The time includes starting a shell and ghostscript on each iteration. The quotes keep a
    // temporary path with spaces in one piece.
    const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile='" + out + "' '" + in + "'";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("gs failed");
    std::remove(in.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_gs_ps2write)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
