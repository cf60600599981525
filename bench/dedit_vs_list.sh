#!/bin/sh
# The Data Editor's paging against `list`, in one run: a dataset of
# 1,000,000 observations x 20 variables; 1,000 PgDn and 100 thumb jumps in
# the editor shown on the page (bench/dedit_paging.py, each step waiting for
# the painted cells), against `list` of the same 20,000 rows in batch (the
# batch run of `use` and `list in 1/20000` less the batch run of `use`
# alone).  Target: within 1.5 x.  Also prints the median time from a PgDn
# to its painted cells.
#   bench/dedit_vs_list.sh [path/to/zanto]   (default: build/zanto)
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
pid=
bench_workdir '[ -n "$pid" ] && kill "$pid" 2>/dev/null'
mkdir cfg
export ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work"

cat > make.do <<'DO'
set memory 400m
set obs 1000000
forvalues j = 1/20 {
    generate double v`j' = _n * `j' + 0.5
}
save big.dta
DO
"$zanto" -q -b do make.do >/dev/null
printf 'set memory 400m\nuse big.dta\n' > use.do
printf 'set memory 400m\nuse big.dta\nlist in 1/20000\n' > list.do
t0=$(now); "$zanto" -q -b do use.do >/dev/null; t1=$(now)
"$zanto" -q -b do list.do >/dev/null; t2=$(now)
list=$(echo "($t2 - $t1) - ($t1 - $t0)" | bc -l)
printf 'list (batch): 20,000 rows in %.3f s (use alone %.3f s)\n' "$list" "$(echo "$t1 - $t0" | bc -l)"

"$zanto" -q --web --port 0 --url-file "$work/url" >"$work/web.out" 2>&1 &
pid=$!
python3 "$here/bench/dedit_paging.py" "$work/url" big.dta | tee "$work/page.txt"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=
editor=$(sed -n 's/.*together \([0-9.]*\) s.*/\1/p' "$work/page.txt")
printf 'editor / list: %.2f\n' "$(echo "$editor / $list" | bc -l)"
