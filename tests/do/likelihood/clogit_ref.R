# Reference values of the _clogit transcript, computed once from the infert
# data: survival::clogit with the exact conditional likelihood, grouped by
# stratum (one case per group) and by pooled.stratum (up to four cases per
# group); the data as infert.csv, the values as clogit_ref.do.
#   Rscript clogit_ref.R
suppressPackageStartupMessages(library(survival))
out <- character()
sc <- function(name, v) out <<- c(out, sprintf("scalar %s = %.17g", name, v))
mt <- function(name, v) out <<- c(out, sprintf("matrix %s = (%s)", name, paste(sprintf("%.17g", v), collapse = ", ")))
d <- infert[, c("case", "spontaneous", "induced", "stratum", "pooled.stratum", "age", "parity")]
names(d)[5] <- "pooled"
write.csv(d, "infert.csv", row.names = FALSE)
ctl <- coxph.control(eps = 1e-14, iter.max = 100)
for (g in c("stratum", "pooled")) {
    f <- as.formula(paste("case ~ spontaneous + induced + strata(", g, ")"))
    m <- clogit(f, data = d, method = "exact", control = ctl)
    tag <- substr(g, 1, 1)
    mt(paste0("r_", tag, "b"), coef(m))
    mt(paste0("r_", tag, "se"), sqrt(diag(vcov(m))))
    sc(paste0("r_", tag, "ll"), m$loglik[2])
    sc(paste0("r_", tag, "ll0"), m$loglik[1])
}
writeLines(c("* written by clogit_ref.R", out), "clogit_ref.do")
