#!/bin/sh
# Times logit on 1,000,000 observations and 10 regressors against R's
# glm(binomial), and cox (Breslow ties) on 100,000 observations and 5
# covariates against survival::coxph, on the same data (both generate it
# from one formula), in one run.
#   bench/likelihood_vs_r.sh [path/to/zanto]   (default: build/zanto)
# Needs R with the survival package (r-base-core, r-cran-survival).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

cat > lik.do <<DO
set memory 400m
set obs 1000000
forvalues j = 1/10 {
    generate double x\`j' = sin(_n * \`j' * .001 + \`j') + mod(_n * \`j', 17) / 17
}
generate byte y = x1 - x2 + .5*x3 - .5*x4 + x5 - x6 + .25*x7 - .25*x8 + x9 - x10 + 2*sin(_n * 1.7) > 0
set rmsg on
forvalues r = 1/3 {
    quietly logit y x1-x10
}
set rmsg off
display %20.15g _b[x1] " " %20.15g e(ll)
keep in 1/100000
generate double t = ceil(50 * exp(-(x1 - x2 + .5*x3 - .5*x4 + x5)/2) * (1.2 + sin(_n * 2.3)))
generate byte d = mod(_n, 4) != 0
set rmsg on
forvalues r = 1/3 {
    quietly cox t x1-x5, dead(d)
}
set rmsg off
display %20.15g _b[x1] " " %20.15g e(ll)
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do lik.do >/dev/null
echo "zanto logit, then cox (seconds per call, mean of 3):"
awk '/^\. forvalues r/ {want=1} want && /t=/ {split($2, t, "="); if (t[2] + 0 > 0) printf "  %.4f\n", t[2] / 3; want=0}' lik.log
grep -A1 "^\. display" lik.log | grep -v "^\. display\|^--" | sed 's/^/  b[x1], ll: /'

Rscript - <<'R'
suppressPackageStartupMessages(library(survival))
n <- 1000000
i <- seq_len(n)
d <- data.frame(sapply(1:10, function(j) sin(i * j * .001 + j) + (i * j) %% 17 / 17))
names(d) <- paste0("x", 1:10)
d$y <- with(d, as.integer(x1 - x2 + .5*x3 - .5*x4 + x5 - x6 + .25*x7 - .25*x8 + x9 - x10 + 2*sin(i * 1.7) > 0))
t <- sapply(1:3, function(r) system.time(m <<- glm(y ~ ., data = d, family = binomial))["elapsed"])
cat(sprintf("R glm(binomial) (seconds per call, mean of 3):\n  %.4f\n  b[x1], ll: %.15g %.15g\n",
            mean(t), coef(m)["x1"], logLik(m)))
c <- d[1:100000, ]
j <- seq_len(100000)
c$t <- with(c, ceiling(50 * exp(-(x1 - x2 + .5*x3 - .5*x4 + x5)/2) * (1.2 + sin(j * 2.3))))
c$d <- as.integer(j %% 4 != 0)
t <- sapply(1:3, function(r) system.time(m <<- coxph(Surv(t, d) ~ x1 + x2 + x3 + x4 + x5, data = c,
                                                    ties = "breslow"))["elapsed"])
cat(sprintf("R coxph(ties = \"breslow\") (seconds per call, mean of 3):\n  %.4f\n  b[x1], ll: %.15g %.15g\n",
            mean(t), coef(m)["x1"], m$loglik[2]))
R
