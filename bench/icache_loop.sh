#!/bin/sh
# Instruction-cache misses of a loop of macro lines, counted (not timed) by
# cachegrind's simulation of this machine's caches, for one or two builds:
# a loop whose lines evict each other's routines from the instruction cache
# shows about a miss per evicted routine and pass, where a good layout shows
# almost none.  Counts, so a loaded machine does not change them.
#
#   bench/icache_loop.sh [path/to/zanto [path/to/other/zanto]]   (default: build/zanto)
#
#   PASSES=100000   passes of the loop
# Needs valgrind.
set -eu
. "$(dirname "$0")/lib.sh"
command -v valgrind >/dev/null 2>&1 || { echo "valgrind: not found" >&2; exit 2; }
PASSES=${PASSES:-100000}
builds=""
for b in "${1:-$here/build/zanto}" ${2:+"$2"}; do
    bench_need "$b"
    builds="$builds $(bench_abspath "$b")"
done
bench_workdir
cat > loop.do <<DO
local s 0
forvalues i = 1/$PASSES {
local s = \`s' + \`i'
}
DO
printf '%-60s %14s %12s %10s\n' build "instructions" "I1 misses" "a pass"
for b in $builds; do
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" valgrind --tool=cachegrind --cache-sim=yes --cachegrind-out-file=cg.out \
        "$b" -b do loop.do > run.txt 2>&1
    refs=$(sed -n 's/.*I *refs: *\([0-9,]*\).*/\1/p' run.txt | tr -d ,)
    miss=$(sed -n 's/.*I1 *misses: *\([0-9,]*\).*/\1/p' run.txt | tr -d ,)
    printf '%-60s %14s %12s %10s\n' "$b" "$refs" "$miss" "$(div "$miss" "$PASSES")"
    echo "  the routines with the most misses:"
    cg_annotate --show=I1mr --sort=I1mr cg.out 2>/dev/null | sed -n '/file:function/,$p' | sed -n '3,7p' | cut -c1-100 | sed 's/^/    /'
done
