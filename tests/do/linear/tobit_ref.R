# Reference values of the tobit transcript, computed once with AER's tobit
# (survreg, Gaussian) on the Affairs data, left-censored at 0, and the same
# with an upper limit of 4; written as scalars and matrices (tobit_ref.do).
#   Rscript tobit_ref.R
suppressPackageStartupMessages(library(AER))
out <- character()
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
mt <- function(name, v) out <<- c(out, sprintf("matrix %s = (%s)", name, paste(sprintf("%.17g", v), collapse = ", ")))
data("Affairs", package = "AER")
a <- Affairs[, c("affairs", "age", "yearsmarried", "religiousness", "occupation", "rating")]
write.csv(a, "affairs.csv", row.names = FALSE)
ord <- c(2:6, 1)
t0 <- tobit(affairs ~ age + yearsmarried + religiousness + occupation + rating, data = a)
mt("r_tb", coef(t0)[ord]); mt("r_tse", sqrt(diag(vcov(t0)))[ord]); sc("r_tsig", t0$scale)
sc("r_tll", logLik(t0))
t1 <- tobit(affairs ~ age + yearsmarried + religiousness + occupation + rating, right = 4, data = a)
mt("r_t4b", coef(t1)[ord]); mt("r_t4se", sqrt(diag(vcov(t1)))[ord]); sc("r_t4ll", logLik(t1))
writeLines(c("* written by tobit_ref.R", out), "tobit_ref.do")
