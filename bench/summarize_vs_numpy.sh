#!/bin/sh
# `summarize x` over 10 million observations against numpy on the same kind
# of data (mean, standard deviation, minimum and maximum of a float64 array),
# side by side in one run: RUNS runs (default 5), each the mean of REPS calls
# (default 10), and the ratio of each run; prints the minimum, median and
# maximum of the times and of the ratios against the target.  Then one run
# of `summarize x, detail` against numpy's nine percentiles and moments.
#   bench/summarize_vs_numpy.sh [path/to/zanto]   (default: build/zanto)
# On two cores: taskset -c 0,1 bench/summarize_vs_numpy.sh ...
# Needs python3-numpy (apt-get install python3-numpy).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
RUNS=${RUNS:-5}
REPS=${REPS:-10}
bench_workdir
N=10000000

{
    echo "set memory 400m"
    echo "set obs $N"
    echo "generate double x = invnorm(uniform())"
    echo "set rmsg on"
    r=1
    while [ "$r" -le "$RUNS" ]; do
        echo "forvalues k = 1/$REPS {"
        echo "    quietly summarize x"
        echo "}"
        r=$((r + 1))
    done
    echo "summarize x, detail"
} > sum.do
ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do sum.do >/dev/null
tr -d '\r' < sum.log | awk -v reps="$REPS" '
    /^\. forvalues/ {want = 1; next}
    /^\. summarize x, detail/ {want = 2; next}
    want && /t=[0-9]/ {sub(/.*t=/, ""); if (want == 1) print "run", $1 / reps; else print "detail", $1; want = 0}' > zanto.txt

/usr/bin/python3 - "$N" "$RUNS" "$REPS" > numpy.txt <<'PY'
import sys, time
import numpy as np
n, runs, reps = (int(a) for a in sys.argv[1:4])
x = np.random.default_rng(1).standard_normal(n)
def table():
    return x.size, x.mean(), x.std(ddof=1), x.min(), x.max()
def detail():
    m = x.mean(); d = x - m; m2 = (d*d).mean()
    return (table(), np.percentile(x, [1, 5, 10, 25, 50, 75, 90, 95, 99]),
            np.sort(np.partition(x, [0, 1, 2, 3, -4, -3, -2, -1])[[0, 1, 2, 3, -4, -3, -2, -1]]),
            (d**3).mean() / m2**1.5, (d**4).mean() / m2**2)
table()
for _ in range(runs):
    t = time.perf_counter()
    for _ in range(reps):
        table()
    print("run", (time.perf_counter() - t) / reps)
t = time.perf_counter(); detail(); print("detail", time.perf_counter() - t)
PY
# Its own min/med/max, not lib.sh's: the lower middle of an even count stands as the median.
paste zanto.txt numpy.txt | awk -v target="<= 1.0" '
    function sort(a, k,   i, j, t) { for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t } }
    $1 == "run" { k++; z[k] = $2; p[k] = $4; q[k] = $2 / $4 }
    $1 == "detail" { dz = $2; dp = $4 }
    END {
        sort(z, k); sort(p, k); sort(q, k); m = int((k + 1) / 2)
        printf "%-34s %-22s %-22s %-20s %s\n", "work", "zanto s (min/med/max)", "numpy s (min/med/max)", "ratio (min/med/max)", "target"
        printf "%-34s %.4f/%.4f/%.4f  %.4f/%.4f/%.4f  %.2f/%.2f/%.2f     %s\n", "summarize x (10M, " k " runs)", z[1], z[m], z[k], p[1], p[m], p[k], q[1], q[m], q[k], target
        printf "%-34s %.4f                 %.4f                 %.2f\n", "summarize x, detail (1 run)", dz, dp, dz / dp
    }'
