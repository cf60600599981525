#!/bin/sh
# `summarize x` and `summarize x, detail` over 10 million observations against
# numpy on the same data: mean, standard deviation, minimum and maximum; and
# the nine percentiles of the detailed block (1 5 10 25 50 75 90 95 99) with
# the mean and moments, side by side in one run.
#   bench/summarize_vs_numpy.sh [path/to/zanto]   (default: build/zanto)
# Needs python3-numpy (apt-get install python3-numpy).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
zanto=${1:-$here/build/zanto}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
N=10000000

cat > sum.do <<DO
set memory 400m
set obs $N
generate double x = invnorm(uniform())
set rmsg on
summarize x
summarize x
summarize x, detail
summarize x, detail
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do sum.do >/dev/null
echo "zanto:"
awk '/^\. summarize x/ {want=1; cmd=$0; next} want && /t=/ {print "  " cmd " -> " $0; want=0}' sum.log

/usr/bin/python3 - <<PY
import time, numpy as np
x = np.random.default_rng(1).standard_normal($N)
def best(f):
    t = []
    for _ in range(2):
        s = time.perf_counter(); f(); t.append(time.perf_counter() - s)
    return min(t)
def table():
    return x.size, x.mean(), x.std(ddof=1), x.min(), x.max()
def detail():
    m = x.mean(); d = x - m; m2 = (d*d).mean()
    return (table(), np.percentile(x, [1, 5, 10, 25, 50, 75, 90, 95, 99]),
            np.sort(np.partition(x, [0, 1, 2, 3, -4, -3, -2, -1])[[0, 1, 2, 3, -4, -3, -2, -1]]),
            (d**3).mean() / m2**1.5, (d**4).mean() / m2**2)
print(f"numpy:\n  mean, std, min, max: {best(table):.3f} s")
print(f"  the same with 9 percentiles, 4 smallest and largest, skewness, kurtosis: {best(detail):.3f} s")
print(f"  np.percentile of the 9 points alone: {best(lambda: np.percentile(x, [1, 5, 10, 25, 50, 75, 90, 95, 99])):.3f} s")
PY
