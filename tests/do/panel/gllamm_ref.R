# Reference values of the _gllamm_fl transcript (gllamm.do): per observation
# the mean through the link and R's log density (dbinom, dpois, dnorm,
# dgamma with log = TRUE) for a table of family x link pairs.
#   Rscript gllamm_ref.R
set.seed(5)
n <- 12
d <- data.frame(xb = round(rnorm(n, 0, 0.8), 3), zu = round(rnorm(n, 0, 0.3), 3),
                denom = sample(1:4, n, replace = TRUE), st = round(runif(n, 0.5, 2), 3))
d$ybin <- pmin(d$denom, rbinom(n, d$denom, 0.4))
d$ycnt <- rpois(n, 2)
d$ypos <- round(rgamma(n, 2, 1), 3)
d$xbp <- round(runif(n, 0.2, 1.5), 3)   # a positive index for the reciprocal link
eta <- d$xb + d$zu
etap <- d$xbp + d$zu * 0
cases <- list(
  list("binom", "logit", "ybin", "xb", function(e) plogis(e)),
  list("binom", "probit", "ybin", "xb", function(e) pnorm(e)),
  list("binom", "sprobit", "ybin", "xb", function(e) pnorm(e / d$st)),
  list("binom", "cll", "ybin", "xb", function(e) 1 - exp(-exp(e))),
  list("binom", "ll", "ybin", "xb", function(e) exp(-exp(e))),
  list("poiss", "log", "ycnt", "xb", function(e) exp(e)),
  list("gauss", "ident", "ypos", "xb", function(e) e),
  list("gamma", "log", "ypos", "xb", function(e) exp(e)),
  list("gamma", "recip", "ypos", "xbp", function(e) 1 / e))
out <- character()
for (k in seq_along(cases)) {
  cs <- cases[[k]]
  e <- if (cs[[4]] == "xbp") d$xbp + d$zu else eta
  mu <- cs[[5]](e); y <- d[[cs[[3]]]]
  lnf <- switch(cs[[1]],
    binom = dbinom(y, d$denom, mu, log = TRUE),
    poiss = dpois(y, mu, log = TRUE),
    gauss = dnorm(y, mu, d$st, log = TRUE),
    gamma = { nu <- 1 / d$st^2; dgamma(y, shape = nu, scale = mu / nu, log = TRUE) })
  d[[sprintf("mu%d", k)]] <- mu; d[[sprintf("lnf%d", k)]] <- lnf
  out <- c(out, sprintf("global f%d %s", k, cs[[1]]), sprintf("global l%d %s", k, cs[[2]]),
           sprintf("global y%d %s", k, cs[[3]]), sprintf("global x%d %s", k, cs[[4]]))
}
out <- c(out, sprintf("global ncases %d", length(cases)))
full <- function(df) data.frame(lapply(df, function(c) sprintf("%.17g", c)))
write.csv(full(d), "gllamm.csv", row.names = FALSE, quote = FALSE)
writeLines(c("* written by gllamm_ref.R", out), "gllamm_ref.do")
