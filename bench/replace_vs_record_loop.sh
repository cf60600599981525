#!/bin/sh
# `replace x = x*2` and `generate double y = 2*x + sin(x)/z` over 10 million
# observations against the plain loop over the same record layout
# (bench_record_loop: the records end to end at the width the data area
# gives them, no index, no expression), timed side by side, run after run.
#   bench/replace_vs_record_loop.sh [path/to/zanto [path/to/bench_record_loop]]
#                     (default: build-bench/zanto, build-bench/bench/bench_record_loop;
#                      `./dev bench` builds both)
# Each run times one Zanto process and one anchor process per row, in turn;
# each process repeats the work REPS times and gives the time of one pass
# (Zanto's by `set rmsg on` over the loop of REPS passes, so the hundredths
# of its clock are divided).  The loop runs on as many threads as Zanto's
# workers (the processors the script may use, at most 8) and, in the last
# rows, on one thread.  Prints, per row, min / median / max of the Zanto
# seconds, the anchor seconds and the ratio of the two in the same run.
# BENCH_OBS sets the observations (default 10 million), BENCH_RUNS the runs
# (default 5), BENCH_REPS the passes per process (default 50).  For two cores: taskset -c 0,1 bench/replace_vs_record_loop.sh
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build-bench/zanto}
anchor=${2:-$here/build-bench/bench/bench_record_loop}
N=${BENCH_OBS:-10000000}
RUNS=${BENCH_RUNS:-5}
REPS=${BENCH_REPS:-50}   # passes per process: a pass of `replace` is a few ms, the clock hundredths
THREADS=$(nproc)
[ "$THREADS" -gt 8 ] && THREADS=8
MEM=$(( N / 1000000 * 40 + 64 ))m
bench_need "$zanto" "$anchor"
zanto=$(bench_abspath "$zanto")
anchor=$(bench_abspath "$anchor")
bench_workdir

# zrun <do-file>: runs it; prints "<seconds of one pass> <record width>".
# Its own, not the shared one: it divides by REPS and also reads the record width.
zrun() {
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do "$1" >/dev/null 2>&1 || true
    log=${1%.do}.log
    if grep -q '^r([0-9]*);' "$log"; then
        echo "error in $1:" >&2
        tr -d '\r' < "$log" | tail -15 >&2
        exit 1
    fi
    t=$(tr -d '\r' < "$log" | grep 't=[0-9]' | tail -2 | head -1 | sed 's/.*t=\([0-9.]*\).*/\1/')
    w=$(tr -d '\r' < "$log" | sed -n 's/^LRECL *\([0-9]*\).*/\1/p' | head -1)
    awk -v t="$t" -v r="$REPS" -v w="$w" 'BEGIN { printf "%.6f %s\n", t / r, w }'
}

cat > rep.do <<DO
set memory $MEM
set obs $N
generate double x = _n/1000
quietly memory
display "LRECL " r(w_cur)
set rmsg on
forvalues k = 1/$REPS {
    replace x = x*2
}
DO
cat > gen.do <<DO
set memory $MEM
set obs $N
generate double x = _n/1000
generate double z = 1 + mod(_n, 7)
generate double y = 0
quietly memory
display "LRECL " r(w_cur)
set rmsg on
forvalues k = 1/$REPS {
    drop y
    generate double y = 2*x + sin(x)/z
}
DO

: > pairs.txt
run=1
while [ "$run" -le "$RUNS" ]; do
    for kind in rep gen; do
        set -- $(zrun $kind.do)
        zt=$1 width=$2
        at=$("$anchor" $kind "$N" "$width" "$REPS" "$THREADS" | cut -d' ' -f1)
        a1=$("$anchor" $kind "$N" "$width" "$REPS" 1 | cut -d' ' -f1)
        echo "$kind $zt $at" >> pairs.txt
        echo "${kind}1 $zt $a1" >> pairs.txt
    done
    run=$((run + 1))
done

echo "$N observations, record width $width bytes, $(nproc) processors, $THREADS loop threads, $RUNS runs (min / median / max)"
printf '%-44s %-26s %-26s %-20s %s\n' "work" "zanto s" "anchor s" "ratio" "target"
# stats <kind> <label> <target>: min / median / max of the Zanto seconds,
# the anchor's and their ratio, run by run.
stats() { bench_stats 44 "$@"; }
stats rep "replace x = x*2 (loop on $THREADS threads)" "<= 1.3"
stats gen "generate double y = 2*x + sin(x)/z ($THREADS)" "<= 1.3"
stats rep1 "replace x = x*2 (loop on 1 thread)" "-"
stats gen1 "generate double y = ... (loop on 1 thread)" "-"
