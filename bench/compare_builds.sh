#!/bin/sh
# Times the everyday commands on this working tree's build and on a build of
# an earlier commit, side by side: the earlier commit is checked out in a
# worktree under build-compare/ and built there with release flags (through
# ccache when it is there, so that the files the two share compile once).
# Each row runs as a pair of fresh processes, the old and the new build, the
# order alternating from pair to pair, REPS pairs; it prints the medians,
# the median of the pairs' new/old ratios, and the new build's ratio to the
# row's anchor (numpy, pandas, cp then sync, cat, a CPython loop) timed in the
# same run.
#
#   bench/compare_builds.sh COMMIT [path/to/new/zanto]   (default: build/zanto)
#
#   N=10000000    observations of the dataset (default 10 million)
#   MEM=4000m     the data area (default 120 MB a million observations and 200 MB; at most 4095m)
#   REPS=5        pairs per row
#   CPUS=6,7      run everything (both builds and the anchors) under
#                 `taskset -c CPUS`; empty: on every processor
#   ROWS=regex    only the rows whose name matches (grep -E)
#   JOBS=3        compile jobs for the earlier commit's build
#   WIDE=1        the dataset of nine variables (x z y t double, g int, h w
#                 b d byte: a 38-byte record); default the six of x z y g h w
#                 (28 bytes).  The rows marked wide run only on it.
#   MIXED=1       the dataset of thirty variables of every type and a string
#                 (the nine, then doubles d1-d5, ints i1-i4, bytes b1-b5,
#                 floats f1-f4, longs l1 l2 and a str6: a 121-byte record);
#                 the rows marked wide run on it too.
# Needs git, cmake, ninja, python3-numpy and python3-pandas.  Times come from
# the program's own `set rmsg on` clock (hundredths of a second): short
# commands run K times in one loop and the loop's time is divided by K.
set -eu
. "$(dirname "$0")/lib.sh"
[ $# -ge 1 ] || { echo "usage: $0 COMMIT [path/to/new/zanto]" >&2; exit 2; }
commit=$1
new=$(bench_abspath "${2:-$here/build/zanto}")
bench_need "$new"
bench_python
N=${N:-10000000}
REPS=${REPS:-5}
CPUS=${CPUS:-}
ROWS=${ROWS:-.}
JOBS=${JOBS:-3}
WIDE=${WIDE:-0}
MIXED=${MIXED:-0}
[ "$MIXED" = 1 ] && WIDE=1
sha=$(git -C "$here" rev-parse --short=8 "$commit^{commit}")

# ---- the earlier commit's build ------------------------------------------------
oldsrc=$here/build-compare/$sha
if [ ! -d "$oldsrc" ]; then
    mkdir -p "$here/build-compare"
    git -C "$here" worktree add --detach "$oldsrc" "$sha" >/dev/null
fi
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
if [ ! -x "$oldsrc/build/zanto" ]; then
    # shellcheck disable=SC2086
    cmake -S "$oldsrc" -B "$oldsrc/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANTO_TESTS=OFF $launcher >/dev/null
    cmake --build "$oldsrc/build" -j "$JOBS" >/dev/null
fi
old=$oldsrc/build/zanto

pin() { if [ -n "$CPUS" ]; then taskset -c "$CPUS" "$@"; else "$@"; fi; }
bench_workdir
MEM=${MEM:-$((N / 1000000 * 120 + 200))m}
HALF=$((N / 2))

echo "compare_builds: new $new"
echo "                old $old ($sha)"
echo "machine: $(nproc --all) processors, on ${CPUS:-all of them}; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$MIXED" = 1 ]; then
    shape="30 variables of every type and a string, 121-byte records"
elif [ "$WIDE" = 1 ]; then
    shape="9 variables, 38-byte records"
else
    shape="6 variables, 28-byte records"
fi
echo "N = $N observations ($shape), set memory $MEM, $REPS pairs per row"

# ---- the dataset every row starts from ----------------------------------------
cat > mk.do <<DO
set memory $MEM
set obs $N
set seed 271828
$(bench_dataset "$MIXED")
save all.dta, replace
$([ "$WIDE" = 1 ] || echo "drop b t d")
save data.dta, replace
keep in 1/$HALF
save half.dta, replace
DO
zrun mk.do "$new" >/dev/null
NS=$((N / 10))
cat > mks.do <<DO
set memory $MEM
use all in 1/$NS
save small.dta, replace
DO
zrun mks.do "$new" >/dev/null
rm -f all.dta

