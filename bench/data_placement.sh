#!/bin/sh
# Times one do-file on copies of a build that differ only in where the
# linker puts the data: each copy is linked again from the build's own
# objects with a block of PAD bytes of initialised and PAD of zeroed data
# ahead of the libraries' data, which moves their variables by PAD bytes
# (and the heap's start with them) and leaves the code where it was.  A
# timing that moves with PAD comes from where the data lie against each
# other and against the heap and the stack (two addresses that share their
# low twelve bits, say), not from the work the code does; instruction
# counts (valgrind --tool=callgrind) stay the same in every copy.
#
#   bench/data_placement.sh [path/to/build]   (default: build; a Release build)
#
#   PADS="0 1024 2048 3072"  the shifts in bytes; the first is the reference
#   REPS=15                  pairs a shift: the reference and the copy in turn
#   CPUS=7                   run under `taskset -c CPUS`; empty: any processor
#   DO=file.do               the do-file to time: the time of its last command
#                            before the end (under `set rmsg on`) is taken;
#                            default a forvalues loop of a million passes
#                            adding to a local
# Prints, for each shift, the median of the pairs' copy/reference ratios with
# their least and greatest.  Needs ninja and cc.
set -eu
. "$(dirname "$0")/lib.sh"
build=$(bench_abspath "${1:-$here/build}")
bench_need "$build/zanto"
PADS=${PADS:-0 1024 2048 3072}
REPS=${REPS:-15}
CPUS=${CPUS-7}
DO=${DO:-}
[ -z "$DO" ] || DO=$(bench_abspath "$DO")
link=$(cd "$build" && ninja -t commands zanto | tail -1 | sed 's/^: && //; s/ && :$//')
case $link in
*" -o zanto "*) ;;
*) echo "data_placement: no link line for zanto in $build" >&2; exit 2 ;;
esac
bench_workdir
mkdir cfg
# The program looks for its marker file and ado folder beside itself.
touch iszanto.80
ln -s "$build/ado" ado

for pad in $PADS; do
    printf 'char zanto_pad_data[%s + 1] = {1};\nchar zanto_pad_zero[%s + 1];\n' "$pad" "$pad" > "pad$pad.c"
    cc -c -O2 "pad$pad.c" -o "pad$pad.o"
    (cd "$build" && eval "$(printf '%s\n' "$link" | sed "s| -o zanto | \"$work/pad$pad.o\" -o \"$work/zanto$pad\" |")")
done

if [ -n "$DO" ]; then
    cp "$DO" timed.do
else
    cat > timed.do <<'DO'
local s 0
set rmsg on
forvalues i = 1/1000000 {
    local s = `s' + `i'
}
DO
fi

pin() { if [ -n "$CPUS" ]; then taskset -c "$CPUS" "$@"; else "$@"; fi; }
# The seconds of the timed command on copy $1.
timed() {
    pin env ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "./zanto$1" -q -b "do" timed.do >/dev/null 2>&1 || true
    tr -d '\r' < timed.log | grep 't=[0-9]' | tail -2 | head -1 | sed 's/.*t=\([0-9.]*\).*/\1/'
}

ref=${PADS%% *}
echo "data_placement: $build/zanto relinked with data shifted by: $PADS bytes"
echo "reference: shift $ref; $REPS pairs a shift, on ${CPUS:-any processor}; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %s\n' "shift" "copy/reference"
for pad in $PADS; do
    [ "$pad" = "$ref" ] && continue
    : > ratios.txt
    k=0
    while [ "$k" -lt "$REPS" ]; do
        # The order alternates from pair to pair.
        if [ $((k % 2)) -eq 0 ]; then a=$(timed "$ref"); b=$(timed "$pad"); else b=$(timed "$pad"); a=$(timed "$ref"); fi
        awk -v a="$a" -v b="$b" 'BEGIN { if (a > 0) printf "%.4f\n", b / a }' >> ratios.txt
        k=$((k + 1))
    done
    printf '%-8s %s\n' "$pad" "$(minmedmax < ratios.txt)"
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
