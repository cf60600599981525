#!/bin/sh
# Times tabulate on 10,000,000 observations, a one-way table of 20 values and
# a two-way table of 20 x 20, against R's table() on the same data (both
# generate it from one formula, R in integers) in one run.
#   bench/tabulate_vs_r.sh [path/to/zanto]   (default: build/zanto)
# Needs R (apt-get install r-base-core).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

cat > tab.do <<DO
set memory 200m
set obs 10000000
generate byte a = mod(_n * 7, 20)
generate byte b = mod(_n * 13 + int(_n / 3), 20)
set rmsg on
forvalues r = 1/3 {
    quietly tabulate a
}
forvalues r = 1/3 {
    quietly tabulate a b
}
set rmsg off
tabulate a if b == 0
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do tab.do >/dev/null
echo "zanto tabulate (seconds per call, mean of 3): one-way, two-way"
awk '/^\. forvalues/ {want=1} want && /t=/ {split($2, t, "="); if (t[2] + 0 > 0) printf "  %.4f\n", t[2] / 3; want=0}' tab.log
grep "Total |" tab.log | tail -1 | awk '{gsub(",", "", $3); print "  rows with b == 0: " $3}'

Rscript - <<'R'
n <- 10000000
i <- seq_len(n)
a <- (i * 7L) %% 20L
b <- (i * 13L + i %/% 3L) %% 20L
t1 <- sapply(1:3, function(r) system.time(x <<- table(a))["elapsed"])
t2 <- sapply(1:3, function(r) system.time(y <<- table(a, b))["elapsed"])
cat(sprintf("R table() (seconds per call, mean of 3): one-way, two-way\n  %.4f\n  %.4f\n  rows with b == 0: %d\n",
            mean(t1), mean(t2), sum(y[, "0"])))
R
