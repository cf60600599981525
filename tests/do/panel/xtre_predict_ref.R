# Reference values of the _predict-after-_XTRENORM transcript
# (xtre_predict.do): lme4's maximum-likelihood fit (REML = FALSE) of the
# linear random-intercept model yc ~ x1 + x2 + (1 | id) on xtre.csv (the
# counts yc taken as a continuous response, every panel weight 1), with and
# without the constant.
#   Rscript xtre_predict_ref.R
suppressPackageStartupMessages(library(lme4))
d <- read.csv("xtre.csv")
out <- character()
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
mt <- function(name, v) out <<- c(out, sprintf("matrix %s = (%s)", name, paste(sprintf("%.17g", v), collapse = ", ")))
ctl <- lmerControl(optimizer = "bobyqa", optCtrl = list(rhobeg = 1e-3, rhoend = 1e-12, maxfun = 1e5))
f <- lmer(yc ~ x1 + x2 + (1 | id), data = d, REML = FALSE, control = ctl)
vc <- as.data.frame(VarCorr(f))
# the order of e(b): x1, x2, _cons, sigma_u, sigma_e
mt("r_b_reg", c(fixef(f)[c("x1", "x2", "(Intercept)")], vc$sdcor[1], vc$sdcor[2]))
sc("r_ll_reg", as.numeric(logLik(f)))
f0 <- lmer(yc ~ 0 + x1 + x2 + (1 | id), data = d, REML = FALSE, control = ctl)
vc0 <- as.data.frame(VarCorr(f0))
mt("r_b_reg0", c(fixef(f0)[c("x1", "x2")], vc0$sdcor[1], vc0$sdcor[2]))
sc("r_ll_reg0", as.numeric(logLik(f0)))
writeLines(c("* written by xtre_predict_ref.R", out), "xtre_predict_ref.do")
