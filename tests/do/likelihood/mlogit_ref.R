# Reference values of the mlogit transcript, computed once from MASS's
# birthwt data (birthwt.csv, written by logit_ref.R): nnet::multinom run to
# a tight reltol, the variance from the analytic information at its
# solution, the robust sandwich scaled by N/(N-1), and a fit with the smoke
# coefficient shared by outcomes 2 and 3 found by a separate optimiser on
# the reparameterized likelihood; written as mlogit_ref.do.
#   Rscript mlogit_ref.R
suppressPackageStartupMessages(library(nnet))
out <- character()
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
mt <- function(name, v) out <<- c(out, sprintf("matrix %s = (%s)", name, paste(sprintf("%.17g", v), collapse = ", ")))
d <- read.csv("birthwt.csv")
m <- multinom(factor(race) ~ age + lwt + smoke, data = d, reltol = 1e-15, maxit = 2000, trace = FALSE)
B <- coef(m)[, c(2, 3, 4, 1)]                  # rows: outcomes 2, 3; constant last
X <- cbind(d$age, d$lwt, d$smoke, 1)
N <- nrow(X); p <- ncol(X)
Y <- cbind(d$race == 2, d$race == 3) * 1
probs <- function(B) { E <- exp(X %*% t(B)); E / (1 + rowSums(E)) }
P <- probs(B)
info <- matrix(0, 2 * p, 2 * p)
for (i in 1:N) {
    W <- diag(P[i, ]) - outer(P[i, ], P[i, ])
    info <- info + kronecker(W, outer(X[i, ], X[i, ]))
}
V <- solve(info)
S <- cbind((Y - P)[, 1] * X, (Y - P)[, 2] * X)
Vr <- V %*% crossprod(S) %*% V * N / (N - 1)
mt("r_mb", t(B))
mt("r_mse", sqrt(diag(V)))
mt("r_mrse", sqrt(diag(Vr)))
sc("r_mll", logLik(m))
m0 <- multinom(factor(race) ~ 1, data = d, reltol = 1e-15, trace = FALSE)
sc("r_mll0", logLik(m0))
# [2]smoke = [3]smoke: 7 free parameters.
ll <- function(a) {
    B <- rbind(c(a[1], a[2], a[3], a[4]), c(a[5], a[6], a[3], a[7]))
    E <- X %*% t(B)
    sum(Y * E) - sum(log(1 + rowSums(exp(E))))
}
gr <- function(a) {
    B <- rbind(c(a[1], a[2], a[3], a[4]), c(a[5], a[6], a[3], a[7]))
    G <- crossprod(X, Y - probs(B))
    c(G[1:2, 1], G[3, 1] + G[3, 2], G[4, 1], G[1:2, 2], G[4, 2])
}
a0 <- c(B[1, ], B[2, c(1, 2, 4)])
o <- optim(a0, ll, gr, method = "BFGS", control = list(fnscale = -1, reltol = 1e-16, maxit = 5000))
o <- optim(o$par, ll, gr, method = "BFGS", control = list(fnscale = -1, reltol = 1e-16, maxit = 5000))
a <- o$par
mt("r_cb", c(a[1], a[2], a[3], a[4], a[5], a[6], a[3], a[7]))
sc("r_cll", o$value)
writeLines(c("* written by mlogit_ref.R", out), "mlogit_ref.do")
