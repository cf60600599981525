# Reference values of the _GEEBT transcript (gee.do): the sums of one
# Fisher-scoring step and of the variance on three unbalanced panels at a
# fixed b1, written as R matrix code from the estimating equations, for a
# table of link x family pairs; and glm() fits that a loop of _GEEBT with an
# independent working correlation must reach.
#   Rscript gee_ref.R
d <- data.frame(id = c(1, 1, 1, 2, 2, 3, 3, 3, 3),
                t = c(1, 2, 3, 1, 3, 1, 2, 3, 4),
                x1 = c(-0.8, 0.1, 0.6, -0.3, 0.9, 0.4, -0.5, 0.2, 1.0),
                x2 = c(0.5, 1.2, 0.3, 1.9, 0.7, 1.1, 0.2, 1.6, 0.9),
                w = c(1, 1.5, 1, 2, 2, 0.5, 1, 1, 0.75),
                bn = c(1, 2, 3, 2, 1, 3, 2, 2, 1),
                ycount = c(2, 0, 3, 1, 4, 2, 1, 0, 5),
                ybin = c(1, 1, 2, 0, 1, 2, 1, 0, 1),
                ypos = c(1.3, 0.7, 2.2, 0.9, 1.8, 1.1, 2.6, 0.5, 1.4))
out <- character()
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
mt <- function(name, m) {
  m <- as.matrix(m)
  rows <- apply(m, 1, function(r) paste(sprintf("%.17g", r), collapse = ", "))
  out <<- c(out, sprintf("matrix %s = (%s)", name, paste(rows, collapse = " \\ ")))
}
n <- 4
Rx <- matrix(0.3, n, n); diag(Rx) <- 1

linkstep <- function(link, fam, eta, N, nba, rho) {
  e <- exp(eta); consd <- NULL
  fam_f <- function(gauss, poiss, gamma, igauss, nbinom, binom)
    switch(fam, gauss = gauss, poiss = poiss, gamma = gamma, igauss = igauss, nbinom = nbinom, binom = binom)
  if (link == "log") { mu <- e; dd <- mu; f <- fam_f(mu, 1, 1 / mu, 1 / mu^2, 1 / (1 + nba * mu), 1 / (N * (1 - mu))) }
  else if (link == "logit") { mu <- N * e / (e + 1); dd <- mu * (1 - mu / N); f <- 1 }
  else if (link == "recip") { mu <- 1 / eta; dd <- -mu^2; f <- fam_f(-mu^2, -mu, -1, -1 / mu, -1 / (1 / mu + nba), -N / (N / mu - 1)) }
  else if (link == "probit") { P <- pnorm(eta); ph <- dnorm(eta); mu <- N * P; dd <- N * ph; consd <- ph; f <- ph / (P * (1 - P)) }
  else if (link == "cloglog") { mu <- N * (1 - exp(-e)); dd <- exp(eta - e); f <- N * e / mu }
  else if (link == "nbinom") { mu <- nba * e / (1 - e); dd <- mu / (1 - e); f <- 1 }
  else if (link == "power") { er <- eta * rho; mu <- eta^(1 / rho); dd <- mu / er
    f <- fam_f(dd, 1 / er, 1 / (er * mu), 1 / (er * mu^2), 1 / (er * (1 + nba * eta^2)), 1 / (er * (1 - mu / N))) }
  else if (link == "opower") { u <- 1 + rho * eta; v <- u^(1 / rho); mu <- N * v / (1 + v)
    dd <- N * (v / u) / (1 + v)^2; f <- (N / u) / (N * (1 + v) - v) }
  else { mu <- eta; dd <- rep(1, length(eta)); f <- 0 }
  if (is.null(consd)) consd <- dd
  list(mu = mu, d = dd, consd = consd, f = f)
}
variance <- function(fam, mu, N, nba)
  switch(fam, poiss = mu, binom = N * pmax((mu / N) * (1 - mu / N), 1e-24), gamma = mu^2, gauss = 1 + 0 * mu,
         nbinom = mu * (1 + mu / nba), igauss = mu^3)

