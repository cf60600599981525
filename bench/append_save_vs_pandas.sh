#!/bin/sh
# `append` of two datasets of N/2 observations each (default N 10 million:
# x double, g int, f float, l long, s str8) against pandas' concat of two
# frames of the same columns, and `save` of the appended N observations
# against cp of a file of the same size followed by sync of the copy, side
# by side: RUNS runs (default 3); prints the least, median and most of the
# times and of the ratios against the targets.
#   bench/append_save_vs_pandas.sh [path/to/zanto]   (default: build/zanto)
#   N=50000000 RUNS=1 bench/append_save_vs_pandas.sh
# Needs python3-pandas (apt-get install python3-pandas).  The files go to
# the scratch folder (ZANTOTMP's file system, TMPDIR's): the disk that
# save and cp write to.
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
N=${N:-10000000}
RUNS=${RUNS:-3}
bench_workdir
echo "machine: $(nproc) processors, $(uptime)"
half=$((N / 2))

cat > make.do <<DO
set memory $((N / 1000000 * 70 + 200))m
set obs $half
generate double x = _n/7
generate int g = mod(_n, 100)
generate float f = _n/3
generate long l = _n
generate str8 s = "s" + string(mod(_n, 1000))
save "$work/half.dta", replace
DO
ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do make.do >/dev/null
grep -q '^r([0-9]*);' make.log && { tr -d '\r' < make.log | tail -15; exit 1; }

: > pairs.txt
r=1
while [ "$r" -le "$RUNS" ]; do
    cat > run.do <<DO
set memory $((N / 1000000 * 70 + 200))m
use "$work/half.dta"
set rmsg on
append using "$work/half.dta"
save "$work/full.dta", replace
DO
    sync "$work/half.dta"
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do run.do >/dev/null
    tr -d '\r' < run.log | awk '/^\. append/ {w = "append"; next} /^\. save/ {w = "save"; next}
        w != "" && /t=[0-9]/ {sub(/.*t=/, ""); print w, $1; w = ""}' > z.txt
    # cp then sync of the copy: the same bytes to the same disk.
    rm -f "$work/copy.dta"
    s0=$(now)
    cp "$work/full.dta" "$work/copy.dta"
    sync "$work/copy.dta"
    s1=$(now)
    rm -f "$work/copy.dta"
    cps=$(awk -v a="$s0" -v b="$s1" 'BEGIN { printf "%.4f", b - a }')
    pd=$(env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 - "$half" <<'PY'
import sys, time
import numpy as np
import pandas as pd
n = int(sys.argv[1])
i = np.arange(1, n + 1)
df = pd.DataFrame({"x": i / 7, "g": (i % 100).astype(np.int16), "f": (i / 3).astype(np.float32),
                   "l": i.astype(np.int32), "s": np.char.add("s", (i % 1000).astype(str)).astype("S8")})
best = 1e9
for _ in range(3):
    t = time.perf_counter(); both = pd.concat([df, df], ignore_index=True); best = min(best, time.perf_counter() - t)
    del both
print(f"{best:.4f}")
PY
)
    awk -v pd="$pd" -v cp="$cps" '$1 == "append" { print "append", $2, pd } $1 == "save" { print "save", $2, cp }' z.txt >> pairs.txt
    r=$((r + 1))
done
size=$(wc -c < "$work/full.dta")
printf "%-44s %-26s %-26s %-20s %s\n" "work" "zanto s (min/med/max)" "anchor s (min/med/max)" "ratio (min/med/max)" "target"
bench_stats 44 append "append $((half / 1000000))M + $((half / 1000000))M obs (vs pandas concat)" "<= 2"
bench_stats 44 save "save $((size / 1000000)) MB (vs cp + sync of the copy)" "<= 1.3"
