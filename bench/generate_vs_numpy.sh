#!/bin/sh
# Compares `generate double y = 2*x + sin(x)/z` and `replace y = y*2` over 10
# million observations with the same array computation in numpy, and times
# the start-up of `zanto -b do` on an empty do-file.
#   bench/generate_vs_numpy.sh [path/to/zanto]   (default: build/zanto)
# Needs python3-numpy (apt-get install python3-numpy).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir
N=10000000

cat > gen.do <<DO
set memory 600m
set obs $N
generate double x = _n/1000
generate double z = 1 + mod(_n, 7)
set rmsg on
generate double y = 2*x + sin(x)/z
replace y = y*2
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do gen.do >/dev/null
echo "zanto (generate, then replace):"
awk '/^\. generate double y|^\. replace y/ {want=1; cmd=$0; next} want && /t=/ {print cmd " -> " $0; want=0}' gen.log

/usr/bin/python3 - <<PY
import time, numpy as np
n = $N
x = np.arange(1, n + 1, dtype=np.float64) / 1000
z = 1 + np.mod(np.arange(1, n + 1), 7).astype(np.float64)
t = time.perf_counter(); y = 2 * x + np.sin(x) / z; t1 = time.perf_counter() - t
t = time.perf_counter(); y = y * 2; t2 = time.perf_counter() - t
print(f"numpy: generate {t1:.3f} s, replace {t2:.3f} s")
PY

: > empty.do
start=$(date +%s%N)
for i in 1 2 3 4 5 6 7 8 9 10; do ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do empty.do >/dev/null; done
end=$(date +%s%N)
echo "start-up of zanto -b do on an empty do-file: $(( (end - start) / 10000000 )) ms per run"
