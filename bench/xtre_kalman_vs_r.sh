#!/bin/sh
# Times two panel/time-series engines against R in one run:
#  - _XTRENORM logit, 20,000 panels of 5, quad(12), against
#    lme4::glmer(nAGQ = 12) on the same data;
#  - _kalman1 over 1,000,000 observations of a local-level model against
#    stats::KalmanRun with the same variances and start.
#   bench/xtre_kalman_vs_r.sh [path/to/zanto]   (default: build/zanto)
# Needs R with lme4 (apt-get install r-base-core r-cran-lme4).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

Rscript - <<'R'
set.seed(1)
np <- 20000; id <- rep(1:np, each = 5)
x <- round(rnorm(np * 5), 4)
y <- as.numeric(-0.3 + 0.8 * x + rnorm(np)[id] + rlogis(np * 5) > 0)
write.csv(data.frame(id, x, y), "panel.csv", row.names = FALSE)
n <- 1000000
yk <- round(cumsum(rnorm(n, 0, 38)) + rnorm(n, 0, 123) + 1000, 4)
write.csv(data.frame(t = 1:n, y = yk), "level.csv", row.names = FALSE)
R

cat > run.do <<DO
set memory 400m
insheet using panel.csv, comma clear double
generate byte one = 1
matrix b = (0, 0, 0)
set rmsg on
_XTRENORM y x, i(id) w(one) b(b) logit quad(12) nolog
set rmsg off
display "xtre: " %12.0g _b[x] " " %12.0g _b[_cons] " " %12.0g e(ll)
insheet using level.csv, comma clear double
generate double yhat = .
generate double mse = .
generate double ll = .
char _dta[_TStvar] t
sort t
matrix F = (1)
matrix M2 = (0)
matrix Q = (1469.1)
matrix A = (0)
matrix colnames A = _cons
matrix H = (1)
matrix Xi = (1000)
matrix M7 = (0)
matrix R = (15099)
matrix P = (1e5)
set rmsg on
_kalman1 yhat mse ll : y F M2 Q A H Xi M7 R P, p0
set rmsg off
generate double s = sum(ll)
display "kalman: " %20.0g s[_N]
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do run.do >/dev/null
echo "zanto (seconds):"
grep -B0 -A1 "^\. _XTRENORM\|^\. _kalman1" run.log | grep "t=" | sed 's/^/  /'
grep "^xtre: \|^kalman: " run.log | sed 's/^/  /'

Rscript - <<'R'
suppressPackageStartupMessages(library(lme4))
d <- read.csv("panel.csv")
t1 <- system.time(f <- glmer(y ~ x + (1 | id), data = d, family = binomial, nAGQ = 12))["elapsed"]
k <- read.csv("level.csv")
mod <- list(T = matrix(1), Z = 1, h = 15099, V = matrix(1469.1), a = 1000, P = matrix(1e5), Pn = matrix(1e5))
t2 <- system.time(r <- KalmanRun(k$y, mod))["elapsed"]
cat(sprintf("R (seconds):\n  glmer(nAGQ = 12) %.3f  b: %.6g %.6g  ll %.8g\n  KalmanRun %.3f  loglik %.12g\n",
            t1, fixef(f)[2], fixef(f)[1], as.numeric(logLik(f)), t2, r$values[1]))
R
