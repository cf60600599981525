#!/bin/sh
# Times the full factorial anova of three 5-level factors on 1,000,000
# observations against R's aov() on the same data (both generate it from one
# formula) in one run.
#   bench/anova_vs_r.sh [path/to/zanto]   (default: build/zanto)
# Needs R (apt-get install r-base-core).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

cat > anova.do <<DO
set memory 400m
set matsize 400
set obs 1000000
generate a = mod(_n, 5) + 1
generate b = mod(floor(_n / 5), 5) + 1
generate c = mod(floor(_n / 7), 5) + 1
generate double y = a + 2*b - c + .1*a*b + sin(_n) + mod(_n * 13, 17) / 17
set rmsg on
quietly anova y a b c a*b a*c b*c a*b*c
set rmsg off
display %20.15g e(rss) " " %20.15g e(ss_7)
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do anova.do >/dev/null
echo "zanto anova (seconds):"
awk '/^\. quietly anova/ {want=1} want && /t=/ {split($2, t, "="); printf "  %.4f\n", t[2]; want=0}' anova.log
grep -A1 "^\. display" anova.log | tail -1 | sed 's/^/  rss, ss(a*b*c): /'

Rscript - <<'R'
n <- 1000000
i <- seq_len(n)
d <- data.frame(a = factor(i %% 5 + 1), b = factor(floor(i / 5) %% 5 + 1), c = factor(floor(i / 7) %% 5 + 1))
d$y <- as.numeric(d$a) + 2 * as.numeric(d$b) - as.numeric(d$c) + .1 * as.numeric(d$a) * as.numeric(d$b) +
       sin(i) + (i * 13) %% 17 / 17
t <- system.time(m <- aov(y ~ a * b * c, data = d))["elapsed"]
s <- summary(m)[[1]]
cat(sprintf("R aov() (seconds):\n  %.4f\n  rss, ss(a:b:c): %.15g %.15g\n", t,
            s["Residuals", "Sum Sq"], s["a:b:c", "Sum Sq"]))
R