# rows.txt: name|K|data|setup|command: the data the row starts from (the
# dataset, the dataset of nine variables only (wide), its first tenth, its
# first half, none, or the records of a fresh `set obs` about to be
# widened), the setup run before the clock starts, and the command (lines
# parted by " ;; ") that runs K times in one loop.
cat > rows.txt <<'ROWS'
generate double|5|data|generate double a = 0|drop a ;; generate double a = 2*x + 1
replace|5|data||replace y = y*2
sort double|1|data||sort x
sort int|1|data||sort g
sort three keys|1|data||sort g h x
summarize|20|data||summarize x
summarize, meanonly|20|data||summarize x, meanonly
summarize if|20|data||summarize x if x < 0.5
summarize if, meanonly|20|data||summarize x if x < 0.5, meanonly
summarize if g==3|20|data||summarize x if g==3
summarize if two tests|20|data||summarize x if !missing(x) & g==3
summarize if or|20|data||summarize x if x<. & y>0 | z<0
summarize in if|20|data||summarize x in 1/`=_N/2' if x<.5
summarize if other|20|data||summarize x if z > 0
summarize two if other|10|data||summarize x y if z > 0
summarize three if other|10|wide||summarize x y t if z > 0
count if|10|data||count if x < x[_n-1]
count if constant|10|data||count if x < 0.5
count if g==3|10|data||count if g==3
count if two tests|10|data||count if !missing(x) & g==3
count if or|10|data||count if x<. & y>0 | z<0
count in if|10|data||count in 1/`=_N/2' if x<.5
tabulate one-way|10|data||tabulate g
tabulate one-way if|10|data||tabulate g if x < 0.5
tabulate one-way if g==3|10|data||tabulate h if g==3
tabulate one-way fw|10|data||tabulate g [fw=w]
tabulate two-way|5|data||tabulate g h
tabulate two-way if|5|data||tabulate g h if x < 0.5
tabulate two-way if z|5|data||tabulate g h if z > 0
tabulate two-way fw if|5|data||tabulate g h [fw=w] if x < 0.5
by-group generate|3|data|sort g ;; generate double m = 0|drop m ;; by g: generate double m = sum(x)
forvalues 1M|1|none|local s 0|forvalues i = 1/1000000 { ;; local s = `s' + `i' ;; }
append|1|half||append using half
save|1|data||save out.dta, replace
use|3|none||use data, clear
regress|3|data||regress y x z
logit|1|small||logit b x z
cox|1|small||cox t x z, dead(d)
first widening generate|1|widen||generate double a1 = 2*x
ROWS

# One do-file per row: load, set up, then the loop under the clock.
mkdo() {  # mkdo name K data setup command > file
    echo "set memory $MEM"
    case $3 in
    data | wide) echo "use data" ;;
    small) echo "use small" ;;
    half) echo "use half" ;;
    widen) printf 'set obs %s\ngenerate double x = _n/1000\ngenerate int g = mod(_n, 100)\n' "$N" ;;
    esac
    [ -n "$4" ] && printf '%s\n' "$4" | sed 's/ ;; /\n/g'
    echo "set rmsg on"
    echo "forvalues k = 1/$2 {"
    # every command quietly, but for the lines of a block and local
    printf '%s\n' "$5" | sed 's/ ;; /\n/g' | sed '/^}$/b; /{$/b; /^local /b; s/^/quietly /'
    echo "}"
}

# ---- the anchors --------------------------------------------------------------
pin $PY - "$N" > anchors.txt <<'PY'
import sys, time, os, subprocess
import numpy as np
import pandas as pd
n = int(sys.argv[1])
rng = np.random.default_rng(271828)
x = rng.random(n); z = rng.standard_normal(n); y = 1 + 2 * x - z + rng.standard_normal(n)
g = (rng.random(n) * 100).astype(np.int16); h = (rng.random(n) * 10).astype(np.int8)
w = (1 + rng.random(n) * 3).astype(np.int8)
def best(f, k=3):
    b = 1e9
    for _ in range(k):
        t = time.perf_counter(); f(); b = min(b, time.perf_counter() - t)
    return b
