#!/bin/sh
# The speed table of the engine: each row times one piece of work in Zanto and
# its peer in the same run and prints the ratio.
#   generate double y = 2*x + sin(x)/z      numpy y = 2*x + np.sin(x)/z
#   replace x = x*2                         numpy x *= 2
#   sort x (one double)                     numpy argsort; R order() when Rscript is there
#   sort s (str12), sort g x (two keys)     numpy argsort, lexsort (a fifth of the observations)
#   forvalues ... { local s = `s' + `i' }   the same loop in CPython
#   save / use of a 1 GB dataset            cp / cat of the same file
#
#   bench/speed_table.sh [path/to/zanto [path/to/other/zanto]]
#                                           (default: build/zanto)
# Given a second program (an earlier build, say), each row also times it in
# the same run and prints its ratio beside the first one's.
# Needs python3-numpy (apt-get install python3-numpy).  BENCH_OBS sets the
# observations of the first three rows (default 10 million), BENCH_GB the
# size of the dataset file (default 1).  Times are taken by Zanto's own
# `set rmsg on` (hundredths of a second): short commands are repeated inside
# one loop and the loop's time divided.
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
other=${2:-}
bench_python
N=${BENCH_OBS:-10000000}
GB=${BENCH_GB:-1}
bench_workdir

row() {  # row <work> <zanto s> <peer name> <peer s> <target> [<other zanto s>]
    printf '%-44s zanto %8.4f s  %-16s %8.4f s  ratio %6s' "$1" "$2" "$3" "$4" "$(ratio "$2" "$4")"
    [ -n "${6:-}" ] && printf '  (other %8.4f s, ratio %6s)' "$6" "$(ratio "$6" "$4")"
    printf '  (target %s)\n' "$5"
}
# orun <do-file> [divisor]: the other program's seconds, or nothing.
orun() {
    [ -n "$other" ] || return 0
    t=$(zrun "$1" "$other")
    div "$t" "${2:-1}"
}
MEM=$(( N / 1000000 * 40 + 64 ))m

# ---- generate and replace ----------------------------------------------------
R=5
cat > gen.do <<DO
set memory $MEM
set obs $N
generate double x = _n/1000
generate double z = 1 + mod(_n, 7)
generate double y = 0
set rmsg on
forvalues k = 1/$R {
    drop y
    generate double y = 2*x + sin(x)/z
}
DO
cat > rep.do <<DO
set memory $MEM
set obs $N
generate double x = _n/1000
set rmsg on
forvalues k = 1/$R {
    replace x = x*2
}
DO
tgen=$(div "$(zrun gen.do)" $R)
ogen=$(orun gen.do $R)
trep=$(div "$(zrun rep.do)" $R)
orep=$(orun rep.do $R)

# ---- sort ------------------------------------------------------------------
cat > sort.do <<DO
set memory $MEM
set obs $N
set seed 12345
generate double x = uniform()
set rmsg on
sort x
DO
tsort=$(zrun sort.do)
osort=$(orun sort.do)

# ---- sorts on a string key and on two keys (a fifth of the observations) -----
NS=$(( N / 5 ))
cat > ssort.do <<DO
set memory $MEM
set obs $NS
set seed 12345
generate str12 s = string(int(uniform()*1000000))
set rmsg on
sort s
DO
cat > ksort.do <<DO
set memory $MEM
set obs $NS
set seed 12345
generate int g = int(uniform()*100)
generate double x = uniform()
set rmsg on
sort g x
DO
tssort=$(zrun ssort.do)
ossort=$(orun ssort.do)
tksort=$(zrun ksort.do)
oksort=$(orun ksort.do)

# ---- forvalues --------------------------------------------------------------
cat > loop.do <<'DO'
local s 0
set rmsg on
forvalues i = 1/1000000 {
    local s = `s' + `i'
}
DO
tloop=$(zrun loop.do)
oloop=$(orun loop.do)

# ---- the peers ----------------------------------------------------------------
$PY - "$N" "$R" "$NS" > peers.txt <<'PY'
import sys, time
n, reps, ns = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
import numpy as np
x = np.arange(1, n + 1, dtype=np.float64) / 1000
z = 1 + np.mod(np.arange(1, n + 1), 7).astype(np.float64)
t = time.perf_counter()
for _ in range(reps):
    y = 2 * x + np.sin(x) / z
print("gen", (time.perf_counter() - t) / reps)
t = time.perf_counter()
for _ in range(reps):
    x *= 2
print("rep", (time.perf_counter() - t) / reps)
u = np.random.default_rng(12345).random(n)
t = time.perf_counter()
np.argsort(u)
print("sort", time.perf_counter() - t)
rng = np.random.default_rng(12345)
s = (rng.random(ns) * 1000000).astype(np.int64).astype("S12")
t = time.perf_counter()
np.argsort(s)
print("ssort", time.perf_counter() - t)
g = (rng.random(ns) * 100).astype(np.int16)
v = rng.random(ns)
t = time.perf_counter()
np.lexsort((v, g))
print("ksort", time.perf_counter() - t)
t = time.perf_counter()
s = 0
for i in range(1, 1000001):
    s = s + i
print("loop", time.perf_counter() - t)
PY
peer() { awk -v k="$1" '$1 == k { print $2 }' peers.txt; }
row "generate double y = 2*x + sin(x)/z" "$tgen" "numpy" "$(peer gen)" "<= 1.2" "$ogen"
row "replace x = x*2" "$trep" "numpy x *= 2" "$(peer rep)" "<= 5" "$orep"
row "sort x (one double)" "$tsort" "numpy argsort" "$(peer sort)" "<= 1.5" "$osort"
if command -v Rscript >/dev/null 2>&1; then
    tr=$(Rscript -e "set.seed(12345); u <- runif($N); t <- proc.time()[[3]]; o <- order(u); cat(proc.time()[[3]] - t)" 2>/dev/null || echo 0)
    row "sort x (one double)" "$tsort" "R order()" "$tr" "< 1" "$osort"
fi
row "sort s (str12, $NS obs)" "$tssort" "numpy argsort" "$(peer ssort)" "-" "$ossort"
row "sort g x (int, double; $NS obs)" "$tksort" "numpy lexsort" "$(peer ksort)" "-" "$oksort"
row "forvalues 1/1000000 { local s = ... }" "$tloop" "CPython loop" "$(peer loop)" "<= 10" "$oloop"

# ---- dataset files ------------------------------------------------------------
OBS=$(( GB * 13421773 ))
cat > mk.do <<DO
set memory $(( GB * 1100 + 64 ))m
set obs $OBS
forvalues v = 1/10 {
    generate double x\`v' = _n + \`v'
}
set rmsg on
save big.dta, replace
DO
cat > use.do <<DO
set memory $(( GB * 1100 + 64 ))m
set rmsg on
use big.dta, clear
DO
tsave=$(zrun mk.do)
sync
tuse=$(zrun use.do)
ouse=$(orun use.do)
t0=$(date +%s%N); cat big.dta > /dev/null; t1=$(date +%s%N)
tcat=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
t0=$(date +%s%N); cp big.dta copy.dta; sync copy.dta 2>/dev/null || sync; t1=$(date +%s%N)
tcp=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
size=$(( $(stat -c %s big.dta) / 1048576 ))
row "use of a ${size} MB dataset" "$tuse" "cat > /dev/null" "$tcat" "<= 1.5" "$ouse"
osave=""
if [ -n "$other" ]; then
    osave=$(zrun mk.do "$other")
fi
row "save of a ${size} MB dataset (fsync)" "$tsave" "cp + sync" "$tcp" "<= 1.5" "$osave"
