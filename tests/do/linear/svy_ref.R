# Reference values of the survey transcripts (_robust, _svy), computed once
# with R's survey package on its api data: the stratified sample apistrat
# (strata stype, fpc) and the one-stage cluster sample apiclus1 (PSUs dnum,
# fpc).  Written as matrices (svy_ref.do) beside the data (apistrat.csv,
# apiclus1.csv).
#   Rscript svy_ref.R
suppressPackageStartupMessages(library(survey))
out <- character()
mt <- function(name, m) {
  m <- as.matrix(m)
  rows <- apply(m, 1, function(r) paste(sprintf("%.17g", r), collapse = ", "))
  out <<- c(out, sprintf("matrix %s = (%s)", name, paste(rows, collapse = " \\ ")))
}
data(api)
cols <- c("api00", "api99", "ell", "meals", "enroll", "pw", "fpc")
st <- apistrat[, c("stype", cols)]
st$stype <- as.character(st$stype)
st$stypen <- match(st$stype, c("E", "H", "M"))
write.csv(st, "apistrat.csv", row.names = FALSE)
cl <- apiclus1[, c("dnum", "stype", cols)]
cl$stype <- as.character(cl$stype)
cl$stypen <- match(cl$stype, c("E", "H", "M"))
write.csv(cl, "apiclus1.csv", row.names = FALSE)
st <- read.csv("apistrat.csv"); cl <- read.csv("apiclus1.csv")
dstrat <- svydesign(id = ~1, strata = ~stype, weights = ~pw, data = st, fpc = ~fpc)
dclus1 <- svydesign(id = ~dnum, weights = ~pw, data = cl, fpc = ~fpc)
ord <- c(2, 3, 1)
# _robust: the linearized variance of a weighted regression.
for (nm in c("st", "cl")) {
  des <- if (nm == "st") dstrat else dclus1
  g <- svyglm(api00 ~ ell + meals, design = des)
  mt(paste0("r_glm_", nm), vcov(g)[ord, ord])
}
# _svy: means, totals, ratios, by-groups.
for (nm in c("st", "cl")) {
  des <- if (nm == "st") dstrat else dclus1
  m <- svymean(~api00 + api99, des); mt(paste0("r_mb_", nm), t(coef(m))); mt(paste0("r_mV_", nm), vcov(m))
  t <- svytotal(~enroll + api00, des); mt(paste0("r_tb_", nm), t(coef(t))); mt(paste0("r_tV_", nm), vcov(t))
  r <- svyratio(~api00, ~api99, des); mt(paste0("r_rb_", nm), coef(r)); mt(paste0("r_rV_", nm), vcov(r))
  b <- svyby(~api00 + api99, ~stypen, des, svymean, covmat = TRUE)
  mt(paste0("r_bb_", nm), t(coef(b))); mt(paste0("r_bV_", nm), vcov(b))
  bt <- svyby(~enroll, ~stypen, des, svytotal, covmat = TRUE)
  mt(paste0("r_btb_", nm), t(coef(bt))); mt(paste0("r_btV_", nm), vcov(bt))
}
writeLines(c("* written by svy_ref.R", out), "svy_ref.do")