# pass: "iter", "plain", "robust", "fwt"
gee <- function(link, fam, y, b, corr, useT, nba, rho, pass, R) {
  X <- cbind(d$x1, d$x2, 1); p <- 3
  xx <- matrix(0, p, p); xy <- if (pass == "iter") matrix(0, p, 1) else matrix(0, p, p)
  phi <- 0; score <- numeric(nrow(d)); mus <- numeric(nrow(d))
  for (id in unique(d$id)) {
    rows <- which(d$id == id); ni <- length(rows)
    slots <- if (useT) d$t[rows] else seq_len(ni)
    Ri <- solve(R[slots, slots, drop = FALSE])
    eta <- as.vector(X[rows, , drop = FALSE] %*% b)
    ls <- linkstep(link, fam, eta, d$bn[rows], nba, rho)
    mus[rows] <- ls$mu
    D <- X[rows, , drop = FALSE] * ls$d; D[, 3] <- X[rows, 3] * ls$consd
    r <- y[rows] - ls$mu
    if (pass == "iter") r <- r + as.vector(D %*% b)
    V <- variance(fam, ls$mu, d$bn[rows], nba); s <- 1 / sqrt(V)
    if (fam == "gauss") { V <- rep(1, ni); s <- rep(1, ni) }
    D <- D * s; r <- r * s
    w1 <- d$w[rows[1]]
    if (pass != "iter") phi <- phi + w1 * sum(r^2) / ni
    Z <- if (corr == "indep") t(D) else t(D) %*% Ri
    lowsym <- function(M) { M[upper.tri(M)] <- t(M)[upper.tri(M)]; M }
    if (pass == "iter") {
      wc <- d$w[rows]
      xy <- xy + Z %*% (wc * r)
      xx <- xx + lowsym(Z %*% diag(wc, ni) %*% D)
    } else {
      if (pass == "robust") { Z <- w1 * t(D) %*% Ri; wt <- 1 } else wt <- w1
      tt <- Z %*% r
      xy <- xy + wt * tt %*% t(tt)
      xx <- xx + wt * lowsym(Z %*% D)
      g <- as.vector(Ri %*% r)
      score[rows] <- if (link == "identity") s * g else ls$f * V * s * g
    }
  }
  list(xx = xx, xy = xy, phi = phi, score = score, mu = mus)
}

cases <- list(
  list("log", "poiss", "ycount", c(0.3, -0.2, 0.5), 0, 0),
  list("logit", "binom", "ybin", c(0.4, -0.3, 0.1), 0, 0),
  list("probit", "binom", "ybin", c(0.2, -0.1, 0.05), 0, 0),
  list("identity", "gauss", "ypos", c(0.5, 0.2, 1), 0, 0),
  list("recip", "gamma", "ypos", c(0.05, 0.02, 0.4), 0, 0),
  list("cloglog", "binom", "ybin", c(0.3, -0.2, -0.3), 0, 0),
  list("power", "poiss", "ycount", c(0.1, 0.05, 1.2), 0, 0.5),
  list("opower", "binom", "ybin", c(0.2, -0.1, 0.3), 0, 0.5),
  list("nbinom", "nbinom", "ycount", c(0.1, -0.05, -1), 0.7, 0),
  list("log", "igauss", "ypos", c(0.05, 0.02, 0.3), 0, 0))
X <- cbind(d$x1, d$x2, 1)
for (k in seq_along(cases)) {
  cs <- cases[[k]]; y <- d[[cs[[3]]]]; b <- cs[[4]]
  out <- c(out, sprintf("global c%d_link %s", k, cs[[1]]), sprintf("global c%d_fam %s", k, cs[[2]]),
           sprintf("global c%d_y %s", k, cs[[3]]), sprintf("global c%d_nba %.17g", k, cs[[5]]),
           sprintf("global c%d_pow %.17g", k, cs[[6]]))
  mt(sprintf("c%d_b", k), matrix(b, 1))
  it <- gee(cs[[1]], cs[[2]], y, b, "exchan", TRUE, cs[[5]], cs[[6]], "iter", Rx)
  mt(sprintf("c%d_ixx", k), it$xx); mt(sprintf("c%d_ixy", k), it$xy)
  d[[sprintf("mu%d", k)]] <- it$mu
  for (pass in c("plain", "robust", "fwt")) {
    v <- gee(cs[[1]], cs[[2]], y, b, "exchan", TRUE, cs[[5]], cs[[6]], pass, Rx)
    mt(sprintf("c%d_%sxx", k, pass), v$xx); mt(sprintf("c%d_%sxy", k, pass), v$xy)
    sc(sprintf("c%d_%sphi", k, pass), v$phi)
    d[[sprintf("sc%d_%s", k, pass)]] <- v$score
  }
}
# indep without t(): R = I, slots by position
it <- gee("logit", "binom", d$ybin, c(0.4, -0.3, 0.1), "indep", FALSE, 0, 0, "iter", diag(n))
mt("ind_ixx", it$xx); mt("ind_ixy", it$xy)
out <- c(out, sprintf("global ncases %d", length(cases)))

# glm() fits reached by iterating _GEEBT with indep
g <- data.frame(x1 = round(sin(1:40) , 4), x2 = round(cos(1:40 / 3), 4))
set.seed(7)
g$yc <- rpois(40, exp(0.5 + 0.4 * g$x1 - 0.3 * g$x2))
g$yb <- rbinom(40, 1, plogis(0.2 + 0.9 * g$x1 + 0.5 * g$x2))
fp <- glm(yc ~ x1 + x2, family = poisson, data = g, control = glm.control(epsilon = 1e-14, maxit = 100))
fb <- glm(yb ~ x1 + x2, family = binomial, data = g, control = glm.control(epsilon = 1e-14, maxit = 100))
mt("glm_pois", matrix(coef(fp)[c(2, 3, 1)], 1)); mt("glm_logit", matrix(coef(fb)[c(2, 3, 1)], 1))
full <- function(df) data.frame(lapply(df, function(c) sprintf("%.17g", c)))
write.csv(full(d), "gee.csv", row.names = FALSE, quote = FALSE)
write.csv(full(g), "gee_glm.csv", row.names = FALSE, quote = FALSE)
writeLines(c("* written by gee_ref.R", out), "gee_ref.do")
