# Reference values of the _qreg transcript, computed once with quantreg's
# rq(method = "br") and written as scalars (qreg_ref.do) beside the data.
#   Rscript qreg_ref.R
suppressPackageStartupMessages(library(quantreg))
out <- character()
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
mt <- function(name, v) out <<- c(out, sprintf("matrix %s = (%s)", name, paste(sprintf("%.17g", v), collapse = ", ")))
sl <- stackloss
names(sl) <- c("airflow", "watertemp", "acidconc", "stackloss")
write.csv(sl, "stackloss.csv", row.names = FALSE)
f <- rq(stackloss ~ airflow + watertemp + acidconc, data = sl, method = "br")
mt("r_sb", coef(f)[c(2, 3, 4, 1)]); sc("r_sadev", sum(abs(resid(f))))
data(engel)
write.csv(engel, "engel.csv", row.names = FALSE)
engel <- read.csv("engel.csv")
e <- rq(foodexp ~ income, tau = 0.25, data = engel, method = "br")
mt("r_eb", coef(e)[c(2, 1)]); sc("r_erho", sum(resid(e) * (0.25 - (resid(e) < 0))))
writeLines(c("* written by qreg_ref.R", out), "qreg_ref.do")
