#!/bin/sh
# The first `generate` after `set obs` widens the records (moves every one
# to a wider layout); the ones after it fit.  With x (double) and g (int) in
# N observations (default 10 million), times `generate double a1 = 2*x`
# through a6 in one run and prints each against the fastest of them (goal:
# every one within 2x), and numpy's 2*x of the same length beside them.
# Each figure is the least of RUNS runs (default 5), each in a fresh
# process (the rmsg clock counts hundredths).
#   bench/generate_widen.sh [path/to/zanto]   (default: build/zanto)
#   N=50000000 bench/generate_widen.sh
#   MEM=3000m bench/generate_widen.sh   (default: 100m per million, plus 200m)
# Needs python3-numpy (apt-get install python3-numpy).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
N=${N:-10000000}
MEM=${MEM:-$((N / 1000000 * 100 + 200))m}
bench_workdir
echo "machine: $(nproc) processors, $(uptime)"

{
    echo "set memory $MEM"
    echo "set obs $N"
    echo "generate double x = _n/1000"
    echo "generate int g = mod(_n, 100)"
    echo "set rmsg on"
    for k in 1 2 3 4 5 6; do
        echo "generate double a$k = 2*x"
    done
} > widen.do
RUNS=${RUNS:-5}
: > all.txt
r=1
while [ "$r" -le "$RUNS" ]; do
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do widen.do >/dev/null
    tr -d '\r' < widen.log | awk '/^\. generate double a[0-9]/ {want = 1; cmd = $4; next}
        want && /t=[0-9]/ {sub(/.*t=/, ""); print cmd, $1; want = 0}' >> all.txt
    r=$((r + 1))
done
awk '!($1 in m) || $2 < m[$1] { if (!($1 in m)) order[++k] = $1; m[$1] = $2 }
    END { for (i = 1; i <= k; i++) print order[i], m[order[i]] }' all.txt > gen.txt

np=$(env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 - "$N" <<'PY'
import sys, time
import numpy as np
n = int(sys.argv[1])
x = np.arange(1, n + 1, dtype=np.float64) / 1000
best = 1e9
for _ in range(5):
    t = time.perf_counter(); a = 2 * x; best = min(best, time.perf_counter() - t)
print(f"{best:.4f}")
PY
)
awk -v n="$N" -v np="$np" -v mem="$MEM" '
    { name[NR] = $1; t[NR] = $2; if (NR == 1 || $2 < best) best = $2 }
    END {
        printf "generate double a = 2*x over %dM observations (x double, g int), set memory %s, in order:\n", n / 1e6, mem
        for (k = 1; k <= NR; k++)
            printf "  %-4s %7.3f s  %5.2f x the fastest (%.3f s)   target <= 2\n", name[k], t[k], (best > 0 ? t[k] / best : 0), best
        printf "  numpy 2*x: %.4f s (the rmsg clock counts hundredths)\n", np
    }' gen.txt
