# Reference values of the ologit and oprobit transcript, computed once from
# MASS's housing data with the counts as frequency weights: slopes and cut
# points by MASS::polr, standard errors by ordinal::clm (analytic Hessian);
# the data as housing.csv, the values as ologit_ref.do.
#   Rscript ologit_ref.R
suppressPackageStartupMessages({ library(MASS); library(ordinal) })
out <- character()
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
mt <- function(name, v) out <<- c(out, sprintf("matrix %s = (%s)", name, paste(sprintf("%.17g", v), collapse = ", ")))
h <- housing
d <- data.frame(sat = as.integer(h$Sat), infl_m = 1 * (h$Infl == "Medium"), infl_h = 1 * (h$Infl == "High"),
                type_apt = 1 * (h$Type == "Apartment"), type_atr = 1 * (h$Type == "Atrium"),
                type_ter = 1 * (h$Type == "Terrace"), cont_h = 1 * (h$Cont == "High"), freq = h$Freq)
write.csv(d, "housing.csv", row.names = FALSE)
f <- factor(sat, ordered = TRUE) ~ infl_m + infl_h + type_apt + type_atr + type_ter + cont_h
for (link in c("logistic", "probit")) {
    p <- polr(f, data = d, weights = freq, method = link, control = list(reltol = 1e-15, maxit = 1000))
    c1 <- clm(f, data = d, weights = freq, link = ifelse(link == "logistic", "logit", "probit"),
              control = clm.control(gradTol = 1e-12, maxIter = 1000))
    tag <- ifelse(link == "logistic", "l", "p")
    mt(paste0("r_", tag, "b"), c(coef(p), p$zeta))
    mt(paste0("r_", tag, "cb"), c(coef(c1)[-(1:2)], coef(c1)[1:2]))
    se <- sqrt(diag(vcov(c1)))
    mt(paste0("r_", tag, "se"), c(se[-(1:2)], se[1:2]))
    sc(paste0("r_", tag, "ll"), logLik(p))
    p0 <- polr(factor(sat, ordered = TRUE) ~ 1, data = d, weights = freq, method = link)
    sc(paste0("r_", tag, "ll0"), logLik(p0))
}
writeLines(c("* written by ologit_ref.R", out), "ologit_ref.do")
