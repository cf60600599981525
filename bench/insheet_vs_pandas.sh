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
here=$(cd "$(dirname "$0")/.." && pwd)
zanto=${1:-$here/build/zanto}
ROWS=${2:-10000000}
RUNS=${3:-5}
PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$PY" - <<PY
import random
random.seed(1)
names = ["alpha", "beta", "gamma", '"delta, inc"', "epsilon"]
with open("big.csv", "w") as f:
    f.write("id,x,y,name,k\n")
    chunk = []
    for i in range(1, $ROWS + 1):
        x = (i * 7919) % 100003 / 1000.0
        y = "%.6g" % ((i % 977) * 1.5e-3) if i % 10 else "%.3e" % (i * 1e-7)
        chunk.append(f"{i},{x},{y},{names[i % 5]},{i % 90}\n")
        if len(chunk) == 100000:
            f.write("".join(chunk))
            chunk = []
    f.write("".join(chunk))
PY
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

# stats: min/median/max of the numbers on standard input.
stats() {
    sort -g | awk '{ a[NR] = $1 } END {
        m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
        printf "min %8.4f  median %8.4f  max %8.4f", a[1], m, a[NR] }'
}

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
    echo "  zanto s   $(stats < z.txt)"
    echo "  pandas s  $(stats < p.txt)"
    echo "  ratio     $(stats < r.txt)   (target <= 1.0)"
done
