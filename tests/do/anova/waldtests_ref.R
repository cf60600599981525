# Reference values of the Wald tests after anova and manova (waldtests.do),
# computed once with R's lm on the data written beside them
# (waldtests_data.csv) and written as a do-file of scalars (waldtests_ref.do).
# The design columns drop the last level of each factor, which is R's
# contr.SAS coding; each F is (Rb - r)' (R V R')^-1 (Rb - r) / q by hand from
# coef() and vcov(), the p-value the upper tail of F(q, df.residual).
#   Rscript waldtests_ref.R
options(digits = 17)
out <- c("* written by waldtests_ref.R")
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
set.seed(20261215)
n <- 30
d <- data.frame(a = rep(1:3, length.out = n), b = sample(rep(1:3, 10)))
d$y <- round(1 + 0.5 * d$a - 0.3 * d$b + rnorm(n), 3)
d$y2 <- round(2 - 0.2 * d$a + 0.4 * d$b + 0.5 * d$y + rnorm(n), 3)
write.csv(d, "waldtests_data.csv", row.names = FALSE)
d <- read.csv("waldtests_data.csv")
d$fa <- factor(d$a)
d$fb <- factor(d$b)
sas <- list(fa = "contr.SAS", fb = "contr.SAS")
wald <- function(prefix, b, V, R, r, dfr) {
  q <- nrow(R)
  d <- R %*% b - r
  F <- as.numeric(t(d) %*% solve(R %*% V %*% t(R)) %*% d) / q
  sc(paste0(prefix, "_F"), F)
  sc(paste0(prefix, "_p"), pf(F, q, dfr, lower.tail = FALSE))
  sc(paste0(prefix, "_dfr"), dfr)
}
# anova y a b: coefficients (Intercept), a1, a2, b1, b2.
m <- lm(y ~ fa + fb, data = d, contrasts = sas)
stopifnot(all(names(coef(m)) == c("(Intercept)", "fa1", "fa2", "fb1", "fb2")))
R1 <- rbind(c(0, 1, 0, 0, -1))
wald("an1", coef(m), vcov(m), R1, 0, df.residual(m))
R2 <- rbind(R1, c(0, 0, 1, 0, 0))
wald("an2", coef(m), vcov(m), R2, c(0, 0), df.residual(m))
# 2 * a[2] = 1 (a right-hand side and a multiple).
wald("an3", coef(m), vcov(m), rbind(c(0, 0, 2, 0, 0)), 1, df.residual(m))
# manova y y2 = a: one equation per dependent variable, vcov() the blocks
# sigma_ij (X'X)^-1 with sigma = E / df.residual.
mm <- lm(cbind(y, y2) ~ fa, data = d, contrasts = sas["fa"])
bm <- as.vector(coef(mm))   # y: (Intercept), a1, a2; then y2
Vm <- vcov(mm)
stopifnot(all(rownames(Vm) == c("y:(Intercept)", "y:fa1", "y:fa2", "y2:(Intercept)", "y2:fa1", "y2:fa2")))
wald("mv1", bm, Vm, rbind(c(0, 1, 0, 0, 0, 0)), 0, df.residual(mm))
S2 <- rbind(c(0, 0, -1, 0, 1, 0))   # [y2]a[1] = [y]a[2]
wald("mv2", bm, Vm, S2, 0, df.residual(mm))
wald("mv3", bm, Vm, rbind(S2, c(0, 0, 0, 0, 0, 1)), c(0, 0), df.residual(mm))
wald("mv4", bm, Vm, rbind(c(-1, 0, 0, 1, 0, 0)), 0, df.residual(mm))   # [y2]_cons = [y]_cons
writeLines(out, "waldtests_ref.do")
