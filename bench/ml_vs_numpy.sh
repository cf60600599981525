#!/bin/sh
# Times one evaluator step of a logit written with the likelihood support
# commands -- mleval, mlsum, mlvecsum, mlmatsum -- on 1,000,000 observations
# and 10 regressors, against the same four computations in numpy in one run.
#   bench/ml_vs_numpy.sh [path/to/zanto]   (default: build/zanto)
# Needs python3-numpy (apt-get install python3-numpy).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

cat > ml.do <<DO
set memory 400m
set obs 1000000
set seed 1
forvalues j = 1/10 {
    generate double x\`j' = uniform() - .5
}
generate byte y = uniform() < .5
generate byte samp = 1
generate double p = .5
global ML_samp samp
global ML_n 1
global ML_x1 "x1 x2 x3 x4 x5 x6 x7 x8 x9 x10"
global ML_fp1 1
global ML_lp1 11
matrix b = J(1, 11, .1)
matrix colnames b = x1 x2 x3 x4 x5 x6 x7 x8 x9 x10 _cons
set rmsg on
forvalues r = 1/10 {
    capture drop xb
    mleval xb = b
}
forvalues r = 1/10 {
    mlsum lnf = cond(y, ln(p), ln(1-p))
}
forvalues r = 1/10 {
    mlvecsum lnf g = y - p
}
forvalues r = 1/10 {
    mlmatsum lnf H = p*(1-p)
}
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do ml.do >/dev/null
# rmsg reports each loop once it ends: ten calls of one command.
echo "zanto (seconds per call, mean of 10):"
awk '/^  [0-9]+\. +ml/ {cmd=$0} /^\. forvalues/ {want=1} want && /t=/ {split($2, t, "="); if (t[2] + 0 > 0) printf "  %-45s %.4f\n", cmd, t[2] / 10; want=0}' ml.log

/usr/bin/python3 - <<PY
import time, numpy as np
rng = np.random.default_rng(1)
n, k = 1000000, 10
X = np.column_stack([rng.random((n, k)) - .5, np.ones(n)])
y = rng.random(n) < .5
p = np.full(n, .5)
b = np.full(k + 1, .1)
def best(f, reps=5):
    ts = []
    for _ in range(reps):
        t = time.perf_counter(); f(); ts.append(time.perf_counter() - t)
    return min(ts)
print(f"numpy: X@b {best(lambda: X @ b):.4f} s, "
      f"sum(where(y, log p, log(1-p))) {best(lambda: np.sum(np.where(y, np.log(p), np.log(1 - p)))):.4f} s, "
      f"X.T@(y-p) {best(lambda: X.T @ (y - p)):.4f} s, "
      f"X.T@(w*X) {best(lambda: X.T @ ((p * (1 - p))[:, None] * X)):.4f} s")
PY
