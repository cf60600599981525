#!/bin/sh
# One million instances of a three-member class made in a loop, a member set
# and read back each time,
#   forvalues i = 1/1000000 { .p = .pt.new ; .p.x = `i' ; local v `.p.x' }
# against the same loop with Python objects (CPython), in one run.
#   bench/classes_vs_python.sh [path/to/zanto]   (default: build/zanto)
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir
N=1000000

cat > pt.class <<'CLS'
version 8
class pt {
    double x = 0
    double y = 0
    double z = 0
}
CLS
cat > loop.do <<'DO'
set rmsg on
forvalues i = 1/1000000 {
    .p = .pt.new
    .p.x = `i'
    local v `.p.x'
}
display "`v'"
DO
# The processor time of the whole run is measured as well: on a shared
# machine it varies less than the elapsed time that rmsg shows.
ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" python3 - "$zanto" <<'PY'
import resource, subprocess, sys
subprocess.run([sys.argv[1], "-q", "-b", "do", "loop.do"], stdout=subprocess.DEVNULL, check=False)
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"zanto: {r.ru_utime + r.ru_stime:.3f} s processor time for the whole run")
PY
tr -d '\r' < loop.log > loop.txt
echo "zanto: the loop (its rmsg line), then the last member read:"
grep -A1 '^  5\. }' loop.txt | grep 't='
grep -x '[0-9][0-9]*' loop.txt | tail -1

python3 - <<PY
import time
class Pt:
    def __init__(self):
        self.x = 0.0
        self.y = 0.0
        self.z = 0.0
n = $N
t = time.perf_counter()
c = time.process_time()
for i in range(1, n + 1):
    p = Pt()
    p.x = i
    v = p.x
t1 = time.perf_counter() - t
c1 = time.process_time() - c
print(f"CPython: {t1:.3f} s elapsed, {c1:.3f} s processor time, last member {v}")
PY
