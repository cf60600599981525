# Reference values for byvars.do: every byable estimator fitted by R on the
# by-groups 1 and 3 of the test data (group 2 is the empty or failing one).
# Writes byvars_ref.do, a do-file of matrices ref_<estimator>_<group> and
# scalars refN_<estimator>_<group>, which byvars.do runs.
# Run: Rscript byvars_ref.R   (packages MASS, nnet, survival: r-cran-mass,
# r-cran-nnet, r-cran-survival)
suppressMessages({library(MASS); library(nnet); library(survival)})
i <- 1:60
d <- data.frame(i = i, g = ceiling(i / 20))
d$x <- (i * 7) %% 11 / 2 + i %% 3
d$y <- 2 + 0.5 * d$x + (i * 13) %% 17 / 4
d$yb <- as.numeric((i * 5 + floor(i / 3)) %% 7 < 3)
d$yo <- 1 + (i * 3 + floor(i / 4)) %% 3
d$cns <- ifelse(d$y < 4, -1, ifelse(d$y > 6.5, 1, 0))
d$s <- ceiling(i / 4)
d$t <- 1 + (i * 7) %% 13 + d$x / 10
d$dd <- as.numeric(i %% 4 != 0)
d$a <- 1 + i %% 3
d$y2 <- d$x + (i * 11) %% 7 / 2
d$z <- (i * 17) %% 23 / 3
d$yt <- pmax(d$y, 4)
d$yc <- pmin(pmax(d$y, 4), 6.5)

out <- character()
emit <- function(name, grp, v, n) {
  out <<- c(out, sprintf("matrix ref_%s_%d = (%s)", name, grp,
                         paste(sprintf("%.10g", v), collapse = ", ")))
  out <<- c(out, sprintf("scalar refN_%s_%d = %d", name, grp, n))
}
for (grp in c(1, 3)) {
  gd <- d[d$g == grp, ]
  n <- nrow(gd)
  emit("regress", grp, rev(coef(lm(y ~ x, gd))), n)
  emit("logit", grp, rev(coef(glm(yb ~ x, binomial("logit"), gd, control = glm.control(epsilon = 1e-14)))), n)
  emit("probit", grp, rev(coef(glm(yb ~ x, binomial("probit"), gd, control = glm.control(epsilon = 1e-14)))), n)
  for (m in c("logistic", "probit")) {
    f <- polr(factor(yo) ~ x, gd, method = m, control = list(reltol = 1e-14))
    emit(if (m == "logistic") "ologit" else "oprobit", grp, c(coef(f), f$zeta), n)
  }
  # multinomial logit, the most frequent outcome as the base
  base <- as.numeric(names(which.max(table(gd$yo))))
  f <- multinom(relevel(factor(gd$yo), ref = as.character(base)) ~ x, gd,
                reltol = 1e-14, abstol = 1e-14, maxit = 1000, trace = FALSE)
  cf <- coef(f)
  emit("mlogit", grp, as.vector(t(cf[order(as.numeric(rownames(cf))), c(2, 1)])), n)
  out <<- c(out, sprintf("scalar refbase_mlogit_%d = %d", grp, base))
  f <- survreg(Surv(yt, yt > 4, type = "left") ~ x, gd, dist = "gaussian",
               control = survreg.control(rel.tolerance = 1e-13))
  emit("tobit", grp, c(rev(coef(f)), f$scale), n)
  lo <- ifelse(gd$cns == -1, NA, gd$yc)
  hi <- ifelse(gd$cns == 1, NA, gd$yc)
  f <- survreg(Surv(lo, hi, type = "interval2") ~ x, gd, dist = "gaussian",
               control = survreg.control(rel.tolerance = 1e-13))
  emit("cnreg", grp, c(rev(coef(f)), f$scale), n)
  f <- clogit(yb ~ x + strata(s), gd, method = "exact", control = coxph.control(eps = 1e-10))
  emit("_clogit", grp, coef(f), n)
  f <- coxph(Surv(t, dd) ~ x, gd, ties = "breslow", control = coxph.control(eps = 1e-10))
  emit("cox", grp, coef(f), n)
  f <- anova(lm(y ~ factor(a), gd))
  emit("anova", grp, c(f["factor(a)", "Sum Sq"], f["Residuals", "Sum Sq"]), n)
  fm <- lm(cbind(y, y2) ~ factor(a), gd)
  E <- crossprod(residuals(fm))
  emit("manova", grp, as.vector(E), n)
  R <- cor(gd[, c("x", "y", "y2", "z")])
  emit("factor", grp, eigen(R - diag(1 / diag(solve(R))), symmetric = TRUE)$values, n)
}
writeLines(c("* Written by byvars_ref.R: reference fits of by-groups 1 and 3.", out), "byvars_ref.do")
