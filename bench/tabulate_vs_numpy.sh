#!/bin/sh
# `tabulate g` of an int variable of 100 values (0 to 99 in random order)
# over N observations (default 10 million) against numpy's bincount of the
# same kind of data, the two-way `tabulate g h` (100 x 20) against bincount
# of the combined code, and both with frequency weights (a byte of 1 to 5)
# against bincount with weights, side by side in one run: RUNS runs
# (default 5), each the mean of REPS calls (default 10), and the ratio of
# each run; prints the minimum, median and maximum of the times and of the
# ratios against the target.
#   bench/tabulate_vs_numpy.sh [path/to/zanto]   (default: build/zanto)
#   N=50000000 RUNS=3 REPS=3 bench/tabulate_vs_numpy.sh
# On two cores: taskset -c 0,1 bench/tabulate_vs_numpy.sh ...
# Needs python3-numpy (apt-get install python3-numpy).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
RUNS=${RUNS:-5}
REPS=${REPS:-10}
bench_workdir
echo "machine: $(nproc) processors, $(uptime)"
N=${N:-10000000}

{
    echo "set memory $((N / 1000000 * 20 + 100))m"
    echo "set obs $N"
    echo "set seed 12345"
    echo "generate int g = int(uniform()*100)"
    echo "generate byte h = int(uniform()*20)"
    echo "generate byte w = 1 + int(uniform()*5)"
    echo "set rmsg on"
    for cmd in "tabulate g" "tabulate g h" "tabulate g [fw=w]" "tabulate g h [fw=w]"; do
        r=1
        while [ "$r" -le "$RUNS" ]; do
            echo "forvalues k = 1/$REPS {"
            echo "    quietly $cmd"
            echo "}"
            r=$((r + 1))
        done
    done
} > tab.do
ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do tab.do >/dev/null
tr -d '\r' < tab.log | awk -v reps="$REPS" -v runs="$RUNS" '
    /^\. forvalues/ {want = 1; next}
    want && /t=[0-9]/ {sub(/.*t=/, ""); k++; split("one two onew twow", kind); print kind[int((k - 1) / runs) + 1], $1 / reps; want = 0}' > zanto.txt

env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 - "$N" "$RUNS" "$REPS" > numpy.txt <<'PY'
import sys, time
import numpy as np
n, runs, reps = (int(a) for a in sys.argv[1:4])
rng = np.random.default_rng(12345)
g = rng.integers(0, 100, n)
h = rng.integers(0, 20, n)
w = rng.integers(1, 6, n).astype(np.float64)
one = lambda: np.bincount(g)
two = lambda: np.bincount(g * 20 + h, minlength=2000).reshape(100, 20)
onew = lambda: np.bincount(g, weights=w)
twow = lambda: np.bincount(g * 20 + h, weights=w, minlength=2000).reshape(100, 20)
for name, f in (("one", one), ("two", two), ("onew", onew), ("twow", twow)):
    f()
    for _ in range(runs):
        t = time.perf_counter()
        for _ in range(reps):
            f()
        print(name, (time.perf_counter() - t) / reps)
PY
# Its own min/med/max, not lib.sh's: the lower middle of an even count stands as the median.
paste zanto.txt numpy.txt | awk -v n="$N" '
    function sort(a, k,   i, j, t) { for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t } }
    function row(work, z, p, q, k, target,   m) {
        sort(z, k); sort(p, k); sort(q, k); m = int((k + 1) / 2)
        printf "%-34s %.4f/%.4f/%.4f  %.4f/%.4f/%.4f  %.2f/%.2f/%.2f     %s\n", work " (" k " runs)", z[1], z[m], z[k], p[1], p[m], p[k], q[1], q[m], q[k], target
    }
    $1 == "one" { a++; z1[a] = $2; p1[a] = $4; q1[a] = $2 / $4 }
    $1 == "two" { b++; z2[b] = $2; p2[b] = $4; q2[b] = $2 / $4 }
    $1 == "onew" { c++; z3[c] = $2; p3[c] = $4; q3[c] = $2 / $4 }
    $1 == "twow" { d++; z4[d] = $2; p4[d] = $4; q4[d] = $2 / $4 }
    END {
        printf "%-34s %-22s %-22s %-20s %s\n", "work", "zanto s (min/med/max)", "numpy s (min/med/max)", "ratio (min/med/max)", "target"
        row("tabulate g (" n / 1e6 "M, 100 values)", z1, p1, q1, a, "<= 2 (np.bincount)")
        row("tabulate g h (100 x 20)", z2, p2, q2, b, "<= 2 (np.bincount of g*20+h)")
        row("tabulate g [fw=w]", z3, p3, q3, c, "<= 2 (np.bincount, weights)")
        row("tabulate g h [fw=w]", z4, p4, q4, d, "<= 2 (np.bincount, weights)")
    }'
