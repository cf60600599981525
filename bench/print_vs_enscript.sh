#!/bin/sh
# A 1-million-line log printed to PostScript: the paginator and the
# PostScript device against enscript (Debian enscript) on the same file.
# Run by hand after ./dev bench; prints seconds.
#   bench/print_vs_enscript.sh [build-bench dir] [lines]
set -eu
. "$(dirname "$0")/lib.sh"
build=${1:-$here/build-bench}
LINES=${2:-1000000}
bench_workdir
/usr/bin/python3 - <<PY
with open("big.log", "w") as f:
    rows = []
    for i in range(1, $LINES + 1):
        if i % 40 == 1:
            rows.append(". summarize price weight if rep78 == %d\n" % (i % 5))
        elif i % 40 == 2:
            rows.append("\n")
        else:
            rows.append("%12s | %10d %12.4f %12.4f %10d %10d\n" % ("var%d" % (i % 97), i % 74, i * 1.5, i / 7.0, i % 3291, i % 15906))
        if len(rows) == 100000:
            f.write("".join(rows)); rows = []
    f.write("".join(rows))
PY
echo "file: $(du -m big.log | cut -f1) MB, $LINES lines"
"$build/bench/bench_print_postscript" big.log zanto.ps
start=$(date +%s%N)
enscript -q -f Courier9 -M Letter -o enscript.ps big.log
end=$(date +%s%N)
echo "enscript: $(( (end - start) / 1000000 )) ms"
echo "sizes: zanto $(du -m zanto.ps | cut -f1) MB, enscript $(du -m enscript.ps | cut -f1) MB"
