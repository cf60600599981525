#!/bin/sh
# Times `matrix C = A*B` and `matrix D = syminv(S)` for 500 x 500 matrices
# (matsize 600) against numpy's A@B and numpy.linalg.inv in one run.
#   bench/matrix_vs_numpy.sh [path/to/zanto]   (default: build/zanto)
# Needs python3-numpy (apt-get install python3-numpy).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

cat > mat.do <<DO
set matsize 600
set seed 1
matrix A = matuniform(500, 500)
matrix B = matuniform(500, 500)
matrix S = A'*A + 500*I(500)
set rmsg on
matrix C = A*B
matrix D = syminv(S)
matrix E = inv(S)
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do mat.do >/dev/null
echo "zanto:"
awk '/^\. matrix [CDE] =/ {want=1; cmd=$0; next} want && /t=/ {print "  " cmd " -> " $0; want=0}' mat.log

/usr/bin/python3 - <<PY
import time, numpy as np
rng = np.random.default_rng(1)
A = rng.random((500, 500)); B = rng.random((500, 500))
S = A.T @ A + 500 * np.eye(500)
def best(f, n=5):
    ts = []
    for _ in range(n):
        t = time.perf_counter(); f(); ts.append(time.perf_counter() - t)
    return min(ts)
print(f"numpy: A@B {best(lambda: A @ B):.4f} s, linalg.inv(S) {best(lambda: np.linalg.inv(S)):.4f} s")
PY
