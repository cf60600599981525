# Reference values of the regress transcripts, computed once with R and
# written as do-files of scalars and matrices (regress_ref.do, iv_ref.do)
# beside the data they were computed from (regress_data.csv, cig95.csv).
#   Rscript regress_ref.R
suppressPackageStartupMessages({library(sandwich); library(AER)})
options(digits = 17)
out <- character()
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
mt <- function(name, m) {
  m <- as.matrix(m)
  rows <- apply(m, 1, function(r) paste(sprintf("%.17g", r), collapse = ", "))
  out <<- c(out, sprintf("matrix %s = (%s)", name, paste(rows, collapse = " \\ ")))
}

# A small dataset: 20 observations, clusters id (numeric) and sid (string),
# integer weights w, by-groups g (group 3 has no usable y).
set.seed(20240611)
n <- 20
d <- data.frame(x1 = round(runif(n, 0, 10), 2), x2 = round(rnorm(n, 5, 2), 2),
                x3 = round(runif(n, -1, 1), 2))
d$y <- round(1 + 2 * d$x1 - 0.5 * d$x2 + d$x3 + rnorm(n) * (1 + d$x1 / 5), 3)
d$id <- c(3, 1, 4, 1, 5, 2, 2, 3, 5, 4, 1, 3, 2, 5, 4, 1, 3, 2, 4, 5)
d$sid <- c("c", "a", "d", "a", "e", "b", "b", "c", "e", "d", "a", "c", "b", "e", "d", "a", "c", "b", "d", "e")
d$w <- c(1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4)
d$g <- rep(1:2, each = 10)

m <- lm(y ~ x1 + x2 + x3, data = d)
s <- summary(m)
cf <- coef(m)[c("x1", "x2", "x3", "(Intercept)")]
V <- vcov(m)[c(2, 3, 4, 1), c(2, 3, 4, 1)]
mt("r_b", t(cf)); mt("r_V", V)
sc("r_F", s$fstatistic[1]); sc("r_r2", s$r.squared); sc("r_r2a", s$adj.r.squared)
sc("r_rmse", s$sigma); sc("r_rss", sum(resid(m)^2))
sc("r_mss", sum((fitted(m) - mean(d$y))^2)); sc("r_ll", logLik(m))
sc("r_ll0", logLik(lm(y ~ 1, data = d)))
sc("r_p_x1", s$coefficients["x1", 4])
ci <- confint(m)[c(2, 3, 4, 1), ]; mt("r_ci", ci)
# dof(10): s2 = rss / 10
sc("r_se_dof10", sqrt(sum(resid(m)^2) / 10 * solve(crossprod(model.matrix(m)))[2, 2]))
# the nested-model F of two restrictions (x1 = x2 = 0)
a <- anova(lm(y ~ x3, data = d), m); sc("r_Ftest", a$F[2]); sc("r_ptest", a$"Pr(>F)"[2])
# robust variances
for (ty in c("HC1", "HC2", "HC3")) mt(paste0("r_", ty), vcovHC(m, type = ty)[c(2, 3, 4, 1), c(2, 3, 4, 1)])
mt("r_CL", vcovCL(m, cluster = ~id, type = "HC1")[c(2, 3, 4, 1), c(2, 3, 4, 1)])
mt("r_HC0", vcovHC(m, type = "HC0")[c(2, 3, 4, 1), c(2, 3, 4, 1)])
mt("r_CL0", vcovCL(m, cluster = ~id, type = "HC0", cadjust = FALSE)[c(2, 3, 4, 1), c(2, 3, 4, 1)])
# analytic weights (normalised to mean 1) and frequency weights (expanded data)
ma <- lm(y ~ x1 + x2 + x3, data = d, weights = w / mean(w))
mt("r_b_aw", t(coef(ma)[c(2, 3, 4, 1)])); sc("r_rmse_aw", summary(ma)$sigma)
mt("r_pwHC1", vcovHC(ma, type = "HC1")[c(2, 3, 4, 1), c(2, 3, 4, 1)])
de <- d[rep(seq_len(n), d$w), ]
mf <- lm(y ~ x1 + x2 + x3, data = de)
mt("r_b_fw", t(coef(mf)[c(2, 3, 4, 1)])); mt("r_V_fw", vcov(mf)[c(2, 3, 4, 1), c(2, 3, 4, 1)])
sc("r_rmse_fw", summary(mf)$sigma)
# constant only
sc("r_ybar", mean(d$y))
# influence statistics after regress y x1 x2 x3
h <- hatvalues(m); sig <- s$sigma
p <- predict(m, se.fit = TRUE)
infl <- data.frame(r_resid = resid(m), r_hat = h, r_rstandard = rstandard(m), r_rstudent = rstudent(m),
                   r_cooksd = cooks.distance(m), r_stdp = p$se.fit, r_stdf = sqrt(p$se.fit^2 + sig^2),
                   r_stdr = sqrt(sig^2 * (1 - h)))
write.csv(cbind(d[, c("y", "x1", "x2", "x3", "id", "sid", "w", "g")], infl), "regress_data.csv",
          row.names = FALSE, quote = TRUE)
writeLines(c("* written by regress_ref.R", out), "regress_ref.do")

# Two-stage least squares: the cigarette demand of 1995 (AER's CigarettesSW).
out <- character()
data("CigarettesSW", package = "AER")
c95 <- subset(CigarettesSW, year == "1995")
cig <- data.frame(lpacks = log(c95$packs), lrprice = log(c95$price / c95$cpi),
                  lrincome = log(c95$income / c95$population / c95$cpi),
                  tdiff = (c95$taxs - c95$tax) / c95$cpi, rtax = c95$tax / c95$cpi)
write.csv(cig, "cig95.csv", row.names = FALSE)
iv <- ivreg(lpacks ~ lrprice + lrincome | lrincome + tdiff + rtax, data = cig)
mt("r_ivb", t(coef(iv)[c(2, 3, 1)])); mt("r_ivV", vcov(iv)[c(2, 3, 1), c(2, 3, 1)])
mt("r_ivHC1", vcovHC(iv, type = "HC1")[c(2, 3, 1), c(2, 3, 1)])
sc("r_ivrmse", summary(iv)$sigma); sc("r_ivr2", summary(iv)$r.squared)
writeLines(c("* written by regress_ref.R", out), "iv_ref.do")
