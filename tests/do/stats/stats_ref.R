# Reference values of the statistics transcripts, computed once with R and
# written beside them: the data as CSV (full precision) and the values as
# do-files of scalars, or as CSV columns beside the data.
#   Rscript stats_ref.R
options(digits = 17)
fmt <- function(v) ifelse(is.na(v), ".", sprintf("%.17g", v))
writecsv <- function(d, file) {
  lines <- apply(d, 1, function(r) paste(fmt(r), collapse = ","))
  writeLines(c(paste(names(d), collapse = ","), lines), file)
}
scalars <- function(file, ...) {
  v <- list(...)
  writeLines(c("* written by stats_ref.R",
               sprintf("scalar %s = %s", names(v), sapply(v, fmt))), file)
}

# summarize and detail: x with frequency weights w; the detail moments are
# those of the data with every value repeated w times.
set.seed(4711)
x <- round(rnorm(12, 10, 3), 3)
w <- c(1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4)
writecsv(data.frame(x = x, w = w), "detail_data.csv")
xr <- rep(x, w)
m <- mean(xr)
m2 <- mean((xr - m)^2)
# aweights: (sum w (x - mean)^2 / W) * N / (N - 1) with N observations
ma <- sum(w * x) / sum(w)
va <- sum(w * (x - ma)^2) / sum(w) * 12 / 11
scalars("detail_ref.do",
        r_N = length(xr), r_mean = m, r_Var = var(xr), r_sd = sd(xr),
        r_skew = mean((xr - m)^3) / m2^1.5, r_kurt = mean((xr - m)^4) / m2^2,
        r_aVar = va, r_iVar = sum(w * (x - ma)^2) / (sum(w) - 1),
        r_p25 = unname(quantile(xr, 0.25, type = 2)), r_p50 = unname(quantile(xr, 0.5, type = 2)),
        r_p75 = unname(quantile(xr, 0.75, type = 2)))

# _pctile: 100 values with ties (rounded) and 37 without, at points p whose
# p/100 is exact in binary; the default definition is R's type 2, altdef
# type 6.
set.seed(2024)
p <- c(3.125, 6.25, 12.5, 25, 37.5, 50, 62.5, 75, 87.5, 93.75, 96.875)
a <- round(rnorm(100), 1)
b <- c(rexp(37), rep(NA, 63))
writecsv(data.frame(a = a, b = b), "pctile_data.csv")
q <- function(v, type) unname(quantile(v, p / 100, type = type))
out <- "* written by stats_ref.R"
mat <- function(name, v) out <<- c(out, sprintf("matrix %s = (%s)", name, paste(fmt(v), collapse = ", ")))
mat("q2a", q(a, 2)); mat("q6a", q(a, 6))
mat("q2b", q(b[1:37], 2)); mat("q6b", q(b[1:37], 6))
mat("q2a10", q(a[1:10], 2)); mat("q6a10", q(a[1:10], 6))
mat("q2a23", q(a[1:23], 2)); mat("q6a23", q(a[1:23], 6))
writeLines(out, "pctile_ref.do")

# _KDE and _KDE2: 40 values, integer weights, 15 evaluation points (the
# last missing), Gaussian kernel, width 0.7.
set.seed(99)
n <- 40
kx <- rnorm(n)
kw <- sample(1:5, n, replace = TRUE)
at <- c(seq(-2.5, 2.5, length.out = 14), NA, rep(NA, n - 15))
h <- 0.7
f <- function(a, sq, div) {
  if (is.na(a)) return(NA)
  k <- dnorm((kx - a) / h)
  sum(kw * (if (sq) k^2 else k)) / div
}
kd <- data.frame(x = kx, w = kw, a = at)
kd$f_u <- sapply(at, function(a) if (is.na(a)) NA else sum(dnorm((kx - a) / h)) / (n * h))
kd$f_fw <- sapply(at, f, FALSE, sum(kw) * h)
kd$f_iw <- sapply(at, f, FALSE, h)
kd$f2_fw <- sapply(at, f, TRUE, sum(kw) * h^2)
writecsv(kd, "kde_data.csv")

# _LOWESS: 30 points with tied x values; at every position of the order by x
# (ties in observation order) the line fitted by weighted least squares over
# the positions j-k..j+k with tricube weights of the scaled distance, its
# value at x(j); also without weights and the weighted running mean.
set.seed(7)
n <- 30
lx <- round(runif(n, 0, 10), 1)
lx[c(5, 17)] <- lx[3]
ly <- round(sin(lx) + rnorm(n, 0, 0.3), 3)
bw <- 0.5
k <- trunc((n * bw - 0.5) / 2)
o <- order(lx)
fit <- function(weighted, mean) {
  v <- numeric(n)
  for (j in 1:n) {
    lo <- max(1, j - k); hi <- min(n, j + k)
    idx <- o[lo:hi]
    xs <- lx[idx]; ys <- ly[idx]; xj <- lx[o[j]]
    D <- 1.0001 * max(xj - lx[o[lo]], lx[o[hi]] - xj)
    wt <- if (weighted) (70 / 81) * (1 - abs((xs - xj) / D)^3)^3 else rep(1, length(xs))
    v[o[j]] <- if (mean) sum(wt * ys) / sum(wt) else
      predict(lm(ys ~ xs, weights = wt), newdata = data.frame(xs = xj))
  }
  v
}
writecsv(data.frame(x = lx, y = ly, l_w = fit(TRUE, FALSE), l_u = fit(FALSE, FALSE),
                    m_w = fit(TRUE, TRUE)), "lowess_data.csv")
