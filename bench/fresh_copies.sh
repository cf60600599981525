#!/bin/sh
# Times one do-file on two builds, each over several fresh copies of its
# executable.  Two copies of the same file can run a few percent apart (each
# copy's pages lie elsewhere in memory), so a ratio from one copy of each
# build can show a difference that is only where the two copies lie; the
# median over fresh copies of both is the figure to quote.  For each copy
# the two run in turn, the order alternating from pair to pair, and the
# ratio new/old of each pair's wall seconds (the whole process) is taken.
#
#   bench/fresh_copies.sh NEW OLD [file.do]   (the zanto executables of two
#                                              builds; each build's ado folder
#                                              beside it is used)
#
#   COPIES=4    fresh copies of each executable
#   PAIRS=15    pairs a copy
#   CPUS=6      run under `taskset -c CPUS`; empty: any processor
#   default do-file: a forvalues loop of a million passes adding to a local
# Prints each copy's median ratio with its least and greatest, then the
# least, median and greatest of the copies' medians.
set -eu
. "$(dirname "$0")/lib.sh"
[ $# -ge 2 ] || { echo "usage: $0 NEW OLD [file.do]" >&2; exit 2; }
new=$(bench_abspath "$1")
old=$(bench_abspath "$2")
bench_need "$new" "$old"
DO=${3:-}
[ -z "$DO" ] || DO=$(bench_abspath "$DO")
COPIES=${COPIES:-4}
PAIRS=${PAIRS:-15}
CPUS=${CPUS-6}
bench_workdir
mkdir cfg
if [ -n "$DO" ]; then
    cp "$DO" timed.do
else
    cat > timed.do <<'DO'
local s 0
forvalues i = 1/1000000 {
    local s = `s' + `i'
}
DO
fi

pin() { if [ -n "$CPUS" ]; then taskset -c "$CPUS" "$@"; else "$@"; fi; }
# The wall seconds of one run of the executable in folder $1.
timed() {
    t0=$(now)
    pin env ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$work/$1/zanto" -q -b "do" timed.do >/dev/null 2>&1 || true
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}
# A fresh copy of executable $2 in folder $1, with what it looks for beside it.
fresh() {
    rm -rf "$1"
    mkdir "$1"
    cp "$2" "$1/zanto"
    touch "$1/iszanto.80"
    ln -s "$(dirname "$2")/ado" "$1/ado"
}

echo "fresh_copies: new $new"
echo "              old $old"
echo "$COPIES copies of each, $PAIRS pairs a copy, on ${CPUS:-any processor}; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
: > medians.txt
c=1
while [ "$c" -le "$COPIES" ]; do
    fresh n "$new"
    fresh o "$old"
    : > ratios.txt
    k=0
    while [ "$k" -lt "$PAIRS" ]; do
        if [ $((k % 2)) -eq 0 ]; then a=$(timed o); b=$(timed n); else b=$(timed n); a=$(timed o); fi
        printf '%s\n' "$(div "$b" "$a")" >> ratios.txt
        k=$((k + 1))
    done
    line=$(minmedmax < ratios.txt)
    printf 'copy %-3s new/old %s\n' "$c" "$line"
    echo "$line" | awk '{ print $4 }' >> medians.txt
    c=$((c + 1))
done
echo "over the copies' medians: $(minmedmax < medians.txt)"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
