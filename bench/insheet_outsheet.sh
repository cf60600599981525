#!/bin/sh
# Reading a large CSV: `insheet` against data.table::fread and pandas.read_csv
# on one generated file (about 1 GB with the default 33 million rows), and
# writing 10 million rows:
# `outsheet, comma` against data.table::fwrite.  Run by hand; prints seconds.
#   bench/insheet_outsheet.sh [path/to/zanto] [rows to read]
# Needs r-base-core, r-cran-data.table and python3-pandas (apt-get install).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
ROWS=${2:-33000000}
WROWS=10000000
bench_workdir

# The file: an id, two numbers (one with an exponent now and then), a short
# text (quoted when it holds a comma), a small integer; about 52 bytes a row.
bench_csv "$ROWS"
echo "file: $(du -m big.csv | cut -f1) MB, $ROWS rows"
start=$(date +%s%N); cat big.csv > /dev/null; end=$(date +%s%N)
echo "cat > /dev/null: $(( (end - start) / 1000000 )) ms"

cat > rd.do <<DO
set memory 2600m
set rmsg on
insheet using big.csv
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do rd.do >/dev/null
echo "zanto insheet: $(awk '/^\. insheet/ {want=1; next} want && /t=/ {print $0; exit}' rd.log)"
grep -E "vars, .* obs" rd.log || true

Rscript -e 'suppressMessages(library(data.table)); t <- system.time(d <- fread("big.csv")); cat(sprintf("data.table::fread: %.2f s (%d threads)\n", t[["elapsed"]], getDTthreads()))'
/usr/bin/python3 -c '
import time, pandas as pd
t = time.perf_counter(); d = pd.read_csv("big.csv"); t = time.perf_counter() - t
print(f"pandas.read_csv: {t:.2f} s")'

# Writing: 10 million rows of the same kinds of columns.
cat > wr.do <<DO
set memory 1200m
set obs $WROWS
generate long id = _n
generate double x = mod(_n * 7919, 100003) / 1000
generate float y = mod(_n, 977) * 1.5e-3
generate str7 name = cond(mod(_n, 2), "alpha", "epsilon")
generate byte k = mod(_n, 90)
set rmsg on
outsheet using out.csv, comma
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do wr.do >/dev/null
echo "zanto outsheet: $(awk '/^\. outsheet/ {want=1; next} want && /t=/ {print $0; exit}' wr.log), $(du -m out.csv | cut -f1) MB"
Rscript -e "suppressMessages(library(data.table)); n <- $WROWS; i <- seq_len(n);
d <- data.table(id = i, x = ((i * 7919) %% 100003) / 1000, y = (i %% 977) * 1.5e-3,
                name = ifelse(i %% 2 == 1, 'alpha', 'epsilon'), k = i %% 90);
t <- system.time(fwrite(d, 'out_r.csv')); cat(sprintf('data.table::fwrite: %.2f s (%d threads)\n', t[['elapsed']], getDTthreads()))"
