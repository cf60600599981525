#!/bin/sh
# txt2ps against enscript: a 100,000-line text log laid out as PostScript
# pages by `translate` (the pager and the PostScript page device) and by
# `enscript -p` of the same file, side by side, three runs each.  The zanto
# figure is its rmsg line of the translate command.
#   bench/translate_vs_enscript.sh [path/to/zanto]   (default: build/zanto)
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir
awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "%6d  . summarize price mpg weight   line of a long log %d\n", i, i * 7 }' > big.log

cat > tr.do <<DO
set rmsg on
translate big.log big.ps, translator(txt2ps) replace
DO
for run in 1 2 3; do
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do tr.do >/dev/null
    printf 'zanto    run %s: ' "$run"
    tr -d '\r' < tr.log | grep -A3 '^\. translate' | grep 't=' || true
    start=$(date +%s.%N)
    enscript -q -p enscript.ps big.log
    end=$(date +%s.%N)
    echo "enscript run $run: $(echo "$end - $start" | bc) s"
done
ls -l big.ps enscript.ps | awk '{ print $5, $9 }'
