# Reference values of the _kalman1 transcript (kalman.do): the Nile series
# under the local-level model with given variances, and the same series with
# an exogenous regressor and a constant, filtered by the plain recursion
#   predict: xi = F xi, P = F P F' + Q;   yhat = A x + H' xi,  S = H' P H + R
#   update:  K = P H / S, xi = xi + K e,  P = P - K H' P
# starting with one prediction step before the first observation.
#   Rscript kalman_ref.R
y <- as.numeric(Nile)
n <- length(y)
write.csv(data.frame(t = 1:n, y = y), "nile.csv", row.names = FALSE)
filt <- function(y, x, b, cons, q, r, xi, P) {
  ll <- numeric(length(y)); yhat <- ll; mse <- ll
  for (t in seq_along(y)) {
    P <- P + q
    yhat[t] <- cons + b * x[t] + xi
    mse[t] <- P + r
    if (is.na(y[t])) { ll[t] <- 0; next }
    e <- y[t] - yhat[t]
    ll[t] <- -(log(mse[t]) + log(2 * pi) + e^2 / mse[t]) / 2
    K <- P / mse[t]
    xi <- xi + K * e
    P <- P - K * P
  }
  list(ll = ll, yhat = yhat, mse = mse, xi = xi, P = P)
}
a <- filt(y, rep(0, n), 0, 0, 1469.1, 15099, 1120, 1e5)
x <- sin(1:n / 7)
ym <- y; ym[c(10, 11, 40)] <- NA
b <- filt(ym, x, 35.5, -200, 1469.1, 15099, 1120, 1e5)
# the local linear trend (two states) in matrix form
Fm <- matrix(c(1, 0, 1, 1), 2); Hm <- matrix(c(1, 0), 2); Qm <- diag(c(1400, 30)); Rm <- 15000
xi <- matrix(c(1120, 0), 2); P <- diag(c(1e4, 1e2)); ll2 <- 0
for (t in seq_len(n)) {
  xi <- Fm %*% xi; P <- Fm %*% P %*% t(Fm) + Qm
  yh <- as.numeric(t(Hm) %*% xi); S <- as.numeric(t(Hm) %*% P %*% Hm) + Rm
  e <- y[t] - yh
  ll2 <- ll2 - (log(S) + log(2 * pi) + e^2 / S) / 2
  K <- P %*% Hm / S
  xi <- xi + K * e
  P <- P - K %*% t(Hm) %*% P
}
out <- c("* written by kalman_ref.R",
         sprintf("scalar r_ll2 = %.17g", ll2), sprintf("matrix r_xi2 = (%.17g \\ %.17g)", xi[1], xi[2]),
         sprintf("matrix r_P2 = (%.17g, %.17g \\ %.17g, %.17g)", P[1, 1], P[1, 2], P[2, 1], P[2, 2]),
         sprintf("scalar r_ll = %.17g", sum(a$ll)),
         sprintf("scalar r_xi = %.17g", a$xi), sprintf("scalar r_P = %.17g", a$P),
         sprintf("scalar r_yhat50 = %.17g", a$yhat[50]), sprintf("scalar r_mse50 = %.17g", a$mse[50]),
         sprintf("scalar r_llx = %.17g", sum(b$ll)),
         sprintf("scalar r_xix = %.17g", b$xi), sprintf("scalar r_Px = %.17g", b$P),
         sprintf("scalar r_yhat11 = %.17g", b$yhat[11]))
writeLines(out, "kalman_ref.do")
