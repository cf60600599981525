#!/bin/sh
# Times fdasave and fdause of 1 million observations of 10 doubles against
# haven's write_xpt (version 5) and read_xpt of the same numbers.
#   bench/xpt_vs_haven.sh [path/to/zanto]   (default: build/zanto)
# Needs r-base-core and r-cran-haven (apt-get install r-cran-haven).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

cat > xpt.do <<'DO'
set memory 300m
set obs 1000000
forvalues k = 1/10 {
    generate double x`k' = uniform() * 1000
}
set rmsg on
fdasave big
fdause big, clear
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do xpt.do >/dev/null
echo "zanto:"
awk '/^\. fdasave|^\. fdause/ {want=1; cmd=$0; next} want && /t=/ {print "  " cmd " -> " $0; want=0}' xpt.log

Rscript - <<'R'
suppressMessages(library(haven))
set.seed(1)
df <- as.data.frame(matrix(runif(1e7) * 1000, ncol = 10))
w <- system.time(write_xpt(df, "h.xpt", version = 5))[["elapsed"]]
r <- system.time(d <- read_xpt("h.xpt"))[["elapsed"]]
cat(sprintf("haven: write_xpt %.3f s, read_xpt %.3f s\n", w, r))
R
