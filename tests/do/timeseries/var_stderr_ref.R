# Reference values of the VAR standard-error transcript (var_stderr.do): the
# inputs of 2-equation toys and the sums of _varfstd, _fevdstd and _sfevdstd
# written out with plain R matrix algebra, stored as matrices in
# var_stderr_ref.do.
#   Rscript var_stderr_ref.R
set.seed(20261214)
out <- character()
mt <- function(name, m) {
  m <- as.matrix(m)
  rows <- apply(m, 1, function(r) paste(sprintf("%.17g", r), collapse = ", "))
  out <<- c(out, sprintf("matrix %s = (%s)", name, paste(rows, collapse = " \\ ")))
}
rnd <- function(r, c) matrix(round(rnorm(r * c), 3), r, c)
spd <- function(n) { a <- rnd(n, n); crossprod(a) + diag(n) }

# _varfstd: K = 2, one exogenous x and a constant (n = 2), s = 2 steps,
# Theta_j 2 x 2 so that vcols = 4.
K <- 2; n <- 2; s <- 2
B <- list(rnd(n, n), rnd(n, n)); Th <- list(rnd(K, 2), rnd(K, 2)); V <- spd(4)
x <- c(1.5, -0.25, 2, NA, 0.75, 3)
touse <- c(1, 1, 0, 1, 1, 1)
Om <- matrix(0, K, K)
for (t in 1:(length(x) - 1)) {
  if (touse[t] == 0) next
  z <- matrix(c(1, ifelse(is.na(x[t]), 0, x[t])), 1)
  Q <- matrix(0, K, 4)
  for (j in 0:(s - 1)) Q <- Q + kronecker(z %*% B[[s - j]], Th[[j + 1]])
  Om <- Om + Q %*% V %*% t(Q)
}
for (i in 0:1) { mt(sprintf("vB%d", i), B[[i + 1]]); mt(sprintf("vT%d", i), Th[[i + 1]]) }
mt("vV", V); mt("r_omh", Om)
out <- c(out, sprintf("global vx \"%s\"", paste(ifelse(is.na(x), ".", sprintf("%.17g", x)), collapse = " ")),
         sprintf("global vtouse \"%s\"", paste(touse, collapse = " ")))

# _fevdstd: K = 2, k2p = 3, ksum = 3, called with im1(0) then im1(1).
k2p <- 3; ksum <- 3
Phi <- list(diag(2), rnd(2, 2)); G <- list(rnd(4, k2p), rnd(4, k2p)); Tf <- list(rnd(2, 2), rnd(2, 2))
Su <- spd(2); D <- rnd(4, ksum); P <- rnd(2, 2); H <- rnd(4, ksum); V2 <- spd(k2p); Ss <- spd(ksum)
e <- list(matrix(c(1, 0), 1), matrix(c(0, 1), 1))
mse <- matrix(0, K, 1); oms <- matrix(0, K, K); omb <- oms; ome <- oms
z3 <- list(matrix(0, 1, k2p), matrix(0, 1, k2p)); z6 <- list(matrix(0, 1, ksum), matrix(0, 1, ksum))
for (im1 in 0:1) {
  h <- im1 + 1
  for (j in 1:K) {
    zp2a <- e[[j]] %*% Phi[[h]]; zp2 <- zp2a %*% Su
    mse[j] <- mse[j] + sum(zp2 * zp2a)
    z3[[j]] <- z3[[j]] + kronecker(zp2, e[[j]]) %*% G[[h]]
    z6[[j]] <- z6[[j]] + kronecker(zp2a, zp2a) %*% D
    for (k in 1:K) {
      th <- as.numeric(e[[j]] %*% Tf[[h]] %*% t(e[[k]]))
      oms[j, k] <- oms[j, k] + th^2
      omb[j, k] <- oms[j, k] / mse[j]
      z1 <- matrix(0, 1, k2p); z4 <- matrix(0, 1, ksum); S <- 0
      for (i in 0:(h - 1)) {
        zp0 <- e[[j]] %*% Phi[[i + 1]]
        ci <- as.numeric(zp0 %*% P %*% t(e[[k]]))
        z1 <- z1 + ci * kronecker(e[[k]] %*% t(P), e[[j]]) %*% G[[i + 1]]
        S <- S + ci^2
        z4 <- z4 + ci * kronecker(e[[k]], zp0) %*% H
      }
      d <- (2 / mse[j]^2) * (mse[j] * z1 - S * z3[[j]])
      db <- (2 * mse[j] * z4 - S * z6[[j]]) / mse[j]^2
      ome[j, k] <- as.numeric(d %*% V2 %*% t(d) + db %*% Ss %*% t(db))
    }
  }
}
for (i in 0:1) { mt(sprintf("fPhi%d", i), Phi[[i + 1]]); mt(sprintf("fG%d", i), G[[i + 1]]); mt(sprintf("fT%d", i), Tf[[i + 1]]) }
mt("fSu", Su); mt("fD", D); mt("fP", P); mt("fH", H); mt("fV2", V2); mt("fSs", Ss)
mt("r_mse", mse); mt("r_oms", oms); mt("r_omb", omb); mt("r_ome", ome)
for (j in 1:2) { mt(sprintf("r_z3_%d", j), z3[[j]]); mt(sprintf("r_z6_%d", j), z6[[j]]) }

# _sfevdstd: K = 2, J 2 x 2, S_I 2 x 2 (S = 4 = K^2), G_s 4 x 3, V2 3 x 3,
# Sigma_0 4 x 4, Z_s 4 x 4, im1 = 1.
J <- rnd(2, 2); SI <- rnd(2, 2); A <- list(rnd(2, 2), rnd(2, 2)); Gs <- list(rnd(4, 3), rnd(4, 3))
Vs <- spd(3); S0 <- spd(4); Z <- list(rnd(4, 4), rnd(4, 4))
res <- matrix(0, K, K); h <- 2
Q <- lapply(A, function(a) kronecker(SI, J %*% a %*% t(J)))
for (j in 1:K) for (i in 1:K) {
  cc <- (j - 1) * K + i
  for (s in 1:h) {
    mid <- matrix(0, 4, 1)
    for (r in 1:h) {
      sig <- Gs[[s]] %*% Vs %*% t(Gs[[r]]) + Q[[s]] %*% S0 %*% t(Q[[r]])
      mid <- mid + sig %*% Z[[r]][cc, ]
    }
    res[i, j] <- res[i, j] + sum(Z[[s]][cc, ] * mid)
  }
}
mt("sJ", J); mt("sSI", SI); mt("sV2", Vs); mt("sS0", S0)
for (i in 0:1) { mt(sprintf("sA%d", i), A[[i + 1]]); mt(sprintf("sG%d", i), Gs[[i + 1]]); mt(sprintf("sZ%d", i), Z[[i + 1]]) }
mt("r_sfevd", res)
writeLines(c("* written by var_stderr_ref.R", out), "var_stderr_ref.do")
