// The anchor of bench/replace_vs_record_loop.sh: the plain loop over the same
// record layout as the data area (fixed-width records laid end to end, the
// variables at their offsets in each record) that `replace x = x*2` and
// `generate double y = 2*x + sin(x)/z` stand for.  Nothing but the loop:
// no index, no expression, no checks.
//
//   bench_record_loop rep|gen OBS LRECL REPS [THREADS]
//
// rep: x (offset 0) = x*2.  gen: y (offset 16) = 2*x + sin(x)/z, x at 0 and
// z at 8.  The records are filled as the do-files of the script fill them
// (x = _n/1000, z = 1 + mod(_n, 7)).  The loop runs REPS times; it prints
// the seconds of one pass (the total divided by REPS).  THREADS (default 1)
// splits the records into that many contiguous pieces, one per thread.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

double load(const unsigned char* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

void store(unsigned char* p, double v) { std::memcpy(p, &v, 8); }

void pass(bool gen, unsigned char* base, std::size_t lrecl, std::size_t b, std::size_t e)
{
    unsigned char* r = base + b * lrecl;
    if (gen) {
        for (std::size_t i = b; i < e; ++i, r += lrecl) {
            const double x = load(r), z = load(r + 8);
            store(r + 16, 2 * x + std::sin(x) / z);
        }
    } else {
        for (std::size_t i = b; i < e; ++i, r += lrecl)
            store(r, load(r) * 2);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || (std::strcmp(argv[1], "rep") != 0 && std::strcmp(argv[1], "gen") != 0)) {
        std::fprintf(stderr, "usage: %s rep|gen OBS LRECL REPS [THREADS]\n", argv[0]);
        return 2;
    }
    const bool gen = argv[1][0] == 'g';
    const std::size_t n = std::strtoull(argv[2], nullptr, 10);
    const std::size_t lrecl = std::strtoull(argv[3], nullptr, 10);
    const int reps = std::atoi(argv[4]);
    const int threads = argc > 5 ? std::max(1, std::atoi(argv[5])) : 1;
    if (n == 0 || lrecl < (gen ? 24u : 8u) || reps < 1) {
        std::fprintf(stderr, "bad arguments\n");
        return 2;
    }
    std::unique_ptr<unsigned char[]> data(new unsigned char[n * lrecl]());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char* r = data.get() + i * lrecl;
        store(r, double(i + 1) / 1000);
        if (gen) {
            store(r + 8, 1 + double((i + 1) % 7));
            store(r + 16, 0);
        }
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < reps; ++k) {
        if (threads == 1) {
            pass(gen, data.get(), lrecl, 0, n);
            continue;
        }
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(pass, gen, data.get(), lrecl, n * std::size_t(t) / std::size_t(threads),
                              n * std::size_t(t + 1) / std::size_t(threads));
        for (std::thread& t : pool)
            t.join();
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Read a value so that the passes are not optimised away.
    double check = 0;
    for (std::size_t i = 0; i < n; i += n / 16 + 1)
        check += load(data.get() + i * lrecl + (gen ? 16 : 0));
    std::printf("%.6f %g\n", s / reps, check);
    return 0;
}
