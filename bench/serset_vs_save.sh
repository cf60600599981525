#!/bin/sh
# Sersets against the dataset file: `serset create` of N observations of two
# doubles and reading them back through serset() (two `generate`s), side by
# side with `save` and `use` of the same two variables, in one run.  The
# target is serset within 1.5 times save + use.  Run by hand; prints seconds.
#   bench/serset_vs_save.sh [path/to/zanto] [observations]
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
N=${2:-10000000}
bench_workdir
mkdir tmp
cat > b.do <<DO
set memory 1200m
set obs $N
gen double x = _n * 1.5
gen double y = mod(_n, 977) / 7
set rmsg on
serset create x y
gen double x2 = serset(1, _n)
gen double y2 = serset(2, _n)
set rmsg off
assert x2 == x & y2 == y
drop x2 y2
set rmsg on
save two
use two, clear
gen double a = abs(x)
set rmsg off
DO
start=$(date +%s%N)
ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/tmp" "$zanto" -q -b do b.do >/dev/null
end=$(date +%s%N)
# `set rmsg on` follows each command with "r; t=<seconds> <time>".
awk '
    /^\. / { cmd = ($0 ~ /^\. (serset|gen|save|use)/) ? $0 : ""; next }
    /^r; t=/ && cmd != "" { split($2, a, "="); printf "%-34s %8.2f s\n", substr(cmd, 3), a[2]; cmd = "" }
' b.log
awk '
    /^\. / { k = "" }
    /^\. serset create/ { k = "s"; next } /^\. gen double [xy]2/ { k = "s"; next }
    /^\. save/ { k = "d"; next } /^\. use/ { k = "d"; next }
    /^r; t=/ && k != "" { split($2, a, "="); tot[k] += a[2]; k = "" }
    END { printf "serset create + read back: %.2f s; save + use: %.2f s; ratio %.2f\n", tot["s"], tot["d"], tot["s"] / tot["d"] }
' b.log
echo "whole run: $(( (end - start) / 1000000 )) ms"
