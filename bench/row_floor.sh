#!/bin/sh
# The floor of the row store: bare C loops over the record layout of the
# data area (fixed-width records end to end, the variables at their offsets)
# doing what `summarize x` (two passes: count, sum, extremes; then the sum of
# squared deviations, compensated sums as the program keeps them) and
# `count if x < x[_n-1]` do, with nothing else: no index, no missing codes
# beyond one test, no program.  Beside them numpy on one float64 column, so
# that a command's ratio to numpy can be read against the floor's ratio:
# what no loop over records of that width can beat.
#
#   bench/row_floor.sh            N=10000000  LRECLS="16 28 38 121"  REPS=5
# Run under taskset as the other rows are.  Needs a C++ compiler and
# python3-numpy.
set -eu
. "$(dirname "$0")/lib.sh"
bench_python
N=${N:-10000000}
LRECLS=${LRECLS:-16 28 38 121}
REPS=${REPS:-5}
bench_workdir
cat > floor.cpp <<'CPP'
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
static double ld(const unsigned char* p) { double v; std::memcpy(&v, p, 8); return v; }
int main(int argc, char** argv)
{
    const std::size_t n = std::strtoull(argv[1], nullptr, 10), w = std::strtoull(argv[2], nullptr, 10);
    const int reps = std::atoi(argv[3]);
    std::vector<unsigned char> a(n * w + 64);
    unsigned long long s = 88172645463325252ull;
    for (std::size_t i = 0; i < n; ++i) {
        s ^= s << 13; s ^= s >> 7; s ^= s << 17;
        const double x = double(s >> 11) / 9007199254740992.0;
        std::memcpy(&a[i * w], &x, 8);
    }
    const unsigned char* b = a.data();
    auto best = [&](auto f) {
        double t = 1e9, r = 0;
        for (int k = 0; k < reps; ++k) {
            auto t0 = std::chrono::steady_clock::now();
            r += f();
            t = std::min(t, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return std::pair{t, r};
    };
    auto sum2 = [&] {
        double sum = 0, c = 0, lo = 1e300, hi = -1e300;
        long k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = ld(b + i * w);
            if (!(x < 8.98846567431158e307)) continue;
            const double t = sum + x;
            c += (sum - t) + x;
            sum = t;
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
            ++k;
        }
        const double m = (sum + c) / double(k);
        double ss = 0, cc = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = ld(b + i * w);
            if (!(x < 8.98846567431158e307)) continue;
            const double d = (x - m) * (x - m), t = ss + d;
            cc += (ss - t) + d;
            ss = t;
        }
        return ss + cc + lo + hi;
    };
    auto cnt = [&] {
        long k = 0;
        for (std::size_t i = 1; i < n; ++i)
            k += ld(b + i * w) < ld(b + (i - 1) * w);
        return double(k);
    };
    const auto [ts, rs] = best(sum2);
    const auto [tc, rc] = best(cnt);
    std::printf("%zu %.5f %.5f %g\n", w, ts, tc, rs + rc);
}
CPP
c++ -O2 -std=c++20 -o floor floor.cpp
$PY - "$N" "$REPS" > numpy.txt <<'PY'
import sys, time
import numpy as np
n, reps = int(sys.argv[1]), int(sys.argv[2])
x = np.random.default_rng(1).random(n)
def best(f):
    b = 1e9
    for _ in range(reps):
        t = time.perf_counter(); f(); b = min(b, time.perf_counter() - t)
    return b
print(f"{best(lambda: (x.mean(), x.var(ddof=1), x.min(), x.max())):.5f} {best(lambda: np.count_nonzero(x[1:] < x[:-1])):.5f}")
PY
read -r ns nc < numpy.txt
echo "N = $N; numpy: summarize $ns s, count if $nc s"
printf '%-8s %12s %12s %14s %14s\n' "lrecl" "sum2 s" "count s" "sum2/numpy" "count/numpy"
for w in $LRECLS; do
    ./floor "$N" "$w" "$REPS" | awk -v ns="$ns" -v nc="$nc" '{ printf "%-8s %12.4f %12.4f %14.2f %14.2f\n", $1, $2, $3, $2 / ns, $3 / nc }'
done
