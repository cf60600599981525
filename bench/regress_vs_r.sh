#!/bin/sh
# Times regress on 1,000,000 observations and 10 regressors against R's lm()
# on the same data (both generate it from one formula) in one run.
#   bench/regress_vs_r.sh [path/to/zanto]   (default: build/zanto)
# Needs R (apt-get install r-base-core).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

cat > reg.do <<DO
set memory 400m
set obs 1000000
forvalues j = 1/10 {
    generate double x\`j' = sin(_n * \`j' * .001 + \`j') + mod(_n * \`j', 17) / 17
}
generate double y = x1 + 2*x2 - x3 + .5*x4 + x5 - x6 + .25*x7 + x8 - 2*x9 + x10 + cos(_n)
set rmsg on
forvalues r = 1/5 {
    quietly regress y x1-x10
}
set rmsg off
display %20.15g _b[x1] " " %20.15g _b[_cons]
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do reg.do >/dev/null
echo "zanto regress (seconds per call, mean of 5):"
awk '/^\. forvalues/ {want=1} want && /t=/ {split($2, t, "="); if (t[2] + 0 > 0) printf "  %.4f\n", t[2] / 5; want=0}' reg.log
grep -A1 "^\. display" reg.log | tail -1 | sed 's/^/  b[x1], b[_cons]: /'

Rscript - <<'R'
n <- 1000000
i <- seq_len(n)
d <- data.frame(sapply(1:10, function(j) sin(i * j * .001 + j) + (i * j) %% 17 / 17))
names(d) <- paste0("x", 1:10)
d$y <- with(d, x1 + 2*x2 - x3 + .5*x4 + x5 - x6 + .25*x7 + x8 - 2*x9 + x10 + cos(i))
t <- sapply(1:5, function(r) system.time(m <<- lm(y ~ ., data = d))["elapsed"])
cat(sprintf("R lm() (seconds per call, mean of 5):\n  %.4f\n  b[x1], b[_cons]: %.15g %.15g\n",
            mean(t), coef(m)["x1"], coef(m)["(Intercept)"]))
R
