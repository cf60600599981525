// The file layer against plain system calls, and number parsing against strtod.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zanto/core/fileio.h"
#include "zanto/core/lex.h"
#include "zanto/platform/platform.h"

namespace {

// Compares file reading, file copying and number parsing in the zanto layer with plain
// counterparts doing the same job. The file benchmarks share a 32 MB scratch file that data_file()
// writes on its first call and afterwards only names. The copy benchmarks put their output beside
// it under separate suffixes and delete it after timing; main() removes the shared file once the
// benchmarks have run.
const std::string& data_file()
{
    // The static initializer runs the lambda a single time. The process id in the name keeps
    // simultaneous runs from sharing a file.
    static const std::string path = [] {
        const char* t = plat_getenv("TMPDIR");
        std::string p = std::string(t && *t ? t : "/tmp") + "/zanto_bench_" + std::to_string(plat_getpid());
        const int fd = plat_open(p.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC);
        // 32 blocks of 1,048,576 bytes make 33,554,432, the 32 << 20 that the read buffers and the
        // byte rates below assume; change them together.
        std::vector<char> block(1 << 20, 'x');
        for (int i = 0; i < 32; ++i)
            plat_write(fd, block.data(), block.size());
        plat_close(fd);
        return p;
    }();
    return path;
}

// fio_read of the whole 32 MB file in one request (16 KB system calls).
void BM_fio_read(benchmark::State& state)
{
    std::vector<char> buf(32u << 20);
    for (auto _ : state) {
        const int fd = fio_open(data_file().c_str(), FIO_QUIET);
        benchmark::DoNotOptimize(fio_read(fd, buf.data(), buf.size()));
        fio_close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buf.size()));
}
BENCHMARK(BM_fio_read)->Unit(benchmark::kMillisecond);

// The machine's own limit: one read call for the whole file.
void BM_plain_read(benchmark::State& state)
{
    std::vector<char> buf(32u << 20);
    for (auto _ : state) {
        const int fd = plat_open(data_file().c_str(), PLAT_RDONLY);
        std::size_t done = 0;
        // A read may return fewer bytes than asked for, so the loop continues from done until the
        // buffer is full; end of file or an error (n <= 0) ends it early.
        while (done < buf.size()) {
            const long n = plat_read(fd, buf.data() + done, buf.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        benchmark::DoNotOptimize(done);
        plat_close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buf.size()));
}
BENCHMARK(BM_plain_read)->Unit(benchmark::kMillisecond);

// fio_copy (1 KB pieces with Break checks) against a 64 KB read/write loop.
void BM_fio_copy(benchmark::State& state)
{
    const std::string dst = data_file() + ".copy";
    for (auto _ : state) {
        // From the second pass on the destination already exists, hence FIO_REPLACE.
        benchmark::DoNotOptimize(fio_copy(data_file().c_str(), dst.c_str(), FIO_QUIET | FIO_REPLACE));
    }
    plat_unlink(dst.c_str());
    state.SetBytesProcessed(state.iterations() * (32LL << 20));
}
BENCHMARK(BM_fio_copy)->Unit(benchmark::kMillisecond);

void BM_plain_copy(benchmark::State& state)
{
    const std::string dst = data_file() + ".copy2";
    // At 65,536 bytes a piece, a full copy takes 512 read and write pairs.
    std::vector<char> buf(64 << 10);
    for (auto _ : state) {
        const int in = plat_open(data_file().c_str(), PLAT_RDONLY);
        const int out = plat_open(dst.c_str(), PLAT_WRONLY | PLAT_CREATE | PLAT_TRUNC);
        long n;
        while ((n = plat_read(in, buf.data(), buf.size())) > 0)
            plat_write(out, buf.data(), static_cast<std::size_t>(n));
        plat_close(in);
        plat_close(out);
    }
    plat_unlink(dst.c_str());
    state.SetBytesProcessed(state.iterations() * (32LL << 20));
}
BENCHMARK(BM_plain_copy)->Unit(benchmark::kMillisecond);

// strtod stops at the d of "1.5d3" and at the X of "+1.8X+1", giving 1.5 and 1.8, so those two
// entries are not equal work for both parsers. The literal 8 in the item counts below is this
// array's length.
const char* const numbers[] = {"1.5", "-2e-1", "123456.789", "1.5d3", "+1.8X+1", "0.000001", "42", "3.14159265358979"};

void BM_lex_atod(benchmark::State& state)
{
    double d = 0;
    for (auto _ : state)
        for (const char* s : numbers)
            benchmark::DoNotOptimize(lex_atod(s, &d, true));
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_lex_atod);

void BM_strtod(benchmark::State& state)
{
    for (auto _ : state)
        for (const char* s : numbers)
            benchmark::DoNotOptimize(std::strtod(s, nullptr));
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_strtod);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // If a filter left out the file benchmarks, this call first creates the file and then deletes
    // it.
    plat_unlink(data_file().c_str());
    return 0;
}
