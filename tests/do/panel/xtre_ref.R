# Reference values of the _XTRENORM transcript (xtre.do) and of the unit test
# of the quadrature rule (tests/models/panel/gh_ref.inc):
#  - statmod::gauss.quad(n, "hermite") for n = 1 to 30;
#  - on a simulated panel dataset, the quadrature log likelihood
#      sum_i w_i ln( pi^-1/2 sum_m omega_m prod_j f(y_j | xb_j + s x_m) )
#    (s = sqrt(2 exp(theta)) for probit, logit, cloglog and Poisson,
#    sqrt(2)|sigma_u| for interval regression; 12 nodes) at fixed
#    coefficients, and its maximum found by nlminb;
#  - lme4's lmer(REML = FALSE) on sleepstudy for the linear model;
#  - a probit panel whose likelihood at fixed rho rises up to rho = .8.
#   Rscript xtre_ref.R
suppressPackageStartupMessages({ library(statmod); library(lme4) })
out <- character()
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
mt <- function(name, v) out <<- c(out, sprintf("matrix %s = (%s)", name, paste(sprintf("%.17g", v), collapse = ", ")))
full <- function(df) data.frame(lapply(df, function(c) ifelse(is.na(c), "", sprintf("%.17g", c))))

# the rule, for the unit test
inc <- c("// written by tests/do/panel/xtre_ref.R: statmod::gauss.quad(n, \"hermite\"), n = 1 to 30",
         "// {n, node, weight} in the package's order")
for (n in 1:30) {
  g <- gauss.quad(n, "hermite")
  inc <- c(inc, sprintf("{%d, %.17g, %.17g},", n, g$nodes, g$weights))
}
writeLines(inc, "../../models/panel/gh_ref.inc")

set.seed(1214)
npan <- 40
sizes <- sample(2:5, npan, replace = TRUE)
id <- rep(seq_len(npan), sizes)
N <- length(id)
x1 <- round(rnorm(N), 3); x2 <- round(runif(N, -1, 1), 3)
u <- rnorm(npan)[id]
w <- c(1, 1.5, 2)[(id %% 3) + 1]
eta <- 0.4 + 0.7 * x1 - 0.5 * x2 + 0.8 * u
yb <- as.numeric(eta + rnorm(N) > 0)
yc <- rpois(N, exp(0.2 + 0.4 * x1 - 0.3 * x2 + 0.5 * u))
ys <- 1 + 0.6 * x1 - 0.4 * x2 + 0.7 * u + rnorm(N, sd = 0.8)
ctype <- rep(c(1, 2, 3, 4), length.out = N)
y1 <- ifelse(ctype == 2, NA, round(ys - ifelse(ctype == 4, 0.5, 0), 2))
y2 <- ifelse(ctype == 3, NA, round(ys + ifelse(ctype == 4, 0.5, 0), 2))
y1[ctype == 1] <- round(ys[ctype == 1], 2); y2[ctype == 1] <- y1[ctype == 1]
d <- data.frame(id, x1, x2, w, yb, yc, y1, y2, ctype)
write.csv(full(d), "xtre.csv", row.names = FALSE, quote = FALSE)

gh <- gauss.quad(12, "hermite")
X <- cbind(x1, x2, 1)
panel_ll <- function(logp, s) {
  # logp(shift) -> vector over observations of ln f at index xb + shift
  tot <- 0
  for (i in seq_len(npan)) {
    r <- which(id == i)
    L <- 0
    for (m in seq_along(gh$nodes)) L <- L + gh$weights[m] * exp(sum(logp(r, s * gh$nodes[m])))
    tot <- tot + w[r[1]] * log(max(L, 1e-307) / sqrt(pi))
  }
  tot
}
q <- ifelse(yb != 0, 1, -1)
llfun <- list(
  probit = function(b) { xb <- X %*% b[1:3]; panel_ll(function(r, sh) pnorm(q[r] * (xb[r] + sh), log.p = TRUE), sqrt(2 * exp(b[4]))) },
  logit = function(b) { xb <- X %*% b[1:3]; panel_ll(function(r, sh) plogis(q[r] * (xb[r] + sh), log.p = TRUE), sqrt(2 * exp(b[4]))) },
  cloglog = function(b) { xb <- X %*% b[1:3]
    panel_ll(function(r, sh) { z <- xb[r] + sh; ifelse(q[r] > 0, log(-expm1(-exp(z))), -exp(z)) }, sqrt(2 * exp(b[4]))) },
  poisson = function(b) { xb <- X %*% b[1:3]
    panel_ll(function(r, sh) { z <- xb[r] + sh; yc[r] * z - exp(z) - lgamma(yc[r] + 1) }, sqrt(2 * exp(b[4]))) },
  intreg = function(b) { xb <- X %*% b[1:3]; se <- abs(b[5])
    panel_ll(function(r, sh) { z <- xb[r] + sh
      ifelse(ctype[r] == 1, -0.5 * (log(2 * pi * se^2) + ((y1[r] - z) / se)^2),
      ifelse(ctype[r] == 2, pnorm((y2[r] - z) / se, log.p = TRUE),
      ifelse(ctype[r] == 3, pnorm((z - y1[r]) / se, log.p = TRUE),
             log(pnorm((y2[r] - z) / se) - pnorm((y1[r] - z) / se))))) }, sqrt(2) * abs(b[4])) })
