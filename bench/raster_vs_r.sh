#!/bin/sh
# The raster engine's marker and line workloads (bench/raster_draw.cpp), and
# the same through the GDI device (bench/gdev_draw.cpp), beside R's png()
# device with type = "cairo" drawing the same on 800 x 600.
# Run after ./dev bench.
set -e
cd "$(dirname "$0")/.."
./build-bench/bench/bench_raster_draw --benchmark_min_time=1
./build-bench/bench/bench_gdev_draw --benchmark_min_time=1
out=$(mktemp -d)
Rscript -e '
set.seed(1); n <- 100000
png(file.path(commandArgs(TRUE)[1], "m.png"), 800, 600, type = "cairo", antialias = "none")
par(mar = c(0, 0, 0, 0)); plot.new(); plot.window(c(0, 800), c(0, 600), xaxs = "i", yaxs = "i")
x <- runif(n, 0, 800); y <- runif(n, 0, 600)
cat("R circles (ms):", 1000 * system.time({ points(x, y, pch = 21, bg = "red", col = "black", cex = 0.5); dev.flush() })[["elapsed"]], "\n")
t <- runif(n, 0, 2 * pi)
cat("R lines (ms):", 1000 * system.time({ segments(x, y, x + 250 * cos(t), y + 250 * sin(t)); dev.flush() })[["elapsed"]], "\n")
invisible(dev.off())' "$out"
rm -rf "$out"
