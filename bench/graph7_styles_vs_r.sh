#!/bin/sh
# graph7 a, histogram bin(50) and graph7 a b c d, matrix over 1,000,000
# observations (bench/graph7_styles.cpp: recorded and painted by the GDI
# device onto an off-screen raster surface of 800 x 533) side by side with
# R's hist(breaks = 50) and pairs() of the same data into png() of the same
# size, in one run.  The target is graph7 within R's time.
# Run after ./dev bench; prints milliseconds.
set -e
cd "$(dirname "$0")/.."
./build-bench/bench/bench_graph7_styles
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
Rscript -e '
n <- 1000000; i <- as.numeric(1:n)
v <- function(m, d) (i * m) %% d / d
a <- v(104729, 99991); b <- v(7919, 100003); c <- v(15485863, 99989); d <- v(32452843, 100019)
dir <- commandArgs(TRUE)[1]
png(file.path(dir, "h.png"), 800, 533)
t <- system.time({ hist(a, breaks = 50); invisible(dev.off()) })[["elapsed"]]
cat(sprintf("R hist(breaks = 50) into png(): %.0f ms\n", 1000 * t))
png(file.path(dir, "m.png"), 800, 533)
t <- system.time({ pairs(data.frame(a, b, c, d)); invisible(dev.off()) })[["elapsed"]]
cat(sprintf("R pairs() of four into png(): %.0f ms\n", 1000 * t))' "$out"
