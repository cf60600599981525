#!/bin/sh
# What writing the output of bench/type_vs_cat.sh costs by itself: three
# files of the size of `type`'s Results and logs (222 MB each by default)
# written from memory in 64 KB blocks by dd, one after another and all three
# at once, against one alone and `cat` of a file of the input's size (200 MB).
# Prints min/median/max seconds over the runs.  `type` cannot beat the
# three-at-once figure plus the time to read and lay out its input.  Pin it
# to cores with taskset around the script:
#   taskset -c 2-7 bench/write_floor.sh [megabytes] [runs]   (default: 222, 5)
set -eu
. "$(dirname "$0")/lib.sh"
MB=${1:-222}
RUNS=${2:-5}
bench_workdir
blocks=$((MB * 16))
dd if=/dev/zero of=in.txt bs=64k count=$((blocks * 9 / 10)) status=none

one() { dd if=/dev/zero of="$1" bs=64k count=$blocks status=none; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'; }

: > single.txt; : > serial.txt; : > together.txt; : > cat.txt
i=0
while [ $i -lt "$RUNS" ]; do
    rm -f f1 f2 f3 c.out
    s=$(date +%s%N); one f1; e=$(date +%s%N); secs "$s" "$e" >> single.txt
    rm -f f1 f2 f3
    s=$(date +%s%N); one f1; one f2; one f3; e=$(date +%s%N); secs "$s" "$e" >> serial.txt
    rm -f f1 f2 f3
    s=$(date +%s%N); one f1 & one f2 & one f3 & wait; e=$(date +%s%N); secs "$s" "$e" >> together.txt
    rm -f f1 f2 f3
    s=$(date +%s%N); cat in.txt > c.out; e=$(date +%s%N); secs "$s" "$e" >> cat.txt
    i=$((i + 1))
done
echo "writing $MB MB from memory in 64 KB blocks, $RUNS runs (seconds)"
echo "  one file            $(minmedmax < single.txt)"
echo "  three, one by one   $(minmedmax < serial.txt)"
echo "  three at once       $(minmedmax < together.txt)"
echo "  cat of $(du -m in.txt | cut -f1) MB       $(minmedmax < cat.txt)"
