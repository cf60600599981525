# Reference values of the predictions after tobit and cnreg
# (tobit_predict.do), computed once with survival's survreg (Gaussian) on
# the Affairs data (affairs.csv): left-censored at 0, and also
# right-censored at 4.  The linear prediction is x'b and its standard error
# sqrt(x'Vx) with V the coefficient block of vcov() (sigma left out); kept
# for a few observations and summed over all of them.
#   Rscript tobit_predict_ref.R
library(survival)
out <- c("* written by tobit_predict_ref.R")
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
a <- read.csv("affairs.csv")
f <- ~ age + yearsmarried + religiousness + occupation + rating
X <- model.matrix(f, a)
keep <- function(prefix, fit) {
  k <- ncol(X)
  b <- coef(fit)
  V <- vcov(fit)[1:k, 1:k]
  xb <- as.vector(X %*% b)
  se <- sqrt(rowSums((X %*% V) * X))
  for (i in c(1, 2, 300, 601)) {
    sc(sprintf("%s_xb%d", prefix, i), xb[i])
    sc(sprintf("%s_se%d", prefix, i), se[i])
  }
  sc(paste0(prefix, "_sumxb"), sum(xb))
  sc(paste0(prefix, "_sumse"), sum(se))
}
y <- a$affairs
t0 <- survreg(Surv(y, y > 0, type = "left") ~ age + yearsmarried + religiousness + occupation + rating,
              data = a, dist = "gaussian")
keep("l0", t0)
lo <- ifelse(y <= 0, NA, pmin(y, 4))
hi <- ifelse(y >= 4, NA, pmax(y, 0))
t1 <- survreg(Surv(lo, hi, type = "interval2") ~ age + yearsmarried + religiousness + occupation + rating,
              data = a, dist = "gaussian")
keep("l4", t1)
writeLines(out, "tobit_predict_ref.do")
