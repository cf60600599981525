#!/bin/sh
# Times the everyday commands on the same data under a small and a large
# `set memory`, side by side: giving the program more memory must not make
# a pass over the data slower.  Each row runs as a pair of fresh processes,
# the small setting and the large, the order alternating from pair to pair,
# REPS pairs; it prints the medians and the median of the pairs'
# large/small ratios.
#
#   bench/memory_setting.sh [path/to/zanto]   (default: build/zanto)
#
#   N=10000000    observations (default 10 million)
#   SMALL=600m    the small data area
#   LARGE=4000m   the large one (at most 4095m)
#   REPS=5        pairs per row
#   CPUS=6,7      run under `taskset -c CPUS`; empty: on every processor
#   ROWS=regex    only the rows whose name matches (grep -E)
#   MIXED=1       the thirty variables of compare_builds' MIXED shape (a
#                 121-byte record); default x z y g h w (28 bytes)
# Times come from the program's own `set rmsg on` clock: short commands run
# K times in one loop and the loop's time is divided by K.
set -eu
. "$(dirname "$0")/lib.sh"
zanto=$(bench_abspath "${1:-$here/build/zanto}")
bench_need "$zanto"
N=${N:-10000000}
SMALL=${SMALL:-600m}
LARGE=${LARGE:-4000m}
REPS=${REPS:-5}
CPUS=${CPUS:-}
ROWS=${ROWS:-.}
MIXED=${MIXED:-0}
bench_workdir
if [ -n "$CPUS" ]; then
    # every run pinned: zrun starts this in place of the program
    printf '#!/bin/sh\nexec taskset -c %s "%s" "$@"\n' "$CPUS" "$zanto" > pinned
    chmod +x pinned
    zanto=$work/pinned
fi

echo "memory_setting: $zanto"
echo "machine: $(nproc --all) processors, on ${CPUS:-all of them}; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "N = $N observations, set memory $SMALL against $LARGE, $REPS pairs per row"

cat > mk.do <<DO
set memory $LARGE
set obs $N
set seed 271828
$(bench_dataset "$MIXED")
$([ "$MIXED" = 1 ] || echo "drop b t d")
save data.dta, replace
DO
zrun mk.do >/dev/null

# name|K|setup|command (lines parted by " ;; "), run K times in one loop
cat > rows.txt <<'ROWS'
summarize|10||summarize x
summarize if|10||summarize x if g==3
tabulate|10||tabulate g
tabulate if|10||tabulate g if x < 0.5
count if|10||count if x < x[_n-1]
count if constant|10||count if x < 0.5
generate|5|generate double a = 0|drop a ;; generate double a = 2*x + 1
replace|5||replace y = y*2
sort|1||sort x
ROWS

mkdo() {  # mkdo MEM K setup command > file
    echo "set memory $1"
    echo "use data"
    [ -n "$3" ] && printf '%s\n' "$3" | sed 's/ ;; /\n/g'
    echo "set rmsg on"
    echo "forvalues k = 1/$2 {"
    printf '%s\n' "$4" | sed 's/ ;; /\n/g' | sed 's/^/quietly /'
    echo "}"
}

printf '\n%-20s %10s %10s %12s\n' "row" "$SMALL s" "$LARGE s" "large/small"
while IFS='|' read -r name k setup cmd; do
    printf '%s\n' "$name" | grep -Eq -- "$ROWS" || continue
    mkdo "$SMALL" "$k" "$setup" "$cmd" > small.do
    mkdo "$LARGE" "$k" "$setup" "$cmd" > large.do
    : > times.txt
    r=1
    while [ "$r" -le "$REPS" ]; do
        if [ $((r % 2)) -eq 1 ]; then order="small large"; else order="large small"; fi
        for which in $order; do
            t=$(zrun $which.do)
            echo "$which $(div "$t" "$k")" >> times.txt
        done
        r=$((r + 1))
    done
    awk -v name="$name" '
        function median(a, m,   i, j, t) {
            for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
            return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
        }
        $1 == "small" { s[++ns] = $2 } $1 == "large" { l[++nl] = $2 }
        END {
            for (i = 1; i <= ns && i <= nl; i++) rr[i] = s[i] > 0 ? l[i] / s[i] : 0
            printf "%-20s %10.4f %10.4f %12.2f\n", name, median(s, ns), median(l, nl), median(rr, (ns < nl ? ns : nl))
        }' times.txt
done < rows.txt
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
