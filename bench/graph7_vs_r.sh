#!/bin/sh
# graph7 y x of 1,000,000 observations (bench/graph7_scatter.cpp: recorded
# and painted by the GDI device onto an off-screen raster surface of
# 800 x 533) side by side with R's plot() of the same points into png() of
# the same size, in one run.  The target is graph7 within R's time.
# Run after ./dev bench; prints milliseconds.
set -e
cd "$(dirname "$0")/.."
./build-bench/bench/bench_graph7_scatter
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
Rscript -e '
n <- 1000000; i <- as.numeric(1:n)
x <- (i * 7919) %% 100003 / 100003; y <- (i * 104729) %% 99991 / 99991
png(file.path(commandArgs(TRUE)[1], "p.png"), 800, 533)
t <- system.time({ plot(x, y); invisible(dev.off()) })[["elapsed"]]
cat(sprintf("R plot() into png(): %.0f ms\n", 1000 * t))' "$out"
