#!/bin/sh
# `type` of a 200 MB text file into a text log (batch mode, the Results going
# to standard output redirected to a file), against `cat` of the same file
# into a file, side by side in each run, on all cores and on two
# (taskset -c 0,1).  Prints min/median/max of the seconds and of the ratio
# over the runs.  Target: ratio <= 3.
#   bench/type_vs_cat.sh [path/to/zanto] [megabytes] [runs]
#                                      (default: build/zanto, 200, 5)
# CORES sets the processor lists to run on, one run of the whole set each
# (default "0-<last> 0,1"), e.g. CORES="0-7 2,3" on a machine shared with
# work kept off processors 0 and 1.
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
# The runs happen in a scratch folder: a relative path is taken from here.
case $zanto in /*) ;; *) zanto=$(pwd)/$zanto ;; esac
MB=${2:-200}
RUNS=${3:-5}
bench_workdir
/usr/bin/python3 - <<PY
line = "%6d  the quick brown fox jumps over the lazy dog\t%12.4f  |  %s\n"
target = $MB * 1024 * 1024
with open("big.txt", "w") as f:
    size, i, rows = 0, 0, []
    while size < target:
        i += 1
        r = line % (i, i * 0.37, "x" * (i % 60))
        rows.append(r); size += len(r)
        if len(rows) == 100000:
            f.write("".join(rows)); rows = []
    f.write("".join(rows))
PY
cat > t.do <<DO
log using typed.log, text replace
type big.txt
log close
DO

secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'; }

echo "work: type of a $(du -m big.txt | cut -f1) MB file of $(wc -l < big.txt) lines into a text log" \
     "(Results to a file)  vs  cat of it into a file; $RUNS runs; target ratio <= 3"
for cores in ${CORES:-0-$(($(nproc) - 1)) 0,1}; do
    : > z.txt; : > c.txt; : > r.txt
    i=0
    while [ $i -lt "$RUNS" ]; do
        rm -f cat.out typed.log results.out t.log
        start=$(date +%s%N); taskset -c "$cores" cat big.txt > cat.out; end=$(date +%s%N)
        c=$(secs "$start" "$end")
        start=$(date +%s%N)
        ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" taskset -c "$cores" "$zanto" -q -b do t.do > results.out
        end=$(date +%s%N)
        z=$(secs "$start" "$end")
        echo "$z" >> z.txt; echo "$c" >> c.txt
        awk -v a="$z" -v b="$c" 'BEGIN { printf "%.4f\n", a / b }' >> r.txt
        i=$((i + 1))
    done
    echo "cores $cores:"
    echo "  zanto s  $(minmedmax < z.txt)"
    echo "  cat s    $(minmedmax < c.txt)"
    echo "  ratio    $(minmedmax < r.txt)   (target <= 3)"
done
echo "log: $(du -m typed.log | cut -f1) MB"
