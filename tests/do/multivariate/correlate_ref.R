# Reference numbers of correlate.do, computed once with R: the correlation
# of the first two coefficients after a regression and of two variables with
# analytic weights (weighted Pearson correlation).
#   Rscript correlate_ref.R
d <- read.csv("attitude.csv")
V <- cov2cor(vcov(lm(rating ~ complaints + learning, data = d)))
cat(sprintf("coef rho %.17g  cons-complaints %.17g\n", V[2, 3], V[1, 2]))
w <- rep(1:3, length.out = nrow(d))
cat(sprintf("aweighted rho %.17g\n", cov.wt(d[, c("rating", "advance")], wt = w, cor = TRUE)$cor[1, 2]))
