#!/bin/sh
# `search` over a 5 MB generated keyword index against `grep -c` of the same
# word over the same file, in one run.
#   bench/search_vs_grep.sh [path/to/zanto]   (default: build/zanto)
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

# Entries of five lines; one in 50 carries the word looked for.
python3 - <<'PY'
import random
random.seed(7)
words = ["alpha", "beta", "gamma", "delta", "model", "panel", "series", "table", "graph", "matrix"]
out = []
size = 0
i = 0
while size < 5 * 1024 * 1024:
    kw = " ".join(random.choice(words) + str(random.randrange(1000)) for _ in range(6))
    if i % 50 == 0:
        kw += " needleword"
    e = f".e @entry{i}@\n.t Entry number {i}\n.o cmd{i}\n.k {kw}\n.x Some text about entry {i} and more words.\n\n"
    out.append(e)
    size += len(e)
    i += 1
open("big.key", "w").write("".join(out))
PY
ls -l big.key | awk '{print "index bytes:", $5}'

cat > s.do <<'DO'
set rmsg on
quietly search needleword, using(big)
display r(matches)
DO
t0=$(date +%s.%N)
ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do s.do >/dev/null
t1=$(date +%s.%N)
tr -d '\r' < s.log > s.txt
echo "zanto: search (its rmsg line), then r(matches):"
grep -A2 '^\. quietly search' s.txt | grep 't=' | head -1
grep -x '[0-9][0-9]*' s.txt | tail -1
echo "zanto whole run: $(echo "$t1 - $t0" | bc) s"

t0=$(date +%s.%N)
n=$(grep -c needleword big.key)
t1=$(date +%s.%N)
echo "grep -c: $n lines, $(echo "$t1 - $t0" | bc) s"