def out(name, peer, s): print(f"{name}|{peer}|{s:.5f}")
out("generate double", "numpy", best(lambda: 2 * x + 1))
yy = y.copy()
def rep():
    global yy
    yy *= 2
out("replace", "numpy", best(rep))
out("sort double", "numpy argsort", best(lambda: np.argsort(x, kind="stable"), 1))
out("sort int", "numpy argsort", best(lambda: np.argsort(g, kind="stable"), 1))
out("sort three keys", "numpy lexsort", best(lambda: np.lexsort((x, h, g)), 1))
out("summarize", "numpy", best(lambda: (x.mean(), x.var(ddof=1), x.min(), x.max())))
out("summarize, meanonly", "numpy", best(lambda: (x.mean(), x.min(), x.max())))
def sumif():
    s = x[x < 0.5]
    return s.mean(), s.var(ddof=1), s.min(), s.max()
out("summarize if", "numpy", best(sumif))
def summ(m, full=True):
    s = x[m]
    return (s.mean(), s.var(ddof=1), s.min(), s.max()) if full else (s.mean(), s.min(), s.max())
out("summarize if, meanonly", "numpy", best(lambda: summ(x < 0.5, False)))
out("summarize if g==3", "numpy", best(lambda: summ(g == 3)))
out("summarize if two tests", "numpy", best(lambda: summ(~np.isnan(x) & (g == 3))))
out("summarize if or", "numpy", best(lambda: summ(((x < np.inf) & (y > 0)) | (z < 0))))
out("summarize in if", "numpy", best(lambda: summ(np.concatenate([x[: n // 2] < 0.5, np.zeros(n - n // 2, bool)]))))
out("count if g==3", "numpy", best(lambda: np.count_nonzero(g == 3)))
out("count if two tests", "numpy", best(lambda: np.count_nonzero(~np.isnan(x) & (g == 3))))
out("count if or", "numpy", best(lambda: np.count_nonzero(((x < np.inf) & (y > 0)) | (z < 0))))
out("count in if", "numpy", best(lambda: np.count_nonzero(x[: n // 2] < 0.5)))
out("tabulate one-way if g==3", "numpy bincount", best(lambda: np.bincount(h[g == 3])))
def sumother(*cols):
    m = z > 0
    for c in cols:
        s = c[m]
        s.mean(), s.var(ddof=1), s.min(), s.max()
t = rng.exponential(size=n)
out("summarize if other", "numpy", best(lambda: sumother(x)))
out("summarize two if other", "numpy", best(lambda: sumother(x, y)))
out("summarize three if other", "numpy", best(lambda: sumother(x, y, t)))
out("count if", "numpy", best(lambda: np.count_nonzero(x[1:] < x[:-1])))
out("count if constant", "numpy", best(lambda: np.count_nonzero(x < 0.5)))
out("tabulate one-way", "numpy bincount", best(lambda: np.bincount(g)))
out("tabulate one-way if", "numpy bincount", best(lambda: np.bincount(g[x < 0.5])))
out("tabulate one-way fw", "numpy bincount", best(lambda: np.bincount(g, weights=w)))
out("tabulate two-way", "numpy bincount", best(lambda: np.bincount(g.astype(np.int32) * 10 + h)))
def tab2if(m):
    return np.bincount(g[m].astype(np.int32) * 10 + h[m])
out("tabulate two-way if", "numpy bincount", best(lambda: tab2if(x < 0.5)))
out("tabulate two-way if z", "numpy bincount", best(lambda: tab2if(z > 0)))
def tab2():
    m = x < 0.5
    return np.bincount(g[m].astype(np.int32) * 10 + h[m], weights=w[m])
out("tabulate two-way fw if", "numpy bincount", best(tab2))
df = pd.DataFrame({"g": g, "x": x}).sort_values("g", kind="stable")
out("by-group generate", "pandas cumsum", best(lambda: df.groupby("g")["x"].cumsum()))
def loop():
    s = 0
    for i in range(1, 1000001):
        s = s + i
out("forvalues 1M", "CPython loop", best(loop, 1))
half = pd.DataFrame({"x": x[: n // 2], "y": y[: n // 2]})
out("append", "pandas concat", best(lambda: pd.concat([half, half]), 1))
X = np.column_stack([x, z, np.ones(n)])
out("regress", "numpy lstsq", best(lambda: np.linalg.lstsq(X, y, rcond=None)))
out("first widening generate", "numpy", best(lambda: 2 * x))
PY
# save and use against the system's own copy and read of the same file: one
# copy (then sync) or one read, as the rows time one save or one use.  The
# copy replaces the one before it, synced, as each save of the row replaces
# the file the save before it wrote: on a disk that discards freed blocks,
# letting go of the old file costs as much as a good part of the write.  The
# disk, the page cache and the cost of fresh memory on a shared machine (a
# virtual one most of all) change from minute to minute, so these two and
# the first widening's anchor (numpy writing a fresh array) are timed again
# in every pair of their rows, and the row's ratio is to the median of
# those times.
pair_anchor() {  # pair_anchor ROW: the anchor's seconds, once
    case $1 in
    save | use)
        t0=$(now)
        if [ "$1" = save ]; then
            pin cp data.dta copy.dta
            sync copy.dta 2>/dev/null || sync
        else
            pin cat data.dta > /dev/null
        fi
        t1=$(now)
        awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.5f", b - a }'
        ;;
    "first widening generate")
        pin $PY - "$N" <<'PY'
import sys, time
import numpy as np
x = np.random.default_rng(1).random(int(sys.argv[1]))
t = time.perf_counter(); y = 2 * x; print(f"{time.perf_counter() - t:.5f}")
PY
        ;;
    esac
}
echo "save|cp + sync|$(pair_anchor save)" >> anchors.txt
echo "use|cat|$(pair_anchor use)" >> anchors.txt

# ---- the pairs ----------------------------------------------------------------
: > pairs.txt
printf '\n%-26s %10s %10s %8s  %-16s %10s %8s\n' "row" "old s" "new s" "new/old" "anchor" "anchor s" "new/anc"
while IFS='|' read -r name k data setup cmd; do
    printf '%s\n' "$name" | grep -Eq -- "$ROWS" || continue
    [ "$data" != wide ] || [ "$WIDE" = 1 ] || continue
    mkdo "$name" "$k" "$data" "$setup" "$cmd" > row.do
    : > times.txt
    r=1
    while [ "$r" -le "$REPS" ]; do
        if [ $((r % 2)) -eq 1 ]; then order="old new"; else order="new old"; fi
        for which in $order; do
            if [ "$which" = old ]; then prog=$old; else prog=$new; fi
            pin env ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$prog" -q -b do row.do >/dev/null 2>&1 || true
            if grep -q '^r([0-9]*);' row.log; then
                echo "error in row $name ($which build):" >&2
                tr -d '\r' < row.log | tail -8 >&2
                exit 1
            fi
            # the loop's time: the last rmsg time before the do-file's own
            t=$(tr -d '\r' < row.log | grep 't=[0-9]' | tail -2 | head -1 | sed 's/.*t=\([0-9.]*\).*/\1/')
            echo "$which $(div "$t" "$k")" >> times.txt
        done
        case $name in save | use | "first widening generate") echo "anc $(pair_anchor "$name")" >> times.txt ;; esac
        r=$((r + 1))
    done
    anc=$(awk -F'|' -v n="$name" '$1 == n { print $2 "|" $3 }' anchors.txt)
    awk -v name="$name" -v anc="$anc" '
        function median(a, m,   i, j, t) {
            for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
            return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
        }
        $1 == "old" { o[++no] = $2 } $1 == "new" { nw[++nn] = $2 } $1 == "anc" { an[++na] = $2 }
        END {
            for (i = 1; i <= nn && i <= no; i++) rr[i] = o[i] > 0 ? nw[i] / o[i] : 0
            mo = median(o, no); mn = median(nw, nn); mr = median(rr, (nn < no ? nn : no))
            split(anc, p, "|")
            if (anc == "") { p[1] = "-"; p[2] = 0 }
            if (na > 0) p[2] = median(an, na)
            printf "%-26s %10.4f %10.4f %8.2f  %-16s %10s %8s\n", name, mo, mn, mr, p[1],
                (p[2] > 0 ? sprintf("%.4f", p[2]) : "-"), (p[2] > 0 ? sprintf("%.2f", mn / p[2]) : "-")
        }' times.txt
done < rows.txt
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
