#!/bin/sh
# Times k-means (`_cluster ..., kmeans(8) means`) of 1,000,000 observations on
# 10 variables against R's kmeans(algorithm = "Lloyd") from the same eight
# starting centres, in one run.  Both generate the data from one formula;
# the script checks that both end with the same centres after the same
# number of passes (R's iter; Zanto with one pass fewer already has them,
# since the last pass only finds that nothing moves).
#   bench/kmeans_vs_r.sh [path/to/zanto]   (default: build/zanto)
# Needs R (apt-get install r-base-core).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir

# Observation i belongs to cluster c = mod(7i, 8); x_j = 0.6 c + sin(0.37 i j + j).
# The starting centres are observations 1 to 8, copied after the data.
Rscript - > r.txt <<'R'
n <- 1000000
i <- seq_len(n)
c <- (7 * i) %% 8
x <- sapply(1:10, function(j) 0.6 * c + sin(0.37 * i * j + j))
start <- x[1:8, ]
t <- system.time(km <- kmeans(x, centers = start, algorithm = "Lloyd", iter.max = 10000))["elapsed"]
cat(sprintf("%.4f %d %.15g %.15g\n", t, km$iter, sum(km$centers), sum(km$centers^2)))
R
read rt riter rsum rsq < r.txt

cat > km.do <<DO
set memory 600m
set obs 1000008
generate double c = mod(7 * _n, 8)
forvalues j = 1/10 {
    generate double x\`j' = 0.6 * c + sin(0.37 * _n * \`j' + \`j')
    quietly replace x\`j' = x\`j'[_n - 1000000] in 1000001/1000008
}
preserve
set rmsg on
_cluster x1-x10 if _n <= 1000000, L2 kmeans(8) means gen(g)
set rmsg off
local s = 0
local q = 0
forvalues g = 1/8 {
    forvalues j = 1/10 {
        local s = \`s' + x\`j'[1000000 + \`g']
        local q = \`q' + x\`j'[1000000 + \`g']^2
    }
}
display "final " %20.15g \`s' " " %20.15g \`q'
restore
_cluster x1-x10 if _n <= 1000000, L2 kmeans(8) means gen(g) iterate($((riter - 1)))
local s = 0
forvalues g = 1/8 {
    forvalues j = 1/10 {
        local s = \`s' + x\`j'[1000000 + \`g']
    }
}
display "one pass fewer " %20.15g \`s'
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do km.do >/dev/null
zt=$(awk '/^\. _cluster/ {want=1} want && /t=/ {split($2, t, "="); print t[2]; exit}' km.log)
echo "k-means of 1,000,000 x 10, k = 8 (seconds):"
echo "  zanto  $zt"
echo "  R      $rt   (Lloyd, $riter passes)"
awk -v z="$zt" -v r="$rt" 'BEGIN { printf "  ratio zanto/R: %.2f\n", z / r }'
echo "sum and sum of squares of the final centres:"
grep "^final" km.log | sed 's/^final/  zanto /'
echo "  R      $rsum $rsq"
grep "^one pass fewer" km.log | sed 's/^/  zanto, /'
