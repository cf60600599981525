#!/bin/sh
# What an `if` condition costs a command, side by side with numpy in one run
# (BENCH_OBS observations, default 10 million; BENCH_RUNS runs, default 3;
# each command BENCH_REPS times in a row, default 5, timed as their mean):
#  - summarize, count, tabulate, regress and anova with `if x < 0.5` against
#    the same command without it: target with / without <= 1.5 (count without
#    a condition answers from the range, so its row shows numpy's count too);
#  - `count if x < x[_n-1]` against numpy's count_nonzero(x[1:] < x[:-1]):
#    target <= 3.
# Prints the least time over the runs (the machine may be shared) and the load.
#   bench/if_sample_vs_numpy.sh [path/to/zanto]   (default: build-bench/zanto)
# Needs python3-numpy (apt-get install python3-numpy).  For two processors: taskset -c 0,1 bench/...
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build-bench/zanto}
bench_python
N=${BENCH_OBS:-10000000}
RUNS=${BENCH_RUNS:-3}
REPS=${BENCH_REPS:-5}
MEM=$((N / 1000000 * 48 + 64))m
bench_need "$zanto"
zanto=$(bench_abspath "$zanto")
bench_workdir

commands() {
    for c in "summarize x" "summarize x if x < 0.5" "count" "count if x < 0.5" "count if x < x[_n-1]" \
        "tabulate g" "tabulate g if x < 0.5" "regress y x" "regress y x if x < 0.5" "anova y g" \
        "anova y g if x < 0.5"; do
        echo "forvalues rep = 1/$REPS {"
        echo "    quietly $c"
        echo "}"
    done
}
cat > ifs.do <<DO
set memory $MEM
set matsize 200
set obs $N
set seed 12345
generate double x = uniform()
generate double y = 2*x + uniform()
generate int g = int(uniform()*100)
set rmsg on
$(commands)
DO

# The timed loops of the log: "command<TAB>mean seconds of a pass".
timings() {
    tr -d '\r' < "$1" | awk -v reps="$REPS" '
        /^\. forvalues/ { loop = 1; next }
        /^\. / { loop = 0 }
        loop && /^ *[0-9]+\. *quietly / { c = $0; sub(/^ *[0-9]+\. *quietly /, "", c) }
        /^r; t=/ { sub(/^r; t=/, ""); if (loop) print c "\t" $1 / reps }'
}

: > all.txt
run=1
while [ "$run" -le "$RUNS" ]; do
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do ifs.do >/dev/null 2>&1 || true
    if grep -q '^r([0-9]*);' ifs.log; then
        echo "error in ifs.do:" >&2
        tr -d '\r' < ifs.log | tail -15 >&2
        exit 1
    fi
    timings ifs.log | awk -F '\t' '{ print "zanto\t" $1 "\t" $2 }' >> all.txt
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$PY" - "$N" "$REPS" >> all.txt <<'PY'
import sys, time
import numpy as np
n, reps = int(sys.argv[1]), int(sys.argv[2])
rng = np.random.default_rng(12345)
x = rng.random(n)
def timed(name, f):
    t = time.perf_counter()
    for _ in range(reps):
        f()
    print("numpy\t%s\t%.5f" % (name, (time.perf_counter() - t) / reps))
timed("count if x < 0.5", lambda: np.count_nonzero(x < 0.5))
timed("count if x < x[_n-1]", lambda: np.count_nonzero(x[1:] < x[:-1]))
PY
    run=$((run + 1))
done

awk -F '\t' '{ k = $1 "\t" $2; if (!(k in m) || $3 < m[k]) m[k] = $3 } END { for (k in m) print k "\t" m[k] }' all.txt > min.txt
get() { awk -F '\t' -v p="$1" -v c="$2" '$1 == p && $2 == c { print $3 }' min.txt; }

echo "$N observations, $(nproc) processors, $RUNS runs (least times), load:$(uptime | sed 's/.*load average://')"
printf '%-26s %10s %10s %8s  %s\n' "command" "without s" "with if s" "ratio" "target"
for c in "summarize x" "tabulate g" "regress y x" "anova y g"; do
    a=$(get zanto "$c") b=$(get zanto "$c if x < 0.5")
    printf '%-26s %10s %10s %8s  %s\n' "$c" "$a" "$b" "$(ratio "$b" "$a")" "with / without <= 1.5"
done
a=$(get zanto "count") b=$(get zanto "count if x < 0.5") np=$(get numpy "count if x < 0.5")
printf '%-26s %10s %10s %8s  %s\n' "count" "$a" "$b" "$(ratio "$b" "$a")" "with / without <= 1.5"
printf '%-26s %10s %10s %8s  %s\n' "  numpy (x < 0.5).sum" "" "$np" "$(ratio "$b" "$np")" "(zanto / numpy)"
b=$(get zanto "count if x < x[_n-1]") np=$(get numpy "count if x < x[_n-1]")
printf '%-26s %10s %10s %8s  %s\n' "count if x < x[_n-1]" "$np" "$b" "$(ratio "$b" "$np")" "zanto / numpy <= 3 (numpy in the first column)"
