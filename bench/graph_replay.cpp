// Replay against a plain loop: a recorded graph of 10 million line records
// (in the stream's spill file) is replayed with grec_replay into a device that
// sums their coordinates; the plain loop reads the same file with read()
// through a buffer of the same size and decodes and sums the same records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"

namespace {

constexpr int kLines = 10000000;

struct SumDevice {
    std::int64_t sum = 0;
    static int callback(void* data, int code)
    {
        if (code == GREC_LINE) {
            auto* d = static_cast<SumDevice*>(data);
            d->sum += grec_args.x1 + grec_args.y1 + grec_args.x2 + grec_args.y2;
        }
        return code == GREC_END;
    }
};

std::string dir;

// Records the graph once for both benchmarks.
void record()
{
    if (!dir.empty())
        return;
    const char* t = plat_getenv("TMPDIR");
    dir = std::string(t && *t ? t : "/tmp") + "/zanto_bench_replay_" + std::to_string(plat_getpid()) + "/";
    plat_mkdir(dir.c_str());
    paths_state.tmpdir = dir;
    paths_state.instance = 0;
    paths_state.init_done = true;
    grec_devclear();
    grec_statereset();
    grwin_startup();
    grec_begin(6, 4, 32000, 32000, 255, 255, 255, 0, 1);
    for (int i = 0; i < kLines; ++i)
        grec_line(i & 0x7fff, (i >> 3) & 0x7fff, (i >> 5) & 0x7fff, (i >> 1) & 0x7fff);
    grec_end();
    grec_rewindread(&grwin_current->stream);  // everything is in the file now
}

void BM_replay(benchmark::State& state)
{
    record();
    std::int64_t sum = 0;
    for (auto _ : state) {
        SumDevice dev;
        const int rc = grec_replay(grwin_current, &grwin_current->stream, &SumDevice::callback, &dev, false);
        if (rc != 1)
            state.SkipWithError("replay failed");
        sum = dev.sum;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["sum"] = static_cast<double>(sum);
}
BENCHMARK(BM_replay)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file decoded by hand: header, attributes, begin, lines, end.
void BM_plain_decode(benchmark::State& state)
{
    record();
    const grec_stream& s = grwin_current->stream;
    std::int64_t sum = 0;
    for (auto _ : state) {
        const int fd = plat_open(s.filename, PLAT_RDONLY);
        std::vector<unsigned char> buf(GREC_BUFSIZE);
        std::size_t have = 0, pos = 0;
        std::int64_t left = s.spilled;
        sum = 0;
        for (bool done = false; !done;) {
            if (have - pos < 32 && left > 0) {
                std::memmove(buf.data(), buf.data() + pos, have - pos);
                have -= pos;
                pos = 0;
                const std::size_t want = std::min<std::size_t>(buf.size() - have, static_cast<std::size_t>(left));
                const long r = plat_read(fd, buf.data() + have, want);
                if (r <= 0)
                    break;
                have += static_cast<std::size_t>(r);
                left -= r;
            }
            if (pos >= have)
                break;
            const unsigned char* p = buf.data() + pos;
            switch (p[0]) {
            case GREC_LINE:
                for (int k = 0; k < 4; ++k)
                    sum += static_cast<std::int16_t>(p[1 + 2 * k] | (p[2 + 2 * k] << 8));
                pos += 9;
                break;
            case GREC_HEADER: pos += 4; break;
            case GREC_ATTRIBUTE: pos += 3; break;  // the two byte attributes before begin
            case GREC_BEGIN: pos += 24; break;
            default: done = true; break;  // the end record
            }
        }
        plat_close(fd);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["sum"] = static_cast<double>(sum);
}
BENCHMARK(BM_plain_decode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!dir.empty()) {
        grec_streamdelete(&grwin_current->stream);
        plat_rmdir(dir.c_str());
    }
    return 0;
}
