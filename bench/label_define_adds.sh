#!/bin/sh
# 65,536 value labels added one `label define ..., add` at a time to one
# table, then the same loop with an empty command body, in one run: the
# difference is what adding the labels costs (it must not grow with the
# table, so the two stay close).
#   bench/label_define_adds.sh [path/to/zanto]   (default: build/zanto)
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

cat > labels.do <<'DO'
set rmsg on
forvalues i = 1/65536 {
    label define big `i' "label number `i' of the big table", add
}
forvalues i = 1/65536 {
    local x `i' "label number `i' of the big table"
}
quietly label list big
display r(k)
DO
ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do labels.do >/dev/null
tr -d '\r' < labels.log > labels.txt
echo "zanto: 65,536 label define adds, then the same loop storing a macro (rmsg lines), then the labels kept:"
grep -A1 '^  3\. }' labels.txt | grep 't='
grep -x '[0-9][0-9]*' labels.txt | tail -1
