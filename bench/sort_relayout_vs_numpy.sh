#!/bin/sh
# `sort` at scale, side by side with numpy in one run (BENCH_OBS
# observations, default 20 million; BENCH_RUNS runs, default 3):
#  - the same passes before and after `sort k` on a random key (summarize,
#    replace of an expression, a subscripted count; each BENCH_REPS times in
#    a row, default 5, timed as their mean): after / before, target <= 1.2
#    (the sort lays the records out in the new order);
#  - `sort k` itself, and with a second program (an earlier build) `sort k`
#    plus the first pass after it there: this program's sort against that,
#    target <= 1;
#  - `sort a b c` (three int keys of 100 levels: ties) against `sort abc`
#    (one long key of the same order), target <= 2, and against numpy's
#    lexsort of the same three keys, target <= 1.5.
# numpy's times of the same work (argsort and take, passes, lexsort) are
# shown beside.  Prints the minimum over the runs (the machine may be
# shared) and the load.
#   bench/sort_relayout_vs_numpy.sh [path/to/zanto [path/to/earlier/zanto]]
#                                   (default: build-bench/zanto)
# Needs python3-numpy.  For two cores: taskset -c 0,1 bench/...
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build-bench/zanto}
other=${2:-}
bench_python
N=${BENCH_OBS:-20000000}
RUNS=${BENCH_RUNS:-3}
MEM=$((N / 1000000 * 40 + 64))m
bench_need "$zanto" ${other:+"$other"}
zanto=$(bench_abspath "$zanto")
[ -n "$other" ] && other=$(bench_abspath "$other")
bench_workdir

# Each pass REPS times in a row (the time is their mean): a pass takes a
# few hundredths of a second.
REPS=${BENCH_REPS:-5}
passes() {
    for c in "summarize x" "replace y = 2*x + z" "count if x < x[_n-1]"; do
        echo "forvalues rep = 1/$REPS {"
        echo "    quietly $c"
        echo "}"
    done
}
cat > passes.do <<DO
set memory $MEM
set obs $N
set seed 12345
generate double k = uniform()
generate double x = uniform()
generate double z = uniform()
generate double y = .
set rmsg on
$(passes)
sort k
$(passes)
DO
cat > keys.do <<DO
set memory $MEM
set obs $N
set seed 12345
generate int a = int(uniform()*100)
generate int b = int(uniform()*100)
generate int c = int(uniform()*100)
generate long abc = a*10000 + b*100 + c
generate double r = uniform()
set rmsg on
sort abc
sort r
sort a b c
DO

# The timed commands of a log, in order: "command<TAB>seconds"; a loop of
# REPS passes counts as its command, the mean of the passes.
timings() {
    tr -d '\r' < "$1" | awk -v reps="$REPS" '
        /^\. forvalues/ { loop = 1; next }
        /^\. / { cmd = substr($0, 3); loop = 0 }
        loop && /^ *[0-9]+\. *quietly / { c = $0; sub(/^ *[0-9]+\. *quietly /, "", c) }
        /^r; t=/ { sub(/^r; t=/, ""); if (loop) print c "\t" $1 / reps; else print cmd "\t" $1 }'
}
# Runs a do-file; prints its timings with the given prefix.
run_do() {  # run_do PROG DO PREFIX
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$1" -q -b do "$2" >/dev/null 2>&1 || true
    if grep -q '^r([0-9]*);' "${2%.do}.log"; then
        echo "error in $2:" >&2
        tr -d '\r' < "${2%.do}.log" | tail -15 >&2
        exit 1
    fi
    timings "${2%.do}.log" | awk -F '\t' -v p="$3" '{ n[$1]++; print p "\t" $1 "#" n[$1] "\t" $2 }'
}

: > all.txt
run=1
while [ "$run" -le "$RUNS" ]; do
    run_do "$zanto" passes.do zanto >> all.txt
    run_do "$zanto" keys.do zanto >> all.txt
    if [ -n "$other" ]; then
        run_do "$other" passes.do other >> all.txt
    fi
    $PY - "$N" >> all.txt <<'PY'