b0 <- list(probit = c(0.3, -0.2, 0.1, 0), logit = c(0.5, -0.4, 0.2, 0.3), cloglog = c(0.6, -0.6, 0, -1),
           poisson = c(0.2, -0.1, 0.1, -1), intreg = c(0.5, -0.3, 0.9, 0.6, 0.9))
for (m in names(llfun)) {
  mt(sprintf("b0_%s", m), b0[[m]])
  sc(sprintf("r_ll0_%s", m), llfun[[m]](b0[[m]]))
  fit <- nlminb(b0[[m]], function(b) -llfun[[m]](b), control = list(rel.tol = 1e-15, x.tol = 1e-13, eval.max = 5000, iter.max = 2000))
  fit2 <- optim(fit$par, function(b) -llfun[[m]](b), method = "BFGS", control = list(reltol = 1e-16, maxit = 2000, ndeps = rep(1e-5, length(fit$par))))
  best <- if (fit2$value < fit$objective) fit2$par else fit$par
  mt(sprintf("r_b_%s", m), best)
  sc(sprintf("r_ll_%s", m), llfun[[m]](best))
}

# linear model: maximum likelihood on sleepstudy
data(sleepstudy)
ss <- data.frame(subject = as.numeric(as.character(sleepstudy$Subject)), days = sleepstudy$Days, reaction = sleepstudy$Reaction)
write.csv(full(ss), "sleepstudy.csv", row.names = FALSE, quote = FALSE)
f <- lmer(Reaction ~ Days + (1 | Subject), data = sleepstudy, REML = FALSE)
vc <- as.data.frame(VarCorr(f))
mt("r_b_regress", c(fixef(f)[2], fixef(f)[1], vc$sdcor[1], vc$sdcor[2]))
sc("r_ll_regress", as.numeric(logLik(f)))

# a probit panel whose likelihood at fixed rho rises up to .8
set.seed(99)
np2 <- 30; id2 <- rep(1:np2, each = 10)
z2 <- round(rnorm(length(id2)), 3)
yr <- as.numeric(0.2 + 0.3 * z2 + 2.5 * rnorm(np2)[id2] + rnorm(length(id2)) > 0)
write.csv(full(data.frame(id = id2, z = z2, y = yr, w = 1)), "xtre_rho.csv", row.names = FALSE, quote = FALSE)
X2 <- cbind(z2, 1); q2 <- ifelse(yr != 0, 1, -1)
llr <- sapply(seq(0, 0.8, 0.1), function(rho) {
  s <- sqrt(2 * rho / (1 - rho)); xb <- X2 %*% c(0.1, 0.05); tot <- 0
  for (i in 1:np2) { r <- which(id2 == i); L <- 0
    for (m in seq_along(gh$nodes)) L <- L + gh$weights[m] * prod(pnorm(q2[r] * (xb[r] + s * gh$nodes[m])))
    tot <- tot + log(L / sqrt(pi)) }
  tot })
stopifnot(all(diff(llr) > 0))
sc("r_ll_rho07", { s <- sqrt(2 * 0.7 / 0.3); xb <- X2 %*% c(0.1, 0.05); tot <- 0
  for (i in 1:np2) { r <- which(id2 == i); L <- 0
    for (m in seq_along(gh$nodes)) L <- L + gh$weights[m] * prod(pnorm(q2[r] * (xb[r] + s * gh$nodes[m])))
    tot <- tot + log(L / sqrt(pi)) }
  tot })
writeLines(c("* written by xtre_ref.R", out), "xtre_ref.do")
