#!/bin/sh
# Times, side by side in one run:
#   `matrix accum` of 1,000,000 observations x 20 variables against numpy's X.T@X,
#   `matrix symeigen` and `matrix svd` of a 500 x 500 matrix (matsize 600)
#   against numpy.linalg.eigh and numpy.linalg.svd.
#   bench/matrix_numerics_vs_numpy.sh [path/to/zanto]   (default: build/zanto)
# Needs python3-numpy (apt-get install python3-numpy).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

cat > num.do <<DO
set memory 600m
set obs 1000000
set seed 1
forvalues j = 1/20 {
    generate double x\`j' = uniform()
}
set matsize 600
matrix A = matuniform(500, 500)
matrix S = A + A'
set rmsg on
matrix accum M = x1-x20, noconstant
matrix accum M = x1-x20, noconstant
matrix accum M = x1-x20, noconstant
matrix symeigen X v = S
matrix symeigen X v = S
matrix svd U w V = A
matrix svd U w V = A
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do num.do >/dev/null
echo "zanto:"
awk '/^\. matrix (accum|symeigen|svd)/ {want=1; cmd=$0; next} want && /t=/ {print "  " cmd " -> " $0; want=0}' num.log

/usr/bin/python3 - <<PY
import time, numpy as np
rng = np.random.default_rng(1)
X = rng.random((1000000, 20))
A = rng.random((500, 500)); S = A + A.T
def best(f, n=3):
    ts = []
    for _ in range(n):
        t = time.perf_counter(); f(); ts.append(time.perf_counter() - t)
    return min(ts)
print(f"numpy: X.T@X {best(lambda: X.T @ X):.4f} s, "
      f"linalg.eigh(S) {best(lambda: np.linalg.eigh(S)):.4f} s, "
      f"linalg.svd(A) {best(lambda: np.linalg.svd(A)):.4f} s")
PY
