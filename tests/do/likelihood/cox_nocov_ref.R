# Reference values of cox_nocov.do: the log likelihood of the Cox model
# with no covariates, plain and stratified, from coxph on the transcript's
# twenty observations (written as cox_nocov_ref.do).
#   Rscript cox_nocov_ref.R
suppressPackageStartupMessages(library(survival))
i <- 1:20
d <- data.frame(t = i + ((i * 7) %% 5) / 10, d = as.numeric(i %% 4 != 0), s = i %% 2)
ll <- coxph(Surv(t, d) ~ 1, data = d)$loglik
st <- coxph(Surv(t, d) ~ strata(s), data = d)$loglik
# Without ties the null log likelihood is minus the sum, over the failures,
# of the log of the number at risk: a closed form beside coxph's value.
cf <- -sum(log(21 - i[d$d == 1]))
stopifnot(abs(ll[1] - cf) < 1e-12)
writeLines(c("* written by cox_nocov_ref.R",
             sprintf("scalar r_ll = %.17g", ll[1]),
             sprintf("scalar r_stll = %.17g", st[1])), "cox_nocov_ref.do")
