#!/bin/sh
# Reading a large CSV: `insheet` against pandas.read_csv of the same file (the
# rows of bench/insheet_outsheet.sh: an id, two numbers, one with an exponent
# now and then, a short text, quoted when it holds a comma, a small integer),
# side by side in each run, on all cores and on two (taskset -c 0,1).  Prints
# min/median/max of the seconds and of the ratio over the runs.
# Target: ratio <= 1.0.
#   bench/insheet_vs_pandas.sh [path/to/zanto] [rows] [runs]
#                                      (default: build/zanto, 10000000, 5)
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
ROWS=${2:-10000000}
RUNS=${3:-5}
bench_python
bench_workdir

bench_csv "$ROWS"
MEM=$(( ROWS * 80 / 1000000 + 64 ))
cat > rd.do <<DO
set memory ${MEM}m
set rmsg on
insheet using big.csv
set rmsg off
describe, short
DO
cat > rd.py <<'PY'
import time, pandas as pd
t = time.perf_counter(); d = pd.read_csv("big.csv"); t = time.perf_counter() - t
print(f"{t:.4f}")
PY


zanto_secs() {
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" taskset -c "$1" "$zanto" -q -b do rd.do >/dev/null 2>&1 || true
    tr -d '\r' < rd.log > rd.txt
    if ! grep -q "obs: *$(printf "%'d" "$ROWS" 2>/dev/null || echo "$ROWS")" rd.txt \
       && ! grep -q "$ROWS" rd.txt; then
        echo "zanto: the data were not read:" >&2
        tail -15 rd.txt >&2
        exit 1
    fi
    awk '/^\. insheet/ { want = 1; next } want && /t=/ { sub(/.*t=/, ""); sub(/ .*/, ""); print; exit }' rd.txt
}

echo "work: insheet of $(du -m big.csv | cut -f1) MB, $ROWS rows  vs  pandas.read_csv; $RUNS runs; target ratio <= 1.0"
for cores in 0-$(($(nproc) - 1)) 0,1; do
    : > z.txt; : > p.txt; : > r.txt
    i=0
    while [ $i -lt "$RUNS" ]; do
        z=$(zanto_secs "$cores")
        p=$(taskset -c "$cores" "$PY" rd.py)
        echo "$z" >> z.txt; echo "$p" >> p.txt
        awk -v a="$z" -v b="$p" 'BEGIN { printf "%.4f\n", a / b }' >> r.txt
        i=$((i + 1))
    done
    echo "cores $cores:"
    echo "  zanto s   $(minmedmax < z.txt)"
    echo "  pandas s  $(minmedmax < p.txt)"
    echo "  ratio     $(minmedmax < r.txt)   (target <= 1.0)"
done