import sys, time
import numpy as np
n = int(sys.argv[1])
rng = np.random.default_rng(12345)
k, x, z = rng.random(n), rng.random(n), rng.random(n)
y = np.empty(n)
def timed(name, f):
    t = time.perf_counter(); f(); print("numpy\t%s\t%.4f" % (name, time.perf_counter() - t))
def passes(when):
    global y
    timed("summarize x#" + when, lambda: (x.mean(), x.std(ddof=1), x.min(), x.max()))
    def rep():
        np.multiply(x, 2, out=y); np.add(y, z, out=y)
    timed("replace y = 2*x + z#" + when, rep)
    timed("count if x < x[_n-1]#" + when, lambda: np.count_nonzero(x[1:] < x[:-1]))
passes("1")
def sort():
    global k, x, z, y
    o = np.argsort(k, kind="stable")
    k, x, z, y = k[o], x[o], z[o], y[o]
timed("sort k#1", sort)
passes("2")
del k, x, z, y
a, b, c = (rng.integers(0, 100, n).astype(np.int16) for _ in range(3))
timed("sort a b c#1", lambda: np.lexsort((c, b, a)))
abc = a.astype(np.int32) * 10000 + b.astype(np.int32) * 100 + c
timed("sort abc#1", lambda: np.argsort(abc, kind="stable"))
PY
    run=$((run + 1))
done

# The least time of each (program, command) over the runs.
awk -F '\t' '{ k = $1 "\t" $2; if (!(k in m) || $3 < m[k]) m[k] = $3 } END { for (k in m) print k "\t" m[k] }' all.txt > min.txt
get() { awk -F '\t' -v p="$1" -v c="$2" '$1 == p && $2 == c { print $3 }' min.txt; }

echo "$N observations, $(nproc) processors, $RUNS runs (least times), load:$(uptime | sed 's/.*load average://')"
printf '%-34s %10s %10s %8s %10s %10s  %s\n' "work" "before s" "after s" "ratio" "numpy bef" "numpy aft" "target"
for c in "summarize x" "replace y = 2*x + z" "count if x < x[_n-1]"; do
    b=$(get zanto "$c#1") a=$(get zanto "$c#2")
    printf '%-34s %10s %10s %8s %10s %10s  %s\n' "$c" "$b" "$a" "$(ratio "$a" "$b")" \
        "$(get numpy "$c#1")" "$(get numpy "$c#2")" "after/before <= 1.2"
done
s=$(get zanto "sort k#1")
printf '%-34s %10s %21s %10s\n' "sort k (with the re-layout)" "$s" "" "$(get numpy "sort k#1")"
if [ -n "$other" ]; then
    os=$(get other "sort k#1")
    printf '%-34s %10s\n' "  earlier: sort k" "$os"
    for c in "summarize x" "replace y = 2*x + z" "count if x < x[_n-1]"; do
        op=$(get other "$c#2")
        t=$(awk -v a="$os" -v b="$op" 'BEGIN { print a + b }')
        printf '%-34s %10s %10s %8s  %s\n' "  earlier: sort k + $c" "$t" "" "$(ratio "$s" "$t")" "this sort / that <= 1"
    done
fi
abc=$(get zanto "sort abc#1") three=$(get zanto "sort a b c#1") lex=$(get numpy "sort a b c#1")
printf '%-34s %10s %10s %8s  %s\n' "sort abc (one long key)" "$abc" "" "" ""
printf '%-34s %10s %10s %8s  %s\n' "sort a b c (three int keys)" "$three" "" "$(ratio "$three" "$abc")" "a b c / abc <= 2"
printf '%-34s %10s %10s %8s  %s\n' "numpy lexsort((c, b, a))" "$lex" "" "$(ratio "$three" "$lex")" "zanto / lexsort <= 1.5"
printf '%-34s %10s\n' "numpy argsort(abc, stable)" "$(get numpy "sort abc#1")"
