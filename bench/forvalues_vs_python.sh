#!/bin/sh
# One million iterations of a forvalues loop that sums into a local macro,
#   forvalues i = 1/1000000 { local s = `s' + `i' }
# against the same loop in CPython, side by side in each run, on all cores and
# on two (taskset -c 0,1).  Prints min/median/max of the seconds and of the
# ratio over the runs.  Target: ratio <= 5.
#   bench/forvalues_vs_python.sh [path/to/zanto] [runs]   (default: build/zanto, 5)
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
case $zanto in /*) ;; *) zanto=$PWD/$zanto ;; esac   # the runs happen in a scratch folder
RUNS=${2:-5}
bench_python
bench_workdir
N=1000000

# The loop's own time is its return message (set rmsg on; hundredths of a
# second): the process start is left out, as it is for Python.
cat > loop.do <<DO
local s 0
set rmsg on
forvalues i = 1/$N {
    local s = \`s' + \`i'
}
set rmsg off
display "sum " "\`s'"
DO
cat > py.py <<PY
import time
n = $N
t = time.perf_counter()
s = 0
for i in range(1, n + 1):
    s = s + i
t1 = time.perf_counter() - t
print(f"{t1:.6f} {s}")
PY


zanto_secs() {
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" taskset -c "$1" "$zanto" -q -b do loop.do >/dev/null 2>&1 || true
    tr -d '\r' < loop.log > loop.txt
    sum=$(sed -n 's/^sum \([0-9][0-9]*\)$/\1/p' loop.txt | tail -1)
    if [ "$sum" != "500000500000" ]; then
        echo "zanto: wrong sum or error:" >&2
        tail -15 loop.txt >&2
        exit 1
    fi
    grep -A1 '^  3\. }' loop.txt | sed -n 's/^r; t=\([0-9.]*\) .*/\1/p' | head -1
}

echo "work: forvalues i = 1/$N { local s = \`s' + \`i' }  vs  CPython for-loop; $RUNS runs; target ratio <= 5"
for cores in 0-$(($(nproc) - 1)) 0,1; do
    : > z.txt; : > p.txt; : > r.txt
    i=0
    while [ $i -lt "$RUNS" ]; do
        z=$(zanto_secs "$cores")
        p=$(taskset -c "$cores" "$PY" py.py | cut -d' ' -f1)
        echo "$z" >> z.txt; echo "$p" >> p.txt
        awk -v a="$z" -v b="$p" 'BEGIN { printf "%.4f\n", a / b }' >> r.txt
        i=$((i + 1))
    done
    echo "cores $cores:"
    echo "  zanto s   $(minmedmax < z.txt)"
    echo "  CPython s $(minmedmax < p.txt)"
    echo "  ratio     $(minmedmax < r.txt)   (target <= 5)"
done
