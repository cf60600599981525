#!/bin/sh
# Compares `correlate` of 20 variables over 1 million observations with
# numpy's corrcoef on the same data (read from the same text file), side by
# side in one run.
#   bench/correlate_vs_numpy.sh [path/to/zanto]   (default: build/zanto)
# Needs python3-numpy (apt-get install python3-numpy); an optimised build.
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir
N=1000000
K=20

/usr/bin/python3 - <<PY
import numpy as np
rng = np.random.default_rng(1)
z = rng.standard_normal(($N, 1))
x = 100 + 10 * rng.standard_normal(($N, $K)) + 5 * z
np.save("x.npy", x)
np.savetxt("x.csv", x, delimiter=",", fmt="%.17g", header=",".join(f"x{i+1}" for i in range($K)), comments="")
PY

cat > corr.do <<DO
set memory 600m
insheet using x.csv, comma clear double
set rmsg on
correlate x1-x$K
correlate x1-x$K
set rmsg off
display %20.17g r(rho)
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do corr.do >/dev/null
echo "zanto correlate of $N x $K (two runs):"
awk '/^\. correlate/ {want=1; next} want && /t=/ {print "  " $0; want=0}' corr.log
echo "  r(rho) = $(awk '/^\. display/ {getline; print; exit}' corr.log)"

/usr/bin/python3 - <<PY
import time, numpy as np
x = np.load("x.npy")
best = 1e9
for _ in range(3):
    t = time.perf_counter(); r = np.corrcoef(x, rowvar=False); best = min(best, time.perf_counter() - t)
print(f"numpy corrcoef: {best:.3f} s (best of 3); rho(x1, x2) = {r[0, 1]:.17g}")
PY
