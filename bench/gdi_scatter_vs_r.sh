#!/bin/sh
# gdi scatter of a serset of N observations (recorded into the graph stream
# and offered to the graph object's device as it is drawn), side by side with
# R's plot() of the same points into pdf(NULL), in one run.  The target is
# gdi within R's time.  Run by hand; prints seconds.
#   bench/gdi_scatter_vs_r.sh [path/to/zanto] [observations]
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
N=${2:-1000000}
bench_workdir
mkdir tmp
cat > b.do <<DO
set memory 200m
set obs $N
gen double x = mod(_n * 7919, 100003) / 100003
gen double y = mod(_n * 104729, 99991) / 99991
serset create x y
gdi init 6 4 255 255 255
gdi xbeta = 30000
gdi ybeta = 20000
set rmsg on
gdi scatter 0 1 2
gdi end
set rmsg off
DO
ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/tmp" "$zanto" -q -b do b.do >/dev/null
z=$(awk '/^\. gdi (scatter|end)/ { k = 1; next } /^r; t=/ && k { split($2, a, "="); t += a[2]; k = 0 } END { printf "%.3f", t }' b.log)
r=$(Rscript -e "
n <- $N; i <- as.numeric(1:n)
x <- (i * 7919) %% 100003 / 100003; y <- (i * 104729) %% 99991 / 99991
pdf(NULL); t <- system.time(plot(x, y, pch = 20))[['elapsed']]; invisible(dev.off())
cat(sprintf('%.3f', t))")
echo "gdi scatter + end of $N points: $z s"
echo "R plot() into pdf(NULL):        $r s"
awk -v z="$z" -v r="$r" 'BEGIN { if (r > 0) printf "ratio gdi / R: %.2f\n", z / r }'
