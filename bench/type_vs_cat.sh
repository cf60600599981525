#!/bin/sh
# `type` of a 200 MB text file into a text log, against `cat` of the same
# file into a file.  Run by hand after ./dev build (or ./dev bench); prints
# seconds.
#   bench/type_vs_cat.sh [path/to/zanto] [megabytes]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
zanto=${1:-$here/build/zanto}
MB=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
/usr/bin/python3 - <<PY
line = "%6d  the quick brown fox jumps over the lazy dog\t%12.4f  |  %s\n"
target = $MB * 1024 * 1024
with open("big.txt", "w") as f:
    size, i, rows = 0, 0, []
    while size < target:
        i += 1
        r = line % (i, i * 0.37, "x" * (i % 60))
        rows.append(r); size += len(r)
        if len(rows) == 100000:
            f.write("".join(rows)); rows = []
    f.write("".join(rows))
PY
echo "file: $(du -m big.txt | cut -f1) MB, $(wc -l < big.txt) lines"
start=$(date +%s%N); cat big.txt > cat.out; end=$(date +%s%N)
echo "cat > file: $(( (end - start) / 1000000 )) ms"
cat > t.do <<DO
log using typed.log, text replace
type big.txt
log close
DO
start=$(date +%s%N)
ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do t.do >/dev/null
end=$(date +%s%N)
echo "zanto type into a log: $(( (end - start) / 1000000 )) ms"
echo "log: $(du -m typed.log | cut -f1) MB"
