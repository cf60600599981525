#!/bin/sh
# One million iterations of a forvalues loop that sums into a local macro,
#   forvalues i = 1/1000000 { local s = `s' + `i' }
# against the same loop in CPython, in one run.
#   bench/forvalues_vs_python.sh [path/to/zanto]   (default: build/zanto)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
zanto=${1:-$here/build/zanto}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
N=1000000

cat > loop.do <<'DO'
set rmsg on
local s 0
forvalues i = 1/1000000 {
    local s = `s' + `i'
}
display "`s'"
DO
ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do loop.do >/dev/null
tr -d '\r' < loop.log > loop.txt
echo "zanto: forvalues loop (its rmsg line), then the sum:"
grep -A1 '^  3\. }' loop.txt | grep 't='
grep -x '[0-9][0-9]*' loop.txt | tail -1

python3 - <<PY
import time
n = $N
t = time.perf_counter()
s = 0
for i in range(1, n + 1):
    s = s + i
t1 = time.perf_counter() - t
print(f"CPython: {t1:.3f} s, sum {s}")
PY
