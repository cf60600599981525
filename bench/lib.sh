# Helpers shared by the shell benchmarks in bench/.  Sourced, not run:
#     . "$(dirname "$0")/lib.sh"
# (before the script leaves its own folder: the path is taken from $0).
#
# Sourcing sets
#   here                 the repository root (the folder above bench/).
# and defines
#   bench_workdir [CMD]  makes a scratch folder $work, removed when the script
#                        exits, and moves into it; CMD (a server or session to
#                        stop, say) runs on exit before the folder goes.
#   bench_python         sets PY: /usr/bin/python3, else python3 on the PATH.
#   bench_need PROG...   exits 2 with "PROG: not found" unless each is executable.
#   bench_abspath PATH   prints PATH made absolute (its folder must exist).
#   zrun DO [PROG]       runs the do-file DO in batch mode with PROG (default
#                        $zanto), config and temporary files in $work; stops
#                        the script with the log's tail if the log has an
#                        r(...) line; prints the seconds of the timed command
#                        (the last `set rmsg on` time before the do-file's own).
#   ratio A B            A / B to two decimals ("inf" when B is not positive).
#   div A B              A / B to four decimals.
#   minmedmax            "min X  median Y  max Z" of the numbers on standard input.
#   bench_stats WIDTH KIND LABEL TARGET
#                        one row from pairs.txt (lines "KIND zanto-s peer-s"):
#                        min/median/max of the Zanto seconds, the peer's and
#                        their ratio run by run, LABEL padded to WIDTH; prints
#                        nothing when KIND has no line.
#   now                  the wall clock in seconds, to the nanosecond.
#   bench_dataset MIXED  prints the do-file lines that generate the dataset of
#                        the command benchmarks (after `set obs` and `set
#                        seed`): x z y t double, g int, h w b d byte; with
#                        MIXED 1 also doubles d1-d5, ints i1-i4, bytes b1-b5,
#                        floats f1-f4, longs l1 l2 and a str6 s (thirty
#                        variables, a 121-byte record).
#   bench_csv ROWS       writes big.csv: ROWS rows of an id, two numbers (one
#                        with an exponent now and then), a short text (quoted
#                        when it holds a comma) and a small integer; run with
#                        $PY, else /usr/bin/python3.

here=$(cd "$(dirname "$0")/.." && pwd)

bench_workdir() {
    work=$(mktemp -d)
    trap "${1:+$1; }rm -rf \"\$work\"" EXIT
    cd "$work"
}

bench_python() {
    PY=/usr/bin/python3
    [ -x "$PY" ] || PY=python3
}

bench_need() {
    for prog in "$@"; do
        [ -x "$prog" ] || { echo "$prog: not found (./dev bench builds it)" >&2; exit 2; }
    done
}

bench_abspath() {
    echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

zrun() {
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "${2:-$zanto}" -q -b do "$1" >/dev/null 2>&1 || true
    log=${1%.do}.log
    if grep -q '^r([0-9]*);' "$log"; then
        echo "error in $1:" >&2
        tr -d '\r' < "$log" | tail -15 >&2
        exit 1
    fi
    tr -d '\r' < "$log" | grep 't=[0-9]' | tail -2 | head -1 | sed 's/.*t=\([0-9.]*\).*/\1/'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }

minmedmax() {
    sort -g | awk '{ a[NR] = $1 } END {
        m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
        printf "min %8.4f  median %8.4f  max %8.4f", a[1], m, a[NR] }'
}

bench_stats() {
    awk -v k="$2" '$1 == k { print $2, $3, ($3 > 0 ? $2 / $3 : 0) }' pairs.txt > col.txt
    [ -s col.txt ] || return 0
    s() { cut -d' ' -f"$1" col.txt | sort -g | awk '{ v[NR] = $1 } END { printf "%.4f/%.4f/%.4f", v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR] }'; }
    printf "%-${1}s %-26s %-26s %-20s %s\n" "$3" "$(s 1)" "$(s 2)" "$(s 3)" "$4"
}

now() { date +%s.%N; }

bench_dataset() {
    cat <<'DO'
generate double x = uniform()
generate double z = invnorm(uniform())
generate double y = 1 + 2*x - z + invnorm(uniform())
generate int g = int(uniform()*100)
generate byte h = int(uniform()*10)
generate byte w = 1 + int(uniform()*3)
generate byte b = y > 1.5
generate double t = -ln(uniform()) / exp(0.5*x)
generate byte d = uniform() < 0.7
DO
    [ "$1" = 1 ] || return 0
    cat <<'DO'
forvalues j = 1/5 {
    generate double d`j' = x*`j' + z
}
forvalues j = 1/4 {
    generate int i`j' = mod(g*`j', 3000)
}
forvalues j = 1/5 {
    generate byte b`j' = mod(h + `j', 50)
}
forvalues j = 1/4 {
    generate float f`j' = y/`j'
}
generate long l1 = int(uniform()*1e6)
generate long l2 = l1 - 500000
generate str6 s = "s" + string(h)
DO
}

bench_csv() {
    "${PY:-/usr/bin/python3}" - <<PY
import random
random.seed(1)
names = ["alpha", "beta", "gamma", '"delta, inc"', "epsilon"]
with open("big.csv", "w") as f:
    f.write("id,x,y,name,k\n")
    chunk = []
    for i in range(1, $1 + 1):
        x = (i * 7919) % 100003 / 1000.0
        y = "%.6g" % ((i % 977) * 1.5e-3) if i % 10 else "%.3e" % (i * 1e-7)
        chunk.append(f"{i},{x},{y},{names[i % 5]},{i % 90}\n")
        if len(chunk) == 100000:
            f.write("".join(chunk))
            chunk = []
    f.write("".join(chunk))
PY
}
