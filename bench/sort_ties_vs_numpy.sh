#!/bin/sh
# `sort g` of an integer variable with many ties (10 million observations,
# 100 levels) against numpy's stable argsort of the same values
# (np.argsort(g, kind='stable') on the same storage width), timed side by
# side, run after run.
#   bench/sort_ties_vs_numpy.sh [path/to/zanto [path/to/other/zanto]]
#                                   (default: build-bench/zanto)
# Given a second program (an earlier build, say), each run also times it and
# each row gets a second line with its figures.
# Rows: an int variable (2 bytes) of 100 levels, a byte of 100 levels, a
# long of 1000 levels.  Each run times one Zanto process (`set rmsg on`) and
# one Python process (the values read from the file Zanto wrote once), in
# turn.  Prints, per row, min / median / max of the Zanto seconds, numpy's
# and their ratio in the same run.  BENCH_OBS sets the observations
# (default 10 million), BENCH_RUNS the runs (default 5), BENCH_KINDS the
# rows (default all: "int100:int:100:int16 byte100:byte:100:int8
# long1000:long:1000:int32", name:type:levels:numpy dtype).  Needs
# python3-numpy.  For two cores: taskset -c 0,1 bench/sort_ties_vs_numpy.sh
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build-bench/zanto}
other=${2:-}
bench_python
N=${BENCH_OBS:-10000000}
RUNS=${BENCH_RUNS:-5}
MEM=$(( N / 1000000 * 40 + 64 ))m
bench_need "$zanto" ${other:+"$other"}
zanto=$(bench_abspath "$zanto")
[ -n "$other" ] && other=$(bench_abspath "$other")
bench_workdir

# kinds: name, storage type, levels, numpy dtype
KINDS=${BENCH_KINDS:-"int100:int:100:int16 byte100:byte:100:int8 long1000:long:1000:int32"}
for k in $KINDS; do
    name=${k%%:*} rest=${k#*:}
    type=${rest%%:*} rest=${rest#*:}
    levels=${rest%%:*}
    cat > $name.do <<DO
set memory $MEM
set obs $N
set seed 12345
generate $type g = int(uniform()*$levels)
set rmsg on
sort g
DO
    # The values once, for numpy.
    cat > ${name}_out.do <<DO
set memory $MEM
set obs $N
set seed 12345
generate $type g = int(uniform()*$levels)
outsheet g using $name.csv, nonames replace
DO
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do ${name}_out.do >/dev/null 2>&1 || true
done
$PY - $KINDS <<'PY'
import sys, numpy as np
for k in sys.argv[1:]:
    name, _, _, dt = k.split(":")
    g = np.loadtxt(name + ".csv", dtype=np.int64).astype(dt)
    np.save(name + ".npy", g)
PY

: > pairs.txt
run=1
while [ "$run" -le "$RUNS" ]; do
    for k in $KINDS; do
        name=${k%%:*}
        zt=$(zrun $name.do)
        nt=$($PY -c "
import time, numpy as np
g = np.load('$name.npy')
t = time.perf_counter()
np.argsort(g, kind='stable')
print(time.perf_counter() - t)")
        echo "$name $zt $nt" >> pairs.txt
        if [ -n "$other" ]; then
            echo "${name}_other $(zrun $name.do "$other") $nt" >> pairs.txt
        fi
    done
    run=$((run + 1))
done

echo "$N observations, $(nproc) processors, $RUNS runs (min / median / max)"
printf '%-40s %-26s %-26s %-20s %s\n' "work" "zanto s" "numpy stable argsort s" "ratio" "target"
stats() { bench_stats 40 "$@"; }
stats int100 "sort g (int, 100 levels)" "<= 2"
stats int100_other "  other program" "<= 2"
stats byte100 "sort g (byte, 100 levels)" "-"
stats byte100_other "  other program" "-"
stats long1000 "sort g (long, 1000 levels)" "-"
stats long1000_other "  other program" "-"
